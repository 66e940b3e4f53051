// The signed-in frame against the real server: rail menus of every group, tabs, theme, the bell with
// its live pop-up and message centre, and the user menu.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import type { Page } from '@playwright/test';
import { env, expect, openFromRail, signIn, signOutFromMenu, test, tokensOf } from './fixtures';

const activeTab = (page: Page) => page.getByRole('tab', { selected: true });
const crumbs = (page: Page) => page.getByTestId('breadcrumbs');

async function shot(page: Page, name: string): Promise<void> {
  const file = test.info().outputPath(name);
  await page.screenshot({ path: file });
  // A copy that outlives the next run's clean-up of test-results, easy to find and look at.
  const shared = path.join(os.tmpdir(), 'corvex-frame-screens');
  fs.mkdirSync(shared, { recursive: true });
  fs.copyFileSync(file, path.join(shared, name));
}

test('opens items of every group through the rail menus; titles, crumbs and the active group follow', async ({ page }) => {
  await signIn(page);
  await expect(activeTab(page)).toHaveText('dashboard');
  await expect(crumbs(page)).toHaveText('产品');

  const cases: [string, string, string][] = [
    ['产品', '品牌管理', '/material/brands'],
    ['采购', '采购订单', '/purchase-orders'],
    ['仓库', '仓库列表', '/warehouse/list'],
    ['发货', '货代', '/carriers'],
  ];
  for (const [group, item, p] of cases) {
    await openFromRail(page, group, item);
    await expect(activeTab(page)).toHaveText(item);
    await expect(activeTab(page)).toHaveAttribute('data-path', p);
    await expect(crumbs(page)).toHaveText(`${group}›${item}`);
    const button = page.getByRole('navigation', { name: '导航' }).getByRole('button', { name: group, exact: true });
    await expect(button).toHaveAttribute('data-active', 'true');
    // The menu closes after the click and marks the current item when opened again.
    await expect(page.getByRole('menu', { name: group })).toHaveCount(0);
    await button.hover();
    await expect(page.getByRole('menu', { name: group }).getByRole('menuitem', { name: item })).toHaveAttribute('aria-current', 'page');
    await page.mouse.move(600, 400);
    await expect(page.getByRole('menu', { name: group })).toHaveCount(0);
  }
  await expect(page.getByRole('tab')).toHaveCount(5);

  // Clicking a group button opens its first item; the logo goes back to the dashboard tab.
  await page.getByRole('navigation', { name: '导航' }).getByRole('button', { name: '发货', exact: true }).click();
  await expect(activeTab(page)).toHaveText('发货计划');
  await page.getByRole('button', { name: '回到主页' }).click();
  await expect(activeTab(page)).toHaveText('dashboard');
  await expect(page.getByRole('tab')).toHaveCount(6);

  // Escape closes an open menu.
  await page.getByRole('navigation', { name: '导航' }).getByRole('button', { name: '仓库', exact: true }).hover();
  await expect(page.getByRole('menu', { name: '仓库' })).toBeVisible();
  await shot(page, 'frame-menu.png');
  await page.keyboard.press('Escape');
  await expect(page.getByRole('menu', { name: '仓库' })).toHaveCount(0);
});

test('tabs open, switch, keep a typed filter and close', async ({ page }) => {
  await signIn(page);
  await openFromRail(page, '仓库', '仓库列表');
  const pane = page.getByRole('tabpanel', { name: '仓库列表' });
  const filter = pane.getByRole('textbox').first();
  await filter.fill('上海');

  await openFromRail(page, '采购', '异步导出中心');
  await expect(activeTab(page)).toHaveText('异步导出中心');
  await expect(pane).toBeHidden();

  // Switching back shows the same screen with what was typed.
  await page.getByRole('tab', { name: '仓库列表' }).click();
  await expect(pane).toBeVisible();
  await expect(filter).toHaveValue('上海');
  // Opening the same item again activates the tab instead of adding one.
  await openFromRail(page, '仓库', '仓库列表');
  await expect(page.getByRole('tab')).toHaveCount(3);

  // Closing the active middle tab hands over to its right-hand neighbour.
  await page.getByRole('button', { name: '关闭 仓库列表' }).click();
  await expect(page.getByRole('tab')).toHaveCount(2);
  await expect(activeTab(page)).toHaveText('异步导出中心');
  await page.getByRole('button', { name: '关闭 异步导出中心' }).click();
  await expect(activeTab(page)).toHaveText('dashboard');
});

test('the theme switch changes the look and survives a reload', async ({ page }) => {
  await signIn(page);
  await openFromRail(page, '仓库', '仓库列表');
  const theme = page.getByRole('group', { name: '主题' });
  await theme.getByRole('button', { name: '浅色' }).click();
  await expect(page.locator('html')).toHaveClass(/\blight\b/);
  await expect(page.locator('html')).toHaveAttribute('data-corvex-theme', 'supply');
  await expect(page.locator('style#corvex-product-theme')).toHaveCount(1);
  const bg = () => page.evaluate(() => getComputedStyle(document.body).backgroundColor);
  expect(await bg()).toBe('rgb(243, 244, 245)');
  await shot(page, 'frame-light.png');

  await theme.getByRole('button', { name: '深色' }).click();
  await expect(page.locator('html')).toHaveClass(/\bdark\b/);
  expect(await bg()).toBe('rgb(20, 24, 29)');
  await expect(theme.getByRole('button', { name: '深色' })).toHaveAttribute('aria-pressed', 'true');
  // The component library follows: the table surface is the dark content colour.
  await expect(page.locator('.ant-table').first()).toHaveCSS('background-color', 'rgb(28, 33, 39)');
  await shot(page, 'frame-dark.png');

  await page.reload();
  await expect(page.getByRole('tablist', { name: '打开的功能页' })).toBeVisible();
  await expect(page.locator('html')).toHaveClass(/\bdark\b/);
  expect(await page.evaluate(() => localStorage.getItem('corvex_theme_pref'))).toBe('dark');

  // Following the system: the emulated colour scheme decides, without a reload.
  await theme.getByRole('button', { name: '跟随系统' }).click();
  await page.emulateMedia({ colorScheme: 'light' });
  await expect(page.locator('html')).toHaveClass(/\blight\b/);
  await page.emulateMedia({ colorScheme: 'dark' });
  await expect(page.locator('html')).toHaveClass(/\bdark\b/);
});

test('a notification created on the server appears live in the bell, as a pop-up and in the message centre', async ({ page }) => {
  await signIn(page);
  const bell = page.getByTestId('bell');
  await expect(bell).toBeVisible();
  // Let the live stream connect before the server creates the notification.
  await page.waitForTimeout(1000);

  const tokens = await tokensOf(env.buyer.username, env.buyer.password);
  const auth = { Authorization: `Bearer ${String(tokens.access_token)}` };
  // Other tests leave notifications of their own (finished exports); start from all read.
  expect((await fetch(`${env.baseUrl}/api/v1/notifications/read-all`, { method: 'POST', headers: auth })).ok).toBe(true);
  const title = `到货提醒 ${Date.now()}`;
  const res = await fetch(`${env.baseUrl}/api/v1/notifications`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', ...auth },
    body: JSON.stringify({ title, body: '采购单 PO-1 已到货\n请尽快入库', severity: 'warning', type: 'supply.stock', data: { orderNo: 'PO-1' } }),
  });
  expect(res.status).toBe(201);

  const popup = page.getByTestId('notification-popup').filter({ hasText: title });
  await expect(popup).toBeVisible();
  await expect(popup).toContainText('来自 采购员');
  await expect(bell).toContainText('1');

  await bell.click();
  const drop = page.getByTestId('bell-dropdown');
  await expect(drop.getByRole('tab', { name: '预警' })).toBeVisible();
  await drop.getByRole('tab', { name: '预警' }).click();
  const row = drop.getByTestId('notification-row').filter({ hasText: title });
  await expect(row).toBeVisible();
  await expect(row).toContainText('供应链');
  await expect(row).toContainText('刚刚');
  await expect(row.getByTestId('notification-sender')).toHaveText('来自 采购员');
  await shot(page, 'frame-bell.png');

  await row.click();
  const centre = page.getByTestId('message-centre').last();
  await expect(centre.getByText('消息中心')).toBeVisible();
  const detail = centre.getByTestId('message-detail');
  await expect(detail).toContainText(title);
  await expect(detail).toContainText('orderNo');
  await expect(detail).toContainText('PO-1');
  await expect(detail.getByTestId('notification-sender')).toHaveText('来自 采购员');
  await expect(centre).toContainText('已全部读完');
  await shot(page, 'frame-centre.png');
  await expect(bell).not.toContainText('1');
  await page.keyboard.press('Escape');
  await expect(page.getByText('消息中心')).toHaveCount(0);
  // The pop-up leaves on its own after 4.5 s.
  await expect(popup).toHaveCount(0, { timeout: 8000 });
});

test('the user menu signs out', async ({ page }) => {
  await signIn(page);
  await page.getByRole('button', { name: '用户菜单' }).click();
  await expect(page.getByRole('menuitem', { name: '更换头像' })).toBeVisible();
  await expect(page.getByRole('menuitem', { name: '个人设置' })).toBeVisible();
  await page.keyboard.press('Escape');
  await signOutFromMenu(page);
  await expect(page.getByLabel('公司名称', { exact: true })).toBeVisible();
  await expect(page.getByRole('tablist', { name: '打开的功能页' })).toHaveCount(0);
});
