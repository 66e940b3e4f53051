// Kinds and states of catalogue records as data: label key, Chinese default, chip colour, and what a
// row in that state allows.
import type { StatusTable } from '../../core/components/StatusChip';

export const kMaterialNs = 'supply-material';

/** Material kinds. `package` is offered by the full editor only (carton products). */
export const kMaterialKinds: StatusTable = {
  single: { labelKey: 'localProduct.kind.single', label: '主品', colour: 'default' },
  assembly: { labelKey: 'localProduct.kind.assembly', label: '组合品', colour: 'primary' },
  semi_finished: { labelKey: 'localProduct.kind.semi_finished', label: '辅料', colour: 'warning' },
  package: { labelKey: 'localProduct.kind.package', label: '箱子产品', colour: 'info' },
};

export const kQuickKinds = ['single', 'assembly', 'semi_finished'] as const;
export const kEditorKinds = ['single', 'assembly', 'semi_finished', 'package'] as const;

/** Product state: a soft-deleted product is shown red and offers only 恢复. */
export const kProductStates: StatusTable = {
  active: { labelKey: 'localProduct.status.active', label: '活跃', colour: 'success' },
  deleted: { labelKey: 'localProduct.status.deleted', label: '已删除', colour: 'danger' },
};

export type ProductAction = 'openPurchaseUrl' | 'detail' | 'edit' | 'quickEdit' | 'delete' | 'restore' | 'tags';

export const kProductStateActions: Record<'active' | 'deleted', readonly ProductAction[]> = {
  active: ['openPurchaseUrl', 'detail', 'edit', 'quickEdit', 'delete', 'tags'],
  deleted: ['restore'],
};

export function productState(p: { deletedAt?: string | null }): 'active' | 'deleted' {
  return p.deletedAt ? 'deleted' : 'active';
}

export function productAllows(p: { deletedAt?: string | null }, action: ProductAction): boolean {
  return kProductStateActions[productState(p)].includes(action);
}

/** A stock row counts as overseas by its warehouse type or its stock kind; all others are local. */
export function isOverseasStock(row: { warehouseType?: string; ftype?: string }): boolean {
  return row.warehouseType === 'oversea' || row.ftype === 'oversea_usable';
}

/** Kinds of product labels (产品标签); any other kind shows its raw value. */
export const kMarkKinds: StatusTable = {
  sticker: { labelKey: 'mark.kind.sticker', label: '贴纸', colour: 'primary' },
  fnsku_label: { labelKey: 'mark.kind.fnsku_label', label: 'FNSKU 标签', colour: 'info' },
  inner_box: { labelKey: 'mark.kind.inner_box', label: '内盒标', colour: 'processing' },
  outer_box: { labelKey: 'mark.kind.outer_box', label: '外箱标', colour: 'warning' },
  manual: { labelKey: 'mark.kind.manual', label: '手册/公告', colour: 'default' },
};
export const kDefaultMarkKind = 'sticker';

/** A label's own status is shown raw; `active` in green. */
export const kMarkStatuses: StatusTable = {
  active: { label: 'active', colour: 'success' },
};

/** A consumable's active flag: 启用 (green) or 停用. */
export const kConsumableStates: StatusTable = {
  enabled: { labelKey: 'consumable.status.enabled', label: '启用', colour: 'success' },
  disabled: { labelKey: 'consumable.status.disabled', label: '停用', colour: 'default' },
};
