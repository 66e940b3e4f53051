// "/transportation/types": the dictionary of transport types, inactive ones included.
import { DeleteOutlined, EditOutlined, PlusOutlined, ReloadOutlined } from '@ant-design/icons';
import { App as AntApp, Button, Form, Input, InputNumber, Space } from 'antd';
import { useState } from 'react';
import { CanButton } from '../../core/components/CanButton';
import { DataTable, type DataColumn } from '../../core/components/DataTable';
import { FormDialog } from '../../core/components/FormDialog';
import { PageHeader } from '../../core/components/PageHeader';
import { formToBody } from '../../core/hooks/formToBody';
import { useAction } from '../../core/hooks/useAction';
import { LoadErrorBanner, usePagedList } from '../../core/hooks/usePagedList';
import { typeApi } from './transApi';
import { sortOrderOf } from './transModel';
import { ActiveToggle, askDelete } from './transParts';
import { useTransTexts } from './transTexts';

interface TransType {
  id: string;
  typeCode: string;
  typeName: string;
  description?: string | null;
  sortOrder?: number | null;
  isActive?: boolean;
}

export function TransTypesScreen() {
  const { tt, tc } = useTransTexts();
  const { message } = AntApp.useApp();
  const { run, busy, save: saveRecord } = useAction();
  const [editing, setEditing] = useState<{ record: TransType | null } | null>(null);
  const list = usePagedList<TransType>({ load: () => typeApi.list() });

  const save = async (values: Record<string, unknown>) => {
    const record = editing?.record ?? null;
    if (!String(values.typeCode ?? '').trim() || !String(values.typeName ?? '').trim()) {
      void message.error(tt('transType.required', '编码和名称必填'));
      return;
    }
    const body = {
      ...formToBody(values, { typeCode: 'text', typeName: 'text', description: 'text' }, record ? { mode: 'edit', initial: record as unknown as Record<string, unknown> } : { mode: 'create' }),
      sortOrder: sortOrderOf(values.sortOrder),
    };
    await saveRecord(typeApi, record, body, () => {
      setEditing(null);
      list.reload();
    });
  };

  const toggle = async (r: TransType) => {
    const next = r.isActive === false;
    await run(() => typeApi.update(r.id, { isActive: next }), {
      success: next ? tt('transCommon.enabled', '启用') : tt('transCommon.disabled', '停用'),
      failure: tc('messages.saveFailed', '保存失败'),
      onSuccess: list.reload,
    });
  };

  const remove = async (r: TransType) => {
    const ok = await askDelete('删除物流类型?', tt('transType.deleteConfirm', '确认删除运输类型 {{name}}?', { name: r.typeName }), tc('actions.delete', '删除'));
    if (ok) await run(() => typeApi.remove(r.id), { kind: 'delete', onSuccess: list.reload });
  };

  const columns: DataColumn<TransType>[] = [
    { title: tt('transType.col.code', '编码'), dataIndex: 'typeCode', render: (v: string) => <code>{v}</code> },
    { title: tt('transType.col.name', '名称'), dataIndex: 'typeName' },
    { title: tt('transType.col.description', '描述'), dataIndex: 'description', render: (v?: string | null) => v || '-' },
    { title: tt('transType.col.sortOrder', '排序'), dataIndex: 'sortOrder', render: (v?: number | null) => v ?? 0 },
    { title: tt('transType.col.status', '状态'), dataIndex: 'isActive', render: (_: unknown, r) => <ActiveToggle active={r.isActive} onToggle={() => void toggle(r)} /> },
    {
      title: tc('columns.actions', '操作'),
      key: 'actions',
      render: (_: unknown, r) => (
        <Space size={4}>
          <CanButton action="ship.edit" size="small" type="text" icon={<EditOutlined />} aria-label={tc('actions.edit', '编辑')} onClick={() => setEditing({ record: r })} />
          <CanButton action="ship.edit" size="small" type="text" danger icon={<DeleteOutlined />} aria-label={tc('actions.delete', '删除')} onClick={() => void remove(r)} />
        </Space>
      ),
    },
  ];

  const record = editing?.record ?? null;
  return (
    <div>
      <PageHeader
        title={tt('transType.title', '运输类型字典')}
        actions={
          <>
            <Button icon={<ReloadOutlined />} onClick={list.reload} loading={list.loading}>
              {tc('actions.refresh', '刷新')}
            </Button>
            <CanButton action="ship.edit" whenDenied="hide" type="primary" icon={<PlusOutlined />} onClick={() => setEditing({ record: null })}>
              {tt('transType.create', '新建类型')}
            </CanButton>
          </>
        }
      />
      <LoadErrorBanner error={list.error} />
      <DataTable<TransType> rowKey="id" size="middle" columns={columns} dataSource={list.rows} loading={list.loading} pagination={false} />
      {editing ? (
        <FormDialog
          title={record ? tt('transType.editTitle', '编辑运输类型') : tt('transType.createTitle', '新建运输类型')}
          okText={tc('actions.save', '保存')}
          cancelText={tc('actions.cancel', '取消')}
          busy={busy}
          initialValues={record ?? { sortOrder: 0 }}
          onSubmit={(values) => void save(values)}
          onCancel={() => setEditing(null)}
        >
          <Form.Item name="typeCode" label={tt('transType.field.code', '编码')} required>
            <Input />
          </Form.Item>
          <Form.Item name="typeName" label={tt('transType.field.name', '名称')} required>
            <Input />
          </Form.Item>
          <Form.Item name="description" label={tt('transType.field.description', '描述')}>
            <Input.TextArea autoSize={{ minRows: 2, maxRows: 4 }} />
          </Form.Item>
          <Form.Item name="sortOrder" label={tt('transType.field.sortOrder', '排序')}>
            <InputNumber precision={0} style={{ width: '100%' }} />
          </Form.Item>
        </FormDialog>
      ) : null}
    </div>
  );
}
