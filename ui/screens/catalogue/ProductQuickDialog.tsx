// Quick create and edit of a product from the list ("新建产品" / "编辑产品").
import { App as AntApp, Button, Checkbox, Col, Form, Input, InputNumber, Modal, Row, Select, Space } from 'antd';
import { fieldMax } from '../../core/fieldLimits';
import { useEffect, useState } from 'react';
import { BrandPicker, CategoryPicker } from '../../core/components/pickers';
import { formToBody, type BodySpec } from '../../core/hooks/formToBody';
import { useAction } from '../../core/hooks/useAction';
import { useFormKeys } from '../../core/hooks/useFormKeys';
import { createProduct, failureText, nextSerial, updateProduct } from './api';
import { kMaterialKinds, kQuickKinds } from './statuses';
import { useCommonT, useMaterialT } from './text';
import type { Product, ProductBody } from './types';

export const kProductBodySpec: BodySpec = {
  sku: 'text',
  productName: 'text',
  asin: 'text',
  upc: 'text',
  brand: 'text',
  specification: 'text',
  materialKind: 'value',
  categoryId: 'value',
  pkgQty: 'number',
  purchaseUrl: 'text',
  remark: 'text',
  isSmallLight: 'boolean',
};

/** The written names of a listed product, as the form and the edit baseline hold them. */
export function productFormValues(p: Product): Record<string, unknown> {
  return {
    sku: p.skuCode,
    productName: p.skuName ?? undefined,
    asin: p.sellerSku ?? undefined,
    upc: p.upc ?? undefined,
    brand: p.brand ?? undefined,
    specification: p.specification ?? undefined,
    materialKind: p.materialKind,
    categoryId: p.categoryId ?? undefined,
    pkgQty: p.pkgQty ?? undefined,
    purchaseUrl: p.purchaseUrl ?? undefined,
    remark: p.remark ?? undefined,
    isSmallLight: !!p.isSmallLight,
  };
}

export function ProductQuickDialog({ open, product, onClose, onSaved }: { open: boolean; product: Product | null; onClose: () => void; onSaved: () => void }) {
  const t = useMaterialT();
  const c = useCommonT();
  const { message } = AntApp.useApp();
  const [form] = Form.useForm();
  const { run, busy } = useAction();
  const [serialBusy, setSerialBusy] = useState(false);
  const editing = !!product;
  const categoryId = Form.useWatch('categoryId', { form, preserve: true }) as string | undefined;
  const brand = Form.useWatch('brand', form) as string | undefined;
  const kind = Form.useWatch('materialKind', form) as string | undefined;
  // A kind this dialog does not offer (a carton product) is still shown by its name, and kept.
  const kinds: readonly string[] = kind && !(kQuickKinds as readonly string[]).includes(kind) && kMaterialKinds[kind] ? [...kQuickKinds, kind] : kQuickKinds;

  useEffect(() => {
    if (!open) return;
    form.resetFields();
    form.setFieldsValue(product ? productFormValues(product) : { materialKind: 'single', isSmallLight: false });
  }, [open, product, form]);

  const autoSerial = async () => {
    setSerialBusy(true);
    try {
      form.setFieldValue('sku', await nextSerial());
    } catch (e) {
      message.error(failureText(t('localProduct.serialFailed', '生成失败'), e));
    } finally {
      setSerialBusy(false);
    }
  };

  const save = async () => {
    const values = form.getFieldsValue(true) as Record<string, unknown>;
    if (!String(values.sku ?? '').trim()) {
      message.error(t('localProduct.skuRequired', 'SKU 必填'));
      return;
    }
    let body: ProductBody;
    try {
      body = formToBody(values, kProductBodySpec, { mode: editing ? 'edit' : 'create', initial: product ? productFormValues(product) : null }) as ProductBody;
    } catch (e) {
      message.error((e as Error).message);
      return;
    }
    const res = await run(
      async () => {
        if (product) await updateProduct(product.id, body);
        else await createProduct(body);
      },
      {
      kind: editing ? 'update' : 'create',
        failure: c('messages.saveFailed', '保存失败'),
      },
    );
    if (res.ok) onSaved();
  };

  const keys = useFormKeys(() => {
    if (!busy) void save();
  }, open);

  const text = (name: string, label: string, extra?: object) => (
    <Form.Item name={name} label={label} {...extra}>
      <Input maxLength={fieldMax(name)} />
    </Form.Item>
  );

  return (
    <Modal
      open={open}
      title={editing ? t('localProduct.editProduct', '编辑产品') : t('localProduct.newProduct', '新建产品')}
      onCancel={onClose}
      width={720}
      destroyOnHidden
      afterOpenChange={(o) => o && keys.focusFirst()}
      footer={[
        <Button key="cancel" onClick={onClose}>
          {c('actions.cancel', '取消')}
        </Button>,
        <Button key="ok" type="primary" loading={busy} onClick={save}>
          {c('actions.save', '保存')}
        </Button>,
      ]}
    >
      <div ref={keys.ref} onKeyDown={keys.onKeyDown}>
      <Form form={form} layout="vertical" preserve>
        <Row gutter={16}>
          <Col span={12}>
            <Form.Item
              label={t('localProduct.form.sku', 'SKU 编号')}
              required
              extra={editing ? t('localProduct.form.skuLocked', 'SKU 已锁定,如需更改请新建') : t('localProduct.form.skuUnique', '企业内唯一')}
            >
              <Space.Compact style={{ width: '100%' }}>
                <Form.Item name="sku" noStyle>
                  <Input maxLength={fieldMax('sku')} disabled={editing} aria-label={t('localProduct.form.sku', 'SKU 编号')} />
                </Form.Item>
                {editing ? null : (
                  <Button onClick={autoSerial} loading={serialBusy}>
                    {t('localProduct.form.autoSerial', '自动生成')}
                  </Button>
                )}
              </Space.Compact>
            </Form.Item>
          </Col>
          <Col span={12}>{text('productName', t('localProduct.form.name', '产品名称'))}</Col>
          <Col span={12}>{text('asin', t('localProduct.form.sellerSku', '卖家 SKU (ASIN/MSKU)'))}</Col>
          <Col span={12}>{text('upc', 'UPC')}</Col>
          <Col span={12}>
            <BrandPicker
              label={t('localProduct.form.brand', '品牌')}
              valueField="brandName"
              value={brand ?? null}
              onChange={(name) => form.setFieldValue('brand', name ?? undefined)}
            />
          </Col>
          <Col span={12}>{text('brand', t('localProduct.form.brandFree', '品牌(自由输入)'))}</Col>
          <Col span={12}>{text('specification', t('localProduct.form.spec', '规格'))}</Col>
          <Col span={12}>
            <Form.Item name="categoryId" hidden>
              <Input maxLength={fieldMax('categoryId')} />
            </Form.Item>
            <CategoryPicker label={t('localProduct.form.category', '类目')} value={categoryId ?? null} onChange={(id) => form.setFieldValue('categoryId', id ?? undefined)} />
          </Col>
          <Col span={12}>
            <Form.Item name="materialKind" label={t('localProduct.form.kind', '物料类型')}>
              <Select aria-label={t('localProduct.form.kind', '物料类型')} options={kinds.map((k) => ({ value: k, label: t(kMaterialKinds[k].labelKey!, kMaterialKinds[k].label) }))} />
            </Form.Item>
          </Col>
          <Col span={12}>
            <Form.Item name="pkgQty" label={t('localProduct.form.pkgQty', '装箱数量 (pkg qty)')}>
              <InputNumber min={0} precision={0} style={{ width: '100%' }} />
            </Form.Item>
          </Col>
          <Col span={24}>{text('purchaseUrl', t('localProduct.form.purchaseUrl', '采购链接'))}</Col>
          <Col span={24}>{text('remark', t('localProduct.form.remark', '备注'))}</Col>
          <Col span={24}>
            <Form.Item name="isSmallLight" valuePropName="checked">
              <Checkbox>{t('localProduct.form.smallLight', '小而轻 (FBA Small & Light)')}</Checkbox>
            </Form.Item>
          </Col>
        </Row>
      </Form>
      </div>
    </Modal>
  );
}
