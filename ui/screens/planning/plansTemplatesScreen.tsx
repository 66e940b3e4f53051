// "/purchase/templates": reusable plan lines. Expanding a template asks the server for a plan
// body and copies it for the new-plan dialog's "粘贴展开数据". This screen's own texts are Chinese
// in both languages; its common buttons come from supply-common.
import { DeleteOutlined, EditOutlined, EyeOutlined, NodeExpandOutlined, PlusOutlined, ReloadOutlined } from '@ant-design/icons';
import { App as AntApp, Button, Divider, Form, Input, Modal, Space, Tag, Typography } from 'antd';
import type { ColumnsType } from 'antd/es/table';
import { useState } from 'react';
import { CanButton } from '../../core/components/CanButton';
import { DataTable } from '../../core/components/DataTable';
import { confirmDialog } from '../../core/components/dialogs';
import { FormDialog } from '../../core/components/FormDialog';
import { PageHeader } from '../../core/components/PageHeader';
import { chipStyle } from '../../core/components/StatusChip';
import { errorMessage } from '../../core/hooks/useAction';
import { useLoaded } from '../../core/hooks/useLoaded';
import { usePurchaseTexts } from '../purchase/texts';
import { templatesApi } from './plansApi';
import { copyText, editItemsOf, newEditItem, newEditSub, templateBody, type EditItem, type PlanTemplate } from './plansModel';

const localTime = (v?: string) => (v ? new Date(v).toLocaleString() : '-');

export function PurchasePlanTemplatesScreen() {
  const { tc } = usePurchaseTexts();
  const { message } = AntApp.useApp();
  const loaded = useLoaded(() => templatesApi.list(), [] as PlanTemplate[]);
  const [shown, setShown] = useState<{ title: string; text: string; note?: string } | null>(null);
  const [editing, setEditing] = useState<{ id: string | null; name: string; remark: string; items: EditItem[] } | null>(null);
  const [busy, setBusy] = useState(false);

  // Failures of this screen are toasts (the list keeps what it showed).
  const attempt = async <T,>(fn: () => Promise<T>): Promise<T | undefined> => {
    setBusy(true);
    try {
      return await fn();
    } catch (e) {
      void message.error(errorMessage(e));
      return undefined;
    } finally {
      setBusy(false);
    }
  };

  const view = async (t: PlanTemplate) => {
    const d = await attempt(() => templatesApi.get(t.id));
    if (d) setShown({ title: d.model?.name ?? t.name ?? '', text: JSON.stringify(d, null, 2) });
  };
  const edit = async (t: PlanTemplate) => {
    const d = await attempt(() => templatesApi.get(t.id));
    if (d) setEditing({ id: t.id, name: d.model?.name ?? '', remark: d.model?.remark ?? '', items: editItemsOf(d.items) });
  };
  const expand = async (t: PlanTemplate) => {
    const data = await attempt(() => templatesApi.materialize(t.id));
    if (data === undefined) return;
    const text = JSON.stringify(data, null, 2);
    if (await copyText(text)) {
      void message.success('模板已展开,数据复制到剪贴板,可在新建采购计划页粘贴');
    } else {
      // The copy failed: the data is shown for copying by hand instead of claiming success.
      void message.error('模板已展开,但复制到剪贴板失败,请在弹窗中手动复制');
      setShown({ title: t.name ?? '', text, note: '复制到剪贴板失败,请手动复制以下数据,再到新建采购计划中「粘贴展开数据」' });
    }
    await attempt(() => templatesApi.markRun(t.id));
    loaded.reload();
  };
  const remove = async (t: PlanTemplate) => {
    const ok = await confirmDialog({ kind: 'danger', title: '删除采购计划模板?', message: '确认删除该模板?', confirmText: tc('actions.delete', '删除') });
    if (!ok) return;
    await attempt(() => templatesApi.remove(t.id));
    loaded.reload();
  };

  const columns: ColumnsType<PlanTemplate> = [
    { title: '模板名', dataIndex: 'name' },
    { title: '备注', dataIndex: 'remark', render: (v?: string) => v || '-' },
    { title: '已使用', dataIndex: 'isRun', render: (v?: boolean) => (v ? <Tag style={chipStyle('success')}>✓</Tag> : '-') },
    { title: '上次使用', dataIndex: 'refreshTime', render: (v?: string) => localTime(v) },
    {
      title: tc('columns.actions', '操作'),
      key: 'actions',
      render: (_, t) => (
        <Space size={4}>
          <Button size="small" type="text" icon={<EyeOutlined />} title="查看" aria-label="查看" onClick={() => void view(t)} />
          <CanButton action="purchase.edit" size="small" type="text" icon={<EditOutlined />} title="编辑" aria-label="编辑" onClick={() => void edit(t)} />
          <CanButton action="purchase.edit" size="small" type="text" disabled={busy} icon={<NodeExpandOutlined />} title="展开为计划" aria-label="展开为计划" onClick={() => void expand(t)} />
          <CanButton action="purchase.edit" size="small" type="text" danger icon={<DeleteOutlined />} title={tc('actions.delete', '删除')} aria-label={tc('actions.delete', '删除')} onClick={() => void remove(t)} />
        </Space>
      ),
    },
  ];

  return (
    <div>
      <PageHeader
        title="采购计划模板"
        actions={
          <Space>
            <Button icon={<ReloadOutlined />} onClick={loaded.reload}>
              {tc('actions.refresh', '刷新')}
            </Button>
            <CanButton action="purchase.edit" whenDenied="hide" type="primary" icon={<PlusOutlined />} onClick={() => setEditing({ id: null, name: '', remark: '', items: [newEditItem()] })}>
              新建模板
            </CanButton>
          </Space>
        }
      />
      <DataTable<PlanTemplate> rowKey="id" size="middle" columns={columns} dataSource={loaded.value} loading={loaded.loading} pagination={false} />
      {shown ? (
        <Modal open title={shown.title} onCancel={() => setShown(null)} footer={<Button onClick={() => setShown(null)}>关闭</Button>} width={720}>
          {shown.note ? <Typography.Paragraph type="danger">{shown.note}</Typography.Paragraph> : null}
          <pre data-template-json style={{ maxHeight: 480, overflow: 'auto', userSelect: 'all' }}>
            {shown.text}
          </pre>
        </Modal>
      ) : null}
      {editing ? (
        <TemplateEditor
          initial={editing}
          busy={busy}
          onCancel={() => setEditing(null)}
          onSave={async (name, remark, items) => {
            const body = templateBody(name, remark, items);
            if (!body) {
              void message.error('请填写模板名');
              return;
            }
            const id = editing.id;
            const done = await attempt(async () => {
              await (id ? templatesApi.update(id, body) : templatesApi.create(body));
              return true;
            });
            if (!done) return;
            void message.success('保存成功');
            setEditing(null);
            loaded.reload();
          }}
        />
      ) : null}
    </div>
  );
}

function TemplateEditor({
  initial,
  busy,
  onCancel,
  onSave,
}: {
  initial: { id: string | null; name: string; remark: string; items: EditItem[] };
  busy: boolean;
  onCancel: () => void;
  onSave: (name: string, remark: string, items: EditItem[]) => void;
}) {
  const { tc } = usePurchaseTexts();
  const [name, setName] = useState(initial.name);
  const [remark, setRemark] = useState(initial.remark);
  const [items, setItems] = useState<EditItem[]>(initial.items);
  const setItem = (key: number, patch: Partial<EditItem>) => setItems((xs) => xs.map((x) => (x.key === key ? { ...x, ...patch } : x)));
  const setSub = (item: EditItem, key: number, patch: Partial<EditItem['subs'][number]>) =>
    setItem(item.key, { subs: item.subs.map((s) => (s.key === key ? { ...s, ...patch } : s)) });

  return (
    <FormDialog title={initial.id ? '编辑模板' : '新建模板'} okText={tc('actions.save', '保存')} cancelText={tc('actions.cancel', '取消')} busy={busy} width={820} onSubmit={() => onSave(name, remark, items)} onCancel={onCancel}>
      <Form.Item label="模板名" required>
        <Input aria-label="模板名" value={name} maxLength={200} onChange={(e) => setName(e.target.value)} />
      </Form.Item>
      <Form.Item label="备注">
        <Input aria-label="备注" value={remark} maxLength={2000} onChange={(e) => setRemark(e.target.value)} />
      </Form.Item>
      <Space style={{ marginBottom: 8 }}>
        <Typography.Text strong>明细项</Typography.Text>
        <Button size="small" icon={<PlusOutlined />} onClick={() => setItems((xs) => [...xs, newEditItem()])}>
          增明细
        </Button>
      </Space>
      {items.map((it, i) => (
        <div key={it.key} data-template-item={i}>
          {i > 0 ? <Divider style={{ margin: '8px 0' }} /> : null}
          <Space align="end" wrap>
            <Form.Item label="material ID">
              <Input aria-label="material ID" value={it.materialId} onChange={(e) => setItem(it.key, { materialId: e.target.value })} />
            </Form.Item>
            <Form.Item label="建议补货量">
              <Input aria-label="建议补货量" inputMode="decimal" value={it.planAmount} onChange={(e) => setItem(it.key, { planAmount: e.target.value })} />
            </Form.Item>
            <Form.Item label="单价">
              <Input aria-label="单价" inputMode="decimal" value={it.itemPrice} onChange={(e) => setItem(it.key, { itemPrice: e.target.value })} />
            </Form.Item>
            <Form.Item label=" ">
              <Button danger onClick={() => setItems((xs) => xs.filter((x) => x.key !== it.key))}>
                删除明细
              </Button>
            </Form.Item>
          </Space>
          <div style={{ paddingInlineStart: 16 }}>
            <Space style={{ marginBottom: 4 }}>
              <Typography.Text type="secondary">关联 SKU(MSKU 维度)</Typography.Text>
              <Button size="small" onClick={() => setItem(it.key, { subs: [...it.subs, newEditSub()] })}>
                增 SKU
              </Button>
            </Space>
            {it.subs.map((s) => (
              <Space key={s.key} align="center" style={{ display: 'flex', marginBottom: 4 }}>
                <Input aria-label="SKU" placeholder="SKU" value={s.sku} onChange={(e) => setSub(it, s.key, { sku: e.target.value })} />
                <Input aria-label="marketplace" placeholder="marketplace" value={s.marketplaceId} onChange={(e) => setSub(it, s.key, { marketplaceId: e.target.value })} />
                <Input aria-label="需发量" placeholder="需发量" inputMode="numeric" value={s.needShip} onChange={(e) => setSub(it, s.key, { needShip: e.target.value })} />
                <Button type="text" danger icon={<DeleteOutlined />} aria-label={tc('actions.delete', '删除')} onClick={() => setItem(it.key, { subs: it.subs.filter((x) => x.key !== s.key) })} />
              </Space>
            ))}
          </div>
        </div>
      ))}
    </FormDialog>
  );
}
