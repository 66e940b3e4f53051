// "/shipv2/suppliers" and "/shipv2/prices": the registers of freight suppliers (with their portal
// token and password) and of buyers. Both are a searchable list with a create/edit dialog.
import { DeleteOutlined, EditOutlined, PlusOutlined, SearchOutlined } from '@ant-design/icons';
import { App as AntApp, Button, Form, Input, Space, Tag } from 'antd';
import type { ColumnsType } from 'antd/es/table';
import { useMemo, useState } from 'react';
import { CanButton } from '../../core/components/CanButton';
import { DataTable } from '../../core/components/DataTable';
import { confirmDialog } from '../../core/components/dialogs';
import { FormDialog } from '../../core/components/FormDialog';
import { PageHeader } from '../../core/components/PageHeader';
import { chipStyle } from '../../core/components/StatusChip';
import { compactFilters } from '../../core/hooks/formToBody';
import { useAction } from '../../core/hooks/useAction';
import { LoadErrorBanner, usePagedList } from '../../core/hooks/usePagedList';
import { rfqApi } from './rfqApi';
import { InputRefusal, failureText, partyBody, tokenShown, type RfqBuyer, type RfqSupplier } from './rfqModel';
import { useRfqTexts, type Tx } from './rfqTexts';

type Party = RfqSupplier & RfqBuyer;

interface FieldDef {
  name: keyof Party | 'password';
  key: string;
  def: string;
}

interface PartyKind {
  prefix: 'rfqSupplier' | 'rfqBuyer';
  title: string;
  create: string;
  edit: string;
  search: string;
  deleteTitle: string;
  deleteMessage: string;
  fields: FieldDef[];
  columns: (tr: Tx) => ColumnsType<Party>;
  list: (body: Record<string, unknown>) => Promise<unknown>;
  createCall: (body: Record<string, unknown>) => Promise<unknown>;
  updateCall: (id: string, body: Record<string, unknown>) => Promise<unknown>;
  deleteCall: (id: string) => Promise<unknown>;
}

const text = (v?: string) => v || '-';

const kSupplierKind: PartyKind = {
  prefix: 'rfqSupplier',
  title: '询价供应商',
  create: '新建询价供应商',
  edit: '编辑询价供应商',
  search: '搜索供应商名称 / 联系人',
  deleteTitle: '删除 RFQ 供应商?',
  deleteMessage: '确认删除供应商 {{name}}?',
  fields: [
    { name: 'name', key: 'rfqSupplier.col.name', def: '供应商名称' },
    { name: 'contact', key: 'rfqSupplier.col.contact', def: '联系人' },
    { name: 'mobile', key: 'rfqSupplier.col.mobile', def: '电话' },
    { name: 'address', key: 'rfqSupplier.col.address', def: '地址' },
  ],
  columns: (tr) => [
    { title: tr('rfqSupplier.col.name', '供应商名称'), dataIndex: 'name', render: text },
    { title: tr('rfqSupplier.col.contact', '联系人'), dataIndex: 'contact', render: text },
    { title: tr('rfqSupplier.col.mobile', '电话'), dataIndex: 'mobile', render: text },
    { title: tr('rfqSupplier.col.token', '访问凭证'), dataIndex: 'token', render: (v?: string) => <code>{tokenShown(v)}</code> },
    {
      title: tr('rfqSupplier.col.status', '状态'),
      dataIndex: 'disabled',
      render: (v?: boolean) =>
        v ? <Tag style={chipStyle('default')}>{tr('rfqSupplier.disabled', '停用')}</Tag> : <Tag style={chipStyle('success')}>{tr('rfqSupplier.enabled', '启用')}</Tag>,
    },
  ],
  list: rfqApi.listSuppliers,
  createCall: rfqApi.createSupplier,
  updateCall: rfqApi.updateSupplier,
  deleteCall: rfqApi.deleteSupplier,
};

const kBuyerKind: PartyKind = {
  prefix: 'rfqBuyer',
  title: '询价买家',
  create: '新建询价买家',
  edit: '编辑询价买家',
  search: '搜索买家名称 / 公司',
  deleteTitle: '删除买家?',
  deleteMessage: '确认删除买家 {{name}}?',
  fields: [
    { name: 'name', key: 'rfqBuyer.col.name', def: '买家名称' },
    { name: 'company', key: 'rfqBuyer.col.company', def: '公司' },
    { name: 'contact', key: 'rfqBuyer.col.contact', def: '联系人' },
    { name: 'mobile', key: 'rfqBuyer.col.mobile', def: '电话' },
    { name: 'address', key: 'rfqBuyer.col.address', def: '地址' },
  ],
  columns: (tr) => [
    { title: tr('rfqBuyer.col.name', '买家名称'), dataIndex: 'name', render: text },
    { title: tr('rfqBuyer.col.company', '公司'), dataIndex: 'company', render: text },
    { title: tr('rfqBuyer.col.contact', '联系人'), dataIndex: 'contact', render: text },
    { title: tr('rfqBuyer.col.mobile', '电话'), dataIndex: 'mobile', render: text },
  ],
  list: rfqApi.listBuyers,
  createCall: rfqApi.createBuyer,
  updateCall: rfqApi.updateBuyer,
  deleteCall: rfqApi.deleteBuyer,
};

export function RfqSuppliersScreen() {
  return <PartyScreen kind={kSupplierKind} />;
}

export function RfqBuyersScreen() {
  return <PartyScreen kind={kBuyerKind} />;
}

function PartyScreen({ kind }: { kind: PartyKind }) {
  const { tr, tc, refusal } = useRfqTexts();
  const { message } = AntApp.useApp();
  const { run, busy } = useAction();
  const p = kind.prefix;
  const list = usePagedList<Party, { search?: string }>({
    load: ({ page, pageSize, filters }) => kind.list({ page, pageSize, ...compactFilters(filters) }),
    pageSize: 100,
  });
  const [search, setSearch] = useState('');
  const [editing, setEditing] = useState<{ record: Party | null } | null>(null);

  const remove = async (r: Party) => {
    const ok = await confirmDialog({
      kind: 'danger',
      title: tr(`${p}.confirmDeleteTitle`, kind.deleteTitle),
      message: tr(`${p}.confirmDelete`, kind.deleteMessage, { name: r.name ?? r.id }),
      confirmText: tc('actions.delete', '删除'),
      cancelText: tc('actions.cancel', '取消'),
    });
    if (!ok) return;
    await run(() => kind.deleteCall(r.id), { kind: 'delete', failure: tr('rfqCommon.deleteFailed', '删除失败'), onSuccess: list.reload });
  };

  const save = (values: Record<string, unknown>) => {
    const rec = editing?.record ?? null;
    let body: Record<string, unknown>;
    try {
      body = partyBody(values, kind.fields.map((f) => f.name), { key: kind.fields[0].key, def: kind.fields[0].def }, rec != null);
    } catch (e) {
      if (e instanceof InputRefusal) {
        void message.error(refusal(e));
        return;
      }
      throw e;
    }
    void (async () => {
      try {
        await (rec ? kind.updateCall(rec.id, body) : kind.createCall(body));
      } catch (e) {
        void message.error(`${tr('rfqCommon.saveFailed', '保存失败')}: ${failureText(e, true)}`);
        return;
      }
      void message.success(rec ? tc('messages.updateSuccess', '更新成功') : tc('messages.createSuccess', '创建成功'));
      setEditing(null);
      list.reload();
    })();
  };

  const columns = useMemo<ColumnsType<Party>>(
    () => [
      ...kind.columns(tr),
      {
        title: tc('columns.actions', '操作'),
        key: 'actions',
        render: (_, r) => (
          <Space size={4}>
            <CanButton action="ship.edit" size="small" type="text" icon={<EditOutlined />} aria-label={tc('actions.edit', '编辑')} onClick={() => setEditing({ record: r })} />
            <CanButton action="ship.edit" size="small" type="text" danger icon={<DeleteOutlined />} aria-label={tc('actions.delete', '删除')} onClick={() => void remove(r)} />
          </Space>
        ),
      },
    ],
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [tr, tc, kind],
  );

  const initial: Record<string, unknown> = {};
  for (const f of kind.fields) initial[f.name] = editing?.record?.[f.name as keyof Party] ?? '';

  return (
    <div>
      <PageHeader
        title={tr(`${p}.title`, kind.title)}
        actions={
          <CanButton action="ship.edit" whenDenied="hide" type="primary" icon={<PlusOutlined />} onClick={() => setEditing({ record: null })}>
            {tr(`${p}.create`, kind.create)}
          </CanButton>
        }
      />
      <Space wrap style={{ marginBottom: 12 }}>
        <Input
          allowClear
          style={{ width: 260 }}
          placeholder={tr(`${p}.searchPlaceholder`, kind.search)}
          aria-label={tr(`${p}.searchPlaceholder`, kind.search)}
          value={search}
          onChange={(e) => setSearch(e.target.value)}
          onPressEnter={() => list.setFilter('search', search.trim() || undefined)}
        />
        <Button icon={<SearchOutlined />} onClick={() => list.setFilter('search', search.trim() || undefined)}>
          {tr('rfqCommon.search', '搜索')}
        </Button>
      </Space>
      <LoadErrorBanner error={list.error ? tr('rfqCommon.loadFailed', 'load failed: {{status}}', { status: list.error }) : null} />
      <DataTable<Party> rowKey="id" size="middle" columns={columns} dataSource={list.rows} loading={list.loading} pagination={false} />
      {list.pageCount > 1 ? (
        <Space style={{ marginTop: 12 }}>
          <Button size="small" disabled={list.page <= 1} onClick={() => list.setPage(list.page - 1)}>
            {tr('rfqCommon.prev', '上一页')}
          </Button>
          <span>
            {list.page} / {list.pageCount}
          </span>
          <Button size="small" disabled={list.page >= list.pageCount} onClick={() => list.setPage(list.page + 1)}>
            {tr('rfqCommon.next', '下一页')}
          </Button>
        </Space>
      ) : null}
      {editing ? (
        <FormDialog
          title={editing.record ? tr(`${p}.editTitle`, kind.edit) : tr(`${p}.create`, kind.create)}
          okText={tr('rfqCommon.save', '保存')}
          cancelText={tc('actions.cancel', '取消')}
          busy={busy}
          initialValues={initial}
          onSubmit={save}
          onCancel={() => setEditing(null)}
        >
          {kind.fields.map((f, i) => (
            <Form.Item key={f.name} name={f.name} label={tr(f.key, f.def)} required={i === 0}>
              <Input maxLength={200} />
            </Form.Item>
          ))}
          {kind.prefix === 'rfqSupplier' ? (
            <Form.Item name="password" label={tr('rfqSupplier.form.password', '登录密码')} extra={tr('rfqSupplier.form.passwordHint', '供应商通过 token + 密码访问报价端')}>
              <Input.Password autoComplete="new-password" maxLength={200} />
            </Form.Item>
          ) : null}
        </FormDialog>
      ) : null}
    </div>
  );
}
