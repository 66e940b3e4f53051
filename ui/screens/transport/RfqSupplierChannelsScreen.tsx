// "/shipv2/supplier-trans": the freight channels each RFQ supplier offers, each naming a logistics
// channel. Disabling keeps the row (marked "禁"), and a disabled channel can be enabled again.
import { EditOutlined, PlusOutlined, StopOutlined, CheckOutlined } from '@ant-design/icons';
import { App as AntApp, Checkbox, Form, Input, Pagination, Select, Space, Tag } from 'antd';
import type { ColumnsType } from 'antd/es/table';
import { useEffect, useMemo, useState } from 'react';
import { ApiError, toRows } from '../../core/api';
import { CanButton } from '../../core/components/CanButton';
import { DataTable } from '../../core/components/DataTable';
import { confirmDialog } from '../../core/components/dialogs';
import { FormDialog } from '../../core/components/FormDialog';
import { PageHeader } from '../../core/components/PageHeader';
import { chipStyle } from '../../core/components/StatusChip';
import { compactFilters } from '../../core/hooks/formToBody';
import { errorMessage } from '../../core/hooks/useAction';
import { usePagedList } from '../../core/hooks/usePagedList';
import { rfqApi } from './rfqApi';
import { InputRefusal, channelBody, headOf, type RfqSupplier, type SupplierChannel } from './rfqModel';
import { useRfqTexts } from './rfqTexts';

const kPageSize = 30;

interface Filters {
  supplierId?: string;
  name?: string;
}

/** "{status}" of a failed call, with the server's message when it gave one. */
function statusText(e: unknown): string {
  if (e instanceof ApiError) {
    const body = e.responseBody as { message?: unknown } | undefined;
    return typeof body?.message === 'string' && body.message ? `${e.status} ${body.message}` : String(e.status);
  }
  return errorMessage(e);
}

interface Option {
  value: string;
  label: string;
}

function useChoices(): { suppliers: Option[]; channels: Option[] } {
  const [suppliers, setSuppliers] = useState<Option[]>([]);
  const [channels, setChannels] = useState<Option[]>([]);
  useEffect(() => {
    let live = true;
    rfqApi.listSuppliers({ page: 1, pageSize: 500 }).then(
      (r) => live && setSuppliers(toRows<RfqSupplier>(r).map((s) => ({ value: s.id, label: `${s.name ?? ''} (${headOf(s.id, 8)})` }))),
      () => {},
    );
    rfqApi.listTransportChannels().then(
      (r) =>
        live &&
        setChannels(
          toRows<{ id: string; channelName?: string; channelCode?: string }>(r).map((c) => ({
            value: c.id,
            label: `${c.channelName ?? ''}${c.channelCode ? ` [${c.channelCode}]` : ''} (${headOf(c.id, 8)})`,
          })),
        ),
      () => {},
    );
    return () => {
      live = false;
    };
  }, []);
  return { suppliers, channels };
}

export function RfqSupplierChannelsScreen() {
  const { tr, tc, refusal } = useRfqTexts();
  const { message } = AntApp.useApp();
  const list = usePagedList<SupplierChannel, Filters>({
    load: ({ page, pageSize, filters }) => rfqApi.listSupplierChannels({ page, pageSize, ...compactFilters(filters as Record<string, unknown>) }),
    pageSize: kPageSize,
  });
  const [editing, setEditing] = useState<{ record: SupplierChannel | null } | null>(null);
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    if (list.error) void message.error(tr('supplierTranschannel.loadFailed', 'load failed: {{status}}', { status: list.error }));
  }, [list.error, message, tr]);

  const disable = async (c: SupplierChannel) => {
    const ok = await confirmDialog({
      kind: 'danger',
      title: tr('supplierTranschannel.confirmDisableTitle', '禁用渠道?'),
      message: tr('supplierTranschannel.confirmDisable', '确认禁用该渠道?'),
      confirmText: tr('rfqOrder.confirm', '确认'),
      cancelText: tc('actions.cancel', '取消'),
    });
    if (!ok) return;
    try {
      await rfqApi.disableSupplierChannel(c.id);
      void message.success(tr('supplierTranschannel.disabledOk', '已禁用'));
    } catch (e) {
      void message.error(tr('supplierTranschannel.deleteFailed', 'delete failed: {{status}}', { status: statusText(e) }));
    }
    list.reload();
  };

  const enable = async (c: SupplierChannel) => {
    try {
      await rfqApi.updateSupplierChannel(c.id, { disable: false });
      void message.success(tr('supplierTranschannel.enabledOk', '已启用'));
    } catch (e) {
      void message.error(tr('supplierTranschannel.saveFailed', 'save failed: {{status}}', { status: statusText(e) }));
    }
    list.reload();
  };

  const save = async (values: Record<string, unknown>) => {
    let body: Record<string, unknown>;
    try {
      body = channelBody(values);
    } catch (e) {
      if (e instanceof InputRefusal) {
        void message.error(refusal(e));
        return;
      }
      throw e;
    }
    if (busy) return;
    setBusy(true);
    const rec = editing?.record ?? null;
    try {
      await (rec ? rfqApi.updateSupplierChannel(rec.id, body) : rfqApi.createSupplierChannel(body));
      void message.success(tr('rfqCommon.savedOk', '保存成功'));
      setEditing(null);
      list.reload();
    } catch (e) {
      void message.error(tr('supplierTranschannel.saveFailed', 'save failed: {{status}}', { status: statusText(e) }));
    } finally {
      setBusy(false);
    }
  };

  const columns = useMemo<ColumnsType<SupplierChannel>>(
    () => [
      { title: tr('supplierTranschannel.col.supplier', '供应商'), dataIndex: 'supplierId', render: (v?: string) => <code title={v}>{headOf(v, 12)}</code> },
      { title: tr('supplierTranschannel.col.channel', '渠道'), dataIndex: 'channelId', render: (v?: string) => <code title={v}>{headOf(v, 12)}</code> },
      { title: tr('supplierTranschannel.col.name', '渠道名'), dataIndex: 'name', render: (v?: string) => v || '-' },
      {
        title: tr('supplierTranschannel.col.disable', '禁用'),
        dataIndex: 'disable',
        render: (v?: boolean) => (v ? <Tag style={chipStyle('warning')}>{tr('supplierTranschannel.disabledTag', '禁')}</Tag> : '-'),
      },
      {
        title: tr('rfqCommon.actions', '操作'),
        key: 'actions',
        render: (_, c) => (
          <Space size={4}>
            <CanButton action="ship.edit" size="small" type="text" icon={<EditOutlined />} aria-label={tc('actions.edit', '编辑')} onClick={() => setEditing({ record: c })} />
            {c.disable ? (
              <CanButton action="ship.edit" size="small" icon={<CheckOutlined />} onClick={() => void enable(c)}>
                {tr('supplierTranschannel.enable', '启用')}
              </CanButton>
            ) : (
              <CanButton action="ship.edit" size="small" danger icon={<StopOutlined />} onClick={() => void disable(c)}>
                {tr('supplierTranschannel.disable', '禁用')}
              </CanButton>
            )}
          </Space>
        ),
      },
    ],
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [tr, tc],
  );

  return (
    <div>
      <PageHeader
        title={tr('supplierTranschannel.title', '供应商物流渠道(按 supplier 维度)')}
        actions={
          <CanButton action="ship.edit" whenDenied="hide" type="primary" icon={<PlusOutlined />} onClick={() => setEditing({ record: null })}>
            {tr('supplierTranschannel.create', '新增')}
          </CanButton>
        }
      />
      <Space wrap style={{ marginBottom: 12 }}>
        <Input
          allowClear
          style={{ width: 240 }}
          placeholder={tr('supplierTranschannel.form.supplierId', '供应商 ID')}
          aria-label={tr('supplierTranschannel.form.supplierId', '供应商 ID')}
          value={list.filters.supplierId ?? ''}
          onChange={(e) => list.setFilter('supplierId', e.target.value.trim() || undefined)}
        />
        <Input
          allowClear
          style={{ width: 240 }}
          placeholder={tr('supplierTranschannel.form.name', '渠道名')}
          aria-label={tr('supplierTranschannel.form.name', '渠道名')}
          value={list.filters.name ?? ''}
          onChange={(e) => list.setFilter('name', e.target.value.trim() ? e.target.value : undefined)}
        />
      </Space>
      <DataTable<SupplierChannel> rowKey="id" size="middle" columns={columns} dataSource={list.rows} loading={list.loading} pagination={false} />
      <Space style={{ marginTop: 12 }}>
        <span>
          {tr('rfqCommon.total', '共')} {list.total}
        </span>
        {list.pageCount > 1 ? <Pagination size="small" current={list.page} pageSize={kPageSize} total={list.total} showSizeChanger={false} onChange={list.setPage} /> : null}
      </Space>
      {editing ? <ChannelDialog record={editing.record} busy={busy} onCancel={() => setEditing(null)} onSave={(v) => void save(v)} /> : null}
    </div>
  );
}

function ChannelDialog({ record, busy, onCancel, onSave }: { record: SupplierChannel | null; busy: boolean; onCancel: () => void; onSave: (v: Record<string, unknown>) => void }) {
  const { tr } = useRfqTexts();
  const { suppliers, channels } = useChoices();
  const withCurrent = (opts: Option[], id?: string) => (id && !opts.some((o) => o.value === id) ? [{ value: id, label: id }, ...opts] : opts);
  return (
    <FormDialog
      title={record ? tr('supplierTranschannel.editTitle', '编辑供应商物流渠道') : tr('supplierTranschannel.createTitle', '新增供应商物流渠道')}
      okText={tr('rfqCommon.save', '保存')}
      cancelText={tr('rfqCommon.cancel', '取消')}
      busy={busy}
      initialValues={{ supplierId: record?.supplierId, channelId: record?.channelId, name: record?.name ?? '', disable: record?.disable === true }}
      onSubmit={onSave}
      onCancel={onCancel}
    >
      <Form.Item name="supplierId" label={tr('supplierTranschannel.form.supplierId', '供应商 ID')} required>
        <Select showSearch optionFilterProp="label" aria-label={tr('supplierTranschannel.form.supplierId', '供应商 ID')} options={withCurrent(suppliers, record?.supplierId)} />
      </Form.Item>
      <Form.Item name="channelId" label={tr('supplierTranschannel.form.channelId', '渠道 ID')} required>
        <Select showSearch optionFilterProp="label" aria-label={tr('supplierTranschannel.form.channelId', '渠道 ID')} options={withCurrent(channels, record?.channelId)} />
      </Form.Item>
      <Form.Item name="name" label={tr('supplierTranschannel.form.name', '渠道名')}>
        <Input maxLength={200} />
      </Form.Item>
      <Form.Item name="disable" valuePropName="checked">
        <Checkbox>{tr('supplierTranschannel.form.disable', '禁用')}</Checkbox>
      </Form.Item>
    </FormDialog>
  );
}
