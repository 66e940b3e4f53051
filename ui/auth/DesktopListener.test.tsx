import { act, render, screen, waitFor } from '@testing-library/react';
import { useEffect } from 'react';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeShell, jwt } from '../core/testing/fakeShell';
import { DesktopListener } from './DesktopListener';
import { RebuildLayer } from './RebuildLayer';
import { getStoredTokens, resetSessionForTests, setDefaultProductId, storeTokens } from './session';
import { exchangeSsoTicket } from './signIn';

const seen: string[] = [];
function Where() {
  const loc = useLocation();
  useEffect(() => {
    seen.push(loc.pathname + loc.search);
  }, [loc]);
  return <div data-testid="where">{loc.pathname + loc.search}</div>;
}

function renderListener(start = '/login') {
  return render(
    <MemoryRouter initialEntries={[start]}>
      <DesktopListener />
      <Routes>
        <Route path="*" element={<Where />} />
      </Routes>
    </MemoryRouter>,
  );
}

beforeEach(() => {
  resetSessionForTests();
  setDefaultProductId('supply');
  seen.length = 0;
});
afterEach(() => vi.unstubAllGlobals());

describe('desktop listener', () => {
  it('redeems queued hand-offs, then goes to /', async () => {
    const shell = new FakeShell().install();
    let queued = ['', 'ticket-1'];
    shell.overrides.set('take_pending_launcher_handoffs', () => {
      const all = queued;
      queued = [];
      return all;
    });
    vi.stubGlobal(
      'fetch',
      vi.fn(async () =>
        Response.json({ access_token: jwt({ sub: 'u1' }), refresh_token: 'rt', expires_in: 600, org_id: 'o1', scopes: ['platform:admin'] }),
      ),
    );
    renderListener();
    await waitFor(() => expect(screen.getByTestId('where').textContent).toBe('/'));
    expect(vi.mocked(fetch)).toHaveBeenCalledTimes(1);
    expect(getStoredTokens()?.refreshToken).toBe('rt');
  });

  it('opens queued and announced single-sign-on results', async () => {
    const shell = new FakeShell().install();
    shell.overrides.set('take_pending_sso_results', () => ['ok=1&ticket=a', '']);
    renderListener();
    await waitFor(() => expect(seen).toContain('/sso/result?ok=1&ticket=a'));
    shell.emit('sso-result', 'ok=1&ticket=b');
    await waitFor(() => expect(screen.getByTestId('where').textContent).toBe('/sso/result?ok=1&ticket=b'));
    shell.emit('sso-result', '');
    await waitFor(() => expect(screen.getByTestId('where').textContent).toBe('/sso/result'));
  });

  it('does not reopen a result whose ticket this window already exchanged (the queued copy after the reload)', async () => {
    sessionStorage.clear();
    vi.stubGlobal(
      'fetch',
      vi.fn(async () =>
        Response.json({ access_token: jwt({ sub: 'u1' }), refresh_token: 'rt', expires_in: 600, org_id: 'o1', scopes: ['platform:admin'] }),
      ),
    );
    await exchangeSsoTicket('spent');
    const shell = new FakeShell().install();
    shell.overrides.set('take_pending_sso_results', () => ['ok=1&ticket=spent', 'ok=1&ticket=fresh']);
    renderListener('/dashboard');
    await waitFor(() => expect(seen).toContain('/sso/result?ok=1&ticket=fresh'));
    shell.emit('sso-result', 'ok=1&ticket=spent');
    await new Promise((r) => setTimeout(r, 10));
    expect(seen).not.toContain('/sso/result?ok=1&ticket=spent');
    expect(screen.getByTestId('where').textContent).toBe('/sso/result?ok=1&ticket=fresh');
  });

  it('stays put when an announced hand-off is refused', async () => {
    const shell = new FakeShell().install();
    vi.stubGlobal('fetch', vi.fn(async () => Response.json({ message: 'no' }, { status: 400 })));
    renderListener('/login');
    await new Promise((r) => setTimeout(r, 10));
    shell.emit('launcher-handoff', 'ticket-2');
    await waitFor(() => expect(vi.mocked(fetch)).toHaveBeenCalledTimes(1));
    await new Promise((r) => setTimeout(r, 10));
    expect(screen.getByTestId('where').textContent).toBe('/login');
  });
});

describe('rebuild layer', () => {
  it('re-creates everything below it when the user changes, not on a renewal', () => {
    let mounts = 0;
    function Child() {
      useEffect(() => {
        mounts += 1;
      }, []);
      return null;
    }
    render(
      <RebuildLayer>
        <Child />
      </RebuildLayer>,
    );
    expect(mounts).toBe(1);
    const rec = (sub: string, rt: string) => ({
      accessToken: jwt({ sub }),
      refreshToken: rt,
      idToken: '',
      expiresAt: Date.now() + 60_000,
      orgId: 'o1',
    });
    act(() => storeTokens(rec('alice', 'a1'), null, false));
    expect(mounts).toBe(2);
    act(() => storeTokens(rec('alice', 'a2'), null, false));
    expect(mounts).toBe(2);
    act(() => storeTokens(rec('bob', 'b1'), null, false));
    expect(mounts).toBe(3);
  });
});
