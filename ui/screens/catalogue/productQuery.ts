// From the filter bar and the advanced pop-over to the list request. The 本地 SKU box and the 停用
// status are sent to the server, which filters and counts, so the total and the pages stay right.
import { splitSkuCodes } from './skuBox';
import type { ProductListQuery } from './types';

export type SearchType = 'sku' | 'name' | 'supplier' | 'remark';
export type ProductType = 'all' | 'single' | 'assembly' | 'semi_finished';
export type ProductStatus = 'active' | 'deleted';

export interface ProductFilters {
  searchType: SearchType;
  search: string;
  brand: string;
  kind?: string;
  type: ProductType;
  status: ProductStatus;
  skuBox: string;
}

export const kNoFilters: ProductFilters = { searchType: 'sku', search: '', brand: '', kind: undefined, type: 'all', status: 'active', skuBox: '' };

export const kProductPageSize = 20;

export function productListQuery(f: ProductFilters, page: number, pageSize = kProductPageSize): ProductListQuery {
  const q: ProductListQuery = { page, pageSize, includeDeleted: f.status === 'deleted' };
  if (f.status === 'deleted') q.status = 'deleted';
  const search = f.search.trim();
  if (search) q.search = search;
  const brand = f.brand.trim();
  if (brand) q.brand = brand;
  const kind = f.type !== 'all' ? f.type : f.kind;
  if (kind) q.materialKind = kind;
  const codes = splitSkuCodes(f.skuBox);
  if (codes.length > 0) q.skuCodes = codes;
  return q;
}
