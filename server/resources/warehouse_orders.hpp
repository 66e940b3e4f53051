// The rules of warehouse orders, apart from the routes so that tests can table them.
#pragma once
#include <nlohmann/json.hpp>
#include <string>

#include "ledger/ledger.hpp"

namespace corvex::resources::warehouse_orders {

// Number prefix of a kind (IN, OUT, TRF, DSP, EXC); null for an unknown kind.
const char* prefix_of(const std::string& kind);
// The status an action leads to from `status`, or "" when the action is not allowed there.
std::string next_state(const std::string& kind, const std::string& status, const std::string& verb, const nlohmann::json& body);
// The stock posting that completing the order makes.
ledger::Posting posting_of(const nlohmann::json& order);

}  // namespace corvex::resources::warehouse_orders
