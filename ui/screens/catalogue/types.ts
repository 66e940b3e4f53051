// Records of the catalogue area as the server sends and takes them.

export type MaterialKind = 'single' | 'assembly' | 'semi_finished' | 'package';

/** A product as listed (the list reply carries both name sets; see ProductBody for the written one). */
export interface Product {
  id: string;
  skuCode: string;
  skuName?: string | null;
  sellerSku?: string | null;
  sku?: string;
  productName?: string | null;
  asin?: string | null;
  upc?: string | null;
  brand?: string | null;
  specification?: string | null;
  materialKind: MaterialKind | string;
  categoryId?: string | null;
  pkgQty?: number | null;
  purchaseUrl?: string | null;
  remark?: string | null;
  isSmallLight?: boolean;
  costPrice?: number | string | null;
  assemblyTimeMinutes?: number | null;
  createdAt?: string;
  deletedAt?: string | null;
}

/** The written form of a product (create and update). `null` clears a field in an update. */
export interface ProductBody {
  sku?: string;
  productName?: string | null;
  asin?: string | null;
  upc?: string | null;
  brand?: string | null;
  specification?: string | null;
  materialKind?: string;
  categoryId?: string | null;
  pkgQty?: number | null;
  purchaseUrl?: string | null;
  remark?: string | null;
  isSmallLight?: boolean;
  assemblyTimeMinutes?: number | null;
}

export interface ProductListQuery {
  page: number;
  pageSize: number;
  includeDeleted: boolean;
  /** 'deleted' = only soft-deleted rows (the 停用 view); the server filters and counts. */
  status?: 'active' | 'deleted';
  search?: string;
  brand?: string;
  materialKind?: string;
  /** The 本地 SKU box: exact codes, compared ignoring case on the server. */
  skuCodes?: string[];
}

export interface Dimensions {
  lengthCm?: number | string | null;
  widthCm?: number | string | null;
  heightCm?: number | string | null;
  weightKg?: number | string | null;
}

export interface CartonDimensions extends Dimensions {
  unitsPerCarton?: number | string | null;
}

export interface InventorySupplier {
  supplierName?: string;
  shortName?: string;
  fullName?: string;
  deliveryCycle?: number | string | null;
  leadTimeDays?: number | string | null;
  isDefault?: boolean;
}

export interface StockRow {
  warehouseName?: string;
  name?: string;
  quantity?: number | string;
  warehouseType?: string;
  ftype?: string;
}

export interface InventoryInfo {
  itemDim?: Dimensions | null;
  supplierList?: InventorySupplier[];
  inventoryList?: StockRow[];
  inventory?: StockRow[];
}

export interface WisePrice {
  id?: string;
  minQty: number | string;
  maxQty?: number | string | null;
  unitPrice: number | string;
}

export interface TagDictEntry {
  id: string;
  tagName: string;
  tagColor?: string | null;
}

export interface TagNode {
  id: string;
  tagName: string;
  tagColor?: string | null;
  level?: number;
  children?: TagNode[];
}

export interface BatchPriceItem {
  skuId: string;
  unitPrice: number;
}

export interface ConsumableItem {
  childSkuId: string;
  quantity: number;
  wastePct?: number;
}

export interface ChildLine {
  childSkuId: string;
  childSkuCode?: string;
  quantity: number | string;
  wastePct?: number | string | null;
}

export interface PriceTier {
  minQty: number | string;
  maxQty?: number | string | null;
  unitPrice: number | string;
}

export interface SupplierLine {
  id?: string;
  supplierId: string;
  supplierName?: string;
  unitPrice?: number | string | null;
  moq?: number | string | null;
  deliveryCycleDays?: number | string | null;
  isDefault?: boolean;
  tiers?: PriceTier[];
}

export interface CustomsDoc {
  fileName?: string;
  fileType?: string | null;
}

export interface CustomsDeclaration {
  id?: string;
  skuId?: string;
  declaredNameEn?: string | null;
  hsCode?: string | null;
  declaredNameCn?: string | null;
  declaredValue?: number | string | null;
  declaredCurrency?: string | null;
}

export interface ParentLine {
  parentSkuId: string;
  parentSkuCode?: string;
  quantity: number | string;
}

export interface ProductTag {
  tagId: string;
  tagName?: string;
  tagColor?: string | null;
}

/** Reply of the product information bundle. */
export interface ProductBundle {
  material: Product;
  assemblyList?: ChildLine[];
  consumableList?: ChildLine[];
  supplierList?: SupplierLine[];
  itemDim?: Dimensions | null;
  packageDim?: Dimensions | null;
  cartonDim?: CartonDimensions | null;
  tagList?: ProductTag[];
  stepWisePrice?: PriceTier[];
  customs?: CustomsDoc[];
  customsDeclaration?: CustomsDeclaration | null;
  stockCycle?: { id?: string; cycleDays?: number | null; alertDays?: number | null; warehouseId?: string | null } | null;
  parentList?: ParentLine[];
}

export interface DimsNumbers {
  lengthCm?: number | null;
  widthCm?: number | null;
  heightCm?: number | null;
  weightKg?: number | null;
}

/** One element of the dimensions call: the item numbers replace the stored ones; package and carton
 * dimensions are changed only when present (null clears them). */
export interface DimsItem extends DimsNumbers {
  skuId: string;
  packageDim?: DimsNumbers | null;
  cartonDim?: (DimsNumbers & { unitsPerCarton?: number | null }) | null;
}

export interface ImportRefusal {
  row?: number;
  sku?: string;
  reason?: string;
  message?: string;
}

/** Reply of the base-data import. */
export interface ImportResult {
  inserted?: number | unknown[];
  refused?: ImportRefusal[];
  rejected?: ImportRefusal[];
  errors?: ImportRefusal[];
  message?: string;
}
