// "/inventory/replenish-dashboard": the stock lines at or below their reorder point, with the gap
// to fill and the server's suggested order quantity.
import { ReloadOutlined } from '@ant-design/icons';
import { Button, Table, Tag } from 'antd';
import type { ColumnsType } from 'antd/es/table';
import { PageHeader } from '../../core/components/PageHeader';
import { chipStyle, type ChipColour } from '../../core/components/StatusChip';
import { formatQty, kMissing, shortId } from '../../core/format';
import { LoadErrorBanner } from '../../core/hooks/usePagedList';
import { useWarehouseTexts } from '../warehouse/texts';
import { reportsApi } from './api';
import type { BoardLine, BoardSummary } from './types';
import { useLoaded } from '../../core/hooks/useLoaded';

const kNoSummary: BoardSummary = { outOfStock: 0, lowStock: 0, total: 0 };

function Tile({ label, value, colour, id }: { label: string; value: number; colour: ChipColour; id: string }) {
  const style = chipStyle(colour);
  return (
    <div
      data-tile={id}
      style={{ border: `1px solid ${style.borderColor}`, background: style.background, color: style.color, borderRadius: 8, padding: '12px 16px' }}
    >
      <div style={{ fontSize: 12 }}>{label}</div>
      <div style={{ fontSize: 24, fontWeight: 700 }}>{formatQty(value)}</div>
    </div>
  );
}

export function ReplenishBoardScreen() {
  const { tx, tc } = useWarehouseTexts();
  const data = useLoaded(() => reportsApi.board(tx('replenishBoard.loadFailed', '加载失败')), { rows: [] as BoardLine[], summary: kNoSummary });
  const { rows, summary } = data.value;

  const columns: ColumnsType<BoardLine> = [
    {
      title: tx('replenishBoard.col.status', '状态'),
      key: 'status',
      render: (_, r) =>
        r.urgent ? (
          <Tag style={chipStyle('danger')} data-status="urgent">
            {tx('replenishBoard.outOfStock', '缺货')}
          </Tag>
        ) : (
          <Tag style={chipStyle('warning')} data-status="low">
            {tx('replenishBoard.lowStock', '低库存')}
          </Tag>
        ),
    },
    { title: tx('replenishBoard.col.warehouse', '仓库'), key: 'warehouse', render: (_, r) => r.warehouseName || shortId(r.warehouseId) },
    { title: tx('replenishBoard.col.sku', 'SKU'), key: 'sku', render: (_, r) => <code>{r.skuCode || shortId(r.skuId)}</code> },
    { title: tx('replenishBoard.col.name', '名称'), key: 'name', render: (_, r) => r.skuName || kMissing },
    { title: tx('replenishBoard.col.available', '可用'), key: 'available', align: 'right', render: (_, r) => <strong>{formatQty(r.available)}</strong> },
    { title: tx('replenishBoard.col.inbound', '在途'), key: 'inbound', align: 'right', render: (_, r) => formatQty(r.inbound) },
    { title: tx('replenishBoard.col.onHand', '库存总数'), key: 'onHand', align: 'right', render: (_, r) => formatQty(r.onHand) },
    { title: tx('replenishBoard.col.safetyStock', '安全库存'), key: 'safetyStock', align: 'right', render: (_, r) => formatQty(r.safetyStock) },
    { title: tx('replenishBoard.col.reorderPoint', '补货点'), key: 'reorderPoint', align: 'right', render: (_, r) => formatQty(r.reorderPoint) },
    {
      title: tx('replenishBoard.col.gap', '缺口'),
      key: 'gap',
      align: 'right',
      render: (_, r) => <strong style={{ color: 'var(--ant-color-error, #cf1322)' }}>{formatQty(r.gap)}</strong>,
    },
    { title: tx('replenishBoard.col.reorderQuantity', '建议补货量'), key: 'reorderQuantity', align: 'right', render: (_, r) => formatQty(r.reorderQuantity) },
  ];

  return (
    <div>
      <PageHeader
        title={tx('replenishBoard.title', '补货看板')}
        description={tx('replenishBoard.description', '可用数 ≤ 补货点 的 SKU(需先为 SKU 配置补货点)。缺口 = 补货点 − 可用数。')}
        actions={
          <Button icon={<ReloadOutlined />} onClick={data.reload} loading={data.loading}>
            {tc('actions.refresh', '刷新')}
          </Button>
        }
      />
      <div style={{ display: 'grid', gridTemplateColumns: 'repeat(auto-fill, minmax(180px, 1fr))', gap: 12, marginBottom: 16 }}>
        <Tile id="outOfStock" colour="danger" label={tx('replenishBoard.tile.outOfStock', '缺货(可用=0)')} value={summary.outOfStock} />
        <Tile id="lowStock" colour="warning" label={tx('replenishBoard.tile.lowStock', '低库存(低于补货点)')} value={summary.lowStock} />
        <Tile id="total" colour="default" label={tx('replenishBoard.tile.total', '需关注合计')} value={summary.total} />
      </div>
      <LoadErrorBanner error={data.error} />
      <Table<BoardLine>
        rowKey={(r) => `${r.warehouseId}:${r.skuId}`}
        size="middle"
        columns={columns}
        dataSource={rows}
        loading={data.loading}
        scroll={{ x: 'max-content' }}
        pagination={rows.length > 50 ? { pageSize: 50, showSizeChanger: false } : false}
        locale={{ emptyText: tx('replenishBoard.empty', '暂无低库存 SKU(需先配置补货点)。') }}
      />
    </div>
  );
}
