import { describe, expect, it } from 'vitest';
import { statusLabel } from '../../core/components/StatusChip';
import {
  bindPath,
  credentialLabel,
  eventText,
  eventTime,
  importRefusals,
  kImportStatuses,
  kOrderStatuses,
  orderItems,
  orderPageUrl,
  payDateShown,
  refundAmount,
  searchOrders,
  trackEvents,
} from './accountsApi';

describe('1688 links', () => {
  it.each([
    ['12345', '12345'],
    ['1 2&x=3', '1%202%26x%3D3'],
    ['a/b?c#d', 'a%2Fb%3Fc%23d'],
  ])('order %j opens the trade page with its number encoded', (no, encoded) => {
    const url = orderPageUrl(no);
    expect(url).toBe(`https://trade.1688.com/order/new_step_order_detail.htm?orderId=${encoded}`);
    expect(new URL(url).searchParams.get('orderId')).toBe(no);
    expect([...new URL(url).searchParams.keys()]).toEqual(['orderId']);
  });

  it('binds with the order\'s own account, else the chosen one, both encoded', () => {
    const q = (p: string) => Object.fromEntries(new URL(p, 'http://x').searchParams);
    expect(q(bindPath({ orderId: '99&1', credentialId: 'c 1' }, 'c2'))).toEqual({ orderId: '99&1', credentialId: 'c 1' });
    expect(q(bindPath({ orderId: '7', credentialId: null }, 'c2'))).toEqual({ orderId: '7', credentialId: 'c2' });
    expect(q(bindPath({ orderId: null }, null))).toEqual({ orderId: '', credentialId: '' });
    expect(bindPath({ orderId: '7' }, 'c2').startsWith('/alibaba/bind?')).toBe(true);
  });
});

describe('order rules', () => {
  it('the orders screen shows the two waiting sub-states and unknown codes as codes; the import screen names all nine', () => {
    expect(statusLabel('waitlogisticstakein', kOrderStatuses)).toBe('waitlogisticstakein');
    expect(statusLabel('waitselleractioninwaitbuyerreceive', kOrderStatuses)).toBe('waitselleractioninwaitbuyerreceive');
    expect(statusLabel('waitbuyerpay', kOrderStatuses)).toBe('待付款');
    expect(Object.keys(kOrderStatuses)).toHaveLength(7);
    expect(statusLabel('waitlogisticstakein', kImportStatuses)).toBe('待物流揽件');
    expect(statusLabel('waitselleractioninwaitbuyerreceive', kImportStatuses)).toBe('待操作');
    expect(Object.keys(kImportStatuses)).toHaveLength(9);
    expect(statusLabel('refunding', kImportStatuses)).toBe('refunding');
  });

  it('searches number, buyer and seller case-insensitively; blank keeps all', () => {
    const rows = [
      { id: '1', orderId: '8001', buyerLoginId: 'Alice', sellerLoginId: 'FactoryA' },
      { id: '2', orderId: '8002', buyerLoginId: 'bob', sellerLoginId: null },
      { id: '3', orderId: null, buyerLoginId: null, sellerLoginId: 'factoryb' },
    ];
    expect(searchOrders(rows, '   ').map((r) => r.id)).toEqual(['1', '2', '3']);
    expect(searchOrders(rows, ' ALICE ').map((r) => r.id)).toEqual(['1']);
    expect(searchOrders(rows, 'factory').map((r) => r.id)).toEqual(['1', '3']);
    expect(searchOrders(rows, '800').map((r) => r.id)).toEqual(['1', '2']);
  });

  it('reads items under their older names too', () => {
    expect(orderItems({ id: 'o', items: [{ id: 'i1', name: 'A', specInfo: '红', quantity: 2, price: 1.5, itemAmount: 3 }] })).toEqual([
      { key: 'i1', name: 'A', specInfo: '红', quantity: 2, price: 1.5, itemAmount: 3 },
    ]);
    expect(orderItems({ id: 'o', orderItems: [{ productName: 'B', skuInfo: '蓝', amount: 4, unitPrice: 2 }] })).toEqual([
      { key: '0', name: 'B', specInfo: '蓝', quantity: 4, price: 2, itemAmount: 4 },
    ]);
    expect(orderItems(null)).toEqual([]);
  });

  it('labels an account by name, else account, else id', () => {
    expect(credentialLabel({ id: 'c1', accountId: 'buyer', accountName: '一号' })).toBe('一号');
    expect(credentialLabel({ id: 'c1', accountId: 'buyer', accountName: '' })).toBe('buyer');
    expect(credentialLabel({ id: 'c1' })).toBe('c1');
  });
});

describe('track and refund', () => {
  const steps = [{ acceptTime: '2026-12-01 10:00:00', remark: '已揽件' }];
  it.each([
    ['a plain array', { events: steps }],
    ['result', { events: { result: steps } }],
    ['logisticsSteps', { events: { logisticsSteps: steps } }],
  ])('events arriving as %s are listed', (_, reply) => {
    expect(trackEvents(reply)).toEqual(steps);
  });

  it('an empty or odd reply has no events', () => {
    expect(trackEvents({ events: {} })).toEqual([]);
    expect(trackEvents(undefined)).toEqual([]);
    expect(trackEvents({ events: 'x' })).toEqual([]);
  });

  it('shows the time as received and the text, else "-" and the event as JSON', () => {
    expect(eventTime({ time: 1733000000, desc: '运输中' })).toBe('1733000000');
    expect(eventTime({ timestamp: '2026-12-01T02:00:00Z' })).toBe('2026-12-01T02:00:00Z');
    expect(eventTime({ remark: 'x' })).toBe('-');
    expect(eventText({ statusDesc: '签收' })).toBe('签收');
    expect(eventText({ acceptTime: 't', code: 7 } as never)).toBe('{"acceptTime":"t","code":7}');
  });

  it.each([
    ['', null],
    ['0', null],
    ['-3', null],
    ['abc', null],
    ['12.5', 12.5],
    [0.01, 0.01],
  ] as const)('refund amount %j → %j', (text, n) => {
    expect(refundAmount(text)).toBe(n);
  });

  it('shows a bare pay date as that calendar day', () => {
    expect(payDateShown('2026-12-05')).toBe('2026/12/5');
    expect(payDateShown('not a date')).toBe('not a date');
  });

  it('reads the refusals of a failed import', () => {
    expect(importRefusals({ message: 'm', refused: [{ orderId: '1', reason: '订单已取消' }, null, { orderId: 2 }] })).toEqual([
      { orderId: '1', reason: '订单已取消' },
      { orderId: '2', reason: '' },
    ]);
    expect(importRefusals({ message: 'm' })).toEqual([]);
  });
});
