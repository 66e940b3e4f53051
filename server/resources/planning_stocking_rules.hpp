// Pure rules of the stocking side of planning: which moves a ship plan form allows, the
// first-leg duration of a transit record, and the codes a plan-item SKU filter matches.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvex::resources::stocking {

// Audit states of a ship plan form (0 also when absent).
inline constexpr int kDraft = 0;
inline constexpr int kSubmitted = 1;
inline constexpr int kApproved = 2;
inline constexpr int kRejected = 9;

struct FormState {
  int audit_status = kDraft;
  bool is_out = false;
};

// Why a move is refused ("" when it is allowed). Each refusal is a 409.
std::string refuse_approve(const FormState& s);
std::string refuse_ship_out(const FormState& s);
std::string refuse_delete(const FormState& s);

// Days between departure and arrival, one decimal. Refused (as the error text) when the
// arrival comes before the departure; nullopt when either time is missing.
struct Duration {
  std::optional<double> days;
  std::string error;
};
Duration transit_days(std::optional<int64_t> start_ms, std::optional<int64_t> end_ms);

// The plan-item codes a `sku` filter stands for: what was typed, and the code of the product
// whose id it is (items keep the code as typed, while a product picker sends the id).
std::vector<std::string> sku_filter_values(const std::string& typed, const std::optional<std::string>& product_code);

}  // namespace corvex::resources::stocking
