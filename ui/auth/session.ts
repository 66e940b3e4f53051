// The page's copy of the signed-in user's tokens and its bridge to the suite session kept by the shell.
// Outside the shell every shell call is skipped and web storage alone holds the session.
import { apiBase } from '../core/config';
import { errorText, inShell, invoke, listenNow } from '../core/shell';

export interface TokenRecord {
  accessToken: string;
  refreshToken: string;
  idToken: string;
  expiresAt: number;
  orgId: string;
  scopes?: string[];
}

/** What the shell's `read_session_credential` answers. */
export interface SessionReadView {
  loggedOut: boolean;
  accessToken: string;
  refreshToken: string;
  idToken: string | null;
  expiresAt: number;
  orgId: string | null;
  userKey: string;
  scopes: string[];
  updatedBy: string;
  updatedAt: number;
}

export interface SessionWriteGuard {
  accessToken: string | null;
  refreshToken: string | null;
  userKey: string | null;
  updatedAt: number | null;
}

export const kTokensKey = 'corvex_tokens';
export const kDisplayNameKey = 'corvex_display_name';
export const kRefreshTokenKey = 'refresh_token';
export const kSelectedOrgKey = 'selected_org_id';
export const kSessionUserKey = 'session_user_key';
export const kDefaultDisplayName = '用户';
export const kSessionChanged = 'session changed';
export const kSessionLockBusy = 'session lock busy';
/** Tokens stay usable for requests this long after their expiry. */
export const kUsableGraceMs = 30_000;

export const kEmptyGuard: SessionWriteGuard = { accessToken: null, refreshToken: null, userKey: null, updatedAt: null };

// ---------------------------------------------------------------------------------------------
// Storage: a storage that throws on a probe write counts as absent.

export function usableStorage(kind: 'local' | 'session'): Storage | null {
  try {
    const s = kind === 'local' ? window.localStorage : window.sessionStorage;
    s.setItem('__test__', '1');
    s.removeItem('__test__');
    return s;
  } catch {
    return null;
  }
}

function getItem(kind: 'local' | 'session', key: string): string | null {
  try {
    return usableStorage(kind)?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

function setItem(kind: 'local' | 'session', key: string, value: string): void {
  try {
    usableStorage(kind)?.setItem(key, value);
  } catch {
    // a full or refused storage loses this value only
  }
}

function removeItem(kind: 'local' | 'session', key: string): void {
  try {
    usableStorage(kind)?.removeItem(key);
  } catch {
    // nothing to remove from an unusable storage
  }
}

// ---------------------------------------------------------------------------------------------
// Tokens and identities

/** Decodes a JWT payload (base64url, UTF-8 JSON); anything unreadable is null. */
export function decodeJwtPayload(token: string | null | undefined): Record<string, unknown> | null {
  if (!token) return null;
  const part = token.split('.')[1];
  if (!part) return null;
  try {
    let b64 = part.replace(/-/g, '+').replace(/_/g, '/');
    while (b64.length % 4 !== 0) b64 += '=';
    const bin = atob(b64);
    const bytes = Uint8Array.from(bin, (c) => c.charCodeAt(0));
    const json: unknown = JSON.parse(new TextDecoder('utf-8', { fatal: true }).decode(bytes));
    return json && typeof json === 'object' && !Array.isArray(json) ? (json as Record<string, unknown>) : null;
  } catch {
    return null;
  }
}

/** "sub:orgId", each part empty when unknown; the same text the shell stores as `userKey`. */
export function userKeyOf(accessToken: string | null | undefined, orgId: string | null | undefined): string {
  const sub = decodeJwtPayload(accessToken)?.sub;
  return `${typeof sub === 'string' ? sub : ''}:${orgId ?? ''}`;
}

function recordUserKey(rec: TokenRecord | null): string | null {
  return rec && rec.accessToken ? userKeyOf(rec.accessToken, rec.orgId) : null;
}

/** Scopes of a JWT payload: `scopes` when a list, else `scope` split at spaces. */
export function scopesFromAccessToken(accessToken: string | null | undefined): string[] {
  const p = decodeJwtPayload(accessToken);
  if (!p) return [];
  if (Array.isArray(p.scopes)) return p.scopes.filter((s): s is string => typeof s === 'string');
  if (typeof p.scope === 'string') return p.scope.split(' ').filter(Boolean);
  return [];
}

// ---------------------------------------------------------------------------------------------
// In-memory state

let epoch = 0;
const tokenListeners = new Set<(rec: TokenRecord | null) => void>();
const userListeners = new Set<(next: string | null, prev: string | null) => void>();
let lastUserKey: string | null | undefined;
let defaultProductId = '';

export function getEpoch(): number {
  return epoch;
}

/** Marks the start of an operation that supersedes every running one. */
export function bumpEpoch(): number {
  epoch += 1;
  return epoch;
}

export function setDefaultProductId(id: string): void {
  defaultProductId = id;
}

export function getDefaultProductId(): string {
  return defaultProductId;
}

// ---------------------------------------------------------------------------------------------
// Queries

export function getStoredTokens(): TokenRecord | null {
  const raw = getItem('session', kTokensKey);
  if (!raw) return null;
  try {
    const v: unknown = JSON.parse(raw);
    return v && typeof v === 'object' && !Array.isArray(v) ? (v as TokenRecord) : null;
  } catch {
    return null;
  }
}

export function getUsableTokens(now = Date.now()): TokenRecord | null {
  const t = getStoredTokens();
  if (!t) return null;
  return now - Number(t.expiresAt) < kUsableGraceMs ? t : null;
}

export function isSignedIn(now = Date.now()): boolean {
  const t = getUsableTokens(now);
  return t != null && Number(t.expiresAt) > now;
}

export function currentIdentity(): string | null {
  const t = getStoredTokens();
  if (t) return userKeyOf(t.accessToken, t.orgId);
  return getItem('local', kSessionUserKey);
}

export function getDisplayName(): string {
  return storedDisplayName() ?? kDefaultDisplayName;
}

function storedDisplayName(): string | null {
  return getItem('session', kDisplayNameKey) ?? getItem('local', kDisplayNameKey);
}

export function getScopes(): string[] {
  const t = getUsableTokens();
  if (!t) return [];
  if (Array.isArray(t.scopes)) return t.scopes;
  return scopesFromAccessToken(t.accessToken);
}

export function hasAnyScope(...scopes: string[]): boolean {
  if (!isSignedIn()) return false;
  if (scopes.length === 0) return true;
  const held = getScopes();
  return scopes.some((s) => held.includes(s));
}

export function getUserClaims(): Record<string, unknown> | null {
  const t = getStoredTokens();
  if (!t) return null;
  return decodeJwtPayload(t.idToken) ?? decodeJwtPayload(t.accessToken);
}

/** Token provider of the request layer. */
export function getAccessToken(): string | null {
  return getUsableTokens()?.accessToken || null;
}

/** Enterprise-id provider of the request layer. */
export function getEnterpriseId(): string | null {
  return getUsableTokens()?.orgId || null;
}

// ---------------------------------------------------------------------------------------------
// Listeners

export function onTokensChanged(fn: (rec: TokenRecord | null) => void): () => void {
  tokenListeners.add(fn);
  return () => tokenListeners.delete(fn);
}

export function onUserChanged(fn: (next: string | null, prev: string | null) => void): () => void {
  if (lastUserKey === undefined) lastUserKey = recordUserKey(getStoredTokens());
  userListeners.add(fn);
  return () => userListeners.delete(fn);
}

function notify(rec: TokenRecord | null, opts: { users?: boolean } = {}): void {
  for (const fn of [...tokenListeners]) {
    try {
      fn(rec);
    } catch (e) {
      console.error('[auth] onTokensChanged handler error:', e);
    }
  }
  if (opts.users === false) return;
  const key = recordUserKey(rec);
  const prev = lastUserKey === undefined ? null : lastUserKey;
  if (key === prev) {
    lastUserKey = key;
    return;
  }
  lastUserKey = key;
  for (const fn of [...userListeners]) {
    try {
      fn(key, prev);
    } catch (e) {
      console.error('[auth] onUserChanged handler error:', e);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Shell queue: shell writes run one after another; a missing command counts as done and a busy
// lock is retried twice.

let queueTail: Promise<void> = Promise.resolve();
let lastWrite: Promise<void> = Promise.resolve();
let queued = 0;
const sleep = (ms: number) => new Promise<void>((r) => setTimeout(r, ms));

export function isUnknownCommand(text: string): boolean {
  return /unknown command/i.test(text) || /command[\s\S]*not found/i.test(text) || /not found[\s\S]*command/i.test(text);
}

async function runShellCall(name: string, args: Record<string, unknown>): Promise<void> {
  for (let attempt = 1; ; attempt += 1) {
    try {
      await invoke(name, args);
      return;
    } catch (e) {
      const text = errorText(e);
      if (isUnknownCommand(text)) return;
      if (text.includes(kSessionLockBusy) && attempt < 3) {
        await sleep(100 * attempt);
        continue;
      }
      throw e instanceof Error ? e : new Error(text);
    }
  }
}

export function queueShellCall(name: string, args: Record<string, unknown> = {}): Promise<void> {
  if (!inShell()) return Promise.resolve();
  queued += 1;
  const run = () => runShellCall(name, args);
  const p = queueTail.then(run, run).finally(() => {
    queued -= 1;
  });
  queueTail = p.catch(() => {});
  lastWrite = p;
  // The caller (or a later waiter) sees the failure; an unobserved one must not surface on its own.
  p.catch(() => {});
  return p;
}

/** The most recent queued shell call. */
export function lastShellWrite(): Promise<void> {
  return lastWrite;
}

async function waitShellIdle(): Promise<void> {
  while (queued > 0) await queueTail;
}

// ---------------------------------------------------------------------------------------------
// Publishing and guards

function pageHost(): string {
  try {
    return window.location.hostname || 'desktop';
  } catch {
    return 'desktop';
  }
}

export function publishArgs(rec: TokenRecord, guard?: SessionWriteGuard | null): Record<string, unknown> {
  const args: Record<string, unknown> = {
    accessToken: rec.accessToken,
    refreshToken: rec.refreshToken,
    idToken: rec.idToken ? rec.idToken : null,
    expiresAt: rec.expiresAt,
    orgId: rec.orgId ? rec.orgId : null,
    userKey: userKeyOf(rec.accessToken, rec.orgId),
    scopes: Array.isArray(rec.scopes) ? rec.scopes : [],
    updatedBy: pageHost(),
  };
  if (guard) args.expectedSession = guard;
  return args;
}

export function publish(rec: TokenRecord, guard?: SessionWriteGuard | null): Promise<void> {
  return queueShellCall('write_session_credential', publishArgs(rec, guard));
}

async function readShellSession(): Promise<SessionReadView | null> {
  const v = await invoke<SessionReadView | null>('read_session_credential');
  return v && typeof v === 'object' ? v : null;
}

/** Reads the shared session and describes it as a write guard; null outside the shell. */
export async function readGuard(strict: boolean): Promise<SessionWriteGuard | null> {
  if (!inShell()) return null;
  await waitShellIdle();
  let view: SessionReadView | null;
  try {
    view = await readShellSession();
  } catch (e) {
    if (isUnknownCommand(errorText(e))) return null;
    throw e;
  }
  if (view) {
    const identity = currentIdentity();
    const otherUser =
      !strict && !!view.accessToken && identity != null && userKeyOf(view.accessToken, view.orgId) !== identity;
    if (view.loggedOut || otherUser) {
      if (!strict) clearLocalTokens();
      throw new Error(kSessionChanged);
    }
  }
  if (!view || !view.accessToken) return { ...kEmptyGuard };
  return {
    accessToken: view.accessToken || null,
    refreshToken: view.refreshToken || null,
    userKey: view.userKey || userKeyOf(view.accessToken, view.orgId),
    updatedAt: Number.isFinite(view.updatedAt) ? view.updatedAt : null,
  };
}

// ---------------------------------------------------------------------------------------------
// Store and clear

function writeLocal(rec: TokenRecord, displayName?: string | null): void {
  setItem('session', kTokensKey, JSON.stringify(rec));
  if (displayName != null) {
    setItem('session', kDisplayNameKey, displayName);
    setItem('local', kDisplayNameKey, displayName);
  }
  if (rec.refreshToken) setItem('local', kRefreshTokenKey, rec.refreshToken);
  setItem('local', kSessionUserKey, userKeyOf(rec.accessToken, rec.orgId));
  if (rec.orgId) setItem('local', kSelectedOrgKey, rec.orgId);
}

export function storeTokens(rec: TokenRecord, displayName?: string | null, doPublish = true): void {
  bumpEpoch();
  writeLocal(rec, displayName);
  if (doPublish && rec.accessToken && rec.refreshToken && Number.isFinite(rec.expiresAt)) {
    void publish(rec);
  }
  notify(rec);
}

function removeLocal(): void {
  removeItem('local', kRefreshTokenKey);
  removeItem('local', kSelectedOrgKey);
  removeItem('local', kSessionUserKey);
  removeItem('session', kTokensKey);
  removeItem('session', kDisplayNameKey);
  removeItem('local', kDisplayNameKey);
}

export function clearLocalTokens(opts: { notifyUsers?: boolean } = {}): void {
  bumpEpoch();
  removeLocal();
  notify(null, { users: opts.notifyUsers });
}

/**
 * Stores and publishes; resolves once the shell took the write. A refusal puts back exactly what was
 * there before (tokens, the session keys of local storage and both display names) and rejects.
 */
export async function storeTokensWithRollback(rec: TokenRecord, displayName?: string | null): Promise<void> {
  const prev = getStoredTokens();
  const saved = {
    sessionName: getItem('session', kDisplayNameKey),
    localName: getItem('local', kDisplayNameKey),
    refresh: getItem('local', kRefreshTokenKey),
    org: getItem('local', kSelectedOrgKey),
    user: getItem('local', kSessionUserKey),
  };
  storeTokens(rec, displayName, true);
  const mine = epoch;
  try {
    await lastShellWrite();
  } catch (e) {
    if (epoch === mine) {
      bumpEpoch();
      removeLocal();
      if (prev) setItem('session', kTokensKey, JSON.stringify(prev));
      const put = (kind: 'local' | 'session', key: string, v: string | null) =>
        v == null ? removeItem(kind, key) : setItem(kind, key, v);
      put('session', kDisplayNameKey, saved.sessionName);
      put('local', kDisplayNameKey, saved.localName);
      put('local', kRefreshTokenKey, saved.refresh);
      put('local', kSelectedOrgKey, saved.org);
      put('local', kSessionUserKey, saved.user);
      notify(prev);
    }
    throw e;
  }
}

// ---------------------------------------------------------------------------------------------
// Resynchronise with the shared session

function sameAsStored(view: SessionReadView, stored: TokenRecord | null): boolean {
  if (!stored) return false;
  return (
    stored.accessToken === view.accessToken &&
    stored.refreshToken === view.refreshToken &&
    stored.orgId === view.orgId &&
    stored.expiresAt === view.expiresAt &&
    (stored.idToken ?? '') === (view.idToken ?? '') &&
    JSON.stringify(stored.scopes) === JSON.stringify(view.scopes)
  );
}

// Renewal lives in renew.ts, which builds on this module; it registers itself here to avoid a cycle.
let renewHook: ((orgId?: string) => Promise<TokenRecord>) | null = null;
export function registerRenewal(fn: (orgId?: string) => Promise<TokenRecord>): void {
  renewHook = fn;
}

/** Aligns the local tokens with the shared session; answers whether the user is signed in. */
export async function resynchronise(): Promise<boolean> {
  const start = epoch;
  if (inShell()) {
    try {
      await waitShellIdle();
      const view = await readShellSession();
      if (epoch !== start) return isSignedIn();
      if (view?.loggedOut) {
        clearLocalTokens();
        return false;
      }
      if (!view) {
        const local = isSignedIn() ? getUsableTokens() : null;
        if (local) {
          // Only published if nobody signed out explicitly meanwhile (the empty guard).
          await publish(local, { ...kEmptyGuard }).catch(() => {});
          return true;
        }
      } else if (view.accessToken && view.refreshToken && view.orgId && Number.isFinite(view.expiresAt)) {
        const stored = getStoredTokens();
        if (!sameAsStored(view, stored)) {
          const identity = currentIdentity();
          const shared = userKeyOf(view.accessToken, view.orgId);
          // Clearing first keeps the other user's tokens from mixing with ours; the user listeners
          // hear of the change once, from the store below.
          if (identity != null && identity !== shared) clearLocalTokens({ notifyUsers: false });
          storeTokens(
            {
              accessToken: view.accessToken,
              refreshToken: view.refreshToken,
              idToken: view.idToken ?? '',
              expiresAt: view.expiresAt,
              orgId: view.orgId,
              scopes: Array.isArray(view.scopes) ? view.scopes : [],
            },
            undefined,
            false,
          );
        }
        if (isSignedIn()) return true;
      }
    } catch {
      // fall through to the local answer
    }
  }
  if (epoch !== start && !getStoredTokens()) return false;
  if (isSignedIn()) return true;
  if (!getItem('local', kRefreshTokenKey)) return false;
  if (!renewHook) return false;
  try {
    await renewHook(getItem('local', kSelectedOrgKey) ?? undefined);
    return true;
  } catch {
    return false;
  }
}

/** Follows the shell's session events with a resynchronisation each. */
export function followShellEvents(): () => void {
  if (!inShell()) return () => {};
  try {
    const run = () => {
      void resynchronise().catch(() => {});
    };
    const a = listenNow('corvex-identity-changed', run);
    const b = listenNow('corvex-session-changed', run);
    return () => {
      a();
      b();
    };
  } catch {
    return () => {};
  }
}

// ---------------------------------------------------------------------------------------------
// Sign out

export interface SignOutOptions {
  afterClear?: () => void | Promise<void>;
  /** Loads the page anew at a path; replaced in tests. */
  load?: (path: string) => void;
}

let pageLoader: (path: string) => void = () => {};
export function setPageLoader(fn: (path: string) => void): void {
  pageLoader = fn;
}

export async function signOut(target: string | null = '/login', opts: SignOutOptions = {}): Promise<void> {
  const first = bumpEpoch();
  // Noted before the local copy goes, so that the server can end this very session.
  const ending = getStoredTokens();
  const endingRefresh = ending?.refreshToken || getItem('local', kRefreshTokenKey) || '';
  await queueShellCall('clear_session_credential', {});
  if (epoch !== first) return;
  clearLocalTokens();
  const second = epoch;
  removeItem('local', kSelectedOrgKey);
  removeItem('local', kRefreshTokenKey);
  if (opts.afterClear) await opts.afterClear();
  if (epoch !== second) return;
  try {
    const headers: Record<string, string> = {};
    if (ending?.accessToken) headers.Authorization = `Bearer ${ending.accessToken}`;
    const init: RequestInit = { method: 'POST', credentials: 'include', headers };
    if (endingRefresh) {
      headers['Content-Type'] = 'application/json';
      init.body = JSON.stringify({ refreshToken: endingRefresh });
    }
    await fetch(apiBase() + '/auth/logout', init);
  } catch {
    // the server forgets the session on its own
  }
  if (target && epoch === second) (opts.load ?? pageLoader)(target);
}

/** Resets the in-memory state; tests only. */
export function resetSessionForTests(): void {
  epoch = 0;
  lastUserKey = undefined;
  queueTail = Promise.resolve();
  lastWrite = Promise.resolve();
  queued = 0;
}
