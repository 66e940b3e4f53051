// "/material/categories": the product category tree.
import { ApartmentOutlined, DeleteOutlined, EditOutlined, PlusOutlined, ReloadOutlined } from '@ant-design/icons';
import { App as AntApp, Button, Form, Input, InputNumber, Select, Space } from 'antd';
import { fieldMax } from '../../core/fieldLimits';
import { DataTable } from '../../core/components/DataTable';
import { CanButton } from '../../core/components/CanButton';
import type { ColumnsType } from 'antd/es/table';
import { useMemo, useState } from 'react';
import { confirmDialog } from '../../core/components/dialogs';
import { PageHeader } from '../../core/components/PageHeader';
import { formToBody, type BodySpec } from '../../core/hooks/formToBody';
import { useAction } from '../../core/hooks/useAction';
import { LoadErrorBanner, usePagedList } from '../../core/hooks/usePagedList';
import { ColourChip, ColourField, normalColour } from './ColourField';
import { flattenCategories, parentOptions, type CategoryRow } from './categoryTree';
import { categoryApi, type Category } from './dictionariesApi';
import { sortOrderOf } from './dictionaryForms';
import { FormDialog } from '../../core/components/FormDialog';
import { useCommonT, useMaterialT } from './text';

const kBody: BodySpec = { name: 'text', parentId: 'value', categoryCode: 'text', color: 'text', remark: 'text' };

type Editing = { record: Category | null; parentId?: string };

export function CategoriesScreen() {
  const tx = useMaterialT();
  const tc = useCommonT();
  const { message } = AntApp.useApp();
  const { run, busy, save: saveRecord } = useAction();
  const [editing, setEditing] = useState<Editing | null>(null);
  const list = usePagedList<Category>({ load: () => categoryApi.tree(tc('messages.loadFailed', '加载失败')) });
  const rows = useMemo(() => flattenCategories(list.rows), [list.rows]);

  const save = async (values: Record<string, unknown>) => {
    if (!String(values.name ?? '').trim()) {
      void message.error(tx('category.nameRequired', '类目名称必填'));
      return;
    }
    if (values.color != null && values.color !== '' && !normalColour(values.color)) {
      void message.error(tx('category.colorInvalid', '颜色须为 #RRGGBB 形式'));
      return;
    }
    const record = editing?.record ?? null;
    const body = {
      ...formToBody(values, kBody, { mode: record ? 'edit' : 'create', initial: record as Record<string, unknown> | null }),
      sortOrder: sortOrderOf(values.sortOrder),
    };
    await saveRecord(categoryApi, record, body, () => {
      setEditing(null);
      list.reload();
    });
  };

  const remove = async ({ category, hasChildren }: CategoryRow) => {
    if (hasChildren) {
      void message.error(tx('category.hasChildren', '该类目下有子类目,请先删除子类目'));
      return;
    }
    const ok = await confirmDialog({
      kind: 'danger',
      title: tx('category.deleteTitle', '删除分类?'),
      message: tx('category.deleteConfirm', '确认删除类目 {{name}}?', { name: category.name }),
      confirmText: tc('actions.delete', '删除'),
    });
    if (!ok) return;
    await run(() => categoryApi.remove(category.id), { kind: 'delete', onSuccess: list.reload });
  };

  const columns: ColumnsType<CategoryRow> = [
    {
      title: tx('category.col.name', '类目名称'),
      key: 'name',
      render: (_, r) => (
        <span style={{ paddingLeft: r.depth * 20 }}>
          {r.depth > 0 ? <span style={{ color: 'var(--frame-muted, #5E6C79)', marginRight: 4 }}>└</span> : null}
          {r.category.name}
        </span>
      ),
    },
    { title: tx('category.col.code', '编码'), key: 'code', render: (_, r) => r.category.categoryCode || '-' },
    {
      title: tx('category.col.color', '颜色'),
      key: 'color',
      render: (_, r) => <ColourChip colour={r.category.color} />,
    },
    { title: tx('category.col.sortOrder', '排序'), key: 'sortOrder', render: (_, r) => r.category.sortOrder ?? 0 },
    { title: tx('category.col.remark', '备注'), key: 'remark', render: (_, r) => r.category.remark || '-' },
    {
      title: tc('columns.actions', '操作'),
      key: 'actions',
      render: (_, r) => (
        <Space size={4}>
          <CanButton action="catalogue.edit" whenDenied="hide" size="small" type="link" icon={<PlusOutlined />} onClick={() => setEditing({ record: null, parentId: r.category.id })}>
            {tx('category.createChild', '新建子类目')}
          </CanButton>
          <CanButton action="catalogue.edit" size="small" type="text" icon={<EditOutlined />} aria-label={tc('actions.edit', '编辑')} onClick={() => setEditing({ record: r.category })} />
          <CanButton action="catalogue.edit" size="small" type="text" danger icon={<DeleteOutlined />} aria-label={tc('actions.delete', '删除')} onClick={() => void remove(r)} />
        </Space>
      ),
    },
  ];

  const record = editing?.record ?? null;
  return (
    <div>
      <PageHeader
        title={tx('category.title', '物料类目管理')}
        titleExtra={<ApartmentOutlined style={{ fontSize: 20, color: 'var(--corvex-primary, #386B5A)' }} />}
        actions={
          <>
            <Button icon={<ReloadOutlined />} onClick={list.reload} loading={list.loading}>
              {tc('actions.refresh', '刷新')}
            </Button>
            <CanButton action="catalogue.edit" whenDenied="hide" type="primary" icon={<PlusOutlined />} onClick={() => setEditing({ record: null })}>
              {tx('category.create', '新建类目')}
            </CanButton>
          </>
        }
      />
      <LoadErrorBanner error={list.error} />
      <DataTable<CategoryRow> rowKey={(r) => r.category.id} size="middle" columns={columns} dataSource={rows} loading={list.loading} pagination={false} />
      {editing ? (
        <FormDialog
          title={record ? tx('category.editTitle', '编辑类目') : tx('category.createTitle', '新建类目')}
          okText={record ? tc('actions.save', '保存') : tx('common.create', '创建')}
          cancelText={tc('actions.cancel', '取消')}
          busy={busy}
          initialValues={record ? { ...record, parentId: record.parentId || undefined } : { parentId: editing?.parentId, sortOrder: 0 }}
          onSubmit={(values) => void save(values)}
          onCancel={() => setEditing(null)}
        >
          <Form.Item name="name" label={tx('category.field.name', '类目名称')} required>
            <Input maxLength={fieldMax('name')} />
          </Form.Item>
          <Form.Item name="parentId" label={tx('category.field.parent', '父类目')}>
            <Select
              allowClear
              showSearch={{ optionFilterProp: 'label' }}
              placeholder={tx('category.field.parentPlaceholder', '顶级类目(留空)')}
              options={parentOptions(rows, record?.id)}
              optionRender={(o) => <span style={{ whiteSpace: 'pre' }}>{o.label}</span>}
            />
          </Form.Item>
          <Form.Item name="categoryCode" label={tx('category.field.code', '类目编码')}>
            <Input maxLength={fieldMax('categoryCode')} />
          </Form.Item>
          <Form.Item name="color" label={tx('category.field.color', '颜色')}>
            <ColourField />
          </Form.Item>
          <Form.Item name="sortOrder" label={tx('category.field.sortOrder', '排序')}>
            <InputNumber style={{ width: '100%' }} />
          </Form.Item>
          <Form.Item name="remark" label={tx('category.field.remark', '备注')}>
            <Input.TextArea maxLength={fieldMax('remark')} autoSize={{ minRows: 2, maxRows: 4 }} />
          </Form.Item>
        </FormDialog>
      ) : null}
    </div>
  );
}
