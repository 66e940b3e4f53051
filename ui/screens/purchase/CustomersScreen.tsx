// "/customers": the enterprise's B2B customers, a page at a time from the server (search and
// category), with create, edit, delete, a bulk import of tab-separated lines (rows the server
// skipped are listed with their reasons) and a CSV export.
import { DeleteOutlined, DownloadOutlined, EditOutlined, ImportOutlined, PlusOutlined, SearchOutlined } from '@ant-design/icons';
import { Alert, App as AntApp, Button, Form, Input, Modal, Pagination, Select, Space, Typography } from 'antd';
import { useState } from 'react';
import { saveServerCsv } from '../../core/api';
import { CanButton } from '../../core/components/CanButton';
import { DataTable, type DataColumn } from '../../core/components/DataTable';
import { confirmDialog } from '../../core/components/dialogs';
import { FormDialog } from '../../core/components/FormDialog';
import { PageHeader } from '../../core/components/PageHeader';
import { StatusChip } from '../../core/components/StatusChip';
import { fieldMax } from '../../core/fieldLimits';
import { useAction } from '../../core/hooks/useAction';
import { LoadErrorBanner, usePagedList } from '../../core/hooks/usePagedList';
import { customerApi } from './api';
import { customerBody, parseCustomerLines } from './model';
import { kCustomerCategories, kPurchaseNs } from './statuses';
import { usePurchaseTexts } from './texts';
import type { BulkUpsertReply, Customer, CustomerFilters } from './types';

const kImportExample = '客户A\tC001\twholesaler\t张三\t13800000000\t上海市\n客户B\tC002\tdirect\t李四\t13900000000\t深圳市';

function ImportDialog({ onClose, onImported }: { onClose: () => void; onImported: () => void }) {
  const { tx, tc } = usePurchaseTexts();
  const { message } = AntApp.useApp();
  const { run, busy } = useAction();
  const [text, setText] = useState('');
  const [skipped, setSkipped] = useState<BulkUpsertReply['skipped']>([]);

  const submit = async () => {
    const rows = parseCustomerLines(text);
    if (rows.length === 0) {
      void message.error(tx('customers.import.noRows', '请输入有效行'));
      return;
    }
    await run(() => customerApi.bulkUpsert(rows), {
      success: false,
      failure: tx('customers.import.failed', '导入失败'),
      onSuccess: (r) => {
        void message.success(tx('customers.import.result', '新增 {{i}},更新 {{u}},跳过 {{s}}', { i: r.inserted, u: r.updated, s: r.skipped.length }));
        onImported();
        // Skipped rows stay in sight with their reasons; a clean import closes the dialog.
        if (r.skipped.length > 0) setSkipped(r.skipped);
        else onClose();
      },
    });
  };

  return (
    <Modal
      open
      title={tx('customers.import.title', '批量导入客户')}
      okText={tx('customers.import.ok', '导入')}
      cancelText={tc('actions.close', '关闭')}
      confirmLoading={busy}
      onOk={() => void submit()}
      onCancel={onClose}
      width={640}
    >
      <Typography.Paragraph type="secondary">
        {tx('customers.import.hint', 'TSV 格式:name\\tnumber\\tftype\\tcontacts\\tphone\\taddress(每行一个客户,首列必填,其余可空)')}
      </Typography.Paragraph>
      <Input.TextArea aria-label={tx('customers.import.title', '批量导入客户')} rows={8} value={text} placeholder={kImportExample} onChange={(e) => setText(e.target.value)} />
      {skipped.length > 0 ? (
        <Alert
          style={{ marginTop: 12 }}
          type="warning"
          showIcon
          data-testid="import-skipped"
          message={tx('customers.import.skippedTitle', '以下行被跳过')}
          description={
            <ul style={{ margin: 0, paddingInlineStart: 18 }}>
              {skipped.map((s) => (
                <li key={s.row}>{tx('customers.import.skippedRow', '第 {{row}} 行 {{name}}:{{reason}}', { row: s.row, name: s.name ?? '', reason: s.reason })}</li>
              ))}
            </ul>
          }
        />
      ) : null}
    </Modal>
  );
}

export function CustomersScreen() {
  const { tx, tc } = usePurchaseTexts();
  const { message } = AntApp.useApp();
  const { run, busy } = useAction();
  const list = usePagedList<Customer, CustomerFilters>({ load: customerApi.page, pageSize: 20 });
  const [search, setSearch] = useState('');
  const [editing, setEditing] = useState<{ record: Customer | null } | null>(null);
  const [importing, setImporting] = useState(false);

  const categoryLabel = (v: string) => tx(kCustomerCategories[v].labelKey!, kCustomerCategories[v].label);

  const runSearch = () => {
    const next = { ...list.filters, search: search.trim() || undefined };
    if ((next.search ?? '') === (list.filters.search ?? '')) list.reload();
    else list.setFilters(next);
  };

  const save = async (values: Record<string, unknown>) => {
    const record = editing?.record ?? null;
    if (!String(values.name ?? '').trim()) {
      void message.error(tx('customers.nameRequired', '请填写客户简称'));
      return;
    }
    const body = customerBody(values, record as Record<string, unknown> | null);
    await run(() => (record ? customerApi.update(record.id, body) : customerApi.create(body)), {
      kind: record ? 'save' : 'create',
      onSuccess: () => {
        setEditing(null);
        list.reload();
      },
    });
  };

  const remove = async (c: Customer) => {
    const ok = await confirmDialog({
      kind: 'danger',
      title: tx('customers.deleteTitle', '删除客户?'),
      message: tx('customers.deleteConfirm', '确定删除 {{name}}?', { name: c.name }),
      confirmText: tc('actions.delete', '删除'),
    });
    if (!ok) return;
    await run(() => customerApi.remove(c.id), { kind: 'delete', success: false, onSuccess: list.reload });
  };

  const exportCsv = () =>
    run(() => customerApi.exportAll(), {
      success: false,
      failure: tx('customers.exportFailed', '导出失败'),
      onSuccess: (reply) => {
        const base = (reply.filename || 'customers').replace(/\.[A-Za-z0-9]+$/, '');
        if (saveServerCsv({ ...reply, filename: `${base}.csv` })) void message.success(tx('customers.exported', '导出完成'));
        else void message.warning(tx('customers.nothingToExport', '没有可导出的数据'));
      },
    });

  const columns: DataColumn<Customer>[] = [
    { title: tx('customers.col.name', '简称'), key: 'name', render: (_, c) => <strong>{c.name}</strong> },
    { title: tx('customers.col.number', '编码'), dataIndex: 'number', render: (v?: string | null) => (v ? <code>{v}</code> : '-') },
    { title: tx('customers.col.fullName', '全称'), dataIndex: 'fullName' },
    { title: tx('customers.col.category', '分类'), dataIndex: 'ftype', render: (v?: string | null) => (v ? <StatusChip value={v} table={kCustomerCategories} ns={kPurchaseNs} /> : '-') },
    { title: tx('customers.col.contacts', '联系人'), dataIndex: 'contacts' },
    { title: tx('customers.col.phone', '电话'), dataIndex: 'phoneNum' },
    {
      title: tc('columns.actions', '操作'),
      key: 'actions',
      pinRight: true,
      render: (_, c) => (
        <Space size={4}>
          <CanButton action="customer.edit" size="small" type="text" icon={<EditOutlined />} aria-label={tc('actions.edit', '编辑')} onClick={() => setEditing({ record: c })} />
          <CanButton action="customer.edit" size="small" type="text" danger icon={<DeleteOutlined />} aria-label={tc('actions.delete', '删除')} onClick={() => void remove(c)} />
        </Space>
      ),
    },
  ];

  const categoryOptions = [{ value: '', label: tx('customers.allCategories', '全部') }, ...Object.keys(kCustomerCategories).map((value) => ({ value, label: categoryLabel(value) }))];
  const record = editing?.record ?? null;
  return (
    <div>
      <PageHeader
        title={tx('customers.title', 'ERP 客户档')}
        actions={
          <>
            <Button icon={<DownloadOutlined />} onClick={() => void exportCsv()}>
              {tx('customers.export', '导出 CSV')}
            </Button>
            <CanButton action="customer.edit" whenDenied="hide" icon={<ImportOutlined />} onClick={() => setImporting(true)}>
              {tx('customers.import.open', '批量导入')}
            </CanButton>
            <CanButton action="customer.edit" whenDenied="hide" type="primary" icon={<PlusOutlined />} onClick={() => setEditing({ record: null })}>
              {tx('customers.create', '新建客户')}
            </CanButton>
          </>
        }
      />
      <Space wrap style={{ marginBottom: 12 }}>
        <Input
          allowClear
          aria-label={tx('customers.searchPlaceholder', '按简称/编码/联系人搜索')}
          placeholder={tx('customers.searchPlaceholder', '按简称/编码/联系人搜索')}
          style={{ width: 260 }}
          value={search}
          onChange={(e) => setSearch(e.target.value)}
          onPressEnter={runSearch}
        />
        <Select
          aria-label={tx('customers.categoryFilter', '分类')}
          style={{ width: 160 }}
          value={list.filters.ftype ?? ''}
          onChange={(v: string) => list.setFilter('ftype', v || undefined)}
          options={categoryOptions}
        />
        <Button icon={<SearchOutlined />} onClick={runSearch}>
          {tx('customers.query', '查询')}
        </Button>
      </Space>
      <LoadErrorBanner error={list.error} />
      <DataTable<Customer>
        rowKey="id"
        size="middle"
        aria-label={tx('customers.title', 'ERP 客户档')}
        columns={columns}
        dataSource={list.rows}
        loading={list.loading}
        pagination={false}
        locale={{ emptyText: tx('customers.empty', '暂无客户') }}
      />
      <Space style={{ marginTop: 12, justifyContent: 'space-between', width: '100%' }}>
        <span>{tx('customers.total', '共 {{total}}', { total: list.total })}</span>
        {list.pageCount > 1 ? <Pagination current={list.page} total={list.total} pageSize={list.pageSize} onChange={list.setPage} showSizeChanger={false} /> : null}
      </Space>
      {editing ? (
        <FormDialog
          title={record ? tx('customers.editTitle', '编辑客户') : tx('customers.createTitle', '新建客户')}
          okText={tc('actions.save', '保存')}
          cancelText={tc('actions.cancel', '取消')}
          busy={busy}
          width={600}
          initialValues={record ?? {}}
          onSubmit={(values) => void save(values)}
          onCancel={() => setEditing(null)}
        >
          <Form.Item name="name" label={tx('customers.field.name', '简称')} required>
            <Input maxLength={fieldMax('name')} />
          </Form.Item>
          <Form.Item name="number" label={tx('customers.field.number', '编码')}>
            <Input maxLength={64} />
          </Form.Item>
          <Form.Item name="fullName" label={tx('customers.field.fullName', '全称')}>
            <Input maxLength={fieldMax('fullName')} />
          </Form.Item>
          <Form.Item name="ftype" label={tx('customers.field.category', '分类')}>
            <Select allowClear aria-label={tx('customers.field.category', '分类')} options={Object.keys(kCustomerCategories).map((value) => ({ value, label: categoryLabel(value) }))} />
          </Form.Item>
          <Form.Item name="contacts" label={tx('customers.field.contacts', '联系人')}>
            <Input maxLength={fieldMax('contacts')} />
          </Form.Item>
          <Form.Item name="phoneNum" label={tx('customers.field.phone', '电话')}>
            <Input maxLength={64} />
          </Form.Item>
          <Form.Item name="shopLink" label={tx('customers.field.shopLink', '商品链接')}>
            <Input maxLength={fieldMax('shopLink')} />
          </Form.Item>
          <Form.Item name="address" label={tx('customers.field.address', '地址')}>
            <Input maxLength={fieldMax('address')} />
          </Form.Item>
          <Form.Item name="contactInfo" label={tx('customers.field.contactInfo', '其它联系信息')}>
            <Input.TextArea maxLength={2000} autoSize={{ minRows: 2, maxRows: 4 }} />
          </Form.Item>
          <Form.Item name="remark" label={tx('customers.field.remark', '备注')}>
            <Input.TextArea maxLength={fieldMax('remark')} autoSize={{ minRows: 2, maxRows: 4 }} />
          </Form.Item>
        </FormDialog>
      ) : null}
      {importing ? <ImportDialog onClose={() => setImporting(false)} onImported={list.reload} /> : null}
    </div>
  );
}
