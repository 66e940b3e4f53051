// Purchase changes, preprocessing and consumable purchasing walked against the real server: an
// add-line change made, approved and applied on the page shows on its order; a consumable order
// received on the page shows in the stock records; a preprocess result outside 0…quantity is refused
// (in the dialog and by the server) and a valid one completes the order.
import type { Browser, Page } from '@playwright/test';
import { apiAs, buyerAuth, chooseOption, expect, openScreen, rowsOf, signedInPage, test, toast } from './fixtures';

test.describe.configure({ mode: 'serial' });

let page: Page;
let token = '';
let orgId = '';
const tag = Date.now().toString(36).slice(-5);
const api = apiAs(() => ({ token, orgId }));
const supplierName = `变更供应商-${tag}`;
const warehouseName = `变更仓-${tag}`;
const skuA = `CHG-A-${tag}`;
const skuB = `CHG-B-${tag}`;
const consumableCode = `TAPE-${tag}`;
let supplierId = '';
let warehouseId = '';
let productA = '';
let orderId = '';
let poNumber = '';

async function made(path: string, body: unknown): Promise<string> {
  const r = await api<{ id: string }>('POST', path, body);
  expect(r.status, JSON.stringify(r.json)).toBe(201);
  return r.json.id;
}

test.beforeAll(async ({ browser }: { browser: Browser }) => {
  ({ token, orgId } = await buyerAuth());
  supplierId = await made('/supply/suppliers', { shortName: supplierName });
  warehouseId = await made('/supply/warehouse', { name: warehouseName, warehouseType: 'local' });
  productA = await made('/supply/material', { skuCode: skuA, skuName: `变更甲 ${tag}` });
  await made('/supply/material', { skuCode: skuB, skuName: `变更乙 ${tag}` });
  await made('/supply/material/consumables', { consumableCode, consumableName: `胶带 ${tag}` });
  // An order out with the supplier: 5 of A.
  const order = await api<{ id: string; poNumber: string }>('POST', '/supply/purchase-orders', {
    supplierId,
    warehouseId,
    currencyCode: 'CNY',
    items: [{ skuId: productA, quantity: 5, unitPrice: 2 }],
  });
  expect(order.status).toBe(201);
  orderId = order.json.id;
  poNumber = order.json.poNumber;
  for (const verb of ['submit', 'approve', 'send'])
    expect((await api('POST', `/supply/purchase-orders/${orderId}/${verb}`, {})).status, verb).toBe(200);
  page = await signedInPage(browser);
});

test.afterAll(async () => {
  await page?.close();
});

test('an add-line change made, approved and applied on the page shows on its order', async () => {
  const s = await openScreen(page, '采购', '采购变更', '采购变更单');
  await s.getByRole('button', { name: '新建变更单' }).click();
  const dialog = page.getByRole('dialog', { name: '新建采购变更单' });
  await dialog.getByRole('button', { name: '创建' }).click();
  await expect(toast(page, '请填写采购单 ID / 单号')).toBeVisible();
  await dialog.getByLabel('采购单 ID / 单号').fill(poNumber);
  await chooseOption(page, dialog.getByLabel('变更类型'), '新增明细');
  await dialog.getByLabel('变更后值').fill(`${skuB}*3@4`);
  await dialog.getByLabel('变更原因').fill('补一个款');
  await dialog.getByRole('button', { name: '创建' }).click();
  await expect(toast(page, '变更单已创建')).toBeVisible();
  await expect(dialog).toBeHidden();

  // Sent under its own kind, not as a quantity change.
  const kept = rowsOf<{ id: string; changeType: string; poNumber: string; afterValue: string }>(
    (await api('GET', '/supply/purchase/changes')).json,
  ).find((c) => c.poNumber === poNumber);
  expect(kept?.changeType).toBe('add_line');

  await s.getByLabel('搜索变更号 / 采购单号').fill(poNumber);
  const row = s.getByRole('row').filter({ hasText: poNumber });
  await expect(row).toContainText('新增明细');
  await expect(row).toContainText('待审批');
  await row.getByRole('button', { name: '审批' }).click();
  const prompt = page.getByRole('dialog', { name: '审批意见(可选)' });
  await prompt.getByRole('textbox').fill('同意');
  await prompt.getByRole('button', { name: '审批' }).click();
  await expect(toast(page, 'approve 成功')).toBeVisible();
  await expect(row).toContainText('已审批');

  await row.getByRole('button', { name: '应用' }).click();
  const confirm = page.getByRole('dialog', { name: '应用变更将修改采购单' });
  await expect(confirm).toContainText('将回写采购单');
  await confirm.getByRole('button', { name: '应用' }).click();
  await expect(toast(page, 'apply 成功')).toBeVisible();
  await expect(row).toContainText('已应用');

  const order = (await api<{ items: { productCode: string; quantity: number; unitPrice: number }[]; totalAmount: number }>('GET', `/supply/purchase-orders/${orderId}`)).json;
  expect(order.items.map((l) => [l.productCode, l.quantity, l.unitPrice])).toEqual([
    [skuA, 5, 2],
    [skuB, 3, 4],
  ]);
  expect(order.totalAmount).toBe(22);

  // The order's own screen lists the added line.
  const orders = await openScreen(page, '采购', '采购订单', '采购单');
  await orders.getByLabel('搜索PO 号').fill(poNumber);
  const orderRow = orders.getByRole('row').filter({ hasText: poNumber });
  await orderRow.getByRole('button', { name: '明细 / 记录' }).click();
  const detail = page.getByRole('dialog', { name: `采购单明细 · ${poNumber}` });
  await expect(detail.getByRole('row').filter({ hasText: skuB })).toContainText('3');
  await page.keyboard.press('Escape');
  await expect(detail).toBeHidden();
});

test('a consumable order received on the page shows in the stock records', async () => {
  const s = await openScreen(page, '采购', '辅料采购', '辅料采购');
  await s.getByRole('button', { name: '新建辅料采购单' }).click();
  const dialog = page.getByRole('dialog', { name: '新建辅料采购单' });
  await dialog.getByRole('button', { name: '创建' }).click();
  await expect(toast(page, '请选择供应商')).toBeVisible();
  await chooseOption(page, dialog.getByLabel('供应商', { exact: true }), supplierName, supplierName);
  await dialog.getByRole('button', { name: '创建' }).click();
  await expect(toast(page, '至少添加一个辅料项')).toBeVisible();
  await chooseOption(page, dialog.getByLabel('入库仓库', { exact: true }), warehouseName, warehouseName);
  await chooseOption(page, dialog.getByLabel('辅料', { exact: true }), `${consumableCode} — 胶带 ${tag}`, consumableCode);
  await dialog.getByLabel('数量', { exact: true }).fill('6');
  await dialog.getByLabel('单价', { exact: true }).fill('1.5');
  await dialog.getByRole('button', { name: '创建' }).click();
  await expect(toast(page, '辅料采购单已创建')).toBeVisible();
  await expect(dialog).toBeHidden();

  await s.getByLabel('搜索单号 / 供应商').fill(supplierName);
  const row = s.getByRole('row').filter({ hasText: supplierName });
  await expect(row).toContainText('草稿');
  await expect(row).toContainText('9');
  await row.getByRole('button', { name: '下单' }).click();
  await expect(toast(page, 'order 成功')).toBeVisible();
  await row.getByRole('button', { name: '入库' }).click();
  const confirm = page.getByRole('dialog', { name: '确认收货?' });
  await confirm.getByRole('button', { name: '完成' }).click();
  await expect(toast(page, 'receive 成功')).toBeVisible();
  await expect(row).toContainText('已入库');

  const orderNo = rowsOf<{ orderNo: string; supplierName: string }>(
    (await api('POST', '/supply/purchase/consumable-orders/list', { search: supplierName })).json,
  )[0]?.orderNo;
  expect(orderNo).toBeTruthy();
  const records = await openScreen(page, '仓库', '库存流水', '库存流水');
  await records.getByLabel('搜索来源单号').fill(orderNo!);
  await records.getByRole('button', { name: '查询' }).click();
  const rec = records.getByRole('row').filter({ hasText: consumableCode });
  await expect(rec).toHaveCount(1);
  await expect(rec).toContainText(orderNo!);
  await expect(rec).toContainText(warehouseName);
  await expect(rec).toContainText('6');
});

test('a preprocess result outside 0…quantity is refused, a valid one completes the order', async () => {
  const s = await openScreen(page, '采购', '预处理', '预处理单');
  await s.getByRole('button', { name: '新建预处理单' }).click();
  const dialog = page.getByRole('dialog', { name: '新建预处理单' });
  await dialog.getByRole('button', { name: '创建' }).click();
  await expect(toast(page, '请选择 SKU')).toBeVisible();
  await chooseOption(page, dialog.getByLabel('SKU', { exact: true }), `${skuA} — 变更甲 ${tag}`, skuA);
  await chooseOption(page, dialog.getByLabel('仓库', { exact: true }), warehouseName, warehouseName);
  await dialog.getByLabel('数量', { exact: true }).fill('10');
  await dialog.getByLabel('备注', { exact: true }).fill('轻拿轻放');
  await dialog.getByRole('button', { name: '创建' }).click();
  await expect(toast(page, '预处理单已创建')).toBeVisible();
  await expect(dialog).toBeHidden();

  await s.getByLabel('搜索单据号 / SKU').fill(skuA);
  const row = s.getByRole('row').filter({ hasText: skuA });
  await expect(row).toContainText('质检');
  await expect(row).toContainText(warehouseName);
  await row.getByRole('button', { name: '开始' }).click();
  await expect(toast(page, 'start 成功')).toBeVisible();
  await expect(row).toContainText('处理中');

  // The server refuses the same result the dialog stops.
  const id = rowsOf<{ id: string; skuCode: string }>((await api('POST', '/supply/purchase/preprocess/list', { search: skuA })).json)[0].id;
  const refused = await api<{ message: string }>('POST', `/supply/purchase/preprocess/${id}/result`, { passQty: 12, failQty: 0, reworkQty: 0 });
  expect(refused.status).toBe(400);
  expect(refused.json.message).toBeTruthy();

  await row.getByRole('button', { name: '完成' }).click();
  const done = page.getByRole('dialog', { name: /^完成预处理单 — / });
  await expect(done).toContainText('处理数量 10');
  await done.getByLabel('合格数量').fill('12');
  await done.getByRole('button', { name: '确认完成' }).click();
  await expect(toast(page, '合格数量须在 0 到处理数量 10 之间')).toBeVisible();
  await expect(done).toBeVisible();
  await done.getByLabel('合格数量').fill('7');
  await done.getByLabel('处理结果备注').fill('三件划痕');
  await done.getByRole('button', { name: '确认完成' }).click();
  await expect(toast(page, '预处理单已完成')).toBeVisible();
  await expect(done).toBeHidden();
  await expect(row).toContainText('已完成');
  await expect(row.getByRole('cell').nth(5)).toHaveText('7');

  const kept = (await api<{ passedQuantity: number; failQty: number; resultRemark: string; remark: string }>('GET', `/supply/purchase/preprocess/${id}`)).json;
  expect(kept).toMatchObject({ passedQuantity: 7, failQty: 3, resultRemark: '三件划痕', remark: '轻拿轻放' });
});
