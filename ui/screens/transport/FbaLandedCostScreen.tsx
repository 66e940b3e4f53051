// "/fba-inbound/landed-cost": spreads a shipment's freight, duties and sundries over its units; the
// server writes the unit cost back to each SKU as its landed cost. Lists the allocations made.
import { Alert, Card, Form, Input, Space } from 'antd';
import { useMemo, useState } from 'react';
import { CanButton } from '../../core/components/CanButton';
import { DataTable, type DataColumn } from '../../core/components/DataTable';
import { confirmDialog } from '../../core/components/dialogs';
import { PageHeader } from '../../core/components/PageHeader';
import { formatDateTime } from '../../core/format';
import { useFormKeys } from '../../core/hooks/useFormKeys';
import { useLoaded } from '../../core/hooks/useLoaded';
import { toRows } from '../../core/api';
import { fbaApi } from './fbaApi';
import { allocationBody, commandError, figure, type AllocationForm } from './fbaModel';

interface AllocationRecord {
  id: string;
  shipmentId: string;
  shipmentName?: string;
  totalCost?: number;
  freight?: number;
  customs?: number;
  misc?: number;
  currency?: string;
  allocatedItems?: number;
  allocatedUnits?: number;
  allocatedBy?: string | null;
  allocatedAt?: string;
}

async function loadAllocations(): Promise<AllocationRecord[]> {
  const r = await fbaApi.allocations();
  if (!r.ok) throw new Error(`加载失败: ${r.status}`);
  return toRows<AllocationRecord>(r.body);
}

const kEmptyForm: AllocationForm = { shipmentId: '', freight: '', customs: '', misc: '' };

export function FbaLandedCostScreen() {
  const list = useLoaded(loadAllocations, []);
  const [form, setForm] = useState<AllocationForm>(kEmptyForm);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const allocate = async () => {
    if (busy) return;
    const checked = allocationBody(form);
    if (!checked.ok) {
      setError(checked.error);
      return;
    }
    setError(null);
    const b = checked.value;
    const ok = await confirmDialog({
      kind: 'destructive',
      title: '分摊头程成本?',
      message: `货件 ${b.shipmentId}: 运费 ${figure(b.freight)} · 关税 ${figure(b.customs)} · 杂费 ${figure(b.misc)}`,
      detail: '金额计入货件总成本,并回写各 SKU 的单位头程成本。',
      confirmText: '分摊',
    });
    if (!ok) return;
    setBusy(true);
    try {
      const r = await fbaApi.allocate(b);
      if (!r.ok) {
        setError(commandError(r.status, r.body, '分摊失败'));
        return;
      }
      setForm(kEmptyForm);
      list.reload();
    } catch (e) {
      setError(e instanceof Error ? e.message : String(e));
    } finally {
      setBusy(false);
    }
  };
  const keys = useFormKeys(() => void allocate());

  const columns = useMemo<DataColumn<AllocationRecord>[]>(
    () => [
      { title: '货件 ID', dataIndex: 'shipmentId' },
      { title: '总成本', dataIndex: 'totalCost', align: 'right', render: (v: number) => <strong>{figure(v)}</strong> },
      { title: '运费', dataIndex: 'freight', align: 'right', render: (v: number) => figure(v) },
      { title: '关税', dataIndex: 'customs', align: 'right', render: (v: number) => figure(v) },
      { title: '杂费', dataIndex: 'misc', align: 'right', render: (v: number) => figure(v) },
      { title: 'SKU 数', dataIndex: 'allocatedItems', align: 'right', render: (v: number) => figure(v) },
      { title: '总件数', dataIndex: 'allocatedUnits', align: 'right', render: (v: number) => figure(v) },
      { title: '分摊人', dataIndex: 'allocatedBy', render: (v: string | null) => v || '—' },
      { title: '分摊时间', dataIndex: 'allocatedAt', render: (v: string) => formatDateTime(v) },
    ],
    [],
  );

  const field = (k: keyof AllocationForm, label: string) => (
    <Form.Item label={label} style={{ marginBottom: 0 }}>
      <Input aria-label={label} value={form[k]} inputMode={k === 'shipmentId' ? undefined : 'decimal'} onChange={(e) => setForm((f) => ({ ...f, [k]: e.target.value }))} style={{ width: k === 'shipmentId' ? 240 : 120 }} />
    </Form.Item>
  );

  const shownError = error ?? list.error;
  return (
    <>
      <PageHeader title="头程分摊" description="把 FBA 货件的运费 / 关税 / 杂费按件分摊到各 SKU,回写单位头程成本(landed_cost)。" />
      {shownError ? <Alert type="error" showIcon role="alert" title={shownError} style={{ marginBottom: 12 }} /> : null}
      <Card size="small" title="新建分摊" style={{ marginBottom: 12 }}>
        <div ref={keys.ref} onKeyDown={keys.onKeyDown}>
          <Space wrap align="end">
            {field('shipmentId', '货件 ID')}
            {field('freight', '运费')}
            {field('customs', '关税')}
            {field('misc', '杂费')}
            <CanButton action="ship.act" type="primary" loading={busy} disabled={busy} onClick={() => void allocate()}>
              分摊
            </CanButton>
          </Space>
        </div>
      </Card>
      <DataTable rowKey="id" loading={list.loading} dataSource={list.value} columns={columns} pagination={false} locale={{ emptyText: '暂无分摊记录。' }} />
    </>
  );
}
