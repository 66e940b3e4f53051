// The bulk price and consumable dialogs of the products list.
import { DeleteOutlined, PlusOutlined } from '@ant-design/icons';
import { App as AntApp, Button, Input, InputNumber, Modal, Space } from 'antd';
import { useState } from 'react';
import { useAction } from '../../core/hooks/useAction';
import { batchUpdateConsumables, batchUpdatePrice } from './api';
import { useCommonT, useMaterialT } from './text';
import type { ConsumableItem } from './types';

/** A unit price is usable only as a finite number above 0. */
export function batchUnitPrice(v: number | string | null | undefined): number | null {
  if (v == null || v === '') return null;
  const n = typeof v === 'number' ? v : Number(v);
  return Number.isFinite(n) && n > 0 ? n : null;
}

export function BatchPriceDialog({ open, ids, onClose, onDone }: { open: boolean; ids: string[]; onClose: () => void; onDone: () => void }) {
  const t = useMaterialT();
  const c = useCommonT();
  const { message } = AntApp.useApp();
  const { run, busy } = useAction();
  const [price, setPrice] = useState<number | null>(null);

  const submit = async () => {
    const unitPrice = batchUnitPrice(price);
    if (unitPrice == null) {
      message.error(t('localProduct.bulk.unitPrice', '采购单价'));
      return;
    }
    const res = await run(() => batchUpdatePrice(ids.map((skuId) => ({ skuId, unitPrice }))), {
      success: t('localProduct.bulk.done', '批量操作成功'),
      failure: t('localProduct.bulk.failed', '批量操作失败'),
    });
    if (res.ok) {
      setPrice(null);
      onDone();
    }
  };

  return (
    <Modal
      open={open}
      title={t('localProduct.bulk.priceTitle', '批量设置采购成本')}
      onCancel={onClose}
      onOk={submit}
      okText={c('actions.confirm', '确认')}
      cancelText={c('actions.cancel', '取消')}
      confirmLoading={busy}
    >
      <p>{t('localProduct.bulk.priceHint', '将更新所选 {{count}} 个 SKU 的默认供应商单价', { count: ids.length })}</p>
      <label>
        {t('localProduct.bulk.unitPrice', '采购单价')}
        <InputNumber aria-label={t('localProduct.bulk.unitPrice', '采购单价')} style={{ width: '100%' }} value={price} onChange={(v) => setPrice(v as number | null)} />
      </label>
    </Modal>
  );
}

interface ConsLine {
  key: number;
  sku: string;
  quantity: number | null;
  wastePct: number | null;
}

let lineSeq = 0;
const newLine = (): ConsLine => ({ key: ++lineSeq, sku: '', quantity: 1, wastePct: null });

/** Lines with a SKU and a quantity above 0, as sent; an empty loss rate is left out. */
export function consumableItems(lines: readonly { sku: string; quantity: number | null; wastePct: number | null }[]): ConsumableItem[] {
  return lines
    .filter((l) => l.sku.trim() !== '' && l.quantity != null && l.quantity > 0)
    .map((l) => (l.wastePct == null ? { childSkuId: l.sku.trim(), quantity: l.quantity! } : { childSkuId: l.sku.trim(), quantity: l.quantity!, wastePct: l.wastePct }));
}

export function BatchConsumablesDialog({ open, ids, onClose, onDone }: { open: boolean; ids: string[]; onClose: () => void; onDone: () => void }) {
  const t = useMaterialT();
  const c = useCommonT();
  const { message } = AntApp.useApp();
  const { run, busy } = useAction();
  const [lines, setLines] = useState<ConsLine[]>(() => [newLine()]);
  const patch = (key: number, p: Partial<ConsLine>) => setLines((ls) => ls.map((l) => (l.key === key ? { ...l, ...p } : l)));

  const submit = async () => {
    const items = consumableItems(lines);
    if (items.length === 0) {
      message.error(t('localProduct.bulk.consSku', '辅料 SKU'));
      return;
    }
    const res = await run(() => batchUpdateConsumables(ids, items), {
      success: t('localProduct.bulk.done', '批量操作成功'),
      failure: t('localProduct.bulk.failed', '批量操作失败'),
    });
    if (res.ok) {
      setLines([newLine()]);
      onDone();
    }
  };

  return (
    <Modal
      open={open}
      width={640}
      title={t('localProduct.bulk.consTitle', '批量配置辅料对应关系')}
      onCancel={onClose}
      onOk={submit}
      okText={c('actions.confirm', '确认')}
      cancelText={c('actions.cancel', '取消')}
      confirmLoading={busy}
    >
      <p>{t('localProduct.bulk.consHint', '为所选 {{count}} 个 SKU 配置辅料用量', { count: ids.length })}</p>
      {lines.map((l, i) => (
        <Space key={l.key} style={{ display: 'flex', marginBottom: 8 }} align="center">
          <Input aria-label={`${t('localProduct.bulk.consSku', '辅料 SKU')} ${i + 1}`} placeholder={t('localProduct.bulk.consSku', '辅料 SKU')} value={l.sku} onChange={(e) => patch(l.key, { sku: e.target.value })} />
          <InputNumber aria-label={`${t('localProduct.bulk.consQty', '用量')} ${i + 1}`} placeholder={t('localProduct.bulk.consQty', '用量')} value={l.quantity} onChange={(v) => patch(l.key, { quantity: v as number | null })} />
          <InputNumber aria-label={`${t('localProduct.bulk.consWaste', '损耗率%')} ${i + 1}`} placeholder={t('localProduct.bulk.consWaste', '损耗率%')} value={l.wastePct} onChange={(v) => patch(l.key, { wastePct: v as number | null })} />
          <Button danger type="text" icon={<DeleteOutlined />} aria-label={c('actions.delete', '删除')} disabled={lines.length <= 1} onClick={() => setLines((ls) => ls.filter((x) => x.key !== l.key))} />
        </Space>
      ))}
      <Button icon={<PlusOutlined />} onClick={() => setLines((ls) => [...ls, newLine()])}>
        {t('localProduct.bulk.addCons', '添加辅料')}
      </Button>
    </Modal>
  );
}
