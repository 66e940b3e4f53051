// The standard calls of every declared resource.
#include <algorithm>

#include "auth/permissions.hpp"
#include "http/app.hpp"
#include "resources/engine.hpp"

namespace corvex::engine {

using http::Access;
using http::Ctx;
using http::fail;
using http::Response;

namespace {

// Four spellings count as deletion. For these verbs the write scope is checked instead of the
// verb's own scope, and the bulk route calls remove for them instead of act.
bool is_delete_verb(const std::string& verb) {
  return verb == "delete" || verb == "batch-delete" || verb == "batchDelete" || verb == "remove";
}

// This is the text form. Without a decorator the stored text is returned as it is, unparsed. With
// one, the text is parsed, given to the decorator and serialised again.
std::string decorated(Ctx& ctx, const ResourceDef& d, const std::string& doc_text) {
  if (!d.decorator) return doc_text;
  json doc = json::parse(doc_text);
  d.decorator(ctx, doc);
  return doc.dump();
}

// This is the form for documents already parsed. The document is taken by value, so the decorator
// edits the copy that is returned.
json decorated(Ctx& ctx, const ResourceDef& d, json doc) {
  if (d.decorator) d.decorator(ctx, doc);
  return doc;
}

// Accepts either a bare array or an object holding an "ids" array. For example, ["a","b"] and
// {"ids":["a","b"]} both give two ids.
std::vector<std::string> ids_of(const json& body) {
  const json* src = nullptr;
  if (body.is_array()) src = &body;
  else if (body.is_object() && body.contains("ids")) src = &body["ids"];
  // Any other shape fails with 400, as does a non-string element, before the caller opens a write
  // scope.
  if (!src || !src->is_array()) fail(400, "缺少必填字段: ids");
  std::vector<std::string> ids;
  for (const auto& v : *src) {
    if (!v.is_string()) fail(400, "ids 应为文本数组");
    ids.push_back(v.get<std::string>());
  }
  // The cap is checked after collecting, so 1001 ids are refused as a whole rather than cut down
  // to 1000.
  if (ids.size() > 1000) fail(400, "一次最多处理 1000 条记录");
  return ids;
}

}  // namespace

// For each definition, routes are added in this order: custom routes, then list, create, read,
// update, delete, per-record verb and bulk verb.
void Engine::mount(http::Router& router) {
  for (const auto& owned : defs_) {
    const ResourceDef* d = owned.get();
    const std::string& p = d->path;
    // Every route carries its scope for the dispatcher; a resource without an area mounts its
    // routes undeclared, which the router refuses under /supply.
    // A shareable record's own reads and edits ("/:id…" needing read or write) are also open to
    // a colleague it is shared with at that level.
    auto add = [&](const std::string& method, const std::string& path, const std::string& need,
                   const std::string& action, http::Handler handler) {
      // A resource without an area gets a user-only route with no permission attached.
      if (d->area.empty()) return router.add(method, path, Access::kUser, std::move(handler));
      http::Permission perm{d->scope_of(need), action};
      // Matches p+"/:id" and anything under p+"/:id/", but not a longer segment such as p+"/:idx".
      // With p="/a", "/a/:id" has size p+4, and in "/a/:id/x" the character at p+4 is '/'.
      bool own_record = path.rfind(p + "/:id", 0) == 0 && (path.size() == p.size() + 4 || path[p.size() + 4] == '/');
      // Sharing is never granted for DELETE or for the generic per-record verb route, so a
      // colleague with a share can read or edit the record but cannot remove it or run verbs on
      // it.
      if (!d->share_type.empty() && own_record && (need == "read" || need == "write") &&
          method != "DELETE" && path != p + "/:id/:verb") {
        perm.share_type = d->share_type;
        perm.share_level = need;
      }
      router.add(method, path, Access::kUser, std::move(perm), std::move(handler));
    };
    // Verbs named in the path are checked once the verb is known, before anything changes.
    auto require_verb = [d](Ctx& ctx, const std::string& verb) {
      // An empty scope from verb_scope means the verb needs nothing beyond the route's own read
      // permission.
      std::string scope = is_delete_verb(verb) ? d->scope_of(d->write_verb) : d->verb_scope(verb);
      if (!scope.empty()) http::require_scope(ctx, scope, is_delete_verb(verb) ? "删除" + d->label : d->verb_action(verb));
    };

    for (const auto& r : d->custom_routes)
      add(r.method, p + r.subpath, r.need.what, r.need.action.empty() ? d->action_of(r.need.what) : r.need.action,
          r.handler);

    add("POST", p + "/list", "read", "查看" + d->label, [this, d](Ctx& ctx) {
      // The list query comes from the JSON body. The GET form below reads the same query from URL
      // parameters.
      auto q = list_query_from_body(ctx.object_body());
      auto res = list(ctx.conn(), *d, ctx.ent(), q);
      if (d->decorator)
        for (auto& doc : res.docs) doc = decorated(ctx, *d, doc);
      return Response::raw_json(rows_reply(res.docs, res.total));
    });

    add("GET", p, "read", "查看" + d->label, [this, d](Ctx& ctx) {
      auto q = list_query_from_params(ctx.req);
      // Without a page parameter the request is forced to page 1 at page_size_limit and answered
      // as a plain array. With one, the reply carries rows plus total.
      bool paged = ctx.req.query_value("page").has_value();
      if (!paged) {
        q.page = 1;
        q.page_size = d->page_size_limit;
      }
      auto res = list(ctx.conn(), *d, ctx.ent(), q);
      if (d->decorator)
        for (auto& doc : res.docs) doc = decorated(ctx, *d, doc);
      return Response::raw_json(paged ? rows_reply(res.docs, res.total) : array_reply(res.docs));
    });

    add("POST", p, d->write_verb, "新建" + d->label, [this, d](Ctx& ctx) {
      const json& body = ctx.object_body();
      Scope scope = write_scope(ctx);
      // Creation answers 201 with the created document, decorated.
      return Response::json_body(decorated(ctx, *d, create(scope, *d, body)), 201);
    });

    add("GET", p + "/:id", "read", "查看" + d->label, [this, d, require_verb](Ctx& ctx) {
      const std::string& id = ctx.param("id");
      // An id equal to a legacy GET verb is treated as that verb. The target record comes from
      // ?id=, every query parameter becomes the body, act runs, and the reply is 204 with no
      // content.
      if (std::find(d->legacy_get_verbs.begin(), d->legacy_get_verbs.end(), id) != d->legacy_get_verbs.end()) {
        require_verb(ctx, id);
        auto target = ctx.req.query_value("id");
        if (!target || target->empty()) fail(400, "缺少必填参数: id");
        json body = json::object();
        for (const auto& [k, v] : ctx.req.query) body[k] = v;
        Scope scope = write_scope(ctx);
        act(scope, *d, *target, id, body);
        return Response::no_content();
      }
      auto doc = load(ctx.conn(), *d, ctx.ent(), id);
      if (!doc) fail(404, d->label + " 不存在");
      return Response::json_body(decorated(ctx, *d, std::move(*doc)));
    });

    // One handler serves both PATCH and PUT, so both apply the same update to the given fields.
    auto update_handler = [this, d](Ctx& ctx) {
      const json& body = ctx.object_body();
      Scope scope = write_scope(ctx);
      return Response::json_body(decorated(ctx, *d, update(scope, *d, ctx.param("id"), body)));
    };
    add("PATCH", p + "/:id", d->write_verb, "修改" + d->label, update_handler);
    add("PUT", p + "/:id", d->write_verb, "修改" + d->label, update_handler);

    add("DELETE", p + "/:id", d->write_verb, "删除" + d->label, [this, d](Ctx& ctx) {
      Scope scope = write_scope(ctx);
      remove(scope, *d, ctx.param("id"));
      return Response::no_content();
    });

    // The route itself needs only read. require_verb then checks the verb's own scope before
    // write_scope opens anything.
    add("POST", p + "/:id/:verb", "read", "查看" + d->label, [this, d, require_verb](Ctx& ctx) {
      require_verb(ctx, ctx.param("verb"));
      const json& body = ctx.body();
      Scope scope = write_scope(ctx);
      json out = act(scope, *d, ctx.param("id"), ctx.param("verb"), body);
      // Only record-like results, meaning objects with an id, go through the decorator. Other verb
      // results are returned untouched.
      return Response::json_body(out.is_object() && out.contains("id") ? decorated(ctx, *d, out) : out);
    });

    // Bulk verbs: every id is tried on its own savepoint, so one refusal does not undo the others.
    add("POST", p + "/:verb", "read", "查看" + d->label, [this, d, require_verb](Ctx& ctx) {
      const std::string verb = ctx.param("verb");
      bool deleting = is_delete_verb(verb);
      // Unknown verbs fail with 404 before the ids are parsed or a write scope is opened.
      if (!deleting && !d->find_transition(verb) && !d->actions.count(verb)) fail(404, "不支持的操作: " + verb);
      require_verb(ctx, verb);
      const json& body = ctx.body();
      auto ids = ids_of(body);
      Scope scope = write_scope(ctx);
      int64_t done = 0, skipped = 0, missing = 0;
      json errors = json::array();
      for (const auto& id : ids) {
        // The same savepoint name is reused for each id. This works because each iteration either
        // releases it or rolls back to it and then releases it.
        scope.conn.prepare("SAVEPOINT bulk_item").run();
        try {
          if (deleting) remove(scope, *d, id);
          else act(scope, *d, id, verb, body.is_object() ? body : json::object());
          scope.conn.prepare("RELEASE bulk_item").run();
          ++done;
        } catch (const http::HttpError& e) {
          scope.conn.prepare("ROLLBACK TO bulk_item").run();
          scope.conn.prepare("RELEASE bulk_item").run();
          // A 404 counts as missing. Any other refusal counts as skipped, and both are listed in
          // errors with the id.
          if (e.status() == 404) ++missing;
          else ++skipped;
          errors.push_back({{"id", id}, {"message", e.what()}});
        }
      }
      // The count key is "deleted" for delete verbs and "updated" otherwise.
      json out = {{deleting ? "deleted" : "updated", done}, {"skipped", skipped}, {"missing", missing},
                  {"errors", errors}};
      return Response::json_body(out);
    });
  }
}

}  // namespace corvex::engine
