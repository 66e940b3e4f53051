import dayjs from 'dayjs';
import { describe, expect, it } from 'vitest';
import { documentBody, filterFinance, financeNumber, financePaymentBody, financeQuery } from './FinanceModel';
import type { FinanceDocument } from './types';

const docs: FinanceDocument[] = [
  { id: 'aaaaaaaa-1111', formNo: 'FIN-001', poNumber: 'PO-77', supplierName: 'Acme 工厂' },
  { id: 'bbbbbbbb-2222', formNo: null, poNumber: 'po-88', supplierName: null },
  { id: 'cccccccc-3333', formNo: 'INV-9', poNumber: null, supplierName: '星河贸易' },
];

describe('finance list', () => {
  it.each([
    ['', ['aaaaaaaa-1111', 'bbbbbbbb-2222', 'cccccccc-3333']],
    ['   ', ['aaaaaaaa-1111', 'bbbbbbbb-2222', 'cccccccc-3333']],
    ['fin-0', ['aaaaaaaa-1111']],
    ['PO-', ['aaaaaaaa-1111', 'bbbbbbbb-2222']],
    ['acme', ['aaaaaaaa-1111']],
    ['星河', ['cccccccc-3333']],
    // The id is not searched, even where it stands in for the number.
    ['bbbb', []],
  ])('search %j shows %j', (search, ids) => {
    expect(filterFinance(docs, search).map((d) => d.id)).toEqual(ids);
  });

  it('a document without a number shows the first 8 characters of its id', () => {
    expect(docs.map(financeNumber)).toEqual(['FIN-001', 'bbbbbbbb', 'INV-9']);
  });

  it.each([
    ['', '', {}],
    ['  x ', '', { search: 'x' }],
    ['', 'credit', { formType: 'credit' }],
    [' PO-1', 'invoice', { search: 'PO-1', formType: 'invoice' }],
  ])('search %j type %j → %j', (search, type, q) => {
    expect(financeQuery(search, type)).toEqual(q);
  });
});

describe('finance bodies', () => {
  it.each(['', '0', '-3', 'abc'])('an amount of %j is refused for a document and a payment', (amount) => {
    expect(documentBody({ amount })).toBeNull();
    expect(financePaymentBody({ amount })).toBeNull();
  });

  it('a document leaves empty fields out and sends the amount as a number', () => {
    expect(
      documentBody({ formType: 'debit', amount: ' 120.5 ', currency: 'USD', purchaseOrderId: ' PO-1 ', supplierId: null, remark: '  ', dueDate: dayjs('2027-01-31') }),
    ).toEqual({ formType: 'debit', amount: 120.5, currency: 'USD', purchaseOrderId: 'PO-1', dueDate: '2027-01-31' });
  });

  it('a document defaults to an invoice in CNY', () => {
    expect(documentBody({ amount: '5' })).toEqual({ formType: 'invoice', currency: 'CNY', amount: 5 });
  });

  it('a payment defaults to bank transfer and trims its texts', () => {
    expect(financePaymentBody({ amount: '30', reference: ' TX-1 ', remark: '' })).toEqual({ amount: 30, method: 'bank_transfer', reference: 'TX-1' });
    expect(financePaymentBody({ amount: '30', method: 'alipay', paidAt: dayjs('2026-12-01') })).toEqual({ amount: 30, method: 'alipay', paidAt: '2026-12-01' });
  });
});
