import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { App as AntApp, ConfigProvider } from 'antd';
import type { ReactElement } from 'react';
import { I18nextProvider } from 'react-i18next';
import { MemoryRouter } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { resetSessionForTests, storeTokens } from '../../auth/session';
import { jwt } from '../../core/testing/fakeShell';
import { btn } from '../../core/testing/buttons';
import { testI18n } from '../../core/testing/render';
import type { FbaRow } from './types';

type Handler = (url: string, init?: RequestInit) => Response | Promise<Response>;
let handler: Handler = () => json([]);
const calls: { method: string; url: string; body: unknown }[] = [];
const saved: { name: string; size: number }[] = [];

vi.mock('../../core/api', async (importOriginal) => {
  const real = await importOriginal<typeof import('../../core/api')>();
  return {
    ...real,
    apiFetch: async (url: string, init?: RequestInit) => {
      calls.push({ method: init?.method ?? 'GET', url, body: init?.body ? JSON.parse(String(init.body)) : undefined });
      return handler(url, init);
    },
    saveFile: (content: Blob, name: string) => {
      saved.push({ name, size: content.size });
    },
  };
});

// The drawing itself needs a real browser (the e2e walk draws it); here the screen's figures are read
// from the option it hands over.
vi.mock('../../core/charts/Chart', () => ({
  Chart: ({ option, empty, label }: { option: { xAxis: { data: string[] }; series: { data: { value: number }[] }[] }; empty?: boolean; label?: string }) => (
    <div
      role="img"
      aria-label={label}
      data-chart={empty ? 'empty' : 'drawn'}
      data-bands={JSON.stringify(option.xAxis.data.map((name, i) => [name, option.series[0].data[i].value]))}
    />
  ),
}));

const { FbaInventoryScreen } = await import('./FbaInventoryScreen');
const { StockAgeScreen } = await import('./StockAgeScreen');
const { ReplenishBoardScreen } = await import('./ReplenishBoardScreen');
const { ValueReportScreen } = await import('./ValueReportScreen');
const { UnsalableReportScreen } = await import('./UnsalableReportScreen');
const { TurnoverReportScreen } = await import('./TurnoverReportScreen');
const { WarehouseFeesScreen } = await import('../warehouse/WarehouseFeesScreen');

function json(v: unknown, status = 200) {
  return new Response(JSON.stringify(v), { status, headers: { 'Content-Type': 'application/json' } });
}

function show(el: ReactElement, lng = 'zh-CN') {
  return render(
    <I18nextProvider i18n={testI18n(lng)}>
      <MemoryRouter>
        <ConfigProvider button={{ autoInsertSpace: false }}>
          <AntApp>{el}</AntApp>
        </ConfigProvider>
      </MemoryRouter>
    </I18nextProvider>,
  );
}

function signInWith(scopes: string[]) {
  storeTokens(
    { accessToken: jwt({ sub: 'u1', scopes }), refreshToken: 'rt', idToken: '', expiresAt: Date.now() + 3600_000, orgId: 'o1', scopes },
    null,
    false,
  );
}
const kRead = ['supply:inventory:read', 'supply:warehouse:read'];

const bodyRows = () => [...document.querySelectorAll('tbody tr.ant-table-row')] as HTMLElement[];
const cells = (row: Element) => [...row.querySelectorAll('td')].map((td) => td.textContent);
const chipTone = (el: Element | null) => (el as HTMLElement | null)?.style.color;
const sent = (method: string, path: string) => calls.filter((c) => c.method === method && c.url.split('?')[0] === path);
// The red band (toasts are alerts too, so it is found by its class).
const banner = () =>
  waitFor(() => {
    const el = document.querySelector('.ant-alert-error');
    if (!el) throw new Error('no error band');
    return el as HTMLElement;
  });
const toastText = () => [...document.querySelectorAll('.ant-message-notice')].map((n) => n.textContent).join(' | ');

async function choose(label: string, option: string) {
  fireEvent.mouseDown(screen.getByLabelText(label));
  const item = await waitFor(() => {
    const found = document.querySelector(`.ant-select-item-option[title="${option}"]`);
    if (!found) throw new Error(`no option ${option}`);
    return found;
  });
  fireEvent.click(item);
}

beforeEach(() => {
  calls.length = 0;
  saved.length = 0;
  resetSessionForTests();
  signInWith(kRead);
});
afterEach(() => {
  handler = () => json([]);
  resetSessionForTests();
});

describe('FBA inventory', { timeout: 60_000 }, () => {
  const row = (id: string, over: Partial<FbaRow> = {}): FbaRow => ({
    id,
    shop_id: 'sandbox-us-AAAAAA',
    shopName: '沙箱店铺 US',
    asin: 'B0TEST',
    seller_sku: `MSKU-${id}`,
    fnsku: 'X00FN',
    fulfillable: 1000,
    reserved: 2,
    unfulfillable: 0,
    inbound_working: 1,
    inbound_shipped: 2,
    inbound_receiving: 3,
    synced_at: '2026-12-13T08:05:00Z',
    ...over,
  });
  const snapshot = [
    row('r1'),
    row('r2', { unfulfillable: 4, fnsku: null }),
    row('r3', { shop_id: 'sandbox-uk-BBBBBBBB', shopName: null, reserved: undefined, fulfillable: 5 }),
  ];

  it('shows the sandbox tag, totals over the shown rows and the amber unsellable chip, and filters by shop', async () => {
    handler = (url) => (url === '/supply/fba-inventory' ? json({ data: snapshot, mode: 'mock' }) : json([]));
    show(<FbaInventoryScreen />);
    await waitFor(() => expect(bodyRows()).toHaveLength(3));
    expect(screen.getByText('沙箱数据')).toBeTruthy();
    const summary = screen.getByTestId('fba-summary');
    // One row lacks `reserved`: that total is unknown, the others still add up.
    expect(summary.textContent).toBe('共 3 条可售 2,005预留 —不可售 4在途(处理中/已发/待接收) 18');
    const [first, second, third] = bodyRows().map(cells);
    expect(first).toEqual(['沙箱店铺 US', 'B0TEST', 'MSKU-r1', 'X00FN', '1,000', '2', '0', '1', '2', '3', new Date('2026-12-13T08:05:00Z').toLocaleString('zh-CN', { hour12: false })]);
    expect(second[3]).toBe('—');
    expect(third[0]).toBe('sandbox-');
    expect(third[5]).toBe('—');
    const unsellable = bodyRows()[1].querySelector('[data-mark="unfulfillable"]');
    expect(unsellable?.textContent).toBe('4');
    expect(chipTone(unsellable)).toBe('var(--corvex-chip-warning-fg)');
    expect(bodyRows()[0].querySelector('[data-mark="unfulfillable"]')).toBeNull();

    await choose('店铺筛选', 'sandbox-');
    await waitFor(() => expect(bodyRows()).toHaveLength(1));
    expect(summary.textContent).toBe('共 1 条可售 5预留 —不可售 0在途(处理中/已发/待接收) 6');
    // Filtering works on the loaded rows: no second read.
    expect(sent('GET', '/supply/fba-inventory')).toHaveLength(1);
  });

  it('empty or live: no sandbox tag, unknown totals and the empty text', async () => {
    handler = () => json({ data: [], mode: 'live' });
    show(<FbaInventoryScreen />);
    expect(await screen.findByText('暂无 FBA 库存快照,请先「同步 FBA 库存」。')).toBeTruthy();
    expect(screen.queryByText('沙箱数据')).toBeNull();
    expect(screen.getByTestId('fba-summary').textContent).toBe('共 0 条可售 —预留 —不可售 —在途(处理中/已发/待接收) —');
  });

  it.each([
    { who: 'without', scopes: kRead, disabled: true },
    { who: 'with', scopes: [...kRead, 'supply:inventory:act'], disabled: false },
  ])('the sync button $who the act scope: disabled $disabled', async ({ scopes, disabled }) => {
    signInWith(scopes);
    handler = () => json({ data: [], mode: 'mock' });
    show(<FbaInventoryScreen />);
    await screen.findByText('沙箱数据');
    expect(btn('同步 FBA 库存').disabled).toBe(disabled);
    expect(document.querySelector('[data-permission-denied="inventory.act"]') != null).toBe(disabled);
  });

  it('a sync reports the shops and rows and reads the snapshot again; a refusal shows the server message', async () => {
    signInWith([...kRead, 'supply:inventory:act']);
    let refuse = false;
    handler = (url, init) => {
      if (url === '/supply/fba-inventory/sync' && init?.method === 'POST') {
        return refuse
          ? json({ message: '没有权限执行「同步 FBA 库存」（需要权限 supply:inventory:act），请联系管理员' }, 403)
          : json({ shops: 2, synced: 6, mode: 'mock' });
      }
      return json({ data: [row('r1')], mode: 'mock' });
    };
    show(<FbaInventoryScreen />);
    await waitFor(() => expect(bodyRows()).toHaveLength(1));
    fireEvent.click(btn('同步 FBA 库存'));
    await waitFor(() => expect(toastText()).toContain('FBA 库存同步完成:2 店铺 / 6 条'));
    await waitFor(() => expect(sent('GET', '/supply/fba-inventory')).toHaveLength(2));

    refuse = true;
    await waitFor(() => expect(btn('同步 FBA 库存').className).not.toContain('ant-btn-loading'));
    fireEvent.click(btn('同步 FBA 库存'));
    await waitFor(() => expect(toastText()).toContain('同步失败: 没有权限执行「同步 FBA 库存」（需要权限 supply:inventory:act），请联系管理员'));
    expect(sent('GET', '/supply/fba-inventory')).toHaveLength(2);
  });

  it.each([
    [503, '服务暂不可用(状态 503),请稍后重试'],
    [403, '没有查看此数据的权限,请联系管理员开通'],
    [401, '登录已过期,请重新登录'],
    [404, '加载失败: 404'],
  ])('a read failing with %i shows "%s" and the retry reads again', async (status, text) => {
    let fail = true;
    handler = () => (fail ? json({ message: 'x' }, status) : json({ data: [row('r1')], mode: 'mock' }));
    show(<FbaInventoryScreen />);
    const band = await banner();
    expect(band.textContent).toContain(text);
    fail = false;
    fireEvent.click(within(band).getByRole('button', { name: '重试' }));
    await waitFor(() => expect(bodyRows()).toHaveLength(1));
    expect(document.querySelector('.ant-alert-error')).toBeNull();
  });
});

describe('stock age', { timeout: 60_000 }, () => {
  const line = (ageDays: number, over: Record<string, unknown> = {}) => ({
    warehouseId: `wh-${ageDays}-0123456789`,
    warehouseName: '一号仓',
    skuId: `sku-${ageDays}-abcdefgh`,
    skuCode: `AGE-${ageDays}`,
    skuName: `品 ${ageDays}`,
    onHand: 10,
    quantity: 8,
    lastInAt: '2026-12-01T02:03:04Z',
    ageDays,
    unitCost: 1.5,
    inventoryValue: 15,
    ...over,
  });

  it('rates every line by its age, sums the long-aged lines and draws the bands', async () => {
    handler = (url) =>
      url.startsWith('/supply/inventory/stock-age')
        ? json({
            data: [
              line(0, { lastInAt: null, warehouseName: '', skuCode: '', skuName: '' }),
              line(30),
              line(90),
              line(91, { inventoryValue: 20.125 }),
              line(365, { inventoryValue: null, unitCost: null }),
            ],
          })
        : json([]);
    show(<StockAgeScreen />);
    await waitFor(() => expect(bodyRows()).toHaveLength(5));
    const chips = bodyRows().map((r) => r.querySelector('[data-age]') as HTMLElement);
    expect(chips.map((c) => c.textContent)).toEqual(['0 天', '30 天', '90 天', '91 天', '365 天']);
    expect(chips.map(chipTone)).toEqual([
      'var(--corvex-chip-success-fg)',
      'var(--corvex-chip-success-fg)',
      'var(--corvex-chip-warning-fg)',
      'var(--corvex-chip-danger-fg)',
      'var(--corvex-chip-danger-fg)',
    ]);
    const [fresh, , , , old] = bodyRows().map(cells);
    expect(fresh.slice(0, 3)).toEqual(['wh-0-012', 'sku-0-ab', '—']);
    expect(fresh[5]).toBe('从未入库');
    expect(old.slice(-2)).toEqual(['—', '—']);
    expect(screen.getByTestId('age-summary').textContent).toBe('共 5 个在库 SKU长库龄(>90天) 2积压货值 20.125');
    const chart = await screen.findByRole('img', { name: '各库龄段库存货值' }, { timeout: 15_000 });
    expect(chart.getAttribute('data-chart')).toBe('drawn');
    expect(JSON.parse(chart.getAttribute('data-bands')!)).toEqual([
      ['≤ 30 天', 30],
      ['31–90 天', 15],
      ['> 90 天', 20.125],
    ]);
    expect(sent('GET', '/supply/inventory/stock-age')[0].url).toBe('/supply/inventory/stock-age');
  });

  it('reads one warehouse when chosen; a failure shows the red band and keeps the rows', async () => {
    let fail = false;
    handler = (url) => {
      if (url.startsWith('/supply/warehouse/list')) return json({ rows: [{ id: 'w/1', name: '深圳仓' }] });
      if (!url.startsWith('/supply/inventory/stock-age')) return json([]);
      return fail ? json({}, 500) : json({ data: [line(3)] });
    };
    show(<StockAgeScreen />);
    await waitFor(() => expect(bodyRows()).toHaveLength(1));
    fail = true;
    await choose('仓库', '深圳仓');
    expect((await banner()).textContent).toContain('加载失败: 500');
    expect(sent('GET', '/supply/inventory/stock-age').at(-1)!.url).toBe('/supply/inventory/stock-age?warehouseId=w%2F1');
    expect(bodyRows()).toHaveLength(1);
  });

  it('with no stock: the empty text and no chart drawn', async () => {
    handler = () => json({ data: [] });
    show(<StockAgeScreen />);
    expect(await screen.findByText('暂无在库库存,无法计算库龄。')).toBeTruthy();
    await waitFor(() => expect(document.querySelector('[data-chart="empty"]')).not.toBeNull());
    expect(screen.getByTestId('age-summary').textContent).toBe('共 0 个在库 SKU长库龄(>90天) 0积压货值 0');
  });
});

describe('replenishment board', { timeout: 60_000 }, () => {
  it('shows the summary tiles and marks urgent lines out of stock', async () => {
    handler = () =>
      json({
        data: [
          { warehouseId: 'w1', warehouseName: '一号仓', skuId: 's1', skuCode: 'A-1', skuName: '甲', available: 0, inbound: 5, onHand: 0, safetyStock: null, reorderPoint: 10, gap: 10, reorderQuantity: 20, urgent: true },
          { warehouseId: 'w2abcdefghij', skuId: 's2abcdefghij', available: 3, inbound: 0, onHand: 3, safetyStock: 2, reorderPoint: 5, gap: 2, reorderQuantity: 7, urgent: false },
        ],
        summary: { outOfStock: 1, lowStock: 1, total: 2 },
      });
    show(<ReplenishBoardScreen />);
    await waitFor(() => expect(bodyRows()).toHaveLength(2));
    const tile = (id: string) => document.querySelector(`[data-tile="${id}"]`)!.textContent;
    expect([tile('outOfStock'), tile('lowStock'), tile('total')]).toEqual(['缺货(可用=0)1', '低库存(低于补货点)1', '需关注合计2']);
    const [urgent, low] = bodyRows();
    expect(cells(urgent)).toEqual(['缺货', '一号仓', 'A-1', '甲', '0', '5', '0', '—', '10', '10', '20']);
    expect(chipTone(urgent.querySelector('[data-status]'))).toBe('var(--corvex-chip-danger-fg)');
    expect(cells(low).slice(0, 4)).toEqual(['低库存', 'w2abcdef', 's2abcdef', '—']);
    expect(chipTone(low.querySelector('[data-status]'))).toBe('var(--corvex-chip-warning-fg)');
  });

  it('a reply without a summary shows zeros; a failure shows the red band', async () => {
    let fail = false;
    handler = () => (fail ? json({}, 502) : json({ data: [] }));
    show(<ReplenishBoardScreen />);
    expect(await screen.findByText('暂无低库存 SKU(需先配置补货点)。')).toBeTruthy();
    expect(document.querySelector('[data-tile="total"]')!.textContent).toBe('需关注合计0');
    fail = true;
    await waitFor(() => expect(btn('刷新').className).not.toContain('ant-btn-loading'));
    fireEvent.click(btn('刷新'));
    expect((await banner()).textContent).toContain('加载失败: 502');
  });
});

describe('inventory value report', { timeout: 60_000 }, () => {
  const kValue = '/supply/warehouse/report/inventory-value';

  it('shows names from the server, the summary (row count when the server gives none) and two decimals', async () => {
    handler = (url) =>
      url === kValue
        ? json({
            rows: [
              { skuId: 'abcdefghijklmnopq', sku: 'VAL-1', skuName: '甲', warehouseId: 'w1', warehouseName: '一号仓', quantity: 3, unitCost: 2.5, value: 7.5 },
              { skuId: 'zyxwvutsrqponmlk', sku: '', skuName: '', warehouseId: 'w2345678901', warehouseName: '', quantity: 1200, unitCost: null, value: null },
            ],
            totalQty: 1203,
            totalValue: 7.5,
          })
        : json([]);
    show(<ValueReportScreen />);
    await waitFor(() => expect(bodyRows()).toHaveLength(2));
    expect(bodyRows().map(cells)).toEqual([
      ['VAL-1', '甲', '一号仓', '3', '2.50', '7.50'],
      ['zyxwvutsrqpo', '-', 'w2345678', '1,200', '-', '-'],
    ]);
    expect(screen.getByTestId('value-summary').textContent).toBe('共 2 个 SKU,总数量 1,203,总价值 7.50');
    expect(sent('POST', kValue)[0].body).toEqual({});
  });

  it('exports the spreadsheet under its name; failures of export and load are told', async () => {
    let failExport = false;
    handler = (url) => {
      if (url === `${kValue}/export`) return failExport ? json({}, 500) : new Response(new Uint8Array([0x50, 0x4b, 3, 4, 1, 2, 3, 4]), { status: 200 });
      if (url === kValue) return failExport ? json({}, 503) : json({ rows: [], skuCount: 0, totalQty: 0, totalValue: 0 });
      return json([]);
    };
    show(<ValueReportScreen />);
    expect(await screen.findByText('暂无库存数据')).toBeTruthy();
    expect(screen.getByTestId('value-summary').textContent).toBe('共 0 个 SKU,总数量 0,总价值 0.00');
    fireEvent.click(btn('导出'));
    await waitFor(() => expect(saved).toEqual([{ name: 'inventory-value-report.xlsx', size: 8 }]));
    await waitFor(() => expect(toastText()).toContain('导出'));
    expect(sent('POST', `${kValue}/export`)[0].body).toEqual({});

    failExport = true;
    await waitFor(() => expect(btn('导出').className).not.toContain('ant-btn-loading'));
    fireEvent.click(btn('导出'));
    await waitFor(() => expect(toastText()).toContain('export failed: 500'));
    expect(saved).toHaveLength(1);
    fireEvent.click(btn('查询'));
    expect((await banner()).textContent).toContain('load failed: 503');
  });
});

describe('slow-moving stock report', { timeout: 60_000 }, () => {
  const kList = '/supply/warehouse/report/unsalable/list';
  const item = (idleDays: number, stuckValue: unknown) => ({
    id: `u${idleDays}`,
    warehouseId: 'w1',
    warehouseName: '一号仓',
    skuId: `sku-${idleDays}-xxxxxxxx`,
    sku: `SLOW-${idleDays}`,
    skuName: '慢品',
    onHandQty: 4,
    lastOutboundAt: null,
    idleDays,
    unitCost: 2,
    stuckValue,
  });

  it('colours the idle days, sums the value held and reloads with a new threshold', async () => {
    handler = (url) => (url === kList ? json({ rows: [item(89, 8), item(90, '1.5'), item(180, null)], total: 3 }) : json([]));
    show(<UnsalableReportScreen />);
    await waitFor(() => expect(bodyRows()).toHaveLength(3));
    const chips = bodyRows().map((r) => r.querySelector('[data-idle]') as HTMLElement);
    expect(chips.map((c) => c.textContent)).toEqual(['89 天', '90 天', '180 天']);
    expect(chips.map(chipTone)).toEqual(['var(--corvex-chip-default-fg)', 'var(--corvex-chip-warning-fg)', 'var(--corvex-chip-danger-fg)']);
    expect(cells(bodyRows()[0])).toEqual(['一号仓', 'SLOW-89', '慢品', '4', '从未出库', '89 天', '2.00', '8.00']);
    expect(cells(bodyRows()[2]).at(-1)).toBe('-');
    expect(screen.getByTestId('unsalable-summary').textContent).toBe('滞销 SKU 数:3 · 积压货值合计:9.50');
    expect(sent('POST', kList)[0].body).toEqual({ idleDays: 90 });

    await choose('滞销阈值', '超 180 天');
    await waitFor(() => expect(sent('POST', kList)).toHaveLength(2));
    expect(sent('POST', kList)[1].body).toEqual({ idleDays: 180 });
  });

  it('queues the export and links to the download centre; a refusal is told', async () => {
    let refuse = false;
    handler = (url) => {
      if (url.endsWith('/unsalable/export')) return refuse ? json({ message: '滞销阈值须为不小于 1 的整数天数' }, 400) : json({ id: 'job1', ftype: 'inventory', status: 'pending' }, 201);
      return json({ rows: [] });
    };
    show(<UnsalableReportScreen />);
    expect(await screen.findByText('暂无滞销库存')).toBeTruthy();
    expect(screen.getByTestId('unsalable-summary').textContent).toBe('滞销 SKU 数:0 · 积压货值合计:0.00');
    fireEvent.click(btn('导出'));
    await waitFor(() => expect(toastText()).toContain('导出任务已提交'));
    const link = [...document.querySelectorAll('.ant-message a')].find((a) => a.textContent === '前往异步导出中心');
    expect(link?.getAttribute('href')).toBe('/download-center');
    expect(sent('POST', '/supply/warehouse/report/unsalable/export')[0].body).toEqual({ idleDays: 90, export: true });

    refuse = true;
    await waitFor(() => expect(btn('导出').className).not.toContain('ant-btn-loading'));
    fireEvent.click(btn('导出'));
    await waitFor(() => expect(toastText()).toContain('导出失败: 滞销阈值须为不小于 1 的整数天数'));
  });
});

describe('turnover report', { timeout: 60_000 }, () => {
  const kList = '/supply/warehouse/report/turnover/list';
  const rate = (id: string, turnoverRate: number | null, turnoverDays: number | null) => ({
    id,
    warehouseId: 'w1',
    warehouseName: '一号仓',
    skuId: `${id}-0123456789`,
    sku: `T-${id}`,
    skuName: '',
    beginQty: 10,
    endQty: 5,
    avgInventory: 7.5,
    outboundQty: 5,
    turnoverRate,
    turnoverDays,
  });

  it('shows "-" for stock that never turned over, colours the rates and averages them', async () => {
    handler = (url) =>
      url === kList
        ? json({ rows: [rate('a', 1.2, 25.4), rate('b', 0.6, 50), rate('c', 0.29, 103.4), rate('d', 0, null), rate('e', null, null)] })
        : json([]);
    show(<TurnoverReportScreen />);
    await waitFor(() => expect(bodyRows()).toHaveLength(5));
    expect(bodyRows().map((r) => cells(r).slice(-2))).toEqual([
      ['1.20', '25 天'],
      ['0.60', '50 天'],
      ['0.29', '103 天'],
      ['0.00', '-'],
      ['-', '-'],
    ]);
    expect(bodyRows().map((r) => chipTone(r.querySelector('[data-rate]')) ?? null)).toEqual([
      'var(--corvex-chip-success-fg)',
      'var(--corvex-chip-warning-fg)',
      'var(--corvex-chip-danger-fg)',
      'var(--corvex-chip-danger-fg)',
      null,
    ]);
    expect(cells(bodyRows()[0]).slice(0, 7)).toEqual(['一号仓', 'T-a', '-', '10', '5', '7.5', '5']);
    expect(screen.getByTestId('turnover-summary').textContent).toBe('SKU 数:5 · 平均周转率:0.42');
    const body = sent('POST', kList)[0].body as Record<string, string>;
    expect(body.period).toBe('month');
    expect(body.dateTo).toBe(new Date().toISOString().slice(0, 10));
    expect(body.dateFrom).toBe(new Date(Date.now() - 30 * 86400_000).toISOString().slice(0, 10));
    expect(Object.keys(body).sort()).toEqual(['dateFrom', 'dateTo', 'period']);
  });

  it('sends nothing for dates in the wrong order; queries and exports with the parameters in the boxes', async () => {
    handler = (url) => (url.endsWith('/turnover/export') ? json({ id: 'j' }, 201) : json({ rows: [] }));
    show(<TurnoverReportScreen />);
    expect(await screen.findByText('暂无周转数据')).toBeTruthy();
    const before = calls.length;
    fireEvent.change(screen.getByLabelText('起始日期'), { target: { value: '2026-05-02' } });
    fireEvent.change(screen.getByLabelText('截止日期'), { target: { value: '2026-05-01' } });
    fireEvent.click(btn('查询'));
    await waitFor(() => expect(toastText()).toContain('起始日期不能晚于截止日期'));
    fireEvent.click(btn('导出'));
    await act(async () => {
      await new Promise((r) => setTimeout(r, 50));
    });
    expect(calls.length).toBe(before);

    fireEvent.change(screen.getByLabelText('截止日期'), { target: { value: '2026-06-30' } });
    await choose('统计周期', '按季');
    fireEvent.click(btn('查询'));
    await waitFor(() => expect(sent('POST', kList)).toHaveLength(2));
    expect(sent('POST', kList)[1].body).toEqual({ period: 'quarter', dateFrom: '2026-05-02', dateTo: '2026-06-30' });
    fireEvent.click(btn('导出'));
    await waitFor(() => expect(toastText()).toContain('导出任务已提交'));
    expect(sent('POST', '/supply/warehouse/report/turnover/export')[0].body).toEqual({ period: 'quarter', dateFrom: '2026-05-02', dateTo: '2026-06-30', export: true });
  });
});

describe('warehouse fees', { timeout: 60_000 }, () => {
  const kValue = '/supply/warehouse/report/inventory-value';

  it('lists amounts from the value report with a total; no rows read as count 0 and amount 0.00', async () => {
    let rows: unknown = [
      { skuId: 'abcdefghijklmnopq', sku: 'FEE-1', warehouseId: 'w1', warehouseName: '一号仓', quantity: 2, unitCost: 1.2, value: 2.4 },
      { skuId: 'zyxwvutsrqponmlk', sku: null, warehouseId: 'w2345678901', warehouseName: null, quantity: 1, unitCost: 3, value: 3 },
      { skuId: 'nocost', sku: 'FEE-3', warehouseId: 'w1', warehouseName: '一号仓', quantity: 4, unitCost: null, value: null },
    ];
    handler = (url) => (url === kValue ? json({ rows }) : json([]));
    show(<WarehouseFeesScreen />);
    expect(screen.getByText('金额按库存货值(数量 × 单位成本)计')).toBeTruthy();
    await waitFor(() => expect(bodyRows()).toHaveLength(3));
    expect(bodyRows().map(cells)).toEqual([
      ['FEE-1', '一号仓', '2', '1.20', '2.40'],
      ['zyxwvutsrqpo', 'w2345678', '1', '3.00', '3.00'],
      ['FEE-3', '一号仓', '4', '-', '-'],
    ]);
    expect(screen.getByTestId('fee-summary').textContent).toBe('共 3 项,合计金额 5.40');
    expect(sent('POST', kValue)[0].body).toEqual({});

    // A reply whose rows are not an array counts as no rows.
    rows = { not: 'rows' };
    fireEvent.click(btn('查询'));
    expect(await screen.findByText('暂无费用数据')).toBeTruthy();
    expect(screen.getByTestId('fee-summary').textContent).toBe('共 0 项,合计金额 0.00');
  });

  it('reads one warehouse when chosen and all again when cleared; a failure shows its status', async () => {
    let fail = false;
    handler = (url) => {
      if (url.startsWith('/supply/warehouse/list')) return json({ rows: [{ id: 'w9', name: '九号仓' }] });
      if (url.startsWith('/supply/warehouse/w9')) return json({ id: 'w9', name: '九号仓' });
      if (url === kValue) return fail ? json({}, 500) : json({ rows: [] });
      return json([]);
    };
    show(<WarehouseFeesScreen />);
    await waitFor(() => expect(sent('POST', kValue)).toHaveLength(1));
    await choose('仓库', '九号仓');
    await waitFor(() => expect(sent('POST', kValue)).toHaveLength(2));
    expect(sent('POST', kValue)[1].body).toEqual({ warehouseId: 'w9' });
    fireEvent.mouseDown(document.querySelector('.ant-select-clear')!);
    fireEvent.click(document.querySelector('.ant-select-clear')!);
    await waitFor(() => expect(sent('POST', kValue)).toHaveLength(3));
    expect(sent('POST', kValue)[2].body).toEqual({});
    fail = true;
    await waitFor(() => expect(btn('刷新').className).not.toContain('ant-btn-loading'));
    fireEvent.click(btn('刷新'));
    expect((await banner()).textContent).toContain('load failed: 500');
  });
});

describe('in English', { timeout: 60_000 }, () => {
  it('the read-error band, the FBA summary and the fee total follow the language', async () => {
    handler = () => json({}, 503);
    const fba = show(<FbaInventoryScreen />, 'en-US');
    expect((await banner()).textContent).toContain('The service is unavailable (status 503); please try again later');
    expect(screen.getByTestId('fba-summary').textContent).toBe('0 rowsSellable —Reserved —Unsellable —Inbound (working/shipped/receiving) —');
    fba.unmount();

    handler = () => json({ rows: [] });
    show(<WarehouseFeesScreen />, 'en-US');
    expect(await screen.findByText('No fee data')).toBeTruthy();
    expect(screen.getByTestId('fee-summary').textContent).toBe('0 items, total 0.00');
    expect(screen.getByText('Amounts are the stock value (quantity × unit cost)')).toBeTruthy();
  });
});
