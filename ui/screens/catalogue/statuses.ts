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

/** The 4 px left border and tint that mark a row's kind in the products list. */
export const kKindRowMark: Record<string, { border: string; tint?: string }> = {
  single: { border: 'var(--corvex-default-400, #9AA5B1)' },
  assembly: { border: 'var(--corvex-primary, #386B5A)', tint: 'var(--corvex-primary-50, rgba(56, 107, 90, 0.06))' },
  semi_finished: { border: 'var(--corvex-warning, #895E19)', tint: 'var(--corvex-warning-50, rgba(137, 94, 25, 0.07))' },
};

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
