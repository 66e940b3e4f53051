// The payment workbench of one purchase order: paying its lines (request for review, post at once,
// mark paid), the payments of each line with their review, and splitting the order's freight. Who
// may review, cancel or post without review is the server's to refuse; the buttons follow the
// same scopes so a colleague is not offered what will be refused.
import { App as AntApp, Button, Card, Drawer, Empty, Input, Space, Tabs, Tag, Typography } from 'antd';
import { useCallback, useEffect, useState } from 'react';
import { CanButton } from '../../core/components/CanButton';
import { confirmDialog, promptDialog } from '../../core/components/dialogs';
import { chipStyle, StatusChip, statusLabel } from '../../core/components/StatusChip';
import { formatAmount } from '../../core/format';
import { errorMessage, useAction } from '../../core/hooks/useAction';
import { paymentApi, workbenchApi } from './api';
import { useFreightAllocation } from './FreightAllocation';
import { lineCode, lineFigures, paymentAmounts } from './PaymentWorkbenchModel';
import { kLinePayStates, kPaymentKinds, kPurchaseNs, paymentReviewState } from './statuses';
import { usePurchaseTexts } from './texts';
import type { PoLine, PoOrder, PoPayment } from './types';

interface Entry {
  cost: string;
  ship: string;
  remark: string;
}

const kNoEntry: Entry = { cost: '', ship: '', remark: '' };

export function PaymentWorkbenchDrawer(props: { orderId: string; open: boolean; onClose: () => void }) {
  const { orderId, open, onClose } = props;
  const { tx, tc } = usePurchaseTexts();
  const { message } = AntApp.useApp();
  const { run, busy } = useAction();
  const [order, setOrder] = useState<PoOrder | null>(null);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [tab, setTab] = useState('pay');
  const [entries, setEntries] = useState<Record<string, Entry>>({});
  const [payments, setPayments] = useState<Record<string, PoPayment[]>>({});

  const reload = useCallback(async () => {
    try {
      setOrder(await workbenchApi.order(orderId));
      setLoadError(null);
    } catch (e) {
      setLoadError(errorMessage(e));
    }
  }, [orderId]);

  useEffect(() => {
    if (!open) return;
    setEntries({});
    setPayments({});
    setTab('pay');
    void reload();
  }, [open, reload]);

  const lines = order?.items ?? [];
  const freight = useFreightAllocation({ allocateFailure: tx('poPay.allocateFailed', '分摊失败'), onPosted: reload });

  const loadPayments = useCallback(
    async (ids: readonly string[]) => {
      // One request per line; a failure leaves that line's list as it was and the others go on.
      await Promise.all(
        ids.map(async (itemId) => {
          try {
            const rows = await paymentApi.ofLine(itemId);
            setPayments((p) => ({ ...p, [itemId]: Array.isArray(rows) ? rows : [] }));
          } catch (e) {
            void message.error(tx('poPay.recordsFailed', '加载付款记录失败: {{msg}}', { msg: errorMessage(e) }));
          }
        }),
      );
    },
    [message, tx],
  );

  const lineIds = lines.map((l) => l.id).join('\n');
  const lineCount = lines.length;
  useEffect(() => {
    if (open && tab === 'records' && lineCount > 0) void loadPayments(lineIds.split('\n'));
    // Read again when the tab is shown and when the number of lines changes, not on every reload.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [open, tab, lineCount]);

  const entryOf = (id: string) => entries[id] ?? kNoEntry;
  const setEntry = (id: string, patch: Partial<Entry>) => setEntries((e) => ({ ...e, [id]: { ...(e[id] ?? kNoEntry), ...patch } }));
  const failure = tx('poPay.failed', '失败');

  const pay = async (line: PoLine, mode: 'apply' | 'confirm') => {
    const e = entryOf(line.id);
    const amounts = paymentAmounts(e.cost, e.ship);
    if (!amounts) {
      void message.error(tx('poPay.needAmount', '请填写付款金额'));
      return;
    }
    const body: Record<string, unknown> = { poItemId: line.id, ...amounts };
    if (e.remark) body.remark = e.remark;
    if (mode === 'apply') {
      await run(() => paymentApi.apply(body), {
        running: tx('poPay.applying', '提交付款申请...'),
        success: tx('poPay.applied', '付款申请已提交(待审核)'),
        failure,
        onSuccess: reload,
      });
    } else {
      await run(() => paymentApi.confirm({ ...body, status: 'normal' }), {
        running: tx('poPay.confirming', '付款确认中...'),
        success: tx('poPay.confirmed', '付款已入账'),
        failure,
        onSuccess: reload,
      });
    }
  };

  const markPaid = (line: PoLine) =>
    run(() => paymentApi.confirm({ poItemId: line.id, status: '1' }), {
      running: tx('poPay.marking', '关闭付款中...'),
      success: tx('poPay.marked', '已标记付清'),
      failure,
      onSuccess: reload,
    });

  const afterRecord = async (itemId: string) => {
    await loadPayments([itemId]);
    await reload();
  };

  const review = async (itemId: string, p: PoPayment, decision: 'approve' | 'reject') => {
    let body: Record<string, unknown> = { decision };
    if (decision === 'reject') {
      const reason = await promptDialog({ title: tx('poPay.rejectReason', '驳回原因'), multiline: true, required: true });
      if (reason == null) return;
      body = { decision, remark: reason };
    }
    await run(() => paymentApi.review(p.id, body), {
      running: tx('poPay.reviewing', '审核中...'),
      success: decision === 'approve' ? tx('poPay.approved', '已通过') : tx('poPay.rejected', '已驳回'),
      failure,
      onSuccess: () => afterRecord(itemId),
    });
  };

  const cancel = async (itemId: string, p: PoPayment) => {
    const ok = await confirmDialog({
      kind: 'warn',
      title: tx('poPay.cancelTitle', '撤销付款记录?'),
      message: tx('poPay.cancelConfirm', '确定撤销该笔付款?'),
      confirmText: tx('poPay.confirmButton', '确认'),
    });
    if (!ok) return;
    await run(() => paymentApi.cancel(p.id), {
      running: tx('poPay.cancelling', '撤销中...'),
      success: tx('poPay.cancelled', '付款已撤销'),
      failure,
      onSuccess: () => afterRecord(itemId),
    });
  };

  const head = (line: PoLine) => (
    <Space>
      <span>{`SKU ${lineCode(line)}`}</span>
      <StatusChip value={String(line.paystatus ?? 0)} table={kLinePayStates} ns={kPurchaseNs} />
    </Space>
  );

  const payTab = lines.map((line) => {
    const e = entryOf(line.id);
    const f = lineFigures(line);
    return (
      <Card key={line.id} size="small" title={head(line)} style={{ marginBottom: 8 }} data-line={line.id}>
        <Typography.Paragraph type="secondary">{tx('poPay.figures', '采购额 {{order}} / 已付 {{paid}}', { order: formatAmount(f.order), paid: formatAmount(f.paid) })}</Typography.Paragraph>
        <Space wrap>
          <Space.Compact>
            <Space.Addon>{tx('poPay.cost', '货款')}</Space.Addon>
            <Input type="number" aria-label={tx('poPay.cost', '货款')} value={e.cost} onChange={(v) => setEntry(line.id, { cost: v.target.value })} style={{ width: 140 }} />
          </Space.Compact>
          <Space.Compact>
            <Space.Addon>{tx('poPay.ship', '运费')}</Space.Addon>
            <Input type="number" aria-label={tx('poPay.ship', '运费')} value={e.ship} onChange={(v) => setEntry(line.id, { ship: v.target.value })} style={{ width: 140 }} />
          </Space.Compact>
          <Space.Compact>
            <Space.Addon>{tx('poPay.remark', '备注')}</Space.Addon>
            <Input aria-label={tx('poPay.remark', '备注')} value={e.remark} onChange={(v) => setEntry(line.id, { remark: v.target.value })} style={{ width: 200 }} />
          </Space.Compact>
        </Space>
        <Space style={{ marginTop: 8 }}>
          <CanButton action="purchase.edit" disabled={busy} onClick={() => void pay(line, 'apply')}>
            {tx('poPay.apply', '申请付款')}
          </CanButton>
          <CanButton action="purchase.approve" type="primary" disabled={busy} onClick={() => void pay(line, 'confirm')}>
            {tx('poPay.pay', '直接付款')}
          </CanButton>
          <CanButton action="purchase.approve" disabled={busy} onClick={() => void markPaid(line)}>
            {tx('poPay.markPaid', '标记付清')}
          </CanButton>
        </Space>
      </Card>
    );
  });

  const recordsTab = lines.map((line) => {
    const list = payments[line.id] ?? [];
    return (
      <Card key={line.id} size="small" title={head(line)} style={{ marginBottom: 8 }} data-line={line.id}>
        {list.length === 0 ? (
          <Typography.Text type="secondary">{tx('poPay.noRecords', '暂无付款记录')}</Typography.Text>
        ) : (
          list.map((p) => {
            const state = paymentReviewState(p.auditStatus);
            return (
              <div key={p.id} data-payment={p.id} style={{ display: 'flex', alignItems: 'center', gap: 8, padding: '4px 0' }}>
                <span>{statusLabel(p.projectKind, kPaymentKinds, (k, d) => tx(k, d))}</span>
                <span>{`¥${formatAmount(p.amount ?? 0)}`}</span>
                <Tag style={chipStyle(state.colour)}>{tx(state.labelKey, state.label)}</Tag>
                {p.auditStatus === 2 ? (
                  <>
                    <CanButton action="purchase.approve" size="small" type="primary" disabled={busy} onClick={() => void review(line.id, p, 'approve')}>
                      {tx('poPay.approve', '通过')}
                    </CanButton>
                    <CanButton action="purchase.approve" size="small" danger disabled={busy} onClick={() => void review(line.id, p, 'reject')}>
                      {tx('poPay.reject', '驳回')}
                    </CanButton>
                  </>
                ) : null}
                <CanButton action="purchase.approve" size="small" disabled={busy} onClick={() => void cancel(line.id, p)}>
                  {tx('poPay.cancel', '撤销')}
                </CanButton>
              </div>
            );
          })
        )}
      </Card>
    );
  });

  const freightTab = (
    <div>
      <Space.Compact style={{ marginBottom: 12 }}>
        <Space.Addon>{tx('poPay.totalFreight', '总运费')}</Space.Addon>
        <Input type="number" aria-label={tx('poPay.totalFreight', '总运费')} value={freight.total} onChange={(e) => freight.setTotal(e.target.value)} />
        <Button type="primary" disabled={freight.busy} onClick={() => void freight.allocate(lines)}>
          {tx('poPay.allocate', '计算分摊')}
        </Button>
      </Space.Compact>
      {lines.map((line) => {
        const fee = freight.feeOf(line.id);
        return (
          <Card key={line.id} size="small" style={{ marginBottom: 8 }} data-line={line.id}>
            <Space wrap>
              <span>{`SKU ${lineCode(line)}`}</span>
              <Space.Compact>
                <Space.Addon>{tx('poPay.weight', '重量(kg)')}</Space.Addon>
                <Input
                  type="number"
                  aria-label={tx('poFreight.weightOf', '{{sku}} 重量(kg)', { sku: lineCode(line) })}
                  value={freight.weights[line.id] ?? ''}
                  onChange={(e) => freight.setWeight(line.id, e.target.value)}
                  style={{ width: 120 }}
                />
              </Space.Compact>
              <span>{fee == null ? '-' : tx('poPay.allocatedFee', '分摊运费: ¥{{fee}}', { fee })}</span>
            </Space>
          </Card>
        );
      })}
      {freight.shares ? (
        <CanButton action="purchase.approve" type="primary" disabled={freight.busy} onClick={() => void freight.post()}>
          {tx('poPay.postFreight', '把分摊运费作为 ship 付款入账')}
        </CanButton>
      ) : null}
    </div>
  );

  return (
    <Drawer
      open={open}
      onClose={onClose}
      size={720}
      title={tx('poPay.title', '采购付款工作台')}
      destroyOnHidden
      extra={<Button onClick={onClose}>{tc('actions.close', '关闭')}</Button>}
    >
      {loadError ? <Typography.Text type="danger">{`${tx('poPay.loadFailed', '载入失败')}: ${loadError}`}</Typography.Text> : null}
      {order && lines.length === 0 ? <Empty /> : null}
      <Tabs
        activeKey={tab}
        onChange={setTab}
        items={[
          { key: 'pay', label: tx('poPay.tab.pay', '付款'), children: <div data-tab="pay">{payTab}</div> },
          { key: 'records', label: tx('poPay.tab.records', '付款记录'), children: <div data-tab="records">{recordsTab}</div> },
          { key: 'freight', label: tx('poPay.tab.freight', '运费分摊'), children: <div data-tab="freight">{freightTab}</div> },
        ]}
      />
    </Drawer>
  );
}
