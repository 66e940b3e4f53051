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
