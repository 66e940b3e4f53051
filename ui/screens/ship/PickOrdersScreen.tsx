// "/ship/picks": pick orders tied to a shipment form number and a warehouse, moved from pending to
// picking to picked.
import { ArrowRightOutlined, CheckOutlined, DeleteOutlined, PlusOutlined, SearchOutlined } from '@ant-design/icons';
import { Button, Form, Input, Select, Space, Tooltip } from 'antd';
import type { ColumnsType } from 'antd/es/table';
import { useMemo, useState } from 'react';
import { CanButton } from '../../core/components/CanButton';
import { DataTable } from '../../core/components/DataTable';
import { confirmDialog } from '../../core/components/dialogs';
import { FormDialog } from '../../core/components/FormDialog';
import { PageHeader } from '../../core/components/PageHeader';
import { WarehousePicker } from '../../core/components/pickers';
import { StatusChip } from '../../core/components/StatusChip';
import { compactFilters } from '../../core/hooks/formToBody';
import { useAction } from '../../core/hooks/useAction';
import { LoadErrorBanner, usePagedList } from '../../core/hooks/usePagedList';
import { shipOpsApi } from './opsApi';
import { kPickCommands, kPickStatuses, kShipNs, pickBody, withStatus, type PickOrder } from './opsModel';
import { useShipOpsTexts } from './opsTexts';
import { ProgressCell } from './ShipPlansScreen';

interface Filters {
  search?: string;
  status?: string;
}

// The screen does not page: it asks for as many orders as the server hands out at once.
const kAllRows = 500;

export function PickOrdersScreen() {
  const { ts, tc, tt } = useShipOpsTexts();
  const { run, busy } = useAction();
  const list = usePagedList<PickOrder, Filters>({
    load: ({ filters }) => shipOpsApi.listPicks({ ...compactFilters(filters as Record<string, unknown>), pageSize: kAllRows }),
    pageSize: kAllRows,
  });
  const [search, setSearch] = useState('');
  const [creating, setCreating] = useState(false);

  const advance = async (p: PickOrder) => {
    const cmd = kPickCommands[p.status ?? ''];
    if (!cmd) return;
    const label = tt(cmd.label);
    const ok = await confirmDialog({
      kind: 'warn',
      title: ts('pickOrder.confirmAdvanceTitle', '推进拣货单状态?'),
      message: ts('pickOrder.confirmAdvance', '确认对拣货单 {{no}} 执行「{{label}}」?', { no: p.pickNo ?? p.id, label }),
      confirmText: ts('pickOrder.confirm', '确认'),
    });
    if (!ok) return;
    await run(() => withStatus(shipOpsApi.pickCommand(p.id, cmd.action)), {
      success: ts('pickOrder.cmdSuccess', '{{label}}成功', { label }),
      failure: ts('pickOrder.cmdFailed', '{{label}}失败', { label }),
      onSuccess: list.reload,
    });
  };

  const remove = async (p: PickOrder) => {
    const ok = await confirmDialog({
      kind: 'danger',
      title: ts('pickOrder.confirmDeleteTitle', '删除拣货单?'),
      message: ts('pickOrder.confirmDelete', '确认删除拣货单 {{no}}?', { no: p.pickNo ?? p.id }),
      confirmText: tc('actions.delete', '删除'),
    });
    if (!ok) return;
    await run(() => shipOpsApi.deletePick(p.id), { kind: 'delete', onSuccess: list.reload });
  };

  const columns = useMemo<ColumnsType<PickOrder>>(
    () => [
      { title: ts('pickOrder.col.pickNo', '拣货单号'), dataIndex: 'pickNo', render: (v?: string) => v || '-' },
      { title: ts('pickOrder.col.shipFormNo', '关联发货单'), dataIndex: 'shipFormNo', render: (v?: string) => v || '-' },
      { title: ts('pickOrder.col.warehouse', '仓库'), dataIndex: 'warehouseName', render: (v?: string) => v || '-' },
      { title: ts('pickOrder.col.picker', '拣货员'), dataIndex: 'picker', render: (v?: string) => v || '-' },
      { title: ts('pickOrder.col.progress', '进度'), key: 'progress', render: (_, p) => <ProgressCell done={p.pickedQty ?? 0} total={p.totalQty ?? 0} below="warning" /> },
      { title: ts('pickOrder.col.status', '状态'), dataIndex: 'status', render: (v?: string) => <StatusChip value={v} table={kPickStatuses} ns={kShipNs} /> },
      {
        title: tc('columns.actions', '操作'),
        key: 'actions',
        render: (_, p) => {
          const cmd = kPickCommands[p.status ?? ''];
          const deletable = p.status === 'pending';
          return (
            <Space size={4}>
              {cmd ? (
                <CanButton
                  action="ship.edit"
                  size="small"
                  type="primary"
                  style={cmd.action === 'finish' ? { background: 'var(--corvex-success, #389e0d)', borderColor: 'var(--corvex-success, #389e0d)' } : undefined}
                  icon={cmd.action === 'start' ? <ArrowRightOutlined /> : <CheckOutlined />}
                  onClick={() => void advance(p)}
                >
                  {tt(cmd.label)}
                </CanButton>
              ) : null}
              <Tooltip title={deletable ? undefined : ts('pickOrder.onlyPendingDelete', '仅待拣货状态可删除')}>
                <span>
                  <CanButton
                    action="ship.edit"
                    size="small"
                    type="text"
                    danger
                    disabled={!deletable}
                    icon={<DeleteOutlined />}
                    aria-label={tc('actions.delete', '删除')}
                    onClick={() => void remove(p)}
                  />
                </span>
              </Tooltip>
            </Space>
          );
        },
      },
    ],
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [ts, tc, tt],
  );

  return (
    <div>
      <PageHeader
        title={ts('pickOrder.title', '拣货单')}
        actions={
          <CanButton action="ship.edit" whenDenied="hide" type="primary" icon={<PlusOutlined />} onClick={() => setCreating(true)}>
            {ts('pickOrder.create', '新建拣货单')}
          </CanButton>
        }
      />
      <Space wrap style={{ marginBottom: 12 }}>
        <Input
          allowClear
          style={{ width: 260 }}
          placeholder={ts('pickOrder.searchPlaceholder', '搜索拣货单号 / 发货单号')}
          aria-label={ts('pickOrder.searchPlaceholder', '搜索拣货单号 / 发货单号')}
          value={search}
          onChange={(e) => setSearch(e.target.value)}
          onPressEnter={() => list.setFilter('search', search.trim() || undefined)}
        />
        <Select
          allowClear
          style={{ width: 160 }}
          placeholder={ts('pickOrder.col.status', '状态')}
          aria-label={ts('pickOrder.col.status', '状态')}
          value={list.filters.status}
          onChange={(v?: string) => list.setFilter('status', v)}
          options={Object.entries(kPickStatuses).map(([value, d]) => ({ value, label: tt({ key: d.labelKey!, def: d.label }) }))}
        />
        <Button icon={<SearchOutlined />} onClick={() => list.setFilter('search', search.trim() || undefined)}>
          {ts('pickOrder.search', '搜索')}
        </Button>
      </Space>
      <LoadErrorBanner error={list.error} />
      <DataTable<PickOrder> rowKey="id" size="middle" columns={columns} dataSource={list.rows} loading={list.loading} pagination={false} />
      {creating ? <PickDialog busy={busy} onCancel={() => setCreating(false)} onSave={(body) =>
        void run(() => withStatus(shipOpsApi.createPick(body)), {
          kind: 'create',
          failure: ts('pickOrder.saveFailed', '保存失败'),
          onSuccess: () => {
            setCreating(false);
            list.reload();
          },
        })
      } /> : null}
    </div>
  );
}

function PickDialog({ busy, onCancel, onSave }: { busy: boolean; onCancel: () => void; onSave: (body: Record<string, unknown>) => void }) {
  const { ts, tc } = useShipOpsTexts();
  const [warehouseId, setWarehouseId] = useState<string | null>(null);
  return (
    <FormDialog
      title={ts('pickOrder.create', '新建拣货单')}
      okText={tc('actions.save', '保存')}
      cancelText={tc('actions.cancel', '取消')}
      busy={busy}
      onSubmit={(v) => onSave(pickBody({ ...v, warehouseId }))}
      onCancel={onCancel}
    >
      <Form.Item name="pickNo" label={ts('pickOrder.col.pickNo', '拣货单号')} extra={ts('pickOrder.pickNoHint', '留空则系统自动生成')}>
        <Input maxLength={64} />
      </Form.Item>
      <Form.Item name="shipFormNo" label={ts('pickOrder.shipFormNo', '关联发货单号')}>
        <Input maxLength={64} />
      </Form.Item>
      <WarehousePicker label={ts('pickOrder.warehouse', '拣货仓库')} value={warehouseId} onChange={(id) => setWarehouseId(id)} />
      <Form.Item name="picker" label={ts('pickOrder.col.picker', '拣货员')}>
        <Input maxLength={200} />
      </Form.Item>
      <Form.Item name="remark" label={ts('pickOrder.remark', '备注')}>
        <Input maxLength={500} />
      </Form.Item>
    </FormDialog>
  );
}
