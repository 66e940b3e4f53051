/*
 * Computes one product's restock figures from integer counts and the first midnight of its sales
 * window. Both functions are pure and share only the UTC day length, so each can be checked
 * against a table of inputs.
 */
#include "resources/planning_replenishment_rules.hpp"

#include <algorithm>
#include <cmath>

namespace corvex::resources::replenishment {

namespace {
constexpr int64_t kDayMs = 24LL * 3600 * 1000;
}

Figures figures_of(const Inputs& in) {
  Figures f;
  const int64_t sold = std::max<int64_t>(0, in.sold);
  f.daily_avg_sales = std::round(double(sold) / double(kSalesWindowDays) * 10000.0) / 10000.0;
  // In whole units over 30ths, so that 10 sold over 30 days × 30 days needs exactly 10, not 10.0000001.
  const int64_t horizon = std::max<int64_t>(0, in.lead_days) + std::max<int64_t>(0, in.cycle_days);
  // Example: sold 10, lead 5, cycle 30, stock 3, in transit 2 gives 10 × 35 − 30 × 5 = 200
  // thirtieths, rounded up to 7 units.
  const int64_t need_30ths = sold * horizon - kSalesWindowDays * (in.current_stock + in.in_transit);
  f.recommended = need_30ths <= 0 ? 0 : (need_30ths + kSalesWindowDays - 1) / kSalesWindowDays;
  if (sold > 0) {
    double days = double(in.current_stock + in.in_transit) * double(kSalesWindowDays) / double(sold);
    f.days_of_supply = std::round(days * 10.0) / 10.0;
  }
  return f;
}

int64_t window_start_ms(int64_t now_ms) {
  // Rounds toward minus infinity, so a time before the epoch still falls on the day it belongs to
  // rather than the next.
  int64_t today = now_ms >= 0 ? now_ms / kDayMs : (now_ms - kDayMs + 1) / kDayMs;
  return (today - (kSalesWindowDays - 1)) * kDayMs;
}

}  // namespace corvex::resources::replenishment
