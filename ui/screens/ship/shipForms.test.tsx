import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { App as AntApp, ConfigProvider } from 'antd';
import { I18nextProvider } from 'react-i18next';
import { MemoryRouter, Route, Routes } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { resetSessionForTests, storeTokens } from '../../auth/session';
import type { ConfirmRequest } from '../../core/components/dialogs';
import { jwt } from '../../core/testing/fakeShell';
import { testI18n } from '../../core/testing/render';
import type { ShipEntry, ShipForm } from './shipFormModel';

type Handler = (url: string, init?: RequestInit) => Response | Promise<Response>;
const calls: { url: string; method: string; body: unknown }[] = [];
let handler: Handler = () => json([]);
const saved: { content: string; name: string }[] = [];
const confirms: ConfirmRequest[] = [];
let confirmAnswer = true;

vi.mock('../../core/api', async (importOriginal) => {
  const real = await importOriginal<typeof import('../../core/api')>();
  return {
    ...real,
    apiFetch: async (url: string, init?: RequestInit) => {
      calls.push({ url, method: init?.method ?? 'GET', body: init?.body ? JSON.parse(String(init.body)) : undefined });
      return handler(url, init);
    },
    saveFile: (content: unknown, name: string) => saved.push({ content: String(content), name }),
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

const { ShipFormsScreen } = await import('./ShipFormsScreen');
const { ShipFormDetailScreen } = await import('./ShipFormDetailScreen');

const json = (v: unknown, status = 200) => new Response(JSON.stringify(v), { status, headers: { 'Content-Type': 'application/json' } });
const kAll = ['launcher:supply:read', 'supply:ship:read', 'supply:ship:write', 'supply:ship:approve', 'supply:ship:act', 'supply:material:read', 'supply:warehouse:read'];

function show(path: string) {
  return render(
    <I18nextProvider i18n={testI18n()}>
      <MemoryRouter initialEntries={[path]}>
        <ConfigProvider button={{ autoInsertSpace: false }}>
          <AntApp>
            <Routes>
              <Route path="/ship/forms" element={<ShipFormsScreen />} />
              <Route path="/ship/forms/:id" element={<ShipFormDetailScreen />} />
            </Routes>
          </AntApp>
        </ConfigProvider>
      </MemoryRouter>
    </I18nextProvider>,
  );
}

const form = (id: string, state: string, over: Partial<ShipForm> = {}): ShipForm => ({
  id,
  formNo: `SF-${id}`,
  kind: 'fba',
  state,
  warehouseName: '深圳仓',
  totalQty: 10,
  totalBoxes: 2,
  ...over,
});
const writes = () => calls.filter((c) => c.method !== 'GET' && !c.url.endsWith('/list'));
const row = (no: string) => screen.getByText(no).closest('tr')!;

beforeEach(() => {
  calls.length = 0;
  saved.length = 0;
  confirms.length = 0;
  confirmAnswer = true;
  resetSessionForTests();
  storeTokens({ accessToken: jwt({ sub: 'u1', scopes: kAll }), refreshToken: 'rt', idToken: '', expiresAt: Date.now() + 3600_000, orgId: 'o1', scopes: kAll }, null, false);
});
afterEach(() => {
  handler = () => json([]);
  resetSessionForTests();
});

describe('the list', () => {
  it('asks the destructive question only for the stock-posting step, and the warning for the others', async () => {
    handler = (url) => (url.endsWith('/list') ? json({ rows: [form('1', 'draft'), form('2', 'approved'), form('3', 'cancelled')], total: 3 }) : json({}));
    show('/ship/forms');
    await screen.findByText('SF-1');
    expect(within(row('SF-3')).getByText('cancelled')).toBeTruthy();
    expect(within(row('SF-3')).queryByText(/^(提交|审批|发运|收货|关闭)$/)).toBeNull();

    fireEvent.click(within(row('SF-2')).getByText('发运'));
    await waitFor(() => expect(calls.some((c) => c.method === 'PATCH')).toBe(true));
    expect(confirms[0]).toMatchObject({ kind: 'destructive', message: '确认对发货单 SF-2 执行「发运」?' });
    expect(writes()).toEqual([{ url: '/supply/ship/forms/2/status', method: 'PATCH', body: { state: 'shipped' } }]);
    expect(await screen.findByText('发运成功')).toBeTruthy();

    fireEvent.click(within(row('SF-1')).getByText('提交'));
    await waitFor(() => expect(confirms).toHaveLength(2));
    expect(confirms[1].kind).toBe('warn');
  });

  it('refuses to delete a form that is not a draft before asking', async () => {
    handler = (url) => (url.endsWith('/list') ? json([form('2', 'submitted')]) : json({}));
    show('/ship/forms');
    await screen.findByText('SF-2');
    const del = within(row('SF-2')).getByLabelText('删除');
    expect((del as HTMLButtonElement).disabled).toBe(true);
    // Disabled buttons take no clicks; the guard itself is also in the handler.
    fireEvent.click(del);
    expect(confirms).toHaveLength(0);
    expect(writes()).toEqual([]);
  });

  it('sends the tab status, and on "全部" the chosen state, returning to page 1', async () => {
    handler = (url) => (url.endsWith('/list') ? json({ rows: [form('1', 'draft')], total: 45 }) : json({}));
    show('/ship/forms');
    await screen.findByText('1 / 3');
    fireEvent.click(screen.getByText('下一页'));
    await screen.findByText('2 / 3');
    fireEvent.click(screen.getByRole('tab', { name: '未通过' }));
    await waitFor(() => expect(calls.at(-1)!.body).toEqual({ page: 1, pageSize: 20, status: 'cancelled' }));
    expect(calls.filter((c) => c.url.endsWith('/list')).map((c) => (c.body as { page: number }).page)).toEqual([1, 2, 1]);
  });

  it('exports the entries through the shared CSV writer with the SKU code', async () => {
    const entries: ShipEntry[] = [{ id: 'e1', skuId: 'internal-id', skuCode: 'SKU-A', fnsku: 'X0', asin: null, quantity: 3, boxCount: 1, weightKg: 0.5, notes: '=1+1,"x"' }];
    handler = (url) => (url.endsWith('/list') ? json([form('1', 'draft')]) : url.endsWith('/entries') ? json(entries) : json({}));
    show('/ship/forms');
    await screen.findByText('SF-1');
    fireEvent.click(within(row('SF-1')).getByLabelText('导出明细'));
    await screen.findByText('导出成功');
    expect(saved).toEqual([
      { name: '发货单明细_SF-1.csv', content: '\uFEFF"SKU","FNSKU","ASIN","数量","箱数","重量","备注"\n"SKU-A","X0","","3","1","0.5","\'=1+1,""x"""' },
    ]);
  });
});

describe('the detail', () => {
  const entries: ShipEntry[] = [
    { id: 'e1', skuId: 's1', skuCode: 'A', plannedQty: 10, quantity: 10, shippedQty: null, boxCount: 2, qtyPerBox: 5, remark: 'keep' },
    { id: 'e2', skuId: 's2', skuCode: 'B', plannedQty: 4, quantity: 4, shippedQty: null, boxCount: 1, qtyPerBox: 4, remark: '' },
  ];

  it('shows the error band and no editable lines when the lines fail to load', async () => {
    handler = (url) =>
      url === '/supply/ship/forms/id/f1' ? json(form('f1', 'draft', { entries: [] })) : url.endsWith('/entries') ? json({ message: '数据库忙' }, 503) : json([]);
    show('/ship/forms/f1');
    expect(await screen.findByText('明细加载失败: 503 数据库忙')).toBeTruthy();
    expect(screen.queryByRole('button', { name: '保存明细' })).toBeNull();
    expect(screen.queryByRole('button', { name: '新增行' })).toBeNull();
    expect(screen.queryByTestId('ship-outbound')).toBeNull();
  });

  it('deletes a removed saved line and updates the kept one with its remark', async () => {
    handler = (url, init) => (url === '/supply/ship/forms/id/f1' ? json(form('f1', 'draft', { entries })) : init?.method ? json({}) : json([]));
    show('/ship/forms/f1');
    const remarks = await screen.findAllByLabelText('备注');
    fireEvent.change(remarks[0], { target: { value: ' changed ' } });
    fireEvent.click(screen.getAllByLabelText('删除行')[1]);
    fireEvent.click(screen.getByText('保存明细'));
    await screen.findByText('明细已保存');
    expect(writes()).toEqual([
      { url: '/supply/ship/forms/f1/entries/e2', method: 'DELETE', body: undefined },
      { url: '/supply/ship/forms/f1/entries/e1', method: 'PATCH', body: { skuId: 's1', quantity: 10, boxCount: 2, remark: 'changed' } },
    ]);
  });

  it('keeps what was typed when a save stops part-way', async () => {
    handler = (url, init) => {
      if (url === '/supply/ship/forms/id/f1') return json(form('f1', 'submitted', { entries }));
      if (init?.method === 'PATCH' && url.endsWith('/e2')) return json({ message: '发货单 SF-f1 当前状态为「approved」' }, 409);
      return init?.method ? json({}) : json([]);
    };
    show('/ship/forms/f1');
    const remarks = await screen.findAllByLabelText('备注');
    fireEvent.change(remarks[0], { target: { value: 'first' } });
    fireEvent.change(remarks[1], { target: { value: 'second' } });
    fireEvent.click(screen.getByText('保存明细'));
    expect(await screen.findByText('保存失败: 409 发货单 SF-f1 当前状态为「approved」')).toBeTruthy();
    expect(writes().map((c) => `${c.method} ${c.url}`)).toEqual(['PATCH /supply/ship/forms/f1/entries/e1', 'PATCH /supply/ship/forms/f1/entries/e2']);
    expect(calls.filter((c) => c.url === '/supply/ship/forms/id/f1')).toHaveLength(1);
    expect(screen.getAllByLabelText('备注').map((i) => (i as HTMLInputElement).value)).toEqual(['first', 'second']);
  });

  it('ships a matching scan after the lock, and sends a wrong scan alone, reporting the refusal', async () => {
    handler = (url) => {
      if (url === '/supply/ship/forms/id/f1') return json(form('f1', 'approved', { entries }));
      if (url.endsWith('/out')) {
        return calls.at(-1)!.body && (calls.at(-1)!.body as { scanCode: string }).scanCode === 'SF-f1'
          ? json({})
          : json({ message: '扫描内容「WRONG」不是发货单 SF-f1 的单号' }, 400);
      }
      return json({});
    };
    show('/ship/forms/f1');
    const field = await screen.findByLabelText(/扫码发货/);
    fireEvent.change(field, { target: { value: 'WRONG' } });
    fireEvent.keyDown(field, { key: 'Enter', code: 'Enter', keyCode: 13 });
    expect(await screen.findByText('实际出库失败: 400 扫描内容「WRONG」不是发货单 SF-f1 的单号')).toBeTruthy();
    expect(writes()).toEqual([{ url: '/supply/ship/forms/f1/out', method: 'POST', body: { scanCode: 'WRONG' } }]);

    calls.length = 0;
    await waitFor(() => expect((field as HTMLInputElement).disabled).toBe(false));
    fireEvent.change(field, { target: { value: ' SF-f1 ' } });
    fireEvent.keyDown(field, { key: 'Enter', code: 'Enter', keyCode: 13 });
    expect(await screen.findByText('实际出库成功')).toBeTruthy();
    expect(writes()).toEqual([
      { url: '/supply/ship/forms/f1/outbound', method: 'POST', body: {} },
      { url: '/supply/ship/forms/f1/out', method: 'POST', body: { scanCode: 'SF-f1' } },
    ]);
    expect(confirms).toEqual([]);
  });

  it('asks the destructive question before the actual outbound and posts nothing when declined', async () => {
    handler = (url) => (url === '/supply/ship/forms/id/f1' ? json(form('f1', 'approved', { entries })) : json({ message: '库存不足: A 缺 3' }, 409));
    show('/ship/forms/f1');
    await screen.findByTestId('ship-outbound');
    confirmAnswer = false;
    fireEvent.click(screen.getByText('实际出库'));
    await waitFor(() => expect(confirms).toHaveLength(1));
    expect(confirms[0].kind).toBe('destructive');
    expect(writes()).toEqual([]);

    confirmAnswer = true;
    fireEvent.click(screen.getByText('实际出库'));
    expect(await screen.findByText('实际出库失败: 409 库存不足: A 缺 3')).toBeTruthy();
    fireEvent.click(screen.getByText('出库锁定'));
    expect(await screen.findByText('出库锁定失败: 409 库存不足: A 缺 3')).toBeTruthy();
  });
});
