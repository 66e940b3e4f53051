// Marking one notification read is saved: the browser sends the PATCH without a body, and the
// server must answer it at once rather than wait for a body that never comes.
import { env, expect, signIn, test, tokensOf } from './fixtures';

test('a notification opened from the bell stays read after a reload', async ({ page }) => {
  await signIn(page);
  const bell = page.getByTestId('bell');
  await expect(bell).toBeVisible();
  const tokens = await tokensOf(env.buyer.username, env.buyer.password);
  const auth = { Authorization: `Bearer ${String(tokens.access_token)}` };
  expect((await fetch(`${env.baseUrl}/api/v1/notifications/read-all`, { method: 'POST', headers: auth })).ok).toBe(true);
  const title = `已读保存 ${Date.now()}`;
  const made = await fetch(`${env.baseUrl}/api/v1/notifications`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', ...auth },
    body: JSON.stringify({ title, body: '打开即已读', severity: 'warning', type: 'supply.stock' }),
  });
  expect(made.status).toBe(201);
  const id = String(((await made.json()) as { id: string }).id);
  await page.reload();
  await expect(bell).toContainText('1');

  await bell.click();
  const drop = page.getByTestId('bell-dropdown');
  await drop.getByRole('tab', { name: '预警' }).click();
  await drop.getByTestId('notification-row').filter({ hasText: title }).click();
  await expect(page.getByTestId('message-centre').last().getByTestId('message-detail')).toContainText(title);
  await expect(bell).not.toContainText('1');
  await page.keyboard.press('Escape');

  // What the server holds, then what a person sees after a reload.
  await expect
    .poll(async () => {
      const r = await fetch(`${env.baseUrl}/api/v1/notifications/unread-count`, { headers: auth });
      return ((await r.json()) as { count: number }).count;
    })
    .toBe(0);
  await page.reload();
  await expect(bell).toBeVisible();
  await page.waitForTimeout(500);
  await expect(bell).not.toContainText('1');
  const list = await fetch(`${env.baseUrl}/api/v1/notifications?limit=20`, { headers: auth });
  const rows = ((await list.json()) as { data: { id: string; isRead: boolean }[] }).data;
  expect(rows.find((n) => n.id === id)?.isRead).toBe(true);
});
