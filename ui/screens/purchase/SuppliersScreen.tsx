// "/suppliers": every supplier of the enterprise, loaded once and filtered here by type and text;
// create, edit (an emptied field is cleared on the server), delete, and the tiered quote of a
// supplier's products.
import { DeleteOutlined, DollarOutlined, EditOutlined, PlusOutlined } from '@ant-design/icons';
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { Alert, App as AntApp, Button, Checkbox, Form, Input, Select, Space, Tag } from 'antd';
import { useMemo, useState } from 'react';
import { CanButton } from '../../core/components/CanButton';
import { DataTable, type DataColumn } from '../../core/components/DataTable';
import { confirmDialog } from '../../core/components/dialogs';
import { FormDialog } from '../../core/components/FormDialog';
import { PageHeader } from '../../core/components/PageHeader';
import { StatusChip } from '../../core/components/StatusChip';
import { fieldMax } from '../../core/fieldLimits';
import { errorMessage, useAction } from '../../core/hooks/useAction';
import { kSuppliersKey, supplierApi } from './api';
import { filterSuppliers, supplierBody } from './model';
import { kPurchaseNs, kSupplierStates, kSupplierTypes } from './statuses';
import { usePurchaseTexts } from './texts';
import { TierQuoteDialog } from './TierQuoteDialog';
import type { Supplier } from './types';

const dash = (v: unknown) => (v == null || v === '' ? '-' : String(v));

export function SuppliersScreen() {
  const { tx, tc } = usePurchaseTexts();
  const { message } = AntApp.useApp();
  const queryClient = useQueryClient();
  const { run, busy } = useAction();
  const query = useQuery({ queryKey: kSuppliersKey, queryFn: supplierApi.list });
  const [type, setType] = useState<string>('');
  const [search, setSearch] = useState('');
  const [editing, setEditing] = useState<{ record: Supplier | null } | null>(null);
  const [quoting, setQuoting] = useState<Supplier | null>(null);

  const rows = useMemo(() => filterSuppliers(query.data ?? [], type, search), [query.data, type, search]);
  const changed = async (id?: string) => {
    await queryClient.invalidateQueries({ queryKey: kSuppliersKey, exact: true });
    if (id) await queryClient.invalidateQueries({ queryKey: [...kSuppliersKey, id] });
  };

  const save = async (values: Record<string, unknown>) => {
    const record = editing?.record ?? null;
    if (!String(values.shortName ?? '').trim()) {
      void message.error(tx('suppliers.shortNameRequired', '简称必填'));
      return;
    }
    const body = supplierBody(values, record);
    await run(() => (record ? supplierApi.update(record.id, body) : supplierApi.create(body)), {
      running: record ? tx('suppliers.updating', '更新中…') : tx('suppliers.creating', '创建中…'),
      success: record ? tx('suppliers.updated', '已更新') : tx('suppliers.created', '已创建'),
      failure: record ? tx('suppliers.updateFailed', '更新失败') : tx('suppliers.createFailed', '创建失败'),
      onSuccess: async () => {
        setEditing(null);
        await changed(record?.id);
      },
    });
  };

  const remove = async (s: Supplier) => {
    const ok = await confirmDialog({
      kind: 'danger',
      title: tx('suppliers.deleteTitle', '删除供应商?'),
      message: tx('suppliers.deleteConfirm', '确认删除供应商 {{name}}?', { name: s.shortName }),
      confirmText: tc('actions.delete', '删除'),
    });
    if (!ok) return;
    await run(() => supplierApi.remove(s.id), {
      running: tx('suppliers.deleting', '删除中…'),
      success: tx('suppliers.deleted', '已删除'),
      failure: tx('suppliers.deleteFailed', '删除失败'),
      onSuccess: () => changed(s.id),
    });
  };

  const columns: DataColumn<Supplier>[] = [
    {
      title: tx('suppliers.col.shortName', '简称'),
      key: 'shortName',
      render: (_, s) => (
        <Space size={4}>
          <strong>{s.shortName}</strong>
          {s.isPreferred ? <Tag color="gold">{tx('suppliers.preferred', '优选')}</Tag> : null}
        </Space>
      ),
    },
    { title: tx('suppliers.col.fullName', '全称'), dataIndex: 'fullName' },
    { title: tx('suppliers.col.code', '编码'), dataIndex: 'supplierCode', render: (v?: string | null) => (v ? <code>{v}</code> : '-') },
    { title: tx('suppliers.col.type', '类型'), dataIndex: 'supplierType', render: (v?: string | null) => (v ? <StatusChip value={v} table={kSupplierTypes} ns={kPurchaseNs} /> : '-') },
    { title: tx('suppliers.col.rating', '评级'), dataIndex: 'rating', render: dash },
    { title: tx('suppliers.col.contact', '联系人'), dataIndex: 'contactName' },
    {
      title: tx('suppliers.col.contactInfo', '联系方式'),
      key: 'contactInfo',
      render: (_, s) =>
        s.contactPhone || s.contactEmail ? (
          <div>
            <div>{dash(s.contactPhone)}</div>
            {s.contactEmail ? <div style={{ fontSize: 12, color: 'var(--frame-muted, #5E6C79)' }}>{s.contactEmail}</div> : null}
          </div>
        ) : (
          '-'
        ),
    },
    { title: tx('suppliers.col.country', '国家'), dataIndex: 'countryCode' },
    { title: tx('suppliers.col.status', '状态'), dataIndex: 'status', render: (v?: string | null) => (v ? <StatusChip value={v} table={kSupplierStates} ns={kPurchaseNs} /> : '-') },
    {
      title: tc('columns.actions', '操作'),
      key: 'actions',
      pinRight: true,
      render: (_, s) => (
        <Space size={4}>
          <Button size="small" type="text" icon={<DollarOutlined />} aria-label={tx('suppliers.quote', '阶梯报价')} title={tx('suppliers.quote', '阶梯报价')} onClick={() => setQuoting(s)} />
          <CanButton action="supplier.edit" size="small" type="text" icon={<EditOutlined />} aria-label={tc('actions.edit', '编辑')} onClick={() => setEditing({ record: s })} />
          <CanButton action="supplier.edit" size="small" type="text" danger icon={<DeleteOutlined />} aria-label={tc('actions.delete', '删除')} onClick={() => void remove(s)} />
        </Space>
      ),
    },
  ];

  if (query.error) {
    return <Alert type="error" showIcon role="alert" message={tx('suppliers.loadFailed', '加载失败:{{message}}', { message: errorMessage(query.error) })} />;
  }

  const record = editing?.record ?? null;
  const typeOptions = [
    { value: '', label: tx('suppliers.allTypes', '全部') },
    ...Object.entries(kSupplierTypes).map(([value, d]) => ({ value, label: tx(d.labelKey!, d.label) })),
  ];
  return (
    <div>
      <PageHeader
        title={tx('suppliers.title', '供应商管理')}
        actions={
          <CanButton action="supplier.edit" whenDenied="hide" type="primary" icon={<PlusOutlined />} onClick={() => setEditing({ record: null })}>
            {tx('suppliers.add', '新增')}
          </CanButton>
        }
      />
      <Space wrap style={{ marginBottom: 12 }}>
        <Select aria-label={tx('suppliers.typeFilter', '类型筛选')} style={{ width: 160 }} value={type} onChange={setType} options={typeOptions} />
        <Input.Search
          allowClear
          aria-label={tx('suppliers.searchPlaceholder', '搜索简称/编码/联系人')}
          placeholder={tx('suppliers.searchPlaceholder', '搜索简称/编码/联系人')}
          style={{ width: 280 }}
          value={search}
          onChange={(e) => setSearch(e.target.value)}
        />
      </Space>
      <DataTable<Supplier>
        rowKey="id"
        size="middle"
        aria-label={tx('suppliers.title', '供应商管理')}
        columns={columns}
        dataSource={rows}
        loading={query.isLoading}
        pagination={false}
        locale={{ emptyText: tx('suppliers.empty', '暂无供应商,点击「新增」创建') }}
      />
      {editing ? (
        <FormDialog
          title={record ? tx('suppliers.editTitle', '编辑供应商') : tx('suppliers.createTitle', '新增供应商')}
          okText={record ? tx('suppliers.update', '更新') : tx('suppliers.create', '创建')}
          cancelText={tc('actions.cancel', '取消')}
          busy={busy}
          width={640}
          initialValues={record ?? { supplierType: 'manufacturer', countryCode: 'CN', currencyCode: 'CNY', leadTimeDays: '30', rating: '0' }}
          onSubmit={(values) => void save(values)}
          onCancel={() => setEditing(null)}
        >
          <Form.Item name="shortName" label={tx('suppliers.field.shortName', '简称 *')}>
            <Input maxLength={fieldMax('shortName')} />
          </Form.Item>
          <Form.Item name="fullName" label={tx('suppliers.field.fullName', '全称')}>
            <Input maxLength={fieldMax('fullName')} />
          </Form.Item>
          <Space.Compact block>
            <Form.Item name="supplierCode" label={tx('suppliers.field.code', '供应商编码')} style={{ flex: 1 }}>
              <Input maxLength={fieldMax('supplierCode')} />
            </Form.Item>
            <Form.Item name="supplierType" label={tx('suppliers.field.type', '类型')} style={{ flex: 1, marginInlineStart: 12 }}>
              <Select
                allowClear
                aria-label={tx('suppliers.field.type', '类型')}
                options={Object.entries(kSupplierTypes).map(([value, d]) => ({ value, label: tx(d.labelKey!, d.label) }))}
              />
            </Form.Item>
          </Space.Compact>
          <Form.Item name="contactName" label={tx('suppliers.field.contactName', '联系人')}>
            <Input maxLength={fieldMax('contactName')} />
          </Form.Item>
          <Form.Item name="contactPhone" label={tx('suppliers.field.phone', '电话')}>
            <Input maxLength={fieldMax('contactPhone')} />
          </Form.Item>
          <Form.Item name="contactEmail" label={tx('suppliers.field.email', '邮箱')}>
            <Input maxLength={fieldMax('contactEmail')} />
          </Form.Item>
          <Form.Item name="countryCode" label={tx('suppliers.field.country', '国家代码')}>
            <Input maxLength={fieldMax('countryCode')} />
          </Form.Item>
          <Form.Item name="paymentTerms" label={tx('suppliers.field.paymentTerms', '付款条款')}>
            <Input maxLength={fieldMax('paymentTerms')} />
          </Form.Item>
          <Form.Item name="currencyCode" label={tx('suppliers.field.currency', '货币')}>
            <Input maxLength={fieldMax('currencyCode')} />
          </Form.Item>
          <Form.Item name="leadTimeDays" label={tx('suppliers.field.leadTime', '交付周期(天)')}>
            <Input inputMode="numeric" />
          </Form.Item>
          <Form.Item name="rating" label={tx('suppliers.field.rating', '评级(0-5)')}>
            <Input inputMode="decimal" />
          </Form.Item>
          <Form.Item name="shopLink" label={tx('suppliers.field.shopLink', '店铺链接')}>
            <Input placeholder="https://..." maxLength={fieldMax('shopLink')} />
          </Form.Item>
          <Form.Item name="address" label={tx('suppliers.field.address', '地址')}>
            <Input maxLength={fieldMax('address')} />
          </Form.Item>
          <Form.Item name="remark" label={tx('suppliers.field.remark', '备注')}>
            <Input.TextArea maxLength={fieldMax('remark')} autoSize={{ minRows: 2, maxRows: 4 }} />
          </Form.Item>
          <Form.Item name="isPreferred" valuePropName="checked">
            <Checkbox>{tx('suppliers.field.preferred', '标记为优选供应商')}</Checkbox>
          </Form.Item>
        </FormDialog>
      ) : null}
      {quoting ? <TierQuoteDialog supplierId={quoting.id} supplierName={quoting.shortName} onClose={() => setQuoting(null)} /> : null}
    </div>
  );
}
