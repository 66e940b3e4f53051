// "/shelves/inventory": read-only stock per shelf.
import { ReloadOutlined } from '@ant-design/icons';
import { Button, Input } from 'antd';
import { DataTable } from '../../core/components/DataTable';
import type { ColumnsType } from 'antd/es/table';
import { useState } from 'react';
import { PageHeader } from '../../core/components/PageHeader';
import { ShelfPicker, SkuPicker, WarehousePicker } from '../../core/components/pickers';
import { formatDateTime, formatQty, shortId } from '../../core/format';
import { LoadErrorBanner, usePagedList } from '../../core/hooks/usePagedList';
import { shelfStockApi } from './api';
import { useWarehouseTexts } from './texts';
import type { ShelfStockFilters, ShelfStockRow } from './types';

/** Choosing another warehouse clears the shelf, in the same change (one reload). */
export function withWarehouse(f: ShelfStockFilters, warehouseId: string | null): ShelfStockFilters {
  return { ...f, warehouseId, shelfId: warehouseId === (f.warehouseId ?? null) ? f.shelfId : null };
}

export function ShelfInventoryScreen() {
  const { tx, tc } = useWarehouseTexts();
  const [search, setSearch] = useState('');
  const list = usePagedList<ShelfStockRow, ShelfStockFilters>({
    load: ({ page, pageSize, filters }) => shelfStockApi.list({ page, pageSize }, filters),
  });
  const f = list.filters;
  const qty = (v?: number | null) => (v == null ? '-' : formatQty(v));

  const columns: ColumnsType<ShelfStockRow> = [
    { title: tx('shelfStock.col.warehouse', '仓库'), key: 'warehouse', render: (_, r) => r.warehouseName || shortId(r.warehouseId) },
    { title: tx('shelfStock.col.shelf', '库位'), key: 'shelf', render: (_, r) => r.shelfCode || shortId(r.shelfId) },
    { title: tx('shelfStock.col.sku', 'SKU'), key: 'sku', render: (_, r) => <code>{r.sku || shortId(r.skuId)}</code> },
    { title: tx('shelfStock.col.name', '名称'), dataIndex: 'skuName', render: (v?: string | null) => v || '-' },
    { title: tx('shelfStock.col.quantity', '库存数量'), dataIndex: 'quantity', align: 'right', render: qty },
    { title: tx('shelfStock.col.locked', '锁定'), dataIndex: 'lockedQuantity', align: 'right', render: qty },
    { title: tx('shelfStock.col.available', '可用'), dataIndex: 'availableQuantity', align: 'right', render: (v?: number | null) => <strong>{qty(v)}</strong> },
    { title: tx('shelfStock.col.updatedAt', '更新时间'), dataIndex: 'updatedAt', render: (v?: string | null) => formatDateTime(v, '-') },
  ];

  return (
    <div>
      <PageHeader
        title={tx('shelfStock.title', '库位库存')}
        actions={
          <Button icon={<ReloadOutlined />} onClick={list.reload} loading={list.loading}>
            {tc('actions.refresh', '刷新')}
          </Button>
        }
      />
      <div style={{ display: 'grid', gridTemplateColumns: 'repeat(auto-fill, minmax(220px, 1fr))', gap: '0 12px', alignItems: 'end', marginBottom: 12 }}>
        <WarehousePicker value={f.warehouseId ?? null} onChange={(id) => list.setFilters(withWarehouse(f, id))} />
        <ShelfPicker warehouseId={f.warehouseId} value={f.shelfId ?? null} onChange={(id) => list.setFilter('shelfId', id)} />
        <SkuPicker value={f.skuId ?? null} onChange={(id) => list.setFilter('skuId', id)} />
        <div style={{ display: 'flex', gap: 8, marginBottom: 24 }}>
          <Input
            allowClear
            aria-label={tx('shelfStock.searchPlaceholder', '搜索 SKU / 名称')}
            placeholder={tx('shelfStock.searchPlaceholder', '搜索 SKU / 名称')}
            value={search}
            onChange={(e) => setSearch(e.target.value)}
            onPressEnter={() => list.setFilter('search', search.trim())}
          />
          <Button type="primary" onClick={() => list.setFilter('search', search.trim())}>
            {tc('actions.search', '查询')}
          </Button>
        </div>
      </div>
      <LoadErrorBanner error={list.error} />
      <DataTable<ShelfStockRow>
        rowKey="id"
        size="middle"
        columns={columns}
        dataSource={list.rows}
        loading={list.loading}
        locale={{ emptyText: tx('shelfStock.empty', '暂无库位库存') }}
        pagination={list.pageCount > 1 ? { current: list.page, pageSize: list.pageSize, total: list.total, onChange: list.setPage, showSizeChanger: false } : false}
      />
    </div>
  );
}
