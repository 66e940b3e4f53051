// Rules of the FBA, stock-age, replenishment-board and report screens that need no screen: totals,
// rating colours, age bands, summaries, the read-error reading and the turnover dates.
import type { ChipColour } from '../../core/components/StatusChip';
import { shortId } from '../../core/format';
import type { AgeLine, FbaRow, Num, TurnoverQuery, TurnoverRow, ValueReport, ValueRow } from './types';

/** A finite number from a number or a numeric text; anything else is null. */
export function numberOf(v: unknown): number | null {
  if (typeof v === 'number') return Number.isFinite(v) ? v : null;
  if (typeof v === 'string' && v.trim() !== '') {
    const n = Number(v);
    return Number.isFinite(n) ? n : null;
  }
  return null;
}

const kFixed2 = new Intl.NumberFormat('zh-CN', { minimumFractionDigits: 2, maximumFractionDigits: 2 });
const kFixed1 = new Intl.NumberFormat('zh-CN', { minimumFractionDigits: 1, maximumFractionDigits: 1 });

/** Grouped with exactly two decimals; not a number → `missing`. */
export function fixed2(v: unknown, missing = '-'): string {
  const n = numberOf(v);
  return n == null ? missing : kFixed2.format(n);
}

/** Grouped with exactly one decimal; not a number → `missing`. */
export function fixed1(v: unknown, missing = '-'): string {
  const n = numberOf(v);
  return n == null ? missing : kFixed1.format(n);
}

/** Sum of a field where missing or unreadable values count 0. */
export function sumOf<T>(rows: readonly T[], pick: (r: T) => unknown): number {
  return rows.reduce((s, r) => s + (numberOf(pick(r)) ?? 0), 0);
}

// ---- FBA snapshot ----

export interface ShopOption {
  id: string;
  label: string;
}

/** One entry per distinct shop, in order of first appearance. */
export function fbaShops(rows: readonly FbaRow[]): ShopOption[] {
  const seen = new Set<string>();
  const out: ShopOption[] = [];
  for (const r of rows) {
    const id = r.shop_id;
    if (!id || seen.has(id)) continue;
    seen.add(id);
    out.push({ id, label: r.shopName || shortId(id) });
  }
  return out;
}

export interface FbaTotals {
  count: number;
  fulfillable: number | null;
  reserved: number | null;
  unfulfillable: number | null;
  inTransit: number | null;
}

// A total is only honest when every shown row carries every summed field; otherwise it is null ("—").
function strictSum(rows: readonly FbaRow[], fields: readonly (keyof FbaRow)[]): number | null {
  if (rows.length === 0) return null;
  let total = 0;
  for (const r of rows) {
    for (const f of fields) {
      const v = r[f];
      if (typeof v !== 'number' || !Number.isFinite(v)) return null;
      total += v;
    }
  }
  return total;
}

export function fbaTotals(rows: readonly FbaRow[]): FbaTotals {
  return {
    count: rows.length,
    fulfillable: strictSum(rows, ['fulfillable']),
    reserved: strictSum(rows, ['reserved']),
    unfulfillable: strictSum(rows, ['unfulfillable']),
    inTransit: strictSum(rows, ['inbound_working', 'inbound_shipped', 'inbound_receiving']),
  };
}

/** "?" stands for a number the synchronisation reply left out. */
export const countOrQuestion = (v: Num) => (typeof v === 'number' && Number.isFinite(v) ? String(v) : '?');

// ---- read-error banner ----

export type ReadError = { kind: 'forbidden' } | { kind: 'session' } | { kind: 'unavailable'; status: number } | { kind: 'other' };

/** Reads the first whole number 401, 403 or 5xx out of an error text. */
export function readErrorOf(text: string): ReadError {
  const m = /(?<![\d.])(401|403|5\d\d)(?![\d.])/.exec(text);
  if (!m) return { kind: 'other' };
  const status = Number(m[1]);
  if (status === 403) return { kind: 'forbidden' };
  if (status === 401) return { kind: 'session' };
  return { kind: 'unavailable', status };
}

// ---- stock age ----

export const kLongAgeDays = 90;

/** ≤ 30 days green, ≤ 90 amber, older red. */
export function ageColour(days: number): ChipColour {
  if (days <= 30) return 'success';
  if (days <= kLongAgeDays) return 'warning';
  return 'danger';
}

export interface AgeSummary {
  count: number;
  longAged: number;
  stuckValue: number;
}

const isLongAged = (l: AgeLine) => {
  const d = numberOf(l.ageDays);
  return d != null && d > kLongAgeDays;
};

export function ageSummary(lines: readonly AgeLine[]): AgeSummary {
  const long = lines.filter(isLongAged);
  return { count: lines.length, longAged: long.length, stuckValue: sumOf(long, (l) => l.inventoryValue) };
}

/** Inventory value per age band: ≤ 30, 31–90 and > 90 days (lines without an age are left out). */
export function ageBandValues(lines: readonly AgeLine[]): [number, number, number] {
  const bands: [number, number, number] = [0, 0, 0];
  for (const l of lines) {
    const d = numberOf(l.ageDays);
    if (d == null) continue;
    const i = d <= 30 ? 0 : d <= kLongAgeDays ? 1 : 2;
    bands[i] += numberOf(l.inventoryValue) ?? 0;
  }
  // Money sums keep cents, not the float noise of adding them.
  return bands.map((v) => Math.round(v * 10000) / 10000) as [number, number, number];
}

// ---- inventory reports ----

/** Slow-moving thresholds offered, in days; the default is 90. */
export const kIdleThresholds = [30, 60, 90, 180] as const;
export const kDefaultIdleDays = 90;

/** ≥ 180 days red, ≥ 90 amber, otherwise grey. */
export function idleColour(days: number): ChipColour {
  if (days >= 180) return 'danger';
  if (days >= 90) return 'warning';
  return 'default';
}

/** ≥ 1 green, ≥ 0.3 amber, below red. */
export function rateColour(rate: number): ChipColour {
  if (rate >= 1) return 'success';
  if (rate >= 0.3) return 'warning';
  return 'danger';
}

/** Whole days when finite; null (shown "-") when the stock never turns over. */
export function turnoverDays(v: Num): number | null {
  const n = numberOf(v);
  return n == null ? null : Math.round(n);
}

/** Arithmetic mean of the rates, a missing rate counting 0; no rows → 0. */
export function averageRate(rows: readonly TurnoverRow[]): number {
  return rows.length === 0 ? 0 : sumOf(rows, (r) => r.turnoverRate) / rows.length;
}

export function valueSummary(report: Pick<ValueReport, 'rows' | 'skuCount' | 'totalQty' | 'totalValue'>): { count: number; qty: number; value: number } {
  return {
    count: numberOf(report.skuCount) ?? report.rows.length,
    qty: numberOf(report.totalQty) ?? 0,
    value: numberOf(report.totalValue) ?? 0,
  };
}

/** The SKU of a report row: the server's code, else the first 12 characters of the product id. */
export const skuOf = (r: Pick<ValueRow, 'sku' | 'skuId'>) => r.sku || shortId(r.skuId, 12);
export const warehouseOf = (r: Pick<ValueRow, 'warehouseName' | 'warehouseId'>) => r.warehouseName || shortId(r.warehouseId);

const isoDay = (d: Date) => d.toISOString().slice(0, 10);

/** The UTC calendar dates of 30 days ago and of today. */
export function defaultTurnoverRange(now = new Date()): Pick<TurnoverQuery, 'dateFrom' | 'dateTo'> {
  return { dateFrom: isoDay(new Date(now.getTime() - 30 * 24 * 3600 * 1000)), dateTo: isoDay(now) };
}

export type RangeProblem = 'missing' | 'order' | null;

/** Both dates as YYYY-MM-DD, the first not after the second. */
export function rangeProblem(from: string, to: string): RangeProblem {
  const ok = (d: string) => /^\d{4}-\d{2}-\d{2}$/.test(d) && !Number.isNaN(Date.parse(`${d}T00:00:00Z`));
  if (!ok(from) || !ok(to)) return 'missing';
  return from > to ? 'order' : null;
}
