// The rules of warehouse orders, apart from the routes so that tests can table them.
#pragma once
#include <nlohmann/json.hpp>
#include <string>

#include "ledger/ledger.hpp"
#include "resources/engine.hpp"

namespace corvex {
class App;
}

namespace corvex::resources::warehouse_orders {

// Number prefix of a kind (IN, OUT, TRF, DSP, EXC); null for an unknown kind.
const char* prefix_of(const std::string& kind);
// The status an action leads to from `status`, or "" when the action is not allowed there.
std::string next_state(const std::string& kind, const std::string& status, const std::string& verb, const nlohmann::json& body);
// The stock posting that completing the order makes.
ledger::Posting posting_of(const nlohmann::json& order);

inline constexpr size_t kMaxLines = 2000;

// The head of a new order: a known kind, a warehouse of the enterprise and, for a transfer, another
// one as target (the target is dropped for other kinds). Throws 400 naming what is wrong.
void check_head(App& app, engine::Scope& s, nlohmann::json& doc);
// One line as stored (product code and name, shelf code), checked against the order's kind and
// (source) warehouse; `at` names the line in refusals ("第 3 行").
nlohmann::json checked_line(App& app, engine::Scope& s, const std::string& kind, const std::string& warehouse_id,
                            const nlohmann::json& in, const std::string& at);

// The spreadsheet routes (export, import template, import); warehouse_orders_io.cpp.
void add_sheet_routes(App& app, engine::ResourceDef& def);

}  // namespace corvex::resources::warehouse_orders
