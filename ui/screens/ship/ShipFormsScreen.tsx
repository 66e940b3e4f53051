// "/ship/forms": the shipment forms by status tab, filtered and paged by the server, with creation,
// the one forward step of each state, and per form its QR code, pick list, entry export, box
// analysis and split.
import {
  ArrowRightOutlined,
  BarChartOutlined,
  DeleteOutlined,
  DownloadOutlined,
  EyeOutlined,
  FilePdfOutlined,
  PlusOutlined,
  QrcodeOutlined,
  ReloadOutlined,
  ScissorOutlined,
} from '@ant-design/icons';
import { Alert, App as AntApp, Button, DatePicker, Form, Input, InputNumber, Modal, Select, Space, Spin, Statistic, Tabs, Tooltip } from 'antd';
import { useCallback, useEffect, useRef, useState } from 'react';
import { useNavigate } from 'react-router';
import { buildCsv, pageCount, saveFile } from '../../core/api';
import { CanButton } from '../../core/components/CanButton';
import { DataTable, type DataColumn } from '../../core/components/DataTable';
import { confirmDialog } from '../../core/components/dialogs';
import { FormDialog } from '../../core/components/FormDialog';
import { PageHeader } from '../../core/components/PageHeader';
import { CarrierPicker, WarehousePicker } from '../../core/components/pickers';
import { chipStyle, StatusChip } from '../../core/components/StatusChip';
import { useCan } from '../../core/permissions';
import { failureMessage, ShipCallError, shipFormApi } from './shipFormApi';
import {
  boxFigures,
  createBody,
  csvFileName,
  csvRows,
  formLabel,
  forwardActionOf,
  kCsvHeader,
  kListTabs,
  kPageSize,
  kShipFormStates,
  kShipKinds,
  kShipKindTable,
  kShipNs,
  listBody,
  splitMoves,
  type CreateValues,
  type ForwardAction,
  type ListFilters,
  type ListTab,
  type ShipEntry,
  type ShipForm,
} from './shipFormModel';
import { useShipFormTexts, type Tx } from './shipFormTexts';

interface PickerControl {
  label: string;
  value?: string | null;
  onChange?: (id: string | null) => void;
}
const WarehouseField = ({ label, value, onChange }: PickerControl) => (
  <WarehousePicker label={label} value={value ?? null} onChange={(id) => onChange?.(id)} />
);
const CarrierField = ({ label, value, onChange }: PickerControl) => (
  <CarrierPicker label={label} value={value ?? null} onChange={(id) => onChange?.(id)} />
);

function CreateDialog({ tx, onCancel, onCreated }: { tx: Tx; onCancel: () => void; onCreated: (id: string | undefined) => void }) {
  const { message } = AntApp.useApp();
  const [busy, setBusy] = useState(false);
  const save = async (values: Record<string, unknown>) => {
    setBusy(true);
    try {
      const created = await shipFormApi.create(createBody(values as CreateValues));
      void message.success(tx('shipForm.createSuccess', '创建成功'));
      onCreated(created?.id);
    } catch (e) {
      void message.error(failureMessage(tx('shipForm.saveFailed', '保存失败'), e));
    } finally {
      setBusy(false);
    }
  };
  return (
    <FormDialog
      title={tx('shipForm.createTitle', '新建发货单')}
      okText={tx('shipForm.createAndEnter', '创建并进入明细')}
      cancelText={tx('shipForm.cancel', '取消')}
      busy={busy}
      width={560}
      initialValues={{ kind: 'fba' }}
      onSubmit={(v) => void save(v)}
      onCancel={onCancel}
    >
      <Form.Item name="formNo" label={tx('shipForm.field.formNo', '发货单号')} extra={tx('shipForm.field.formNoHint', '留空则系统自动生成')}>
        <Input maxLength={64} aria-label={tx('shipForm.field.formNo', '发货单号')} />
      </Form.Item>
      <Form.Item name="kind" label={tx('shipForm.field.kind', '发货类型')} required>
        <Select
          aria-label={tx('shipForm.field.kind', '发货类型')}
          options={kShipKinds.map((k) => ({ value: k.value, label: tx(k.labelKey, k.label) }))}
        />
      </Form.Item>
      <Form.Item name="warehouseId" noStyle>
        <WarehouseField label={tx('shipForm.field.warehouse', '发货仓库')} />
      </Form.Item>
      <Form.Item name="carrierId" noStyle>
        <CarrierField label={tx('shipForm.field.carrier', '货代')} />
      </Form.Item>
      <Form.Item name="expectedShipDate" label={tx('shipForm.field.expectedShipDate', '期望发运日期')}>
        <DatePicker style={{ width: '100%' }} aria-label={tx('shipForm.field.expectedShipDate', '期望发运日期')} />
      </Form.Item>
      <Form.Item name="remark" label={tx('shipForm.field.remark', '备注')}>
        <Input.TextArea rows={2} maxLength={500} aria-label={tx('shipForm.field.remark', '备注')} />
      </Form.Item>
    </FormDialog>
  );
}

/** An object address shown in a dialog, released when replaced and when the dialog goes away. */
function useObjectUrl(): [string | null, (b: Blob | null) => void] {
  const [url, setUrl] = useState<string | null>(null);
  const current = useRef<string | null>(null);
  const set = useCallback((b: Blob | null) => {
    if (current.current) URL.revokeObjectURL(current.current);
    current.current = b ? URL.createObjectURL(b) : null;
    setUrl(current.current);
  }, []);
  useEffect(
    () => () => {
      if (current.current) URL.revokeObjectURL(current.current);
    },
    [],
  );
  return [url, set];
}

function QrDialog({ form, tx, onClose }: { form: ShipForm; tx: Tx; onClose: () => void }) {
  const [url, setBlob] = useObjectUrl();
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    shipFormApi.qrCode(form.id).then(
      (b) => live && setBlob(b),
      (e: unknown) => live && setError(e instanceof ShipCallError ? String(e.status) : String(e)),
    );
    return () => {
      live = false;
    };
  }, [form.id, setBlob]);
  return (
    <Modal open title={tx('shipForm.qrTitle', '发货单二维码 {{no}}', { no: formLabel(form) })} footer={null} onCancel={onClose} width={320}>
      {error ? <Alert type="error" showIcon title={error} /> : null}
      <div style={{ display: 'flex', justifyContent: 'center', minHeight: 176, alignItems: 'center' }}>
        {url ? <img src={url} width={176} height={176} alt={formLabel(form)} data-testid="ship-qr" /> : error ? null : <Spin />}
      </div>
      <p style={{ textAlign: 'center', color: 'var(--frame-muted, #5E6C79)', margin: '8px 0 0' }}>
        {tx('shipForm.qrHint', '扫码可在移动端打开该发货单')}
      </p>
    </Modal>
  );
}

function PickListDialog({ form, tx, onClose }: { form: ShipForm; tx: Tx; onClose: () => void }) {
  const [url, setBlob] = useObjectUrl();
  const [pdf, setPdf] = useState<Blob | null>(null);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    shipFormApi.pickList(form.id).then(
      (b) => {
        if (!live) return;
        setPdf(b);
        setBlob(b);
      },
      (e: unknown) => live && setError(failureMessage(tx('shipForm.loadFailed', '加载失败'), e)),
    );
    return () => {
      live = false;
    };
  }, [form.id, setBlob, tx]);
  return (
    <Modal
      open
      width={760}
      title={tx('shipForm.pickListTitle', '拣货清单 {{no}}', { no: formLabel(form) })}
      onCancel={onClose}
      footer={[
        <Button key="close" onClick={onClose}>
          {tx('shipForm.close', '关闭')}
        </Button>,
        <Button key="download" type="primary" icon={<DownloadOutlined />} disabled={!pdf} onClick={() => pdf && saveFile(pdf, `pick-list-${formLabel(form)}.pdf`)}>
          {tx('shipForm.downloadPdf', '下载 PDF')}
        </Button>,
      ]}
    >
      {error ? <Alert type="error" showIcon title={error} /> : null}
      {url ? <iframe title={tx('shipForm.pickList', '拣货清单')} src={url} style={{ width: '100%', height: 480, border: 0 }} /> : error ? null : <Spin />}
    </Modal>
  );
}

function useEntries(form: ShipForm, tx: Tx) {
  const [entries, setEntries] = useState<ShipEntry[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    shipFormApi.entries(form.id).then(
      (rows) => live && setEntries(rows),
      (e: unknown) => live && setError(failureMessage(tx('shipForm.loadFailed', '加载失败'), e)),
    );
    return () => {
      live = false;
    };
  }, [form.id, tx]);
  return { entries, error };
}

function BoxDialog({ form, tx, onClose }: { form: ShipForm; tx: Tx; onClose: () => void }) {
  const { entries, error } = useEntries(form, tx);
  const figures = boxFigures(entries ?? []);
  const columns: DataColumn<ShipEntry>[] = [
    { title: 'SKU', key: 'sku', render: (_, e) => e.skuCode || e.skuId || '-' },
    { title: tx('shipFormBox.qtyBoxes', '数量/箱数'), key: 'qty', render: (_, e) => `${e.quantity ?? 0} / ${e.boxCount ?? 0}` },
    { title: tx('shipFormBox.totalBoxes', '总箱数'), key: 'boxes', render: (_, e) => e.boxCount ?? 0 },
    { title: tx('shipFormBox.totalWeight', '总重量(kg)'), key: 'weight', render: (_, e) => (e.weightKg == null || e.weightKg === '' ? '-' : String(e.weightKg)) },
  ];
  return (
    <Modal open width={680} title={tx('shipFormBox.title', '装箱分析 {{no}}', { no: formLabel(form) })} footer={null} onCancel={onClose}>
      {error ? <Alert type="error" showIcon title={error} /> : null}
      {entries ? (
        <>
          <Space size={48} style={{ marginBottom: 16 }} data-testid="ship-box-figures">
            <Statistic title={tx('shipFormBox.totalBoxes', '总箱数')} value={figures.totalBoxes} />
            <Statistic title={tx('shipFormBox.totalWeight', '总重量(kg)')} value={figures.totalWeight} />
            <Statistic title={tx('shipFormBox.avgPerBox', '每箱平均件数')} value={figures.avgPerBox} />
          </Space>
          <DataTable<ShipEntry>
            rowKey={(e) => e.id ?? ''}
            size="small"
            pagination={false}
            columns={columns}
            dataSource={entries}
            locale={{ emptyText: tx('shipFormBox.empty', '无明细') }}
          />
        </>
      ) : error ? null : (
        <Spin />
      )}
    </Modal>
  );
}

function SplitDialog({ form, tx, onClose, onDone }: { form: ShipForm; tx: Tx; onClose: () => void; onDone: () => void }) {
  const { message } = AntApp.useApp();
  const { entries, error } = useEntries(form, tx);
  const [typed, setTyped] = useState<Record<string, string>>({});
  const [busy, setBusy] = useState(false);
  const hint = tx('shipFormSplit.hint', '选择 SKU 与拆出数量,生成新发货单');
  const run = async () => {
    if (busy || !entries) return;
    const check = splitMoves(entries, typed);
    if (!check.ok) {
      void message.error(
        check.problem === 'none'
          ? hint
          : tx('shipFormSplit.outOfRange', '{{sku}} 的拆出数量须为 1 到 {{max}} 的整数', { sku: check.sku, max: check.max }),
      );
      return;
    }
    setBusy(true);
    try {
      await shipFormApi.split(form.id, check.moves);
      void message.success(tx('shipFormSplit.success', '拆分成功'));
      onDone();
    } catch (e) {
      void message.error(failureMessage(tx('shipFormSplit.splitFailed', '拆分失败'), e));
    } finally {
      setBusy(false);
    }
  };
  const columns: DataColumn<ShipEntry>[] = [
    { title: 'SKU', key: 'sku', render: (_, e) => e.skuCode || e.skuId || '-' },
    { title: tx('shipFormSplit.quantity', '数量'), key: 'qty', render: (_, e) => e.quantity ?? 0 },
    {
      title: tx('shipFormSplit.splitQty', '拆出数量'),
      key: 'split',
      render: (_, e) => (
        <InputNumber
          size="small"
          min="0"
          max={String(Math.max(0, (e.quantity ?? 0) - 1))}
          precision={0}
          aria-label={`${tx('shipFormSplit.splitQty', '拆出数量')} ${e.skuCode ?? ''}`}
          value={typed[e.id ?? ''] ?? '0'}
          stringMode
          onChange={(v) => setTyped((t) => ({ ...t, [e.id ?? '']: v == null ? '' : String(v) }))}
          onPressEnter={() => void run()}
        />
      ),
    },
  ];
  return (
    <Modal
      open
      width={640}
      title={tx('shipFormSplit.title', '拆分发货单 {{no}}', { no: formLabel(form) })}
      okText={tx('shipFormSplit.run', '执行拆分')}
      cancelText={tx('shipForm.cancel', '取消')}
      confirmLoading={busy}
      okButtonProps={{ disabled: !entries }}
      onOk={() => void run()}
      onCancel={onClose}
    >
      <p style={{ color: 'var(--frame-muted, #5E6C79)' }}>{hint}</p>
      {error ? <Alert type="error" showIcon title={error} /> : null}
      {entries ? (
        <DataTable<ShipEntry> rowKey={(e) => e.id ?? ''} size="small" pagination={false} columns={columns} dataSource={entries} />
      ) : error ? null : (
        <Spin />
      )}
    </Modal>
  );
}

type Tool = { kind: 'qr' | 'pick' | 'box' | 'split'; form: ShipForm };

/** Asks, then takes the form one step on; the stock-posting step asks the strongest question. */
export async function advanceForm(
  form: ShipForm,
  a: ForwardAction,
  tx: Tx,
  notify: { success: (s: string) => void; error: (s: string) => void },
): Promise<boolean> {
  const label = tx(a.labelKey, a.label);
  const ok = await confirmDialog({
    kind: a.postsStock ? 'destructive' : 'warn',
    title: tx('shipForm.confirmTransitionTitle', '推进发货单状态?'),
    message: tx('shipForm.confirmTransition', '确认对发货单 {{no}} 执行「{{label}}」?', { no: formLabel(form), label }),
    detail: a.postsStock ? tx('shipForm.postsStockHint', '发运将从发货仓库扣减库存,且不能撤销。') : undefined,
    confirmText: tx('shipForm.confirm', '确认'),
    cancelText: tx('shipForm.cancel', '取消'),
  });
  if (!ok) return false;
  try {
    await shipFormApi.advance(form.id, a);
    notify.success(tx('shipForm.transitionSuccess', '{{label}}成功', { label }));
    return true;
  } catch (e) {
    notify.error(failureMessage(tx('shipForm.transitionFailed', '{{label}}失败', { label }), e));
    return false;
  }
}

export function ShipFormsScreen() {
  const { tx } = useShipFormTexts();
  const { message } = AntApp.useApp();
  const navigate = useNavigate();
  const can = useCan();
  const [tab, setTab] = useState<ListTab>('all');
  const [typedSearch, setTypedSearch] = useState('');
  const [chosen, setChosen] = useState<{ kind: string | null; state: string | null }>({ kind: null, state: null });
  const [filters, setFilters] = useState<ListFilters>({ search: '', kind: null, state: null });
  const [page, setPage] = useState(1);
  const [rows, setRows] = useState<ShipForm[]>([]);
  const [total, setTotal] = useState(0);
  const [loading, setLoading] = useState(false);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [creating, setCreating] = useState(false);
  const [tool, setTool] = useState<Tool | null>(null);
  const [reloads, setReloads] = useState(0);
  const seq = useRef(0);

  const reload = useCallback(() => setReloads((n) => n + 1), []);

  useEffect(() => {
    const mine = ++seq.current;
    setLoading(true);
    shipFormApi.list(listBody(tab, filters, page)).then(
      (r) => {
        if (mine !== seq.current) return;
        setRows(r.rows);
        setTotal(r.total);
        setLoadError(null);
        setLoading(false);
      },
      (e: unknown) => {
        if (mine !== seq.current) return;
        // The previous rows stay.
        setLoadError(`load failed: ${e instanceof ShipCallError ? e.status : String(e)}`);
        setLoading(false);
      },
    );
  }, [tab, filters, page, reloads]);
  useEffect(
    () => () => {
      seq.current += 1;
    },
    [],
  );

  const search = () => {
    setFilters({ search: typedSearch, kind: chosen.kind, state: chosen.state });
    setPage(1);
    reload();
  };
  const open = (f: Pick<ShipForm, 'id'>) => void navigate(`/ship/forms/${encodeURIComponent(f.id)}`);
  const notify = { success: (s: string) => void message.success(s), error: (s: string) => void message.error(s) };

  const remove = async (f: ShipForm) => {
    if (f.state !== 'draft') {
      void message.error(tx('shipForm.onlyDraftDelete', '仅草稿状态可删除'));
      return;
    }
    const ok = await confirmDialog({
      kind: 'danger',
      title: tx('shipForm.confirmDeleteTitle', '删除发货单?'),
      message: tx('shipForm.confirmDelete', '确认删除发货单 {{no}}?', { no: formLabel(f) }),
      confirmText: tx('shipForm.delete', '删除'),
      cancelText: tx('shipForm.cancel', '取消'),
    });
    if (!ok) return;
    try {
      await shipFormApi.remove(f.id);
      void message.success(tx('shipForm.deleted', '已删除'));
      reload();
    } catch (e) {
      void message.error(failureMessage(tx('shipForm.deleteFailed', '删除失败'), e));
    }
  };

  const exportEntries = async (f: ShipForm) => {
    try {
      const entries = await shipFormApi.entries(f.id);
      saveFile(buildCsv(kCsvHeader, csvRows(entries)), csvFileName(formLabel(f)), 'text/csv;charset=utf-8');
      void message.success(tx('messages.exportSuccess', '导出成功'));
    } catch (e) {
      void message.error(failureMessage(tx('messages.exportFailed', '导出失败'), e));
    }
  };

  const icon = (label: string, node: React.ReactNode, onClick: () => void, extra?: { danger?: boolean; disabled?: boolean }) => (
    <Tooltip title={label}>
      <Button size="small" type="text" aria-label={label} icon={node} onClick={onClick} danger={extra?.danger} disabled={extra?.disabled} />
    </Tooltip>
  );

  const columns: DataColumn<ShipForm>[] = [
    { title: tx('shipForm.col.formNo', '单号'), key: 'formNo', render: (_, f) => formLabel(f) },
    { title: tx('shipForm.col.kind', '类型'), key: 'kind', render: (_, f) => <StatusChip value={f.kind} table={kShipKindTable} ns={kShipNs} /> },
    { title: tx('shipForm.col.warehouse', '仓库'), key: 'warehouse', render: (_, f) => f.warehouseName || '-' },
    { title: tx('shipForm.col.carrier', '货代'), key: 'carrier', render: (_, f) => f.carrierName || '-' },
    {
      title: tx('shipForm.col.qtyBoxes', '数量/箱数'),
      key: 'totals',
      render: (_, f) => tx('shipForm.totals', '{{qty}} / {{boxes}} 箱', { qty: f.totalQty ?? 0, boxes: f.totalBoxes ?? 0 }),
    },
    { title: tx('shipForm.col.state', '状态'), key: 'state', render: (_, f) => <StatusChip value={f.state} table={kShipFormStates} ns={kShipNs} /> },
    {
      title: tx('shipForm.col.actions', '操作'),
      key: 'actions',
      render: (_, f) => {
        const a = forwardActionOf(f.state);
        const no = formLabel(f);
        return (
          <Space size={2} wrap>
            {a ? (
              <CanButton
                action={a.permission}
                size="small"
                icon={<ArrowRightOutlined />}
                iconPlacement="end"
                style={chipStyle(a.colour)}
                onClick={() => void advanceForm(f, a, tx, notify).then((done) => done && reload())}
              >
                {tx(a.labelKey, a.label)}
              </CanButton>
            ) : null}
            {icon(tx('shipForm.qrCode', '二维码'), <QrcodeOutlined />, () => setTool({ kind: 'qr', form: f }))}
            {icon(tx('shipForm.pickList', '拣货清单'), <FilePdfOutlined />, () => setTool({ kind: 'pick', form: f }))}
            {icon(tx('shipForm.exportEntries', '导出明细'), <DownloadOutlined />, () => void exportEntries(f))}
            {icon(tx('shipFormBox.title', '装箱分析 {{no}}', { no }), <BarChartOutlined />, () => setTool({ kind: 'box', form: f }))}
            {can('ship.edit')
              ? icon(tx('shipFormSplit.title', '拆分发货单 {{no}}', { no }), <ScissorOutlined />, () => setTool({ kind: 'split', form: f }))
              : null}
            {icon(tx('shipForm.open', '查看详情'), <EyeOutlined />, () => open(f))}
            {can('ship.edit')
              ? icon(tx('shipForm.delete', '删除'), <DeleteOutlined />, () => void remove(f), { danger: true, disabled: f.state !== 'draft' })
              : null}
          </Space>
        );
      },
    },
  ];

  const pages = pageCount(total, kPageSize);

  return (
    <div>
      <PageHeader
        title={tx('shipForm.title', '发货单')}
        actions={
          <>
            <Button icon={<ReloadOutlined />} onClick={reload} loading={loading}>
              {tx('shipForm.refresh', '刷新')}
            </Button>
            <CanButton action="ship.edit" whenDenied="hide" type="primary" icon={<PlusOutlined />} onClick={() => setCreating(true)}>
              {tx('shipForm.create', '新建发货单')}
            </CanButton>
          </>
        }
      />
      <Tabs
        activeKey={tab}
        onChange={(k) => {
          setTab(k as ListTab);
          setPage(1);
        }}
        items={kListTabs.map((t) => ({ key: t.key, label: tx(t.labelKey, t.label) }))}
      />
      <Space wrap style={{ marginBottom: 12 }}>
        <Input
          allowClear
          style={{ width: 220 }}
          aria-label={tx('shipForm.searchPlaceholder', '搜索单号')}
          placeholder={tx('shipForm.searchPlaceholder', '搜索单号')}
          value={typedSearch}
          onChange={(e) => setTypedSearch(e.target.value)}
          onPressEnter={search}
        />
        <Select<string>
          allowClear
          style={{ width: 160 }}
          aria-label={tx('shipForm.col.kind', '类型')}
          placeholder={tx('shipForm.col.kind', '类型')}
          value={chosen.kind ?? undefined}
          onChange={(v) => setChosen((c) => ({ ...c, kind: v ?? null }))}
          options={kShipKinds.map((k) => ({ value: k.value, label: tx(k.labelKey, k.label) }))}
        />
        <Select<string>
          allowClear
          style={{ width: 140 }}
          aria-label={tx('shipForm.col.state', '状态')}
          placeholder={tx('shipForm.col.state', '状态')}
          value={chosen.state ?? undefined}
          onChange={(v) => setChosen((c) => ({ ...c, state: v ?? null }))}
          options={Object.entries(kShipFormStates).map(([v, d]) => ({ value: v, label: tx(d.labelKey!, d.label) }))}
        />
        <Button type="primary" onClick={search}>
          {tx('shipForm.search', '搜索')}
        </Button>
      </Space>
      {loadError ? <Alert type="error" showIcon role="alert" title={loadError} style={{ marginBottom: 12 }} data-testid="ship-forms-error" /> : null}
      <DataTable<ShipForm>
        rowKey="id"
        size="middle"
        columns={columns}
        dataSource={rows}
        loading={loading}
        pagination={false}
        locale={{ emptyText: tx('shipForm.empty', '暂无发货单') }}
      />
      <Space style={{ marginTop: 12 }}>
        <span data-testid="ship-forms-total">{tx('shipForm.total', '共 {{count}} 条', { count: total })}</span>
        <Button size="small" disabled={page <= 1} onClick={() => setPage((p) => Math.max(1, p - 1))}>
          {tx('shipForm.prevPage', '上一页')}
        </Button>
        <span>{`${page} / ${pages}`}</span>
        <Button size="small" disabled={page >= pages} onClick={() => setPage((p) => Math.min(pages, p + 1))}>
          {tx('shipForm.nextPage', '下一页')}
        </Button>
      </Space>
      {creating ? (
        <CreateDialog
          tx={tx}
          onCancel={() => setCreating(false)}
          onCreated={(id) => {
            setCreating(false);
            reload();
            if (id) open({ id });
          }}
        />
      ) : null}
      {tool?.kind === 'qr' ? <QrDialog form={tool.form} tx={tx} onClose={() => setTool(null)} /> : null}
      {tool?.kind === 'pick' ? <PickListDialog form={tool.form} tx={tx} onClose={() => setTool(null)} /> : null}
      {tool?.kind === 'box' ? <BoxDialog form={tool.form} tx={tx} onClose={() => setTool(null)} /> : null}
      {tool?.kind === 'split' ? (
        <SplitDialog
          form={tool.form}
          tx={tx}
          onClose={() => setTool(null)}
          onDone={() => {
            setTool(null);
            reload();
          }}
        />
      ) : null}
    </div>
  );
}
