// Freight quotations through their screens: shipments (one typed in with its boxes) grouped into a
// batch, broadcast to two suppliers, a quote entered for each, one accepted — after which the batch
// offers no other acceptance, quote entry, revocation or close; closing another batch asks first;
// a supplier's channel added with "新增", disabled (the row stays, marked "禁") and enabled again.
import type { Browser, Page } from '@playwright/test';
import { apiAs, buyerAuth, chooseOption, expect, openScreen, pane, rowsOf, signedInPage, test, toast } from './fixtures';

test.describe.configure({ mode: 'serial' });

let page: Page;
let token = '';
let orgId = '';
const tag = Date.now().toString(36).slice(-5).toUpperCase();
const api = apiAs(() => ({ token, orgId }));
const supplierA = `海运询价A-${tag}`;
const supplierB = `空运询价B-${tag}`;
const typedNo = `RS-E2E-${tag}`;
const apiNo = `RS-API-${tag}`;
let supplierAId = '';
let channelId = '';
const channelName = `美线海运-${tag}`;

interface Batch {
  id: string;
  orderNo: string;
  status: number;
  quotations: { id: string; supplierId: string; confirm: boolean; totalFee?: number; unitPrice?: number; tax?: number }[];
  suppliers: { supplierId: string; status: number }[];
  shipmentCount: number;
}

test.beforeAll(async ({ browser }: { browser: Browser }) => {
  ({ token, orgId } = await buyerAuth());
  for (const name of [supplierA, supplierB]) {
    const r = await api<{ id: string }>('POST', '/supply/ship/shipv2/supplier', { name, contact: '王经理', password: 'portal-pass-1' });
    expect(r.status, JSON.stringify(r.json)).toBeLessThan(300);
    if (name === supplierA) supplierAId = r.json.id;
  }
  const s = await api('POST', '/supply/ship/shipv2/shipment', {
    shipmentNo: apiNo,
    name: `接口货件 ${tag}`,
    weight: 12.5,
    boxes: [{ boxNo: 'A1', length: 40, width: 30, height: 30, weight: 12.5, qty: 2 }],
    items: [{ sku: `SKU-${tag}`, quantity: 24 }],
  });
  expect(s.status, JSON.stringify(s.json)).toBeLessThan(300);
  const company = await api<{ id: string }>('POST', '/supply/ship/companies', { companyName: `询价物流商-${tag}` });
  expect(company.status, JSON.stringify(company.json)).toBeLessThan(300);
  const channel = await api<{ id: string }>('POST', '/supply/ship/channels', { channelName, transcompanyId: company.json.id });
  expect(channel.status, JSON.stringify(channel.json)).toBeLessThan(300);
  channelId = channel.json.id;
  page = await signedInPage(browser);
});

test.afterAll(async () => {
  await page?.close();
});

async function batchWith(shipmentNo: string): Promise<Batch> {
  const list = await api('POST', '/supply/ship/shipv2/order/list', { pageSize: 200 });
  for (const b of rowsOf<{ id: string }>(list.json)) {
    const d = await api<Batch & { shipments: { shipmentNo: string }[] }>('GET', `/supply/ship/shipv2/order/${b.id}`);
    if (d.json.shipments.some((s) => s.shipmentNo === shipmentNo)) return d.json;
  }
  throw new Error(`no batch holds ${shipmentNo}`);
}

/** Answers the confirmation that shows this title with the button. */
async function answer(p: Page, title: string, button: RegExp) {
  const dialog = p.getByRole('dialog').filter({ hasText: title });
  await expect(dialog).toBeVisible();
  await dialog.getByRole('button', { name: button }).click();
  await expect(dialog).toHaveCount(0);
}

test('a shipment typed in with its boxes joins another in a batch that opens on the batches screen', async () => {
  const screen = await openScreen(page, '发货', '询价货件', '询价货件');
  await screen.getByRole('button', { name: '新建询价货件' }).click();
  const dialog = page.getByRole('dialog').filter({ hasText: '箱明细' });
  await expect(dialog.getByLabel('货件编号')).toBeFocused();
  await dialog.getByLabel('货件编号').fill(typedNo);
  await dialog.getByLabel('货件名称').fill(`页面货件 ${tag}`);
  await dialog.getByLabel('实重(kg)').fill('20');
  // The first box: a number and a weight; a second box with only width and height is not sent.
  const box1 = dialog.locator('[data-box-row="0"]');
  await expect(box1.getByLabel('数量 1')).toHaveValue('1');
  await box1.getByLabel('箱号 1').fill('B1');
  await box1.getByLabel('重量(kg) 1').fill('10');
  await box1.getByLabel('数量 1').fill('3');
  await dialog.getByRole('button', { name: '+ 加一箱' }).click();
  const box2 = dialog.locator('[data-box-row="1"]');
  await box2.getByLabel('宽(cm) 2').fill('30');
  await box2.getByLabel('高(cm) 2').fill('20');
  const item1 = dialog.locator('[data-item-row="0"]');
  await expect(item1.getByLabel('数量 1')).toHaveValue('0');
  await item1.getByLabel('SKU 1').fill(`SKU-${tag}`);
  await item1.getByLabel('数量 1').fill('7');
  await dialog.getByRole('button', { name: /保\s*存/ }).click();
  await expect(toast(page, '创建成功')).toBeVisible();
  const typedRow = screen.getByRole('row').filter({ hasText: typedNo });
  await expect(typedRow).toContainText('待询价');

  const stored = await api('POST', '/supply/ship/shipv2/shipment/list', { search: typedNo });
  const [typed] = rowsOf<{ boxes: { boxNo?: string; qty: number; weight?: number }[]; boxNum: number; skuNum: number; weight: number }>(stored.json);
  expect(typed.boxes).toEqual([{ boxNo: 'B1', weight: 10, qty: 3 }]);
  expect(typed.boxNum).toBe(3);
  expect(typed.skuNum).toBe(7);
  expect(typed.weight).toBe(20);

  await typedRow.getByRole('checkbox').check();
  await screen.getByRole('row').filter({ hasText: apiNo }).getByRole('checkbox').check();
  await screen.getByRole('button', { name: '创建询价批次 (2)' }).click();
  await expect(toast(page, '创建成功')).toBeVisible();

  // The batches screen opens with the new batch's detail.
  const detail = page.getByRole('dialog').filter({ hasText: '货件清单' });
  await expect(detail).toBeVisible();
  await expect(detail).toContainText(typedNo);
  await expect(detail).toContainText(apiNo);
  await expect(detail).toContainText('询价中');
  await expect(detail).toContainText('尚未广播给任何供应商');
  const batch = await batchWith(typedNo);
  expect(batch.status).toBe(1);
  expect(batch.shipmentCount).toBe(2);
});

test('broadcast to two suppliers, a quote entered for each, one accepted: nothing else is offered', async () => {
  const detail = page.getByRole('dialog').filter({ hasText: '货件清单' });
  await detail.getByRole('button', { name: '广播给供应商' }).click();
  const pick = page.getByRole('dialog').filter({ hasText: '选择供应商广播' });
  const send = pick.getByRole('button', { name: '广播给供应商' });
  await expect(send).toBeDisabled();
  await pick.getByRole('checkbox', { name: supplierA }).check();
  await pick.getByRole('checkbox', { name: supplierB }).check();
  await send.click();
  await expect(toast(page, '保存成功')).toBeVisible();
  await expect(pick).toHaveCount(0);

  const quote = async (supplier: string, fields: Record<string, string>) => {
    await detail.locator(`[data-supplier="${supplier}"]`).getByRole('button', { name: '代录报价' }).click();
    const form = page.getByRole('dialog').filter({ hasText: '代供应商录入报价' });
    await expect(form.getByLabel('渠道名')).toBeFocused();
    for (const [label, value] of Object.entries(fields)) await form.getByLabel(label, { exact: true }).fill(value);
    await form.getByRole('button', { name: '提交报价' }).click();
    await expect(form).toHaveCount(0);
  };
  await quote(supplierA, { 渠道名: '美森快船', 单价: '8.5', 总费用: '1200' });
  // Only the total typed: the quote carries the total and no other fee.
  await quote(supplierB, { 总费用: '1500' });
  await expect(detail.locator(`[data-supplier="${supplierA}"]`)).toContainText('已报价');
  const quotes = detail.getByRole('row').filter({ has: page.getByRole('button', { name: '采纳此报价' }) });
  await expect(quotes).toHaveCount(2);

  let batch = await batchWith(typedNo);
  expect(batch.status).toBe(2);
  const quoteB = batch.quotations.find((q) => q.supplierId !== supplierAId)!;
  expect(quoteB).toMatchObject({ totalFee: 1500, confirm: false });
  expect(quoteB.unitPrice).toBeUndefined();
  expect(quoteB.tax).toBeUndefined();

  await detail.getByRole('row').filter({ hasText: supplierA }).getByRole('button', { name: '采纳此报价' }).click();
  const ask = page.getByRole('dialog').filter({ hasText: '确认报价?' });
  await expect(ask).toContainText(`确认采纳 ${supplierA} 的报价?该批次将标记为已确认`);
  await expect(ask).toContainText('确认后不可调整,请确认报价无误。');
  await answer(page, '确认报价?', /确\s*认/);
  await expect(toast(page, '保存成功')).toBeVisible();

  await expect(detail).toContainText('已确认');
  await expect(detail.getByRole('row').filter({ hasText: supplierA })).toContainText('已采纳');
  await expect(detail.getByRole('button', { name: '采纳此报价' })).toHaveCount(0);
  await expect(detail.getByRole('button', { name: '代录报价' })).toHaveCount(0);
  await expect(detail.getByRole('button', { name: '撤销广播' })).toHaveCount(0);
  await expect(detail.getByRole('button', { name: '广播给供应商' })).toHaveCount(0);
  await expect(detail.getByRole('button', { name: '关闭批次' })).toHaveCount(0);

  batch = await batchWith(typedNo);
  expect(batch.status).toBe(3);
  expect(batch.quotations.filter((q) => q.confirm).map((q) => q.supplierId)).toEqual([supplierAId]);

  // The list row of a confirmed batch cannot be deleted.
  await detail.getByRole('button', { name: /关\s*闭/ }).last().click();
  await expect(detail).toHaveCount(0);
  const row = pane(page).getByRole('row').filter({ hasText: batch.orderNo });
  await expect(row).toContainText('已确认');
  await expect(row.getByRole('button', { name: '删除' })).toBeDisabled();
});

test('a purchase quote made from the confirmed batch lists its SKU lines with the accepted price', async () => {
  const batch = await batchWith(typedNo);
  const screen = await openScreen(page, '发货', 'RFQ 采购报价', 'RFQ 采购报价单');
  await screen.getByRole('button', { name: /从 RFQ Order 物化/ }).click();
  const dialog = page.getByRole('dialog').filter({ hasText: '从 RFQ Order 物化采购报价' });
  // Without the batch nothing is sent.
  await dialog.getByRole('button', { name: '物化' }).click();
  await expect(toast(page, '请填写 RFQ 订单 ID')).toBeVisible();
  await dialog.getByLabel('RFQ Order ID').fill(batch.id);
  await dialog.getByLabel('采购单号(留空自动生成)').fill(`PQ-E2E-${tag}`);
  await dialog.getByLabel('RFQ Order ID').press('Enter');
  await expect(toast(page, '保存成功')).toBeVisible();
  await expect(dialog).toHaveCount(0);
  const row = screen.getByRole('row').filter({ hasText: `PQ-E2E-${tag}` });
  await expect(row).toContainText(batch.id.slice(0, 12));
  // The boxes of both shipments: 2 of the API's and 3 of the typed one.
  await expect(row).toContainText('5');
  await row.getByRole('button', { name: '查看' }).click();
  const items = page.getByRole('dialog').filter({ hasText: '采购明细(已确认报价)' });
  const line = items.getByRole('row').filter({ hasText: `SKU-${tag}` });
  await expect(line).toHaveCount(1);
  await expect(line.getByRole('cell')).toHaveText([`SKU-${tag}`, '31', '1']);
  await items.getByRole('button', { name: /关\s*闭/ }).last().click();
});

test('closing a running batch asks first; declining keeps it running', async () => {
  const s = await api<{ id: string }>('POST', '/supply/ship/shipv2/shipment', { shipmentNo: `RS-CLOSE-${tag}`, weight: 3 });
  expect(s.status).toBeLessThan(300);
  const b = await api<{ id: string; orderNo: string }>('POST', '/supply/ship/shipv2/order', { shipmentIds: [s.json.id] });
  expect(b.status, JSON.stringify(b.json)).toBeLessThan(300);
  const screen = await openScreen(page, '发货', '询价批次', '询价批次');
  await screen.getByLabel('搜索批次号').fill(b.json.orderNo);
  await screen.getByLabel('搜索批次号').press('Enter');
  const row = screen.getByRole('row').filter({ hasText: b.json.orderNo });
  await row.getByRole('button', { name: '查看' }).click();
  const detail = page.getByRole('dialog').filter({ hasText: '货件清单' });
  await detail.getByRole('button', { name: '关闭批次' }).click();
  await answer(page, '关闭批次?', /取\s*消/);
  expect((await api<Batch>('GET', `/supply/ship/shipv2/order/${b.json.id}`)).json.status).toBe(1);
  await detail.getByRole('button', { name: '关闭批次' }).click();
  await answer(page, '关闭批次?', /确\s*认/);
  await expect(detail).toContainText('已关闭');
  await expect(detail.getByRole('button', { name: '关闭批次' })).toHaveCount(0);
  await expect(detail.getByRole('button', { name: '广播给供应商' })).toHaveCount(0);
  expect((await api<Batch>('GET', `/supply/ship/shipv2/order/${b.json.id}`)).json.status).toBe(4);
  await detail.getByRole('button', { name: /关\s*闭/ }).last().click();
});

test('a supplier channel added with 新增 is disabled without vanishing, then enabled again', async () => {
  const screen = await openScreen(page, '发货', '供应商物流(by-supplier)', '供应商物流渠道(按 supplier 维度)');
  await screen.getByRole('button', { name: '新增' }).click();
  const dialog = page.getByRole('dialog').filter({ hasText: '新增供应商物流渠道' });
  await chooseOption(page, dialog.getByLabel('供应商 ID'), `${supplierA} (${supplierAId.slice(0, 8)})`, supplierA);
  await chooseOption(page, dialog.getByLabel('渠道 ID'), `${channelName} (${channelId.slice(0, 8)})`, channelName);
  await dialog.getByLabel('渠道名').fill(`A 的${channelName}`);
  await dialog.getByRole('button', { name: /保\s*存/ }).click();
  await expect(toast(page, '保存成功')).toBeVisible();

  await screen.getByLabel('渠道名').fill(`A 的${channelName}`);
  const row = screen.getByRole('row').filter({ hasText: `A 的${channelName}` });
  await expect(row).toHaveCount(1);
  await expect(row).toContainText(supplierAId.slice(0, 12));
  await expect(row.getByText('禁', { exact: true })).toHaveCount(0);

  await row.getByRole('button', { name: '禁用' }).click();
  await answer(page, '禁用渠道?', /确\s*认/);
  await expect(row.getByText('禁', { exact: true })).toBeVisible();
  const stored = await api('POST', '/supply/ship/shipv2/transchannel/by-supplier/list', { supplierId: supplierAId });
  const [kept] = rowsOf<{ channelId: string; disable: boolean }>(stored.json);
  expect(kept).toMatchObject({ channelId, disable: true });

  await row.getByRole('button', { name: '启用' }).click();
  await expect(row.getByText('禁', { exact: true })).toHaveCount(0);
  const again = await api('POST', '/supply/ship/shipv2/transchannel/by-supplier/list', { supplierId: supplierAId });
  expect(rowsOf<{ disable: boolean }>(again.json)[0].disable).toBe(false);
});
