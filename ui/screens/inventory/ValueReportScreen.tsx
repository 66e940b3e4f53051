// "/inventory/report/base": the server's inventory-value report per product and warehouse, with
// its totals, and the same report as a spreadsheet.
import { DownloadOutlined, ReloadOutlined } from '@ant-design/icons';
import { Button, Table } from 'antd';
import type { ColumnsType } from 'antd/es/table';
import { useState } from 'react';
import { PageHeader } from '../../core/components/PageHeader';
import { WarehousePicker } from '../../core/components/pickers';
import { saveFile } from '../../core/files';
import { formatQty } from '../../core/format';
import { useAction } from '../../core/hooks/useAction';
import { LoadErrorBanner } from '../../core/hooks/usePagedList';
import { useWarehouseTexts } from '../warehouse/texts';
import { fixed2, skuOf, valueSummary, warehouseOf } from './analytics';
import { reportsApi } from './api';
import type { ValueReport, ValueRow } from './types';
import { useLoaded } from '../../core/hooks/useLoaded';

export const kValueReportFile = 'inventory-value-report.xlsx';

export function ValueReportScreen() {
  const { tx, tc } = useWarehouseTexts();
  const { run, busy } = useAction();
  const [warehouseId, setWarehouseId] = useState<string | null>(null);
  const data = useLoaded<ValueReport>(() => reportsApi.value('load failed', warehouseId), { rows: [] }, [warehouseId]);
  const report = data.value;
  const summary = valueSummary(report);

  const exportSheet = () =>
    run(
      async () => saveFile(await reportsApi.valueExport('export failed', warehouseId), kValueReportFile),
      { success: tx('reportBase.exported', '导出') },
    );

  const columns: ColumnsType<ValueRow> = [
    { title: tx('reportBase.col.sku', 'SKU'), key: 'sku', render: (_, r) => <code>{skuOf(r)}</code> },
    { title: tx('reportBase.col.name', '名称'), key: 'name', render: (_, r) => r.skuName || '-' },
    { title: tx('reportBase.col.warehouse', '仓库'), key: 'warehouse', render: (_, r) => warehouseOf(r) },
    { title: tx('reportBase.col.quantity', '数量'), key: 'quantity', align: 'right', render: (_, r) => formatQty(r.quantity) },
    { title: tx('reportBase.col.unitCost', '单位成本'), key: 'unitCost', align: 'right', render: (_, r) => fixed2(r.unitCost) },
    { title: tx('reportBase.col.value', '库存价值'), key: 'value', align: 'right', render: (_, r) => <span style={{ fontWeight: 500 }}>{fixed2(r.value)}</span> },
  ];

  return (
    <div>
      <PageHeader
        title={tx('reportBase.title', '库存基础报表')}
        actions={
          <>
            <Button icon={<ReloadOutlined />} onClick={data.reload} loading={data.loading}>
              {tc('actions.refresh', '刷新')}
            </Button>
            <Button icon={<DownloadOutlined />} loading={busy} onClick={() => void exportSheet()}>
              {tc('actions.export', '导出')}
            </Button>
          </>
        }
      />
      <div style={{ display: 'grid', gridTemplateColumns: 'repeat(auto-fill, minmax(240px, 1fr))', gap: '0 12px', alignItems: 'end' }}>
        <WarehousePicker value={warehouseId} onChange={setWarehouseId} />
        <div style={{ marginBottom: 24 }}>
          <Button type="primary" onClick={data.reload}>
            {tc('actions.search', '查询')}
          </Button>
        </div>
      </div>
      <div data-testid="value-summary" style={{ marginBottom: 8, fontSize: 13 }}>
        {tx('reportBase.summary', '共 {{count}} 个 SKU,总数量 {{qty}},总价值 {{value}}', {
          count: summary.count,
          qty: formatQty(summary.qty),
          value: fixed2(summary.value),
        })}
      </div>
      <LoadErrorBanner error={data.error} />
      <Table<ValueRow>
        rowKey={(r) => r.id ?? `${r.warehouseId}:${r.skuId}`}
        size="middle"
        columns={columns}
        dataSource={report.rows}
        loading={data.loading}
        pagination={report.rows.length > 50 ? { pageSize: 50, showSizeChanger: false } : false}
        locale={{ emptyText: tx('reportBase.empty', '暂无库存数据') }}
      />
    </div>
  );
}
