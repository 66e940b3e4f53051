import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { App as AntApp, ConfigProvider } from 'antd';
import { I18nextProvider } from 'react-i18next';
import { MemoryRouter } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { resetSessionForTests, storeTokens } from '../../auth/session';
import { jwt } from '../../core/testing/fakeShell';
import { testI18n } from '../../core/testing/render';
import type { Wave, WaveItem } from './waves';

type Handler = (url: string, init?: RequestInit) => Response | Promise<Response>;
const calls: { url: string; method: string; body: unknown }[] = [];
let handler: Handler = () => json([]);

vi.mock('../../core/api', async (importOriginal) => {
  const real = await importOriginal<typeof import('../../core/api')>();
  return {
    ...real,
    apiFetch: async (url: string, init?: RequestInit) => {
      calls.push({ url, method: init?.method ?? 'GET', body: init?.body ? JSON.parse(String(init.body)) : undefined });
      return handler(url, init);
    },
  };
});

const { WaveScreen } = await import('./WaveScreen');
const { quantityOf, skuText } = await import('./waves');

const json = (v: unknown, status = 200) => new Response(JSON.stringify(v), { status, headers: { 'Content-Type': 'application/json' } });

function signInWith(scopes: string[]) {
  storeTokens({ accessToken: jwt({ sub: 'u1', scopes }), refreshToken: 'rt', idToken: '', expiresAt: Date.now() + 3600_000, orgId: 'o1', scopes }, null, false);
}
const kClerk = ['launcher:supply:read', 'supply:warehouse:read', 'supply:warehouse:write', 'supply:material:read'];
const kReader = ['launcher:supply:read', 'supply:warehouse:read', 'supply:material:read'];

function show() {
  return render(
    <I18nextProvider i18n={testI18n()}>
      <MemoryRouter>
        <ConfigProvider button={{ autoInsertSpace: false }}>
          <AntApp>
            <WaveScreen />
          </AntApp>
        </ConfigProvider>
      </MemoryRouter>
    </I18nextProvider>,
  );
}

const item = (id: string, status: string, over: Partial<WaveItem> = {}): WaveItem => ({ id, skuId: `sku-${id}`, quantity: 2, status, ...over });
const wave = (id: string, status: string, items: WaveItem[] | undefined, over: Partial<Wave> = {}): Wave => ({
  id,
  waveNo: `WAVE-20270115-${id}`,
  status,
  totalItems: 4,
  pickedItems: 2,
  sortedItems: 1,
  verifiedItems: 0,
  shippedItems: 0,
  items,
  ...over,
});
const card = (no: string) => screen.getByTestId(`wave-WAVE-20270115-${no}`);
const buttons = (el: HTMLElement) => within(el).queryAllByRole('button').map((b) => b.textContent);
const listCalls = () => calls.filter((c) => c.url === '/supply/wave' && c.method === 'GET').length;

beforeEach(() => {
  calls.length = 0;
  resetSessionForTests();
  signInWith(kClerk);
});
afterEach(() => {
  handler = () => json([]);
  resetSessionForTests();
});

describe('the create panel rules', () => {
  it.each([
    ['', 1],
    ['0', 1],
    ['abc', 1],
    ['  ', 1],
    ['3', 3],
    ['12', 12],
    ['-2', -2], // the server refuses it with its own message
  ])('quantity %j is sent as %i', (typed, sent) => {
    expect(quantityOf(typed)).toBe(sent);
  });

  it('names the product by code and name when the server joined them, else by id', () => {
    expect(skuText(item('1', 'pending', { sku: 'WV-A', skuName: '甲' }))).toBe('WV-A — 甲');
    expect(skuText(item('1', 'pending', { sku: 'WV-A' }))).toBe('WV-A');
    expect(skuText(item('1', 'pending'))).toBe('sku-1');
  });
});

describe('wave screen', { timeout: 60_000 }, () => {
  it('shows each wave with its chip, counters, items and only the buttons its statuses offer', async () => {
    const items = [
      item('a', 'pending', { sku: 'WV-A', skuName: '甲' }),
      item('b', 'picked', { slotNo: null }),
      item('c', 'sorted', { slotNo: 2, sortedQty: 2 }),
      item('d', 'verified'),
      item('e', 'shipped'),
      item('f', 'lost'),
    ];
    handler = () =>
      json([
        wave('0001', 'picking', items),
        wave('0002', 'draft', []),
        wave('0003', 'completed', undefined, { totalItems: 7, shippedItems: 7 }),
        wave('0004', 'paused', []),
      ]);
    show();
    await waitFor(() => expect(card('0001')).toBeTruthy());
    expect(screen.getByRole('heading', { name: '波次执行' })).toBeTruthy();

    const first = card('0001');
    expect(within(first).getByText('拣货中')).toBeTruthy();
    expect(within(first).getByTestId('wave-counters').textContent).toBe('总量 4 · 已拣 2 · 已分拣 1 · 已验 0 · 已发 0');
    const rows = [...first.querySelectorAll('tbody tr.ant-table-row')].map((r) => [...r.querySelectorAll('td')].map((td) => td.textContent));
    // SKU, 数量, 状态, 已拣, 已分拣, 已验, 已发, 分格, 操作
    expect(rows).toEqual([
      ['WV-A — 甲', '2', '待拣', '0', '0', '0', '0', '—', '拣货'],
      ['sku-b', '2', '已拣', '0', '0', '0', '0', '—', '分拣'],
      ['sku-c', '2', '已分拣', '0', '2', '0', '0', '2', '验货'],
      ['sku-d', '2', '已验货', '0', '0', '0', '0', '—', '称重'],
      ['sku-e', '2', '已发货', '0', '0', '0', '0', '—', ''],
      ['sku-f', '2', 'lost', '0', '0', '0', '0', '—', ''],
    ]);
    expect(buttons(first)).toEqual(['推进阶段', '拣货', '分拣', '验货', '称重']);

    expect(buttons(card('0002'))).toEqual(['开始']);
    expect(within(card('0002')).getByText('无明细。')).toBeTruthy();
    expect(buttons(card('0003'))).toEqual([]);
    expect(within(card('0003')).getByTestId('wave-counters').textContent).toBe('总量 7 · 已拣 2 · 已分拣 1 · 已验 0 · 已发 7');
    // A status the screen does not know: the raw value, and the stage button like any started wave.
    expect(within(card('0004')).getByText('paused')).toBeTruthy();
    expect(buttons(card('0004'))).toEqual(['推进阶段']);
  });

  it.each([
    ['a list failure', () => json({ message: 'x' }, 503), '加载失败: 503'],
    ['a network failure', () => Promise.reject(new TypeError('Failed to fetch')), 'Failed to fetch'],
  ])('%s shows in the red band', async (_what, reply, text) => {
    handler = reply as Handler;
    show();
    expect((await screen.findByRole('alert')).textContent).toContain(text);
  });

  it('with no waves says so', async () => {
    show();
    expect(await screen.findByText('暂无波次。')).toBeTruthy();
  });

  it.each([
    ['start', 'draft', '开始', '/start', json({ id: 'w' }), null],
    ['advance', 'picking', '推进阶段', '/advance', json({ message: '波次 WAVE-20270115-0001 还有 1 个明细未拣货，不能推进到「二次分拣」' }, 409), '波次 WAVE-20270115-0001 还有 1 个明细未拣货，不能推进到「二次分拣」'],
    ['advance', 'sorting', '推进阶段', '/advance', new Response('<html>oops</html>', { status: 500 }), '操作失败: 500'],
    ['step', 'picking', '拣货', '/items/a', json({}, 200), null],
    ['step', 'picking', '拣货', '/items/a', json({ message: '' }, 409), '操作失败: 409'],
  ])('%s from %s: buttons off while it runs, band cleared, reload only on success', async (_cmd, status, label, path, reply, shown) => {
    let release: (r: Response) => void = () => {};
    handler = (_url, init) => {
      if (init?.method === 'POST') return new Promise<Response>((r) => (release = r));
      return json([wave('0001', status, [item('a', 'pending')])]);
    };
    show();
    await waitFor(() => expect(card('0001')).toBeTruthy());
    // A band from before: the command clears it.
    fireEvent.click(screen.getByRole('button', { name: '创建波次' }));
    expect((await screen.findByRole('alert')).textContent).toContain('请填写仓库与 SKU');

    const before = listCalls();
    fireEvent.click(within(card('0001')).getByRole('button', { name: label }));
    await waitFor(() => expect(screen.queryByRole('alert')).toBeNull());
    for (const b of screen.getAllByRole('button')) if (b.closest('.ant-card')) expect(b.hasAttribute('disabled'), b.textContent ?? '').toBe(true);
    const sent = calls.find((c) => c.method === 'POST')!;
    expect(sent.url).toBe(`/supply/wave/0001${path}`);
    if (path.startsWith('/items/')) expect(sent.body).toEqual({ action: 'pick' });

    await act(async () => release(reply));
    if (shown) {
      expect((await screen.findByRole('alert')).textContent).toBe(shown);
      expect(listCalls()).toBe(before);
    } else {
      await waitFor(() => expect(listCalls()).toBe(before + 1));
      expect(screen.queryByRole('alert')).toBeNull();
    }
    await waitFor(() => expect(within(card('0001')).getByRole('button', { name: label }).hasAttribute('disabled')).toBe(false));
  });

  it('creates a wave from the chosen warehouse and SKU with Enter, sends an empty quantity as 1 and resets the fields', async () => {
    let created = false;
    handler = (url, init) => {
      if (url.startsWith('/supply/warehouse/list')) return json([{ id: 'wh1', name: '主仓', warehouseCode: 'W1' }]);
      if (url.startsWith('/supply/material/list')) return json({ rows: [{ id: 'sku1', sku: 'WV-A', productName: '甲' }], total: 1 });
      if (url === '/supply/wave' && init?.method === 'POST') {
        created = true;
        return json({ id: 'w1' }, 201);
      }
      if (url === '/supply/wave') return json(created ? [wave('0001', 'draft', [item('a', 'pending', { sku: 'WV-A' })])] : []);
      return json({}, 404);
    };
    show();
    await screen.findByText('暂无波次。');
    const choose = async (label: string, option: string) => {
      fireEvent.mouseDown(screen.getByRole('combobox', { name: label }));
      const opt = await waitFor(() => {
        const found = [...document.querySelectorAll('.ant-select-item-option')].find((o) => o.textContent?.startsWith(option));
        expect(found).toBeTruthy();
        return found as HTMLElement;
      });
      fireEvent.click(opt);
    };
    await choose('仓库', '主仓');
    // Enter while a picker's list is open chooses in the list; it does not submit.
    const skuBox = screen.getByRole('combobox', { name: 'SKU' });
    fireEvent.mouseDown(skuBox);
    await waitFor(() => expect(skuBox.getAttribute('aria-expanded')).toBe('true'));
    fireEvent.keyDown(skuBox, { key: 'Enter' });
    expect(calls.filter((c) => c.method === 'POST')).toHaveLength(0);
    expect(screen.queryByRole('alert')).toBeNull();
    await choose('SKU', 'WV-A');
    const qty = screen.getByLabelText('数量') as HTMLInputElement;
    fireEvent.change(qty, { target: { value: '' } });
    fireEvent.keyDown(qty, { key: 'Enter' });
    await waitFor(() => expect(card('0001')).toBeTruthy());
    expect(calls.filter((c) => c.method === 'POST')).toEqual([
      { url: '/supply/wave', method: 'POST', body: { warehouseId: 'wh1', items: [{ skuId: 'sku1', quantity: 1 }] } },
    ]);
    expect(qty.value).toBe('1');
    expect(screen.getByRole('combobox', { name: '仓库' }).closest('.ant-select')!.textContent).not.toContain('主仓');
  });

  it.each([
    [json({ message: '第 1 行：产品不存在' }, 400), '第 1 行：产品不存在'],
    [new Response('bad gateway', { status: 502 }), '创建失败: 502'],
  ])('a refused create shows the reply’s message or the status', async (reply, text) => {
    handler = (url, init) => {
      if (url.startsWith('/supply/warehouse/list')) return json([{ id: 'wh1', name: '主仓' }]);
      if (url.startsWith('/supply/material/list')) return json([{ id: 'sku1', sku: 'WV-A' }]);
      if (init?.method === 'POST') return reply.clone();
      return json([]);
    };
    show();
    await screen.findByText('暂无波次。');
    // Nothing chosen: refused on the page, nothing sent.
    fireEvent.keyDown(screen.getByLabelText('数量'), { key: 'Enter' });
    expect((await screen.findByRole('alert')).textContent).toBe('请填写仓库与 SKU');
    expect(calls.filter((c) => c.method === 'POST')).toHaveLength(0);
    for (const [label, option] of [
      ['仓库', '主仓'],
      ['SKU', 'WV-A'],
    ]) {
      fireEvent.mouseDown(screen.getByRole('combobox', { name: label }));
      const opt = await waitFor(() => {
        const found = [...document.querySelectorAll('.ant-select-item-option')].find((o) => o.textContent?.startsWith(option));
        expect(found).toBeTruthy();
        return found as HTMLElement;
      });
      fireEvent.click(opt);
    }
    fireEvent.change(screen.getByLabelText('数量'), { target: { value: '4' } });
    fireEvent.click(screen.getByRole('button', { name: '创建波次' }));
    await waitFor(() => expect(screen.getByRole('alert').textContent).toBe(text));
    expect(calls.find((c) => c.method === 'POST')!.body).toEqual({ warehouseId: 'wh1', items: [{ skuId: 'sku1', quantity: 4 }] });
    // A refusal keeps what was typed.
    expect((screen.getByLabelText('数量') as HTMLInputElement).value).toBe('4');
  });

  it('a colleague who may only read sees no create panel and disabled commands', async () => {
    signInWith(kReader);
    handler = () => json([wave('0001', 'picking', [item('a', 'pending')])]);
    show();
    await waitFor(() => expect(card('0001')).toBeTruthy());
    expect(screen.queryByText('新建波次')).toBeNull();
    for (const name of ['推进阶段', '拣货']) expect(within(card('0001')).getByRole('button', { name }).hasAttribute('disabled')).toBe(true);
    expect(card('0001').querySelectorAll('[data-permission-denied="wave.run"]')).toHaveLength(2);
  });
});
