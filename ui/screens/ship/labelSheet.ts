// The FNSKU label sheet of a shipment form: one label per unit of each entry, in entry order, each
// with its SKU code, a Code 128 symbol (of the FNSKU, else the SKU code, or of the SKU code when
// the person chooses so), the ASIN and "{formNo} · #{n}".
import { encodeCode128, type Code128Symbol } from './code128';

/** Above this many labels the screen asks before laying them out. */
export const kLabelsAskAbove = 2000;

export type BarcodeContent = 'fnsku' | 'sku';

export interface LabelEntry {
  id: string;
  skuId: string;
  skuCode: string;
  fnsku: string;
  asin: string;
  quantity: number;
}

export interface LabelGroup {
  entry: LabelEntry;
  /** The text the symbol carries and that is printed under it. */
  code: string;
  /** The bars; null when the text has no Code 128 symbol (then only the text is printed). */
  symbol: Code128Symbol | null;
  copies: number;
}

const text = (v: unknown) => (v == null ? '' : String(v).trim());

/** The detail's form number: `formNo`, else `shipNo`, else empty. */
export function formNoOf(detail: unknown): string {
  const d = (detail ?? {}) as Record<string, unknown>;
  return text(d.formNo) || text(d.shipNo);
}

/** The detail's entries; none when `entries` is not an array. */
export function entriesOf(detail: unknown): LabelEntry[] {
  const raw = (detail as { entries?: unknown } | null)?.entries;
  if (!Array.isArray(raw)) return [];
  return raw.map((e: Record<string, unknown>, k) => {
    const q = Number(e?.quantity);
    return {
      id: text(e?.id) || String(k),
      skuId: text(e?.skuId),
      skuCode: text(e?.skuCode),
      fnsku: text(e?.fnsku),
      asin: text(e?.asin),
      quantity: Number.isFinite(q) ? q : 0,
    };
  });
}

/** Labels of one entry: one per unit, and one for an entry of 0 or no quantity. */
export const copiesOf = (e: LabelEntry) => Math.max(1, Math.floor(e.quantity) || 0);

export function labelCount(entries: readonly LabelEntry[]): number {
  return entries.reduce((n, e) => n + copiesOf(e), 0);
}

/** What the symbol of an entry carries. */
export function barcodeTextOf(e: LabelEntry, content: BarcodeContent): string {
  return content === 'fnsku' ? e.fnsku || e.skuCode : e.skuCode;
}

/**
 * The sheet grouped by entry: each entry's symbol is encoded once and drawn on each of its copies.
 */
export function labelGroups(entries: readonly LabelEntry[], content: BarcodeContent): LabelGroup[] {
  return entries.map((entry) => {
    const code = barcodeTextOf(entry, content);
    return { entry, code, symbol: code ? encodeCode128(code) : null, copies: copiesOf(entry) };
  });
}

/** File name of the pick list: the form number, else the form id. */
export function pickListFileName(formNo: string, formId: string): string {
  return `pick-list-${formNo || formId}.pdf`;
}

/** A form as the select offers it: its number, else `shipNo`, else its id. */
export function formOptionLabel(f: Record<string, unknown>): string {
  return text(f.formNo) || text(f.shipNo) || text(f.id);
}
