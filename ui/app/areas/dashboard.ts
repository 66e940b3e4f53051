// The door of the dashboard chunk (with the chart library it draws with).
export { DashboardScreen } from '../../screens/dashboard/DashboardScreen';
