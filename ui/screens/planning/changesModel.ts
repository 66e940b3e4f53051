// Rules of the purchase change, preprocess and consumable purchase screens, apart from the views:
// the request bodies (each refuses what the server would refuse before anything is sent), the
// row filters and the row numbers.
import type { StatusTable } from '../../core/components/StatusChip';

export interface ChangeOrder {
  id: string;
  changeNo?: string | null;
  purchaseOrderId?: string | null;
  poNumber?: string | null;
  changeType?: string | null;
  beforeValue?: string | null;
  afterValue?: string | null;
  reason?: string | null;
  status?: string | null;
}

export interface PreprocessOrder {
  id: string;
  formNo?: string | null;
  preprocessType?: string | null;
  skuCode?: string | null;
  warehouseName?: string | null;
  quantity?: number | null;
  passedQuantity?: number | null;
  status?: string | null;
}

export interface ConsumableOrder {
  id: string;
  orderNo?: string | null;
  supplierName?: string | null;
  itemCount?: number | null;
  totalAmount?: number | null;
  currency?: string | null;
  status?: string | null;
  expectedDate?: string | null;
}

export interface Consumable {
  id: string;
  consumableCode?: string | null;
  consumableName?: string | null;
}

// ---- statuses and types -----------------------------------------------------------------------

/** Change types with the `changeKind` each is sent as (every type under its own kind). */
export const kChangeTypes: StatusTable & Record<string, { kind: string }> = {
  quantity: { labelKey: 'poChanges.type.quantity', label: '数量调整', colour: 'primary', kind: 'qty' },
  price: { labelKey: 'poChanges.type.price', label: '价格调整', colour: 'info', kind: 'price' },
  delivery: { labelKey: 'poChanges.type.delivery', label: '交期调整', colour: 'warning', kind: 'delivery' },
  cancel_line: { labelKey: 'poChanges.type.cancel_line', label: '取消明细', colour: 'danger', kind: 'cancel' },
  add_line: { labelKey: 'poChanges.type.add_line', label: '新增明细', colour: 'success', kind: 'add_line' },
  other: { labelKey: 'poChanges.type.other', label: '其他', colour: 'default', kind: 'other' },
};

export const kChangeStatuses: StatusTable = {
  pending: { labelKey: 'poChanges.status.pending', label: '待审批', colour: 'warning' },
  approved: { labelKey: 'poChanges.status.approved', label: '已审批', colour: 'primary' },
  rejected: { labelKey: 'poChanges.status.rejected', label: '已拒绝', colour: 'danger' },
  applied: { labelKey: 'poChanges.status.applied', label: '已应用', colour: 'success' },
};

export const kPreprocessTypes: StatusTable = {
  qc: { labelKey: 'poPreprocess.type.qc', label: '质检', colour: 'primary' },
  labeling: { labelKey: 'poPreprocess.type.labeling', label: '贴标', colour: 'info' },
  packaging: { labelKey: 'poPreprocess.type.packaging', label: '包装', colour: 'default' },
  rework: { labelKey: 'poPreprocess.type.rework', label: '返工', colour: 'warning' },
  split: { labelKey: 'poPreprocess.type.split', label: '拆分', colour: 'default' },
};

export const kPreprocessStatuses: StatusTable = {
  pending: { labelKey: 'poPreprocess.status.pending', label: '待处理', colour: 'warning' },
  in_progress: { labelKey: 'poPreprocess.status.in_progress', label: '处理中', colour: 'primary' },
  completed: { labelKey: 'poPreprocess.status.completed', label: '已完成', colour: 'success' },
  cancelled: { labelKey: 'poPreprocess.status.cancelled', label: '已取消', colour: 'danger' },
};

export const kConsumableStatuses: StatusTable = {
  draft: { labelKey: 'poConsumable.status.draft', label: '草稿', colour: 'default' },
  ordered: { labelKey: 'poConsumable.status.ordered', label: '已下单', colour: 'primary' },
  received: { labelKey: 'poConsumable.status.received', label: '已入库', colour: 'success' },
  cancelled: { labelKey: 'poConsumable.status.cancelled', label: '已取消', colour: 'danger' },
};

// ---- shared -----------------------------------------------------------------------------------

const text = (v: unknown): string => (v == null ? '' : String(v)).trim();

/** A record's number, else the first 8 characters of its id. */
export function recordNo(no: string | null | undefined, id: string): string {
  return no ? no : id.slice(0, 8);
}

/** Rows whose named fields hold the search text (case aside); all rows for a blank search. */
export function filterByText<T>(rows: T[], search: string, fields: (keyof T)[]): T[] {
  const needle = search.trim().toLowerCase();
  if (!needle) return rows;
  return rows.filter((r) => fields.some((f) => String(r[f] ?? '').toLowerCase().includes(needle)));
}

/** A number typed in a field: the number, or null when the text is not one. Empty reads as `empty`. */
export function typedNumber(v: unknown, empty: number | null = null): number | null {
  if (typeof v === 'number') return Number.isFinite(v) ? v : null;
  const t = text(v);
  if (!t) return empty;
  const n = Number(t);
  return Number.isFinite(n) ? n : null;
}

export type Built<T> = { body: T; error?: undefined } | { body?: undefined; error: string };

// ---- change orders ----------------------------------------------------------------------------

export interface ChangeBody {
  poId: string;
  changeKind: string;
  reason?: string;
  beforeData?: { value: string };
  afterData?: { value: string };
}

/** The create body of a change; `error` names the text key of what stops it. */
export function changeBody(values: Record<string, unknown>): Built<ChangeBody> {
  const poId = text(values.poId);
  if (!poId) return { error: 'needOrder' };
  const type = text(values.changeType) || 'quantity';
  const body: ChangeBody = { poId, changeKind: kChangeTypes[type]?.kind ?? type };
  const reason = text(values.reason);
  if (reason) body.reason = reason;
  const before = text(values.beforeValue);
  if (before) body.beforeData = { value: before };
  const after = text(values.afterValue);
  if (after) body.afterData = { value: after };
  return { body };
}

// ---- preprocess orders ------------------------------------------------------------------------

export interface PreprocessBody {
  preprocessKind: string;
  warehouseId: string;
  totalSkus: number;
  notes: string;
}

/** The create body of a preprocess order: the product travels in `notes` as its last segment. */
export function preprocessBody(values: Record<string, unknown>, skuId: string | null, warehouseId: string | null): Built<PreprocessBody> {
  if (!skuId) return { error: 'needSku' };
  if (!warehouseId) return { error: 'needWarehouse' };
  const qty = typedNumber(values.quantity);
  if (qty == null || !(qty > 0)) return { error: 'badQuantity' };
  const notes = [text(values.remark), `sku:${skuId}`].filter((s) => s).join(' | ');
  return { body: { preprocessKind: text(values.preprocessType) || 'qc', warehouseId, totalSkus: qty, notes } };
}

export interface ResultBody {
  passQty: number;
  failQty: number;
  reworkQty: number;
  remark?: string;
}

/** The result recorded on completion: passed must lie within 0…the order's quantity. */
export function resultBody(order: PreprocessOrder, passedText: unknown, remark: unknown): Built<ResultBody> {
  const passed = typedNumber(passedText, 0);
  const total = order.quantity ?? 0;
  if (passed == null || passed < 0 || passed > total) return { error: 'badPassed' };
  const body: ResultBody = { passQty: passed, failQty: total > passed ? total - passed : 0, reworkQty: 0 };
  const r = text(remark);
  if (r) body.remark = r;
  return { body };
}

// ---- consumable purchase orders ---------------------------------------------------------------

export interface ConsumableLineInput {
  key: number;
  consumableId?: string | null;
  quantity?: string;
  unitPrice?: string;
  remark?: string;
}

export interface ConsumableBody {
  supplierId: string;
  currency: string;
  warehouseId?: string;
  expectedDate?: string;
  remark?: string;
  items: { consumableId: string; quantity: number; unitPrice: number; remark?: string }[];
}

export function consumableBody(
  head: { supplierId: string | null; currency: string | null; warehouseId: string | null; expectedDate?: string | null; remark?: unknown },
  lines: ConsumableLineInput[],
): Built<ConsumableBody> {
  if (!head.supplierId) return { error: 'needSupplier' };
  const items: ConsumableBody['items'] = [];
  for (const l of lines) {
    const qty = typedNumber(l.quantity);
    if (!l.consumableId || qty == null || !(qty > 0)) continue;
    const item: ConsumableBody['items'][number] = { consumableId: l.consumableId, quantity: qty, unitPrice: typedNumber(l.unitPrice, 0) ?? 0 };
    const r = text(l.remark);
    if (r) item.remark = r;
    items.push(item);
  }
  if (items.length === 0) return { error: 'needLine' };
  const body: ConsumableBody = { supplierId: head.supplierId, currency: head.currency || 'CNY', items };
  if (head.warehouseId) body.warehouseId = head.warehouseId;
  if (head.expectedDate) body.expectedDate = head.expectedDate;
  const remark = text(head.remark);
  if (remark) body.remark = remark;
  return { body };
}

export function consumableLabel(c: Consumable): string {
  return `${c.consumableCode ?? ''} — ${c.consumableName ?? ''}`;
}
