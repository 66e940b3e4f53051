// "/transportation/companies": the transport companies (forwarders, carriers, express services,
// shipping lines, airlines) whose channels and rates the other transport screens hold.
import { DeleteOutlined, EditOutlined, PlusOutlined, ReloadOutlined } from '@ant-design/icons';
import { App as AntApp, Button, Form, Input, Select, Space } from 'antd';
import { useState } from 'react';
import { CanButton } from '../../core/components/CanButton';
import { CellText, DataTable, type DataColumn } from '../../core/components/DataTable';
import { FormDialog } from '../../core/components/FormDialog';
import { PageHeader } from '../../core/components/PageHeader';
import { StatusChip } from '../../core/components/StatusChip';
import { formToBody } from '../../core/hooks/formToBody';
import { useAction } from '../../core/hooks/useAction';
import { LoadErrorBanner, usePagedList } from '../../core/hooks/usePagedList';
import { companyApi } from './transApi';
import { kCompanyTypes, kShipNs, optionsOf, type Company } from './transModel';
import { ActiveToggle, askDelete } from './transParts';
import { useTransTexts } from './transTexts';

const kFields = ['companyCode', 'companyName', 'contactName', 'contactPhone', 'contactEmail', 'website', 'address', 'remark'] as const;

export function TransCompaniesScreen() {
  const { tt, tc } = useTransTexts();
  const { message } = AntApp.useApp();
  const { run, busy, save: saveRecord } = useAction();
  const [editing, setEditing] = useState<{ record: Company | null } | null>(null);
  const [search, setSearch] = useState('');
  const list = usePagedList<Company, { search?: string; companyType?: string }>({ load: ({ filters }) => companyApi.list(filters) });
  const typeOptions = optionsOf(kCompanyTypes, (k, d) => tt(k, d));

  const save = async (values: Record<string, unknown>) => {
    const record = editing?.record ?? null;
    if (!String(values.companyName ?? '').trim()) {
      void message.error(tt('transCompany.nameRequired', '公司名称必填'));
      return;
    }
    const spec = Object.fromEntries(kFields.map((k) => [k, 'text' as const]));
    const body = { ...formToBody(values, { ...spec, companyType: 'value' }, record ? { mode: 'edit', initial: record as unknown as Record<string, unknown> } : { mode: 'create' }) };
    await saveRecord(companyApi, record, body, () => {
      setEditing(null);
      list.reload();
    });
  };

  const toggle = async (r: Company) => {
    const next = r.isActive === false;
    const label = next ? tt('transCommon.enabled', '启用') : tt('transCommon.disabled', '停用');
    await run(() => companyApi.update(r.id, { isActive: next }), { success: label, failure: tc('messages.saveFailed', '保存失败'), onSuccess: list.reload });
  };

  const remove = async (r: Company) => {
    const ok = await askDelete(
      '删除物流公司?',
      tt('transCompany.deleteConfirm', '确认删除物流公司 {{name}}?', { name: r.companyName }),
      tc('actions.delete', '删除'),
      '删除前请确认无下游渠道 / 价目 / 运单引用,否则可能影响发货流程。',
    );
    if (ok) await run(() => companyApi.remove(r.id), { kind: 'delete', onSuccess: list.reload });
  };

  const columns: DataColumn<Company>[] = [
    { title: tt('transCompany.col.code', '编码'), dataIndex: 'companyCode', render: (v?: string | null) => v || '-' },
    { title: tt('transCompany.col.name', '公司名称'), dataIndex: 'companyName', render: (v: string) => <CellText text={v} maxWidth={220} /> },
    { title: tt('transCompany.col.type', '类型'), dataIndex: 'companyType', render: (v?: string | null) => <StatusChip value={v} table={kCompanyTypes} ns={kShipNs} /> },
    { title: tt('transCompany.col.contact', '联系人'), dataIndex: 'contactName', render: (v?: string | null) => v || '-' },
    { title: tt('transCompany.col.phone', '电话'), dataIndex: 'contactPhone', render: (v?: string | null) => v || '-' },
    { title: tt('transCompany.col.status', '状态'), dataIndex: 'isActive', render: (_: unknown, r) => <ActiveToggle active={r.isActive} onToggle={() => void toggle(r)} /> },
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
  return (
    <div>
      <PageHeader
        title={tt('transCompany.title', '物流公司')}
        actions={
          <>
            <Button icon={<ReloadOutlined />} onClick={list.reload} loading={list.loading}>
              {tc('actions.refresh', '刷新')}
            </Button>
            <CanButton action="ship.edit" whenDenied="hide" type="primary" icon={<PlusOutlined />} onClick={() => setEditing({ record: null })}>
              {tt('transCompany.create', '新建公司')}
            </CanButton>
          </>
        }
      />
      <Space wrap style={{ marginBottom: 12 }}>
        <Input.Search
          allowClear
          style={{ width: 280 }}
          placeholder={tt('transCompany.search', '搜索公司名称 / 编码')}
          aria-label={tt('transCompany.search', '搜索公司名称 / 编码')}
          value={search}
          onChange={(e) => setSearch(e.target.value)}
          onSearch={(v) => list.setFilter('search', v.trim() || undefined)}
          enterButton={tt('transCommon.search', '搜索')}
        />
        <Select
          allowClear
          style={{ width: 160 }}
          placeholder={tt('transCompany.col.type', '类型')}
          aria-label={tt('transCompany.col.type', '类型')}
          options={typeOptions}
          value={list.filters.companyType}
          onChange={(v?: string) => list.setFilter('companyType', v)}
        />
      </Space>
      <LoadErrorBanner error={list.error} />
      <DataTable<Company> rowKey="id" size="middle" columns={columns} dataSource={list.rows} loading={list.loading} pagination={false} />
      {editing ? (
        <FormDialog
          title={record ? tt('transCompany.editTitle', '编辑物流公司') : tt('transCompany.createTitle', '新建物流公司')}
          okText={tc('actions.save', '保存')}
          cancelText={tc('actions.cancel', '取消')}
          busy={busy}
          width={640}
          initialValues={record ?? { companyType: 'freight_forwarder' }}
          onSubmit={(values) => void save(values)}
          onCancel={() => setEditing(null)}
        >
          <Form.Item name="companyCode" label={tt('transCompany.field.code', '公司编码')}>
            <Input />
          </Form.Item>
          <Form.Item name="companyName" label={tt('transCompany.field.name', '公司名称')} required>
            <Input />
          </Form.Item>
          <Form.Item name="companyType" label={tt('transCompany.field.type', '公司类型')}>
            <Select options={typeOptions} />
          </Form.Item>
          <Form.Item name="contactName" label={tt('transCompany.field.contact', '联系人')}>
            <Input />
          </Form.Item>
          <Form.Item name="contactPhone" label={tt('transCompany.field.phone', '联系电话')}>
            <Input />
          </Form.Item>
          <Form.Item name="contactEmail" label={tt('transCompany.field.email', '联系邮箱')}>
            <Input />
          </Form.Item>
          <Form.Item name="website" label={tt('transCompany.field.website', '官网')}>
            <Input />
          </Form.Item>
          <Form.Item name="address" label={tt('transCompany.field.address', '地址')}>
            <Input />
          </Form.Item>
          <Form.Item name="remark" label={tt('transCompany.field.remark', '备注')}>
            <Input.TextArea autoSize={{ minRows: 2, maxRows: 4 }} />
          </Form.Item>
        </FormDialog>
      ) : null}
    </div>
  );
}
