// Time as the server speaks it: milliseconds since the epoch inside, ISO 8601 UTC and
// "YYYY-MM-DD" on the wire.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace corvex {

// The server's notion of "now"; tests replace it to move time without sleeping.
using Clock = std::function<int64_t()>;
int64_t system_now_ms();

std::string format_iso_utc(int64_t ms);        // 2026-12-13T00:25:04.123Z
std::string format_date_utc(int64_t ms);       // 2026-12-13
std::string format_compact_date_utc(int64_t ms);  // 20261213
std::optional<int64_t> parse_iso(std::string_view text);  // ISO 8601 with Z, offset or none (UTC)
bool is_valid_date(std::string_view text);     // a real calendar date as YYYY-MM-DD

}  // namespace corvex
