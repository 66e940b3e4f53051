// "/material/quotes": the purchase price the server resolves for each asked quantity, from the same
// supplier price tiers the product editor keeps.
import { Alert, App as AntApp, Button, Form, Input, Space, Tag } from 'antd';
import { useState } from 'react';
import { ApiError } from '../../core/api';
import { DataTable, type DataColumn } from '../../core/components/DataTable';
import { PageHeader } from '../../core/components/PageHeader';
import { SkuPicker, SupplierPicker } from '../../core/components/pickers';
import { chipStyle } from '../../core/components/StatusChip';
import { errorMessage } from '../../core/hooks/useAction';
import { kDefaultQuantities, lookupQuotes, readQuantities, type QuoteRow } from './relationRules';
import { realityPrice } from './relationsApi';
import { useMaterialT } from './text';

export function QuotesScreen() {
  const tx = useMaterialT();
  const { message } = AntApp.useApp();
  const [sku, setSku] = useState<string | null>(null);
  const [supplier, setSupplier] = useState<string | null>(null);
  const [text, setText] = useState(kDefaultQuantities);
  const [rows, setRows] = useState<QuoteRow[]>([]);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  const lookup = async () => {
    if (!sku) {
      void message.error(tx('quote.skuRequired', '请先选择 SKU'));
      return;
    }
    const qs = readQuantities(text);
    if (qs.length === 0) {
      void message.error(tx('quote.qtyRequired', '请填写至少一个数量阶梯'));
      return;
    }
    setBusy(true);
    setError(null);
    const result = await lookupQuotes(qs, (qty) => realityPrice(sku, qty, supplier));
    setBusy(false);
    if (result.ok) {
      setRows(result.rows);
      return;
    }
    // The table keeps the rows of the previous successful lookup.
    const e = result.error;
    const status = e instanceof ApiError ? String(e.status) : errorMessage(e);
    setError(`${tx('quote.failed', '查询失败 (qty={{qty}})', { qty: result.qty })}: ${status}`);
  };

  const columns: DataColumn<QuoteRow>[] = [
    { title: tx('quote.col.qty', '采购数量'), dataIndex: 'qty' },
    { title: tx('quote.col.tier', '命中阶梯'), key: 'tier', render: (_, r) => <Tag style={chipStyle(r.tierColour)}>{r.tier || '-'}</Tag> },
    { title: tx('quote.col.price', '单价'), dataIndex: 'unitPrice' },
    { title: tx('quote.col.currency', '币种'), dataIndex: 'currency' },
    { title: tx('quote.col.total', '合计成本'), dataIndex: 'total' },
  ];

  return (
    <div>
      <PageHeader title={tx('quote.title', '阶梯报价查询')} />
      <Form layout="vertical" style={{ maxWidth: 720 }}>
        <SkuPicker label="SKU" isRequired value={sku} onChange={(id) => setSku(id)} />
        <SupplierPicker label={tx('quote.supplier', '供应商(留空取默认)')} value={supplier} onChange={(id) => setSupplier(id)} />
        <Form.Item label={tx('quote.quantities', '数量阶梯(逗号分隔)')}>
          <Input aria-label={tx('quote.quantities', '数量阶梯(逗号分隔)')} placeholder="1, 10, 100, 1000" value={text} onChange={(e) => setText(e.target.value)} onPressEnter={() => void lookup()} />
        </Form.Item>
        <Space>
          <Button type="primary" loading={busy} onClick={() => void lookup()}>
            {tx('quote.lookup', '查询报价')}
          </Button>
        </Space>
      </Form>
      {error ? <Alert type="error" showIcon message={error} style={{ margin: '12px 0' }} /> : null}
      <DataTable<QuoteRow>
        style={{ marginTop: 12 }}
        rowKey={(r) => `${rows.indexOf(r)}`}
        size="middle"
        columns={columns}
        dataSource={rows}
        pagination={false}
        locale={{ emptyText: tx('quote.empty', '选择 SKU 后点击「查询报价」') }}
      />
      {rows.length > 0 ? (
        <div style={{ marginTop: 8, color: 'var(--frame-muted, #5E6C79)' }}>
          {tx('quote.source', '报价来源:供应商-SKU 价格阶梯(supplier_sku_price_tiers)+ 默认价兜底。阶梯 no_supplier 表示该 SKU 未关联任何供应商。')}
        </div>
      ) : null}
    </div>
  );
}
