// Wave picking through its screen: a wave made with the pickers, started, refused an advance while
// its item has not been picked (the server's message in the red band), then walked item by item and
// stage by stage to 已完成, with the server holding the same.
import type { Browser, Page } from '@playwright/test';
import { apiAs, buyerAuth, chooseOption, expect, openScreen, signedInPage, test } from './fixtures';

test.describe.configure({ mode: 'serial' });

let page: Page;
let token = '';
let orgId = '';
const tag = Date.now().toString(36).slice(-5).toUpperCase();
const api = apiAs(() => ({ token, orgId }));
const warehouseName = `波次仓-${tag}`;
const skuCode = `WAVE-${tag}`;
const skuLabel = `${skuCode} — 波次测试品 ${tag}`;
let warehouseId = '';
let skuId = '';

test.beforeAll(async ({ browser }: { browser: Browser }) => {
  ({ token, orgId } = await buyerAuth());
  const wh = await api<{ id: string }>('POST', '/supply/warehouse', { name: warehouseName, warehouseType: 'local' });
  expect(wh.status).toBe(201);
  warehouseId = wh.json.id;
  const sku = await api<{ id: string }>('POST', '/supply/material', { sku: skuCode, productName: `波次测试品 ${tag}` });
  expect(sku.status).toBeLessThan(300);
  skuId = sku.json.id;
  page = await signedInPage(browser);
});

test.afterAll(async () => {
  await page?.close();
});

test('a wave goes from creation through every stage to 已完成, and a lagging advance is refused in the red band', async () => {
  const screen = await openScreen(page, '仓库', '波次执行', '波次执行');
  await expect(screen.getByText('WMS 波次:把拣货任务打包,按 拣货 → 二次分拣 → 扫描验货 → 称重发货 顺序推进。')).toBeVisible();
  const band = screen.getByRole('alert');

  // Nothing chosen: the page refuses and sends nothing.
  await screen.getByRole('button', { name: '创建波次' }).click();
  await expect(band).toHaveText('请填写仓库与 SKU');

  await chooseOption(page, screen.getByLabel('仓库', { exact: true }), warehouseName, warehouseName);
  await chooseOption(page, screen.getByLabel('SKU', { exact: true }), skuLabel, skuCode);
  await screen.getByLabel('数量', { exact: true }).fill('3');
  // Enter in a create field submits (here the SKU picker, its list closed).
  const created = page.waitForResponse((r) => r.request().method() === 'POST' && r.url().endsWith('/api/v1/supply/wave'));
  await screen.getByLabel('SKU', { exact: true }).press('Enter');
  const reply = await created;
  expect(reply.status()).toBe(201);
  const wave = (await reply.json()) as { id: string; waveNo: string };
  expect(wave.waveNo).toMatch(/^WAVE-\d{8}-\d{4}$/);
  expect(JSON.parse(reply.request().postData() ?? '{}')).toEqual({ warehouseId, items: [{ skuId, quantity: 3 }] });
  await expect(band).toHaveCount(0);
  await expect(screen.getByLabel('数量', { exact: true })).toHaveValue('1');

  const card = screen.getByTestId(`wave-${wave.waveNo}`);
  const chip = card.locator('.ant-card-head [data-status]');
  const row = card.getByRole('row').filter({ hasText: skuCode });
  const counters = card.getByTestId('wave-counters');
  await expect(chip).toHaveText('待开始');
  await expect(row).toContainText(skuLabel);
  await expect(counters).toHaveText('总量 3 · 已拣 0 · 已分拣 0 · 已验 0 · 已发 0');
  await expect(card.getByRole('button', { name: '推进阶段' })).toHaveCount(0);

  await card.getByRole('button', { name: '开始' }).click();
  await expect(chip).toHaveText('拣货中');
  await expect(card.getByRole('button', { name: '开始' })).toHaveCount(0);

  // The item has not been picked: the server refuses and the screen shows why.
  await card.getByRole('button', { name: '推进阶段' }).click();
  await expect(band).toHaveText(`波次 ${wave.waveNo} 还有 1 个明细未拣货，不能推进到「二次分拣」`);
  await expect(chip).toHaveText('拣货中');

  const walk: { step: string; itemStatus: string; counters: string; stage: string; slot: string }[] = [
    { step: '拣货', itemStatus: '已拣', counters: '总量 3 · 已拣 3 · 已分拣 0 · 已验 0 · 已发 0', stage: '二次分拣', slot: '—' },
    { step: '分拣', itemStatus: '已分拣', counters: '总量 3 · 已拣 3 · 已分拣 3 · 已验 0 · 已发 0', stage: '扫描验货', slot: '1' },
    { step: '验货', itemStatus: '已验货', counters: '总量 3 · 已拣 3 · 已分拣 3 · 已验 3 · 已发 0', stage: '称重发货', slot: '1' },
    { step: '称重', itemStatus: '已发货', counters: '总量 3 · 已拣 3 · 已分拣 3 · 已验 3 · 已发 3', stage: '已完成', slot: '1' },
  ];
  for (const s of walk) {
    await row.getByRole('button', { name: s.step }).click();
    // The command cleared the band; the reloaded list shows the item's new state.
    await expect(band).toHaveCount(0);
    await expect(row.locator('[data-status]')).toHaveText(s.itemStatus);
    await expect(counters).toHaveText(s.counters);
    await expect(row.getByRole('cell').nth(7)).toHaveText(s.slot);
    await card.getByRole('button', { name: '推进阶段' }).click();
    await expect(chip).toHaveText(s.stage);
  }
  // Finished: no wave button, no item button.
  await expect(card.getByRole('button')).toHaveCount(0);
  await expect(band).toHaveCount(0);

  const held = await api<{ status: string; shippedItems: number; items: { status: string; slotNo: number }[] }>('GET', `/supply/wave/${wave.id}`);
  expect(held.status).toBe(200);
  expect(held.json).toMatchObject({ status: 'completed', shippedItems: 3, items: [{ status: 'shipped', slotNo: 1 }] });
});
