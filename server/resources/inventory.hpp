// Figures of the inventory area other areas reuse (replenishment works from the same numbers).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "store/db.hpp"

namespace corvex {
class App;
}

namespace corvex::resources::inventory {

// O = units that left the line in the last 30 days, L = lead days, C = cycle days:
// safety stock ⌈O·L/30⌉, reorder point ⌈O·(L+C)/30⌉.
struct Planning {
  int64_t outflow_30d = 0;
  int64_t lead_days = 0;
  int64_t cycle_days = 30;
  int64_t safety_stock = 0;
  int64_t reorder_point = 0;
};

// The figures of a line from its outflow, lead days and cycle days.
Planning planned(int64_t outflow_30d, int64_t lead_days, int64_t cycle_days);

struct LineKey {
  std::string warehouse, sku;
};
// The figures of many lines at once (a page of current stock, every line for the alerts).
std::vector<Planning> plannings_of(App& app, store::Connection& conn, const std::string& ent, const std::vector<LineKey>& lines,
                                   int64_t now_ms);
Planning planning_of(App& app, store::Connection& conn, const std::string& ent, const std::string& warehouse,
                     const std::string& sku, int64_t now_ms);
// What tops a line up to its reorder point plus one cycle's outflow, counting what is available
// and what is already coming; never below 0.
int64_t suggested_quantity(const Planning& p, int64_t available, int64_t coming);

}  // namespace corvex::resources::inventory
