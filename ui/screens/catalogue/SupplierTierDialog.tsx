// "阶梯采购价" of one supplier line: tiers of 起订量, 上限量 and 单价.
import { DeleteOutlined, PlusOutlined } from '@ant-design/icons';
import { Button, InputNumber, Modal } from 'antd';
import { DataTable } from '../../core/components/DataTable';
import { useEffect, useState } from 'react';
import { useCommonT, useMaterialT } from './text';
import type { PriceTier } from './types';

interface Row {
  key: number;
  minQty: number | null;
  maxQty: number | null;
  unitPrice: number | null;
}

let rowSeq = 0;

export function SupplierTierDialog({
  open,
  tiers,
  linePrice,
  onClose,
  onConfirm,
}: {
  open: boolean;
  tiers: PriceTier[];
  linePrice: number | null;
  onClose: () => void;
  onConfirm: (tiers: PriceTier[]) => void;
}) {
  const t = useMaterialT();
  const c = useCommonT();
  const [rows, setRows] = useState<Row[]>([]);

  useEffect(() => {
    if (!open) return;
    // Starts with one tier from 0 without an upper limit at the line's price.
    const start: Row[] =
      tiers.length > 0
        ? tiers.map((x) => ({ key: ++rowSeq, minQty: Number(x.minQty), maxQty: x.maxQty == null || x.maxQty === '' ? null : Number(x.maxQty), unitPrice: Number(x.unitPrice) }))
        : [{ key: ++rowSeq, minQty: 0, maxQty: null, unitPrice: linePrice }];
    setRows(start);
  }, [open, tiers, linePrice]);

  const patch = (key: number, p: Partial<Row>) => setRows((rs) => rs.map((r) => (r.key === key ? { ...r, ...p } : r)));
  const num = (key: number, field: keyof Omit<Row, 'key'>, label: string) => (v: Row) => (
    <InputNumber aria-label={label} min={0} value={v[field]} onChange={(x) => patch(key, { [field]: x as number | null })} />
  );

  return (
    <Modal
      open={open}
      title={t('productEditor.tierTitle', '阶梯采购价')}
      onCancel={onClose}
      okText={c('actions.confirm', '确认')}
      cancelText={c('actions.cancel', '取消')}
      onOk={() => {
        const kept = rows.filter((r) => r.minQty != null && r.unitPrice != null);
        onConfirm(kept.map((r) => ({ minQty: r.minQty!, maxQty: r.maxQty, unitPrice: r.unitPrice! })));
      }}
    >
      <DataTable<Row>
        size="small"
        pagination={false}
        rowKey="key"
        dataSource={rows}
        columns={[
          { key: 'min', title: t('productEditor.minQty', '起订量'), render: (_, r, i) => num(r.key, 'minQty', `${t('productEditor.minQty', '起订量')} ${i + 1}`)(r) },
          { key: 'max', title: t('productEditor.maxQty', '上限量'), render: (_, r, i) => num(r.key, 'maxQty', `${t('productEditor.maxQty', '上限量')} ${i + 1}`)(r) },
          { key: 'price', title: t('productEditor.unitPrice', '单价'), render: (_, r, i) => num(r.key, 'unitPrice', `${t('productEditor.tierPrice', '阶梯单价')} ${i + 1}`)(r) },
          {
            key: 'del',
            width: 48,
            render: (_, r) => <Button danger type="text" icon={<DeleteOutlined />} aria-label={c('actions.delete', '删除')} disabled={rows.length <= 1} onClick={() => setRows((rs) => rs.filter((x) => x.key !== r.key))} />,
          },
        ]}
      />
      <Button style={{ marginTop: 8 }} icon={<PlusOutlined />} onClick={() => setRows((rs) => [...rs, { key: ++rowSeq, minQty: null, maxQty: null, unitPrice: null }])}>
        {t('productEditor.addTier', '添加阶梯')}
      </Button>
    </Modal>
  );
}
