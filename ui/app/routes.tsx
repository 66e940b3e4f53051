// The route table of the workspace (inside every tab). A screen is added by exporting it from its
// area's door in app/areas/ and pointing its line here at it; every area is a chunk of its own,
// fetched when one of its routes first opens (or when the rail item is hovered). "/" sends to
// "/dashboard"; an unknown path shows the "not found" view.
import type { ComponentType, ReactNode } from 'react';
import { matchPath, Navigate } from 'react-router';
import { chunk, lazyComponent, type Chunk } from './chunks';

export interface WorkspaceRoute {
  path: string;
  element: ReactNode;
  /** Fetches the code of the route's screen ahead of time; absent for screens already in the frame. */
  preload?: () => Promise<unknown>;
}

const catalogue = chunk(() => import('./areas/catalogue'));
const warehouse = chunk(() => import('./areas/warehouse'));
const inventory = chunk(() => import('./areas/inventory'));
const purchase = chunk(() => import('./areas/purchase'));
const downloads = chunk(() => import('../core/DownloadCenterScreen'));
const dashboard = chunk(() => import('./areas/dashboard'));
const ship = chunk(() => import('./areas/ship'));
const alibaba = chunk(() => import('./areas/alibaba'));
const transport = chunk(() => import('./areas/transport'));
const planning = chunk(() => import('./areas/planning'));

// One component per screen, made once, so that a route's element keeps its identity.
function screen<M>(c: Chunk<M>, pick: (m: M) => ComponentType): Pick<WorkspaceRoute, 'element' | 'preload'> {
  const Screen = lazyComponent(c, pick);
  return { element: <Screen />, preload: () => c.load() };
}

/** Starts fetching the screen of `path` (hovering a menu item); failures are left to the real open. */
export function preloadPath(path: string, routes: WorkspaceRoute[] = kWorkspaceRoutes): void {
  const pathname = path.split(/[?#]/)[0];
  const route = routes.find((r) => matchPath({ path: r.path, end: true }, pathname));
  route?.preload?.().catch(() => {});
}

export const kWorkspaceRoutes: WorkspaceRoute[] = [
  { path: '/', element: <Navigate to="/dashboard" replace /> },
  { path: '/dashboard', ...screen(dashboard, (m) => m.DashboardScreen) },
  { path: '/material/local-products', ...screen(catalogue, (m) => m.ProductsScreen) },
  { path: '/material/products/new', ...screen(catalogue, (m) => m.ProductEditorScreen) },
  { path: '/material/products/:id', ...screen(catalogue, (m) => m.ProductDetailScreen) },
  { path: '/material/products/:id/edit', ...screen(catalogue, (m) => m.ProductEditorScreen) },
  { path: '/material/packages', ...screen(catalogue, (m) => m.PackagesScreen) },
  { path: '/material/labels', ...screen(catalogue, (m) => m.LabelsScreen) },
  { path: '/material/brands', ...screen(catalogue, (m) => m.BrandsScreen) },
  { path: '/material/categories', ...screen(catalogue, (m) => m.CategoriesScreen) },
  { path: '/material/consumables', ...screen(catalogue, (m) => m.ConsumablesScreen) },
  { path: '/material/sku-pairing', ...screen(catalogue, (m) => m.SkuPairingScreen) },
  { path: '/material/assembly-templates', ...screen(catalogue, (m) => m.AssemblyTemplatesScreen) },
  { path: '/material/assembly-exec', ...screen(catalogue, (m) => m.AssemblyOrdersScreen) },
  { path: '/bom', ...screen(catalogue, (m) => m.BomScreen) },
  { path: '/material/stock-cycle', ...screen(catalogue, (m) => m.StockCyclesScreen) },
  { path: '/material/quotes', ...screen(catalogue, (m) => m.QuotesScreen) },
  { path: '/material/customs', ...screen(catalogue, (m) => m.CustomsScreen) },
  { path: '/material/deep-subs', ...screen(catalogue, (m) => m.ProductSubTablesScreen) },
  { path: '/suppliers', ...screen(purchase, (m) => m.SuppliersScreen) },
  { path: '/customers', ...screen(purchase, (m) => m.CustomersScreen) },
  { path: '/invoices', ...screen(purchase, (m) => m.InvoicesScreen) },
  { path: '/download-center', ...screen(downloads, (m) => m.DownloadCenterScreen) },
  { path: '/purchase-orders', ...screen(purchase, (m) => m.PurchaseOrdersScreen) },
  { path: '/purchase-orders/new', ...screen(purchase, (m) => m.PurchaseOrderEditorScreen) },
  { path: '/purchase-orders/:id/edit', ...screen(purchase, (m) => m.PurchaseOrderEditorScreen) },
  { path: '/purchase/finance', ...screen(purchase, (m) => m.FinanceScreen) },
  { path: '/purchase/plans', ...screen(planning, (m) => m.PurchasePlansScreen) },
  { path: '/purchase/plans/:id', ...screen(planning, (m) => m.PurchasePlanDetailScreen) },
  { path: '/purchase/templates', ...screen(planning, (m) => m.PurchasePlanTemplatesScreen) },
  { path: '/replenishment', ...screen(planning, (m) => m.ReplenishmentScreen) },
  { path: '/business', ...screen(planning, (m) => m.ReplenishmentBusinessScreen) },
  { path: '/order-plan', ...screen(planning, (m) => m.StockingPlanScreen) },
  { path: '/order-plan/forms', ...screen(planning, (m) => m.StockingFormsScreen) },
  { path: '/order-plan/shipcycle', ...screen(planning, (m) => m.StockingShipCycleScreen) },
  { path: '/order-plan/inbound-runtime', ...screen(planning, (m) => m.StockingInboundRuntimeScreen) },
  { path: '/purchase/preprocess', ...screen(planning, (m) => m.PreprocessScreen) },
  { path: '/purchase/changes', ...screen(planning, (m) => m.PurchaseChangesScreen) },
  { path: '/purchase/consumable', ...screen(planning, (m) => m.ConsumablePurchaseScreen) },
  { path: '/purchase/report/detail', ...screen(planning, (m) => m.PurchaseReportDetailScreen) },
  { path: '/purchase/report/payment', ...screen(planning, (m) => m.PurchaseReportPaymentScreen) },
  { path: '/purchase/report/receive', ...screen(planning, (m) => m.PurchaseReportReceiveScreen) },
  { path: '/purchase/report/summary', ...screen(planning, (m) => m.PurchaseReportSummaryScreen) },
  { path: '/alibaba', ...screen(alibaba, (m) => m.AlibabaLandingScreen) },
  { path: '/alibaba/orders', ...screen(alibaba, (m) => m.AlibabaOrdersScreen) },
  { path: '/alibaba/auth', ...screen(alibaba, (m) => m.AlibabaAuthScreen) },
  { path: '/alibaba/bind', ...screen(alibaba, (m) => m.AlibabaBindScreen) },
  { path: '/alibaba/settlements', ...screen(alibaba, (m) => m.SettlementsScreen) },
  { path: '/alibaba/settlements/:id', ...screen(alibaba, (m) => m.SettlementDetailScreen) },
  { path: '/alibaba/products', ...screen(alibaba, (m) => m.ProductsScreen) },
  { path: '/alibaba/payments', ...screen(alibaba, (m) => m.PaymentsScreen) },
  { path: '/alibaba/addresses', ...screen(alibaba, (m) => m.AddressesScreen) },
  { path: '/alibaba/import', ...screen(alibaba, (m) => m.AlibabaImportScreen) },
  { path: '/warehouse/inbound', ...screen(warehouse, (m) => m.InboundOrdersScreen) },
  { path: '/warehouse/outbound', ...screen(warehouse, (m) => m.OutboundOrdersScreen) },
  { path: '/warehouse/transfer', ...screen(warehouse, (m) => m.TransferOrdersScreen) },
  { path: '/warehouse/dispatch', ...screen(warehouse, (m) => m.DispatchOrdersScreen) },
  { path: '/warehouse/exchange', ...screen(warehouse, (m) => m.ExchangeOrdersScreen) },
  { path: '/stock-takings', ...screen(warehouse, (m) => m.StockTakingsScreen) },
  { path: '/warehouse/wave', ...screen(warehouse, (m) => m.WaveScreen) },
  { path: '/warehouse/list', ...screen(warehouse, (m) => m.WarehousesScreen) },
  { path: '/warehouse/addresses', ...screen(warehouse, (m) => m.WarehouseAddressesScreen) },
  { path: '/warehouse/types', ...screen(warehouse, (m) => m.WarehouseTypesScreen) },
  { path: '/shelves', ...screen(warehouse, (m) => m.ShelvesScreen) },
  { path: '/shelves/inventory', ...screen(warehouse, (m) => m.ShelfInventoryScreen) },
  { path: '/dispatch-oversea/forms', ...screen(warehouse, (m) => m.DispatchOverseaListScreen) },
  { path: '/dispatch-oversea/forms/:id', ...screen(warehouse, (m) => m.DispatchOverseaDetailScreen) },
  { path: '/dispatch-oversea/report', ...screen(warehouse, (m) => m.DispatchOverseaReportScreen) },
  { path: '/warehouse/fees', ...screen(warehouse, (m) => m.WarehouseFeesScreen) },
  { path: '/thirdparty', ...screen(warehouse, (m) => m.ThirdpartyScreen) },
  { path: '/thirdparty/stock', ...screen(warehouse, (m) => m.ThirdpartyStockScreen) },
  { path: '/inventory/current', ...screen(inventory, (m) => m.CurrentInventoryScreen) },
  { path: '/inventory/alerts', ...screen(inventory, (m) => m.AlertsScreen) },
  { path: '/inventory/restock', ...screen(inventory, (m) => m.RestockScreen) },
  { path: '/inventory/fba', ...screen(inventory, (m) => m.FbaInventoryScreen) },
  { path: '/inventory/age', ...screen(inventory, (m) => m.StockAgeScreen) },
  { path: '/inventory/replenish-dashboard', ...screen(inventory, (m) => m.ReplenishBoardScreen) },
  { path: '/inventory/ops', ...screen(inventory, (m) => m.OpsScreen) },
  { path: '/inventory/compare', ...screen(inventory, (m) => m.CompareScreen) },
  { path: '/inventory/daily', ...screen(inventory, (m) => m.DailyScreen) },
  { path: '/inventory/record', ...screen(inventory, (m) => m.RecordScreen) },
  { path: '/inventory/report/base', ...screen(inventory, (m) => m.ValueReportScreen) },
  { path: '/inventory/report/unsalable', ...screen(inventory, (m) => m.UnsalableReportScreen) },
  { path: '/inventory/report/turnover', ...screen(inventory, (m) => m.TurnoverReportScreen) },
  { path: '/ship/forms', ...screen(ship, (m) => m.ShipFormsScreen) },
  { path: '/ship/forms/:id', ...screen(ship, (m) => m.ShipFormDetailScreen) },
  { path: '/ship/plans', ...screen(ship, (m) => m.ShipPlansScreen) },
  { path: '/ship/picks', ...screen(ship, (m) => m.PickOrdersScreen) },
  { path: '/ship/handling', ...screen(ship, (m) => m.ShipHandlingScreen) },
  { path: '/ship/barcode-print', ...screen(ship, (m) => m.BarcodePrintScreen) },
  { path: '/carriers', ...screen(transport, (m) => m.TransCarriersScreen) },
  { path: '/transportation/companies', ...screen(transport, (m) => m.TransCompaniesScreen) },
  { path: '/transportation/channels', ...screen(transport, (m) => m.TransChannelsScreen) },
  { path: '/transportation/rates', ...screen(transport, (m) => m.TransRatesScreen) },
  { path: '/transportation/types', ...screen(transport, (m) => m.TransTypesScreen) },
  { path: '/transportation/services', ...screen(transport, (m) => m.TransServicesScreen) },
  { path: '/shipv2/overview', ...screen(transport, (m) => m.RfqOverviewScreen) },
  { path: '/shipv2/quotes', ...screen(transport, (m) => m.RfqShipmentsScreen) },
  { path: '/shipv2/prices', ...screen(transport, (m) => m.RfqBuyersScreen) },
  { path: '/shipv2/suppliers', ...screen(transport, (m) => m.RfqSuppliersScreen) },
  { path: '/shipv2/orders', ...screen(transport, (m) => m.RfqBatchesScreen) },
  { path: '/shipv2/purchase-quote', ...screen(transport, (m) => m.RfqPurchaseQuoteScreen) },
  { path: '/shipv2/supplier-trans', ...screen(transport, (m) => m.RfqSupplierChannelsScreen) },
  { path: '/fba-inbound', ...screen(transport, (m) => m.FbaInboundScreen) },
  { path: '/fba-inbound/dashboard', ...screen(transport, (m) => m.FbaDashboardScreen) },
  { path: '/fba-inbound/landed-cost', ...screen(transport, (m) => m.FbaLandedCostScreen) },
  { path: '/fba-extended', ...screen(transport, (m) => m.FbaExtendedScreen) },
  { path: '/ship/addresses', ...screen(transport, (m) => m.TransAddressesScreen) },
  { path: '/ship/customs', ...screen(transport, (m) => m.TransCustomsScreen) },
  { path: '/freight', ...screen(transport, (m) => m.FbaFreightScreen) },
];
