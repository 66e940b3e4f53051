// First-leg cost from the screens down to the ledger: an FBA shipment made with its items in a plan's
// detail, its freight and duties spread with "分摊" and seen as the SKU's 头程 in current stock; a
// freight order spread by weight over two lines; a container that still has orders is not deleted.
import type { Browser, Page, Request } from '@playwright/test';
import { apiAs, buyerAuth, chooseOption, expect, openScreen as openAs, pane, signedInPage, test, toast } from './fixtures';

test.describe.configure({ mode: 'serial' });

let page: Page;
let token = '';
let orgId = '';
const tag = Date.now().toString(36).slice(-5).toUpperCase();
const api = apiAs(() => ({ token, orgId }));
const openScreen = (p: Page, item: string, heading: string) => openAs(p, '发货', item, heading);

const warehouseName = `头程仓-${tag}`;
const skuCode = `FBA-${tag}`;
const skuName = `头程测试品 ${tag}`;
let warehouseId = '';
let skuId = '';

/** Confirms the open question of this kind and title with its button. */
async function confirmAsked(p: Page, title: string, kind: string, button: string): Promise<void> {
  const ask = p.getByRole('dialog').filter({ hasText: title });
  await expect(ask.locator(`[data-kind="${kind}"]`)).toBeVisible();
  await ask.getByRole('button', { name: button, exact: true }).click();
  await expect(ask).toBeHidden();
}

/** Counts the requests matching while `body` runs. */
async function requestsDuring(p: Page, match: (r: Request) => boolean, body: () => Promise<void>): Promise<number> {
  let n = 0;
  const count = (r: Request) => {
    if (match(r)) n += 1;
  };
  p.on('request', count);
  try {
    await body();
  } finally {
    p.off('request', count);
  }
  return n;
}

test.beforeAll(async ({ browser }: { browser: Browser }) => {
  ({ token, orgId } = await buyerAuth());
  const wh = await api<{ id: string }>('POST', '/supply/warehouse', { name: warehouseName, warehouseType: 'local' });
  expect(wh.status).toBe(201);
  warehouseId = wh.json.id;
  const sku = await api<{ id: string }>('POST', '/supply/material', { sku: skuCode, productName: skuName });
  expect(sku.status).toBeLessThan(300);
  skuId = sku.json.id;
  // Stock on hand, so that current stock lists the line the landed cost is written to.
  expect((await api('POST', '/supply/inventory/receive', { warehouseId, skuId, quantity: 5 })).status).toBeLessThan(300);
  page = await signedInPage(browser);
});

test.afterAll(async () => {
  await page?.close();
});

test('an FBA shipment with items is allocated and its unit cost shows as 头程 in current stock', async () => {
  const plans = await openScreen(page, 'FBA 头程', 'FBA 头程');
  await plans.getByRole('button', { name: '新建头程计划' }).click();
  const create = page.getByRole('dialog').filter({ hasText: '新建 FBA 头程计划' });
  // Focus starts in the plan name; an empty name is refused without a request.
  await expect(create.getByLabel('计划名 *')).toBeFocused();
  const none = await requestsDuring(
    page,
    (r) => r.method() === 'POST' && r.url().endsWith('/supply/fba-inbound/plans'),
    async () => {
      await create.getByLabel('计划名 *').press('Enter');
      await expect(toast(page, '请输入计划名')).toBeVisible();
    },
  );
  expect(none).toBe(0);
  await create.getByLabel('计划名 *').fill(`头程计划 ${tag}`);
  await create.getByLabel('目标 FBA 仓库代码(如 FBA15D1N1)').fill('FBA15D1N1');
  await create.getByLabel('计划名 *').press('Enter');
  await expect(toast(page, '已创建')).toBeVisible();
  const planRow = plans.getByRole('row').filter({ hasText: `头程计划 ${tag}` });
  await expect(planRow).toContainText('草稿');
  await expect(planRow).toContainText('FBA15D1N1');

  // The detail adds a shipment with its items.
  await planRow.getByRole('button', { name: '详情' }).click();
  const detail = page.getByRole('dialog').filter({ hasText: '头程计划详情' });
  await expect(detail).toContainText('此计划无运单。');
  await detail.getByRole('button', { name: '新建运单' }).click();
  const ship = page.getByRole('dialog').filter({ hasText: '运单名 *' });
  await ship.getByLabel('运单名 *').fill(`货件 ${tag}`);
  await chooseOption(page, ship.getByLabel('发货仓库'), warehouseName, warehouseName);
  await chooseOption(page, ship.getByLabel('SKU 1'), `${skuCode} — ${skuName}`, skuCode);
  await ship.getByLabel('数量 1').fill('3');
  const sent = page.waitForRequest((r) => r.method() === 'POST' && r.url().endsWith('/supply/fba-inbound/items'));
  await ship.getByRole('button', { name: /创\s*建/ }).click();
  expect(JSON.parse((await sent).postData() ?? '{}')).toMatchObject({ skuId, quantity: 3 });
  await expect(ship).toBeHidden();
  const shipRow = detail.getByRole('row').filter({ hasText: `货件 ${tag}` });
  await expect(shipRow).toContainText('待发');
  const shipments = await api<{ id: string; shipmentName: string; warehouseId: string }[]>('GET', '/supply/fba-inbound/shipments?pageSize=5000');
  const shipment = shipments.json.find((s) => s.shipmentName === `货件 ${tag}`);
  expect(shipment?.warehouseId).toBe(warehouseId);
  const shipmentId = shipment!.id;
  await expect(shipRow).toContainText(shipmentId);
  await detail.locator('.ant-modal-close').click();

  // 分摊: a non-number is refused before anything is sent; a real allocation is confirmed first.
  const landed = await openScreen(page, '头程分摊', '头程分摊');
  await landed.getByLabel('货件 ID').fill(shipmentId);
  await landed.getByLabel('运费').fill('100元');
  const refused = await requestsDuring(
    page,
    (r) => r.url().endsWith('/allocate-cost'),
    async () => {
      await landed.getByRole('button', { name: '分摊' }).click();
      await expect(landed.getByRole('alert')).toContainText('运费须为数字: 100元');
    },
  );
  expect(refused).toBe(0);
  await landed.getByLabel('运费').fill('100');
  await landed.getByLabel('关税').fill('20.5');
  await landed.getByRole('button', { name: '分摊' }).click();
  // Declining sends nothing.
  const declined = await requestsDuring(
    page,
    (r) => r.url().endsWith('/allocate-cost'),
    async () => {
      const ask = page.getByRole('dialog').filter({ hasText: '分摊头程成本?' });
      await expect(ask.locator('[data-kind="destructive"]')).toBeVisible();
      await ask.getByRole('button', { name: /取\s*消/ }).click();
      await expect(ask).toBeHidden();
    },
  );
  expect(declined).toBe(0);
  await landed.getByRole('button', { name: '分摊' }).click();
  const posted = page.waitForRequest((r) => r.url().endsWith('/allocate-cost'));
  await confirmAsked(page, '分摊头程成本?', 'destructive', '分摊');
  expect(JSON.parse((await posted).postData() ?? '{}')).toStrictEqual({ shipmentId, freight: 100, customs: 20.5, misc: 0 });
  const record = landed.getByRole('row').filter({ hasText: shipmentId });
  await expect(record).toContainText('120.5');
  await expect(record.getByRole('cell').nth(6)).toHaveText('3');
  await expect(landed.getByLabel('货件 ID')).toHaveValue('');

  // 120.5 over 3 units: 40.1667 each, on the shipment's warehouse line of the SKU.
  const current = await openAs(page, '仓库', '当前库存', '当前库存');
  await current.getByLabel('搜索 SKU / 名称 / 卖家SKU').fill(skuCode);
  await current.getByLabel('搜索 SKU / 名称 / 卖家SKU').press('Enter');
  const line = current.getByRole('row').filter({ hasText: skuCode });
  await expect(line).toHaveCount(1);
  const headers = await current.getByRole('columnheader').allTextContents();
  const landedColumn = headers.findIndex((h) => h.trim() === '头程');
  expect(landedColumn).toBeGreaterThan(0);
  await expect(line.getByRole('cell').nth(landedColumn)).toHaveText('40.1667');

  // The dashboard names the plan's status with the plan screen's label and shows the cost.
  const board = await openScreen(page, 'FBA 货件看板', 'FBA 货件看板');
  await expect(board.getByText(/^计划·草稿: \d+$/)).toBeVisible();
  await expect(board.getByText(/^货件·待发: \d+$/)).toBeVisible();
  await expect(board.getByText(/^头程总成本 /)).toBeVisible();
});

test('a freight order spread by weight over two lines gives 75.00% and 25.00%', async () => {
  const containerNo = `MSKU${tag}`;
  const screen = await openScreen(page, '头程费用分摊', '头程费用分摊');
  await screen.getByLabel('柜号', { exact: true }).fill(containerNo);
  await screen.getByLabel('船名').fill('中远之星');
  await screen.getByLabel('航次').fill('V01');
  const made = page.waitForRequest((r) => r.method() === 'POST' && r.url().endsWith('/supply/freight/containers'));
  await screen.getByLabel('柜号', { exact: true }).press('Enter');
  // An empty ETA is not sent.
  expect(Object.keys(JSON.parse((await made).postData() ?? '{}'))).not.toContain('eta');
  const containerRow = screen.getByRole('row').filter({ hasText: containerNo });
  await expect(containerRow).toContainText('中远之星 / V01');
  await expect(containerRow).toContainText('规划中');

  // The container's orders: a new one joins the filtered container and carries its warehouse.
  await containerRow.getByRole('button', { name: '头程单' }).click();
  await expect(screen.getByRole('heading', { name: '头程单' })).toBeVisible();
  await expect(screen.getByText(/^清除柜号筛选\(当前 /)).toBeVisible();
  await screen.getByLabel('目的地').fill('LAX');
  await chooseOption(page, screen.getByLabel('目的仓库'), warehouseName, warehouseName);
  const order = page.waitForRequest((r) => r.method() === 'POST' && r.url().endsWith('/supply/freight/orders'));
  await screen.getByRole('button', { name: '新建' }).click();
  const orderBody = JSON.parse((await order).postData() ?? '{}') as Record<string, string>;
  expect(orderBody).toMatchObject({ destination: 'LAX', currency: 'CNY', warehouseId });
  expect(orderBody.containerId).toBeTruthy();
  const orderRow = screen.getByRole('row').filter({ hasText: 'LAX' });
  await expect(orderRow).toContainText('草稿');
  await orderRow.getByRole('button', { name: '明细/分摊' }).click();
  await expect(screen.getByRole('heading', { name: /^头程单 FO-/ })).toBeVisible();

  // Cost items: a non-numeric amount is refused, nothing sent.
  await screen.getByRole('button', { name: '加一行' }).first().click();
  await screen.getByLabel('金额 1').fill('四百');
  const none = await requestsDuring(
    page,
    (r) => r.url().includes('/cost-items'),
    async () => {
      await screen.getByRole('button', { name: '保存费用明细' }).click();
      await expect(screen.getByRole('alert')).toContainText('第 1 行金额须为数字');
    },
  );
  expect(none).toBe(0);
  await screen.getByLabel('金额 1').fill('400');
  await screen.getByRole('button', { name: '保存费用明细' }).click();
  await expect(screen.getByLabel('费用总额', { exact: true })).toHaveText('400 CNY');

  // Lines: two with weights 3 and 1, and an empty row that is not sent.
  const addLine = screen.getByRole('button', { name: '加一行' }).last();
  await addLine.click();
  await addLine.click();
  await addLine.click();
  await screen.getByLabel('SKU 1', { exact: true }).fill(`L1-${tag}`);
  await screen.getByLabel('数量 1').fill('10');
  await screen.getByLabel('重量kg 1').fill('3');
  await screen.getByLabel('SKU 3', { exact: true }).fill(`L2-${tag}`);
  await screen.getByLabel('数量 3').fill('5');
  await screen.getByLabel('重量kg 3').fill('1');
  const lines = page.waitForRequest((r) => r.url().endsWith('/items') && r.method() === 'POST');
  await screen.getByRole('button', { name: '保存明细行' }).click();
  expect((JSON.parse((await lines).postData() ?? '{}') as { items: unknown[] }).items).toStrictEqual([
    { sku: `L1-${tag}`, quantity: 10, weightKg: 3, volumeM3: 0 },
    { sku: `L2-${tag}`, quantity: 5, weightKg: 1, volumeM3: 0 },
  ]);
  await expect(screen.getByText('重量(kg): 4')).toBeVisible();
  await expect(screen.getByLabel('SKU 3', { exact: true })).toHaveCount(0);

  await screen.getByRole('button', { name: '执行分摊' }).click();
  await confirmAsked(page, '执行分摊?', 'destructive', '执行分摊');
  const result = screen.locator('.ant-card').filter({ hasText: '分摊结果(按重量)' });
  await expect(result).toContainText('总重量 4 kg · 总体积 0.0000 m³ · 总数量 15 · 费用总额 400');
  const first = result.getByRole('row').filter({ hasText: `L1-${tag}` });
  await expect(first).toContainText('75.00%');
  await expect(first).toContainText('300');
  await expect(first.getByRole('cell').last()).toHaveText('30');
  const second = result.getByRole('row').filter({ hasText: `L2-${tag}` });
  await expect(second).toContainText('25.00%');
  await expect(second.getByRole('cell').last()).toHaveText('20');
});

test('deleting a container asks first, and one with orders is refused with the reason', async () => {
  const containerNo = `MSKU${tag}`;
  const screen = pane(page);
  await screen.getByRole('button', { name: '返回' }).click();
  await screen.getByRole('button', { name: '货柜' }).click();
  const row = screen.getByRole('row').filter({ hasText: containerNo });
  await row.getByRole('button', { name: `删除货柜 ${containerNo}` }).click();
  const ask = page.getByRole('dialog').filter({ hasText: '删除货柜?' });
  await expect(ask.locator('[data-kind="danger"]')).toBeVisible();
  await ask.getByRole('button', { name: /取\s*消/ }).click();
  await expect(ask).toBeHidden();

  await row.getByRole('button', { name: `删除货柜 ${containerNo}` }).click();
  await confirmAsked(page, '删除货柜?', 'danger', '删除');
  await expect(screen.getByRole('alert')).toContainText('仍有 1 条头程单引用此货柜');
  await expect(row).toHaveCount(1);

  // An empty container goes.
  const empty = `EMPTY${tag}`;
  await screen.getByLabel('柜号', { exact: true }).fill(empty);
  await screen.getByLabel('柜号', { exact: true }).press('Enter');
  const emptyRow = screen.getByRole('row').filter({ hasText: empty });
  await expect(emptyRow).toHaveCount(1);
  await emptyRow.getByRole('button', { name: `删除货柜 ${empty}` }).click();
  await confirmAsked(page, '删除货柜?', 'danger', '删除');
  await expect(emptyRow).toHaveCount(0);
  await expect(screen.getByRole('alert')).toHaveCount(0);
});
