// "/dispatch-oversea/forms/:id": one overseas dispatch order with its entries, boxes and logistics,
// the audit, the arrival at the target and the four documents the server prepares.
import { ArrowLeftOutlined, CheckOutlined, CloseOutlined, DeleteOutlined, FileTextOutlined, InboxOutlined, PlusOutlined, ReloadOutlined, SaveOutlined, SendOutlined } from '@ant-design/icons';
import { Alert, App as AntApp, Button, Card, Descriptions, Form, Input, InputNumber, Modal, Space, Spin, Tabs } from 'antd';
import { useCallback, useEffect, useRef, useState } from 'react';
import { useNavigate, useParams } from 'react-router';
import { CanButton } from '../../core/components/CanButton';
import { DataTable, type DataColumn } from '../../core/components/DataTable';
import { confirmDialog } from '../../core/components/dialogs';
import { FormDialog } from '../../core/components/FormDialog';
import { PageHeader } from '../../core/components/PageHeader';
import { StatusChip } from '../../core/components/StatusChip';
import { formatDateTime } from '../../core/format';
import { errorMessage, useAction } from '../../core/hooks/useAction';
import { useCan } from '../../core/permissions';
import { useDispatchCommands } from './DispatchOverseaListScreen';
import {
  actionsOf,
  boxBody,
  caseBody,
  dispatchApi,
  formLabel,
  kDispatchStatuses,
  statusOf,
  totalFee,
  transBody,
  transForm,
  useWarehouseNames,
  warehouseLabel,
  type BoxForm,
  type DispatchBox,
  type DispatchDetail,
  type DispatchEntry,
  type DocumentKind,
  type TransForm,
} from './dispatchOversea';
import { kWarehouseNs } from './statuses';
import { useWarehouseTexts, type Tx } from './texts';

type Row = DispatchEntry & { rowKey: string };
let rowSeq = 0;
const keyed = (e: DispatchEntry): Row => ({ ...e, rowKey: e.id ? String(e.id) : `new-${++rowSeq}` });

function EntriesTab({ id, entries, editable, onSaved, tx, tc }: { id: string; entries: DispatchEntry[]; editable: boolean; onSaved: () => void; tx: Tx; tc: Tx }) {
  const { run, busy } = useAction();
  const can = useCan();
  const [rows, setRows] = useState<Row[]>(() => entries.map(keyed));
  useEffect(() => setRows(entries.map(keyed)), [entries]);
  const writable = editable && can('warehouse.edit');

  const patch = (key: string, p: Partial<DispatchEntry>) => setRows((rs) => rs.map((r) => (r.rowKey === key ? { ...r, ...p } : r)));
  const save = () =>
    void run(() => dispatchApi.saveEntries(id, rows.map(({ rowKey: _k, ...e }) => e)), { kind: 'save', onSuccess: onSaved });

  const columns: DataColumn<Row>[] = [
    {
      title: 'SKU',
      key: 'sellerSku',
      render: (_, r) => (
        <Input size="small" aria-label="SKU" disabled={!writable} value={r.sellerSku ?? ''} onChange={(e) => patch(r.rowKey, { sellerSku: e.target.value })} />
      ),
    },
    {
      title: 'FNSKU',
      key: 'fnsku',
      render: (_, r) => <Input size="small" aria-label="FNSKU" disabled={!writable} value={r.fnsku ?? ''} onChange={(e) => patch(r.rowKey, { fnsku: e.target.value })} />,
    },
    {
      title: tx('dispatchOversea.col.amount', '数量'),
      key: 'amount',
      width: 140,
      render: (_, r) => (
        <InputNumber
          size="small"
          aria-label={tx('dispatchOversea.col.amount', '数量')}
          disabled={!writable}
          value={r.amount ?? 0}
          onChange={(v) => patch(r.rowKey, { amount: typeof v === 'number' && Number.isFinite(v) ? v : 0 })}
        />
      ),
    },
    {
      title: tc('columns.actions', '操作'),
      key: 'actions',
      width: 80,
      render: (_, r) =>
        writable ? (
          <Button
            size="small"
            type="text"
            danger
            icon={<DeleteOutlined />}
            aria-label={tx('dispatchOversea.removeRow', '移除行')}
            onClick={() => setRows((rs) => rs.filter((x) => x.rowKey !== r.rowKey))}
          />
        ) : (
          '-'
        ),
    },
  ];

  return (
    <div>
      {editable ? (
        <Space style={{ marginBottom: 12 }}>
          <CanButton action="warehouse.edit" icon={<PlusOutlined />} onClick={() => setRows((rs) => [...rs, keyed({ sellerSku: '', fnsku: '', amount: 0 })])}>
            {tx('dispatchOversea.addRow', '增明细行')}
          </CanButton>
          <CanButton action="warehouse.edit" type="primary" icon={<SaveOutlined />} loading={busy} onClick={save}>
            {tc('actions.save', '保存')}
          </CanButton>
        </Space>
      ) : null}
      <DataTable<Row>
        rowKey="rowKey"
        size="small"
        columns={columns}
        dataSource={rows}
        pagination={false}
        locale={{ emptyText: tx('dispatchOversea.emptyEntries', '暂无明细') }}
      />
    </div>
  );
}

function BoxCard({ id, box, writable, onChanged, tx, tc }: { id: string; box: DispatchBox; writable: boolean; onChanged: () => void; tx: Tx; tc: Tx }) {
  const { message } = AntApp.useApp();
  const { run, busy } = useAction();
  const [sku, setSku] = useState('');
  const [quantity, setQuantity] = useState('');
  const cases = box.cases ?? [];

  const remove = async () => {
    const ok = await confirmDialog({
      kind: 'danger',
      title: tx('dispatchOversea.deleteBoxTitle', '删除箱?'),
      message: tx('dispatchOversea.deleteBoxMessage', '确定删除该箱?'),
      confirmText: tc('actions.delete', '删除'),
      cancelText: tc('actions.cancel', '取消'),
    });
    if (!ok) return;
    await run(() => dispatchApi.removeBox(id, box.id), { kind: 'delete', success: tx('dispatchOversea.deleted', '删除成功'), onSuccess: onChanged });
  };
  const addCase = () => {
    const check = caseBody(sku, quantity);
    if (!check.ok) {
      void message.error(
        check.problem === 'sku' ? tx('dispatchOversea.caseNeedsSku', '请填写 SKU') : tx('dispatchOversea.caseNeedsQuantity', '数量须为不小于 1 的整数'),
      );
      return;
    }
    void run(() => dispatchApi.addCase(id, box.id, check.body), {
      kind: 'save',
      onSuccess: () => {
        setSku('');
        setQuantity('');
        onChanged();
      },
    });
  };
  const dims = [box.length, box.width, box.height].map((v) => (v == null ? '-' : String(v))).join('×');
  return (
    <Card
      size="small"
      data-testid={`box-${box.boxNum ?? ''}`}
      title={`#${box.boxNum ?? ''}`}
      extra={
        writable ? (
          <Button size="small" type="text" danger icon={<DeleteOutlined />} aria-label={tx('dispatchOversea.deleteBox', '删除箱')} onClick={() => void remove()} />
        ) : null
      }
      style={{ marginBottom: 12 }}
    >
      <Space size={16} wrap>
        <span>{`${dims} ${box.unit || 'cm'}`}</span>
        <span>{`${box.weight ?? '-'} ${box.wunit || 'kg'}`}</span>
        <span>{`cases: ${cases.length}`}</span>
      </Space>
      <div style={{ marginTop: 8 }}>
        {cases.map((c) => (
          <div key={c.id} data-testid="box-case">
            <span>{`${c.sku} × ${c.quantity}`}</span>
            {writable ? (
              <Button
                size="small"
                type="text"
                icon={<CloseOutlined />}
                aria-label={tx('dispatchOversea.removeCase', '移除 {{sku}}', { sku: c.sku })}
                onClick={() => void run(() => dispatchApi.removeCase(id, c.id), { success: false, onSuccess: onChanged })}
              />
            ) : null}
          </div>
        ))}
      </div>
      {writable ? (
        <Space style={{ marginTop: 8 }}>
          <Input size="small" style={{ width: 160 }} aria-label="SKU" placeholder="SKU" value={sku} onChange={(e) => setSku(e.target.value)} onPressEnter={addCase} />
          <Input
            size="small"
            style={{ width: 90 }}
            aria-label={tx('dispatchOversea.col.amount', '数量')}
            placeholder={tx('dispatchOversea.col.amount', '数量')}
            inputMode="numeric"
            value={quantity}
            onChange={(e) => setQuantity(e.target.value)}
            onPressEnter={addCase}
          />
          <Button size="small" icon={<PlusOutlined />} loading={busy} onClick={addCase}>
            {tx('dispatchOversea.addCase', '加 SKU')}
          </Button>
        </Space>
      ) : null}
    </Card>
  );
}

function BoxesTab({ id, boxes, editable, onChanged, tx, tc }: { id: string; boxes: DispatchBox[]; editable: boolean; onChanged: () => void; tx: Tx; tc: Tx }) {
  const can = useCan();
  const { run, busy } = useAction();
  const [adding, setAdding] = useState(false);
  const writable = editable && can('warehouse.edit');
  const add = (values: Record<string, unknown>) =>
    void run(() => dispatchApi.addBox(id, boxBody(values as BoxForm, boxes.length)), {
      kind: 'create',
      onSuccess: () => {
        setAdding(false);
        onChanged();
      },
    });
  const measure = (name: keyof BoxForm, label: string) => (
    <Form.Item name={name} label={label}>
      <InputNumber min={0} style={{ width: '100%' }} aria-label={label} />
    </Form.Item>
  );
  return (
    <div>
      {editable ? (
        <div style={{ marginBottom: 12 }}>
          <CanButton action="warehouse.edit" icon={<InboxOutlined />} onClick={() => setAdding(true)}>
            {tx('dispatchOversea.addBox', '添加新箱')}
          </CanButton>
        </div>
      ) : null}
      {boxes.length === 0 ? <div style={{ padding: 24, color: 'var(--frame-muted, #5E6C79)' }}>{tx('dispatchOversea.emptyBoxes', '暂无装箱信息')}</div> : null}
      {boxes.map((b) => (
        <BoxCard key={b.id} id={id} box={b} writable={writable} onChanged={onChanged} tx={tx} tc={tc} />
      ))}
      {adding ? (
        <FormDialog
          title={tx('dispatchOversea.addBoxTitle', '新增装箱')}
          okText={tc('actions.save', '保存')}
          cancelText={tc('actions.cancel', '取消')}
          busy={busy}
          initialValues={{ boxNum: boxes.length + 1 }}
          onSubmit={add}
          onCancel={() => setAdding(false)}
        >
          {measure('boxNum', tx('dispatchOversea.field.boxNum', '箱号'))}
          <Space>
            {measure('length', 'L')}
            {measure('width', 'W')}
            {measure('height', 'H')}
          </Space>
          {measure('weight', tx('dispatchOversea.field.weight', '重量'))}
        </FormDialog>
      ) : null}
    </div>
  );
}

function TransTab({ id, detail, onSaved, tx, tc }: { id: string; detail: DispatchDetail; onSaved: () => void; tx: Tx; tc: Tx }) {
  const { message } = AntApp.useApp();
  const { run, busy } = useAction();
  const [form, setForm] = useState<TransForm>(() => transForm(detail.trans));
  useEffect(() => setForm(transForm(detail.trans)), [detail.trans]);
  const set = (k: keyof TransForm) => (e: { target: { value: string } }) => setForm((f) => ({ ...f, [k]: e.target.value }));

  const labels: Record<'singlePrice' | 'transWeight' | 'otherFee' | 'wtype', string> = {
    singlePrice: tx('dispatchOversea.trans.singlePrice', '单价'),
    transWeight: tx('dispatchOversea.trans.transWeight', '运输重量'),
    otherFee: tx('dispatchOversea.trans.otherFee', '其他费用'),
    wtype: tx('dispatchOversea.trans.wtype', '0=实重 / 1=体积重'),
  };
  const save = () => {
    const check = transBody(form);
    if (!check.ok) {
      void message.error(
        check.field === 'wtype'
          ? tx('dispatchOversea.trans.badWtype', '重量类型须为 0 或 1')
          : tx('dispatchOversea.trans.badNumber', '{{field}}须为不小于 0 的数字', { field: labels[check.field] }),
      );
      return;
    }
    void run(() => dispatchApi.saveTrans(id, check.body), { kind: 'save', onSuccess: onSaved });
  };
  const field = (k: keyof TransForm, label: string, numeric = false) => (
    <Form.Item label={label} style={{ marginBottom: 12 }}>
      <Input aria-label={label} value={form[k]} inputMode={numeric ? 'decimal' : undefined} onChange={set(k)} onPressEnter={save} />
    </Form.Item>
  );
  return (
    <Form layout="vertical" style={{ maxWidth: 640 }} onSubmitCapture={(e) => e.preventDefault()}>
      {field('orderNum', tx('dispatchOversea.trans.orderNum', '物流单号'))}
      <Space wrap>
        {field('companyId', tx('dispatchOversea.trans.companyId', '物流商 ID'))}
        {field('channelId', tx('dispatchOversea.trans.channelId', '物流渠道 ID'))}
        {field('transTypeId', tx('dispatchOversea.trans.transTypeId', '运输类型 ID'))}
      </Space>
      <Space wrap>
        {field('singlePrice', labels.singlePrice, true)}
        {field('transWeight', labels.transWeight, true)}
        {field('otherFee', labels.otherFee, true)}
        {field('wtype', labels.wtype, true)}
      </Space>
      <Form.Item label={tx('dispatchOversea.trans.remark', '备注')} style={{ marginBottom: 12 }}>
        <Input.TextArea rows={3} aria-label={tx('dispatchOversea.trans.remark', '备注')} value={form.remark} onChange={set('remark')} />
      </Form.Item>
      <div data-testid="trans-total" style={{ fontWeight: 600, marginBottom: 12 }}>
        {`${tx('dispatchOversea.trans.totalFee', '总费用')}: ${totalFee(form)}`}
      </div>
      <CanButton action="warehouse.edit" type="primary" icon={<SaveOutlined />} loading={busy} onClick={save}>
        {tc('actions.save', '保存')}
      </CanButton>
    </Form>
  );
}

function documentsOf(tx: Tx): { kind: DocumentKind; button: string; title: string }[] {
  return [
    { kind: 'box-label-excel', button: tx('dispatchOversea.doc.boxList', '箱单'), title: tx('dispatchOversea.doc.boxList', '箱单') },
    { kind: 'pdf-payload', button: tx('dispatchOversea.doc.pdf', 'PDF 发货单'), title: tx('dispatchOversea.doc.pdfTitle', 'PDF 发货单(数据)') },
    { kind: 'arrival-record', button: tx('dispatchOversea.doc.arrival', '到货记录'), title: tx('dispatchOversea.doc.arrival', '到货记录') },
    { kind: 'ship-line', button: tx('dispatchOversea.doc.shipLine', '物流线路'), title: tx('dispatchOversea.doc.shipLine', '物流线路') },
  ];
}

export function DispatchOverseaDetailScreen() {
  const { id = '' } = useParams();
  const { tx, tc } = useWarehouseTexts();
  const navigate = useNavigate();
  const names = useWarehouseNames();
  const commands = useDispatchCommands(tx, tc);
  const [detail, setDetail] = useState<DispatchDetail | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [loading, setLoading] = useState(false);
  const [tab, setTab] = useState('entries');
  const [doc, setDoc] = useState<{ title: string; text: string } | null>(null);
  const seq = useRef(0);

  const load = useCallback(() => {
    const mine = ++seq.current;
    setLoading(true);
    dispatchApi.detail(id).then(
      (d) => {
        if (mine !== seq.current) return;
        setDetail(d);
        setError(null);
        setLoading(false);
      },
      (e: unknown) => {
        if (mine !== seq.current) return;
        setError(errorMessage(e));
        setLoading(false);
      },
    );
  }, [id]);

  useEffect(() => {
    load();
    return () => {
      seq.current += 1;
    };
  }, [load]);

  const back = () => navigate('/dispatch-oversea/forms');
  const showDocument = (d: ReturnType<typeof documentsOf>[number]) =>
    void commands.run(() => dispatchApi.document(id, d.kind), {
      success: false,
      onSuccess: (v) => setDoc({ title: d.title, text: JSON.stringify(v ?? null, null, 2) }),
    });

  const arrive = async () => {
    if (!detail) return;
    const ok = await confirmDialog({
      kind: 'destructive',
      title: tx('dispatchOversea.arriveTitle', '确认调拨单 {{no}} 到货?', { no: formLabel(detail.form) }),
      message: tx('dispatchOversea.arriveMessage', '确认后货物将入库到目标仓,且不能撤销'),
      confirmText: tx('dispatchOversea.arrive', '确认到货'),
      cancelText: tc('actions.cancel', '取消'),
    });
    if (!ok) return;
    await commands.run(() => dispatchApi.arrive(id), { success: tx('dispatchOversea.arrived', '已确认到货'), onSuccess: load });
  };

  if (error) {
    return (
      <div>
        <PageHeader
          title={tx('dispatchOversea.detailTitle', '调拨单 {{no}}', { no: id.slice(0, 8) })}
          actions={
            <>
              <Button icon={<ArrowLeftOutlined />} onClick={back}>
                {tc('actions.back', '返回')}
              </Button>
              <Button icon={<ReloadOutlined />} onClick={load} loading={loading}>
                {tc('actions.refresh', '刷新')}
              </Button>
            </>
          }
        />
        <Alert type="error" showIcon role="alert" title={error} data-testid="dispatch-error" />
      </div>
    );
  }
  if (!detail) return <Spin style={{ display: 'block', margin: 48 }} />;

  const f = detail.form;
  const can = actionsOf(f);
  return (
    <div>
      <PageHeader
        title={tx('dispatchOversea.detailTitle', '调拨单 {{no}}', { no: formLabel(f) })}
        titleExtra={<StatusChip value={String(statusOf(f))} table={kDispatchStatuses} ns={kWarehouseNs} />}
        actions={
          <Space wrap>
            <Button icon={<ArrowLeftOutlined />} onClick={back}>
              {tc('actions.back', '返回')}
            </Button>
            <Button icon={<ReloadOutlined />} onClick={load} loading={loading}>
              {tc('actions.refresh', '刷新')}
            </Button>
            {can.submit ? (
              <CanButton action="warehouse.edit" whenDenied="hide" icon={<SendOutlined />} onClick={() => void commands.submit(f, load)}>
                {tx('dispatchOversea.submit', '提交审核')}
              </CanButton>
            ) : null}
            {can.examine ? (
              <>
                <CanButton
                  action="warehouse.approve"
                  whenDenied="hide"
                  type="primary"
                  icon={<CheckOutlined />}
                  onClick={() => void commands.examine(f, 'approve', tx('dispatchOversea.approve', '审核通过'), load)}
                >
                  {tx('dispatchOversea.approve', '审核通过')}
                </CanButton>
                <CanButton action="warehouse.approve" whenDenied="hide" danger icon={<CloseOutlined />} onClick={() => void commands.examine(f, 'reject', '', load)}>
                  {tx('dispatchOversea.reject', '驳回')}
                </CanButton>
              </>
            ) : null}
            {can.arrive ? (
              <CanButton action="warehouse.act" whenDenied="hide" type="primary" icon={<InboxOutlined />} onClick={() => void arrive()}>
                {tx('dispatchOversea.arrive', '确认到货')}
              </CanButton>
            ) : null}
            {documentsOf(tx).map((d) => (
              <Button key={d.kind} icon={<FileTextOutlined />} onClick={() => showDocument(d)}>
                {d.button}
              </Button>
            ))}
          </Space>
        }
      />
      <Descriptions size="small" column={4} bordered style={{ marginBottom: 16 }}>
        <Descriptions.Item label={tx('dispatchOversea.col.status', '状态')}>
          <StatusChip value={String(statusOf(f))} table={kDispatchStatuses} ns={kWarehouseNs} />
        </Descriptions.Item>
        <Descriptions.Item label={tx('dispatchOversea.field.from', '出库仓')}>{warehouseLabel(f.fromWarehouseId, names, 12)}</Descriptions.Item>
        <Descriptions.Item label={tx('dispatchOversea.col.to', '目标仓')}>{warehouseLabel(f.toWarehouseId, names, 12)}</Descriptions.Item>
        <Descriptions.Item label={tx('dispatchOversea.col.country', '国家')}>{f.country || '-'}</Descriptions.Item>
        <Descriptions.Item label={tx('dispatchOversea.col.boxNum', '箱数')}>{f.boxNum ?? 0}</Descriptions.Item>
        <Descriptions.Item label={tx('dispatchOversea.creator', '创建人')}>{f.creator ? f.creator.slice(0, 8) : '-'}</Descriptions.Item>
        <Descriptions.Item label={tx('dispatchOversea.createDate', '创建时间')}>{formatDateTime(f.createDate, '-')}</Descriptions.Item>
        <Descriptions.Item label={tx('dispatchOversea.arrivalTime', '到货时间')}>{formatDateTime(f.arrivalTime, '-')}</Descriptions.Item>
      </Descriptions>
      <Tabs
        activeKey={tab}
        onChange={setTab}
        items={[
          {
            key: 'entries',
            label: `${tx('dispatchOversea.tab.entries', '明细')} (${detail.entries.length})`,
            children: <EntriesTab id={id} entries={detail.entries} editable={can.editable} onSaved={load} tx={tx} tc={tc} />,
          },
          {
            key: 'boxes',
            label: `${tx('dispatchOversea.tab.boxes', '装箱')} (${detail.boxes.length})`,
            children: <BoxesTab id={id} boxes={detail.boxes} editable={can.editable} onChanged={load} tx={tx} tc={tc} />,
          },
          { key: 'trans', label: tx('dispatchOversea.tab.trans', '物流'), children: <TransTab id={id} detail={detail} onSaved={load} tx={tx} tc={tc} /> },
        ]}
      />
      {doc ? (
        <Modal open title={doc.title} footer={null} width={720} onCancel={() => setDoc(null)}>
          <pre data-testid="dispatch-document" style={{ maxHeight: '60vh', overflow: 'auto', margin: 0, fontSize: 12 }}>
            {doc.text}
          </pre>
        </Modal>
      ) : null}
    </div>
  );
}
