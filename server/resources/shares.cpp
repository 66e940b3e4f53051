// Sharing one record with colleagues of the same enterprise.
#include <algorithm>

#include "auth/crypto.hpp"
#include "auth/permissions.hpp"
#include "auth/service.hpp"
#include "common/clock.hpp"
#include "common/text.hpp"
#include "http/app.hpp"
#include "resources/engine.hpp"
#include "resources/register.hpp"

namespace corvex::resources {

using http::Access;
using http::Ctx;
using http::fail;
using http::json;
using http::Response;

namespace {
// The only levels a grant may carry; POST rejects any other string with 400 and uses read when the
// field is absent or not a string.
const std::vector<std::string> kPermissions = {"read", "write", "admin"};

// Scans every registered definition in engine order for the one whose share_type equals type, and
// returns null when none matches. GET and DELETE then skip the rights check, while POST refuses
// with 400.
const engine::ResourceDef* shareable(App& app, const std::string& type) {
  for (const auto* d : app.engine().all())
    if (!d->share_type.empty() && d->share_type == type) return d;
  return nullptr;
}

// Column positions follow kSelect. The target's id, name and email each appear under two keys
// (targetId/targetUserId, name/targetName, email/targetEmail), and expiresAt is JSON null when the
// column is null.
json grant_of(const store::Stmt& st) {
  json g = {{"id", st.get_text(0)},
            {"resourceType", st.get_text(1)},
            {"resourceId", st.get_text(2)},
            {"targetId", st.get_text(3)},
            {"targetUserId", st.get_text(3)},
            {"permission", st.get_text(4)},
            {"expiresAt", st.is_null(5) ? json(nullptr) : json(st.get_text(5))},
            {"createdBy", st.get_text(6)},
            {"createdAt", st.get_text(7)},
            {"name", st.get_text(8)},
            {"email", st.get_text(9)}};
  g["targetName"] = g["name"];
  g["targetEmail"] = g["email"];
  return g;
}

// Sharing and revoking take the right to change the record's area, or an `admin` grant on the
// record itself; seeing the grants takes reading the area, or any grant on the record.
void require_share_right(Ctx& ctx, const engine::ResourceDef& d, const std::string& id, const std::string& level,
                         const std::string& action) {
  // Only "admin" maps to the area's write scope; "read" and any other level map to its read scope.
  std::string scope = d.scope_of(level == "admin" ? "write" : "read");
  if (perm::holds(ctx.caller.scopes, scope) || http::holds_share(ctx, d.share_type, id, level)) return;
  fail(403, perm::refusal(action, scope));
}

// Every grant query appends its own WHERE clause to this. The inner join leaves out grants whose
// target user row is missing, the name falls back to the username, and the email falls back to
// empty text.
const char* const kSelect =
    "SELECT s.id, s.resource_type, s.resource_id, s.target_user_id, s.permission, s.expires_at, s.created_by, "
    "s.created_at, COALESCE(u.display_name, u.username), COALESCE(u.email, '') FROM shares s "
    "JOIN users u ON u.id = s.target_user_id ";
}  // namespace

void register_shares(App& app) {
  auto& r = app.router();

  // Lists the caller's colleagues in the same enterprise as possible share targets, excluding the
  // caller, ordered by username_key.
  r.add("GET", "/shares/team-users", Access::kUser, [](Ctx& ctx) {
    json out = json::array();
    auto st = ctx.conn().prepare(
        "SELECT u.id, COALESCE(u.display_name, u.username), COALESCE(u.email, ''), u.username FROM memberships m "
        "JOIN users u ON u.id = m.user_id WHERE m.enterprise_id = ? AND u.id <> ? ORDER BY u.username_key");
    st.bind_all(ctx.ent(), ctx.user());
    while (st.step())
      out.push_back({{"id", st.get_text(0)}, {"name", st.get_text(1)}, {"email", st.get_text(2)}, {"username", st.get_text(3)}});
    return Response::json_body(out);
  });

  r.add("GET", "/shares", Access::kUser, [](Ctx& ctx) {
    std::string type = ctx.req.query_value("resourceType").value_or("");
    std::string id = ctx.req.query_value("resourceId").value_or("");
    if (type.empty() || id.empty()) fail(400, "缺少必填参数: resourceType, resourceId");
    // An unknown type skips the check, and the query below then matches only rows stored under
    // that type in the caller's enterprise.
    if (const auto* d = shareable(ctx.app, type)) require_share_right(ctx, *d, id, "read", "查看" + d->label + "的分享");
    json out = json::array();
    auto st = ctx.conn().prepare(std::string(kSelect) +
                                 "WHERE s.enterprise_id = ? AND s.resource_type = ? AND s.resource_id = ? ORDER BY s.seq");
    st.bind_all(ctx.ent(), type, id);
    while (st.step()) out.push_back(grant_of(st));
    return Response::json_body(out);
  });

  r.add("POST", "/shares", Access::kUser, [](Ctx& ctx) {
    const json& body = ctx.object_body();
    // A required field that is missing, not a string or only whitespace fails with 400 naming the
    // field; the returned value is trimmed.
    auto text = [&](const char* k) {
      auto it = body.find(k);
      if (it == body.end() || !it->is_string() || trim(it->get<std::string>()).empty())
        fail(400, std::string("缺少必填字段: ") + k);
      return trim(it->get<std::string>());
    };
    std::string type = text("resourceType"), rid = text("resourceId"), target = text("targetUserId");
    std::string permission = body.contains("permission") && body["permission"].is_string()
                                 ? body["permission"].get<std::string>()
                                 : "read";
    if (std::find(kPermissions.begin(), kPermissions.end(), permission) == kPermissions.end())
      fail(400, "permission 只能是 read、write 或 admin");
    std::optional<std::string> expires;
    // An absent or null expiresAt, or an empty string, means no expiry. A full timestamp such as
    // YYYY-MM-DDThh:mm:ssZ is cut to its first 10 characters, and whatever remains must be a valid
    // YYYY-MM-DD date.
    if (body.contains("expiresAt") && !body["expiresAt"].is_null()) {
      const json& e = body["expiresAt"];
      if (!e.is_string()) fail(400, "expiresAt 应为日期 (YYYY-MM-DD) 或 null");
      std::string v = e.get<std::string>();
      if (!v.empty()) {
        if (v.size() > 10 && parse_iso(v)) v = v.substr(0, 10);
        if (!is_valid_date(v)) fail(400, "expiresAt 应为日期 (YYYY-MM-DD) 或 null");
        expires = v;
      }
    }
    // Checks run in this order: supported type (400), record exists in this enterprise (404),
    // caller's right (403), then the target (400). A missing record is therefore reported before a
    // missing right.
    const auto* d = shareable(ctx.app, type);
    if (!d) fail(400, "不支持分享此类资源: " + type);
    if (!ctx.app.engine().load(ctx.conn(), *d, ctx.ent(), rid)) fail(404, d->label + " 不存在");
    require_share_right(ctx, *d, rid, "admin", "分享" + d->label);
    if (target == ctx.user()) fail(400, "不能分享给自己");
    if (!auth::AuthService::is_member(ctx.conn(), target, ctx.ent())) fail(400, "该同事不属于当前企业");
    ctx.tx();
    std::string id = crypto::new_id();
    try {
      ctx.conn()
          .prepare(
              "INSERT INTO shares(id, enterprise_id, resource_type, resource_id, target_user_id, permission, expires_at, "
              "created_by, created_at) VALUES(?,?,?,?,?,?,?,?,?)")
          .bind_all(id, ctx.ent(), type, rid, target, permission, expires, ctx.user(), format_iso_utc(ctx.now_ms()))
          .run();
    } catch (const store::DbError& e) {
      // A constraint failure is answered as an existing grant to this colleague (409); any other
      // database error propagates.
      if (e.is_constraint()) fail(409, "已分享给该同事");
      throw;
    }
    // Reads the new row back through kSelect so the 201 reply has the same shape as a GET item,
    // including the target's name and email.
    auto st = ctx.conn().prepare(std::string(kSelect) + "WHERE s.id = ?");
    st.bind(1, id);
    st.step();
    return Response::json_body(grant_of(st), 201);
  });

  r.add("DELETE", "/shares/:id", Access::kUser, [](Ctx& ctx) {
    // The lookup is limited to the caller's enterprise, so another enterprise's share id gets the
    // same 404 as a missing one.
    auto st = ctx.conn().prepare("SELECT resource_type, resource_id FROM shares WHERE id = ? AND enterprise_id = ?");
    st.bind_all(ctx.param("id"), ctx.ent());
    if (!st.step()) fail(404, "分享不存在");
    // The admin check applies only while the stored type still matches a shareable definition.
    if (const auto* d = shareable(ctx.app, st.get_text(0)))
      require_share_right(ctx, *d, st.get_text(1), "admin", "撤销" + d->label + "的分享");
    ctx.tx();
    ctx.conn().prepare("DELETE FROM shares WHERE id = ? AND enterprise_id = ?").bind_all(ctx.param("id"), ctx.ent()).run();
    // Zero changed rows means the share disappeared between the lookup and the delete, and that is
    // also answered with 404.
    if (ctx.conn().changes() == 0) fail(404, "分享不存在");
    return Response::no_content();
  });
}

}  // namespace corvex::resources
