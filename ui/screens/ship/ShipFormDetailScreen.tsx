// "/ship/forms/:id": one shipment form: its head read-only, its lines in the shared document form
// (editable while draft or submitted), and the outbound card: lock, actual outbound, scan-to-ship.
import { ArrowLeftOutlined, ScanOutlined } from '@ant-design/icons';
import { App as AntApp, Button, Card, Form, Input, Select, Space, type InputRef } from 'antd';
import { useCallback, useEffect, useRef, useState } from 'react';
import { useNavigate, useParams } from 'react-router';
import { CanButton } from '../../core/components/CanButton';
import { confirmDialog } from '../../core/components/dialogs';
import { DocumentForm, type LineColumn } from '../../core/components/DocumentForm';
import { PageHeader } from '../../core/components/PageHeader';
import { SkuPicker } from '../../core/components/pickers';
import { StatusChip, statusLabel } from '../../core/components/StatusChip';
import { formatDate } from '../../core/format';
import { useCan } from '../../core/permissions';
import { failureMessage, ShipCallError, shipFormApi } from './shipFormApi';
import {
  afterPartialSave,
  entriesEditable,
  formLabel,
  kShipFormStates,
  kShipKinds,
  lineFromEntry,
  lineTotals,
  newLine,
  savePlan,
  type DetailLine,
  type LineField,
  type ShipForm,
} from './shipFormModel';
import { useShipFormTexts, type Tx } from './shipFormTexts';

interface Loaded {
  form: ShipForm;
  lines: DetailLine[];
  savedIds: string[];
}

function fieldLabel(tx: Tx, f: LineField): string {
  switch (f) {
    case 'plannedQty':
      return tx('shipFormDetail.plannedQty', '计划数量');
    case 'shippedQty':
      return tx('shipFormDetail.shippedQty', '实发数量');
    case 'boxCount':
      return tx('shipFormDetail.boxCount', '箱数');
    default:
      return tx('shipFormDetail.qtyPerBox', '单箱数量');
  }
}

function ReadOnlyField({ label, value, children }: { label: string; value?: string; children?: React.ReactNode }) {
  return (
    <Form.Item label={label} style={{ marginBottom: 12 }}>
      {children ?? <Input disabled value={value} aria-label={label} />}
    </Form.Item>
  );
}

function OutboundCard({ form, tx, onChanged }: { form: ShipForm; tx: Tx; onChanged: () => void }) {
  const { message } = AntApp.useApp();
  const can = useCan();
  const [scan, setScan] = useState('');
  const [busy, setBusy] = useState(false);
  const input = useRef<InputRef>(null);
  const allowed = can('ship.act');

  const lock = async (): Promise<boolean> => {
    try {
      await shipFormApi.outboundLock(form.id);
      void message.success(tx('shipFormDetail.outboundSuccess', '出库锁定成功'));
      return true;
    } catch (e) {
      void message.error(failureMessage(tx('shipFormDetail.outboundFailed', '出库锁定失败'), e));
      return false;
    }
  };
  const out = async (scanCode?: string) => {
    try {
      await shipFormApi.shipOut(form.id, scanCode);
      void message.success(tx('shipFormDetail.outSuccess', '实际出库成功'));
    } catch (e) {
      void message.error(failureMessage(tx('shipFormDetail.outFailed', '实际出库失败'), e));
    }
  };
  const guarded = async (fn: () => Promise<unknown>) => {
    if (busy) return;
    setBusy(true);
    try {
      await fn();
    } finally {
      setBusy(false);
      onChanged();
    }
  };

  const lockNow = () => void guarded(lock);
  const outNow = async () => {
    const ok = await confirmDialog({
      kind: 'destructive',
      title: tx('shipFormDetail.outConfirmTitle', '实际出库?'),
      message: tx('shipFormDetail.outConfirm', '确认发货单 {{no}} 实际出库?库存将从发货仓库扣减。', { no: formLabel(form) }),
      confirmText: tx('shipFormDetail.out', '实际出库'),
      cancelText: tx('shipForm.cancel', '取消'),
    });
    if (ok) await guarded(() => out());
  };
  // A scan names the form it ships: the matching number locks, then ships; any other text goes to
  // the server unlocked, which refuses it without posting anything.
  const scanShip = () => {
    const code = scan.trim();
    if (!code || busy) return;
    setScan('');
    void guarded(async () => {
      if (code === form.formNo) await lock();
      await out(code);
    }).then(() => input.current?.focus());
  };

  return (
    <Card size="small" style={{ marginBottom: 16 }} data-testid="ship-outbound">
      <Space wrap>
        <Input
          ref={input}
          style={{ width: 360 }}
          prefix={<ScanOutlined />}
          aria-label={tx('shipFormDetail.scanShipPlaceholder', '扫码发货:扫箱码/面单号,回车发货出库')}
          placeholder={tx('shipFormDetail.scanShipPlaceholder', '扫码发货:扫箱码/面单号,回车发货出库')}
          value={scan}
          disabled={busy || !allowed}
          onChange={(e) => setScan(e.target.value)}
          onPressEnter={scanShip}
        />
        <CanButton action="ship.act" loading={busy} disabled={busy} onClick={scanShip}>
          {tx('shipFormDetail.scanShip', '扫码发货')}
        </CanButton>
        <CanButton action="ship.act" disabled={busy} onClick={lockNow}>
          {tx('shipFormDetail.outbound', '出库锁定')}
        </CanButton>
        <CanButton action="ship.act" type="primary" disabled={busy} onClick={() => void outNow()}>
          {tx('shipFormDetail.out', '实际出库')}
        </CanButton>
      </Space>
    </Card>
  );
}

export function ShipFormDetailScreen() {
  const { id = '' } = useParams();
  const { tx } = useShipFormTexts();
  const { message } = AntApp.useApp();
  const navigate = useNavigate();
  const can = useCan();
  const [loaded, setLoaded] = useState<Loaded | null>(null);
  const [lines, setLines] = useState<DetailLine[]>([]);
  const [error, setError] = useState<string | null>(null);
  const [loading, setLoading] = useState(true);
  const [saving, setSaving] = useState(false);
  const seq = useRef(0);

  const load = useCallback(() => {
    const mine = ++seq.current;
    setLoading(true);
    void (async () => {
      let form: ShipForm;
      try {
        form = await shipFormApi.detail(id);
      } catch (e) {
        return { error: `load failed: ${e instanceof ShipCallError ? e.status : String(e)}` };
      }
      let entries = Array.isArray(form.entries) ? form.entries : [];
      if (entries.length === 0) {
        try {
          entries = await shipFormApi.entries(id);
        } catch (e) {
          // Without the lines the form is not shown as editable: saving an empty copy would be wrong.
          return { form, error: failureMessage(tx('shipFormDetail.entriesFailed', '明细加载失败'), e) };
        }
      }
      return { form, entries };
    })().then((r) => {
      if (mine !== seq.current) return;
      setLoading(false);
      if ('entries' in r && r.entries) {
        const ls = r.entries.map(lineFromEntry);
        setLoaded({ form: r.form, lines: ls, savedIds: r.entries.map((e) => e.id).filter((x): x is string => !!x) });
        setLines(ls);
        setError(null);
      } else {
        setLoaded(r.form ? { form: r.form, lines: [], savedIds: [] } : null);
        setLines([]);
        setError(r.error ?? null);
      }
    });
  }, [id, tx]);

  useEffect(() => {
    load();
    return () => {
      seq.current += 1;
    };
  }, [load]);

  const form = loaded?.form ?? null;
  const editable = !!form && !error && entriesEditable(form.state) && can('ship.edit');

  const save = async () => {
    if (!loaded || saving || !editable) return;
    const plan = savePlan(lines, loaded.savedIds);
    if (!plan.ok) {
      void message.error(
        plan.problem === 'noLines'
          ? tx('shipFormDetail.needLines', '至少需要一条明细行')
          : tx('shipFormDetail.badNumber', '第 {{row}} 行「{{field}}」须为不小于 0 的整数', { row: plan.row, field: fieldLabel(tx, plan.field) }),
      );
      return;
    }
    setSaving(true);
    const added = new Map<string, string>();
    const deleted = new Set<string>();
    try {
      for (const op of plan.ops) {
        if (op.kind === 'delete') {
          await shipFormApi.removeEntry(id, op.entryId);
          deleted.add(op.entryId);
        } else if (op.kind === 'update') {
          await shipFormApi.updateEntry(id, op.entryId, op.body);
        } else {
          const created = await shipFormApi.addEntry(id, op.body);
          if (created?.id) added.set(op.lineKey, created.id);
        }
      }
      void message.success(tx('shipFormDetail.saved', '明细已保存'));
      load();
    } catch (e) {
      // Lines saved before the failing one stay saved. The screen keeps what was typed (no reload
      // that would drop it) and learns the new entries' ids, so that saving again is safe.
      void message.error(failureMessage(tx('shipFormDetail.saveFailed', '保存失败'), e));
      const kept = afterPartialSave(lines, loaded.savedIds, added, deleted);
      setLines(kept.lines);
      setLoaded({ ...loaded, lines: kept.lines, savedIds: kept.savedIds });
    } finally {
      setSaving(false);
    }
  };

  const patch = (key: string, p: Partial<DetailLine>) => setLines((ls) => ls.map((l) => (l.key === key ? { ...l, ...p } : l)));
  const countInput = (l: DetailLine, field: LineField) => (
    <Input
      size="small"
      inputMode="numeric"
      aria-label={fieldLabel(tx, field)}
      disabled={!editable}
      value={l[field]}
      onChange={(e) => patch(l.key, { [field]: e.target.value })}
    />
  );

  const lineColumns: LineColumn[] = [
    { key: 'sku', label: 'SKU', width: 280 },
    { key: 'plannedQty', label: fieldLabel(tx, 'plannedQty'), width: 110 },
    { key: 'shippedQty', label: fieldLabel(tx, 'shippedQty'), width: 110 },
    { key: 'boxCount', label: fieldLabel(tx, 'boxCount'), width: 90 },
    { key: 'qtyPerBox', label: fieldLabel(tx, 'qtyPerBox'), width: 110 },
    { key: 'remark', label: tx('shipFormDetail.remark', '备注') },
  ];
  const renderLine = (l: DetailLine) => [
    <div key="sku" style={{ marginBottom: -24 }}>
      <SkuPicker label={undefined} size="small" isDisabled={!editable} value={l.skuId} onChange={(skuId, r) => patch(l.key, { skuId, skuCode: r ? String(r.sku ?? '') : '' })} />
    </div>,
    countInput(l, 'plannedQty'),
    countInput(l, 'shippedQty'),
    countInput(l, 'boxCount'),
    countInput(l, 'qtyPerBox'),
    <Input
      key="remark"
      size="small"
      aria-label={tx('shipFormDetail.remark', '备注')}
      maxLength={2000}
      disabled={!editable}
      value={l.remark}
      onChange={(e) => patch(l.key, { remark: e.target.value })}
    />,
  ];

  const totals = lineTotals(lines);
  const kindLabel = (k: string | null | undefined) => {
    const def = kShipKinds.find((x) => x.value === k);
    return def ? tx(def.labelKey, def.label) : k || '-';
  };

  const header = form ? (
    <>
      <ReadOnlyField label={tx('shipForm.field.formNo', '发货单号')} value={formLabel(form)} />
      <ReadOnlyField label={tx('shipForm.field.kind', '发货类型')}>
        <Select
          disabled
          aria-label={tx('shipForm.field.kind', '发货类型')}
          value={form.kind ?? undefined}
          options={[{ value: form.kind ?? '', label: kindLabel(form.kind) }]}
          style={{ width: '100%' }}
        />
      </ReadOnlyField>
      <ReadOnlyField label={tx('shipForm.col.state', '状态')} value={statusLabel(form.state, kShipFormStates, (k, d) => tx(k, d))} />
      <ReadOnlyField label={tx('shipForm.field.warehouse', '发货仓库')} value={form.warehouseName || '-'} />
      <ReadOnlyField label={tx('shipForm.field.carrier', '货代')} value={form.carrierName || '-'} />
      <ReadOnlyField label={tx('shipForm.field.expectedShipDate', '期望发运日期')} value={formatDate(form.expectedShipDate, '-')} />
    </>
  ) : null;

  return (
    <div>
      <PageHeader
        title={tx('shipFormDetail.title', '发货单详情')}
        titleExtra={form ? <StatusChip value={form.state} table={kShipFormStates} ns="supply-ship" /> : null}
        actions={
          <Button icon={<ArrowLeftOutlined />} onClick={() => void navigate('/ship/forms')}>
            {tx('shipFormDetail.back', '返回列表')}
          </Button>
        }
      />
      {form && !error ? <OutboundCard form={form} tx={tx} onChanged={load} /> : null}
      <DocumentForm<DetailLine>
        title={form ? `${tx('shipFormDetail.docTitle', '发货单')} ${formLabel(form)}` : tx('shipFormDetail.docTitle', '发货单')}
        headerContent={header}
        lineColumns={lineColumns}
        lines={lines}
        renderLine={renderLine}
        onLinesChange={setLines}
        addLineFactory={newLine}
        readOnly={!editable}
        isLoading={loading}
        error={error}
        onSave={() => void save()}
        primaryActions={
          editable ? (
            <Button type="primary" loading={saving} onClick={() => void save()}>
              {tx('shipFormDetail.save', '保存明细')}
            </Button>
          ) : undefined
        }
        footerContent={
          <Space size={32} data-testid="ship-detail-totals">
            <span>{`${tx('shipFormDetail.shippedTotal', '实发合计')}: ${totals.shipped}`}</span>
            <span>{`${tx('shipFormDetail.boxTotal', '总箱数')}: ${totals.boxes}`}</span>
          </Space>
        }
      />
    </div>
  );
}
