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
#include "resources/engine.hpp"

namespace corvex {
class App;
}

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

// ---- payments ------------------------------------------------------------------------------
// Line payment status (`paystatus`): 0 unpaid, 1 paid, 2 partly paid, 3 a request awaits review.
enum PayStatus : int { kUnpaid = 0, kPaid = 1, kPartial = 2, kAwaitingReview = 3 };
// What the payments of an order add up to per line: approved goods cost, and whether a request awaits review.
struct LinePayments {
  double cost = 0;
  bool awaiting = false;
};
// Sets every line's `totalpay` and `paystatus` and the order's `paymentStatus` from its payments
// (lines without an entry have none); a line `markedPaid` counts as paid whatever it received.
void apply_payments(nlohmann::json& order, const std::map<std::string, LinePayments>& by_line);
// Splits `total` (> 0, in the order's money) over lines by `weights`, exactly to the cent: each
// share is rounded down and the rest goes to the share of the largest weight (the first of equals).
// All weights 0 split it equally.
std::vector<double> split_freight(double total, const std::vector<double>& weights);

// ---- shared with the payments' routes --------------------------------------------------------
std::optional<nlohmann::json> order_of_line(App& app, store::Connection& conn, const std::string& ent,
                                            const std::string& item_id);
std::optional<nlohmann::json> order_of_entry(App& app, store::Connection& conn, const std::string& ent,
                                             const std::string& id);
void add_history(App& app, engine::Scope& s, nlohmann::json record);
std::string number_of(const nlohmann::json& order);
std::string status_label(const std::string& status);
void save_order(App& app, engine::Scope& s, nlohmann::json& order);
// "a,b,c" or an array of texts under `key`, trimmed, without repeats; 400 when none or too many.
std::vector<std::string> entry_ids(const nlohmann::json& body, const char* key);
// Reads the order's payments and applies them (purchase_payments.cpp).
void settle_payments(App& app, engine::Scope& s, nlohmann::json& order);

}  // namespace corvex::resources::purchase_orders
