// Which menu item a location belongs to: the highlighted entry, the tab titles and the breadcrumbs.
import { isItem, type NavGroup, type NavItem } from './navTree';

export type Translate = (key: string, fallback: string) => string;

export const kTitleJoin = ' · ';

interface Location {
  pathname: string;
  query: URLSearchParams;
}

function splitPath(path: string): Location {
  const q = path.indexOf('?');
  const raw = q < 0 ? path : path.slice(0, q);
  const trimmed = raw.replace(/\/+$/, '');
  return { pathname: trimmed === '' ? '/' : trimmed, query: new URLSearchParams(q < 0 ? '' : path.slice(q + 1)) };
}

function pathPart(itemPath: string): string {
  return splitPath(itemPath).pathname;
}

/** An item path matches when the path part is equal and the query agrees (see the frame rules). */
export function itemMatches(itemPath: string, current: string): boolean {
  const item = splitPath(itemPath);
  const here = splitPath(current);
  if (item.pathname !== here.pathname) return false;
  const keys = [...item.query.keys()];
  if (keys.length > 0) {
    for (const k of keys) if (here.query.get(k) !== item.query.get(k)) return false;
    return true;
  }
  const tab = here.query.get('tab');
  return tab == null || tab === 'all';
}

function isUnder(itemPath: string, current: string): boolean {
  const base = pathPart(itemPath);
  if (base === '/') return false;
  return splitPath(current).pathname.startsWith(base + '/');
}

export interface Match {
  group: NavGroup;
  item: NavItem;
}

function eachItem(tree: NavGroup[]): Match[] {
  const out: Match[] = [];
  for (const group of tree) for (const e of group.children) if (isItem(e)) out.push({ group, item: e });
  return out;
}

export function matchItem(tree: NavGroup[], current: string): Match | null {
  return eachItem(tree).find((m) => itemMatches(m.item.path, current)) ?? null;
}

/** The first item whose path (without query) is a proper prefix of the location. */
export function parentItem(tree: NavGroup[], current: string): Match | null {
  return eachItem(tree).find((m) => isUnder(m.item.path, current)) ?? null;
}

export function activeGroupId(tree: NavGroup[], current: string): string | null {
  const exact = matchItem(tree, current);
  if (exact) return exact.group.id;
  const here = splitPath(current).pathname;
  const loose = eachItem(tree).find((m) => {
    const base = pathPart(m.item.path);
    return base !== '/' && (here === base || here.startsWith(base + '/'));
  });
  return loose ? loose.group.id : null;
}

function segments(pathname: string): string[] {
  return pathname.split('/').filter((s) => s !== '');
}

export function itemLabel(item: NavItem, t: Translate): string {
  return t(item.labelKey, item.label);
}

export function groupLabel(group: NavGroup, t: Translate): string {
  return t(group.labelKey, group.label);
}

export function titleOf(tree: NavGroup[], path: string, t: Translate): string {
  const exact = matchItem(tree, path);
  if (exact) return itemLabel(exact.item, t);
  const segs = segments(splitPath(path).pathname);
  const last = segs.length > 0 ? segs[segs.length - 1] : '';
  const parent = parentItem(tree, path);
  if (parent) return itemLabel(parent.item, t) + kTitleJoin + last;
  return last || path;
}

export interface Crumb {
  label: string;
  path?: string;
  current: boolean;
}

function firstItemPath(group: NavGroup): string | undefined {
  return group.children.find(isItem)?.path;
}

export function breadcrumbsOf(tree: NavGroup[], path: string, t: Translate, home: string): Crumb[] {
  const exact = matchItem(tree, path);
  if (exact) {
    return [
      { label: groupLabel(exact.group, t), path: firstItemPath(exact.group), current: false },
      { label: itemLabel(exact.item, t), path: exact.item.path, current: true },
    ];
  }
  const parent = parentItem(tree, path);
  if (parent) {
    const rest = splitPath(path).pathname.slice(pathPart(parent.item.path).length);
    const first = segments(rest)[0] ?? '';
    return [
      { label: groupLabel(parent.group, t), path: firstItemPath(parent.group), current: false },
      { label: itemLabel(parent.item, t) + kTitleJoin + first, current: true },
    ];
  }
  return [{ label: tree.length > 0 ? groupLabel(tree[0], t) : home, current: true }];
}
