// The door of the planning chunk: every screen of screens/planning that a route opens.
export { PurchasePlanDetailScreen } from '../../screens/planning/plansDetailScreen';
export { PurchasePlansScreen } from '../../screens/planning/plansListScreen';
export { PurchasePlanTemplatesScreen } from '../../screens/planning/plansTemplatesScreen';
export { StockingFormsScreen } from '../../screens/planning/StockingFormsScreen';
export { StockingInboundRuntimeScreen } from '../../screens/planning/StockingInboundRuntimeScreen';
export { StockingPlanScreen } from '../../screens/planning/StockingPlanScreen';
export { StockingShipCycleScreen } from '../../screens/planning/StockingShipCycleScreen';
// The door of the planning chunk: the screens of screens/planning that a route opens.
export { PurchaseChangesScreen } from '../../screens/planning/changesPurchaseChangesScreen';
export { PreprocessScreen } from '../../screens/planning/changesPreprocessScreen';
export { ConsumablePurchaseScreen } from '../../screens/planning/changesConsumableScreen';
// The door of the planning chunk: the planning screens that a route opens.
export { ReplenishmentScreen } from '../../screens/planning/ReplenishmentScreen';
export { ReplenishmentBusinessScreen } from '../../screens/planning/ReplenishmentBusinessScreen';
export {
  PurchaseReportDetailScreen,
  PurchaseReportPaymentScreen,
  PurchaseReportReceiveScreen,
  PurchaseReportSummaryScreen,
} from '../../screens/planning/ReplenishmentReportScreens';
