// Token renewal (one request shared by identical concurrent callers), adopting tokens another program
// of the suite already renewed, launcher hand-off and the product scope check.
import { apiBase } from '../core/config';
import { errorText, inShell, invoke } from '../core/shell';
import {
  type SessionReadView,
  type TokenRecord,
  clearLocalTokens,
  bumpEpoch,
  currentIdentity,
  getDefaultProductId,
  getEpoch,
  getStoredTokens,
  kDisplayNameKey,
  kRefreshTokenKey,
  kSelectedOrgKey,
  kSessionChanged,
  publish,
  readGuard,
  registerRenewal,
  resynchronise,
  scopesFromAccessToken,
  storeTokens,
  userKeyOf,
  usableStorage,
} from './session';

export const kAdminScope = 'platform:admin';
export const kNotAuthorised = '当前账号未获授权使用此应用，请联系管理员单独授权。';
export const kStaleRequest = '会话已变更，忽略旧续期请求';
export const kStaleResponse = '会话已变更，忽略旧续期响应';
export const kSessionExpired = '会话已过期，请重新登录';
const kFreshMs = 30_000;

export function productScope(productId: string): string {
  return `launcher:${productId}:read`;
}

/** Throws unless the scopes grant the product. */
export function checkProductScope(scopes: readonly string[], productId: string = getDefaultProductId()): void {
  if (!productId || productId === 'launcher') return;
  if (scopes.includes(kAdminScope) || scopes.includes(productScope(productId))) return;
  throw new Error(kNotAuthorised);
}

/** Token fields of an authentication reply. */
export interface TokenReply {
  access_token?: string;
  refresh_token?: string;
  id_token?: string;
  expires_in?: number;
  expires_at?: number;
  org_id?: string;
  scopes?: string[];
  message?: string;
  email?: string;
  enterprise_id?: string;
}

/** Scopes a reply grants: its list, else what the access token itself carries. */
export function replyScopes(reply: TokenReply): string[] {
  if (Array.isArray(reply.scopes)) return reply.scopes;
  return scopesFromAccessToken(reply.access_token);
}

function local(key: string): string | null {
  try {
    return usableStorage('local')?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

function currentDisplayName(): string | undefined {
  try {
    return usableStorage('session')?.getItem(kDisplayNameKey) ?? usableStorage('local')?.getItem(kDisplayNameKey) ?? undefined;
  } catch {
    return undefined;
  }
}

async function postJson(path: string, body: unknown): Promise<Response> {
  return fetch(apiBase() + path, {
    method: 'POST',
    credentials: 'include',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
  });
}

// ---------------------------------------------------------------------------------------------

/** Takes over tokens another program published for the same identity and organisation. */
export async function adoptSharedTokens(orgId: string | null | undefined): Promise<TokenRecord | null> {
  if (!inShell()) return null;
  const identity = currentIdentity();
  if (!identity || !orgId) return null;
  try {
    const start = getEpoch();
    const view = await invoke<SessionReadView | null>('read_session_credential');
    if (getEpoch() !== start || !view || view.loggedOut || !view.accessToken || !view.refreshToken) return null;
    if (userKeyOf(view.accessToken, view.orgId) !== identity) return null;
    if (view.orgId !== orgId) return null;
    const stored = getStoredTokens();
    if (!(Number(view.expiresAt) >= Number(stored?.expiresAt ?? 0))) return null;
    if (view.refreshToken === stored?.refreshToken) return null;
    const rec: TokenRecord = {
      accessToken: view.accessToken,
      refreshToken: view.refreshToken,
      idToken: view.idToken || stored?.idToken || '',
      expiresAt: view.expiresAt,
      orgId: view.orgId,
      scopes: Array.isArray(view.scopes) ? view.scopes : [],
    };
    storeTokens(rec, undefined, false);
    return rec;
  } catch {
    return null;
  }
}

const running = new Map<string, Promise<TokenRecord>>();

/** Renews the tokens; identical concurrent calls share one request. */
export function renew(orgId?: string | null): Promise<TokenRecord> {
  const stored = getStoredTokens();
  const org = orgId || stored?.orgId || local(kSelectedOrgKey) || '';
  const refreshToken = stored?.refreshToken || local(kRefreshTokenKey) || '';
  const key = JSON.stringify([apiBase(), org, refreshToken, getEpoch()]);
  const existing = running.get(key);
  if (existing) return existing;
  const p = renewOnce(org, refreshToken);
  running.set(key, p);
  const drop = () => {
    if (running.get(key) === p) running.delete(key);
  };
  p.then(drop, drop);
  return p;
}

async function renewOnce(org: string, startRefreshToken: string): Promise<TokenRecord> {
  let refreshToken = startRefreshToken;
  if (inShell()) {
    const before = getEpoch();
    const adopted = await adoptSharedTokens(org);
    if (adopted) {
      if (adopted.expiresAt - Date.now() > kFreshMs) return adopted;
      refreshToken = adopted.refreshToken;
    } else if (getEpoch() !== before) {
      throw new Error(kStaleRequest);
    }
  }

  const start = getEpoch();
  const guard = inShell() ? await readGuard(false) : null;
  if (getEpoch() !== start) throw new Error(kStaleRequest);

  const body: Record<string, string> = { organizationId: org };
  if (refreshToken) body.refreshToken = refreshToken;
  const res = await postJson('/auth/refresh', body);

  if (res.status === 401 && getEpoch() === start) {
    const adopted = await adoptSharedTokens(org);
    if (adopted) {
      if (adopted.expiresAt - Date.now() > kFreshMs) return adopted;
      return renew(org);
    }
    if (getEpoch() !== start) throw new Error(kStaleResponse);
    clearLocalTokens();
    try {
      usableStorage('local')?.removeItem(kRefreshTokenKey);
    } catch {
      // already unusable
    }
    throw new Error(kSessionExpired);
  }
  if (getEpoch() !== start) throw new Error(kStaleResponse);
  if (!res.ok) throw new Error(`会话续期暂时失败（HTTP ${res.status}），请稍后重试`);

  const reply = (await res.json()) as TokenReply;
  if (getEpoch() !== start) throw new Error(kStaleResponse);
  const stored = getStoredTokens();
  const rec: TokenRecord = {
    accessToken: reply.access_token ?? '',
    refreshToken: reply.refresh_token || refreshToken || '',
    idToken: reply.id_token || stored?.idToken || '',
    expiresAt: Math.floor(Date.now() + Number(reply.expires_in) * 1000),
    orgId: reply.org_id || org || '',
    scopes: Array.isArray(reply.scopes) ? reply.scopes : Array.isArray(stored?.scopes) ? stored.scopes : [],
  };

  try {
    await publish(rec, guard);
  } catch (e) {
    if (errorText(e).includes(kSessionChanged) && getEpoch() === start) {
      await resynchronise().catch(() => false);
    }
    throw e;
  }
  if (getEpoch() !== start) throw new Error(kStaleResponse);
  storeTokens(rec, currentDisplayName(), false);
  return rec;
}

registerRenewal(renew);

// ---------------------------------------------------------------------------------------------

/** Redeems a launcher hand-off ticket; true when this page is now signed in with it. Never throws. */
export async function redeemHandoff(ticket: string): Promise<boolean> {
  try {
    const start = bumpEpoch();
    const guard = await readGuard(true);
    if (getEpoch() !== start) return false;
    const res = await postJson('/auth/launcher-handoff', { ticket, productId: getDefaultProductId() });
    if (!res.ok || getEpoch() !== start) return false;
    const reply = (await res.json()) as TokenReply;
    const now = Date.now();
    const expiresAt = reply.expires_at != null ? Number(reply.expires_at) : now + Number(reply.expires_in) * 1000;
    if (!reply.access_token || !reply.refresh_token || !reply.org_id) return false;
    if (!Number.isFinite(expiresAt) || expiresAt <= now) return false;
    const rec: TokenRecord = {
      accessToken: reply.access_token,
      refreshToken: reply.refresh_token,
      idToken: reply.id_token || '',
      expiresAt: Math.floor(expiresAt),
      orgId: reply.org_id,
      scopes: Array.isArray(reply.scopes) ? reply.scopes : [],
    };
    checkProductScope(replyScopes(reply));
    // Another user holds the shared session: a hand-off must not replace it.
    if (guard?.userKey && guard.userKey !== userKeyOf(rec.accessToken, rec.orgId)) return false;
    await publish(rec, guard);
    if (getEpoch() !== start) return false;
    storeTokens(rec, undefined, false);
    return true;
  } catch {
    return false;
  }
}

/** Forgets running renewals; tests only. */
export function resetRenewalsForTests(): void {
  running.clear();
}
