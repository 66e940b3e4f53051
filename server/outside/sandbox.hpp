// What every sandbox provider builds its figures from: a stable hash of a text (the same account,
// day and item give the same figures on every call and every machine) and short codes drawn from it.
#pragma once
#include <cstdint>
#include <string>

namespace corvex::outside {

// 64-bit FNV-1a.
inline uint64_t fnv(const std::string& text) {
  uint64_t h = 1469598103934665603ULL;
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ULL;
  }
  return h;
}

// `length` characters of [0-9A-Z] drawn from `h`.
inline std::string code_of(uint64_t h, size_t length) {
  static const char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string out;
  for (size_t i = 0; i < length; ++i) {
    out += kDigits[h % 36];
    h /= 36;
    if (h == 0) h = 0x9E3779B97F4A7C15ULL + i;
  }
  return out;
}

}  // namespace corvex::outside
