// "/transportation/channels": every channel of the enterprise in one list (filtered here by method
// and text), each tied to the transport company that offers it.
import { DeleteOutlined, EditOutlined, PlusOutlined, ReloadOutlined } from '@ant-design/icons';
import { App as AntApp, Button, Form, Input, InputNumber, Select, Space } from 'antd';
import { useMemo, useState } from 'react';
import { CanButton } from '../../core/components/CanButton';
import { CellText, DataTable, type DataColumn } from '../../core/components/DataTable';
import { FormDialog } from '../../core/components/FormDialog';
import { PageHeader } from '../../core/components/PageHeader';
import { StatusChip } from '../../core/components/StatusChip';
import { useAction } from '../../core/hooks/useAction';
import { LoadErrorBanner, usePagedList } from '../../core/hooks/usePagedList';
import { channelApi } from './transApi';
import { activeOf, channelBody, channelFormValues, filterChannels, kActive, kShipMethods, kShipNs, optionsOf, type Channel } from './transModel';
import { askDelete, useCompanyOptions } from './transParts';
import { useTransTexts } from './transTexts';

export function TransChannelsScreen() {
  const { tt, tc } = useTransTexts();
  const { message } = AntApp.useApp();
  const { run, busy, save: saveRecord } = useAction();
  const companies = useCompanyOptions();
  const [editing, setEditing] = useState<{ record: Channel | null } | null>(null);
  const [method, setMethod] = useState<string | undefined>();
  const [typed, setTyped] = useState('');
  const [search, setSearch] = useState('');
  const list = usePagedList<Channel>({ load: () => channelApi.list() });
  const rows = useMemo(() => filterChannels(list.rows, method, search), [list.rows, method, search]);
  const methodOptions = optionsOf(kShipMethods, (k, d) => tt(k, d));

  const save = async (values: Record<string, unknown>) => {
    const record = editing?.record ?? null;
    if (!String(values.channelName ?? '').trim()) {
      void message.error(tt('transChannel.nameRequired', '渠道名称必填'));
      return;
    }
    if (!values.transcompanyId) {
      void message.error(tt('transChannel.companyRequired', '请选择所属物流公司'));
      return;
    }
    let body: Record<string, unknown>;
    try {
      body = channelBody(values, record);
    } catch (e) {
      void message.error(e instanceof Error ? e.message : String(e));
      return;
    }
    await saveRecord(channelApi, record, body, () => {
      setEditing(null);
      list.reload();
    });
  };

  const remove = async (r: Channel) => {
    const ok = await askDelete('删除物流渠道?', tt('transChannel.deleteConfirm', '确认删除渠道 {{name}}?', { name: r.channelName }), tc('actions.delete', '删除'));
    if (ok) await run(() => channelApi.remove(r.id), { kind: 'delete', onSuccess: list.reload });
  };

  const columns: DataColumn<Channel>[] = [
    { title: tt('transChannel.col.code', '编码'), dataIndex: 'channelCode', render: (v?: string | null) => v || '-' },
    { title: tt('transChannel.col.name', '渠道名称'), dataIndex: 'channelName', render: (v: string) => <CellText text={v} maxWidth={220} /> },
    { title: tt('transChannel.col.company', '物流公司'), key: 'company', render: (_: unknown, r) => r.companyName || (r.companyId ? companies.nameOf.get(r.companyId) : null) || '-' },
    { title: tt('transChannel.col.method', '运输方式'), dataIndex: 'shipMethod', render: (v?: string | null) => <StatusChip value={v} table={kShipMethods} ns={kShipNs} /> },
    { title: tt('transChannel.col.dest', '目的国'), dataIndex: 'destCountry', render: (v?: string | null) => v || '-' },
    { title: tt('transChannel.col.days', '时效(天)'), dataIndex: 'leadTimeDays', render: (v?: number | null) => v ?? '-' },
    { title: tt('transChannel.col.status', '状态'), dataIndex: 'isActive', render: (v?: boolean) => <StatusChip value={activeOf(v)} table={kActive} ns={kShipNs} /> },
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
        title={tt('transChannel.title', '物流渠道')}
        actions={
          <>
            <Button icon={<ReloadOutlined />} onClick={list.reload} loading={list.loading}>
              {tc('actions.refresh', '刷新')}
            </Button>
            <CanButton action="ship.edit" whenDenied="hide" type="primary" icon={<PlusOutlined />} onClick={() => setEditing({ record: null })}>
              {tt('transChannel.create', '新建渠道')}
            </CanButton>
          </>
        }
      />
      <Space wrap style={{ marginBottom: 12 }}>
        <Input.Search
          allowClear
          style={{ width: 280 }}
          placeholder={tt('transChannel.search', '搜索渠道名称 / 编码')}
          aria-label={tt('transChannel.search', '搜索渠道名称 / 编码')}
          value={typed}
          onChange={(e) => setTyped(e.target.value)}
          onSearch={(v) => {
            setSearch(v);
            list.reload();
          }}
          enterButton={tt('transCommon.search', '搜索')}
        />
        <Select
          allowClear
          style={{ width: 160 }}
          placeholder={tt('transChannel.col.method', '运输方式')}
          aria-label={tt('transChannel.col.method', '运输方式')}
          options={methodOptions}
          value={method}
          onChange={(v?: string) => {
            setMethod(v);
            list.reload();
          }}
        />
      </Space>
      <LoadErrorBanner error={list.error ?? companies.error} />
      <DataTable<Channel> rowKey="id" size="middle" columns={columns} dataSource={rows} loading={list.loading} pagination={false} />
      {editing ? (
        <FormDialog
          title={record ? tt('transChannel.editTitle', '编辑物流渠道') : tt('transChannel.createTitle', '新建物流渠道')}
          okText={tc('actions.save', '保存')}
          cancelText={tc('actions.cancel', '取消')}
          busy={busy}
          initialValues={channelFormValues(record)}
          onSubmit={(values) => void save(values)}
          onCancel={() => setEditing(null)}
        >
          <Form.Item name="channelCode" label={tt('transChannel.field.code', '渠道编码')}>
            <Input />
          </Form.Item>
          <Form.Item name="channelName" label={tt('transChannel.field.name', '渠道名称')} required>
            <Input />
          </Form.Item>
          <Form.Item name="transcompanyId" label={tt('transChannel.field.company', '所属物流公司')} required>
            <Select showSearch={{ optionFilterProp: 'label' }} options={companies.options} />
          </Form.Item>
          <Form.Item name="channelKind" label={tt('transChannel.field.method', '运输方式')}>
            <Select options={methodOptions} />
          </Form.Item>
          <Form.Item name="destCountry" label={tt('transChannel.field.dest', '目的国')}>
            <Input />
          </Form.Item>
          <Form.Item name="estimatedMaxDays" label={tt('transChannel.field.days', '时效(天)')}>
            <InputNumber min={0} precision={0} style={{ width: '100%' }} />
          </Form.Item>
          <Form.Item name="notes" label={tt('transChannel.field.remark', '备注')}>
            <Input.TextArea autoSize={{ minRows: 2, maxRows: 4 }} />
          </Form.Item>
        </FormDialog>
      ) : null}
    </div>
  );
}
