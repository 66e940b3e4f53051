// The four purchase reports: rows computed by the server, a summary (the server's, else computed
// from the rows), and an export built in the page. Money is shown per currency, never added
// across currencies.
import { DownloadOutlined, ReloadOutlined } from '@ant-design/icons';
import { Alert, App as AntApp, Button, Form, Input, Select, Statistic, Table, Tag } from 'antd';
import type { ColumnsType } from 'antd/es/table';
import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import { apiFetch, saveCsv } from '../../core/api';
import { PageHeader } from '../../core/components/PageHeader';
import { SkuPicker, SupplierPicker, WarehousePicker } from '../../core/components/pickers';
import { chipStyle, statusLabel, type StatusTable } from '../../core/components/StatusChip';
import { kFinanceMethods } from '../purchase/statuses';
import { usePurchaseTexts, type Tx } from '../purchase/texts';
import {
  amountsText,
  day,
  detailReport,
  kReportPoStatuses,
  paidProgress,
  paymentReport,
  receiveReport,
  reportFileName,
  summaryReport,
  type DetailRow,
  type PaymentRow,
  type ReceiveRow,
  type Report,
  type SummaryRow,
} from './ReplenishmentModel';

type Filters = Record<string, string | null>;

/** Reads the report on open and whenever `reload` is called; a failure keeps what was shown. */
function useReport<R, S>(path: string, parse: (reply: unknown) => Report<R, S>, initial: S, body: () => Record<string, unknown>) {
  const [report, setReport] = useState<Report<R, S>>({ rows: [], summary: initial });
  const [error, setError] = useState<string | null>(null);
  const [loading, setLoading] = useState(false);
  const seq = useRef(0);
  const bodyRef = useRef(body);
  bodyRef.current = body;
  const reload = useCallback(async () => {
    const mine = ++seq.current;
    setLoading(true);
    try {
      const res = await apiFetch(path, { method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify(bodyRef.current()) });
      if (mine !== seq.current) return;
      if (!res.ok) {
        setError(`report failed: ${res.status}`);
        return;
      }
      setReport(parse(await res.json()));
      setError(null);
    } catch (e) {
      if (mine === seq.current) setError(`report failed: ${e instanceof Error ? e.message : String(e)}`);
    } finally {
      if (mine === seq.current) setLoading(false);
    }
  }, [path, parse]);
  return { report, error, loading, reload };
}

/** Only the filters that are set. */
function filterBody(f: Filters): Record<string, string> {
  const out: Record<string, string> = {};
  for (const [k, v] of Object.entries(f)) if (v) out[k] = v;
  return out;
}

function DateFilters({ tx, filters, set, onEnter }: { tx: Tx; filters: Filters; set: (k: string, v: string | null) => void; onEnter: () => void }) {
  return (
    <>
      <Form.Item label={tx('purchaseReport.dateFrom', '开始日期')}>
        <Input type="date" aria-label={tx('purchaseReport.dateFrom', '开始日期')} value={filters.dateFrom ?? ''} onChange={(e) => set('dateFrom', e.target.value || null)} onPressEnter={onEnter} />
      </Form.Item>
      <Form.Item label={tx('purchaseReport.dateTo', '结束日期')}>
        <Input type="date" aria-label={tx('purchaseReport.dateTo', '结束日期')} value={filters.dateTo ?? ''} onChange={(e) => set('dateTo', e.target.value || null)} onPressEnter={onEnter} />
      </Form.Item>
    </>
  );
}

function ReportFrame({
  title,
  tx,
  tc,
  filters,
  chips,
  error,
  loading,
  onSearch,
  onExport,
  children,
}: {
  title: string;
  tx: Tx;
  tc: Tx;
  filters: ReactNode;
  chips: ReactNode;
  error: string | null;
  loading: boolean;
  onSearch: () => void;
  onExport: () => void;
  children: ReactNode;
}) {
  return (
    <div>
      <PageHeader
        title={title}
        actions={
          <>
            <Button icon={<ReloadOutlined />} onClick={onSearch} loading={loading}>
              {tc('actions.refresh', '刷新')}
            </Button>
            <Button icon={<DownloadOutlined />} onClick={onExport}>
              {tx('purchaseReport.export', '导出 CSV')}
            </Button>
          </>
        }
      />
      <div style={{ display: 'grid', gridTemplateColumns: 'repeat(auto-fill, minmax(200px, 1fr))', gap: '0 12px', alignItems: 'end' }}>
        {filters}
        <Form.Item>
          <Button type="primary" onClick={onSearch} loading={loading}>
            {tx('purchaseReport.search', '查询')}
          </Button>
        </Form.Item>
      </div>
      {error && <Alert type="error" role="alert" message={error} style={{ marginBottom: 12 }} />}
      <div data-testid="report-summary" style={{ display: 'flex', gap: 8, flexWrap: 'wrap', marginBottom: 12 }}>
        {chips}
      </div>
      {children}
    </div>
  );
}

const chip = (text: string) => <Tag style={{ fontSize: 13, padding: '2px 8px' }}>{text}</Tag>;
const money = (n: unknown) => (Number.isFinite(Number(n)) ? Number(n).toFixed(2) : '-');
const label = (v: string | null | undefined, table: StatusTable, tx: Tx) => (v ? statusLabel(v, table, tx) : '');

function useExport(tx: Tx) {
  const { message } = AntApp.useApp();
  return (report: string, header: string[], rows: unknown[][]) => {
    if (rows.length === 0) {
      void message.warning(tx('purchaseReport.nothing', '无数据可导出'));
      return;
    }
    saveCsv(reportFileName(report), header, rows);
  };
}

function useFilters(initial: Filters = {}) {
  const [filters, setFilters] = useState<Filters>(initial);
  const set = useCallback((k: string, v: string | null) => setFilters((f) => ({ ...f, [k]: v })), []);
  return { filters, set };
}

export function PurchaseReportDetailScreen() {
  const { tx, tc } = usePurchaseTexts();
  const { filters, set } = useFilters();
  const r = useReport<DetailRow, ReturnType<typeof detailReport>['summary']>('/supply/purchase/reports/detail', detailReport, { rowCount: 0, totalQuantity: 0, amounts: [] }, () => filterBody(filters));
  const doExport = useExport(tx);
  const { reload } = r;
  useEffect(() => void reload(), [reload]);
  const columns: ColumnsType<DetailRow> = [
    { title: tx('purchaseReport.col.poNumber', '采购单号'), key: 'po', render: (_, x) => x.poNumber },
    {
      title: tx('purchaseReport.col.status', '状态'),
      key: 'status',
      render: (_, x) => (x.poStatus ? <Tag style={chipStyle(kReportPoStatuses[x.poStatus]?.colour)}>{label(x.poStatus, kReportPoStatuses, tx)}</Tag> : '-'),
    },
    { title: tx('purchaseReport.col.supplier', '供应商'), key: 'supplier', render: (_, x) => x.supplierName },
    { title: 'SKU', key: 'sku', render: (_, x) => x.skuCode },
    { title: tx('purchaseReport.col.name', '名称'), key: 'name', render: (_, x) => x.skuName },
    { title: tx('purchaseReport.col.quantity', '数量'), key: 'qty', align: 'right', render: (_, x) => x.quantity },
    { title: tx('purchaseReport.col.received', '已收'), key: 'recv', align: 'right', render: (_, x) => x.receivedQuantity },
    { title: tx('purchaseReport.col.unitPrice', '单价'), key: 'price', align: 'right', render: (_, x) => x.unitPrice },
    { title: tx('purchaseReport.col.amount', '金额'), key: 'amount', align: 'right', render: (_, x) => `${money(x.amount)} ${x.currency ?? ''}` },
    { title: tx('purchaseReport.col.orderDate', '下单日期'), key: 'date', render: (_, x) => day(x.orderDate) },
  ];
  const exportCsv = () => {
    const header = [...columns.slice(0, 9).map((c) => String(c.title)), 'Currency', String(columns[9].title), 'ETA'];
    const rows = r.report.rows.map((x) => [
      x.poNumber, label(x.poStatus, kReportPoStatuses, tx), x.supplierName, x.skuCode, x.skuName, x.quantity, x.receivedQuantity, x.unitPrice, x.amount,
      x.currency, day(x.orderDate), day(x.expectedDeliveryDate),
    ]);
    doExport('采购明细报表', header, rows);
  };
  const s = r.report.summary;
  return (
    <ReportFrame
      title={tx('purchaseReport.detail.title', '采购明细报表')}
      tx={tx}
      tc={tc}
      error={r.error}
      loading={r.loading}
      onSearch={() => void r.reload()}
      onExport={exportCsv}
      filters={
        <>
          <DateFilters tx={tx} filters={filters} set={set} onEnter={() => void r.reload()} />
          <SupplierPicker value={filters.supplierId ?? null} onChange={(id) => set('supplierId', id)} />
          <SkuPicker value={filters.skuId ?? null} onChange={(id) => set('skuId', id)} />
          <Form.Item label={tx('purchaseReport.poStatus', '采购单状态')}>
            <Select<string>
              allowClear
              aria-label={tx('purchaseReport.poStatus', '采购单状态')}
              value={filters.status ?? undefined}
              onChange={(v) => set('status', v ?? null)}
              options={Object.keys(kReportPoStatuses).map((k) => ({ value: k, label: label(k, kReportPoStatuses, tx) }))}
            />
          </Form.Item>
        </>
      }
      chips={
        <>
          {chip(tx('purchaseReport.detail.rows', '明细行: {{count}}', { count: s.rowCount }))}
          {chip(tx('purchaseReport.detail.qty', '采购总数: {{count}}', { count: s.totalQuantity }))}
          {chip(tx('purchaseReport.detail.amount', '采购总额: {{amount}}', { amount: amountsText(s.amounts) }))}
        </>
      }
    >
      <Table<DetailRow> rowKey="id" size="middle" columns={columns} dataSource={r.report.rows} loading={r.loading} scroll={{ x: 'max-content' }} locale={{ emptyText: tx('purchaseReport.detail.empty', '暂无数据') }} />
    </ReportFrame>
  );
}

export function PurchaseReportPaymentScreen() {
  const { tx, tc } = usePurchaseTexts();
  const { filters, set } = useFilters();
  const r = useReport<PaymentRow, ReturnType<typeof paymentReport>['summary']>('/supply/purchase/reports/payment', paymentReport, { count: 0, amounts: [] }, () => filterBody(filters));
  const doExport = useExport(tx);
  const { reload } = r;
  useEffect(() => void reload(), [reload]);
  const method = (m: string | null | undefined) => label(m, kFinanceMethods, tx);
  const columns: ColumnsType<PaymentRow> = [
    { title: tx('purchaseReport.col.paymentNo', '付款单号'), key: 'no', render: (_, x) => x.paymentNo || x.id.slice(0, 8) },
    { title: tx('purchaseReport.col.financeForm', '财务单据'), key: 'form', render: (_, x) => x.financeFormNo },
    { title: tx('purchaseReport.col.po', '采购单'), key: 'po', render: (_, x) => x.poNumber },
    { title: tx('purchaseReport.col.supplier', '供应商'), key: 'supplier', render: (_, x) => x.supplierName },
    { title: tx('purchaseReport.col.amount', '金额'), key: 'amount', align: 'right', render: (_, x) => `${money(x.amount)} ${x.currency ?? ''}` },
    { title: tx('purchaseReport.col.method', '付款方式'), key: 'method', render: (_, x) => (x.method ? <Tag>{method(x.method)}</Tag> : '-') },
    { title: tx('purchaseReport.col.reference', '凭证号'), key: 'ref', render: (_, x) => x.reference },
    { title: tx('purchaseReport.col.paidAt', '付款日期'), key: 'paidAt', render: (_, x) => day(x.paidAt) },
  ];
  const exportCsv = () => {
    const t = columns.map((c) => String(c.title));
    const header = [...t.slice(0, 5), 'Currency', ...t.slice(5)];
    const rows = r.report.rows.map((x) => [x.paymentNo || x.id.slice(0, 8), x.financeFormNo, x.poNumber, x.supplierName, x.amount, x.currency, method(x.method), x.reference, day(x.paidAt)]);
    doExport('采购付款报表', header, rows);
  };
  const s = r.report.summary;
  return (
    <ReportFrame
      title={tx('purchaseReport.payment.title', '采购付款报表')}
      tx={tx}
      tc={tc}
      error={r.error}
      loading={r.loading}
      onSearch={() => void r.reload()}
      onExport={exportCsv}
      filters={
        <>
          <DateFilters tx={tx} filters={filters} set={set} onEnter={() => void r.reload()} />
          <SupplierPicker value={filters.supplierId ?? null} onChange={(id) => set('supplierId', id)} />
          <Form.Item label={tx('purchaseReport.method', '付款方式')}>
            <Select<string>
              allowClear
              aria-label={tx('purchaseReport.method', '付款方式')}
              value={filters.method ?? undefined}
              onChange={(v) => set('method', v ?? null)}
              options={Object.keys(kFinanceMethods).map((k) => ({ value: k, label: method(k) }))}
            />
          </Form.Item>
        </>
      }
      chips={
        <>
          {chip(tx('purchaseReport.payment.count', '付款笔数: {{count}}', { count: s.count }))}
          {chip(tx('purchaseReport.payment.amount', '付款总额: {{amount}}', { amount: amountsText(s.amounts) }))}
        </>
      }
    >
      <Table<PaymentRow> rowKey="id" size="middle" columns={columns} dataSource={r.report.rows} loading={r.loading} scroll={{ x: 'max-content' }} locale={{ emptyText: tx('purchaseReport.payment.empty', '暂无付款记录') }} />
    </ReportFrame>
  );
}

export function PurchaseReportReceiveScreen() {
  const { tx, tc } = usePurchaseTexts();
  const { filters, set } = useFilters();
  const r = useReport<ReceiveRow, ReturnType<typeof receiveReport>['summary']>('/supply/purchase/reports/receive', receiveReport, { rowCount: 0, orderedQuantity: 0, receivedQuantity: 0 }, () => filterBody(filters));
  const doExport = useExport(tx);
  const { reload } = r;
  useEffect(() => void reload(), [reload]);
  const columns: ColumnsType<ReceiveRow> = [
    { title: tx('purchaseReport.col.poNumber', '采购单号'), key: 'po', render: (_, x) => x.poNumber },
    { title: tx('purchaseReport.col.supplier', '供应商'), key: 'supplier', render: (_, x) => x.supplierName },
    { title: tx('purchaseReport.col.warehouse', '仓库'), key: 'wh', render: (_, x) => x.warehouseName },
    { title: 'SKU', key: 'sku', render: (_, x) => x.skuCode },
    { title: tx('purchaseReport.col.name', '名称'), key: 'name', render: (_, x) => x.skuName },
    { title: tx('purchaseReport.col.ordered', '订购数'), key: 'ordered', align: 'right', render: (_, x) => x.orderedQuantity },
    { title: tx('purchaseReport.col.receivedQty', '收货数'), key: 'received', align: 'right', render: (_, x) => x.receivedQuantity },
    {
      title: tx('purchaseReport.col.short', '短缺数'),
      key: 'short',
      align: 'right',
      render: (_, x) => ((x.shortQuantity ?? 0) > 0 ? <Tag style={chipStyle('warning')}>{x.shortQuantity}</Tag> : <Tag style={chipStyle('success')}>0</Tag>),
    },
    { title: tx('purchaseReport.col.receivedAt', '收货日期'), key: 'at', render: (_, x) => day(x.receivedAt) },
  ];
  const exportCsv = () => {
    const rows = r.report.rows.map((x) => [x.poNumber, x.supplierName, x.warehouseName, x.skuCode, x.skuName, x.orderedQuantity, x.receivedQuantity, x.shortQuantity, day(x.receivedAt)]);
    doExport('采购收货报表', columns.map((c) => String(c.title)), rows);
  };
  const s = r.report.summary;
  return (
    <ReportFrame
      title={tx('purchaseReport.receive.title', '采购收货报表')}
      tx={tx}
      tc={tc}
      error={r.error}
      loading={r.loading}
      onSearch={() => void r.reload()}
      onExport={exportCsv}
      filters={
        <>
          <DateFilters tx={tx} filters={filters} set={set} onEnter={() => void r.reload()} />
          <SupplierPicker value={filters.supplierId ?? null} onChange={(id) => set('supplierId', id)} />
          <WarehousePicker value={filters.warehouseId ?? null} onChange={(id) => set('warehouseId', id)} />
          <SkuPicker value={filters.skuId ?? null} onChange={(id) => set('skuId', id)} />
        </>
      }
      chips={
        <>
          {chip(tx('purchaseReport.receive.rows', '收货行: {{count}}', { count: s.rowCount }))}
          {chip(tx('purchaseReport.receive.ordered', '订购总数: {{count}}', { count: s.orderedQuantity }))}
          {chip(tx('purchaseReport.receive.received', '收货总数: {{count}}', { count: s.receivedQuantity }))}
        </>
      }
    >
      <Table<ReceiveRow> rowKey="id" size="middle" columns={columns} dataSource={r.report.rows} loading={r.loading} scroll={{ x: 'max-content' }} locale={{ emptyText: tx('purchaseReport.receive.empty', '暂无收货数据') }} />
    </ReportFrame>
  );
}

const kGroupings = [
  { value: 'supplier', key: 'purchaseReport.by.supplier', label: '按供应商' },
  { value: 'sku', key: 'purchaseReport.by.sku', label: '按 SKU' },
  { value: 'month', key: 'purchaseReport.by.month', label: '按月份' },
  { value: 'status', key: 'purchaseReport.by.status', label: '按采购单状态' },
];

export function PurchaseReportSummaryScreen() {
  const { tx, tc } = usePurchaseTexts();
  const { filters, set } = useFilters({ groupBy: 'supplier' });
  const r = useReport<SummaryRow, ReturnType<typeof summaryReport>['summary']>('/supply/purchase/reports/summary', summaryReport, { orderCount: 0, amounts: [] }, () => filterBody(filters));
  const doExport = useExport(tx);
  const { reload } = r;
  // Reads on open and again when the grouping changes.
  useEffect(() => void reload(), [reload, filters.groupBy]);
  const grouping = kGroupings.find((g) => g.value === filters.groupBy) ?? kGroupings[0];
  const columns: ColumnsType<SummaryRow> = [
    { title: tx(grouping.key, grouping.label), key: 'group', render: (_, x) => x.groupLabel || x.groupKey },
    { title: tx('purchaseReport.col.orderCount', '采购单数'), key: 'orders', align: 'right', render: (_, x) => x.orderCount },
    { title: tx('purchaseReport.col.totalQty', '采购总数'), key: 'qty', align: 'right', render: (_, x) => x.totalQuantity },
    { title: tx('purchaseReport.col.receivedTotal', '收货总数'), key: 'recv', align: 'right', render: (_, x) => x.receivedQuantity },
    { title: tx('purchaseReport.col.totalAmount', '采购金额'), key: 'amount', align: 'right', render: (_, x) => `${money(x.totalAmount)} ${x.currency ?? ''}` },
    { title: tx('purchaseReport.col.paidAmount', '已付金额'), key: 'paid', align: 'right', render: (_, x) => `${money(x.paidAmount)} ${x.currency ?? ''}` },
    {
      title: tx('purchaseReport.col.progress', '付款进度'),
      key: 'progress',
      render: (_, x) => {
        const p = paidProgress(x);
        return (
          <Tag style={chipStyle(p.colour)} data-progress={p.colour}>
            {p.percent}%
          </Tag>
        );
      },
    },
  ];
  const exportCsv = () => {
    const header = [tx('purchaseReport.col.group', '分组'), ...columns.slice(1, 6).map((c) => String(c.title)), 'Currency'];
    const rows = r.report.rows.map((x) => [x.groupLabel || x.groupKey, x.orderCount, x.totalQuantity, x.receivedQuantity, x.totalAmount, x.paidAmount, x.currency]);
    doExport('采购汇总报表', header, rows);
  };
  const k = r.report.summary;
  const per = (field: 'totalAmount' | 'paidAmount' | 'unpaidAmount') =>
    k.amounts.length === 0 ? '0.00' : k.amounts.map((a) => `${money(a[field])} ${a.currency}`).join(' · ');
  return (
    <ReportFrame
      title={tx('purchaseReport.summary.title', '采购汇总报表')}
      tx={tx}
      tc={tc}
      error={r.error}
      loading={r.loading}
      onSearch={() => void r.reload()}
      onExport={exportCsv}
      filters={
        <>
          <DateFilters tx={tx} filters={filters} set={set} onEnter={() => void r.reload()} />
          <Form.Item label={tx('purchaseReport.groupBy', '聚合维度')}>
            <Select<string>
              aria-label={tx('purchaseReport.groupBy', '聚合维度')}
              value={filters.groupBy ?? 'supplier'}
              onChange={(v) => set('groupBy', v)}
              options={kGroupings.map((g) => ({ value: g.value, label: tx(g.key, g.label) }))}
            />
          </Form.Item>
        </>
      }
      chips={
        <>
          <Statistic title={tx('purchaseReport.kpi.orders', '采购单总数')} value={k.orderCount} />
          <Statistic title={tx('purchaseReport.kpi.total', '采购总额')} value={per('totalAmount')} />
          <Statistic title={tx('purchaseReport.kpi.paid', '已付金额')} value={per('paidAmount')} />
          <Statistic title={tx('purchaseReport.kpi.unpaid', '未付金额')} value={per('unpaidAmount')} />
        </>
      }
    >
      <Table<SummaryRow>
        rowKey={(x) => `${x.groupKey}|${x.currency ?? ''}`}
        size="middle"
        columns={columns}
        dataSource={r.report.rows}
        loading={r.loading}
        scroll={{ x: 'max-content' }}
        locale={{ emptyText: tx('purchaseReport.summary.empty', '暂无汇总数据') }}
      />
    </ReportFrame>
  );
}
