// The overview reply of GET "/supply/overview", as the dashboard reads it. Every figure is the
// server's; the screen formats and links them.
import type { Point } from '../../core/charts/options';

/** Milliseconds since the epoch (or an ISO text) of the last synchronisation; none when never. */
export type SyncedAt = number | string | null | undefined;

export interface OverviewAlerts {
  lowStock: { sku: string; skuId?: string; warehouseName?: string; currentStock: number; threshold: number }[];
  pendingPo: { id: string; orderNo: string; supplierName?: string; totalAmount: number; currencyCode?: string }[];
  pendingShip: { id: string; shipNo: string; createdAt?: string }[];
}

export interface Overview {
  sync: {
    alibaba: { lastSyncedAt: SyncedAt; credentialCount: number };
    fba: { lastSyncedAt: SyncedAt; shopCount: number; mode?: string };
  };
  kpi: {
    purchase: { pendingApproval: number; inTransit: number; paymentPending: number; monthAmount: number; monthForeignOrders?: number };
    inventory: {
      alerts: { outOfStock: number; lowStock: number; overstock: number };
      stockValue: number;
      inboundPending: number;
      outboundPending: number;
    };
    shipping: { pendingShip: number; inTransitFreight: number };
    alibabaFba: { alibabaPendingOrders: number; alibabaPendingSettlement: number; fbaInStock: number; fbaInboundPending: number };
  };
  trends: { purchaseAmount: Point[]; shipmentCount: Point[]; stockValue: Point[] };
  alerts: OverviewAlerts;
}
