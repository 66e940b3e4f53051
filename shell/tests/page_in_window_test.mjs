// The real page in the real window: corvex-supply with the built page embedded, a fresh
// corvex-suite-server, and the suite session driven from outside. Needs DISPLAY and its own network
// namespace (run-shell-tests starts it under unshare and xvfb-run): the page's API base is compiled
// in as http://localhost:4200, which is free in a namespace of our own, so the page is neither
// rebuilt nor pointed elsewhere for the test.
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { isDeepStrictEqual } from 'node:util';

const here = path.dirname(fileURLToPath(import.meta.url));
const build = path.resolve(process.argv[2] ?? 'build');
const shellBin = path.join(build, 'bin', 'corvex-supply');
const sessionCli = path.join(build, 'bin', 'corvex-session');
const serverBin = path.join(build, 'bin', 'corvex-suite-server');
const kApiPort = 4200;
const kServer = `http://127.0.0.1:${kApiPort}`;
const kCompany = 'Acme Supply';
const kAdmin = { username: 'admin', password: 'Admin-pass-1' };
const kBuyer = { username: 'buyer', password: 'Buyer-pass-1', email: 'buyer@acme.test' };
const kFeishuLabel = '使用飞书登录';

let failures = 0;
let passes = 0;
const children = new Set();

function check(cond, what, detail) {
  if (cond) {
    passes += 1;
    console.log(`  ok    ${what}`);
  } else {
    failures += 1;
    console.log(`  FAIL  ${what}${detail === undefined ? '' : `\n        ${JSON.stringify(detail)}`}`);
  }
}
function eq(actual, expected, what) {
  check(isDeepStrictEqual(actual, expected), what, { actual, expected });
}

// The executable embeds the first asset directory that held an index.html when it was built; the
// generated table names it on its first line.
function embeddedPageDir() {
  const generated = path.join(build, 'shell', 'corvex_assets_app.cpp');
  if (!fs.existsSync(generated)) return null;
  const first = fs.readFileSync(generated, 'utf8').split('\n', 1)[0];
  const m = /^\/\/ corvex-assets-digest: [0-9a-f]+ (.*)$/.exec(first);
  return m ? m[1] : null;
}

const embedded = embeddedPageDir();
if (embedded === null) {
  console.log(`page in window: cannot tell which page ${shellBin} embeds (no ${build}/shell/corvex_assets_app.cpp)`);
  process.exit(1);
}
if (path.basename(embedded) === 'placeholder') {
  console.log('page in window: SKIPPED — corvex-supply embeds the placeholder page (no built page in the asset '
    + 'directory at build time; "cd ui && npm run build", then rebuild corvex-supply)');
  process.exit(0);
}
for (const bin of [shellBin, sessionCli, serverBin]) {
  if (!fs.existsSync(bin)) {
    console.log(`page in window: ${bin} is not built`);
    process.exit(1);
  }
}

const root = fs.mkdtempSync(path.join(os.tmpdir(), 'corvex-page-window-'));

function start(bin, args, env, name) {
  const child = spawn(bin, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
  child.name = name;
  child.output = '';
  child.stdout.on('data', (d) => { child.output += d; });
  child.stderr.on('data', (d) => { child.output += d; });
  child.exited = new Promise((resolve) => child.on('exit', (code, signal) => {
    children.delete(child);
    // Kept with the scratch files when the test fails.
    fs.appendFileSync(path.join(root, 'processes.log'), `--- ${name} ${args.join(' ')}: ${code ?? signal}\n${child.output}\n`);
    resolve({ code, signal });
  }));
  children.add(child);
  return child;
}

async function waitFor(what, fn, timeoutMs = 20000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const v = await fn();
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

async function api(p, body, token) {
  const res = await fetch(kServer + '/api/v1' + p, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', ...(token ? { Authorization: `Bearer ${token}` } : {}) },
    body: JSON.stringify(body),
  });
  const text = await res.text();
  if (!res.ok) throw new Error(`POST ${p} → ${res.status}: ${text}`);
  return text ? JSON.parse(text) : null;
}

function jwtSubject(token) {
  return JSON.parse(Buffer.from(token.split('.')[1], 'base64url').toString('utf8')).sub;
}

// The test's end of the probe: every report of the page, and actions queued for it.
function startControl() {
  const reports = [];
  const errors = [];
  let actions = [];
  const server = http.createServer((req, res) => {
    res.setHeader('Access-Control-Allow-Origin', 'corvex://app');
    let body = '';
    req.on('data', (d) => { body += d; });
    req.on('end', () => {
      if (req.url === '/probe') {
        reports.push({ at: Date.now(), ...JSON.parse(body) });
        res.setHeader('Content-Type', 'application/json');
        res.end(JSON.stringify(actions));
        actions = [];
        return;
      }
      if (req.url === '/probe-error') errors.push(body);
      res.end('');
    });
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({
    server, reports, errors,
    url: `http://127.0.0.1:${server.address().port}`,
    send(a) { actions.push(a); },
    latest() { return reports[reports.length - 1] ?? null; },
  })));
}

const control = await startControl();
const runtime = path.join(root, 'runtime');
fs.mkdirSync(runtime, { recursive: true, mode: 0o700 });
const probeFile = path.join(root, 'probe.js');
fs.writeFileSync(probeFile, fs.readFileSync(path.join(here, 'page-probe.js'), 'utf8').replace('const cfg = __PROBE_CONFIG__;', () => 'const cfg = ' +
  JSON.stringify({ control: control.url, sso: { username: kBuyer.username, password: kBuyer.password } }) + ';'));
// Downloads go to the folder the user's directories name (a non-ASCII one here); the file manager that
// "打开所在文件夹" would start is a script that notes which address it was asked to show.
const downloads = path.join(root, '下载');
const openedLog = path.join(root, 'opened-folders');
function setUpDesktop() {
  fs.mkdirSync(path.join(root, 'config'), { recursive: true });
  fs.writeFileSync(path.join(root, 'config', 'user-dirs.dirs'), 'XDG_DOWNLOAD_DIR="$HOME/下载"\n');
  const opener = path.join(root, 'open-folder.sh');
  fs.writeFileSync(opener, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${openedLog}'\n`, { mode: 0o755 });
  fs.mkdirSync(path.join(root, 'data', 'applications'), { recursive: true });
  fs.writeFileSync(path.join(root, 'data', 'applications', 'corvex-test-folders.desktop'),
    `[Desktop Entry]\nType=Application\nName=Folders\nExec=${opener} %u\nMimeType=inode/directory;\nNoDisplay=true\n`);
  fs.writeFileSync(path.join(root, 'config', 'mimeapps.list'), '[Default Applications]\ninode/directory=corvex-test-folders.desktop\n');
}
setUpDesktop();

const shellEnv = {
  ...process.env,
  HOME: root,
  XDG_DATA_HOME: path.join(root, 'data'),
  XDG_CONFIG_HOME: path.join(root, 'config'),
  XDG_CACHE_HOME: path.join(root, 'cache'),
  CORVEX_SESSION_RUNTIME_DIR: runtime,
  CORVEX_SHELL_TEST_REPORT: path.join(root, 'report.jsonl'),
  CORVEX_SHELL_TEST_SCRIPT: probeFile,
};
delete shellEnv.CORVEX_SUPPLY_DEV;
delete shellEnv.CORVEX_SUPPLY_DEV_URL;

function session(...args) {
  const input = args.length > 1 ? args[1] : undefined;
  const r = spawnSync(sessionCli, [args[0]], { env: shellEnv, encoding: 'utf8', input });
  return { status: r.status, out: r.stdout, err: r.stderr };
}
function sessionUserKey() {
  const r = session('read');
  const view = r.status === 0 ? JSON.parse(r.out) : null;
  return view && !view.loggedOut ? view.userKey : null;
}

// The page shows `screen` in a report made after `since` (a report index).
function shown(screen, since) {
  return waitFor(`the page to show ${screen}`, () => {
    for (let i = since; i < control.reports.length; i += 1) if (control.reports[i].screen === screen) return control.reports[i];
    return null;
  }, 25000);
}
// The watcher polls every 2 s and compares session records, so a sign-in the page published itself
// and a sign-out within the same period look like no change at all (a known limit, reported). Clears
// after such a sign-in wait for one period first, so that the test sees the sign-out it asked for.
const kWatcherPeriodMs = 2000;
const watcherSawIt = () => new Promise((r) => setTimeout(r, kWatcherPeriodMs + 300));

function screensSince(since) {
  const out = [];
  for (const r of control.reports.slice(since)) if (out[out.length - 1] !== r.screen) out.push(r.screen);
  return out;
}

async function scenario() {
  console.log('the real page in the real window (corvex-supply, corvex-suite-server on localhost:4200)');
  const server = start(serverBin, ['--listen', `127.0.0.1:${kApiPort}`, '--db', path.join(root, 'suite.db')], {
    ...process.env, HOME: root,
    CORVEX_ADMIN_COMPANY: kCompany, CORVEX_ADMIN_USER: kAdmin.username, CORVEX_ADMIN_PASSWORD: kAdmin.password,
  }, 'corvex-suite-server');
  await waitFor('the suite server', async () => {
    if (server.exitCode !== null) throw new Error(`corvex-suite-server exited: ${server.output}`);
    try { return (await fetch(`${kServer}/api/v1/auth/sso/enforce-status?company=x`)).ok; } catch { return false; }
  });
  const admin = await api('/auth/headless-login', { companyName: kCompany, ...kAdmin, productId: 'supply' });
  await api('/admin/users', { ...kBuyer, displayName: '采购员', products: ['supply'] }, admin.access_token);

  const first = start(shellBin, [], shellEnv, 'corvex-supply');
  const signedOut = await shown('login', 0).catch(() => null);
  check(signedOut !== null, 'signed out at start: the embedded page shows the sign-in screen', screensSince(0));
  eq(session('read').out.trim(), 'null', 'no shared session yet');

  // The launcher hands its user over: a later start brings the ticket. (After an explicit sign-out
  // a hand-off may not publish; the launcher signs in again first. So this comes first.)
  const buyerLogin = () => api('/auth/headless-login', { companyName: kCompany, username: kBuyer.username,
                                                         password: kBuyer.password, productId: 'supply' });
  const launcher = await buyerLogin();
  const buyerKey = `${jwtSubject(launcher.access_token)}:${launcher.org_id}`;
  const handoff = await api('/auth/handoff-tickets', {}, launcher.access_token);
  let mark = control.reports.length;
  const second = start(shellBin, [`corvex-supply://handoff?ticket=${handoff.ticket}`], shellEnv, 'corvex-supply (hand-off)');
  eq(await second.exited, { code: 0, signal: null }, 'a later start with a hand-off link exits 0');
  const handedOver = await shown('workspace', mark).catch(() => null);
  check(handedOver && handedOver.tabs.some((t) => t.path === '/dashboard' && t.selected),
        'launcher-handoff: the page redeems the ticket and shows the workspace at the dashboard', handedOver ?? screensSince(mark));
  await waitFor('the hand-off published to the shared session', () => sessionUserKey() === buyerKey, 5000).catch(() => null);
  eq(sessionUserKey(), buyerKey, 'the hand-off is published to the shared session');

  // A business link handed over by a later start opens its view in a tab.
  mark = control.reports.length;
  const businessLink = 'corvex-supply://business?view=replenishment&sku=SKU-1';
  const linkStart = start(shellBin, [businessLink], shellEnv, 'corvex-supply (business link)');
  eq(await linkStart.exited, { code: 0, signal: null }, 'a later start with a business link hands it over and exits 0');
  const wanted = '/business?view=replenishment&sku=SKU-1';
  const tabbed = await waitFor('the business tab', () => control.reports.slice(mark).find(
    (r) => r.tabs.some((t) => t.path === wanted && t.selected)), 15000).catch(() => control.latest());
  check(tabbed && tabbed.tabs.some((t) => t.path === wanted && t.selected),
        `deep-link://new-url: the business link opens ${wanted}`, tabbed && tabbed.tabs);

  // Signed out from outside.
  await watcherSawIt();
  mark = control.reports.length;
  eq(session('clear').status, 0, 'corvex-session clear from outside');
  check(await shown('login', mark).catch(() => null), 'the page follows: back to the sign-in screen', screensSince(mark));

  // Signed in from outside: another program of the suite writes the shared session.
  const outside = await buyerLogin();
  mark = control.reports.length;
  const wrote = session('write', JSON.stringify({
    accessToken: outside.access_token, refreshToken: outside.refresh_token, idToken: outside.id_token ?? '',
    expiresAt: Date.now() + outside.expires_in * 1000, orgId: outside.org_id, userKey: buyerKey,
    scopes: outside.scopes ?? [], updatedBy: 'corvex-session',
  }));
  eq(wrote.status, 0, 'corvex-session write from outside');
  const inside = await shown('workspace', mark).catch(() => ({ tabs: [], screens: screensSince(mark) }));
  check(inside.tabs.some((t) => t.path === '/dashboard' && t.selected), 'the page follows: workspace with the dashboard tab', inside);
  eq(JSON.parse(session('read').out).accessToken, outside.access_token, 'the page adopted the outside tokens without replacing them');

  // Single sign-on inside the window: the page goes to the server's sign-on page, the person is
  // confirmed there, and the server's redirect to corvex-supply://sso/result comes back to the page.
  mark = control.reports.length;
  eq(session('clear').status, 0, 'signed out again from outside');
  check(await shown('login', mark).catch(() => null), 'back to the sign-in screen', screensSince(mark));
  mark = control.reports.length;
  const docBefore = control.latest().doc;
  control.send({ do: 'sso', company: kCompany, label: kFeishuLabel });
  const back = await shown('workspace', mark).catch((e) => ({ failed: e.message }));
  check(!back.failed, 'single sign-on in the window ends in the workspace', { back, screens: screensSince(mark), errors: control.errors });
  check(!back.failed && back.doc !== docBefore, 'the window left the page for the sign-on page and loaded the page again');
  check(!screensSince(mark).includes('sso-failed'), 'no failure shown on the way', screensSince(mark));
  eq(sessionUserKey(), buyerKey, 'the sign-on result is published to the shared session');

  // A sign-on result handed over by a later start while the page runs (the browser finished it).
  await watcherSawIt();
  mark = control.reports.length;
  eq(session('clear').status, 0, 'signed out once more');
  await shown('login', mark);
  // The browser's part: the sign-on page (its form carries the state the callback requires), then the form.
  const ssoPage = await (await fetch(`${kServer}/api/v1/auth/sso/feishu/authorize?${new URLSearchParams({ slug: kCompany, returnTo: 'corvex://app', app: 'supply' })}`)).text();
  const state = /name="state" value="([0-9a-f]+)"/.exec(ssoPage)?.[1] ?? '';
  const callback = await fetch(`${kServer}/api/v1/auth/sso/feishu/callback`, {
    method: 'POST',
    redirect: 'manual',
    headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
    body: new URLSearchParams({ state, username: kBuyer.username, password: kBuyer.password }).toString(),
  });
  const location = callback.headers.get('location') ?? '';
  check(callback.status >= 300 && callback.status < 400 && location.startsWith('corvex-supply://sso/result?ok=1&ticket='),
        'the server sends a sign-on for the app origin to corvex-supply://sso/result', { status: callback.status, location });
  mark = control.reports.length;
  const third = start(shellBin, [location], shellEnv, 'corvex-supply (sign-on result)');
  eq(await third.exited, { code: 0, signal: null }, 'a later start with the sign-on result exits 0');
  const viaEvent = await shown('workspace', mark).catch(() => null);
  check(viaEvent && !screensSince(mark).slice(0, screensSince(mark).indexOf('workspace')).includes('sso-failed'),
        'sso-result from a later start: the page exchanges the ticket and shows the workspace', screensSince(mark));
  // An announced result also stays queued (the shell's rule), and the page reloads after the
  // exchange: the reloaded page must not exchange the spent ticket again.
  await new Promise((r) => setTimeout(r, 2500));
  check(!screensSince(mark).includes('sso-failed'), 'the queued copy of a redeemed result is not exchanged again',
        screensSince(mark));

  // The same result once more: this window already redeemed its ticket, so the page ignores it.
  mark = control.reports.length;
  const again = start(shellBin, [location], shellEnv, 'corvex-supply (repeated sign-on result)');
  eq(await again.exited, { code: 0, signal: null }, 'a later start with the repeated sign-on result exits 0');
  await new Promise((r) => setTimeout(r, 2500));
  check(!screensSince(mark).includes('sso-failed') && !screensSince(mark).includes('login'),
        'a repeated sign-on result leaves the workspace as it is', screensSince(mark));

  await downloadsFromTheWindow();

  check(control.errors.length === 0, 'the probe carried out every action', control.errors);
  first.kill('SIGTERM');
  eq(await first.exited, { code: 0, signal: null }, 'SIGTERM ends the shell (exit 0)');
}

// 导出数据 → 导出产品 on the products list, as the person does it; resolves with the report that shows
// a download notice mentioning `expected`.
async function exportProducts(expected) {
  const mark = control.reports.length;
  control.send({ do: 'click', name: '产品', within: '.cx-rail' });
  control.send({ do: 'hover', name: '导出数据' });
  control.send({ do: 'click', name: '导出产品' });
  return waitFor(`a download notice with ${expected}`, () => control.reports.slice(mark).find(
    (r) => (r.notices ?? []).some((n) => n.includes(expected))), 20000).catch(() => control.latest());
}

async function downloadsFromTheWindow() {
  const saved = await exportProducts('已保存 material-list.xlsx');
  const file = path.join(downloads, 'material-list.xlsx');
  check((saved?.notices ?? []).some((n) => n.includes('已保存 material-list.xlsx') && n.includes(`保存在 ${downloads}`)
                                         && n.includes('打开所在文件夹')),
        'a finished download names the file and its folder and offers the folder', saved?.notices);
  check(fs.existsSync(file) && fs.readFileSync(file).subarray(0, 2).toString() === 'PK',
        'the export is saved as a spreadsheet in the download folder', fs.existsSync(downloads) ? fs.readdirSync(downloads) : null);

  control.send({ do: 'click', name: '打开所在文件夹', within: '.ant-notification' });
  const opened = await waitFor('the file manager asked to show a folder', () => fs.existsSync(openedLog) && fs.readFileSync(openedLog, 'utf8'), 10000).catch(() => '');
  const first = opened ? opened.trim().split('\n')[0] : null;
  const shownFolder = first && first.startsWith('file:') ? fileURLToPath(first) : first;
  eq(shownFolder, downloads, '"打开所在文件夹" shows the download folder and nothing else');

  // A second export never replaces the first file.
  const again = await exportProducts('已保存 material-list (1).xlsx');
  check((again?.notices ?? []).some((n) => n.includes('material-list (1).xlsx')) && fs.existsSync(file)
        && fs.existsSync(path.join(downloads, 'material-list (1).xlsx')),
        'a second export is saved beside the first under a new name', again?.notices);

  // The download folder is unusable: the page says the file was not saved, and why.
  fs.renameSync(downloads, downloads + '.away');
  fs.writeFileSync(downloads, 'not a folder');
  const failed = await exportProducts('未能保存');
  check((failed?.notices ?? []).some((n) => n.includes('material-list.xlsx 未能保存') && n.includes('is not a folder')),
        'a download the folder cannot take says it was not saved and why', failed?.notices);
  fs.rmSync(downloads);
  fs.renameSync(downloads + '.away', downloads);
}

let crashed = null;
try {
  await scenario();
} catch (e) {
  crashed = e;
} finally {
  // What the still running processes said, for the failure output (exit handlers may come too late).
  for (const c of [...children]) fs.appendFileSync(path.join(root, 'processes.log'), `--- ${c.name} (running)\n${c.output}\n`);
  for (const c of [...children]) if (c.name === 'corvex-supply' || c.name.startsWith('corvex-supply ')) c.kill('SIGKILL');
  for (const c of [...children]) c.kill('SIGTERM');
  control.server.close();
}
if (crashed) {
  failures += 1;
  console.log(`  FAIL  ${crashed.message}`);
  console.log(`        screens seen: ${JSON.stringify(screensSince(0))}`);
}
if (failures > 0) {
  fs.writeFileSync(path.join(root, 'probe-reports.jsonl'), control.reports.map((r) => JSON.stringify(r)).join('\n'));
  const said = control.reports.flatMap((r) => r.console ?? []);
  if (said.length) console.log(`page console:\n  ${said.join('\n  ')}`);
}
if (failures === 0) {
  // The engine's helper processes may still be writing their caches for a moment after the shell ended.
  for (let attempt = 0; ; attempt += 1) {
    try {
      fs.rmSync(root, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
      break;
    } catch (e) {
      if (attempt >= 20) {
        console.log(`  (scratch files left in ${root}: ${e.message})`);
        break;
      }
      await new Promise((r) => setTimeout(r, 250));
    }
  }
} else {
  console.log(`scratch files kept in ${root}`);
}
console.log(`page in window: ${passes} passed, ${failures} failed`);
process.exit(failures === 0 ? 0 : 1);
