import { describe, expect, it } from 'vitest';
import { activeGroupId, breadcrumbsOf, itemMatches, titleOf } from './navMatch';
import { filterNavTree, kNavTree, type NavGroup } from './navTree';

const zh = (_key: string, fallback: string) => fallback;
const home = '首页';

describe('item matching', () => {
  it.each([
    ['/purchase-orders', '/purchase-orders', true],
    ['/purchase-orders', '/purchase-orders/', true],
    ['/purchase-orders', '/purchase-orders?tab=all', true],
    ['/purchase-orders', '/purchase-orders?tab=draft', false],
    ['/purchase-orders', '/purchase-orders?page=2', true],
    ['/orders?tab=all', '/orders', false],
    ['/orders?tab=open', '/orders?tab=open&x=1', true],
    ['/orders?tab=open', '/orders?tab=done', false],
    ['/purchase-orders', '/purchase-orders/1', false],
  ])('item %s at %s → %s', (item, here, want) => expect(itemMatches(item, here)).toBe(want));
});

describe('titles, groups and breadcrumbs', () => {
  it('an item path takes the item label; the dashboard its last segment', () => {
    expect(titleOf(kNavTree, '/purchase-orders', zh)).toBe('采购订单');
    expect(titleOf(kNavTree, '/dashboard', zh)).toBe('dashboard');
    expect(breadcrumbsOf(kNavTree, '/dashboard', zh, home)).toEqual([{ label: '产品', current: true }]);
  });

  it('a path below an item: label · last segment, the group highlighted', () => {
    expect(titleOf(kNavTree, '/purchase/plans/7', zh)).toBe('采购计划 · 7');
    expect(activeGroupId(kNavTree, '/purchase/plans/7')).toBe('purchase');
    expect(breadcrumbsOf(kNavTree, '/purchase/plans/7', zh, home).map((c) => c.label)).toEqual(['采购', '采购计划 · 7']);
  });

  it('the product detail is under no item: its id as title, no group, the first group as breadcrumb', () => {
    expect(titleOf(kNavTree, '/material/products/42', zh)).toBe('42');
    expect(activeGroupId(kNavTree, '/material/products/42')).toBeNull();
    expect(breadcrumbsOf(kNavTree, '/material/products/42', zh, home)).toEqual([{ label: '产品', current: true }]);
  });

  it('the first matching item wins: /fba-inbound/dashboard is its own item, not under /fba-inbound', () => {
    expect(titleOf(kNavTree, '/fba-inbound/dashboard', zh)).toBe('FBA 货件看板');
    expect(titleOf(kNavTree, '/ship/forms/9', zh)).toBe('发货单 · 9');
    // "/inventory/report/base/x" lies under the report item; its crumb takes the first segment below it.
    expect(breadcrumbsOf(kNavTree, '/purchase/plans/7/lines', zh, home).map((c) => c.label)).toEqual(['采购', '采购计划 · 7']);
    expect(titleOf(kNavTree, '/purchase/plans/7/lines', zh)).toBe('采购计划 · lines');
  });

  it('exact match: group crumb links to the group’s first item, item crumb is current', () => {
    expect(breadcrumbsOf(kNavTree, '/inventory/fba', zh, home)).toEqual([
      { label: '仓库', path: '/warehouse/list', current: false },
      { label: 'FBA 库存', path: '/inventory/fba', current: true },
    ]);
    expect(activeGroupId(kNavTree, '/carriers')).toBe('shipping');
  });

  it('a query the item does not carry: tab=x loses the exact match but keeps the group', () => {
    expect(titleOf(kNavTree, '/carriers?tab=x', zh)).toBe('carriers');
    expect(activeGroupId(kNavTree, '/carriers?tab=x')).toBe('shipping');
  });

  it('without groups the breadcrumb is 首页; a bare path is its own title', () => {
    expect(breadcrumbsOf([], '/x', zh, home)).toEqual([{ label: '首页', current: true }]);
    expect(titleOf([], '/', zh)).toBe('/');
  });

  it('translations come from the nav keys', () => {
    const en = (key: string, fallback: string) => (key === 'items.purchasePlans' ? 'Purchase Plans' : fallback);
    expect(titleOf(kNavTree, '/purchase/plans/7', en)).toBe('Purchase Plans · 7');
  });

  it('the tree holds the four groups with 17, 24, 30 and 26 items', () => {
    expect(kNavTree.map((g) => [g.id, g.children.length])).toEqual([
      ['products', 17],
      ['purchase', 24],
      ['warehouse', 30],
      ['shipping', 26],
    ]);
  });

  it('scope filtering drops entries and empty groups', () => {
    const tree: NavGroup[] = [
      { id: 'a', labelKey: 'a', label: 'A', icon: kNavTree[0].icon, children: [{ path: '/a', labelKey: 'x', label: 'x', requiredScopes: ['s1'] }] },
      { id: 'b', labelKey: 'b', label: 'B', icon: kNavTree[0].icon, requiredScopes: ['s2'], children: [{ path: '/b', labelKey: 'y', label: 'y' }] },
      { id: 'c', labelKey: 'c', label: 'C', icon: kNavTree[0].icon, children: [{ path: '/c', labelKey: 'z', label: 'z' }, { path: '/d', labelKey: 'w', label: 'w', requiredScopes: ['s1'] }] },
    ];
    const held = (scopes: string[]) => scopes.includes('s2');
    expect(filterNavTree(tree, held).map((g) => [g.id, g.children.length])).toEqual([
      ['b', 1],
      ['c', 1],
    ]);
  });
});

describe('nav namespace', () => {
  const flat = (o: Record<string, unknown>, prefix = ''): string[] =>
    Object.entries(o).flatMap(([k, v]) => (v && typeof v === 'object' ? flat(v as Record<string, unknown>, `${prefix}${k}.`) : [`${prefix}${k}`]));

  it('holds the 107 keys in both languages, covering every menu entry', async () => {
    const fs = await import('node:fs');
    const read = (lang: string) => JSON.parse(fs.readFileSync(`locales/${lang}/nav.json`, 'utf8')) as Record<string, unknown>;
    const zh = flat(read('zh-CN'));
    const en = flat(read('en-US'));
    expect(zh).toHaveLength(107);
    expect(new Set(en)).toEqual(new Set(zh));
    for (const g of kNavTree) {
      expect(zh).toContain(g.labelKey);
      for (const e of g.children) if ('labelKey' in e) expect(zh).toContain(e.labelKey);
    }
    const zhTexts = read('zh-CN') as { items: Record<string, string> };
    for (const g of kNavTree) for (const e of g.children) if ('labelKey' in e) expect(zhTexts.items[e.labelKey.slice(6)]).toBe(e.label);
  });
});
