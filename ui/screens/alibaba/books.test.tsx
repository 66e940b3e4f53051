import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { App as AntApp, ConfigProvider } from 'antd';
import type { ReactElement } from 'react';
import { I18nextProvider } from 'react-i18next';
import { MemoryRouter } from 'react-router';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { resetSessionForTests, storeTokens } from '../../auth/session';
import { jwt } from '../../core/testing/fakeShell';
import { testI18n } from '../../core/testing/render';
import {
  addressBody,
  exportQuery,
  mappingBody,
  newSettlementBody,
  paidOf,
  parsePayDateLines,
  regionOf,
  rowComplete,
  settlementCsv,
  settlementListBody,
  statementRowBody,
  unpaidOf,
  type Settlement,
} from './books';

type Handler = (url: string, init?: RequestInit) => unknown;
let requestHandler: Handler = () => ({ rows: [], total: 0 });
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

const { SettlementsScreen } = await import('./SettlementsScreen');
const { ProductsScreen } = await import('./ProductsScreen');
const { AddressesScreen } = await import('./AddressesScreen');
const { SettlementDetailScreen } = await import('./SettlementDetailScreen');
const { Route, Routes } = await import('react-router');

const json = (v: unknown, status = 200) => new Response(JSON.stringify(v), { status, headers: { 'Content-Type': 'application/json' } });

function show(el: ReactElement, at = '/') {
  return render(
    <I18nextProvider i18n={testI18n()}>
      <MemoryRouter initialEntries={[at]}>
        <ConfigProvider button={{ autoInsertSpace: false }}>
          <AntApp>{el}</AntApp>
        </ConfigProvider>
      </MemoryRouter>
    </I18nextProvider>,
  );
}

beforeEach(() => {
  calls.length = 0;
  resetSessionForTests();
  const scopes = ['supply:alibaba:read', 'supply:alibaba:write', 'supply:alibaba:act'];
  storeTokens({ accessToken: jwt({ sub: 'u1', scopes }), refreshToken: 'rt', idToken: '', expiresAt: Date.now() + 3600_000, orgId: 'o1', scopes }, null, false);
  requestHandler = () => ({ rows: [], total: 0 });
  fetchHandler = () => json([]);
});

describe('statement amounts', () => {
  const cases: [string, Settlement, number, number][] = [
    ['nothing paid', { id: 's', amount: 100 }, 0, 100],
    ['paid in part', { id: 's', amount: 100, payAmount: 40 }, 40, 60],
    ['payments refunded in full', { id: 's', amount: 100, payAmount: 40, payReturnAmount: 40 }, 0, 100],
    ['paid beyond the amount', { id: 's', amount: 100, payAmount: 130 }, 130, 0],
    ['absent fields count as 0', { id: 's' }, 0, 0],
    ['cents do not drift', { id: 's', amount: 0.3, payAmount: 0.1, payReturnAmount: 0 }, 0.1, 0.2],
  ];
  it.each(cases)('%s', (_, s, paid, unpaid) => {
    expect(paidOf(s)).toBeCloseTo(paid, 10);
    expect(unpaidOf(s)).toBe(unpaid);
  });
});

describe('batch pay dates', () => {
  it('splits at the first comma or tab and drops incomplete lines', () => {
    const text = ' 111,2026-05-01 \n\n222\t2026-05-02\n333\n444,\n,2026-05-03\n555, 2026-05-04,extra';
    expect(parsePayDateLines(text)).toEqual([
      { orderId: '111', payDate: '2026-05-01' },
      { orderId: '222', payDate: '2026-05-02' },
      { orderId: '555', payDate: '2026-05-04,extra' },
    ]);
  });

  it('a text of only dropped lines gives nothing to send', () => {
    expect(parsePayDateLines('333\n  \n444,')).toEqual([]);
  });
});

describe('settlement requests', () => {
  it('sends hasUnpaid only when ticked, the account trimmed and the dates when set', () => {
    expect(settlementListBody(2, { account: '  ', unpaidOnly: false })).toEqual({ page: 2, pageSize: 20 });
    expect(settlementListBody(1, { account: ' buyer ', from: '2026-01-01', to: '2026-02-28', unpaidOnly: true })).toEqual({
      page: 1,
      pageSize: 20,
      alibabaAccount: 'buyer',
      postDateFrom: '2026-01-01',
      postDateTo: '2026-02-28',
      hasUnpaid: true,
    });
    expect(exportQuery({ account: 'a b', unpaidOnly: true })).toBe('?alibabaAccount=a+b&hasUnpaid=true');
    expect(exportQuery({ account: '', unpaidOnly: false })).toBe('');
  });

  it('a new statement sends amount and quantity as numbers and leaves out empty fields', () => {
    expect(newSettlementBody({ amount: 'x', quantity: undefined, alibabaAccount: ' ', remark: '' })).toEqual({ amount: 0, quantity: 0, orders: [] });
    expect(newSettlementBody({ amount: 12.5, quantity: '3', alibabaAccount: ' acc ', remark: 'r', postDate: '2026-03-31' })).toEqual({
      amount: 12.5,
      quantity: 3,
      orders: [],
      alibabaAccount: 'acc',
      postDate: '2026-03-31',
      remark: 'r',
    });
  });

  it('an added row needs its required fields and sends amounts as numbers, optional texts only when set', () => {
    expect(rowComplete('pays', { payTime: '2026-05-01T00:00:00Z' })).toBe(false);
    expect(rowComplete('pays', { payTime: '2026-05-01T00:00:00Z', amount: 0 })).toBe(true);
    expect(rowComplete('orders', { orderId: '  ' })).toBe(false);
    expect(rowComplete('orderReturns', { orderId: '1', returnAmount: 5 })).toBe(false);
    expect(statementRowBody('pays', { payTime: '2026-05-01T08:00:00.000Z', amount: '30', payMethod: ' ', voucherNo: ' V1 ' })).toEqual({
      payTime: '2026-05-01T08:00:00.000Z',
      amount: 30,
      voucherNo: 'V1',
    });
    // The order number goes as typed.
    expect(statementRowBody('orders', { orderId: ' 123 ', payAmount: '' })).toEqual({ orderId: ' 123 ' });
  });
});

describe('settlement export', () => {
  it('writes the nine columns in the headers order, guarded and quoted, under a .csv name', () => {
    const { content, fileName } = settlementCsv({
      headers: ['账号', '账期', '应付', '付款', '订单退款', '最后付款日', '备注', '付款退款', '未付'],
      rows: [
        { account: 'acc', postDate: '2026-05-31', amount: 100, payAmount: 40, returnAmount: 0, payDate: null, remark: 'say "hi"', payReturnAmount: 5, unpaid: 65 },
        { account: '=HYPERLINK("x")', remark: '-1', unpaid: 0 },
      ],
      filename: '1688对账单_20260601.xlsx',
    });
    expect(fileName).toBe('1688对账单_20260601.csv');
    expect(content.startsWith('\uFEFF')).toBe(true);
    const lines = content.slice(1).split('\n');
    expect(lines).toHaveLength(3);
    expect(lines[1]).toBe('"acc","2026-05-31","100","40","0","","say ""hi""","5","65"');
    expect(lines[2]).toBe('"\'=HYPERLINK(""x"")","","","","","","-1","","0"');
  });
});

describe('address and mapping bodies', () => {
  it('an emptied field is null on edit and absent on create', () => {
    const v = { contactName: ' Li ', contactPhone: ' 138 ', province: '', city: ' 杭州 ', district: '  ', isDefault: true };
    expect(addressBody(v, false)).toEqual({ contactName: 'Li', contactPhone: '138', city: '杭州', isDefault: true });
    expect(addressBody(v, true)).toEqual({
      contactName: 'Li',
      contactPhone: '138',
      city: '杭州',
      province: null,
      district: null,
      detailAddress: null,
      postCode: null,
      isDefault: true,
    });
  });

  it.each([
    [{ city: '杭州' }, '杭州'],
    [{ province: '浙江', city: '杭州', district: '西湖' }, '浙江 / 杭州 / 西湖'],
    [{ province: ' ', city: null }, '-'],
  ])('region of %o is %s', (a, region) => {
    expect(regionOf({ id: 'a', ...a })).toBe(region);
  });

  it('price is left out when empty and sent as 0 for "0"', () => {
    expect(mappingBody({ offerId: ' 123 ', title: ' ', price: '' })).toEqual({ offerId: '123' });
    expect(mappingBody({ offerId: '123', price: '0', credentialId: 'c1', skuId: 'p1' })).toEqual({ offerId: '123', price: 0, credentialId: 'c1', skuId: 'p1' });
  });
});

describe('SettlementsScreen', () => {
  it('a changed account filter is sent with the next page, and the unpaid box alone reloads', async () => {
    requestHandler = (url) => {
      if (url.endsWith('/list')) return { rows: [{ id: 's1', alibabaAccount: 'acc', amount: 100, payAmount: 100 }], total: 45 };
      return [];
    };
    show(<SettlementsScreen />);
    expect(await screen.findByText('已付清')).toBeTruthy();
    const lists = () => calls.filter((c) => c.url.endsWith('/settlements/list')).map((c) => c.body as Record<string, unknown>);
    expect(lists()).toEqual([{ page: 1, pageSize: 20 }]);

    fireEvent.change(screen.getByLabelText('账号'), { target: { value: ' buyer1 ' } });
    // Typing alone does not reload.
    expect(lists()).toHaveLength(1);
    fireEvent.click(document.querySelector('.ant-pagination-item-2 a')!);
    await waitFor(() => expect(lists()).toHaveLength(2));
    expect(lists()[1]).toEqual({ page: 2, pageSize: 20, alibabaAccount: 'buyer1' });

    fireEvent.click(screen.getByText('仅未付清'));
    await waitFor(() => expect(lists()).toHaveLength(3));
    expect(lists()[2]).toEqual({ page: 1, pageSize: 20, alibabaAccount: 'buyer1', hasUnpaid: true });
  });

  it('a failed list read shows a red band', async () => {
    const { ApiError } = await import('../../core/api');
    requestHandler = (url) => {
      if (url.endsWith('/list')) throw new ApiError('x', 500, { message: '数据库忙' });
      return [];
    };
    show(<SettlementsScreen />);
    await waitFor(() => expect(document.querySelector('.ant-alert-error')?.textContent).toContain('数据库忙'));
  });
});

describe('ProductsScreen and AddressesScreen', () => {
  it('a mapping without skuCode shows 未映射 even with a skuId', async () => {
    fetchHandler = (url) =>
      url.startsWith('/supply/alibaba/products')
        ? json([
            { id: 'm1', offerId: '111', skuId: 'p1' },
            { id: 'm2', offerId: '222', skuId: 'p2', skuCode: 'SKU-2' },
          ])
        : json([]);
    show(<ProductsScreen />);
    const chips = await screen.findAllByTestId('mapped-sku');
    expect(chips.map((c) => c.textContent)).toEqual(['未映射', 'SKU-2']);
  });

  it('a failed read names its status; the default address is not offered 设为默认', async () => {
    fetchHandler = (url) => (url.startsWith('/supply/alibaba/products') ? json({ message: 'no' }, 503) : json([]));
    show(<ProductsScreen />);
    await waitFor(() => expect(document.querySelector('.ant-alert-error')?.textContent).toContain('load failed: 503'));

    fetchHandler = (url) =>
      url.startsWith('/supply/alibaba/addresses')
        ? json([
            { id: 'a1', contactName: '甲', contactPhone: '1', isDefault: true },
            { id: 'a2', contactName: '乙', contactPhone: '2', isDefault: false },
          ])
        : json([]);
    show(<AddressesScreen />);
    await screen.findByText('乙');
    expect(screen.getAllByText('设为默认')).toHaveLength(1);
  });
});

describe('SettlementDetailScreen', () => {
  const detail = (source: string) => ({
    settlement: { id: 'st1', alibabaAccount: 'buyer01', amount: 100, payAmount: 50, payReturnAmount: 50, source },
    orders: [
      { id: 'o1', orderId: '111', payAmount: 100, source: 'sync' },
      { id: 'o2', orderId: '222', payAmount: 0 },
    ],
    orderReturns: [],
    pays: [{ id: 'p1', amount: 50, payTime: '2026-05-01T00:00:00Z' }],
    payReturns: [{ id: 'r1', amount: 50, returnTime: '2026-05-02T00:00:00Z' }],
  });

  it.each([
    ['sync', true],
    ['manual', false],
  ])('a %s statement: orders added by hand only when manual; rows written by sync keep no remove button', async (source, locked) => {
    requestHandler = (url) => (url === '/supply/alibaba/settlements/st1' ? detail(source) : []);
    show(
      <Routes>
        <Route path="/alibaba/settlements/:id" element={<SettlementDetailScreen />} />
      </Routes>,
      '/alibaba/settlements/st1',
    );
    expect(await screen.findByRole('heading', { name: '对账单 buyer01' })).toBeTruthy();
    // Payments refunded in full: nothing paid, all still owed.
    expect(screen.getByTestId('unpaid-chip').textContent).toBe('100.00');
    expect(screen.getByRole('tab', { name: '关联订单 (2)' })).toBeTruthy();
    const add = screen.getAllByRole('button', { name: /关联订单/ }).find((b) => b.tagName === 'BUTTON') as HTMLButtonElement;
    expect(add.disabled).toBe(locked);
    const removable = (rowId: string) => document.querySelector(`tr[data-row-key="${rowId}"]`)?.querySelector('[aria-label="移除订单关联?"]') != null;
    expect(document.querySelector('tr[data-row-key="o1"]')).not.toBeNull();
    expect([removable('o1'), removable('o2')]).toEqual([false, true]);
  });
});
