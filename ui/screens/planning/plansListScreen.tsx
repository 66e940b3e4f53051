// "/purchase/plans": the purchase plans with their status actions, and the new-plan dialog.
import { CloseCircleOutlined, DeleteOutlined, EyeOutlined, PlusOutlined, ReloadOutlined, SearchOutlined, SnippetsOutlined } from '@ant-design/icons';
import { Alert, App as AntApp, Button, Empty, Form, Input, Select, Space, Typography } from 'antd';
import type { ColumnsType } from 'antd/es/table';
import { useCallback, useMemo, useState } from 'react';
import { useNavigate } from 'react-router';
import { CanButton } from '../../core/components/CanButton';
import { DataTable } from '../../core/components/DataTable';
import { confirmDialog, promptDialog } from '../../core/components/dialogs';
import { FormDialog } from '../../core/components/FormDialog';
import { PageHeader } from '../../core/components/PageHeader';
import { CurrencyPicker, SkuPicker, WarehousePicker } from '../../core/components/pickers';
import { StatusChip } from '../../core/components/StatusChip';
import { useLoaded } from '../../core/hooks/useLoaded';
import { usePurchaseTexts } from '../purchase/texts';
import { PlanRequestError, plansApi } from './plansApi';
import {
  actionsFor,
  canCancel,
  commentToSend,
  createRequest,
  kCancelAction,
  kPlanStatuses,
  kPlanStatusOrder,
  kPlansNs,
  listBody,
  newDraftLine,
  parseExpanded,
  planNumber,
  visibleRows,
  type DraftLine,
  type DraftPlan,
  type Plan,
  type PlanAction,
} from './plansModel';

function failureText(e: unknown): string {
  if (e instanceof PlanRequestError) return `${e.status} ${e.text}`;
  return e instanceof Error ? e.message : String(e);
}

export function PurchasePlansScreen() {
  const { tx, tc } = usePurchaseTexts();
  const { message } = AntApp.useApp();
  const navigate = useNavigate();
  const [search, setSearch] = useState('');
  const [status, setStatus] = useState<string | undefined>(undefined);
  const [query, setQuery] = useState({ search: '', status: undefined as string | undefined, n: 0 });
  const [creating, setCreating] = useState(false);
  const [busy, setBusy] = useState(false);

  const loaded = useLoaded(() => plansApi.list(listBody(query.search, query.status)), [] as Plan[], [query]);
  const reload = useCallback(() => setQuery((q) => ({ search, status: q.status, n: q.n + 1 })), [search]);
  const rows = visibleRows(loaded.value, search);
  const filtered = search.trim() !== '' || !!status;

  const runAction = async (p: Plan, action: PlanAction) => {
    let extra: { comment?: string } | null = {};
    if (action.code === 'cancel') {
      const ok = await confirmDialog({
        kind: 'warn',
        title: tx('purchasePlans.cancelTitle', '取消采购计划?'),
        message: tx('purchasePlans.cancelMessage', '确认取消计划 {{no}}?', { no: p.planNo || p.id }),
        confirmText: tx('purchasePlans.action.cancel', '取消'),
      });
      if (!ok) return;
      extra = commentToSend(action, await promptDialog({ title: tx('purchasePlans.cancelReason', '取消原因(可选)') }));
    } else if (action.code === 'approve') {
      extra = commentToSend(action, await promptDialog({ title: tx('purchasePlans.approveComment', '审批意见(可选)') }));
    } else if (action.code === 'reject') {
      extra = commentToSend(action, await promptDialog({ title: tx('purchasePlans.rejectReason', '驳回原因?'), required: true }));
    }
    if (!extra) return;
    setBusy(true);
    try {
      await plansApi.status(p.id, action.target, extra);
      void message.success(tx('purchasePlans.actionDone', '{{action}} 成功', { action: action.code }));
      reload();
    } catch (e) {
      void message.error(tx('purchasePlans.actionFailed', '{{action}} 失败', { action: action.code }) + ': ' + failureText(e));
    } finally {
      setBusy(false);
    }
  };

  const columns = useMemo<ColumnsType<Plan>>(
    () => [
      { title: tx('purchasePlans.col.planNo', '计划号'), key: 'planNo', render: (_, p) => planNumber(p) },
      { title: tx('purchasePlans.col.name', '名称'), dataIndex: 'planName', render: (v?: string) => v || '-' },
      { title: tx('purchasePlans.col.status', '状态'), dataIndex: 'status', render: (v?: string) => <StatusChip value={v} table={kPlanStatuses} ns={kPlansNs} /> },
      { title: tx('purchasePlans.col.items', 'SKU 项'), dataIndex: 'itemCount', render: (v?: number) => v ?? 0 },
      { title: tx('purchasePlans.col.totalQuantity', '总数量'), dataIndex: 'totalQuantity', render: (v?: number) => v ?? 0 },
      { title: tx('purchasePlans.col.totalAmount', '预估金额'), key: 'amount', render: (_, p) => `${(p.totalAmount ?? 0).toFixed(2)} ${p.currency || 'CNY'}` },
      { title: tx('purchasePlans.col.expectedDate', '期望日期'), dataIndex: 'expectedDate', render: (v?: string) => (v ? String(v).slice(0, 10) : '-') },
      {
        title: tc('columns.actions', '操作'),
        key: 'actions',
        render: (_, p) => (
          <Space size={4} wrap>
            <Button size="small" type="text" icon={<EyeOutlined />} title={tx('purchasePlans.detail', '详情')} aria-label={tx('purchasePlans.detail', '详情')} onClick={() => navigate(`/purchase/plans/${encodeURIComponent(p.id)}`)} />
            {actionsFor(p.status).map((a) => (
              <CanButton key={a.code} action={a.approver ? 'purchase.approve' : 'purchase.edit'} size="small" disabled={busy} onClick={() => void runAction(p, a)}>
                {tx(a.labelKey, a.label)}
              </CanButton>
            ))}
            {canCancel(p.status) ? (
              <CanButton
                action="purchase.edit"
                size="small"
                type="text"
                danger
                disabled={busy}
                icon={<CloseCircleOutlined />}
                title={tx('purchasePlans.action.cancel', '取消')}
                aria-label={tx('purchasePlans.action.cancel', '取消')}
                onClick={() => void runAction(p, kCancelAction)}
              />
            ) : null}
          </Space>
        ),
      },
    ],
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [tx, tc, busy],
  );

  return (
    <div>
      <PageHeader
        title={tx('purchasePlans.title', '采购计划')}
        actions={
          <Space>
            <Button icon={<ReloadOutlined />} onClick={reload}>
              {tc('actions.refresh', '刷新')}
            </Button>
            <CanButton action="purchase.edit" whenDenied="hide" type="primary" icon={<PlusOutlined />} onClick={() => setCreating(true)}>
              {tx('purchasePlans.create', '新建计划')}
            </CanButton>
          </Space>
        }
      />
      <Space wrap style={{ marginBottom: 12 }}>
        <Input
          allowClear
          style={{ width: 260 }}
          placeholder={tx('purchasePlans.searchPlaceholder', '搜索计划号 / 名称')}
          aria-label={tx('purchasePlans.searchPlaceholder', '搜索计划号 / 名称')}
          value={search}
          onChange={(e) => setSearch(e.target.value)}
          onPressEnter={reload}
        />
        <Select
          allowClear
          style={{ width: 160 }}
          placeholder={tx('purchasePlans.col.status', '状态')}
          aria-label={tx('purchasePlans.col.status', '状态')}
          value={status}
          onChange={(v?: string) => {
            setStatus(v);
            setQuery((q) => ({ search, status: v, n: q.n + 1 }));
          }}
          options={kPlanStatusOrder.map((s) => ({ value: s, label: tx(kPlanStatuses[s].labelKey!, kPlanStatuses[s].label) }))}
        />
        <Button icon={<SearchOutlined />} onClick={reload}>
          {tx('purchasePlans.search', '搜索')}
        </Button>
      </Space>
      {loaded.error ? <Alert type="error" showIcon role="alert" style={{ marginBottom: 12 }} message={'load failed: ' + loaded.error} /> : null}
      <DataTable<Plan>
        rowKey="id"
        size="middle"
        columns={columns}
        dataSource={rows}
        loading={loaded.loading}
        pagination={false}
        locale={{
          emptyText: filtered ? (
            <Empty description={tx('purchasePlans.noMatch', '没有符合条件的采购计划')}>
              <Button
                onClick={() => {
                  setSearch('');
                  setStatus(undefined);
                  setQuery((q) => ({ search: '', status: undefined, n: q.n + 1 }));
                }}
              >
                {tx('purchasePlans.clearFilters', '清空筛选')}
              </Button>
            </Empty>
          ) : (
            <Empty
              description={
                <div>
                  <div>{tx('purchasePlans.empty', '暂无采购计划')}</div>
                  <Typography.Text type="secondary">{tx('purchasePlans.emptyHint', '创建第一个采购计划,统一管理 SKU 备货节奏。')}</Typography.Text>
                </div>
              }
            >
              <CanButton action="purchase.edit" whenDenied="hide" type="primary" onClick={() => setCreating(true)}>
                {tx('purchasePlans.create', '新建计划')}
              </CanButton>
            </Empty>
          ),
        }}
      />
      {creating ? (
        <NewPlanDialog
          onCancel={() => setCreating(false)}
          onCreated={() => {
            setCreating(false);
            reload();
          }}
        />
      ) : null}
    </div>
  );
}

function NewPlanDialog({ onCancel, onCreated }: { onCancel: () => void; onCreated: () => void }) {
  const { tx, tc } = usePurchaseTexts();
  const { message } = AntApp.useApp();
  const [draft, setDraft] = useState<DraftPlan>({ planName: '', currency: 'CNY', expectedDate: '', notes: '' });
  const [lines, setLines] = useState<DraftLine[]>(() => [newDraftLine()]);
  const [busy, setBusy] = useState(false);
  // Re-mounts the fields after a paste so that they show the pasted values.
  const [generation, setGeneration] = useState(0);

  const setLine = (key: number, patch: Partial<DraftLine>) => setLines((ls) => ls.map((l) => (l.key === key ? { ...l, ...patch } : l)));

  const paste = async () => {
    const text = await promptDialog({ title: tx('purchasePlans.pasteTitle', '粘贴展开数据'), placeholder: tx('purchasePlans.pasteHint', '在此粘贴「展开为计划」复制的数据'), multiline: true, required: true });
    if (text === undefined) return;
    const parsed = parseExpanded(text);
    if (!parsed) {
      void message.error(tx('purchasePlans.pasteInvalid', '无法识别的展开数据'));
      return;
    }
    setDraft((d) => ({ ...d, ...parsed.draft }));
    setLines(parsed.lines);
    setGeneration((g) => g + 1);
    void message.success(tx('purchasePlans.pasted', '已填入 {{count}} 个 SKU 项', { count: parsed.lines.length }));
  };

  const submit = async () => {
    if (busy) return;
    const req = createRequest(draft, lines);
    if (!req) {
      void message.error(tx('purchasePlans.needLine', '至少添加一个 SKU 项'));
      return;
    }
    setBusy(true);
    try {
      let created: { id?: string };
      try {
        created = await plansApi.create(req.body);
      } catch (e) {
        void message.error(tx('purchasePlans.saveFailed', '保存失败: ') + failureText(e));
        return;
      }
      if (created?.id && req.allocations.length > 0) {
        try {
          await plansApi.allocate(created.id, req.allocations.map((a) => ({ warehouseId: a.warehouseId, skuId: a.skuId, qty: a.qty })));
        } catch (e) {
          void message.error(tx('purchasePlans.allocateAfterCreateFailed', '仓库分配保存失败') + ': ' + (e instanceof PlanRequestError ? e.status : failureText(e)));
        }
      }
      void message.success(tx('purchasePlans.created', '采购计划已创建'));
      onCreated();
    } finally {
      setBusy(false);
    }
  };

  return (
    <FormDialog
      title={tx('purchasePlans.newTitle', '新建采购计划')}
      okText={tx('purchasePlans.createOk', '创建')}
      cancelText={tc('actions.cancel', '取消')}
      busy={busy}
      width={860}
      onSubmit={() => void submit()}
      onCancel={onCancel}
    >
      <div key={generation}>
        <Form.Item label={tx('purchasePlans.field.name', '计划名称')}>
          <Input aria-label={tx('purchasePlans.field.name', '计划名称')} value={draft.planName} maxLength={200} onChange={(e) => setDraft({ ...draft, planName: e.target.value })} />
        </Form.Item>
        <Space style={{ width: '100%' }} align="start">
          <div style={{ width: 240 }}>
            <CurrencyPicker label={tx('purchasePlans.field.currency', '币种')} value={draft.currency} onChange={(code) => setDraft({ ...draft, currency: code || 'CNY' })} />
          </div>
          <Form.Item label={tx('purchasePlans.field.expectedDate', '期望日期')}>
            <Input type="date" aria-label={tx('purchasePlans.field.expectedDate', '期望日期')} value={draft.expectedDate} onChange={(e) => setDraft({ ...draft, expectedDate: e.target.value })} />
          </Form.Item>
        </Space>
        <Form.Item label={tx('purchasePlans.field.notes', '备注')}>
          <Input aria-label={tx('purchasePlans.field.notes', '备注')} value={draft.notes} maxLength={2000} onChange={(e) => setDraft({ ...draft, notes: e.target.value })} />
        </Form.Item>
        <Space style={{ marginBottom: 8 }}>
          <Typography.Text strong>{tx('purchasePlans.lines', '计划明细')}</Typography.Text>
          <Button size="small" icon={<PlusOutlined />} onClick={() => setLines((ls) => [...ls, newDraftLine()])}>
            {tx('purchasePlans.addLine', '添加')}
          </Button>
          <Button size="small" icon={<SnippetsOutlined />} onClick={() => void paste()}>
            {tx('purchasePlans.paste', '粘贴展开数据')}
          </Button>
        </Space>
        {lines.map((l, i) => (
          <div key={l.key} data-plan-line={i} style={{ display: 'grid', gridTemplateColumns: '2fr 1fr 1fr 1.5fr auto', gap: 8, alignItems: 'end' }}>
            <SkuPicker value={l.skuId} onChange={(id) => setLine(l.key, { skuId: id })} />
            <Form.Item label={tx('purchasePlans.field.qty', '数量')}>
              <Input inputMode="decimal" aria-label={tx('purchasePlans.field.qty', '数量')} value={l.qty} onChange={(e) => setLine(l.key, { qty: e.target.value })} />
            </Form.Item>
            <Form.Item label={tx('purchasePlans.field.unitPrice', '预估单价')}>
              <Input inputMode="decimal" aria-label={tx('purchasePlans.field.unitPrice', '预估单价')} value={l.unitPrice} onChange={(e) => setLine(l.key, { unitPrice: e.target.value })} />
            </Form.Item>
            <WarehousePicker value={l.warehouseId} onChange={(id) => setLine(l.key, { warehouseId: id })} />
            <Form.Item label=" ">
              <Button
                type="text"
                danger
                icon={<DeleteOutlined />}
                aria-label={tc('actions.delete', '删除')}
                disabled={lines.length <= 1}
                onClick={() => setLines((ls) => ls.filter((x) => x.key !== l.key))}
              />
            </Form.Item>
          </div>
        ))}
      </div>
    </FormDialog>
  );
}
