import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { jwt } from '../core/testing/fakeShell';
import { AccessGate } from './AccessGate';
import { resetSessionForTests, storeTokens } from './session';

function signIn() {
  storeTokens(
    { accessToken: jwt({ sub: 'u1' }), refreshToken: 'rt', idToken: '', expiresAt: Date.now() + 3600_000, orgId: 'o1', scopes: [] },
    null,
    false,
  );
}

function renderGate() {
  return render(
    <AccessGate productId="supply">
      <div>the page</div>
    </AccessGate>,
  );
}

beforeEach(() => resetSessionForTests());
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('access gate', () => {
  it('shows the page to a signed-out visitor without asking the server', async () => {
    const fetchMock = vi.fn();
    vi.stubGlobal('fetch', fetchMock);
    renderGate();
    expect(await screen.findByText('the page')).toBeTruthy();
    expect(fetchMock).not.toHaveBeenCalled();
  });

  it.each([
    ['authorised', () => Response.json({ productId: 'supply', authorized: true }), null],
    ['403', () => new Response('', { status: 403 }), '当前账号未获授权使用此应用，请联系管理员单独授权。'],
    ['500', () => new Response('', { status: 500 }), '暂时无法验证应用授权，请重试。'],
    ['another product', () => Response.json({ productId: 'other', authorized: true }), '应用授权验证失败，请重试。'],
    ['not authorised', () => Response.json({ productId: 'supply', authorized: false }), '应用授权验证失败，请重试。'],
  ])('answer %s', async (_n, reply, refusal) => {
    signIn();
    const fetchMock = vi.fn(async () => reply());
    vi.stubGlobal('fetch', fetchMock);
    renderGate();
    if (refusal == null) {
      expect(await screen.findByText('the page')).toBeTruthy();
    } else {
      expect(await screen.findByText('无法进入此应用')).toBeTruthy();
      expect(screen.getByText(refusal)).toBeTruthy();
      expect(screen.queryByText('the page')).toBeNull();
    }
    const [url, init] = fetchMock.mock.calls[0] as unknown as [string, RequestInit];
    expect(url).toMatch(/\/api\/v1\/platform\/products\/supply\/access$/);
    expect(new Headers(init.headers).get('X-Enterprise-Id')).toBe('o1');
    expect(new Headers(init.headers).get('Authorization')).toMatch(/^Bearer /);
  });

  it('times out after 10 s, and "重新检查" starts a new check', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date'] });
    signIn();
    const fetchMock = vi.fn(
      (_u: string, init: RequestInit) =>
        new Promise<Response>((_resolve, reject) => {
          init.signal?.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError')));
        }),
    );
    vi.stubGlobal('fetch', fetchMock);
    renderGate();
    await act(() => vi.advanceTimersByTimeAsync(100));
    expect(screen.getByText('正在验证应用授权')).toBeTruthy();
    expect(screen.getByText('请稍候…')).toBeTruthy();
    await act(() => vi.advanceTimersByTimeAsync(9_800));
    expect(screen.queryByText('无法进入此应用')).toBeNull();
    await act(() => vi.advanceTimersByTimeAsync(200));
    expect(screen.getByText('无法进入此应用')).toBeTruthy();
    expect(screen.getByText('应用授权验证超时，请重试。')).toBeTruthy();
    expect(fetchMock).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByRole('button', { name: '重新检查' }));
    await act(() => vi.advanceTimersByTimeAsync(10));
    expect(fetchMock).toHaveBeenCalledTimes(2);
  });

  it('rechecks every 60 s and when the window gains focus', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date'] });
    signIn();
    const fetchMock = vi.fn(async () => Response.json({ productId: 'supply', authorized: true }));
    vi.stubGlobal('fetch', fetchMock);
    renderGate();
    await act(() => vi.advanceTimersByTimeAsync(100));
    expect(fetchMock).toHaveBeenCalledTimes(1);
    await act(() => vi.advanceTimersByTimeAsync(60_000));
    expect(fetchMock).toHaveBeenCalledTimes(2);
    await act(async () => {
      window.dispatchEvent(new Event('focus'));
      await vi.advanceTimersByTimeAsync(10);
    });
    expect(fetchMock).toHaveBeenCalledTimes(3);
    expect(screen.getByText('the page')).toBeTruthy();
  });
});
