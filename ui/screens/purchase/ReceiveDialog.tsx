// Receiving into or returning out of stock per line of one order. The order is read fresh, so the
// received figures are those of the server now; lines left at 0 are not sent.
import { useQuery } from '@tanstack/react-query';
import { App as AntApp, Modal, Spin, Tabs, Input, Alert } from 'antd';
import { useEffect, useState } from 'react';
import { WarehousePicker } from '../../core/components/pickers';
import { errorMessage, useAction } from '../../core/hooks/useAction';
import { purchaseOrderApi } from './PurchaseOrdersApi';
import { lineCode, lineReceived, orderLabel, receiveItems, receiveRows, type PurchaseOrder, type ReceiveRow } from './PurchaseOrdersModel';
import { usePurchaseTexts } from './texts';

const kOneOrderKey = (id: string) => ['purchase-orders', 'one', id] as const;

export function ReceiveDialog({ order, onClose, onDone }: { order: PurchaseOrder; onClose: () => void; onDone: () => void }) {
  const { tx, tc } = usePurchaseTexts();
  const { message } = AntApp.useApp();
  const { run, busy } = useAction();
  const [ftype, setFtype] = useState<'in' | 'return'>('in');
  const query = useQuery({ queryKey: kOneOrderKey(order.id), queryFn: () => purchaseOrderApi.get(order.id) });
  const [rows, setRows] = useState<ReceiveRow[] | null>(null);
  const loaded = query.data;
  useEffect(() => {
    // The rows start from the order as first read; a later re-read keeps what was typed.
    if (loaded && rows == null) setRows(receiveRows(loaded));
  }, [loaded, rows]);

  const setRow = (i: number, patch: Partial<ReceiveRow>) => setRows((rs) => (rs ?? []).map((r, j) => (j === i ? { ...r, ...patch } : r)));

  const submit = async () => {
    const items = receiveItems(rows ?? []);
    if (items.length === 0) {
      void message.error(tx('poList.receive.nothing', '请至少为一行填写收货数量'));
      return;
    }
    const receiving = ftype === 'in';
    await run(() => purchaseOrderApi.receive(order.id, items, ftype), {
      running: receiving ? tx('poList.receive.runningIn', '收货入库中...') : tx('poList.receive.runningReturn', '退货出库中...'),
      success: receiving ? tx('poList.receive.doneIn', '收货成功') : tx('poList.receive.doneReturn', '退货成功'),
      failure: tx('poList.receive.failed', '操作失败'),
      onSuccess: () => {
        onClose();
        onDone();
      },
    });
  };

  const lines = loaded?.items ?? [];
  return (
    <Modal
      open
      width={720}
      title={`${tx('poList.receive.title', '采购收货 / 退货')} · ${orderLabel(loaded ?? order)}`}
      okText={ftype === 'in' ? tx('poList.receive.okIn', '确认收货') : tx('poList.receive.okReturn', '确认退货')}
      cancelText={tc('actions.cancel', '取消')}
      okButtonProps={{ disabled: !loaded }}
      confirmLoading={busy}
      onOk={() => void submit()}
      onCancel={onClose}
    >
      <Tabs
        activeKey={ftype}
        onChange={(k) => setFtype(k as 'in' | 'return')}
        items={[
          { key: 'in', label: tx('poList.receive.tabIn', '收货入库') },
          { key: 'return', label: tx('poList.receive.tabReturn', '退货出库') },
        ]}
      />
      {query.error ? <Alert type="error" showIcon title={errorMessage(query.error)} /> : null}
      {query.isLoading ? <Spin /> : null}
      {loaded && lines.length === 0 ? <div>{tx('poList.noLines', '该采购单无明细行')}</div> : null}
      {loaded && rows
        ? lines.map((l, i) => {
            const row = rows[i];
            if (!row) return null;
            return (
              <div
                key={l.id}
                role="group"
                aria-label={`SKU ${lineCode(l)}`}
                style={{ display: 'grid', gridTemplateColumns: '1fr 120px 220px', gap: 8, alignItems: 'center', padding: '6px 0', borderBottom: '1px solid var(--frame-border, #eee)' }}
              >
                <div>
                  <div>SKU {lineCode(l)}</div>
                  <div style={{ fontSize: 12, color: 'var(--frame-muted, #5E6C79)' }}>
                    {tx('poList.receive.progress', '订购 {{q}} / 已收 {{r}}', { q: l.quantity, r: lineReceived(l) })}
                  </div>
                </div>
                <Input type="number" aria-label={tx('poList.receive.qty', '数量')} value={row.quantity} onChange={(e) => setRow(i, { quantity: e.target.value })} />
                <WarehousePicker label={undefined} placeholder={tx('poList.receive.warehouse', '仓库')} value={row.warehouseId} onChange={(id) => setRow(i, { warehouseId: id })} />
              </div>
            );
          })
        : null}
    </Modal>
  );
}
