// Authorisations with outside platforms that are under way. Starting one issues a `state` bound to
// the enterprise and the colleague who started it; it lasts a few minutes and is used once. A grant
// step this server runs itself (a sandbox) issues the authorisation code for that state, and only
// that code finishes it. Only hashes of states and codes are stored.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "store/db.hpp"

namespace corvex::store::oauth {

inline constexpr int64_t kStateTtlMs = 10 * 60 * 1000;

// A new state for `provider`, valid for kStateTtlMs.
std::string issue_state(Connection& conn, const std::string& provider, const std::string& ent, const std::string& user,
                        int64_t now_ms);

// Whether `state` is one of `provider`'s, unexpired and unused (a grant page may show it).
bool pending(Connection& conn, const std::string& provider, const std::string& state, int64_t now_ms);

// Issues the code that finishes `state` for `account_id` (a later grant replaces an earlier code);
// nullopt when the state is not pending.
std::optional<std::string> issue_code(Connection& conn, const std::string& provider, const std::string& state,
                                      const std::string& account_id, int64_t now_ms);

struct Taken {
  bool ok = false;
  std::string account_id;  // the account a code this server issued was granted for
  std::string why;         // the refusal, for the caller
};

// Uses `state` once: it must be `provider`'s, unexpired, unused and started by `ent`/`user`; when a
// code was issued for it, `code` must be that code; `require_issued_code` refuses states without
// one (a sandbox issues every code itself). A refused take changes nothing.
Taken take(Connection& conn, const std::string& provider, const std::string& state, const std::string& code,
           const std::string& ent, const std::string& user, bool require_issued_code, int64_t now_ms);

// Forgets states a day past their expiry.
void prune(Connection& conn, int64_t now_ms);

}  // namespace corvex::store::oauth
