// Sizes of the page as a person's window fetches it, from the build's manifest (its module graph):
//   sign-in  the entry file and everything it imports statically, with their styles
//   frame    sign-in plus the workspace chunk and its static imports, plus the first tab's screen
//   screens  each screen area chunk on its own, and what opening it adds to the frame
// Sizes are brotli at the highest quality (what the shell embeds, what a server would send).
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import zlib from 'node:zlib';

const here = path.dirname(fileURLToPath(import.meta.url));
const ui = path.resolve(here, '../../ui');
const kGoals = { signIn: 200, frame: 350, chunk: 120 };
// The first tab after sign-in.
const kFirstScreen = 'app/NotBuilt.tsx';

const out = fs.mkdtempSync(path.join(os.tmpdir(), 'corvex-page-size-'));
try {
  execFileSync('npx', ['vite', 'build', '--manifest', '--outDir', out, '--emptyOutDir', '--logLevel', 'error'], {
    cwd: ui,
    stdio: ['ignore', 'inherit', 'inherit'],
  });
  report(out);
} finally {
  fs.rmSync(out, { recursive: true, force: true });
}

function report(dir) {
  const manifest = JSON.parse(fs.readFileSync(path.join(dir, '.vite', 'manifest.json'), 'utf8'));
  const sizeCache = new Map();
  const br = (file) => {
    if (!sizeCache.has(file)) {
      const bytes = fs.readFileSync(path.join(dir, file));
      const packed = zlib.brotliCompressSync(bytes, { params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 11 } });
      sizeCache.set(file, { raw: bytes.length, br: packed.length });
    }
    return sizeCache.get(file);
  };
  // Files of a manifest entry and its static imports (what the browser fetches before it runs).
  const closure = (key, seen = new Set()) => {
    const e = manifest[key];
    if (!e || seen.has(key)) return seen;
    seen.add(key);
    for (const i of e.imports ?? []) closure(i, seen);
    return seen;
  };
  const filesOf = (keys) => {
    const files = new Set();
    for (const k of keys) {
      files.add(manifest[k].file);
      for (const c of manifest[k].css ?? []) files.add(c);
    }
    return files;
  };
  const total = (files) => [...files].reduce((s, f) => s + br(f).br, 0);
  const kb = (n) => (n / 1024).toFixed(1).padStart(7) + ' KB';
  const verdict = (n, goalKb) => (n <= goalKb * 1024 ? 'ok' : `OVER by ${kb(n - goalKb * 1024).trim()}`);

  const entryKey = Object.keys(manifest).find((k) => manifest[k].isEntry);
  const workspaceKey = Object.keys(manifest).find((k) => /app\/Workspace\.tsx$/.test(manifest[k].src ?? k));
  if (!entryKey || !workspaceKey) throw new Error('manifest lacks the entry or the workspace chunk');
  const signIn = filesOf(closure(entryKey));
  const frameKeys = closure(workspaceKey, closure(entryKey));
  const firstScreen = Object.keys(manifest).find((k) => k === kFirstScreen);
  if (firstScreen) closure(firstScreen, frameKeys);
  const frame = filesOf(frameKeys);

  console.log('page size (brotli q11), from the build manifest');
  console.log(`  sign-in screen: JS + CSS   ${kb(total(signIn))}  (${signIn.size} files; goal <= ${kGoals.signIn} KB: ${verdict(total(signIn), kGoals.signIn)})`);
  console.log(`  frame after sign-in, total ${kb(total(frame))}  (${frame.size} files; goal <= ${kGoals.frame} KB: ${verdict(total(frame), kGoals.frame)})`);

  console.log('  chunks fetched on demand (own size; what opening it adds to the frame):');
  let worst = 0;
  const dynamic = Object.keys(manifest).filter((k) => manifest[k].isDynamicEntry).sort();
  for (const key of dynamic) {
    const own = filesOf([key]);
    const adds = new Set([...filesOf(closure(key))].filter((f) => !frame.has(f)));
    const ownSize = total(own);
    worst = Math.max(worst, ownSize);
    const name = (manifest[key].src ?? key).replace(/^.*?(app|core|auth|screens)\//, '$1/');
    console.log(`    ${name.padEnd(36)} ${kb(ownSize)}   +${kb(total(adds)).trim()}   ${verdict(ownSize, kGoals.chunk)}`);
  }
  const shared = Object.keys(manifest).filter((k) => !manifest[k].isEntry && !manifest[k].isDynamicEntry && !frame.has(manifest[k].file));
  for (const key of shared.sort()) {
    const size = total(filesOf([key]));
    worst = Math.max(worst, size);
    console.log(`    shared: ${manifest[key].file.padEnd(28)} ${kb(size)}   ${verdict(size, kGoals.chunk)}`);
  }
  console.log(`  largest chunk loaded on demand ${kb(worst)}  (goal <= ${kGoals.chunk} KB: ${verdict(worst, kGoals.chunk)})`);
  const locales = (lang, names) => names.reduce((s, ns) => s + br(`locales/${lang}/${ns}.json`).br, 0);
  console.log(`  texts fetched for the sign-in screen (zh-CN): ${kb(locales('zh-CN', ['auth', 'supply-common'])).trim()}`);
}
