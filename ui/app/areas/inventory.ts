// The door of the inventory chunk: every screen of screens/inventory that a route opens.
export { AlertsScreen } from '../../screens/inventory/AlertsScreen';
export { CompareScreen } from '../../screens/inventory/CompareScreen';
export { CurrentInventoryScreen } from '../../screens/inventory/CurrentInventoryScreen';
export { DailyScreen } from '../../screens/inventory/DailyScreen';
export { FbaInventoryScreen } from '../../screens/inventory/FbaInventoryScreen';
export { OpsScreen } from '../../screens/inventory/OpsScreen';
export { RecordScreen } from '../../screens/inventory/RecordScreen';
export { ReplenishBoardScreen } from '../../screens/inventory/ReplenishBoardScreen';
export { RestockScreen } from '../../screens/inventory/RestockScreen';
export { StockAgeScreen } from '../../screens/inventory/StockAgeScreen';
export { TurnoverReportScreen } from '../../screens/inventory/TurnoverReportScreen';
export { UnsalableReportScreen } from '../../screens/inventory/UnsalableReportScreen';
export { ValueReportScreen } from '../../screens/inventory/ValueReportScreen';
