// The dashboard against the real server: a new inbound order raises 待入库单 and its card opens the
// inbound orders in the same tab; 一键同步 refreshes FBA and every authorised 1688 account; and a
// brand-new enterprise, on a server of its own, has nothing to draw.
import { spawn, type ChildProcess } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Browser, Locator, Page } from '@playwright/test';
import { apiAs, authoriseSandbox1688, buyerAuth, expect, fillSignIn, pane, signedInPage, test } from './fixtures';

test.describe.configure({ mode: 'serial' });

const tag = Date.now().toString(36).slice(-5).toUpperCase();
let token = '';
let orgId = '';
const api = apiAs(() => ({ token, orgId }));

interface OverviewReply {
  kpi: { inventory: { inboundPending: number } };
}

async function dashboard(page: Page): Promise<Locator> {
  const s = pane(page);
  await expect(s.getByRole('heading', { name: '经营仪表盘' })).toBeVisible();
  return s;
}

const syncTile = (s: Locator, title: string) => s.getByTestId('sync-tile').filter({ hasText: title });

test.beforeAll(async () => {
  ({ token, orgId } = await buyerAuth());
});

test('a new inbound order raises 待入库单, and its card opens the inbound orders in the same tab', async ({ browser }: { browser: Browser }) => {
  const page = await signedInPage(browser);
  try {
    const s = await dashboard(page);
    const wh = await api<{ id: string }>('POST', '/supply/warehouse', { name: `看板仓-${tag}`, warehouseType: 'local' });
    expect(wh.status).toBe(201);
    const sku = await api<{ id: string }>('POST', '/supply/material', { sku: `DASH-${tag}`, productName: `看板测试品 ${tag}` });
    expect(sku.status).toBeLessThan(300);

    const before = (await api<OverviewReply>('GET', '/supply/overview')).json.kpi.inventory.inboundPending;
    await expect(s.getByRole('link', { name: `待入库单 ${before}`, exact: true })).toBeVisible();
    const order = await api('POST', '/supply/warehouse/orders', { kind: 'in', warehouseId: wh.json.id, items: [{ skuId: sku.json.id, quantity: 2 }] });
    expect(order.status).toBe(201);

    await s.getByRole('button', { name: '刷新' }).click();
    const card = s.getByRole('link', { name: `待入库单 ${before + 1}`, exact: true });
    await expect(card).toBeVisible();

    const tabs = page.getByRole('tablist', { name: '打开的功能页' }).getByRole('tab');
    const count = await tabs.count();
    await card.click();
    await expect(pane(page).getByRole('heading', { name: '入库单' })).toBeVisible();
    await expect(page.getByRole('tab', { selected: true })).toHaveAttribute('data-path', '/warehouse/inbound');
    await expect(tabs).toHaveCount(count);
  } finally {
    await page.close();
  }
});

test('一键同步 shows 同步中…, then FBA and every authorised 1688 account read 刚刚', async ({ browser }: { browser: Browser }) => {
  // One sandbox account of our own; walks before this one may have authorised others.
  await authoriseSandbox1688(api);
  const accounts = (await api<{ id: string }[]>('GET', '/supply/alibaba/credentials')).json.map((c) => c.id);
  const page = await signedInPage(browser);
  try {
    const s = await dashboard(page);
    // The sandbox answers at once; holding its reply a moment lets the running state be seen.
    await page.route('**/api/v1/supply/fba-inventory/sync', async (route) => {
      await new Promise((r) => setTimeout(r, 1_000));
      await route.continue();
    });
    await expect(syncTile(s, 'FBA 库存')).toBeVisible();
    const asked: string[] = [];
    page.on('request', (r) => {
      const p = new URL(r.url()).pathname;
      if (p.startsWith('/api/v1/supply/')) asked.push(`${r.method()} ${p.slice('/api/v1'.length)}`);
    });

    await s.getByRole('button', { name: '一键同步' }).click();
    await expect(s.getByRole('button', { name: '同步中…' })).toBeDisabled();
    const fba = syncTile(s, 'FBA 库存').locator('[data-tone]');
    await expect(fba).toHaveText('刚刚');
    await expect(fba).toHaveAttribute('data-tone', 'green');
    await expect(s.getByRole('button', { name: '一键同步' })).toBeEnabled();
    // Both sources were asked, every 1688 account synced, then the overview once.
    expect(asked.sort()).toEqual(
      [
        'GET /supply/alibaba/credentials',
        'GET /supply/overview',
        ...accounts.map((id) => `POST /supply/alibaba/credentials/${id}/sync`),
        'POST /supply/fba-inventory/sync',
      ].sort(),
    );
    await expect(syncTile(s, '1688 订单').locator('[data-tone]')).toHaveText('刚刚');
    await expect(s.getByRole('alert')).toHaveCount(0);
  } finally {
    await page.close();
  }
});

// ---- A fresh enterprise: the suite server on a new database of its own ---------------------------

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '..', '..');
const fresh = { company: `新开企业 ${tag}`, admin: 'owner', adminPassword: 'Owner-pass-1', user: 'starter', password: 'Starter-pass-1' };

function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const srv = net.createServer();
    srv.unref();
    srv.on('error', reject);
    srv.listen(0, '127.0.0.1', () => {
      const port = (srv.address() as net.AddressInfo).port;
      srv.close(() => resolve(port));
    });
  });
}

async function post(base: string, p: string, body: unknown, bearer?: string): Promise<Record<string, unknown>> {
  const res = await fetch(`${base}/api/v1${p}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', ...(bearer ? { Authorization: `Bearer ${bearer}` } : {}) },
    body: JSON.stringify(body),
  });
  const text = await res.text();
  if (!res.ok) throw new Error(`POST ${p} → ${res.status}: ${text}`);
  return JSON.parse(text) as Record<string, unknown>;
}

/** A second server with an empty database, serving the same build; stopped by the caller. */
async function freshServer(): Promise<{ base: string; child: ChildProcess; tmp: string }> {
  const bin = [process.env.CORVEX_SERVER_BIN, path.join(root, 'build', 'bin', 'corvex-suite-server')].find((c): c is string => !!c && fs.existsSync(c));
  if (!bin) throw new Error('corvex-suite-server not found');
  const dist = process.env.CORVEX_E2E_DIST || path.join(root, 'assets', 'dist');
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'corvex-e2e-fresh-'));
  const base = `http://127.0.0.1:${await freePort()}`;
  const child = spawn(bin, ['--listen', base.slice('http://'.length), '--db', path.join(tmp, 'suite.db'), '--static', dist], {
    env: { ...process.env, HOME: tmp, CORVEX_ADMIN_COMPANY: fresh.company, CORVEX_ADMIN_USER: fresh.admin, CORVEX_ADMIN_PASSWORD: fresh.adminPassword },
    stdio: 'ignore',
  });
  const until = Date.now() + 20_000;
  for (;;) {
    if (child.exitCode != null) throw new Error(`the fresh server exited with ${child.exitCode}`);
    try {
      if ((await fetch(`${base}/api/v1/auth/sso/enforce-status?company=x`)).ok) break;
    } catch {
      // not listening yet
    }
    if (Date.now() > until) throw new Error('the fresh server did not answer within 20 s');
    await new Promise((r) => setTimeout(r, 100));
  }
  const admin = await post(base, '/auth/headless-login', { companyName: fresh.company, username: fresh.admin, password: fresh.adminPassword, productId: 'supply' });
  await post(base, '/admin/users', { username: fresh.user, password: fresh.password, products: ['supply'], role: 'admin' }, String(admin.access_token));
  return { base, child, tmp };
}

async function stop(child: ChildProcess): Promise<void> {
  if (child.exitCode != null || child.signalCode != null) return;
  const gone = new Promise((r) => child.once('exit', r));
  child.kill('SIGTERM');
  await gone;
}

test('a fresh enterprise shows no figures, no alerts and 暂无数据 for every trend', async ({ browser }: { browser: Browser }) => {
  const server = await freshServer();
  const page = await browser.newPage({ baseURL: server.base, locale: 'zh-CN' });
  try {
    await page.goto('/');
    await fillSignIn(page, fresh.company, fresh.user, fresh.password);
    await page.getByRole('button', { name: '登录', exact: true }).click();
    const ask = page.getByRole('dialog').filter({ hasText: '是否保存密码到本设备？' });
    await expect(async () => {
      if (await ask.isVisible()) await ask.getByRole('button', { name: /取\s*消/ }).click({ timeout: 2_000 });
      await expect(ask).toBeHidden({ timeout: 2_000 });
      await expect(page.getByRole('tablist', { name: '打开的功能页' })).toBeVisible({ timeout: 2_000 });
    }).toPass({ timeout: 20_000 });

    const s = await dashboard(page);
    for (const trend of ['采购金额', '发货单数', '库存入库价值']) {
      const box = s.locator('.ant-card').filter({ has: page.getByText(trend, { exact: true }) });
      await expect(box.locator('.ant-empty-description')).toHaveText('暂无数据');
      await expect(box.getByRole('img', { name: trend })).toHaveCount(0);
    }
    await expect(s.getByText('暂无预警', { exact: true })).toHaveCount(3);
    for (const [card, shown] of [
      ['待审批采购单', '0'],
      ['近30天采购金额', '¥0'],
      ['库存货值', '¥0'],
      ['待入库单', '0'],
      ['FBA 在库(件)', '0'],
    ]) {
      await expect(s.getByRole('link', { name: `${card} ${shown}`, exact: true })).toBeVisible();
    }
    for (const source of ['1688 订单', 'FBA 库存']) {
      const chip = syncTile(s, source).locator('[data-tone]');
      await expect(chip).toHaveText('从未同步');
      await expect(chip).toHaveAttribute('data-tone', 'red');
    }
  } finally {
    await page.close();
    await stop(server.child);
    fs.rmSync(server.tmp, { recursive: true, force: true });
  }
});

test('the English dashboard speaks English', async ({ browser }: { browser: Browser }) => {
  const page = await signedInPage(browser);
  try {
    await dashboard(page);
    await page.evaluate(() => localStorage.setItem('corvex_supply_lang', 'en-US'));
    await page.reload();
    const s = pane(page);
    await expect(s.getByRole('heading', { name: 'Business Dashboard' })).toBeVisible();
    await expect(s.getByRole('button', { name: 'Sync all' })).toBeVisible();
    await expect(s.getByText('Last 30 days', { exact: true })).toBeVisible();
  } finally {
    await page.evaluate(() => localStorage.setItem('corvex_supply_lang', 'zh-CN')).catch(() => {});
    await page.close();
  }
});


