import { act, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { clearLocalTokens, resetSessionForTests, storeTokens, type TokenRecord } from '../auth/session';
import { jwt } from './testing/fakeShell';
import { CanButton } from './components/CanButton';
import { can, kActionScopes, type PermissionAction } from './permissions';

function signInWith(scopes: string[]): void {
  const rec: TokenRecord = {
    accessToken: jwt({ sub: 'u1', scopes }),
    refreshToken: 'rt',
    idToken: '',
    expiresAt: Date.now() + 3600_000,
    orgId: 'o1',
    scopes,
  };
  storeTokens(rec, null, false);
}

const kReader = ['launcher:supply:read', 'supply:material:read', 'supply:warehouse:read', 'supply:inventory:read'];
const kBuyer = [...kReader, 'supply:material:write', 'supply:purchase:read', 'supply:purchase:write'];

beforeEach(() => resetSessionForTests());
afterEach(() => resetSessionForTests());

describe('the action table', () => {
  it('maps every action to a business scope the server knows', () => {
    const areas = ['material', 'purchase', 'warehouse', 'inventory', 'ship', 'alibaba'];
    for (const [action, scope] of Object.entries(kActionScopes)) {
      const [prefix, area, verb] = scope.split(':');
      expect(prefix, action).toBe('supply');
      expect(areas, action).toContain(area);
      expect(['read', 'write', 'approve', 'act'], action).toContain(verb);
    }
  });

  it.each<[string, string[], PermissionAction, boolean]>([
    ['reader', kReader, 'material.view', true],
    ['reader', kReader, 'material.create', false],
    ['reader', kReader, 'warehouse.edit', false],
    ['buyer', kBuyer, 'material.create', true],
    ['buyer', kBuyer, 'purchase.approve', false],
    ['buyer', kBuyer, 'inventory.act', false],
    ['platform administrator', ['platform:admin'], 'purchase.approve', true],
    ['no scopes', [], 'material.view', false],
  ])('%s: %s → %s', (_who, scopes, action, allowed) => {
    signInWith(scopes);
    expect(can(action)).toBe(allowed);
  });

  it('allows nothing when signed out', () => {
    signInWith(kBuyer);
    clearLocalTokens();
    expect(can('material.view')).toBe(false);
  });
});

describe('CanButton', () => {
  it('hides, disables with a hint, or shows, and follows a change of tokens', () => {
    signInWith(kReader);
    render(
      <>
        <CanButton action="material.create" whenDenied="hide">新建 SKU</CanButton>
        <CanButton action="material.delete">删除记录</CanButton>
      </>,
    );
    expect(screen.queryByRole('button', { name: '新建 SKU' })).toBeNull();
    expect((screen.getByRole('button', { name: '删除记录' }) as HTMLButtonElement).disabled).toBe(true);
    expect(document.querySelector('[data-permission-denied="material.delete"]')).not.toBeNull();
    act(() => signInWith(kBuyer));
    expect((screen.getByRole('button', { name: '新建 SKU' }) as HTMLButtonElement).disabled).toBe(false);
    expect((screen.getByRole('button', { name: '删除记录' }) as HTMLButtonElement).disabled).toBe(false);
  });
});
