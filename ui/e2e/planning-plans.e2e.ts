// Purchase plans walked through their screens against the real server: a plan template saved in
// its editor and expanded (the data goes to the clipboard), the expansion pasted into the new-plan
// dialog with one line sent to a warehouse, a second allocation made on the detail and one removed,
// then the plan submitted, approved, sourced and "生成采购单": the draft purchase orders appear on
// the plan's detail and in the purchase orders list, split by warehouse, at the supplier's price.
import type { Browser, Locator, Page } from '@playwright/test';
import { apiAs, buyerAuth, chooseOption, expect, openScreen, pane, rowsOf, signedInPage, test, toast } from './fixtures';

test.describe.configure({ mode: 'serial' });

let page: Page;
let token = '';
let orgId = '';
const tag = Date.now().toString(36).slice(-5).toUpperCase();
const api = apiAs(() => ({ token, orgId }));

const supplierName = `计划供应商-${tag}`;
const warehouseName = `计划仓-${tag}`;
const codeA = `PLN-${tag}-A`;
const codeB = `PLN-${tag}-B`;
const templateName = `周补货-${tag}`;
const planName = templateName;
const skuIds: Record<string, string> = {};
let supplierId = '';
let warehouseId = '';
let planId = '';
let planNo = '';

interface PlanDoc {
  id: string;
  planNo: string;
  planName?: string;
  status: string;
  items: { skuId: string; totalQty: number; unitPrice?: number }[];
  warehouseMaterials: { warehouseId: string; skuId: string; qty: number }[];
  purchaseOrders: { id: string; poNumber: string }[];
}

async function planOnServer(): Promise<PlanDoc> {
  const r = await api<PlanDoc>('GET', `/supply/purchase/plans/${planId}/detail`);
  expect(r.status).toBe(200);
  return r.json;
}

const dialog = (p: Page, title: string | RegExp): Locator => p.getByRole('dialog').filter({ hasText: title });

// "采购计划" is also the start of "采购计划模板": the rail item is chosen by its exact name.
async function openPlans(): Promise<Locator> {
  await page.getByRole('navigation', { name: /^(导航|Navigation)$/ }).getByRole('button', { name: '采购', exact: true }).hover();
  await page.getByRole('menu', { name: '采购' }).getByRole('menuitem', { name: '采购计划', exact: true }).click();
  const s = pane(page);
  await expect(s.getByRole('heading', { name: '采购计划', exact: true })).toBeVisible();
  await s.getByLabel('搜索计划号 / 名称').fill(tag);
  await s.getByLabel('搜索计划号 / 名称').press('Enter');
  return s;
}

test.beforeAll(async ({ browser }: { browser: Browser }) => {
  ({ token, orgId } = await buyerAuth());
  const sup = await api<{ id: string }>('POST', '/supply/suppliers', { shortName: supplierName });
  expect(sup.status).toBe(201);
  supplierId = sup.json.id;
  const wh = await api<{ id: string }>('POST', '/supply/warehouse', { name: warehouseName, warehouseType: 'local' });
  expect(wh.status).toBe(201);
  warehouseId = wh.json.id;
  for (const [code, price] of [
    [codeA, 2.5],
    [codeB, 4],
  ] as const) {
    const m = await api<{ id: string }>('POST', '/supply/material', { skuCode: code, skuName: `计划品 ${code}` });
    expect(m.status).toBe(201);
    skuIds[code] = m.json.id;
    const rel = await api('POST', '/supply/suppliers/sku-relations', { supplierId, skuId: m.json.id, unitPrice: price, isDefault: true, currency: 'CNY' });
    expect(rel.status).toBe(201);
  }
  page = await signedInPage(browser);
  await page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin: new URL(page.url()).origin });
});

test.afterAll(async () => {
  await page?.close();
});

test('a template is saved in its editor and expanded to the clipboard', async () => {
  const s = await openScreen(page, '采购', '采购计划模板', '采购计划模板');
  await s.getByRole('button', { name: '新建模板' }).click();
  const d = dialog(page, '新建模板');
  await d.getByLabel('模板名').fill(templateName);
  // Item 1: product A with a suggested quantity and price; item 2: product B, quantity from its SKUs' needs.
  await d.getByLabel('material ID').first().fill(skuIds[codeA]);
  await d.getByLabel('建议补货量').first().fill('10');
  await d.getByLabel('单价').first().fill('2.2');
  await d.getByRole('button', { name: '增明细' }).click();
  const second = d.locator('[data-template-item="1"]');
  await second.getByLabel('material ID').fill(skuIds[codeB]);
  await second.getByRole('button', { name: '增 SKU' }).click();
  await second.getByLabel('SKU', { exact: true }).fill('MSKU-1');
  await second.getByLabel('需发量').fill('6');
  await d.getByRole('button', { name: '保存' }).click();
  await expect(toast(page, '保存成功')).toBeVisible();
  const row = s.getByRole('row').filter({ hasText: templateName });
  await expect(row).toHaveCount(1);
  await expect(row.getByRole('cell').nth(2)).toHaveText('-');

  await row.getByRole('button', { name: '展开为计划' }).click();
  await expect(toast(page, '模板已展开,数据复制到剪贴板,可在新建采购计划页粘贴')).toBeVisible();
  await expect(row.getByRole('cell').nth(2)).toHaveText('✓');
  const copied = JSON.parse(await page.evaluate(() => navigator.clipboard.readText())) as { planName: string; items: unknown[] };
  expect(copied.planName).toBe(templateName);
  expect(copied.items).toEqual([
    { skuId: skuIds[codeA], totalQty: 10, unitPrice: 2.2 },
    { skuId: skuIds[codeB], totalQty: 6 },
  ]);
});

test('the expansion is pasted into a new plan; a line with a warehouse is allocated', async () => {
  const s = await openPlans();
  await s.getByRole('button', { name: '新建计划' }).first().click();
  const d = dialog(page, '新建采购计划');
  await expect(d.getByLabel('计划名称')).toBeFocused();
  await d.getByRole('button', { name: '粘贴展开数据' }).click();
  const paste = dialog(page, '粘贴展开数据').last();
  await paste.locator('textarea').fill(await page.evaluate(() => navigator.clipboard.readText()));
  await paste.getByRole('button', { name: '确认' }).click();
  await expect(toast(page, '已填入 2 个 SKU 项')).toBeVisible();
  await expect(d.getByLabel('计划名称')).toHaveValue(planName);
  await expect(d.locator('[data-plan-line]')).toHaveCount(2);
  await expect(d.getByLabel('数量').nth(1)).toHaveValue('6');
  // Line B goes to the warehouse (5 of its 6), through the dialog's picker.
  await d.getByLabel('数量').nth(1).fill('5');
  await chooseOption(page, d.locator('[data-plan-line="1"]').getByRole('combobox', { name: '仓库' }), warehouseName, warehouseName);
  await d.getByRole('button', { name: '创建' }).click();
  await expect(toast(page, '采购计划已创建')).toBeVisible();
  const row = s.getByRole('row').filter({ hasText: planName });
  await expect(row).toHaveCount(1);
  await expect(row).toContainText('草稿');

  const found = rowsOf<PlanDoc>((await api('POST', '/supply/purchase/plans/list', { search: tag })).json);
  expect(found).toHaveLength(1);
  planId = found[0].id;
  planNo = found[0].planNo;
  const plan = await planOnServer();
  expect(plan.items.map((l) => [l.skuId, l.totalQty, l.unitPrice])).toEqual([
    [skuIds[codeA], 10, 2.2],
    [skuIds[codeB], 5, undefined],
  ]);
  expect(plan.warehouseMaterials.map((a) => [a.warehouseId, a.skuId, a.qty])).toEqual([[warehouseId, skuIds[codeB], 5]]);
});

test('the detail allocates part of a line and removes an allocation', async () => {
  const s = await openPlans();
  await s.getByRole('row').filter({ hasText: planName }).getByRole('button', { name: '详情' }).click();
  const d = pane(page);
  await expect(d.getByText(`采购计划详情 · ${planNo}`)).toBeVisible();
  const lineA = d.getByRole('row').filter({ hasText: codeA });
  const lineB = d.getByRole('row').filter({ hasText: codeB });
  await expect(lineB.locator('[data-allocated]')).toHaveAttribute('data-allocated', 'success');
  await expect(lineA.locator('[data-allocated]')).toHaveText('0');

  await lineA.getByRole('button', { name: '分配仓库' }).click();
  const a = dialog(page, '分配到仓库');
  await a.getByRole('button', { name: '确认分配' }).click();
  await expect(toast(page, '请选择仓库并填写数量')).toBeVisible();
  await chooseOption(page, a.getByRole('combobox', { name: '仓库' }), warehouseName, warehouseName);
  await a.getByLabel('分配数量').fill('4');
  await a.getByLabel('分配数量').press('Enter');
  await expect(toast(page, '已分配到仓库')).toBeVisible();
  await expect(lineA.locator('[data-allocated]')).toHaveText('4');
  await expect(lineA.locator('[data-allocated]')).toHaveAttribute('data-allocated', 'warning');

  await d.getByRole('tab', { name: '仓库分配' }).click();
  const allocations = d.getByRole('tabpanel').filter({ hasText: warehouseName }).getByRole('row');
  await expect(allocations.filter({ hasText: warehouseName })).toHaveCount(2);
  await allocations.filter({ hasText: codeB }).getByRole('button', { name: '删除' }).click();
  await dialog(page, '删除该备货分配?').getByRole('button', { name: '删除' }).click();
  await expect(toast(page, '已删除')).toBeVisible();
  expect((await planOnServer()).warehouseMaterials.map((x) => [x.skuId, x.qty])).toEqual([[skuIds[codeA], 4]]);
});

test('the plan moves to "生成采购单" and its purchase orders are there', async () => {
  const s = await openPlans();
  const row = () => s.getByRole('row').filter({ hasText: planName });
  const step = async (button: string, code: string, prompt?: string) => {
    await row().getByRole('button', { name: button, exact: true }).click();
    if (prompt) await dialog(page, prompt).getByRole('button', { name: '确认' }).click();
    await expect(toast(page, `${code} 成功`)).toBeVisible();
  };
  await step('提交', 'submit');
  // An empty reject reason does nothing: the plan stays submitted.
  await row().getByRole('button', { name: '驳回', exact: true }).click();
  const reject = dialog(page, '驳回原因?');
  await expect(reject.getByRole('button', { name: '确认' })).toBeDisabled();
  await reject.getByRole('button', { name: '取消' }).click();
  await expect(row()).toContainText('已提交');
  await step('审批', 'approve', '审批意见(可选)');
  await step('开始寻源', 'sourcing');
  await step('生成采购单', 'generate-po');
  await expect(row()).toContainText('已生成采购单');

  // A: 4 allocated to the warehouse, 6 without warehouse; B: 5 without warehouse → two orders.
  const plan = await planOnServer();
  expect(plan.status).toBe('po_generated');
  expect(plan.purchaseOrders).toHaveLength(2);
  const orders = await Promise.all(
    plan.purchaseOrders.map(async (o) => (await api<{ warehouseId?: string; supplierId: string; poStatus: string; items: { skuId: string; quantity: number; unitPrice: number }[] }>('GET', `/supply/purchase-orders/${o.id}`)).json),
  );
  const byWarehouse = Object.fromEntries(orders.map((o) => [o.warehouseId ?? '-', o.items.map((l) => [l.skuId, l.quantity, l.unitPrice])]));
  expect(byWarehouse).toEqual({
    [warehouseId]: [[skuIds[codeA], 4, 2.5]],
    '-': [
      [skuIds[codeA], 6, 2.5],
      [skuIds[codeB], 5, 4],
    ],
  });
  expect(orders.every((o) => o.poStatus === 'draft' && o.supplierId === supplierId)).toBe(true);

  await row().getByRole('button', { name: '详情' }).click();
  const d = pane(page);
  await d.getByRole('tab', { name: '采购单' }).click();
  for (const o of plan.purchaseOrders) await expect(d.getByRole('cell', { name: o.poNumber })).toBeVisible();

  const list = await openScreen(page, '采购', '采购订单', '采购单');
  await list.getByLabel('搜索PO 号').fill(plan.purchaseOrders[0].poNumber);
  await list.getByLabel('搜索PO 号').press('Enter');
  // The plan's detail stays mounted in its own (hidden) tab: only the visible cells count.
  await expect(page.locator('td:visible').filter({ hasText: plan.purchaseOrders[0].poNumber })).not.toHaveCount(0);
});
