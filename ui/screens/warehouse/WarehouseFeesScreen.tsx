// "/warehouse/fees": storage fees per product and warehouse, read from the inventory-value report
// (the amount is the stock value, quantity × unit cost), with a total.
import { ReloadOutlined } from '@ant-design/icons';
import { Button, Table } from 'antd';
import type { ColumnsType } from 'antd/es/table';
import { useState } from 'react';
import { PageHeader } from '../../core/components/PageHeader';
import { WarehousePicker } from '../../core/components/pickers';
import { formatQty } from '../../core/format';
import { LoadErrorBanner } from '../../core/hooks/usePagedList';
import { fixed2, skuOf, sumOf, warehouseOf } from '../inventory/analytics';
import { reportsApi } from '../inventory/api';
import type { ValueRow } from '../inventory/types';
import { useLoaded } from '../../core/hooks/useLoaded';
import { useWarehouseTexts } from './texts';

export function WarehouseFeesScreen() {
  const { tx, tc } = useWarehouseTexts();
  const [warehouseId, setWarehouseId] = useState<string | null>(null);
  const data = useLoaded<ValueRow[]>(async () => (await reportsApi.value('load failed', warehouseId)).rows, [], [warehouseId]);
  const rows = data.value;

  const columns: ColumnsType<ValueRow> = [
    { title: tx('fee.col.sku', 'SKU'), key: 'sku', render: (_, r) => <code title={r.skuName ?? undefined}>{skuOf(r)}</code> },
    { title: tx('fee.col.warehouse', '仓库'), key: 'warehouse', render: (_, r) => warehouseOf(r) },
    { title: tx('fee.col.quantity', '库存数量'), key: 'quantity', align: 'right', render: (_, r) => formatQty(r.quantity) },
    { title: tx('fee.col.unitCost', '单位成本'), key: 'unitCost', align: 'right', render: (_, r) => fixed2(r.unitCost) },
    { title: tx('fee.col.amount', '仓租金额'), key: 'amount', align: 'right', render: (_, r) => fixed2(r.value) },
  ];

  return (
    <div>
      <PageHeader
        title={tx('fee.title', '仓租 / SKU 头程')}
        description={tx('fee.basis', '金额按库存货值(数量 × 单位成本)计')}
        actions={
          <Button icon={<ReloadOutlined />} onClick={data.reload} loading={data.loading}>
            {tc('actions.refresh', '刷新')}
          </Button>
        }
      />
      <div style={{ display: 'grid', gridTemplateColumns: 'repeat(auto-fill, minmax(240px, 1fr))', gap: '0 12px', alignItems: 'end' }}>
        <WarehousePicker value={warehouseId} onChange={setWarehouseId} />
        <div style={{ marginBottom: 24 }}>
          <Button type="primary" onClick={data.reload}>
            {tx('fee.query', '查询')}
          </Button>
        </div>
      </div>
      <div data-testid="fee-summary" style={{ marginBottom: 8, fontSize: 13 }}>
        {tx('fee.summary', '共 {{count}} 项,合计金额 {{amount}}', { count: rows.length, amount: fixed2(sumOf(rows, (r) => r.value)) })}
      </div>
      <LoadErrorBanner error={data.error} />
      <Table<ValueRow>
        rowKey={(r) => r.id ?? `${r.warehouseId}:${r.skuId}`}
        size="middle"
        columns={columns}
        dataSource={rows}
        loading={data.loading}
        pagination={rows.length > 50 ? { pageSize: 50, showSizeChanger: false } : false}
        locale={{ emptyText: tx('fee.empty', '暂无费用数据') }}
      />
    </div>
  );
}
