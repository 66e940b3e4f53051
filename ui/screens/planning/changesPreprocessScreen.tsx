// "/purchase/preprocess": work on goods in a warehouse before use. Pending orders are started, orders
// in progress completed with their passed quantity (refused outside 0…quantity before sending), and
// open ones cancelled.
import { CloseCircleOutlined, PlusOutlined, ReloadOutlined } from '@ant-design/icons';
import { Alert, App as AntApp, Button, Form, Input, Select, Space } from 'antd';
import { useCallback, useMemo, useState } from 'react';
import { CanButton } from '../../core/components/CanButton';
import { DataTable, type DataColumn } from '../../core/components/DataTable';
import { confirmDialog, promptDialog } from '../../core/components/dialogs';
import { FormDialog } from '../../core/components/FormDialog';
import { PageHeader } from '../../core/components/PageHeader';
import { SkuPicker, WarehousePicker } from '../../core/components/pickers';
import { StatusChip } from '../../core/components/StatusChip';
import { errorMessage } from '../../core/hooks/useAction';
import { kPurchaseNs } from '../purchase/statuses';
import { usePurchaseTexts } from '../purchase/texts';
import { preprocessApi } from './changesApi';
import { filterByText, kPreprocessStatuses, kPreprocessTypes, preprocessBody, recordNo, resultBody, type PreprocessOrder } from './changesModel';
import { SearchBox, useRawList, useStatusAction } from './changesShared';

const dash = (v: unknown) => (v == null || v === '' ? '-' : String(v));

export function PreprocessScreen() {
  const { tx, tc } = usePurchaseTexts();
  const { message } = AntApp.useApp();
  const [search, setSearch] = useState('');
  const [type, setType] = useState('');
  const [status, setStatus] = useState('');
  const [creating, setCreating] = useState(false);
  const [completing, setCompleting] = useState<PreprocessOrder | null>(null);
  const [saving, setSaving] = useState(false);
  const [skuId, setSkuId] = useState<string | null>(null);
  const [warehouseId, setWarehouseId] = useState<string | null>(null);
  // The search text goes with the request on Enter or 搜索; the selects read at once.
  const [sentSearch, setSentSearch] = useState('');
  const load = useCallback(() => {
    const body: Record<string, unknown> = {};
    if (sentSearch.trim()) body.search = sentSearch.trim();
    if (type) body.preprocessType = type;
    if (status) body.status = status;
    return preprocessApi.list(body);
  }, [sentSearch, type, status]);
  const list = useRawList<PreprocessOrder>(load);
  const { run, busy } = useStatusAction(list.reload);
  const searchNow = () => {
    if (search === sentSearch) void list.reload();
    else setSentSearch(search);
  };

  const shown = useMemo(() => filterByText(list.rows, search, ['formNo', 'skuCode']), [list.rows, search]);

  const cancel = async (r: PreprocessOrder) => {
    const no = r.formNo || r.id;
    const ok = await confirmDialog({
      kind: 'warn',
      title: tx('poPreprocess.cancelTitle', '取消加工单?'),
      message: tx('poPreprocess.cancelMessage', '确认取消预处理单 {{no}}?', { no }),
      confirmText: tx('poPreprocess.cancel', '取消'),
    });
    if (!ok) return;
    const reason = await promptDialog({ title: tx('poPreprocess.cancelReason', '取消原因(可选)') });
    if (reason === undefined) return;
    await run('cancel', () => preprocessApi.act(r.id, 'cancel', { reason }));
  };

  const create = async (values: Record<string, unknown>) => {
    const built = preprocessBody(values, skuId, warehouseId);
    if (built.error) {
      const texts: Record<string, string> = {
        needSku: tx('poPreprocess.needSku', '请选择 SKU'),
        needWarehouse: tx('poPreprocess.needWarehouse', '请选择仓库'),
        badQuantity: tx('poPreprocess.badQuantity', '数量必须大于 0'),
      };
      void message.error(texts[built.error]);
      return;
    }
    setSaving(true);
    try {
      const reply = await preprocessApi.create(built.body);
      if (!reply.ok) {
        void message.error(`${tx('poPreprocess.saveFailed', '保存失败')}: ${reply.status} ${reply.text}`);
        return;
      }
      void message.success(tx('poPreprocess.created', '预处理单已创建'));
      setCreating(false);
      await list.reload();
    } catch (e) {
      void message.error(`${tx('poPreprocess.saveFailed', '保存失败')}: ${errorMessage(e)}`);
    } finally {
      setSaving(false);
    }
  };

  const complete = async (order: PreprocessOrder, values: Record<string, unknown>) => {
    const built = resultBody(order, values.passed, values.resultRemark);
    if (built.error) {
      void message.error(tx('poPreprocess.badPassed', '合格数量须在 0 到处理数量 {{qty}} 之间', { qty: order.quantity ?? 0 }));
      return;
    }
    const failed = tx('poPreprocess.completeFailed', '完成失败');
    setSaving(true);
    try {
      // A result recorded before a failed completion stays recorded.
      let reply = await preprocessApi.result(order.id, built.body);
      if (reply.ok) reply = await preprocessApi.complete(order.id);
      if (!reply.ok) {
        void message.error(`${failed}: ${reply.status} ${reply.text}`);
        return;
      }
      void message.success(tx('poPreprocess.completed', '预处理单已完成'));
      setCompleting(null);
      await list.reload();
    } catch (e) {
      void message.error(`${failed}: ${errorMessage(e)}`);
    } finally {
      setSaving(false);
    }
  };

  const columns: DataColumn<PreprocessOrder>[] = [
    { title: tx('poPreprocess.col.no', '单据号'), key: 'no', render: (_, r) => recordNo(r.formNo, r.id) },
    { title: tx('poPreprocess.col.type', '类型'), dataIndex: 'preprocessType', render: (v?: string | null) => <StatusChip value={v} table={kPreprocessTypes} ns={kPurchaseNs} /> },
    { title: 'SKU', dataIndex: 'skuCode', render: dash },
    { title: tx('poPreprocess.col.warehouse', '仓库'), dataIndex: 'warehouseName', render: dash },
    { title: tx('poPreprocess.col.quantity', '数量'), key: 'quantity', render: (_, r) => String(r.quantity ?? 0) },
    { title: tx('poPreprocess.col.passed', '合格数'), dataIndex: 'passedQuantity', render: dash },
    { title: tx('poPreprocess.col.status', '状态'), dataIndex: 'status', render: (v?: string | null) => <StatusChip value={v} table={kPreprocessStatuses} ns={kPurchaseNs} /> },
    {
      title: tc('columns.actions', '操作'),
      key: 'actions',
      pinRight: true,
      render: (_, r) => (
        <Space size="small">
          {r.status === 'pending' ? (
            <CanButton action="purchase.edit" size="small" type="link" disabled={busy} onClick={() => void run('start', () => preprocessApi.act(r.id, 'start', {}))}>
              {tx('poPreprocess.start', '开始')}
            </CanButton>
          ) : null}
          {r.status === 'in_progress' ? (
            <CanButton action="purchase.edit" size="small" type="link" disabled={busy} onClick={() => setCompleting(r)}>
              {tx('poPreprocess.complete', '完成')}
            </CanButton>
          ) : null}
          {r.status !== 'completed' && r.status !== 'cancelled' ? (
            <CanButton
              action="purchase.edit"
              size="small"
              type="link"
              danger
              aria-label={tx('poPreprocess.cancel', '取消')}
              title={tx('poPreprocess.cancel', '取消')}
              icon={<CloseCircleOutlined />}
              disabled={busy}
              onClick={() => void cancel(r)}
            />
          ) : null}
        </Space>
      ),
    },
  ];

  const typeOptions = Object.entries(kPreprocessTypes).map(([value, d]) => ({ value, label: tx(d.labelKey!, d.label) }));
  const statusOptions = Object.entries(kPreprocessStatuses).map(([value, d]) => ({ value, label: tx(d.labelKey!, d.label) }));

  return (
    <div>
      <PageHeader
        title={tx('poPreprocess.title', '预处理单')}
        actions={
          <>
            <Button icon={<ReloadOutlined />} onClick={() => void list.reload()}>
              {tx('poPreprocess.refresh', '刷新')}
            </Button>
            <CanButton
              action="purchase.edit"
              whenDenied="hide"
              type="primary"
              icon={<PlusOutlined />}
              onClick={() => {
                setSkuId(null);
                setWarehouseId(null);
                setCreating(true);
              }}
            >
              {tx('poPreprocess.new', '新建预处理单')}
            </CanButton>
          </>
        }
      />
      <Space wrap style={{ marginBottom: 12 }}>
        <SearchBox
          label={tx('poPreprocess.searchPlaceholder', '搜索单据号 / SKU')}
          buttonText={tx('poPreprocess.search', '搜索')}
          width={240}
          value={search}
          onChange={setSearch}
          onSearch={searchNow}
        />
        <Select
          allowClear
          aria-label={tx('poPreprocess.typeFilter', '处理类型')}
          placeholder={tx('poPreprocess.typeFilter', '处理类型')}
          style={{ width: 140 }}
          value={type || undefined}
          onChange={(v?: string) => setType(v ?? '')}
          options={typeOptions}
        />
        <Select
          allowClear
          aria-label={tx('poPreprocess.statusFilter', '状态')}
          placeholder={tx('poPreprocess.statusFilter', '状态')}
          style={{ width: 140 }}
          value={status || undefined}
          onChange={(v?: string) => setStatus(v ?? '')}
          options={statusOptions}
        />
      </Space>
      {list.error ? <Alert type="error" showIcon role="alert" style={{ marginBottom: 12 }} title={list.error} /> : null}
      <DataTable<PreprocessOrder>
        rowKey="id"
        size="middle"
        aria-label={tx('poPreprocess.title', '预处理单')}
        columns={columns}
        dataSource={shown}
        loading={list.loading}
        pagination={false}
        locale={{ emptyText: tx('poPreprocess.empty', '暂无预处理单') }}
      />
      {creating ? (
        <FormDialog
          title={tx('poPreprocess.createTitle', '新建预处理单')}
          okText={tx('poPreprocess.create', '创建')}
          cancelText={tc('actions.cancel', '取消')}
          busy={saving}
          width={560}
          initialValues={{ preprocessType: 'qc', quantity: '1' }}
          onSubmit={(values) => void create(values)}
          onCancel={() => setCreating(false)}
        >
          <Form.Item name="preprocessType" label={tx('poPreprocess.field.type', '预处理类型')}>
            <Select aria-label={tx('poPreprocess.field.type', '预处理类型')} options={typeOptions} />
          </Form.Item>
          <SkuPicker isRequired value={skuId} onChange={(v) => setSkuId(v)} />
          <WarehousePicker label={tx('poPreprocess.field.warehouse', '仓库')} value={warehouseId} onChange={(v) => setWarehouseId(v)} />
          <Form.Item name="quantity" label={tx('poPreprocess.field.quantity', '数量')} required>
            <Input aria-label={tx('poPreprocess.field.quantity', '数量')} inputMode="decimal" />
          </Form.Item>
          <Form.Item name="remark" label={tx('poPreprocess.field.remark', '备注')}>
            <Input.TextArea aria-label={tx('poPreprocess.field.remark', '备注')} autoSize={{ minRows: 2, maxRows: 4 }} />
          </Form.Item>
        </FormDialog>
      ) : null}
      {completing ? (
        <FormDialog
          title={tx('poPreprocess.completeTitle', '完成预处理单 — {{no}}', { no: recordNo(completing.formNo, completing.id) })}
          okText={tx('poPreprocess.completeConfirm', '确认完成')}
          cancelText={tc('actions.cancel', '取消')}
          busy={saving}
          width={480}
          initialValues={{ passed: String(completing.quantity ?? 0) }}
          onSubmit={(values) => void complete(completing, values)}
          onCancel={() => setCompleting(null)}
        >
          <p>{tx('poPreprocess.completeQty', '处理数量 {{qty}}', { qty: completing.quantity ?? 0 })}</p>
          <Form.Item name="passed" label={tx('poPreprocess.field.passed', '合格数量')}>
            <Input aria-label={tx('poPreprocess.field.passed', '合格数量')} inputMode="decimal" />
          </Form.Item>
          <Form.Item name="resultRemark" label={tx('poPreprocess.field.resultRemark', '处理结果备注')}>
            <Input.TextArea aria-label={tx('poPreprocess.field.resultRemark', '处理结果备注')} autoSize={{ minRows: 2, maxRows: 4 }} />
          </Form.Item>
        </FormDialog>
      ) : null}
    </div>
  );
}
