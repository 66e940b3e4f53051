// "/order-plan/inbound-runtime": first-leg transit records (departure, arrival, the duration the
// server works out) by shipment, country, transport type and warehouse. Chinese in both languages.
import { PlusOutlined, ReloadOutlined } from '@ant-design/icons';
import { Button, Form, Input, Modal, Space } from 'antd';
import { useState } from 'react';
import { CanButton } from '../../core/components/CanButton';
import { DataTable, type DataColumn } from '../../core/components/DataTable';
import { PageHeader } from '../../core/components/PageHeader';
import { WarehousePicker } from '../../core/components/pickers';
import { useAction } from '../../core/hooks/useAction';
import { useFormKeys } from '../../core/hooks/useFormKeys';
import { LoadErrorBanner, usePagedList } from '../../core/hooks/usePagedList';
import { useCommonT } from '../catalogue/text';
import { stockingApi, type InboundRuntime } from './stockingApi';
import { localTime, pagesOf, runtimeBody, runtimeFilters, shortId } from './stockingModel';

const kPageSize = 20;

interface Filters {
  country?: string;
  transType?: string;
  warehouseId?: string | null;
}

export function StockingInboundRuntimeScreen() {
  const tc = useCommonT();
  const { run, busy } = useAction();
  const list = usePagedList<InboundRuntime, Filters>({
    load: ({ page, pageSize, filters }) => stockingApi.listRuntimes({ page, pageSize, ...runtimeFilters(filters) }),
    pageSize: kPageSize,
  });
  const [adding, setAdding] = useState(false);

  const columns: DataColumn<InboundRuntime>[] = [
    { title: '发货单', dataIndex: 'shipFormId', render: (v?: string) => shortId(v) },
    { title: '国家', dataIndex: 'country', render: (v?: string) => v || '-' },
    { title: '运输', dataIndex: 'transType', render: (v?: string) => v || '-' },
    { title: '起运', dataIndex: 'startTime', render: (v?: string) => localTime(v) },
    { title: '到货', dataIndex: 'endTime', render: (v?: string) => localTime(v) },
    { title: '时长(天)', dataIndex: 'durationDays', render: (v?: number) => (v == null ? '-' : <strong>{v}</strong>) },
  ];
  const pages = pagesOf(list.total, kPageSize);

  return (
    <div>
      <PageHeader
        title="头程时效追踪"
        actions={
          <Space>
            <Button icon={<ReloadOutlined />} onClick={list.reload}>
              {tc('actions.refresh', '刷新')}
            </Button>
            <CanButton action="ship.edit" whenDenied="hide" type="primary" icon={<PlusOutlined />} onClick={() => setAdding(true)}>
              新增记录
            </CanButton>
          </Space>
        }
      />
      <Space wrap style={{ marginBottom: 12 }}>
        <Input style={{ width: 160 }} placeholder="国家" aria-label="国家" value={list.filters.country ?? ''} onChange={(e) => list.setFilter('country', e.target.value)} />
        <Input style={{ width: 160 }} placeholder="运输类型" aria-label="运输类型" value={list.filters.transType ?? ''} onChange={(e) => list.setFilter('transType', e.target.value)} />
        <div style={{ width: 220 }}>
          <WarehousePicker label={undefined} value={list.filters.warehouseId ?? null} onChange={(id) => list.setFilter('warehouseId', id)} />
        </div>
      </Space>
      <LoadErrorBanner error={list.error} />
      <DataTable<InboundRuntime> rowKey="id" size="middle" columns={columns} dataSource={list.rows} loading={list.loading} pagination={false} locale={{ emptyText: '无数据' }} />
      <Space style={{ marginTop: 12 }}>
        <span>共 {list.total}</span>
        <Button size="small" disabled={list.page <= 1} onClick={() => list.setPage(list.page - 1)}>
          ‹
        </Button>
        <span>
          {list.page} / {pages}
        </span>
        <Button size="small" disabled={list.page >= pages} onClick={() => list.setPage(list.page + 1)}>
          ›
        </Button>
      </Space>
      {adding ? (
        <RuntimeDialog
          busy={busy}
          onCancel={() => setAdding(false)}
          onSave={(values) =>
            void run(() => stockingApi.addRuntime(runtimeBody(values)), {
              kind: 'save',
              onSuccess: () => {
                setAdding(false);
                list.reload();
              },
            })
          }
        />
      ) : null}
    </div>
  );
}

const kTextFields = [
  ['shipFormId', '发货单 ID(可选)'],
  ['transType', '运输类型'],
  ['country', '国家'],
] as const;

function RuntimeDialog({ busy, onCancel, onSave }: { busy: boolean; onCancel: () => void; onSave: (v: Record<string, string | null>) => void }) {
  const tc = useCommonT();
  const [v, setV] = useState<Record<string, string | null>>({});
  const set = (k: string, value: string | null) => setV((old) => ({ ...old, [k]: value }));
  const submit = () => {
    if (!busy) onSave(v);
  };
  const keys = useFormKeys(submit);
  return (
    <Modal
      open
      title="新增头程时效记录"
      okText={tc('actions.save', '保存')}
      cancelText={tc('actions.cancel', '取消')}
      confirmLoading={busy}
      onOk={submit}
      onCancel={onCancel}
      afterOpenChange={(open) => open && keys.focusFirst()}
    >
      <div ref={keys.ref} onKeyDown={keys.onKeyDown}>
        <Form layout="vertical">
          {kTextFields.map(([k, label]) => (
            <Form.Item key={k} label={label}>
              <Input aria-label={label} maxLength={k === 'shipFormId' ? 128 : 64} value={v[k] ?? ''} onChange={(e) => set(k, e.target.value)} />
            </Form.Item>
          ))}
          <WarehousePicker value={v.warehouseId ?? null} onChange={(id) => set('warehouseId', id)} />
          <Form.Item label="起运时间">
            <Input aria-label="起运时间" type="datetime-local" value={v.startTime ?? ''} onChange={(e) => set('startTime', e.target.value)} />
          </Form.Item>
          <Form.Item label="到货时间">
            <Input aria-label="到货时间" type="datetime-local" value={v.endTime ?? ''} onChange={(e) => set('endTime', e.target.value)} />
          </Form.Item>
          <Form.Item label="备注">
            <Input aria-label="备注" maxLength={2000} value={v.remark ?? ''} onChange={(e) => set('remark', e.target.value)} />
          </Form.Item>
        </Form>
      </div>
    </Modal>
  );
}
