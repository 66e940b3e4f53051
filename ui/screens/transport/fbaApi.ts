// Calls of the FBA inbound screens and of the freight-container screen. The plan screen goes through
// `apiRequest` (failures raise); the others read the status of `apiFetch` replies themselves.
import { apiFetch, apiRequest, toRows } from '../../core/api';
import type { ExtendedKey } from './fbaModel';

export interface FbaPlan {
  id: string;
  planName: string;
  planStatus?: string;
  destinationWarehouseCode?: string | null;
  amazonPlanId?: string | null;
  notes?: string | null;
  createdAt?: string;
  shipments?: FbaShipment[];
}

export interface FbaShipment {
  id: string;
  shipmentName: string;
  carrierId?: string | null;
  warehouseId?: string | null;
  shipStatus?: string;
  expectedArrival?: string | null;
  actualArrival?: string | null;
  totalCost?: number;
}

const json = (body: unknown): RequestInit => ({ body: JSON.stringify(body) });

export const fbaPlanApi = {
  list: async (status: string | null) =>
    toRows<FbaPlan>(await apiRequest<unknown>(`/supply/fba-inbound/plans?pageSize=5000${status ? `&status=${encodeURIComponent(status)}` : ''}`)),
  get: (id: string) => apiRequest<FbaPlan>(`/supply/fba-inbound/plans/${encodeURIComponent(id)}`),
  create: (body: Record<string, unknown>) => apiRequest<FbaPlan>('/supply/fba-inbound/plans', { method: 'POST', ...json(body) }),
  createShipment: (body: Record<string, unknown>) => apiRequest<FbaShipment>('/supply/fba-inbound/shipments', { method: 'POST', ...json(body) }),
  getShipment: (id: string) => apiRequest<Record<string, unknown>>(`/supply/fba-inbound/shipments/${encodeURIComponent(id)}`),
  createBox: (body: Record<string, unknown>) => apiRequest<{ id: string }>('/supply/fba-inbound/boxes', { method: 'POST', ...json(body) }),
  createItem: (body: Record<string, unknown>) => apiRequest<{ id: string }>('/supply/fba-inbound/items', { method: 'POST', ...json(body) }),
};

/** A reply of `apiFetch` read whole: status, and the JSON body when there is one. */
export interface Reply {
  ok: boolean;
  status: number;
  body: unknown;
}

export async function call(path: string, init: RequestInit = {}): Promise<Reply> {
  const res = await apiFetch(path, init);
  const text = await res.text().catch(() => '');
  let body: unknown = null;
  try {
    body = text ? JSON.parse(text) : null;
  } catch {
    body = null;
  }
  return { ok: res.status >= 200 && res.status <= 299, status: res.status, body };
}

const post = (path: string, body: unknown) => call(path, { method: 'POST', ...json(body) });

export const fbaApi = {
  dashboard: () => call('/supply/fba-inbound/dashboard'),
  allocations: () => call('/supply/fba-inbound/allocations?pageSize=5000'),
  allocate: (body: Record<string, unknown>) => post('/supply/fba-inbound/allocate-cost', body),
  extended: (key: ExtendedKey) => call(`/supply/fba-extended/${key}?pageSize=5000`),
  createExtended: (key: ExtendedKey, body: Record<string, unknown>) => post(`/supply/fba-extended/${key}`, body),
  deleteExtended: (key: ExtendedKey, id: string) => call(`/supply/fba-extended/${key}/${encodeURIComponent(id)}`, { method: 'DELETE' }),
};

export const freightApi = {
  containers: () => call('/supply/freight/containers?pageSize=5000'),
  createContainer: (body: Record<string, unknown>) => post('/supply/freight/containers', body),
  deleteContainer: (id: string) => call(`/supply/freight/containers/${encodeURIComponent(id)}`, { method: 'DELETE' }),
  orders: (containerId: string | null) =>
    call(`/supply/freight/orders?pageSize=5000${containerId ? `&containerId=${encodeURIComponent(containerId)}` : ''}`),
  createOrder: (body: Record<string, unknown>) => post('/supply/freight/orders', body),
  order: (id: string) => call(`/supply/freight/orders/${encodeURIComponent(id)}`),
  deleteOrder: (id: string) => call(`/supply/freight/orders/${encodeURIComponent(id)}`, { method: 'DELETE' }),
  saveCostItems: (id: string, body: unknown) => post(`/supply/freight/orders/${encodeURIComponent(id)}/cost-items`, body),
  saveLines: (id: string, body: unknown) => post(`/supply/freight/orders/${encodeURIComponent(id)}/items`, body),
  allocate: (id: string, basis: string) => post(`/supply/freight/orders/${encodeURIComponent(id)}/allocate`, { basis }),
};
