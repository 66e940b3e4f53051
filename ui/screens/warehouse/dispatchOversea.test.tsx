import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { App as AntApp, ConfigProvider } from 'antd';
import type { ReactElement } from 'react';
import { I18nextProvider } from 'react-i18next';
import { MemoryRouter, Route, Routes } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { resetSessionForTests, storeTokens } from '../../auth/session';
import { btn, queryBtn } from '../../core/testing/buttons';
import { jwt } from '../../core/testing/fakeShell';
import { testI18n } from '../../core/testing/render';
import type { DispatchDetail, DispatchForm } from './dispatchOversea';

type Handler = (url: string, init?: RequestInit) => unknown;
const calls: { url: string; method: string; body: unknown }[] = [];
let requestHandler: Handler = () => ({});
let warehouses: { id: string; name: string }[] = [];

vi.mock('../../core/api', async (importOriginal) => {
  const real = await importOriginal<typeof import('../../core/api')>();
  return {
    ...real,
    apiRequest: async (url: string, init?: RequestInit) => {
      calls.push({ url, method: init?.method ?? 'GET', body: init?.body ? JSON.parse(String(init.body)) : undefined });
      return requestHandler(url, init);
    },
    // The warehouse picker and the name lookup read the warehouse list this way.
    apiFetch: async (url: string) =>
      new Response(JSON.stringify(url.startsWith('/supply/warehouse/list') ? { rows: warehouses, total: warehouses.length } : {}), {
        status: 200,
        headers: { 'Content-Type': 'application/json' },
      }),
  };
});

const { DispatchOverseaListScreen } = await import('./DispatchOverseaListScreen');
const { DispatchOverseaDetailScreen } = await import('./DispatchOverseaDetailScreen');
const { DispatchOverseaReportScreen } = await import('./DispatchOverseaReportScreen');
const { ApiError } = await import('../../core/api');
const m = await import('./dispatchOversea');

const kClerk = ['supply:warehouse:read', 'supply:warehouse:write', 'supply:warehouse:approve', 'supply:warehouse:act'];
const kReader = ['supply:warehouse:read'];

function signInWith(scopes: string[]) {
  storeTokens({ accessToken: jwt({ sub: 'u1', scopes }), refreshToken: 'rt', idToken: '', expiresAt: Date.now() + 3600_000, orgId: 'o1', scopes }, null, false);
}

function show(el: ReactElement, path = '/', routePath = '*') {
  return render(
    <I18nextProvider i18n={testI18n()}>
      <MemoryRouter initialEntries={[path]}>
        <ConfigProvider button={{ autoInsertSpace: false }}>
          <AntApp>
            <Routes>
              <Route path={routePath} element={el} />
              <Route path="/dispatch-oversea/forms/:id" element={<div data-testid="opened" />} />
            </Routes>
          </AntApp>
        </ConfigProvider>
      </MemoryRouter>
    </I18nextProvider>,
  );
}

const refusal = (status: number, path: string, message: string) => new ApiError(`API ${status} ${path}: ${JSON.stringify({ message })}`, status, { message });
const posts = (suffix: string) => calls.filter((c) => c.method === 'POST' && c.url.endsWith(suffix));
/** The first element matching `selector`, waited for. */
const found = (selector: string) =>
  waitFor(() => {
    const e = document.querySelector(selector);
    if (!e) throw new Error(`nothing matches ${selector}`);
    return e as HTMLElement;
  });
const toastText = async (text: string) => waitFor(() => expect(document.querySelector('.ant-message')?.textContent ?? '').toContain(text));

beforeEach(() => {
  calls.length = 0;
  warehouses = [];
  resetSessionForTests();
  signInWith(kClerk);
});
afterEach(() => {
  requestHandler = () => ({});
  vi.restoreAllMocks();
  resetSessionForTests();
});

describe('request bodies and computed values', () => {
  it('sends each list filter only when set, texts trimmed and the status as a number', () => {
    expect(m.listBody(m.kEmptyFilters, 1)).toEqual({ page: 1, pageSize: 20 });
    expect(m.listBody({ formNo: '  DO-1 ', fromWarehouseId: 'w1', toWarehouseId: 'w2', country: ' us ', auditStatus: 0 }, 3)).toEqual({
      page: 3,
      pageSize: 20,
      formNo: 'DO-1',
      fromWarehouseId: 'w1',
      toWarehouseId: 'w2',
      country: 'us',
      auditStatus: 0,
    });
    expect(m.listBody({ ...m.kEmptyFilters, formNo: '   ', country: ' ' }, 1)).toEqual({ page: 1, pageSize: 20 });
  });

  it.each([
    ['2.5', '10', '', '25.00'],
    ['', '', '', '0.00'],
    ['abc', '10', '3', '3.00'],
    ['0.1', '3', '0.2', '0.50'],
    ['1.5', '2', '0.333', '3.33'],
  ])('total fee: unit %s × weight %s + other %s = %s', (singlePrice, transWeight, otherFee, total) => {
    expect(m.totalFee({ singlePrice, transWeight, otherFee })).toBe(total);
  });

  it('sends an emptied amount as null, refuses one that is not a number, and keeps empty texts', () => {
    const form = { ...m.transForm({ singlePrice: 2.5, transWeight: 10, otherFee: 4, orderNum: 'T1' }), otherFee: ' ', orderNum: '' };
    const check = m.transBody(form);
    expect(check).toEqual({
      ok: true,
      body: { orderNum: '', companyId: '', channelId: '', transTypeId: '', remark: '', wunit: 'kg', singlePrice: 2.5, transWeight: 10, otherFee: null, wtype: 0 },
    });
    expect(m.transBody({ ...form, transWeight: '10kg' })).toEqual({ ok: false, field: 'transWeight' });
    expect(m.transBody({ ...form, singlePrice: '-1' })).toEqual({ ok: false, field: 'singlePrice' });
    expect(m.transBody({ ...form, wtype: '2' })).toEqual({ ok: false, field: 'wtype' });
  });

  it.each([
    [' A-1 ', '3', { ok: true, body: { sku: 'A-1', quantity: 3 } }],
    ['A-1', '', { ok: false, problem: 'quantity' }],
    ['A-1', '0', { ok: false, problem: 'quantity' }],
    ['A-1', '1.5', { ok: false, problem: 'quantity' }],
    ['A-1', 'x', { ok: false, problem: 'quantity' }],
    ['  ', '2', { ok: false, problem: 'sku' }],
  ])('a case of SKU %j and quantity %j', (sku, quantity, expected) => {
    expect(m.caseBody(sku, quantity)).toEqual(expected);
  });

  it('numbers an empty or zero box after the existing ones and leaves out measures not given', () => {
    expect(m.boxBody({ boxNum: '', length: 40, weight: '' }, 2)).toEqual({ boxNum: 3, length: 40, unit: 'cm', wunit: 'kg', cases: [] });
    expect(m.boxBody({ boxNum: 0 }, 0)).toMatchObject({ boxNum: 1 });
    expect(m.boxBody({ boxNum: 7, width: 30, height: 20, weight: 12.5 }, 2)).toEqual({ boxNum: 7, width: 30, height: 20, unit: 'cm', weight: 12.5, wunit: 'kg', cases: [] });
  });

  it('creates only with both warehouses, empty texts left out', () => {
    expect(m.createBody({ fromWarehouseId: 'w1' })).toBeNull();
    expect(m.createBody({ toWarehouseId: 'w2' })).toBeNull();
    expect(m.createBody({ fromWarehouseId: 'w1', toWarehouseId: 'w2', formNo: ' ', country: ' US ', remark: '' })).toEqual({
      fromWarehouseId: 'w1',
      toWarehouseId: 'w2',
      country: 'US',
      entries: [],
    });
  });

  it.each([
    [undefined, null, { submit: true, examine: false, arrive: false, editable: true }],
    [0, null, { submit: true, examine: false, arrive: false, editable: true }],
    [1, null, { submit: false, examine: true, arrive: false, editable: true }],
    [2, null, { submit: false, examine: false, arrive: true, editable: false }],
    [2, '2026-12-01T00:00:00Z', { submit: false, examine: false, arrive: false, editable: false }],
    [9, null, { submit: true, examine: false, arrive: false, editable: true }],
  ])('status %s (arrived %s) offers %j', (auditStatus, arrivalTime, expected) => {
    expect(m.actionsOf({ auditStatus, arrivalTime })).toEqual(expected);
  });
});

const order = (id: string, auditStatus: number | undefined, over: Partial<DispatchForm> = {}): DispatchForm => ({
  id,
  formNo: `DO-${id}`,
  fromWarehouseId: 'wh-source-0001',
  toWarehouseId: 'wh-target-0002',
  country: 'US',
  auditStatus,
  boxNum: 1,
  createDate: '2026-12-01T08:00:00Z',
  ...over,
});
const rowOf = (text: string) => screen.getByText(text).closest('tr') as HTMLElement;

describe('the list', () => {
  it('shows status chips, names or id prefixes, and the actions each status offers', async () => {
    warehouses = [{ id: 'wh-source-0001', name: '深圳仓' }];
    const rows = [order('a', 0), order('b', 1), order('c', 2), order('d', 9), order('e0123456789', undefined, { formNo: null, boxNum: null })];
    requestHandler = () => ({ rows, total: 5 });
    show(<DispatchOverseaListScreen />);
    await waitFor(() => expect(screen.getByText('DO-a')).toBeTruthy());
    expect([...document.querySelectorAll('[data-status]')].map((c) => `${c.getAttribute('data-status')}:${c.textContent}`)).toEqual([
      '0:draft',
      '1:submitted',
      '2:approved',
      '9:rejected',
      '0:draft',
    ]);
    // No number: the first 8 characters of the id; an unknown warehouse: its id prefix; a known one: its name.
    const bare = rowOf('e0123456');
    expect(within(bare).getByText('wh-targe')).toBeTruthy();
    await waitFor(() => expect(within(bare).getByText('深圳仓')).toBeTruthy());
    expect(within(bare).getAllByRole('cell')[4].textContent).toBe('0');
    expect(screen.getByTestId('dispatch-total').textContent).toBe('共 5 条');

    const offered = (no: string) => ({
      submit: !!queryBtn('提交审核', rowOf(no)),
      approve: !!rowOf(no).querySelector('[aria-label="审核通过"]'),
      reject: !!rowOf(no).querySelector('[aria-label="驳回"]'),
    });
    expect(offered('DO-a')).toEqual({ submit: true, approve: false, reject: false });
    expect(offered('DO-b')).toEqual({ submit: false, approve: true, reject: true });
    expect(offered('DO-c')).toEqual({ submit: false, approve: false, reject: false });
    expect(offered('DO-d')).toEqual({ submit: true, approve: false, reject: false });
  });

  it('hides submission and the audit from a reader', async () => {
    signInWith(kReader);
    requestHandler = () => ({ rows: [order('a', 0), order('b', 1)], total: 2 });
    show(<DispatchOverseaListScreen />);
    await waitFor(() => expect(screen.getByText('DO-b')).toBeTruthy());
    expect(queryBtn('提交审核')).toBeNull();
    expect(document.querySelector('[aria-label="审核通过"]')).toBeNull();
    expect(queryBtn('新建调拨单')).toBeNull();
  });

  it('applies the number and country on Enter or 查询, trimmed, starting again at page 1', async () => {
    requestHandler = () => ({ rows: Array.from({ length: 20 }, (_, i) => order(`r${i}`, 0)), total: 45 });
    show(<DispatchOverseaListScreen />);
    await waitFor(() => expect(posts('/list')).toHaveLength(1));
    expect(posts('/list')[0].body).toEqual({ page: 1, pageSize: 20 });
    fireEvent.click(await found('.ant-pagination-item-2 a'));
    await waitFor(() => expect(posts('/list')).toHaveLength(2));
    expect(posts('/list')[1].body).toEqual({ page: 2, pageSize: 20 });

    fireEvent.change(screen.getByLabelText('国家'), { target: { value: ' jp ' } });
    fireEvent.change(screen.getByLabelText('按单号搜索'), { target: { value: ' DO-7 ' } });
    // Typing alone asks for nothing.
    expect(posts('/list')).toHaveLength(2);
    fireEvent.keyDown(screen.getByLabelText('按单号搜索'), { key: 'Enter', code: 'Enter', keyCode: 13 });
    await waitFor(() => expect(posts('/list')).toHaveLength(3));
    expect(posts('/list')[2].body).toEqual({ page: 1, pageSize: 20, formNo: 'DO-7', country: 'jp' });

    fireEvent.mouseDown(screen.getByLabelText('状态'));
    fireEvent.click(await found('.ant-select-item-option[title="rejected"]'));
    await waitFor(() => expect(posts('/list')).toHaveLength(4));
    expect(posts('/list')[3].body).toEqual({ page: 1, pageSize: 20, formNo: 'DO-7', country: 'jp', auditStatus: 9 });
  });

  it('asks before approving, says why, and reloads', async () => {
    requestHandler = (url) => (url.endsWith('/list') ? { rows: [order('b', 1)], total: 1 } : {});
    const confirm = vi.spyOn(window, 'confirm').mockReturnValue(true);
    show(<DispatchOverseaListScreen />);
    await waitFor(() => expect(screen.getByText('DO-b')).toBeTruthy());
    fireEvent.click(rowOf('DO-b').querySelector('[aria-label="审核通过"]')!);
    await waitFor(() => expect(posts('/b/examine')).toHaveLength(1));
    expect(confirm.mock.calls[0][0]).toContain('审核通过将从出库仓扣减库存');
    expect(posts('/b/examine')[0].body).toEqual({ decision: 'approve' });
    await toastText('已审核通过');
    await waitFor(() => expect(posts('/list')).toHaveLength(2));
  });

  it('refuses to create with one warehouse before any request, then shows the server refusal of a target', async () => {
    warehouses = [
      { id: 'w1', name: '深圳仓' },
      { id: 'w2', name: '洛杉矶仓' },
    ];
    requestHandler = (url) => {
      if (url.endsWith('/list')) return { rows: [], total: 0 };
      throw refusal(400, '/supply/dispatch-oversea', '目标仓须为海外仓或第三方仓');
    };
    show(<DispatchOverseaListScreen />);
    await waitFor(() => expect(screen.getByText('暂无单据')).toBeTruthy());
    fireEvent.click(btn('新建调拨单'));
    const dialog = await waitFor(() => screen.getByRole('dialog'));
    fireEvent.mouseDown(within(dialog).getByLabelText('出库仓'));
    fireEvent.click(await found('.ant-select-item-option[title="深圳仓"]'));
    fireEvent.click(btn('新建', dialog));
    await toastText('请选择出库仓与目标仓');
    expect(calls.filter((c) => c.url === '/supply/dispatch-oversea')).toHaveLength(0);

    fireEvent.mouseDown(within(dialog).getByLabelText('目标仓(海外)'));
    fireEvent.click(await found('.ant-select-dropdown:not(.ant-select-dropdown-hidden) .ant-select-item-option[title="洛杉矶仓"]'));
    fireEvent.click(btn('新建', dialog));
    await toastText('目标仓须为海外仓或第三方仓');
    expect(calls.filter((c) => c.url === '/supply/dispatch-oversea')[0].body).toEqual({ fromWarehouseId: 'w1', toWarehouseId: 'w2', entries: [] });
    expect(screen.queryByTestId('opened')).toBeNull();
  });
});

const detailOf = (form: DispatchForm, over: Partial<DispatchDetail> = {}): DispatchDetail => ({
  form,
  entries: [{ id: 'e1', sellerSku: 'SKU-1', fnsku: 'FN1', amount: 4 }],
  boxes: [{ id: 'b1', boxNum: 1, length: 40, width: 30, height: 20, unit: 'cm', weight: 12, wunit: 'kg', cases: [{ id: 'c1', sku: 'SKU-1', quantity: 4 }] }],
  trans: null,
  ...over,
});

function showDetail(detail: DispatchDetail | (() => DispatchDetail), extra: Handler = () => ({})) {
  requestHandler = (url, init) => {
    if ((init?.method ?? 'GET') === 'GET' && url === `/supply/dispatch-oversea/${encodeURIComponent(typeof detail === 'function' ? detail().form.id : detail.form.id)}`)
      return typeof detail === 'function' ? detail() : detail;
    return extra(url, init);
  };
  const id = typeof detail === 'function' ? detail().form.id : detail.form.id;
  return show(<DispatchOverseaDetailScreen />, `/dispatch-oversea/forms/${id}`, '/dispatch-oversea/forms/:id');
}

describe('the detail', () => {
  it.each([
    [0, null, ['提交审核']],
    [9, null, ['提交审核']],
    [1, null, ['审核通过', '驳回']],
    [2, null, ['确认到货']],
    [2, '2026-12-02T00:00:00Z', []],
  ])('in status %s (arrived %s) offers %j', async (auditStatus, arrivalTime, offered) => {
    showDetail(detailOf(order('abcdef0123456789', auditStatus, { formNo: null, arrivalTime })));
    // No number: the title names the first 8 characters of the id.
    await waitFor(() => expect(screen.getByRole('heading', { name: /调拨单 abcdef01/ })).toBeTruthy());
    const shown = ['提交审核', '审核通过', '驳回', '确认到货'].filter((name) => queryBtn(name));
    expect(shown).toEqual(offered);
  });

  it('confirms an arrival as destructive before posting it', async () => {
    const confirm = vi.spyOn(window, 'confirm').mockReturnValue(false);
    showDetail(detailOf(order('x1', 2)));
    fireEvent.click(await waitFor(() => btn('确认到货')));
    await waitFor(() => expect(confirm).toHaveBeenCalled());
    expect(posts('/arrive')).toHaveLength(0);
    confirm.mockReturnValue(true);
    fireEvent.click(btn('确认到货'));
    await waitFor(() => expect(posts('/x1/arrive')).toHaveLength(1));
    await toastText('已确认到货');
  });

  it('keeps entries and boxes read-only once approved, the logistics record still savable', async () => {
    showDetail(detailOf(order('x2', 2)));
    await waitFor(() => expect(screen.getByText('明细 (1)')).toBeTruthy());
    expect((screen.getByDisplayValue('SKU-1') as HTMLInputElement).disabled).toBe(true);
    expect(queryBtn('增明细行')).toBeNull();
    expect(within(screen.getByDisplayValue('SKU-1').closest('tr')!).getAllByRole('cell')[3].textContent).toBe('-');
    fireEvent.click(screen.getByText('装箱 (1)'));
    await waitFor(() => expect(screen.getByText('SKU-1 × 4')).toBeTruthy());
    expect(queryBtn('添加新箱')).toBeNull();
    expect(queryBtn('加 SKU')).toBeNull();
    fireEvent.click(screen.getByText('物流'));
    expect(btn('保存').disabled).toBe(false);
  });

  it('sends no case without a quantity and says what is missing', async () => {
    showDetail(detailOf(order('x3', 0)), () => ({}));
    await waitFor(() => expect(screen.getByText('装箱 (1)')).toBeTruthy());
    fireEvent.click(screen.getByText('装箱 (1)'));
    const box = await waitFor(() => screen.getByTestId('box-1'));
    fireEvent.change(within(box).getByLabelText('SKU'), { target: { value: 'SKU-2' } });
    fireEvent.click(btn('加 SKU', box));
    await toastText('数量须为不小于 1 的整数');
    expect(posts('/cases')).toHaveLength(0);

    fireEvent.change(within(box).getByLabelText('数量'), { target: { value: '6' } });
    fireEvent.click(btn('加 SKU', box));
    await waitFor(() => expect(posts('/boxes/b1/cases')).toHaveLength(1));
    expect(posts('/boxes/b1/cases')[0].body).toEqual({ sku: 'SKU-2', quantity: 6 });
    await waitFor(() => expect((within(box).getByLabelText('SKU') as HTMLInputElement).value).toBe(''));
  });

  it('shows the freight total as it is typed and sends an emptied fee as null', async () => {
    showDetail(detailOf(order('x4', 2), { trans: { orderNum: 'TRK', singlePrice: 1, transWeight: 1, otherFee: 7, wunit: 'kg', wtype: 0 } }));
    await waitFor(() => expect(screen.getByText('物流')).toBeTruthy());
    fireEvent.click(screen.getByText('物流'));
    await waitFor(() => expect(screen.getByTestId('trans-total').textContent).toBe('总费用: 8.00'));
    fireEvent.change(screen.getByLabelText('单价'), { target: { value: '2.5' } });
    fireEvent.change(screen.getByLabelText('运输重量'), { target: { value: '10' } });
    fireEvent.change(screen.getByLabelText('其他费用'), { target: { value: '' } });
    expect(screen.getByTestId('trans-total').textContent).toBe('总费用: 25.00');
    fireEvent.click(btn('保存'));
    await waitFor(() => expect(posts('/x4/trans')).toHaveLength(1));
    expect(posts('/x4/trans')[0].body).toMatchObject({ orderNum: 'TRK', singlePrice: 2.5, transWeight: 10, otherFee: null, wtype: 0, wunit: 'kg' });
  });

  it('replaces the page by a red panel when the order cannot be loaded', async () => {
    requestHandler = () => {
      throw refusal(404, '/supply/dispatch-oversea/gone', '调拨单不存在');
    };
    show(<DispatchOverseaDetailScreen />, '/dispatch-oversea/forms/gone', '/dispatch-oversea/forms/:id');
    await waitFor(() => expect(screen.getByTestId('dispatch-error').textContent).toContain('调拨单不存在'));
    expect(screen.queryByText(/明细/)).toBeNull();
  });

  it('shows a document pretty-printed', async () => {
    showDetail(detailOf(order('x5', 0)), (url) => (url.endsWith('/ship-line') ? { formNo: 'DO-x5', totalFee: 25 } : {}));
    fireEvent.click(await waitFor(() => btn('物流线路')));
    await waitFor(() => expect(screen.getByTestId('dispatch-document').textContent).toBe(JSON.stringify({ formNo: 'DO-x5', totalFee: 25 }, null, 2)));
  });
});

describe('the report', () => {
  it('clears the shown result when a later request fails and says why', async () => {
    let fail = false;
    requestHandler = (url) => {
      if (fail) throw refusal(400, url, '起始日期不能晚于截止日期');
      return {
        summary: { count: 1, totalFee: 25, totalWeight: 10 },
        rows: [{ formId: 'f0123456789', formNo: '', country: 'US', boxNum: 2, transWeight: 10, singlePrice: 2.5, otherFee: null, totalFee: 25, orderNum: 'TRK' }],
      };
    };
    show(<DispatchOverseaReportScreen />);
    await waitFor(() => expect(screen.getByTestId('report-summary').textContent).toBe('汇总:1 单 · 总费用 25.00 · 总重量 10.00'));
    const cells = within(screen.getByText('f0123456').closest('tr')!).getAllByRole('cell').map((c) => c.textContent);
    expect(cells).toEqual(['f0123456', 'US', '2', '10.00', '2.5000', '-', '25.00', 'TRK']);

    fail = true;
    fireEvent.change(screen.getByLabelText('起始日期'), { target: { value: '2026-12-10' } });
    fireEvent.change(screen.getByLabelText('截止日期'), { target: { value: '2026-12-01' } });
    fireEvent.click(btn('查询'));
    await waitFor(() => expect(screen.getByTestId('report-error').textContent).toContain('起始日期不能晚于截止日期'));
    expect(screen.queryByTestId('report-summary')).toBeNull();
    expect(screen.queryByText('f0123456')).toBeNull();
    expect(screen.getByText('无数据')).toBeTruthy();
    expect(posts('/reports/fee-detail').at(-1)!.body).toEqual({ dateFrom: '2026-12-10', dateTo: '2026-12-01' });
  });

  it('loads a tab when it is shown, with the filters and the grouping', async () => {
    requestHandler = (url) => (url.endsWith('/summary') ? { groups: [{ key: 'JP', count: 2, totalFee: 12.5, totalWeight: 3 }] } : { summary: [], rows: [] });
    show(<DispatchOverseaReportScreen />);
    await waitFor(() => expect(posts('/reports/fee-detail')).toHaveLength(1));
    fireEvent.change(screen.getByLabelText('国家'), { target: { value: ' JP ' } });
    await act(async () => {
      fireEvent.click(screen.getByText('按国家汇总'));
    });
    await waitFor(() => expect(screen.getByText('JP')).toBeTruthy());
    expect(posts('/reports/summary')[0].body).toEqual({ country: 'JP', groupBy: 'country' });
    expect(within(screen.getByText('JP').closest('tr')!).getAllByRole('cell').map((c) => c.textContent)).toEqual(['JP', '2', '12.50', '3.00']);
  });
});
