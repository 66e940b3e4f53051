// "/order-plan/forms": ship plan forms, each a numbered list of SKU quantities for one warehouse,
// approved and then marked as shipped out. The screen's own texts are Chinese in both languages.
import { CheckOutlined, DeleteOutlined, DownloadOutlined, EyeOutlined, PlusOutlined, ReloadOutlined, SendOutlined } from '@ant-design/icons';
import { App as AntApp, Button, Descriptions, Form, Input, Modal, Select, Space, Table, Tag } from 'antd';
import { useState } from 'react';
import { CanButton } from '../../core/components/CanButton';
import { DataTable, type DataColumn } from '../../core/components/DataTable';
import { confirmDialog } from '../../core/components/dialogs';
import { PageHeader } from '../../core/components/PageHeader';
import { WarehousePicker } from '../../core/components/pickers';
import { useAction } from '../../core/hooks/useAction';
import { useFormKeys } from '../../core/hooks/useFormKeys';
import { LoadErrorBanner, usePagedList } from '../../core/hooks/usePagedList';
import { useCommonT } from '../catalogue/text';
import { stockingApi, type ShipPlanEntry, type ShipPlanForm } from './stockingApi';
import { auditLook, formActions, localTime, pagesOf, shipFormBody, shortId, type EntryRow } from './stockingModel';

const kPageSize = 20;

interface Filters {
  warehouseId?: string | null;
  auditStatus?: number;
}

function AuditChip({ value }: { value: unknown }) {
  const look = auditLook(value);
  return <Tag color={look.colour}>{look.label}</Tag>;
}

export function StockingFormsScreen() {
  const tc = useCommonT();
  const { run, busy } = useAction();
  const list = usePagedList<ShipPlanForm, Filters>({
    load: ({ page, pageSize, filters }) =>
      stockingApi.listForms({
        page,
        pageSize,
        ...(filters.warehouseId ? { warehouseId: filters.warehouseId } : {}),
        ...(filters.auditStatus != null ? { auditStatus: filters.auditStatus } : {}),
      }),
    pageSize: kPageSize,
  });
  const [creating, setCreating] = useState(false);
  const [viewing, setViewing] = useState<{ form: ShipPlanForm; entries: ShipPlanEntry[] } | null>(null);

  const view = (f: ShipPlanForm) => void run(() => stockingApi.form(f.id), { success: false, onSuccess: (detail) => setViewing(detail) });
  const approve = (f: ShipPlanForm) => void run(() => stockingApi.approveForm(f.id), { success: '审核通过', onSuccess: list.reload });
  const shipOut = (f: ShipPlanForm) => void run(() => stockingApi.shipOutForm(f.id), { success: '已标记出库', onSuccess: list.reload });
  const remove = async (f: ShipPlanForm) => {
    const ok = await confirmDialog({ kind: 'danger', title: '删除备货计划单?', message: '确认删除该计划单?', confirmText: tc('actions.delete', '删除') });
    if (!ok) return;
    await run(() => stockingApi.deleteForm(f.id), { kind: 'delete', onSuccess: list.reload });
  };

  const columns: DataColumn<ShipPlanForm>[] = [
    { title: '单号', key: 'number', render: (_: unknown, f: ShipPlanForm) => f.number || shortId(f.id) },
    { title: '仓库', dataIndex: 'warehouseId', render: (v?: string) => shortId(v) },
    { title: '状态', dataIndex: 'auditStatus', render: (v?: number) => <AuditChip value={v} /> },
    { title: '已出库', dataIndex: 'isOut', render: (v?: boolean) => (v ? <Tag color="green">✓</Tag> : '-') },
    { title: '创建时间', dataIndex: 'createTime', render: (v?: string) => localTime(v) },
    {
      title: tc('columns.actions', '操作'),
      key: 'actions',
      render: (_: unknown, f: ShipPlanForm) => {
        const can = formActions(f);
        return (
          <Space size={4}>
            <Button size="small" type="text" icon={<EyeOutlined />} aria-label={tc('actions.view', '查看')} onClick={() => view(f)} />
            {can.approve ? (
              <CanButton action="ship.approve" size="small" icon={<CheckOutlined />} onClick={() => approve(f)}>
                审核通过
              </CanButton>
            ) : null}
            {can.shipOut ? (
              <CanButton action="ship.act" size="small" icon={<SendOutlined />} onClick={() => shipOut(f)}>
                标记出库
              </CanButton>
            ) : null}
            <CanButton action="ship.edit" size="small" type="text" danger icon={<DeleteOutlined />} aria-label={tc('actions.delete', '删除')} onClick={() => void remove(f)} />
          </Space>
        );
      },
    },
  ];
  const pages = pagesOf(list.total, kPageSize);

  return (
    <div>
      <PageHeader
        title="发货计划单"
        actions={
          <Space>
            <Button icon={<ReloadOutlined />} onClick={list.reload}>
              {tc('actions.refresh', '刷新')}
            </Button>
            <CanButton action="ship.edit" whenDenied="hide" type="primary" icon={<PlusOutlined />} onClick={() => setCreating(true)}>
              新建计划单
            </CanButton>
          </Space>
        }
      />
      <Space wrap style={{ marginBottom: 12 }}>
        <div style={{ width: 220 }}>
          <WarehousePicker label={undefined} value={list.filters.warehouseId ?? null} onChange={(id) => list.setFilter('warehouseId', id)} />
        </div>
        <Select
          style={{ width: 160 }}
          aria-label="状态"
          value={list.filters.auditStatus ?? 'all'}
          onChange={(v: number | 'all') => list.setFilter('auditStatus', v === 'all' ? undefined : Number(v))}
          options={[{ value: 'all', label: '全部' }, ...[0, 1, 2, 9].map((code) => ({ value: code, label: auditLook(code).label }))]}
        />
      </Space>
      <LoadErrorBanner error={list.error} />
      <DataTable<ShipPlanForm> rowKey="id" size="middle" columns={columns} dataSource={list.rows} loading={list.loading} pagination={false} locale={{ emptyText: '无数据' }} />
      <Space style={{ marginTop: 12 }}>
        <span>共 {list.total}</span>
        <Button size="small" disabled={list.page <= 1} onClick={() => list.setPage(list.page - 1)}>
          ‹
        </Button>
        <span>
          {list.page} / {pages}
        </span>
        <Button size="small" disabled={list.page >= pages} onClick={() => list.setPage(list.page + 1)}>
          ›
        </Button>
      </Space>
      {viewing ? <FormDetail detail={viewing} onClose={() => setViewing(null)} /> : null}
      {creating ? (
        <NewFormDialog
          busy={busy}
          onCancel={() => setCreating(false)}
          onCreate={(body) =>
            void run(() => stockingApi.createForm(body), {
              kind: 'create',
              onSuccess: () => {
                setCreating(false);
                list.reload();
              },
            })
          }
        />
      ) : null}
    </div>
  );
}

function FormDetail({ detail, onClose }: { detail: { form: ShipPlanForm; entries: ShipPlanEntry[] }; onClose: () => void }) {
  const tc = useCommonT();
  const { run, busy } = useAction();
  const { form, entries } = detail;
  const fileName = `发货计划单-${form.number || shortId(form.id)}.xlsx`;
  return (
    <Modal
      open
      title={form.number || '-'}
      onCancel={onClose}
      footer={
        <Space>
          <Button icon={<DownloadOutlined />} loading={busy} onClick={() => void run(() => stockingApi.exportForm(form.id, fileName, tc('messages.exportFailed', '导出失败')), { success: false })}>
            {tc('actions.export', '导出')}
          </Button>
          <Button onClick={onClose}>关闭</Button>
        </Space>
      }
    >
      <Descriptions size="small" column={1} bordered>
        <Descriptions.Item label="仓库">{shortId(form.warehouseId, 12)}</Descriptions.Item>
        <Descriptions.Item label="状态">
          <AuditChip value={form.auditStatus} />
        </Descriptions.Item>
        <Descriptions.Item label="已出库">{form.isOut ? '✓' : '✗'}</Descriptions.Item>
        <Descriptions.Item label="创建">{localTime(form.createTime)}</Descriptions.Item>
        {form.remark ? <Descriptions.Item label="备注">{form.remark}</Descriptions.Item> : null}
      </Descriptions>
      <Table<ShipPlanEntry>
        style={{ marginTop: 12 }}
        size="small"
        rowKey={(e) => e.id ?? `${e.sku}-${e.quantity}`}
        pagination={false}
        dataSource={entries}
        locale={{ emptyText: '无明细' }}
        columns={[
          { title: 'SKU', key: 'sku', render: (_: unknown, e: ShipPlanEntry) => e.sku || e.materialId || '-' },
          { title: '数量', dataIndex: 'quantity', render: (v?: number) => String(v ?? 0) },
        ]}
      />
    </Modal>
  );
}

function NewFormDialog({ busy, onCancel, onCreate }: { busy: boolean; onCancel: () => void; onCreate: (body: Record<string, unknown>) => void }) {
  const tc = useCommonT();
  const { message } = AntApp.useApp();
  const [number, setNumber] = useState('');
  const [warehouseId, setWarehouseId] = useState<string | null>(null);
  const [remark, setRemark] = useState('');
  const [rows, setRows] = useState<EntryRow[]>([{ sku: '', quantity: '' }]);
  const setRow = (i: number, patch: Partial<EntryRow>) => setRows((rs) => rs.map((r, k) => (k === i ? { ...r, ...patch } : r)));
  const submit = () => {
    if (busy) return;
    const result = shipFormBody({ number, warehouseId, remark, rows });
    if ('refusal' in result) {
      void message.error(result.refusal);
      return;
    }
    onCreate(result.body);
  };
  const keys = useFormKeys(submit);
  return (
    <Modal
      open
      width={640}
      title="新建发货计划单"
      okText="创建"
      cancelText={tc('actions.cancel', '取消')}
      confirmLoading={busy}
      onOk={submit}
      onCancel={onCancel}
      afterOpenChange={(open) => open && keys.focusFirst()}
    >
      <div ref={keys.ref} onKeyDown={keys.onKeyDown}>
        <Form layout="vertical">
          <Form.Item label="单号(留空自动生成)">
            <Input aria-label="单号(留空自动生成)" maxLength={64} value={number} onChange={(e) => setNumber(e.target.value)} />
          </Form.Item>
          <WarehousePicker isRequired value={warehouseId} onChange={(id) => setWarehouseId(id)} />
          <Form.Item label="备注">
            <Input.TextArea aria-label="备注" rows={2} maxLength={2000} value={remark} onChange={(e) => setRemark(e.target.value)} />
          </Form.Item>
          <Form.Item label="明细">
            <Space direction="vertical" style={{ width: '100%' }}>
              {rows.map((r, i) => (
                <Space key={i} data-testid="entry-row">
                  <Input aria-label="SKU" placeholder="SKU" style={{ width: 260 }} value={r.sku} onChange={(e) => setRow(i, { sku: e.target.value })} />
                  <Input aria-label="数量" placeholder="数量" inputMode="decimal" style={{ width: 120 }} value={r.quantity} onChange={(e) => setRow(i, { quantity: e.target.value })} />
                  <Button type="text" danger icon={<DeleteOutlined />} aria-label={tc('actions.delete', '删除')} onClick={() => setRows((rs) => rs.filter((_, k) => k !== i))} />
                </Space>
              ))}
              <Button icon={<PlusOutlined />} onClick={() => setRows((rs) => [...rs, { sku: '', quantity: '' }])}>
                增明细行
              </Button>
            </Space>
          </Form.Item>
        </Form>
      </div>
    </Modal>
  );
}
