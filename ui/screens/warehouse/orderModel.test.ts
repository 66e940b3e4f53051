import { describe, expect, it } from 'vitest';
import {
  availableIn,
  badUnitCosts,
  cancelMany,
  countedItems,
  difference,
  linesToSend,
  mergeReloaded,
  newLine,
  orderRowActions,
  remainingDirectSteps,
  takingLinesOf,
  totalQuantity,
  type DraftLine,
} from './orderModel';
import type { OrderKind, StockTakingLine } from './types';

const line = (p: Partial<DraftLine>): DraftLine => ({ ...newLine(), ...p });

describe('order lines sent on create', () => {
  it('takes only lines with a SKU and a quantity above 0', () => {
    const lines = [
      line({ skuId: 'a', quantity: '3' }),
      line({ skuId: 'b', quantity: '0' }),
      line({ skuId: 'c', quantity: '-2' }),
      line({ skuId: 'd', quantity: 'abc' }),
      line({ skuId: 'e', quantity: '' }),
      line({ skuId: null, quantity: '5' }),
      line({ skuId: 'f', quantity: ' 1.5 ' }),
    ];
    expect(linesToSend(lines, 'in').map((l) => [l.skuId, l.quantity])).toEqual([
      ['a', 3],
      ['f', 1.5],
    ]);
  });

  it.each([
    ['', undefined],
    ['   ', undefined],
    ['0', 0],
    ['12.5', 12.5],
  ])('unit cost %j is sent as %j', (typed, sent) => {
    const [l] = linesToSend([line({ skuId: 'a', quantity: '1', unitCost: typed })], 'in');
    expect('unitCost' in l).toBe(sent !== undefined);
    expect(l.unitCost).toBe(sent);
  });

  it('sends the shelf only when chosen, the remark trimmed, and the direction only for exchanges', () => {
    const lines = [line({ skuId: 'a', quantity: '1', shelfId: 's1', remark: '  看这里 ', direction: 'in' }), line({ skuId: 'b', quantity: '2', remark: '   ' })];
    expect(linesToSend(lines, 'in')).toEqual([
      { skuId: 'a', quantity: 1, shelfId: 's1', notes: '看这里' },
      { skuId: 'b', quantity: 2 },
    ]);
    expect(linesToSend(lines, 'exchange')).toEqual([
      { skuId: 'a', quantity: 1, shelfId: 's1', notes: '看这里', direction: 'in' },
      { skuId: 'b', quantity: 2, direction: 'out' },
    ]);
  });

  it('names the lines whose unit cost is not a number', () => {
    expect(badUnitCosts([line({ unitCost: '1' }), line({ unitCost: 'x' }), line({ unitCost: '' }), line({ unitCost: '1e' })])).toEqual([2, 4]);
  });

  it('totals the typed quantities, text that is no number counting 0', () => {
    expect(totalQuantity([line({ quantity: '3' }), line({ quantity: 'x' }), line({ quantity: '' }), line({ quantity: '2.5' })])).toBe(5.5);
    expect(totalQuantity([])).toBe(0);
  });

  it('gives every new line its own key', () => {
    expect(newLine().key).not.toBe(newLine().key);
  });
});

describe('available stock of a transfer line', () => {
  const rows = [
    { warehouseId: 'w1', quantity: 10, reservedQuantity: 3 },
    { warehouseId: 'w2', quantity: 4 },
  ];
  it.each([
    ['w1', 7],
    ['w2', 4],
    ['w3', 0],
  ])('in %s is %d', (wh, expected) => {
    expect(availableIn(rows, wh)).toBe(expected);
  });
  it('is 0 without any stock rows', () => {
    expect(availableIn(undefined, 'w1')).toBe(0);
  });
});

describe('row actions by status and kind', () => {
  const kinds: OrderKind[] = ['in', 'out', 'transfer', 'dispatch', 'exchange'];
  const table: [string, OrderKind[], string[]][] = [
    ['draft', kinds, ['submit:warehouse.edit', 'cancel:warehouse.edit']],
    ['pending', ['in', 'out', 'transfer', 'exchange'], ['approve:warehouse.approve', 'cancel:warehouse.edit']],
    ['pending', ['dispatch'], ['pass:warehouse.approve', 'reject:warehouse.approve', 'cancel:warehouse.edit']],
    ['approved', kinds, ['complete:warehouse.act', 'cancel:warehouse.approve']],
    ['completed', kinds, []],
    ['cancelled', kinds, []],
    ['archived', kinds, []],
  ];
  for (const [status, ks, expected] of table) {
    for (const kind of ks) {
      it(`${status} × ${kind}`, () => {
        expect(orderRowActions(status, kind).map((a) => `${a.action}:${a.permission}`)).toEqual(expected);
      });
    }
  }
});

describe('direct completion resumed', () => {
  it.each([
    ['draft', ['pending', 'approved', 'complete']],
    ['pending', ['approved', 'complete']],
    ['approved', ['complete']],
    ['completed', []],
    ['cancelled', null],
  ])('from %s does %j', (status, steps) => {
    expect(remainingDirectSteps(status)).toEqual(steps);
  });
});

describe('batch cancel', () => {
  const rows = [
    { id: '1', orderNo: 'IN-1', status: 'draft' },
    { id: '2', orderNo: 'IN-2', status: 'completed' },
    { id: '3', orderNo: 'IN-3', status: 'approved' },
    { id: '4', orderNo: 'IN-4', status: 'cancelled' },
    { id: '5', orderNo: 'IN-5', status: 'pending' },
  ];

  it('cancels in selection order, skips final and vanished orders, and lists each refusal', async () => {
    const sent: string[] = [];
    const result = await cancelMany(
      ['5', '9', '2', '3', '1', '4'],
      rows,
      async (id) => {
        sent.push(id);
        if (id === '3') throw new Error('没有权限');
      },
      (e) => (e as Error).message,
    );
    expect(sent).toEqual(['5', '3', '1']);
    expect(result).toEqual({ cancelled: 2, failures: [{ orderNo: 'IN-3', message: '没有权限' }] });
  });

  it('sends nothing for a selection of final orders', async () => {
    let calls = 0;
    const result = await cancelMany(['2', '4'], rows, async () => void (calls += 1), String);
    expect(calls).toBe(0);
    expect(result).toEqual({ cancelled: 0, failures: [] });
  });
});

describe('count lines', () => {
  it('reads the book figure from expectedQty, else systemQty, else 0, and accepts the reply shapes', () => {
    const items = [
      { id: 'a|', skuId: 'a', expectedQty: 5, systemQty: 9 },
      { skuId: 'b', systemQty: 4, countedQty: 2 },
      { skuId: 'c', shelfId: 's1', shelfCode: 'A-1' },
    ];
    const want = [
      { id: 'a|', skuId: 'a', shelfId: null, shelfCode: null, sku: null, skuName: null, bookQty: 5, countedQty: null },
      { id: 'b|', skuId: 'b', shelfId: null, shelfCode: null, sku: null, skuName: null, bookQty: 4, countedQty: 2 },
      { id: 'c|s1', skuId: 'c', shelfId: 's1', shelfCode: 'A-1', sku: null, skuName: null, bookQty: 0, countedQty: null },
    ];
    expect(takingLinesOf({ items })).toEqual(want);
    expect(takingLinesOf({ lines: items })).toEqual(want);
    expect(takingLinesOf(items)).toEqual(want);
    expect(takingLinesOf({ rows: items })).toEqual(want);
    expect(takingLinesOf({ nothing: true })).toEqual([]);
    expect(takingLinesOf(null)).toEqual([]);
  });

  const L = (id: string, bookQty: number, countedQty: number | null, shelfId: string | null = null): StockTakingLine => ({
    id,
    skuId: id.split('|')[0],
    shelfId,
    shelfCode: null,
    sku: null,
    skuName: null,
    bookQty,
    countedQty,
  });

  it('a reload takes new book figures and keeps what was typed but not submitted', () => {
    const current = [L('a|', 5, 7), L('b|', 3, null), L('c|', 2, 1), L('gone|', 1, 4)];
    const reloaded = [L('a|', 6, null), L('b|', 8, null), L('c|', 2, 2), L('new|', 9, null)];
    // a typed 7, b typed and then cleared, gone typed 4; c untouched here, so the server's figure wins.
    const merged = mergeReloaded(reloaded, current, new Set(['a|', 'b|', 'gone|']));
    expect(merged).toEqual([L('a|', 6, 7), L('b|', 8, null), L('c|', 2, 2), L('new|', 9, null), L('gone|', 1, 4)]);
  });

  it('submits counted lines only, 0 being a count, with the shelf when the line has one', () => {
    const lines = [L('a|', 5, 0), L('b|', 3, null), L('c|s1', 2, 4, 's1')];
    expect(countedItems(lines)).toEqual([
      { skuId: 'a', expectedQty: 5, countedQty: 0 },
      { skuId: 'c', shelfId: 's1', expectedQty: 2, countedQty: 4 },
    ]);
    expect(countedItems([L('b|', 3, null)])).toEqual([]);
  });

  it.each([
    [5, 7, 2],
    [5, 5, 0],
    [5, 0, -5],
    [5, null, null],
  ])('book %d counted %j differs by %j', (bookQty, countedQty, want) => {
    expect(difference({ bookQty, countedQty })).toBe(want);
  });
});
