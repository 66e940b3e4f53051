// Named calls of the inventory screens; screens never build paths. Loads fail with
// "<prefix>: <status>" for the red banner, operations with the reply so the toast can read the
// server's JSON `message`.
import { ApiError, apiFetch, toRows, toTotal } from '../../core/api';
import { compactFilters } from '../../core/hooks/formToBody';
import type {
  AgeLine,
  BoardLine,
  BoardSummary,
  CompareReply,
  CurrentFilters,
  DailyQuery,
  DailySnapshot,
  FbaRow,
  FbaSnapshot,
  FbaSyncReply,
  RecordFilters,
  RestockHint,
  StockAlert,
  StockLine,
  TurnoverQuery,
  TurnoverRow,
  UnsalableRow,
  ValueReport,
  ValueRow,
} from './types';

/** The failure text of a screen's banner, before ": <status>". */
export type LoadPrefix = string;

async function replyOf(res: Response): Promise<unknown> {
  const text = await res.text();
  if (!text) return undefined;
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return text;
  }
}

async function load<T>(prefix: LoadPrefix, path: string, init?: RequestInit): Promise<T> {
  const res = await apiFetch(path, init);
  if (!res.ok) throw new Error(`${prefix}: ${res.status}`);
  return (await replyOf(res)) as T;
}

const post = (body: unknown): RequestInit => ({ method: 'POST', body: JSON.stringify(body) });
const query = (params: Record<string, unknown>) => new URLSearchParams(Object.entries(params).map(([k, v]) => [k, String(v)])).toString();

export const kCurrentPageSize = 50;
export const kRecordPageSize = 20;

export const inventoryApi = {
  detail: async (prefix: LoadPrefix, page: number, f: CurrentFilters): Promise<{ rows: StockLine[]; total: number }> => {
    const q = query({ ...compactFilters({ warehouseId: f.warehouseId, keyword: f.keyword }), page, pageSize: kCurrentPageSize });
    const reply = await load<unknown>(prefix, `/supply/inventory/detail?${q}`);
    return { rows: toRows<StockLine>(reply), total: toTotal(reply) };
  },
  alerts: async (prefix: LoadPrefix) => toRows<StockAlert>(await load<unknown>(prefix, '/supply/inventory/alerts')),
  restock: async (prefix: LoadPrefix) => toRows<RestockHint>(await load<unknown>(prefix, '/supply/inventory/restock')),
  compare: async (prefix: LoadPrefix) => (await load<CompareReply | undefined>(prefix, '/supply/inventory/compare')) ?? {},
  records: (prefix: LoadPrefix, page: number, f: RecordFilters) =>
    load<unknown>(prefix, '/supply/warehouse/inventory-records/list', post({ page, pageSize: kRecordPageSize, ...compactFilters({ ...f }) })),
  daily: async (prefix: LoadPrefix, q: DailyQuery, pageSize: number) =>
    toRows<DailySnapshot>(
      await load<unknown>(prefix, '/supply/warehouse/inventory-records/day-list', post({ fromDate: q.fromDate, toDate: q.toDate, pageSize, ...compactFilters({ warehouseId: q.warehouseId }) })),
    ),
  /** One operation; a refusal raises an ApiError carrying the reply (its `message` is the toast, else "<failure>: <status>"). */
  operate: async (failure: string, path: string, body: Record<string, unknown>): Promise<unknown> => {
    const res = await apiFetch(path, post(body));
    const reply = await replyOf(res);
    if (!res.ok) throw new ApiError(`${failure}: ${res.status}`, res.status, reply);
    return reply;
  },
};

/** The filters of the inventory-value report: only a chosen warehouse is sent. */
const valueBody = (warehouseId?: string | null) => (warehouseId ? { warehouseId } : {});
const unsalableBody = (idleDays: number, warehouseId?: string | null) => ({ idleDays, ...valueBody(warehouseId) });
const turnoverBody = (q: TurnoverQuery) => ({ period: q.period, dateFrom: q.dateFrom, dateTo: q.dateTo, ...valueBody(q.warehouseId) });

const asObject = (v: unknown): Record<string, unknown> => (v && typeof v === 'object' && !Array.isArray(v) ? (v as Record<string, unknown>) : {});
const count = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

/** A queued export: 201 with the job; a refusal raises an ApiError carrying the reply. */
async function queue(path: string, body: Record<string, unknown>): Promise<unknown> {
  const res = await apiFetch(path, post({ ...body, export: true }));
  const reply = await replyOf(res);
  if (!res.ok) throw new ApiError(String(res.status), res.status, reply);
  return reply;
}

/** The FBA snapshot, stock age, the replenishment board and the three inventory reports. */
export const reportsApi = {
  fba: async (prefix: LoadPrefix): Promise<FbaSnapshot> => {
    const reply = asObject(await load<unknown>(prefix, '/supply/fba-inventory'));
    return { rows: Array.isArray(reply.data) ? (reply.data as FbaRow[]) : [], mode: typeof reply.mode === 'string' ? reply.mode : null };
  },
  /** Refused (403 without the act scope) with an ApiError whose reply carries the server's message. */
  fbaSync: async (): Promise<FbaSyncReply> => {
    const res = await apiFetch('/supply/fba-inventory/sync', { method: 'POST' });
    const reply = await replyOf(res);
    if (!res.ok) throw new ApiError(String(res.status), res.status, reply);
    return asObject(reply) as FbaSyncReply;
  },
  stockAge: async (prefix: LoadPrefix, warehouseId?: string | null): Promise<AgeLine[]> => {
    const path = warehouseId ? `/supply/inventory/stock-age?warehouseId=${encodeURIComponent(warehouseId)}` : '/supply/inventory/stock-age';
    const reply = asObject(await load<unknown>(prefix, path));
    return Array.isArray(reply.data) ? (reply.data as AgeLine[]) : [];
  },
  board: async (prefix: LoadPrefix): Promise<{ rows: BoardLine[]; summary: BoardSummary }> => {
    const reply = asObject(await load<unknown>(prefix, '/supply/inventory/replenish-dashboard'));
    const s = asObject(reply.summary);
    return {
      rows: Array.isArray(reply.data) ? (reply.data as BoardLine[]) : [],
      summary: { outOfStock: count(s.outOfStock), lowStock: count(s.lowStock), total: count(s.total) },
    };
  },
  /** The inventory-value report; a reply without a `rows` array counts as no rows. */
  value: async (prefix: LoadPrefix, warehouseId?: string | null): Promise<ValueReport> => {
    const reply = asObject(await load<unknown>(prefix, '/supply/warehouse/report/inventory-value', post(valueBody(warehouseId))));
    return { ...reply, rows: Array.isArray(reply.rows) ? (reply.rows as ValueRow[]) : [] } as ValueReport;
  },
  /** The value report as a spreadsheet, written by the server at once. */
  valueExport: async (failure: string, warehouseId?: string | null): Promise<Blob> => {
    const res = await apiFetch('/supply/warehouse/report/inventory-value/export', post(valueBody(warehouseId)));
    if (!res.ok) throw new Error(`${failure}: ${res.status}`);
    return res.blob();
  },
  unsalable: async (prefix: LoadPrefix, idleDays: number, warehouseId?: string | null) =>
    toRows<UnsalableRow>(await load<unknown>(prefix, '/supply/warehouse/report/unsalable/list', post(unsalableBody(idleDays, warehouseId)))),
  unsalableExport: (idleDays: number, warehouseId?: string | null) => queue('/supply/warehouse/report/unsalable/export', unsalableBody(idleDays, warehouseId)),
  turnover: async (prefix: LoadPrefix, q: TurnoverQuery) =>
    toRows<TurnoverRow>(await load<unknown>(prefix, '/supply/warehouse/report/turnover/list', post(turnoverBody(q)))),
  turnoverExport: (q: TurnoverQuery) => queue('/supply/warehouse/report/turnover/export', turnoverBody(q)),
};
