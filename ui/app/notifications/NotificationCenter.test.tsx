import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { App as AntApp } from 'antd';
import { I18nextProvider } from 'react-i18next';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { testI18n } from '../../core/testing/render';
import { MessageCentre } from './MessageCentre';
import { NotificationCenter } from './NotificationCenter';

// A stand-in for the live stream: the test pushes event texts through the last one opened.
class FakeEventSource {
  static last: FakeEventSource | null = null;
  onmessage: ((e: MessageEvent<string>) => void) | null = null;
  closed = false;
  constructor(readonly url: string) {
    FakeEventSource.last = this;
  }
  push(data: unknown) {
    act(() => this.onmessage?.({ data: JSON.stringify(data) } as MessageEvent<string>));
  }
  close() {
    this.closed = true;
  }
}

let unread = 150;
const calls: string[] = [];

beforeEach(() => {
  unread = 150;
  calls.length = 0;
  vi.stubGlobal('EventSource', FakeEventSource);
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string, init?: RequestInit) => {
      const u = new URL(url);
      calls.push(`${init?.method ?? 'GET'} ${u.pathname}${u.search}`);
      if (u.pathname.endsWith('/notifications/unread-count')) return Response.json({ count: unread });
      if (u.pathname.endsWith('/notifications')) return Response.json({ data: [], total: 0, unread });
      return new Response(null, { status: 204 });
    }),
  );
});
afterEach(() => vi.unstubAllGlobals());

function mount(lng = 'zh-CN') {
  return render(
    <I18nextProvider i18n={testI18n(lng)}>
      <AntApp>
        <NotificationCenter />
      </AntApp>
    </I18nextProvider>,
  );
}

const live = { id: 'n1', title: '库存预警', body: 'SKU A 低于安全库存', createdAt: new Date().toISOString(), isRead: false, severity: 'critical', type: 'supply.stock' };

describe('notification bell', () => {
  it('caps the counter at 99+ and follows live unread events', async () => {
    const view = mount();
    await waitFor(() => expect(screen.getByTestId('bell').textContent).toContain('99+'));
    FakeEventSource.last!.push({ kind: 'unread', payload: { count: 7 } });
    expect(screen.getByTestId('bell').textContent).toContain('7');
    FakeEventSource.last!.push({ kind: 'unread', payload: { count: 0 } });
    expect(screen.getByTestId('bell').textContent).not.toMatch(/\d/);
    FakeEventSource.last!.push('not json');
    view.unmount();
    expect(FakeEventSource.last!.closed).toBe(true);
  });

  it('the same live notification delivered twice shows one pop-up and one row', async () => {
    unread = 0;
    mount();
    await waitFor(() => expect(calls).toContain('GET /api/v1/notifications/unread-count'));
    FakeEventSource.last!.push({ kind: 'notification', payload: live });
    FakeEventSource.last!.push({ kind: 'notification', payload: { ...live, title: '库存预警(更新)' } });
    expect(screen.getAllByTestId('notification-popup')).toHaveLength(1);
    expect(screen.getByTestId('notification-popup').getAttribute('data-severity')).toBe('critical');

    fireEvent.click(screen.getByTestId('bell'));
    expect(await screen.findByText('暂无消息')).toBeTruthy();
    // The list read from the server was empty; the live item stays on top once, as its latest copy.
    FakeEventSource.last!.push({ kind: 'notification', payload: { ...live, title: '库存预警(更新)' } });
    // An alert in the list splits it into the tabs 消息 and 预警.
    fireEvent.click(await screen.findByText('预警'));
    await waitFor(() => expect(screen.getAllByTestId('notification-row')).toHaveLength(1));
    expect(screen.getByTestId('notification-row').textContent).toContain('库存预警(更新)');
    expect(screen.getByTestId('notification-row').textContent).toContain('供应链');
    expect(screen.getAllByTestId('notification-popup')).toHaveLength(1);
  });

  it('clicking the pop-up marks it read and opens the message centre on it', async () => {
    unread = 1;
    mount();
    await waitFor(() => expect(screen.getByTestId('bell').textContent).toContain('1'));
    FakeEventSource.last!.push({ kind: 'notification', payload: live });
    fireEvent.click(screen.getByTestId('notification-popup'));
    expect(screen.queryByTestId('notification-popup')).toBeNull();
    await waitFor(() => expect(calls).toContain('PATCH /api/v1/notifications/n1/read'));
    expect(screen.getByTestId('bell').textContent).not.toMatch(/\d/);
    expect(await screen.findByText('消息中心')).toBeTruthy();
    await waitFor(() => expect(calls).toContain('GET /api/v1/notifications?limit=100'));
  });

  it('names the writer of a person\'s note in the pop-up and the list; the system\'s own carry no name', async () => {
    unread = 0;
    mount();
    await waitFor(() => expect(calls).toContain('GET /api/v1/notifications/unread-count'));
    fireEvent.click(screen.getByTestId('bell'));
    expect(await screen.findByText('暂无消息')).toBeTruthy();
    const note = { ...live, severity: 'info', type: null, category: null };
    FakeEventSource.last!.push({ kind: 'notification', payload: { ...note, id: 'n2', title: '提醒', sender: { id: 'u7', name: '张三' } } });
    expect(screen.getByTestId('notification-popup').textContent).toContain('来自 张三');
    FakeEventSource.last!.push({ kind: 'notification', payload: { ...note, id: 'n3', title: '导出完成', sender: null } });
    await waitFor(() => expect(screen.getAllByTestId('notification-row')).toHaveLength(2));
    const senders = screen.getAllByTestId('notification-row').map((r) => r.querySelector('[data-testid="notification-sender"]')?.textContent ?? null);
    expect(senders).toEqual([null, '来自 张三']);
  });

  it.each([
    ['zh-CN', ['消息', '全部已读', '查看全部 →'], ['3 小时前', '供应链'], ['消息中心', '已全部读完', '未读']],
    ['en-US', ['Messages', 'Mark all read', 'View all →'], ['3 hours ago', 'Supply'], ['Message Centre', 'All read', 'Unread']],
  ])('speaks %s: drop-down, relative time, category, message centre', async (lng, drop, row, centre) => {
    unread = 0;
    mount(lng);
    await waitFor(() => expect(calls).toContain('GET /api/v1/notifications/unread-count'));
    fireEvent.click(screen.getByTestId('bell'));
    const panel = await screen.findByTestId('bell-dropdown');
    await waitFor(() => expect(calls).toContain('GET /api/v1/notifications?limit=20'));
    for (const text of drop) expect(panel.textContent).toContain(text);
    const older = { ...live, severity: 'info', createdAt: new Date(Date.now() - 3 * 3600_000 - 5_000).toISOString(), data: { link: '/inventory/current' } };
    FakeEventSource.last!.push({ kind: 'notification', payload: older });
    await waitFor(() => expect(screen.getAllByTestId('notification-row')).toHaveLength(1));
    for (const text of row) expect(screen.getByTestId('notification-row').textContent).toContain(text);
    fireEvent.click(screen.getByTestId('notification-row'));
    await waitFor(() => expect(calls).toContain('GET /api/v1/notifications?limit=100'));
    const box = screen.getAllByTestId('message-centre').at(-1)!;
    await waitFor(() => centre.forEach((text) => expect(box.textContent).toContain(text)));
  });
});

describe('message centre', () => {
  it('opened again on another notification shows that one at once, never the previous one', async () => {
    const two = [
      { ...live, id: 'n1', title: '第一条', isRead: true },
      { ...live, id: 'n2', title: '第二条', isRead: true },
    ];
    vi.stubGlobal(
      'fetch',
      vi.fn(async (url: string) => {
        const u = new URL(url);
        if (u.pathname.endsWith('/notifications')) return Response.json({ data: two, total: 2, unread: 0 });
        return new Response(null, { status: 204 });
      }),
    );
    const props = { live: [], onClose: () => {}, onUnreadChange: () => {}, onAllRead: () => {} };
    const wrap = (id: string) => (
      <I18nextProvider i18n={testI18n('zh-CN')}>
        <AntApp>
          <MessageCentre initialSelectedId={id} {...props} />
        </AntApp>
      </I18nextProvider>
    );
    const view = render(wrap('n1'));
    await waitFor(() => expect(screen.getByTestId('message-detail').textContent).toContain('第一条'));
    view.rerender(wrap('n2'));
    // The same render that takes the new choice shows it: no frame with the old detail.
    expect(screen.getByTestId('message-detail').textContent).toContain('第二条');
    expect(screen.getByTestId('message-detail').textContent).not.toContain('第一条');
  });
});
