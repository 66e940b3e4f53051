// The purchase order workbench, the payment drawer and the finance documents walked against the
// real server: an order made with a tier quote applied; an edit that changes a line and adds one,
// which is there when the order is opened again; a row set to 0 reported and nothing saved; the
// printer host kept per warehouse; a payment requested by a purchaser who may not approve it,
// approved by the administrator; freight split and posted; a finance document made, found and paid.
import type { Browser, Locator, Page } from '@playwright/test';
import { apiAs, buyerAuth, chooseOption, env, expect, expectWorkspace, openScreen, pane, signIn, test, toast, tokensOf } from './fixtures';

test.describe.configure({ mode: 'serial' });

let page: Page;
let token = '';
let orgId = '';
const tag = Date.now().toString(36).slice(-5);
const api = apiAs(() => ({ token, orgId }));
const supplierName = `工作台供应商-${tag}`;
const warehouseName = `工作台仓-${tag}`;
const skuA = `WB-A-${tag}`;
const skuB = `WB-B-${tag}`;
let supplierId = '';
let warehouseId = '';
let productA = '';
let productB = '';
let relationId = '';
let orderId = '';

interface Line {
  id: string;
  skuId: string;
  quantity: number;
  unitPrice: number;
  supplierSkuId?: string;
  paystatus?: number;
  totalpay?: number;
}
interface Order {
  id: string;
  poNumber: string;
  poStatus: string;
  items: Line[];
}

/** Reloads the page with a business destination waiting, which the workspace opens as a tab. */
async function openPath(p: Page, path: string, heading: string): Promise<Locator> {
  await p.evaluate((x) => sessionStorage.setItem('ops-business-destination', x), path);
  await p.reload();
  await expectWorkspace(p);
  const s = pane(p);
  await expect(s.getByRole('heading', { name: heading })).toBeVisible();
  return s;
}

const skuBox = (s: Locator, row: number) => s.getByLabel('搜索 SKU / 产品名 / ASIN').nth(row);
const order = async () => (await api<Order>('GET', `/supply/purchase-orders/${orderId}`)).json;

test.beforeAll(async ({ browser }: { browser: Browser }) => {
  ({ token, orgId } = await buyerAuth());
  const supplier = await api<{ id: string }>('POST', '/supply/suppliers', { shortName: supplierName });
  expect(supplier.status).toBe(201);
  supplierId = supplier.json.id;
  const wh = await api<{ id: string }>('POST', '/supply/warehouse', { name: warehouseName, warehouseType: 'local' });
  expect(wh.status).toBe(201);
  warehouseId = wh.json.id;
  for (const [code, name] of [
    [skuA, '工作台甲'],
    [skuB, '工作台乙'],
  ]) {
    const m = await api<{ id: string }>('POST', '/supply/material', { skuCode: code, skuName: name });
    expect(m.status).toBe(201);
    if (code === skuA) productA = m.json.id;
    else productB = m.json.id;
  }
  const rel = await api<{ id: string }>('POST', '/supply/suppliers/sku-relations', { supplierId, skuId: productA, unitPrice: 12 });
  expect(rel.status).toBe(201);
  relationId = rel.json.id;
  expect((await api('POST', `/supply/suppliers/sku-relations/${relationId}/tiers`, { minQty: 100, unitPrice: 10.5 })).status).toBe(201);
  page = await browser.newPage({ baseURL: env.baseUrl, locale: 'zh-CN' });
  await signIn(page);
});

test.afterAll(async () => {
  await page?.close();
});

test('an order is created on the workbench with the tier price of its quantity', async () => {
  const s = await openPath(page, '/purchase-orders/new', '新建采购单');
  await s.getByRole('button', { name: '创建采购单' }).click();
  await expect(toast(page, '请选择供应商')).toBeVisible();

  await chooseOption(page, s.getByLabel('供应商', { exact: true }), supplierName, supplierName);
  await chooseOption(page, s.getByLabel('入库仓库', { exact: true }), warehouseName, warehouseName);
  await chooseOption(page, skuBox(s, 0), `${skuA} — 工作台甲`, skuA);
  await s.getByLabel('第 1 行数量').fill('120');
  await s.getByRole('button', { name: /阶梯报价$/ }).click();

  const quote = page.getByRole('dialog', { name: `阶梯报价 · ${supplierName}` });
  // The line's quantity is the one asked for; 120 falls in the tier from 100.
  await expect(quote.getByLabel('采购数量')).toHaveValue('120');
  await quote.getByRole('button', { name: '询价' }).click();
  await expect(quote.getByTestId('quote-result')).toContainText('10.5');
  await quote.getByRole('button', { name: '应用单价' }).click();
  await expect(quote).toBeHidden();
  await expect(s.getByLabel('第 1 行单价')).toHaveValue('10.5');
  await expect(s.getByTestId('row-subtotal').first()).toHaveText('1260.00 CNY');
  await expect(s.getByTestId('total-amount')).toContainText('1260.00 CNY');

  await s.getByRole('button', { name: '创建采购单' }).click();
  await expect(toast(page, /^采购单已创建: PO-/)).toBeVisible();

  const list = await api<{ items?: Order[] } | Order[]>('GET', `/supply/purchase-orders?supplierId=${supplierId}`);
  const rows = Array.isArray(list.json) ? list.json : (list.json.items ?? []);
  expect(rows).toHaveLength(1);
  orderId = rows[0].id;
  const made = await order();
  expect(made.poStatus).toBe('draft');
  expect(made.items).toMatchObject([{ skuId: productA, quantity: 120, unitPrice: 10.5, supplierSkuId: relationId }]);
});

test('an edit changes a line and adds one; the added line is there when the order is opened again', async () => {
  let s = await openPath(page, `/purchase-orders/${orderId}/edit`, '编辑采购单');
  await expect(s.getByTestId('po-status')).toHaveText('draft');
  await expect(skuBox(s, 0)).toBeDisabled();
  await expect(s.getByRole('button', { name: /删除行$/ })).toBeDisabled();
  await s.getByLabel('第 1 行数量').fill('100');
  await s.getByRole('button', { name: /添加行$/ }).click();
  await chooseOption(page, skuBox(s, 1), `${skuB} — 工作台乙`, skuB);
  await s.getByLabel('第 2 行数量').fill('3');
  await s.getByLabel('第 2 行单价').fill('7');
  await s.getByLabel('第 2 行备注').fill('加急');
  await expect(s.getByTestId('total-qty')).toContainText('103');
  await s.getByRole('button', { name: '保存修改' }).click();
  await expect(toast(page, '采购单已更新')).toBeVisible();

  const saved = await order();
  expect(saved.items.map((l) => [l.skuId, l.quantity, l.unitPrice])).toEqual([
    [productA, 100, 10.5],
    [productB, 3, 7],
  ]);

  s = await openPath(page, `/purchase-orders/${orderId}/edit`, '编辑采购单');
  await expect(s.getByLabel('第 2 行数量')).toHaveValue('3');
  await expect(s.getByLabel('第 2 行备注')).toHaveValue('加急');
  await expect(skuBox(s, 1)).toBeDisabled();

  // A loaded row set to 0 is reported by its row; nothing reaches the server.
  await s.getByLabel('第 1 行数量').fill('90');
  await s.getByLabel('第 2 行数量').fill('0');
  await s.getByRole('button', { name: '保存修改' }).click();
  await expect(toast(page, `第 2 行 ${skuB}: 数量须为大于 0 的整数;未保存任何修改`)).toBeVisible();
  expect((await order()).items.map((l) => l.quantity)).toEqual([100, 3]);
});

test('the printer host is kept per warehouse beside the enterprise default', async () => {
  const s = await openPath(page, `/purchase-orders/${orderId}/edit`, '编辑采购单');
  await s.getByRole('button', { name: /打印 IP$/ }).click();
  let dialog = page.getByRole('dialog', { name: '维护菜鸟云打印服务器 IP' });
  await chooseOption(page, dialog.getByLabel('仓库(可选 — 缺省为企业默认)'), warehouseName, warehouseName);
  await dialog.getByLabel('打印机电脑 IP').fill('');
  await dialog.getByRole('button', { name: '确认' }).click();
  await expect(toast(page, '请填写打印机电脑 IP')).toBeVisible();
  await dialog.getByLabel('打印机电脑 IP').fill(' 10.0.0.7 ');
  await dialog.getByText('80*60').click();
  await dialog.getByRole('button', { name: '确认' }).click();
  await expect(toast(page, '打印 IP 已保存')).toBeVisible();
  await expect(dialog).toBeHidden();
  expect((await api('GET', `/supply/purchase-orders/print-ip?warehouseId=${warehouseId}`)).json).toMatchObject({ ip: '10.0.0.7', paper: '80' });

  // Opened again: the enterprise default first, then the warehouse's own when it is chosen.
  const fallback = await api<{ ip?: string } | undefined>('GET', '/supply/purchase-orders/print-ip');
  await s.getByRole('button', { name: /打印 IP$/ }).click();
  dialog = page.getByRole('dialog', { name: '维护菜鸟云打印服务器 IP' });
  await expect(dialog.getByLabel('打印机电脑 IP')).toHaveValue(fallback.json?.ip ?? '127.0.0.1');
  await chooseOption(page, dialog.getByLabel('仓库(可选 — 缺省为企业默认)'), warehouseName, warehouseName);
  await expect(dialog.getByLabel('打印机电脑 IP')).toHaveValue('10.0.0.7');
  await expect(dialog.getByRole('radio', { name: '80*60' })).toBeChecked();
  await dialog.getByRole('button', { name: '取消' }).click();
});

/** The administrator's page, for what a purchaser may not do. */
async function adminPage(browser: Browser): Promise<Page> {
  const p = await browser.newPage({ baseURL: env.baseUrl, locale: 'zh-CN' });
  await signIn(p, env.admin.username, env.admin.password);
  return p;
}

test('a payment requested by a purchaser waits for review, which only the administrator may give', async ({ browser }) => {
  // A colleague in the purchasing role: read, write and act, no approve.
  const admin = await tokensOf(env.admin.username, env.admin.password);
  const asAdmin = apiAs(() => ({ token: String(admin.access_token), orgId: String(admin.org_id) }));
  const purchaser = { username: `wbbuyer${tag}`, password: 'Wb-buyer-pass-1' };
  expect((await asAdmin('POST', '/admin/users', { ...purchaser, displayName: '采购甲', products: ['supply'], role: 'buyer' })).status).toBeLessThan(300);
  for (const v of ['submit', 'approve']) expect((await asAdmin('POST', `/supply/purchase-orders/${orderId}/${v}`, {})).status).toBe(200);
  const lineA = (await order()).items[0].id;

  const p = await browser.newPage({ baseURL: env.baseUrl, locale: 'zh-CN' });
  await signIn(p, purchaser.username, purchaser.password);
  const s = await openPath(p, `/purchase-orders/${orderId}/edit`, '编辑采购单');
  await s.getByRole('button', { name: /付款$/ }).click();
  const drawer = p.getByRole('dialog', { name: '采购付款工作台' });
  const card = drawer.locator(`[data-tab="pay"] [data-line="${lineA}"]`);
  await expect(card).toContainText(`SKU ${skuA}`);
  await expect(card.getByRole('button', { name: '直接付款' })).toBeDisabled();
  // The number field takes no letters; nothing typed at all is refused the same way.
  await card.getByRole('button', { name: '申请付款' }).click();
  await expect(toast(p, '请填写付款金额')).toBeVisible();
  await card.getByLabel('货款').fill('300');
  await card.getByRole('button', { name: '申请付款' }).click();
  await expect(toast(p, '付款申请已提交(待审核)')).toBeVisible();
  await expect(card).toContainText('待审核');

  await drawer.getByRole('tab', { name: '付款记录' }).click();
  const record = drawer.locator(`[data-tab="records"] [data-line="${lineA}"] [data-payment]`);
  await expect(record).toContainText('¥300');
  await expect(record).toContainText('待审核');
  await expect(record.getByRole('button', { name: '通过' })).toBeDisabled();
  await p.close();

  const a = await adminPage(browser);
  const sa = await openPath(a, `/purchase-orders/${orderId}/edit`, '编辑采购单');
  await sa.getByRole('button', { name: /付款$/ }).click();
  const d2 = a.getByRole('dialog', { name: '采购付款工作台' });
  await d2.getByRole('tab', { name: '付款记录' }).click();
  const rec2 = d2.locator(`[data-tab="records"] [data-line="${lineA}"] [data-payment]`);
  await rec2.getByRole('button', { name: '通过' }).click();
  await expect(toast(a, '已通过')).toBeVisible();
  await expect(rec2).toContainText('已通过');
  await expect(rec2.getByRole('button', { name: '通过' })).toHaveCount(0);
  const paid = (await order()).items[0];
  expect(paid.totalpay).toBe(300);
  expect(paid.paystatus).toBe(2);
  await a.close();
});

test('freight split by the server and posted as freight payments from the workbench dialog', async ({ browser }) => {
  const a = await adminPage(browser);
  const s = await openPath(a, `/purchase-orders/${orderId}/edit`, '编辑采购单');
  await s.getByRole('button', { name: /运费分摊$/ }).click();
  const dialog = a.getByRole('dialog', { name: '运费分摊' });
  await expect(dialog.getByRole('button', { name: '确认' })).toBeDisabled();
  await dialog.getByRole('button', { name: '分摊运费' }).click();
  await expect(toast(a, '请填写总运费')).toBeVisible();
  await dialog.getByLabel('订单总运费').fill('100');
  const asked = a.waitForRequest((r) => r.url().endsWith('/supply/purchase/share') && r.method() === 'POST');
  await dialog.getByRole('button', { name: '分摊运费' }).click();
  // No weights typed: only the lines go, the server splits by amount (1050 and 21).
  expect(JSON.parse((await asked).postData() ?? '{}')).toEqual({ totalFee: 100, lines: (await order()).items.map((l) => ({ poItemId: l.id })) });
  await expect(toast(a, '已计算分摊')).toBeVisible();
  const fees = dialog.getByRole('row').filter({ hasText: '¥' });
  await expect(fees).toHaveCount(2);
  await dialog.getByRole('button', { name: '确认' }).click();
  await expect(toast(a, '分摊运费已作为 ship 付款入账')).toBeVisible();
  await expect(dialog).toBeHidden();

  const lines = (await order()).items;
  let shipped = 0;
  for (const l of lines) {
    const pays = (await api<{ projectKind: string; amount: number; auditStatus: number }[]>('GET', `/supply/purchase-orders/items/${l.id}/payments`)).json;
    shipped += pays.filter((x) => x.projectKind === 'ship').reduce((t, x) => t + x.amount, 0);
  }
  expect(Math.round(shipped * 100)).toBe(10000);
  await a.close();
});

test('a finance document is created, found by the search, paid, and then offers no further payment', async () => {
  // Opened from the rail, as a person finds it.
  const s = await openScreen(page, '采购', '采购财务', '采购财务单据');
  await s.getByRole('button', { name: /新建单据$/ }).click();
  const dialog = page.getByRole('dialog', { name: '新建采购财务单据' });
  await dialog.getByLabel('金额').fill('0');
  await dialog.getByRole('button', { name: '创建' }).click();
  await expect(toast(page, '金额必须大于 0')).toBeVisible();
  await chooseOption(page, dialog.getByLabel('供应商', { exact: true }), supplierName, supplierName);
  const poNumber = (await order()).poNumber;
  await dialog.getByLabel('关联采购单 ID / 单号').fill(poNumber);
  await dialog.getByLabel('金额').fill('250');
  await dialog.getByRole('button', { name: '创建' }).click();
  await expect(toast(page, '财务单据已创建')).toBeVisible();
  await expect(dialog).toBeHidden();

  await s.getByLabel('搜索单据号/采购单/供应商').fill(supplierName.toLowerCase());
  const row = s.getByRole('row').filter({ hasText: supplierName });
  await expect(row).toHaveCount(1);
  await expect(row).toContainText(poNumber);
  await expect(row).toContainText('采购发票');
  await expect(row).toContainText('未付款');
  await s.getByLabel('搜索单据号/采购单/供应商').press('Enter');
  await expect(row).toHaveCount(1);

  await row.getByRole('button', { name: '记录付款' }).click();
  let pay = page.getByRole('dialog', { name: /^记录付款 — / });
  await expect(pay).toContainText('单据金额 250 CNY · 已付 0');
  await pay.getByLabel('付款金额').fill('100');
  await pay.getByRole('button', { name: '确认付款' }).click();
  await expect(toast(page, '付款已记录')).toBeVisible();
  await expect(row).toContainText('部分付款');
  await row.getByRole('button', { name: '记录付款' }).click();
  pay = page.getByRole('dialog', { name: /^记录付款 — / });
  await pay.getByLabel('付款金额').fill('150');
  await pay.getByRole('button', { name: '确认付款' }).click();
  await expect(toast(page, '付款已记录')).toBeVisible();
  await expect(row).toContainText('已付清');
  await expect(row.getByRole('button', { name: '记录付款' })).toBeDisabled();
});
