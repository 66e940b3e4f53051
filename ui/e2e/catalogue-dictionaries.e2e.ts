// The catalogue dictionaries walked as a person does: the category tree, brands, product labels,
// consumables with the shared safety stock, and carton products, checked against what the server holds.
import type { Browser, Page } from '@playwright/test';
import { apiAs, buyerAuth, chooseOption, expect, openScreen as openAs, rowsOf, signedInPage, test, toast } from './fixtures';

test.describe.configure({ mode: 'serial' });

let page: Page;
let token = '';
let orgId = '';
const tag = Date.now().toString(36).slice(-5);

const api = apiAs(() => ({ token, orgId }));
const openScreen = (p: Page, item: string, heading: string) => openAs(p, '产品', item, heading);
const choose = chooseOption;

async function product(sku: string, name: string): Promise<string> {
  const r = await api<{ id: string }>('POST', '/supply/material', { sku, productName: name, materialKind: 'single' });
  expect(r.status).toBe(201);
  return r.json.id;
}

interface TreeNode {
  id: string;
  name: string;
  parentId?: string | null;
  children?: TreeNode[];
}
function findNode(nodes: TreeNode[], name: string): TreeNode | undefined {
  for (const n of nodes) {
    if (n.name === name) return n;
    const f = findNode(n.children ?? [], name);
    if (f) return f;
  }
  return undefined;
}

test.beforeAll(async ({ browser }: { browser: Browser }) => {
  ({ token, orgId } = await buyerAuth());
  page = await signedInPage(browser);
});

test.afterAll(async () => {
  await page?.close();
});

test('categories: a tree with a child, a parent with children kept, no loops, then deleted leaf first', async () => {
  const top = `服装-${tag}`;
  const child = `T恤-${tag}`;
  const s = await openScreen(page, '品类管理', '物料类目管理');

  await s.getByRole('button', { name: '新建类目' }).click();
  let d = page.getByRole('dialog', { name: '新建类目' });
  await d.getByRole('button', { name: '创建' }).click();
  await expect(toast(page, '类目名称必填')).toBeVisible();
  await d.getByLabel('类目名称').fill(top);
  await d.getByLabel('类目编码').fill(`CL-${tag}`);
  await d.getByRole('group', { name: '可选颜色' }).getByRole('button', { name: '#2F6FB0' }).click();
  await d.getByLabel('排序').fill('3');
  await d.getByRole('button', { name: '创建' }).click();
  await expect(toast(page, '创建成功')).toBeVisible();
  const topRow = s.getByRole('row').filter({ hasText: top });
  await expect(topRow).toContainText(`CL-${tag}`);
  await expect(topRow.getByText('#2F6FB0')).toBeVisible();

  // A child through the row's own button: the parent is already chosen.
  await topRow.getByRole('button', { name: '新建子类目' }).click();
  d = page.getByRole('dialog', { name: '新建类目' });
  await expect(d.getByText(top, { exact: true })).toBeVisible();
  await d.getByLabel('类目名称').fill(child);
  await d.getByRole('button', { name: '创建' }).click();
  await expect(toast(page, '创建成功')).toBeVisible();
  const childRow = s.getByRole('row').filter({ hasText: child });
  await expect(childRow).toContainText('└');
  // Depth first: the child follows its parent directly.
  const names = await s.getByRole('row').allInnerTexts();
  const i = names.findIndex((t) => t.includes(top));
  expect(names[i + 1]).toContain(child);

  let tree = rowsOf<TreeNode>((await api('GET', '/supply/material-categories/tree')).json);
  const topNode = findNode(tree, top)!;
  expect(topNode.children?.map((c) => c.name)).toEqual([child]);

  // A parent with children is refused at once; nothing is sent.
  const deletes: string[] = [];
  const listen = (r: import('@playwright/test').Request) => {
    if (r.method() === 'DELETE') deletes.push(r.url());
  };
  page.on('request', listen);
  await topRow.getByRole('button', { name: '删除' }).click();
  await expect(toast(page, '该类目下有子类目,请先删除子类目')).toBeVisible();
  await expect(page.getByRole('dialog').filter({ hasText: '删除分类?' })).toHaveCount(0);
  page.off('request', listen);
  expect(deletes).toEqual([]);

  // Its own descendant is offered as parent; the server refuses the loop and the tree stays.
  await topRow.getByRole('button', { name: '编辑' }).click();
  d = page.getByRole('dialog', { name: '编辑类目' });
  await expect(d.getByLabel('类目名称')).toHaveValue(top);
  await choose(page, d.getByLabel('父类目'), `  ${child}`, child);
  await d.getByRole('button', { name: '保存' }).click();
  await expect(toast(page, /^保存失败: .+/)).toBeVisible();
  await d.getByRole('button', { name: '取消' }).click();
  tree = rowsOf<TreeNode>((await api('GET', '/supply/material-categories/tree')).json);
  expect(findNode(tree, top)!.parentId ?? null).toBeNull();
  expect(findNode(tree, top)!.children?.map((c) => c.name)).toEqual([child]);

  // Clearing the colour in an edit clears it on the server.
  await topRow.getByRole('button', { name: '编辑' }).click();
  d = page.getByRole('dialog', { name: '编辑类目' });
  await d.getByRole('button', { name: '不设颜色' }).click();
  await d.getByRole('button', { name: '保存' }).click();
  await expect(toast(page, '更新成功')).toBeVisible();
  expect((await api<Record<string, unknown>>('GET', `/supply/material-categories/${topNode.id}`)).json.color ?? null).toBeNull();

  // The leaf goes first, then the parent.
  for (const [row, name] of [
    [childRow, child],
    [topRow, top],
  ] as const) {
    await row.getByRole('button', { name: '删除' }).click();
    const confirm = page.getByRole('dialog').filter({ hasText: '删除分类?' });
    await expect(confirm).toContainText(`确认删除类目 ${name}?`);
    await confirm.getByRole('button', { name: '删除' }).click();
    await expect(row).toHaveCount(0);
  }
  tree = rowsOf<TreeNode>((await api('GET', '/supply/material-categories/tree')).json);
  expect(findNode(tree, top)).toBeUndefined();
  expect(findNode(tree, child)).toBeUndefined();
});

test('brands: name required, a duplicate code refused, edit clears a field, delete', async () => {
  const name = `极光-${tag}`;
  const s = await openScreen(page, '品牌管理', '品牌管理');
  await s.getByRole('button', { name: '新建品牌' }).click();
  let d = page.getByRole('dialog', { name: '新建品牌' });
  await d.getByLabel('品牌编码').fill(`BR-${tag}`);
  await d.getByRole('button', { name: '创建' }).click();
  await expect(toast(page, '品牌名称必填')).toBeVisible();
  await d.getByLabel('品牌名称').fill(name);
  await d.getByLabel('描述').fill('户外用品');
  await d.getByRole('button', { name: '创建' }).click();
  await expect(toast(page, '创建成功')).toBeVisible();
  const row = s.getByRole('row').filter({ hasText: name });
  await expect(row).toContainText(`BR-${tag}`);
  await expect(row).toContainText('户外用品');

  const held = rowsOf<Record<string, unknown>>((await api('GET', '/supply/material/brands')).json).find((b) => b.brandName === name)!;
  expect(held).toMatchObject({ brandCode: `BR-${tag}`, description: '户外用品', sortOrder: 0 });

  // A second brand with the same code is refused with the server's reason.
  await s.getByRole('button', { name: '新建品牌' }).click();
  d = page.getByRole('dialog', { name: '新建品牌' });
  await d.getByLabel('品牌编码').fill(`BR-${tag}`);
  await d.getByLabel('品牌名称').fill(`${name}-2`);
  await d.getByRole('button', { name: '创建' }).click();
  await expect(toast(page, /^保存失败: .+/)).toBeVisible();
  await d.getByRole('button', { name: '取消' }).click();

  await row.getByRole('button', { name: '编辑' }).click();
  d = page.getByRole('dialog', { name: '编辑品牌' });
  await d.getByLabel('描述').fill('');
  await d.getByLabel('排序').fill('5');
  await d.getByRole('button', { name: '保存' }).click();
  await expect(toast(page, '更新成功')).toBeVisible();
  const after = (await api<Record<string, unknown>>('GET', `/supply/material/brands/${held.id}`)).json;
  expect(after.description ?? null).toBeNull();
  expect(after.sortOrder).toBe(5);
  await expect(row).toContainText('5');

  await row.getByRole('button', { name: '删除' }).click();
  const confirm = page.getByRole('dialog').filter({ hasText: '删除品牌?' });
  await expect(confirm).toContainText(`确认删除品牌 ${name}?`);
  await confirm.getByRole('button', { name: '删除' }).click();
  await expect(toast(page, '已删除')).toBeVisible();
  await expect(row).toHaveCount(0);
  expect((await api('GET', `/supply/material/brands/${held.id}`)).status).toBe(404);
});

test('product labels: the SKU filter narrows the list, create, edit with history, delete', async () => {
  const skuA = `LBL-A-${tag}`;
  const skuB = `LBL-B-${tag}`;
  const idA = await product(skuA, '标签测试甲');
  const idB = await product(skuB, '标签测试乙');
  await api('POST', '/supply/material/marks', { skuId: idA, markKind: 'outer_box', content: `甲外箱-${tag}` });

  const s = await openScreen(page, '产品标签', '产品标签');
  await s.getByRole('button', { name: '新建标签' }).click();
  let d = page.getByRole('dialog', { name: '新建标签' });
  await d.getByRole('button', { name: '创建' }).click();
  await expect(toast(page, '请选择 SKU')).toBeVisible();
  await choose(page, d.getByLabel('SKU'), `${skuB} — 标签测试乙`, skuB);
  await choose(page, d.getByLabel('标签类型'), 'FNSKU 标签');
  await d.getByLabel('内容').fill(`乙FNSKU-${tag}`);
  await d.getByRole('button', { name: '创建' }).click();
  await expect(toast(page, '创建成功')).toBeVisible();

  const rowA = s.getByRole('row').filter({ hasText: `甲外箱-${tag}` });
  const rowB = s.getByRole('row').filter({ hasText: `乙FNSKU-${tag}` });
  await expect(rowA).toContainText('外箱标');
  await expect(rowB).toContainText('FNSKU 标签');
  await expect(rowB.getByText('active')).toBeVisible();
  const heldB = rowsOf<Record<string, unknown>>((await api('GET', `/supply/material/marks?skuId=${idB}`)).json);
  expect(heldB).toHaveLength(1);
  expect(heldB[0]).toMatchObject({ skuId: idB, markKind: 'fnsku_label', content: `乙FNSKU-${tag}` });

  // Filtered by product A only A's label shows; clearing the filter shows both.
  await choose(page, s.getByLabel('按 SKU 筛选'), `${skuA} — 标签测试甲`, skuA);
  await expect(rowA).toBeVisible();
  await expect(rowB).toHaveCount(0);
  await s.getByLabel('按 SKU 筛选').hover();
  await s.getByRole('button', { name: '清除' }).click();
  await expect(rowB).toBeVisible();
  await expect(rowA).toBeVisible();

  // Edit: the SKU is fixed; the change appears in the history.
  await rowB.getByRole('button', { name: '编辑' }).click();
  d = page.getByRole('dialog', { name: '编辑标签' });
  await expect(d.getByLabel('SKU')).toBeDisabled();
  await d.getByLabel('内容').fill(`乙FNSKU-${tag}-v2`);
  await d.getByLabel('备注').fill('换新版');
  await d.getByRole('button', { name: '保存' }).click();
  await expect(toast(page, '更新成功')).toBeVisible();
  const rowB2 = s.getByRole('row').filter({ hasText: `乙FNSKU-${tag}-v2` });
  await expect(rowB2).toContainText('换新版');
  await rowB2.getByRole('button', { name: '变更历史' }).click();
  const h = page.getByRole('dialog', { name: '标签变更历史' });
  // Newest first: the edit, then the creation.
  await expect(h.getByRole('row')).toHaveCount(3);
  await expect(h.getByRole('row').nth(1)).toContainText('update');
  await expect(h.getByRole('row').nth(2)).toContainText('create');
  await expect(h.getByText('暂无历史')).toHaveCount(0);
  await h.getByRole('button', { name: '关闭' }).click();

  await rowB2.getByRole('button', { name: '删除' }).click();
  const confirm = page.getByRole('dialog').filter({ hasText: '删除标签?' });
  await expect(confirm).toContainText('确认删除该标签?');
  await confirm.getByRole('button', { name: '删除' }).click();
  await expect(toast(page, '已删除')).toBeVisible();
  await expect(rowB2).toHaveCount(0);
  expect(rowsOf((await api('GET', `/supply/material/marks?skuId=${idB}`)).json)).toHaveLength(0);
});

test('consumables: required fields, a cleared currency stored as CNY, the code fixed, the shared safety stock', async () => {
  const code = `CS-${tag}`;
  const s = await openScreen(page, '辅料管理', '辅料管理');
  await s.getByRole('button', { name: '新建辅料' }).click();
  let d = page.getByRole('dialog', { name: '新建辅料' });
  await d.getByLabel('辅料编码').fill(code);
  await d.getByRole('button', { name: '创建' }).click();
  await expect(toast(page, '编码和名称必填')).toBeVisible();
  await d.getByLabel('辅料名称').fill(`气泡膜-${tag}`);
  await expect(d.getByLabel('单位', { exact: true })).toHaveValue('pcs');
  await d.getByLabel('默认单位成本').fill('1.5');
  // Clear the currency: it falls back to CNY.
  await d.getByText('CNY - 人民币').hover();
  await d.getByRole('button', { name: '清除' }).click();
  await expect(d.getByText('CNY - 人民币')).toHaveCount(0);
  await d.getByRole('button', { name: '创建' }).click();
  await expect(toast(page, '创建成功')).toBeVisible();
  const row = s.getByRole('row').filter({ hasText: code });
  await expect(row).toContainText('1.5 CNY');
  await expect(row).toContainText('启用');
  const held = rowsOf<Record<string, unknown>>((await api('GET', '/supply/material/consumables')).json).find((c) => c.consumableCode === code)!;
  expect(held).toMatchObject({ consumableName: `气泡膜-${tag}`, unit: 'pcs', currency: 'CNY' });
  expect(Number(held.defaultUnitCost)).toBe(1.5);

  await row.getByRole('button', { name: '编辑' }).click();
  d = page.getByRole('dialog', { name: '编辑辅料' });
  await expect(d.getByLabel('辅料编码')).toBeDisabled();
  await choose(page, d.getByLabel('币种'), 'USD - 美元', 'USD');
  await d.getByRole('button', { name: '保存' }).click();
  await expect(toast(page, '更新成功')).toBeVisible();
  await expect(row).toContainText('1.5 USD');

  // Safety stock: one setting for the whole enterprise; an empty reorder quantity is left out.
  await row.getByRole('button', { name: '安全库存' }).click();
  let sd = page.getByRole('dialog', { name: `设置安全库存 — 气泡膜-${tag}` });
  await expect(sd).toContainText('注意:此为企业全局配置,所有辅料共用同一组阈值');
  await sd.getByLabel('最小库存').fill('5');
  await sd.getByLabel('最大库存').fill('50');
  await sd.getByLabel('补货建议数量').fill('');
  await sd.getByRole('button', { name: '保存' }).click();
  await expect(toast(page, '安全库存已设置')).toBeVisible();
  await expect(sd).toBeHidden();
  const safety = (await api<Record<string, unknown>>('GET', '/supply/material/consumables/safety/show')).json;
  expect(safety).toMatchObject({ consumableId: held.id, minQty: 5, maxQty: 50 });
  expect(safety.reorderQty ?? null).toBeNull();

  // Another consumable's dialog shows the same stored thresholds.
  await api('POST', '/supply/material/consumables', { consumableCode: `CX-${tag}`, consumableName: `纸箱-${tag}`, currency: 'CNY' });
  await s.getByRole('button', { name: '刷新' }).click();
  await s.getByRole('row').filter({ hasText: `CX-${tag}` }).getByRole('button', { name: '安全库存' }).click();
  sd = page.getByRole('dialog', { name: `设置安全库存 — 纸箱-${tag}` });
  await expect(sd.getByLabel('最小库存')).toHaveValue('5');
  await expect(sd.getByLabel('最大库存')).toHaveValue('50');
  await sd.getByRole('button', { name: '取消' }).click();

  await row.getByRole('button', { name: '删除' }).click();
  const confirm = page.getByRole('dialog').filter({ hasText: '删除辅料?' });
  await expect(confirm).toContainText(`确认删除辅料 气泡膜-${tag}?`);
  await confirm.getByRole('button', { name: '删除' }).click();
  await expect(toast(page, '已删除')).toBeVisible();
  await expect(row).toHaveCount(0);
});

test('carton products: 0 per box stored as 1, lines without a product dropped, edit loads the carton, delete', async () => {
  const child = `CT-CHILD-${tag}`;
  const childId = await product(child, '箱内件');
  const sku = `BOX-${tag}`;
  const s = await openScreen(page, '箱子产品', '箱子产品');

  await s.getByRole('button', { name: '新建箱子' }).click();
  let d = page.getByRole('dialog', { name: '新建箱子' });
  await d.getByRole('button', { name: '确认' }).click();
  await expect(toast(page, 'SKU 必填')).toBeVisible();
  await d.getByLabel('SKU', { exact: true }).fill(sku);
  await d.getByLabel('产品名称').fill('五层瓦楞箱');
  await d.getByLabel('箱型').fill('A5');
  await d.getByLabel('每箱数量').fill('0');
  await d.getByLabel('长(cm)').fill('60');
  await d.getByLabel('宽(cm)').fill('40');
  await d.getByLabel('重(kg)').fill('1.2');
  await expect(d.getByText('暂无子件')).toBeVisible();
  await d.getByRole('button', { name: '添加子件' }).click();
  await d.getByRole('button', { name: '添加子件' }).click();
  await choose(page, d.getByTestId('child-line-0').getByLabel('子产品'), `${child} — 箱内件`, child);
  await d.getByTestId('child-line-0').getByLabel('数量').fill('12');
  await d.getByRole('button', { name: '确认' }).click();
  await expect(toast(page, '保存成功')).toBeVisible();
  await expect(d).toBeHidden();

  await s.getByLabel('搜索SKU...').fill(sku);
  await s.getByLabel('搜索SKU...').press('Enter');
  const row = s.getByRole('row').filter({ hasText: sku });
  await expect(row).toContainText('五层瓦楞箱');
  await expect(row).toContainText('A5');
  await expect(s.getByRole('row')).toHaveCount(2);
  const listed = rowsOf<Record<string, unknown>>((await api('POST', '/supply/package/list', { page: 1, pageSize: 20, searchType: 'sku', search: sku })).json);
  expect(listed).toHaveLength(1);
  expect(listed[0]).toMatchObject({ skuCode: sku, perBoxQty: 1, childCount: 1 });
  await expect(row.getByRole('cell', { name: '1', exact: true }).first()).toBeVisible();
  const id = String(listed[0].id);
  const one = (await api<Record<string, any>>('GET', `/supply/package/${id}`)).json;
  expect(one.boxSpec).toMatchObject({ boxType: 'A5', perBoxQty: 1, boxLength: 60, boxWidth: 40, boxWeight: 1.2 });
  expect(one.boxSpec.boxHeight ?? null).toBeNull();
  expect(one.children).toHaveLength(1);
  expect(one.children[0]).toMatchObject({ childSkuId: childId, quantity: 12 });

  // Editing loads the carton: SKU fixed, the child line back, the length cleared.
  await row.getByRole('button', { name: '编辑' }).click();
  d = page.getByRole('dialog', { name: '编辑箱子' });
  await expect(d.getByLabel('SKU', { exact: true })).toHaveValue(sku);
  await expect(d.getByLabel('SKU', { exact: true })).toBeDisabled();
  await expect(d.getByLabel('长(cm)')).toHaveValue('60');
  await expect(d.getByTestId('child-line-0')).toContainText(`${child} — 箱内件`);
  await d.getByLabel('长(cm)').fill('');
  await d.getByLabel('每箱数量').fill('6');
  await d.getByRole('button', { name: '确认' }).click();
  await expect(toast(page, '保存成功')).toBeVisible();
  const edited = (await api<Record<string, any>>('GET', `/supply/package/${id}`)).json;
  expect(edited.boxSpec.perBoxQty).toBe(6);
  expect(edited.boxSpec.boxLength ?? null).toBeNull();
  expect(edited.children).toHaveLength(1);

  await row.getByRole('button', { name: '删除' }).click();
  const confirm = page.getByRole('dialog').filter({ hasText: '删除包装?' });
  await expect(confirm).toContainText(`确认删除 ${sku}?可恢复`);
  await confirm.getByRole('button', { name: '删除' }).click();
  await expect(toast(page, '已删除')).toBeVisible();
  await expect(row).toHaveCount(0);
  expect(rowsOf((await api('POST', '/supply/package/list', { page: 1, pageSize: 20, search: sku })).json)).toHaveLength(0);
});
