// "/inventory/ops": single movements between the stock states of one line, and unit cost
// corrections. The server writes a stock record and a history entry for each.
import { App as AntApp, Button, Checkbox, Form, Input, Radio } from 'antd';
import { useState } from 'react';
import { PageHeader } from '../../core/components/PageHeader';
import { ShelfPicker, SkuPicker, WarehousePicker } from '../../core/components/pickers';
import { useAction } from '../../core/hooks/useAction';
import { useWarehouseTexts } from '../warehouse/texts';
import { inventoryApi } from './api';
import { clearOpFields, kEmptyOpForm, OpFormError, opRequest } from './model';
import { kOps, opOf } from './statuses';
import type { OpForm, OpKind } from './types';

type TextField = 'quantity' | 'targetQuantity' | 'purchaseUnitCost' | 'unitFee' | 'landedCost' | 'unitCost' | 'reason';

export function OpsScreen() {
  const { tx, tc } = useWarehouseTexts();
  const { message } = AntApp.useApp();
  const { run, busy } = useAction();
  const [kind, setKind] = useState<OpKind>('receive');
  const [form, setForm] = useState<OpForm>(kEmptyOpForm);
  const op = opOf(kind);
  const moves = kind !== 'adjust' && kind !== 'cost';

  const choose = (k: OpKind) => {
    setKind(k);
    setForm(clearOpFields);
  };
  const set = <K extends keyof OpForm>(key: K, value: OpForm[K]) => setForm((f) => ({ ...f, [key]: value }));
  const box = (key: TextField, label: string, min?: number) => (
    <Form.Item label={label}>
      <Input
        {...(key === 'reason' ? { type: 'text' } : { type: 'number', min, step: min != null ? 1 : 'any' })}
        aria-label={label}
        value={form[key]}
        onChange={(e) => set(key, e.target.value)}
      />
    </Form.Item>
  );

  const submit = async () => {
    let req: ReturnType<typeof opRequest>;
    try {
      req = opRequest(kind, form);
    } catch (e) {
      if (e instanceof OpFormError) {
        void message.warning(tx('inventoryOps.needWarehouseSku', '请选择仓库和 SKU'));
        return;
      }
      throw e;
    }
    await run(() => inventoryApi.operate(tx('inventoryOps.failed', '操作失败'), req.path, req.body), {
      onSuccess: () => setForm(clearOpFields),
    });
  };

  return (
    <div>
      <PageHeader title={tx('inventoryOps.title', '库存操作')} description={tx('inventoryOps.description', '多状态量台账状态流转与成本补录,每笔写 inventory_record + inventory_his。')} />
      <div role="group" aria-label={tx('inventoryOps.kindGroup', '操作类型')} style={{ display: 'flex', flexWrap: 'wrap', gap: 8, marginBottom: 8 }}>
        {kOps.map((o) => (
          <Button key={o.kind} type={o.kind === kind ? 'primary' : 'default'} aria-pressed={o.kind === kind} onClick={() => choose(o.kind)}>
            {tx(o.labelKey, o.label)}
          </Button>
        ))}
      </div>
      <div data-testid="op-effect" style={{ marginBottom: 16, fontSize: 12, color: 'var(--frame-muted, #5E6C79)' }}>
        {tx(op.effectKey, op.effect)}
      </div>
      <Form layout="vertical" style={{ maxWidth: 560 }} onFinish={() => void submit()}>
        <WarehousePicker
          label={tx('inventoryOps.warehouse', '仓库')}
          isRequired
          value={form.warehouseId}
          onChange={(id) => setForm((f) => ({ ...f, warehouseId: id, shelfId: null }))}
        />
        <SkuPicker label="SKU" isRequired value={form.skuId} onChange={(id) => set('skuId', id)} />
        {moves ? (
          <>
            <ShelfPicker label={tx('inventoryOps.shelf', '库位(可选)')} warehouseId={form.warehouseId} value={form.shelfId} onChange={(id) => set('shelfId', id)} />
            {kind === 'transferOut' ? (
              <WarehousePicker label={tx('inventoryOps.targetWarehouse', '调入仓库')} placeholder={tx('inventoryOps.targetWarehousePlaceholder', '可选:调拨到的仓库')} value={form.targetWarehouseId} onChange={(id) => set('targetWarehouseId', id)} />
            ) : null}
            {box('quantity', tx('inventoryOps.quantity', '数量'), 1)}
          </>
        ) : null}
        {kind === 'receive' ? (
          <Form.Item>
            <Checkbox checked={form.toQc} onChange={(e) => set('toQc', e.target.checked)}>
              {tx('inventoryOps.toQc', '收货入待检(质检后再入可用)')}
            </Checkbox>
          </Form.Item>
        ) : null}
        {kind === 'qc' ? (
          <Form.Item label={tx('inventoryOps.qcResult', '质检结果')}>
            <Radio.Group value={form.result} onChange={(e) => set('result', e.target.value as OpForm['result'])}>
              <Radio value="pass">{tx('inventoryOps.qcPass', '合格(入可用)')}</Radio>
              <Radio value="reject">{tx('inventoryOps.qcReject', '不合格(入次品)')}</Radio>
            </Radio.Group>
          </Form.Item>
        ) : null}
        {kind === 'adjust' ? box('targetQuantity', tx('inventoryOps.targetQuantity', '目标可用数'), 0) : null}
        {kind === 'cost' ? (
          <>
            {box('purchaseUnitCost', tx('inventoryOps.purchaseUnitCost', '采购单价'), undefined)}
            {box('unitFee', tx('inventoryOps.unitFee', '单位费用'), undefined)}
            {box('landedCost', tx('inventoryOps.landedCost', '头程分摊'), undefined)}
            {box('unitCost', tx('inventoryOps.unitCost', '单位库存成本'), undefined)}
          </>
        ) : null}
        {box('reason', tx('inventoryOps.reason', '备注(可选)'))}
        <Button type="primary" htmlType="submit" loading={busy}>
          {tc('actions.submit', '提交')}
        </Button>
      </Form>
    </div>
  );
}
