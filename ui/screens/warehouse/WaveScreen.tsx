// "/warehouse/wave": waves of picking tasks, created here and moved on stage by stage and item by
// item. The server decides what may move; this screen sends the commands, shows its refusals in the
// red band and reloads the list after every change.
import { Alert, Button, Card, Empty, Form, Input, Space, Table } from 'antd';
import type { ColumnsType } from 'antd/es/table';
import { useCallback, useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { CanButton } from '../../core/components/CanButton';
import { PageHeader } from '../../core/components/PageHeader';
import { StatusChip } from '../../core/components/StatusChip';
import { SkuPicker, WarehousePicker } from '../../core/components/pickers';
import { useCan } from '../../core/permissions';
import { canAdvance, canStart, failureText, kItemSteps, kWaveItemStatuses, kWaveStatuses, quantityOf, skuText, waveApi, type Wave, type WaveItem } from './waves';

const errorText = (e: unknown) => (e instanceof Error ? e.message : String(e));
const count = (v: number | null | undefined) => String(v ?? 0);

export function WaveScreen() {
  const can = useCan();
  const [waves, setWaves] = useState<Wave[]>([]);
  const [loaded, setLoaded] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [warehouseId, setWarehouseId] = useState<string | null>(null);
  const [skuId, setSkuId] = useState<string | null>(null);
  const [quantity, setQuantity] = useState('1');
  const loads = useRef(0);

  const load = useCallback(async () => {
    const mine = ++loads.current;
    setError(null);
    try {
      const res = await waveApi.list();
      if (mine !== loads.current) return;
      if (!res.ok) {
        setError(`加载失败: ${res.status}`);
        return;
      }
      const reply: unknown = await res.json();
      if (mine !== loads.current) return;
      setWaves(Array.isArray(reply) ? (reply as Wave[]) : []);
      setLoaded(true);
    } catch (e) {
      if (mine === loads.current) setError(errorText(e));
    }
  }, []);

  useEffect(() => {
    void load();
    return () => {
      loads.current += 1;
    };
  }, [load]);

  // Every command: buttons off while it runs, the band cleared, the list reloaded when it worked.
  const run = async (send: () => Promise<Response>, fallback: string): Promise<boolean> => {
    if (busy) return false;
    setBusy(true);
    setError(null);
    try {
      const res = await send();
      if (!res.ok) {
        setError(await failureText(res, fallback));
        return false;
      }
      await load();
      return true;
    } catch (e) {
      setError(errorText(e));
      return false;
    } finally {
      setBusy(false);
    }
  };

  const create = async () => {
    if (busy) return;
    if (!warehouseId || !skuId) {
      setError('请填写仓库与 SKU');
      return;
    }
    if (await run(() => waveApi.create(warehouseId, skuId, quantityOf(quantity)), '创建失败')) {
      setWarehouseId(null);
      setSkuId(null);
      setQuantity('1');
    }
  };

  // Enter in a create field submits, except while a picker's list is open (Enter then chooses).
  const onCreateKey = (e: KeyboardEvent<HTMLDivElement>) => {
    if (e.key !== 'Enter') return;
    const target = e.target as HTMLElement;
    if (target.getAttribute('aria-expanded') === 'true') return;
    e.preventDefault();
    e.stopPropagation();
    void create();
  };

  const act = (send: () => Promise<Response>) => void run(send, '操作失败');

  const itemColumns = (wave: Wave): ColumnsType<WaveItem> => [
    { title: 'SKU', key: 'sku', render: (_, it) => <code>{skuText(it)}</code> },
    { title: '数量', dataIndex: 'quantity', key: 'quantity', align: 'right' },
    { title: '状态', key: 'status', render: (_, it) => <StatusChip value={it.status} table={kWaveItemStatuses} /> },
    { title: '已拣', key: 'picked', align: 'right', render: (_, it) => count(it.pickedQty) },
    { title: '已分拣', key: 'sorted', align: 'right', render: (_, it) => count(it.sortedQty) },
    { title: '已验', key: 'verified', align: 'right', render: (_, it) => count(it.verifiedQty) },
    { title: '已发', key: 'shipped', align: 'right', render: (_, it) => count(it.shippedQty) },
    { title: '分格', key: 'slot', align: 'right', render: (_, it) => (it.slotNo == null ? '—' : String(it.slotNo)) },
    {
      title: '操作',
      key: 'action',
      render: (_, it) => {
        const step = kItemSteps[it.status];
        if (!step) return null;
        return (
          <CanButton action="wave.run" size="small" disabled={busy} onClick={() => act(() => waveApi.step(wave.id, it.id, step.action))}>
            {step.label}
          </CanButton>
        );
      },
    },
  ];

  return (
    <div>
      <PageHeader title="波次执行" description="WMS 波次:把拣货任务打包,按 拣货 → 二次分拣 → 扫描验货 → 称重发货 顺序推进。" />
      {error ? <Alert type="error" showIcon role="alert" title={error} style={{ marginBottom: 12 }} data-testid="wave-error" /> : null}
      {can('wave.run') ? (
        <Card size="small" title="新建波次" style={{ marginBottom: 16 }}>
          <div onKeyDownCapture={onCreateKey}>
            <Form layout="inline" component="div" style={{ rowGap: 8 }}>
              <div style={{ width: 220 }}>
                <WarehousePicker label="仓库" value={warehouseId} onChange={(id) => setWarehouseId(id)} />
              </div>
              <div style={{ width: 320 }}>
                <SkuPicker label="SKU" value={skuId} onChange={(id) => setSkuId(id)} />
              </div>
              <Form.Item label="数量">
                <Input type="number" min={1} aria-label="数量" style={{ width: 100 }} value={quantity} onChange={(e) => setQuantity(e.target.value)} />
              </Form.Item>
              <Form.Item>
                <Button type="primary" disabled={busy} onClick={() => void create()}>
                  创建波次
                </Button>
              </Form.Item>
            </Form>
          </div>
        </Card>
      ) : null}
      {loaded && waves.length === 0 ? <Empty image={Empty.PRESENTED_IMAGE_SIMPLE} description="暂无波次。" /> : null}
      <Space orientation="vertical" size={12} style={{ width: '100%' }}>
        {waves.map((w) => (
          <Card
            key={w.id}
            size="small"
            data-testid={`wave-${w.waveNo}`}
            title={
              <Space size={8} wrap>
                <code>{w.waveNo}</code>
                <StatusChip value={w.status} table={kWaveStatuses} />
                {w.warehouseName ? <span style={{ fontWeight: 400, color: 'var(--frame-muted, #5E6C79)' }}>{w.warehouseName}</span> : null}
              </Space>
            }
            extra={
              <Space size={8}>
                {canStart(w) ? (
                  <CanButton action="wave.run" size="small" type="primary" disabled={busy} onClick={() => act(() => waveApi.start(w.id))}>
                    开始
                  </CanButton>
                ) : null}
                {canAdvance(w) ? (
                  <CanButton action="wave.run" size="small" disabled={busy} onClick={() => act(() => waveApi.advance(w.id))}>
                    推进阶段
                  </CanButton>
                ) : null}
              </Space>
            }
          >
            <div style={{ marginBottom: 8 }} data-testid="wave-counters">
              总量 {count(w.totalItems)} · 已拣 {count(w.pickedItems)} · 已分拣 {count(w.sortedItems)} · 已验 {count(w.verifiedItems)} · 已发 {count(w.shippedItems)}
            </div>
            {w.items && w.items.length > 0 ? (
              <Table<WaveItem> rowKey="id" size="small" pagination={false} columns={itemColumns(w)} dataSource={w.items} />
            ) : (
              <div style={{ color: 'var(--frame-muted, #5E6C79)' }}>无明细。</div>
            )}
          </Card>
        ))}
      </Space>
    </div>
  );
}
