// "/purchase-orders": every order of the enterprise read whole (the status filter goes to the server),
// narrowed here by payment status and one search dimension. Each row offers what its status allows;
// the selection bar runs the batch operations on exactly the rows chosen.
import { EditOutlined, FileSearchOutlined, PlusOutlined, ReloadOutlined, ShareAltOutlined } from '@ant-design/icons';
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { Button, Input, Select, Space, Spin, Tag } from 'antd';
import { useCallback, useMemo, useRef, useState } from 'react';
import { useNavigate } from 'react-router';
import { CanButton } from '../../core/components/CanButton';
import { DataTable, type DataColumn } from '../../core/components/DataTable';
import { chipStyle, StatusChip } from '../../core/components/StatusChip';
import { PageHeader } from '../../core/components/PageHeader';
import { promptDialog } from '../../core/components/dialogs';
import { useAction } from '../../core/hooks/useAction';
import { LoadErrorBanner } from '../../core/hooks/usePagedList';
import { errorMessage } from '../../core/hooks/useAction';
import type { PermissionAction } from '../../core/permissions';
import { purchaseOrderApi } from './PurchaseOrdersApi';
import {
  filterOrders,
  joinIds,
  kPaymentFilters,
  kPoStatuses,
  kSearchDims,
  orderLabel,
  orderNumberOf,
  paymentStatusOf,
  rowActions,
  selectAllIds,
  utcDate,
  type PurchaseOrder,
  type RowAction,
  type SearchDim,
} from './PurchaseOrdersModel';
import { PaymentWorkbenchDrawer } from './PaymentWorkbenchDrawer';
import { PurchaseOrderDetailDrawer } from './PurchaseOrderDetailDrawer';
import { QuickCreateDialog } from './QuickCreateDialog';
import { ReceiveDialog } from './ReceiveDialog';
import { ShareDialog } from './ShareDialog';
import { kPurchaseNs } from './statuses';
import { usePurchaseTexts, type Tx } from './texts';

/** Every query of orders lives under this key, so one invalidation reads the list and the open order again. */
export const kPurchaseOrdersKey = ['purchase-orders'] as const;

/** Rows per page of the table; the server list stays whole, only the drawing is paged. */
export const kOrdersPageSize = 50;

type StateAction = 'submit' | 'approve' | 'reject' | 'send' | 'close' | 'cancel';

const kActionPermission: Record<RowAction, PermissionAction | null> = {
  submit: 'purchase.edit',
  approve: 'purchase.approve',
  reject: 'purchase.approve',
  send: 'purchase.edit',
  receive: 'purchase.act',
  close: 'purchase.edit',
  pay: 'purchase.edit',
  cancel: 'purchase.edit',
  detail: null,
  edit: 'purchase.edit',
  // An admin grant on the order lets a colleague share it without the write scope; the server decides.
  share: null,
};

function actionText(a: RowAction, tx: Tx): string {
  switch (a) {
    case 'submit':
      return tx('poList.action.submit', '提交');
    case 'approve':
      return tx('poList.action.approve', '通过');
    case 'reject':
      return tx('poList.action.reject', '驳回');
    case 'send':
      return tx('poList.action.send', '发送');
    case 'receive':
      return tx('poList.action.receive', '入库');
    case 'close':
      return tx('poList.action.close', '关闭');
    case 'pay':
      return tx('poList.action.pay', '付款');
    case 'cancel':
      return tx('poList.action.cancel', '取消');
    case 'detail':
      return tx('poList.action.detail', '明细 / 记录');
    case 'edit':
      return tx('poList.action.edit', '编辑');
    case 'share':
      return tx('poList.action.share', '分享');
  }
}

const kIcons: Partial<Record<RowAction, React.ReactNode>> = {
  detail: <FileSearchOutlined />,
  edit: <EditOutlined />,
  share: <ShareAltOutlined />,
};

export function PurchaseOrdersScreen() {
  const { tx, tc } = usePurchaseTexts();
  const navigate = useNavigate();
  const queryClient = useQueryClient();
  const rowAction = useAction();
  const batch = useAction();
  const [status, setStatus] = useState<string>('');
  const [payment, setPayment] = useState<string>('');
  const [dim, setDim] = useState<SearchDim>('number');
  const [text, setText] = useState('');
  const [selected, setSelected] = useState<string[]>([]);
  const [creating, setCreating] = useState(false);
  const [receiving, setReceiving] = useState<PurchaseOrder | null>(null);
  const [detail, setDetail] = useState<PurchaseOrder | null>(null);
  const [sharing, setSharing] = useState<PurchaseOrder | null>(null);
  const [payOrderId, setPayOrderId] = useState<string | null>(null);

  const query = useQuery({
    queryKey: [...kPurchaseOrdersKey, 'list', status],
    queryFn: () => purchaseOrderApi.list({ status: status || null }),
  });
  const shown = useMemo(() => filterOrders(query.data ?? [], payment, dim, text), [query.data, payment, dim, text]);
  const reload = useCallback(() => queryClient.invalidateQueries({ queryKey: kPurchaseOrdersKey }), [queryClient]);
  // The list is read again when the payment workbench closes: payments change the payment status.
  const closePay = () => {
    setPayOrderId(null);
    void reload();
  };

  const runState = async (o: PurchaseOrder, action: StateAction) => {
    let note = '';
    if (action === 'approve' || action === 'reject' || action === 'cancel') {
      const entered = await promptDialog({
        title:
          action === 'approve'
            ? tx('poList.prompt.approve', '审批意见(可选)')
            : action === 'reject'
              ? tx('poList.prompt.reject', '拒绝原因?')
              : tx('poList.prompt.cancel', '取消原因?(可选)'),
        multiline: true,
        required: action === 'reject',
      });
      if (entered === undefined) return;
      note = entered;
    }
    const send: Record<StateAction, () => Promise<void>> = {
      submit: () => purchaseOrderApi.submit(o.id),
      approve: () => purchaseOrderApi.approve(o.id, note),
      reject: () => purchaseOrderApi.reject(o.id, note),
      send: () => purchaseOrderApi.send(o.id),
      close: () => purchaseOrderApi.close(o.id),
      cancel: () => purchaseOrderApi.cancel(o.id, note),
    };
    await rowAction.run(send[action], {
      running: tx('poList.toast.running', '{{action}} 中...', { action }),
      success: tx('poList.toast.success', '{{action}} 成功', { action }),
      failure: tx('poList.toast.failed', '{{action}} 失败', { action }),
      onSuccess: reload,
    });
  };

  const onRow = (o: PurchaseOrder, a: RowAction) => {
    switch (a) {
      case 'receive':
        return setReceiving(o);
      case 'pay':
        return setPayOrderId(o.id);
      case 'detail':
        return setDetail(o);
      case 'edit':
        return navigate(`/purchase-orders/${encodeURIComponent(o.id)}/edit`);
      case 'share':
        return setSharing(o);
      default:
        return void runState(o, a);
    }
  };

  // The columns are built once per language; their buttons reach the current handlers through this.
  const onRowRef = useRef(onRow);
  onRowRef.current = onRow;

  const afterBatch = async () => {
    setSelected([]);
    await reload();
  };
  const batchApprove = () =>
    batch.run(() => purchaseOrderApi.batchApprove(joinIds(selected)), {
      running: tx('poList.batch.approving', '批量审核中...'),
      success: tx('poList.batch.approved', '批量审核完成'),
      failure: tx('poList.batch.approveFailed', '审核失败'),
      onSuccess: afterBatch,
    });
  const batchReturn = async () => {
    const remark = await promptDialog({ title: tx('poList.prompt.batchReturn', '退回原因(可选)'), multiline: true });
    if (remark === undefined) return;
    await batch.run(() => purchaseOrderApi.batchReturn(joinIds(selected), remark), {
      running: tx('poList.batch.returning', '批量退回中...'),
      success: tx('poList.batch.returned', '批量退回完成'),
      failure: tx('poList.batch.returnFailed', '退回失败'),
      onSuccess: afterBatch,
    });
  };
  const batchPay = () =>
    batch.run(() => purchaseOrderApi.batchPay([...selected]), {
      running: tx('poList.batch.paying', '批量付款中...'),
      success: tx('poList.batch.paid', '批量付款完成'),
      failure: tx('poList.batch.payFailed', '付款失败'),
      onSuccess: afterBatch,
    });

  const columns = useMemo<DataColumn<PurchaseOrder>[]>(
    () => [
      { title: tx('poList.col.number', 'PO 号'), key: 'number', render: (_, o) => <span style={{ fontFamily: 'monospace' }}>{orderNumberOf(o)}</span> },
      { title: tx('poList.col.supplier', '供应商'), key: 'supplier', render: (_, o) => o.supplierId || '-' },
      { title: tx('poList.col.status', '状态'), key: 'status', render: (_, o) => <StatusChip value={o.poStatus} table={kPoStatuses} ns={kPurchaseNs} /> },
      {
        title: tx('poList.col.payment', '付款'),
        key: 'payment',
        render: (_, o) => {
          const p = paymentStatusOf(o);
          return (
            <Tag data-payment={p} style={chipStyle(p === 'paid' ? 'success' : 'default')}>
              {p}
            </Tag>
          );
        },
      },
      { title: tx('poList.col.quantity', '数量'), key: 'qty', render: (_, o) => `${o.totalQuantity ?? 0} / ${o.receivedQuantity ?? 0}` },
      { title: tx('poList.col.amount', '金额'), key: 'amount', render: (_, o) => `${o.totalAmount ?? 0} ${o.currencyCode ?? ''}` },
      { title: tx('poList.col.expected', '预计到货'), key: 'expected', render: (_, o) => utcDate(o.expectedDeliveryDate) },
      {
        title: tc('columns.actions', '操作'),
        key: 'actions',
        pinRight: true,
        render: (_, o) => (
          <Space size={2} wrap>
            {rowActions(o.poStatus).map((a) => {
              const label = actionText(a, tx);
              const icon = kIcons[a];
              const props = {
                size: 'small' as const,
                type: (icon ? 'text' : 'link') as 'text' | 'link',
                danger: a === 'cancel' || a === 'reject',
                icon,
                title: icon ? label : undefined,
                'aria-label': icon ? label : undefined,
                onClick: () => onRowRef.current(o, a),
                children: icon ? undefined : label,
              };
              const permission = kActionPermission[a];
              return permission ? <CanButton key={a} action={permission} whenDenied="hide" {...props} /> : <Button key={a} {...props} />;
            })}
          </Space>
        ),
      },
    ],
    [tx, tc],
  );

  const dimLabel = (d: SearchDim) =>
    d === 'number' ? tx('poList.dim.number', 'PO 号') : d === 'sku' ? tx('poList.dim.sku', 'SKU') : tx('poList.dim.logistics', '物流号');
  const paymentLabel = (p: string) =>
    ({
      '': tx('poList.payment.all', '全部付款'),
      unpaid: tx('poList.payment.unpaid', '未付款'),
      partial: tx('poList.payment.partial', '部分付款'),
      paid: tx('poList.payment.paid', '已付清'),
      overpaid: tx('poList.payment.overpaid', '超付'),
    })[p] ?? p;

  const title = tx('poList.title', '采购单');
  return (
    <div>
      <PageHeader
        title={title}
        actions={
          <>
            <Button icon={<ReloadOutlined />} onClick={() => void reload()} loading={query.isFetching}>
              {tc('actions.refresh', '刷新')}
            </Button>
            <CanButton action="purchase.edit" whenDenied="hide" icon={<PlusOutlined />} onClick={() => setCreating(true)}>
              {tx('poList.quickNew', '快速新建')}
            </CanButton>
            <CanButton action="purchase.edit" whenDenied="hide" type="primary" onClick={() => navigate('/purchase-orders/new')}>
              {tx('poList.workbench', '采购单工作台')}
            </CanButton>
          </>
        }
      />
      <Space wrap style={{ marginBottom: 12 }}>
        <Select
          style={{ width: 140 }}
          aria-label={tx('poList.col.status', '状态')}
          value={status}
          onChange={(v: string) => setStatus(v)}
          options={[
            { value: '', label: tx('poList.status.all', '全部状态') },
            ...Object.entries(kPoStatuses).map(([value, d]) => ({ value, label: tx(d.labelKey ?? value, d.label) })),
          ]}
        />
        <Select
          style={{ width: 140 }}
          aria-label={tx('poList.col.payment', '付款')}
          value={payment}
          onChange={(v: string) => setPayment(v)}
          options={kPaymentFilters.map((p) => ({ value: p, label: paymentLabel(p) }))}
        />
        <Select
          style={{ width: 120 }}
          aria-label={tx('poList.dim.label', '搜索维度')}
          value={dim}
          onChange={(v: SearchDim) => setDim(v)}
          options={kSearchDims.map((d) => ({ value: d, label: dimLabel(d) }))}
        />
        <Input
          allowClear
          style={{ width: 240 }}
          aria-label={tx('poList.searchPlaceholder', '搜索{{dim}}', { dim: dimLabel(dim) })}
          placeholder={tx('poList.searchPlaceholder', '搜索{{dim}}', { dim: dimLabel(dim) })}
          value={text}
          onChange={(e) => setText(e.target.value)}
        />
      </Space>
      {selected.length > 0 ? (
        <Space wrap style={{ marginBottom: 12 }} role="toolbar" aria-label={tx('poList.batch.selected', '已选 {{n}} 项', { n: selected.length })}>
          <span>{tx('poList.batch.selected', '已选 {{n}} 项', { n: selected.length })}</span>
          <CanButton action="purchase.approve" disabled={batch.busy} onClick={() => void batchApprove()}>
            {tx('poList.batch.approve', '批量审核')}
          </CanButton>
          <CanButton action="purchase.approve" disabled={batch.busy} onClick={() => void batchReturn()}>
            {tx('poList.batch.return', '批量退回')}
          </CanButton>
          <CanButton action="purchase.approve" disabled={batch.busy} onClick={() => void batchPay()}>
            {tx('poList.batch.pay', '批量付款')}
          </CanButton>
          <Button onClick={() => setSelected([])}>{tx('poList.batch.clear', '清除选择')}</Button>
        </Space>
      ) : null}
      <LoadErrorBanner error={query.error ? errorMessage(query.error) : null} />
      {query.isLoading ? (
        <div style={{ padding: 48, textAlign: 'center' }}>
          <Spin />
        </div>
      ) : (
        <DataTable<PurchaseOrder>
          rowKey="id"
          size="middle"
          aria-label={title}
          columns={columns}
          dataSource={shown}
          pagination={{ defaultPageSize: kOrdersPageSize, showSizeChanger: true, hideOnSinglePage: true }}
          rowSelection={{
            selectedRowKeys: selected,
            onSelect: (o, checked) => setSelected((s) => (checked ? [...s.filter((id) => id !== o.id), o.id] : s.filter((id) => id !== o.id))),
            // Every row the filters and search show, not only the drawn page.
            onSelectAll: (checked) => setSelected(checked ? selectAllIds(shown) : []),
          }}
          locale={{ emptyText: tx('poList.empty', '暂无采购单,点击「新建」创建') }}
        />
      )}
      {creating ? <QuickCreateDialog onClose={() => setCreating(false)} onCreated={() => void reload()} /> : null}
      {receiving ? <ReceiveDialog order={receiving} onClose={() => setReceiving(null)} onDone={() => void reload()} /> : null}
      {detail ? <PurchaseOrderDetailDrawer order={detail} onClose={() => setDetail(null)} /> : null}
      {sharing ? <ShareDialog orderId={sharing.id} label={orderLabel(sharing)} onClose={() => setSharing(null)} /> : null}
      {payOrderId ? <PaymentWorkbenchDrawer orderId={payOrderId} open onClose={closePay} /> : null}
    </div>
  );
}
