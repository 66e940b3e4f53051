// "/shipv2/overview": counts of batches by status, shipments waiting for a quote and suppliers, and
// the latest batches.
import { CheckCircleOutlined, DollarOutlined, InboxOutlined, SendOutlined, TeamOutlined } from '@ant-design/icons';
import { Card, Col, Row, Statistic, Table } from 'antd';
import type { ColumnsType } from 'antd/es/table';
import type { ReactNode } from 'react';
import { PageHeader } from '../../core/components/PageHeader';
import { StatusChip } from '../../core/components/StatusChip';
import { formatDateTime } from '../../core/format';
import { LoadErrorBanner } from '../../core/hooks/usePagedList';
import { useLoaded } from '../../core/hooks/useLoaded';
import { rfqApi } from './rfqApi';
import { kBatchStatuses, kRfqNs, type RfqBatch } from './rfqModel';
import { useRfqTexts } from './rfqTexts';

interface Overview {
  stats?: Record<string, number | undefined>;
  recentOrders?: RfqBatch[];
}

const kCards: { key: string; text: string; def: string; icon: ReactNode }[] = [
  { key: 'openOrders', text: 'rfqOverview.openOrders', def: '询价中', icon: <SendOutlined /> },
  { key: 'quotedOrders', text: 'rfqOverview.quotedOrders', def: '已报价', icon: <DollarOutlined /> },
  { key: 'confirmedOrders', text: 'rfqOverview.confirmedOrders', def: '已确认', icon: <CheckCircleOutlined /> },
  { key: 'pendingShipments', text: 'rfqOverview.pendingShipments', def: '待询价货件', icon: <InboxOutlined /> },
  { key: 'supplierCount', text: 'rfqOverview.supplierCount', def: '供应商数', icon: <TeamOutlined /> },
];

export function RfqOverviewScreen() {
  const { tr } = useRfqTexts();
  const data = useLoaded<Overview>(() => rfqApi.overview() as Promise<Overview>, {});
  const columns: ColumnsType<RfqBatch> = [
    { title: tr('rfqOrder.col.orderNo', '批次号'), dataIndex: 'orderNo', render: (v?: string) => v || '-' },
    { title: tr('rfqOrder.col.status', '状态'), dataIndex: 'status', render: (v?: number) => <StatusChip value={v == null ? null : String(v)} table={kBatchStatuses} ns={kRfqNs} /> },
    { title: tr('rfqOrder.col.weight', '重量(kg)'), dataIndex: 'weight', render: (v?: number | null) => (v == null ? '-' : String(v)) },
    { title: tr('rfqOverview.createdAt', '创建时间'), dataIndex: 'createdAt', render: (v?: string) => formatDateTime(v) },
  ];
  return (
    <div>
      <PageHeader title={tr('rfqOverview.title', '询价总览')} />
      <LoadErrorBanner error={data.error ? tr('rfqCommon.loadFailed', 'load failed: {{status}}', { status: data.error }) : null} />
      <Row gutter={[12, 12]} style={{ marginBottom: 16 }}>
        {kCards.map((c) => (
          <Col key={c.key} xs={24} sm={12} lg={Math.floor(24 / 5)} flex="1 1 0">
            <Card size="small" data-stat={c.key}>
              <Statistic
                title={tr(c.text, c.def)}
                prefix={c.icon}
                value={data.loading ? '…' : Number(data.value.stats?.[c.key] ?? 0)}
              />
            </Card>
          </Col>
        ))}
      </Row>
      <Card size="small" title={tr('rfqOverview.recent', '最近询价批次')}>
        <Table<RfqBatch>
          rowKey="id"
          size="small"
          columns={columns}
          dataSource={data.value.recentOrders ?? []}
          loading={data.loading}
          pagination={false}
          locale={{ emptyText: tr('rfqOverview.empty', '暂无询价批次') }}
        />
      </Card>
    </div>
  );
}
