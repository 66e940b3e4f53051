// "/warehouse/types": the catalogue of warehouse types (kept apart from the fixed type list the
// warehouse form offers).
import { DeleteOutlined, EditOutlined, PlusOutlined, ReloadOutlined } from '@ant-design/icons';
import { App as AntApp, Button, Form, Input, InputNumber, Space } from 'antd';
import { fieldMax } from '../../core/fieldLimits';
import { DataTable } from '../../core/components/DataTable';
import { CanButton } from '../../core/components/CanButton';
import type { ColumnsType } from 'antd/es/table';
import { useState } from 'react';
import { confirmDialog } from '../../core/components/dialogs';
import { PageHeader } from '../../core/components/PageHeader';
import { StatusChip } from '../../core/components/StatusChip';
import { formToBody } from '../../core/hooks/formToBody';
import { useAction } from '../../core/hooks/useAction';
import { LoadErrorBanner, usePagedList } from '../../core/hooks/usePagedList';
import { warehouseTypeApi } from './api';
import { activeState, kActiveStates, kWarehouseNs } from './statuses';
import { FormDialog } from '../../core/components/FormDialog';
import { useWarehouseTexts } from './texts';
import type { WarehouseTypeEntry } from './types';

/** A sort order that is not a number is stored as 0. */
export function sortOrderOf(v: unknown): number {
  if (v == null || (typeof v === 'string' && v.trim() === '')) return 0;
  const n = typeof v === 'number' ? v : Number(String(v).trim());
  return Number.isFinite(n) ? Math.trunc(n) : 0;
}

export function WarehouseTypesScreen() {
  const { tx, tc } = useWarehouseTexts();
  const { message } = AntApp.useApp();
  const { run, busy, save: saveRecord } = useAction();
  const [editing, setEditing] = useState<{ record: WarehouseTypeEntry | null } | null>(null);
  const list = usePagedList<WarehouseTypeEntry>({ load: () => warehouseTypeApi.list() });

  const save = async (values: Record<string, unknown>) => {
    const record = editing?.record ?? null;
    const code = record ? record.typeCode : String(values.typeCode ?? '').trim();
    if (!code || !String(values.typeName ?? '').trim()) {
      void message.error(tx('type.required', '编码和名称必填'));
      return;
    }
    const body = {
      ...formToBody(values, { typeName: 'text', description: 'text' }, { mode: record ? 'edit' : 'create', initial: record as Record<string, unknown> | null }),
      typeCode: code,
      sortOrder: sortOrderOf(values.sortOrder),
    };
    await saveRecord(warehouseTypeApi, record, body, () => {
      setEditing(null);
      list.reload();
    });
  };

  const remove = async (r: WarehouseTypeEntry) => {
    const ok = await confirmDialog({
      kind: 'danger',
      title: '删除仓库类型?',
      message: tx('type.deleteConfirm', '确认删除类型 {{name}}?', { name: r.typeName }),
      confirmText: tc('actions.delete', '删除'),
    });
    if (!ok) return;
    await run(() => warehouseTypeApi.remove(r.id), { kind: 'delete', onSuccess: list.reload });
  };

  const columns: ColumnsType<WarehouseTypeEntry> = [
    { title: tx('type.col.code', '编码'), dataIndex: 'typeCode', render: (v: string) => <code>{v}</code> },
    { title: tx('type.col.name', '名称'), dataIndex: 'typeName' },
    { title: tx('type.col.description', '描述'), dataIndex: 'description', render: (v?: string | null) => v || '-' },
    { title: tx('type.col.sortOrder', '排序'), dataIndex: 'sortOrder', render: (v?: number | null) => v ?? 0 },
    { title: tx('type.col.status', '状态'), dataIndex: 'isActive', render: (v?: boolean) => <StatusChip value={activeState(v)} table={kActiveStates} ns={kWarehouseNs} /> },
    {
      title: tc('columns.actions', '操作'),
      key: 'actions',
      render: (_, r) => (
        <Space size={4}>
          <CanButton action="warehouse.edit" size="small" type="text" icon={<EditOutlined />} aria-label={tc('actions.edit', '编辑')} onClick={() => setEditing({ record: r })} />
          <CanButton action="warehouse.edit" size="small" type="text" danger icon={<DeleteOutlined />} aria-label={tc('actions.delete', '删除')} onClick={() => void remove(r)} />
        </Space>
      ),
    },
  ];

  const record = editing?.record ?? null;
  return (
    <div>
      <PageHeader
        title={tx('type.title', '仓库类型')}
        actions={
          <>
            <Button icon={<ReloadOutlined />} onClick={list.reload} loading={list.loading}>
              {tc('actions.refresh', '刷新')}
            </Button>
            <CanButton action="warehouse.edit" whenDenied="hide" type="primary" icon={<PlusOutlined />} onClick={() => setEditing({ record: null })}>
              {tx('type.create', '新建类型')}
            </CanButton>
          </>
        }
      />
      <LoadErrorBanner error={list.error} />
      <DataTable<WarehouseTypeEntry> rowKey="id" size="middle" columns={columns} dataSource={list.rows} loading={list.loading} pagination={false} />
      {editing ? (
        <FormDialog
          title={record ? tx('type.editTitle', '编辑仓库类型') : tx('type.createTitle', '新建仓库类型')}
          okText={tc('actions.save', '保存')}
          cancelText={tc('actions.cancel', '取消')}
          busy={busy}
          initialValues={record ?? { sortOrder: 0 }}
          onSubmit={(values) => void save(values)}
          onCancel={() => setEditing(null)}
        >
          <Form.Item name="typeCode" label={tx('type.field.code', '类型编码')} required>
            <Input maxLength={fieldMax('typeCode')} disabled={!!record} />
          </Form.Item>
          <Form.Item name="typeName" label={tx('type.field.name', '类型名称')} required>
            <Input maxLength={fieldMax('typeName')} />
          </Form.Item>
          <Form.Item name="description" label={tx('type.field.description', '描述')}>
            <Input.TextArea maxLength={fieldMax('description')} autoSize={{ minRows: 2, maxRows: 4 }} />
          </Form.Item>
          <Form.Item name="sortOrder" label={tx('type.field.sortOrder', '排序')}>
            <InputNumber style={{ width: '100%' }} />
          </Form.Item>
        </FormDialog>
      ) : null}
    </div>
  );
}
