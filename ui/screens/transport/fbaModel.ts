// Rules of the FBA inbound, landed-cost, extended-programme and freight-container screens, kept
// apart from the views: request bodies (typed amounts are checked before anything is sent), the
// status tables and the figures the screens derive from the server's replies.
import type { ChipColour, StatusTable } from '../../core/components/StatusChip';

export const kFbaNs = 'supply-ship';

// ---------------------------------------------------------------- inbound plans and the dashboard

export const kFbaPlanStatuses: StatusTable = {
  draft: { labelKey: 'fbaPlan.status.draft', label: '草稿', colour: 'default' },
  submitted: { labelKey: 'fbaPlan.status.submitted', label: '已提交', colour: 'warning' },
  shipped: { labelKey: 'fbaPlan.status.shipped', label: '已发运', colour: 'primary' },
  delivered: { labelKey: 'fbaPlan.status.delivered', label: '已到货', colour: 'success' },
  closed: { labelKey: 'fbaPlan.status.closed', label: '已关闭', colour: 'success' },
  cancelled: { labelKey: 'fbaPlan.status.cancelled', label: '已取消', colour: 'danger' },
};

export const kFbaShipmentLabels: Record<string, string> = {
  planning: '待发',
  ready: '已备货',
  in_transit: '在途',
  shipped: '已发货',
  delivered: '已签收',
  cancelled: '已取消',
};

export const kFbaShipmentStatuses: StatusTable = Object.fromEntries(
  Object.entries(kFbaShipmentLabels).map(([k, label]) => [
    k,
    { label, colour: (k === 'delivered' ? 'success' : k === 'cancelled' ? 'danger' : k === 'planning' ? 'default' : 'primary') as ChipColour },
  ]),
);

/** A shipment status as the dashboard names it; an unknown value as it is. */
export function shipmentLabel(status: string): string {
  return kFbaShipmentLabels[status] ?? status;
}

export interface DashboardSummary {
  planTotal?: number;
  shipmentTotal?: number;
  inTransitCount?: number;
  deliveredCount?: number;
  totalBoxes?: number;
  totalQuantity?: number;
  totalCost?: number;
  planByStatus?: Record<string, number>;
  shipmentByStatus?: Record<string, number>;
}

/** The chip texts under the cards: plans first (with the plan screen's labels), then shipments. */
export function dashboardChips(summary: DashboardSummary, planLabel: (status: string) => string): { key: string; text: string; status: string }[] {
  const plans = Object.entries(summary.planByStatus ?? {}).map(([s, n]) => ({ key: `plan-${s}`, status: s, text: `计划·${planLabel(s)}: ${n}` }));
  const ships = Object.entries(summary.shipmentByStatus ?? {}).map(([s, n]) => ({ key: `ship-${s}`, status: s, text: `货件·${shipmentLabel(s)}: ${n}` }));
  return [...plans, ...ships];
}

const kFigures = new Intl.NumberFormat('zh-CN', { maximumFractionDigits: 2 });

/** Thousands separators, at most 2 decimals; a missing or non-finite value is 0. */
export function figure(n: unknown): string {
  const v = typeof n === 'number' ? n : typeof n === 'string' && n.trim() !== '' ? Number(n) : 0;
  return kFigures.format(Number.isFinite(v) ? v : 0);
}

// ---------------------------------------------------------------- typed numbers

export type Checked<T> = { ok: true; value: T } | { ok: false; error: string };

/**
 * An amount typed into a field: empty is 0; anything that is not a finite number ≥ 0 is refused,
 * named by its label, so that a typo never turns silently into a zero cost.
 */
export function typedAmount(text: unknown, label: string): Checked<number> {
  const s = text == null ? '' : String(text).trim();
  if (s === '') return { ok: true, value: 0 };
  // Number('') and Number(' ') are 0, Number('1e3') is 1000: only plain decimals are taken.
  if (!/^[+]?(\d+(\.\d*)?|\.\d+)$/.test(s)) return { ok: false, error: `${label}须为数字: ${s}` };
  const v = Number(s);
  if (!Number.isFinite(v)) return { ok: false, error: `${label}须为数字: ${s}` };
  return { ok: true, value: v };
}

/** A whole number of units typed into a field: empty is 0. */
export function typedCount(text: unknown, label: string): Checked<number> {
  const s = text == null ? '' : String(text).trim();
  if (s === '') return { ok: true, value: 0 };
  if (!/^[+]?\d+$/.test(s)) return { ok: false, error: `${label}须为不小于 0 的整数: ${s}` };
  return { ok: true, value: Number(s) };
}

export interface ShipmentDraft {
  shipmentName: string;
  warehouseId: string | null;
  carrierId: string | null;
  boxes: { boxNo: string; weightKg: number | null }[];
  items: { skuId: string | null; quantity: number | null }[];
}

export interface ShipmentPlan {
  shipment: Record<string, unknown>;
  boxes: Record<string, unknown>[];
  items: Record<string, unknown>[];
}

/**
 * The requests of a new shipment, checked whole before the first is sent: a name, items naming a
 * product with a whole quantity of at least 1 (rows left entirely empty are dropped), boxes as typed.
 */
export function shipmentPlan(planId: string, d: ShipmentDraft): Checked<ShipmentPlan> {
  const shipmentName = d.shipmentName.trim();
  if (!shipmentName) return { ok: false, error: '请填写运单名' };
  const shipment: Record<string, unknown> = { planId, shipmentName };
  if (d.warehouseId) shipment.warehouseId = d.warehouseId;
  if (d.carrierId) shipment.carrierId = d.carrierId;
  const items: Record<string, unknown>[] = [];
  for (const [n, i] of d.items.entries()) {
    if (!i.skuId && i.quantity == null) continue;
    if (!i.skuId) return { ok: false, error: `明细第 ${n + 1} 行: 请选择 SKU` };
    if (i.quantity == null || !Number.isInteger(i.quantity) || i.quantity < 1) return { ok: false, error: `明细第 ${n + 1} 行: 数量须为不小于 1 的整数` };
    items.push({ skuId: i.skuId, quantity: i.quantity });
  }
  const boxes: Record<string, unknown>[] = [];
  for (const b of d.boxes) {
    if (!b.boxNo.trim() && b.weightKg == null) continue;
    const box: Record<string, unknown> = {};
    if (b.boxNo.trim()) box.boxNo = b.boxNo.trim();
    if (b.weightKg != null) box.weightKg = b.weightKg;
    boxes.push(box);
  }
  return { ok: true, value: { shipment, boxes, items } };
}

/** How far the sending of a shipment got: the shipment made, and how many boxes and items after it. */
export interface ShipmentProgress {
  shipmentId: string | null;
  boxes: number;
  items: number;
}

export interface ShipmentWriter {
  createShipment: (body: Record<string, unknown>) => Promise<{ id: string }>;
  createBox: (body: Record<string, unknown>) => Promise<unknown>;
  createItem: (body: Record<string, unknown>) => Promise<unknown>;
}

/**
 * Sends the shipment, then its boxes, then its items, one after another, noting each success in
 * `progress`; sent again after a failure it goes on where it stopped, so nothing is made twice.
 */
export async function sendShipment(plan: ShipmentPlan, progress: ShipmentProgress, api: ShipmentWriter): Promise<string> {
  progress.shipmentId ??= (await api.createShipment(plan.shipment)).id;
  const shipmentId = progress.shipmentId;
  for (const b of plan.boxes.slice(progress.boxes)) {
    await api.createBox({ ...b, shipmentId });
    progress.boxes += 1;
  }
  for (const i of plan.items.slice(progress.items)) {
    await api.createItem({ ...i, shipmentId });
    progress.items += 1;
  }
  return shipmentId;
}

// ---------------------------------------------------------------- landed cost

export interface AllocationForm {
  shipmentId: string;
  freight: string;
  customs: string;
  misc: string;
}

export function allocationBody(f: AllocationForm): Checked<{ shipmentId: string; freight: number; customs: number; misc: number }> {
  const shipmentId = f.shipmentId.trim();
  if (!shipmentId) return { ok: false, error: '请填写货件 ID' };
  const freight = typedAmount(f.freight, '运费');
  if (!freight.ok) return freight;
  const customs = typedAmount(f.customs, '关税');
  if (!customs.ok) return customs;
  const misc = typedAmount(f.misc, '杂费');
  if (!misc.ok) return misc;
  return { ok: true, value: { shipmentId, freight: freight.value, customs: customs.value, misc: misc.value } };
}

// ---------------------------------------------------------------- extended programmes

export type ExtendedKey = 'removals' | 'awd' | 'vc' | 'sta';

export const kExtendedTabs: { key: ExtendedKey; label: string }[] = [
  { key: 'removals', label: '移除入库单' },
  { key: 'awd', label: 'AWD 卫星仓' },
  { key: 'vc', label: 'VC 货件' },
  { key: 'sta', label: 'STA 任务' },
];

const kFirstField: Record<ExtendedKey, string> = { removals: 'orderNo', awd: 'shipmentNo', vc: 'orderNo', sta: 'title' };
// The second field: a removal's SKU, an STA task's type, a note for AWD and VC records.
const kSecondField: Record<ExtendedKey, string> = { removals: 'skuCode', awd: 'remark', vc: 'remark', sta: 'taskType' };

/** The create body of a tab; the second field only when filled in (an STA task then gets the server's "transfer"). */
export function extendedBody(key: ExtendedKey, first: string, second: string): Checked<Record<string, string>> {
  const a = first.trim();
  if (!a) return { ok: false, error: '请填写单号/货件号/标题' };
  const body: Record<string, string> = { [kFirstField[key]]: a };
  const b = second.trim();
  if (b) body[kSecondField[key]] = b;
  return { ok: true, value: body };
}

export function extendedChipColour(status: string | null | undefined): ChipColour {
  if (status === 'pending' || status === 'draft') return 'warning';
  if (status === 'completed') return 'success';
  return 'primary';
}

/** A failed command's text: the reply's `message`, else the fixed text with the status code. */
export function commandError(status: number, reply: unknown, fallback: string): string {
  const m = reply && typeof reply === 'object' ? (reply as { message?: unknown }).message : undefined;
  return typeof m === 'string' && m.trim() ? m : `${fallback}: ${status}`;
}

// ---------------------------------------------------------------- freight containers and orders

export const kContainerStatuses: StatusTable = {
  planning: { label: '规划中', colour: 'default' },
  in_transit: { label: '运输中', colour: 'primary' },
  arrived: { label: '已到港', colour: 'success' },
  closed: { label: '已关闭', colour: 'default' },
};

export const kFreightOrderStatuses: StatusTable = {
  draft: { label: '草稿', colour: 'default' },
  confirmed: { label: '已确认', colour: 'warning' },
  in_transit: { label: '运输中', colour: 'primary' },
  arrived: { label: '已到港', colour: 'success' },
  closed: { label: '已关闭', colour: 'default' },
};

export const kCostTypes: { value: string; label: string }[] = [
  { value: 'sea_freight', label: '海运费' },
  { value: 'customs', label: '关税' },
  { value: 'misc', label: '杂费' },
  { value: 'inland', label: '内陆费' },
  { value: 'insurance', label: '保险' },
];

export function costTypeLabel(type: string): string {
  return kCostTypes.find((c) => c.value === type)?.label ?? type;
}

export type Basis = 'weight' | 'volume' | 'quantity';
export const kBases: { value: Basis; label: string }[] = [
  { value: 'weight', label: '按重量' },
  { value: 'volume', label: '按体积' },
  { value: 'quantity', label: '按数量' },
];

export interface ContainerForm {
  containerNo: string;
  vesselName: string;
  voyageNo: string;
  originPort: string;
  destinationPort: string;
  eta: string;
  remark: string;
}

/** Texts as typed (empty ones too, the server trims); `eta` only when a date was chosen. */
export function containerBody(f: ContainerForm): Checked<Record<string, string>> {
  if (!f.containerNo.trim()) return { ok: false, error: '请填写柜号' };
  const { eta, ...texts } = f;
  return { ok: true, value: eta.trim() ? { ...texts, eta: eta.trim() } : texts };
}

export interface OrderForm {
  orderNo: string;
  containerId: string;
  destination: string;
  currency: string;
  warehouseId: string | null;
  remark: string;
}

/** Empty texts left out, "CNY" for no currency, the container typed else the list's filter. */
export function orderBody(f: OrderForm, containerFilter: string | null): Record<string, string> {
  const body: Record<string, string> = {};
  for (const k of ['orderNo', 'destination', 'remark'] as const) if (f[k].trim()) body[k] = f[k].trim();
  body.currency = f.currency.trim() || 'CNY';
  const container = f.containerId.trim() || containerFilter || '';
  if (container) body.containerId = container;
  if (f.warehouseId) body.warehouseId = f.warehouseId;
  return body;
}

export interface CostRow {
  costType: string | null;
  amount: string;
  vendor: string;
  remark: string;
}

export function costItemsBody(rows: CostRow[]): Checked<{ items: Record<string, unknown>[] }> {
  const items: Record<string, unknown>[] = [];
  for (const [i, r] of rows.entries()) {
    if (!r.costType) continue;
    const amount = typedAmount(r.amount, `第 ${i + 1} 行金额`);
    if (!amount.ok) return amount;
    const item: Record<string, unknown> = { costType: r.costType, amount: amount.value };
    if (r.vendor.trim()) item.vendor = r.vendor.trim();
    if (r.remark.trim()) item.remark = r.remark.trim();
    items.push(item);
  }
  return { ok: true, value: { items } };
}

export interface LineRow {
  sku: string;
  fnsku: string;
  asin: string;
  quantity: string;
  weightKg: string;
  volumeM3: string;
}

export function emptyLine(): LineRow {
  return { sku: '', fnsku: '', asin: '', quantity: '', weightKg: '', volumeM3: '' };
}

/** Rows with nothing typed in are not sent; the others carry numbers (0 when empty). */
export function linesBody(rows: LineRow[]): Checked<{ items: Record<string, unknown>[] }> {
  const items: Record<string, unknown>[] = [];
  for (const [i, r] of rows.entries()) {
    if (Object.values(r).every((v) => String(v ?? '').trim() === '')) continue;
    const at = `第 ${i + 1} 行`;
    const quantity = typedCount(r.quantity, `${at}数量`);
    if (!quantity.ok) return quantity;
    const weightKg = typedAmount(r.weightKg, `${at}重量`);
    if (!weightKg.ok) return weightKg;
    const volumeM3 = typedAmount(r.volumeM3, `${at}体积`);
    if (!volumeM3.ok) return volumeM3;
    const item: Record<string, unknown> = {};
    for (const k of ['sku', 'fnsku', 'asin'] as const) if (r[k].trim()) item[k] = r[k].trim();
    items.push({ ...item, quantity: quantity.value, weightKg: weightKg.value, volumeM3: volumeM3.value });
  }
  return { ok: true, value: { items } };
}

export interface FreightLine {
  id?: string;
  sku?: string;
  fnsku?: string;
  asin?: string;
  quantity?: number;
  weightKg?: number;
  volumeM3?: number;
}

export function lineTotals(lines: FreightLine[]): { quantity: number; weight: number; volume: number } {
  let quantity = 0;
  let weight = 0;
  let volume = 0;
  for (const l of lines) {
    quantity += Number(l.quantity) || 0;
    weight += Number(l.weightKg) || 0;
    volume += Number(l.volumeM3) || 0;
  }
  return { quantity, weight, volume };
}

/** Volumes always with 4 decimals (missing as 0). */
export function volume4(n: unknown): string {
  const v = Number(n);
  return (Number.isFinite(v) ? v : 0).toFixed(4);
}

/** A share of 1 as a percentage with 2 decimals; none (a zero basis) as "—". */
export function sharePercent(share: number | null | undefined): string {
  return typeof share === 'number' && Number.isFinite(share) ? `${(share * 100).toFixed(2)}%` : '—';
}

/** "船名 / 航次", the voyage only when there is one. */
export function vesselVoyage(vessel: string | null | undefined, voyage: string | null | undefined): string {
  const v = vessel ?? '';
  return voyage ? `${v} / ${voyage}` : v;
}
