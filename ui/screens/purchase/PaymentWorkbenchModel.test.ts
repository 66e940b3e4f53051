import { describe, expect, it } from 'vitest';
import { allocationRequest, lineFigures, paymentAmounts, postingRequest } from './PaymentWorkbenchModel';

describe('payment amounts', () => {
  it.each([
    ['abc', '', null],
    ['', '', null],
    ['0', '0', null],
    ['-5', '0', null],
    ['100', '-5', { costAmount: 100, shipAmount: -5 }],
    ['', '12.5', { costAmount: 0, shipAmount: 12.5 }],
    ['80.25', 'x', { costAmount: 80.25, shipAmount: 0 }],
  ])('cost %j ship %j → %j', (cost, ship, expected) => {
    expect(paymentAmounts(cost, ship)).toEqual(expected);
  });
});

describe('freight allocation request', () => {
  const lines = [{ id: 'o-1' }, { id: 'o-2' }, { id: 'o-3' }];

  it('without weights every line is sent by its id alone', () => {
    expect(allocationRequest(lines, {}, '30')).toEqual({ totalFee: 30, lines: [{ poItemId: 'o-1' }, { poItemId: 'o-2' }, { poItemId: 'o-3' }] });
  });

  it('a weight goes with its line only when it is a number other than 0', () => {
    expect(allocationRequest(lines, { 'o-1': '1.5', 'o-2': '0', 'o-3': 'heavy' }, '10')).toEqual({
      totalFee: 10,
      lines: [{ poItemId: 'o-1', weight: 1.5 }, { poItemId: 'o-2' }, { poItemId: 'o-3' }],
    });
  });

  it.each(['', '0', '-1', 'abc'])('a total of %j asks nothing', (total) => {
    expect(allocationRequest(lines, {}, total)).toBeNull();
  });

  it('posting sends exactly the fees the server returned', () => {
    const shares = [
      { poItemId: 'o-1', itemFee: 3.33, extra: 'x' },
      { poItemId: 'o-2', itemFee: 6.67 },
    ];
    expect(postingRequest(shares)).toEqual({ lines: [{ poItemId: 'o-1', itemFee: 3.33 }, { poItemId: 'o-2', itemFee: 6.67 }] });
  });
});

describe('line figures', () => {
  it.each([
    [{ id: 'a', skuId: 's', orderprice: 120, amount: 99, totalpay: 20 }, { order: 120, paid: 20 }],
    [{ id: 'a', skuId: 's', amount: 99 }, { order: 99, paid: 0 }],
    [{ id: 'a', skuId: 's' }, { order: 0, paid: 0 }],
  ])('%j → %j', (line, figures) => {
    expect(lineFigures(line)).toEqual(figures);
  });
});
