// Shipment forms: the shapes the server answers, the state table with its one forward action per
// state, and the pure rules of the list tools and the detail save (no requests here).
import type { ChipColour, StatusTable } from '../../core/components/StatusChip';
import type { PermissionAction } from '../../core/permissions';

export const kShipNs = 'supply-ship';
export const kPageSize = 20;

export interface ShipForm {
  id: string;
  formNo?: string | null;
  kind?: string | null;
  state?: string | null;
  warehouseId?: string | null;
  warehouseName?: string | null;
  carrierId?: string | null;
  carrierName?: string | null;
  expectedShipDate?: string | null;
  remark?: string | null;
  totalQty?: number | null;
  totalBoxes?: number | null;
  entries?: ShipEntry[] | null;
}

export interface ShipEntry {
  id?: string;
  skuId?: string | null;
  skuCode?: string | null;
  skuName?: string | null;
  plannedQty?: number | null;
  shippedQty?: number | null;
  quantity?: number | null;
  boxCount?: number | null;
  qtyPerBox?: number | null;
  weightKg?: number | string | null;
  fnsku?: string | null;
  asin?: string | null;
  notes?: string | null;
  remark?: string | null;
}

// ---------------------------------------------------------------------------------------------
// Kinds and states

export const kShipKinds = [
  { value: 'fba', labelKey: 'shipForm.kind.fba', label: 'FBA 发货' },
  { value: 'fbm', labelKey: 'shipForm.kind.fbm', label: 'FBM 自发货' },
  { value: 'overseas_warehouse', labelKey: 'shipForm.kind.overseas_warehouse', label: '海外仓' },
  { value: 'returnable', labelKey: 'shipForm.kind.returnable', label: '可退货发货' },
] as const;

export const kShipKindTable: StatusTable = Object.fromEntries(
  kShipKinds.map((k) => [k.value, { labelKey: k.labelKey, label: k.label, colour: 'info' as ChipColour }]),
);

export const kShipFormStates: StatusTable = {
  draft: { labelKey: 'shipForm.state.draft', label: '草稿', colour: 'default' },
  submitted: { labelKey: 'shipForm.state.submitted', label: '已提交', colour: 'warning' },
  approved: { labelKey: 'shipForm.state.approved', label: '已审批', colour: 'info' },
  shipped: { labelKey: 'shipForm.state.shipped', label: '已发运', colour: 'primary' },
  received: { labelKey: 'shipForm.state.received', label: '已收货', colour: 'success' },
  closed: { labelKey: 'shipForm.state.closed', label: '已关闭', colour: 'success' },
};

export type ForwardActionName = 'submit' | 'approve' | 'ship' | 'receive' | 'close';

export interface ForwardAction {
  action: ForwardActionName;
  labelKey: string;
  label: string;
  target: string;
  /** The chip colour of the target state, which the button wears. */
  colour: ChipColour;
  permission: PermissionAction;
  /** Posts stock: asked with the strongest confirmation. */
  postsStock: boolean;
  method: 'POST' | 'PATCH';
  path: (id: string) => string;
  body: Record<string, unknown>;
}

const formPath = (id: string) => `/supply/ship/forms/${encodeURIComponent(id)}`;

function forward(
  action: ForwardActionName,
  label: string,
  target: string,
  permission: PermissionAction,
  request: 'post' | 'status',
): ForwardAction {
  return {
    action,
    labelKey: `shipForm.action.${action}`,
    label,
    target,
    colour: kShipFormStates[target].colour,
    permission,
    postsStock: action === 'ship',
    method: request === 'post' ? 'POST' : 'PATCH',
    path: request === 'post' ? (id) => `${formPath(id)}/${action}` : (id) => `${formPath(id)}/status`,
    body: request === 'post' ? {} : { state: target },
  };
}

const kForward: Record<string, ForwardAction> = {
  draft: forward('submit', '提交', 'submitted', 'ship.edit', 'post'),
  submitted: forward('approve', '审批', 'approved', 'ship.approve', 'post'),
  approved: forward('ship', '发运', 'shipped', 'ship.act', 'status'),
  shipped: forward('receive', '收货', 'received', 'ship.edit', 'status'),
  received: forward('close', '关闭', 'closed', 'ship.edit', 'status'),
};

/** The one step a form in `state` may take next; none for closed and unknown states. */
export function forwardActionOf(state: string | null | undefined): ForwardAction | null {
  return (state && Object.prototype.hasOwnProperty.call(kForward, state) && kForward[state]) || null;
}

export function entriesEditable(state: string | null | undefined): boolean {
  return state === 'draft' || state === 'submitted';
}

export function formLabel(f: Pick<ShipForm, 'formNo' | 'id'>): string {
  return f.formNo || f.id;
}

// ---------------------------------------------------------------------------------------------
// List

export type ListTab = 'all' | 'unaudited' | 'audited' | 'rejected';

export const kListTabs: { key: ListTab; labelKey: string; label: string; status: string | null }[] = [
  { key: 'all', labelKey: 'shipForm.tab.all', label: '全部', status: null },
  { key: 'unaudited', labelKey: 'shipForm.tab.unaudited', label: '未审核', status: 'submitted' },
  { key: 'audited', labelKey: 'shipForm.tab.audited', label: '已审核', status: 'approved' },
  { key: 'rejected', labelKey: 'shipForm.tab.rejected', label: '未通过', status: 'cancelled' },
];

export interface ListFilters {
  search: string;
  kind: string | null;
  state: string | null;
}

/** The list request: the tab's status, or on "all" the state chosen in the filter. */
export function listBody(tab: ListTab, filters: ListFilters, page: number): Record<string, unknown> {
  const body: Record<string, unknown> = { page, pageSize: kPageSize };
  const search = filters.search.trim();
  if (search) body.search = search;
  if (filters.kind) body.kind = filters.kind;
  const status = tab === 'all' ? filters.state : kListTabs.find((t) => t.key === tab)?.status;
  if (status) body.status = status;
  return body;
}

export interface CreateValues {
  formNo?: string;
  kind?: string;
  warehouseId?: string | null;
  carrierId?: string | null;
  expectedShipDate?: { format: (f: string) => string } | string | null;
  remark?: string;
}

/** The create body: every empty value left out, the kind always sent (fba when none chosen). */
export function createBody(v: CreateValues): Record<string, unknown> {
  const body: Record<string, unknown> = { kind: v.kind || 'fba' };
  const text = (s: unknown) => (typeof s === 'string' ? s.trim() : '');
  if (text(v.formNo)) body.formNo = text(v.formNo);
  if (v.warehouseId) body.warehouseId = v.warehouseId;
  if (v.carrierId) body.carrierId = v.carrierId;
  const d = v.expectedShipDate;
  const date = d == null ? '' : typeof d === 'string' ? d.trim() : d.format('YYYY-MM-DD');
  if (date) body.expectedShipDate = date;
  if (text(v.remark)) body.remark = text(v.remark);
  return body;
}

// ---------------------------------------------------------------------------------------------
// List tools: CSV, box analysis, split

export const kCsvHeader = ['SKU', 'FNSKU', 'ASIN', '数量', '箱数', '重量', '备注'] as const;

export function csvFileName(formNo: string): string {
  return `发货单明细_${formNo}.csv`;
}

const cell = (v: unknown) => (v == null ? '' : v);

/** One row per entry; the shared CSV writer quotes every cell and guards formula-like text. */
export function csvRows(entries: ShipEntry[]): unknown[][] {
  return entries.map((e) => [
    cell(e.skuCode),
    cell(e.fnsku),
    cell(e.asin),
    cell(e.quantity),
    cell(e.boxCount),
    cell(e.weightKg),
    cell(e.notes ?? e.remark),
  ]);
}

/** Half-up rounding on the decimal digits, free of the binary remainder (0.1 + 0.2 → 0.3). */
export function roundHalfUp(n: number, places: number): number {
  if (!Number.isFinite(n)) return 0;
  const sign = n < 0 ? -1 : 1;
  const shifted = Number(`${Math.abs(n)}e${places}`);
  return sign * Number(`${Math.round(shifted)}e-${places}`);
}

function num(v: unknown): number {
  if (v == null || v === '') return 0;
  const n = typeof v === 'number' ? v : Number(String(v).trim());
  return Number.isFinite(n) ? n : 0;
}

export interface BoxFigures {
  totalBoxes: number;
  totalWeight: number;
  avgPerBox: number;
}

export function boxFigures(entries: ShipEntry[]): BoxFigures {
  const totalBoxes = entries.reduce((s, e) => s + num(e.boxCount), 0);
  const weight = entries.reduce((s, e) => s + num(e.weightKg), 0);
  const units = entries.reduce((s, e) => s + num(e.quantity), 0);
  return {
    totalBoxes,
    totalWeight: roundHalfUp(weight, 3),
    avgPerBox: totalBoxes > 0 ? roundHalfUp(units / totalBoxes, 1) : 0,
  };
}

export interface SplitMove {
  entryId: string;
  quantity: number;
}

export type SplitCheck =
  | { ok: true; moves: SplitMove[] }
  | { ok: false; problem: 'none' }
  | { ok: false; problem: 'range'; sku: string; max: number };

/**
 * The moves of a split: each entry whose typed quantity reads as a number above 0. A quantity must
 * be a whole number and leave at least one unit on the entry.
 */
export function splitMoves(entries: ShipEntry[], typed: Record<string, string>): SplitCheck {
  const moves: SplitMove[] = [];
  for (const e of entries) {
    if (!e.id) continue;
    const raw = (typed[e.id] ?? '').trim();
    const n = raw === '' ? NaN : Number(raw);
    if (!Number.isFinite(n) || n <= 0) continue;
    const max = Math.max(0, num(e.quantity) - 1);
    if (!Number.isInteger(n) || n > max) return { ok: false, problem: 'range', sku: e.skuCode || e.skuId || e.id, max };
    moves.push({ entryId: e.id, quantity: n });
  }
  return moves.length === 0 ? { ok: false, problem: 'none' } : { ok: true, moves };
}

// ---------------------------------------------------------------------------------------------
// Detail lines

/** A line as the detail edits it: numbers held as the typed text. */
export interface DetailLine {
  key: string;
  id?: string;
  skuId: string | null;
  skuCode: string;
  plannedQty: string;
  shippedQty: string;
  boxCount: string;
  qtyPerBox: string;
  remark: string;
  /** What the server answered for the saved line, to send only what changed of the optional counts. */
  loaded?: { shippedQty: string; qtyPerBox: string };
}

let lineSeq = 0;
const numText = (v: unknown) => (v == null || v === '' ? '' : String(v));

export function lineFromEntry(e: ShipEntry): DetailLine {
  const shippedQty = numText(e.shippedQty);
  const qtyPerBox = numText(e.qtyPerBox);
  return {
    key: e.id ? `e-${e.id}` : `n-${++lineSeq}`,
    id: e.id,
    skuId: e.skuId ?? null,
    skuCode: e.skuCode ?? '',
    plannedQty: numText(e.plannedQty ?? e.quantity),
    shippedQty,
    boxCount: numText(e.boxCount),
    qtyPerBox,
    remark: e.remark ?? e.notes ?? '',
    loaded: e.id ? { shippedQty, qtyPerBox } : undefined,
  };
}

export function newLine(): DetailLine {
  return { key: `n-${++lineSeq}`, skuId: null, skuCode: '', plannedQty: '', shippedQty: '', boxCount: '', qtyPerBox: '', remark: '' };
}

/**
 * The lines after a save that stopped part-way: what the user typed stays, the lines added before
 * the failure carry their new entry ids, so that saving again neither adds them twice nor deletes
 * anything twice.
 */
export function afterPartialSave(lines: DetailLine[], savedIds: string[], added: Map<string, string>, deleted: Set<string>): { lines: DetailLine[]; savedIds: string[] } {
  return {
    lines: lines.map((l) => {
      const id = added.get(l.key);
      return id ? { ...l, id, loaded: { shippedQty: l.shippedQty.trim(), qtyPerBox: l.qtyPerBox.trim() } } : l;
    }),
    savedIds: [...savedIds.filter((id) => !deleted.has(id)), ...added.values()],
  };
}

export function lineTotals(lines: DetailLine[]): { shipped: number; boxes: number } {
  return {
    shipped: lines.reduce((s, l) => s + num(l.shippedQty), 0),
    boxes: lines.reduce((s, l) => s + num(l.boxCount), 0),
  };
}

export type SaveOp =
  | { kind: 'delete'; entryId: string }
  | { kind: 'update'; entryId: string; body: Record<string, unknown> }
  | { kind: 'add'; lineKey: string; body: Record<string, unknown> };

export type LineField = 'plannedQty' | 'shippedQty' | 'boxCount' | 'qtyPerBox';

export type SavePlan =
  | { ok: true; ops: SaveOp[] }
  | { ok: false; problem: 'noLines' }
  | { ok: false; problem: 'badNumber'; row: number; field: LineField };

const kCount = /^\d+$/;

/**
 * The requests that bring the server's entries to the lines on screen: a delete for every saved
 * entry no longer listed, then per line with a SKU, in order, an update (saved) or an add (new).
 * The quantity is the planned quantity, else the shipped quantity, else 0. A typed count that is
 * not a whole number ≥ 0 stops the save before anything is sent.
 */
export function savePlan(lines: DetailLine[], savedIds: string[]): SavePlan {
  const kept = lines.filter((l) => l.skuId);
  if (kept.length === 0) return { ok: false, problem: 'noLines' };
  for (const l of kept) {
    for (const field of ['plannedQty', 'shippedQty', 'boxCount', 'qtyPerBox'] as const) {
      const v = l[field].trim();
      // A saved line may carry a quantity per box the server derived (12.5); it is sent only if changed.
      const unchangedDerived = field === 'qtyPerBox' && l.loaded && v === l.loaded.qtyPerBox;
      if (v !== '' && !kCount.test(v) && !unchangedDerived) {
        return { ok: false, problem: 'badNumber', row: lines.indexOf(l) + 1, field };
      }
    }
  }
  const listed = new Set(kept.map((l) => l.id).filter(Boolean));
  const ops: SaveOp[] = savedIds.filter((id) => !listed.has(id)).map((entryId) => ({ kind: 'delete', entryId }));
  for (const l of kept) {
    const planned = l.plannedQty.trim();
    const shipped = l.shippedQty.trim();
    const perBox = l.qtyPerBox.trim();
    const quantity = planned !== '' && Number(planned) > 0 ? Number(planned) : shipped !== '' ? Number(shipped) : 0;
    const body: Record<string, unknown> = { quantity, boxCount: l.boxCount.trim() === '' ? 0 : Number(l.boxCount.trim()) };
    const remark = l.remark.trim();
    if (l.id) {
      if (l.skuId) body.skuId = l.skuId;
      body.remark = remark;
      // The optional counts go out when changed: a value, or null for one the user emptied.
      if (shipped !== l.loaded?.shippedQty) body.shippedQty = shipped === '' ? null : Number(shipped);
      if (perBox !== l.loaded?.qtyPerBox) body.qtyPerBox = perBox === '' ? null : Number(perBox);
      ops.push({ kind: 'update', entryId: l.id, body });
    } else {
      body.skuId = l.skuId;
      if (remark) body.remark = remark;
      if (shipped !== '') body.shippedQty = Number(shipped);
      if (perBox !== '') body.qtyPerBox = Number(perBox);
      ops.push({ kind: 'add', lineKey: l.key, body });
    }
  }
  return { ok: true, ops };
}
