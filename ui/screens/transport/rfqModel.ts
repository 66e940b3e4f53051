// The rules of the freight quotation screens apart from their views: status tables, what a batch in
// each status still offers, and the request bodies with the checks made before anything is sent.
import type { StatusTable } from '../../core/components/StatusChip';
import { ApiError } from '../../core/api';
import { errorMessage } from '../../core/hooks/useAction';

export const kRfqNs = 'supply-ship';

export interface Text {
  key: string;
  def: string;
}

/** A refusal made before sending: the text to show, nothing sent. */
export class InputRefusal extends Error {
  constructor(readonly text: Text, readonly values: Record<string, unknown> = {}) {
    super(text.def);
    this.name = 'InputRefusal';
  }
}

export const kShipmentStatuses: StatusTable = {
  0: { labelKey: 'rfqShipment.status.0', label: '待询价', colour: 'default' },
  1: { labelKey: 'rfqShipment.status.1', label: '已加入批次', colour: 'warning' },
  2: { labelKey: 'rfqShipment.status.2', label: '已报价', colour: 'success' },
};

export const kBatchStatuses: StatusTable = {
  1: { labelKey: 'rfqOrder.status.1', label: '询价中', colour: 'default' },
  2: { labelKey: 'rfqOrder.status.2', label: '已报价', colour: 'warning' },
  3: { labelKey: 'rfqOrder.status.3', label: '已确认', colour: 'success' },
  4: { labelKey: 'rfqOrder.status.4', label: '已关闭', colour: 'danger' },
};

export interface RfqBox {
  boxNo?: string;
  length?: number;
  width?: number;
  height?: number;
  weight?: number;
  qty?: number;
}

export interface RfqItem {
  sku?: string;
  name?: string;
  quantity?: number;
}

export interface RfqShipment {
  id: string;
  shipmentNo?: string;
  name?: string;
  groupName?: string;
  destination?: string;
  country?: string;
  isFar?: boolean;
  weight?: number | null;
  volume?: number | null;
  remark?: string;
  status?: number;
  boxNum?: number;
  skuNum?: number;
  boxes?: RfqBox[];
  items?: RfqItem[];
}

export interface BatchSupplier {
  id: string;
  supplierId: string;
  supplierName?: string;
  status?: number;
}

export interface Quotation {
  id: string;
  supplierId: string;
  supplierName?: string;
  supplierChannel?: string;
  unitPrice?: number;
  totalFee?: number;
  confirm?: boolean;
}

export interface RfqBatch {
  id: string;
  orderNo?: string;
  status?: number;
  weight?: number | null;
  shipmentCount?: number;
  supplierCount?: number;
  quotationCount?: number;
  createdAt?: string;
  shipments?: { id: string; shipmentNo?: string; name?: string; weight?: number | null; boxNum?: number }[];
  suppliers?: BatchSupplier[];
  quotations?: Quotation[];
}

export interface RfqSupplier {
  id: string;
  name?: string;
  contact?: string;
  mobile?: string;
  address?: string;
  token?: string;
  disabled?: boolean;
}

export interface RfqBuyer {
  id: string;
  name?: string;
  company?: string;
  contact?: string;
  mobile?: string;
  address?: string;
}

export interface PurchaseQuote {
  id: string;
  number?: string;
  orderId?: string;
  weight?: number | null;
  boxNum?: number | null;
  optTime?: string;
  remark?: string;
}

export interface PurchaseQuoteItem {
  id?: string;
  sku?: string;
  skuCode?: string;
  amount?: number;
  quantity?: number;
  confirmedPrices?: unknown[];
}

export interface SupplierChannel {
  id: string;
  supplierId?: string;
  channelId?: string;
  name?: string;
  disable?: boolean;
}

// ---- what a batch offers -------------------------------------------------------------------------

export interface BatchOffers {
  /** "广播给供应商", "代录报价" and "撤销广播": only while suppliers are still being asked. */
  broadcast: boolean;
  enterQuote: boolean;
  revoke: boolean;
  /** "采纳此报价" for a quotation not yet accepted. */
  accept: boolean;
  close: boolean;
  delete: boolean;
}

/** A batch takes new quotes, broadcasts and acceptance only while in progress or quoted (1, 2). */
export function batchOffers(status: unknown): BatchOffers {
  const s = Number(status);
  const running = s === 1 || s === 2;
  return { broadcast: running, enterQuote: running, revoke: running, accept: running, close: running, delete: s !== 3 };
}

/** Whether a quotation shows "采纳此报价": the batch still runs, and nothing in it was accepted. */
export function canAccept(batch: Pick<RfqBatch, 'status' | 'quotations'>, q: Quotation): boolean {
  if (q.confirm) return false;
  if ((batch.quotations ?? []).some((x) => x.confirm)) return false;
  return batchOffers(batch.status).accept;
}

/** Only shipments waiting for a quote can be put into a batch. */
export function selectable(s: Pick<RfqShipment, 'status'>): boolean {
  return Number(s.status ?? 0) === 0;
}

// ---- display -------------------------------------------------------------------------------------

/** The portal token as listed: its first 8 characters and "…", or "-" when there is none. */
export function tokenShown(token: unknown): string {
  if (typeof token !== 'string' || token === '') return '-';
  return token.length > 8 ? `${token.slice(0, 8)}…` : `${token}…`;
}

/** The first `n` characters of an id, "-" for none. */
export function headOf(v: unknown, n: number): string {
  if (v == null || v === '') return '-';
  return String(v).slice(0, n);
}

/** The text of a failed request: "{status} {text}" with the status, else the text alone. */
export function failureText(e: unknown, withStatus = false): string {
  const text = errorMessage(e);
  if (withStatus && e instanceof ApiError) return `${e.status} ${text}`;
  return text;
}

// ---- request bodies ------------------------------------------------------------------------------

const str = (v: unknown): string => (v == null ? '' : String(v).trim());

/** A filled-in number, nothing for an empty field; a typed non-number refuses. */
function numberOf(v: unknown, label: Text): number | undefined {
  const t = str(v);
  if (t === '') return undefined;
  const n = Number(t);
  if (!Number.isFinite(n)) throw new InputRefusal({ key: 'rfqCommon.notNumber', def: '{{field}} 不是有效的数字' }, { field: label.def, fieldKey: label.key });
  return n;
}

export interface BoxRow {
  boxNo?: string;
  length?: string;
  width?: string;
  height?: string;
  weight?: string;
  qty?: string;
}

export interface ItemRow {
  sku?: string;
  name?: string;
  quantity?: string;
}

export interface ShipmentValues {
  shipmentNo?: string;
  name?: string;
  groupName?: string;
  destination?: string;
  country?: string;
  isFar?: boolean;
  weight?: string;
  volume?: string;
  remark?: string;
}

export const kEmptyBox: BoxRow = { boxNo: '', length: '', width: '', height: '', weight: '', qty: '1' };
export const kEmptyItem: ItemRow = { sku: '', name: '', quantity: '0' };

const kLabels = {
  weight: { key: 'rfqShipment.form.weight', def: '实重(kg)' },
  volume: { key: 'rfqShipment.form.volume', def: '体积(m³)' },
  length: { key: 'rfqShipment.box.length', def: '长(cm)' },
  width: { key: 'rfqShipment.box.width', def: '宽(cm)' },
  height: { key: 'rfqShipment.box.height', def: '高(cm)' },
  boxWeight: { key: 'rfqShipment.box.weight', def: '重量(kg)' },
} satisfies Record<string, Text>;

/**
 * The shipment as sent: texts trimmed and left out when empty; weight and volume as numbers when
 * filled in; the boxes that have a length, a weight or a box number (a count that is empty, 0 or
 * not a number counts one box); the items that have a SKU or a name (a quantity that is not a
 * number counts 0).
 */
export function shipmentBody(values: ShipmentValues, boxes: BoxRow[], items: ItemRow[]): Record<string, unknown> {
  const body: Record<string, unknown> = {};
  for (const k of ['shipmentNo', 'name', 'groupName', 'destination', 'country', 'remark'] as const) {
    const t = str(values[k]);
    if (t) body[k] = t;
  }
  body.isFar = values.isFar === true;
  const weight = numberOf(values.weight, kLabels.weight);
  if (weight !== undefined) body.weight = weight;
  const volume = numberOf(values.volume, kLabels.volume);
  if (volume !== undefined) body.volume = volume;
  body.boxes = boxes
    .filter((b) => str(b.length) !== '' || str(b.weight) !== '' || str(b.boxNo) !== '')
    .map((b) => {
      const out: Record<string, unknown> = {};
      if (str(b.boxNo)) out.boxNo = str(b.boxNo);
      for (const [k, label] of [
        ['length', kLabels.length],
        ['width', kLabels.width],
        ['height', kLabels.height],
        ['weight', kLabels.boxWeight],
      ] as const) {
        const n = numberOf(b[k], label);
        if (n !== undefined) out[k] = n;
      }
      const qty = Number(str(b.qty));
      out.qty = str(b.qty) !== '' && Number.isFinite(qty) && qty !== 0 ? qty : 1;
      return out;
    });
  body.items = items
    .filter((i) => str(i.sku) !== '' || str(i.name) !== '')
    .map((i) => {
      const out: Record<string, unknown> = {};
      if (str(i.sku)) out.sku = str(i.sku);
      if (str(i.name)) out.name = str(i.name);
      const q = Number(str(i.quantity));
      out.quantity = str(i.quantity) !== '' && Number.isFinite(q) ? q : 0;
      return out;
    });
  return body;
}

/** A loaded shipment as dialog rows: its fields as texts, one empty box and item when it has none. */
export function shipmentRowsOf(s: RfqShipment | null): { values: ShipmentValues; boxes: BoxRow[]; items: ItemRow[] } {
  const t = (v: unknown) => (v == null ? '' : String(v));
  if (!s) return { values: { isFar: false }, boxes: [{ ...kEmptyBox }], items: [{ ...kEmptyItem }] };
  const boxes = (s.boxes ?? []).map((b) => ({
    boxNo: t(b.boxNo),
    length: t(b.length),
    width: t(b.width),
    height: t(b.height),
    weight: t(b.weight),
    qty: t(b.qty ?? 1),
  }));
  const items = (s.items ?? []).map((i) => ({ sku: t(i.sku), name: t(i.name), quantity: t(i.quantity ?? 0) }));
  return {
    values: {
      shipmentNo: t(s.shipmentNo),
      name: t(s.name),
      groupName: t(s.groupName),
      destination: t(s.destination),
      country: t(s.country),
      isFar: s.isFar === true,
      weight: t(s.weight),
      volume: t(s.volume),
      remark: t(s.remark),
    },
    boxes: boxes.length ? boxes : [{ ...kEmptyBox }],
    items: items.length ? items : [{ ...kEmptyItem }],
  };
}

export const kQuoteFees = ['unitPrice', 'weight', 'tax', 'otherFee', 'shipFee', 'totalFee'] as const;

const kQuoteLabels: Record<(typeof kQuoteFees)[number], Text> = {
  unitPrice: { key: 'rfqOrder.quote.unitPrice', def: '单价' },
  weight: { key: 'rfqOrder.quote.weight', def: '重量(kg)' },
  tax: { key: 'rfqOrder.quote.tax', def: '税费' },
  otherFee: { key: 'rfqOrder.quote.otherFee', def: '其它费用' },
  shipFee: { key: 'rfqOrder.quote.shipFee', def: '运费' },
  totalFee: { key: 'rfqOrder.quote.totalFee', def: '总费用' },
};

/** One quote entered for a supplier: each figure only when filled in (the total is typed, not summed). */
export function quoteBody(values: Record<string, unknown>): Record<string, unknown> {
  const q: Record<string, unknown> = {};
  if (str(values.supplierChannel)) q.supplierChannel = str(values.supplierChannel);
  for (const k of kQuoteFees) {
    const n = numberOf(values[k], kQuoteLabels[k]);
    if (n !== undefined) q[k] = n;
  }
  if (str(values.remark)) q.remark = str(values.remark);
  if (!kQuoteFees.some((k) => k in q)) throw new InputRefusal({ key: 'rfqOrder.quote.noFee', def: '请至少填写一项费用' });
  return q;
}

/** A register record (supplier or buyer): texts trimmed; the name is required; an empty password is left out. */
export function partyBody(values: Record<string, unknown>, fields: readonly string[], nameLabel: Text, editing: boolean): Record<string, unknown> {
  const body: Record<string, unknown> = {};
  if (!str(values.name)) throw new InputRefusal({ key: 'rfqCommon.required', def: '请填写{{field}}' }, { field: nameLabel.def, fieldKey: nameLabel.key });
  for (const k of fields) {
    const t = str(values[k]);
    if (t) body[k] = t;
    else if (editing && k !== 'name') body[k] = null;
  }
  if (typeof values.password === 'string' && values.password !== '') body.password = values.password;
  return body;
}

/** A purchase quote to be made from a confirmed batch: empty values left out, numbers as numbers. */
export function purchaseQuoteBody(values: Record<string, unknown>): Record<string, unknown> {
  const orderId = str(values.orderId);
  if (!orderId) throw new InputRefusal({ key: 'purchaseQuote.orderIdRequired', def: '请填写 RFQ 订单 ID' });
  const body: Record<string, unknown> = { orderId };
  if (str(values.number)) body.number = str(values.number);
  const weight = numberOf(values.weight, { key: 'purchaseQuote.form.weight', def: '总重' });
  if (weight !== undefined) body.weight = weight;
  const boxNum = numberOf(values.boxNum, { key: 'purchaseQuote.form.boxNum', def: '箱数' });
  if (boxNum !== undefined) body.boxNum = boxNum;
  if (str(values.remark)) body.remark = str(values.remark);
  return body;
}

/** A supplier's channel as saved: all four fields; the supplier and channel are required. */
export function channelBody(values: Record<string, unknown>): Record<string, unknown> {
  const supplierId = str(values.supplierId);
  const channelId = str(values.channelId);
  if (!supplierId) throw new InputRefusal({ key: 'rfqCommon.required', def: '请填写{{field}}' }, { field: '供应商 ID', fieldKey: 'supplierTranschannel.form.supplierId' });
  if (!channelId) throw new InputRefusal({ key: 'rfqCommon.required', def: '请填写{{field}}' }, { field: '渠道 ID', fieldKey: 'supplierTranschannel.form.channelId' });
  return { supplierId, channelId, name: str(values.name), disable: values.disable === true };
}

/** The count of accepted prices of a purchase quote's item. */
export function confirmedCount(item: PurchaseQuoteItem): number {
  return Array.isArray(item.confirmedPrices) ? item.confirmedPrices.length : 0;
}
