// "/material/local-products": the products list with its filters, pop-over cells, quick dialog,
// tags, soft delete and restore, bulk operations, import and the two exports.
import { DeleteOutlined, DownOutlined, EditOutlined, EyeOutlined, FilterOutlined, FormOutlined, LinkOutlined, ReloadOutlined, RollbackOutlined } from '@ant-design/icons';
import { App as AntApp, Button, Dropdown, Input, Popover, Radio, Select, Space } from 'antd';
import { DataTable } from '../../core/components/DataTable';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useNavigate } from 'react-router';
import { CanButton } from '../../core/components/CanButton';
import { confirmDialog } from '../../core/components/dialogs';
import { PageHeader } from '../../core/components/PageHeader';
import { useAction } from '../../core/hooks/useAction';
import { LoadErrorBanner, usePagedList } from '../../core/hooks/usePagedList';
import { useCan } from '../../core/permissions';
import { batchClearConsumables, CallFailed, exportProducts, exportRecords, importTemplate, listProducts, restoreProduct, softDeleteProduct, tagDict, tagIdsBySku } from './api';
import { BatchConsumablesDialog, BatchPriceDialog } from './BulkDialogs';
import { downloadAs, ImportDialog } from './ImportDialog';
import { openWebAddress, webAddress } from './links';
import { productColumns } from './productColumns';
import { InventoryInfoCache } from './ProductPopovers';
import { kNoFilters, kProductPageSize, productListQuery, type ProductFilters, type ProductType, type SearchType } from './productQuery';
import { ProductQuickDialog } from './ProductQuickDialog';
import { kMaterialKinds, kQuickKinds, productAllows } from './statuses';
import { TagChooserDialog } from './TagChooserDialog';
import { useCommonT, useMaterialT } from './text';
import type { Product, TagDictEntry } from './types';
import './products.css';

const kSearchTypes: SearchType[] = ['sku', 'name', 'supplier', 'remark'];
const kSearchTypeLabel: Record<SearchType, string> = { sku: 'SKU', name: '产品名称', supplier: '供应商', remark: '备注' };
const kTypes: [ProductType, string][] = [
  ['all', '全部产品'],
  ['single', '单独产品'],
  ['assembly', '组合产品'],
  ['semi_finished', '待组装产品'],
];

export function ProductsScreen() {
  const can = useCan();
  const t = useMaterialT();
  const c = useCommonT();
  const navigate = useNavigate();
  const { message } = AntApp.useApp();
  const { run } = useAction();
  const cache = useMemo(() => new InventoryInfoCache(), []);

  const list = usePagedList<Product, ProductFilters>({
    pageSize: kProductPageSize,
    initialFilters: kNoFilters,
    load: async ({ page, pageSize, filters }) => {
      try {
        return await listProducts(productListQuery(filters, page, pageSize));
      } catch (e) {
        throw new Error(`load failed: ${e instanceof CallFailed ? e.status : (e as Error).message}`);
      }
    },
  });

  // The filter bar and the pop-over edit a draft; 搜索 / 确认 apply it.
  const [draft, setDraft] = useState<ProductFilters>(kNoFilters);
  const [advancedOpen, setAdvancedOpen] = useState(false);
  const patch = (p: Partial<ProductFilters>) => setDraft((d) => ({ ...d, ...p }));
  const apply = (f: ProductFilters = draft) => {
    list.setFilters({ ...f });
  };
  const reset = () => {
    setDraft(kNoFilters);
    list.setFilters({ ...kNoFilters });
  };

  const [selected, setSelected] = useState<string[]>([]);
  const [tagIds, setTagIds] = useState<Record<string, string[]>>({});
  const [dict, setDict] = useState<Map<string, TagDictEntry>>(new Map());

  useEffect(() => {
    tagDict().then(
      (d) => setDict(new Map(d.map((x) => [String(x.id), x]))),
      () => setDict(new Map()),
    );
  }, []);

  // After every load: selection cleared, cached pop-over data dropped, tags of the shown rows fetched.
  useEffect(() => {
    setSelected([]);
    cache.clear();
    const codes = list.rows.map((r) => r.skuCode);
    if (codes.length === 0) {
      setTagIds({});
      return;
    }
    let live = true;
    tagIdsBySku(codes).then(
      (m) => {
        if (!live) return;
        const out: Record<string, string[]> = {};
        for (const [sku, ids] of Object.entries(m)) out[sku] = String(ids ?? '').split(',').filter(Boolean);
        setTagIds(out);
      },
      () => live && setTagIds({}),
    );
    return () => {
      live = false;
    };
  }, [list.rows, cache]);

  const [quick, setQuick] = useState<{ open: boolean; product: Product | null }>({ open: false, product: null });
  const [tagging, setTagging] = useState<Product | null>(null);
  const [priceOpen, setPriceOpen] = useState(false);
  const [consOpen, setConsOpen] = useState(false);
  const [importOpen, setImportOpen] = useState(false);

  const remove = async (p: Product) => {
    const ok = await confirmDialog({
      kind: 'danger',
      title: t('localProduct.deleteTitle', '删除产品 SKU?'),
      message: t('localProduct.deleteMessage', '确认删除 {{code}}?可恢复', { code: p.skuCode }),
      detail: t('localProduct.deleteDetail', '产品将被软删除,可在停用列表恢复。如有关联采购/库存/订单,请先确认无引用。'),
      confirmText: c('actions.delete', '删除'),
    });
    if (!ok) return;
    await run(() => softDeleteProduct(p.id), { kind: 'delete', onSuccess: list.reload });
  };

  const restore = (p: Product) =>
    run(() => restoreProduct(p.id, p.skuCode), {
      success: t('localProduct.restored', '已恢复'),
      failure: t('localProduct.restoreFailed', '恢复失败'),
      onSuccess: list.reload,
    });

  const needSelection = () => {
    if (selected.length > 0) return true;
    message.warning(c('messages.selectAtLeastOne', '请至少选择一行'));
    return false;
  };

  const clearPlans = async () => {
    if (!needSelection()) return;
    const ok = await confirmDialog({
      kind: 'danger',
      title: t('localProduct.bulk.clearTitle', '批量清空采购/库存计划?'),
      message: t('localProduct.bulk.clearMessage', '确认清空所选 {{count}} 个 SKU 的辅料对应关系?', { count: selected.length }),
      detail: t('localProduct.bulk.clearDetail', '此操作将清空所选 SKU 的采购比例和库存比例计划,不可撤销。'),
    });
    if (!ok) return;
    await run(() => batchClearConsumables(selected), {
      success: t('localProduct.bulk.cleared', '辅料对应关系已清空'),
      failure: t('localProduct.bulk.failed', '批量操作失败'),
      onSuccess: list.reload,
    });
  };

  const exportFailed = c('messages.exportFailed', 'Export failed');
  const download = (fetcher: () => Promise<Blob>, name: string) => run(() => downloadAs(fetcher, name, exportFailed), { success: false, failure: '' });
  const template = () => download(importTemplate, 'material-import-template.xlsx');

  const copy = useCallback(
    (code: string) => {
      navigator.clipboard?.writeText(code).then(
        () => message.success(t('localProduct.copied', '已复制')),
        () => undefined,
      );
    },
    [message, t],
  );

  const actions = (p: Product) => {
    const url = p.purchaseUrl ? webAddress(p.purchaseUrl) : null;
    return (
      <Space size={0} wrap={false}>
        {p.purchaseUrl ? (
          <Button title={url ? t('localProduct.openPurchaseUrl', '打开采购链接') : t('localProduct.badUrl', '仅支持 http/https 链接')} type="link" size="small" icon={<LinkOutlined />} aria-label={t('localProduct.openPurchaseUrl', '打开采购链接')} disabled={!url || !productAllows(p, 'openPurchaseUrl')} onClick={() => openWebAddress(url)} />
        ) : null}
        <Button title={t('localProduct.detail', '产品详情')} type="link" size="small" icon={<EyeOutlined />} aria-label={t('localProduct.detail', '产品详情')} disabled={!productAllows(p, 'detail')} onClick={() => navigate(`/material/products/${encodeURIComponent(p.id)}`)} />
        <CanButton action="material.edit" title={t('localProduct.fullEdit', '编辑产品')} type="link" size="small" icon={<FormOutlined />} aria-label={t('localProduct.fullEdit', '编辑产品')} disabled={!productAllows(p, 'edit')} onClick={() => navigate(`/material/products/${encodeURIComponent(p.id)}/edit`)} />
        <CanButton action="material.edit" title={c('actions.edit', '编辑')} type="link" size="small" icon={<EditOutlined />} aria-label={c('actions.edit', '编辑')} disabled={!productAllows(p, 'quickEdit')} onClick={() => setQuick({ open: true, product: p })} />
        {productAllows(p, 'restore') ? (
          <CanButton action="material.restore" type="link" size="small" icon={<RollbackOutlined />} onClick={() => restore(p)}>
            {t('localProduct.restore', '恢复')}
          </CanButton>
        ) : (
          <CanButton action="material.delete" title={c('actions.delete', '删除')} type="link" danger size="small" icon={<DeleteOutlined />} aria-label={c('actions.delete', '删除')} onClick={() => remove(p)} />
        )}
      </Space>
    );
  };

  // The columns stay the same object across renders that change nothing they show (the loading
  // state of a search, the selection), so the table does not render its cells again for those.
  const actionsRef = useRef(actions);
  actionsRef.current = actions;
  const columns = useMemo(
    () =>
      productColumns({
        t,
        cache,
        tagsOf: (p) => tagIds[p.skuCode] ?? [],
        tagDict: dict,
        onCopy: copy,
        onEditTags: setTagging,
        actions: (p) => actionsRef.current(p),
      }),
    [t, cache, tagIds, dict, copy],
  );

  const kindLabel = (k: string) => t(kMaterialKinds[k].labelKey!, kMaterialKinds[k].label);

  const advanced = (
    <div style={{ width: 320 }}>
      <div style={{ marginBottom: 8 }}>{t('localProduct.adv.type', '产品类型')}</div>
      <Radio.Group value={draft.type} onChange={(e) => patch({ type: e.target.value })} aria-label={t('localProduct.adv.type', '产品类型')}>
        {kTypes.map(([v, d]) => (
          <Radio key={v} value={v}>
            {t(`localProduct.adv.type_${v}`, d)}
          </Radio>
        ))}
      </Radio.Group>
      <div style={{ margin: '12px 0 8px' }}>{t('localProduct.adv.status', '产品状态')}</div>
      <Radio.Group
        value={draft.status}
        aria-label={t('localProduct.adv.status', '产品状态')}
        onChange={(e) => {
          // A status change reloads at once.
          const next = { ...draft, status: e.target.value };
          setDraft(next);
          apply(next);
        }}
      >
        <Radio value="active">{t('localProduct.adv.active', '启用')}</Radio>
        <Radio value="deleted">{t('localProduct.adv.deleted', '停用')}</Radio>
      </Radio.Group>
      <div style={{ margin: '12px 0 8px' }}>{t('localProduct.adv.localSku', '本地 SKU')}</div>
      <Input.TextArea
        aria-label={t('localProduct.adv.localSku', '本地 SKU')}
        rows={3}
        value={draft.skuBox}
        placeholder={t('localProduct.adv.localSkuPlaceholder', '请输入本地 SKU,以英文逗号分隔')}
        onChange={(e) => patch({ skuBox: e.target.value })}
      />
      <div style={{ textAlign: 'right', marginTop: 12 }}>
        <Button
          type="primary"
          onClick={() => {
            setAdvancedOpen(false);
            apply();
          }}
        >
          {c('actions.confirm', '确认')}
        </Button>
      </div>
    </div>
  );

  return (
    <div>
      <PageHeader
        title={t('localProduct.title', '本地产品')}
        actions={
          <>
            <Button icon={<ReloadOutlined />} onClick={list.reload}>
              {c('actions.refresh', '刷新')}
            </Button>
            <CanButton action="material.create" whenDenied="hide" onClick={() => navigate('/material/products/new')}>
              {t('localProduct.newFull', '新建产品')}
            </CanButton>
            <CanButton action="material.create" whenDenied="hide" type="primary" onClick={() => setQuick({ open: true, product: null })}>
              {t('localProduct.newSku', '新建 SKU')}
            </CanButton>
          </>
        }
      />
      <Space wrap size={8} style={{ marginBottom: 12 }}>
        <Space.Compact>
          <Select<SearchType>
            style={{ width: 96 }}
            aria-label={t('localProduct.searchTypeLabel', '搜索类型')}
            value={draft.searchType}
            onChange={(v) => patch({ searchType: v })}
            options={kSearchTypes.map((v) => ({ value: v, label: t(`localProduct.searchType.${v}`, kSearchTypeLabel[v]) }))}
          />
          <Input
            style={{ width: 180 }}
            aria-label={t('localProduct.searchPlaceholder', '搜索 SKU / 名称 / 卖家 SKU')}
            placeholder={t('localProduct.searchPlaceholder', '搜索 SKU / 名称 / 卖家 SKU')}
            value={draft.search}
            onChange={(e) => patch({ search: e.target.value })}
            onPressEnter={() => apply()}
          />
        </Space.Compact>
        <Input style={{ width: 110 }} aria-label={t('localProduct.brand', '品牌')} placeholder={t('localProduct.brand', '品牌')} value={draft.brand} onChange={(e) => patch({ brand: e.target.value })} onPressEnter={() => apply()} />
        <Select<string>
          allowClear
          style={{ width: 120 }}
          aria-label={t('localProduct.materialKind', '物料类型')}
          placeholder={t('localProduct.materialKind', '物料类型')}
          value={draft.kind}
          onChange={(v) => patch({ kind: v })}
          options={kQuickKinds.map((k) => ({ value: k, label: kindLabel(k) }))}
        />
        <Popover trigger="click" open={advancedOpen} onOpenChange={setAdvancedOpen} content={advanced} title={t('localProduct.advanced', '高级筛选')} placement="bottomLeft">
          <Button icon={<FilterOutlined />}>{t('localProduct.advanced', '高级筛选')}</Button>
        </Popover>
        <Button type="primary" onClick={() => apply()}>
          {t('localProduct.search', '搜索')}
        </Button>
        <Button onClick={reset}>{c('actions.reset', '重置')}</Button>
        {can('material.bulkEdit') ? (
        <Dropdown
          disabled={selected.length === 0}
          menu={{
            items: [
              { key: 'price', label: t('localProduct.bulk.price', '采购比例配置') },
              { key: 'cons', label: t('localProduct.bulk.cons', '库存比例配置') },
              { key: 'clear', danger: true, label: t('localProduct.bulk.clear', '清空计划') },
            ],
            onClick: ({ key }) => {
              if (!needSelection()) return;
              if (key === 'price') setPriceOpen(true);
              else if (key === 'cons') setConsOpen(true);
              else void clearPlans();
            },
          }}
        >
          <Button>
            {t('localProduct.bulk.menu', '批量操作')} <DownOutlined />
          </Button>
        </Dropdown>
        ) : null}
        {selected.length > 0 ? <span>{t('localProduct.selectedCount', '已选 {{count}} 个', { count: selected.length })}</span> : null}
        {can('material.import') ? (
        <Dropdown
          menu={{
            items: [
              { key: 'import', label: t('localProduct.import.title', '导入产品') },
              { key: 'template', label: t('localProduct.import.template', '下载模板') },
            ],
            onClick: ({ key }) => (key === 'import' ? setImportOpen(true) : void template()),
          }}
        >
          <Button>
            {t('localProduct.importMenu', '导入数据')} <DownOutlined />
          </Button>
        </Dropdown>
        ) : null}
        <Dropdown
          menu={{
            items: [
              { key: 'products', label: t('localProduct.exportProducts', '导出产品') },
              { key: 'records', label: t('localProduct.exportRecords', '导出数据') },
            ],
            onClick: ({ key }) => void (key === 'products' ? download(exportProducts, 'material-list.xlsx') : download(exportRecords, 'material-records.xlsx')),
          }}
        >
          <Button>
            {t('localProduct.exportMenu', '导出数据')} <DownOutlined />
          </Button>
        </Dropdown>
      </Space>
      <LoadErrorBanner error={list.error} />
      {/* A plain overflow box rather than the table's own horizontal scrolling, whose scroll and
          resize bookkeeping cost more than the twenty rows themselves. */}
      <div style={{ overflowX: 'auto' }}>
        <DataTable<Product>
          rowKey="id"
          size="middle"
          aria-label={t('localProduct.title', '本地产品')}
          loading={list.loading}
          columns={columns}
          dataSource={list.rows}
          pagination={false}
          style={{ minWidth: 1400 }}
          rowClassName={(p) => `corvex-kind-${p.materialKind}`}
          rowSelection={{ selectedRowKeys: selected, onChange: (keys) => setSelected(keys.map(String)) }}
        />
      </div>
      <div style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'center', marginTop: 12 }}>
        <span data-testid="products-total">{t('localProduct.total', '共 {{count}} 条', { count: list.total })}</span>
        <Space>
          <Button disabled={list.page <= 1} onClick={() => list.setPage(list.page - 1)}>
            {t('localProduct.prevPage', '上一页')}
          </Button>
          <span data-testid="products-page">
            {list.page} / {list.pageCount}
          </span>
          <Button disabled={list.page >= list.pageCount} onClick={() => list.setPage(list.page + 1)}>
            {t('localProduct.nextPage', '下一页')}
          </Button>
        </Space>
      </div>

      <ProductQuickDialog
        open={quick.open}
        product={quick.product}
        onClose={() => setQuick({ open: false, product: null })}
        onSaved={() => {
          setQuick({ open: false, product: null });
          list.reload();
        }}
      />
      <TagChooserDialog
        product={tagging}
        currentIds={tagging ? tagIds[tagging.skuCode] ?? [] : []}
        onClose={() => setTagging(null)}
        onSaved={(id, ids) => {
          const row = list.rows.find((r) => r.id === id);
          if (row) setTagIds((m) => ({ ...m, [row.skuCode]: ids }));
        }}
      />
      <BatchPriceDialog
        open={priceOpen}
        ids={selected}
        onClose={() => setPriceOpen(false)}
        onDone={() => {
          setPriceOpen(false);
          list.reload();
        }}
      />
      <BatchConsumablesDialog
        open={consOpen}
        ids={selected}
        onClose={() => setConsOpen(false)}
        onDone={() => {
          setConsOpen(false);
          list.reload();
        }}
      />
      <ImportDialog open={importOpen} onClose={() => setImportOpen(false)} onImported={list.reload} onTemplate={template} />
    </div>
  );
}
