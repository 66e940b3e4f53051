// Suppliers, customers and invoice profiles walked as a buyer does, checked against what the server
// then holds: a supplier made and edited with a field emptied (cleared on the server), its tiered
// quote, a customer bulk import with a skipped row and its reason, an invoice profile; a read-only
// colleague sees no change buttons.
import type { Browser, Page } from '@playwright/test';
import { apiAs, buyerAuth, env, expect, pane, rowsOf, signedInPage, signIn, test, toast } from './fixtures';

test.describe.configure({ mode: 'serial' });

let page: Page;
let token = '';
let orgId = '';
const tag = Date.now().toString(36).slice(-5);
const api = apiAs(() => ({ token, orgId }));

/** Opens an item of the 产品 group by its exact label (供应商 is also the start of another item). */
async function open(p: Page, item: string, heading: string) {
  await p.getByRole('navigation', { name: /^(导航|Navigation)$/ }).getByRole('button', { name: '产品', exact: true }).hover();
  await p.getByRole('menu', { name: '产品' }).getByRole('menuitem', { name: item, exact: true }).click();
  const s = pane(p);
  await expect(s.getByRole('heading', { name: heading })).toBeVisible();
  return s;
}

test.beforeAll(async ({ browser }: { browser: Browser }) => {
  ({ token, orgId } = await buyerAuth());
  page = await signedInPage(browser);
});

test.afterAll(async () => {
  await page?.close();
});

test('a supplier is created, edited with a field emptied, and quoted from its tiers', async () => {
  const s = await open(page, '供应商', '供应商管理');
  await s.getByRole('button', { name: /新增$/ }).click();
  const dialog = page.getByRole('dialog', { name: '新增供应商' });
  await dialog.getByRole('button', { name: '创建' }).click();
  await expect(toast(page, '简称必填')).toBeVisible();
  await dialog.getByLabel('简称 *').fill(`星河-${tag}`);
  await dialog.getByLabel('全称').fill(`ACME Trading ${tag}`);
  await dialog.getByLabel('联系人').fill('王五');
  await dialog.getByLabel('交付周期(天)').fill('');
  await dialog.getByLabel('评级(0-5)').fill('很好');
  await dialog.getByRole('button', { name: '创建' }).click();
  await expect(toast(page, '已创建')).toBeVisible();
  await expect(dialog).toBeHidden();

  // Found by its full name; the defaults and the fallbacks are what the server holds.
  await s.getByRole('searchbox', { name: '搜索简称/编码/联系人' }).fill(`acme trading ${tag}`);
  const row = s.getByRole('row').filter({ hasText: `星河-${tag}` });
  await expect(row).toContainText('生产商');
  await expect(row).toContainText('活跃');
  await expect(row).toContainText('王五');
  const made = (await api<Record<string, unknown>[]>('GET', '/supply/suppliers')).json.find((x) => x.shortName === `星河-${tag}`);
  expect(made).toMatchObject({ leadTimeDays: 30, rating: 0, contactName: '王五', countryCode: 'CN', currencyCode: 'CNY', supplierType: 'manufacturer' });
  const id = String(made!.id);

  // Emptying 联系人 in the edit clears it on the server.
  await row.getByRole('button', { name: '编辑' }).click();
  const edit = page.getByRole('dialog', { name: '编辑供应商' });
  await expect(edit.getByLabel('联系人')).toHaveValue('王五');
  await edit.getByLabel('联系人').fill('');
  await edit.getByRole('button', { name: '更新' }).click();
  await expect(toast(page, '已更新')).toBeVisible();
  await expect(edit).toBeHidden();
  await expect(row).not.toContainText('王五');
  const after = (await api<Record<string, unknown>>('GET', `/supply/suppliers/${id}`)).json;
  expect(after.contactName).toBeUndefined();
  expect(after.fullName).toBe(`ACME Trading ${tag}`);

  // A product relation with a tier, made through the API (no screen makes them), quoted here.
  const product = await api<{ id: string }>('POST', '/supply/material', { skuCode: `PT-${tag}`, skuName: '报价产品' });
  expect(product.status).toBe(201);
  const rel = await api<{ id: string }>('POST', '/supply/suppliers/sku-relations', { supplierId: id, skuId: product.json.id, unitPrice: 12 });
  expect(rel.status).toBe(201);
  expect((await api('POST', `/supply/suppliers/sku-relations/${rel.json.id}/tiers`, { minQty: 100, unitPrice: 10.5 })).status).toBe(201);

  await row.getByRole('button', { name: '阶梯报价' }).click();
  const quote = page.getByRole('dialog', { name: `阶梯报价 · 星河-${tag}` });
  await expect(quote.getByRole('cell', { name: '100 - ∞' })).toBeVisible();
  const qty = quote.getByLabel('采购数量');
  await qty.fill('0');
  await quote.getByRole('button', { name: '询价' }).click();
  await expect(quote.getByText('请输入大于 0 的整数数量')).toBeVisible();
  await qty.fill('150');
  await quote.getByRole('button', { name: '询价' }).click();
  await expect(quote.getByTestId('quote-result')).toHaveText('单价 10.5 CNY（阶梯 100+）');
  await qty.fill('5');
  await quote.getByRole('button', { name: '询价' }).click();
  await expect(quote.getByTestId('quote-result')).toHaveText('单价 12 CNY（默认单价）');
  await page.keyboard.press('Escape');
  await expect(quote).toBeHidden();
});

test('a customer bulk import adds one row and shows the skipped one with its reason', async () => {
  const s = await open(page, '客户档(B2B)', 'ERP 客户档');
  await s.getByRole('button', { name: /批量导入$/ }).click();
  const dialog = page.getByRole('dialog', { name: '批量导入客户' });
  await dialog.getByRole('textbox').fill(`甲客-${tag}\tC-${tag}\twholesaler\t张三\n乙客-${tag}\t\twholesale`);
  await dialog.getByRole('button', { name: '导入' }).click();
  await expect(toast(page, '新增 1,更新 0,跳过 1')).toBeVisible();
  await expect(dialog.getByTestId('import-skipped')).toContainText(`第 2 行 乙客-${tag}`);
  await expect(dialog.getByTestId('import-skipped')).toContainText('ftype');
  await page.keyboard.press('Escape');
  await expect(dialog).toBeHidden();

  await s.getByRole('textbox', { name: '按简称/编码/联系人搜索' }).fill(`C-${tag}`);
  await s.getByRole('button', { name: /查询$/ }).click();
  const row = s.getByRole('row').filter({ hasText: `甲客-${tag}` });
  await expect(row).toContainText('批发商');
  await expect(row).toContainText('张三');
  const all = (await api<Record<string, unknown>[]>('GET', '/supply/customers/list-all')).json;
  expect(all.filter((c) => String(c.name).endsWith(tag)).map((c) => c.name)).toEqual([`甲客-${tag}`]);
});

test('an invoice profile is created and listed', async () => {
  const s = await open(page, '发票抬头簿', '订单发票抬头簿');
  await s.getByRole('button', { name: /新建抬头$/ }).click();
  const dialog = page.getByRole('dialog', { name: '新建抬头' });
  await dialog.getByLabel('公司全称').fill(`Corvex Trading ${tag} Pty Ltd`);
  await dialog.getByLabel('税号').fill(`ABN-${tag}`);
  await dialog.getByLabel('税率').fill('10%');
  await dialog.getByRole('button', { name: '保存' }).click();
  await expect(toast(page, '保存成功')).toBeVisible();
  await expect(dialog).toBeHidden();
  const row = s.getByRole('row').filter({ hasText: `Corvex Trading ${tag} Pty Ltd` });
  await expect(row).toContainText(`ABN-${tag}`);
  await expect(row).toContainText('10%');
  const held = rowsOf<Record<string, unknown>>((await api('GET', '/supply/invoices')).json).find((x) => x.abn === `ABN-${tag}`);
  expect(held).toMatchObject({ company: `Corvex Trading ${tag} Pty Ltd`, rate: '10%' });
  expect(held!.country).toBeUndefined();
});

test('a read-only colleague sees the lists and no change buttons', async ({ browser }) => {
  const reader = await browser.newPage({ baseURL: env.baseUrl, locale: 'zh-CN' });
  await signIn(reader, env.reader.username, env.reader.password);
  const suppliers = await open(reader, '供应商', '供应商管理');
  const row = suppliers.getByRole('row').filter({ hasText: `星河-${tag}` });
  await expect(row).toBeVisible();
  await expect(suppliers.getByRole('button', { name: /新增$/ })).toHaveCount(0);
  await expect(row.getByRole('button', { name: '编辑' })).toBeDisabled();
  await expect(row.getByRole('button', { name: '删除' })).toBeDisabled();
  await expect(row.getByRole('button', { name: '阶梯报价' })).toBeEnabled();

  const customers = await open(reader, '客户档(B2B)', 'ERP 客户档');
  await expect(customers.getByRole('row').filter({ hasText: `甲客-${tag}` })).toBeVisible();
  await expect(customers.getByRole('button', { name: /批量导入$/ })).toHaveCount(0);
  await expect(customers.getByRole('button', { name: /新建客户$/ })).toHaveCount(0);

  const invoices = await open(reader, '发票抬头簿', '订单发票抬头簿');
  await expect(invoices.getByRole('row').filter({ hasText: `Corvex Trading ${tag} Pty Ltd` }).getByRole('button', { name: '删除' })).toBeDisabled();
  await expect(invoices.getByRole('button', { name: /新建抬头$/ })).toHaveCount(0);
  await reader.close();
});
