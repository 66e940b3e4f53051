/*
 * Signs people in, issues and renews token sets, redeems one-time tickets and checks bearer
 * tokens. Users are looked up through their home enterprise. Access and id tokens are signed JSON.
 * The refresh token is random text, and only its SHA-256 hash is stored. `issue` opens an
 * `auth_sessions` row and `issue_in_session` mints tokens in it; `refresh` reuses that session id,
 * so a whole renewal chain ends together when `revoke_session` marks it. `authenticate` remembers
 * successful checks in `checks_` under `checks_mutex_`, and revocation clears that memory. The
 * free functions at the end create enterprises, users, memberships and product grants.
 */
#include "auth/service.hpp"

#include <algorithm>

#include "auth/crypto.hpp"
#include "auth/jwt.hpp"
#include "auth/permissions.hpp"
#include "common/text.hpp"

namespace corvex::auth {

using nlohmann::json;

// `expires_in` is in seconds and `expires_at` in epoch milliseconds; `email` stays out of the JSON
// although the struct carries it.
json TokenSet::to_json() const {
  json j = {{"access_token", access_token}, {"refresh_token", refresh_token}, {"id_token", id_token},
            {"token_type", "Bearer"},       {"expires_in", expires_in},       {"expires_at", expires_at_ms},
            {"org_id", org_id},             {"scopes", scopes}};
  return j;
}

// `backoff_` and `sign_on_states_` are built from the member `clock_`, not from the moved-from
// parameter. This holds only because `clock_` is declared before them.
AuthService::AuthService(Clock clock, std::string key, int64_t access_ttl_sec, int64_t refresh_ttl_sec,
                         int64_t ticket_ttl_sec, int password_iterations)
    : clock_(std::move(clock)),
      key_(std::move(key)),
      access_ttl_sec_(access_ttl_sec),
      refresh_ttl_sec_(refresh_ttl_sec),
      ticket_ttl_sec_(ticket_ttl_sec),
      // An unknown user still costs one password hash, so timing does not tell which names exist.
      dummy_hash_(crypto::hash_password(crypto::random_hex(16), password_iterations)),
      backoff_(clock_),
      sign_on_states_(clock_) {}

// Company and username are trimmed and ASCII-lowercased to match `name_key` and `username_key`, so
// " Acme " finds "acme". A disabled account matches no row and gets the same 401 as a wrong
// password.
Result<UserRef> AuthService::check_password(store::Connection& conn, const std::string& company,
                                            const std::string& username, const std::string& password) const {
  const Error wrong{401, "公司名称、用户名或密码错误"};
  std::optional<std::string> hash;
  UserRef who;
  {
    auto st = conn.prepare(
        "SELECT u.id, u.password_hash, e.id FROM users u JOIN enterprises e ON e.id = u.home_enterprise_id "
        "WHERE e.name_key = ? AND u.username_key = ? AND u.disabled_at IS NULL");
    st.bind_all(ascii_lower(trim(company)), ascii_lower(trim(username)));
    if (st.step()) {
      who.user_id = st.get_text(0);
      hash = st.get_text(1);
      who.enterprise_id = st.get_text(2);
    }
  }
  if (!hash) {
    crypto::verify_password(password, dummy_hash_);
    return wrong;
  }
  if (!crypto::verify_password(password, *hash)) return wrong;
  return who;
}

// Puts "platform:admin" first when `is_admin` is non-zero, then one "launcher:<product>:read" per
// grant in product order. An admin granted "supply" gets ["platform:admin",
// "launcher:supply:read"]; an unknown id gets an empty list.
std::vector<std::string> AuthService::scopes_of(store::Connection& conn, const std::string& user_id) const {
  std::vector<std::string> scopes;
  {
    auto st = conn.prepare("SELECT is_admin FROM users WHERE id = ?");
    st.bind(1, user_id);
    if (st.step() && st.get_int(0) != 0) scopes.emplace_back(kAdminScope);
  }
  auto st = conn.prepare("SELECT product_id FROM product_grants WHERE user_id = ? ORDER BY product_id");
  st.bind(1, user_id);
  while (st.step()) scopes.push_back(product_scope(st.get_text(0)));
  return scopes;
}

bool AuthService::is_member(store::Connection& conn, const std::string& user_id, const std::string& enterprise_id) {
  auto st = conn.prepare("SELECT 1 FROM memberships WHERE user_id = ? AND enterprise_id = ?");
  st.bind_all(user_id, enterprise_id);
  return st.step();
}

// The UNION ALL yields a row for an administrator or for a holder of this product's grant. `?1`
// appears in both halves, so the user id is bound once.
bool AuthService::may_use_product(store::Connection& conn, const std::string& user_id, const std::string& product) {
  auto st = conn.prepare(
      "SELECT 1 FROM users WHERE id = ?1 AND is_admin = 1 "
      "UNION ALL SELECT 1 FROM product_grants WHERE user_id = ?1 AND product_id = ?2");
  st.bind_all(user_id, product);
  return st.step();
}

// The session row fixes the product; every later refresh in this session reuses it.
TokenSet AuthService::issue(store::Connection& conn, const UserRef& who, const std::string& product) {
  std::string sid = crypto::new_id();
  conn.prepare("INSERT INTO auth_sessions(id, user_id, enterprise_id, product_id, created_at) VALUES(?,?,?,?,?)")
      .bind_all(sid, who.user_id, who.enterprise_id, product, clock_())
      .run();
  return issue_in_session(conn, who, product, sid);
}

TokenSet AuthService::issue_in_session(store::Connection& conn, const UserRef& who, const std::string& product,
                                       const std::string& session_id) {
  // The clock is in milliseconds and the tokens in whole seconds. For now = 10,500 ms and a TTL of
  // 900 s, the token gets exp = 910, and `expires_at_ms` = 910,000 agrees with it.
  int64_t now = clock_();
  int64_t now_sec = now / 1000;
  TokenSet t;
  // Scopes are read from the database at each issue, so a refresh picks up role and grant changes
  // made since sign-in.
  t.scopes = perm::scopes_in(conn, who.user_id, who.enterprise_id);
  t.org_id = who.enterprise_id;
  t.expires_in = access_ttl_sec_;
  t.expires_at_ms = (now_sec + access_ttl_sec_) * 1000;
  json access = {{"iss", "corvex-suite"}, {"sub", who.user_id}, {"org", who.enterprise_id}, {"scopes", t.scopes},
                 {"sid", session_id},     {"iat", now_sec},     {"exp", now_sec + access_ttl_sec_}};
  t.access_token = jwt::sign(access, key_);

  std::string username, display, email;
  {
    auto st = conn.prepare("SELECT username, COALESCE(display_name, ''), COALESCE(email, '') FROM users WHERE id = ?");
    st.bind(1, who.user_id);
    if (st.step()) {
      username = st.get_text(0);
      display = st.get_text(1);
      email = st.get_text(2);
    }
  }
  t.email = email;
  // The id token's audience is the product. If the user row is missing, every profile field stays
  // empty; "name" falls back to the username when no display name is set.
  json id = {{"iss", "corvex-suite"}, {"sub", who.user_id}, {"aud", product}, {"org", who.enterprise_id},
             {"preferred_username", username}, {"name", display.empty() ? username : display},
             {"email", email},        {"iat", now_sec},     {"exp", now_sec + access_ttl_sec_}};
  t.id_token = jwt::sign(id, key_);

  // The raw token is returned only here. The database keeps its hash and an expiry in milliseconds
  // (now + refresh_ttl_sec_ * 1000).
  t.refresh_token = base64url_encode(crypto::random_bytes(32));
  conn.prepare(
          "INSERT INTO refresh_tokens(token_hash, session_id, enterprise_id, expires_at, created_at) "
          "VALUES(?,?,?,?,?)")
      .bind_all(crypto::sha256_hex(t.refresh_token), session_id, who.enterprise_id, now + refresh_ttl_sec_ * 1000, now)
      .run();
  return t;
}

Result<TokenSet> AuthService::refresh(store::Connection& conn, const std::string& organization_id,
                                      const std::string& refresh_token) {
  const Error invalid{401, "刷新令牌无效或已过期"};
  if (refresh_token.empty()) return invalid;
  std::string session_id, product, user_id, enterprise_id;
  std::optional<int64_t> used_at, revoked_at;
  int64_t expires_at = 0;
  {
    auto st = conn.prepare(
        "SELECT r.session_id, r.used_at, r.expires_at, s.revoked_at, s.user_id, s.product_id, r.enterprise_id "
        "FROM refresh_tokens r JOIN auth_sessions s ON s.id = r.session_id WHERE r.token_hash = ?");
    st.bind(1, crypto::sha256_hex(refresh_token));
    if (!st.step()) return invalid;
    session_id = st.get_text(0);
    if (!st.is_null(1)) used_at = st.get_int(1);
    expires_at = st.get_int(2);
    if (!st.is_null(3)) revoked_at = st.get_int(3);
    user_id = st.get_text(4);
    product = st.get_text(5);
    enterprise_id = st.get_text(6);
  }
  int64_t now = clock_();
  // Order matters. Revocation is checked first, then reuse, then expiry. Reuse is tested before
  // expiry, so even an expired, already spent token ends its session.
  if (revoked_at) return invalid;
  if (used_at) {
    revoke_session(conn, session_id);
    return invalid;
  }
  if (expires_at <= now) return invalid;
  // An empty organization keeps the token's enterprise; any other value switches to it. A 403 here
  // returns before the token is marked, so it stays unspent.
  std::string target = organization_id.empty() ? enterprise_id : organization_id;
  if (!is_member(conn, user_id, target)) return Error{403, "该账号不属于所选企业"};
  // The token is spent before the new set is minted in the same session.
  conn.prepare("UPDATE refresh_tokens SET used_at = ? WHERE token_hash = ?")
      .bind_all(now, crypto::sha256_hex(refresh_token))
      .run();
  return issue_in_session(conn, UserRef{user_id, target}, product, session_id);
}

TicketInfo AuthService::issue_ticket(store::Connection& conn, const std::string& kind, const UserRef& who) {
  TicketInfo info;
  info.ticket = crypto::random_hex(20);  // 40 hex digits, the form the launcher links carry
  info.expires_at_ms = clock_() + ticket_ttl_sec_ * 1000;
  conn.prepare("INSERT INTO tickets(ticket_hash, kind, user_id, enterprise_id, expires_at) VALUES(?,?,?,?,?)")
      .bind_all(crypto::sha256_hex(info.ticket), kind, who.user_id, who.enterprise_id, info.expires_at_ms)
      .run();
  return info;
}

Result<UserRef> AuthService::redeem_ticket(store::Connection& conn, const std::string& kind, const std::string& ticket) {
  const Error invalid{401, "票据无效、已使用或已过期"};
  std::string lowered = ascii_lower(ticket);
  // Only 40 hex digits pass. Lowercasing comes first, so an upper-case copy hashes the same as its
  // lowercase form.
  if (lowered.size() != 40 || !is_hex(lowered)) return invalid;
  std::string hash = crypto::sha256_hex(lowered);
  UserRef who;
  {
    auto st = conn.prepare(
        "SELECT user_id, enterprise_id FROM tickets WHERE ticket_hash = ? AND kind = ? AND used_at IS NULL "
        "AND expires_at > ?");
    st.bind_all(hash, kind, clock_());
    if (!st.step()) return invalid;
    who.user_id = st.get_text(0);
    who.enterprise_id = st.get_text(1);
  }
  // The `used_at IS NULL` guard plus the changes() check let only one of two concurrent
  // redemptions succeed; the other sees 0 rows changed and gets 401.
  auto st = conn.prepare("UPDATE tickets SET used_at = ? WHERE ticket_hash = ? AND used_at IS NULL");
  st.bind_all(clock_(), hash).run();
  if (conn.changes() != 1) return invalid;
  return who;
}

void AuthService::forget_checks() const {
  std::lock_guard lock(checks_mutex_);
  checks_.clear();
}

void AuthService::revoke_session(store::Connection& conn, const std::string& session_id) {
  // Every remembered check is cleared, not just this session's. The listener runs whether or not
  // the update changed a row.
  forget_checks();
  conn.prepare("UPDATE auth_sessions SET revoked_at = ? WHERE id = ? AND revoked_at IS NULL")
      .bind_all(clock_(), session_id)
      .run();
  if (revoked_listener_) revoked_listener_(session_id);
}

std::optional<std::string> AuthService::session_of_refresh_token(store::Connection& conn, const std::string& token) {
  auto st = conn.prepare("SELECT session_id FROM refresh_tokens WHERE token_hash = ?");
  st.bind(1, crypto::sha256_hex(token));
  if (!st.step()) return std::nullopt;
  return st.get_text(0);
}

Result<http::Caller> AuthService::authenticate(store::Connection& conn, const std::string& token,
                                               const std::string& requested_enterprise) const {
  // The cache key joins the requested enterprise and the token with a newline, so one token
  // checked for two enterprises makes two entries.
  std::string key = requested_enterprise + "\n" + token;
  {
    std::lock_guard lock(checks_mutex_);
    auto it = checks_.find(key);
    if (it != checks_.end()) {
      // A hit is good while its exp, in seconds, is still ahead of now; a stale entry is erased
      // and the full check runs.
      if (it->second.exp_sec > clock_() / 1000) return it->second.caller;
      checks_.erase(it);
    }
  }
  auto verified = jwt::verify(token, key_, clock_() / 1000);
  if (!verified.ok())
    return Error{401, verified.error == jwt::VerifyError::kExpired ? "访问令牌已过期" : "访问令牌无效"};
  const json& p = *verified.payload;
  // "sub", "sid" and "org" must all be strings; anything else is a plain invalid token.
  if (!p.contains("sub") || !p["sub"].is_string() || !p.contains("sid") || !p["sid"].is_string() ||
      !p.contains("org") || !p["org"].is_string())
    return Error{401, "访问令牌无效"};
  http::Caller caller;
  caller.user_id = p["sub"].get<std::string>();
  caller.session_id = p["sid"].get<std::string>();
  {
    auto st = conn.prepare("SELECT revoked_at FROM auth_sessions WHERE id = ? AND user_id = ?");
    st.bind_all(caller.session_id, caller.user_id);
    // The session must exist, belong to this user and be unrevoked. A missing row and a revoked
    // one give the same 401.
    if (!st.step() || !st.is_null(0)) return Error{401, "会话已结束，请重新登录"};
  }
  // The header's enterprise wins over the token's "org", but membership is checked against
  // whichever is used.
  caller.enterprise_id = requested_enterprise.empty() ? p["org"].get<std::string>() : requested_enterprise;
  if (!is_member(conn, caller.user_id, caller.enterprise_id)) return Error{403, "无权访问该企业的数据"};
  // Scopes come from the token as is; non-string entries are skipped, and a missing array leaves
  // them empty.
  if (p.contains("scopes") && p["scopes"].is_array())
    for (const auto& s : p["scopes"])
      if (s.is_string()) caller.scopes.push_back(s.get<std::string>());
  if (!remember_checks_) return caller;
  std::lock_guard lock(checks_mutex_);
  // Past 20,000 entries the whole map is dropped rather than trimmed.
  if (checks_.size() > 20000) checks_.clear();
  checks_[key] = Remembered{caller, p["exp"].get<int64_t>()};
  return caller;
}

// The stored `name_key` is the trimmed, lowercased name that `check_password` looks up.
// `created_at` here is ISO text, not milliseconds.
std::string create_enterprise(store::Connection& conn, const std::string& name, int64_t now_ms) {
  std::string id = crypto::new_id();
  conn.prepare("INSERT INTO enterprises(id, name, name_key, created_at) VALUES(?,?,?,?)")
      .bind_all(id, trim(name), ascii_lower(trim(name)), format_iso_utc(now_ms))
      .run();
  return id;
}

void add_membership(store::Connection& conn, const std::string& user_id, const std::string& enterprise_id,
                    const std::string& role) {
  // INSERT OR IGNORE leaves an existing membership and its role untouched.
  conn.prepare("INSERT OR IGNORE INTO memberships(user_id, enterprise_id, role) VALUES(?,?,?)")
      .bind_all(user_id, enterprise_id, role)
      .run();
}

void grant_product(store::Connection& conn, const std::string& user_id, const std::string& product) {
  conn.prepare("INSERT OR IGNORE INTO product_grants(user_id, product_id) VALUES(?,?)").bind_all(user_id, product).run();
}

// Usernames are unique per home enterprise, case-insensitively: "Bob" collides with "bob" (409).
// Passwords under 8 bytes are refused. An administrator's membership role is "admin"; anyone else
// starts as "reader".
Result<UserRef> create_user(store::Connection& conn, const std::string& enterprise_id, const std::string& username,
                            const std::string& display_name, const std::string& email, const std::string& password,
                            bool is_admin, int64_t now_ms, int iterations) {
  std::string name = trim(username);
  if (name.empty()) return Error{400, "用户名不能为空"};
  if (password.size() < 8) return Error{400, "密码至少 8 个字符"};
  {
    auto st = conn.prepare("SELECT 1 FROM users WHERE home_enterprise_id = ? AND username_key = ?");
    st.bind_all(enterprise_id, ascii_lower(name));
    if (st.step()) return Error{409, "用户名已存在: " + name};
  }
  std::string id = crypto::new_id();
  conn.prepare(
          "INSERT INTO users(id, home_enterprise_id, username, username_key, display_name, email, password_hash, "
          "is_admin, created_at) VALUES(?,?,?,?,?,?,?,?,?)")
      .bind_all(id, enterprise_id, name, ascii_lower(name), display_name.empty() ? name : display_name, email,
                crypto::hash_password(password, iterations), int64_t(is_admin ? 1 : 0), format_iso_utc(now_ms))
      .run();
  add_membership(conn, id, enterprise_id, is_admin ? "admin" : "reader");
  return UserRef{id, enterprise_id};
}

Result<UserRef> create_enterprise_with_admin(store::Connection& conn, const std::string& company,
                                             const std::string& username, const std::string& password,
                                             int64_t now_ms, int iterations) {
  if (trim(company).empty()) return Error{400, "公司名称不能为空"};
  std::string ent = create_enterprise(conn, company, now_ms);
  // The administrator's display name is the username and the email is empty. Any failure comes
  // from `create_user`, after the enterprise row was already written in the caller's transaction.
  return create_user(conn, ent, username, username, "", password, true, now_ms, iterations);
}

}  // namespace corvex::auth
