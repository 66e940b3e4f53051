import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { getThemeSnapshot, kThemePrefKey, nextPreference, readPreference, setThemePreference, startThemeService } from './themeService';

// A system colour scheme the test can flip, with the listeners the service registers.
let dark = false;
const handlers = new Set<() => void>();
const original = window.matchMedia;

beforeEach(() => {
  dark = false;
  handlers.clear();
  window.matchMedia = ((query: string) => ({
    get matches() {
      return query.includes('dark') && dark;
    },
    media: query,
    addEventListener: (_: string, fn: () => void) => handlers.add(fn),
    removeEventListener: (_: string, fn: () => void) => handlers.delete(fn),
  })) as unknown as typeof window.matchMedia;
});
afterEach(() => {
  window.matchMedia = original;
});

describe('theme service', () => {
  it.each([
    [null, 'auto'],
    ['dark', 'dark'],
    ['light', 'light'],
    ['auto', 'auto'],
    ['Dark', 'auto'],
    ['', 'auto'],
  ])('stored %s reads as %s', (stored, want) => {
    if (stored != null) localStorage.setItem(kThemePrefKey, stored);
    expect(readPreference()).toBe(want);
  });

  it('cycles light → dark → auto → light', () => {
    expect(['light', 'dark', 'auto'].map((p) => nextPreference(p as 'light'))).toEqual(['dark', 'auto', 'light']);
  });

  it('auto follows a change of the system appearance without a reload; a choice is stored', () => {
    startThemeService();
    expect(getThemeSnapshot()).toMatchObject({ preference: 'auto', resolved: 'light' });
    dark = true;
    handlers.forEach((h) => h());
    expect(getThemeSnapshot().resolved).toBe('dark');
    expect(document.documentElement.classList.contains('dark')).toBe(true);
    setThemePreference('light');
    expect(localStorage.getItem(kThemePrefKey)).toBe('light');
    expect(getThemeSnapshot()).toMatchObject({ preference: 'light', resolved: 'light' });
    expect(document.documentElement.classList.contains('light')).toBe(true);
  });

  it('picks up the key changed by another window', () => {
    startThemeService();
    localStorage.setItem(kThemePrefKey, 'dark');
    window.dispatchEvent(new StorageEvent('storage', { key: kThemePrefKey, newValue: 'dark' }));
    expect(getThemeSnapshot().resolved).toBe('dark');
  });
});
