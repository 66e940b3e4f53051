// "/warehouse/inbound|outbound|transfer|dispatch|exchange": one screen for the five order kinds.
// Completing an order moves stock on the server; the screen only drives the status and shows it.
import { DownloadOutlined, EyeOutlined, PlusOutlined, ReloadOutlined, UploadOutlined } from '@ant-design/icons';
import { Alert, App as AntApp, Button, DatePicker, Descriptions, Form, Input, Modal, Radio, Select, Space } from 'antd';
import type { Dayjs } from 'dayjs';
import { useEffect, useState } from 'react';
import { toRows } from '../../core/api';
import { CanButton } from '../../core/components/CanButton';
import { CellText, DataTable, type DataColumn } from '../../core/components/DataTable';
import { DocumentForm } from '../../core/components/DocumentForm';
import { PageHeader } from '../../core/components/PageHeader';
import { StatusChip } from '../../core/components/StatusChip';
import { confirmDialog } from '../../core/components/dialogs';
import { ShelfPicker, SkuPicker, WarehousePicker } from '../../core/components/pickers';
import { formatDateTime, formatQty, shortId } from '../../core/format';
import { errorMessage } from '../../core/hooks/useAction';
import { LoadErrorBanner } from '../../core/hooks/usePagedList';
import { useCan } from '../../core/permissions';
import { useLoaded } from '../../core/hooks/useLoaded';
import { orderApi } from './api';
import { OrderImportDialog } from './OrderImportDialog';
import {
  availableIn,
  badUnitCosts,
  cancelMany,
  kOrderKinds,
  linesToSend,
  newLine,
  orderRowActions,
  readNumber,
  remainingDirectSteps,
  totalQuantity,
  type BatchFailure,
  type DraftLine,
  type RowAction,
} from './orderModel';
import { kOrderStatuses, kWarehouseNs, optionsOf } from './statuses';
import { useWarehouseTexts, type Tx } from './texts';
import type { OrderKind, WarehouseOrder } from './types';

const kDanger = 'var(--ant-color-error, #cf1322)';

function actionLabel(a: RowAction, tx: Tx): string {
  switch (a) {
    case 'submit':
      return tx('order.action.submit', '提交');
    case 'approve':
      return tx('order.action.approve', '审核');
    case 'pass':
      return tx('order.action.pass', '通过');
    case 'reject':
      return tx('order.action.reject', '驳回');
    case 'complete':
      return tx('order.action.complete', '完成');
    case 'cancel':
      return tx('order.action.cancel', '取消');
  }
}

const warehouseText = (name: string | null | undefined, id: string | null | undefined) => name || (id ? shortId(id) : '-');

export function WarehouseOrdersScreen({ kind }: { kind: OrderKind }) {
  const def = kOrderKinds[kind];
  const { tx, tc } = useWarehouseTexts();
  const { message, modal } = AntApp.useApp();
  const can = useCan();
  const title = tx(def.titleKey, def.title);
  const [searchText, setSearchText] = useState('');
  const [search, setSearch] = useState('');
  const [status, setStatus] = useState<string | undefined>();
  const [selected, setSelected] = useState<string[]>([]);
  const [creating, setCreating] = useState(false);
  const [viewing, setViewing] = useState<WarehouseOrder | null>(null);
  const [busyRow, setBusyRow] = useState<string | null>(null);
  const [importing, setImporting] = useState(false);
  const [exporting, setExporting] = useState(false);

  const list = useLoaded<WarehouseOrder[]>(
    async () => toRows<WarehouseOrder>(await orderApi.list({ kind, ...(search ? { search } : {}), ...(status ? { status } : {}) })),
    [],
    [kind, search, status],
  );
  const rows = list.value;
  const applySearch = () => {
    if (searchText.trim() === search) list.reload();
    else setSearch(searchText.trim());
  };
  const clearFilters = () => {
    setSearchText('');
    setSearch('');
    setStatus(undefined);
    list.reload();
  };

  // The filters in force, as the list was last loaded with them.
  const exportList = async () => {
    setExporting(true);
    try {
      await orderApi.exportList(kind, { search, status });
      void message.success(tx('order.io.export', '导出'));
    } catch (e) {
      void message.error(errorMessage(e));
    } finally {
      setExporting(false);
    }
  };

  const runRow = async (o: WarehouseOrder, a: RowAction) => {
    const label = actionLabel(a, tx);
    if (a === 'cancel') {
      const ok = await confirmDialog({
        kind: 'danger',
        title: tx('order.confirmCancelTitle', '取消单据?'),
        message: tx('order.confirmCancel', '确认取消单据 {{no}}?', { no: o.orderNo }),
        confirmText: label,
        cancelText: tc('actions.cancel', '取消'),
      });
      if (!ok) return;
    }
    if (a === 'complete') {
      const ok = await confirmDialog({
        kind: 'destructive',
        title: tx('order.confirmCompleteTitle', '完成单据将更新库存'),
        message: tx('order.confirmComplete', '确认完成单据 {{no}}?', { no: o.orderNo }),
        detail: tx('order.confirmCompleteDetail', '完成动作会真实修改库存账目,且不可撤销。'),
        confirmText: label,
        cancelText: tc('actions.cancel', '取消'),
      });
      if (!ok) return;
    }
    const send: Record<RowAction, () => Promise<unknown>> = {
      submit: () => orderApi.transition(o.id, 'pending'),
      approve: () => orderApi.transition(o.id, 'approved'),
      pass: () => orderApi.examine(o.id, true),
      reject: () => orderApi.examine(o.id, false),
      complete: () => orderApi.complete(o.id),
      cancel: () => orderApi.cancel(o.id),
    };
    const examine = a === 'pass' || a === 'reject';
    setBusyRow(o.id);
    try {
      await send[a]();
      void message.success(examine ? tx('order.examineSuccess', '审核操作成功') : tx('order.actionSuccess', '{{action}}成功', { action: label }));
      list.reload();
    } catch (e) {
      const why = errorMessage(e);
      void message.error(examine ? tx('order.examineFailed', '审核操作失败: {{message}}', { message: why }) : tx('order.actionFailed', '{{action}}失败: {{message}}', { action: label, message: why }));
    } finally {
      setBusyRow(null);
    }
  };

  const batchCancel = async () => {
    const count = selected.length;
    const ok = await confirmDialog({
      kind: 'danger',
      title: tx('order.confirmBatchDeleteTitle', '批量取消单据?'),
      message: tx('order.confirmBatchDelete', '确认删除选中的 {{count}} 张单据?', { count }),
      confirmText: tx('order.batchDelete', '批量删除'),
      cancelText: tc('actions.cancel', '取消'),
    });
    if (!ok) return;
    let result: { cancelled: number; failures: BatchFailure[] };
    try {
      result = await cancelMany(selected, rows, (id) => orderApi.cancel(id), errorMessage);
    } catch (e) {
      void message.error(tx('order.batchDeleteFailed', '批量删除失败: {{message}}', { message: errorMessage(e) }));
      return;
    }
    void message.success(tx('order.batchDeleted', '已删除 {{count}} 张单据', { count: result.cancelled }));
    if (result.failures.length > 0) {
      modal.warning({
        title: tx('order.batchFailuresTitle', '{{count}} 张单据未能取消', { count: result.failures.length }),
        content: (
          <ul aria-label={tx('order.batchFailuresTitle', '{{count}} 张单据未能取消', { count: result.failures.length })} style={{ paddingInlineStart: 18, margin: 0 }}>
            {result.failures.map((f) => (
              <li key={f.orderNo}>
                <code>{f.orderNo}</code>: {f.message}
              </li>
            ))}
          </ul>
        ),
      });
    }
    setSelected([]);
    list.reload();
  };

  const columns: DataColumn<WarehouseOrder>[] = [
    { title: tx('order.col.orderNo', '单号'), key: 'orderNo', render: (_, o) => <code>{o.orderNo}</code> },
    { title: def.hasTarget ? tx('order.col.sourceWarehouse', '调出仓库') : tx('order.col.warehouse', '仓库'), key: 'warehouse', render: (_, o) => <CellText text={warehouseText(o.warehouseName, o.warehouseId)} /> },
    ...(def.hasTarget
      ? [{ title: tx('order.col.targetWarehouse', '调入仓库'), key: 'target', render: (_: unknown, o: WarehouseOrder) => <CellText text={warehouseText(o.targetWarehouseName, o.targetWarehouseId)} /> }]
      : []),
    { title: tx('order.col.totalQuantity', '数量'), key: 'qty', align: 'right', render: (_, o) => (o.totalQuantity == null ? '-' : formatQty(o.totalQuantity)) },
    { title: tx('order.col.status', '状态'), key: 'status', render: (_, o) => <StatusChip value={o.status} table={kOrderStatuses} ns={kWarehouseNs} /> },
    { title: tx('order.col.effectiveAt', '生效时间'), key: 'effectiveAt', render: (_, o) => formatDateTime(o.effectiveAt, '-') },
    {
      title: tc('columns.actions', '操作'),
      key: 'actions',
      pinRight: true,
      render: (_, o) => (
        <Space size={4} wrap>
          <Button size="small" type="text" icon={<EyeOutlined />} aria-label={tx('order.view', '查看')} onClick={() => setViewing(o)} />
          {orderRowActions(o.status, kind).map(({ action, permission }) => (
            <CanButton
              key={action}
              action={permission}
              size="small"
              type={action === 'cancel' || action === 'reject' ? 'text' : 'link'}
              danger={action === 'cancel' || action === 'reject'}
              disabled={busyRow != null}
              loading={busyRow === o.id}
              onClick={() => void runRow(o, action)}
            >
              {actionLabel(action, tx)}
            </CanButton>
          ))}
        </Space>
      ),
    },
  ];

  const filtered = !!search || !!status;
  const newLabel = tx('order.newBtn', '新建{{title}}', { title });
  const empty = filtered ? (
    <div style={{ padding: 24 }}>
      <div>{tx('order.emptyFiltered', '没有符合条件的单据')}</div>
      <Button style={{ marginTop: 8 }} onClick={clearFilters}>
        {tx('order.clearFilters', '清空筛选')}
      </Button>
    </div>
  ) : (
    <div style={{ padding: 24 }}>
      <div style={{ fontWeight: 600 }}>{tx('order.emptyInitial', '还没有{{title}}', { title })}</div>
      <div style={{ color: 'var(--frame-muted, #5E6C79)', margin: '4px 0 8px' }}>{tx('order.emptyInitialDesc', '点击右上角新建按钮,开始管理出入库流程。')}</div>
      <CanButton action="warehouse.edit" whenDenied="hide" type="primary" onClick={() => setCreating(true)}>
        {newLabel}
      </CanButton>
    </div>
  );

  return (
    <div>
      <PageHeader
        title={title}
        actions={
          <>
            <Button icon={<ReloadOutlined />} onClick={list.reload} loading={list.loading}>
              {tc('actions.refresh', '刷新')}
            </Button>
            <CanButton action="warehouse.export" icon={<DownloadOutlined />} loading={exporting} onClick={() => void exportList()}>
              {tx('order.io.export', '导出')}
            </CanButton>
            <CanButton action="warehouse.import" icon={<UploadOutlined />} onClick={() => setImporting(true)}>
              {tx('order.io.import', '导入')}
            </CanButton>
            <CanButton action="warehouse.edit" whenDenied="hide" type="primary" icon={<PlusOutlined />} onClick={() => setCreating(true)}>
              {newLabel}
            </CanButton>
          </>
        }
      />
      <Space wrap style={{ marginBottom: 12 }}>
        <Input
          allowClear
          style={{ width: 240 }}
          aria-label={tx('order.searchPlaceholder', '搜索单号')}
          placeholder={tx('order.searchPlaceholder', '搜索单号')}
          value={searchText}
          onChange={(e) => setSearchText(e.target.value)}
          onPressEnter={applySearch}
        />
        <Select
          allowClear
          style={{ width: 140 }}
          aria-label={tx('order.statusPlaceholder', '状态')}
          placeholder={tx('order.statusPlaceholder', '状态')}
          value={status}
          options={optionsOf(kOrderStatuses, (k, d) => tx(k, d))}
          onChange={(v: string | undefined) => setStatus(v)}
        />
        <Button type="primary" onClick={applySearch}>
          {tx('order.search', '搜索')}
        </Button>
        {selected.length > 0 ? (
          <>
            <span>{tx('order.selected', '已选 {{count}} 项', { count: selected.length })}</span>
            <CanButton action="warehouse.edit" danger onClick={() => void batchCancel()}>
              {tx('order.batchDelete', '批量删除')}
            </CanButton>
          </>
        ) : null}
      </Space>
      <LoadErrorBanner error={list.error} />
      <DataTable<WarehouseOrder>
        rowKey="id"
        size="middle"
        columns={columns}
        dataSource={rows}
        loading={list.loading}
        pagination={false}
        rowSelection={{ selectedRowKeys: selected, onChange: (keys) => setSelected(keys.map(String)) }}
        locale={{ emptyText: empty }}
      />
      {creating ? (
        <CreateOrderDialog
          kind={kind}
          title={title}
          onClose={() => setCreating(false)}
          onChanged={list.reload}
          canDirect={can('warehouse.edit') && can('warehouse.approve') && can('warehouse.act')}
        />
      ) : null}
      {importing ? <OrderImportDialog kind={kind} title={title} onClose={() => setImporting(false)} onImported={list.reload} /> : null}
      {viewing ? <OrderDetailDialog kind={kind} title={title} order={viewing} onClose={() => setViewing(null)} /> : null}
    </div>
  );
}

/** The order that a direct completion left half-way: a second "创建" carries on with it. */
interface Unfinished {
  id: string;
  orderNo: string;
}

function CreateOrderDialog({ kind, title, onClose, onChanged, canDirect }: { kind: OrderKind; title: string; onClose: () => void; onChanged: () => void; canDirect: boolean }) {
  const def = kOrderKinds[kind];
  const { tx, tc } = useWarehouseTexts();
  const { message } = AntApp.useApp();
  const [warehouseId, setWarehouseId] = useState<string | null>(null);
  const [targetId, setTargetId] = useState<string | null>(null);
  const [mode, setMode] = useState<'normal' | 'directComplete'>('normal');
  const [effectiveAt, setEffectiveAt] = useState<Dayjs | null>(null);
  const [remark, setRemark] = useState('');
  const [lines, setLines] = useState<DraftLine[]>(() => [newLine()]);
  const [busy, setBusy] = useState(false);
  const [unfinished, setUnfinished] = useState<Unfinished | null>(null);
  const [available, setAvailable] = useState<Record<string, number | null>>({});

  // Available stock of every SKU of the lines in the source warehouse, asked again whenever the
  // warehouse or the set of SKUs changes; answers for an older combination are dropped.
  const skuKey = [...new Set(lines.map((l) => l.skuId).filter((s): s is string => !!s))].sort().join(',');
  useEffect(() => {
    if (!def.hasTarget) return;
    setAvailable({});
    if (!warehouseId || !skuKey) return;
    let current = true;
    for (const sku of skuKey.split(',')) {
      orderApi.stockOf(sku).then(
        (r) => current && setAvailable((m) => ({ ...m, [sku]: availableIn(r.byWarehouse, warehouseId) })),
        () => current && setAvailable((m) => ({ ...m, [sku]: null })),
      );
    }
    return () => {
      current = false;
    };
  }, [def.hasTarget, warehouseId, skuKey]);

  const setLine = (i: number, patch: Partial<DraftLine>) => setLines((ls) => ls.map((l, j) => (j === i ? { ...l, ...patch } : l)));

  /** Carries an order on towards completed; false (and the order kept for the next try) when a step fails. */
  const finishDirect = async (order: Unfinished): Promise<boolean> => {
    try {
      const now = await orderApi.get(order.id);
      const steps = remainingDirectSteps(now.status);
      if (steps == null) throw new Error(tx('order.directStopped', '单据 {{no}} 已是「{{status}}」,无法继续', { no: order.orderNo, status: now.status }));
      for (const step of steps) {
        if (step === 'complete') await orderApi.complete(order.id);
        else await orderApi.transition(order.id, step);
      }
      return true;
    } catch (e) {
      setUnfinished(order);
      void message.error(tx('order.directFailed', '直接完成: {{message}}', { message: errorMessage(e) }));
      onChanged();
      return false;
    }
  };

  const submit = async () => {
    if (busy) return;
    if (unfinished) {
      setBusy(true);
      const done = await finishDirect(unfinished);
      setBusy(false);
      if (done) {
        void message.success(tx('order.created', '创建成功'));
        onClose();
        onChanged();
      }
      return;
    }
    if (!warehouseId) return void message.error(tx('order.selectWarehouse', '请选择仓库'));
    if (def.hasTarget && !targetId) return void message.error(tx('order.selectTargetWarehouse', '请选择目标仓库'));
    const badCosts = badUnitCosts(lines);
    if (badCosts.length > 0) return void message.error(tx('order.badUnitCost', '第 {{rows}} 行的单位成本不是数字', { rows: badCosts.join(', ') }));
    const items = linesToSend(lines, kind);
    if (items.length === 0) return void message.error(tx('order.needLine', '至少需要一条有效明细行(SKU + 数量)'));
    const notes = remark.trim();
    const body = {
      kind,
      warehouseId,
      ...(def.hasTarget ? { targetWarehouseId: targetId } : {}),
      ...(notes ? { notes } : {}),
      ...(effectiveAt ? { effectiveAt: effectiveAt.toISOString() } : {}),
      items,
    };
    setBusy(true);
    try {
      let created: WarehouseOrder;
      try {
        created = await orderApi.create(body);
      } catch (e) {
        void message.error(tx('order.createFailed', '创建失败: {{message}}', { message: errorMessage(e) }));
        return;
      }
      if (def.hasTarget && mode === 'directComplete' && created?.id) {
        if (!(await finishDirect({ id: created.id, orderNo: created.orderNo }))) return;
      }
      void message.success(tx('order.created', '创建成功'));
      onClose();
      onChanged();
    } finally {
      setBusy(false);
    }
  };

  const lineColumns = [
    { key: 'sku', label: 'SKU', width: 240 },
    { key: 'shelf', label: tx('order.line.shelf', '库位'), width: 160 },
    ...(def.hasTarget ? [{ key: 'available', label: tx('order.line.available', '可用库存'), width: 90 }] : []),
    ...(def.hasDirection ? [{ key: 'direction', label: tx('order.line.direction', '方向'), width: 90 }] : []),
    { key: 'quantity', label: tx('order.line.quantity', '数量'), width: 100 },
    { key: 'unitCost', label: tx('order.line.unitCost', '单位成本'), width: 110 },
    { key: 'remark', label: tx('order.line.remark', '备注') },
  ];
  const locked = unfinished != null;

  return (
    <Modal open title={tx('order.createTitle', '新建{{title}}', { title })} width={1100} footer={null} onCancel={onClose} destroyOnHidden>
      {unfinished ? (
        <Alert
          type="warning"
          showIcon
          style={{ marginBottom: 12 }}
          message={tx('order.directResume', '单据 {{no}} 已创建但未完成;再次点击「创建」将继续完成这张单据,不会新建单据。', { no: unfinished.orderNo })}
        />
      ) : null}
      <DocumentForm<DraftLine>
        title={tx('order.docTitle', '{{title}}明细', { title })}
        readOnly={locked}
        headerContent={
          <>
            <WarehousePicker
              label={def.hasTarget ? tx('order.field.sourceWarehouse', '调出仓库') : tx('order.field.warehouse', '仓库')}
              isRequired
              isDisabled={locked}
              value={warehouseId}
              onChange={(id) => {
                setWarehouseId(id);
                // Shelves belong to one warehouse: a change of warehouse clears them.
                setLines((ls) => ls.map((l) => ({ ...l, shelfId: null })));
              }}
            />
            {def.hasTarget ? (
              <>
                <WarehousePicker label={tx('order.field.targetWarehouse', '调入仓库')} isRequired isDisabled={locked} value={targetId} onChange={setTargetId} />
                <Form.Item label={tx('order.field.operationType', '操作类型')}>
                  <Radio.Group
                    disabled={locked}
                    value={mode}
                    onChange={(e) => setMode(e.target.value as 'normal' | 'directComplete')}
                    options={[
                      { value: 'normal', label: tx('order.operation.normal', '提交') },
                      { value: 'directComplete', label: tx('order.operation.directComplete', '直接完成'), disabled: !canDirect },
                    ]}
                  />
                </Form.Item>
              </>
            ) : null}
            <Form.Item label={tx('order.field.effectiveAt', '生效时间')}>
              <DatePicker showTime disabled={locked} aria-label={tx('order.field.effectiveAt', '生效时间')} value={effectiveAt} onChange={(v) => setEffectiveAt(v)} style={{ width: '100%' }} />
            </Form.Item>
            <Form.Item label={tx('order.field.remark', '备注')}>
              <Input disabled={locked} aria-label={tx('order.field.remark', '备注')} value={remark} onChange={(e) => setRemark(e.target.value)} />
            </Form.Item>
          </>
        }
        lineColumns={lineColumns}
        lines={lines}
        onLinesChange={setLines}
        addLineFactory={newLine}
        renderLine={(l, i) => {
          const n = i + 1;
          const avail = l.skuId ? available[l.skuId] : undefined;
          const short = avail != null && avail < (readNumber(l.quantity) ?? 0);
          return [
            <SkuPicker key="sku" label={undefined} placeholder={tx('order.line.skuPlaceholder', '选择 SKU')} isDisabled={locked} value={l.skuId} onChange={(id) => setLine(i, { skuId: id })} />,
            <ShelfPicker key="shelf" label={undefined} warehouseId={warehouseId} isDisabled={locked} value={l.shelfId} onChange={(id) => setLine(i, { shelfId: id })} />,
            ...(def.hasTarget
              ? [
                  <span key="available" data-testid={`available-${n}`} data-short={short} style={{ color: short ? kDanger : undefined }}>
                    {avail == null ? '-' : formatQty(avail)}
                  </span>,
                ]
              : []),
            ...(def.hasDirection
              ? [
                  <Select
                    key="direction"
                    size="small"
                    disabled={locked}
                    aria-label={`${tx('order.line.direction', '方向')} ${n}`}
                    value={l.direction}
                    onChange={(v: 'out' | 'in') => setLine(i, { direction: v })}
                    options={[
                      { value: 'out', label: tx('order.direction.out', '出') },
                      { value: 'in', label: tx('order.direction.in', '入') },
                    ]}
                  />,
                ]
              : []),
            <Input key="quantity" size="small" inputMode="numeric" disabled={locked} aria-label={`${tx('order.line.quantity', '数量')} ${n}`} value={l.quantity} onChange={(e) => setLine(i, { quantity: e.target.value })} />,
            <Input key="unitCost" size="small" inputMode="decimal" disabled={locked} aria-label={`${tx('order.line.unitCost', '单位成本')} ${n}`} value={l.unitCost} onChange={(e) => setLine(i, { unitCost: e.target.value })} />,
            <Input key="remark" size="small" disabled={locked} aria-label={`${tx('order.line.remark', '备注')} ${n}`} value={l.remark} onChange={(e) => setLine(i, { remark: e.target.value })} />,
          ];
        }}
        footerContent={<strong>{tx('order.totalQuantity', '合计数量:{{count}}', { count: totalQuantity(lines) })}</strong>}
        secondaryActions={<Button onClick={onClose}>{tc('actions.cancel', '取消')}</Button>}
        primaryActions={
          <Button type="primary" loading={busy} onClick={() => void submit()}>
            {tx('order.create', '创建')}
          </Button>
        }
      />
    </Modal>
  );
}

function OrderDetailDialog({ kind, title, order, onClose }: { kind: OrderKind; title: string; order: WarehouseOrder; onClose: () => void }) {
  const def = kOrderKinds[kind];
  const { tx, tc } = useWarehouseTexts();
  const detail = useLoaded<WarehouseOrder | null>(() => orderApi.get(order.id), null, [order.id]);
  const o = detail.value ?? order;
  const items = (detail.value?.items ?? []).map((l, index) => ({ ...l, index }));
  const lineColumns: DataColumn<(typeof items)[number]>[] = [
    { title: 'SKU', key: 'sku', render: (_, l) => <code>{l.sku || shortId(l.skuId)}</code> },
    { title: tx('order.line.name', '名称'), key: 'name', render: (_, l) => <CellText text={l.skuName} /> },
    { title: tx('order.line.shelf', '库位'), key: 'shelf', render: (_, l) => l.shelfCode || '-' },
    ...(def.hasDirection
      ? [{ title: tx('order.line.direction', '方向'), key: 'direction', render: (_: unknown, l: { direction?: string | null }) => (l.direction === 'in' ? tx('order.direction.in', '入') : tx('order.direction.out', '出')) }]
      : []),
    { title: tx('order.line.quantity', '数量'), key: 'qty', align: 'right', render: (_, l) => formatQty(l.quantity) },
    { title: tx('order.line.unitCost', '单位成本'), key: 'cost', align: 'right', render: (_, l) => (l.unitCost == null ? '-' : String(l.unitCost)) },
    { title: tx('order.line.remark', '备注'), key: 'notes', render: (_, l) => <CellText text={l.notes} /> },
  ];
  return (
    <Modal
      open
      width={860}
      title={`${tx('order.detailTitle', '{{title}}详情', { title })} — ${order.orderNo}`}
      onCancel={onClose}
      footer={<Button onClick={onClose}>{tc('actions.close', '关闭')}</Button>}
    >
      <Descriptions size="small" column={2} bordered>
        <Descriptions.Item label={tx('order.col.orderNo', '单号')}>
          <code>{o.orderNo}</code>
        </Descriptions.Item>
        <Descriptions.Item label={tx('order.col.warehouse', '仓库')}>{o.warehouseName || o.warehouseId}</Descriptions.Item>
        {def.hasTarget ? <Descriptions.Item label={tx('order.col.target', '目标仓')}>{o.targetWarehouseName || o.targetWarehouseId || '-'}</Descriptions.Item> : null}
        <Descriptions.Item label={tx('order.col.totalQuantity', '数量')}>{o.totalQuantity == null ? '-' : formatQty(o.totalQuantity)}</Descriptions.Item>
        <Descriptions.Item label={tx('order.col.status', '状态')}>
          <StatusChip value={o.status} table={kOrderStatuses} ns={kWarehouseNs} />
        </Descriptions.Item>
        <Descriptions.Item label={tx('order.col.effectiveAt', '生效时间')}>{formatDateTime(o.effectiveAt, '-')}</Descriptions.Item>
        <Descriptions.Item label={tx('order.col.createdAt', '创建时间')}>{formatDateTime(o.createdAt, '-')}</Descriptions.Item>
        <Descriptions.Item label={tx('order.col.remark', '备注')}>{o.remark || '-'}</Descriptions.Item>
      </Descriptions>
      <h3 style={{ fontSize: 15, margin: '16px 0 8px' }}>{tx('order.lines', '明细')}</h3>
      <LoadErrorBanner error={detail.error} />
      <DataTable
        aria-label={tx('order.lines', '明细')}
        size="small"
        rowKey="index"
        loading={detail.loading}
        columns={lineColumns}
        dataSource={items}
        pagination={false}
      />
    </Modal>
  );
}

// One route per kind; the route table takes components without props.
export const InboundOrdersScreen = () => <WarehouseOrdersScreen kind="in" />;
export const OutboundOrdersScreen = () => <WarehouseOrdersScreen kind="out" />;
export const TransferOrdersScreen = () => <WarehouseOrdersScreen kind="transfer" />;
export const DispatchOrdersScreen = () => <WarehouseOrdersScreen kind="dispatch" />;
export const ExchangeOrdersScreen = () => <WarehouseOrdersScreen kind="exchange" />;
