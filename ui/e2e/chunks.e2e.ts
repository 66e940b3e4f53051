// The page arrives in pieces: what the sign-in screen fetches, what the workspace adds, a screen area
// fetched when its rail item is hovered, and a piece that fails to load and then loads on "重试".
import type { Page, Request } from '@playwright/test';
import { expect, fillSignIn, env, expectWorkspace, pane, test } from './fixtures';

function fetched(page: Page): string[] {
  const seen: string[] = [];
  page.on('request', (r: Request) => {
    const u = new URL(r.url());
    if (u.pathname.startsWith('/assets/') || u.pathname.startsWith('/locales/')) seen.push(u.pathname);
  });
  return seen;
}
const named = (seen: string[], re: RegExp) => seen.filter((p) => re.test(p));

test('the sign-in screen fetches only its own pieces; the workspace and each area follow when needed', async ({ page }) => {
  const seen = fetched(page);
  await page.goto('/');
  await expect(page.getByLabel('公司名称', { exact: true })).toBeVisible();
  await page.waitForLoadState('networkidle');
  expect(named(seen, /\/assets\/(Workspace|catalogue|warehouse|DownloadCenterScreen|SsoResultScreen)-/)).toEqual([]);
  expect(named(seen, /^\/locales\//).sort()).toEqual(['/locales/zh-CN/auth.json', '/locales/zh-CN/supply-common.json']);

  const before = seen.length;
  await fillSignIn(page, env.company, env.buyer.username, env.buyer.password);
  await page.getByRole('button', { name: '登录', exact: true }).click();
  await page.getByRole('dialog').filter({ hasText: '是否保存密码到本设备？' }).getByRole('button', { name: /取\s*消/ }).click();
  await expectWorkspace(page);
  const afterSignIn = seen.slice(before);
  expect(named(afterSignIn, /\/assets\/Workspace-[\w-]+\.js$/)).toHaveLength(1);
  expect(named(afterSignIn, /^\/locales\/zh-CN\/(nav|common)\.json$/).sort()).toEqual(['/locales/zh-CN/common.json', '/locales/zh-CN/nav.json']);
  // The dashboard tab is not a catalogue or warehouse screen: neither area has come.
  expect(named(seen, /\/assets\/(catalogue|warehouse)-/)).toEqual([]);

  // Resting the pointer on the warehouse group fetches that area before anything is clicked.
  await page.getByRole('navigation', { name: '导航' }).getByRole('button', { name: '仓库', exact: true }).hover();
  await expect.poll(() => named(seen, /\/assets\/warehouse-[\w-]+\.js$/).length).toBe(1);
  expect(named(seen, /\/assets\/catalogue-/)).toEqual([]);
  await page.getByRole('menu', { name: '仓库' }).getByRole('menuitem', { name: '库位管理' }).click();
  await expect(pane(page).getByRole('heading', { name: '库位管理' })).toBeVisible();
  expect(named(seen, /\/assets\/warehouse-[\w-]+\.js$/)).toHaveLength(1);
});

test('a screen whose file does not arrive shows the error with 重试, and 重试 loads it once the file is back', async ({ page }) => {
  let blocked = true;
  const asked: string[] = [];
  await page.route(/\/assets\/catalogue-[\w-]+\.js$/, async (route) => {
    asked.push(route.request().url());
    if (blocked) await route.fulfill({ status: 404, contentType: 'application/json', body: '{"message":"文件不存在"}' });
    else await route.continue();
  });
  await page.goto('/');
  await fillSignIn(page, env.company, env.buyer.username, env.buyer.password);
  await page.getByRole('button', { name: '登录', exact: true }).click();
  await page.getByRole('dialog').filter({ hasText: '是否保存密码到本设备？' }).getByRole('button', { name: /取\s*消/ }).click();
  await expectWorkspace(page);

  await page.getByRole('navigation', { name: '导航' }).getByRole('button', { name: '产品', exact: true }).hover();
  await page.getByRole('menu', { name: '产品' }).getByRole('menuitem', { name: '品牌管理' }).click();
  const failure = pane(page).getByRole('alert').filter({ hasText: '页面加载失败' });
  await expect(failure).toBeVisible();
  await expect(failure).toContainText('请检查网络后重试');
  // The frame goes on: the rail and the tab strip still answer.
  await expect(page.getByRole('tab', { selected: true })).toContainText('品牌管理');
  const attempts = asked.length;
  expect(attempts).toBeGreaterThanOrEqual(1);

  blocked = false;
  await failure.getByRole('button', { name: '重试' }).click();
  await expect(pane(page).getByRole('heading', { name: '品牌管理' })).toBeVisible();
  await expect(pane(page).getByRole('alert').filter({ hasText: '页面加载失败' })).toHaveCount(0);
  // The retry fetched the file again rather than replaying the failure.
  expect(asked.length).toBeGreaterThan(attempts);
});
