// "/invoices": the invoice profiles (the buyer data printed on order invoices), all at once, with
// create, edit (an emptied field is cleared) and delete.
import { DeleteOutlined, EditOutlined, PlusOutlined, ReloadOutlined } from '@ant-design/icons';
import { App as AntApp, Button, Form, Input, Space } from 'antd';
import { useState } from 'react';
import { CanButton } from '../../core/components/CanButton';
import { DataTable, type DataColumn } from '../../core/components/DataTable';
import { confirmDialog } from '../../core/components/dialogs';
import { FormDialog } from '../../core/components/FormDialog';
import { PageHeader } from '../../core/components/PageHeader';
import { fieldMax } from '../../core/fieldLimits';
import { useAction } from '../../core/hooks/useAction';
import { LoadErrorBanner, usePagedList } from '../../core/hooks/usePagedList';
import { invoiceApi } from './api';
import { invoiceBody } from './model';
import { usePurchaseTexts } from './texts';
import type { InvoiceProfile } from './types';

export function InvoicesScreen() {
  const { tx, tc } = usePurchaseTexts();
  const { message } = AntApp.useApp();
  const { run, busy } = useAction();
  const list = usePagedList<InvoiceProfile>({ load: () => invoiceApi.list() });
  const [editing, setEditing] = useState<{ record: InvoiceProfile | null } | null>(null);

  const save = async (values: Record<string, unknown>) => {
    const record = editing?.record ?? null;
    if (!String(values.company ?? '').trim()) {
      void message.error(tx('invoices.companyRequired', '请填写公司全称'));
      return;
    }
    const body = invoiceBody(values, record as Record<string, unknown> | null);
    await run(() => (record ? invoiceApi.update(record.id, body) : invoiceApi.create(body)), {
      kind: 'save',
      onSuccess: () => {
        setEditing(null);
        list.reload();
      },
    });
  };

  const remove = async (r: InvoiceProfile) => {
    const ok = await confirmDialog({
      kind: 'danger',
      title: tx('invoices.deleteTitle', '删除发票抬头?'),
      message: tx('invoices.deleteConfirm', '确认删除该抬头?'),
      confirmText: tc('actions.delete', '删除'),
    });
    if (!ok) return;
    await run(() => invoiceApi.remove(r.id), { kind: 'delete', success: false, onSuccess: list.reload });
  };

  const columns: DataColumn<InvoiceProfile>[] = [
    { title: tx('invoices.col.company', '公司全称'), key: 'company', render: (_, r) => <strong>{r.company}</strong> },
    { title: tx('invoices.col.billTo', '开票对象'), dataIndex: 'billTo' },
    { title: tx('invoices.col.country', '国家'), dataIndex: 'country' },
    { title: tx('invoices.col.abn', '税号'), dataIndex: 'abn', render: (v?: string | null) => (v ? <code>{v}</code> : '-') },
    { title: tx('invoices.col.rate', '税率'), dataIndex: 'rate' },
    {
      title: tc('columns.actions', '操作'),
      key: 'actions',
      pinRight: true,
      render: (_, r) => (
        <Space size={4}>
          <CanButton action="invoice.edit" size="small" type="text" icon={<EditOutlined />} aria-label={tc('actions.edit', '编辑')} onClick={() => setEditing({ record: r })} />
          <CanButton action="invoice.edit" size="small" type="text" danger icon={<DeleteOutlined />} aria-label={tc('actions.delete', '删除')} onClick={() => void remove(r)} />
        </Space>
      ),
    },
  ];

  const record = editing?.record ?? null;
  const text = (name: keyof InvoiceProfile, key: string, label: string, max = fieldMax(name)) => (
    <Form.Item name={name} label={tx(key, label)}>
      <Input maxLength={max} />
    </Form.Item>
  );
  return (
    <div>
      <PageHeader
        title={tx('invoices.title', '订单发票抬头簿')}
        actions={
          <>
            <Button icon={<ReloadOutlined />} onClick={list.reload} loading={list.loading}>
              {tc('actions.refresh', '刷新')}
            </Button>
            <CanButton action="invoice.edit" whenDenied="hide" type="primary" icon={<PlusOutlined />} onClick={() => setEditing({ record: null })}>
              {tx('invoices.create', '新建抬头')}
            </CanButton>
          </>
        }
      />
      <LoadErrorBanner error={list.error} />
      <DataTable<InvoiceProfile>
        rowKey="id"
        size="middle"
        aria-label={tx('invoices.title', '订单发票抬头簿')}
        columns={columns}
        dataSource={list.rows}
        loading={list.loading}
        pagination={false}
        locale={{ emptyText: tx('invoices.empty', '暂无抬头') }}
      />
      {editing ? (
        <FormDialog
          title={record ? tx('invoices.editTitle', '编辑抬头') : tx('invoices.createTitle', '新建抬头')}
          okText={tc('actions.save', '保存')}
          cancelText={tc('actions.cancel', '取消')}
          busy={busy}
          width={600}
          initialValues={record ?? {}}
          onSubmit={(values) => void save(values)}
          onCancel={() => setEditing(null)}
        >
          <Form.Item name="company" label={tx('invoices.field.company', '公司全称')} required>
            <Input maxLength={200} />
          </Form.Item>
          {text('companySimple', 'invoices.field.companySimple', '公司简称', 200)}
          {text('country', 'invoices.field.country', '国家', 64)}
          {text('billTo', 'invoices.field.billTo', '开票对象', 200)}
          {text('province', 'invoices.field.province', '省份', 100)}
          {text('city', 'invoices.field.city', '城市', 100)}
          {text('address', 'invoices.field.address', '地址')}
          {text('bank', 'invoices.field.bank', '开户行', 200)}
          {text('account', 'invoices.field.account', '银行账号', 64)}
          {text('phone', 'invoices.field.phone', '电话', 64)}
          {text('abn', 'invoices.field.abn', '税号', 64)}
          {text('rate', 'invoices.field.rate', '税率', 32)}
          <Form.Item name="remark" label={tx('invoices.field.remark', '备注')}>
            <Input.TextArea maxLength={fieldMax('remark')} autoSize={{ minRows: 2, maxRows: 4 }} />
          </Form.Item>
        </FormDialog>
      ) : null}
    </div>
  );
}
