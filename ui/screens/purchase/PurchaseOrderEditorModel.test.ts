import { describe, expect, it } from 'vitest';
import {
  addedLineId,
  createBody,
  editSavePlan,
  emptyRow,
  formFromOrder,
  isEditable,
  isValidRow,
  rowAfterStep,
  rowSubtotal,
  rowTotals,
  type EditorHeader,
  type EditorRow,
} from './PurchaseOrderEditorModel';
import type { PoOrder } from './types';

const row = (over: Partial<EditorRow>): EditorRow => ({ ...emptyRow(), ...over });
const loadedRow = (itemId: string, quantity: number, unitPrice: number, remark = '', over: Partial<EditorRow> = {}): EditorRow =>
  row({
    itemId,
    skuId: `sku-${itemId}`,
    skuLabel: `SKU-${itemId}`,
    quantity: String(quantity),
    unitPrice: String(unitPrice),
    remark,
    loaded: { quantity, unitPrice, remark, supplierSkuId: '' },
    ...over,
  });

describe('row figures', () => {
  it.each([
    ['2.7', '10', 20, true],
    ['0', '10', 0, false],
    ['abc', '10', 0, false],
    ['-3', '10', -30, false],
    ['3', 'abc', 0, true],
    ['3', '1.5', 4.5, true],
    ['', '', 0, false],
  ])('quantity %j × price %j → subtotal %d, valid with a product: %s', (quantity, unitPrice, subtotal, valid) => {
    const r = row({ skuId: 'p1', quantity, unitPrice });
    expect(rowSubtotal(r)).toBeCloseTo(subtotal, 10);
    expect(isValidRow(r)).toBe(valid);
  });

  it('a row without a product is never valid, whatever its quantity', () => {
    expect(isValidRow(row({ skuId: '  ', quantity: '5' }))).toBe(false);
  });

  it('totals add the integer quantities and the unrounded subtotals', () => {
    const rows = [row({ quantity: '2.7', unitPrice: '0.005' }), row({ quantity: '1', unitPrice: '0.005' }), row({ quantity: 'x', unitPrice: '9' })];
    const t = rowTotals(rows);
    expect(t.quantity).toBe(3);
    // Rounded one by one the subtotals would add to 0.02; the total is the unrounded 0.015.
    expect(t.amount).toBeCloseTo(0.015, 10);
  });
});

describe('editability', () => {
  it.each([
    [true, 'sent', true],
    [false, 'draft', true],
    [false, 'pending', true],
    [false, 'approved', false],
    [false, 'received', false],
    [false, 'cancelled', false],
  ])('new=%s status=%s → editable %s', (isNew, status, editable) => {
    expect(isEditable(isNew, status)).toBe(editable);
  });
});

describe('loading an order', () => {
  it('fills header fallbacks and one row per line, the line id kept', () => {
    const order: PoOrder = {
      id: 'o1',
      orderNumber: 'LEGACY-1',
      supplierId: 's1',
      expectedDeliveryDate: '2026-12-31T00:00:00Z',
      items: [{ id: 'o1-1', skuId: 'p1', productCode: 'A-1', quantity: 4, unitPrice: 2.5, supplierSkuId: 'rel1', remark: 'x' }, { id: 'o1-2', skuId: 'p2' }],
    };
    const { header, rows } = formFromOrder(order);
    expect(header).toMatchObject({ poNumber: 'LEGACY-1', currencyCode: 'CNY', expectedDeliveryDate: '2026-12-31', poStatus: 'draft' });
    expect(rows.map((r) => [r.itemId, r.skuLabel, r.quantity, r.unitPrice, r.supplierSkuId])).toEqual([
      ['o1-1', 'A-1', '4', '2.5', 'rel1'],
      ['o1-2', 'p2', '1', '0', ''],
    ]);
    expect(new Set(rows.map((r) => r.key)).size).toBe(2);
  });

  it('an order without lines gets one empty row', () => {
    const { rows } = formFromOrder({ id: 'o2', items: [] });
    expect(rows).toHaveLength(1);
    expect(rows[0].itemId).toBeUndefined();
  });
});

describe('create body', () => {
  const header: EditorHeader = {
    supplierId: 's1',
    poNumber: '  ',
    currencyCode: 'USD',
    warehouseId: '',
    expectedDeliveryDate: '',
    shippingAddress: ' 上海 ',
    notes: '',
    poStatus: 'draft',
  };

  it('leaves blank header fields out and sends only the valid rows in the header currency', () => {
    const body = createBody(header, [
      row({ skuId: ' p1 ', productCode: 'A-1', quantity: '2.7', unitPrice: 'abc', remark: '  ' }),
      row({ skuId: 'p2', quantity: '0' }),
      row({ skuId: '', quantity: '3' }),
      row({ skuId: 'p3', quantity: '1', unitPrice: '9.5', supplierSkuId: 'rel3', remark: ' 急 ' }),
    ]);
    expect(body).toEqual({
      supplierId: 's1',
      currencyCode: 'USD',
      shippingAddress: '上海',
      items: [
        { skuId: 'p1', productCode: 'A-1', quantity: 2, unitPrice: 0, currency: 'USD' },
        { skuId: 'p3', supplierSkuId: 'rel3', quantity: 1, unitPrice: 9.5, currency: 'USD', remark: '急' },
      ],
    });
  });
});

describe('edit save plan', () => {
  it('patches what changed, posts added rows, skips untouched and unused rows', () => {
    const rows = [
      loadedRow('o-1', 5, 2, 'keep'),
      loadedRow('o-2', 5, 2, '', { quantity: '7' }),
      loadedRow('o-3', 1, 1, 'old', { remark: '  ', unitPrice: '1.25' }),
      row({ skuId: 'p9', quantity: '3', unitPrice: '4', remark: ' new ', supplierSkuId: 'rel9' }),
      row({ skuId: '', quantity: '1' }),
    ];
    const { steps, problems } = editSavePlan(rows);
    expect(problems).toEqual([]);
    expect(steps.map((s) => (s.kind === 'patch' ? ['patch', s.itemId, s.body] : ['add', s.body]))).toEqual([
      ['patch', 'o-2', { quantity: 7 }],
      // An emptied remark is sent as null so the server clears it.
      ['patch', 'o-3', { unitPrice: 1.25, remark: null }],
      ['add', { skuId: 'p9', quantity: 3, unitPrice: 4, remark: 'new', supplierSkuId: 'rel9' }],
    ]);
  });

  it('a relation applied by a quote goes with the patch', () => {
    const { steps } = editSavePlan([loadedRow('o-1', 5, 2, '', { unitPrice: '1.8', supplierSkuId: 'rel1' })]);
    expect(steps).toEqual([{ kind: 'patch', rowKey: expect.any(String), itemId: 'o-1', body: { unitPrice: 1.8, supplierSkuId: 'rel1' } }]);
  });

  it.each([
    ['a loaded row set to 0', loadedRow('o-2', 5, 2, '', { quantity: '0' }), 'SKU-o-2'],
    ['a loaded row set to text', loadedRow('o-2', 5, 2, '', { quantity: 'abc' }), 'SKU-o-2'],
    ['an added row with a product and no quantity', row({ skuId: 'p4', skuLabel: 'P-4', quantity: '' }), 'P-4'],
  ])('%s is reported by its position and label, and nothing is planned for it', (_name, bad, label) => {
    const { steps, problems } = editSavePlan([loadedRow('o-1', 5, 2, '', { quantity: '6' }), bad]);
    expect(problems).toEqual([{ rowKey: bad.key, position: 2, label }]);
    expect(steps.some((s) => s.rowKey === bad.key)).toBe(false);
  });

  it('a row written back after its step is not sent again', () => {
    const added = row({ skuId: 'p9', quantity: '3', unitPrice: '4' });
    const edited = loadedRow('o-2', 5, 2, 'a', { quantity: '8', remark: 'b' });
    const first = editSavePlan([edited, added]);
    expect(first.steps).toHaveLength(2);
    const again = editSavePlan([rowAfterStep(edited, 'o-2'), rowAfterStep(added, 'o-7')]);
    expect(again.steps).toEqual([]);
  });
});

describe('the line an add-line reply added', () => {
  it.each([
    [['o-1'], { id: 'o', items: [{ id: 'o-1', skuId: 'a' }, { id: 'o-2', skuId: 'b' }] }, 'o-2'],
    [['o-1', 'o-2'], { id: 'o', items: [{ id: 'o-1', skuId: 'a' }, { id: 'o-2', skuId: 'b' }] }, null],
    [['o-1'], undefined, null],
  ])('known %j → %s', (known, reply, id) => {
    expect(addedLineId(known, reply as PoOrder | undefined)).toBe(id);
  });
});
