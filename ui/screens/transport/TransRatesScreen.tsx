// "/transportation/rates": the rate tiers of each channel, and the freight calculator, which asks
// the server to price a weight and volume on the chosen channel (the server picks the tier).
import { CalculatorOutlined, DeleteOutlined, EditOutlined, PlusOutlined, ReloadOutlined } from '@ant-design/icons';
import { App as AntApp, Button, Card, Col, Form, Input, InputNumber, Row, Select, Space, Typography } from 'antd';
import { useMemo, useState } from 'react';
import { toRows } from '../../core/api';
import { CanButton } from '../../core/components/CanButton';
import { DataTable, type DataColumn } from '../../core/components/DataTable';
import { FormDialog } from '../../core/components/FormDialog';
import { PageHeader } from '../../core/components/PageHeader';
import { StatusChip } from '../../core/components/StatusChip';
import { errorMessage, useAction } from '../../core/hooks/useAction';
import { useLoaded } from '../../core/hooks/useLoaded';
import { LoadErrorBanner, usePagedList } from '../../core/hooks/usePagedList';
import { channelApi, rateApi, type FreightReply } from './transApi';
import { bandText, rateBody, rateFormValues, type Channel, type RateTier } from './transModel';
import { askDelete, CurrencyField } from './transParts';
import { useTransTexts } from './transTexts';

const kNoTable = {};

type CalcResult = { ok: true; reply: FreightReply } | { ok: false; text: string };

function FreightCalculator({ channelOptions, tiers }: { channelOptions: { value: string; label: string }[]; tiers: RateTier[] }) {
  const { tt } = useTransTexts();
  const [channelId, setChannelId] = useState<string | undefined>();
  const [weight, setWeight] = useState('');
  const [volume, setVolume] = useState('');
  const [problem, setProblem] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [result, setResult] = useState<CalcResult | null>(null);

  const calculate = async () => {
    if (!channelId) return setProblem(tt('transCalc.needChannel', '请选择渠道'));
    if (!weight.trim() && !volume.trim()) return setProblem(tt('transCalc.needInput', '请至少输入重量或体积'));
    setProblem(null);
    setBusy(true);
    try {
      setResult({ ok: true, reply: await rateApi.calculate(channelId, weight, volume) });
    } catch (e) {
      setResult({ ok: false, text: errorMessage(e) });
    } finally {
      setBusy(false);
    }
  };

  const used = result?.ok ? tiers.find((t) => t.id === result.reply.transdetailId) : undefined;
  return (
    <Card size="small" title={tt('transCalc.title', '运费计算器')} style={{ marginBottom: 16 }}>
      <Space wrap align="start" onKeyDown={(e) => e.key === 'Enter' && (e.target as HTMLElement).tagName === 'INPUT' && !(e.target as HTMLElement).closest('.ant-select') && void calculate()}>
        <Select
          showSearch={{ optionFilterProp: 'label' }}
          style={{ width: 240 }}
          placeholder={tt('transCalc.channel', '渠道')}
          aria-label={tt('transCalc.channel', '渠道')}
          options={channelOptions}
          value={channelId}
          onChange={(v: string) => setChannelId(v)}
        />
        <Input style={{ width: 140 }} inputMode="decimal" placeholder={tt('transCalc.weight', '重量(kg)')} aria-label={tt('transCalc.weight', '重量(kg)')} value={weight} onChange={(e) => setWeight(e.target.value)} />
        <Input style={{ width: 140 }} inputMode="decimal" placeholder={tt('transCalc.volume', '体积(m³)')} aria-label={tt('transCalc.volume', '体积(m³)')} value={volume} onChange={(e) => setVolume(e.target.value)} />
        <Button type="primary" icon={<CalculatorOutlined />} loading={busy} onClick={() => void calculate()}>
          {tt('transCalc.run', '计算运费')}
        </Button>
      </Space>
      {problem ? (
        <div role="alert" style={{ color: 'var(--corvex-chip-danger-fg, #cf1322)', marginTop: 8 }}>
          {problem}
        </div>
      ) : null}
      {result ? (
        <div data-testid="freight-result" style={{ marginTop: 12 }}>
          {result.ok ? (
            <>
              <Typography.Text strong>{tt('transCalc.freight', '运费:{{freight}} {{currency}}', { freight: result.reply.freight, currency: result.reply.currency })}</Typography.Text>
              {result.reply.chargeableWeight != null ? <div>{tt('transCalc.chargeable', '计费重量:{{weight}} kg', { weight: result.reply.chargeableWeight })}</div> : null}
              {used ? <div>{tt('transCalc.tier', '计价阶梯:重量 {{weight}} kg,体积 {{volume}} m³', { weight: bandText(used.minWeightKg, used.maxWeightKg), volume: bandText(used.minVolumeM3, used.maxVolumeM3) })}</div> : null}
              {result.reply.breakdown ? <div style={{ color: 'var(--frame-muted, #5E6C79)' }}>{result.reply.breakdown}</div> : null}
            </>
          ) : (
            <Typography.Text type="danger">{`${tt('transCalc.failed', '计算失败')}: ${result.text}`}</Typography.Text>
          )}
        </div>
      ) : null}
    </Card>
  );
}

export function TransRatesScreen() {
  const { tt, tc } = useTransTexts();
  const { message } = AntApp.useApp();
  const { run, busy, save: saveRecord } = useAction();
  const [editing, setEditing] = useState<{ record: RateTier | null } | null>(null);
  const channels = useLoaded(() => channelApi.list().then((r) => toRows<Channel>(r)), [] as Channel[]);
  const channelOptions = useMemo(() => channels.value.map((c) => ({ value: c.id, label: c.companyName ? `${c.channelName} (${c.companyName})` : c.channelName })), [channels.value]);
  const list = usePagedList<RateTier, { channelId?: string }>({ load: ({ filters }) => rateApi.list(filters.channelId) });
  const currencyOf = (v?: string | null) => <StatusChip value={v || 'USD'} table={kNoTable} />;

  const save = async (values: Record<string, unknown>) => {
    const record = editing?.record ?? null;
    if (!values.channelId) {
      void message.error(tt('transCalc.needChannel', '请选择渠道'));
      return;
    }
    let body: Record<string, unknown>;
    try {
      body = rateBody(values, record);
    } catch (e) {
      void message.error(e instanceof Error ? e.message : String(e));
      return;
    }
    await saveRecord(rateApi, record, body, () => {
      setEditing(null);
      list.reload();
    });
  };

  const remove = async (r: RateTier) => {
    const ok = await askDelete('删除价目?', tt('transRate.deleteConfirm', '确认删除该运费阶梯?'), tc('actions.delete', '删除'));
    if (ok) await run(() => rateApi.remove(r.id), { kind: 'delete', onSuccess: list.reload });
  };

  const fee = (v?: number | null) => (v == null ? '-' : v);
  const columns: DataColumn<RateTier>[] = [
    { title: tt('transRate.col.channel', '渠道'), dataIndex: 'channelName', render: (v: string | null | undefined, r) => v || r.channelId },
    { title: tt('transRate.col.weight', '重量区间(kg)'), key: 'weight', render: (_: unknown, r) => bandText(r.minWeightKg, r.maxWeightKg) },
    { title: tt('transRate.col.volume', '体积区间(m³)'), key: 'volume', render: (_: unknown, r) => bandText(r.minVolumeM3, r.maxVolumeM3) },
    { title: tt('transRate.col.first', '首重费'), dataIndex: 'firstWeightFee', render: fee },
    { title: tt('transRate.col.additional', '续重费'), dataIndex: 'additionalWeightFee', render: fee },
    { title: tt('transRate.col.unit', '单价'), dataIndex: 'unitPrice', render: fee },
    { title: tt('transRate.col.currency', '币种'), dataIndex: 'currency', render: currencyOf },
    {
      title: tc('columns.actions', '操作'),
      key: 'actions',
      render: (_: unknown, r) => (
        <Space size={4}>
          <CanButton action="ship.edit" size="small" type="text" icon={<EditOutlined />} aria-label={tc('actions.edit', '编辑')} onClick={() => setEditing({ record: r })} />
          <CanButton action="ship.edit" size="small" type="text" danger icon={<DeleteOutlined />} aria-label={tc('actions.delete', '删除')} onClick={() => void remove(r)} />
        </Space>
      ),
    },
  ];

  const record = editing?.record ?? null;
  const numberItem = (name: string, label: string) => (
    <Col span={12}>
      <Form.Item name={name} label={label}>
        <InputNumber min={0} style={{ width: '100%' }} />
      </Form.Item>
    </Col>
  );
  return (
    <div>
      <PageHeader
        title={tt('transRate.title', '运费报价卡')}
        actions={
          <>
            <Button
              icon={<ReloadOutlined />}
              onClick={() => {
                channels.reload();
                list.reload();
              }}
              loading={list.loading}
            >
              {tc('actions.refresh', '刷新')}
            </Button>
            <CanButton action="ship.edit" whenDenied="hide" type="primary" icon={<PlusOutlined />} onClick={() => setEditing({ record: null })}>
              {tt('transRate.create', '新建价目')}
            </CanButton>
          </>
        }
      />
      <FreightCalculator channelOptions={channelOptions} tiers={list.rows} />
      <Space wrap style={{ marginBottom: 12 }}>
        <Select
          allowClear
          showSearch={{ optionFilterProp: 'label' }}
          style={{ width: 260 }}
          placeholder={tt('transRate.filter', '按渠道筛选')}
          aria-label={tt('transRate.filter', '按渠道筛选')}
          options={channelOptions}
          value={list.filters.channelId}
          onChange={(v?: string) => list.setFilter('channelId', v)}
        />
      </Space>
      <LoadErrorBanner error={list.error ?? channels.error} />
      <DataTable<RateTier> rowKey="id" size="middle" columns={columns} dataSource={list.rows} loading={list.loading} pagination={false} />
      {editing ? (
        <FormDialog
          title={record ? tt('transRate.editTitle', '编辑价目') : tt('transRate.createTitle', '新建价目')}
          okText={tc('actions.save', '保存')}
          cancelText={tc('actions.cancel', '取消')}
          busy={busy}
          width={640}
          initialValues={rateFormValues(record)}
          onSubmit={(values) => void save(values)}
          onCancel={() => setEditing(null)}
        >
          <Form.Item name="channelId" label={tt('transRate.field.channel', '渠道')} required>
            <Select showSearch={{ optionFilterProp: 'label' }} options={channelOptions} />
          </Form.Item>
          <Row gutter={12}>
            {numberItem('minWeightKg', tt('transRate.field.minWeight', '最小重量(kg)'))}
            {numberItem('maxWeightKg', tt('transRate.field.maxWeight', '最大重量(kg)'))}
            {numberItem('minVolumeM3', tt('transRate.field.minVolume', '最小体积(m³)'))}
            {numberItem('maxVolumeM3', tt('transRate.field.maxVolume', '最大体积(m³)'))}
            {numberItem('baseFee', tt('transRate.field.first', '首重费'))}
            {numberItem('perKgFee', tt('transRate.field.additional', '续重费(每kg)'))}
            {numberItem('perM3Fee', tt('transRate.field.unit', '单价(每kg/m³)'))}
          </Row>
          <Form.Item name="currency" noStyle>
            <CurrencyField label={tt('transRate.field.currency', '币种')} />
          </Form.Item>
          <Form.Item name="notes" label={tt('transRate.field.remark', '备注')}>
            <Input.TextArea autoSize={{ minRows: 2, maxRows: 4 }} />
          </Form.Item>
        </FormDialog>
      ) : null}
    </div>
  );
}
