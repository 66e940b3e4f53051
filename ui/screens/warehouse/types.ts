// Records of the warehouse master data as the server answers them.
export interface Warehouse {
  id: string;
  warehouseCode?: string | null;
  name: string;
  warehouseType?: string | null;
  countryCode?: string | null;
  province?: string | null;
  city?: string | null;
  contactName?: string | null;
  contactPhone?: string | null;
  address?: string | null;
  isDefault?: boolean;
  isActive?: boolean;
  remark?: string | null;
}

export interface WarehouseAddress {
  id: string;
  warehouseId: string;
  warehouseName?: string | null;
  addressKind?: string | null;
  contactName?: string | null;
  contactPhone?: string | null;
  countryCode?: string | null;
  province?: string | null;
  city?: string | null;
  district?: string | null;
  addressLine?: string | null;
  postalCode?: string | null;
  isDefault?: boolean;
}

export interface WarehouseTypeEntry {
  id: string;
  typeCode: string;
  typeName: string;
  description?: string | null;
  sortOrder?: number | null;
  isActive?: boolean;
}

export interface Shelf {
  id: string;
  warehouseId: string;
  warehouseName?: string | null;
  shelfCode: string;
  shelfName?: string | null;
  shelfKind?: string | null;
  zone?: string | null;
  capacity?: number | null;
  isActive?: boolean;
  remark?: string | null;
}

export interface ShelfStockRow {
  id: string;
  warehouseId?: string | null;
  warehouseName?: string | null;
  shelfId?: string | null;
  shelfCode?: string | null;
  skuId?: string | null;
  sku?: string | null;
  skuName?: string | null;
  quantity?: number | null;
  lockedQuantity?: number | null;
  availableQuantity?: number | null;
  updatedAt?: string | null;
}

export interface WarehouseListFilters {
  search?: string;
  warehouseType?: string;
}

export interface ShelfStockFilters {
  warehouseId?: string | null;
  shelfId?: string | null;
  skuId?: string | null;
  search?: string;
}
