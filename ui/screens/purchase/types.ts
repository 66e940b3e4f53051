// Records of the purchasing area's counterparties as the server sends them.
export interface Supplier {
  id: string;
  shortName: string;
  fullName?: string | null;
  supplierCode?: string | null;
  supplierType?: string | null;
  isPreferred?: boolean | null;
  contactName?: string | null;
  contactPhone?: string | null;
  contactEmail?: string | null;
  address?: string | null;
  countryCode?: string | null;
  shopLink?: string | null;
  paymentTerms?: string | null;
  currencyCode?: string | null;
  leadTimeDays?: number | null;
  rating?: number | null;
  remark?: string | null;
  status?: string | null;
}

/** A supplier's offer for one product. */
export interface SupplierRelation {
  id: string;
  supplierId: string;
  skuId: string;
  skuCode?: string | null;
  unitPrice?: number | null;
  moq?: number | null;
  isDefault?: boolean | null;
  currency?: string | null;
}

export interface PriceTier {
  id: string;
  minQty: number;
  maxQty?: number | null;
  unitPrice: number;
  currency?: string | null;
}

export interface Quote {
  unitPrice: number;
  currency?: string;
  source: 'tier' | 'default';
  tier?: string;
}

export interface Customer {
  id: string;
  name: string;
  number?: string | null;
  fullName?: string | null;
  ftype?: string | null;
  contacts?: string | null;
  phoneNum?: string | null;
  contactInfo?: string | null;
  address?: string | null;
  shopLink?: string | null;
  remark?: string | null;
}

export interface CustomerFilters {
  search?: string;
  ftype?: string;
}

export interface BulkUpsertReply {
  inserted: number;
  updated: number;
  skipped: { row: number; name?: string; number?: string; reason: string }[];
}

export interface CustomerExport {
  headers: string[];
  rows: unknown[][];
  filename: string;
}

export interface InvoiceProfile {
  id: string;
  company: string;
  companySimple?: string | null;
  country?: string | null;
  shopId?: string | null;
  billTo?: string | null;
  province?: string | null;
  city?: string | null;
  address?: string | null;
  bank?: string | null;
  account?: string | null;
  phone?: string | null;
  abn?: string | null;
  rate?: string | null;
  remark?: string | null;
}

// --- Purchase order workbench, payments and finance documents ---

/** A purchase order line with the figures the workbench and the payment drawer read. */
export interface PoLine {
  id: string;
  skuId: string;
  skuCode?: string | null;
  productCode?: string | null;
  quantity?: number | null;
  unitPrice?: number | null;
  currency?: string | null;
  remark?: string | null;
  supplierSkuId?: string | null;
  weight?: number | null;
  /** Payment status: 0 unpaid, 1 paid, 2 partial, 3 awaiting review. */
  paystatus?: number | null;
  orderprice?: number | null;
  amount?: number | null;
  totalpay?: number | null;
}

export interface PoOrder {
  id: string;
  poNumber?: string | null;
  orderNumber?: string | null;
  supplierId?: string | null;
  currencyCode?: string | null;
  warehouseId?: string | null;
  expectedDeliveryDate?: string | null;
  shippingAddress?: string | null;
  notes?: string | null;
  poStatus?: string | null;
  paymentStatus?: string | null;
  items?: PoLine[] | null;
}

export interface PrintHost {
  ip?: string | null;
  paper?: string | null;
  warehouseId?: string | null;
}

/** One payment of a line: `projectKind` cost or ship; `auditStatus` 1 approved, 2 awaiting review, 3 rejected. */
export interface PoPayment {
  id: string;
  projectKind?: string | null;
  amount?: number | null;
  auditStatus?: number | null;
  remark?: string | null;
}

/** A line's share of an order's freight as the server split it. */
export interface FreightShare {
  poItemId: string;
  itemFee: number;
}

export interface FinanceDocument {
  id: string;
  formNo?: string | null;
  formType?: string | null;
  supplierId?: string | null;
  supplierName?: string | null;
  purchaseOrderId?: string | null;
  poNumber?: string | null;
  amount?: number | null;
  currency?: string | null;
  paidAmount?: number | null;
  paymentStatus?: string | null;
  invoiceDate?: string | null;
  dueDate?: string | null;
  remark?: string | null;
}
