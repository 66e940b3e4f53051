// Shapes of the inventory replies: stock lines, alerts, restock hints, the comparison, stock records
// and daily snapshots. Optional fields are the ones the server may leave out or send as null.

export type Num = number | null | undefined;

/** One product in one warehouse, with its quantities by state and its costs. */
export interface StockLine {
  warehouseId: string;
  warehouseName?: string | null;
  skuId: string;
  skuCode?: string | null;
  skuName?: string | null;
  sellerSku?: string | null;
  planned?: Num;
  inboundQuantity?: Num;
  transferInTransit?: Num;
  pendingQc?: Num;
  reservedQuantity?: Num;
  quantity?: Num;
  defective?: Num;
  onHand?: Num;
  safetyStock?: Num;
  reorderPoint?: Num;
  purchaseUnitCost?: Num;
  unitFee?: Num;
  landedCost?: Num;
  unitCost?: Num;
  inTransitCost?: Num;
  inWarehouseCost?: Num;
  totalCost?: Num;
}

export interface CurrentFilters {
  warehouseId?: string | null;
  keyword?: string;
}

export interface StockAlert {
  id: string;
  sku: string;
  asin?: string | null;
  alertType: string;
  currentStock?: Num;
  threshold?: Num;
  suggestedQty?: Num;
  status?: string | null;
  createdAt?: string | null;
}

export interface RestockHint {
  sku: string;
  asin?: string | null;
  currentStock?: Num;
  threshold?: Num;
  suggestedQty?: Num;
  urgency?: string | null;
}

export interface CompareSummary {
  localOnHand?: Num;
  localAvailable?: Num;
  localInTransit?: Num;
  fbaFulfillable?: Num;
  fbaInbound?: Num;
  thirdpartyWarehouseCount?: Num;
}

export interface CompareRow {
  skuId?: string;
  skuCode?: string | null;
  sellerSku?: string | null;
  skuName?: string | null;
  asin?: string | null;
  fnsku?: string | null;
  localAvailable?: Num;
  localTransferInTransit?: Num;
  localInbound?: Num;
  localPendingQc?: Num;
  localDefective?: Num;
  localOnHand?: Num;
  fbaFulfillable?: Num;
  fbaReserved?: Num;
  fbaUnfulfillable?: Num;
  fbaInbound?: Num;
  /** Snapshot sums over the remote warehouses bound to a local one. */
  thirdpartyQuantity?: Num;
  thirdpartyAvailable?: Num;
}

export interface OutsideWarehouse {
  id: string;
  name?: string | null;
  code?: string | null;
  country?: string | null;
  localWarehouseName?: string | null;
}

export interface CompareReply {
  summary?: CompareSummary | null;
  rows?: CompareRow[] | null;
  thirdpartyWarehouses?: OutsideWarehouse[] | null;
}

export interface StockRecord {
  id: string;
  createdAt?: string | null;
  warehouseId: string;
  warehouseName?: string | null;
  skuId: string;
  sku?: string | null;
  skuName?: string | null;
  changeType: string;
  changeQty: number;
  beforeQty?: Num;
  afterQty?: Num;
  sourceNo?: string | null;
  operatorName?: string | null;
}

export interface RecordFilters {
  warehouseId?: string | null;
  skuId?: string | null;
  changeType?: string | null;
  search?: string;
}

export interface DailySnapshot {
  id: string;
  snapshotDate: string;
  skuId: string;
  warehouseId: string;
  openingQty?: Num;
  inQty?: Num;
  outQty?: Num;
  closingQty?: Num;
  inventoryValue?: Num;
}

export interface DailyQuery {
  fromDate: string;
  toDate: string;
  warehouseId?: string | null;
}

/** The seven single operations of the operations screen. */
export type OpKind = 'receive' | 'qc' | 'defective' | 'transferOut' | 'transferIn' | 'adjust' | 'cost';

/** What the operations form holds; numbers are the boxes' texts (empty when not filled). */
export interface OpForm {
  warehouseId: string | null;
  skuId: string | null;
  shelfId: string | null;
  targetWarehouseId: string | null;
  quantity: string;
  toQc: boolean;
  result: 'pass' | 'reject';
  targetQuantity: string;
  purchaseUnitCost: string;
  unitFee: string;
  landedCost: string;
  unitCost: string;
  reason: string;
}

/** One row of the FBA snapshot, with the marketplace's field names. */
export interface FbaRow {
  id: string;
  shop_id?: string | null;
  shopName?: string | null;
  asin?: string | null;
  seller_sku?: string | null;
  fnsku?: string | null;
  fulfillable?: Num;
  reserved?: Num;
  unfulfillable?: Num;
  inbound_working?: Num;
  inbound_shipped?: Num;
  inbound_receiving?: Num;
  synced_at?: string | null;
}

export interface FbaSnapshot {
  rows: FbaRow[];
  /** "mock" while the server's provider is its sandbox. */
  mode: string | null;
}

export interface FbaSyncReply {
  shops?: Num;
  synced?: Num;
  mode?: string | null;
}

/** A stock line rated by the days since its last receipt. */
export interface AgeLine {
  warehouseId: string;
  warehouseName?: string | null;
  skuId: string;
  skuCode?: string | null;
  skuName?: string | null;
  onHand?: Num;
  quantity?: Num;
  lastInAt?: string | null;
  ageDays?: Num;
  unitCost?: Num;
  inventoryValue?: Num | string;
}

/** A stock line at or below its reorder point. */
export interface BoardLine {
  warehouseId: string;
  warehouseName?: string | null;
  skuId: string;
  skuCode?: string | null;
  skuName?: string | null;
  available?: Num;
  inbound?: Num;
  onHand?: Num;
  safetyStock?: Num;
  reorderPoint?: Num;
  gap?: Num;
  reorderQuantity?: Num;
  urgent?: boolean | null;
}

export interface BoardSummary {
  outOfStock: number;
  lowStock: number;
  total: number;
}

/** A row of the inventory-value report (also read by the warehouse fees screen). */
export interface ValueRow {
  id?: string;
  skuId: string;
  sku?: string | null;
  skuName?: string | null;
  warehouseId: string;
  warehouseName?: string | null;
  quantity?: Num;
  unitCost?: Num;
  value?: Num;
}

export interface ValueReport {
  rows: ValueRow[];
  skuCount?: Num;
  totalQty?: Num;
  totalValue?: Num;
}

export interface UnsalableRow {
  id: string;
  warehouseId: string;
  warehouseName?: string | null;
  skuId: string;
  sku?: string | null;
  skuName?: string | null;
  onHandQty?: Num;
  lastOutboundAt?: string | null;
  idleDays?: Num;
  unitCost?: Num;
  stuckValue?: Num | string;
}

export interface TurnoverRow {
  id: string;
  warehouseId: string;
  warehouseName?: string | null;
  skuId: string;
  sku?: string | null;
  skuName?: string | null;
  beginQty?: Num;
  endQty?: Num;
  avgInventory?: Num;
  outboundQty?: Num;
  turnoverRate?: Num;
  /** None (null) while nothing left the line: the stock would never turn over. */
  turnoverDays?: Num;
}

export type TurnoverPeriod = 'month' | 'quarter' | 'custom';

export interface TurnoverQuery {
  period: TurnoverPeriod;
  dateFrom: string;
  dateTo: string;
  warehouseId?: string | null;
}
