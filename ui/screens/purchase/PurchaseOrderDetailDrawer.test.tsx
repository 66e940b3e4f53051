import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { App as AntApp, ConfigProvider } from 'antd';
import type { ReactElement } from 'react';
import { I18nextProvider } from 'react-i18next';
import { MemoryRouter } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { resetSessionForTests, storeTokens } from '../../auth/session';
import { jwt } from '../../core/testing/fakeShell';
import { testI18n } from '../../core/testing/render';
import { PurchaseOrderDetailDrawer } from './PurchaseOrderDetailDrawer';
import { ShareDialog } from './ShareDialog';

type Call = { path: string; method: string; body: unknown };
type Handler = (path: string, method: string, body: unknown) => Response | undefined;
const calls: Call[] = [];
let handler: Handler = () => undefined;

const json = (v: unknown, status = 200) => new Response(JSON.stringify(v), { status, headers: { 'Content-Type': 'application/json' } });
const kScopes = ['launcher:supply:read', 'supply:purchase:read', 'supply:purchase:write'];

function show(element: ReactElement) {
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  return render(
    <I18nextProvider i18n={testI18n()}>
      <QueryClientProvider client={client}>
        <MemoryRouter>
          <ConfigProvider button={{ autoInsertSpace: false }}>
            <AntApp>{element}</AntApp>
          </ConfigProvider>
        </MemoryRouter>
      </QueryClientProvider>
    </I18nextProvider>,
  );
}

beforeEach(() => {
  calls.length = 0;
  resetSessionForTests();
  storeTokens({ accessToken: jwt({ sub: 'u1', scopes: kScopes }), refreshToken: 'rt', idToken: '', expiresAt: Date.now() + 3600_000, orgId: 'o1', scopes: kScopes }, null, false);
  vi.stubGlobal('fetch', async (input: string | URL, init?: RequestInit) => {
    const url = new URL(String(input), 'http://localhost');
    const path = url.pathname + url.search;
    const method = init?.method ?? 'GET';
    const body = init?.body ? JSON.parse(String(init.body)) : undefined;
    calls.push({ path, method, body });
    return handler(path, method, body) ?? json({ message: `未找到 ${path}` }, 404);
  });
});
afterEach(() => {
  handler = () => undefined;
  vi.unstubAllGlobals();
  resetSessionForTests();
});

const kOrder = {
  id: 'po-1',
  orderNumber: 'OLD-1',
  poStatus: 'partial',
  items: [
    { id: 'po-1-1', skuId: 'sku-a', productCode: 'CUP', quantity: 10, unitPrice: 2, totalin: 4 },
    { id: 'po-1-2', skuId: '', quantity: 3, unitPrice: 1 },
  ],
};
const api = '/api/v1/supply';

/** The drawer whose title holds the text. */
async function drawer(title: string): Promise<HTMLElement> {
  const heading = await screen.findByText(title, { selector: '.ant-drawer-title' });
  return (heading.closest('[role=dialog]') ?? heading.closest('.ant-drawer')) as HTMLElement;
}

function openRecords(line: string, button: string) {
  const row = screen.getAllByRole('row').find((r) => r.textContent?.includes(line)) as HTMLElement;
  fireEvent.click(within(row).getByRole('button', { name: button }));
}

describe('the detail drawer and its line records', { timeout: 60_000 }, () => {
  beforeEach(() => {
    handler = (p) => (p === `${api}/purchase-orders/po-1` ? json(kOrder) : undefined);
  });

  it('titles with the older number and lists the lines with their received quantity', async () => {
    show(<PurchaseOrderDetailDrawer order={kOrder} onClose={() => {}} />);
    const d = await drawer('采购单明细 · OLD-1');
    const cup = (await within(d).findByText('CUP')).closest('tr') as HTMLElement;
    expect(within(cup).getByText('4')).toBeTruthy();
    // a line without productCode or skuId is shown by its own id
    expect(within(d).getByText('po-1-2')).toBeTruthy();
  });

  it('shows a failed arrival read with its message', async () => {
    const base = handler;
    handler = (p, m, b) => (p === `${api}/purchase-orders/items/po-1-1/history` ? json({ message: '采购单明细不存在' }, 404) : base(p, m, b));
    show(<PurchaseOrderDetailDrawer order={kOrder} onClose={() => {}} />);
    await screen.findByText('CUP');
    openRecords('CUP', '到货');
    const d = await drawer('入库记录 · CUP');
    expect(await within(d).findByText('载入到货记录失败: 采购单明细不存在')).toBeTruthy();
  });

  it('keeps the line history when the purchase history fails, each record once', async () => {
    const base = handler;
    handler = (p, m, b) => {
      if (p === `${api}/purchase-orders/items/po-1-1/history`)
        return json([
          { id: 'h1', ftype: 'in', action: 'receive', amount: 4, changedAt: '2026-12-01T08:00:00Z' },
          { id: 'h1', ftype: 'in', action: 'receive', amount: 4 },
          { changeKind: 'quantity', beforeValue: { quantity: 8 }, afterValue: { quantity: 10 }, changedBy: '王五' },
        ]);
      if (p === `${api}/purchase/history?poId=po-1&poItemId=po-1-1`) return json({ message: '服务暂不可用' }, 500);
      return base(p, m, b);
    };
    show(<PurchaseOrderDetailDrawer order={kOrder} onClose={() => {}} />);
    await screen.findByText('CUP');
    openRecords('CUP', '变更');
    const d = await drawer('变更记录 · CUP');
    expect(await within(d).findByText('receive')).toBeTruthy();
    expect(within(d).getAllByText('receive')).toHaveLength(1);
    expect(within(d).getByText('{"quantity":8}')).toBeTruthy();
    expect(within(d).getByText('{"quantity":10}')).toBeTruthy();
    expect(within(d).getByText('王五')).toBeTruthy();
  });

  it.each([
    ['a line without SKU asks nothing', 'po-1-2', '组装信息 · po-1-2', '该 SKU 无 BOM 组装结构', 0],
    ['a BOM that cannot be read shows the message', 'CUP', '组装信息 · CUP', '未找到 /api/v1/supply/bom/tree/sku-a', 1],
  ])('assembly: %s', async (_, line, title, text, reads) => {
    show(<PurchaseOrderDetailDrawer order={kOrder} onClose={() => {}} />);
    await screen.findByText('CUP');
    openRecords(line, '组装');
    const d = await drawer(title);
    expect(await within(d).findByText(text)).toBeTruthy();
    expect(calls.filter((c) => c.path.startsWith(`${api}/bom/tree/`))).toHaveLength(reads);
  });

  it('logistics: an unreadable binding offers the manual number, which must not be blank', async () => {
    show(<PurchaseOrderDetailDrawer order={kOrder} onClose={() => {}} />);
    await screen.findByText('CUP');
    openRecords('CUP', '物流');
    const d = await drawer('物流记录 · CUP');
    fireEvent.click(await within(d).findByRole('button', { name: '确定' }));
    expect(await screen.findByText('输入 1688 订单号')).toBeTruthy();
    expect(calls.filter((c) => c.method === 'POST')).toHaveLength(0);
    fireEvent.change(within(d).getByLabelText('1688 订单号'), { target: { value: '  2001 ' } });
    fireEvent.click(within(d).getByRole('button', { name: '确定' }));
    expect(await screen.findByText(/^绑定失败: /)).toBeTruthy();
    expect(calls.find((c) => c.method === 'POST')?.body).toEqual({ alibabaOrderId: '2001' });
  });
});

describe('the share dialog', { timeout: 60_000 }, () => {
  const grant = { id: 'g1', resourceType: 'purchase_order', resourceId: 'po-1', targetId: 'u2', name: '李四', email: 'li@x.cn', permission: 'write', expiresAt: null };

  it('disables the colleague choice when every colleague holds a grant', async () => {
    handler = (p) => {
      if (p === '/api/v1/shares?resourceType=purchase_order&resourceId=po-1') return json([grant]);
      if (p === '/api/v1/shares/team-users') return json([{ id: 'u2', name: '李四', email: 'li@x.cn' }]);
      return undefined;
    };
    show(<ShareDialog orderId="po-1" label="po-1" onClose={() => {}} />);
    const list = await screen.findByRole('list', { name: '已分享给:' });
    expect(within(list).getByText('李四')).toBeTruthy();
    expect(within(list).getByText('编辑')).toBeTruthy();
    await waitFor(() => expect(screen.getByLabelText('选择同事').closest('.ant-select')?.className).toContain('ant-select-disabled'));
    expect((screen.getByRole('button', { name: '分享' }) as HTMLButtonElement).disabled).toBe(true);
  });

  it('a refused share shows the server message and keeps the choice', async () => {
    handler = (p, m) => {
      if (p === '/api/v1/shares?resourceType=purchase_order&resourceId=po-1') return json([]);
      if (p === '/api/v1/shares/team-users') return json([{ id: 'u3', name: '王五' }]);
      if (p === '/api/v1/shares' && m === 'POST') return json({ message: '已分享给该同事' }, 409);
      return undefined;
    };
    show(<ShareDialog orderId="po-1" label="PO-7" onClose={() => {}} />);
    expect(await screen.findByText('分享 PO-7')).toBeTruthy();
    expect(await screen.findByText('尚未分享给任何人')).toBeTruthy();
    fireEvent.mouseDown(screen.getByLabelText('选择同事'));
    fireEvent.click(await screen.findByTitle('王五'));
    fireEvent.click(screen.getByRole('button', { name: '分享' }));
    expect(await screen.findByText('分享失败: 已分享给该同事')).toBeTruthy();
    expect(calls.find((c) => c.method === 'POST')?.body).toEqual({ resourceType: 'purchase_order', resourceId: 'po-1', targetUserId: 'u3', permission: 'read', expiresAt: null });
    expect((screen.getByRole('button', { name: '分享' }) as HTMLButtonElement).disabled).toBe(false);
  });
});
