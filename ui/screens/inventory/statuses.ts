// The inventory area's value tables: the seven operations, the stock record change types, and the
// chip colours of alert types, alert states and restock urgency. Values outside a table show verbatim.
import type { StatusTable } from '../../core/components/StatusChip';
import type { OpKind } from './types';

export { kWarehouseNs as kInventoryNs } from '../warehouse/statuses';

export interface OpDef {
  kind: OpKind;
  /** Path after "/supply/inventory/". */
  path: string;
  labelKey: string;
  label: string;
  effectKey: string;
  effect: string;
}

/** In the order of the buttons; the first is the default. */
export const kOps: OpDef[] = [
  { kind: 'receive', path: 'receive', labelKey: 'inventoryOps.kind.receive', label: '收货入库', effectKey: 'inventoryOps.effect.receive', effect: '可用 +q,可选入待检' },
  { kind: 'qc', path: 'qc', labelKey: 'inventoryOps.kind.qc', label: '质检', effectKey: 'inventoryOps.effect.qc', effect: '待检 → 可用/次品' },
  { kind: 'defective', path: 'defective-to-available', labelKey: 'inventoryOps.kind.defective', label: '次品转可用', effectKey: 'inventoryOps.effect.defective', effect: '次品 → 可用' },
  { kind: 'transferOut', path: 'transfer-out', labelKey: 'inventoryOps.kind.transferOut', label: '调拨出库', effectKey: 'inventoryOps.effect.transferOut', effect: '可用 → 调拨在途' },
  { kind: 'transferIn', path: 'transfer-in', labelKey: 'inventoryOps.kind.transferIn', label: '调拨入库', effectKey: 'inventoryOps.effect.transferIn', effect: '调拨在途 → 可用' },
  { kind: 'adjust', path: 'adjust', labelKey: 'inventoryOps.kind.adjust', label: '调整单', effectKey: 'inventoryOps.effect.adjust', effect: '设定目标可用数' },
  { kind: 'cost', path: 'cost', labelKey: 'inventoryOps.kind.cost', label: '成本补录', effectKey: 'inventoryOps.effect.cost', effect: '采购单价/费用/头程/单位成本' },
];

export const opOf = (kind: OpKind): OpDef => kOps.find((o) => o.kind === kind) ?? kOps[0];

/** Change types of stock records; the first seven are offered by the records filter. */
export const kChangeTypes: StatusTable = {
  inbound: { labelKey: 'inventoryRecord.changeType.inbound', label: '入库', colour: 'success' },
  outbound: { labelKey: 'inventoryRecord.changeType.outbound', label: '出库', colour: 'warning' },
  transfer_in: { labelKey: 'inventoryRecord.changeType.transfer_in', label: '调入', colour: 'primary' },
  transfer_out: { labelKey: 'inventoryRecord.changeType.transfer_out', label: '调出', colour: 'info' },
  taking_gain: { labelKey: 'inventoryRecord.changeType.taking_gain', label: '盘盈', colour: 'success' },
  taking_loss: { labelKey: 'inventoryRecord.changeType.taking_loss', label: '盘亏', colour: 'danger' },
  adjust: { labelKey: 'inventoryRecord.changeType.adjust', label: '调整', colour: 'default' },
  lock: { labelKey: 'inventoryRecord.changeType.lock', label: '锁定', colour: 'default' },
  unlock: { labelKey: 'inventoryRecord.changeType.unlock', label: '解锁', colour: 'default' },
  purchase_receive: { labelKey: 'inventoryRecord.changeType.purchase_receive', label: '采购入库', colour: 'success' },
  purchase_return: { labelKey: 'inventoryRecord.changeType.purchase_return', label: '采购退货', colour: 'warning' },
};
export const kChangeTypeFilter = ['inbound', 'outbound', 'transfer_in', 'transfer_out', 'taking_gain', 'taking_loss', 'adjust'];

// These chips show the raw value; only the colour comes from the table.
export const kAlertTypes: StatusTable = {
  out_of_stock: { label: 'out_of_stock', colour: 'danger' },
  low_stock: { label: 'low_stock', colour: 'warning' },
};
export const kAlertStates: StatusTable = {
  pending: { label: 'pending', colour: 'warning' },
};
export const kUrgency: StatusTable = {
  high: { label: 'high', colour: 'danger' },
  medium: { label: 'medium', colour: 'warning' },
};
