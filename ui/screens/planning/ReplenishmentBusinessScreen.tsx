// "/business": where links from the business dashboard land. A note lists the link's business
// scope; below it either the restock screen or the Amazon inventory snapshots (view=inventory).
import { ReloadOutlined } from '@ant-design/icons';
import { Alert, Button, Table, Tabs } from 'antd';
import type { ColumnsType } from 'antd/es/table';
import { useMemo, useState } from 'react';
import { useLocation } from 'react-router';
import { ApiError, apiRequest } from '../../core/api';
import { useLoaded } from '../../core/hooks/useLoaded';
import { CurrentInventoryScreen } from '../inventory/CurrentInventoryScreen';
import { usePurchaseTexts } from '../purchase/texts';
import { filterSnapshots, linkNotes, showsImage, type SnapshotItem } from './ReplenishmentModel';
import { ReplenishmentScreen } from './ReplenishmentScreen';

interface SnapshotReply {
  message?: string;
  updatedAt?: string | null;
  items?: SnapshotItem[];
  truncated?: boolean;
  snapshotCount?: number;
  ambiguousPools?: number;
  status?: string;
}

const kMissing = '—';
const qty = (n: number | null | undefined) => (n == null ? kMissing : Number(n).toLocaleString());

function SnapshotView({ params }: { params: URLSearchParams }) {
  const { tx } = usePurchaseTexts();
  const shopId = params.get('shopId');
  // A failed read is not retried by itself; "刷新快照" reads again.
  const [failure, setFailure] = useState<number | null>(null);
  const reply = useLoaded<SnapshotReply | null>(
    async () => {
      try {
        const r = await apiRequest<SnapshotReply>(`/supply/inventory/amazon-snapshots${shopId ? `?shopId=${encodeURIComponent(shopId)}` : ''}`);
        setFailure(null);
        return r;
      } catch (e) {
        setFailure(e instanceof ApiError ? e.status : 0);
        return null;
      }
    },
    null,
    [shopId],
  );
  const data = reply.value;
  const items = data?.items ?? [];
  const shown = filterSnapshots(items, params);
  const unusable = data?.status === 'forbidden' || data?.status === 'error';
  const columns: ColumnsType<SnapshotItem> = [
    {
      title: tx('business.col.product', '商品'),
      key: 'product',
      render: (_, i) => (
        <div style={{ display: 'flex', gap: 8, alignItems: 'center' }}>
          {showsImage(i.imageUrl) && <img src={i.imageUrl ?? ''} alt="" width={40} height={40} style={{ objectFit: 'cover' }} />}
          <div>
            <div>{i.title || i.sku}</div>
            <div style={{ fontSize: 12, opacity: 0.7 }}>
              SKU {i.sku} · ASIN {i.asin || kMissing}
            </div>
          </div>
        </div>
      ),
    },
    {
      title: tx('business.col.shop', '店铺 / 站点'),
      key: 'shop',
      render: (_, i) => (
        <div>
          <div>{i.shopId}</div>
          <div style={{ fontSize: 12, opacity: 0.7 }}>{i.marketplaceId || kMissing}</div>
        </div>
      ),
    },
    { title: tx('business.col.available', '可售'), key: 'available', align: 'right', render: (_, i) => qty(i.available) },
    { title: tx('business.col.reserved', '预留'), key: 'reserved', align: 'right', render: (_, i) => qty(i.reserved) },
    { title: tx('business.col.inbound', '在途'), key: 'inbound', align: 'right', render: (_, i) => qty(i.inbound) },
    { title: tx('business.col.updatedAt', '来源时间'), key: 'updatedAt', render: (_, i) => i.updatedAt || tx('business.unknown', '未知') },
  ];
  return (
    <div>
      <div style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'center', marginBottom: 8 }}>
        <h3 style={{ margin: 0 }}>{tx('business.snapshotTitle', 'Amazon 库存快照')}</h3>
        <Button icon={<ReloadOutlined />} disabled={reply.loading} onClick={reply.reload}>
          {tx('business.refresh', '刷新快照')}
        </Button>
      </div>
      <p style={{ fontSize: 13 }}>
        {tx(
          'business.snapshotHelp',
          '店铺由服务器校验权限并筛选；站点、ASIN 和 SKU 在已返回快照中精确匹配。快照反映最近同步库存，不使用历史订单日期、时区或币种计算；未知数量显示 —。',
        )}
      </p>
      {reply.loading && <p>{tx('business.loading', '正在加载 Amazon 库存…')}</p>}
      {!reply.loading && failure !== null && (
        <Alert
          type="error"
          role="alert"
          message={failure === 403 ? tx('business.forbidden', '没有此店铺的库存查看权限') : `${tx('business.failed', 'Amazon 库存加载失败 (')}${failure})`}
        />
      )}
      {!reply.loading && data && (
        <div data-testid="snapshot-reply">
          <p data-testid="snapshot-line">
            {data.message}
            {tx('business.newest', ' · 最新来源时间：')}
            {data.updatedAt || tx('business.unknown', '未知')}
            {tx('business.showing', ' · 当前显示 ')}
            {shown.length}
            {tx('business.returned', ' / 已返回 ')}
            {items.length}
            {tx('business.rows', ' 条')}
          </p>
          {data.truncated && (
            <p>
              {tx('business.truncated', '结果已截断：最多返回 100 条，来源共 ')}
              {data.snapshotCount}
              {tx('business.truncatedTail', ' 条。商品或站点筛选仅覆盖已返回部分；无匹配不代表没有库存。请先缩小到具体店铺。')}
            </p>
          )}
          {(data.ambiguousPools ?? 0) > 0 && (
            <p>
              {tx('business.pools', '存在 ')}
              {data.ambiguousPools}
              {tx('business.poolsTail', ' 个共享库存池，避免跨站点直接相加。')}
            </p>
          )}
          {unusable ? (
            <Alert type="warning" message={tx('business.unusable', '该来源暂不可用，请核对权限或稍后重试。')} />
          ) : (
            <Table<SnapshotItem>
              rowKey="id"
              size="middle"
              columns={columns}
              dataSource={shown}
              pagination={false}
              locale={{
                emptyText: `${tx('business.noMatch', '当前返回的快照中没有匹配记录')}${data.truncated ? tx('business.partial', '（结果未完整返回）') : ''}。`,
              }}
            />
          )}
        </div>
      )}
    </div>
  );
}

export function ReplenishmentBusinessScreen() {
  const { tx } = usePurchaseTexts();
  const location = useLocation();
  const params = useMemo(() => new URLSearchParams(location.search), [location.search]);
  const inventory = params.get('view') === 'inventory';
  const notes = linkNotes(params);
  return (
    // A different query shows the view afresh.
    <div key={location.search}>
      <Alert
        type="warning"
        showIcon
        style={{ marginBottom: 16 }}
        message={tx('business.noteTitle', '来自经营看板 · 请核对当前业务范围')}
        description={
          <div data-testid="business-note">
            <div>
              {inventory
                ? tx(
                    'business.noteInventory',
                    '当前展示 Amazon 最近同步库存快照，已按店铺权限和所选店铺筛选；站点、ASIN、SKU 在返回结果内匹配。历史日期、日期口径、时区及币种不用于库存快照计算。',
                  )
                : tx('business.noteRestock', '当前为企业补货计划；以下来源条件仅供核对，尚未用于筛选或生成补货单。请核对计划明细后操作。')}
            </div>
            {notes.map((n) => (
              <div key={n}>{n}</div>
            ))}
          </div>
        }
      />
      {inventory ? (
        <Tabs
          defaultActiveKey="amazon"
          aria-label={tx('business.sourceTabs', '库存来源')}
          items={[
            { key: 'amazon', label: tx('business.tabAmazon', 'Amazon 库存快照'), children: <SnapshotView params={params} /> },
            {
              key: 'warehouse',
              label: tx('business.tabWarehouse', '企业仓库库存'),
              children: (
                <div>
                  <Alert
                    type="info"
                    style={{ marginBottom: 12 }}
                    message={tx('business.warehouseNote', '企业仓库库存与 Amazon 快照分别管理；来源店铺、站点和商品条件未用于此仓库页筛选，请核对仓库与商品。')}
                  />
                  <CurrentInventoryScreen />
                </div>
              ),
            },
          ]}
        />
      ) : (
        <ReplenishmentScreen />
      )}
    </div>
  );
}
