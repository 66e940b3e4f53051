// "/inventory/age": every stock line rated by the days since its last receipt (the server's count),
// with the value held per age band.
import { ReloadOutlined } from '@ant-design/icons';
import { Button, Table, Tag } from 'antd';
import type { ColumnsType } from 'antd/es/table';
import { lazy, Suspense, useMemo, useState } from 'react';
import { barOption, isEmptySeries } from '../../core/charts/options';
import { PageHeader } from '../../core/components/PageHeader';
import { WarehousePicker } from '../../core/components/pickers';
import { chipStyle } from '../../core/components/StatusChip';
import { formatAmount, formatDateTime, formatQty, kMissing, shortId } from '../../core/format';
import { LoadErrorBanner } from '../../core/hooks/usePagedList';
import { useWarehouseTexts } from '../warehouse/texts';
import { ageBandValues, ageColour, ageSummary, numberOf } from './analytics';
import { reportsApi } from './api';
import type { AgeLine } from './types';
import { useLoaded } from '../../core/hooks/useLoaded';

// The drawing library is fetched only when this screen draws, not with the whole inventory area.
const Chart = lazy(() => import('../../core/charts/Chart').then((m) => ({ default: m.Chart })));
const kChartHeight = 180;
// Green, amber and red, as the age chips.
const kBandColours = ['#52c41a', '#faad14', '#f5222d'];

export function StockAgeScreen() {
  const { tx, tc } = useWarehouseTexts();
  const [warehouseId, setWarehouseId] = useState<string | null>(null);
  const data = useLoaded<AgeLine[]>(() => reportsApi.stockAge(tx('stockAge.loadFailed', '加载失败'), warehouseId), [], [warehouseId]);
  const lines = data.value;
  const summary = ageSummary(lines);
  const bandLabels = [tx('stockAge.band.fresh', '≤ 30 天'), tx('stockAge.band.middle', '31–90 天'), tx('stockAge.band.long', '> 90 天')];
  const bands = ageBandValues(lines);
  const bandKey = bandLabels.join('|') + bands.join('|');
  // A new option object only when the figures change, so the chart is not redrawn on every render.
  // eslint-disable-next-line react-hooks/exhaustive-deps
  const option = useMemo(() => barOption(bandLabels, bands, kBandColours, (v) => formatAmount(v)), [bandKey]);

  const columns: ColumnsType<AgeLine> = [
    { title: tx('stockAge.col.warehouse', '仓库'), key: 'warehouse', render: (_, r) => r.warehouseName || shortId(r.warehouseId) },
    { title: tx('stockAge.col.sku', 'SKU'), key: 'sku', render: (_, r) => <code>{r.skuCode || shortId(r.skuId)}</code> },
    { title: tx('stockAge.col.name', '名称'), key: 'name', render: (_, r) => r.skuName || kMissing },
    { title: tx('stockAge.col.onHand', '库存总数'), key: 'onHand', align: 'right', render: (_, r) => formatQty(r.onHand) },
    { title: tx('stockAge.col.available', '可用'), key: 'available', align: 'right', render: (_, r) => formatQty(r.quantity) },
    { title: tx('stockAge.col.lastIn', '最近入库'), key: 'lastIn', render: (_, r) => formatDateTime(r.lastInAt, tx('stockAge.neverIn', '从未入库')) },
    {
      title: tx('stockAge.col.age', '库龄'),
      key: 'age',
      render: (_, r) => {
        const days = numberOf(r.ageDays);
        if (days == null) return kMissing;
        const colour = ageColour(days);
        return (
          <Tag style={chipStyle(colour)} data-age={colour}>
            {tx('stockAge.days', '{{n}} 天', { n: days })}
          </Tag>
        );
      },
    },
    { title: tx('stockAge.col.unitCost', '单位成本'), key: 'unitCost', align: 'right', render: (_, r) => formatAmount(r.unitCost) },
    { title: tx('stockAge.col.value', '库存货值'), key: 'value', align: 'right', render: (_, r) => formatAmount(r.inventoryValue) },
  ];

  return (
    <div>
      <PageHeader
        title={tx('stockAge.title', '库龄报表')}
        description={tx('stockAge.description', '按最近一次入库距今停留天数评估积压风险:>90 天视为长库龄,建议优先处理。')}
        actions={
          <Button icon={<ReloadOutlined />} onClick={data.reload} loading={data.loading}>
            {tc('actions.refresh', '刷新')}
          </Button>
        }
      />
      <div style={{ display: 'grid', gridTemplateColumns: 'repeat(auto-fill, minmax(240px, 1fr))', gap: '0 12px', alignItems: 'end' }}>
        <WarehousePicker value={warehouseId} onChange={setWarehouseId} />
      </div>
      <div data-testid="age-summary" style={{ display: 'flex', flexWrap: 'wrap', gap: 16, marginBottom: 8, fontSize: 13 }}>
        <span>{tx('stockAge.summary.count', '共 {{n}} 个在库 SKU', { n: summary.count })}</span>
        <span>{tx('stockAge.summary.longAged', '长库龄(>90天) {{n}}', { n: summary.longAged })}</span>
        <span>{tx('stockAge.summary.stuckValue', '积压货值 {{value}}', { value: formatAmount(summary.stuckValue) })}</span>
      </div>
      <section aria-label={tx('stockAge.chartTitle', '各库龄段库存货值')} style={{ marginBottom: 12 }}>
        <div style={{ fontSize: 13, fontWeight: 500, marginBottom: 4 }}>{tx('stockAge.chartTitle', '各库龄段库存货值')}</div>
        <Suspense fallback={<div style={{ height: kChartHeight }} />}>
          <Chart option={option} height={kChartHeight} empty={isEmptySeries(bands)} label={tx('stockAge.chartTitle', '各库龄段库存货值')} />
        </Suspense>
      </section>
      <LoadErrorBanner error={data.error} />
      <Table<AgeLine>
        rowKey={(r) => `${r.warehouseId}:${r.skuId}`}
        size="middle"
        columns={columns}
        dataSource={lines}
        loading={data.loading}
        scroll={{ x: 'max-content' }}
        pagination={lines.length > 50 ? { pageSize: 50, showSizeChanger: false } : false}
        locale={{ emptyText: tx('stockAge.empty', '暂无在库库存,无法计算库龄。') }}
      />
    </div>
  );
}
