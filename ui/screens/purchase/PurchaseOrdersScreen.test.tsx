import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { App as AntApp, ConfigProvider } from 'antd';
import { I18nextProvider } from 'react-i18next';
import { MemoryRouter } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { resetSessionForTests, storeTokens } from '../../auth/session';
import { jwt } from '../../core/testing/fakeShell';
import { testI18n } from '../../core/testing/render';
import { PurchaseOrdersScreen } from './PurchaseOrdersScreen';

type Call = { path: string; method: string; body: unknown };
type Handler = (path: string, method: string, body: unknown) => Response | undefined;
const calls: Call[] = [];
let handler: Handler = () => undefined;

const json = (v: unknown, status = 200) => new Response(JSON.stringify(v), { status, headers: { 'Content-Type': 'application/json' } });
const noContent = () => new Response(null, { status: 204 });

function signInWith(scopes: string[]) {
  storeTokens({ accessToken: jwt({ sub: 'u1', scopes }), refreshToken: 'rt', idToken: '', expiresAt: Date.now() + 3600_000, orgId: 'o1', scopes }, null, false);
}
const kRead = ['launcher:supply:read', 'supply:purchase:read'];
const kBuyer = [...kRead, 'supply:purchase:write', 'supply:purchase:act'];
const kAdmin = [...kBuyer, 'supply:purchase:approve'];

function show() {
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  return render(
    <I18nextProvider i18n={testI18n()}>
      <QueryClientProvider client={client}>
        <MemoryRouter>
          <ConfigProvider button={{ autoInsertSpace: false }}>
            <AntApp>
              <PurchaseOrdersScreen />
            </AntApp>
          </ConfigProvider>
        </MemoryRouter>
      </QueryClientProvider>
    </I18nextProvider>,
  );
}

async function choose(label: string, option: string) {
  fireEvent.mouseDown(screen.getByLabelText(label));
  const dropdowns = await waitFor(() => {
    const open = [...document.querySelectorAll('.ant-select-dropdown:not(.ant-select-dropdown-hidden)')];
    expect(open.length).toBeGreaterThan(0);
    return open;
  });
  const item = await waitFor(() => {
    const found = dropdowns[dropdowns.length - 1].querySelector(`.ant-select-item-option[title="${option}"]`);
    expect(found).toBeTruthy();
    return found as HTMLElement;
  });
  fireEvent.click(item);
}

const sent = (method: string, path: string) => calls.filter((c) => c.method === method && c.path === path);
const rowOf = (text: string) => screen.getByText(text).closest('tr') as HTMLElement;
const kList = '/api/v1/supply/purchase-orders';

const kRows = [
  { id: 'o1', poNumber: 'PO-1', poStatus: 'pending', paymentStatus: 'unpaid', totalQuantity: 5, receivedQuantity: 0, totalAmount: 50, currencyCode: 'CNY', items: [] },
  { id: 'o2', poNumber: 'PO-2', poStatus: 'pending', totalQuantity: 2, totalAmount: 4, currencyCode: 'USD', items: [] },
  { id: 'o3', poNumber: 'PO-3', poStatus: 'pending', paymentStatus: 'paid', totalAmount: 1, currencyCode: 'CNY', items: [] },
  { id: 'o4', orderNumber: 'OLD-4', poStatus: 'draft', paymentStatus: 'partial', totalAmount: 0, currencyCode: 'CNY', expectedDeliveryDate: '2026-12-20T23:30:00-05:00', items: [] },
];

beforeEach(() => {
  calls.length = 0;
  resetSessionForTests();
  signInWith(kAdmin);
  vi.stubGlobal('fetch', async (input: string | URL, init?: RequestInit) => {
    const url = new URL(String(input), 'http://localhost');
    const path = url.pathname + url.search;
    const method = init?.method ?? 'GET';
    const body = init?.body ? JSON.parse(String(init.body)) : undefined;
    calls.push({ path, method, body });
    return handler(path, method, body) ?? json({ message: `unexpected ${method} ${path}` }, 500);
  });
});
afterEach(() => {
  handler = () => undefined;
  vi.unstubAllGlobals();
  resetSessionForTests();
});

describe('purchase order list', { timeout: 60_000 }, () => {
  it('shows the older number, "unpaid" for a missing payment status and the UTC date', async () => {
    handler = (path) => (path === kList ? json(kRows) : undefined);
    show();
    await screen.findByText('OLD-4');
    const old = rowOf('OLD-4');
    expect(within(old).getByText('partial')).toBeTruthy();
    expect(within(old).getByText('2026-12-21')).toBeTruthy();
    expect(within(old).getByText('草稿')).toBeTruthy();
    expect(within(rowOf('PO-2')).getByText('unpaid')).toBeTruthy();
    expect(within(rowOf('PO-2')).getByText('4 USD')).toBeTruthy();
    expect(within(rowOf('PO-2')).getByText('2 / 0')).toBeTruthy();
  });

  it.each([
    ['approve', '批量审核', 'POST', '/entries/approval', { ids: 'o1,o2' }],
    ['pay', '批量付款', 'POST', '/payments/autopay', { poItemIds: ['o1', 'o2'] }],
  ])('select-all after the payment filter %s sends exactly the rows shown', async (_, button, method, path, body) => {
    let refreshed = 0;
    handler = (p, m) => {
      if (p === kList) return (refreshed++, json(kRows));
      if (m === method && p === kList + path) return noContent();
      return undefined;
    };
    show();
    await screen.findByText('PO-3');
    await choose('付款', '未付款');
    await waitFor(() => expect(screen.queryByText('PO-3')).toBeNull());
    fireEvent.click(screen.getAllByRole('checkbox')[0]);
    expect(await screen.findByText('已选 2 项')).toBeTruthy();
    const before = refreshed;
    fireEvent.click(screen.getByRole('button', { name: button }));
    await waitFor(() => expect(sent(method, kList + path)).toHaveLength(1));
    expect(sent(method, kList + path)[0].body).toEqual(body);
    // success empties the selection and reads the list again
    await waitFor(() => expect(screen.queryByText('已选 2 项')).toBeNull());
    await waitFor(() => expect(refreshed).toBeGreaterThan(before));
  });

  it('select-all takes every filtered row, not only the drawn page', async () => {
    const many = Array.from({ length: 60 }, (_, i) => ({ id: `m${i}`, poNumber: `PO-M-${i}`, poStatus: 'pending', paymentStatus: 'unpaid', totalAmount: 1, currencyCode: 'CNY', items: [] }));
    handler = (p, m) => {
      if (p === kList) return json([...many, { ...kRows[2], poNumber: 'PO-M-PAID' }]);
      if (m === 'POST' && p === kList + '/entries/approval') return noContent();
      return undefined;
    };
    show();
    await screen.findByText('PO-M-0');
    await choose('付款', '未付款');
    // 50 rows drawn, 60 shown by the filter (plain selectors: role queries over 50 rows are slow)
    await waitFor(() => expect(screen.queryByText('PO-M-PAID')).toBeNull());
    expect(document.querySelectorAll('tbody tr.ant-table-row')).toHaveLength(50);
    fireEvent.click(document.querySelector('thead input[type=checkbox]') as HTMLElement);
    expect(await screen.findByText('已选 60 项')).toBeTruthy();
    fireEvent.click(screen.getByText('批量审核').closest('button') as HTMLElement);
    await waitFor(() => expect(sent('POST', kList + '/entries/approval')).toHaveLength(1));
    expect(sent('POST', kList + '/entries/approval')[0].body).toEqual({ ids: many.map((o) => o.id).join(',') });
  });

  it('a failed batch keeps the selection and shows the message', async () => {
    handler = (p, m) => {
      if (p === kList) return json(kRows);
      if (m === 'POST' && p === kList + '/entries/approval') return json({ message: '采购单 PO-3 不是待审批' }, 409);
      return undefined;
    };
    show();
    await screen.findByText('PO-3');
    fireEvent.click(within(rowOf('PO-3')).getByRole('checkbox'));
    fireEvent.click(screen.getByRole('button', { name: '批量审核' }));
    expect(await screen.findByText('审核失败: 采购单 PO-3 不是待审批')).toBeTruthy();
    expect(screen.getByText('已选 1 项')).toBeTruthy();
  });

  it.each([
    ['reader', kRead, { submit: false, approve: false, reject: false, quick: false }],
    ['buyer', kBuyer, { submit: true, approve: false, reject: false, quick: true }],
    ['approver', kAdmin, { submit: true, approve: true, reject: true, quick: true }],
  ])('a %s sees only the buttons of their scopes', async (_, scopes, seen) => {
    signInWith(scopes);
    handler = (p) => (p === kList ? json(kRows) : undefined);
    show();
    await screen.findByText('PO-1');
    const pending = within(rowOf('PO-1'));
    const draft = within(rowOf('OLD-4'));
    expect(!!draft.queryByRole('button', { name: '提交' })).toBe(seen.submit);
    expect(!!pending.queryByRole('button', { name: '通过' })).toBe(seen.approve);
    expect(!!pending.queryByRole('button', { name: '驳回' })).toBe(seen.reject);
    expect(!!screen.queryByRole('button', { name: /快速新建$/ })).toBe(seen.quick);
    // detail and share are offered to everyone (sharing may rest on a grant, which the server checks)
    expect(pending.getByRole('button', { name: '明细 / 记录' })).toBeTruthy();
    expect(pending.getByRole('button', { name: '分享' })).toBeTruthy();
  });

  it.each([
    ['an approval confirmed empty sends an empty comment', '通过', '', 'approve', { comment: '' }],
    ['a cancel with a reason sends it', '取消', '不要了', 'cancel', { reason: '不要了' }],
  ])('%s', async (_, button, typed, action, body) => {
    vi.stubGlobal('prompt', () => typed);
    handler = (p, m) => {
      if (p === kList) return json(kRows);
      if (m === 'POST' && p === `${kList}/o1/${action}`) return noContent();
      return undefined;
    };
    show();
    await screen.findByText('PO-1');
    fireEvent.click(within(rowOf('PO-1')).getByRole('button', { name: button }));
    await waitFor(() => expect(sent('POST', `${kList}/o1/${action}`)).toHaveLength(1));
    expect(sent('POST', `${kList}/o1/${action}`)[0].body).toEqual(body);
    expect(await screen.findByText(`${action} 成功`)).toBeTruthy();
  });

  it('a cancelled prompt sends nothing', async () => {
    vi.stubGlobal('prompt', () => null);
    handler = (p) => (p === kList ? json(kRows) : undefined);
    show();
    await screen.findByText('PO-1');
    fireEvent.click(within(rowOf('PO-1')).getByRole('button', { name: '通过' }));
    await new Promise((r) => setTimeout(r, 50));
    expect(calls.filter((c) => c.method === 'POST')).toHaveLength(0);
  });
});

describe('quick create', { timeout: 60_000 }, () => {
  it('drops incomplete lines, refuses when none is left, and sends the rest', async () => {
    handler = (p, m, body) => {
      if (p === kList && m === 'GET') return json([]);
      if (p === '/api/v1/supply/suppliers') return json([{ id: 's1', shortName: '星辰' }, { id: 's2', fullName: 'Only Full' }]);
      if (p === kList && m === 'POST') return json({ id: 'n1', poNumber: 'PO-NEW', echo: body }, 201);
      return undefined;
    };
    show();
    await screen.findByText('暂无采购单,点击「新建」创建');
    fireEvent.click(screen.getByRole('button', { name: /快速新建$/ }));
    const dialog = (await screen.findByText('新建采购单', { selector: '.ant-modal-title' })).closest('.ant-modal') as HTMLElement;
    const ok = () => fireEvent.click(within(dialog).getByRole('button', { name: '创建' }));
    ok();
    expect(await screen.findByText('请选择供应商')).toBeTruthy();
    await choose('供应商 *', '星辰');
    fireEvent.change(within(dialog).getByLabelText('SKU ID'), { target: { value: 'SKU-A' } });
    fireEvent.change(within(dialog).getByLabelText('数量'), { target: { value: '0' } });
    ok();
    expect(await screen.findByText('至少添加一个 SKU 项')).toBeTruthy();
    expect(sent('POST', kList)).toHaveLength(0);

    fireEvent.click(within(dialog).getByRole('button', { name: /添加$/ }));
    const second = within(within(dialog).getByRole('group', { name: '第 2 行' }));
    fireEvent.change(second.getByLabelText('SKU ID'), { target: { value: ' SKU-B ' } });
    fireEvent.change(second.getByLabelText('数量'), { target: { value: '3' } });
    fireEvent.change(second.getByLabelText('单价'), { target: { value: '2.5' } });
    fireEvent.change(within(dialog).getByLabelText('PO 号(留空自动生成)'), { target: { value: '  ' } });
    ok();
    await waitFor(() => expect(sent('POST', kList)).toHaveLength(1));
    expect(sent('POST', kList)[0].body).toEqual({ supplierId: 's1', currencyCode: 'CNY', items: [{ skuId: 'SKU-B', quantity: 3, unitPrice: 2.5 }] });
    expect(await screen.findByText('采购单已创建')).toBeTruthy();
    await waitFor(() => expect(screen.queryByText('新建采购单', { selector: '.ant-modal-title' })).toBeNull());
  });
});

describe('receive / return dialog', { timeout: 60_000 }, () => {
  const order = {
    id: 'o9',
    poNumber: 'PO-9',
    poStatus: 'partial',
    warehouseId: 'w1',
    items: [
      { id: 'l1', skuId: 'sku-1', productCode: 'CUP', quantity: 10, unitPrice: 1, totalin: 4, receivedQty: 1 },
      { id: 'l2', skuId: 'sku-2', quantity: 5, unitPrice: 1, receivedQty: 2 },
    ],
  };

  it.each([
    ['in', null, '确认收货', '收货成功'],
    ['return', '退货出库', '确认退货', '退货成功'],
  ])('collects the lines with a quantity and sends them as %s', async (ftype, tab, okText, done) => {
    handler = (p, m) => {
      if (p === kList && m === 'GET') return json([order]);
      if (p === `${kList}/o9` && m === 'GET') return json(order);
      if (p === '/api/v1/supply/warehouse/list') return json([{ id: 'w1', name: '深圳仓' }, { id: 'w2', name: '义乌仓' }]);
      if (p === `${kList}/o9/receive` && m === 'POST') return noContent();
      return undefined;
    };
    show();
    await screen.findByText('PO-9');
    fireEvent.click(within(rowOf('PO-9')).getByRole('button', { name: '入库' }));
    const dialog = (await screen.findByText(/采购收货 \/ 退货/, { selector: '.ant-modal-title' })).closest('.ant-modal') as HTMLElement;
    const cup = within(await within(dialog).findByRole('group', { name: 'SKU CUP' }));
    expect(cup.getByText('订购 10 / 已收 4')).toBeTruthy();
    expect(within(dialog).getByText('订购 5 / 已收 2')).toBeTruthy();
    if (tab) fireEvent.click(within(dialog).getByRole('tab', { name: tab }));
    fireEvent.click(within(dialog).getByRole('button', { name: okText }));
    expect(await screen.findByText('请至少为一行填写收货数量')).toBeTruthy();
    expect(sent('POST', `${kList}/o9/receive`)).toHaveLength(0);

    fireEvent.change(cup.getByLabelText('数量'), { target: { value: '0.5' } });
    await waitFor(() => expect(cup.getByText('深圳仓')).toBeTruthy());
    fireEvent.click(within(dialog).getByRole('button', { name: okText }));
    await waitFor(() => expect(sent('POST', `${kList}/o9/receive`)).toHaveLength(1));
    expect(sent('POST', `${kList}/o9/receive`)[0].body).toEqual({ items: [{ itemId: 'l1', receivedQty: 0.5, warehouseId: 'w1' }], ftype });
    expect(await screen.findByText(done)).toBeTruthy();
  });
});
