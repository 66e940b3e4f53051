// Rules of the stocking screens, apart from the screens: request bodies from dialog input, the
// audit status chips, which actions a ship plan form offers, short ids.

/** The first `n` characters of an id, else "-". */
export function shortId(v: unknown, n = 8): string {
  return typeof v === 'string' && v ? v.slice(0, n) : '-';
}

/** A typed quantity as a number; anything that is not a number counts as 0. */
export function numberOf(text: unknown): number {
  if (typeof text === 'number') return Number.isFinite(text) ? text : 0;
  if (typeof text !== 'string' || text.trim() === '') return 0;
  const n = Number(text.trim());
  return Number.isFinite(n) ? n : 0;
}

export function pagesOf(total: number, pageSize: number): number {
  return Math.max(1, Math.ceil(total / pageSize));
}

export type PlanTab = 'purchase' | 'ship' | 'summary';

/** The side a new plan item goes to: the open list tab's, the ship side from the summary tab. */
export function ftypeOfTab(tab: PlanTab): 0 | 1 {
  return tab === 'purchase' ? 0 : 1;
}

export function planItemBody(values: { sku?: string; warehouseId?: string | null; quantity?: unknown }, tab: PlanTab) {
  return { sku: (values.sku ?? '').trim(), warehouseId: values.warehouseId ?? '', quantity: numberOf(values.quantity), ftype: ftypeOfTab(tab) };
}

export interface AuditLook {
  label: string;
  colour: string;
}

const kAudit: Record<number, AuditLook> = {
  0: { label: 'draft', colour: 'default' },
  1: { label: 'submitted', colour: 'gold' },
  2: { label: 'approved', colour: 'green' },
  9: { label: 'rejected', colour: 'red' },
};

/** How an audit status shows; an unknown code shows as itself in grey. */
export function auditLook(status: unknown): AuditLook {
  const code = status == null ? 0 : Number(status);
  return kAudit[code] ?? { label: String(status), colour: 'default' };
}

export function formActions(form: { auditStatus?: number; isOut?: boolean }) {
  const approved = Number(form.auditStatus ?? 0) === 2;
  return { approve: !approved, shipOut: approved && !form.isOut };
}

export interface EntryRow {
  sku: string;
  quantity: string;
}

export type FormBodyResult = { body: Record<string, unknown> } | { refusal: string };

/** The create body of a ship plan form, or why it cannot be sent. */
export function shipFormBody(v: { number?: string; warehouseId?: string | null; remark?: string; rows: EntryRow[] }): FormBodyResult {
  const entries = v.rows.map((r) => ({ sku: r.sku.trim(), quantity: numberOf(r.quantity) })).filter((e) => e.sku !== '' && e.quantity > 0);
  if (!v.warehouseId) return { refusal: '请选择仓库' };
  if (entries.length === 0) return { refusal: '请至少添加一行明细' };
  const body: Record<string, unknown> = { warehouseId: v.warehouseId, entries };
  const number = (v.number ?? '').trim();
  const remark = (v.remark ?? '').trim();
  if (number) body.number = number;
  if (remark) body.remark = remark;
  return { body };
}

/** Ship cycle body: the warehouse, transport type and both numbers left out when empty. */
export function shipCycleBody(v: { sku?: string; warehouseId?: string | null; transType?: string; minCycle?: string; firstLegCharges?: string }) {
  const body: Record<string, unknown> = { sku: (v.sku ?? '').trim() };
  if (v.warehouseId) body.warehouseId = v.warehouseId;
  const trans = (v.transType ?? '').trim();
  if (trans) body.transType = trans;
  for (const k of ['minCycle', 'firstLegCharges'] as const) {
    const text = (v[k] ?? '').trim();
    if (text !== '') body[k] = numberOf(text);
  }
  return body;
}

/** A local "YYYY-MM-DDTHH:mm" as an ISO 8601 instant in UTC; "" stays "". */
export function localToIso(local: string): string {
  if (!local) return '';
  const d = new Date(local);
  return Number.isNaN(d.getTime()) ? '' : d.toISOString();
}

/** Inbound runtime body: every field that holds something, the times as UTC instants. */
export function runtimeBody(v: Record<string, string | null | undefined>) {
  const body: Record<string, string> = {};
  for (const k of ['shipFormId', 'transType', 'country', 'warehouseId', 'startTime', 'endTime', 'remark']) {
    const raw = (v[k] ?? '').trim();
    const value = k === 'startTime' || k === 'endTime' ? localToIso(raw) : raw;
    if (value) body[k] = value;
  }
  return body;
}

/** The list body of the runtime filters: texts trimmed and left out when blank. */
export function runtimeFilters(f: { country?: string; transType?: string; warehouseId?: string | null }) {
  const out: Record<string, string> = {};
  const country = (f.country ?? '').trim();
  const trans = (f.transType ?? '').trim();
  if (country) out.country = country;
  if (trans) out.transType = trans;
  if (f.warehouseId) out.warehouseId = f.warehouseId;
  return out;
}

/** A server time in local date and time, else "-". */
export function localTime(v: unknown): string {
  if (typeof v !== 'string' || !v) return '-';
  const d = new Date(v);
  if (Number.isNaN(d.getTime())) return '-';
  const p = (n: number) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())} ${p(d.getHours())}:${p(d.getMinutes())}`;
}
