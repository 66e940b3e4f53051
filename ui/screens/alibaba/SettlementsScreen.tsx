// "/alibaba/settlements": the 1688 statements, filtered by account, period and unpaid; new
// statements, the batch upload of order pay dates, the CSV export and the amounts due by month.
import { BarChartOutlined, DownloadOutlined, EyeOutlined, PlusOutlined, ReloadOutlined, UploadOutlined } from '@ant-design/icons';
import { Alert, App as AntApp, Button, Checkbox, DatePicker, Form, Input, InputNumber, Modal, Pagination, Space, Table, Tag } from 'antd';
import type { ColumnsType } from 'antd/es/table';
import type { Dayjs } from 'dayjs';
import { useCallback, useEffect, useRef, useState } from 'react';
import { useNavigate } from 'react-router';
import { pageCount, saveFile } from '../../core/api';
import { CanButton } from '../../core/components/CanButton';
import { FormDialog } from '../../core/components/FormDialog';
import { PageHeader } from '../../core/components/PageHeader';
import { chipStyle } from '../../core/components/StatusChip';
import { formatDate } from '../../core/format';
import { errorMessage, useAction } from '../../core/hooks/useAction';
import { useFormKeys } from '../../core/hooks/useFormKeys';
import { isSandbox, type AlibabaCredential } from './accountsApi';
import { SandboxTag } from './accountsParts';
import {
  kSettlementPageSize,
  money,
  newSettlementBody,
  paidOf,
  parsePayDateLines,
  settlementApi,
  settlementCsv,
  unpaidOf,
  type DueMonth,
  type Settlement,
  type SettlementFilters,
} from './books';
import { useAlibabaAccountTexts, type Tx } from './accountsParts';

/** The amber chip of what is owed, or the green "已付清". */
export function UnpaidChip({ settlement, tx }: { settlement: Settlement; tx: Tx }) {
  const unpaid = unpaidOf(settlement);
  if (unpaid > 0) {
    return (
      <Tag style={chipStyle('warning')} data-testid="unpaid-chip">
        {money(unpaid)}
      </Tag>
    );
  }
  return (
    <Tag style={chipStyle('success')} data-testid="unpaid-chip">
      {tx('settlements.paidOff', '已付清')}
    </Tag>
  );
}

/** The sandbox tag of the 1688 books: shown while an account of this enterprise is the sandbox's. */
export function useSandbox(): AlibabaCredential[] {
  const [credentials, setCredentials] = useState<AlibabaCredential[]>([]);
  useEffect(() => {
    let live = true;
    settlementApi.credentials().then(
      (c) => live && setCredentials(c),
      () => {},
    );
    return () => {
      live = false;
    };
  }, []);
  return credentials;
}

function NewDialog({ onDone, onCancel, tx, tc }: { onDone: (id?: string) => void; onCancel: () => void; tx: Tx; tc: Tx }) {
  const { run, busy } = useAction();
  const create = (v: Record<string, unknown>) => {
    void run(() => settlementApi.create(newSettlementBody(v)), {
      success: tx('settlements.created', '创建成功'),
      onSuccess: (r) => onDone(r?.settlement?.id),
    });
  };
  return (
    <FormDialog title={tx('settlements.newTitle', '新建对账单')} okText={tx('settlements.create', '创建')} cancelText={tc('actions.cancel', '取消')} busy={busy} onSubmit={create} onCancel={onCancel}>
      <Form.Item name="alibabaAccount" label={tx('settlements.account', '账号')}>
        <Input maxLength={100} />
      </Form.Item>
      <Form.Item name="postDate" label={tx('settlements.postDateField', '账期日')}>
        <DatePicker style={{ width: '100%' }} />
      </Form.Item>
      <Form.Item name="amount" label={tx('settlements.amountField', '应付金额')}>
        <InputNumber style={{ width: '100%' }} min={0} />
      </Form.Item>
      <Form.Item name="quantity" label={tx('settlements.quantityField', '订单数')}>
        <InputNumber style={{ width: '100%' }} min={0} precision={0} />
      </Form.Item>
      <Form.Item name="remark" label={tx('settlements.remark', '备注')}>
        <Input maxLength={500} />
      </Form.Item>
    </FormDialog>
  );
}

function PayDateDialog({ onDone, onCancel, tx, tc }: { onDone: () => void; onCancel: () => void; tx: Tx; tc: Tx }) {
  const { message } = AntApp.useApp();
  const { run, busy } = useAction();
  const [value, setValue] = useState('');
  const keys = useFormKeys(undefined);
  const submit = () => {
    const rows = parsePayDateLines(value);
    if (rows.length === 0) {
      void message.error(tx('settlements.batchEmpty', '请输入有效行'));
      return;
    }
    void run(() => settlementApi.uploadPayDates(rows), {
      success: false,
      onSuccess: (r) => {
        void message.success(tx('settlements.batchDone', '更新 {{n}} 条,缺失 {{m}} 条', { n: r?.updated ?? 0, m: r?.missing?.length ?? 0 }));
        onDone();
      },
    });
  };
  return (
    <Modal
      open
      title={tx('settlements.batch', '批量回填付款日')}
      okText={tx('settlements.submit', '提交')}
      cancelText={tc('actions.cancel', '取消')}
      confirmLoading={busy}
      onOk={submit}
      onCancel={onCancel}
      afterOpenChange={(open) => open && keys.focusFirst()}
    >
      <div ref={keys.ref}>
        <p style={{ marginTop: 0, color: 'var(--frame-muted, #5E6C79)' }}>{tx('settlements.batchHint', '每行格式:orderId,YYYY-MM-DD')}</p>
        <Input.TextArea
          aria-label={tx('settlements.batch', '批量回填付款日')}
          autoSize={{ minRows: 6, maxRows: 14 }}
          value={value}
          placeholder={'3287461234567890,2026-05-01\n3287461234567891,2026-05-02'}
          onChange={(e) => setValue(e.target.value)}
        />
      </div>
    </Modal>
  );
}

function DueDateDialog({ months, onClose, tx, tc }: { months: DueMonth[]; onClose: () => void; tx: Tx; tc: Tx }) {
  const columns: ColumnsType<DueMonth> = [
    { title: tx('settlements.month', '月份'), dataIndex: 'month', key: 'month' },
    { title: tx('settlements.payable', '应付'), key: 'amount', align: 'right', render: (_, m) => money(m.amount) },
    { title: tx('settlements.paid', '已付'), key: 'paid', align: 'right', render: (_, m) => money(m.paid) },
    {
      title: tx('settlements.unpaid', '未付'),
      key: 'unpaid',
      align: 'right',
      render: (_, m) =>
        (m.unpaid ?? 0) > 0 ? <b style={{ color: 'var(--corvex-warning, #895E19)' }}>{money(m.unpaid)}</b> : money(m.unpaid),
    },
  ];
  return (
    <Modal open title={tx('settlements.dueTitle', '账期分析(按月聚合)')} footer={<Button onClick={onClose}>{tc('actions.close', '关闭')}</Button>} onCancel={onClose} width={560}>
      <Table<DueMonth> rowKey="month" size="small" columns={columns} dataSource={months} pagination={false} locale={{ emptyText: tx('settlements.dueEmpty', '无数据') }} />
    </Modal>
  );
}

export function SettlementsScreen() {
  const { tx, tc } = useAlibabaAccountTexts();
  const navigate = useNavigate();
  const { run, busy } = useAction();
  const credentials = useSandbox();
  const [account, setAccount] = useState('');
  const [from, setFrom] = useState<Dayjs | null>(null);
  const [to, setTo] = useState<Dayjs | null>(null);
  const [unpaidOnly, setUnpaidOnly] = useState(false);
  const [page, setPage] = useState(1);
  // A reload reads the filters as they are then; typing in them alone does not reload.
  const [tick, setTick] = useState(0);
  const [rows, setRows] = useState<Settlement[]>([]);
  const [total, setTotal] = useState(0);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const [dialog, setDialog] = useState<'new' | 'batch' | null>(null);
  const [due, setDue] = useState<DueMonth[] | null>(null);
  const seq = useRef(0);

  const filters = useCallback(
    (): SettlementFilters => ({ account, from: from?.format('YYYY-MM-DD') ?? null, to: to?.format('YYYY-MM-DD') ?? null, unpaidOnly }),
    [account, from, to, unpaidOnly],
  );
  const filtersRef = useRef(filters);
  filtersRef.current = filters;

  useEffect(() => {
    const mine = ++seq.current;
    setLoading(true);
    settlementApi.list(page, filtersRef.current()).then(
      (r) => {
        if (mine !== seq.current) return;
        setRows(Array.isArray(r?.rows) ? r.rows : []);
        setTotal(Number(r?.total) || 0);
        setError(null);
        setLoading(false);
      },
      (e: unknown) => {
        if (mine !== seq.current) return;
        setError(errorMessage(e));
        setLoading(false);
      },
    );
  }, [page, unpaidOnly, tick]);

  useEffect(
    () => () => {
      seq.current += 1;
    },
    [],
  );

  const reload = () => setTick((x) => x + 1);
  const query = () => {
    if (page !== 1) setPage(1);
    else reload();
  };

  const exportCsv = () => {
    void run(() => settlementApi.exportRows(filters()), {
      success: tx('settlements.exported', '导出完成'),
      onSuccess: (reply) => {
        const { content, fileName } = settlementCsv(reply ?? {});
        saveFile(content, fileName, 'text/csv;charset=utf-8');
      },
    });
  };

  const analyse = () => {
    void run(() => settlementApi.dueDate(), { success: false, onSuccess: (r) => setDue(Array.isArray(r?.byMonth) ? r.byMonth : []) });
  };

  const open = (s: Settlement) => navigate(`/alibaba/settlements/${encodeURIComponent(s.id)}`);

  const columns: ColumnsType<Settlement> = [
    { title: tx('settlements.account', '账号'), key: 'account', render: (_, s) => s.alibabaAccount || '-' },
    { title: tx('settlements.postDate', '账期'), key: 'postDate', render: (_, s) => formatDate(s.postDate, '-') },
    { title: tx('settlements.payable', '应付'), key: 'amount', align: 'right', render: (_, s) => money(s.amount) },
    { title: tx('settlements.paid', '已付'), key: 'paid', align: 'right', render: (_, s) => money(paidOf(s)) },
    { title: tx('settlements.refund', '退款'), key: 'returnAmount', align: 'right', render: (_, s) => money(s.returnAmount) },
    { title: tx('settlements.unpaid', '未付'), key: 'unpaid', render: (_, s) => <UnpaidChip settlement={s} tx={tx} /> },
    { title: tx('settlements.payDate', '最后付款日'), key: 'payDate', render: (_, s) => formatDate(s.payDate, '-') },
    {
      title: '',
      key: 'open',
      width: 56,
      render: (_, s) => (
        <Button type="text" size="small" icon={<EyeOutlined />} aria-label={tx('settlements.open', '查看对账单')} title={tx('settlements.open', '查看对账单')} onClick={() => open(s)} />
      ),
    },
  ];

  return (
    <div>
      <PageHeader
        title={tx('settlements.title', '1688 对账单')}
        titleExtra={credentials.some(isSandbox) ? <SandboxTag tx={tx} /> : null}
        actions={
          <>
            <Button icon={<ReloadOutlined />} onClick={reload} loading={loading}>
              {tc('actions.refresh', '刷新')}
            </Button>
            <CanButton action="alibaba.edit" icon={<UploadOutlined />} onClick={() => setDialog('batch')}>
              {tx('settlements.batch', '批量回填付款日')}
            </CanButton>
            <Button icon={<DownloadOutlined />} onClick={exportCsv} disabled={busy}>
              {tx('settlements.export', '导出 CSV')}
            </Button>
            <Button icon={<BarChartOutlined />} onClick={analyse} disabled={busy}>
              {tx('settlements.due', '账期分析')}
            </Button>
            <CanButton action="alibaba.edit" type="primary" icon={<PlusOutlined />} onClick={() => setDialog('new')}>
              {tx('settlements.new', '新建对账单')}
            </CanButton>
          </>
        }
      />
      <Space wrap style={{ marginBottom: 12 }}>
        <Input
          allowClear
          style={{ width: 200 }}
          aria-label={tx('settlements.account', '账号')}
          placeholder={tx('settlements.account', '账号')}
          value={account}
          onChange={(e) => setAccount(e.target.value)}
          onPressEnter={query}
        />
        <DatePicker aria-label={tx('settlements.from', '账期起')} placeholder={tx('settlements.from', '账期起')} value={from} onChange={(d) => setFrom(d)} />
        <DatePicker aria-label={tx('settlements.to', '账期止')} placeholder={tx('settlements.to', '账期止')} value={to} onChange={(d) => setTo(d)} />
        <Checkbox
          checked={unpaidOnly}
          onChange={(e) => {
            setUnpaidOnly(e.target.checked);
            setPage(1);
          }}
        >
          {tx('settlements.unpaidOnly', '仅未付清')}
        </Checkbox>
        <Button type="primary" onClick={query}>
          {tx('settlements.query', '查询')}
        </Button>
      </Space>
      {error ? <Alert type="error" showIcon role="alert" title={error} style={{ marginBottom: 12 }} /> : null}
      <Table<Settlement>
        rowKey="id"
        size="middle"
        columns={columns}
        dataSource={rows}
        loading={loading}
        pagination={false}
        locale={{ emptyText: tx('settlements.empty', '暂无对账单') }}
      />
      <div style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'center', marginTop: 12 }}>
        <span>
          {tx('settlements.total', '共')} {total}
        </span>
        {pageCount(total, kSettlementPageSize) > 1 ? (
          <Pagination current={page} pageSize={kSettlementPageSize} total={total} showSizeChanger={false} onChange={(p) => setPage(p)} />
        ) : null}
      </div>
      {dialog === 'new' ? (
        <NewDialog
          tx={tx}
          tc={tc}
          onCancel={() => setDialog(null)}
          onDone={(id) => {
            setDialog(null);
            reload();
            if (id) void navigate(`/alibaba/settlements/${encodeURIComponent(id)}`);
          }}
        />
      ) : null}
      {dialog === 'batch' ? (
        <PayDateDialog
          tx={tx}
          tc={tc}
          onCancel={() => setDialog(null)}
          onDone={() => {
            setDialog(null);
            reload();
          }}
        />
      ) : null}
      {due ? <DueDateDialog months={due} tx={tx} tc={tc} onClose={() => setDue(null)} /> : null}
    </div>
  );
}
