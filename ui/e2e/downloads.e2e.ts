import fs from 'node:fs';
import { apiAs, buyerAuth, expect, openFromRail, signIn, test } from './fixtures';

test('the download center queues an export and offers the finished file', async ({ page }) => {
  // Stock of our own to find in the stock export: 7 units of a new product in a new warehouse.
  const auth = await buyerAuth();
  const api = apiAs(() => auth);
  const tag = Date.now().toString(36).slice(-5).toUpperCase();
  const wh = await api<{ id: string }>('POST', '/supply/warehouse', { name: `导出仓-${tag}`, warehouseType: 'local' });
  expect(wh.status).toBe(201);
  const sku = await api<{ id: string }>('POST', '/supply/material', { sku: `EXP-${tag}`, productName: `导出测试品 ${tag}` });
  expect(sku.status).toBeLessThan(300);
  expect((await api('POST', '/supply/inventory/receive', { warehouseId: wh.json.id, skuId: sku.json.id, quantity: 7 })).status).toBe(200);

  await signIn(page);
  await openFromRail(page, '采购', '异步导出中心');
  await expect(page.getByRole('heading', { name: '异步导出中心' })).toBeVisible();
  await expect(page.getByText('暂无导出任务')).toBeVisible();

  await page.getByRole('button', { name: '新建导出' }).click();
  const dialog = page.getByRole('dialog', { name: '新建异步导出' });
  // The dialog starts on the first type that can be produced; types of unbuilt areas are offered
  // disabled with a hint.
  await expect(dialog.getByTitle('库存导出')).toBeVisible();
  await dialog.getByLabel('类型').click();
  const option = (title: string) => page.locator(`.ant-select-item-option[title="${title}"]`);
  await expect(option('订单导出')).toHaveClass(/ant-select-item-option-disabled/);
  await expect(option('订单导出')).toContainText('该模块上线后可用');
  await option('库存导出').click();
  await dialog.getByRole('button', { name: '入队' }).click();
  await expect(page.getByText('已入队,稍后查看')).toBeVisible();
  await expect(dialog).toBeHidden();

  const row = page.getByRole('row').filter({ hasText: '库存导出' });
  await expect(row).toHaveCount(1);
  await expect(async () => {
    await page.getByRole('button', { name: '刷新' }).click();
    await expect(row.getByText('done', { exact: true })).toBeVisible({ timeout: 1000 });
  }).toPass({ timeout: 20_000 });

  // The file opens in a new window, which Chromium turns into a download of the opening page.
  const downloaded = page.waitForEvent('download');
  await row.getByRole('button', { name: '下载' }).click();
  const download = await downloaded;
  const file = await download.path();
  // The stock export: a header and one row per stock line of current stock.
  const lines = fs.readFileSync(file, 'utf8').replace(/^\uFEFF/, '').trim().split('\n');
  expect(lines[0]).toMatch(/^"仓库","SKU","产品名称"/);
  const ours = lines.find((l) => l.startsWith(`"导出仓-${tag}","EXP-${tag}","导出测试品 ${tag}"`));
  // 可用 7 (fifth column) and 在库 7 (eleventh).
  expect(ours?.split('","')[4]).toBe('7');
  expect(ours?.split('","')[10]).toBe('7');
  expect(download.suggestedFilename()).not.toBe('');

  await row.getByRole('button', { name: '删除' }).click();
  const confirm = page.getByRole('dialog').filter({ hasText: '删除导出任务?' });
  await expect(confirm).toContainText('确认删除该导出任务?');
  await confirm.getByRole('button', { name: '确认' }).click();
  await expect(page.getByText('暂无导出任务')).toBeVisible();
});
