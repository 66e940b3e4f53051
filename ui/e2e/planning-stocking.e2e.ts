// Stocking through its four screens: a ship cycle for a SKU holding "/", "#" and "?" saved and read
// back; a plan item saved twice (replaced), found through the product picker, and summed; a ship
// plan form approved, shipped out and downloaded as a workbook; a first-leg transit record and its
// duration.
import fs from 'node:fs';
import type { Browser, Page } from '@playwright/test';
import { apiAs, buyerAuth, chooseOption, expect, openScreen, rowsOf, signedInPage, test, toast } from './fixtures';
import { readFirstSheet } from './xlsxFiles';

test.describe.configure({ mode: 'serial' });

let page: Page;
let token = '';
let orgId = '';
const tag = Date.now().toString(36).slice(-5).toUpperCase();
const api = apiAs(() => ({ token, orgId }));
const warehouseName = `备货仓-${tag}`;
const skuCode = `STK-${tag}`;
let warehouseId = '';
let skuId = '';

test.beforeAll(async ({ browser }: { browser: Browser }) => {
  ({ token, orgId } = await buyerAuth());
  const wh = await api<{ id: string }>('POST', '/supply/warehouse', { name: warehouseName, warehouseType: 'local' });
  expect(wh.status).toBe(201);
  warehouseId = wh.json.id;
  const p = await api<{ id: string }>('POST', '/supply/material', { sku: skuCode, productName: `备货测试品 ${tag}` });
  expect(p.status).toBeLessThan(300);
  skuId = p.json.id;
  expect((await api('POST', '/supply/order-plan/clear', {})).status).toBe(200);
  page = await signedInPage(browser);
});

test.afterAll(async () => {
  await page?.close();
});

test('a ship cycle for a SKU with "/", "#" and "?" is saved and read back', async () => {
  const sku = `A/B #${tag}?`;
  const s = await openScreen(page, '采购', '备货周期参数', '备货周期参数');
  await expect(s.getByText('请输入 SKU')).toBeVisible();
  await s.getByRole('button', { name: '设置参数' }).click();
  const dialog = page.getByRole('dialog').filter({ hasText: '设置/更新周期参数' });
  const save = dialog.getByRole('button', { name: /保\s*存/ });
  await expect(save).toBeDisabled();
  await dialog.getByLabel('SKU', { exact: true }).fill(sku);
  await dialog.getByLabel('运输类型').fill('海运');
  await dialog.getByLabel('最小周期(天)').fill('21');
  await dialog.getByLabel('头程成本').fill('3.5');
  await save.click();
  await expect(toast(page, '保存成功')).toBeVisible();
  await expect(dialog).toHaveCount(0);

  await s.getByLabel('输入 SKU 查询周期').fill(sku);
  const row = s.getByRole('row').filter({ hasText: sku });
  await expect(row).toHaveCount(1);
  await expect(row.getByRole('cell').nth(0)).toHaveText(sku);
  await expect(row.getByRole('cell').nth(1)).toHaveText('-');
  await expect(row.getByRole('cell').nth(2)).toHaveText('海运');
  await expect(row.getByRole('cell').nth(3)).toHaveText('21');
  await expect(row.getByRole('cell').nth(4)).toHaveText('3.5');

  // The server holds it under the SKU as typed, found through the encoded path segment.
  const held = await api<Record<string, unknown>[]>('GET', `/supply/order-plan/shipcycle/${encodeURIComponent(sku)}?`);
  expect(held.status).toBe(200);
  expect(held.json).toEqual([expect.objectContaining({ sku, transType: '海运', minCycle: 21, firstLegCharges: 3.5 })]);
  // A SKU typed only up to the slash finds nothing; clearing the field empties the table.
  await s.getByLabel('输入 SKU 查询周期').fill(`A/B`);
  await expect(s.getByText('该 SKU 暂无参数')).toBeVisible();
  await s.getByLabel('输入 SKU 查询周期').fill('');
  await expect(s.getByText('请输入 SKU')).toBeVisible();
});

test('a plan item saved twice keeps one quantity, is found by its product and summed', async () => {
  const s = await openScreen(page, '采购', '备货计划', '备货计划');
  for (const qty of ['5', '8']) {
    await s.getByRole('button', { name: '新增计划项' }).click();
    const dialog = page.getByRole('dialog').filter({ hasText: '新增计划项' });
    await dialog.getByLabel('SKU', { exact: true }).fill(skuCode);
    await chooseOption(page, dialog.getByLabel('仓库'), warehouseName, warehouseName);
    await dialog.getByLabel('数量').fill(qty);
    await dialog.getByRole('button', { name: /保\s*存/ }).click();
    await expect(dialog).toHaveCount(0);
  }
  const pane = s.locator('[role=tabpanel]:not([hidden])');
  const row = pane.getByRole('row').filter({ hasText: skuCode });
  await expect(row).toHaveCount(1);
  await expect(row.getByRole('cell').nth(1)).toHaveText(warehouseId.slice(0, 8));
  await expect(row.getByRole('cell').nth(2)).toHaveText('8');

  // The picker sends the product's id; the item holds the typed code.
  await chooseOption(page, pane.getByLabel('搜索 SKU / 产品名 / ASIN'), `${skuCode} — 备货测试品 ${tag}`, skuCode);
  await expect(pane.getByRole('row').filter({ hasText: skuCode })).toHaveCount(1);
  await expect(pane.getByTestId('plan-total')).toHaveText('共 1');

  await s.getByRole('tab', { name: '发货计划' }).click();
  await expect(s.locator('[role=tabpanel]:not([hidden])').getByText('无数据')).toBeVisible();
  await s.getByRole('tab', { name: '汇总' }).click();
  const summary = s.locator('[role=tabpanel]:not([hidden])');
  const purchaseRow = summary.getByRole('row').filter({ hasText: '采购计划' });
  await expect(purchaseRow.getByRole('cell')).toHaveText(['采购计划', '1', '8']);
  await expect(summary.getByRole('row').filter({ hasText: '发货计划' }).getByRole('cell')).toHaveText(['发货计划', '0', '0']);

  const held = await api<{ ftype: number; count: number; total: number }[]>('GET', '/supply/order-plan/summary');
  expect(held.json).toEqual([
    { ftype: 0, count: 1, total: 8 },
    { ftype: 1, count: 0, total: 0 },
  ]);
  const items = await api('POST', '/supply/order-plan/list', { ftype: 0, sku: skuId });
  expect(rowsOf<{ sku: string; quantity: number }>(items.json).map((r) => [r.sku, r.quantity])).toEqual([[skuCode, 8]]);
});

test('a ship plan form is approved, shipped out and downloaded as a workbook', async () => {
  const s = await openScreen(page, '采购', '发货计划单', '发货计划单');
  await s.getByRole('button', { name: '新建计划单' }).click();
  const dialog = page.getByRole('dialog').filter({ hasText: '新建发货计划单' });
  await dialog.getByRole('button', { name: /创\s*建/ }).click();
  await expect(toast(page, '请选择仓库')).toBeVisible();
  await chooseOption(page, dialog.getByLabel('仓库'), warehouseName, warehouseName);
  await dialog.getByRole('button', { name: /创\s*建/ }).click();
  await expect(toast(page, '请至少添加一行明细')).toBeVisible();

  const number = `SPF-E2E-${tag}`;
  await dialog.getByLabel('单号(留空自动生成)').fill(number);
  await dialog.getByLabel('备注').fill('首批备货');
  await dialog.getByTestId('entry-row').nth(0).getByLabel('SKU').fill(skuCode);
  await dialog.getByTestId('entry-row').nth(0).getByLabel('数量').fill('1.5');
  await dialog.getByRole('button', { name: '增明细行' }).click();
  await dialog.getByTestId('entry-row').nth(1).getByLabel('SKU').fill(`OTHER-${tag}`);
  await dialog.getByTestId('entry-row').nth(1).getByLabel('数量').fill('4');
  await dialog.getByRole('button', { name: '增明细行' }).click();
  await dialog.getByTestId('entry-row').nth(2).getByLabel('SKU').fill(`ZERO-${tag}`);
  await dialog.getByTestId('entry-row').nth(2).getByLabel('数量').fill('0');
  await dialog.getByRole('button', { name: /创\s*建/ }).click();
  await expect(toast(page, '创建成功')).toBeVisible();
  await expect(dialog).toHaveCount(0);

  const row = s.getByRole('row').filter({ hasText: number });
  await expect(row.getByText('draft')).toBeVisible();
  await row.getByRole('button', { name: '审核通过' }).click();
  await expect(row.getByText('approved')).toBeVisible();
  await expect(row.getByRole('button', { name: '审核通过' })).toHaveCount(0);
  await row.getByRole('button', { name: '标记出库' }).click();
  await expect(toast(page, '已标记出库')).toBeVisible();
  await expect(row.getByText('✓')).toBeVisible();
  // Shipped out: view and delete only.
  await expect(row.getByRole('button', { name: '标记出库' })).toHaveCount(0);
  await expect(row.getByRole('button')).toHaveCount(2);

  await row.getByRole('button', { name: '查看' }).click();
  const detail = page.getByRole('dialog').filter({ hasText: '首批备货' });
  await expect(detail.getByText(number)).toBeVisible();
  await expect(detail.getByRole('row').filter({ hasText: skuCode }).getByRole('cell')).toHaveText([skuCode, '1.5']);
  await expect(detail.getByRole('row').filter({ hasText: `ZERO-${tag}` })).toHaveCount(0);
  const downloaded = page.waitForEvent('download');
  await detail.getByRole('button', { name: /导\s*出/ }).click();
  const download = await downloaded;
  const bytes = fs.readFileSync(await download.path());
  expect(bytes.subarray(0, 2).toString('latin1')).toBe('PK');
  const sheet = readFirstSheet(bytes);
  expect(sheet.rows).toEqual([
    ['单号', 'SKU', '数量'],
    [number, skuCode, '1.5'],
    [number, `OTHER-${tag}`, '4'],
  ]);
  await detail.locator('.ant-modal-footer').getByRole('button', { name: /关\s*闭/ }).click();
  await expect(detail).toHaveCount(0);

  // A form shipped out stays.
  await row.getByRole('button', { name: '删除' }).click();
  const ask = page.getByRole('dialog').filter({ hasText: '确认删除该计划单?' });
  await ask.getByRole('button', { name: /删\s*除/ }).click();
  await expect(toast(page, '已出库的计划单不能删除')).toBeVisible();
  const listed = await api('POST', '/supply/order-plan/forms/list', { auditStatus: 2 });
  expect(rowsOf<{ number: string; isOut: boolean }>(listed.json).filter((f) => f.number === number)).toEqual([expect.objectContaining({ isOut: true })]);
});

test('a first-leg transit record shows the duration the server worked out', async () => {
  const country = `US${tag}`;
  const s = await openScreen(page, '发货', '头程时效追踪', '头程时效追踪');
  await s.getByRole('button', { name: '新增记录' }).click();
  const dialog = page.getByRole('dialog').filter({ hasText: '新增头程时效记录' });
  await dialog.getByLabel('运输类型').fill('海运');
  await dialog.getByLabel('国家').fill(country);
  await chooseOption(page, dialog.getByLabel('仓库'), warehouseName, warehouseName);
  await dialog.getByLabel('起运时间').fill('2027-01-01T08:00');
  await dialog.getByLabel('到货时间').fill('2027-01-11T20:00');
  await dialog.getByRole('button', { name: /保\s*存/ }).click();
  await expect(toast(page, '保存成功')).toBeVisible();
  await expect(dialog).toHaveCount(0);

  await s.getByLabel('国家').fill(country);
  const row = s.getByRole('row').filter({ hasText: country });
  await expect(row).toHaveCount(1);
  await expect(row.getByRole('cell').nth(5)).toHaveText('10.5');
  await expect(row.getByRole('cell').nth(3)).toHaveText('2027-01-01 08:00');

  // Arrival before departure is refused and the dialog keeps its input.
  await s.getByRole('button', { name: '新增记录' }).click();
  const again = page.getByRole('dialog').filter({ hasText: '新增头程时效记录' });
  await again.getByLabel('国家').fill(country);
  await again.getByLabel('起运时间').fill('2027-02-10T08:00');
  await again.getByLabel('到货时间').fill('2027-02-01T08:00');
  await again.getByRole('button', { name: /保\s*存/ }).click();
  await expect(toast(page, /到货时间不能早于起运时间/)).toBeVisible();
  await expect(again.getByLabel('国家')).toHaveValue(country);
  await again.getByRole('button', { name: /取\s*消/ }).click();
  const held = await api('POST', '/supply/order-plan/inbound-runtime/list', { country });
  expect(rowsOf<{ durationDays: number }>(held.json).map((r) => r.durationDays)).toEqual([10.5]);
});
