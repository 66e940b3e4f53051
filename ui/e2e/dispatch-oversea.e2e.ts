// An overseas dispatch order walked through its screens against the real server: created with two
// warehouses chosen by name, given an entry, a box with a case and its freight, submitted, approved
// (the goods leave the source into the target's in-transit) and confirmed as arrived (booked in at
// the target), with the stock and the freight report following each step.
import type { Browser, Locator, Page } from '@playwright/test';
import { apiAs, buyerAuth, chooseOption, expect, openScreen as openAs, pane, signedInPage, test, toast } from './fixtures';

test.describe.configure({ mode: 'serial' });

let page: Page;
let token = '';
let orgId = '';
const tag = Date.now().toString(36).slice(-5).toUpperCase();
const api = apiAs(() => ({ token, orgId }));
const openScreen = (p: Page, item: string, heading: string) => openAs(p, '仓库', item, heading);

const sourceName = `调拨源仓-${tag}`;
const targetName = `美国海外仓-${tag}`;
const localName = `本地目标仓-${tag}`;
const skuCode = `DSO-${tag}`;
let sourceId = '';
let targetId = '';
let skuId = '';
let orderId = '';

interface Line {
  skuId: string;
  warehouseId: string;
  quantity: number;
  transferInTransit?: number;
}

/** The product's stock line in a warehouse: available quantity and transfer in-transit. */
async function stockIn(warehouseId: string): Promise<{ quantity: number; inTransit: number }> {
  const reply = await api<{ data: Line[] }>('GET', `/supply/inventory/detail?keyword=${encodeURIComponent(skuCode)}&pageSize=50`);
  expect(reply.status).toBe(200);
  const line = reply.json.data.find((l) => l.skuId === skuId && l.warehouseId === warehouseId);
  return { quantity: line?.quantity ?? 0, inTransit: line?.transferInTransit ?? 0 };
}

const confirmBox = (p: Page, text: string | RegExp): Locator => p.getByRole('dialog').filter({ hasText: text });

test.beforeAll(async ({ browser }: { browser: Browser }) => {
  ({ token, orgId } = await buyerAuth());
  const src = await api<{ id: string }>('POST', '/supply/warehouse', { name: sourceName, warehouseType: 'local' });
  expect(src.status).toBe(201);
  sourceId = src.json.id;
  const dst = await api<{ id: string }>('POST', '/supply/warehouse', { name: targetName, warehouseType: 'overseas', countryCode: 'US' });
  expect(dst.status).toBe(201);
  targetId = dst.json.id;
  expect((await api('POST', '/supply/warehouse', { name: localName, warehouseType: 'local' })).status).toBe(201);
  const sku = await api<{ id: string }>('POST', '/supply/material', { sku: skuCode, productName: `调拨测试品 ${tag}` });
  expect(sku.status).toBeLessThan(300);
  skuId = sku.json.id;
  expect((await api('POST', '/supply/inventory/receive', { warehouseId: sourceId, skuId, quantity: 10 })).status).toBe(200);
  page = await signedInPage(browser);
});

test.afterAll(async () => {
  await page?.close();
});

test('an order is created by warehouse names; a target that is not overseas is refused with the reason', async () => {
  const s = await openScreen(page, '海外仓调拨单', '海外仓调拨单');
  await s.getByRole('button', { name: '新建调拨单' }).click();
  const form = page.getByRole('dialog', { name: '新建海外仓调拨单' });

  // One warehouse only: refused on the page, nothing created.
  await chooseOption(page, form.getByLabel('出库仓', { exact: true }), sourceName, sourceName);
  await form.getByRole('button', { name: '新建' }).click();
  await expect(toast(page, '请选择出库仓与目标仓')).toBeVisible();

  // A local warehouse as target: the server's reason shows and the dialog stays.
  await chooseOption(page, form.getByLabel('目标仓(海外)'), localName, localName);
  await form.getByRole('button', { name: '新建' }).click();
  await expect(toast(page, /目标仓须为海外仓或第三方仓/)).toBeVisible();
  await expect(form).toBeVisible();

  await chooseOption(page, form.getByLabel('目标仓(海外)'), targetName, targetName);
  await form.getByLabel('国家(US/JP/UK 等)').fill(' US ');
  await form.getByRole('button', { name: '新建' }).click();
  await expect(toast(page, '创建成功')).toBeVisible();

  // The new order opens; its facts name the warehouses.
  const d = pane(page);
  const heading = d.getByRole('heading', { name: /^调拨单 DO-/ });
  await expect(heading).toBeVisible();
  const formNo = ((await heading.textContent()) ?? '').replace(/^调拨单 /, '').trim();
  const found = await api<{ rows: { id: string; toWarehouseId: string }[] }>('POST', '/supply/dispatch-oversea/list', { formNo });
  expect(found.json.rows).toHaveLength(1);
  expect(found.json.rows[0].toWarehouseId).toBe(targetId);
  orderId = found.json.rows[0].id;
  await expect(d.locator('.ant-descriptions')).toContainText(sourceName);
  await expect(d.locator('.ant-descriptions')).toContainText(targetName);
  await expect(d.locator('[data-status="0"]').first()).toHaveText('draft');
  // Nothing to submit yet: the server's reason shows.
  await d.getByRole('button', { name: '提交审核' }).click();
  await expect(toast(page, /没有明细，不能提交审核/)).toBeVisible();
});

test('entries, a box with a case and the freight are kept; submit and approve move the stock into transit', async () => {
  const d = pane(page);
  await d.getByRole('button', { name: '增明细行' }).click();
  await d.getByLabel('SKU', { exact: true }).fill(skuCode);
  await d.getByLabel('数量', { exact: true }).fill('4');
  await d.getByRole('button', { name: '保存' }).click();
  await expect(toast(page, '保存成功')).toBeVisible();
  await expect(d.getByRole('tab', { name: '明细 (1)' })).toBeVisible();

  await d.getByRole('tab', { name: /^装箱/ }).click();
  await expect(d.getByText('暂无装箱信息')).toBeVisible();
  await d.getByRole('button', { name: '添加新箱' }).click();
  const boxForm = page.getByRole('dialog', { name: '新增装箱' });
  await expect(boxForm.getByLabel('箱号')).toHaveValue('1');
  await boxForm.getByLabel('L', { exact: true }).fill('40');
  await boxForm.getByLabel('W', { exact: true }).fill('30');
  await boxForm.getByLabel('H', { exact: true }).fill('20');
  await boxForm.getByLabel('重量').fill('12.5');
  await boxForm.getByRole('button', { name: '保存' }).click();
  await expect(toast(page, '创建成功')).toBeVisible();
  const box = d.getByTestId('box-1');
  await expect(box).toContainText('40×30×20 cm');
  await expect(box).toContainText('12.5 kg');
  // A case without quantity is refused on the page.
  await box.getByLabel('SKU', { exact: true }).fill(skuCode);
  await box.getByRole('button', { name: '加 SKU' }).click();
  await expect(toast(page, '数量须为不小于 1 的整数')).toBeVisible();
  await box.getByLabel('数量', { exact: true }).fill('4');
  await box.getByRole('button', { name: '加 SKU' }).click();
  await expect(box.getByText(`${skuCode} × 4`)).toBeVisible();
  await expect(box).toContainText('cases: 1');

  await d.getByRole('tab', { name: '物流' }).click();
  await d.getByLabel('物流单号').fill(`TRK-${tag}`);
  await d.getByLabel('单价').fill('2.5');
  await d.getByLabel('运输重量').fill('10');
  await expect(d.getByTestId('trans-total')).toHaveText('总费用: 25.00');
  await d.getByRole('button', { name: '保存' }).click();
  await expect(toast(page, '保存成功')).toBeVisible();

  await d.getByRole('button', { name: '提交审核' }).click();
  await expect(toast(page, '已提交审核')).toBeVisible();
  await expect(d.locator('[data-status="1"]').first()).toHaveText('submitted');

  // Approval asks first; cancelling changes nothing.
  await d.getByRole('button', { name: '审核通过' }).click();
  const ask = confirmBox(page, '审核通过将从出库仓扣减库存');
  await ask.getByRole('button', { name: '取消' }).click();
  await expect(ask).toBeHidden();
  expect(await stockIn(sourceId)).toEqual({ quantity: 10, inTransit: 0 });

  await d.getByRole('button', { name: '审核通过' }).click();
  await confirmBox(page, '审核通过将从出库仓扣减库存').getByRole('button', { name: '审核通过' }).click();
  await expect(toast(page, '审核通过')).toBeVisible();
  await expect(d.locator('[data-status="2"]').first()).toHaveText('approved');
  expect(await stockIn(sourceId)).toEqual({ quantity: 6, inTransit: 0 });
  expect(await stockIn(targetId)).toEqual({ quantity: 0, inTransit: 4 });

  // Approved: entries and boxes are read-only, the freight stays editable.
  await d.getByRole('tab', { name: /^明细/ }).click();
  await expect(d.getByLabel('SKU', { exact: true })).toBeDisabled();
  await expect(d.getByRole('button', { name: '增明细行' })).toHaveCount(0);
  await d.getByRole('tab', { name: /^装箱/ }).click();
  await expect(d.getByRole('button', { name: '添加新箱' })).toHaveCount(0);
  await d.getByRole('tab', { name: '物流' }).click();
  await d.getByLabel('其他费用').fill('5');
  await expect(d.getByTestId('trans-total')).toHaveText('总费用: 30.00');
  await d.getByRole('button', { name: '保存' }).click();
  await expect(toast(page, '保存成功')).toBeVisible();
  // Emptied again: the server clears it.
  await d.getByLabel('其他费用').fill('');
  await d.getByRole('button', { name: '保存' }).click();
  await expect(toast(page, '保存成功')).toBeVisible();
  const detail = await api<{ trans: { otherFee: number | null; totalFee: number } }>('GET', `/supply/dispatch-oversea/${orderId}`);
  expect(detail.json.trans.otherFee).toBeNull();
  expect(detail.json.trans.totalFee).toBe(25);
});

test('the arrival books the goods in at the target once, and the list and report follow', async () => {
  const d = pane(page);
  await d.getByRole('button', { name: '确认到货' }).click();
  await confirmBox(page, '确认后货物将入库到目标仓').getByRole('button', { name: '确认到货' }).click();
  await expect(toast(page, '已确认到货')).toBeVisible();
  await expect(d.getByRole('button', { name: '确认到货' })).toHaveCount(0);
  expect(await stockIn(targetId)).toEqual({ quantity: 4, inTransit: 0 });
  expect(await stockIn(sourceId)).toEqual({ quantity: 6, inTransit: 0 });

  await d.getByRole('button', { name: '到货记录' }).click();
  const doc = page.getByRole('dialog', { name: '到货记录' });
  await expect(doc.getByTestId('dispatch-document')).toContainText('"arrived": true');
  await page.keyboard.press('Escape');
  await expect(doc).toBeHidden();

  // The list finds it by its source warehouse and shows the names.
  await d.getByRole('button', { name: '返回' }).click();
  const s = pane(page);
  await expect(s.getByRole('heading', { name: '海外仓调拨单' })).toBeVisible();
  await chooseOption(page, s.getByLabel('出库仓', { exact: true }), sourceName, sourceName);
  const row = s.getByRole('row').filter({ hasText: targetName });
  await expect(row).toHaveCount(1);
  await expect(row).toContainText(sourceName);
  await expect(row.locator('[data-status="2"]')).toHaveText('approved');
  await expect(s.getByTestId('dispatch-total')).toHaveText('共 1 条');

  const r = await openScreen(page, '海外仓运费报表', '海外仓调拨运费报表');
  await chooseOption(page, r.getByLabel('出库仓', { exact: true }), sourceName, sourceName);
  await r.getByRole('button', { name: '查询' }).click();
  await expect(r.getByTestId('report-summary')).toHaveText('汇总:1 单 · 总费用 25.00 · 总重量 10.00');
  await expect(r.getByRole('row').filter({ hasText: `TRK-${tag}` })).toContainText('2.5000');
  await r.getByRole('tab', { name: 'SKU 费用' }).click();
  await expect(r.getByRole('row').filter({ hasText: skuCode })).toContainText('6.2500');
  await r.getByRole('tab', { name: '按国家汇总' }).click();
  const us = r.getByRole('row').filter({ hasText: 'US' });
  await expect(us).toHaveCount(1);
  await expect(us.getByRole('cell').nth(1)).toHaveText('1');
  await expect(us.getByRole('cell').nth(2)).toHaveText('25.00');
});
