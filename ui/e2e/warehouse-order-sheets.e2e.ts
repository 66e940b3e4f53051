// Warehouse orders through spreadsheets on the inbound screen: the template downloaded and filled
// becomes one draft order with exactly those lines; a file with a bad row shows the server's reason
// and makes nothing; the export holds the orders the filtered list shows.
import fs from 'node:fs';
import type { Browser, Locator, Page } from '@playwright/test';
import { apiAs, buyerAuth, chooseOption, expect, openScreen, rowsOf, signedInPage, test, toast } from './fixtures';
import { readFirstSheet, writeXlsx } from './xlsxFiles';

test.describe.configure({ mode: 'serial' });

let page: Page;
let token = '';
let orgId = '';
const tag = Date.now().toString(36).slice(-5).toUpperCase();
const api = apiAs(() => ({ token, orgId }));
const warehouseName = `导入仓-${tag}`;
const shelfCode = `IMP-S1-${tag}`;
const skuA = `IMPA-${tag}`;
const skuB = `IMPB-${tag}`;
let warehouseId = '';
const skuIds: Record<string, string> = {};
const kXlsx = 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet';

interface Order {
  id: string;
  orderNo: string;
  status: string;
  warehouseId: string;
  items?: { skuId: string; quantity: number; unitCost?: number; shelfCode?: string; notes?: string }[];
}

async function inboundOrders(body: Record<string, unknown> = {}): Promise<Order[]> {
  const reply = await api('POST', '/supply/warehouse/orders/list', { kind: 'in', pageSize: 500, ...body });
  expect(reply.status).toBe(200);
  return rowsOf(reply.json) as Order[];
}

// The dialog's own "导入" (not "下载导入模板"). A two-character label may be spaced out as "导 入", and
// the spinner of a finished upload can linger in its name ("loading 导入") while its exit animation runs.
const importIn = (dialog: Locator) => dialog.getByRole('button', { name: /导\s*入$/ });

async function openImport(screen: Locator): Promise<Locator> {
  await screen.getByRole('button', { name: /导入$/ }).click();
  const dialog = page.getByRole('dialog', { name: '导入入库单' });
  await expect(dialog).toBeVisible();
  return dialog;
}

test.beforeAll(async ({ browser }: { browser: Browser }) => {
  ({ token, orgId } = await buyerAuth());
  const wh = await api<{ id: string }>('POST', '/supply/warehouse', { name: warehouseName, warehouseType: 'local' });
  expect(wh.status).toBe(201);
  warehouseId = wh.json.id;
  expect((await api('POST', '/supply/warehouse/shelves', { warehouseId, shelfCode })).status).toBe(201);
  for (const code of [skuA, skuB]) {
    const sku = await api<{ id: string }>('POST', '/supply/material', { sku: code, productName: `导入测试品 ${code}` });
    expect(sku.status).toBeLessThan(300);
    skuIds[code] = sku.json.id;
  }
  page = await signedInPage(browser);
});

test.afterAll(async () => {
  await page?.close();
});

test('a filled template imports as one draft order with those lines; a bad row makes nothing', async () => {
  const screen = await openScreen(page, '仓库', '入库单', '入库单');
  const dialog = await openImport(screen);
  await expect(dialog.getByText('下载模板填写后上传 .xlsx 文件')).toBeVisible();

  const templateDl = page.waitForEvent('download');
  await dialog.getByRole('button', { name: '下载导入模板' }).click();
  const template = await templateDl;
  expect(template.suggestedFilename()).toBe('warehouse-order-in-template.xlsx');
  const header = readFirstSheet(fs.readFileSync(await template.path())).rows[0];
  expect(header).toEqual(['SKU*', '数量*', '单价', '货位编码', '备注']);

  // The checks made before anything is sent.
  await importIn(dialog).click();
  await expect(toast(page, '选择 Excel 文件')).toBeVisible();
  const fill = (values: Record<string, string>[]) => writeXlsx([header, ...values.map((v) => header.map((h) => v[h] ?? ''))]);
  const bad = fill([
    { 'SKU*': skuA, '数量*': '4' },
    { 'SKU*': skuB, '数量*': '0' },
  ]);
  await dialog.locator('input[type=file]').setInputFiles({ name: 'orders.xlsx', mimeType: kXlsx, buffer: bad });
  await importIn(dialog).click();
  await expect(toast(page, '请选择仓库')).toBeVisible();

  const before = (await inboundOrders()).length;
  await chooseOption(page, dialog.getByLabel('仓库', { exact: true }), warehouseName, warehouseName);
  await importIn(dialog).click();
  await expect(toast(page, /第 3 行：数量须为不小于 1 的整数/)).toBeVisible();
  await expect(dialog).toBeVisible();
  expect((await inboundOrders()).length).toBe(before);

  const good = fill([
    { 'SKU*': skuA, '数量*': '5', 单价: '2.5', 货位编码: shelfCode, 备注: '第一行' },
    { 'SKU*': skuB, '数量*': '3' },
  ]);
  await dialog.locator('input[type=file]').setInputFiles({ name: 'orders.xlsx', mimeType: kXlsx, buffer: good });
  await importIn(dialog).click();
  await expect(toast(page, '导入成功')).toBeVisible();
  await expect(dialog).toBeHidden();

  const after = await inboundOrders();
  expect(after.length).toBe(before + 1);
  const made = after[0];
  expect(made).toMatchObject({ status: 'draft', warehouseId });
  await expect(screen.getByRole('row').filter({ hasText: made.orderNo })).toBeVisible();
  const detail = await api<Order>('GET', `/supply/warehouse/orders/${made.id}`);
  expect(detail.json.items).toEqual([
    expect.objectContaining({ skuId: skuIds[skuA], quantity: 5, unitCost: 2.5, shelfCode, notes: '第一行' }),
    expect.objectContaining({ skuId: skuIds[skuB], quantity: 3 }),
  ]);
  expect(detail.json.items?.[1]).not.toHaveProperty('unitCost');
});

test('the export holds the orders the filtered list shows, one row per line', async () => {
  const screen = await openScreen(page, '仓库', '入库单', '入库单');
  const [newest] = await inboundOrders();
  expect(newest).toBeDefined();

  // Filtered to one order by its number, as the list is.
  await screen.getByLabel('搜索单号').fill(newest.orderNo);
  await screen.getByLabel('搜索单号').press('Enter');
  await expect(screen.getByRole('row').filter({ hasText: newest.orderNo })).toBeVisible();
  const dl = page.waitForEvent('download');
  await screen.getByRole('button', { name: /导出$/ }).click();
  const file = await dl;
  expect(file.suggestedFilename()).toBe('warehouse-orders-in.xlsx');
  await expect(toast(page, '导出')).toBeVisible();
  const sheet = readFirstSheet(fs.readFileSync(await file.path())).rows;
  const col = (title: string) => {
    const i = sheet[0].indexOf(title);
    expect(i, title).toBeGreaterThanOrEqual(0);
    return sheet.slice(1).map((r) => r[i] ?? '');
  };
  expect(col('单号')).toEqual([newest.orderNo, newest.orderNo]);
  expect(col('SKU')).toEqual([skuA, skuB]);
  expect(col('数量')).toEqual(['5', '3']);
  expect(col('仓库')).toEqual([warehouseName, warehouseName]);

  // Unfiltered: every order of the list, in the list's order.
  await screen.getByLabel('搜索单号').fill('');
  await screen.getByLabel('搜索单号').press('Enter');
  const all = page.waitForEvent('download');
  await screen.getByRole('button', { name: /导出$/ }).click();
  const rows = readFirstSheet(fs.readFileSync(await (await all).path())).rows;
  const numbers = [...new Set(rows.slice(1).map((r) => r[0]))];
  expect(numbers).toEqual((await inboundOrders()).map((o) => o.orderNo));
});
