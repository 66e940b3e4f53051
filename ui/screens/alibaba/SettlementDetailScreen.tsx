// "/alibaba/settlements/:id": one statement, its totals and its four lists (orders, order refunds,
// payments, payment refunds), each with its add dialog and the removal of a row typed by hand.
import { ArrowLeftOutlined, DeleteOutlined, PlusOutlined, ReloadOutlined } from '@ant-design/icons';
import { App as AntApp, Button, DatePicker, Descriptions, Form, Input, InputNumber, Modal, Spin, Table, Tabs } from 'antd';
import type { ColumnsType } from 'antd/es/table';
import { useCallback, useEffect, useRef, useState } from 'react';
import { useNavigate, useParams } from 'react-router';
import { CanButton } from '../../core/components/CanButton';
import { confirmDialog, type ConfirmKind } from '../../core/components/dialogs';
import { PageHeader } from '../../core/components/PageHeader';
import { formatDate, formatDateTime } from '../../core/format';
import { errorMessage, useAction } from '../../core/hooks/useAction';
import { useFormKeys } from '../../core/hooks/useFormKeys';
import { isSandbox } from './accountsApi';
import { SandboxTag } from './accountsParts';
import { money, paidOf, rowComplete, settlementApi, statementRowBody, type SettlementDetail, type StatementList, type StatementRow } from './books';
import { useAlibabaAccountTexts, type Tx } from './accountsParts';
import { UnpaidChip, useSandbox } from './SettlementsScreen';

type FieldKind = 'text' | 'number' | 'time';
interface FieldDef {
  name: string;
  label: [string, string];
  kind?: FieldKind;
  required?: boolean;
}
interface ColumnDef {
  key: string;
  label: [string, string];
  kind?: 'money' | 'time';
}
interface ListView {
  tab: [string, string];
  add: [string, string];
  dialog: [string, string];
  fields: FieldDef[];
  columns: ColumnDef[];
  remove: { kind: ConfirmKind; title: [string, string]; message: [string, string]; confirm: 'delete' | 'confirm' };
}

const kViews: Record<StatementList, ListView> = {
  orders: {
    tab: ['settlements.tabOrders', '关联订单'],
    add: ['settlements.addOrder', '关联订单'],
    dialog: ['settlements.addOrderTitle', '关联订单'],
    fields: [
      { name: 'orderId', label: ['settlements.orderId', '订单号'], required: true },
      { name: 'name', label: ['settlements.goodsName', '商品名'] },
      { name: 'payAmount', label: ['settlements.orderPayAmount', '支付金额'], kind: 'number' },
      { name: 'payTime', label: ['settlements.orderPayTime', '支付时间'], kind: 'time' },
      { name: 'payType', label: ['settlements.orderPayType', '支付方式'] },
    ],
    columns: [
      { key: 'orderId', label: ['settlements.orderId', '订单号'] },
      { key: 'name', label: ['settlements.goodsName', '商品名'] },
      { key: 'payAmount', label: ['settlements.orderPayAmount', '支付金额'], kind: 'money' },
      { key: 'payTime', label: ['settlements.orderPayTime', '支付时间'], kind: 'time' },
      { key: 'payType', label: ['settlements.orderPayType', '支付方式'] },
    ],
    remove: { kind: 'danger', title: ['settlements.removeOrderTitle', '移除订单关联?'], message: ['settlements.removeOrderMessage', '确定移除该订单关联?'], confirm: 'delete' },
  },
  orderReturns: {
    tab: ['settlements.tabOrderReturns', '订单退款'],
    add: ['settlements.addOrderReturn', '增订单退款'],
    dialog: ['settlements.addOrderReturnTitle', '订单退款'],
    fields: [
      { name: 'orderId', label: ['settlements.orderId', '订单号'], required: true },
      { name: 'name', label: ['settlements.goods', '商品'] },
      { name: 'returnAmount', label: ['settlements.returnAmount', '退款金额'], kind: 'number', required: true },
      { name: 'returnTime', label: ['settlements.returnTime', '退款时间'], kind: 'time', required: true },
      { name: 'returnType', label: ['settlements.type', '类型'] },
      { name: 'returnTo', label: ['settlements.returnTo', '退到'] },
    ],
    columns: [
      { key: 'orderId', label: ['settlements.orderId', '订单号'] },
      { key: 'name', label: ['settlements.goods', '商品'] },
      { key: 'returnAmount', label: ['settlements.returnAmount', '退款金额'], kind: 'money' },
      { key: 'returnTime', label: ['settlements.returnTime', '退款时间'], kind: 'time' },
      { key: 'returnType', label: ['settlements.type', '类型'] },
    ],
    remove: {
      kind: 'danger',
      title: ['settlements.removeOrderReturnTitle', '删除订单退款?'],
      message: ['settlements.removeOrderReturnMessage', '确定删除此笔订单退款?'],
      confirm: 'delete',
    },
  },
  pays: {
    tab: ['settlements.tabPays', '付款流水'],
    add: ['settlements.addPay', '增付款'],
    dialog: ['settlements.addPayTitle', '增付款记录'],
    fields: [
      { name: 'payTime', label: ['settlements.payTime', '付款时间'], kind: 'time', required: true },
      { name: 'payMethod', label: ['settlements.method', '方式'] },
      { name: 'payType', label: ['settlements.type', '类型'] },
      { name: 'amount', label: ['settlements.amount', '金额'], kind: 'number', required: true },
      { name: 'voucherNo', label: ['settlements.voucherNo', '付款单号'] },
      { name: 'remark', label: ['settlements.remark', '备注'] },
    ],
    columns: [
      { key: 'payTime', label: ['settlements.payTime', '付款时间'], kind: 'time' },
      { key: 'payMethod', label: ['settlements.method', '方式'] },
      { key: 'payType', label: ['settlements.type', '类型'] },
      { key: 'amount', label: ['settlements.amount', '金额'], kind: 'money' },
      { key: 'voucherNo', label: ['settlements.voucherNo', '付款单号'] },
    ],
    remove: { kind: 'warn', title: ['settlements.removePayTitle', '撤销付款?'], message: ['settlements.removePayMessage', '确定撤销此笔付款?'], confirm: 'confirm' },
  },
  payReturns: {
    tab: ['settlements.tabPayReturns', '付款退款'],
    add: ['settlements.addPayReturn', '增付款退款'],
    dialog: ['settlements.addPayReturnTitle', '付款退款'],
    fields: [
      { name: 'returnTime', label: ['settlements.returnTime', '退款时间'], kind: 'time', required: true },
      { name: 'returnType', label: ['settlements.type', '类型'] },
      { name: 'number', label: ['settlements.number', '凭证号'] },
      { name: 'amount', label: ['settlements.amount', '金额'], kind: 'number', required: true },
    ],
    columns: [
      { key: 'returnTime', label: ['settlements.returnTime', '退款时间'], kind: 'time' },
      { key: 'returnType', label: ['settlements.type', '类型'] },
      { key: 'number', label: ['settlements.number', '凭证号'] },
      { key: 'amount', label: ['settlements.amount', '金额'], kind: 'money' },
    ],
    remove: { kind: 'warn', title: ['settlements.removePayReturnTitle', '撤销退款?'], message: ['settlements.removePayReturnMessage', '确定撤销此笔退款?'], confirm: 'confirm' },
  },
};

const kListOrder: StatementList[] = ['orders', 'orderReturns', 'pays', 'payReturns'];

function AddRowDialog({ id, list, onDone, onCancel, tx, tc }: { id: string; list: StatementList; onDone: () => void; onCancel: () => void; tx: Tx; tc: Tx }) {
  const view = kViews[list];
  const [form] = Form.useForm();
  const values = (Form.useWatch([], form) ?? {}) as Record<string, unknown>;
  const ready = rowComplete(list, values);
  const { run, busy } = useAction();
  const save = () => {
    const v = form.getFieldsValue() as Record<string, unknown>;
    if (busy || !rowComplete(list, v)) return;
    void run(() => settlementApi.addRow(id, list, statementRowBody(list, v)), { success: tx('settlements.saved', '保存成功'), onSuccess: onDone });
  };
  const keys = useFormKeys(save);
  return (
    <Modal
      open
      title={tx(...view.dialog)}
      okText={tc('actions.save', '保存')}
      cancelText={tc('actions.cancel', '取消')}
      okButtonProps={{ disabled: !ready }}
      confirmLoading={busy}
      onOk={save}
      onCancel={onCancel}
      afterOpenChange={(open) => open && keys.focusFirst()}
    >
      <div ref={keys.ref} onKeyDown={keys.onKeyDown}>
        <Form form={form} layout="vertical">
          {view.fields.map((f) => (
            <Form.Item key={f.name} name={f.name} label={tx(...f.label)} required={f.required}>
              {f.kind === 'number' ? (
                <InputNumber style={{ width: '100%' }} aria-label={tx(...f.label)} />
              ) : f.kind === 'time' ? (
                <DatePicker showTime style={{ width: '100%' }} aria-label={tx(...f.label)} />
              ) : (
                <Input maxLength={200} aria-label={tx(...f.label)} />
              )}
            </Form.Item>
          ))}
        </Form>
      </div>
    </Modal>
  );
}

function cell(row: StatementRow, c: ColumnDef) {
  const v = row[c.key];
  if (c.kind === 'money') return money(v);
  if (c.kind === 'time') return formatDateTime(v as string | null, '-');
  return v == null || v === '' ? '-' : String(v);
}

export function SettlementDetailScreen() {
  const { id = '' } = useParams();
  const { tx, tc } = useAlibabaAccountTexts();
  const { message } = AntApp.useApp();
  const navigate = useNavigate();
  const { run } = useAction();
  const credentials = useSandbox();
  const [detail, setDetail] = useState<SettlementDetail | null>(null);
  const [loading, setLoading] = useState(true);
  const [tab, setTab] = useState<StatementList>('orders');
  const [adding, setAdding] = useState<StatementList | null>(null);
  const seq = useRef(0);

  const load = useCallback(() => {
    const mine = ++seq.current;
    setLoading(true);
    settlementApi.detail(id).then(
      (d) => {
        if (mine !== seq.current) return;
        setDetail(d);
        setLoading(false);
      },
      (e: unknown) => {
        if (mine !== seq.current) return;
        setLoading(false);
        void message.error(errorMessage(e));
      },
    );
  }, [id, message]);

  useEffect(() => {
    load();
    return () => {
      seq.current += 1;
    };
  }, [load]);

  const remove = async (list: StatementList, row: StatementRow) => {
    const r = kViews[list].remove;
    const ok = await confirmDialog({
      kind: r.kind,
      title: tx(...r.title),
      message: tx(...r.message),
      confirmText: r.confirm === 'delete' ? tc('actions.delete', '删除') : tc('actions.confirm', '确认'),
    });
    if (!ok) return;
    await run(() => settlementApi.removeRow(id, list, row.id), { kind: 'delete', onSuccess: load });
  };

  const s = detail?.settlement;
  const derived = s?.source === 'sync';
  const sandbox = !!s && credentials.filter((c) => !s.credentialId || c.id === s.credentialId).some(isSandbox);
  const title = `${tx('settlements.detailTitle', '对账单')} ${s ? s.alibabaAccount || s.id.slice(0, 8) : ''}`.trim();

  const tableOf = (list: StatementList) => {
    const view = kViews[list];
    const columns: ColumnsType<StatementRow> = view.columns.map((c) => ({
      title: tx(...c.label),
      key: c.key,
      align: c.kind === 'money' ? 'right' : undefined,
      render: (_: unknown, row: StatementRow) => cell(row, c),
    }));
    columns.push({
      title: tc('columns.actions', '操作'),
      key: 'actions',
      width: 80,
      render: (_, row) =>
        row.source === 'sync' ? null : (
          <CanButton
            action="alibaba.edit"
            size="small"
            type="text"
            danger
            icon={<DeleteOutlined />}
            aria-label={tx(...view.remove.title)}
            title={tx(...view.remove.title)}
            onClick={() => void remove(list, row)}
          />
        ),
    });
    const rows = (detail?.[list] ?? []) as StatementRow[];
    const addLocked = list === 'orders' && derived;
    return (
      <div>
        <div style={{ marginBottom: 12 }}>
          <CanButton
            action="alibaba.edit"
            icon={<PlusOutlined />}
            disabled={addLocked}
            title={addLocked ? tx('settlements.syncOrders', '同步生成的对账单的订单由 1688 同步决定') : undefined}
            onClick={() => setAdding(list)}
          >
            {tx(...view.add)}
          </CanButton>
        </div>
        <Table<StatementRow> rowKey="id" size="small" columns={columns} dataSource={rows} pagination={false} />
      </div>
    );
  };

  return (
    <div>
      <PageHeader
        title={title}
        titleExtra={sandbox ? <SandboxTag tx={tx} /> : null}
        actions={
          <>
            <Button icon={<ArrowLeftOutlined />} onClick={() => navigate('/alibaba/settlements')}>
              {tx('settlements.back', '返回')}
            </Button>
            <Button icon={<ReloadOutlined />} onClick={load} loading={loading && !!detail}>
              {tc('actions.refresh', '刷新')}
            </Button>
          </>
        }
      />
      {!detail ? (
        loading ? (
          <div style={{ padding: 48, textAlign: 'center' }}>
            <Spin />
          </div>
        ) : null
      ) : (
        <>
          <Descriptions size="small" bordered column={{ xs: 1, sm: 2, md: 4 }} style={{ marginBottom: 16 }}>
            <Descriptions.Item label={tx('settlements.account', '账号')}>{s?.alibabaAccount || '-'}</Descriptions.Item>
            <Descriptions.Item label={tx('settlements.postDate', '账期')}>{formatDate(s?.postDate, '-')}</Descriptions.Item>
            <Descriptions.Item label={tx('settlements.payable', '应付')}>{money(s?.amount)}</Descriptions.Item>
            <Descriptions.Item label={tx('settlements.paid', '已付')}>{money(s ? paidOf(s) : 0)}</Descriptions.Item>
            <Descriptions.Item label={tx('settlements.orderRefund', '订单退款')}>{money(s?.returnAmount)}</Descriptions.Item>
            <Descriptions.Item label={tx('settlements.payRefund', '付款退款')}>{money(s?.payReturnAmount)}</Descriptions.Item>
            <Descriptions.Item label={tx('settlements.unpaid', '未付')}>{s ? <UnpaidChip settlement={s} tx={tx} /> : null}</Descriptions.Item>
            <Descriptions.Item label={tx('settlements.payDate', '最后付款日')}>{formatDate(s?.payDate, '-')}</Descriptions.Item>
          </Descriptions>
          <Tabs
            activeKey={tab}
            onChange={(k) => setTab(k as StatementList)}
            items={kListOrder.map((list) => ({
              key: list,
              label: `${tx(...kViews[list].tab)} (${(detail[list] ?? []).length})`,
              children: tableOf(list),
            }))}
          />
        </>
      )}
      {adding ? (
        <AddRowDialog
          id={id}
          list={adding}
          tx={tx}
          tc={tc}
          onCancel={() => setAdding(null)}
          onDone={() => {
            setAdding(null);
            load();
          }}
        />
      ) : null}
    </div>
  );
}
