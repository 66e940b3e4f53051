// Supplier types, supplier states and customer categories as data: value → label key, Chinese
// default and chip colour. Values outside a table show verbatim.
import type { StatusTable } from '../../core/components/StatusChip';

export const kPurchaseNs = 'supply-purchase';

export const kSupplierTypes: StatusTable = {
  manufacturer: { labelKey: 'suppliers.type.manufacturer', label: '生产商', colour: 'primary' },
  trader: { labelKey: 'suppliers.type.trader', label: '贸易商', colour: 'info' },
  logistics: { labelKey: 'suppliers.type.logistics', label: '物流商', colour: 'warning' },
  customer: { labelKey: 'suppliers.type.customer', label: '客户', colour: 'success' },
  dual_purpose: { labelKey: 'suppliers.type.dual_purpose', label: '兼具', colour: 'default' },
};

export const kSupplierStates: StatusTable = {
  active: { labelKey: 'suppliers.status.active', label: '活跃', colour: 'success' },
};

export const kCustomerCategories: StatusTable = {
  wholesaler: { labelKey: 'customers.category.wholesaler', label: '批发商', colour: 'primary' },
  distributor: { labelKey: 'customers.category.distributor', label: '经销商', colour: 'info' },
  oversea_warehouse: { labelKey: 'customers.category.oversea_warehouse', label: '海外仓客户', colour: 'warning' },
  direct: { labelKey: 'customers.category.direct', label: '直客', colour: 'success' },
  other: { labelKey: 'customers.category.other', label: '其他', colour: 'default' },
};
