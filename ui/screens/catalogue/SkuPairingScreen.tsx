// "/material/sku-pairing": each local SKU with the marketplace seller SKU it is paired with.
import { InfoCircleOutlined, LinkOutlined, ReloadOutlined, SearchOutlined } from '@ant-design/icons';
import { App as AntApp, Button, Input, Space, Tag } from 'antd';
import { useEffect, useState } from 'react';
import { CanButton } from '../../core/components/CanButton';
import { DataTable, type DataColumn } from '../../core/components/DataTable';
import { PageHeader } from '../../core/components/PageHeader';
import { chipStyle } from '../../core/components/StatusChip';
import { LoadErrorBanner, usePagedList } from '../../core/hooks/usePagedList';
import { failureText } from './api';
import { pairingBody, pairingChanged } from './relationRules';
import { pairingList, savePairing, type PairingRow } from './relationsApi';
import { useCommonT, useMaterialT } from './text';

export function SkuPairingScreen() {
  const tx = useMaterialT();
  const tc = useCommonT();
  const { message } = AntApp.useApp();
  const [search, setSearch] = useState('');
  const [inputs, setInputs] = useState<Record<string, string>>({});
  const [saving, setSaving] = useState<string | null>(null);
  const list = usePagedList<PairingRow, { search?: string }>({ load: ({ page, pageSize, filters }) => pairingList(page, pageSize, filters.search) });

  // Every load starts each box from what the server holds.
  useEffect(() => {
    setInputs(Object.fromEntries(list.rows.map((r) => [r.id, r.sellerSku ?? ''])));
  }, [list.rows]);

  const save = async (r: PairingRow) => {
    const input = inputs[r.id] ?? '';
    if (!pairingChanged(input, r.sellerSku)) {
      void message.open({ type: 'info', icon: <InfoCircleOutlined />, content: tx('skuPairing.noChange', '无变更') });
      return;
    }
    setSaving(r.id);
    try {
      await savePairing(r.id, pairingBody(input));
      void message.success(tx('skuPairing.saved', '{{code}} 配对已更新', { code: r.skuCode ?? '' }));
      list.reload();
    } catch (e) {
      void message.error(failureText(tc('messages.saveFailed', '保存失败'), e));
    } finally {
      setSaving(null);
    }
  };

  const columns: DataColumn<PairingRow>[] = [
    { title: tx('skuPairing.col.sku', '本地 SKU'), dataIndex: 'skuCode', render: (v?: string) => <code>{v}</code> },
    { title: tx('skuPairing.col.name', '产品名称'), key: 'name', render: (_, r) => r.skuName || r.productName || '-' },
    {
      title: tx('skuPairing.col.status', '配对状态'),
      key: 'status',
      render: (_, r) =>
        r.sellerSku ? (
          <Tag style={chipStyle('success')}>{tx('skuPairing.paired', '已配对')}</Tag>
        ) : (
          <Tag style={chipStyle('warning')}>{tx('skuPairing.unpaired', '未配对')}</Tag>
        ),
    },
    {
      title: tx('skuPairing.col.msku', 'Amazon MSKU / 卖家 SKU'),
      key: 'msku',
      render: (_, r) => (
        <Input
          aria-label={`MSKU ${r.skuCode ?? ''}`}
          placeholder={tx('skuPairing.placeholder', '输入 MSKU')}
          value={inputs[r.id] ?? ''}
          onChange={(e) => setInputs((m) => ({ ...m, [r.id]: e.target.value }))}
          style={{ maxWidth: 260 }}
        />
      ),
    },
    {
      title: tc('columns.actions', '操作'),
      key: 'actions',
      render: (_, r) => (
        <CanButton action="material.edit" size="small" loading={saving === r.id} onClick={() => void save(r)}>
          {tx('skuPairing.save', '保存配对')}
        </CanButton>
      ),
    },
  ];

  const go = () => list.setFilter('search', search.trim() || undefined);

  return (
    <div>
      <PageHeader
        title={
          <span>
            <LinkOutlined /> {tx('skuPairing.title', 'SKU 配对')}
          </span>
        }
        actions={
          <Button icon={<ReloadOutlined />} onClick={list.reload} loading={list.loading}>
            {tc('actions.refresh', '刷新')}
          </Button>
        }
      />
      <Space style={{ marginBottom: 12 }}>
        <Input
          aria-label={tx('skuPairing.search', '搜索本地 SKU / 名称')}
          placeholder={tx('skuPairing.search', '搜索本地 SKU / 名称')}
          value={search}
          onChange={(e) => setSearch(e.target.value)}
          onPressEnter={go}
          style={{ width: 280 }}
        />
        <Button icon={<SearchOutlined />} onClick={go}>
          {tx('skuPairing.searchButton', '搜索')}
        </Button>
      </Space>
      <LoadErrorBanner error={list.error} />
      <DataTable<PairingRow> rowKey="id" size="middle" columns={columns} dataSource={list.rows} loading={list.loading} pagination={false} />
      <div style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'center', marginTop: 12 }}>
        <span>{tx('skuPairing.total', '共 {{count}} 条', { count: list.total })}</span>
        <Space>
          <Button disabled={list.page <= 1} onClick={() => list.setPage(list.page - 1)}>
            {tx('skuPairing.prev', '上一页')}
          </Button>
          <span>
            {list.page} / {list.pageCount}
          </span>
          <Button disabled={list.page >= list.pageCount} onClick={() => list.setPage(list.page + 1)}>
            {tx('skuPairing.next', '下一页')}
          </Button>
        </Space>
      </div>
    </div>
  );
}
