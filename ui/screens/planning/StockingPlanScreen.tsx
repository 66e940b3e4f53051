// "/order-plan": planned quantities per SKU and warehouse on the purchase side and the ship side,
// with a summary per side. The screen's own texts are Chinese in both languages.
import { DeleteOutlined, PlusOutlined, ReloadOutlined } from '@ant-design/icons';
import { Button, Form, Input, Modal, Space, Tabs, Tag, Typography } from 'antd';
import { useCallback, useEffect, useState } from 'react';
import { CanButton } from '../../core/components/CanButton';
import { DataTable, type DataColumn } from '../../core/components/DataTable';
import { confirmDialog } from '../../core/components/dialogs';
import { PageHeader } from '../../core/components/PageHeader';
import { SkuPicker, WarehousePicker } from '../../core/components/pickers';
import { errorMessage, useAction } from '../../core/hooks/useAction';
import { useFormKeys } from '../../core/hooks/useFormKeys';
import { LoadErrorBanner, usePagedList } from '../../core/hooks/usePagedList';
import { useCommonT } from '../catalogue/text';
import { stockingApi, type PlanItem, type PlanSummaryRow } from './stockingApi';
import { localTime, pagesOf, planItemBody, shortId, type PlanTab } from './stockingModel';

const kPageSize = 30;

interface Filters {
  ftype: 0 | 1;
  sku?: string | null;
  warehouseId?: string | null;
}

export function StockingPlanScreen() {
  const tc = useCommonT();
  const { run, busy } = useAction();
  const [tab, setTab] = useState<PlanTab>('purchase');
  const [adding, setAdding] = useState(false);
  const list = usePagedList<PlanItem, Filters>({
    load: ({ page, pageSize, filters }) =>
      stockingApi.listItems({
        page,
        pageSize,
        ftype: filters.ftype,
        ...(filters.sku ? { sku: filters.sku } : {}),
        ...(filters.warehouseId ? { warehouseId: filters.warehouseId } : {}),
      }),
    pageSize: kPageSize,
    initialFilters: { ftype: 0 },
    enabled: tab !== 'summary',
  });
  const [summary, setSummary] = useState<PlanSummaryRow[]>([]);
  const [summaryError, setSummaryError] = useState<string | null>(null);
  const [summaryLoading, setSummaryLoading] = useState(false);

  const loadSummary = useCallback(() => {
    setSummaryLoading(true);
    stockingApi.summary().then(
      (rows) => {
        setSummary(Array.isArray(rows) ? rows : []);
        setSummaryError(null);
        setSummaryLoading(false);
      },
      (e: unknown) => {
        setSummaryError(errorMessage(e));
        setSummaryLoading(false);
      },
    );
  }, []);
  useEffect(() => {
    if (tab === 'summary') loadSummary();
  }, [tab, loadSummary]);

  const reload = () => (tab === 'summary' ? loadSummary() : list.reload());

  const changeTab = (key: string) => {
    const next = key as PlanTab;
    setTab(next);
    if (next !== 'summary') list.setFilters({ ...list.filters, ftype: next === 'purchase' ? 0 : 1 });
  };

  const remove = async (item: PlanItem) => {
    const ok = await confirmDialog({ kind: 'danger', title: '删除备货计划项?', message: '确认删除该计划项?', confirmText: tc('actions.delete', '删除') });
    if (!ok) return;
    await run(() => stockingApi.deleteItem(item.id), { kind: 'delete', onSuccess: list.reload });
  };

  const clearAll = async () => {
    const ok = await confirmDialog({
      kind: 'destructive',
      title: '清空全部备货计划?',
      message: '清空全部备货计划?该操作不可恢复',
      detail: '该操作不可恢复,所有备货计划项将被永久删除。',
      confirmText: tc('actions.delete', '删除'),
    });
    if (!ok) return;
    await run(() => stockingApi.clearItems(), { success: '成功', onSuccess: reload });
  };

  const columns: DataColumn<PlanItem>[] = [
    { title: 'SKU', dataIndex: 'sku', render: (v?: string) => v || '-' },
    { title: '仓库', dataIndex: 'warehouseId', render: (v?: string) => shortId(v) },
    { title: '数量', dataIndex: 'quantity', render: (v?: number) => <strong>{String(v ?? 0)}</strong> },
    { title: '更新时间', dataIndex: 'optTime', render: (v?: string) => localTime(v) },
    {
      title: '',
      key: 'actions',
      width: 60,
      render: (_: unknown, item: PlanItem) => (
        <CanButton action="purchase.edit" size="small" type="text" danger icon={<DeleteOutlined />} aria-label={tc('actions.delete', '删除')} onClick={() => void remove(item)} />
      ),
    },
  ];
  const summaryColumns: DataColumn<PlanSummaryRow>[] = [
    {
      title: '类型',
      dataIndex: 'ftype',
      render: (v: number) => (Number(v) === 0 ? <Tag color="blue">采购计划</Tag> : <Tag color="green">发货计划</Tag>),
    },
    { title: '记录数', dataIndex: 'count', render: (v?: number) => String(v ?? 0) },
    { title: '总数量', dataIndex: 'total', render: (v?: number) => String(v ?? 0) },
  ];
  const pages = pagesOf(list.total, kPageSize);

  const listPart = (
    <div>
      <Space wrap style={{ marginBottom: 12 }}>
        <div style={{ width: 280 }}>
          <SkuPicker label={undefined} value={list.filters.sku ?? null} onChange={(id) => list.setFilter('sku', id)} />
        </div>
        <div style={{ width: 220 }}>
          <WarehousePicker label={undefined} value={list.filters.warehouseId ?? null} onChange={(id) => list.setFilter('warehouseId', id)} />
        </div>
      </Space>
      <LoadErrorBanner error={list.error} />
      <DataTable<PlanItem>
        rowKey="id"
        size="middle"
        columns={columns}
        dataSource={list.rows}
        loading={list.loading}
        pagination={false}
        locale={{ emptyText: '无数据' }}
      />
      <Space style={{ marginTop: 12 }}>
        <span data-testid="plan-total">共 {list.total}</span>
        {pages > 1 ? (
          <>
            <Button size="small" disabled={list.page <= 1} onClick={() => list.setPage(list.page - 1)}>
              ‹
            </Button>
            <span>
              {list.page} / {pages}
            </span>
            <Button size="small" disabled={list.page >= pages} onClick={() => list.setPage(list.page + 1)}>
              ›
            </Button>
          </>
        ) : null}
      </Space>
    </div>
  );

  return (
    <div>
      <PageHeader
        title="备货计划"
        actions={
          <Space>
            <Button icon={<ReloadOutlined />} onClick={reload}>
              {tc('actions.refresh', '刷新')}
            </Button>
            <CanButton action="purchase.edit" danger onClick={() => void clearAll()}>
              清空
            </CanButton>
            <CanButton action="purchase.edit" whenDenied="hide" type="primary" icon={<PlusOutlined />} onClick={() => setAdding(true)}>
              新增计划项
            </CanButton>
          </Space>
        }
      />
      <Tabs
        activeKey={tab}
        onChange={changeTab}
        items={[
          { key: 'purchase', label: '采购计划', children: tab === 'purchase' ? listPart : null },
          { key: 'ship', label: '发货计划', children: tab === 'ship' ? listPart : null },
          {
            key: 'summary',
            label: '汇总',
            children: (
              <div>
                <LoadErrorBanner error={summaryError} />
                <DataTable<PlanSummaryRow>
                  rowKey={(r) => String(r.ftype)}
                  size="middle"
                  columns={summaryColumns}
                  dataSource={summary}
                  loading={summaryLoading}
                  pagination={false}
                  locale={{ emptyText: '无数据' }}
                />
              </div>
            ),
          },
        ]}
      />
      {adding ? (
        <PlanItemDialog
          busy={busy}
          onCancel={() => setAdding(false)}
          onSave={(values) =>
            void run(() => stockingApi.saveItem(planItemBody(values, tab)), {
              kind: 'save',
              onSuccess: () => {
                setAdding(false);
                reload();
              },
            })
          }
        />
      ) : null}
    </div>
  );
}

function PlanItemDialog({ busy, onCancel, onSave }: { busy: boolean; onCancel: () => void; onSave: (v: { sku: string; warehouseId: string | null; quantity: string }) => void }) {
  const tc = useCommonT();
  const [sku, setSku] = useState('');
  const [warehouseId, setWarehouseId] = useState<string | null>(null);
  const [quantity, setQuantity] = useState('0');
  const ready = sku.trim() !== '' && !!warehouseId;
  const submit = () => {
    if (ready && !busy) onSave({ sku, warehouseId, quantity });
  };
  const keys = useFormKeys(submit);
  return (
    <Modal
      open
      title="新增计划项"
      okText={tc('actions.save', '保存')}
      cancelText={tc('actions.cancel', '取消')}
      okButtonProps={{ disabled: !ready }}
      confirmLoading={busy}
      onOk={submit}
      onCancel={onCancel}
      afterOpenChange={(open) => open && keys.focusFirst()}
    >
      <div ref={keys.ref} onKeyDown={keys.onKeyDown}>
        <Form layout="vertical">
          <Form.Item label="SKU" required>
            <Input aria-label="SKU" maxLength={64} value={sku} onChange={(e) => setSku(e.target.value)} />
          </Form.Item>
          <WarehousePicker isRequired value={warehouseId} onChange={(id) => setWarehouseId(id)} />
          <Form.Item label="数量">
            <Input aria-label="数量" inputMode="decimal" value={quantity} onChange={(e) => setQuantity(e.target.value)} />
          </Form.Item>
          <Typography.Text type="secondary" style={{ fontSize: 12 }}>
            同一 SKU、仓库与类型再次保存时覆盖数量
          </Typography.Text>
        </Form>
      </div>
    </Modal>
  );
}
