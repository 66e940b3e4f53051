import { describe, expect, it } from 'vitest';
import { buildCsv } from '../../core/api';
import {
  amountsText,
  detailReport,
  filterSnapshots,
  foundText,
  linkNotes,
  manualPlanName,
  paidProgress,
  paymentReport,
  planAmount,
  receiveReport,
  reportFileName,
  showsImage,
  summaryReport,
} from './ReplenishmentModel';

describe('restock screen rules', () => {
  it('names manual plans after the UTC day and words the compute toast', () => {
    // 23:30 on the 14th in UTC−5 is already the 15th in UTC.
    expect(manualPlanName(new Date('2027-01-15T04:30:00Z'))).toBe('manual-2027-01-15');
    expect(foundText({ itemCount: 3, totalRecommendQty: 120 })).toMatchObject({ key: 'replenishment.foundWithQty', values: { skus: 3, qty: 120 } });
    expect(foundText({ itemCount: 2, totalRecommendQty: 0 })).toMatchObject({ key: 'replenishment.found', values: { skus: 2 } });
    expect(foundText({})).toMatchObject({ key: 'replenishment.found', values: { skus: 0 } });
    expect(planAmount({ id: 'a', recommendTotalAmount: 0, currency: 'CNY' })).toBe('-');
    expect(planAmount({ id: 'a', recommendTotalAmount: null })).toBe('-');
    expect(planAmount({ id: 'a', recommendTotalAmount: 237.5, currency: 'CNY' })).toBe('237.5 CNY');
  });

  it('lists link parameters in their fixed order and filters snapshots exactly', () => {
    const params = new URLSearchParams('view=inventory&sku=M1&marketplace=ATVPDKIKX0DER&shopId=s1&timezone=UTC');
    expect(linkNotes(params)).toEqual(['店铺：s1', '站点：ATVPDKIKX0DER', 'SKU：M1', '时区：UTC']);
    const items = [
      { id: '1', sku: 'M1', asin: 'B1', marketplaceId: 'ATVPDKIKX0DER' },
      { id: '2', sku: 'M1', asin: 'B1', marketplaceId: 'A1F83G8C2ARO7P' },
      { id: '3', sku: 'M10', asin: 'B1', marketplaceId: 'ATVPDKIKX0DER' },
    ];
    // Without a marketplace id the marketplace's value stands in for it.
    expect(filterSnapshots(items, params).map((i) => i.id)).toEqual(['1']);
    expect(filterSnapshots(items, new URLSearchParams('marketplaceId=A1F83G8C2ARO7P&marketplace=ATVPDKIKX0DER')).map((i) => i.id)).toEqual(['2']);
    expect(filterSnapshots(items, new URLSearchParams('view=inventory'))).toHaveLength(3);
    expect(showsImage('https://img/x.png')).toBe(true);
    expect(showsImage('HTTP://img/x.png')).toBe(true);
    expect(showsImage('ftp://img/x.png')).toBe(false);
    expect(showsImage('javascript:alert(1)')).toBe(false);
  });
});

describe('purchase report figures', () => {
  it('computes summaries per currency from a bare array', () => {
    const detail = detailReport([
      { id: '1', quantity: 2, amount: 10, currency: 'CNY' },
      { id: '2', quantity: 3, amount: '2.5', currency: 'USD' },
      { id: '3', amount: 1.25, currency: 'CNY' },
    ]);
    expect(detail.summary).toEqual({ rowCount: 3, totalQuantity: 5, amounts: [{ currency: 'CNY', amount: 11.25 }, { currency: 'USD', amount: 2.5 }] });
    expect(amountsText(detail.summary.amounts)).toBe('11.25 CNY · 2.50 USD');
    expect(amountsText([])).toBe('0.00');
    expect(paymentReport({ rows: [{ id: 'p', amount: 4, currency: 'EUR' }] }).summary).toEqual({ count: 1, amounts: [{ currency: 'EUR', amount: 4 }] });
    expect(receiveReport([{ id: 'r', orderedQuantity: 10, receivedQuantity: 4 }, { id: 's', orderedQuantity: 5 }]).summary).toEqual({
      rowCount: 2,
      orderedQuantity: 15,
      receivedQuantity: 4,
    });
    const kpi = summaryReport([
      { groupKey: 'a', currency: 'CNY', orderCount: 2, totalAmount: 100, paidAmount: 40 },
      { groupKey: 'a', currency: 'USD', orderCount: 1, totalAmount: 30, paidAmount: 0 },
      { groupKey: 'b', currency: 'CNY', orderCount: 1, totalAmount: 50, paidAmount: 50 },
    ]).summary;
    expect(kpi.orderCount).toBe(4);
    expect(kpi.amounts).toEqual([
      { currency: 'CNY', totalAmount: 150, paidAmount: 90, unpaidAmount: 60 },
      { currency: 'USD', totalAmount: 30, paidAmount: 0, unpaidAmount: 30 },
    ]);
  });

  it('prefers the server summary when one is sent', () => {
    const reply = { rows: [{ id: '1', amount: 1, currency: 'CNY' }], summary: { rowCount: 9, totalQuantity: 8, amounts: [{ currency: 'JPY', amount: 7 }] } };
    expect(detailReport(reply).summary).toEqual({ rowCount: 9, totalQuantity: 8, amounts: [{ currency: 'JPY', amount: 7 }] });
    expect(summaryReport({ rows: [], kpi: { orderCount: 3, amounts: [] } }).summary.orderCount).toBe(3);
  });

  it('rates payment progress', () => {
    const cases: [number, number, number, string][] = [
      [0, 10, 0, 'default'], // nothing to pay: 0% grey even when something was paid
      [200, 50, 25, 'warning'],
      [200, 200.4, 100, 'success'],
      [200, 0, 0, 'default'],
    ];
    for (const [totalAmount, paidAmount, percent, colour] of cases)
      expect(paidProgress({ groupKey: 'g', totalAmount, paidAmount })).toEqual({ percent, colour });
  });

  it('names the file and quotes awkward cells', () => {
    expect(reportFileName('采购明细报表', new Date('2027-01-15T23:59:00Z'))).toBe('采购明细报表_2027-01-15.csv');
    const csv = buildCsv(['供应商'], [['甲"厂']]);
    expect(csv.startsWith('\uFEFF')).toBe(true);
    expect(csv).toContain('"甲""厂"');
  });
});
