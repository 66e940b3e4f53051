// The door of the purchase chunk: every screen of screens/purchase that a route opens. The route
// table imports this module on demand, so the whole area arrives as one file of the build.
export { CustomersScreen } from '../../screens/purchase/CustomersScreen';
export { InvoicesScreen } from '../../screens/purchase/InvoicesScreen';
export { PurchaseOrdersScreen } from '../../screens/purchase/PurchaseOrdersScreen';
export { SuppliersScreen } from '../../screens/purchase/SuppliersScreen';
export { PurchaseOrderEditorScreen } from '../../screens/purchase/PurchaseOrderEditorScreen';
export { FinanceScreen } from '../../screens/purchase/FinanceScreen';
