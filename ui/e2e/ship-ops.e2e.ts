// Shipping operations through their screens: a plan created and edited, a pick order started and
// finished, a shipment taken by the handling wizard from 开始拣货 to 已交运 (a box typed in and one
// scanned), and the label sheet of a form — one label per unit with a Code 128 symbol, printing
// only the labels.
import type { Browser, Locator, Page } from '@playwright/test';
import { apiAs, buyerAuth, chooseOption, expect, openScreen, signedInPage, test, toast } from './fixtures';

test.describe.configure({ mode: 'serial' });

let page: Page;
let token = '';
let orgId = '';
const tag = Date.now().toString(36).slice(-5).toUpperCase();
const api = apiAs(() => ({ token, orgId }));
const warehouseName = `发货仓-${tag}`;
const skuA = `SHIPA-${tag}`;
const skuB = `SHIPB-${tag}`;
const skuALabel = `${skuA} — 发货测试品 A ${tag}`;
const fnskuA = `X00${tag}A`;
const asinA = `B0${tag}ZZ`;
let warehouseId = '';
let skuAId = '';
let skuBId = '';
let form: { id: string; formNo: string } = { id: '', formNo: '' };

test.beforeAll(async ({ browser }: { browser: Browser }) => {
  ({ token, orgId } = await buyerAuth());
  const wh = await api<{ id: string }>('POST', '/supply/warehouse', { name: warehouseName, warehouseType: 'local' });
  expect(wh.status).toBe(201);
  warehouseId = wh.json.id;
  for (const [product, set] of [
    [{ sku: skuA, productName: `发货测试品 A ${tag}`, fnsku: fnskuA, asin: asinA }, (id: string) => (skuAId = id)],
    [{ sku: skuB, productName: `发货测试品 B ${tag}` }, (id: string) => (skuBId = id)],
  ] as const) {
    const r = await api<{ id: string }>('POST', '/supply/material', product);
    expect(r.status).toBeLessThan(300);
    set(r.json.id);
  }
  // A form of 3 units of A and 0 of B.
  const f = await api<{ id: string; formNo: string }>('POST', '/supply/ship/forms', { kind: 'fba', warehouseId });
  expect(f.status).toBe(201);
  form = f.json;
  for (const [skuId, quantity] of [
    [skuAId, 3],
    [skuBId, 0],
  ] as const) {
    const e = await api('POST', `/supply/ship/forms/${form.id}/entries`, { skuId, quantity });
    expect(e.status, JSON.stringify(e.json)).toBeLessThan(300);
  }
  page = await signedInPage(browser);
});

test.afterAll(async () => {
  await page?.close();
});

/** Answers the confirmation that shows this message with its confirm button. */
async function confirm(p: Page, message: string, button: string): Promise<void> {
  const dialog = p.getByRole('dialog').filter({ hasText: message });
  await expect(dialog).toBeVisible();
  await dialog.getByRole('button', { name: button }).click();
  await expect(dialog).toHaveCount(0);
}

test('a plan is refused without a number, then created and edited', async () => {
  const screen = await openScreen(page, '发货', '发货计划', '发货计划');
  const planNo = `SP-E2E-${tag}`;
  await screen.getByRole('button', { name: '新建计划' }).click();
  const dialog = page.getByRole('dialog').filter({ hasText: '计划数量' });
  await dialog.getByLabel('计划编号').fill(planNo);
  await chooseOption(page, dialog.getByLabel('SKU', { exact: true }), skuALabel, skuA);
  await dialog.getByLabel('计划数量').fill('abc');
  let posted = false;
  const watch = (r: { url(): string; method(): string }) => {
    if (r.method() === 'POST' && r.url().endsWith('/supply/ship/plans')) posted = true;
  };
  page.on('request', watch);
  await dialog.getByRole('button', { name: '保存' }).click();
  await expect(toast(page, '计划数量必填')).toBeVisible();
  expect(posted).toBe(false);
  page.off('request', watch);

  await dialog.getByLabel('计划数量').fill('10');
  await chooseOption(page, dialog.getByLabel('目标仓库'), warehouseName, warehouseName);
  await dialog.getByLabel('期望日期').fill('2026-12-20');
  await dialog.getByLabel('备注').fill('首批');
  await dialog.getByRole('button', { name: '保存' }).click();
  await expect(toast(page, '创建成功')).toBeVisible();
  await expect(dialog).toHaveCount(0);

  await screen.getByLabel('搜索计划编号 / SKU').fill(planNo);
  await screen.getByLabel('搜索计划编号 / SKU').press('Enter');
  const row = screen.getByRole('row').filter({ hasText: planNo });
  await expect(row).toHaveCount(1);
  await expect(row).toContainText(skuA);
  await expect(row).toContainText(warehouseName);
  await expect(row).toContainText('0 / 10');
  await expect(row).toContainText('2026-12-20');
  await expect(row.locator('[data-status]')).toHaveText('进行中');
  await expect(screen.getByText('共 1 条')).toBeVisible();

  await row.getByRole('button', { name: '编辑' }).click();
  const edit = page.getByRole('dialog').filter({ hasText: '编辑计划' });
  await expect(edit.getByLabel('期望日期')).toHaveValue('2026-12-20');
  await edit.getByLabel('计划数量').fill('20');
  await edit.getByLabel('备注').fill('');
  await edit.getByRole('button', { name: '保存' }).click();
  await expect(toast(page, '更新成功')).toBeVisible();
  await expect(row).toContainText('0 / 20');

  const held = await api<{ rows: { planNo: string; plannedQty: number; remark?: string | null; destinationWarehouseId: string }[] }>('POST', '/supply/ship/plans/list', { search: planNo });
  expect(held.json.rows).toHaveLength(1);
  expect(held.json.rows[0]).toMatchObject({ planNo, plannedQty: 20, destinationWarehouseId: warehouseId });
  expect(held.json.rows[0].remark ?? null).toBeNull();
});

test('a pick order of the form is started and finished', async () => {
  const screen = await openScreen(page, '发货', '拣货单', '拣货单');
  const pickNo = `PK-E2E-${tag}`;
  await screen.getByRole('button', { name: '新建拣货单' }).click();
  const dialog = page.getByRole('dialog').filter({ hasText: '关联发货单号' });
  await dialog.getByLabel('拣货单号').fill(pickNo);
  await dialog.getByLabel('关联发货单号').fill(form.formNo);
  await chooseOption(page, dialog.getByLabel('拣货仓库'), warehouseName, warehouseName);
  await dialog.getByLabel('拣货员').fill('小王');
  await dialog.getByLabel('拣货员').press('Enter');
  await expect(toast(page, '创建成功')).toBeVisible();

  await screen.getByLabel('搜索拣货单号 / 发货单号').fill(pickNo);
  await screen.getByRole('button', { name: '搜索', exact: false }).click();
  const row = screen.getByRole('row').filter({ hasText: pickNo });
  await expect(row).toContainText(form.formNo);
  await expect(row).toContainText(warehouseName);
  await expect(row).toContainText('0 / 3');
  await expect(row.locator('[data-status]')).toHaveText('待拣货');

  await row.getByRole('button', { name: '开始拣货' }).click();
  await confirm(page, `确认对拣货单 ${pickNo} 执行「开始拣货」?`, '确认');
  await expect(toast(page, '开始拣货成功')).toBeVisible();
  await expect(row.locator('[data-status]')).toHaveText('拣货中');
  await expect(row.getByRole('button', { name: '删除' })).toBeDisabled();

  await row.getByRole('button', { name: '完成拣货' }).click();
  await confirm(page, `确认对拣货单 ${pickNo} 执行「完成拣货」?`, '确认');
  await expect(toast(page, '完成拣货成功')).toBeVisible();
  await expect(row.locator('[data-status]')).toHaveText('已拣货');
  await expect(row).toContainText('3 / 3');
  await expect(row.getByRole('button', { name: /开始拣货|完成拣货/ })).toHaveCount(0);
});

test('the handling wizard takes a shipment from 开始拣货 to 已交运, with a typed and a scanned box', async () => {
  const screen = await openScreen(page, '发货', '货件处理', '发货处理');
  const formNo = `HD-${tag}`;
  await screen.getByRole('button', { name: '发货处理' }).click();
  const dialog = page.getByRole('dialog').filter({ hasText: '应拣总数' });
  await dialog.getByLabel('发货单号').fill(formNo);
  await dialog.getByLabel('应拣总数').fill('five');
  await dialog.getByRole('button', { name: '保存' }).click();
  await expect(toast(page, '应拣总数须为不小于 0 的整数')).toBeVisible();
  await dialog.getByLabel('应拣总数').fill('5');
  await dialog.getByLabel('操作员').fill('老李');
  const created = page.waitForResponse((r) => r.request().method() === 'POST' && r.url().endsWith('/supply/ship/handling'));
  await dialog.getByRole('button', { name: '保存' }).click();
  const reply = await created;
  expect(reply.status()).toBe(201);
  const id = ((await reply.json()) as { id: string }).id;
  expect(JSON.parse(reply.request().postData() ?? '{}')).toEqual({ formNo, kind: 'fba', totalQty: 5, operator: '老李' });

  const wizard = screen.locator('[data-phase]');
  const chip = wizard.locator('[data-status]').first();
  await expect(wizard).toContainText(formNo);
  await expect(chip).toHaveText('待处理');
  await expect(screen.getByRole('row').filter({ hasText: formNo })).toHaveAttribute('aria-selected', 'true');

  const advance = async (button: string, target: string, phase: string) => {
    await wizard.getByRole('button', { name: button, exact: true }).click();
    await confirm(page, `确认推进到「${target}」?`, '确认');
    await expect(toast(page, `已推进到「${target}」`)).toBeVisible();
    await expect(chip).toHaveText(phase);
  };
  await advance('开始拣货', '开始拣货', '拣货中');
  await advance('完成拣货', '完成拣货', '拣货完成');
  await expect(wizard).toContainText('已拣数5');
  await advance('下一步', '装箱', '装箱中');

  // A box typed in: a quantity that is no number is refused on the page.
  await wizard.getByRole('button', { name: '录入箱信息' }).click();
  const box = page.getByRole('dialog').filter({ hasText: '长(cm)' });
  await box.getByLabel('箱号').fill('B1');
  await box.getByLabel('数量').fill('x');
  await box.getByRole('button', { name: '保存箱' }).click();
  await expect(toast(page, '数量须为不小于 1 的整数')).toBeVisible();
  await box.getByLabel('数量').fill('3');
  await box.getByLabel('重量(kg)').fill('2.5');
  await box.getByRole('button', { name: '保存箱' }).click();
  await expect(toast(page, '保存成功')).toBeVisible();
  await expect(box).toHaveCount(0);
  const boxes = wizard.locator('.ant-table');
  await expect(boxes.getByRole('row').filter({ hasText: 'B1' })).toContainText('32.5');
  await expect(wizard).toContainText('3 / 5');

  // A box scanned: one unit, the field cleared and ready for the next scan.
  const scan = wizard.getByLabel('扫码装箱:扫箱码/SKU,回车录一箱');
  await scan.fill('  CARTON-7  ');
  await scan.press('Enter');
  await expect(boxes.getByRole('row').filter({ hasText: 'CARTON-7' })).toContainText('CARTON-71-');
  await expect(scan).toHaveValue('');
  await expect(wizard).toContainText('4 / 5');

  await advance('完成装箱', '完成装箱', '装箱完成');
  await advance('下一步', '发货出库', '待交运');
  await expect(wizard).toContainText('交付物流出库发运');
  await advance('确认交运出库', '确认交运出库', '已交运');
  await expect(wizard).toContainText('已出库交运');
  await expect(wizard).toContainText('已交运数量4');
  await expect(wizard).not.toContainText('亚马逊已接收');
  await expect(wizard.getByRole('button')).toHaveCount(0);

  const held = await api<{ phase: string; pickedQty: number; boxedQty: number; boxes: { boxNo: string; qty: number; weightKg?: number }[] }>('GET', `/supply/ship/handling/${id}`);
  expect(held.json).toMatchObject({ phase: 'delivered', pickedQty: 5, boxedQty: 4 });
  expect(held.json.boxes.map((b) => [b.boxNo, b.qty, b.weightKg ?? null])).toEqual([
    ['B1', 3, 2.5],
    ['CARTON-7', 1, null],
  ]);
});

test('the label sheet of a form: one label per unit, each with its symbol, and printing shows only the labels', async () => {
  const screen = await openScreen(page, '发货', '打印条码标签', '打印条码标签');
  const print = screen.getByRole('button', { name: '打印标签' });
  await expect(screen.getByText('请选择发货单后查看标签')).toBeVisible();
  await expect(print).toBeDisabled();

  // The form is found by the server from the typed number.
  const searched = page.waitForRequest((r) => r.url().endsWith('/supply/ship/forms/list') && (r.postData() ?? '').includes(form.formNo));
  await chooseOption(page, screen.getByLabel('选择发货单'), form.formNo, form.formNo);
  expect(JSON.parse((await searched).postData() ?? '{}')).toMatchObject({ page: 1, pageSize: 100, search: form.formNo });

  await expect(screen.getByText('共 4 张标签')).toBeVisible();
  const labels = screen.getByTestId('fnsku-label');
  await expect(labels).toHaveCount(4);
  // Every label draws its bars (the entry's path, shown by each copy).
  for (let k = 0; k < 4; k++) {
    const bars = labels.nth(k).locator('svg use');
    await expect(bars).toHaveCount(1);
    expect((await bars.boundingBox())?.width ?? 0).toBeGreaterThan(100);
  }
  // Line 1 is the SKU code, never the record id; copies of an entry are numbered from 1.
  await expect(labels.nth(0)).toContainText(skuA);
  await expect(labels.nth(0)).not.toContainText(skuAId);
  await expect(labels.nth(0)).toContainText(asinA);
  await expect(labels.nth(0).locator('svg')).toHaveAttribute('data-barcode', fnskuA);
  await expect(labels.nth(0)).toContainText(fnskuA);
  await expect(labels.nth(2)).toContainText(`${form.formNo} · #3`);
  await expect(labels.nth(3)).toContainText(skuB);
  await expect(labels.nth(3)).toContainText(`${form.formNo} · #1`);
  // Without an FNSKU the symbol carries the SKU code.
  await expect(labels.nth(3).locator('svg')).toHaveAttribute('data-barcode', skuB);

  await chooseOption(page, screen.getByLabel('条码内容'), 'SKU');
  await expect(labels.nth(0).locator('svg')).toHaveAttribute('data-barcode', skuA);
  await expect(labels.nth(0)).not.toContainText(fnskuA);
  await expect(print).toBeEnabled();

  await page.emulateMedia({ media: 'print' });
  try {
    await expect(labels.nth(0)).toBeVisible();
    const hidden: Locator[] = [
      page.getByRole('navigation', { name: '导航' }),
      screen.getByRole('heading', { name: '打印条码标签' }),
      print,
      screen.getByText('共 4 张标签'),
      screen.getByRole('tab', { name: '打印模板' }),
    ];
    for (const l of hidden) await expect(l).toBeHidden();
    // The sheet starts at the top left of the page.
    const grid = await screen.locator('.corvex-label-sheet').boundingBox();
    expect(grid).not.toBeNull();
    expect(grid!.x).toBeLessThanOrEqual(1);
    expect(grid!.y).toBeLessThanOrEqual(1);
  } finally {
    await page.emulateMedia({ media: 'screen' });
  }

  // With the sheet in a tab out of view, another screen prints as itself.
  const plans = await openScreen(page, '发货', '发货计划', '发货计划');
  await page.emulateMedia({ media: 'print' });
  try {
    await expect(plans.getByRole('heading', { name: '发货计划' })).toBeVisible();
    await expect(plans.getByRole('button', { name: '新建计划' })).toBeVisible();
  } finally {
    await page.emulateMedia({ media: 'screen' });
  }
});

test('a label template is saved and deleted only after a confirmation', async () => {
  const screen = await openScreen(page, '发货', '打印条码标签', '打印条码标签');
  await screen.getByRole('tab', { name: '打印模板' }).click();
  const name = `标签模板-${tag}`;
  await screen.getByRole('button', { name: '新建模板' }).click();
  const dialog = page.getByRole('dialog').filter({ hasText: '模板内容' });
  await expect(dialog.getByLabel('模板内容')).toHaveValue('{{fnsku}} {{skuId}} x{{quantity}}');
  await dialog.getByLabel('名称').fill(name);
  await dialog.getByRole('switch', { name: '设为默认' }).click();
  await dialog.getByRole('button', { name: '保存' }).click();
  await expect(toast(page, '保存成功')).toBeVisible();
  const row = screen.getByRole('row').filter({ hasText: name });
  await expect(row).toContainText('fnsku_label');
  await expect(row).toContainText('✓');

  await row.getByRole('button', { name: '删除' }).click();
  const ask = page.getByRole('dialog').filter({ hasText: `确认删除模板 ${name}?` });
  await expect(ask.locator('[data-kind="danger"]')).toBeVisible();
  await ask.getByRole('button', { name: '取消' }).click();
  await expect(row).toHaveCount(1);
  await row.getByRole('button', { name: '删除' }).click();
  await confirm(page, `确认删除模板 ${name}?`, '删除');
  await expect(toast(page, '已删除')).toBeVisible();
  await expect(row).toHaveCount(0);
});
