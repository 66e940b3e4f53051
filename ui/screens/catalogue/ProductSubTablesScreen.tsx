// "/material/deep-subs": one product's supplier stepwise prices and its customs items per country.
import { DeleteOutlined, PlusOutlined, ReloadOutlined } from '@ant-design/icons';
import { useQuery } from '@tanstack/react-query';
import { App as AntApp, Button, Form, Input, InputNumber, Select, Space, Tabs } from 'antd';
import { useEffect, useState } from 'react';
import { CanButton } from '../../core/components/CanButton';
import { DataTable, type DataColumn } from '../../core/components/DataTable';
import { confirmDialog } from '../../core/components/dialogs';
import { FormDialog } from '../../core/components/FormDialog';
import { PageHeader } from '../../core/components/PageHeader';
import { CurrencyPicker, SkuPicker, SupplierPicker } from '../../core/components/pickers';
import { errorMessage, useAction } from '../../core/hooks/useAction';
import {
  addStepwisePrice,
  customsItems,
  deleteCustomsItem,
  deleteStepwisePrice,
  saveCustomsItem,
  stepwisePrices,
  type CustomsItem,
  type StepwisePrice,
} from './relationsApi';
import { useCommonT, useMaterialT } from './text';

const dash = (v: unknown) => (v == null || v === '' ? '-' : String(v));

/** A number box's value: a finite number, else none. */
const numberOf = (v: unknown): number | undefined => {
  if (v == null || v === '') return undefined;
  const n = Number(v);
  return Number.isFinite(n) ? n : undefined;
};

function useToastOnError(error: unknown) {
  const { message } = AntApp.useApp();
  useEffect(() => {
    if (error) void message.error(errorMessage(error));
  }, [error, message]);
}

export function ProductSubTablesScreen() {
  const tx = useMaterialT();
  const [sku, setSku] = useState<string | null>(null);
  return (
    <div>
      <PageHeader title={tx('deepSubs.title', '产品深度子表(阶梯价 + 报关)')} />
      <div style={{ maxWidth: 420 }}>
        <SkuPicker label={tx('deepSubs.pick', '选择 SKU')} value={sku} onChange={(id) => setSku(id)} />
      </div>
      {!sku ? (
        <div style={{ color: 'var(--frame-muted, #5E6C79)' }}>{tx('deepSubs.pickFirst', '请先选择 SKU')}</div>
      ) : (
        <Tabs
          items={[
            { key: 'prices', label: tx('deepSubs.pricesTab', '供应商阶梯价'), children: <StepwiseTab productId={sku} /> },
            { key: 'customs', label: tx('deepSubs.customsTab', '报关明细 per country'), children: <CustomsItemsTab productId={sku} /> },
          ]}
        />
      )}
    </div>
  );
}

async function confirmDelete(title: string): Promise<boolean> {
  return confirmDialog({ kind: 'danger', title, message: title });
}

function StepwiseTab({ productId }: { productId: string }) {
  const tx = useMaterialT();
  const tc = useCommonT();
  const { message } = AntApp.useApp();
  const { run, busy } = useAction();
  const [adding, setAdding] = useState(false);
  const [formKey, setFormKey] = useState(0);
  const query = useQuery({ queryKey: ['/supply/material/supplier-stepwise', { productId }], queryFn: () => stepwisePrices(productId) });
  useToastOnError(query.error);

  const save = async (v: Record<string, unknown>) => {
    if (!v.supplierId) {
      void message.error(tx('deepSubs.supplierRequired', '请选择供应商'));
      return;
    }
    // An empty or unreadable price would be a price of 0: refused here, before anything is sent.
    const price = numberOf(v.price);
    if (price == null || price <= 0) {
      void message.error(tx('deepSubs.priceRequired', '请填写单价'));
      return;
    }
    await run(
      () => addStepwisePrice(productId, { supplierId: String(v.supplierId), amount: numberOf(v.amount) ?? 0, price, currency: String(v.currency || 'CNY') }),
      {
        kind: 'save',
        onSuccess: () => {
          setFormKey((k) => k + 1);
          void query.refetch();
        },
      },
    );
  };

  const remove = async (p: StepwisePrice) => {
    if (!(await confirmDelete(tx('deepSubs.deleteConfirm', '确认删除?')))) return;
    await run(() => deleteStepwisePrice(productId, p.id), { kind: 'delete', success: false, onSuccess: () => void query.refetch() });
  };

  const columns: DataColumn<StepwisePrice>[] = [
    { title: tx('deepSubs.col.supplier', '供应商'), dataIndex: 'supplierId', render: (v: string) => <code title={v}>{String(v ?? '').slice(0, 12)}</code> },
    { title: tx('deepSubs.col.amount', '起订量'), dataIndex: 'amount', render: dash },
    { title: tx('deepSubs.col.price', '单价'), dataIndex: 'price', render: (v: unknown) => <b>{dash(v)}</b> },
    { title: tx('deepSubs.col.currency', '币种'), dataIndex: 'currency', render: dash },
    {
      title: tc('columns.actions', '操作'),
      key: 'actions',
      render: (_, p) => <CanButton action="catalogue.edit" size="small" type="text" danger icon={<DeleteOutlined />} aria-label={tc('actions.delete', '删除')} onClick={() => void remove(p)} />,
    },
  ];

  return (
    <div>
      <Space style={{ marginBottom: 8 }}>
        <Button icon={<ReloadOutlined />} onClick={() => void query.refetch()} loading={query.isFetching}>
          {tc('actions.refresh', '刷新')}
        </Button>
        <CanButton action="catalogue.edit" whenDenied="hide" icon={<PlusOutlined />} onClick={() => setAdding(true)}>
          {tx('deepSubs.addPrice', '增阶梯价')}
        </CanButton>
      </Space>
      <DataTable<StepwisePrice> rowKey="id" size="small" columns={columns} dataSource={query.data ?? []} loading={query.isFetching} pagination={false} />
      {adding ? (
        <FormDialog
          key={formKey}
          title={tx('deepSubs.addPriceTitle', '新增阶梯价')}
          okText={tc('actions.save', '保存')}
          cancelText={tc('actions.cancel', '取消')}
          busy={busy}
          initialValues={{ amount: 0, price: 0, currency: 'CNY' }}
          onSubmit={(v) => void save(v)}
          onCancel={() => setAdding(false)}
        >
          <Form.Item name="supplierId" noStyle>
            <SupplierField label={tx('deepSubs.col.supplier', '供应商')} />
          </Form.Item>
          <Form.Item name="amount" label={tx('deepSubs.col.amount', '起订量')}>
            <InputNumber style={{ width: '100%' }} />
          </Form.Item>
          <Form.Item name="price" label={tx('deepSubs.col.price', '单价')}>
            <InputNumber style={{ width: '100%' }} />
          </Form.Item>
          <Form.Item name="currency" noStyle>
            <CurrencyField label={tx('deepSubs.col.currency', '币种')} />
          </Form.Item>
        </FormDialog>
      ) : null}
    </div>
  );
}

function SupplierField({ label, value, onChange }: { label: string; value?: string | null; onChange?: (id: string | null) => void }) {
  return <SupplierPicker label={label} isRequired value={value ?? null} onChange={(id) => onChange?.(id)} />;
}

function CurrencyField({ label, value, onChange }: { label: string; value?: string | null; onChange?: (code: string | null) => void }) {
  return <CurrencyPicker label={label} value={value ?? null} onChange={(code) => onChange?.(code)} />;
}

function CustomsItemsTab({ productId }: { productId: string }) {
  const tx = useMaterialT();
  const tc = useCommonT();
  const { message } = AntApp.useApp();
  const { run, busy } = useAction();
  const [adding, setAdding] = useState(false);
  const [kept, setKept] = useState<Record<string, unknown>>({ country: 'US', currency: 'CNY', originCountry: 'CN' });
  const query = useQuery({ queryKey: ['/supply/material/customs-items', { productId }], queryFn: () => customsItems(productId) });
  useToastOnError(query.error);

  const save = async (v: Record<string, unknown>) => {
    const country = String(v.country ?? '').trim().toUpperCase();
    if (!country) {
      void message.error(tx('deepSubs.countryRequired', '请填写国家'));
      return;
    }
    const body: Record<string, unknown> = { country, currency: v.currency || 'CNY' };
    for (const k of ['code', 'declaredName', 'originCountry', 'remark']) {
      const t = typeof v[k] === 'string' ? (v[k] as string).trim() : '';
      if (t) body[k] = t;
    }
    for (const k of ['fee', 'taxRate', 'unitWeight']) {
      const n = numberOf(v[k]);
      if (n != null) body[k] = n;
    }
    await run(() => saveCustomsItem(productId, body), {
      kind: 'save',
      onSuccess: () => {
        // The next entry starts from these values.
        setKept(v);
        void query.refetch();
      },
    });
  };

  const remove = async (c: CustomsItem) => {
    if (!(await confirmDelete(tx('deepSubs.deleteConfirm', '确认删除?')))) return;
    await run(() => deleteCustomsItem(productId, c.id), { kind: 'delete', success: false, onSuccess: () => void query.refetch() });
  };

  const columns: DataColumn<CustomsItem>[] = [
    { title: tx('deepSubs.col.country', '国家'), dataIndex: 'country', render: (v: string) => <b>{v}</b> },
    { title: tx('deepSubs.col.hs', 'HS Code'), dataIndex: 'code', render: dash },
    { title: tx('deepSubs.col.fee', '关税'), dataIndex: 'fee', render: dash },
    { title: tx('deepSubs.col.taxRate', '税率'), dataIndex: 'taxRate', render: dash },
    { title: tx('deepSubs.col.declaredName', '申报名'), dataIndex: 'declaredName', render: dash },
    { title: tx('deepSubs.col.unitWeight', '单位重量'), dataIndex: 'unitWeight', render: dash },
    { title: tx('deepSubs.col.origin', '原产国'), dataIndex: 'originCountry', render: dash },
    {
      title: tc('columns.actions', '操作'),
      key: 'actions',
      render: (_, c) => <CanButton action="catalogue.edit" size="small" type="text" danger icon={<DeleteOutlined />} aria-label={tc('actions.delete', '删除')} onClick={() => void remove(c)} />,
    },
  ];

  return (
    <div>
      <Space style={{ marginBottom: 8 }}>
        <Button icon={<ReloadOutlined />} onClick={() => void query.refetch()} loading={query.isFetching}>
          {tc('actions.refresh', '刷新')}
        </Button>
        <CanButton action="catalogue.edit" whenDenied="hide" icon={<PlusOutlined />} onClick={() => setAdding(true)}>
          {tx('deepSubs.addCustoms', '增报关明细')}
        </CanButton>
      </Space>
      <DataTable<CustomsItem> rowKey="id" size="small" columns={columns} dataSource={query.data ?? []} loading={query.isFetching} pagination={false} />
      {adding ? (
        <FormDialog
          title={tx('deepSubs.addCustomsTitle', '新增报关明细')}
          okText={tc('actions.save', '保存')}
          cancelText={tc('actions.cancel', '取消')}
          busy={busy}
          initialValues={kept}
          onSubmit={(v) => void save(v)}
          onCancel={() => setAdding(false)}
        >
          <Form.Item name="country" label={tx('deepSubs.col.country', '国家')} required>
            <Input />
          </Form.Item>
          <Form.Item name="code" label={tx('deepSubs.col.hs', 'HS Code')}>
            <Input />
          </Form.Item>
          <Form.Item name="fee" label={tx('deepSubs.col.fee', '关税')}>
            <InputNumber style={{ width: '100%' }} />
          </Form.Item>
          <Form.Item name="taxRate" label={tx('deepSubs.col.taxRate', '税率')}>
            <InputNumber style={{ width: '100%' }} />
          </Form.Item>
          <Form.Item name="currency" label={tx('deepSubs.col.currency', '币种')}>
            <Select options={['CNY', 'USD', 'EUR'].map((c) => ({ value: c, label: c }))} />
          </Form.Item>
          <Form.Item name="unitWeight" label={tx('deepSubs.col.unitWeight', '单位重量')}>
            <InputNumber style={{ width: '100%' }} />
          </Form.Item>
          <Form.Item name="declaredName" label={tx('deepSubs.col.declaredName', '申报名')}>
            <Input />
          </Form.Item>
          <Form.Item name="originCountry" label={tx('deepSubs.col.origin', '原产国')}>
            <Input />
          </Form.Item>
          <Form.Item name="remark" label={tx('deepSubs.field.remark', '备注')}>
            <Input />
          </Form.Item>
        </FormDialog>
      ) : null}
    </div>
  );
}
