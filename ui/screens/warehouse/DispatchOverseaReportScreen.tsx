// "/dispatch-oversea/report": freight of the overseas dispatch orders, as a list of orders, per SKU and
// by country. Showing a tab loads its report with the current filters; a failed load clears what the
// tab showed and says why, so an old result is never taken for the answer to the new filters.
import { ReloadOutlined, SearchOutlined } from '@ant-design/icons';
import { Alert, App as AntApp, Button, Input, Space, Tabs } from 'antd';
import { useCallback, useEffect, useRef, useState } from 'react';
import { DataTable, type DataColumn } from '../../core/components/DataTable';
import { PageHeader } from '../../core/components/PageHeader';
import { WarehousePicker } from '../../core/components/pickers';
import { errorMessage } from '../../core/hooks/useAction';
import {
  dispatchApi,
  fixed,
  kEmptyReportFilters,
  reportBody,
  type CountryRow,
  type FeeDetail,
  type FeeDetailRow,
  type ReportFilters,
  type ReportKind,
  type SkuFeeRow,
} from './dispatchOversea';
import { useWarehouseTexts } from './texts';

interface Results {
  'fee-detail': FeeDetail | null;
  'sku-fee': SkuFeeRow[] | null;
  summary: CountryRow[] | null;
}
const kNoResults: Results = { 'fee-detail': null, 'sku-fee': null, summary: null };

async function fetchReport(kind: ReportKind, filters: ReportFilters): Promise<Partial<Results>> {
  const body = reportBody(filters, kind);
  if (kind === 'fee-detail') {
    const r = await dispatchApi.report<Partial<FeeDetail>>(kind, body);
    return { [kind]: { summary: r.summary ?? { count: 0, totalFee: 0, totalWeight: 0 }, rows: r.rows ?? [] } };
  }
  if (kind === 'sku-fee') return { [kind]: (await dispatchApi.report<{ summary?: SkuFeeRow[] }>(kind, body)).summary ?? [] };
  return { [kind]: (await dispatchApi.report<{ groups?: CountryRow[] }>(kind, body)).groups ?? [] };
}

export function DispatchOverseaReportScreen() {
  const { tx, tc } = useWarehouseTexts();
  const { message } = AntApp.useApp();
  const [filters, setFilters] = useState<ReportFilters>(kEmptyReportFilters);
  const [tab, setTab] = useState<ReportKind>('fee-detail');
  const [results, setResults] = useState<Results>(kNoResults);
  const [error, setError] = useState<string | null>(null);
  const [loading, setLoading] = useState(false);
  const seq = useRef(0);
  // The filters as typed; a load reads them when it runs.
  const current = useRef(filters);
  current.current = filters;

  const load = useCallback(
    (kind: ReportKind) => {
      const mine = ++seq.current;
      setLoading(true);
      fetchReport(kind, current.current).then(
        (r) => {
          if (mine !== seq.current) return;
          setResults((old) => ({ ...old, ...r }));
          setError(null);
          setLoading(false);
        },
        (e: unknown) => {
          if (mine !== seq.current) return;
          const text = errorMessage(e);
          setResults((old) => ({ ...old, [kind]: null }));
          setError(text);
          setLoading(false);
          void message.error(text);
        },
      );
    },
    [message],
  );

  useEffect(() => {
    load(tab);
  }, [tab, load]);
  useEffect(
    () => () => {
      seq.current += 1;
    },
    [],
  );

  const set = (patch: Partial<ReportFilters>) => setFilters((f) => ({ ...f, ...patch }));
  const noData = { emptyText: tx('dispatchOversea.report.empty', '无数据') };
  const detail = results['fee-detail'];

  const detailColumns: DataColumn<FeeDetailRow>[] = [
    { title: tx('dispatchOversea.col.formNo', '单号'), key: 'formNo', render: (_, r) => r.formNo || (r.formId ?? '').slice(0, 8) },
    { title: tx('dispatchOversea.col.country', '国家'), key: 'country', render: (_, r) => r.country || '-' },
    { title: tx('dispatchOversea.col.boxNum', '箱数'), key: 'boxNum', render: (_, r) => r.boxNum ?? 0 },
    { title: tx('dispatchOversea.report.weight', '重量'), key: 'transWeight', render: (_, r) => fixed(r.transWeight, 2) },
    { title: tx('dispatchOversea.report.singlePrice', '单价'), key: 'singlePrice', render: (_, r) => fixed(r.singlePrice, 4) },
    { title: tx('dispatchOversea.report.otherFee', '其他'), key: 'otherFee', render: (_, r) => fixed(r.otherFee, 2) },
    { title: tx('dispatchOversea.trans.totalFee', '总费用'), key: 'totalFee', render: (_, r) => <b>{fixed(r.totalFee, 2)}</b> },
    { title: tx('dispatchOversea.trans.orderNum', '物流单号'), key: 'orderNum', render: (_, r) => r.orderNum || '-' },
  ];
  const skuColumns: DataColumn<SkuFeeRow>[] = [
    { title: 'SKU', key: 'sku', render: (_, r) => r.sku },
    { title: tx('dispatchOversea.col.amount', '数量'), key: 'totalAmount', render: (_, r) => r.totalAmount },
    { title: tx('dispatchOversea.trans.totalFee', '总费用'), key: 'totalFee', render: (_, r) => fixed(r.totalFee, 2) },
    { title: tx('dispatchOversea.report.unitFee', '单位费用'), key: 'avgUnitFee', render: (_, r) => fixed(r.avgUnitFee, 4) },
  ];
  const countryColumns: DataColumn<CountryRow>[] = [
    { title: tx('dispatchOversea.col.country', '国家'), key: 'key', render: (_, r) => r.key || '-' },
    { title: tx('dispatchOversea.report.count', '单数'), key: 'count', render: (_, r) => r.count },
    { title: tx('dispatchOversea.trans.totalFee', '总费用'), key: 'totalFee', render: (_, r) => fixed(r.totalFee, 2) },
    { title: tx('dispatchOversea.report.totalWeight', '总重量'), key: 'totalWeight', render: (_, r) => fixed(r.totalWeight, 2) },
  ];

  return (
    <div>
      <PageHeader
        title={tx('dispatchOversea.report.title', '海外仓调拨运费报表')}
        actions={
          <Button icon={<ReloadOutlined />} onClick={() => load(tab)} loading={loading}>
            {tc('actions.refresh', '刷新')}
          </Button>
        }
      />
      <Space wrap style={{ marginBottom: 12 }}>
        <Input
          type="date"
          style={{ width: 160 }}
          aria-label={tx('dispatchOversea.report.dateFrom', '起始日期')}
          title={tx('dispatchOversea.report.dateFrom', '起始日期')}
          value={filters.dateFrom}
          onChange={(e) => set({ dateFrom: e.target.value })}
        />
        <Input
          type="date"
          style={{ width: 160 }}
          aria-label={tx('dispatchOversea.report.dateTo', '截止日期')}
          title={tx('dispatchOversea.report.dateTo', '截止日期')}
          value={filters.dateTo}
          onChange={(e) => set({ dateTo: e.target.value })}
        />
        <Input
          allowClear
          style={{ width: 120 }}
          aria-label={tx('dispatchOversea.col.country', '国家')}
          placeholder={tx('dispatchOversea.col.country', '国家')}
          value={filters.country}
          onChange={(e) => set({ country: e.target.value })}
          onPressEnter={() => load(tab)}
        />
        <div style={{ width: 200 }}>
          <WarehousePicker
            label={undefined}
            placeholder={tx('dispatchOversea.field.from', '出库仓')}
            value={filters.fromWarehouseId}
            onChange={(id) => set({ fromWarehouseId: id })}
          />
        </div>
        <div style={{ width: 200 }}>
          <WarehousePicker
            label={undefined}
            placeholder={tx('dispatchOversea.col.to', '目标仓')}
            value={filters.toWarehouseId}
            onChange={(id) => set({ toWarehouseId: id })}
          />
        </div>
        <Button type="primary" icon={<SearchOutlined />} onClick={() => load(tab)}>
          {tx('dispatchOversea.query', '查询')}
        </Button>
      </Space>
      {error ? <Alert type="error" showIcon role="alert" title={error} style={{ marginBottom: 12 }} data-testid="report-error" /> : null}
      <Tabs
        activeKey={tab}
        onChange={(k) => setTab(k as ReportKind)}
        items={[
          {
            key: 'fee-detail',
            label: tx('dispatchOversea.report.tabDetail', '运费明细'),
            children: (
              <div>
                {detail ? (
                  <div data-testid="report-summary" style={{ marginBottom: 8 }}>
                    {tx('dispatchOversea.report.summary', '汇总:{{count}} 单 · 总费用 {{fee}} · 总重量 {{weight}}', {
                      count: detail.summary.count,
                      fee: fixed(detail.summary.totalFee ?? 0, 2),
                      weight: fixed(detail.summary.totalWeight ?? 0, 2),
                    })}
                  </div>
                ) : null}
                <DataTable<FeeDetailRow>
                  rowKey="formId"
                  size="small"
                  columns={detailColumns}
                  dataSource={detail?.rows ?? []}
                  loading={loading && tab === 'fee-detail'}
                  pagination={false}
                  locale={noData}
                />
              </div>
            ),
          },
          {
            key: 'sku-fee',
            label: tx('dispatchOversea.report.tabSku', 'SKU 费用'),
            children: (
              <DataTable<SkuFeeRow>
                rowKey="sku"
                size="small"
                columns={skuColumns}
                dataSource={results['sku-fee'] ?? []}
                loading={loading && tab === 'sku-fee'}
                pagination={false}
                locale={noData}
              />
            ),
          },
          {
            key: 'summary',
            label: tx('dispatchOversea.report.tabCountry', '按国家汇总'),
            children: (
              <DataTable<CountryRow>
                rowKey="key"
                size="small"
                columns={countryColumns}
                dataSource={results.summary ?? []}
                loading={loading && tab === 'summary'}
                pagination={false}
                locale={noData}
              />
            ),
          },
        ]}
      />
    </div>
  );
}
