// The line tables of the full editor: children or consumables, and supplier lines with tiers.
import { DeleteOutlined, PlusOutlined } from '@ant-design/icons';
import { Button, InputNumber, Switch } from 'antd';
import { DataTable } from '../../core/components/DataTable';
import { useState } from 'react';
import { SkuPicker, SupplierPicker } from '../../core/components/pickers';
import { addSupplierLine, setDefaultLine, type ChildFormLine, type SupplierFormLine } from './editorLines';
import { SupplierTierDialog } from './SupplierTierDialog';
import { useCommonT, useMaterialT } from './text';

export function ChildLinesTable({ lines, onChange, what }: { lines: ChildFormLine[]; onChange: (l: ChildFormLine[]) => void; what: 'assembly' | 'consumable' }) {
  const t = useMaterialT();
  const c = useCommonT();
  const patch = (key: string, p: Partial<ChildFormLine>) => onChange(lines.map((l) => (l.key === key ? { ...l, ...p } : l)));
  const isAssembly = what === 'assembly';
  const skuLabel = isAssembly ? t('productEditor.childSku', '子件') : t('productEditor.consumableSku', '辅料');
  const qtyLabel = isAssembly ? t('productEditor.quantity', '数量') : t('productEditor.usage', '用量');
  return (
    <DataTable<ChildFormLine>
      size="small"
      pagination={false}
      rowKey="key"
      style={{ marginBottom: 12 }}
      aria-label={isAssembly ? t('productEditor.tab.assembly', '组合信息') : t('productEditor.tab.consumables', '辅料关联')}
      locale={{ emptyText: isAssembly ? t('productEditor.noChildren', '暂无子件') : t('productEditor.noConsumables', '暂无辅料') }}
      dataSource={lines}
      columns={[
        {
          key: 'sku',
          title: skuLabel,
          width: '50%',
          render: (_, l, i) => (
            <SkuPicker
              label={undefined}
              placeholder={`${skuLabel} ${i + 1}`}
              value={l.childSkuId}
              onChange={(id, rec) => patch(l.key, { childSkuId: id, childSkuCode: rec ? String(rec.sku ?? rec.skuCode ?? '') : undefined })}
            />
          ),
        },
        { key: 'qty', title: qtyLabel, render: (_, l, i) => <InputNumber aria-label={`${qtyLabel} ${i + 1}`} min={0} value={l.quantity} onChange={(v) => patch(l.key, { quantity: v as number | null })} /> },
        {
          key: 'waste',
          title: t('productEditor.wastePct', '损耗率%'),
          render: (_, l, i) => <InputNumber aria-label={`${t('productEditor.wastePct', '损耗率%')} ${i + 1}`} min={0} value={l.wastePct} onChange={(v) => patch(l.key, { wastePct: v as number | null })} />,
        },
        {
          key: 'del',
          width: 48,
          render: (_, l) => <Button danger type="text" icon={<DeleteOutlined />} aria-label={c('actions.delete', '删除')} onClick={() => onChange(lines.filter((x) => x.key !== l.key))} />,
        },
      ]}
    />
  );
}

export function SupplierLinesTable({ lines, onChange }: { lines: SupplierFormLine[]; onChange: (l: SupplierFormLine[]) => void }) {
  const t = useMaterialT();
  const c = useCommonT();
  const [tierOf, setTierOf] = useState<string | null>(null);
  const patch = (key: string, p: Partial<SupplierFormLine>) => onChange(lines.map((l) => (l.key === key ? { ...l, ...p } : l)));
  const tierLine = lines.find((l) => l.key === tierOf);
  const n = (field: 'unitPrice' | 'moq' | 'deliveryCycleDays', label: string) => (l: SupplierFormLine, i: number) => (
    <InputNumber aria-label={`${label} ${i + 1}`} min={0} value={l[field]} onChange={(v) => patch(l.key, { [field]: v as number | null })} />
  );
  return (
    <>
      <DataTable<SupplierFormLine>
        size="small"
        pagination={false}
        rowKey="key"
        style={{ marginBottom: 12 }}
        aria-label={t('productEditor.tab.purchase', '采购信息')}
        locale={{ emptyText: t('productEditor.noSuppliers', '暂无供应商') }}
        dataSource={lines}
        columns={[
          {
            key: 'supplier',
            title: t('productEditor.supplier', '供应商'),
            width: '32%',
            render: (_, l, i) => <SupplierPicker label={undefined} placeholder={`${t('productEditor.supplier', '供应商')} ${i + 1}`} value={l.supplierId} onChange={(id) => patch(l.key, { supplierId: id })} />,
          },
          {
            key: 'price',
            title: t('productEditor.unitPrice', '单价'),
            render: (_, l, i) => (
              <span style={{ display: 'inline-flex', gap: 4 }}>
                {n('unitPrice', t('productEditor.unitPrice', '单价'))(l, i)}
                <Button size="small" onClick={() => setTierOf(l.key)} aria-label={`${t('productEditor.tierTitle', '阶梯采购价')} ${i + 1}`}>
                  {t('productEditor.tiers', '阶梯')}
                  {l.tiers.length > 0 ? ` (${l.tiers.length})` : ''}
                </Button>
              </span>
            ),
          },
          { key: 'moq', title: 'MOQ', render: (_, l, i) => n('moq', 'MOQ')(l, i) },
          { key: 'lead', title: t('productEditor.leadDays', '交期(天)'), render: (_, l, i) => n('deliveryCycleDays', t('productEditor.leadDays', '交期(天)'))(l, i) },
          {
            key: 'default',
            title: t('productEditor.default', '默认'),
            render: (_, l, i) => <Switch aria-label={`${t('productEditor.default', '默认')} ${i + 1}`} checked={l.isDefault} onChange={(on) => onChange(setDefaultLine(lines, l.key, on))} />,
          },
          {
            key: 'del',
            width: 48,
            render: (_, l) => <Button danger type="text" icon={<DeleteOutlined />} aria-label={c('actions.delete', '删除')} onClick={() => onChange(lines.filter((x) => x.key !== l.key))} />,
          },
        ]}
      />
      <Button icon={<PlusOutlined />} onClick={() => onChange(addSupplierLine(lines))}>
        {t('productEditor.addSupplier', '添加供应商')}
      </Button>
      <SupplierTierDialog
        open={!!tierLine}
        tiers={tierLine?.tiers ?? []}
        linePrice={tierLine?.unitPrice ?? null}
        onClose={() => setTierOf(null)}
        onConfirm={(tiers) => {
          // The first tier's price becomes the line's price.
          if (tierLine) patch(tierLine.key, { tiers, unitPrice: tiers.length > 0 ? Number(tiers[0].unitPrice) : tierLine.unitPrice });
          setTierOf(null);
        }}
      />
    </>
  );
}
