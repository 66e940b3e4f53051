/*
 * Implements the counterparty rules declared in the header: reading a quote quantity, choosing a
 * supplier price by tier or by the relation's own price, normalising one customer upsert row, and
 * mapping category codes to labels. The functions keep no state and touch no storage. quote_for
 * hands the tier choice to catalogue::pick_tier and then formats the chosen tier's range with
 * tier_text.
 */
#include "resources/partners_rules.hpp"

#include <array>
#include <utility>

#include "common/text.hpp"
#include "resources/catalogue_rules.hpp"

namespace corvex::partners {

namespace {

constexpr int64_t kMaxExactInteger = 9007199254740991;  // 2^53 - 1

std::string number_text(const json& v) {
  double d = v.get<double>();
  // An integral value prints without a fraction (100.0 gives "100"); any other value keeps its
  // JSON text (1.5 gives "1.5").
  return d == double(int64_t(d)) ? std::to_string(int64_t(d)) : v.dump();
}

std::string tier_text(const json& t) {
  // The range shows both bounds only when maxQty is numeric: minQty 100 and maxQty 499 give
  // "100-499", while minQty 500 with no maxQty gives "500+".
  if (t.contains("maxQty") && t["maxQty"].is_number()) return number_text(t["minQty"]) + "-" + number_text(t["maxQty"]);
  return number_text(t["minQty"]) + "+";
}

constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kCategories = {{
    {"wholesaler", "批发商"},
    {"distributor", "经销商"},
    {"oversea_warehouse", "海外仓客户"},
    {"direct", "直客"},
    {"other", "其他"},
}};

}  // namespace

std::optional<int64_t> quote_quantity(std::string_view text) {
  // The 16-digit cap keeps n below 10^16, so n * 10 + digit cannot overflow int64 before the range
  // check below.
  if (text.empty() || text.size() > 16) return std::nullopt;
  int64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  if (n <= 0 || n > kMaxExactInteger) return std::nullopt;
  return n;
}

std::optional<json> quote_for(const json& relation, int64_t qty) {
  // A relation without tiers, or whose tiers are not an array, goes straight to the default price.
  json tiers = relation.value("tiers", json::array());
  if (tiers.is_array()) {
    if (const json* t = catalogue::pick_tier(tiers, double(qty)))
      return json{{"unitPrice", (*t)["unitPrice"]}, {"currency", t->value("currency", "CNY")}, {"source", "tier"},
                  {"tierId", t->value("id", "")}, {"tier", tier_text(*t)}};
  }
  if (relation.contains("unitPrice") && relation["unitPrice"].is_number())
    return json{{"unitPrice", relation["unitPrice"]}, {"currency", relation.value("currency", "CNY")}, {"source", "default"}};
  return std::nullopt;
}

Result<json> customer_row(const json& row) {
  if (!row.is_object()) return Error{400, "行数据应为对象"};
  // With the default sorted json object, "phone" sorts before "phoneNum" (and so on), so when both
  // spellings carry text, the later canonical field overwrites the alias.
  static const std::pair<const char*, const char*> kAliases[] = {
      {"phone", "phoneNum"}, {"category", "ftype"}, {"contact", "contacts"}};
  json out = json::object();
  for (const auto& [key, value] : row.items()) {
    std::string name = key;
    for (const auto& [alias, field] : kAliases)
      if (key == alias) name = field;
    if (name == "id") continue;  // the key is the number or the name, never an id from the row
    // Nulls and blank texts are dropped rather than written, so this row cannot clear a field.
    if (value.is_null()) continue;
    if (value.is_string()) {
      std::string text = trim(value.get<std::string>());
      if (text.empty()) continue;
      out[name] = text;
    } else {
      out[name] = value;
    }
  }
  if (!out.contains("name")) return Error{400, "缺少客户简称"};
  if (!out["name"].is_string()) return Error{400, "客户简称应为文字"};
  return out;
}

std::string customer_category_label(std::string_view code) {
  for (const auto& [c, label] : kCategories)
    if (c == code) return std::string(label);
  return "";
}

}  // namespace corvex::partners
