// "/purchase-orders/new" and "/purchase-orders/:id/edit": the header and lines of a purchase order,
// the tier quote of a line, the freight split of a saved order and the cloud-print host. An edit
// saves changed lines one after another and adds the rows added here as new lines of the order.
import { ArrowLeftOutlined, DeleteOutlined, DollarOutlined, PlusOutlined, PrinterOutlined, WalletOutlined } from '@ant-design/icons';
import { Alert, App as AntApp, Button, Card, Col, DatePicker, Form, Input, Row, Space, Spin, Table, Tag, Typography } from 'antd';
import dayjs from 'dayjs';
import { useEffect, useMemo, useState } from 'react';
import { useNavigate, useParams } from 'react-router';
import { CanButton } from '../../core/components/CanButton';
import { CurrencyPicker, SkuPicker, SupplierPicker, supplierLabel, WarehousePicker } from '../../core/components/pickers';
import { PageHeader } from '../../core/components/PageHeader';
import { errorMessage, useAction } from '../../core/hooks/useAction';
import { supplierApi, workbenchApi } from './api';
import { FreightAllocationDialog } from './FreightAllocationDialog';
import { PaymentWorkbenchDrawer } from './PaymentWorkbenchDrawer';
import { PrinterHostDialog } from './PrinterHostDialog';
import {
  addedLineId,
  createBody,
  editSavePlan,
  emptyRow,
  formFromOrder,
  isEditable,
  isValidRow,
  money,
  rowAfterStep,
  rowSubtotal,
  rowTotals,
  type EditorHeader,
  type EditorRow,
} from './PurchaseOrderEditorModel';
import { usePurchaseTexts } from './texts';
import { TierQuoteDialog } from './TierQuoteDialog';

const kBlankHeader: EditorHeader = {
  supplierId: '',
  poNumber: '',
  currencyCode: 'CNY',
  warehouseId: '',
  expectedDeliveryDate: '',
  shippingAddress: '',
  notes: '',
  poStatus: 'draft',
};

type Load = { kind: 'loading' } | { kind: 'ready' } | { kind: 'failed'; message: string };

export function PurchaseOrderEditorScreen() {
  const { id } = useParams();
  const isNew = !id;
  const navigate = useNavigate();
  const { tx } = usePurchaseTexts();
  const { message } = AntApp.useApp();
  const { run, busy } = useAction();
  const [load, setLoad] = useState<Load>(isNew ? { kind: 'ready' } : { kind: 'loading' });
  const [header, setHeader] = useState<EditorHeader>(kBlankHeader);
  const [rows, setRows] = useState<EditorRow[]>(() => [emptyRow()]);
  const [supplierName, setSupplierName] = useState('');
  const [quoting, setQuoting] = useState<string | null>(null);
  const [printing, setPrinting] = useState(false);
  const [allocating, setAllocating] = useState(false);
  const [paying, setPaying] = useState(false);

  useEffect(() => {
    if (!id) return;
    let live = true;
    setLoad({ kind: 'loading' });
    workbenchApi.order(id).then(
      (order) => {
        if (!live) return;
        const form = formFromOrder(order);
        setHeader(form.header);
        setRows(form.rows);
        setLoad({ kind: 'ready' });
        if (form.header.supplierId)
          supplierApi.get(form.header.supplierId).then(
            (s) => live && setSupplierName(supplierLabel(s as unknown as { id: string })),
            () => {},
          );
      },
      (e: unknown) => live && setLoad({ kind: 'failed', message: errorMessage(e) }),
    );
    return () => {
      live = false;
    };
  }, [id]);

  const editable = isEditable(isNew, header.poStatus);
  const totals = useMemo(() => rowTotals(rows), [rows]);
  const currency = header.currencyCode || 'CNY';
  const setField = <K extends keyof EditorHeader>(k: K, v: EditorHeader[K]) => setHeader((h) => ({ ...h, [k]: v }));
  const setRow = (key: string, patch: Partial<EditorRow>) => setRows((rs) => rs.map((r) => (r.key === key ? { ...r, ...patch } : r)));

  const saveNew = () =>
    run(() => workbenchApi.create(createBody(header, rows)), {
      running: tx('poEditor.saving', '保存中...'),
      success: false,
      failure: tx('poEditor.saveFailed', '创建失败'),
      onSuccess: (reply) => {
        const no = reply?.poNumber || reply?.id || '';
        void message.success(`${tx('poEditor.created', '采购单已创建')}: ${no}`);
        void navigate('/purchase-orders');
      },
    });

  // Lines go one request after another; each success is written back into its row, so a save
  // repeated after a failure neither adds a row twice nor re-sends what already went through.
  const saveEdit = (orderId: string) => {
    const plan = editSavePlan(rows);
    if (plan.problems.length) {
      const which = plan.problems.map((p) => tx('poEditor.rowRef', '第 {{n}} 行 {{sku}}', { n: p.position, sku: p.label }).trim()).join('、');
      void message.error(tx('poEditor.badRows', '{{rows}}: 数量须为大于 0 的整数;未保存任何修改', { rows: which }));
      return;
    }
    return run(
      async () => {
        const known = rows.filter((r) => r.itemId).map((r) => r.itemId!);
        for (const step of plan.steps) {
          if (step.kind === 'patch') {
            await workbenchApi.updateLine(orderId, step.itemId, step.body);
            setRows((rs) => rs.map((r) => (r.key === step.rowKey ? rowAfterStep(r, step.itemId) : r)));
          } else {
            const reply = await workbenchApi.addLine(orderId, step.body);
            const itemId = addedLineId(known, reply);
            if (itemId) {
              known.push(itemId);
              setRows((rs) => rs.map((r) => (r.key === step.rowKey ? rowAfterStep(r, itemId) : r)));
            }
          }
        }
      },
      {
        running: tx('poEditor.saving', '保存中...'),
        success: tx('poEditor.updated', '采购单已更新'),
        failure: tx('poEditor.saveFailed', '创建失败'),
        onSuccess: () => navigate('/purchase-orders'),
      },
    );
  };

  const save = () => {
    if (!header.supplierId) {
      void message.error(tx('poEditor.needSupplier', '请选择供应商'));
      return;
    }
    if (!rows.some(isValidRow)) {
      void message.error(tx('poEditor.needLine', '至少添加一个有效 SKU 明细行'));
      return;
    }
    void (id ? saveEdit(id) : saveNew());
  };

  if (load.kind === 'loading') {
    return (
      <div style={{ padding: 48, textAlign: 'center' }}>
        <Spin />
      </div>
    );
  }
  if (load.kind === 'failed') {
    return <Alert type="error" showIcon role="alert" title={`${tx('poEditor.loadFailed', '载入失败')}: ${load.message}`} />;
  }

  const quotedRow = quoting ? rows.find((r) => r.key === quoting) ?? null : null;
  const headerLocked = !isNew;

  return (
    <div>
      <PageHeader
        title={isNew ? tx('poEditor.titleNew', '新建采购单') : tx('poEditor.titleEdit', '编辑采购单')}
        titleExtra={isNew ? null : <Tag data-testid="po-status">{header.poStatus}</Tag>}
        description={tx('poEditor.subtitle', '采购单工作台')}
        actions={
          <>
            {isNew ? null : (
              <Button icon={<ArrowLeftOutlined />} onClick={() => navigate('/purchase-orders')}>
                {tx('poEditor.back', '返回')}
              </Button>
            )}
            {isNew ? null : (
              <Button icon={<WalletOutlined />} onClick={() => setPaying(true)}>
                {tx('poEditor.pay', '付款')}
              </Button>
            )}
            <Button icon={<PrinterOutlined />} onClick={() => setPrinting(true)}>
              {tx('poEditor.printIp', '打印 IP')}
            </Button>
            <CanButton action="purchase.edit" type="primary" loading={busy} disabled={!editable} onClick={save}>
              {isNew ? tx('poEditor.create', '创建采购单') : tx('poEditor.save', '保存修改')}
            </CanButton>
          </>
        }
      />
      {editable ? null : (
        <Alert
          type="warning"
          showIcon
          style={{ marginBottom: 12 }}
          title={tx('poEditor.readOnly', '采购单已离开 draft/pending 状态,明细只读;请到采购单列表做后续状态机操作。')}
        />
      )}
      <Card size="small" style={{ marginBottom: 12 }}>
        <Form layout="vertical">
          <Row gutter={12}>
            <Col xs={24} md={8}>
              <SupplierPicker
                label={tx('poEditor.supplier', '供应商')}
                isRequired
                isDisabled={headerLocked}
                value={header.supplierId || null}
                onChange={(v, rec) => {
                  setField('supplierId', v ?? '');
                  setSupplierName(rec ? supplierLabel(rec) : '');
                  // A quote relation belongs to one supplier; another supplier's would be refused.
                  if (v !== header.supplierId) setRows((rs) => rs.map((r) => (r.supplierSkuId ? { ...r, supplierSkuId: '' } : r)));
                }}
              />
            </Col>
            <Col xs={24} md={8}>
              <Form.Item label={tx('poEditor.poNumber', 'PO 号(留空自动生成)')}>
                <Input
                  aria-label={tx('poEditor.poNumber', 'PO 号(留空自动生成)')}
                  disabled={headerLocked}
                  value={header.poNumber}
                  onChange={(e) => setField('poNumber', e.target.value)}
                />
              </Form.Item>
            </Col>
            <Col xs={24} md={8}>
              <CurrencyPicker label={tx('poEditor.currency', '币种')} isDisabled={headerLocked} value={header.currencyCode} onChange={(c) => setField('currencyCode', c ?? 'CNY')} />
            </Col>
            <Col xs={24} md={8}>
              <WarehousePicker
                label={tx('poEditor.warehouse', '入库仓库')}
                isDisabled={headerLocked}
                value={header.warehouseId || null}
                onChange={(v) => setField('warehouseId', v ?? '')}
              />
            </Col>
            <Col xs={24} md={8}>
              <Form.Item label={tx('poEditor.deliveryDate', '预计到货日期')}>
                <DatePicker
                  aria-label={tx('poEditor.deliveryDate', '预计到货日期')}
                  style={{ width: '100%' }}
                  disabled={headerLocked}
                  value={header.expectedDeliveryDate ? dayjs(header.expectedDeliveryDate) : null}
                  onChange={(d) => setField('expectedDeliveryDate', d ? d.format('YYYY-MM-DD') : '')}
                />
              </Form.Item>
            </Col>
            <Col xs={24} md={8}>
              <Form.Item label={tx('poEditor.address', '收货地址')}>
                <Input
                  aria-label={tx('poEditor.address', '收货地址')}
                  disabled={headerLocked}
                  value={header.shippingAddress}
                  onChange={(e) => setField('shippingAddress', e.target.value)}
                />
              </Form.Item>
            </Col>
            <Col xs={24}>
              <Form.Item label={tx('poEditor.notes', '备注')} style={{ marginBottom: 0 }}>
                <Input.TextArea
                  aria-label={tx('poEditor.notes', '备注')}
                  disabled={headerLocked}
                  autoSize={{ minRows: 2, maxRows: 4 }}
                  value={header.notes}
                  onChange={(e) => setField('notes', e.target.value)}
                />
              </Form.Item>
            </Col>
          </Row>
        </Form>
      </Card>
      <Card
        size="small"
        title={tx('poEditor.lines', 'SKU 项')}
        extra={
          <Space>
            <Button disabled={isNew} onClick={() => setAllocating(true)}>
              {tx('poFreight.title', '运费分摊')}
            </Button>
            <Button icon={<PlusOutlined />} disabled={!editable} onClick={() => setRows((rs) => [...rs, emptyRow()])}>
              {tx('poEditor.addRow', '添加行')}
            </Button>
          </Space>
        }
      >
        <Table<EditorRow>
          size="small"
          rowKey="key"
          pagination={false}
          dataSource={rows}
          aria-label={tx('poEditor.lines', 'SKU 项')}
          columns={[
            {
              title: 'SKU',
              key: 'sku',
              width: 280,
              render: (_, r) => (
                <SkuPicker
                  label={undefined}
                  isDisabled={!editable || !!r.itemId}
                  value={r.skuId || null}
                  onChange={(v, rec) => {
                    const code = rec ? String(rec.sku ?? '') : '';
                    setRow(r.key, { skuId: v ?? '', skuLabel: code, productCode: code, supplierSkuId: '' });
                  }}
                />
              ),
            },
            {
              title: tx('poEditor.col.qty', '数量'),
              key: 'qty',
              width: 110,
              render: (_, r, i) => (
                <Input
                  aria-label={tx('poEditor.qtyOf', '第 {{n}} 行数量', { n: i + 1 })}
                  disabled={!editable}
                  inputMode="numeric"
                  value={r.quantity}
                  onChange={(e) => setRow(r.key, { quantity: e.target.value })}
                />
              ),
            },
            {
              title: tx('poEditor.col.price', '单价'),
              key: 'price',
              width: 120,
              render: (_, r, i) => (
                <Input
                  aria-label={tx('poEditor.priceOf', '第 {{n}} 行单价', { n: i + 1 })}
                  disabled={!editable}
                  inputMode="decimal"
                  value={r.unitPrice}
                  onChange={(e) => setRow(r.key, { unitPrice: e.target.value })}
                />
              ),
            },
            {
              title: tx('poEditor.col.subtotal', '小计'),
              key: 'subtotal',
              width: 130,
              render: (_, r) => <span data-testid="row-subtotal">{`${money(rowSubtotal(r))} ${currency}`}</span>,
            },
            {
              title: tx('poEditor.col.remark', '备注'),
              key: 'remark',
              render: (_, r, i) => (
                <Input
                  aria-label={tx('poEditor.remarkOf', '第 {{n}} 行备注', { n: i + 1 })}
                  disabled={!editable}
                  value={r.remark}
                  onChange={(e) => setRow(r.key, { remark: e.target.value })}
                />
              ),
            },
            {
              title: tx('poEditor.col.actions', '操作'),
              key: 'actions',
              width: 200,
              render: (_, r) => (
                <Space size={4}>
                  <Button
                    size="small"
                    icon={<DollarOutlined />}
                    disabled={!editable || !r.skuId}
                    onClick={() => {
                      if (!header.supplierId) {
                        void message.error(tx('poEditor.needSupplier', '请选择供应商'));
                        return;
                      }
                      setQuoting(r.key);
                    }}
                  >
                    {tx('poEditor.tierQuote', '阶梯报价')}
                  </Button>
                  <Button
                    size="small"
                    danger
                    icon={<DeleteOutlined />}
                    disabled={!editable || rows.length <= 1 || !!r.itemId}
                    onClick={() => setRows((rs) => rs.filter((x) => x.key !== r.key))}
                  >
                    {tx('poEditor.deleteRow', '删除行')}
                  </Button>
                </Space>
              ),
            },
          ]}
        />
        <Space size={24} style={{ marginTop: 12 }}>
          <Typography.Text data-testid="total-qty">
            {tx('poEditor.totalQty', '合计数量')}: <strong>{totals.quantity}</strong>
          </Typography.Text>
          <Typography.Text data-testid="total-amount">
            {tx('poEditor.totalAmount', '合计金额')}: <strong>{`${money(totals.amount)} ${currency}`}</strong>
          </Typography.Text>
        </Space>
      </Card>
      {quotedRow ? (
        <TierQuoteDialog
          supplierId={header.supplierId}
          supplierName={supplierName || quotedRow.skuLabel || quotedRow.skuId}
          skuId={quotedRow.skuId}
          initialQty={quotedRow.quantity || '1'}
          onApply={(quote, relation) => {
            setRow(quotedRow.key, { unitPrice: String(quote.unitPrice), supplierSkuId: relation.id });
            setQuoting(null);
          }}
          onClose={() => setQuoting(null)}
        />
      ) : null}
      {printing ? <PrinterHostDialog onClose={() => setPrinting(false)} /> : null}
      {allocating && id ? <FreightAllocationDialog orderId={id} onClose={() => setAllocating(false)} /> : null}
      {id ? <PaymentWorkbenchDrawer orderId={id} open={paying} onClose={() => setPaying(false)} /> : null}
    </div>
  );
}
