// The figures of the inventory reports, apart from the routes so that tests can table them.
#pragma once
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "resources/downloads.hpp"
#include "store/db.hpp"

namespace corvex {
class App;
}

namespace corvex::resources::inventory_reports {

inline constexpr int64_t kDayMs = 24LL * 3600 * 1000;

// Whole days elapsed from `from_ms` to `now_ms` (never below 0).
int64_t whole_days(int64_t from_ms, int64_t now_ms);

struct Turnover {
  double average = 0;                // (begin + end) ÷ 2
  double rate = 0;                   // outflow ÷ average; 0 when the average is 0
  std::optional<double> days;        // days in the range ÷ rate; none when the rate is 0
};
Turnover turnover(int64_t begin_qty, int64_t end_qty, int64_t outflow, int64_t days_in_range);

// What the dashboard shows of the stock: the board's rows (lines at or below their reorder point),
// how many are out of stock or low, lines idle past their stock cycle's alert days, and the value
// of everything on hand (the unfiltered value report's total).
struct StockFigures {
  nlohmann::json board = nlohmann::json::array();
  int64_t out_of_stock = 0, low_stock = 0, overstock = 0;
  double stock_value = 0;
};
StockFigures stock_figures(App& app, store::Connection& conn, const std::string& ent, int64_t now);

// The file of a queued inventory export job whose `report` is one of these reports (`options`:
// the report's filters); nullopt for any other job of the type.
std::optional<downloads::Table> export_table(App& app, store::Connection& conn, const std::string& ent, int64_t now,
                                             const nlohmann::json& job);

}  // namespace corvex::resources::inventory_reports
