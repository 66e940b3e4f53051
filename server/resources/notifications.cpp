/*
 * Stores the notifications of a user within an enterprise and pushes changes to that user's open
 * event streams. create inserts a row inside the caller's transaction and reads it back through
 * row_of. After commit, publish or publish_unread sends the notification and the new unread count
 * to this process's hub and, on Postgres, announces the change on the database event channel.
 * relay is the receiving end of that channel: it drops its own announcements, rereads the row and
 * the count, and republishes them locally. register_notifications hooks relay to remote events and
 * adds the list, count, create, read, delete and stream routes.
 */
#include "resources/notifications.hpp"

#include <algorithm>

#include "auth/crypto.hpp"
#include "auth/jwt.hpp"
#include "auth/service.hpp"
#include "common/clock.hpp"
#include "common/text.hpp"
#include "http/app.hpp"
#include "http/sse.hpp"
#include "resources/register.hpp"

namespace corvex::notifications {

using http::Access;
using http::Ctx;
using http::fail;
using http::json;
using http::Response;

// Declared ahead so the functions below can call each other; row_of_public exposes the
// anonymous-namespace row_of to the routes in the resources namespace.
json row_of_public(const store::Stmt& st);
std::string event_text(const std::string& kind, const json& payload);
void publish_unread(App& app, store::Connection& conn, const std::string& ent, const std::string& user);

// The columns row_of() reads, in its order.
const char* const kColumns = "id, title, body, created_at, is_read, severity, category, type, data, sender_id, sender_name";

namespace {

// Column indexes must follow the order of kColumns; category and type stay JSON null when the
// table holds NULL.
json row_of(const store::Stmt& st) {
  json n = {{"id", st.get_text(0)},           {"title", st.get_text(1)},        {"body", st.get_text(2)},
            {"createdAt", st.get_text(3)},    {"isRead", st.get_int(4) != 0},   {"severity", st.get_text(5)},
            {"category", st.is_null(6) ? json(nullptr) : json(st.get_text(6))},
            {"type", st.is_null(7) ? json(nullptr) : json(st.get_text(7))}};
  // Parsed without exceptions, so stored data that is invalid JSON or not an object reads back as
  // an empty object instead of failing the whole read.
  auto data = json::parse(st.get_text_view(8), nullptr, false);
  n["data"] = data.is_object() ? data : json::object();
  // null: sent by the system; otherwise the person who wrote it, named as they were then.
  n["sender"] = st.is_null(9) ? json(nullptr) : json{{"id", st.get_text(9)}, {"name", st.get_text(10)}};
  return n;
}

}  // namespace

json row_of_public(const store::Stmt& st) { return row_of(st); }

std::string event_text(const std::string& kind, const json& payload) {
  // The event body is {kind, payload} dumped as one JSON string, which sse::format_event frames
  // for the stream.
  return sse::format_event(json{{"kind", kind}, {"payload", payload}}.dump());
}

namespace {
// Streams of other processes on the same database hear of it through the database: the event names
// what changed, and each process reads it from there once the writer has committed.
void announce(App& app, store::Connection& conn, const std::string& ent, const std::string& user,
              const std::string& kind, const std::string& id) {
  // Only a Postgres connection sends the notify; on any other database only this process's hub
  // hears of the change.
  if (!conn.postgres()) return;
  // The from field carries this instance's id so that relay can drop its own echo; listeners
  // reread the notification by id rather than trusting a payload.
  conn.notify(App::kEventChannel, json{{"from", app.instance_id()}, {"ent", ent}, {"user", user}, {"kind", kind},
                                       {"id", id}}.dump());
}
}  // namespace

void publish_unread(App& app, store::Connection& conn, const std::string& ent, const std::string& user) {
  app.hub().publish(ent, user, event_text("unread", {{"count", unread_count(conn, ent, user)}}));
  announce(app, conn, ent, user, "unread", "");
}

void relay(App& app, const std::string& payload) {
  json e = json::parse(payload, nullptr, false);
  // Malformed payloads and those this instance sent itself are dropped, because the sender already
  // published to its own hub.
  if (!e.is_object() || e.value("from", "") == app.instance_id()) return;
  std::string ent = e.value("ent", ""), user = e.value("user", ""), kind = e.value("kind", "");
  if (ent.empty() || user.empty()) return;
  auto conn = app.db().acquire();
  if (kind == "notification") {
    // The lookup uses the event's enterprise as well as the id, so a row of another enterprise is
    // never sent; a row deleted in the meantime is skipped, while the unread count below still
    // goes out.
    auto st = conn->prepare(std::string("SELECT ") + kColumns + " FROM notifications WHERE id = ? AND enterprise_id = ?");
    st.bind_all(e.value("id", ""), ent);
    if (st.step()) app.hub().publish(ent, user, event_text("notification", row_of(st)));
  }
  app.hub().publish(ent, user, event_text("unread", {{"count", unread_count(*conn, ent, user)}}));
}

json create(store::Connection& conn, const std::string& ent, const NewNotification& n, int64_t now_ms) {
  // Checks run in order: title blank after trimming, severity outside the three values, data not
  // an object; each is a 400 before anything is written.
  if (trim(n.title).empty()) fail(400, "缺少必填字段: title");
  static const std::vector<std::string> kSeverities = {"info", "warning", "critical"};
  if (std::find(kSeverities.begin(), kSeverities.end(), n.severity) == kSeverities.end())
    fail(400, "severity 只能是 info、warning 或 critical");
  if (!n.data.is_object()) fail(400, "data 应为 JSON 对象");
  std::string id = crypto::new_id();
  // Empty category, type and sender id are stored as NULL, and the sender name is stored only
  // alongside a sender id, so a system notification never carries a name.
  conn.prepare(
          "INSERT INTO notifications(id, enterprise_id, user_id, title, body, severity, category, type, data, created_at, "
          "sender_id, sender_name) VALUES(?,?,?,?,?,?,?,?,?,?,?,?)")
      .bind_all(id, ent, n.user_id, n.title, n.body, n.severity,
                n.category.empty() ? std::optional<std::string>() : std::optional<std::string>(n.category),
                n.type.empty() ? std::optional<std::string>() : std::optional<std::string>(n.type), n.data.dump(),
                format_iso_utc(now_ms),
                n.sender_id.empty() ? std::optional<std::string>() : std::optional<std::string>(n.sender_id),
                n.sender_id.empty() ? std::optional<std::string>() : std::optional<std::string>(n.sender_name))
      .run();
  // Read back by id so the caller gets the same shape as a listing, including is_read as the table
  // defaults it.
  auto st = conn.prepare(std::string("SELECT ") + kColumns + " FROM notifications WHERE id = ?");
  st.bind(1, id);
  st.step();
  return row_of(st);
}

int64_t unread_count(store::Connection& conn, const std::string& ent, const std::string& user) {
  auto st = conn.prepare("SELECT COUNT(*) FROM notifications WHERE enterprise_id = ? AND user_id = ? AND is_read = 0");
  st.bind_all(ent, user);
  return st.step() ? st.get_int(0) : 0;
}

void publish(App& app, store::Connection& conn, const std::string& ent, const std::string& user,
             const json& notification) {
  // The order is the notification, then the new unread count, then the cross-process announcement
  // with the id for relay to reread.
  app.hub().publish(ent, user, event_text("notification", notification));
  app.hub().publish(ent, user, event_text("unread", {{"count", unread_count(conn, ent, user)}}));
  announce(app, conn, ent, user, "notification", notification.value("id", ""));
}

}  // namespace corvex::notifications

namespace corvex::resources {

using namespace corvex::notifications;
using http::Access;
using http::Ctx;
using http::fail;
using http::json;
using http::Response;

void register_notifications(App& app) {
  app.on_remote_event([a = &app](const std::string& payload) { notifications::relay(*a, payload); });
  auto& r = app.router();

  r.add("GET", "/notifications", Access::kUser, [](Ctx& ctx) {
    // where and binds grow together so that the same filter serves both the page and the total;
    // bind positions follow the order in which conditions were appended.
    std::string where = "enterprise_id = ? AND user_id = ?";
    std::vector<std::string> binds = {ctx.ent(), ctx.user()};
    if (auto c = ctx.req.query_value("category"); c && !c->empty()) {
      where += " AND category = ?";
      binds.push_back(*c);
    }
    if (ctx.req.query_value("unread").value_or("") == "true") where += " AND is_read = 0";
    int limit = 20;
    try {
      // A limit that is not a number, or is out of int range, is a 400; other values are clamped,
      // so limit=0 gives 1 and limit=999 gives 200.
      limit = std::clamp(std::stoi(ctx.req.query_value("limit").value_or("20")), 1, 200);
    } catch (...) {
      fail(400, "limit 应为数字");
    }
    json data = json::array();
    {
      // Newest first by seq; the limit binds after the filter values, for example as parameter 4
      // when a category is given.
      auto st = ctx.conn().prepare(std::string("SELECT ") + notifications::kColumns + " FROM notifications WHERE " +
                                   where + " ORDER BY seq DESC LIMIT ?");
      int i = 1;
      for (const auto& b : binds) st.bind(i++, b);
      st.bind(i, int64_t(limit));
      while (st.step()) data.push_back(notifications::row_of_public(st));
    }
    int64_t total = 0;
    {
      // The total ignores the limit, so it can exceed the number of rows returned.
      auto st = ctx.conn().prepare("SELECT COUNT(*) FROM notifications WHERE " + where);
      int i = 1;
      for (const auto& b : binds) st.bind(i++, b);
      if (st.step()) total = st.get_int(0);
    }
    // unread counts all of the user's unread notifications, whatever the category or unread
    // filters were.
    return Response::json_body({{"data", data}, {"total", total}, {"unread", unread_count(ctx.conn(), ctx.ent(), ctx.user())}});
  });

  r.add("GET", "/notifications/unread-count", Access::kUser, [](Ctx& ctx) {
    return Response::json_body({{"count", unread_count(ctx.conn(), ctx.ent(), ctx.user())}});
  });

  // A person may only write to themselves (reminders); everything addressed to others comes from
  // the server's own code. What a person writes carries their name, so it never passes for the system.
  r.add("POST", "/notifications", Access::kUser, [](Ctx& ctx) {
    const json& body = ctx.object_body();
    NewNotification n;
    // An absent or null field takes the fallback; a non-string value is a 400 naming the field.
    auto text = [&](const char* k, const std::string& fallback) {
      auto it = body.find(k);
      if (it == body.end() || it->is_null()) return fallback;
      if (!it->is_string()) fail(400, std::string("字段 ") + k + " 应为文本");
      return it->get<std::string>();
    };
    n.user_id = text("userId", ctx.user());
    // Omitting userId addresses the caller; any other user is refused with 403.
    if (n.user_id != ctx.user()) fail(403, "只能给自己创建通知，发给他人的通知只能由系统发出");
    n.title = text("title", "");
    n.body = text("body", "");
    n.severity = text("severity", "info");
    n.category = text("category", "");
    n.type = text("type", "");
    if (body.contains("data") && !body["data"].is_null()) n.data = body["data"];
    n.sender_id = ctx.user();
    {
      // The sender's display name at the time of writing, or the username when the display name is
      // empty or NULL; with no user row the name stays empty.
      auto st = ctx.conn().prepare("SELECT COALESCE(NULLIF(display_name, ''), username) FROM users WHERE id = ?");
      st.bind(1, ctx.user());
      if (st.step()) n.sender_name = st.get_text(0);
    }
    // The transaction opens after the reads above; publishing is deferred to after_commit so
    // streams never see a notification that rolls back.
    ctx.tx();
    json created = create(ctx.conn(), ctx.ent(), n, ctx.now_ms());
    std::string ent = ctx.ent(), user = n.user_id;
    // ent, user and the created row are copied into the callback; only ctx is captured by
    // reference.
    ctx.after_commit([&ctx, ent, user, created] { publish(ctx.app, ctx.conn(), ent, user, created); });
    return Response::json_body(created, 201);
  });

  r.add("PATCH", "/notifications/:id/read", Access::kUser, [](Ctx& ctx) {
    ctx.tx();
    ctx.conn()
        .prepare("UPDATE notifications SET is_read = 1 WHERE id = ? AND enterprise_id = ? AND user_id = ?")
        .bind_all(ctx.param("id"), ctx.ent(), ctx.user())
        .run();
    // Zero changed rows means no notification with this id belongs to the caller in this
    // enterprise, so another user's notification answers 404 just as a missing one does.
    if (ctx.conn().changes() == 0) fail(404, "通知不存在");
    std::string ent = ctx.ent(), user = ctx.user();
    ctx.after_commit([&ctx, ent, user] { publish_unread(ctx.app, ctx.conn(), ent, user); });
    return Response::no_content();
  });

  r.add("POST", "/notifications/read-all", Access::kUser, [](Ctx& ctx) {
    ctx.tx();
    ctx.conn()
        .prepare("UPDATE notifications SET is_read = 1 WHERE enterprise_id = ? AND user_id = ? AND is_read = 0")
        .bind_all(ctx.ent(), ctx.user())
        .run();
    std::string ent = ctx.ent(), user = ctx.user();
    ctx.after_commit([&ctx, ent, user] { publish_unread(ctx.app, ctx.conn(), ent, user); });
    return Response::no_content();
  });

  r.add("DELETE", "/notifications/clear", Access::kUser, [](Ctx& ctx) {
    // Only the exact text true keeps unread notifications; anything else deletes every
    // notification of the caller.
    bool only_read = ctx.req.query_value("onlyRead").value_or("") == "true";
    ctx.tx();
    ctx.conn()
        .prepare(only_read ? "DELETE FROM notifications WHERE enterprise_id = ? AND user_id = ? AND is_read = 1"
                           : "DELETE FROM notifications WHERE enterprise_id = ? AND user_id = ?")
        .bind_all(ctx.ent(), ctx.user())
        .run();
    std::string ent = ctx.ent(), user = ctx.user();
    ctx.after_commit([&ctx, ent, user] { publish_unread(ctx.app, ctx.conn(), ent, user); });
    return Response::no_content();
  });

  r.add("DELETE", "/notifications/:id", Access::kUser, [](Ctx& ctx) {
    ctx.tx();
    ctx.conn()
        .prepare("DELETE FROM notifications WHERE id = ? AND enterprise_id = ? AND user_id = ?")
        .bind_all(ctx.param("id"), ctx.ent(), ctx.user())
        .run();
    if (ctx.conn().changes() == 0) fail(404, "通知不存在");
    std::string ent = ctx.ent(), user = ctx.user();
    ctx.after_commit([&ctx, ent, user] { publish_unread(ctx.app, ctx.conn(), ent, user); });
    return Response::no_content();
  });

  // Server-sent events: one `data:` line of JSON per event ({kind, payload}); the front door adds
  // a comment line every 15 s to keep proxies and the connection awake. A stream lives as long as
  // the token that opened it and ends when its session is revoked.
  r.add("GET", "/notifications/stream", Access::kStream, [](Ctx& ctx) {
    std::string token = ctx.req.query_value("access_token").value_or("");
    std::string authz = ctx.req.header("authorization");
    // An Authorization header with the Bearer scheme, matched case-insensitively, overrides any
    // access_token query value.
    if (authz.size() > 7 && ascii_lower(authz.substr(0, 7)) == "bearer ") token = trim(authz.substr(7));
    // Fallback expiry is now plus the configured access TTL, used when the token fails
    // verification here or lacks an integer exp; for example, a 900 s TTL at now = 1,000,000 ms
    // gives 1,900,000 ms.
    int64_t expires_at_ms = ctx.now_ms() + ctx.app.config().access_ttl_sec * 1000;
    auto verified = jwt::verify(token, ctx.app.signing_key(), ctx.now_ms() / 1000);
    // exp is in seconds, so it is scaled by 1000 into the milliseconds the hub keeps.
    if (verified.ok() && verified.payload->contains("exp") && (*verified.payload)["exp"].is_number_integer())
      expires_at_ms = (*verified.payload)["exp"].get<int64_t>() * 1000;
    sse::Hub::Refusal why{};
    auto sub = ctx.app.hub().subscribe(ctx.ent(), ctx.user(), ctx.caller.session_id, expires_at_ms, &why);
    // The hub refuses when this session or the whole server holds too many streams; both cases are
    // a 429, and the message says which one applies.
    if (!sub)
      return Response::error(429, why == sse::Hub::Refusal::kSessionFull ? "此登录打开的实时通知连接过多，请关闭其他窗口后重试"
                                                                          : "服务器实时通知连接已满，请稍后重试");
    Response res;
    res.content_type = "text/event-stream";
    // The body opens with a comment line and the current unread count, so the page has a number
    // before any change arrives; res.events carries the subscription onward.
    res.body = ": connected\n\n" + event_text("unread", {{"count", unread_count(ctx.conn(), ctx.ent(), ctx.user())}});
    res.events = std::move(sub);
    return res;
  });
}

}  // namespace corvex::resources
