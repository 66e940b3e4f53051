import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { App as AntApp, ConfigProvider } from 'antd';
import type { ReactElement } from 'react';
import { I18nextProvider } from 'react-i18next';
import { MemoryRouter, Route, Routes } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { resetSessionForTests, storeTokens } from '../../auth/session';
import { jwt } from '../../core/testing/fakeShell';
import { btn, queryBtn } from '../../core/testing/buttons';
import { testI18n } from '../../core/testing/render';
import { FinanceScreen } from './FinanceScreen';
import { PaymentWorkbenchDrawer } from './PaymentWorkbenchDrawer';
import { PurchaseOrderEditorScreen } from './PurchaseOrderEditorScreen';

type Call = { path: string; method: string; body: unknown };
type Handler = (path: string, method: string, body: unknown) => Response | undefined;
const calls: Call[] = [];
let handler: Handler = () => undefined;

const json = (v: unknown, status = 200) => new Response(JSON.stringify(v), { status, headers: { 'Content-Type': 'application/json' } });
const kBuyer = ['launcher:supply:read', 'supply:purchase:read', 'supply:purchase:write', 'supply:purchase:act'];
const kAdmin = [...kBuyer, 'supply:purchase:approve'];

function signInWith(scopes: string[]) {
  storeTokens({ accessToken: jwt({ sub: 'u1', scopes }), refreshToken: 'rt', idToken: '', expiresAt: Date.now() + 3600_000, orgId: 'o1', scopes }, null, false);
}

function show(element: ReactElement, path = '/') {
  return render(
    <I18nextProvider i18n={testI18n()}>
      <MemoryRouter initialEntries={[path]}>
        <ConfigProvider button={{ autoInsertSpace: false }}>
          <AntApp>
            <Routes>
              <Route path="/purchase-orders/:id/edit" element={element} />
              <Route path="/purchase-orders" element={<div data-testid="list" />} />
              <Route path="*" element={element} />
            </Routes>
          </AntApp>
        </ConfigProvider>
      </MemoryRouter>
    </I18nextProvider>,
  );
}

const sent = (method: string, prefix: string) => calls.filter((c) => c.method === method && c.path.startsWith(prefix));

beforeEach(() => {
  calls.length = 0;
  resetSessionForTests();
  signInWith(kBuyer);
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

const kOrder = {
  id: 'po1',
  poNumber: 'PO-1',
  supplierId: 's1',
  currencyCode: 'USD',
  poStatus: 'draft',
  items: [
    { id: 'po1-1', skuId: 'm1', productCode: 'A-1', quantity: 5, unitPrice: 2, paystatus: 0, orderprice: 10, totalpay: 0 },
    { id: 'po1-2', skuId: 'm2', productCode: 'B-2', quantity: 2, unitPrice: 3.5, remark: 'old', paystatus: 3, orderprice: 7, totalpay: 0 },
  ],
};

function orderServer(extra?: Handler): Handler {
  return (path, method, body) => {
    if (path === '/api/v1/supply/purchase-orders/po1' && method === 'GET') return json(kOrder);
    if (path.startsWith('/api/v1/supply/suppliers/')) return json({ id: 's1', shortName: '星辰' });
    if (path.startsWith('/api/v1/supply/material/') || path.startsWith('/api/v1/supply/warehouse/')) return json([]);
    return extra?.(path, method, body);
  };
}

describe('purchase order workbench, edit mode', { timeout: 60_000 }, () => {
  it('a loaded row set to 0 is reported by its row and nothing is sent', async () => {
    handler = orderServer();
    show(<PurchaseOrderEditorScreen />, '/purchase-orders/po1/edit');
    const qty2 = await screen.findByLabelText('第 2 行数量');
    fireEvent.change(screen.getByLabelText('第 1 行数量'), { target: { value: '6' } });
    fireEvent.change(qty2, { target: { value: '0' } });
    fireEvent.click(btn('保存修改'));
    await screen.findByText('第 2 行 B-2: 数量须为大于 0 的整数;未保存任何修改');
    expect(calls.filter((c) => c.method !== 'GET')).toEqual([]);
    expect(screen.queryByTestId('list')).toBeNull();
  });

  it('lines go one after another; after a failure a second save sends only what did not go through', async () => {
    let failSecond = true;
    handler = orderServer((path, method) => {
      if (method !== 'PATCH') return undefined;
      if (path.endsWith('/items/po1-2') && failSecond) return json({ message: '采购单 PO-1 当前状态为「已批准」，不能修改明细' }, 409);
      return json(kOrder);
    });
    show(<PurchaseOrderEditorScreen />, '/purchase-orders/po1/edit');
    fireEvent.change(await screen.findByLabelText('第 1 行数量'), { target: { value: '6' } });
    fireEvent.change(screen.getByLabelText('第 2 行备注'), { target: { value: ' ' } });
    // Subtotal and totals follow the typed figures: 6 × 2 + 2 × 3.5.
    expect(screen.getByTestId('total-amount').textContent).toContain('19.00 USD');
    fireEvent.click(btn('保存修改'));
    await screen.findByText('创建失败: 采购单 PO-1 当前状态为「已批准」，不能修改明细');
    expect(sent('PATCH', '/api/v1/supply/purchase-orders/po1/items/').map((c) => [c.path.split('/').pop(), c.body])).toEqual([
      ['po1-1', { quantity: 6 }],
      ['po1-2', { remark: null }],
    ]);
    expect(screen.queryByTestId('list')).toBeNull();

    failSecond = false;
    calls.length = 0;
    fireEvent.click(btn('保存修改'));
    await screen.findByTestId('list');
    expect(sent('PATCH', '/api/v1/supply/purchase-orders/po1/items/').map((c) => c.path.split('/').pop())).toEqual(['po1-2']);
  });

  it('an order past pending opens read-only with the warning band', async () => {
    handler = (path, method) => {
      if (path === '/api/v1/supply/purchase-orders/po1' && method === 'GET') return json({ ...kOrder, poStatus: 'approved' });
      return orderServer()(path, method, undefined);
    };
    show(<PurchaseOrderEditorScreen />, '/purchase-orders/po1/edit');
    await screen.findByText('采购单已离开 draft/pending 状态,明细只读;请到采购单列表做后续状态机操作。');
    expect((screen.getByLabelText('第 1 行数量') as HTMLInputElement).disabled).toBe(true);
    expect(btn('保存修改')).toHaveProperty('disabled', true);
    expect(btn(/添加行$/)).toHaveProperty('disabled', true);
  });
});

describe('purchase order workbench, new order', { timeout: 60_000 }, () => {
  it('refuses a save without a supplier before any request; one row cannot be deleted, freight needs a saved order', async () => {
    handler = orderServer();
    show(<PurchaseOrderEditorScreen />, '/purchase-orders/new');
    fireEvent.click(await waitFor(() => btn('创建采购单')));
    await screen.findByText('请选择供应商');
    // The only row cannot be deleted; the freight split needs a saved order.
    expect(btn(/删除行$/)).toHaveProperty('disabled', true);
    expect(btn(/运费分摊$/)).toHaveProperty('disabled', true);
    expect(calls.filter((c) => c.method !== 'GET')).toEqual([]);
  });
});

function drawerServer(payments: unknown[]): Handler {
  return orderServer((path, method) => {
    if (path.startsWith('/api/v1/supply/purchase-orders/items/') && path.endsWith('/payments')) return json(path.includes('po1-2') ? payments : []);
    if (method === 'POST') return json({});
    if (method === 'DELETE') return new Response(null, { status: 204 });
    return undefined;
  });
}

const card = (line: string, tab = 'pay') => document.querySelector(`[data-tab="${tab}"] [data-line="${line}"]`) as HTMLElement;

describe('payment workbench drawer', { timeout: 60_000 }, () => {
  it('checks the amounts before any request and sends a negative beside a positive as typed', async () => {
    handler = drawerServer([]);
    show(<PaymentWorkbenchDrawer orderId="po1" open onClose={() => {}} />);
    await screen.findByText('SKU B-2');
    const line = card('po1-1');
    fireEvent.change(within(line).getByLabelText('货款'), { target: { value: 'abc' } });
    fireEvent.click(btn('申请付款', line));
    await screen.findByText('请填写付款金额');
    expect(calls.filter((c) => c.method === 'POST')).toEqual([]);

    fireEvent.change(within(line).getByLabelText('货款'), { target: { value: '100' } });
    fireEvent.change(within(line).getByLabelText('运费'), { target: { value: '-5' } });
    fireEvent.click(btn('申请付款', line));
    await screen.findByText('付款申请已提交(待审核)');
    expect(sent('POST', '/api/v1/supply/purchase-orders/payments/apply').map((c) => c.body)).toEqual([{ poItemId: 'po1-1', costAmount: 100, shipAmount: -5 }]);
    // The order is read again and the typed values stay.
    await waitFor(() => expect(sent('GET', '/api/v1/supply/purchase-orders/po1')).toHaveLength(2));
    expect((within(card('po1-1')).getByLabelText('货款') as HTMLInputElement).value).toBe('100');
  });

  it.each([
    ['buyer', kBuyer, true],
    ['approver', kAdmin, false],
  ])('for the %s, posting without review and reviewing follow the approve scope', async (_who, scopes, denied) => {
    signInWith(scopes);
    handler = drawerServer([
      { id: 'pay1', projectKind: 'cost', amount: 40, auditStatus: 2 },
      { id: 'pay2', projectKind: 'ship', amount: 5, auditStatus: 0 },
    ]);
    show(<PaymentWorkbenchDrawer orderId="po1" open onClose={() => {}} />);
    await screen.findByText('SKU B-2');
    const pay = card('po1-2');
    expect(within(pay).getByText('待审核')).toBeTruthy();
    expect(btn('申请付款', pay)).toHaveProperty('disabled', false);
    for (const name of ['直接付款', '标记付清']) expect(btn(name, pay)).toHaveProperty('disabled', denied);

    fireEvent.click(screen.getByRole('tab', { name: '付款记录' }));
    await waitFor(() => expect(document.querySelector('[data-payment="pay1"]')).toBeTruthy());
    const first = document.querySelector('[data-payment="pay1"]') as HTMLElement;
    const second = document.querySelector('[data-payment="pay2"]') as HTMLElement;
    for (const name of ['通过', '驳回', '撤销']) expect(btn(name, first)).toHaveProperty('disabled', denied);
    // Review state 0 reads as awaiting review but offers only the cancel.
    expect(within(second).getByText('待审核')).toBeTruthy();
    expect(queryBtn('通过', second)).toBeNull();
    expect(within(second).getByText('运费')).toBeTruthy();
    expect(within(card('po1-1', 'records')).getByText('暂无付款记录')).toBeTruthy();

    if (!denied) {
      const before = sent('GET', '/api/v1/supply/purchase-orders/items/po1-2/payments').length;
      fireEvent.click(btn('通过', first));
      await screen.findByText('已通过', { selector: '.ant-message *' });
      expect(sent('POST', '/api/v1/supply/purchase-orders/payments/pay1/approve').map((c) => c.body)).toEqual([{ decision: 'approve' }]);
      await waitFor(() => expect(sent('GET', '/api/v1/supply/purchase-orders/items/po1-2/payments').length).toBe(before + 1));
    }
  });

  it('a reject asks for its reason and a cancel for confirmation; declining either sends nothing', async () => {
    signInWith(kAdmin);
    handler = drawerServer([{ id: 'pay1', projectKind: 'cost', amount: 40, auditStatus: 2 }]);
    // Without the frame's dialog host the web view's own boxes answer.
    const prompt = vi.fn<(msg?: string) => string | null>().mockReturnValueOnce(null).mockReturnValueOnce('发票不符');
    const confirm = vi.fn<(msg?: string) => boolean>().mockReturnValueOnce(false).mockReturnValueOnce(true);
    vi.stubGlobal('prompt', prompt);
    vi.stubGlobal('confirm', confirm);
    show(<PaymentWorkbenchDrawer orderId="po1" open onClose={() => {}} />);
    await screen.findByText('SKU B-2');
    fireEvent.click(screen.getByRole('tab', { name: '付款记录' }));
    await waitFor(() => expect(document.querySelector('[data-payment="pay1"]')).toBeTruthy());
    const record = () => document.querySelector('[data-payment="pay1"]') as HTMLElement;

    fireEvent.click(btn('驳回', record()));
    await waitFor(() => expect(prompt).toHaveBeenCalledTimes(1));
    fireEvent.click(btn('撤销', record()));
    await waitFor(() => expect(confirm).toHaveBeenCalledTimes(1));
    expect(calls.filter((c) => c.method === 'POST' || c.method === 'DELETE')).toEqual([]);

    fireEvent.click(btn('驳回', record()));
    await screen.findByText('已驳回', { selector: '.ant-message *' });
    expect(sent('POST', '/api/v1/supply/purchase-orders/payments/pay1/approve').map((c) => c.body)).toEqual([{ decision: 'reject', remark: '发票不符' }]);
    fireEvent.click(btn('撤销', record()));
    await screen.findByText('付款已撤销');
    expect(sent('DELETE', '/api/v1/supply/purchase-orders/payments/pay1')).toHaveLength(1);
  });

  it('freight: no total asks nothing; without weights only line ids go; posting sends the returned fees', async () => {
    signInWith(kAdmin);
    handler = orderServer((path, method) => {
      if (path === '/api/v1/supply/purchase/share')
        return json([
          { poItemId: 'po1-1', itemFee: 5.88 },
          { poItemId: 'po1-2', itemFee: 4.12 },
        ]);
      if (path === '/api/v1/supply/purchase/auto-ship-pay' && method === 'POST') return json({});
      return undefined;
    });
    show(<PaymentWorkbenchDrawer orderId="po1" open onClose={() => {}} />);
    await screen.findByText('SKU B-2');
    fireEvent.click(screen.getByRole('tab', { name: '运费分摊' }));
    fireEvent.click(await waitFor(() => btn('计算分摊')));
    await screen.findByText('请填写总运费');
    expect(sent('POST', '/api/v1/supply/purchase/share')).toEqual([]);

    fireEvent.change(screen.getByLabelText('总运费'), { target: { value: '10' } });
    fireEvent.click(btn('计算分摊'));
    await screen.findByText('分摊运费: ¥5.88');
    expect(sent('POST', '/api/v1/supply/purchase/share').map((c) => c.body)).toEqual([{ totalFee: 10, lines: [{ poItemId: 'po1-1' }, { poItemId: 'po1-2' }] }]);
    // A weight typed after the split does not change what is posted.
    fireEvent.change(screen.getByLabelText('A-1 重量(kg)'), { target: { value: '3' } });
    fireEvent.click(btn('把分摊运费作为 ship 付款入账'));
    await screen.findByText('分摊运费已作为 ship 付款入账');
    expect(sent('POST', '/api/v1/supply/purchase/auto-ship-pay').map((c) => c.body)).toEqual([
      { lines: [{ poItemId: 'po1-1', itemFee: 5.88 }, { poItemId: 'po1-2', itemFee: 4.12 }] },
    ]);
    await waitFor(() => expect(queryBtn('把分摊运费作为 ship 付款入账')).toBeNull());
  });
});

describe('purchase finance screen', { timeout: 60_000 }, () => {
  it('narrows the loaded rows at each keystroke, sends the text only on Enter, and offers no payment on a paid document', async () => {
    handler = (path, method) => {
      if (path === '/api/v1/supply/purchase/fin-forms/list' && method === 'POST')
        return json({
          rows: [
            { id: 'f1aaaaaaaaaa', formNo: 'FIN-1', formType: 'invoice', supplierName: '星辰', poNumber: 'PO-1', amount: 100, currency: 'CNY', paidAmount: 100, paymentStatus: 'paid' },
            { id: 'f2bbbbbbbbbb', formType: 'credit', amount: 20, currency: 'USD', paymentStatus: 'unpaid', dueDate: '2027-01-31' },
          ],
        });
      return undefined;
    };
    show(<FinanceScreen />);
    const paidRow = (await screen.findByText('FIN-1')).closest('tr') as HTMLElement;
    const other = screen.getByText('f2bbbbbb').closest('tr') as HTMLElement;
    expect(within(paidRow).getByText('已付清')).toBeTruthy();
    expect(btn('记录付款', paidRow)).toHaveProperty('disabled', true);
    expect(btn('记录付款', other)).toHaveProperty('disabled', false);
    expect(within(other).getByText('贷项通知单')).toBeTruthy();
    expect(within(other).getByText('2027-01-31')).toBeTruthy();

    const box = screen.getByLabelText('搜索单据号/采购单/供应商');
    fireEvent.change(box, { target: { value: 'po-1' } });
    expect(screen.queryByText('f2bbbbbb')).toBeNull();
    expect(screen.getByText('FIN-1')).toBeTruthy();
    expect(sent('POST', '/api/v1/supply/purchase/fin-forms/list').map((c) => c.body)).toEqual([{}]);
    fireEvent.keyDown(box, { key: 'Enter', code: 'Enter', keyCode: 13 });
    await waitFor(() => expect(sent('POST', '/api/v1/supply/purchase/fin-forms/list').map((c) => c.body)).toEqual([{}, { search: 'po-1' }]));
  });

  it('a failed read shows the status in a red band and creates nothing without an amount above 0', async () => {
    handler = (path) => (path === '/api/v1/supply/purchase/fin-forms/list' ? json({ message: '服务器错误' }, 503) : undefined);
    show(<FinanceScreen />);
    expect((await screen.findByRole('alert')).textContent).toContain('load failed: 503');
    fireEvent.click(btn(/新建单据$/));
    const amount = await screen.findByLabelText('金额');
    fireEvent.change(amount, { target: { value: '0' } });
    fireEvent.click(btn('创建'));
    await screen.findByText('金额必须大于 0');
    expect(sent('POST', '/api/v1/supply/purchase/fin-forms').filter((c) => !c.path.endsWith('/list'))).toEqual([]);
  });
});
