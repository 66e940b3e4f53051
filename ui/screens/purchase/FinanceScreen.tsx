// "/purchase/finance": the supplier's invoices, credit and debit notes with their payments. The
// list is read with the type filter and, on Enter or 搜索, the search text; the loaded rows are
// narrowed by the text at each keystroke.
import { PlusOutlined, ReloadOutlined, SearchOutlined } from '@ant-design/icons';
import { Alert, App as AntApp, Button, DatePicker, Form, Input, Select, Space } from 'antd';
import { useCallback, useEffect, useMemo, useState } from 'react';
import { CanButton } from '../../core/components/CanButton';
import { DataTable, type DataColumn } from '../../core/components/DataTable';
import { FormDialog } from '../../core/components/FormDialog';
import { PageHeader } from '../../core/components/PageHeader';
import { CurrencyPicker, SupplierPicker } from '../../core/components/pickers';
import { StatusChip } from '../../core/components/StatusChip';
import { toRows } from '../../core/api';
import { formatAmount } from '../../core/format';
import { errorMessage } from '../../core/hooks/useAction';
import { financeApi, type RawReply } from './api';
import { documentBody, filterFinance, financeNumber, financePaymentBody, financeQuery } from './FinanceModel';
import { kFinanceMethods, kFinancePayStates, kFinanceTypes, kPurchaseNs } from './statuses';
import { usePurchaseTexts } from './texts';
import type { FinanceDocument } from './types';

const dash = (v: unknown) => (v == null || v === '' ? '-' : String(v));

function parsed(reply: RawReply): unknown {
  try {
    return reply.text ? JSON.parse(reply.text) : null;
  } catch {
    return null;
  }
}

export function FinanceScreen() {
  const { tx, tc } = usePurchaseTexts();
  const { message } = AntApp.useApp();
  const [rows, setRows] = useState<FinanceDocument[]>([]);
  const [loading, setLoading] = useState(false);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [formType, setFormType] = useState<string>('');
  const [search, setSearch] = useState('');
  const [creating, setCreating] = useState(false);
  const [paying, setPaying] = useState<FinanceDocument | null>(null);
  const [busy, setBusy] = useState(false);
  const [currency, setCurrency] = useState('CNY');
  const [supplierId, setSupplierId] = useState<string | null>(null);

  const load = useCallback(
    async (text: string) => {
      setLoading(true);
      try {
        const reply = await financeApi.list(financeQuery(text, formType));
        if (!reply.ok) {
          setLoadError(`load failed: ${reply.status}`);
          return;
        }
        setLoadError(null);
        setRows(toRows<FinanceDocument>(parsed(reply)));
      } catch (e) {
        setLoadError(`load failed: ${errorMessage(e)}`);
      } finally {
        setLoading(false);
      }
    },
    [formType],
  );

  // Opening and a change of type read the list; the search text goes with it only on Enter or 搜索.
  useEffect(() => {
    void load(search);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [load]);

  const shown = useMemo(() => filterFinance(rows, search), [rows, search]);

  const create = async (values: Record<string, unknown>) => {
    const body = documentBody({ ...values, supplierId, currency });
    if (!body) {
      void message.error(tx('poFinance.badAmount', '金额必须大于 0'));
      return;
    }
    setBusy(true);
    try {
      const reply = await financeApi.create(body);
      if (!reply.ok) {
        void message.error(`${tx('poFinance.saveFailed', '保存失败')}: ${reply.status} ${reply.text}`);
        return;
      }
      void message.success(tx('poFinance.created', '财务单据已创建'));
      setCreating(false);
      await load(search);
    } catch (e) {
      void message.error(`${tx('poFinance.saveFailed', '保存失败')}: ${errorMessage(e)}`);
    } finally {
      setBusy(false);
    }
  };

  const pay = async (doc: FinanceDocument, values: Record<string, unknown>) => {
    const body = financePaymentBody(values);
    if (!body) {
      void message.error(tx('poFinance.badPayment', '付款金额必须大于 0'));
      return;
    }
    setBusy(true);
    try {
      const reply = await financeApi.pay(doc.id, body);
      if (!reply.ok) {
        void message.error(`${tx('poFinance.payFailed', '付款记录失败')}: ${reply.status} ${reply.text}`);
        return;
      }
      void message.success(tx('poFinance.paid', '付款已记录'));
      setPaying(null);
      await load(search);
    } catch (e) {
      void message.error(`${tx('poFinance.payFailed', '付款记录失败')}: ${errorMessage(e)}`);
    } finally {
      setBusy(false);
    }
  };

  const columns: DataColumn<FinanceDocument>[] = [
    { title: tx('poFinance.col.no', '单据号'), key: 'no', render: (_, r) => financeNumber(r) },
    { title: tx('poFinance.col.type', '类型'), dataIndex: 'formType', render: (v?: string | null) => <StatusChip value={v} table={kFinanceTypes} ns={kPurchaseNs} /> },
    { title: tx('poFinance.col.supplier', '供应商'), dataIndex: 'supplierName', render: dash },
    { title: tx('poFinance.col.po', '采购单'), dataIndex: 'poNumber', render: dash },
    { title: tx('poFinance.col.amount', '金额'), key: 'amount', render: (_, r) => `${formatAmount(r.amount ?? 0)} ${r.currency || 'CNY'}` },
    { title: tx('poFinance.col.paid', '已付'), key: 'paid', render: (_, r) => formatAmount(r.paidAmount ?? 0) },
    { title: tx('poFinance.col.payState', '付款状态'), dataIndex: 'paymentStatus', render: (v?: string | null) => <StatusChip value={v} table={kFinancePayStates} ns={kPurchaseNs} /> },
    { title: tx('poFinance.col.due', '到期日'), dataIndex: 'dueDate', render: (v?: string | null) => (v ? String(v).slice(0, 10) : '-') },
    {
      title: tc('columns.actions', '操作'),
      key: 'actions',
      pinRight: true,
      render: (_, r) => (
        <CanButton action="purchase.edit" size="small" disabled={r.paymentStatus === 'paid'} onClick={() => setPaying(r)}>
          {tx('poFinance.recordPayment', '记录付款')}
        </CanButton>
      ),
    },
  ];

  const typeOptions = [
    { value: '', label: tx('poFinance.allTypes', '全部类型') },
    ...Object.entries(kFinanceTypes).map(([value, d]) => ({ value, label: tx(d.labelKey!, d.label) })),
  ];

  return (
    <div>
      <PageHeader
        title={tx('poFinance.title', '采购财务单据')}
        actions={
          <>
            <Button icon={<ReloadOutlined />} onClick={() => void load(search)}>
              {tx('poFinance.refresh', '刷新')}
            </Button>
            <CanButton
              action="purchase.edit"
              whenDenied="hide"
              type="primary"
              icon={<PlusOutlined />}
              onClick={() => {
                setSupplierId(null);
                setCurrency('CNY');
                setCreating(true);
              }}
            >
              {tx('poFinance.new', '新建单据')}
            </CanButton>
          </>
        }
      />
      <Space wrap style={{ marginBottom: 12 }}>
        <Select aria-label={tx('poFinance.typeFilter', '单据类型')} style={{ width: 160 }} value={formType} onChange={setFormType} options={typeOptions} />
        <Space.Compact>
          <Input
            allowClear
            aria-label={tx('poFinance.searchPlaceholder', '搜索单据号/采购单/供应商')}
            placeholder={tx('poFinance.searchPlaceholder', '搜索单据号/采购单/供应商')}
            style={{ width: 280 }}
            value={search}
            onChange={(e) => setSearch(e.target.value)}
            onPressEnter={() => void load(search)}
          />
          <Button icon={<SearchOutlined />} onClick={() => void load(search)}>
            {tx('poFinance.search', '搜索')}
          </Button>
        </Space.Compact>
      </Space>
      {loadError ? <Alert type="error" showIcon role="alert" style={{ marginBottom: 12 }} title={loadError} /> : null}
      <DataTable<FinanceDocument>
        rowKey="id"
        size="middle"
        aria-label={tx('poFinance.title', '采购财务单据')}
        columns={columns}
        dataSource={shown}
        loading={loading}
        pagination={false}
        locale={{ emptyText: tx('poFinance.empty', '暂无财务单据') }}
      />
      {creating ? (
        <FormDialog
          title={tx('poFinance.createTitle', '新建采购财务单据')}
          okText={tx('poFinance.create', '创建')}
          cancelText={tc('actions.cancel', '取消')}
          busy={busy}
          width={560}
          initialValues={{ formType: 'invoice' }}
          onSubmit={(values) => void create(values)}
          onCancel={() => setCreating(false)}
        >
          <Form.Item name="formType" label={tx('poFinance.field.type', '单据类型')}>
            <Select
              aria-label={tx('poFinance.field.type', '单据类型')}
              options={Object.entries(kFinanceTypes).map(([value, d]) => ({ value, label: tx(d.labelKey!, d.label) }))}
            />
          </Form.Item>
          <SupplierPicker label={tx('poFinance.field.supplier', '供应商')} value={supplierId} onChange={(v) => setSupplierId(v)} />
          <Form.Item name="purchaseOrderId" label={tx('poFinance.field.po', '关联采购单 ID / 单号')}>
            <Input aria-label={tx('poFinance.field.po', '关联采购单 ID / 单号')} />
          </Form.Item>
          <Form.Item name="amount" label={tx('poFinance.field.amount', '金额')} required>
            <Input aria-label={tx('poFinance.field.amount', '金额')} inputMode="decimal" />
          </Form.Item>
          <CurrencyPicker label={tx('poFinance.field.currency', '币种')} value={currency} onChange={(c) => setCurrency(c ?? 'CNY')} />
          <Space.Compact block>
            <Form.Item name="invoiceDate" label={tx('poFinance.field.invoiceDate', '开票日期')} style={{ flex: 1 }}>
              <DatePicker aria-label={tx('poFinance.field.invoiceDate', '开票日期')} style={{ width: '100%' }} />
            </Form.Item>
            <Form.Item name="dueDate" label={tx('poFinance.field.dueDate', '到期日期')} style={{ flex: 1, marginInlineStart: 12 }}>
              <DatePicker aria-label={tx('poFinance.field.dueDate', '到期日期')} style={{ width: '100%' }} />
            </Form.Item>
          </Space.Compact>
          <Form.Item name="remark" label={tx('poFinance.field.remark', '备注')}>
            <Input.TextArea aria-label={tx('poFinance.field.remark', '备注')} autoSize={{ minRows: 2, maxRows: 4 }} />
          </Form.Item>
        </FormDialog>
      ) : null}
      {paying ? (
        <FormDialog
          title={tx('poFinance.payTitle', '记录付款 — {{no}}', { no: financeNumber(paying) })}
          okText={tx('poFinance.payConfirm', '确认付款')}
          cancelText={tc('actions.cancel', '取消')}
          busy={busy}
          width={520}
          initialValues={{ method: 'bank_transfer' }}
          onSubmit={(values) => void pay(paying, values)}
          onCancel={() => setPaying(null)}
        >
          <p>
            {tx('poFinance.payHead', '单据金额 {{amount}} {{currency}} · 已付 {{paid}}', {
              amount: formatAmount(paying.amount ?? 0),
              currency: paying.currency || 'CNY',
              paid: formatAmount(paying.paidAmount ?? 0),
            })}
          </p>
          <Form.Item name="amount" label={tx('poFinance.field.payAmount', '付款金额')} required>
            <Input aria-label={tx('poFinance.field.payAmount', '付款金额')} inputMode="decimal" />
          </Form.Item>
          <Form.Item name="method" label={tx('poFinance.field.method', '付款方式')}>
            <Select
              aria-label={tx('poFinance.field.method', '付款方式')}
              options={Object.entries(kFinanceMethods).map(([value, d]) => ({ value, label: tx(d.labelKey!, d.label) }))}
            />
          </Form.Item>
          <Form.Item name="paidAt" label={tx('poFinance.field.paidAt', '付款日期')}>
            <DatePicker aria-label={tx('poFinance.field.paidAt', '付款日期')} style={{ width: '100%' }} />
          </Form.Item>
          <Form.Item name="reference" label={tx('poFinance.field.reference', '交易凭证号')}>
            <Input aria-label={tx('poFinance.field.reference', '交易凭证号')} />
          </Form.Item>
          <Form.Item name="remark" label={tx('poFinance.field.remark', '备注')}>
            <Input.TextArea aria-label={tx('poFinance.field.remark', '备注')} autoSize={{ minRows: 2, maxRows: 4 }} />
          </Form.Item>
        </FormDialog>
      ) : null}
    </div>
  );
}
