// The door of the transport chunk: every screen of screens/transport that a route opens.
export { TransAddressesScreen } from '../../screens/transport/TransAddressesScreen';
export { TransCarriersScreen } from '../../screens/transport/TransCarriersScreen';
export { TransChannelsScreen } from '../../screens/transport/TransChannelsScreen';
export { TransCompaniesScreen } from '../../screens/transport/TransCompaniesScreen';
export { TransCustomsScreen } from '../../screens/transport/TransCustomsScreen';
export { TransRatesScreen } from '../../screens/transport/TransRatesScreen';
export { TransServicesScreen } from '../../screens/transport/TransServicesScreen';
export { TransTypesScreen } from '../../screens/transport/TransTypesScreen';
export { RfqBatchesScreen } from '../../screens/transport/RfqBatchesScreen';
export { RfqOverviewScreen } from '../../screens/transport/RfqOverviewScreen';
export { RfqBuyersScreen, RfqSuppliersScreen } from '../../screens/transport/RfqPartiesScreen';
export { RfqPurchaseQuoteScreen } from '../../screens/transport/RfqPurchaseQuoteScreen';
export { RfqShipmentsScreen } from '../../screens/transport/RfqShipmentsScreen';
export { RfqSupplierChannelsScreen } from '../../screens/transport/RfqSupplierChannelsScreen';
