// The warehouse master data walked as a person does: warehouses and the default mark, shelves,
// addresses, the type catalogue and the shelf-stock filters, checked against what the server holds.
import type { Browser, Page } from '@playwright/test';
import { apiAs, buyerAuth, chooseOption, expect, openFromRail, openScreen as openAs, rowsOf, signedInPage, test, toast } from './fixtures';

test.describe.configure({ mode: 'serial' });

let page: Page;
let token = '';
let orgId = '';
const tag = Date.now().toString(36).slice(-5);

const api = apiAs(() => ({ token, orgId }));
const openScreen = (p: Page, item: string, heading: string) => openAs(p, '仓库', item, heading);
const choose = chooseOption;

test.beforeAll(async ({ browser }: { browser: Browser }) => {
  ({ token, orgId } = await buyerAuth());
  page = await signedInPage(browser);
});

test.afterAll(async () => {
  await page?.close();
});

test('a new warehouse with shelves becomes the default and the previous default loses the mark', async () => {
  // The present default (the enterprise may already have one; then we make ours the default first).
  const old = await api<{ id: string }>('POST', '/supply/warehouse', { name: `旧默认仓-${tag}`, warehouseType: 'local', city: '深圳', isDefault: true });
  expect(old.status).toBe(201);

  const s = await openScreen(page, '仓库列表', '仓库管理');
  await s.getByRole('button', { name: '刷新' }).click();
  const oldRow = s.getByRole('row').filter({ hasText: `旧默认仓-${tag}` });
  await expect(oldRow.getByText('默认', { exact: true })).toBeVisible();
  await expect(oldRow.getByRole('button', { name: '设为默认仓' })).toBeDisabled();
  await expect(oldRow).toContainText('CN / 深圳');

  // Create through the dialog: the name is required.
  await s.getByRole('button', { name: '新建仓库' }).click();
  const dialog = page.getByRole('dialog', { name: '新建仓库' });
  await expect(dialog.getByLabel('国家代码')).toHaveValue('CN');
  await dialog.getByRole('button', { name: '保存' }).click();
  await expect(toast(page, '仓库名称必填')).toBeVisible();
  await dialog.getByLabel('仓库名称').fill(`  新海外仓-${tag}  `);
  await dialog.getByLabel('仓库编码').fill(`WH-${tag}`);
  await choose(page, dialog.getByLabel('仓库类型'), '海外仓');
  await dialog.getByLabel('联系人').fill('王五');
  await dialog.getByRole('button', { name: '保存' }).click();
  await expect(toast(page, '创建成功')).toBeVisible();
  await expect(dialog).toBeHidden();

  const newRow = s.getByRole('row').filter({ hasText: `新海外仓-${tag}` });
  await expect(newRow).toContainText(`WH-${tag}`);
  await expect(newRow).toContainText('海外仓');
  await expect(newRow).toContainText('CN');
  await expect(newRow.getByText('默认', { exact: true })).toHaveCount(0);
  const created = rowsOf<Record<string, unknown>>((await api('POST', '/supply/warehouse/listpage', { search: `新海外仓-${tag}` })).json);
  expect(created).toHaveLength(1);
  // The name is trimmed; an empty city stays out.
  expect(created[0]).toMatchObject({ name: `新海外仓-${tag}`, warehouseCode: `WH-${tag}`, warehouseType: 'overseas', countryCode: 'CN', contactName: '王五', isDefault: false });
  expect(created[0].city ?? null).toBeNull();
  const newId = String(created[0].id);

  // Two shelves in the new warehouse: an empty capacity is not sent, "0" is sent as 0.
  const shelves = await openScreen(page, '库位管理', '库位管理');
  await choose(page, shelves.getByLabel('按仓库筛选'), `新海外仓-${tag}`, `新海外仓-${tag}`);
  await shelves.getByRole('button', { name: '新建库位' }).click();
  let sd = page.getByRole('dialog', { name: '新建库位' });
  // The filtered warehouse is already chosen; the code is checked next.
  await sd.getByRole('button', { name: '保存' }).click();
  await expect(toast(page, '库位编码必填')).toBeVisible();
  await sd.getByLabel('库位编码').fill(`A-01-${tag}`);
  await sd.getByLabel('区域').fill('A');
  await sd.getByRole('button', { name: '保存' }).click();
  await expect(toast(page, '创建成功')).toBeVisible();
  await expect(sd).toBeHidden();
  await shelves.getByRole('button', { name: '新建库位' }).click();
  sd = page.getByRole('dialog', { name: '新建库位' });
  await sd.getByLabel('库位编码').fill(`B-01-${tag}`);
  await choose(page, sd.getByLabel('库位类型'), '拣货位');
  await sd.getByLabel('容量').fill('0');
  await sd.getByRole('button', { name: '保存' }).click();
  await expect(sd).toBeHidden();
  await expect(shelves.getByRole('row').filter({ hasText: `A-01-${tag}` })).toContainText('存储位');
  await expect(shelves.getByRole('row').filter({ hasText: `B-01-${tag}` })).toContainText('拣货位');
  await expect(shelves.getByRole('row')).toHaveCount(3); // the header and the two shelves of this warehouse
  const held = rowsOf<Record<string, unknown>>((await api('POST', '/supply/warehouse/shelves/list', { warehouseId: newId, page: 1, pageSize: 50 })).json);
  const a = held.find((x) => x.shelfCode === `A-01-${tag}`)!;
  const b = held.find((x) => x.shelfCode === `B-01-${tag}`)!;
  expect(a).toMatchObject({ warehouseId: newId, shelfKind: 'storage', zone: 'A' });
  expect(a.capacity ?? null).toBeNull();
  expect(b).toMatchObject({ shelfKind: 'picking', capacity: 0 });

  // A duplicate shelf code in the same warehouse is refused with the server's reason.
  await shelves.getByRole('button', { name: '新建库位' }).click();
  sd = page.getByRole('dialog', { name: '新建库位' });
  await sd.getByLabel('库位编码').fill(`A-01-${tag}`);
  await sd.getByRole('button', { name: '保存' }).click();
  await expect(toast(page, /保存失败: .*已存在/)).toBeVisible();
  await sd.getByRole('button', { name: '取消' }).click();

  // Back on the warehouse list: make the new one the default.
  await openFromRail(page, '仓库', '仓库列表');
  await s.getByRole('button', { name: '刷新' }).click();
  await newRow.getByRole('button', { name: '设为默认仓' }).click();
  await expect(toast(page, '已设为默认仓')).toBeVisible();
  await expect(newRow.getByText('默认', { exact: true })).toBeVisible();
  await expect(newRow.getByRole('button', { name: '设为默认仓' })).toBeDisabled();
  await expect(oldRow.getByText('默认', { exact: true })).toHaveCount(0);
  await expect(oldRow.getByRole('button', { name: '设为默认仓' })).toBeEnabled();
  const all = rowsOf<{ id: string; isDefault?: boolean }>((await api('GET', '/supply/warehouse/list')).json);
  expect(all.filter((w) => w.isDefault).map((w) => w.id)).toEqual([newId]);

  // A warehouse that still has shelves (and is the default) is not deleted; the reason is shown.
  await newRow.getByRole('button', { name: '删除' }).click();
  const confirm = page.getByRole('dialog').filter({ hasText: '删除仓库?' });
  await expect(confirm).toContainText(`确认删除仓库 新海外仓-${tag}?`);
  await expect(confirm).toContainText('删除前请确认仓库无库位 / 库存 / 单据引用');
  await confirm.getByRole('button', { name: '删除' }).click();
  await expect(toast(page, /^删除失败: .+/)).toBeVisible();
  expect((await api('GET', `/supply/warehouse/${newId}`)).status).toBe(200);

  // Editing: emptying the contact clears it on the server.
  await newRow.getByRole('button', { name: '编辑' }).click();
  const edit = page.getByRole('dialog', { name: '编辑仓库' });
  await expect(edit.getByLabel('仓库名称')).toHaveValue(`新海外仓-${tag}`);
  await expect(edit.getByLabel('设为默认仓库')).toBeChecked();
  await edit.getByLabel('联系人').fill('');
  await edit.getByLabel('城市').fill('洛杉矶');
  await edit.getByRole('button', { name: '保存' }).click();
  await expect(toast(page, '更新成功')).toBeVisible();
  await expect(newRow).toContainText('洛杉矶');
  const after = (await api<Record<string, unknown>>('GET', `/supply/warehouse/${newId}`)).json;
  expect(after.city).toBe('洛杉矶');
  expect(after.contactName ?? null).toBeNull();
  expect(after.isDefault).toBe(true);
});

test('addresses start with the filtered warehouse; the filter narrows the list', async () => {
  const w1 = (await api<{ id: string }>('POST', '/supply/warehouse', { name: `地址仓甲-${tag}` })).json.id;
  const w2 = (await api<{ id: string }>('POST', '/supply/warehouse', { name: `地址仓乙-${tag}` })).json.id;
  await api('POST', '/supply/warehouse/addresses', { warehouseId: w2, addressKind: 'return', contactName: `乙联系人-${tag}` });

  const s = await openScreen(page, '仓库地址', '仓库地址');
  await s.getByRole('button', { name: '新建地址' }).click();
  let d = page.getByRole('dialog', { name: '新建地址' });
  await d.getByRole('button', { name: '保存' }).click();
  await expect(toast(page, '请选择仓库')).toBeVisible();
  await d.getByRole('button', { name: '取消' }).click();

  await choose(page, s.getByLabel('按仓库筛选'), `地址仓甲-${tag}`, `地址仓甲-${tag}`);
  await s.getByRole('button', { name: '新建地址' }).click();
  d = page.getByRole('dialog', { name: '新建地址' });
  await d.getByLabel('联系人').fill(`甲联系人-${tag}`);
  await d.getByLabel('省/州').fill('广东');
  await d.getByLabel('城市').fill('深圳');
  await d.getByLabel('详细地址').fill('科技园 1 号');
  await d.getByLabel('邮编').fill('518000');
  await d.getByLabel('设为该类型默认地址').check();
  await d.getByRole('button', { name: '保存' }).click();
  await expect(toast(page, '创建成功')).toBeVisible();

  const row = s.getByRole('row').filter({ hasText: `甲联系人-${tag}` });
  await expect(row).toContainText(`地址仓甲-${tag}`);
  await expect(row).toContainText('发货地址');
  await expect(row).toContainText('CN 广东 深圳 科技园 1 号');
  await expect(row.getByText('默认', { exact: true })).toBeVisible();
  // The other warehouse's address is filtered out.
  await expect(s.getByText(`乙联系人-${tag}`)).toHaveCount(0);
  const held = rowsOf<Record<string, unknown>>((await api('GET', `/supply/warehouse/addresses?warehouseId=${w1}`)).json);
  expect(held).toHaveLength(1);
  expect(held[0]).toMatchObject({ warehouseId: w1, addressKind: 'ship_from', city: '深圳', postalCode: '518000', isDefault: true });

  await row.getByRole('button', { name: '删除' }).click();
  const confirm = page.getByRole('dialog').filter({ hasText: '删除仓库地址?' });
  await expect(confirm).toContainText('确认删除此地址?');
  await confirm.getByRole('button', { name: '删除' }).click();
  await expect(toast(page, '已删除')).toBeVisible();
  await expect(row).toHaveCount(0);
  expect(rowsOf((await api('GET', `/supply/warehouse/addresses?warehouseId=${w1}`)).json)).toHaveLength(0);
});

test('warehouse types: code and name required, the code fixed after creation, a sort order that is not a number saved as 0', async () => {
  const s = await openScreen(page, '仓库类型', '仓库类型');
  await s.getByRole('button', { name: '新建类型' }).click();
  const d = page.getByRole('dialog', { name: '新建仓库类型' });
  await d.getByLabel('类型名称').fill('保税仓');
  await d.getByRole('button', { name: '保存' }).click();
  await expect(toast(page, '编码和名称必填')).toBeVisible();
  await d.getByLabel('类型编码').fill(`bonded_${tag}`);
  await d.getByLabel('排序').fill('abc');
  await d.getByRole('button', { name: '保存' }).click();
  await expect(toast(page, '创建成功')).toBeVisible();
  const row = s.getByRole('row').filter({ hasText: `bonded_${tag}` });
  await expect(row).toContainText('保税仓');
  await expect(row).toContainText('启用');
  const held = rowsOf<Record<string, unknown>>((await api('GET', '/supply/warehouse/types/list')).json).find((x) => x.typeCode === `bonded_${tag}`)!;
  expect(held).toMatchObject({ typeName: '保税仓', sortOrder: 0 });

  await row.getByRole('button', { name: '编辑' }).click();
  const e = page.getByRole('dialog', { name: '编辑仓库类型' });
  await expect(e.getByLabel('类型编码')).toBeDisabled();
  await e.getByLabel('描述').fill('海关监管');
  await e.getByLabel('排序').fill('7');
  await e.getByRole('button', { name: '保存' }).click();
  await expect(toast(page, '更新成功')).toBeVisible();
  await expect(row).toContainText('海关监管');
  expect((await api<Record<string, unknown>>('GET', `/supply/warehouse/types/${held.id}`)).json).toMatchObject({ typeCode: `bonded_${tag}`, description: '海关监管', sortOrder: 7 });

  await row.getByRole('button', { name: '删除' }).click();
  const confirm = page.getByRole('dialog').filter({ hasText: '删除仓库类型?' });
  await expect(confirm).toContainText('确认删除类型 保税仓?');
  await confirm.getByRole('button', { name: '删除' }).click();
  await expect(toast(page, '已删除')).toBeVisible();
  await expect(row).toHaveCount(0);
  expect((await api('GET', `/supply/warehouse/types/${held.id}`)).status).toBe(404);
});

test('shelf stock: choosing another warehouse clears the shelf and reloads once', async () => {
  const w1 = (await api<{ id: string }>('POST', '/supply/warehouse', { name: `库存仓一-${tag}` })).json.id;
  await api<{ id: string }>('POST', '/supply/warehouse', { name: `库存仓二-${tag}` });
  await api('POST', '/supply/warehouse/shelves', { warehouseId: w1, shelfCode: `S1-${tag}` });

  const s = await openScreen(page, '库位库存', '库位库存');
  const shelfBox = s.getByLabel('库位');
  await expect(shelfBox).toBeDisabled();
  await choose(page, s.getByLabel('仓库'), `库存仓一-${tag}`, `库存仓一-${tag}`);
  await expect(shelfBox).toBeEnabled();
  await choose(page, shelfBox, `S1-${tag}`);
  await expect(s.getByText('暂无库位库存')).toBeVisible();

  const bodies: Record<string, unknown>[] = [];
  const listen = (r: import('@playwright/test').Request) => {
    if (r.url().endsWith('/supply/warehouse/shelf-inventory/list')) bodies.push(JSON.parse(r.postData() ?? '{}'));
  };
  page.on('request', listen);
  await choose(page, s.getByLabel('仓库'), `库存仓二-${tag}`, `库存仓二-${tag}`);
  await expect.poll(() => bodies.length).toBe(1);
  await page.waitForTimeout(300);
  page.off('request', listen);
  expect(bodies).toHaveLength(1);
  expect(bodies[0].shelfId).toBeUndefined();
  expect(typeof bodies[0].warehouseId).toBe('string');
  await expect(s.getByText(`S1-${tag}`)).toHaveCount(0);
});
