// Named calls of the inventory screens; screens never build paths. Loads fail with
// "<prefix>: <status>" for the red banner, operations with the reply so the toast can read the
// server's JSON `message`.
import { ApiError, apiFetch, toRows, toTotal } from '../../core/api';
import { compactFilters } from '../../core/hooks/formToBody';
import type { CompareReply, CurrentFilters, DailyQuery, DailySnapshot, RecordFilters, RestockHint, StockAlert, StockLine } from './types';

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
