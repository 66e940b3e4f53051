// "/material/labels": labels printed or attached per product (stickers, FNSKU labels, box marks),
// with their change history.
import { DeleteOutlined, EditOutlined, HistoryOutlined, PlusOutlined, ReloadOutlined } from '@ant-design/icons';
import { App as AntApp, Button, Form, Input, Modal, Select, Space } from 'antd';
import { fieldMax } from '../../core/fieldLimits';
import { DataTable } from '../../core/components/DataTable';
import { CanButton } from '../../core/components/CanButton';
import type { ColumnsType } from 'antd/es/table';
import { useState } from 'react';
import { toRows } from '../../core/api';
import { confirmDialog } from '../../core/components/dialogs';
import { PageHeader } from '../../core/components/PageHeader';
import { SkuPicker } from '../../core/components/pickers';
import { StatusChip } from '../../core/components/StatusChip';
import { formatDateTime } from '../../core/format';
import { formToBody, type BodySpec } from '../../core/hooks/formToBody';
import { useAction } from '../../core/hooks/useAction';
import { LoadErrorBanner, usePagedList } from '../../core/hooks/usePagedList';
import { markApi, type MarkChange, type ProductMark } from './dictionariesApi';
import { SkuFormPicker } from './dictionaryPickers';
import { kDefaultMarkKind, kMarkKinds, kMarkStatuses, kMaterialNs } from './statuses';
import { FormDialog } from '../../core/components/FormDialog';
import { useCommonT, useMaterialT } from './text';

const kBody: BodySpec = { skuId: 'value', markKind: 'value', content: 'text', notes: 'text' };

export function LabelsScreen() {
  const tx = useMaterialT();
  const tc = useCommonT();
  const { message } = AntApp.useApp();
  const { run, busy, save: saveRecord } = useAction();
  const [editing, setEditing] = useState<{ record: ProductMark | null } | null>(null);
  const [history, setHistory] = useState<MarkChange[] | null>(null);
  const list = usePagedList<ProductMark, { skuId?: string | null }>({ load: ({ filters }) => markApi.list(filters.skuId) });
  const kindOptions = Object.entries(kMarkKinds).map(([value, d]) => ({ value, label: tx(d.labelKey!, d.label) }));

  const save = async (values: Record<string, unknown>) => {
    const record = editing?.record ?? null;
    if (!record && !values.skuId) {
      void message.error(tx('mark.skuRequired', '请选择 SKU'));
      return;
    }
    const body = formToBody(values, kBody, { mode: record ? 'edit' : 'create', initial: record as Record<string, unknown> | null });
    // The product of a label is fixed once it exists.
    if (record) delete body.skuId;
    await saveRecord(markApi, record, body, () => {
      setEditing(null);
      list.reload();
    });
  };

  const remove = async (m: ProductMark) => {
    const ok = await confirmDialog({
      kind: 'danger',
      title: tx('mark.deleteTitle', '删除标签?'),
      message: tx('mark.deleteConfirm', '确认删除该标签?'),
      confirmText: tc('actions.delete', '删除'),
    });
    if (!ok) return;
    await run(() => markApi.remove(m.id), { kind: 'delete', onSuccess: list.reload });
  };

  const openHistory = async (m: ProductMark) => {
    try {
      setHistory(toRows<MarkChange>(await markApi.history(m.id)));
    } catch {
      void message.error(tx('mark.historyFailed', '加载历史失败'));
    }
  };

  const columns: ColumnsType<ProductMark> = [
    { title: tx('mark.col.kind', '类型'), dataIndex: 'markKind', render: (v?: string | null) => <StatusChip value={v} table={kMarkKinds} ns={kMaterialNs} /> },
    { title: tx('mark.col.content', '内容'), dataIndex: 'content', ellipsis: true, render: (v?: string | null) => v || '-' },
    { title: tx('mark.col.status', '状态'), dataIndex: 'status', render: (v?: string | null) => <StatusChip value={v} table={kMarkStatuses} ns={kMaterialNs} /> },
    { title: tx('mark.col.notes', '备注'), dataIndex: 'notes', render: (v?: string | null) => v || '-' },
    {
      title: tc('columns.actions', '操作'),
      key: 'actions',
      render: (_, m) => (
        <Space size={4}>
          <Button size="small" type="link" icon={<HistoryOutlined />} onClick={() => void openHistory(m)}>
            {tx('mark.history', '变更历史')}
          </Button>
          <CanButton action="catalogue.edit" size="small" type="text" icon={<EditOutlined />} aria-label={tc('actions.edit', '编辑')} onClick={() => setEditing({ record: m })} />
          <CanButton action="catalogue.edit" size="small" type="text" danger icon={<DeleteOutlined />} aria-label={tc('actions.delete', '删除')} onClick={() => void remove(m)} />
        </Space>
      ),
    },
  ];

  const historyColumns: ColumnsType<MarkChange> = [
    { title: tx('mark.historyCol.kind', '变更类型'), dataIndex: 'changeKind', render: (v?: string | null) => v || '-' },
    { title: tx('mark.historyCol.reason', '原因'), dataIndex: 'reason', render: (v?: string | null) => v || '-' },
    { title: tx('mark.historyCol.time', '时间'), dataIndex: 'changedAt', render: (v?: string | null) => formatDateTime(v, '-') },
  ];

  const record = editing?.record ?? null;
  return (
    <div>
      <PageHeader
        title={tx('mark.title', '产品标签')}
        actions={
          <>
            <Button icon={<ReloadOutlined />} onClick={list.reload} loading={list.loading}>
              {tc('actions.refresh', '刷新')}
            </Button>
            <CanButton action="catalogue.edit" whenDenied="hide" type="primary" icon={<PlusOutlined />} onClick={() => setEditing({ record: null })}>
              {tx('mark.create', '新建标签')}
            </CanButton>
          </>
        }
      />
      <div style={{ maxWidth: 360, marginBottom: 12 }}>
        <SkuPicker label={tx('mark.filterSku', '按 SKU 筛选')} value={list.filters.skuId ?? null} onChange={(id) => list.setFilter('skuId', id)} />
      </div>
      <LoadErrorBanner error={list.error} />
      <DataTable<ProductMark> rowKey="id" size="middle" columns={columns} dataSource={list.rows} loading={list.loading} pagination={false} />
      {editing ? (
        <FormDialog
          title={record ? tx('mark.editTitle', '编辑标签') : tx('mark.createTitle', '新建标签')}
          okText={record ? tc('actions.save', '保存') : tx('common.create', '创建')}
          cancelText={tc('actions.cancel', '取消')}
          busy={busy}
          initialValues={record ?? { skuId: list.filters.skuId ?? undefined, markKind: kDefaultMarkKind }}
          onSubmit={(values) => void save(values)}
          onCancel={() => setEditing(null)}
        >
          <Form.Item name="skuId" noStyle>
            <SkuFormPicker label="SKU" isDisabled={!!record} />
          </Form.Item>
          <Form.Item name="markKind" label={tx('mark.field.kind', '标签类型')}>
            <Select options={kindOptions} />
          </Form.Item>
          <Form.Item name="content" label={tx('mark.field.content', '内容')}>
            <Input.TextArea maxLength={fieldMax('content')} autoSize={{ minRows: 2, maxRows: 6 }} />
          </Form.Item>
          <Form.Item name="notes" label={tx('mark.field.notes', '备注')}>
            <Input maxLength={fieldMax('notes')} />
          </Form.Item>
        </FormDialog>
      ) : null}
      <Modal open={history != null} title={tx('mark.historyTitle', '标签变更历史')} footer={null} onCancel={() => setHistory(null)} destroyOnHidden width={640}>
        <DataTable<MarkChange>
          rowKey="id"
          size="small"
          columns={historyColumns}
          dataSource={history ?? []}
          pagination={false}
          locale={{ emptyText: tx('mark.historyEmpty', '暂无历史') }}
        />
      </Modal>
    </div>
  );
}
