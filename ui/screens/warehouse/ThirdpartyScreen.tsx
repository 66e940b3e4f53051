// "/thirdparty": credentials of the outside warehouse systems, and per credential the remote
// warehouses the server synchronised and their bindings to local warehouses.
import { CloseOutlined, CloudSyncOutlined, DeleteOutlined, EditOutlined, LinkOutlined, PlusOutlined, ReloadOutlined } from '@ant-design/icons';
import { App as AntApp, Button, Form, Input, Modal, Select, Space, Table, Tabs, Tag } from 'antd';
import type { ColumnsType } from 'antd/es/table';
import { useCallback, useEffect, useRef, useState } from 'react';
import { CanButton } from '../../core/components/CanButton';
import { confirmDialog } from '../../core/components/dialogs';
import { FormDialog } from '../../core/components/FormDialog';
import { PageHeader } from '../../core/components/PageHeader';
import { WarehousePicker } from '../../core/components/pickers';
import { formatDateTime } from '../../core/format';
import { errorMessage, useAction } from '../../core/hooks/useAction';
import { useCan } from '../../core/permissions';
import { useWarehouseTexts, type Tx } from './texts';
import {
  bindingLabel,
  bindingsByWarehouse,
  credentialBody,
  credentialLabel,
  systemLabel,
  thirdpartyApi,
  type Binding,
  type Credential,
  type CredentialForm,
  type RemoteSystem,
  type RemoteWarehouse,
} from './thirdparty';

const dash = (v?: string | null) => v || '-';

function SandboxTag({ tx }: { tx: Tx }) {
  return <Tag color="gold">{tx('thirdparty.sandbox', '沙箱')}</Tag>;
}

/** The URL field with the hosts the chosen system allows under it. */
function UrlField({ systems, tx }: { systems: RemoteSystem[]; tx: Tx }) {
  const form = Form.useFormInstance();
  const systemId = Form.useWatch('systemId', form) as string | undefined;
  const hosts = systems.find((s) => s.id === systemId)?.allowedHosts ?? [];
  return (
    <Form.Item
      name="url"
      label={tx('thirdparty.field.url', 'URL(选填,覆盖默认)')}
      extra={hosts.length ? tx('thirdparty.allowedHosts', '仅限 https,主机须为: {{hosts}}', { hosts: hosts.join(', ') }) : undefined}
    >
      <Input maxLength={2000} placeholder="https://" />
    </Form.Item>
  );
}

type Editing = { record: Credential | null };

function CredentialsTab({ systems, credentials, loading, onSaved, tx, tc }: {
  systems: RemoteSystem[];
  credentials: Credential[];
  loading: boolean;
  onSaved: () => void;
  tx: Tx;
  tc: Tx;
}) {
  const { message } = AntApp.useApp();
  const { run, busy } = useAction();
  const [editing, setEditing] = useState<Editing | null>(null);
  const record = editing?.record ?? null;

  const save = (values: Record<string, unknown>) => {
    const form = values as CredentialForm;
    if (!String(form.systemId ?? '').trim()) {
      void message.error(tx('thirdparty.systemRequired', '请选择第三方系统'));
      return;
    }
    void run(() => thirdpartyApi.saveCredential(credentialBody(form, record?.id)), {
      kind: 'save',
      onSuccess: () => {
        setEditing(null);
        onSaved();
      },
    });
  };

  const remove = async (c: Credential) => {
    const ok = await confirmDialog({
      kind: 'danger',
      title: tx('thirdparty.deleteTitle', '删除凭证?'),
      message: tx('thirdparty.deleteMessage', '确定删除该凭证?'),
      confirmText: tc('actions.delete', '删除'),
    });
    if (!ok) return;
    await run(() => thirdpartyApi.removeCredential(c.id), { kind: 'delete', onSuccess: onSaved });
  };

  const columns: ColumnsType<Credential> = [
    { title: tx('thirdparty.col.system', '系统'), key: 'system', render: (_, c) => <Tag>{c.systemId}</Tag> },
    { title: tx('thirdparty.col.name', '名称'), key: 'name', render: (_, c) => dash(c.name) },
    { title: 'AppKey', key: 'appKey', render: (_, c) => dash(c.appKey) },
    { title: 'Token', key: 'token', render: (_, c) => <code>{dash(c.token)}</code> },
    { title: 'URL', key: 'url', render: (_, c) => dash(c.url) },
    {
      title: tc('columns.actions', '操作'),
      key: 'actions',
      render: (_, c) => (
        <Space size={4}>
          <CanButton action="warehouse.act" size="small" type="text" icon={<EditOutlined />} onClick={() => setEditing({ record: c })}>
            {tc('actions.edit', '编辑')}
          </CanButton>
          <CanButton action="warehouse.act" size="small" type="text" danger icon={<DeleteOutlined />} aria-label={tc('actions.delete', '删除')} onClick={() => void remove(c)} />
        </Space>
      ),
    },
  ];

  const keepHint = record ? tx('thirdparty.keepSecret', '留空则不修改') : undefined;
  return (
    <div>
      <div style={{ marginBottom: 12 }}>
        <CanButton action="warehouse.act" type="primary" icon={<PlusOutlined />} onClick={() => setEditing({ record: null })}>
          {tx('thirdparty.create', '新增凭证')}
        </CanButton>
      </div>
      <Table<Credential>
        rowKey="id"
        size="middle"
        columns={columns}
        dataSource={credentials}
        loading={loading}
        pagination={false}
        locale={{ emptyText: tx('thirdparty.emptyCredentials', '暂无凭证') }}
      />
      {editing ? (
        <FormDialog
          title={record ? tx('thirdparty.editTitle', '编辑第三方凭证') : tx('thirdparty.createTitle', '新增第三方凭证')}
          okText={tc('actions.save', '保存')}
          cancelText={tc('actions.cancel', '取消')}
          busy={busy}
          width={560}
          initialValues={record ? { systemId: record.systemId, name: record.name ?? '', appKey: record.appKey ?? '', url: record.url ?? '' } : {}}
          onSubmit={save}
          onCancel={() => setEditing(null)}
        >
          <Form.Item name="systemId" label={tx('thirdparty.field.system', '系统')} required>
            <Select
              aria-label={tx('thirdparty.field.system', '系统')}
              placeholder={tx('thirdparty.field.systemPlaceholder', '选择第三方系统')}
              options={systems.map((s) => ({ value: s.id, label: systemLabel(s) }))}
            />
          </Form.Item>
          <Form.Item name="name" label={tx('thirdparty.field.name', '名称(自定义)')}>
            <Input maxLength={200} />
          </Form.Item>
          <Form.Item name="appKey" label="AppKey">
            <Input maxLength={200} />
          </Form.Item>
          <Form.Item name="appSecret" label="AppSecret" extra={record?.hasAppSecret ? keepHint : undefined}>
            <Input.Password maxLength={500} autoComplete="new-password" placeholder={record?.hasAppSecret ? keepHint : undefined} />
          </Form.Item>
          <Form.Item name="token" label="Token" extra={record?.hasToken ? keepHint : undefined}>
            <Input.Password maxLength={2000} autoComplete="off" placeholder={record?.hasToken ? keepHint : undefined} />
          </Form.Item>
          <UrlField systems={systems} tx={tx} />
        </FormDialog>
      ) : null}
    </div>
  );
}

function BindDialog({ target, onDone, onCancel, tx, tc }: {
  target: RemoteWarehouse;
  onDone: () => void;
  onCancel: () => void;
  tx: Tx;
  tc: Tx;
}) {
  const { run, busy } = useAction();
  const [local, setLocal] = useState<string | null>(null);
  const bind = () => {
    if (!local) return;
    void run(() => thirdpartyApi.bind(target.id, local), { kind: 'save', onSuccess: onDone });
  };
  return (
    <Modal
      open
      title={tx('thirdparty.bindTitle', '绑定到本地仓')}
      okText={tx('thirdparty.bind', '绑定')}
      cancelText={tc('actions.cancel', '取消')}
      okButtonProps={{ disabled: !local }}
      confirmLoading={busy}
      onOk={bind}
      onCancel={onCancel}
    >
      <p>{tx('thirdparty.bindTarget', '第三方仓:{{code}} ({{name}})', { code: target.code ?? '', name: target.name ?? '' })}</p>
      <WarehousePicker label={tx('thirdparty.localWarehouse', '本地仓库')} value={local} onChange={(id) => setLocal(id)} />
    </Modal>
  );
}

function WarehousesTab({ credentials, active, tx, tc }: { credentials: Credential[]; active: boolean; tx: Tx; tc: Tx }) {
  const { message } = AntApp.useApp();
  const can = useCan();
  const { run, busy } = useAction();
  const [apiId, setApiId] = useState<string | undefined>();
  const [rows, setRows] = useState<RemoteWarehouse[]>([]);
  const [binds, setBinds] = useState<Binding[]>([]);
  const [loading, setLoading] = useState(false);
  const [binding, setBinding] = useState<RemoteWarehouse | null>(null);
  const seq = useRef(0);
  // A credential deleted meanwhile is no longer chosen.
  const chosen = apiId && credentials.some((c) => c.id === apiId) ? apiId : undefined;

  const load = useCallback(() => {
    const mine = ++seq.current;
    if (!chosen) {
      setRows([]);
      setBinds([]);
      return;
    }
    setLoading(true);
    Promise.all([thirdpartyApi.warehouses(chosen), thirdpartyApi.binds()]).then(
      ([w, b]) => {
        if (mine !== seq.current) return;
        setRows(w);
        setBinds(b);
        setLoading(false);
      },
      (e: unknown) => {
        if (mine !== seq.current) return;
        setLoading(false);
        void message.error(errorMessage(e));
      },
    );
  }, [chosen, message]);

  useEffect(() => {
    if (active) load();
  }, [active, load]);

  const sync = () => {
    if (!chosen) return;
    void run(() => thirdpartyApi.sync(chosen), {
      success: false,
      onSuccess: (r) => {
        void message.success(tx('thirdparty.synced', '新增 {{i}},更新 {{u}}', { i: r?.inserted ?? 0, u: r?.updated ?? 0 }));
        load();
      },
    });
  };

  const unbind = async (b: Binding) => {
    const ok = await confirmDialog({ kind: 'warn', title: tx('thirdparty.unbindTitle', '解除绑定?'), confirmText: tx('thirdparty.unbind', '解除绑定') });
    if (!ok) return;
    await run(() => thirdpartyApi.unbind(b.id), { kind: 'delete', onSuccess: load });
  };

  const byWarehouse = bindingsByWarehouse(binds);
  const columns: ColumnsType<RemoteWarehouse> = [
    {
      title: tx('thirdparty.col.code', '编码'),
      key: 'code',
      render: (_, w) => (
        <Space size={4}>
          <code>{dash(w.code)}</code>
          {w.mode === 'mock' ? <SandboxTag tx={tx} /> : null}
        </Space>
      ),
    },
    { title: tx('thirdparty.col.warehouseName', '名称'), key: 'name', render: (_, w) => dash(w.name) },
    { title: tx('thirdparty.col.country', '国家'), key: 'country', render: (_, w) => dash(w.country) },
    { title: tx('thirdparty.col.lastSynced', '最后同步'), key: 'lastSyncedAt', render: (_, w) => formatDateTime(w.lastSyncedAt) },
    {
      title: tx('thirdparty.col.bindings', '本地绑定'),
      key: 'bindings',
      render: (_, w) => {
        const list = byWarehouse.get(w.id) ?? [];
        if (!list.length) return <span style={{ color: 'var(--frame-muted, #5E6C79)' }}>{tx('thirdparty.unbound', '未绑定')}</span>;
        return (
          <Space size={4} wrap>
            {list.map((b) => (
              <Tag key={b.id} data-testid="binding-chip" style={{ marginInlineEnd: 0 }}>
                {bindingLabel(b)}
                {can('warehouse.act') ? (
                  <Button
                    type="text"
                    size="small"
                    icon={<CloseOutlined style={{ fontSize: 10 }} />}
                    aria-label={`${tx('thirdparty.unbind', '解除绑定')} ${bindingLabel(b)}`}
                    style={{ width: 16, height: 16, minWidth: 16, marginInlineStart: 4, padding: 0 }}
                    onClick={() => void unbind(b)}
                  />
                ) : null}
              </Tag>
            ))}
          </Space>
        );
      },
    },
    {
      title: tc('columns.actions', '操作'),
      key: 'actions',
      render: (_, w) => (
        <CanButton action="warehouse.act" size="small" icon={<LinkOutlined />} onClick={() => setBinding(w)}>
          {tx('thirdparty.bind', '绑定')}
        </CanButton>
      ),
    },
  ];

  return (
    <div>
      <Space wrap style={{ marginBottom: 12 }}>
        <Select
          allowClear
          style={{ minWidth: 260 }}
          aria-label={tx('thirdparty.credential', '凭证')}
          placeholder={tx('thirdparty.credential', '凭证')}
          value={chosen}
          onChange={(v?: string) => setApiId(v)}
          options={credentials.map((c) => ({ value: c.id, label: credentialLabel(c) }))}
        />
        <CanButton action="warehouse.act" type="primary" icon={<CloudSyncOutlined />} disabled={!chosen} loading={busy} onClick={sync}>
          {tx('thirdparty.sync', '从远端同步仓库与库存')}
        </CanButton>
      </Space>
      <Table<RemoteWarehouse>
        rowKey="id"
        size="middle"
        columns={columns}
        dataSource={rows}
        loading={loading}
        pagination={false}
        locale={{ emptyText: chosen ? tx('thirdparty.emptyWarehouses', '点同步从远端拉取') : tx('thirdparty.chooseCredential', '请先选择凭证') }}
      />
      {binding ? (
        <BindDialog
          target={binding}
          tx={tx}
          tc={tc}
          onCancel={() => setBinding(null)}
          onDone={() => {
            setBinding(null);
            load();
          }}
        />
      ) : null}
    </div>
  );
}

export function ThirdpartyScreen() {
  const { tx, tc } = useWarehouseTexts();
  const { message } = AntApp.useApp();
  const [systems, setSystems] = useState<RemoteSystem[]>([]);
  const [credentials, setCredentials] = useState<Credential[]>([]);
  const [loading, setLoading] = useState(false);
  const [tab, setTab] = useState('credentials');
  const seq = useRef(0);

  const load = useCallback(() => {
    const mine = ++seq.current;
    setLoading(true);
    Promise.all([thirdpartyApi.systems(), thirdpartyApi.credentials()]).then(
      ([s, c]) => {
        if (mine !== seq.current) return;
        setSystems(s);
        setCredentials(c);
        setLoading(false);
      },
      (e: unknown) => {
        if (mine !== seq.current) return;
        setLoading(false);
        void message.error(errorMessage(e));
      },
    );
  }, [message]);

  useEffect(() => {
    load();
    return () => {
      seq.current += 1;
    };
  }, [load]);

  const sandbox = systems.some((s) => s.mode === 'mock');
  return (
    <div>
      <PageHeader
        title={tx('thirdparty.title', '第三方仓集成(K5/OPS/XL/YC)')}
        titleExtra={sandbox ? <SandboxTag tx={tx} /> : null}
        actions={
          <Button icon={<ReloadOutlined />} onClick={load} loading={loading}>
            {tc('actions.refresh', '刷新')}
          </Button>
        }
      />
      <Tabs
        activeKey={tab}
        onChange={setTab}
        items={[
          {
            key: 'credentials',
            label: `${tx('thirdparty.tabCredentials', '凭证管理')} (${credentials.length})`,
            children: <CredentialsTab systems={systems} credentials={credentials} loading={loading} onSaved={load} tx={tx} tc={tc} />,
          },
          {
            key: 'warehouses',
            label: tx('thirdparty.tabWarehouses', '仓库与绑定'),
            children: <WarehousesTab credentials={credentials} active={tab === 'warehouses'} tx={tx} tc={tc} />,
          },
        ]}
      />
    </div>
  );
}
