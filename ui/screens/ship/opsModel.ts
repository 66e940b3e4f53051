// The rules of the shipping plan, pick order and shipment handling screens, apart from their views:
// state tables, progress, the wizard's steps and commands, and the request bodies with the checks
// made before anything is sent.
import type { StatusTable } from '../../core/components/StatusChip';
import { ApiError } from '../../core/api';
import { errorMessage } from '../../core/hooks/useAction';

export const kShipNs = 'supply-ship';

export const kPlanStatuses: StatusTable = {
  open: { labelKey: 'shipPlan.status.open', label: '进行中', colour: 'primary' },
  partial: { labelKey: 'shipPlan.status.partial', label: '部分完成', colour: 'warning' },
  fulfilled: { labelKey: 'shipPlan.status.fulfilled', label: '已完成', colour: 'success' },
  cancelled: { labelKey: 'shipPlan.status.cancelled', label: '已取消', colour: 'danger' },
};

export const kPickStatuses: StatusTable = {
  pending: { labelKey: 'pickOrder.status.pending', label: '待拣货', colour: 'default' },
  picking: { labelKey: 'pickOrder.status.picking', label: '拣货中', colour: 'warning' },
  picked: { labelKey: 'pickOrder.status.picked', label: '已拣货', colour: 'success' },
  cancelled: { labelKey: 'pickOrder.status.cancelled', label: '已取消', colour: 'danger' },
};

export const kHandlingPhases: StatusTable = {
  pending: { labelKey: 'shipHandling.phase.pending', label: '待处理', colour: 'default' },
  pick: { labelKey: 'shipHandling.phase.pick', label: '拣货中', colour: 'warning' },
  picked: { labelKey: 'shipHandling.phase.picked', label: '拣货完成', colour: 'primary' },
  box: { labelKey: 'shipHandling.phase.box', label: '装箱中', colour: 'warning' },
  boxed: { labelKey: 'shipHandling.phase.boxed', label: '装箱完成', colour: 'primary' },
  deliver: { labelKey: 'shipHandling.phase.deliver', label: '待交运', colour: 'warning' },
  delivered: { labelKey: 'shipHandling.phase.delivered', label: '已交运', colour: 'success' },
};

export interface Text {
  key: string;
  def: string;
}

export interface PickCommand {
  action: 'start' | 'finish';
  label: Text;
}

/** The command each pick order status offers; none for picked and cancelled. */
export const kPickCommands: Record<string, PickCommand> = {
  pending: { action: 'start', label: { key: 'pickOrder.cmd.start', def: '开始拣货' } },
  picking: { action: 'finish', label: { key: 'pickOrder.cmd.finish', def: '完成拣货' } },
};

export interface Progress {
  percent: number;
  /** Done or beyond: shown in the success colour. */
  full: boolean;
}

/** done ÷ total as a percentage capped at 100; 0 when the total is 0 or unknown. */
export function progressOf(done: unknown, total: unknown): Progress {
  const d = Number(done);
  const t = Number(total);
  if (!Number.isFinite(t) || t <= 0 || !Number.isFinite(d)) return { percent: 0, full: false };
  const percent = Math.min(100, Math.max(0, (d / t) * 100));
  return { percent, full: percent >= 100 };
}

// ---- the handling wizard ----

export type WizardStep = 'picking' | 'boxing' | 'delivering' | 'receiving';

export const kWizardSteps: { step: WizardStep; label: Text; desc: Text }[] = [
  { step: 'picking', label: { key: 'shipStepWizard.steps.picking', def: '配货' }, desc: { key: 'shipStepWizard.stepDesc.picking', def: '从仓库拣出货件 SKU' } },
  { step: 'boxing', label: { key: 'shipStepWizard.steps.boxing', def: '装箱' }, desc: { key: 'shipStepWizard.stepDesc.boxing', def: '把拣出的 SKU 装入运输箱' } },
  { step: 'delivering', label: { key: 'shipStepWizard.steps.delivering', def: '发货出库' }, desc: { key: 'shipStepWizard.stepDesc.delivering', def: '交付物流出库发运' } },
  { step: 'receiving', label: { key: 'shipStepWizard.steps.receiving', def: '亚马逊接收' }, desc: { key: 'shipStepWizard.stepDesc.receiving', def: '亚马逊仓接收确认' } },
];

const kStepOfPhase: Record<string, number> = { pending: 0, pick: 0, picked: 0, box: 1, boxed: 1, deliver: 2, delivered: 3 };

/** Index of the wizard step showing a phase; a phase the screen does not know shows the first. */
export function stepOfPhase(phase: string | null | undefined): number {
  return kStepOfPhase[phase ?? ''] ?? 0;
}

export type HandlingAction = 'start-pick' | 'finish-pick' | 'start-box' | 'finish-box' | 'start-deliver' | 'deliver';

export interface HandlingCommand {
  action: HandlingAction;
  /** The button. */
  button: Text;
  /** What the confirmation and the success report name as the step reached. */
  target: Text;
  /** `deliver` posts the form's stock out; it needs the act permission. */
  posts: boolean;
}

const kNext: Text = { key: 'shipStepWizard.next', def: '下一步' };

/**
 * The one command each phase offers. `boxed` moves on to dispatch with "下一步" (without it a boxed
 * shipment could never be dispatched); `delivered` is the end.
 */
export const kHandlingCommands: Record<string, HandlingCommand> = {
  pending: { action: 'start-pick', button: { key: 'shipStepWizard.pickPanel.startPick', def: '开始拣货' }, target: { key: 'shipStepWizard.pickPanel.startPick', def: '开始拣货' }, posts: false },
  pick: { action: 'finish-pick', button: { key: 'shipStepWizard.pickPanel.finishPick', def: '完成拣货' }, target: { key: 'shipStepWizard.pickPanel.finishPick', def: '完成拣货' }, posts: false },
  picked: { action: 'start-box', button: kNext, target: kWizardSteps[1].label, posts: false },
  box: { action: 'finish-box', button: { key: 'shipStepWizard.boxPanel.finishBox', def: '完成装箱' }, target: { key: 'shipStepWizard.boxPanel.finishBox', def: '完成装箱' }, posts: false },
  boxed: { action: 'start-deliver', button: kNext, target: kWizardSteps[2].label, posts: false },
  deliver: { action: 'deliver', button: { key: 'shipStepWizard.deliverPanel.confirm', def: '确认交运出库' }, target: { key: 'shipStepWizard.deliverPanel.confirm', def: '确认交运出库' }, posts: true },
};

export function commandOfPhase(phase: string | null | undefined): HandlingCommand | null {
  return kHandlingCommands[phase ?? ''] ?? null;
}

// ---- numbers typed by a person ----

/** The number in a field, or null when it holds no number (empty text is no number either). */
export function numberIn(v: unknown): number | null {
  if (typeof v === 'number') return Number.isFinite(v) ? v : null;
  if (v == null) return null;
  const s = String(v).trim();
  if (s === '') return null;
  const n = Number(s);
  return Number.isFinite(n) ? n : null;
}

export const isBlank = (v: unknown) => v == null || String(v).trim() === '';

const trimmed = (v: unknown) => (v == null ? '' : String(v).trim());

/** A refusal made on the page before any request; `field` names the form field at fault. */
export class InputRefusal extends Error {
  constructor(readonly field: string, readonly text: Text) {
    super(text.def);
    this.name = 'InputRefusal';
  }
}

// ---- plans ----

export interface PlanValues {
  planNo?: string;
  skuId?: string | null;
  plannedQty?: string | number | null;
  destinationWarehouseId?: string | null;
  expectedDate?: string | null;
  remark?: string;
}

export interface ShipPlan {
  id: string;
  planNo?: string;
  skuId?: string;
  skuCode?: string;
  skuName?: string;
  plannedQty?: number;
  shippedQty?: number;
  destinationWarehouseId?: string;
  destinationWarehouseName?: string;
  expectedDate?: string;
  status?: string;
  remark?: string;
}

/** The dialog's values for an edit: the date cut to its first 10 characters. */
export function planValuesOf(p: ShipPlan): PlanValues {
  return {
    planNo: p.planNo ?? '',
    skuId: p.skuId ?? null,
    plannedQty: p.plannedQty == null ? '' : String(p.plannedQty),
    destinationWarehouseId: p.destinationWarehouseId ?? null,
    expectedDate: p.expectedDate ? String(p.expectedDate).slice(0, 10) : '',
    remark: p.remark ?? '',
  };
}

/**
 * The body of a plan's create (empty values left out) or edit (`initial` given: a value the record
 * held and the person emptied is sent as null, so that clearing it really clears it).
 */
export function planBody(v: PlanValues, initial?: ShipPlan | null): Record<string, unknown> {
  if (isBlank(v.skuId)) throw new InputRefusal('skuId', { key: 'shipPlan.skuRequired', def: '请选择 SKU' });
  const qty = numberIn(v.plannedQty);
  if (qty == null || qty <= 0) throw new InputRefusal('plannedQty', { key: 'shipPlan.qtyRequired', def: '计划数量必填' });
  const body: Record<string, unknown> = { skuId: trimmed(v.skuId), plannedQty: qty };
  const initialValues = initial ? planValuesOf(initial) : null;
  for (const k of ['planNo', 'destinationWarehouseId', 'expectedDate', 'remark'] as const) {
    const t = trimmed(v[k]);
    if (t !== '') body[k] = t;
    else if (initialValues && !isBlank(initialValues[k]) && k !== 'planNo') body[k] = null;
  }
  return body;
}

// ---- pick orders ----

export interface PickOrder {
  id: string;
  pickNo?: string;
  shipFormNo?: string;
  warehouseId?: string;
  warehouseName?: string;
  picker?: string;
  totalQty?: number;
  pickedQty?: number;
  status?: string;
  remark?: string;
}

export function pickBody(v: Record<string, unknown>): Record<string, unknown> {
  const body: Record<string, unknown> = {};
  for (const k of ['pickNo', 'shipFormNo', 'warehouseId', 'picker', 'remark']) {
    const t = trimmed(v[k]);
    if (t !== '') body[k] = t;
  }
  return body;
}

// ---- handling ----

export interface HandlingBox {
  id?: string;
  boxNo?: string;
  qty?: number;
  weightKg?: number | null;
}

export interface Handling {
  id: string;
  formNo?: string;
  kind?: string;
  phase?: string;
  totalQty?: number;
  pickedQty?: number;
  boxedQty?: number;
  warehouseName?: string;
  operator?: string;
  boxes?: HandlingBox[];
}

export const kHandlingKinds = ['fba', 'fbm'] as const;

/** A new handling record; "应拣总数" must be a whole number ≥ 0 (a typo is refused, never sent as 0). */
export function handlingBody(v: Record<string, unknown>): Record<string, unknown> {
  const total = numberIn(v.totalQty);
  if (total == null || total < 0 || !Number.isInteger(total))
    throw new InputRefusal('totalQty', { key: 'shipHandling.totalQtyInvalid', def: '应拣总数须为不小于 0 的整数' });
  const kind = trimmed(v.kind);
  const body: Record<string, unknown> = { kind: (kHandlingKinds as readonly string[]).includes(kind) ? kind : 'fba', totalQty: total };
  for (const k of ['formNo', 'warehouseName', 'operator']) {
    const t = trimmed(v[k]);
    if (t !== '') body[k] = t;
  }
  return body;
}

const kMeasures = [
  ['weightKg', { key: 'shipStepWizard.boxDialog.weightInvalid', def: '重量须为数字' }],
  ['lengthCm', { key: 'shipStepWizard.boxDialog.lengthInvalid', def: '长须为数字' }],
  ['widthCm', { key: 'shipStepWizard.boxDialog.widthInvalid', def: '宽须为数字' }],
  ['heightCm', { key: 'shipStepWizard.boxDialog.heightInvalid', def: '高须为数字' }],
] as const;

/**
 * A box from the dialog: "数量" a whole number ≥ 1, and weight and edges numbers when filled (an
 * empty field is left out; "0" is sent as 0 and judged by the server).
 */
export function boxBody(handlingId: string, v: Record<string, unknown>): Record<string, unknown> {
  const qty = numberIn(v.qty);
  if (qty == null || qty < 1 || !Number.isInteger(qty))
    throw new InputRefusal('qty', { key: 'shipStepWizard.boxDialog.qtyInvalid', def: '数量须为不小于 1 的整数' });
  const body: Record<string, unknown> = { handlingId, qty };
  const no = trimmed(v.boxNo);
  if (no !== '') body.boxNo = no;
  for (const [k, refusal] of kMeasures) {
    if (isBlank(v[k])) continue;
    const n = numberIn(v[k]);
    if (n == null) throw new InputRefusal(k, refusal);
    body[k] = n;
  }
  return body;
}

/** One scan is one box of one unit, whatever was scanned; null when the field holds no text. */
export function scanBoxBody(handlingId: string, scanned: string): Record<string, unknown> | null {
  const no = scanned.trim();
  if (no === '') return null;
  return { handlingId, boxNo: no, qty: 1 };
}

/** "{status} {text}" of a failed request (the server's message when it sent one). */
export function failureText(e: unknown): string {
  if (e instanceof ApiError) return `${e.status} ${errorMessage(e)}`;
  return errorMessage(e);
}

/** The request, its failure restated as "{status} {text}" for the toast. */
export async function withStatus<T>(request: Promise<T>): Promise<T> {
  try {
    return await request;
  } catch (e) {
    throw new Error(failureText(e));
  }
}
