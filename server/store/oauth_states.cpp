/*
 * Keeps one-time authorisation states in the oauth_states table, storing only provider-salted
 * hashes of each state and code. issue_state records a state with its enterprise, user and expiry;
 * issue_code attaches a code hash and account to a pending state; take checks every condition and
 * then marks the state used. Conditional updates let only one racing caller win, and prune drops
 * old rows.
 */
#include "store/oauth_states.hpp"

#include "auth/crypto.hpp"

namespace corvex::store::oauth {

namespace {
// The provider and a newline are hashed with the value, so a state issued for one provider never
// matches a lookup under another.
std::string hashed(const std::string& provider, const std::string& value) {
  return crypto::sha256_hex(provider + "\n" + value);
}
}  // namespace

std::string issue_state(Connection& conn, const std::string& provider, const std::string& ent, const std::string& user,
                        int64_t now_ms) {
  std::string state = crypto::random_hex(24);
  conn.prepare("INSERT INTO oauth_states(state_hash, provider, enterprise_id, user_id, expires_at) VALUES(?,?,?,?,?)")
      .bind_all(hashed(provider, state), provider, ent, user, now_ms + kStateTtlMs)
      .run();
  return state;
}

bool pending(Connection& conn, const std::string& provider, const std::string& state, int64_t now_ms) {
  if (state.empty()) return false;
  auto st = conn.prepare(
      "SELECT 1 FROM oauth_states WHERE state_hash = ? AND provider = ? AND used_at IS NULL AND expires_at > ?");
  st.bind_all(hashed(provider, state), provider, now_ms);
  return st.step();
}

std::optional<std::string> issue_code(Connection& conn, const std::string& provider, const std::string& state,
                                      const std::string& account_id, int64_t now_ms) {
  if (!pending(conn, provider, state, now_ms)) return std::nullopt;
  std::string code = crypto::random_hex(16);
  // Repeating `used_at IS NULL` means a state taken after the pending check gets no code, and
  // changes() reports that; calling again overwrites the earlier code hash.
  conn.prepare("UPDATE oauth_states SET code_hash = ?, account_id = ? WHERE state_hash = ? AND used_at IS NULL")
      .bind_all(hashed(provider, code), account_id, hashed(provider, state))
      .run();
  if (conn.changes() != 1) return std::nullopt;
  return code;
}

Taken take(Connection& conn, const std::string& provider, const std::string& state, const std::string& code,
           const std::string& ent, const std::string& user, bool require_issued_code, int64_t now_ms) {
  Taken out;
  if (state.empty()) {
    out.why = "缺少 state，请重新发起授权";
    return out;
  }
  auto st = conn.prepare(
      "SELECT enterprise_id, user_id, expires_at, code_hash, account_id, used_at FROM oauth_states "
      "WHERE state_hash = ? AND provider = ?");
  st.bind_all(hashed(provider, state), provider);
  if (!st.step()) {
    out.why = "state 无效，请重新发起授权";
    return out;
  }
  if (!st.is_null(5)) {
    out.why = "state 已使用，请重新发起授权";
    return out;
  }
  // An expiry equal to now already counts as expired, matching the strict `>` in pending.
  if (st.get_int(2) <= now_ms) {
    out.why = "state 已过期，请重新发起授权";
    return out;
  }
  // Another colleague's (or enterprise's) state reads like an unknown one: it tells nothing.
  if (st.get_text(0) != ent || st.get_text(1) != user) {
    out.why = "state 无效，请重新发起授权";
    return out;
  }
  std::optional<std::string> code_hash = st.get_opt_text(3);
  // With an issued code, `code` must match its hash; without one, the take passes unless
  // require_issued_code is set.
  if (code_hash ? !crypto::equal_constant_time(*code_hash, hashed(provider, code)) : require_issued_code) {
    out.why = "授权 code 与 state 不匹配，请重新授权";
    return out;
  }
  out.account_id = st.get_opt_text(4).value_or("");
  // If two takes pass the checks together, only the update that still finds used_at NULL changes a
  // row; the other is refused.
  conn.prepare("UPDATE oauth_states SET used_at = ? WHERE state_hash = ? AND used_at IS NULL")
      .bind_all(now_ms, hashed(provider, state))
      .run();
  if (conn.changes() != 1) {
    out.why = "state 已使用，请重新发起授权";
    out.account_id.clear();
    return out;
  }
  out.ok = true;
  return out;
}

void prune(Connection& conn, int64_t now_ms) {
  // 86400000 ms is one day, so a row stays until a day past its expiry.
  conn.prepare("DELETE FROM oauth_states WHERE expires_at < ?").bind_all(now_ms - 86400000).run();
}

}  // namespace corvex::store::oauth
