// Draws one ECharts option into a box of the given height and keeps it sized with its container.
// A series with nothing to draw shows the empty text instead (the caller decides what "empty" is).
import { Empty } from 'antd';
import type { EChartsCoreOption } from 'echarts/core';
import { useEffect, useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { echarts } from './echarts';

export interface ChartProps {
  option: EChartsCoreOption;
  height?: number;
  empty?: boolean;
  /** Shown instead of the chart when `empty`; default "暂无数据". */
  emptyText?: string;
  /** Accessible name of the drawing. */
  label?: string;
}

export function Chart({ option, height = 200, empty = false, emptyText, label }: ChartProps) {
  const { t } = useTranslation('supply-common');
  const box = useRef<HTMLDivElement>(null);
  const chart = useRef<ReturnType<typeof echarts.init> | null>(null);

  useEffect(() => {
    if (empty || !box.current) return;
    const c = echarts.init(box.current, undefined, { renderer: 'svg' });
    chart.current = c;
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(() => c.resize());
    observer?.observe(box.current);
    return () => {
      observer?.disconnect();
      c.dispose();
      chart.current = null;
    };
  }, [empty]);

  useEffect(() => {
    chart.current?.setOption(option, true);
  }, [option, empty]);

  if (empty) {
    return (
      <div style={{ height, display: 'flex', alignItems: 'center', justifyContent: 'center' }} data-chart="empty">
        <Empty image={Empty.PRESENTED_IMAGE_SIMPLE} description={emptyText ?? t('messages.noData', '暂无数据')} />
      </div>
    );
  }
  return <div ref={box} role="img" aria-label={label} data-chart="drawn" style={{ height, width: '100%' }} />;
}
