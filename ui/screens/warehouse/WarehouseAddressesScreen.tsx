// "/warehouse/addresses": ship-from, ship-to and return addresses of each warehouse.
import { DeleteOutlined, EditOutlined, PlusOutlined, ReloadOutlined } from '@ant-design/icons';
import { App as AntApp, Button, Checkbox, Form, Input, Select, Space } from 'antd';
import { fieldMax } from '../../core/fieldLimits';
import { DataTable } from '../../core/components/DataTable';
import { CanButton } from '../../core/components/CanButton';
import type { ColumnsType } from 'antd/es/table';
import { useState } from 'react';
import { confirmDialog } from '../../core/components/dialogs';
import { PageHeader } from '../../core/components/PageHeader';
import { WarehousePicker } from '../../core/components/pickers';
import { WarehouseFormPicker } from './formPickers';
import { StatusChip } from '../../core/components/StatusChip';
import { shortId } from '../../core/format';
import { formToBody, type BodySpec } from '../../core/hooks/formToBody';
import { useAction } from '../../core/hooks/useAction';
import { LoadErrorBanner, usePagedList } from '../../core/hooks/usePagedList';
import { addressApi } from './api';
import { kAddressKinds, kDefaultAddressKind, kWarehouseNs, optionsOf } from './statuses';
import { FormDialog } from '../../core/components/FormDialog';
import { useWarehouseTexts } from './texts';
import type { WarehouseAddress } from './types';

const kBody: BodySpec = {
  warehouseId: 'value',
  addressKind: 'value',
  contactName: 'text',
  contactPhone: 'text',
  countryCode: 'text',
  province: 'text',
  city: 'text',
  district: 'text',
  postalCode: 'text',
  addressLine: 'text',
  isDefault: 'boolean',
};

/** Country, province, city, district and street joined by blanks; "-" when all are empty. */
export function addressText(a: Pick<WarehouseAddress, 'countryCode' | 'province' | 'city' | 'district' | 'addressLine'>): string {
  return [a.countryCode, a.province, a.city, a.district, a.addressLine].filter((p) => p != null && String(p).trim() !== '').join(' ') || '-';
}

export function WarehouseAddressesScreen() {
  const { tx, tc } = useWarehouseTexts();
  const { message } = AntApp.useApp();
  const { run, busy, save: saveRecord } = useAction();
  const [editing, setEditing] = useState<{ record: WarehouseAddress | null } | null>(null);
  const list = usePagedList<WarehouseAddress, { warehouseId?: string | null }>({
    load: ({ filters }) => addressApi.list(filters.warehouseId),
  });
  const kindOptions = optionsOf(kAddressKinds, (k, d) => tx(k, d));

  const save = async (values: Record<string, unknown>) => {
    if (!values.warehouseId) {
      void message.error(tx('address.warehouseRequired', '请选择仓库'));
      return;
    }
    const record = editing?.record ?? null;
    const body = formToBody(values, kBody, { mode: record ? 'edit' : 'create', initial: record as Record<string, unknown> | null });
    await saveRecord(addressApi, record, body, () => {
      setEditing(null);
      list.reload();
    });
  };

  const remove = async (a: WarehouseAddress) => {
    const ok = await confirmDialog({ kind: 'danger', title: '删除仓库地址?', message: tx('address.deleteConfirm', '确认删除此地址?'), confirmText: tc('actions.delete', '删除') });
    if (!ok) return;
    await run(() => addressApi.remove(a.id), { kind: 'delete', onSuccess: list.reload });
  };

  const dash = (v?: string | null) => v || '-';
  const columns: ColumnsType<WarehouseAddress> = [
    { title: tx('address.col.warehouse', '仓库'), key: 'warehouse', render: (_, a) => a.warehouseName || shortId(a.warehouseId) },
    { title: tx('address.col.kind', '类型'), dataIndex: 'addressKind', render: (v?: string | null) => <StatusChip value={v} table={kAddressKinds} ns={kWarehouseNs} /> },
    { title: tx('address.col.contact', '联系人'), dataIndex: 'contactName', render: dash },
    { title: tx('address.col.phone', '电话'), dataIndex: 'contactPhone', render: dash },
    { title: tx('address.col.address', '地址'), key: 'address', render: (_, a) => addressText(a) },
    { title: tx('address.col.postalCode', '邮编'), dataIndex: 'postalCode', render: dash },
    { title: tx('address.col.default', '默认'), dataIndex: 'isDefault', render: (v?: boolean) => (v ? <StatusChip value="default" table={{ default: { labelKey: 'warehouse.defaultChip', label: '默认', colour: 'primary' } }} ns={kWarehouseNs} /> : '-') },
    {
      title: tc('columns.actions', '操作'),
      key: 'actions',
      render: (_, a) => (
        <Space size={4}>
          <CanButton action="warehouse.edit" size="small" type="text" icon={<EditOutlined />} aria-label={tc('actions.edit', '编辑')} onClick={() => setEditing({ record: a })} />
          <CanButton action="warehouse.edit" size="small" type="text" danger icon={<DeleteOutlined />} aria-label={tc('actions.delete', '删除')} onClick={() => void remove(a)} />
        </Space>
      ),
    },
  ];

  const record = editing?.record ?? null;
  return (
    <div>
      <PageHeader
        title={tx('address.title', '仓库地址')}
        actions={
          <>
            <Button icon={<ReloadOutlined />} onClick={list.reload} loading={list.loading}>
              {tc('actions.refresh', '刷新')}
            </Button>
            <CanButton action="warehouse.edit" whenDenied="hide" type="primary" icon={<PlusOutlined />} onClick={() => setEditing({ record: null })}>
              {tx('address.create', '新建地址')}
            </CanButton>
          </>
        }
      />
      <div style={{ maxWidth: 320, marginBottom: 12 }}>
        <WarehousePicker label={tx('address.filterWarehouse', '按仓库筛选')} value={list.filters.warehouseId ?? null} onChange={(id) => list.setFilter('warehouseId', id)} />
      </div>
      <LoadErrorBanner error={list.error} />
      <DataTable<WarehouseAddress> rowKey="id" size="middle" columns={columns} dataSource={list.rows} loading={list.loading} pagination={false} />
      {editing ? (
        <FormDialog
          title={record ? tx('address.editTitle', '编辑地址') : tx('address.createTitle', '新建地址')}
          okText={tc('actions.save', '保存')}
          cancelText={tc('actions.cancel', '取消')}
          busy={busy}
          width={640}
          initialValues={record
              ? { ...record, isDefault: !!record.isDefault }
              : { warehouseId: list.filters.warehouseId ?? undefined, addressKind: kDefaultAddressKind, countryCode: 'CN', isDefault: false }}
          onSubmit={(values) => void save(values)}
          onCancel={() => setEditing(null)}
        >
          <div style={{ display: 'grid', gridTemplateColumns: '1fr 1fr', gap: '0 16px' }}>
            <Form.Item name="warehouseId" noStyle>
              <WarehouseFormPicker label={tx('address.field.warehouse', '所属仓库')} />
            </Form.Item>
            <Form.Item name="addressKind" label={tx('address.field.kind', '地址类型')}>
              <Select options={kindOptions} />
            </Form.Item>
            <Form.Item name="contactName" label={tx('address.field.contactName', '联系人')}>
              <Input maxLength={fieldMax('contactName')} />
            </Form.Item>
            <Form.Item name="contactPhone" label={tx('address.field.contactPhone', '联系电话')}>
              <Input maxLength={fieldMax('contactPhone')} />
            </Form.Item>
            <Form.Item name="countryCode" label={tx('address.field.countryCode', '国家代码')}>
              <Input maxLength={fieldMax('countryCode')} />
            </Form.Item>
            <Form.Item name="province" label={tx('address.field.province', '省/州')}>
              <Input maxLength={fieldMax('province')} />
            </Form.Item>
            <Form.Item name="city" label={tx('address.field.city', '城市')}>
              <Input maxLength={fieldMax('city')} />
            </Form.Item>
            <Form.Item name="district" label={tx('address.field.district', '区/县')}>
              <Input maxLength={fieldMax('district')} />
            </Form.Item>
            <Form.Item name="postalCode" label={tx('address.field.postalCode', '邮编')}>
              <Input maxLength={fieldMax('postalCode')} />
            </Form.Item>
          </div>
          <Form.Item name="addressLine" label={tx('address.field.addressLine', '详细地址')}>
            <Input maxLength={fieldMax('addressLine')} />
          </Form.Item>
          <Form.Item name="isDefault" valuePropName="checked">
            <Checkbox>{tx('address.field.isDefault', '设为该类型默认地址')}</Checkbox>
          </Form.Item>
        </FormDialog>
      ) : null}
    </div>
  );
}

