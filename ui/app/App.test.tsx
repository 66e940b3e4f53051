import { render, screen, waitFor } from '@testing-library/react';
import { App as AntApp } from 'antd';
import { I18nextProvider } from 'react-i18next';
import { MemoryRouter } from 'react-router';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { resetSessionForTests, storeTokens } from '../auth/session';
import { FakeShell, jwt } from '../core/testing/fakeShell';
import { testI18n } from '../core/testing/render';
import { App, kSsoResultChunk, kWorkspaceChunk } from './App';
import { handleBusinessLinks } from './BusinessLinkListener';
import { kWorkspaceRoutes } from './routes';
import { kBusinessDestinationKey } from './businessLinks';

function signIn() {
  storeTokens(
    { accessToken: jwt({ sub: 'u1' }), refreshToken: 'rt', idToken: '', expiresAt: Date.now() + 3600_000, orgId: 'o1', scopes: [] },
    'Acme · alice',
    false,
  );
}

function renderApp(path: string) {
  return render(
    <I18nextProvider i18n={testI18n()}>
      <AntApp>
        <MemoryRouter initialEntries={[path]}>
          <App />
        </MemoryRouter>
      </AntApp>
    </I18nextProvider>,
  );
}

// The workspace's own tab (a screen may hold tabs of its own).
function activeTabPath() {
  const tabs = screen.getAllByRole('tab', { selected: true }).filter((t) => t.hasAttribute('data-path'));
  expect(tabs).toHaveLength(1);
  return tabs[0].getAttribute('data-path');
}

// The workspace, the single-sign-on result, the dashboard and the business view are fetched on demand; fetched once up
// front here, so that these tests are about routing and not about how long the first transform takes.
beforeAll(
  () =>
    Promise.all([
      kWorkspaceChunk.load(),
      kSsoResultChunk.load(),
      ...['/dashboard', '/business'].map((p) => kWorkspaceRoutes.find((r) => r.path === p)?.preload?.()),
    ]),
  60_000,
);

beforeEach(() => {
  resetSessionForTests();
  vi.stubGlobal('fetch', vi.fn(async () => Response.json([])));
});
afterEach(() => vi.unstubAllGlobals());

describe('top-level routing', () => {
  it.each(['/', '/dashboard', '/purchase-orders/1/edit', '/login'])('a signed-out start at %s ends on the sign-in screen', async (path) => {
    renderApp(path);
    expect(await screen.findByLabelText('公司名称')).toBeTruthy();
  });

  it('shows the single-sign-on result whether signed in or not', async () => {
    signIn();
    renderApp('/sso/result?ok=0');
    expect(await screen.findByText('SSO 登录失败')).toBeTruthy();
  });

  it('opens the workspace with the dashboard tab when signed in', async () => {
    signIn();
    renderApp('/login');
    expect(await screen.findByRole('heading', { name: '经营仪表盘' })).toBeTruthy();
    const tab = screen.getByRole('tab', { selected: true });
    expect(tab.getAttribute('data-path')).toBe('/dashboard');
    expect(tab.textContent).toBe('dashboard');
  });
});

describe('business links', () => {
  it('wait for sign-in, then open in the workspace; the window comes forward', async () => {
    const shell = new FakeShell().install();
    shell.overrides.set('window_bring_forward', () => null);
    handleBusinessLinks(['corvex-supply://business?view=inventory&sku=A1', 'corvex-supply://business:1?view=inventory', 42]);
    expect(sessionStorage.getItem(kBusinessDestinationKey)).toBe('/business?view=inventory&sku=A1');
    expect(shell.callsOf('window_bring_forward')).toHaveLength(1);

    signIn();
    renderApp('/');
    await waitFor(() => expect(activeTabPath()).toBe('/business?view=inventory&sku=A1'));
    expect(sessionStorage.getItem(kBusinessDestinationKey)).toBeNull();

    handleBusinessLinks(['corvex-supply://business?view=replenishment']);
    await waitFor(() => expect(activeTabPath()).toBe('/business?view=replenishment'));
    expect(screen.getAllByRole('tab')).toHaveLength(3);
    expect(sessionStorage.getItem(kBusinessDestinationKey)).toBeNull();
  });
});
