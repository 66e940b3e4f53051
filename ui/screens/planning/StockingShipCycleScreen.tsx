// "/order-plan/shipcycle": per SKU (and optionally warehouse) the transport type, the minimum cycle
// in days and the first-leg cost. The screen's own texts are Chinese in both languages.
import { ReloadOutlined, SettingOutlined } from '@ant-design/icons';
import { Button, Form, Input, Modal, Space } from 'antd';
import { useCallback, useEffect, useRef, useState } from 'react';
import { CanButton } from '../../core/components/CanButton';
import { DataTable, type DataColumn } from '../../core/components/DataTable';
import { PageHeader } from '../../core/components/PageHeader';
import { WarehousePicker } from '../../core/components/pickers';
import { errorMessage, useAction } from '../../core/hooks/useAction';
import { useFormKeys } from '../../core/hooks/useFormKeys';
import { LoadErrorBanner } from '../../core/hooks/usePagedList';
import { useCommonT } from '../catalogue/text';
import { stockingApi, type ShipCycle } from './stockingApi';
import { localTime, shipCycleBody, shortId } from './stockingModel';

const dash = (v: unknown) => (v == null || v === '' ? '-' : String(v));

export function StockingShipCycleScreen() {
  const tc = useCommonT();
  const { run, busy } = useAction();
  const [search, setSearch] = useState('');
  const [rows, setRows] = useState<ShipCycle[]>([]);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [setting, setSetting] = useState(false);
  const seq = useRef(0);

  const load = useCallback((text: string) => {
    const sku = text.trim();
    const mine = ++seq.current;
    if (!sku) {
      setRows([]);
      setError(null);
      setLoading(false);
      return;
    }
    setLoading(true);
    stockingApi.shipCycles(sku).then(
      (reply) => {
        if (mine !== seq.current) return;
        setRows(Array.isArray(reply) ? reply : []);
        setError(null);
        setLoading(false);
      },
      (e: unknown) => {
        if (mine !== seq.current) return;
        setError(errorMessage(e));
        setLoading(false);
      },
    );
  }, []);
  useEffect(
    () => () => {
      seq.current += 1;
    },
    [],
  );

  const columns: DataColumn<ShipCycle>[] = [
    { title: 'SKU', dataIndex: 'sku', render: dash },
    { title: '仓库', dataIndex: 'warehouseId', render: (v?: string) => shortId(v) },
    { title: '运输类型', dataIndex: 'transType', render: dash },
    { title: '最小周期(天)', dataIndex: 'minCycle', render: dash },
    { title: '头程成本', dataIndex: 'firstLegCharges', render: dash },
    { title: '更新时间', dataIndex: 'optTime', render: (v?: string) => localTime(v) },
  ];

  return (
    <div>
      <PageHeader
        title="备货周期参数"
        actions={
          <Space>
            <Button icon={<ReloadOutlined />} onClick={() => load(search)}>
              {tc('actions.refresh', '刷新')}
            </Button>
            <CanButton action="purchase.edit" whenDenied="hide" type="primary" icon={<SettingOutlined />} onClick={() => setSetting(true)}>
              设置参数
            </CanButton>
          </Space>
        }
      />
      <Input
        allowClear
        style={{ width: 320, marginBottom: 12 }}
        placeholder="输入 SKU 查询周期"
        aria-label="输入 SKU 查询周期"
        value={search}
        onChange={(e) => {
          setSearch(e.target.value);
          load(e.target.value);
        }}
      />
      <LoadErrorBanner error={error} />
      <DataTable<ShipCycle>
        rowKey="id"
        size="middle"
        columns={columns}
        dataSource={rows}
        loading={loading}
        pagination={false}
        locale={{ emptyText: search.trim() ? '该 SKU 暂无参数' : '请输入 SKU' }}
      />
      {setting ? (
        <ShipCycleDialog
          busy={busy}
          onCancel={() => setSetting(false)}
          onSave={(values) => {
            const body = shipCycleBody(values);
            void run(() => stockingApi.setShipCycle(body), {
              kind: 'save',
              onSuccess: () => {
                setSetting(false);
                if (body.sku === search) load(search);
              },
            });
          }}
        />
      ) : null}
    </div>
  );
}

interface CycleValues {
  sku: string;
  warehouseId: string | null;
  transType: string;
  minCycle: string;
  firstLegCharges: string;
}

function ShipCycleDialog({ busy, onCancel, onSave }: { busy: boolean; onCancel: () => void; onSave: (v: CycleValues) => void }) {
  const tc = useCommonT();
  const [v, setV] = useState<CycleValues>({ sku: '', warehouseId: null, transType: '', minCycle: '', firstLegCharges: '' });
  const set = (patch: Partial<CycleValues>) => setV((old) => ({ ...old, ...patch }));
  const ready = v.sku.trim() !== '';
  const submit = () => {
    if (ready && !busy) onSave(v);
  };
  const keys = useFormKeys(submit);
  return (
    <Modal
      open
      title="设置/更新周期参数"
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
            <Input aria-label="SKU" maxLength={64} value={v.sku} onChange={(e) => set({ sku: e.target.value })} />
          </Form.Item>
          <WarehousePicker value={v.warehouseId} onChange={(id) => set({ warehouseId: id })} />
          <Form.Item label="运输类型">
            <Input aria-label="运输类型" maxLength={64} value={v.transType} onChange={(e) => set({ transType: e.target.value })} />
          </Form.Item>
          <Form.Item label="最小周期(天)">
            <Input aria-label="最小周期(天)" type="number" min={0} value={v.minCycle} onChange={(e) => set({ minCycle: e.target.value })} />
          </Form.Item>
          <Form.Item label="头程成本">
            <Input aria-label="头程成本" type="number" min={0} value={v.firstLegCharges} onChange={(e) => set({ firstLegCharges: e.target.value })} />
          </Form.Item>
        </Form>
      </div>
    </Modal>
  );
}
