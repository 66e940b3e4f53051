// "/ship/plans": per-SKU shipping plans towards a destination warehouse, with how much has shipped.
// The server books shipped units to the plans; this screen creates, edits and deletes them.
import { DeleteOutlined, EditOutlined, PlusOutlined, SearchOutlined } from '@ant-design/icons';
import { App as AntApp, Button, Form, Input, Progress, Select, Space, Typography } from 'antd';
import type { ColumnsType } from 'antd/es/table';
import { useMemo, useState } from 'react';
import { CanButton } from '../../core/components/CanButton';
import { DataTable } from '../../core/components/DataTable';
import { confirmDialog } from '../../core/components/dialogs';
import { FormDialog } from '../../core/components/FormDialog';
import { PageHeader } from '../../core/components/PageHeader';
import { SkuPicker, WarehousePicker } from '../../core/components/pickers';
import { StatusChip } from '../../core/components/StatusChip';
import { useAction } from '../../core/hooks/useAction';
import { LoadErrorBanner, postList, usePagedList } from '../../core/hooks/usePagedList';
import { shipOpsApi } from './opsApi';
import { InputRefusal, withStatus, kPlanStatuses, kShipNs, planBody, planValuesOf, progressOf, type ShipPlan } from './opsModel';
import { useShipOpsTexts } from './opsTexts';

interface Filters {
  search?: string;
  status?: string;
}

const kPageSize = 20;

export function ProgressCell({ done, total, below }: { done: unknown; total: unknown; below: 'primary' | 'warning' }) {
  const p = progressOf(done, total);
  const colour = p.full ? 'var(--corvex-success, #389e0d)' : below === 'primary' ? 'var(--corvex-primary, #1677ff)' : 'var(--corvex-warning, #d48806)';
  return (
    <div style={{ minWidth: 140 }} data-progress={Math.round(p.percent)}>
      <div style={{ fontSize: 12 }}>
        {String(done ?? 0)} / {String(total ?? 0)}
      </div>
      <Progress percent={Math.round(p.percent)} size="small" strokeColor={colour} status="normal" />
    </div>
  );
}

export function ShipPlansScreen() {
  const { ts, tc, tt } = useShipOpsTexts();
  const { message } = AntApp.useApp();
  const { run, busy } = useAction();
  const list = usePagedList<ShipPlan, Filters>({ load: postList('/supply/ship/plans'), pageSize: kPageSize });
  const [search, setSearch] = useState('');
  const [status, setStatus] = useState<string | undefined>(undefined);
  const [editing, setEditing] = useState<{ record: ShipPlan | null } | null>(null);

  const doSearch = () => list.setFilters({ search: search.trim() || undefined, status });

  const remove = async (p: ShipPlan) => {
    const ok = await confirmDialog({
      kind: 'danger',
      title: ts('shipPlan.confirmDeleteTitle', '删除发货计划?'),
      message: ts('shipPlan.confirmDelete', '确认删除发货计划 {{no}}?', { no: p.planNo ?? p.id }),
      confirmText: tc('actions.delete', '删除'),
    });
    if (!ok) return;
    await run(() => shipOpsApi.deletePlan(p.id), { kind: 'delete', failure: ts('shipPlan.deleteFailed', '删除失败'), onSuccess: list.reload });
  };

  const columns = useMemo<ColumnsType<ShipPlan>>(
    () => [
      { title: ts('shipPlan.col.planNo', '计划编号'), dataIndex: 'planNo', render: (v?: string) => v || '-' },
      {
        title: 'SKU',
        key: 'sku',
        render: (_, p) => (
          <div>
            <div>{p.skuCode || '-'}</div>
            {p.skuName ? <Typography.Text type="secondary" style={{ fontSize: 12 }}>{p.skuName}</Typography.Text> : null}
          </div>
        ),
      },
      { title: ts('shipPlan.col.warehouse', '目标仓库'), dataIndex: 'destinationWarehouseName', render: (v?: string) => v || '-' },
      { title: ts('shipPlan.col.progress', '进度(已发/计划)'), key: 'progress', render: (_, p) => <ProgressCell done={p.shippedQty ?? 0} total={p.plannedQty ?? 0} below="primary" /> },
      { title: ts('shipPlan.col.expectedDate', '期望日期'), dataIndex: 'expectedDate', render: (v?: string) => (v ? String(v).slice(0, 10) : '-') },
      { title: ts('shipPlan.col.status', '状态'), dataIndex: 'status', render: (v?: string) => <StatusChip value={v} table={kPlanStatuses} ns={kShipNs} /> },
      {
        title: tc('columns.actions', '操作'),
        key: 'actions',
        render: (_, p) => (
          <Space size={4}>
            <CanButton action="ship.edit" size="small" type="text" icon={<EditOutlined />} aria-label={tc('actions.edit', '编辑')} onClick={() => setEditing({ record: p })} />
            <CanButton action="ship.edit" size="small" type="text" danger icon={<DeleteOutlined />} aria-label={tc('actions.delete', '删除')} onClick={() => void remove(p)} />
          </Space>
        ),
      },
    ],
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [ts, tc],
  );

  const pages = Math.max(1, Math.ceil(list.total / kPageSize));

  return (
    <div>
      <PageHeader
        title={ts('shipPlan.title', '发货计划')}
        actions={
          <CanButton action="ship.edit" whenDenied="hide" type="primary" icon={<PlusOutlined />} onClick={() => setEditing({ record: null })}>
            {ts('shipPlan.create', '新建计划')}
          </CanButton>
        }
      />
      <Space wrap style={{ marginBottom: 12 }}>
        <Input
          allowClear
          style={{ width: 260 }}
          placeholder={ts('shipPlan.searchPlaceholder', '搜索计划编号 / SKU')}
          aria-label={ts('shipPlan.searchPlaceholder', '搜索计划编号 / SKU')}
          value={search}
          onChange={(e) => setSearch(e.target.value)}
          onPressEnter={doSearch}
        />
        <Select
          allowClear
          style={{ width: 160 }}
          placeholder={ts('shipPlan.col.status', '状态')}
          aria-label={ts('shipPlan.col.status', '状态')}
          value={status}
          onChange={(v?: string) => setStatus(v)}
          options={Object.entries(kPlanStatuses).map(([value, d]) => ({ value, label: tt({ key: d.labelKey!, def: d.label }) }))}
        />
        <Button icon={<SearchOutlined />} onClick={doSearch}>
          {ts('shipPlan.search', '搜索')}
        </Button>
      </Space>
      <LoadErrorBanner error={list.error} />
      <DataTable<ShipPlan> rowKey="id" size="middle" columns={columns} dataSource={list.rows} loading={list.loading} pagination={false} />
      <Space style={{ marginTop: 12 }}>
        <span>{ts('shipPlan.total', '共 {{count}} 条', { count: list.total })}</span>
        <Button size="small" disabled={list.page <= 1} onClick={() => list.setPage(list.page - 1)}>
          {ts('shipPlan.prev', '上一页')}
        </Button>
        <span>
          {list.page} / {pages}
        </span>
        <Button size="small" disabled={list.page >= pages} onClick={() => list.setPage(list.page + 1)}>
          {ts('shipPlan.next', '下一页')}
        </Button>
      </Space>
      {editing ? (
        <PlanDialog
          record={editing.record}
          busy={busy}
          onCancel={() => setEditing(null)}
          onSave={(values) => {
            let body: Record<string, unknown>;
            try {
              body = planBody(values, editing.record);
            } catch (e) {
              if (e instanceof InputRefusal) {
                void message.error(tt(e.text));
                return;
              }
              throw e;
            }
            const rec = editing.record;
            void run(() => withStatus(rec ? shipOpsApi.updatePlan(rec.id, body) : shipOpsApi.createPlan(body)), {
              kind: rec ? 'update' : 'create',
              failure: ts('shipPlan.saveFailed', '保存失败'),
              onSuccess: () => {
                setEditing(null);
                list.reload();
              },
            });
          }}
        />
      ) : null}
    </div>
  );
}

function PlanDialog({ record, busy, onCancel, onSave }: { record: ShipPlan | null; busy: boolean; onCancel: () => void; onSave: (v: Record<string, unknown>) => void }) {
  const { ts, tc } = useShipOpsTexts();
  const initial = record ? planValuesOf(record) : { planNo: '', plannedQty: '', expectedDate: '', remark: '' };
  const [skuId, setSkuId] = useState<string | null>(record?.skuId ?? null);
  const [warehouseId, setWarehouseId] = useState<string | null>(record?.destinationWarehouseId ?? null);
  return (
    <FormDialog
      title={record ? ts('shipPlan.editTitle', '编辑计划') : ts('shipPlan.create', '新建计划')}
      okText={tc('actions.save', '保存')}
      cancelText={tc('actions.cancel', '取消')}
      busy={busy}
      initialValues={initial}
      onSubmit={(v) => onSave({ ...v, skuId, destinationWarehouseId: warehouseId })}
      onCancel={onCancel}
    >
      <Form.Item name="planNo" label={ts('shipPlan.col.planNo', '计划编号')} extra={ts('shipPlan.planNoHint', '留空则系统自动生成')}>
        <Input maxLength={64} />
      </Form.Item>
      <SkuPicker isRequired value={skuId} onChange={(id) => setSkuId(id)} />
      <Form.Item name="plannedQty" label={ts('shipPlan.plannedQty', '计划数量')} required>
        <Input inputMode="numeric" />
      </Form.Item>
      <WarehousePicker label={ts('shipPlan.col.warehouse', '目标仓库')} value={warehouseId} onChange={(id) => setWarehouseId(id)} />
      <Form.Item name="expectedDate" label={ts('shipPlan.col.expectedDate', '期望日期')}>
        <Input type="date" />
      </Form.Item>
      <Form.Item name="remark" label={ts('shipPlan.remark', '备注')}>
        <Input maxLength={500} />
      </Form.Item>
    </FormDialog>
  );
}
