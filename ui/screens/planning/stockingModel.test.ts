import { describe, expect, it } from 'vitest';
import { auditLook, formActions, ftypeOfTab, localToIso, numberOf, planItemBody, runtimeBody, runtimeFilters, shipCycleBody, shipFormBody } from './stockingModel';

describe('stocking request bodies', () => {
  it('builds a ship plan form from its rows, or refuses before any request', () => {
    const rows = [
      { sku: ' SF-1 ', quantity: '1.5' },
      { sku: 'SF-2', quantity: '0' },
      { sku: '', quantity: '3' },
      { sku: 'SF-3', quantity: 'abc' },
      { sku: 'SF-4', quantity: '2' },
    ];
    expect(shipFormBody({ number: ' ', warehouseId: 'w1', remark: '', rows })).toEqual({
      body: { warehouseId: 'w1', entries: [{ sku: 'SF-1', quantity: 1.5 }, { sku: 'SF-4', quantity: 2 }] },
    });
    expect(shipFormBody({ number: 'N-1', warehouseId: 'w1', remark: ' 首批 ', rows: rows.slice(0, 1) })).toEqual({
      body: { warehouseId: 'w1', entries: [{ sku: 'SF-1', quantity: 1.5 }], number: 'N-1', remark: '首批' },
    });
    expect(shipFormBody({ warehouseId: null, rows })).toEqual({ refusal: '请选择仓库' });
    expect(shipFormBody({ warehouseId: 'w1', rows: rows.slice(1, 4) })).toEqual({ refusal: '请至少添加一行明细' });
    expect(shipFormBody({ warehouseId: 'w1', rows: [] })).toEqual({ refusal: '请至少添加一行明细' });
  });

  it('stores a plan item saved from the summary tab on the ship side', () => {
    expect([ftypeOfTab('purchase'), ftypeOfTab('ship'), ftypeOfTab('summary')]).toEqual([0, 1, 1]);
    expect(planItemBody({ sku: ' A/B ', warehouseId: 'w', quantity: 'x' }, 'summary')).toEqual({ sku: 'A/B', warehouseId: 'w', quantity: 0, ftype: 1 });
    expect(numberOf(' 2.5 ')).toBe(2.5);
  });

  it('leaves empty ship cycle fields out and keeps a typed 0', () => {
    expect(shipCycleBody({ sku: ' A ', warehouseId: null, transType: ' ', minCycle: '', firstLegCharges: '' })).toEqual({ sku: 'A' });
    expect(shipCycleBody({ sku: 'A', warehouseId: 'w', transType: '海运', minCycle: '0', firstLegCharges: '12.5' })).toEqual({
      sku: 'A',
      warehouseId: 'w',
      transType: '海运',
      minCycle: 0,
      firstLegCharges: 12.5,
    });
  });

  it('sends a runtime record without the arrival when only the departure is given, times in UTC', () => {
    const body = runtimeBody({ country: ' US ', transType: '', startTime: '2027-01-01T08:30', endTime: '', remark: ' ' });
    expect(body).toEqual({ country: 'US', startTime: new Date('2027-01-01T08:30').toISOString() });
    expect(body.startTime).toMatch(/Z$/);
    expect(localToIso('not a time')).toBe('');
    expect(runtimeFilters({ country: ' ', transType: ' 海运 ', warehouseId: null })).toEqual({ transType: '海运' });
  });
});

describe('ship plan form states', () => {
  it('offers approval until approved, then shipping out once', () => {
    const cases: [{ auditStatus?: number; isOut?: boolean }, { approve: boolean; shipOut: boolean }][] = [
      [{}, { approve: true, shipOut: false }],
      [{ auditStatus: 1 }, { approve: true, shipOut: false }],
      [{ auditStatus: 9 }, { approve: true, shipOut: false }],
      [{ auditStatus: 2 }, { approve: false, shipOut: true }],
      [{ auditStatus: 2, isOut: true }, { approve: false, shipOut: false }],
    ];
    for (const [form, want] of cases) expect(formActions(form)).toEqual(want);
  });

  it('names the audit codes and shows an unknown code as itself', () => {
    expect([undefined, 0, 1, 2, 9].map((s) => auditLook(s))).toEqual([
      { label: 'draft', colour: 'default' },
      { label: 'draft', colour: 'default' },
      { label: 'submitted', colour: 'gold' },
      { label: 'approved', colour: 'green' },
      { label: 'rejected', colour: 'red' },
    ]);
    expect(auditLook(5)).toEqual({ label: '5', colour: 'default' });
  });
});
