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
