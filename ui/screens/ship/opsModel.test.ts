import { describe, expect, it } from 'vitest';
import { ApiError } from '../../core/api';
import {
  boxBody,
  commandOfPhase,
  failureText,
  handlingBody,
  InputRefusal,
  kHandlingPhases,
  planBody,
  progressOf,
  scanBoxBody,
  stepOfPhase,
} from './opsModel';

function refusal(fn: () => unknown): { field: string; def: string } | null {
  try {
    fn();
    return null;
  } catch (e) {
    if (e instanceof InputRefusal) return { field: e.field, def: e.text.def };
    throw e;
  }
}

describe('progressOf', () => {
  it.each([
    [5, 10, 50, false],
    [0, 0, 0, false], // nothing planned: 0 %, never a division by zero
    [3, 0, 0, false],
    [15, 10, 100, true], // more shipped than planned: capped, success colour
    [10, 10, 100, true],
    [null, 10, 0, false],
    ['x', 10, 0, false],
  ])('%s of %s → %s %%', (done, total, percent, full) => {
    expect(progressOf(done, total)).toEqual({ percent, full });
  });
});

describe('the handling wizard', () => {
  it('shows each phase on its step and offers the one command that leaves it, boxed included', () => {
    const walk = Object.keys(kHandlingPhases).map((phase) => {
      const c = commandOfPhase(phase);
      return [phase, stepOfPhase(phase), c?.action ?? null, c?.button.def ?? null, c?.target.def ?? null];
    });
    expect(walk).toEqual([
      ['pending', 0, 'start-pick', '开始拣货', '开始拣货'],
      ['pick', 0, 'finish-pick', '完成拣货', '完成拣货'],
      ['picked', 0, 'start-box', '下一步', '装箱'],
      ['box', 1, 'finish-box', '完成装箱', '完成装箱'],
      ['boxed', 1, 'start-deliver', '下一步', '发货出库'],
      ['deliver', 2, 'deliver', '确认交运出库', '确认交运出库'],
      ['delivered', 3, null, null, null],
    ]);
    expect(stepOfPhase('lost-in-transit')).toBe(0);
    expect(commandOfPhase('lost-in-transit')).toBeNull();
    // Only the dispatch posts stock.
    expect(Object.keys(kHandlingPhases).filter((p) => commandOfPhase(p)?.posts)).toEqual(['deliver']);
  });
});

describe('request bodies and the checks before them', () => {
  it('a plan needs a SKU and a planned quantity above 0', () => {
    expect(refusal(() => planBody({ plannedQty: '5' }))).toEqual({ field: 'skuId', def: '请选择 SKU' });
    for (const q of ['', '0', 'abc', '-3', null])
      expect(refusal(() => planBody({ skuId: 's1', plannedQty: q })), String(q)).toEqual({ field: 'plannedQty', def: '计划数量必填' });
    expect(planBody({ skuId: 's1', plannedQty: ' 12 ', planNo: '  ', remark: ' r ', expectedDate: '2026-12-01' })).toEqual({
      skuId: 's1',
      plannedQty: 12,
      remark: 'r',
      expectedDate: '2026-12-01',
    });
  });

  it('an edited plan clears what the person emptied and leaves the number alone', () => {
    const initial = { id: 'p1', planNo: 'SP-1', skuId: 's1', plannedQty: 5, remark: 'old', expectedDate: '2026-12-01T00:00:00Z', destinationWarehouseId: 'w1' };
    expect(planBody({ planNo: '', skuId: 's1', plannedQty: 6, remark: '', expectedDate: '', destinationWarehouseId: null }, initial)).toEqual({
      skuId: 's1',
      plannedQty: 6,
      remark: null,
      expectedDate: null,
      destinationWarehouseId: null,
    });
  });

  it('a handling record refuses a count that is not a whole number instead of sending 0', () => {
    for (const q of ['abc', '', '-1', '2.5'])
      expect(refusal(() => handlingBody({ totalQty: q })), q).toEqual({ field: 'totalQty', def: '应拣总数须为不小于 0 的整数' });
    expect(handlingBody({ totalQty: '0', kind: 'fbm', formNo: ' SF-1 ', operator: '' })).toEqual({ kind: 'fbm', totalQty: 0, formNo: 'SF-1' });
    expect(handlingBody({ totalQty: 7, kind: 'other' })).toMatchObject({ kind: 'fba', totalQty: 7 });
  });

  it('a box needs a quantity of at least 1 and numbers in the filled measures', () => {
    for (const q of ['abc', '', '0', '1.5'])
      expect(refusal(() => boxBody('h1', { qty: q })), q).toEqual({ field: 'qty', def: '数量须为不小于 1 的整数' });
    expect(refusal(() => boxBody('h1', { qty: '2', widthCm: '3cm' }))?.field).toBe('widthCm');
    // empty weight: left out; "0": sent as 0 (the server judges it)
    expect(boxBody('h1', { qty: '2', boxNo: ' B1 ', weightKg: '', lengthCm: '0', heightCm: ' 12.5 ' })).toEqual({
      handlingId: 'h1',
      qty: 2,
      boxNo: 'B1',
      lengthCm: 0,
      heightCm: 12.5,
    });
  });

  it('a scan is one box of one unit named by the scanned text', () => {
    expect(scanBoxBody('h1', '  X00ABC12  ')).toEqual({ handlingId: 'h1', boxNo: 'X00ABC12', qty: 1 });
    expect(scanBoxBody('h1', '   ')).toBeNull();
  });

  it('failures read as the status and the server message', () => {
    expect(failureText(new ApiError('API 409 /x: {...}', 409, { message: '当前环节为「box」' }))).toBe('409 当前环节为「box」');
    expect(failureText(new Error('network down'))).toBe('network down');
  });
});

describe('texts named by the tables', () => {
  it('are in both language files of supply-ship', async () => {
    const { kHandlingCommands, kPickCommands, kPlanStatuses, kPickStatuses, kWizardSteps } = await import('./opsModel');
    const fs = await import('node:fs');
    const path = await import('node:path');
    const keys = [
      ...Object.values(kHandlingCommands).flatMap((c) => [c.button.key, c.target.key]),
      ...Object.values(kPickCommands).map((c) => c.label.key),
      ...kWizardSteps.flatMap((s) => [s.label.key, s.desc.key]),
      ...[kPlanStatuses, kPickStatuses, kHandlingPhases].flatMap((t) => Object.values(t).map((d) => d.labelKey!)),
    ];
    for (const lang of ['zh-CN', 'en-US']) {
      const file = JSON.parse(fs.readFileSync(path.resolve(__dirname, '../../locales', lang, 'supply-ship.json'), 'utf8')) as Record<string, unknown>;
      const missing = keys.filter((k) => typeof k.split('.').reduce<unknown>((o, p) => (o as Record<string, unknown> | undefined)?.[p], file) !== 'string');
      expect(missing, lang).toEqual([]);
    }
  });
});
