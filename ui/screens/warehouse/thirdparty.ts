// Outside warehouse systems: the calls of "/thirdparty" and "/thirdparty/stock" and the rules the two
// screens share. The integration screen goes through apiRequest (failures are ApiError toasts); the
// stock screen through apiFetch, so its red band can name both load statuses.
import { apiFetch, apiRequest, toRows } from '../../core/api';

export interface RemoteSystem {
  id: string;
  name?: string | null;
  cname?: string | null;
  mode?: string | null;
  allowedHosts?: string[] | null;
}

export interface Credential {
  id: string;
  systemId: string;
  name?: string | null;
  appKey?: string | null;
  /** Masked by the server ("****" + last four characters); the secret itself never comes back. */
  token?: string | null;
  hasAppSecret?: boolean;
  hasToken?: boolean;
  url?: string | null;
}

export interface RemoteWarehouse {
  id: string;
  code?: string | null;
  name?: string | null;
  country?: string | null;
  lastSyncedAt?: string | null;
  /** "mock" when a sandbox adapter made it. */
  mode?: string | null;
}

export interface Binding {
  id: string;
  thirdpartyWarehouseId: string;
  localWarehouseId: string;
  localWarehouseName?: string | null;
}

export interface StockRow {
  id: string;
  thirdpartyWarehouseId?: string | null;
  warehouseCode?: string | null;
  skuCode?: string | null;
  quantity?: number | null;
  reserved?: number | null;
  available?: number | null;
  batchNo?: string | null;
  syncedAt?: string | null;
  mode?: string | null;
}

export interface Batch {
  id: string;
  batchNo?: string | null;
  skuCode?: string | null;
  quantity?: number | null;
  expiryDate?: string | null;
  inboundTime?: string | null;
  notes?: string | null;
}

export interface SyncReply {
  inserted?: number;
  updated?: number;
  mode?: string;
}

const post = (body: unknown): RequestInit => ({ method: 'POST', body: JSON.stringify(body) });
const del: RequestInit = { method: 'DELETE' };
const seg = encodeURIComponent;

/** "{cname} ({id})", the name when there is no Chinese name, the bare id when neither. */
export function systemLabel(s: RemoteSystem): string {
  const name = s.cname || s.name;
  return name ? `${name} (${s.id})` : s.id;
}

export const credentialLabel = (c: Pick<Credential, 'systemId' | 'name'>) => `[${c.systemId}] ${c.name ?? ''}`.trim();

export interface CredentialForm {
  systemId?: string | null;
  name?: string | null;
  appKey?: string | null;
  appSecret?: string | null;
  token?: string | null;
  url?: string | null;
}

/**
 * The save body: texts trimmed, empty ones left out, so an edit with empty secret fields keeps the
 * stored secret and token (the server keeps what is not sent). `id` only when editing.
 */
export function credentialBody(values: CredentialForm, id?: string | null): Record<string, string> {
  const body: Record<string, string> = {};
  if (id) body.id = id;
  for (const k of ['systemId', 'name', 'appKey', 'appSecret', 'token', 'url'] as const) {
    const v = values[k];
    // Secrets are sent as typed (a space may belong to one); other texts trimmed.
    const text = v == null ? '' : k === 'appSecret' || k === 'token' ? String(v) : String(v).trim();
    if (text.trim() !== '') body[k] = text;
  }
  return body;
}

/** Bindings grouped by remote warehouse, in their order. */
export function bindingsByWarehouse(binds: readonly Binding[]): Map<string, Binding[]> {
  const out = new Map<string, Binding[]>();
  for (const b of binds) {
    const list = out.get(b.thirdpartyWarehouseId);
    if (list) list.push(b);
    else out.set(b.thirdpartyWarehouseId, [b]);
  }
  return out;
}

/** A chip's text: the local warehouse's name, else the first 8 characters of its id and "…". */
export const bindingLabel = (b: Binding) => b.localWarehouseName || `${b.localWarehouseId.slice(0, 8)}…`;

/** 1 for an empty, zero, negative or non-numeric quantity; whole numbers otherwise. */
export function batchQuantity(text: string): number {
  const n = Math.floor(Number(text.trim()));
  return Number.isFinite(n) && n >= 1 ? n : 1;
}

export interface BatchForm {
  batchNo: string;
  skuCode: string;
  quantity: string;
  expiryDate: string;
}

export const kEmptyBatch: BatchForm = { batchNo: '', skuCode: '', quantity: '1', expiryDate: '' };

/** The batch body, or null when batch number or SKU is missing (nothing is sent then). */
export function batchBody(f: BatchForm): Record<string, unknown> | null {
  const batchNo = f.batchNo.trim();
  const skuCode = f.skuCode.trim();
  if (!batchNo || !skuCode) return null;
  const body: Record<string, unknown> = { batchNo, skuCode, quantity: batchQuantity(f.quantity) };
  if (f.expiryDate.trim()) body.expiryDate = f.expiryDate.trim();
  return body;
}

export const thirdpartyApi = {
  systems: () => apiRequest<RemoteSystem[]>('/supply/thirdparty/systems').then((r) => toRows<RemoteSystem>(r)),
  credentials: () => apiRequest<Credential[]>('/supply/thirdparty/apis').then((r) => toRows<Credential>(r)),
  saveCredential: (body: Record<string, string>) => apiRequest<Credential>('/supply/thirdparty/apis', post(body)),
  removeCredential: (id: string) => apiRequest<void>(`/supply/thirdparty/apis/${seg(id)}`, del),
  warehouses: (apiId: string) =>
    apiRequest<RemoteWarehouse[]>(`/supply/thirdparty/warehouses?apiId=${seg(apiId)}`).then((r) => toRows<RemoteWarehouse>(r)),
  sync: (apiId: string) => apiRequest<SyncReply>('/supply/thirdparty/warehouses/sync', post({ apiId })),
  binds: () => apiRequest<Binding[]>('/supply/thirdparty/binds').then((r) => toRows<Binding>(r)),
  bind: (thirdpartyWarehouseId: string, localWarehouseId: string) =>
    apiRequest<Binding>('/supply/thirdparty/binds', post({ thirdpartyWarehouseId, localWarehouseId })),
  unbind: (id: string) => apiRequest<void>(`/supply/thirdparty/binds/${seg(id)}`, del),
};

async function json(res: Response): Promise<unknown> {
  const text = await res.text();
  if (!text) return undefined;
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return undefined;
  }
}

/** Snapshots and batches load together; one failure names both statuses ("加载失败: 500/200"). */
export async function loadStock(prefix: string): Promise<{ stock: StockRow[]; batches: Batch[] }> {
  const [s, b] = await Promise.all([apiFetch('/supply/thirdparty/stock'), apiFetch('/supply/thirdparty/batches')]);
  if (!s.ok || !b.ok) throw new Error(`${prefix}: ${s.status}/${b.status}`);
  return { stock: toRows<StockRow>(await json(s)), batches: toRows<Batch>(await json(b)) };
}

/** Creates a batch; a refusal throws the reply's `message`, else "<prefix>: <status>". */
export async function createBatch(body: Record<string, unknown>, prefix: string): Promise<void> {
  const res = await apiFetch('/supply/thirdparty/batches', post(body));
  if (res.ok) return;
  const reply = (await json(res)) as { message?: unknown } | undefined;
  throw new Error(typeof reply?.message === 'string' && reply.message ? reply.message : `${prefix}: ${res.status}`);
}

