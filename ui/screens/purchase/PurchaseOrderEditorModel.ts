// The rules of the purchase order workbench kept apart from the screen: how a row's texts read as
// numbers, which rows count, the create body, and the plan of an edit save (which loaded lines are
// patched, which added rows are posted as new lines, and which rows are refused with a reason).
import type { PoOrder, PoLine } from './types';

/** What a loaded row held on the server, so an edit sends only what changed. */
export interface LoadedLine {
  quantity: number;
  unitPrice: number;
  remark: string;
  supplierSkuId: string;
}

export interface EditorRow {
  key: string;
  /** The server line this row was loaded from; absent for a row added in the page. */
  itemId?: string;
  loaded?: LoadedLine;
  skuId: string;
  skuLabel: string;
  productCode: string;
  quantity: string;
  unitPrice: string;
  supplierSkuId: string;
  remark: string;
}

export interface EditorHeader {
  supplierId: string;
  poNumber: string;
  currencyCode: string;
  warehouseId: string;
  expectedDeliveryDate: string;
  shippingAddress: string;
  notes: string;
  poStatus: string;
}

export const kEditableStatuses: readonly string[] = ['draft', 'pending'];

let rowSeq = 0;
/** A page-local row key: "r" and a running counter. */
export function nextRowKey(): string {
  rowSeq += 1;
  return `r${rowSeq}`;
}

export function emptyRow(): EditorRow {
  return { key: nextRowKey(), skuId: '', skuLabel: '', productCode: '', quantity: '1', unitPrice: '0', supplierSkuId: '', remark: '' };
}

/** A quantity text as a base-10 integer ("2.7" is 2); 0 when it is not a number. */
export function rowQuantity(text: string): number {
  const n = parseInt(text, 10);
  return Number.isFinite(n) ? n : 0;
}

/** A unit price text as a decimal; 0 when it is not a number. */
export function rowPrice(text: string): number {
  const n = parseFloat(text);
  return Number.isFinite(n) ? n : 0;
}

export function rowSubtotal(row: Pick<EditorRow, 'quantity' | 'unitPrice'>): number {
  return rowQuantity(row.quantity) * rowPrice(row.unitPrice);
}

/** Quantity and amount of all rows; the amount is the sum of the unrounded subtotals. */
export function rowTotals(rows: readonly EditorRow[]): { quantity: number; amount: number } {
  return rows.reduce((t, r) => ({ quantity: t.quantity + rowQuantity(r.quantity), amount: t.amount + rowSubtotal(r) }), { quantity: 0, amount: 0 });
}

export function isValidRow(row: Pick<EditorRow, 'skuId' | 'quantity'>): boolean {
  return row.skuId.trim() !== '' && rowQuantity(row.quantity) > 0;
}

export const money = (n: number) => n.toFixed(2);

export function isEditable(isNew: boolean, status: string): boolean {
  return isNew || kEditableStatuses.includes(status);
}

/** The header and rows of a loaded order; an order without lines gets one empty row. */
export function formFromOrder(order: PoOrder): { header: EditorHeader; rows: EditorRow[] } {
  const header: EditorHeader = {
    supplierId: order.supplierId ?? '',
    poNumber: order.poNumber || order.orderNumber || '',
    currencyCode: order.currencyCode || 'CNY',
    warehouseId: order.warehouseId ?? '',
    expectedDeliveryDate: (order.expectedDeliveryDate ?? '').slice(0, 10),
    shippingAddress: order.shippingAddress ?? '',
    notes: order.notes ?? '',
    poStatus: order.poStatus || 'draft',
  };
  const lines = order.items ?? [];
  const rows = lines.length ? lines.map(rowFromLine) : [emptyRow()];
  return { header, rows };
}

export function rowFromLine(line: PoLine): EditorRow {
  const quantity = line.quantity ?? 1;
  const unitPrice = line.unitPrice ?? 0;
  return {
    key: nextRowKey(),
    itemId: line.id,
    loaded: { quantity, unitPrice, remark: (line.remark ?? '').trim(), supplierSkuId: line.supplierSkuId ?? '' },
    skuId: line.skuId,
    skuLabel: line.productCode || line.skuId,
    productCode: line.productCode ?? '',
    quantity: String(quantity),
    unitPrice: String(unitPrice),
    supplierSkuId: line.supplierSkuId ?? '',
    remark: line.remark ?? '',
  };
}

type Body = Record<string, unknown>;

/** The create body: texts trimmed and left out when blank, only the valid rows as lines. */
export function createBody(header: EditorHeader, rows: readonly EditorRow[]): Body {
  const body: Body = { supplierId: header.supplierId, currencyCode: header.currencyCode || 'CNY' };
  const put = (k: string, v: string) => {
    const s = v.trim();
    if (s) body[k] = s;
  };
  put('poNumber', header.poNumber);
  if (header.warehouseId) body.warehouseId = header.warehouseId;
  if (header.expectedDeliveryDate) body.expectedDeliveryDate = header.expectedDeliveryDate;
  put('shippingAddress', header.shippingAddress);
  put('notes', header.notes);
  body.items = rows.filter(isValidRow).map((r) => {
    const line: Body = { skuId: r.skuId.trim() };
    if (r.supplierSkuId) line.supplierSkuId = r.supplierSkuId;
    if (r.productCode) line.productCode = r.productCode;
    line.quantity = rowQuantity(r.quantity);
    line.unitPrice = rowPrice(r.unitPrice);
    line.currency = body.currencyCode;
    const remark = r.remark.trim();
    if (remark) line.remark = remark;
    return line;
  });
  return body;
}

export type SaveStep = { kind: 'patch'; rowKey: string; itemId: string; body: Body } | { kind: 'add'; rowKey: string; body: Body };

export interface RowProblem {
  rowKey: string;
  /** 1-based position in the table, as the user sees it. */
  position: number;
  label: string;
}

/**
 * The requests of an edit save, in table order: a loaded line whose values changed is patched (an
 * emptied remark or relation is sent as null, so it is cleared), an added row with a product is
 * posted as a new line. A row whose quantity is not an integer above 0 is refused — a loaded one
 * always, an added one once a product is chosen — and the save must not go ahead; an added row
 * without a product is an unused row and is left out.
 */
export function editSavePlan(rows: readonly EditorRow[]): { steps: SaveStep[]; problems: RowProblem[] } {
  const steps: SaveStep[] = [];
  const problems: RowProblem[] = [];
  rows.forEach((r, i) => {
    const hasSku = r.skuId.trim() !== '';
    if (!r.itemId && !hasSku) return;
    if (!isValidRow(r)) {
      problems.push({ rowKey: r.key, position: i + 1, label: r.skuLabel || r.skuId || '' });
      return;
    }
    const quantity = rowQuantity(r.quantity);
    const unitPrice = rowPrice(r.unitPrice);
    const remark = r.remark.trim();
    if (r.itemId) {
      const was = r.loaded;
      const body: Body = {};
      if (!was || was.quantity !== quantity) body.quantity = quantity;
      if (!was || was.unitPrice !== unitPrice) body.unitPrice = unitPrice;
      if (remark !== (was?.remark ?? '')) body.remark = remark || null;
      if (r.supplierSkuId !== (was?.supplierSkuId ?? '')) body.supplierSkuId = r.supplierSkuId || null;
      if (Object.keys(body).length) steps.push({ kind: 'patch', rowKey: r.key, itemId: r.itemId, body });
      return;
    }
    const body: Body = { skuId: r.skuId.trim(), quantity, unitPrice };
    if (remark) body.remark = remark;
    if (r.supplierSkuId) body.supplierSkuId = r.supplierSkuId;
    steps.push({ kind: 'add', rowKey: r.key, body });
  });
  return { steps, problems };
}

/** The row as it stands on the server after a step succeeded, so a second save does not repeat it. */
export function rowAfterStep(row: EditorRow, itemId: string): EditorRow {
  return {
    ...row,
    itemId,
    loaded: { quantity: rowQuantity(row.quantity), unitPrice: rowPrice(row.unitPrice), remark: row.remark.trim(), supplierSkuId: row.supplierSkuId },
  };
}

/** The id of the line an add-line reply holds that the order did not hold before. */
export function addedLineId(before: readonly string[], reply: PoOrder | null | undefined): string | null {
  const known = new Set(before);
  const fresh = (reply?.items ?? []).filter((l) => !known.has(l.id));
  return fresh.length ? fresh[fresh.length - 1].id : null;
}
