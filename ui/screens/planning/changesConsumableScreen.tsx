// "/purchase/consumable": purchase orders for packing consumables. Drafts are ordered, ordered ones
// received in full (into the chosen "入库仓库", else the enterprise's default warehouse), open ones
// cancelled.
import { CloseCircleOutlined, DeleteOutlined, PlusOutlined, ReloadOutlined } from '@ant-design/icons';
import { Alert, App as AntApp, Button, DatePicker, Form, Input, Select, Space } from 'antd';
import type { Dayjs } from 'dayjs';
import { useCallback, useEffect, useMemo, useState } from 'react';
import { CanButton } from '../../core/components/CanButton';
import { DataTable, type DataColumn } from '../../core/components/DataTable';
import { confirmDialog, promptDialog } from '../../core/components/dialogs';
import { FormDialog } from '../../core/components/FormDialog';
import { PageHeader } from '../../core/components/PageHeader';
import { CurrencyPicker, SupplierPicker, WarehousePicker } from '../../core/components/pickers';
import { StatusChip } from '../../core/components/StatusChip';
import { formatAmount } from '../../core/format';
import { errorMessage } from '../../core/hooks/useAction';
import { kPurchaseNs } from '../purchase/statuses';
import { usePurchaseTexts } from '../purchase/texts';
import { consumableApi, rowsOf } from './changesApi';
import {
  consumableBody,
  consumableLabel,
  filterByText,
  kConsumableStatuses,
  recordNo,
  type Consumable,
  type ConsumableLineInput,
  type ConsumableOrder,
} from './changesModel';
import { SearchBox, useRawList, useStatusAction } from './changesShared';

let lineKey = 0;
const newLine = (): ConsumableLineInput => ({ key: ++lineKey, consumableId: null, quantity: '1', unitPrice: '0', remark: '' });

export function ConsumablePurchaseScreen() {
  const { tx, tc } = usePurchaseTexts();
  const { message } = AntApp.useApp();
  const [search, setSearch] = useState('');
  const [sentSearch, setSentSearch] = useState('');
  const [status, setStatus] = useState('');
  const [consumables, setConsumables] = useState<Consumable[]>([]);
  const [creating, setCreating] = useState(false);
  const [saving, setSaving] = useState(false);
  const [supplierId, setSupplierId] = useState<string | null>(null);
  const [currency, setCurrency] = useState('CNY');
  const [warehouseId, setWarehouseId] = useState<string | null>(null);
  const [lines, setLines] = useState<ConsumableLineInput[]>([]);

  const load = useCallback(() => {
    const body: Record<string, unknown> = {};
    if (sentSearch.trim()) body.search = sentSearch.trim();
    if (status) body.status = status;
    return consumableApi.list(body);
  }, [sentSearch, status]);
  const list = useRawList<ConsumableOrder>(load);
  const { run, busy } = useStatusAction(list.reload);
  const searchNow = () => {
    if (search === sentSearch) void list.reload();
    else setSentSearch(search);
  };

  // The consumables are read together with the list.
  useEffect(() => {
    let live = true;
    consumableApi
      .consumables()
      .then((reply) => live && reply.ok && setConsumables(rowsOf<Consumable>(reply)))
      .catch(() => undefined);
    return () => {
      live = false;
    };
  }, [list.rows]);

  const shown = useMemo(() => filterByText(list.rows, search, ['orderNo', 'supplierName']), [list.rows, search]);

  const receive = async (r: ConsumableOrder) => {
    const ok = await confirmDialog({
      kind: 'destructive',
      title: tx('poConsumable.receiveTitle', '确认收货?'),
      message: tx('poConsumable.receiveMessage', '确认 {{no}} 全部入库?', { no: r.orderNo || r.id }),
      detail: tx('poConsumable.receiveDetail', '收货后该耗材采购单状态不可回退。'),
      confirmText: tx('poConsumable.receiveConfirm', '完成'),
    });
    if (!ok) return;
    await run('receive', () => consumableApi.act(r.id, 'receive', {}));
  };
  const cancel = async (r: ConsumableOrder) => {
    const ok = await confirmDialog({
      kind: 'warn',
      title: tx('poConsumable.cancelTitle', '取消耗材采购单?'),
      message: tx('poConsumable.cancelMessage', '确认取消 {{no}}?', { no: r.orderNo || r.id }),
      confirmText: tx('poConsumable.cancel', '取消'),
    });
    if (!ok) return;
    const reason = await promptDialog({ title: tx('poConsumable.cancelReason', '取消原因(可选)') });
    if (reason === undefined) return;
    await run('cancel', () => consumableApi.act(r.id, 'cancel', { reason }));
  };

  const openCreate = () => {
    setSupplierId(null);
    setCurrency('CNY');
    setWarehouseId(null);
    setLines([newLine()]);
    setCreating(true);
  };
  const setLine = (key: number, patch: Partial<ConsumableLineInput>) =>
    setLines((ls) => ls.map((l) => (l.key === key ? { ...l, ...patch } : l)));

  const create = async (values: Record<string, unknown>) => {
    const date = values.expectedDate as Dayjs | null | undefined;
    const built = consumableBody(
      { supplierId, currency, warehouseId, expectedDate: date ? date.format('YYYY-MM-DD') : null, remark: values.remark },
      lines,
    );
    if (built.error) {
      void message.error(
        built.error === 'needSupplier' ? tx('poConsumable.needSupplier', '请选择供应商') : tx('poConsumable.needLine', '至少添加一个辅料项'),
      );
      return;
    }
    setSaving(true);
    try {
      const reply = await consumableApi.create(built.body);
      if (!reply.ok) {
        void message.error(`${tx('poConsumable.saveFailed', '保存失败')}: ${reply.status} ${reply.text}`);
        return;
      }
      void message.success(tx('poConsumable.created', '辅料采购单已创建'));
      setCreating(false);
      await list.reload();
    } catch (e) {
      void message.error(`${tx('poConsumable.saveFailed', '保存失败')}: ${errorMessage(e)}`);
    } finally {
      setSaving(false);
    }
  };

  const columns: DataColumn<ConsumableOrder>[] = [
    { title: tx('poConsumable.col.no', '单号'), key: 'no', render: (_, r) => recordNo(r.orderNo, r.id) },
    { title: tx('poConsumable.col.supplier', '供应商'), key: 'supplier', render: (_, r) => r.supplierName || '-' },
    { title: tx('poConsumable.col.items', '辅料项'), key: 'items', render: (_, r) => String(r.itemCount ?? 0) },
    { title: tx('poConsumable.col.amount', '金额'), key: 'amount', render: (_, r) => `${formatAmount(r.totalAmount ?? 0)} ${r.currency ?? ''}`.trim() },
    { title: tx('poConsumable.col.status', '状态'), dataIndex: 'status', render: (v?: string | null) => <StatusChip value={v} table={kConsumableStatuses} ns={kPurchaseNs} /> },
    { title: tx('poConsumable.col.expected', '期望日期'), key: 'expected', render: (_, r) => (r.expectedDate ? r.expectedDate.slice(0, 10) : '-') },
    {
      title: tc('columns.actions', '操作'),
      key: 'actions',
      pinRight: true,
      render: (_, r) => (
        <Space size="small">
          {r.status === 'draft' ? (
            <CanButton action="purchase.edit" size="small" type="link" disabled={busy} onClick={() => void run('order', () => consumableApi.act(r.id, 'order', {}))}>
              {tx('poConsumable.order', '下单')}
            </CanButton>
          ) : null}
          {r.status === 'ordered' ? (
            <CanButton action="purchase.act" size="small" type="link" disabled={busy} onClick={() => void receive(r)}>
              {tx('poConsumable.receive', '入库')}
            </CanButton>
          ) : null}
          {r.status !== 'received' && r.status !== 'cancelled' ? (
            <CanButton
              action="purchase.edit"
              size="small"
              type="link"
              danger
              aria-label={tx('poConsumable.cancel', '取消')}
              title={tx('poConsumable.cancel', '取消')}
              icon={<CloseCircleOutlined />}
              disabled={busy}
              onClick={() => void cancel(r)}
            />
          ) : null}
        </Space>
      ),
    },
  ];

  const statusOptions = Object.entries(kConsumableStatuses).map(([value, d]) => ({ value, label: tx(d.labelKey!, d.label) }));
  const consumableOptions = consumables.map((c) => ({ value: c.id, label: consumableLabel(c) }));

  return (
    <div>
      <PageHeader
        title={tx('poConsumable.title', '辅料采购')}
        actions={
          <>
            <Button icon={<ReloadOutlined />} onClick={() => void list.reload()}>
              {tx('poConsumable.refresh', '刷新')}
            </Button>
            <CanButton action="purchase.edit" whenDenied="hide" type="primary" icon={<PlusOutlined />} onClick={openCreate}>
              {tx('poConsumable.new', '新建辅料采购单')}
            </CanButton>
          </>
        }
      />
      <Space wrap style={{ marginBottom: 12 }}>
        <SearchBox
          label={tx('poConsumable.searchPlaceholder', '搜索单号 / 供应商')}
          buttonText={tx('poConsumable.search', '搜索')}
          width={240}
          value={search}
          onChange={setSearch}
          onSearch={searchNow}
        />
        <Select
          allowClear
          aria-label={tx('poConsumable.col.status', '状态')}
          placeholder={tx('poConsumable.col.status', '状态')}
          style={{ width: 140 }}
          value={status || undefined}
          onChange={(v?: string) => setStatus(v ?? '')}
          options={statusOptions}
        />
      </Space>
      {list.error ? <Alert type="error" showIcon role="alert" style={{ marginBottom: 12 }} title={list.error} /> : null}
      <DataTable<ConsumableOrder>
        rowKey="id"
        size="middle"
        aria-label={tx('poConsumable.title', '辅料采购')}
        columns={columns}
        dataSource={shown}
        loading={list.loading}
        pagination={false}
        locale={{ emptyText: tx('poConsumable.empty', '暂无辅料采购单') }}
      />
      {creating ? (
        <FormDialog
          title={tx('poConsumable.createTitle', '新建辅料采购单')}
          okText={tx('poConsumable.create', '创建')}
          cancelText={tc('actions.cancel', '取消')}
          busy={saving}
          width={760}
          onSubmit={(values) => void create(values)}
          onCancel={() => setCreating(false)}
        >
          <SupplierPicker isRequired value={supplierId} onChange={(v) => setSupplierId(v)} />
          <CurrencyPicker value={currency} onChange={(c) => setCurrency(c ?? 'CNY')} />
          <WarehousePicker label={tx('poConsumable.field.warehouse', '入库仓库')} value={warehouseId} onChange={(v) => setWarehouseId(v)} />
          <Form.Item name="expectedDate" label={tx('poConsumable.field.expectedDate', '期望日期')}>
            <DatePicker aria-label={tx('poConsumable.field.expectedDate', '期望日期')} style={{ width: '100%' }} />
          </Form.Item>
          <Form.Item name="remark" label={tx('poConsumable.field.remark', '备注')}>
            <Input aria-label={tx('poConsumable.field.remark', '备注')} />
          </Form.Item>
          <Space style={{ justifyContent: 'space-between', width: '100%', marginBottom: 8 }}>
            <strong>{tx('poConsumable.lines', '辅料明细')}</strong>
            <Button size="small" icon={<PlusOutlined />} onClick={() => setLines((ls) => [...ls, newLine()])}>
              {tx('poConsumable.addLine', '添加')}
            </Button>
          </Space>
          {lines.map((l, i) => (
            <Space key={l.key} align="start" style={{ display: 'flex', marginBottom: 8 }} data-line={i + 1}>
              <Select
                showSearch
                optionFilterProp="label"
                aria-label={tx('poConsumable.field.consumable', '辅料')}
                placeholder={tx('poConsumable.field.consumablePlaceholder', '选择辅料')}
                style={{ width: 240 }}
                value={l.consumableId ?? undefined}
                onChange={(v: string) => setLine(l.key, { consumableId: v })}
                options={consumableOptions}
              />
              <Input
                aria-label={tx('poConsumable.field.quantity', '数量')}
                placeholder={tx('poConsumable.field.quantity', '数量')}
                style={{ width: 90 }}
                inputMode="numeric"
                value={l.quantity}
                onChange={(e) => setLine(l.key, { quantity: e.target.value })}
              />
              <Input
                aria-label={tx('poConsumable.field.unitPrice', '单价')}
                placeholder={tx('poConsumable.field.unitPrice', '单价')}
                style={{ width: 100 }}
                inputMode="decimal"
                value={l.unitPrice}
                onChange={(e) => setLine(l.key, { unitPrice: e.target.value })}
              />
              <Input
                aria-label={tx('poConsumable.field.lineRemark', '备注')}
                placeholder={tx('poConsumable.field.lineRemark', '备注')}
                style={{ width: 150 }}
                value={l.remark}
                onChange={(e) => setLine(l.key, { remark: e.target.value })}
              />
              <Button
                aria-label={tx('poConsumable.removeLine', '删除')}
                icon={<DeleteOutlined />}
                disabled={lines.length <= 1}
                onClick={() => setLines((ls) => ls.filter((x) => x.key !== l.key))}
              />
            </Space>
          ))}
        </FormDialog>
      ) : null}
    </div>
  );
}
