/*
 * Parses the session file's JSON text into a Session in two phases. Reader::run first walks the
 * whole document, checking its syntax. For each top-level key it knows, it records in a Seen slot
 * the kind of value seen last, while unknown keys and nested values are checked but dropped. Only
 * after the closing brace and the end of input are confirmed does build turn the slots into typed
 * fields. So a repeated key takes its last value, and a syntax error anywhere wins over a type
 * error. The first failure stores its message, with line and column, in error_, and later failures
 * leave it unchanged.
 */
#include "session_reader.hpp"

#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

namespace corvex::session::detail {
namespace {

// What was last seen for one known key; types are checked once the whole document is read, so
// that a repeated key behaves as "last value wins".
struct Seen {
  // Integer and Negative hold magnitudes that fit in 64 unsigned bits. BigInteger marks an integer
  // literal too large for that, and Float marks any number with a fraction or an exponent, which
  // every integer field refuses.
  enum class Kind { Missing, Null, Bool, String, Integer, Negative, Float, BigInteger, Array, Object };
  Kind kind = Kind::Missing;
  std::string text;                  // String
  std::uint64_t magnitude = 0;       // Integer (value) / Negative (absolute value)
  std::vector<std::string> strings;  // Array, when every element is a string
  // Starts true and is cleared by the first element that isn't a string. It means something only
  // when kind is Array.
  bool array_of_strings = true;
};

// Key::Other also serves as the count of known keys and sizes seen_.
enum class Key { Version, AccessToken, RefreshToken, IdToken, ExpiresAt, OrgId, UserKey, Scopes, UpdatedAt, UpdatedBy, Other };

// Switching on length first limits each key to at most three string comparisons. Matching is exact
// and case-sensitive.
Key key_of(std::string_view k) {
  switch (k.size()) {
    case 5:
      if (k == "orgId") return Key::OrgId;
      break;
    case 6:
      if (k == "scopes") return Key::Scopes;
      break;
    case 7:
      if (k == "version") return Key::Version;
      if (k == "idToken") return Key::IdToken;
      if (k == "userKey") return Key::UserKey;
      break;
    case 9:
      if (k == "expiresAt") return Key::ExpiresAt;
      if (k == "updatedAt") return Key::UpdatedAt;
      if (k == "updatedBy") return Key::UpdatedBy;
      break;
    case 11:
      if (k == "accessToken") return Key::AccessToken;
      break;
    case 12:
      if (k == "refreshToken") return Key::RefreshToken;
      break;
    default:
      break;
  }
  return Key::Other;
}

class Reader {
 public:
  explicit Reader(std::string_view text) : s_(text) {}

  // A top-level value that isn't an object is still parsed in full, so a syntax error inside it is
  // reported first, and a well-formed non-object gives the type error. An empty object goes
  // straight to build, which then reports the first missing field, version.
  Result<Session, std::string> run() {
    skip_ws();
    if (!at('{')) {
      if (!value(nullptr)) return Err{error_};
      return Err{std::string("invalid type: expected a session object")};
    }
    ++i_;
    skip_ws();
    if (at('}')) {
      ++i_;
    } else {
      for (;;) {
        skip_ws();
        std::string key;
        if (!at('"')) return fail("expected a key string");
        if (!string(key)) return Err{error_};
        skip_ws();
        if (!at(':')) return fail("expected ':'");
        ++i_;
        skip_ws();
        const Key k = key_of(key);
        // A known key overwrites its slot, so its last occurrence decides. A key under Other is
        // parsed and not recorded.
        if (!value(k == Key::Other ? nullptr : &seen_[static_cast<int>(k)])) return Err{error_};
        skip_ws();
        if (at(',')) {
          ++i_;
          continue;
        }
        if (at('}')) {
          ++i_;
          break;
        }
        return fail("expected ',' or '}'");
      }
    }
    skip_ws();
    // Only whitespace may follow the closing brace.
    if (i_ != s_.size()) return fail("trailing characters");
    return build();
  }

 private:
  bool at(char c) const { return i_ < s_.size() && s_[i_] == c; }

  void skip_ws() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\r' || s_[i_] == '\t')) ++i_;
  }

  Err<std::string> fail(std::string_view what) {
    if (error_.empty()) {
      std::size_t line = 1, column = 1;
      for (std::size_t k = 0; k < i_ && k < s_.size(); ++k) {
        if (s_[k] == '\n') {
          ++line;
          column = 1;
        } else {
          ++column;
        }
      }
      error_ = "syntax error at line " + std::to_string(line) + " column " + std::to_string(column) + ": ";
      // At the end of input, "unexpected end of input, " comes before the specific text.
      error_ += i_ >= s_.size() ? std::string("unexpected end of input, ") : std::string();
      error_ += what;
    }
    return Err{error_};
  }

  static int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // Reads exactly four hex digits, in either case. Fewer than four remaining bytes is reported as
  // an incomplete escape.
  bool hex4(unsigned& out) {
    if (i_ + 4 > s_.size()) return (void)fail("incomplete \\u escape"), false;
    out = 0;
    for (int k = 0; k < 4; ++k) {
      const int h = hex(s_[i_ + static_cast<std::size_t>(k)]);
      if (h < 0) return (void)fail("invalid \\u escape"), false;
      out = out * 16 + static_cast<unsigned>(h);
    }
    i_ += 4;
    return true;
  }

  // Writes one to four bytes. The callers pass only non-surrogate values up to U+10FFFF, so the
  // output is well-formed UTF-8.
  static void put_utf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }

  // At an opening quote. Raw bytes are known to be UTF-8 already.
  bool string(std::string& out) {
    ++i_;
    out.clear();
    for (;;) {
      std::size_t run = i_;
      // Tokens are long runs of plain characters: look at eight bytes at a time for a quote, a
      // backslash or a control character.
      while (run + 8 <= s_.size()) {
        std::uint64_t w;
        std::memcpy(&w, s_.data() + run, sizeof w);
        constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
        // Each has_zero term is non-zero when some byte of its argument is zero. XOR with a
        // repeated quote or backslash turns a matching byte into zero, and the third term flags
        // bytes below 0x20. A hit only stops the fast loop, and the byte loop below finds the
        // exact position.
        const auto has_zero = [](std::uint64_t v) { return (v - kOnes) & ~v & kHigh; };
        const std::uint64_t special =
            has_zero(w ^ (kOnes * '"')) | has_zero(w ^ (kOnes * '\\')) | ((w - kOnes * 0x20) & ~w & kHigh);
        if (special != 0) break;
        run += 8;
      }
      while (run < s_.size() && s_[run] != '"' && s_[run] != '\\' && static_cast<unsigned char>(s_[run]) >= 0x20) ++run;
      out.append(s_.substr(i_, run - i_));
      i_ = run;
      if (i_ >= s_.size()) return (void)fail("unterminated string"), false;
      const char c = s_[i_];
      if (c == '"') {
        ++i_;
        return true;
      }
      // The run stopped on a byte below 0x20, which JSON forbids unescaped.
      if (c != '\\') return (void)fail("control character in string"), false;
      if (++i_ >= s_.size()) return (void)fail("unterminated string"), false;
      switch (s_[i_++]) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case '/': out.push_back('/'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
          unsigned cp;
          if (!hex4(cp)) return false;
          if (cp >= 0xDC00 && cp <= 0xDFFF) return (void)fail("lone low surrogate in \\u escape"), false;
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            unsigned lo;
            if (!(i_ + 1 < s_.size() && s_[i_] == '\\' && s_[i_ + 1] == 'u')) {
              return (void)fail("high surrogate not followed by a low surrogate"), false;
            }
            i_ += 2;
            if (!hex4(lo)) return false;
            if (lo < 0xDC00 || lo > 0xDFFF) return (void)fail("high surrogate not followed by a low surrogate"), false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
          }
          put_utf8(out, cp);
          break;
        }
        default:
          // Steps back so that the error position points at the bad escape letter.
          --i_;
          return (void)fail("invalid escape"), false;
      }
    }
  }

  static bool digit(char c) { return c >= '0' && c <= '9'; }

  // Follows the JSON number grammar: an optional minus, then either a single 0 or digits without a
  // leading zero, then an optional fraction and an optional exponent, each of which needs at least
  // one digit. "01" reads as 0, and the caller then fails on the 1. A leading '+' never reaches
  // this function.
  bool number(Seen* seen) {
    const bool negative = at('-');
    if (negative) ++i_;
    if (i_ >= s_.size() || !digit(s_[i_])) return (void)fail("invalid number"), false;
    const std::size_t int_start = i_;
    if (s_[i_] == '0') {
      ++i_;
    } else {
      while (i_ < s_.size() && digit(s_[i_])) ++i_;
    }
    const std::size_t int_end = i_;
    bool is_float = false;
    if (at('.')) {
      ++i_;
      if (i_ >= s_.size() || !digit(s_[i_])) return (void)fail("invalid number"), false;
      while (i_ < s_.size() && digit(s_[i_])) ++i_;
      is_float = true;
    }
    if (at('e') || at('E')) {
      ++i_;
      if (at('+') || at('-')) ++i_;
      if (i_ >= s_.size() || !digit(s_[i_])) return (void)fail("invalid number"), false;
      while (i_ < s_.size() && digit(s_[i_])) ++i_;
      is_float = true;
    }
    if (seen == nullptr) return true;
    // Clears any strings left from an earlier array under the same key.
    seen->strings.clear();
    if (is_float) {
      seen->kind = Seen::Kind::Float;
      return true;
    }
    std::uint64_t v = 0;
    bool overflow = false;
    // v*10+d must stay at most UINT64_MAX, so 18446744073709551616, one more than that maximum,
    // becomes BigInteger. "-0" records as Negative with magnitude 0, which reads back as 0.
    for (std::size_t k = int_start; k < int_end; ++k) {
      const auto d = static_cast<std::uint64_t>(s_[k] - '0');
      if (v > (std::numeric_limits<std::uint64_t>::max() - d) / 10) {
        overflow = true;
        break;
      }
      v = v * 10 + d;
    }
    seen->kind = overflow ? Seen::Kind::BigInteger : (negative ? Seen::Kind::Negative : Seen::Kind::Integer);
    seen->magnitude = v;
    return true;
  }

  // substr clamps at the end of the text, so a cut-off "tru" fails the comparison too.
  bool literal(std::string_view word) {
    if (s_.substr(i_, word.size()) != word) return (void)fail("invalid literal"), false;
    i_ += word.size();
    return true;
  }

  // Any value; when `seen` is given, what it was is recorded there. Nested containers are walked
  // with an explicit stack, so depth costs memory, not the call stack.
  bool value(Seen* seen) {
    if (i_ >= s_.size()) return (void)fail("expected a value"), false;
    const char c = s_[i_];
    if (c == '"') {
      std::string text;
      if (!string(text)) return false;
      if (seen) {
        seen->kind = Seen::Kind::String;
        seen->text = std::move(text);
      }
      return true;
    }
    if (c == '-' || digit(c)) return number(seen);
    if (c == 't' || c == 'f' || c == 'n') {
      if (!literal(c == 't' ? "true" : c == 'f' ? "false" : "null")) return false;
      if (seen) seen->kind = c == 'n' ? Seen::Kind::Null : Seen::Kind::Bool;
      return true;
    }
    if (c != '[' && c != '{') return (void)fail("expected a value"), false;
    // Only an array under a recorded key collects strings. Objects, and any value under an
    // unrecorded key, are walked without a record.
    if (seen) {
      seen->kind = c == '[' ? Seen::Kind::Array : Seen::Kind::Object;
      seen->strings.clear();
      seen->array_of_strings = true;
    }
    return container(c == '[' && seen ? seen : nullptr);
  }

  // At '[' or '{'. `list` collects the elements of a top-level array when they are all strings.
  bool container(Seen* list) {
    // One bracket stack serves both arrays and objects. expect_value_or_close is true only right
    // after an opening bracket, where an immediate close is allowed. So "[]" and "{}" pass, but
    // "[1,]" fails when a value is sought at ']'.
    std::vector<char> stack;  // open brackets
    std::string scratch;
    stack.push_back(s_[i_++]);
    bool expect_value_or_close = true;  // just after an opening bracket
    while (!stack.empty()) {
      skip_ws();
      const bool in_object = stack.back() == '{';
      if (expect_value_or_close && at(in_object ? '}' : ']')) {
        ++i_;
        stack.pop_back();
        expect_value_or_close = false;
        continue;
      }
      if (!expect_value_or_close) {
        // After a value: ',' or the closing bracket.
        if (at(',')) {
          ++i_;
        } else if (at(in_object ? '}' : ']')) {
          ++i_;
          stack.pop_back();
          continue;
        } else {
          return (void)fail(in_object ? "expected ',' or '}'" : "expected ',' or ']'"), false;
        }
        skip_ws();
      }
      if (in_object) {
        if (!at('"')) return (void)fail("expected a key string"), false;
        if (!string(scratch)) return false;
        skip_ws();
        if (!at(':')) return (void)fail("expected ':'"), false;
        ++i_;
        skip_ws();
      }
      if (i_ >= s_.size()) return (void)fail("expected a value"), false;
      const char c = s_[i_];
      // Only elements at the recorded array's own level count, which is when the stack holds just
      // its bracket. So [["a"]] marks the list as not all strings.
      const bool top_level_element = list != nullptr && stack.size() == 1;
      if (c == '[' || c == '{') {
        if (top_level_element) list->array_of_strings = false;
        stack.push_back(c);
        ++i_;
        expect_value_or_close = true;
        continue;
      }
      if (top_level_element && c == '"') {
        if (!string(scratch)) return false;
        list->strings.push_back(scratch);
      } else {
        if (top_level_element) list->array_of_strings = false;
        if (c == '"') {
          if (!string(scratch)) return false;
        } else if (!value(nullptr)) {
          return false;
        }
      }
      expect_value_or_close = false;
    }
    return true;
  }

  // --- typing, once the whole document is known to be well-formed ---------------------------------

  static std::string field(std::string_view what, std::string_view key) {
    return std::string(what) + " `" + std::string(key) + "`";
  }

  const Seen& get(Key k) const { return seen_[static_cast<int>(k)]; }

  // Moves the text out of the slot; build reads each slot once.
  Result<std::string, std::string> req_string(Key k, const char* name) {
    Seen& v = seen_[static_cast<int>(k)];
    if (v.kind == Seen::Kind::Missing) return Err{field("missing field", name)};
    if (v.kind != Seen::Kind::String) return Err{field("invalid type, expected a string, for", name)};
    return std::move(v.text);
  }

  Result<std::optional<std::string>, std::string> opt_string(Key k, const char* name) {
    Seen& v = seen_[static_cast<int>(k)];
    if (v.kind == Seen::Kind::Missing || v.kind == Seen::Kind::Null) return std::optional<std::string>{};
    if (v.kind != Seen::Kind::String) return Err{field("invalid type, expected a string or null, for", name)};
    return std::optional<std::string>{std::move(v.text)};
  }

  // Negative values reach down to INT64_MIN. Its magnitude is one more than INT64_MAX, and it is
  // special-cased because negating it as an int64 would overflow. Example: -9223372036854775808
  // gives INT64_MIN, while 9223372036854775808 is out of range.
  Result<std::int64_t, std::string> req_i64(Key k, const char* name) const {
    const Seen& v = get(k);
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    switch (v.kind) {
      case Seen::Kind::Missing: return Err{field("missing field", name)};
      case Seen::Kind::Integer:
        if (v.magnitude > kMax) return Err{field("number out of range for", name)};
        return static_cast<std::int64_t>(v.magnitude);
      case Seen::Kind::Negative:
        if (v.magnitude > kMax + 1) return Err{field("number out of range for", name)};
        return v.magnitude == kMax + 1 ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(v.magnitude);
      case Seen::Kind::BigInteger: return Err{field("number out of range for", name)};
      default: return Err{field("invalid type, expected a signed 64-bit integer, for", name)};
    }
  }

  // Only non-negative integers up to 4294967295 pass. A negative version is a type error, not a
  // range error.
  Result<std::uint32_t, std::string> req_u32(Key k, const char* name) const {
    const Seen& v = get(k);
    if (v.kind == Seen::Kind::Missing) return Err{field("missing field", name)};
    if (v.kind == Seen::Kind::Integer && v.magnitude <= std::numeric_limits<std::uint32_t>::max()) {
      return static_cast<std::uint32_t>(v.magnitude);
    }
    if (v.kind == Seen::Kind::Integer || v.kind == Seen::Kind::BigInteger) return Err{field("number out of range for", name)};
    return Err{field("invalid type, expected an unsigned 32-bit integer, for", name)};
  }

  // Fields are checked in record order, and the first failure is returned. scopes alone may be
  // missing, which leaves the list empty; a null scopes is a type error.
  Result<Session, std::string> build() {
    Session s;
#define CORVEX_TAKE(target, expr)             \
  do {                                        \
    auto r = (expr);                          \
    if (!r) return Err{std::move(r).error()}; \
    target = std::move(r).value();            \
  } while (0)
    CORVEX_TAKE(s.version, req_u32(Key::Version, "version"));
    CORVEX_TAKE(s.access_token, req_string(Key::AccessToken, "accessToken"));
    CORVEX_TAKE(s.refresh_token, req_string(Key::RefreshToken, "refreshToken"));
    CORVEX_TAKE(s.id_token, opt_string(Key::IdToken, "idToken"));
    CORVEX_TAKE(s.expires_at, req_i64(Key::ExpiresAt, "expiresAt"));
    CORVEX_TAKE(s.org_id, opt_string(Key::OrgId, "orgId"));
    CORVEX_TAKE(s.user_key, opt_string(Key::UserKey, "userKey"));
    CORVEX_TAKE(s.updated_at, req_i64(Key::UpdatedAt, "updatedAt"));
    CORVEX_TAKE(s.updated_by, req_string(Key::UpdatedBy, "updatedBy"));
#undef CORVEX_TAKE
    Seen& scopes = seen_[static_cast<int>(Key::Scopes)];
    if (scopes.kind != Seen::Kind::Missing) {
      if (scopes.kind != Seen::Kind::Array || !scopes.array_of_strings) {
        return Err{field("invalid type, expected a list of strings, for", "scopes")};
      }
      s.scopes = std::move(scopes.strings);
    }
    return s;
  }

  std::string_view s_;
  std::size_t i_ = 0;
  std::string error_;
  // One slot per known key, indexed by Key; each starts as Missing.
  Seen seen_[static_cast<int>(Key::Other)];
};

}  // namespace

// Each call uses a fresh Reader. `text` needs to outlive only this call, since the Session gets
// its own strings.
Result<Session, std::string> read_session_json(std::string_view text) { return Reader(text).run(); }

}  // namespace corvex::session::detail
