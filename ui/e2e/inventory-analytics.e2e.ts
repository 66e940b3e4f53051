// The read-mostly inventory screens against the real server: the FBA snapshot and who may sync it,
// stock age of a product received today, turnover of stock that never left, the value report's
// spreadsheet, the queued slow-moving export and storage fees. Each walk receives its own products.
import fs from 'node:fs';
import type { Browser, Page } from '@playwright/test';
import { apiAs, buyerAuth, chooseOption, env, expect, openScreen as openAs, pane, signedInPage, signIn, test, toast, tokensOf } from './fixtures';
import { readFirstSheet } from './xlsxFiles';

test.describe.configure({ mode: 'serial' });

let page: Page;
let token = '';
let orgId = '';
const api = apiAs(() => ({ token, orgId }));
const openScreen = (p: Page, item: string, heading: string) => openAs(p, '仓库', item, heading);
let seq = 0;

interface Stock {
  tag: string;
  warehouseName: string;
  warehouseId: string;
  skuCode: string;
  skuName: string;
  skuId: string;
}

/** A new warehouse and product, with `quantity` received today at `unitCost`. */
async function receivedToday(prefix: string, quantity: number, unitCost: number, sellerSku?: string): Promise<Stock> {
  const tag = `${Date.now().toString(36).slice(-5)}${(seq += 1)}`.toUpperCase();
  const warehouseName = `${prefix}仓-${tag}`;
  const wh = await api<{ id: string }>('POST', '/supply/warehouse', { name: warehouseName, warehouseType: 'local' });
  expect(wh.status).toBe(201);
  const skuCode = `${prefix}-${tag}`;
  const skuName = `${prefix}测试品 ${tag}`;
  const sku = await api<{ id: string }>('POST', '/supply/material', { skuCode, skuName, ...(sellerSku ? { sellerSku } : {}) });
  expect(sku.status).toBe(201);
  const got = await api('POST', '/supply/inventory/receive', { warehouseId: wh.json.id, skuId: sku.json.id, quantity, unitCost });
  expect(got.status).toBe(200);
  return { tag, warehouseName, warehouseId: wh.json.id, skuCode, skuName, skuId: sku.json.id };
}

test.beforeAll(async ({ browser }: { browser: Browser }) => {
  ({ token, orgId } = await buyerAuth());
  page = await signedInPage(browser);
});

test.afterAll(async () => {
  await page?.close();
});

test('a colleague without the act scope sees the sync disabled, and the server refuses it too', async ({ browser }) => {
  const reader = await browser.newPage({ baseURL: env.baseUrl, locale: 'zh-CN' });
  try {
    await signIn(reader, env.reader.username, env.reader.password);
    const s = await openScreen(reader, 'FBA 库存', 'FBA 库存');
    await expect(s.getByRole('button', { name: '刷新' })).toBeEnabled();
    await expect(s.getByRole('button', { name: '同步 FBA 库存' })).toBeDisabled();
    await s.locator('[data-permission-denied="inventory.act"]').hover();
    await expect(reader.getByRole('tooltip').filter({ hasText: 'supply:inventory:act' })).toBeVisible();

    const t = await tokensOf(env.reader.username, env.reader.password);
    const asReader = apiAs(() => ({ token: String(t.access_token), orgId: String(t.org_id) }));
    const refused = await asReader<{ message: string }>('POST', '/supply/fba-inventory/sync');
    expect(refused.status).toBe(403);
    expect(refused.json.message).toContain('同步 FBA 库存');
  } finally {
    await reader.close();
  }
});

test('a permitted sync reports its figures and shows the sandbox snapshot with our seller SKU', async () => {
  const msku = `MSKU-FBA-${Date.now().toString(36).toUpperCase()}`;
  await receivedToday('FBA', 3, 2, msku);
  const s = await openScreen(page, 'FBA 库存', 'FBA 库存');
  await s.getByRole('button', { name: '同步 FBA 库存' }).click();
  await expect(toast(page, /^FBA 库存同步完成:2 店铺 \/ \d+ 条$/)).toBeVisible();
  await expect(s.getByText('沙箱数据', { exact: true })).toBeVisible();
  // One row per sandbox shop for the new seller SKU, each with an ASIN and FNSKU of the sandbox.
  const ours = s.getByRole('row').filter({ hasText: msku });
  await expect(ours).toHaveCount(2);
  await expect(ours.first()).toContainText(/B0[0-9A-Z]{8}/);
  await expect(ours.first()).toContainText(/X00[0-9A-Z]{7}/);

  // The shop filter narrows the shown rows to one shop.
  await chooseOption(page, s.getByLabel('店铺筛选'), '沙箱店铺 UK');
  await expect(ours).toHaveCount(1);
  await expect(ours).toContainText('沙箱店铺 UK');
  await expect(s.getByTestId('fba-summary')).toContainText(/^共 \d+ 条/);
});

test('a product received today is 0 days old, in green, and the age chart is drawn', async () => {
  const st = await receivedToday('AGE', 4, 2.5);
  const s = await openScreen(page, '库龄报表', '库龄报表');
  await chooseOption(page, s.getByLabel('仓库', { exact: true }), st.warehouseName, st.warehouseName);
  const row = s.getByRole('row').filter({ hasText: st.skuCode });
  await expect(row).toHaveCount(1);
  await expect(s.getByRole('row')).toHaveCount(2);
  await expect(row).toContainText(st.skuName);
  await expect(row).toContainText(st.warehouseName);
  const chip = row.locator('[data-age]');
  await expect(chip).toHaveText('0 天');
  // Green as a person sees it: the drawn colour is mostly green.
  const [r, g, b] = (await chip.evaluate((el) => getComputedStyle(el).color)).match(/\d+/g)!.map(Number);
  expect(g).toBeGreaterThan(r);
  expect(g).toBeGreaterThan(b);
  await expect(s.getByTestId('age-summary')).toHaveText(/共 1 个在库 SKU\s*长库龄\(>90天\) 0\s*积压货值 0/);
  await expect(s.getByRole('img', { name: '各库龄段库存货值' }).locator('svg')).toBeVisible();
});

test('the turnover report shows "-" days for a product that never left its warehouse', async () => {
  const st = await receivedToday('TURN', 6, 1);
  const s = await openScreen(page, '库存周转报表', '库存周转率报表');
  await chooseOption(page, s.getByLabel('仓库', { exact: true }), st.warehouseName, st.warehouseName);
  const row = s.getByRole('row').filter({ hasText: st.skuCode });
  await expect(row).toHaveCount(1);
  const cells = row.getByRole('cell');
  // 仓库, SKU, 名称, 期初, 期末, 平均, 出库量, 周转率, 周转天数
  await expect(cells.nth(0)).toHaveText(st.warehouseName);
  await expect(cells.nth(2)).toHaveText(st.skuName);
  await expect(cells.nth(4)).toHaveText('6');
  await expect(cells.nth(6)).toHaveText('0');
  await expect(cells.nth(7)).toHaveText('0.00');
  await expect(cells.nth(8)).toHaveText('-');
  await expect(s.getByTestId('turnover-summary')).toHaveText('SKU 数:1 · 平均周转率:0.00');

  // Dates in the wrong order are refused on the page; nothing is asked of the server.
  let asked = 0;
  const count = (r: import('@playwright/test').Request) => {
    if (r.url().includes('/report/turnover/')) asked += 1;
  };
  page.on('request', count);
  await s.getByLabel('起始日期').fill('2026-05-02');
  await s.getByLabel('截止日期').fill('2026-05-01');
  await s.getByRole('button', { name: '查询' }).click();
  await expect(toast(page, '起始日期不能晚于截止日期')).toBeVisible();
  page.off('request', count);
  expect(asked).toBe(0);
});

test('the value report downloads a real spreadsheet holding our product', async () => {
  const st = await receivedToday('VAL', 3, 2.5);
  const s = await openScreen(page, '基础库存报表', '库存基础报表');
  await chooseOption(page, s.getByLabel('仓库', { exact: true }), st.warehouseName, st.warehouseName);
  const row = s.getByRole('row').filter({ hasText: st.skuCode });
  await expect(row).toHaveCount(1);
  await expect(row.getByRole('cell')).toHaveText([st.skuCode, st.skuName, st.warehouseName, '3', '2.50', '7.50']);
  await expect(s.getByTestId('value-summary')).toHaveText('共 1 个 SKU,总数量 3,总价值 7.50');

  const downloaded = page.waitForEvent('download');
  await s.getByRole('button', { name: '导出' }).click();
  const download = await downloaded;
  expect(download.suggestedFilename()).toBe('inventory-value-report.xlsx');
  const bytes = fs.readFileSync(await download.path());
  expect(bytes.subarray(0, 2).toString('latin1')).toBe('PK');
  const sheet = readFirstSheet(bytes);
  expect(sheet.rows[0]).toEqual(['仓库', 'SKU', '名称', '数量', '单位成本', '库存价值']);
  expect(sheet.rows.slice(1)).toEqual([[st.warehouseName, st.skuCode, st.skuName, '3', '2.5', '7.5']]);
});

test('storage fees read the stock value of the chosen warehouse, and all warehouses again when cleared', async () => {
  const st = await receivedToday('FEE', 4, 1.25);
  const s = await openScreen(page, '仓储费', '仓租 / SKU 头程');
  await expect(s.getByText('金额按库存货值(数量 × 单位成本)计')).toBeVisible();
  const picker = s.getByLabel('仓库', { exact: true });
  await chooseOption(page, picker, st.warehouseName, st.warehouseName);
  await expect(s.getByTestId('fee-summary')).toHaveText('共 1 项,合计金额 5.00');
  await expect(s.getByRole('row').filter({ hasText: st.skuCode }).getByRole('cell')).toHaveText([st.skuCode, st.warehouseName, '4', '1.25', '5.00']);
  // Cleared: every warehouse's lines, ours among them.
  await picker.hover();
  await s.locator('.ant-select-clear').click();
  await expect(s.getByTestId('fee-summary')).not.toHaveText('共 1 项,合计金额 5.00');
  await expect(s.getByRole('row').filter({ hasText: st.skuCode })).toHaveCount(1);
});

test('the slow-moving export is queued and its link opens the download centre', async () => {
  const s = await openScreen(page, '滞销品报表', '滞销库存报表');
  await chooseOption(page, s.getByLabel('滞销阈值'), '超 30 天');
  const posted = page.waitForRequest((r) => r.url().endsWith('/supply/warehouse/report/unsalable/export'));
  await s.getByRole('button', { name: '导出' }).click();
  expect(JSON.parse((await posted).postData() ?? '{}')).toEqual({ idleDays: 30, export: true });
  await expect(toast(page, '导出任务已提交')).toBeVisible();
  await page.locator('.ant-message').getByRole('link', { name: '前往异步导出中心' }).click();
  const centre = pane(page);
  await expect(centre.getByRole('heading', { name: '异步导出中心' })).toBeVisible();
  await expect(centre.getByRole('row').filter({ hasText: '库存导出' }).first()).toBeVisible();
});
