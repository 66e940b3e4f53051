/*
 * Turns roles, product grants and shares into permission checks. scopes_in reads a user's scopes
 * from the database; AccessCache keeps them per user and enterprise and drops them all when the
 * access stamp, which bump_stamp rewrites on every change, differs from the one last read.
 * check_route runs per request: routes without a scope pass, others need the product grant first,
 * then the route's scope or a matching share on the resource named by the id parameter.
 */
#include "auth/permissions.hpp"

#include <algorithm>

#include "auth/crypto.hpp"
#include "common/clock.hpp"
#include "http/context.hpp"
#include "http/router.hpp"

namespace corvex::perm {

namespace {

// Each role as areas and the verbs it may use there; "admin" holds everything.
struct RoleRow {
  const char* name;
  const char* label;
  std::vector<std::pair<const char*, std::vector<const char*>>> grants;
};

// Built once; every non-admin role lists its areas explicitly.
const std::vector<RoleRow>& role_rows() {
  static const std::vector<RoleRow> kRows = {
      {"admin", "管理员", {}},
      {"buyer",
       "采购",
       {{"material", {"read", "write", "act"}},
        {"purchase", {"read", "write", "act"}},
        {"alibaba", {"read", "write", "act"}},
        {"warehouse", {"read"}},
        {"inventory", {"read"}},
        {"ship", {"read"}}}},
      {"planner",
       "计划",
       {{"material", {"read"}},
        {"purchase", {"read", "write"}},
        {"alibaba", {"read"}},
        {"warehouse", {"read"}},
        {"inventory", {"read"}},
        {"ship", {"read", "write"}}}},
      {"clerk",
       "仓管",
       {{"material", {"read"}},
        {"purchase", {"read"}},
        {"alibaba", {"read"}},
        {"warehouse", {"read", "write", "act"}},
        {"inventory", {"read", "write", "act"}},
        {"ship", {"read", "write", "act"}}}},
      {"reader",
       "只读",
       {{"material", {"read"}},
        {"purchase", {"read"}},
        {"alibaba", {"read"}},
        {"warehouse", {"read"}},
        {"inventory", {"read"}},
        {"ship", {"read"}}}},
  };
  return kRows;
}

}  // namespace

// Example: scope("ship", "write") gives "supply:ship:write".
std::string scope(const std::string& area, const std::string& verb) { return "supply:" + area + ":" + verb; }

bool is_area(const std::string& area) { return std::find(kAreas.begin(), kAreas.end(), area) != kAreas.end(); }
bool is_verb(const std::string& verb) { return std::find(kVerbs.begin(), kVerbs.end(), verb) != kVerbs.end(); }

bool is_known_scope(const std::string& s) {
  if (s == kProductScope) return true;
  if (s.rfind("supply:", 0) != 0) return false;
  // Searching from 7 skips the seven characters of "supply:", so "supply:ship:write" yields area
  // "ship" and verb "write".
  auto colon = s.find(':', 7);
  if (colon == std::string::npos) return false;
  return is_area(s.substr(7, colon - 7)) && is_verb(s.substr(colon + 1));
}

const std::vector<Role>& roles() {
  static const std::vector<Role> kRoles = [] {
    std::vector<Role> out;
    for (const auto& row : role_rows()) {
      Role r{row.name, row.label, {}};
      // Admin is expanded to every area with every verb rather than read from its empty grant
      // list.
      if (r.name == "admin") {
        for (const auto& a : kAreas)
          for (const auto& v : kVerbs) r.scopes.push_back(scope(a, v));
      } else {
        for (const auto& [area, verbs] : row.grants)
          for (const char* v : verbs) r.scopes.push_back(scope(area, v));
      }
      out.push_back(std::move(r));
    }
    return out;
  }();
  return kRoles;
}

const Role* find_role(const std::string& name) {
  for (const auto& r : roles())
    if (r.name == name) return &r;
  return nullptr;
}

std::string role_names() {
  std::string out;
  for (const auto& r : roles()) out += (out.empty() ? "" : ", ") + r.name;
  return out;
}

// The platform-admin scope satisfies every check, including the product grant.
bool holds(const std::vector<std::string>& held, const std::string& needed) {
  for (const auto& s : held)
    if (s == needed || s == kPlatformAdmin) return true;
  return false;
}

bool has_product(const std::vector<std::string>& held) { return holds(held, kProductScope); }

std::vector<std::string> scopes_in(store::Connection& conn, const std::string& user_id, const std::string& enterprise_id) {
  std::vector<std::string> out;
  {
    auto st = conn.prepare("SELECT is_admin, disabled_at FROM users WHERE id = ?");
    st.bind(1, user_id);
    // An unknown user or one with disabled_at set gets no scopes at all.
    if (!st.step() || !st.is_null(1)) return out;
    if (st.get_int(0) != 0) out.emplace_back(kPlatformAdmin);
  }
  {
    auto st = conn.prepare("SELECT product_id FROM product_grants WHERE user_id = ? ORDER BY product_id");
    st.bind(1, user_id);
    while (st.step()) out.push_back("launcher:" + st.get_text(0) + ":read");
  }
  // Business scopes are scopes of the product: without its grant a role gives nothing.
  if (!has_product(out)) return out;
  auto st = conn.prepare("SELECT role FROM memberships WHERE user_id = ? AND enterprise_id = ?");
  st.bind_all(user_id, enterprise_id);
  // A membership naming an unknown role adds nothing.
  if (st.step())
    if (const Role* role = find_role(st.get_text(0))) out.insert(out.end(), role->scopes.begin(), role->scopes.end());
  return out;
}

// Writes 16 fresh hex digits; only the change matters to readers, not the value.
void bump_stamp(store::Connection& conn) {
  conn.prepare(
          "INSERT INTO settings(key, value) VALUES('access_stamp', ?) "
          "ON CONFLICT(key) DO UPDATE SET value = excluded.value")
      .bind(1, crypto::random_hex(8))
      .run();
}

bool AccessCache::stamp_moved(store::Connection& conn) {
  auto now = std::chrono::steady_clock::now();
  {
    std::lock_guard lock(mutex_);
    // Within the re-check period the stored stamp is trusted without a query.
    if (stamp_ && now < next_look_) return false;
  }
  std::string current;
  {
    // The query runs outside the lock so other threads are not held up by the database.
    auto st = conn.prepare("SELECT value FROM settings WHERE key = 'access_stamp'");
    if (st.step()) current = st.get_text(0);
  }
  std::lock_guard lock(mutex_);
  next_look_ = now + recheck_;
  // The very first read only records the stamp and reports no move.
  bool moved = stamp_.has_value() && *stamp_ != current;
  stamp_ = current;
  if (moved) scopes_.clear();
  return moved;
}

std::vector<std::string> AccessCache::scopes(store::Connection& conn, const std::string& user_id,
                                             const std::string& enterprise_id) {
  auto key = std::make_pair(user_id, enterprise_id);
  {
    std::lock_guard lock(mutex_);
    auto it = scopes_.find(key);
    if (it != scopes_.end()) return it->second;
  }
  auto found = scopes_in(conn, user_id, enterprise_id);
  std::lock_guard lock(mutex_);
  // Past 20000 entries the whole cache is dropped rather than evicting single ones.
  if (scopes_.size() > 20000) scopes_.clear();
  scopes_[key] = found;
  return found;
}

void AccessCache::forget() {
  std::lock_guard lock(mutex_);
  scopes_.clear();
}

std::string refusal(const std::string& action, const std::string& needed) {
  return "没有权限执行「" + action + "」（需要权限 " + needed + "），请联系管理员";
}

}  // namespace corvex::perm

namespace corvex::http {

void require_scope(Ctx& ctx, const std::string& scope, const std::string& action) {
  // Refuses with 403 and a message naming the action and the scope it needs.
  if (!perm::holds(ctx.caller.scopes, scope)) fail(403, perm::refusal(action, scope));
}

bool holds_share(Ctx& ctx, const std::string& type, const std::string& resource_id, const std::string& level) {
  if (type.empty() || resource_id.empty()) return false;
  // A required level is met by itself or a higher one: "write" matches write or admin shares; any
  // level other than "admin" or "write" matches all three.
  const char* levels = level == "admin" ? "'admin'" : level == "write" ? "'write','admin'" : "'read','write','admin'";
  auto st = ctx.conn().prepare(std::string("SELECT 1 FROM shares WHERE enterprise_id = ? AND resource_type = ? AND "
                                           "resource_id = ? AND target_user_id = ? AND permission IN (") +
                               levels + ") AND (expires_at IS NULL OR expires_at >= ?)");
  st.bind_all(ctx.ent(), type, resource_id, ctx.user(), format_date_utc(ctx.now_ms()));
  return st.step();
}

void check_route(Ctx& ctx, const Route& route) {
  if (route.scope.empty()) return;
  // The product grant is checked before shares, so a share never admits a caller without the
  // product.
  if (!perm::has_product(ctx.caller.scopes)) fail(403, perm::kProductGrantMessage);
  if (perm::holds(ctx.caller.scopes, route.scope)) return;
  if (!route.share_type.empty()) {
    auto id = ctx.params.find("id");
    if (id != ctx.params.end() && holds_share(ctx, route.share_type, id->second, route.share_level)) return;
  }
  // Reached only when neither the scope nor a share matched, so this always refuses.
  require_scope(ctx, route.scope, route.action);
}

}  // namespace corvex::http
