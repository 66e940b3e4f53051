// Number and date formats with Chinese conventions, whatever the UI language.
const kGrouped = new Intl.NumberFormat('zh-CN', { maximumFractionDigits: 20 });
const kAmount = new Intl.NumberFormat('zh-CN', { maximumFractionDigits: 4 });
export const kMissing = '—';

function isNumber(v: unknown): v is number {
  return typeof v === 'number' && Number.isFinite(v);
}

/** Digit grouping by thousands: 12345 → "12,345". */
export function formatQty(n: number | null | undefined): string {
  if (!isNumber(n)) return kMissing;
  return kGrouped.format(n);
}

/** Grouped, at most four fraction digits, trailing zeros dropped; none → "—". */
export function formatAmount(n: number | string | null | undefined): string {
  if (n == null || n === '') return kMissing;
  const v = typeof n === 'string' ? Number(n) : n;
  if (!isNumber(v)) return kMissing;
  return kAmount.format(v);
}

/** "¥" + grouped whole yuan. */
export function formatYuan(n: number | null | undefined): string {
  if (!isNumber(n)) return kMissing;
  return '¥' + kGrouped.format(Math.round(n));
}

/** Percentage with the given number of decimals; the caller computes the ratio × 100. */
export function formatPercent(n: number | null | undefined, decimals = 1): string {
  if (!isNumber(n)) return kMissing;
  return n.toFixed(decimals) + '%';
}

const kDateOnly = /^(\d{4})-(\d{2})-(\d{2})$/;

function toDate(v: string | number | Date | null | undefined): Date | null {
  if (v == null || v === '') return null;
  // A bare calendar day ("2026-03-01") is that day wherever the reader is; the Date parser would take
  // it as UTC midnight and show the day before west of Greenwich.
  const day = typeof v === 'string' ? kDateOnly.exec(v) : null;
  const d = day ? new Date(Number(day[1]), Number(day[2]) - 1, Number(day[3])) : v instanceof Date ? v : new Date(v);
  return Number.isNaN(d.getTime()) ? null : d;
}

/** Local Chinese date (year/month/day); missing → "—". */
export function formatDate(v: string | number | Date | null | undefined, missing = kMissing): string {
  const d = toDate(v);
  return d ? d.toLocaleDateString('zh-CN') : missing;
}

/** Local Chinese date and time (24 h); missing → "—". */
export function formatDateTime(v: string | number | Date | null | undefined, missing = kMissing): string {
  const d = toDate(v);
  return d ? d.toLocaleString('zh-CN', { hour12: false }) : missing;
}

/** A record's name or number, or the first characters of its id where they are missing. */
export function shortId(id: string | null | undefined, length = 8): string {
  return id ? id.slice(0, length) : kMissing;
}
