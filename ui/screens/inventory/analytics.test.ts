import { describe, expect, it } from 'vitest';
import {
  ageBandValues,
  ageColour,
  ageSummary,
  averageRate,
  countOrQuestion,
  defaultTurnoverRange,
  fbaShops,
  fbaTotals,
  fixed1,
  fixed2,
  idleColour,
  rangeProblem,
  rateColour,
  readErrorOf,
  skuOf,
  turnoverDays,
  valueSummary,
  warehouseOf,
} from './analytics';
import type { AgeLine, FbaRow, TurnoverRow } from './types';

describe('rating colours', () => {
  it.each([
    [0, 'success'],
    [30, 'success'],
    [31, 'warning'],
    [90, 'warning'],
    [91, 'danger'],
    [400, 'danger'],
  ])('stock aged %i days is %s', (days, colour) => expect(ageColour(days)).toBe(colour));

  it.each([
    [0, 'default'],
    [89, 'default'],
    [90, 'warning'],
    [179, 'warning'],
    [180, 'danger'],
  ])('stock idle %i days is %s', (days, colour) => expect(idleColour(days)).toBe(colour));

  it.each([
    [0, 'danger'],
    [0.29, 'danger'],
    [0.3, 'warning'],
    [0.99, 'warning'],
    [1, 'success'],
    [3.5, 'success'],
  ])('turnover rate %f is %s', (rate, colour) => expect(rateColour(rate)).toBe(colour));
});

describe('turnover figures', () => {
  it.each([
    [null, null],
    [undefined, null],
    [Infinity, null],
    [12.4, 12],
    [12.5, 13],
    [0, 0],
  ])('turnover days %s show as %s', (v, shown) => expect(turnoverDays(v)).toBe(shown));

  it('averages the rates with a missing rate counting 0, and no rows as 0', () => {
    const rows = [{ turnoverRate: 1.2 }, { turnoverRate: 0.6 }, { turnoverRate: null }] as TurnoverRow[];
    expect(fixed2(averageRate(rows))).toBe('0.60');
    expect(averageRate([])).toBe(0);
  });
});

describe('the inventory value summary', () => {
  it('takes the server totals, else the row count and zeros', () => {
    const rows = [{ skuId: 'a', warehouseId: 'w' }, { skuId: 'b', warehouseId: 'w' }];
    expect(valueSummary({ rows, skuCount: 1, totalQty: 7, totalValue: 12.5 })).toEqual({ count: 1, qty: 7, value: 12.5 });
    expect(valueSummary({ rows })).toEqual({ count: 2, qty: 0, value: 0 });
  });

  it('names rows by the server, falling back to id prefixes', () => {
    expect(skuOf({ sku: 'CODE-1', skuId: 'abcdefghijklmnop' })).toBe('CODE-1');
    expect(skuOf({ sku: '', skuId: 'abcdefghijklmnop' })).toBe('abcdefghijkl');
    expect(warehouseOf({ warehouseName: '一号仓', warehouseId: 'w1234567890' })).toBe('一号仓');
    expect(warehouseOf({ warehouseName: null, warehouseId: 'w1234567890' })).toBe('w1234567');
  });

  it.each([
    [0, '0.00'],
    [1234.5, '1,234.50'],
    ['3.456', '3.46'],
    [null, '-'],
    ['abc', '-'],
  ])('%s with two decimals is %s', (v, text) => expect(fixed2(v)).toBe(text));

  it('shows averages with one decimal', () => {
    expect(fixed1(2.25)).toBe('2.3');
    expect(fixed1(4)).toBe('4.0');
  });
});

describe('the FBA snapshot', () => {
  const row = (over: Partial<FbaRow>): FbaRow => ({
    id: Math.random().toString(36),
    shop_id: 'shop-us-000001',
    shopName: '美国店',
    fulfillable: 10,
    reserved: 2,
    unfulfillable: 1,
    inbound_working: 3,
    inbound_shipped: 4,
    inbound_receiving: 5,
    ...over,
  });

  it('totals every field over the rows; in transit sums the three inbound fields', () => {
    expect(fbaTotals([row({}), row({ fulfillable: 5, inbound_receiving: 0 })])).toEqual({
      count: 2,
      fulfillable: 15,
      reserved: 4,
      unfulfillable: 2,
      inTransit: 3 + 4 + 5 + 3 + 4,
    });
  });

  it('a row lacking a field leaves that total unknown and the others summed; no rows leave all unknown', () => {
    const t = fbaTotals([row({}), row({ reserved: undefined, inbound_shipped: null })]);
    expect(t.reserved).toBeNull();
    expect(t.inTransit).toBeNull();
    expect(t.fulfillable).toBe(20);
    expect(t.unfulfillable).toBe(2);
    expect(fbaTotals([])).toEqual({ count: 0, fulfillable: null, reserved: null, unfulfillable: null, inTransit: null });
  });

  it('lists each shop once, in order of first appearance, by name or id prefix', () => {
    const shops = fbaShops([
      row({ shop_id: 'sandbox-uk-XYZ', shopName: '' }),
      row({ shop_id: 'shop-us-000001' }),
      row({ shop_id: 'sandbox-uk-XYZ', shopName: 'UK' }),
      row({ shop_id: null }),
    ]);
    expect(shops).toEqual([
      { id: 'sandbox-uk-XYZ', label: 'sandbox-' },
      { id: 'shop-us-000001', label: '美国店' },
    ]);
  });

  it('writes a number the synchronisation left out as "?"', () => {
    expect([countOrQuestion(2), countOrQuestion(0), countOrQuestion(undefined), countOrQuestion(null)]).toEqual(['2', '0', '?', '?']);
  });
});

describe('reading a failed read', () => {
  it.each([
    ['加载失败: 503', { kind: 'unavailable', status: 503 }],
    ['加载失败: 500', { kind: 'unavailable', status: 500 }],
    ['加载失败: 403', { kind: 'forbidden' }],
    ['加载失败: 401', { kind: 'session' }],
    ['加载失败: 404', { kind: 'other' }],
    ['加载失败: 4031', { kind: 'other' }],
    ['order 12503 failed', { kind: 'other' }],
    ['API 502 /supply/x: {"code":403}', { kind: 'unavailable', status: 502 }],
    ['Failed to fetch', { kind: 'other' }],
  ])('%s reads as %o', (text, read) => expect(readErrorOf(text)).toEqual(read));
});

describe('stock age', () => {
  const line = (ageDays: number | null, inventoryValue: unknown): AgeLine =>
    ({ warehouseId: 'w', skuId: `s${Math.random()}`, ageDays, inventoryValue }) as AgeLine;

  it('counts lines over 90 days as long-aged and sums their value, unreadable values as 0', () => {
    const lines = [line(0, 5), line(90, 100), line(91, 12.5), line(200, '7.25'), line(365, 'n/a'), line(null, 50)];
    expect(ageSummary(lines)).toEqual({ count: 6, longAged: 3, stuckValue: 19.75 });
    expect(ageSummary([])).toEqual({ count: 0, longAged: 0, stuckValue: 0 });
  });

  it('puts the value into the bands ≤ 30, 31–90 and > 90 days', () => {
    const lines = [line(0, 1.1), line(30, 2.2), line(31, 4), line(90, 8), line(91, 16), line(null, 1000), line(5, null)];
    expect(ageBandValues(lines)).toEqual([3.3, 12, 16]);
  });
});

describe('turnover dates', () => {
  it('default to the UTC dates of 30 days ago and today', () => {
    expect(defaultTurnoverRange(new Date('2026-03-01T23:30:00Z'))).toEqual({ dateFrom: '2026-01-30', dateTo: '2026-03-01' });
  });

  it.each([
    ['2026-01-01', '2026-01-31', null],
    ['2026-01-31', '2026-01-31', null],
    ['2026-02-01', '2026-01-31', 'order'],
    ['', '2026-01-31', 'missing'],
    ['2026-13-40', '2026-01-31', 'missing'],
  ])('%s to %s: %s', (from, to, problem) => expect(rangeProblem(from, to)).toBe(problem));
});
