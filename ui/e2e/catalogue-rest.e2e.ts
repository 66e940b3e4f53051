// Product relations walked as a person does: pairing a seller SKU and clearing it, templates refused
// for each reason (a loop included), assembly orders moving stock that current stock then shows, a
// short stock-in refused with nothing changed, a two-level BOM, a quote lookup and a customs item.
import type { Browser, Locator, Page } from '@playwright/test';
import { apiAs, buyerAuth, chooseOption as chooseIn, expect, openScreen as openAs, rowsOf, signedInPage, test, toast } from './fixtures';

test.describe.configure({ mode: 'serial' });

let page: Page;
let token = '';
let orgId = '';
const tag = Date.now().toString(36).slice(-5).toUpperCase();
const api = apiAs(() => ({ token, orgId }));
const openScreen = (p: Page, item: string, heading: string) => openAs(p, '产品', item, heading);

/** Chooses an option and waits until its list has closed, so the next picker's list is the only one open. */
async function chooseOption(p: Page, box: Locator, option: string, typed?: string): Promise<void> {
  await chooseIn(p, box, option, typed);
  await expect(p.locator('.ant-select-dropdown:not(.ant-select-dropdown-hidden)')).toHaveCount(0);
}

async function product(code: string, name: string, kind = 'single'): Promise<string> {
  const r = await api<{ id: string }>('POST', '/supply/material', { sku: code, productName: name, materialKind: kind });
  expect(r.status).toBe(201);
  return r.json.id;
}

async function template(parentSkuId: string, components: { childSkuId: string; quantity: number; wastePct?: number }[]): Promise<void> {
  const r = await api('POST', '/supply/assembly-template', { parentSkuId, components });
  expect(r.status).toBeLessThan(300);
}

async function warehouse(name: string): Promise<string> {
  const r = await api<{ id: string }>('POST', '/supply/warehouse', { name, warehouseType: 'local' });
  expect(r.status).toBe(201);
  return r.json.id;
}

/** Available stock of a product in the walk's warehouse, as the ledger holds it. */
async function stockOf(code: string, skuId: string): Promise<number> {
  const reply = await api<{ data: { skuId: string; quantity: number }[] }>('GET', `/supply/inventory/detail?keyword=${encodeURIComponent(code)}&pageSize=50`);
  expect(reply.status).toBe(200);
  return reply.json.data.filter((l) => l.skuId === skuId).reduce((s, l) => s + l.quantity, 0);
}

test.beforeAll(async ({ browser }: { browser: Browser }) => {
  ({ token, orgId } = await buyerAuth());
  page = await signedInPage(browser);
});

test.afterAll(async () => {
  await page?.close();
});

test('pairing: saved, unchanged, cleared, and still unpaired after a reload', async () => {
  const code = `PAIR-${tag}`;
  const id = await product(code, `配对品 ${tag}`);
  const s = await openScreen(page, 'SKU 配对', 'SKU 配对');
  await s.getByLabel('搜索本地 SKU / 名称').fill(code);
  await s.getByLabel('搜索本地 SKU / 名称').press('Enter');
  const row = s.getByRole('row').filter({ hasText: code });
  await expect(row).toHaveCount(1);
  await expect(row.getByText('未配对')).toBeVisible();
  const box = row.getByLabel(`MSKU ${code}`);

  // Typed and typed back: nothing to send.
  await box.fill('X');
  await box.fill('');
  await row.getByRole('button', { name: '保存配对' }).click();
  await expect(toast(page, '无变更')).toBeVisible();

  await box.fill(`AMZ-${tag}`);
  await row.getByRole('button', { name: '保存配对' }).click();
  await expect(toast(page, `${code} 配对已更新`)).toBeVisible();
  await expect(row.getByText('已配对')).toBeVisible();
  expect((await api<{ sellerSku?: string }>('GET', `/supply/material/${id}`)).json.sellerSku).toBe(`AMZ-${tag}`);

  await box.fill('');
  await row.getByRole('button', { name: '保存配对' }).click();
  await expect(toast(page, `${code} 配对已更新`).last()).toBeVisible();
  await expect(row.getByText('未配对')).toBeVisible();
  const held = (await api<{ sellerSku?: string | null }>('GET', `/supply/material/${id}`)).json.sellerSku;
  expect(held ?? '').toBe('');

  await page.reload();
  const again = await openScreen(page, 'SKU 配对', 'SKU 配对');
  await again.getByLabel('搜索本地 SKU / 名称').fill(code);
  await again.getByLabel('搜索本地 SKU / 名称').press('Enter');
  const after = again.getByRole('row').filter({ hasText: code });
  await expect(after.getByText('未配对')).toBeVisible();
  await expect(after.getByLabel(`MSKU ${code}`)).toHaveValue('');
});

test('template: each refusal in the red banner, a loop refused by the server, then created', async () => {
  const kit = `TK-${tag}`;
  const a = `TA-${tag}`;
  const loop = `TL-${tag}`;
  const d2 = `TD-${tag}`;
  const kitId = await product(kit, `模板套件 ${tag}`, 'assembly');
  await product(a, `模板子件A ${tag}`);
  const loopId = await product(loop, `回环件 ${tag}`, 'assembly');
  await product(d2, `模板子件D ${tag}`);
  // The loop product already contains the kit, so the kit may not contain it.
  await template(loopId, [{ childSkuId: kitId, quantity: 1 }]);

  const s = await openScreen(page, '组装模板', '组合模板(BOM)');
  await s.getByRole('button', { name: '新建模板' }).click();
  const d = page.getByRole('dialog', { name: '新建组合模板' });
  const banner = d.locator('.ant-alert-error');
  await d.getByRole('button', { name: '创建模板' }).click();
  await expect(banner).toHaveText('请选择父 SKU');

  await chooseOption(page, d.getByLabel('父 SKU(组合品)'), `${kit} — 模板套件 ${tag}`, kit);
  await d.getByRole('button', { name: '新增行' }).click();
  await d.getByRole('button', { name: '创建模板' }).click();
  await expect(banner).toHaveText('至少添加 1 条子件');

  await chooseOption(page, d.getByLabel('子件 SKU 1'), `${a} — 模板子件A ${tag}`, a);
  await d.getByRole('button', { name: '新增行' }).click();
  await chooseOption(page, d.getByLabel('子件 SKU 2'), `${a} — 模板子件A ${tag}`, a);
  await expect(d.getByText('有效子件行:2 条')).toBeVisible();
  await d.getByRole('button', { name: '创建模板' }).click();
  await expect(banner).toHaveText('子件 SKU 重复');

  await chooseOption(page, d.getByLabel('子件 SKU 2'), `${loop} — 回环件 ${tag}`, loop);
  await d.getByRole('button', { name: '创建模板' }).click();
  await expect(banner).toContainText('保存失败: 409');
  await expect(banner).toContainText(kit);
  expect((await api('GET', `/supply/assembly-template/${kitId}`)).status).toBe(404);

  await chooseOption(page, d.getByLabel('子件 SKU 2'), `${d2} — 模板子件D ${tag}`, d2);
  await d.getByLabel('数量 2').fill('3');
  await d.getByLabel('损耗率 % 2').fill('5');
  await d.getByRole('button', { name: '创建模板' }).click();
  await expect(toast(page, '组合模板创建成功')).toBeVisible();
  await expect(d).toBeHidden();
  const row = s.getByRole('row').filter({ hasText: kit });
  await expect(row.getByText(`${a} ×1`, { exact: true })).toBeVisible();
  await expect(row.getByText(`${d2} ×3 (+5%)`, { exact: true })).toBeVisible();
});

test('assembly order: a partial stock-in, a changed quantity and a stop, with the ledger following', async () => {
  const kit = `AK-${tag}`;
  const part = `AP-${tag}`;
  const whName = `组装仓-${tag}`;
  const kitId = await product(kit, `组装成品 ${tag}`, 'assembly');
  const partId = await product(part, `组装零件 ${tag}`);
  await template(kitId, [{ childSkuId: partId, quantity: 2 }]);
  const wh = await warehouse(whName);
  expect((await api('POST', '/supply/inventory/receive', { warehouseId: wh, skuId: partId, quantity: 20 })).status).toBe(200);

  const s = await openScreen(page, '组装执行单', '组装/拆分执行单');
  await s.getByRole('button', { name: '新建执行单' }).click();
  const d = page.getByRole('dialog', { name: '新建执行单' });
  await d.getByRole('button', { name: /确\s*认/ }).click();
  await expect(toast(page, '请填写必填项')).toBeVisible();
  await chooseOption(page, d.getByLabel('产品', { exact: true }), `${kit} — 组装成品 ${tag}`, kit);
  await chooseOption(page, d.getByLabel('仓库', { exact: true }), whName, whName);
  await d.getByLabel('数量', { exact: true }).fill('5');
  await d.getByRole('button', { name: /确\s*认/ }).click();
  await expect(toast(page, '创建成功')).toBeVisible();

  await chooseOption(page, s.getByLabel('搜索类型'), '主SKU');
  await s.getByLabel('搜索...').fill(kit);
  await s.getByRole('button', { name: /搜\s*索/ }).click();
  const row = s.getByRole('row').filter({ hasText: kit });
  await expect(row).toHaveCount(1);
  await expect(row.getByText('待组装')).toBeVisible();
  await expect(row.getByRole('button', { name: '删除' })).toBeVisible();
  await expect(row.getByRole('button', { name: '重置' })).toHaveCount(0);

  await row.getByRole('button', { name: '入库' }).click();
  const rec = page.getByRole('dialog', { name: '入库' });
  await expect(rec.getByLabel('入库数量')).toHaveValue('5');
  await rec.getByLabel('入库数量').fill('2');
  await rec.getByRole('button', { name: '确认' }).click();
  await expect(toast(page, '入库成功')).toBeVisible();
  await expect(row.getByRole('cell').nth(5)).toHaveText('2');
  await expect(row.getByText('组装中')).toBeVisible();
  await expect(row.getByRole('button', { name: '删除' })).toHaveCount(0);

  await row.getByRole('button', { name: '改数量' }).click();
  let prompt = page.getByRole('dialog', { name: '输入新的数量' });
  await expect(prompt.getByRole('textbox')).toHaveValue('5');
  await prompt.getByRole('textbox').fill('-1');
  await prompt.getByRole('button', { name: '确认' }).click();
  await expect(toast(page, '请输入非负数字')).toBeVisible();
  await expect(prompt).toBeHidden();
  await row.getByRole('button', { name: '改数量' }).click();
  prompt = page.getByRole('dialog', { name: '输入新的数量' });
  await prompt.getByRole('textbox').fill('3');
  await expect(prompt.getByRole('textbox')).toHaveValue('3');
  // Enter in the field confirms as the button does (the keyboard path of the prompt).
  await prompt.getByRole('textbox').press('Enter');
  await expect(prompt).toBeHidden();
  await expect(toast(page, '操作成功')).toBeVisible();
  await expect(row.getByRole('cell').nth(4)).toHaveText('3');

  await row.getByRole('button', { name: '终止' }).click();
  const stop = page.getByRole('dialog', { name: '停止组装执行?' });
  await expect(stop).toContainText('确认终止该执行单?');
  await stop.getByRole('button', { name: '停止' }).click();
  await expect(row.getByText('部分完成')).toBeVisible();
  // Partial: no stock-in, no reset, no delete; the quantity may still change.
  await expect(row.getByRole('button', { name: '入库' })).toHaveCount(0);
  await expect(row.getByRole('button', { name: '重置' })).toHaveCount(0);
  await expect(row.getByRole('button', { name: '删除' })).toHaveCount(0);
  await expect(row.getByRole('button', { name: '改数量' })).toBeVisible();

  // Two kits built took four parts.
  expect(await stockOf(part, partId)).toBe(16);
  expect(await stockOf(kit, kitId)).toBe(2);
  const current = await openAs(page, '仓库', '当前库存', '当前库存');
  for (const [code, qty] of [
    [part, '16'],
    [kit, '2'],
  ] as const) {
    await current.getByLabel('搜索 SKU / 名称 / 卖家SKU').fill(code);
    await current.getByLabel('搜索 SKU / 名称 / 卖家SKU').press('Enter');
    const line = current.getByRole('row').filter({ hasText: code });
    await expect(line).toHaveCount(1);
    await expect(line).toContainText(whName);
    await expect(line.getByRole('cell').nth(8)).toHaveText(qty);
  }
});

test('assembly order: a stock-in short of components shows the server reason and changes nothing', async () => {
  const kit = `SK-${tag}`;
  const part = `SP-${tag}`;
  const kitId = await product(kit, `缺料成品 ${tag}`, 'assembly');
  const partId = await product(part, `缺料零件 ${tag}`);
  await template(kitId, [{ childSkuId: partId, quantity: 2 }]);
  const wh = await warehouse(`缺料仓-${tag}`);
  expect((await api('POST', '/supply/inventory/receive', { warehouseId: wh, skuId: partId, quantity: 3 })).status).toBe(200);
  const order = await api<{ id: string; number: string }>('POST', '/supply/assembly-exec', { ftype: 'ass', mainSkuId: kitId, warehouseId: wh, amount: 4 });
  expect(order.status).toBe(201);

  const s = await openScreen(page, '组装执行单', '组装/拆分执行单');
  await chooseOption(page, s.getByLabel('搜索类型'), '单号');
  await s.getByLabel('搜索...').fill(order.json.number);
  await s.getByRole('button', { name: /搜\s*索/ }).click();
  const row = s.getByRole('row').filter({ hasText: order.json.number });
  await expect(row).toHaveCount(1);
  await row.getByRole('button', { name: '入库' }).click();
  const rec = page.getByRole('dialog', { name: '入库' });
  await rec.getByLabel('入库数量').fill('2');
  await rec.getByRole('button', { name: '确认' }).click();
  await expect(toast(page, part)).toBeVisible();
  await expect(rec).toBeVisible();
  await rec.getByRole('button', { name: /取\s*消/ }).click();
  await expect(row.getByRole('cell').nth(5)).toHaveText('0');
  await expect(row.getByText('待组装')).toBeVisible();
  expect(await stockOf(part, partId)).toBe(3);
  expect(await stockOf(kit, kitId)).toBe(0);

  // Deleting cancels: the row stays, cancelled, and may be reset.
  await row.getByRole('button', { name: '删除' }).click();
  const confirm = page.getByRole('dialog', { name: '删除组装执行单?' });
  await expect(confirm).toContainText('确认取消该执行单?');
  await confirm.getByRole('button', { name: '确认' }).click();
  await expect(toast(page, '已取消')).toBeVisible();
  await expect(row.getByText('已取消')).toBeVisible();
  await row.getByRole('button', { name: '重置' }).click();
  await expect(row.getByText('待组装')).toBeVisible();
});

test('BOM: a two-level assembly with a consumable, indented by level; a loop shown once and marked', async () => {
  const top = `BT-${tag}`;
  const sub = `BS-${tag}`;
  const leaf = `BL-${tag}`;
  const bag = `BC-${tag}`;
  const topId = await product(top, `BOM 顶层 ${tag}`, 'assembly');
  const subId = await product(sub, `BOM 半成品 ${tag}`, 'assembly');
  const leafId = await product(leaf, `BOM 零件 ${tag}`);
  const bagId = await product(bag, `BOM 包装袋 ${tag}`);
  await template(topId, [{ childSkuId: subId, quantity: 2 }]);
  await template(subId, [{ childSkuId: leafId, quantity: 3, wastePct: 5 }]);
  expect((await api('POST', '/supply/bom/components', { parentSkuId: topId, childSkuId: bagId, kind: 'consumable', quantity: 1, wastePct: 10 })).status).toBe(201);

  const s = await openScreen(page, 'BOM 组合', 'BOM 物料清单');
  await chooseOption(page, s.getByLabel('父 SKU', { exact: true }), `${top} — BOM 顶层 ${tag}`, top);
  await s.getByRole('button', { name: '展开 BOM' }).click();
  const items = s.getByRole('treeitem');
  await expect(items).toHaveCount(4);
  const shown = await items.evaluateAll((els) => els.map((e) => [e.getAttribute('data-sku'), e.getAttribute('aria-level'), (e as HTMLElement).style.paddingLeft]));
  expect(shown).toEqual([
    [top, '1', '0px'],
    [sub, '2', '24px'],
    [leaf, '3', '48px'],
    [bag, '2', '24px'],
  ]);
  await expect(items.nth(2)).toContainText('assembly');
  await expect(items.nth(2)).toContainText('x 3');
  await expect(items.nth(2)).toContainText('损耗 5%');
  await expect(items.nth(3)).toContainText('consumable');
  await expect(items.nth(3)).toContainText('损耗 10%');

  // A consumable of the leaf that is the top itself closes a loop: shown once more, marked, and
  // nothing below it.
  expect((await api('POST', '/supply/bom/components', { parentSkuId: leafId, childSkuId: topId, kind: 'consumable', quantity: 1 })).status).toBe(201);
  await s.getByRole('button', { name: '展开 BOM' }).click();
  await expect(items).toHaveCount(5);
  const loop = items.nth(3);
  await expect(loop).toHaveAttribute('data-sku', top);
  await expect(loop).toHaveAttribute('aria-level', '4');
  await expect(loop).toHaveCSS('padding-left', '72px');
  await expect(loop).toContainText('循环');
  await expect(items.nth(4)).toHaveAttribute('data-sku', bag);
});

test('quotes: the typed quantities asked in order, tier prices and totals', async () => {
  const code = `QT-${tag}`;
  const id = await product(code, `报价品 ${tag}`);
  const sup = await api<{ id: string }>('POST', '/supply/suppliers', { shortName: `报价厂-${tag}` });
  expect(sup.status).toBe(201);
  const saved = await api('PUT', `/supply/material/${id}/suppliers`, {
    lines: [{ supplierId: sup.json.id, unitPrice: 10, isDefault: true, tiers: [{ minQty: 20, maxQty: 99, unitPrice: 9 }] }],
  });
  expect(saved.status).toBe(200);

  const s = await openScreen(page, '阶梯报价', '阶梯报价查询');
  await s.getByRole('button', { name: '查询报价' }).click();
  await expect(toast(page, '请先选择 SKU')).toBeVisible();
  await chooseOption(page, s.getByLabel('SKU', { exact: true }), `${code} — 报价品 ${tag}`, code);
  await s.getByLabel('数量阶梯(逗号分隔)').fill('x, 0');
  await s.getByRole('button', { name: '查询报价' }).click();
  await expect(toast(page, '请填写至少一个数量阶梯')).toBeVisible();
  await s.getByLabel('数量阶梯(逗号分隔)').fill('10 ，20 x -5 0 30');
  await s.getByRole('button', { name: '查询报价' }).click();
  const rows = s.locator('.ant-table-tbody tr.ant-table-row');
  await expect(rows).toHaveCount(3);
  const cells = await rows.evaluateAll((trs) => trs.map((tr) => Array.from(tr.querySelectorAll('td')).map((td) => td.textContent)));
  expect(cells.map((c) => [c[0], c[2], c[3], c[4]])).toEqual([
    ['10', '10.0000', 'CNY', '100.00 CNY'],
    ['20', '9.0000', 'CNY', '180.00 CNY'],
    ['30', '9.0000', 'CNY', '270.00 CNY'],
  ]);
  expect(cells[0][1]).toBe('default');
  expect(cells[1][1]).not.toBe('default');
  await expect(s.getByText(/报价来源/)).toBeVisible();
});

test('customs item: a country typed as " us " is kept as US; a stepwise price never typed is refused', async () => {
  const code = `CU-${tag}`;
  const id = await product(code, `报关品 ${tag}`);
  const s = await openScreen(page, '供应商阶梯价/报关', '产品深度子表(阶梯价 + 报关)');
  await expect(s.getByText('请先选择 SKU')).toBeVisible();
  await chooseOption(page, s.getByLabel('选择 SKU'), `${code} — 报关品 ${tag}`, code);
  await s.getByRole('tab', { name: '报关明细 per country' }).click();
  const tab = s.getByRole('tabpanel', { name: '报关明细 per country' });
  await tab.getByRole('button', { name: '增报关明细' }).click();
  const d = page.getByRole('dialog', { name: '新增报关明细' });
  await d.getByLabel('国家').fill('  ');
  await d.getByRole('button', { name: /保\s*存/ }).click();
  await expect(toast(page, '请填写国家')).toBeVisible();
  await d.getByLabel('国家').fill(' us ');
  await d.getByLabel('HS Code').fill('9405');
  await d.getByLabel('关税').fill('3.5');
  await d.getByRole('button', { name: /保\s*存/ }).click();
  await expect(toast(page, '保存成功')).toBeVisible();
  // The form keeps its values for the next entry.
  await expect(d.getByLabel('HS Code')).toHaveValue('9405');
  await d.getByRole('button', { name: /取\s*消/ }).click();
  const row = tab.getByRole('row').filter({ hasText: '9405' });
  await expect(row).toHaveCount(1);
  await expect(row.getByRole('cell').first()).toHaveText('US');
  const held = await api<{ country: string; code: string; fee: number; currency: string; originCountry: string }[]>('GET', `/supply/material/${id}/customs-items`);
  expect(held.json).toHaveLength(1);
  expect(held.json[0]).toMatchObject({ country: 'US', code: '9405', fee: 3.5, currency: 'CNY', originCountry: 'CN' });

  // The stepwise price tab refuses a price never typed.
  const supplier = await api<{ id: string }>('POST', '/supply/suppliers', { shortName: `阶梯厂-${tag}` });
  expect(supplier.status).toBe(201);
  await s.getByRole('tab', { name: '供应商阶梯价' }).click();
  const prices = s.getByRole('tabpanel', { name: '供应商阶梯价' });
  await prices.getByRole('button', { name: '增阶梯价' }).click();
  const p = page.getByRole('dialog', { name: '新增阶梯价' });
  await chooseOption(page, p.getByLabel('供应商', { exact: true }), `阶梯厂-${tag}`, `阶梯厂-${tag}`);
  await p.getByLabel('单价').fill('');
  await p.getByRole('button', { name: /保\s*存/ }).click();
  await expect(toast(page, '请填写单价')).toBeVisible();
  await expect(p).toBeVisible();
  expect((await api<unknown[]>('GET', `/supply/material/${id}/supplier-stepwise`)).json).toHaveLength(0);
  await p.getByRole('button', { name: /取\s*消/ }).click();
  await expect(p).toBeHidden();
});

test('stock cycles: shown by SKU code and warehouse name, a second save for the pair replaces it', async () => {
  const code = `CY-${tag}`;
  const whName = `周期仓-${tag}`;
  await product(code, `周期品 ${tag}`);
  await warehouse(whName);
  const s = await openScreen(page, '库存周期', '库存周期');
  const save = async (cycle: string, alert: string) => {
    await s.getByRole('button', { name: '新建配置' }).click();
    const d = page.getByRole('dialog', { name: '新建库存周期配置' });
    await chooseOption(page, d.getByLabel('SKU', { exact: true }), `${code} — 周期品 ${tag}`, code);
    await chooseOption(page, d.getByLabel('仓库(留空 = 全部仓库)'), whName, whName);
    await d.getByLabel('周转目标天数').fill(cycle);
    await d.getByLabel('滞销报警阈值天数').fill(alert);
    await d.getByRole('button', { name: /保\s*存/ }).click();
    await expect(toast(page, '保存成功')).toBeVisible();
    await expect(d).toBeHidden();
  };
  await save('', '60');
  const row = s.getByRole('row').filter({ hasText: code });
  await expect(row).toHaveCount(1);
  // An emptied turnover target is the default 30.
  await expect(row.getByRole('cell').nth(1)).toHaveText(whName);
  await expect(row.getByRole('cell').nth(2)).toHaveText('30');
  await expect(row.getByRole('cell').nth(3)).toHaveText('60');
  await expect(row.getByRole('cell').nth(4)).toHaveText('-');
  await save('14', '');
  await expect(row).toHaveCount(1);
  await expect(row.getByRole('cell').nth(2)).toHaveText('14');
  await expect(row.getByRole('cell').nth(3)).toHaveText('-');

  await row.getByRole('button', { name: '删除' }).click();
  const confirm = page.getByRole('dialog', { name: '删除库存周期?' });
  await expect(confirm).toContainText('确认删除该周期配置?');
  await confirm.getByRole('button', { name: '删除' }).click();
  await expect(row).toHaveCount(0);
});

test('customs declaration: created with USD by default, edited with its product fixed', async () => {
  const code = `DC-${tag}`;
  const id = await product(code, `申报品 ${tag}`);
  const s = await openScreen(page, '海关申报', '报关资料');
  await s.getByRole('button', { name: '新建报关资料' }).click();
  let d = page.getByRole('dialog', { name: '新建报关资料' });
  await d.getByRole('button', { name: /保\s*存/ }).click();
  await expect(toast(page, '请选择 SKU')).toBeVisible();
  await chooseOption(page, d.getByLabel('关联 SKU'), `${code} — 申报品 ${tag}`, code);
  const hs = `85${Date.now() % 1000000}`;
  await d.getByLabel('HS 编码').fill(hs);
  await d.getByLabel('中文品名').fill('台灯');
  await d.getByLabel('申报价值').fill('3.2');
  await d.getByLabel('申报币种').fill('');
  await d.getByLabel('净重 (kg)').fill('0.4');
  await d.getByRole('button', { name: /保\s*存/ }).click();
  await expect(toast(page, '创建成功')).toBeVisible();
  const row = s.getByRole('row').filter({ hasText: hs });
  await expect(row).toHaveCount(1);
  await expect(row.getByRole('cell').nth(2)).toHaveText('-');
  await expect(row.getByRole('cell').nth(3)).toHaveText('3.2 USD');
  await expect(row.getByRole('cell').nth(5)).toHaveText('0.4 / -');

  await row.getByRole('button', { name: '编辑' }).click();
  d = page.getByRole('dialog', { name: '编辑报关资料' });
  await expect(d.getByLabel('关联 SKU')).toBeDisabled();
  await d.getByLabel('英文品名').fill('Desk lamp');
  await d.getByRole('button', { name: /保\s*存/ }).click();
  await expect(toast(page, '更新成功')).toBeVisible();
  await expect(row.getByRole('cell').nth(2)).toHaveText('Desk lamp');
  const held = rowsOf<{ skuId: string; hsCode: string; declaredNameEn: string; declaredCurrency: string }>(
    (await api('GET', '/supply/assembly-template/customs/declarations')).json,
  ).filter((x) => x.hsCode === hs);
  expect(held).toEqual([expect.objectContaining({ skuId: id, declaredNameEn: 'Desk lamp', declaredCurrency: 'USD' })]);
});

test('stepwise price: entered on the sub-tables, the quote of the same product follows, then deleted', async () => {
  const code = `SW-${tag}`;
  const id = await product(code, `阶梯品 ${tag}`);
  const supName = `阶梯供应-${tag}`;
  expect((await api('POST', '/supply/suppliers', { shortName: supName })).status).toBe(201);
  // The screen is still open in its tab from the customs walk, with the product list it loaded then.
  await page.reload();
  const s = await openScreen(page, '供应商阶梯价/报关', '产品深度子表(阶梯价 + 报关)');
  await chooseOption(page, s.getByLabel('选择 SKU'), `${code} — 阶梯品 ${tag}`, code);
  const tab = s.getByRole('tabpanel', { name: '供应商阶梯价' });
  await tab.getByRole('button', { name: '增阶梯价' }).click();
  const d = page.getByRole('dialog', { name: '新增阶梯价' });
  await chooseOption(page, d.getByLabel('供应商', { exact: true }), supName, supName);
  await d.getByLabel('起订量').fill('50');
  await d.getByLabel('单价').fill('7.5');
  await d.getByRole('button', { name: /保\s*存/ }).click();
  await expect(toast(page, '保存成功')).toBeVisible();
  // The form starts again from its defaults.
  await expect(d.getByLabel('单价')).toHaveValue('0');
  await d.getByRole('button', { name: /取\s*消/ }).click();
  const row = tab.getByRole('row').filter({ hasText: '7.5' });
  await expect(row).toHaveCount(1);
  await expect(row.getByRole('cell').nth(1)).toHaveText('50');
  const quote = await api<{ unitPrice: number }>('GET', `/supply/material/getRealityPrice?skuId=${id}&qty=60`);
  expect(quote.json.unitPrice).toBe(7.5);

  await row.getByRole('button', { name: '删除' }).click();
  const confirm = page.getByRole('dialog', { name: '确认删除?' });
  await confirm.getByRole('button', { name: '确认' }).click();
  await expect(row).toHaveCount(0);
  expect((await api<unknown[]>('GET', `/supply/material/${id}/supplier-stepwise`)).json).toHaveLength(0);
});
