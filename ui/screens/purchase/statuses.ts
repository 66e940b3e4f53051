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

// --- Payments of purchase order lines and finance documents ---

/** A line's payment status (`paystatus`); another value shows as the number in a grey chip. */
export const kLinePayStates: StatusTable = {
  '0': { labelKey: 'poPay.state.0', label: '未付款', colour: 'default' },
  '1': { labelKey: 'poPay.state.1', label: '已付清', colour: 'success' },
  '2': { labelKey: 'poPay.state.2', label: '部分付款', colour: 'default' },
  '3': { labelKey: 'poPay.state.3', label: '待审核', colour: 'warning' },
};

/** A payment's review state: only 1 and 3 are settled; every other value reads as awaiting review. */
export function paymentReviewState(auditStatus: number | null | undefined): { labelKey: string; label: string; colour: 'success' | 'danger' | 'warning' } {
  if (auditStatus === 1) return { labelKey: 'poPay.review.approved', label: '已通过', colour: 'success' };
  if (auditStatus === 3) return { labelKey: 'poPay.review.rejected', label: '已驳回', colour: 'danger' };
  return { labelKey: 'poPay.review.pending', label: '待审核', colour: 'warning' };
}

export const kPaymentKinds: StatusTable = {
  cost: { labelKey: 'poPay.kind.cost', label: '货款', colour: 'default' },
  ship: { labelKey: 'poPay.kind.ship', label: '运费', colour: 'default' },
};

export const kFinanceTypes: StatusTable = {
  invoice: { labelKey: 'poFinance.type.invoice', label: '采购发票', colour: 'primary' },
  credit: { labelKey: 'poFinance.type.credit', label: '贷项通知单', colour: 'info' },
  debit: { labelKey: 'poFinance.type.debit', label: '借项通知单', colour: 'warning' },
};

export const kFinancePayStates: StatusTable = {
  unpaid: { labelKey: 'poFinance.payState.unpaid', label: '未付款', colour: 'default' },
  partial: { labelKey: 'poFinance.payState.partial', label: '部分付款', colour: 'warning' },
  paid: { labelKey: 'poFinance.payState.paid', label: '已付清', colour: 'success' },
};

/** Finance payment methods in the order they are offered; the first is the default. */
export const kFinanceMethods: StatusTable = {
  bank_transfer: { labelKey: 'poFinance.method.bank_transfer', label: '银行转账', colour: 'default' },
  alipay: { labelKey: 'poFinance.method.alipay', label: '支付宝', colour: 'default' },
  wechat: { labelKey: 'poFinance.method.wechat', label: '微信', colour: 'default' },
  cash: { labelKey: 'poFinance.method.cash', label: '现金', colour: 'default' },
  credit: { labelKey: 'poFinance.method.credit', label: '信用账期', colour: 'default' },
  other: { labelKey: 'poFinance.method.other', label: '其他', colour: 'default' },
};
