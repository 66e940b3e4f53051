// An outside warehouse system from credential to comparison: a credential whose secret never shows,
// synced from the sandbox, one remote warehouse bound to two local ones (two chips), and its stock
// counted in the multi-source comparison's "三方仓可用".
import type { Browser, Page } from '@playwright/test';
import { apiAs, buyerAuth, chooseOption, expect, openScreen as openAs, pane, signedInPage, test, toast } from './fixtures';

test.describe.configure({ mode: 'serial' });

let page: Page;
let token = '';
let orgId = '';
const tag = Date.now().toString(36).slice(-5).toUpperCase();
const api = apiAs(() => ({ token, orgId }));
const openScreen = (p: Page, item: string, heading: string) => openAs(p, '仓库', item, heading);

const secret = `secret-${tag}-never-shown`;
const tokenText = `tok-${tag}-LAST`;
const credentialName = `海外主账号 ${tag}`;
const localA = `三方绑定A-${tag}`;
const localB = `三方绑定B-${tag}`;

interface StockRow {
  thirdpartyWarehouseId: string;
  skuCode: string;
  available: number;
}

test.beforeAll(async ({ browser }: { browser: Browser }) => {
  ({ token, orgId } = await buyerAuth());
  for (const name of [localA, localB]) expect((await api('POST', '/supply/warehouse', { name, warehouseType: 'local' })).status).toBe(201);
  expect((await api('POST', '/supply/material', { sku: `TP-${tag}`, productName: `三方仓品 ${tag}` })).status).toBeLessThan(300);
  page = await signedInPage(browser);
});

test.afterAll(async () => {
  await page?.close();
});

test('a credential is saved with its secret kept on the server, synced, and bound to two local warehouses', async () => {
  const s = await openScreen(page, '第三方仓集成', '第三方仓集成(K5/OPS/XL/YC)');
  await expect(s.getByText('沙箱').first()).toBeVisible();
  await s.getByRole('button', { name: '新增凭证' }).click();
  const dialog = page.getByRole('dialog', { name: '新增第三方凭证' });
  await chooseOption(page, dialog.getByLabel('系统'), 'K5 海外仓 (K5)');
  await expect(dialog.getByText('k5.example.com, *.k5.example.com')).toBeVisible();
  await dialog.getByLabel('名称(自定义)').fill(credentialName);
  await dialog.getByLabel('AppKey').fill(`ak-${tag}`);
  await dialog.getByLabel('AppSecret').fill(secret);
  await dialog.getByLabel('Token').fill(tokenText);
  // An address outside the system's hosts is refused and nothing is saved.
  await dialog.getByLabel('URL(选填,覆盖默认)').fill('https://127.0.0.1/api');
  await dialog.getByRole('button', { name: '保存' }).click();
  await expect(toast(page, /k5\.example\.com/)).toBeVisible();
  await dialog.getByLabel('URL(选填,覆盖默认)').fill('');
  await dialog.getByRole('button', { name: '保存' }).click();
  await expect(toast(page, '保存成功')).toBeVisible();
  await expect(dialog).toBeHidden();

  const row = s.getByRole('row').filter({ hasText: credentialName });
  await expect(row).toContainText('****LAST');
  expect(await page.content()).not.toContain(secret);
  expect(await page.content()).not.toContain(tokenText);
  const listed = await api<unknown[]>('GET', '/supply/thirdparty/apis');
  expect(JSON.stringify(listed.json)).not.toContain(secret);
  expect(JSON.stringify(listed.json)).not.toContain(tokenText);

  // Editing with the secret fields left empty keeps the secret (the server still has one).
  await row.getByRole('button', { name: '编辑' }).click();
  const edit = page.getByRole('dialog', { name: '编辑第三方凭证' });
  await expect(edit).not.toHaveClass(/ant-zoom/);  // opened: the zoom-in has ended
  await expect(edit.getByLabel('AppSecret')).toHaveValue('');
  await edit.getByRole('button', { name: '保存' }).click();
  await expect(toast(page, '保存成功')).toBeVisible();
  await expect(edit).toBeHidden();
  const again = await api<{ name: string; hasAppSecret: boolean; hasToken: boolean }[]>('GET', '/supply/thirdparty/apis');
  const mine = again.json.find((c) => c.name === credentialName)!;
  expect(mine.hasAppSecret).toBe(true);
  expect(mine.hasToken).toBe(true);

  await s.getByRole('tab', { name: '仓库与绑定' }).click();
  const w = s.getByRole('tabpanel', { name: '仓库与绑定' });
  await expect(w.getByText('请先选择凭证')).toBeVisible();
  await expect(w.getByRole('button', { name: '从远端同步仓库与库存' })).toBeDisabled();
  await chooseOption(page, w.getByRole('combobox', { name: '凭证' }), `[K5] ${credentialName}`);
  await expect(w.getByText('点同步从远端拉取')).toBeVisible();
  await w.getByRole('button', { name: '从远端同步仓库与库存' }).click();
  await expect(toast(page, /^新增 \d+,更新 0$/)).toBeVisible();
  const first = w.locator('tbody tr.ant-table-row').first();
  await expect(first).toContainText('未绑定');
  await expect(first).toContainText('沙箱');

  for (const local of [localA, localB]) {
    await first.locator('td').last().getByRole('button').click();
    const bind = page.getByRole('dialog', { name: '绑定到本地仓' });
    await expect(bind.getByText(/^第三方仓:K5-/)).toBeVisible();
    await expect(bind.getByRole('button', { name: '绑定' })).toBeDisabled();
    await chooseOption(page, bind.getByLabel('本地仓库'), local, local);
    await bind.getByRole('button', { name: '绑定' }).click();
    await expect(bind).toBeHidden();
  }
  await expect(first.locator('[data-testid="binding-chip"]', { hasText: localA })).toBeVisible();
  await expect(first.locator('[data-testid="binding-chip"]', { hasText: localB })).toBeVisible();
  await expect(first.locator('[data-testid="binding-chip"]')).toHaveCount(2);
});

test('the bound warehouse stock shows on the stock screen and in the comparison as 三方仓可用', async () => {
  const apis = await api<{ id: string; name: string }[]>('GET', '/supply/thirdparty/apis');
  const apiId = apis.json.find((c) => c.name === credentialName)!.id;
  const binds = await api<{ thirdpartyWarehouseId: string }[]>('GET', '/supply/thirdparty/binds');
  const remote = await api<{ id: string }[]>('GET', `/supply/thirdparty/warehouses?apiId=${apiId}`);
  const bound = new Set(binds.json.map((b) => b.thirdpartyWarehouseId));
  const boundId = remote.json.find((w) => bound.has(w.id))!.id;
  const stock = await api<StockRow[]>('GET', '/supply/thirdparty/stock');
  const sku = stock.json.find((r) => r.thirdpartyWarehouseId === boundId)!.skuCode;
  const expected = stock.json.filter((r) => r.skuCode === sku && bound.has(r.thirdpartyWarehouseId)).reduce((n, r) => n + r.available, 0);

  const st = await openScreen(page, '三方仓库存与批次', '三方仓库存与批次');
  await expect(st.getByRole('row').filter({ has: page.getByText(sku, { exact: true }) }).first()).toBeVisible();

  const cmp = await openScreen(page, '多源库存对比', '多源库存对比');
  await expect(cmp.getByRole('columnheader', { name: '三方仓可用' })).toBeVisible();
  const headers = await cmp.getByRole('columnheader').allTextContents();
  const column = headers.indexOf('三方仓可用');
  const row = cmp.getByRole('row').filter({ has: page.locator('code', { hasText: new RegExp(`^${sku}$`) }) });
  await expect(row.getByRole('cell').nth(column)).toHaveText(expected.toLocaleString('en-US'));
  await expect(cmp.getByText(`绑定本地仓: ${localA}、${localB}`)).toBeVisible();
  await expect(pane(page).getByText(/^三方 \/ 海外仓来源\(\d+\)$/)).toBeVisible();
});
