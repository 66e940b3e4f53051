import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { App as AntApp, ConfigProvider } from 'antd';
import type { ReactElement } from 'react';
import { I18nextProvider } from 'react-i18next';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { resetSessionForTests, storeTokens } from '../../auth/session';
import { ApiError } from '../../core/api';
import { btn, queryBtn } from '../../core/testing/buttons';
import { jwt } from '../../core/testing/fakeShell';
import { testI18n } from '../../core/testing/render';

type Handler = (url: string, init?: RequestInit) => unknown;
let requestHandler: Handler = () => [];
let fetchHandler: (url: string, init?: RequestInit) => Response = () => new Response('[]');
const calls: { url: string; method: string; body: unknown }[] = [];

vi.mock('../../core/api', async (importOriginal) => {
  const real = await importOriginal<typeof import('../../core/api')>();
  const record = (url: string, init?: RequestInit) =>
    calls.push({ url, method: init?.method ?? 'GET', body: init?.body ? JSON.parse(String(init.body)) : undefined });
  return {
    ...real,
    apiRequest: async (url: string, init?: RequestInit) => {
      record(url, init);
      return requestHandler(url, init);
    },
    apiFetch: async (url: string, init?: RequestInit) => {
      record(url, init);
      return fetchHandler(url, init);
    },
  };
});

// The pickers read their own lists; here a button stands for choosing a record.
vi.mock('../../core/components/pickers', () => ({
  SupplierPicker: ({ onChange }: { onChange: (id: string | null) => void }) => <button onClick={() => onChange('s1')}>pick-supplier</button>,
  WarehousePicker: ({ onChange }: { onChange: (id: string | null) => void }) => <button onClick={() => onChange('w1')}>pick-warehouse</button>,
}));

const { AlibabaLandingScreen } = await import('./AlibabaLandingScreen');
const { AlibabaAuthScreen } = await import('./AlibabaAuthScreen');
const { AlibabaBindScreen } = await import('./AlibabaBindScreen');
const { AlibabaImportScreen } = await import('./AlibabaImportScreen');
const { AlibabaOrdersScreen } = await import('./AlibabaOrdersScreen');

const json = (v: unknown, status = 200) => new Response(JSON.stringify(v), { status, headers: { 'Content-Type': 'application/json' } });

function Where() {
  const l = useLocation();
  return <div data-testid="where">{l.pathname + l.search}</div>;
}

function show(el: ReactElement, path = '/') {
  return render(
    <I18nextProvider i18n={testI18n()}>
      <MemoryRouter initialEntries={[path]}>
        <ConfigProvider button={{ autoInsertSpace: false }}>
          <AntApp>
            <Routes>
              <Route path={path.split('?')[0]} element={el} />
              <Route path="*" element={<Where />} />
            </Routes>
          </AntApp>
        </ConfigProvider>
      </MemoryRouter>
    </I18nextProvider>,
  );
}

const chooseSelect = async (label: string, option: string) => {
  fireEvent.mouseDown(screen.getByLabelText(label));
  fireEvent.click(await waitFor(() => document.querySelector(`.ant-select-dropdown:not(.ant-select-dropdown-hidden) .ant-select-item-option[title="${option}"]`)!));
};
const toast = (text: string) => waitFor(() => expect(document.querySelector('.ant-message')?.textContent ?? '').toContain(text));
const deferred = <T,>() => {
  let resolve!: (v: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
};

const creds = [
  { id: 'c1', accountId: 'sandbox_buyer_01', accountName: '一号', mode: 'mock', status: 'active' },
  { id: 'c2', accountId: 'live_buyer', accountName: '二号', mode: 'live', status: 'active' },
];

let open: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
  calls.length = 0;
  resetSessionForTests();
  const scopes = ['supply:alibaba:read', 'supply:alibaba:act', 'supply:alibaba:write', 'supply:purchase:read', 'supply:purchase:write'];
  storeTokens({ accessToken: jwt({ sub: 'u1', scopes }), refreshToken: 'rt', idToken: '', expiresAt: Date.now() + 3600_000, orgId: 'o1', scopes }, null, false);
  open = vi.spyOn(window, 'open').mockReturnValue(null);
});
afterEach(() => {
  requestHandler = () => [];
  fetchHandler = () => new Response('[]');
  vi.restoreAllMocks();
});

describe('authorising', { timeout: 60_000 }, () => {
  it('the landing page reports a failed start, and hands the kept state back with the code', async () => {
    let initiate: () => unknown = () => {
      throw new ApiError('API 503', 503, { message: '1688 未配置' });
    };
    requestHandler = (url) => {
      if (url === '/supply/alibaba/credentials') return creds.slice(0, 1);
      if (url === '/supply/alibaba/oauth/initiate') return initiate();
      if (url === '/supply/alibaba/oauth/callback') return { id: 'c1', accountId: 'sandbox_buyer_01', mode: 'mock' };
      return [];
    };
    show(<AlibabaLandingScreen />, '/alibaba');
    await screen.findByText('sandbox_buyer_01');
    expect(screen.getByTestId('sandbox-tag')).toBeTruthy();
    fireEvent.click(btn('授权 1688'));
    await toast('发起授权失败: 1688 未配置');
    expect(open).not.toHaveBeenCalled();

    initiate = () => ({ url: 'http://127.0.0.1:4200/api/v1/supply/alibaba/oauth/sandbox?state=st-1', state: 'st-1', mode: 'mock' });
    fireEvent.click(btn('授权 1688'));
    await screen.findByText('填写授权 code');
    expect(open).toHaveBeenCalledWith('http://127.0.0.1:4200/api/v1/supply/alibaba/oauth/sandbox?state=st-1', '_blank', 'noopener,noreferrer');
    fireEvent.click(btn('提交'));
    await toast('请输入授权 code');
    expect(calls.some((c) => c.url.endsWith('/callback'))).toBe(false);
    fireEvent.change(screen.getByLabelText('授权 code'), { target: { value: '  abc123 ' } });
    fireEvent.click(btn('提交'));
    await toast('已保存(mock 模式): sandbox_buyer_01');
    expect(calls.find((c) => c.url.endsWith('/callback'))!.body).toEqual({ code: 'abc123', state: 'st-1' });
    await waitFor(() => expect(screen.queryByText('填写授权 code')).toBeNull());
  });

  it.each([
    ['a refused start names the status', () => json({ message: 'x' }, 503), 'initiate failed: 503'],
    ['a reply with neither url nor message', () => json({}), '未返回授权 URL'],
    ['a reply with a message and no url', () => json({ message: '请先配置 AppKey' }), '请先配置 AppKey'],
  ])('the authorisation screen: %s', async (_, reply, text) => {
    fetchHandler = (url) => (url.endsWith('/initiate') ? reply() : json(creds));
    show(<AlibabaAuthScreen />, '/alibaba/auth');
    await screen.findByText('live_buyer');
    fireEvent.click(btn('授权 1688'));
    await toast(text);
    expect(screen.queryByText('填写授权 code')).toBeNull();
  });

  it('the authorisation screen shows the kept state read-only, sends it, and keeps the dialog on a refusal', async () => {
    fetchHandler = (url) => {
      if (url.endsWith('/initiate')) return json({ url: 'http://127.0.0.1/grant?state=st-9', state: 'st-9', mode: 'mock' });
      if (url.endsWith('/callback')) return json({ message: '授权 state 已使用' }, 400);
      if (url === '/supply/alibaba/credentials') return json([]);
      return json([]);
    };
    show(<AlibabaAuthScreen />, '/alibaba/auth');
    await screen.findByText('未配置 1688 凭证,点击「授权 1688」开始 OAuth 流程');
    fireEvent.click(btn('授权 1688'));
    const state = (await screen.findByLabelText('state')) as HTMLInputElement;
    expect(state.value).toBe('st-9');
    expect(state.readOnly).toBe(true);
    fireEvent.change(screen.getByLabelText('授权 code'), { target: { value: 'c0de' } });
    fireEvent.keyDown(screen.getByLabelText('授权 code'), { key: 'Enter' });
    await toast('回调失败: 400 授权 state 已使用');
    expect(calls.find((c) => c.url.endsWith('/callback'))!.body).toEqual({ code: 'c0de', state: 'st-9' });
    expect(screen.getByText('填写授权 code')).toBeTruthy();
  });
});

describe('orders', { timeout: 60_000 }, () => {
  it('a failed read shows its status; a refused sync names status and reply; the chosen account filters', async () => {
    let ordersStatus = 500;
    fetchHandler = (url) => {
      if (url === '/supply/alibaba/credentials') return json(creds);
      if (url.startsWith('/supply/alibaba/orders')) return ordersStatus === 200 ? json([{ id: 'r1', orderId: '9 9', status: 'waitlogisticstakein' }]) : json({}, ordersStatus);
      if (url.endsWith('/sync')) return new Response('令牌已过期', { status: 502 });
      return json([]);
    };
    show(<AlibabaOrdersScreen />, '/alibaba/orders');
    await screen.findByText('load failed: 500');
    fireEvent.click(btn('同步订单'));
    await toast('请先选择要同步的 1688 账号');
    expect(calls.some((c) => c.url.endsWith('/sync'))).toBe(false);

    ordersStatus = 200;
    await chooseSelect('选择 1688 账号', '一号');
    await screen.findByText('9 9');
    expect(calls.at(-1)!.url).toBe('/supply/alibaba/orders?credentialId=c1');
    expect(screen.queryByText('load failed: 500')).toBeNull();
    // The orders screen leaves this waiting sub-state as its code.
    expect(screen.getByText('waitlogisticstakein')).toBeTruthy();
    fireEvent.click(btn('同步订单'));
    await toast('同步失败: 502 令牌已过期');
    fireEvent.click(screen.getByLabelText('在 1688 打开'));
    expect(open).toHaveBeenCalledWith('https://trade.1688.com/order/new_step_order_detail.htm?orderId=9%209', '_blank', 'noopener,noreferrer');
  });
});

describe('binding a line', { timeout: 60_000 }, () => {
  const bindings: Record<string, () => unknown> = {
    L1: () => ({ alibabaOrderid: 'B-1', alibabaAuth: 'c1', logisticsRefreshTime: null }),
    L2: () => ({}),
    L3: () => {
      throw new ApiError('API 500', 500, { message: '数据库忙' });
    },
  };
  const lines = [
    { id: 'L1', skuCode: 'SKU-BOUND', quantity: 1, unitPrice: 2 },
    { id: 'L2', skuCode: 'SKU-FREE', quantity: 3, unitPrice: 4 },
    { id: 'L3', skuCode: 'SKU-BROKEN', quantity: 5, unitPrice: 6 },
  ];
  const handler = (url: string): unknown => {
    if (url === '/supply/alibaba/credentials') return creds;
    if (url === '/supply/alibaba/refund-reasons') return [{ code: 'r1', label: '少件' }];
    if (url === '/supply/purchase-orders?supplierId=s1') return [{ id: 'po1', poNumber: 'PO-1', poStatus: 'draft' }];
    if (url === '/supply/purchase-orders/po1') return { id: 'po1', items: lines };
    const m = /^\/supply\/alibaba\/entry\/(\w+)\/alibaba$/.exec(url);
    if (m) return bindings[m[1]]();
    return undefined;
  };

  async function chooseLine(code: string) {
    fireEvent.click(screen.getByText(code));
    await screen.findByText(code, { selector: 'b' });
  }

  it('a line starts from the query\'s preset or its own binding, never from the line before; a failed read shows no form', async () => {
    requestHandler = handler;
    show(<AlibabaBindScreen />, '/alibaba/bind?orderId=Q-77&credentialId=c2');
    await screen.findByText('请在左侧选择一条采购明细行');
    fireEvent.click(btn('pick-supplier'));
    await waitFor(() => expect(calls.some((c) => c.url === '/supply/purchase-orders?supplierId=s1')).toBe(true));
    await chooseSelect('采购单', 'PO-1 · draft');
    await screen.findByText('SKU-BOUND');

    await chooseLine('SKU-FREE');
    const orderNo = () => (screen.getByLabelText('1688 订单号') as HTMLInputElement).value;
    const accountShown = () => screen.getByLabelText('1688 账号(可选)').closest('.ant-select')?.textContent;
    await waitFor(() => expect(orderNo()).toBe('Q-77'));
    expect(accountShown()).toBe('二号');
    // A live account: no sandbox tag by it.
    expect(screen.queryByTestId('sandbox-tag')).toBeNull();
    fireEvent.change(screen.getByLabelText('1688 订单号'), { target: { value: 'typed-by-hand' } });

    await chooseLine('SKU-BOUND');
    await screen.findByTestId('bound-order');
    expect(screen.getByTestId('bound-order').textContent).toBe('B-1');
    expect(screen.getByText(/物流刷新: 从未/)).toBeTruthy();

    await chooseLine('SKU-FREE');
    await waitFor(() => expect(orderNo()).toBe('Q-77'));
    expect(accountShown()).toBe('二号');

    await chooseLine('SKU-BROKEN');
    await screen.findByText('读取绑定失败: 数据库忙');
    expect(queryBtn('绑定到 1688 订单')).toBeNull();
    expect(screen.queryByLabelText('1688 订单号')).toBeNull();
  });

  it('a captured track shows its texts as plain text, and unbinding clears it', async () => {
    requestHandler = (url, init) => {
      if (url === '/supply/alibaba/entry/L1/logistics')
        return { events: { logisticsSteps: [{ acceptTime: '2026-12-01 08:00', remark: '<img src=x onerror="window.hacked=1">到达网点' }, { code: 9 }] } };
      if (url === '/supply/alibaba/entry/L1/bind' && init?.method === 'DELETE') return undefined;
      return handler(url);
    };
    vi.spyOn(window, 'confirm').mockReturnValue(true);
    show(<AlibabaBindScreen />, '/alibaba/bind');
    fireEvent.click(btn('pick-supplier'));
    await waitFor(() => expect(calls.some((c) => c.url === '/supply/purchase-orders?supplierId=s1')).toBe(true));
    await chooseSelect('采购单', 'PO-1 · draft');
    await screen.findByText('SKU-BOUND');
    await chooseLine('SKU-BOUND');
    await screen.findByTestId('bound-order');
    fireEvent.click(btn('抓取物流'));
    await toast('已抓取物流信息');
    const track = await screen.findByTestId('track');
    expect(track.textContent).toContain('2026-12-01 08:00<img src=x onerror="window.hacked=1">到达网点');
    expect(track.querySelector('img')).toBeNull();
    expect(track.textContent).toContain('-{"code":9}');

    bindings.L1 = () => ({});
    fireEvent.click(btn('解绑'));
    await toast('已解绑');
    await waitFor(() => expect(screen.queryByTestId('track')).toBeNull());
    expect(btn('绑定到 1688 订单')).toBeTruthy();
    expect(calls.some((c) => c.method === 'DELETE' && c.url === '/supply/alibaba/entry/L1/bind')).toBe(true);
  });
  it('a refund needs an amount above 0 and sends the reason code; a pay date shows the returned binding', async () => {
    requestHandler = (url) => {
      if (url === '/supply/alibaba/entry/L1/refund') return {};
      if (url === '/supply/alibaba/entry/L1/settlement/pay-date') return { alibabaOrderid: 'B-1', alibabaAuth: 'c1', paydate: '2026-12-05' };
      return handler(url);
    };
    bindings.L1 = () => ({ alibabaOrderid: 'B-1', alibabaAuth: 'c1' });
    show(<AlibabaBindScreen />, '/alibaba/bind');
    fireEvent.click(btn('pick-supplier'));
    await waitFor(() => expect(calls.some((c) => c.url === '/supply/purchase-orders?supplierId=s1')).toBe(true));
    await chooseSelect('采购单', 'PO-1 · draft');
    await screen.findByText('SKU-BOUND');
    await chooseLine('SKU-BOUND');
    await screen.findByTestId('bound-order');

    fireEvent.click(btn('发起退款'));
    await screen.findByText('发起 1688 退款');
    for (const typed of ['', '0', '-2']) {
      fireEvent.change(screen.getByLabelText('退款金额'), { target: { value: typed } });
      fireEvent.click(btn('提交退款'));
      await toast('请填写退款金额');
    }
    expect(calls.some((c) => c.url.endsWith('/refund'))).toBe(false);
    fireEvent.change(screen.getByLabelText('退款金额'), { target: { value: '12.5' } });
    await chooseSelect('退款原因', '少件');
    fireEvent.click(btn('提交退款'));
    await toast('退款申请已提交');
    expect(calls.find((c) => c.url.endsWith('/refund'))!.body).toEqual({ amount: 12.5, reason: 'r1' });
    await waitFor(() => expect(screen.queryByText('发起 1688 退款')).toBeNull());

    fireEvent.click(btn('回填付款日'));
    await screen.findByText('回填结算付款日期');
    fireEvent.click(btn('提交'));
    await toast('请选择付款日期');
    fireEvent.change(screen.getByLabelText('付款日期'), { target: { value: '2026-12-05' } });
    fireEvent.click(btn('提交'));
    await toast('结算付款日期已回填');
    expect(calls.find((c) => c.url.endsWith('/pay-date'))!.body).toEqual({ payDate: '2026-12-05' });
    await screen.findByText(/结算付款日: 2026\/12\/5$/);
  });
});

describe('importing', { timeout: 60_000 }, () => {
  const o1 = { id: 'r1', orderId: '1111', credentialId: 'c1', status: 'success', totalAmount: 10, currency: 'CNY' };
  const o2 = { id: 'r2', orderId: '2222', credentialId: 'c2', status: 'waitlogisticstakein', totalAmount: 20, currency: 'CNY' };

  it('shows only the chosen account\'s orders when an earlier account\'s reply arrives late', async () => {
    const slow = deferred<unknown>();
    requestHandler = (url) => {
      if (url === '/supply/alibaba/credentials') return creds;
      if (url === '/supply/alibaba/orders?credentialId=c1') return slow.promise;
      if (url === '/supply/alibaba/orders?credentialId=c2') return [o2];
      return [];
    };
    show(<AlibabaImportScreen />, '/alibaba/import');
    await waitFor(() => expect(calls.some((c) => c.url === '/supply/alibaba/orders?credentialId=c1')).toBe(true));
    // Nothing is read for "all accounts" before the accounts are known.
    expect(calls.some((c) => c.url === '/supply/alibaba/orders')).toBe(false);
    await chooseSelect('选择 1688 账号', '二号');
    await screen.findByText('2222');
    expect(screen.getByText('待物流揽件')).toBeTruthy();
    slow.resolve([o1]);
    await new Promise((r) => setTimeout(r, 50));
    expect(screen.queryByText('1111')).toBeNull();
    expect(screen.getByText('2222')).toBeTruthy();
  });

  it('with no account warns, lists nothing and asks for an account before syncing', async () => {
    requestHandler = (url) => (url === '/supply/alibaba/credentials' ? [] : [o1]);
    show(<AlibabaImportScreen />, '/alibaba/import');
    await screen.findByText('尚未授权任何 1688 账号 — 请先到「1688 授权管理」完成 OAuth 授权。');
    fireEvent.click(btn('同步订单'));
    await toast('请先选择 1688 账号');
    expect(screen.queryByText('1111')).toBeNull();
    expect(calls.some((c) => c.url.startsWith('/supply/alibaba/orders') || c.url.includes('/sync'))).toBe(false);
  });

  it('names each refused order, then links the purchase orders made', async () => {
    let refuse = true;
    requestHandler = (url) => {
      if (url === '/supply/alibaba/credentials') return creds;
      if (url.startsWith('/supply/alibaba/orders?')) return [o1];
      if (url === '/supply/alibaba/orders/import') {
        if (refuse) throw new ApiError('API 400', 400, { message: '以下订单不能导入', refused: [{ orderId: '1111', reason: '商品 offer 未映射到 SKU: 605001' }] });
        return { created: [{ orderId: '1111', purchaseOrderId: 'po/9', poNumber: 'PO-9' }] };
      }
      return [];
    };
    show(<AlibabaImportScreen />, '/alibaba/import');
    await screen.findByText('1111');
    expect(btn('生成采购单').disabled).toBe(true);
    fireEvent.click(document.querySelector<HTMLInputElement>('tbody .ant-checkbox-input')!);
    fireEvent.click(btn('生成采购单'));
    await screen.findByText('pick-supplier');
    fireEvent.click(btn('生成'));
    await toast('请选择供应商');
    expect(calls.some((c) => c.url === '/supply/alibaba/orders/import')).toBe(false);
    fireEvent.click(btn('pick-supplier'));
    fireEvent.click(btn('pick-warehouse'));
    fireEvent.click(btn('生成'));
    const refused = await screen.findByTestId('import-refused');
    expect(refused.textContent).toContain('1111: 商品 offer 未映射到 SKU: 605001');
    expect(calls.find((c) => c.url === '/supply/alibaba/orders/import')!.body).toEqual({ orderIds: ['r1'], supplierId: 's1', warehouseId: 'w1' });

    refuse = false;
    fireEvent.click(btn('生成'));
    const created = await screen.findByTestId('import-created');
    fireEvent.click(created.querySelector('a')!);
    await waitFor(() => expect(screen.getByTestId('where').textContent).toBe('/purchase-orders/po%2F9/edit'));
  });

  it('"绑定采购行" opens the binding screen with the order\'s number and account', async () => {
    requestHandler = (url) => {
      if (url === '/supply/alibaba/credentials') return creds;
      if (url.startsWith('/supply/alibaba/orders?')) return [{ ...o1, credentialId: null, orderId: '11&11' }];
      return [];
    };
    show(<AlibabaImportScreen />, '/alibaba/import');
    await screen.findByText('11&11');
    fireEvent.click(btn('绑定采购行'));
    // The order has no account of its own: the chosen (first) one goes along.
    await waitFor(() => expect(screen.getByTestId('where').textContent).toBe('/alibaba/bind?orderId=11%2611&credentialId=c1'));
  });
});
