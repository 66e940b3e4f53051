// Sign-in, token issue and renewal, one-time tickets (launcher hand-off, SSO) and the check of
// every authenticated call. Writes happen inside the caller's transaction.
#pragma once
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <string>
#include <vector>

#include "auth/backoff.hpp"
#include "auth/sso.hpp"
#include "common/clock.hpp"
#include "common/result.hpp"
#include "http/context.hpp"
#include "store/db.hpp"

namespace corvex::auth {

inline constexpr const char* kAdminScope = "platform:admin";
inline std::string product_scope(const std::string& product) { return "launcher:" + product + ":read"; }

struct TokenSet {
  std::string access_token;
  std::string refresh_token;
  std::string id_token;
  int64_t expires_in = 0;     // seconds
  int64_t expires_at_ms = 0;  // epoch milliseconds
  std::string org_id;
  std::vector<std::string> scopes;
  std::string email;
  nlohmann::json to_json() const;
};

struct UserRef {
  std::string user_id;
  std::string enterprise_id;
};

struct TicketInfo {
  std::string ticket;
  int64_t expires_at_ms = 0;
};

class AuthService {
 public:
  AuthService(Clock clock, std::string key, int64_t access_ttl_sec, int64_t refresh_ttl_sec, int64_t ticket_ttl_sec,
              int password_iterations);

  // Slow on purpose (password hash): call it outside the write transaction.
  Result<UserRef> check_password(store::Connection& conn, const std::string& company, const std::string& username,
                                 const std::string& password) const;
  TokenSet issue(store::Connection& conn, const UserRef& who, const std::string& product);
  // Rotation: the presented token is spent; presenting a spent token again revokes the whole
  // session (it has leaked or been replayed). Writes: call inside a transaction and commit
  // even when it fails, so that the revocation sticks.
  Result<TokenSet> refresh(store::Connection& conn, const std::string& organization_id,
                           const std::string& refresh_token);
  TicketInfo issue_ticket(store::Connection& conn, const std::string& kind, const UserRef& who);
  Result<UserRef> redeem_ticket(store::Connection& conn, const std::string& kind, const std::string& ticket);
  void revoke_session(store::Connection& conn, const std::string& session_id);
  std::optional<std::string> session_of_refresh_token(store::Connection& conn, const std::string& token);

  // Bearer check: signature, expiry, live session, and the enterprise (header, else the token's).
  Result<http::Caller> authenticate(store::Connection& conn, const std::string& token,
                                    const std::string& requested_enterprise) const;

  std::vector<std::string> scopes_of(store::Connection& conn, const std::string& user_id) const;
  static bool is_member(store::Connection& conn, const std::string& user_id, const std::string& enterprise_id);
  static bool may_use_product(store::Connection& conn, const std::string& user_id, const std::string& product);

  int64_t now_ms() const { return clock_(); }
  // Forgets every remembered bearer check; call after a revocation has committed (a check made
  // between the revocation and its commit could otherwise be remembered as still valid).
  void forget_checks() const;
  // Off where other processes revoke sessions on the same database (PostgreSQL): every bearer
  // check then reads the session.
  void remember_checks(bool on) { remember_checks_ = on; }
  // Told of every session revoked here (logout, refresh-token replay, disabling a user), so live
  // streams opened by it end at once.
  void on_session_revoked(std::function<void(const std::string&)> listener) { revoked_listener_ = std::move(listener); }

  SignInBackoff& backoff() { return backoff_; }
  SignOnStates& sign_on_states() { return sign_on_states_; }
  // Set once at start-up, before the first request (the listen address is known only then).
  void set_sign_on_origins(SignOnOrigins origins) { origins_ = std::move(origins); }
  const SignOnOrigins& sign_on_origins() const { return origins_; }

 private:
  TokenSet issue_in_session(store::Connection& conn, const UserRef& who, const std::string& product,
                            const std::string& session_id);

  Clock clock_;
  std::string key_;
  int64_t access_ttl_sec_;
  int64_t refresh_ttl_sec_;
  int64_t ticket_ttl_sec_;
  std::string dummy_hash_;
  SignInBackoff backoff_;
  SignOnStates sign_on_states_;
  SignOnOrigins origins_;
  std::function<void(const std::string&)> revoked_listener_;

  // Successful bearer checks, remembered by the exact token text and enterprise until the
  // token's expiry or the next revocation; a hit skips the signature and two look-ups.
  struct Remembered {
    http::Caller caller;
    int64_t exp_sec = 0;
  };
  bool remember_checks_ = true;
  mutable std::mutex checks_mutex_;
  mutable std::unordered_map<std::string, Remembered> checks_;
};

// First start: the enterprise and its administrator (all products, "platform:admin").
Result<UserRef> create_enterprise_with_admin(store::Connection& conn, const std::string& company,
                                             const std::string& username, const std::string& password,
                                             int64_t now_ms, int iterations);
Result<UserRef> create_user(store::Connection& conn, const std::string& enterprise_id, const std::string& username,
                            const std::string& display_name, const std::string& email, const std::string& password,
                            bool is_admin, int64_t now_ms, int iterations);
std::string create_enterprise(store::Connection& conn, const std::string& name, int64_t now_ms);
void add_membership(store::Connection& conn, const std::string& user_id, const std::string& enterprise_id,
                    const std::string& role);
void grant_product(store::Connection& conn, const std::string& user_id, const std::string& product);

}  // namespace corvex::auth
