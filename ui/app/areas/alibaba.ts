// The door of the 1688 chunk: every screen of screens/alibaba that a route opens.
export { AddressesScreen } from '../../screens/alibaba/AddressesScreen';
export { PaymentsScreen } from '../../screens/alibaba/PaymentsScreen';
export { ProductsScreen } from '../../screens/alibaba/ProductsScreen';
export { SettlementDetailScreen } from '../../screens/alibaba/SettlementDetailScreen';
export { SettlementsScreen } from '../../screens/alibaba/SettlementsScreen';
