// "/alibaba/addresses": the enterprise's shipping addresses for 1688 purchasing; one is the default.
import { DeleteOutlined, EditOutlined, PlusOutlined, ReloadOutlined, SearchOutlined, StarOutlined } from '@ant-design/icons';
import { Alert, App as AntApp, Button, Checkbox, Form, Input, Space, Table, Tag } from 'antd';
import type { ColumnsType } from 'antd/es/table';
import { useEffect, useMemo, useRef, useState } from 'react';
import { CanButton } from '../../core/components/CanButton';
import { confirmDialog } from '../../core/components/dialogs';
import { FormDialog } from '../../core/components/FormDialog';
import { PageHeader } from '../../core/components/PageHeader';
import { chipStyle } from '../../core/components/StatusChip';
import { isSandbox } from './accountsApi';
import { SandboxTag } from './accountsParts';
import { addressBody, booksApi, failureCode, failureText, regionOf, searchRows, type ShippingAddress } from './books';
import { useAlibabaAccountTexts, type Tx } from './accountsParts';
import { useCredentials } from './PaymentsScreen';

type Editing = { record: ShippingAddress | null };

function AddressDialog({ record, onDone, onCancel, tx, tc }: { record: ShippingAddress | null; onDone: () => void; onCancel: () => void; tx: Tx; tc: Tx }) {
  const { message } = AntApp.useApp();
  const [busy, setBusy] = useState(false);
  const save = async (v: Record<string, unknown>) => {
    if (!String(v.contactName ?? '').trim() || !String(v.contactPhone ?? '').trim()) {
      void message.error(tx('addresses.required', '联系人和电话必填'));
      return;
    }
    setBusy(true);
    try {
      const body = addressBody(v, !!record);
      if (record) await booksApi.updateAddress(record.id, body);
      else await booksApi.createAddress(body);
      void message.success(record ? tx('addresses.updated', '更新成功') : tx('addresses.created', '创建成功'));
      onDone();
    } catch (e) {
      void message.error(tx('addresses.saveFailed', '保存失败: {{code}} {{msg}}', { code: failureCode(e), msg: failureText(e) }));
    } finally {
      setBusy(false);
    }
  };
  const initial = record
    ? {
        contactName: record.contactName ?? '',
        contactPhone: record.contactPhone ?? '',
        province: record.province ?? '',
        city: record.city ?? '',
        district: record.district ?? '',
        postCode: record.postCode ?? '',
        detailAddress: record.detailAddress ?? '',
        isDefault: record.isDefault === true,
      }
    : { isDefault: false };
  return (
    <FormDialog
      title={record ? tx('addresses.editTitle', '编辑地址') : tx('addresses.newTitle', '新增地址')}
      okText={record ? tc('actions.save', '保存') : tx('addresses.create', '创建')}
      cancelText={tc('actions.cancel', '取消')}
      busy={busy}
      initialValues={initial}
      onSubmit={(v) => void save(v)}
      onCancel={onCancel}
    >
      <Form.Item name="contactName" label={tx('addresses.contactName', '联系人')} required>
        <Input maxLength={100} />
      </Form.Item>
      <Form.Item name="contactPhone" label={tx('addresses.contactPhone', '联系电话')} required>
        <Input maxLength={50} />
      </Form.Item>
      <div style={{ display: 'flex', gap: 8 }}>
        <Form.Item name="province" label={tx('addresses.province', '省')} style={{ flex: 1 }}>
          <Input maxLength={50} />
        </Form.Item>
        <Form.Item name="city" label={tx('addresses.city', '市')} style={{ flex: 1 }}>
          <Input maxLength={50} />
        </Form.Item>
        <Form.Item name="district" label={tx('addresses.district', '区/县')} style={{ flex: 1 }}>
          <Input maxLength={50} />
        </Form.Item>
      </div>
      <Form.Item name="postCode" label={tx('addresses.postCode', '邮政编码')}>
        <Input maxLength={20} />
      </Form.Item>
      <Form.Item name="detailAddress" label={tx('addresses.detailAddress', '详细地址')}>
        <Input maxLength={300} />
      </Form.Item>
      <Form.Item name="isDefault" valuePropName="checked">
        <Checkbox>{tx('addresses.makeDefault', '设为默认收货地址')}</Checkbox>
      </Form.Item>
    </FormDialog>
  );
}

export function AddressesScreen() {
  const { tx, tc } = useAlibabaAccountTexts();
  const { message } = AntApp.useApp();
  const credentials = useCredentials();
  const [rows, setRows] = useState<ShippingAddress[]>([]);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const [tick, setTick] = useState(0);
  const [search, setSearch] = useState('');
  const [editing, setEditing] = useState<Editing | null>(null);
  const seq = useRef(0);

  useEffect(() => {
    const mine = ++seq.current;
    setLoading(true);
    booksApi.addresses().then(
      (r) => {
        if (mine !== seq.current) return;
        setRows(r);
        setError(null);
        setLoading(false);
      },
      (e: unknown) => {
        if (mine !== seq.current) return;
        setError(`load failed: ${failureCode(e)}`);
        setLoading(false);
      },
    );
  }, [tick]);
  useEffect(
    () => () => {
      seq.current += 1;
    },
    [],
  );
  const reload = () => setTick((x) => x + 1);
  const shown = useMemo(() => searchRows(rows, search, ['contactName', 'contactPhone', 'city']), [rows, search]);

  const makeDefault = async (a: ShippingAddress) => {
    try {
      await booksApi.updateAddress(a.id, { isDefault: true });
      void message.success(tx('addresses.defaultSet', '已设为默认地址'));
      reload();
    } catch (e) {
      void message.error(tx('addresses.defaultFailed', '设置失败: {{code}}', { code: failureCode(e) }));
    }
  };

  const remove = async (a: ShippingAddress) => {
    const ok = await confirmDialog({
      kind: 'danger',
      title: tx('addresses.deleteTitle', '删除地址?'),
      message: tx('addresses.deleteMessage', '确认删除地址 {{name}}?', { name: a.contactName || a.id }),
      confirmText: tc('actions.delete', '删除'),
    });
    if (!ok) return;
    try {
      await booksApi.removeAddress(a.id);
      void message.success(tx('addresses.deleted', '已删除'));
      reload();
    } catch (e) {
      void message.error(tx('addresses.deleteFailed', '删除失败: {{code}}', { code: failureCode(e) }));
    }
  };

  const columns: ColumnsType<ShippingAddress> = [
    { title: tx('addresses.contactName', '联系人'), key: 'contactName', render: (_, a) => a.contactName || '-' },
    { title: tx('addresses.phone', '电话'), key: 'contactPhone', render: (_, a) => a.contactPhone || '-' },
    { title: tx('addresses.region', '地区'), key: 'region', render: (_, a) => regionOf(a) },
    { title: tx('addresses.detailAddress', '详细地址'), key: 'detailAddress', render: (_, a) => a.detailAddress || '-' },
    { title: tx('addresses.postCodeColumn', '邮编'), key: 'postCode', render: (_, a) => a.postCode || '-' },
    {
      title: tx('addresses.default', '默认'),
      key: 'isDefault',
      render: (_, a) => (a.isDefault ? <Tag style={chipStyle('success')}>{tx('addresses.default', '默认')}</Tag> : '-'),
    },
    {
      title: tc('columns.actions', '操作'),
      key: 'actions',
      render: (_, a) => (
        <Space size={4}>
          {a.isDefault ? null : (
            <CanButton action="alibaba.edit" size="small" type="text" icon={<StarOutlined />} onClick={() => void makeDefault(a)}>
              {tx('addresses.setDefault', '设为默认')}
            </CanButton>
          )}
          <CanButton action="alibaba.edit" size="small" type="text" icon={<EditOutlined />} aria-label={tc('actions.edit', '编辑')} onClick={() => setEditing({ record: a })} />
          <CanButton action="alibaba.edit" size="small" type="text" danger icon={<DeleteOutlined />} aria-label={tc('actions.delete', '删除')} onClick={() => void remove(a)} />
        </Space>
      ),
    },
  ];

  return (
    <div>
      <PageHeader
        title={tx('addresses.title', '1688 收货地址')}
        titleExtra={credentials.some(isSandbox) ? <SandboxTag tx={tx} /> : null}
        actions={
          <>
            <Button icon={<ReloadOutlined />} onClick={reload} loading={loading}>
              {tc('actions.refresh', '刷新')}
            </Button>
            <CanButton action="alibaba.edit" type="primary" icon={<PlusOutlined />} onClick={() => setEditing({ record: null })}>
              {tx('addresses.new', '新增地址')}
            </CanButton>
          </>
        }
      />
      <Space wrap style={{ marginBottom: 12 }}>
        <Input
          allowClear
          prefix={<SearchOutlined />}
          style={{ width: 260 }}
          aria-label={tx('addresses.search', '搜索联系人 / 电话 / 城市')}
          placeholder={tx('addresses.search', '搜索联系人 / 电话 / 城市')}
          value={search}
          onChange={(e) => setSearch(e.target.value)}
        />
      </Space>
      {error ? <Alert type="error" showIcon role="alert" title={error} style={{ marginBottom: 12 }} /> : null}
      <Table<ShippingAddress> rowKey="id" size="middle" columns={columns} dataSource={shown} loading={loading} pagination={false} />
      {editing ? (
        <AddressDialog
          record={editing.record}
          tx={tx}
          tc={tc}
          onCancel={() => setEditing(null)}
          onDone={() => {
            setEditing(null);
            reload();
          }}
        />
      ) : null}
    </div>
  );
}
