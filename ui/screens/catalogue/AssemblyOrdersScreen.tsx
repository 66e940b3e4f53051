// "/material/assembly-exec": orders that assemble or take apart stock in a warehouse. Each row offers
// only the actions the server accepts in its state; every stock-in posts through the stock ledger.
import { PlusOutlined, SearchOutlined } from '@ant-design/icons';
import { App as AntApp, Button, Form, Input, InputNumber, Modal, Select, Space, Spin, Tag } from 'antd';
import { useEffect, useState } from 'react';
import { CanButton } from '../../core/components/CanButton';
import { DataTable, type DataColumn } from '../../core/components/DataTable';
import { confirmDialog, promptDialog } from '../../core/components/dialogs';
import { FormDialog } from '../../core/components/FormDialog';
import { PageHeader } from '../../core/components/PageHeader';
import { SkuPicker, WarehousePicker } from '../../core/components/pickers';
import { chipStyle, StatusChip } from '../../core/components/StatusChip';
import { errorMessage, useAction } from '../../core/hooks/useAction';
import { usePagedList } from '../../core/hooks/usePagedList';
import { assemblyActions, kAssemblyStates, kAssemblyTypes, readNewAmount } from './relationRules';
import {
  assemblyList,
  cancelAssembly,
  changeAssemblyAmount,
  createAssembly,
  recordAssembly,
  resetAssembly,
  stopAssembly,
  type AssemblyOrder,
} from './relationsApi';
import { kMaterialNs } from './statuses';
import { useCommonT, useMaterialT } from './text';

interface Filters {
  searchType: 'number' | 'sku' | 'shipment';
  search?: string;
  ftype?: string;
  auditStatus?: number;
}

export function AssemblyOrdersScreen() {
  const tx = useMaterialT();
  const tc = useCommonT();
  const { message } = AntApp.useApp();
  const { run } = useAction();
  const [draft, setDraft] = useState<Filters>({ searchType: 'number' });
  const [creating, setCreating] = useState(false);
  const [recording, setRecording] = useState<AssemblyOrder | null>(null);
  const list = usePagedList<AssemblyOrder, Filters>({
    initialFilters: { searchType: 'number' },
    load: ({ page, pageSize, filters }) =>
      assemblyList({
        page,
        pageSize,
        searchType: filters.searchType,
        ...(filters.search ? { search: filters.search } : {}),
        ...(filters.ftype ? { ftype: filters.ftype } : {}),
        ...(filters.auditStatus ? { auditStatus: filters.auditStatus } : {}),
      }),
  });
  // Load failures are toasts here; the previous rows stay.
  useEffect(() => {
    if (list.error) void message.error(list.error);
  }, [list.error, message]);

  const act = (fn: () => Promise<unknown>, success?: string) =>
    run(fn, { success: success ?? tc('messages.success', '操作成功'), failure: '', onSuccess: list.reload });

  const changeAmount = async (o: AssemblyOrder) => {
    const text = await promptDialog({ title: tx('assemblyExec.newAmount', '输入新的数量'), required: true, defaultValue: String(o.amount) });
    if (text === undefined) return;
    const value = readNewAmount(text);
    if (value == null) {
      void message.error(tx('assemblyExec.badAmount', '请输入非负数字'));
      return;
    }
    await act(() => changeAssemblyAmount(o.id, value));
  };

  const stop = async (o: AssemblyOrder) => {
    const ok = await confirmDialog({
      kind: 'warn',
      title: tx('assemblyExec.stopTitle', '停止组装执行?'),
      message: tx('assemblyExec.stopConfirm', '确认终止该执行单?'),
      confirmText: tx('assemblyExec.stopButton', '停止'),
    });
    if (ok) await act(() => stopAssembly(o.id));
  };

  const cancel = async (o: AssemblyOrder) => {
    const ok = await confirmDialog({
      kind: 'danger',
      title: tx('assemblyExec.cancelTitle', '删除组装执行单?'),
      message: tx('assemblyExec.cancelConfirm', '确认取消该执行单?'),
      confirmText: tx('assemblyExec.confirm', '确认'),
    });
    if (ok) await act(() => cancelAssembly(o.id), tx('assemblyExec.cancelled', '已取消'));
  };

  const columns: DataColumn<AssemblyOrder>[] = [
    { title: tx('assemblyExec.col.number', '单号'), dataIndex: 'number' },
    { title: tx('assemblyExec.col.type', '类型'), dataIndex: 'ftype', render: (v: string) => <StatusChip value={v} table={kAssemblyTypes} ns={kMaterialNs} /> },
    { title: tx('assemblyExec.col.sku', '主SKU'), dataIndex: 'mainSkuCode', render: (v?: string | null) => v || '--' },
    { title: tx('assemblyExec.col.warehouse', '仓库'), dataIndex: 'warehouseName', render: (v?: string | null) => v || '--' },
    { title: tx('assemblyExec.col.amount', '数量'), dataIndex: 'amount' },
    { title: tx('assemblyExec.col.handled', '已处理'), dataIndex: 'amountHandle' },
    {
      title: tx('assemblyExec.col.status', '状态'),
      dataIndex: 'auditStatus',
      render: (v: number, o) => (
        <Tag data-status={v} style={chipStyle(kAssemblyStates[String(v)]?.colour)}>
          {o.auditStatusName || tx(`assemblyExec.status.${v}`, kAssemblyStates[String(v)]?.label ?? String(v))}
        </Tag>
      ),
    },
    {
      title: tc('columns.actions', '操作'),
      key: 'actions',
      render: (_, o) => {
        const offered = assemblyActions(o);
        return (
          <Space size={4} wrap>
            {offered.includes('record') ? (
              <CanButton action="warehouse.act" size="small" type="link" onClick={() => setRecording(o)}>
                {tx('assemblyExec.record', '入库')}
              </CanButton>
            ) : null}
            {offered.includes('changeAmount') ? (
              <CanButton action="warehouse.edit" size="small" type="link" onClick={() => void changeAmount(o)}>
                {tx('assemblyExec.changeAmount', '改数量')}
              </CanButton>
            ) : null}
            {offered.includes('stop') ? (
              <CanButton action="warehouse.edit" size="small" type="link" onClick={() => void stop(o)}>
                {tx('assemblyExec.stop', '终止')}
              </CanButton>
            ) : null}
            {offered.includes('reset') ? (
              <CanButton action="warehouse.edit" size="small" type="link" onClick={() => void act(() => resetAssembly(o.id))}>
                {tx('assemblyExec.reset', '重置')}
              </CanButton>
            ) : null}
            {offered.includes('cancel') ? (
              <CanButton action="warehouse.edit" size="small" type="link" danger onClick={() => void cancel(o)}>
                {tc('actions.delete', '删除')}
              </CanButton>
            ) : null}
          </Space>
        );
      },
    },
  ];

  const typeOptions = [
    { value: '', label: tx('assemblyExec.allTypes', '全部类型') },
    ...Object.entries(kAssemblyTypes).map(([value, d]) => ({ value, label: tx(d.labelKey!, d.label) })),
  ];
  const stateOptions = [
    { value: 0, label: tx('assemblyExec.allStates', '全部状态') },
    ...Object.entries(kAssemblyStates).map(([value, d]) => ({ value: Number(value), label: tx(d.labelKey!, d.label) })),
  ];
  const search = () => list.setFilters({ ...draft, search: draft.search?.trim() || undefined });

  return (
    <div>
      <PageHeader
        title={tx('assemblyExec.title', '组装/拆分执行单')}
        actions={
          <CanButton action="warehouse.edit" whenDenied="hide" type="primary" icon={<PlusOutlined />} onClick={() => setCreating(true)}>
            {tx('assemblyExec.create', '新建执行单')}
          </CanButton>
        }
      />
      <Space wrap style={{ marginBottom: 12 }}>
        <Select
          aria-label={tx('assemblyExec.searchType', '搜索类型')}
          value={draft.searchType}
          onChange={(v) => setDraft((d) => ({ ...d, searchType: v }))}
          style={{ width: 110 }}
          options={[
            { value: 'number', label: tx('assemblyExec.by.number', '单号') },
            { value: 'sku', label: tx('assemblyExec.by.sku', '主SKU') },
            { value: 'shipment', label: tx('assemblyExec.by.shipment', '货件号') },
          ]}
        />
        <Input
          aria-label={tx('assemblyExec.search', '搜索...')}
          placeholder={tx('assemblyExec.search', '搜索...')}
          value={draft.search ?? ''}
          onChange={(e) => setDraft((d) => ({ ...d, search: e.target.value }))}
          onPressEnter={() => {
            // Enter reloads the page shown, with the typed search.
            list.setFilters({ ...list.filters, ...draft, search: draft.search?.trim() || undefined });
          }}
          style={{ width: 220 }}
        />
        <Select aria-label={tx('assemblyExec.typeFilter', '类型')} value={draft.ftype ?? ''} onChange={(v) => setDraft((d) => ({ ...d, ftype: v || undefined }))} options={typeOptions} style={{ width: 120 }} />
        <Select
          aria-label={tx('assemblyExec.stateFilter', '状态')}
          value={draft.auditStatus ?? 0}
          onChange={(v) => setDraft((d) => ({ ...d, auditStatus: v || undefined }))}
          options={stateOptions}
          style={{ width: 120 }}
        />
        <Button icon={<SearchOutlined />} onClick={search}>
          {tx('assemblyExec.searchButton', '搜索')}
        </Button>
      </Space>
      {list.loading ? (
        <div style={{ textAlign: 'center', padding: 48 }}>
          <Spin />
        </div>
      ) : (
        <DataTable<AssemblyOrder>
          rowKey="id"
          size="middle"
          columns={columns}
          dataSource={list.rows}
          locale={{ emptyText: tx('assemblyExec.empty', '暂无数据') }}
          pagination={
            list.pageCount > 1
              ? { current: list.page, pageSize: list.pageSize, total: list.total, onChange: list.setPage, showSizeChanger: false }
              : false
          }
        />
      )}
      {creating ? (
        <CreateOrderDialog
          onClose={() => setCreating(false)}
          onSaved={() => {
            setCreating(false);
            list.reload();
          }}
        />
      ) : null}
      {recording ? (
        <RecordDialog
          order={recording}
          onClose={() => setRecording(null)}
          onSaved={() => {
            setRecording(null);
            list.reload();
          }}
        />
      ) : null}
    </div>
  );
}

function RecordDialog({ order, onClose, onSaved }: { order: AssemblyOrder; onClose: () => void; onSaved: () => void }) {
  const tx = useMaterialT();
  const tc = useCommonT();
  const { run, busy } = useAction();
  const submit = async (values: Record<string, unknown>) => {
    const amount = Number(values.amount);
    const remark = typeof values.remark === 'string' ? values.remark.trim() : '';
    await run(() => recordAssembly(order.id, amount, remark || undefined), {
      success: tx('assemblyExec.recorded', '入库成功'),
      failure: '',
      onSuccess: onSaved,
    });
  };
  return (
    <FormDialog
      title={tx('assemblyExec.recordTitle', '入库')}
      okText={tx('assemblyExec.confirm', '确认')}
      cancelText={tc('actions.cancel', '取消')}
      busy={busy}
      initialValues={{ amount: Math.max(0, order.amount - order.amountHandle) }}
      onSubmit={(v) => void submit(v)}
      onCancel={onClose}
    >
      <Form.Item name="amount" label={tx('assemblyExec.recordAmount', '入库数量')}>
        <InputNumber style={{ width: '100%' }} />
      </Form.Item>
      <Form.Item name="remark" label={tx('assemblyExec.remark', '备注')}>
        <Input />
      </Form.Item>
    </FormDialog>
  );
}

function CreateOrderDialog({ onClose, onSaved }: { onClose: () => void; onSaved: () => void }) {
  const tx = useMaterialT();
  const tc = useCommonT();
  const { message } = AntApp.useApp();
  const [busy, setBusy] = useState(false);
  const [form] = Form.useForm();
  const submit = async () => {
    const v = form.getFieldsValue() as { ftype: string; mainSkuId?: string; warehouseId?: string; amount?: number | null; remark?: string };
    if (!v.mainSkuId || !v.warehouseId || v.amount == null) {
      void message.error(tx('assemblyExec.required', '请填写必填项'));
      return;
    }
    setBusy(true);
    try {
      const remark = v.remark?.trim();
      await createAssembly({ ftype: v.ftype, mainSkuId: v.mainSkuId, warehouseId: v.warehouseId, amount: Number(v.amount), ...(remark ? { remark } : {}) });
      void message.success(tc('messages.createSuccess', '创建成功'));
      onSaved();
    } catch (e) {
      void message.error(`${tc('messages.createFailed', '创建失败')}: ${errorMessage(e)}`);
    } finally {
      setBusy(false);
    }
  };
  return (
    <Modal
      open
      title={tx('assemblyExec.create', '新建执行单')}
      okText={tc('actions.confirm', '确认')}
      cancelText={tc('actions.cancel', '取消')}
      confirmLoading={busy}
      onOk={() => void submit()}
      onCancel={onClose}
      destroyOnHidden
    >
      <Form form={form} layout="vertical" initialValues={{ ftype: 'ass' }}>
        <Form.Item name="ftype" label={tx('assemblyExec.typeFilter', '类型')}>
          <Select
            aria-label={tx('assemblyExec.typeFilter', '类型')}
            options={Object.entries(kAssemblyTypes).map(([value, d]) => ({ value, label: tx(d.labelKey!, d.label) }))}
          />
        </Form.Item>
        <Form.Item name="mainSkuId" noStyle>
          <SkuField label={tx('assemblyExec.product', '产品')} />
        </Form.Item>
        <Form.Item name="warehouseId" noStyle>
          <WarehouseField label={tx('assemblyExec.warehouse', '仓库')} />
        </Form.Item>
        <Form.Item name="amount" label={tx('assemblyExec.col.amount', '数量')}>
          <InputNumber aria-label={tx('assemblyExec.col.amount', '数量')} style={{ width: '100%' }} />
        </Form.Item>
        <Form.Item name="remark" label={tx('assemblyExec.remark', '备注')}>
          <Input aria-label={tx('assemblyExec.remark', '备注')} />
        </Form.Item>
      </Form>
    </Modal>
  );
}

function SkuField({ label, value, onChange }: { label: string; value?: string | null; onChange?: (id: string | null) => void }) {
  return <SkuPicker label={label} isRequired value={value ?? null} onChange={(id) => onChange?.(id)} />;
}

function WarehouseField({ label, value, onChange }: { label: string; value?: string | null; onChange?: (id: string | null) => void }) {
  return <WarehousePicker label={label} isRequired value={value ?? null} onChange={(id) => onChange?.(id)} />;
}

