// A person's path through the products list, the full editor, the detail, import and export.
import fs from 'node:fs';
import type { Locator, Page } from '@playwright/test';
import { env, expect, openFromRail, signIn, test, tokensOf } from './fixtures';
import { readFirstSheet, writeXlsx } from './xlsxFiles';

type Json = Record<string, any>; // eslint-disable-line @typescript-eslint/no-explicit-any

let auth: { token: string; org: string } | null = null;

async function api<T = Json>(method: string, path: string, body?: unknown): Promise<T> {
  if (!auth) {
    const t = await tokensOf(env.buyer.username, env.buyer.password);
    auth = { token: String(t.access_token), org: String(t.org_id) };
  }
  const res = await fetch(`${env.baseUrl}/api/v1${path}`, {
    method,
    headers: { Authorization: `Bearer ${auth.token}`, 'X-Enterprise-Id': auth.org, ...(body === undefined ? {} : { 'Content-Type': 'application/json' }) },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await res.text();
  if (!res.ok) throw new Error(`${method} ${path} → ${res.status}: ${text}`);
  return (text ? JSON.parse(text) : undefined) as T;
}

const bundleOf = (id: string) => api(`GET`, `/supply/material/getMaterialInfo?id=${encodeURIComponent(id)}`);
const unique = () => `${Date.now().toString(36)}${Math.floor(Math.random() * 1e4)}`.toUpperCase();

async function openProducts(page: Page): Promise<void> {
  await signIn(page);
  await openFromRail(page, '产品', '本地产品');
  await expect(page.getByRole('heading', { name: '本地产品' })).toBeVisible();
}

function productRow(page: Page, sku: string) {
  return page.getByRole('table', { name: '本地产品' }).getByRole('row').filter({ hasText: sku });
}

async function search(page: Page, text: string): Promise<void> {
  await page.getByLabel('搜索 SKU / 名称 / 卖家 SKU').fill(text);
  await page.getByRole('button', { name: '搜索', exact: true }).click();
}

async function advanced(page: Page, fill: (pop: ReturnType<Page['locator']>) => Promise<void>): Promise<void> {
  await page.getByRole('button', { name: '高级筛选' }).click();
  const pop = page.locator('.ant-popover').filter({ hasText: '本地 SKU' });
  await expect(pop).toBeVisible();
  await fill(pop);
}

/** Types into an antd select and picks the option whose text matches. */
async function choose(page: Page, box: Locator, typed: string, option: RegExp): Promise<void> {
  await box.click();
  await box.fill(typed);
  await page.locator('.ant-select-dropdown:visible .ant-select-item-option').filter({ hasText: option }).first().click();
}

function tabPanel(page: Page, name: string): Locator {
  return page.getByRole('tabpanel', { name });
}

async function openTab(page: Page, name: string): Promise<Locator> {
  await page.getByRole('tab', { name }).click();
  const panel = tabPanel(page, name);
  await expect(panel).toBeVisible();
  return panel;
}

test('quick create with 自动生成, find, edit, tag, soft-delete and restore', { tag: '@walk' }, async ({ page }) => {
  const run = unique();
  // Enough products that the matches of the 本地 SKU box do not all sit on the first page.
  const others: Json[] = [];
  for (let i = 0; i < 24; i += 1) others.push(await api('POST', '/supply/material', { sku: `E2E-${run}-${String(i).padStart(2, '0')}`, productName: `填充 ${i}` }));
  const group = await api('POST', '/supply/material/tags/dict', { tagName: `渠道${run}` });
  const tagA = await api('POST', '/supply/material/tags/dict', { tagName: `亚马逊${run}`, tagColor: '#d9480f', parentId: group.id });
  const tagB = await api('POST', '/supply/material/tags/dict', { tagName: `独立站${run}`, tagColor: '#1971c2', parentId: group.id });

  await openProducts(page);
  await page.getByRole('button', { name: '新建 SKU' }).click();
  const dialog = page.getByRole('dialog', { name: '新建产品' });
  await expect(dialog).toContainText('企业内唯一');
  const skuBox = dialog.getByLabel('SKU 编号');
  await dialog.getByRole('button', { name: '自动生成' }).click();
  await expect(skuBox).not.toHaveValue('');
  const first = await skuBox.inputValue();
  await dialog.getByRole('button', { name: '自动生成' }).click();
  await expect(skuBox).not.toHaveValue(first);
  const sku = await skuBox.inputValue();
  await dialog.getByLabel('产品名称').fill(`  蓝牙耳机 ${run}  `);
  await dialog.getByLabel('品牌(自由输入)').fill('声悦');
  await dialog.getByLabel('装箱数量 (pkg qty)').fill('24');
  await dialog.getByLabel('采购链接').fill('javascript:alert(1)');
  await dialog.getByRole('button', { name: /保\s*存/ }).click();
  await expect(page.getByText('创建成功')).toBeVisible();
  await expect(dialog).toBeHidden();

  // By SKU in the search box.
  await search(page, sku);
  await expect(productRow(page, sku)).toHaveCount(1);
  await expect(productRow(page, sku)).toContainText(`蓝牙耳机 ${run}`);
  await expect(page.getByTestId('products-total')).toHaveText('共 1 条');
  // A purchase link that is not http(s) is never opened.
  await expect(productRow(page, sku).getByRole('button', { name: '打开采购链接' })).toBeDisabled();

  // By the 本地 SKU box: a full-width comma and a space as separators, any case; counted on the server.
  await page.getByRole('button', { name: /重\s*置/ }).click();
  await advanced(page, async (pop) => {
    await pop.getByLabel('本地 SKU').fill(`${sku.toLowerCase()}，E2E-${run}-23 e2e-${run.toLowerCase()}-00`);
    await pop.getByRole('button', { name: /确\s*认/ }).click();
  });
  await expect(page.getByTestId('products-total')).toHaveText('共 3 条');
  await expect(page.getByRole('table', { name: '本地产品' }).locator('tbody tr.ant-table-row')).toHaveCount(3);
  for (const code of [sku, `E2E-${run}-23`, `E2E-${run}-00`]) await expect(productRow(page, code)).toHaveCount(1);

  // Quick edit: emptying a field clears it on the server.
  const created = (await api<{ rows: Json[] }>('POST', '/supply/material/list', { page: 1, pageSize: 5, skuCodes: [sku] })).rows[0];
  await productRow(page, sku).getByRole('button', { name: '编辑', exact: true }).click();
  const edit = page.getByRole('dialog', { name: '编辑产品' });
  await expect(edit.getByLabel('SKU 编号')).toBeDisabled();
  await expect(edit).toContainText('SKU 已锁定,如需更改请新建');
  await expect(edit.getByLabel('产品名称')).toHaveValue(`蓝牙耳机 ${run}`);
  await edit.getByLabel('产品名称').fill('');
  await edit.getByLabel('装箱数量 (pkg qty)').fill('');
  await edit.getByLabel('规格').fill('黑色 / 盒装');
  await edit.getByRole('button', { name: /保\s*存/ }).click();
  await expect(page.getByText('更新成功')).toBeVisible();
  const afterEdit = (await bundleOf(created.id)).material;
  expect(afterEdit.skuName ?? null).toBeNull();
  expect(afterEdit.pkgQty ?? null).toBeNull();
  expect(afterEdit.specification).toBe('黑色 / 盒装');
  expect(afterEdit.brand).toBe('声悦');
  await expect(productRow(page, sku)).toContainText('规格:黑色 / 盒装');

  // Tags: ticking the group chooses both of its tags, unticking one leaves the group half-ticked.
  await productRow(page, sku).getByRole('button', { name: '修改' }).click();
  const tags = page.getByRole('dialog', { name: `编辑标签 — ${sku}` });
  await tags.getByLabel('请选择标签').click();
  const tree = page.getByRole('tree', { name: '标签树' });
  const groupBox = tree.getByRole('checkbox', { name: `渠道${run}` });
  await groupBox.check();
  await expect(tree.getByRole('checkbox', { name: `亚马逊${run}` })).toBeChecked();
  await expect(tree.getByRole('checkbox', { name: `独立站${run}` })).toBeChecked();
  await tree.getByRole('checkbox', { name: `独立站${run}` }).uncheck();
  await expect(groupBox).not.toBeChecked();
  await expect(tree.locator('.ant-checkbox-indeterminate')).toHaveCount(1);
  await tags.locator('.ant-modal-title').click(); // closes the chooser's drop-down
  await tags.getByRole('button', { name: /保\s*存/ }).click();
  await expect(page.getByText('标签已保存')).toBeVisible();
  await expect(productRow(page, sku)).toContainText(`亚马逊${run}`);
  await expect(productRow(page, sku)).not.toContainText(`独立站${run}`);
  const held = await api<Record<string, string>>('POST', '/supply/material/getTagsIdsListByMsku', [sku]);
  expect(held[sku].split(',')).toEqual([tagA.id]);
  expect(tagB.id).toBeTruthy();

  // Soft delete (danger confirmation), find it under 停用, restore it.
  await productRow(page, sku).getByRole('button', { name: '删除' }).click();
  const confirm = page.getByRole('dialog').filter({ hasText: '删除产品 SKU?' });
  await expect(confirm).toContainText(`确认删除 ${sku}?可恢复`);
  await confirm.getByRole('button', { name: /删\s*除/ }).click();
  await expect(page.getByText('已删除', { exact: true }).first()).toBeVisible();
  await expect(productRow(page, sku)).toHaveCount(0);
  expect((await bundleOf(created.id)).material.deletedAt).toBeTruthy();

  await advanced(page, async (pop) => {
    await pop.getByRole('radio', { name: '停用' }).check();
  });
  await expect(page.getByTestId('products-total')).toHaveText('共 1 条');
  const gone = productRow(page, sku);
  await expect(gone).toContainText('已删除');
  await expect(gone.getByRole('button', { name: '编辑', exact: true })).toBeDisabled();
  await expect(gone.getByRole('button', { name: '产品详情' })).toBeDisabled();
  await expect(gone.getByRole('button', { name: '修改' })).toHaveCount(0);
  await gone.getByRole('button', { name: /恢\s*复/ }).click();
  await expect(page.getByText('已恢复')).toBeVisible();
  await expect(productRow(page, sku)).toHaveCount(0);
  expect((await bundleOf(created.id)).material.deletedAt ?? null).toBeNull();
  expect(others).toHaveLength(24);
});

test('an assembly in the full editor keeps every part, shows it in the detail and again in the editor', async ({ page }) => {
  const run = unique();
  const childA = await api('POST', '/supply/material', { sku: `CH-A-${run}`, productName: '耳机主体' });
  const childB = await api('POST', '/supply/material', { sku: `CH-B-${run}`, productName: '充电盒' });
  const cons = await api('POST', '/supply/material', { sku: `PK-${run}`, productName: '气泡袋', materialKind: 'semi_finished' });
  const s1 = await api('POST', '/supply/suppliers', { shortName: `深圳声学${run}` });
  const s2 = await api('POST', '/supply/suppliers', { shortName: `东莞电子${run}` });
  const sku = `ASM-${run}`;

  await openProducts(page);
  await page.getByRole('button', { name: '新建产品' }).click();
  await expect(page.getByRole('heading', { name: '新建产品' })).toBeVisible();

  const basic = tabPanel(page, '基本信息');
  await basic.getByLabel('SKU', { exact: true }).fill(sku);
  await basic.getByLabel('产品名称').fill(`降噪耳机套装 ${run}`);
  await basic.getByLabel('产品类型').click();
  await page.locator('.ant-select-dropdown:visible').getByTitle('组合品').click();
  await basic.getByLabel('组装工时(分钟)').fill('15');

  const asm = await openTab(page, '组合信息');
  await asm.getByRole('button', { name: '添加子件' }).click();
  await asm.getByRole('button', { name: '添加子件' }).click();
  await choose(page, asm.getByLabel('子件 1'), `CH-A-${run}`, new RegExp(`CH-A-${run}`));
  await choose(page, asm.getByLabel('子件 2'), `CH-B-${run}`, new RegExp(`CH-B-${run}`));
  await asm.getByLabel('数量 2').fill('2');

  const buy = await openTab(page, '采购信息');
  await buy.getByRole('button', { name: '添加供应商' }).click();
  await buy.getByRole('button', { name: '添加供应商' }).click();
  await choose(page, buy.getByLabel('供应商 1'), `深圳声学${run}`, new RegExp(`深圳声学${run}`));
  await choose(page, buy.getByLabel('供应商 2'), `东莞电子${run}`, new RegExp(`东莞电子${run}`));
  await buy.getByLabel('单价 1').fill('12.5');
  await buy.getByLabel('MOQ 1').fill('100');
  await buy.getByLabel('交期(天) 1').fill('7');
  await buy.getByLabel('单价 2').fill('11');
  await buy.getByLabel('交期(天) 2').fill('12');
  // The first line added is the default; turning the second on turns the first off.
  await expect(buy.getByRole('switch', { name: '默认 1' })).toBeChecked();
  await buy.getByRole('switch', { name: '默认 2' }).click();
  await expect(buy.getByRole('switch', { name: '默认 2' })).toBeChecked();
  await expect(buy.getByRole('switch', { name: '默认 1' })).not.toBeChecked();
  await buy.getByRole('button', { name: '阶梯采购价 2' }).click();
  const tiers = page.getByRole('dialog', { name: '阶梯采购价' });
  await expect(tiers.getByLabel('起订量 1')).toHaveValue('0');
  await expect(tiers.getByLabel('阶梯单价 1')).toHaveValue('11');
  await tiers.getByRole('button', { name: '添加阶梯' }).click();
  await tiers.getByLabel('起订量 2').fill('500');
  await tiers.getByLabel('阶梯单价 2').fill('10');
  await tiers.getByRole('button', { name: /确\s*认/ }).click();
  await expect(tiers).toBeHidden();

  const spec = await openTab(page, '规格信息');
  const fill = async (label: string, nth: number, v: string) => spec.getByLabel(label, { exact: true }).nth(nth).fill(v);
  await fill('长(cm)', 0, '20');
  await fill('宽(cm)', 0, '10');
  await fill('高(cm)', 0, '5');
  await fill('重(kg)', 0, '0.4');
  await fill('长(cm)', 2, '60');
  await fill('宽(cm)', 2, '40');
  await fill('高(cm)', 2, '30');
  await fill('重(kg)', 2, '12');
  await spec.getByLabel('装箱数', { exact: true }).fill('24');

  const consPanel = await openTab(page, '辅料关联');
  await consPanel.getByRole('button', { name: '添加辅料' }).click();
  await choose(page, consPanel.getByLabel('辅料 1'), `PK-${run}`, new RegExp(`PK-${run}`));
  await consPanel.getByLabel('用量 1').fill('2');
  await consPanel.getByLabel('损耗率% 1').fill('5');

  const logistics = await openTab(page, '物流信息');
  await logistics.getByLabel('库存周期(天)').fill('30');
  await logistics.getByLabel('预警天数').fill('10');
  await logistics.getByLabel('报关名称').fill('蓝牙耳机');
  await logistics.getByLabel('海关编码').fill('8518300000');
  await logistics.getByLabel('申报价值').fill('8.5');

  await page.getByRole('button', { name: /保\s*存/ }).click();
  await expect(page.getByText('保存成功')).toBeVisible();
  await expect(page.getByRole('heading', { name: '本地产品' })).toBeVisible();

  // What the server now holds.
  const [row] = (await api<{ rows: Json[] }>('POST', '/supply/material/list', { page: 1, pageSize: 5, skuCodes: [sku] })).rows;
  const b = await bundleOf(row.id);
  expect(b.material).toMatchObject({ skuCode: sku, materialKind: 'assembly', assemblyTimeMinutes: 15 });
  expect(b.assemblyList.map((l: Json) => [l.childSkuId, Number(l.quantity)])).toEqual([
    [childA.id, 1],
    [childB.id, 2],
  ]);
  expect(b.consumableList.map((l: Json) => [l.childSkuId, Number(l.quantity), Number(l.wastePct)])).toEqual([[cons.id, 2, 5]]);
  const lines = Object.fromEntries(b.supplierList.map((l: Json) => [l.supplierId, l]));
  expect(lines[s1.id]).toMatchObject({ isDefault: false });
  expect([Number(lines[s1.id].unitPrice), Number(lines[s1.id].moq), Number(lines[s1.id].deliveryCycleDays)]).toEqual([12.5, 100, 7]);
  expect(lines[s2.id]).toMatchObject({ isDefault: true });
  expect(lines[s2.id].tiers.map((x: Json) => [Number(x.minQty), Number(x.unitPrice)])).toEqual([
    [0, 11],
    [500, 10],
  ]);
  expect(Number(row.costPrice)).toBe(11);
  expect(b.itemDim).toMatchObject({ lengthCm: 20, widthCm: 10, heightCm: 5, weightKg: 0.4 });
  expect(b.cartonDim).toMatchObject({ lengthCm: 60, widthCm: 40, heightCm: 30, weightKg: 12, unitsPerCarton: 24 });
  expect(b.stockCycle).toMatchObject({ cycleDays: 30, alertDays: 10 });
  expect(b.customsDeclaration).toMatchObject({ declaredNameCn: '蓝牙耳机', hsCode: '8518300000', declaredValue: 8.5 });

  // The list's pop-overs: the default supplier with its lead time, and the tiered prices.
  await search(page, sku);
  const listed = productRow(page, sku);
  await listed.getByRole('button', { name: '供应商' }).click();
  await expect(listed.getByRole('button', { name: /东莞电子/ })).toContainText('供货周期:12d');
  const supplierPop = page.locator('.ant-popover:visible').filter({ hasText: `深圳声学${run}` });
  await expect(supplierPop).toContainText('启用');
  await listed.getByRole('button', { name: '11', exact: true }).click();
  await expect(page.locator('.ant-popover:visible').filter({ hasText: '阶梯采购价' })).toContainText('500');
  await listed.getByRole('button', { name: '查看' }).click();
  await expect(page.locator('.ant-popover:visible').filter({ hasText: '产品库存' })).toContainText('暂无库存数据');

  // The detail shows the bundle.
  await productRow(page, sku).getByRole('button', { name: '产品详情' }).click();
  await expect(page.getByRole('heading', { name: '产品详情' })).toBeVisible();
  await expect(page.getByRole('table', { name: '组合信息' })).toContainText(`CH-A-${run}`);
  await expect(page.getByRole('table', { name: '组合信息' }).getByRole('row').filter({ hasText: `CH-B-${run}` })).toContainText('2');
  await expect(page.getByRole('table', { name: '辅料关联' })).toContainText(`PK-${run}`);
  const supplierRow = page.getByRole('table', { name: '采购信息' }).getByRole('row').filter({ hasText: `东莞电子${run}` });
  await expect(supplierRow).toContainText('✓');
  await expect(page.getByRole('table', { name: '采购信息' }).getByRole('row').filter({ hasText: `深圳声学${run}` })).toContainText('12.5');
  await expect(page.getByRole('table', { name: '阶梯采购价' })).toContainText('500');
  await expect(page.getByText('20×10×5 cm · 0.4 kg')).toBeVisible();
  await expect(page.getByText('60×40×30 cm · 12 kg')).toBeVisible();
  await expect(page.locator('.ant-descriptions-item').filter({ hasText: '库存周期(天)' })).toContainText('30');
  await expect(page.locator('.ant-descriptions-item').filter({ hasText: '海关编码' })).toContainText('8518300000');
  await expect(page.locator('.ant-descriptions-item').filter({ hasText: '产品类型' })).toContainText('组合品');

  // And again in the editor.
  await page.getByRole('button', { name: /编\s*辑/ }).click();
  await expect(page.getByRole('heading', { name: '编辑产品' })).toBeVisible();
  await expect(tabPanel(page, '基本信息').getByLabel('SKU', { exact: true })).toHaveValue(sku);
  await expect(tabPanel(page, '基本信息').getByLabel('组装工时(分钟)')).toHaveValue('15');
  const asm2 = await openTab(page, '组合信息');
  await expect(asm2).toContainText(`CH-A-${run}`);
  await expect(asm2.getByLabel('数量 2')).toHaveValue('2');
  const buy2 = await openTab(page, '采购信息');
  await expect(buy2).toContainText(`深圳声学${run}`);
  await expect(buy2.getByRole('switch', { name: '默认 2' })).toBeChecked();
  await expect(buy2.getByLabel('MOQ 1')).toHaveValue('100');
  await expect(buy2.getByRole('button', { name: '阶梯采购价 2' })).toContainText('(2)');
  const spec2 = await openTab(page, '规格信息');
  await expect(spec2.getByLabel('长(cm)', { exact: true }).first()).toHaveValue('20');
  await expect(spec2.getByLabel('装箱数', { exact: true })).toHaveValue('24');
  const cons2 = await openTab(page, '辅料关联');
  await expect(cons2).toContainText(`PK-${run}`);
  await expect(cons2.getByLabel('损耗率% 1')).toHaveValue('5');
  const log2 = await openTab(page, '物流信息');
  await expect(log2.getByLabel('库存周期(天)')).toHaveValue('30');
  await expect(log2.getByLabel('海关编码')).toHaveValue('8518300000');
});

test('import refuses a file with a bad row and says why; a good file imports; the export opens', async ({ page }) => {
  const run = unique();
  await openProducts(page);

  // The template is a real workbook.
  await page.getByRole('button', { name: '导入数据' }).hover();
  const templateDl = page.waitForEvent('download');
  await page.getByRole('menuitem', { name: '下载模板' }).click();
  const template = await templateDl;
  expect(template.suggestedFilename()).toBe('material-import-template.xlsx');
  const tpl = readFirstSheet(fs.readFileSync(await template.path()));
  expect(tpl.rows[0]).toContain('SKU*');

  const header = ['SKU', '产品名称', '物料类型', '装箱数量'];
  const bad = writeXlsx([header, [`IMP-${run}-1`, '导入品一', '主品', '10'], [`IMP-${run}-2`, '导入品二', '外星品', '5']]);
  await page.getByRole('button', { name: '导入数据' }).hover();
  await page.getByRole('menuitem', { name: '导入产品' }).click();
  const dialog = page.getByRole('dialog', { name: '导入产品' });
  await dialog.getByRole('button', { name: /上传文件/ }).click();
  await expect(page.getByText('请先选择文件')).toBeVisible();
  await dialog.locator('input[type=file]').setInputFiles({ name: 'products.xlsx', mimeType: 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet', buffer: bad });
  await dialog.getByRole('button', { name: /上传文件/ }).click();
  await expect(page.getByText(/^导入失败: 400 /)).toBeVisible();
  const refusal = dialog.getByRole('table', { name: '未导入的行' }).getByRole('row').filter({ hasText: `IMP-${run}-2` });
  await expect(refusal).toContainText('3');
  await expect(refusal).toContainText('外星品');
  const none = await api<{ total: number }>('POST', '/supply/material/list', { page: 1, pageSize: 5, skuCodes: [`IMP-${run}-1`, `IMP-${run}-2`] });
  expect(none.total).toBe(0);

  const good = writeXlsx([header, [`IMP-${run}-1`, '导入品一', '主品', '10'], [`IMP-${run}-2`, '导入品二', '辅料', '5']]);
  await dialog.locator('input[type=file]').setInputFiles({ name: 'products.xlsx', mimeType: 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet', buffer: good });
  await dialog.getByRole('button', { name: /上传文件/ }).click();
  await expect(page.getByText('导入成功')).toBeVisible();
  await expect(dialog).toBeHidden();
  const held = await api<{ rows: Json[]; total: number }>('POST', '/supply/material/list', { page: 1, pageSize: 5, skuCodes: [`IMP-${run}-2`] });
  expect(held.rows[0]).toMatchObject({ skuCode: `IMP-${run}-2`, skuName: '导入品二', materialKind: 'semi_finished', pkgQty: 5 });

  // The product export is a workbook whose sheet lists the imported products.
  await page.getByRole('button', { name: '导出数据' }).hover();
  const exportDl = page.waitForEvent('download');
  await page.getByRole('menuitem', { name: '导出产品' }).click();
  const exported = await exportDl;
  expect(exported.suggestedFilename()).toBe('material-list.xlsx');
  const sheet = readFirstSheet(fs.readFileSync(await exported.path()));
  const skuCol = sheet.rows[0].indexOf('SKU');
  expect(skuCol).toBeGreaterThanOrEqual(0);
  const line = sheet.rows.find((r) => r[skuCol] === `IMP-${run}-1`);
  expect(line).toBeDefined();
  expect(line).toContain('导入品一');
});
