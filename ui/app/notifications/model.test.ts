import { describe, expect, it } from 'vitest';
import {
  categoryOf,
  compareVersions,
  componentFor,
  countText,
  displayNameOf,
  parseLiveEvent,
  parseVersion,
  putOnTop,
  relativeTime,
  SeenIds,
  senderName,
  upgradeLink,
  upgradeTier,
  type NotificationItem,
} from './model';

const now = Date.parse('2026-05-01T12:00:00Z');
const ago = (ms: number) => new Date(now - ms).toISOString();

describe('relative time', () => {
  it.each([
    [undefined, ''],
    ['not a date', ''],
    [ago(59_999), '刚刚'],
    [ago(60_000), '1 分钟前'],
    [ago(59 * 60_000 + 59_000), '59 分钟前'],
    [ago(60 * 60_000), '1 小时前'],
    [ago(23 * 3600_000 + 3599_000), '23 小时前'],
    [ago(24 * 3600_000), '1 天前'],
    [ago(49 * 3600_000), '2 天前'],
  ])('%s → %s', (iso, want) => expect(relativeTime(iso, now)).toBe(want));
});

describe('counters and categories', () => {
  it.each([
    [0, ''],
    [1, '1'],
    [99, '99'],
    [100, '99+'],
    [150, '99+'],
  ])('count %i shows %j', (n, want) => expect(countText(n)).toBe(want));

  it('takes the category, else the type, else the part of the type before the first dot', () => {
    expect(categoryOf({ category: 'system', type: 'supply.stock' })?.label).toBe('系统');
    expect(categoryOf({ category: null, type: 'supply.stock' })?.label).toBe('供应链');
    expect(categoryOf({ category: 'nope', type: 'system' })?.key).toBe('system');
    expect(categoryOf({ category: '', type: 'other.x' })).toBeNull();
  });
});

describe('live list', () => {
  const n = (id: string): NotificationItem => ({ id, title: id, body: '', createdAt: '', isRead: false });

  it('puts a live notification on top, replaces an older copy, keeps at most 50', () => {
    let list = Array.from({ length: 50 }, (_, i) => n(`o${i}`));
    list = putOnTop(list, n('o7'));
    expect(list[0].id).toBe('o7');
    expect(list.filter((x) => x.id === 'o7')).toHaveLength(1);
    expect(list).toHaveLength(50);
    list = putOnTop(list, n('new'));
    expect(list).toHaveLength(50);
    expect(list.at(-1)!.id).toBe('o48');
  });

  it('remembers at most 500 ids, forgetting the oldest', () => {
    const seen = new SeenIds(500);
    expect(seen.add('a')).toBe(true);
    expect(seen.add('a')).toBe(false);
    for (let i = 0; i < 500; i += 1) seen.add(`x${i}`);
    expect(seen.size).toBe(500);
    expect(seen.has('a')).toBe(false);
    expect(seen.add('a')).toBe(true);
  });

  it('reads stream events; anything else is ignored', () => {
    expect(parseLiveEvent('{"kind":"unread","payload":{"count":3}}')).toEqual({ kind: 'unread', count: 3 });
    expect(parseLiveEvent('{"kind":"notification","payload":{"id":"n1","title":"t"}}')?.notification?.id).toBe('n1');
    for (const bad of ['', 'x', '{"kind":"other"}', '{"kind":"notification","payload":{}}', '{"kind":"unread","payload":{"count":"x"}}', 'null']) {
      expect(parseLiveEvent(bad)).toBeNull();
    }
  });
});

describe('upgrade', () => {
  it.each([
    ['v1.4.2-beta', [1, 4, 2]],
    ['1.4.2+build.7', [1, 4, 2]],
    ['release-2.0', [2, 0, 0]],
    ['1.x.3', [1, 0, 3]],
    ['', [0, 0, 0]],
    [null, [0, 0, 0]],
  ])('version %j reads as %j', (v, want) => expect(parseVersion(v)).toEqual(want));

  it('v1.4.2-beta is up to date with a release 1.4.2', () => {
    expect(compareVersions('v1.4.2-beta', '1.4.2')).toBe(0);
    expect(upgradeTier('v1.4.2-beta', { component: 'supply', version: '1.4.2', enforcement: 'forced' })).toBe('uptodate');
    expect(compareVersions('1.10.0', '1.9.9')).toBe(1);
  });

  it.each([
    ['1.4.9', { minVersion: '1.5.0', enforcement: 'optional' }, 'forced'],
    ['1.5.0', { minVersion: '1.5.0', enforcement: 'optional' }, 'optional'],
    ['1.5.0', { enforcement: 'forced' }, 'forced'],
    ['1.5.0', { enforcement: 'recommended' }, 'recommended'],
    ['1.6.0', { enforcement: 'forced' }, 'uptodate'],
    [null, { minVersion: '1.5.0', enforcement: 'recommended' }, 'optional'],
    [null, { enforcement: 'forced' }, 'forced'],
  ])('running %s against 1.6.0 %j → %s', (running, extra, want) => {
    expect(upgradeTier(running, { component: 'supply', version: '1.6.0', ...extra })).toBe(want);
  });

  it('takes the first non-service component of this product; builds the launcher link', () => {
    const list = [
      { component: 'supply', componentType: 'service', version: '9.0.0' },
      { component: 'supply', componentType: 'app', version: '1.2.0' },
    ];
    expect(componentFor(list, 'supply')?.version).toBe('1.2.0');
    expect(componentFor([{ component: 'ops', version: '1' }], 'supply')).toBeNull();
    expect(componentFor(undefined, 'supply')).toBeNull();
    expect(upgradeLink('supply')).toBe('corvex-launcher://product/supply?action=upgrade');
  });
});

describe('display name', () => {
  it('prefers the server name, then the user name, then the mail box, then 用户', () => {
    expect(displayNameOf({ displayName: '张三', email: 'z@x' }, 'zs')).toBe('张三');
    expect(displayNameOf({ displayName: '', email: 'z@x' }, 'zs')).toBe('zs');
    expect(displayNameOf({ email: 'wang@corp.cn' }, null)).toBe('wang');
    expect(displayNameOf(null, null)).toBe('用户');
  });
});

describe('sender', () => {
  it.each([
    [{ sender: { id: 'u1', name: ' 张三 ' } }, '张三'],
    [{ sender: { id: 'u1', name: '' } }, 'u1'],
    [{ sender: null }, null],
    [{}, null],
    [{ sender: 'u1' as unknown as NotificationItem['sender'] }, null],
    [{ sender: { id: '', name: '  ' } }, null],
  ])('%j names %j', (n, expected) => {
    expect(senderName(n)).toBe(expected);
  });
});
