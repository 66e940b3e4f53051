// "/alibaba/payments": the payment records the server pulled from 1688, per account, and their sync.
import { CloudSyncOutlined, ReloadOutlined, SearchOutlined } from '@ant-design/icons';
import { Alert, App as AntApp, Button, Input, Space, Table } from 'antd';
import type { ColumnsType } from 'antd/es/table';
import { useEffect, useMemo, useRef, useState } from 'react';
import { CanButton } from '../../core/components/CanButton';
import { PageHeader } from '../../core/components/PageHeader';
import { StatusChip, type StatusTable } from '../../core/components/StatusChip';
import { formatAmount, formatDateTime } from '../../core/format';
import { booksApi, failureCode, failureText, searchRows, type AlibabaPayment } from './books';
import { kAlibabaNs, type AlibabaCredential } from './accountsApi';
import { AccountSelect, useAlibabaAccountTexts, type Tx } from './accountsParts';

export const kPaymentStatuses: StatusTable = {
  success: { labelKey: 'payments.status.success', label: '支付成功', colour: 'success' },
  pending: { labelKey: 'payments.status.pending', label: '处理中', colour: 'warning' },
  failed: { labelKey: 'payments.status.failed', label: '支付失败', colour: 'danger' },
  refunded: { labelKey: 'payments.status.refunded', label: '已退款', colour: 'default' },
};

/** The account select's credentials, read once; a failed read leaves the list empty. */
export function useCredentials(): AlibabaCredential[] {
  const [credentials, setCredentials] = useState<AlibabaCredential[]>([]);
  useEffect(() => {
    let live = true;
    booksApi.credentials().then(
      (c) => live && setCredentials(c),
      () => {},
    );
    return () => {
      live = false;
    };
  }, []);
  return credentials;
}

/** A list read per account: again when the account changes and on reload; stale replies dropped. */
export function useAccountList<T>(read: (credentialId?: string) => Promise<T[]>, credentialId: string | undefined, tick: number) {
  const [rows, setRows] = useState<T[]>([]);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const seq = useRef(0);
  const readRef = useRef(read);
  readRef.current = read;
  useEffect(() => {
    const mine = ++seq.current;
    setLoading(true);
    readRef.current(credentialId).then(
      (r) => {
        if (mine !== seq.current) return;
        setRows(r);
        setError(null);
        setLoading(false);
      },
      (e: unknown) => {
        if (mine !== seq.current) return;
        setError(`load failed: ${failureCode(e)}`);
        setLoading(false);
      },
    );
  }, [credentialId, tick]);
  useEffect(
    () => () => {
      seq.current += 1;
    },
    [],
  );
  return { rows, loading, error };
}

export interface SyncTexts {
  chooseAccount: string;
  done: (fetched: number, inserted: number) => string;
  failed: (code: number | string, msg: string) => string;
}

/** The sync messages of one screen ("payments" or "products" texts). */
export function syncTexts(tx: Tx, screen: 'payments' | 'products'): SyncTexts {
  if (screen === 'payments') {
    return {
      chooseAccount: tx('payments.chooseAccount', '请先选择 1688 账号'),
      done: (fetched, inserted) => tx('payments.synced', '同步完成: 拉取 {{fetched}} / 入库 {{inserted}}', { fetched, inserted }),
      failed: (code, msg) => tx('payments.syncFailed', '同步失败: {{code}} {{msg}}', { code, msg }),
    };
  }
  return {
    chooseAccount: tx('products.chooseAccount', '请先选择 1688 账号'),
    done: (fetched, inserted) => tx('products.synced', '同步完成: 拉取 {{fetched}} / 入库 {{inserted}}', { fetched, inserted }),
    failed: (code, msg) => tx('products.syncFailed', '同步失败: {{code}} {{msg}}', { code, msg }),
  };
}

/** Runs a sync of the chosen account and reports it; true when the list should be read again. */
export async function runSync(
  credentialId: string | undefined,
  sync: (id: string) => Promise<{ totalFetched?: number; inserted?: number }>,
  message: ReturnType<typeof AntApp.useApp>['message'],
  texts: SyncTexts,
): Promise<boolean> {
  if (!credentialId) {
    void message.warning(texts.chooseAccount);
    return false;
  }
  try {
    const r = await sync(credentialId);
    void message.success(texts.done(r?.totalFetched ?? 0, r?.inserted ?? 0));
    return true;
  } catch (e) {
    void message.error(texts.failed(failureCode(e), failureText(e)));
    return false;
  }
}

export function PaymentsScreen() {
  const { tx, tc } = useAlibabaAccountTexts();
  const { message } = AntApp.useApp();
  const credentials = useCredentials();
  const [account, setAccount] = useState<string | undefined>();
  const [search, setSearch] = useState('');
  const [tick, setTick] = useState(0);
  const [syncing, setSyncing] = useState(false);
  const { rows, loading, error } = useAccountList(booksApi.payments, account, tick);
  const shown = useMemo(() => searchRows(rows, search, ['paymentId', 'orderId']), [rows, search]);

  const sync = async () => {
    if (syncing) return;
    setSyncing(true);
    if (await runSync(account, booksApi.syncPayments, message, syncTexts(tx, 'payments'))) setTick((x) => x + 1);
    setSyncing(false);
  };

  const columns: ColumnsType<AlibabaPayment> = [
    { title: tx('payments.paymentId', '付款号'), key: 'paymentId', render: (_, p) => <code>{p.paymentId || '-'}</code> },
    { title: tx('payments.orderId', '关联订单'), key: 'orderId', render: (_, p) => p.orderId || '-' },
    { title: tx('payments.amount', '金额'), key: 'amount', align: 'right', render: (_, p) => `${formatAmount(p.amount ?? 0)} ${p.currency ?? ''}`.trim() },
    { title: tx('payments.channel', '支付渠道'), key: 'payChannel', render: (_, p) => p.payChannel || '-' },
    { title: tx('payments.statusColumn', '状态'), key: 'status', render: (_, p) => <StatusChip value={p.status} table={kPaymentStatuses} ns={kAlibabaNs} /> },
    { title: tx('payments.paidAt', '付款时间'), key: 'paidAt', render: (_, p) => formatDateTime(p.paidAt, '-') },
  ];

  return (
    <div>
      <PageHeader
        title={tx('payments.title', '1688 付款流水')}
        actions={
          <>
            <Button icon={<ReloadOutlined />} onClick={() => setTick((x) => x + 1)} loading={loading}>
              {tc('actions.refresh', '刷新')}
            </Button>
            <CanButton action="alibaba.act" type="primary" icon={<CloudSyncOutlined />} loading={syncing} onClick={() => void sync()}>
              {tx('payments.sync', '同步付款')}
            </CanButton>
          </>
        }
      />
      <Space wrap style={{ marginBottom: 12 }}>
        <AccountSelect credentials={credentials} value={account ?? null} onChange={(id) => setAccount(id ?? undefined)} tx={tx} />
        <Input
          allowClear
          prefix={<SearchOutlined />}
          style={{ width: 260 }}
          aria-label={tx('payments.search', '搜索付款号 / 订单号')}
          placeholder={tx('payments.search', '搜索付款号 / 订单号')}
          value={search}
          onChange={(e) => setSearch(e.target.value)}
        />
      </Space>
      {error ? <Alert type="error" showIcon role="alert" title={error} style={{ marginBottom: 12 }} /> : null}
      <Table<AlibabaPayment>
        rowKey="id"
        size="middle"
        columns={columns}
        dataSource={shown}
        loading={loading}
        pagination={{ pageSize: 20, showSizeChanger: false, hideOnSinglePage: true }}
        locale={{ emptyText: tx('payments.empty', '暂无付款流水,选择账号后点击「同步付款」') }}
      />
    </div>
  );
}
