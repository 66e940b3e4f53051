// "/alibaba/orders": the synced 1688 orders, of one account or all, with search and the order sync.
import { ExportOutlined, ReloadOutlined, SyncOutlined } from '@ant-design/icons';
import { Alert, App as AntApp, Button, Input, Space, Table, Tooltip } from 'antd';
import type { ColumnsType } from 'antd/es/table';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { toRows } from '../../core/api';
import { CanButton } from '../../core/components/CanButton';
import { PageHeader } from '../../core/components/PageHeader';
import { StatusChip, type StatusTable } from '../../core/components/StatusChip';
import { formatAmount, formatDateTime } from '../../core/format';
import { kAlibabaNs, kOrderStatuses, openOrderPage, rawApi, replyMessage, searchOrders, type AlibabaCredential, type AlibabaOrder } from './accountsApi';
import { AccountSelect, useAlibabaAccountTexts, type Tx } from './accountsParts';
import { syncToast } from './authorise';

/** The columns the orders and import screens share; `statuses` names the labelled codes. */
export function orderColumns(tx: Tx, statuses: StatusTable): ColumnsType<AlibabaOrder> {
  return [
    { title: tx('orders.col.orderId', '订单号'), key: 'orderId', render: (_, o) => <span style={{ fontFamily: 'monospace' }}>{o.orderId || '-'}</span> },
    { title: tx('orders.col.buyer', '买家'), key: 'buyer', render: (_, o) => o.buyerLoginId || '-' },
    { title: tx('orders.col.seller', '卖家'), key: 'seller', render: (_, o) => o.sellerLoginId || '-' },
    { title: tx('orders.col.productCount', '商品数'), key: 'productCount', align: 'right', render: (_, o) => o.productCount ?? 0 },
    { title: tx('orders.col.amount', '金额'), key: 'amount', align: 'right', render: (_, o) => `${formatAmount(o.totalAmount ?? 0)} ${o.currency ?? ''}`.trim() },
    { title: tx('orders.col.status', '状态'), key: 'status', render: (_, o) => <StatusChip value={o.status} table={statuses} ns={kAlibabaNs} /> },
    { title: tx('orders.col.createdAt', '下单时间'), key: 'createOrderTime', render: (_, o) => formatDateTime(o.createOrderTime, '-') },
  ];
}

export function OpenOrderButton({ orderId, tx }: { orderId: string; tx: Tx }) {
  const label = tx('orders.open', '在 1688 打开');
  return (
    <Tooltip title={label}>
      <Button size="small" type="text" aria-label={label} icon={<ExportOutlined />} onClick={() => openOrderPage(orderId)} />
    </Tooltip>
  );
}

export function AlibabaOrdersScreen() {
  const { message } = AntApp.useApp();
  const { tx, tc } = useAlibabaAccountTexts();
  const [credentials, setCredentials] = useState<AlibabaCredential[]>([]);
  const [account, setAccount] = useState<string | null>(null);
  const [rows, setRows] = useState<AlibabaOrder[]>([]);
  const [loading, setLoading] = useState(true);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [search, setSearch] = useState('');
  const [syncing, setSyncing] = useState(false);
  const seq = useRef(0);

  useEffect(() => {
    let live = true;
    rawApi.credentials().then(
      (r) => live && r.ok && setCredentials(toRows<AlibabaCredential>(r.body)),
      () => {},
    );
    return () => {
      live = false;
    };
  }, []);

  const load = useCallback(async (credentialId: string | null) => {
    const mine = ++seq.current;
    setLoading(true);
    try {
      const r = await rawApi.orders(credentialId);
      if (mine !== seq.current) return;
      if (r.ok) {
        setRows(toRows<AlibabaOrder>(r.body));
        setLoadError(null);
      } else {
        setLoadError(String(r.status));
      }
    } catch (e) {
      if (mine === seq.current) setLoadError(e instanceof Error ? e.message : String(e));
    } finally {
      if (mine === seq.current) setLoading(false);
    }
  }, []);

  useEffect(() => {
    void load(account);
  }, [account, load]);
  useEffect(
    () => () => {
      seq.current += 1;
    },
    [],
  );

  const sync = async () => {
    if (!account) {
      void message.warning(tx('orders.chooseToSync', '请先选择要同步的 1688 账号'));
      return;
    }
    setSyncing(true);
    try {
      const r = await rawApi.sync(account);
      if (!r.ok) {
        void message.error(tx('orders.syncFailed', '同步失败: {{code}} {{msg}}', { code: r.status, msg: replyMessage(r) }));
        return;
      }
      const mode = credentials.find((c) => c.id === account)?.mode || 'mock';
      void message.success(syncToast(tx, r.body ?? {}, mode));
      void load(account);
    } catch (e) {
      void message.error(tx('orders.syncFailed', '同步失败: {{code}} {{msg}}', { code: '', msg: e instanceof Error ? e.message : String(e) }));
    } finally {
      setSyncing(false);
    }
  };

  const shown = useMemo(() => searchOrders(rows, search), [rows, search]);
  const columns: ColumnsType<AlibabaOrder> = [
    ...orderColumns(tx, kOrderStatuses),
    { title: tx('orders.col.link', '链接'), key: 'link', render: (_, o) => (o.orderId ? <OpenOrderButton orderId={o.orderId} tx={tx} /> : null) },
  ];

  return (
    <div>
      <PageHeader
        title={tx('orders.title', '1688 订单')}
        actions={
          <>
            <Button icon={<ReloadOutlined />} onClick={() => void load(account)}>
              {tc('actions.refresh', '刷新')}
            </Button>
            <CanButton action="alibaba.act" type="primary" icon={<SyncOutlined />} loading={syncing} onClick={() => void sync()}>
              {tx('orders.sync', '同步订单')}
            </CanButton>
          </>
        }
      />
      <Space wrap style={{ marginBottom: 12 }}>
        <Input.Search
          allowClear
          aria-label={tx('orders.search', '搜索订单号 / 买家 / 卖家')}
          placeholder={tx('orders.search', '搜索订单号 / 买家 / 卖家')}
          style={{ width: 280 }}
          value={search}
          onChange={(e) => setSearch(e.target.value)}
        />
        <AccountSelect credentials={credentials} value={account} onChange={setAccount} tx={tx} />
      </Space>
      {loadError ? <Alert type="error" showIcon style={{ marginBottom: 12 }} message={`${tx('common.loadFailed', 'load failed: ')}${loadError}`} /> : null}
      <Table<AlibabaOrder>
        rowKey="id"
        size="middle"
        columns={columns}
        dataSource={shown}
        loading={loading}
        pagination={{ pageSize: 20, showSizeChanger: false }}
        locale={{ emptyText: tx('orders.empty', '暂无 1688 订单,选择账号后点击「同步订单」') }}
      />
    </div>
  );
}
