// Warehouse types, address kinds, shelf kinds and the active flag as data: value → label key,
// Chinese default and chip colour. Values outside a table show verbatim.
import type { StatusTable } from '../../core/components/StatusChip';

export const kWarehouseNs = 'supply-warehouse';

export const kWarehouseTypes: StatusTable = {
  local: { labelKey: 'warehouse.type.local', label: '本地仓', colour: 'primary' },
  fba: { labelKey: 'warehouse.type.fba', label: 'FBA 仓', colour: 'warning' },
  overseas: { labelKey: 'warehouse.type.overseas', label: '海外仓', colour: 'info' },
  transit: { labelKey: 'warehouse.type.transit', label: '中转仓', colour: 'processing' },
  third_party: { labelKey: 'warehouse.type.third_party', label: '第三方仓', colour: 'default' },
};
export const kDefaultWarehouseType = 'local';

export const kAddressKinds: StatusTable = {
  ship_from: { labelKey: 'address.kind.ship_from', label: '发货地址', colour: 'primary' },
  ship_to: { labelKey: 'address.kind.ship_to', label: '收货地址', colour: 'info' },
  return: { labelKey: 'address.kind.return', label: '退货地址', colour: 'warning' },
};
export const kDefaultAddressKind = 'ship_from';

export const kShelfKinds: StatusTable = {
  storage: { labelKey: 'shelf.kind.storage', label: '存储位', colour: 'primary' },
  picking: { labelKey: 'shelf.kind.picking', label: '拣货位', colour: 'info' },
  receiving: { labelKey: 'shelf.kind.receiving', label: '收货位', colour: 'processing' },
  staging: { labelKey: 'shelf.kind.staging', label: '暂存位', colour: 'warning' },
  defective: { labelKey: 'shelf.kind.defective', label: '次品位', colour: 'danger' },
};
export const kDefaultShelfKind = 'storage';

/** The active flag shown as a chip: 启用 (success) or 停用 (neutral). */
export const kActiveStates: StatusTable = {
  enabled: { labelKey: 'common.enabled', label: '启用', colour: 'success' },
  disabled: { labelKey: 'common.disabled', label: '停用', colour: 'default' },
};
export const activeState = (isActive: boolean | null | undefined): string => (isActive === false ? 'disabled' : 'enabled');

/** Options of a select built from a table, in the table's order. */
export function optionsOf(table: StatusTable, t: (key: string, def: string) => string): { value: string; label: string }[] {
  return Object.entries(table).map(([value, d]) => ({ value, label: d.labelKey ? t(d.labelKey, d.label) : d.label }));
}

export const kOrderStatuses: StatusTable = {
  draft: { labelKey: 'order.status.draft', label: '草稿', colour: 'default' },
  pending: { labelKey: 'order.status.pending', label: '待审', colour: 'warning' },
  approved: { labelKey: 'order.status.approved', label: '已审', colour: 'primary' },
  completed: { labelKey: 'order.status.completed', label: '已完成', colour: 'success' },
  cancelled: { labelKey: 'order.status.cancelled', label: '已取消', colour: 'danger' },
};

export const kTakingStatuses: StatusTable = {
  draft: { labelKey: 'stockTaking.status.draft', label: '草稿', colour: 'default' },
  counting: { labelKey: 'stockTaking.status.counting', label: '盘点中', colour: 'warning' },
  reviewing: { labelKey: 'stockTaking.status.reviewing', label: '复核中', colour: 'primary' },
  completed: { labelKey: 'stockTaking.status.completed', label: '已完成', colour: 'success' },
  cancelled: { labelKey: 'stockTaking.status.cancelled', label: '已取消', colour: 'danger' },
};

export const kTakingScopes: StatusTable = {
  full: { labelKey: 'stockTaking.scope.full', label: '全仓', colour: 'primary' },
  shelf: { labelKey: 'stockTaking.scope.shelf', label: '按库位', colour: 'info' },
  sku_subset: { labelKey: 'stockTaking.scope.sku_subset', label: '指定 SKU', colour: 'processing' },
};
