// "/material/products/:id": the product bundle, read-only.
import { App as AntApp, Button, Card, Descriptions, Empty, Spin, Tag } from 'antd';
import { DataTable } from '../../core/components/DataTable';
import type { ColumnsType } from 'antd/es/table';
import { useEffect, useState, type ReactNode } from 'react';
import { useNavigate, useParams } from 'react-router';
import { PageHeader } from '../../core/components/PageHeader';
import { StatusChip } from '../../core/components/StatusChip';
import { formatAmount } from '../../core/format';
import { failureText, productBundle } from './api';
import { kMaterialKinds, kMaterialNs } from './statuses';
import { TagChip } from './TagChips';
import { useCommonT, useMaterialT } from './text';
import type { ChildLine, CustomsDoc, Dimensions, ParentLine, PriceTier, ProductBundle, SupplierLine } from './types';

const dd = (v: unknown): ReactNode => (v == null || v === '' ? '--' : String(v));

function LinesCard<T extends object>({ title, rows, columns, empty }: { title: string; rows: T[] | undefined; columns: ColumnsType<T>; empty?: string }) {
  return (
    <Card title={title} size="small" style={{ marginBottom: 16 }}>
      <DataTable<T> size="small" pagination={false} aria-label={title} rowKey={(_, i) => String(i)} dataSource={rows ?? []} columns={columns} locale={empty ? { emptyText: empty } : undefined} />
    </Card>
  );
}

function dims(d: Dimensions | null | undefined): string {
  if (!d) return '--';
  const p = (v: unknown) => (v == null || v === '' ? '-' : String(v));
  if ([d.lengthCm, d.widthCm, d.heightCm, d.weightKg].every((v) => v == null || v === '')) return '--';
  return `${p(d.lengthCm)}×${p(d.widthCm)}×${p(d.heightCm)} cm · ${p(d.weightKg)} kg`;
}

export function ProductDetailScreen() {
  const { id = '' } = useParams();
  const t = useMaterialT();
  const c = useCommonT();
  const navigate = useNavigate();
  const { message } = AntApp.useApp();
  const [bundle, setBundle] = useState<ProductBundle | null>(null);
  const [loading, setLoading] = useState(true);

  useEffect(() => {
    let live = true;
    setLoading(true);
    productBundle(id)
      .then((b) => live && setBundle(b && b.material ? b : null))
      .catch((e) => {
        if (!live) return;
        setBundle(null);
        message.error(failureText(c('messages.loadFailed', '加载失败'), e));
      })
      .finally(() => live && setLoading(false));
    return () => {
      live = false;
    };
  }, [id, message, c]);

  const m = bundle?.material;
  const header = (
    <PageHeader
      title={t('productDetail.title', '产品详情')}
      actions={
        <>
          <Button onClick={() => navigate('/material/local-products')}>{c('actions.back', '返回')}</Button>
          <Button type="primary" disabled={!m} onClick={() => navigate(`/material/products/${encodeURIComponent(id)}/edit`)}>
            {c('actions.edit', '编辑')}
          </Button>
        </>
      }
    />
  );
  if (loading) {
    return (
      <div>
        {header}
        <Spin />
      </div>
    );
  }
  if (!bundle || !m) {
    return (
      <div>
        {header}
        <Empty description={t('productDetail.notFound', '未找到')} />
      </div>
    );
  }
  const decl = bundle.customsDeclaration;
  return (
    <div>
      {header}
      <Card title={t('productDetail.basic', '基本信息')} size="small" style={{ marginBottom: 16 }}>
        <Descriptions size="small" column={3}>
          <Descriptions.Item label="SKU">{m.skuCode}</Descriptions.Item>
          <Descriptions.Item label={t('productDetail.name', '产品名称')}>{dd(m.skuName)}</Descriptions.Item>
          <Descriptions.Item label="ASIN">{dd(m.sellerSku)}</Descriptions.Item>
          <Descriptions.Item label="UPC">{dd(m.upc)}</Descriptions.Item>
          <Descriptions.Item label={t('productDetail.kind', '产品类型')}>
            <StatusChip value={m.materialKind} table={kMaterialKinds} ns={kMaterialNs} />
          </Descriptions.Item>
          <Descriptions.Item label="Brand">{dd(m.brand)}</Descriptions.Item>
          <Descriptions.Item label={t('productDetail.spec', '规格')}>{dd(m.specification)}</Descriptions.Item>
          <Descriptions.Item label={t('productDetail.pkgQty', '装箱数量')}>{dd(m.pkgQty)}</Descriptions.Item>
          <Descriptions.Item label={t('productDetail.tags', '标签')}>
            {(bundle.tagList ?? []).length === 0
              ? '--'
              : bundle.tagList!.map((g) => (
                  <TagChip key={g.tagId} colour={g.tagColor}>
                    {g.tagName ?? g.tagId}
                  </TagChip>
                ))}
          </Descriptions.Item>
          <Descriptions.Item label={t('productDetail.remark', '备注')} span={3}>
            {/* A remark keeps the lines it was written in. */}
            <span data-testid="product-remark" style={{ whiteSpace: 'pre-wrap' }}>
              {dd(m.remark)}
            </span>
          </Descriptions.Item>
        </Descriptions>
      </Card>
      <LinesCard<ChildLine>
        title={t('productDetail.assembly', '组合信息')}
        rows={bundle.assemblyList}
        columns={[
          { key: 'sku', title: t('productDetail.childSku', '子件SKU'), render: (_, r) => r.childSkuCode || r.childSkuId },
          { key: 'qty', title: t('productDetail.quantity', '数量'), render: (_, r) => dd(r.quantity) },
        ]}
      />
      <LinesCard<ChildLine>
        title={t('productDetail.consumables', '辅料关联')}
        rows={bundle.consumableList}
        columns={[
          { key: 'sku', title: t('productDetail.consumable', '辅料'), render: (_, r) => r.childSkuCode || r.childSkuId },
          { key: 'qty', title: t('productDetail.usage', '用量'), render: (_, r) => dd(r.quantity) },
          { key: 'waste', title: t('productDetail.wastePct', '损耗率%'), render: (_, r) => dd(r.wastePct) },
        ]}
      />
      <LinesCard<SupplierLine>
        title={t('productDetail.purchase', '采购信息')}
        rows={bundle.supplierList}
        columns={[
          { key: 'supplier', title: t('productDetail.supplier', '供应商'), render: (_, r) => r.supplierName || r.supplierId },
          { key: 'price', title: t('productDetail.unitPrice', '单价'), render: (_, r) => formatAmount(r.unitPrice) },
          { key: 'moq', title: 'MOQ', render: (_, r) => dd(r.moq) },
          { key: 'lead', title: t('productDetail.leadDays', '交期(天)'), render: (_, r) => dd(r.deliveryCycleDays) },
          { key: 'default', title: t('productDetail.default', '默认'), render: (_, r) => (r.isDefault ? <Tag color="success">✓</Tag> : '--') },
        ]}
      />
      <LinesCard<PriceTier>
        title={t('productDetail.tiers', '阶梯采购价')}
        rows={bundle.stepWisePrice}
        columns={[
          { key: 'min', title: t('productDetail.minQty', '起订量'), render: (_, r) => dd(r.minQty) },
          { key: 'max', title: t('productDetail.maxQty', '上限量'), render: (_, r) => dd(r.maxQty) },
          { key: 'price', title: t('productDetail.unitPrice', '单价'), render: (_, r) => formatAmount(r.unitPrice) },
        ]}
      />
      <Card title={t('productDetail.dims', '规格信息')} size="small" style={{ marginBottom: 16 }}>
        <Descriptions size="small" column={2}>
          <Descriptions.Item label={t('productDetail.itemDims', '单品尺寸')}>{dims(bundle.itemDim)}</Descriptions.Item>
          <Descriptions.Item label={t('productDetail.packageDims', '包装尺寸')}>{dims(bundle.packageDim)}</Descriptions.Item>
          <Descriptions.Item label={t('productDetail.cartonDims', '外箱尺寸')}>{dims(bundle.cartonDim)}</Descriptions.Item>
          <Descriptions.Item label={t('productDetail.cartonQty', '装箱数')}>{dd(bundle.cartonDim?.unitsPerCarton)}</Descriptions.Item>
        </Descriptions>
      </Card>
      <Card title={t('productDetail.logistics', '物流信息')} size="small" style={{ marginBottom: 16 }}>
        <Descriptions size="small" column={3}>
          <Descriptions.Item label={t('productDetail.cycleDays', '库存周期(天)')}>{dd(bundle.stockCycle?.cycleDays)}</Descriptions.Item>
          <Descriptions.Item label={t('productDetail.alertDays', '预警天数')}>{dd(bundle.stockCycle?.alertDays)}</Descriptions.Item>
          <Descriptions.Item label={t('productDetail.assemblyTime', '组装工时(分钟)')}>{dd(m.assemblyTimeMinutes)}</Descriptions.Item>
          <Descriptions.Item label={t('productDetail.customsName', '报关名称')}>{dd(decl?.declaredNameCn)}</Descriptions.Item>
          <Descriptions.Item label={t('productDetail.hsCode', '海关编码')}>{dd(decl?.hsCode)}</Descriptions.Item>
          <Descriptions.Item label={t('productDetail.declaredValue', '申报价值')}>{decl?.declaredValue == null ? '--' : `${formatAmount(decl.declaredValue)} ${decl.declaredCurrency ?? ''}`.trim()}</Descriptions.Item>
        </Descriptions>
        <DataTable<CustomsDoc>
          size="small"
          pagination={false}
          aria-label={t('productDetail.customsDocs', '报关资料')}
          rowKey={(_, i) => String(i)}
          dataSource={bundle.customs ?? []}
          locale={{ emptyText: t('productDetail.noCustoms', '暂无报关资料') }}
          columns={[
            { key: 'name', title: t('productDetail.fileName', '文件名'), render: (_, r) => dd(r.fileName) },
            { key: 'type', title: t('productDetail.fileType', '文件类型'), render: (_, r) => dd(r.fileType) },
          ]}
        />
      </Card>
      {(bundle.parentList ?? []).length > 0 ? (
        <LinesCard<ParentLine>
          title={t('productDetail.usedBy', '被引用为子件')}
          rows={bundle.parentList}
          columns={[
            { key: 'sku', title: t('productDetail.parentSku', '父级SKU'), render: (_, r) => r.parentSkuCode || r.parentSkuId },
            { key: 'qty', title: t('productDetail.quantity', '数量'), render: (_, r) => dd(r.quantity) },
          ]}
        />
      ) : null}
    </div>
  );
}
