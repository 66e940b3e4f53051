// "/replenishment": the kept restock plans, their lines, and the computation run as a preview
// ("预览(dryRun)") or for real ("执行重算"); the list is read again after either.
import { ReloadOutlined } from '@ant-design/icons';
import { App as AntApp, Button, Modal, Select, Space, Spin, Table, Tag } from 'antd';
import type { ColumnsType } from 'antd/es/table';
import { useState } from 'react';
import { apiRequest } from '../../core/api';
import { CanButton } from '../../core/components/CanButton';
import { PageHeader } from '../../core/components/PageHeader';
import { chipStyle, statusLabel } from '../../core/components/StatusChip';
import { formatDateTime } from '../../core/format';
import { errorMessage } from '../../core/hooks/useAction';
import { useLoaded } from '../../core/hooks/useLoaded';
import { LoadErrorBanner } from '../../core/hooks/usePagedList';
import { usePurchaseTexts } from '../purchase/texts';
import { foundText, kRestockStatuses, manualPlanName, planAmount, type RecomputeReply, type RestockLine, type RestockPlan } from './ReplenishmentModel';

const show = (v: unknown) => (v == null || v === '' ? '-' : String(v));

export function ReplenishmentScreen() {
  const { tx, tc } = usePurchaseTexts();
  const { message } = AntApp.useApp();
  const [status, setStatus] = useState<string>('');
  const [running, setRunning] = useState<'preview' | 'run' | null>(null);
  const [open, setOpen] = useState<RestockPlan | null>(null);
  const plans = useLoaded<RestockPlan[]>(
    () => apiRequest<RestockPlan[]>(`/supply/replenishment/plans${status ? `?status=${encodeURIComponent(status)}` : ''}`),
    [],
    [status],
  );
  const label = (s: string | undefined) => statusLabel(s, kRestockStatuses, tx);
  const chip = (s: string | undefined) =>
    s ? (
      <Tag style={chipStyle(kRestockStatuses[s]?.colour)} data-status={s}>
        {label(s)}
      </Tag>
    ) : (
      '-'
    );

  const compute = async (dryRun: boolean) => {
    if (running) return;
    setRunning(dryRun ? 'preview' : 'run');
    const key = 'replenishment-compute';
    const action = dryRun ? tx('replenishment.preview', '预览') : tx('replenishment.recompute', '重算');
    void message.open({ key, type: 'loading', content: dryRun ? tx('replenishment.previewing', '预览中...') : tx('replenishment.recomputing', '重算中...'), duration: 0 });
    try {
      const reply = await apiRequest<RecomputeReply>('/supply/replenishment/recompute', {
        method: 'POST',
        headers: { 'content-type': 'application/json' },
        body: JSON.stringify({ dryRun, planName: manualPlanName() }),
      });
      const found = foundText(reply ?? {});
      const head = dryRun ? tx('replenishment.previewDone', '预览') : tx('replenishment.generated', '已生成');
      void message.open({ key, type: 'success', content: `${head} - ${tx(found.key, found.def, found.values)}` });
      plans.reload();
    } catch (e) {
      void message.open({ key, type: 'error', content: tx('replenishment.failed', '{{action}} 失败: {{msg}}', { action, msg: errorMessage(e) }) });
    } finally {
      setRunning(null);
    }
  };

  const view = async (p: RestockPlan) => {
    try {
      setOpen(await apiRequest<RestockPlan>(`/supply/replenishment/plans/${encodeURIComponent(p.id)}`));
    } catch (e) {
      void message.error(errorMessage(e));
    }
  };

  const columns: ColumnsType<RestockPlan> = [
    { title: tx('replenishment.col.name', '计划名'), key: 'name', render: (_, p) => show(p.planName) },
    { title: tx('replenishment.col.status', '状态'), key: 'status', render: (_, p) => chip(p.status) },
    { title: tx('replenishment.col.qty', '推荐数量'), key: 'qty', align: 'right', render: (_, p) => show(p.recommendTotalQty) },
    { title: tx('replenishment.col.amount', '预估金额'), key: 'amount', align: 'right', render: (_, p) => planAmount(p) },
    { title: tx('replenishment.col.computedAt', '计算时间'), key: 'at', render: (_, p) => formatDateTime(p.computedAt, '-') },
    {
      title: '',
      key: 'view',
      render: (_, p) => (
        <Button size="small" type="link" onClick={() => void view(p)}>
          {tx('replenishment.view', '查看')}
        </Button>
      ),
    },
  ];
  const lineColumns: ColumnsType<RestockLine> = [
    { title: 'SKU', key: 'sku', render: (_, l) => <code>{l.skuCode || l.skuId}</code> },
    { title: tx('replenishment.line.stock', '当前库存'), key: 'stock', align: 'right', render: (_, l) => show(l.currentStock) },
    { title: tx('replenishment.line.transit', '在途'), key: 'transit', align: 'right', render: (_, l) => show(l.inTransitQty) },
    { title: tx('replenishment.line.avg', '日均销量'), key: 'avg', align: 'right', render: (_, l) => show(l.dailyAvgSales) },
    {
      title: tx('replenishment.line.days', '可售天数'),
      key: 'days',
      align: 'right',
      render: (_, l) => (l.daysOfSupply == null ? '-' : Number(l.daysOfSupply).toFixed(1)),
    },
    { title: tx('replenishment.line.qty', '推荐量'), key: 'qty', align: 'right', render: (_, l) => <b>{show(l.recommendedQty)}</b> },
    { title: tx('replenishment.line.status', '状态'), key: 'status', render: (_, l) => show(l.status) },
  ];

  return (
    <div>
      <PageHeader
        title={tx('replenishment.title', '补货管理')}
        actions={
          <Space wrap>
            <Select<string>
              style={{ minWidth: 140 }}
              aria-label={tx('replenishment.statusFilter', '状态筛选')}
              placeholder={tx('replenishment.statusFilter', '状态筛选')}
              value={status}
              onChange={setStatus}
              options={[
                { value: '', label: tx('replenishment.all', '全部') },
                ...Object.keys(kRestockStatuses).map((s) => ({ value: s, label: label(s) })),
              ]}
            />
            <Button icon={<ReloadOutlined />} onClick={plans.reload}>
              {tc('actions.refresh', '刷新')}
            </Button>
            <Button disabled={running !== null} onClick={() => void compute(true)}>
              {tx('replenishment.previewButton', '预览(dryRun)')}
            </Button>
            {/* Keeping a plan needs the purchase write scope; a preview only reads. */}
            <CanButton action="purchase.edit" type="primary" loading={running === 'run'} onClick={() => void compute(false)}>
              {tx('replenishment.runButton', '执行重算')}
            </CanButton>
          </Space>
        }
      />
      <LoadErrorBanner error={plans.error} />
      {plans.loading ? (
        <div style={{ textAlign: 'center', padding: 48 }}>
          <Spin />
        </div>
      ) : (
        <Table<RestockPlan>
          rowKey="id"
          size="middle"
          columns={columns}
          dataSource={plans.value}
          pagination={plans.value.length > 20 ? { pageSize: 20, showSizeChanger: false } : false}
          locale={{ emptyText: tx('replenishment.empty', '暂无补货计划。点击「执行重算」生成第一份。') }}
        />
      )}
      <Modal
        open={open !== null}
        title={tx('replenishment.detailTitle', '补货计划详情')}
        onCancel={() => setOpen(null)}
        width={900}
        footer={<Button onClick={() => setOpen(null)}>{tx('replenishment.close', '关闭')}</Button>}
      >
        {open && (
          <div data-testid="replenishment-detail">
            <p>
              {tx('replenishment.col.name', '计划名')}: {show(open.planName)}
            </p>
            <p>
              {tx('replenishment.col.status', '状态')}: {chip(open.status)}
            </p>
            <p>
              {tx('replenishment.col.qty', '推荐数量')}: {show(open.recommendTotalQty)}
            </p>
            <h4>{tx('replenishment.lines', '计划项')}</h4>
            <Table<RestockLine>
              rowKey="id"
              size="small"
              columns={lineColumns}
              dataSource={open.items ?? []}
              pagination={(open.items?.length ?? 0) > 50 ? { pageSize: 50, showSizeChanger: false } : false}
              locale={{ emptyText: tx('replenishment.noLines', '此计划无 SKU 项') }}
            />
          </div>
        )}
      </Modal>
    </div>
  );
}
