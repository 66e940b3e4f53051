// Restock and purchase reports against the real server: stock received and shipped through the
// API, then "执行重算" keeps a plan whose line for that product shows the expected figures; a
// report over orders in two currencies shows a figure per currency and its CSV reads back.
import fs from 'node:fs';
import type { Browser, Page } from '@playwright/test';
import { apiAs, buyerAuth, chooseOption, expect, openScreen, signedInPage, test, toast } from './fixtures';

test.describe.configure({ mode: 'serial' });

let page: Page;
let token = '';
let orgId = '';
const api = apiAs(() => ({ token, orgId }));
const tag = () => `${Date.now().toString(36).slice(-6)}`.toUpperCase();

test.beforeAll(async ({ browser }: { browser: Browser }) => {
  ({ token, orgId } = await buyerAuth());
  page = await signedInPage(browser);
});

test.afterAll(async () => {
  await page?.close();
});

test('stock in and out, then 执行重算 keeps a plan with the expected line', async () => {
  const t = tag();
  const wh = await api<{ id: string }>('POST', '/supply/warehouse', { name: `补货仓-${t}`, warehouseType: 'local' });
  expect(wh.status).toBe(201);
  const skuCode = `RESTOCK-${t}`;
  const sku = await api<{ id: string }>('POST', '/supply/material', { skuCode, skuName: `补货测试品 ${t}` });
  expect(sku.status).toBe(201);
  expect((await api('POST', '/supply/inventory/receive', { warehouseId: wh.json.id, skuId: sku.json.id, quantity: 10 })).status).toBe(200);
  // 9 shipped through an outbound warehouse order: 9 ÷ 30 a day over a 30-day cycle needs 9, 1 is left.
  const out = await api<{ id: string }>('POST', '/supply/warehouse/orders', { kind: 'out', warehouseId: wh.json.id, items: [{ skuId: sku.json.id, quantity: 9 }] });
  expect(out.status).toBe(201);
  for (const status of ['pending', 'approved'])
    expect((await api('POST', `/supply/warehouse/orders/${out.json.id}/transition`, { status })).status).toBe(200);
  expect((await api('POST', `/supply/warehouse/orders/${out.json.id}/complete`, {})).status).toBe(200);

  const s = await openScreen(page, '采购', '智能补货', '补货管理');
  const before = (await api<unknown[]>('GET', '/supply/replenishment/plans')).json.length;
  await s.getByRole('button', { name: '预览(dryRun)' }).click();
  await expect(toast(page, /^预览 - 找到 \d+ 个 SKU 需补货\(共 \d+ 件\)$/)).toBeVisible();
  expect((await api<unknown[]>('GET', '/supply/replenishment/plans')).json.length).toBe(before);

  const sent = page.waitForRequest((r) => r.method() === 'POST' && r.url().endsWith('/supply/replenishment/recompute'));
  await s.getByRole('button', { name: '执行重算' }).click();
  const body = JSON.parse((await sent).postData() ?? '{}');
  expect(body).toEqual({ dryRun: false, planName: `manual-${new Date().toISOString().slice(0, 10)}` });
  await expect(toast(page, /^已生成 - 找到 \d+ 个 SKU 需补货\(共 \d+ 件\)$/)).toBeVisible();

  const plans = (await api<{ id: string; computedAt: string }[]>('GET', '/supply/replenishment/plans')).json;
  expect(plans.length).toBeGreaterThan(before);
  // The newest plan is first; its line for our product.
  const row = s.getByRole('row').nth(1);
  await expect(row.locator('[data-status="draft"]')).toHaveText('草稿');
  await row.getByRole('button', { name: '查看' }).click();
  const detail = page.getByRole('dialog', { name: '补货计划详情' });
  const line = detail.getByRole('row').filter({ hasText: skuCode });
  await expect(line).toHaveCount(1);
  // SKU, 当前库存 1, 在途 0, 日均销量 0.3, 可售天数 3.3, 推荐量 8, 状态.
  await expect(line.getByRole('cell')).toHaveText([skuCode, '1', '0', '0.3', '3.3', '8', 'pending']);
  // Once the dialog has finished opening, its footer button closes it.
  await expect(detail).not.toHaveClass(/ant-zoom/);
  await detail.locator('.ant-modal-footer').getByRole('button', { name: '关闭' }).click();
  await expect(detail).toBeHidden();
});

test('a two-currency detail report shows a figure per currency, and its CSV reads back', async () => {
  const t = tag();
  const supplierName = `报表供应商${t}`;
  const sup = await api<{ id: string }>('POST', '/supply/suppliers', { shortName: supplierName });
  expect(sup.status).toBe(201);
  const sku = await api<{ id: string }>('POST', '/supply/material', { skuCode: `RPT-${t}`, skuName: `报表"品 ${t}` });
  expect(sku.status).toBe(201);
  for (const [currencyCode, quantity, unitPrice] of [
    ['CNY', 10, 2.5],
    ['USD', 3, 4],
  ] as const) {
    const o = await api('POST', '/supply/purchase-orders', { supplierId: sup.json.id, currencyCode, items: [{ skuId: sku.json.id, quantity, unitPrice }] });
    expect(o.status).toBe(201);
  }

  const s = await openScreen(page, '采购', '采购明细报表', '采购明细报表');
  await chooseOption(page, s.getByLabel('供应商'), supplierName, supplierName);
  await s.getByRole('button', { name: '查询' }).click();
  const summary = s.getByTestId('report-summary');
  await expect(summary).toContainText('明细行: 2');
  await expect(summary).toContainText('采购总数: 13');
  await expect(summary).toContainText('采购总额: 25.00 CNY · 12.00 USD');
  await expect(s.getByRole('row').filter({ hasText: '12.00 USD' })).toHaveCount(1);

  const [download] = await Promise.all([page.waitForEvent('download'), s.getByRole('button', { name: '导出 CSV' }).click()]);
  expect(download.suggestedFilename()).toBe(`采购明细报表_${new Date().toISOString().slice(0, 10)}.csv`);
  const text = fs.readFileSync((await download.path())!, 'utf8');
  expect(text.startsWith('\uFEFF')).toBe(true);
  const lines = text.slice(1).split('\n');
  expect(lines).toHaveLength(3);
  expect(lines[0]).toBe('"采购单号","状态","供应商","SKU","名称","数量","已收","单价","金额","Currency","下单日期","ETA"');
  const usd = lines.find((l) => l.includes('"USD"'));
  expect(usd).toContain(`"草稿","${supplierName}","RPT-${t}","报表""品 ${t}","3","0","4","12","USD"`);
  expect(usd?.endsWith(',""')).toBe(true);
});
