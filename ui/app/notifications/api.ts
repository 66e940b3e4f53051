// Named operations of the notification, identity and release services.
import { getAccessToken } from '../../auth/session';
import { apiRequest } from '../../core/api';
import { serverBase } from '../../core/config';
import type { Identity, NotificationItem } from './model';

export interface NotificationList {
  data: NotificationItem[];
  total: number;
  unread: number;
}

export async function listNotifications(opts: { category?: string; unreadOnly?: boolean; limit?: number } = {}): Promise<NotificationList> {
  const q = new URLSearchParams();
  if (opts.category) q.set('category', opts.category);
  if (opts.unreadOnly) q.set('unread', 'true');
  q.set('limit', String(opts.limit ?? 20));
  const r = await apiRequest<Partial<NotificationList> | null>(`/notifications?${q.toString()}`);
  return {
    data: Array.isArray(r?.data) ? r!.data : [],
    total: Number(r?.total) || 0,
    unread: Number(r?.unread) || 0,
  };
}

export async function unreadCount(): Promise<number> {
  const r = await apiRequest<unknown>('/notifications/unread-count');
  if (typeof r === 'number') return r;
  if (r && typeof r === 'object') return Number((r as { count?: unknown }).count) || 0;
  return 0;
}

export const markRead = (id: string) => apiRequest<void>(`/notifications/${encodeURIComponent(id)}/read`, { method: 'PATCH' });
export const markAllRead = () => apiRequest<void>('/notifications/read-all', { method: 'POST' });
export const deleteNotification = (id: string) => apiRequest<void>(`/notifications/${encodeURIComponent(id)}`, { method: 'DELETE' });
export const clearNotifications = () => apiRequest<void>('/notifications/clear', { method: 'DELETE' });

export function streamUrl(token: string | null): string {
  const base = serverBase() + '/api/v1/notifications/stream';
  return token ? `${base}?access_token=${encodeURIComponent(token)}` : base;
}

export const fetchMe = () => apiRequest<Identity>('/users/me');

export const setPresetAvatar = (presetUrl: string) =>
  apiRequest<{ avatarUrl: string }>('/users/me/avatar/preset', { method: 'POST', body: JSON.stringify({ presetUrl }) });

export function uploadAvatar(file: Blob): Promise<{ avatarUrl: string }> {
  const form = new FormData();
  form.append('file', file, 'avatar.png');
  return apiRequest<{ avatarUrl: string }>('/users/me/avatar', { method: 'POST', body: form });
}

export interface AvatarGallery {
  people: string[];
  abstract: string[];
}

export async function fetchAvatarGallery(): Promise<AvatarGallery> {
  const r = await apiRequest<Partial<AvatarGallery>>('/avatars/presets');
  const list = (v: unknown) => (Array.isArray(v) ? v.filter((x): x is string => typeof x === 'string') : []);
  return { people: list(r?.people), abstract: list(r?.abstract) };
}

/** The release train, outside the request layer: only the bearer header, no enterprise. */
export async function fetchReleaseTrain(): Promise<{ train?: string; components?: unknown }> {
  const token = getAccessToken();
  if (!token) throw new Error('no token');
  const res = await fetch(serverBase() + '/api/v1/platform/release-train/current?channel=stable', {
    headers: { Authorization: `Bearer ${token}` },
  });
  if (!res.ok) throw new Error(`release-train ${res.status}`);
  return (await res.json()) as { train?: string; components?: unknown };
}
