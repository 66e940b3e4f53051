// "/shelves": storage locations inside each warehouse.
import { DeleteOutlined, EditOutlined, PlusOutlined, ReloadOutlined } from '@ant-design/icons';
import { App as AntApp, Button, Form, Input, InputNumber, Select, Space } from 'antd';
import { fieldMax } from '../../core/fieldLimits';
import { DataTable } from '../../core/components/DataTable';
import { CanButton } from '../../core/components/CanButton';
import type { ColumnsType } from 'antd/es/table';
import { useState } from 'react';
import { confirmDialog } from '../../core/components/dialogs';
import { PageHeader } from '../../core/components/PageHeader';
import { WarehousePicker } from '../../core/components/pickers';
import { StatusChip } from '../../core/components/StatusChip';
import { formatQty, shortId } from '../../core/format';
import { formToBody, type BodySpec } from '../../core/hooks/formToBody';
import { useAction } from '../../core/hooks/useAction';
import { LoadErrorBanner, usePagedList } from '../../core/hooks/usePagedList';
import { shelfApi } from './api';
import { WarehouseFormPicker } from './formPickers';
import { activeState, kActiveStates, kDefaultShelfKind, kShelfKinds, kWarehouseNs, optionsOf } from './statuses';
import { FormDialog } from '../../core/components/FormDialog';
import { useWarehouseTexts } from './texts';
import type { Shelf } from './types';

const kBody: BodySpec = {
  warehouseId: 'value',
  shelfCode: 'text',
  shelfName: 'text',
  shelfKind: 'value',
  zone: 'text',
  capacity: 'number',
  remark: 'text',
};

export function ShelvesScreen() {
  const { tx, tc } = useWarehouseTexts();
  const { message } = AntApp.useApp();
  const { run, busy, save: saveRecord } = useAction();
  const [editing, setEditing] = useState<{ record: Shelf | null } | null>(null);
  const list = usePagedList<Shelf, { warehouseId?: string | null }>({
    load: ({ page, pageSize, filters }) => shelfApi.list({ page, pageSize }, filters.warehouseId),
  });
  const kindOptions = optionsOf(kShelfKinds, (k, d) => tx(k, d));

  const save = async (values: Record<string, unknown>) => {
    if (!values.warehouseId) {
      void message.error(tx('shelf.warehouseRequired', '请选择仓库'));
      return;
    }
    if (!String(values.shelfCode ?? '').trim()) {
      void message.error(tx('shelf.codeRequired', '库位编码必填'));
      return;
    }
    const record = editing?.record ?? null;
    const body = formToBody(values, kBody, { mode: record ? 'edit' : 'create', initial: record as Record<string, unknown> | null });
    await saveRecord(shelfApi, record, body, () => {
      setEditing(null);
      list.reload();
    });
  };

  const remove = async (s: Shelf) => {
    const ok = await confirmDialog({
      kind: 'danger',
      title: '删除库位?',
      message: tx('shelf.deleteConfirm', '确认删除库位 {{code}}?', { code: s.shelfCode }),
      confirmText: tc('actions.delete', '删除'),
    });
    if (!ok) return;
    await run(() => shelfApi.remove(s.id), { kind: 'delete', onSuccess: list.reload });
  };

  const dash = (v?: string | null) => v || '-';
  const columns: ColumnsType<Shelf> = [
    { title: tx('shelf.col.code', '库位编码'), dataIndex: 'shelfCode', render: (v: string) => <code>{v}</code> },
    { title: tx('shelf.col.name', '名称'), dataIndex: 'shelfName', render: dash },
    { title: tx('shelf.col.warehouse', '仓库'), key: 'warehouse', render: (_, s) => s.warehouseName || shortId(s.warehouseId) },
    { title: tx('shelf.col.kind', '类型'), dataIndex: 'shelfKind', render: (v?: string | null) => <StatusChip value={v} table={kShelfKinds} ns={kWarehouseNs} /> },
    { title: tx('shelf.col.zone', '区域'), dataIndex: 'zone', render: dash },
    { title: tx('shelf.col.capacity', '容量'), dataIndex: 'capacity', render: (v?: number | null) => (v == null ? '-' : formatQty(v)) },
    { title: tx('shelf.col.status', '状态'), dataIndex: 'isActive', render: (v?: boolean) => <StatusChip value={activeState(v)} table={kActiveStates} ns={kWarehouseNs} /> },
    {
      title: tc('columns.actions', '操作'),
      key: 'actions',
      render: (_, s) => (
        <Space size={4}>
          <CanButton action="warehouse.edit" size="small" type="text" icon={<EditOutlined />} aria-label={tc('actions.edit', '编辑')} onClick={() => setEditing({ record: s })} />
          <CanButton action="warehouse.edit" size="small" type="text" danger icon={<DeleteOutlined />} aria-label={tc('actions.delete', '删除')} onClick={() => void remove(s)} />
        </Space>
      ),
    },
  ];

  const record = editing?.record ?? null;
  return (
    <div>
      <PageHeader
        title={tx('shelf.title', '库位管理')}
        actions={
          <>
            <Button icon={<ReloadOutlined />} onClick={list.reload} loading={list.loading}>
              {tc('actions.refresh', '刷新')}
            </Button>
            <CanButton action="warehouse.edit" whenDenied="hide" type="primary" icon={<PlusOutlined />} onClick={() => setEditing({ record: null })}>
              {tx('shelf.create', '新建库位')}
            </CanButton>
          </>
        }
      />
      <div style={{ maxWidth: 320, marginBottom: 12 }}>
        <WarehousePicker label={tx('shelf.filterWarehouse', '按仓库筛选')} value={list.filters.warehouseId ?? null} onChange={(id) => list.setFilter('warehouseId', id)} />
      </div>
      <LoadErrorBanner error={list.error} />
      <DataTable<Shelf>
        rowKey="id"
        size="middle"
        columns={columns}
        dataSource={list.rows}
        loading={list.loading}
        pagination={list.pageCount > 1 ? { current: list.page, pageSize: list.pageSize, total: list.total, onChange: list.setPage, showSizeChanger: false } : false}
      />
      {editing ? (
        <FormDialog
          title={record ? tx('shelf.editTitle', '编辑库位') : tx('shelf.createTitle', '新建库位')}
          okText={tc('actions.save', '保存')}
          cancelText={tc('actions.cancel', '取消')}
          busy={busy}
          width={640}
          initialValues={record ?? { warehouseId: list.filters.warehouseId ?? undefined, shelfKind: kDefaultShelfKind }}
          onSubmit={(values) => void save(values)}
          onCancel={() => setEditing(null)}
        >
          <div style={{ display: 'grid', gridTemplateColumns: '1fr 1fr', gap: '0 16px' }}>
            <Form.Item name="warehouseId" noStyle>
              <WarehouseFormPicker label={tx('shelf.field.warehouse', '所属仓库')} />
            </Form.Item>
            <Form.Item name="shelfCode" label={tx('shelf.field.code', '库位编码')} required>
              <Input maxLength={fieldMax('shelfCode')} />
            </Form.Item>
            <Form.Item name="shelfName" label={tx('shelf.field.name', '库位名称')}>
              <Input maxLength={fieldMax('shelfName')} />
            </Form.Item>
            <Form.Item name="shelfKind" label={tx('shelf.field.kind', '库位类型')}>
              <Select options={kindOptions} />
            </Form.Item>
            <Form.Item name="zone" label={tx('shelf.field.zone', '区域')}>
              <Input maxLength={fieldMax('zone')} />
            </Form.Item>
            <Form.Item name="capacity" label={tx('shelf.field.capacity', '容量')}>
              <InputNumber style={{ width: '100%' }} min={0} />
            </Form.Item>
          </div>
          <Form.Item name="remark" label={tx('shelf.field.remark', '备注')}>
            <Input.TextArea maxLength={fieldMax('remark')} autoSize={{ minRows: 2, maxRows: 4 }} />
          </Form.Item>
        </FormDialog>
      ) : null}
    </div>
  );
}
