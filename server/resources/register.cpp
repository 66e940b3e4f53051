/*
 * Calls every area's registration function once, in a fixed order, to declare all built-in
 * resources and routes on one App. The order matters at least for restock plans, which must be
 * registered after the purchase plans that hold them.
 */
#include "resources/register.hpp"
#include "resources/freight_rfq.hpp"

namespace corvex::resources {

void register_all(App& app) {
  register_auth_routes(app);
  register_identity(app);
  register_notifications(app);
  register_catalogue(app);
  register_partners(app);
  register_warehouse(app);
  register_inventory(app);
  register_warehouse_orders(app);
  register_stock_takings(app);
  register_waves(app);
  register_purchase_orders(app);
  register_purchase_payments(app);
  register_alibaba(app);
  register_assembly(app);
  register_inventory_reports(app);
  register_fba_inventory(app);
  register_thirdparty(app);
  register_overview(app);
  register_dispatch_oversea(app);
  register_shipping(app);
  register_transport(app);
  register_freight(app);
  register_fba_inbound(app);
  register_ship_handling(app);
  register_planning_plans(app);
  // Declared in resources/freight_rfq.hpp rather than register.hpp, which is why that header is
  // included above.
  register_freight_rfq(app);
  register_ship_customs(app);
  register_planning_stocking(app);
  register_planning_changes(app);
  // After the purchase plans: restock plans are kept as purchase plans.
  register_planning_replenishment(app);
  register_planning_reports(app);
  register_downloads(app);
  register_shares(app);
}

}  // namespace corvex::resources
