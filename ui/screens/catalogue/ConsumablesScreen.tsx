// "/material/consumables": consumables and the enterprise-wide safety stock that applies to them all.
import { DeleteOutlined, EditOutlined, PlusOutlined, ReloadOutlined, SafetyOutlined } from '@ant-design/icons';
import { Alert, App as AntApp, Button, Form, Input, InputNumber, Modal, Space } from 'antd';
import { fieldMax } from '../../core/fieldLimits';
import { DataTable } from '../../core/components/DataTable';
import { CanButton } from '../../core/components/CanButton';
import type { ColumnsType } from 'antd/es/table';
import { useRef, useState } from 'react';
import { confirmDialog } from '../../core/components/dialogs';
import { PageHeader } from '../../core/components/PageHeader';
import { CurrencyPicker } from '../../core/components/pickers';
import { StatusChip } from '../../core/components/StatusChip';
import { formToBody, type BodySpec } from '../../core/hooks/formToBody';
import { useAction } from '../../core/hooks/useAction';
import { LoadErrorBanner, usePagedList } from '../../core/hooks/usePagedList';
import { consumableApi, type Consumable } from './dictionariesApi';
import { currencyOf, kSafetyDefaults, safetyBody, type Safety } from './dictionaryForms';
import { kConsumableStates, kMaterialNs } from './statuses';
import { FormDialog } from '../../core/components/FormDialog';
import { useCommonT, useMaterialT } from './text';

const kBody: BodySpec = { consumableCode: 'text', consumableName: 'text', unit: 'text', defaultUnitCost: 'number', description: 'text' };

function CurrencyFormPicker({ value, onChange }: { value?: string | null; onChange?: (code: string | null) => void }) {
  return <CurrencyPicker value={value ?? null} onChange={(code) => onChange?.(code)} />;
}

export function ConsumablesScreen() {
  const tx = useMaterialT();
  const tc = useCommonT();
  const { message } = AntApp.useApp();
  const { run, busy, save: saveRecord } = useAction();
  const [editing, setEditing] = useState<{ record: Consumable | null } | null>(null);
  const [safetyFor, setSafetyFor] = useState<Consumable | null>(null);
  const [safety, setSafety] = useState<Safety>(kSafetyDefaults);
  const safetyOpen = useRef<string | null>(null);
  const list = usePagedList<Consumable>({ load: () => consumableApi.list() });

  const save = async (values: Record<string, unknown>) => {
    const record = editing?.record ?? null;
    const code = record ? record.consumableCode : String(values.consumableCode ?? '').trim();
    if (!code || !String(values.consumableName ?? '').trim()) {
      void message.error(tx('consumable.required', '编码和名称必填'));
      return;
    }
    const body: Record<string, unknown> = {
      ...formToBody(values, kBody, { mode: record ? 'edit' : 'create', initial: record as Record<string, unknown> | null }),
      currency: currencyOf(values.currency),
    };
    // The code is fixed after creation.
    if (record) delete body.consumableCode;
    await saveRecord(consumableApi, record, body, () => {
      setEditing(null);
      list.reload();
    });
  };

  const remove = async (c: Consumable) => {
    const ok = await confirmDialog({
      kind: 'danger',
      title: tx('consumable.deleteTitle', '删除辅料?'),
      message: tx('consumable.deleteConfirm', '确认删除辅料 {{name}}?', { name: c.consumableName }),
      confirmText: tc('actions.delete', '删除'),
    });
    if (!ok) return;
    await run(() => consumableApi.remove(c.id), { kind: 'delete', onSuccess: list.reload });
  };

  // Opens at once with the defaults; the stored setting fills in when it arrives (a failed read keeps them).
  const openSafety = (c: Consumable) => {
    setSafetyFor(c);
    setSafety(kSafetyDefaults);
    safetyOpen.current = c.id;
    consumableApi.safety().then(
      (s) => {
        if (!s || safetyOpen.current !== c.id) return;
        setSafety({ minQty: s.minQty ?? 0, maxQty: s.maxQty ?? null, reorderQty: s.reorderQty ?? null });
      },
      () => undefined,
    );
  };
  const closeSafety = () => {
    safetyOpen.current = null;
    setSafetyFor(null);
  };
  const saveSafety = async () => {
    if (!safetyFor) return;
    await run(() => consumableApi.saveSafety(safetyBody(safetyFor.id, safety)), {
      kind: 'save',
      success: tx('consumable.safetySaved', '安全库存已设置'),
      failure: tc('messages.saveFailed', '保存失败'),
      onSuccess: closeSafety,
    });
  };

  const columns: ColumnsType<Consumable> = [
    { title: tx('consumable.col.code', '编码'), dataIndex: 'consumableCode', render: (v: string) => <code>{v}</code> },
    { title: tx('consumable.col.name', '名称'), dataIndex: 'consumableName' },
    { title: tx('consumable.col.unit', '单位'), dataIndex: 'unit', render: (v?: string | null) => v || '-' },
    {
      title: tx('consumable.col.cost', '默认成本'),
      key: 'cost',
      render: (_, c) => (c.defaultUnitCost == null || c.defaultUnitCost === '' ? '-' : `${c.defaultUnitCost} ${c.currency ?? ''}`.trim()),
    },
    {
      title: tx('consumable.col.status', '状态'),
      dataIndex: 'isActive',
      render: (v?: boolean) => <StatusChip value={v === false ? 'disabled' : 'enabled'} table={kConsumableStates} ns={kMaterialNs} />,
    },
    {
      title: tc('columns.actions', '操作'),
      key: 'actions',
      render: (_, c) => (
        <Space size={4}>
          <Button size="small" type="link" icon={<SafetyOutlined />} onClick={() => openSafety(c)}>
            {tx('consumable.safety', '安全库存')}
          </Button>
          <CanButton action="catalogue.edit" size="small" type="text" icon={<EditOutlined />} aria-label={tc('actions.edit', '编辑')} onClick={() => setEditing({ record: c })} />
          <CanButton action="catalogue.edit" size="small" type="text" danger icon={<DeleteOutlined />} aria-label={tc('actions.delete', '删除')} onClick={() => void remove(c)} />
        </Space>
      ),
    },
  ];

  const record = editing?.record ?? null;
  const numberField = (key: keyof Safety, label: string) => (
    <Form.Item label={label} htmlFor={`safety-${key}`}>
      <InputNumber id={`safety-${key}`} style={{ width: '100%' }} min={0} value={safety[key]} onChange={(v) => setSafety((s) => ({ ...s, [key]: v == null ? null : Number(v) }))} />
    </Form.Item>
  );
  return (
    <div>
      <PageHeader
        title={tx('consumable.title', '辅料管理')}
        actions={
          <>
            <Button icon={<ReloadOutlined />} onClick={list.reload} loading={list.loading}>
              {tc('actions.refresh', '刷新')}
            </Button>
            <CanButton action="catalogue.edit" whenDenied="hide" type="primary" icon={<PlusOutlined />} onClick={() => setEditing({ record: null })}>
              {tx('consumable.create', '新建辅料')}
            </CanButton>
          </>
        }
      />
      <LoadErrorBanner error={list.error} />
      <DataTable<Consumable> rowKey="id" size="middle" columns={columns} dataSource={list.rows} loading={list.loading} pagination={false} />
      {editing ? (
        <FormDialog
          title={record ? tx('consumable.editTitle', '编辑辅料') : tx('consumable.createTitle', '新建辅料')}
          okText={record ? tc('actions.save', '保存') : tx('common.create', '创建')}
          cancelText={tc('actions.cancel', '取消')}
          busy={busy}
          initialValues={record ?? { unit: 'pcs', currency: 'CNY' }}
          onSubmit={(values) => void save(values)}
          onCancel={() => setEditing(null)}
        >
          <Form.Item name="consumableCode" label={tx('consumable.field.code', '辅料编码')} required>
            <Input maxLength={fieldMax('consumableCode')} disabled={!!record} />
          </Form.Item>
          <Form.Item name="consumableName" label={tx('consumable.field.name', '辅料名称')} required>
            <Input maxLength={fieldMax('consumableName')} />
          </Form.Item>
          <Form.Item name="unit" label={tx('consumable.field.unit', '单位')}>
            <Input maxLength={fieldMax('unit')} />
          </Form.Item>
          <Form.Item name="defaultUnitCost" label={tx('consumable.field.cost', '默认单位成本')}>
            <InputNumber style={{ width: '100%' }} min={0} />
          </Form.Item>
          <Form.Item name="currency" noStyle>
            <CurrencyFormPicker />
          </Form.Item>
          <Form.Item name="description" label={tx('consumable.field.description', '描述')}>
            <Input.TextArea maxLength={fieldMax('description')} autoSize={{ minRows: 2, maxRows: 4 }} />
          </Form.Item>
        </FormDialog>
      ) : null}
      <Modal
        open={!!safetyFor}
        title={tx('consumable.safetyTitle', '设置安全库存 — {{name}}', { name: safetyFor?.consumableName ?? '' })}
        okText={tc('actions.save', '保存')}
        cancelText={tc('actions.cancel', '取消')}
        confirmLoading={busy}
        onOk={() => void saveSafety()}
        onCancel={closeSafety}
        destroyOnHidden
      >
        <Alert type="warning" showIcon style={{ marginBottom: 12 }} title={tx('consumable.safetyWarning', '注意:此为企业全局配置,所有辅料共用同一组阈值')} />
        <Form layout="vertical" component="div">
          {numberField('minQty', tx('consumable.field.minQty', '最小库存'))}
          {numberField('maxQty', tx('consumable.field.maxQty', '最大库存'))}
          {numberField('reorderQty', tx('consumable.field.reorderQty', '补货建议数量'))}
        </Form>
      </Modal>
    </div>
  );
}
