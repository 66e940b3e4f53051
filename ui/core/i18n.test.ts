import { afterEach, describe, expect, it, vi } from 'vitest';
import { initI18n, kBootNamespaces, kFrameNamespaces, kLangKey, kNamespaces, kScreenNamespaces } from './i18n';

type Reply = () => Response;
function files(map: Record<string, Reply | Reply[]>) {
  const hits: string[] = [];
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string) => {
      hits.push(url);
      const entry = map[url];
      if (Array.isArray(entry)) {
        const next = entry.length > 1 ? entry.shift()! : entry[0];
        return next();
      }
      return entry ? entry() : Response.json({});
    }),
  );
  return hits;
}
const json = (o: unknown) => () => Response.json(o);

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('translations', () => {
  it('looks up the language, then zh-CN, then the default text, then the key', async () => {
    localStorage.setItem(kLangKey, 'en-US');
    files({
      '/locales/en-US/supply-purchase.json': json({ common: { search: 'Search' } }),
      '/locales/zh-CN/supply-purchase.json': json({ common: { search: '搜索', queryBtn: '查询' } }),
    });
    const { i18n, ready } = initI18n({ withReact: false });
    await ready;
    await i18n.loadNamespaces('supply-purchase');
    const t = i18n.getFixedT(null, 'supply-purchase');
    expect(t('common.search')).toBe('Search');
    expect(t('common.queryBtn')).toBe('查询');
    expect(t('common.nowhere', { defaultValue: '默认' })).toBe('默认');
    expect(t('common.nowhere')).toBe('common.nowhere');
  });

  it('fills placeholders without escaping', async () => {
    files({ '/locales/zh-CN/supply-common.json': json({ m: '共 {{count}} 条 <b>{{x}}</b>' }) });
    const { i18n, ready } = initI18n({ withReact: false });
    await ready;
    expect(i18n.t('m', { count: 3, x: '&' })).toBe('共 3 条 <b>&</b>');
  });

  it('starts an unsupported language in zh-CN, stores it, and loads only exact languages', async () => {
    localStorage.setItem(kLangKey, 'fr');
    const hits = files({});
    const { i18n, ready } = initI18n({ withReact: false });
    await ready;
    expect(i18n.language).toBe('zh-CN');
    expect(localStorage.getItem(kLangKey)).toBe('zh-CN');
    expect([...hits].sort()).toEqual(kBootNamespaces.map((ns) => `/locales/zh-CN/${ns}.json`).sort());
  });

  it('fetches the sign-in namespaces at start and each later group once, when asked', async () => {
    const hits = files({});
    const { i18n, ready } = initI18n({ withReact: false });
    await ready;
    expect(hits.map((h) => h.split('/').pop()).sort()).toEqual(kBootNamespaces.map((ns) => `${ns}.json`).sort());
    await i18n.loadNamespaces([...kFrameNamespaces]);
    await i18n.loadNamespaces([...kScreenNamespaces]);
    await i18n.loadNamespaces([...kNamespaces]);
    expect([...hits].sort()).toEqual(kNamespaces.map((ns) => `/locales/zh-CN/${ns}.json`).sort());
    // The three groups are the whole list, each namespace in exactly one.
    expect([...kBootNamespaces, ...kFrameNamespaces, ...kScreenNamespaces].sort()).toEqual([...kNamespaces].sort());
  });

  it('loads the chosen language and zh-CN, nothing else', async () => {
    localStorage.setItem(kLangKey, 'en-US');
    const hits = files({});
    const { ready } = initI18n({ withReact: false });
    await ready;
    expect(hits).toHaveLength(kBootNamespaces.length * 2);
    expect(hits.every((h) => /^\/locales\/(en-US|zh-CN)\//.test(h))).toBe(true);
  });

  it('fetches a file again after server and network failures, 350 ms first and doubling', async () => {
    vi.useFakeTimers();
    const fail503 = () => new Response('', { status: 503 });
    const hits = files({
      '/locales/zh-CN/supply-common.json': [
        fail503,
        () => {
          throw new TypeError('Failed to fetch');
        },
        json({ title: '导航' }),
      ],
      '/locales/zh-CN/auth.json': [fail503],
    });
    const { i18n, ready } = initI18n({ withReact: false });
    await vi.advanceTimersByTimeAsync(349);
    expect(hits.filter((h) => h.endsWith('zh-CN/supply-common.json'))).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(hits.filter((h) => h.endsWith('zh-CN/supply-common.json'))).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(700);
    expect(hits.filter((h) => h.endsWith('zh-CN/supply-common.json'))).toHaveLength(3);
    await vi.runAllTimersAsync();
    await ready;
    expect(i18n.t('title', { ns: 'supply-common' })).toBe('导航');
    // Five retries, then the file is given up and its keys fall back.
    expect(hits.filter((h) => h.endsWith('zh-CN/auth.json'))).toHaveLength(6);
    expect(i18n.t('login.company', { ns: 'auth', defaultValue: '公司名称' })).toBe('公司名称');
  });

  it.each([
    ['a client error', () => new Response('', { status: 404 })],
    ['invalid JSON', () => new Response('{oops', { status: 200 })],
  ])('gives up at once on %s', async (_name, reply) => {
    vi.useFakeTimers();
    const hits = files({ '/locales/zh-CN/auth.json': reply });
    const { ready } = initI18n({ withReact: false });
    await vi.runAllTimersAsync();
    await ready;
    expect(hits.filter((h) => h.endsWith('zh-CN/auth.json'))).toHaveLength(1);
  });
});

describe('translation files', () => {
  it('hold the same keys in both languages for auth and supply-common', async () => {
    const fs = await import('node:fs');
    const keys = (o: unknown, pre = ''): string[] =>
      Object.entries(o as Record<string, unknown>).flatMap(([k, v]) =>
        v && typeof v === 'object' ? keys(v, `${pre}${k}.`) : [`${pre}${k}`],
      );
    for (const ns of kNamespaces) {
      const zh = JSON.parse(fs.readFileSync(`locales/zh-CN/${ns}.json`, 'utf8'));
      const en = JSON.parse(fs.readFileSync(`locales/en-US/${ns}.json`, 'utf8'));
      if (ns === 'auth' || ns === 'supply-common') expect(keys(en).sort()).toEqual(keys(zh).sort());
    }
    const count = (ns: string) => keys(JSON.parse(fs.readFileSync(`locales/zh-CN/${ns}.json`, 'utf8'))).length;
    expect(count('auth')).toBe(57);
    expect(count('supply-common')).toBe(104);
  });
});
