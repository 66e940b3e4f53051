// The restock figures of one product, apart from storage so that tests can table them.
#pragma once
#include <cstdint>
#include <optional>

namespace corvex::resources::replenishment {

// Days of sales the average is taken over (today and the 29 days before it, UTC).
inline constexpr int64_t kSalesWindowDays = 30;

struct Inputs {
  int64_t current_stock = 0;  // available units over the enterprise's warehouses
  int64_t in_transit = 0;     // purchase in-transit plus transfer in-transit
  int64_t sold = 0;           // units sold, shipped or consumed by assembly in the window
  int64_t lead_days = 0;
  int64_t cycle_days = 30;
};

struct Figures {
  double daily_avg_sales = 0;                // sold ÷ 30, to 4 decimals
  int64_t recommended = 0;                   // max(0, ⌈avg × (lead + cycle) − stock − in transit⌉)
  std::optional<double> days_of_supply;      // (stock + in transit) ÷ avg, one decimal; none without sales
};

Figures figures_of(const Inputs& in);

// Midnight UTC of the first day of the sales window that ends today (`now_ms`).
int64_t window_start_ms(int64_t now_ms);

}  // namespace corvex::resources::replenishment
