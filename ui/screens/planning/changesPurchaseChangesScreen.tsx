// "/purchase/changes": change orders of purchase orders. Pending ones are approved or rejected,
// approved ones applied (which writes the order on the server). Every change type goes out under
// its own kind.
import { PlusOutlined, ReloadOutlined } from '@ant-design/icons';
import { Alert, App as AntApp, Button, Form, Input, Select, Space } from 'antd';
import { useMemo, useState } from 'react';
import { CanButton } from '../../core/components/CanButton';
import { DataTable, type DataColumn } from '../../core/components/DataTable';
import { confirmDialog, promptDialog } from '../../core/components/dialogs';
import { FormDialog } from '../../core/components/FormDialog';
import { PageHeader } from '../../core/components/PageHeader';
import { StatusChip } from '../../core/components/StatusChip';
import { errorMessage } from '../../core/hooks/useAction';
import { kPurchaseNs } from '../purchase/statuses';
import { usePurchaseTexts } from '../purchase/texts';
import { changesApi } from './changesApi';
import { changeBody, filterByText, kChangeStatuses, kChangeTypes, recordNo, type ChangeOrder } from './changesModel';
import { SearchBox, useRawList, useStatusAction } from './changesShared';

const dash = (v: unknown) => (v == null || v === '' ? '-' : String(v));

export function PurchaseChangesScreen() {
  const { tx, tc } = usePurchaseTexts();
  const { message } = AntApp.useApp();
  const [status, setStatus] = useState('');
  const [search, setSearch] = useState('');
  const [creating, setCreating] = useState(false);
  const [saving, setSaving] = useState(false);
  const list = useRawList<ChangeOrder>(changesApi.list);
  const { run, busy } = useStatusAction(list.reload);

  const shown = useMemo(() => {
    const byStatus = status ? list.rows.filter((r) => r.status === status) : list.rows;
    return filterByText(byStatus, search, ['changeNo', 'poNumber']);
  }, [list.rows, status, search]);

  const approve = async (r: ChangeOrder) => {
    const comment = await promptDialog({ title: tx('poChanges.approvePrompt', '审批意见(可选)'), confirmText: tx('poChanges.approve', '审批') });
    if (comment === undefined) return;
    await run('approve', () => changesApi.act(r.id, 'approve', { comment }));
  };
  const reject = async (r: ChangeOrder) => {
    const comment = await promptDialog({ title: tx('poChanges.rejectPrompt', '拒绝原因?'), required: true, confirmText: tx('poChanges.reject', '拒绝') });
    if (!comment || !comment.trim()) return;
    await run('reject', () => changesApi.act(r.id, 'reject', { comment }));
  };
  const apply = async (r: ChangeOrder) => {
    const ok = await confirmDialog({
      kind: 'destructive',
      title: tx('poChanges.applyTitle', '应用变更将修改采购单'),
      message: tx('poChanges.applyMessage', '确认应用变更 {{no}}? 将回写采购单', { no: r.changeNo || r.id }),
      detail: tx('poChanges.applyDetail', '应用动作会真实修改采购单数据,且不可撤销。'),
      confirmText: tx('poChanges.apply', '应用'),
    });
    if (!ok) return;
    await run('apply', () => changesApi.act(r.id, 'apply', {}));
  };

  const create = async (values: Record<string, unknown>) => {
    const built = changeBody(values);
    if (built.error) {
      void message.error(tx('poChanges.needOrder', '请填写采购单 ID / 单号'));
      return;
    }
    setSaving(true);
    try {
      const reply = await changesApi.create(built.body);
      if (!reply.ok) {
        void message.error(`${tx('poChanges.saveFailed', '保存失败')}: ${reply.status} ${reply.text}`);
        return;
      }
      void message.success(tx('poChanges.created', '变更单已创建'));
      setCreating(false);
      await list.reload();
    } catch (e) {
      void message.error(`${tx('poChanges.saveFailed', '保存失败')}: ${errorMessage(e)}`);
    } finally {
      setSaving(false);
    }
  };

  const columns: DataColumn<ChangeOrder>[] = [
    { title: tx('poChanges.col.no', '变更号'), key: 'no', render: (_, r) => recordNo(r.changeNo, r.id) },
    { title: tx('poChanges.col.po', '采购单'), key: 'po', render: (_, r) => r.poNumber || (r.purchaseOrderId ?? '').slice(0, 8) || '-' },
    { title: tx('poChanges.col.type', '变更类型'), dataIndex: 'changeType', render: (v?: string | null) => <StatusChip value={v} table={kChangeTypes} ns={kPurchaseNs} /> },
    { title: tx('poChanges.col.before', '变更前'), dataIndex: 'beforeValue', render: dash },
    { title: tx('poChanges.col.after', '变更后'), dataIndex: 'afterValue', render: dash },
    { title: tx('poChanges.col.status', '状态'), dataIndex: 'status', render: (v?: string | null) => <StatusChip value={v} table={kChangeStatuses} ns={kPurchaseNs} /> },
    {
      title: tc('columns.actions', '操作'),
      key: 'actions',
      pinRight: true,
      render: (_, r) => (
        <Space size="small">
          {r.status === 'pending' ? (
            <>
              <CanButton action="purchase.approve" size="small" type="link" disabled={busy} onClick={() => void approve(r)}>
                {tx('poChanges.approve', '审批')}
              </CanButton>
              <CanButton action="purchase.approve" size="small" type="link" danger disabled={busy} onClick={() => void reject(r)}>
                {tx('poChanges.reject', '拒绝')}
              </CanButton>
            </>
          ) : null}
          {r.status === 'approved' ? (
            <CanButton action="purchase.approve" size="small" type="link" disabled={busy} onClick={() => void apply(r)}>
              {tx('poChanges.apply', '应用')}
            </CanButton>
          ) : null}
        </Space>
      ),
    },
  ];

  const statusOptions = [
    { value: '', label: tx('poChanges.allStatuses', '全部状态') },
    ...Object.entries(kChangeStatuses).map(([value, d]) => ({ value, label: tx(d.labelKey!, d.label) })),
  ];
  const typeOptions = Object.entries(kChangeTypes).map(([value, d]) => ({ value, label: tx(d.labelKey!, d.label) }));

  return (
    <div>
      <PageHeader
        title={tx('poChanges.title', '采购变更单')}
        actions={
          <>
            <Button icon={<ReloadOutlined />} onClick={() => void list.reload()}>
              {tx('poChanges.refresh', '刷新')}
            </Button>
            <CanButton action="purchase.edit" whenDenied="hide" type="primary" icon={<PlusOutlined />} onClick={() => setCreating(true)}>
              {tx('poChanges.new', '新建变更单')}
            </CanButton>
          </>
        }
      />
      <Space wrap style={{ marginBottom: 12 }}>
        <Select
          aria-label={tx('poChanges.col.status', '状态')}
          style={{ width: 140 }}
          value={status}
          // The status select reads the list again as well as filtering it.
          onChange={(v: string) => {
            setStatus(v);
            void list.reload();
          }}
          options={statusOptions}
        />
        <SearchBox
          label={tx('poChanges.searchPlaceholder', '搜索变更号 / 采购单号')}
          buttonText={tx('poChanges.search', '搜索')}
          width={260}
          value={search}
          onChange={setSearch}
          onSearch={() => void list.reload()}
        />
      </Space>
      {list.error ? <Alert type="error" showIcon role="alert" style={{ marginBottom: 12 }} title={list.error} /> : null}
      <DataTable<ChangeOrder>
        rowKey="id"
        size="middle"
        aria-label={tx('poChanges.title', '采购变更单')}
        columns={columns}
        dataSource={shown}
        loading={list.loading}
        pagination={false}
        locale={{ emptyText: tx('poChanges.empty', '暂无变更单') }}
      />
      {creating ? (
        <FormDialog
          title={tx('poChanges.createTitle', '新建采购变更单')}
          okText={tx('poChanges.create', '创建')}
          cancelText={tc('actions.cancel', '取消')}
          busy={saving}
          width={560}
          initialValues={{ changeType: 'quantity' }}
          onSubmit={(values) => void create(values)}
          onCancel={() => setCreating(false)}
        >
          <Form.Item name="poId" label={tx('poChanges.field.po', '采购单 ID / 单号')} required>
            <Input aria-label={tx('poChanges.field.po', '采购单 ID / 单号')} />
          </Form.Item>
          <Form.Item name="changeType" label={tx('poChanges.field.type', '变更类型')}>
            <Select aria-label={tx('poChanges.field.type', '变更类型')} options={typeOptions} />
          </Form.Item>
          <Form.Item name="beforeValue" label={tx('poChanges.field.before', '变更前值')}>
            <Input aria-label={tx('poChanges.field.before', '变更前值')} />
          </Form.Item>
          <Form.Item
            name="afterValue"
            label={tx('poChanges.field.after', '变更后值')}
            extra={tx('poChanges.field.afterHint', '数量/价格可写「SKU编码:值」指明明细;新增明细写「SKU编码*数量@单价」;交期写 YYYY-MM-DD')}
          >
            <Input aria-label={tx('poChanges.field.after', '变更后值')} />
          </Form.Item>
          <Form.Item name="reason" label={tx('poChanges.field.reason', '变更原因')}>
            <Input.TextArea aria-label={tx('poChanges.field.reason', '变更原因')} autoSize={{ minRows: 2, maxRows: 5 }} />
          </Form.Item>
        </FormDialog>
      ) : null}
    </div>
  );
}
