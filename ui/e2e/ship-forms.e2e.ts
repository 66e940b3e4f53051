// A shipment form walked through its screens against the real server: created with a warehouse and
// a carrier chosen by name, given two lines with remark, boxes, quantity per box and shipped
// quantity (all kept), one line removed (gone for good), its entries exported as CSV, submitted and
// approved from the list, and shipped by scanning its number: a wrong scan is refused and posts
// nothing, the right one takes the stock out of the warehouse.
import fs from 'node:fs';
import type { Browser, Locator, Page } from '@playwright/test';
import { apiAs, buyerAuth, chooseOption, expect, openScreen, pane, signedInPage, test, toast } from './fixtures';

test.describe.configure({ mode: 'serial' });

let page: Page;
let token = '';
let orgId = '';
const tag = Date.now().toString(36).slice(-5).toUpperCase();
const api = apiAs(() => ({ token, orgId }));

const warehouseName = `发货仓-${tag}`;
const carrierName = `顺达货代-${tag}`;
const codeA = `SHF-${tag}-A`;
const codeB = `SHF-${tag}-B`;
const remarkA = '=1+1,"x"';
let warehouseId = '';
const skuIds: Record<string, string> = {};
let formNo = '';
let formId = '';

interface Entry {
  id: string;
  skuCode: string;
  quantity: number;
  shippedQty: number | null;
  boxCount: number;
  qtyPerBox: number | null;
  remark: string;
}

async function entriesOnServer(): Promise<Entry[]> {
  const r = await api<Entry[]>('GET', `/supply/ship/forms/${formId}/entries`);
  expect(r.status).toBe(200);
  return r.json;
}

async function available(skuCode: string): Promise<number> {
  const reply = await api<{ data: { skuId: string; warehouseId: string; quantity: number }[] }>(
    'GET',
    `/supply/inventory/detail?keyword=${encodeURIComponent(skuCode)}&pageSize=50`,
  );
  expect(reply.status).toBe(200);
  return reply.json.data.find((l) => l.skuId === skuIds[skuCode] && l.warehouseId === warehouseId)?.quantity ?? 0;
}

const confirmBox = (p: Page, text: string | RegExp): Locator => p.getByRole('dialog').filter({ hasText: text });
const lines = (d: Locator) => d.getByRole('table', { name: `发货单 ${formNo}-明细` });
const line = (d: Locator, i: number) => lines(d).locator('tbody tr.ant-table-row').nth(i);

async function openList(): Promise<Locator> {
  const s = await openScreen(page, '发货', '发货单', '发货单');
  await s.getByLabel('搜索单号').fill(formNo);
  await s.getByLabel('搜索单号').press('Enter');
  await expect(s.getByRole('row').filter({ hasText: formNo })).toHaveCount(1);
  return s;
}

async function openDetail(): Promise<Locator> {
  const s = await openList();
  await s.getByRole('row').filter({ hasText: formNo }).getByRole('button', { name: '查看详情' }).click();
  const d = pane(page);
  await expect(d.getByRole('heading', { name: '发货单详情' })).toBeVisible();
  await expect(d.getByLabel('发货单号')).toHaveValue(formNo);
  return d;
}

test.beforeAll(async ({ browser }: { browser: Browser }) => {
  ({ token, orgId } = await buyerAuth());
  const wh = await api<{ id: string }>('POST', '/supply/warehouse', { name: warehouseName, warehouseType: 'local' });
  expect(wh.status).toBe(201);
  warehouseId = wh.json.id;
  expect((await api('POST', '/supply/carriers', { carrierCode: `CR-${tag}`, carrierName })).status).toBe(201);
  for (const code of [codeA, codeB]) {
    const sku = await api<{ id: string }>('POST', '/supply/material', { sku: code, productName: `发货测试品 ${code}` });
    expect(sku.status).toBeLessThan(300);
    skuIds[code] = sku.json.id;
    expect((await api('POST', '/supply/inventory/receive', { warehouseId, skuId: sku.json.id, quantity: 10 })).status).toBe(200);
  }
  page = await signedInPage(browser);
});

test.afterAll(async () => {
  await page?.close();
});

test('a form is created with warehouse and carrier; its lines keep remark, boxes, quantity per box and shipped quantity', async () => {
  const s = await openScreen(page, '发货', '发货单', '发货单');
  await s.getByRole('button', { name: '新建发货单' }).click();
  const dialog = page.getByRole('dialog', { name: '新建发货单' });
  await expect(dialog.getByText('留空则系统自动生成')).toBeVisible();
  await chooseOption(page, dialog.getByLabel('发货仓库', { exact: true }), warehouseName, warehouseName);
  await chooseOption(page, dialog.getByLabel('货代', { exact: true }), carrierName, carrierName);
  await dialog.getByLabel('期望发运日期').fill('2026-12-24');
  await dialog.getByLabel('备注').click();
  await dialog.getByLabel('备注').fill('易碎');
  await dialog.getByRole('button', { name: '创建并进入明细' }).click();
  await expect(toast(page, '创建成功')).toBeVisible();

  const d = pane(page);
  await expect(d.getByRole('heading', { name: '发货单详情' })).toBeVisible();
  await expect(d.getByLabel('发货单号')).toHaveValue(/^SF-/);
  formNo = await d.getByLabel('发货单号').inputValue();
  const found = await api<{ rows: { id: string; formNo: string; warehouseName: string; carrierName: string; state: string; remark: string; expectedShipDate: string }[] }>(
    'POST',
    '/supply/ship/forms/list',
    { search: formNo },
  );
  expect(found.json.rows).toHaveLength(1);
  expect(found.json.rows[0]).toMatchObject({ warehouseName, carrierName, state: 'draft', remark: '易碎', expectedShipDate: '2026-12-24' });
  await expect(d.getByLabel('期望发运日期')).toHaveValue('2026/12/24');
  await expect(d.getByLabel('发货仓库')).toHaveValue(warehouseName);
  await expect(d.getByLabel('货代')).toHaveValue(carrierName);
  await expect(d.getByLabel('状态', { exact: true })).toHaveValue('草稿');
  formId = found.json.rows[0].id;

  // Saving without a line with a SKU is refused on the page.
  await d.getByRole('button', { name: '新增行' }).click();
  await d.getByRole('button', { name: '保存明细' }).click();
  await expect(toast(page, '至少需要一条明细行')).toBeVisible();
  await d.getByRole('button', { name: '新增行' }).click();

  const fill = async (i: number, code: string, v: { planned: string; shipped: string; boxes: string; perBox: string; remark: string }) => {
    const row = line(d, i);
    await chooseOption(page, row.getByLabel('搜索 SKU / 产品名 / ASIN'), `${code} — 发货测试品 ${code}`, code);
    await row.getByLabel('计划数量', { exact: true }).fill(v.planned);
    await row.getByLabel('实发数量', { exact: true }).fill(v.shipped);
    await row.getByLabel('箱数', { exact: true }).fill(v.boxes);
    await row.getByLabel('单箱数量', { exact: true }).fill(v.perBox);
    await row.getByLabel('备注', { exact: true }).fill(v.remark);
  };
  await fill(0, codeA, { planned: '6', shipped: '5', boxes: '2', perBox: '3', remark: remarkA });
  await fill(1, codeB, { planned: '4', shipped: '', boxes: '1', perBox: '4', remark: '第二行备注' });
  await expect(d.getByTestId('ship-detail-totals')).toContainText('实发合计: 5');
  await expect(d.getByTestId('ship-detail-totals')).toContainText('总箱数: 3');
  await d.getByRole('button', { name: '保存明细' }).click();
  await expect(toast(page, '明细已保存')).toBeVisible();

  // Opened again from the list: everything typed is back.
  const again = await openDetail();
  await expect(line(again, 1)).toBeVisible();
  const shown = async (i: number) => {
    const row = line(again, i);
    return [
      await row.getByLabel('计划数量', { exact: true }).inputValue(),
      await row.getByLabel('实发数量', { exact: true }).inputValue(),
      await row.getByLabel('箱数', { exact: true }).inputValue(),
      await row.getByLabel('单箱数量', { exact: true }).inputValue(),
      await row.getByLabel('备注', { exact: true }).inputValue(),
    ];
  };
  expect(await shown(0)).toEqual(['6', '5', '2', '3', remarkA]);
  expect(await shown(1)).toEqual(['4', '', '1', '4', '第二行备注']);
  await expect(line(again, 0)).toContainText(codeA);
  expect((await entriesOnServer()).map((e) => [e.skuCode, e.quantity, e.shippedQty, e.boxCount, e.qtyPerBox, e.remark])).toEqual([
    [codeA, 6, 5, 2, 3, remarkA],
    [codeB, 4, null, 1, 4, '第二行备注'],
  ]);
});

test('a removed line is deleted on save and stays gone', async () => {
  const d = pane(page);
  await line(d, 1).getByRole('button', { name: '删除行' }).click();
  await d.getByRole('button', { name: '保存明细' }).click();
  await expect(toast(page, '明细已保存')).toBeVisible();
  const again = await openDetail();
  await expect(line(again, 0)).toContainText(codeA);
  await expect(lines(again).locator('tbody tr.ant-table-row')).toHaveCount(1);
  expect((await entriesOnServer()).map((e) => e.skuCode)).toEqual([codeA]);
});

test('the entries export as CSV: the SKU code, and a formula-like remark kept in one guarded cell', async () => {
  const s = await openList();
  const dl = page.waitForEvent('download');
  await s.getByRole('row').filter({ hasText: formNo }).getByRole('button', { name: '导出明细' }).click();
  const download = await dl;
  expect(download.suggestedFilename()).toBe(`发货单明细_${formNo}.csv`);
  const text = fs.readFileSync(await download.path(), 'utf8');
  expect(text.startsWith('\uFEFF')).toBe(true);
  expect(text.slice(1).split('\n')).toEqual(['"SKU","FNSKU","ASIN","数量","箱数","重量","备注"', `"${codeA}","","","6","2","","'=1+1,""x"""`]);
  await expect(toast(page, '导出成功')).toBeVisible();
});

test('the list tools: QR code, pick list, box analysis, and a split into a new form', async () => {
  // A second form of its own, so the split leaves the walk's form untouched.
  const made = await api<{ id: string; formNo: string }>('POST', '/supply/ship/forms', { kind: 'fbm', warehouseId });
  expect(made.status).toBe(201);
  const other = made.json;
  for (const [code, quantity, boxCount] of [
    [codeA, 7, 2],
    [codeB, 3, 1],
  ] as const) {
    expect((await api('POST', `/supply/ship/forms/${other.id}/entries`, { skuId: skuIds[code], quantity, boxCount })).status).toBe(201);
  }
  const s = await openScreen(page, '发货', '发货单', '发货单');
  await s.getByLabel('搜索单号').fill(other.formNo);
  await s.getByLabel('搜索单号').press('Enter');
  const row = s.getByRole('row').filter({ hasText: other.formNo });
  await expect(row).toHaveCount(1);
  await expect(row).toContainText('10 / 3 箱');
  await expect(row.locator('[data-status="fbm"]')).toHaveText('FBM 自发货');

  await row.getByRole('button', { name: '二维码' }).click();
  const qr = page.getByRole('dialog', { name: `发货单二维码 ${other.formNo}` });
  await expect(qr.getByTestId('ship-qr')).toBeVisible();
  expect(await qr.getByTestId('ship-qr').evaluate((img: HTMLImageElement) => img.naturalWidth)).toBeGreaterThan(0);
  await qr.getByRole('button', { name: '关闭' }).click();

  await row.getByRole('button', { name: '拣货清单' }).click();
  const pick = page.getByRole('dialog', { name: `拣货清单 ${other.formNo}` });
  await expect(pick.locator('iframe')).toBeVisible();
  const dl = page.waitForEvent('download');
  await pick.getByRole('button', { name: /下载 PDF/ }).click();
  const pdf = await dl;
  expect(pdf.suggestedFilename()).toBe(`pick-list-${other.formNo}.pdf`);
  expect(fs.readFileSync(await pdf.path()).subarray(0, 5).toString('latin1')).toBe('%PDF-');
  await pick.locator('.ant-modal-footer').getByRole('button', { name: '关闭' }).click();

  await row.getByRole('button', { name: `装箱分析 ${other.formNo}` }).click();
  const box = page.getByRole('dialog', { name: `装箱分析 ${other.formNo}` });
  const figures = box.getByTestId('ship-box-figures');
  await expect(figures).toContainText('总箱数3');
  await expect(figures).toContainText('每箱平均件数3.3');
  await box.getByRole('button', { name: '关闭' }).click();

  await row.getByRole('button', { name: `拆分发货单 ${other.formNo}` }).click();
  const split = page.getByRole('dialog', { name: `拆分发货单 ${other.formNo}` });
  await split.getByRole('button', { name: '执行拆分' }).click();
  await expect(toast(page, '选择 SKU 与拆出数量,生成新发货单')).toBeVisible();
  await split.getByLabel(`拆出数量 ${codeA}`).fill('2');
  await split.getByRole('button', { name: '执行拆分' }).click();
  await expect(toast(page, '拆分成功')).toBeVisible();
  await expect(split).toBeHidden();
  await expect(row).toContainText('8 / 3 箱');
  const left = await api<Entry[]>('GET', `/supply/ship/forms/${other.id}/entries`);
  expect(left.json.map((e) => [e.skuCode, e.quantity])).toEqual([
    [codeA, 5],
    [codeB, 3],
  ]);
});

test('submitted and approved from the list; a wrong scan is refused, the form number ships and the stock leaves', async () => {
  expect(await available(codeA)).toBe(10);
  const s = await openList();
  const row = () => s.getByRole('row').filter({ hasText: formNo });
  for (const [label, state] of [
    ['提交', '已提交'],
    ['审批', '已审批'],
  ]) {
    await row().getByRole('button', { name: new RegExp(`${label}$`) }).click();
    const ask = confirmBox(page, `确认对发货单 ${formNo} 执行「${label}」?`);
    await ask.getByRole('button', { name: '确认' }).click();
    await expect(toast(page, `${label}成功`)).toBeVisible();
    await expect(row().getByText(state, { exact: true })).toBeVisible();
  }
  // Approved: the lines are read-only and the next step is "发运".
  await expect(row().getByRole('button', { name: /发运$/ })).toBeVisible();

  const d = await openDetail();
  await expect(d.getByRole('button', { name: '保存明细' })).toHaveCount(0);
  const scan = d.getByLabel('扫码发货:扫箱码/面单号,回车发货出库');
  await scan.fill('NOT-THIS-FORM');
  await scan.press('Enter');
  await expect(toast(page, /^实际出库失败: 400 .*NOT-THIS-FORM/)).toBeVisible();
  expect(await available(codeA)).toBe(10);

  await expect(scan).toBeEnabled();
  await scan.fill(formNo);
  await scan.press('Enter');
  await expect(toast(page, '出库锁定成功')).toBeVisible();
  await expect(toast(page, '实际出库成功')).toBeVisible();
  await expect(d.locator('[data-status="shipped"]').first()).toHaveText('已发运');
  // The shipped quantity (5 of the planned 6) left the warehouse; the removed line's SKU stayed.
  expect(await available(codeA)).toBe(5);
  expect(await available(codeB)).toBe(10);

  const current = await openScreen(page, '仓库', '当前库存', '当前库存');
  await current.getByLabel('搜索 SKU / 名称 / 卖家SKU').fill(`SHF-${tag}`);
  await current.getByLabel('搜索 SKU / 名称 / 卖家SKU').press('Enter');
  await expect(current.getByRole('row').filter({ hasText: codeA })).toHaveCount(1);
  await expect(current.getByTestId('inventory-summary')).toContainText('可用合计 15');
});
