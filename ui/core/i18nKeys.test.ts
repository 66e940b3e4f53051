// Every text the page looks up under a namespace must exist in both languages' files: a key that is
// only in zh-CN shows Chinese to an English user, one in neither shows the default in both.
import fs from 'node:fs';
import path from 'node:path';
import { describe, expect, it } from 'vitest';
import { namespaceOf } from '../app/frame/useNav';
import { kLanguages, kNamespaces } from './i18n';

const kRoot = path.resolve(__dirname, '..');
const kSourceDirs = ['app', 'auth', 'core', 'screens'];

// Hooks that hand out a lookup bound to one namespace: `const x = hook()` or `const { a, b } = hook()`.
const kBoundHooks: Record<string, Record<string, string>> = {
  useMaterialT: { '': 'supply-material' },
  useCommonT: { '': 'supply-common' },
  useWarehouseTexts: { tx: 'supply-warehouse', tc: 'supply-common' },
  usePurchaseTexts: { tx: 'supply-purchase', tc: 'supply-common' },
  useDashboardTexts: { td: 'supply-dashboard' },
  useShipFormTexts: { tx: 'supply-ship', tc: 'supply-common' },
  useShipOpsTexts: { ts: 'supply-ship', tc: 'supply-common' },
  useRfqTexts: { tr: 'supply-ship', tc: 'supply-common' },
  useAlibabaAccountTexts: { tx: 'supply-alibaba', tc: 'supply-common' },
  useTransTexts: { tt: 'supply-ship', tc: 'supply-common' },
  useFbaTexts: { tf: 'supply-ship' },
};
// The frame's lookup (a hook or a `t: Translate` prop) picks the namespace from the key.
const kFrameLookup = 'frame';

interface Use {
  file: string;
  ns: string;
  key: string;
}

function sources(dir: string): string[] {
  return fs.readdirSync(dir, { withFileTypes: true }).flatMap((e) => {
    const full = path.join(dir, e.name);
    if (e.isDirectory()) return sources(full);
    return /\.tsx?$/.test(e.name) && !/\.test\.tsx?$/.test(e.name) && !e.name.endsWith('.d.ts') ? [full] : [];
  });
}

// Names of string constants used as namespaces (`export const kMaterialNs = 'supply-material'`).
function namespaceConstants(files: string[]): Map<string, string> {
  const out = new Map<string, string>();
  for (const f of files) {
    for (const m of fs.readFileSync(f, 'utf8').matchAll(/\bconst\s+(k\w*Ns)\s*=\s*'([^']+)'/g)) out.set(m[1], m[2]);
  }
  return out;
}

/** The namespaced lookups of one source text. Exported shape kept small so the scanner is testable. */
export function lookupsOf(file: string, text: string, constants: Map<string, string>): Use[] {
  const nsValue = (v: string) => (v.startsWith("'") ? v.slice(1, -1) : constants.get(v) ?? null);
  const uses: Use[] = [];
  // t('key', { ns: 'x', … }) or t('key', { …, ns: kSomeNs })
  for (const m of text.matchAll(/\bt\(\s*'([^'$]+)'\s*,\s*\{[^}]*?\bns:\s*('[^']+'|k\w*Ns)/g)) {
    const ns = nsValue(m[2]);
    if (ns) uses.push({ file, ns, key: m[1] });
  }
  // Lookup functions bound to a namespace in this file.
  const bound = new Map<string, string>();
  for (const m of text.matchAll(/const\s+(\w+)\s*=\s*(?:useCallback\(\s*)?\(\s*key\b[^)]*\)\s*=>\s*t\(\s*key\s*,\s*\{\s*ns:\s*('[^']+'|k\w*Ns)/g)) {
    const ns = nsValue(m[2]);
    if (ns) bound.set(m[1], ns);
  }
  for (const [hook, names] of Object.entries(kBoundHooks)) {
    for (const m of text.matchAll(new RegExp(`const\\s+(\\w+|\\{[^}]*\\})\\s*=\\s*${hook}\\(\\)`, 'g'))) {
      if (m[1].startsWith('{')) {
        for (const part of m[1].slice(1, -1).split(',')) {
          const [name, alias] = part.split(':').map((s) => s.trim());
          if (names[name]) bound.set(alias || name, names[name]);
        }
      } else if (names['']) {
        bound.set(m[1], names['']);
      }
    }
  }
  if (/useNavTranslate\(\)|\bt: Translate\b/.test(text)) bound.set('t', kFrameLookup);
  for (const [name, ns] of bound) {
    for (const m of text.matchAll(new RegExp(`\\b${name}\\(\\s*'([^'$]+)'\\s*,\\s*['\`]`, 'g'))) {
      uses.push({ file, ns: ns === kFrameLookup ? namespaceOf(m[1]) : ns, key: m[1] });
    }
  }
  return uses;
}

function has(obj: unknown, key: string): boolean {
  if (obj && typeof obj === 'object' && key in (obj as Record<string, unknown>)) return true;
  let cur: unknown = obj;
  for (const part of key.split('.')) {
    if (!cur || typeof cur !== 'object' || !(part in (cur as Record<string, unknown>))) return false;
    cur = (cur as Record<string, unknown>)[part];
  }
  return typeof cur === 'string';
}

describe('translation keys used by the page', () => {
  const files = kSourceDirs.flatMap((d) => sources(path.join(kRoot, d)));
  const constants = namespaceConstants(files);
  const uses = files.flatMap((f) => lookupsOf(path.relative(kRoot, f), fs.readFileSync(f, 'utf8'), constants));

  it('the scanner finds the lookup forms the page uses', () => {
    const probe = lookupsOf(
      'probe.tsx',
      [
        "t('a.b', { ns: 'auth', defaultValue: 'x' })",
        "t('c', { defaultValue: 'y', ns: kMaterialNs })",
        "const tr = useCallback((key: string, def: string) => t(key, { ns: 'auth', defaultValue: def }), [t]);",
        "tr('login.title', '登录')",
        "const td = (key: string, defaultValue: string) => t(key, { ns: 'supply-common', defaultValue });",
        "td('downloadCenter.title', '导出')",
        "const { tx, tc } = useWarehouseTexts(); tx('w.k', '仓库'); tc('actions.save', '保存')",
        "const t = useNavTranslate(); t('items.products', '产品'); t('bell.label', '消息')",
      ].join('\n'),
      new Map([['kMaterialNs', 'supply-material']]),
    );
    expect(probe.map((u) => `${u.ns}:${u.key}`).sort()).toEqual(
      [
        'auth:a.b',
        'supply-material:c',
        'auth:login.title',
        'supply-common:downloadCenter.title',
        'supply-warehouse:w.k',
        'supply-common:actions.save',
        'nav:items.products',
        'common:bell.label',
      ].sort(),
    );
    // Enough lookups are found in the real sources for the check below to mean something.
    expect(uses.length).toBeGreaterThan(200);
    expect(new Set(uses.map((u) => u.ns)).size).toBeGreaterThanOrEqual(6);
  });

  it('exist in every language file of their namespace', () => {
    const known = new Set<string>(kNamespaces);
    const unknownNs = uses.filter((u) => !known.has(u.ns));
    expect(unknownNs.map((u) => `${u.file}: ${u.ns}:${u.key}`)).toEqual([]);

    const missing: string[] = [];
    for (const lang of kLanguages) {
      const loaded = new Map<string, unknown>();
      for (const ns of kNamespaces) {
        loaded.set(ns, JSON.parse(fs.readFileSync(path.join(kRoot, 'locales', lang, `${ns}.json`), 'utf8')));
      }
      for (const u of uses) {
        if (!has(loaded.get(u.ns), u.key)) missing.push(`${lang} ${u.ns}:${u.key} (${u.file})`);
      }
    }
    expect([...new Set(missing)].sort()).toEqual([]);
  });
});
