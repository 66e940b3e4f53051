/*
 * Holds the shipping rules that need no storage: three fixed transition tables, the booking of
 * shipped units onto a SKU's plans, and the shaping of an entry for replies. Form, pick and
 * handling transitions all go through one linear search over from/action/to rows, so an unknown
 * state or action yields nothing rather than an error. Entry replies read stored integers through
 * one helper that treats non-integer values as absent. They take codes and weight from the product
 * when one is passed.
 */
#include "resources/shipping_rules.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace corvex::resources::shipping {

namespace {

struct Step {
  const char* from;
  const char* action;
  const char* to;
};

// Forms move strictly one step forward; this table has no step back and no cancel.
constexpr Step kFormSteps[] = {
    {"draft", "submit", "submitted"},   {"submitted", "approve", "approved"}, {"approved", "ship", "shipped"},
    {"shipped", "receive", "received"}, {"received", "close", "closed"},
};
// Every form state, including draft, the start state, which no step leads to.
constexpr const char* kFormStates[] = {"draft", "submitted", "approved", "shipped", "received", "closed"};

constexpr Step kPickSteps[] = {
    {"pending", "start", "picking"},
    {"picking", "finish", "picked"},
};

constexpr Step kHandlingSteps[] = {
    {"pending", "start-pick", "pick"}, {"pick", "finish-pick", "picked"},     {"picked", "start-box", "box"},
    {"box", "finish-box", "boxed"},    {"boxed", "start-deliver", "deliver"}, {"deliver", "deliver", "delivered"},
};

// Returns the target of the first row whose from and action both match; an unknown state or action
// yields nothing.
template <size_t N>
std::optional<std::string> next_in(const Step (&table)[N], const std::string& from, const std::string& action) {
  for (const auto& s : table)
    if (from == s.from && action == s.action) return std::string(s.to);
  return std::nullopt;
}

// Only integer JSON values count: a stored 3.5, a string "3" or null all read as absent.
std::optional<int64_t> stored_int(const json& obj, const char* key) {
  if (!obj.is_object() || !obj.contains(key) || !obj[key].is_number_integer()) return std::nullopt;
  return obj[key].get<int64_t>();
}

std::optional<double> unit_weight(const json& product) {
  // The item's weight is tried before the package's. A dimension is skipped when its weight is
  // missing, neither a number nor numeric text, non-finite or not above 0.
  for (const char* dim : {"itemDim", "packageDim"}) {
    if (!product.contains(dim) || !product[dim].is_object()) continue;
    const json& w = product[dim].value("weightKg", json(nullptr));
    double v = 0;
    if (w.is_number()) v = w.get<double>();
    else if (w.is_string()) {
      try {
        // Text such as "0.4" is parsed. stod throws invalid_argument or out_of_range, both
        // logic_error, and then the next dimension is tried.
        v = std::stod(w.get<std::string>());
      } catch (const std::logic_error&) {
        continue;
      }
    } else continue;
    if (std::isfinite(v) && v > 0) return v;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> form_next(const std::string& state, const std::string& action) {
  return next_in(kFormSteps, state, action);
}

// The reverse lookup: the action whose step goes from state to target, e.g. approved to shipped
// gives ship; a target more than one step away gives nothing.
std::optional<std::string> form_action_to(const std::string& state, const std::string& target) {
  for (const auto& s : kFormSteps)
    if (state == s.from && target == s.to) return std::string(s.action);
  return std::nullopt;
}

bool is_form_state(const std::string& state) {
  return std::any_of(std::begin(kFormStates), std::end(kFormStates), [&](const char* s) { return state == s; });
}

std::optional<std::string> pick_next(const std::string& status, const std::string& action) {
  return next_in(kPickSteps, status, action);
}

std::optional<std::string> handling_next(const std::string& phase, const std::string& action) {
  return next_in(kHandlingSteps, phase, action);
}

bool is_handling_action(const std::string& action) {
  // True when the action appears in any handling step, whatever the current phase.
  return std::any_of(std::begin(kHandlingSteps), std::end(kHandlingSteps), [&](const Step& s) { return action == s.action; });
}

bool entries_editable(const std::string& state) { return state == "draft" || state == "submitted"; }

std::vector<int64_t> book_to_plans(const std::vector<PlanSlot>& plans, int64_t quantity) {
  std::vector<int64_t> added(plans.size(), 0);
  // Nothing is booked when there are no plans or the quantity is 0 or less; the result still has
  // one zero per plan.
  if (plans.empty() || quantity <= 0) return added;
  std::vector<size_t> order(plans.size());
  std::iota(order.begin(), order.end(), 0);
  // Plans with an expected date come before those without, earliest date first, then earlier
  // creation, then lower seq; stable_sort keeps the given order among full ties.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    const auto &x = plans[a], &y = plans[b];
    if (x.expected_date.empty() != y.expected_date.empty()) return y.expected_date.empty();
    if (x.expected_date != y.expected_date) return x.expected_date < y.expected_date;
    if (x.created != y.created) return x.created < y.created;
    return x.seq < y.seq;
  });
  int64_t left = quantity;
  for (size_t i : order) {
    // Each plan takes at most what it still lacks; a plan already at or over its planned quantity
    // lacks 0.
    int64_t lacks = std::max<int64_t>(0, plans[i].planned - plans[i].shipped);
    int64_t take = std::min(lacks, left);
    added[i] += take;
    left -= take;
  }
  // Any excess goes to the last plan in booking order. Example: 9 units, plan A lacks 6 and is due
  // earlier, plan B lacks 2 and is due later. A gets 6, and B gets 2 plus the 1 left, so 3.
  if (left > 0) added[order.back()] += left;
  return added;
}

std::string plan_status(int64_t planned, int64_t shipped) {
  // E.g. with planned 10: shipped 0 is open, 4 is partial, 10 or 12 is fulfilled; with planned 0,
  // any positive shipped quantity is fulfilled.
  if (shipped <= 0) return "open";
  return shipped < planned ? "partial" : "fulfilled";
}

int64_t ship_quantity(const json& entry) {
  // A stored shippedQty wins even when it is 0, so such an entry ships nothing; a non-integer one
  // falls back to quantity.
  if (auto s = stored_int(entry, "shippedQty")) return *s;
  return stored_int(entry, "quantity").value_or(0);
}

json entry_reply(const json& entry, const json* product) {
  json r = entry;
  const int64_t qty = stored_int(entry, "quantity").value_or(0);
  const int64_t boxes = stored_int(entry, "boxCount").value_or(0);
  r["quantity"] = qty;
  r["plannedQty"] = qty;
  r["boxCount"] = boxes;
  const std::string remark = entry.value("remark", "");
  r["notes"] = remark;
  r["remark"] = remark;
  // Without a stored value: no boxes gives null, 12 over 3 boxes gives 4, and 10 over 3 boxes
  // gives 3.33, rounded to two decimals.
  if (auto per = stored_int(entry, "qtyPerBox")) r["qtyPerBox"] = *per;
  else if (boxes <= 0) r["qtyPerBox"] = nullptr;
  else if (qty % boxes == 0) r["qtyPerBox"] = qty / boxes;
  else r["qtyPerBox"] = std::round(double(qty) / double(boxes) * 100) / 100;
  r["shippedQty"] = stored_int(entry, "shippedQty") ? entry["shippedQty"] : json(nullptr);
  r["skuCode"] = product ? product->value("skuCode", "") : entry.value("skuCode", "");
  r["skuName"] = product ? product->value("skuName", "") : "";
  // fnsku and asin are copied only when the product holds them as strings; asin is taken from the
  // product's sellerSku.
  r["fnsku"] = product && product->contains("fnsku") && (*product)["fnsku"].is_string() ? (*product)["fnsku"] : json(nullptr);
  r["asin"] = product && product->contains("sellerSku") && (*product)["sellerSku"].is_string() ? (*product)["sellerSku"]
                                                                                                 : json(nullptr);
  auto w = product ? unit_weight(*product) : std::nullopt;
  // Weight is the unit weight times quantity, rounded to three decimals, e.g. 0.25 × 7 = 1.75. It
  // is null without a product or a usable unit weight.
  r["weightKg"] = w ? json(std::round(*w * double(qty) * 1000) / 1000) : json(nullptr);
  return r;
}

}  // namespace corvex::resources::shipping
