// Pieces the 1688 account, order, binding and import screens share: their text lookups, the sandbox
// tag, the account select, the credential table and the dialog that takes the authorisation code.
import { Form, Input, Select, Space, Table, Tag } from 'antd';
import type { ColumnsType } from 'antd/es/table';
import { useCallback, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { formatDateTime } from '../../core/format';
import { FormDialog } from '../../core/components/FormDialog';
import { credentialLabel, credentialMode, isSandbox, kAlibabaNs, type AlibabaCredential } from './accountsApi';

export type Tx = (key: string, defaultValue: string, values?: Record<string, unknown>) => string;

export function useAlibabaAccountTexts(): { tx: Tx; tc: Tx } {
  const { t } = useTranslation([kAlibabaNs, 'supply-common']);
  const tx = useCallback<Tx>((key, defaultValue, values) => t(key, { ns: kAlibabaNs, defaultValue, ...values }), [t]);
  const tc = useCallback<Tx>((key, defaultValue, values) => t(key, { ns: 'supply-common', defaultValue, ...values }), [t]);
  return { tx, tc };
}

export function SandboxTag({ tx }: { tx: Tx }) {
  return (
    <Tag color="gold" data-testid="sandbox-tag">
      {tx('common.sandbox', '沙箱数据')}
    </Tag>
  );
}

/** The account select, with the sandbox tag beside it while the data shown is a sandbox's. */
export function AccountSelect({ credentials, value, onChange, tx, allowClear = true }: {
  credentials: AlibabaCredential[];
  value: string | null;
  onChange: (id: string | null) => void;
  tx: Tx;
  allowClear?: boolean;
}) {
  // With no account chosen the list holds every account's rows: labelled when any is a sandbox one.
  const chosen = credentials.find((c) => c.id === value);
  const sandbox = chosen ? isSandbox(chosen) : credentials.some(isSandbox);
  return (
    <Space size={6}>
      <Select
        aria-label={tx('common.chooseAccount', '选择 1688 账号')}
        placeholder={tx('common.chooseAccount', '选择 1688 账号')}
        style={{ minWidth: 220 }}
        allowClear={allowClear}
        value={value ?? undefined}
        onChange={(v?: string) => onChange(v ?? null)}
        options={credentials.map((c) => ({ value: c.id, label: credentialLabel(c) }))}
      />
      {sandbox ? <SandboxTag tx={tx} /> : null}
    </Space>
  );
}

export function ModeChip({ mode }: { mode?: string | null }) {
  const m = credentialMode({ mode });
  return <Tag color={m === 'live' ? 'green' : 'gold'}>{m}</Tag>;
}

export function CredentialStatusChip({ status }: { status?: string | null }) {
  return <Tag color={status === 'active' ? 'green' : 'default'}>{status || '-'}</Tag>;
}

/** The credential columns of the landing and authorisation screens; `actions` adds the last one. */
export function credentialColumns(tx: Tx, actions?: { title: string; render: (c: AlibabaCredential) => ReactNode }): ColumnsType<AlibabaCredential> {
  const cols: ColumnsType<AlibabaCredential> = [
    { title: tx('common.col.account', '1688 账号'), key: 'accountId', render: (_, c) => c.accountId || '-' },
    { title: tx('common.col.accountName', '账号名'), key: 'accountName', render: (_, c) => c.accountName || '-' },
    { title: tx('common.col.mode', '模式'), key: 'mode', render: (_, c) => <ModeChip mode={c.mode} /> },
    { title: tx('common.col.tokenExpiresAt', 'Token 到期'), key: 'tokenExpiresAt', render: (_, c) => formatDateTime(c.tokenExpiresAt, '-') },
    {
      title: tx('common.col.lastSyncedAt', '上次同步'),
      key: 'lastSyncedAt',
      render: (_, c) => formatDateTime(c.lastSyncedAt, tx('common.never', '从未')),
    },
    { title: tx('common.col.status', '状态'), key: 'status', render: (_, c) => <CredentialStatusChip status={c.status} /> },
  ];
  if (actions) cols.push({ title: actions.title, key: 'actions', render: (_, c) => actions.render(c) });
  return cols;
}

export function CredentialTable({ rows, loading, empty, columns }: { rows: AlibabaCredential[]; loading: boolean; empty: string; columns: ColumnsType<AlibabaCredential> }) {
  return <Table<AlibabaCredential> rowKey="id" size="middle" columns={columns} dataSource={rows} loading={loading} pagination={false} locale={{ emptyText: empty }} />;
}

/**
 * "填写授权 code": the code pasted from the grant's return page, and (on the authorisation screen)
 * the state kept from the start of this authorisation, shown read-only. The screen closes it.
 */
export function CodeDialog({ state, showState, busy, onSubmit, onCancel, onBlank, tx, tc }: {
  state: string;
  showState: boolean;
  busy: boolean;
  onSubmit: (code: string, state: string) => void;
  onCancel: () => void;
  onBlank: () => void;
  tx: Tx;
  tc: Tx;
}) {
  const submit = (values: Record<string, unknown>) => {
    const c = String(values.code ?? '').trim();
    if (!c) {
      onBlank();
      return;
    }
    onSubmit(c, state);
  };
  return (
    <FormDialog
      title={tx('common.codeDialog.title', '填写授权 code')}
      okText={tx('common.codeDialog.submit', '提交')}
      cancelText={tc('actions.cancel', '取消')}
      busy={busy}
      onSubmit={submit}
      onCancel={onCancel}
    >
      <p>{tx('common.codeDialog.hint', '授权完成后 1688 会回跳到 redirect_uri,URL 中含 ?code=xxx 参数,请粘贴 code:')}</p>
      <Form.Item name="code" label={tx('common.codeDialog.code', '授权 code')} required>
        <Input aria-label={tx('common.codeDialog.code', '授权 code')} maxLength={500} />
      </Form.Item>
      {showState ? (
        <Form.Item label={tx('common.codeDialog.state', 'state(可选,自动带入)')}>
          <Input aria-label="state" value={state} readOnly />
        </Form.Item>
      ) : null}
    </FormDialog>
  );
}
