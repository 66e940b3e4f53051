// Small conversions shared by the dictionary dialogs.

/** A sort order that is not a number is stored as 0. */
export function sortOrderOf(v: unknown): number {
  if (v == null || (typeof v === 'string' && v.trim() === '')) return 0;
  const n = typeof v === 'number' ? v : Number(String(v).trim());
  return Number.isFinite(n) ? Math.trunc(n) : 0;
}

/** Units per carton: unreadable or below 1 becomes 1. */
export function perBoxQtyOf(v: unknown): number {
  const n = typeof v === 'number' ? v : Number(String(v ?? '').trim());
  return Number.isFinite(n) && n >= 1 ? Math.trunc(n) : 1;
}

/** A currency left empty falls back to CNY. */
export function currencyOf(v: unknown): string {
  const s = typeof v === 'string' ? v.trim() : '';
  return s || 'CNY';
}

export interface ChildLine {
  key: number;
  childSkuId: string | null;
  quantity: number | null;
}

/** Lines without a chosen product are dropped; an unreadable quantity counts as 1. */
export function childrenBody(lines: readonly ChildLine[]): { childSkuId: string; quantity: number }[] {
  return lines
    .filter((l) => !!l.childSkuId)
    .map((l) => ({ childSkuId: l.childSkuId!, quantity: l.quantity != null && Number.isFinite(l.quantity) && l.quantity > 0 ? l.quantity : 1 }));
}

export interface Safety {
  minQty: number | null;
  maxQty: number | null;
  reorderQty: number | null;
}
export const kSafetyDefaults: Safety = { minQty: 0, maxQty: null, reorderQty: null };

/** The safety stock body: minQty unreadable → 0, the other two left out when empty. */
export function safetyBody(consumableId: string, s: Safety): Record<string, unknown> {
  const num = (v: number | null) => (v != null && Number.isFinite(v) ? v : null);
  const body: Record<string, unknown> = { consumableId, minQty: num(s.minQty) ?? 0 };
  if (num(s.maxQty) != null) body.maxQty = s.maxQty;
  if (num(s.reorderQty) != null) body.reorderQty = s.reorderQty;
  return body;
}
