// The door of the 1688 chunk: every screen of screens/alibaba that a route opens.
export { AddressesScreen } from '../../screens/alibaba/AddressesScreen';
export { AlibabaAuthScreen } from '../../screens/alibaba/AlibabaAuthScreen';
export { AlibabaBindScreen } from '../../screens/alibaba/AlibabaBindScreen';
export { AlibabaImportScreen } from '../../screens/alibaba/AlibabaImportScreen';
export { AlibabaLandingScreen } from '../../screens/alibaba/AlibabaLandingScreen';
export { AlibabaOrdersScreen } from '../../screens/alibaba/AlibabaOrdersScreen';
export { PaymentsScreen } from '../../screens/alibaba/PaymentsScreen';
export { ProductsScreen } from '../../screens/alibaba/ProductsScreen';
export { SettlementDetailScreen } from '../../screens/alibaba/SettlementDetailScreen';
export { SettlementsScreen } from '../../screens/alibaba/SettlementsScreen';
