// Warehouse orders and stock-takings driven through their screens and followed into the stock
// screens: an inbound order to a shelf seen in current stock, a transfer completed directly (and
// carried on after a refused completion instead of being created twice), a count that books a loss;
// then batch cancel with a refusal, a reader's hidden actions, dispatch examination and exchange lines.
import type { Browser, Locator, Page } from '@playwright/test';
import { apiAs, buyerAuth, chooseOption, env, expect, pane, rowsOf, signedInPage, signIn, test, toast } from './fixtures';

test.describe.configure({ mode: 'serial' });

let page: Page;
let token = '';
let orgId = '';
const tag = Date.now().toString(36).slice(-5).toUpperCase();
const api = apiAs(() => ({ token, orgId }));
/** Opens a screen of the 仓库 group by its exact menu label ("调拨单" is also part of another item). */
async function openScreen(p: Page, item: string, heading: string): Promise<Locator> {
  await p.getByRole('navigation', { name: '导航' }).getByRole('button', { name: '仓库', exact: true }).hover();
  await p.getByRole('menu', { name: '仓库' }).getByRole('menuitem', { name: item, exact: true }).click();
  const s = pane(p);
  await expect(s.getByRole('heading', { name: heading })).toBeVisible();
  return s;
}

const sourceName = `单据源仓-${tag}`;
const targetName = `单据目标仓-${tag}`;
const shelfCode = `ORD-A1-${tag}`;
const skuCode = `ORD-${tag}`;
const skuLabel = `${skuCode} — 单据测试品 ${tag}`;
let sourceId = '';
let targetId = '';
let skuId = '';

interface Line {
  skuId: string;
  warehouseId: string;
  quantity: number;
  onHand: number;
}

async function lineIn(warehouseId: string): Promise<Line | undefined> {
  const reply = await api<{ data: Line[] }>('GET', `/supply/inventory/detail?keyword=${encodeURIComponent(skuCode)}&pageSize=50`);
  expect(reply.status).toBe(200);
  return reply.json.data.find((l) => l.skuId === skuId && l.warehouseId === warehouseId);
}

async function ordersOf(kind: string): Promise<{ id: string; orderNo: string; status: string }[]> {
  const reply = await api('POST', '/supply/warehouse/orders/list', { kind });
  expect(reply.status).toBe(200);
  return rowsOf(reply.json);
}

const dialog = (p: Page, title: string | RegExp): Locator => p.getByRole('dialog').filter({ hasText: title });

test.beforeAll(async ({ browser }: { browser: Browser }) => {
  ({ token, orgId } = await buyerAuth());
  const src = await api<{ id: string }>('POST', '/supply/warehouse', { name: sourceName, warehouseType: 'local' });
  expect(src.status).toBe(201);
  sourceId = src.json.id;
  const dst = await api<{ id: string }>('POST', '/supply/warehouse', { name: targetName, warehouseType: 'local' });
  expect(dst.status).toBe(201);
  targetId = dst.json.id;
  expect((await api('POST', '/supply/warehouse/shelves', { warehouseId: sourceId, shelfCode })).status).toBe(201);
  const sku = await api<{ id: string }>('POST', '/supply/material', { sku: skuCode, productName: `单据测试品 ${tag}` });
  expect(sku.status).toBeLessThan(300);
  skuId = sku.json.id;
  page = await signedInPage(browser);
});

test.afterAll(async () => {
  await page?.close();
});

test('an inbound order to a shelf, moved through its statuses on the screen, shows in current stock', async () => {
  const screen = await openScreen(page, '入库单', '入库单');
  await screen.getByRole('button', { name: '新建入库单' }).first().click();
  const form = dialog(page, '入库单明细');

  // Nothing valid yet: the screen says so and sends nothing.
  let created = 0;
  const count = (r: import('@playwright/test').Request) => {
    if (r.method() === 'POST' && r.url().endsWith('/supply/warehouse/orders')) created += 1;
  };
  page.on('request', count);
  await form.getByRole('button', { name: '创建' }).click();
  await expect(toast(page, '请选择仓库')).toBeVisible();
  await chooseOption(page, form.getByLabel('仓库', { exact: true }), sourceName, sourceName);
  await chooseOption(page, form.getByLabel('选择 SKU'), skuLabel, skuCode);
  await form.getByLabel('数量 1').fill('0');
  await form.getByRole('button', { name: '创建' }).click();
  await expect(toast(page, '至少需要一条有效明细行(SKU + 数量)')).toBeVisible();
  expect(created).toBe(0);
  page.off('request', count);

  await chooseOption(page, form.getByLabel('搜索库位'), shelfCode, shelfCode);
  await form.getByLabel('数量 1').fill('7');
  await form.getByLabel('单位成本 1').fill('0');
  await expect(form.getByText('合计数量:7')).toBeVisible();
  // The effective time typed is sent and kept.
  const when = form.getByLabel('生效时间');
  await when.click();
  await when.fill('2026-12-01 08:30:00');
  await when.press('Enter');
  await form.getByLabel('备注', { exact: true }).fill('  到货  ');
  const sent = page.waitForRequest((r) => r.method() === 'POST' && r.url().endsWith('/supply/warehouse/orders'));
  await form.getByRole('button', { name: '创建' }).click();
  const body = JSON.parse((await sent).postData() ?? '{}');
  expect(body).toMatchObject({ kind: 'in', warehouseId: sourceId, notes: '到货', items: [{ skuId, quantity: 7, unitCost: 0, shelfId: expect.any(String) }] });
  expect(new Date(body.effectiveAt).getTime()).toBe(new Date(2026, 11, 1, 8, 30, 0).getTime());
  await expect(toast(page, '创建成功')).toBeVisible();
  await expect(form).toHaveCount(0);

  const [order] = (await ordersOf('in')).filter((o) => o.status === 'draft');
  expect(order).toBeDefined();
  const row = screen.getByRole('row').filter({ hasText: order.orderNo });
  await expect(row.locator('[data-status="draft"]')).toHaveText('草稿');
  await row.getByRole('button', { name: '提交' }).click();
  await expect(toast(page, '提交成功')).toBeVisible();
  await expect(row.locator('[data-status="pending"]')).toHaveText('待审');
  await row.getByRole('button', { name: '审核' }).click();
  await expect(toast(page, '审核成功')).toBeVisible();
  await row.getByRole('button', { name: '完成' }).click();
  const confirm = dialog(page, '完成单据将更新库存');
  await expect(confirm).toContainText(`确认完成单据 ${order.orderNo}?`);
  await confirm.getByRole('button', { name: '完成' }).click();
  await expect(toast(page, '完成成功')).toBeVisible();
  await expect(row.locator('[data-status="completed"]')).toHaveText('已完成');
  // The typed effective time, not the completion time, is what the order keeps.
  await expect(row).toContainText('2026/12/1 08:30:00');

  // The detail lists the line with its product and shelf.
  await row.getByRole('button', { name: '查看' }).click();
  const detail = dialog(page, `入库单详情 — ${order.orderNo}`);
  const lines = detail.getByRole('table', { name: '明细' });
  await expect(lines.getByRole('row').filter({ hasText: skuCode })).toContainText(shelfCode);
  await expect(lines.getByRole('row').filter({ hasText: skuCode })).toContainText('单据测试品');
  await expect(detail).toContainText('到货');
  await detail.locator('.ant-modal-footer').getByRole('button', { name: '关闭' }).click();

  const current = await openScreen(page, '当前库存', '当前库存');
  await current.getByLabel('搜索 SKU / 名称 / 卖家SKU').fill(skuCode);
  await current.getByLabel('搜索 SKU / 名称 / 卖家SKU').press('Enter');
  const stock = current.getByRole('row').filter({ hasText: skuCode });
  await expect(stock).toHaveCount(1);
  await expect(stock).toContainText(sourceName);
  await expect(stock.getByRole('cell').nth(8)).toHaveText('7');
  expect(await lineIn(sourceId)).toMatchObject({ quantity: 7, onHand: 7 });
});

test('a transfer completed directly; after a refused completion a second 创建 finishes the same order', async () => {
  const screen = await openScreen(page, '调拨单', '调拨单');
  const openForm = async () => {
    await screen.getByRole('button', { name: '新建调拨单' }).first().click();
    const form = dialog(page, '调拨单明细');
    await chooseOption(page, form.getByLabel('调出仓库'), sourceName, sourceName);
    await chooseOption(page, form.getByLabel('调入仓库'), targetName, targetName);
    await chooseOption(page, form.getByLabel('选择 SKU'), skuLabel, skuCode);
    await form.getByText('直接完成').click();
    return form;
  };

  let form = await openForm();
  await expect(form.getByTestId('available-1')).toHaveText('7');
  // Another source warehouse asks again: the SKU has nothing there.
  await chooseOption(page, form.getByLabel('调出仓库'), targetName, targetName);
  await expect(form.getByTestId('available-1')).toHaveText('0');
  await chooseOption(page, form.getByLabel('调出仓库'), sourceName, sourceName);
  await expect(form.getByTestId('available-1')).toHaveText('7');
  await form.getByLabel('数量 1').fill('3');
  await expect(form.getByTestId('available-1')).toHaveAttribute('data-short', 'false');
  await form.getByRole('button', { name: '创建' }).click();
  await expect(toast(page, '创建成功')).toBeVisible();
  await expect(form).toHaveCount(0);
  expect(await lineIn(sourceId)).toMatchObject({ quantity: 4 });
  expect(await lineIn(targetId)).toMatchObject({ quantity: 3 });
  const done = await ordersOf('transfer');
  expect(done.map((o) => o.status)).toEqual(['completed']);

  // More than there is: the order is created and approved, the completion refused.
  form = await openForm();
  await form.getByLabel('数量 1').fill('10');
  // More than the source can give: the available figure turns to the danger colour.
  await expect(form.getByTestId('available-1')).toHaveAttribute('data-short', 'true');
  await form.getByRole('button', { name: '创建' }).click();
  await expect(toast(page, /直接完成: .*可用不足/)).toBeVisible();
  await expect(form).toBeVisible();
  const half = (await ordersOf('transfer')).filter((o) => o.status !== 'completed');
  expect(half.map((o) => o.status)).toEqual(['approved']);
  // The list reloaded behind the dialog and shows the approved order.
  await expect(screen.getByRole('row').filter({ hasText: half[0].orderNo }).locator('[data-status="approved"]')).toHaveCount(1);
  await expect(form).toContainText(`单据 ${half[0].orderNo} 已创建但未完成`);

  // Stock arrives; the second press completes that order and creates none.
  expect((await api('POST', '/supply/inventory/receive', { warehouseId: sourceId, skuId, quantity: 6 })).status).toBeLessThan(300);
  await form.getByRole('button', { name: '创建' }).click();
  await expect(toast(page, '创建成功')).toBeVisible();
  await expect(form).toHaveCount(0);
  const after = await ordersOf('transfer');
  expect(after).toHaveLength(2);
  expect(after.every((o) => o.status === 'completed')).toBe(true);
  expect(await lineIn(sourceId)).toMatchObject({ quantity: 0 });
  expect(await lineIn(targetId)).toMatchObject({ quantity: 13 });
});

test('a stock-taking counted on the screen books its loss, seen in the records', async () => {
  // Four units to count in the source warehouse.
  expect((await api('POST', '/supply/inventory/receive', { warehouseId: sourceId, skuId, quantity: 4 })).status).toBeLessThan(300);
  const screen = await openScreen(page, '盘点', '库存盘点');
  await screen.getByRole('button', { name: '新建盘点单' }).click();
  const create = dialog(page, '新建盘点单');
  await chooseOption(page, create.getByLabel('仓库', { exact: true }), sourceName, sourceName);
  await chooseOption(page, create.getByLabel('盘点范围'), '指定 SKU');
  // A SKU taking without SKUs is refused on the screen.
  await create.getByRole('button', { name: '创建' }).click();
  await expect(toast(page, '请选择要盘点的 SKU')).toBeVisible();
  await chooseOption(page, create.getByLabel('SKU', { exact: true }), skuLabel, skuCode);
  // A multiple choice stays open after a pick; Escape closes it (and only it) as a person would.
  await page.keyboard.press('Escape');
  await expect(page.locator('.ant-select-dropdown:not(.ant-select-dropdown-hidden)')).toHaveCount(0);
  await expect(create).toBeVisible();
  const sent = page.waitForRequest((r) => r.method() === 'POST' && r.url().endsWith('/supply/warehouse/stock-takings'));
  await create.getByRole('button', { name: '创建' }).click();
  expect(JSON.parse((await sent).postData() ?? '{}')).toStrictEqual({ warehouseId: sourceId, scope: 'sku_subset', skuIds: [skuId] });
  await expect(toast(page, '盘点单已创建')).toBeVisible();

  const list = await api('POST', '/supply/warehouse/stock-takings/list', {});
  const taking = rowsOf<{ takingNo: string; warehouseId: string }>(list.json).find((t) => t.warehouseId === sourceId)!;
  const row = screen.getByRole('row').filter({ hasText: taking.takingNo });
  await row.getByRole('button', { name: '开始盘点' }).click();
  await expect(toast(page, '盘点已开始')).toBeVisible();
  await expect(row.locator('[data-status="counting"]')).toHaveText('盘点中');

  await row.getByRole('button', { name: '录入盘点' }).click();
  const count = dialog(page, `录入盘点 — ${taking.takingNo}`);
  const line = count.getByRole('row').filter({ hasText: skuCode });
  await expect(line.getByRole('cell').nth(2)).toHaveText('4');
  // Nothing counted: nothing to save.
  await expect(count.getByRole('button', { name: '保存盘点' })).toBeDisabled();
  const field = count.getByLabel(`实盘数量 ${skuCode}`);
  await field.fill('1');
  await expect(line.getByRole('cell').nth(4)).toHaveText('-3');
  // A reload of book figures keeps the typed count and does not claim a save.
  await count.getByRole('button', { name: '刷新' }).click();
  await expect(toast(page, '账面数量已刷新')).toBeVisible();
  await expect(field).toHaveValue('1');
  await expect(page.locator('.ant-message').getByText('盘点数量已保存')).toHaveCount(0);
  await field.fill('2');
  await count.getByRole('button', { name: '保存盘点' }).click();
  await expect(toast(page, '盘点数量已保存')).toBeVisible();
  await expect(row.locator('[data-status="reviewing"]')).toHaveText('复核中');

  await row.getByRole('button', { name: '完成盘点' }).click();
  const confirm = dialog(page, '完成盘点单将调整库存');
  await confirm.getByRole('button', { name: '完成盘点' }).click();
  await expect(toast(page, '盘点已完成,库存已按差异调整')).toBeVisible();
  await expect(row.locator('[data-status="completed"]')).toHaveText('已完成');
  expect(await lineIn(sourceId)).toMatchObject({ quantity: 2 });

  const records = await openScreen(page, '库存流水', '库存流水');
  await records.getByLabel('搜索来源单号').fill(taking.takingNo);
  await records.getByLabel('搜索来源单号').press('Enter');
  const rec = records.getByRole('row').filter({ hasText: skuCode });
  await expect(rec).toHaveCount(1);
  await expect(rec.locator('[data-status="taking_loss"]')).toHaveText('盘亏');
  await expect(rec.getByRole('cell').nth(4)).toHaveText('-2');
  await expect(rec.getByRole('cell').nth(6)).toHaveText('2');
});

test('batch cancel counts what was cancelled and names each order the server refused', async () => {
  const made: { id: string; orderNo: string }[] = [];
  for (let i = 0; i < 3; i += 1) {
    const r = await api<{ id: string; orderNo: string }>('POST', '/supply/warehouse/orders', { kind: 'out', warehouseId: targetId, items: [{ skuId, quantity: 1 }] });
    expect(r.status).toBe(201);
    made.push(r.json);
  }
  const screen = await openScreen(page, '出库单', '出库单');
  await screen.getByRole('button', { name: '刷新' }).click();
  for (const o of made) await screen.getByRole('row').filter({ hasText: o.orderNo }).getByRole('checkbox').check();
  await expect(screen.getByText('已选 3 项')).toBeVisible();
  // Meanwhile someone else cancels the second one: the screen's row is stale and the server refuses.
  expect((await api('POST', `/supply/warehouse/orders/${made[1].id}/cancel`, {})).status).toBeLessThan(300);
  await screen.getByRole('button', { name: '批量删除' }).click();
  const confirm = dialog(page, '批量取消单据?');
  await expect(confirm).toContainText('确认删除选中的 3 张单据?');
  await confirm.getByRole('button', { name: '批量删除' }).click();
  await expect(toast(page, '已删除 2 张单据')).toBeVisible();
  const failures = page.getByRole('list', { name: '1 张单据未能取消' });
  await expect(failures.getByRole('listitem')).toHaveCount(1);
  await expect(failures.getByRole('listitem')).toContainText(made[1].orderNo);
  await expect(failures.getByRole('listitem')).toContainText('不能执行此操作');
  await page.getByRole('dialog').filter({ has: failures }).getByRole('button').last().click();
  const statuses = (await ordersOf('out')).filter((o) => made.some((m) => m.id === o.id)).map((o) => o.status);
  expect(statuses).toEqual(['cancelled', 'cancelled', 'cancelled']);
  await expect(screen.getByText('已选 3 项')).toHaveCount(0);
});

test('a reader sees the orders and takings but no action they may not take', async ({ browser }: { browser: Browser }) => {
  const draft = await api<{ orderNo: string }>('POST', '/supply/warehouse/orders', { kind: 'in', warehouseId: sourceId, items: [{ skuId, quantity: 1 }] });
  expect(draft.status).toBe(201);
  const reader = await browser.newPage({ baseURL: env.baseUrl, locale: 'zh-CN' });
  try {
    await signIn(reader, env.reader.username, env.reader.password);
    const orders = await openScreen(reader, '入库单', '入库单');
    const row = orders.getByRole('row').filter({ hasText: draft.json.orderNo });
    await expect(row.locator('[data-status="draft"]')).toBeVisible();
    await expect(orders.getByRole('button', { name: '新建入库单' })).toHaveCount(0);
    await expect(row.locator('[data-permission-denied="warehouse.edit"]')).toHaveCount(2);
    await expect(row.getByRole('button', { name: '提交' })).toBeDisabled();
    const takings = await openScreen(reader, '盘点', '库存盘点');
    await expect(takings.getByRole('row').filter({ hasText: sourceName }).first()).toBeVisible();
    await expect(takings.getByRole('button', { name: '新建盘点单' })).toHaveCount(0);
  } finally {
    await reader.close();
  }
});

test('a dispatch order is examined, never approved; an exchange line is sent with its direction', async () => {
  const pending = await api<{ id: string; orderNo: string }>('POST', '/supply/warehouse/orders', { kind: 'dispatch', warehouseId: sourceId, items: [{ skuId, quantity: 1 }] });
  expect(pending.status).toBe(201);
  expect((await api('POST', `/supply/warehouse/orders/${pending.json.id}/transition`, { status: 'pending' })).status).toBeLessThan(300);
  const dispatch = await openScreen(page, '分货单', '配货单');
  const row = dispatch.getByRole('row').filter({ hasText: pending.json.orderNo });
  await expect(row.locator('[data-status="pending"]')).toBeVisible();
  await expect(row.getByRole('button', { name: '审核' })).toHaveCount(0);
  await row.getByRole('button', { name: '驳回' }).click();
  await expect(toast(page, '审核操作成功')).toBeVisible();
  await expect(row.locator('[data-status="draft"]')).toBeVisible();

  const exchange = await openScreen(page, '加工换货', '换货单');
  await exchange.getByRole('button', { name: '新建换货单' }).first().click();
  const form = dialog(page, '换货单明细');
  await chooseOption(page, form.getByLabel('仓库', { exact: true }), sourceName, sourceName);
  await chooseOption(page, form.getByLabel('选择 SKU'), skuLabel, skuCode);
  await chooseOption(page, form.getByLabel('方向 1'), '入');
  await form.getByLabel('数量 1').fill('2');
  const sent = page.waitForRequest((r) => r.method() === 'POST' && r.url().endsWith('/supply/warehouse/orders'));
  await form.getByRole('button', { name: '创建' }).click();
  expect(JSON.parse((await sent).postData() ?? '{}')).toStrictEqual({ kind: 'exchange', warehouseId: sourceId, items: [{ skuId, quantity: 2, direction: 'in' }] });
  await expect(toast(page, '创建成功')).toBeVisible();
  const [made] = await ordersOf('exchange');
  await exchange.getByRole('row').filter({ hasText: made.orderNo }).getByRole('button', { name: '查看' }).click();
  const detail = dialog(page, `换货单详情 — ${made.orderNo}`);
  await expect(detail.getByRole('table', { name: '明细' }).getByRole('row').filter({ hasText: skuCode }).getByRole('cell').nth(3)).toHaveText('入');
});
