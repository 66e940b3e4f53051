// The inventory screens' rules that do not need a screen: the operation bodies, the daily default
// range, page sums, the stock marks and the client-side search of alerts and hints.
import { formatQty } from '../../core/format';
import type { Num, OpForm, OpKind, StockLine } from './types';
import { opOf } from './statuses';

export const kEmptyOpForm: OpForm = {
  warehouseId: null,
  skuId: null,
  shelfId: null,
  targetWarehouseId: null,
  quantity: '',
  toQc: false,
  result: 'pass',
  targetQuantity: '',
  purchaseUnitCost: '',
  unitFee: '',
  landedCost: '',
  unitCost: '',
  reason: '',
};

/** A kind's own fields back to their defaults; warehouse, product and shelf stay. */
export function clearOpFields(f: OpForm): OpForm {
  return { ...kEmptyOpForm, warehouseId: f.warehouseId, skuId: f.skuId, shelfId: f.shelfId };
}

/** A quantity box as a number: empty is 0; what the server does not accept it refuses. */
export function boxNumber(text: string): number {
  const s = text.trim();
  return s === '' ? 0 : Number(s);
}

export class OpFormError extends Error {}

/** Path and JSON body of an operation. Throws OpFormError when warehouse or product is missing. */
export function opRequest(kind: OpKind, f: OpForm): { path: string; body: Record<string, unknown> } {
  if (!f.warehouseId || !f.skuId) throw new OpFormError('missing');
  const body: Record<string, unknown> = { warehouseId: f.warehouseId, skuId: f.skuId };
  const reason = f.reason.trim();
  if (reason) body.reason = reason;
  if (kind === 'cost') {
    for (const key of ['purchaseUnitCost', 'unitFee', 'landedCost', 'unitCost'] as const) {
      if (f[key].trim() !== '') body[key] = Number(f[key].trim());
    }
  } else {
    if (f.shelfId) body.shelfId = f.shelfId;
    if (kind === 'adjust') {
      body.targetQuantity = boxNumber(f.targetQuantity);
    } else {
      body.quantity = boxNumber(f.quantity);
      if (kind === 'receive') body.toQc = f.toQc;
      if (kind === 'qc') body.result = f.result;
      if (kind === 'transferOut' && f.targetWarehouseId) body.targetWarehouseId = f.targetWarehouseId;
    }
  }
  return { path: `/supply/inventory/${opOf(kind).path}`, body };
}

const isoDay = (d: Date) => d.toISOString().slice(0, 10);

/** From 14 days before today to today, as UTC calendar dates. */
export function dailyDefaultRange(now: Date = new Date()): { fromDate: string; toDate: string } {
  const from = new Date(now.getTime());
  from.setUTCDate(from.getUTCDate() - 14);
  return { fromDate: isoDay(from), toDate: isoDay(now) };
}

export const kDailyLimit = 200;

const n0 = (v: Num) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

/** Sums over the rows of the shown page (a missing value counts as 0). */
export function pageSums(rows: readonly StockLine[]): { available: number; onHand: number; value: number } {
  return rows.reduce(
    (s, r) => ({ available: s.available + n0(r.quantity), onHand: s.onHand + n0(r.onHand), value: s.value + n0(r.inWarehouseCost) }),
    { available: 0, onHand: 0, value: 0 },
  );
}

export type StockMark = 'missing' | 'plain' | 'flag';

/** Safety stock is flagged when available is below it. */
export function safetyMark(r: StockLine): StockMark {
  if (r.safetyStock == null) return 'missing';
  return n0(r.quantity) < r.safetyStock ? 'flag' : 'plain';
}

/** The reorder point is flagged when available has come down to it. */
export function reorderMark(r: StockLine): StockMark {
  if (r.reorderPoint == null) return 'missing';
  return n0(r.quantity) <= r.reorderPoint ? 'flag' : 'plain';
}

/** Rows whose sku or asin contains the typed text, ignoring case; blank keeps all. */
export function searchSkuAsin<T extends { sku?: string | null; asin?: string | null }>(rows: readonly T[], typed: string): T[] {
  const q = typed.trim().toLowerCase();
  if (!q) return [...rows];
  return rows.filter((r) => (r.sku ?? '').toLowerCase().includes(q) || (r.asin ?? '').toLowerCase().includes(q));
}

/** Local in transit: by transfer plus inbound; missing when both are. */
export function localInTransit(r: { localTransferInTransit?: Num; localInbound?: Num }): number | null {
  if (r.localTransferInTransit == null && r.localInbound == null) return null;
  return n0(r.localTransferInTransit) + n0(r.localInbound);
}

/** A record's change as shown: "+n" above 0, "0", "-n"; green from 0 up, red below. */
export function signedChange(n: number): { text: string; negative: boolean } {
  return { text: n > 0 ? `+${formatQty(n)}` : formatQty(n), negative: n < 0 };
}
