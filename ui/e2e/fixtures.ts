import { test as base, expect, type Browser, type Locator, type Page } from '@playwright/test';
import { e2eEnv } from './env';

export const env = e2eEnv();

export const test = base.extend({
  baseURL: async ({}, use) => {
    await use(env.baseUrl);
  },
});
export { expect };

export async function fillSignIn(page: Page, company: string, username: string, password: string): Promise<void> {
  await page.getByLabel('公司名称', { exact: true }).fill(company);
  // A remembered company fills the user name; make it exactly what the test wants.
  await page.getByLabel('用户名', { exact: true }).fill(username);
  await page.getByLabel('密码', { exact: true }).fill(password);
}

/** The signed-in workspace is showing (its tab strip). */
export async function expectWorkspace(page: Page): Promise<void> {
  await expect(page.getByRole('tablist', { name: '打开的功能页' })).toBeVisible();
  await expect(page.getByLabel('公司名称', { exact: true })).toHaveCount(0);
}

export async function displayName(page: Page): Promise<string | null> {
  return page.evaluate(() => sessionStorage.getItem('corvex_display_name'));
}

/** Signs in through the sign-in screen and declines saving the password. */
export async function signIn(page: Page, username = env.buyer.username, password = env.buyer.password): Promise<void> {
  await page.goto('/');
  await fillSignIn(page, env.company, username, password);
  await page.getByRole('button', { name: '登录', exact: true }).click();
  // A click that lands while the dialog is still opening can be lost on a loaded machine; the
  // dialog would then cover the workspace, so it is declined until it has gone.
  const ask = page.getByRole('dialog').filter({ hasText: '是否保存密码到本设备？' });
  await expect(ask).toBeVisible();
  await expect(async () => {
    if (await ask.isVisible()) await ask.getByRole('button', { name: /取\s*消/ }).click({ timeout: 2_000 });
    await expect(ask).toBeHidden({ timeout: 2_000 });
  }).toPass({ timeout: 20_000 });
  await expectWorkspace(page);
}

/** Signs out through the user menu at the foot of the rail. */
export async function signOutFromMenu(page: Page): Promise<void> {
  await page.getByRole('button', { name: '用户菜单' }).click();
  await page.getByRole('menuitem', { name: '退出登录' }).click();
}

/** Opens a screen through the rail's pop-out menu of a group. */
export async function openFromRail(page: Page, group: string, item: string): Promise<void> {
  // The rail is named in the page's language.
  await page.getByRole('navigation', { name: /^(导航|Navigation)$/ }).getByRole('button', { name: group, exact: true }).hover();
  await page.getByRole('menu', { name: group }).getByRole('menuitem', { name: item }).click();
}

/** Tokens of an account, straight from the server. */
export async function tokensOf(username: string, password: string): Promise<Record<string, unknown>> {
  const res = await fetch(`${env.baseUrl}/api/v1/auth/headless-login`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ companyName: env.company, username, password, productId: 'supply' }),
  });
  return (await res.json()) as Record<string, unknown>;
}

/** The buyer's API credentials (token and enterprise) for a walk's own calls. */
export async function buyerAuth(): Promise<{ token: string; orgId: string }> {
  const t = await tokensOf(env.buyer.username, env.buyer.password);
  return { token: String(t.access_token), orgId: String(t.org_id) };
}

/** A page of its own, signed in as the buyer, for the walks of a serial file. */
export async function signedInPage(browser: Browser): Promise<Page> {
  const page = await browser.newPage({ baseURL: env.baseUrl, locale: 'zh-CN' });
  await signIn(page);
  return page;
}

/** A JSON caller of the suite API as one signed-in account; `auth` is read at each call. */
export function apiAs(auth: () => { token: string; orgId: string }) {
  return async <T = Record<string, unknown>>(method: string, path: string, body?: unknown): Promise<{ status: number; json: T }> => {
    const { token, orgId } = auth();
    const res = await fetch(`${env.baseUrl}/api/v1${path}`, {
      method,
      headers: { Authorization: `Bearer ${token}`, 'X-Enterprise-Id': orgId, ...(body !== undefined ? { 'Content-Type': 'application/json' } : {}) },
      body: body !== undefined ? JSON.stringify(body) : undefined,
    });
    const text = await res.text();
    return { status: res.status, json: (text ? JSON.parse(text) : undefined) as T };
  };
}

export const rowsOf = <T>(reply: unknown): T[] => (Array.isArray(reply) ? reply : ((reply as { rows?: T[] })?.rows ?? [])) as T[];

/** The visible tab's screen (other tabs stay mounted but hidden). */
export const pane = (p: Page) => p.locator('[role=tabpanel]:not([hidden])');
export const toast = (p: Page, text: string | RegExp) => p.locator('.ant-message').getByText(text).last();

/** Opens a select (or picker) and chooses the option with this exact label. */
export async function chooseOption(p: Page, box: Locator, option: string, typed?: string): Promise<void> {
  await box.click();
  if (typed) await box.fill(typed);
  await p.locator('.ant-select-dropdown:not(.ant-select-dropdown-hidden)').getByTitle(option, { exact: true }).click();
}

/** Opens a screen of a rail group and waits for its heading. */
export async function openScreen(p: Page, group: string, item: string, heading: string): Promise<Locator> {
  await openFromRail(p, group, item);
  const s = pane(p);
  await expect(s.getByRole('heading', { name: heading })).toBeVisible();
  return s;
}

export interface SandboxCredential {
  id: string;
  accountId: string;
  accountName: string;
  mode: string;
}

/** A 1688 sandbox account authorised through the API: initiate, the grant page posted like a
 * browser would (its 303 hands back the code), then the callback with the kept state. */
export async function authoriseSandbox1688(api: ReturnType<typeof apiAs>): Promise<SandboxCredential> {
  const start = await api<{ url: string; state: string }>('POST', '/supply/alibaba/oauth/initiate', {});
  expect(start.status).toBe(200);
  const granted = await fetch(start.json.url, {
    method: 'POST',
    headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
    body: new URLSearchParams({ state: start.json.state }).toString(),
    redirect: 'manual',
  });
  expect(granted.status).toBe(303);
  const done = new URL(granted.headers.get('location') ?? '', start.json.url);
  expect(done.searchParams.get('state')).toBe(start.json.state);
  const cred = await api<SandboxCredential>('POST', '/supply/alibaba/oauth/callback', { code: done.searchParams.get('code') ?? '', state: start.json.state });
  expect(cred.status).toBe(200);
  return cred.json;
}
