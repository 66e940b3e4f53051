// Single sign-on bookkeeping: where a finished sign-on may send its one-time ticket, and the
// `state` that ties the stand-in provider's form to the page that showed it.
#pragma once
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/clock.hpp"

namespace corvex::auth {

// The page's development server; only with the development flag may a sign-on return there.
inline const std::vector<std::string> kDevelopmentOrigins = {"http://localhost:5108", "http://127.0.0.1:5108"};

// "http(s)://host[:port]" in lower case without a trailing slash, or nothing when the text is not
// such an origin (a path, a query, user information or a bad port make it no origin).
std::optional<std::string> normalise_origin(const std::string& text);

struct SignOnOrigins {
  std::string public_origin;  // as normalise_origin() returns it; empty: only relative and desktop targets
  bool development = false;
  bool allows(const std::string& origin) const;
};

// What the authorize page was shown for. The callback takes these from here, never from the form.
struct SignOnStart {
  std::string provider;
  std::string company;
  std::string return_to;
  int64_t expires_at_ms = 0;
};

// Single-use states, kept in memory for a short while (a restart only means the person opens
// the sign-on page again).
class SignOnStates {
 public:
  explicit SignOnStates(Clock clock, int64_t ttl_ms = 10 * 60 * 1000, size_t max_entries = 20000);
  std::string issue(SignOnStart start);
  // The start of `state` for this provider, removed on the way: a state answers once.
  std::optional<SignOnStart> take(const std::string& state, const std::string& provider);

 private:
  Clock clock_;
  int64_t ttl_ms_;
  size_t max_entries_;
  std::mutex mutex_;
  std::unordered_map<std::string, SignOnStart> states_;  // by the state's hash
};

}  // namespace corvex::auth
