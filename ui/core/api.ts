// The single road to the suite server: addressing, the bearer token and enterprise header, errors,
// and the helpers every screen shares for lists and files.
import { getAccessToken, getEnterpriseId } from '../auth/session';
import { kApiPrefix, serverBase } from './config';

export class ApiError extends Error {
  readonly status: number;
  readonly responseBody: unknown;

  constructor(message: string, status: number, responseBody?: unknown) {
    super(message);
    this.name = 'ApiError';
    this.status = status;
    this.responseBody = responseBody;
  }
}

export type TokenProvider = () => Promise<string | null | undefined> | string | null | undefined;
export type EnterpriseIdProvider = () => Promise<string | null | undefined> | string | null | undefined;
export type ApiRequestFn = <T = unknown>(path: string, options?: RequestInit) => Promise<T>;

async function ask(provider: TokenProvider | EnterpriseIdProvider | undefined): Promise<string | null> {
  if (!provider) return null;
  try {
    const v = await provider();
    return v ? String(v) : null;
  } catch {
    return null;
  }
}

function isMultipart(body: unknown): boolean {
  return typeof FormData !== 'undefined' && body instanceof FormData;
}

export function resolveUrl(base: string, path: string): string {
  if (path.startsWith('http')) return path;
  return base.replace(/\/+$/, '') + kApiPrefix + path;
}

async function prepare(
  base: string,
  path: string,
  options: RequestInit,
  tokenProvider: TokenProvider,
  enterpriseIdProvider?: EnterpriseIdProvider,
): Promise<[string, RequestInit]> {
  const headers = new Headers(options.headers ?? undefined);
  const token = await ask(tokenProvider);
  if (token) headers.set('Authorization', `Bearer ${token}`);
  const enterpriseId = await ask(enterpriseIdProvider);
  if (enterpriseId) headers.set('X-Enterprise-Id', enterpriseId);
  if (options.body != null && !isMultipart(options.body) && !headers.has('Content-Type')) {
    headers.set('Content-Type', 'application/json');
  }
  return [resolveUrl(base, path), { ...options, headers, credentials: 'include' }];
}

async function failure(res: Response, path: string): Promise<ApiError> {
  let text = '';
  try {
    text = await res.text();
  } catch {
    text = '';
  }
  let parsed: unknown;
  if (text) {
    try {
      parsed = JSON.parse(text);
    } catch {
      parsed = undefined;
    }
  }
  return new ApiError(`API ${res.status} ${path}: ${text || res.statusText}`, res.status, parsed);
}

/** Builds a JSON request function on a server base (falling back to the local development server). */
export function createApiClient(
  baseUrl: string | undefined,
  tokenProvider: TokenProvider,
  enterpriseIdProvider?: EnterpriseIdProvider,
): ApiRequestFn {
  return async <T = unknown>(path: string, options: RequestInit = {}): Promise<T> => {
    const base = baseUrl && baseUrl.trim() ? baseUrl.trim() : 'http://localhost:4200';
    const [url, init] = await prepare(base, path, options, tokenProvider, enterpriseIdProvider);
    const res = await fetch(url, init);
    if (!res.ok) throw await failure(res, path);
    if (res.status === 204) return undefined as T;
    return (await res.json()) as T;
  };
}

/** The program's request function: the configured server, the session's token and organisation. */
export const apiRequest: ApiRequestFn = <T = unknown>(path: string, options?: RequestInit) =>
  createApiClient(serverBase(), getAccessToken, getEnterpriseId)<T>(path, options);

/** Same addressing and headers, but hands back the raw reply and never raises for a status. */
export async function apiFetch(path: string, options: RequestInit = {}): Promise<Response> {
  const [url, init] = await prepare(serverBase(), path, options, getAccessToken, getEnterpriseId);
  return fetch(url, init);
}

export interface Paged<T> {
  rows: T[];
  total: number;
}

/** Rows of any list reply: a plain array, else `rows`, else `data`, else nothing. */
export function toRows<T = unknown>(reply: unknown): T[] {
  if (Array.isArray(reply)) return reply as T[];
  if (reply && typeof reply === 'object') {
    const r = reply as { rows?: unknown; data?: unknown };
    if (Array.isArray(r.rows)) return r.rows as T[];
    if (Array.isArray(r.data)) return r.data as T[];
  }
  return [];
}

export function toTotal(reply: unknown): number {
  if (reply && typeof reply === 'object' && !Array.isArray(reply)) {
    const t = Number((reply as { total?: unknown }).total);
    return Number.isFinite(t) ? t : 0;
  }
  return 0;
}

export function pageCount(total: number, pageSize: number): number {
  return Math.max(1, Math.ceil(total / pageSize));
}

/** Hands content to the user as a downloaded file. */
export function saveFile(content: Blob | ArrayBuffer | string, fileName: string, type?: string): void {
  const blob =
    content instanceof Blob ? content : new Blob([content], type ? { type } : undefined);
  const url = URL.createObjectURL(blob);
  try {
    const a = document.createElement('a');
    a.href = url;
    a.download = fileName;
    a.style.display = 'none';
    document.body.appendChild(a);
    a.click();
    a.remove();
  } finally {
    // Released after the click has been dispatched; the download keeps its own reference.
    setTimeout(() => URL.revokeObjectURL(url), 0);
  }
}

const kFormulaStart = /^[=+\-@\t\r]/;
const kNumericText = /^[+-]?(\d+(\.\d*)?|\.\d+)([eE][+-]?\d+)?$/;

/**
 * A spreadsheet opening the file would run a text cell that starts like a formula (=, +, -, @, tab,
 * carriage return); such cells get a leading apostrophe. Numbers, and text that is just a number
 * such as "-5", stay as they are.
 */
export function guardedCsvText(v: unknown): string {
  const s = v == null ? '' : String(v);
  if (typeof v !== 'string' || !kFormulaStart.test(s) || kNumericText.test(s)) return s;
  return `'${s}`;
}

function csvCell(v: unknown): string {
  return `"${guardedCsvText(v).replace(/"/g, '""')}"`;
}

/** CSV text with a byte-order mark; every cell quoted and guarded against formulas. */
export function buildCsv(header: readonly unknown[], rows: readonly (readonly unknown[])[]): string {
  const lines = [header, ...rows].map((r) => r.map(csvCell).join(','));
  return '\uFEFF' + lines.join('\n');
}

/** Turns a server's { headers, rows, filename } export into a CSV download. False when empty. */
export function saveServerCsv(reply: { headers?: unknown[]; rows?: unknown[][]; filename?: string }): boolean {
  const rows = Array.isArray(reply.rows) ? reply.rows : [];
  if (rows.length === 0) return false;
  const name = (reply.filename || 'export.xlsx').replace(/\.xlsx$/i, '.csv');
  const headerLine = (reply.headers ?? []).map((h) => String(h)).join(',');
  const lines = [headerLine, ...rows.map((r) => (Array.isArray(r) ? r : []).map(csvCell).join(','))];
  saveFile('\uFEFF' + lines.join('\n'), name, 'text/csv;charset=utf-8');
  return true;
}

export function saveCsv(fileName: string, header: readonly unknown[], rows: readonly (readonly unknown[])[]): void {
  saveFile(buildCsv(header, rows), fileName, 'text/csv;charset=utf-8');
}

/** Today as YYYY-MM-DD (local time), for file names. */
export function todayStamp(d = new Date()): string {
  const p = (n: number) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())}`;
}
