/*
 * Holds the purchase plan's status machine and the arithmetic that turns plan lines and warehouse
 * allocations into totals, order drafts and prices. plan_action lists the allowed transitions, and
 * plan_status_label names statuses for messages. refresh_plan_totals and split_plan read
 * quantities through number_or, so missing or malformed numbers count as 0 instead of failing.
 * split_plan and generated_price work together when a plan generates orders, and template_quantity
 * picks a template item's quantity.
 */
#include "resources/planning_plans_rules.hpp"

#include <algorithm>
#include <cmath>

#include "common/text.hpp"

namespace corvex::planning {

bool is_plan_status(const std::string& status) {
  return std::find(kPlanStatuses.begin(), kPlanStatuses.end(), status) != kPlanStatuses.end();
}

std::string plan_action(const std::string& from, const std::string& target) {
  static const std::vector<std::tuple<const char*, const char*, const char*>> kEdges = {
      {"draft", "submitted", "submit"},      {"submitted", "approved", "approve"},
      {"submitted", "draft", "reject"},      {"approved", "sourcing", "sourcing"},
      {"sourcing", "po_generated", "generate-po"}, {"po_generated", "closed", "close"}};
  for (const auto& [f, t, action] : kEdges)
    if (from == f && target == t) return action;
  // Cancelling is allowed from any known status except closed and cancelled, so even po_generated
  // plans can be cancelled.
  if (target == "cancelled" && is_plan_status(from) && from != "closed" && from != "cancelled") return "cancel";
  return "";
}

std::string plan_status_label(const std::string& status) {
  static const std::map<std::string, std::string> kLabels = {
      {"draft", "草稿"},           {"submitted", "已提交"}, {"approved", "已审批"}, {"sourcing", "寻源中"},
      {"po_generated", "已生成采购单"}, {"closed", "已关闭"},   {"cancelled", "已取消"}};
  auto it = kLabels.find(status);
  // Unknown statuses are shown as their raw value.
  return it == kLabels.end() ? status : it->second;
}

namespace {
double number_or(const json& obj, const char* key, double fallback) {
  if (!obj.is_object()) return fallback;
  auto it = obj.find(key);
  // Non-objects, missing keys, non-numbers and infinities all yield the fallback.
  return it != obj.end() && it->is_number() && std::isfinite(it->get<double>()) ? it->get<double>() : fallback;
}
}  // namespace

void refresh_plan_totals(json& plan) {
  const json items = plan.value("items", json::array());
  double qty = 0, amount = 0;
  int64_t count = 0;
  for (const auto& l : items) {
    double q = number_or(l, "totalQty", 0);
    qty += q;
    amount += q * number_or(l, "unitPrice", 0);
    ++count;
  }
  plan["itemCount"] = count;
  // Whole quantities stay integers on the wire; fractions are kept as planned.
  double whole = std::round(qty);
  // Lines of 2 and 3 give the integer 5; lines of 2.5 and 3 give 5.5, kept to six decimals.
  if (std::fabs(qty - whole) < 1e-9) plan["totalQuantity"] = int64_t(whole);
  else plan["totalQuantity"] = std::round(qty * 1e6) / 1e6;
  plan["totalAmount"] = round_money(amount);
}

std::vector<OrderDraft> split_plan(const json& items, const json& allocations,
                                   const std::map<std::string, std::string>& supplier_of) {
  // Per product: allocated quantity per warehouse (first-seen order) and the planned total.
  std::vector<std::string> skus;
  std::map<std::string, double> planned;
  for (const auto& l : items) {
    std::string sku = l.value("skuId", "");
    if (!planned.count(sku)) skus.push_back(sku);
    planned[sku] += number_or(l, "totalQty", 0);
  }
  std::map<std::string, std::vector<std::pair<std::string, double>>> allocated;
  if (allocations.is_array())
    for (const auto& a : allocations) {
      std::string sku = a.value("skuId", ""), wh = a.value("warehouseId", "");
      double q = number_or(a, "qty", 0);
      // Allocations are dropped if their product is not in the plan, if they lack a warehouse, or
      // if their quantity is not above 0, NaN included. Repeated warehouses for one product add
      // up.
      if (!planned.count(sku) || wh.empty() || !(q > 0)) continue;
      auto& per = allocated[sku];
      auto it = std::find_if(per.begin(), per.end(), [&](const auto& p) { return p.first == wh; });
      if (it == per.end()) per.emplace_back(wh, q);
      else it->second += q;
    }

  std::vector<OrderDraft> out;
  auto order_for = [&](const std::string& supplier, const std::string& wh) -> OrderDraft& {
    for (auto& o : out)
      if (o.supplier_id == supplier && o.warehouse_id == wh) return o;
    out.push_back(OrderDraft{supplier, wh, {}});
    return out.back();
  };
  for (const auto& sku : skus) {
    auto sup = supplier_of.find(sku);
    // Products without a supplier are left out entirely.
    if (sup == supplier_of.end()) continue;
    double rest = planned[sku];
    for (const auto& [wh, q] : allocated[sku]) {
      order_for(sup->second, wh).lines.emplace_back(sku, q);
      rest -= q;
    }
    // Whatever is not allocated goes to a warehouse-less draft. A total of 10 with 4 allocated to
    // W1 and 3 to W2 gives drafts W1:4, W2:3 and an unallocated 3; over-allocation leaves no
    // remainder.
    if (rest > 1e-9) order_for(sup->second, "").lines.emplace_back(sku, rest);
  }
  // Suppliers in order of first appearance; within one, its warehouses' orders, then the rest.
  std::vector<std::string> suppliers;
  for (const auto& o : out)
    if (std::find(suppliers.begin(), suppliers.end(), o.supplier_id) == suppliers.end()) suppliers.push_back(o.supplier_id);
  std::vector<OrderDraft> ordered;
  for (const auto& s : suppliers) {
    for (const auto& o : out)
      if (o.supplier_id == s && !o.warehouse_id.empty()) ordered.push_back(o);
    for (const auto& o : out)
      if (o.supplier_id == s && o.warehouse_id.empty()) ordered.push_back(o);
  }
  return ordered;
}

double generated_price(const std::optional<json>& quote, const std::string& plan_currency, const json& line) {
  // A quote counts only when it is in the plan's currency, with an unmarked quote taken as CNY,
  // and has a numeric unitPrice.
  if (quote && quote->value("currency", "CNY") == plan_currency && (*quote)["unitPrice"].is_number())
    return round_money((*quote)["unitPrice"].get<double>());
  double estimate = number_or(line, "unitPrice", -1);
  if (estimate >= 0) return round_money(estimate);
  return 0;
}

double template_quantity(const json& item) {
  double plan = number_or(item, "planAmount", 0);
  // A positive planAmount wins; otherwise the quantity is the sum of the subs' needShip values, or
  // 0 when there are none.
  if (plan > 0) return plan;
  double ship = 0;
  if (item.is_object() && item.contains("subs") && item["subs"].is_array())
    for (const auto& s : item["subs"]) ship += number_or(s, "needShip", 0);
  return ship;
}

}  // namespace corvex::planning
