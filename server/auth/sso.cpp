/*
 * Checks where a finished sign-on may send its result and keeps the single-use states that tie a
 * callback to the page that started it. normalise_origin reduces text to a lower-case scheme, host
 * and optional port. SignOnOrigins::allows compares only that form with the public origin or, with
 * the development flag, the fixed development list. SignOnStates::issue files each start under its
 * state's SHA-256 hex digest, and take looks it up by the same digest and removes it; both hold
 * one mutex.
 */
#include "auth/sso.hpp"

#include <algorithm>
#include <cctype>

#include "auth/crypto.hpp"
#include "common/text.hpp"

namespace corvex::auth {

std::optional<std::string> normalise_origin(const std::string& text) {
  std::string s = ascii_lower(trim(text));
  if (!s.empty() && s.back() == '/') s.pop_back();
  std::string rest;
  if (s.rfind("http://", 0) == 0) rest = s.substr(7);
  else if (s.rfind("https://", 0) == 0) rest = s.substr(8);
  else return std::nullopt;
  if (rest.empty()) return std::nullopt;
  std::string host = rest, port;
  // A bracketed host runs to the closing bracket, and anything after it must be a colon and a
  // port, so a path there makes the text no origin.
  if (rest[0] == '[') {
    auto close = rest.find(']');
    if (close == std::string::npos) return std::nullopt;
    host = rest.substr(0, close + 1);
    std::string after = rest.substr(close + 1);
    if (!after.empty()) {
      if (after[0] != ':') return std::nullopt;
      port = after.substr(1);
      if (port.empty()) return std::nullopt;
    }
  } else {
    auto colon = rest.find(':');
    if (colon != std::string::npos) {
      host = rest.substr(0, colon);
      port = rest.substr(colon + 1);
      if (port.empty()) return std::nullopt;
    }
    // Only letters, digits, hyphens and dots pass, so user information (@), a path (/) or a query
    // (?) left in the host rejects the text.
    for (char c : host)
      if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.')) return std::nullopt;
  }
  if (host.empty() || host == "[]") return std::nullopt;
  if (!port.empty()) {
    // At most five digits keeps stoi from overflowing before the range check.
    if (port.size() > 5 || !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return std::nullopt;
    int n = std::stoi(port);
    if (n < 1 || n > 65535) return std::nullopt;
  }
  return s;
}

bool SignOnOrigins::allows(const std::string& origin) const {
  auto o = normalise_origin(origin);
  if (!o) return false;
  if (!public_origin.empty() && *o == public_origin) return true;
  return development && std::find(kDevelopmentOrigins.begin(), kDevelopmentOrigins.end(), *o) != kDevelopmentOrigins.end();
}

SignOnStates::SignOnStates(Clock clock, int64_t ttl_ms, size_t max_entries)
    : clock_(std::move(clock)), ttl_ms_(ttl_ms), max_entries_(max_entries) {}

std::string SignOnStates::issue(SignOnStart start) {
  std::string state = crypto::random_hex(16);
  int64_t now = clock_();
  start.expires_at_ms = now + ttl_ms_;
  std::lock_guard lock(mutex_);
  // Expired entries go first. Because every start gets the same ttl, the earliest expiry is the
  // earliest issue, so the loop below evicts the oldest starts.
  if (states_.size() >= max_entries_) {
    std::erase_if(states_, [now](const auto& kv) { return kv.second.expires_at_ms <= now; });
    // Still full: someone is loading the page in a loop. The oldest starts give way.
    while (states_.size() >= max_entries_) {
      auto oldest = std::min_element(states_.begin(), states_.end(), [](const auto& a, const auto& b) {
        return a.second.expires_at_ms < b.second.expires_at_ms;
      });
      states_.erase(oldest);
    }
  }
  // Only the digest is used as a key, so the map never holds a state that could be presented.
  states_[crypto::sha256_hex(state)] = std::move(start);
  return state;
}

std::optional<SignOnStart> SignOnStates::take(const std::string& state, const std::string& provider) {
  // Only 32 hex characters are looked up; the length test matters because is_hex accepts empty
  // text.
  if (state.size() != 32 || !is_hex(state)) return std::nullopt;
  std::lock_guard lock(mutex_);
  auto it = states_.find(crypto::sha256_hex(state));
  if (it == states_.end()) return std::nullopt;
  SignOnStart start = std::move(it->second);
  // The entry is removed before the expiry and provider checks, so a state presented late or for
  // the wrong provider is spent as well.
  states_.erase(it);
  if (start.expires_at_ms <= clock_() || start.provider != provider) return std::nullopt;
  return start;
}

}  // namespace corvex::auth
