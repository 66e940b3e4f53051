// "/material/products/new" and "/material/products/:id/edit": the product with its children,
// suppliers, dimensions, consumables, stock cycle and customs data. The product is saved first, then
// each related record on its own; failures of those are reported together.
import { PlusOutlined } from '@ant-design/icons';
import { App as AntApp, Button, Col, Form, Input, InputNumber, Row, Select, Space, Spin, Switch, Tabs } from 'antd';
import { fieldMax } from '../../core/fieldLimits';
import { useEffect, useState } from 'react';
import { useNavigate, useParams } from 'react-router';
import { PageHeader } from '../../core/components/PageHeader';
import { BrandPicker, CategoryPicker } from '../../core/components/pickers';
import { formToBody, type BodySpec } from '../../core/hooks/formToBody';
import {
  createDeclaration,
  createProduct,
  failureDetail,
  failureText,
  nextSerial,
  productBundle,
  saveAssemblyTemplate,
  saveDefaultPrice,
  saveDimensions,
  saveProductConsumables,
  saveStockCycle,
  saveSupplierLines,
  updateDeclaration,
  updateProduct,
} from './api';
import { ChildLinesTable, SupplierLinesTable } from './EditorLines';
import { productFormValues } from './ProductQuickDialog';
import { newChildLine, num, priceLine, tmpId, type ChildFormLine, type SupplierFormLine } from './editorLines';
import { partialFailureMessage, runSaveSteps, type SaveStep } from './saveSequence';
import { kEditorKinds, kMaterialKinds } from './statuses';
import { useCommonT, useMaterialT } from './text';
import type { ConsumableItem, DimsItem, DimsNumbers, ProductBody, ProductBundle } from './types';

const kBodySpec: BodySpec = {
  sku: 'text',
  productName: 'text',
  asin: 'text',
  upc: 'text',
  brand: 'text',
  specification: 'text',
  materialKind: 'value',
  categoryId: 'value',
  pkgQty: 'number',
  assemblyTimeMinutes: 'number',
  purchaseUrl: 'text',
  remark: 'text',
  isSmallLight: 'boolean',
};

const kDims = [
  ['lengthCm', '长(cm)'],
  ['widthCm', '宽(cm)'],
  ['heightCm', '高(cm)'],
  ['weightKg', '重(kg)'],
] as const;

type DimGroup = 'item' | 'package' | 'carton';

function bundleValues(b: ProductBundle): Record<string, unknown> {
  const m = b.material;
  const v: Record<string, unknown> = {
    ...productFormValues(m),
    assemblyTimeMinutes: m.assemblyTimeMinutes ?? undefined,
    cycleDays: b.stockCycle?.cycleDays ?? undefined,
    alertDays: b.stockCycle?.alertDays ?? undefined,
    customsName: b.customsDeclaration?.declaredNameCn ?? undefined,
    hsCode: b.customsDeclaration?.hsCode ?? undefined,
    declaredValue: num(b.customsDeclaration?.declaredValue) ?? undefined,
    cartonQty: num(b.cartonDim?.unitsPerCarton) ?? undefined,
  };
  const dims: [DimGroup, DimsNumbers | null | undefined][] = [
    ['item', b.itemDim as DimsNumbers],
    ['package', b.packageDim as DimsNumbers],
    ['carton', b.cartonDim as DimsNumbers],
  ];
  for (const [g, d] of dims) for (const [k] of kDims) v[`${g}_${k}`] = num(d?.[k]) ?? undefined;
  return v;
}

function dimsOf(values: Record<string, unknown>, g: DimGroup): DimsNumbers {
  return Object.fromEntries(kDims.map(([k]) => [k, num(values[`${g}_${k}`])]));
}
const anyFilled = (o: object) => Object.values(o).some((x) => x != null);

export function ProductEditorScreen() {
  const { id } = useParams();
  const editing = !!id;
  const t = useMaterialT();
  const c = useCommonT();
  const navigate = useNavigate();
  const { message } = AntApp.useApp();
  const [form] = Form.useForm();
  const [tab, setTab] = useState('basic');
  const [loading, setLoading] = useState(editing);
  const [saving, setSaving] = useState(false);
  const [bundle, setBundle] = useState<ProductBundle | null>(null);
  const [assembly, setAssembly] = useState<ChildFormLine[]>([]);
  const [consumables, setConsumables] = useState<ChildFormLine[]>([]);
  const [suppliers, setSuppliers] = useState<SupplierFormLine[]>([]);
  const kind = Form.useWatch('materialKind', form) as string | undefined;
  // Category and brand have no form field of their own (their pickers set them), so the watch
  // must keep them: a plain watch of an unregistered name stays empty.
  const categoryId = Form.useWatch('categoryId', { form, preserve: true }) as string | undefined;
  const brand = Form.useWatch('brand', { form, preserve: true }) as string | undefined;

  useEffect(() => {
    if (!id) {
      form.setFieldsValue({ materialKind: 'single', isSmallLight: false });
      return;
    }
    let live = true;
    setLoading(true);
    productBundle(id)
      .then(async (b) => {
        if (!live) return;
        setBundle(b);
        form.setFieldsValue(bundleValues(b));
        const child = (l: { childSkuId: string; childSkuCode?: string; quantity: unknown; wastePct?: unknown }): ChildFormLine => ({
          key: tmpId(),
          childSkuId: l.childSkuId,
          childSkuCode: l.childSkuCode,
          quantity: num(l.quantity),
          wastePct: num(l.wastePct) ?? 0,
        });
        setAssembly((b.assemblyList ?? []).map(child));
        setConsumables((b.consumableList ?? []).map(child));
        setSuppliers(
          (b.supplierList ?? []).map((s) => ({
            key: s.id ?? tmpId(),
            supplierId: s.supplierId,
            unitPrice: num(s.unitPrice),
            moq: num(s.moq),
            deliveryCycleDays: num(s.deliveryCycleDays),
            isDefault: !!s.isDefault,
            tiers: s.tiers ?? [],
          })),
        );
      })
      .catch((e) => live && message.error(failureText(c('messages.loadFailed', '加载失败'), e)))
      .finally(() => live && setLoading(false));
    return () => {
      live = false;
    };
  }, [id, form, message, c]);

  const autoSerial = async () => {
    try {
      form.setFieldValue('sku', await nextSerial());
    } catch (e) {
      message.error(failureText(t('localProduct.serialFailed', '生成失败'), e));
    }
  };

  const save = async () => {
    const values = form.getFieldsValue(true) as Record<string, unknown>;
    if (!String(values.sku ?? '').trim()) {
      message.error(t('localProduct.skuRequired', 'SKU 必填'));
      setTab('basic');
      return;
    }
    let body: ProductBody;
    try {
      body = formToBody(values, kBodySpec, { mode: editing ? 'edit' : 'create', initial: bundle ? bundleValues(bundle) : null }) as ProductBody;
    } catch (e) {
      message.error((e as Error).message);
      return;
    }
    setSaving(true);
    try {
      let productId = id ?? '';
      try {
        if (editing) await updateProduct(productId, body);
        else productId = (await createProduct(body)).id;
      } catch (e) {
        message.error(failureText(c('messages.saveFailed', '保存失败'), e));
        return;
      }

      const childItems = (lines: ChildFormLine[]): ConsumableItem[] =>
        lines.filter((l) => l.childSkuId).map((l) => ({ childSkuId: l.childSkuId!, quantity: l.quantity ?? 1, wastePct: l.wastePct ?? 0 }));
      const steps: SaveStep[] = [];
      if (values.materialKind === 'assembly') {
        steps.push({ name: t('productEditor.step.assembly', '组装模板'), silent: true, run: () => saveAssemblyTemplate(productId, childItems(assembly)) });
      }
      steps.push({ name: t('productEditor.step.consumables', '辅料关联'), run: () => saveProductConsumables(productId, childItems(consumables)) });
      const cycle = num(values.cycleDays);
      if (cycle != null) {
        const alert = num(values.alertDays);
        steps.push({ name: t('productEditor.step.stockCycle', '库存周期'), run: () => saveStockCycle(productId, cycle, alert ?? undefined) });
      }
      const item = dimsOf(values, 'item');
      const pkg = dimsOf(values, 'package');
      const carton = { ...dimsOf(values, 'carton'), unitsPerCarton: num(values.cartonQty) };
      const had = bundle ? { pkg: anyFilled(bundleDims(bundle, 'package')), carton: anyFilled(bundleDims(bundle, 'carton')) || num(bundle.cartonDim?.unitsPerCarton) != null, item: anyFilled(bundleDims(bundle, 'item')) } : { pkg: false, carton: false, item: false };
      if (anyFilled(item) || anyFilled(pkg) || anyFilled(carton) || had.item || had.pkg || had.carton) {
        const dims: DimsItem = { skuId: productId, ...item };
        // Package and carton numbers go along when typed, or as null when a stored set was emptied.
        if (anyFilled(pkg)) dims.packageDim = pkg;
        else if (had.pkg) dims.packageDim = null;
        if (anyFilled(carton)) dims.cartonDim = carton;
        else if (had.carton) dims.cartonDim = null;
        steps.push({ name: t('productEditor.step.dims', '规格尺寸'), run: () => saveDimensions(dims) });
      }
      const lines = suppliers.filter((s) => s.supplierId);
      if (lines.length > 0 || (bundle?.supplierList ?? []).length > 0) {
        steps.push({
          name: t('productEditor.step.suppliers', '供应商信息'),
          run: () =>
            saveSupplierLines(
              productId,
              lines.map((s) => ({ supplierId: s.supplierId!, unitPrice: s.unitPrice ?? 0, moq: s.moq, deliveryCycleDays: s.deliveryCycleDays, isDefault: s.isDefault, tiers: s.tiers })),
            ),
        });
      }
      const main = priceLine(suppliers);
      if (main && main.unitPrice != null && main.unitPrice > 0) {
        steps.push({ name: t('productEditor.step.price', '采购默认价'), run: () => saveDefaultPrice(productId, main.unitPrice!) });
      }
      const customs = {
        declaredNameCn: String(values.customsName ?? '').trim() || null,
        hsCode: String(values.hsCode ?? '').trim() || null,
        declaredValue: num(values.declaredValue),
      };
      const decl = bundle?.customsDeclaration;
      if (decl?.id) {
        steps.push({ name: t('productEditor.step.customs', '报关资料'), run: () => updateDeclaration(decl.id!, customs) });
      } else if (anyFilled(customs)) {
        steps.push({ name: t('productEditor.step.customs', '报关资料'), run: () => createDeclaration({ skuId: productId, ...customs }) });
      }

      const failures = await runSaveSteps(steps, failureDetail);
      const report = partialFailureMessage(failures, t('productEditor.partialFailure', '主信息已保存,但以下子项未成功:'));
      if (report) message.error({ content: <span style={{ whiteSpace: 'pre-line' }}>{report}</span>, duration: 10 });
      else message.success(c('messages.saveSuccess', '保存成功'));
      void navigate('/material/local-products');
    } finally {
      setSaving(false);
    }
  };

  const textItem = (name: string, label: string, span = 8) => (
    <Col span={span}>
      <Form.Item name={name} label={label}>
        <Input maxLength={fieldMax(name)} />
      </Form.Item>
    </Col>
  );
  const numItem = (name: string, label: string, span = 6, precision?: number) => (
    <Col span={span}>
      <Form.Item name={name} label={label}>
        <InputNumber min={0} precision={precision} style={{ width: '100%' }} />
      </Form.Item>
    </Col>
  );
  const dimRow = (g: DimGroup) => kDims.map(([k, label]) => numItem(`${g}_${k}`, t(`productEditor.dim.${k}`, label)));

  const items = [
    {
      key: 'basic',
      label: t('productEditor.tab.basic', '基本信息'),
      children: (
        <Row gutter={16}>
          <Col span={8}>
            <Form.Item label="SKU" required>
              <Space.Compact style={{ width: '100%' }}>
                <Form.Item name="sku" noStyle>
                  <Input maxLength={fieldMax('sku')} aria-label="SKU" />
                </Form.Item>
                {editing ? null : <Button onClick={autoSerial}>{t('localProduct.form.autoSerial', '自动生成')}</Button>}
              </Space.Compact>
            </Form.Item>
          </Col>
          {textItem('productName', t('productEditor.name', '产品名称'))}
          {textItem('asin', 'ASIN')}
          {textItem('upc', 'UPC')}
          <Col span={8}>
            <BrandPicker
              label={t('productEditor.brand', '品牌')}
              valueField="brandName"
              value={brand ?? null}
              onChange={(name) => form.setFieldValue('brand', name ?? undefined)}
            />
          </Col>
          {textItem('specification', t('productEditor.spec', '规格'))}
          <Col span={8}>
            <Form.Item name="materialKind" label={t('productEditor.kind', '产品类型')}>
              <Select aria-label={t('productEditor.kind', '产品类型')} options={kEditorKinds.map((k) => ({ value: k, label: t(kMaterialKinds[k].labelKey!, kMaterialKinds[k].label) }))} />
            </Form.Item>
          </Col>
          <Col span={8}>
            <CategoryPicker label={t('productEditor.category', '类目')} value={categoryId ?? null} onChange={(cid) => form.setFieldValue('categoryId', cid ?? undefined)} />
          </Col>
          {numItem('pkgQty', t('productEditor.pkgQty', '装箱数量'), 4, 0)}
          {numItem('assemblyTimeMinutes', t('productEditor.assemblyTime', '组装工时(分钟)'), 4)}
          {textItem('purchaseUrl', t('productEditor.purchaseUrl', '采购链接'), 24)}
          <Col span={24}>
            <Form.Item name="remark" label={t('productEditor.remark', '备注')}>
              <Input.TextArea maxLength={fieldMax('remark')} rows={3} />
            </Form.Item>
          </Col>
          <Col span={8}>
            <Form.Item name="isSmallLight" label={t('productEditor.smallLight', '小而轻')} valuePropName="checked">
              <Switch />
            </Form.Item>
          </Col>
        </Row>
      ),
    },
    {
      key: 'assembly',
      label: t('productEditor.tab.assembly', '组合信息'),
      children: (
        <>
          <p>{t('productEditor.assemblyHint', '组合成品的子件清单')}</p>
          <ChildLinesTable lines={assembly} onChange={setAssembly} what="assembly" />
          <Button icon={<PlusOutlined />} onClick={() => setAssembly((ls) => [...ls, newChildLine()])}>
            {t('productEditor.addChild', '添加子件')}
          </Button>
        </>
      ),
    },
    {
      key: 'purchase',
      label: t('productEditor.tab.purchase', '采购信息'),
      children: <SupplierLinesTable lines={suppliers} onChange={setSuppliers} />,
    },
    {
      key: 'spec',
      label: t('productEditor.tab.spec', '规格信息'),
      children: (
        <>
          <h4>{t('productEditor.itemDims', '单品尺寸')}</h4>
          <Row gutter={16}>{dimRow('item')}</Row>
          <h4>{t('productEditor.packageDims', '包装尺寸')}</h4>
          <Row gutter={16}>{dimRow('package')}</Row>
          <h4>{t('productEditor.cartonDims', '外箱尺寸')}</h4>
          <Row gutter={16}>
            {dimRow('carton')}
            {numItem('cartonQty', t('productEditor.cartonQty', '装箱数'), 6, 0)}
          </Row>
        </>
      ),
    },
    {
      key: 'consumables',
      label: t('productEditor.tab.consumables', '辅料关联'),
      children: (
        <>
          <ChildLinesTable lines={consumables} onChange={setConsumables} what="consumable" />
          <Button icon={<PlusOutlined />} onClick={() => setConsumables((ls) => [...ls, newChildLine()])}>
            {t('productEditor.addConsumable', '添加辅料')}
          </Button>
        </>
      ),
    },
    {
      key: 'logistics',
      label: t('productEditor.tab.logistics', '物流信息'),
      children: (
        <Row gutter={16}>
          {numItem('cycleDays', t('productEditor.cycleDays', '库存周期(天)'), 8, 0)}
          {numItem('alertDays', t('productEditor.alertDays', '预警天数'), 8, 0)}
          <Col span={8} />
          {textItem('customsName', t('productEditor.customsName', '报关名称'))}
          {textItem('hsCode', t('productEditor.hsCode', '海关编码'))}
          {numItem('declaredValue', t('productEditor.declaredValue', '申报价值'), 8)}
        </Row>
      ),
    },
  ];

  return (
    <div>
      <PageHeader
        title={editing ? t('productEditor.editTitle', '编辑产品') : t('productEditor.newTitle', '新建产品')}
        actions={
          <>
            <Button onClick={() => navigate('/material/local-products')}>{c('actions.back', '返回')}</Button>
            <Button type="primary" loading={saving} onClick={save}>
              {c('actions.save', '保存')}
            </Button>
          </>
        }
      />
      <Spin spinning={loading}>
        <Form form={form} layout="vertical" preserve>
          <Tabs id="product-editor" activeKey={tab} onChange={setTab} items={items.map((i) => ({ ...i, forceRender: true }))} />
        </Form>
      </Spin>
      {kind === 'package' ? <p className="corvex-muted">{t('productEditor.packageHint', '箱子产品的箱规与子件在「箱子产品」中维护。')}</p> : null}
    </div>
  );
}

function bundleDims(b: ProductBundle, g: DimGroup): DimsNumbers {
  const d = (g === 'item' ? b.itemDim : g === 'package' ? b.packageDim : b.cartonDim) as DimsNumbers | null | undefined;
  return Object.fromEntries(kDims.map(([k]) => [k, num(d?.[k])]));
}
