// Whether the signed-in account may use this product, as the server says.
import { apiBase } from '../core/config';
import { getUsableTokens } from './session';
import { kNotAuthorised } from './renew';

export const kAccessTimeoutMs = 10_000;
export const kAccessTimedOut = '应用授权验证超时，请重试。';
export const kAccessUnavailable = '暂时无法验证应用授权，请重试。';
export const kAccessInvalid = '应用授权验证失败，请重试。';

export interface AccessResult {
  allowed: boolean;
  error?: string;
}

export async function checkProductAccess(productId: string, timeoutMs = kAccessTimeoutMs): Promise<AccessResult> {
  const tokens = getUsableTokens();
  const headers: Record<string, string> = {};
  if (tokens?.accessToken) headers.Authorization = `Bearer ${tokens.accessToken}`;
  if (tokens?.orgId) headers['X-Enterprise-Id'] = tokens.orgId;
  const ctrl = new AbortController();
  let timedOut = false;
  const timer = setTimeout(() => {
    timedOut = true;
    ctrl.abort();
  }, timeoutMs);
  try {
    const res = await fetch(`${apiBase()}/platform/products/${encodeURIComponent(productId)}/access`, {
      headers,
      credentials: 'include',
      signal: ctrl.signal,
    });
    if (res.status === 403) return { allowed: false, error: kNotAuthorised };
    if (!res.ok) return { allowed: false, error: kAccessUnavailable };
    const body = (await res.json()) as { productId?: unknown; authorized?: unknown };
    if (body?.productId !== productId || body?.authorized !== true) return { allowed: false, error: kAccessInvalid };
    return { allowed: true };
  } catch {
    return { allowed: false, error: timedOut ? kAccessTimedOut : kAccessUnavailable };
  } finally {
    clearTimeout(timer);
  }
}
