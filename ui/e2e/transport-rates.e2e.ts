// The transport master data walked as a person does: freight priced on the tier the weight falls
// in, a logistics service that stays listed, a carrier edited and taken out of use, a ship address
// made the default, and a customs declaration moved on — each checked against what the server holds.
import type { Browser, Page } from '@playwright/test';
import { apiAs, buyerAuth, chooseOption, expect, openScreen as openAs, rowsOf, signedInPage, test, toast } from './fixtures';

test.describe.configure({ mode: 'serial' });

let page: Page;
let token = '';
let orgId = '';
const tag = Date.now().toString(36).slice(-5);

const api = apiAs(() => ({ token, orgId }));
const openScreen = (p: Page, item: string, heading: string) => openAs(p, '发货', item, heading);

test.beforeAll(async ({ browser }: { browser: Browser }) => {
  ({ token, orgId } = await buyerAuth());
  page = await signedInPage(browser);
});

test.afterAll(async () => {
  await page?.close();
});

async function company(name: string): Promise<string> {
  const res = await api<{ id: string }>('POST', '/supply/ship/companies', { companyName: name, companyCode: name.toUpperCase() });
  expect(res.status).toBe(201);
  return res.json.id;
}

test('the calculator prices a weight on the channel tier it falls in, as the server computes it', async () => {
  const companyId = await company(`运力-${tag}`);
  const ch = await api<{ id: string }>('POST', '/supply/ship/channels', { channelName: `美西快线-${tag}`, transcompanyId: companyId, channelKind: 'air' });
  expect(ch.status).toBe(201);
  // Two tiers: up to 20 kg, and from 20 kg with no upper bound.
  for (const tier of [
    { minWeightKg: 0, maxWeightKg: 20, baseFee: 10, perKgFee: 2, currency: 'USD' },
    { minWeightKg: 20, baseFee: 50, perKgFee: 1.5, currency: 'USD' },
  ]) {
    expect((await api('POST', '/supply/ship/transdetails', { channelId: ch.json.id, ...tier })).status).toBe(201);
  }

  const s = await openScreen(page, '报价明细', '运费报价卡');
  await expect(s.getByRole('row').filter({ hasText: `美西快线-${tag}` }).filter({ hasText: '20 ~ ∞' })).toHaveCount(1);
  await expect(s.getByRole('row').filter({ hasText: `美西快线-${tag}` }).filter({ hasText: '0 ~ 20' })).toHaveCount(1);

  const card = s.locator('.ant-card').filter({ hasText: '运费计算器' });
  await card.getByRole('button', { name: '计算运费' }).click();
  await expect(card.getByRole('alert')).toHaveText('请选择渠道');
  await chooseOption(page, card.getByLabel('渠道'), `美西快线-${tag} (运力-${tag})`, `美西快线-${tag}`);
  await card.getByRole('button', { name: '计算运费' }).click();
  await expect(card.getByRole('alert')).toHaveText('请至少输入重量或体积');

  // 30 kg is in the second band: 50 for the first kilogram + 1.5 × 29.
  await card.getByLabel('重量(kg)').fill('30');
  await card.getByLabel('重量(kg)').press('Enter');
  const result = card.getByTestId('freight-result');
  await expect(result).toContainText('运费:93.5 USD');
  await expect(result).toContainText('计费重量:30 kg');
  await expect(result).toContainText('计价阶梯:重量 20 ~ ∞ kg');
  await expect(card.getByRole('alert')).toHaveCount(0);

  // A weight in the first band prices on the first tier: 10 + 2 × 4.
  await card.getByLabel('重量(kg)').fill('5');
  await card.getByRole('button', { name: '计算运费' }).click();
  await expect(result).toContainText('运费:18 USD');
  await expect(result).toContainText('计价阶梯:重量 0 ~ 20 kg');

  // A weight no tier accepts is refused by the server, and the screen says why.
  await card.getByLabel('重量(kg)').fill('-3');
  await card.getByRole('button', { name: '计算运费' }).click();
  await expect(result).toContainText('计算失败: ');
  await expect(result).not.toContainText('运费:');
});

test('a logistics service saved with its company stays listed after a reload, and its secret is never shown', async () => {
  const companyName = `智汇承运-${tag}`;
  const companyId = await company(companyName);
  const name = `智汇物流-${tag}`;

  let s = await openScreen(page, '智惠服务', '智汇物流服务');
  await s.getByRole('button', { name: '新建服务' }).click();
  const dialog = page.getByRole('dialog', { name: '新建物流服务' });
  await expect(dialog.getByLabel('服务名称')).toBeFocused();
  await expect(dialog.getByLabel('服务名称')).toHaveValue('智汇物流');
  await dialog.getByLabel('服务名称').fill(name);
  await chooseOption(page, dialog.getByLabel('所属物流公司'), companyName, companyName);
  await dialog.getByLabel('App Key').fill(`key-${tag}`);
  await dialog.getByLabel('App Secret').fill('top-secret-1');
  await dialog.getByRole('button', { name: '保存' }).click();
  await expect(toast(page, '创建成功')).toBeVisible();
  await expect(dialog).toBeHidden();

  await page.reload();
  s = await openScreen(page, '智惠服务', '智汇物流服务');
  const row = s.getByRole('row').filter({ hasText: name });
  await expect(row).toContainText(companyName);
  await expect(row).toContainText(`key-${tag}`);
  await expect(row).toContainText('未测试');
  await expect(row).not.toContainText('top-secret-1');

  // Editing with the secret left empty keeps the stored one.
  await row.getByRole('button', { name: '编辑' }).click();
  const edit = page.getByRole('dialog', { name: '编辑物流服务' });
  await expect(edit.getByLabel('App Secret')).toHaveValue('');
  await edit.getByLabel('备注').fill('夜间专线');
  await edit.getByRole('button', { name: '保存' }).click();
  await expect(toast(page, '更新成功')).toBeVisible();

  const stored = rowsOf<Record<string, unknown>>((await api('GET', '/supply/ship/zhihui-services')).json).filter((r) => r.serviceName === name);
  expect(stored).toHaveLength(1);
  expect(stored[0]).toMatchObject({ companyId, appKey: `key-${tag}`, hasAppSecret: true, remark: '夜间专线' });
  expect(JSON.stringify(stored[0])).not.toContain('top-secret-1');
});

test('a channel needs its company, and a save refused by the server shows its message', async () => {
  const s = await openScreen(page, '物流渠道', '物流渠道');
  await s.getByRole('button', { name: '新建渠道' }).click();
  const dialog = page.getByRole('dialog', { name: '新建物流渠道' });
  await dialog.getByLabel('渠道名称').fill(`无主渠道-${tag}`);
  await dialog.getByLabel('渠道名称').press('Enter');
  await expect(toast(page, '请选择所属物流公司')).toBeVisible();
  await expect(dialog).toBeVisible();
  await dialog.getByRole('button', { name: '取消' }).click();
  const none = rowsOf<Record<string, unknown>>((await api('GET', '/supply/ship/channels')).json).filter((r) => r.channelName === `无主渠道-${tag}`);
  expect(none).toHaveLength(0);

  // A company with channels cannot go: the failure toast carries the server's reason.
  const c = await openScreen(page, '物流商资料', '物流公司');
  const row = c.getByRole('row').filter({ hasText: `运力-${tag}` });
  await row.getByRole('button', { name: '删除' }).click();
  await page.getByRole('dialog').getByRole('button', { name: '删除' }).click();
  const failure = page.locator('.ant-message').getByText(/^删除失败: /);
  await expect(failure).toBeVisible();
  await expect(failure).not.toHaveText('删除失败: 409');
  await expect(row).toBeVisible();
});

test('a carrier is edited and taken out of use, and its key stays set', async () => {
  const code = `CR${tag}`.toUpperCase();
  const created = await api<{ id: string }>('POST', '/supply/carriers', { carrierCode: code, carrierName: `旧货代-${tag}`, carrierType: 'sea', apiKey: 'k-123' });
  expect(created.status).toBe(201);

  const s = await openScreen(page, '货代', '货代/物流商');
  const row = s.getByRole('row').filter({ hasText: code });
  await expect(row).toContainText('海运');
  await expect(row).toContainText('已配置');
  await expect(row).toContainText('是');

  await row.getByRole('button', { name: '编辑' }).click();
  const dialog = page.getByRole('dialog', { name: '编辑货代' });
  await dialog.getByLabel('名称', { exact: true }).fill(`新货代-${tag}`);
  await dialog.getByLabel('联系人').fill('李四');
  await dialog.getByRole('button', { name: '保存' }).click();
  await expect(toast(page, '更新成功')).toBeVisible();
  await expect(row).toContainText(`新货代-${tag}`);

  await row.getByRole('button', { name: '停用' }).click();
  await expect(toast(page, '停用')).toBeVisible();
  await expect(row).toContainText('否');
  await expect(row.getByRole('button', { name: '启用' })).toBeVisible();

  const stored = (await api<Record<string, unknown>>('GET', `/supply/carriers/${created.json.id}`)).json;
  expect(stored).toMatchObject({ carrierName: `新货代-${tag}`, contactName: '李四', isActive: false, hasApiKey: true });
});

test('an address made the default takes the mark from the previous default of its kind', async () => {
  const first = await api<{ id: string }>('POST', '/supply/ship/address', { kind: 'sender', contactName: `甲-${tag}`, addressLine1: '一号路', isDefault: true });
  const second = await api<{ id: string }>('POST', '/supply/ship/address', { kind: 'sender', contactName: `乙-${tag}`, addressLine1: '二号路', city: '深圳', isDefault: false });
  expect([first.status, second.status]).toEqual([201, 201]);

  const s = await openScreen(page, '发货地址', '发货地址');
  const rowA = s.getByRole('row').filter({ hasText: `甲-${tag}` });
  const rowB = s.getByRole('row').filter({ hasText: `乙-${tag}` });
  await expect(rowB).toContainText('CN 深圳 二号路');
  await expect(rowA.getByRole('button', { name: '设为默认' })).toHaveCount(0);

  await rowB.getByRole('button', { name: '设为默认' }).click();
  await expect(toast(page, '已设为默认')).toBeVisible();
  await expect(rowB.getByRole('button', { name: '设为默认' })).toHaveCount(0);
  await expect(rowA.getByRole('button', { name: '设为默认' })).toBeVisible();

  const rows = rowsOf<{ id: string; isDefault: boolean }>((await api('POST', '/supply/ship/address/list', { kind: 'sender' })).json);
  expect(rows.filter((r) => r.isDefault).map((r) => r.id)).toEqual([second.json.id]);

  // Blanks in the contact are no contact.
  await s.getByRole('button', { name: '新建地址' }).click();
  const dialog = page.getByRole('dialog', { name: '新建地址' });
  await dialog.getByLabel('联系人').fill('   ');
  await dialog.getByLabel('地址行 1').fill('三号路');
  await dialog.getByRole('button', { name: '保存' }).click();
  await expect(toast(page, '联系人必填')).toBeVisible();
  await dialog.getByRole('button', { name: '取消' }).click();
});

test('a customs declaration is created and moved to its next state, after which it cannot be deleted', async () => {
  const s = await openScreen(page, '报关单', '报关单');
  await s.getByRole('button', { name: '新建报关单' }).click();
  const dialog = page.getByRole('dialog', { name: '新建报关单' });
  await dialog.getByLabel('关联发货单号').fill(`SF-${tag}`);
  await dialog.getByLabel('申报口岸').fill('深圳湾');
  await dialog.getByRole('button', { name: '保存' }).click();
  await expect(toast(page, '创建成功')).toBeVisible();

  await s.getByLabel('搜索报关单号 / 发货单号').fill(`SF-${tag}`);
  await s.getByLabel('搜索报关单号 / 发货单号').press('Enter');
  const row = s.getByRole('row').filter({ hasText: `SF-${tag}` });
  await expect(row).toContainText('草稿');
  await expect(row).toContainText('一般贸易');
  // No declared value: "-" in the value column.
  await expect(row.getByRole('cell', { name: '-', exact: true }).first()).toBeVisible();

  await row.getByRole('button', { name: '申报' }).click();
  const ask = page.getByRole('dialog').filter({ hasText: '推进报关状态?' });
  await expect(ask).toContainText('执行「申报」');
  await ask.getByRole('button', { name: '确认' }).click();
  await expect(toast(page, '申报成功')).toBeVisible();
  await expect(row).toContainText('已申报');
  await expect(row.getByRole('button', { name: '审核' })).toBeVisible();
  await expect(row.getByRole('button', { name: '删除' })).toBeDisabled();

  const stored = rowsOf<Record<string, unknown>>((await api('POST', '/supply/ship/customs/list', { search: `SF-${tag}` })).json);
  expect(stored).toHaveLength(1);
  expect(stored[0]).toMatchObject({ state: 'submitted', port: '深圳湾', declaredCurrency: 'USD', tradeMode: 'general' });
  expect(String(stored[0].declarationNo)).not.toBe('');
});
