// Which business actions the signed-in colleague may take, from the scopes the server put into
// their token. One table maps every action a screen offers to the scope the server checks for it;
// screens hide or disable the buttons of actions that would only end in a 403.
import { useCallback } from 'react';
import { hasAnyScope } from '../auth/session';
import { useTokenVersion } from '../auth/useSession';

export const kPlatformAdminScope = 'platform:admin';

export const kActionScopes = {
  // products, packages and the catalogue dictionaries (categories, brands, tags, labels, consumables)
  'material.view': 'supply:material:read',
  'material.create': 'supply:material:write',
  'material.edit': 'supply:material:write',
  'material.delete': 'supply:material:write',
  'material.restore': 'supply:material:write',
  'material.bulkEdit': 'supply:material:write',
  'material.import': 'supply:material:write',
  'material.export': 'supply:material:read',
  'catalogue.edit': 'supply:material:write',
  // suppliers and their prices
  'supplier.edit': 'supply:purchase:write',
  // customers and invoice profiles
  'customer.edit': 'supply:purchase:write',
  'invoice.edit': 'supply:purchase:write',
  // purchasing
  'purchase.edit': 'supply:purchase:write',
  'purchase.approve': 'supply:purchase:approve',
  'purchase.act': 'supply:purchase:act',
  // warehouses, addresses, types, shelves; warehouse orders and stock-takings
  'warehouse.edit': 'supply:warehouse:write',
  'warehouse.setDefault': 'supply:warehouse:write',
  'warehouse.complete': 'supply:warehouse:approve',
  'warehouse.approve': 'supply:warehouse:approve',
  'warehouse.act': 'supply:warehouse:act',
  // wave picking: creating waves and moving them and their items on
  'wave.run': 'supply:warehouse:write',
  'warehouse.export': 'supply:warehouse:read',
  'warehouse.import': 'supply:warehouse:write',
  // inventory operations
  'inventory.edit': 'supply:inventory:write',
  'inventory.act': 'supply:inventory:act',
  // shipping
  'ship.edit': 'supply:ship:write',
  'ship.approve': 'supply:ship:approve',
  'ship.act': 'supply:ship:act',
  // 1688
  'alibaba.edit': 'supply:alibaba:write',
  'alibaba.act': 'supply:alibaba:act',
} as const satisfies Record<string, `supply:${string}:${'read' | 'write' | 'approve' | 'act'}`>;

export type PermissionAction = keyof typeof kActionScopes;

export function scopeOf(action: PermissionAction): string {
  return kActionScopes[action];
}

/** Whether the signed-in colleague may take the action (the platform administrator may take every one). */
export function can(action: PermissionAction): boolean {
  return hasAnyScope(kActionScopes[action], kPlatformAdminScope);
}

/** `can`, re-evaluated whenever the tokens change (sign-in, renewal, another enterprise). */
export function useCan(): (action: PermissionAction) => boolean {
  const version = useTokenVersion();
  return useCallback(
    (action: PermissionAction) => {
      void version;
      return can(action);
    },
    [version],
  );
}
