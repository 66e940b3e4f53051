// The figures of the inventory reports, apart from the routes so that tests can table them.
#pragma once
#include <cstdint>
#include <optional>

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

}  // namespace corvex::resources::inventory_reports
