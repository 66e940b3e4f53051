import { describe, expect, it } from 'vitest';
import { entriesOf, formNoOf, labelCount, labelGroups, pickListFileName } from './labelSheet';

const detail = {
  id: 'f1',
  formNo: 'SF-20261213-0001',
  entries: [
    { id: 'e1', skuId: 'rec-1', skuCode: 'CUP-RED', fnsku: 'X001ABCDEF', asin: 'B0CUP', quantity: 3 },
    { id: 'e2', skuId: 'rec-2', skuCode: 'CUP-BLUE', quantity: 0 },
    { id: 'e3', skuId: 'rec-3', skuCode: 'LID', fnsku: '', quantity: null },
  ],
};

describe('the label sheet of a form', () => {
  it('gives one label per unit and one for an entry of 0 or no quantity', () => {
    const entries = entriesOf(detail);
    expect(entries.map((e) => e.quantity)).toEqual([3, 0, 0]);
    expect(labelCount(entries)).toBe(5);
    expect(labelGroups(entries, 'fnsku').map((g) => g.copies)).toEqual([3, 1, 1]);
  });

  it('carries the SKU code (never the record id) and encodes the FNSKU, else the SKU code, or the SKU code on request', () => {
    const entries = entriesOf(detail);
    const fn = labelGroups(entries, 'fnsku');
    expect(fn.map((g) => [g.entry.skuCode, g.code])).toEqual([
      ['CUP-RED', 'X001ABCDEF'],
      ['CUP-BLUE', 'CUP-BLUE'],
      ['LID', 'LID'],
    ]);
    expect(fn.every((g) => g.symbol !== null)).toBe(true);
    expect(labelGroups(entries, 'sku').map((g) => g.code)).toEqual(['CUP-RED', 'CUP-BLUE', 'LID']);
    expect(JSON.stringify(fn.map((g) => g.code))).not.toContain('rec-');
  });

  it('a code the symbol cannot carry keeps its text and has no bars', () => {
    const [g] = labelGroups(entriesOf({ entries: [{ skuCode: '杯子-红', quantity: 1 }] }), 'sku');
    expect(g.code).toBe('杯子-红');
    expect(g.symbol).toBeNull();
  });

  it.each([
    [{ formNo: 'SF-1', shipNo: 'S-9' }, 'SF-1'],
    [{ formNo: '', shipNo: 'S-9' }, 'S-9'],
    [{}, ''],
    [null, ''],
  ])('form number of %j is %j', (d, no) => {
    expect(formNoOf(d)).toBe(no);
  });

  it('takes entries only from an array, and names the pick list by number, else id', () => {
    expect(entriesOf({ entries: 'x' })).toEqual([]);
    expect(entriesOf({})).toEqual([]);
    expect(pickListFileName('SF-1', 'f1')).toBe('pick-list-SF-1.pdf');
    expect(pickListFileName('', 'f1')).toBe('pick-list-f1.pdf');
  });
});
