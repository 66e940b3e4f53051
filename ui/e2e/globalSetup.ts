// Starts corvex-suite-server on a free port with a fresh database, serving the built page, and
// creates the accounts the tests use through the server's own API.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { type E2eEnv, kEnvVar } from './env';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '..', '..');
export const kStateFile = path.join(here, '.state', 'server.json');

function serverBinary(): string {
  const candidates = [
    process.env.CORVEX_SERVER_BIN,
    path.join(root, 'build', 'bin', 'corvex-suite-server'),
    path.join(root, 'build-ui', 'bin', 'corvex-suite-server'),
    path.join(root, 'build-server', 'bin', 'corvex-suite-server'),
  ].filter((c): c is string => !!c);
  const found = candidates.find((c) => fs.existsSync(c));
  if (!found) throw new Error(`corvex-suite-server not found (looked at ${candidates.join(', ')}); build it first`);
  return found;
}

function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.unref();
    s.on('error', reject);
    s.listen(0, '127.0.0.1', () => {
      const port = (s.address() as net.AddressInfo).port;
      s.close(() => resolve(port));
    });
  });
}

async function waitUp(base: string, child: { exitCode: number | null }, log: () => string): Promise<void> {
  const until = Date.now() + 20_000;
  while (Date.now() < until) {
    if (child.exitCode != null) throw new Error(`corvex-suite-server exited with ${child.exitCode}:\n${log()}`);
    try {
      const res = await fetch(`${base}/api/v1/auth/sso/enforce-status?company=x`);
      if (res.ok) return;
    } catch {
      // not listening yet
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`corvex-suite-server did not answer within 20 s:\n${log()}`);
}

async function call(base: string, p: string, body: unknown, token?: string): Promise<Record<string, unknown>> {
  const res = await fetch(base + '/api/v1' + p, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', ...(token ? { Authorization: `Bearer ${token}` } : {}) },
    body: JSON.stringify(body),
  });
  const text = await res.text();
  if (!res.ok) throw new Error(`POST ${p} → ${res.status}: ${text}`);
  return JSON.parse(text) as Record<string, unknown>;
}

export default async function globalSetup(): Promise<void> {
  // CORVEX_E2E_DIST lets a developer test a page built elsewhere (e.g. a private build directory).
  const dist = process.env.CORVEX_E2E_DIST || path.join(root, 'assets', 'dist');
  if (!fs.existsSync(path.join(dist, 'index.html'))) throw new Error(`${dist}/index.html is missing: run "npm run build" first`);
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'corvex-e2e-'));
  const port = await freePort();
  const base = `http://127.0.0.1:${port}`;
  const env: E2eEnv = {
    baseUrl: base,
    company: 'Acme Supply',
    admin: { username: 'admin', password: 'Admin-pass-1' },
    buyer: { username: 'buyer', password: 'Buyer-pass-1', email: 'buyer@acme.test' },
    outsider: { username: 'outsider', password: 'Outsider-pass-1' },
    reader: { username: 'reader', password: 'Reader-pass-1' },
  };
  let output = '';
  fs.mkdirSync(path.dirname(kStateFile), { recursive: true });
  // Kept after the run (ignored by git) so that a server failure during the tests can be read.
  const logFile = path.join(path.dirname(kStateFile), 'server.log');
  const log = fs.openSync(logFile, 'w');
  // CORVEX_E2E_DB: another database for the server (./dev test walks the main paths once more on a
  // throwaway PostgreSQL database this way); by default a fresh SQLite file.
  const db = process.env.CORVEX_E2E_DB || path.join(tmp, 'suite.db');
  const child = spawn(serverBinary(), ['--listen', `127.0.0.1:${port}`, '--db', db, '--static', dist], {
    env: {
      ...process.env,
      HOME: tmp,
      CORVEX_ADMIN_COMPANY: env.company,
      CORVEX_ADMIN_USER: env.admin.username,
      CORVEX_ADMIN_PASSWORD: env.admin.password,
    },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const keep = (d: Buffer) => {
    output += d.toString();
    fs.writeSync(log, d);
  };
  child.stdout.on('data', keep);
  child.stderr.on('data', keep);
  child.on('exit', (code, signal) => fs.writeSync(log, `\n[e2e] corvex-suite-server exited: code ${code} signal ${signal}\n`));
  fs.writeFileSync(kStateFile, JSON.stringify({ pid: child.pid, tmp }));
  await waitUp(base, child, () => output);

  const admin = await call(base, '/auth/headless-login', {
    companyName: env.company,
    username: env.admin.username,
    password: env.admin.password,
    productId: 'supply',
  });
  const token = String(admin.access_token);
  await call(
    base,
    '/admin/users',
    // The colleague who walks every screen may take every business action (管理员 of the enterprise).
    { username: env.buyer.username, password: env.buyer.password, displayName: '采购员', email: env.buyer.email, products: ['supply'], role: 'admin' },
    token,
  );
  await call(base, '/admin/users', { username: env.outsider.username, password: env.outsider.password, products: [] }, token);
  await call(base, '/admin/users', { username: env.reader.username, password: env.reader.password, products: ['supply'], role: 'reader' }, token);

  process.env[kEnvVar] = JSON.stringify(env);
}
