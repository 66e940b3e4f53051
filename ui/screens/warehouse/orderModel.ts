// The rules of the warehouse-order and stock-taking screens that need no React: which lines go out,
// which buttons a row offers, what a failed batch or a half-done direct completion leaves to do.
import type { PermissionAction } from '../../core/permissions';
import type { OrderKind, StockTakingLine, TakingLineReply, WarehouseOrder } from './types';

export interface KindDef {
  titleKey: string;
  title: string;
  /** Only a transfer names a target warehouse, shows available stock and offers direct completion. */
  hasTarget: boolean;
  /** Dispatch orders are examined (pass / reject) instead of approved. */
  examined: boolean;
  /** Exchange lines each go out or come in. */
  hasDirection: boolean;
}

export const kOrderKinds: Record<OrderKind, KindDef> = {
  in: { titleKey: 'order.kind.in', title: '入库单', hasTarget: false, examined: false, hasDirection: false },
  out: { titleKey: 'order.kind.out', title: '出库单', hasTarget: false, examined: false, hasDirection: false },
  transfer: { titleKey: 'order.kind.transfer', title: '调拨单', hasTarget: true, examined: false, hasDirection: false },
  dispatch: { titleKey: 'order.kind.dispatch', title: '配货单', hasTarget: false, examined: true, hasDirection: false },
  exchange: { titleKey: 'order.kind.exchange', title: '换货单', hasTarget: false, examined: false, hasDirection: true },
};

export type Direction = 'out' | 'in';

/** A line of the create dialog as typed. */
export interface DraftLine {
  key: number;
  skuId: string | null;
  shelfId: string | null;
  quantity: string;
  unitCost: string;
  remark: string;
  direction: Direction;
  /** Transfer only: what the source warehouse can give; null while unknown. */
  availableStock: number | null;
}

let lineSeq = 0;
export function newLine(): DraftLine {
  return { key: ++lineSeq, skuId: null, shelfId: null, quantity: '', unitCost: '', remark: '', direction: 'out', availableStock: null };
}

/** A typed number, or null when the text is empty or not a finite number. */
export function readNumber(text: string): number | null {
  const s = text.trim();
  if (s === '') return null;
  const n = Number(s);
  return Number.isFinite(n) ? n : null;
}

/** The sum of the typed quantities; text that is not a number counts 0. */
export function totalQuantity(lines: readonly Pick<DraftLine, 'quantity'>[]): number {
  return lines.reduce((sum, l) => sum + (readNumber(l.quantity) ?? 0), 0);
}

export interface SentLine {
  skuId: string;
  quantity: number;
  shelfId?: string;
  unitCost?: number;
  notes?: string;
  direction?: Direction;
}

/**
 * The lines that go out: those with a SKU and a quantity above 0. The shelf only when chosen, the
 * unit cost only when typed (so "0" is sent as 0), the remark trimmed, the direction for exchanges.
 */
export function linesToSend(lines: readonly DraftLine[], kind: OrderKind): SentLine[] {
  const out: SentLine[] = [];
  for (const l of lines) {
    const qty = readNumber(l.quantity);
    if (!l.skuId || qty == null || qty <= 0) continue;
    const line: SentLine = { skuId: l.skuId, quantity: qty };
    if (l.shelfId) line.shelfId = l.shelfId;
    const cost = readNumber(l.unitCost);
    if (l.unitCost.trim() !== '' && cost != null) line.unitCost = cost;
    const notes = l.remark.trim();
    if (notes) line.notes = notes;
    if (kOrderKinds[kind].hasDirection) line.direction = l.direction;
    out.push(line);
  }
  return out;
}

/** Unit costs typed that are not numbers: refused rather than silently dropped. */
export function badUnitCosts(lines: readonly DraftLine[]): number[] {
  return lines.flatMap((l, i) => (l.unitCost.trim() !== '' && readNumber(l.unitCost) == null ? [i + 1] : []));
}

export interface StockByWarehouse {
  warehouseId: string;
  quantity?: number | null;
  reservedQuantity?: number | null;
}

/** On-hand less reserved of one warehouse; 0 when the SKU has no stock there. */
export function availableIn(byWarehouse: readonly StockByWarehouse[] | null | undefined, warehouseId: string): number {
  const row = (byWarehouse ?? []).find((r) => r.warehouseId === warehouseId);
  if (!row) return 0;
  return (row.quantity ?? 0) - (row.reservedQuantity ?? 0);
}

export type RowAction = 'submit' | 'approve' | 'pass' | 'reject' | 'complete' | 'cancel';

export interface RowActionDef {
  action: RowAction;
  permission: PermissionAction;
}

/** The buttons of a row besides "view": by status, and for a pending order by whether it is examined. */
export function orderRowActions(status: string, kind: OrderKind): RowActionDef[] {
  const write: PermissionAction = 'warehouse.edit';
  switch (status) {
    case 'draft':
      return [
        { action: 'submit', permission: write },
        { action: 'cancel', permission: write },
      ];
    case 'pending':
      return [
        ...(kOrderKinds[kind]?.examined
          ? [
              { action: 'pass' as const, permission: 'warehouse.approve' as const },
              { action: 'reject' as const, permission: 'warehouse.approve' as const },
            ]
          : [{ action: 'approve' as const, permission: 'warehouse.approve' as const }]),
        { action: 'cancel', permission: write },
      ];
    case 'approved':
      return [
        { action: 'complete', permission: 'warehouse.act' },
        { action: 'cancel', permission: 'warehouse.approve' },
      ];
    default:
      return [];
  }
}

export type DirectStep = 'pending' | 'approved' | 'complete';

/** What direct completion still has to do for an order in this status; null when it cannot go on. */
export function remainingDirectSteps(status: string): DirectStep[] | null {
  switch (status) {
    case 'draft':
      return ['pending', 'approved', 'complete'];
    case 'pending':
      return ['approved', 'complete'];
    case 'approved':
      return ['complete'];
    case 'completed':
      return [];
    default:
      return null;
  }
}

export interface BatchFailure {
  orderNo: string;
  message: string;
}

/**
 * Cancels the chosen orders one at a time in the order chosen. Orders gone from the list or already
 * final are skipped; every refusal is kept with the order's number and the reason.
 */
export async function cancelMany(
  selected: readonly string[],
  rows: readonly Pick<WarehouseOrder, 'id' | 'orderNo' | 'status'>[],
  cancel: (id: string) => Promise<unknown>,
  describe: (e: unknown) => string,
): Promise<{ cancelled: number; failures: BatchFailure[] }> {
  const byId = new Map(rows.map((r) => [r.id, r]));
  let cancelled = 0;
  const failures: BatchFailure[] = [];
  for (const id of selected) {
    const row = byId.get(id);
    if (!row || row.status === 'completed' || row.status === 'cancelled') continue;
    try {
      await cancel(id);
      cancelled += 1;
    } catch (e) {
      failures.push({ orderNo: row.orderNo || id, message: describe(e) });
    }
  }
  return { cancelled, failures };
}

// ---- stock-takings ----

/** The lines of a taking reply: `items`, else `lines`, else the reply itself as a list. */
export function takingLinesOf(reply: unknown): StockTakingLine[] {
  let raw: unknown = reply;
  if (raw && typeof raw === 'object' && !Array.isArray(raw)) {
    const o = raw as Record<string, unknown>;
    raw = o.items ?? o.lines ?? o.rows ?? o.data;
  }
  if (!Array.isArray(raw)) return [];
  return (raw as TakingLineReply[]).filter((r) => r && typeof r === 'object').map(toCountLine);
}

function toCountLine(r: TakingLineReply): StockTakingLine {
  const book = typeof r.expectedQty === 'number' ? r.expectedQty : typeof r.systemQty === 'number' ? r.systemQty : 0;
  return {
    id: r.id ?? `${r.skuId}|${r.shelfId ?? ''}`,
    skuId: r.skuId,
    shelfId: r.shelfId || null,
    shelfCode: r.shelfCode || null,
    sku: r.sku ?? null,
    skuName: r.skuName ?? null,
    bookQty: book,
    countedQty: typeof r.countedQty === 'number' ? r.countedQty : null,
  };
}

/**
 * New book quantities from a reload, keeping every count typed but not yet submitted: a line the
 * user changed keeps the user's figure, the others take what the server holds.
 */
export function mergeReloaded(reloaded: readonly StockTakingLine[], current: readonly StockTakingLine[], dirty: ReadonlySet<string>): StockTakingLine[] {
  const typed = new Map(current.filter((l) => dirty.has(l.id)).map((l) => [l.id, l.countedQty]));
  const merged = reloaded.map((l) => (typed.has(l.id) ? { ...l, countedQty: typed.get(l.id) ?? null } : l));
  // A line the server no longer lists but which holds a typed count stays, so no figure is lost.
  const seen = new Set(reloaded.map((l) => l.id));
  for (const l of current) if (dirty.has(l.id) && !seen.has(l.id)) merged.push(l);
  return merged;
}

/** Counted lines in dialog order, as submit-count takes them; a cleared field is not a count. */
export interface CountItem {
  skuId: string;
  shelfId?: string;
  expectedQty: number;
  countedQty: number;
}

export function countedItems(lines: readonly StockTakingLine[]): CountItem[] {
  return lines
    .filter((l) => l.countedQty != null)
    .map((l) => ({ skuId: l.skuId, ...(l.shelfId ? { shelfId: l.shelfId } : {}), expectedQty: l.bookQty, countedQty: l.countedQty as number }));
}

/** Counted − book, or null while not counted. */
export function difference(l: Pick<StockTakingLine, 'bookQty' | 'countedQty'>): number | null {
  return l.countedQty == null ? null : l.countedQty - l.bookQty;
}
