// "/transportation/services": connections to the logistics service provider, each with its write-only
// secret and a connection test whose last result shows in the list.
import { CheckCircleFilled, CloseCircleFilled, DeleteOutlined, EditOutlined, PlusOutlined, ReloadOutlined } from '@ant-design/icons';
import { Alert, App as AntApp, Button, Form, Input, Select, Space, Tooltip } from 'antd';
import { useState } from 'react';
import { CanButton } from '../../core/components/CanButton';
import { CellText, DataTable, type DataColumn } from '../../core/components/DataTable';
import { FormDialog } from '../../core/components/FormDialog';
import { PageHeader } from '../../core/components/PageHeader';
import { StatusChip } from '../../core/components/StatusChip';
import { errorMessage, useAction } from '../../core/hooks/useAction';
import { LoadErrorBanner, usePagedList } from '../../core/hooks/usePagedList';
import { serviceApi } from './transApi';
import { serviceBody, serviceFormValues, type Service } from './transModel';
import { ActiveToggle, askDelete, useCompanyOptions } from './transParts';
import { useTransTexts } from './transTexts';

export function TransServicesScreen() {
  const { tt, tc } = useTransTexts();
  const { message } = AntApp.useApp();
  const { run, busy, save: saveRecord } = useAction();
  const companies = useCompanyOptions();
  const [editing, setEditing] = useState<{ record: Service | null } | null>(null);
  const [testing, setTesting] = useState<string | null>(null);
  const list = usePagedList<Service>({ load: () => serviceApi.list() });

  const save = async (values: Record<string, unknown>) => {
    const record = editing?.record ?? null;
    if (!String(values.serviceName ?? '').trim()) {
      void message.error(tt('transService.nameRequired', '服务名称必填'));
      return;
    }
    await saveRecord(serviceApi, record, serviceBody(values, record), () => {
      setEditing(null);
      list.reload();
    });
  };

  const toggle = async (r: Service) => {
    const next = r.isActive === false;
    await run(() => serviceApi.update(r.id, { isActive: next }), {
      success: next ? tt('transCommon.enabled', '启用') : tt('transCommon.disabled', '停用'),
      failure: tc('messages.saveFailed', '保存失败'),
      onSuccess: list.reload,
    });
  };

  const test = async (r: Service) => {
    setTesting(r.id);
    try {
      const reply = await serviceApi.test(r.id);
      if (reply?.ok) void message.success(tt('transService.testOk', '连接测试通过'));
      else void message.error(reply?.message || tt('transService.testBad', '连接失败'));
    } catch (e) {
      void message.error(`${tt('transService.testFailed', '测试失败')}: ${errorMessage(e)}`);
    } finally {
      setTesting(null);
      list.reload();
    }
  };

  const remove = async (r: Service) => {
    const ok = await askDelete('删除物流服务?', tt('transService.deleteConfirm', '确认删除服务配置 {{name}}?', { name: r.serviceName }), tc('actions.delete', '删除'));
    if (ok) await run(() => serviceApi.remove(r.id), { kind: 'delete', onSuccess: list.reload });
  };

  const columns: DataColumn<Service>[] = [
    { title: tt('transService.col.name', '服务名称'), dataIndex: 'serviceName', render: (v: string) => <CellText text={v} maxWidth={200} /> },
    { title: tt('transService.col.company', '所属物流公司'), key: 'company', render: (_: unknown, r) => (r.companyId ? (companies.nameOf.get(r.companyId) ?? '-') : '-') },
    { title: tt('transService.col.provider', '服务商'), dataIndex: 'provider', render: (v?: string | null) => <StatusChip value={v} table={{}} /> },
    { title: 'App Key', dataIndex: 'appKey', render: (v?: string | null) => <CellText text={v || '-'} maxWidth={160} /> },
    { title: tt('transService.col.endpoint', '接入地址'), dataIndex: 'endpoint', render: (v?: string | null) => <CellText text={v || '-'} maxWidth={220} /> },
    {
      title: tt('transService.col.connection', '连接状态'),
      dataIndex: 'lastTestOk',
      render: (v: boolean | null | undefined, r) =>
        v == null ? (
          <span>{tt('transService.untested', '未测试')}</span>
        ) : (
          <Tooltip title={r.lastTestMessage || undefined}>
            {v ? (
              <span style={{ color: 'var(--corvex-chip-success-fg)' }}>
                <CheckCircleFilled /> {tt('transService.good', '正常')}
              </span>
            ) : (
              <span style={{ color: 'var(--corvex-chip-danger-fg)' }}>
                <CloseCircleFilled /> {tt('transService.bad', '异常')}
              </span>
            )}
          </Tooltip>
        ),
    },
    { title: tt('transService.col.active', '启用'), dataIndex: 'isActive', render: (_: unknown, r) => <ActiveToggle active={r.isActive} onToggle={() => void toggle(r)} /> },
    {
      title: tc('columns.actions', '操作'),
      key: 'actions',
      render: (_: unknown, r) => (
        <Space size={4}>
          <CanButton action="ship.edit" size="small" loading={testing === r.id} onClick={() => void test(r)}>
            {tt('transService.test', '测试')}
          </CanButton>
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
        title={tt('transService.title', '智汇物流服务')}
        actions={
          <>
            <Button icon={<ReloadOutlined />} onClick={list.reload} loading={list.loading}>
              {tc('actions.refresh', '刷新')}
            </Button>
            <CanButton action="ship.edit" whenDenied="hide" type="primary" icon={<PlusOutlined />} onClick={() => setEditing({ record: null })}>
              {tt('transService.create', '新建服务')}
            </CanButton>
          </>
        }
      />
      <Alert
        type="info"
        showIcon
        style={{ marginBottom: 12 }}
        title={tt('transService.noteTitle', '说明')}
        description={tt('transService.note', '配置智汇(ZhiHui)等第三方物流服务对接凭证后,可在发货单/运费报价中使用其在线下单与轨迹查询能力。appSecret 仅写入不回显,编辑时留空表示不修改。')}
      />
      <LoadErrorBanner error={list.error ?? companies.error} />
      <DataTable<Service> rowKey="id" size="middle" columns={columns} dataSource={list.rows} loading={list.loading} pagination={false} />
      {editing ? (
        <FormDialog
          title={record ? tt('transService.editTitle', '编辑物流服务') : tt('transService.createTitle', '新建物流服务')}
          okText={tc('actions.save', '保存')}
          cancelText={tc('actions.cancel', '取消')}
          busy={busy}
          width={600}
          initialValues={serviceFormValues(record)}
          onSubmit={(values) => void save(values)}
          onCancel={() => setEditing(null)}
        >
          <Form.Item name="serviceName" label={tt('transService.field.name', '服务名称')} required>
            <Input />
          </Form.Item>
          <Form.Item name="transcompanyId" label={tt('transService.field.company', '所属物流公司')}>
            <Select allowClear showSearch={{ optionFilterProp: 'label' }} options={companies.options} />
          </Form.Item>
          <Form.Item name="provider" label={tt('transService.field.provider', '服务商标识')}>
            <Input />
          </Form.Item>
          <Form.Item name="apiKey" label="App Key">
            <Input autoComplete="off" />
          </Form.Item>
          <Form.Item name="appSecret" label="App Secret" extra={record ? tt('transService.secretHint', '留空表示不修改') : undefined}>
            <Input.Password autoComplete="new-password" />
          </Form.Item>
          <Form.Item name="apiEndpoint" label={tt('transService.field.endpoint', '接入地址')}>
            <Input />
          </Form.Item>
          <Form.Item name="remark" label={tt('transService.field.remark', '备注')}>
            <Input.TextArea autoSize={{ minRows: 2, maxRows: 4 }} />
          </Form.Item>
        </FormDialog>
      ) : null}
    </div>
  );
}
