// The workspace of tabs as plain state transitions, so the frame and its tests share one set of rules.
export const kMaxTabs = 12;

export interface Tab {
  id: string;
  path: string;
  title: string;
  lastActiveAt: number;
}

export interface TabsState {
  tabs: Tab[];
  activeId: string | null;
}

export const kEmptyTabs: TabsState = { tabs: [], activeId: null };

let counter = 0;
/** "tab-" + the time in base 36 + "-" + a running counter. */
export function newTabId(now: number = Date.now()): string {
  counter += 1;
  return `tab-${now.toString(36)}-${counter}`;
}

/** The part before "?" loses trailing slashes ("" becomes "/"); the query stays as it is. */
export function normalizePath(path: string): string {
  const q = path.indexOf('?');
  const base = q < 0 ? path : path.slice(0, q);
  const query = q < 0 ? '' : path.slice(q);
  const trimmed = base.replace(/\/+$/, '');
  return (trimmed === '' ? '/' : trimmed) + query;
}

export function findTabByPath(state: TabsState, path: string): Tab | undefined {
  const n = normalizePath(path);
  return state.tabs.find((t) => normalizePath(t.path) === n);
}

export function openTab(
  state: TabsState,
  path: string,
  title: string,
  now: number,
  makeId: (now: number) => string = newTabId,
): TabsState {
  const existing = findTabByPath(state, path);
  if (existing) {
    return {
      tabs: state.tabs.map((t) => (t.id === existing.id ? { ...t, lastActiveAt: now } : t)),
      activeId: existing.id,
    };
  }
  const tab: Tab = { id: makeId(now), path, title, lastActiveAt: now };
  let tabs = [...state.tabs, tab];
  if (tabs.length > kMaxTabs) {
    // The tab the user was just looking at is never the one dropped.
    let victim: Tab | undefined;
    for (const t of tabs) {
      if (t.id === state.activeId) continue;
      if (!victim || t.lastActiveAt < victim.lastActiveAt) victim = t;
    }
    const drop = victim ?? tabs[tabs.length - 1];
    tabs = tabs.filter((t) => t.id !== drop.id);
  }
  return { tabs, activeId: tab.id };
}

export function closeTab(state: TabsState, id: string): TabsState {
  const index = state.tabs.findIndex((t) => t.id === id);
  if (index < 0) return state;
  const tabs = state.tabs.filter((t) => t.id !== id);
  if (state.activeId !== id) return { tabs, activeId: state.activeId };
  if (tabs.length === 0) return { tabs, activeId: null };
  const next = index < tabs.length ? tabs[index] : tabs[tabs.length - 1];
  return { tabs, activeId: next.id };
}

export function activateTab(state: TabsState, id: string, now: number): TabsState {
  if (!state.tabs.some((t) => t.id === id)) return state;
  return {
    tabs: state.tabs.map((t) => (t.id === id ? { ...t, lastActiveAt: now } : t)),
    activeId: id,
  };
}

export function updateTabPath(state: TabsState, id: string, path: string, title: string, now: number): TabsState {
  if (!state.tabs.some((t) => t.id === id)) return state;
  return {
    tabs: state.tabs.map((t) => (t.id === id ? { ...t, path, title, lastActiveAt: now } : t)),
    activeId: state.activeId,
  };
}
