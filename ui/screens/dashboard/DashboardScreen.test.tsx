import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { App as AntApp, ConfigProvider } from 'antd';
import fs from 'node:fs';
import path from 'node:path';
import type { ReactElement } from 'react';
import { I18nextProvider } from 'react-i18next';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '../../core/api';
import { kLanguages } from '../../core/i18n';
import { btn, queryBtn } from '../../core/testing/buttons';
import { testI18n } from '../../core/testing/render';
import { kDashboardNs, kQuickLinks, kSections, kTrends } from './model';
import type { Overview } from './types';

type Handler = (url: string, init?: RequestInit) => unknown;
let handler: Handler = () => ({});
const calls: { url: string; method: string }[] = [];

vi.mock('../../core/api', async (importOriginal) => {
  const real = await importOriginal<typeof import('../../core/api')>();
  return {
    ...real,
    apiRequest: async (url: string, init?: RequestInit) => {
      calls.push({ url, method: init?.method ?? 'GET' });
      return handler(url, init);
    },
  };
});

// jsdom cannot measure text, so the drawing library is replaced by one that keeps what it was given.
const drawn = new Map<HTMLElement, { series: { areaStyle?: unknown; lineStyle: { color: string } }[]; yAxis: { minInterval?: number } }>();
vi.mock('../../core/charts/echarts', () => ({
  echarts: {
    init: (el: HTMLElement) => ({
      setOption: (o: never) => drawn.set(el, o),
      resize: () => {},
      dispose: () => drawn.delete(el),
    }),
  },
}));

const { DashboardScreen, FreshnessChip, kClockTickMs } = await import('./DashboardScreen');

const kNow = Date.parse('2026-12-13T12:00:00Z');
const kMin = 60_000;
const kHour = 60 * kMin;

const days = (value: (i: number) => number) =>
  Array.from({ length: 30 }, (_, i) => ({ date: `2026-11-${String(i + 1).padStart(2, '0')}`, value: value(i) }));

function overview(over: Partial<Overview> = {}): Overview {
  return {
    sync: {
      alibaba: { lastSyncedAt: null, credentialCount: 0 },
      fba: { lastSyncedAt: new Date(kNow - 2 * kHour).toISOString(), shopCount: 3, mode: 'mock' },
    },
    kpi: {
      purchase: { pendingApproval: 12345, inTransit: 2, paymentPending: 1, monthAmount: 1234567.6, monthForeignOrders: 2 },
      inventory: { alerts: { outOfStock: 4, lowStock: 5, overstock: 0 }, stockValue: 99.4, inboundPending: 7, outboundPending: 0 },
      shipping: { pendingShip: 0, inTransitFreight: 0 },
      alibabaFba: { alibabaPendingOrders: 0, alibabaPendingSettlement: 0, fbaInStock: 2500, fbaInboundPending: 0 },
    },
    trends: { purchaseAmount: days((i) => (i === 3 ? 500 : 0)), shipmentCount: days(() => 0), stockValue: [] },
    alerts: {
      lowStock: [{ sku: 'SKU-LOW', currentStock: 3, threshold: 10 }],
      pendingPo: [
        { id: 'p1', orderNo: 'PO-1', supplierName: '华南工厂', totalAmount: 1000 },
        { id: 'p2', orderNo: 'PO-2', supplierName: '', totalAmount: 20.5, currencyCode: 'USD' },
      ],
      pendingShip: [],
    },
    ...over,
  };
}

function Where() {
  const loc = useLocation();
  return <div data-testid="where">{loc.pathname}</div>;
}

function show(el: ReactElement, lng = 'zh-CN') {
  return render(
    <I18nextProvider i18n={testI18n(lng)}>
      <MemoryRouter initialEntries={['/dashboard']}>
        <ConfigProvider button={{ autoInsertSpace: false }}>
          <AntApp>
            <Routes>
              <Route path="/dashboard" element={el} />
              <Route path="*" element={<Where />} />
            </Routes>
          </AntApp>
        </ConfigProvider>
      </MemoryRouter>
    </I18nextProvider>,
  );
}

const overviewCalls = () => calls.filter((c) => c.url === '/supply/overview').length;
const card = (key: string) => document.querySelector<HTMLAnchorElement>(`[data-card="${key}"]`)!;

beforeEach(() => {
  calls.length = 0;
  vi.spyOn(Date, 'now').mockReturnValue(kNow);
});
afterEach(() => {
  vi.restoreAllMocks();
  handler = () => ({});
});

describe('freshness chip', () => {
  const at = (ms: number) => new Date(kNow - ms).toISOString();
  it.each([
    ['never synchronised', null, '从未同步', 'red'],
    ['an empty time', '', '从未同步', 'red'],
    ['30 s ago', at(30_000), '刚刚', 'green'],
    ['a clock slightly ahead', at(-5 * kMin), '刚刚', 'green'],
    ['exactly 1 min ago', at(kMin), '1 分钟前', 'green'],
    ['59 min 59 s ago', at(60 * kMin - 1000), '59 分钟前', 'green'],
    ['60 min ago', at(kHour), '1 小时前', 'green'],
    ['23 h 59 min ago', at(24 * kHour - kMin), '23 小时前', 'green'],
    ['24 h ago', at(24 * kHour), '1 天前', 'amber'],
    ['30 h ago', at(30 * kHour), '1 天前', 'amber'],
    ['71 h 59 min ago', at(72 * kHour - kMin), '2 天前', 'amber'],
    ['72 h ago', at(72 * kHour), '3 天前', 'red'],
    ['80 h ago', at(80 * kHour), '3 天前', 'red'],
    ['milliseconds since the epoch, 5 h ago', kNow - 5 * kHour, '5 小时前', 'green'],
    ['milliseconds as text, 10 days ago', String(kNow - 240 * kHour), '10 天前', 'red'],
  ])('%s → %s (%s)', (_, value, text, tone) => {
    show(<FreshnessChip at={value} now={kNow} />);
    const chip = document.querySelector('[data-tone]')!;
    expect(chip.textContent).toBe(text);
    expect(chip.getAttribute('data-tone')).toBe(tone);
  });

  it.each([
    ['the raw time', '2026-12-13T10:00:00.000Z', '2026-12-13T10:00:00.000Z'],
    ['从未同步 when never synchronised', null, '从未同步'],
  ])('its tooltip shows %s', async (_, value, tip) => {
    show(<FreshnessChip at={value} now={kNow} />);
    fireEvent.mouseEnter(document.querySelector('[data-tone]')!);
    await waitFor(() => expect(document.querySelector('.ant-tooltip')?.textContent).toBe(tip));
  });

  it('speaks English with the English texts', () => {
    show(<FreshnessChip at={kNow - 59 * kMin} now={kNow} />, 'en-US');
    expect(document.querySelector('[data-tone]')!.textContent).toBe('59 min ago');
  });
});

describe('dashboard', { timeout: 60_000 }, () => {
  it('shows every figure in its format, the sync tiles, the trends and the alert lists', async () => {
    handler = (url) => (url === '/supply/overview' ? overview() : {});
    show(<DashboardScreen />);
    await waitFor(() => expect(card('pendingApproval')).toBeTruthy());

    // Counts with Chinese grouping, amounts in whole yuan; attention colours where asked for.
    expect(card('pendingApproval').textContent).toContain('12,345');
    expect(card('monthAmount').textContent).toContain('¥1,234,568');
    expect(card('stockValue').textContent).toContain('¥99');
    expect(card('fbaInStock').textContent).toContain('2,500');
    expect(card('outOfStock').querySelector('[data-tone]')!.getAttribute('data-tone')).toBe('red');
    expect(card('lowStock').querySelector('[data-tone]')!.getAttribute('data-tone')).toBe('amber');
    expect(card('overstock').querySelector('[data-tone]')!.getAttribute('data-tone')).toBe('none');
    // Orders in another currency are left out of the 30-day amount, and the card says so.
    expect(card('monthAmount').textContent).toContain('另有 2 笔外币订单未计入');
    expect(card('inTransit').textContent).not.toContain('外币');

    const tiles = screen.getAllByTestId('sync-tile');
    expect(tiles.map((t) => t.textContent)).toEqual(['1688 订单从未同步', 'FBA 库存3 个店铺2 小时前', '本地库存—']);
    expect(tiles[2].querySelector('[data-tone]')!.getAttribute('data-tone')).toBe('red');

    // A series with a value is drawn; one of zeros or none at all says so instead.
    const chart = (key: string) => document.querySelector(`[data-trend="${key}"] [data-chart]`)!;
    expect(chart('purchaseAmount').getAttribute('data-chart')).toBe('drawn');
    expect((chart('purchaseAmount') as HTMLElement).style.height).toBe('200px');
    const option = drawn.get(chart('purchaseAmount') as HTMLElement)!;
    expect(option.series[0].lineStyle.color).toBe('#10B981');
    expect(option.series[0].areaStyle).toBeTruthy();
    for (const key of ['shipmentCount', 'stockValue']) {
      expect(chart(key).getAttribute('data-chart')).toBe('empty');
      expect(chart(key).querySelector('.ant-empty-description')!.textContent).toBe('暂无数据');
    }

    const list = (title: string) => document.querySelector(`[data-alerts="${title}"]`)!;
    expect(list('低库存 / 缺货').querySelector('code')!.textContent).toBe('SKU-LOW');
    expect(list('低库存 / 缺货').textContent).toContain('可用 3 / 阈值 10');
    const pos = Array.from(list('待审批采购单').querySelectorAll('li')).map((li) => li.textContent);
    expect(pos).toEqual(['PO-1 · 华南工厂¥1,000', 'PO-2USD 20.5']);
    expect(list('待发货单').textContent).toContain('暂无预警');
  });

  it('the freshness chips age while the tab stays open', async () => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
    try {
      const o = overview();
      o.sync.fba.lastSyncedAt = kNow - 10_000;
      handler = () => o;
      await act(async () => {
        show(<DashboardScreen />);
      });
      await act(async () => {});
      const chip = () => screen.getAllByTestId('sync-tile')[1].querySelector('[data-tone]')!.textContent;
      expect(chip()).toBe('刚刚');
      vi.spyOn(Date, 'now').mockReturnValue(kNow + 2 * kMin);
      act(() => vi.advanceTimersByTime(kClockTickMs));
      expect(chip()).toBe('2 分钟前');
      expect(overviewCalls()).toBe(1);
    } finally {
      vi.useRealTimers();
    }
  });

  it('leaves the foreign-order note out when every order was in yuan', async () => {
    const o = overview();
    o.kpi.purchase.monthForeignOrders = 0;
    handler = () => o;
    show(<DashboardScreen />);
    await waitFor(() => expect(card('monthAmount')).toBeTruthy());
    expect(card('monthAmount').textContent).toBe('近30天采购金额¥1,234,568');
  });

  it('cards and quick links open their screen in the same tab', async () => {
    handler = () => overview();
    const view = show(<DashboardScreen />);
    await waitFor(() => expect(card('inboundPending')).toBeTruthy());
    const hrefs = Object.fromEntries(kSections.flatMap((s) => s.cards).map((c) => [c.key, card(c.key).getAttribute('href')]));
    expect(hrefs).toEqual({
      pendingApproval: '/purchase-orders',
      inTransit: '/purchase-orders',
      paymentPending: '/purchase/finance',
      monthAmount: '/purchase/report/summary',
      outOfStock: '/inventory/alerts',
      lowStock: '/inventory/alerts',
      overstock: '/inventory/alerts',
      stockValue: '/inventory/current',
      inboundPending: '/warehouse/inbound',
      outboundPending: '/warehouse/outbound',
      pendingShip: '/ship/forms',
      inTransitFreight: '/fba-inbound',
      alibabaPendingOrders: '/alibaba/orders',
      alibabaPendingSettlement: '/alibaba/settlements',
      fbaInStock: '/inventory/fba',
      fbaInboundPending: '/fba-inbound',
    });
    fireEvent.click(card('inboundPending'));
    expect((await screen.findByTestId('where')).textContent).toBe('/warehouse/inbound');
    view.unmount();

    show(<DashboardScreen />);
    await waitFor(() => expect(queryBtn('补货看板')).toBeTruthy());
    fireEvent.click(btn('补货看板'));
    expect((await screen.findByTestId('where')).textContent).toBe('/replenishment');
  });

  it('shows a spinner while the first load runs, then the figures', async () => {
    let answer!: (o: Overview) => void;
    handler = () => new Promise<Overview>((r) => (answer = r));
    show(<DashboardScreen />);
    expect(screen.getByTestId('dashboard-loading')).toBeTruthy();
    expect(card('pendingApproval')).toBeNull();
    await act(async () => answer(overview()));
    expect(screen.queryByTestId('dashboard-loading')).toBeNull();
    expect(card('pendingApproval').textContent).toContain('12,345');
  });

  it('a failed load shows 加载失败 with the error and 重试 loads again; a failed reload keeps the old figures', async () => {
    let fail = true;
    let pending = 7;
    handler = () => {
      if (fail) throw new ApiError('API 503 /supply/overview: busy', 503, { message: '服务繁忙' });
      const o = overview();
      o.kpi.inventory.inboundPending = pending;
      return o;
    };
    show(<DashboardScreen />);
    const banner = await screen.findByRole('alert');
    expect(banner.textContent).toContain('加载失败: 服务繁忙');
    expect(card('inboundPending')).toBeNull();
    expect(screen.queryByTestId('dashboard-loading')).toBeNull();

    fail = false;
    fireEvent.click(btn('重试'));
    await waitFor(() => expect(card('inboundPending')?.textContent).toContain('7'));
    expect(screen.queryByRole('alert')).toBeNull();
    expect(overviewCalls()).toBe(2);

    // 刷新 that fails: the banner comes back, the figures read before stay.
    fail = true;
    fireEvent.click(btn('刷新'));
    await screen.findByRole('alert');
    expect(card('inboundPending').textContent).toContain('7');

    fail = false;
    pending = 8;
    fireEvent.click(btn('重试'));
    await waitFor(() => expect(card('inboundPending').textContent).toContain('8'));
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it.each([
    [
      'one failing authorisation among two',
      (url: string) => {
        if (url === '/supply/alibaba/credentials') return { data: [{ id: 'a1' }, { id: 'b 2' }] };
        if (url === '/supply/alibaba/credentials/a1/sync') throw new ApiError('API 500', 500);
        return {};
      },
      ['/supply/alibaba/credentials/a1/sync', '/supply/alibaba/credentials/b%202/sync'],
    ],
    [
      'no list of authorisations at all (404)',
      (url: string) => {
        if (url === '/supply/alibaba/credentials') throw new ApiError('API 404 /supply/alibaba/credentials: not found', 404);
        return {};
      },
      [],
    ],
    ['failing FBA sync, no authorisations', (url: string) => {
      if (url === '/supply/fba-inventory/sync') throw new ApiError('API 502', 502);
      return url === '/supply/alibaba/credentials' ? [] : {};
    }, []],
  ])('一键同步 with %s still syncs the rest, shows no error and reloads once all settled', async (_, respond, credentialSyncs) => {
    let releaseFba!: () => void;
    const fbaHeld = new Promise<void>((r) => (releaseFba = r));
    handler = async (url) => {
      if (url === '/supply/overview') return overview();
      if (url === '/supply/fba-inventory/sync') await fbaHeld;
      return respond(url);
    };
    show(<DashboardScreen />);
    await waitFor(() => expect(queryBtn('一键同步')).toBeTruthy());
    expect(overviewCalls()).toBe(1);

    fireEvent.click(btn('一键同步'));
    // FBA and the 1688 authorisations go out together; the overview waits for the slowest.
    await waitFor(() => expect(calls.filter((c) => c.url.endsWith('/sync')).map((c) => c.url).sort()).toEqual(['/supply/fba-inventory/sync', ...credentialSyncs].sort()));
    expect(calls.filter((c) => c.url.endsWith('/sync')).every((c) => c.method === 'POST')).toBe(true);
    expect(btn('同步中…').disabled).toBe(true);
    expect(overviewCalls()).toBe(1);

    await act(async () => releaseFba());
    await waitFor(() => expect(overviewCalls()).toBe(2));
    await waitFor(() => expect(queryBtn('一键同步')).toBeTruthy());
    expect(screen.queryByRole('alert')).toBeNull();
  });
});

describe('dashboard texts', () => {
  // Card, section, trend and link labels are looked up by computed keys, which the page-wide key
  // check cannot see; they must be in both languages.
  it('every computed key is in both language files', () => {
    const keys = [
      ...kSections.map((s) => `sections.${s.key}`),
      ...kSections.flatMap((s) => s.cards.map((c) => `cards.${c.key}`)),
      ...kTrends.map((t) => `trends.${t.key}`),
      ...kQuickLinks.map((l) => `links.${l.key}`),
    ];
    for (const lang of kLanguages) {
      const texts = JSON.parse(fs.readFileSync(path.join('locales', lang, `${kDashboardNs}.json`), 'utf8')) as Record<string, Record<string, unknown>>;
      const missing = keys.filter((k) => {
        const [group, name] = k.split('.');
        return typeof texts[group]?.[name] !== 'string';
      });
      expect(missing, lang).toEqual([]);
    }
  });
});
