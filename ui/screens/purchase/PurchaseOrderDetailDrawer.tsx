// The lines of one order, read fresh, each with the four drawers of what happened to it.
import { useQuery } from '@tanstack/react-query';
import { Alert, Button, Drawer, Space, Spin } from 'antd';
import { useState } from 'react';
import { DataTable, type DataColumn } from '../../core/components/DataTable';
import { errorMessage } from '../../core/hooks/useAction';
import { purchaseOrderApi } from './PurchaseOrdersApi';
import { lineCode, lineReceived, orderLabel, type PurchaseOrder, type PurchaseOrderLine } from './PurchaseOrdersModel';
import { ArrivalDrawer, AssemblyDrawer, ChangesDrawer, LogisticsDrawer, type RecordKind } from './PurchaseOrderDetailRecords';
import { usePurchaseTexts } from './texts';

export function PurchaseOrderDetailDrawer({ order, onClose }: { order: PurchaseOrder; onClose: () => void }) {
  const { tx, tc } = usePurchaseTexts();
  const query = useQuery({ queryKey: ['purchase-orders', 'one', order.id], queryFn: () => purchaseOrderApi.get(order.id) });
  const [open, setOpen] = useState<{ kind: RecordKind; line: PurchaseOrderLine } | null>(null);
  const loaded = query.data;

  const columns: DataColumn<PurchaseOrderLine>[] = [
    { title: 'SKU', key: 'sku', render: (_, l) => lineCode(l) },
    { title: tx('poList.detail.qty', '数量'), key: 'qty', render: (_, l) => l.quantity },
    { title: tx('poList.detail.price', '单价'), key: 'price', render: (_, l) => l.unitPrice },
    { title: tx('poList.detail.received', '已收'), key: 'received', render: (_, l) => lineReceived(l) },
    {
      title: tc('columns.actions', '操作'),
      key: 'records',
      render: (_, l) => (
        <Space size={2} wrap>
          <Button size="small" onClick={() => setOpen({ kind: 'arrival', line: l })}>
            {tx('poList.detail.arrival', '到货')}
          </Button>
          <Button size="small" onClick={() => setOpen({ kind: 'logistics', line: l })}>
            {tx('poList.detail.logistics', '物流')}
          </Button>
          <Button size="small" onClick={() => setOpen({ kind: 'changes', line: l })}>
            {tx('poList.detail.changes', '变更')}
          </Button>
          <Button size="small" onClick={() => setOpen({ kind: 'assembly', line: l })}>
            {tx('poList.detail.assembly', '组装')}
          </Button>
        </Space>
      ),
    },
  ];

  const close = () => setOpen(null);
  return (
    <Drawer open size={760} title={`${tx('poList.detail.title', '采购单明细')} · ${orderLabel(loaded ?? order)}`} onClose={onClose}>
      {query.error ? <Alert type="error" showIcon title={errorMessage(query.error)} /> : null}
      {query.isLoading ? <Spin /> : null}
      {loaded && (loaded.items ?? []).length === 0 ? <div>{tx('poList.noLines', '该采购单无明细行')}</div> : null}
      {loaded && (loaded.items ?? []).length > 0 ? (
        <DataTable<PurchaseOrderLine> rowKey="id" size="small" aria-label={tx('poList.detail.title', '采购单明细')} columns={columns} dataSource={loaded.items ?? []} pagination={false} />
      ) : null}
      {open?.kind === 'arrival' ? <ArrivalDrawer line={open.line} onClose={close} /> : null}
      {open?.kind === 'logistics' ? <LogisticsDrawer line={open.line} onClose={close} /> : null}
      {open?.kind === 'changes' ? <ChangesDrawer orderId={order.id} line={open.line} onClose={close} /> : null}
      {open?.kind === 'assembly' ? <AssemblyDrawer line={open.line} onClose={close} /> : null}
    </Drawer>
  );
}
