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

export type OrderKind = 'in' | 'out' | 'transfer' | 'dispatch' | 'exchange';

export interface WarehouseOrderItem {
  skuId: string;
  sku?: string | null;
  skuName?: string | null;
  shelfId?: string | null;
  shelfCode?: string | null;
  quantity?: number | null;
  unitCost?: number | null;
  notes?: string | null;
  direction?: string | null;
}

export interface WarehouseOrder {
  id: string;
  orderNo: string;
  kind?: string;
  warehouseId: string;
  warehouseName?: string | null;
  targetWarehouseId?: string | null;
  targetWarehouseName?: string | null;
  totalQuantity?: number | null;
  status: string;
  effectiveAt?: string | null;
  createdAt?: string | null;
  remark?: string | null;
  items?: WarehouseOrderItem[];
}

export interface StockTaking {
  id: string;
  takingNo: string;
  warehouseId: string;
  warehouseName?: string | null;
  scope: string;
  totalSkus?: number | null;
  countedSkus?: number | null;
  varianceCount?: number | null;
  status: string;
  createdAt?: string | null;
  remark?: string | null;
}

/** A line of a taking as the server answers it. */
export interface TakingLineReply {
  id?: string;
  skuId: string;
  shelfId?: string | null;
  shelfCode?: string | null;
  sku?: string | null;
  skuName?: string | null;
  expectedQty?: number | null;
  systemQty?: number | null;
  countedQty?: number | null;
  variance?: number | null;
}

/** A line of the count dialog: the book figure read once, the count as typed (null = not counted). */
export interface StockTakingLine {
  id: string;
  skuId: string;
  shelfId: string | null;
  shelfCode: string | null;
  sku: string | null;
  skuName: string | null;
  bookQty: number;
  countedQty: number | null;
}
