// "/purchase/plans/:id": a plan's header, its lines with what is allocated, the warehouse
// allocations and the purchase orders generated from it.
import { ArrowLeftOutlined, DeleteOutlined, ReloadOutlined } from '@ant-design/icons';
import { Alert, App as AntApp, Button, Descriptions, Form, Input, Space, Spin, Tabs, Tag } from 'antd';
import type { ColumnsType } from 'antd/es/table';
import { useState } from 'react';
import { useNavigate, useParams } from 'react-router';
import { CanButton } from '../../core/components/CanButton';
import { DataTable } from '../../core/components/DataTable';
import { confirmDialog } from '../../core/components/dialogs';
import { FormDialog } from '../../core/components/FormDialog';
import { PageHeader } from '../../core/components/PageHeader';
import { WarehousePicker } from '../../core/components/pickers';
import { chipStyle, StatusChip } from '../../core/components/StatusChip';
import { useLoaded } from '../../core/hooks/useLoaded';
import { usePurchaseTexts } from '../purchase/texts';
import { PlanRequestError, plansApi } from './plansApi';
import { allocatedOf, allocationColour, kPlanStatuses, kPlansNs, withAllocation, withoutAllocation, type Allocation, type Plan, type PlanLine, type PlanOrderRef } from './plansModel';

const short = (v: string | undefined, id: string | undefined) => v || (id ?? '').slice(0, 8);

export function PurchasePlanDetailScreen() {
  const { tx, tc } = usePurchaseTexts();
  const { message } = AntApp.useApp();
  const navigate = useNavigate();
  const planId = useParams().id ?? '';
  const loaded = useLoaded<Plan | null>(() => plansApi.detail(planId), null, [planId]);
  const plan = loaded.value;
  const [allocating, setAllocating] = useState<PlanLine | null>(null);
  const [busy, setBusy] = useState(false);
  const allocations = plan?.warehouseMaterials ?? [];

  const write = async (materials: Record<string, unknown>[], ok: string, failed: (e: unknown) => string): Promise<boolean> => {
    setBusy(true);
    try {
      await plansApi.allocate(planId, materials);
      void message.success(ok);
      loaded.reload();
      return true;
    } catch (e) {
      void message.error(failed(e));
      return false;
    } finally {
      setBusy(false);
    }
  };

  const removeAllocation = async (index: number) => {
    const yes = await confirmDialog({
      kind: 'danger',
      title: tx('purchasePlans.removeAllocTitle', '删除该备货分配?'),
      message: tx('purchasePlans.removeAllocMessage', '确认删除该仓库分配?'),
      confirmText: tc('actions.delete', '删除'),
    });
    if (!yes) return;
    await write(withoutAllocation(allocations, index), tx('purchasePlans.removed', '已删除'), (e) =>
      tx('purchasePlans.removeFailed', '删除失败: ') + (e instanceof PlanRequestError ? `${e.status} ${e.text}` : String(e)),
    );
  };

  const lineColumns: ColumnsType<PlanLine> = [
    { title: 'SKU', key: 'sku', render: (_, l) => short(l.skuCode, l.skuId) },
    { title: tx('purchasePlans.col.skuName', '名称'), dataIndex: 'skuName', render: (v?: string) => v || '-' },
    { title: tx('purchasePlans.col.planned', '计划数量'), dataIndex: 'totalQty' },
    {
      title: tx('purchasePlans.col.allocated', '已分配'),
      key: 'allocated',
      render: (_, l) => {
        const sum = allocatedOf(l.skuId, allocations);
        const colour = allocationColour(sum, Number(l.totalQty) || 0);
        return (
          <Tag data-allocated={colour} style={chipStyle(colour)}>
            {sum}
          </Tag>
        );
      },
    },
    { title: tx('purchasePlans.field.unitPrice', '预估单价'), dataIndex: 'unitPrice', render: (v?: number | null) => (v == null ? '-' : v) },
    { title: tx('purchasePlans.field.notes', '备注'), dataIndex: 'notes', render: (v?: string | null) => v || '-' },
    {
      title: tc('columns.actions', '操作'),
      key: 'actions',
      render: (_, l) => (
        <CanButton action="purchase.edit" size="small" onClick={() => setAllocating(l)}>
          {tx('purchasePlans.allocate', '分配仓库')}
        </CanButton>
      ),
    },
  ];

  const allocationColumns: ColumnsType<Allocation & { index: number }> = [
    { title: 'SKU', key: 'sku', render: (_, a) => short(a.skuCode, a.skuId) },
    { title: tx('purchasePlans.col.warehouse', '目标仓库'), key: 'wh', render: (_, a) => short(a.warehouseName, a.warehouseId) },
    { title: tx('purchasePlans.col.allocQty', '分配数量'), dataIndex: 'qty' },
    {
      title: tc('columns.actions', '操作'),
      key: 'actions',
      render: (_, a) => (
        <CanButton action="purchase.edit" size="small" type="text" danger disabled={busy} icon={<DeleteOutlined />} aria-label={tc('actions.delete', '删除')} onClick={() => void removeAllocation(a.index)} />
      ),
    },
  ];

  const orderColumns: ColumnsType<PlanOrderRef> = [
    { title: tx('purchasePlans.col.poNumber', '采购单号'), dataIndex: 'poNumber', render: (v: string | undefined, o) => v || o.id.slice(0, 8) },
    { title: tx('purchasePlans.col.status', '状态'), dataIndex: 'status' },
    { title: tx('purchasePlans.col.totalAmount', '预估金额'), key: 'amount', render: (_, o) => `${Number(o.totalAmount ?? 0).toFixed(2)} ${o.currencyCode ?? ''}` },
  ];

  const title = tx('purchasePlans.detailTitle', '采购计划详情') + (plan?.planNo ? ' · ' + plan.planNo : '');
  return (
    <div>
      <PageHeader
        title={
          <Space>
            <Button type="text" icon={<ArrowLeftOutlined />} aria-label={tc('actions.back', '返回')} onClick={() => navigate('/purchase/plans')} />
            <span>{title}</span>
            {plan ? <StatusChip value={plan.status} table={kPlanStatuses} ns={kPlansNs} /> : null}
          </Space>
        }
        actions={
          <Button icon={<ReloadOutlined />} onClick={loaded.reload}>
            {tc('actions.refresh', '刷新')}
          </Button>
        }
      />
      {loaded.error ? <Alert type="error" showIcon role="alert" style={{ marginBottom: 12 }} message={'load failed: ' + loaded.error} /> : null}
      {!plan && loaded.loading ? <Spin /> : null}
      {plan ? (
        <>
          <Descriptions size="small" column={3} style={{ marginBottom: 12 }}>
            <Descriptions.Item label={tx('purchasePlans.field.name', '计划名称')}>{plan.planName || '-'}</Descriptions.Item>
            <Descriptions.Item label={tx('purchasePlans.field.currency', '币种')}>{plan.currency || 'CNY'}</Descriptions.Item>
            <Descriptions.Item label={tx('purchasePlans.field.expectedDate', '期望日期')}>{plan.expectedDeliveryDate ? plan.expectedDeliveryDate.slice(0, 10) : '-'}</Descriptions.Item>
            <Descriptions.Item label={tx('purchasePlans.col.totalQuantity', '总数量')}>{plan.totalQuantity ?? 0}</Descriptions.Item>
            <Descriptions.Item label={tx('purchasePlans.field.notes', '备注')}>{plan.notes || '-'}</Descriptions.Item>
          </Descriptions>
          <Tabs
            items={[
              {
                key: 'lines',
                label: tx('purchasePlans.lines', '计划明细'),
                children: <DataTable<PlanLine> rowKey={(l) => l.id ?? l.skuId} size="small" columns={lineColumns} dataSource={plan.items ?? []} pagination={false} locale={{ emptyText: tx('purchasePlans.noLines', '暂无明细') }} />,
              },
              {
                key: 'allocations',
                label: tx('purchasePlans.allocations', '仓库分配'),
                children: (
                  <DataTable<Allocation & { index: number }>
                    rowKey={(a) => String(a.index)}
                    size="small"
                    columns={allocationColumns}
                    dataSource={allocations.map((a, index) => ({ ...a, index }))}
                    pagination={false}
                    locale={{ emptyText: tx('purchasePlans.noAllocations', '暂无仓库分配') }}
                  />
                ),
              },
              {
                key: 'orders',
                label: tx('purchasePlans.orders', '采购单'),
                children: <DataTable<PlanOrderRef> rowKey="id" size="small" columns={orderColumns} dataSource={plan.purchaseOrders ?? []} pagination={false} locale={{ emptyText: tx('purchasePlans.noOrders', '尚未生成采购单') }} />,
              },
            ]}
          />
        </>
      ) : null}
      {allocating ? (
        <AllocateDialog
          line={allocating}
          busy={busy}
          onCancel={() => setAllocating(null)}
          onSave={async (warehouseId, qty) => {
            const materials = withAllocation(allocations, { warehouseId, skuId: allocating.skuId, qty });
            if (!materials) {
              void message.error(tx('purchasePlans.needWarehouse', '请选择仓库并填写数量'));
              return;
            }
            const ok = await write(materials, tx('purchasePlans.allocated', '已分配到仓库'), (e) =>
              tx('purchasePlans.allocateFailed', '分配失败') + ': ' + (e instanceof PlanRequestError ? `${e.status} ${e.text}` : String(e)),
            );
            if (ok) setAllocating(null);
          }}
        />
      ) : null}
    </div>
  );
}

function AllocateDialog({ line, busy, onCancel, onSave }: { line: PlanLine; busy: boolean; onCancel: () => void; onSave: (warehouseId: string | null, qty: string) => void }) {
  const { tx, tc } = usePurchaseTexts();
  const [warehouseId, setWarehouseId] = useState<string | null>(null);
  return (
    <FormDialog
      title={tx('purchasePlans.allocateTitle', '分配到仓库') + ' · ' + short(line.skuCode, line.skuId)}
      okText={tx('purchasePlans.allocateOk', '确认分配')}
      cancelText={tc('actions.cancel', '取消')}
      busy={busy}
      initialValues={{ qty: '' }}
      onSubmit={(v) => onSave(warehouseId, String(v.qty ?? ''))}
      onCancel={onCancel}
    >
      <WarehousePicker isRequired value={warehouseId} onChange={(id) => setWarehouseId(id)} />
      <Form.Item name="qty" label={tx('purchasePlans.col.allocQty', '分配数量')} required>
        <Input inputMode="decimal" aria-label={tx('purchasePlans.col.allocQty', '分配数量')} />
      </Form.Item>
    </FormDialog>
  );
}

