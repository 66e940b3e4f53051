// The door of the planning chunk: the screens of screens/planning that a route opens.
export { PurchaseChangesScreen } from '../../screens/planning/changesPurchaseChangesScreen';
export { PreprocessScreen } from '../../screens/planning/changesPreprocessScreen';
export { ConsumablePurchaseScreen } from '../../screens/planning/changesConsumableScreen';
