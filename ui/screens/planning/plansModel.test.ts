import { describe, expect, it, vi } from 'vitest';
import {
  actionsFor,
  allocatedOf,
  allocationColour,
  canCancel,
  commentToSend,
  copyText,
  createRequest,
  editItemsOf,
  kCancelAction,
  kPlanStatusOrder,
  newDraftLine,
  parseExpanded,
  templateBody,
  visibleRows,
  withAllocation,
  withoutAllocation,
  type DraftPlan,
} from './plansModel';

const draft: DraftPlan = { planName: '  春季  ', currency: 'USD', expectedDate: '', notes: '   ' };

describe('plan row actions', () => {
  it('offers each status its own moves and cancel everywhere but closed and cancelled', () => {
    const table: Record<string, [string, string][]> = {
      draft: [['submit', 'submitted']],
      submitted: [
        ['approve', 'approved'],
        ['reject', 'draft'],
      ],
      approved: [['sourcing', 'sourcing']],
      sourcing: [['generate-po', 'po_generated']],
      po_generated: [['close', 'closed']],
      closed: [],
      cancelled: [],
    };
    for (const s of kPlanStatusOrder) {
      expect(actionsFor(s).map((a) => [a.code, a.target])).toEqual(table[s]);
      expect(canCancel(s)).toBe(s !== 'closed' && s !== 'cancelled');
    }
    expect(actionsFor('submitted').every((a) => a.approver)).toBe(true);
  });

  it('stops a reject without reason and keeps optional comments optional', () => {
    const [approve, reject] = actionsFor('submitted');
    expect(commentToSend(reject, '')).toBeNull();
    expect(commentToSend(reject, '   ')).toBeNull();
    expect(commentToSend(reject, undefined)).toBeNull();
    expect(commentToSend(reject, ' 价格高 ')).toEqual({ comment: '价格高' });
    expect(commentToSend(approve, '')).toEqual({});
    expect(commentToSend(approve, undefined)).toBeNull(); // cancelling the prompt aborts
    expect(commentToSend(kCancelAction, 'x')).toEqual({ comment: 'x' });
    expect(commentToSend(actionsFor('draft')[0], undefined)).toEqual({});
  });

  it('filters shown rows by plan number or name, any case', () => {
    const rows = [{ planNo: 'PP-001', planName: 'Spring' }, { planNo: 'PP-002', planName: '夏季' }, { planNo: 'pp-xyz' }];
    expect(visibleRows(rows, 'spr')).toEqual([rows[0]]);
    expect(visibleRows(rows, 'PP-X')).toEqual([rows[2]]);
    expect(visibleRows(rows, '  ')).toEqual(rows);
  });
});

describe('new plan request', () => {
  it('keeps lines with a product and a positive quantity, fractions included', () => {
    const lines = [
      newDraftLine({ skuId: 'a', qty: '2.5', unitPrice: '' }),
      newDraftLine({ skuId: 'b', qty: '0' }),
      newDraftLine({ skuId: 'c', qty: '-1' }),
      newDraftLine({ skuId: null, qty: '3' }),
      newDraftLine({ skuId: 'd', qty: '4', unitPrice: '0', warehouseId: 'w1' }),
      newDraftLine({ skuId: 'e', qty: 'abc' }),
    ];
    const req = createRequest(draft, lines)!;
    expect(req.body).toEqual({
      currency: 'USD',
      planName: '春季',
      items: [
        { skuId: 'a', totalQty: 2.5 },
        { skuId: 'd', totalQty: 4, unitPrice: 0 },
      ],
    });
    expect(req.allocations).toEqual([{ warehouseId: 'w1', skuId: 'd', qty: 4 }]);
    expect(createRequest({ ...draft, expectedDate: '2027-03-01', notes: ' n ' }, lines)!.body).toMatchObject({ expectedDeliveryDate: '2027-03-01', notes: 'n' });
    expect(createRequest(draft, [newDraftLine({ skuId: 'a', qty: '0' })])).toBeNull();
  });

  it('reads pasted expanded template data and refuses anything else', () => {
    const text = JSON.stringify({ planName: '周补货', currency: 'CNY', items: [{ skuId: 'a', totalQty: 8, unitPrice: 2.2 }, { skuId: 'b', totalQty: 7 }, { totalQty: 1 }], skipped: [] });
    const parsed = parseExpanded(text)!;
    expect(parsed.draft).toEqual({ planName: '周补货', currency: 'CNY' });
    expect(parsed.lines.map((l) => [l.skuId, l.qty, l.unitPrice])).toEqual([
      ['a', '8', '2.2'],
      ['b', '7', ''],
    ]);
    // What the dialog then sends is the expansion's lines.
    expect(createRequest({ planName: '周补货', currency: 'CNY', expectedDate: '', notes: '' }, parsed.lines)!.body.items).toEqual([
      { skuId: 'a', totalQty: 8, unitPrice: 2.2 },
      { skuId: 'b', totalQty: 7 },
    ]);
    for (const bad of ['', 'not json', '[]', '{"items": []}', '{"items": [{"totalQty": 1}]}', '{"planName": "x"}']) expect(parseExpanded(bad)).toBeNull();
  });
});

describe('allocations', () => {
  const current = [
    { id: '1', warehouseId: 'w1', skuId: 'a', qty: 3, warehouseName: '主仓', skuCode: 'A', notes: '先到' },
    { id: '2', warehouseId: 'w1', skuId: 'a', qty: 2 },
    { id: '3', warehouseId: 'w2', skuId: 'b', qty: 1 },
  ];
  it('sums a product over duplicates and colours reaching or passing the plan green', () => {
    expect(allocatedOf('a', current)).toBe(5);
    expect(allocatedOf('z', current)).toBe(0);
    expect(allocationColour(5, 5)).toBe('success');
    expect(allocationColour(7, 5)).toBe('success');
    expect(allocationColour(4.5, 5)).toBe('warning');
  });
  it('writes the whole list: appended without merging, or without the removed one', () => {
    expect(withAllocation(current, { warehouseId: 'w1', skuId: 'a', qty: '4' })).toEqual([
      { warehouseId: 'w1', skuId: 'a', qty: 3, notes: '先到' },
      { warehouseId: 'w1', skuId: 'a', qty: 2 },
      { warehouseId: 'w2', skuId: 'b', qty: 1 },
      { warehouseId: 'w1', skuId: 'a', qty: 4 },
    ]);
    expect(withAllocation(current, { warehouseId: null, skuId: 'a', qty: '4' })).toBeNull();
    expect(withAllocation(current, { warehouseId: 'w1', skuId: 'a', qty: '0' })).toBeNull();
    expect(withAllocation(current, { warehouseId: 'w1', skuId: 'a', qty: '' })).toBeNull();
    expect(withoutAllocation(current, 1)).toEqual([
      { warehouseId: 'w1', skuId: 'a', qty: 3, notes: '先到' },
      { warehouseId: 'w2', skuId: 'b', qty: 1 },
    ]);
  });
});

describe('templates', () => {
  it('drops empty items, keeps orderPrice, reads needShip as 0 when not a number', () => {
    const items = editItemsOf([
      { materialId: 'm1', planAmount: 5, itemPrice: '2.5', orderPrice: 1.9, subs: [{ sku: 'S1', marketplaceId: 'US', needShip: 'x' }] },
      { materialId: '', planAmount: 0, subs: [] },
      { materialId: '', subs: [{ sku: 'S2', marketplaceId: '', needShip: 3 }] },
    ]);
    expect(templateBody('  ', '', items)).toBeNull();
    expect(templateBody('周', '', items)).toEqual({
      name: '周',
      items: [
        { materialId: 'm1', planAmount: 5, itemPrice: 2.5, orderPrice: 1.9, subs: [{ sku: 'S1', marketplaceId: 'US', needShip: 0 }] },
        { materialId: '', subs: [{ sku: 'S2', marketplaceId: '', needShip: 3 }] },
      ],
    });
    expect(templateBody('周', '备注', [])).toEqual({ name: '周', remark: '备注', items: [] });
  });

  it('reports a refused clipboard as a failure', async () => {
    expect(await copyText('x', { writeText: vi.fn().mockRejectedValue(new Error('denied')) })).toBe(false);
    expect(await copyText('x', undefined)).toBe(false);
    const writeText = vi.fn().mockResolvedValue(undefined);
    expect(await copyText('data', { writeText })).toBe(true);
    expect(writeText).toHaveBeenCalledWith('data');
  });
});
