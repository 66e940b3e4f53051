// "/inventory/restock": the server's restock suggestions per product.
import { LineChartOutlined, ReloadOutlined } from '@ant-design/icons';
import { Button, Input, Table } from 'antd';
import type { ColumnsType } from 'antd/es/table';
import { useState } from 'react';
import { useNavigate } from 'react-router';
import { PageHeader } from '../../core/components/PageHeader';
import { formatQty } from '../../core/format';
import { LoadErrorBanner } from '../../core/hooks/usePagedList';
import { useWarehouseTexts } from '../warehouse/texts';
import { inventoryApi } from './api';
import { searchSkuAsin } from './model';
import { RawChip } from './RawChip';
import { kUrgency } from './statuses';
import type { RestockHint } from './types';
import { useLoaded } from '../../core/hooks/useLoaded';

export function RestockScreen() {
  const { tx, tc } = useWarehouseTexts();
  const navigate = useNavigate();
  const [typed, setTyped] = useState('');
  const data = useLoaded<RestockHint[]>(() => inventoryApi.restock('load failed'), []);
  const rows = searchSkuAsin(data.value, typed);

  const columns: ColumnsType<RestockHint> = [
    { title: tx('restock.col.sku', 'SKU'), key: 'sku', render: (_, r) => <code>{r.sku}</code> },
    { title: tx('restock.col.asin', 'ASIN'), key: 'asin', render: (_, r) => (r.asin ? <code>{r.asin}</code> : '-') },
    { title: tx('restock.col.currentStock', '当前库存'), key: 'current', align: 'right', render: (_, r) => formatQty(r.currentStock) },
    { title: tx('restock.col.threshold', '阈值'), key: 'threshold', align: 'right', render: (_, r) => formatQty(r.threshold) },
    { title: tx('restock.col.suggested', '建议补货'), key: 'suggested', align: 'right', render: (_, r) => <strong>{formatQty(r.suggestedQty)}</strong> },
    { title: tx('restock.col.urgency', '紧急度'), key: 'urgency', render: (_, r) => (r.urgency ? <RawChip value={r.urgency} table={kUrgency} /> : '-') },
  ];

  return (
    <div>
      <PageHeader
        title={tx('restock.title', '补货建议')}
        actions={
          <>
            <Button icon={<LineChartOutlined />} onClick={() => navigate('/replenishment')}>
              {tx('restock.forecast', '销量预测精准补货')}
            </Button>
            <Button icon={<ReloadOutlined />} onClick={data.reload} loading={data.loading}>
              {tc('actions.refresh', '刷新')}
            </Button>
          </>
        }
      />
      <div style={{ display: 'flex', gap: 12, alignItems: 'center', marginBottom: 12, flexWrap: 'wrap' }}>
        <Input
          allowClear
          style={{ maxWidth: 320 }}
          aria-label={tx('restock.searchPlaceholder', '按 SKU / ASIN 搜索')}
          placeholder={tx('restock.searchPlaceholder', '按 SKU / ASIN 搜索')}
          value={typed}
          onChange={(e) => setTyped(e.target.value)}
        />
        <span>{tx('restock.count', '共 {{n}} 条', { n: rows.length })}</span>
      </div>
      <LoadErrorBanner error={data.error} />
      <Table<RestockHint>
        rowKey="sku"
        size="middle"
        columns={columns}
        dataSource={rows}
        loading={data.loading}
        pagination={false}
        locale={{ emptyText: tx('restock.empty', '暂无补货建议') }}
      />
    </div>
  );
}
