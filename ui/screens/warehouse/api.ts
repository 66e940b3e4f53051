// Named operations of the warehouse master data: warehouses, their addresses, the type catalogue,
// shelves and stock per shelf, warehouse orders and stock-takings. One function per server call;
// screens never build paths.
import { ApiError, apiRequest } from '../../core/api';
import { downloadServerFile, uploadFile } from '../../core/files';
import { compactFilters } from '../../core/hooks/formToBody';
import type { CountItem, StockByWarehouse } from './orderModel';
import type { OrderKind, Shelf, ShelfStockFilters, ShelfStockRow, StockTaking, Warehouse, WarehouseAddress, WarehouseListFilters, WarehouseOrder, WarehouseTypeEntry } from './types';

type Body = Record<string, unknown>;

/**
 * Failures carry the status as their text and the reply's JSON, so a toast reads the server's
 * `message` when it sent one and "<screen text>: <status>" otherwise.
 */
async function call<T>(path: string, init?: RequestInit): Promise<T> {
  return rethrown(apiRequest<T>(path, init));
}

async function rethrown<T>(request: Promise<T>): Promise<T> {
  try {
    return await request;
  } catch (e) {
    if (e instanceof ApiError) throw new ApiError(String(e.status), e.status, e.responseBody);
    throw e;
  }
}

/** List loads report "load failed: <status>" in the banner above the table. */
async function load<T>(path: string, init?: RequestInit): Promise<T> {
  try {
    return await apiRequest<T>(path, init);
  } catch (e) {
    if (e instanceof ApiError) throw new Error(`load failed: ${e.status}`);
    throw e;
  }
}

const post = (body: unknown): RequestInit => ({ method: 'POST', body: JSON.stringify(body) });
const patch = (body: unknown): RequestInit => ({ method: 'PATCH', body: JSON.stringify(body) });
const del: RequestInit = { method: 'DELETE' };
const seg = encodeURIComponent;

export interface PageQuery {
  page: number;
  pageSize: number;
}

export const warehouseApi = {
  listPage: (q: PageQuery, f: WarehouseListFilters) =>
    load<unknown>('/supply/warehouse/listpage', post({ ...q, ...compactFilters({ ...f }) })),
  /** Every warehouse of the enterprise (the picker resource). */
  listAll: () => load<Warehouse[] | { rows: Warehouse[] }>('/supply/warehouse/list'),
  create: (body: Body) => call<Warehouse>('/supply/warehouse', post(body)),
  update: (id: string, body: Body) => call<Warehouse>(`/supply/warehouse/${seg(id)}`, patch(body)),
  remove: (id: string) => call<void>(`/supply/warehouse/${seg(id)}`, del),
  setDefault: (id: string) => call<unknown>(`/supply/warehouse/${seg(id)}/set-default`, post({})),
};

export const addressApi = {
  list: (warehouseId?: string | null) =>
    load<unknown>('/supply/warehouse/addresses' + (warehouseId ? `?warehouseId=${seg(warehouseId)}` : '')),
  create: (body: Body) => call<WarehouseAddress>('/supply/warehouse/addresses', post(body)),
  update: (id: string, body: Body) => call<WarehouseAddress>(`/supply/warehouse/addresses/${seg(id)}`, patch(body)),
  remove: (id: string) => call<void>(`/supply/warehouse/addresses/${seg(id)}`, del),
};

export const warehouseTypeApi = {
  list: () => load<unknown>('/supply/warehouse/types/list'),
  create: (body: Body) => call<WarehouseTypeEntry>('/supply/warehouse/types', post(body)),
  update: (id: string, body: Body) => call<WarehouseTypeEntry>(`/supply/warehouse/types/${seg(id)}`, patch(body)),
  remove: (id: string) => call<void>(`/supply/warehouse/types/${seg(id)}`, del),
};

export const shelfApi = {
  list: (q: PageQuery, warehouseId?: string | null) =>
    load<unknown>('/supply/warehouse/shelves/list', post({ ...q, ...(warehouseId ? { warehouseId } : {}) })),
  byWarehouse: (warehouseId: string) => load<Shelf[]>(`/supply/warehouse/shelves/by-warehouse/${seg(warehouseId)}`),
  create: (body: Body) => call<Shelf>('/supply/warehouse/shelves', post(body)),
  update: (id: string, body: Body) => call<Shelf>(`/supply/warehouse/shelves/${seg(id)}`, patch(body)),
  remove: (id: string) => call<void>(`/supply/warehouse/shelves/${seg(id)}`, del),
};

export const shelfStockApi = {
  list: (q: PageQuery, f: ShelfStockFilters) =>
    load<{ rows?: ShelfStockRow[]; total?: number }>('/supply/warehouse/shelf-inventory/list', post({ ...q, ...compactFilters({ ...f }) })),
};

export const orderApi = {
  list: (body: Body) => load<unknown>('/supply/warehouse/orders/list', post(body)),
  get: (id: string) => call<WarehouseOrder>(`/supply/warehouse/orders/${seg(id)}`),
  create: (body: Body) => call<WarehouseOrder>('/supply/warehouse/orders', post(body)),
  transition: (id: string, status: 'pending' | 'approved') => call<unknown>(`/supply/warehouse/orders/${seg(id)}/transition`, post({ status })),
  examine: (id: string, approved: boolean) => call<unknown>(`/supply/warehouse/orders/${seg(id)}/examine`, post({ approved })),
  complete: (id: string) => call<unknown>(`/supply/warehouse/orders/${seg(id)}/complete`, post({})),
  cancel: (id: string) => call<unknown>(`/supply/warehouse/orders/${seg(id)}/cancel`, post({})),
  /** The list as it is filtered, one sheet row per order line (at most 500 orders). */
  exportList: (kind: OrderKind, filters: { search?: string; status?: string }) =>
    downloadServerFile('/supply/warehouse/orders/export', `warehouse-orders-${kind}.xlsx`, 'export failed', post({ kind, pageSize: 500, ...compactFilters({ ...filters }) })),
  /** The import template of a kind; its columns are the server's. */
  importTemplate: (kind: OrderKind) =>
    downloadServerFile(`/supply/warehouse/orders/excel-template?kind=${seg(kind)}`, `warehouse-order-${kind}-template.xlsx`, 'template failed'),
  /** One draft order made of the file's rows; the server refuses the whole file when any row is bad. */
  importFile: (file: File, fields: { kind: OrderKind; warehouseId: string; targetWarehouseId?: string }) =>
    rethrown(uploadFile<WarehouseOrder>('/supply/warehouse/orders/upload-excel', file, file.name, { ...fields })),
  /** Stock of one SKU per warehouse (`quantity` is on-hand; the page subtracts the reserved part). */
  stockOf: (skuId: string) => call<{ byWarehouse?: StockByWarehouse[] }>(`/supply/warehouse/inventory/by-sku/${seg(skuId)}`),
};

export const takingApi = {
  list: (status?: string) => load<unknown>('/supply/warehouse/stock-takings/list', post(status ? { status } : {})),
  get: (id: string) => call<unknown>(`/supply/warehouse/stock-takings/${seg(id)}`),
  create: (body: Body) => call<StockTaking>('/supply/warehouse/stock-takings', post(body)),
  start: (id: string) => call<unknown>(`/supply/warehouse/stock-takings/${seg(id)}/start`, post({})),
  loadInventory: (id: string) => call<unknown>(`/supply/warehouse/stock-takings/${seg(id)}/load-inventory`, post({})),
  submitCount: (id: string, items: CountItem[]) =>
    call<unknown>(`/supply/warehouse/stock-takings/${seg(id)}/submit-count`, post({ items })),
  complete: (id: string) => call<unknown>(`/supply/warehouse/stock-takings/${seg(id)}/complete`, post({})),
  cancel: (id: string) => call<unknown>(`/supply/warehouse/stock-takings/${seg(id)}/cancel`, post({})),
};
