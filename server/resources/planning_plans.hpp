// Purchase plans, callable from other server code (replenishment stores its recommendations as
// draft plans through the same checks as the page's create call).
#pragma once
#include <nlohmann/json.hpp>
#include <string>

#include "resources/engine.hpp"

namespace corvex {
class App;
}

namespace corvex::planning {

// The engine resource of plans; lines live in the document as `items`, warehouse allocations as
// `warehouseMaterials`, generated orders as `purchaseOrderIds`.
inline constexpr const char* kPlansResource = "purchase_plans";
inline constexpr const char* kTemplatesResource = "purchase_plan_templates";

// Creates a draft plan of enterprise `ent` from a create body (`planName`?, `currency`,
// `expectedDeliveryDate`?, `notes`?, `items` [`skuId`, `totalQty`, `unitPrice`?, `notes`?]; other
// members are kept as sent). Bad input fails with 400 and stores nothing. Returns the stored plan.
nlohmann::json create_plan(App& app, engine::Scope& scope, const std::string& ent, nlohmann::json body);

}  // namespace corvex::planning
