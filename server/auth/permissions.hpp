// Business permissions: the scopes `supply:<area>:<verb>`, the five roles as one table, a user's
// effective scopes in an enterprise (from the database, cached) and the one refusal every route
// uses. The token's `scopes` carry the same list for the page; the server itself never trusts the
// token's copy, since a role can change while a token is still valid.
#pragma once
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "store/db.hpp"

namespace corvex::http {
class Ctx;
struct Route;
}  // namespace corvex::http

namespace corvex::perm {

inline constexpr const char* kProduct = "supply";
// The scope of the product grant ("launcher:supply:read"): the only need of routes every
// colleague with the product may use (their own export jobs).
inline constexpr const char* kProductScope = "launcher:supply:read";
inline constexpr const char* kPlatformAdmin = "platform:admin";
inline constexpr const char* kProductGrantMessage = "当前账号未获授权使用此应用，请联系管理员单独授权。";

inline const std::vector<std::string> kAreas = {"material", "purchase", "warehouse", "inventory", "ship", "alibaba"};
inline const std::vector<std::string> kVerbs = {"read", "write", "approve", "act"};

std::string scope(const std::string& area, const std::string& verb);
bool is_area(const std::string& area);
bool is_verb(const std::string& verb);
// A scope this server can check: a business scope of a known area and verb, or the product scope.
bool is_known_scope(const std::string& scope);

struct Role {
  std::string name;   // stored in memberships.role
  std::string label;  // shown to people
  std::vector<std::string> scopes;
};
const std::vector<Role>& roles();
const Role* find_role(const std::string& name);
// Role names as one line for messages ("admin, buyer, planner, clerk, reader").
std::string role_names();

// Whether `held` grants `needed`: held directly, or through "platform:admin".
bool holds(const std::vector<std::string>& held, const std::string& needed);
bool has_product(const std::vector<std::string>& held);

// The scopes of a user in an enterprise as the database says now: "platform:admin" for an
// administrator, the product scopes of their grants and their role's business scopes there.
// A disabled account or a non-member gets the product-free remainder (nothing business-wise).
std::vector<std::string> scopes_in(store::Connection& conn, const std::string& user_id, const std::string& enterprise_id);

// Accounts, roles and grants change in other processes too (the `users` subcommands work on the
// database while the server runs). Each change bumps a stamp in `settings`; the server looks at
// the stamp at most once per `recheck` and then forgets what it remembered, so a disabled user's
// bearer token stops working within that bound.
void bump_stamp(store::Connection& conn);

class AccessCache {
 public:
  explicit AccessCache(std::chrono::milliseconds recheck = std::chrono::milliseconds(1000)) : recheck_(recheck) {}
  // True when the stamp moved since the last look (the caller then forgets its own caches).
  bool stamp_moved(store::Connection& conn);
  std::vector<std::string> scopes(store::Connection& conn, const std::string& user_id, const std::string& enterprise_id);
  void forget();

 private:
  std::chrono::milliseconds recheck_;
  std::mutex mutex_;
  std::optional<std::string> stamp_;
  std::chrono::steady_clock::time_point next_look_{};
  std::map<std::pair<std::string, std::string>, std::vector<std::string>> scopes_;
};

// The action text of a refusal, e.g. "没有权限执行「删除产品」（需要 supply:material:write）".
std::string refusal(const std::string& action, const std::string& scope);

}  // namespace corvex::perm

namespace corvex::http {
// 403 naming the action unless the caller holds `scope`; call before anything changes.
void require_scope(Ctx& ctx, const std::string& scope, const std::string& action);
// The dispatcher's check of a declared route: the product grant, then the declared scope, or
// for a route that allows it, a live share of the record with the caller.
void check_route(Ctx& ctx, const Route& route);
// Whether `resource_id` of `type` is shared with the caller at `level` or above ("read", "write",
// "admin") by a grant that has not expired (`expires_at` is the last day it holds, UTC).
bool holds_share(Ctx& ctx, const std::string& type, const std::string& resource_id, const std::string& level);
}  // namespace corvex::http
