// "/inventory/current": every product's stock per warehouse, by state, with its costs.
import { ReloadOutlined, WarningOutlined } from '@ant-design/icons';
import { Button, Input, Table, Tag } from 'antd';
import type { ColumnsType } from 'antd/es/table';
import { useState } from 'react';
import { PageHeader } from '../../core/components/PageHeader';
import { WarehousePicker } from '../../core/components/pickers';
import { formatAmount, formatQty, kMissing, shortId } from '../../core/format';
import { LoadErrorBanner, usePagedList } from '../../core/hooks/usePagedList';
import { useWarehouseTexts } from '../warehouse/texts';
import { inventoryApi, kCurrentPageSize } from './api';
import { pageSums, reorderMark, safetyMark } from './model';
import type { CurrentFilters, Num, StockLine } from './types';

export function CurrentInventoryScreen() {
  const { tx, tc } = useWarehouseTexts();
  const [keyword, setKeyword] = useState('');
  const failed = tx('currentInventory.loadFailed', '加载失败');
  const list = usePagedList<StockLine, CurrentFilters>({
    pageSize: kCurrentPageSize,
    load: ({ page, filters }) => inventoryApi.detail(failed, page, filters),
  });
  const f = list.filters;
  const search = () => list.setFilters({ ...f, keyword: keyword.trim() });
  const sums = pageSums(list.rows);
  const qty = (v: Num) => formatQty(v);
  const money = (v: Num) => formatAmount(v);
  const q = (key: keyof StockLine, title: string, bold = false) => ({
    title,
    key,
    align: 'right' as const,
    render: (_: unknown, r: StockLine) => (bold ? <strong>{qty(r[key] as Num)}</strong> : qty(r[key] as Num)),
  });
  const m = (key: keyof StockLine, title: string) => ({ title, key, align: 'right' as const, render: (_: unknown, r: StockLine) => money(r[key] as Num) });

  const columns: ColumnsType<StockLine> = [
    { title: tx('currentInventory.col.warehouse', '仓库'), key: 'warehouse', render: (_, r) => r.warehouseName || shortId(r.warehouseId) },
    { title: tx('currentInventory.col.sku', 'SKU'), key: 'sku', render: (_, r) => <code>{r.skuCode || shortId(r.skuId)}</code> },
    { title: tx('currentInventory.col.name', '名称'), key: 'name', render: (_, r) => r.skuName || r.sellerSku || kMissing },
    q('planned', tx('currentInventory.col.planned', '计划数')),
    q('inboundQuantity', tx('currentInventory.col.inbound', '在途')),
    q('transferInTransit', tx('currentInventory.col.transferInTransit', '调拨在途')),
    q('pendingQc', tx('currentInventory.col.pendingQc', '待检')),
    q('reservedQuantity', tx('currentInventory.col.reserved', '占用')),
    q('quantity', tx('currentInventory.col.available', '可用'), true),
    q('defective', tx('currentInventory.col.defective', '次品')),
    q('onHand', tx('currentInventory.col.onHand', '库存总数'), true),
    {
      title: tx('currentInventory.col.safetyStock', '安全库存'),
      key: 'safetyStock',
      align: 'right',
      render: (_, r) => {
        const mark = safetyMark(r);
        if (mark === 'missing') return kMissing;
        if (mark === 'plain') return qty(r.safetyStock);
        return (
          <Tag color="warning" icon={<WarningOutlined />} data-mark="below-safety" style={{ marginInlineEnd: 0 }}>
            {qty(r.safetyStock)}
          </Tag>
        );
      },
    },
    {
      title: tx('currentInventory.col.reorderPoint', '补货点'),
      key: 'reorderPoint',
      align: 'right',
      render: (_, r) => {
        const mark = reorderMark(r);
        if (mark === 'missing') return kMissing;
        if (mark === 'plain') return qty(r.reorderPoint);
        return (
          <Tag color="error" data-mark="at-reorder" style={{ marginInlineEnd: 0 }}>
            {qty(r.reorderPoint)}
          </Tag>
        );
      },
    },
    m('purchaseUnitCost', tx('currentInventory.col.purchaseUnitCost', '采购单价')),
    m('unitFee', tx('currentInventory.col.unitFee', '单位费用')),
    m('landedCost', tx('currentInventory.col.landedCost', '头程')),
    m('unitCost', tx('currentInventory.col.unitCost', '单位成本')),
    m('inTransitCost', tx('currentInventory.col.inTransitCost', '在途货值')),
    m('inWarehouseCost', tx('currentInventory.col.inWarehouseCost', '在库货值')),
    m('totalCost', tx('currentInventory.col.totalCost', '总库存成本')),
  ];

  return (
    <div>
      <PageHeader
        title={tx('currentInventory.title', '当前库存')}
        description={tx('currentInventory.description', '赛狐 ∪ 领星库存明细并集:计划/在途/调拨在途/待检/占用/可用/次品/库存总数 + 采购单价/单位费用/头程/单位库存成本。')}
        actions={
          <Button icon={<ReloadOutlined />} onClick={list.reload} loading={list.loading}>
            {tc('actions.refresh', '刷新')}
          </Button>
        }
      />
      <div style={{ display: 'grid', gridTemplateColumns: 'repeat(auto-fill, minmax(240px, 1fr))', gap: '0 12px', alignItems: 'end', marginBottom: 12 }}>
        <WarehousePicker value={f.warehouseId ?? null} onChange={(id) => list.setFilters({ ...f, warehouseId: id })} />
        <div style={{ display: 'flex', gap: 8, marginBottom: 24 }}>
          <Input
            allowClear
            aria-label={tx('currentInventory.searchPlaceholder', '搜索 SKU / 名称 / 卖家SKU')}
            placeholder={tx('currentInventory.searchPlaceholder', '搜索 SKU / 名称 / 卖家SKU')}
            value={keyword}
            onChange={(e) => setKeyword(e.target.value)}
            onPressEnter={search}
          />
          <Button type="primary" onClick={search}>
            {tc('actions.search', '查询')}
          </Button>
        </div>
      </div>
      <div data-testid="inventory-summary" style={{ display: 'flex', flexWrap: 'wrap', gap: 16, marginBottom: 8, fontSize: 13 }}>
        <span>{tx('currentInventory.summary.total', '共 {{n}} 条', { n: formatQty(list.total) })}</span>
        <span>{tx('currentInventory.summary.available', '可用合计 {{n}}', { n: formatQty(sums.available) })}</span>
        <span>{tx('currentInventory.summary.onHand', '库存总数 {{n}}', { n: formatQty(sums.onHand) })}</span>
        <span>{tx('currentInventory.summary.value', '库存货值 {{n}}', { n: formatAmount(sums.value) })}</span>
      </div>
      <LoadErrorBanner error={list.error} />
      <Table<StockLine>
        rowKey={(r) => `${r.warehouseId}:${r.skuId}`}
        size="middle"
        columns={columns}
        dataSource={list.rows}
        loading={list.loading}
        scroll={{ x: 'max-content' }}
        locale={{ emptyText: tx('currentInventory.empty', '暂无库存') }}
        pagination={
          list.total > kCurrentPageSize ? { current: list.page, pageSize: kCurrentPageSize, total: list.total, onChange: list.setPage, showSizeChanger: false } : false
        }
      />
    </div>
  );
}
