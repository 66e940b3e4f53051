// "/download-center": the server's asynchronous export jobs, refreshed every 15 s while open.
import { DeleteOutlined, DownloadOutlined, PlusOutlined, ReloadOutlined } from '@ant-design/icons';
import { useQuery } from '@tanstack/react-query';
import { Alert, App as AntApp, Button, Input, Modal, Select, Space, Tag } from 'antd';
import { DataTable } from './components/DataTable';
import type { ColumnsType } from 'antd/es/table';
import dayjs from 'dayjs';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { confirmDialog } from './components/dialogs';
import { serverBase } from './config';
import { downloadReportsApi, type DownloadJob } from './downloadReports';

export const kDownloadRefreshMs = 15_000;

export interface DownloadTypeOption {
  value: string;
  label: string;
  /** False while the area that produces the file is not built: offered, but disabled with a hint. */
  available: boolean;
}

// An export type becomes available when its area's server side registers an exporter for it.
export const kDownloadTypes: DownloadTypeOption[] = [
  { value: 'inventory', label: '库存导出', available: true },
  { value: 'orders', label: '订单导出', available: false },
  { value: 'purchase', label: '采购导出', available: false },
  { value: 'ship', label: '发货导出', available: false },
  { value: 'material', label: 'SKU 导出', available: true },
];

/** The type a new export starts on: the first one that can be produced. */
export function defaultDownloadType(types: DownloadTypeOption[] = kDownloadTypes): string | null {
  return types.find((t) => t.available)?.value ?? null;
}
const kStatusColor: Record<string, string> = { pending: 'gold', running: 'gold', done: 'green', failed: 'red' };

function when(v: string | null | undefined): string {
  if (!v) return '-';
  const d = dayjs(v);
  return d.isValid() ? d.format('YYYY-MM-DD HH:mm:ss') : v;
}

/** A finished file's address, only when it is http(s); relative addresses are the server's. */
export function contentAddress(contentUrl: string, base: string = serverBase()): string | null {
  try {
    const u = new URL(contentUrl, base + '/');
    return u.protocol === 'http:' || u.protocol === 'https:' ? u.toString() : null;
  } catch {
    return null;
  }
}

export function DownloadCenterScreen() {
  const { t } = useTranslation('supply-common');
  const tr = (key: string, defaultValue: string) => t(key, { ns: 'supply-common', defaultValue });
  const { message } = AntApp.useApp();
  const [creating, setCreating] = useState(false);
  const [ftype, setFtype] = useState<string | null>(defaultDownloadType);
  const [shopId, setShopId] = useState('');
  const [submitting, setSubmitting] = useState(false);
  const query = useQuery({
    queryKey: ['download-reports'],
    queryFn: downloadReportsApi.list,
    refetchInterval: kDownloadRefreshMs,
    refetchIntervalInBackground: false,
  });

  const typeLabel = (v: string) => {
    const type = kDownloadTypes.find((x) => x.value === v);
    return type ? tr(`downloadCenter.types.${type.value}`, type.label) : v;
  };

  // Every opening starts from the default type and an empty shop.
  const openCreate = () => {
    setFtype(defaultDownloadType());
    setShopId('');
    setCreating(true);
  };

  const remove = async (job: DownloadJob) => {
    const yes = await confirmDialog({
      kind: 'danger',
      title: tr('downloadCenter.deleteTitle', '删除导出任务?'),
      message: tr('downloadCenter.deleteMessage', '确认删除该导出任务?'),
    });
    if (!yes) return;
    try {
      await downloadReportsApi.remove(job.id);
      void message.success(t('messages.deleteSuccess', { ns: 'supply-common', defaultValue: '已删除' }));
    } catch (e) {
      void message.error(e instanceof Error ? e.message : String(e));
    }
    void query.refetch();
  };

  const enqueue = async () => {
    if (!ftype) return;
    setSubmitting(true);
    try {
      const shop = shopId.trim();
      await downloadReportsApi.create(ftype, shop || undefined);
      void message.success(tr('downloadCenter.queued', '已入队,稍后查看'));
      setCreating(false);
      setShopId('');
      void query.refetch();
    } catch (e) {
      void message.error(e instanceof Error ? e.message : String(e));
    } finally {
      setSubmitting(false);
    }
  };

  const columns: ColumnsType<DownloadJob> = [
    { title: tr('downloadCenter.type', '类型'), dataIndex: 'ftype', render: (v: string) => typeLabel(v) },
    {
      title: tr('downloadCenter.status', '状态'),
      dataIndex: 'status',
      render: (v: string) => <Tag color={kStatusColor[v]}>{v}</Tag>,
    },
    { title: tr('downloadCenter.rows', '行数'), dataIndex: 'rowsCount', render: (v: number | null | undefined) => (v == null ? '-' : v) },
    {
      title: tr('downloadCenter.sizeKb', '大小(KB)'),
      dataIndex: 'fileSizeBytes',
      render: (v: number | null | undefined) => (v == null ? '-' : Math.round(v / 1024)),
    },
    { title: tr('downloadCenter.created', '创建时间'), dataIndex: 'createTime', render: when },
    { title: tr('downloadCenter.done', '完成时间'), dataIndex: 'doneTime', render: when },
    {
      title: tr('downloadCenter.actions', '操作'),
      key: 'actions',
      render: (_: unknown, job: DownloadJob) => {
        const href = job.status === 'done' && job.contentUrl ? contentAddress(job.contentUrl) : null;
        return (
          <Space>
            {href && (
              <Button
                size="small"
                icon={<DownloadOutlined />}
                aria-label={t('actions.download', { ns: 'supply-common', defaultValue: '下载' })}
                onClick={() => window.open(href, '_blank', 'noopener')}
              >
                {t('actions.download', { ns: 'supply-common', defaultValue: '下载' })}
              </Button>
            )}
            <Button size="small" danger icon={<DeleteOutlined />} onClick={() => void remove(job)}>
              {t('actions.delete', { ns: 'supply-common', defaultValue: '删除' })}
            </Button>
          </Space>
        );
      },
    },
  ];

  return (
    <div>
      <div style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'center', marginBottom: 16 }}>
        <h2 style={{ margin: 0 }}>{tr('downloadCenter.title', '异步导出中心')}</h2>
        <Space>
          <Button icon={<ReloadOutlined />} onClick={() => void query.refetch()} loading={query.isFetching}>
            {t('actions.refresh', { ns: 'supply-common', defaultValue: '刷新' })}
          </Button>
          <Button type="primary" icon={<PlusOutlined />} onClick={openCreate}>
            {tr('downloadCenter.create', '新建导出')}
          </Button>
        </Space>
      </div>
      {query.error && (
        <Alert type="error" showIcon style={{ marginBottom: 12 }} title={(query.error as Error).message} />
      )}
      <DataTable<DownloadJob>
        rowKey="id"
        size="middle"
        columns={columns}
        dataSource={query.data ?? []}
        loading={query.isLoading}
        pagination={false}
        locale={{ emptyText: tr('downloadCenter.empty', '暂无导出任务') }}
      />
      <Modal
        open={creating}
        title={tr('downloadCenter.dialogTitle', '新建异步导出')}
        okText={tr('downloadCenter.enqueue', '入队')}
        cancelText={t('actions.cancel', { ns: 'supply-common', defaultValue: '取消' })}
        confirmLoading={submitting}
        okButtonProps={{ disabled: !ftype }}
        onOk={() => void enqueue()}
        onCancel={() => setCreating(false)}
        destroyOnHidden
      >
        <Space direction="vertical" style={{ width: '100%' }}>
          <label>
            {tr('downloadCenter.type', '类型')}
            <Select
              style={{ width: '100%' }}
              value={ftype}
              options={kDownloadTypes.map((type) => ({
                value: type.value,
                disabled: !type.available,
                title: typeLabel(type.value),
                label: type.available ? (
                  typeLabel(type.value)
                ) : (
                  <span>
                    {typeLabel(type.value)}
                    <span style={{ marginLeft: 8, opacity: 0.65 }}>{tr('downloadCenter.notYet', '该模块上线后可用')}</span>
                  </span>
                ),
              }))}
              onChange={setFtype}
              aria-label={tr('downloadCenter.type', '类型')}
            />
          </label>
          <label>
            {tr('downloadCenter.shop', '店铺 ID(可选)')}
            <Input value={shopId} onChange={(e) => setShopId(e.target.value)} aria-label={tr('downloadCenter.shop', '店铺 ID(可选)')} />
          </label>
        </Space>
      </Modal>
    </div>
  );
}
