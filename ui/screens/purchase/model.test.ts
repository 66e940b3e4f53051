import { describe, expect, it } from 'vitest';
import { filterSuppliers, parseCustomerLines, quoteQuantity, supplierBody, tierRange } from './model';
import type { Supplier } from './types';

const kSuppliers: Supplier[] = [
  { id: '1', shortName: '星辰', fullName: 'ACME Trading', supplierCode: 'S-01', supplierType: 'trader', contactName: '王' },
  { id: '2', shortName: 'Acme Parts', supplierType: 'manufacturer' },
  { id: '3', shortName: '河东厂', supplierCode: 'HD-9', supplierType: 'manufacturer', contactName: 'Li Wei' },
];

describe('the supplier filter', () => {
  it.each([
    ['', '', ['1', '2', '3']],
    ['acme', '', ['1', '2']], // the full name matches even when the short name does not
    ['  ACME  ', '', ['1', '2']], // trimmed, any case
    ['acme', 'manufacturer', ['2']],
    ['hd-9', '', ['3']], // code
    ['li wei', '', ['3']], // contact
    ['王', 'trader', ['1']],
    ['', 'logistics', []],
    ['nothing', '', []],
  ])('search %j with type %j keeps %j', (search, type, ids) => {
    expect(filterSuppliers(kSuppliers, type, search).map((s) => s.id)).toEqual(ids);
  });
});

describe('the supplier body', () => {
  it.each([
    ['', 30],
    ['12', 12],
    ['12.7', 12],
    ['soon', 30],
  ])('lead time %j is sent as %i', (typed, days) => {
    expect(supplierBody({ shortName: 'x', leadTimeDays: typed }, null).leadTimeDays).toBe(days);
  });

  it.each([
    ['', 0],
    ['4.5', 4.5],
    ['high', 0],
    ['  3 ', 3],
  ])('rating %j is sent as %j', (typed, rating) => {
    expect(supplierBody({ shortName: 'x', rating: typed }, null).rating).toBe(rating);
  });

  it('leaves empty texts out of a create and sends null for fields emptied in an edit', () => {
    const created = supplierBody({ shortName: ' 甲厂 ', fullName: '', contactName: '  ', isPreferred: undefined }, null);
    expect(created).toEqual({ shortName: '甲厂', isPreferred: false, leadTimeDays: 30, rating: 0 });

    const loaded: Supplier = { id: '1', shortName: '甲厂', contactName: '李', remark: '老客户', shopLink: 'https://x.example', isPreferred: true };
    const edited = supplierBody({ shortName: '甲厂', contactName: '', remark: '老客户', shopLink: undefined, fullName: '', isPreferred: true, leadTimeDays: '7', rating: '2' }, loaded);
    // Emptied: null, so the server clears them; a field that was empty and still is stays out.
    expect(edited).toEqual({ shortName: '甲厂', contactName: null, remark: '老客户', shopLink: null, isPreferred: true, leadTimeDays: 7, rating: 2 });
  });
});

describe('the bulk import lines', () => {
  it('splits at tabs, trims, leaves empty parts out and drops lines without a name', () => {
    const text = ['A\t\twholesaler', '  ', 'B\tC-2\tdirect\t李四\t139\t深圳 ', '\tC-3\tother', ' C \r', ''].join('\n');
    expect(parseCustomerLines(text)).toEqual([
      { name: 'A', ftype: 'wholesaler' }, // two tabs: no number
      { name: 'B', number: 'C-2', ftype: 'direct', contacts: '李四', phoneNum: '139', address: '深圳' },
      { name: 'C' },
    ]);
    expect(parseCustomerLines('\n \n\tX\n')).toEqual([]);
  });
});

describe('the quote quantity', () => {
  it.each([
    ['1', 1],
    [' 150 ', 150],
    [150, 150],
    ['0', null],
    [0, null],
    ['', null],
    ['1.5', null],
    [2.5, null],
    ['-3', null],
    ['3 boxes', null],
    [undefined, null],
  ])('%j → %j', (typed, qty) => {
    expect(quoteQuantity(typed)).toBe(qty);
  });

  it('shows a tier without upper limit as ∞', () => {
    expect(tierRange(100, null)).toBe('100 - ∞');
    expect(tierRange(10, 99)).toBe('10 - 99');
  });
});
