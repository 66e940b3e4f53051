// The door of the catalogue chunk: every screen of screens/catalogue that a route opens. The route
// table imports this module on demand, so the whole area arrives as one file of the build.
export { BrandsScreen } from '../../screens/catalogue/BrandsScreen';
export { CategoriesScreen } from '../../screens/catalogue/CategoriesScreen';
export { ConsumablesScreen } from '../../screens/catalogue/ConsumablesScreen';
export { LabelsScreen } from '../../screens/catalogue/LabelsScreen';
export { PackagesScreen } from '../../screens/catalogue/PackagesScreen';
export { ProductDetailScreen } from '../../screens/catalogue/ProductDetailScreen';
export { ProductEditorScreen } from '../../screens/catalogue/ProductEditorScreen';
export { ProductsScreen } from '../../screens/catalogue/ProductsScreen';
export { AssemblyOrdersScreen } from '../../screens/catalogue/AssemblyOrdersScreen';
export { AssemblyTemplatesScreen } from '../../screens/catalogue/AssemblyTemplatesScreen';
export { BomScreen } from '../../screens/catalogue/BomScreen';
export { CustomsScreen } from '../../screens/catalogue/CustomsScreen';
export { ProductSubTablesScreen } from '../../screens/catalogue/ProductSubTablesScreen';
export { QuotesScreen } from '../../screens/catalogue/QuotesScreen';
export { SkuPairingScreen } from '../../screens/catalogue/SkuPairingScreen';
export { StockCyclesScreen } from '../../screens/catalogue/StockCyclesScreen';
