import { describe, expect, it } from 'vitest';
import { barOption, isEmptySeries, monthDay, trendOption } from './options';

const days = Array.from({ length: 30 }, (_, i) => ({ date: `2026-11-${String(i + 1).padStart(2, '0')}`, value: i % 3 }));

describe('chart options', () => {
  it.each([
    [[], true],
    [[0, 0, 0], true],
    [[0, Number.NaN, null], true],
    [[0, 0.01], false],
    [[-3], false],
  ])('series %j is empty: %s', (values, empty) => {
    expect(isEmptySeries(values as unknown[])).toBe(empty);
  });

  it('labels dates without the year, every seventh point', () => {
    expect(monthDay('2026-12-13')).toBe('12-13');
    const o = trendOption(days, { kind: 'line', color: '#3B82F6', integer: true }) as any;
    expect(o.xAxis.axisLabel.interval).toBe(6);
    expect(o.xAxis.axisLabel.formatter('2026-11-07')).toBe('11-07');
    expect(o.xAxis.data).toHaveLength(30);
    expect(o.yAxis.minInterval).toBe(1);
    expect(o.yAxis.splitLine.lineStyle.type).toBe('dashed');
  });

  it('an area fades from a quarter opacity to none; a bare line has no area and no dots', () => {
    const area = trendOption(days, { kind: 'area', color: '#10B981' }) as any;
    const stops = area.series[0].areaStyle.color.colorStops;
    expect(stops[0].color).toBe('rgba(16, 185, 129, 0.25)');
    expect(stops[1].color).toBe('rgba(16, 185, 129, 0)');
    const line = trendOption(days, { kind: 'line', color: '#3B82F6' }) as any;
    expect(line.series[0].areaStyle).toBeUndefined();
    expect(line.series[0].showSymbol).toBe(false);
  });

  it('bars take one colour per category', () => {
    const o = barOption(['a', 'b', 'c'], [1, 2, 3], ['#111111', '#222222']) as any;
    expect(o.series[0].data.map((d: any) => d.itemStyle.color)).toEqual(['#111111', '#222222', '#111111']);
  });
});
