import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { App as AntApp, ConfigProvider } from 'antd';
import type { ReactElement } from 'react';
import { I18nextProvider } from 'react-i18next';
import { MemoryRouter } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { testI18n } from '../../core/testing/render';
import type { StockLine } from './types';

type Handler = (url: string, init?: RequestInit) => Response | Promise<Response>;
let handler: Handler = () => new Response('[]');
const calls: { url: string; body: unknown }[] = [];

vi.mock('../../core/api', async (importOriginal) => {
  const real = await importOriginal<typeof import('../../core/api')>();
  return {
    ...real,
    apiFetch: async (url: string, init?: RequestInit) => {
      calls.push({ url, body: init?.body ? JSON.parse(String(init.body)) : undefined });
      return handler(url, init);
    },
  };
});

const { CurrentInventoryScreen } = await import('./CurrentInventoryScreen');
const { DailyScreen } = await import('./DailyScreen');
const { AlertsScreen } = await import('./AlertsScreen');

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

const lines = (n: number, over: Partial<StockLine> = {}): StockLine[] =>
  Array.from({ length: n }, (_, i) => ({ warehouseId: `w${i}`, warehouseName: `仓${i}`, skuId: `s${i}`, skuCode: `SKU-${i}`, quantity: 1, onHand: 2, inWarehouseCost: 1.5, ...over }));

const bodyRows = () => document.querySelectorAll('tbody tr.ant-table-row');

beforeEach(() => {
  calls.length = 0;
});
afterEach(() => {
  handler = () => new Response('[]');
});

describe('current inventory', { timeout: 60_000 }, () => {
  it.each([
    [50, false],
    [51, true],
  ])('a total of %i lines shows a page switcher: %s', async (total, paged) => {
    handler = (url) => (url.startsWith('/supply/inventory/detail') ? json({ data: lines(Math.min(total, 50)), total }) : json([]));
    show(<CurrentInventoryScreen />);
    await waitFor(() => expect(bodyRows()).toHaveLength(50));
    const pager = document.querySelector('.ant-pagination');
    expect(pager != null).toBe(paged);
    if (paged) expect(pager!.querySelectorAll('.ant-pagination-item')).toHaveLength(2);
    expect(calls.find((c) => c.url.startsWith('/supply/inventory/detail'))!.url).toContain('pageSize=50');
    // The sums cover the shown page; the count is the server's total.
    const summary = screen.getByTestId('inventory-summary');
    expect(summary.textContent).toContain(`共 ${total} 条`);
    expect(summary.textContent).toContain('可用合计 50');
    expect(summary.textContent).toContain('库存总数 100');
    expect(summary.textContent).toContain('库存货值 75');
  });

  it('marks safety stock and reorder point, falls back to short ids, and keeps rows when a reload fails', async () => {
    let fail = false;
    handler = (url) => {
      if (!url.startsWith('/supply/inventory/detail')) return json([]);
      if (fail) return json({ message: 'x' }, 503);
      return json({
        data: [
          { warehouseId: 'abcdefgh1234', skuId: 'zyxwvuts9876', quantity: 10, safetyStock: 10, reorderPoint: 10, sellerSku: 'SELLER-1' },
          { warehouseId: 'w2', warehouseName: '二号仓', skuId: 's2', skuCode: 'B', skuName: '乙', quantity: 4, safetyStock: 5, reorderPoint: 3 },
        ],
        total: 2,
      });
    };
    show(<CurrentInventoryScreen />);
    await waitFor(() => expect(bodyRows()).toHaveLength(2));
    const [first, second] = [...bodyRows()].map((r) => [...r.querySelectorAll('td')].map((td) => td));
    expect(first[0].textContent).toBe('abcdefgh');
    expect(first[1].textContent).toBe('zyxwvuts');
    expect(first[2].textContent).toBe('SELLER-1');
    // Available 10 with safety stock 10 is not below it; at reorder point 10 it is flagged.
    expect(first[11].querySelector('.ant-tag')).toBeNull();
    expect(first[11].textContent).toBe('10');
    expect(first[12].querySelector('[data-mark="at-reorder"]')?.textContent).toBe('10');
    expect(second[11].querySelector('[data-mark="below-safety"]')?.textContent).toBe('5');
    expect(second[12].querySelector('.ant-tag')).toBeNull();
    // Money missing shows the dash.
    expect(first[13].textContent).toBe('—');

    fail = true;
    const refresh = screen.getByRole('button', { name: /刷新/ });
    await waitFor(() => expect(refresh.className).not.toContain('ant-btn-loading'));
    fireEvent.click(refresh);
    expect((await screen.findByRole('alert', {}, { timeout: 15_000 })).textContent).toContain('加载失败: 503');
    expect(bodyRows()).toHaveLength(2);
  });
});

describe('daily stock', { timeout: 60_000 }, () => {
  it.each([
    [200, true],
    [199, false],
  ])('%i snapshots: the limit note shows: %s', async (n, note) => {
    handler = (url) =>
      url.endsWith('/day-list')
        ? json({ rows: Array.from({ length: n }, (_, i) => ({ id: `d${i}`, snapshotDate: '2026-03-01T00:00:00Z', skuId: 'sku-0123456789abc', warehouseId: 'wh-0123456789', openingQty: 1, inQty: 2, outQty: 1, closingQty: 2 })) })
        : json([]);
    show(<DailyScreen />);
    await waitFor(() => expect(bodyRows()).toHaveLength(n));
    expect(screen.queryByRole('note') != null).toBe(note);
    const req = calls.find((c) => c.url.endsWith('/day-list'))!.body as Record<string, unknown>;
    expect(req).toMatchObject({ pageSize: 200 });
    expect(req.fromDate).toMatch(/^\d{4}-\d{2}-\d{2}$/);
    expect(req.warehouseId).toBeUndefined();
    const cells = [...bodyRows()[0].querySelectorAll('td')].map((td) => td.textContent);
    expect(cells.slice(0, 7)).toEqual(['2026-03-01', 'sku-01234567', 'wh-01234', '1', '+2', '-1', '2']);
    expect(cells[7]).toBe('-');
  });
});

describe('stock alerts', { timeout: 60_000 }, () => {
  it('searches sku and asin ignoring case and counts the shown rows', async () => {
    handler = () =>
      json({
        data: [
          { id: '1', sku: 'OPS-1', asin: 'B0AAA', alertType: 'out_of_stock', status: 'pending', currentStock: 0, threshold: 4 },
          { id: '2', sku: 'ops-2', alertType: 'low_stock', status: 'done', currentStock: 2, threshold: 4, suggestedQty: 6 },
          { id: '3', sku: 'X-3', alertType: 'overstock', status: 'pending', currentStock: 90, threshold: 4 },
        ],
      });
    show(<AlertsScreen />);
    await waitFor(() => expect(bodyRows()).toHaveLength(3));
    expect(screen.getByText('共 3 条')).toBeTruthy();
    // Chips take the theme's readable pair of their colour.
    const colourOf = (v: string) =>
      (within(document.querySelector('tbody')!).getAllByText(v)[0].closest('.ant-tag') as HTMLElement).style.color;
    expect(colourOf('out_of_stock')).toBe('var(--corvex-chip-danger-fg)');
    expect(colourOf('low_stock')).toBe('var(--corvex-chip-warning-fg)');
    expect(colourOf('overstock')).toBe('var(--corvex-chip-default-fg)');
    fireEvent.change(screen.getByLabelText('按 SKU / ASIN 搜索'), { target: { value: ' OPS ' } });
    await waitFor(() => expect(bodyRows()).toHaveLength(2));
    expect(screen.getByText('共 2 条')).toBeTruthy();
    fireEvent.change(screen.getByLabelText('按 SKU / ASIN 搜索'), { target: { value: 'b0a' } });
    await waitFor(() => expect(bodyRows()).toHaveLength(1));
    // One load: searching never asks the server again.
    expect(calls.filter((c) => c.url === '/supply/inventory/alerts')).toHaveLength(1);
  });
});
