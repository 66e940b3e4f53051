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
