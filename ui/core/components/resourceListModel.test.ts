import { describe, expect, it } from 'vitest';
import { builtInText, createValues, firstMissing, initialCreateValues, readHiddenColumns, viewOf, writeHiddenColumns, type CreateField } from './resourceListModel';

const rows = (n: number, name = (i: number) => `row ${i}`) => Array.from({ length: n }, (_, i) => ({ id: `r${i}`, name: name(i), n: i }));

describe('rows shown', () => {
  it('clamps the page to the page count after a reload leaves fewer rows', () => {
    const v = viewOf(rows(39), { search: '', page: 3, pageSize: 20 });
    expect(v.page).toBe(2);
    expect(v.pageCount).toBe(2);
    expect(v.rows.map((r) => r.id)).toEqual(rows(39).slice(20).map((r) => r.id));
  });

  it('a search with nothing found shows page 1 of 1, empty', () => {
    expect(viewOf(rows(45), { search: 'zzz', searchKeys: ['name'], page: 3, pageSize: 20 })).toEqual({ rows: [], matched: 0, page: 1, pageCount: 1 });
  });

  it('searches the search keys in lower case; blank search keeps all', () => {
    const data = [
      { id: '1', name: 'Alpha', code: 'X1' },
      { id: '2', name: 'beta', code: null },
      { id: '3', name: 'Gamma', code: 'alp' },
    ];
    expect(viewOf(data, { search: 'ALP', searchKeys: ['name', 'code'], page: 1 }).rows.map((r) => r.id)).toEqual(['1', '3']);
    expect(viewOf(data, { search: '  ', searchKeys: ['name'], page: 1 }).rows).toHaveLength(3);
  });

  it('sorts by raw values, missing as empty text, equal values in their order', () => {
    const data = [
      { id: 'a', v: 2 },
      { id: 'b', v: 1 },
      { id: 'c', v: 2 },
      { id: 'd', v: null },
    ];
    expect(viewOf(data, { search: '', page: 1, sortKey: 'v', sortDir: 'asc' }).rows.map((r) => r.id)).toEqual(['d', 'b', 'a', 'c']);
    expect(viewOf(data, { search: '', page: 1, sortKey: 'v', sortDir: 'desc' }).rows.map((r) => r.id)).toEqual(['a', 'c', 'b', 'd']);
  });
});

describe('column preferences', () => {
  it('are shared by the first key part; unreadable or non-array content counts as none', () => {
    writeHiddenColumns('carriers', ['code']);
    expect(readHiddenColumns('carriers')).toEqual(['code']);
    expect(localStorage.getItem('corvex:colprefs:carriers')).toBe('["code"]');
    localStorage.setItem('corvex:colprefs:x', '{"a":1}');
    expect(readHiddenColumns('x')).toEqual([]);
    localStorage.setItem('corvex:colprefs:y', 'not json');
    expect(readHiddenColumns('y')).toEqual([]);
  });
});

describe('create form', () => {
  const fields: CreateField[] = [
    { key: 'name', label: '名称', required: true },
    { key: 'qty', label: '数量', kind: 'number', required: true },
    { key: 'active', label: '启用', kind: 'checkbox', required: true },
    { key: 'note', label: '备注', kind: 'textarea', default: 'x' },
  ];

  it('required means not empty: 0, false and spaces pass; the empty text stops', () => {
    expect(firstMissing(fields, { name: '  ', qty: 0, active: false })).toBeNull();
    expect(firstMissing(fields, { name: '', qty: 0, active: false })?.label).toBe('名称');
    expect(firstMissing(fields, { name: 'a', qty: '', active: false })?.label).toBe('数量');
  });

  it('starts from the defaults and sends only filled fields, numbers parsed, checkboxes as booleans', () => {
    expect(initialCreateValues(fields)).toEqual({ name: '', qty: '', active: false, note: 'x' });
    expect(createValues(fields, { name: 'A', qty: '2.50', active: false, note: '' })).toEqual({ name: 'A', qty: 2.5, active: false });
  });

  it('texts follow the language', () => {
    expect(builtInText('selected', 'en-US')).toBe('{{count}} selected');
    expect(builtInText('selected', 'zh-CN')).toBe('已选 {{count}} 项');
  });
});
