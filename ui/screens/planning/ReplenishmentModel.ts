// Rules of the restock, business and purchase report screens, apart from the components so that
// tests can table them: plan names, the compute toast, link notes, snapshot filtering, the
// report figures per currency, payment progress and the CSV rows.
import type { ChipColour, StatusTable } from '../../core/components/StatusChip';

export const kRestockStatuses: StatusTable = {
  draft: { labelKey: 'replenishment.status.draft', label: '草稿', colour: 'default' },
  reviewed: { labelKey: 'replenishment.status.reviewed', label: '已审批', colour: 'primary' },
  po_generated: { labelKey: 'replenishment.status.po_generated', label: '已生成 PO', colour: 'success' },
  closed: { labelKey: 'replenishment.status.closed', label: '已关闭', colour: 'success' },
  cancelled: { labelKey: 'replenishment.status.cancelled', label: '已取消', colour: 'danger' },
};

/** The report's own copy of the purchase order labels. */
export const kReportPoStatuses: StatusTable = {
  draft: { labelKey: 'purchaseReport.status.draft', label: '草稿', colour: 'default' },
  pending: { labelKey: 'purchaseReport.status.pending', label: '待审批', colour: 'warning' },
  approved: { labelKey: 'purchaseReport.status.approved', label: '已批准', colour: 'primary' },
  sent: { labelKey: 'purchaseReport.status.sent', label: '已发送', colour: 'primary' },
  partial: { labelKey: 'purchaseReport.status.partial', label: '部分入库', colour: 'warning' },
  received: { labelKey: 'purchaseReport.status.received', label: '已入库', colour: 'success' },
  closed: { labelKey: 'purchaseReport.status.closed', label: '已关闭', colour: 'success' },
  cancelled: { labelKey: 'purchaseReport.status.cancelled', label: '已取消', colour: 'danger' },
};

export interface RestockPlan {
  id: string;
  planName?: string;
  status?: string;
  recommendTotalQty?: number | null;
  recommendTotalAmount?: number | null;
  currency?: string;
  computedAt?: string | null;
  items?: RestockLine[];
}

export interface RestockLine {
  id: string;
  skuId: string;
  skuCode?: string;
  currentStock?: number | null;
  inTransitQty?: number | null;
  dailyAvgSales?: number | null;
  daysOfSupply?: number | null;
  recommendedQty?: number | null;
  status?: string;
}

export interface RecomputeReply {
  itemCount?: number;
  totalRecommendQty?: number;
}

/** "manual-" and today's UTC date. */
export function manualPlanName(now = new Date()): string {
  return `manual-${now.toISOString().slice(0, 10)}`;
}

/** "-" when the amount is absent or 0, else the amount, a space and the currency. */
export function planAmount(p: RestockPlan): string {
  const n = Number(p.recommendTotalAmount);
  if (p.recommendTotalAmount == null || !Number.isFinite(n) || n === 0) return '-';
  return `${p.recommendTotalAmount} ${p.currency ?? ''}`.trim();
}

/** The found text's key, default and values for a compute reply. */
export function foundText(reply: RecomputeReply): { key: string; def: string; values: Record<string, number> } {
  const skus = Number(reply.itemCount) || 0;
  const qty = Number(reply.totalRecommendQty);
  if (reply.totalRecommendQty != null && Number.isFinite(qty) && qty !== 0)
    return { key: 'replenishment.foundWithQty', def: '找到 {{skus}} 个 SKU 需补货(共 {{qty}} 件)', values: { skus, qty } };
  return { key: 'replenishment.found', def: '找到 {{skus}} 个 SKU 需补货', values: { skus } };
}

export const kLinkParams: { key: string; label: string }[] = [
  { key: 'shopId', label: '店铺' },
  { key: 'marketplace', label: '站点' },
  { key: 'marketplaceId', label: '站点 ID' },
  { key: 'asin', label: 'ASIN' },
  { key: 'sku', label: 'SKU' },
  { key: 'from', label: '开始' },
  { key: 'to', label: '结束' },
  { key: 'timezone', label: '时区' },
  { key: 'dateBasis', label: '日期口径' },
  { key: 'currency', label: '来源币种' },
];

/** The link parameters present, in their fixed order, as "label：value". */
export function linkNotes(params: URLSearchParams): string[] {
  return kLinkParams.filter((p) => params.get(p.key)).map((p) => `${p.label}：${params.get(p.key)}`);
}

export interface SnapshotItem {
  id: string;
  imageUrl?: string | null;
  title?: string | null;
  sku?: string | null;
  asin?: string | null;
  shopId?: string | null;
  marketplaceId?: string | null;
  available?: number | null;
  reserved?: number | null;
  inbound?: number | null;
  updatedAt?: string | null;
}

/** Exact matches on the marketplace (its id, else its name), ASIN and SKU; absent ones do not filter. */
export function filterSnapshots(items: SnapshotItem[], params: URLSearchParams): SnapshotItem[] {
  const market = params.get('marketplaceId') || params.get('marketplace');
  const asin = params.get('asin');
  const sku = params.get('sku');
  return items.filter(
    (i) => (!market || i.marketplaceId === market) && (!asin || i.asin === asin) && (!sku || i.sku === sku),
  );
}

export function showsImage(url: string | null | undefined): boolean {
  return !!url && /^https?:\/\//i.test(url);
}

// ---- reports ----------------------------------------------------------------------------------

export interface CurrencyAmount {
  currency: string;
  amount: number;
}

const num = (v: unknown): number => {
  const n = Number(v);
  return Number.isFinite(n) ? n : 0;
};

/** Sums of `field` per currency, in the order currencies first appear (absent currency: CNY). */
export function amountsByCurrency<T extends { currency?: string | null }>(rows: T[], field: keyof T): CurrencyAmount[] {
  const out = new Map<string, number>();
  for (const r of rows) {
    const c = r.currency || 'CNY';
    out.set(c, (out.get(c) ?? 0) + num(r[field]));
  }
  return [...out].map(([currency, amount]) => ({ currency, amount: Math.round(amount * 100) / 100 }));
}

/** "12.00 CNY · 3.50 USD"; "0.00" with no rows. */
export function amountsText(amounts: CurrencyAmount[]): string {
  if (amounts.length === 0) return '0.00';
  return amounts.map((a) => `${num(a.amount).toFixed(2)} ${a.currency}`).join(' · ');
}

export interface DetailRow {
  id: string;
  poNumber?: string;
  poStatus?: string;
  supplierName?: string;
  skuCode?: string;
  skuName?: string;
  quantity?: number;
  receivedQuantity?: number;
  unitPrice?: number;
  amount?: number;
  currency?: string;
  orderDate?: string;
  expectedDeliveryDate?: string | null;
}
export interface PaymentRow {
  id: string;
  paymentNo?: string | null;
  financeFormNo?: string | null;
  poNumber?: string | null;
  supplierName?: string | null;
  amount?: number;
  currency?: string;
  method?: string | null;
  reference?: string | null;
  paidAt?: string | null;
}
export interface ReceiveRow {
  id: string;
  poNumber?: string;
  supplierName?: string;
  warehouseName?: string;
  skuCode?: string;
  skuName?: string;
  orderedQuantity?: number;
  receivedQuantity?: number;
  shortQuantity?: number;
  receivedAt?: string;
}
export interface SummaryRow {
  groupKey: string;
  groupLabel?: string | null;
  currency?: string;
  orderCount?: number;
  totalQuantity?: number;
  receivedQuantity?: number;
  totalAmount?: number;
  paidAmount?: number;
}

export interface DetailSummary {
  rowCount: number;
  totalQuantity: number;
  amounts: CurrencyAmount[];
}
export interface PaymentSummary {
  count: number;
  amounts: CurrencyAmount[];
}
export interface ReceiveSummary {
  rowCount: number;
  orderedQuantity: number;
  receivedQuantity: number;
}
export interface KpiAmount {
  currency: string;
  totalAmount: number;
  paidAmount: number;
  unpaidAmount: number;
}
export interface Kpi {
  orderCount: number;
  amounts: KpiAmount[];
}

export interface Report<R, S> {
  rows: R[];
  summary: S;
}

function rowsOf<R>(reply: unknown): R[] {
  if (Array.isArray(reply)) return reply as R[];
  const r = (reply as { rows?: unknown } | null)?.rows;
  return Array.isArray(r) ? (r as R[]) : [];
}
function extra(reply: unknown, key: string): unknown {
  return reply && typeof reply === 'object' && !Array.isArray(reply) ? (reply as Record<string, unknown>)[key] : undefined;
}

/** The server's summary when it sent one, else computed from the rows. */
export function detailReport(reply: unknown): Report<DetailRow, DetailSummary> {
  const rows = rowsOf<DetailRow>(reply);
  const s = extra(reply, 'summary') as Partial<DetailSummary> | undefined;
  if (s && Array.isArray(s.amounts)) return { rows, summary: { rowCount: num(s.rowCount), totalQuantity: num(s.totalQuantity), amounts: s.amounts } };
  return {
    rows,
    summary: { rowCount: rows.length, totalQuantity: rows.reduce((t, r) => t + num(r.quantity), 0), amounts: amountsByCurrency(rows, 'amount') },
  };
}

export function paymentReport(reply: unknown): Report<PaymentRow, PaymentSummary> {
  const rows = rowsOf<PaymentRow>(reply);
  const s = extra(reply, 'summary') as Partial<PaymentSummary> | undefined;
  if (s && Array.isArray(s.amounts)) return { rows, summary: { count: num(s.count), amounts: s.amounts } };
  return { rows, summary: { count: rows.length, amounts: amountsByCurrency(rows, 'amount') } };
}

export function receiveReport(reply: unknown): Report<ReceiveRow, ReceiveSummary> {
  const rows = rowsOf<ReceiveRow>(reply);
  const s = extra(reply, 'summary') as Partial<ReceiveSummary> | undefined;
  if (s && s.rowCount != null) return { rows, summary: { rowCount: num(s.rowCount), orderedQuantity: num(s.orderedQuantity), receivedQuantity: num(s.receivedQuantity) } };
  return {
    rows,
    summary: {
      rowCount: rows.length,
      orderedQuantity: rows.reduce((t, r) => t + num(r.orderedQuantity), 0),
      receivedQuantity: rows.reduce((t, r) => t + num(r.receivedQuantity), 0),
    },
  };
}

export function summaryReport(reply: unknown): Report<SummaryRow, Kpi> {
  const rows = rowsOf<SummaryRow>(reply);
  const k = extra(reply, 'kpi') as Partial<Kpi> | undefined;
  if (k && Array.isArray(k.amounts)) return { rows, summary: { orderCount: num(k.orderCount), amounts: k.amounts } };
  const per = new Map<string, KpiAmount>();
  for (const r of rows) {
    const c = r.currency || 'CNY';
    const a = per.get(c) ?? { currency: c, totalAmount: 0, paidAmount: 0, unpaidAmount: 0 };
    a.totalAmount += num(r.totalAmount);
    a.paidAmount += num(r.paidAmount);
    a.unpaidAmount = a.totalAmount - a.paidAmount;
    per.set(c, a);
  }
  return { rows, summary: { orderCount: rows.reduce((t, r) => t + num(r.orderCount), 0), amounts: [...per.values()] } };
}

/** Paid share of the row's total, whole percent; 0 when the total is not above 0. */
export function paidProgress(r: SummaryRow): { percent: number; colour: ChipColour } {
  const total = num(r.totalAmount);
  const percent = total > 0 ? Math.round((num(r.paidAmount) / total) * 100) : 0;
  return { percent, colour: percent >= 100 ? 'success' : percent > 0 ? 'warning' : 'default' };
}

/** The first ten characters of a date or time, "" when absent. */
export function day(v: string | null | undefined): string {
  return v ? v.slice(0, 10) : '';
}

/** "{report}_{UTC date}.csv". */
export function reportFileName(report: string, now = new Date()): string {
  return `${report}_${now.toISOString().slice(0, 10)}.csv`;
}
