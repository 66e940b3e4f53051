import { describe, expect, it } from 'vitest';
import { code128Check, code128Path, encodeCode128, kCode128Widths, kStop } from './code128';

// A reader of the bars as a scanner reads them: widths → symbols (6 elements each, the stop 7) →
// check symbol verified → text, following the start symbol and every code set switch.
function decode(widths: readonly number[]): string {
  const lookup = new Map(kCode128Widths.map((w, v) => [w, v]));
  const symbols: number[] = [];
  let k = 0;
  while (k < widths.length) {
    const take = widths.length - k === 7 ? 7 : 6;
    const v = lookup.get(widths.slice(k, k + take).join(''));
    if (v === undefined) throw new Error(`no symbol at element ${k}`);
    symbols.push(v);
    k += take;
  }
  if (symbols.pop() !== kStop) throw new Error('no stop symbol');
  const check = symbols.pop()!;
  if (code128Check(symbols) !== check) throw new Error('check symbol wrong');
  let set = symbols[0] === 105 ? 'C' : symbols[0] === 104 ? 'B' : '?';
  let out = '';
  for (const v of symbols.slice(1)) {
    if (set === 'B' && v === 99) set = 'C';
    else if (set === 'C' && v === 100) set = 'B';
    else if (set === 'B' && v < 95) out += String.fromCharCode(v + 32);
    else if (set === 'C' && v < 100) out += String(v).padStart(2, '0');
    else throw new Error(`value ${v} not data in set ${set}`);
  }
  return out;
}

const binary = (widths: readonly number[]) => widths.map((w, k) => (k % 2 === 0 ? '1' : '0').repeat(w)).join('');

describe('Code 128 symbol table', () => {
  it('has 107 distinct symbols of three bars and three spaces over 11 modules (the stop: 13)', () => {
    expect(kCode128Widths).toHaveLength(107);
    expect(new Set(kCode128Widths).size).toBe(107);
    kCode128Widths.forEach((w, v) => {
      const ws = [...w].map(Number);
      expect(ws.every((x) => x >= 1 && x <= 4), `symbol ${v}`).toBe(true);
      expect(ws.reduce((a, b) => a + b, 0), `symbol ${v}`).toBe(v === kStop ? 13 : 11);
      expect(ws.length).toBe(v === kStop ? 7 : 6);
    });
  });

  it('draws the well-known start, stop and first symbols as their printed bar patterns', () => {
    const bits = (v: number) => binary([...kCode128Widths[v]].map(Number));
    expect(bits(0)).toBe('11011001100'); // space in B, 00 in C
    expect(bits(103)).toBe('11010000100'); // start A
    expect(bits(104)).toBe('11010010000'); // start B
    expect(bits(105)).toBe('11010011100'); // start C
    expect(bits(kStop)).toBe('1100011101011');
  });
});

describe('encodeCode128', () => {
  // text → symbol values from the start to the check symbol
  const table: [string, number[]][] = [
    // all in B: ASCII − 32 each; check = (104 + Σ position × value) mod 103
    ['Wikipedia', [104, 55, 73, 75, 73, 80, 69, 68, 73, 65, 88]],
    // an even run of digits from the start: code set C, two digits a symbol
    ['123456', [105, 12, 34, 56, (105 + 12 + 2 * 34 + 3 * 56) % 103]],
    // a letter, then eight digits: B for the letter, then a switch to C
    ['X00012345', [104, 56, 99, 0, 1, 23, 45, (104 + 56 + 2 * 99 + 0 + 4 * 1 + 5 * 23 + 6 * 45) % 103]],
    // digits then letters: C for the digits, then code B
    ['1234AB', [105, 12, 34, 100, 33, 34, (105 + 12 + 2 * 34 + 3 * 100 + 4 * 33 + 5 * 34) % 103]],
    // two digits only: C is not worth a switch in the middle
    ['B07XJ8C8F5', [104, 34, 16, 23, 56, 42, 24, 35, 24, 38, 21, (104 + 34 + 2 * 16 + 3 * 23 + 4 * 56 + 5 * 42 + 6 * 24 + 7 * 35 + 8 * 24 + 9 * 38 + 10 * 21) % 103]],
  ];
  it.each(table)('%s encodes as the expected symbols', (text, values) => {
    const s = encodeCode128(text)!;
    expect(s.values).toEqual(values);
  });

  it.each([
    'X001ABCDE7',
    'SKU-2026-0001',
    '0123456789',
    '9',
    'A1',
    '12a34567b8901',
    'lower case ~ and { braces }',
    'FN 1234567890123 end',
  ])('%s decodes back to itself, and C is used only where it shortens', (text) => {
    const s = encodeCode128(text)!;
    expect(decode(s.widths)).toBe(text);
    expect(s.modules).toBe(s.widths.reduce((a, b) => a + b, 0));
    // Never longer than plain code set B (start + one per character + check).
    expect(s.values.length).toBeLessThanOrEqual(text.length + 2);
  });

  it('packs long digit runs into half as many symbols', () => {
    const s = encodeCode128('AB' + '1'.repeat(20) + 'CD')!;
    // start, A, B, →C, ten pairs, →B, C, D, check
    expect(s.values).toHaveLength(1 + 2 + 1 + 10 + 1 + 2 + 1);
    expect(decode(s.widths)).toBe('AB' + '1'.repeat(20) + 'CD');
  });

  it.each(['', '货号1', 'tab\there', 'é'])('%j has no symbol', (text) => {
    expect(encodeCode128(text)).toBeNull();
  });

  it('draws one rectangle per bar, after the quiet zone, in a single path', () => {
    const s = encodeCode128('A')!;
    const path = code128Path(s.widths, 40);
    expect(path.match(/M/g)).toHaveLength(s.widths.filter((_, k) => k % 2 === 0).length);
    expect(path.startsWith('M10 0h2v40h-2z')).toBe(true); // start B begins with a bar of 2
  });
});
