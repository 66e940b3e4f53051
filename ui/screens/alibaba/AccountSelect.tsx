// The 1688 account select of the list screens, with the "沙箱数据" tag beside it while the chosen
// account (or, with none chosen, any account) is the sandbox's.
import { Select, Space, Tag } from 'antd';
import { credentialLabel, type AlibabaCredential } from './books';

export function SandboxTag({ label }: { label: string }) {
  return (
    <Tag color="gold" data-testid="sandbox-tag">
      {label}
    </Tag>
  );
}

/** Whether the data shown comes from the sandbox: the chosen account's mode, else any account's. */
export function isSandbox(credentials: AlibabaCredential[], chosen?: string | null): boolean {
  const list = chosen ? credentials.filter((c) => c.id === chosen) : credentials;
  return list.some((c) => c.mode === 'mock');
}

export function AccountSelect({ credentials, value, onChange, placeholder, sandboxLabel, allowClear = true, width = 240 }: {
  credentials: AlibabaCredential[];
  value?: string | null;
  onChange: (id: string | undefined) => void;
  placeholder: string;
  sandboxLabel: string;
  allowClear?: boolean;
  width?: number;
}) {
  return (
    <Space size={6}>
      <Select
        allowClear={allowClear}
        style={{ width }}
        aria-label={placeholder}
        placeholder={placeholder}
        value={value ?? undefined}
        onChange={(v?: string) => onChange(v || undefined)}
        options={credentials.map((c) => ({ value: c.id, label: credentialLabel(c) }))}
      />
      {isSandbox(credentials, value) ? <SandboxTag label={sandboxLabel} /> : null}
    </Space>
  );
}
