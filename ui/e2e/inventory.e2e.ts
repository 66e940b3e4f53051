// Stock moved through the inventory screens and followed everywhere it shows: received onto a
// shelf through the operations screen, then seen in current stock, shelf stock and the records;
// an over-drawing transfer-out is refused with the server's reason and changes nothing.
import type { Browser, Page } from '@playwright/test';
import { apiAs, buyerAuth, chooseOption, expect, openScreen as openAs, signedInPage, test, toast } from './fixtures';

test.describe.configure({ mode: 'serial' });

let page: Page;
let token = '';
let orgId = '';
const tag = Date.now().toString(36).slice(-5).toUpperCase();
const api = apiAs(() => ({ token, orgId }));
const openScreen = (p: Page, item: string, heading: string) => openAs(p, '仓库', item, heading);

const warehouseName = `流水仓-${tag}`;
const shelfCode = `INV-A1-${tag}`;
const skuCode = `INV-${tag}`;
let warehouseId = '';
let skuId = '';

interface Line {
  skuId: string;
  quantity: number;
  onHand: number;
  transferInTransit: number;
}

async function lineOf(sku: string): Promise<Line | undefined> {
  const reply = await api<{ data: Line[] }>('GET', `/supply/inventory/detail?keyword=${encodeURIComponent(sku)}&pageSize=50`);
  expect(reply.status).toBe(200);
  return reply.json.data.find((l) => l.skuId === skuId);
}

async function recordCount(filters: Record<string, unknown>): Promise<number> {
  const reply = await api<{ total: number }>('POST', '/supply/warehouse/inventory-records/list', { page: 1, pageSize: 20, ...filters });
  expect(reply.status).toBe(200);
  return reply.json.total;
}

test.beforeAll(async ({ browser }: { browser: Browser }) => {
  ({ token, orgId } = await buyerAuth());
  const wh = await api<{ id: string }>('POST', '/supply/warehouse', { name: warehouseName, warehouseType: 'local' });
  expect(wh.status).toBe(201);
  warehouseId = wh.json.id;
  expect((await api('POST', '/supply/warehouse/shelves', { warehouseId, shelfCode })).status).toBe(201);
  const sku = await api<{ id: string }>('POST', '/supply/material', { sku: skuCode, productName: `流水测试品 ${tag}` });
  expect(sku.status).toBeLessThan(300);
  skuId = sku.json.id;
  page = await signedInPage(browser);
});

test.afterAll(async () => {
  await page?.close();
});

test('received onto a shelf through the operations screen, seen in current stock, shelf stock and the records', { tag: '@walk' }, async () => {
  const ops = await openScreen(page, '库存操作', '库存操作');
  await expect(ops.getByRole('button', { name: '收货入库' })).toHaveAttribute('aria-pressed', 'true');

  // Nothing chosen: the screen says so and sends nothing.
  let posted = 0;
  const count = (r: import('@playwright/test').Request) => {
    if (r.method() === 'POST' && r.url().includes('/supply/inventory/')) posted += 1;
  };
  page.on('request', count);
  await ops.getByRole('button', { name: '提交' }).click();
  await expect(toast(page, '请选择仓库和 SKU')).toBeVisible();
  expect(posted).toBe(0);
  page.off('request', count);

  await chooseOption(page, ops.getByLabel('仓库', { exact: true }), warehouseName, warehouseName);
  await chooseOption(page, ops.getByLabel('SKU', { exact: true }), `${skuCode} — 流水测试品 ${tag}`, skuCode);
  await chooseOption(page, ops.getByLabel('库位(可选)'), shelfCode, shelfCode);
  await ops.getByLabel('数量').fill('7');
  await ops.getByLabel('备注(可选)').fill('到货上架');
  const sent = page.waitForRequest((r) => r.url().endsWith('/supply/inventory/receive'));
  await ops.getByRole('button', { name: '提交' }).click();
  expect(JSON.parse((await sent).postData() ?? '{}')).toStrictEqual({ warehouseId, skuId, shelfId: expect.any(String), quantity: 7, toQc: false, reason: '到货上架' });
  await expect(toast(page, '操作成功')).toBeVisible();
  // The kind's fields are cleared; warehouse, product and shelf stay for the next movement.
  await expect(ops.getByLabel('数量')).toHaveValue('');
  await expect(ops.getByLabel('备注(可选)')).toHaveValue('');
  await expect(ops.getByText(shelfCode)).toBeVisible();
  expect(await lineOf(skuCode)).toMatchObject({ quantity: 7, onHand: 7 });

  // Current stock: the line, its available and total counts.
  const current = await openScreen(page, '当前库存', '当前库存');
  await current.getByLabel('搜索 SKU / 名称 / 卖家SKU').fill(skuCode);
  await current.getByLabel('搜索 SKU / 名称 / 卖家SKU').press('Enter');
  const row = current.getByRole('row').filter({ hasText: skuCode });
  await expect(row).toHaveCount(1);
  await expect(row).toContainText(warehouseName);
  await expect(row.getByRole('cell').nth(8)).toHaveText('7');
  await expect(row.getByRole('cell').nth(10)).toHaveText('7');
  await expect(current.getByTestId('inventory-summary')).toContainText('共 1 条');
  await expect(current.getByTestId('inventory-summary')).toContainText('可用合计 7');

  // Shelf stock: the 7 units sit on the chosen shelf.
  const shelves = await openScreen(page, '库位库存', '库位库存');
  await chooseOption(page, shelves.getByLabel('仓库', { exact: true }), warehouseName, warehouseName);
  const shelfRow = shelves.getByRole('row').filter({ hasText: shelfCode });
  await expect(shelfRow).toHaveCount(1);
  await expect(shelfRow).toContainText(skuCode);
  await expect(shelfRow.getByRole('cell').nth(4)).toHaveText('7');

  // Records: one inbound record 0 → 7.
  const records = await openScreen(page, '库存流水', '库存流水');
  await chooseOption(page, records.getByLabel('SKU', { exact: true }), `${skuCode} — 流水测试品 ${tag}`, skuCode);
  const rec = records.getByRole('row').filter({ hasText: skuCode });
  await expect(rec).toHaveCount(1);
  await expect(rec).toContainText(warehouseName);
  await expect(rec.locator('[data-status="inbound"]')).toHaveText('入库');
  await expect(rec.getByRole('cell').nth(4)).toHaveText('+7');
  await expect(rec.getByRole('cell').nth(5)).toHaveText('0');
  await expect(rec.getByRole('cell').nth(6)).toHaveText('7');
  await expect(records.getByText('共 1 条')).toBeVisible();
});

test('an over-drawing transfer-out shows the server reason and changes nothing', async () => {
  const before = await lineOf(skuCode);
  const recordsBefore = await recordCount({ skuId });
  const other = await api<{ id: string }>('POST', '/supply/warehouse', { name: `调入仓-${tag}` });
  expect(other.status).toBe(201);

  const ops = await openScreen(page, '库存操作', '库存操作');
  await ops.getByRole('button', { name: '调拨出库' }).click();
  await expect(ops.getByTestId('op-effect')).toHaveText('可用 → 调拨在途');
  // The open tab kept warehouse, product and shelf from the receipt; the kind's fields were cleared.
  await expect(ops.getByText(warehouseName, { exact: true })).toBeVisible();
  await expect(ops.getByText(shelfCode, { exact: true })).toBeVisible();
  await expect(ops.getByLabel('数量')).toHaveValue('');
  await chooseOption(page, ops.getByLabel('调入仓库'), `调入仓-${tag}`, `调入仓-${tag}`);
  await ops.getByLabel('数量').fill('100');
  const sent = page.waitForRequest((r) => r.url().endsWith('/supply/inventory/transfer-out'));
  await ops.getByRole('button', { name: '提交' }).click();
  expect(JSON.parse((await sent).postData() ?? '{}')).toStrictEqual({ warehouseId, skuId, shelfId: expect.any(String), quantity: 100, targetWarehouseId: other.json.id });
  // The server's own words: the product, what was asked, what there is and the shortfall.
  const refusal = toast(page, /可用不足/);
  await expect(refusal).toBeVisible();
  await expect(refusal).toContainText(skuCode);
  await expect(refusal).toContainText('93');
  // The typed quantity stays for a correction.
  await expect(ops.getByLabel('数量')).toHaveValue('100');

  expect(await lineOf(skuCode)).toStrictEqual(before);
  expect(await recordCount({ skuId })).toBe(recordsBefore);
  const target = await api<{ data: Line[] }>('GET', `/supply/inventory/detail?warehouseId=${encodeURIComponent(other.json.id)}`);
  expect(target.json.data).toHaveLength(0);
});

test('stock records: a filter change returns to page 1', async () => {
  // 21 more inbound records of this product: two pages of 20.
  for (let i = 0; i < 21; i += 1) {
    expect((await api('POST', '/supply/inventory/receive', { warehouseId, skuId, quantity: 1 })).status).toBe(200);
  }
  const records = await openScreen(page, '库存流水', '库存流水');
  await chooseOption(page, records.getByLabel('SKU', { exact: true }), `${skuCode} — 流水测试品 ${tag}`, skuCode);
  await records.getByRole('button', { name: '刷新' }).click();
  await expect(records.getByText('共 22 条')).toBeVisible();
  await expect(records.getByTestId('record-page')).toHaveText('1 / 2');
  await records.getByRole('button', { name: '下一页' }).click();
  await expect(records.getByTestId('record-page')).toHaveText('2 / 2');
  await expect(records.getByRole('row').filter({ hasText: skuCode })).toHaveCount(2);

  await chooseOption(page, records.getByLabel('变动类型'), '入库');
  await expect(records.getByTestId('record-page')).toHaveText('1 / 2');
  await expect(records.getByRole('row').filter({ hasText: skuCode })).toHaveCount(20);

  await chooseOption(page, records.getByLabel('变动类型'), '调出');
  await expect(records.getByTestId('record-page')).toHaveText('1 / 1');
  await expect(records.getByText('暂无流水')).toBeVisible();
});
