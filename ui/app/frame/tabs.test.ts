import { describe, expect, it } from 'vitest';
import { activateTab, closeTab, kEmptyTabs, kMaxTabs, newTabId, normalizePath, openTab, updateTabPath, type TabsState } from './tabs';

let seq = 0;
const id = () => `t${++seq}`;

function openAll(paths: string[], start = 1000): TabsState {
  return paths.reduce((s, p, i) => openTab(s, p, p, start + i, id), kEmptyTabs);
}

describe('tab workspace', () => {
  it.each([
    ['/material/local-products/', '/material/local-products'],
    ['/a//', '/a'],
    ['/', '/'],
    ['', '/'],
    ['///', '/'],
    ['/a/?x=1/', '/a?x=1/'],
  ])('normalises %s to %s', (raw, want) => expect(normalizePath(raw)).toBe(want));

  it('ids read tab-<time in base 36>-<counter>', () => {
    expect(newTabId(36 ** 3)).toMatch(/^tab-1000-\d+$/);
  });

  it('activates an open tab for the same normalised path; different queries are different tabs', () => {
    let s = openAll(['/material/local-products', '/suppliers']);
    s = openTab(s, '/material/local-products/', 'x', 5000, id);
    expect(s.tabs).toHaveLength(2);
    expect(s.tabs[0].path).toBe('/material/local-products');
    expect(s.activeId).toBe(s.tabs[0].id);
    expect(s.tabs[0].lastActiveAt).toBe(5000);
    s = openTab(s, '/x?a=1', 'x', 6000, id);
    s = openTab(s, '/x?a=2', 'x', 7000, id);
    expect(s.tabs.map((t) => t.path)).toEqual(['/material/local-products', '/suppliers', '/x?a=1', '/x?a=2']);
  });

  it('a 13th tab drops the least recently active tab other than the one active before', () => {
    const paths = Array.from({ length: kMaxTabs }, (_, i) => `/p${i}`);
    let s = openAll(paths);
    // Tab 1 is active (and oldest by the time of opening); tab 3 was used recently.
    s = activateTab(s, s.tabs[2].id, 2000);
    s = activateTab(s, s.tabs[0].id, 1); // active but with the smallest time
    const before = s.tabs.map((t) => t.path);
    s = openTab(s, '/p12', 'p12', 3000, id);
    expect(s.tabs).toHaveLength(kMaxTabs);
    expect(s.tabs.map((t) => t.path)).toEqual([...before.filter((p) => p !== '/p1'), '/p12']);
    expect(s.tabs.some((t) => t.path === '/p0')).toBe(true);
    expect(s.activeId).toBe(s.tabs[s.tabs.length - 1].id);
  });

  it('closing: the active middle tab hands over to its right neighbour, the active last to the new last', () => {
    let s = openAll(['/a', '/b', '/c']);
    s = activateTab(s, s.tabs[1].id, 5000);
    s = closeTab(s, s.tabs[1].id);
    expect(s.tabs.map((t) => t.path)).toEqual(['/a', '/c']);
    expect(s.tabs.find((t) => t.id === s.activeId)?.path).toBe('/c');
    s = closeTab(s, s.activeId!);
    expect(s.tabs.find((t) => t.id === s.activeId)?.path).toBe('/a');
  });

  it('closing an inactive tab keeps the active one; closing the only tab leaves none active', () => {
    let s = openAll(['/a', '/b']);
    const active = s.activeId;
    s = closeTab(s, s.tabs[0].id);
    expect(s.activeId).toBe(active);
    s = closeTab(s, s.tabs[0].id);
    expect(s).toEqual({ tabs: [], activeId: null });
    expect(closeTab(s, 'nope')).toBe(s);
  });

  it('update path replaces path and title and time without changing the active tab', () => {
    let s = openAll(['/a', '/b']);
    const first = s.tabs[0].id;
    s = updateTabPath(s, first, '/a/7', 'A · 7', 9000);
    expect(s.tabs[0]).toMatchObject({ path: '/a/7', title: 'A · 7', lastActiveAt: 9000 });
    expect(s.activeId).toBe(s.tabs[1].id);
  });
});
