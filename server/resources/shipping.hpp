// Shipment forms, their carriers and the SKU ship plans: the operations other shipping areas
// (handling) reuse inside their own transaction.
#pragma once
#include <nlohmann/json.hpp>

#include "resources/engine.hpp"

namespace corvex {
class App;
}

namespace corvex::resources::shipping {

// Ships an approved form out in the caller's transaction: its reservation is released, each
// entry leaves the warehouse (all or nothing), the shipped quantities are booked to the SKU's
// plans and the form becomes `shipped`. 409 in any other state.
void ship_out(App& app, engine::Scope& s, nlohmann::json& form);
// The form of the enterprise with that number, if any.
std::optional<nlohmann::json> form_by_number(App& app, store::Connection& conn, const std::string& ent,
                                             const std::string& form_no);

}  // namespace corvex::resources::shipping
