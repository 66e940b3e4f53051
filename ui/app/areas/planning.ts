// The door of the planning chunk: every screen of screens/planning that a route opens.
export { PurchasePlanDetailScreen } from '../../screens/planning/plansDetailScreen';
export { PurchasePlansScreen } from '../../screens/planning/plansListScreen';
export { PurchasePlanTemplatesScreen } from '../../screens/planning/plansTemplatesScreen';
