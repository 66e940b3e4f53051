// Benchmark of the products list page (not a test: it prints figures and ratios, asserts nothing).
// Starts corvex-suite-server on a temporary database loaded with 100 000 products, signs in through
// the real sign-in screen in headless Chromium and measures, inside the page:
//   - 搜索 pressed → the expected rows and total shown, against the bare list request (fetch + JSON)
//     of the same query made from the same page (the baseline);
//   - the JS heap and DOM node count after pages 5 and 50 of paging (after a forced collection).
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

const kProducts = Number(process.env.CORVEX_BENCH_PRODUCTS ?? 100000);
const kRuns = Number(process.env.CORVEX_BENCH_RUNS ?? 15);
const kPages = 50;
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
      console.log(`bench-products-page: skipped (${what} not built: ${p})`);
      return;
    }
  }
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'corvex-bench-products-'));
  const port = await freePort();
  const base = `http://127.0.0.1:${port}`;
  let log = '';
  const t0 = Date.now();
  const child = spawn(server, ['--listen', `127.0.0.1:${port}`, '--db', path.join(tmp, 'suite.db'), '--static', dist, '--seed', `bench-products=${kProducts}`], {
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
    console.log(`bench-products-page: server with ${kProducts} products up in ${((Date.now() - t0) / 1000).toFixed(1)} s`);

    browser = await chromium.launch({
      executablePath: process.env.CORVEX_CHROMIUM ?? '/usr/bin/chromium',
      args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update', '--no-first-run'],
    });
    const context = await browser.newContext({ locale: 'zh-CN', viewport: { width: 1600, height: 1000 } });
    const page = await context.newPage();
    // A busy machine can take long over the first load of the page; the figures below are ratios.
    page.setDefaultTimeout(120_000);
    await page.goto(base + '/', { timeout: 120_000 });
    await page.getByLabel('公司名称', { exact: true }).fill(company);
    await page.getByLabel('用户名', { exact: true }).fill(admin.user);
    await page.getByLabel('密码', { exact: true }).fill(admin.password);
    await page.getByRole('button', { name: '登录', exact: true }).click();
    await page.getByRole('dialog').filter({ hasText: '是否保存密码到本设备？' }).getByRole('button', { name: /取\s*消/ }).click();
    await page.getByRole('navigation', { name: '导航' }).getByRole('button', { name: '产品', exact: true }).hover();
    await page.getByRole('menu', { name: '产品' }).getByRole('menuitem', { name: '本地产品' }).click();
    await page.getByTestId('products-total').filter({ hasText: `共 ${kProducts} 条` }).waitFor();

    // In the page: press a button and wait (per animation frame) until the total and the first row
    // show what the query should give.
    const timeClick = (buttonText, total, firstSku) =>
      page.evaluate(
        ({ buttonText, total, firstSku }) =>
          new Promise((resolve, reject) => {
            const btn = [...document.querySelectorAll('button')].find((b) => b.textContent.replace(/\s/g, '') === buttonText && b.offsetParent !== null);
            if (!btn) return reject(new Error(`no button ${buttonText}`));
            const start = performance.now();
            btn.click();
            const check = () => {
              const totalText = document.querySelector('[data-testid=products-total]')?.textContent;
              const first = document.querySelector('table[aria-label="本地产品"] tbody tr.ant-table-row .corvex-sku-code, .ant-table-tbody tr.ant-table-row .corvex-sku-code');
              if (totalText === `共 ${total} 条` && (firstSku == null ? !first : first?.textContent === firstSku)) return resolve(performance.now() - start);
              if (performance.now() - start > 30000) return reject(new Error(`timeout waiting for ${firstSku} (${totalText}, ${first?.textContent})`));
              requestAnimationFrame(check);
            };
            requestAnimationFrame(check);
          }),
        { buttonText, total, firstSku: firstSku ?? null },
      );
    const token = await page.evaluate(() => JSON.parse(sessionStorage.getItem('corvex_tokens') ?? '{}'));
    const bareList = (body) =>
      page.evaluate(
        async ({ body, token }) => {
          const start = performance.now();
          const res = await fetch('/api/v1/supply/material/list', {
            method: 'POST',
            headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${token.accessToken}`, 'X-Enterprise-Id': token.orgId },
            body: JSON.stringify(body),
          });
          const reply = await res.json();
          if (!res.ok || !Array.isArray(reply.rows)) throw new Error(`list failed: ${res.status}`);
          return { ms: performance.now() - start, first: reply.rows[0]?.skuCode, total: reply.total };
        },
        { body, token },
      );

    const searchBox = page.getByLabel('搜索 SKU / 名称 / 卖家 SKU');
    const scenarios = [
      { name: 'search text (substring over 100k)', body: (q) => ({ page: 1, pageSize: 20, includeDeleted: false, search: q }), queries: ['BP-00500', 'BP-00777'], set: (q) => searchBox.fill(q), button: '搜索' },
      {
        name: '本地 SKU box (3 codes)',
        body: (q) => ({ page: 1, pageSize: 20, includeDeleted: false, skuCodes: q.split(/[,，\s]+/) }),
        queries: ['bp-0000042，BP-0099999 bp-0050000', 'BP-0000043,bp-0077777 BP-0012345'],
        set: async (q) => {
          await searchBox.fill('');
          await page.getByRole('button', { name: '高级筛选' }).click();
          await page.getByLabel('本地 SKU').fill(q);
        },
        button: '确认',
      },
    ];
    console.log(`bench-products-page: ${kRuns} runs per query; ratio = page time / bare list request time`);
    // CORVEX_BENCH_PROFILE=1: a CPU profile of the 搜索 runs, summed by function (self time).
    const profiling = process.env.CORVEX_BENCH_PROFILE === '1';
    const prof = profiling ? await context.newCDPSession(page) : null;
    if (prof) {
      await prof.send('Profiler.enable');
      await prof.send('Profiler.setSamplingInterval', { interval: 200 });
      await prof.send('Profiler.start');
    }
    for (const sc of scenarios) {
      // Expected first row and total from the server itself, so the page check is exact.
      const expect = {};
      for (const q of sc.queries) expect[q] = await bareList(sc.body(q));
      const ui = [];
      const bare = [];
      for (let i = 0; i < kRuns; i += 1) {
        const q = sc.queries[i % sc.queries.length];
        await sc.set(q);
        ui.push(await timeClick(sc.button, expect[q].total, expect[q].first));
        bare.push((await bareList(sc.body(q))).ms);
      }
      const ratio = median(ui) / median(bare);
      console.log(
        `  ${sc.name.padEnd(36)} page ${ms(median(ui))} (p90 ${ms(p90(ui))})  bare request ${ms(median(bare))} (p90 ${ms(p90(bare))})  ratio ${ratio.toFixed(2)}x`,
      );
    }

    if (prof) {
      const { profile } = await prof.send('Profiler.stop');
      const file = path.join(os.tmpdir(), 'corvex-products-page.cpuprofile');
      fs.writeFileSync(file, JSON.stringify(profile));
      const byNode = new Map(profile.nodes.map((n) => [n.id, n]));
      const self = new Map();
      const dt = profile.timeDeltas;
      profile.samples.forEach((id, i) => {
        const n = byNode.get(id);
        const f = n.callFrame;
        const key = `${f.functionName || '(anonymous)'} ${f.url.split('/').pop()}:${f.lineNumber}`;
        self.set(key, (self.get(key) ?? 0) + (dt[i] ?? 0) / 1000);
      });
      const top = [...self.entries()].filter(([k]) => !k.startsWith('(idle)') && !k.startsWith('(program)')).sort((a, b) => b[1] - a[1]).slice(0, 15);
      console.log(`  CPU profile of the searches (${file}); self time:`);
      for (const [k, v] of top) console.log(`    ${v.toFixed(1).padStart(8)} ms  ${k}`);
    }

    // Paging: heap and DOM after pages 5 and 50 (after a forced collection each time).
    await page.getByRole('button', { name: /重\s*置/ }).click();
    await page.getByTestId('products-total').filter({ hasText: `共 ${kProducts} 条` }).waitFor();
    const cdp = await context.newCDPSession(page);
    await cdp.send('Performance.enable');
    const measure = async () => {
      await cdp.send('HeapProfiler.collectGarbage');
      const { metrics } = await cdp.send('Performance.getMetrics');
      const m = Object.fromEntries(metrics.map((x) => [x.name, x.value]));
      return { heap: m.JSHeapUsedSize, nodes: m.Nodes, listeners: m.JSEventListeners };
    };
    const pageTimes = [];
    let at5 = null;
    for (let p = 2; p <= kPages; p += 1) {
      const start = Date.now();
      await page.getByRole('button', { name: '下一页' }).click();
      await page.getByTestId('products-page').filter({ hasText: new RegExp(`^${p} / `) }).waitFor();
      await page.locator('.ant-table-tbody tr.ant-table-row').first().waitFor();
      await page.waitForFunction(() => !document.querySelector('.ant-table .ant-spin-spinning'));
      pageTimes.push(Date.now() - start);
      if (p === 5) at5 = await measure();
    }
    const at50 = await measure();
    const mb = (b) => `${(b / 1048576).toFixed(2)} MB`;
    console.log(
      `  paging 50 pages                      heap after page 5 ${mb(at5.heap)}, after page 50 ${mb(at50.heap)} (ratio ${(at50.heap / at5.heap).toFixed(2)}x); ` +
        `DOM nodes ${at5.nodes} → ${at50.nodes}; listeners ${at5.listeners} → ${at50.listeners}; median page turn ${median(pageTimes)} ms`,
    );
  } finally {
    if (browser) await browser.close();
    child.kill('SIGTERM');
    await new Promise((r) => child.once('exit', r).once('error', r) && setTimeout(r, 5000));
    fs.rmSync(tmp, { recursive: true, force: true });
  }
}

main().catch((e) => {
  console.error(`bench-products-page: ${e.stack ?? e}`);
  process.exit(1);
});
