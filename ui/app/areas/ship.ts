// The door of the shipping chunk: every screen of screens/ship that a route opens.
export { BarcodePrintScreen } from '../../screens/ship/BarcodePrintScreen';
export { PickOrdersScreen } from '../../screens/ship/PickOrdersScreen';
export { ShipFormDetailScreen } from '../../screens/ship/ShipFormDetailScreen';
export { ShipFormsScreen } from '../../screens/ship/ShipFormsScreen';
export { ShipHandlingScreen } from '../../screens/ship/ShipHandlingScreen';
export { ShipPlansScreen } from '../../screens/ship/ShipPlansScreen';
