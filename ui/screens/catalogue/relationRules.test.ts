import { describe, expect, it } from 'vitest';
import {
  assemblyActions,
  checkTemplate,
  cycleDaysOf,
  flattenBom,
  lookupQuotes,
  lineChipText,
  pairingBody,
  pairingChanged,
  quoteRow,
  readNewAmount,
  readQuantities,
  type BomNode,
} from './relationRules';

describe('pairing', () => {
  it.each([
    // input, stored, changed
    ['', null, false],
    ['', undefined, false],
    ['MSKU-1', 'MSKU-1', false],
    // typed something else, then typed the stored value back: still nothing to send
    ['MSKU-1', 'MSKU-1', false],
    ['MSKU-2', 'MSKU-1', true],
    ['', 'MSKU-1', true],
    ['NEW', null, true],
  ])('box %j against stored %j → changed %s', (input, stored, changed) => {
    expect(pairingChanged(input, stored)).toBe(changed);
  });

  it('sends null for an emptied box so the server clears the pairing', () => {
    expect(pairingBody('')).toEqual({ asin: null });
    expect(pairingBody('   ')).toEqual({ asin: null });
    expect(pairingBody(' AB-1 ')).toEqual({ asin: 'AB-1' });
  });
});

describe('template check', () => {
  it.each([
    ['no parent', null, [{ childSkuId: 'a' }], '请选择父 SKU'],
    ['no parent wins over no lines', '', [], '请选择父 SKU'],
    ['no lines', 'p', [], '至少添加 1 条子件'],
    ['only a line without product', 'p', [{ childSkuId: null, quantity: 3 }], '至少添加 1 条子件'],
    ['A, B, A', 'p', [{ childSkuId: 'a' }, { childSkuId: 'b' }, { childSkuId: 'a' }], '子件 SKU 重复'],
  ])('%s → %s', (_name, parent, lines, text) => {
    const r = checkTemplate(parent, lines);
    expect(r.ok).toBe(false);
    if (!r.ok) expect(r.text).toBe(text);
  });

  it('drops lines without product and reads quantity 1 / loss 0 where unreadable', () => {
    const r = checkTemplate('p', [
      { childSkuId: 'a', quantity: '', wastePct: 'x' },
      { childSkuId: null, quantity: 5 },
      { childSkuId: 'b', quantity: '0', wastePct: '12.5' },
      { childSkuId: 'c', quantity: 'abc', wastePct: null },
      { childSkuId: 'd', quantity: '2.5', wastePct: 0 },
    ]);
    expect(r).toEqual({
      ok: true,
      value: [
        { childSkuId: 'a', quantity: 1, wastePct: 0 },
        { childSkuId: 'b', quantity: 1, wastePct: 12.5 },
        { childSkuId: 'c', quantity: 1, wastePct: 0 },
        { childSkuId: 'd', quantity: 2.5, wastePct: 0 },
      ],
    });
  });

  it.each([
    [{ childSkuCode: 'A-1', quantity: 2, wastePct: 5 }, 'A-1 ×2 (+5%)'],
    [{ childSkuCode: null, childSkuId: 'id-9', quantity: 1, wastePct: 0 }, 'id-9 ×1'],
  ])('line chip %j → %s', (line, text) => {
    expect(lineChipText(line)).toBe(text);
  });
});

describe('assembly order row actions', () => {
  it.each([
    // ftype, state, handled, offered
    ['ass', 1, 0, ['record', 'changeAmount', 'stop', 'cancel']],
    ['ass', 2, 3, ['record', 'changeAmount', 'stop']],
    ['ass', 3, 10, []],
    ['ass', 4, 3, ['changeAmount', 'stop']],
    ['ass', 4, 0, ['changeAmount', 'stop']],
    ['ass', 5, 0, ['reset']],
    ['ass', 5, 2, []],
    ['dis', 1, 0, ['record', 'stop', 'cancel']],
    ['dis', 2, 1, ['record', 'stop']],
    ['dis', 4, 1, ['stop']],
    ['dis', 5, 0, ['reset']],
  ] as const)('%s in state %i with %i handled offers %j', (ftype, auditStatus, amountHandle, offered) => {
    expect(assemblyActions({ ftype, auditStatus, amountHandle })).toEqual(offered);
  });

  it.each([
    ['-1', null],
    ['0', 0],
    ['7', 7],
    [' 12 ', 12],
    ['', null],
    ['abc', null],
    ['Infinity', null],
    [undefined, null],
  ])('new quantity %j → %j', (text, value) => {
    expect(readNewAmount(text)).toBe(value);
  });
});

describe('BOM rows', () => {
  const tree: BomNode = {
    skuId: 'kit',
    kind: 'assembly',
    children: [
      { skuId: 'sub', kind: 'assembly', quantity: 2, children: [{ skuId: 'screw', kind: 'assembly', quantity: 4, children: [] }] },
      { skuId: 'bag', kind: 'consumable', quantity: 1, wastePct: 5 },
      // A loop back to the root: shown once more, nothing under it even if the reply had some.
      { skuId: 'kit', kind: 'assembly', quantity: 1, cycle: true, children: [{ skuId: 'sub', kind: 'assembly' }] },
    ],
  };

  it('walks depth first with 24 px per level and stops at a loop', () => {
    expect(flattenBom(tree).map((r) => [r.node.skuId, r.depth, r.indent, !!r.node.cycle])).toEqual([
      ['kit', 0, 0, false],
      ['sub', 1, 24, false],
      ['screw', 2, 48, false],
      ['bag', 1, 24, false],
      ['kit', 1, 24, true],
    ]);
  });

  it('gives every row a key of its own and nothing for no tree', () => {
    const keys = flattenBom(tree).map((r) => r.key);
    expect(new Set(keys).size).toBe(keys.length);
    expect(flattenBom(null)).toEqual([]);
  });
});

describe('quotes', () => {
  it.each([
    ['10 ，20 x -5 0 30', [10, 20, 30]],
    ['1, 10, 50, 100, 500, 1000', [1, 10, 50, 100, 500, 1000]],
    ['5,5', [5, 5]],
    ['2.5\t7', [2.5, 7]],
    ['', []],
    ['x, -1, 0', []],
  ])('quantities of %j → %j', (text, qs) => {
    expect(readQuantities(text)).toEqual(qs);
  });

  it.each([
    [3, { unitPrice: 0.333, currency: 'CNY', tier: 'default' }, { unitPrice: '0.3330', total: '1.00 CNY', tierColour: 'default' }],
    [100, { unitPrice: 9, currency: 'USD', tier: '100-499' }, { unitPrice: '9.0000', total: '900.00 USD', tierColour: 'success' }],
    [5, { unitPrice: 0, currency: 'CNY', tier: 'no_supplier' }, { unitPrice: '0.0000', total: '0.00 CNY', tierColour: 'danger' }],
    [5, { unitPrice: null, currency: 'CNY', tier: 'default' }, { unitPrice: '-', total: '-', tierColour: 'default' }],
    [5, { currency: 'CNY', tier: 'default' }, { unitPrice: '-', total: '-', tierColour: 'default' }],
    [5, { unitPrice: '3', currency: 'CNY', tier: 'default' }, { unitPrice: '-', total: '-', tierColour: 'default' }],
  ])('qty %i with %j', (qty, reply, shown) => {
    expect(quoteRow(qty, reply)).toMatchObject(shown);
  });
});

describe('quote lookup run', () => {
  it('asks one quantity at a time in the typed order and keeps every row', async () => {
    const asked: number[] = [];
    let open = 0;
    const run = await lookupQuotes([5, 1, 5], async (qty) => {
      open += 1;
      expect(open).toBe(1);
      asked.push(qty);
      await Promise.resolve();
      open -= 1;
      return { unitPrice: qty, currency: 'CNY', tier: 'default' };
    });
    expect(asked).toEqual([5, 1, 5]);
    expect(run.ok && run.rows.map((r) => r.total)).toEqual(['25.00 CNY', '1.00 CNY', '25.00 CNY']);
  });

  it('stops at the first failure, names its quantity and keeps none of the run', async () => {
    const asked: number[] = [];
    const boom = new Error('503');
    const run = await lookupQuotes([10, 20, 30], async (qty) => {
      asked.push(qty);
      if (qty === 20) throw boom;
      return { unitPrice: 1, currency: 'CNY', tier: 'default' };
    });
    expect(asked).toEqual([10, 20]);
    expect(run).toEqual({ ok: false, qty: 20, error: boom });
  });
});

describe('stock cycle days', () => {
  it.each([
    ['', 30],
    ['0', 30],
    ['abc', 30],
    [null, 30],
    ['45', 45],
    [7, 7],
  ])('%j → %i', (v, days) => {
    expect(cycleDaysOf(v)).toBe(days);
  });
});
