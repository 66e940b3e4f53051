// Calls of the stocking screens (plan items, ship plan forms, ship cycles, first-leg transit).
import { apiRequest } from '../../core/api';
import { downloadServerFile } from '../../core/files';

const seg = (v: string) => encodeURIComponent(v);
const post = (body: unknown): RequestInit => ({ method: 'POST', body: JSON.stringify(body) });

export interface PlanItem {
  id: string;
  sku?: string;
  warehouseId?: string;
  quantity?: number;
  ftype?: number;
  optTime?: string;
}

export interface PlanSummaryRow {
  ftype: number;
  count?: number;
  total?: number;
}

export interface ShipPlanForm {
  id: string;
  number?: string;
  warehouseId?: string;
  remark?: string;
  auditStatus?: number;
  isOut?: boolean;
  createTime?: string;
}

export interface ShipPlanEntry {
  id?: string;
  sku?: string;
  materialId?: string;
  quantity?: number;
}

export interface ShipCycle {
  id: string;
  sku?: string;
  warehouseId?: string;
  transType?: string;
  minCycle?: number;
  firstLegCharges?: number;
  optTime?: string;
}

export interface InboundRuntime {
  id: string;
  shipFormId?: string;
  country?: string;
  transType?: string;
  warehouseId?: string;
  startTime?: string;
  endTime?: string;
  durationDays?: number;
  remark?: string;
}

export const stockingApi = {
  listItems: (body: Record<string, unknown>) => apiRequest<unknown>('/supply/order-plan/list', post(body)),
  saveItem: (body: { sku: string; warehouseId: string; quantity: number; ftype: number }) => apiRequest('/supply/order-plan/item', post(body)),
  deleteItem: (id: string) => apiRequest(`/supply/order-plan/item/${seg(id)}`, { method: 'DELETE' }),
  clearItems: () => apiRequest('/supply/order-plan/clear', post({})),
  summary: () => apiRequest<PlanSummaryRow[]>('/supply/order-plan/summary'),

  listForms: (body: Record<string, unknown>) => apiRequest<unknown>('/supply/order-plan/forms/list', post(body)),
  createForm: (body: Record<string, unknown>) => apiRequest('/supply/order-plan/forms', post(body)),
  form: (id: string) => apiRequest<{ form: ShipPlanForm; entries: ShipPlanEntry[] }>(`/supply/order-plan/forms/${seg(id)}`),
  approveForm: (id: string) => apiRequest(`/supply/order-plan/forms/${seg(id)}/done`, post({})),
  shipOutForm: (id: string) => apiRequest(`/supply/order-plan/forms/${seg(id)}/done-out`, post({})),
  deleteForm: (id: string) => apiRequest(`/supply/order-plan/forms/${seg(id)}`, { method: 'DELETE' }),
  exportForm: (id: string, fileName: string, failure: string) =>
    downloadServerFile(`/supply/order-plan/forms/${seg(id)}/export`, fileName, failure),

  // The SKU is one encoded path segment: codes holding "/", "?" or "#" reach the server whole.
  shipCycles: (sku: string) => apiRequest<ShipCycle[]>(`/supply/order-plan/shipcycle/${seg(sku)}?`),
  setShipCycle: (body: Record<string, unknown>) => apiRequest('/supply/order-plan/shipcycle', post(body)),

  listRuntimes: (body: Record<string, unknown>) => apiRequest<unknown>('/supply/order-plan/inbound-runtime/list', post(body)),
  addRuntime: (body: Record<string, unknown>) => apiRequest('/supply/order-plan/inbound-runtime', post(body)),
};
