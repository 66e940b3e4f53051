// Named operations of purchase orders, their line records and their sharing. One function per
// server call; a reply marked void matters only by its success.
import { apiRequest } from '../../core/api';
import type { BomNode, HistoryRecord, PurchaseOrder, ShareGrant, TeamUser } from './PurchaseOrdersModel';

type Body = Record<string, unknown>;

const post = (body?: unknown): RequestInit => ({ method: 'POST', ...(body === undefined ? {} : { body: JSON.stringify(body) }) });
const patch = (body: unknown): RequestInit => ({ method: 'PATCH', body: JSON.stringify(body) });
const seg = encodeURIComponent;
const po = (id: string) => `/supply/purchase-orders/${seg(id)}`;

function query(params: Record<string, string | null | undefined>): string {
  const q = new URLSearchParams();
  for (const [k, v] of Object.entries(params)) if (v) q.set(k, v);
  const s = q.toString();
  return s ? `?${s}` : '';
}

export const purchaseOrderApi = {
  /** The whole list (no paging), every order with its lines. */
  list: (filters: { status?: string | null; supplierId?: string | null } = {}) =>
    apiRequest<PurchaseOrder[]>('/supply/purchase-orders' + query({ status: filters.status, supplierId: filters.supplierId })),
  get: (id: string) => apiRequest<PurchaseOrder>(po(id)),
  create: (body: Body) => apiRequest<{ id: string; poNumber: string }>('/supply/purchase-orders', post(body)),
  submit: (id: string) => apiRequest<void>(`${po(id)}/submit`, post()),
  approve: (id: string, comment: string) => apiRequest<void>(`${po(id)}/approve`, post({ comment })),
  reject: (id: string, comment: string) => apiRequest<void>(`${po(id)}/reject`, post({ comment })),
  send: (id: string) => apiRequest<void>(`${po(id)}/send`, post()),
  close: (id: string) => apiRequest<void>(`${po(id)}/close`, post()),
  cancel: (id: string, reason: string) => apiRequest<void>(`${po(id)}/cancel`, post({ reason })),
  receive: (id: string, items: { itemId: string; receivedQty: number; warehouseId?: string }[], ftype: 'in' | 'return') =>
    apiRequest<void>(`${po(id)}/receive`, post({ items, ftype })),
  batchApprove: (ids: string) => apiRequest<void>('/supply/purchase-orders/entries/approval', post({ ids })),
  batchReturn: (ids: string, remark: string) => apiRequest<void>('/supply/purchase-orders/entries/purchase-return', post({ ids, remark })),
  batchPay: (poItemIds: string[]) => apiRequest<void>('/supply/purchase-orders/payments/autopay', post({ poItemIds })),
  addPayment: (id: string, body: Body) => apiRequest<unknown>(`${po(id)}/payments`, post(body)),
  paymentApplications: () => apiRequest<unknown>('/supply/purchase-orders/payments/applications'),
  deleteEntry: (id: string) => apiRequest<void>(`/supply/purchase-orders/entries/${seg(id)}/delete`, post()),
  resubmitEntry: (id: string) => apiRequest<void>(`/supply/purchase-orders/entries/${seg(id)}/resubmit`, post()),
  recallEntry: (id: string) => apiRequest<void>(`/supply/purchase-orders/entries/${seg(id)}/recall`, post()),
  setWarehouse: (id: string, warehouseId: string) => apiRequest<unknown>(`${po(id)}/warehouse`, patch({ warehouseId })),
  setDeliveryDate: (id: string, deliveryDate: string) => apiRequest<unknown>(`${po(id)}/delivery-date`, patch({ deliveryDate })),
  setLineCycle: (itemId: string, cycleDays: number) => apiRequest<unknown>(`/supply/purchase-orders/items/${seg(itemId)}/cycle`, patch({ cycleDays })),
  setLineNotice: (itemId: string, notice: string) => apiRequest<unknown>(`/supply/purchase-orders/items/${seg(itemId)}/notice`, patch({ notice })),
  setNotice: (id: string, notice: string, itemIds: string[]) => apiRequest<unknown>(`${po(id)}/notice`, patch({ notice, itemIds })),
};

export const lineRecordApi = {
  lineHistory: (itemId: string) => apiRequest<HistoryRecord[]>(`/supply/purchase-orders/items/${seg(itemId)}/history`),
  purchaseHistory: (poId?: string, poItemId?: string) => apiRequest<HistoryRecord[]>('/supply/purchase/history' + query({ poId, poItemId })),
  bomTree: (skuId: string) => apiRequest<BomNode>(`/supply/bom/tree/${seg(skuId)}`),
  binding: (itemId: string) => apiRequest<Record<string, unknown> | undefined>(`/supply/alibaba/entry/${seg(itemId)}/alibaba`),
  bind: (itemId: string, alibabaOrderId: string) => apiRequest<unknown>(`/supply/alibaba/entry/${seg(itemId)}/alibaba/bind`, post({ alibabaOrderId })),
  captureLogistics: (itemId: string) => apiRequest<Record<string, unknown> | undefined>(`/supply/alibaba/entry/${seg(itemId)}/alibaba/logistics`, post()),
};

export const shareApi = {
  list: (resourceType: string, resourceId: string) => apiRequest<ShareGrant[]>('/shares' + query({ resourceType, resourceId })),
  create: (body: Body) => apiRequest<ShareGrant>('/shares', post(body)),
  revoke: (id: string) => apiRequest<void>(`/shares/${seg(id)}`, { method: 'DELETE' }),
  teamUsers: () => apiRequest<TeamUser[]>('/shares/team-users'),
};
