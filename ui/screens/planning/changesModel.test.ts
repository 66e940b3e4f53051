import { describe, expect, it } from 'vitest';
import { changeBody, consumableBody, filterByText, preprocessBody, recordNo, resultBody } from './changesModel';

describe('change bodies', () => {
  it.each([
    ['quantity', 'qty'],
    ['price', 'price'],
    ['delivery', 'delivery'],
    ['cancel_line', 'cancel'],
    ['add_line', 'add_line'],
    ['other', 'other'],
    [undefined, 'qty'],
  ])('type %s goes out as changeKind %s', (changeType, kind) => {
    expect(changeBody({ poId: 'PO-1', changeType, afterValue: 'x' }).body?.changeKind).toBe(kind);
  });

  it('trims the texts and leaves blank ones out', () => {
    expect(changeBody({ poId: ' PO-1 ', changeType: 'price', beforeValue: '  ', afterValue: ' A:2 ', reason: '  ' })).toEqual({
      body: { poId: 'PO-1', changeKind: 'price', afterData: { value: 'A:2' } },
    });
    expect(changeBody({ poId: 'PO-1', beforeValue: '1', reason: ' 涨价 ' }).body).toEqual({
      poId: 'PO-1',
      changeKind: 'qty',
      beforeData: { value: '1' },
      reason: '涨价',
    });
    expect(changeBody({ poId: '   ' }).error).toBe('needOrder');
  });
});

describe('preprocess bodies', () => {
  it('carries the product as the last segment of notes', () => {
    expect(preprocessBody({ preprocessType: 'labeling', quantity: '2.5', remark: ' 轻放 ' }, 'sku-1', 'wh-1').body).toEqual({
      preprocessKind: 'labeling',
      warehouseId: 'wh-1',
      totalSkus: 2.5,
      notes: '轻放 | sku:sku-1',
    });
    expect(preprocessBody({ quantity: '1' }, 'sku-1', 'wh-1').body?.notes).toBe('sku:sku-1');
  });

  it.each([
    [{ quantity: '1' }, null, 'wh', 'needSku'],
    [{ quantity: '1' }, 'sku', null, 'needWarehouse'],
    [{ quantity: '0' }, 'sku', 'wh', 'badQuantity'],
    [{ quantity: 'abc' }, 'sku', 'wh', 'badQuantity'],
    [{ quantity: '' }, 'sku', 'wh', 'badQuantity'],
  ])('%o refuses with %s', (values, sku, wh, error) => {
    expect(preprocessBody(values, sku, wh).error).toBe(error);
  });

  it.each([
    ['7', { passQty: 7, failQty: 3, reworkQty: 0 }],
    ['10', { passQty: 10, failQty: 0, reworkQty: 0 }],
    ['', { passQty: 0, failQty: 10, reworkQty: 0 }],
    ['0', { passQty: 0, failQty: 10, reworkQty: 0 }],
  ])('passed %s of 10 records %o', (passed, body) => {
    expect(resultBody({ id: 'p', quantity: 10 }, passed, '')).toEqual({ body });
  });

  it.each(['12', '-1', 'x'])('passed %s of 10 is refused before sending', (passed) => {
    expect(resultBody({ id: 'p', quantity: 10 }, passed, '').error).toBe('badPassed');
  });

  it('sends the result remark', () => {
    expect(resultBody({ id: 'p', quantity: 3 }, '3', ' 抽检 ').body?.remark).toBe('抽检');
  });
});

describe('consumable order bodies', () => {
  const head = { supplierId: 's1', currency: 'USD', warehouseId: null, expectedDate: null, remark: ' ' };

  it('keeps lines with a consumable and a quantity, unit price 0 when empty', () => {
    const built = consumableBody(head, [
      { key: 1, consumableId: 'c1', quantity: '3', unitPrice: '', remark: ' 大号 ' },
      { key: 2, consumableId: 'c2', quantity: '0', unitPrice: '1' },
      { key: 3, consumableId: null, quantity: '5', unitPrice: '1' },
      { key: 4, consumableId: 'c3', quantity: '2', unitPrice: '1.5' },
    ]);
    expect(built.body).toEqual({
      supplierId: 's1',
      currency: 'USD',
      items: [
        { consumableId: 'c1', quantity: 3, unitPrice: 0, remark: '大号' },
        { consumableId: 'c3', quantity: 2, unitPrice: 1.5 },
      ],
    });
  });

  it('sends the receiving warehouse and the date when chosen', () => {
    const built = consumableBody({ ...head, currency: null, warehouseId: 'w1', expectedDate: '2027-02-01', remark: '急' }, [
      { key: 1, consumableId: 'c1', quantity: '1' },
    ]);
    expect(built.body).toMatchObject({ currency: 'CNY', warehouseId: 'w1', expectedDate: '2027-02-01', remark: '急' });
  });

  it('refuses without a supplier or a usable line', () => {
    expect(consumableBody({ ...head, supplierId: null }, [{ key: 1, consumableId: 'c1', quantity: '1' }]).error).toBe('needSupplier');
    expect(consumableBody(head, [{ key: 1, consumableId: 'c1', quantity: '' }]).error).toBe('needLine');
  });
});

describe('rows', () => {
  it('filters by the named fields, case aside, and numbers rows without one by id', () => {
    const rows = [
      { id: 'a', changeNo: 'CHG-1', poNumber: 'PO-77' },
      { id: 'b', changeNo: null, poNumber: 'po-88' },
    ];
    expect(filterByText(rows, ' PO-8', ['changeNo', 'poNumber']).map((r) => r.id)).toEqual(['b']);
    expect(filterByText(rows, '', ['changeNo'])).toHaveLength(2);
    expect(recordNo(null, '0123456789ab')).toBe('01234567');
    expect(recordNo('CHG-1', 'x')).toBe('CHG-1');
  });
});
