// "/freight": first-leg sea freight by container. Three views in turn: the containers, the freight
// orders (all or one container's), and one order's cost items and lines with its allocation over
// the lines by weight, volume or quantity.
import { DeleteOutlined, PlusOutlined, ReloadOutlined } from '@ant-design/icons';
import { Alert, Button, Card, Col, DatePicker, Form, Input, Row, Select, Space, Typography } from 'antd';
import type { Dayjs } from 'dayjs';
import { useCallback, useEffect, useMemo, useState } from 'react';
import { toRows } from '../../core/api';
import { CanButton } from '../../core/components/CanButton';
import { DataTable, type DataColumn } from '../../core/components/DataTable';
import { confirmDialog } from '../../core/components/dialogs';
import { PageHeader } from '../../core/components/PageHeader';
import { WarehousePicker } from '../../core/components/pickers';
import { StatusChip } from '../../core/components/StatusChip';
import { formatDate } from '../../core/format';
import { useFormKeys } from '../../core/hooks/useFormKeys';
import { call, freightApi, type Reply } from './fbaApi';
import {
  commandError,
  containerBody,
  costItemsBody,
  costTypeLabel,
  emptyLine,
  figure,
  kBases,
  kContainerStatuses,
  kCostTypes,
  kFreightOrderStatuses,
  lineTotals,
  linesBody,
  orderBody,
  sharePercent,
  vesselVoyage,
  volume4,
  type Basis,
  type ContainerForm,
  type CostRow,
  type FreightLine,
  type LineRow,
  type OrderForm,
} from './fbaModel';

interface Container {
  id: string;
  containerNo: string;
  vesselName?: string;
  voyageNo?: string;
  originPort?: string;
  destinationPort?: string;
  eta?: string | null;
  status?: string;
}

interface FreightOrder {
  id: string;
  orderNo?: string;
  containerId?: string | null;
  warehouseId?: string | null;
  destination?: string;
  currency?: string;
  status?: string;
}

interface CostItem {
  costType: string;
  amount?: number;
  vendor?: string;
  remark?: string;
}

interface OrderDetail {
  order: FreightOrder;
  costItems: CostItem[];
  items: FreightLine[];
  costSummary: { grandTotal?: number; items?: { costType: string; amount: number }[] };
}

interface AllocationLine {
  itemId: string;
  asin?: string;
  sku?: string;
  quantity?: number;
  weightKg?: number;
  volumeM3?: number;
  share?: number | null;
  allocatedTotal?: number | null;
  allocatedUnitCost?: number | null;
}

interface AllocationResult {
  basis: Basis;
  totalBasis?: { weight?: number; volume?: number; quantity?: number };
  costSummary?: { grandTotal?: number };
  allocations?: AllocationLine[];
  message?: string;
}

type View = { kind: 'containers' } | { kind: 'orders'; containerId: string | null } | { kind: 'detail'; orderId: string; back: string | null };

/** Runs commands one at a time: the band is cleared first and a failure shows the reply's message. */
function useCommand() {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const run = useCallback(
    async (send: () => Promise<Reply>, fallback: string): Promise<Reply | null> => {
      if (busy) return null;
      setBusy(true);
      setError(null);
      try {
        const r = await send();
        if (!r.ok) {
          setError(commandError(r.status, r.body, fallback));
          return null;
        }
        return r;
      } catch (e) {
        setError(e instanceof Error ? e.message : String(e));
        return null;
      } finally {
        setBusy(false);
      }
    },
    [busy],
  );
  return { busy, error, setError, run };
}

export function FbaFreightScreen() {
  const [view, setView] = useState<View>({ kind: 'containers' });
  if (view.kind === 'containers') return <ContainersView onOrders={(containerId) => setView({ kind: 'orders', containerId })} />;
  if (view.kind === 'orders')
    return (
      <OrdersView
        containerId={view.containerId}
        onFilter={(containerId) => setView({ kind: 'orders', containerId })}
        onBack={() => setView({ kind: 'containers' })}
        onOpen={(orderId) => setView({ kind: 'detail', orderId, back: view.containerId })}
      />
    );
  return <DetailView orderId={view.orderId} onBack={() => setView({ kind: 'orders', containerId: view.back })} />;
}

function ErrorBand({ error }: { error: string | null }) {
  return error ? <Alert type="error" showIcon role="alert" title={error} style={{ marginBottom: 12 }} /> : null;
}

/** A list read through `apiFetch`, reloaded on demand; a failure shows its status in the band. */
function useList<T>(load: () => Promise<Reply>, failText: string, deps: readonly unknown[]) {
  const [rows, setRows] = useState<T[]>([]);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const [tick, setTick] = useState(0);
  useEffect(() => {
    let live = true;
    setLoading(true);
    load().then(
      (r) => {
        if (!live) return;
        if (r.ok) {
          setRows(toRows<T>(r.body));
          setError(null);
        } else setError(`${failText}: ${r.status}`);
        setLoading(false);
      },
      (e: unknown) => {
        if (!live) return;
        setError(`${failText}: ${e instanceof Error ? e.message : String(e)}`);
        setLoading(false);
      },
    );
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [tick, ...deps]);
  const reload = useCallback(() => setTick((t) => t + 1), []);
  return { rows, loading, error, reload };
}

const kEmptyContainer: ContainerForm = { containerNo: '', vesselName: '', voyageNo: '', originPort: '', destinationPort: '', eta: '', remark: '' };

function ContainersView({ onOrders }: { onOrders: (containerId: string | null) => void }) {
  const list = useList<Container>(freightApi.containers, '加载货柜失败', []);
  const cmd = useCommand();
  const [form, setForm] = useState<ContainerForm>(kEmptyContainer);
  const [eta, setEta] = useState<Dayjs | null>(null);

  const create = async () => {
    const checked = containerBody(form);
    if (!checked.ok) {
      cmd.setError(checked.error);
      return;
    }
    if (await cmd.run(() => freightApi.createContainer(checked.value), '创建失败')) {
      setForm(kEmptyContainer);
      setEta(null);
      list.reload();
    }
  };
  const keys = useFormKeys(() => void create());

  const columns = useMemo<DataColumn<Container>[]>(() => {
    const remove = async (c: Container) => {
      const ok = await confirmDialog({ kind: 'danger', title: '删除货柜?', message: c.containerNo, confirmText: '删除' });
      if (ok && (await cmd.run(() => freightApi.deleteContainer(c.id), '删除失败'))) list.reload();
    };
    return [
      { title: '柜号', dataIndex: 'containerNo' },
      { title: '船名/航次', key: 'vessel', render: (_: unknown, c: Container) => vesselVoyage(c.vesselName, c.voyageNo) },
      { title: '起运港', dataIndex: 'originPort' },
      { title: '目的港', dataIndex: 'destinationPort' },
      { title: '状态', dataIndex: 'status', render: (v: string) => <StatusChip value={v} table={kContainerStatuses} /> },
      { title: 'ETA', dataIndex: 'eta', render: (v: string | null) => formatDate(v) },
      {
        title: '操作',
        key: 'actions',
        render: (_: unknown, c: Container) => (
          <Space>
            <Button size="small" onClick={() => onOrders(c.id)}>
              头程单
            </Button>
            <CanButton action="ship.edit" size="small" danger icon={<DeleteOutlined />} aria-label={`删除货柜 ${c.containerNo}`} disabled={cmd.busy} onClick={() => void remove(c)} />
          </Space>
        ),
      },
    ];
  }, [cmd, list, onOrders]);

  const text = (k: Exclude<keyof ContainerForm, 'eta'>, label: string, width = 140) => (
    <Form.Item label={label} style={{ marginBottom: 0 }}>
      <Input aria-label={label} value={form[k]} onChange={(e) => setForm((f) => ({ ...f, [k]: e.target.value }))} style={{ width }} />
    </Form.Item>
  );

  return (
    <>
      <PageHeader
        title="头程费用分摊"
        description="按货柜 → 头程单组织海运费 / 关税 / 杂费,并按重量·体积·数量分摊到各 ASIN,回写单位头程成本。"
        actions={
          <Space>
            <Button onClick={() => onOrders(null)}>全部头程单</Button>
            <Button icon={<ReloadOutlined />} onClick={list.reload}>
              刷新
            </Button>
          </Space>
        }
      />
      <ErrorBand error={cmd.error ?? list.error} />
      <Card size="small" title="新建货柜" style={{ marginBottom: 12 }}>
        <div ref={keys.ref} onKeyDown={keys.onKeyDown}>
          <Space wrap align="end">
            {text('containerNo', '柜号')}
            {text('vesselName', '船名')}
            {text('voyageNo', '航次', 100)}
            {text('originPort', '起运港')}
            {text('destinationPort', '目的港')}
            <Form.Item label="ETA" style={{ marginBottom: 0 }}>
              <DatePicker
                aria-label="ETA"
                value={eta}
                onChange={(d: Dayjs | null) => {
                  setEta(d);
                  setForm((f) => ({ ...f, eta: d ? d.format('YYYY-MM-DD') : '' }));
                }}
              />
            </Form.Item>
            <CanButton action="ship.edit" type="primary" icon={<PlusOutlined />} disabled={cmd.busy} loading={cmd.busy} onClick={() => void create()}>
              新建
            </CanButton>
          </Space>
        </div>
      </Card>
      <DataTable rowKey="id" loading={list.loading} dataSource={list.rows} columns={columns} pagination={false} locale={{ emptyText: '暂无货柜,请先新建。' }} />
    </>
  );
}

const kEmptyOrder: OrderForm = { orderNo: '', containerId: '', destination: '', currency: 'CNY', warehouseId: null, remark: '' };

function OrdersView({
  containerId,
  onFilter,
  onBack,
  onOpen,
}: {
  containerId: string | null;
  onFilter: (containerId: string | null) => void;
  onBack: () => void;
  onOpen: (orderId: string) => void;
}) {
  const list = useList<FreightOrder>(() => freightApi.orders(containerId), '加载头程单失败', [containerId]);
  const cmd = useCommand();
  const [form, setForm] = useState<OrderForm>(kEmptyOrder);

  const create = async () => {
    if (await cmd.run(() => freightApi.createOrder(orderBody(form, containerId)), '创建失败')) {
      setForm(kEmptyOrder);
      list.reload();
    }
  };
  const keys = useFormKeys(() => void create());

  const columns = useMemo<DataColumn<FreightOrder>[]>(() => {
    const remove = async (o: FreightOrder) => {
      const ok = await confirmDialog({ kind: 'danger', title: '删除头程单?', message: o.orderNo ?? o.id, detail: '费用明细与明细行一并删除。', confirmText: '删除' });
      if (ok && (await cmd.run(() => freightApi.deleteOrder(o.id), '删除失败'))) list.reload();
    };
    return [
      { title: '头程单号', dataIndex: 'orderNo' },
      { title: '柜号', dataIndex: 'containerId' },
      { title: '目的地', dataIndex: 'destination' },
      { title: '币种', dataIndex: 'currency' },
      { title: '状态', dataIndex: 'status', render: (v: string) => <StatusChip value={v} table={kFreightOrderStatuses} /> },
      {
        title: '操作',
        key: 'actions',
        render: (_: unknown, o: FreightOrder) => (
          <Space>
            <Button size="small" onClick={() => onOpen(o.id)}>
              明细/分摊
            </Button>
            <CanButton action="ship.edit" size="small" danger icon={<DeleteOutlined />} aria-label={`删除头程单 ${o.orderNo ?? o.id}`} disabled={cmd.busy} onClick={() => void remove(o)} />
          </Space>
        ),
      },
    ];
  }, [cmd, list, onOpen]);

  const text = (k: 'orderNo' | 'containerId' | 'destination' | 'currency', label: string, width = 160) => (
    <Form.Item label={label} style={{ marginBottom: 0 }}>
      <Input aria-label={label} value={form[k]} onChange={(e) => setForm((f) => ({ ...f, [k]: e.target.value }))} style={{ width }} />
    </Form.Item>
  );

  return (
    <>
      <PageHeader
        title="头程单"
        description="每个货柜下可建多张头程单,录入费用明细与明细行后按基准分摊。"
        actions={
          <Space>
            <Button onClick={onBack}>货柜</Button>
            <Button icon={<ReloadOutlined />} onClick={list.reload}>
              刷新
            </Button>
          </Space>
        }
      />
      <ErrorBand error={cmd.error ?? list.error} />
      <Card size="small" title="新建头程单" style={{ marginBottom: 12 }}>
        <div ref={keys.ref} onKeyDown={keys.onKeyDown}>
          <Space wrap align="end">
            {text('orderNo', '头程单号')}
            {text('containerId', '柜号 ID', 220)}
            {text('destination', '目的地')}
            {text('currency', '币种', 80)}
            <div style={{ width: 200 }}>
              <WarehousePicker label="目的仓库" value={form.warehouseId} onChange={(v) => setForm((f) => ({ ...f, warehouseId: v }))} />
            </div>
            <CanButton action="ship.edit" type="primary" icon={<PlusOutlined />} disabled={cmd.busy} loading={cmd.busy} onClick={() => void create()}>
              新建
            </CanButton>
          </Space>
        </div>
        {containerId ? (
          <Typography.Link onClick={() => onFilter(null)} style={{ display: 'inline-block', marginTop: 8 }}>
            {`清除柜号筛选(当前 ${containerId})`}
          </Typography.Link>
        ) : null}
      </Card>
      <DataTable rowKey="id" loading={list.loading} dataSource={list.rows} columns={columns} pagination={false} locale={{ emptyText: '暂无头程单。' }} />
    </>
  );
}

const toCostRows = (items: CostItem[]): CostRow[] =>
  items.map((c) => ({ costType: c.costType, amount: c.amount == null ? '' : String(c.amount), vendor: c.vendor ?? '', remark: c.remark ?? '' }));
const toLineRows = (items: FreightLine[]): LineRow[] =>
  items.map((l) => ({
    sku: l.sku ?? '',
    fnsku: l.fnsku ?? '',
    asin: l.asin ?? '',
    quantity: l.quantity == null ? '' : String(l.quantity),
    weightKg: l.weightKg == null ? '' : String(l.weightKg),
    volumeM3: l.volumeM3 == null ? '' : String(l.volumeM3),
  }));

function DetailView({ orderId, onBack }: { orderId: string; onBack: () => void }) {
  const [detail, setDetail] = useState<OrderDetail | null>(null);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [costRows, setCostRows] = useState<CostRow[]>([]);
  const [lineRows, setLineRows] = useState<LineRow[]>([]);
  const [basis, setBasis] = useState<Basis>('weight');
  const [result, setResult] = useState<AllocationResult | null>(null);
  const [allocating, setAllocating] = useState(false);
  const cmd = useCommand();

  // Loading the detail drops any allocation result on display; the editors take the saved lists.
  const load = useCallback(async () => {
    setResult(null);
    const r = await call(`/supply/freight/orders/${encodeURIComponent(orderId)}`);
    if (!r.ok) {
      setLoadError(`加载头程单详情失败: ${r.status}`);
      return;
    }
    const d = r.body as OrderDetail;
    setLoadError(null);
    setDetail(d);
    setCostRows(toCostRows(d.costItems ?? []));
    setLineRows(toLineRows(d.items ?? []));
  }, [orderId]);

  useEffect(() => {
    load().catch((e: unknown) => setLoadError(`加载头程单详情失败: ${e instanceof Error ? e.message : String(e)}`));
  }, [load]);

  const saveCosts = async () => {
    const checked = costItemsBody(costRows);
    if (!checked.ok) {
      cmd.setError(checked.error);
      return;
    }
    if (await cmd.run(() => freightApi.saveCostItems(orderId, checked.value), '保存失败')) await load();
  };
  const saveLines = async () => {
    const checked = linesBody(lineRows);
    if (!checked.ok) {
      cmd.setError(checked.error);
      return;
    }
    if (await cmd.run(() => freightApi.saveLines(orderId, checked.value), '保存失败')) await load();
  };
  const allocate = async () => {
    const label = kBases.find((b) => b.value === basis)?.label ?? basis;
    const ok = await confirmDialog({
      kind: 'destructive',
      title: '执行分摊?',
      message: `${label}把费用总额 ${figure(detail?.costSummary.grandTotal)} 分摊到各明细行`,
      detail: '分摊后的单位成本回写为对应 SKU 的头程成本。',
      confirmText: '执行分摊',
    });
    if (!ok) return;
    setAllocating(true);
    try {
      const r = await cmd.run(() => freightApi.allocate(orderId, basis), '分摊失败');
      if (!r) return;
      await load();
      const res = r.body as AllocationResult;
      setResult(res);
      if (res.message) cmd.setError(res.message);
    } finally {
      setAllocating(false);
    }
  };

  const order = detail?.order;
  const currency = order?.currency ?? 'CNY';
  const totals = lineTotals(detail?.items ?? []);

  const resultColumns = useMemo<DataColumn<AllocationLine>[]>(
    () => [
      { title: 'ASIN', dataIndex: 'asin' },
      { title: 'SKU', dataIndex: 'sku' },
      { title: '数量', dataIndex: 'quantity', align: 'right', render: (v: number) => figure(v) },
      { title: '重量kg', dataIndex: 'weightKg', align: 'right', render: (v: number) => figure(v) },
      { title: '体积m³', dataIndex: 'volumeM3', align: 'right', render: (v: number) => volume4(v) },
      { title: '占比', dataIndex: 'share', align: 'right', render: (v: number | null) => sharePercent(v) },
      { title: '分摊金额', dataIndex: 'allocatedTotal', align: 'right', render: (v: number | null) => <strong>{v == null ? '—' : figure(v)}</strong> },
      {
        title: '单位成本',
        dataIndex: 'allocatedUnitCost',
        align: 'right',
        render: (v: number | null) => <strong style={{ color: 'var(--corvex-primary, #386B5A)' }}>{v == null ? '—' : figure(v)}</strong>,
      },
    ],
    [],
  );

  // Each cell is named by its column and row; the column name is its placeholder.
  const cell = (value: string, onChange: (v: string) => void, label: string, width: number) => (
    <Input size="small" aria-label={label} placeholder={label.replace(/ \d+$/, '')} value={value} onChange={(e) => onChange(e.target.value)} style={{ width }} />
  );
  const setCost = (i: number, patch: Partial<CostRow>) => setCostRows((rows) => rows.map((r, n) => (n === i ? { ...r, ...patch } : r)));
  const setLine = (i: number, patch: Partial<LineRow>) => setLineRows((rows) => rows.map((r, n) => (n === i ? { ...r, ...patch } : r)));
  const basisLabel = kBases.find((b) => b.value === result?.basis)?.label ?? result?.basis;

  return (
    <>
      <PageHeader
        title={`头程单 ${order?.orderNo || orderId}`}
        description="录入费用明细与明细行,保存后选择分摊基准把费用总额分摊到各 ASIN。"
        actions={
          <Space>
            <Button onClick={onBack}>返回</Button>
            <Button icon={<ReloadOutlined />} onClick={() => void load()}>
              刷新
            </Button>
          </Space>
        }
      />
      <ErrorBand error={cmd.error ?? loadError} />
      <Row gutter={12} style={{ marginBottom: 12 }}>
        <Col span={8}>
          <Card size="small" title="费用总额">
            <Typography.Title level={4} style={{ margin: 0 }} aria-label="费用总额">
              {figure(detail?.costSummary.grandTotal)} {currency}
            </Typography.Title>
            {(detail?.costSummary.items ?? []).map((c) => (
              <div key={c.costType}>
                {costTypeLabel(c.costType)}: {figure(c.amount)}
              </div>
            ))}
          </Card>
        </Col>
        <Col span={8}>
          <Card size="small" title="明细行合计">
            <div>数量: {figure(totals.quantity)}</div>
            <div>重量(kg): {figure(totals.weight)}</div>
            <div>体积(m³): {volume4(totals.volume)}</div>
          </Card>
        </Col>
        <Col span={8}>
          <Card size="small" title="分摊">
            <Space>
              <Select aria-label="分摊基准" value={basis} onChange={(v: Basis) => setBasis(v)} options={kBases} style={{ width: 120 }} />
              <CanButton action="ship.act" type="primary" loading={allocating} disabled={cmd.busy} onClick={() => void allocate()}>
                执行分摊
              </CanButton>
            </Space>
          </Card>
        </Col>
      </Row>

      {result ? (
        <Card size="small" title={`分摊结果(${basisLabel})`} style={{ marginBottom: 12 }}>
          <Typography.Paragraph>
            {`总重量 ${figure(result.totalBasis?.weight)} kg · 总体积 ${volume4(result.totalBasis?.volume)} m³ · 总数量 ${figure(result.totalBasis?.quantity)} · 费用总额 ${figure(result.costSummary?.grandTotal)}`}
          </Typography.Paragraph>
          <DataTable rowKey="itemId" size="small" dataSource={result.allocations ?? []} columns={resultColumns} pagination={false} />
        </Card>
      ) : null}

      <Card
        size="small"
        title="费用明细(海运费/关税/杂费等)"
        style={{ marginBottom: 12 }}
        extra={
          <Space>
            <Button size="small" icon={<PlusOutlined />} onClick={() => setCostRows((rows) => [...rows, { costType: 'sea_freight', amount: '', vendor: '', remark: '' }])}>
              加一行
            </Button>
            <CanButton action="ship.edit" size="small" type="primary" disabled={cmd.busy} onClick={() => void saveCosts()}>
              保存费用明细
            </CanButton>
          </Space>
        }
      >
        {costRows.map((r, i) => (
          <Space key={i} style={{ display: 'flex', marginBottom: 6 }}>
            <Select
              size="small"
              aria-label={`费用类型 ${i + 1}`}
              allowClear
              value={r.costType ?? undefined}
              onChange={(v: string | undefined) => setCost(i, { costType: v ?? null })}
              options={kCostTypes}
              style={{ width: 120 }}
            />
            {cell(r.amount, (v) => setCost(i, { amount: v }), `金额 ${i + 1}`, 120)}
            {cell(r.vendor, (v) => setCost(i, { vendor: v }), `供应商 ${i + 1}`, 160)}
            {cell(r.remark, (v) => setCost(i, { remark: v }), `备注 ${i + 1}`, 200)}
            <Button size="small" aria-label={`删除费用 ${i + 1}`} icon={<DeleteOutlined />} onClick={() => setCostRows((rows) => rows.filter((_, n) => n !== i))} />
          </Space>
        ))}
      </Card>

      <Card
        size="small"
        title="明细行(SKU/ASIN 数量·重量·体积)"
        extra={
          <Space>
            <Button size="small" icon={<PlusOutlined />} onClick={() => setLineRows((rows) => [...rows, emptyLine()])}>
              加一行
            </Button>
            <CanButton action="ship.edit" size="small" type="primary" disabled={cmd.busy} onClick={() => void saveLines()}>
              保存明细行
            </CanButton>
          </Space>
        }
      >
        {lineRows.map((r, i) => (
          <Space key={i} style={{ display: 'flex', marginBottom: 6 }}>
            {cell(r.sku, (v) => setLine(i, { sku: v }), `SKU ${i + 1}`, 140)}
            {cell(r.fnsku, (v) => setLine(i, { fnsku: v }), `FNSKU ${i + 1}`, 120)}
            {cell(r.asin, (v) => setLine(i, { asin: v }), `ASIN ${i + 1}`, 120)}
            {cell(r.quantity, (v) => setLine(i, { quantity: v }), `数量 ${i + 1}`, 80)}
            {cell(r.weightKg, (v) => setLine(i, { weightKg: v }), `重量kg ${i + 1}`, 90)}
            {cell(r.volumeM3, (v) => setLine(i, { volumeM3: v }), `体积m³ ${i + 1}`, 90)}
            <Button size="small" aria-label={`删除明细行 ${i + 1}`} icon={<DeleteOutlined />} onClick={() => setLineRows((rows) => rows.filter((_, n) => n !== i))} />
          </Space>
        ))}
      </Card>
    </>
  );
}
