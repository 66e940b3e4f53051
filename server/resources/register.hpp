/*
 * Declares register_all and one registration function per screen area, each taking the App by
 * reference. App is only forward-declared, so including this header pulls in none of the app's own
 * headers. The order of the declarations here has no effect: register.cpp fixes the order in which
 * register_all calls them. register_freight_rfq is declared in its own header instead.
 */
#pragma once

namespace corvex {
class App;
}

namespace corvex::resources {

// Declares every built-in resource and route. A screen area adds one register_<area>(App&)
// call here and keeps its declarations and rules in resources/<area>.cpp.
void register_all(App& app);

void register_auth_routes(App& app);
void register_identity(App& app);
void register_notifications(App& app);
void register_downloads(App& app);
void register_shares(App& app);
void register_catalogue(App& app);
void register_warehouse(App& app);
void register_inventory(App& app);
void register_warehouse_orders(App& app);
void register_stock_takings(App& app);
void register_waves(App& app);
void register_partners(App& app);
void register_purchase_orders(App& app);
void register_purchase_payments(App& app);
void register_alibaba(App& app);
void register_assembly(App& app);
void register_inventory_reports(App& app);
void register_fba_inventory(App& app);
void register_thirdparty(App& app);
void register_overview(App& app);
void register_dispatch_oversea(App& app);
void register_shipping(App& app);
void register_ship_handling(App& app);
void register_transport(App& app);
void register_freight(App& app);
void register_fba_inbound(App& app);
void register_planning_plans(App& app);
void register_ship_customs(App& app);
void register_planning_stocking(App& app);
void register_planning_changes(App& app);
void register_planning_replenishment(App& app);
void register_planning_reports(App& app);

}  // namespace corvex::resources
