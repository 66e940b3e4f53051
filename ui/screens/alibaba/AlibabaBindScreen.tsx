// "/alibaba/bind": one purchase line at a time tied to a 1688 order, then its track, refund and
// settlement pay date. The route's query (`orderId`, `credentialId`) presets the bind form; a line
// chosen later starts from that preset again, or from its own binding when it has one.
import { Alert, App as AntApp, Button, Card, Col, Empty, Form, Input, InputNumber, Row, Select, Space, Table, Tag, Typography } from 'antd';
import type { ColumnsType } from 'antd/es/table';
import { useEffect, useRef, useState } from 'react';
import { useSearchParams } from 'react-router';
import { CanButton } from '../../core/components/CanButton';
import { confirmDialog } from '../../core/components/dialogs';
import { PageHeader } from '../../core/components/PageHeader';
import { SupplierPicker } from '../../core/components/pickers';
import { formatAmount, formatDateTime, formatQty } from '../../core/format';
import { errorMessage, useAction } from '../../core/hooks/useAction';
import { FormDialog } from '../../core/components/FormDialog';
import { useFormKeys } from '../../core/hooks/useFormKeys';
import {
  alibabaApi,
  credentialLabel,
  eventText,
  eventTime,
  isSandbox,
  lineLabel,
  payDateShown,
  purchaseOrderLabel,
  refundAmount,
  trackEvents,
  type AlibabaCredential,
  type EntryBinding,
  type PurchaseLineRef,
  type PurchaseOrderRef,
  type RefundReason,
  type TrackEvent,
} from './accountsApi';
import { SandboxTag, useAlibabaAccountTexts, type Tx } from './accountsParts';

type BindingRead = { state: 'loading' } | { state: 'failed'; error: string } | { state: 'ready'; value: EntryBinding };

interface BindForm {
  orderNo: string;
  account: string | null;
}

function RefundDialog({ reasons, busy, onSubmit, onCancel, tx, tc }: {
  reasons: RefundReason[];
  busy: boolean;
  onSubmit: (amount: number, reason: string | null) => void;
  onCancel: () => void;
  tx: Tx;
  tc: Tx;
}) {
  const { message } = AntApp.useApp();
  const submit = (values: Record<string, unknown>) => {
    const n = refundAmount(values.amount as number | null | undefined);
    if (n === null) {
      void message.error(tx('bind.refundAmountRequired', '请填写退款金额'));
      return;
    }
    onSubmit(n, (values.reason as string | undefined) ?? null);
  };
  return (
    <FormDialog
      title={tx('bind.refundTitle', '发起 1688 退款')}
      okText={tx('bind.refundSubmit', '提交退款')}
      cancelText={tc('actions.cancel', '取消')}
      busy={busy}
      onSubmit={submit}
      onCancel={onCancel}
    >
      <Form.Item name="amount" label={tx('bind.refundAmount', '退款金额')} required>
        <InputNumber aria-label={tx('bind.refundAmount', '退款金额')} style={{ width: '100%' }} min={0} />
      </Form.Item>
      <Form.Item name="reason" label={tx('bind.refundReason', '退款原因')}>
        <Select aria-label={tx('bind.refundReason', '退款原因')} allowClear options={reasons.map((r) => ({ value: r.code, label: r.label }))} />
      </Form.Item>
    </FormDialog>
  );
}

function PayDateDialog({ busy, onSubmit, onCancel, tx, tc }: { busy: boolean; onSubmit: (date: string) => void; onCancel: () => void; tx: Tx; tc: Tx }) {
  const { message } = AntApp.useApp();
  const submit = (values: Record<string, unknown>) => {
    const date = String(values.date ?? '');
    if (!date) {
      void message.error(tx('bind.payDateRequired', '请选择付款日期'));
      return;
    }
    onSubmit(date);
  };
  return (
    <FormDialog
      title={tx('bind.payDateTitle', '回填结算付款日期')}
      okText={tx('bind.payDateSubmit', '提交')}
      cancelText={tc('actions.cancel', '取消')}
      busy={busy}
      onSubmit={submit}
      onCancel={onCancel}
    >
      <Form.Item name="date" label={tx('bind.payDate', '付款日期')} required>
        <Input type="date" aria-label={tx('bind.payDate', '付款日期')} />
      </Form.Item>
    </FormDialog>
  );
}

function TrackList({ events, tx }: { events: TrackEvent[]; tx: Tx }) {
  return (
    <div style={{ marginTop: 16 }}>
      <Typography.Text strong>{tx('bind.track', '物流跟踪')}</Typography.Text>
      <ul data-testid="track" style={{ maxHeight: '16rem', overflowY: 'auto', paddingInlineStart: 18, marginTop: 8 }}>
        {events.map((e, i) => (
          // Track texts come from outside: shown as text, never as markup.
          <li key={i}>
            <span style={{ fontFamily: 'monospace', marginInlineEnd: 8 }}>{eventTime(e)}</span>
            <span>{eventText(e)}</span>
          </li>
        ))}
      </ul>
    </div>
  );
}

export function AlibabaBindScreen() {
  const { message } = AntApp.useApp();
  const { tx, tc } = useAlibabaAccountTexts();
  const [params] = useSearchParams();
  const queryOrderId = params.get('orderId') ?? '';
  const queryAccount = params.get('credentialId') || null;

  const [credentials, setCredentials] = useState<AlibabaCredential[]>([]);
  const [reasons, setReasons] = useState<RefundReason[]>([]);
  const [form, setForm] = useState<BindForm>({ orderNo: queryOrderId, account: queryAccount });
  const [supplierId, setSupplierId] = useState<string | null>(null);
  const [orders, setOrders] = useState<PurchaseOrderRef[]>([]);
  const [orderId, setOrderId] = useState<string | null>(null);
  const [lines, setLines] = useState<PurchaseLineRef[]>([]);
  const [linesLoading, setLinesLoading] = useState(false);
  const [line, setLine] = useState<PurchaseLineRef | null>(null);
  const [binding, setBinding] = useState<BindingRead | null>(null);
  const [track, setTrack] = useState<TrackEvent[] | null>(null);
  const [dialog, setDialog] = useState<'refund' | 'payDate' | null>(null);
  const { run, busy } = useAction();
  const bindingSeq = useRef(0);
  const firstAccount = credentials[0]?.id ?? null;
  // The preset every chosen line starts from: the query's, else the first account.
  const preset = (): BindForm => ({ orderNo: queryOrderId, account: queryAccount ?? firstAccount });

  useEffect(() => {
    let live = true;
    alibabaApi.credentials().then(
      (list) => {
        if (!live) return;
        setCredentials(list);
        if (!queryAccount && list[0]) setForm((f) => (f.account ? f : { ...f, account: list[0].id }));
      },
      () => {},
    );
    alibabaApi.refundReasons().then(
      (list) => live && setReasons(list),
      () => {},
    );
    return () => {
      live = false;
    };
  }, [queryAccount]);

  // The supplier's purchase orders.
  useEffect(() => {
    setOrders([]);
    if (!supplierId) return;
    let live = true;
    alibabaApi.supplierOrders(supplierId).then(
      (list) => live && setOrders(list),
      (e: unknown) => live && void message.error(tx('bind.ordersFailed', '加载采购单失败: {{msg}}', { msg: errorMessage(e) })),
    );
    return () => {
      live = false;
    };
  }, [supplierId, message, tx]);

  // The chosen order's lines.
  useEffect(() => {
    setLines([]);
    if (!orderId) return;
    let live = true;
    setLinesLoading(true);
    alibabaApi.purchaseOrder(orderId).then(
      (o) => {
        if (!live) return;
        setLines(o?.items ?? []);
        setLinesLoading(false);
      },
      (e: unknown) => {
        if (!live) return;
        setLinesLoading(false);
        void message.error(tx('bind.linesFailed', '加载明细失败: {{msg}}', { msg: errorMessage(e) }));
      },
    );
    return () => {
      live = false;
    };
  }, [orderId, message, tx]);

  const clearLine = () => {
    bindingSeq.current += 1;
    setLine(null);
    setBinding(null);
    setTrack(null);
  };

  const readBinding = (l: PurchaseLineRef, copyToForm: boolean) => {
    const mine = ++bindingSeq.current;
    setBinding({ state: 'loading' });
    alibabaApi.binding(l.id).then(
      (b) => {
        if (mine !== bindingSeq.current) return;
        setBinding({ state: 'ready', value: b });
        if (copyToForm && b.alibabaOrderid) setForm({ orderNo: b.alibabaOrderid, account: b.alibabaAuth ?? null });
      },
      (e: unknown) => mine === bindingSeq.current && setBinding({ state: 'failed', error: errorMessage(e) }),
    );
  };

  const chooseLine = (l: PurchaseLineRef) => {
    setLine(l);
    setTrack(null);
    setForm(preset());
    readBinding(l, true);
  };

  const bound = binding?.state === 'ready' && binding.value.alibabaOrderid ? binding.value : null;

  const bind = () => {
    if (busy) return;
    if (!line) {
      void message.error(tx('bind.chooseLine', '请先选择采购明细行'));
      return;
    }
    const no = form.orderNo.trim();
    if (!no) {
      void message.error(tx('bind.orderNoRequired', '请填写 1688 订单号'));
      return;
    }
    void run(() => alibabaApi.bind(line.id, no, form.account), {
      success: tx('bind.bound', '已绑定 1688 订单'),
      failure: tx('bind.bindFailed', '绑定失败'),
      onSuccess: (b) => setBinding({ state: 'ready', value: b ?? {} }),
    });
  };
  const keys = useFormKeys(bind);

  const capture = () => {
    if (!line) return;
    const target = line;
    void run(() => alibabaApi.logistics(target.id), {
      success: tx('bind.captured', '已抓取物流信息'),
      failure: tx('bind.captureFailed', '抓取物流失败'),
      onSuccess: (reply) => {
        setTrack(trackEvents(reply));
        readBinding(target, false);
      },
    });
  };

  const refund = (amount: number, reason: string | null) => {
    if (!line) return;
    void run(() => alibabaApi.refund(line.id, amount, reason), {
      success: tx('bind.refunded', '退款申请已提交'),
      failure: tx('bind.refundFailed', '退款失败'),
      onSuccess: () => setDialog(null),
    });
  };

  const payDate = (date: string) => {
    if (!line) return;
    void run(() => alibabaApi.payDate(line.id, date), {
      success: tx('bind.payDateSaved', '结算付款日期已回填'),
      failure: tx('bind.payDateFailed', '回填失败'),
      onSuccess: (b) => {
        setBinding({ state: 'ready', value: b ?? {} });
        setDialog(null);
      },
    });
  };

  const unbind = async () => {
    if (!line) return;
    const ok = await confirmDialog({
      kind: 'danger',
      title: tx('bind.unbindTitle', '解除绑定?'),
      message: tx('bind.unbindMessage', '确定解绑该 1688 订单?'),
      confirmText: tc('actions.confirm', '确认'),
    });
    if (!ok) return;
    await run(() => alibabaApi.unbind(line.id), {
      success: tx('bind.unbound', '已解绑'),
      failure: tx('bind.unbindFailed', '解绑失败'),
      onSuccess: () => {
        setBinding({ state: 'ready', value: {} });
        setTrack(null);
      },
    });
  };

  const lineColumns: ColumnsType<PurchaseLineRef> = [
    { title: 'SKU', key: 'sku', render: (_, l) => lineLabel(l) },
    { title: tx('bind.col.quantity', '数量'), key: 'quantity', align: 'right', render: (_, l) => formatQty(l.quantity) },
    { title: tx('bind.col.unitPrice', '单价'), key: 'unitPrice', align: 'right', render: (_, l) => formatAmount(l.unitPrice) },
  ];

  const chosenAccount = credentials.find((c) => c.id === form.account);
  const right = () => {
    if (!line) return <Empty description={tx('bind.noLine', '请在左侧选择一条采购明细行')} />;
    const head = (
      <p>
        {tx('bind.currentLine', '当前明细行')}: <b>{lineLabel(line)}</b>
      </p>
    );
    if (!binding || binding.state === 'loading') return head;
    if (binding.state === 'failed')
      return (
        <>
          {head}
          <Alert
            type="error"
            showIcon
            message={tx('bind.readFailed', '读取绑定失败: {{msg}}', { msg: binding.error })}
            action={
              <Button size="small" onClick={() => readBinding(line, true)}>
                {tx('bind.retry', '重试')}
              </Button>
            }
          />
        </>
      );
    if (bound)
      return (
        <>
          {head}
          <Space wrap>
            <Tag color="green">{tx('bind.boundChip', '已绑定')}</Tag>
            <span style={{ fontFamily: 'monospace' }} data-testid="bound-order">
              {bound.alibabaOrderid}
            </span>
          </Space>
          <p style={{ marginTop: 8 }}>
            {tx('bind.logisticsRefresh', '物流刷新')}: {formatDateTime(bound.logisticsRefreshTime, tx('common.never', '从未'))}
            {bound.paydate ? ` · ${tx('bind.payDateShown', '结算付款日')}: ${payDateShown(bound.paydate)}` : ''}
          </p>
          <Space wrap>
            <CanButton action="alibaba.act" loading={busy} onClick={capture}>
              {tx('bind.capture', '抓取物流')}
            </CanButton>
            <CanButton action="alibaba.act" loading={busy} onClick={() => setDialog('refund')}>
              {tx('bind.refund', '发起退款')}
            </CanButton>
            <CanButton action="alibaba.act" loading={busy} onClick={() => setDialog('payDate')}>
              {tx('bind.setPayDate', '回填付款日')}
            </CanButton>
            <CanButton action="alibaba.act" danger loading={busy} onClick={() => void unbind()}>
              {tx('bind.unbind', '解绑')}
            </CanButton>
          </Space>
          {track ? <TrackList events={track} tx={tx} /> : null}
        </>
      );
    return (
      <>
        {head}
        <div ref={keys.ref} onKeyDown={keys.onKeyDown}>
          <Form layout="vertical">
            <Form.Item label={tx('bind.orderNo', '1688 订单号')} required>
              <Input aria-label={tx('bind.orderNo', '1688 订单号')} maxLength={64} value={form.orderNo} onChange={(e) => setForm({ ...form, orderNo: e.target.value })} />
            </Form.Item>
            <Form.Item label={tx('bind.account', '1688 账号(可选)')}>
              <Space size={6}>
                <Select
                  aria-label={tx('bind.account', '1688 账号(可选)')}
                  allowClear
                  style={{ minWidth: 220 }}
                  value={form.account ?? undefined}
                  onChange={(v?: string) => setForm({ ...form, account: v ?? null })}
                  options={credentials.map((c) => ({ value: c.id, label: credentialLabel(c) }))}
                />
                {chosenAccount && isSandbox(chosenAccount) ? <SandboxTag tx={tx} /> : null}
              </Space>
            </Form.Item>
          </Form>
          <CanButton action="alibaba.act" type="primary" loading={busy} onClick={bind}>
            {tx('bind.bind', '绑定到 1688 订单')}
          </CanButton>
        </div>
        {track ? <TrackList events={track} tx={tx} /> : null}
      </>
    );
  };

  return (
    <div>
      <PageHeader title={tx('bind.title', '1688 SKU 绑定')} description={tx('bind.subtitle', '把本地 SKU 关联到 1688 offer / sku,采购时自动匹配')} />
      <Row gutter={16}>
        <Col xs={24} lg={12}>
          <Card size="small" title={tx('bind.chooseTitle', '选择采购明细行')}>
            <SupplierPicker
              value={supplierId}
              onChange={(id) => {
                setSupplierId(id);
                setOrderId(null);
                clearLine();
              }}
            />
            <Form layout="vertical">
              <Form.Item label={tx('bind.purchaseOrder', '采购单')}>
                <Select
                  aria-label={tx('bind.purchaseOrder', '采购单')}
                  disabled={!supplierId}
                  value={orderId ?? undefined}
                  onChange={(v: string) => {
                    setOrderId(v);
                    clearLine();
                  }}
                  options={orders.map((o) => ({ value: o.id, label: purchaseOrderLabel(o) }))}
                />
              </Form.Item>
            </Form>
            <Table<PurchaseLineRef>
              rowKey="id"
              size="small"
              columns={lineColumns}
              dataSource={lines}
              loading={linesLoading}
              pagination={false}
              rowSelection={{
                type: 'radio',
                selectedRowKeys: line ? [line.id] : [],
                onChange: (_, rows) => rows[0] && chooseLine(rows[0]),
              }}
              onRow={(l) => ({ onClick: () => chooseLine(l) })}
              locale={{ emptyText: orderId ? tx('bind.noLines', '该采购单无明细行') : tx('bind.chooseOrderFirst', '请先选择采购单') }}
            />
          </Card>
        </Col>
        <Col xs={24} lg={12}>
          <Card size="small" title={tx('bind.lineTitle', '1688 订单')}>
            {right()}
          </Card>
        </Col>
      </Row>
      {dialog === 'refund' ? <RefundDialog reasons={reasons} busy={busy} onSubmit={refund} onCancel={() => setDialog(null)} tx={tx} tc={tc} /> : null}
      {dialog === 'payDate' ? <PayDateDialog busy={busy} onSubmit={payDate} onCancel={() => setDialog(null)} tx={tx} tc={tc} /> : null}
    </div>
  );
}
