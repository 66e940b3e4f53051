// The door of the inventory chunk: every screen of screens/inventory that a route opens.
export { AlertsScreen } from '../../screens/inventory/AlertsScreen';
export { CompareScreen } from '../../screens/inventory/CompareScreen';
export { CurrentInventoryScreen } from '../../screens/inventory/CurrentInventoryScreen';
export { DailyScreen } from '../../screens/inventory/DailyScreen';
export { OpsScreen } from '../../screens/inventory/OpsScreen';
export { RecordScreen } from '../../screens/inventory/RecordScreen';
export { RestockScreen } from '../../screens/inventory/RestockScreen';
