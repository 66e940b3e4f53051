import { describe, expect, it } from 'vitest';
import { clearOpFields, dailyDefaultRange, kEmptyOpForm, localInTransit, OpFormError, opRequest, pageSums, reorderMark, safetyMark, searchSkuAsin, signedChange } from './model';
import type { OpForm, OpKind, StockLine } from './types';

const chosen: OpForm = { ...kEmptyOpForm, warehouseId: 'w1', skuId: 's1' };
const form = (over: Partial<OpForm>): OpForm => ({ ...chosen, ...over });

describe('operation requests', () => {
  const cases: { name: string; kind: OpKind; form: OpForm; path: string; body: Record<string, unknown> }[] = [
    {
      name: 'receive into inspection sends toQc true',
      kind: 'receive',
      form: form({ quantity: '5', toQc: true }),
      path: '/supply/inventory/receive',
      body: { warehouseId: 'w1', skuId: 's1', quantity: 5, toQc: true },
    },
    {
      name: 'receive to a shelf with a remark (trimmed)',
      kind: 'receive',
      form: form({ quantity: '3', shelfId: 'sh1', reason: '  到货  ' }),
      path: '/supply/inventory/receive',
      body: { warehouseId: 'w1', skuId: 's1', shelfId: 'sh1', quantity: 3, toQc: false, reason: '到货' },
    },
    {
      name: 'an empty quantity goes as 0 for the server to refuse',
      kind: 'transferIn',
      form: form({ quantity: '  ' }),
      path: '/supply/inventory/transfer-in',
      body: { warehouseId: 'w1', skuId: 's1', quantity: 0 },
    },
    {
      name: 'inspection reject',
      kind: 'qc',
      form: form({ quantity: '2', result: 'reject' }),
      path: '/supply/inventory/qc',
      body: { warehouseId: 'w1', skuId: 's1', quantity: 2, result: 'reject' },
    },
    {
      name: 'defective back to available',
      kind: 'defective',
      form: form({ quantity: '1' }),
      path: '/supply/inventory/defective-to-available',
      body: { warehouseId: 'w1', skuId: 's1', quantity: 1 },
    },
    {
      name: 'transfer-out names the target warehouse when chosen',
      kind: 'transferOut',
      form: form({ quantity: '4', targetWarehouseId: 'w2' }),
      path: '/supply/inventory/transfer-out',
      body: { warehouseId: 'w1', skuId: 's1', quantity: 4, targetWarehouseId: 'w2' },
    },
    {
      name: 'a target warehouse left over from transfer-out is not sent by another kind',
      kind: 'transferIn',
      form: form({ quantity: '4', targetWarehouseId: 'w2' }),
      path: '/supply/inventory/transfer-in',
      body: { warehouseId: 'w1', skuId: 's1', quantity: 4 },
    },
    {
      name: 'an adjustment to 0 sends targetQuantity 0',
      kind: 'adjust',
      form: form({ targetQuantity: '0', quantity: '9' }),
      path: '/supply/inventory/adjust',
      body: { warehouseId: 'w1', skuId: 's1', targetQuantity: 0 },
    },
    {
      name: 'a cost correction with only the unit fee sends unitFee alone, and never a shelf',
      kind: 'cost',
      form: form({ unitFee: '1.25', shelfId: 'sh1', reason: '补录' }),
      path: '/supply/inventory/cost',
      body: { warehouseId: 'w1', skuId: 's1', unitFee: 1.25, reason: '补录' },
    },
    {
      name: 'a cost of 0 is a value, not an empty box',
      kind: 'cost',
      form: form({ purchaseUnitCost: '0', landedCost: '3', unitCost: '12.5' }),
      path: '/supply/inventory/cost',
      body: { warehouseId: 'w1', skuId: 's1', purchaseUnitCost: 0, landedCost: 3, unitCost: 12.5 },
    },
  ];
  it.each(cases)('$name', ({ kind, form: f, path, body }) => {
    const req = opRequest(kind, f);
    expect(req.path).toBe(path);
    expect(req.body).toStrictEqual(body);
  });

  it.each([
    ['no warehouse', form({ warehouseId: null })],
    ['no product', form({ skuId: null })],
  ])('refuses to build a request with %s', (_, f) => {
    expect(() => opRequest('receive', { ...f, quantity: '1' })).toThrow(OpFormError);
  });

  it('changing the kind clears its fields but keeps warehouse, product and shelf', () => {
    const filled: OpForm = { ...chosen, shelfId: 'sh1', targetWarehouseId: 'w2', quantity: '3', toQc: true, result: 'reject', targetQuantity: '7', purchaseUnitCost: '1', unitFee: '2', landedCost: '3', unitCost: '4', reason: 'x' };
    expect(clearOpFields(filled)).toStrictEqual({ ...kEmptyOpForm, warehouseId: 'w1', skuId: 's1', shelfId: 'sh1' });
  });
});

describe('daily default range', () => {
  it.each([
    ['mid-month', '2026-03-20T10:00:00Z', '2026-03-06', '2026-03-20'],
    ['late evening UTC stays on the UTC day', '2026-03-01T23:59:59Z', '2026-02-15', '2026-03-01'],
    ['just after UTC midnight', '2026-03-02T00:00:01Z', '2026-02-16', '2026-03-02'],
    ['across the year', '2027-01-05T12:00:00Z', '2026-12-22', '2027-01-05'],
    ['leap February', '2028-03-10T08:00:00Z', '2028-02-25', '2028-03-10'],
  ])('%s', (_, now, from, to) => {
    expect(dailyDefaultRange(new Date(now))).toStrictEqual({ fromDate: from, toDate: to });
  });
});

const line = (over: Partial<StockLine>): StockLine => ({ warehouseId: 'w', skuId: 's', ...over });

describe('current inventory', () => {
  it('sums the shown rows, a missing value counting as 0', () => {
    const rows = [line({ quantity: 3, onHand: 5, inWarehouseCost: 10.5 }), line({ quantity: 7, onHand: 9, inWarehouseCost: null }), line({})];
    expect(pageSums(rows)).toStrictEqual({ available: 10, onHand: 14, value: 10.5 });
    expect(pageSums([])).toStrictEqual({ available: 0, onHand: 0, value: 0 });
  });

  it.each([
    // available, safety, reorder → safety mark, reorder mark
    [10, 10, 10, 'plain', 'flag'],
    [9, 10, 8, 'flag', 'plain'],
    [11, 10, 10, 'plain', 'plain'],
    [0, 1, 0, 'flag', 'flag'],
    [5, null, undefined, 'missing', 'missing'],
  ] as const)('available %s with safety %s and reorder point %s', (quantity, safetyStock, reorderPoint, safety, reorder) => {
    const r = line({ quantity, safetyStock, reorderPoint });
    expect(safetyMark(r)).toBe(safety);
    expect(reorderMark(r)).toBe(reorder);
  });
});

describe('alert and hint search', () => {
  const rows = [
    { sku: 'OPS-1A2B', asin: 'B00XYZ' },
    { sku: 'ops-9', asin: null },
    { sku: 'OTHER', asin: 'b00abc' },
  ];
  it.each([
    ['', 3],
    ['   ', 3],
    ['ops', 2],
    [' OPS-1a ', 1],
    ['b00', 2],
    ['ABC', 1],
    ['nothing', 0],
  ])('"%s" keeps %i', (typed, n) => {
    expect(searchSkuAsin(rows, typed)).toHaveLength(n);
  });
});

describe('shown figures', () => {
  it('local in transit adds transfer and inbound', () => {
    expect(localInTransit({ localTransferInTransit: 3, localInbound: 4 })).toBe(7);
    expect(localInTransit({ localTransferInTransit: 3 })).toBe(3);
    expect(localInTransit({})).toBeNull();
  });

  it.each([
    [0, '0', false],
    [-3, '-3', true],
    [5, '+5', false],
    [1200, '+1,200', false],
  ])('a change of %i shows %s', (n, text, negative) => {
    expect(signedChange(n)).toStrictEqual({ text, negative });
  });
});
