// The door of the planning chunk: the planning screens that a route opens.
export { ReplenishmentScreen } from '../../screens/planning/ReplenishmentScreen';
export { ReplenishmentBusinessScreen } from '../../screens/planning/ReplenishmentBusinessScreen';
export {
  PurchaseReportDetailScreen,
  PurchaseReportPaymentScreen,
  PurchaseReportReceiveScreen,
  PurchaseReportSummaryScreen,
} from '../../screens/planning/ReplenishmentReportScreens';
