// "/alibaba/products": 1688 offers mapped to local SKUs, per account; the offers of the account's
// orders are pulled by sync, mappings are made by hand, and a mapping's SKU is changed or cleared.
import { CloudSyncOutlined, DeleteOutlined, ExportOutlined, LinkOutlined, PlusOutlined, ReloadOutlined, SearchOutlined } from '@ant-design/icons';
import { Alert, App as AntApp, Button, Form, Input, InputNumber, Modal, Select, Space, Table, Tag } from 'antd';
import type { ColumnsType } from 'antd/es/table';
import { useMemo, useState } from 'react';
import { CanButton } from '../../core/components/CanButton';
import { CellText } from '../../core/components/DataTable';
import { confirmDialog } from '../../core/components/dialogs';
import { FormDialog } from '../../core/components/FormDialog';
import { PageHeader } from '../../core/components/PageHeader';
import { SkuPicker } from '../../core/components/pickers';
import { chipStyle } from '../../core/components/StatusChip';
import { formatAmount, formatDateTime } from '../../core/format';
import { useFormKeys } from '../../core/hooks/useFormKeys';
import { inShell, openExternal } from '../../core/shell';
import { credentialLabel, type AlibabaCredential } from './accountsApi';
import { booksApi, failureCode, failureText, mappingBody, offerUrl, searchRows, type ProductMapping } from './books';
import { AccountSelect, useAlibabaAccountTexts, type Tx } from './accountsParts';
import { runSync, syncTexts, useAccountList, useCredentials } from './PaymentsScreen';

function openOffer(offerId: string) {
  const url = offerUrl(offerId);
  if (inShell()) void openExternal(url);
  else window.open(url, '_blank', 'noopener,noreferrer');
}

function NewMappingDialog({ credentials, account, onDone, onCancel, tx, tc }: {
  credentials: AlibabaCredential[];
  account?: string;
  onDone: () => void;
  onCancel: () => void;
  tx: Tx;
  tc: Tx;
}) {
  const { message } = AntApp.useApp();
  const [skuId, setSkuId] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const create = async (v: Record<string, unknown>) => {
    if (!String(v.offerId ?? '').trim()) {
      void message.error(tx('products.offerRequired', '请填写 1688 商品 offerId'));
      return;
    }
    setBusy(true);
    try {
      await booksApi.createMapping(mappingBody({ ...v, skuId }));
      void message.success(tx('products.created', '商品映射已创建'));
      onDone();
    } catch (e) {
      void message.error(tx('products.saveFailed', '保存失败: {{code}} {{msg}}', { code: failureCode(e), msg: failureText(e) }));
    } finally {
      setBusy(false);
    }
  };
  return (
    <FormDialog
      title={tx('products.newTitle', '新建 1688 商品映射')}
      okText={tx('products.create', '创建')}
      cancelText={tc('actions.cancel', '取消')}
      busy={busy}
      initialValues={{ credentialId: account }}
      onSubmit={(v) => void create(v)}
      onCancel={onCancel}
    >
      <Form.Item name="credentialId" label={tx('products.account', '1688 账号')}>
        <Select allowClear aria-label={tx('products.account', '1688 账号')} options={credentials.map((c) => ({ value: c.id, label: credentialLabel(c) }))} />
      </Form.Item>
      <Form.Item name="offerId" label={tx('products.offerIdField', '商品 offerId')} required>
        <Input maxLength={32} />
      </Form.Item>
      <Form.Item name="title" label={tx('products.titleField', '商品标题')}>
        <Input maxLength={200} />
      </Form.Item>
      <Form.Item name="price" label={tx('products.price', '价格')}>
        <InputNumber style={{ width: '100%' }} min={0} />
      </Form.Item>
      <SkuPicker label={tx('products.skuField', '映射到本地 SKU')} value={skuId} onChange={(id) => setSkuId(id)} />
    </FormDialog>
  );
}

/** "改映射": the mapping's SKU chosen again; clearing the picker unmaps the offer. */
function RemapDialog({ mapping, onDone, onCancel, tx, tc }: { mapping: ProductMapping; onDone: () => void; onCancel: () => void; tx: Tx; tc: Tx }) {
  const { message } = AntApp.useApp();
  const [skuId, setSkuId] = useState<string | null>(mapping.skuId ?? null);
  const [busy, setBusy] = useState(false);
  const keys = useFormKeys(undefined);
  const save = async () => {
    if (busy) return;
    setBusy(true);
    try {
      await booksApi.remap(mapping.id, skuId);
      void message.success(skuId ? tx('products.remapped', '映射已更新') : tx('products.unmapped', '已取消映射'));
      onDone();
    } catch (e) {
      void message.error(tx('products.saveFailed', '保存失败: {{code}} {{msg}}', { code: failureCode(e), msg: failureText(e) }));
    } finally {
      setBusy(false);
    }
  };
  return (
    <Modal
      open
      title={tx('products.remapTitle', '改映射: {{offer}}', { offer: mapping.offerId || mapping.id })}
      okText={tc('actions.save', '保存')}
      cancelText={tc('actions.cancel', '取消')}
      confirmLoading={busy}
      onOk={() => void save()}
      onCancel={onCancel}
      afterOpenChange={(open) => open && keys.focusFirst()}
    >
      <div ref={keys.ref} onKeyDown={keys.onKeyDown}>
        <p style={{ marginTop: 0, color: 'var(--frame-muted, #5E6C79)' }}>{tx('products.remapHint', '清空 SKU 并保存即取消映射')}</p>
        <Form layout="vertical">
          <SkuPicker label={tx('products.skuField', '映射到本地 SKU')} value={skuId} onChange={(id) => setSkuId(id)} />
        </Form>
      </div>
    </Modal>
  );
}

export function ProductsScreen() {
  const { tx, tc } = useAlibabaAccountTexts();
  const { message } = AntApp.useApp();
  const credentials = useCredentials();
  const [account, setAccount] = useState<string | undefined>();
  const [search, setSearch] = useState('');
  const [tick, setTick] = useState(0);
  const [syncing, setSyncing] = useState(false);
  const [creating, setCreating] = useState(false);
  const [remapping, setRemapping] = useState<ProductMapping | null>(null);
  const { rows, loading, error } = useAccountList(booksApi.products, account, tick);
  const shown = useMemo(() => searchRows(rows, search, ['offerId', 'title', 'skuCode']), [rows, search]);
  const reload = () => setTick((x) => x + 1);

  const sync = async () => {
    if (syncing) return;
    setSyncing(true);
    if (await runSync(account, booksApi.syncProducts, message, syncTexts(tx, 'products'))) reload();
    setSyncing(false);
  };

  const remove = async (m: ProductMapping) => {
    const ok = await confirmDialog({
      kind: 'danger',
      title: tx('products.deleteTitle', '删除商品?'),
      message: tx('products.deleteMessage', '确认删除商品映射 {{id}}?', { id: m.offerId || m.id }),
      confirmText: tc('actions.delete', '删除'),
    });
    if (!ok) return;
    try {
      await booksApi.removeMapping(m.id);
      void message.success(tx('products.deleted', '已删除'));
      reload();
    } catch (e) {
      void message.error(tx('products.deleteFailed', '删除失败: {{code}}', { code: failureCode(e) }));
    }
  };

  const columns: ColumnsType<ProductMapping> = [
    { title: 'offerId', key: 'offerId', render: (_, m) => <code>{m.offerId || '-'}</code> },
    { title: tx('products.titleColumn', '标题'), key: 'title', render: (_, m) => <CellText text={m.title} maxWidth={320} /> },
    {
      title: tx('products.price', '价格'),
      key: 'price',
      align: 'right',
      render: (_, m) => `${m.price == null ? '-' : formatAmount(m.price)} ${m.currency ?? ''}`.trim(),
    },
    {
      title: tx('products.mappedSku', '映射 SKU'),
      key: 'skuCode',
      render: (_, m) =>
        m.skuCode ? (
          <Tag style={chipStyle('success')} data-testid="mapped-sku">
            {m.skuCode}
          </Tag>
        ) : (
          <Tag style={chipStyle('default')} data-testid="mapped-sku">
            {tx('products.unmappedChip', '未映射')}
          </Tag>
        ),
    },
    { title: tx('products.lastSynced', '上次同步'), key: 'lastSyncedAt', render: (_, m) => formatDateTime(m.lastSyncedAt, '-') },
    {
      title: tc('columns.actions', '操作'),
      key: 'actions',
      render: (_, m) => (
        <Space size={4}>
          {m.offerId ? (
            <Button size="small" type="text" icon={<ExportOutlined />} onClick={() => openOffer(m.offerId as string)}>
              {tx('products.open', '在 1688 打开')}
            </Button>
          ) : null}
          <CanButton action="alibaba.edit" size="small" type="text" icon={<LinkOutlined />} onClick={() => setRemapping(m)}>
            {tx('products.remap', '改映射')}
          </CanButton>
          <CanButton action="alibaba.edit" size="small" type="text" danger icon={<DeleteOutlined />} aria-label={tc('actions.delete', '删除')} onClick={() => void remove(m)} />
        </Space>
      ),
    },
  ];

  return (
    <div>
      <PageHeader
        title={tx('products.title', '1688 商品')}
        actions={
          <>
            <Button icon={<ReloadOutlined />} onClick={reload} loading={loading}>
              {tc('actions.refresh', '刷新')}
            </Button>
            <CanButton action="alibaba.act" icon={<CloudSyncOutlined />} loading={syncing} onClick={() => void sync()}>
              {tx('products.sync', '同步商品')}
            </CanButton>
            <CanButton action="alibaba.edit" type="primary" icon={<PlusOutlined />} onClick={() => setCreating(true)}>
              {tx('products.new', '新建映射')}
            </CanButton>
          </>
        }
      />
      <Space wrap style={{ marginBottom: 12 }}>
        <AccountSelect credentials={credentials} value={account ?? null} onChange={(id) => setAccount(id ?? undefined)} tx={tx} />
        <Input
          allowClear
          prefix={<SearchOutlined />}
          style={{ width: 260 }}
          aria-label={tx('products.search', '搜索 offerId / 标题 / SKU')}
          placeholder={tx('products.search', '搜索 offerId / 标题 / SKU')}
          value={search}
          onChange={(e) => setSearch(e.target.value)}
        />
      </Space>
      {error ? <Alert type="error" showIcon role="alert" title={error} style={{ marginBottom: 12 }} /> : null}
      <Table<ProductMapping>
        rowKey="id"
        size="middle"
        columns={columns}
        dataSource={shown}
        loading={loading}
        pagination={{ pageSize: 20, showSizeChanger: false, hideOnSinglePage: true }}
        locale={{ emptyText: tx('products.empty', '暂无商品映射') }}
      />
      {creating ? (
        <NewMappingDialog
          credentials={credentials}
          account={account}
          tx={tx}
          tc={tc}
          onCancel={() => setCreating(false)}
          onDone={() => {
            setCreating(false);
            reload();
          }}
        />
      ) : null}
      {remapping ? (
        <RemapDialog
          mapping={remapping}
          tx={tx}
          tc={tc}
          onCancel={() => setRemapping(null)}
          onDone={() => {
            setRemapping(null);
            reload();
          }}
        />
      ) : null}
    </div>
  );
}
