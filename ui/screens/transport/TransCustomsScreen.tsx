// "/ship/customs": export customs declarations, moved one state at a time from draft to cleared and
// deleted only as drafts.
import { ArrowRightOutlined, DeleteOutlined, PlusOutlined, ReloadOutlined } from '@ant-design/icons';
import { App as AntApp, Button, Form, Input, InputNumber, Select, Space } from 'antd';
import { useState } from 'react';
import { CanButton } from '../../core/components/CanButton';
import { DataTable, type DataColumn } from '../../core/components/DataTable';
import { confirmDialog } from '../../core/components/dialogs';
import { FormDialog } from '../../core/components/FormDialog';
import { PageHeader } from '../../core/components/PageHeader';
import { StatusChip } from '../../core/components/StatusChip';
import { useAction } from '../../core/hooks/useAction';
import { LoadErrorBanner, usePagedList } from '../../core/hooks/usePagedList';
import { customsApi } from './transApi';
import { customsBody, customsStep, declaredValueText, kCustomsStates, kShipNs, kTradeModes, optionsOf } from './transModel';
import { askDelete, CurrencyField } from './transParts';
import { useTransTexts } from './transTexts';

interface Declaration {
  id: string;
  declarationNo: string;
  shipFormNo?: string | null;
  port?: string | null;
  tradeMode?: string | null;
  hsCode?: string | null;
  declaredCurrency?: string | null;
  declaredValue?: number | null;
  remark?: string | null;
  state: string;
}

export function TransCustomsScreen() {
  const { tt, tc } = useTransTexts();
  const { message } = AntApp.useApp();
  const { run, busy } = useAction();
  const [creating, setCreating] = useState(false);
  const [typed, setTyped] = useState('');
  const list = usePagedList<Declaration, { search?: string; state?: string }>({ load: ({ filters }) => customsApi.list(filters) });
  const stateOptions = optionsOf(kCustomsStates, (k, d) => tt(k, d));
  const modeOptions = optionsOf(kTradeModes, (k, d) => tt(k, d));

  const create = async (values: Record<string, unknown>) => {
    let body: Record<string, unknown>;
    try {
      body = customsBody(values);
    } catch (e) {
      void message.error(e instanceof Error ? e.message : String(e));
      return;
    }
    await run(() => customsApi.create(body), {
      kind: 'create',
      failure: tc('messages.saveFailed', '保存失败'),
      onSuccess: () => {
        setCreating(false);
        list.reload();
      },
    });
  };

  const advance = async (r: Declaration) => {
    const step = customsStep(r.state);
    if (!step) return;
    const label = tt(step.labelKey, step.label);
    const ok = await confirmDialog({
      kind: 'warn',
      title: '推进报关状态?',
      message: tt('transCustoms.advanceConfirm', '确认对报关单 {{no}} 执行「{{label}}」?', { no: r.declarationNo, label }),
      confirmText: tc('actions.confirm', '确认'),
    });
    if (!ok) return;
    await run(() => customsApi.advance(r.id, step.target), {
      success: tt('transCustoms.advanceDone', '{{label}}成功', { label }),
      failure: tt('transCustoms.advanceFailed', '{{label}}失败', { label }),
      onSuccess: list.reload,
    });
  };

  const remove = async (r: Declaration) => {
    if (r.state !== 'draft') {
      void message.error(tt('transCustoms.draftOnly', '仅草稿状态可删除'));
      return;
    }
    const ok = await askDelete('删除报关单?', tt('transCustoms.deleteConfirm', '确认删除报关单 {{no}}?', { no: r.declarationNo }), tc('actions.delete', '删除'));
    if (ok) await run(() => customsApi.remove(r.id), { kind: 'delete', onSuccess: list.reload });
  };

  const columns: DataColumn<Declaration>[] = [
    { title: tt('transCustoms.col.no', '报关单号'), dataIndex: 'declarationNo' },
    { title: tt('transCustoms.col.shipForm', '关联发货单'), dataIndex: 'shipFormNo', render: (v?: string | null) => v || '-' },
    { title: tt('transCustoms.col.port', '口岸'), dataIndex: 'port', render: (v?: string | null) => v || '-' },
    { title: tt('transCustoms.col.mode', '贸易方式'), dataIndex: 'tradeMode', render: (v?: string | null) => <StatusChip value={v} table={kTradeModes} ns={kShipNs} /> },
    { title: 'HS Code', dataIndex: 'hsCode', render: (v?: string | null) => v || '-' },
    { title: tt('transCustoms.col.value', '申报总值'), key: 'value', render: (_: unknown, r) => declaredValueText(r.declaredValue, r.declaredCurrency) },
    { title: tt('transCustoms.col.state', '状态'), dataIndex: 'state', render: (v: string) => <StatusChip value={v} table={kCustomsStates} ns={kShipNs} /> },
    {
      title: tc('columns.actions', '操作'),
      key: 'actions',
      render: (_: unknown, r) => {
        const step = customsStep(r.state);
        return (
          <Space size={4}>
            {step ? (
              <CanButton action="ship.edit" size="small" type="primary" icon={<ArrowRightOutlined />} onClick={() => void advance(r)}>
                {tt(step.labelKey, step.label)}
              </CanButton>
            ) : null}
            <CanButton action="ship.edit" size="small" type="text" danger icon={<DeleteOutlined />} aria-label={tc('actions.delete', '删除')} disabled={r.state !== 'draft'} onClick={() => void remove(r)} />
          </Space>
        );
      },
    },
  ];

  return (
    <div>
      <PageHeader
        title={tt('transCustoms.title', '报关单')}
        actions={
          <>
            <Button icon={<ReloadOutlined />} onClick={list.reload} loading={list.loading}>
              {tc('actions.refresh', '刷新')}
            </Button>
            <CanButton action="ship.edit" whenDenied="hide" type="primary" icon={<PlusOutlined />} onClick={() => setCreating(true)}>
              {tt('transCustoms.createTitle', '新建报关单')}
            </CanButton>
          </>
        }
      />
      <Space wrap style={{ marginBottom: 12 }}>
        <Input.Search
          allowClear
          style={{ width: 280 }}
          placeholder={tt('transCustoms.search', '搜索报关单号 / 发货单号')}
          aria-label={tt('transCustoms.search', '搜索报关单号 / 发货单号')}
          value={typed}
          onChange={(e) => setTyped(e.target.value)}
          onSearch={(v) => list.setFilter('search', v.trim() || undefined)}
          enterButton={tt('transCommon.search', '搜索')}
        />
        <Select
          allowClear
          style={{ width: 160 }}
          placeholder={tt('transCustoms.col.state', '状态')}
          aria-label={tt('transCustoms.col.state', '状态')}
          options={stateOptions}
          value={list.filters.state}
          onChange={(v?: string) => list.setFilter('state', v)}
        />
      </Space>
      <LoadErrorBanner error={list.error} />
      <DataTable<Declaration> rowKey="id" size="middle" columns={columns} dataSource={list.rows} loading={list.loading} pagination={false} />
      {creating ? (
        <FormDialog
          title={tt('transCustoms.createTitle', '新建报关单')}
          okText={tc('actions.save', '保存')}
          cancelText={tc('actions.cancel', '取消')}
          busy={busy}
          width={600}
          initialValues={{ tradeMode: 'general', declaredCurrency: 'USD' }}
          onSubmit={(values) => void create(values)}
          onCancel={() => setCreating(false)}
        >
          <Form.Item name="declarationNo" label={tt('transCustoms.field.no', '报关单号')} extra={tt('transCustoms.field.noHint', '留空则系统自动生成')}>
            <Input />
          </Form.Item>
          <Form.Item name="shipFormNo" label={tt('transCustoms.field.shipForm', '关联发货单号')}>
            <Input />
          </Form.Item>
          <Form.Item name="port" label={tt('transCustoms.field.port', '申报口岸')}>
            <Input />
          </Form.Item>
          <Form.Item name="tradeMode" label={tt('transCustoms.field.mode', '贸易方式')}>
            <Select options={modeOptions} />
          </Form.Item>
          <Form.Item name="hsCode" label="HS Code">
            <Input />
          </Form.Item>
          <Form.Item name="declaredCurrency" noStyle>
            <CurrencyField label={tt('transCustoms.field.currency', '申报币种')} />
          </Form.Item>
          <Form.Item name="declaredValue" label={tt('transCustoms.field.value', '申报总值')}>
            <InputNumber min={0} style={{ width: '100%' }} />
          </Form.Item>
          <Form.Item name="remark" label={tt('transCustoms.field.remark', '备注')}>
            <Input.TextArea autoSize={{ minRows: 2, maxRows: 4 }} />
          </Form.Item>
        </FormDialog>
      ) : null}
    </div>
  );
}
