// The rules of purchase orders, apart from the routes so that tests can table them: the status
// machine, what receipts do to the status, the totals and the order's share of the ledger's
// in-transit bucket.
#pragma once
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ledger/ledger.hpp"

namespace corvex::resources::purchase_orders {

inline const std::vector<std::string> kStatuses = {"draft", "pending", "approved", "sent",
                                                   "partial", "received", "closed", "cancelled"};
// The state commands; receipts and returns move the status through `status_after_receipts`.
inline const std::vector<std::string> kCommands = {"submit", "resubmit", "recall", "approve", "reject",
                                                   "send", "close", "cancel"};
// The currencies an order may be placed in (the page's currency picker offers the same ten).
inline const std::vector<std::string> kCurrencies = {"CNY", "USD", "EUR", "GBP", "JPY",
                                                     "CAD", "AUD", "HKD", "TWD", "SGD"};
inline constexpr size_t kMaxLines = 500;

// The status a command leads to from `status`, or "" when the command is not allowed there.
std::string next_status(const std::string& status, const std::string& command);
// Whether receipts (`ftype` "in") or returns ("return") may be booked in `status`.
bool books(const std::string& status, const std::string& ftype);
// Lines may be changed, added or removed only while the order is a draft or awaits approval.
bool lines_editable(const std::string& status);

int64_t received_of(const nlohmann::json& line);
int64_t outstanding_of(const nlohmann::json& line);
// The status once receipts or returns have set the lines' received quantities: `sent` while
// nothing is received, `received` when every line has all it ordered, else `partial`.
std::string status_after_receipts(const nlohmann::json& items);
// Line amounts (`orderprice`), `totalQuantity`, `totalAmount` (Σ quantity × price, rounded to
// cents once) and `receivedQuantity`.
void refresh_totals(nlohmann::json& order);

using Transit = std::map<ledger::LineKey, int64_t>;
// What the order holds in the ledger's in-transit bucket: the outstanding quantity of every line
// while the order is `sent` or `partial`, in its transit warehouse; nothing otherwise.
Transit transit_of(const nlohmann::json& order);
// Ledger lines that bring the in-transit bucket from `have` to `want` (expect_inbound for what
// grows, cancel_inbound for what shrinks).
std::vector<ledger::PostLine> transit_moves(const Transit& have, const Transit& want);

}  // namespace corvex::resources::purchase_orders
