// "/fba-inbound/dashboard": the totals of plans and shipments and the shipments in transit.
import { ReloadOutlined } from '@ant-design/icons';
import { Alert, Button, Card, Col, Row, Space, Statistic, Tag } from 'antd';
import { useCallback, useMemo } from 'react';
import { useTranslation } from 'react-i18next';
import { DataTable, type DataColumn } from '../../core/components/DataTable';
import { PageHeader } from '../../core/components/PageHeader';
import { chipStyle, statusLabel, StatusChip } from '../../core/components/StatusChip';
import { formatDate, formatDateTime } from '../../core/format';
import { useLoaded } from '../../core/hooks/useLoaded';
import { fbaApi } from './fbaApi';
import { dashboardChips, figure, kFbaNs, kFbaPlanStatuses, kFbaShipmentStatuses, type DashboardSummary } from './fbaModel';

interface InTransit {
  id: string;
  shipmentName?: string;
  amazonShipmentId?: string | null;
  trackingNumber?: string | null;
  shipStatus?: string;
  shipMethod?: string | null;
  totalBoxCount?: number;
  totalQuantity?: number;
  shippedAt?: string | null;
  expectedArrival?: string | null;
}

interface Dashboard {
  summary: DashboardSummary;
  inTransit: InTransit[];
}

async function loadDashboard(): Promise<Dashboard> {
  const r = await fbaApi.dashboard();
  if (!r.ok) throw new Error(`加载失败: ${r.status}`);
  const body = (r.body ?? {}) as Partial<Dashboard>;
  return { summary: body.summary ?? {}, inTransit: Array.isArray(body.inTransit) ? body.inTransit : [] };
}

export function FbaDashboardScreen() {
  const { t } = useTranslation(kFbaNs);
  const { value, loading, error, reload } = useLoaded(loadDashboard, { summary: {}, inTransit: [] });
  const s = value.summary;
  // Plan statuses carry the plan screen's labels (and its language).
  const planLabel = useCallback((st: string) => statusLabel(st, kFbaPlanStatuses, (k, d) => t(k, { ns: kFbaNs, defaultValue: d })), [t]);
  const chips = dashboardChips(s, planLabel);
  const cost = Number(s.totalCost) || 0;

  const columns = useMemo<DataColumn<InTransit>[]>(
    () => [
      { title: '货件', dataIndex: 'shipmentName' },
      { title: '亚马逊货件号', dataIndex: 'amazonShipmentId' },
      { title: '跟踪号', dataIndex: 'trackingNumber' },
      { title: '状态', dataIndex: 'shipStatus', render: (v: string) => <StatusChip value={v} table={kFbaShipmentStatuses} /> },
      { title: '运输方式', dataIndex: 'shipMethod' },
      { title: '箱数', dataIndex: 'totalBoxCount', align: 'right', render: (v: number) => figure(v) },
      { title: '数量', dataIndex: 'totalQuantity', align: 'right', render: (v: number) => figure(v) },
      { title: '已发时间', dataIndex: 'shippedAt', render: (v: string | null) => formatDateTime(v) },
      { title: '预计到仓', dataIndex: 'expectedArrival', render: (v: string | null) => formatDate(v) },
    ],
    [],
  );

  const cards: { title: string; value: unknown; colour?: string }[] = [
    { title: '头程计划', value: s.planTotal },
    { title: '货件总数', value: s.shipmentTotal },
    { title: '在途货件', value: s.inTransitCount, colour: 'var(--corvex-primary, #386B5A)' },
    { title: '已签收', value: s.deliveredCount, colour: 'var(--ant-color-success, #389e0d)' },
    { title: '总箱数', value: s.totalBoxes },
    { title: '总数量', value: s.totalQuantity },
  ];

  return (
    <>
      <PageHeader
        title="FBA 货件看板"
        description="FBA 头程总览:计划 / 货件 / 箱数 / 数量 / 成本,与在途货件跟踪。"
        actions={
          <Button icon={<ReloadOutlined />} onClick={reload} loading={loading}>
            刷新
          </Button>
        }
      />
      {error ? <Alert type="error" showIcon role="alert" title={error} style={{ marginBottom: 12 }} /> : null}
      <Row gutter={[12, 12]}>
        {cards.map((c) => (
          <Col key={c.title} xs={12} md={8} xl={4}>
            <Card size="small">
              <Statistic title={c.title} value={figure(c.value)} styles={c.colour ? { content: { color: c.colour } } : undefined} />
            </Card>
          </Col>
        ))}
      </Row>
      <Space wrap style={{ margin: '12px 0' }} aria-label="状态分布">
        {chips.map((c) => (
          <Tag key={c.key} style={chipStyle(c.key.startsWith('plan-') ? kFbaPlanStatuses[c.status]?.colour : kFbaShipmentStatuses[c.status]?.colour)}>
            {c.text}
          </Tag>
        ))}
        {cost > 0 ? <strong>头程总成本 {figure(cost)}</strong> : null}
      </Space>
      <DataTable
        rowKey="id"
        loading={loading}
        dataSource={value.inTransit}
        columns={columns}
        pagination={false}
        locale={{ emptyText: '暂无在途货件。' }}
      />
    </>
  );
}
