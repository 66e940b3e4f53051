// The 1688 books after a sandbox account is authorised and its orders synced: a statement made by
// hand is paid in part (the unpaid chip follows), an order refund is added and removed, pay dates are
// uploaded (a bad date is refused with the server's reason), the list is exported to CSV and read
// back; payments are synced; shipping addresses are added, made default, edited and deleted; offers
// are synced and one is mapped to a local SKU and unmapped again.
import fs from 'node:fs';
import type { Browser, Page } from '@playwright/test';
import { apiAs, authoriseSandbox1688, buyerAuth, chooseOption, expect, openScreen as openAs, pane, signedInPage, test, toast } from './fixtures';

test.describe.configure({ mode: 'serial' });

let page: Page;
let token = '';
let orgId = '';
let accountName = '';
let accountId = '';
const tag = Date.now().toString(36).slice(-5).toUpperCase();
const api = apiAs(() => ({ token, orgId }));
const openScreen = (p: Page, item: string, heading: string) => openAs(p, '采购', item, heading);
const account = `e2e-${tag}`;
const orderNo = `ORD${tag}`;
const sku = `ALI-${tag}`;
const skuName = `1688 映射品 ${tag}`;

/** A sandbox account authorised and its orders synced. */
async function authorise(): Promise<void> {
  const cred = await authoriseSandbox1688(api);
  expect(cred.mode).toBe('mock');
  accountName = cred.accountName || cred.accountId;
  accountId = cred.accountId;
  const sync = await api<{ totalFetched: number }>('POST', `/supply/alibaba/credentials/${cred.id}/sync`);
  expect(sync.status).toBe(200);
  expect(sync.json.totalFetched).toBeGreaterThan(0);
}

test.beforeAll(async ({ browser }: { browser: Browser }) => {
  ({ token, orgId } = await buyerAuth());
  await authorise();
  expect((await api('POST', '/supply/material', { sku, productName: skuName })).status).toBeLessThan(300);
  page = await signedInPage(browser);
});

test.afterAll(async () => {
  await page?.close();
});

test('a statement is paid in part, its order refund removed, pay dates uploaded and the list exported', async () => {
  const s = await openScreen(page, '1688 对账单', '1688 对账单');
  // The sync derived the account's monthly statements.
  await expect(s.getByRole('row').filter({ hasText: accountId }).first()).toBeVisible();
  await expect(s.getByTestId('sandbox-tag')).toBeVisible();

  await s.getByRole('button', { name: '新建对账单' }).click();
  const create = page.getByRole('dialog', { name: '新建对账单' });
  await create.getByLabel('账号').fill(account);
  await create.getByLabel('应付金额').fill('300');
  await create.getByLabel('订单数').fill('2');
  await create.getByRole('button', { name: '创建' }).click();
  await expect(toast(page, '创建成功')).toBeVisible();

  // The new statement opens.
  const d = pane(page);
  await expect(d.getByRole('heading', { name: `对账单 ${account}` })).toBeVisible();
  await expect(d.getByTestId('unpaid-chip')).toHaveText('300.00');

  // A payment of part of it.
  await d.getByRole('tab', { name: /付款流水/ }).click();
  await d.getByRole('button', { name: '增付款' }).click();
  const pay = page.getByRole('dialog', { name: '增付款记录' });
  const save = pay.getByRole('button', { name: '保存' });
  await expect(save).toBeDisabled();
  await pay.getByLabel('付款时间').fill('2026-05-20 10:00:00');
  await pay.getByLabel('付款时间').press('Enter');
  await pay.getByLabel('金额').fill('120');
  await pay.getByLabel('付款单号').fill(`V-${tag}`);
  await expect(save).toBeEnabled();
  await save.click();
  await expect(toast(page, '保存成功')).toBeVisible();
  await expect(d.getByTestId('unpaid-chip')).toHaveText('180.00');
  await expect(d.getByRole('tab', { name: '付款流水 (1)' })).toBeVisible();

  // An order refund added and removed again.
  await d.getByRole('tab', { name: /订单退款/ }).click();
  await d.getByRole('button', { name: '增订单退款' }).click();
  const ret = page.getByRole('dialog', { name: '订单退款' });
  await ret.getByLabel('订单号').fill(orderNo);
  await ret.getByLabel('退款金额').fill('15');
  await ret.getByLabel('退款时间').fill('2026-05-21 09:00:00');
  await ret.getByLabel('退款时间').press('Enter');
  await ret.getByRole('button', { name: '保存' }).click();
  await expect(d.getByRole('tab', { name: '订单退款 (1)' })).toBeVisible();
  await d.getByRole('button', { name: '删除订单退款?' }).click();
  const confirm = page.getByRole('dialog').filter({ hasText: '确定删除此笔订单退款?' });
  await confirm.getByRole('button', { name: '删除' }).click();
  await expect(d.getByRole('tab', { name: '订单退款 (0)' })).toBeVisible();

  // An order of the statement, whose pay date is uploaded.
  await d.getByRole('tab', { name: /关联订单/ }).click();
  await d.getByRole('button', { name: '关联订单' }).click();
  const link = page.getByRole('dialog', { name: '关联订单' });
  await link.getByLabel('订单号').fill(orderNo);
  await link.getByLabel('订单号').press('Enter');
  await expect(d.getByRole('tab', { name: '关联订单 (1)' })).toBeVisible();

  await d.getByRole('button', { name: '返回' }).click();
  const list = await openScreen(page, '1688 对账单', '1688 对账单');
  await list.getByLabel('账号').fill(account);
  await list.getByRole('button', { name: '查询' }).click();
  const row = list.getByRole('row').filter({ hasText: account });
  await expect(row.getByTestId('unpaid-chip')).toHaveText('180.00');
  await expect(list.getByRole('row')).toHaveCount(2);

  await list.getByRole('button', { name: '批量回填付款日' }).click();
  const batch = page.getByRole('dialog', { name: '批量回填付款日' });
  await batch.getByRole('button', { name: '提交' }).click();
  await expect(toast(page, '请输入有效行')).toBeVisible();
  await batch.getByRole('textbox').fill(`${orderNo},2026-13-45`);
  await batch.getByRole('button', { name: '提交' }).click();
  await expect(toast(page, /不是有效日期/)).toBeVisible();
  await expect(batch).toBeVisible();
  await batch.getByRole('textbox').fill(`${orderNo}\t2026-05-25\nNOPE${tag},2026-05-25\n${orderNo}`);
  await batch.getByRole('button', { name: '提交' }).click();
  await expect(toast(page, '更新 1 条,缺失 1 条')).toBeVisible();
  await expect(batch).toBeHidden();

  // The export holds the filtered statements only.
  const [download] = await Promise.all([page.waitForEvent('download'), list.getByRole('button', { name: '导出 CSV' }).click()]);
  expect(download.suggestedFilename()).toMatch(/^1688对账单_\d{8}\.csv$/);
  const text = fs.readFileSync((await download.path())!, 'utf8');
  expect(text.startsWith('\uFEFF')).toBe(true);
  const lines = text.slice(1).split('\n');
  expect(lines).toHaveLength(2);
  expect(lines[0]).toBe('"账号","账期","应付","付款","订单退款","最后付款日","备注","付款退款","未付"');
  expect(lines[1]).toBe(`"${account}","","300","120","0","2026-05-20","","0","180"`);
  await expect(toast(page, '导出完成')).toBeVisible();
});

test('payments of the account are synced', async () => {
  const s = await openScreen(page, '1688 支付', '1688 付款流水');
  await s.getByRole('button', { name: '同步付款' }).click();
  await expect(toast(page, '请先选择 1688 账号')).toBeVisible();
  await chooseOption(page, s.getByLabel('选择 1688 账号'), accountName);
  await expect(s.getByTestId('sandbox-tag')).toBeVisible();
  await s.getByRole('button', { name: '同步付款' }).click();
  await expect(toast(page, /同步完成: 拉取 \d+ \/ 入库 \d+/)).toBeVisible();
  await expect(s.locator('[data-status]').first()).toBeVisible();
  const first = await s.getByRole('row').nth(1).locator('code').textContent();
  await s.getByLabel('搜索付款号 / 订单号').fill(first ?? '');
  await expect(s.getByRole('row')).toHaveCount(2);
});

test('addresses are added, one made the default, an emptied city cleared, and one deleted', async () => {
  const s = await openScreen(page, '1688 地址簿', '1688 收货地址');
  for (const [name, city, isDefault] of [
    [`甲${tag}`, '杭州', true],
    [`乙${tag}`, '宁波', false],
  ] as const) {
    await s.getByRole('button', { name: '新增地址' }).click();
    const dialog = page.getByRole('dialog', { name: '新增地址' });
    await dialog.getByRole('button', { name: '创建' }).click();
    await expect(toast(page, '联系人和电话必填')).toBeVisible();
    await dialog.getByLabel('联系人').fill(name);
    await dialog.getByLabel('联系电话').fill('13800000000');
    await dialog.getByLabel('市').fill(city);
    if (isDefault) await dialog.getByLabel('设为默认收货地址').check();
    await dialog.getByLabel('联系人').press('Enter');
    await expect(toast(page, '创建成功')).toBeVisible();
    await expect(dialog).toBeHidden();
  }
  const a = s.getByRole('row').filter({ hasText: `甲${tag}` });
  const b = s.getByRole('row').filter({ hasText: `乙${tag}` });
  await expect(a.getByText('默认', { exact: true })).toBeVisible();
  await expect(a.getByRole('button', { name: '设为默认' })).toHaveCount(0);
  await b.getByRole('button', { name: '设为默认' }).click();
  await expect(toast(page, '已设为默认地址')).toBeVisible();
  await expect(b.getByText('默认', { exact: true })).toBeVisible();
  await expect(a.getByRole('button', { name: '设为默认' })).toBeVisible();

  // Emptying the city on edit clears it.
  await b.getByRole('button', { name: '编辑' }).click();
  const edit = page.getByRole('dialog', { name: '编辑地址' });
  await expect(edit.getByLabel('市')).toHaveValue('宁波');
  await edit.getByLabel('市').fill('');
  await edit.getByRole('button', { name: '保存' }).click();
  await expect(toast(page, '更新成功')).toBeVisible();
  await expect(b.getByRole('cell', { name: '-', exact: true }).first()).toBeVisible();
  const listed = await api<{ id: string; contactName: string; city?: string | null }[]>('GET', '/supply/alibaba/addresses');
  expect(listed.json.find((x) => x.contactName === `乙${tag}`)?.city ?? null).toBeNull();

  await a.getByRole('button', { name: '删除' }).click();
  const confirm = page.getByRole('dialog').filter({ hasText: '删除地址?' });
  await expect(confirm).toContainText(`确认删除地址 甲${tag}?`);
  await confirm.getByRole('button', { name: '删除' }).click();
  await expect(toast(page, '已删除')).toBeVisible();
  await expect(a).toHaveCount(0);
});

test('offers are synced and one is mapped to a local SKU with 改映射, then unmapped', async () => {
  const s = await openScreen(page, '1688 商品', '1688 商品');
  await chooseOption(page, s.getByLabel('选择 1688 账号'), accountName);
  await s.getByRole('button', { name: '同步商品' }).click();
  await expect(toast(page, /同步完成: 拉取 \d+ \/ 入库 \d+/)).toBeVisible();
  const row = s.getByRole('row').nth(1);
  await expect(row.getByTestId('mapped-sku')).toHaveText('未映射');
  const offer = (await row.locator('code').textContent()) ?? '';
  await s.getByLabel('搜索 offerId / 标题 / SKU').fill(offer);
  const mine = s.getByRole('row').filter({ hasText: offer });
  await expect(mine).toHaveCount(1);

  await mine.getByRole('button', { name: '改映射' }).click();
  const dialog = page.getByRole('dialog', { name: `改映射: ${offer}` });
  await chooseOption(page, dialog.getByLabel('映射到本地 SKU'), `${sku} — ${skuName}`, sku);
  await dialog.getByRole('button', { name: '保存' }).click();
  await expect(toast(page, '映射已更新')).toBeVisible();
  await expect(mine.getByTestId('mapped-sku')).toHaveText(sku);

  await mine.getByRole('button', { name: '改映射' }).click();
  const again = page.getByRole('dialog', { name: `改映射: ${offer}` });
  await again.locator('.ant-select').hover();
  await again.locator('.ant-select-clear').click();
  await again.getByRole('button', { name: '保存' }).click();
  await expect(toast(page, '已取消映射')).toBeVisible();
  await expect(mine.getByTestId('mapped-sku')).toHaveText('未映射');
});
