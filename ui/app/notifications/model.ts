// Notifications, the upgrade check and the identity record: the rules, kept apart from the views.
export interface NotificationItem {
  id: string;
  title: string;
  body: string;
  createdAt: string;
  isRead: boolean;
  severity?: string;
  category?: string | null;
  type?: string | null;
  data?: Record<string, unknown> | null;
  // Who wrote it (a person's note to themselves); null or missing: the system.
  sender?: { id: string; name: string } | null;
}

// The name to show beside a notification a person wrote; null for the system's own.
export function senderName(n: Pick<NotificationItem, 'sender'>): string | null {
  const s = n.sender;
  if (!s || typeof s !== 'object') return null;
  const name = typeof s.name === 'string' ? s.name.trim() : '';
  if (name) return name;
  return typeof s.id === 'string' && s.id.trim() ? s.id.trim() : null;
}

export interface NotificationCategory {
  key: string;
  label: string;
  color: string;
  background: string;
}

// One entry per source of notifications in the suite.
export const kNotificationCategories: NotificationCategory[] = [
  { key: 'supply', label: '供应链', color: '#ca8a04', background: '#FEFCE8' },
  { key: 'system', label: '系统', color: '#2563eb', background: '#EFF6FF' },
  { key: 'ops', label: '运营', color: '#7c3aed', background: '#F5F3FF' },
  { key: 'finance', label: '财务', color: '#059669', background: '#ECFDF5' },
  { key: 'launcher', label: '启动器', color: '#475569', background: '#F1F5F9' },
];

export function isAlert(n: Pick<NotificationItem, 'severity'>): boolean {
  return n.severity === 'warning' || n.severity === 'critical';
}

export function categoryOf(
  n: Pick<NotificationItem, 'category' | 'type'>,
  table: NotificationCategory[] = kNotificationCategories,
): NotificationCategory | null {
  const by = (key: string | null | undefined) => (key ? table.find((c) => c.key === key) ?? null : null);
  return by(n.category) ?? by(n.type) ?? by(n.type ? n.type.split('.')[0] : null);
}

/** The counter text: "99+" above 99, nothing at 0. */
export function countText(n: number): string {
  if (!(n > 0)) return '';
  return n > 99 ? '99+' : String(Math.floor(n));
}

export type RelativeUnit = 'justNow' | 'minutes' | 'hours' | 'days';
/** Words a relative time is made of, in the active language (see useRelativeTime). */
export type RelativeFormat = (unit: RelativeUnit, count: number) => string;

const kRelativeZh: Record<RelativeUnit, string> = { justNow: '刚刚', minutes: ' 分钟前', hours: ' 小时前', days: ' 天前' };
export const formatRelativeZh: RelativeFormat = (unit, count) => (unit === 'justNow' ? kRelativeZh.justNow : count + kRelativeZh[unit]);

/** "刚刚" under a minute, then whole minutes, hours, days; nothing for a missing or unreadable time. */
export function relativeTime(iso: string | null | undefined, now: number = Date.now(), format: RelativeFormat = formatRelativeZh): string {
  if (!iso) return '';
  const at = Date.parse(iso);
  if (Number.isNaN(at)) return '';
  const diff = Math.max(0, now - at);
  const minutes = Math.floor(diff / 60_000);
  if (minutes < 1) return format('justNow', 0);
  if (minutes < 60) return format('minutes', minutes);
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return format('hours', hours);
  return format('days', Math.floor(hours / 24));
}

export const kMaxLiveList = 50;
export const kMaxSeenIds = 500;

/** A live notification goes on top; an older entry with the same id leaves; at most `max` kept. */
export function putOnTop(list: NotificationItem[], n: NotificationItem, max: number = kMaxLiveList): NotificationItem[] {
  return [n, ...list.filter((x) => x.id !== n.id)].slice(0, max);
}

/** Remembers ids already seen (oldest forgotten first), so a repeated delivery shows no second pop-up. */
export class SeenIds {
  private readonly ids = new Set<string>();
  constructor(private readonly max: number = kMaxSeenIds) {}

  /** True when the id is new (and records it). */
  add(id: string): boolean {
    if (this.ids.has(id)) return false;
    this.ids.add(id);
    while (this.ids.size > this.max) {
      const oldest = this.ids.values().next().value as string;
      this.ids.delete(oldest);
    }
    return true;
  }

  has(id: string): boolean {
    return this.ids.has(id);
  }

  get size(): number {
    return this.ids.size;
  }
}

export interface LiveEvent {
  kind: 'notification' | 'unread';
  notification?: NotificationItem;
  count?: number;
}

/** Reads one event text of the live stream; anything unreadable is null. */
export function parseLiveEvent(text: string): LiveEvent | null {
  let v: unknown;
  try {
    v = JSON.parse(text);
  } catch {
    return null;
  }
  if (!v || typeof v !== 'object') return null;
  const { kind, payload } = v as { kind?: unknown; payload?: unknown };
  if (kind === 'notification' && payload && typeof payload === 'object' && typeof (payload as { id?: unknown }).id === 'string') {
    return { kind, notification: payload as NotificationItem };
  }
  if (kind === 'unread' && payload && typeof payload === 'object') {
    const c = Number((payload as { count?: unknown }).count);
    if (Number.isFinite(c)) return { kind, count: c };
  }
  return null;
}

// ---- upgrade badge ------------------------------------------------------------------------------

export type UpgradeTier = 'uptodate' | 'optional' | 'recommended' | 'forced';

export interface ReleaseComponent {
  component: string;
  componentType?: string;
  version: string;
  minVersion?: string | null;
  enforcement?: string;
}

/** Major, minor, patch of a version text ("v1.4.2-beta" → [1, 4, 2]); unreadable parts count as 0. */
export function parseVersion(v: string | null | undefined): [number, number, number] {
  let s = v ?? '';
  const first = s.search(/\d/);
  s = first < 0 ? '' : s.slice(first);
  s = s.split(/[+-]/)[0];
  const parts = s.split('.');
  const num = (i: number) => {
    const n = parseInt(parts[i] ?? '', 10);
    return Number.isFinite(n) ? n : 0;
  };
  return [num(0), num(1), num(2)];
}

export function compareVersions(a: string | null | undefined, b: string | null | undefined): number {
  const x = parseVersion(a ?? '0.0.0');
  const y = parseVersion(b ?? '0.0.0');
  for (let i = 0; i < 3; i += 1) if (x[i] !== y[i]) return x[i] < y[i] ? -1 : 1;
  return 0;
}

export function upgradeTier(running: string | null | undefined, c: ReleaseComponent): UpgradeTier {
  if (running) {
    if (compareVersions(running, c.version) >= 0) return 'uptodate';
    if ((c.minVersion && compareVersions(running, c.minVersion) < 0) || c.enforcement === 'forced') return 'forced';
    if (c.enforcement === 'recommended') return 'recommended';
    return 'optional';
  }
  return c.enforcement === 'forced' ? 'forced' : 'optional';
}

export function componentFor(components: unknown, productId: string): ReleaseComponent | null {
  if (!Array.isArray(components)) return null;
  const c = components.find(
    (x) => x && typeof x === 'object' && (x as ReleaseComponent).component === productId && (x as ReleaseComponent).componentType !== 'service',
  );
  return (c as ReleaseComponent) ?? null;
}

export function upgradeLink(productId: string): string {
  return `corvex-launcher://product/${encodeURIComponent(productId)}?action=upgrade`;
}

// ---- user -----------------------------------------------------------------------------------------

export interface Identity {
  displayName?: string | null;
  email?: string | null;
  avatarUrl?: string | null;
}

export function displayNameOf(me: Identity | null, username: string | null | undefined, fallback = '用户'): string {
  if (me?.displayName) return me.displayName;
  if (username) return username;
  const email = me?.email ?? '';
  const at = email.indexOf('@');
  if (at > 0) return email.slice(0, at);
  return fallback;
}
