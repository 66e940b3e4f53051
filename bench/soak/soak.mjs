// A team's day, compressed: many colleagues against one real corvex-suite-server (not a test: it
// prints figures against their goals and asserts nothing; it exits non-zero only when the run
// itself could not be made or the server died).
//
// Each colleague signs in as a user of their own, keeps a notification stream open and, at a
// person's pace (one action every 2–5 s), lists, searches and edits products. Reported:
//   - failed requests (any non-2xx answer, network error, or a stream that closed by itself);
//   - p99 latency of the actions against the idle p50 of the same actions (measured first, in
//     the same run, by one client on the otherwise idle server);
//   - the server's VmRSS after the run against after the first minute;
//   - the server's open file descriptors after the clients left against before they came.
//
// usage: node bench/soak/soak.mjs BUILD_DIR [--minutes N] [--colleagues N] [--products N]
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '..', '..');

function parseArgs(argv) {
  const opts = { build: path.join(root, 'build'), minutes: 10, colleagues: 50, products: 5000 };
  const numeric = { '--minutes': 'minutes', '--colleagues': 'colleagues', '--products': 'products' };
  for (let i = 0; i < argv.length; ++i) {
    const a = argv[i];
    if (numeric[a]) {
      const v = Number(argv[++i]);
      if (!Number.isFinite(v) || v <= 0) throw new Error(`${a} needs a positive number`);
      opts[numeric[a]] = v;
    } else if (a === '-h' || a === '--help') {
      console.log('usage: bench/soak/soak [BUILD_DIR] [--minutes N] [--colleagues N] [--products N]');
      process.exit(0);
    } else if (!a.startsWith('-')) {
      opts.build = path.resolve(a);
    } else {
      throw new Error(`unknown option ${a}`);
    }
  }
  return opts;
}

const opts = parseArgs(process.argv.slice(2));
const server = process.env.CORVEX_SERVER_BIN ?? path.join(opts.build, 'bin', 'corvex-suite-server');
const company = 'Soak Co';
const admin = { user: 'admin', password: 'Soak-pass-1' };
const colleaguePassword = 'Colleague-pass-1';
const keywords = ['台灯', '马克杯', 'BP-00012', 'Lumio', '保温', 'B000000', '数据线 1', 'Voltra', '灯带 3'];

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const between = (lo, hi) => lo + Math.random() * (hi - lo);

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

function quantile(xs, q) {
  if (xs.length === 0) return NaN;
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.max(0, Math.ceil(s.length * q) - 1))];
}

// ---- a client with connections of its own (so leaving really closes them) -----------------------

class Client {
  constructor(port) {
    this.port = port;
    this.agent = new http.Agent({ keepAlive: true, maxSockets: 4 });
    this.token = '';
    this.ent = '';
    this.streams = new Set();
  }

  headers(extra = {}) {
    const h = { ...extra };
    if (this.token) h.authorization = `Bearer ${this.token}`;
    if (this.ent) h['x-enterprise-id'] = this.ent;
    return h;
  }

  // → { status, json, ms } ; a network error → status 0.
  request(method, p, body) {
    const payload = body === undefined ? undefined : Buffer.from(JSON.stringify(body));
    const headers = this.headers(payload ? { 'content-type': 'application/json', 'content-length': payload.length } : {});
    const t0 = performance.now();
    return new Promise((resolve) => {
      const req = http.request({ host: '127.0.0.1', port: this.port, method, path: `/api/v1${p}`, headers, agent: this.agent }, (res) => {
        const chunks = [];
        res.on('data', (c) => chunks.push(c));
        res.on('end', () => {
          const text = Buffer.concat(chunks).toString('utf8');
          let json = null;
          try {
            json = text ? JSON.parse(text) : null;
          } catch {
            json = null;
          }
          resolve({ status: res.statusCode, json, text, ms: performance.now() - t0 });
        });
        res.on('error', (e) => resolve({ status: 0, json: null, text: String(e), ms: performance.now() - t0 }));
      });
      req.on('error', (e) => resolve({ status: 0, json: null, text: String(e), ms: performance.now() - t0 }));
      req.setTimeout(60_000, () => req.destroy(new Error('no answer in 60 s')));
      if (payload) req.write(payload);
      req.end();
    });
  }

  async signIn(username, password) {
    const r = await this.request('POST', '/auth/headless-login', { companyName: company, username, password, productId: 'supply' });
    if (r.status === 200) {
      this.token = r.json.access_token;
      this.ent = r.json.org_id;
    }
    return r;
  }

  // Opens the notification stream; `onEnd(reason)` is called if it ends while not being closed.
  openStream(onEvent, onEnd) {
    return new Promise((resolve) => {
      // A server that cannot take one more stream may never answer; give up after 30 s.
      const timer = setTimeout(() => req.destroy(new Error('no answer in 30 s')), 30_000);
      const req = http.get({ host: '127.0.0.1', port: this.port, path: '/api/v1/notifications/stream', headers: this.headers({ accept: 'text/event-stream' }), agent: false }, (res) => {
        clearTimeout(timer);
        const stream = { req, closing: false };
        if (res.statusCode !== 200) {
          res.resume();
          resolve({ ok: false, status: res.statusCode });
          return;
        }
        this.streams.add(stream);
        res.setEncoding('utf8');
        res.on('data', (chunk) => onEvent(chunk));
        const ended = (why) => {
          this.streams.delete(stream);
          if (!stream.closing) onEnd(why);
        };
        res.on('end', () => ended('closed by the server'));
        res.on('error', (e) => ended(String(e)));
        resolve({ ok: true, status: 200 });
      });
      req.on('error', (e) => {
        clearTimeout(timer);
        resolve({ ok: false, status: 0, error: String(e) });
      });
    });
  }

  leave() {
    for (const s of this.streams) {
      s.closing = true;
      s.req.destroy();
    }
    this.streams.clear();
    this.agent.destroy();
  }
}

// ---- the server's process facts -----------------------------------------------------------------

// NaN (and zero counts) once the process is gone; the run reports that the server died.
function vmRssKb(pid) {
  try {
    const m = /VmRSS:\s+(\d+) kB/.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'));
    return m ? Number(m[1]) : NaN;
  } catch {
    return NaN;
  }
}
function openFds(pid) {
  try {
    return fs.readdirSync(`/proc/${pid}/fd`).length;
  } catch {
    return NaN;
  }
}
// Descriptors by kind: client connections are sockets; the database pool opens its files lazily
// and keeps them, which is not a leak.
function fdKinds(pid) {
  const kinds = { socket: 0, database: 0, other: 0 };
  let fds = [];
  try {
    fds = fs.readdirSync(`/proc/${pid}/fd`);
  } catch {
    return kinds;
  }
  for (const fd of fds) {
    let target = '';
    try {
      target = fs.readlinkSync(`/proc/${pid}/fd/${fd}`);
    } catch {
      continue;  // closed meanwhile
    }
    if (target.startsWith('socket:')) kinds.socket++;
    else if (/suite\.db(-wal|-shm|-journal)?$/.test(target)) kinds.database++;
    else kinds.other++;
  }
  return kinds;
}
const showKinds = (k) => `${k.socket} sockets, ${k.database} database, ${k.other} other`;

// ---- what a colleague does ----------------------------------------------------------------------

class Tally {
  constructor() {
    this.latencies = { list: [], search: [], edit: [] };
    this.counts = {};
    this.failures = [];
    this.events = 0;
  }
  record(kind, r) {
    this.counts[kind] = (this.counts[kind] ?? 0) + 1;
    if (r.status < 200 || r.status >= 300) {
      this.failures.push(`${kind}: ${r.status} ${String(r.text).slice(0, 160)}`);
      return false;
    }
    if (this.latencies[kind]) this.latencies[kind].push(r.ms);
    return true;
  }
  fail(kind, why) {
    this.counts[kind] = (this.counts[kind] ?? 0) + 1;
    this.failures.push(`${kind}: ${why}`);
  }
}

async function act(client, tally, state, n) {
  const roll = Math.random();
  if (roll < 0.4 || state.rows.length === 0) {
    const r = await client.request('POST', '/supply/material/list', { page: 1 + Math.floor(Math.random() * 5), pageSize: 20, includeDeleted: false });
    if (tally.record('list', r) && Array.isArray(r.json?.rows ?? r.json?.data?.rows ?? r.json)) {
      state.rows = (r.json.rows ?? r.json.data?.rows ?? r.json).filter((row) => row && row.id);
    }
  } else if (roll < 0.7) {
    const search = keywords[Math.floor(Math.random() * keywords.length)];
    tally.record('search', await client.request('POST', '/supply/material/list', { page: 1, pageSize: 20, includeDeleted: false, search }));
  } else {
    const row = state.rows[Math.floor(Math.random() * state.rows.length)];
    tally.record('edit', await client.request('PATCH', `/supply/material/${encodeURIComponent(row.id)}`, { remark: `soak ${state.name} #${n}` }));
  }
}

async function colleague(port, name, tally, until) {
  const client = new Client(port);
  const state = { name, rows: [] };
  const signed = await client.signIn(name, colleaguePassword);
  tally.record('sign-in', signed);
  if (signed.status !== 200) return client;
  let streamOpen = false;
  const open = async () => {
    const s = await client.openStream(
      (chunk) => (tally.events += (chunk.match(/^data:/gm) ?? []).length),
      (why) => {
        streamOpen = false;
        tally.fail('stream', why);
      },
    );
    tally.counts['stream-open'] = (tally.counts['stream-open'] ?? 0) + 1;
    if (!s.ok) tally.failures.push(`stream-open: ${s.status} ${s.error ?? ''}`);
    streamOpen = s.ok;
  };
  await open();
  for (let n = 1; Date.now() < until; ++n) {
    await sleep(between(2000, 5000));
    if (Date.now() >= until) break;
    if (!streamOpen) await open();  // a person's page reconnects; the drop is already counted
    await act(client, tally, state, n);
  }
  return client;
}

// ---- the run --------------------------------------------------------------------------------------

async function main() {
  if (!fs.existsSync(server)) {
    console.log(`bench-soak: skipped (server not built: ${server})`);
    return 0;
  }
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'corvex-soak-'));
  const port = await freePort();
  let log = '';
  const child = spawn(server, ['--listen', `127.0.0.1:${port}`, '--db', path.join(tmp, 'suite.db'), '--seed', `bench-products=${opts.products}`], {
    env: { ...process.env, HOME: tmp, CORVEX_ADMIN_COMPANY: company, CORVEX_ADMIN_USER: admin.user, CORVEX_ADMIN_PASSWORD: admin.password },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  child.stdout.on('data', (d) => (log = (log + d).slice(-20000)));
  child.stderr.on('data', (d) => (log = (log + d).slice(-20000)));
  const pid = child.pid;
  const died = () => child.exitCode != null || child.signalCode != null;
  try {
    const probe = new Client(port);
    for (const t0 = Date.now(); ; await sleep(200)) {
      if (died()) throw new Error(`server exited (${child.exitCode ?? child.signalCode}):\n${log}`);
      if (Date.now() - t0 > 300_000) throw new Error(`server not up after 300 s:\n${log}`);
      if ((await probe.request('GET', '/auth/sso/enforce-status?company=x')).status === 200) break;
    }
    probe.leave();
    console.log(`bench-soak: server up (pid ${pid}, ${opts.products} products); ${opts.colleagues} colleagues for ${opts.minutes} min`);

    // The administrator adds the colleagues, then measures the idle baseline alone.
    const boss = new Client(port);
    const bossIn = await boss.signIn(admin.user, admin.password);
    if (bossIn.status !== 200) throw new Error(`administrator sign-in failed: ${bossIn.status} ${bossIn.text}`);
    const names = [];
    for (let i = 1; i <= opts.colleagues; ++i) {
      const name = `soak${String(i).padStart(3, '0')}`;
      const r = await boss.request('POST', '/admin/users', { username: name, password: colleaguePassword, displayName: `同事 ${i}`, email: `${name}@example.com`, products: ['supply'], role: 'buyer' });
      if (r.status !== 201) throw new Error(`adding ${name} failed: ${r.status} ${r.text}`);
      names.push(name);
    }
    const idle = new Tally();
    const idleState = { name: 'idle', rows: [] };
    for (let i = 0; i < 300; ++i) await act(boss, idle, idleState, i);
    if (idle.failures.length) throw new Error(`idle baseline failed: ${idle.failures.slice(0, 3).join('; ')}`);
    // The database pool opens its connections as concurrent requests need them and keeps them:
    // fill it before counting descriptors, so that "back to start" is about what clients leave.
    const crowd = new Client(port);
    crowd.token = boss.token;
    crowd.ent = boss.ent;
    crowd.agent = new http.Agent({ keepAlive: false, maxSockets: 32 });
    await Promise.all(Array.from({ length: 32 }, () => crowd.request('POST', '/supply/material/list', { page: 1, pageSize: 20, includeDeleted: false, search: '杯' })));
    crowd.leave();
    boss.leave();
    const idleAll = [...idle.latencies.list, ...idle.latencies.search, ...idle.latencies.edit];
    const idleP50 = quantile(idleAll, 0.5);
    await sleep(1000);
    const fdStart = openFds(pid);
    const kindsStart = fdKinds(pid);
    const rssStart = vmRssKb(pid);

    // The day.
    const tally = new Tally();
    const t0 = Date.now();
    const until = t0 + opts.minutes * 60_000;
    const rssSamples = [];
    let rssFirstMinute = NaN;
    let fdPeak = fdStart;
    const sampler = setInterval(() => {
      if (died()) return;
      const rss = vmRssKb(pid);
      rssSamples.push(rss);
      fdPeak = Math.max(fdPeak, openFds(pid));
      if (Number.isNaN(rssFirstMinute) && Date.now() - t0 >= 60_000) rssFirstMinute = rss;
    }, 1000);
    const progress = setInterval(() => {
      const done = Object.entries(tally.counts).map(([k, v]) => `${k} ${v}`).join(', ');
      console.log(`bench-soak: ${((Date.now() - t0) / 60000).toFixed(1)} min: ${done}; ${tally.failures.length} failed; VmRSS ${vmRssKb(pid)} kB; fds ${openFds(pid)}`);
    }, 60_000);
    // Colleagues arrive over the first few seconds, as people do.
    const clients = await Promise.all(
      names.map(async (name, i) => {
        await sleep((i * 3000) / names.length);
        return colleague(port, name, tally, until);
      }),
    );
    clearInterval(progress);
    const rssEnd = vmRssKb(pid);
    if (Number.isNaN(rssFirstMinute)) rssFirstMinute = rssSamples[0] ?? rssStart;

    // Everyone leaves; the server has a while to notice and let go.
    for (const c of clients) c.leave();
    let fdAfter = openFds(pid);
    let kindsAfter = fdKinds(pid);
    for (const tLeave = Date.now(); kindsAfter.socket > kindsStart.socket && Date.now() - tLeave < 30_000; await sleep(250)) {
      kindsAfter = fdKinds(pid);
    }
    fdAfter = openFds(pid);
    clearInterval(sampler);
    const rssAfterLeave = vmRssKb(pid);
    if (died()) throw new Error(`server died during the run:\n${log}`);

    // ---- report ----
    const all = [...tally.latencies.list, ...tally.latencies.search, ...tally.latencies.edit];
    const p99 = quantile(all, 0.99);
    const actions = all.length + tally.failures.filter((f) => /^(list|search|edit):/.test(f)).length;
    const fmt = (x) => `${x.toFixed(1)} ms`;
    const verdict = (ok) => (ok ? 'met' : 'MISSED');
    console.log('');
    console.log(`bench-soak: ${opts.colleagues} colleagues, ${opts.minutes} min, ${actions} actions, ${tally.events} stream events received`);
    for (const kind of ['list', 'search', 'edit']) {
      const xs = tally.latencies[kind];
      if (xs.length === 0) {
        console.log(`  ${kind.padEnd(7)} n=    0  (idle p50 ${fmt(quantile(idle.latencies[kind], 0.5))})`);
        continue;
      }
      console.log(`  ${kind.padEnd(7)} n=${String(xs.length).padStart(5)}  p50 ${fmt(quantile(xs, 0.5))}  p99 ${fmt(quantile(xs, 0.99))}  max ${fmt(Math.max(...xs, 0))}  (idle p50 ${fmt(quantile(idle.latencies[kind], 0.5))})`);
    }
    const failed = tally.failures.length;
    console.log(`  failed requests:           ${failed} of ${Object.values(tally.counts).reduce((a, b) => a + b, 0)}  (goal 0: ${verdict(failed === 0)})`);
    for (const f of tally.failures.slice(0, 10)) console.log(`    ${f}`);
    if (all.length === 0) console.log(`  p99 vs idle p50:           no action succeeded (idle p50 ${fmt(idleP50)})  (goal <= 10x: MISSED)`);
    else console.log(`  p99 vs idle p50:           ${fmt(p99)} / ${fmt(idleP50)} = ${(p99 / idleP50).toFixed(2)}x  (goal <= 10x: ${verdict(p99 / idleP50 <= 10)})`);
    console.log(`  VmRSS end vs first minute: ${rssEnd} / ${rssFirstMinute} kB = ${(rssEnd / rssFirstMinute).toFixed(3)}x  (goal <= 1.2x: ${verdict(rssEnd / rssFirstMinute <= 1.2)}; before the colleagues ${rssStart} kB, after they left ${rssAfterLeave} kB)`);
    console.log(`  open fds after leaving:    ${fdAfter} (before ${fdStart}, peak ${fdPeak})  (goal back to start: ${verdict(fdAfter <= fdStart)})`);
    console.log(`    before: ${showKinds(kindsStart)}; after: ${showKinds(kindsAfter)}  (sockets back to start: ${verdict(kindsAfter.socket <= kindsStart.socket)})`);
    return 0;
  } finally {
    child.kill('SIGTERM');
    await new Promise((r) => {
      if (died()) return r();
      const t = setTimeout(() => {
        child.kill('SIGKILL');
        r();
      }, 5000);
      child.on('exit', () => {
        clearTimeout(t);
        r();
      });
    });
    fs.rmSync(tmp, { recursive: true, force: true });
  }
}

main().then(
  (code) => process.exit(code),
  (e) => {
    console.error(`bench-soak: ${e.stack ?? e}`);
    process.exit(1);
  },
);
