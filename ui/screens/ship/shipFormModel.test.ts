import { describe, expect, it } from 'vitest';
import { buildCsv } from '../../core/api';
import {
  afterPartialSave,
  boxFigures,
  createBody,
  csvRows,
  forwardActionOf,
  kCsvHeader,
  lineFromEntry,
  lineTotals,
  listBody,
  newLine,
  savePlan,
  splitMoves,
  type DetailLine,
  type ShipEntry,
} from './shipFormModel';

describe('forward actions', () => {
  it.each([
    ['draft', 'submit', 'POST', '/supply/ship/forms/f1/submit', {}, 'ship.edit', false],
    ['submitted', 'approve', 'POST', '/supply/ship/forms/f1/approve', {}, 'ship.approve', false],
    ['approved', 'ship', 'PATCH', '/supply/ship/forms/f1/status', { state: 'shipped' }, 'ship.act', true],
    ['shipped', 'receive', 'PATCH', '/supply/ship/forms/f1/status', { state: 'received' }, 'ship.edit', false],
    ['received', 'close', 'PATCH', '/supply/ship/forms/f1/status', { state: 'closed' }, 'ship.edit', false],
  ])('%s offers %s', (state, action, method, path, body, permission, postsStock) => {
    const a = forwardActionOf(state)!;
    expect([a.action, a.method, a.path('f1'), a.body, a.permission, a.postsStock]).toEqual([action, method, path, body, permission, postsStock]);
  });

  it.each(['closed', 'cancelled', '', null, 'constructor', 'toString'])('%s offers none', (state) => {
    expect(forwardActionOf(state)).toBeNull();
  });
});

describe('list request', () => {
  const filters = { search: '  SF-1 ', kind: 'fba', state: 'draft' };
  it.each([
    ['all', { page: 2, pageSize: 20, search: 'SF-1', kind: 'fba', status: 'draft' }],
    ['unaudited', { page: 2, pageSize: 20, search: 'SF-1', kind: 'fba', status: 'submitted' }],
    ['audited', { page: 2, pageSize: 20, search: 'SF-1', kind: 'fba', status: 'approved' }],
    ['rejected', { page: 2, pageSize: 20, search: 'SF-1', kind: 'fba', status: 'cancelled' }],
  ] as const)('tab %s', (tab, body) => {
    expect(listBody(tab, filters, 2)).toEqual(body);
  });

  it('leaves out what is not chosen', () => {
    expect(listBody('all', { search: '  ', kind: null, state: null }, 1)).toEqual({ page: 1, pageSize: 20 });
  });
});

describe('create body', () => {
  it('omits empty values and always sends the kind', () => {
    expect(createBody({ formNo: ' ', warehouseId: null, carrierId: '', remark: '' })).toEqual({ kind: 'fba' });
    expect(
      createBody({
        formNo: ' SF-9 ',
        kind: 'fbm',
        warehouseId: 'w1',
        carrierId: 'c1',
        expectedShipDate: { format: (f: string) => (f === 'YYYY-MM-DD' ? '2026-12-24' : 'wrong') },
        remark: ' fragile ',
      }),
    ).toEqual({ formNo: 'SF-9', kind: 'fbm', warehouseId: 'w1', carrierId: 'c1', expectedShipDate: '2026-12-24', remark: 'fragile' });
  });
});

describe('entry export', () => {
  it('writes the SKU code, keeps a remark with commas and quotes in one guarded cell', () => {
    const entries: ShipEntry[] = [
      { skuId: 'id-1', skuCode: 'SKU-A', fnsku: 'X00', asin: 'B01', quantity: 10, boxCount: 2, weightKg: 1.5, notes: '=1+1,"x"' },
      { skuId: 'id-2', skuCode: 'SKU-B', fnsku: null, asin: null, quantity: 3, boxCount: 0, weightKg: null, notes: 'a,b' },
    ];
    const csv = buildCsv(kCsvHeader, csvRows(entries));
    expect(csv.split('\n')).toEqual([
      '\uFEFF"SKU","FNSKU","ASIN","数量","箱数","重量","备注"',
      '"SKU-A","X00","B01","10","2","1.5","\'=1+1,""x"""',
      '"SKU-B","","","3","0","","a,b"',
    ]);
  });
});

describe('box analysis', () => {
  it.each<[string, ShipEntry[], { totalBoxes: number; totalWeight: number; avgPerBox: number }]>([
    ['weights 0.1 + 0.2 sum to 0.3', [{ quantity: 5, boxCount: 1, weightKg: 0.1 }, { quantity: 5, boxCount: 2, weightKg: 0.2 }], { totalBoxes: 3, totalWeight: 0.3, avgPerBox: 3.3 }],
    ['no boxes average 0', [{ quantity: 7, boxCount: 0, weightKg: null }], { totalBoxes: 0, totalWeight: 0, avgPerBox: 0 }],
    ['missing counts and text weights', [{ quantity: 10, weightKg: '1.0005' }, { quantity: 5, boxCount: 4, weightKg: 'x' }], { totalBoxes: 4, totalWeight: 1.001, avgPerBox: 3.8 }],
    ['empty', [], { totalBoxes: 0, totalWeight: 0, avgPerBox: 0 }],
  ])('%s', (_name, entries, figures) => {
    expect(boxFigures(entries)).toEqual(figures);
  });
});

describe('split', () => {
  const entries: ShipEntry[] = [
    { id: 'e1', skuCode: 'A', quantity: 10 },
    { id: 'e2', skuCode: 'B', quantity: 1 },
    { id: 'e3', skuCode: 'C', quantity: 4 },
  ];
  it.each([
    ['every quantity 0', { e1: '0', e2: '0', e3: '' }, { ok: false, problem: 'none' }],
    ['non-numbers are skipped', { e1: 'abc', e3: '-2' }, { ok: false, problem: 'none' }],
    ['moves with numbers', { e1: '3', e2: '0', e3: ' 3 ' }, { ok: true, moves: [{ entryId: 'e1', quantity: 3 }, { entryId: 'e3', quantity: 3 }] }],
    ['the whole entry', { e1: '10' }, { ok: false, problem: 'range', sku: 'A', max: 9 }],
    ['a single unit cannot move', { e2: '1' }, { ok: false, problem: 'range', sku: 'B', max: 0 }],
    ['a fraction', { e3: '1.5' }, { ok: false, problem: 'range', sku: 'C', max: 3 }],
  ])('%s', (_name, typed, result) => {
    expect(splitMoves(entries, typed as Record<string, string>)).toEqual(result);
  });
});

describe('detail save', () => {
  const saved = (e: ShipEntry) => lineFromEntry(e);
  const line = (p: Partial<DetailLine>): DetailLine => ({ ...newLine(), ...p });

  it('reads the remark, shipped and per-box counts back into the line', () => {
    expect(
      lineFromEntry({ id: 'e1', skuId: 's1', skuCode: 'A', quantity: 10, plannedQty: 10, shippedQty: null, boxCount: 2, qtyPerBox: 5, notes: 'n', remark: 'r' }),
    ).toMatchObject({ id: 'e1', skuId: 's1', plannedQty: '10', shippedQty: '', boxCount: '2', qtyPerBox: '5', remark: 'r' });
  });

  it('adds new lines with remark and the filled counts, updates saved ones with their remark, deletes removed ones', () => {
    const kept = saved({ id: 'e1', skuId: 's1', plannedQty: 10, shippedQty: null, boxCount: 2, qtyPerBox: 5, remark: 'old' });
    const lines = [
      { ...kept, remark: ' new remark ', shippedQty: '9' },
      line({ key: 'k2', skuId: 's2', plannedQty: '', shippedQty: '4', boxCount: '1', qtyPerBox: '4', remark: ' =1+1,"x" ' }),
      line({ key: 'k3', skuId: 's3', plannedQty: '6', remark: '  ' }),
      line({ skuId: null, plannedQty: '99' }),
    ];
    expect(savePlan(lines, ['e1', 'e2'])).toEqual({
      ok: true,
      ops: [
        { kind: 'delete', entryId: 'e2' },
        // qtyPerBox unchanged: not sent, so a derived value is never frozen into the entry.
        { kind: 'update', entryId: 'e1', body: { skuId: 's1', quantity: 10, boxCount: 2, remark: 'new remark', shippedQty: 9 } },
        { kind: 'add', lineKey: 'k2', body: { skuId: 's2', quantity: 4, boxCount: 1, remark: '=1+1,"x"', shippedQty: 4, qtyPerBox: 4 } },
        { kind: 'add', lineKey: 'k3', body: { skuId: 's3', quantity: 6, boxCount: 0 } },
      ],
    });
  });

  it('clears an emptied count and remark of a saved line', () => {
    const kept = saved({ id: 'e1', skuId: 's1', plannedQty: 0, shippedQty: 3, boxCount: 1, qtyPerBox: 3, remark: 'r' });
    const plan = savePlan([{ ...kept, shippedQty: '', qtyPerBox: '', remark: '' }], ['e1']);
    expect(plan).toEqual({
      ok: true,
      ops: [{ kind: 'update', entryId: 'e1', body: { skuId: 's1', quantity: 0, boxCount: 1, remark: '', shippedQty: null, qtyPerBox: null } }],
    });
  });

  it('keeps an unchanged derived per-box figure that is not whole', () => {
    const kept = saved({ id: 'e1', skuId: 's1', plannedQty: 5, boxCount: 2, qtyPerBox: 2.5 });
    expect(savePlan([kept], ['e1'])).toMatchObject({ ok: true });
    expect(savePlan([{ ...kept, qtyPerBox: '2.6' }], ['e1'])).toEqual({ ok: false, problem: 'badNumber', row: 1, field: 'qtyPerBox' });
  });

  it.each<[string, DetailLine[], unknown]>([
    ['no line with a SKU', [line({ plannedQty: '3' })], { ok: false, problem: 'noLines' }],
    ['no lines', [], { ok: false, problem: 'noLines' }],
    ['a planned quantity that is not a number', [line({ skuId: 's1', plannedQty: '3' }), line({ skuId: 's2', plannedQty: 'x' })], { ok: false, problem: 'badNumber', row: 2, field: 'plannedQty' }],
    ['a negative box count', [line({ skuId: 's1', boxCount: '-1' })], { ok: false, problem: 'badNumber', row: 1, field: 'boxCount' }],
  ])('refuses %s before sending anything', (_name, lines, result) => {
    expect(savePlan(lines, ['e9'])).toEqual(result);
  });

  it('after a save stopped part-way, saving again neither adds the saved lines twice nor deletes again', () => {
    const kept = saved({ id: 'e1', skuId: 's1', plannedQty: 3, boxCount: 1, qtyPerBox: 3 });
    const lines = [kept, line({ key: 'k2', skuId: 's2', plannedQty: '2', shippedQty: '2' }), line({ key: 'k3', skuId: 's3', plannedQty: '5' })];
    // e9 was deleted and k2 added (as e10) before the add of k3 failed.
    const after = afterPartialSave(lines, ['e1', 'e9'], new Map([['k2', 'e10']]), new Set(['e9']));
    expect(after.savedIds).toEqual(['e1', 'e10']);
    expect(savePlan(after.lines, after.savedIds)).toEqual({
      ok: true,
      ops: [
        { kind: 'update', entryId: 'e1', body: { skuId: 's1', quantity: 3, boxCount: 1, remark: '' } },
        { kind: 'update', entryId: 'e10', body: { skuId: 's2', quantity: 2, boxCount: 0, remark: '' } },
        { kind: 'add', lineKey: 'k3', body: { skuId: 's3', quantity: 5, boxCount: 0 } },
      ],
    });
  });

  it('totals shipped quantities and boxes, counting non-numbers as 0', () => {
    expect(lineTotals([line({ shippedQty: '4', boxCount: '2' }), line({ shippedQty: 'x', boxCount: '' }), line({ shippedQty: '6', boxCount: '3' })])).toEqual({ shipped: 10, boxes: 5 });
  });
});
