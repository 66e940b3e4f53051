import { render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { jwt } from '../core/testing/fakeShell';
import { renderAt, testI18n } from '../core/testing/render';
import { I18nextProvider } from 'react-i18next';
import { MemoryRouter } from 'react-router';
import { SsoResultScreen } from './SsoResultScreen';
import { getDisplayName, getStoredTokens, resetSessionForTests, setDefaultProductId } from './session';

const loads = vi.hoisted(() => [] as string[]);
vi.mock('../app/pageLoad', () => ({ loadAsNewPage: (p: string) => loads.push(p) }));

function server(reply: () => Response) {
  const fetchMock = vi.fn(async () => reply());
  vi.stubGlobal('fetch', fetchMock);
  return fetchMock;
}

const tokens = (over: Record<string, unknown> = {}) => () =>
  Response.json({
    access_token: jwt({ sub: 'alice' }),
    refresh_token: 'rt',
    expires_in: 600,
    org_id: 'o1',
    scopes: ['platform:admin'],
    email: 'alice@acme.test',
    ...over,
  });

beforeEach(() => {
  resetSessionForTests();
  setDefaultProductId('supply');
  loads.length = 0;
});
afterEach(() => vi.unstubAllGlobals());

describe('single-sign-on result', () => {
  it('exchanges a ticket once for two screens and reloads at returnTo', async () => {
    const fetchMock = server(tokens());
    const i18n = testI18n();
    const url = '/sso/result?ok=1&ticket=t-1&returnTo=%2Fpurchase-orders';
    render(
      <I18nextProvider i18n={i18n}>
        <MemoryRouter initialEntries={[url]}>
          <SsoResultScreen />
        </MemoryRouter>
        <MemoryRouter initialEntries={[url]}>
          <SsoResultScreen />
        </MemoryRouter>
      </I18nextProvider>,
    );
    await waitFor(() => expect(loads).toEqual(['/purchase-orders', '/purchase-orders']));
    expect(fetchMock).toHaveBeenCalledTimes(1);
    const [u, init] = fetchMock.mock.calls[0] as unknown as [string, RequestInit];
    expect(u).toMatch(/\/api\/v1\/auth\/sso\/exchange$/);
    expect(JSON.parse(String(init.body))).toEqual({ ticket: 't-1', productId: 'supply' });
    expect(getStoredTokens()).toMatchObject({ refreshToken: 'rt', orgId: 'o1', scopes: ['platform:admin'] });
    expect(getDisplayName()).toBe('alice@acme.test');
  });

  it('goes to / when the answer names an enterprise', async () => {
    server(tokens({ enterprise_id: 'e1' }));
    renderAt(<SsoResultScreen />, '/sso/result?ok=1&ticket=t-2&returnTo=%2Fx');
    await waitFor(() => expect(loads).toEqual(['/']));
  });

  it.each([
    ['a failed result', '/sso/result?ok=0&reason=denied&email=a%40b.c', 'SSO 登录失败', 'a@b.c'],
    ['a result without ticket', '/sso/result?ok=1', 'SSO 登录失败', null],
  ])('shows the error view for %s', async (_n, url, text, email) => {
    const fetchMock = server(tokens());
    renderAt(<SsoResultScreen />, url);
    expect(await screen.findByText(text)).toBeTruthy();
    if (email) expect(screen.getByText(email)).toBeTruthy();
    screen.getByRole('button', { name: '返回登录' }).click();
    expect(loads).toEqual(['/login']);
    expect(fetchMock).not.toHaveBeenCalled();
  });

  it.each([
    ['the server message', () => Response.json({ message: 'ticket expired' }, { status: 400 }), 'ticket expired'],
    ['HTTP and the status', () => new Response('', { status: 502 }), 'HTTP 502'],
    ['the authorisation text', tokens({ scopes: [] }), '当前账号未获授权使用此应用，请联系管理员单独授权。'],
  ])('shows %s when the exchange fails', async (_n, reply, text) => {
    server(reply);
    renderAt(<SsoResultScreen />, `/sso/result?ok=1&ticket=${encodeURIComponent(text)}`);
    expect(await screen.findByText(text)).toBeTruthy();
    expect(getStoredTokens()).toBeNull();
    expect(loads).toEqual([]);
  });

  it('shows an account-linking result with a way back', async () => {
    const fetchMock = server(tokens());
    renderAt(<SsoResultScreen />, '/sso/result?ok=1&reason=linked&returnTo=%2Fsuppliers');
    expect(await screen.findByText('账号已关联,可返回继续使用')).toBeTruthy();
    screen.getByRole('button', { name: '返回' }).click();
    expect(loads).toEqual(['/suppliers']);
    expect(fetchMock).not.toHaveBeenCalled();
  });
});
