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
