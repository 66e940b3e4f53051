// Benchmark of the label sheet (not a test: it prints figures and ratios, asserts nothing).
// Starts corvex-suite-server on a temporary database, signs in through the real sign-in screen in
// headless Chromium, makes two shipment forms of 5 000 units (20 entries of 250) through the API and
// measures, inside the page:
//   - "排版标签" pressed → all 5 000 labels in the page and the frame holding them painted, for the
//     form whose products carry FNSKUs (a Code 128 symbol per label), against the form whose SKU
//     codes carry no symbol (text-only labels through the same screen: the baseline);
//   - the form's pick-list PDF (5 000 units) against the form's detail request.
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

const kEntries = 20;
const kPerEntry = Number(process.env.CORVEX_BENCH_UNITS ?? 5000) / kEntries;
const kUnits = kEntries * kPerEntry;
const kRuns = Number(process.env.CORVEX_BENCH_RUNS ?? 7);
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
      console.log(`bench-ship-labels: skipped (${what} not built: ${p})`);
      return;
    }
  }
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'corvex-bench-labels-'));
  const port = await freePort();
  const base = `http://127.0.0.1:${port}`;
  let log = '';
  const t0 = Date.now();
  const child = spawn(server, ['--listen', `127.0.0.1:${port}`, '--db', path.join(tmp, 'suite.db'), '--static', dist], {
    env: { ...process.env, HOME: tmp, CORVEX_ADMIN_COMPANY: company, CORVEX_ADMIN_USER: admin.user, CORVEX_ADMIN_PASSWORD: admin.password },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  child.stdout.on('data', (d) => (log += d));
  child.stderr.on('data', (d) => (log += d));
  let browser;
  try {
    for (;;) {
      if (child.exitCode != null) throw new Error(`server exited with ${child.exitCode}:\n${log}`);
      if (Date.now() - t0 > 120_000) throw new Error(`server not up after 120 s:\n${log}`);
      try {
        if ((await fetch(`${base}/api/v1/auth/sso/enforce-status?company=x`)).ok) break;
      } catch {
        // not yet listening
      }
      await new Promise((r) => setTimeout(r, 200));
    }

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

    const token = await page.evaluate(() => JSON.parse(sessionStorage.getItem('corvex_tokens') ?? '{}'));
    const call = (method, p, body) =>
      page.evaluate(
        async ({ method, p, body, token }) => {
          const start = performance.now();
          const res = await fetch('/api/v1' + p, {
            method,
            headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${token.accessToken}`, 'X-Enterprise-Id': token.orgId },
            body: body === undefined ? undefined : JSON.stringify(body),
          });
          const buf = await res.arrayBuffer();
          const ms = performance.now() - start;
          let json = null;
          try {
            json = JSON.parse(new TextDecoder().decode(buf));
          } catch {
            json = null;
          }
          return { status: res.status, json, bytes: buf.byteLength, ms };
        },
        { method, p, body, token },
      );
    const must = async (r, what) => {
      if (r.status >= 300) throw new Error(`${what}: ${r.status} ${JSON.stringify(r.json)}`);
      return r.json;
    };

    // Two forms of the same size: one whose products carry FNSKUs, one whose SKU codes (Chinese)
    // have no Code 128 symbol.
    const wh = await must(await call('POST', '/supply/warehouse', { name: '标签基准仓', warehouseType: 'local' }), 'warehouse');
    const forms = {};
    for (const kind of ['barcode', 'text']) {
      const f = await must(await call('POST', '/supply/ship/forms', { kind: 'fba', warehouseId: wh.id }), 'form');
      for (let k = 0; k < kEntries; k += 1) {
        const product =
          kind === 'barcode'
            ? { sku: `LBL-${String(k).padStart(3, '0')}`, productName: `标签基准 ${k}`, fnsku: `X00LBL${String(k).padStart(4, '0')}`, asin: `B0LBL${k}` }
            : { sku: `标签基准-文字-${k}`, productName: `文字标签 ${k}` };
        const p = await must(await call('POST', '/supply/material', product), 'product');
        await must(await call('POST', `/supply/ship/forms/${f.id}/entries`, { skuId: p.id, quantity: kPerEntry }), 'entry');
      }
      forms[kind] = f;
    }
    console.log(`bench-ship-labels: two forms of ${kUnits} units (${kEntries} entries) made in ${((Date.now() - t0) / 1000).toFixed(1)} s`);

    await page.getByRole('navigation', { name: '导航' }).getByRole('button', { name: '发货', exact: true }).hover();
    await page.getByRole('menu', { name: '发货' }).getByRole('menuitem', { name: '打印条码标签' }).click();
    const select = page.getByLabel('选择发货单');
    await select.waitFor();

    // Choose the form, wait for the question asked above 2 000 labels, then time 排版标签 → every
    // label in the page and the next frame (the one that paints them) done.
    const layout = async (formNo) => {
      await select.click();
      await select.fill(formNo);
      await page.locator('.ant-select-dropdown:not(.ant-select-dropdown-hidden)').getByTitle(formNo, { exact: true }).click();
      await page.getByRole('dialog').filter({ hasText: '标签较多' }).waitFor({ timeout: 30_000 }).catch(async (e) => {
        await page.screenshot({ path: path.join(os.tmpdir(), 'corvex-bench-labels.png') });
        throw e;
      });
      const time = await page.evaluate(
        (units) =>
          new Promise((resolve, reject) => {
            const btn = [...document.querySelectorAll('.ant-modal button')].find((b) => b.textContent.replace(/\s/g, '') === '排版标签');
            if (!btn) return reject(new Error('no 排版标签 button'));
            const start = performance.now();
            btn.click();
            const check = () => {
              if (document.querySelectorAll('[data-testid=fnsku-label]').length >= units) {
                // The frame that shows them: after its paint the next callback runs.
                requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - start), 0));
                return;
              }
              if (performance.now() - start > 60000) return reject(new Error('labels not laid out in 60 s'));
              requestAnimationFrame(check);
            };
            requestAnimationFrame(check);
          }),
        kUnits,
      );
      const bars = await page.locator('[data-testid=fnsku-label] svg').count();
      return { time, bars };
    };

    const sheet = { barcode: [], text: [] };
    let barsSeen = { barcode: 0, text: 0 };
    for (let i = 0; i < kRuns; i += 1) {
      // Strictly alternating: choosing the form already shown would change nothing.
      for (const kind of ['barcode', 'text']) {
        const r = await layout(forms[kind].formNo);
        sheet[kind].push(r.time);
        barsSeen[kind] = r.bars;
      }
    }
    const ratio = median(sheet.barcode) / median(sheet.text);
    console.log(`bench-ship-labels: ${kRuns} runs each; ratio = labels with symbols / text-only labels`);
    console.log(
      `  label sheet of ${kUnits} units         with symbols ${ms(median(sheet.barcode))} (p90 ${ms(p90(sheet.barcode))}, ${barsSeen.barcode} svg)  ` +
        `text only ${ms(median(sheet.text))} (p90 ${ms(p90(sheet.text))}, ${barsSeen.text} svg)  ratio ${ratio.toFixed(2)}x`,
    );

    const pdf = [];
    const detail = [];
    let pdfBytes = 0;
    for (let i = 0; i < kRuns; i += 1) {
      const p = await call('GET', `/supply/ship/forms/${forms.barcode.id}/pick-list-pdf`);
      if (p.status !== 200) throw new Error(`pick list: ${p.status}`);
      pdfBytes = p.bytes;
      pdf.push(p.ms);
      detail.push((await call('GET', `/supply/ship/forms/id/${forms.barcode.id}`)).ms);
    }
    console.log(
      `  pick-list PDF of ${kUnits} units        ${ms(median(pdf))} (p90 ${ms(p90(pdf))}, ${(pdfBytes / 1024).toFixed(0)} KB)  ` +
        `form detail ${ms(median(detail))} (p90 ${ms(p90(detail))})  ratio ${(median(pdf) / median(detail)).toFixed(2)}x`,
    );
  } finally {
    if (browser) await browser.close();
    child.kill('SIGTERM');
    await new Promise((r) => child.once('exit', r).once('error', r) && setTimeout(r, 5000));
    fs.rmSync(tmp, { recursive: true, force: true });
  }
}

main().catch((e) => {
  console.error(`bench-ship-labels: ${e.stack ?? e}`);
  process.exit(1);
});
