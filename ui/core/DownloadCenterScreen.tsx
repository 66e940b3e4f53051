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

const kTypes: { value: string; label: string }[] = [
  { value: 'inventory', label: '库存导出' },
  { value: 'orders', label: '订单导出' },
  { value: 'purchase', label: '采购导出' },
  { value: 'ship', label: '发货导出' },
  { value: 'material', label: 'SKU 导出' },
];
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
  const { message } = AntApp.useApp();
  const [creating, setCreating] = useState(false);
  const [ftype, setFtype] = useState('inventory');
  const [shopId, setShopId] = useState('');
  const [submitting, setSubmitting] = useState(false);
  const query = useQuery({
    queryKey: ['download-reports'],
    queryFn: downloadReportsApi.list,
    refetchInterval: kDownloadRefreshMs,
    refetchIntervalInBackground: false,
  });

  const remove = async (job: DownloadJob) => {
    const yes = await confirmDialog({ kind: 'danger', title: '删除导出任务?', message: '确认删除该导出任务?' });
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
    setSubmitting(true);
    try {
      const shop = shopId.trim();
      await downloadReportsApi.create(ftype, shop || undefined);
      void message.success('已入队,稍后查看');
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
    { title: '类型', dataIndex: 'ftype', render: (v: string) => kTypes.find((x) => x.value === v)?.label ?? v },
    {
      title: '状态',
      dataIndex: 'status',
      render: (v: string) => <Tag color={kStatusColor[v]}>{v}</Tag>,
    },
    { title: '行数', dataIndex: 'rowsCount', render: (v: number | null | undefined) => (v == null ? '-' : v) },
    {
      title: '大小(KB)',
      dataIndex: 'fileSizeBytes',
      render: (v: number | null | undefined) => (v == null ? '-' : Math.round(v / 1024)),
    },
    { title: '创建时间', dataIndex: 'createTime', render: when },
    { title: '完成时间', dataIndex: 'doneTime', render: when },
    {
      title: '操作',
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
        <h2 style={{ margin: 0 }}>异步导出中心</h2>
        <Space>
          <Button icon={<ReloadOutlined />} onClick={() => void query.refetch()} loading={query.isFetching}>
            {t('actions.refresh', { ns: 'supply-common', defaultValue: '刷新' })}
          </Button>
          <Button type="primary" icon={<PlusOutlined />} onClick={() => setCreating(true)}>
            新建导出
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
        locale={{ emptyText: '暂无导出任务' }}
      />
      <Modal
        open={creating}
        title="新建异步导出"
        okText="入队"
        cancelText={t('actions.cancel', { ns: 'supply-common', defaultValue: '取消' })}
        confirmLoading={submitting}
        onOk={() => void enqueue()}
        onCancel={() => setCreating(false)}
        destroyOnHidden
      >
        <Space direction="vertical" style={{ width: '100%' }}>
          <label>
            类型
            <Select style={{ width: '100%' }} value={ftype} options={kTypes} onChange={setFtype} aria-label="类型" />
          </label>
          <label>
            店铺 ID(可选)
            <Input value={shopId} onChange={(e) => setShopId(e.target.value)} aria-label="店铺 ID(可选)" />
          </label>
        </Space>
      </Modal>
    </div>
  );
}
