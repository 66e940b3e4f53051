// The door of the shipping chunk: every screen of screens/ship that a route opens.
export { ShipFormDetailScreen } from '../../screens/ship/ShipFormDetailScreen';
export { ShipFormsScreen } from '../../screens/ship/ShipFormsScreen';
