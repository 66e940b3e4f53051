// "/carriers": the carriers that shipment forms name (the carrier picker reads this register). Their
// API key is written, never read back: the list only says whether one is set, and an edit that
// leaves the key empty keeps the stored one.
import { EditOutlined } from '@ant-design/icons';
import { useQueryClient } from '@tanstack/react-query';
import { App as AntApp, Form, Input, Select, Space, Tag } from 'antd';
import { useMemo, useState } from 'react';
import { toRows } from '../../core/api';
import { CanButton } from '../../core/components/CanButton';
import { FormDialog } from '../../core/components/FormDialog';
import { ResourceList, type ResourceColumn, type ResourceRow } from '../../core/components/ResourceList';
import { chipStyle, statusLabel } from '../../core/components/StatusChip';
import { formToBody } from '../../core/hooks/formToBody';
import { useAction } from '../../core/hooks/useAction';
import { carrierApi } from './transApi';
import { kCarrierTypes, optionsOf } from './transModel';
import { useTransTexts } from './transTexts';

interface Carrier extends ResourceRow {
  carrierCode: string;
  carrierName?: string | null;
  carrierType?: string | null;
  apiEndpoint?: string | null;
  hasApiKey?: boolean;
  accountNo?: string | null;
  contactName?: string | null;
  contactPhone?: string | null;
  contactEmail?: string | null;
  notes?: string | null;
  isActive?: boolean;
}

const kQueryKey = ['supply-carriers'] as const;
const kTexts = { carrierCode: 'text', carrierName: 'text', carrierType: 'value', apiEndpoint: 'text', accountNo: 'text', contactName: 'text', contactPhone: 'text', contactEmail: 'text', notes: 'text' } as const;

export function TransCarriersScreen() {
  const { tt, tc } = useTransTexts();
  const { message } = AntApp.useApp();
  const queryClient = useQueryClient();
  const { run, busy, save: saveRecord } = useAction();
  const [editing, setEditing] = useState<Carrier | null>(null);
  const reload = () => void queryClient.invalidateQueries({ queryKey: [...kQueryKey] });
  const typeOptions = useMemo(() => optionsOf(kCarrierTypes, (k, d) => tt(k, d)), [tt]);

  const labels = {
    code: tt('transCarrier.field.code', '代码(如 DHL/UPS)'),
    name: tt('transCarrier.field.name', '名称'),
    type: tt('transCarrier.field.type', '类型'),
    endpoint: 'API endpoint',
    key: tt('transCarrier.field.key', 'API key(自动加密)'),
    account: tt('transCarrier.field.account', '账号'),
    contact: tt('transCarrier.field.contact', '联系人'),
    phone: tt('transCarrier.field.phone', '电话'),
    email: tt('transCarrier.field.email', '邮箱'),
    notes: tt('transCarrier.field.notes', '备注'),
  };

  const columns: ResourceColumn<Carrier>[] = [
    { key: 'carrierCode', label: tt('transCarrier.col.code', '代码'), sortable: true },
    { key: 'carrierName', label: tt('transCarrier.col.name', '名称'), sortable: true },
    {
      key: 'carrierType',
      label: tt('transCarrier.col.type', '类型'),
      render: (r) => (r.carrierType ? <Tag style={chipStyle(kCarrierTypes[r.carrierType]?.colour)}>{statusLabel(r.carrierType, kCarrierTypes, (k, d) => tt(k, d))}</Tag> : '-'),
    },
    { key: 'contactName', label: tt('transCarrier.col.contact', '联系人'), render: (r) => r.contactName || '-' },
    { key: 'contactPhone', label: tt('transCarrier.col.phone', '电话'), render: (r) => r.contactPhone || '-' },
    {
      key: 'hasApiKey',
      label: 'API',
      render: (r) => (r.hasApiKey ? <Tag style={chipStyle('success')}>{tt('transCarrier.keySet', '已配置')}</Tag> : <Tag style={chipStyle('default')}>{tt('transCarrier.keyUnset', '未配置')}</Tag>),
    },
    { key: 'isActive', label: tt('transCarrier.col.active', '启用'), render: (r) => (r.isActive === false ? tt('transCarrier.no', '否') : tt('transCarrier.yes', '是')) },
  ];

  const toggle = async (r: Carrier) => {
    const next = r.isActive === false;
    await run(() => carrierApi.update(r.id, { isActive: next }), {
      success: next ? tt('transCommon.enabled', '启用') : tt('transCommon.disabled', '停用'),
      failure: tc('messages.saveFailed', '保存失败'),
      onSuccess: reload,
    });
  };

  const save = async (values: Record<string, unknown>) => {
    if (!editing) return;
    if (!String(values.carrierCode ?? '').trim() || !String(values.carrierName ?? '').trim()) {
      void message.error(tt('transCarrier.required', '代码和名称必填'));
      return;
    }
    const body = formToBody(values, kTexts, { mode: 'edit', initial: editing as Record<string, unknown> });
    const key = typeof values.apiKey === 'string' ? values.apiKey.trim() : '';
    if (key) body.apiKey = key;
    await saveRecord(carrierApi, editing, body, () => {
      setEditing(null);
      reload();
    });
  };

  return (
    <>
      <ResourceList<Carrier>
        title={tt('transCarrier.title', '货代/物流商')}
        queryKey={kQueryKey}
        list={() => carrierApi.list().then((r) => toRows<Carrier>(r))}
        columns={columns}
        searchKeys={['carrierName', 'carrierCode']}
        rowActions={(r) => (
          <Space size={4}>
            <CanButton action="ship.edit" size="small" type="text" icon={<EditOutlined />} aria-label={tc('actions.edit', '编辑')} onClick={() => setEditing(r)} />
            <CanButton action="ship.edit" size="small" type="link" onClick={() => void toggle(r)}>
              {r.isActive === false ? tt('transCommon.enabled', '启用') : tt('transCommon.disabled', '停用')}
            </CanButton>
          </Space>
        )}
        createForm={{
          action: 'ship.edit',
          create: (values) => carrierApi.create(values),
          fields: [
            { key: 'carrierCode', label: labels.code, required: true },
            { key: 'carrierName', label: labels.name, required: true },
            { key: 'carrierType', label: labels.type, kind: 'select', options: typeOptions },
            { key: 'apiEndpoint', label: labels.endpoint },
            { key: 'apiKey', label: labels.key },
            { key: 'accountNo', label: labels.account },
            { key: 'contactName', label: labels.contact },
            { key: 'contactPhone', label: labels.phone },
            { key: 'contactEmail', label: labels.email },
            { key: 'notes', label: labels.notes, kind: 'textarea', full: true },
          ],
        }}
      />
      {editing ? (
        <FormDialog
          title={tt('transCarrier.editTitle', '编辑货代')}
          okText={tc('actions.save', '保存')}
          cancelText={tc('actions.cancel', '取消')}
          busy={busy}
          width={600}
          initialValues={{ ...editing, apiKey: '' }}
          onSubmit={(values) => void save(values)}
          onCancel={() => setEditing(null)}
        >
          <Form.Item name="carrierCode" label={labels.code} required>
            <Input />
          </Form.Item>
          <Form.Item name="carrierName" label={labels.name} required>
            <Input />
          </Form.Item>
          <Form.Item name="carrierType" label={labels.type}>
            <Select allowClear options={typeOptions} />
          </Form.Item>
          <Form.Item name="apiEndpoint" label={labels.endpoint}>
            <Input />
          </Form.Item>
          <Form.Item name="apiKey" label={labels.key} extra={editing.hasApiKey ? tt('transCarrier.keyHint', '留空表示不修改') : undefined}>
            <Input.Password autoComplete="new-password" />
          </Form.Item>
          <Form.Item name="accountNo" label={labels.account}>
            <Input />
          </Form.Item>
          <Form.Item name="contactName" label={labels.contact}>
            <Input />
          </Form.Item>
          <Form.Item name="contactPhone" label={labels.phone}>
            <Input />
          </Form.Item>
          <Form.Item name="contactEmail" label={labels.email}>
            <Input />
          </Form.Item>
          <Form.Item name="notes" label={labels.notes}>
            <Input.TextArea autoSize={{ minRows: 2, maxRows: 4 }} />
          </Form.Item>
        </FormDialog>
      ) : null}
    </>
  );
}
