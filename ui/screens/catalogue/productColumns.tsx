// The columns of the products list as data.
import { CopyOutlined } from '@ant-design/icons';
import { Button, Space } from 'antd';
import type { ReactNode } from 'react';
import { CellText, type DataColumn } from '../../core/components/DataTable';
import { StatusChip } from '../../core/components/StatusChip';
import { CostCell, InventoryInfoCache, StockCell, SupplierCell, WeightCell } from './ProductPopovers';
import { kMaterialKinds, kMaterialNs, kProductStates, productAllows, productState } from './statuses';
import { TagChip } from './TagChips';
import type { MaterialT } from './text';
import type { Product, TagDictEntry } from './types';

export interface ColumnHandlers {
  t: MaterialT;
  cache: InventoryInfoCache;
  tagsOf: (p: Product) => string[];
  tagDict: Map<string, TagDictEntry>;
  onCopy: (code: string) => void;
  onEditTags: (p: Product) => void;
  actions: (p: Product) => ReactNode;
}

export function productColumns(h: ColumnHandlers): DataColumn<Product>[] {
  const { t } = h;
  return [
    {
      key: 'sku',
      title: 'SKU',
      width: 220,
      render: (_, p) => (
        <div>
          <div>
            <CellText text={p.skuName} maxWidth={200} />
          </div>
          <Space size={4}>
            <CellText className="corvex-sku-code" text={p.skuCode} maxWidth={160} />
            <Button type="text" size="small" icon={<CopyOutlined />} title={t('localProduct.copySku', '复制 SKU')} aria-label={t('localProduct.copySku', '复制 SKU')} onClick={() => h.onCopy(p.skuCode)} />
          </Space>
        </div>
      ),
    },
    {
      key: 'createdAt',
      title: t('localProduct.col.effectiveDate', '生效日期'),
      render: (_, p) => (
        <div>
          <div>{p.createdAt ? p.createdAt.slice(0, 10) : '-'}</div>
          {p.upc ? <div className="corvex-muted">{t('localProduct.barcode', '条码:{{upc}}', { upc: p.upc })}</div> : null}
        </div>
      ),
    },
    {
      key: 'brand',
      title: t('localProduct.col.category', '品类'),
      render: (_, p) => (
        <div>
          <div>
            <CellText text={p.brand} maxWidth={160} />
          </div>
          {p.specification ? <CellText className="corvex-muted" maxWidth={160} text={t('localProduct.spec', '规格:{{spec}}', { spec: p.specification })} /> : null}
        </div>
      ),
    },
    { key: 'weight', title: t('localProduct.col.weight', '重量(kg)'), render: (_, p) => <WeightCell product={p} cache={h.cache} /> },
    { key: 'cost', title: t('localProduct.col.cost', '采购成本'), render: (_, p) => <CostCell product={p} /> },
    { key: 'supplier', title: t('localProduct.col.supplier', '供应商'), render: (_, p) => <SupplierCell product={p} cache={h.cache} /> },
    { key: 'stock', title: t('localProduct.col.stock', '可用库存'), render: (_, p) => <StockCell product={p} cache={h.cache} /> },
    { key: 'kind', title: t('localProduct.col.kind', '类型'), render: (_, p) => <StatusChip value={p.materialKind} table={kMaterialKinds} ns={kMaterialNs} /> },
    {
      key: 'tags',
      title: t('localProduct.col.tags', '标签'),
      render: (_, p) => {
        const ids = h.tagsOf(p);
        return (
          <Space size={2} wrap>
            {ids.length === 0
              ? '-'
              : ids.map((id) => {
                  const d = h.tagDict.get(id);
                  return (
                    <TagChip key={id} colour={d?.tagColor}>
                      {d?.tagName ?? id}
                    </TagChip>
                  );
                })}
            {productAllows(p, 'tags') ? (
              <Button type="link" size="small" onClick={() => h.onEditTags(p)}>
                {t('localProduct.editTagsButton', '修改')}
              </Button>
            ) : null}
          </Space>
        );
      },
    },
    { key: 'state', title: t('localProduct.col.status', '状态'), render: (_, p) => <StatusChip value={productState(p)} table={kProductStates} ns={kMaterialNs} /> },
    { key: 'actions', title: t('localProduct.col.actions', '操作'), pinRight: true, render: (_, p) => h.actions(p) },
  ];
}
