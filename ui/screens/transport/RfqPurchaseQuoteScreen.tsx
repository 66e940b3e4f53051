// "/shipv2/purchase-quote": purchase quotes made from confirmed RFQ batches, with each batch's SKU
// lines and the prices accepted for them.
import { EyeOutlined, PlusOutlined } from '@ant-design/icons';
import { App as AntApp, Button, Form, Input, Modal, Pagination, Space, Table } from 'antd';
import type { ColumnsType } from 'antd/es/table';
import { useEffect, useMemo, useState } from 'react';
import { toRows } from '../../core/api';
import { CanButton } from '../../core/components/CanButton';
import { DataTable } from '../../core/components/DataTable';
import { FormDialog } from '../../core/components/FormDialog';
import { PageHeader } from '../../core/components/PageHeader';
import { formatDateTime } from '../../core/format';
import { compactFilters } from '../../core/hooks/formToBody';
import { usePagedList } from '../../core/hooks/usePagedList';
import { rfqApi } from './rfqApi';
import { InputRefusal, confirmedCount, failureText, headOf, purchaseQuoteBody, type PurchaseQuote, type PurchaseQuoteItem } from './rfqModel';
import { useRfqTexts } from './rfqTexts';

const kPageSize = 20;

export function RfqPurchaseQuoteScreen() {
  const { tr, tc, refusal } = useRfqTexts();
  const { message } = AntApp.useApp();
  const [busy, setBusy] = useState(false);
  const list = usePagedList<PurchaseQuote, { search?: string }>({
    load: ({ page, pageSize, filters }) => rfqApi.listPurchaseQuotes({ page, pageSize, ...compactFilters(filters) }),
    pageSize: kPageSize,
  });
  const [search, setSearch] = useState('');
  const [creating, setCreating] = useState(false);
  const [viewing, setViewing] = useState<PurchaseQuote | null>(null);

  // A failed load is told in a toast.
  useEffect(() => {
    if (list.error) void message.error(tr('purchaseQuote.loadFailed', 'load failed: {{status}}', { status: list.error }));
  }, [list.error, message, tr]);

  const columns = useMemo<ColumnsType<PurchaseQuote>>(
    () => [
      { title: tr('purchaseQuote.col.number', '采购单号'), key: 'number', render: (_, q) => q.number || headOf(q.id, 8) },
      { title: tr('purchaseQuote.col.orderId', 'RFQ Order'), dataIndex: 'orderId', render: (v?: string) => <code title={v}>{headOf(v, 12)}</code> },
      { title: tr('purchaseQuote.col.weight', '重量'), dataIndex: 'weight', render: (v?: number | null) => (v == null ? '-' : String(v)) },
      { title: tr('purchaseQuote.col.boxNum', '箱数'), dataIndex: 'boxNum', render: (v?: number | null) => (v == null ? '-' : String(v)) },
      { title: tr('purchaseQuote.col.optTime', '更新'), dataIndex: 'optTime', render: (v?: string) => formatDateTime(v) },
      {
        title: tr('rfqCommon.actions', '操作'),
        key: 'actions',
        render: (_, q) => <Button size="small" type="text" icon={<EyeOutlined />} aria-label={tc('actions.view', '查看')} onClick={() => setViewing(q)} />,
      },
    ],
    [tr, tc],
  );

  const save = (values: Record<string, unknown>) => {
    let body: Record<string, unknown>;
    try {
      body = purchaseQuoteBody(values);
    } catch (e) {
      if (e instanceof InputRefusal) {
        void message.error(refusal(e));
        return;
      }
      throw e;
    }
    if (busy) return;
    setBusy(true);
    void (async () => {
      try {
        await rfqApi.savePurchaseQuote(body);
      } catch (e) {
        void message.error(tr('purchaseQuote.saveFailed', 'save failed: {{text}}', { text: failureText(e, true) }));
        return;
      } finally {
        setBusy(false);
      }
      void message.success(tr('rfqCommon.savedOk', '保存成功'));
      setCreating(false);
      list.reload();
    })();
  };

  return (
    <div>
      <PageHeader
        title={tr('purchaseQuote.title', 'RFQ 采购报价单')}
        actions={
          <CanButton action="ship.edit" whenDenied="hide" type="primary" icon={<PlusOutlined />} onClick={() => setCreating(true)}>
            {tr('purchaseQuote.materialise', '从 RFQ Order 物化')}
          </CanButton>
        }
      />
      <Space wrap style={{ marginBottom: 12 }}>
        <Input
          allowClear
          style={{ width: 240 }}
          placeholder={tr('purchaseQuote.searchPlaceholder', '按单号搜索')}
          aria-label={tr('purchaseQuote.searchPlaceholder', '按单号搜索')}
          value={search}
          onChange={(e) => setSearch(e.target.value)}
          onPressEnter={() => list.setFilter('search', search.trim() || undefined)}
        />
      </Space>
      <DataTable<PurchaseQuote> rowKey="id" size="middle" columns={columns} dataSource={list.rows} loading={list.loading} pagination={false} />
      <Space style={{ marginTop: 12 }}>
        <span>
          {tr('rfqCommon.total', '共')} {list.total}
        </span>
        {list.pageCount > 1 ? <Pagination size="small" current={list.page} pageSize={kPageSize} total={list.total} showSizeChanger={false} onChange={list.setPage} /> : null}
      </Space>
      {creating ? (
        <FormDialog
          title={tr('purchaseQuote.materialiseTitle', '从 RFQ Order 物化采购报价')}
          okText={tr('purchaseQuote.materialiseOk', '物化')}
          cancelText={tr('rfqCommon.cancel', '取消')}
          busy={busy}
          onSubmit={save}
          onCancel={() => setCreating(false)}
        >
          <Form.Item name="orderId" label={tr('purchaseQuote.form.orderId', 'RFQ Order ID')} required>
            <Input maxLength={64} />
          </Form.Item>
          <Form.Item name="number" label={tr('purchaseQuote.form.number', '采购单号(留空自动生成)')}>
            <Input maxLength={64} />
          </Form.Item>
          <Form.Item name="weight" label={tr('purchaseQuote.form.weight', '总重')}>
            <Input inputMode="decimal" />
          </Form.Item>
          <Form.Item name="boxNum" label={tr('purchaseQuote.form.boxNum', '箱数')}>
            <Input inputMode="numeric" />
          </Form.Item>
          <Form.Item name="remark" label={tr('purchaseQuote.form.remark', '备注')}>
            <Input maxLength={2000} />
          </Form.Item>
        </FormDialog>
      ) : null}
      {viewing ? <ItemsDialog quote={viewing} onClose={() => setViewing(null)} /> : null}
    </div>
  );
}

function ItemsDialog({ quote, onClose }: { quote: PurchaseQuote; onClose: () => void }) {
  const { tr } = useRfqTexts();
  const { message } = AntApp.useApp();
  const [items, setItems] = useState<PurchaseQuoteItem[] | null>(null);
  useEffect(() => {
    let live = true;
    rfqApi.purchaseQuoteItems(quote.orderId ?? '').then(
      (r) => live && setItems(toRows<PurchaseQuoteItem>(r)),
      (e: unknown) => {
        if (!live) return;
        setItems([]);
        void message.error(tr('purchaseQuote.loadFailed', 'load failed: {{status}}', { status: failureText(e, true) }));
      },
    );
    return () => {
      live = false;
    };
  }, [quote.orderId, message, tr]);
  return (
    <Modal open title={tr('purchaseQuote.itemsTitle', '采购明细(已确认报价)')} onCancel={onClose} footer={<Button onClick={onClose}>{tr('rfqCommon.close', '关闭')}</Button>}>
      <Table<PurchaseQuoteItem>
        rowKey={(r) => r.id ?? r.sku ?? r.skuCode ?? ''}
        size="small"
        pagination={false}
        loading={items == null}
        dataSource={items ?? []}
        locale={{ emptyText: tr('purchaseQuote.noItems', '无明细') }}
        columns={[
          { title: tr('purchaseQuote.item.sku', 'SKU'), key: 'sku', render: (_, r) => r.sku || r.skuCode || '-' },
          { title: tr('purchaseQuote.item.quantity', '数量'), key: 'qty', render: (_, r) => String(r.amount ?? r.quantity ?? 0) },
          { title: tr('purchaseQuote.item.confirmed', '已确认报价数'), key: 'confirmed', render: (_, r) => String(confirmedCount(r)) },
        ]}
      />
    </Modal>
  );
}
