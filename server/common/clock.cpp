/*
 * Converts between milliseconds since the epoch and UTC calendar text. Formatting goes through
 * to_tm and gmtime_r, with the milliseconds added separately. Parsing first validates the date
 * with is_valid_date, then reads the time and offset with digits. days_from_civil turns the date
 * into a day count, and the time of day is added to that.
 */
#include "common/clock.hpp"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace corvex {

int64_t system_now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

namespace {
std::tm to_tm(int64_t ms) {
  // Division rounds down rather than toward zero, so times before the epoch land in the right
  // second. -1 ms gives second -1, and format_iso_utc adds a fraction of 999 to give
  // 1969-12-31T23:59:59.999Z.
  std::time_t secs = std::time_t(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  return tm;
}

int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
  // The year is counted from March, so January and February belong to the year before and a leap
  // day falls last. As a check, 1970-01-01 works out to 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + int64_t(doe) - 719468;
}

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int days_in_month(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap(y) ? 29 : kDays[m - 1];
}

// On failure out is left unchanged, and pos + n past the end fails instead of reading beyond the
// view.
bool digits(std::string_view s, size_t pos, size_t n, int& out) {
  if (pos + n > s.size()) return false;
  int v = 0;
  for (size_t i = pos; i < pos + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  out = v;
  return true;
}
}  // namespace

std::string format_iso_utc(int64_t ms) {
  std::tm tm = to_tm(ms);
  char buf[96];
  int64_t frac = ((ms % 1000) + 1000) % 1000;
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, int(frac));
  return buf;
}

std::string format_date_utc(int64_t ms) {
  std::tm tm = to_tm(ms);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  return buf;
}

std::string format_compact_date_utc(int64_t ms) {
  std::tm tm = to_tm(ms);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  return buf;
}

bool is_valid_date(std::string_view s) {
  int y = 0, m = 0, d = 0;
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
  if (!digits(s, 0, 4, y) || !digits(s, 5, 2, m) || !digits(s, 8, 2, d)) return false;
  return m >= 1 && m <= 12 && d >= 1 && d <= days_in_month(y, m);
}

std::optional<int64_t> parse_iso(std::string_view s) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0;
  // A shorter text fails here because substr gives fewer than 10 characters; once this passes, the
  // three digits reads below cannot fail.
  if (!is_valid_date(s.substr(0, 10))) return std::nullopt;
  digits(s, 0, 4, y);
  digits(s, 5, 2, mo);
  digits(s, 8, 2, d);
  size_t pos = 10;
  int64_t ms = 0;
  if (pos < s.size()) {
    if (s[pos] != 'T' && s[pos] != ' ') return std::nullopt;
    // The size check comes before s[pos + 3] is read, so a cut-off time such as 2024-01-01T10
    // fails without reading past the end.
    if (!digits(s, pos + 1, 2, h) || s.size() < pos + 6 || s[pos + 3] != ':' || !digits(s, pos + 4, 2, mi))
      return std::nullopt;
    pos += 6;
    if (pos < s.size() && s[pos] == ':') {
      if (!digits(s, pos + 1, 2, sec)) return std::nullopt;
      pos += 3;
      if (pos < s.size() && s[pos] == '.') {
        ++pos;
        // Fraction digits are weighted 100, 10, 1 and then 0, so only milliseconds count and
        // further digits are dropped: .1239 gives 123.
        int scale = 100;
        while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
          ms += (s[pos] - '0') * scale;
          scale /= 10;
          ++pos;
        }
      }
    }
    if (h > 23 || mi > 59 || sec > 60) return std::nullopt;
    if (pos < s.size()) {
      if (s[pos] == 'Z' && pos + 1 == s.size()) {
        // UTC
      } else if ((s[pos] == '+' || s[pos] == '-') && s.size() == pos + 6 && s[pos + 3] == ':') {
        int oh, om;
        if (!digits(s, pos + 1, 2, oh) || !digits(s, pos + 4, 2, om)) return std::nullopt;
        int64_t off = (oh * 60 + om) * 60000LL;
        // An offset says how far local time is ahead of UTC, so +08:00 subtracts eight hours:
        // 2024-03-01T08:00+08:00 parses to midnight UTC. With no zone, or a date alone, the text
        // is taken as UTC.
        ms += s[pos] == '+' ? -off : off;
      } else {
        return std::nullopt;
      }
    }
  }
  return days_from_civil(y, unsigned(mo), unsigned(d)) * 86400000LL + h * 3600000LL + mi * 60000LL +
         sec * 1000LL + ms;
}

}  // namespace corvex
