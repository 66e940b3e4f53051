// "/material/customs": one customs declaration per product (the product is fixed once declared).
import { DeleteOutlined, EditOutlined, PlusOutlined, ReloadOutlined } from '@ant-design/icons';
import { App as AntApp, Button, Col, Form, Input, InputNumber, Row } from 'antd';
import { useState } from 'react';
import { CanButton } from '../../core/components/CanButton';
import { DataTable, type DataColumn } from '../../core/components/DataTable';
import { confirmDialog } from '../../core/components/dialogs';
import { FormDialog } from '../../core/components/FormDialog';
import { PageHeader } from '../../core/components/PageHeader';
import { formToBody, type BodySpec } from '../../core/hooks/formToBody';
import { useAction } from '../../core/hooks/useAction';
import { LoadErrorBanner, usePagedList } from '../../core/hooks/usePagedList';
import { failureText } from './api';
import { SkuFormPicker } from './dictionaryPickers';
import { declarationApi, declarations, type Declaration } from './relationsApi';
import { useCommonT, useMaterialT } from './text';

const kBody: BodySpec = {
  skuId: 'value',
  hsCode: 'text',
  originCountry: 'text',
  declaredNameCn: 'text',
  declaredNameEn: 'text',
  declaredValue: 'number',
  declaredCurrency: 'text',
  netWeightKg: 'number',
  grossWeightKg: 'number',
  remark: 'text',
};

const dash = (v: unknown) => (v == null || v === '' ? '-' : String(v));

export function CustomsScreen() {
  const tx = useMaterialT();
  const tc = useCommonT();
  const { message } = AntApp.useApp();
  const { run } = useAction();
  const [editing, setEditing] = useState<{ record: Declaration | null } | null>(null);
  const [busy, setBusy] = useState(false);
  const list = usePagedList<Declaration>({ load: () => declarations() });

  const save = async (values: Record<string, unknown>) => {
    const record = editing?.record ?? null;
    if (!record && !values.skuId) {
      void message.error(tx('customs.skuRequired', '请选择 SKU'));
      return;
    }
    const body = formToBody(values, kBody, { mode: record ? 'edit' : 'create', initial: record as Record<string, unknown> | null });
    // The product is sent only when the declaration is created; an emptied currency means USD.
    if (record) delete body.skuId;
    if (body.declaredCurrency == null || body.declaredCurrency === '') body.declaredCurrency = 'USD';
    setBusy(true);
    try {
      await (record ? declarationApi.update(record.id, body) : declarationApi.create(body));
      void message.success(tc(record ? 'messages.updateSuccess' : 'messages.createSuccess', record ? '更新成功' : '创建成功'));
      setEditing(null);
      list.reload();
    } catch (e) {
      void message.error(failureText(tc('messages.saveFailed', '保存失败'), e));
    } finally {
      setBusy(false);
    }
  };

  const remove = async (d: Declaration) => {
    const ok = await confirmDialog({
      kind: 'danger',
      title: tx('customs.deleteTitle', '删除报关品?'),
      message: tx('customs.deleteConfirm', '确认删除该报关资料?'),
      confirmText: tc('actions.delete', '删除'),
    });
    if (ok) await run(() => declarationApi.remove(d.id), { kind: 'delete', onSuccess: list.reload });
  };

  const columns: DataColumn<Declaration>[] = [
    { title: tx('customs.col.hs', 'HS 编码'), dataIndex: 'hsCode', render: (v?: string | null) => (v ? <code>{v}</code> : '-') },
    { title: tx('customs.col.nameCn', '中文品名'), dataIndex: 'declaredNameCn', render: dash },
    { title: tx('customs.col.nameEn', '英文品名'), dataIndex: 'declaredNameEn', render: dash },
    {
      title: tx('customs.col.value', '申报价值'),
      key: 'value',
      render: (_, d) => (d.declaredValue == null ? '-' : `${d.declaredValue} ${d.declaredCurrency ?? ''}`.trim()),
    },
    { title: tx('customs.col.origin', '原产国'), dataIndex: 'originCountry', render: dash },
    { title: tx('customs.col.weight', '净重 / 毛重 (kg)'), key: 'weight', render: (_, d) => `${dash(d.netWeightKg)} / ${dash(d.grossWeightKg)}` },
    {
      title: tc('columns.actions', '操作'),
      key: 'actions',
      render: (_, d) => (
        <>
          <CanButton action="catalogue.edit" size="small" type="text" icon={<EditOutlined />} aria-label={tc('actions.edit', '编辑')} onClick={() => setEditing({ record: d })} />
          <CanButton action="catalogue.edit" size="small" type="text" danger icon={<DeleteOutlined />} aria-label={tc('actions.delete', '删除')} onClick={() => void remove(d)} />
        </>
      ),
    },
  ];

  const record = editing?.record ?? null;
  const half = (name: string, label: string, number = false) => (
    <Col span={12}>
      <Form.Item name={name} label={label}>
        {number ? <InputNumber style={{ width: '100%' }} /> : <Input />}
      </Form.Item>
    </Col>
  );
  return (
    <div>
      <PageHeader
        title={tx('customs.title', '报关资料')}
        actions={
          <>
            <Button icon={<ReloadOutlined />} onClick={list.reload} loading={list.loading}>
              {tc('actions.refresh', '刷新')}
            </Button>
            <CanButton action="catalogue.edit" whenDenied="hide" type="primary" icon={<PlusOutlined />} onClick={() => setEditing({ record: null })}>
              {tx('customs.create', '新建报关资料')}
            </CanButton>
          </>
        }
      />
      <LoadErrorBanner error={list.error} />
      <DataTable<Declaration> rowKey="id" size="middle" columns={columns} dataSource={list.rows} loading={list.loading} pagination={false} locale={{ emptyText: tx('customs.empty', '暂无报关资料') }} />
      {editing ? (
        <FormDialog
          title={record ? tx('customs.editTitle', '编辑报关资料') : tx('customs.create', '新建报关资料')}
          okText={tc('actions.save', '保存')}
          cancelText={tc('actions.cancel', '取消')}
          busy={busy}
          width={720}
          initialValues={record ?? { declaredCurrency: 'USD' }}
          onSubmit={(v) => void save(v)}
          onCancel={() => setEditing(null)}
        >
          <Form.Item name="skuId" noStyle>
            <SkuFormPicker label={tx('customs.field.sku', '关联 SKU')} isDisabled={!!record} />
          </Form.Item>
          <Row gutter={16}>
            {half('hsCode', tx('customs.field.hs', 'HS 编码'))}
            {half('originCountry', tx('customs.field.origin', '原产国(3 位国家码)'))}
            {half('declaredNameCn', tx('customs.field.nameCn', '中文品名'))}
            {half('declaredNameEn', tx('customs.field.nameEn', '英文品名'))}
            {half('declaredValue', tx('customs.field.value', '申报价值'), true)}
            {half('declaredCurrency', tx('customs.field.currency', '申报币种'))}
            {half('netWeightKg', tx('customs.field.net', '净重 (kg)'), true)}
            {half('grossWeightKg', tx('customs.field.gross', '毛重 (kg)'), true)}
          </Row>
          <Form.Item name="remark" label={tx('customs.field.remark', '备注')}>
            <Input />
          </Form.Item>
        </FormDialog>
      ) : null}
    </div>
  );
}
