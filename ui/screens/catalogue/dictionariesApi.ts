// Named operations and records of the catalogue dictionaries: categories, brands, product labels,
// consumables with their enterprise-wide safety stock, and carton products.
import { ApiError, apiRequest } from '../../core/api';

export interface Category {
  id: string;
  name: string;
  parentId?: string | null;
  categoryCode?: string | null;
  color?: string | null;
  remark?: string | null;
  sortOrder?: number | null;
  children?: Category[] | null;
}

export interface Brand {
  id: string;
  brandCode?: string | null;
  brandName: string;
  description?: string | null;
  remark?: string | null;
  sortOrder?: number | null;
}

export interface ProductMark {
  id: string;
  skuId: string;
  markKind?: string | null;
  content?: string | null;
  notes?: string | null;
  status?: string | null;
}

export interface MarkChange {
  id: string;
  changeKind?: string | null;
  reason?: string | null;
  changedAt?: string | null;
}

export interface Consumable {
  id: string;
  consumableCode: string;
  consumableName: string;
  unit?: string | null;
  defaultUnitCost?: number | string | null;
  currency?: string | null;
  description?: string | null;
  isActive?: boolean;
}

export interface ConsumableSafety {
  consumableId?: string | null;
  minQty?: number | null;
  maxQty?: number | null;
  reorderQty?: number | null;
}

export interface CartonProduct {
  id: string;
  skuCode: string;
  skuName?: string | null;
  boxType?: string | null;
  perBoxQty?: number | null;
  childCount?: number | null;
}

export interface CartonChild {
  id?: string;
  childSkuId: string;
  childSkuCode?: string | null;
  quantity: number;
}

export interface CartonDetail {
  material?: { skuCode?: string; skuName?: string | null } | null;
  boxSpec?: {
    boxType?: string | null;
    perBoxQty?: number | null;
    boxLength?: number | null;
    boxWidth?: number | null;
    boxHeight?: number | null;
    boxWeight?: number | null;
  } | null;
  children?: CartonChild[] | null;
}

type Body = Record<string, unknown>;

/**
 * Failures carry the status as their text and the reply's JSON, so a toast reads the server's
 * `message` when it sent one and "<screen text>: <status>" otherwise.
 */
async function call<T>(path: string, init?: RequestInit): Promise<T> {
  try {
    return await apiRequest<T>(path, init);
  } catch (e) {
    if (e instanceof ApiError) throw new ApiError(String(e.status), e.status, e.responseBody);
    throw e;
  }
}

/** List loads: "<prefix>: <status>" in the banner ("load failed" unless a screen names its own). */
function load<T>(prefix = 'load failed') {
  return async (path: string, init?: RequestInit): Promise<T> => {
    try {
      return await apiRequest<T>(path, init);
    } catch (e) {
      if (e instanceof ApiError) throw new Error(`${prefix}: ${e.status}`);
      throw e;
    }
  };
}

const post = (body: unknown): RequestInit => ({ method: 'POST', body: JSON.stringify(body) });
const patch = (body: unknown): RequestInit => ({ method: 'PATCH', body: JSON.stringify(body) });
const del: RequestInit = { method: 'DELETE' };
const seg = encodeURIComponent;

function crud<T>(base: string) {
  return {
    create: (body: Body) => call<T>(base, post(body)),
    update: (id: string, body: Body) => call<T>(`${base}/${seg(id)}`, patch(body)),
    remove: (id: string) => call<void>(`${base}/${seg(id)}`, del),
  };
}

export const categoryApi = {
  /** The tree (top-level categories with `children`); failures read "加载失败: <status>". */
  tree: (loadFailed: string) => load<unknown>(loadFailed)('/supply/material-categories/tree'),
  ...crud<Category>('/supply/material-categories'),
};

export const brandApi = {
  list: () => load<unknown>()('/supply/material/brands'),
  ...crud<Brand>('/supply/material/brands'),
};

export const markApi = {
  list: (skuId?: string | null) => load<unknown>()('/supply/material/marks' + (skuId ? `?skuId=${seg(skuId)}` : '')),
  history: (id: string) => call<unknown>(`/supply/material/marks/${seg(id)}/history`),
  ...crud<ProductMark>('/supply/material/marks'),
};

export const consumableApi = {
  list: () => load<unknown>()('/supply/material/consumables'),
  ...crud<Consumable>('/supply/material/consumables'),
  /** The one enterprise-wide setting, or nothing when none is stored. */
  safety: () => call<ConsumableSafety | null | undefined>('/supply/material/consumables/safety/show'),
  saveSafety: (body: Body) => call<unknown>('/supply/material/consumables/safety/save', post(body)),
};

export const packageApi = {
  list: (page: number, pageSize: number, search: string) =>
    call<unknown>('/supply/package/list', post({ page, pageSize, searchType: 'sku', ...(search ? { search } : {}) })),
  one: (id: string) => call<CartonDetail>(`/supply/package/${seg(id)}`),
  ...crud<CartonProduct>('/supply/package'),
};
