// Chart options built as plain data, so their rules are tested without drawing anything.
import type { EChartsCoreOption } from 'echarts/core';

export interface Point {
  date: string;
  value: number;
}

/** A series with nothing to draw: no points, or every value 0 (or not a number). */
export function isEmptySeries(values: readonly unknown[]): boolean {
  return !values.some((v) => typeof v === 'number' && Number.isFinite(v) && v !== 0);
}

/** "2026-12-13" → "12-13"; anything shorter stays as it is. */
export function monthDay(date: string): string {
  return date.length > 5 ? date.slice(5) : date;
}

const kGrid = { left: 8, right: 12, top: 12, bottom: 4, containLabel: true };
const kDashedSplit = { show: true, lineStyle: { type: 'dashed' as const } };

function fade(color: string, from = 0.25) {
  // Vertical gradient from `from` opacity at the line down to transparent at the axis.
  const rgba = (a: number) => {
    const hex = color.replace('#', '');
    const n = parseInt(hex.length === 3 ? hex.replace(/(.)/g, '$1$1') : hex, 16);
    return `rgba(${(n >> 16) & 255}, ${(n >> 8) & 255}, ${n & 255}, ${a})`;
  };
  return {
    type: 'linear' as const,
    x: 0, y: 0, x2: 0, y2: 1,
    colorStops: [
      { offset: 0, color: rgba(from) },
      { offset: 1, color: rgba(0) },
    ],
  };
}

export interface TrendStyle {
  /** "area": a line with the area under it fading downwards; "line": a bare line without dots. */
  kind: 'area' | 'line';
  color: string;
  /** Whole numbers only on the value axis (counts). */
  integer?: boolean;
  /** Show every n-th date label (1 = all). */
  labelEvery?: number;
  /** Tooltip value text. */
  format?: (v: number) => string;
}

/** A daily trend: dates on the x axis (MM-DD), a dashed grid, one series. */
export function trendOption(points: readonly Point[], style: TrendStyle): EChartsCoreOption {
  const every = Math.max(1, style.labelEvery ?? 7);
  return {
    animation: false,
    grid: kGrid,
    tooltip: {
      trigger: 'axis',
      valueFormatter: style.format ? (v: unknown) => style.format!(Number(v)) : undefined,
    },
    xAxis: {
      type: 'category',
      boundaryGap: false,
      data: points.map((p) => p.date),
      axisLabel: { interval: every - 1, formatter: (d: string) => monthDay(d) },
    },
    yAxis: { type: 'value', minInterval: style.integer ? 1 : undefined, splitLine: kDashedSplit },
    series: [
      {
        type: 'line',
        data: points.map((p) => p.value),
        showSymbol: false,
        smooth: false,
        lineStyle: { color: style.color, width: 2 },
        itemStyle: { color: style.color },
        areaStyle: style.kind === 'area' ? { color: fade(style.color) } : undefined,
      },
    ],
  };
}

/** Bars over named categories (one colour each, or one for all). */
export function barOption(
  categories: readonly string[],
  values: readonly number[],
  colors: string | readonly string[],
  format?: (v: number) => string,
): EChartsCoreOption {
  const colorOf = (i: number) => (typeof colors === 'string' ? colors : colors[i % colors.length]);
  return {
    animation: false,
    grid: kGrid,
    tooltip: {
      trigger: 'axis',
      valueFormatter: format ? (v: unknown) => format(Number(v)) : undefined,
    },
    xAxis: { type: 'category', data: [...categories] },
    yAxis: { type: 'value', splitLine: kDashedSplit },
    series: [
      {
        type: 'bar',
        barMaxWidth: 40,
        data: values.map((v, i) => ({ value: v, itemStyle: { color: colorOf(i) } })),
      },
    ],
  };
}
