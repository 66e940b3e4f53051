// "/alibaba/import": the synced orders of one 1688 account, their items, the way to bind one to a
// purchase line, and turning chosen orders into draft purchase orders.
import { FileAddOutlined, ReloadOutlined, SyncOutlined } from '@ant-design/icons';
import { Alert, App as AntApp, Button, Descriptions, Input, Modal, Space, Spin, Table } from 'antd';
import type { ColumnsType } from 'antd/es/table';
import { useEffect, useMemo, useRef, useState } from 'react';
import { Link, useNavigate } from 'react-router';
import { ApiError } from '../../core/api';
import { CanButton } from '../../core/components/CanButton';
import { PageHeader } from '../../core/components/PageHeader';
import { SupplierPicker, WarehousePicker } from '../../core/components/pickers';
import { StatusChip } from '../../core/components/StatusChip';
import { formatAmount, formatDateTime, formatQty } from '../../core/format';
import { errorMessage, useAction } from '../../core/hooks/useAction';
import { useFormKeys } from '../../core/hooks/useFormKeys';
import {
  alibabaApi,
  bindPath,
  importRefusals,
  kAlibabaNs,
  kImportStatuses,
  orderItems,
  searchOrders,
  type AlibabaCredential,
  type AlibabaOrder,
  type AlibabaOrderDetail,
  type ImportCreated,
  type ImportRefusal,
} from './accountsApi';
import { AccountSelect, useAlibabaAccountTexts, type Tx } from './accountsParts';
import { OpenOrderButton, orderColumns } from './AlibabaOrdersScreen';
import { syncToast } from './authorise';

/** The purchase order screen of an imported order. */
export const purchaseOrderPath = (id: string) => `/purchase-orders/${encodeURIComponent(id)}/edit`;

function DetailDialog({ order, onBind, onClose, tx, tc }: { order: AlibabaOrder; onBind: () => void; onClose: () => void; tx: Tx; tc: Tx }) {
  const [detail, setDetail] = useState<AlibabaOrderDetail | null>(null);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    alibabaApi.order(order.id).then(
      (d) => {
        if (!live) return;
        setDetail(d);
        setLoading(false);
      },
      (e: unknown) => {
        if (!live) return;
        setError(errorMessage(e));
        setLoading(false);
      },
    );
    return () => {
      live = false;
    };
  }, [order.id]);
  const items = orderItems(detail);
  const shown = detail ?? order;
  return (
    <Modal
      open
      width={760}
      title={tx('import.detailTitle', '1688 订单明细')}
      onCancel={onClose}
      footer={
        <Space>
          <Button onClick={onClose}>{tc('actions.close', '关闭')}</Button>
          {order.orderId ? (
            <Button type="primary" onClick={onBind}>
              {tx('import.bindToLine', '绑定到采购明细行')}
            </Button>
          ) : null}
        </Space>
      }
    >
      {loading ? (
        <Spin />
      ) : error ? (
        <>
          <Alert type="error" showIcon message={tx('import.detailFailed', '载入订单详情失败: {{msg}}', { msg: error })} />
          <p style={{ marginTop: 12 }}>{tx('import.noDetail', '无明细数据')}</p>
        </>
      ) : (
        <>
          <Descriptions size="small" column={2}>
            <Descriptions.Item label={tx('orders.col.orderId', '订单号')}>{shown.orderId || '-'}</Descriptions.Item>
            <Descriptions.Item label={tx('orders.col.status', '状态')}>
              <StatusChip value={shown.status} table={kImportStatuses} ns={kAlibabaNs} />
            </Descriptions.Item>
            <Descriptions.Item label={tx('orders.col.buyer', '买家')}>{shown.buyerLoginId || '-'}</Descriptions.Item>
            <Descriptions.Item label={tx('orders.col.seller', '卖家')}>{shown.sellerLoginId || '-'}</Descriptions.Item>
            <Descriptions.Item label={tx('orders.col.amount', '金额')}>{`${formatAmount(shown.totalAmount ?? 0)} ${shown.currency ?? ''}`.trim()}</Descriptions.Item>
            <Descriptions.Item label={tx('orders.col.createdAt', '下单时间')}>{formatDateTime(shown.createOrderTime, '-')}</Descriptions.Item>
          </Descriptions>
          <h4>{tx('import.items', '商品清单')}</h4>
          <Table
            rowKey="key"
            size="small"
            pagination={false}
            dataSource={items}
            locale={{ emptyText: tx('import.noItems', '无商品明细') }}
            columns={[
              { title: tx('import.col.name', '商品名称'), dataIndex: 'name', key: 'name' },
              { title: tx('import.col.spec', '规格'), dataIndex: 'specInfo', key: 'specInfo' },
              { title: tx('import.col.quantity', '数量'), key: 'quantity', align: 'right', render: (_, it) => formatQty(it.quantity) },
              { title: tx('import.col.price', '单价'), key: 'price', align: 'right', render: (_, it) => formatAmount(it.price) },
              { title: tx('import.col.amount', '金额'), key: 'itemAmount', align: 'right', render: (_, it) => formatAmount(it.itemAmount) },
            ]}
          />
        </>
      )}
    </Modal>
  );
}

/** "生成采购单": supplier (required) and warehouse, then the refusals or the orders made. */
function CreateDialog({ orders, onDone, onCancel, tx, tc }: { orders: AlibabaOrder[]; onDone: () => void; onCancel: () => void; tx: Tx; tc: Tx }) {
  const { message } = AntApp.useApp();
  const [supplierId, setSupplierId] = useState<string | null>(null);
  const [warehouseId, setWarehouseId] = useState<string | null>(null);
  const [refused, setRefused] = useState<ImportRefusal[]>([]);
  const [created, setCreated] = useState<ImportCreated[] | null>(null);
  const { run, busy } = useAction();

  const submit = () => {
    if (busy || created) return;
    if (!supplierId) {
      void message.error(tx('import.supplierRequired', '请选择供应商'));
      return;
    }
    setRefused([]);
    void run(() => alibabaApi.importOrders(orders.map((o) => o.id), supplierId, warehouseId), {
      success: tx('import.created', '已生成 {{n}} 张采购单', { n: orders.length }),
      failure: tx('import.failed', '生成采购单失败'),
      onSuccess: (r) => {
        setCreated(r?.created ?? []);
        onDone();
      },
    }).then((r) => {
      if (!r.ok && r.error instanceof ApiError) setRefused(importRefusals(r.error.responseBody));
    });
  };
  const keys = useFormKeys(submit);

  return (
    <Modal
      open
      width={620}
      title={tx('import.createTitle', '生成采购单')}
      onCancel={onCancel}
      afterOpenChange={(open) => open && keys.focusFirst()}
      footer={
        created ? (
          <Button onClick={onCancel}>{tc('actions.close', '关闭')}</Button>
        ) : (
          <Space>
            <Button onClick={onCancel}>{tc('actions.cancel', '取消')}</Button>
            <Button type="primary" loading={busy} onClick={submit}>
              {tx('import.createSubmit', '生成')}
            </Button>
          </Space>
        )
      }
    >
      <div ref={keys.ref} onKeyDown={keys.onKeyDown}>
        <p>{tx('import.chosen', '已选 {{n}} 个 1688 订单: {{list}}', { n: orders.length, list: orders.map((o) => o.orderId || o.id).join(', ') })}</p>
        {created ? (
          <div data-testid="import-created">
            <p>{tx('import.createdList', '已生成的采购单:')}</p>
            <ul>
              {created.map((c) => (
                <li key={c.purchaseOrderId}>
                  {`${c.orderId} → `}
                  <Link to={purchaseOrderPath(c.purchaseOrderId)} onClick={onCancel}>
                    {c.poNumber || c.purchaseOrderId}
                  </Link>
                </li>
              ))}
            </ul>
          </div>
        ) : (
          <>
            <SupplierPicker isRequired value={supplierId} onChange={(id) => setSupplierId(id)} />
            <WarehousePicker value={warehouseId} onChange={(id) => setWarehouseId(id)} />
            {refused.length ? (
              <Alert
                type="error"
                showIcon
                data-testid="import-refused"
                message={tx('import.refusedTitle', '以下订单不能导入,未创建任何采购单')}
                description={
                  <ul style={{ margin: 0, paddingInlineStart: 18 }}>
                    {refused.map((r, i) => (
                      <li key={i}>
                        <b>{r.orderId}</b>: {r.reason}
                      </li>
                    ))}
                  </ul>
                }
              />
            ) : null}
          </>
        )}
      </div>
    </Modal>
  );
}

export function AlibabaImportScreen() {
  const { message } = AntApp.useApp();
  const { tx, tc } = useAlibabaAccountTexts();
  const navigate = useNavigate();
  const [credentials, setCredentials] = useState<AlibabaCredential[] | null>(null);
  const [account, setAccount] = useState<string | null>(null);
  const [rows, setRows] = useState<AlibabaOrder[]>([]);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const [search, setSearch] = useState('');
  const [tick, setTick] = useState(0);
  const [selected, setSelected] = useState<string[]>([]);
  const [detail, setDetail] = useState<AlibabaOrder | null>(null);
  const [creating, setCreating] = useState<AlibabaOrder[] | null>(null);
  const sync = useAction();
  // The account whose orders are on screen: a reply for any other (an older choice) is dropped.
  const wanted = useRef<{ account: string | null; seq: number }>({ account: null, seq: 0 });

  useEffect(() => {
    let live = true;
    alibabaApi.credentials().then(
      (list) => {
        if (!live) return;
        setCredentials(list);
        setAccount(list[0]?.id ?? null);
      },
      () => live && setCredentials([]),
    );
    return () => {
      live = false;
    };
  }, []);

  useEffect(() => {
    // Orders are read for a chosen account only once the accounts are known; with no account
    // authorised the list stays empty.
    if (credentials === null) return;
    const mine = { account, seq: wanted.current.seq + 1 };
    wanted.current = mine;
    setSelected([]);
    if (credentials.length === 0) {
      setRows([]);
      setLoading(false);
      return;
    }
    setLoading(true);
    alibabaApi.orders(account).then(
      (list) => {
        if (wanted.current !== mine) return;
        setRows(list);
        setError(null);
        setLoading(false);
      },
      (e: unknown) => {
        if (wanted.current !== mine) return;
        setError(errorMessage(e));
        setLoading(false);
      },
    );
  }, [credentials, account, tick]);
  useEffect(
    () => () => {
      wanted.current = { account: null, seq: -1 };
    },
    [],
  );

  const reload = () => setTick((x) => x + 1);

  const syncOrders = () => {
    if (!account) {
      void message.warning(tx('import.chooseAccount', '请先选择 1688 账号'));
      return;
    }
    const mode = credentials?.find((c) => c.id === account)?.mode || 'mock';
    void sync.run(() => alibabaApi.sync(account), {
      success: false,
      failure: tx('import.syncFailed', '同步失败'),
      onSuccess: (r) => {
        void message.success(syncToast(tx, r ?? {}, mode));
        reload();
      },
    });
  };

  const toBind = (o: AlibabaOrder) => void navigate(bindPath(o, account));

  const shown = useMemo(() => searchOrders(rows, search), [rows, search]);
  const columns: ColumnsType<AlibabaOrder> = [
    ...orderColumns(tx, kImportStatuses),
    {
      title: tc('columns.actions', '操作'),
      key: 'actions',
      render: (_, o) => (
        <Space size={4}>
          <Button size="small" type="link" onClick={() => setDetail(o)}>
            {tx('import.detail', '明细')}
          </Button>
          <Button size="small" type="link" onClick={() => toBind(o)}>
            {tx('import.bindLine', '绑定采购行')}
          </Button>
          {o.orderId ? <OpenOrderButton orderId={o.orderId} tx={tx} /> : null}
        </Space>
      ),
    },
  ];
  const chosenRows = rows.filter((r) => selected.includes(r.id));

  return (
    <div>
      <PageHeader
        title={tx('import.title', '导入 1688 订单')}
        actions={
          <>
            <Button icon={<ReloadOutlined />} onClick={reload}>
              {tc('actions.refresh', '刷新')}
            </Button>
            <CanButton action="alibaba.act" icon={<SyncOutlined />} loading={sync.busy} onClick={syncOrders}>
              {tx('orders.sync', '同步订单')}
            </CanButton>
            <CanButton action="alibaba.act" type="primary" icon={<FileAddOutlined />} disabled={chosenRows.length === 0} onClick={() => setCreating(chosenRows)}>
              {tx('import.create', '生成采购单')}
            </CanButton>
          </>
        }
      />
      {credentials !== null && credentials.length === 0 ? (
        <Alert type="warning" showIcon style={{ marginBottom: 12 }} message={tx('import.noAccounts', '尚未授权任何 1688 账号 — 请先到「1688 授权管理」完成 OAuth 授权。')} />
      ) : null}
      <Space wrap style={{ marginBottom: 12 }}>
        <Input.Search
          allowClear
          aria-label={tx('orders.search', '搜索订单号 / 买家 / 卖家')}
          placeholder={tx('orders.search', '搜索订单号 / 买家 / 卖家')}
          style={{ width: 280 }}
          value={search}
          onChange={(e) => setSearch(e.target.value)}
        />
        <AccountSelect credentials={credentials ?? []} value={account} onChange={setAccount} tx={tx} />
      </Space>
      {error ? <Alert type="error" showIcon style={{ marginBottom: 12 }} message={error} /> : null}
      <Table<AlibabaOrder>
        rowKey="id"
        size="middle"
        columns={columns}
        dataSource={shown}
        loading={loading}
        rowSelection={{ selectedRowKeys: selected, onChange: (keys) => setSelected(keys.map(String)) }}
        pagination={{ pageSize: 20, showSizeChanger: false }}
        locale={{ emptyText: tx('orders.empty', '暂无 1688 订单,选择账号后点击「同步订单」') }}
      />
      {detail ? (
        <DetailDialog
          order={detail}
          onClose={() => setDetail(null)}
          onBind={() => {
            setDetail(null);
            toBind(detail);
          }}
          tx={tx}
          tc={tc}
        />
      ) : null}
      {creating ? (
        <CreateDialog
          orders={creating}
          onDone={() => {
            setSelected([]);
            reload();
          }}
          onCancel={() => setCreating(null)}
          tx={tx}
          tc={tc}
        />
      ) : null}
    </div>
  );
}
