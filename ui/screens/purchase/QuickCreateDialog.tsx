// A purchase order in one dialog: supplier, optional number, currency, date, notes and plain SKU
// lines. Lines left incomplete are dropped; a failed create keeps every input for another try.
import { DeleteOutlined, PlusOutlined } from '@ant-design/icons';
import { useQuery } from '@tanstack/react-query';
import { App as AntApp, Button, Form, Input, Modal, Select, Space } from 'antd';
import { useState } from 'react';
import { useAction } from '../../core/hooks/useAction';
import { kSuppliersKey, supplierApi } from './api';
import { purchaseOrderApi } from './PurchaseOrdersApi';
import { newQuickForm, newQuickLine, quickCreateBody, type QuickForm, type QuickLine } from './PurchaseOrdersModel';
import { usePurchaseTexts } from './texts';

export function QuickCreateDialog({ onClose, onCreated }: { onClose: () => void; onCreated: () => void }) {
  const { tx, tc } = usePurchaseTexts();
  const { message } = AntApp.useApp();
  const { run, busy } = useAction();
  const suppliers = useQuery({ queryKey: kSuppliersKey, queryFn: supplierApi.list });
  const [form, setForm] = useState<QuickForm>(newQuickForm);

  const set = (patch: Partial<QuickForm>) => setForm((f) => ({ ...f, ...patch }));
  const setLine = (i: number, patch: Partial<QuickLine>) => setForm((f) => ({ ...f, lines: f.lines.map((l, j) => (j === i ? { ...l, ...patch } : l)) }));

  const create = async () => {
    const r = quickCreateBody(form);
    if (!r.ok) {
      void message.error(r.error === 'noSupplier' ? tx('poList.quick.noSupplier', '请选择供应商') : tx('poList.quick.noLines', '至少添加一个 SKU 项'));
      return;
    }
    await run(() => purchaseOrderApi.create(r.body), {
      running: tx('poList.quick.creating', '创建中...'),
      success: tx('poList.quick.created', '采购单已创建'),
      failure: tx('poList.quick.createFailed', '创建失败'),
      onSuccess: () => {
        setForm(newQuickForm());
        onClose();
        onCreated();
      },
    });
  };

  return (
    <Modal
      open
      width={760}
      title={tx('poList.quick.title', '新建采购单')}
      okText={tx('poList.quick.ok', '创建')}
      cancelText={tc('actions.cancel', '取消')}
      confirmLoading={busy}
      onOk={() => void create()}
      onCancel={onClose}
    >
      <Form layout="vertical">
        <Form.Item label={tx('poList.quick.supplier', '供应商 *')}>
          <Select
            showSearch={{ optionFilterProp: 'label' }}
            aria-label={tx('poList.quick.supplier', '供应商 *')}
            loading={suppliers.isLoading}
            value={form.supplierId ?? undefined}
            onChange={(v: string) => set({ supplierId: v })}
            options={(suppliers.data ?? []).map((s) => ({ value: s.id, label: s.shortName || s.fullName || s.id }))}
          />
        </Form.Item>
        <Space wrap align="start">
          <Form.Item label={tx('poList.quick.poNumber', 'PO 号(留空自动生成)')}>
            <Input aria-label={tx('poList.quick.poNumber', 'PO 号(留空自动生成)')} value={form.poNumber} onChange={(e) => set({ poNumber: e.target.value })} />
          </Form.Item>
          <Form.Item label={tx('poList.quick.currency', '货币')}>
            <Input aria-label={tx('poList.quick.currency', '货币')} style={{ width: 100 }} value={form.currencyCode} onChange={(e) => set({ currencyCode: e.target.value })} />
          </Form.Item>
          <Form.Item label={tx('poList.quick.expected', '预计到货日期')}>
            <Input type="date" aria-label={tx('poList.quick.expected', '预计到货日期')} value={form.expectedDeliveryDate} onChange={(e) => set({ expectedDeliveryDate: e.target.value })} />
          </Form.Item>
        </Space>
        <Form.Item label={tx('poList.quick.notes', '备注')}>
          <Input.TextArea aria-label={tx('poList.quick.notes', '备注')} autoSize={{ minRows: 1, maxRows: 4 }} value={form.notes} onChange={(e) => set({ notes: e.target.value })} />
        </Form.Item>
        <div style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'center', marginBottom: 8 }}>
          <strong>{tx('poList.quick.lines', 'SKU 项')}</strong>
          <Button size="small" icon={<PlusOutlined />} onClick={() => set({ lines: [...form.lines, newQuickLine()] })}>
            {tx('poList.quick.addLine', '添加')}
          </Button>
        </div>
        {form.lines.map((l, i) => (
          <Space key={i} align="start" style={{ display: 'flex', marginBottom: 8 }} role="group" aria-label={tx('poList.quick.line', '第 {{n}} 行', { n: i + 1 })}>
            <Input aria-label="SKU ID" placeholder="SKU ID" style={{ width: 220 }} value={l.skuId} onChange={(e) => setLine(i, { skuId: e.target.value })} />
            <Input aria-label={tx('poList.quick.qty', '数量')} placeholder={tx('poList.quick.qty', '数量')} type="number" style={{ width: 90 }} value={l.quantity} onChange={(e) => setLine(i, { quantity: e.target.value })} />
            <Input aria-label={tx('poList.quick.price', '单价')} placeholder={tx('poList.quick.price', '单价')} type="number" style={{ width: 100 }} value={l.unitPrice} onChange={(e) => setLine(i, { unitPrice: e.target.value })} />
            <Input aria-label={tx('poList.quick.remark', '备注')} placeholder={tx('poList.quick.remark', '备注')} style={{ width: 160 }} value={l.remark} onChange={(e) => setLine(i, { remark: e.target.value })} />
            <Button
              type="text"
              danger
              icon={<DeleteOutlined />}
              aria-label={tc('actions.delete', '删除')}
              disabled={form.lines.length <= 1}
              onClick={() => set({ lines: form.lines.filter((_, j) => j !== i) })}
            />
          </Space>
        ))}
      </Form>
    </Modal>
  );
}
