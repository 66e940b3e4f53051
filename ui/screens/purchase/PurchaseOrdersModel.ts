// Purchase orders as the list, its dialogs and the detail drawers read them, and the pure rules of
// those screens: the page-side filters, the buttons of each status, the bodies the dialogs send and
// the shaping of the line records. The server computes every figure; these only pick and show.
import type { StatusTable } from '../../core/components/StatusChip';

export interface PurchaseOrderLine {
  id: string;
  skuId: string;
  skuCode?: string | null;
  productCode?: string | null;
  supplierSkuId?: string | null;
  quantity: number;
  unitPrice: number;
  currency?: string | null;
  remark?: string | null;
  totalin?: number | null;
  receivedQty?: number | null;
  paystatus?: number | null;
  orderprice?: number | null;
  amount?: number | null;
  totalpay?: number | null;
}

export interface PurchaseOrder {
  id: string;
  poNumber?: string | null;
  orderNumber?: string | null;
  supplierId?: string | null;
  poStatus: string;
  paymentStatus?: string | null;
  totalQuantity?: number | null;
  receivedQuantity?: number | null;
  totalAmount?: number | null;
  currencyCode?: string | null;
  expectedDeliveryDate?: string | null;
  warehouseId?: string | null;
  shippingAddress?: string | null;
  notes?: string | null;
  logisticsNo?: string | null;
  trackingNo?: string | null;
  items?: PurchaseOrderLine[] | null;
}

/** Status codes in the order of the status filter; other codes show as themselves in a grey chip. */
export const kPoStatuses: StatusTable = {
  draft: { labelKey: 'poList.status.draft', label: '草稿', colour: 'default' },
  pending: { labelKey: 'poList.status.pending', label: '待审批', colour: 'warning' },
  approved: { labelKey: 'poList.status.approved', label: '已批准', colour: 'primary' },
  sent: { labelKey: 'poList.status.sent', label: '已发送', colour: 'primary' },
  partial: { labelKey: 'poList.status.partial', label: '部分入库', colour: 'warning' },
  received: { labelKey: 'poList.status.received', label: '已入库', colour: 'success' },
  closed: { labelKey: 'poList.status.closed', label: '已关闭', colour: 'success' },
  cancelled: { labelKey: 'poList.status.cancelled', label: '已取消', colour: 'danger' },
};

export const kPaymentFilters = ['', 'unpaid', 'partial', 'paid', 'overpaid'] as const;
export type PaymentFilter = (typeof kPaymentFilters)[number];

export const kSearchDims = ['number', 'sku', 'logistics'] as const;
export type SearchDim = (typeof kSearchDims)[number];

/** The number every place shows: `poNumber`, else the older `orderNumber`, else "". */
export function orderNumberOf(o: Pick<PurchaseOrder, 'poNumber' | 'orderNumber'>): string {
  return o.poNumber || o.orderNumber || '';
}

/** What a dialog title names the order by: its number, else its identity. */
export function orderLabel(o: Pick<PurchaseOrder, 'id' | 'poNumber' | 'orderNumber'>): string {
  return orderNumberOf(o) || o.id;
}

/** An absent payment status counts as unpaid. */
export function paymentStatusOf(o: Pick<PurchaseOrder, 'paymentStatus'>): string {
  return o.paymentStatus || 'unpaid';
}

/** Quantity received so far on a line: `totalin`, else `receivedQty`, else 0. */
export function lineReceived(l: Pick<PurchaseOrderLine, 'totalin' | 'receivedQty'>): number {
  return l.totalin ?? l.receivedQty ?? 0;
}

/** The code a line is shown by: `productCode`, else `skuId`, else the line's own identity. */
export function lineCode(l: Partial<Pick<PurchaseOrderLine, 'productCode' | 'skuId' | 'id'>>): string {
  return l.productCode || l.skuId || l.id || '';
}

/** The calendar date in UTC as YYYY-MM-DD; "-" when absent or not a date. */
export function utcDate(v: string | null | undefined): string {
  if (!v) return '-';
  const d = new Date(v);
  return Number.isNaN(d.getTime()) ? '-' : d.toISOString().slice(0, 10);
}

const lower = (v: unknown) => (typeof v === 'string' ? v.toLowerCase() : '');

/**
 * The rows the list shows of those read: the payment filter (absent status = unpaid; "" keeps all),
 * then the search in one dimension. The text is only tested for being blank, never trimmed, and is
 * matched as a substring in any case. An order without lines never matches a SKU search.
 */
export function filterOrders(rows: readonly PurchaseOrder[], payment: string, dim: SearchDim, text: string): PurchaseOrder[] {
  const needle = text.toLowerCase();
  const searching = text.trim() !== '';
  return rows.filter((o) => {
    if (payment && paymentStatusOf(o) !== payment) return false;
    if (!searching) return true;
    switch (dim) {
      case 'number':
        return lower(o.poNumber).includes(needle) || lower(o.orderNumber).includes(needle);
      case 'sku':
        return (o.items ?? []).some((l) => lower(l.skuId || l.skuCode || l.productCode).includes(needle));
      case 'logistics':
        return lower(o.logisticsNo || o.trackingNo).includes(needle);
    }
    return true;
  });
}

export type RowAction = 'submit' | 'approve' | 'reject' | 'send' | 'receive' | 'close' | 'pay' | 'cancel' | 'detail' | 'edit' | 'share';

/** The buttons of a row, in their order, for its status. */
export function rowActions(status: string): RowAction[] {
  const out: RowAction[] = [];
  if (status === 'draft') out.push('submit');
  if (status === 'pending') out.push('approve', 'reject');
  if (status === 'approved') out.push('send');
  if (status === 'sent' || status === 'partial') out.push('receive');
  if (status === 'received') out.push('close');
  if (status !== 'draft' && status !== 'cancelled') out.push('pay');
  if (status !== 'closed' && status !== 'cancelled') out.push('cancel');
  out.push('detail');
  if (status === 'draft' || status === 'pending') out.push('edit');
  out.push('share');
  return out;
}

/** The batch approve and return argument: the selected order identities joined by ",". */
export function joinIds(ids: readonly string[]): string {
  return ids.join(',');
}

/** Select-all picks exactly the rows the filters and search show now. */
export function selectAllIds(shown: readonly PurchaseOrder[]): string[] {
  return shown.map((o) => o.id);
}

export interface QuickLine {
  skuId: string;
  quantity: string;
  unitPrice: string;
  remark: string;
}

export interface QuickForm {
  supplierId: string | null;
  poNumber: string;
  currencyCode: string;
  expectedDeliveryDate: string;
  notes: string;
  lines: QuickLine[];
}

export const newQuickLine = (): QuickLine => ({ skuId: '', quantity: '1', unitPrice: '0', remark: '' });
export const newQuickForm = (): QuickForm => ({ supplierId: null, poNumber: '', currencyCode: 'CNY', expectedDeliveryDate: '', notes: '', lines: [newQuickLine()] });

export type QuickCreateResult = { ok: true; body: Record<string, unknown> } | { ok: false; error: 'noSupplier' | 'noLines' };

/**
 * The quick-create body, or why none is sent. Lines without a SKU or whose quantity, read as a
 * base-10 integer, is not above 0 are dropped without a word; a unit price that is not a number is 0.
 */
export function quickCreateBody(f: QuickForm): QuickCreateResult {
  if (!f.supplierId) return { ok: false, error: 'noSupplier' };
  const items = f.lines.flatMap((l) => {
    const skuId = l.skuId.trim();
    const quantity = parseInt(l.quantity, 10);
    if (!skuId || !(quantity > 0)) return [];
    const price = parseFloat(l.unitPrice);
    const remark = l.remark.trim();
    return [{ skuId, quantity, unitPrice: Number.isFinite(price) ? price : 0, ...(remark ? { remark } : {}) }];
  });
  if (items.length === 0) return { ok: false, error: 'noLines' };
  const poNumber = f.poNumber.trim();
  const notes = f.notes.trim();
  return {
    ok: true,
    body: {
      supplierId: f.supplierId,
      ...(poNumber ? { poNumber } : {}),
      currencyCode: f.currencyCode,
      ...(f.expectedDeliveryDate ? { expectedDeliveryDate: f.expectedDeliveryDate } : {}),
      ...(notes ? { notes } : {}),
      items,
    },
  };
}

export interface ReceiveRow {
  itemId: string;
  quantity: string;
  warehouseId: string | null;
}

/** One row per line, the quantity at "0" and the warehouse preset with the order's. */
export function receiveRows(o: Pick<PurchaseOrder, 'items' | 'warehouseId'>): ReceiveRow[] {
  return (o.items ?? []).map((l) => ({ itemId: l.id, quantity: '0', warehouseId: o.warehouseId || null }));
}

/** The items a receipt or return sends: rows whose quantity is a number above 0; a cleared warehouse is left out. */
export function receiveItems(rows: readonly ReceiveRow[]): { itemId: string; receivedQty: number; warehouseId?: string }[] {
  return rows.flatMap((r) => {
    const q = Number(r.quantity);
    if (!Number.isFinite(q) || q <= 0) return [];
    return [{ itemId: r.itemId, receivedQty: q, ...(r.warehouseId ? { warehouseId: r.warehouseId } : {}) }];
  });
}

// ---- line records --------------------------------------------------------------------------------

/** A line or purchase history record; every field optional, several names for the same thing. */
export interface HistoryRecord {
  id?: string | null;
  ftype?: string | null;
  changeKind?: string | null;
  kind?: string | null;
  action?: string | null;
  number?: string | null;
  opttime?: string | null;
  changedAt?: string | null;
  createdAt?: string | null;
  warehousename?: string | null;
  warehouseName?: string | null;
  amount?: number | string | null;
  totalin?: number | null;
  receivedQty?: number | null;
  operator?: string | null;
  changedBy?: string | null;
  remark?: string | null;
  beforeValue?: unknown;
  oldValue?: unknown;
  afterValue?: unknown;
  newValue?: unknown;
}

/** The record's kind, lower-cased: `ftype`, else `changeKind`, else `kind`; "" when none. */
export function recordKind(r: HistoryRecord): string {
  return (r.ftype || r.changeKind || r.kind || '').toLowerCase();
}

const kArrivalKinds = new Set(['in', 'out', 'clear', 'receive', 'return']);

/** Arrivals and returns of the line history; when none is one, every record. */
export function arrivalRecords(all: readonly HistoryRecord[]): HistoryRecord[] {
  const kept = all.filter((r) => kArrivalKinds.has(recordKind(r)) || r.totalin != null || r.receivedQty != null);
  return kept.length > 0 ? kept : [...all];
}

export type ArrivalLabel = { key: string; label: string } | { text: string };

/** The chip of an arrival card: its label and colour. */
export function arrivalChip(r: HistoryRecord): { label: ArrivalLabel; colour: 'danger' | 'warning' | 'success' } {
  const kind = recordKind(r);
  let label: ArrivalLabel;
  if (kind === 'in' || kind === 'receive') label = { key: 'poList.records.kind.in', label: '收货' };
  else if (kind === 'out' || kind === 'return') label = { key: 'poList.records.kind.return', label: '退货' };
  else if (kind === 'clear') label = { key: 'poList.records.kind.clear', label: '撤销' };
  else label = { text: kind || r.action || '-' };
  const colour = kind === 'clear' ? 'danger' : kind.includes('out') || kind === 'return' ? 'warning' : 'success';
  return { label, colour };
}

/** Quantity of a record: `amount`, else `totalin`, else `receivedQty`, else "-". */
export function recordQuantity(r: HistoryRecord): string {
  const v = r.amount ?? r.totalin ?? r.receivedQty;
  return v == null || v === '' ? '-' : String(v);
}

/** The line history first, then the purchase history; a record whose `id` was seen is dropped. */
export function mergeHistories(line: readonly HistoryRecord[], purchase: readonly HistoryRecord[]): HistoryRecord[] {
  const seen = new Set<string>();
  const out: HistoryRecord[] = [];
  for (const r of [...line, ...purchase]) {
    if (r.id != null && r.id !== '') {
      if (seen.has(r.id)) continue;
      seen.add(r.id);
    }
    out.push(r);
  }
  return out;
}

/** A before or after value as text: an object as JSON, "-" when absent. */
export function changeValue(primary: unknown, fallback: unknown): string {
  const v = primary ?? fallback;
  if (v == null || v === '') return '-';
  return typeof v === 'object' ? JSON.stringify(v) : String(v);
}

/** What the change record did: `action`, else `changeKind`, else `kind`, else `number`, else "-". */
export function changeAction(r: HistoryRecord): string {
  return r.action || r.changeKind || r.kind || r.number || '-';
}

export interface BomNode {
  id?: string | null;
  skuCode?: string | null;
  sku?: string | null;
  skuId?: string | null;
  productName?: string | null;
  skuName?: string | null;
  name?: string | null;
  kind?: string | null;
  quantity?: number | null;
  wastePct?: number | null;
  children?: BomNode[] | null;
  components?: BomNode[] | null;
}

export interface BomRow {
  key: string;
  depth: number;
  code: string;
  name: string;
  kind: string;
  colour: 'warning' | 'success' | 'primary';
  quantity: string;
  waste: string;
}

const childrenOf = (n: BomNode): BomNode[] => n.children ?? n.components ?? [];

/** The tree depth-first, root first; null when the root has no components (no BOM). */
export function bomRows(root: BomNode | null | undefined): BomRow[] | null {
  if (!root || childrenOf(root).length === 0) return null;
  const rows: BomRow[] = [];
  const walk = (n: BomNode, depth: number, path: string) => {
    const kind = n.kind || (depth === 0 ? 'main' : 'component');
    rows.push({
      key: path,
      depth,
      code: n.skuCode || n.sku || n.skuId || n.id || '',
      name: n.productName || n.skuName || n.name || '-',
      kind,
      colour: kind === 'consumable' ? 'warning' : depth === 0 ? 'success' : 'primary',
      quantity: n.quantity == null ? '-' : String(n.quantity),
      waste: n.wastePct == null ? '-' : `${n.wastePct}%`,
    });
    childrenOf(n).forEach((c, i) => walk(c, depth + 1, `${path}.${i}`));
  };
  walk(root, 0, '0');
  return rows;
}

// ---- sharing -------------------------------------------------------------------------------------

export interface ShareGrant {
  id: string;
  resourceType: string;
  resourceId: string;
  targetId?: string | null;
  targetUserId?: string | null;
  name?: string | null;
  targetName?: string | null;
  email?: string | null;
  targetEmail?: string | null;
  permission: string;
  expiresAt?: string | null;
}

export interface TeamUser {
  id: string;
  name?: string | null;
  email?: string | null;
}

export const kSharePermissions = ['read', 'write', 'admin'] as const;

export const grantTarget = (g: ShareGrant): string => g.targetId || g.targetUserId || '';

/** Colleagues who hold no grant on the resource yet. */
export function shareCandidates(users: readonly TeamUser[], grants: readonly ShareGrant[]): TeamUser[] {
  const held = new Set(grants.map(grantTarget));
  return users.filter((u) => !held.has(u.id));
}

/** The body of a new grant: no date is a grant that never expires. */
export function shareBody(orderId: string, targetUserId: string, permission: string, expiresAt: string | null): Record<string, unknown> {
  return { resourceType: 'purchase_order', resourceId: orderId, targetUserId, permission, expiresAt: expiresAt || null };
}
