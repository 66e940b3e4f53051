import { configure, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { App as AntApp, ConfigProvider } from 'antd';
import { I18nextProvider } from 'react-i18next';
import { MemoryRouter, Route, Routes } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { resetSessionForTests, storeTokens } from '../../auth/session';
import { ApiError } from '../../core/api';
import type { ConfirmRequest } from '../../core/components/dialogs';
import { jwt } from '../../core/testing/fakeShell';
import { testI18n } from '../../core/testing/render';
import type { RfqBatch, RfqShipment } from './rfqModel';

type Handler = (url: string, method: string, body: unknown) => unknown;
const calls: { url: string; method: string; body: unknown }[] = [];
let handler: Handler = () => [];
const confirms: ConfirmRequest[] = [];
let confirmAnswer = true;

vi.mock('../../core/api', async (importOriginal) => {
  const real = await importOriginal<typeof import('../../core/api')>();
  return {
    ...real,
    apiRequest: async (url: string, init?: RequestInit) => {
      const method = init?.method ?? 'GET';
      const body = init?.body ? JSON.parse(String(init.body)) : undefined;
      calls.push({ url, method, body });
      return handler(url, method, body);
    },
  };
});
vi.mock('../../core/components/dialogs', async (importOriginal) => {
  const real = await importOriginal<typeof import('../../core/components/dialogs')>();
  return {
    ...real,
    confirmDialog: async (req: ConfirmRequest) => {
      confirms.push(req);
      return confirmAnswer;
    },
  };
});

// Ant Design renders slowly on a loaded machine; waits are generous.
configure({ asyncUtilTimeout: 15_000 });
vi.setConfig({ testTimeout: 90_000 });

const { RfqShipmentsScreen } = await import('./RfqShipmentsScreen');
const { RfqBatchesScreen } = await import('./RfqBatchesScreen');
const { RfqSuppliersScreen } = await import('./RfqPartiesScreen');
const { RfqSupplierChannelsScreen } = await import('./RfqSupplierChannelsScreen');

const kScopes = ['launcher:supply:read', 'supply:ship:read', 'supply:ship:write', 'supply:ship:approve'];

function show(element: React.ReactNode, state?: unknown) {
  return render(
    <I18nextProvider i18n={testI18n()}>
      <MemoryRouter initialEntries={[{ pathname: '/x', state }]}>
        <ConfigProvider button={{ autoInsertSpace: false }}>
          <AntApp>
            <Routes>
              <Route path="/x" element={element} />
              <Route path="/shipv2/orders" element={<div>batches screen</div>} />
            </Routes>
          </AntApp>
        </ConfigProvider>
      </MemoryRouter>
    </I18nextProvider>,
  );
}

const writes = () => calls.filter((c) => c.method !== 'GET' && !c.url.endsWith('/list'));
const rowOf = (text: string) => screen.getByText(text).closest('tr')!;

beforeEach(() => {
  calls.length = 0;
  confirms.length = 0;
  confirmAnswer = true;
  resetSessionForTests();
  storeTokens({ accessToken: jwt({ sub: 'u1', scopes: kScopes }), refreshToken: 'rt', idToken: '', expiresAt: Date.now() + 3600_000, orgId: 'o1', scopes: kScopes }, null, false);
});
afterEach(() => {
  handler = () => [];
  resetSessionForTests();
});

describe('shipments', () => {
  const shipments: RfqShipment[] = [
    { id: 'a', shipmentNo: 'RS-A', status: 0 },
    { id: 'b', shipmentNo: 'RS-B', status: 1 },
    { id: 'c', shipmentNo: 'RS-C', status: 0 },
    { id: 'd', shipmentNo: 'RS-D', status: 2 },
  ];

  it('only pending shipments are checked, and a status filter change reloads with a number and clears the choice', async () => {
    handler = (url) => (url.endsWith('/shipment/list') ? { rows: shipments, total: 4 } : {});
    show(<RfqShipmentsScreen />);
    await screen.findByText('RS-A');
    expect(within(rowOf('RS-B')).getByRole('checkbox')).toHaveProperty('disabled', true);
    // A quoted shipment is not edited.
    expect(within(rowOf('RS-D')).getByRole('button', { name: '编辑' })).toHaveProperty('disabled', true);

    fireEvent.click(screen.getByRole('checkbox', { name: '全选待询价货件' }));
    expect(screen.getByRole('button', { name: '创建询价批次 (2)' })).toBeTruthy();

    const select = screen.getByRole('combobox', { name: '状态' });
    fireEvent.mouseDown(select);
    fireEvent.click(await screen.findByTitle('已加入批次'));
    await waitFor(() => expect(calls.filter((c) => c.url.endsWith('/shipment/list')).at(-1)?.body).toMatchObject({ status: 1 }));
    await waitFor(() => expect(screen.queryByRole('button', { name: /创建询价批次/ })).toBeNull());
  });

  it('creating a batch posts the chosen ids and hands the new batch to the batches screen', async () => {
    handler = (url) => (url.endsWith('/shipment/list') ? { rows: shipments, total: 4 } : url.endsWith('/order') ? { id: 'new-batch' } : {});
    show(<RfqShipmentsScreen />);
    await screen.findByText('RS-A');
    fireEvent.click(within(rowOf('RS-C')).getByRole('checkbox'));
    fireEvent.click(screen.getByRole('button', { name: '创建询价批次 (1)' }));
    await screen.findByText('batches screen');
    expect(writes()).toEqual([{ url: '/supply/ship/shipv2/order', method: 'POST', body: { shipmentIds: ['c'] } }]);
  });

  it('a failed save names the status and the server text, and keeps the dialog', async () => {
    handler = (url, method) => {
      if (url.endsWith('/shipment/list')) return { rows: [], total: 0 };
      if (method === 'POST') throw new ApiError('API 409', 409, { message: '货件编号已存在' });
      return {};
    };
    show(<RfqShipmentsScreen />);
    fireEvent.click(await screen.findByRole('button', { name: /新建询价货件/ }));
    const dialog = await screen.findByRole('dialog');
    fireEvent.change(within(dialog).getByLabelText('货件编号'), { target: { value: 'RS-1' } });
    fireEvent.click(within(dialog).getByRole('button', { name: '保存' }));
    expect(await screen.findByText('保存失败: 409 货件编号已存在')).toBeTruthy();
    expect(screen.getByRole('dialog')).toBeTruthy();
  });
});

describe('batch detail', () => {
  const batch = (status: number, over: Partial<RfqBatch> = {}): RfqBatch => ({
    id: 'b1',
    orderNo: 'RFQ-1',
    status,
    shipments: [{ id: 's1', shipmentNo: 'RS-1', weight: 5, boxNum: 1 }],
    suppliers: [{ id: 'x', supplierId: 'p1', supplierName: '海运甲', status: 1 }],
    quotations: [
      { id: 'q1', supplierId: 'p1', supplierName: '海运甲', totalFee: 1200, confirm: status === 3 },
      { id: 'q2', supplierId: 'p2', supplierName: '空运乙', totalFee: 1500, confirm: false },
    ],
    ...over,
  });

  const open = async (b: RfqBatch) => {
    handler = (url) => (url.endsWith('/order/list') ? { rows: [b], total: 1 } : url.endsWith('/order/b1') ? b : {});
    show(<RfqBatchesScreen />, { openBatch: 'b1' });
    return screen.findByRole('dialog');
  };

  it('closing asks a warning first and sends nothing when declined', async () => {
    const dialog = await open(batch(2));
    await within(dialog).findByText('RS-1');
    confirmAnswer = false;
    fireEvent.click(within(dialog).getByRole('button', { name: '关闭批次' }));
    await waitFor(() => expect(confirms).toHaveLength(1));
    expect(confirms[0].kind).toBe('warn');
    expect(writes()).toEqual([]);
    confirmAnswer = true;
    fireEvent.click(within(dialog).getByRole('button', { name: '关闭批次' }));
    await waitFor(() => expect(writes()).toEqual([{ url: '/supply/ship/shipv2/order/b1/status', method: 'PATCH', body: { status: 4 } }]));
  });

  it('accepting asks the destructive question naming the supplier, then confirms that quotation', async () => {
    const dialog = await open(batch(2));
    const row = (await within(dialog).findByText('空运乙')).closest('tr')!;
    fireEvent.click(within(row).getByRole('button', { name: '采纳此报价' }));
    await waitFor(() => expect(writes()).toEqual([{ url: '/supply/ship/shipv2/price/q2/confirm', method: 'POST', body: {} }]));
    expect(confirms[0]).toMatchObject({ kind: 'destructive', message: '确认采纳 空运乙 的报价?该批次将标记为已确认' });
  });

  it.each([
    [3, '已采纳'],
    [4, '采纳此报价'],
  ])('a batch in status %i offers no acceptance, quote entry, revocation, broadcast or close', async (status) => {
    const b = batch(status);
    if (status === 4) b.quotations = b.quotations!.map((q) => ({ ...q, confirm: false }));
    const dialog = await open(b);
    await within(dialog).findByText('RS-1');
    for (const name of ['采纳此报价', '代录报价', '撤销广播', '广播给供应商', '关闭批次']) expect(within(dialog).queryByRole('button', { name })).toBeNull();
  });

  it('a quote with only the total sends the total alone for the chosen supplier', async () => {
    const dialog = await open(batch(1, { quotations: [] }));
    fireEvent.click(await within(dialog).findByRole('button', { name: '代录报价' }));
    const form = (await screen.findAllByRole('dialog')).find((d) => within(d).queryByText('代供应商录入报价'))!;
    fireEvent.change(within(form).getByLabelText('总费用'), { target: { value: '980' } });
    fireEvent.click(within(form).getByRole('button', { name: '提交报价' }));
    await waitFor(() =>
      expect(writes()).toEqual([{ url: '/supply/ship/shipv2/submit-price', method: 'POST', body: { orderId: 'b1', supplierId: 'p1', prices: { totalFee: 980 } } }]),
    );
  });
});

describe('suppliers and channels', () => {
  it('a supplier without a name is refused with the field label and nothing is sent; no token shows "-"', async () => {
    handler = (url) => (url.endsWith('/supplier/list') ? [{ id: 's1', name: '海运甲' }, { id: 's2', name: '空运乙', token: 'abcdef0123456789', disabled: true }] : {});
    show(<RfqSuppliersScreen />);
    expect(within((await screen.findByText('海运甲')).closest('tr')!).getByText('-', { selector: 'code' })).toBeTruthy();
    expect(within(rowOf('空运乙')).getByText('abcdef01…')).toBeTruthy();
    expect(within(rowOf('空运乙')).getByText('停用')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: /新建询价供应商/ }));
    const dialog = await screen.findByRole('dialog');
    fireEvent.change(within(dialog).getByLabelText('联系人'), { target: { value: '王' } });
    fireEvent.click(within(dialog).getByRole('button', { name: '保存' }));
    expect(await screen.findByText('请填写供应商名称')).toBeTruthy();
    expect(writes()).toEqual([]);
  });

  it('禁用 asks, then disables through DELETE; a disabled channel shows 禁 and 启用 sends disable false', async () => {
    handler = (url) =>
      url.endsWith('/by-supplier/list')
        ? { rows: [{ id: 'c1', supplierId: 'sup-1', channelId: 'ch-1', name: '美线', disable: false }, { id: 'c2', supplierId: 'sup-1', channelId: 'ch-2', name: '欧线', disable: true }], total: 2 }
        : {};
    show(<RfqSupplierChannelsScreen />);
    await screen.findByText('美线');
    expect(within(rowOf('美线')).queryByText('禁')).toBeNull();
    expect(within(rowOf('欧线')).getByText('禁')).toBeTruthy();
    fireEvent.click(within(rowOf('美线')).getByRole('button', { name: /禁用/ }));
    await waitFor(() => expect(writes()).toEqual([{ url: '/supply/ship/shipv2/transchannel/supplier/c1', method: 'DELETE', body: undefined }]));
    expect(confirms[0]).toMatchObject({ kind: 'danger', title: '禁用渠道?', message: '确认禁用该渠道?' });
    fireEvent.click(within(rowOf('欧线')).getByRole('button', { name: /启用/ }));
    await waitFor(() => expect(writes().at(-1)).toEqual({ url: '/supply/ship/shipv2/transchannel/supplier/c2', method: 'PATCH', body: { disable: false } }));
  });
});
