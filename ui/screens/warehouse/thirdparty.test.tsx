import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { App as AntApp, ConfigProvider } from 'antd';
import type { ReactElement } from 'react';
import { I18nextProvider } from 'react-i18next';
import { MemoryRouter } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { resetSessionForTests, storeTokens } from '../../auth/session';
import { btn } from '../../core/testing/buttons';
import { jwt } from '../../core/testing/fakeShell';
import { testI18n } from '../../core/testing/render';
import { batchBody, batchQuantity, credentialBody, kEmptyBatch, systemLabel } from './thirdparty';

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

const { ThirdpartyScreen } = await import('./ThirdpartyScreen');
const { ThirdpartyStockScreen } = await import('./ThirdpartyStockScreen');

const json = (v: unknown, status = 200) => new Response(JSON.stringify(v), { status, headers: { 'Content-Type': 'application/json' } });

function show(el: ReactElement) {
  return render(
    <I18nextProvider i18n={testI18n()}>
      <MemoryRouter>
        <ConfigProvider button={{ autoInsertSpace: false }}>
          <AntApp>{el}</AntApp>
        </ConfigProvider>
      </MemoryRouter>
    </I18nextProvider>,
  );
}

function signInWith(scopes: string[]) {
  storeTokens({ accessToken: jwt({ sub: 'u1', scopes }), refreshToken: 'rt', idToken: '', expiresAt: Date.now() + 3600_000, orgId: 'o1', scopes }, null, false);
}

const errorBand = () => document.querySelector('.ant-alert-error')?.textContent ?? '';

beforeEach(() => {
  calls.length = 0;
  resetSessionForTests();
  signInWith(['supply:warehouse:read', 'supply:warehouse:act']);
});
afterEach(() => {
  requestHandler = () => [];
  fetchHandler = () => new Response('[]');
});

describe('credential and batch rules', () => {
  it('labels a system by its Chinese name, else its name, else its id', () => {
    expect(systemLabel({ id: 'K5', cname: 'K5 海外仓', name: 'K5 Warehouse' })).toBe('K5 海外仓 (K5)');
    expect(systemLabel({ id: 'XL', name: 'XL Logistics' })).toBe('XL Logistics (XL)');
    expect(systemLabel({ id: 'YC' })).toBe('YC');
  });

  it('leaves empty fields out, so an empty secret is never sent and an edit keeps the stored one', () => {
    expect(credentialBody({ systemId: 'K5', name: ' 主账号 ', appKey: '', appSecret: '', token: '   ', url: '' })).toEqual({ systemId: 'K5', name: '主账号' });
    expect(credentialBody({ systemId: 'OPS', appSecret: ' s p ', url: ' https://a.ops.example.com ' }, 'c1')).toEqual({
      id: 'c1',
      systemId: 'OPS',
      appSecret: ' s p ',
      url: 'https://a.ops.example.com',
    });
  });

  it.each([
    ['', 1],
    ['0', 1],
    ['-4', 1],
    ['abc', 1],
    ['7', 7],
  ])('quantity %j is sent as %i', (text, n) => {
    expect(batchQuantity(text)).toBe(n);
    expect(batchBody({ ...kEmptyBatch, batchNo: 'B', skuCode: 'S', quantity: text })).toEqual({ batchNo: 'B', skuCode: 'S', quantity: n });
  });

  it('needs batch number and SKU, and sends the expiry only when given', () => {
    expect(batchBody({ ...kEmptyBatch, batchNo: ' ', skuCode: 'S' })).toBeNull();
    expect(batchBody({ ...kEmptyBatch, batchNo: 'B', skuCode: '' })).toBeNull();
    expect(batchBody({ ...kEmptyBatch, batchNo: ' B ', skuCode: ' S ', expiryDate: '2027-06-30' })).toEqual({ batchNo: 'B', skuCode: 'S', quantity: 1, expiryDate: '2027-06-30' });
  });
});

describe('integration screen', { timeout: 60_000 }, () => {
  const systems = [{ id: 'K5', cname: 'K5 海外仓', mode: 'mock', allowedHosts: ['k5.example.com', '*.k5.example.com'] }];
  const credential = { id: 'c1', systemId: 'K5', name: '主账号', appKey: 'ak', token: '****WXYZ', hasAppSecret: true, hasToken: true };

  it('with no credential chosen asks for one and sends nothing; a chosen one shows two chips for two bindings', async () => {
    requestHandler = (url) => {
      if (url === '/supply/thirdparty/systems') return systems;
      if (url === '/supply/thirdparty/apis') return [credential];
      if (url.startsWith('/supply/thirdparty/warehouses')) return [{ id: 'w1', code: 'K5-US-1', name: '美国仓', country: 'US', mode: 'mock' }];
      if (url === '/supply/thirdparty/binds')
        return [
          { id: 'b1', thirdpartyWarehouseId: 'w1', localWarehouseId: 'l1', localWarehouseName: '深圳仓' },
          { id: 'b2', thirdpartyWarehouseId: 'w1', localWarehouseId: 'abcdefghijk' },
          { id: 'b3', thirdpartyWarehouseId: 'other', localWarehouseId: 'l3', localWarehouseName: '别的' },
        ];
      return [];
    };
    show(<ThirdpartyScreen />);
    await waitFor(() => expect(screen.getByText('凭证管理 (1)')).toBeTruthy());
    expect(screen.getAllByText('沙箱').length).toBeGreaterThan(0);
    expect(screen.getByText('****WXYZ')).toBeTruthy();
    fireEvent.click(screen.getByText('仓库与绑定'));
    await waitFor(() => expect(screen.getByText('请先选择凭证')).toBeTruthy());
    expect(btn('从远端同步仓库与库存').disabled).toBe(true);
    expect(calls.some((c) => c.url.startsWith('/supply/thirdparty/warehouses') || c.url === '/supply/thirdparty/binds')).toBe(false);

    fireEvent.mouseDown(screen.getByLabelText('凭证'));
    fireEvent.click(await waitFor(() => document.querySelector('.ant-select-item-option[title="[K5] 主账号"]')!));
    await waitFor(() => expect(document.querySelectorAll('[data-testid="binding-chip"]')).toHaveLength(2));
    const chips = [...document.querySelectorAll('[data-testid="binding-chip"]')].map((c) => c.textContent);
    expect(chips[0]).toContain('深圳仓');
    expect(chips[1]).toContain('abcdefgh…');
    expect(calls.find((c) => c.url.startsWith('/supply/thirdparty/warehouses'))!.url).toBe('/supply/thirdparty/warehouses?apiId=c1');

    // A chip's close mark unbinds after asking.
    const confirm = vi.spyOn(window, 'confirm').mockReturnValue(true);
    fireEvent.click(screen.getByLabelText('解除绑定 深圳仓'));
    await waitFor(() => expect(calls.some((c) => c.method === 'DELETE' && c.url === '/supply/thirdparty/binds/b1')).toBe(true));
    expect(confirm.mock.calls[0][0]).toContain('解除绑定?');
    confirm.mockRestore();

    requestHandler = (url, init) => (url.endsWith('/sync') && init?.method === 'POST' ? { inserted: 2, updated: 1 } : []);
    fireEvent.click(btn('从远端同步仓库与库存'));
    await waitFor(() => expect(document.body.textContent).toContain('新增 2,更新 1'));
    expect(calls.find((c) => c.url.endsWith('/sync'))!.body).toEqual({ apiId: 'c1' });
  });

  it('refuses to save without a system, and an edit with empty secret fields sends neither', async () => {
    requestHandler = (url) => (url === '/supply/thirdparty/systems' ? systems : url === '/supply/thirdparty/apis' ? [credential] : {});
    show(<ThirdpartyScreen />);
    await waitFor(() => expect(screen.getByText('凭证管理 (1)')).toBeTruthy());
    fireEvent.click(btn('新增凭证'));
    await waitFor(() => expect(screen.getByText('新增第三方凭证')).toBeTruthy());
    fireEvent.click(btn('保存'));
    await waitFor(() => expect(document.body.textContent).toContain('请选择第三方系统'));
    expect(calls.some((c) => c.method === 'POST')).toBe(false);
    fireEvent.click(btn('取消'));

    fireEvent.click(btn('编辑'));
    await waitFor(() => expect(screen.getByText('编辑第三方凭证')).toBeTruthy());
    expect(document.body.textContent).toContain('仅限 https,主机须为: k5.example.com, *.k5.example.com');
    fireEvent.change(screen.getByLabelText('名称(自定义)'), { target: { value: '新名' } });
    fireEvent.click(btn('保存'));
    await waitFor(() => expect(calls.some((c) => c.method === 'POST')).toBe(true));
    expect(calls.find((c) => c.method === 'POST')!.body).toEqual({ id: 'c1', systemId: 'K5', name: '新名', appKey: 'ak' });
  });
});

describe('stock screen', { timeout: 60_000 }, () => {
  it('names both statuses when a load fails', async () => {
    fetchHandler = (url) => (url === '/supply/thirdparty/stock' ? json({ message: 'x' }, 500) : json([]));
    show(<ThirdpartyStockScreen />);
    await waitFor(() => expect(errorBand()).toContain('加载失败: 500/200'));
  });

  it('shows snapshot rows with their warehouse, checks the batch form, and shows the server refusal', async () => {
    fetchHandler = (url, init) => {
      if (url === '/supply/thirdparty/stock')
        return json([{ id: 's1', warehouseCode: 'K5-US-1', skuCode: 'SKU-1', quantity: 1200, reserved: 200, available: 1000, batchNo: 'LOT1', syncedAt: '2027-01-15T08:00:00Z', mode: 'mock' }]);
      if (init?.method === 'POST') return json({ message: '字段 expiryDate 应为日期' }, 400);
      return json([]);
    };
    show(<ThirdpartyStockScreen />);
    await waitFor(() => expect(document.body.textContent).toContain('K5-US-1'));
    expect(document.body.textContent).toContain('1,200');
    expect(screen.getByText('沙箱')).toBeTruthy();

    fireEvent.click(screen.getByText('海外仓批次'));
    await waitFor(() => expect(screen.getByText('暂无批次。')).toBeTruthy());
    fireEvent.change(screen.getByLabelText('SKU'), { target: { value: 'SKU-1' } });
    fireEvent.click(btn('新增批次'));
    await waitFor(() => expect(errorBand()).toContain('请填写批次号与 SKU'));
    expect(calls.some((c) => c.method === 'POST')).toBe(false);

    fireEvent.change(screen.getByLabelText('批次号'), { target: { value: 'B-9' } });
    fireEvent.click(btn('新增批次'));
    await waitFor(() => expect(errorBand()).toContain('字段 expiryDate 应为日期'));
    expect(calls.find((c) => c.method === 'POST')!.body).toEqual({ batchNo: 'B-9', skuCode: 'SKU-1', quantity: 1 });
  });
});
