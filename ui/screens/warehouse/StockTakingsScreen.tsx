// "/stock-takings": counts of a warehouse against its books. The server snapshots the book figures
// and books the differences on completion; this screen creates, counts and moves the takings on.
import { PlusOutlined, ReloadOutlined } from '@ant-design/icons';
import { App as AntApp, Button, Form, Input, InputNumber, Modal, Select, Space, Tag } from 'antd';
import { useEffect, useRef, useState } from 'react';
import { toRows } from '../../core/api';
import { CanButton } from '../../core/components/CanButton';
import { CellText, DataTable, type DataColumn } from '../../core/components/DataTable';
import { PageHeader } from '../../core/components/PageHeader';
import { StatusChip } from '../../core/components/StatusChip';
import { confirmDialog } from '../../core/components/dialogs';
import { WarehousePicker } from '../../core/components/pickers';
import { formatDate, formatQty, shortId } from '../../core/format';
import { errorMessage } from '../../core/hooks/useAction';
import { LoadErrorBanner } from '../../core/hooks/usePagedList';
import { useLoaded } from '../../core/hooks/useLoaded';
import { takingApi } from './api';
import { MultiShelfPicker, MultiSkuPicker } from './multiPickers';
import { countedItems, difference, mergeReloaded, takingLinesOf } from './orderModel';
import { kTakingScopes, kTakingStatuses, kWarehouseNs, optionsOf } from './statuses';
import { useWarehouseTexts } from './texts';
import type { StockTaking, StockTakingLine } from './types';

const kOpen = new Set(['draft', 'counting', 'reviewing']);

export function StockTakingsScreen() {
  const { tx, tc } = useWarehouseTexts();
  const { message } = AntApp.useApp();
  const [status, setStatus] = useState<string | undefined>();
  const [creating, setCreating] = useState(false);
  const [counting, setCounting] = useState<StockTaking | null>(null);
  const [busyRow, setBusyRow] = useState<string | null>(null);
  const list = useLoaded<StockTaking[]>(async () => toRows<StockTaking>(await takingApi.list(status)), [], [status]);

  const act = async (t: StockTaking, send: () => Promise<unknown>, success: string, failure: string) => {
    setBusyRow(t.id);
    try {
      await send();
      void message.success(success);
      list.reload();
    } catch (e) {
      void message.error(`${failure}: ${errorMessage(e)}`);
    } finally {
      setBusyRow(null);
    }
  };

  const start = (t: StockTaking) => act(t, () => takingApi.start(t.id), tx('stockTaking.started', '盘点已开始'), tx('stockTaking.startFailed', '开始盘点失败'));

  const complete = async (t: StockTaking) => {
    const ok = await confirmDialog({
      kind: 'destructive',
      title: tx('stockTaking.confirmCompleteTitle', '完成盘点单将调整库存'),
      message: tx('stockTaking.confirmComplete', '确认完成盘点单 {{no}}?', { no: t.takingNo }),
      detail: tx('stockTaking.confirmCompleteDetail', '完成动作会根据差异调整库存账目,且不可撤销。请确认所有差异已核对。'),
      confirmText: tx('stockTaking.actionComplete', '完成盘点'),
      cancelText: tc('actions.cancel', '取消'),
    });
    if (ok) await act(t, () => takingApi.complete(t.id), tx('stockTaking.completed', '盘点已完成,库存已按差异调整'), tx('stockTaking.completeFailed', '完成盘点失败'));
  };

  const cancel = async (t: StockTaking) => {
    const ok = await confirmDialog({
      kind: 'warn',
      title: tx('stockTaking.confirmCancelTitle', '取消盘点单?'),
      message: tx('stockTaking.confirmCancel', '确认取消盘点单 {{no}}?', { no: t.takingNo }),
      confirmText: tx('stockTaking.actionCancel', '取消盘点'),
      cancelText: tc('actions.cancel', '取消'),
    });
    if (ok) await act(t, () => takingApi.cancel(t.id), tx('stockTaking.cancelled', '盘点单已取消'), tx('stockTaking.cancelFailed', '取消盘点失败'));
  };

  const columns: DataColumn<StockTaking>[] = [
    { title: tx('stockTaking.col.takingNo', '盘点单号'), key: 'no', render: (_, t) => <code>{t.takingNo}</code> },
    { title: tx('stockTaking.col.warehouse', '仓库'), key: 'warehouse', render: (_, t) => <CellText text={t.warehouseName || shortId(t.warehouseId)} /> },
    { title: tx('stockTaking.col.scope', '范围'), key: 'scope', render: (_, t) => <StatusChip value={t.scope} table={kTakingScopes} ns={kWarehouseNs} /> },
    { title: tx('stockTaking.col.totalSkus', 'SKU 数'), key: 'total', align: 'right', render: (_, t) => (t.totalSkus == null ? '-' : formatQty(t.totalSkus)) },
    { title: tx('stockTaking.col.countedSkus', '已盘 SKU'), key: 'counted', align: 'right', render: (_, t) => (t.countedSkus == null ? '-' : formatQty(t.countedSkus)) },
    {
      title: tx('stockTaking.col.variance', '差异'),
      key: 'variance',
      align: 'right',
      render: (_, t) => (t.varianceCount == null ? '-' : t.varianceCount > 0 ? <Tag color="warning">{t.varianceCount}</Tag> : String(t.varianceCount)),
    },
    { title: tx('stockTaking.col.status', '状态'), key: 'status', render: (_, t) => <StatusChip value={t.status} table={kTakingStatuses} ns={kWarehouseNs} /> },
    { title: tx('stockTaking.col.createdAt', '创建日期'), key: 'createdAt', render: (_, t) => formatDate(t.createdAt, '-') },
    {
      title: tc('columns.actions', '操作'),
      key: 'actions',
      pinRight: true,
      render: (_, t) => (
        <Space size={4} wrap>
          {t.status === 'draft' ? (
            <CanButton action="warehouse.edit" size="small" type="link" disabled={busyRow != null} onClick={() => void start(t)}>
              {tx('stockTaking.actionStart', '开始盘点')}
            </CanButton>
          ) : null}
          {kOpen.has(t.status) ? (
            <CanButton action="warehouse.edit" size="small" type="link" disabled={busyRow != null} onClick={() => setCounting(t)}>
              {tx('stockTaking.actionCount', '录入盘点')}
            </CanButton>
          ) : null}
          {t.status === 'reviewing' ? (
            <CanButton action="warehouse.act" size="small" type="link" disabled={busyRow != null} onClick={() => void complete(t)}>
              {tx('stockTaking.actionComplete', '完成盘点')}
            </CanButton>
          ) : null}
          {kOpen.has(t.status) ? (
            <CanButton action="warehouse.edit" size="small" type="text" danger disabled={busyRow != null} onClick={() => void cancel(t)}>
              {tx('stockTaking.actionCancel', '取消盘点')}
            </CanButton>
          ) : null}
        </Space>
      ),
    },
  ];

  return (
    <div>
      <PageHeader
        title={tx('stockTaking.title', '库存盘点')}
        actions={
          <>
            <Button icon={<ReloadOutlined />} onClick={list.reload} loading={list.loading}>
              {tc('actions.refresh', '刷新')}
            </Button>
            <CanButton action="warehouse.edit" whenDenied="hide" type="primary" icon={<PlusOutlined />} onClick={() => setCreating(true)}>
              {tx('stockTaking.newBtn', '新建盘点单')}
            </CanButton>
          </>
        }
      />
      <Space wrap style={{ marginBottom: 12 }}>
        <Select
          allowClear
          style={{ width: 160 }}
          aria-label={tx('stockTaking.statusPlaceholder', '全部状态')}
          placeholder={tx('stockTaking.statusPlaceholder', '全部状态')}
          value={status}
          options={optionsOf(kTakingStatuses, (k, d) => tx(k, d))}
          onChange={(v: string | undefined) => setStatus(v)}
        />
      </Space>
      <LoadErrorBanner error={list.error} />
      <DataTable<StockTaking>
        rowKey="id"
        size="middle"
        columns={columns}
        dataSource={list.value}
        loading={list.loading}
        pagination={false}
        locale={{ emptyText: tx('stockTaking.empty', '还没有盘点单') }}
      />
      {creating ? (
        <CreateTakingDialog
          onClose={() => setCreating(false)}
          onCreated={() => {
            setCreating(false);
            list.reload();
          }}
        />
      ) : null}
      {counting ? (
        <CountDialog
          taking={counting}
          onClose={() => setCounting(null)}
          onSaved={() => {
            setCounting(null);
            list.reload();
          }}
        />
      ) : null}
    </div>
  );
}

function CreateTakingDialog({ onClose, onCreated }: { onClose: () => void; onCreated: () => void }) {
  const { tx, tc } = useWarehouseTexts();
  const { message } = AntApp.useApp();
  const [warehouseId, setWarehouseId] = useState<string | null>(null);
  const [scope, setScope] = useState('full');
  const [shelfIds, setShelfIds] = useState<string[]>([]);
  const [skuIds, setSkuIds] = useState<string[]>([]);
  const [remark, setRemark] = useState('');
  const [busy, setBusy] = useState(false);

  const submit = async () => {
    if (!warehouseId) return void message.error(tx('stockTaking.selectWarehouse', '请选择仓库'));
    if (scope === 'shelf' && shelfIds.length === 0) return void message.error(tx('stockTaking.selectShelves', '请选择要盘点的库位'));
    if (scope === 'sku_subset' && skuIds.length === 0) return void message.error(tx('stockTaking.selectSkus', '请选择要盘点的 SKU'));
    const notes = remark.trim();
    setBusy(true);
    try {
      await takingApi.create({
        warehouseId,
        scope,
        ...(scope === 'shelf' ? { shelfIds } : {}),
        ...(scope === 'sku_subset' ? { skuIds } : {}),
        ...(notes ? { notes } : {}),
      });
      void message.success(tx('stockTaking.created', '盘点单已创建'));
      onCreated();
    } catch (e) {
      void message.error(`${tx('stockTaking.createFailed', '创建盘点单失败')}: ${errorMessage(e)}`);
    } finally {
      setBusy(false);
    }
  };

  return (
    <Modal
      open
      title={tx('stockTaking.modal.create', '新建盘点单')}
      okText={tx('stockTaking.modal.createBtn', '创建')}
      cancelText={tc('actions.cancel', '取消')}
      confirmLoading={busy}
      onOk={() => void submit()}
      onCancel={onClose}
    >
      <Form layout="vertical">
        <WarehousePicker
          label={tx('stockTaking.modal.warehouse', '仓库')}
          isRequired
          value={warehouseId}
          onChange={(id) => {
            setWarehouseId(id);
            setShelfIds([]);
          }}
        />
        <Form.Item label={tx('stockTaking.modal.scope', '盘点范围')}>
          <Select aria-label={tx('stockTaking.modal.scope', '盘点范围')} value={scope} onChange={setScope} options={optionsOf(kTakingScopes, (k, d) => tx(k, d))} />
        </Form.Item>
        {scope === 'shelf' ? <MultiShelfPicker label={tx('stockTaking.modal.shelves', '库位')} isRequired warehouseId={warehouseId} value={shelfIds} onChange={setShelfIds} /> : null}
        {scope === 'sku_subset' ? <MultiSkuPicker label={tx('stockTaking.modal.skus', 'SKU')} isRequired placeholder={tx('stockTaking.modal.skusPlaceholder', '搜索 SKU / 产品名')} value={skuIds} onChange={setSkuIds} /> : null}
        <Form.Item label={tx('stockTaking.modal.remark', '备注')}>
          <Input.TextArea aria-label={tx('stockTaking.modal.remark', '备注')} autoSize={{ minRows: 2, maxRows: 4 }} value={remark} onChange={(e) => setRemark(e.target.value)} />
        </Form.Item>
      </Form>
    </Modal>
  );
}

function VarianceChip({ value }: { value: number | null }) {
  if (value == null) return <span>-</span>;
  if (value === 0) return <Tag color="success">0</Tag>;
  return <Tag color={value > 0 ? 'var(--corvex-primary, #386B5A)' : 'error'}>{value > 0 ? `+${value}` : String(value)}</Tag>;
}

function CountDialog({ taking, onClose, onSaved }: { taking: StockTaking; onClose: () => void; onSaved: () => void }) {
  const { tx, tc } = useWarehouseTexts();
  const { message } = AntApp.useApp();
  const [lines, setLines] = useState<StockTakingLine[]>([]);
  const [loading, setLoading] = useState(true);
  const [saving, setSaving] = useState(false);
  // Lines whose count was typed here and not yet submitted: a reload of book figures keeps them.
  const dirty = useRef(new Set<string>());

  useEffect(() => {
    let current = true;
    takingApi.get(taking.id).then(
      (reply) => {
        if (!current) return;
        setLines(takingLinesOf(reply));
        setLoading(false);
      },
      (e: unknown) => {
        if (!current) return;
        setLoading(false);
        void message.error(`load items failed: ${errorMessage(e)}`);
      },
    );
    return () => {
      current = false;
    };
  }, [taking.id, message]);

  const reload = async () => {
    setLoading(true);
    try {
      const reply = await takingApi.loadInventory(taking.id);
      setLines((cur) => mergeReloaded(takingLinesOf(reply), cur, dirty.current));
      void message.success(tx('stockTaking.reloaded', '账面数量已刷新'));
    } catch (e) {
      void message.error(`reload failed: ${errorMessage(e)}`);
    } finally {
      setLoading(false);
    }
  };

  const items = countedItems(lines);
  const save = async () => {
    if (items.length === 0) return;
    setSaving(true);
    try {
      await takingApi.submitCount(taking.id, items);
      void message.success(tx('stockTaking.countSaved', '盘点数量已保存'));
      onSaved();
    } catch (e) {
      void message.error(`${tx('stockTaking.saveCountFailed', '保存盘点数量失败')}: ${errorMessage(e)}`);
    } finally {
      setSaving(false);
    }
  };

  const setCount = (id: string, v: number | null) => {
    dirty.current.add(id);
    setLines((ls) => ls.map((l) => (l.id === id ? { ...l, countedQty: v } : l)));
  };

  const columns: DataColumn<StockTakingLine>[] = [
    { title: tx('stockTaking.countCol.sku', 'SKU'), key: 'sku', render: (_, l) => <code>{l.sku || shortId(l.skuId)}</code> },
    { title: tx('stockTaking.countCol.name', '品名'), key: 'name', render: (_, l) => <CellText text={l.skuName} /> },
    ...(lines.some((l) => l.shelfCode) ? [{ title: tx('stockTaking.countCol.shelf', '库位'), key: 'shelf', render: (_: unknown, l: StockTakingLine) => l.shelfCode || '-' }] : []),
    { title: tx('stockTaking.countCol.systemQty', '账面数量'), key: 'book', align: 'right', render: (_, l) => formatQty(l.bookQty) },
    {
      title: tx('stockTaking.countCol.countedQty', '实盘数量'),
      key: 'counted',
      render: (_, l) => (
        <InputNumber
          size="small"
          min={0}
          precision={0}
          aria-label={`${tx('stockTaking.countCol.countedQty', '实盘数量')} ${l.sku || l.skuId}${l.shelfCode ? ' ' + l.shelfCode : ''}`}
          value={l.countedQty}
          onChange={(v) => setCount(l.id, typeof v === 'number' ? v : null)}
        />
      ),
    },
    { title: tx('stockTaking.countCol.variance', '差异'), key: 'variance', render: (_, l) => <VarianceChip value={difference(l)} /> },
  ];

  return (
    <Modal
      open
      width={900}
      title={tx('stockTaking.modal.countTitle', '录入盘点 — {{no}}', { no: taking.takingNo })}
      onCancel={onClose}
      footer={
        <Space>
          <Button icon={<ReloadOutlined />} disabled={loading} onClick={() => void reload()}>
            {tc('actions.refresh', '刷新')}
          </Button>
          <Button onClick={onClose}>{tc('actions.cancel', '取消')}</Button>
          <Button type="primary" loading={saving} disabled={loading || items.length === 0} onClick={() => void save()}>
            {tx('stockTaking.modal.saveCountBtn', '保存盘点')}
          </Button>
        </Space>
      }
    >
      <DataTable<StockTakingLine>
        aria-label={tx('stockTaking.modal.countTitle', '录入盘点 — {{no}}', { no: taking.takingNo })}
        rowKey="id"
        size="small"
        loading={loading}
        columns={columns}
        dataSource={lines}
        pagination={false}
        locale={{ emptyText: tx('stockTaking.modal.countEmpty', '没有需要盘点的 SKU') }}
      />
    </Modal>
  );
}
