import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { App as AntApp, ConfigProvider } from 'antd';
import type { ReactElement } from 'react';
import { I18nextProvider } from 'react-i18next';
import { MemoryRouter } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { resetSessionForTests, storeTokens } from '../../auth/session';
import { jwt } from '../../core/testing/fakeShell';
import { testI18n } from '../../core/testing/render';
import { CustomersScreen } from './CustomersScreen';
import { InvoicesScreen } from './InvoicesScreen';
import { SuppliersScreen } from './SuppliersScreen';

type Call = { path: string; method: string; body: unknown };
type Handler = (path: string, method: string, body: unknown) => Response | undefined;
const calls: Call[] = [];
let handler: Handler = () => undefined;

const json = (v: unknown, status = 200) => new Response(JSON.stringify(v), { status, headers: { 'Content-Type': 'application/json' } });

function signInWith(scopes: string[]) {
  storeTokens({ accessToken: jwt({ sub: 'u1', scopes }), refreshToken: 'rt', idToken: '', expiresAt: Date.now() + 3600_000, orgId: 'o1', scopes }, null, false);
}
const kBuyer = ['launcher:supply:read', 'supply:purchase:read', 'supply:purchase:write'];
const kReader = ['launcher:supply:read', 'supply:purchase:read'];

function show(element: ReactElement, lng = 'zh-CN') {
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  return render(
    <I18nextProvider i18n={testI18n(lng)}>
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

/** The open dialog whose title holds the text. */
async function dialogTitled(title: string | RegExp): Promise<HTMLElement> {
  const heading = await screen.findByText(title, { selector: '.ant-modal-title' });
  return (heading.closest('[role=dialog]') ?? heading.closest('.ant-modal')) as HTMLElement;
}

const sent = (method: string, path: string) => calls.filter((c) => c.method === method && c.path === path);
const rowOf = (text: string) => screen.getByText(text).closest('tr') as HTMLElement;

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

const kSupplierRows = [
  { id: 's1', shortName: '星辰', fullName: 'ACME Trading', supplierCode: 'S-01', supplierType: 'trader', isPreferred: true, contactName: '王', contactPhone: '138', contactEmail: 'w@x.cn', countryCode: 'CN', rating: 4, status: 'active' },
  { id: 's2', shortName: '河东厂', supplierType: 'manufacturer', status: 'paused' },
];

describe('suppliers screen', { timeout: 60_000 }, () => {
  it('shows the list with chips and "-", filters here, and sends null for a field emptied in an edit', async () => {
    handler = (path, method) => {
      if (path === '/api/v1/supply/suppliers' && method === 'GET') return json(kSupplierRows);
      if (path === '/api/v1/supply/suppliers/s1' && method === 'PATCH') return json(kSupplierRows[0]);
      return undefined;
    };
    show(<SuppliersScreen />);
    await waitFor(() => expect(screen.getByText('星辰')).toBeTruthy());
    const first = rowOf('星辰');
    expect(within(first).getByText('优选')).toBeTruthy();
    expect(within(first).getByText('贸易商')).toBeTruthy();
    expect(within(first).getByText('活跃')).toBeTruthy();
    expect(within(first).getByText('w@x.cn')).toBeTruthy();
    expect(within(rowOf('河东厂')).getByText('paused')).toBeTruthy(); // a state the screen does not know shows as it is

    // The search runs on the loaded list: the full name matches, nothing is asked again.
    fireEvent.change(screen.getByRole('searchbox', { name: '搜索简称/编码/联系人' }), { target: { value: 'acme' } });
    expect(screen.queryByText('河东厂')).toBeNull();
    expect(sent('GET', '/api/v1/supply/suppliers')).toHaveLength(1);

    fireEvent.click(within(rowOf('星辰')).getByRole('button', { name: '编辑' }));
    const dialog = await dialogTitled('编辑供应商');
    fireEvent.change(within(dialog).getByLabelText('联系人'), { target: { value: '' } });
    fireEvent.change(within(dialog).getByLabelText('交付周期(天)'), { target: { value: '' } });
    fireEvent.click(within(dialog).getByRole('button', { name: '更新' }));
    await waitFor(() => expect(sent('PATCH', '/api/v1/supply/suppliers/s1')).toHaveLength(1));
    const body = sent('PATCH', '/api/v1/supply/suppliers/s1')[0].body as Record<string, unknown>;
    expect(body.contactName).toBeNull();
    expect(body.leadTimeDays).toBe(30);
    expect(body.shortName).toBe('星辰');
    expect(body).not.toHaveProperty('address'); // empty before and after: not sent
    await waitFor(() => expect(screen.getByText('已更新')).toBeTruthy());
    // The change invalidates the cached list, which is read again.
    await waitFor(() => expect(sent('GET', '/api/v1/supply/suppliers')).toHaveLength(2));
  });

  it('refuses a blank short name before any request', async () => {
    handler = (path) => (path === '/api/v1/supply/suppliers' ? json([]) : undefined);
    show(<SuppliersScreen />);
    await waitFor(() => expect(screen.getByText('暂无供应商,点击「新增」创建')).toBeTruthy());
    fireEvent.click(screen.getByRole('button', { name: /新增$/ }));
    const dialog = await dialogTitled('新增供应商');
    fireEvent.click(within(dialog).getByRole('button', { name: '创建' }));
    await waitFor(() => expect(screen.getByText('简称必填')).toBeTruthy());
    expect(calls.filter((c) => c.method !== 'GET')).toEqual([]);
  });

  it('asks a quote only for a whole quantity above 0 and shows tier, default price or none', async () => {
    handler = (path) => {
      if (path === '/api/v1/supply/suppliers') return json(kSupplierRows);
      if (path === '/api/v1/supply/suppliers/s1/skus')
        return json([{ id: 'r1', supplierId: 's1', skuId: 'm1', skuCode: 'SKU-1', unitPrice: 10, isDefault: true }]);
      if (path === '/api/v1/supply/suppliers/sku-relations/r1/tiers') return json([{ id: 't1', minQty: 100, maxQty: null, unitPrice: 9 }]);
      if (path.startsWith('/api/v1/supply/suppliers/sku-relations/r1/quote?qty=')) {
        const qty = path.split('=')[1];
        if (qty === '150') return json({ unitPrice: 9, currency: 'CNY', source: 'tier', tier: '100+' });
        if (qty === '5') return json({ unitPrice: 10, currency: 'CNY', source: 'default' });
        return new Response(null, { status: 204 });
      }
      return undefined;
    };
    show(<SuppliersScreen />);
    await waitFor(() => expect(screen.getByText('星辰')).toBeTruthy());
    fireEvent.click(within(rowOf('星辰')).getByRole('button', { name: '阶梯报价' }));
    const dialog = await dialogTitled(/阶梯报价/);
    await waitFor(() => expect(within(dialog).getByText('100 - ∞')).toBeTruthy(), { timeout: 5000 });
    const qty = within(dialog).getByLabelText('采购数量');
    const ask = within(dialog).getByRole('button', { name: '询价' });
    const quoteCalls = () => calls.filter((c) => c.path.includes('/quote'));

    for (const bad of ['0', '1.5', 'ten', '']) {
      fireEvent.change(qty, { target: { value: bad } });
      fireEvent.click(ask);
      expect(within(dialog).getByText('请输入大于 0 的整数数量')).toBeTruthy();
    }
    expect(quoteCalls()).toEqual([]);

    fireEvent.change(qty, { target: { value: '150' } });
    fireEvent.click(ask);
    await waitFor(() => expect(within(dialog).getByTestId('quote-result').textContent).toMatch(/单价 9(\.00)? CNY（阶梯 100\+）/));
    fireEvent.change(qty, { target: { value: '5' } });
    fireEvent.click(ask);
    await waitFor(() => expect(within(dialog).getByTestId('quote-result').textContent).toMatch(/单价 10(\.00)? CNY（默认单价）/));
    fireEvent.change(qty, { target: { value: '50' } });
    fireEvent.click(ask);
    await waitFor(() => expect(within(dialog).getByTestId('quote-result').textContent).toBe('该数量没有适用的价格'));
    expect(quoteCalls().map((c) => c.path.split('=')[1])).toEqual(['150', '5', '50']);
  });

  it('replaces the screen with the failure when the list cannot load', async () => {
    handler = (path) => (path === '/api/v1/supply/suppliers' ? json({ message: '服务器忙' }, 503) : undefined);
    show(<SuppliersScreen />);
    await waitFor(() => expect(screen.getByRole('alert').textContent).toContain('加载失败:服务器忙'));
    expect(screen.queryByRole('table')).toBeNull();
  });

  it('offers a reader no change: no 新增, edit and delete disabled, the quote still open', async () => {
    signInWith(kReader);
    handler = (path) => (path === '/api/v1/supply/suppliers' ? json(kSupplierRows) : undefined);
    show(<SuppliersScreen />);
    await waitFor(() => expect(screen.getByText('星辰')).toBeTruthy());
    expect(screen.queryByRole('button', { name: /新增$/ })).toBeNull();
    const row = rowOf('星辰');
    expect((within(row).getByRole('button', { name: '编辑' }) as HTMLButtonElement).disabled).toBe(true);
    expect((within(row).getByRole('button', { name: '删除' }) as HTMLButtonElement).disabled).toBe(true);
    expect((within(row).getByRole('button', { name: '阶梯报价' }) as HTMLButtonElement).disabled).toBe(false);
  });
});

describe('customers screen', { timeout: 60_000 }, () => {
  const page = (rows: unknown[], total = rows.length) => json({ rows, total });

  it('imports tab-separated lines and keeps the skipped rows and their reasons in sight', async () => {
    handler = (path, method) => {
      if (path === '/api/v1/supply/customers/list') return page([{ id: 'c1', name: '甲', ftype: 'wholesaler' }]);
      if (path === '/api/v1/supply/customers/bulk-upsert' && method === 'POST')
        return json({ inserted: 1, updated: 0, skipped: [{ row: 2, name: '乙', reason: 'ftype 的值无效' }] });
      return undefined;
    };
    show(<CustomersScreen />);
    await waitFor(() => expect(screen.getByText('甲')).toBeTruthy());
    expect(within(rowOf('甲')).getByText('批发商')).toBeTruthy();
    expect(screen.getByText('共 1')).toBeTruthy();

    fireEvent.click(screen.getByRole('button', { name: /批量导入$/ }));
    const dialog = await dialogTitled('批量导入客户');
    const box = within(dialog).getByRole('textbox', { name: '批量导入客户' });
    fireEvent.change(box, { target: { value: '  \n\tno name\n' } });
    fireEvent.click(within(dialog).getByRole('button', { name: '导入' }));
    await waitFor(() => expect(screen.getByText('请输入有效行')).toBeTruthy());
    expect(sent('POST', '/api/v1/supply/customers/bulk-upsert')).toEqual([]);

    fireEvent.change(box, { target: { value: 'A\t\twholesaler\n乙\tC-2\twholesale' } });
    fireEvent.click(within(dialog).getByRole('button', { name: '导入' }));
    await waitFor(() => expect(sent('POST', '/api/v1/supply/customers/bulk-upsert')).toHaveLength(1));
    expect(sent('POST', '/api/v1/supply/customers/bulk-upsert')[0].body).toEqual({
      rows: [{ name: 'A', ftype: 'wholesaler' }, { name: '乙', number: 'C-2', ftype: 'wholesale' }],
    });
    await waitFor(() => expect(screen.getByText('新增 1,更新 0,跳过 1')).toBeTruthy());
    expect(within(dialog).getByTestId('import-skipped').textContent).toContain('第 2 行 乙:ftype 的值无效');
    expect(sent('POST', '/api/v1/supply/customers/list').length).toBeGreaterThanOrEqual(2); // the list was read again
  });

  it('searches and filters on the server, and a reader gets no change button', async () => {
    signInWith(kReader);
    handler = (path) => (path === '/api/v1/supply/customers/list' ? page([{ id: 'c1', name: '甲' }]) : undefined);
    show(<CustomersScreen />);
    await waitFor(() => expect(screen.getByText('甲')).toBeTruthy());
    fireEvent.change(screen.getByRole('textbox', { name: '按简称/编码/联系人搜索' }), { target: { value: ' 甲 ' } });
    fireEvent.click(screen.getByRole('button', { name: /查询$/ }));
    await waitFor(() => expect(sent('POST', '/api/v1/supply/customers/list')).toHaveLength(2));
    expect(sent('POST', '/api/v1/supply/customers/list')[1].body).toEqual({ page: 1, pageSize: 20, search: '甲' });
    expect(screen.queryByRole('button', { name: /批量导入$/ })).toBeNull();
    expect(screen.queryByRole('button', { name: /新建客户$/ })).toBeNull();
    expect((within(rowOf('甲')).getByRole('button', { name: '编辑' }) as HTMLButtonElement).disabled).toBe(true);
  });
});

describe('english texts', { timeout: 60_000 }, () => {
  it.each([
    ['suppliers', <SuppliersScreen key="s" />, '/api/v1/supply/suppliers', 'Suppliers', 'No suppliers yet; click "Add" to create one'],
    ['customers', <CustomersScreen key="c" />, '/api/v1/supply/customers/list', 'ERP customers', 'No customers yet'],
    ['invoice profiles', <InvoicesScreen key="i" />, '/api/v1/supply/invoices', 'Invoice profiles', 'No invoice profiles yet'],
  ])('the %s screen reads in English', async (_name, element, listPath, heading, empty) => {
    handler = (path) => (path === listPath ? json(listPath.endsWith('/list') ? { rows: [], total: 0 } : []) : undefined);
    show(element, 'en-US');
    expect(await screen.findByRole('heading', { name: heading })).toBeTruthy();
    await waitFor(() => expect(screen.getByText(empty)).toBeTruthy());
  });
});

describe('customer export', { timeout: 60_000 }, () => {
  it('saves the export reply as a CSV named after its file name', async () => {
    handler = (path) => {
      if (path === '/api/v1/supply/customers/list') return json({ rows: [], total: 0 });
      if (path === '/api/v1/supply/customers/download')
        return json({ headers: ['简称', '编码', '分类', '联系人', '电话', '地址'], rows: [['甲', 'C-1', '批发商', '', '021', '上海']], filename: '客户档案_2027-01-15' });
      return undefined;
    };
    const saved: { name: string; blob: Blob }[] = [];
    let lastBlob: Blob | null = null;
    // jsdom has no object URLs: the blob handed to the link is kept instead.
    const urls = URL as unknown as { createObjectURL?: unknown; revokeObjectURL?: unknown };
    const kept = { createObjectURL: urls.createObjectURL, revokeObjectURL: urls.revokeObjectURL };
    urls.createObjectURL = (b: Blob) => ((lastBlob = b), 'blob:x');
    urls.revokeObjectURL = () => {};
    const click = vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      saved.push({ name: this.download, blob: lastBlob! });
    });
    show(<CustomersScreen />);
    await waitFor(() => expect(screen.getByText('暂无客户')).toBeTruthy());
    fireEvent.click(screen.getByRole('button', { name: /导出 CSV$/ }));
    await waitFor(() => expect(saved).toHaveLength(1));
    click.mockRestore();
    Object.assign(urls, kept);
    expect(saved[0].name).toBe('客户档案_2027-01-15.csv');
    const text = await new Promise<string>((resolve) => {
      const reader = new FileReader();
      reader.onload = () => resolve(String(reader.result));
      reader.readAsText(saved[0].blob);
    });
    expect(text.replace('\uFEFF', '').split('\n')).toEqual(['简称,编码,分类,联系人,电话,地址', '"甲","C-1","批发商","","021","上海"']);
    await waitFor(() => expect(screen.getByText('导出完成')).toBeTruthy());
  });
});

describe('invoice profiles screen', { timeout: 60_000 }, () => {
  it('creates without the empty fields and clears an emptied one in an edit', async () => {
    const profile = { id: 'i1', company: 'Corvex Pty Ltd', country: 'AU', abn: '51 824', rate: '10%' };
    handler = (path, method) => {
      if (path === '/api/v1/supply/invoices' && method === 'GET') return json([profile]);
      if (path === '/api/v1/supply/invoices' && method === 'POST') return json({ id: 'i2', company: 'New Co' }, 201);
      if (path === '/api/v1/supply/invoices/i1' && method === 'PATCH') return json(profile);
      return undefined;
    };
    show(<InvoicesScreen />);
    await waitFor(() => expect(screen.getByText('Corvex Pty Ltd')).toBeTruthy());

    fireEvent.click(screen.getByRole('button', { name: /新建抬头$/ }));
    let dialog = await dialogTitled('新建抬头');
    fireEvent.click(within(dialog).getByRole('button', { name: '保存' }));
    await waitFor(() => expect(screen.getByText('请填写公司全称')).toBeTruthy());
    fireEvent.change(within(dialog).getByLabelText('公司全称'), { target: { value: ' New Co ' } });
    fireEvent.change(within(dialog).getByLabelText('税率'), { target: { value: '6%' } });
    fireEvent.click(within(dialog).getByRole('button', { name: '保存' }));
    await waitFor(() => expect(sent('POST', '/api/v1/supply/invoices')).toHaveLength(1));
    expect(sent('POST', '/api/v1/supply/invoices')[0].body).toEqual({ company: 'New Co', rate: '6%' });
    await waitFor(() => expect(screen.queryByText('新建抬头', { selector: '.ant-modal-title' })).toBeNull());

    fireEvent.click(within(rowOf('Corvex Pty Ltd')).getByRole('button', { name: '编辑' }));
    dialog = await dialogTitled('编辑抬头');
    fireEvent.change(within(dialog).getByLabelText('税号'), { target: { value: '' } });
    await act(async () => {
      fireEvent.click(within(dialog).getByRole('button', { name: '保存' }));
    });
    await waitFor(() => expect(sent('PATCH', '/api/v1/supply/invoices/i1')).toHaveLength(1));
    expect(sent('PATCH', '/api/v1/supply/invoices/i1')[0].body).toEqual({ company: 'Corvex Pty Ltd', country: 'AU', abn: null, rate: '10%' });
  });
});
