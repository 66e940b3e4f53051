import { describe, expect, it } from 'vitest';
import { formatAmount, formatDate, formatPercent, formatQty, formatYuan, shortId } from './format';

describe('formats', () => {
  it.each([
    [1.23456, '1.2346'],
    [2.5, '2.5'],
    [2.5, '2.5'],
    [1234567.1, '1,234,567.1'],
    [0, '0'],
    [-1234.00001, '-1,234'],
    ['12.30', '12.3'],
    [null, '—'],
    [undefined, '—'],
    ['', '—'],
    [Number.NaN, '—'],
    ['abc', '—'],
  ])('formatAmount(%s) = %s', (v, want) => expect(formatAmount(v as number)).toBe(want));

  it('groups quantities and yuan by thousands', () => {
    expect(formatQty(12345)).toBe('12,345');
    expect(formatQty(null)).toBe('—');
    expect(formatYuan(12345.6)).toBe('¥12,346');
    expect(formatPercent(12.345, 2)).toBe('12.35%');
  });

  it('dates and ids', () => {
    expect(formatDate('2026-03-04T10:00:00')).toBe('2026/3/4');
    expect(formatDate(null)).toBe('—');
    expect(formatDate('nonsense', '-')).toBe('-');
    expect(shortId('0123456789abcdef')).toBe('01234567');
    expect(shortId('0123456789abcdef', 12)).toBe('0123456789ab');
  });

  it('shows a bare calendar day as that day west and east of Greenwich', () => {
    const was = process.env.TZ;
    try {
      for (const zone of ['America/Los_Angeles', 'Asia/Shanghai', 'UTC']) {
        process.env.TZ = zone;
        expect(formatDate('2026-03-01'), zone).toBe('2026/3/1');
        expect(formatDate('2026-03-01T00:00:00Z'), zone).toBe(zone === 'America/Los_Angeles' ? '2026/2/28' : '2026/3/1');
      }
    } finally {
      process.env.TZ = was;
      if (was === undefined) delete process.env.TZ;
    }
  });
});
