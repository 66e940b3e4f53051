/// <reference types="vitest/config" />
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import react from '@vitejs/plugin-react';
import { defineConfig, type Plugin } from 'vite';

const here = path.dirname(fileURLToPath(import.meta.url));
const localesDir = path.join(here, 'locales');

// The translation files live in ui/locales/<lang>/<ns>.json; the page loads them at run time from
// /locales/<lang>/<ns>.json, so they are served by the dev server and copied into the build.
function translationFiles(): Plugin {
  const list = () =>
    fs.readdirSync(localesDir).flatMap((lang) =>
      fs
        .readdirSync(path.join(localesDir, lang))
        .filter((f) => f.endsWith('.json'))
        .map((f) => ({ lang, file: f, full: path.join(localesDir, lang, f) })),
    );
  return {
    name: 'corvex-translation-files',
    configureServer(server) {
      server.middlewares.use('/locales', (req, res, next) => {
        const rel = decodeURIComponent((req.url ?? '').split('?')[0]);
        const full = path.resolve(localesDir, '.' + rel);
        if (!full.startsWith(localesDir + path.sep) || !fs.existsSync(full)) return next();
        res.setHeader('Content-Type', 'application/json; charset=utf-8');
        res.end(fs.readFileSync(full));
      });
    },
    generateBundle() {
      for (const { lang, file, full } of list()) {
        const text = fs.readFileSync(full, 'utf8');
        try {
          JSON.parse(text);
        } catch (e) {
          this.error(`locales/${lang}/${file} is not valid JSON: ${(e as Error).message}`);
        }
        this.emitFile({ type: 'asset', fileName: `locales/${lang}/${file}`, source: text });
      }
    },
  };
}

// Libraries that only some screens use get a file of their own, so that the area importing one
// does not grow past its budget and another area sharing it does not carry the first area's code.
// The screens themselves are split by dynamic import (app/routes.tsx, one door per area).
// Only groups of installed libraries are configured: an explicit grouping also changes how the
// bundler cuts everything else, which costs the sign-in screen a few KB for nothing.
const kOwnChunks = [
  { name: 'charts', packages: ['echarts', 'zrender'] },
  { name: 'barcodes', packages: ['jsbarcode'] },
  { name: 'sheets', packages: ['xlsx', 'exceljs', 'papaparse'] },
]
  .filter((g) => g.packages.some((p) => fs.existsSync(path.join(here, 'node_modules', p))))
  .map((g) => ({ name: g.name, test: new RegExp(`[\\\\/]node_modules[\\\\/](${g.packages.join('|')})[\\\\/]`) }));

export default defineConfig({
  // Absolute: the shell serves the page at corvex://app/ and the suite server at its root, and both
  // answer deep paths such as /sso/result with index.html, whose assets must still resolve to /assets.
  base: '/',
  plugins: [react(), translationFiles()],
  build: {
    outDir: '../assets/dist',
    emptyOutDir: true,
    // Budgets are checked by bench/page-size (brotli); this only flags a file gone badly astray.
    chunkSizeWarningLimit: 900,
    rolldownOptions: kOwnChunks.length > 0 ? { output: { codeSplitting: { groups: kOwnChunks } } } : {},
  },
  server: {
    port: 5173,
    // During development the page talks to a local suite server through the dev server.
    proxy: { '/api': 'http://127.0.0.1:4200' },
  },
  test: {
    environment: 'jsdom',
    include: ['{app,auth,core,screens}/**/*.test.{ts,tsx}'],
    setupFiles: ['./core/testSetup.ts'],
    restoreMocks: true,
    // Component tests render the whole component kit; a busy machine needs more than the default 5 s.
    testTimeout: 20_000,
  },
});
