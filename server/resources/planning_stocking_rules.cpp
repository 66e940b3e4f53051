/*
 * Holds the storage-free rules for ship plan forms, transit durations and SKU filters. Each
 * refuse_ function returns an empty text when the move is allowed, or a message that the caller
 * turns into a 409. sku_filter_values lists at most two codes and never repeats one.
 */
#include "resources/planning_stocking_rules.hpp"

#include <cmath>

namespace corvex::resources::stocking {

std::string refuse_approve(const FormState& s) {
  if (s.audit_status == kApproved) return "计划单已审核通过";
  return "";
}

std::string refuse_ship_out(const FormState& s) {
  if (s.is_out) return "计划单已标记出库";
  if (s.audit_status != kApproved) return "计划单审核通过后才能标记出库";
  return "";
}

std::string refuse_delete(const FormState& s) {
  if (s.is_out) return "已出库的计划单不能删除";
  return "";
}

Duration transit_days(std::optional<int64_t> start_ms, std::optional<int64_t> end_ms) {
  if (!start_ms || !end_ms) return {};
  if (*end_ms < *start_ms) return {std::nullopt, "到货时间不能早于起运时间"};
  // For example, 129600000 ms is 1.5 days, and 25 hours (1.0417 days) rounds to 1.0.
  double days = double(*end_ms - *start_ms) / 86400000.0;
  return {std::round(days * 10) / 10, ""};
}

std::vector<std::string> sku_filter_values(const std::string& typed, const std::optional<std::string>& product_code) {
  std::vector<std::string> out;
  if (!typed.empty()) out.push_back(typed);
  if (product_code && !product_code->empty() && *product_code != typed) out.push_back(*product_code);
  return out;
}

}  // namespace corvex::resources::stocking
