// The door of the transport chunk: every screen of screens/transport that a route opens.
export { FbaDashboardScreen } from '../../screens/transport/FbaDashboardScreen';
export { FbaExtendedScreen } from '../../screens/transport/FbaExtendedScreen';
export { FbaFreightScreen } from '../../screens/transport/FbaFreightScreen';
export { FbaInboundScreen } from '../../screens/transport/FbaInboundScreen';
export { FbaLandedCostScreen } from '../../screens/transport/FbaLandedCostScreen';
