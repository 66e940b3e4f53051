// "/warehouse/list": warehouses of the enterprise, one of which is the default.
import { DeleteOutlined, EditOutlined, PlusOutlined, ReloadOutlined, StarFilled, StarOutlined } from '@ant-design/icons';
import { App as AntApp, Button, Checkbox, Form, Input, Select, Space, Tooltip } from 'antd';
import { fieldMax } from '../../core/fieldLimits';
import { DataTable } from '../../core/components/DataTable';
import { CanButton } from '../../core/components/CanButton';
import { useCan } from '../../core/permissions';
import type { ColumnsType } from 'antd/es/table';
import { useState } from 'react';
import { confirmDialog } from '../../core/components/dialogs';
import { PageHeader } from '../../core/components/PageHeader';
import { StatusChip } from '../../core/components/StatusChip';
import { formToBody, type BodySpec } from '../../core/hooks/formToBody';
import { useAction } from '../../core/hooks/useAction';
import { LoadErrorBanner, usePagedList } from '../../core/hooks/usePagedList';
import { warehouseApi } from './api';
import { activeState, kActiveStates, kDefaultWarehouseType, kWarehouseNs, kWarehouseTypes, optionsOf } from './statuses';
import { FormDialog } from '../../core/components/FormDialog';
import { useWarehouseTexts } from './texts';
import type { Warehouse, WarehouseListFilters } from './types';

const kBody: BodySpec = {
  warehouseCode: 'text',
  name: 'text',
  warehouseType: 'value',
  countryCode: 'text',
  province: 'text',
  city: 'text',
  contactName: 'text',
  contactPhone: 'text',
  address: 'text',
  remark: 'text',
  isDefault: 'boolean',
};

/** "CN / 深圳", empty parts skipped, "-" when both are empty. */
export function warehouseLocation(w: Pick<Warehouse, 'countryCode' | 'city'>): string {
  return [w.countryCode, w.city].filter((p) => p != null && String(p).trim() !== '').join(' / ') || '-';
}

type Editing = { record: Warehouse | null };

export function WarehousesScreen() {
  const can = useCan();
  const { tx, tc } = useWarehouseTexts();
  const { message } = AntApp.useApp();
  const { run, busy, save: saveRecord } = useAction();
  const [search, setSearch] = useState('');
  const [type, setType] = useState<string | undefined>();
  const [editing, setEditing] = useState<Editing | null>(null);
  const list = usePagedList<Warehouse, WarehouseListFilters>({
    load: ({ page, pageSize, filters }) => warehouseApi.listPage({ page, pageSize }, filters),
  });
  const typeOptions = optionsOf(kWarehouseTypes, (k, d) => tx(k, d));
  // The type select alone does not reload; searching applies both filters.
  const applySearch = () => list.setFilters({ search: search.trim(), warehouseType: type });

  const save = async (values: Record<string, unknown>) => {
    if (!String(values.name ?? '').trim()) {
      void message.error(tx('warehouse.nameRequired', '仓库名称必填'));
      return;
    }
    const record = editing?.record ?? null;
    const body = formToBody(values, kBody, { mode: record ? 'edit' : 'create', initial: record as Record<string, unknown> | null });
    await saveRecord(warehouseApi, record, body, () => {
      setEditing(null);
      list.reload();
    });
  };

  const remove = async (w: Warehouse) => {
    const ok = await confirmDialog({
      kind: 'danger',
      title: '删除仓库?',
      message: tx('warehouse.deleteConfirm', '确认删除仓库 {{name}}?', { name: w.name }),
      detail: '删除前请确认仓库无库位 / 库存 / 单据引用,否则可能影响业务。',
      confirmText: tc('actions.delete', '删除'),
    });
    if (!ok) return;
    await run(() => warehouseApi.remove(w.id), { kind: 'delete', onSuccess: list.reload });
  };

  const makeDefault = (w: Warehouse) =>
    run(() => warehouseApi.setDefault(w.id), {
      success: tx('warehouse.setDefaultSuccess', '已设为默认仓'),
      failure: tx('warehouse.setDefaultFailed', '设置默认仓失败'),
      onSuccess: list.reload,
    });

  const columns: ColumnsType<Warehouse> = [
    { title: tx('warehouse.col.code', '编码'), dataIndex: 'warehouseCode', render: (v?: string | null) => v || '-' },
    { title: tx('warehouse.col.name', '名称'), dataIndex: 'name' },
    { title: tx('warehouse.col.type', '类型'), dataIndex: 'warehouseType', render: (v?: string | null) => <StatusChip value={v} table={kWarehouseTypes} ns={kWarehouseNs} /> },
    { title: tx('warehouse.col.location', '国家/城市'), key: 'location', render: (_, w) => warehouseLocation(w) },
    { title: tx('warehouse.col.contact', '联系人'), dataIndex: 'contactName', render: (v?: string | null) => v || '-' },
    {
      title: tx('warehouse.col.default', '默认'),
      dataIndex: 'isDefault',
      render: (v?: boolean) => (v ? <StatusChip value="default" table={{ default: { labelKey: 'warehouse.defaultChip', label: '默认', colour: 'primary' } }} ns={kWarehouseNs} /> : '-'),
    },
    { title: tx('warehouse.col.status', '状态'), dataIndex: 'isActive', render: (v?: boolean) => <StatusChip value={activeState(v)} table={kActiveStates} ns={kWarehouseNs} /> },
    {
      title: tc('columns.actions', '操作'),
      key: 'actions',
      render: (_, w) => (
        <Space size={4}>
          <Tooltip title={tx('warehouse.setDefault', '设为默认仓')}>
            <Button
              size="small"
              type="text"
              aria-label={tx('warehouse.setDefault', '设为默认仓')}
              icon={w.isDefault ? <StarFilled style={{ color: 'var(--corvex-warning, #895E19)' }} /> : <StarOutlined />}
              disabled={!!w.isDefault || busy || !can('warehouse.setDefault')}
              onClick={() => void makeDefault(w)}
            />
          </Tooltip>
          <CanButton action="warehouse.edit" size="small" type="text" icon={<EditOutlined />} aria-label={tc('actions.edit', '编辑')} onClick={() => setEditing({ record: w })} />
          <CanButton action="warehouse.edit" size="small" type="text" danger icon={<DeleteOutlined />} aria-label={tc('actions.delete', '删除')} onClick={() => void remove(w)} />
        </Space>
      ),
    },
  ];

  const record = editing?.record ?? null;
  return (
    <div>
      <PageHeader
        title={tx('warehouse.title', '仓库管理')}
        actions={
          <>
            <Button icon={<ReloadOutlined />} onClick={list.reload} loading={list.loading}>
              {tc('actions.refresh', '刷新')}
            </Button>
            <CanButton action="warehouse.edit" whenDenied="hide" type="primary" icon={<PlusOutlined />} onClick={() => setEditing({ record: null })}>
              {tx('warehouse.create', '新建仓库')}
            </CanButton>
          </>
        }
      />
      <Space wrap style={{ marginBottom: 12 }}>
        <Input
          allowClear
          style={{ width: 260 }}
          aria-label={tx('warehouse.searchPlaceholder', '搜索仓库名称 / 编码')}
          placeholder={tx('warehouse.searchPlaceholder', '搜索仓库名称 / 编码')}
          value={search}
          onChange={(e) => setSearch(e.target.value)}
          onPressEnter={applySearch}
        />
        <Select allowClear style={{ width: 160 }} aria-label={tx('warehouse.typeFilter', '仓库类型')} placeholder={tx('warehouse.typeFilter', '仓库类型')} value={type} options={typeOptions} onChange={setType} />
        <Button type="primary" onClick={applySearch}>
          {tx('warehouse.search', '搜索')}
        </Button>
      </Space>
      <LoadErrorBanner error={list.error} />
      <DataTable<Warehouse>
        rowKey="id"
        size="middle"
        columns={columns}
        dataSource={list.rows}
        loading={list.loading}
        pagination={list.pageCount > 1 ? { current: list.page, pageSize: list.pageSize, total: list.total, onChange: list.setPage, showSizeChanger: false } : false}
      />
      {editing ? (
        <FormDialog
          title={record ? tx('warehouse.editTitle', '编辑仓库') : tx('warehouse.createTitle', '新建仓库')}
          okText={tc('actions.save', '保存')}
          cancelText={tc('actions.cancel', '取消')}
          busy={busy}
          width={640}
          initialValues={record ? { ...record, isDefault: !!record.isDefault } : { warehouseType: kDefaultWarehouseType, countryCode: 'CN', isDefault: false }}
          onSubmit={(values) => void save(values)}
          onCancel={() => setEditing(null)}
        >
          <div style={{ display: 'grid', gridTemplateColumns: '1fr 1fr', gap: '0 16px' }}>
            <Form.Item name="warehouseCode" label={tx('warehouse.field.code', '仓库编码')}>
              <Input maxLength={fieldMax('warehouseCode')} />
            </Form.Item>
            <Form.Item name="name" label={tx('warehouse.field.name', '仓库名称')} required>
              <Input maxLength={fieldMax('name')} />
            </Form.Item>
            <Form.Item name="warehouseType" label={tx('warehouse.field.type', '仓库类型')}>
              <Select options={typeOptions} />
            </Form.Item>
            <Form.Item name="countryCode" label={tx('warehouse.field.countryCode', '国家代码')}>
              <Input maxLength={fieldMax('countryCode')} />
            </Form.Item>
            <Form.Item name="province" label={tx('warehouse.field.province', '省/州')}>
              <Input maxLength={fieldMax('province')} />
            </Form.Item>
            <Form.Item name="city" label={tx('warehouse.field.city', '城市')}>
              <Input maxLength={fieldMax('city')} />
            </Form.Item>
            <Form.Item name="contactName" label={tx('warehouse.field.contactName', '联系人')}>
              <Input maxLength={fieldMax('contactName')} />
            </Form.Item>
            <Form.Item name="contactPhone" label={tx('warehouse.field.contactPhone', '联系电话')}>
              <Input maxLength={fieldMax('contactPhone')} />
            </Form.Item>
          </div>
          <Form.Item name="address" label={tx('warehouse.field.address', '详细地址')}>
            <Input maxLength={fieldMax('address')} />
          </Form.Item>
          <Form.Item name="remark" label={tx('warehouse.field.remark', '备注')}>
            <Input.TextArea maxLength={fieldMax('remark')} autoSize={{ minRows: 2, maxRows: 4 }} />
          </Form.Item>
          <Form.Item name="isDefault" valuePropName="checked">
            <Checkbox>{tx('warehouse.field.isDefault', '设为默认仓库')}</Checkbox>
          </Form.Item>
        </FormDialog>
      ) : null}
    </div>
  );
}
