import { describe, expect, it } from 'vitest';
import { childrenBody, currencyOf, perBoxQtyOf, safetyBody, sortOrderOf } from './dictionaryForms';

describe('dialog conversions', () => {
  it.each([
    [sortOrderOf, 'abc', 0],
    [sortOrderOf, '', 0],
    [sortOrderOf, null, 0],
    [sortOrderOf, ' 7 ', 7],
    [sortOrderOf, 3.9, 3],
    [sortOrderOf, -2, -2],
    [perBoxQtyOf, 0, 1],
    [perBoxQtyOf, null, 1],
    [perBoxQtyOf, 'x', 1],
    [perBoxQtyOf, -3, 1],
    [perBoxQtyOf, 12, 12],
    [currencyOf, null, 'CNY'],
    [currencyOf, '  ', 'CNY'],
    [currencyOf, 'USD', 'USD'],
  ] as [(v: unknown) => unknown, unknown, unknown][])('%o(%o) → %o', (fn, input, expected) => {
    expect(fn(input)).toBe(expected);
  });

  it('sends only carton lines with a chosen product', () => {
    expect(
      childrenBody([
        { key: 1, childSkuId: 'a', quantity: 12 },
        { key: 2, childSkuId: null, quantity: 5 },
        { key: 3, childSkuId: 'b', quantity: null },
      ]),
    ).toEqual([
      { childSkuId: 'a', quantity: 12 },
      { childSkuId: 'b', quantity: 1 },
    ]);
  });

  it('sends the safety stock with minQty always and the other two only when filled', () => {
    expect(safetyBody('c1', { minQty: null, maxQty: null, reorderQty: null })).toEqual({ consumableId: 'c1', minQty: 0 });
    expect(safetyBody('c1', { minQty: 5, maxQty: 50, reorderQty: 0 })).toEqual({ consumableId: 'c1', minQty: 5, maxQty: 50, reorderQty: 0 });
  });
});
