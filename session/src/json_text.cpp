/*
 * Validates and repairs UTF-8 and writes JSON string literals by hand. is_valid_utf8 and
 * lossy_utf8 share utf8_sequence_length, which applies the well-formed byte ranges of the Unicode
 * standard: for each lead byte the allowed range of the second byte is narrowed so that overlong
 * forms, surrogates and code points above U+10FFFF are refused. The validator adds an eight-byte
 * ASCII fast path, and the lossy copy replaces one bad byte at a time. append_json_string escapes
 * only quotes, backslashes and C0 controls, so every byte from 0x80 up is copied unchanged.
 */
#include "json_text.hpp"

#include <cstdint>
#include <cstring>

namespace corvex::session::detail {
namespace {

// Length of the well-formed sequence starting at `i`, or 0 when it is malformed.
std::size_t utf8_sequence_length(std::string_view s, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b0 = byte(i);
  if (b0 < 0x80) return 1;
  // lo and hi bound the second byte only; any third or fourth byte must be in the full
  // continuation range 0x80..0xBF. Example: E0 80 80 is refused because 0x80 is below lo = 0xA0.
  std::size_t len = 0;
  unsigned char lo = 0x80;
  unsigned char hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
  } else if (b0 == 0xE0) {
    len = 3, lo = 0xA0;
  } else if ((b0 >= 0xE1 && b0 <= 0xEC) || b0 == 0xEE || b0 == 0xEF) {
    len = 3;
  } else if (b0 == 0xED) {
    len = 3, hi = 0x9F;  // no surrogates
  } else if (b0 == 0xF0) {
    len = 4, lo = 0x90;
  } else if (b0 >= 0xF1 && b0 <= 0xF3) {
    len = 4;
  } else if (b0 == 0xF4) {
    len = 4, hi = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text counts as malformed, so lossy_utf8 replaces its lead
  // byte and goes on with the next byte.
  if (i + len > s.size()) return 0;
  if (byte(i + 1) < lo || byte(i + 1) > hi) return 0;
  for (std::size_t k = 2; k < len; ++k) {
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  }
  return len;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    // Tokens and most text are ASCII: step over eight such bytes at a time.
    if (i + 8 <= text.size()) {
      std::uint64_t word;
      std::memcpy(&word, text.data() + i, sizeof word);
      // The high bit is clear in all eight bytes, so all are ASCII. memcpy avoids an unaligned
      // load. Otherwise the scan goes one sequence at a time from i, even when the non-ASCII byte
      // sits later in the word.
      if ((word & 0x8080808080808080ull) == 0) {
        i += 8;
        continue;
      }
    }
    const std::size_t n = utf8_sequence_length(text, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t n = utf8_sequence_length(bytes, i);
    // Each malformed position costs exactly one byte and one U+FFFD. For example, a trailing E2 82
    // becomes two replacement characters: E2 fails the length check and 82 cannot lead a sequence.
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(bytes.substr(i, n));
      i += n;
    }
  }
  return out;
}

void append_json_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 0xF]);
        } else {
          out.push_back(ch);
        }
    }
  }
  out.push_back('"');
}

}  // namespace corvex::session::detail
