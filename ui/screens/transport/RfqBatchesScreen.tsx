// "/shipv2/orders": RFQ batches. The detail broadcasts a batch to suppliers, takes quotes on their
// behalf and accepts one of them, which confirms the batch; a running batch can be closed.
import { DeleteOutlined, EyeOutlined, SearchOutlined } from '@ant-design/icons';
import { App as AntApp, Button, Checkbox, Empty, Form, Input, Modal, Select, Space, Table, Tag, Typography } from 'antd';
import type { ColumnsType } from 'antd/es/table';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useLocation } from 'react-router';
import { toRows } from '../../core/api';
import { CanButton } from '../../core/components/CanButton';
import { DataTable } from '../../core/components/DataTable';
import { confirmDialog } from '../../core/components/dialogs';
import { FormDialog } from '../../core/components/FormDialog';
import { chipStyle, StatusChip } from '../../core/components/StatusChip';
import { PageHeader } from '../../core/components/PageHeader';
import { compactFilters } from '../../core/hooks/formToBody';
import { useAction } from '../../core/hooks/useAction';
import { LoadErrorBanner, usePagedList } from '../../core/hooks/usePagedList';
import { rfqApi } from './rfqApi';
import {
  InputRefusal,
  batchOffers,
  canAccept,
  kBatchStatuses,
  kRfqNs,
  quoteBody,
  type BatchSupplier,
  type Quotation,
  type RfqBatch,
  type RfqSupplier,
} from './rfqModel';
import { useRfqTexts } from './rfqTexts';

interface Filters {
  search?: string;
  status?: number;
}

const kPageSize = 50;

const statusChip = (v: unknown) => <StatusChip value={v == null ? null : String(v)} table={kBatchStatuses} ns={kRfqNs} />;

export function RfqBatchesScreen() {
  const { tr, tc, tt } = useRfqTexts();
  const { run } = useAction();
  const location = useLocation();
  const list = usePagedList<RfqBatch, Filters>({
    load: ({ page, pageSize, filters }) => rfqApi.listBatches({ page, pageSize, ...compactFilters(filters as Record<string, unknown>) }),
    pageSize: kPageSize,
  });
  const [search, setSearch] = useState('');
  const [openId, setOpenId] = useState<string | null>(null);

  // A batch just made on the shipments screen opens at once.
  const handed = (location.state as { openBatch?: string } | null)?.openBatch;
  const handedSeen = useRef<string | null>(null);
  useEffect(() => {
    if (handed && handedSeen.current !== handed) {
      handedSeen.current = handed;
      setOpenId(handed);
    }
  }, [handed]);

  const remove = async (b: RfqBatch) => {
    const ok = await confirmDialog({
      kind: 'danger',
      title: tr('rfqOrder.confirmDeleteTitle', '删除询价单?'),
      message: tr('rfqOrder.confirmDelete', '确认删除该询价单?'),
      confirmText: tc('actions.delete', '删除'),
      cancelText: tc('actions.cancel', '取消'),
    });
    if (!ok) return;
    await run(() => rfqApi.deleteBatch(b.id), { kind: 'delete', failure: tr('rfqOrder.deleteFailed', '删除失败'), onSuccess: list.reload });
  };

  const columns = useMemo<ColumnsType<RfqBatch>>(
    () => [
      { title: tr('rfqOrder.col.orderNo', '批次号'), dataIndex: 'orderNo', render: (v?: string) => v || '-' },
      { title: tr('rfqOrder.col.shipmentCount', '货件数'), dataIndex: 'shipmentCount', render: (v?: number) => String(v ?? 0) },
      { title: tr('rfqOrder.col.supplierCount', '供应商'), dataIndex: 'supplierCount', render: (v?: number) => String(v ?? 0) },
      { title: tr('rfqOrder.col.quotationCount', '报价数'), dataIndex: 'quotationCount', render: (v?: number) => String(v ?? 0) },
      { title: tr('rfqOrder.col.weight', '重量(kg)'), dataIndex: 'weight', render: (v?: number | null) => (v == null ? '-' : String(v)) },
      { title: tr('rfqOrder.col.status', '状态'), dataIndex: 'status', render: statusChip },
      {
        title: tc('columns.actions', '操作'),
        key: 'actions',
        render: (_, b) => (
          <Space size={4}>
            <Button size="small" type="text" icon={<EyeOutlined />} aria-label={tc('actions.view', '查看')} onClick={() => setOpenId(b.id)} />
            <CanButton
              action="ship.edit"
              size="small"
              type="text"
              danger
              icon={<DeleteOutlined />}
              aria-label={tc('actions.delete', '删除')}
              disabled={!batchOffers(b.status).delete}
              onClick={() => void remove(b)}
            />
          </Space>
        ),
      },
    ],
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [tr, tc],
  );

  return (
    <div>
      <PageHeader title={tr('rfqOrder.title', '询价批次')} />
      <Space wrap style={{ marginBottom: 12 }}>
        <Input
          allowClear
          style={{ width: 240 }}
          placeholder={tr('rfqOrder.searchPlaceholder', '搜索批次号')}
          aria-label={tr('rfqOrder.searchPlaceholder', '搜索批次号')}
          value={search}
          onChange={(e) => setSearch(e.target.value)}
          onPressEnter={() => list.setFilter('search', search.trim() || undefined)}
        />
        <Select
          allowClear
          style={{ width: 160 }}
          placeholder={tr('rfqOrder.col.status', '状态')}
          aria-label={tr('rfqOrder.col.status', '状态')}
          value={list.filters.status}
          onChange={(v?: number) => list.setFilter('status', v)}
          options={Object.entries(kBatchStatuses).map(([value, d]) => ({ value: Number(value), label: tt({ key: d.labelKey!, def: d.label }) }))}
        />
        <Button icon={<SearchOutlined />} onClick={() => list.setFilter('search', search.trim() || undefined)}>
          {tr('rfqCommon.search', '搜索')}
        </Button>
      </Space>
      <LoadErrorBanner error={list.error ? tr('rfqCommon.loadFailed', 'load failed: {{status}}', { status: list.error }) : null} />
      <DataTable<RfqBatch> rowKey="id" size="middle" columns={columns} dataSource={list.rows} loading={list.loading} pagination={false} />
      {list.pageCount > 1 ? (
        <Space style={{ marginTop: 12 }}>
          <Button size="small" disabled={list.page <= 1} onClick={() => list.setPage(list.page - 1)}>
            {tr('rfqCommon.prev', '上一页')}
          </Button>
          <span>
            {list.page} / {list.pageCount}
          </span>
          <Button size="small" disabled={list.page >= list.pageCount} onClick={() => list.setPage(list.page + 1)}>
            {tr('rfqCommon.next', '下一页')}
          </Button>
        </Space>
      ) : null}
      {openId ? <BatchDetail id={openId} onChanged={list.reload} onClose={() => setOpenId(null)} /> : null}
    </div>
  );
}

function BatchDetail({ id, onChanged, onClose }: { id: string; onChanged: () => void; onClose: () => void }) {
  const { tr, tc, refusal } = useRfqTexts();
  const { message } = AntApp.useApp();
  const { run, busy } = useAction();
  const [batch, setBatch] = useState<RfqBatch | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [broadcasting, setBroadcasting] = useState(false);
  const [quoting, setQuoting] = useState<BatchSupplier | null>(null);

  const fetchDetail = useCallback(async () => {
    try {
      setBatch((await rfqApi.getBatch(id)) as RfqBatch);
      setError(null);
    } catch (e) {
      setError(e instanceof Error ? e.message : String(e));
    }
  }, [id]);

  useEffect(() => {
    void fetchDetail();
  }, [fetchDetail]);

  const afterChange = async () => {
    await fetchDetail();
    onChanged();
  };

  const savedOk = tr('rfqCommon.savedOk', '保存成功');
  const saveFailed = tr('rfqCommon.saveFailed', '保存失败');
  const offers = batchOffers(batch?.status);

  const revoke = async (s: BatchSupplier) => {
    const ok = await confirmDialog({
      kind: 'danger',
      title: tr('rfqOrder.confirmRevokeTitle', '撤销询价?'),
      message: tr('rfqOrder.revoke', '撤销广播'),
      confirmText: tr('rfqOrder.confirm', '确认'),
      cancelText: tc('actions.cancel', '取消'),
    });
    if (!ok) return;
    await run(() => rfqApi.revoke(id, s.supplierId), { success: savedOk, failure: '', onSuccess: afterChange });
  };

  const accept = async (q: Quotation) => {
    const ok = await confirmDialog({
      kind: 'destructive',
      title: tr('rfqOrder.confirmPriceConfirmTitle', '确认报价?'),
      message: tr('rfqOrder.confirmPriceConfirm', '确认采纳 {{supplier}} 的报价?该批次将标记为已确认', { supplier: q.supplierName || q.supplierId }),
      detail: tr('rfqOrder.confirmPriceConfirmDetail', '确认后不可调整,请确认报价无误。'),
      confirmText: tr('rfqOrder.confirm', '确认'),
      cancelText: tc('actions.cancel', '取消'),
    });
    if (!ok) return;
    await run(() => rfqApi.acceptPrice(q.id), { success: savedOk, failure: '', onSuccess: afterChange });
  };

  const close = async () => {
    const ok = await confirmDialog({
      kind: 'warn',
      title: tr('rfqOrder.confirmCloseTitle', '关闭批次?'),
      message: tr('rfqOrder.confirmClose', '关闭后不能再广播、录入或采纳报价。'),
      confirmText: tr('rfqOrder.confirm', '确认'),
      cancelText: tc('actions.cancel', '取消'),
    });
    if (!ok) return;
    await run(() => rfqApi.closeBatch(id), { success: savedOk, failure: '', onSuccess: afterChange });
  };

  const supplierTags = (batch?.suppliers ?? []).map((s) => (
    <Tag key={s.supplierId} style={{ padding: '4px 8px', marginBottom: 8 }} data-supplier={s.supplierName || s.supplierId}>
      <Space size={6} wrap>
        <span>{s.supplierName || s.supplierId}</span>
        <Tag style={chipStyle(Number(s.status) === 1 ? 'success' : 'default')}>
          {Number(s.status) === 1 ? tr('rfqOrder.supplierQuoted', '已报价') : tr('rfqOrder.supplierAsked', '询价中')}
        </Tag>
        {offers.enterQuote ? (
          <CanButton action="ship.edit" size="small" onClick={() => setQuoting(s)}>
            {tr('rfqOrder.enterQuote', '代录报价')}
          </CanButton>
        ) : null}
        {offers.revoke ? (
          <CanButton action="ship.edit" size="small" danger onClick={() => void revoke(s)}>
            {tr('rfqOrder.revoke', '撤销广播')}
          </CanButton>
        ) : null}
      </Space>
    </Tag>
  ));

  const quoteColumns: ColumnsType<Quotation> = [
    { title: tr('rfqOrder.quoteCol.supplier', '供应商'), key: 'supplier', render: (_, q) => q.supplierName || q.supplierId },
    { title: tr('rfqOrder.quoteCol.channel', '渠道'), dataIndex: 'supplierChannel', render: (v?: string) => v || '-' },
    { title: tr('rfqOrder.quoteCol.unitPrice', '单价'), dataIndex: 'unitPrice', render: (v?: number) => (v == null ? '-' : String(v)) },
    { title: tr('rfqOrder.quoteCol.totalFee', '总费用'), dataIndex: 'totalFee', render: (v?: number) => <Typography.Text strong>{v == null ? '-' : String(v)}</Typography.Text> },
    {
      title: tc('columns.actions', '操作'),
      key: 'actions',
      render: (_, q) =>
        q.confirm ? (
          <Tag style={chipStyle('success')}>{tr('rfqOrder.accepted', '已采纳')}</Tag>
        ) : batch && canAccept(batch, q) ? (
          <CanButton action="ship.approve" size="small" type="primary" onClick={() => void accept(q)}>
            {tr('rfqOrder.accept', '采纳此报价')}
          </CanButton>
        ) : null,
    },
  ];

  return (
    <Modal
      open
      width={900}
      title={
        <Space>
          <span>{tr('rfqOrder.detailTitle', '批次详情 {{no}}', { no: batch?.orderNo ?? '' })}</span>
          {batch ? statusChip(batch.status) : null}
        </Space>
      }
      onCancel={onClose}
      footer={
        <Space>
          {batch && offers.close ? (
            <CanButton action="ship.edit" danger onClick={() => void close()} loading={busy}>
              {tr('rfqOrder.closeBatch', '关闭批次')}
            </CanButton>
          ) : null}
          <Button onClick={onClose}>{tr('rfqCommon.close', '关闭')}</Button>
        </Space>
      }
    >
      <LoadErrorBanner error={error ? tr('rfqCommon.loadFailed', 'load failed: {{status}}', { status: error }) : null} />
      <Typography.Title level={5}>{tr('rfqOrder.shipments', '货件清单')}</Typography.Title>
      <Table
        rowKey="id"
        size="small"
        pagination={false}
        dataSource={batch?.shipments ?? []}
        loading={!batch && !error}
        columns={[
          { title: tr('rfqShipment.col.shipmentNo', '货件编号'), dataIndex: 'shipmentNo', render: (v?: string) => v || '-' },
          { title: tr('rfqShipment.col.name', '名称'), dataIndex: 'name', render: (v?: string) => v || '-' },
          { title: tr('rfqShipment.col.weight', '重量(kg)'), dataIndex: 'weight', render: (v?: number | null) => (v == null ? '-' : String(v)) },
          { title: tr('rfqShipment.col.boxNum', '箱数'), dataIndex: 'boxNum', render: (v?: number) => String(v ?? 0) },
        ]}
      />
      <Space style={{ margin: '16px 0 8px', justifyContent: 'space-between', width: '100%' }}>
        <Typography.Title level={5} style={{ margin: 0 }}>
          {tr('rfqOrder.broadcastSuppliers', '已广播供应商')}
        </Typography.Title>
        {batch && offers.broadcast ? (
          <CanButton action="ship.edit" size="small" onClick={() => setBroadcasting(true)}>
            {tr('rfqOrder.broadcast', '广播给供应商')}
          </CanButton>
        ) : null}
      </Space>
      <div data-section="suppliers">
        {supplierTags.length ? supplierTags : <Typography.Text type="secondary">{tr('rfqOrder.noBroadcast', '尚未广播给任何供应商')}</Typography.Text>}
      </div>
      <Typography.Title level={5} style={{ marginTop: 16 }}>
        {tr('rfqOrder.quotations', '供应商报价')}
      </Typography.Title>
      <Table<Quotation>
        rowKey="id"
        size="small"
        pagination={false}
        dataSource={batch?.quotations ?? []}
        columns={quoteColumns}
        locale={{ emptyText: tr('rfqOrder.noQuotations', '暂无供应商报价') }}
      />
      {broadcasting && batch ? (
        <BroadcastDialog
          already={(batch.suppliers ?? []).map((s) => s.supplierId)}
          busy={busy}
          onCancel={() => setBroadcasting(false)}
          onSend={(ids) =>
            void run(() => rfqApi.broadcast(id, ids), {
              success: savedOk,
              failure: saveFailed,
              onSuccess: async () => {
                setBroadcasting(false);
                await afterChange();
              },
            })
          }
        />
      ) : null}
      {quoting ? (
        <FormDialog
          title={tr('rfqOrder.quoteTitle', '代供应商录入报价')}
          okText={tr('rfqOrder.submitQuote', '提交报价')}
          cancelText={tc('actions.cancel', '取消')}
          busy={busy}
          onCancel={() => setQuoting(null)}
          onSubmit={(values) => {
            let prices: Record<string, unknown>;
            try {
              prices = quoteBody(values);
            } catch (e) {
              if (e instanceof InputRefusal) {
                void message.error(refusal(e));
                return;
              }
              throw e;
            }
            const supplier = quoting;
            void run(() => rfqApi.submitPrice(id, supplier.supplierId, prices), {
              success: savedOk,
              failure: saveFailed,
              onSuccess: async () => {
                setQuoting(null);
                await afterChange();
              },
            });
          }}
        >
          <Typography.Paragraph type="secondary">{quoting.supplierName || quoting.supplierId}</Typography.Paragraph>
          <Form.Item name="supplierChannel" label={tr('rfqOrder.quote.channel', '渠道名')}>
            <Input maxLength={200} />
          </Form.Item>
          <Space wrap>
            {(
              [
                ['unitPrice', '单价'],
                ['weight', '重量(kg)'],
                ['tax', '税费'],
                ['otherFee', '其它费用'],
                ['shipFee', '运费'],
                ['totalFee', '总费用'],
              ] as const
            ).map(([k, def]) => (
              <Form.Item key={k} name={k} label={tr(`rfqOrder.quote.${k}`, def)}>
                <Input inputMode="decimal" style={{ width: 130 }} />
              </Form.Item>
            ))}
          </Space>
          <Form.Item name="remark" label={tr('rfqOrder.quote.remark', '备注')}>
            <Input maxLength={2000} />
          </Form.Item>
        </FormDialog>
      ) : null}
    </Modal>
  );
}

function BroadcastDialog({ already, busy, onCancel, onSend }: { already: string[]; busy: boolean; onCancel: () => void; onSend: (ids: string[]) => void }) {
  const { tr, tc } = useRfqTexts();
  const [suppliers, setSuppliers] = useState<RfqSupplier[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [checked, setChecked] = useState<string[]>(already);
  // A stopped supplier is not asked again (the server refuses it even when it was asked before).
  const sendable = checked.filter((sid) => !(suppliers ?? []).some((s) => s.id === sid && s.disabled === true));

  useEffect(() => {
    let live = true;
    rfqApi.listSuppliers({ page: 1, pageSize: 500 }).then(
      (r) => live && setSuppliers(toRows<RfqSupplier>(r)),
      (e: unknown) => live && setError(e instanceof Error ? e.message : String(e)),
    );
    return () => {
      live = false;
    };
  }, []);

  return (
    <Modal
      open
      title={tr('rfqOrder.broadcastTitle', '选择供应商广播')}
      onCancel={onCancel}
      footer={
        <Space>
          <Button onClick={onCancel}>{tc('actions.cancel', '取消')}</Button>
          <Button type="primary" disabled={sendable.length === 0} loading={busy} onClick={() => onSend(sendable)}>
            {tr('rfqOrder.broadcast', '广播给供应商')}
          </Button>
        </Space>
      }
    >
      <LoadErrorBanner error={error ? tr('rfqCommon.loadFailed', 'load failed: {{status}}', { status: error }) : null} />
      {suppliers && suppliers.length === 0 ? <Empty description={tr('rfqOrder.noSuppliers', '暂无询价供应商')} /> : null}
      <Checkbox.Group value={checked} onChange={(v) => setChecked(v as string[])} style={{ display: 'flex', flexDirection: 'column', gap: 8 }}>
        {(suppliers ?? []).map((s) => (
          <Checkbox key={s.id} value={s.id} disabled={s.disabled === true}>
            {s.name || s.id}
          </Checkbox>
        ))}
      </Checkbox.Group>
    </Modal>
  );
}
