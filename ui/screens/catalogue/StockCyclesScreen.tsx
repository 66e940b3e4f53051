// "/material/stock-cycle": turnover target and slow-moving alert per product and warehouse.
import { DeleteOutlined, PlusOutlined, ReloadOutlined } from '@ant-design/icons';
import { App as AntApp, Button, Form, Input, InputNumber } from 'antd';
import { useState } from 'react';
import { CanButton } from '../../core/components/CanButton';
import { DataTable, type DataColumn } from '../../core/components/DataTable';
import { confirmDialog } from '../../core/components/dialogs';
import { FormDialog } from '../../core/components/FormDialog';
import { PageHeader } from '../../core/components/PageHeader';
import { WarehousePicker } from '../../core/components/pickers';
import { useAction } from '../../core/hooks/useAction';
import { LoadErrorBanner, usePagedList } from '../../core/hooks/usePagedList';
import { SkuFormPicker } from './dictionaryPickers';
import { cycleDaysOf } from './relationRules';
import { deleteStockCycle, saveStockCycle, stockCycles, type StockCycle } from './relationsApi';
import { useCommonT, useMaterialT } from './text';

function WarehouseFormPicker({ label, value, onChange }: { label: string; value?: string | null; onChange?: (id: string | null) => void }) {
  return <WarehousePicker label={label} value={value ?? null} onChange={(id) => onChange?.(id)} />;
}

export function StockCyclesScreen() {
  const tx = useMaterialT();
  const tc = useCommonT();
  const { message } = AntApp.useApp();
  const { run, busy } = useAction();
  const [creating, setCreating] = useState(false);
  const list = usePagedList<StockCycle>({ load: () => stockCycles() });

  const save = async (v: Record<string, unknown>) => {
    if (!v.skuId) {
      void message.error(tx('stockCycle.skuRequired', '请选择 SKU'));
      return;
    }
    const alert = v.alertDays == null || v.alertDays === '' ? undefined : Number(v.alertDays);
    const notes = typeof v.notes === 'string' ? v.notes.trim() : '';
    await run(
      () =>
        saveStockCycle({
          skuId: String(v.skuId),
          ...(v.warehouseId ? { warehouseId: String(v.warehouseId) } : {}),
          cycleDays: cycleDaysOf(v.cycleDays),
          ...(alert != null && Number.isFinite(alert) ? { alertDays: alert } : {}),
          ...(notes ? { notes } : {}),
        }),
      {
        kind: 'save',
        onSuccess: () => {
          setCreating(false);
          list.reload();
        },
      },
    );
  };

  const remove = async (c: StockCycle) => {
    const ok = await confirmDialog({
      kind: 'danger',
      title: tx('stockCycle.deleteTitle', '删除库存周期?'),
      message: tx('stockCycle.deleteConfirm', '确认删除该周期配置?'),
      confirmText: tc('actions.delete', '删除'),
    });
    if (ok) await run(() => deleteStockCycle(c.id), { kind: 'delete', onSuccess: list.reload });
  };

  const columns: DataColumn<StockCycle>[] = [
    // The code a person knows; the id only when the product is gone.
    { title: tx('stockCycle.col.sku', 'SKU'), key: 'sku', render: (_, c) => <code>{c.skuCode || c.skuId}</code> },
    {
      title: tx('stockCycle.col.warehouse', '仓库'),
      key: 'warehouse',
      render: (_, c) => (c.warehouseId ? c.warehouseName || c.warehouseId : tx('stockCycle.allWarehouses', '全部仓库')),
    },
    { title: tx('stockCycle.col.cycle', '周转目标(天)'), dataIndex: 'cycleDays' },
    { title: tx('stockCycle.col.alert', '滞销报警阈值(天)'), dataIndex: 'alertDays', render: (v?: number | null) => (v == null ? '-' : v) },
    { title: tx('stockCycle.col.notes', '备注'), dataIndex: 'notes', render: (v?: string | null) => v || '-' },
    {
      title: tc('columns.actions', '操作'),
      key: 'actions',
      render: (_, c) => (
        <CanButton action="catalogue.edit" size="small" type="text" danger icon={<DeleteOutlined />} aria-label={tc('actions.delete', '删除')} onClick={() => void remove(c)} />
      ),
    },
  ];

  return (
    <div>
      <PageHeader
        title={tx('stockCycle.title', '库存周期')}
        actions={
          <>
            <Button icon={<ReloadOutlined />} onClick={list.reload} loading={list.loading}>
              {tc('actions.refresh', '刷新')}
            </Button>
            <CanButton action="catalogue.edit" whenDenied="hide" type="primary" icon={<PlusOutlined />} onClick={() => setCreating(true)}>
              {tx('stockCycle.create', '新建配置')}
            </CanButton>
          </>
        }
      />
      <LoadErrorBanner error={list.error} />
      <DataTable<StockCycle>
        rowKey="id"
        size="middle"
        columns={columns}
        dataSource={list.rows}
        loading={list.loading}
        pagination={false}
        locale={{ emptyText: tx('stockCycle.empty', '暂无配置') }}
      />
      {creating ? (
        <FormDialog
          title={tx('stockCycle.createTitle', '新建库存周期配置')}
          okText={tc('actions.save', '保存')}
          cancelText={tc('actions.cancel', '取消')}
          busy={busy}
          initialValues={{ cycleDays: 30 }}
          onSubmit={(v) => void save(v)}
          onCancel={() => setCreating(false)}
        >
          <Form.Item name="skuId" noStyle>
            <SkuFormPicker label="SKU" />
          </Form.Item>
          <Form.Item name="warehouseId" noStyle>
            <WarehouseFormPicker label={tx('stockCycle.field.warehouse', '仓库(留空 = 全部仓库)')} />
          </Form.Item>
          <Form.Item name="cycleDays" label={tx('stockCycle.field.cycle', '周转目标天数')}>
            <InputNumber style={{ width: '100%' }} />
          </Form.Item>
          <Form.Item name="alertDays" label={tx('stockCycle.field.alert', '滞销报警阈值天数')}>
            <InputNumber style={{ width: '100%' }} />
          </Form.Item>
          <Form.Item name="notes" label={tx('stockCycle.field.notes', '备注')}>
            <Input />
          </Form.Item>
        </FormDialog>
      ) : null}
    </div>
  );
}
