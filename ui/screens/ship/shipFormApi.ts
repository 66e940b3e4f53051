// The requests of the shipment-form screens. Every call reads the raw reply so that a failure can
// be reported with its status code and the server's own words.
import { apiFetch, toRows, toTotal, type Paged } from '../../core/api';
import type { ForwardAction, ShipEntry, ShipForm, SplitMove } from './shipFormModel';

/** A reply outside 200-299: its status and the server's message (else the body text). */
export class ShipCallError extends Error {
  constructor(
    readonly status: number,
    readonly text: string,
  ) {
    super(`${status} ${text}`.trim());
    this.name = 'ShipCallError';
  }
}

/** The body text of a failed reply, reduced to the JSON `message` when there is one. */
export function failureText(body: string): string {
  try {
    const parsed = JSON.parse(body) as { message?: unknown };
    if (parsed && typeof parsed.message === 'string' && parsed.message) return parsed.message;
  } catch {
    // not JSON: the text itself
  }
  return body;
}

async function call(path: string, init: RequestInit = {}): Promise<Response> {
  const res = await apiFetch(path, init);
  if (!res.ok) {
    let text = '';
    try {
      text = await res.text();
    } catch {
      text = '';
    }
    throw new ShipCallError(res.status, failureText(text));
  }
  return res;
}

async function json<T>(path: string, init: RequestInit = {}): Promise<T> {
  const res = await call(path, init);
  if (res.status === 204) return undefined as T;
  const text = await res.text();
  return (text ? JSON.parse(text) : undefined) as T;
}

const send = (method: string, body?: unknown): RequestInit => ({ method, body: body === undefined ? undefined : JSON.stringify(body) });
const base = '/supply/ship/forms';
const one = (id: string) => `${base}/${encodeURIComponent(id)}`;

/** "{prefix}: {status} {text}" for a failure, the error's own text for anything else. */
export function failureMessage(prefix: string, e: unknown): string {
  if (e instanceof ShipCallError) return `${prefix}: ${e.status} ${e.text}`.trim();
  return `${prefix}: ${e instanceof Error ? e.message : String(e)}`;
}

export const shipFormApi = {
  async list(body: Record<string, unknown>): Promise<Paged<ShipForm>> {
    const reply = await json<unknown>(`${base}/list`, send('POST', body));
    const rows = toRows<ShipForm>(reply);
    const total = Array.isArray(reply) ? rows.length : toTotal(reply) || rows.length;
    return { rows, total };
  },
  create: (body: Record<string, unknown>) => json<ShipForm>(base, send('POST', body)),
  remove: (id: string) => call(one(id), send('DELETE')).then(() => undefined),
  advance: (id: string, a: ForwardAction) => call(a.path(id), send(a.method, a.body)).then(() => undefined),
  detail: (id: string) => json<ShipForm>(`${base}/id/${encodeURIComponent(id)}`),
  entries: async (id: string) => toRows<ShipEntry>(await json<unknown>(`${one(id)}/entries`)),
  qrCode: (id: string) => call(`${one(id)}/qrcode`).then((r) => r.blob()),
  pickList: (id: string) => call(`${one(id)}/pick-list-pdf`).then((r) => r.blob()),
  split: (id: string, moves: SplitMove[]) => call(`${one(id)}/split`, send('POST', { moves })).then(() => undefined),
  addEntry: (id: string, body: Record<string, unknown>) => json<ShipEntry>(`${one(id)}/entries`, send('POST', body)),
  updateEntry: (id: string, entryId: string, body: Record<string, unknown>) =>
    call(`${one(id)}/entries/${encodeURIComponent(entryId)}`, send('PATCH', body)).then(() => undefined),
  removeEntry: (id: string, entryId: string) => call(`${one(id)}/entries/${encodeURIComponent(entryId)}`, send('DELETE')).then(() => undefined),
  outboundLock: (id: string) => call(`${one(id)}/outbound`, send('POST', {})).then(() => undefined),
  /** The actual outbound; a scanned code goes along and must be the form number. */
  shipOut: (id: string, scanCode?: string) =>
    call(`${one(id)}/out`, send('POST', scanCode === undefined ? {} : { scanCode })).then(() => undefined),
};
