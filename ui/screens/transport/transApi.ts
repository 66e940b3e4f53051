// Named operations of the transport master data (companies, channels, rate tiers with the freight
// calculator, transport types, logistics service connections, carriers) and of ship addresses and
// customs declarations. One function per server call; screens never build paths.
import { ApiError, apiRequest } from '../../core/api';
import { compactFilters } from '../../core/hooks/formToBody';

type Body = Record<string, unknown>;

/** Failures carry the status as their text and the reply's JSON, so a toast shows the server's `message`. */
async function call<T>(path: string, init?: RequestInit): Promise<T> {
  try {
    return await apiRequest<T>(path, init);
  } catch (e) {
    if (e instanceof ApiError) throw new ApiError(String(e.status), e.status, e.responseBody);
    throw e;
  }
}

/** List loads report "load failed: <status>" in the banner above the table. */
async function load<T>(path: string, init?: RequestInit): Promise<T> {
  try {
    return await apiRequest<T>(path, init);
  } catch (e) {
    if (e instanceof ApiError) throw new Error(`load failed: ${e.status}`);
    throw e;
  }
}

const seg = encodeURIComponent;
const post = (body: unknown): RequestInit => ({ method: 'POST', body: JSON.stringify(body) });
const patch = (body: unknown): RequestInit => ({ method: 'PATCH', body: JSON.stringify(body) });
const del: RequestInit = { method: 'DELETE' };

function writer(base: string) {
  return {
    create: (body: Body) => call<Body>(base, post(body)),
    update: (id: string, body: Body) => call<Body>(`${base}/${seg(id)}`, patch(body)),
    remove: (id: string) => call<void>(`${base}/${seg(id)}`, del),
  };
}

export const companyApi = {
  list: (filters: { search?: string; companyType?: string } = {}) => load<unknown>('/supply/ship/companies/list', post(compactFilters(filters))),
  ...writer('/supply/ship/companies'),
};

// Channels and services are read in one call for the whole enterprise: a record saved with any
// company (or none) is always in the list.
export const channelApi = {
  list: () => load<unknown>('/supply/ship/channels'),
  ...writer('/supply/ship/channels'),
};

export interface FreightReply {
  freight: number;
  currency: string;
  chargeableWeight?: number | null;
  transdetailId?: string;
  breakdown?: string | null;
}

export const rateApi = {
  list: (channelId?: string | null) => load<unknown>(`/supply/ship/transdetails${channelId ? `?channelId=${seg(channelId)}` : ''}`),
  ...writer('/supply/ship/transdetails'),
  /** The server picks the tier of the channel whose bands hold the weight and volume. */
  calculate: (channelId: string, weightKg: string, volumeM3: string) =>
    call<FreightReply>(
      `/supply/ship/calc-freight?channelId=${seg(channelId)}&weightKg=${seg(weightKg.trim() || '0')}&volumeM3=${seg(volumeM3.trim() || '0')}`,
    ),
};

export const typeApi = {
  list: () => load<unknown>('/supply/ship/transtypes?includeInactive=true'),
  ...writer('/supply/ship/transtypes'),
};

export const serviceApi = {
  list: () => load<unknown>('/supply/ship/zhihui-services'),
  ...writer('/supply/ship/zhihui-services'),
  test: (id: string) => call<{ ok?: boolean; message?: string }>(`/supply/ship/zhihui-services/${seg(id)}/test`, post({})),
};

export const carrierApi = {
  list: () => load<unknown>('/supply/carriers'),
  create: (body: Body) => call<Body>('/supply/carriers', post(body)),
  update: (id: string, body: Body) => call<Body>(`/supply/carriers/${seg(id)}`, patch(body)),
};

export const addressApi = {
  list: (kind?: string | null) => load<unknown>('/supply/ship/address/list', post(kind ? { kind } : {})),
  ...writer('/supply/ship/address'),
  makeDefault: (id: string) => call<Body>(`/supply/ship/address/${seg(id)}`, patch({ isDefault: true })),
};

export const customsApi = {
  list: (filters: { search?: string; state?: string } = {}) => load<unknown>('/supply/ship/customs/list', post(compactFilters(filters))),
  create: (body: Body) => call<Body>('/supply/ship/customs', post(body)),
  advance: (id: string, status: string) => call<Body>(`/supply/ship/customs/${seg(id)}/status`, patch({ status })),
  remove: (id: string) => call<void>(`/supply/ship/customs/${seg(id)}`, del),
};
