// "编辑标签 — {{code}}": a chooser over the tag tree with tri-state group boxes.
import { CaretDownOutlined, CaretRightOutlined } from '@ant-design/icons';
import { App as AntApp, Button, Checkbox, Modal, Select } from 'antd';
import { useEffect, useMemo, useState } from 'react';
import { useAction } from '../../core/hooks/useAction';
import { useFormKeys } from '../../core/hooks/useFormKeys';
import { saveProductTags, tagTree } from './api';
import { TagChip } from './TagChips';
import { groupState, isSelectableTag, tagIndex, toggleGroup, toggleTag } from './tagTree';
import { useCommonT, useMaterialT } from './text';
import type { Product, TagNode } from './types';

function TreeRows({ nodes, chosen, onChange, depth }: { nodes: TagNode[]; chosen: string[]; onChange: (ids: string[]) => void; depth: number }) {
  const [open, setOpen] = useState<Record<string, boolean>>({});
  const set = new Set(chosen);
  return (
    <>
      {nodes.map((n) => {
        if (isSelectableTag(n)) {
          return (
            <div key={n.id} style={{ paddingInlineStart: depth * 20 + 22, lineHeight: '28px' }}>
              <Checkbox checked={set.has(n.id)} onChange={() => onChange(toggleTag(n.id, chosen))}>
                <span style={{ color: n.tagColor || undefined }}>{n.tagName}</span>
              </Checkbox>
            </div>
          );
        }
        const state = groupState(n, set);
        const expanded = open[n.id] ?? true;
        const hasChildren = (n.children ?? []).length > 0;
        return (
          <div key={n.id}>
            <div style={{ paddingInlineStart: depth * 20, lineHeight: '28px', display: 'flex', alignItems: 'center' }}>
              <Button
                type="text"
                size="small"
                aria-label={expanded ? `收起 ${n.tagName}` : `展开 ${n.tagName}`}
                disabled={!hasChildren}
                icon={expanded ? <CaretDownOutlined /> : <CaretRightOutlined />}
                onClick={() => setOpen((o) => ({ ...o, [n.id]: !expanded }))}
                style={{ width: 22 }}
              />
              <Checkbox
                checked={state === 'all'}
                indeterminate={state === 'some'}
                disabled={state === 'empty'}
                onChange={() => onChange(toggleGroup(n, chosen))}
                aria-label={n.tagName}
              >
                <b>{n.tagName}</b>
              </Checkbox>
            </div>
            {expanded && hasChildren ? <TreeRows nodes={n.children!} chosen={chosen} onChange={onChange} depth={depth + 1} /> : null}
          </div>
        );
      })}
    </>
  );
}

export function TagChooserDialog({
  product,
  currentIds,
  onClose,
  onSaved,
}: {
  product: Product | null;
  currentIds: string[];
  onClose: () => void;
  onSaved: (productId: string, tagIds: string[]) => void;
}) {
  const t = useMaterialT();
  const c = useCommonT();
  const { message } = AntApp.useApp();
  const { run, busy } = useAction();
  const [tree, setTree] = useState<TagNode[]>([]);
  const [chosen, setChosen] = useState<string[]>([]);

  useEffect(() => {
    if (!product) return;
    setChosen(currentIds);
    let live = true;
    tagTree().then(
      (tr) => live && setTree(tr),
      () => live && setTree([]),
    );
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [product]);

  const index = useMemo(() => tagIndex(tree), [tree]);
  // Escape closes the open drop-down first, then the dialog.
  const keys = useFormKeys(undefined, !!product);

  const save = async () => {
    if (!product) return;
    const res = await run(() => saveProductTags(product.id, chosen), {
      kind: 'save',
      success: false,
      failure: c('messages.saveFailed', '保存失败'),
    });
    if (res.ok) {
      message.success(t('localProduct.tagsSaved', '标签已保存'));
      onSaved(product.id, res.value);
      onClose();
    }
  };

  return (
    <Modal
      open={!!product}
      title={t('localProduct.editTags', '编辑标签 — {{code}}', { code: product?.skuCode ?? '' })}
      onCancel={onClose}
      destroyOnHidden
      footer={[
        <Button key="cancel" onClick={onClose}>
          {c('actions.cancel', '取消')}
        </Button>,
        <Button key="ok" type="primary" loading={busy} onClick={save}>
          {c('actions.save', '保存')}
        </Button>,
      ]}
    >
      <div ref={keys.ref}>
      <Select
        mode="multiple"
        style={{ width: '100%' }}
        aria-label={t('localProduct.chooseTags', '请选择标签')}
        placeholder={t('localProduct.chooseTags', '请选择标签')}
        value={chosen}
        options={[...index.values()].map((n) => ({ value: n.id, label: n.tagName }))}
        showSearch={false}
        onChange={(ids: string[]) => setChosen(ids)}
        tagRender={(p) => (
          <TagChip colour={index.get(String(p.value))?.tagColor} onClose={p.closable ? p.onClose : undefined}>
            {p.label}
          </TagChip>
        )}
        popupRender={() =>
          tree.length === 0 ? (
            <div style={{ padding: 12, color: 'var(--frame-muted, #5E6C79)' }}>{t('localProduct.noTags', '暂无可选标签')}</div>
          ) : (
            <div role="tree" aria-label={t('localProduct.tagTree', '标签树')} style={{ maxHeight: 320, overflow: 'auto', padding: 4 }} onMouseDown={(e) => e.preventDefault()}>
              <TreeRows nodes={tree} chosen={chosen} onChange={setChosen} depth={0} />
            </div>
          )
        }
      />
      </div>
    </Modal>
  );
}
