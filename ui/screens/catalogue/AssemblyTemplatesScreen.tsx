// "/material/assembly-templates": the bill of materials of each assembly product, one template per
// parent, with the cost the server rolls up from the components.
import { DeleteOutlined, PlusOutlined, SearchOutlined } from '@ant-design/icons';
import { App as AntApp, Button, Input, InputNumber, Modal, Space, Tag } from 'antd';
import { useState } from 'react';
import { CanButton } from '../../core/components/CanButton';
import { DataTable, type DataColumn } from '../../core/components/DataTable';
import { confirmDialog } from '../../core/components/dialogs';
import { DocumentForm } from '../../core/components/DocumentForm';
import { PageHeader } from '../../core/components/PageHeader';
import { SkuPicker } from '../../core/components/pickers';
import { useAction } from '../../core/hooks/useAction';
import { LoadErrorBanner, usePagedList } from '../../core/hooks/usePagedList';
import { failureText } from './api';
import { checkTemplate, lineChipText, type TemplateLineInput } from './relationRules';
import { createTemplate, deleteTemplate, templateList, type TemplateRow } from './relationsApi';
import { useCommonT, useMaterialT } from './text';
import './products.css';

export function AssemblyTemplatesScreen() {
  const tx = useMaterialT();
  const tc = useCommonT();
  const { run } = useAction();
  const [search, setSearch] = useState('');
  const [creating, setCreating] = useState(false);
  const list = usePagedList<TemplateRow, { search?: string }>({ pageSize: 100, load: ({ filters }) => templateList(filters.search) });

  const remove = async (r: TemplateRow) => {
    const ok = await confirmDialog({
      kind: 'danger',
      title: tx('assembly.deleteTitle', '删除组装模板?'),
      message: tx('assembly.deleteConfirm', '确认删除 {{code}} 的组合模板?', { code: r.parentSkuCode ?? r.parentSkuId }),
      confirmText: tc('actions.delete', '删除'),
    });
    if (!ok) return;
    await run(() => deleteTemplate(r.parentSkuId), { kind: 'delete', onSuccess: list.reload });
  };

  const columns: DataColumn<TemplateRow>[] = [
    { title: tx('assembly.col.parent', '父 SKU'), dataIndex: 'parentSkuCode', render: (v: string | null, r) => <code>{v || r.parentSkuId}</code> },
    { title: tx('assembly.col.name', '产品名称'), dataIndex: 'parentSkuName', render: (v?: string | null) => v || '-' },
    { title: tx('assembly.col.count', '子件数'), key: 'count', render: (_, r) => <Tag>{r.componentCount ?? r.lines?.length ?? 0}</Tag> },
    {
      title: tx('assembly.col.lines', '子件明细'),
      key: 'lines',
      render: (_, r) => {
        const lines = r.lines ?? [];
        return (
          <Space size={4} wrap>
            {lines.slice(0, 4).map((l, i) => (
              <Tag key={l.id ?? i}>{lineChipText(l)}</Tag>
            ))}
            {lines.length > 4 ? <Tag>+{lines.length - 4}</Tag> : null}
          </Space>
        );
      },
    },
    {
      title: tx('assembly.col.cost', '汇总成本'),
      dataIndex: 'rolledUpCost',
      render: (v?: number | null) => <span style={{ color: 'var(--corvex-success, #2E7D32)' }}>{Number(v ?? 0).toFixed(2)}</span>,
    },
    {
      title: tc('columns.actions', '操作'),
      key: 'actions',
      render: (_, r) => (
        <CanButton action="catalogue.edit" size="small" type="text" danger icon={<DeleteOutlined />} aria-label={tc('actions.delete', '删除')} onClick={() => void remove(r)} />
      ),
    },
  ];

  const go = () => list.setFilter('search', search.trim() || undefined);

  return (
    <div>
      <PageHeader
        title={tx('assembly.title', '组合模板(BOM)')}
        actions={
          <CanButton action="catalogue.edit" whenDenied="hide" type="primary" icon={<PlusOutlined />} onClick={() => setCreating(true)}>
            {tx('assembly.create', '新建模板')}
          </CanButton>
        }
      />
      <Space style={{ marginBottom: 12 }}>
        <Input
          aria-label={tx('assembly.search', '搜索父 SKU')}
          placeholder={tx('assembly.search', '搜索父 SKU')}
          value={search}
          onChange={(e) => setSearch(e.target.value)}
          onPressEnter={go}
          style={{ width: 240 }}
        />
        <Button icon={<SearchOutlined />} onClick={go}>
          {tx('assembly.searchButton', '搜索')}
        </Button>
        <span>{tx('assembly.total', '共 {{count}} 张模板', { count: list.total })}</span>
      </Space>
      <LoadErrorBanner error={list.error} />
      <DataTable<TemplateRow> rowKey="id" size="middle" columns={columns} dataSource={list.rows} loading={list.loading} pagination={false} />
      {creating ? (
        <TemplateDialog
          onClose={() => setCreating(false)}
          onSaved={() => {
            setCreating(false);
            list.reload();
          }}
        />
      ) : null}
    </div>
  );
}

function TemplateDialog({ onClose, onSaved }: { onClose: () => void; onSaved: () => void }) {
  const tx = useMaterialT();
  const tc = useCommonT();
  const { message } = AntApp.useApp();
  const [busy, setBusy] = useState(false);
  const [parent, setParent] = useState<string | null>(null);
  const [lines, setLines] = useState<TemplateLineInput[]>([]);
  const [error, setError] = useState<string | null>(null);
  const valid = lines.filter((l) => !!l.childSkuId).length;

  const setLine = (i: number, patch: Partial<TemplateLineInput>) => setLines((ls) => ls.map((l, j) => (j === i ? { ...l, ...patch } : l)));

  const submit = async () => {
    const checked = checkTemplate(parent, lines);
    if (!checked.ok) {
      setError(tx(checked.key, checked.text));
      return;
    }
    setError(null);
    setBusy(true);
    try {
      await createTemplate(parent!, checked.value);
      void message.success(tx('assembly.created', '组合模板创建成功'));
      onSaved();
    } catch (e) {
      // Refusals stay in the form, beside what caused them, not in a passing toast.
      setError(failureText(tc('messages.saveFailed', '保存失败'), e));
    } finally {
      setBusy(false);
    }
  };

  return (
    <Modal open title={tx('assembly.dialogTitle', '新建组合模板')} footer={null} width={860} onCancel={onClose} destroyOnHidden>
      <DocumentForm<TemplateLineInput>
        title={tx('assembly.formTitle', '组合模板 BOM')}
        error={error}
        headerContent={<SkuPicker label={tx('assembly.field.parent', '父 SKU(组合品)')} isRequired value={parent} onChange={(id) => setParent(id)} />}
        lineColumns={[
          { key: 'child', label: tx('assembly.field.child', '子件 SKU'), width: 380 },
          { key: 'qty', label: tx('assembly.field.quantity', '数量'), width: 120 },
          { key: 'waste', label: tx('assembly.field.waste', '损耗率 %'), width: 120 },
        ]}
        lines={lines}
        onLinesChange={setLines}
        addLineFactory={() => ({ childSkuId: null, quantity: 1, wastePct: 0 })}
        renderLine={(l, i) => [
          <div key="c" className="corvex-line-picker">
            <SkuPicker label={`${tx('assembly.field.child', '子件 SKU')} ${i + 1}`} value={l.childSkuId ?? null} onChange={(id) => setLine(i, { childSkuId: id })} />
          </div>,
          <InputNumber
            key="q"
            aria-label={`${tx('assembly.field.quantity', '数量')} ${i + 1}`}
            value={l.quantity as number | null}
            onChange={(v) => setLine(i, { quantity: v as number | null })}
            style={{ width: '100%' }}
          />,
          <InputNumber
            key="w"
            aria-label={`${tx('assembly.field.waste', '损耗率 %')} ${i + 1}`}
            value={l.wastePct as number | null}
            onChange={(v) => setLine(i, { wastePct: v as number | null })}
            style={{ width: '100%' }}
          />,
        ]}
        footerContent={<span>{tx('assembly.footer', '有效子件行:{{count}} 条 — 汇总成本将在保存后按子件成本计算', { count: valid })}</span>}
        primaryActions={
          <Button type="primary" loading={busy} onClick={() => void submit()}>
            {tx('assembly.submit', '创建模板')}
          </Button>
        }
        secondaryActions={<Button onClick={onClose}>{tc('actions.cancel', '取消')}</Button>}
        onSave={() => void submit()}
      />
    </Modal>
  );
}
