// "/bom": a product's relations unfolded level by level — template lines (assembly) and consumables.
import { useQuery } from '@tanstack/react-query';
import { Alert, Button, Space, Spin, Tag } from 'antd';
import { useState } from 'react';
import { PageHeader } from '../../core/components/PageHeader';
import { SkuPicker } from '../../core/components/pickers';
import { chipStyle } from '../../core/components/StatusChip';
import { errorMessage } from '../../core/hooks/useAction';
import { flattenBom } from './relationRules';
import { bomTree } from './relationsApi';
import { useMaterialT } from './text';

export function BomScreen() {
  const tx = useMaterialT();
  const [picked, setPicked] = useState<string | null>(null);
  const [shown, setShown] = useState<string | null>(null);
  const query = useQuery({ queryKey: ['/supply/bom/tree', { skuId: shown }], queryFn: () => bomTree(shown!), enabled: !!shown });
  const rows = flattenBom(query.data);

  return (
    <div>
      <PageHeader title={tx('bom.title', 'BOM 物料清单')} />
      <Space align="end" style={{ marginBottom: 8 }}>
        <div style={{ width: 360 }}>
          <SkuPicker label={tx('bom.parent', '父 SKU')} value={picked} onChange={(id) => setPicked(id)} />
        </div>
        <Button
          type="primary"
          disabled={!picked}
          style={{ marginBottom: 24 }}
          onClick={() => {
            if (picked === shown) void query.refetch();
            else setShown(picked);
          }}
        >
          {tx('bom.expand', '展开 BOM')}
        </Button>
      </Space>
      <div style={{ color: 'var(--frame-muted, #5E6C79)', marginBottom: 12 }}>
        {tx('bom.hint', '说明:BOM 含两类关系 — assembly(组装父子件)+ consumable(耗材损耗),递归展开多层结构')}
      </div>
      {query.isError ? <Alert type="error" showIcon message={errorMessage(query.error)} style={{ marginBottom: 12 }} /> : null}
      {query.isFetching ? <Spin /> : null}
      <div role="tree" aria-label={tx('bom.title', 'BOM 物料清单')}>
        {rows.map(({ key, depth, indent, node }) => (
          <div
            key={key}
            role="treeitem"
            aria-level={depth + 1}
            aria-selected={false}
            data-sku={node.skuCode ?? node.skuId}
            style={{ paddingLeft: indent, display: 'flex', gap: 8, alignItems: 'center', padding: `4px 0 4px ${indent}px` }}
          >
            <code>{node.skuCode || node.skuId}</code>
            {node.productName ? <span>{node.productName}</span> : null}
            {depth > 0 ? <Tag style={chipStyle(node.kind === 'assembly' ? 'primary' : 'warning')}>{node.kind}</Tag> : null}
            {depth > 0 ? <span>x {node.quantity ?? ''}</span> : null}
            {(node.wastePct ?? 0) > 0 ? (
              <span style={{ color: 'var(--corvex-warning, #895E19)' }}>
                {tx('bom.waste', '损耗')} {node.wastePct}%
              </span>
            ) : null}
            {node.cycle ? <Tag style={chipStyle('danger')}>{tx('bom.cycle', '循环')}</Tag> : null}
          </div>
        ))}
      </div>
    </div>
  );
}
