// What a person sees in the built screens beyond the main paths: one row per product, the list at a
// narrow window in both themes and languages, pickers that name the stored choice, the keyboard in
// dialogs, long texts cut in tables, notification links and unknown paths.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import type { Locator, Page } from '@playwright/test';
import { apiAs, env, expect, openFromRail, pane, signIn, test, tokensOf } from './fixtures';

let token = '';
let orgId = '';
const api = apiAs(() => ({ token, orgId }));
const tag = `${Date.now().toString(36)}${Math.floor(Math.random() * 1e4)}`.toUpperCase();

test.beforeAll(async () => {
  const t = await tokensOf(env.buyer.username, env.buyer.password);
  token = String(t.access_token);
  orgId = String(t.org_id);
});

async function created<T = { id: string }>(p: Promise<{ status: number; json: T }>): Promise<T> {
  const r = await p;
  expect(r.status, JSON.stringify(r.json)).toBeLessThan(300);
  return r.json;
}

async function shot(page: Page, name: string): Promise<void> {
  const file = test.info().outputPath(name);
  await page.screenshot({ path: file, fullPage: false });
  const shared = path.join(os.tmpdir(), 'corvex-screen-details');
  fs.mkdirSync(shared, { recursive: true });
  fs.copyFileSync(file, path.join(shared, name));
}

async function openProducts(page: Page): Promise<Locator> {
  await openFromRail(page, '产品', '本地产品');
  const s = pane(page);
  await expect(s.getByRole('heading', { name: '本地产品' })).toBeVisible();
  return s;
}

const rowsOfTable = (s: Locator) => s.getByRole('table', { name: '本地产品' }).locator('tbody tr.ant-table-row');

test('a carton product is one row: no tree rows, select-all counts the page, delete names the SKU', async ({ page }) => {
  const part = await created(api('POST', '/supply/material', { sku: `PART-${tag}`, productName: '箱内灯', materialKind: 'single' }));
  const box = `BOX-${tag}`;
  await created(api('POST', '/supply/package', { sku: box, productName: '外箱', children: [{ childSkuId: part.id, quantity: 4 }] }));

  await signIn(page);
  const s = await openProducts(page);
  await s.getByLabel('搜索 SKU / 名称 / 卖家 SKU').fill(box);
  await s.getByRole('button', { name: '搜索', exact: true }).click();
  await expect(rowsOfTable(s)).toHaveCount(1);
  await expect(rowsOfTable(s).first()).toContainText(box);
  // No "+" that would open the contents as rows of their own.
  await expect(s.locator('.ant-table-row-expand-icon')).toHaveCount(0);
  await expect(s.locator('tbody tr')).not.toContainText([`PART-${tag}`]);

  await s.getByRole('checkbox', { name: /select all|全选/i }).or(s.locator('thead .ant-checkbox-input')).first().check();
  await expect(s.getByText('已选 1 个')).toBeVisible();

  await rowsOfTable(s).first().getByRole('button', { name: '删除' }).click();
  const confirm = page.getByRole('dialog').filter({ hasText: '删除产品 SKU?' });
  await expect(confirm).toContainText(`确认删除 ${box}?可恢复`);
  await confirm.getByRole('button', { name: /取\s*消/ }).click();

  // The whole first page: select-all counts exactly the rows shown.
  await s.getByRole('button', { name: /重\s*置/ }).click();
  await expect(s.getByTestId('products-total')).not.toHaveText('共 1 条');
  const shown = await rowsOfTable(s).count();
  expect(shown).toBeGreaterThan(1);
  expect(shown).toBeLessThanOrEqual(20);
  await s.locator('thead .ant-checkbox-input').first().check();
  await expect(s.getByText(`已选 ${shown} 个`)).toBeVisible();
  // The component of the carton is still there.
  expect((await api<{ deletedAt?: string }>('GET', `/supply/material/${String(part.id)}`)).json.deletedAt ?? null).toBeNull();
});

for (const lang of ['zh-CN', 'en-US'] as const) {
  test(`the products list at 1280 px (${lang}): actions pinned in sight, the toolbar on one line, light and dark`, async ({ page }) => {
    await created(api('POST', '/supply/material', { sku: `WIDE-${tag}-${lang}`, productName: '长'.repeat(150), brand: 'B'.repeat(120), materialKind: 'single' }));
    await page.setViewportSize({ width: 1280, height: 800 });
    await signIn(page);
    if (lang === 'en-US') {
      await page.evaluate(() => localStorage.setItem('corvex_supply_lang', 'en-US'));
      await page.reload();
      await expect(page.getByRole('tablist')).toBeVisible();
    }
    const en = lang === 'en-US';
    await openFromRail(page, en ? 'Products' : '产品', en ? 'Local products' : '本地产品');
    const s = pane(page);
    const table = s.getByRole('table', { name: en ? 'Local products' : '本地产品' });
    await expect(table.locator('tbody tr.ant-table-row').first()).toBeVisible();

    for (const theme of ['light', 'dark'] as const) {
      await page
        .getByRole('group', { name: /^(Theme|主题)$/ })
        .getByRole('button', { name: theme === 'light' ? /^(Light|浅色)$/ : /^(Dark|深色)$/ })
        .click();
      await expect(page.locator('html')).toHaveClass(new RegExp(`\\b${theme}\\b`));

      // Every action of a row is on screen although the table is wider than the window.
      const row = table.locator('tbody tr.ant-table-row').first();
      const del = row.getByRole('button', { name: en ? 'Delete' : '删除' });
      await expect(del).toBeVisible();
      const delBox = (await del.boundingBox())!;
      expect(delBox.x + delBox.width).toBeLessThanOrEqual(1280);
      const edit = row.getByRole('button', { name: en ? 'Edit' : '编辑', exact: true });
      const editBox = (await edit.boundingBox())!;
      expect(editBox.x).toBeGreaterThanOrEqual(0);
      expect(editBox.x + editBox.width).toBeLessThanOrEqual(1280);

      await shot(page, `products-1280-${lang}-${theme}.png`);
      // The toolbar: from the search type to 导出数据 on one line.
      const first = (await s.getByLabel(en ? 'Search by' : '搜索类型', { exact: true }).boundingBox())!;
      const last = (await s.getByRole('button', { name: en ? 'Export' : '导出数据' }).boundingBox())!;
      expect(Math.abs(last.y - first.y)).toBeLessThan(8);
    }
  });
}

test('a long name is cut with an ellipsis in the table and shown whole on hover', async ({ page }) => {
  const long = `长名称-${tag}-` + '很长的产品名称'.repeat(25);
  const sku = `LONG-${tag}`;
  await created(api('POST', '/supply/material', { sku, productName: long, materialKind: 'single' }));
  await signIn(page);
  const s = await openProducts(page);
  await s.getByLabel('搜索 SKU / 名称 / 卖家 SKU').fill(sku);
  await s.getByRole('button', { name: '搜索', exact: true }).click();
  const cell = rowsOfTable(s).first().locator('.cx-cell-text').filter({ hasText: `长名称-${tag}` });
  await expect(cell).toHaveAttribute('title', long);
  const box = (await cell.boundingBox())!;
  expect(box.height).toBeLessThan(30);
  expect(await cell.evaluate((el) => el.scrollWidth > el.clientWidth && getComputedStyle(el).textOverflow === 'ellipsis')).toBe(true);
  // The form holds no more than the limit.
  await rowsOfTable(s).first().getByRole('button', { name: '编辑', exact: true }).click();
  const d = page.getByRole('dialog', { name: '编辑产品' });
  await expect(d.getByLabel('SKU 编号')).toHaveAttribute('maxlength', '64');
});

test('editors name the stored category, brand, kind and SKU as they open', async ({ page }) => {
  const cat = await created(api('POST', '/supply/material-categories', { name: `灯具-${tag}` }));
  await created(api('POST', '/supply/material/brands', { brandName: `光明-${tag}`, brandCode: `GM${tag}` }));
  const p = await created(
    api('POST', '/supply/material', { sku: `LAMP-${tag}`, productName: '台灯', materialKind: 'single', categoryId: cat.id, brand: `光明-${tag}`, remark: '第一行\n第二行' }),
  );
  const part = await created(api('POST', '/supply/material', { sku: `INNER-${tag}`, productName: '灯泡', materialKind: 'single' }));
  await created(api('POST', '/supply/package', { sku: `CARTON-${tag}`, productName: '灯箱', children: [{ childSkuId: part.id, quantity: 2 }] }));
  await created(api('POST', '/supply/material/marks', { skuId: p.id, markKind: 'outer_box', content: `易碎-${tag}` }));

  await signIn(page);
  // The full editor: category and brand by name, without typing.
  const s = await openProducts(page);
  await s.getByLabel('搜索 SKU / 名称 / 卖家 SKU').fill(`LAMP-${tag}`);
  await s.getByRole('button', { name: '搜索', exact: true }).click();
  await rowsOfTable(s).first().getByRole('button', { name: '编辑产品' }).click();
  const editor = pane(page);
  await expect(editor.locator('.ant-select').filter({ has: page.getByLabel('类目') }).locator('.ant-select-content, .ant-select-selection-item').first()).toHaveText(`灯具-${tag}`);
  await expect(editor.locator('.ant-select').filter({ has: page.getByLabel('品牌') }).locator('.ant-select-content, .ant-select-selection-item').first()).toHaveText(`光明-${tag}`);

  // The detail keeps the remark's lines.
  const again = await openProducts(page);
  await again.getByLabel('搜索 SKU / 名称 / 卖家 SKU').fill(`LAMP-${tag}`);
  await again.getByRole('button', { name: '搜索', exact: true }).click();
  await expect(rowsOfTable(again)).toHaveCount(1);
  await rowsOfTable(again).first().getByRole('button', { name: '产品详情' }).click();
  const remark = pane(page).getByTestId('product-remark');
  await expect(remark).toHaveText('第一行\n第二行');
  expect((await remark.boundingBox())!.height).toBeGreaterThan(30);

  // The quick dialog of a carton product names its kind.
  const list = await openProducts(page);
  await list.getByLabel('搜索 SKU / 名称 / 卖家 SKU').fill(`CARTON-${tag}`);
  await list.getByRole('button', { name: '搜索', exact: true }).click();
  await expect(rowsOfTable(list)).toHaveCount(1);
  await rowsOfTable(list).first().getByRole('button', { name: '编辑', exact: true }).click();
  const quick = page.getByRole('dialog', { name: '编辑产品' });
  await expect(quick.locator('.ant-select').filter({ has: page.getByLabel('物料类型') })).toContainText('箱子产品');
  await expect(quick.locator('.ant-select').filter({ has: page.getByLabel('物料类型') })).not.toContainText('package');
  await quick.getByRole('button', { name: /取\s*消/ }).click();

  // A product label: the locked SKU field shows code and name, not the id.
  await openFromRail(page, '产品', '产品标签');
  const marks = pane(page);
  const markRow = marks.getByRole('row').filter({ hasText: `易碎-${tag}` });
  await markRow.getByRole('button', { name: '编辑' }).click();
  const markDialog = page.getByRole('dialog');
  const skuBox = markDialog.locator('.ant-select').filter({ has: page.getByLabel('SKU', { exact: true }) });
  await expect(skuBox).toContainText(`LAMP-${tag} — 台灯`);
  await expect(skuBox).not.toContainText(String(p.id));
});

test('dialogs: focus in the first field, Enter saves, Escape closes an open picker before the dialog', async ({ page }) => {
  await signIn(page);
  await openFromRail(page, '产品', '品牌管理');
  const s = pane(page);
  await s.getByRole('button', { name: '新建品牌' }).click();
  const d = page.getByRole('dialog');
  await expect(d).toBeVisible();
  const focusedName = () => page.evaluate(() => (document.activeElement as HTMLInputElement | null)?.id ?? '');
  await expect.poll(focusedName).toMatch(/brandCode|brandName/);
  const name = `回车-${tag}`;
  await d.getByLabel('品牌名称').fill(name);
  await d.getByLabel('品牌名称').press('Enter');
  await expect(d).toHaveCount(0);
  await expect(s.getByRole('row').filter({ hasText: name })).toBeVisible();

  // A text area takes Enter as a new line, the dialog stays.
  await s.getByRole('button', { name: '新建品牌' }).click();
  const d2 = page.getByRole('dialog');
  const area = d2.locator('textarea').first();
  await area.fill('一');
  await area.press('Enter');
  await expect(d2).toBeVisible();
  await expect(area).toHaveValue('一\n');
  await page.keyboard.press('Escape');
  await expect(page.getByRole('dialog')).toHaveCount(0);

  // An open picker closes first, the dialog on the second Escape.
  await openFromRail(page, '产品', '品类管理');
  await pane(page).getByRole('button', { name: '新建类目' }).click();
  const d3 = page.getByRole('dialog', { name: '新建类目' });
  await expect.poll(() => page.evaluate(() => document.activeElement?.tagName)).toBe('INPUT');
  await d3.locator('.ant-select').first().click();
  await expect(page.locator('.ant-select-dropdown:not(.ant-select-dropdown-hidden)')).toBeVisible();
  await page.keyboard.press('Escape');
  await expect(page.locator('.ant-select-dropdown:not(.ant-select-dropdown-hidden)')).toHaveCount(0);
  await expect(d3).toBeVisible();
  await page.keyboard.press('Escape');
  await expect(d3).toHaveCount(0);
});

test('a category colour is chosen from the offered colours and shown readable', async ({ page }) => {
  await signIn(page);
  await openFromRail(page, '产品', '品类管理');
  await pane(page).getByRole('button', { name: '新建类目' }).click();
  const d = page.getByRole('dialog', { name: '新建类目' });
  const name = `彩色-${tag}`;
  await d.getByLabel('类目名称').fill(name);
  await d.getByRole('group', { name: '可选颜色' }).getByRole('button', { name: '#2F6FB0' }).click();
  await d.getByRole('button', { name: /创\s*建/ }).click();
  const row = pane(page).getByRole('row').filter({ hasText: name });
  const chip = row.locator('.ant-tag').filter({ hasText: '#2F6FB0' });
  await expect(chip).toHaveCSS('background-color', 'rgb(47, 111, 176)');
  await expect(chip).toHaveCSS('color', 'rgb(255, 255, 255)');
});

test('a notification link opens its screen; an unknown in-app path shows "not found" with the path', async ({ page }) => {
  await signIn(page);
  await page.waitForTimeout(1000);
  const auth = { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' };
  await fetch(`${env.baseUrl}/api/v1/notifications/read-all`, { method: 'POST', headers: auth });
  for (const [title, link] of [
    [`库存预警 ${tag}`, '/inventory/current'],
    [`旧链接 ${tag}`, '/no-such/screen'],
  ]) {
    const res = await fetch(`${env.baseUrl}/api/v1/notifications`, {
      method: 'POST',
      headers: auth,
      body: JSON.stringify({ title, body: '请处理', severity: 'warning', type: 'supply.stock', data: { link } }),
    });
    expect(res.status).toBe(201);
  }
  const open = async (title: string) => {
    await page.getByTestId('bell').click();
    const drop = page.getByTestId('bell-dropdown');
    await drop.getByRole('tab', { name: '预警' }).click();
    await drop.getByTestId('notification-row').filter({ hasText: title }).click();
    const centre = page.getByTestId('message-centre').last();
    // The centre may still show the notification chosen before; act once it shows this one.
    await expect(centre.getByRole('heading', { name: title })).toBeVisible();
    await centre.getByRole('button', { name: /前往处理/ }).click();
  };
  await open(`库存预警 ${tag}`);
  await expect(page.getByRole('tablist', { name: '打开的功能页' }).getByRole('tab', { selected: true })).toContainText('当前库存');
  await expect(pane(page).getByTestId('not-found')).toHaveCount(0);
  await expect(page.getByRole('tabpanel', { name: '当前库存' })).not.toBeEmpty();

  await open(`旧链接 ${tag}`);
  await expect(pane(page).getByTestId('not-found')).toBeVisible();
  await expect(pane(page).getByTestId('not-found')).toContainText('/no-such/screen');
});
