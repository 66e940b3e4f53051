/*
 * Holds the purchase order rules as plain functions over order JSON, with no store access. A fixed
 * (status, command) table drives the state machine, received quantities decide the status after
 * dispatch, and line and order totals are recomputed from quantity and price. transit_of takes a
 * snapshot of what an order holds in transit; transit_moves compares two such snapshots and
 * returns the ledger lines between them. Per-line payment sums are folded onto the lines and the
 * order, and freight is split in whole cents. Quantities are read through one lenient integer
 * reader, so a missing or non-numeric field counts as 0.
 */
#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>

#include "common/text.hpp"
#include "resources/purchase_orders.hpp"

namespace corvex::resources::purchase_orders {

using nlohmann::json;

namespace {

// (from, command) -> to. Rejecting sends the order back to the buyer as a draft; cancelling stops
// whatever is still open, up to a fully received order (its booked stock stays).
const std::map<std::pair<std::string, std::string>, std::string>& transitions() {
  // Built once on first use (a function-local static, whose initialisation C++ makes thread-safe).
  // Pairs absent from the table are not allowed: sent+close and closed+cancel, for example, have
  // no entry.
  static const std::map<std::pair<std::string, std::string>, std::string> kTable = {
      {{"draft", "submit"}, "pending"},    {{"draft", "resubmit"}, "pending"}, {{"pending", "recall"}, "draft"},
      {{"pending", "approve"}, "approved"}, {{"pending", "reject"}, "draft"},   {{"approved", "send"}, "sent"},
      {{"received", "close"}, "closed"},
      {{"draft", "cancel"}, "cancelled"},  {{"pending", "cancel"}, "cancelled"}, {{"approved", "cancel"}, "cancelled"},
      {{"sent", "cancel"}, "cancelled"},   {{"partial", "cancel"}, "cancelled"}, {{"received", "cancel"}, "cancelled"},
  };
  return kTable;
}

// A missing or non-numeric field reads as 0, and a fractional number is rounded to the nearest
// integer: 2.5 becomes 3 and 2.4 becomes 2.
int64_t int_field(const json& line, const char* key) {
  auto it = line.find(key);
  if (it == line.end() || !it->is_number()) return 0;
  return it->is_number_integer() ? it->get<int64_t>() : int64_t(std::llround(it->get<double>()));
}

}  // namespace

std::string next_status(const std::string& status, const std::string& command) {
  // A plain lookup: ("approved","send") yields "sent", while ("closed","cancel") has no entry and
  // yields "".
  auto it = transitions().find({status, command});
  return it == transitions().end() ? "" : it->second;
}

bool books(const std::string& status, const std::string& ftype) {
  if (ftype == "in") return status == "sent" || status == "partial";
  // A fully received order may still send goods back (and becomes partial again).
  if (ftype == "return") return status == "sent" || status == "partial" || status == "received";
  // Any other ftype is refused in every status.
  return false;
}

bool lines_editable(const std::string& status) { return status == "draft" || status == "pending"; }

int64_t received_of(const json& line) {
  // totalin wins whenever the key exists, even if its value is not a number (then 0); receivedQty
  // is read only when totalin is absent.
  return line.contains("totalin") ? int_field(line, "totalin") : int_field(line, "receivedQty");
}

// Clamped at 0, so an over-received line (10 ordered, 12 received) counts as complete instead of
// going negative.
int64_t outstanding_of(const json& line) { return std::max<int64_t>(0, int_field(line, "quantity") - received_of(line)); }

std::string status_after_receipts(const json& items) {
  int64_t received = 0;
  bool complete = true;
  for (const auto& line : items) {
    received += received_of(line);
    if (outstanding_of(line) > 0) complete = false;
  }
  // Nothing received is checked before completeness, so an order without lines, or whose lines all
  // order 0, stays sent. Example: lines (10 ordered, 4 received) and (5, 0) give received 4 and an
  // incomplete order, so the result is partial.
  if (received == 0) return "sent";
  return complete ? "received" : "partial";
}

void refresh_totals(json& order) {
  int64_t quantity = 0, received = 0;
  double amount = 0;
  for (auto& line : order["items"]) {
    int64_t q = int_field(line, "quantity");
    // A missing or non-numeric price counts as 0, making the line amount 0.
    double price = line.contains("unitPrice") && line["unitPrice"].is_number() ? line["unitPrice"].get<double>() : 0.0;
    line["orderprice"] = round_money(double(q) * price);
    quantity += q;
    received += received_of(line);
    // The order total adds the unrounded products and rounds once at the end, so it can differ by
    // rounding from the sum of the rounded line amounts.
    amount += double(q) * price;
  }
  order["totalQuantity"] = quantity;
  order["receivedQuantity"] = received;
  order["totalAmount"] = round_money(amount);
}

Transit transit_of(const json& order) {
  Transit out;
  std::string status = order.value("poStatus", "");
  std::string wh = order.value("transitWarehouseId", "");
  // Outside sent/partial, or without a transit warehouse, the order holds nothing. Comparing this
  // empty result with the previous snapshot therefore cancels everything the order held.
  if ((status != "sent" && status != "partial") || wh.empty()) return out;
  for (const auto& line : order.value("items", json::array())) {
    int64_t left = outstanding_of(line);
    // Lines with the same sku in the same warehouse add into one key; a line without skuId goes
    // under an empty sku id.
    if (left > 0) out[{wh, line.value("skuId", "")}] += left;
  }
  return out;
}

std::vector<ledger::PostLine> transit_moves(const Transit& have, const Transit& want) {
  std::set<ledger::LineKey> keys;
  for (const auto& [k, v] : have) keys.insert(k);
  for (const auto& [k, v] : want) keys.insert(k);
  std::vector<ledger::PostLine> grows, shrinks;
  for (const auto& k : keys) {
    auto h = have.find(k), w = want.find(k);
    // A key missing from either map counts as 0. Example: have {W,A}=5 and want {W,A}=3 give diff
    // −2, so cancel_inbound 2; want {W,B}=4 with no entry in have gives expect_inbound 4.
    int64_t diff = (w == want.end() ? 0 : w->second) - (h == have.end() ? 0 : h->second);
    if (diff == 0) continue;
    ledger::PostLine l;
    l.op = diff > 0 ? "expect_inbound" : "cancel_inbound";
    l.warehouse_id = k.warehouse_id;
    l.sku_id = k.sku_id;
    l.quantity = diff > 0 ? diff : -diff;
    (diff > 0 ? grows : shrinks).push_back(l);
  }
  // All growths come first, then all shrinks; within each group the lines follow the key order of
  // the set.
  grows.insert(grows.end(), shrinks.begin(), shrinks.end());
  return grows;
}

void apply_payments(json& order, const std::map<std::string, LinePayments>& by_line) {
  double paid_all = 0;
  // Starts false for an order without lines, so such an order can never end as paid.
  bool every_paid = !order["items"].empty();
  for (auto& line : order["items"]) {
    auto it = by_line.find(line.value("id", ""));
    LinePayments p = it == by_line.end() ? LinePayments{} : it->second;
    double total = round_money(p.cost);
    double price = line.contains("orderprice") && line["orderprice"].is_number() ? line["orderprice"].get<double>() : 0.0;
    int status = kUnpaid;
    // A request awaiting review wins over everything, even markedPaid or full cost. Otherwise a
    // line is paid once its approved cost reaches its amount within half a cent; a line whose
    // amount is 0 is therefore paid with no payments at all. Example: amount 100.00 with 100.00
    // approved is paid, and with 60.00 approved it is partial.
    if (p.awaiting) status = kAwaitingReview;
    else if (line.value("markedPaid", false) || total >= price - 0.005) status = kPaid;
    else if (total > 0) status = kPartial;
    line["totalpay"] = total;
    line["paystatus"] = status;
    paid_all += total;
    if (status != kPaid) every_paid = false;
  }
  // A missing totalAmount counts as 0, so any positive payment on such an order reads as overpaid.
  double amount = order.contains("totalAmount") && order["totalAmount"].is_number() ? order["totalAmount"].get<double>() : 0.0;
  paid_all = round_money(paid_all);
  // Overpaid is tested first, so it is reported even when some lines are still unpaid.
  if (paid_all > amount + 0.005) order["paymentStatus"] = "overpaid";
  else if (every_paid) order["paymentStatus"] = "paid";
  else if (paid_all > 0) order["paymentStatus"] = "partial";
  else order["paymentStatus"] = "unpaid";
}

std::vector<double> split_freight(double total, const std::vector<double>& weights) {
  std::vector<double> out(weights.size(), 0.0);
  if (weights.empty()) return out;
  // Works in whole cents. Example: 10.00 over weights 1,1,1 gives 1000 cents and floor(333.33)=333
  // per line; 999 are given, and the 1 left goes to index 0, giving 3.34, 3.33, 3.33.
  const int64_t cents = std::llround(total * 100);
  double sum = 0;
  // Negative weights count as 0 in the sum and get a zero share.
  for (double w : weights) sum += w > 0 ? w : 0;
  std::vector<int64_t> share(weights.size(), 0);
  int64_t given = 0;
  size_t largest = 0;
  for (size_t i = 0; i < weights.size(); ++i) {
    double part = sum > 0 ? (weights[i] > 0 ? weights[i] / sum : 0) : 1.0 / double(weights.size());
    // The 1e-9 keeps a product that should be whole but lands just below it, such as 299.9999999,
    // from flooring a cent short.
    share[i] = int64_t(std::floor(double(cents) * part + 1e-9));
    given += share[i];
    double wi = sum > 0 ? weights[i] : 1, wl = sum > 0 ? weights[largest] : 1;
    // The strict > keeps the first of equal weights. When all weights are 0, every index compares
    // 1 with 1, so index 0 takes the rest.
    if (wi > wl) largest = i;
  }
  // The rest is never negative, because every share was rounded down.
  share[largest] += cents - given;
  for (size_t i = 0; i < share.size(); ++i) out[i] = double(share[i]) / 100.0;
  return out;
}

}  // namespace corvex::resources::purchase_orders
