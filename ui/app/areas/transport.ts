// The door of the transport chunk: every screen of screens/transport that a route opens.
export { RfqBatchesScreen } from '../../screens/transport/RfqBatchesScreen';
export { RfqOverviewScreen } from '../../screens/transport/RfqOverviewScreen';
export { RfqBuyersScreen, RfqSuppliersScreen } from '../../screens/transport/RfqPartiesScreen';
export { RfqPurchaseQuoteScreen } from '../../screens/transport/RfqPurchaseQuoteScreen';
export { RfqShipmentsScreen } from '../../screens/transport/RfqShipmentsScreen';
export { RfqSupplierChannelsScreen } from '../../screens/transport/RfqSupplierChannelsScreen';
