// "/material/packages": carton products (products of kind `package`) with their box specification and
// the child products a carton holds.
import { DeleteOutlined, EditOutlined, PlusOutlined, ReloadOutlined, SearchOutlined } from '@ant-design/icons';
import { App as AntApp, Button, Empty, Form, Input, InputNumber, Space, Spin, Tag } from 'antd';
import { fieldMax } from '../../core/fieldLimits';
import { DataTable } from '../../core/components/DataTable';
import { CanButton } from '../../core/components/CanButton';
import type { ColumnsType } from 'antd/es/table';
import { useEffect, useRef, useState } from 'react';
import { confirmDialog } from '../../core/components/dialogs';
import { PageHeader } from '../../core/components/PageHeader';
import { SkuPicker } from '../../core/components/pickers';
import { formToBody, type BodySpec } from '../../core/hooks/formToBody';
import { errorMessage, useAction } from '../../core/hooks/useAction';
import { usePagedList } from '../../core/hooks/usePagedList';
import { packageApi, type CartonDetail, type CartonProduct } from './dictionariesApi';
import { childrenBody, perBoxQtyOf, type ChildLine } from './dictionaryForms';
import { FormDialog } from '../../core/components/FormDialog';
import { useCommonT, useMaterialT } from './text';

const kBody: BodySpec = {
  sku: 'text',
  productName: 'text',
  boxType: 'text',
  boxLength: 'number',
  boxWidth: 'number',
  boxHeight: 'number',
  boxWeight: 'number',
};

/** The form's view of a loaded carton product. */
function formValues(d: CartonDetail): Record<string, unknown> {
  return {
    sku: d.material?.skuCode ?? '',
    productName: d.material?.skuName ?? null,
    boxType: d.boxSpec?.boxType ?? null,
    perBoxQty: d.boxSpec?.perBoxQty ?? 1,
    boxLength: d.boxSpec?.boxLength ?? null,
    boxWidth: d.boxSpec?.boxWidth ?? null,
    boxHeight: d.boxSpec?.boxHeight ?? null,
    boxWeight: d.boxSpec?.boxWeight ?? null,
  };
}

type Editing = { id: string | null; initial: Record<string, unknown> };

export function PackagesScreen() {
  const tx = useMaterialT();
  const tc = useCommonT();
  const { message } = AntApp.useApp();
  const { run, busy } = useAction();
  const [search, setSearch] = useState('');
  const [editing, setEditing] = useState<Editing | null>(null);
  const [lines, setLines] = useState<ChildLine[]>([]);
  const lineKey = useRef(0);
  const list = usePagedList<CartonProduct, { search?: string }>({
    load: ({ page, pageSize, filters }) => packageApi.list(page, pageSize, filters.search ?? ''),
  });

  // This screen reports a failed load as a toast rather than a banner.
  useEffect(() => {
    if (list.error) void message.error(list.error);
  }, [list.error, message]);

  const newLine = (childSkuId: string | null = null, quantity: number | null = 1): ChildLine => ({ key: ++lineKey.current, childSkuId, quantity });

  const openCreate = () => {
    setLines([]);
    setEditing({ id: null, initial: { perBoxQty: 1 } });
  };
  const openEdit = async (p: CartonProduct) => {
    try {
      const d = await packageApi.one(p.id);
      setLines((d.children ?? []).map((c) => newLine(c.childSkuId, c.quantity)));
      setEditing({ id: p.id, initial: formValues(d) });
    } catch (e) {
      void message.error(`${tc('messages.loadFailed', '加载失败')}: ${errorMessage(e)}`);
    }
  };

  const save = async (values: Record<string, unknown>) => {
    if (!editing) return;
    const sku = editing.id ? String(editing.initial.sku ?? '') : String(values.sku ?? '').trim();
    if (!sku) {
      void message.error(tx('package.skuRequired', 'SKU 必填'));
      return;
    }
    const body: Record<string, unknown> = {
      ...formToBody({ ...values, sku }, kBody, { mode: editing.id ? 'edit' : 'create', initial: editing.id ? editing.initial : null }),
      sku,
      perBoxQty: perBoxQtyOf(values.perBoxQty),
      children: childrenBody(lines),
    };
    await run(() => (editing.id ? packageApi.update(editing.id, body) : packageApi.create(body)), {
      kind: 'save',
      failure: tc('messages.saveFailed', '保存失败'),
      onSuccess: () => {
        setEditing(null);
        list.reload();
      },
    });
  };

  const remove = async (p: CartonProduct) => {
    const ok = await confirmDialog({
      kind: 'danger',
      title: tx('package.deleteTitle', '删除包装?'),
      message: tx('package.deleteConfirm', '确认删除 {{code}}?可恢复', { code: p.skuCode }),
      confirmText: tc('actions.delete', '删除'),
    });
    if (!ok) return;
    await run(() => packageApi.remove(p.id), { kind: 'delete', onSuccess: list.reload });
  };

  const applySearch = () => list.setFilters({ search: search.trim() });
  const dash = (v: unknown) => (v == null || v === '' ? '--' : String(v));
  const columns: ColumnsType<CartonProduct> = [
    { title: 'SKU', dataIndex: 'skuCode', render: (v: string) => <code>{v}</code> },
    { title: tx('package.col.name', '产品名称'), dataIndex: 'skuName', render: dash },
    { title: tx('package.col.boxType', '箱型'), dataIndex: 'boxType', render: dash },
    { title: tx('package.col.perBoxQty', '每箱数量'), dataIndex: 'perBoxQty', render: dash },
    { title: tx('package.col.childCount', '子产品数'), dataIndex: 'childCount', render: (v?: number | null) => <Tag>{v ?? 0}</Tag> },
    {
      title: tc('columns.actions', '操作'),
      key: 'actions',
      render: (_, p) => (
        <Space size={4}>
          <CanButton action="catalogue.edit" size="small" type="text" icon={<EditOutlined />} aria-label={tc('actions.edit', '编辑')} onClick={() => void openEdit(p)} />
          <CanButton action="catalogue.edit" size="small" type="text" danger icon={<DeleteOutlined />} aria-label={tc('actions.delete', '删除')} onClick={() => void remove(p)} />
        </Space>
      ),
    },
  ];

  const setLine = (key: number, patch: Partial<ChildLine>) => setLines((ls) => ls.map((l) => (l.key === key ? { ...l, ...patch } : l)));
  const dim = (name: string, label: string) => (
    <Form.Item name={name} label={label}>
      <InputNumber style={{ width: '100%' }} min={0} />
    </Form.Item>
  );

  return (
    <div>
      <PageHeader
        title={tx('package.title', '箱子产品')}
        actions={
          <>
            <Button icon={<ReloadOutlined />} onClick={list.reload} loading={list.loading}>
              {tc('actions.refresh', '刷新')}
            </Button>
            <CanButton action="catalogue.edit" whenDenied="hide" type="primary" icon={<PlusOutlined />} onClick={openCreate}>
              {tx('package.create', '新建箱子')}
            </CanButton>
          </>
        }
      />
      <Space style={{ marginBottom: 12 }}>
        <Input
          allowClear
          style={{ width: 260 }}
          prefix={<SearchOutlined />}
          aria-label={tx('package.searchPlaceholder', '搜索SKU...')}
          placeholder={tx('package.searchPlaceholder', '搜索SKU...')}
          value={search}
          onChange={(e) => setSearch(e.target.value)}
          onPressEnter={applySearch}
        />
        <Button type="primary" onClick={applySearch}>
          {tx('package.search', '搜索')}
        </Button>
      </Space>
      {list.loading ? (
        <div style={{ padding: 48, textAlign: 'center' }}>
          <Spin />
        </div>
      ) : (
        <DataTable<CartonProduct>
          rowKey="id"
          size="middle"
          columns={columns}
          dataSource={list.rows}
          pagination={false}
          locale={{ emptyText: tc('messages.noData', '暂无数据') }}
        />
      )}
      {list.pageCount > 1 ? (
        <Space style={{ marginTop: 12, justifyContent: 'flex-end', width: '100%' }}>
          <Button disabled={list.page <= 1} onClick={() => list.setPage(list.page - 1)}>
            {tx('package.prevPage', '上一页')}
          </Button>
          <span>
            {list.page} / {list.pageCount}
          </span>
          <Button disabled={list.page >= list.pageCount} onClick={() => list.setPage(list.page + 1)}>
            {tx('package.nextPage', '下一页')}
          </Button>
        </Space>
      ) : null}
      {editing ? (
        <FormDialog
          title={editing?.id ? tx('package.editTitle', '编辑箱子') : tx('package.createTitle', '新建箱子')}
          okText={tc('actions.confirm', '确认')}
          cancelText={tc('actions.cancel', '取消')}
          busy={busy}
          width={720}
          initialValues={editing?.initial}
          onSubmit={(values) => void save(values)}
          onCancel={() => setEditing(null)}
        >
          <div style={{ display: 'grid', gridTemplateColumns: '1fr 1fr', gap: '0 16px' }}>
            <Form.Item name="sku" label="SKU" required>
              <Input maxLength={fieldMax('sku')} disabled={!!editing?.id} />
            </Form.Item>
            <Form.Item name="productName" label={tx('package.field.name', '产品名称')}>
              <Input maxLength={fieldMax('productName')} />
            </Form.Item>
            <Form.Item name="boxType" label={tx('package.field.boxType', '箱型')}>
              <Input maxLength={fieldMax('boxType')} />
            </Form.Item>
            <Form.Item name="perBoxQty" label={tx('package.field.perBoxQty', '每箱数量')}>
              <InputNumber style={{ width: '100%' }} min={0} precision={0} />
            </Form.Item>
          </div>
          <div style={{ display: 'grid', gridTemplateColumns: 'repeat(4, 1fr)', gap: '0 12px' }}>
            {dim('boxLength', tx('package.field.length', '长(cm)'))}
            {dim('boxWidth', tx('package.field.width', '宽(cm)'))}
            {dim('boxHeight', tx('package.field.height', '高(cm)'))}
            {dim('boxWeight', tx('package.field.weight', '重(kg)'))}
          </div>
        <div style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'center', margin: '4px 0 8px' }}>
          <strong>{tx('package.children', '子产品清单')}</strong>
          <Button size="small" icon={<PlusOutlined />} onClick={() => setLines((ls) => [...ls, newLine()])}>
            {tx('package.addChild', '添加子件')}
          </Button>
        </div>
        {lines.length === 0 ? (
          <Empty image={Empty.PRESENTED_IMAGE_SIMPLE} description={tx('package.noChildren', '暂无子件')} />
        ) : (
          lines.map((l, i) => (
            <div key={l.key} style={{ display: 'grid', gridTemplateColumns: '1fr 120px 40px', gap: 8, alignItems: 'end' }} data-testid={`child-line-${i}`}>
              <SkuPicker label={tx('package.field.child', '子产品')} value={l.childSkuId} onChange={(id) => setLine(l.key, { childSkuId: id })} />
              <Form.Item label={tx('package.field.quantity', '数量')} htmlFor={`child-qty-${l.key}`}>
                <InputNumber id={`child-qty-${l.key}`} style={{ width: '100%' }} min={0} value={l.quantity} onChange={(v) => setLine(l.key, { quantity: v == null ? null : Number(v) })} />
              </Form.Item>
              <Form.Item>
                <Button danger type="text" icon={<DeleteOutlined />} aria-label={tc('actions.delete', '删除')} onClick={() => setLines((ls) => ls.filter((x) => x.key !== l.key))} />
              </Form.Item>
            </div>
          ))
        )}
        </FormDialog>
      ) : null}
    </div>
  );
}
