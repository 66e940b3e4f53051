import { act, render, renderHook, screen, waitFor } from '@testing-library/react';
import { App as AntApp } from 'antd';
import type { ReactNode } from 'react';
import { I18nextProvider } from 'react-i18next';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '../api';
import { testI18n } from '../testing/render';
import { errorMessage, useAction } from './useAction';
import { LoadErrorBanner, postList, usePagedList } from './usePagedList';

const wrapper = ({ children }: { children: ReactNode }) => (
  <I18nextProvider i18n={testI18n()}>
    <AntApp>{children}</AntApp>
  </I18nextProvider>
);

afterEach(() => vi.unstubAllGlobals());

describe('usePagedList', () => {
  it('loads pages, returns to page 1 on a filter change and keeps the previous rows when a load fails', async () => {
    const load = vi.fn(async ({ page, filters }: { page: number; pageSize: number; filters: { q?: string } }) => {
      if (filters.q === 'boom') throw new Error('API 500 /x: down');
      return { rows: [{ id: `p${page}${filters.q ?? ''}` }], total: 45 };
    });
    const { result } = renderHook(() => usePagedList<{ id: string }, { q?: string }>({ load, pageSize: 20 }));
    await waitFor(() => expect(result.current.rows).toEqual([{ id: 'p1' }]));
    expect(result.current.pageCount).toBe(3);
    act(() => result.current.setPage(3));
    await waitFor(() => expect(result.current.rows).toEqual([{ id: 'p3' }]));
    act(() => result.current.setFilter('q', 'a'));
    await waitFor(() => expect(result.current.rows).toEqual([{ id: 'p1a' }]));
    expect(result.current.page).toBe(1);
    act(() => result.current.setFilter('q', 'boom'));
    await waitFor(() => expect(result.current.error).toBe('API 500 /x: down'));
    expect(result.current.rows).toEqual([{ id: 'p1a' }]);
    act(() => result.current.setFilter('q', 'b'));
    await waitFor(() => expect(result.current.error).toBeNull());
  });

  it('sends the request from the event itself, before the screen renders, and renders the reply once', async () => {
    let renders = 0;
    const sentAtRender: number[] = [];
    const load = vi.fn(async ({ filters }: { page: number; pageSize: number; filters: { q?: string } }) => {
      sentAtRender.push(renders);
      return { rows: [{ id: `r${filters.q ?? ''}` }], total: 1 };
    });
    const { result } = renderHook(() => {
      renders += 1;
      return usePagedList<{ id: string }, { q?: string }>({ load });
    });
    await waitFor(() => expect(result.current.rows).toEqual([{ id: 'r' }]));
    const before = renders;
    let sentWithin = -1;
    act(() => {
      result.current.setFilters({ q: 'x' });
      // Still inside the event: nothing rendered yet, the request is already out.
      sentWithin = load.mock.calls.length;
    });
    expect(sentWithin).toBe(2);
    expect(sentAtRender[1]).toBe(before);
    expect(load.mock.calls[1][0]).toMatchObject({ page: 1, filters: { q: 'x' } });
    const afterEvent = renders;
    await waitFor(() => expect(result.current.rows).toEqual([{ id: 'rx' }]));
    // Rows, total and the end of loading arrive in one render.
    expect(renders - afterEvent).toBe(1);
  });

  it('drops the reply of a superseded load', async () => {
    const resolvers: ((v: unknown) => void)[] = [];
    const load = vi.fn(() => new Promise((r) => resolvers.push(r)));
    const { result } = renderHook(() => usePagedList<{ id: string }>({ load }));
    act(() => result.current.reload());
    await waitFor(() => expect(resolvers).toHaveLength(2));
    await act(async () => resolvers[1]([{ id: 'new' }]));
    await act(async () => resolvers[0]([{ id: 'old' }]));
    expect(result.current.rows).toEqual([{ id: 'new' }]);
    expect(result.current.total).toBe(1);
  });

  it('postList sends page, pageSize and only the filled filters', async () => {
    const fetchMock = vi.fn(async () => Response.json({ rows: [], total: 0 }));
    vi.stubGlobal('fetch', fetchMock);
    await postList('/supply/suppliers')({ page: 2, pageSize: 50, filters: { keyword: ' ab ', status: '' } });
    const [url, init] = fetchMock.mock.calls[0] as unknown as [string, RequestInit];
    expect(url).toMatch(/\/api\/v1\/supply\/suppliers\/list$/);
    expect(JSON.parse(String(init.body))).toEqual({ page: 2, pageSize: 50, keyword: 'ab' });
  });

  it('the banner shows the error and nothing without one', () => {
    const { container, rerender } = render(<LoadErrorBanner error={null} />);
    expect(container.textContent).toBe('');
    rerender(<LoadErrorBanner error="加载失败: 500" />);
    expect(screen.getByRole('alert').textContent).toContain('加载失败: 500');
  });
});

describe('useAction', () => {
  it('shows the supply-common success text and blocks a second run while busy', async () => {
    const { result } = renderHook(() => useAction(), { wrapper });
    let release!: () => void;
    const fn = vi.fn(() => new Promise<string>((r) => (release = () => r('ok'))));
    let first!: Promise<unknown>;
    act(() => {
      first = result.current.run(fn, { kind: 'update' });
    });
    await waitFor(() => expect(result.current.busy).toBe(true));
    const second = await result.current.run(fn, { kind: 'update' });
    expect(second.ok).toBe(false);
    expect(fn).toHaveBeenCalledTimes(1);
    await act(async () => {
      release();
      await first;
    });
    expect(await screen.findByText('更新成功')).toBeTruthy();
    expect(result.current.busy).toBe(false);
  });

  it('a failure shows the failure text with the server message and reports not ok', async () => {
    const { result } = renderHook(() => useAction(), { wrapper });
    let outcome: { ok: boolean } | undefined;
    await act(async () => {
      outcome = await result.current.run(() => Promise.reject(new ApiError('API 409 /x: {"message":"编码重复"}', 409, { message: '编码重复' })), { kind: 'create' });
    });
    expect(outcome?.ok).toBe(false);
    expect(await screen.findByText('创建失败: 编码重复')).toBeTruthy();
  });

  it('error texts: JSON message, else the error text', () => {
    expect(errorMessage(new ApiError('API 500 /x: oops', 500))).toBe('API 500 /x: oops');
    expect(errorMessage(new Error('plain'))).toBe('plain');
    expect(errorMessage('s')).toBe('s');
  });
});
