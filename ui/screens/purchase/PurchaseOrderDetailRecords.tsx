// The four record drawers of an order line: arrivals and returns, supplier-platform logistics,
// changes, and the bill of materials of its SKU. Each reads when it opens and again on "查询".
import { App as AntApp, Alert, Button, Card, Drawer, Empty, Input, Space, Spin, Tag } from 'antd';
import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import { DataTable, type DataColumn } from '../../core/components/DataTable';
import { chipStyle } from '../../core/components/StatusChip';
import { formatDateTime } from '../../core/format';
import { errorMessage } from '../../core/hooks/useAction';
import { lineRecordApi } from './PurchaseOrdersApi';
import {
  arrivalChip,
  arrivalRecords,
  bomRows,
  changeAction,
  changeValue,
  lineCode,
  mergeHistories,
  recordQuantity,
  type BomRow,
  type HistoryRecord,
  type PurchaseOrderLine,
} from './PurchaseOrdersModel';
import { usePurchaseTexts } from './texts';

export type RecordKind = 'arrival' | 'logistics' | 'changes' | 'assembly';

type Loaded<T> = { state: 'loading' } | { state: 'ok'; value: T } | { state: 'error'; message: string };

/** A read run when the drawer opens and on every refresh; answers of an older read are dropped. */
function useRead<T>(read: () => Promise<T>): [Loaded<T>, () => void] {
  const [tick, setTick] = useState(0);
  const [loaded, setLoaded] = useState<Loaded<T>>({ state: 'loading' });
  const readRef = useRef(read);
  readRef.current = read;
  useEffect(() => {
    let current = true;
    setLoaded({ state: 'loading' });
    readRef.current().then(
      (value) => current && setLoaded({ state: 'ok', value }),
      (e: unknown) => current && setLoaded({ state: 'error', message: errorMessage(e) }),
    );
    return () => {
      current = false;
    };
  }, [tick]);
  return [loaded, useCallback(() => setTick((t) => t + 1), [])];
}

function RecordDrawer({ title, line, onRefresh, onClose, children, footer }: { title: string; line: PurchaseOrderLine; onRefresh: () => void; onClose: () => void; children: ReactNode; footer?: ReactNode }) {
  const { tx } = usePurchaseTexts();
  return (
    <Drawer
      open
      size={640}
      title={`${title} · ${lineCode(line)}`}
      onClose={onClose}
      extra={<Button onClick={onRefresh}>{tx('poList.records.refresh', '查询')}</Button>}
      footer={
        <Space>
          {footer}
          <Button onClick={onClose}>{tx('poList.records.close', '关闭')}</Button>
        </Space>
      }
    >
      {children}
    </Drawer>
  );
}

const muted = { color: 'var(--frame-muted, #5E6C79)' };

export function ArrivalDrawer({ line, onClose }: { line: PurchaseOrderLine; onClose: () => void }) {
  const { tx } = usePurchaseTexts();
  const [loaded, refresh] = useRead(() => lineRecordApi.lineHistory(line.id));
  let body: ReactNode;
  if (loaded.state === 'loading') body = <Spin />;
  else if (loaded.state === 'error') body = <Alert type="error" showIcon title={tx('poList.records.arrivalFailed', '载入到货记录失败: {{msg}}', { msg: loaded.message })} />;
  else {
    const records = arrivalRecords(loaded.value ?? []);
    body =
      records.length === 0 ? (
        <Empty image={Empty.PRESENTED_IMAGE_SIMPLE} description={tx('poList.records.noArrivals', '无入库 / 退货记录')} />
      ) : (
        <Space orientation="vertical" style={{ width: '100%' }}>
          {records.map((r, i) => {
            const chip = arrivalChip(r);
            const label = 'key' in chip.label ? tx(chip.label.key, chip.label.label) : chip.label.text;
            const warehouse = r.warehousename || r.warehouseName;
            return (
              <Card key={r.id ?? i} size="small" role="article" aria-label={label}>
                <Space wrap>
                  <Tag style={chipStyle(chip.colour)}>{label}</Tag>
                  <span>{formatDateTime(r.opttime || r.changedAt || r.createdAt, '-')}</span>
                  {warehouse ? <span>{warehouse}</span> : null}
                </Space>
                <div style={{ marginTop: 4 }}>
                  {tx('poList.records.qty', '数量')}: {recordQuantity(r)}
                  <span style={{ ...muted, marginInlineStart: 16 }}>
                    {tx('poList.records.operator', '操作人')}: {r.operator || r.changedBy || '-'}
                  </span>
                </div>
                {r.remark ? (
                  <div style={muted}>
                    {tx('poList.records.remark', '备注')}: {r.remark}
                  </div>
                ) : null}
              </Card>
            );
          })}
        </Space>
      );
  }
  return (
    <RecordDrawer title={tx('poList.records.arrivalTitle', '入库记录')} line={line} onRefresh={refresh} onClose={onClose}>
      {body}
    </RecordDrawer>
  );
}

interface Binding {
  alibabaOrderid?: string | null;
  logisticsRefreshTime?: string | null;
  logisticsStatus?: unknown;
}

type LogisticsEvent = Record<string, unknown>;

function eventsOf(reply: unknown): LogisticsEvent[] {
  const events = (reply as { events?: unknown } | null | undefined)?.events;
  if (Array.isArray(events)) return events as LogisticsEvent[];
  const nested = events as { result?: unknown; logisticsSteps?: unknown } | null | undefined;
  if (Array.isArray(nested?.result)) return nested.result as LogisticsEvent[];
  if (Array.isArray(nested?.logisticsSteps)) return nested.logisticsSteps as LogisticsEvent[];
  return [];
}

const eventText = (e: LogisticsEvent) => String(e.remark ?? e.desc ?? e.statusDesc ?? JSON.stringify(e));
const eventTime = (e: LogisticsEvent) => String(e.acceptTime ?? e.time ?? e.timestamp ?? '');

export function LogisticsDrawer({ line, onClose }: { line: PurchaseOrderLine; onClose: () => void }) {
  const { tx } = usePurchaseTexts();
  const { message } = AntApp.useApp();
  // A binding that cannot be read counts as none.
  const [loaded, refresh] = useRead(() => lineRecordApi.binding(line.id).catch(() => undefined));
  const [typed, setTyped] = useState('');
  const [busy, setBusy] = useState(false);
  const [events, setEvents] = useState<LogisticsEvent[] | null>(null);
  const binding = loaded.state === 'ok' ? ((loaded.value ?? null) as Binding | null) : null;
  const bound = !!binding?.alibabaOrderid;

  const bind = async () => {
    const id = typed.trim();
    if (!id) return void message.error(tx('poList.records.needAlibabaNo', '输入 1688 订单号'));
    setBusy(true);
    try {
      await lineRecordApi.bind(line.id, id);
      void message.success(tx('poList.records.bound', '已绑定'));
      refresh();
    } catch (e) {
      void message.error(tx('poList.records.bindFailed', '绑定失败: {{msg}}', { msg: errorMessage(e) }));
    } finally {
      setBusy(false);
    }
  };

  const pull = async () => {
    setBusy(true);
    try {
      setEvents(eventsOf(await lineRecordApi.captureLogistics(line.id)));
      void message.success(tx('poList.records.pulled', '已拉取最新物流'));
    } catch (e) {
      void message.error(tx('poList.records.pullFailed', '拉取失败: {{msg}}', { msg: errorMessage(e) }));
    } finally {
      setBusy(false);
    }
  };

  let body: ReactNode;
  if (loaded.state === 'loading') body = <Spin />;
  else if (bound && binding) {
    body = (
      <>
        <Card size="small">
          <div>
            {tx('poList.records.waybill', '运单号')}: {binding.alibabaOrderid}
          </div>
          <div>
            {tx('poList.records.time', '时间')}: {formatDateTime(binding.logisticsRefreshTime, '-')}
          </div>
          <Tag style={chipStyle(binding.logisticsStatus ? 'success' : 'default')}>
            {binding.logisticsStatus ? tx('poList.records.synced', '已同步物流') : tx('poList.records.notSynced', '未同步')}
          </Tag>
        </Card>
        {events ? (
          <div style={{ marginTop: 12 }}>
            <h4>{tx('poList.records.tracking', '物流跟踪')}</h4>
            {events.map((e, i) => (
              <div key={i}>
                <span style={muted}>{eventTime(e)}</span> {eventText(e)}
              </div>
            ))}
          </div>
        ) : null}
      </>
    );
  } else {
    body = (
      <div>
        <div>{tx('poList.records.manualTitle', '手动保存运单号 / 1688 订单号:')}</div>
        <div style={{ ...muted, margin: '4px 0 8px' }}>{tx('poList.records.manualHint', '系统不会同步运单号对应物流信息,仅用于查询订单使用')}</div>
        <Space.Compact style={{ width: '100%' }}>
          <Input aria-label={tx('poList.records.alibabaNo', '1688 订单号')} placeholder={tx('poList.records.alibabaNo', '1688 订单号')} value={typed} onChange={(e) => setTyped(e.target.value)} />
          <Button type="primary" loading={busy} onClick={() => void bind()}>
            {tx('poList.records.bind', '确定')}
          </Button>
        </Space.Compact>
      </div>
    );
  }
  return (
    <RecordDrawer
      title={tx('poList.records.logisticsTitle', '物流记录')}
      line={line}
      onRefresh={refresh}
      onClose={onClose}
      footer={
        bound ? (
          <Button loading={busy} onClick={() => void pull()}>
            {tx('poList.records.pull', '从 1688 拉取')}
          </Button>
        ) : null
      }
    >
      {body}
    </RecordDrawer>
  );
}

export function ChangesDrawer({ orderId, line, onClose }: { orderId: string; line: PurchaseOrderLine; onClose: () => void }) {
  const { tx } = usePurchaseTexts();
  // A source that fails counts as empty; the other still shows.
  const [loaded, refresh] = useRead(async () => {
    const [a, b] = await Promise.all([
      lineRecordApi.lineHistory(line.id).catch(() => [] as HistoryRecord[]),
      lineRecordApi.purchaseHistory(orderId, line.id).catch(() => [] as HistoryRecord[]),
    ]);
    return mergeHistories(Array.isArray(a) ? a : [], Array.isArray(b) ? b : []);
  });
  const columns: DataColumn<HistoryRecord>[] = [
    {
      title: tx('poList.records.action', '动作'),
      key: 'action',
      render: (_, r) => (
        <div>
          <div>{changeAction(r)}</div>
          {r.remark ? (
            <div style={muted}>
              {tx('poList.records.remark', '备注')}: {r.remark}
            </div>
          ) : null}
        </div>
      ),
    },
    { title: tx('poList.records.before', '前'), key: 'before', render: (_, r) => changeValue(r.beforeValue, r.oldValue) },
    { title: tx('poList.records.after', '后'), key: 'after', render: (_, r) => changeValue(r.afterValue, r.newValue) },
    { title: tx('poList.records.operator', '操作人'), key: 'operator', render: (_, r) => r.operator || r.changedBy || '-' },
    { title: tx('poList.records.time', '时间'), key: 'time', render: (_, r) => formatDateTime(r.changedAt || r.opttime || r.createdAt, '-') },
  ];
  return (
    <RecordDrawer title={tx('poList.records.changesTitle', '变更记录')} line={line} onRefresh={refresh} onClose={onClose}>
      {loaded.state === 'ok' ? (
        <DataTable<HistoryRecord>
          rowKey={(r) => String(r.id ?? `${r.changedAt ?? r.opttime ?? ''}-${changeAction(r)}-${changeValue(r.afterValue, r.newValue)}`)}
          size="small"
          aria-label={tx('poList.records.changesTitle', '变更记录')}
          columns={columns}
          dataSource={loaded.value}
          pagination={false}
          locale={{ emptyText: tx('poList.records.noChanges', '无变更历史') }}
        />
      ) : (
        <Spin />
      )}
    </RecordDrawer>
  );
}

export function AssemblyDrawer({ line, onClose }: { line: PurchaseOrderLine; onClose: () => void }) {
  const { tx } = usePurchaseTexts();
  const sku = line.skuId;
  // Without a SKU there is nothing to ask.
  const [loaded, refresh] = useRead(async () => (sku ? bomRows(await lineRecordApi.bomTree(sku)) : null));
  const noBom = <Empty image={Empty.PRESENTED_IMAGE_SIMPLE} description={tx('poList.records.noBom', '该 SKU 无 BOM 组装结构')} />;
  const columns: DataColumn<BomRow>[] = [
    {
      title: 'SKU',
      key: 'code',
      render: (_, r) => <span style={{ paddingInlineStart: r.depth * 16 }}>{(r.depth > 0 ? '└ ' : '') + r.code}</span>,
    },
    { title: tx('poList.records.component', '组件 SKU'), key: 'name', render: (_, r) => r.name },
    { title: tx('poList.records.state', '状态'), key: 'kind', render: (_, r) => <Tag style={chipStyle(r.colour)}>{r.kind}</Tag> },
    { title: tx('poList.records.qty', '数量'), key: 'qty', render: (_, r) => r.quantity },
    { title: tx('poList.records.remark', '备注'), key: 'waste', render: (_, r) => r.waste },
  ];
  let body: ReactNode;
  if (!sku) body = noBom;
  else if (loaded.state === 'loading') body = <Spin />;
  else if (loaded.state === 'error') body = <Alert type="error" showIcon title={loaded.message} />;
  else if (!loaded.value) body = noBom;
  else body = <DataTable<BomRow> rowKey="key" size="small" columns={columns} dataSource={loaded.value} pagination={false} />;
  return (
    <RecordDrawer title={tx('poList.records.assemblyTitle', '组装信息')} line={line} onRefresh={refresh} onClose={onClose}>
      {body}
    </RecordDrawer>
  );
}
