import { describe, expect, it } from 'vitest';
import { groupState, selectableTags, tagIndex, toggleGroup, toggleTag } from './tagTree';
import type { TagNode } from './types';

const colours: TagNode = {
  id: 'g1',
  tagName: '颜色',
  level: 0,
  children: [
    { id: 'red', tagName: '红', tagColor: '#f00', level: 1 },
    { id: 'blue', tagName: '蓝', tagColor: '#00f', level: 1 },
    { id: 'green', tagName: '绿', tagColor: '#0f0', level: 1 },
  ],
};
const empty: TagNode = { id: 'g2', tagName: '空组', level: 0, children: [] };
// A level-0 leaf is a group without tags, not a tag; a level-1 node with children is a sub-group.
const mixed: TagNode = {
  id: 'g3',
  tagName: '混合',
  level: 0,
  children: [
    { id: 'root-leaf', tagName: '根', level: 0 },
    { id: 'sub', tagName: '子组', level: 1, children: [{ id: 'deep', tagName: '深', level: 2 }] },
  ],
};

describe('tag tree', () => {
  it('only level ≥ 1 tags without children are selectable', () => {
    expect(selectableTags(colours).map((t) => t.id)).toEqual(['red', 'blue', 'green']);
    expect(selectableTags(mixed).map((t) => t.id)).toEqual(['deep']);
    expect(selectableTags(empty)).toEqual([]);
    expect([...tagIndex([colours, empty, mixed]).keys()]).toEqual(['red', 'blue', 'green', 'deep']);
  });

  it.each([
    [[], 'none'],
    [['red'], 'some'],
    [['red', 'green'], 'some'],
    [['green', 'blue', 'red'], 'all'],
    [['deep', 'elsewhere'], 'none'],
  ])('group state with %j chosen is %s', (chosen, state) => {
    expect(groupState(colours, new Set(chosen))).toBe(state);
  });

  it('a group without tags is empty and ticking it changes nothing', () => {
    expect(groupState(empty, new Set(['red']))).toBe('empty');
    expect(toggleGroup(empty, ['red'])).toEqual(['red']);
  });

  it.each([
    ['none → all, keeping tags of other groups', ['deep'], ['deep', 'red', 'blue', 'green']],
    ['some → all, without repeating the chosen one', ['blue'], ['blue', 'red', 'green']],
    ['all → none, keeping tags of other groups', ['red', 'deep', 'blue', 'green'], ['deep']],
  ])('ticking a group: %s', (_name, before, after) => {
    expect(toggleGroup(colours, before)).toEqual(after);
  });

  it('ticking a single tag adds or removes just that one', () => {
    expect(toggleTag('red', ['blue'])).toEqual(['blue', 'red']);
    expect(toggleTag('blue', ['blue', 'red'])).toEqual(['red']);
  });
});
