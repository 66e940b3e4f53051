// Calls of the purchase change, preprocess and consumable purchase screens. Each answers the raw
// reply (status and text): the screens read the status themselves and show the reply text.
import { apiFetch, toRows } from '../../core/api';

export interface RawReply {
  ok: boolean;
  status: number;
  text: string;
}

const seg = encodeURIComponent;

async function call(method: string, path: string, body?: unknown): Promise<RawReply> {
  const init: RequestInit = { method };
  if (body !== undefined) {
    init.headers = { 'content-type': 'application/json' };
    init.body = JSON.stringify(body);
  }
  const res = await apiFetch(path, init);
  return { ok: res.ok, status: res.status, text: await res.text() };
}

/** The rows of a list reply (an array, or `rows`). */
export function rowsOf<T>(reply: RawReply): T[] {
  try {
    return toRows<T>(reply.text ? JSON.parse(reply.text) : null);
  } catch {
    return [];
  }
}

const kChanges = '/supply/purchase/changes';
const kPreprocess = '/supply/purchase/preprocess';
const kConsumableOrders = '/supply/purchase/consumable-orders';

export const changesApi = {
  list: () => call('GET', kChanges),
  create: (body: unknown) => call('POST', kChanges, body),
  act: (id: string, action: 'approve' | 'reject' | 'apply', body: unknown) => call('POST', `${kChanges}/${seg(id)}/${action}`, body),
};

export const preprocessApi = {
  list: (body: Record<string, unknown>) => call('POST', `${kPreprocess}/list`, body),
  create: (body: unknown) => call('POST', kPreprocess, body),
  act: (id: string, action: 'start' | 'cancel', body: unknown) => call('POST', `${kPreprocess}/${seg(id)}/${action}`, body),
  result: (id: string, body: unknown) => call('POST', `${kPreprocess}/${seg(id)}/result`, body),
  complete: (id: string) => call('POST', `${kPreprocess}/${seg(id)}/complete`),
};

export const consumableApi = {
  list: (body: Record<string, unknown>) => call('POST', `${kConsumableOrders}/list`, body),
  consumables: () => call('GET', '/supply/material/consumables'),
  create: (body: unknown) => call('POST', kConsumableOrders, body),
  act: (id: string, action: 'order' | 'receive' | 'cancel', body: unknown) => call('POST', `${kConsumableOrders}/${seg(id)}/${action}`, body),
};
