// The door of the warehouse chunk: every screen of screens/warehouse that a route opens.
export { ShelfInventoryScreen } from '../../screens/warehouse/ShelfInventoryScreen';
export { ShelvesScreen } from '../../screens/warehouse/ShelvesScreen';
export { WarehouseFeesScreen } from '../../screens/warehouse/WarehouseFeesScreen';
export { WarehouseAddressesScreen } from '../../screens/warehouse/WarehouseAddressesScreen';
export { WarehouseTypesScreen } from '../../screens/warehouse/WarehouseTypesScreen';
export { WarehousesScreen } from '../../screens/warehouse/WarehousesScreen';
export { ThirdpartyScreen } from '../../screens/warehouse/ThirdpartyScreen';
export { ThirdpartyStockScreen } from '../../screens/warehouse/ThirdpartyStockScreen';
export { StockTakingsScreen } from '../../screens/warehouse/StockTakingsScreen';
export { DispatchOverseaDetailScreen } from '../../screens/warehouse/DispatchOverseaDetailScreen';
export { DispatchOverseaListScreen } from '../../screens/warehouse/DispatchOverseaListScreen';
export { DispatchOverseaReportScreen } from '../../screens/warehouse/DispatchOverseaReportScreen';
export { WaveScreen } from '../../screens/warehouse/WaveScreen';
export {
  DispatchOrdersScreen,
  ExchangeOrdersScreen,
  InboundOrdersScreen,
  OutboundOrdersScreen,
  TransferOrdersScreen,
} from '../../screens/warehouse/WarehouseOrdersScreen';
