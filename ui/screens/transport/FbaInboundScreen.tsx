// "/fba-inbound": inbound plans to Amazon fulfilment centres, filtered by status, each opened in a
// detail dialog with its shipments; a shipment is added there with its boxes and items.
import { DeleteOutlined, PlusOutlined } from '@ant-design/icons';
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { App as AntApp, Button, Descriptions, Form, Input, InputNumber, Modal, Select, Space, Typography } from 'antd';
import { useMemo, useRef, useState } from 'react';
import { CanButton } from '../../core/components/CanButton';
import { DataTable, type DataColumn } from '../../core/components/DataTable';
import { FormDialog } from '../../core/components/FormDialog';
import { PageHeader } from '../../core/components/PageHeader';
import { CarrierPicker, SkuPicker, WarehousePicker } from '../../core/components/pickers';
import { StatusChip } from '../../core/components/StatusChip';
import { formatDate, formatDateTime } from '../../core/format';
import { errorMessage } from '../../core/hooks/useAction';
import { LoadErrorBanner } from '../../core/hooks/usePagedList';
import { fbaPlanApi, type FbaPlan, type FbaShipment } from './fbaApi';
import { kFbaNs, kFbaPlanStatuses, kFbaShipmentStatuses, sendShipment, shipmentPlan, type ShipmentDraft, type ShipmentProgress } from './fbaModel';
import { useFbaTexts, type Tf } from './fbaTexts';

const dash = (v: string) => (v === '—' ? '-' : v);

export function FbaInboundScreen() {
  const { tf } = useFbaTexts();
  const { message } = AntApp.useApp();
  const queryClient = useQueryClient();
  const [status, setStatus] = useState<string>('');
  const [creating, setCreating] = useState(false);
  const [busy, setBusy] = useState(false);
  const [detailId, setDetailId] = useState<string | null>(null);
  const query = useQuery({ queryKey: ['fba-plans', status], queryFn: () => fbaPlanApi.list(status || null) });

  const create = async (values: Record<string, unknown>) => {
    const planName = String(values.planName ?? '').trim();
    if (!planName) {
      void message.error(tf('fbaPlan.nameRequired', '请输入计划名'));
      return;
    }
    const key = 'fba-plan-create';
    setBusy(true);
    void message.open({ key, type: 'loading', content: tf('fbaPlan.creating', '创建中...'), duration: 0 });
    try {
      await fbaPlanApi.create({
        planName,
        destinationWarehouseCode: String(values.destinationWarehouseCode ?? '').trim(),
        notes: String(values.notes ?? '').trim(),
      });
      void message.open({ key, type: 'success', content: tf('fbaPlan.created', '已创建') });
      setCreating(false);
      await queryClient.invalidateQueries({ queryKey: ['fba-plans'] });
    } catch (e) {
      void message.open({ key, type: 'error', content: tf('fbaPlan.failed', '失败: {{msg}}', { msg: errorMessage(e) }) });
    } finally {
      setBusy(false);
    }
  };

  const columns = useMemo<DataColumn<FbaPlan>[]>(
    () => [
      { title: tf('fbaPlan.col.name', '计划名'), dataIndex: 'planName' },
      { title: tf('fbaPlan.col.status', '状态'), dataIndex: 'planStatus', render: (v: string) => <StatusChip value={v} table={kFbaPlanStatuses} ns={kFbaNs} /> },
      { title: tf('fbaPlan.col.destination', '目标仓库'), dataIndex: 'destinationWarehouseCode' },
      { title: 'Amazon Plan ID', dataIndex: 'amazonPlanId' },
      { title: tf('fbaPlan.col.createdAt', '创建时间'), dataIndex: 'createdAt', render: (v: string) => formatDateTime(v) },
      {
        title: tf('fbaPlan.col.actions', '操作'),
        key: 'actions',
        render: (_: unknown, p: FbaPlan) => (
          <Button size="small" onClick={() => setDetailId(p.id)}>
            {tf('fbaPlan.detail', '详情')}
          </Button>
        ),
      },
    ],
    [tf],
  );

  return (
    <>
      <PageHeader
        title={tf('fbaPlan.title', 'FBA 头程')}
        actions={
          <Space>
            <Select
              aria-label={tf('fbaPlan.col.status', '状态')}
              placeholder={tf('fbaPlan.col.status', '状态')}
              style={{ width: 140 }}
              value={status}
              onChange={(v: string) => setStatus(v)}
              options={[
                { value: '', label: tf('fbaPlan.all', '全部') },
                ...Object.entries(kFbaPlanStatuses).map(([value, d]) => ({ value, label: tf(d.labelKey ?? value, d.label) })),
              ]}
            />
            <CanButton action="ship.edit" type="primary" icon={<PlusOutlined />} onClick={() => setCreating(true)}>
              {tf('fbaPlan.create', '新建头程计划')}
            </CanButton>
          </Space>
        }
      />
      <LoadErrorBanner error={query.error ? errorMessage(query.error) : null} />
      <DataTable rowKey="id" loading={query.isLoading} dataSource={query.data ?? []} columns={columns} pagination={false} />
      {creating ? (
        <FormDialog
          title={tf('fbaPlan.createTitle', '新建 FBA 头程计划')}
          okText={tf('fbaPlan.ok', '创建')}
          cancelText={tf('fbaPlan.cancel', '取消')}
          busy={busy}
          onSubmit={(v) => void create(v)}
          onCancel={() => setCreating(false)}
        >
          <Form.Item name="planName" label={tf('fbaPlan.field.name', '计划名 *')}>
            <Input maxLength={200} />
          </Form.Item>
          <Form.Item name="destinationWarehouseCode" label={tf('fbaPlan.field.destination', '目标 FBA 仓库代码(如 FBA15D1N1)')}>
            <Input maxLength={64} />
          </Form.Item>
          <Form.Item name="notes" label={tf('fbaPlan.field.notes', '备注')}>
            <Input.TextArea rows={3} maxLength={2000} />
          </Form.Item>
        </FormDialog>
      ) : null}
      {detailId ? <PlanDetail id={detailId} tf={tf} onClose={() => setDetailId(null)} /> : null}
    </>
  );
}

function PlanDetail({ id, tf, onClose }: { id: string; tf: Tf; onClose: () => void }) {
  const queryClient = useQueryClient();
  const query = useQuery({ queryKey: ['fba-plans', 'detail', id], queryFn: () => fbaPlanApi.get(id) });
  const [adding, setAdding] = useState(false);
  const plan = query.data;
  const columns = useMemo<DataColumn<FbaShipment>[]>(
    () => [
      { title: tf('fbaPlan.ship.name', '运单名'), dataIndex: 'shipmentName' },
      { title: tf('fbaPlan.ship.id', '货件 ID'), dataIndex: 'id', render: (v: string) => <Typography.Text copyable>{v}</Typography.Text> },
      { title: tf('fbaPlan.ship.carrier', '承运商'), dataIndex: 'carrierId', render: (v: string | null) => v || '-' },
      { title: tf('fbaPlan.ship.status', '状态'), dataIndex: 'shipStatus', render: (v: string) => <StatusChip value={v} table={kFbaShipmentStatuses} /> },
      { title: tf('fbaPlan.ship.expected', '预计到达'), dataIndex: 'expectedArrival', render: (v: string | null) => dash(formatDate(v)) },
      { title: tf('fbaPlan.ship.actual', '实际到达'), dataIndex: 'actualArrival', render: (v: string | null) => dash(formatDate(v)) },
    ],
    [tf],
  );
  return (
    <Modal open title={tf('fbaPlan.detailTitle', '头程计划详情')} width={960} footer={null} onCancel={onClose}>
      <LoadErrorBanner error={query.error ? errorMessage(query.error) : null} />
      {plan ? (
        <>
          <Descriptions size="small" column={2} bordered>
            <Descriptions.Item label={tf('fbaPlan.col.name', '计划名')}>{plan.planName}</Descriptions.Item>
            <Descriptions.Item label={tf('fbaPlan.col.status', '状态')}>
              <StatusChip value={plan.planStatus} table={kFbaPlanStatuses} ns={kFbaNs} />
            </Descriptions.Item>
            <Descriptions.Item label={tf('fbaPlan.col.destination', '目标仓库')}>{plan.destinationWarehouseCode || '-'}</Descriptions.Item>
            <Descriptions.Item label="Amazon Plan ID">{plan.amazonPlanId || '-'}</Descriptions.Item>
          </Descriptions>
          <Space style={{ margin: '16px 0 8px', width: '100%', justifyContent: 'space-between' }}>
            <Typography.Title level={5} style={{ margin: 0 }}>
              {tf('fbaPlan.shipments', '运单')}
            </Typography.Title>
            <CanButton action="ship.edit" icon={<PlusOutlined />} onClick={() => setAdding(true)}>
              {tf('fbaPlan.newShipment', '新建运单')}
            </CanButton>
          </Space>
          {(plan.shipments ?? []).length === 0 ? (
            <Typography.Paragraph type="secondary">{tf('fbaPlan.noShipments', '此计划无运单。新建运单需在详情页内操作。')}</Typography.Paragraph>
          ) : (
            <DataTable rowKey="id" size="small" dataSource={plan.shipments ?? []} columns={columns} pagination={false} />
          )}
        </>
      ) : null}
      {adding ? (
        <ShipmentDialog
          planId={id}
          tf={tf}
          // Closed after a failure part-way, the shipment made so far is listed too.
          onCancel={() => {
            setAdding(false);
            void queryClient.invalidateQueries({ queryKey: ['fba-plans', 'detail', id] });
          }}
          onSaved={() => {
            setAdding(false);
            void queryClient.invalidateQueries({ queryKey: ['fba-plans', 'detail', id] });
          }}
        />
      ) : null}
    </Modal>
  );
}

interface BoxRow {
  key: number;
  boxNo: string;
  weightKg: number | null;
}
interface ItemRow {
  key: number;
  skuId: string | null;
  quantity: number | null;
}

/** A new shipment of the plan with its boxes and items, sent one after another. */
function ShipmentDialog({ planId, tf, onCancel, onSaved }: { planId: string; tf: Tf; onCancel: () => void; onSaved: () => void }) {
  const { message } = AntApp.useApp();
  const [warehouseId, setWarehouseId] = useState<string | null>(null);
  const [carrierId, setCarrierId] = useState<string | null>(null);
  const [boxes, setBoxes] = useState<BoxRow[]>([]);
  const [items, setItems] = useState<ItemRow[]>([{ key: 1, skuId: null, quantity: null }]);
  const [busy, setBusy] = useState(false);
  const [next, setNext] = useState(2);
  const [error, setError] = useState<string | null>(null);
  const progress = useRef<ShipmentProgress>({ shipmentId: null, boxes: 0, items: 0 });

  const submit = async (values: Record<string, unknown>) => {
    const draft: ShipmentDraft = {
      shipmentName: String(values.shipmentName ?? ''),
      warehouseId,
      carrierId,
      boxes: boxes.map((b) => ({ boxNo: b.boxNo, weightKg: b.weightKg })),
      items: items.map((i) => ({ skuId: i.skuId, quantity: i.quantity })),
    };
    const planned = shipmentPlan(planId, draft);
    if (!planned.ok) {
      setError(planned.error);
      return;
    }
    setBusy(true);
    setError(null);
    // A save repeated after a failure goes on where the last one stopped: the shipment and the rows
    // already made are not made twice.
    try {
      await sendShipment(planned.value, progress.current, fbaPlanApi);
      void message.success(tf('fbaPlan.shipmentSaved', '运单已创建'));
      onSaved();
    } catch (e) {
      setError(errorMessage(e));
    } finally {
      setBusy(false);
    }
  };

  // Once the shipment is made, rows are only added: removing one would shift what a retry sends.
  const started = progress.current.shipmentId != null;

  const key = () => {
    setNext((n) => n + 1);
    return next;
  };

  return (
    <FormDialog
      title={tf('fbaPlan.newShipment', '新建运单')}
      okText={tf('fbaPlan.ok', '创建')}
      cancelText={tf('fbaPlan.cancel', '取消')}
      busy={busy}
      width={760}
      onSubmit={(v) => void submit(v)}
      onCancel={onCancel}
    >
      <LoadErrorBanner error={error} />
      <Form.Item name="shipmentName" label={tf('fbaPlan.ship.nameField', '运单名 *')}>
        <Input maxLength={200} />
      </Form.Item>
      <WarehousePicker label={tf('fbaPlan.ship.warehouse', '发货仓库')} value={warehouseId} onChange={(v) => setWarehouseId(v)} />
      <CarrierPicker label={tf('fbaPlan.ship.carrier', '承运商')} value={carrierId} onChange={(v) => setCarrierId(v)} />
      <Typography.Title level={5}>{tf('fbaPlan.ship.boxes', '箱子')}</Typography.Title>
      {boxes.map((b, n) => (
        <Space key={b.key} style={{ display: 'flex', marginBottom: 8 }}>
          <Input
            aria-label={tf('fbaPlan.ship.boxNoN', '箱号 {{n}}', { n: n + 1 })}
            placeholder={tf('fbaPlan.ship.boxNo', '箱号')}
            value={b.boxNo}
            onChange={(e) => setBoxes((rows) => rows.map((r) => (r.key === b.key ? { ...r, boxNo: e.target.value } : r)))}
          />
          <InputNumber
            aria-label={tf('fbaPlan.ship.boxWeightN', '箱重 kg {{n}}', { n: n + 1 })}
            placeholder={tf('fbaPlan.ship.boxWeight', '重量 kg')}
            min={0}
            value={b.weightKg}
            onChange={(v) => setBoxes((rows) => rows.map((r) => (r.key === b.key ? { ...r, weightKg: v } : r)))}
          />
          <Button aria-label={tf('fbaPlan.ship.removeBox', '删除箱子')} icon={<DeleteOutlined />} disabled={started} onClick={() => setBoxes((rows) => rows.filter((r) => r.key !== b.key))} />
        </Space>
      ))}
      <Button size="small" icon={<PlusOutlined />} onClick={() => setBoxes((rows) => [...rows, { key: key(), boxNo: '', weightKg: null }])}>
        {tf('fbaPlan.ship.addBox', '加一箱')}
      </Button>
      <Typography.Title level={5} style={{ marginTop: 16 }}>
        {tf('fbaPlan.ship.items', '明细')}
      </Typography.Title>
      {items.map((i, n) => (
        <Space key={i.key} align="start" style={{ display: 'flex', marginBottom: 8 }}>
          <div style={{ width: 380 }}>
            <SkuPicker
              label={undefined}
              placeholder={tf('fbaPlan.ship.skuN', 'SKU {{n}}', { n: n + 1 })}
              value={i.skuId}
              onChange={(v) => setItems((rows) => rows.map((r) => (r.key === i.key ? { ...r, skuId: v } : r)))}
            />
          </div>
          <InputNumber
            aria-label={tf('fbaPlan.ship.qtyN', '数量 {{n}}', { n: n + 1 })}
            placeholder={tf('fbaPlan.ship.qty', '数量')}
            min={1}
            precision={0}
            value={i.quantity}
            onChange={(v) => setItems((rows) => rows.map((r) => (r.key === i.key ? { ...r, quantity: v } : r)))}
          />
          <Button aria-label={tf('fbaPlan.ship.removeItem', '删除明细')} icon={<DeleteOutlined />} disabled={started} onClick={() => setItems((rows) => rows.filter((r) => r.key !== i.key))} />
        </Space>
      ))}
      <Button size="small" icon={<PlusOutlined />} onClick={() => setItems((rows) => [...rows, { key: key(), skuId: null, quantity: null }])}>
        {tf('fbaPlan.ship.addItem', '加一行')}
      </Button>
    </FormDialog>
  );
}
