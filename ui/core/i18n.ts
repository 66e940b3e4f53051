// Translations: one file per language and namespace, fetched from /locales/{{lng}}/{{ns}}.json. The
// sign-in screen's namespaces are fetched at start, the frame's after sign-in, the screens' with the
// first tab (each group when first needed, see kBootNamespaces and the two after it).
import i18next, { type i18n as I18n } from 'i18next';
import HttpBackend from 'i18next-http-backend';
import { initReactI18next } from 'react-i18next';

export const kLangKey = 'corvex_supply_lang';
export const kLanguages = ['zh-CN', 'en-US'] as const;
export type Language = (typeof kLanguages)[number];
export const kDefaultLanguage: Language = 'zh-CN';
export const kNamespaces = [
  'nav',
  'common',
  'auth',
  'supply-common',
  'supply-material',
  'supply-warehouse',
  'supply-purchase',
  'supply-ship',
  'supply-alibaba',
  'supply-dashboard',
] as const;
export type Namespace = (typeof kNamespaces)[number];
/** The sign-in and single-sign-on screens and the shared dialogs. */
export const kBootNamespaces = ['auth', 'supply-common'] as const satisfies readonly Namespace[];
/** The frame: menu, tabs, bell, message centre, user menu, theme switch. */
export const kFrameNamespaces = ['nav', 'common'] as const satisfies readonly Namespace[];
/** Everything else: the screens, which also look texts up across areas. */
export const kScreenNamespaces = kNamespaces.filter(
  (ns) => !(kBootNamespaces as readonly string[]).includes(ns) && !(kFrameNamespaces as readonly string[]).includes(ns),
);
export const kDefaultNamespace = 'supply-common';
export const kLoadPath = '/locales/{{lng}}/{{ns}}.json';
// A file failing with 5xx or a network error is fetched again up to five times, 350 ms first and
// doubling; client errors and bad JSON are given up at once (the loader marks only the former as
// retriable).
export const kLoadRetries = 5;
export const kFirstRetryMs = 350;

/** The language from local storage only; anything else becomes zh-CN and is written back. */
export function chooseLanguage(storage: Storage | null = safeLocalStorage()): Language {
  let stored: string | null = null;
  try {
    stored = storage?.getItem(kLangKey) ?? null;
  } catch {
    stored = null;
  }
  const lang = (kLanguages as readonly string[]).includes(stored ?? '') ? (stored as Language) : kDefaultLanguage;
  try {
    storage?.setItem(kLangKey, lang);
  } catch {
    // storage unusable: the language still applies for this run
  }
  return lang;
}

function safeLocalStorage(): Storage | null {
  try {
    return typeof window !== 'undefined' ? window.localStorage : null;
  } catch {
    return null;
  }
}

export interface I18nOptions {
  loadPath?: string;
  storage?: Storage | null;
  instance?: I18n;
  withReact?: boolean;
}

/** Creates and starts loading the translation instance; resolves when every file settled. */
export function initI18n(opts: I18nOptions = {}): { i18n: I18n; ready: Promise<unknown> } {
  const inst = opts.instance ?? i18next.createInstance();
  const lng = chooseLanguage(opts.storage === undefined ? safeLocalStorage() : opts.storage);
  inst.use(HttpBackend);
  if (opts.withReact !== false) inst.use(initReactI18next);
  const ready = inst.init({
    lng,
    fallbackLng: kDefaultLanguage,
    supportedLngs: [...kLanguages],
    nonExplicitSupportedLngs: false,
    load: 'currentOnly',
    ns: [...kBootNamespaces],
    defaultNS: kDefaultNamespace,
    fallbackNS: false,
    returnNull: false,
    returnEmptyString: true,
    maxRetries: kLoadRetries,
    retryTimeout: kFirstRetryMs,
    interpolation: { escapeValue: false },
    backend: { loadPath: opts.loadPath ?? kLoadPath },
    react: { useSuspense: true },
  });
  return { i18n: inst, ready };
}
