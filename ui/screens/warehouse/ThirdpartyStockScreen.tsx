// "/thirdparty/stock": the stock snapshots the server stored from the outside warehouse systems,
// and the overseas batches with their expiry dates.
import { PlusOutlined, ReloadOutlined } from '@ant-design/icons';
import { Alert, App as AntApp, Button, Input, InputNumber, Space, Table, Tabs, Tag } from 'antd';
import type { ColumnsType } from 'antd/es/table';
import { useState } from 'react';
import { useNavigate } from 'react-router';
import { CanButton } from '../../core/components/CanButton';
import { PageHeader } from '../../core/components/PageHeader';
import { formatDate, formatDateTime, formatQty, kMissing } from '../../core/format';
import { errorMessage } from '../../core/hooks/useAction';
import { useLoaded } from '../../core/hooks/useLoaded';
import { useWarehouseTexts } from './texts';
import { batchBody, createBatch, kEmptyBatch, loadStock, type Batch, type BatchForm, type StockRow } from './thirdparty';

const qty = (v?: number | null) => (typeof v === 'number' ? formatQty(v) : kMissing);
const dash = (v?: string | null) => v || kMissing;

export function ThirdpartyStockScreen() {
  const { tx, tc } = useWarehouseTexts();
  const { message } = AntApp.useApp();
  const navigate = useNavigate();
  const data = useLoaded(() => loadStock(tx('thirdpartyStock.loadFailed', '加载失败')), { stock: [] as StockRow[], batches: [] as Batch[] });
  const [form, setForm] = useState<BatchForm>(kEmptyBatch);
  const [formError, setFormError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const primary = 'var(--corvex-primary, #386B5A)';
  const sandbox = data.value.stock.some((r) => r.mode === 'mock');

  const set = (k: keyof BatchForm) => (v: string) => setForm((f) => ({ ...f, [k]: v }));

  const add = async () => {
    const body = batchBody(form);
    if (!body) {
      setFormError(tx('thirdpartyStock.batchRequired', '请填写批次号与 SKU'));
      return;
    }
    setBusy(true);
    try {
      await createBatch(body, tx('thirdpartyStock.createFailed', '创建失败'));
      setFormError(null);
      setForm(kEmptyBatch);
      void message.success(tc('messages.createSuccess', '创建成功'));
      data.reload();
    } catch (e) {
      setFormError(errorMessage(e));
    } finally {
      setBusy(false);
    }
  };

  const stockColumns: ColumnsType<StockRow> = [
    { title: tx('thirdpartyStock.col.warehouse', '仓库'), key: 'warehouse', render: (_, r) => <code>{dash(r.warehouseCode)}</code> },
    { title: 'SKU', key: 'sku', render: (_, r) => <code>{dash(r.skuCode)}</code> },
    { title: tx('thirdpartyStock.col.quantity', '库存总数'), key: 'quantity', align: 'right', render: (_, r) => <strong>{qty(r.quantity)}</strong> },
    { title: tx('thirdpartyStock.col.reserved', '预留'), key: 'reserved', align: 'right', render: (_, r) => qty(r.reserved) },
    { title: tx('thirdpartyStock.col.available', '可用'), key: 'available', align: 'right', render: (_, r) => <strong style={{ color: primary }}>{qty(r.available)}</strong> },
    { title: tx('thirdpartyStock.col.batchNo', '批次号'), key: 'batchNo', render: (_, r) => dash(r.batchNo) },
    { title: tx('thirdpartyStock.col.syncedAt', '同步时间'), key: 'syncedAt', render: (_, r) => formatDate(r.syncedAt) },
  ];

  const batchColumns: ColumnsType<Batch> = [
    { title: tx('thirdpartyStock.col.batchNo', '批次号'), key: 'batchNo', render: (_, b) => dash(b.batchNo) },
    { title: 'SKU', key: 'sku', render: (_, b) => <code>{dash(b.skuCode)}</code> },
    { title: tx('thirdpartyStock.col.batchQuantity', '数量'), key: 'quantity', align: 'right', render: (_, b) => qty(b.quantity) },
    { title: tx('thirdpartyStock.col.expiry', '效期'), key: 'expiryDate', render: (_, b) => dash(b.expiryDate) },
    { title: tx('thirdpartyStock.col.inboundTime', '入库时间'), key: 'inboundTime', render: (_, b) => formatDateTime(b.inboundTime) },
    { title: tx('thirdpartyStock.col.notes', '备注'), key: 'notes', render: (_, b) => dash(b.notes) },
  ];

  const emptyStock = (
    <span>
      {tx('thirdpartyStock.emptyStock', '暂无快照。请在「第三方仓集成」同步库存。')}{' '}
      <Button type="link" size="small" onClick={() => navigate('/thirdparty')}>
        {tx('thirdpartyStock.goSync', '去同步')}
      </Button>
    </span>
  );

  return (
    <div>
      <PageHeader
        title={tx('thirdpartyStock.title', '三方仓库存与批次')}
        titleExtra={sandbox ? <Tag color="gold">{tx('thirdparty.sandbox', '沙箱')}</Tag> : null}
        description={tx('thirdpartyStock.description', '三方/海外仓库存快照(落库)与海外仓批次/效期管理。快照由「第三方仓集成」同步落库。')}
        actions={
          <Button icon={<ReloadOutlined />} onClick={data.reload} loading={data.loading}>
            {tc('actions.refresh', '刷新')}
          </Button>
        }
      />
      {data.error ? <Alert type="error" showIcon role="alert" title={data.error} style={{ marginBottom: 12 }} /> : null}
      <Tabs
        items={[
          {
            key: 'stock',
            label: tx('thirdpartyStock.tabStock', '库存快照'),
            children: (
              <Table<StockRow>
                rowKey="id"
                size="middle"
                columns={stockColumns}
                dataSource={data.value.stock}
                loading={data.loading}
                pagination={data.value.stock.length > 50 ? { pageSize: 50, showSizeChanger: false } : false}
                locale={{ emptyText: emptyStock }}
              />
            ),
          },
          {
            key: 'batches',
            label: tx('thirdpartyStock.tabBatches', '海外仓批次'),
            children: (
              <div>
                {formError ? <Alert type="error" showIcon role="alert" title={formError} style={{ marginBottom: 12 }} /> : null}
                <Space wrap style={{ marginBottom: 12 }} onKeyDown={(e) => e.key === 'Enter' && !busy && void add()}>
                  <Input aria-label={tx('thirdpartyStock.field.batchNo', '批次号')} placeholder={tx('thirdpartyStock.field.batchNo', '批次号')} value={form.batchNo} maxLength={64} onChange={(e) => set('batchNo')(e.target.value)} />
                  <Input aria-label="SKU" placeholder="SKU" value={form.skuCode} maxLength={64} onChange={(e) => set('skuCode')(e.target.value)} />
                  <InputNumber
                    aria-label={tx('thirdpartyStock.field.quantity', '数量')}
                    placeholder={tx('thirdpartyStock.field.quantity', '数量')}
                    min={1}
                    precision={0}
                    value={form.quantity === '' ? null : Number(form.quantity)}
                    onChange={(v) => set('quantity')(v == null ? '' : String(v))}
                  />
                  <Input
                    type="date"
                    aria-label={tx('thirdpartyStock.field.expiry', '效期')}
                    title={tx('thirdpartyStock.field.expiry', '效期')}
                    value={form.expiryDate}
                    onChange={(e) => set('expiryDate')(e.target.value)}
                  />
                  <CanButton action="warehouse.act" type="primary" icon={<PlusOutlined />} loading={busy} onClick={() => void add()}>
                    {tx('thirdpartyStock.addBatch', '新增批次')}
                  </CanButton>
                </Space>
                <Table<Batch>
                  rowKey="id"
                  size="middle"
                  columns={batchColumns}
                  dataSource={data.value.batches}
                  loading={data.loading}
                  pagination={data.value.batches.length > 50 ? { pageSize: 50, showSizeChanger: false } : false}
                  locale={{ emptyText: tx('thirdpartyStock.emptyBatches', '暂无批次。') }}
                />
              </div>
            ),
          },
        ]}
      />
    </div>
  );
}
