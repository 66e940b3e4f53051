// Overseas dispatch orders: the calls of "/dispatch-oversea/forms", its detail and the freight report,
// and the rules the three screens share (request bodies, labels, which actions a status offers). All
// calls go through apiRequest, so a refusal is an ApiError whose server `message` the screens toast.
import { useMemo } from 'react';
import { apiRequest, toRows, toTotal } from '../../core/api';
import { useRemoteOptions, type PickerRecord } from '../../core/components/RemotePicker';
import type { StatusTable } from '../../core/components/StatusChip';

export interface DispatchForm {
  id: string;
  formNo?: string | null;
  fromWarehouseId?: string | null;
  toWarehouseId?: string | null;
  country?: string | null;
  remark?: string | null;
  auditStatus?: number | null;
  boxNum?: number | null;
  creator?: string | null;
  createDate?: string | null;
  arrivalTime?: string | null;
}

export interface DispatchEntry {
  id?: string;
  sellerSku?: string | null;
  fnsku?: string | null;
  amount?: number | null;
  [key: string]: unknown;
}

export interface DispatchCase {
  id: string;
  sku: string;
  quantity: number;
}

export interface DispatchBox {
  id: string;
  boxNum?: number | null;
  length?: number | null;
  width?: number | null;
  height?: number | null;
  unit?: string | null;
  weight?: number | null;
  wunit?: string | null;
  cases?: DispatchCase[] | null;
}

export interface DispatchTrans {
  orderNum?: string | null;
  companyId?: string | null;
  channelId?: string | null;
  transTypeId?: string | null;
  singlePrice?: number | null;
  transWeight?: number | null;
  wunit?: string | null;
  otherFee?: number | null;
  wtype?: number | null;
  remark?: string | null;
}

export interface DispatchDetail {
  form: DispatchForm;
  entries: DispatchEntry[];
  boxes: DispatchBox[];
  trans: DispatchTrans | null;
}

export const kDraft = 0;
export const kSubmitted = 1;
export const kApproved = 2;
export const kRejected = 9;

/** The status chips: the raw names in both languages. */
export const kDispatchStatuses: StatusTable = {
  '0': { labelKey: 'dispatchOversea.status.draft', label: 'draft', colour: 'default' },
  '1': { labelKey: 'dispatchOversea.status.submitted', label: 'submitted', colour: 'warning' },
  '2': { labelKey: 'dispatchOversea.status.approved', label: 'approved', colour: 'success' },
  '9': { labelKey: 'dispatchOversea.status.rejected', label: 'rejected', colour: 'danger' },
};

/** A missing status counts as draft. */
export const statusOf = (f: Pick<DispatchForm, 'auditStatus'> | null | undefined): number => f?.auditStatus ?? kDraft;

/** What a status offers; approve/reject also need the approve scope, arrival the act scope. */
export function actionsOf(f: Pick<DispatchForm, 'auditStatus' | 'arrivalTime'>): { submit: boolean; examine: boolean; arrive: boolean; editable: boolean } {
  const s = statusOf(f);
  return {
    submit: s === kDraft || s === kRejected,
    examine: s === kSubmitted,
    arrive: s === kApproved && !f.arrivalTime,
    editable: s !== kApproved,
  };
}

/** The order's number, else the first 8 characters of its id. */
export const formLabel = (f: Pick<DispatchForm, 'id' | 'formNo'>): string => f.formNo || (f.id ?? '').slice(0, 8);

/** A warehouse's name when the lookup knows it, else the first `length` characters of its id. */
export function warehouseLabel(id: string | null | undefined, names: ReadonlyMap<string, string>, length = 8): string {
  if (!id) return '-';
  return names.get(id) || id.slice(0, length);
}

export interface ListFilters {
  formNo: string;
  fromWarehouseId: string | null;
  toWarehouseId: string | null;
  country: string;
  auditStatus: number | null;
}

export const kEmptyFilters: ListFilters = { formNo: '', fromWarehouseId: null, toWarehouseId: null, country: '', auditStatus: null };
export const kPageSize = 20;

/** The list body: page and size, then each filter only when set (texts trimmed). */
export function listBody(f: ListFilters, page: number): Record<string, unknown> {
  const body: Record<string, unknown> = { page, pageSize: kPageSize };
  if (f.formNo.trim()) body.formNo = f.formNo.trim();
  if (f.fromWarehouseId) body.fromWarehouseId = f.fromWarehouseId;
  if (f.toWarehouseId) body.toWarehouseId = f.toWarehouseId;
  if (f.country.trim()) body.country = f.country.trim();
  if (f.auditStatus != null) body.auditStatus = f.auditStatus;
  return body;
}

export interface CreateForm {
  formNo?: string | null;
  fromWarehouseId?: string | null;
  toWarehouseId?: string | null;
  country?: string | null;
  remark?: string | null;
}

/** The create body, or null when either warehouse is missing (nothing is sent then). */
export function createBody(v: CreateForm): Record<string, unknown> | null {
  if (!v.fromWarehouseId || !v.toWarehouseId) return null;
  const body: Record<string, unknown> = { fromWarehouseId: v.fromWarehouseId, toWarehouseId: v.toWarehouseId, entries: [] };
  for (const k of ['formNo', 'country', 'remark'] as const) {
    const text = String(v[k] ?? '').trim();
    if (text) body[k] = text;
  }
  return body;
}

/** A typed number, or null when the text is empty or not a number. */
export function numberOrNull(text: unknown): number | null {
  if (text == null) return null;
  if (typeof text === 'number') return Number.isFinite(text) ? text : null;
  const t = String(text).trim();
  if (!t) return null;
  const n = Number(t);
  return Number.isFinite(n) ? n : null;
}

/** An entry's quantity as typed: anything that is not a number becomes 0. */
export const amountOf = (text: string): number => numberOrNull(text) ?? 0;

export interface BoxForm {
  boxNum?: string | number | null;
  length?: string | number | null;
  width?: string | number | null;
  height?: string | number | null;
  weight?: string | number | null;
}

/** The new box: an empty or zero number becomes the next one; measures only when given. */
export function boxBody(v: BoxForm, boxCount: number): Record<string, unknown> {
  const n = numberOrNull(v.boxNum);
  const body: Record<string, unknown> = { boxNum: n ? n : boxCount + 1 };
  for (const k of ['length', 'width', 'height'] as const) {
    const m = numberOrNull(v[k]);
    if (m != null) body[k] = m;
  }
  body.unit = 'cm';
  const w = numberOrNull(v.weight);
  if (w != null) body.weight = w;
  body.wunit = 'kg';
  body.cases = [];
  return body;
}

export type CaseCheck = { ok: true; body: { sku: string; quantity: number } } | { ok: false; problem: 'sku' | 'quantity' };

/** A case needs a non-blank SKU and a whole quantity ≥ 1. */
export function caseBody(sku: string, quantity: string): CaseCheck {
  const s = sku.trim();
  if (!s) return { ok: false, problem: 'sku' };
  const q = numberOrNull(quantity);
  if (q == null || !Number.isInteger(q) || q < 1) return { ok: false, problem: 'quantity' };
  return { ok: true, body: { sku: s, quantity: q } };
}

export interface TransForm {
  orderNum: string;
  companyId: string;
  channelId: string;
  transTypeId: string;
  singlePrice: string;
  transWeight: string;
  otherFee: string;
  wtype: string;
  remark: string;
  wunit: string;
}

const text = (v: unknown): string => (v == null ? '' : String(v));

export function transForm(t: DispatchTrans | null | undefined): TransForm {
  return {
    orderNum: text(t?.orderNum),
    companyId: text(t?.companyId),
    channelId: text(t?.channelId),
    transTypeId: text(t?.transTypeId),
    singlePrice: text(t?.singlePrice),
    transWeight: text(t?.transWeight),
    otherFee: text(t?.otherFee),
    wtype: text(t?.wtype ?? 0),
    remark: text(t?.remark),
    wunit: t?.wunit || 'kg',
  };
}

/** unit price × weight + other fees, each missing or non-numeric value counting 0; 2 decimals. */
export function totalFee(f: Pick<TransForm, 'singlePrice' | 'transWeight' | 'otherFee'>): string {
  const v = (s: string) => numberOrNull(s) ?? 0;
  const total = v(f.singlePrice) * v(f.transWeight) + v(f.otherFee);
  return (Math.round(total * 100) / 100).toFixed(2);
}

export type TransCheck = { ok: true; body: Record<string, unknown> } | { ok: false; field: 'singlePrice' | 'transWeight' | 'otherFee' | 'wtype' };

/**
 * The logistics body: texts as typed (empty ones included), `wunit`, `wtype` as a number, and the
 * three amounts as numbers; an emptied amount is sent as null so the stored one is cleared. A typed
 * amount that is not a number is refused (it would otherwise be lost silently).
 */
export function transBody(f: TransForm): TransCheck {
  const body: Record<string, unknown> = {
    orderNum: f.orderNum,
    companyId: f.companyId,
    channelId: f.channelId,
    transTypeId: f.transTypeId,
    remark: f.remark,
    wunit: f.wunit || 'kg',
  };
  for (const k of ['singlePrice', 'transWeight', 'otherFee'] as const) {
    if (!f[k].trim()) {
      body[k] = null;
      continue;
    }
    const n = numberOrNull(f[k]);
    if (n == null || n < 0) return { ok: false, field: k };
    body[k] = n;
  }
  const w = f.wtype.trim() ? numberOrNull(f.wtype) : 0;
  if (w !== 0 && w !== 1) return { ok: false, field: 'wtype' };
  body.wtype = w;
  return { ok: true, body };
}

export interface ReportFilters {
  dateFrom: string;
  dateTo: string;
  country: string;
  fromWarehouseId: string | null;
  toWarehouseId: string | null;
}

export const kEmptyReportFilters: ReportFilters = { dateFrom: '', dateTo: '', country: '', fromWarehouseId: null, toWarehouseId: null };

export type ReportKind = 'fee-detail' | 'sku-fee' | 'summary';

export function reportBody(f: ReportFilters, kind: ReportKind): Record<string, unknown> {
  const body: Record<string, unknown> = {};
  if (f.dateFrom) body.dateFrom = f.dateFrom;
  if (f.dateTo) body.dateTo = f.dateTo;
  if (f.country.trim()) body.country = f.country.trim();
  if (f.fromWarehouseId) body.fromWarehouseId = f.fromWarehouseId;
  if (f.toWarehouseId) body.toWarehouseId = f.toWarehouseId;
  if (kind === 'summary') body.groupBy = 'country';
  return body;
}

/** A number with fixed decimals; a missing one shows "-". */
export function fixed(v: unknown, decimals: number): string {
  const n = numberOrNull(v);
  return n == null ? '-' : n.toFixed(decimals);
}

export interface FeeDetailRow {
  formId: string;
  formNo?: string | null;
  country?: string | null;
  boxNum?: number | null;
  transWeight?: number | null;
  singlePrice?: number | null;
  otherFee?: number | null;
  totalFee?: number | null;
  orderNum?: string | null;
}
export interface FeeDetail {
  summary: { count: number; totalFee: number; totalWeight: number };
  rows: FeeDetailRow[];
}
export interface SkuFeeRow {
  sku: string;
  totalAmount: number;
  totalFee: number;
  avgUnitFee: number;
}
export interface CountryRow {
  key: string;
  count: number;
  totalFee: number;
  totalWeight: number;
}

export type DocumentKind = 'box-label-excel' | 'pdf-payload' | 'arrival-record' | 'ship-line';

const post = (body: unknown): RequestInit => ({ method: 'POST', body: JSON.stringify(body) });
const del: RequestInit = { method: 'DELETE' };
const seg = encodeURIComponent;
const base = '/supply/dispatch-oversea';

export const dispatchApi = {
  list: async (body: Record<string, unknown>) => {
    const r = await apiRequest<unknown>(`${base}/list`, post(body));
    return { rows: toRows<DispatchForm>(r), total: toTotal(r) };
  },
  create: (body: Record<string, unknown>) => apiRequest<{ form?: DispatchForm }>(base, post(body)),
  detail: async (id: string): Promise<DispatchDetail> => {
    const r = await apiRequest<Partial<DispatchDetail>>(`${base}/${seg(id)}`);
    return { form: r.form ?? { id }, entries: r.entries ?? [], boxes: r.boxes ?? [], trans: r.trans ?? null };
  },
  submit: (id: string) => apiRequest(`${base}/${seg(id)}/submit`, post({})),
  examine: (id: string, decision: 'approve' | 'reject') => apiRequest(`${base}/${seg(id)}/examine`, post({ decision })),
  arrive: (id: string) => apiRequest(`${base}/${seg(id)}/arrive`, post({})),
  saveEntries: (id: string, entries: DispatchEntry[]) => apiRequest(`${base}/${seg(id)}/entries/save-all`, post({ entries })),
  addBox: (id: string, body: Record<string, unknown>) => apiRequest(`${base}/${seg(id)}/boxes`, post(body)),
  removeBox: (id: string, boxId: string) => apiRequest(`${base}/${seg(id)}/boxes/${seg(boxId)}`, del),
  addCase: (id: string, boxId: string, body: { sku: string; quantity: number }) =>
    apiRequest(`${base}/${seg(id)}/boxes/${seg(boxId)}/cases`, post(body)),
  removeCase: (id: string, caseId: string) => apiRequest(`${base}/${seg(id)}/cases/${seg(caseId)}`, del),
  saveTrans: (id: string, body: Record<string, unknown>) => apiRequest(`${base}/${seg(id)}/trans`, post(body)),
  document: (id: string, kind: DocumentKind) => apiRequest<unknown>(`${base}/${seg(id)}/${kind}`),
  report: <T>(kind: ReportKind, body: Record<string, unknown>) => apiRequest<T>(`${base}/reports/${kind}`, post(body)),
};

/** Warehouse names by id, from the list the warehouse picker reads; ids it lacks fall back to prefixes. */
export function useWarehouseNames(): ReadonlyMap<string, string> {
  const { rows } = useRemoteOptions<PickerRecord>('/supply/warehouse/list');
  return useMemo(() => new Map(rows.filter((r) => r.name).map((r) => [r.id, String(r.name)])), [rows]);
}
