// "/inventory/alerts": the stock alerts the server raises from available stock and reorder points.
import { ReloadOutlined, WarningOutlined } from '@ant-design/icons';
import { Button, Input, Table } from 'antd';
import type { ColumnsType } from 'antd/es/table';
import { useState } from 'react';
import { PageHeader } from '../../core/components/PageHeader';
import { RawChip } from './RawChip';
import { formatDateTime, formatQty } from '../../core/format';
import { LoadErrorBanner } from '../../core/hooks/usePagedList';
import { useWarehouseTexts } from '../warehouse/texts';
import { inventoryApi } from './api';
import { searchSkuAsin } from './model';
import { kAlertStates, kAlertTypes } from './statuses';
import type { StockAlert } from './types';
import { useLoaded } from '../../core/hooks/useLoaded';

export function AlertsScreen() {
  const { tx, tc } = useWarehouseTexts();
  const [typed, setTyped] = useState('');
  const data = useLoaded<StockAlert[]>(() => inventoryApi.alerts('load failed'), []);
  const rows = searchSkuAsin(data.value, typed);
  const dash = (v?: string | null) => v || '-';

  const columns: ColumnsType<StockAlert> = [
    { title: tx('stockAlerts.col.sku', 'SKU'), key: 'sku', render: (_, r) => <code>{r.sku}</code> },
    { title: tx('stockAlerts.col.asin', 'ASIN'), key: 'asin', render: (_, r) => (r.asin ? <code>{r.asin}</code> : '-') },
    { title: tx('stockAlerts.col.type', '类型'), key: 'type', render: (_, r) => <RawChip value={r.alertType} table={kAlertTypes} icon={<WarningOutlined />} /> },
    { title: tx('stockAlerts.col.currentStock', '当前库存'), key: 'current', align: 'right', render: (_, r) => formatQty(r.currentStock) },
    { title: tx('stockAlerts.col.threshold', '阈值'), key: 'threshold', align: 'right', render: (_, r) => formatQty(r.threshold) },
    { title: tx('stockAlerts.col.suggested', '建议补货'), key: 'suggested', align: 'right', render: (_, r) => (r.suggestedQty == null ? '-' : <strong>{formatQty(r.suggestedQty)}</strong>) },
    { title: tx('stockAlerts.col.status', '状态'), key: 'status', render: (_, r) => (r.status ? <RawChip value={r.status} table={kAlertStates} /> : '-') },
    { title: tx('stockAlerts.col.createdAt', '创建时间'), key: 'createdAt', render: (_, r) => dash(formatDateTime(r.createdAt, '-')) },
  ];

  return (
    <div>
      <PageHeader
        title={tx('stockAlerts.title', '库存预警')}
        actions={
          <Button icon={<ReloadOutlined />} onClick={data.reload} loading={data.loading}>
            {tc('actions.refresh', '刷新')}
          </Button>
        }
      />
      <div style={{ display: 'flex', gap: 12, alignItems: 'center', marginBottom: 12, flexWrap: 'wrap' }}>
        <Input
          allowClear
          style={{ maxWidth: 320 }}
          aria-label={tx('stockAlerts.searchPlaceholder', '按 SKU / ASIN 搜索')}
          placeholder={tx('stockAlerts.searchPlaceholder', '按 SKU / ASIN 搜索')}
          value={typed}
          onChange={(e) => setTyped(e.target.value)}
        />
        <span>{tx('stockAlerts.count', '共 {{n}} 条', { n: rows.length })}</span>
      </div>
      <LoadErrorBanner error={data.error} />
      <Table<StockAlert>
        rowKey="id"
        size="middle"
        columns={columns}
        dataSource={rows}
        loading={data.loading}
        pagination={false}
        locale={{ emptyText: tx('stockAlerts.empty', '暂无预警') }}
      />
    </div>
  );
}
