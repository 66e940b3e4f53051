// Named operations of the purchasing area's counterparties: suppliers with their product relations,
// tiers and quotes, customers and invoice profiles. One function per server call.
import { apiRequest } from '../../core/api';
import type { PageArgs } from '../../core/hooks/usePagedList';
import { compactFilters } from '../../core/hooks/formToBody';
import type { BulkUpsertReply, Customer, CustomerExport, CustomerFilters, InvoiceProfile, PriceTier, Quote, Supplier, SupplierRelation } from './types';

type Body = Record<string, unknown>;

const post = (body: unknown): RequestInit => ({ method: 'POST', body: JSON.stringify(body) });
const patch = (body: unknown): RequestInit => ({ method: 'PATCH', body: JSON.stringify(body) });
const del: RequestInit = { method: 'DELETE' };
const seg = encodeURIComponent;

/** The query key the whole supplier list is cached under; every supplier change invalidates it. */
export const kSuppliersKey = ['suppliers'] as const;

export const supplierApi = {
  list: () => apiRequest<Supplier[]>('/supply/suppliers'),
  get: (id: string) => apiRequest<Supplier>(`/supply/suppliers/${seg(id)}`),
  create: (body: Body) => apiRequest<Supplier>('/supply/suppliers', post(body)),
  update: (id: string, body: Body) => apiRequest<Supplier>(`/supply/suppliers/${seg(id)}`, patch(body)),
  remove: (id: string) => apiRequest<void>(`/supply/suppliers/${seg(id)}`, del),
  relations: (id: string) => apiRequest<SupplierRelation[]>(`/supply/suppliers/${seg(id)}/skus`),
  tiers: (relationId: string) => apiRequest<PriceTier[]>(`/supply/suppliers/sku-relations/${seg(relationId)}/tiers`),
  /** The price for a quantity; null when no price applies (the server answers 204). */
  quote: async (relationId: string, qty: number) =>
    (await apiRequest<Quote | undefined>(`/supply/suppliers/sku-relations/${seg(relationId)}/quote?qty=${seg(String(qty))}`)) ?? null,
};

export const customerApi = {
  page: ({ page, pageSize, filters }: PageArgs<CustomerFilters>) =>
    apiRequest<unknown>('/supply/customers/list', post({ page, pageSize, ...compactFilters({ ...filters }) })),
  all: () => apiRequest<Customer[]>('/supply/customers/list-all'),
  get: (id: string) => apiRequest<Customer>(`/supply/customers/${seg(id)}`),
  create: (body: Body) => apiRequest<Customer>('/supply/customers', post(body)),
  update: (id: string, body: Body) => apiRequest<Customer>(`/supply/customers/${seg(id)}`, patch(body)),
  remove: (id: string) => apiRequest<void>(`/supply/customers/${seg(id)}`, del),
  bulkUpsert: (rows: Body[]) => apiRequest<BulkUpsertReply>('/supply/customers/bulk-upsert', post({ rows })),
  ofMaterial: (materialId: string) => apiRequest<Customer[]>(`/supply/customers/by-material/${seg(materialId)}`),
  exportAll: () => apiRequest<CustomerExport>('/supply/customers/download'),
};

export const invoiceApi = {
  list: (shopId?: string) => apiRequest<InvoiceProfile[]>('/supply/invoices' + (shopId ? `?shopId=${seg(shopId)}` : '')),
  get: (id: string) => apiRequest<InvoiceProfile>(`/supply/invoices/${seg(id)}`),
  create: (body: Body) => apiRequest<InvoiceProfile>('/supply/invoices', post(body)),
  update: (id: string, body: Body) => apiRequest<InvoiceProfile>(`/supply/invoices/${seg(id)}`, patch(body)),
  remove: (id: string) => apiRequest<void>(`/supply/invoices/${seg(id)}`, del),
};

// --- Purchase order workbench, payments, freight and finance documents ---
// (imports kept with the block that uses them)
import { apiFetch } from '../../core/api';
import type { FreightShare, PoOrder, PoPayment, PrintHost } from './types';

const kOrders = '/supply/purchase-orders';

export const workbenchApi = {
  order: (id: string) => apiRequest<PoOrder>(`${kOrders}/${seg(id)}`),
  create: (body: Body) => apiRequest<{ id?: string; poNumber?: string }>(kOrders, post(body)),
  updateLine: (id: string, itemId: string, body: Body) => apiRequest<PoOrder>(`${kOrders}/${seg(id)}/items/${seg(itemId)}`, patch(body)),
  /** Adds a line to a saved order; the reply is the order with all its lines. */
  addLine: (id: string, body: Body) => apiRequest<PoOrder>(`${kOrders}/${seg(id)}/items`, post(body)),
  /** The printer host of a warehouse, or the enterprise default; null when none is kept (204). */
  printHost: async (warehouseId?: string | null) =>
    (await apiRequest<PrintHost | undefined>(`${kOrders}/print-ip` + (warehouseId ? `?warehouseId=${seg(warehouseId)}` : ''))) ?? null,
  savePrintHost: (body: Body) => apiRequest<PrintHost>(`${kOrders}/print-ip`, post(body)),
};

export const paymentApi = {
  apply: (body: Body) => apiRequest<unknown>(`${kOrders}/payments/apply`, post(body)),
  confirm: (body: Body) => apiRequest<unknown>(`${kOrders}/payments/confirm`, post(body)),
  ofLine: (itemId: string) => apiRequest<PoPayment[]>(`${kOrders}/items/${seg(itemId)}/payments`),
  review: (paymentId: string, body: Body) => apiRequest<unknown>(`${kOrders}/payments/${seg(paymentId)}/approve`, post(body)),
  cancel: (paymentId: string) => apiRequest<unknown>(`${kOrders}/payments/${seg(paymentId)}`, del),
  allocateFreight: (body: Body) => apiRequest<FreightShare[]>('/supply/purchase/share', post(body)),
  postFreight: (body: Body) => apiRequest<unknown>('/supply/purchase/auto-ship-pay', post(body)),
};

/** A reply of the finance calls, which look at the status themselves. */
export interface RawReply {
  ok: boolean;
  status: number;
  text: string;
}

async function rawCall(path: string, body: Body): Promise<RawReply> {
  const res = await apiFetch(path, { method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify(body) });
  return { ok: res.ok, status: res.status, text: await res.text() };
}

export const financeApi = {
  list: (body: Body) => rawCall('/supply/purchase/fin-forms/list', body),
  create: (body: Body) => rawCall('/supply/purchase/fin-forms', body),
  pay: (id: string, body: Body) => rawCall(`/supply/purchase/fin-forms/${seg(id)}/payments`, body),
};
