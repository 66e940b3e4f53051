import { displayName, env, expect, expectWorkspace, fillSignIn, signIn, signOutFromMenu, test, tokensOf } from './fixtures';

test('signs in with company, user name and password and offers to save the password', { tag: '@walk' }, async ({ page }) => {
  await page.goto('/');
  await fillSignIn(page, env.company, env.buyer.username, env.buyer.password);
  await page.getByRole('button', { name: '登录', exact: true }).click();
  const prompt = page.getByRole('dialog');
  await expect(prompt).toContainText('是否保存密码到本设备？');
  await prompt.getByRole('button', { name: /确\s*定/ }).click();
  await expectWorkspace(page);
  await expect(page.getByRole('tab', { selected: true })).toContainText('dashboard');
  expect(await displayName(page)).toBe(`${env.company} · ${env.buyer.username}`);
  const stored = await page.evaluate(() => JSON.parse(sessionStorage.getItem('corvex_tokens') ?? 'null'));
  // The product scope and the business scopes of the colleague's role (管理员 here).
  expect(stored).toMatchObject({ orgId: expect.any(String), scopes: expect.arrayContaining(['launcher:supply:read', 'supply:purchase:approve']) });
  expect(stored.scopes).not.toContain('platform:admin');
  const history = await page.evaluate(() => JSON.parse(localStorage.getItem('corvex_login_history') ?? 'null'));
  expect(history.records).toEqual([{ company: env.company, username: env.buyer.username }]);
  expect(Object.keys(history.savedPasswords)).toEqual([`${env.company}::${env.buyer.username}`]);
  expect(JSON.stringify(history)).not.toContain(env.buyer.password);
});

test('a wrong password shows the server\'s message and stores nothing', async ({ page }) => {
  const reply = await fetch(`${env.baseUrl}/api/v1/auth/headless-login`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ companyName: env.company, username: env.buyer.username, password: 'wrong-pass', productId: 'supply' }),
  });
  expect(reply.status).toBe(401);
  const { message } = (await reply.json()) as { message: string };
  expect(message).toBeTruthy();

  await page.goto('/');
  await fillSignIn(page, env.company, env.buyer.username, 'wrong-pass');
  await page.getByRole('button', { name: '登录', exact: true }).click();
  await expect(page.getByRole('alert')).toHaveText(message);
  expect(await page.evaluate(() => sessionStorage.getItem('corvex_tokens'))).toBeNull();
  expect(await page.evaluate(() => localStorage.getItem('corvex_login_history'))).toBeNull();
});

test('sign-out returns to the sign-in screen, which remembers the company and user', async ({ page }) => {
  await signIn(page);
  const { refreshToken, orgId } = await page.evaluate(() => JSON.parse(sessionStorage.getItem('corvex_tokens') ?? '{}'));
  const logout = page.waitForResponse((r) => r.url().endsWith('/api/v1/auth/logout') && r.request().method() === 'POST');
  await signOutFromMenu(page);
  await logout;
  await expect(page.getByLabel('公司名称', { exact: true })).toHaveValue(env.company);
  await expect(page.getByLabel('用户名', { exact: true })).toHaveValue(env.buyer.username);
  await expect(page.getByLabel('密码', { exact: true })).toHaveValue('');
  expect(await page.evaluate(() => sessionStorage.getItem('corvex_tokens'))).toBeNull();
  expect(await page.evaluate(() => localStorage.getItem('refresh_token'))).toBeNull();
  // The server ended the session: its refresh token no longer renews.
  const renewal = await fetch(`${env.baseUrl}/api/v1/auth/refresh`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ organizationId: orgId, refreshToken }),
  });
  expect(renewal.status).toBe(401);

  // The remembered company lists in the company box and can be deleted from there.
  await page.getByLabel('公司名称', { exact: true }).click();
  await page.getByRole('button', { name: `删除 ${env.company} 的登录历史` }).click();
  await expect(page.getByLabel('公司名称', { exact: true })).toHaveValue('');
  await expect(page.getByLabel('用户名', { exact: true })).toHaveValue('');
});

test('an account without the product scope cannot get in', async ({ page }) => {
  // Through the sign-in screen: refused before anything is stored.
  await page.goto('/');
  await fillSignIn(page, env.company, env.outsider.username, env.outsider.password);
  await page.getByRole('button', { name: '登录', exact: true }).click();
  await expect(page.getByRole('alert')).toHaveText('当前账号未获授权使用此应用，请联系管理员单独授权。');
  expect(await page.evaluate(() => sessionStorage.getItem('corvex_tokens'))).toBeNull();

  // With its tokens already in the page (as another program of the suite would leave them), the
  // product access gate refuses.
  const t = await tokensOf(env.outsider.username, env.outsider.password);
  await page.evaluate((rec) => sessionStorage.setItem('corvex_tokens', JSON.stringify(rec)), {
    accessToken: t.access_token,
    refreshToken: t.refresh_token,
    idToken: '',
    expiresAt: Date.now() + Number(t.expires_in) * 1000,
    orgId: t.org_id,
    scopes: t.scopes,
  });
  await page.reload();
  await expect(page.getByRole('heading', { name: '无法进入此应用' })).toBeVisible();
  await expect(page.getByText('当前账号未获授权使用此应用，请联系管理员单独授权。')).toBeVisible();
  await expect(page.getByRole('tablist', { name: '打开的功能页' })).toHaveCount(0);
  await page.getByRole('button', { name: '退出当前账号' }).click();
  await expect(page.getByLabel('公司名称', { exact: true })).toBeVisible();
});

test('single sign-on through the stand-in provider ends signed in', async ({ page }) => {
  await page.goto('/');
  await page.getByRole('button', { name: '使用飞书登录' }).click();
  await expect(page.getByRole('alert')).toHaveText('请先输入公司名称,再使用第三方账号登录');
  await page.getByLabel('公司名称', { exact: true }).fill(env.company);
  await page.getByRole('button', { name: '使用飞书登录' }).click();
  await page.waitForURL(/\/auth\/sso\/feishu\/authorize\?/);
  await page.getByLabel('用户名', { exact: true }).fill(env.buyer.username);
  await page.getByLabel('密码', { exact: true }).fill(env.buyer.password);
  await page.getByRole('button', { name: '授权并登录' }).click();
  // The result screen stores the tokens and then loads the page anew; read across that reload.
  await expect
    .poll(async () => {
      try {
        return await displayName(page);
      } catch {
        return null;
      }
    })
    .toBe(env.buyer.email);
  await expectWorkspace(page);
  expect(new URL(page.url()).pathname).toBe('/');
  const stored = await page.evaluate(() => JSON.parse(sessionStorage.getItem('corvex_tokens') ?? 'null'));
  expect(stored).toMatchObject({ orgId: expect.any(String), refreshToken: expect.any(String) });
});
