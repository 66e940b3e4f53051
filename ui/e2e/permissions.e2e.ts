// A colleague with the read-only role (只读): every list opens, no button offers a change, and the
// server refuses a change sent around the page.
import { apiAs, env, expect, openFromRail, pane, signIn, test, tokensOf } from './fixtures';

test('a read-only colleague sees no change buttons and the server refuses a direct write', async ({ page }) => {
  // A product of the enterprise, made by the colleague who may.
  const buyer = await tokensOf(env.buyer.username, env.buyer.password);
  const asBuyer = apiAs(() => ({ token: String(buyer.access_token), orgId: String(buyer.org_id) }));
  const sku = `RO-${Date.now().toString(36).toUpperCase()}`;
  const made = await asBuyer<{ id: string }>('POST', '/supply/material', { skuCode: sku, skuName: '只读可见的产品' });
  expect(made.status).toBe(201);

  await signIn(page, env.reader.username, env.reader.password);
  await openFromRail(page, '产品', '本地产品');
  const screen = pane(page);
  await expect(screen.getByRole('heading', { name: '本地产品' })).toBeVisible();
  await screen.getByLabel('搜索 SKU / 名称 / 卖家 SKU').fill(sku);
  await screen.getByRole('button', { name: '搜索', exact: true }).click();
  const row = screen.getByRole('table', { name: '本地产品' }).getByRole('row').filter({ hasText: sku });
  await expect(row).toBeVisible();
  // Creating is not offered at all; the row's changes are shown disabled, with the reason on hover.
  await expect(screen.getByRole('button', { name: '新建 SKU' })).toHaveCount(0);
  await expect(screen.getByRole('button', { name: '新建产品' })).toHaveCount(0);
  await expect(screen.getByRole('button', { name: /导入数据/ })).toHaveCount(0);
  await expect(row.getByRole('button', { name: '删除' })).toBeDisabled();
  await expect(row.getByRole('button', { name: '编辑产品' })).toBeDisabled();
  await row.locator('[data-permission-denied="material.delete"]').hover();
  await expect(page.getByRole('tooltip').filter({ hasText: 'supply:material:write' })).toBeVisible();

  // The dictionaries and warehouses read the same way.
  await openFromRail(page, '仓库', '仓库列表');
  await expect(pane(page).getByRole('heading', { name: '仓库管理' })).toBeVisible();
  await expect(pane(page).getByRole('button', { name: /新\s*建/ })).toHaveCount(0);

  // Straight to the API with the page's own tokens: refused with the action named, nothing stored.
  const tokens = await page.evaluate(() => JSON.parse(sessionStorage.getItem('corvex_tokens') ?? '{}') as { accessToken: string; orgId: string; scopes: string[] });
  expect(tokens.scopes).toContain('supply:material:read');
  expect(tokens.scopes).not.toContain('supply:material:write');
  const asReader = apiAs(() => ({ token: tokens.accessToken, orgId: tokens.orgId }));
  const write = await asReader<{ message: string }>('POST', '/supply/material', { skuCode: `${sku}-X` });
  expect(write.status).toBe(403);
  expect(write.json.message).toContain('新建产品');
  const edit = await asReader<{ message: string }>('PATCH', `/supply/material/${made.json.id}`, { skuName: '改名' });
  expect(edit.status).toBe(403);
  const after = await asBuyer<{ skuName: string }>('GET', `/supply/material/${made.json.id}`);
  expect(after.json.skuName).toBe('只读可见的产品');
  const list = await asBuyer<{ total: number }>('POST', '/supply/material/list', { search: `${sku}-X` });
  expect(list.json.total).toBe(0);
});
