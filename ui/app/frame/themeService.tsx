// The theme preference (light, dark, auto), the resolved theme and their effect on the page. One
// store for the whole page, so the frame, the component library and static dialogs agree.
import { ConfigProvider } from 'antd';
import { useMemo, useSyncExternalStore, type ReactNode } from 'react';
import {
  antdThemeFor,
  applyResolvedTheme,
  installProductThemeStyle,
  kSupplyPalette,
  type ProductPalette,
  type ResolvedTheme,
} from './themeEngine';

export type ThemePreference = 'light' | 'dark' | 'auto';
export const kThemePrefKey = 'corvex_theme_pref';
export const kThemeCycle: ThemePreference[] = ['light', 'dark', 'auto'];
const kDarkQuery = '(prefers-color-scheme: dark)';

// Holds the choice for this run when storage cannot.
let unstoredPreference: ThemePreference | null = null;

function asPreference(v: string | null | undefined): ThemePreference {
  return v === 'light' || v === 'dark' || v === 'auto' ? v : 'auto';
}

export function readPreference(storage: Storage | null = localStore()): ThemePreference {
  try {
    if (storage) return asPreference(storage.getItem(kThemePrefKey));
  } catch {
    // fall through
  }
  return unstoredPreference ?? 'auto';
}

export function resolveTheme(pref: ThemePreference, systemDark: boolean): ResolvedTheme {
  if (pref === 'auto') return systemDark ? 'dark' : 'light';
  return pref;
}

export function nextPreference(pref: ThemePreference): ThemePreference {
  return kThemeCycle[(kThemeCycle.indexOf(pref) + 1) % kThemeCycle.length];
}

function localStore(): Storage | null {
  try {
    return typeof window !== 'undefined' ? window.localStorage : null;
  } catch {
    return null;
  }
}

function mediaQuery(): MediaQueryList | null {
  return typeof window !== 'undefined' && typeof window.matchMedia === 'function' ? window.matchMedia(kDarkQuery) : null;
}

interface ThemeSnapshot {
  preference: ThemePreference;
  resolved: ResolvedTheme;
  palette: ProductPalette;
}

let palette: ProductPalette = kSupplyPalette;
let snapshot: ThemeSnapshot = { preference: 'auto', resolved: 'light', palette };
const listeners = new Set<() => void>();
let started = false;

function recompute(): void {
  const preference = readPreference();
  const resolved = resolveTheme(preference, mediaQuery()?.matches ?? false);
  if (snapshot.preference !== preference || snapshot.resolved !== resolved || snapshot.palette !== palette) {
    snapshot = { preference, resolved, palette };
  }
  if (typeof document !== 'undefined') applyResolvedTheme(resolved);
  listeners.forEach((l) => l());
}

/** Installs the product theme and starts following the system and other windows (once per page). */
export function startThemeService(p: ProductPalette = kSupplyPalette): void {
  palette = p;
  if (typeof document !== 'undefined') installProductThemeStyle(p);
  if (!started && typeof window !== 'undefined') {
    started = true;
    const mq = mediaQuery();
    mq?.addEventListener?.('change', recompute);
    window.addEventListener('storage', (e) => {
      if (e.key === null || e.key === kThemePrefKey) recompute();
    });
  }
  recompute();
}

export function getThemeSnapshot(): ThemeSnapshot {
  return snapshot;
}

export function setThemePreference(pref: ThemePreference): void {
  unstoredPreference = pref;
  try {
    localStore()?.setItem(kThemePrefKey, pref);
  } catch {
    // not stored: still applies for this run
  }
  recompute();
}

export function cycleThemePreference(): void {
  setThemePreference(nextPreference(snapshot.preference));
}

function subscribe(fn: () => void): () => void {
  listeners.add(fn);
  return () => listeners.delete(fn);
}

export function useTheme(): ThemeSnapshot & { setPreference: (p: ThemePreference) => void; cycle: () => void } {
  const s = useSyncExternalStore(subscribe, getThemeSnapshot, getThemeSnapshot);
  return { ...s, setPreference: setThemePreference, cycle: cycleThemePreference };
}

/** The component library's provider, fed with the product colours of the resolved theme. */
export function ThemedConfigProvider({ children, locale }: { children: ReactNode; locale?: Parameters<typeof ConfigProvider>[0]['locale'] }) {
  const { resolved, palette: p } = useTheme();
  const themeConfig = useMemo(() => antdThemeFor(p, resolved), [p, resolved]);
  return (
    <ConfigProvider theme={themeConfig} locale={locale} button={{ autoInsertSpace: false }}>
      {children}
    </ConfigProvider>
  );
}
