import { describe, expect, it } from 'vitest';
import { flattenCategories, parentOptions } from './categoryTree';
import type { Category } from './dictionariesApi';

const c = (id: string, children: Category[] = []): Category => ({ id, name: id.toUpperCase(), children });

describe('flattenCategories', () => {
  it('walks depth first in the given order with depths', () => {
    const rows = flattenCategories([c('a', [c('a1', [c('a11')]), c('a2')]), c('b')]);
    expect(rows.map((r) => [r.category.id, r.depth, r.hasChildren])).toEqual([
      ['a', 0, true],
      ['a1', 1, true],
      ['a11', 2, false],
      ['a2', 1, false],
      ['b', 0, false],
    ]);
  });

  it('ends on a tree that contains a loop and shows each category once', () => {
    const a = c('a');
    const b = c('b', [a]);
    a.children = [b];
    const rows = flattenCategories([a, c('x', [b])]);
    expect(rows.map((r) => [r.category.id, r.depth])).toEqual([
      ['a', 0],
      ['b', 1],
      ['x', 0],
    ]);
  });

  it('tolerates missing children and an empty reply', () => {
    expect(flattenCategories([])).toEqual([]);
    expect(flattenCategories([{ id: 'z', name: 'Z', children: null }])).toHaveLength(1);
  });
});

describe('parentOptions', () => {
  it('offers every other category, descendants included, indented by depth', () => {
    const rows = flattenCategories([c('a', [c('a1', [c('a11')])]), c('b')]);
    expect(parentOptions(rows, 'a1')).toEqual([
      { value: 'a', label: 'A' },
      { value: 'a11', label: '    A11' },
      { value: 'b', label: 'B' },
    ]);
  });
});
