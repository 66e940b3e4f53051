// Benchmark of the purchase order list page (not a test: it prints figures and ratios, asserts
// nothing). Starts corvex-suite-server on a temporary database loaded with 5 000 purchase orders of
// 5 lines, signs in through the real sign-in screen in headless Chromium and measures, inside the
// page, the time from choosing "采购订单" in the rail (page freshly loaded, so nothing is cached)
// until the table shows the first page of rows, against the bare GET /supply/purchase-orders
// (fetch + JSON) made from the same page (the baseline). Also the table's DOM rows and the heap.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '..', '..');
const build = path.resolve(process.argv[2] ?? path.join(root, 'build'));
const require = createRequire(path.join(root, 'ui', 'package.json'));
const { chromium } = require('@playwright/test');

const kOrders = Number(process.env.CORVEX_BENCH_ORDERS ?? 5000);
const kRuns = Number(process.env.CORVEX_BENCH_RUNS ?? 10);
const dist = process.env.CORVEX_BENCH_DIST ?? path.join(root, 'assets', 'dist');
const server = process.env.CORVEX_SERVER_BIN ?? path.join(build, 'bin', 'corvex-suite-server');
const company = 'Bench Co';
const admin = { user: 'admin', password: 'Bench-pass-1' };

function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.on('error', reject);
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const p90 = (xs) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.ceil(xs.length * 0.9) - 1)];
const ms = (x) => `${x.toFixed(1)} ms`;

async function main() {
  for (const [what, p] of [
    ['server', server],
    ['page', path.join(dist, 'index.html')],
  ]) {
    if (!fs.existsSync(p)) {
      console.log(`bench-purchase-page: skipped (${what} not built: ${p})`);
      return;
    }
  }
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'corvex-bench-purchase-page-'));
  const port = await freePort();
  const base = `http://127.0.0.1:${port}`;
  let log = '';
  const t0 = Date.now();
  const child = spawn(server, ['--listen', `127.0.0.1:${port}`, '--db', path.join(tmp, 'suite.db'), '--static', dist, '--seed', `bench-purchase=${kOrders}`], {
    env: { ...process.env, HOME: tmp, CORVEX_ADMIN_COMPANY: company, CORVEX_ADMIN_USER: admin.user, CORVEX_ADMIN_PASSWORD: admin.password },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  child.stdout.on('data', (d) => (log += d));
  child.stderr.on('data', (d) => (log += d));
  let browser;
  try {
    for (;;) {
      if (child.exitCode != null) throw new Error(`server exited with ${child.exitCode}:\n${log}`);
      if (Date.now() - t0 > 300_000) throw new Error(`server not up after 300 s:\n${log}`);
      try {
        if ((await fetch(`${base}/api/v1/auth/sso/enforce-status?company=x`)).ok) break;
      } catch {
        // not yet listening
      }
      await new Promise((r) => setTimeout(r, 200));
    }
    console.log(`bench-purchase-page: server with ${kOrders} orders of 5 lines up in ${((Date.now() - t0) / 1000).toFixed(1)} s`);

    browser = await chromium.launch({
      executablePath: process.env.CORVEX_CHROMIUM ?? '/usr/bin/chromium',
      args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update', '--no-first-run'],
    });
    const context = await browser.newContext({ locale: 'zh-CN', viewport: { width: 1600, height: 1000 } });
    const page = await context.newPage();
    page.setDefaultTimeout(120_000);
    await page.goto(base + '/', { timeout: 120_000 });
    await page.getByLabel('公司名称', { exact: true }).fill(company);
    await page.getByLabel('用户名', { exact: true }).fill(admin.user);
    await page.getByLabel('密码', { exact: true }).fill(admin.password);
    await page.getByRole('button', { name: '登录', exact: true }).click();
    await page.getByRole('dialog').filter({ hasText: '是否保存密码到本设备？' }).getByRole('button', { name: /取\s*消/ }).click();
    await page.getByRole('tablist', { name: '打开的功能页' }).waitFor();

    const token = await page.evaluate(() => JSON.parse(sessionStorage.getItem('corvex_tokens') ?? '{}'));
    const bareList = () =>
      page.evaluate(
        async ({ token }) => {
          const start = performance.now();
          const res = await fetch('/api/v1/supply/purchase-orders', { headers: { Authorization: `Bearer ${token.accessToken}`, 'X-Enterprise-Id': token.orgId } });
          const text = await res.text();
          const reply = JSON.parse(text);
          if (!res.ok || !Array.isArray(reply)) throw new Error(`list failed: ${res.status}`);
          return { ms: performance.now() - start, first: reply[0]?.poNumber, count: reply.length, bytes: text.length };
        },
        { token },
      );
    const expected = await bareList();
    if (expected.count !== kOrders) throw new Error(`the list holds ${expected.count} orders, not ${kOrders}`);

    // In the page: choose the menu item and wait (per animation frame) until the table shows its
    // first row with the number the server lists first.
    const timeOpen = (firstNumber) =>
      page.evaluate(
        ({ firstNumber }) =>
          new Promise((resolve, reject) => {
            const item = [...document.querySelectorAll('[role=menuitem]')].find((m) => m.textContent.trim() === '采购订单');
            if (!item) return reject(new Error('no menu item 采购订单'));
            const start = performance.now();
            item.click();
            const check = () => {
              const pane = document.querySelector('[role=tabpanel]:not([hidden])');
              const rows = pane?.querySelectorAll('.ant-table-tbody tr.ant-table-row') ?? [];
              if (rows.length > 0 && rows[0].textContent.includes(firstNumber)) return resolve({ ms: performance.now() - start, rows: rows.length });
              if (performance.now() - start > 60000) return reject(new Error(`timeout waiting for ${firstNumber}`));
              requestAnimationFrame(check);
            };
            requestAnimationFrame(check);
          }),
        { firstNumber },
      );

    const ui = [];
    const bare = [];
    let shownRows = 0;
    // CORVEX_BENCH_PROFILE=1: a CPU profile of the last opening, summed by function (self time).
    const profiling = process.env.CORVEX_BENCH_PROFILE === '1';
    let profile = null;
    for (let i = 0; i < kRuns; i += 1) {
      // A fresh page each run: no cached list, no mounted screen; the sign-in survives the reload.
      await page.reload();
      await page.getByRole('tablist', { name: '打开的功能页' }).waitFor();
      await page.getByRole('navigation', { name: '导航' }).getByRole('button', { name: '采购', exact: true }).hover();
      await page.getByRole('menu', { name: '采购' }).getByRole('menuitem', { name: '采购订单' }).waitFor();
      const prof = profiling && i === kRuns - 1 ? await context.newCDPSession(page) : null;
      if (prof) {
        await prof.send('Profiler.enable');
        await prof.send('Profiler.setSamplingInterval', { interval: 200 });
        await prof.send('Profiler.start');
      }
      const r = await timeOpen(expected.first);
      if (prof) profile = (await prof.send('Profiler.stop')).profile;
      ui.push(r.ms);
      shownRows = r.rows;
      bare.push((await bareList()).ms);
    }
    const cdp = await context.newCDPSession(page);
    await cdp.send('Performance.enable');
    await cdp.send('HeapProfiler.collectGarbage');
    const { metrics } = await cdp.send('Performance.getMetrics');
    const m = Object.fromEntries(metrics.map((x) => [x.name, x.value]));

    console.log(`bench-purchase-page: ${kRuns} runs; list reply ${(expected.bytes / 1e6).toFixed(1)} MB; ratio = page time / bare request time`);
    console.log(
      `  open "/purchase-orders" → rows shown   page ${ms(median(ui))} (p90 ${ms(p90(ui))})  bare GET ${ms(median(bare))} (p90 ${ms(p90(bare))})  ratio ${(median(ui) / median(bare)).toFixed(2)}x`,
    );
    console.log(`  table rows drawn ${shownRows} of ${kOrders}; heap ${(m.JSHeapUsedSize / 1048576).toFixed(1)} MB, DOM nodes ${m.Nodes}`);
    if (profile) {
      const byNode = new Map(profile.nodes.map((n) => [n.id, n]));
      const self = new Map();
      profile.samples.forEach((id, i) => {
        const f = byNode.get(id).callFrame;
        const key = `${f.functionName || '(anonymous)'} ${f.url.split('/').pop()}:${f.lineNumber}`;
        self.set(key, (self.get(key) ?? 0) + (profile.timeDeltas[i] ?? 0) / 1000);
      });
      const top = [...self.entries()].filter(([k]) => !k.startsWith('(idle)')).sort((a, b) => b[1] - a[1]).slice(0, 15);
      console.log('  CPU profile of the last opening; self time:');
      for (const [k, v] of top) console.log(`    ${v.toFixed(1).padStart(8)} ms  ${k}`);
    }
  } finally {
    if (browser) await browser.close();
    child.kill('SIGTERM');
    await new Promise((r) => child.once('exit', r).once('error', r) && setTimeout(r, 5000));
    fs.rmSync(tmp, { recursive: true, force: true });
  }
}

main().catch((e) => {
  console.error(`bench-purchase-page: ${e.stack ?? e}`);
  process.exit(1);
});
