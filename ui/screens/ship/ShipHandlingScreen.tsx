// "/ship/handling": one shipment taken through picking, boxing (box entry and scan-to-box),
// dispatch and receipt, as a step wizard beside the list of handling records.
import { CarOutlined, CheckCircleFilled, CodeSandboxOutlined, InboxOutlined, PlusOutlined, ShoppingCartOutlined } from '@ant-design/icons';
import { App as AntApp, Card, Col, Descriptions, Empty, Form, Input, Row, Select, Space, Steps, Table, Typography, type InputRef } from 'antd';
import type { ColumnsType } from 'antd/es/table';
import { useCallback, useMemo, useRef, useState, type ReactNode } from 'react';
import { ApiError } from '../../core/api';
import { CanButton } from '../../core/components/CanButton';
import { DataTable } from '../../core/components/DataTable';
import { confirmDialog } from '../../core/components/dialogs';
import { FormDialog } from '../../core/components/FormDialog';
import { PageHeader } from '../../core/components/PageHeader';
import { StatusChip } from '../../core/components/StatusChip';
import { errorMessage, useAction } from '../../core/hooks/useAction';
import { LoadErrorBanner, usePagedList } from '../../core/hooks/usePagedList';
import { shipOpsApi } from './opsApi';
import {
  boxBody,
  commandOfPhase,
  handlingBody,
  InputRefusal,
  kHandlingKinds,
  kHandlingPhases,
  kShipNs,
  kWizardSteps,
  scanBoxBody,
  stepOfPhase,
  type Handling,
  type HandlingBox,
} from './opsModel';
import { useShipOpsTexts } from './opsTexts';

// The screen does not page: it asks for as many records as the server hands out at once.
const kAllRows = 500;

const kStepIcons: ReactNode[] = [<ShoppingCartOutlined key="p" />, <InboxOutlined key="b" />, <CarOutlined key="d" />, <CodeSandboxOutlined key="r" />];

const loadFailed = (e: unknown) => `load failed: ${e instanceof ApiError ? e.status : errorMessage(e)}`;

export function ShipHandlingScreen() {
  const { ts, tc, tt } = useShipOpsTexts();
  const { message } = AntApp.useApp();
  const { run, busy } = useAction();
  const list = usePagedList<Handling, { phase?: string }>({
    load: ({ filters }) => shipOpsApi.listHandling({ ...(filters.phase ? { phase: filters.phase } : {}), pageSize: kAllRows }),
    pageSize: kAllRows,
  });
  const [current, setCurrent] = useState<Handling | null>(null);
  const [creating, setCreating] = useState(false);
  const openSeq = useRef(0);

  const open = useCallback(
    async (id: string) => {
      const mine = ++openSeq.current;
      try {
        const rec = (await shipOpsApi.getHandling(id)) as Handling;
        if (mine === openSeq.current) setCurrent(rec);
      } catch (e) {
        // The previous selection stays.
        if (mine === openSeq.current) void message.error(loadFailed(e));
      }
    },
    [message],
  );

  const refresh = useCallback(() => {
    list.reload();
    if (current) void open(current.id);
  }, [list, current, open]);

  const create = (values: Record<string, unknown>) => {
    let body: Record<string, unknown>;
    try {
      body = handlingBody(values);
    } catch (e) {
      if (e instanceof InputRefusal) return void message.error(tt(e.text));
      throw e;
    }
    void run(() => shipOpsApi.createHandling(body), {
      kind: 'create',
      failure: ts('shipHandling.createFailed', '创建失败'),
      onSuccess: (rec) => {
        setCreating(false);
        list.reload();
        void open(rec.id);
      },
    });
  };

  const columns = useMemo<ColumnsType<Handling>>(
    () => [
      { title: ts('shipHandling.col.formNo', '发货单号'), dataIndex: 'formNo', render: (v?: string) => v || '-' },
      { title: ts('shipHandling.col.phase', '阶段'), dataIndex: 'phase', render: (v?: string) => <StatusChip value={v} table={kHandlingPhases} ns={kShipNs} /> },
    ],
    [ts],
  );

  return (
    <div>
      <PageHeader
        title={ts('shipHandling.title', '发货处理')}
        actions={
          <CanButton action="ship.edit" whenDenied="hide" type="primary" icon={<PlusOutlined />} onClick={() => setCreating(true)}>
            {ts('shipHandling.create', '发货处理')}
          </CanButton>
        }
      />
      <Row gutter={16}>
        <Col xs={24} lg={8}>
          <Card size="small">
            <Select
              allowClear
              style={{ width: '100%', marginBottom: 12 }}
              placeholder={ts('shipHandling.phaseFilter', '阶段筛选')}
              aria-label={ts('shipHandling.phaseFilter', '阶段筛选')}
              value={list.filters.phase}
              onChange={(v?: string) => list.setFilter('phase', v)}
              options={Object.entries(kHandlingPhases).map(([value, d]) => ({ value, label: tt({ key: d.labelKey!, def: d.label }) }))}
            />
            <LoadErrorBanner error={list.error} />
            <DataTable<Handling>
              rowKey="id"
              size="small"
              columns={columns}
              dataSource={list.rows}
              loading={list.loading}
              pagination={false}
              locale={{ emptyText: ts('shipHandling.empty', '暂无待处理发货单') }}
              rowClassName={(r) => (r.id === current?.id ? 'ant-table-row-selected' : '')}
              onRow={(r) => ({ onClick: () => void open(r.id), style: { cursor: 'pointer' }, 'aria-selected': r.id === current?.id })}
            />
          </Card>
        </Col>
        <Col xs={24} lg={16}>
          {current ? (
            <Wizard key={current.id} record={current} onChanged={refresh} onReload={() => void open(current.id)} />
          ) : (
            <Card size="small">
              <Empty description={ts('shipHandling.empty', '暂无待处理发货单')} />
            </Card>
          )}
        </Col>
      </Row>
      {creating ? (
        <FormDialog
          title={ts('shipHandling.create', '发货处理')}
          okText={tc('actions.save', '保存')}
          cancelText={tc('actions.cancel', '取消')}
          busy={busy}
          initialValues={{ kind: 'fba', totalQty: '' }}
          onSubmit={create}
          onCancel={() => setCreating(false)}
        >
          <Form.Item name="formNo" label={ts('shipHandling.col.formNo', '发货单号')}>
            <Input maxLength={64} />
          </Form.Item>
          <Form.Item name="kind" label={ts('shipHandling.kind', '类型')}>
            <Select aria-label={ts('shipHandling.kind', '类型')} options={kHandlingKinds.map((k) => ({ value: k, label: k.toUpperCase() }))} />
          </Form.Item>
          <Form.Item name="totalQty" label={ts('shipStepWizard.pickPanel.totalQty', '应拣总数')} required>
            <Input inputMode="numeric" />
          </Form.Item>
          <Form.Item name="warehouseName" label={ts('shipHandling.warehouse', '仓库')}>
            <Input maxLength={200} />
          </Form.Item>
          <Form.Item name="operator" label={ts('shipHandling.operator', '操作员')}>
            <Input maxLength={200} />
          </Form.Item>
        </FormDialog>
      ) : null}
    </div>
  );
}

function Wizard({ record, onChanged, onReload }: { record: Handling; onChanged: () => void; onReload: () => void }) {
  const { ts, tt } = useShipOpsTexts();
  const { run } = useAction();
  const step = stepOfPhase(record.phase);
  const cmd = commandOfPhase(record.phase);

  const advance = async () => {
    if (!cmd) return;
    const label = tt(cmd.target);
    const ok = await confirmDialog({
      kind: 'warn',
      title: ts('shipStepWizard.advanceConfirmTitle', '推进发货环节?'),
      message: ts('shipStepWizard.advanceConfirm', '确认推进到「{{label}}」?', { label }),
      confirmText: ts('shipStepWizard.confirm', '确认'),
    });
    if (!ok) return;
    await run(() => shipOpsApi.handlingCommand(record.id, cmd.action), {
      success: ts('shipStepWizard.advanced', '已推进到「{{label}}」', { label }),
      failure: ts('shipStepWizard.saveFailed', '保存失败'),
      onSuccess: onChanged,
    });
  };

  // The command button of the current phase, in the panel of its step.
  const command = cmd ? (
    <CanButton action={cmd.posts ? 'ship.act' : 'ship.edit'} type="primary" onClick={() => void advance()}>
      {tt(cmd.button)}
    </CanButton>
  ) : null;

  const total = record.totalQty ?? 0;
  const boxed = record.boxedQty ?? 0;
  return (
    <Card size="small" data-phase={record.phase}>
      <Steps
        current={step}
        items={kWizardSteps.map((s, k) => ({
          title: tt(s.label),
          icon: kStepIcons[k],
          status: k < step ? 'finish' : k === step ? 'process' : 'wait',
          style: k > step ? { opacity: 0.5 } : undefined,
        }))}
      />
      <Space style={{ margin: '16px 0' }} wrap>
        <Typography.Text strong>{record.formNo || '-'}</Typography.Text>
        <Typography.Text type="secondary">{tt(kWizardSteps[step].desc)}</Typography.Text>
        <StatusChip value={record.phase} table={kHandlingPhases} ns={kShipNs} />
      </Space>
      {step === 0 ? (
        <Card size="small" title={tt(kWizardSteps[0].label)}>
          <Descriptions size="small" column={2}>
            <Descriptions.Item label={ts('shipStepWizard.pickPanel.totalQty', '应拣总数')}>{total}</Descriptions.Item>
            <Descriptions.Item label={ts('shipStepWizard.pickPanel.pickedQty', '已拣数')}>{record.pickedQty ?? 0}</Descriptions.Item>
          </Descriptions>
          {command}
        </Card>
      ) : null}
      {step === 1 ? <BoxPanel record={record} command={command} onReload={onReload} /> : null}
      {step === 2 ? (
        <Card size="small" title={tt(kWizardSteps[2].label)}>
          <Descriptions size="small" column={2}>
            <Descriptions.Item label={ts('shipStepWizard.pickPanel.totalQty', '应拣总数')}>{total}</Descriptions.Item>
            <Descriptions.Item label={ts('shipStepWizard.boxPanel.boxedQty', '已装箱数')}>{boxed}</Descriptions.Item>
          </Descriptions>
          {command}
        </Card>
      ) : null}
      {step === 3 ? (
        <Card size="small" title={tt(kWizardSteps[3].label)}>
          <Space orientation="vertical">
            <Space>
              <CheckCircleFilled style={{ color: 'var(--corvex-success, #389e0d)', fontSize: 20 }} />
              <Typography.Text strong>{ts('shipStepWizard.receivePanel.dispatched', '已出库交运')}</Typography.Text>
            </Space>
            <Descriptions size="small" column={2}>
              <Descriptions.Item label={ts('shipStepWizard.pickPanel.totalQty', '应拣总数')}>{total}</Descriptions.Item>
              <Descriptions.Item label={ts('shipStepWizard.receivePanel.deliveredQty', '已交运数量')}>{boxed}</Descriptions.Item>
            </Descriptions>
          </Space>
        </Card>
      ) : null}
    </Card>
  );
}

function BoxPanel({ record, command, onReload }: { record: Handling; command: ReactNode; onReload: () => void }) {
  const { ts, tc, tt } = useShipOpsTexts();
  const { message } = AntApp.useApp();
  const box = useAction();
  const scan = useAction();
  const [dialog, setDialog] = useState(false);
  const [scanned, setScanned] = useState('');
  const scanField = useRef<InputRef>(null);
  const boxing = record.phase === 'box';

  const saveBox = (values: Record<string, unknown>) => {
    let body: Record<string, unknown>;
    try {
      body = boxBody(record.id, values);
    } catch (e) {
      if (e instanceof InputRefusal) return void message.error(tt(e.text));
      throw e;
    }
    void box.run(() => shipOpsApi.addBox(body), {
      kind: 'save',
      failure: ts('shipStepWizard.saveFailed', '保存失败'),
      onSuccess: () => {
        // Closing drops the dialog's form, so the next opening starts with empty fields.
        setDialog(false);
        onReload();
      },
    });
  };

  const doScan = () => {
    const body = scanBoxBody(record.id, scanned);
    if (!body || scan.busy) return;
    void scan
      .run(() => shipOpsApi.addBox(body), {
        kind: 'save',
        failure: ts('shipStepWizard.saveFailed', '保存失败'),
        onSuccess: () => {
          setScanned('');
          onReload();
        },
      })
      // The scanner types into the field again for the next box.
      .then(() => setTimeout(() => scanField.current?.focus(), 0));
  };

  const columns: ColumnsType<HandlingBox> = [
    { title: ts('shipStepWizard.boxPanel.boxNo', '箱号'), dataIndex: 'boxNo', render: (v?: string) => v || '-' },
    { title: ts('shipStepWizard.boxPanel.qty', '数量'), dataIndex: 'qty', render: (v?: number) => v ?? '-' },
    { title: ts('shipStepWizard.boxPanel.weight', '重量(kg)'), dataIndex: 'weightKg', render: (v?: number | null) => v ?? '-' },
  ];

  return (
    <Card size="small" title={tt(kWizardSteps[1].label)}>
      <Descriptions size="small" column={1}>
        <Descriptions.Item label={ts('shipStepWizard.boxPanel.boxedQty', '已装箱数')}>
          {record.boxedQty ?? 0} / {record.totalQty ?? 0}
        </Descriptions.Item>
      </Descriptions>
      <Space wrap style={{ marginBottom: 12 }}>
        <CanButton action="ship.edit" disabled={!boxing} onClick={() => setDialog(true)}>
          {ts('shipStepWizard.boxPanel.enterBox', '录入箱信息')}
        </CanButton>
        <Input
          ref={scanField}
          style={{ width: 300 }}
          placeholder={ts('shipStepWizard.boxPanel.scanPlaceholder', '扫码装箱:扫箱码/SKU,回车录一箱')}
          aria-label={ts('shipStepWizard.boxPanel.scanPlaceholder', '扫码装箱:扫箱码/SKU,回车录一箱')}
          value={scanned}
          disabled={scan.busy || !boxing}
          onChange={(e) => setScanned(e.target.value)}
          onPressEnter={doScan}
        />
        <CanButton action="ship.edit" disabled={!boxing || scan.busy || scanned.trim() === ''} onClick={doScan}>
          {ts('shipStepWizard.boxPanel.scanBox', '扫码装箱')}
        </CanButton>
      </Space>
      <Table<HandlingBox> rowKey={(b) => b.id ?? b.boxNo ?? ''} size="small" columns={columns} dataSource={record.boxes ?? []} pagination={false} />
      <div style={{ marginTop: 12 }}>{command}</div>
      {dialog ? (
        <FormDialog
          title={ts('shipStepWizard.boxPanel.enterBox', '录入箱信息')}
          okText={ts('shipStepWizard.boxDialog.save', '保存箱')}
          cancelText={tc('actions.cancel', '取消')}
          busy={box.busy}
          onSubmit={saveBox}
          onCancel={() => setDialog(false)}
        >
          <Form.Item name="boxNo" label={ts('shipStepWizard.boxPanel.boxNo', '箱号')}>
            <Input maxLength={64} />
          </Form.Item>
          <Form.Item name="qty" label={ts('shipStepWizard.boxPanel.qty', '数量')} required>
            <Input inputMode="numeric" />
          </Form.Item>
          <Form.Item name="weightKg" label={ts('shipStepWizard.boxPanel.weight', '重量(kg)')}>
            <Input inputMode="decimal" />
          </Form.Item>
          <Space>
            <Form.Item name="lengthCm" label={ts('shipStepWizard.boxDialog.length', '长(cm)')}>
              <Input inputMode="decimal" />
            </Form.Item>
            <Form.Item name="widthCm" label={ts('shipStepWizard.boxDialog.width', '宽(cm)')}>
              <Input inputMode="decimal" />
            </Form.Item>
            <Form.Item name="heightCm" label={ts('shipStepWizard.boxDialog.height', '高(cm)')}>
              <Input inputMode="decimal" />
            </Form.Item>
          </Space>
        </FormDialog>
      ) : null}
    </Card>
  );
}
