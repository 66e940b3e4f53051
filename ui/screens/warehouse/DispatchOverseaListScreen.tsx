// "/dispatch-oversea/forms": the overseas dispatch orders, filtered and paged by the server, with
// creation, submission for audit and the audit itself from the rows.
import { CheckOutlined, CloseOutlined, EyeOutlined, PlusOutlined, ReloadOutlined, SendOutlined } from '@ant-design/icons';
import { App as AntApp, Button, Form, Input, Pagination, Select, Space, Tooltip } from 'antd';
import { useCallback, useEffect, useRef, useState } from 'react';
import { useNavigate } from 'react-router';
import { CanButton } from '../../core/components/CanButton';
import { DataTable, type DataColumn } from '../../core/components/DataTable';
import { confirmDialog } from '../../core/components/dialogs';
import { FormDialog } from '../../core/components/FormDialog';
import { PageHeader } from '../../core/components/PageHeader';
import { WarehousePicker } from '../../core/components/pickers';
import { StatusChip } from '../../core/components/StatusChip';
import { formatDate } from '../../core/format';
import { errorMessage, useAction } from '../../core/hooks/useAction';
import { WarehouseFormPicker } from './formPickers';
import {
  actionsOf,
  createBody,
  dispatchApi,
  formLabel,
  kDispatchStatuses,
  kEmptyFilters,
  kPageSize,
  listBody,
  statusOf,
  useWarehouseNames,
  warehouseLabel,
  type CreateForm,
  type DispatchForm,
  type ListFilters,
} from './dispatchOversea';
import { kWarehouseNs } from './statuses';
import { useWarehouseTexts, type Tx } from './texts';

/** The audit questions and their answers, shared by the list and the detail. */
export function useDispatchCommands(tx: Tx, tc: Tx) {
  const { run, busy } = useAction();
  const examine = async (f: DispatchForm, decision: 'approve' | 'reject', approvedText: string, onDone: () => void) => {
    const approve = decision === 'approve';
    const ok = await confirmDialog(
      approve
        ? {
            kind: 'destructive',
            title: tx('dispatchOversea.approveTitle', '审核通过调拨单 {{no}}?', { no: formLabel(f) }),
            message: tx('dispatchOversea.approveMessage', '审核通过将从出库仓扣减库存'),
            confirmText: tx('dispatchOversea.approve', '审核通过'),
            cancelText: tc('actions.cancel', '取消'),
          }
        : {
            kind: 'warn',
            title: tx('dispatchOversea.rejectTitle', '驳回调拨单 {{no}}?', { no: formLabel(f) }),
            message: tx('dispatchOversea.rejectMessage', '驳回后可修改并重新提交审核'),
            confirmText: tx('dispatchOversea.reject', '驳回'),
            cancelText: tc('actions.cancel', '取消'),
          },
    );
    if (!ok) return;
    await run(() => dispatchApi.examine(f.id, decision), {
      success: approve ? approvedText : tx('dispatchOversea.rejected', '已驳回'),
      onSuccess: onDone,
    });
  };
  const submit = (f: DispatchForm, onDone: () => void) =>
    run(() => dispatchApi.submit(f.id), { success: tx('dispatchOversea.submitted', '已提交审核'), onSuccess: onDone });
  return { run, busy, examine, submit };
}

function CreateDialog({ onCancel, onCreated, tx, tc }: { onCancel: () => void; onCreated: (id: string | undefined) => void; tx: Tx; tc: Tx }) {
  const { message } = AntApp.useApp();
  const { run, busy } = useAction();
  const save = (values: Record<string, unknown>) => {
    const body = createBody(values as CreateForm);
    if (!body) {
      void message.error(tx('dispatchOversea.needWarehouses', '请选择出库仓与目标仓'));
      return;
    }
    void run(() => dispatchApi.create(body), { kind: 'create', onSuccess: (r) => onCreated(r?.form?.id) });
  };
  return (
    <FormDialog
      title={tx('dispatchOversea.createTitle', '新建海外仓调拨单')}
      okText={tc('actions.create', '创建')}
      cancelText={tc('actions.cancel', '取消')}
      busy={busy}
      width={520}
      onSubmit={save}
      onCancel={onCancel}
    >
      <Form.Item name="formNo" label={tx('dispatchOversea.field.formNo', '单号(留空自动生成)')}>
        <Input maxLength={64} />
      </Form.Item>
      <Form.Item name="fromWarehouseId" noStyle>
        <WarehouseFormPicker label={tx('dispatchOversea.field.from', '出库仓')} />
      </Form.Item>
      <Form.Item name="toWarehouseId" noStyle>
        <WarehouseFormPicker label={tx('dispatchOversea.field.to', '目标仓(海外)')} />
      </Form.Item>
      <Form.Item name="country" label={tx('dispatchOversea.field.country', '国家(US/JP/UK 等)')}>
        <Input maxLength={16} />
      </Form.Item>
      <Form.Item name="remark" label={tx('dispatchOversea.field.remark', '备注')}>
        <Input.TextArea rows={2} maxLength={500} />
      </Form.Item>
    </FormDialog>
  );
}

export function DispatchOverseaListScreen() {
  const { tx, tc } = useWarehouseTexts();
  const { message } = AntApp.useApp();
  const navigate = useNavigate();
  const names = useWarehouseNames();
  const commands = useDispatchCommands(tx, tc);
  // What the fields hold, and what the list was last asked with (number and country apply on 查询).
  const [typed, setTyped] = useState({ formNo: '', country: '' });
  const [filters, setFilters] = useState<ListFilters>(kEmptyFilters);
  const [page, setPage] = useState(1);
  const [rows, setRows] = useState<DispatchForm[]>([]);
  const [total, setTotal] = useState(0);
  const [loading, setLoading] = useState(false);
  const [creating, setCreating] = useState(false);
  const seq = useRef(0);

  const load = useCallback(() => {
    const mine = ++seq.current;
    setLoading(true);
    dispatchApi.list(listBody(filters, page)).then(
      (r) => {
        if (mine !== seq.current) return;
        setRows(r.rows);
        setTotal(r.total);
        setLoading(false);
      },
      (e: unknown) => {
        if (mine !== seq.current) return;
        setLoading(false);
        void message.error(errorMessage(e));
      },
    );
  }, [filters, page, message]);

  useEffect(() => {
    load();
  }, [load]);
  useEffect(
    () => () => {
      seq.current += 1;
    },
    [],
  );

  const change = (patch: Partial<ListFilters>) => {
    setFilters((f) => ({ ...f, ...patch }));
    setPage(1);
  };
  const apply = () => change({ formNo: typed.formNo, country: typed.country });
  const open = (f: DispatchForm) => navigate(`/dispatch-oversea/forms/${encodeURIComponent(f.id)}`);

  const columns: DataColumn<DispatchForm>[] = [
    { title: tx('dispatchOversea.col.formNo', '单号'), key: 'formNo', render: (_, f) => formLabel(f) },
    { title: tx('dispatchOversea.col.from', '出库仓'), key: 'from', render: (_, f) => warehouseLabel(f.fromWarehouseId, names) },
    { title: tx('dispatchOversea.col.to', '目标仓'), key: 'to', render: (_, f) => warehouseLabel(f.toWarehouseId, names) },
    { title: tx('dispatchOversea.col.country', '国家'), key: 'country', render: (_, f) => f.country || '-' },
    { title: tx('dispatchOversea.col.boxNum', '箱数'), key: 'boxNum', render: (_, f) => f.boxNum ?? 0 },
    {
      title: tx('dispatchOversea.col.status', '状态'),
      key: 'status',
      render: (_, f) => <StatusChip value={String(statusOf(f))} table={kDispatchStatuses} ns={kWarehouseNs} />,
    },
    { title: tx('dispatchOversea.col.created', '创建'), key: 'created', render: (_, f) => formatDate(f.createDate, '-') },
    {
      title: tc('columns.actions', '操作'),
      key: 'actions',
      render: (_, f) => {
        const can = actionsOf(f);
        return (
          <Space size={4}>
            <Tooltip title={tx('dispatchOversea.open', '查看')}>
              <Button size="small" type="text" icon={<EyeOutlined />} aria-label={tx('dispatchOversea.open', '查看')} onClick={() => open(f)} />
            </Tooltip>
            {can.submit ? (
              <CanButton action="warehouse.edit" whenDenied="hide" size="small" type="text" icon={<SendOutlined />} onClick={() => void commands.submit(f, load)}>
                {tx('dispatchOversea.submit', '提交审核')}
              </CanButton>
            ) : null}
            {can.examine ? (
              <>
                <CanButton
                  action="warehouse.approve"
                  whenDenied="hide"
                  size="small"
                  type="text"
                  icon={<CheckOutlined />}
                  aria-label={tx('dispatchOversea.approve', '审核通过')}
                  onClick={() => void commands.examine(f, 'approve', tx('dispatchOversea.approvedList', '已审核通过'), load)}
                />
                <CanButton
                  action="warehouse.approve"
                  whenDenied="hide"
                  size="small"
                  type="text"
                  danger
                  icon={<CloseOutlined />}
                  aria-label={tx('dispatchOversea.reject', '驳回')}
                  onClick={() => void commands.examine(f, 'reject', '', load)}
                />
              </>
            ) : null}
          </Space>
        );
      },
    },
  ];

  return (
    <div>
      <PageHeader
        title={tx('dispatchOversea.title', '海外仓调拨单')}
        actions={
          <>
            <Button icon={<ReloadOutlined />} onClick={load} loading={loading}>
              {tc('actions.refresh', '刷新')}
            </Button>
            <CanButton action="warehouse.edit" whenDenied="hide" type="primary" icon={<PlusOutlined />} onClick={() => setCreating(true)}>
              {tx('dispatchOversea.create', '新建调拨单')}
            </CanButton>
          </>
        }
      />
      <Space wrap style={{ marginBottom: 12 }}>
        <Input
          allowClear
          style={{ width: 200 }}
          aria-label={tx('dispatchOversea.searchNo', '按单号搜索')}
          placeholder={tx('dispatchOversea.searchNo', '按单号搜索')}
          value={typed.formNo}
          onChange={(e) => setTyped((t) => ({ ...t, formNo: e.target.value }))}
          onPressEnter={apply}
        />
        <div style={{ width: 200 }}>
          <WarehousePicker
            label={undefined}
            placeholder={tx('dispatchOversea.field.from', '出库仓')}
            value={filters.fromWarehouseId}
            onChange={(id) => change({ fromWarehouseId: id })}
          />
        </div>
        <div style={{ width: 200 }}>
          <WarehousePicker
            label={undefined}
            placeholder={tx('dispatchOversea.col.to', '目标仓')}
            value={filters.toWarehouseId}
            onChange={(id) => change({ toWarehouseId: id })}
          />
        </div>
        <Input
          allowClear
          style={{ width: 120 }}
          aria-label={tx('dispatchOversea.col.country', '国家')}
          placeholder="US/JP/.."
          value={typed.country}
          onChange={(e) => setTyped((t) => ({ ...t, country: e.target.value }))}
        />
        <Select<number | 'all'>
          style={{ width: 140 }}
          aria-label={tx('dispatchOversea.col.status', '状态')}
          value={filters.auditStatus ?? 'all'}
          onChange={(v) => change({ auditStatus: v === 'all' ? null : v })}
          options={[
            { value: 'all', label: tx('dispatchOversea.allStatuses', '全部') },
            ...Object.entries(kDispatchStatuses).map(([v, d]) => ({ value: Number(v), label: tx(d.labelKey!, d.label) })),
          ]}
        />
        <Button type="primary" onClick={apply}>
          {tx('dispatchOversea.query', '查询')}
        </Button>
      </Space>
      <DataTable<DispatchForm>
        rowKey="id"
        size="middle"
        columns={columns}
        dataSource={rows}
        loading={loading}
        pagination={false}
        locale={{ emptyText: tx('dispatchOversea.empty', '暂无单据') }}
      />
      <Space style={{ marginTop: 12 }}>
        <span data-testid="dispatch-total">{tx('dispatchOversea.total', '共 {{total}} 条', { total })}</span>
        {total > kPageSize ? (
          <Pagination size="small" current={page} pageSize={kPageSize} total={total} showSizeChanger={false} onChange={(p) => setPage(p)} />
        ) : null}
      </Space>
      {creating ? (
        <CreateDialog
          tx={tx}
          tc={tc}
          onCancel={() => setCreating(false)}
          onCreated={(id) => {
            setCreating(false);
            load();
            if (id) void open({ id });
          }}
        />
      ) : null}
    </div>
  );
}
