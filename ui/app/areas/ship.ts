// The door of the ship chunk: every screen of screens/ship that a route opens.
export { ShipPlansScreen } from '../../screens/ship/ShipPlansScreen';
export { PickOrdersScreen } from '../../screens/ship/PickOrdersScreen';
export { ShipHandlingScreen } from '../../screens/ship/ShipHandlingScreen';
export { BarcodePrintScreen } from '../../screens/ship/BarcodePrintScreen';
