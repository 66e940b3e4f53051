// The workbench's freight dialog for a saved order: its lines with a weight each, the split the
// server computes for a total, and posting those shares as freight payments.
import { Alert, Button, Input, Modal, Space, Table } from 'antd';
import { useEffect, useState } from 'react';
import { CanButton } from '../../core/components/CanButton';
import { errorMessage } from '../../core/hooks/useAction';
import { workbenchApi } from './api';
import { useFreightAllocation } from './FreightAllocation';
import { lineCode } from './PaymentWorkbenchModel';
import { usePurchaseTexts } from './texts';
import type { PoLine } from './types';

export function FreightAllocationDialog({ orderId, onClose }: { orderId: string; onClose: () => void }) {
  const { tx, tc } = usePurchaseTexts();
  const [lines, setLines] = useState<PoLine[] | null>(null);
  const [loadError, setLoadError] = useState<string | null>(null);
  const freight = useFreightAllocation({ allocateFailure: tx('poFreight.failed', '失败') });

  useEffect(() => {
    let live = true;
    workbenchApi.order(orderId).then(
      (o) => live && setLines(o.items ?? []),
      (e: unknown) => live && setLoadError(errorMessage(e)),
    );
    return () => {
      live = false;
    };
  }, [orderId]);

  const confirm = async () => {
    if (await freight.post()) onClose();
  };

  return (
    <Modal
      open
      title={tx('poFreight.title', '运费分摊')}
      onCancel={onClose}
      width={720}
      footer={
        <Space>
          <Button onClick={onClose}>{tc('actions.close', '关闭')}</Button>
          <CanButton action="purchase.approve" type="primary" disabled={!freight.shares} loading={freight.busy} onClick={() => void confirm()}>
            {tx('poFreight.confirm', '确认')}
          </CanButton>
        </Space>
      }
    >
      {loadError ? <Alert type="error" showIcon title={tx('poFreight.loadFailed', '载入失败: {{message}}', { message: loadError })} /> : null}
      <Space.Compact style={{ width: '100%', marginBottom: 12 }}>
        <Input
          aria-label={tx('poFreight.orderTotal', '订单总运费')}
          placeholder={tx('poFreight.orderTotal', '订单总运费')}
          inputMode="decimal"
          value={freight.total}
          onChange={(e) => freight.setTotal(e.target.value)}
          onPressEnter={() => lines && void freight.allocate(lines)}
        />
        <Button type="primary" disabled={!lines || freight.busy} onClick={() => lines && void freight.allocate(lines)}>
          {tx('poFreight.allocate', '分摊运费')}
        </Button>
      </Space.Compact>
      <Table<PoLine>
        size="small"
        rowKey="id"
        pagination={false}
        loading={!lines && !loadError}
        dataSource={lines ?? []}
        locale={{ emptyText: tx('poFreight.noLines', '该采购单无明细行') }}
        columns={[
          { title: 'SKU', key: 'sku', render: (_, l) => l.productCode || l.skuId },
          { title: tx('poFreight.col.qty', '采购数量'), dataIndex: 'quantity' },
          {
            title: tx('poFreight.col.weight', '重量(kg)'),
            key: 'weight',
            render: (_, l) => (
              <Input
                size="small"
                inputMode="decimal"
                aria-label={tx('poFreight.weightOf', '{{sku}} 重量(kg)', { sku: lineCode(l) })}
                value={freight.weights[l.id] ?? ''}
                onChange={(e) => freight.setWeight(l.id, e.target.value)}
                style={{ width: 120 }}
              />
            ),
          },
          {
            title: tx('poFreight.col.fee', '分摊运费'),
            key: 'fee',
            render: (_, l) => {
              const fee = freight.feeOf(l.id);
              return fee == null ? '-' : `¥${fee}`;
            },
          },
        ]}
      />
    </Modal>
  );
}
