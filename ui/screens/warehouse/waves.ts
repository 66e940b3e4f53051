// Wave picking: what a wave and its items look like, their statuses as data, the calls of the
// screen and the rules it applies before and after them. The server owns the stage order, the
// slots and the counters; these are only shown.
import { apiFetch } from '../../core/api';
import type { StatusTable } from '../../core/components/StatusChip';

export interface WaveItem {
  id: string;
  skuId: string;
  sku?: string | null;
  skuName?: string | null;
  quantity: number;
  status: string;
  pickedQty?: number | null;
  sortedQty?: number | null;
  verifiedQty?: number | null;
  shippedQty?: number | null;
  slotNo?: number | null;
}

export interface Wave {
  id: string;
  waveNo: string;
  status: string;
  warehouseId?: string;
  warehouseName?: string;
  totalItems?: number | null;
  pickedItems?: number | null;
  sortedItems?: number | null;
  verifiedItems?: number | null;
  shippedItems?: number | null;
  items?: WaveItem[] | null;
}

export type WaveStep = 'pick' | 'sort' | 'verify' | 'weigh';

// Fixed Chinese labels: this screen has no translation keys.
export const kWaveStatuses: StatusTable = {
  draft: { label: '待开始', colour: 'default' },
  picking: { label: '拣货中', colour: 'processing' },
  sorting: { label: '二次分拣', colour: 'info' },
  verifying: { label: '扫描验货', colour: 'warning' },
  shipping: { label: '称重发货', colour: 'primary' },
  completed: { label: '已完成', colour: 'success' },
};

export const kWaveItemStatuses: StatusTable = {
  pending: { label: '待拣', colour: 'default' },
  picked: { label: '已拣', colour: 'processing' },
  sorted: { label: '已分拣', colour: 'info' },
  verified: { label: '已验货', colour: 'warning' },
  shipped: { label: '已发货', colour: 'success' },
};

/** The one step an item status offers: its button text and the action sent. */
export const kItemSteps: Record<string, { label: string; action: WaveStep }> = {
  pending: { label: '拣货', action: 'pick' },
  picked: { label: '分拣', action: 'sort' },
  sorted: { label: '验货', action: 'verify' },
  verified: { label: '称重', action: 'weigh' },
};

export const canStart = (w: Wave) => w.status === 'draft';
export const canAdvance = (w: Wave) => w.status !== 'draft' && w.status !== 'completed';

/** The quantity typed in the create panel as sent: a value that is not a number, or 0, counts as 1. */
export function quantityOf(typed: string): number {
  const n = Number(typed.trim());
  return typed.trim() === '' || !Number.isFinite(n) || n === 0 ? 1 : n;
}

/** What the items table shows for an item's product: code and name when the server joined them, else the id. */
export function skuText(item: WaveItem): string {
  if (!item.sku) return item.skuId;
  return item.skuName ? `${item.sku} — ${item.skuName}` : item.sku;
}

/** The text of a failed call: the reply's `message`, else "<fallback>: <status>" (a reply that is not JSON has no message). */
export async function failureText(res: Response, fallback: string): Promise<string> {
  try {
    const body: unknown = await res.json();
    if (body && typeof body === 'object' && 'message' in body) {
      const m = (body as { message?: unknown }).message;
      if (typeof m === 'string' && m.trim()) return m;
    }
  } catch {
    // not JSON: no message
  }
  return `${fallback}: ${res.status}`;
}

const seg = encodeURIComponent;
const post = (body: unknown): RequestInit => ({ method: 'POST', body: JSON.stringify(body) });

export const waveApi = {
  list: () => apiFetch('/supply/wave'),
  create: (warehouseId: string, skuId: string, quantity: number) => apiFetch('/supply/wave', post({ warehouseId, items: [{ skuId, quantity }] })),
  start: (id: string) => apiFetch(`/supply/wave/${seg(id)}/start`, post({})),
  advance: (id: string) => apiFetch(`/supply/wave/${seg(id)}/advance`, post({})),
  step: (id: string, itemId: string, action: WaveStep) => apiFetch(`/supply/wave/${seg(id)}/items/${seg(itemId)}`, post({ action })),
};
