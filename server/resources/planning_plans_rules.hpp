// Pure rules of purchase plans: the status edges a client may name, the plan's totals, and how a
// plan becomes purchase orders (which supplier and warehouse each quantity goes to, at what price).
// No storage here, so each rule is a table test.
#pragma once
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace corvex::planning {

using nlohmann::json;

inline const std::vector<std::string> kPlanStatuses = {"draft",        "submitted", "approved", "sourcing",
                                                       "po_generated", "closed",    "cancelled"};

bool is_plan_status(const std::string& status);
// The action (submit, approve, reject, sourcing, generate-po, close, cancel) that takes a plan
// from `from` to `target`, or "" when no edge leads there.
std::string plan_action(const std::string& from, const std::string& target);
std::string plan_status_label(const std::string& status);

// `itemCount`, `totalQuantity` (Σ totalQty) and `totalAmount` (Σ totalQty × unitPrice, cents).
void refresh_plan_totals(json& plan);

// One purchase order to be: a supplier, a warehouse ("" = none) and per product the quantity.
struct OrderDraft {
  std::string supplier_id, warehouse_id;
  std::vector<std::pair<std::string, double>> lines;  // skuId, planned quantity (plan line order)
};
// Splits the plan's lines over suppliers (`supplier_of`: skuId → default supplier) and the
// allocations' warehouses; what the allocations leave of a line goes to an order without
// warehouse. Allocations above the planned quantity are ordered as allocated. Orders come out in
// the order of their first line, the unallocated one of a supplier after its warehouses.
std::vector<OrderDraft> split_plan(const json& items, const json& allocations,
                                   const std::map<std::string, std::string>& supplier_of);

// The unit price of a generated order line: the default relation's quote when it is in the
// plan's currency, else the plan line's estimate, else 0.
double generated_price(const std::optional<json>& quote, const std::string& plan_currency, const json& line);

// What expanding a template gives: a plan-create body (`planName`, `currency`, `items`) and
// `skipped` (items without a product or quantity, with the reason). `is_product` tells whether
// a material id is a product of the enterprise.
template <class IsProduct>
json expand_template(const json& tmpl, const json& items, IsProduct is_product);

double template_quantity(const json& item);  // planAmount when above 0, else Σ subs' needShip

template <class IsProduct>
json expand_template(const json& tmpl, const json& items, IsProduct is_product) {
  json out = {{"planName", tmpl.value("name", "")}, {"currency", "CNY"}, {"items", json::array()},
              {"skipped", json::array()}};
  if (tmpl.contains("remark") && tmpl["remark"].is_string() && !tmpl["remark"].get<std::string>().empty())
    out["notes"] = tmpl["remark"];
  if (!items.is_array()) return out;
  for (size_t i = 0; i < items.size(); ++i) {
    const json& it = items[i];
    std::string material = it.is_object() && it.contains("materialId") && it["materialId"].is_string()
                               ? it["materialId"].get<std::string>()
                               : "";
    auto skip = [&](const std::string& why) {
      out["skipped"].push_back({{"index", i}, {"materialId", material}, {"reason", why}});
    };
    if (material.empty()) { skip("缺少 material ID"); continue; }
    if (!is_product(material)) { skip("产品不存在"); continue; }
    double qty = template_quantity(it);
    if (!(qty > 0)) { skip("建议补货量和需发量均为 0"); continue; }
    json line = {{"skuId", material}, {"totalQty", qty}};
    if (it.contains("itemPrice") && it["itemPrice"].is_number() && it["itemPrice"].get<double>() >= 0)
      line["unitPrice"] = it["itemPrice"];
    out["items"].push_back(std::move(line));
  }
  return out;
}

}  // namespace corvex::planning
