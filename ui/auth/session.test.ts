import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeShell, jwt, sharedFrom } from '../core/testing/fakeShell';
import {
  type TokenRecord,
  clearLocalTokens,
  followShellEvents,
  currentIdentity,
  decodeJwtPayload,
  getAccessToken,
  getDisplayName,
  getEnterpriseId,
  getScopes,
  getStoredTokens,
  hasAnyScope,
  isSignedIn,
  kDisplayNameKey,
  onTokensChanged,
  onUserChanged,
  publish,
  queueShellCall,
  readGuard,
  resetSessionForTests,
  resynchronise,
  signOut,
  storeTokens,
  storeTokensWithRollback,
  userKeyOf,
} from './session';

function rec(sub: string, org: string, over: Partial<TokenRecord> = {}): TokenRecord {
  return {
    accessToken: jwt({ sub, scopes: ['launcher:supply:read'] }),
    refreshToken: `rt-${sub}-${org}`,
    idToken: '',
    expiresAt: Date.now() + 3600_000,
    orgId: org,
    scopes: ['launcher:supply:read'],
    ...over,
  };
}

const cleanups: (() => void)[] = [];
beforeEach(() => {
  resetSessionForTests();
  vi.stubGlobal('fetch', vi.fn(async () => new Response(null, { status: 204 })));
});
afterEach(() => {
  while (cleanups.length) cleanups.pop()?.();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('tokens and identities', () => {
  it('computes user keys from the JWT subject and organisation', () => {
    expect(userKeyOf(jwt({ sub: 'u123' }), 'o456')).toBe('u123:o456');
    expect(userKeyOf(jwt({ sub: '用户' }), 'o1')).toBe('用户:o1');
    expect(userKeyOf('not-a-jwt', 'o456')).toBe(':o456');
    expect(userKeyOf(jwt({ sub: 'u1' }), '')).toBe('u1:');
    expect(decodeJwtPayload('a.%%%.c')).toBeNull();
  });

  it.each([
    ['10 s after expiry: still sent, not signed in', -10_000, true, false],
    ['40 s after expiry: nothing sent', -40_000, false, false],
    ['valid for a minute', 60_000, true, true],
  ])('%s', (_name, offset, sent, signedIn) => {
    storeTokens(rec('u1', 'o1', { expiresAt: Date.now() + offset }), null, false);
    expect(getAccessToken() != null).toBe(sent);
    expect(getEnterpriseId() != null).toBe(sent);
    expect(isSignedIn()).toBe(signedIn);
  });

  it('reads scopes from the record, else from the token, and tests them', () => {
    storeTokens(rec('u1', 'o1', { scopes: undefined, accessToken: jwt({ sub: 'u1', scope: 'a b' }) }), null, false);
    expect(getScopes()).toEqual(['a', 'b']);
    expect(hasAnyScope()).toBe(true);
    expect(hasAnyScope('x', 'b')).toBe(true);
    expect(hasAnyScope('x')).toBe(false);
    clearLocalTokens();
    expect(hasAnyScope()).toBe(false);
  });

  it('keeps the local session keys and display name in step with the record', () => {
    storeTokens(rec('u1', 'o1'), 'Acme · alice', false);
    expect(localStorage.getItem('refresh_token')).toBe('rt-u1-o1');
    expect(localStorage.getItem('selected_org_id')).toBe('o1');
    expect(localStorage.getItem('session_user_key')).toBe('u1:o1');
    expect(getDisplayName()).toBe('Acme · alice');
    clearLocalTokens();
    for (const k of ['refresh_token', 'selected_org_id', 'session_user_key', kDisplayNameKey]) {
      expect(localStorage.getItem(k)).toBeNull();
    }
    expect(getDisplayName()).toBe('用户');
    expect(currentIdentity()).toBeNull();
  });

  it('keeps calling listeners when one throws, and reports it', () => {
    const err = vi.spyOn(console, 'error').mockImplementation(() => {});
    const seen: (TokenRecord | null)[] = [];
    cleanups.push(onTokensChanged(() => {
      throw new Error('boom');
    }));
    cleanups.push(onTokensChanged((r) => seen.push(r)));
    storeTokens(rec('u1', 'o1'), null, false);
    expect(seen).toHaveLength(1);
    expect(err).toHaveBeenCalledWith('[auth] onTokensChanged handler error:', expect.any(Error));
  });
});

describe('shell queue', () => {
  it('retries a busy lock and succeeds on the third attempt', async () => {
    const shell = new FakeShell().install();
    shell.refuse('write_session_credential', 'session lock busy', 'session lock busy');
    const t0 = Date.now();
    await publish(rec('u1', 'o1'));
    expect(shell.callsOf('write_session_credential')).toHaveLength(3);
    expect(Date.now() - t0).toBeGreaterThanOrEqual(290);
    expect(shell.session?.refreshToken).toBe('rt-u1-o1');
  });

  it('fails with the busy text after three attempts', async () => {
    const shell = new FakeShell().install();
    shell.refuse('write_session_credential', 'session lock busy', 'session lock busy', 'session lock busy');
    await expect(publish(rec('u1', 'o1'))).rejects.toThrow('session lock busy');
    expect(shell.callsOf('write_session_credential')).toHaveLength(3);
  });

  it.each([
    ['unknown command write_session_credential', true],
    ['Command write_session_credential NOT FOUND', true],
    ['not found: the command', true],
    ['session changed', false],
    ['session io: disk full', false],
  ])('treats "%s" as a missing command: %s', async (text, missing) => {
    const shell = new FakeShell().install();
    shell.refuse('write_session_credential', text);
    const p = publish(rec('u1', 'o1'));
    if (missing) await expect(p).resolves.toBeUndefined();
    else await expect(p).rejects.toThrow(text);
    expect(shell.callsOf('write_session_credential')).toHaveLength(1);
  });

  it('runs calls one after another, a failure not stopping the next', async () => {
    const shell = new FakeShell().install();
    const order: string[] = [];
    let release!: () => void;
    shell.overrides.set('write_session_credential', () => {
      order.push('write-start');
      return new Promise<void>((r) => {
        release = () => {
          order.push('write-end');
          r();
        };
      });
    });
    shell.refuse('clear_session_credential', 'session io: nope');
    const a = queueShellCall('write_session_credential', {});
    const b = queueShellCall('clear_session_credential', {});
    const c = queueShellCall('write_session_credential', {});
    await Promise.resolve();
    await new Promise((r) => setTimeout(r, 5));
    expect(shell.calls.map((x) => x.name)).toEqual(['write_session_credential']);
    release();
    await a;
    await expect(b).rejects.toThrow('session io: nope');
    await new Promise((r) => setTimeout(r, 5));
    release();
    await c;
    expect(order).toEqual(['write-start', 'write-end', 'write-start', 'write-end']);
  });

  it('outside the shell every call succeeds without doing anything', async () => {
    await expect(queueShellCall('clear_session_credential')).resolves.toBeUndefined();
    await expect(readGuard(true)).resolves.toBeNull();
  });
});

describe('store with rollback', () => {
  it('restores exactly the previous tokens and display names when the shell refuses', async () => {
    const shell = new FakeShell().install();
    const before = rec('u1', 'o1');
    storeTokens(before, null, false);
    sessionStorage.setItem(kDisplayNameKey, 'Acme · alice');
    localStorage.removeItem(kDisplayNameKey);
    const snapshot = { ...localStorage };
    const seen: (TokenRecord | null)[] = [];
    cleanups.push(onTokensChanged((r) => seen.push(r)));
    shell.refuse('write_session_credential', 'session changed');

    await expect(storeTokensWithRollback(rec('u2', 'o2'), 'Beta · bob')).rejects.toThrow('session changed');

    expect(getStoredTokens()).toEqual(before);
    expect(sessionStorage.getItem(kDisplayNameKey)).toBe('Acme · alice');
    expect(localStorage.getItem(kDisplayNameKey)).toBeNull();
    expect({ ...localStorage }).toEqual(snapshot);
    expect(seen.at(-1)).toEqual(before);
  });

  it('clears the tokens when there were none before', async () => {
    const shell = new FakeShell().install();
    shell.refuse('write_session_credential', 'session changed');
    await expect(storeTokensWithRollback(rec('u2', 'o2'), 'Beta · bob')).rejects.toThrow('session changed');
    expect(getStoredTokens()).toBeNull();
    expect(sessionStorage.getItem(kDisplayNameKey)).toBeNull();
    expect(localStorage.getItem('refresh_token')).toBeNull();
  });

  it('publishes and keeps the tokens when the shell accepts', async () => {
    const shell = new FakeShell().install();
    await storeTokensWithRollback(rec('u2', 'o2'), 'Beta · bob');
    expect(shell.session?.userKey).toBe('u2:o2');
    expect(shell.callsOf('write_session_credential')[0].args).toMatchObject({
      idToken: null,
      orgId: 'o2',
      scopes: ['launcher:supply:read'],
      updatedBy: 'localhost',
    });
    expect(shell.callsOf('write_session_credential')[0].args).not.toHaveProperty('expectedSession');
    expect(getDisplayName()).toBe('Beta · bob');
  });
});

describe('resynchronise', () => {
  it('after an explicit sign-out elsewhere clears the local tokens and answers no', async () => {
    const shell = new FakeShell().install();
    storeTokens(rec('u1', 'o1'), null, false);
    shell.marker = true;
    await expect(resynchronise()).resolves.toBe(false);
    expect(getStoredTokens()).toBeNull();
    expect(shell.callsOf('write_session_credential')).toHaveLength(0);
  });

  it('publishes local tokens with the empty guard only, which a sign-out marker refuses', async () => {
    const shell = new FakeShell().install();
    storeTokens(rec('u1', 'o1'), null, false);
    await expect(resynchronise()).resolves.toBe(true);
    expect(shell.callsOf('write_session_credential')[0].args.expectedSession).toEqual({
      accessToken: null,
      refreshToken: null,
      userKey: null,
      updatedAt: null,
    });
    expect(shell.session?.userKey).toBe('u1:o1');

    // Another program signed out explicitly; the stale page tries to publish again.
    shell.session = null;
    shell.marker = true;
    await expect(publish(rec('u1', 'o1'), { accessToken: null, refreshToken: null, userKey: null, updatedAt: null })).rejects.toThrow(
      'session changed',
    );
    expect(shell.marker).toBe(true);
  });

  it('adopts another user of the shared session and tells user listeners once', async () => {
    const shell = new FakeShell().install();
    storeTokens(rec('alice', 'o1'), 'alice', false);
    const changes: [string | null, string | null][] = [];
    cleanups.push(onUserChanged((next, prev) => changes.push([next, prev])));
    const bob = rec('bob', 'o2');
    shell.session = sharedFrom(bob, { userKey: 'bob:o2', updatedAt: 5, updatedBy: 'launcher' });

    cleanups.push(followShellEvents());
    await new Promise((r) => setTimeout(r, 0));
    shell.emit('corvex-identity-changed', 'bob:o2');
    await vi.waitFor(() => expect(getStoredTokens()?.refreshToken).toBe('rt-bob-o2'));

    expect(changes).toEqual([['bob:o2', 'alice:o1']]);
    expect(getStoredTokens()).toEqual({ ...bob, idToken: '' });
    expect(sessionStorage.getItem(kDisplayNameKey)).toBeNull();
    expect(shell.callsOf('write_session_credential')).toHaveLength(0);
  });

  it('changes nothing for the page\'s own write reported back', async () => {
    const shell = new FakeShell().install();
    await storeTokensWithRollback(rec('u1', 'o1'));
    const seen: unknown[] = [];
    cleanups.push(onTokensChanged((r) => seen.push(r)));
    const mine = getStoredTokens();
    shell.session = { ...shell.session!, idToken: null };
    await expect(resynchronise()).resolves.toBe(true);
    expect(seen).toHaveLength(0);
    expect(getStoredTokens()).toEqual(mine);
  });

  it('renews from the remembered refresh token after a restart', async () => {
    new FakeShell().install();
    localStorage.setItem('refresh_token', 'rt-old');
    localStorage.setItem('selected_org_id', 'o9');
    const fetchMock = vi.fn(async () =>
      Response.json({ access_token: jwt({ sub: 'u9' }), refresh_token: 'rt-new', expires_in: 3600, org_id: 'o9' }),
    );
    vi.stubGlobal('fetch', fetchMock);
    await import('./renew');
    await expect(resynchronise()).resolves.toBe(true);
    const init = (fetchMock.mock.calls[0] as unknown as [string, RequestInit])[1];
    expect(JSON.parse(String(init.body))).toEqual({
      organizationId: 'o9',
      refreshToken: 'rt-old',
    });
    expect(getStoredTokens()?.refreshToken).toBe('rt-new');
  });
});

describe('sign out', () => {
  it('clears the shared session, the local tokens, tells the server and loads /login', async () => {
    const shell = new FakeShell().install();
    await storeTokensWithRollback(rec('u1', 'o1'), 'n');
    const load = vi.fn();
    await signOut('/login', { load });
    expect(shell.marker).toBe(true);
    expect(getStoredTokens()).toBeNull();
    expect(localStorage.getItem('refresh_token')).toBeNull();
    const [url, init] = vi.mocked(fetch).mock.calls[0] as unknown as [string, RequestInit];
    expect(url).toBe('http://localhost:4200/api/v1/auth/logout');
    expect(init).toMatchObject({ method: 'POST', credentials: 'include' });
    // The server is told which session ends, so its refresh token stops working.
    expect(new Headers(init.headers).get('Authorization')).toMatch(/^Bearer ey/);
    expect(JSON.parse(String(init.body))).toEqual({ refreshToken: 'rt-u1-o1' });
    expect(load).toHaveBeenCalledWith('/login');
  });

  it('keeps the tokens when the shell stays busy', async () => {
    const shell = new FakeShell().install();
    storeTokens(rec('u1', 'o1'), null, false);
    shell.refuse('clear_session_credential', 'session lock busy', 'session lock busy', 'session lock busy');
    const load = vi.fn();
    await expect(signOut('/login', { load })).rejects.toThrow('session lock busy');
    expect(getStoredTokens()?.refreshToken).toBe('rt-u1-o1');
    expect(load).not.toHaveBeenCalled();
  });
});

describe('degraded environments', () => {
  it('a shell without the session commands lets every bridge call succeed silently', async () => {
    const shell = new FakeShell().install();
    for (const name of ['read_session_credential', 'write_session_credential', 'clear_session_credential']) {
      shell.overrides.set(name, () => {
        throw new Error(`Command ${name} not found`);
      });
    }
    await expect(storeTokensWithRollback(rec('u1', 'o1'), 'n')).resolves.toBeUndefined();
    expect(getStoredTokens()?.refreshToken).toBe('rt-u1-o1');
    await expect(readGuard(false)).resolves.toBeNull();
    await expect(resynchronise()).resolves.toBe(true);
    const load = vi.fn();
    await expect(signOut('/login', { load })).resolves.toBeUndefined();
    expect(getStoredTokens()).toBeNull();
    expect(load).toHaveBeenCalledWith('/login');
  });

  it('skips a local storage that throws and keeps working from session storage', () => {
    const broken = {
      getItem: () => {
        throw new Error('denied');
      },
      setItem: () => {
        throw new Error('denied');
      },
      removeItem: () => {
        throw new Error('denied');
      },
    };
    const original = Object.getOwnPropertyDescriptor(window, 'localStorage');
    Object.defineProperty(window, 'localStorage', { configurable: true, get: () => broken });
    try {
      storeTokens(rec('u1', 'o1'), 'Acme · alice', false);
      expect(isSignedIn()).toBe(true);
      expect(getDisplayName()).toBe('Acme · alice');
      expect(currentIdentity()).toBe('u1:o1');
      clearLocalTokens();
      expect(getStoredTokens()).toBeNull();
      expect(currentIdentity()).toBeNull();
    } finally {
      if (original) Object.defineProperty(window, 'localStorage', original);
      else delete (window as unknown as { localStorage?: Storage }).localStorage;
    }
  });
});

