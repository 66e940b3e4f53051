import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeShell, jwt, sharedFrom } from '../core/testing/fakeShell';
import {
  checkProductScope,
  kNotAuthorised,
  kSessionExpired,
  redeemHandoff,
  renew,
  resetRenewalsForTests,
} from './renew';
import { type TokenRecord, getStoredTokens, resetSessionForTests, setDefaultProductId, storeTokens } from './session';

function rec(sub: string, org: string, over: Partial<TokenRecord> = {}): TokenRecord {
  return {
    accessToken: jwt({ sub }),
    refreshToken: `rt-${sub}-1`,
    idToken: 'id-1',
    expiresAt: Date.now() + 10_000,
    orgId: org,
    scopes: ['launcher:supply:read'],
    ...over,
  };
}

function tokenReply(sub: string, org: string, over: Record<string, unknown> = {}) {
  return {
    access_token: jwt({ sub }),
    refresh_token: `rt-${sub}-new`,
    id_token: 'id-new',
    expires_in: 3600,
    org_id: org,
    scopes: ['launcher:supply:read'],
    ...over,
  };
}

type Route = (body: Record<string, unknown>) => Response | Promise<Response>;
function mockServer(routes: Record<string, Route>) {
  const calls: { path: string; body: Record<string, unknown> }[] = [];
  const fetchMock = vi.fn(async (url: string, init?: RequestInit) => {
    const path = new URL(url).pathname.replace(/^\/api\/v1/, '');
    const body = init?.body ? (JSON.parse(String(init.body)) as Record<string, unknown>) : {};
    calls.push({ path, body });
    const route = routes[path];
    if (!route) return new Response('{}', { status: 404 });
    return route(body);
  });
  vi.stubGlobal('fetch', fetchMock);
  return calls;
}

beforeEach(() => {
  resetSessionForTests();
  resetRenewalsForTests();
  setDefaultProductId('supply');
});
afterEach(() => {
  vi.unstubAllGlobals();
});

describe('product scope check', () => {
  it.each([
    [['platform:admin'], 'supply', true],
    [['launcher:supply:read'], 'supply', true],
    [['launcher:other:read', 'supply:read'], 'supply', false],
    [[], 'supply', false],
    [[], '', true],
    [[], 'launcher', true],
  ])('scopes %j for %s → %s', (scopes, product, ok) => {
    const run = () => checkProductScope(scopes, product);
    if (ok) expect(run).not.toThrow();
    else expect(run).toThrow(kNotAuthorised);
  });
});

describe('renew', () => {
  it('shares one request between concurrent callers', async () => {
    storeTokens(rec('u1', 'o1'), null, false);
    let release!: () => void;
    const gate = new Promise<void>((r) => (release = r));
    const calls = mockServer({
      '/auth/refresh': async () => {
        await gate;
        return Response.json(tokenReply('u1', 'o1'));
      },
    });
    const a = renew();
    const b = renew('o1');
    release();
    const [ra, rb] = await Promise.all([a, b]);
    expect(calls.filter((c) => c.path === '/auth/refresh')).toHaveLength(1);
    expect(calls[0].body).toEqual({ organizationId: 'o1', refreshToken: 'rt-u1-1' });
    expect(ra).toBe(rb);
    expect(getStoredTokens()).toMatchObject({ refreshToken: 'rt-u1-new', idToken: 'id-new', orgId: 'o1' });
  });

  it('runs separately once the tokens changed in between', async () => {
    storeTokens(rec('u1', 'o1'), null, false);
    const calls = mockServer({ '/auth/refresh': () => Response.json(tokenReply('u1', 'o1')) });
    const a = renew();
    storeTokens(rec('u1', 'o1'), null, false);
    const b = renew();
    await Promise.allSettled([a, b]);
    expect(calls.filter((c) => c.path === '/auth/refresh')).toHaveLength(2);
  });

  it('adopts tokens another program renewed a moment ago without any request', async () => {
    const shell = new FakeShell().install();
    storeTokens(rec('u1', 'o1'), null, false);
    const fresh = rec('u1', 'o1', { refreshToken: 'rt-by-launcher', expiresAt: Date.now() + 3600_000 });
    shell.session = sharedFrom(fresh, { userKey: 'u1:o1', updatedAt: 7, updatedBy: 'launcher' });
    const calls = mockServer({});
    const got = await renew();
    expect(calls).toHaveLength(0);
    expect(got.refreshToken).toBe('rt-by-launcher');
    expect(got.idToken).toBe('id-1');
    expect(getStoredTokens()?.refreshToken).toBe('rt-by-launcher');
  });

  it('after a 401 adopts the fresher tokens another program published meanwhile', async () => {
    const shell = new FakeShell().install();
    const mine = rec('u1', 'o1');
    storeTokens(mine, null, false);
    shell.session = sharedFrom(mine, { userKey: 'u1:o1', updatedAt: 3, updatedBy: 'page' });
    const calls = mockServer({
      '/auth/refresh': () => {
        // The launcher renewed first; our refresh token is now spent.
        shell.session = {
          ...shell.session!,
          refreshToken: 'rt-launcher',
          expiresAt: Date.now() + 3600_000,
          updatedAt: 4,
        };
        return Response.json({ message: 'refresh token used' }, { status: 401 });
      },
    });
    const got = await renew();
    expect(calls.filter((c) => c.path === '/auth/refresh')).toHaveLength(1);
    expect(got.refreshToken).toBe('rt-launcher');
    expect(getStoredTokens()?.refreshToken).toBe('rt-launcher');
    expect(localStorage.getItem('refresh_token')).toBe('rt-launcher');
  });

  it('a 401 with nothing fresher signs out locally', async () => {
    storeTokens(rec('u1', 'o1'), null, false);
    mockServer({ '/auth/refresh': () => new Response('{}', { status: 401 }) });
    await expect(renew()).rejects.toThrow(kSessionExpired);
    expect(getStoredTokens()).toBeNull();
    expect(localStorage.getItem('refresh_token')).toBeNull();
  });

  it('other failures keep the tokens and name the status', async () => {
    storeTokens(rec('u1', 'o1'), null, false);
    mockServer({ '/auth/refresh': () => new Response('oops', { status: 503 }) });
    await expect(renew()).rejects.toThrow('会话续期暂时失败（HTTP 503），请稍后重试');
    expect(getStoredTokens()?.refreshToken).toBe('rt-u1-1');
  });

  it('publishes with the guard of the session it read and resynchronises when refused', async () => {
    const shell = new FakeShell().install();
    const mine = rec('u1', 'o1');
    storeTokens(mine, null, false);
    shell.session = sharedFrom(mine, { userKey: 'u1:o1', updatedAt: 3, updatedBy: 'page' });
    mockServer({
      '/auth/refresh': () => {
        // Someone else rewrote the session (same tokens, newer write) while our request ran.
        shell.session = { ...shell.session!, updatedAt: 9 };
        return Response.json(tokenReply('u1', 'o1'));
      },
    });
    await expect(renew()).rejects.toThrow('session changed');
    const write = shell.callsOf('write_session_credential')[0];
    expect(write.args.expectedSession).toEqual({
      accessToken: mine.accessToken,
      refreshToken: mine.refreshToken,
      userKey: 'u1:o1',
      updatedAt: 3,
    });
    expect(shell.callsOf('read_session_credential').length).toBeGreaterThanOrEqual(3);
    expect(getStoredTokens()?.refreshToken).toBe('rt-u1-1');
  });
});

describe('launcher hand-off', () => {
  it('signs in with a ticket and publishes with the guard', async () => {
    const shell = new FakeShell().install();
    const calls = mockServer({ '/auth/launcher-handoff': () => Response.json(tokenReply('alice', 'o1')) });
    await expect(redeemHandoff('t'.repeat(40))).resolves.toBe(true);
    expect(calls[0].body).toEqual({ ticket: 't'.repeat(40), productId: 'supply' });
    expect(shell.session?.userKey).toBe('alice:o1');
    expect(getStoredTokens()?.refreshToken).toBe('rt-alice-new');
  });

  it('is refused when another user holds the shared session', async () => {
    const shell = new FakeShell().install();
    const bob = rec('bob', 'o2');
    shell.session = sharedFrom(bob, { userKey: 'bob:o2', updatedAt: 3, updatedBy: 'launcher' });
    mockServer({ '/auth/launcher-handoff': () => Response.json(tokenReply('alice', 'o1')) });
    await expect(redeemHandoff('ticket')).resolves.toBe(false);
    expect(shell.callsOf('write_session_credential')).toHaveLength(0);
    expect(shell.session?.refreshToken).toBe(bob.refreshToken);
    expect(getStoredTokens()).toBeNull();
  });

  it.each([
    ['an expiry in the past', { expires_at: Date.now() - 1000 }],
    ['no organisation', { org_id: '' }],
    ['no product scope', { scopes: ['launcher:other:read'] }],
  ])('is refused for %s', async (_name, over) => {
    new FakeShell().install();
    mockServer({ '/auth/launcher-handoff': () => Response.json(tokenReply('alice', 'o1', over)) });
    await expect(redeemHandoff('ticket')).resolves.toBe(false);
    expect(getStoredTokens()).toBeNull();
  });

  it('takes expires_at in milliseconds over expires_in', async () => {
    new FakeShell().install();
    const at = Date.now() + 120_000;
    mockServer({ '/auth/launcher-handoff': () => Response.json(tokenReply('alice', 'o1', { expires_at: at })) });
    await expect(redeemHandoff('ticket')).resolves.toBe(true);
    expect(getStoredTokens()?.expiresAt).toBe(at);
  });

  it('answers false when the server refuses the ticket', async () => {
    new FakeShell().install();
    mockServer({ '/auth/launcher-handoff': () => Response.json({ message: 'bad ticket' }, { status: 400 }) });
    await expect(redeemHandoff('ticket')).resolves.toBe(false);
  });
});
