// Rules of the purchase plan and plan template screens, apart from the components so that they
// can be tested as tables: statuses and the actions each allows, what the new-plan dialog sends,
// the allocation figures, the template editor's body and reading expanded template data.
import type { StatusTable } from '../../core/components/StatusChip';

export const kPlansNs = 'supply-purchase';

export type PlanStatus = 'draft' | 'submitted' | 'approved' | 'sourcing' | 'po_generated' | 'closed' | 'cancelled';

export const kPlanStatuses: StatusTable = {
  draft: { labelKey: 'purchasePlans.status.draft', label: '草稿', colour: 'default' },
  submitted: { labelKey: 'purchasePlans.status.submitted', label: '已提交', colour: 'warning' },
  approved: { labelKey: 'purchasePlans.status.approved', label: '已审批', colour: 'primary' },
  sourcing: { labelKey: 'purchasePlans.status.sourcing', label: '寻源中', colour: 'primary' },
  po_generated: { labelKey: 'purchasePlans.status.po_generated', label: '已生成采购单', colour: 'success' },
  closed: { labelKey: 'purchasePlans.status.closed', label: '已关闭', colour: 'success' },
  cancelled: { labelKey: 'purchasePlans.status.cancelled', label: '已取消', colour: 'danger' },
};
export const kPlanStatusOrder = Object.keys(kPlanStatuses) as PlanStatus[];

export interface PlanLine {
  id?: string;
  skuId: string;
  skuCode?: string;
  skuName?: string;
  totalQty: number;
  unitPrice?: number | null;
  notes?: string | null;
}

export interface Allocation {
  id?: string;
  warehouseId: string;
  warehouseName?: string;
  skuId: string;
  skuCode?: string;
  qty: number;
  notes?: string | null;
}

export interface PlanOrderRef {
  id: string;
  poNumber?: string;
  status?: string;
  supplierId?: string;
  totalAmount?: number;
  currencyCode?: string;
}

export interface Plan {
  id: string;
  planNo?: string;
  planName?: string;
  status?: string;
  itemCount?: number;
  totalQuantity?: number;
  totalAmount?: number;
  currency?: string;
  expectedDate?: string;
  expectedDeliveryDate?: string;
  notes?: string;
  items?: PlanLine[];
  warehouseMaterials?: Allocation[];
  purchaseOrders?: PlanOrderRef[];
}

export type ActionCode = 'submit' | 'approve' | 'reject' | 'sourcing' | 'generate-po' | 'close' | 'cancel';

export interface PlanAction {
  code: ActionCode;
  target: PlanStatus;
  label: string;
  labelKey: string;
  /** How the comment is asked: none, optional prompt, required prompt. */
  comment: 'none' | 'optional' | 'required';
  /** Needs the approver's scope. */
  approver?: boolean;
}

const kStepActions: Record<string, PlanAction> = {
  draft: { code: 'submit', target: 'submitted', label: '提交', labelKey: 'purchasePlans.action.submit', comment: 'none' },
  approved: { code: 'sourcing', target: 'sourcing', label: '开始寻源', labelKey: 'purchasePlans.action.sourcing', comment: 'none' },
  sourcing: { code: 'generate-po', target: 'po_generated', label: '生成采购单', labelKey: 'purchasePlans.action.generatePo', comment: 'none' },
  po_generated: { code: 'close', target: 'closed', label: '关闭', labelKey: 'purchasePlans.action.close', comment: 'none' },
};

export const kCancelAction: PlanAction = { code: 'cancel', target: 'cancelled', label: '取消', labelKey: 'purchasePlans.action.cancel', comment: 'optional' };

/** The row's status buttons in order (cancel is the separate icon, see `canCancel`). */
export function actionsFor(status: string | undefined): PlanAction[] {
  if (status === 'submitted')
    return [
      { code: 'approve', target: 'approved', label: '审批', labelKey: 'purchasePlans.action.approve', comment: 'optional', approver: true },
      { code: 'reject', target: 'draft', label: '驳回', labelKey: 'purchasePlans.action.reject', comment: 'required', approver: true },
    ];
  const step = status ? kStepActions[status] : undefined;
  return step ? [step] : [];
}

export function canCancel(status: string | undefined): boolean {
  return !!status && status !== 'closed' && status !== 'cancelled';
}

/** The comment to send after the prompt, or null when the action is to stop (cancelled, or empty where required). */
export function commentToSend(action: PlanAction, answer: string | undefined): { comment?: string } | null {
  if (action.comment === 'none') return {};
  if (answer === undefined) return null;
  const text = answer.trim();
  if (action.comment === 'required' && !text) return null;
  return text ? { comment: text } : {};
}

export function planNumber(p: Pick<Plan, 'planNo' | 'id'>): string {
  return p.planNo || (p.id ?? '').slice(0, 8);
}

/** Rows the list shows while a search is typed: planNo or planName containing it, any case. */
export function visibleRows<T extends Pick<Plan, 'planNo' | 'planName'>>(rows: T[], search: string): T[] {
  const s = search.trim().toLowerCase();
  if (!s) return rows;
  return rows.filter((r) => (r.planNo ?? '').toLowerCase().includes(s) || (r.planName ?? '').toLowerCase().includes(s));
}

export function listBody(search: string, status: string | undefined): Record<string, unknown> {
  const body: Record<string, unknown> = { page: 1, pageSize: 200 };
  if (search.trim()) body.search = search.trim();
  if (status) body.status = status;
  return body;
}

// ---- the new-plan dialog ------------------------------------------------------------------

export interface DraftLine {
  key: number;
  skuId: string | null;
  qty: string;
  unitPrice: string;
  warehouseId: string | null;
}

export interface DraftPlan {
  planName: string;
  currency: string;
  expectedDate: string;
  notes: string;
}

let lineSeq = 0;
export function newDraftLine(init: Partial<DraftLine> = {}): DraftLine {
  return { key: ++lineSeq, skuId: null, qty: '1', unitPrice: '0', warehouseId: null, ...init };
}

/** The number a quantity or price field holds ("" and text are NaN). */
function numberOf(text: string): number {
  return text.trim() === '' ? Number.NaN : Number(text.trim());
}

export function keptLines(lines: DraftLine[]): DraftLine[] {
  return lines.filter((l) => !!l.skuId && numberOf(l.qty) > 0);
}

/** The create body and the allocations to write afterwards; null when no line is kept. */
export function createRequest(draft: DraftPlan, lines: DraftLine[]): { body: Record<string, unknown>; allocations: Allocation[] } | null {
  const kept = keptLines(lines);
  if (kept.length === 0) return null;
  const body: Record<string, unknown> = { currency: draft.currency || 'CNY' };
  if (draft.planName.trim()) body.planName = draft.planName.trim();
  if (draft.notes.trim()) body.notes = draft.notes.trim();
  if (draft.expectedDate) body.expectedDeliveryDate = draft.expectedDate;
  body.items = kept.map((l) => {
    const item: Record<string, unknown> = { skuId: l.skuId, totalQty: numberOf(l.qty) };
    if (l.unitPrice.trim() !== '' && Number.isFinite(numberOf(l.unitPrice))) item.unitPrice = numberOf(l.unitPrice);
    return item;
  });
  const allocations = kept.filter((l) => !!l.warehouseId).map((l) => ({ warehouseId: l.warehouseId!, skuId: l.skuId!, qty: numberOf(l.qty) }));
  return { body, allocations };
}

/**
 * Reads the data a template expansion put on the clipboard (a plan-create body: `planName`,
 * `currency`, `notes`, `items` [`skuId`, `totalQty`, `unitPrice`]). Null when the text is not such data.
 */
export function parseExpanded(text: string): { draft: Partial<DraftPlan>; lines: DraftLine[] } | null {
  let data: unknown;
  try {
    data = JSON.parse(text);
  } catch {
    return null;
  }
  if (!data || typeof data !== 'object' || Array.isArray(data)) return null;
  const d = data as { planName?: unknown; currency?: unknown; notes?: unknown; items?: unknown };
  if (!Array.isArray(d.items)) return null;
  const lines: DraftLine[] = [];
  for (const raw of d.items) {
    if (!raw || typeof raw !== 'object') continue;
    const it = raw as { skuId?: unknown; totalQty?: unknown; unitPrice?: unknown };
    if (typeof it.skuId !== 'string' || !it.skuId) continue;
    const qty = typeof it.totalQty === 'number' && Number.isFinite(it.totalQty) ? String(it.totalQty) : '1';
    const price = typeof it.unitPrice === 'number' && Number.isFinite(it.unitPrice) ? String(it.unitPrice) : '';
    lines.push(newDraftLine({ skuId: it.skuId, qty, unitPrice: price }));
  }
  if (lines.length === 0) return null;
  const draft: Partial<DraftPlan> = {};
  if (typeof d.planName === 'string') draft.planName = d.planName;
  if (typeof d.currency === 'string' && d.currency) draft.currency = d.currency;
  if (typeof d.notes === 'string') draft.notes = d.notes;
  return { draft, lines };
}

// ---- the detail ---------------------------------------------------------------------------

export function allocatedOf(skuId: string, allocations: Allocation[] | undefined): number {
  return (allocations ?? []).filter((a) => a.skuId === skuId).reduce((s, a) => s + (Number(a.qty) || 0), 0);
}

/** Green once the allocations reach the planned quantity (also above it), amber below. */
export function allocationColour(allocated: number, planned: number): 'success' | 'warning' {
  return allocated >= planned ? 'success' : 'warning';
}

function wire(a: Allocation): Record<string, unknown> {
  const out: Record<string, unknown> = { warehouseId: a.warehouseId, skuId: a.skuId, qty: a.qty };
  if (a.notes) out.notes = a.notes;
  return out;
}

/** The list a new allocation writes: the current ones followed by it (no merging). */
export function withAllocation(current: Allocation[] | undefined, added: { warehouseId: string | null; skuId: string; qty: string }): Record<string, unknown>[] | null {
  const q = numberOf(added.qty);
  if (!added.warehouseId || !(q > 0)) return null;
  return [...(current ?? []).map(wire), { warehouseId: added.warehouseId, skuId: added.skuId, qty: q }];
}

export function withoutAllocation(current: Allocation[] | undefined, index: number): Record<string, unknown>[] {
  return (current ?? []).filter((_, i) => i !== index).map(wire);
}

// ---- templates ----------------------------------------------------------------------------

export interface TemplateSub {
  sku: string;
  marketplaceId: string;
  needShip: number;
}

export interface TemplateItem {
  materialId: string;
  planAmount?: number;
  itemPrice?: number;
  invAmount?: number;
  orderPrice?: number;
  subs: TemplateSub[];
}

export interface PlanTemplate {
  id: string;
  name?: string;
  remark?: string;
  isRun?: boolean;
  refreshTime?: string;
}

/** Editor fields as typed: numbers are text until saved. */
export interface EditItem {
  key: number;
  materialId: string;
  planAmount: string;
  itemPrice: string;
  invAmount?: number;
  orderPrice?: number;
  subs: { key: number; sku: string; marketplaceId: string; needShip: string }[];
}

export function newEditItem(): EditItem {
  return { key: ++lineSeq, materialId: '', planAmount: '', itemPrice: '', subs: [] };
}

export function newEditSub(): EditItem['subs'][number] {
  return { key: ++lineSeq, sku: '', marketplaceId: '', needShip: '0' };
}

function num(v: unknown): number | undefined {
  if (v === null || v === undefined || v === '') return undefined;
  const n = Number(v);
  return Number.isFinite(n) ? n : undefined;
}

export function editItemsOf(items: unknown): EditItem[] {
  if (!Array.isArray(items)) return [];
  return items.map((raw) => {
    const it = (raw ?? {}) as Record<string, unknown>;
    const subs = Array.isArray(it.subs) ? (it.subs as Record<string, unknown>[]) : [];
    const plan = num(it.planAmount);
    const price = num(it.itemPrice);
    return {
      key: ++lineSeq,
      materialId: typeof it.materialId === 'string' ? it.materialId : '',
      planAmount: plan === undefined ? '' : String(plan),
      itemPrice: price === undefined ? '' : String(price),
      invAmount: num(it.invAmount),
      orderPrice: num(it.orderPrice),
      subs: subs.map((s) => ({
        key: ++lineSeq,
        sku: typeof s?.sku === 'string' ? s.sku : '',
        marketplaceId: typeof s?.marketplaceId === 'string' ? s.marketplaceId : '',
        needShip: String(num(s?.needShip) ?? 0),
      })),
    };
  });
}

/** The items a save sends: those with a material, a non-zero suggested quantity or a SKU. */
export function templateItems(items: EditItem[]): TemplateItem[] {
  const out: TemplateItem[] = [];
  for (const e of items) {
    const planAmount = num(e.planAmount);
    if (!e.materialId.trim() && !planAmount && e.subs.length === 0) continue;
    const item: TemplateItem = {
      materialId: e.materialId.trim(),
      subs: e.subs.map((s) => ({ sku: s.sku.trim(), marketplaceId: s.marketplaceId.trim(), needShip: num(s.needShip) ?? 0 })),
    };
    if (planAmount !== undefined) item.planAmount = planAmount;
    const price = num(e.itemPrice);
    if (price !== undefined) item.itemPrice = price;
    if (e.invAmount !== undefined) item.invAmount = e.invAmount;
    if (e.orderPrice !== undefined) item.orderPrice = e.orderPrice;
    out.push(item);
  }
  return out;
}

export function templateBody(name: string, remark: string, items: EditItem[]): Record<string, unknown> | null {
  if (!name.trim()) return null;
  const body: Record<string, unknown> = { name, items: templateItems(items) };
  if (remark) body.remark = remark;
  return body;
}

/** Writes text to the clipboard; false when the clipboard refused or is absent. */
export async function copyText(text: string, clipboard: Pick<Clipboard, 'writeText'> | undefined = globalThis.navigator?.clipboard): Promise<boolean> {
  if (!clipboard) return false;
  try {
    await clipboard.writeText(text);
    return true;
  } catch {
    return false;
  }
}
