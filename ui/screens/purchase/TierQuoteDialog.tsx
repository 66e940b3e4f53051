// The tiered quote of a supplier: its product relations (those of the given product first), the
// price tiers of the chosen one, and the price for a quantity. The purchase-order form applies the
// quoted price to a line (`onApply`); without it the dialog only shows the quote.
import { Alert, Button, Empty, Input, Modal, Select, Space, Table, Typography } from 'antd';
import { useEffect, useMemo, useState } from 'react';
import { errorMessage } from '../../core/hooks/useAction';
import { formatAmount } from '../../core/format';
import { supplierApi } from './api';
import { quoteQuantity, tierRange } from './model';
import { usePurchaseTexts } from './texts';
import type { PriceTier, Quote, SupplierRelation } from './types';

export interface TierQuoteDialogProps {
  supplierId: string;
  supplierName: string;
  /** The product of the line being priced: its relations are offered first. */
  skuId?: string;
  /** The quantity asked for first (the line's quantity). */
  initialQty?: string;
  onApply?: (quote: Quote, relation: SupplierRelation) => void;
  onClose: () => void;
}

type QuoteState = { kind: 'none' } | { kind: 'quoted'; quote: Quote } | { kind: 'noPrice' } | { kind: 'failed'; message: string };

export function TierQuoteDialog({ supplierId, supplierName, skuId, initialQty, onApply, onClose }: TierQuoteDialogProps) {
  const { tx, tc } = usePurchaseTexts();
  const [relations, setRelations] = useState<SupplierRelation[] | null>(null);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [chosen, setChosen] = useState<string | null>(null);
  const [tiers, setTiers] = useState<PriceTier[]>([]);
  const [qty, setQty] = useState(initialQty ?? '');
  const [qtyError, setQtyError] = useState<string | null>(null);
  const [state, setState] = useState<QuoteState>({ kind: 'none' });
  const [asking, setAsking] = useState(false);

  useEffect(() => {
    let live = true;
    supplierApi.relations(supplierId).then(
      (rows) => {
        if (!live) return;
        const sorted = [...rows].sort((a, b) => Number(b.skuId === skuId) - Number(a.skuId === skuId));
        setRelations(sorted);
        setChosen(sorted[0]?.id ?? null);
      },
      (e: unknown) => live && setLoadError(errorMessage(e)),
    );
    return () => {
      live = false;
    };
  }, [supplierId, skuId]);

  useEffect(() => {
    let live = true;
    setTiers([]);
    setState({ kind: 'none' });
    if (!chosen) return;
    supplierApi.tiers(chosen).then(
      (rows) => live && setTiers(rows),
      () => live && setTiers([]),
    );
    return () => {
      live = false;
    };
  }, [chosen]);

  const relation = useMemo(() => relations?.find((r) => r.id === chosen) ?? null, [relations, chosen]);

  const ask = async () => {
    const n = quoteQuantity(qty);
    if (n == null) {
      setQtyError(tx('quote.badQty', '请输入大于 0 的整数数量'));
      return;
    }
    if (!chosen || asking) return;
    setQtyError(null);
    setAsking(true);
    try {
      const q = await supplierApi.quote(chosen, n);
      setState(q ? { kind: 'quoted', quote: q } : { kind: 'noPrice' });
    } catch (e) {
      setState({ kind: 'failed', message: errorMessage(e) });
    } finally {
      setAsking(false);
    }
  };

  const result = () => {
    switch (state.kind) {
      case 'quoted': {
        const q = state.quote;
        const source = q.source === 'tier' ? tx('quote.fromTier', '阶梯 {{tier}}', { tier: q.tier ?? '' }) : tx('quote.fromDefault', '默认单价');
        return (
          <Alert
            type="success"
            showIcon
            data-testid="quote-result"
            message={tx('quote.result', '单价 {{price}} {{currency}}（{{source}}）', { price: formatAmount(q.unitPrice), currency: q.currency ?? 'CNY', source })}
          />
        );
      }
      case 'noPrice':
        return <Alert type="warning" showIcon data-testid="quote-result" message={tx('quote.noPrice', '该数量没有适用的价格')} />;
      case 'failed':
        return <Alert type="error" showIcon data-testid="quote-result" message={tx('quote.failed', '询价失败:{{message}}', { message: state.message })} />;
      default:
        return null;
    }
  };

  const quote = state.kind === 'quoted' ? state.quote : null;
  return (
    <Modal
      open
      title={tx('quote.title', '阶梯报价 · {{name}}', { name: supplierName })}
      onCancel={onClose}
      width={640}
      footer={
        <Space>
          <Button onClick={onClose}>{tc('actions.close', '关闭')}</Button>
          {onApply ? (
            <Button type="primary" disabled={!quote || !relation} onClick={() => quote && relation && onApply(quote, relation)}>
              {tx('quote.apply', '应用单价')}
            </Button>
          ) : null}
        </Space>
      }
    >
      {loadError ? <Alert type="error" showIcon message={tx('quote.loadFailed', '加载失败:{{message}}', { message: loadError })} /> : null}
      {relations && relations.length === 0 ? <Empty description={tx('quote.noRelations', '该供应商还没有关联产品')} /> : null}
      {relations && relations.length > 0 ? (
        <Space direction="vertical" style={{ width: '100%' }} size={12}>
          <Select
            aria-label={tx('quote.relation', '关联产品')}
            style={{ width: '100%' }}
            value={chosen ?? undefined}
            onChange={(v: string) => setChosen(v)}
            options={relations.map((r) => ({
              value: r.id,
              label: `${r.skuCode || r.skuId}${r.unitPrice != null ? ` · ${formatAmount(r.unitPrice)} ${r.currency ?? 'CNY'}` : ''}${r.isDefault ? ` · ${tx('quote.default', '默认')}` : ''}`,
            }))}
          />
          <Table<PriceTier>
            size="small"
            rowKey="id"
            pagination={false}
            dataSource={tiers}
            locale={{ emptyText: tx('quote.noTiers', '暂无阶梯价') }}
            columns={[
              { title: tx('quote.col.range', '数量区间'), key: 'range', render: (_, r) => tierRange(r.minQty, r.maxQty) },
              { title: tx('quote.col.price', '单价'), dataIndex: 'unitPrice', render: (v: number) => formatAmount(v) },
              { title: tx('quote.col.currency', '币种'), dataIndex: 'currency', render: (v?: string | null) => v || 'CNY' },
            ]}
          />
          <Space.Compact style={{ width: '100%' }}>
            <Input
              aria-label={tx('quote.qty', '采购数量')}
              placeholder={tx('quote.qty', '采购数量')}
              value={qty}
              status={qtyError ? 'error' : undefined}
              onChange={(e) => {
                setQty(e.target.value);
                setQtyError(null);
              }}
              onPressEnter={() => void ask()}
            />
            <Button type="primary" loading={asking} onClick={() => void ask()}>
              {tx('quote.ask', '询价')}
            </Button>
          </Space.Compact>
          {qtyError ? <Typography.Text type="danger">{qtyError}</Typography.Text> : null}
          {result()}
        </Space>
      ) : null}
    </Modal>
  );
}
