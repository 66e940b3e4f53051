// "/ship/addresses": sender and receiver addresses for shipments; one default per kind (the server
// moves the mark when another address takes it).
import { DeleteOutlined, EditOutlined, PlusOutlined, ReloadOutlined, StarOutlined } from '@ant-design/icons';
import { App as AntApp, Button, Checkbox, Col, Form, Input, Row, Select, Space, Tag } from 'antd';
import { useState } from 'react';
import { CanButton } from '../../core/components/CanButton';
import { CellText, DataTable, type DataColumn } from '../../core/components/DataTable';
import { FormDialog } from '../../core/components/FormDialog';
import { PageHeader } from '../../core/components/PageHeader';
import { chipStyle, StatusChip } from '../../core/components/StatusChip';
import { useAction } from '../../core/hooks/useAction';
import { LoadErrorBanner, usePagedList } from '../../core/hooks/usePagedList';
import { addressApi } from './transApi';
import { addressBody, addressFormValues, addressText, kAddressKinds, kShipNs, optionsOf, type ShipAddress } from './transModel';
import { askDelete } from './transParts';
import { useTransTexts } from './transTexts';

export function TransAddressesScreen() {
  const { tt, tc } = useTransTexts();
  const { message } = AntApp.useApp();
  const { run, busy, save: saveRecord } = useAction();
  const [editing, setEditing] = useState<{ record: ShipAddress | null } | null>(null);
  const list = usePagedList<ShipAddress, { kind?: string }>({ load: ({ filters }) => addressApi.list(filters.kind) });
  const kindOptions = optionsOf(kAddressKinds, (k, d) => tt(k, d));

  const save = async (values: Record<string, unknown>) => {
    const record = editing?.record ?? null;
    if (!String(values.contactName ?? '').trim()) {
      void message.error(tt('transAddress.contactRequired', '联系人必填'));
      return;
    }
    if (!String(values.addressLine1 ?? '').trim()) {
      void message.error(tt('transAddress.lineRequired', '地址必填'));
      return;
    }
    await saveRecord(addressApi, record, addressBody(values, record), () => {
      setEditing(null);
      list.reload();
    });
  };

  const makeDefault = (r: ShipAddress) =>
    run(() => addressApi.makeDefault(r.id), { success: tt('transAddress.defaultDone', '已设为默认'), failure: tt('transAddress.defaultFailed', '设置失败'), onSuccess: list.reload });

  const remove = async (r: ShipAddress) => {
    const ok = await askDelete('删除地址?', tt('transAddress.deleteConfirm', '确认删除地址「{{name}}」?', { name: r.contactName }), tc('actions.delete', '删除'));
    if (ok) await run(() => addressApi.remove(r.id), { kind: 'delete', onSuccess: list.reload });
  };

  const columns: DataColumn<ShipAddress>[] = [
    { title: tt('transAddress.col.kind', '类型'), dataIndex: 'kind', render: (v?: string | null) => <StatusChip value={v} table={kAddressKinds} ns={kShipNs} /> },
    { title: tt('transAddress.col.contact', '联系人'), dataIndex: 'contactName' },
    { title: tt('transAddress.col.company', '公司'), dataIndex: 'company', render: (v?: string | null) => v || '-' },
    { title: tt('transAddress.col.phone', '电话'), dataIndex: 'phone', render: (v?: string | null) => v || '-' },
    { title: tt('transAddress.col.address', '地址'), key: 'address', render: (_: unknown, r) => <CellText text={addressText(r)} maxWidth={320} /> },
    {
      title: tt('transAddress.col.default', '默认'),
      dataIndex: 'isDefault',
      render: (_: unknown, r) =>
        r.isDefault ? (
          <Tag style={chipStyle('success')}>{tt('transAddress.default', '默认')}</Tag>
        ) : (
          <CanButton action="ship.edit" size="small" type="text" icon={<StarOutlined />} onClick={() => void makeDefault(r)}>
            {tt('transAddress.makeDefault', '设为默认')}
          </CanButton>
        ),
    },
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
  const text = (name: string, label: string, required = false) => (
    <Col span={12}>
      <Form.Item name={name} label={label} required={required}>
        <Input />
      </Form.Item>
    </Col>
  );
  return (
    <div>
      <PageHeader
        title={tt('transAddress.title', '发货地址')}
        actions={
          <>
            <Button icon={<ReloadOutlined />} onClick={list.reload} loading={list.loading}>
              {tc('actions.refresh', '刷新')}
            </Button>
            <CanButton action="ship.edit" whenDenied="hide" type="primary" icon={<PlusOutlined />} onClick={() => setEditing({ record: null })}>
              {tt('transAddress.createTitle', '新建地址')}
            </CanButton>
          </>
        }
      />
      <Space wrap style={{ marginBottom: 12 }}>
        <Select
          allowClear
          style={{ width: 160 }}
          placeholder={tt('transAddress.field.kind', '地址类型')}
          aria-label={tt('transAddress.field.kind', '地址类型')}
          options={kindOptions}
          value={list.filters.kind}
          onChange={(v?: string) => list.setFilter('kind', v)}
        />
      </Space>
      <LoadErrorBanner error={list.error} />
      <DataTable<ShipAddress> rowKey="id" size="middle" columns={columns} dataSource={list.rows} loading={list.loading} pagination={false} />
      {editing ? (
        <FormDialog
          title={record ? tt('transAddress.editTitle', '编辑地址') : tt('transAddress.createTitle', '新建地址')}
          okText={tc('actions.save', '保存')}
          cancelText={tc('actions.cancel', '取消')}
          busy={busy}
          width={680}
          initialValues={addressFormValues(record)}
          onSubmit={(values) => void save(values)}
          onCancel={() => setEditing(null)}
        >
          <Row gutter={12}>
            <Col span={12}>
              <Form.Item name="kind" label={tt('transAddress.field.kind', '地址类型')}>
                <Select options={kindOptions} />
              </Form.Item>
            </Col>
            {text('contactName', tt('transAddress.field.contact', '联系人'), true)}
            {text('company', tt('transAddress.field.company', '公司'))}
            {text('phone', tt('transAddress.field.phone', '电话'))}
            {text('email', tt('transAddress.field.email', '邮箱'))}
            {text('countryCode', tt('transAddress.field.country', '国家代码'))}
            {text('province', tt('transAddress.field.province', '省/州'))}
            {text('city', tt('transAddress.field.city', '城市'))}
            {text('postalCode', tt('transAddress.field.postal', '邮编'))}
            {text('addressLine1', tt('transAddress.field.line1', '地址行 1'), true)}
            {text('addressLine2', tt('transAddress.field.line2', '地址行 2'))}
          </Row>
          <Form.Item name="isDefault" valuePropName="checked">
            <Checkbox>{tt('transAddress.field.default', '设为默认地址')}</Checkbox>
          </Form.Item>
        </FormDialog>
      ) : null}
    </div>
  );
}
