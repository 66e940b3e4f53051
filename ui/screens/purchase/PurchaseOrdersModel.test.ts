import { describe, expect, it } from 'vitest';
import {
  arrivalChip,
  arrivalRecords,
  bomRows,
  changeValue,
  filterOrders,
  joinIds,
  mergeHistories,
  newQuickForm,
  orderLabel,
  quickCreateBody,
  receiveItems,
  receiveRows,
  rowActions,
  selectAllIds,
  shareBody,
  shareCandidates,
  utcDate,
  type HistoryRecord,
  type PurchaseOrder,
  type QuickLine,
} from './PurchaseOrdersModel';

const line = (id: string, extra: Record<string, unknown> = {}) => ({ id, skuId: '', quantity: 1, unitPrice: 0, ...extra });

const kOrders: PurchaseOrder[] = [
  { id: 'a', poNumber: 'PO-2026-001', poStatus: 'draft', paymentStatus: 'unpaid', logisticsNo: 'SF1001', items: [line('a1', { skuId: 'MUG-RED' })] },
  { id: 'b', orderNumber: 'OLD-77', poStatus: 'sent', items: [line('b1', { skuId: '', skuCode: 'Cup-Blue' }), line('b2', { skuId: 'lid-9' })], trackingNo: 'YT55' },
  { id: 'c', poNumber: 'PO-2026-002', poStatus: 'pending', paymentStatus: 'paid', items: [], logisticsNo: '', trackingNo: 'sf2002' },
  { id: 'd', poNumber: 'po-x', poStatus: 'partial', paymentStatus: 'partial', items: [line('d1', { skuId: '', skuCode: null, productCode: 'PLATE-1' })] },
  { id: 'e', poNumber: 'PO-2026-003', poStatus: 'received', paymentStatus: 'overpaid' },
];

describe('the page-side filters of the list', () => {
  it.each([
    // payment filter alone; an order without a payment status counts as unpaid
    ['', 'number', '', ['a', 'b', 'c', 'd', 'e']],
    ['unpaid', 'number', '', ['a', 'b']],
    ['partial', 'number', '', ['d']],
    ['paid', 'number', '', ['c']],
    ['overpaid', 'number', '', ['e']],
    // number: poNumber or orderNumber, any case, substring
    ['', 'number', 'po-2026', ['a', 'c', 'e']],
    ['', 'number', 'old', ['b']],
    ['', 'number', 'PO-X', ['d']],
    // blank text does not filter; the text is not trimmed for matching
    ['', 'number', '   ', ['a', 'b', 'c', 'd', 'e']],
    ['', 'number', ' po-2026', []],
    // sku: any line's skuId, else skuCode, else productCode; orders without lines never match
    ['', 'sku', 'mug', ['a']],
    ['', 'sku', 'cup-b', ['b']],
    ['', 'sku', 'LID', ['b']],
    ['', 'sku', 'plate', ['d']],
    ['', 'sku', 'e', ['a', 'b', 'd']],
    // logistics: logisticsNo, else trackingNo
    ['', 'logistics', 'sf', ['a', 'c']],
    ['', 'logistics', 'yt5', ['b']],
    // both filters together
    ['unpaid', 'sku', 'lid', ['b']],
    ['paid', 'sku', 'mug', []],
  ] as const)('payment %j, %s search %j keeps %j', (payment, dim, text, ids) => {
    expect(filterOrders(kOrders, payment, dim, text).map((o) => o.id)).toEqual(ids);
  });

  it('select-all after filtering takes exactly the rows shown, joined by "," for the batch calls', () => {
    const shown = filterOrders(kOrders, 'unpaid', 'number', '');
    expect(selectAllIds(shown)).toEqual(['a', 'b']);
    expect(joinIds(selectAllIds(shown))).toBe('a,b');
    expect(joinIds(selectAllIds(filterOrders(kOrders, '', 'sku', 'nothing')))).toBe('');
  });
});

describe('the buttons of a row', () => {
  it.each([
    ['draft', ['submit', 'cancel', 'detail', 'edit', 'share']],
    ['pending', ['approve', 'reject', 'pay', 'cancel', 'detail', 'edit', 'share']],
    ['approved', ['send', 'pay', 'cancel', 'detail', 'share']],
    ['sent', ['receive', 'pay', 'cancel', 'detail', 'share']],
    ['partial', ['receive', 'pay', 'cancel', 'detail', 'share']],
    ['received', ['close', 'pay', 'cancel', 'detail', 'share']],
    ['closed', ['pay', 'detail', 'share']],
    ['cancelled', ['detail', 'share']],
    ['mystery', ['pay', 'cancel', 'detail', 'share']],
  ])('%s offers %j', (status, actions) => {
    expect(rowActions(status)).toEqual(actions);
  });

  it.each([
    [{ id: 'x', poNumber: 'PO-1', orderNumber: 'OLD' }, 'PO-1'],
    [{ id: 'x', poNumber: '', orderNumber: 'OLD' }, 'OLD'],
    [{ id: 'x' }, 'x'],
  ])('an order is named %j → %s', (o, label) => {
    expect(orderLabel(o)).toBe(label);
  });

  it.each([
    ['2026-12-20', '2026-12-20'],
    ['2026-12-20T23:30:00-05:00', '2026-12-21'], // the UTC calendar date, not the local one
    ['2026-12-20T01:00:00Z', '2026-12-20'],
    ['', '-'],
    [null, '-'],
    ['not a date', '-'],
  ])('expected delivery %j shows %j', (v, shown) => {
    expect(utcDate(v)).toBe(shown);
  });
});

const lines = (...ls: [string, string, string, string?][]): QuickLine[] => ls.map(([skuId, quantity, unitPrice, remark]) => ({ skuId, quantity, unitPrice, remark: remark ?? '' }));

describe('the quick-create body', () => {
  it('refuses without a supplier before looking at the lines', () => {
    expect(quickCreateBody({ ...newQuickForm(), lines: lines(['S1', '1', '2']) })).toEqual({ ok: false, error: 'noSupplier' });
  });

  it.each([
    ['quantity 0, -3 and abc are dropped', lines(['S1', '0', '1'], ['S2', '-3', '1'], ['S3', 'abc', '1'], ['S4', '2', '1.5']), [{ skuId: 'S4', quantity: 2, unitPrice: 1.5 }]],
    ['a line without SKU is dropped, the SKU is trimmed', lines(['  ', '5', '1'], ['  S5 ', '5', '1']), [{ skuId: 'S5', quantity: 5, unitPrice: 1 }]],
    ['the quantity is read as a base-10 integer', lines(['S6', '7.9', '1'], ['S7', '010', '1']), [{ skuId: 'S6', quantity: 7, unitPrice: 1 }, { skuId: 'S7', quantity: 10, unitPrice: 1 }]],
    ['a price that is not a number is 0', lines(['S8', '1', 'abc'], ['S9', '1', '']), [{ skuId: 'S8', quantity: 1, unitPrice: 0 }, { skuId: 'S9', quantity: 1, unitPrice: 0 }]],
    ['a remark is trimmed and left out when blank', lines(['S1', '1', '1', '  急 '], ['S2', '1', '1', '   ']), [{ skuId: 'S1', quantity: 1, unitPrice: 1, remark: '急' }, { skuId: 'S2', quantity: 1, unitPrice: 1 }]],
  ])('%s', (_, ls, items) => {
    const r = quickCreateBody({ ...newQuickForm(), supplierId: 'sup', lines: ls });
    expect(r.ok && r.body.items).toEqual(items);
  });

  it('refuses when every line is dropped', () => {
    expect(quickCreateBody({ ...newQuickForm(), supplierId: 'sup', lines: lines(['S1', '0', '1'], ['', '3', '1']) })).toEqual({ ok: false, error: 'noLines' });
  });

  it.each([
    [{ poNumber: '  PO-9 ', notes: ' 备注 ', expectedDeliveryDate: '2026-12-31', currencyCode: 'USD' }, { poNumber: 'PO-9', notes: '备注', expectedDeliveryDate: '2026-12-31', currencyCode: 'USD' }],
    [{ poNumber: '   ', notes: '  ', expectedDeliveryDate: '' }, { currencyCode: 'CNY' }],
  ])('header fields %j are sent as %j', (fields, expected) => {
    const r = quickCreateBody({ ...newQuickForm(), ...fields, supplierId: 'sup', lines: lines(['S1', '1', '1']) });
    expect(r.ok).toBe(true);
    if (r.ok) expect(r.body).toEqual({ supplierId: 'sup', ...expected, items: [{ skuId: 'S1', quantity: 1, unitPrice: 1 }] });
  });
});

describe('the receive dialog items', () => {
  const order = { warehouseId: 'wh-1', items: [line('l1'), line('l2'), line('l3')] };

  it('presets every row at "0" with the order warehouse', () => {
    expect(receiveRows(order)).toEqual([
      { itemId: 'l1', quantity: '0', warehouseId: 'wh-1' },
      { itemId: 'l2', quantity: '0', warehouseId: 'wh-1' },
      { itemId: 'l3', quantity: '0', warehouseId: 'wh-1' },
    ]);
    expect(receiveRows({ items: [line('l1')] })[0].warehouseId).toBeNull();
    expect(receiveRows({ items: undefined })).toEqual([]);
  });

  it.each([
    ['all left at 0: nothing', ['0', '0', '0'], ['wh-1', 'wh-1', 'wh-1'], []],
    ['0.5 is sent as 0.5', ['0.5', '0', '0'], ['wh-1', 'wh-1', 'wh-1'], [{ itemId: 'l1', receivedQty: 0.5, warehouseId: 'wh-1' }]],
    ['negative, blank and text are skipped', ['-2', '', 'x'], ['wh-1', 'wh-1', 'wh-1'], []],
    ['a cleared picker sends no warehouse', ['3', '4', '0'], ['wh-1', null, 'wh-1'], [{ itemId: 'l1', receivedQty: 3, warehouseId: 'wh-1' }, { itemId: 'l2', receivedQty: 4 }]],
    ['another warehouse per line', ['1', '0', '2'], ['wh-2', 'wh-1', 'wh-3'], [{ itemId: 'l1', receivedQty: 1, warehouseId: 'wh-2' }, { itemId: 'l3', receivedQty: 2, warehouseId: 'wh-3' }]],
  ] as const)('%s', (_, qtys, whs, items) => {
    const rows = receiveRows(order).map((r, i) => ({ ...r, quantity: qtys[i], warehouseId: whs[i] }));
    expect(receiveItems(rows)).toEqual(items);
  });
});

describe('the line records', () => {
  it.each([
    ['arrival kinds and received quantities are kept', [{ id: '1', ftype: 'IN' }, { id: '2', changeKind: 'quantity' }, { id: '3', kind: 'return' }, { id: '4', receivedQty: 2 }], ['1', '3', '4']],
    ['without any arrival, every record shows', [{ id: '1', changeKind: 'quantity' }, { id: '2', action: 'create' }], ['1', '2']],
    ['ftype wins over changeKind', [{ id: '1', ftype: 'price', changeKind: 'in' }, { id: '2', ftype: 'clear' }], ['2']],
  ])('%s', (_, records, ids) => {
    expect(arrivalRecords(records as HistoryRecord[]).map((r) => r.id)).toEqual(ids);
  });

  it.each([
    [{ ftype: 'in' }, '收货', 'success'],
    [{ ftype: 'receive' }, '收货', 'success'],
    [{ ftype: 'return' }, '退货', 'warning'],
    [{ changeKind: 'OUT' }, '退货', 'warning'],
    [{ ftype: 'clear' }, '撤销', 'danger'],
    [{ ftype: 'stockout' }, 'stockout', 'warning'],
    [{ ftype: 'adjust' }, 'adjust', 'success'],
    [{ action: 'create' }, 'create', 'success'],
    [{}, '-', 'success'],
  ])('the chip of %j reads %s in %s', (r, label, colour) => {
    const chip = arrivalChip(r);
    expect('key' in chip.label ? chip.label.label : chip.label.text).toBe(label);
    expect(chip.colour).toBe(colour);
  });

  it('a record both histories return shows once, records without id all show, the line history first', () => {
    const merged = mergeHistories(
      [{ id: 'h1', action: 'in' }, { action: 'note-a' }, { id: 'h2', action: 'quantity' }],
      [{ id: 'h2', action: 'quantity (purchase copy)' }, { action: 'note-b' }, { id: 'h3', action: 'approve' }, { id: 'h1' }],
    );
    expect(merged.map((r) => r.action)).toEqual(['in', 'note-a', 'quantity', 'note-b', 'approve']);
  });

  it.each([
    [{ qty: 2 }, undefined, '{"qty":2}'],
    [null, 'old', 'old'],
    [undefined, undefined, '-'],
    [0, 'x', '0'],
  ])('a change value %j (else %j) shows %s', (a, b, shown) => {
    expect(changeValue(a, b)).toBe(shown);
  });

  it('lists a BOM depth-first with default kinds and their colours, and none without components', () => {
    const rows = bomRows({
      skuCode: 'KIT',
      productName: '套装',
      components: [
        { sku: 'A', name: 'part A', quantity: 2, wastePct: 5, children: [{ skuId: 'A1', kind: 'consumable', quantity: 1 }] },
        { id: 'B', quantity: 1 },
      ],
    });
    expect(rows?.map((r) => [r.depth, r.code, r.name, r.kind, r.colour, r.quantity, r.waste])).toEqual([
      [0, 'KIT', '套装', 'main', 'success', '-', '-'],
      [1, 'A', 'part A', 'component', 'primary', '2', '5%'],
      [2, 'A1', '-', 'consumable', 'warning', '1', '-'],
      [1, 'B', '-', 'component', 'primary', '1', '-'],
    ]);
    expect(bomRows({ skuCode: 'LONE', children: [] })).toBeNull();
    expect(bomRows({ skuCode: 'LONE' })).toBeNull();
  });
});

describe('sharing', () => {
  const users = [
    { id: 'u1', name: '张三' },
    { id: 'u2', name: '李四' },
    { id: 'u3', name: '王五' },
  ];
  it.each([
    [[], ['u1', 'u2', 'u3']],
    [[{ id: 'g1', resourceType: 'purchase_order', resourceId: 'o', targetId: 'u2', permission: 'read' }], ['u1', 'u3']],
    [['u1', 'u2', 'u3'].map((t, i) => ({ id: `g${i}`, resourceType: 'purchase_order', resourceId: 'o', targetId: t, permission: 'write' })), []],
  ])('with grants %j the colleagues offered are %j', (grants, ids) => {
    expect(shareCandidates(users, grants).map((u) => u.id)).toEqual(ids);
  });

  it.each([
    [null, null],
    ['', null],
    ['2027-01-31', '2027-01-31'],
  ])('an expiry %j is sent as %j', (date, sent) => {
    expect(shareBody('o1', 'u2', 'admin', date)).toEqual({ resourceType: 'purchase_order', resourceId: 'o1', targetUserId: 'u2', permission: 'admin', expiresAt: sent });
  });
});
