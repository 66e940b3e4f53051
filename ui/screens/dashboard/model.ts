// The dashboard as data: how fresh a synchronised source is, which figure cards each section holds
// and where they lead, the trend charts and the quick links. The screen only draws these.
import type { Overview, SyncedAt } from './types';

export const kDashboardNs = 'supply-dashboard';

const kMinuteMs = 60_000;
const kHourMs = 60 * kMinuteMs;
const kDayMs = 24 * kHourMs;

/** Chip colours of the freshness rule (and of figure cards that call for attention). */
export type Tone = 'green' | 'amber' | 'red';

export interface Freshness {
  /** Text key under `fresh.` and the whole number it is filled with. */
  key: 'never' | 'now' | 'minutes' | 'hours' | 'days';
  n: number;
  tone: Tone;
}

/** Milliseconds since the epoch of a synchronisation time (a number, a numeric text or an ISO text). */
export function syncedAtMs(at: SyncedAt): number | null {
  if (at == null || at === '') return null;
  if (typeof at === 'number') return Number.isFinite(at) ? at : null;
  const text = at.trim();
  const ms = /^\d+$/.test(text) ? Number(text) : Date.parse(text);
  return Number.isFinite(ms) ? ms : null;
}

/** How long ago a source was synchronised, in whole units rounded down, and the chip's colour. */
export function freshness(at: SyncedAt, now: number): Freshness {
  const ms = syncedAtMs(at);
  if (ms == null) return { key: 'never', n: 0, tone: 'red' };
  // A clock a little ahead of ours is "just now", not a negative age.
  const age = Math.max(0, now - ms);
  const tone: Tone = age < kDayMs ? 'green' : age < 3 * kDayMs ? 'amber' : 'red';
  if (age < kMinuteMs) return { key: 'now', n: 0, tone };
  if (age < kHourMs) return { key: 'minutes', n: Math.floor(age / kMinuteMs), tone };
  if (age < kDayMs) return { key: 'hours', n: Math.floor(age / kHourMs), tone };
  return { key: 'days', n: Math.floor(age / kDayMs), tone };
}

export interface FigureCard {
  key: string;
  label: string;
  value: (o: Overview) => number | null | undefined;
  path: string;
  /** Shown as "¥" + whole yuan instead of a count. */
  amount?: boolean;
  tone?: Exclude<Tone, 'green'>;
}

export interface Section {
  key: string;
  title: string;
  cards: FigureCard[];
}

export const kSections: Section[] = [
  {
    key: 'purchase',
    title: '采购',
    cards: [
      { key: 'pendingApproval', label: '待审批采购单', value: (o) => o.kpi?.purchase?.pendingApproval, path: '/purchase-orders', tone: 'amber' },
      { key: 'inTransit', label: '在途采购单', value: (o) => o.kpi?.purchase?.inTransit, path: '/purchase-orders' },
      { key: 'paymentPending', label: '付款待审核', value: (o) => o.kpi?.purchase?.paymentPending, path: '/purchase/finance', tone: 'amber' },
      { key: 'monthAmount', label: '近30天采购金额', value: (o) => o.kpi?.purchase?.monthAmount, path: '/purchase/report/summary', amount: true },
    ],
  },
  {
    key: 'inventory',
    title: '库存',
    cards: [
      { key: 'outOfStock', label: '缺货', value: (o) => o.kpi?.inventory?.alerts?.outOfStock, path: '/inventory/alerts', tone: 'red' },
      { key: 'lowStock', label: '低库存', value: (o) => o.kpi?.inventory?.alerts?.lowStock, path: '/inventory/alerts', tone: 'amber' },
      { key: 'overstock', label: '积压', value: (o) => o.kpi?.inventory?.alerts?.overstock, path: '/inventory/alerts' },
      { key: 'stockValue', label: '库存货值', value: (o) => o.kpi?.inventory?.stockValue, path: '/inventory/current', amount: true },
      { key: 'inboundPending', label: '待入库单', value: (o) => o.kpi?.inventory?.inboundPending, path: '/warehouse/inbound' },
      { key: 'outboundPending', label: '待出库单', value: (o) => o.kpi?.inventory?.outboundPending, path: '/warehouse/outbound' },
    ],
  },
  {
    key: 'shipping',
    title: '发货',
    cards: [
      { key: 'pendingShip', label: '待发货单', value: (o) => o.kpi?.shipping?.pendingShip, path: '/ship/forms', tone: 'amber' },
      { key: 'inTransitFreight', label: '在途货件', value: (o) => o.kpi?.shipping?.inTransitFreight, path: '/fba-inbound' },
    ],
  },
  {
    key: 'alibabaFba',
    title: '1688 / FBA',
    cards: [
      { key: 'alibabaPendingOrders', label: '1688 待处理订单', value: (o) => o.kpi?.alibabaFba?.alibabaPendingOrders, path: '/alibaba/orders', tone: 'amber' },
      { key: 'alibabaPendingSettlement', label: '1688 待结算', value: (o) => o.kpi?.alibabaFba?.alibabaPendingSettlement, path: '/alibaba/settlements', tone: 'amber' },
      { key: 'fbaInStock', label: 'FBA 在库(件)', value: (o) => o.kpi?.alibabaFba?.fbaInStock, path: '/inventory/fba' },
      { key: 'fbaInboundPending', label: 'FBA 待入库货件', value: (o) => o.kpi?.alibabaFba?.fbaInboundPending, path: '/fba-inbound' },
    ],
  },
];

export interface TrendDef {
  key: keyof Overview['trends'];
  label: string;
  kind: 'area' | 'line';
  color: string;
  integer?: boolean;
  amount?: boolean;
}

export const kTrends: TrendDef[] = [
  { key: 'purchaseAmount', label: '采购金额', kind: 'area', color: '#10B981', amount: true },
  { key: 'shipmentCount', label: '发货单数', kind: 'line', color: '#3B82F6', integer: true },
  { key: 'stockValue', label: '库存入库价值', kind: 'area', color: '#F59E0B', amount: true },
];

export const kQuickLinks: { key: string; label: string; path: string }[] = [
  { key: 'purchaseOrders', label: '采购订单', path: '/purchase-orders' },
  { key: 'inventoryAlerts', label: '库存预警', path: '/inventory/alerts' },
  { key: 'shipForms', label: '发货单', path: '/ship/forms' },
  { key: 'fbaInbound', label: 'FBA 头程', path: '/fba-inbound' },
  { key: 'alibabaOrders', label: '1688 订单', path: '/alibaba/orders' },
  { key: 'replenishment', label: '补货看板', path: '/replenishment' },
];

/** How many entries of each alert list the dashboard shows; the figure cards carry the totals. */
export const kAlertListSize = 5;
