// "/inventory/report/turnover": how often each line's stock turned over in a period, rated by
// colour; the export is queued for the download centre with the parameters shown.
import { DownloadOutlined, ReloadOutlined } from '@ant-design/icons';
import { App as AntApp, Button, Form, Input, Select, Table, Tag } from 'antd';
import type { ColumnsType } from 'antd/es/table';
import { useState } from 'react';
import { PageHeader } from '../../core/components/PageHeader';
import { WarehousePicker } from '../../core/components/pickers';
import { chipStyle } from '../../core/components/StatusChip';
import { formatQty, shortId } from '../../core/format';
import { useAction } from '../../core/hooks/useAction';
import { LoadErrorBanner } from '../../core/hooks/usePagedList';
import { useWarehouseTexts } from '../warehouse/texts';
import { averageRate, defaultTurnoverRange, fixed1, fixed2, numberOf, rangeProblem, rateColour, turnoverDays } from './analytics';
import { reportsApi } from './api';
import { useQueuedToast } from './QueuedExportToast';
import type { TurnoverPeriod, TurnoverQuery, TurnoverRow } from './types';
import { useLoaded } from '../../core/hooks/useLoaded';

const kPeriods: { value: TurnoverPeriod; key: string; label: string }[] = [
  { value: 'month', key: 'turnover.period.month', label: '按月' },
  { value: 'quarter', key: 'turnover.period.quarter', label: '按季' },
  { value: 'custom', key: 'turnover.period.custom', label: '自定义' },
];

export function TurnoverReportScreen() {
  const { tx, tc } = useWarehouseTexts();
  const { message } = AntApp.useApp();
  const { run, busy } = useAction();
  const queued = useQueuedToast();
  // What the boxes hold, and the query in force (the boxes apply on "查询", the warehouse at once).
  const [form, setForm] = useState<Omit<TurnoverQuery, 'warehouseId'>>(() => ({ period: 'month', ...defaultTurnoverRange() }));
  const [query, setQuery] = useState<TurnoverQuery>(() => ({ ...form, warehouseId: null }));
  const data = useLoaded<TurnoverRow[]>(() => reportsApi.turnover('load failed', query), [], [query]);
  const rows = data.value;

  /** The boxes as a query, or null (with the reason shown) when the dates cannot be sent. */
  const checked = (): TurnoverQuery | null => {
    const problem = rangeProblem(form.dateFrom, form.dateTo);
    if (problem === 'missing') void message.error(tx('turnover.datesMissing', '请填写起始日期和截止日期'));
    if (problem === 'order') void message.error(tx('turnover.datesOrder', '起始日期不能晚于截止日期'));
    return problem ? null : { ...form, warehouseId: query.warehouseId };
  };
  const search = () => {
    const q = checked();
    if (q) setQuery(q);
  };
  const exportJob = () => {
    const q = checked();
    if (!q) return;
    void run(() => reportsApi.turnoverExport(q), {
      success: false,
      failure: tx('turnover.exportFailed', '导出失败'),
      onSuccess: () => queued(tx('turnover.exportQueued', '导出任务已提交')),
    });
  };

  const columns: ColumnsType<TurnoverRow> = [
    { title: tx('turnover.col.warehouse', '仓库'), key: 'warehouse', render: (_, r) => r.warehouseName || shortId(r.warehouseId) },
    { title: tx('turnover.col.sku', 'SKU'), key: 'sku', render: (_, r) => <code>{r.sku || shortId(r.skuId)}</code> },
    { title: tx('turnover.col.name', '名称'), key: 'name', render: (_, r) => r.skuName || '-' },
    { title: tx('turnover.col.beginQty', '期初库存'), key: 'beginQty', align: 'right', render: (_, r) => formatQty(r.beginQty) },
    { title: tx('turnover.col.endQty', '期末库存'), key: 'endQty', align: 'right', render: (_, r) => formatQty(r.endQty) },
    { title: tx('turnover.col.avgInventory', '平均库存'), key: 'avgInventory', align: 'right', render: (_, r) => fixed1(r.avgInventory) },
    { title: tx('turnover.col.outboundQty', '出库量'), key: 'outboundQty', align: 'right', render: (_, r) => formatQty(r.outboundQty) },
    {
      title: tx('turnover.col.rate', '周转率'),
      key: 'rate',
      render: (_, r) => {
        const rate = numberOf(r.turnoverRate);
        if (rate == null) return '-';
        const colour = rateColour(rate);
        return (
          <Tag style={chipStyle(colour)} data-rate={colour}>
            {fixed2(rate)}
          </Tag>
        );
      },
    },
    {
      title: tx('turnover.col.days', '周转天数'),
      key: 'days',
      align: 'right',
      render: (_, r) => {
        const days = turnoverDays(r.turnoverDays);
        return days == null ? '-' : tx('turnover.days', '{{count}} 天', { count: days });
      },
    },
  ];

  return (
    <div>
      <PageHeader
        title={tx('turnover.title', '库存周转率报表')}
        actions={
          <>
            <Button icon={<ReloadOutlined />} onClick={data.reload} loading={data.loading}>
              {tc('actions.refresh', '刷新')}
            </Button>
            <Button icon={<DownloadOutlined />} loading={busy} onClick={exportJob}>
              {tc('actions.export', '导出')}
            </Button>
          </>
        }
      />
      <div style={{ display: 'grid', gridTemplateColumns: 'repeat(auto-fill, minmax(200px, 1fr))', gap: '0 12px', alignItems: 'end' }}>
        <WarehousePicker value={query.warehouseId ?? null} onChange={(id) => setQuery((q) => ({ ...q, warehouseId: id }))} />
        <Form.Item label={tx('turnover.period.label', '统计周期')}>
          <Select<TurnoverPeriod>
            aria-label={tx('turnover.period.label', '统计周期')}
            value={form.period}
            onChange={(period) => setForm((f) => ({ ...f, period }))}
            options={kPeriods.map((p) => ({ value: p.value, label: tx(p.key, p.label) }))}
          />
        </Form.Item>
        <Form.Item label={tx('turnover.dateFrom', '起始日期')}>
          <Input
            type="date"
            aria-label={tx('turnover.dateFrom', '起始日期')}
            value={form.dateFrom}
            onChange={(e) => setForm((f) => ({ ...f, dateFrom: e.target.value }))}
            onPressEnter={search}
          />
        </Form.Item>
        <Form.Item label={tx('turnover.dateTo', '截止日期')}>
          <Input
            type="date"
            aria-label={tx('turnover.dateTo', '截止日期')}
            value={form.dateTo}
            onChange={(e) => setForm((f) => ({ ...f, dateTo: e.target.value }))}
            onPressEnter={search}
          />
        </Form.Item>
        <Form.Item>
          <Button type="primary" onClick={search} loading={data.loading}>
            {tc('actions.search', '查询')}
          </Button>
        </Form.Item>
      </div>
      <div data-testid="turnover-summary" style={{ marginBottom: 8, fontSize: 13 }}>
        {tx('turnover.summary', 'SKU 数:{{count}} · 平均周转率:{{rate}}', { count: rows.length, rate: fixed2(averageRate(rows)) })}
      </div>
      <LoadErrorBanner error={data.error} />
      <Table<TurnoverRow>
        rowKey="id"
        size="middle"
        columns={columns}
        dataSource={rows}
        loading={data.loading}
        scroll={{ x: 'max-content' }}
        pagination={rows.length > 50 ? { pageSize: 50, showSizeChanger: false } : false}
        locale={{ emptyText: tx('turnover.empty', '暂无周转数据') }}
      />
    </div>
  );
}
