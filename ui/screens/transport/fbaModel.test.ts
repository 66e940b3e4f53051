import { describe, expect, it } from 'vitest';
import {
  allocationBody,
  containerBody,
  costItemsBody,
  dashboardChips,
  emptyLine,
  extendedBody,
  extendedChipColour,
  figure,
  lineTotals,
  linesBody,
  sendShipment,
  orderBody,
  sharePercent,
  shipmentPlan,
  typedAmount,
  volume4,
  type ContainerForm,
  type OrderForm,
} from './fbaModel';

describe('typed amounts', () => {
  it.each([
    ['', 0],
    ['  ', 0],
    ['12', 12],
    ['12.50', 12.5],
    ['.5', 0.5],
    ['+3', 3],
  ])('%j reads as %d', (text, value) => {
    expect(typedAmount(text, '运费')).toEqual({ ok: true, value });
  });

  it.each(['abc', '12元', '1e3', '-5', '1,000', 'Infinity', '0x10', '1.2.3'])('%j is refused with the field named', (text) => {
    const r = typedAmount(text, '运费');
    expect(r.ok).toBe(false);
    if (!r.ok) expect(r.error).toContain('运费');
  });
});

describe('allocation body', () => {
  it('needs a shipment id and sends zeros for empty costs', () => {
    expect(allocationBody({ shipmentId: '  ', freight: '1', customs: '', misc: '' })).toEqual({ ok: false, error: '请填写货件 ID' });
    expect(allocationBody({ shipmentId: ' s1 ', freight: '', customs: '', misc: '' })).toEqual({
      ok: true,
      value: { shipmentId: 's1', freight: 0, customs: 0, misc: 0 },
    });
    expect(allocationBody({ shipmentId: 's1', freight: '100', customs: '20.5', misc: '3' })).toEqual({
      ok: true,
      value: { shipmentId: 's1', freight: 100, customs: 20.5, misc: 3 },
    });
  });

  it('refuses a non-number in any cost instead of sending 0', () => {
    for (const [k, label] of [['freight', '运费'], ['customs', '关税'], ['misc', '杂费']] as const) {
      const r = allocationBody({ shipmentId: 's1', freight: '1', customs: '1', misc: '1', [k]: '十' });
      expect(r.ok, k).toBe(false);
      if (!r.ok) expect(r.error).toContain(label);
    }
  });
});

describe('extended programme bodies', () => {
  it.each([
    ['removals', 'RM-1', 'SKU-9', { orderNo: 'RM-1', skuCode: 'SKU-9' }],
    ['removals', 'RM-1', '', { orderNo: 'RM-1' }],
    ['awd', 'AWD-1', '加急', { shipmentNo: 'AWD-1', remark: '加急' }],
    ['vc', 'VC-1', '备注', { orderNo: 'VC-1', remark: '备注' }],
    ['vc', 'VC-1', '  ', { orderNo: 'VC-1' }],
    ['sta', '调拨', '', { title: '调拨' }],
    ['sta', '调拨', 'inbound', { title: '调拨', taskType: 'inbound' }],
  ] as const)('%s %j %j', (key, first, second, body) => {
    expect(extendedBody(key, first, second)).toEqual({ ok: true, value: body });
  });

  it('refuses an empty first field', () => {
    expect(extendedBody('awd', ' ', 'x')).toEqual({ ok: false, error: '请填写单号/货件号/标题' });
  });

  it('colours statuses', () => {
    expect([extendedChipColour('pending'), extendedChipColour('draft'), extendedChipColour('completed'), extendedChipColour('shipped')]).toEqual([
      'warning',
      'warning',
      'success',
      'primary',
    ]);
  });
});

describe('dashboard', () => {
  it('labels plan statuses with the plan labels and shipment statuses with the dashboard labels, unknown ones as they are', () => {
    const chips = dashboardChips(
      { planByStatus: { draft: 2, odd: 1 }, shipmentByStatus: { in_transit: 3, lost: 1 } },
      (s) => ({ draft: '草稿' })[s] ?? s,
    ).map((c) => c.text);
    expect(chips).toEqual(['计划·草稿: 2', '计划·odd: 1', '货件·在途: 3', '货件·lost: 1']);
  });

  it('formats figures with separators and at most 2 decimals, missing as 0', () => {
    expect([figure(1234567), figure(1234.5678), figure(undefined), figure(NaN), figure('12.345')]).toEqual(['1,234,567', '1,234.57', '0', '0', '12.35']);
  });
});

describe('new shipment plan', () => {
  const base = { shipmentName: ' FBA-1 ', warehouseId: 'w1', carrierId: null, boxes: [], items: [{ skuId: 'p1', quantity: 5 }] };

  it('builds the shipment, boxes and items, dropping empty rows', () => {
    const r = shipmentPlan('plan1', {
      ...base,
      boxes: [
        { boxNo: 'B1', weightKg: 12 },
        { boxNo: ' ', weightKg: null },
      ],
      items: [
        { skuId: 'p1', quantity: 5 },
        { skuId: null, quantity: null },
      ],
    });
    expect(r).toEqual({
      ok: true,
      value: { shipment: { planId: 'plan1', shipmentName: 'FBA-1', warehouseId: 'w1' }, boxes: [{ boxNo: 'B1', weightKg: 12 }], items: [{ skuId: 'p1', quantity: 5 }] },
    });
  });

  it.each([
    [{ ...base, shipmentName: '' }, '运单名'],
    [{ ...base, items: [{ skuId: null, quantity: 3 }] }, 'SKU'],
    [{ ...base, items: [{ skuId: 'p1', quantity: 0 }] }, '数量'],
    [{ ...base, items: [{ skuId: 'p1', quantity: 1.5 }] }, '数量'],
    [{ ...base, items: [{ skuId: 'p1', quantity: null }] }, '数量'],
  ])('refuses %j before anything is sent', (draft, word) => {
    const r = shipmentPlan('plan1', draft);
    expect(r.ok).toBe(false);
    if (!r.ok) expect(r.error).toContain(word);
  });
});

describe('freight bodies', () => {
  const container: ContainerForm = { containerNo: 'MSKU1', vesselName: '', voyageNo: 'V1', originPort: '', destinationPort: '', eta: '', remark: '' };

  it('sends a container without eta when none was chosen, and with it otherwise', () => {
    const a = containerBody(container);
    expect(a.ok && 'eta' in a.value).toBe(false);
    expect(a.ok && a.value.vesselName).toBe('');
    const b = containerBody({ ...container, eta: '2026-12-20' });
    expect(b.ok && b.value.eta).toBe('2026-12-20');
    expect(containerBody({ ...container, containerNo: ' ' }).ok).toBe(false);
  });

  it('attaches an order to the typed container, else to the filter, and carries its warehouse', () => {
    const f: OrderForm = { orderNo: '', containerId: '', destination: ' LA ', currency: '', warehouseId: null, remark: '' };
    expect(orderBody(f, null)).toEqual({ destination: 'LA', currency: 'CNY' });
    expect(orderBody(f, 'c9')).toEqual({ destination: 'LA', currency: 'CNY', containerId: 'c9' });
    expect(orderBody({ ...f, containerId: 'c1', warehouseId: 'w1', currency: 'USD' }, 'c9')).toEqual({
      destination: 'LA',
      currency: 'USD',
      containerId: 'c1',
      warehouseId: 'w1',
    });
  });

  it('sends cost rows with a type, empty amount as 0, and refuses a non-numeric amount', () => {
    expect(
      costItemsBody([
        { costType: 'sea_freight', amount: '', vendor: ' 中远 ', remark: '' },
        { costType: null, amount: '99', vendor: '', remark: '' },
        { costType: 'customs', amount: '12.5', vendor: '', remark: 'x' },
      ]),
    ).toEqual({ ok: true, value: { items: [{ costType: 'sea_freight', amount: 0, vendor: '中远' }, { costType: 'customs', amount: 12.5, remark: 'x' }] } });
    const bad = costItemsBody([
      { costType: 'misc', amount: '1', vendor: '', remark: '' },
      { costType: 'misc', amount: 'abc', vendor: '', remark: '' },
    ]);
    expect(bad.ok).toBe(false);
    if (!bad.ok) expect(bad.error).toContain('第 2 行');
  });

  it('leaves empty lines out and refuses non-numbers in the others', () => {
    const body = linesBody([emptyLine(), { ...emptyLine(), sku: 'A', quantity: '2', weightKg: '3' }, { ...emptyLine(), asin: 'B0X' }]);
    expect(body).toEqual({
      ok: true,
      value: {
        items: [
          { sku: 'A', quantity: 2, weightKg: 3, volumeM3: 0 },
          { asin: 'B0X', quantity: 0, weightKg: 0, volumeM3: 0 },
        ],
      },
    });
    for (const patch of [{ quantity: '1.5' }, { quantity: 'x' }, { weightKg: '3kg' }, { volumeM3: '-1' }]) {
      const r = linesBody([{ ...emptyLine(), sku: 'A', ...patch }]);
      expect(r.ok, JSON.stringify(patch)).toBe(false);
    }
  });

  it('sums lines and formats volumes and shares', () => {
    expect(lineTotals([{ quantity: 2, weightKg: 3, volumeM3: 0.01 }, { quantity: 1, weightKg: 1 }, {}])).toEqual({ quantity: 3, weight: 4, volume: 0.01 });
    expect([volume4(0.1), volume4(undefined), volume4(1.23456)]).toEqual(['0.1000', '0.0000', '1.2346']);
    expect([sharePercent(0.75), sharePercent(1 / 3), sharePercent(null), sharePercent(undefined)]).toEqual(['75.00%', '33.33%', '—', '—']);
  });
});

describe('sending a new shipment', () => {
  const plan = {
    shipment: { planId: 'p', shipmentName: 'S' },
    boxes: [{ boxNo: 'B1' }, { boxNo: 'B2' }],
    items: [
      { skuId: 'a', quantity: 1 },
      { skuId: 'b', quantity: 2 },
    ],
  };

  it('makes the shipment, then its boxes and items under it; sent again after a failure it makes nothing twice', async () => {
    const made: string[] = [];
    let failOn: string | null = 'item:b';
    const api = {
      createShipment: async () => {
        made.push('shipment');
        return { id: 's1' };
      },
      createBox: async (body: Record<string, unknown>) => {
        expect(body.shipmentId).toBe('s1');
        made.push(`box:${String(body.boxNo)}`);
      },
      createItem: async (body: Record<string, unknown>) => {
        expect(body.shipmentId).toBe('s1');
        if (failOn === `item:${String(body.skuId)}`) throw new Error('网络中断');
        made.push(`item:${String(body.skuId)}`);
      },
    };
    const progress = { shipmentId: null, boxes: 0, items: 0 };
    await expect(sendShipment(plan, progress, api)).rejects.toThrow('网络中断');
    expect(made).toEqual(['shipment', 'box:B1', 'box:B2', 'item:a']);
    failOn = null;
    await expect(sendShipment(plan, progress, api)).resolves.toBe('s1');
    expect(made).toEqual(['shipment', 'box:B1', 'box:B2', 'item:a', 'item:b']);
  });
});
