import { describe, expect, it } from 'vitest';
import {
  InputRefusal,
  batchOffers,
  canAccept,
  channelBody,
  partyBody,
  purchaseQuoteBody,
  quoteBody,
  shipmentBody,
  shipmentRowsOf,
  tokenShown,
  type BoxRow,
  type Quotation,
} from './rfqModel';

const refused = (fn: () => unknown) => {
  try {
    fn();
  } catch (e) {
    if (e instanceof InputRefusal) return e;
    throw e;
  }
  throw new Error('not refused');
};

describe('shipment body', () => {
  it.each<[string, BoxRow, Record<string, unknown> | null]>([
    ['only width and height: dropped', { width: '30', height: '20', qty: '1' }, null],
    ['a box number alone: one box', { boxNo: ' B7 ', qty: '' }, { boxNo: 'B7', qty: 1 }],
    ['a length: dimensions as numbers', { length: '40', width: '30.5', height: '', qty: '2' }, { length: 40, width: 30.5, qty: 2 }],
    ['a weight with count 0: one box', { weight: '12.5', qty: '0' }, { weight: 12.5, qty: 1 }],
    ['a weight with a count that is no number: one box', { weight: '3', qty: 'x' }, { weight: 3, qty: 1 }],
  ])('%s', (_, box, sent) => {
    const body = shipmentBody({}, [box], []);
    expect(body.boxes).toEqual(sent ? [sent] : []);
  });

  it('trims texts, leaves empty ones out, sends numbers as numbers and keeps only named items', () => {
    const body = shipmentBody(
      { shipmentNo: '  ', name: ' 第一批 ', destination: 'LAX', isFar: true, weight: '20', volume: '' },
      [],
      [
        { sku: ' SKU-1 ', quantity: '5' },
        { name: '充电器', quantity: 'abc' },
        { sku: '', name: ' ', quantity: '9' },
      ],
    );
    expect(body).toEqual({
      name: '第一批',
      destination: 'LAX',
      isFar: true,
      weight: 20,
      boxes: [],
      items: [
        { sku: 'SKU-1', quantity: 5 },
        { name: '充电器', quantity: 0 },
      ],
    });
  });

  it('refuses a weight or a box measure that is no number, naming the field', () => {
    expect(refused(() => shipmentBody({ weight: '12kg' }, [], [])).values.field).toBe('实重(kg)');
    expect(refused(() => shipmentBody({}, [{ length: '4o', qty: '1' }], [])).values.field).toBe('长(cm)');
  });

  it('a new shipment starts with one box of count 1 and one item of quantity 0; a loaded one keeps its rows', () => {
    const fresh = shipmentRowsOf(null);
    expect(fresh.boxes).toEqual([{ boxNo: '', length: '', width: '', height: '', weight: '', qty: '1' }]);
    expect(fresh.items).toEqual([{ sku: '', name: '', quantity: '0' }]);
    const loaded = shipmentRowsOf({ id: 's', weight: 4, boxes: [{ boxNo: 'A', length: 40, qty: 2 }], items: [{ sku: 'K', quantity: 3 }] });
    expect(loaded.values.weight).toBe('4');
    expect(loaded.boxes).toEqual([{ boxNo: 'A', length: '40', width: '', height: '', weight: '', qty: '2' }]);
    // Saving the loaded rows unchanged sends what was loaded.
    expect(shipmentBody(loaded.values, loaded.boxes, loaded.items)).toMatchObject({ weight: 4, boxes: [{ boxNo: 'A', length: 40, qty: 2 }], items: [{ sku: 'K', quantity: 3 }] });
  });
});

describe('quote body', () => {
  it('a quote with only the total sends the total and no other fee', () => {
    expect(quoteBody({ totalFee: '1500', unitPrice: '', tax: ' ' })).toEqual({ totalFee: 1500 });
  });

  it('sends every filled figure as a number with the channel and remark trimmed', () => {
    expect(quoteBody({ supplierChannel: ' 美森 ', unitPrice: '8.5', weight: '100', tax: '0', otherFee: '12', shipFee: '850', totalFee: '1200', remark: ' 含提货 ' })).toEqual({
      supplierChannel: '美森',
      unitPrice: 8.5,
      weight: 100,
      tax: 0,
      otherFee: 12,
      shipFee: 850,
      totalFee: 1200,
      remark: '含提货',
    });
  });

  it.each([
    ['no figure at all', { supplierChannel: '美森' }, 'rfqOrder.quote.noFee'],
    ['a figure that is no number', { totalFee: '一千' }, 'rfqCommon.notNumber'],
  ])('refuses %s', (_, values, key) => {
    expect(refused(() => quoteBody(values)).text.key).toBe(key);
  });
});

describe('what a batch offers', () => {
  const q = (id: string, confirm = false): Quotation => ({ id, supplierId: `s${id}`, confirm });

  it.each([
    [1, { broadcast: true, enterQuote: true, revoke: true, accept: true, close: true, delete: true }],
    [2, { broadcast: true, enterQuote: true, revoke: true, accept: true, close: true, delete: true }],
    [3, { broadcast: false, enterQuote: false, revoke: false, accept: false, close: false, delete: false }],
    [4, { broadcast: false, enterQuote: false, revoke: false, accept: false, close: false, delete: true }],
  ])('status %i', (status, offers) => {
    expect(batchOffers(status)).toEqual(offers);
  });

  it('no quotation is accepted twice, and none once another one was', () => {
    expect(canAccept({ status: 2, quotations: [q('1'), q('2')] }, q('1'))).toBe(true);
    expect(canAccept({ status: 2, quotations: [q('1', true), q('2')] }, q('2'))).toBe(false);
    expect(canAccept({ status: 3, quotations: [q('1'), q('2')] }, q('2'))).toBe(false);
    expect(canAccept({ status: 4, quotations: [q('1')] }, q('1'))).toBe(false);
  });
});

describe('registers, purchase quotes and channels', () => {
  it.each([
    [undefined, '-'],
    ['', '-'],
    ['0123456789abcdef', '01234567…'],
  ])('token %s shows as %s', (token, shown) => {
    expect(tokenShown(token)).toBe(shown);
  });

  it('a supplier without a name is refused naming the field; an empty password is left out; an edit clears emptied fields', () => {
    const label = { key: 'rfqSupplier.col.name', def: '供应商名称' };
    expect(refused(() => partyBody({ name: '  ', contact: '王' }, ['name', 'contact'], label, false)).values.field).toBe('供应商名称');
    expect(partyBody({ name: ' 海运 ', contact: '', password: '' }, ['name', 'contact'], label, false)).toEqual({ name: '海运' });
    expect(partyBody({ name: '海运', contact: '', password: 's3cret' }, ['name', 'contact'], label, true)).toEqual({ name: '海运', contact: null, password: 's3cret' });
  });

  it('a purchase quote needs the batch; numbers go as numbers and empty values stay out', () => {
    expect(refused(() => purchaseQuoteBody({ orderId: ' ', number: 'PQ-1' })).text.def).toBe('请填写 RFQ 订单 ID');
    expect(purchaseQuoteBody({ orderId: ' b1 ', number: '', weight: '12.5', boxNum: '3', remark: '' })).toEqual({ orderId: 'b1', weight: 12.5, boxNum: 3 });
    expect(refused(() => purchaseQuoteBody({ orderId: 'b1', boxNum: 'three' })).text.key).toBe('rfqCommon.notNumber');
  });

  it('a supplier channel sends all four fields and needs its supplier and channel', () => {
    expect(channelBody({ supplierId: 's1', channelId: 'c1', name: ' 美线 ', disable: true })).toEqual({ supplierId: 's1', channelId: 'c1', name: '美线', disable: true });
    expect(refused(() => channelBody({ supplierId: 's1', channelId: '' })).values.field).toBe('渠道 ID');
  });
});
