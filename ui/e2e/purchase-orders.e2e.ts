// The purchase order list walked against the real server: a quick-created order submitted, approved,
// sent and partly received on the dialog (部分入库), its receipt in the line's arrival drawer; a partial
// receipt seen as 在途 and 可用 on 当前库存 and a return beside it in 到货; a batch
// approval of exactly the two orders shown; a batch payment of the selected order; a colleague
// without the approve scope and a read-only one see no 通过; a share to a colleague shown in the
// share dialog and revoked.
import type { Browser, Page } from '@playwright/test';
import { apiAs, buyerAuth, chooseOption, env, expect, openScreen, signedInPage, signIn, test, toast, tokensOf } from './fixtures';

test.describe.configure({ mode: 'serial' });

let page: Page;
let token = '';
let orgId = '';
const tag = Date.now().toString(36).slice(-5);
const api = apiAs(() => ({ token, orgId }));

let supplierName = '';
let supplierId = '';
let warehouseName = '';
let skuCode = '';
let skuId = '';

const kHeading = '采购单';
const open = (p: Page) => openScreen(p, '采购', '采购订单', kHeading);

test.beforeAll(async ({ browser }: { browser: Browser }) => {
  ({ token, orgId } = await buyerAuth());
  supplierName = `采购供应商-${tag}`;
  const sup = await api<{ id: string }>('POST', '/supply/suppliers', { shortName: supplierName });
  expect(sup.status).toBe(201);
  supplierId = sup.json.id;
  warehouseName = `采购收货仓-${tag}`;
  expect((await api('POST', '/supply/warehouse', { name: warehouseName, warehouseType: 'local' })).status).toBe(201);
  skuCode = `POE2E-${tag}`;
  const sku = await api<{ id: string }>('POST', '/supply/material', { sku: skuCode, productName: `采购测试品 ${tag}` });
  expect(sku.status).toBe(201);
  skuId = sku.json.id;
  page = await signedInPage(browser);
});

test.afterAll(async () => {
  await page?.close();
});

/** An order made and moved on through the API, for the walks that start further on. */
async function orderVia(poNumber: string, steps: ('submit' | 'approve' | 'send')[] = []): Promise<string> {
  const made = await api<{ id: string }>('POST', '/supply/purchase-orders', { supplierId, poNumber, currencyCode: 'CNY', items: [{ skuId, quantity: 3, unitPrice: 1 }] });
  expect(made.status).toBe(201);
  for (const s of steps) expect((await api('POST', `/supply/purchase-orders/${made.json.id}/${s}`, s === 'approve' ? { comment: '' } : undefined)).status).toBeLessThan(300);
  return made.json.id;
}

async function search(s: ReturnType<Page['locator']>, text: string) {
  await s.getByLabel('搜索PO 号').fill(text);
}

test('quick create → submit → approve → send → part received on the dialog; the receipt shows in the arrival drawer', { tag: '@walk' }, async () => {
  const s = await open(page);
  const po = `PO-Q-${tag}`;
  await s.getByRole('button', { name: /快速新建$/ }).click();
  const dialog = page.getByRole('dialog', { name: '新建采购单' });
  await chooseOption(page, dialog.getByLabel('供应商 *'), supplierName, supplierName);
  await dialog.getByLabel('PO 号(留空自动生成)').fill(po);
  const first = dialog.getByRole('group', { name: '第 1 行' });
  await first.getByLabel('SKU ID').fill(skuId);
  await first.getByLabel('数量').fill('10');
  await first.getByLabel('单价').fill('2.5');
  // A second line left at quantity 0 is dropped, not refused.
  await dialog.getByRole('button', { name: /添加$/ }).click();
  const second = dialog.getByRole('group', { name: '第 2 行' });
  await second.getByLabel('SKU ID').fill(skuId);
  await second.getByLabel('数量').fill('0');
  await dialog.getByRole('button', { name: '创建' }).click();
  await expect(toast(page, '采购单已创建')).toBeVisible();
  await expect(dialog).toBeHidden();

  await search(s, po);
  const row = s.getByRole('row').filter({ hasText: po });
  await expect(row).toContainText('草稿');
  await expect(row).toContainText('10 / 0');
  await expect(row).toContainText('25 CNY');

  await row.getByRole('button', { name: '提交' }).click();
  await expect(toast(page, 'submit 成功')).toBeVisible();
  await expect(row).toContainText('待审批');

  await row.getByRole('button', { name: '通过' }).click();
  const prompt = page.getByRole('dialog', { name: '审批意见(可选)' });
  await prompt.getByRole('textbox').fill('同意');
  await prompt.getByRole('button', { name: '确认' }).click();
  await expect(toast(page, 'approve 成功')).toBeVisible();
  await expect(row).toContainText('已批准');

  await row.getByRole('button', { name: '发送' }).click();
  await expect(toast(page, 'send 成功')).toBeVisible();
  await expect(row).toContainText('已发送');

  await row.getByRole('button', { name: '入库' }).click();
  const receive = page.getByRole('dialog', { name: `采购收货 / 退货 · ${po}` });
  const line = receive.getByRole('group', { name: `SKU ${skuCode}` });
  await expect(line).toContainText('订购 10 / 已收 0');
  await receive.getByRole('button', { name: '确认收货' }).click();
  await expect(toast(page, '请至少为一行填写收货数量')).toBeVisible();
  await line.getByLabel('数量').fill('4');
  await chooseOption(page, line.getByLabel('仓库'), warehouseName, warehouseName);
  await receive.getByRole('button', { name: '确认收货' }).click();
  await expect(toast(page, '收货成功')).toBeVisible();
  await expect(receive).toBeHidden();
  await expect(row).toContainText('部分入库');
  await expect(row).toContainText('10 / 4');

  const held = (await api<{ poStatus: string; items: { totalin: number }[] }[]>('GET', `/supply/purchase-orders?status=partial`)).json.find((o) => (o as unknown as { poNumber: string }).poNumber === po);
  expect(held?.items[0].totalin).toBe(4);

  // The detail drawer lists the line; its arrival drawer shows the receipt.
  await row.getByRole('button', { name: '明细 / 记录' }).click();
  const detail = page.getByRole('dialog', { name: `采购单明细 · ${po}` });
  const lineRow = detail.getByRole('row').filter({ hasText: skuCode });
  await expect(lineRow).toContainText('4');
  await lineRow.getByRole('button', { name: '到货' }).click();
  const arrivals = page.getByRole('dialog', { name: `入库记录 · ${skuCode}` });
  const card = arrivals.getByRole('article', { name: '收货' });
  await expect(card).toHaveCount(1);
  await expect(card).toContainText('数量: 4');
  await expect(card).toContainText(warehouseName);
  await arrivals.locator('.ant-drawer-footer').getByRole('button', { name: '关闭' }).click();
  // Logistics belong to an area not built yet: the drawer offers the manual binding, the binding is refused honestly.
  await lineRow.getByRole('button', { name: '物流' }).click();
  const logistics = page.getByRole('dialog', { name: `物流记录 · ${skuCode}` });
  await expect(logistics).toContainText('手动保存运单号 / 1688 订单号:');
  await logistics.getByRole('button', { name: '确定' }).click();
  await expect(toast(page, '输入 1688 订单号')).toBeVisible();
  await logistics.locator('.ant-drawer-footer').getByRole('button', { name: '关闭' }).click();
  // Assembly: no BOM yet, then the component added on the server shows under the root after 查询.
  await lineRow.getByRole('button', { name: '组装' }).click();
  const assembly = page.getByRole('dialog', { name: `组装信息 · ${skuCode}` });
  await expect(assembly).toContainText('该 SKU 无 BOM 组装结构');
  const part = await api<{ id: string }>('POST', '/supply/material', { sku: `POPART-${tag}`, productName: `组件 ${tag}` });
  expect(part.status).toBe(201);
  expect((await api('POST', '/supply/bom/components', { parentSkuId: skuId, childSkuId: part.json.id, quantity: 2, wastePct: 5 })).status).toBe(201);
  await assembly.getByRole('button', { name: '查询' }).click();
  const component = assembly.getByRole('row').filter({ hasText: `└ POPART-${tag}` });
  await expect(component.getByRole('cell')).toHaveText([`└ POPART-${tag}`, `组件 ${tag}`, 'assembly', '2', '5%']);
  await expect(assembly.getByRole('row').filter({ hasText: `采购测试品 ${tag}` }).getByRole('cell').nth(2)).toHaveText('main');
  await assembly.locator('.ant-drawer-footer').getByRole('button', { name: '关闭' }).click();
  await page.keyboard.press('Escape');
  await expect(detail).toBeHidden();
});

test('a partial receipt shows 在途 and 可用 on 当前库存; a return one unit back shows beside the receipt in 到货', async () => {
  const whName = `采购在途仓-${tag}`;
  const wh = await api<{ id: string }>('POST', '/supply/warehouse', { name: whName, warehouseType: 'local' });
  expect(wh.status).toBe(201);
  const code = `POTR-${tag}`;
  const sku = await api<{ id: string }>('POST', '/supply/material', { sku: code, productName: `在途测试品 ${tag}` });
  expect(sku.status).toBe(201);
  const po = `PO-T-${tag}`;
  const made = await api<{ id: string }>('POST', '/supply/purchase-orders', {
    supplierId,
    poNumber: po,
    currencyCode: 'CNY',
    warehouseId: wh.json.id,
    items: [{ skuId: sku.json.id, quantity: 10, unitPrice: 1 }],
  });
  expect(made.status).toBe(201);
  for (const step of ['submit', 'approve', 'send']) expect((await api('POST', `/supply/purchase-orders/${made.json.id}/${step}`, {})).status).toBe(200);

  // The list, open since the first walk, is read again to show the order made meanwhile.
  const s = await open(page);
  await s.getByRole('button', { name: /刷新$/ }).click();
  await search(s, po);
  const row = s.getByRole('row').filter({ hasText: po });
  await row.getByRole('button', { name: '入库' }).click();
  const receive = page.getByRole('dialog', { name: `采购收货 / 退货 · ${po}` });
  const line = receive.getByRole('group', { name: `SKU ${code}` });
  await line.getByLabel('数量').fill('4');
  await receive.getByRole('button', { name: '确认收货' }).click();
  await expect(toast(page, '收货成功')).toBeVisible();
  await expect(row).toContainText('部分入库');

  // Current stock: 6 still expected (在途), 4 arrived and available (可用), in the order's warehouse.
  const current = await openScreen(page, '仓库', '当前库存', '当前库存');
  const find = async () => {
    await current.getByLabel('搜索 SKU / 名称 / 卖家SKU').fill(code);
    await current.getByLabel('搜索 SKU / 名称 / 卖家SKU').press('Enter');
    const stock = current.getByRole('row').filter({ hasText: code });
    await expect(stock).toHaveCount(1);
    await expect(stock).toContainText(whName);
    return stock;
  };
  let stock = await find();
  await expect(stock.getByRole('cell').nth(4)).toHaveText('6');
  await expect(stock.getByRole('cell').nth(8)).toHaveText('4');

  // One unit goes back to the supplier: available 3, expected 7 again.
  const list = await open(page);
  await search(list, po);
  const again = list.getByRole('row').filter({ hasText: po });
  await again.getByRole('button', { name: '入库' }).click();
  await receive.getByRole('tab', { name: '退货出库' }).click();
  await receive.getByRole('group', { name: `SKU ${code}` }).getByLabel('数量').fill('1');
  await receive.getByRole('button', { name: '确认退货' }).click();
  await expect(toast(page, '退货成功')).toBeVisible();
  await expect(again).toContainText('10 / 3');

  await again.getByRole('button', { name: '明细 / 记录' }).click();
  const detail = page.getByRole('dialog', { name: `采购单明细 · ${po}` });
  await detail.getByRole('row').filter({ hasText: code }).getByRole('button', { name: '到货' }).click();
  const arrivals = page.getByRole('dialog', { name: `入库记录 · ${code}` });
  await expect(arrivals.getByRole('article', { name: '收货' })).toContainText('数量: 4');
  await expect(arrivals.getByRole('article', { name: '退货' })).toContainText('数量: 1');
  await arrivals.locator('.ant-drawer-footer').getByRole('button', { name: '关闭' }).click();
  await page.keyboard.press('Escape');
  await expect(detail).toBeHidden();

  await openScreen(page, '仓库', '当前库存', '当前库存');
  stock = await find();
  await expect(stock.getByRole('cell').nth(4)).toHaveText('7');
  await expect(stock.getByRole('cell').nth(8)).toHaveText('3');
});

test('batch approve sends exactly the two pending orders shown', async () => {
  const prefix = `PO-B-${tag}`;
  const a = await orderVia(`${prefix}-1`, ['submit']);
  const b = await orderVia(`${prefix}-2`, ['submit']);
  const untouched = await orderVia(`PO-C-${tag}`, ['submit']);
  const s = await open(page);
  await page.getByRole('button', { name: /刷新$/ }).click();
  await search(s, prefix);
  await expect(s.getByRole('row').filter({ hasText: prefix })).toHaveCount(2);
  await s.getByRole('columnheader').getByRole('checkbox').check();
  await expect(s.getByText('已选 2 项')).toBeVisible();
  await s.getByRole('button', { name: '批量审核' }).click();
  await expect(toast(page, '批量审核完成')).toBeVisible();
  await expect(s.getByText('已选 2 项')).toBeHidden();
  await expect(s.getByRole('row').filter({ hasText: prefix }).filter({ hasText: '已批准' })).toHaveCount(2);
  for (const [id, status] of [
    [a, 'approved'],
    [b, 'approved'],
    [untouched, 'pending'],
  ]) {
    expect((await api<{ poStatus: string }>('GET', `/supply/purchase-orders/${id}`)).json.poStatus).toBe(status);
  }
});

test('batch pay from the selection pays the selected order in full; 付款 opens its payment workbench', async () => {
  const po = `PO-Y-${tag}`;
  const id = await orderVia(po, ['submit', 'approve']);
  const s = await open(page);
  await page.getByRole('button', { name: /刷新$/ }).click();
  await search(s, po);
  const row = s.getByRole('row').filter({ hasText: po });
  const chip = row.locator('[data-payment]');
  await expect(chip).toHaveText('unpaid');
  await row.getByRole('checkbox').check();
  await s.getByRole('button', { name: '批量付款' }).click();
  await expect(toast(page, '批量付款完成')).toBeVisible();
  await expect(s.getByText('已选 1 项')).toBeHidden();
  await expect(chip).toHaveText('paid');
  // 付款 opens the payment workbench of that order; closing it reads the list again.
  await row.getByRole('button', { name: '付款' }).click();
  const workbench = page.getByRole('dialog', { name: '采购付款工作台' });
  await expect(workbench).toBeVisible();
  await page.keyboard.press('Escape');
  await expect(workbench).toBeHidden();
  expect((await api<{ paymentStatus: string }>('GET', `/supply/purchase-orders/${id}`)).json.paymentStatus).toBe('paid');
});

test('a colleague without the approve scope, and a read-only one, see no 通过', async ({ browser }: { browser: Browser }) => {
  const po = `PO-P-${tag}`;
  await orderVia(po, ['submit']);
  const admin = await tokensOf(env.admin.username, env.admin.password);
  const adminApi = apiAs(() => ({ token: String(admin.access_token), orgId: String(admin.org_id) }));
  const buyerName = `po-buyer-${tag}`;
  const made = await adminApi('POST', '/admin/users', { username: buyerName, password: 'Po-buyer-pass-1', products: ['supply'], role: 'buyer' });
  expect(made.status).toBeLessThan(300);

  for (const [user, password, canSubmit] of [
    [buyerName, 'Po-buyer-pass-1', true],
    [env.reader.username, env.reader.password, false],
  ] as const) {
    const p = await browser.newPage({ baseURL: env.baseUrl, locale: 'zh-CN' });
    try {
      await signIn(p, user, password);
      const s = await open(p);
      await search(s, po);
      const row = s.getByRole('row').filter({ hasText: po });
      await expect(row).toContainText('待审批');
      await expect(row.getByRole('button', { name: '明细 / 记录' })).toBeVisible();
      await expect(row.getByRole('button', { name: '分享' })).toBeVisible();
      await expect(row.getByRole('button', { name: '通过' })).toHaveCount(0);
      await expect(row.getByRole('button', { name: '驳回' })).toHaveCount(0);
      await expect(row.getByRole('button', { name: '取消' })).toHaveCount(canSubmit ? 1 : 0);
      await expect(s.getByRole('button', { name: /快速新建$/ })).toHaveCount(canSubmit ? 1 : 0);
      // Selecting the row shows the batch buttons disabled.
      await row.getByRole('checkbox').check();
      await expect(s.getByRole('button', { name: '批量审核' })).toBeDisabled();
    } finally {
      await p.close();
    }
  }
});

test('a share to a colleague appears in the share dialog and is revoked', async () => {
  const po = `PO-S-${tag}`;
  const id = await orderVia(po);
  const s = await open(page);
  await page.getByRole('button', { name: /刷新$/ }).click();
  await search(s, po);
  const row = s.getByRole('row').filter({ hasText: po });
  await row.getByRole('button', { name: '分享' }).click();
  const dialog = page.getByRole('dialog', { name: `分享 ${po}` });
  await expect(dialog).toContainText('尚未分享给任何人');
  await chooseOption(page, dialog.getByLabel('选择同事'), env.reader.username);
  await dialog.getByRole('button', { name: '分享', exact: true }).click();
  await expect(toast(page, '分享成功')).toBeVisible();
  const grants = dialog.getByRole('list', { name: '已分享给:' });
  await expect(grants).toContainText(env.reader.username);
  await expect(grants).toContainText('只读');
  const held = await api<{ id: string; permission: string }[]>('GET', `/shares?resourceType=purchase_order&resourceId=${id}`);
  expect(held.json.map((g) => g.permission)).toEqual(['read']);
  // A colleague who holds a grant is not offered again.
  await dialog.getByLabel('选择同事').click();
  await expect(page.locator('.ant-select-dropdown:not(.ant-select-dropdown-hidden)').getByTitle(env.reader.username, { exact: true })).toHaveCount(0);
  await page.keyboard.press('Escape');

  await grants.getByRole('button', { name: '撤销' }).click();
  await expect(toast(page, '已撤销')).toBeVisible();
  await expect(dialog).toContainText('尚未分享给任何人');
  expect((await api<unknown[]>('GET', `/shares?resourceType=purchase_order&resourceId=${id}`)).json).toEqual([]);
  await dialog.locator('.ant-modal-footer').getByRole('button', { name: '关闭' }).click();
  await expect(dialog).toBeHidden();
});
