// "/inventory/daily": daily opening / in / out / closing figures per line, at most 200 at once.
import { Alert, Button, Form, Input, Table } from 'antd';
import type { ColumnsType } from 'antd/es/table';
import { useState } from 'react';
import { PageHeader } from '../../core/components/PageHeader';
import { WarehousePicker } from '../../core/components/pickers';
import { formatAmount, formatQty, shortId } from '../../core/format';
import { LoadErrorBanner } from '../../core/hooks/usePagedList';
import { useWarehouseTexts } from '../warehouse/texts';
import { inventoryApi } from './api';
import { dailyDefaultRange, kDailyLimit } from './model';
import type { DailyQuery, DailySnapshot } from './types';
import { useLoaded } from '../../core/hooks/useLoaded';

export function DailyScreen() {
  const { tx, tc } = useWarehouseTexts();
  const [range, setRange] = useState(dailyDefaultRange);
  // The query in force: the dates apply on "查询", the warehouse at once.
  const [query, setQuery] = useState<DailyQuery>(() => ({ ...dailyDefaultRange(), warehouseId: null }));
  const [tick, setTick] = useState(0);
  const data = useLoaded<DailySnapshot[]>(() => inventoryApi.daily('load failed', query, kDailyLimit), [], [query, tick]);
  const rows = data.value;

  const columns: ColumnsType<DailySnapshot> = [
    { title: tx('daily.col.date', '快照日期'), key: 'date', render: (_, r) => String(r.snapshotDate ?? '').slice(0, 10) },
    { title: tx('daily.col.sku', 'SKU'), key: 'sku', render: (_, r) => <code>{shortId(r.skuId, 12)}</code> },
    { title: tx('daily.col.warehouse', '仓库'), key: 'warehouse', render: (_, r) => shortId(r.warehouseId) },
    { title: tx('daily.col.opening', '期初'), key: 'opening', align: 'right', render: (_, r) => formatQty(r.openingQty) },
    { title: tx('daily.col.in', '入库'), key: 'in', align: 'right', render: (_, r) => <span style={{ color: 'var(--ant-color-success, #389e0d)' }}>+{formatQty(r.inQty)}</span> },
    { title: tx('daily.col.out', '出库'), key: 'out', align: 'right', render: (_, r) => <span style={{ color: 'var(--ant-color-error, #cf1322)' }}>-{formatQty(r.outQty)}</span> },
    { title: tx('daily.col.closing', '期末'), key: 'closing', align: 'right', render: (_, r) => <strong>{formatQty(r.closingQty)}</strong> },
    { title: tx('daily.col.value', '库存价值'), key: 'value', align: 'right', render: (_, r) => (r.inventoryValue == null ? '-' : formatAmount(r.inventoryValue)) },
  ];

  return (
    <div>
      <PageHeader title={tx('daily.title', '每日库存')} />
      <div style={{ display: 'grid', gridTemplateColumns: 'repeat(auto-fill, minmax(200px, 1fr))', gap: '0 12px', alignItems: 'end', marginBottom: 12 }}>
        <WarehousePicker value={query.warehouseId ?? null} onChange={(id) => setQuery((q) => ({ ...q, warehouseId: id }))} />
        <Form.Item label={tx('daily.fromDate', '开始日期')}>
          <Input type="date" aria-label={tx('daily.fromDate', '开始日期')} value={range.fromDate} onChange={(e) => setRange((r) => ({ ...r, fromDate: e.target.value }))} />
        </Form.Item>
        <Form.Item label={tx('daily.toDate', '结束日期')}>
          <Input type="date" aria-label={tx('daily.toDate', '结束日期')} value={range.toDate} onChange={(e) => setRange((r) => ({ ...r, toDate: e.target.value }))} />
        </Form.Item>
        <Form.Item>
          <Button
            type="primary"
            loading={data.loading}
            onClick={() => {
              setQuery((q) => ({ ...q, ...range }));
              setTick((x) => x + 1);
            }}
          >
            {tc('actions.search', '查询')}
          </Button>
        </Form.Item>
      </div>
      <LoadErrorBanner error={data.error} />
      {rows.length >= kDailyLimit ? (
        <Alert
          type="info"
          showIcon
          role="note"
          style={{ marginBottom: 12 }}
          message={tx('daily.limitNote', '仅显示最新的 {{n}} 条快照;请缩小日期范围或选择仓库查看其余。', { n: kDailyLimit })}
        />
      ) : null}
      <Table<DailySnapshot>
        rowKey="id"
        size="middle"
        columns={columns}
        dataSource={rows}
        loading={data.loading}
        pagination={false}
        locale={{ emptyText: tx('daily.empty', '暂无每日库存快照') }}
      />
    </div>
  );
}
