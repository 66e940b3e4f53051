// Requests of the freight quotation screens: one function per server operation.
import { apiRequest } from '../../core/api';

const enc = encodeURIComponent;
const kBase = '/supply/ship/shipv2';
const post = (body: unknown): RequestInit => ({ method: 'POST', body: JSON.stringify(body) });
const patch = (body: unknown): RequestInit => ({ method: 'PATCH', body: JSON.stringify(body) });
const del: RequestInit = { method: 'DELETE' };
type Body = Record<string, unknown>;

export const rfqApi = {
  overview: () => apiRequest<unknown>(`${kBase}/overview`),

  listShipments: (body: Body) => apiRequest<unknown>(`${kBase}/shipment/list`, post(body)),
  getShipment: (id: string) => apiRequest<unknown>(`${kBase}/shipment/${enc(id)}`),
  createShipment: (body: Body) => apiRequest<unknown>(`${kBase}/shipment`, post(body)),
  updateShipment: (id: string, body: Body) => apiRequest<unknown>(`${kBase}/shipment/${enc(id)}`, patch(body)),
  deleteShipments: (ids: string[]) => apiRequest<unknown>(`${kBase}/shipment/batch-delete`, post({ ids })),

  createBatch: (shipmentIds: string[]) => apiRequest<{ id?: string }>(`${kBase}/order`, post({ shipmentIds })),
  listBatches: (body: Body) => apiRequest<unknown>(`${kBase}/order/list`, post(body)),
  getBatch: (id: string) => apiRequest<unknown>(`${kBase}/order/${enc(id)}`),
  deleteBatch: (id: string) => apiRequest<unknown>(`${kBase}/order/${enc(id)}`, del),
  closeBatch: (id: string) => apiRequest<unknown>(`${kBase}/order/${enc(id)}/status`, patch({ status: 4 })),
  broadcast: (orderId: string, supplierIds: string[]) => apiRequest<unknown>(`${kBase}/broadcast`, post({ orderId, supplierIds })),
  revoke: (orderId: string, supplierId: string) => apiRequest<unknown>(`${kBase}/broadcast/revoke`, post({ orderId, supplierId })),
  submitPrice: (orderId: string, supplierId: string, prices: Body) => apiRequest<unknown>(`${kBase}/submit-price`, post({ orderId, supplierId, prices })),
  acceptPrice: (priceId: string) => apiRequest<unknown>(`${kBase}/price/${enc(priceId)}/confirm`, post({})),

  listSuppliers: (body: Body) => apiRequest<unknown>(`${kBase}/supplier/list`, post(body)),
  createSupplier: (body: Body) => apiRequest<unknown>(`${kBase}/supplier`, post(body)),
  updateSupplier: (id: string, body: Body) => apiRequest<unknown>(`${kBase}/supplier/${enc(id)}`, patch(body)),
  deleteSupplier: (id: string) => apiRequest<unknown>(`${kBase}/supplier/${enc(id)}`, del),

  listBuyers: (body: Body) => apiRequest<unknown>(`${kBase}/buyer/list`, post(body)),
  createBuyer: (body: Body) => apiRequest<unknown>(`${kBase}/buyer`, post(body)),
  updateBuyer: (id: string, body: Body) => apiRequest<unknown>(`${kBase}/buyer/${enc(id)}`, patch(body)),
  deleteBuyer: (id: string) => apiRequest<unknown>(`${kBase}/buyer/${enc(id)}`, del),

  listPurchaseQuotes: (body: Body) => apiRequest<unknown>(`${kBase}/purchase-quote/list`, post(body)),
  savePurchaseQuote: (body: Body) => apiRequest<unknown>(`${kBase}/purchase-quote/save`, post(body)),
  purchaseQuoteItems: (orderId: string) => apiRequest<unknown>(`${kBase}/purchase-quote/items?orderId=${enc(orderId)}`),

  listSupplierChannels: (body: Body) => apiRequest<unknown>(`${kBase}/transchannel/by-supplier/list`, post(body)),
  createSupplierChannel: (body: Body) => apiRequest<unknown>(`${kBase}/transchannel/supplier`, post(body)),
  updateSupplierChannel: (id: string, body: Body) => apiRequest<unknown>(`${kBase}/transchannel/supplier/${enc(id)}`, patch(body)),
  /** Disables the channel; the row stays and PATCH `disable: false` brings it back. */
  disableSupplierChannel: (id: string) => apiRequest<unknown>(`${kBase}/transchannel/supplier/${enc(id)}`, del),

  /** The logistics channels a supplier's channel can name. */
  listTransportChannels: () => apiRequest<unknown>('/supply/ship/channels/list', post({ page: 1, pageSize: 500 })),
};
