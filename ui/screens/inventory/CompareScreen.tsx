// "/inventory/compare": local, FBA and outside-warehouse stock lined up per product.
import { ReloadOutlined } from '@ant-design/icons';
import { Button, Card, Table, Tag } from 'antd';
import type { ColumnsType } from 'antd/es/table';
import { PageHeader } from '../../core/components/PageHeader';
import { formatQty, kMissing } from '../../core/format';
import { LoadErrorBanner } from '../../core/hooks/usePagedList';
import { useWarehouseTexts } from '../warehouse/texts';
import { inventoryApi } from './api';
import { localInTransit } from './model';
import type { CompareReply, CompareRow, Num } from './types';
import { useLoaded } from '../../core/hooks/useLoaded';

const n0 = (v: Num) => (typeof v === 'number' ? v : 0);

function Tile({ label, value, colour }: { label: string; value: Num; colour?: string }) {
  return (
    <Card size="small" data-testid="compare-tile">
      <div style={{ fontSize: 12, color: 'var(--frame-muted, #5E6C79)' }}>{label}</div>
      <div style={{ fontSize: 22, fontWeight: 700, color: colour }}>{formatQty(n0(value))}</div>
    </Card>
  );
}

/** A count that turns into a coloured chip above 0. */
function Flag({ value, colour }: { value: Num; colour: 'warning' | 'error' }) {
  if (value == null) return <>{kMissing}</>;
  return value > 0 ? <Tag color={colour} style={{ marginInlineEnd: 0 }}>{formatQty(value)}</Tag> : <>{formatQty(value)}</>;
}

export function CompareScreen() {
  const { tx, tc } = useWarehouseTexts();
  const data = useLoaded<CompareReply>(() => inventoryApi.compare(tx('inventoryCompare.loadFailed', '加载失败')), {});
  const s = data.value.summary ?? {};
  const rows = data.value.rows ?? [];
  const outside = data.value.thirdpartyWarehouses ?? [];
  const primary = 'var(--corvex-primary, #386B5A)';
  const q = (v: Num) => formatQty(v);
  const txt = (v?: string | null) => v || kMissing;

  const columns: ColumnsType<CompareRow> = [
    { title: 'SKU', key: 'sku', render: (_, r) => <code>{r.skuCode || r.sellerSku || kMissing}</code> },
    { title: tx('inventoryCompare.col.name', '产品名'), key: 'name', render: (_, r) => txt(r.skuName) },
    { title: 'ASIN', key: 'asin', render: (_, r) => txt(r.asin) },
    { title: 'FNSKU', key: 'fnsku', render: (_, r) => txt(r.fnsku) },
    { title: tx('inventoryCompare.col.localAvailable', '本地可用'), key: 'localAvailable', align: 'right', render: (_, r) => <strong>{q(r.localAvailable)}</strong> },
    { title: tx('inventoryCompare.col.localInTransit', '本地在途'), key: 'localInTransit', align: 'right', render: (_, r) => q(localInTransit(r)) },
    { title: tx('inventoryCompare.col.pendingQc', '待检'), key: 'pendingQc', align: 'right', render: (_, r) => <Flag value={r.localPendingQc} colour="warning" /> },
    { title: tx('inventoryCompare.col.defective', '次品'), key: 'defective', align: 'right', render: (_, r) => <Flag value={r.localDefective} colour="error" /> },
    { title: tx('inventoryCompare.col.onHand', '库存总数'), key: 'onHand', align: 'right', render: (_, r) => <strong>{q(r.localOnHand)}</strong> },
    { title: tx('inventoryCompare.col.fbaFulfillable', 'FBA 可售'), key: 'fbaFulfillable', align: 'right', render: (_, r) => <strong style={{ color: primary }}>{q(r.fbaFulfillable)}</strong> },
    { title: tx('inventoryCompare.col.fbaReserved', 'FBA 预留'), key: 'fbaReserved', align: 'right', render: (_, r) => q(r.fbaReserved) },
    { title: tx('inventoryCompare.col.fbaUnfulfillable', 'FBA 不可售'), key: 'fbaUnfulfillable', align: 'right', render: (_, r) => <Flag value={r.fbaUnfulfillable} colour="warning" /> },
    { title: tx('inventoryCompare.col.fbaInbound', 'FBA 在途'), key: 'fbaInbound', align: 'right', render: (_, r) => q(r.fbaInbound) },
    { title: tx('inventoryCompare.col.thirdpartyAvailable', '三方仓可用'), key: 'thirdpartyAvailable', align: 'right', render: (_, r) => <strong>{q(r.thirdpartyAvailable)}</strong> },
  ];

  return (
    <div>
      <PageHeader
        title={tx('inventoryCompare.title', '多源库存对比')}
        description={tx('inventoryCompare.description', '全渠道库存总览:本地仓 × FBA × 三方/海外仓,同一 SKU 一行对齐,库存缺口一目了然。')}
        actions={
          <Button icon={<ReloadOutlined />} onClick={data.reload} loading={data.loading}>
            {tc('actions.refresh', '刷新')}
          </Button>
        }
      />
      <LoadErrorBanner error={data.error} />
      <div style={{ display: 'grid', gridTemplateColumns: 'repeat(auto-fill, minmax(160px, 1fr))', gap: 12, marginBottom: 16 }}>
        <Tile label={tx('inventoryCompare.tile.localOnHand', '本地库存总数')} value={s.localOnHand} />
        <Tile label={tx('inventoryCompare.tile.localAvailable', '本地可用')} value={s.localAvailable} colour="var(--ant-color-success, #389e0d)" />
        <Tile label={tx('inventoryCompare.tile.localInTransit', '本地在途(调拨+采购)')} value={s.localInTransit} />
        <Tile label={tx('inventoryCompare.tile.fbaFulfillable', 'FBA 可售')} value={s.fbaFulfillable} colour={primary} />
        <Tile label={tx('inventoryCompare.tile.fbaInbound', 'FBA 在途')} value={s.fbaInbound} />
        <Tile label={tx('inventoryCompare.tile.outside', '三方/海外仓')} value={s.thirdpartyWarehouseCount} />
      </div>
      <Table<CompareRow>
        rowKey={(r) => r.skuId ?? `${r.skuCode ?? ''}:${r.sellerSku ?? ''}`}
        size="middle"
        columns={columns}
        dataSource={rows}
        loading={data.loading}
        scroll={{ x: 'max-content' }}
        pagination={false}
        locale={{ emptyText: tx('inventoryCompare.empty', '暂无库存数据。') }}
      />
      <h2 style={{ fontSize: 16, margin: '20px 0 12px' }}>{tx('inventoryCompare.outsideTitle', '三方 / 海外仓来源({{n}})', { n: outside.length })}</h2>
      {outside.length === 0 ? (
        <div style={{ color: 'var(--frame-muted, #5E6C79)' }}>{tx('inventoryCompare.outsideEmpty', '未配置三方/海外仓。可在「第三方仓集成」中授权并同步。')}</div>
      ) : (
        <div style={{ display: 'grid', gridTemplateColumns: 'repeat(auto-fill, minmax(220px, 1fr))', gap: 12 }}>
          {outside.map((w) => (
            <Card key={w.id} size="small" title={w.name || w.code || kMissing}>
              <div>{tx('inventoryCompare.outsideCode', '代码: {{v}}', { v: txt(w.code) })}</div>
              <div>{tx('inventoryCompare.outsideCountry', '国家: {{v}}', { v: txt(w.country) })}</div>
              {w.localWarehouseName ? <div>{tx('inventoryCompare.outsideBound', '绑定本地仓: {{v}}', { v: w.localWarehouseName })}</div> : null}
            </Card>
          ))}
        </div>
      )}
    </div>
  );
}
