// "/fba-extended": records of the further Amazon programmes, one tab each (removal orders, AWD
// satellite-warehouse shipments, VC vendor shipments, STA transfer tasks).
import { DeleteOutlined, PlusOutlined } from '@ant-design/icons';
import { Alert, Input, Space, Tabs, Tag } from 'antd';
import { useMemo, useState } from 'react';
import { CanButton } from '../../core/components/CanButton';
import { DataTable, type DataColumn } from '../../core/components/DataTable';
import { confirmDialog } from '../../core/components/dialogs';
import { chipStyle } from '../../core/components/StatusChip';
import { PageHeader } from '../../core/components/PageHeader';
import { formatDate } from '../../core/format';
import { useFormKeys } from '../../core/hooks/useFormKeys';
import { useLoaded } from '../../core/hooks/useLoaded';
import { toRows } from '../../core/api';
import { fbaApi } from './fbaApi';
import { commandError, extendedBody, extendedChipColour, figure, kExtendedTabs, type ExtendedKey } from './fbaModel';

type ExtRecord = Record<string, unknown> & { id: string };

const text = (v: unknown) => (v == null || v === '' ? '' : String(v));

// Columns by tab, before the status and the row's delete button.
const kColumns: Record<ExtendedKey, { title: string; key: string; kind?: 'number' | 'date' | 'status' }[]> = {
  removals: [
    { title: '单号', key: 'orderNo' },
    { title: 'SKU', key: 'skuCode' },
    { title: 'FNSKU', key: 'fnsku' },
    { title: '数量', key: 'quantity', kind: 'number' },
    { title: '状态', key: 'status', kind: 'status' },
    { title: '申请时间', key: 'requestedAt', kind: 'date' },
  ],
  awd: [
    { title: '货件号', key: 'shipmentNo' },
    { title: '仓库代码', key: 'warehouseCode' },
    { title: '总数量', key: 'totalUnits', kind: 'number' },
    { title: '总箱数', key: 'totalBoxes', kind: 'number' },
    { title: '状态', key: 'status', kind: 'status' },
  ],
  vc: [
    { title: '订单号', key: 'orderNo' },
    { title: '供应商', key: 'vendorCode' },
    { title: 'PO', key: 'poNo' },
    { title: '总数量', key: 'totalUnits', kind: 'number' },
    { title: '状态', key: 'status', kind: 'status' },
  ],
  sta: [
    { title: '标题', key: 'title' },
    { title: '类型', key: 'taskType' },
    { title: '状态', key: 'status', kind: 'status' },
    { title: '截止', key: 'dueAt', kind: 'date' },
    { title: '备注', key: 'notes' },
  ],
};

export function FbaExtendedScreen() {
  const [tab, setTab] = useState<ExtendedKey>('removals');
  const [first, setFirst] = useState('');
  const [second, setSecond] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  // Rows remember their tab, so that another tab's rows never show under this tab's columns.
  const list = useLoaded(
    async () => {
      const r = await fbaApi.extended(tab);
      if (!r.ok) throw new Error(`加载失败: ${r.status}`);
      return { tab, rows: toRows<ExtRecord>(r.body) };
    },
    { tab, rows: [] as ExtRecord[] },
    [tab],
  );
  const rows = list.value.tab === tab ? list.value.rows : [];
  const reload = list.reload;

  const create = async () => {
    if (busy) return;
    const checked = extendedBody(tab, first, second);
    if (!checked.ok) {
      setError(checked.error);
      return;
    }
    setBusy(true);
    setError(null);
    try {
      const r = await fbaApi.createExtended(tab, checked.value);
      if (!r.ok) {
        setError(commandError(r.status, r.body, '创建失败'));
        return;
      }
      setFirst('');
      setSecond('');
      list.reload();
    } catch (e) {
      setError(e instanceof Error ? e.message : String(e));
    } finally {
      setBusy(false);
    }
  };
  const keys = useFormKeys(() => void create());

  const columns = useMemo<DataColumn<ExtRecord>[]>(() => {
    const remove = async (r: ExtRecord) => {
      const ok = await confirmDialog({ kind: 'danger', title: '删除这条记录?', message: text(r.orderNo ?? r.shipmentNo ?? r.title), confirmText: '删除' });
      if (!ok) return;
      setBusy(true);
      setError(null);
      try {
        const reply = await fbaApi.deleteExtended(tab, r.id);
        if (!reply.ok) setError(commandError(reply.status, reply.body, '删除失败'));
        else reload();
      } catch (e) {
        setError(e instanceof Error ? e.message : String(e));
      } finally {
        setBusy(false);
      }
    };
    return [
      ...kColumns[tab].map<DataColumn<ExtRecord>>((c) => ({
        title: c.title,
        dataIndex: c.key,
        align: c.kind === 'number' ? 'right' : undefined,
        render: (v: unknown) =>
          c.kind === 'status' ? (
            v ? (
              <Tag style={chipStyle(extendedChipColour(text(v)))}>{text(v)}</Tag>
            ) : (
              '—'
            )
          ) : c.kind === 'date' ? (
            formatDate(text(v) || null)
          ) : c.kind === 'number' ? (
            v == null ? '—' : figure(v)
          ) : (
            text(v)
          ),
      })),
      {
        title: '操作',
        key: 'actions',
        render: (_: unknown, r: ExtRecord) => (
          <CanButton action="ship.edit" size="small" danger icon={<DeleteOutlined />} disabled={busy} aria-label="删除" onClick={() => void remove(r)} />
        ),
      },
    ];
  }, [tab, busy, reload]);

  const sta = tab === 'sta';
  const shownError = error ?? list.error;
  return (
    <>
      <PageHeader title="FBA 扩展程序" description="FBA 移除入库单 / AWD 卫星仓 / VC 货件 / STA 转移任务的管理与记录。" />
      <Tabs
        activeKey={tab}
        onChange={(k) => {
          setTab(k as ExtendedKey);
          setError(null);
        }}
        items={kExtendedTabs.map((t) => ({ key: t.key, label: t.label }))}
      />
      {shownError ? <Alert type="error" showIcon role="alert" title={shownError} style={{ marginBottom: 12 }} /> : null}
      <div ref={keys.ref} onKeyDown={keys.onKeyDown} style={{ marginBottom: 12 }}>
        <Space wrap>
          <Input aria-label={sta ? '标题' : '单号/货件号'} placeholder={sta ? '标题' : '单号/货件号'} value={first} onChange={(e) => setFirst(e.target.value)} style={{ width: 220 }} />
          <Input
            aria-label={sta ? '任务类型(默认 transfer)' : 'SKU / 备注'}
            placeholder={sta ? '任务类型(默认 transfer)' : 'SKU / 备注'}
            value={second}
            onChange={(e) => setSecond(e.target.value)}
            style={{ width: 220 }}
          />
          <CanButton action="ship.edit" type="primary" icon={<PlusOutlined />} loading={busy} disabled={busy} onClick={() => void create()}>
            新增
          </CanButton>
        </Space>
      </div>
      <DataTable rowKey="id" loading={list.loading} dataSource={rows} columns={columns} pagination={false} locale={{ emptyText: '暂无数据。' }} />
    </>
  );
}
