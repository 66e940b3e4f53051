// The route table of the workspace (inside every tab). A screen is added by pointing its line at
// the screen's component. "/" sends to "/dashboard"; there is no catch-all, so an unknown path shows
// an empty tab.
import type { ReactNode } from 'react';
import { Navigate } from 'react-router';
import { DownloadCenterScreen } from '../core/DownloadCenterScreen';
import { NotBuilt } from './NotBuilt';
import { ProductDetailScreen } from '../screens/catalogue/ProductDetailScreen';
import { ProductEditorScreen } from '../screens/catalogue/ProductEditorScreen';
import { ProductsScreen } from '../screens/catalogue/ProductsScreen';
import { BrandsScreen } from '../screens/catalogue/BrandsScreen';
import { CategoriesScreen } from '../screens/catalogue/CategoriesScreen';
import { ConsumablesScreen } from '../screens/catalogue/ConsumablesScreen';
import { LabelsScreen } from '../screens/catalogue/LabelsScreen';
import { PackagesScreen } from '../screens/catalogue/PackagesScreen';
import { ShelfInventoryScreen } from '../screens/warehouse/ShelfInventoryScreen';
import { ShelvesScreen } from '../screens/warehouse/ShelvesScreen';
import { WarehouseAddressesScreen } from '../screens/warehouse/WarehouseAddressesScreen';
import { WarehouseTypesScreen } from '../screens/warehouse/WarehouseTypesScreen';
import { WarehousesScreen } from '../screens/warehouse/WarehousesScreen';
import { WarehouseOrdersScreen } from '../screens/warehouse/WarehouseOrdersScreen';
import { StockTakingsScreen } from '../screens/warehouse/StockTakingsScreen';
import { AlertsScreen } from '../screens/inventory/AlertsScreen';
import { CompareScreen } from '../screens/inventory/CompareScreen';
import { CurrentInventoryScreen } from '../screens/inventory/CurrentInventoryScreen';
import { DailyScreen } from '../screens/inventory/DailyScreen';
import { OpsScreen } from '../screens/inventory/OpsScreen';
import { RecordScreen } from '../screens/inventory/RecordScreen';
import { RestockScreen } from '../screens/inventory/RestockScreen';

export interface WorkspaceRoute {
  path: string;
  element: ReactNode;
}

const notBuilt = <NotBuilt />;

export const kWorkspaceRoutes: WorkspaceRoute[] = [
  { path: '/', element: <Navigate to="/dashboard" replace /> },
  { path: '/dashboard', element: notBuilt },
  { path: '/material/local-products', element: <ProductsScreen /> },
  { path: '/material/products/new', element: <ProductEditorScreen /> },
  { path: '/material/products/:id', element: <ProductDetailScreen /> },
  { path: '/material/products/:id/edit', element: <ProductEditorScreen /> },
  { path: '/material/packages', element: <PackagesScreen /> },
  { path: '/material/labels', element: <LabelsScreen /> },
  { path: '/material/brands', element: <BrandsScreen /> },
  { path: '/material/categories', element: <CategoriesScreen /> },
  { path: '/material/consumables', element: <ConsumablesScreen /> },
  { path: '/material/sku-pairing', element: notBuilt },
  { path: '/material/assembly-templates', element: notBuilt },
  { path: '/material/assembly-exec', element: notBuilt },
  { path: '/bom', element: notBuilt },
  { path: '/material/stock-cycle', element: notBuilt },
  { path: '/material/quotes', element: notBuilt },
  { path: '/material/customs', element: notBuilt },
  { path: '/material/deep-subs', element: notBuilt },
  { path: '/suppliers', element: notBuilt },
  { path: '/customers', element: notBuilt },
  { path: '/invoices', element: notBuilt },
  { path: '/download-center', element: <DownloadCenterScreen /> },
  { path: '/purchase-orders', element: notBuilt },
  { path: '/purchase-orders/new', element: notBuilt },
  { path: '/purchase-orders/:id/edit', element: notBuilt },
  { path: '/purchase/finance', element: notBuilt },
  { path: '/purchase/plans', element: notBuilt },
  { path: '/purchase/plans/:id', element: notBuilt },
  { path: '/purchase/templates', element: notBuilt },
  { path: '/replenishment', element: notBuilt },
  { path: '/business', element: notBuilt },
  { path: '/order-plan', element: notBuilt },
  { path: '/order-plan/forms', element: notBuilt },
  { path: '/order-plan/shipcycle', element: notBuilt },
  { path: '/order-plan/inbound-runtime', element: notBuilt },
  { path: '/purchase/preprocess', element: notBuilt },
  { path: '/purchase/changes', element: notBuilt },
  { path: '/purchase/consumable', element: notBuilt },
  { path: '/purchase/report/detail', element: notBuilt },
  { path: '/purchase/report/payment', element: notBuilt },
  { path: '/purchase/report/receive', element: notBuilt },
  { path: '/purchase/report/summary', element: notBuilt },
  { path: '/alibaba', element: notBuilt },
  { path: '/alibaba/orders', element: notBuilt },
  { path: '/alibaba/auth', element: notBuilt },
  { path: '/alibaba/bind', element: notBuilt },
  { path: '/alibaba/settlements', element: notBuilt },
  { path: '/alibaba/settlements/:id', element: notBuilt },
  { path: '/alibaba/products', element: notBuilt },
  { path: '/alibaba/payments', element: notBuilt },
  { path: '/alibaba/addresses', element: notBuilt },
  { path: '/alibaba/import', element: notBuilt },
  { path: '/warehouse/inbound', element: <WarehouseOrdersScreen kind="in" /> },
  { path: '/warehouse/outbound', element: <WarehouseOrdersScreen kind="out" /> },
  { path: '/warehouse/transfer', element: <WarehouseOrdersScreen kind="transfer" /> },
  { path: '/warehouse/dispatch', element: <WarehouseOrdersScreen kind="dispatch" /> },
  { path: '/warehouse/exchange', element: <WarehouseOrdersScreen kind="exchange" /> },
  { path: '/stock-takings', element: <StockTakingsScreen /> },
  { path: '/warehouse/wave', element: notBuilt },
  { path: '/warehouse/list', element: <WarehousesScreen /> },
  { path: '/warehouse/addresses', element: <WarehouseAddressesScreen /> },
  { path: '/warehouse/types', element: <WarehouseTypesScreen /> },
  { path: '/shelves', element: <ShelvesScreen /> },
  { path: '/shelves/inventory', element: <ShelfInventoryScreen /> },
  { path: '/dispatch-oversea/forms', element: notBuilt },
  { path: '/dispatch-oversea/forms/:id', element: notBuilt },
  { path: '/dispatch-oversea/report', element: notBuilt },
  { path: '/warehouse/fees', element: notBuilt },
  { path: '/thirdparty', element: notBuilt },
  { path: '/thirdparty/stock', element: notBuilt },
  { path: '/inventory/current', element: <CurrentInventoryScreen /> },
  { path: '/inventory/alerts', element: <AlertsScreen /> },
  { path: '/inventory/restock', element: <RestockScreen /> },
  { path: '/inventory/fba', element: notBuilt },
  { path: '/inventory/age', element: notBuilt },
  { path: '/inventory/replenish-dashboard', element: notBuilt },
  { path: '/inventory/ops', element: <OpsScreen /> },
  { path: '/inventory/compare', element: <CompareScreen /> },
  { path: '/inventory/daily', element: <DailyScreen /> },
  { path: '/inventory/record', element: <RecordScreen /> },
  { path: '/inventory/report/base', element: notBuilt },
  { path: '/inventory/report/unsalable', element: notBuilt },
  { path: '/inventory/report/turnover', element: notBuilt },
  { path: '/ship/forms', element: notBuilt },
  { path: '/ship/forms/:id', element: notBuilt },
  { path: '/ship/plans', element: notBuilt },
  { path: '/ship/picks', element: notBuilt },
  { path: '/ship/handling', element: notBuilt },
  { path: '/ship/barcode-print', element: notBuilt },
  { path: '/carriers', element: notBuilt },
  { path: '/transportation/companies', element: notBuilt },
  { path: '/transportation/channels', element: notBuilt },
  { path: '/transportation/rates', element: notBuilt },
  { path: '/transportation/types', element: notBuilt },
  { path: '/transportation/services', element: notBuilt },
  { path: '/shipv2/overview', element: notBuilt },
  { path: '/shipv2/quotes', element: notBuilt },
  { path: '/shipv2/prices', element: notBuilt },
  { path: '/shipv2/suppliers', element: notBuilt },
  { path: '/shipv2/orders', element: notBuilt },
  { path: '/shipv2/purchase-quote', element: notBuilt },
  { path: '/shipv2/supplier-trans', element: notBuilt },
  { path: '/fba-inbound', element: notBuilt },
  { path: '/fba-inbound/dashboard', element: notBuilt },
  { path: '/fba-inbound/landed-cost', element: notBuilt },
  { path: '/fba-extended', element: notBuilt },
  { path: '/ship/addresses', element: notBuilt },
  { path: '/ship/customs', element: notBuilt },
  { path: '/freight', element: notBuilt },
];
