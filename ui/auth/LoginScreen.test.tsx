import { act, fireEvent, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { jwt } from '../core/testing/fakeShell';
import { renderAt } from '../core/testing/render';
import { LoginScreen } from './LoginScreen';
import { setLoginError } from './loginError';
import { readHistory, rememberLogin } from './loginHistory';
import { getDisplayName, getStoredTokens, resetSessionForTests, setDefaultProductId } from './session';

interface Call {
  path: string;
  query: string;
  body: Record<string, unknown> | null;
}

function server(routes: Record<string, (body: Record<string, unknown> | null) => Response>) {
  const calls: Call[] = [];
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string, init?: RequestInit) => {
      const u = new URL(url);
      const path = u.pathname.replace(/^\/api\/v1/, '');
      const body = init?.body ? (JSON.parse(String(init.body)) as Record<string, unknown>) : null;
      calls.push({ path, query: u.search, body });
      const r = routes[path];
      return r ? r(body) : Response.json({ enforced: false });
    }),
  );
  return calls;
}

const okLogin = (scopes: string[] = ['launcher:supply:read']) => () =>
  Response.json({
    access_token: jwt({ sub: 'alice' }),
    refresh_token: 'rt',
    expires_in: 3600,
    org_id: 'o1',
    scopes,
  });

function fill(label: string, value: string) {
  fireEvent.change(screen.getByLabelText(label), { target: { value } });
}

beforeEach(() => {
  resetSessionForTests();
  setDefaultProductId('supply');
  setLoginError('');
});
afterEach(() => {
  vi.unstubAllGlobals();
});

describe('sign-in screen', () => {
  it('signs in, sends the password as typed, remembers the company and asks to save the password', async () => {
    const calls = server({ '/auth/headless-login': okLogin() });
    renderAt(<LoginScreen />, '/login');
    fill('公司名称', '  Acme ');
    fill('用户名', 'alice ');
    fill('密码', ' pw ');
    fireEvent.click(screen.getByRole('button', { name: '登录' }));
    await screen.findByTestId('home');
    const login = calls.find((c) => c.path === '/auth/headless-login');
    expect(login?.body).toEqual({ companyName: 'Acme', username: 'alice', password: ' pw ', productId: 'supply' });
    expect(getStoredTokens()).toMatchObject({ refreshToken: 'rt', orgId: 'o1', idToken: '' });
    expect(getDisplayName()).toBe('Acme · alice');
    expect(readHistory().records).toEqual([{ company: 'Acme', username: 'alice' }]);
    expect((await screen.findAllByText('是否保存密码到本设备？')).length).toBeGreaterThan(0);
  });

  it.each([
    ['a password of spaces only', 'Acme', 'alice', '   '],
    ['a user name of spaces only', 'Acme', '  ', 'pw'],
  ])('rejects %s without a request', async (_n, c, u, p) => {
    const calls = server({ '/auth/headless-login': okLogin() });
    renderAt(<LoginScreen />, '/login');
    fill('公司名称', c);
    fill('用户名', u);
    fill('密码', p);
    fireEvent.click(screen.getByRole('button', { name: '登录' }));
    expect(await screen.findByRole('alert')).toHaveProperty('textContent', '请填写所有字段');
    expect(calls.filter((x) => x.path === '/auth/headless-login')).toHaveLength(0);
  });

  it.each([
    ['the server message', () => Response.json({ message: '用户名或密码错误' }, { status: 401 }), '用户名或密码错误'],
    ['the fallback text', () => new Response('', { status: 500 }), '登录失败，请检查公司名称、用户名和密码'],
    ['the authorisation text', okLogin(['launcher:other:read']), '当前账号未获授权使用此应用，请联系管理员单独授权。'],
  ])('shows %s on failure and stores nothing', async (_n, reply, text) => {
    server({ '/auth/headless-login': reply });
    renderAt(<LoginScreen />, '/login');
    fill('公司名称', 'Acme');
    fill('用户名', 'alice');
    fill('密码', 'pw');
    fireEvent.click(screen.getByRole('button', { name: '登录' }));
    expect((await screen.findByRole('alert')).textContent).toBe(text);
    expect(getStoredTokens()).toBeNull();
    expect(readHistory().records).toEqual([]);
  });

  it('checks enforcement 600 ms after the last change and hides the password form when enforced', async () => {
    const calls = server({
      '/auth/sso/enforce-status': () => Response.json({ enforced: true, provider: 'feishu' }),
    });
    renderAt(<LoginScreen />, '/login');
    fill('公司名称', 'Ac');
    await act(() => new Promise((r) => setTimeout(r, 300)));
    fill('公司名称', 'Acme Ltd');
    await act(() => new Promise((r) => setTimeout(r, 500)));
    expect(calls.filter((c) => c.path === '/auth/sso/enforce-status')).toHaveLength(0);
    await screen.findByText('该企业已启用强制 SSO 登录,请使用下方第三方账号登录');
    const checks = calls.filter((c) => c.path === '/auth/sso/enforce-status');
    expect(checks).toHaveLength(1);
    expect(checks[0].query).toBe('?company=Acme%20Ltd');
    expect(screen.queryByLabelText('密码')).toBeNull();
  });

  it('fills the remembered user name for the exact company only', async () => {
    server({});
    rememberLogin('Acme', 'alice');
    renderAt(<LoginScreen />, '/login');
    expect((screen.getByLabelText('用户名') as HTMLInputElement).value).toBe('alice');
    fill('公司名称', 'acme');
    expect((screen.getByLabelText('用户名') as HTMLInputElement).value).toBe('');
    fill('公司名称', 'Acme');
    expect((screen.getByLabelText('用户名') as HTMLInputElement).value).toBe('alice');
  });

  it('asks for a company before single sign-on', async () => {
    server({});
    const assign = vi.fn();
    vi.stubGlobal('location', { ...window.location, assign, origin: 'http://localhost:3000' });
    renderAt(<LoginScreen />, '/login');
    fireEvent.click(screen.getByRole('button', { name: '使用飞书登录' }));
    expect((await screen.findByRole('alert')).textContent).toBe('请先输入公司名称,再使用第三方账号登录');
    expect(assign).not.toHaveBeenCalled();
    fill('公司名称', ' Acme ');
    fireEvent.click(screen.getByRole('button', { name: '使用钉钉登录' }));
    await waitFor(() => expect(assign).toHaveBeenCalledTimes(1));
    const target = new URL(assign.mock.calls[0][0] as string);
    expect(target.pathname).toBe('/api/v1/auth/sso/dingtalk/authorize');
    expect(Object.fromEntries(target.searchParams)).toEqual({ returnTo: 'http://localhost:3000', slug: 'Acme', app: 'supply' });
    expect(screen.getByRole('button', { name: '使用飞书登录' })).toHaveProperty('disabled', true);
  });

  it('drops an enforcement answer for a company that has since changed', async () => {
    let releaseAcme!: () => void;
    const calls = server({
      '/auth/sso/enforce-status': () => Response.json({ enforced: false }),
    });
    const plain = vi.mocked(fetch).getMockImplementation()!;
    vi.mocked(fetch).mockImplementation(async (url, init) => {
      if (String(url).includes('company=Acme')) {
        await new Promise<void>((r) => (releaseAcme = r));
        return Response.json({ enforced: true });
      }
      return plain(url, init);
    });
    renderAt(<LoginScreen />, '/login');
    fill('公司名称', 'Acme');
    await act(() => new Promise((r) => setTimeout(r, 700)));
    fill('公司名称', 'Beta');
    await act(async () => {
      releaseAcme();
      await new Promise((r) => setTimeout(r, 700));
    });
    expect(screen.queryByText('该企业已启用强制 SSO 登录,请使用下方第三方账号登录')).toBeNull();
    expect(screen.getByLabelText('密码', { exact: true })).toBeTruthy();
    expect(calls.map((c) => c.query)).toEqual(['?company=Beta']);
  });
});
