// "/material/brands": brands offered by the brand picker.
import { DeleteOutlined, EditOutlined, PlusOutlined, ReloadOutlined } from '@ant-design/icons';
import { App as AntApp, Button, Form, Input, InputNumber, Space } from 'antd';
import { fieldMax } from '../../core/fieldLimits';
import { DataTable } from '../../core/components/DataTable';
import { CanButton } from '../../core/components/CanButton';
import type { ColumnsType } from 'antd/es/table';
import { useState } from 'react';
import { confirmDialog } from '../../core/components/dialogs';
import { PageHeader } from '../../core/components/PageHeader';
import { formToBody, type BodySpec } from '../../core/hooks/formToBody';
import { useAction } from '../../core/hooks/useAction';
import { LoadErrorBanner, usePagedList } from '../../core/hooks/usePagedList';
import { brandApi, type Brand } from './dictionariesApi';
import { sortOrderOf } from './dictionaryForms';
import { FormDialog } from '../../core/components/FormDialog';
import { useCommonT, useMaterialT } from './text';

const kBody: BodySpec = { brandCode: 'text', brandName: 'text', description: 'text', remark: 'text' };

export function BrandsScreen() {
  const tx = useMaterialT();
  const tc = useCommonT();
  const { message } = AntApp.useApp();
  const { run, busy, save: saveRecord } = useAction();
  const [editing, setEditing] = useState<{ record: Brand | null } | null>(null);
  const list = usePagedList<Brand>({ load: () => brandApi.list() });

  const save = async (values: Record<string, unknown>) => {
    if (!String(values.brandName ?? '').trim()) {
      void message.error(tx('brand.nameRequired', '品牌名称必填'));
      return;
    }
    const record = editing?.record ?? null;
    const body = {
      ...formToBody(values, kBody, { mode: record ? 'edit' : 'create', initial: record as Record<string, unknown> | null }),
      sortOrder: sortOrderOf(values.sortOrder),
    };
    await saveRecord(brandApi, record, body, () => {
      setEditing(null);
      list.reload();
    });
  };

  const remove = async (b: Brand) => {
    const ok = await confirmDialog({
      kind: 'danger',
      title: tx('brand.deleteTitle', '删除品牌?'),
      message: tx('brand.deleteConfirm', '确认删除品牌 {{name}}?', { name: b.brandName }),
      confirmText: tc('actions.delete', '删除'),
    });
    if (!ok) return;
    await run(() => brandApi.remove(b.id), { kind: 'delete', onSuccess: list.reload });
  };

  const columns: ColumnsType<Brand> = [
    { title: tx('brand.col.code', '品牌编码'), dataIndex: 'brandCode', render: (v?: string | null) => (v ? <code>{v}</code> : '-') },
    { title: tx('brand.col.name', '品牌名称'), dataIndex: 'brandName' },
    { title: tx('brand.col.description', '描述'), dataIndex: 'description', render: (v?: string | null) => v || '-' },
    { title: tx('brand.col.sortOrder', '排序'), dataIndex: 'sortOrder', render: (v?: number | null) => v ?? 0 },
    {
      title: tc('columns.actions', '操作'),
      key: 'actions',
      render: (_, b) => (
        <Space size={4}>
          <CanButton action="catalogue.edit" size="small" type="text" icon={<EditOutlined />} aria-label={tc('actions.edit', '编辑')} onClick={() => setEditing({ record: b })} />
          <CanButton action="catalogue.edit" size="small" type="text" danger icon={<DeleteOutlined />} aria-label={tc('actions.delete', '删除')} onClick={() => void remove(b)} />
        </Space>
      ),
    },
  ];

  const record = editing?.record ?? null;
  return (
    <div>
      <PageHeader
        title={tx('brand.title', '品牌管理')}
        actions={
          <>
            <Button icon={<ReloadOutlined />} onClick={list.reload} loading={list.loading}>
              {tc('actions.refresh', '刷新')}
            </Button>
            <CanButton action="catalogue.edit" whenDenied="hide" type="primary" icon={<PlusOutlined />} onClick={() => setEditing({ record: null })}>
              {tx('brand.create', '新建品牌')}
            </CanButton>
          </>
        }
      />
      <LoadErrorBanner error={list.error} />
      <DataTable<Brand> rowKey="id" size="middle" columns={columns} dataSource={list.rows} loading={list.loading} pagination={false} />
      {editing ? (
        <FormDialog
          title={record ? tx('brand.editTitle', '编辑品牌') : tx('brand.createTitle', '新建品牌')}
          okText={record ? tc('actions.save', '保存') : tx('common.create', '创建')}
          cancelText={tc('actions.cancel', '取消')}
          busy={busy}
          initialValues={record ?? { sortOrder: 0 }}
          onSubmit={(values) => void save(values)}
          onCancel={() => setEditing(null)}
        >
          <Form.Item name="brandCode" label={tx('brand.field.code', '品牌编码')}>
            <Input maxLength={fieldMax('brandCode')} />
          </Form.Item>
          <Form.Item name="brandName" label={tx('brand.field.name', '品牌名称')} required>
            <Input maxLength={fieldMax('brandName')} />
          </Form.Item>
          <Form.Item name="description" label={tx('brand.field.description', '描述')}>
            <Input.TextArea maxLength={fieldMax('description')} autoSize={{ minRows: 2, maxRows: 4 }} />
          </Form.Item>
          <Form.Item name="remark" label={tx('brand.field.remark', '备注')}>
            <Input maxLength={fieldMax('remark')} />
          </Form.Item>
          <Form.Item name="sortOrder" label={tx('brand.field.sortOrder', '排序')}>
            <InputNumber style={{ width: '100%' }} />
          </Form.Item>
        </FormDialog>
      ) : null}
    </div>
  );
}
