// "/inventory/report/unsalable": stock that has not moved out for at least the chosen number of
// days, with the value it holds; the export is queued for the download centre.
import { DownloadOutlined, ReloadOutlined } from '@ant-design/icons';
import { Button, Form, Select, Table, Tag } from 'antd';
import type { ColumnsType } from 'antd/es/table';
import { useState } from 'react';
import { PageHeader } from '../../core/components/PageHeader';
import { WarehousePicker } from '../../core/components/pickers';
import { chipStyle } from '../../core/components/StatusChip';
import { formatDate, formatQty, shortId } from '../../core/format';
import { useAction } from '../../core/hooks/useAction';
import { LoadErrorBanner } from '../../core/hooks/usePagedList';
import { useWarehouseTexts } from '../warehouse/texts';
import { fixed2, idleColour, kDefaultIdleDays, kIdleThresholds, numberOf, sumOf } from './analytics';
import { reportsApi } from './api';
import { useQueuedToast } from './QueuedExportToast';
import type { UnsalableRow } from './types';
import { useLoaded } from '../../core/hooks/useLoaded';

export function UnsalableReportScreen() {
  const { tx, tc } = useWarehouseTexts();
  const { run, busy } = useAction();
  const queued = useQueuedToast();
  const [warehouseId, setWarehouseId] = useState<string | null>(null);
  const [idleDays, setIdleDays] = useState<number>(kDefaultIdleDays);
  const data = useLoaded<UnsalableRow[]>(() => reportsApi.unsalable('load failed', idleDays, warehouseId), [], [idleDays, warehouseId]);
  const rows = data.value;

  const exportJob = () =>
    run(() => reportsApi.unsalableExport(idleDays, warehouseId), {
      success: false,
      failure: tx('unsalable.exportFailed', '导出失败'),
      onSuccess: () => queued(tx('unsalable.exportQueued', '导出任务已提交')),
    });

  const columns: ColumnsType<UnsalableRow> = [
    { title: tx('unsalable.col.warehouse', '仓库'), key: 'warehouse', render: (_, r) => r.warehouseName || shortId(r.warehouseId) },
    { title: tx('unsalable.col.sku', 'SKU'), key: 'sku', render: (_, r) => <code>{r.sku || shortId(r.skuId)}</code> },
    { title: tx('unsalable.col.name', '名称'), key: 'name', render: (_, r) => r.skuName || '-' },
    { title: tx('unsalable.col.onHand', '在库数量'), key: 'onHand', align: 'right', render: (_, r) => formatQty(r.onHandQty) },
    { title: tx('unsalable.col.lastOutbound', '最后出库'), key: 'lastOutbound', render: (_, r) => formatDate(r.lastOutboundAt, tx('unsalable.neverOut', '从未出库')) },
    {
      title: tx('unsalable.col.idleDays', '滞留天数'),
      key: 'idleDays',
      render: (_, r) => {
        const days = numberOf(r.idleDays);
        if (days == null) return '-';
        const colour = idleColour(days);
        return (
          <Tag style={chipStyle(colour)} data-idle={colour}>
            {tx('unsalable.days', '{{count}} 天', { count: days })}
          </Tag>
        );
      },
    },
    { title: tx('unsalable.col.unitCost', '单位成本'), key: 'unitCost', align: 'right', render: (_, r) => fixed2(r.unitCost) },
    { title: tx('unsalable.col.stuckValue', '积压货值'), key: 'stuckValue', align: 'right', render: (_, r) => <strong>{fixed2(r.stuckValue)}</strong> },
  ];

  return (
    <div>
      <PageHeader
        title={tx('unsalable.title', '滞销库存报表')}
        actions={
          <>
            <Button icon={<ReloadOutlined />} onClick={data.reload} loading={data.loading}>
              {tc('actions.refresh', '刷新')}
            </Button>
            <Button icon={<DownloadOutlined />} loading={busy} onClick={() => void exportJob()}>
              {tc('actions.export', '导出')}
            </Button>
          </>
        }
      />
      <div style={{ display: 'grid', gridTemplateColumns: 'repeat(auto-fill, minmax(220px, 1fr))', gap: '0 12px', alignItems: 'end' }}>
        <WarehousePicker value={warehouseId} onChange={setWarehouseId} />
        <Form.Item label={tx('unsalable.threshold', '滞销阈值')}>
          <Select<number>
            aria-label={tx('unsalable.threshold', '滞销阈值')}
            value={idleDays}
            onChange={setIdleDays}
            options={kIdleThresholds.map((d) => ({ value: d, label: tx('unsalable.over', '超 {{count}} 天', { count: d }) }))}
          />
        </Form.Item>
        <Form.Item>
          <Button type="primary" onClick={data.reload}>
            {tc('actions.search', '查询')}
          </Button>
        </Form.Item>
      </div>
      <div data-testid="unsalable-summary" style={{ marginBottom: 8, fontSize: 13 }}>
        {tx('unsalable.summary', '滞销 SKU 数:{{count}} · 积压货值合计:{{value}}', { count: rows.length, value: fixed2(sumOf(rows, (r) => r.stuckValue)) })}
      </div>
      <LoadErrorBanner error={data.error} />
      <Table<UnsalableRow>
        rowKey="id"
        size="middle"
        columns={columns}
        dataSource={rows}
        loading={data.loading}
        scroll={{ x: 'max-content' }}
        pagination={rows.length > 50 ? { pageSize: 50, showSizeChanger: false } : false}
        locale={{ emptyText: tx('unsalable.empty', '暂无滞销库存') }}
      />
    </div>
  );
}
