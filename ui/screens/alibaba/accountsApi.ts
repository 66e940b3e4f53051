// 1688 accounts, their orders and the 1688 side of purchase lines: the calls of "/alibaba",
// "/alibaba/auth", "/alibaba/orders", "/alibaba/bind" and "/alibaba/import", and the rules they share.
// The authorisation and orders screens read raw replies (their messages name the status code); the
// landing, binding and import screens go through apiRequest (failures arrive as ApiError).
import type { StatusTable } from '../../core/components/StatusChip';
import { apiFetch, apiRequest, toRows } from '../../core/api';
import { openWebAddress } from '../catalogue/links';

export const kAlibabaNs = 'supply-alibaba';

export interface AlibabaCredential {
  id: string;
  accountId?: string | null;
  accountName?: string | null;
  mode?: string | null;
  tokenExpiresAt?: string | null;
  lastSyncedAt?: string | null;
  status?: string | null;
}

export interface AlibabaOrder {
  id: string;
  orderId?: string | null;
  credentialId?: string | null;
  buyerLoginId?: string | null;
  sellerLoginId?: string | null;
  productCount?: number | null;
  totalAmount?: number | null;
  currency?: string | null;
  status?: string | null;
  createOrderTime?: string | null;
}

export interface AlibabaOrderItem {
  id?: string;
  name?: string | null;
  productName?: string | null;
  specInfo?: string | null;
  skuInfo?: string | null;
  quantity?: number | null;
  amount?: number | null;
  price?: number | null;
  unitPrice?: number | null;
  itemAmount?: number | null;
}

export interface AlibabaOrderDetail extends AlibabaOrder {
  items?: AlibabaOrderItem[] | null;
  orderItems?: AlibabaOrderItem[] | null;
}

export interface InitiateReply {
  url?: string | null;
  state?: string | null;
  mode?: string | null;
  message?: string | null;
}

export interface CallbackReply {
  id?: string;
  accountId?: string | null;
  mode?: string | null;
}

export interface SyncResult {
  mode?: string | null;
  totalFetched?: number | null;
  inserted?: number | null;
}

export interface EntryBinding {
  alibabaOrderid?: string | null;
  alibabaAuth?: string | null;
  logisticsRefreshTime?: string | null;
  logisticsStatus?: unknown;
  paydate?: string | null;
}

export interface RefundReason {
  code: string;
  label: string;
}

export interface TrackEvent {
  acceptTime?: unknown;
  time?: unknown;
  timestamp?: unknown;
  remark?: unknown;
  desc?: unknown;
  statusDesc?: unknown;
}

export interface ImportRefusal {
  orderId: string;
  reason: string;
}

export interface ImportCreated {
  orderId: string;
  purchaseOrderId: string;
  poNumber?: string | null;
}

// ---- rules -------------------------------------------------------------------------------------

/** A picker's text: the account's name, else its 1688 account, else the record id. */
export const credentialLabel = (c: AlibabaCredential) => c.accountName || c.accountId || c.id;

/** An absent mode is the sandbox's. */
export const credentialMode = (c: Pick<AlibabaCredential, 'mode'> | null | undefined) => c?.mode || 'mock';

export const isSandbox = (c: Pick<AlibabaCredential, 'mode'> | null | undefined) => credentialMode(c) === 'mock';

/** The 1688 order page of an order number; the number is a query value, so it is encoded. */
export function orderPageUrl(orderId: string): string {
  return `https://trade.1688.com/order/new_step_order_detail.htm?orderId=${encodeURIComponent(orderId)}`;
}

export const openOrderPage = (orderId: string) => openWebAddress(orderPageUrl(orderId));

/** The binding screen for an order: its number and account (else the chosen one) in the query. */
export function bindPath(order: Pick<AlibabaOrder, 'orderId' | 'credentialId'>, chosen?: string | null): string {
  const q = new URLSearchParams({ orderId: order.orderId ?? '', credentialId: order.credentialId || chosen || '' });
  return `/alibaba/bind?${q.toString()}`;
}

/** Rows whose order number, buyer or seller contains the (trimmed, case-folded) search text. */
export function searchOrders<T extends Pick<AlibabaOrder, 'orderId' | 'buyerLoginId' | 'sellerLoginId'>>(rows: readonly T[], text: string): T[] {
  const q = text.trim().toLowerCase();
  if (!q) return [...rows];
  return rows.filter((r) => [r.orderId, r.buyerLoginId, r.sellerLoginId].some((v) => (v ?? '').toLowerCase().includes(q)));
}

const kStatusLabels: [string, string][] = [
  ['waitbuyerpay', '待付款'],
  ['waitsellersend', '待发货'],
  ['waitbuyerreceive', '待收货'],
  ['waitlogisticstakein', '待物流揽件'],
  ['waitselleractioninwaitbuyerreceive', '待操作'],
  ['confirm_goods', '已收货'],
  ['success', '交易成功'],
  ['cancel', '已取消'],
  ['terminated', '已终止'],
];

/** All nine 1688 order statuses (the import screen), grey chips. */
export const kImportStatuses: StatusTable = Object.fromEntries(kStatusLabels.map(([code, label]) => [code, { labelKey: `status.${code}`, label, colour: 'default' }]));

/** The orders screen names seven; the two waiting sub-states show as their codes. */
export const kOrderStatuses: StatusTable = Object.fromEntries(
  Object.entries(kImportStatuses).filter(([code]) => code !== 'waitlogisticstakein' && code !== 'waitselleractioninwaitbuyerreceive'),
);

/** The items of an order detail, with the older field names read as the current ones. */
export function orderItems(d: AlibabaOrderDetail | null | undefined) {
  const list = d?.items ?? d?.orderItems ?? [];
  return list.map((it, i) => ({
    key: it.id ?? String(i),
    name: it.name ?? it.productName ?? '',
    specInfo: it.specInfo ?? it.skuInfo ?? '',
    quantity: it.quantity ?? it.amount ?? null,
    price: it.price ?? it.unitPrice ?? null,
    itemAmount: it.itemAmount ?? it.amount ?? null,
  }));
}

/** The track events of a capture reply: a plain array, or one carried as `result` or `logisticsSteps`. */
export function trackEvents(reply: unknown): TrackEvent[] {
  const events = (reply as { events?: unknown } | null | undefined)?.events;
  if (Array.isArray(events)) return events as TrackEvent[];
  if (events && typeof events === 'object') {
    const e = events as { result?: unknown; logisticsSteps?: unknown };
    if (Array.isArray(e.result)) return e.result as TrackEvent[];
    if (Array.isArray(e.logisticsSteps)) return e.logisticsSteps as TrackEvent[];
  }
  return [];
}

const present = (v: unknown) => v !== undefined && v !== null && v !== '';

/** An event's time exactly as received, else "-". */
export function eventTime(e: TrackEvent): string {
  const v = [e.acceptTime, e.time, e.timestamp].find(present);
  return v === undefined ? '-' : String(v);
}

/** An event's text, else the event as JSON. Always plain text: the screen never renders it as markup. */
export function eventText(e: TrackEvent): string {
  const v = [e.remark, e.desc, e.statusDesc].find(present);
  return v === undefined ? JSON.stringify(e) : String(v);
}

/**
 * A pay date as a local date: a bare YYYY-MM-DD is that calendar day wherever the page runs (read
 * as a date-time it would be UTC midnight, the day before west of Greenwich).
 */
export function payDateShown(v: string): string {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(v);
  const d = m ? new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3])) : new Date(v);
  return Number.isNaN(d.getTime()) ? v : d.toLocaleDateString('zh-CN');
}

/** A refund amount: a number above 0, else null. */
export function refundAmount(text: string | number | null | undefined): number | null {
  if (text === null || text === undefined || String(text).trim() === '') return null;
  const n = Number(text);
  return Number.isFinite(n) && n > 0 ? n : null;
}

/** The refusals of a failed import, when the reply names them. */
export function importRefusals(body: unknown): ImportRefusal[] {
  const list = (body as { refused?: unknown } | null | undefined)?.refused;
  if (!Array.isArray(list)) return [];
  return list
    .filter((r): r is Record<string, unknown> => !!r && typeof r === 'object')
    .map((r) => ({ orderId: String(r.orderId ?? ''), reason: String(r.reason ?? '') }));
}

// ---- calls -------------------------------------------------------------------------------------

const seg = encodeURIComponent;
const jsonPost = (body: unknown = {}): RequestInit => ({ method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify(body) });

/** A raw reply: its status and text, and the JSON read from it when it is JSON. */
export interface RawReply<T> {
  ok: boolean;
  status: number;
  text: string;
  body: T | undefined;
}

export async function raw<T>(path: string, init?: RequestInit): Promise<RawReply<T>> {
  const res = await apiFetch(path, init);
  const text = await res.text();
  let body: T | undefined;
  try {
    body = text ? (JSON.parse(text) as T) : undefined;
  } catch {
    body = undefined;
  }
  return { ok: res.ok, status: res.status, text, body };
}

/** The reply text a failure toast shows: the JSON `message` when present, else the text itself. */
export function replyMessage(r: Pick<RawReply<unknown>, 'text' | 'body'>): string {
  const m = (r.body as { message?: unknown } | undefined)?.message;
  return typeof m === 'string' && m ? m : r.text;
}

export const rawApi = {
  credentials: () => raw<unknown>('/supply/alibaba/credentials'),
  initiate: () => raw<InitiateReply>('/supply/alibaba/oauth/initiate', jsonPost({})),
  callback: (code: string, state?: string) => raw<CallbackReply>('/supply/alibaba/oauth/callback', jsonPost(state ? { code, state } : { code })),
  revoke: (id: string) => raw<unknown>(`/supply/alibaba/credentials/${seg(id)}`, { method: 'DELETE' }),
  sync: (id: string) => raw<SyncResult>(`/supply/alibaba/credentials/${seg(id)}/sync`, { method: 'POST' }),
  orders: (credentialId?: string | null) => raw<unknown>(`/supply/alibaba/orders${credentialId ? `?credentialId=${seg(credentialId)}` : ''}`),
};

const post = (body?: unknown): RequestInit => ({ method: 'POST', body: body === undefined ? undefined : JSON.stringify(body) });

export const alibabaApi = {
  credentials: () => apiRequest<unknown>('/supply/alibaba/credentials').then((r) => toRows<AlibabaCredential>(r)),
  initiate: () => apiRequest<InitiateReply>('/supply/alibaba/oauth/initiate', post({})),
  callback: (code: string, state?: string) => apiRequest<CallbackReply>('/supply/alibaba/oauth/callback', post(state ? { code, state } : { code })),
  sync: (id: string) => apiRequest<SyncResult>(`/supply/alibaba/credentials/${seg(id)}/sync`, post()),
  orders: (credentialId?: string | null) =>
    apiRequest<unknown>(`/supply/alibaba/orders${credentialId ? `?credentialId=${seg(credentialId)}` : ''}`).then((r) => toRows<AlibabaOrder>(r)),
  order: (id: string) => apiRequest<AlibabaOrderDetail>(`/supply/alibaba/orders/${seg(id)}`),
  binding: (lineId: string) => apiRequest<EntryBinding | undefined>(`/supply/alibaba/entry/${seg(lineId)}/alibaba`).then((r) => r ?? {}),
  bind: (lineId: string, alibabaOrderId: string, credentialId?: string | null) =>
    apiRequest<EntryBinding>(`/supply/alibaba/entry/${seg(lineId)}/bind`, post(credentialId ? { alibabaOrderId, credentialId } : { alibabaOrderId })),
  unbind: (lineId: string) => apiRequest<unknown>(`/supply/alibaba/entry/${seg(lineId)}/bind`, { method: 'DELETE' }),
  logistics: (lineId: string) => apiRequest<unknown>(`/supply/alibaba/entry/${seg(lineId)}/logistics`, post()),
  refundReasons: () => apiRequest<unknown>('/supply/alibaba/refund-reasons').then((r) => toRows<RefundReason>(r)),
  refund: (lineId: string, amount: number, reason?: string | null) =>
    apiRequest<unknown>(`/supply/alibaba/entry/${seg(lineId)}/refund`, post(reason ? { amount, reason } : { amount })),
  payDate: (lineId: string, payDate: string) => apiRequest<EntryBinding>(`/supply/alibaba/entry/${seg(lineId)}/settlement/pay-date`, post({ payDate })),
  importOrders: (orderIds: string[], supplierId: string, warehouseId?: string | null) =>
    apiRequest<{ created?: ImportCreated[] }>('/supply/alibaba/orders/import', post(warehouseId ? { orderIds, supplierId, warehouseId } : { orderIds, supplierId })),
  supplierOrders: (supplierId: string) => apiRequest<unknown>(`/supply/purchase-orders?supplierId=${seg(supplierId)}`).then((r) => toRows<PurchaseOrderRef>(r)),
  purchaseOrder: (id: string) => apiRequest<PurchaseOrderRef>(`/supply/purchase-orders/${seg(id)}`),
};

export interface PurchaseLineRef {
  id: string;
  skuId?: string | null;
  skuCode?: string | null;
  productCode?: string | null;
  quantity?: number | null;
  unitPrice?: number | null;
}

export interface PurchaseOrderRef {
  id: string;
  poNumber?: string | null;
  orderNumber?: string | null;
  poStatus?: string | null;
  items?: PurchaseLineRef[] | null;
}

/** "{number} · {status}" of a purchase order in the binding screen's select. */
export const purchaseOrderLabel = (o: PurchaseOrderRef) => `${o.poNumber || o.orderNumber || o.id} · ${o.poStatus ?? ''}`;

/** A line's code: the SKU code, else the product code, else its SKU id, else its id. */
export const lineLabel = (l: PurchaseLineRef) => l.skuCode || l.productCode || l.skuId || l.id;
