// A sandbox 1688 account from grant to purchase order: authorised through the sandbox's grant page
// (the code read from its return page and pasted back with the kept state), its orders synced, one
// bound to a purchase line with its track captured and then unbound, and one order imported into a
// purchase order after the refusal named its unmapped offer.
import type { Browser, Page } from '@playwright/test';
import { apiAs, buyerAuth, chooseOption, expect, pane, signedInPage, test, toast } from './fixtures';

test.describe.configure({ mode: 'serial' });

let page: Page;
let token = '';
let orgId = '';
const tag = Date.now().toString(36).slice(-5).toUpperCase();
const api = apiAs(() => ({ token, orgId }));
// The 1688 items share a prefix ("1688 订单", "1688 订单导入"): matched exactly.
async function openScreen(p: Page, item: string, heading: string) {
  await p.getByRole('navigation', { name: '导航' }).getByRole('button', { name: '采购', exact: true }).hover();
  await p.getByRole('menu', { name: '采购' }).getByRole('menuitem', { name: item, exact: true }).click();
  const s = pane(p);
  await expect(s.getByRole('heading', { name: heading })).toBeVisible();
  return s;
}

const kAccount = 'sandbox_buyer_02';
const kAccountName = '沙箱买家二号';
const supplierName = `1688供应商-${tag}`;
const warehouseName = `1688收货仓-${tag}`;
const poNumber = `PO-1688-${tag}`;
let supplierId = '';
let skuId = '';
let credentialId = '';

interface Order {
  id: string;
  orderId: string;
  status: string;
  credentialId: string;
}

test.beforeAll(async ({ browser }: { browser: Browser }) => {
  ({ token, orgId } = await buyerAuth());
  const sup = await api<{ id: string }>('POST', '/supply/suppliers', { shortName: supplierName });
  expect(sup.status).toBe(201);
  supplierId = sup.json.id;
  expect((await api('POST', '/supply/warehouse', { name: warehouseName, warehouseType: 'local' })).status).toBe(201);
  const sku = await api<{ id: string }>('POST', '/supply/material', { sku: `ALI-${tag}`, productName: `1688 采购品 ${tag}` });
  expect(sku.status).toBe(201);
  skuId = sku.json.id;
  const po = await api('POST', '/supply/purchase-orders', { supplierId, poNumber, currencyCode: 'CNY', items: [{ skuId, quantity: 2, unitPrice: 5 }] });
  expect(po.status).toBe(201);
  page = await signedInPage(browser);
});

test.afterAll(async () => {
  await page?.close();
});

async function ordersOfAccount(): Promise<Order[]> {
  const r = await api<Order[]>('GET', `/supply/alibaba/orders?credentialId=${encodeURIComponent(credentialId)}`);
  expect(r.status).toBe(200);
  return r.json;
}

test('an account is authorised through the grant page with the state the page kept', async () => {
  const s = await openScreen(page, '1688 授权', '1688 账号授权');
  const popup = page.waitForEvent('popup');
  await s.getByRole('button', { name: '授权 1688' }).click();
  const grant = await popup;
  await grant.getByLabel(`${kAccountName} (${kAccount})`).check();
  await grant.getByRole('button', { name: '同意授权' }).click();
  const code = (await grant.getByTestId('code').textContent())?.trim() ?? '';
  expect(code).toMatch(/^[0-9a-f]+$/);
  // The return page carries the state the page was given; the dialog shows the same, read-only.
  const returned = new URL(grant.url()).searchParams.get('state');
  await grant.close();

  const dialog = page.getByRole('dialog', { name: '填写授权 code' });
  const state = dialog.getByLabel('state');
  await expect(state).toHaveValue(returned ?? '-');
  await expect(state).toHaveAttribute('readonly', '');
  await dialog.getByRole('button', { name: '提交' }).click();
  await expect(toast(page, '请输入授权 code')).toBeVisible();
  await dialog.getByLabel('授权 code').fill(`  ${code}  `);
  await dialog.getByLabel('授权 code').press('Enter');
  await expect(toast(page, `已保存(mock 模式): ${kAccount}`)).toBeVisible();
  await expect(dialog).toBeHidden();
  const row = s.getByRole('row').filter({ hasText: kAccount });
  await expect(row).toContainText(kAccountName);
  await expect(row).toContainText('mock');
  await expect(row).toContainText('从未');
  await expect(s.getByTestId('sandbox-tag')).toBeVisible();

  const creds = await api<{ id: string; accountId: string }[]>('GET', '/supply/alibaba/credentials');
  credentialId = creds.json.find((c) => c.accountId === kAccount)!.id;
  // The code was single-use: handing it in again is refused.
  expect((await api('POST', '/supply/alibaba/oauth/callback', { code, state: returned })).status).toBe(400);
});

test('the account\'s orders are synced and listed, the two waiting sub-states as their codes', async () => {
  const s = await openScreen(page, '1688 订单', '1688 订单');
  await s.getByRole('button', { name: '同步订单' }).click();
  await expect(toast(page, '请先选择要同步的 1688 账号')).toBeVisible();
  await chooseOption(page, s.getByLabel('选择 1688 账号'), kAccountName);
  await expect(s.getByTestId('sandbox-tag')).toBeVisible();
  await s.getByRole('button', { name: '同步订单' }).click();
  await expect(toast(page, /^mock: 拉取 [1-9]\d* 单 \/ 入库 [1-9]\d*$/)).toBeVisible();

  const orders = await ordersOfAccount();
  const takeIn = orders.find((o) => o.status === 'waitlogisticstakein')!;
  const unpaid = orders.find((o) => o.status === 'waitbuyerpay')!;
  const search = s.getByLabel('搜索订单号 / 买家 / 卖家');
  await search.fill(takeIn.orderId);
  await expect(s.getByRole('row').filter({ hasText: takeIn.orderId })).toContainText('waitlogisticstakein');
  await search.fill(unpaid.orderId);
  await expect(s.getByRole('row').filter({ hasText: unpaid.orderId })).toContainText('待付款');
});

test('a purchase line is bound to a 1688 order, its track captured, then unbound', async () => {
  const order = (await ordersOfAccount()).find((o) => o.status === 'waitbuyerreceive')!;
  const s = await openScreen(page, '1688 订单绑定', '1688 SKU 绑定');
  await expect(s.getByText('请在左侧选择一条采购明细行')).toBeVisible();
  await chooseOption(page, s.getByLabel('供应商'), supplierName, supplierName);
  await chooseOption(page, s.getByLabel('采购单'), `${poNumber} · draft`);
  await s.getByRole('row').filter({ hasText: `ALI-${tag}` }).click();
  await expect(s.getByText(`当前明细行: ALI-${tag}`)).toBeVisible();

  await s.getByRole('button', { name: '绑定到 1688 订单' }).click();
  await expect(toast(page, '请填写 1688 订单号')).toBeVisible();
  await s.getByLabel('1688 订单号').fill(` ${order.orderId} `);
  await s.getByRole('button', { name: '绑定到 1688 订单' }).click();
  await expect(toast(page, '已绑定 1688 订单')).toBeVisible();
  await expect(s.getByTestId('bound-order')).toHaveText(order.orderId);
  await expect(s.getByText('物流刷新: 从未')).toBeVisible();

  await s.getByRole('button', { name: '抓取物流' }).click();
  await expect(toast(page, '已抓取物流信息')).toBeVisible();
  const track = s.getByTestId('track');
  await expect(track.locator('li').first()).toBeVisible();
  await expect(s.getByText('物流刷新: 从未')).toBeHidden();

  const lines = await api<{ items: { id: string }[] }[]>('GET', `/supply/purchase-orders?supplierId=${supplierId}`);
  const po = await api<{ items: { id: string }[] }>('GET', `/supply/purchase-orders/${(lines.json as unknown as { id: string }[])[0].id}`);
  const lineId = po.json.items[0].id;
  const held = await api<{ alibabaOrderid: string; alibabaAuth: string; logisticsStatus: unknown }>('GET', `/supply/alibaba/entry/${lineId}/alibaba`);
  expect(held.json.alibabaOrderid).toBe(order.orderId);
  expect(held.json.alibabaAuth).toBe(credentialId);
  expect(held.json.logisticsStatus).toBeTruthy();

  await s.getByRole('button', { name: '解绑' }).click();
  await page.getByRole('dialog', { name: '解除绑定?' }).getByRole('button', { name: '确认' }).click();
  await expect(toast(page, '已解绑')).toBeVisible();
  await expect(track).toBeHidden();
  await expect(s.getByRole('button', { name: '绑定到 1688 订单' })).toBeVisible();
  expect((await api('GET', `/supply/alibaba/entry/${lineId}/alibaba`)).json).toEqual({});
});

test('an order with an unmapped offer is refused by name, then imported once mapped and opened', async () => {
  const orders = await ordersOfAccount();
  const order = orders.find((o) => o.status === 'success')!;
  const detail = await api<{ items: { offerId: string }[] }>('GET', `/supply/alibaba/orders/${order.id}`);
  const offers = [...new Set(detail.json.items.map((i) => i.offerId))];

  const s = await openScreen(page, '1688 订单导入', '导入 1688 订单');
  await expect(s.getByTestId('sandbox-tag')).toBeVisible();
  await s.getByLabel('搜索订单号 / 买家 / 卖家').fill(order.orderId);
  const row = s.getByRole('row').filter({ hasText: order.orderId });
  await expect(row).toContainText('交易成功');
  await row.getByRole('checkbox').check();
  await s.getByRole('button', { name: '生成采购单' }).click();
  const dialog = page.getByRole('dialog', { name: '生成采购单' });
  await dialog.getByRole('button', { name: '生成' }).click();
  await expect(toast(page, '请选择供应商')).toBeVisible();
  await chooseOption(page, dialog.getByLabel('供应商'), supplierName, supplierName);
  await chooseOption(page, dialog.getByLabel('仓库'), warehouseName, warehouseName);
  await dialog.getByRole('button', { name: '生成' }).click();
  const refused = dialog.getByTestId('import-refused');
  await expect(refused).toContainText(order.orderId);
  await expect(refused).toContainText(`商品 offer 未映射到 SKU: ${offers[0]}`);

  for (const offerId of offers) expect((await api('POST', '/supply/alibaba/products', { credentialId, offerId, skuId })).status).toBe(201);
  await dialog.getByRole('button', { name: '生成' }).click();
  await expect(toast(page, '已生成 1 张采购单')).toBeVisible();
  const created = dialog.getByTestId('import-created');
  await expect(created).toContainText(order.orderId);
  const made = (await api<{ id: string; poNumber: string; notes: string; poStatus: string }[]>('GET', `/supply/purchase-orders?supplierId=${supplierId}`)).json.find(
    (p) => p.notes === `1688 订单 ${order.orderId}`,
  )!;
  expect(made.poStatus).toBe('draft');
  await created.getByRole('link', { name: made.poNumber }).click();
  const editor = pane(page);
  await expect(editor.getByRole('heading', { name: '编辑采购单' })).toBeVisible();
  await expect(editor.getByLabel('PO 号(留空自动生成)')).toHaveValue(made.poNumber);
  await expect(editor.getByLabel('备注', { exact: true })).toHaveValue(`1688 订单 ${order.orderId}`);
  await expect(editor.getByLabel('第 1 行数量')).toBeVisible();

  // Imported orders are bound: a second import is refused.
  const again = await api<{ refused: { orderId: string; reason: string }[] }>('POST', '/supply/alibaba/orders/import', { orderIds: [order.id], supplierId });
  expect(again.status).toBe(400);
  expect(again.json.refused[0].reason).toBe('订单已绑定采购明细行');
});
