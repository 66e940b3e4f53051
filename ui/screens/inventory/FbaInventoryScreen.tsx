// "/inventory/fba": the FBA inventory snapshot the server keeps, filtered by shop on the page, and
// its synchronisation for colleagues who may run it (the server checks the same scope).
import { CloudSyncOutlined, ReloadOutlined } from '@ant-design/icons';
import { App as AntApp, Button, Select, Table, Tag } from 'antd';
import type { ColumnsType } from 'antd/es/table';
import { useMemo, useState } from 'react';
import { CanButton } from '../../core/components/CanButton';
import { PageHeader } from '../../core/components/PageHeader';
import { chipStyle } from '../../core/components/StatusChip';
import { formatDateTime, formatQty, kMissing, shortId } from '../../core/format';
import { useAction } from '../../core/hooks/useAction';
import { useWarehouseTexts } from '../warehouse/texts';
import { countOrQuestion, fbaShops, fbaTotals } from './analytics';
import { reportsApi } from './api';
import { ReadErrorBanner } from './ReadErrorBanner';
import type { FbaRow, FbaSnapshot, Num } from './types';
import { useLoaded } from '../../core/hooks/useLoaded';

const kAllShops = '';

export function FbaInventoryScreen() {
  const { tx, tc } = useWarehouseTexts();
  const { message } = AntApp.useApp();
  const { run, busy } = useAction();
  const [shop, setShop] = useState(kAllShops);
  const data = useLoaded<FbaSnapshot>(() => reportsApi.fba(tc('messages.loadFailed', '加载失败')), { rows: [], mode: null });
  const all = data.value.rows;
  const shops = useMemo(() => fbaShops(all), [all]);
  // A shop that a reload no longer holds falls back to all shops.
  const chosen = shops.some((s) => s.id === shop) ? shop : kAllShops;
  const rows = chosen === kAllShops ? all : all.filter((r) => r.shop_id === chosen);
  const totals = fbaTotals(rows);
  const total = (v: number | null) => (v == null ? kMissing : formatQty(v));

  const sync = () =>
    run(reportsApi.fbaSync, {
      success: false,
      failure: tx('fbaInventory.syncFailed', '同步失败'),
      onSuccess: (r) => {
        void message.success(
          tx('fbaInventory.synced', 'FBA 库存同步完成:{{shops}} 店铺 / {{synced}} 条', { shops: countOrQuestion(r.shops), synced: countOrQuestion(r.synced) }),
        );
        data.reload();
      },
    });

  const q = (key: keyof FbaRow, title: string) => ({
    title,
    key,
    align: 'right' as const,
    render: (_: unknown, r: FbaRow) => formatQty(r[key] as Num),
  });
  const columns: ColumnsType<FbaRow> = [
    { title: tx('fbaInventory.col.shop', '店铺'), key: 'shop', render: (_, r) => r.shopName || shortId(r.shop_id) },
    { title: tx('fbaInventory.col.asin', 'ASIN'), key: 'asin', render: (_, r) => r.asin || kMissing },
    { title: tx('fbaInventory.col.msku', 'MSKU(卖家SKU)'), key: 'msku', render: (_, r) => r.seller_sku || kMissing },
    { title: tx('fbaInventory.col.fnsku', 'FNSKU'), key: 'fnsku', render: (_, r) => (r.fnsku ? <code>{r.fnsku}</code> : kMissing) },
    { title: tx('fbaInventory.col.fulfillable', '可售'), key: 'fulfillable', align: 'right', render: (_, r) => <strong>{formatQty(r.fulfillable)}</strong> },
    q('reserved', tx('fbaInventory.col.reserved', '预留')),
    {
      title: tx('fbaInventory.col.unfulfillable', '不可售'),
      key: 'unfulfillable',
      align: 'right',
      render: (_, r) =>
        typeof r.unfulfillable === 'number' && r.unfulfillable > 0 ? (
          <Tag style={chipStyle('warning')} data-mark="unfulfillable">
            {formatQty(r.unfulfillable)}
          </Tag>
        ) : (
          formatQty(r.unfulfillable)
        ),
    },
    q('inbound_working', tx('fbaInventory.col.inboundWorking', '入库处理中')),
    q('inbound_shipped', tx('fbaInventory.col.inboundShipped', '在途')),
    q('inbound_receiving', tx('fbaInventory.col.inboundReceiving', '待接收')),
    { title: tx('fbaInventory.col.syncedAt', '同步时间'), key: 'syncedAt', render: (_, r) => formatDateTime(r.synced_at) },
  ];

  return (
    <div>
      <PageHeader
        title={tx('fbaInventory.title', 'FBA 库存')}
        titleExtra={data.value.mode === 'mock' ? <Tag color="gold">{tx('fbaInventory.sandbox', '沙箱数据')}</Tag> : null}
        description={tx('fbaInventory.description', 'SP-API FBA Inventory 同步快照:可售 / 预留 / 不可售 / 入库处理中 / 在途 / 待接收。每小时自动同步,也可手动触发。')}
        actions={
          <>
            <Button icon={<ReloadOutlined />} onClick={data.reload} loading={data.loading}>
              {tc('actions.refresh', '刷新')}
            </Button>
            <CanButton action="inventory.act" type="primary" icon={<CloudSyncOutlined />} loading={busy} onClick={() => void sync()}>
              {tx('fbaInventory.sync', '同步 FBA 库存')}
            </CanButton>
          </>
        }
      />
      <div style={{ display: 'flex', flexWrap: 'wrap', gap: 16, alignItems: 'center', marginBottom: 12 }}>
        <Select
          style={{ minWidth: 200 }}
          aria-label={tx('fbaInventory.shopFilter', '店铺筛选')}
          value={chosen}
          onChange={setShop}
          options={[{ value: kAllShops, label: tx('fbaInventory.allShops', '全部店铺') }, ...shops.map((s) => ({ value: s.id, label: s.label }))]}
        />
        <div data-testid="fba-summary" style={{ display: 'flex', flexWrap: 'wrap', gap: 16, fontSize: 13 }}>
          <span>{tx('fbaInventory.summary.count', '共 {{n}} 条', { n: totals.count })}</span>
          <span>{tx('fbaInventory.summary.fulfillable', '可售 {{n}}', { n: total(totals.fulfillable) })}</span>
          <span>{tx('fbaInventory.summary.reserved', '预留 {{n}}', { n: total(totals.reserved) })}</span>
          <span>{tx('fbaInventory.summary.unfulfillable', '不可售 {{n}}', { n: total(totals.unfulfillable) })}</span>
          <span>{tx('fbaInventory.summary.inTransit', '在途(处理中/已发/待接收) {{n}}', { n: total(totals.inTransit) })}</span>
        </div>
      </div>
      <ReadErrorBanner error={data.error} onRetry={data.reload} />
      <Table<FbaRow>
        rowKey="id"
        size="middle"
        columns={columns}
        dataSource={rows}
        loading={data.loading}
        scroll={{ x: 'max-content' }}
        pagination={rows.length > 50 ? { pageSize: 50, showSizeChanger: false } : false}
        locale={{ emptyText: tx('fbaInventory.empty', '暂无 FBA 库存快照,请先「同步 FBA 库存」。') }}
      />
    </div>
  );
}
