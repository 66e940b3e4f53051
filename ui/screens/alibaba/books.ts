// 1688 books: settlement statements with their four lists, synced payments, shipping addresses and
// offer mappings. Statements go through apiRequest (failures are ApiError toasts); payments,
// addresses and mappings through apiFetch, so the screens can name the status of a failed call.
import { apiFetch, apiRequest, buildCsv, toRows, type Paged } from '../../core/api';
import type { AlibabaCredential } from './accountsApi';

export interface Settlement {
  id: string;
  alibabaAccount?: string | null;
  credentialId?: string | null;
  postDate?: string | null;
  amount?: number | null;
  quantity?: number | null;
  payAmount?: number | null;
  payReturnAmount?: number | null;
  returnAmount?: number | null;
  payDate?: string | null;
  remark?: string | null;
  /** "sync" for a statement an order sync derives (its orders are the server's), else "manual". */
  source?: string | null;
}

/** A row of one of the four lists; `source` "sync" rows were written by a sync and stay. */
export interface StatementRow {
  id: string;
  source?: string | null;
  [field: string]: unknown;
}

export interface SettlementDetail {
  settlement: Settlement;
  orders: StatementRow[];
  orderReturns: StatementRow[];
  pays: StatementRow[];
  payReturns: StatementRow[];
}

export interface DueMonth {
  month: string;
  amount?: number;
  paid?: number;
  unpaid?: number;
}

export interface ExportReply {
  headers?: string[];
  rows?: Record<string, unknown>[];
  filename?: string;
}

export interface AlibabaPayment {
  id: string;
  paymentId?: string | null;
  orderId?: string | null;
  amount?: number | null;
  currency?: string | null;
  payChannel?: string | null;
  status?: string | null;
  paidAt?: string | null;
}

export interface ShippingAddress {
  id: string;
  contactName?: string | null;
  contactPhone?: string | null;
  province?: string | null;
  city?: string | null;
  district?: string | null;
  detailAddress?: string | null;
  postCode?: string | null;
  isDefault?: boolean;
}

export interface ProductMapping {
  id: string;
  credentialId?: string | null;
  offerId?: string | null;
  title?: string | null;
  price?: number | null;
  currency?: string | null;
  skuId?: string | null;
  skuCode?: string | null;
  lastSyncedAt?: string | null;
}

export interface SyncReply {
  totalFetched?: number;
  inserted?: number;
  mode?: string;
}

export const kSettlementPageSize = 20;

// ---- amounts ---------------------------------------------------------------------------------

const num = (v: unknown): number => {
  const n = typeof v === 'number' ? v : Number(v);
  return Number.isFinite(n) ? n : 0;
};

/** Two decimals; absent or not a number counts as 0. */
export const money = (v: unknown): string => num(v).toFixed(2);

/** What has been paid: payments less their refunds. */
export function paidOf(s: Settlement): number {
  return num(s.payAmount) - num(s.payReturnAmount);
}

/** What is still owed, never below 0. Rounded to cents so that 0.1 + 0.2 style sums do not show. */
export function unpaidOf(s: Settlement): number {
  return Math.max(0, Math.round((num(s.amount) - paidOf(s)) * 100) / 100);
}

// ---- list filters ----------------------------------------------------------------------------

export interface SettlementFilters {
  account: string;
  from?: string | null;
  to?: string | null;
  unpaidOnly: boolean;
}

function filterBody(f: SettlementFilters): Record<string, unknown> {
  const body: Record<string, unknown> = {};
  const account = f.account.trim();
  if (account) body.alibabaAccount = account;
  if (f.from) body.postDateFrom = f.from;
  if (f.to) body.postDateTo = f.to;
  if (f.unpaidOnly) body.hasUnpaid = true;
  return body;
}

/** The list request: the page, its size and the filters that are set. */
export function settlementListBody(page: number, f: SettlementFilters): Record<string, unknown> {
  return { page, pageSize: kSettlementPageSize, ...filterBody(f) };
}

/** The same filters as the query of the export. */
export function exportQuery(f: SettlementFilters): string {
  const q = new URLSearchParams();
  for (const [k, v] of Object.entries(filterBody(f))) q.set(k, String(v));
  const s = q.toString();
  return s ? `?${s}` : '';
}

// ---- forms -----------------------------------------------------------------------------------

const text = (v: unknown): string => (v == null ? '' : String(v).trim());

/** A number typed in a form: the number, or undefined when empty or not a number. */
export function typedNumber(v: unknown): number | undefined {
  if (v == null) return undefined;
  if (typeof v === 'number') return Number.isFinite(v) ? v : undefined;
  const s = String(v).trim();
  if (!s) return undefined;
  const n = Number(s);
  return Number.isFinite(n) ? n : undefined;
}

/** A date or date-and-time picker's value (a dayjs or a string) as ISO text; undefined when empty. */
export function pickedTime(v: unknown, dateOnly = false): string | undefined {
  if (v == null || v === '') return undefined;
  const d = v as { format?: (f?: string) => string; toISOString?: () => string };
  if (typeof d.format === 'function' && typeof d.toISOString === 'function') {
    return dateOnly ? d.format('YYYY-MM-DD') : d.toISOString();
  }
  const s = String(v).trim();
  return s || undefined;
}

/** The new-statement body: amount and quantity as numbers (0 when not one), other fields when set. */
export function newSettlementBody(v: Record<string, unknown>): Record<string, unknown> {
  const body: Record<string, unknown> = {
    amount: typedNumber(v.amount) ?? 0,
    quantity: typedNumber(v.quantity) ?? 0,
    orders: [],
  };
  const account = text(v.alibabaAccount);
  if (account) body.alibabaAccount = account;
  const postDate = pickedTime(v.postDate, true);
  if (postDate) body.postDate = postDate;
  const remark = text(v.remark);
  if (remark) body.remark = remark;
  return body;
}

export type StatementList = 'orders' | 'orderReturns' | 'pays' | 'payReturns';

interface ListSpec {
  path: string;
  /** Fields that must be filled before the add button is enabled. */
  required: string[];
  numbers: string[];
  times: string[];
}

export const kStatementLists: Record<StatementList, ListSpec> = {
  orders: { path: 'orders', required: ['orderId'], numbers: ['payAmount'], times: ['payTime'] },
  orderReturns: { path: 'order-returns', required: ['orderId', 'returnTime', 'returnAmount'], numbers: ['returnAmount', 'payAmount'], times: ['returnTime'] },
  pays: { path: 'pays', required: ['payTime', 'amount'], numbers: ['amount'], times: ['payTime'] },
  payReturns: { path: 'pay-returns', required: ['returnTime', 'amount'], numbers: ['amount'], times: ['returnTime'] },
};

function filled(v: unknown): boolean {
  if (v == null) return false;
  if (typeof v === 'string') return v.trim() !== '';
  return true;
}

/** Whether an add dialog of this list may be saved with these values. */
export function rowComplete(list: StatementList, v: Record<string, unknown>): boolean {
  return kStatementLists[list].required.every((k) => filled(v[k]));
}

/** The body of an added row: amounts as numbers, times as ISO text, optional texts only when set. */
export function statementRowBody(list: StatementList, v: Record<string, unknown>): Record<string, unknown> {
  const spec = kStatementLists[list];
  const body: Record<string, unknown> = {};
  for (const [k, raw] of Object.entries(v)) {
    if (spec.numbers.includes(k)) {
      const n = typedNumber(raw);
      if (n !== undefined) body[k] = n;
    } else if (spec.times.includes(k)) {
      const t = pickedTime(raw);
      if (t) body[k] = t;
    } else if (k === 'orderId') {
      // The order number goes as it was typed; the server trims it.
      if (filled(raw)) body[k] = String(raw);
    } else if (filled(raw)) {
      body[k] = String(raw).trim();
    }
  }
  return body;
}

export type PayDateRow = { orderId: string; payDate: string };

/** The batch pay-date text: one "order number, date" per line, split at the first comma or tab. */
export function parsePayDateLines(textArea: string): PayDateRow[] {
  const rows: PayDateRow[] = [];
  for (const raw of textArea.split(/\r?\n/)) {
    const line = raw.trim();
    if (!line) continue;
    const at = line.search(/[,\t]/);
    if (at < 0) continue;
    const orderId = line.slice(0, at).trim();
    const payDate = line.slice(at + 1).trim();
    if (orderId && payDate) rows.push({ orderId, payDate });
  }
  return rows;
}

/** The export's fields, in the order of the server's nine headers. */
export const kExportFields = ['account', 'postDate', 'amount', 'payAmount', 'returnAmount', 'payDate', 'remark', 'payReturnAmount', 'unpaid'] as const;

/** The export as a CSV text (byte-order mark, quoted cells guarded against formulas) and its file name. */
export function settlementCsv(reply: ExportReply): { content: string; fileName: string } {
  const headers = Array.isArray(reply.headers) ? reply.headers : [];
  const rows = (Array.isArray(reply.rows) ? reply.rows : []).map((r) => kExportFields.map((k) => (r?.[k] == null ? '' : r[k])));
  const fileName = (reply.filename || '1688对账单.xlsx').replace(/\.xlsx$/i, '.csv');
  return { content: buildCsv(headers, rows), fileName };
}

/** The address dialog's body. On edit an emptied optional field is sent as null, which clears it. */
export function addressBody(v: Record<string, unknown>, editing: boolean): Record<string, unknown> {
  const body: Record<string, unknown> = {
    contactName: text(v.contactName),
    contactPhone: text(v.contactPhone),
    isDefault: v.isDefault === true,
  };
  for (const k of ['province', 'city', 'district', 'detailAddress', 'postCode']) {
    const s = text(v[k]);
    if (s) body[k] = s;
    else if (editing) body[k] = null;
  }
  return body;
}

/** "省 / 市 / 区" of the parts present, "-" when none. */
export function regionOf(a: ShippingAddress): string {
  const parts = [a.province, a.city, a.district].filter((p): p is string => !!p && p.trim() !== '');
  return parts.length ? parts.join(' / ') : '-';
}

/** The new-mapping body: offer id and title trimmed, price only when filled, account and SKU when chosen. */
export function mappingBody(v: Record<string, unknown>): Record<string, unknown> {
  const body: Record<string, unknown> = { offerId: text(v.offerId) };
  const title = text(v.title);
  if (title) body.title = title;
  const price = typedNumber(v.price);
  if (price !== undefined) body.price = price;
  if (v.credentialId) body.credentialId = v.credentialId;
  if (v.skuId) body.skuId = v.skuId;
  return body;
}

/** The 1688 page of an offer. */
export function offerUrl(offerId: string): string {
  return `https://detail.1688.com/offer/${encodeURIComponent(offerId)}.html`;
}

/** Rows whose named fields contain the search text (case-insensitive); all rows when it is blank. */
export function searchRows<T>(rows: T[], search: string, fields: (keyof T)[]): T[] {
  const q = search.trim().toLowerCase();
  if (!q) return rows;
  return rows.filter((r) => fields.some((f) => String(r[f] ?? '').toLowerCase().includes(q)));
}

// ---- calls -----------------------------------------------------------------------------------

const seg = encodeURIComponent;
const kSettlements = '/supply/alibaba/settlements';
const post = (body: unknown): RequestInit => ({ method: 'POST', body: JSON.stringify(body) });
const json = (method: string, body: unknown): RequestInit => ({ method, headers: { 'content-type': 'application/json' }, body: JSON.stringify(body) });

export const settlementApi = {
  credentials: async () => toRows<AlibabaCredential>(await apiRequest('/supply/alibaba/credentials')),
  list: (page: number, f: SettlementFilters) => apiRequest<Paged<Settlement>>(`${kSettlements}/list`, post(settlementListBody(page, f))),
  create: (body: Record<string, unknown>) => apiRequest<{ settlement?: { id?: string } }>(kSettlements, post(body)),
  detail: (id: string) => apiRequest<SettlementDetail>(`${kSettlements}/${seg(id)}`),
  update: (id: string, body: Record<string, unknown>) => apiRequest<Settlement>(`${kSettlements}/${seg(id)}`, { method: 'PATCH', body: JSON.stringify(body) }),
  remove: (id: string) => apiRequest<void>(`${kSettlements}/${seg(id)}`, { method: 'DELETE' }),
  listOf: (id: string, list: StatementList) => apiRequest<StatementRow[]>(`${kSettlements}/${seg(id)}/${kStatementLists[list].path}`),
  addRow: (id: string, list: StatementList, body: Record<string, unknown>) =>
    apiRequest(`${kSettlements}/${seg(id)}/${kStatementLists[list].path}`, post(body)),
  removeRow: (id: string, list: StatementList, rowId: string) =>
    apiRequest<void>(`${kSettlements}/${seg(id)}/${kStatementLists[list].path}/${seg(rowId)}`, { method: 'DELETE' }),
  uploadPayDates: (rows: PayDateRow[]) => apiRequest<{ updated?: number; missing?: string[] }>(`${kSettlements}/upload-pay-date-batch`, post({ rows })),
  exportRows: (f: SettlementFilters) => apiRequest<ExportReply>(`${kSettlements}/reports/download${exportQuery(f)}`),
  dueDate: () => apiRequest<{ byMonth?: DueMonth[] }>(`${kSettlements}/reports/due-date`),
  summary: (filter: Record<string, unknown> = {}) => apiRequest(`${kSettlements}/reports/summary`, post(filter)),
};

/** A failed apiFetch reply: its status and its text (the server's `message` when it sent one). */
export class FetchFailure extends Error {
  constructor(
    readonly status: number,
    readonly text: string,
  ) {
    super(`${status} ${text}`);
  }
}

async function replyText(res: Response): Promise<string> {
  const body = await res.text().catch(() => '');
  try {
    const parsed = JSON.parse(body) as { message?: unknown };
    if (parsed && typeof parsed.message === 'string') return parsed.message;
  } catch {
    // not JSON: the text itself
  }
  return body;
}

async function fetchJson<T>(path: string, init?: RequestInit): Promise<T> {
  const res = await apiFetch(path, init);
  if (!res.ok) throw new FetchFailure(res.status, await replyText(res));
  if (res.status === 204) return undefined as T;
  const body = await res.text();
  return (body ? JSON.parse(body) : undefined) as T;
}

const byAccount = (path: string, credentialId?: string | null) =>
  credentialId ? `${path}?credentialId=${seg(credentialId)}` : path;

export const booksApi = {
  credentials: async () => toRows<AlibabaCredential>(await fetchJson('/supply/alibaba/credentials')),
  payments: async (credentialId?: string | null) => toRows<AlibabaPayment>(await fetchJson(byAccount('/supply/alibaba/payments', credentialId))),
  syncPayments: (credentialId: string) => fetchJson<SyncReply>('/supply/alibaba/payments/sync', json('POST', { credentialId })),
  addresses: async () => toRows<ShippingAddress>(await fetchJson('/supply/alibaba/addresses')),
  createAddress: (body: Record<string, unknown>) => fetchJson('/supply/alibaba/addresses', json('POST', body)),
  updateAddress: (id: string, body: Record<string, unknown>) => fetchJson(`/supply/alibaba/addresses/${seg(id)}`, json('PATCH', body)),
  removeAddress: (id: string) => fetchJson(`/supply/alibaba/addresses/${seg(id)}`, { method: 'DELETE' }),
  products: async (credentialId?: string | null) => toRows<ProductMapping>(await fetchJson(byAccount('/supply/alibaba/products', credentialId))),
  syncProducts: (credentialId: string) => fetchJson<SyncReply>('/supply/alibaba/products/sync', json('POST', { credentialId })),
  createMapping: (body: Record<string, unknown>) => fetchJson('/supply/alibaba/products', json('POST', body)),
  remap: (id: string, skuId: string | null) => fetchJson(`/supply/alibaba/products/${seg(id)}`, json('PATCH', { skuId })),
  removeMapping: (id: string) => fetchJson(`/supply/alibaba/products/${seg(id)}`, { method: 'DELETE' }),
};

/** A failure's status; the error text when the request never got an answer. */
export function failureCode(e: unknown): number | string {
  return e instanceof FetchFailure ? e.status : e instanceof Error ? e.message : String(e);
}

export function failureText(e: unknown): string {
  return e instanceof FetchFailure ? e.text : '';
}
