// "/inventory/record": the individual stock records with their before and after quantities.
// Any filter change returns to page 1, so a narrower filter never lands on an empty later page.
import { ReloadOutlined } from '@ant-design/icons';
import { Button, Form, Input, Select, Table } from 'antd';
import type { ColumnsType } from 'antd/es/table';
import { useState } from 'react';
import { PageHeader } from '../../core/components/PageHeader';
import { StatusChip, statusLabel } from '../../core/components/StatusChip';
import { SkuPicker, WarehousePicker } from '../../core/components/pickers';
import { formatDateTime, formatQty, shortId } from '../../core/format';
import { LoadErrorBanner, usePagedList } from '../../core/hooks/usePagedList';
import { useWarehouseTexts } from '../warehouse/texts';
import { inventoryApi, kRecordPageSize } from './api';
import { signedChange } from './model';
import { kChangeTypeFilter, kChangeTypes, kInventoryNs } from './statuses';
import type { RecordFilters, StockRecord } from './types';

export function RecordScreen() {
  const { tx, tc } = useWarehouseTexts();
  const [search, setSearch] = useState('');
  const list = usePagedList<StockRecord, RecordFilters>({
    pageSize: kRecordPageSize,
    load: ({ page, filters }) => inventoryApi.records('load failed', page, filters),
  });
  const f = list.filters;
  const find = () => list.setFilter('search', search.trim());

  const columns: ColumnsType<StockRecord> = [
    { title: tx('inventoryRecord.col.time', '时间'), key: 'time', render: (_, r) => formatDateTime(r.createdAt, '-') },
    { title: tx('inventoryRecord.col.warehouse', '仓库'), key: 'warehouse', render: (_, r) => r.warehouseName || shortId(r.warehouseId) },
    {
      title: tx('inventoryRecord.col.sku', 'SKU'),
      key: 'sku',
      render: (_, r) => (
        <span>
          <code>{r.sku || shortId(r.skuId)}</code>
          {r.skuName ? <span style={{ marginLeft: 6, color: 'var(--frame-muted, #5E6C79)' }}>{r.skuName}</span> : null}
        </span>
      ),
    },
    { title: tx('inventoryRecord.col.type', '类型'), key: 'type', render: (_, r) => <StatusChip value={r.changeType} table={kChangeTypes} ns={kInventoryNs} /> },
    {
      title: tx('inventoryRecord.col.change', '变动'),
      key: 'change',
      align: 'right',
      render: (_, r) => {
        const c = signedChange(r.changeQty);
        return (
          <span data-sign={c.negative ? 'negative' : 'positive'} style={{ color: c.negative ? 'var(--ant-color-error, #cf1322)' : 'var(--ant-color-success, #389e0d)' }}>
            {c.text}
          </span>
        );
      },
    },
    { title: tx('inventoryRecord.col.before', '变动前'), key: 'before', align: 'right', render: (_, r) => formatQty(r.beforeQty) },
    { title: tx('inventoryRecord.col.after', '变动后'), key: 'after', align: 'right', render: (_, r) => <strong>{formatQty(r.afterQty)}</strong> },
    { title: tx('inventoryRecord.col.sourceNo', '来源单号'), key: 'sourceNo', render: (_, r) => r.sourceNo || '-' },
    { title: tx('inventoryRecord.col.operator', '操作人'), key: 'operator', render: (_, r) => r.operatorName || '-' },
  ];

  return (
    <div>
      <PageHeader
        title={tx('inventoryRecord.title', '库存流水')}
        actions={
          <Button icon={<ReloadOutlined />} onClick={list.reload} loading={list.loading}>
            {tc('actions.refresh', '刷新')}
          </Button>
        }
      />
      <div style={{ display: 'grid', gridTemplateColumns: 'repeat(auto-fill, minmax(220px, 1fr))', gap: '0 12px', alignItems: 'end', marginBottom: 12 }}>
        <WarehousePicker value={f.warehouseId ?? null} onChange={(id) => list.setFilter('warehouseId', id)} />
        <SkuPicker value={f.skuId ?? null} onChange={(id) => list.setFilter('skuId', id)} />
        <Form.Item label={tx('inventoryRecord.changeTypePlaceholder', '变动类型')}>
          <Select
            allowClear
            aria-label={tx('inventoryRecord.changeTypePlaceholder', '变动类型')}
            placeholder={tx('inventoryRecord.changeTypePlaceholder', '变动类型')}
            value={f.changeType ?? undefined}
            onChange={(v: string | undefined) => list.setFilter('changeType', v ?? null)}
            options={kChangeTypeFilter.map((v) => ({ value: v, label: statusLabel(v, kChangeTypes, (k, d) => tx(k, d)) }))}
          />
        </Form.Item>
        <div style={{ display: 'flex', gap: 8, marginBottom: 24 }}>
          <Input
            allowClear
            aria-label={tx('inventoryRecord.searchPlaceholder', '搜索来源单号')}
            placeholder={tx('inventoryRecord.searchPlaceholder', '搜索来源单号')}
            value={search}
            onChange={(e) => setSearch(e.target.value)}
            onPressEnter={find}
          />
          <Button type="primary" onClick={find}>
            {tc('actions.search', '查询')}
          </Button>
        </div>
      </div>
      <LoadErrorBanner error={list.error} />
      <Table<StockRecord>
        rowKey="id"
        size="middle"
        columns={columns}
        dataSource={list.rows}
        loading={list.loading}
        pagination={false}
        locale={{ emptyText: tx('inventoryRecord.empty', '暂无流水') }}
      />
      <div style={{ display: 'flex', alignItems: 'center', justifyContent: 'flex-end', gap: 12, marginTop: 12 }}>
        <span>{tx('inventoryRecord.total', '共 {{count}} 条', { count: list.total })}</span>
        <Button disabled={list.page <= 1} onClick={() => list.setPage(list.page - 1)}>
          {tx('inventoryRecord.prev', '上一页')}
        </Button>
        <span data-testid="record-page">
          {list.page} / {list.pageCount}
        </span>
        <Button disabled={list.page >= list.pageCount} onClick={() => list.setPage(list.page + 1)}>
          {tx('inventoryRecord.next', '下一页')}
        </Button>
      </div>
    </div>
  );
}
