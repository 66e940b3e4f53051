// Shell test: the real corvex-supply window under Xvfb. Needs DISPLAY (run-shell-tests wraps it in
// xvfb-run) and the build directory as the only argument.
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { isDeepStrictEqual } from 'node:util';

const here = path.dirname(fileURLToPath(import.meta.url));
const build = path.resolve(process.argv[2] ?? 'build');
const shellBin = path.join(build, 'bin', 'corvex-supply');
const schemeBin = path.join(build, 'tests', 'corvex-supply-scheme-test');
const sessionCli = path.join(build, 'bin', 'corvex-session');
const ticket = (c) => c.repeat(40);
const T0 = '0123456789abcdefABCDEF0123456789abcdef01';

const root = fs.mkdtempSync(path.join(os.tmpdir(), 'corvex-shell-test-'));
const children = new Set();
let failures = 0;
let passes = 0;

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

// A scratch home for one shell process: runtime dir, report file, XDG dirs with a fake default
// browser that records what it was asked to open.
function makeHome(name) {
  const dir = path.join(root, name);
  const h = {
    dir,
    runtime: path.join(dir, 'runtime'),
    report: path.join(dir, 'report.jsonl'),
    opened: path.join(dir, 'opened.txt'),
  };
  for (const sub of ['runtime', 'data/applications', 'config', 'cache']) fs.mkdirSync(path.join(dir, sub), { recursive: true });
  const browser = path.join(dir, 'fake-browser');
  fs.writeFileSync(browser, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${h.opened}'\n`, { mode: 0o755 });
  fs.writeFileSync(path.join(dir, 'data/applications/fake-browser.desktop'),
    `[Desktop Entry]\nType=Application\nName=Fake Browser\nExec=${browser} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n`);
  fs.writeFileSync(path.join(dir, 'config/mimeapps.list'),
    '[Default Applications]\nx-scheme-handler/http=fake-browser.desktop\nx-scheme-handler/https=fake-browser.desktop\n');
  h.env = {
    ...process.env,
    HOME: dir,
    XDG_DATA_HOME: path.join(dir, 'data'),
    XDG_CONFIG_HOME: path.join(dir, 'config'),
    XDG_CACHE_HOME: path.join(dir, 'cache'),
    CORVEX_SESSION_RUNTIME_DIR: h.runtime,
    CORVEX_SHELL_TEST_REPORT: h.report,
  };
  delete h.env.CORVEX_SUPPLY_DEV;
  delete h.env.CORVEX_SUPPLY_DEV_URL;
  return h;
}

function readReports(h) {
  if (!fs.existsSync(h.report)) return [];
  return fs.readFileSync(h.report, 'utf8').split('\n').filter(Boolean).map((l) => JSON.parse(l).report);
}

async function waitFor(what, fn, timeoutMs = 20000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const v = fn();
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 40));
  }
}

function start(bin, h, args, extraEnv = {}) {
  const child = spawn(bin, args, { env: { ...h.env, ...extraEnv }, stdio: ['ignore', 'ignore', 'pipe'] });
  child.stderrText = '';
  child.stderr.on('data', (d) => { child.stderrText += d; });
  child.exited = new Promise((resolve) => child.on('exit', (code, signal) => { children.delete(child); resolve({ code, signal }); }));
  children.add(child);
  return child;
}

function countProcesses(bin) {
  const target = fs.realpathSync(bin);
  let n = 0;
  for (const pid of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(pid)) continue;
    try { if (fs.readlinkSync(`/proc/${pid}/exe`) === target) n += 1; } catch { /* gone or not ours */ }
  }
  return n;
}

// Sends `text` on a Unix socket, half-closes, and resolves with everything the peer answered.
function talk(socketPath, text) {
  return new Promise((resolve, reject) => {
    let answer = '';
    const c = net.createConnection(socketPath, () => c.end(text));
    c.setEncoding('utf8');
    c.on('data', (d) => { answer += d; });
    c.on('error', (e) => (e.code === 'EPIPE' || e.code === 'ECONNRESET' ? resolve(answer) : reject(e)));
    c.on('close', () => resolve(answer));
  });
}

function xdotool(...args) {
  const r = spawnSync('xdotool', args, { encoding: 'utf8' });
  return r.status === 0 ? r.stdout.trim() : '';
}

// Test page and a CORS endpoint that answers like the suite server must for the app origin.
function startServer() {
  const page = fs.readFileSync(path.join(here, 'page', 'index.html'));
  const server = http.createServer((req, res) => {
    if (req.url.startsWith('/cors')) {
      const origin = req.headers.origin ?? '';
      res.setHeader('Access-Control-Allow-Origin', origin);
      res.setHeader('Access-Control-Allow-Credentials', 'true');
      res.setHeader('Access-Control-Allow-Headers', 'Authorization, Content-Type, X-Enterprise-Id');
      res.setHeader('Access-Control-Allow-Methods', 'GET, POST, PATCH, DELETE, OPTIONS');
      res.setHeader('Vary', 'Origin');
      if (req.method === 'OPTIONS') { res.writeHead(204); res.end(); return; }
      let body = '';
      req.on('data', (d) => { body += d; });
      req.on('end', () => {
        res.setHeader('Content-Type', 'application/json');
        res.end(JSON.stringify({ origin, method: req.method, authorization: req.headers.authorization ?? null,
                                 enterprise: req.headers['x-enterprise-id'] ?? null, body }));
      });
      return;
    }
    res.setHeader('Content-Type', 'text/html; charset=utf-8');
    res.end(page);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

async function mainScenario(server) {
  console.log('bridge, events, single instance, deep links and fitting (real corvex-supply, development switch)');
  const h = makeHome('main');
  const devUrl = `http://127.0.0.1:${server.address().port}/`;
  const first = start(shellBin, h, [`corvex-supply://handoff?ticket=${T0}`, `--handoff=${ticket('a')}`],
                      { CORVEX_SUPPLY_DEV_URL: devUrl });
  const ready = await waitFor('the page to report ready', () => readReports(h).find((r) => r.event === 'ready'));
  eq(ready.origin, devUrl.replace(/\/$/, ''), 'page loaded from the development switch URL');
  eq(ready.version, { ok: true, value: '0.1.4' }, 'app_version');
  eq(ready.links, { ok: true, value: [`corvex-supply://handoff?ticket=${T0}`] }, 'deep_link_get_current: launch links of our scheme only');
  eq(ready.sso0, { ok: true, value: [] }, 'take_pending_sso_results on an empty queue');
  eq(ready.handoffs0, { ok: true, value: [T0] }, 'launch link queued without announcement; --handoff= of the first start ignored');
  eq(ready.read0, { ok: true, value: null }, 'read_session_credential on a clean runtime dir');
  check(!ready.unknown.ok && String(ready.unknown.error).includes('unknown command'), 'unknown command refused', ready.unknown);
  check(!ready.fraction.ok && ready.fraction.error !== 'session changed', 'expiresAt 1.5 refused by the bridge', ready.fraction);
  check(!ready.missing.ok, 'missing required arguments refused', ready.missing);
  eq(ready.write, { ok: true, value: null }, 'write_session_credential with the empty guard');
  check(ready.read1.ok && ready.read1.value.accessToken === 'page-at' && ready.read1.value.userKey === 'page-user:org-page'
        && ready.read1.value.loggedOut === false, 'read after write returns the view', ready.read1);
  eq(ready.staleGuard, { ok: false, error: 'session changed' }, 'stale guard refused with "session changed"');
  eq(ready.clear, { ok: true, value: null }, 'clear_session_credential');
  check(ready.read2.ok && ready.read2.value.loggedOut === true && ready.read2.value.updatedBy === 'logout',
        'read after clear returns the sign-out view', ready.read2);
  check(!ready.openRefused.ok, 'open_external refuses file: links', ready.openRefused);
  eq(ready.bridgeErrors, ['[corvex] invalid bridge message: not JSON text', '[corvex] invalid bridge message: not JSON text',
                          '[corvex] invalid bridge message: not from the application page'], 'raw bridge input refused clearly');

  const opened = await waitFor('the default handler to be asked for both links', () => {
    const lines = fs.existsSync(h.opened) ? fs.readFileSync(h.opened, 'utf8').split('\n').filter(Boolean) : [];
    return lines.length >= 2 ? lines : null;
  }).catch(() => (fs.existsSync(h.opened) ? fs.readFileSync(h.opened, 'utf8').split('\n').filter(Boolean) : []));
  eq(opened.slice().sort(), ['https://example.com/blank-link', 'https://example.com/new-window'],
     'target=_blank link and window.open go to the default handler, nothing else');
  eq(ready.hashAfterInPageClick, '#in-page', 'an in-page link stays in the web view');
  const downloads = path.join(h.dir, 'Downloads');
  const saved = await waitFor('two saved files', () => {
    const files = ['采购订单.csv', '采购订单 (1).csv'].map((f) => path.join(downloads, f));
    if (!files.every((f) => fs.existsSync(f))) return null;
    const texts = files.map((f) => fs.readFileSync(f, 'utf8'));
    return texts.every((t) => t.endsWith('"\n')) ? texts : null;
  }).catch(() => (fs.existsSync(downloads) ? fs.readdirSync(downloads) : []));
  eq(saved, ['\ufeff"export"\n"first"\n', '\ufeff"export"\n"second"\n'],
     'downloads keep the page\'s file name (Chinese included) and never overwrite');

  // The window: fitted to the 1280 x 720 screen and shown.
  const id = await waitFor('the main window', () => xdotool('search', '--onlyvisible', '--name', '^Corvex Supply').split('\n')[0]);
  const title = xdotool('getwindowname', id);
  eq(title, 'Corvex Supply — 供应链管理', 'window title');
  const geo = Object.fromEntries(xdotool('getwindowgeometry', '--shell', id).split('\n').map((l) => l.split('=')));
  const [sw, sh] = xdotool('getdisplaygeometry').split(' ').map(Number);
  const [x, y, w, hh] = [geo.X, geo.Y, geo.WIDTH, geo.HEIGHT].map(Number);
  check(x >= 0 && y >= 0 && x + w <= sw && y + hh <= sh, 'outer frame lies inside the screen', { x, y, w, h: hh, sw, sh });
  eq({ x, y, w, h: hh }, { x: 64, y: 36, w: 1152, h: 648 }, 'fitted to 90% of the 1280 x 720 work area and centred');

  // A write from outside reaches the page: session changed, then identity changed.
  const outside = spawnSync(sessionCli, ['write'], {
    env: h.env, encoding: 'utf8',
    input: JSON.stringify({ accessToken: 'cli-at', refreshToken: 'cli-rt', expiresAt: 4102444800000, orgId: 'org-9',
                            userKey: 'cli-user:org-9', scopes: [], updatedBy: 'corvex-session' }),
  });
  eq(outside.status, 0, 'corvex-session write from outside');
  await waitFor('corvex-identity-changed for the outside user', () =>
    readReports(h).some((r) => r.event === 'event' && r.name === 'corvex-identity-changed' && r.payload === 'cli-user:org-9'));
  const events = readReports(h).filter((r) => r.event === 'event');
  const at = events.findIndex((r) => r.name === 'corvex-identity-changed' && r.payload === 'cli-user:org-9');
  eq(events[at - 1] && { name: events[at - 1].name, payload: events[at - 1].payload },
     { name: 'corvex-session-changed', payload: null }, 'corvex-session-changed comes right before corvex-identity-changed');
  eq(events[at].unlistenedCalls, 0, 'an unlistened handler is not called');

  // Hostile or broken peers on the instance socket get an error and do not stall the instance.
  const sockPath = path.join(h.runtime, 'corvex-supply.instance.sock');
  const stalled = net.createConnection(sockPath);  // connects and never sends anything
  eq(await talk(sockPath, 'not json'), 'error: malformed launch message\n', 'instance socket refuses a malformed message');
  eq(await talk(sockPath, JSON.stringify({ args: 'x' })), 'error: malformed launch message\n', 'instance socket refuses args that are not a list');
  eq(await talk(sockPath, 'x'.repeat(1100000)), 'error: message too large\n', 'instance socket refuses an oversized message');

  // A second start hands over an SSO link and a ticket and exits 0; one process remains.
  const sso = 'corvex-supply://sso/result?code=abc&state=xyz';
  const second = start(shellBin, h, [sso, `--handoff=${ticket('b')}`, 'ignored-argument'], { CORVEX_SUPPLY_DEV_URL: devUrl });
  eq(await second.exited, { code: 0, signal: null }, 'second start exits 0');
  eq(countProcesses(shellBin), 1, 'one corvex-supply process remains');
  stalled.destroy();
  check(first.exitCode === null, 'the first instance is still running');
  const got = await waitFor('both events and both drained items', () => {
    const rs = readReports(h);
    const ev = (name) => rs.find((r) => r.event === 'event' && r.name === name);
    const drained = rs.filter((r) => r.event === 'drain');
    const ssoDrained = drained.flatMap((d) => d.sso);
    const ticketsDrained = drained.flatMap((d) => d.handoffs);
    if (!ev('sso-result') || !ev('launcher-handoff') || !ev('deep-link://new-url')) return null;
    if (!ssoDrained.length || !ticketsDrained.length) return null;
    return { sso: ev('sso-result').payload, handoff: ev('launcher-handoff').payload, newUrl: ev('deep-link://new-url').payload,
             ssoDrained, ticketsDrained };
  });
  eq(got.sso, 'code=abc&state=xyz', 'sso-result event carries the query as written');
  eq(got.handoff, ticket('b'), 'launcher-handoff event carries the ticket');
  eq(got.newUrl, [sso], 'deep-link://new-url carries the list of links of our scheme');
  eq(got.ssoDrained, ['code=abc&state=xyz'], 'take_pending_sso_results drains the SSO result');
  eq(got.ticketsDrained, [ticket('b')], 'take_pending_launcher_handoffs drains the ticket');

  // The desktop entry makes the system hand corvex-supply: links to the binary (a second start).
  const installed = spawnSync(path.join(here, '..', 'install-desktop-entry'), [shellBin], { env: h.env, encoding: 'utf8' });
  eq(installed.status, 0, 'install-desktop-entry');
  const gio = spawnSync('gio', ['open', 'corvex-supply://sso/result?via=desktop-entry'],
                        { env: { ...h.env, CORVEX_SUPPLY_DEV_URL: devUrl }, encoding: 'utf8' });
  eq(gio.status, 0, 'gio open of a corvex-supply: link');
  const viaEntry = await waitFor('the link opened through the desktop entry', () => readReports(h).some(
    (r) => r.event === 'event' && r.name === 'sso-result' && r.payload === 'via=desktop-entry')).catch(() => false);
  check(viaEntry, 'a corvex-supply: link opened by the system reaches the running instance');
  await waitFor('the launched second start to exit', () => countProcesses(shellBin) === 1);
  eq(countProcesses(shellBin), 1, 'still one corvex-supply process');

  // A crashed first instance leaves its socket behind; the next start takes over.
  first.kill('SIGKILL');
  await first.exited;
  check(fs.existsSync(path.join(h.runtime, 'corvex-supply.instance.sock')), 'a crashed instance leaves a stale socket');
  fs.rmSync(h.report, { force: true });
  const third = start(shellBin, h, [], { CORVEX_SUPPLY_DEV_URL: devUrl });
  await waitFor('a new first instance after the crash', () => readReports(h).find((r) => r.event === 'ready'));
  const fourth = start(shellBin, h, [], { CORVEX_SUPPLY_DEV_URL: devUrl });
  eq(await fourth.exited, { code: 0, signal: null }, 'a later start reaches the new first instance and exits 0');
  third.kill('SIGTERM');
  await third.exited;
}

async function schemeScenario(server) {
  console.log('asset scheme: origin, MIME types, index fallback, CORS fetch to 127.0.0.1');
  const h = makeHome('scheme');
  const port = server.address().port;
  const child = start(schemeBin, h, [`corvex-supply://business/probe?port=${port}`]);
  const r = await waitFor('the scheme page report', () => readReports(h).find((x) => x.event === 'scheme'));
  eq(r.origin, 'corvex://app', 'page origin');
  eq(r.href, 'corvex://app/index.html', 'start page');
  eq(r.secureContext, true, 'the asset scheme is a secure context');
  eq(r.subtleCrypto, true, 'Web Crypto is available');
  eq(r.cssApplied, 'rgb(1, 2, 3)', 'style sheet served as text/css and applied');
  eq(r.jsonType, 'application/json; charset=utf-8', 'JSON served with its MIME type');
  eq(r.json, { served: 'from the asset table', text: '供应链管理' }, 'brotli-compressed asset decoded');
  eq([r.fallbackStatus, r.fallbackType, r.fallbackIsIndex], [200, 'text/html; charset=utf-8', true], 'unknown path answers index.html');
  check(r.corsStatus === 200 && r.cors && r.cors.origin === 'corvex://app' && r.cors.authorization === 'Bearer test'
        && r.cors.enterprise === 'org-1', 'credentialed CORS fetch to http://127.0.0.1 with Origin corvex://app', r);
  eq(r.storedBefore, null, 'web storage starts empty');
  child.kill('SIGTERM');
  eq(await child.exited, { code: 0, signal: null }, 'SIGTERM ends the shell in order (exit 0)');
  check(!fs.existsSync(path.join(h.runtime, 'corvex-supply.instance.sock')), 'an orderly exit removes the instance socket');

  // Web storage of the corvex://app origin survives a restart (the page keeps its tokens there).
  fs.rmSync(h.report, { force: true });
  const again = start(schemeBin, h, [`corvex-supply://business/probe?port=${port}`]);
  const r2 = await waitFor('the scheme page report after a restart', () => readReports(h).find((x) => x.event === 'scheme'));
  eq(r2.storedBefore, 'kept', 'web storage of corvex://app persists across restarts');
  again.kill('SIGTERM');
  await again.exited;
}

// A 2560 x 1440 screen at scale 2: the fitter's physical pixels must map onto GTK's logical ones.
async function scaleScenario() {
  console.log('window fitting at scale factor 2 (GDK_SCALE=2 on its own 2560 x 1440 screen)');
  const h = makeHome('scale2');
  const script = `"$0" & p=$!
id=$(timeout 20 xdotool search --sync --onlyvisible --name '^Corvex Supply' | head -1)
xdotool getwindowgeometry --shell "$id"
kill -TERM $p; wait $p`;
  const r = spawnSync('xvfb-run', ['-a', '-s', '-screen 0 2560x1440x24 -nolisten tcp', 'sh', '-c', script, shellBin],
                      { env: { ...h.env, GDK_SCALE: '2' }, encoding: 'utf8', timeout: 40000 });
  const geo = Object.fromEntries(r.stdout.split('\n').filter((l) => l.includes('=')).map((l) => l.split('=')));
  // Physical work area 2560 x 1440, page 2560 x 1600: capped to 90%, centred, in device pixels.
  eq([geo.X, geo.Y, geo.WIDTH, geo.HEIGHT].map(Number), [128, 72, 2304, 1296], 'fitted in physical pixels at scale 2');
}

async function fatalScenario() {
  console.log('fatal start-up errors');
  const h = makeHome('fatal');
  const bad = start(shellBin, h, [], { CORVEX_SUPPLY_DEV_URL: 'http://example.com/' });
  const r1 = await bad.exited;
  check(r1.code === 1 && bad.stderrText.startsWith('Corvex Supply: CORVEX_SUPPLY_DEV_URL'), 'bad development URL: message and exit 1',
        { ...r1, stderr: bad.stderrText });
  const env = { ...h.env };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  const noDisplay = spawnSync(shellBin, [], { env, encoding: 'utf8' });
  check(noDisplay.status === 1 && noDisplay.stderr.startsWith('Corvex Supply: cannot open a display'),
        'no display: message naming the application, exit 1', { status: noDisplay.status, stderr: noDisplay.stderr });
  const written = fs.readdirSync(h.runtime).filter((f) => f.startsWith('corvex-session'));
  eq(written, [], 'nothing written to the session files');
}

const server = await startServer();
let crashed = null;
try {
  await fatalScenario();
  await mainScenario(server);
  await schemeScenario(server);
  await scaleScenario();
} catch (e) {
  crashed = e;
} finally {
  for (const c of children) c.kill('SIGKILL');
  server.close();
}
if (crashed) {
  failures += 1;
  console.log(`  FAIL  ${crashed.message}`);
  for (const c of [...children]) if (c.stderrText) console.log(c.stderrText);
}
if (failures === 0) {
  try {
    fs.rmSync(root, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  } catch (e) {
    console.log(`(could not remove ${root}: ${e.code})`);
  }
}
else console.log(`scratch files kept in ${root}`);
console.log(`shell tests: ${passes} passed, ${failures} failed`);
process.exit(failures === 0 ? 0 : 1);
