// Outside (contract and overseas) warehouse systems: credentials per system, the remote warehouses
// and their stock snapshots a sync stores, bindings of remote warehouses to local ones, and the
// overseas batches typed by hand. The server alone talks to the systems, through the adapters of
// outside/thirdparty.hpp; a credential's secret and token never leave it.
#include "resources/thirdparty.hpp"

#include <algorithm>

#include "auth/permissions.hpp"
#include "common/clock.hpp"
#include "common/text.hpp"
#include "http/app.hpp"
#include "outside/thirdparty.hpp"
#include "resources/catalogue.hpp"
#include "resources/register.hpp"

namespace corvex::resources {

using catalogue::all_docs;
using catalogue::docs_where;
using engine::FieldType;
using engine::Scope;
using http::Access;
using http::Ctx;
using http::fail;
using http::json;
using http::Response;

namespace {

// The secret fields of a credential, in the order keep_or_seal_secrets handles them. The decorator
// also removes each of them from every reply.
const char* const kSecretFields[] = {"appSecret", "token"};

// A missing key and a value that is not a string (a number, null, an object) both give "". Callers
// therefore only need to test for emptiness.
std::string text_of(const json& doc, const char* key) {
  auto it = doc.find(key);
  return it != doc.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The separator goes only between parts: {"A", "B", "C"} with ", " gives "A, B, C", and an empty
// list gives "".
std::string joined(const std::vector<std::string>& parts, const std::string& sep) {
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : sep) + p;
  return out;
}

// "****" and the last four characters; a token of four characters or fewer shows none of them.
std::string masked(const std::string& token) {
  // Walks back from the end one byte at a time and counts only bytes that do not start with the
  // bits 10. Those are ASCII or UTF-8 lead bytes, so a multi-byte character counts once. For
  // "abcdefgh", cut stops at 4 and the result is "****efgh".
  size_t chars = 0, cut = token.size();
  while (cut > 0 && chars < 4) {
    --cut;
    if ((static_cast<unsigned char>(token[cut]) & 0xC0) != 0x80) ++chars;
  }
  return chars < 4 || cut == 0 ? "****" : "****" + token.substr(cut);
}



// The public view of a supported system: id, names, mode and allowed hosts, with no account data.
json system_json(const outside::WarehouseSystem& s) {
  return {{"id", s.id()}, {"name", s.name()}, {"cname", s.cname()}, {"mode", s.mode()}, {"allowedHosts", s.allowed_hosts()}};
}

// The enterprise's active SKU codes (what the sandbox stocks).
std::vector<std::string> catalogue_codes(App& app, Scope& s) {
  std::vector<std::string> out;
  for (const auto& m : all_docs(s.conn, app.engine().def("material"), s.ent)) {
    // Materials whose deletedAt holds anything but null are treated as deleted and skipped.
    if (m.contains("deletedAt") && !m["deletedAt"].is_null()) continue;
    // Codes are trimmed, and blank ones are dropped rather than passed to the system.
    std::string code = trim(text_of(m, "skuCode"));
    if (!code.empty()) out.push_back(code);
  }
  return out;
}

// A stored secret in clear for talking to the system; "" when none is stored or it cannot be
// opened (sealed under another server key: the credential must be entered again).
std::string opened(App& app, const json& doc, const char* key) {
  // A missing or non-string value returns "" without calling open_secret at all.
  std::string sealed = text_of(doc, key);
  if (sealed.empty()) return "";
  // A seal that cannot be opened gives "", the same as no stored secret.
  return app.open_secret(sealed).value_or("");
}

// The account carries the secret and token in clear. It is built from the stored credential each
// time it is needed.
outside::WarehouseAccount account_of(App& app, const json& api) {
  return {text_of(api, "appKey"), opened(app, api, "appSecret"), opened(app, api, "token"), text_of(api, "url")};
}

// Upserts the credential's remote warehouses by code and replaces each one's stock snapshot.
json sync(App& app, Scope& s, const std::string& api_id) {
  auto& e = app.engine();
  const auto& wh_def = e.def("thirdparty-warehouse");
  const auto& stock_def = e.def("thirdparty-stock");
  auto api = e.load(s.conn, e.def("thirdparty-api"), s.ent, api_id);
  // A missing credential gives 404. A credential whose systemId has no registered adapter gives
  // 409 naming that id.
  if (!api) fail(404, "第三方凭证不存在");
  auto* system = app.thirdparty().find(text_of(*api, "systemId"));
  if (!system) fail(409, "凭证所属的第三方系统已不受支持: " + text_of(*api, "systemId"));
  const auto account = account_of(app, *api);
  // One timestamp for every record this run writes, so the lastSyncedAt and syncedAt values of one
  // sync compare equal.
  const std::string at = format_iso_utc(s.now);

  // The credential's existing records keyed by remote code. The code is what matches a reported
  // warehouse to its local record.
  std::map<std::string, json> existing;
  for (auto& w : docs_where(s.conn, wh_def, s.ent, "apiId", api_id)) {
    std::string code = text_of(w, "code");
    existing[code] = std::move(w);
  }
  // Gathered once and handed to every stock call of this run.
  const auto codes = catalogue_codes(app, s);
  const auto reported = system->warehouses(account);
  // A warehouse the system no longer reports keeps its record and bindings, but not stock we can
  // no longer vouch for.
  for (const auto& [known, w] : existing) {
    const std::string& code = known;  // a structured binding cannot be captured by every compiler we build with
    // A linear search of the reported list for each known record's code.
    bool still = std::any_of(reported.begin(), reported.end(), [&](const outside::RemoteWarehouse& r) { return r.code == code; });
    if (still) continue;
    // Only the stock rows go. The warehouse record and any thirdparty-bind rows pointing at it
    // stay.
    for (const auto& old : docs_where(s.conn, stock_def, s.ent, "thirdpartyWarehouseId", text_of(w, "id"))) e.erase(s, stock_def, old["id"]);
  }
  int64_t inserted = 0, updated = 0, stock_rows = 0;
  // Each reported warehouse is either updated in place, when its code is already known, or
  // inserted with apiId and systemId. The two counters record which.
  for (const auto& remote : reported) {
    json doc;
    if (auto it = existing.find(remote.code); it != existing.end()) {
      doc = it->second;
      doc["name"] = remote.name;
      doc["country"] = remote.country;
      doc["lastSyncedAt"] = at;
      // mode is rewritten on every sync, so a record follows its system's current mode.
      doc["mode"] = system->mode();
      e.save(s, wh_def, doc);
      ++updated;
    } else {
      doc = e.insert(s, wh_def, {{"apiId", api_id}, {"systemId", system->id()}, {"code", remote.code}, {"name", remote.name},
                                 {"country", remote.country}, {"lastSyncedAt", at}, {"mode", system->mode()}});
      ++inserted;
    }
    // The id comes from the saved or freshly inserted document, so a new warehouse gets its stock
    // in the same run.
    const std::string wid = doc["id"].get<std::string>();
    // The snapshot is replaced, not merged. Every earlier row of this warehouse is erased before
    // the fresh rows go in, so a SKU the system stops reporting disappears.
    for (const auto& old : docs_where(s.conn, stock_def, s.ent, "thirdpartyWarehouseId", wid)) e.erase(s, stock_def, old["id"]);
    for (const auto& r : system->stock(account, remote, codes)) {
      // available is derived here, not reported: quantity 10 with reserved 3 stores available 7.
      e.insert(s, stock_def, {{"apiId", api_id}, {"thirdpartyWarehouseId", wid}, {"warehouseCode", remote.code},
                              {"skuCode", r.sku_code}, {"quantity", r.quantity}, {"reserved", r.reserved},
                              {"available", r.quantity - r.reserved}, {"batchNo", r.batch_no}, {"syncedAt", at},
                              {"mode", system->mode()}});
      ++stock_rows;
    }
  }
  // For example, two known codes and one new code reported give inserted 1 and updated 2.
  // stockRows counts the rows written across all three warehouses.
  return {{"inserted", inserted}, {"updated", updated}, {"stockRows", stock_rows}, {"mode", system->mode()}};
}

// A secret given in the request is sealed; absent or empty keeps what is stored (sealed already):
// the page never has the secret to send back.
void keep_or_seal_secrets(App& app, json& doc, const json* before) {
  for (const char* k : kSecretFields) {
    // A secret counts as given only when it is a string with something left after trimming.
    bool given = doc.contains(k) && doc[k].is_string() && !trim(doc[k].get<std::string>()).empty();
    if (given) {
      // A value equal to the stored one is the sealed text coming back unchanged, so it is kept
      // rather than sealed a second time.
      bool kept = before && before->contains(k) && (*before)[k] == doc[k];
      // Otherwise the trimmed clear text is sealed; " abc " is stored sealed as "abc".
      if (!kept) doc[k] = app.seal_secret(trim(doc[k].get<std::string>()));
      continue;
    }
    // An absent or blank secret keeps the stored seal on update. On create, with before null, the
    // field is dropped.
    if (before && before->contains(k)) doc[k] = (*before)[k];
    else doc.erase(k);
  }
}


}  // namespace

void register_thirdparty(App& app) {
  using namespace engine;
  // The lambdas capture this raw pointer, so the App must outlive every definition and route
  // registered here.
  App* a = &app;
  // The ids of systems with an adapter; systemId is limited to these.
  const auto system_ids = app.thirdparty().ids();

  ResourceDef api("thirdparty-api", "/supply/thirdparty/apis", "第三方凭证");
  api.scope_area("warehouse")
      .writes_need("act")
      .field("systemId", FieldType::kText, kRequired | kFilter).one_of(system_ids)
      .field("name", FieldType::kText, kSearch)
      .field("appKey").max_length(200)
      .field("appSecret").max_length(500)
      .field("token").max_length(2000)
      .field("url").max_length(2000)
      .before_save([a](Scope&, json& doc, const json* before) {
        // Text fields are trimmed before the URL check, so surrounding spaces cannot defeat it.
        for (const char* k : {"name", "appKey", "url"}) trim_json_text(doc, k);
        keep_or_seal_secrets(*a, doc, before);
        std::string url = text_of(doc, "url");
        // A blank URL is removed and the host check is skipped.
        if (url.empty()) {
          doc.erase("url");
          return;
        }
        auto* system = a->thirdparty().find(text_of(doc, "systemId"));
        if (!system) return;  // refused by the field's own check
        auto hosts = system->allowed_hosts();
        // The URL is checked against the chosen system's own host list, and the refusal names
        // those hosts.
        if (!outside::url_allowed(url, hosts))
          fail(400, "URL 须为 https 地址，不含用户信息，且主机须为以下之一: " + joined(hosts, ", "));
      })
      .before_delete([a](Scope& s, const json& doc) {
        auto& e = a->engine();
        const std::string id = doc["id"].get<std::string>();
        // Deletion is refused while any remote warehouse of this credential has a binding, naming
        // each as "code (name)". Only after that check are the stock rows erased, then the
        // warehouses.
        auto remote = docs_where(s.conn, e.def("thirdparty-warehouse"), s.ent, "apiId", id);
        std::vector<std::string> bound;
        for (const auto& w : remote)
          if (!docs_where(s.conn, e.def("thirdparty-bind"), s.ent, "thirdpartyWarehouseId", w["id"].get<std::string>()).empty())
            bound.push_back(text_of(w, "code") + " (" + text_of(w, "name") + ")");
        if (!bound.empty()) fail(409, "凭证的第三方仓仍绑定本地仓，请先解除绑定: " + joined(bound, "、"));
        for (const auto& row : docs_where(s.conn, e.def("thirdparty-stock"), s.ent, "apiId", id))
          e.erase(s, e.def("thirdparty-stock"), row["id"]);
        for (const auto& w : remote) e.erase(s, e.def("thirdparty-warehouse"), w["id"]);
      })
      .decorate([a](Ctx&, json& doc) {
        // The token is opened only to show its tail. A secret that cannot be opened reports as
        // absent, so the page asks for it again.
        std::string token = opened(*a, doc, "token");
        doc["hasAppSecret"] = !opened(*a, doc, "appSecret").empty();
        doc["hasToken"] = !token.empty();
        // Both sealed values leave the reply before anything is shown; only the masked token is
        // added back.
        for (const char* k : kSecretFields) doc.erase(k);
        if (!token.empty()) doc["token"] = masked(token);
      })
      // One save call: with `id` it changes that credential, without it makes a new one.
      .route("POST", "", "act", [a](Ctx& ctx) {
        const json& body = ctx.object_body();
        auto& e = a->engine();
        const auto& d = e.def("thirdparty-api");
        Scope s = engine::write_scope(ctx);
        // A non-string id is treated as absent, which creates a new credential.
        std::string id = body.contains("id") && body["id"].is_string() ? body["id"].get<std::string>() : "";
        json input = body;
        // The id is removed so it never reaches the stored fields of the input.
        input.erase("id");
        json doc = id.empty() ? e.create(s, d, input) : e.update(s, d, id, input);
        // The decorator is run by hand so that the reply to a save hides the secrets just as a
        // read does.
        d.decorator(ctx, doc);
        // 201 for a new credential, 200 for an update.
        return Response::json_body(doc, id.empty() ? 201 : 200);
      });
  app.engine().add(std::move(api));

  ResourceDef wh("thirdparty-warehouse", "/supply/thirdparty/warehouses", "第三方仓");
  wh.scope_area("warehouse")
      .writes_need("act")
      .field("apiId", FieldType::kText, kFilter)
      .field("systemId")
      .field("code", FieldType::kText, kFilter | kSort)
      .field("name")
      .field("country")
      .field("lastSyncedAt", FieldType::kTimestamp)
      .field("mode")  // "mock": made by a sandbox adapter
      .max_page_size(5000)
      .before_save([](Scope&, json&, const json*) { fail(409, "第三方仓由同步写入，不能直接修改"); })
      .before_delete([](Scope&, const json&) { fail(409, "第三方仓由同步写入，随凭证一起删除"); })
      .route("POST", "/sync", "act", [a](Ctx& ctx) {
        const json& body = ctx.object_body();
        // apiId is trimmed; a blank or non-string value is refused with 400.
        std::string api_id = body.contains("apiId") && body["apiId"].is_string() ? trim(body["apiId"].get<std::string>()) : "";
        if (api_id.empty()) fail(400, "缺少必填字段: apiId");
        Scope s = engine::write_scope(ctx);
        // Replies with sync's counts as they are.
        return Response::json_body(sync(*a, s, api_id));
      });
  app.engine().add(std::move(wh));

  // Stock rows are written only by sync; hand-made saves and deletes are refused below.
  ResourceDef stock("thirdparty-stock", "/supply/thirdparty/stock", "三方仓库存快照");
  stock.scope_area("warehouse")
      .writes_need("act")
      .field("apiId", FieldType::kText, kFilter)
      .field("thirdpartyWarehouseId", FieldType::kText, kFilter)
      .field("warehouseCode")
      .field("skuCode", FieldType::kText, kFilter)
      .field("quantity", FieldType::kInteger)
      .field("reserved", FieldType::kInteger)
      .field("available", FieldType::kInteger)
      .field("batchNo")
      .field("syncedAt", FieldType::kTimestamp)
      .field("mode")
      .max_page_size(20000)
      .before_save([](Scope&, json&, const json*) { fail(409, "库存快照由同步写入，不能直接修改"); })
      .before_delete([](Scope&, const json&) { fail(409, "库存快照由同步写入，不能直接删除"); });
  app.engine().add(std::move(stock));

  ResourceDef bind("thirdparty-bind", "/supply/thirdparty/binds", "第三方仓绑定");
  bind.scope_area("warehouse")
      .writes_need("act")
      .field("thirdpartyWarehouseId", FieldType::kText, kRequired | kFilter).refers_to("thirdparty-warehouse")
      .field("localWarehouseId", FieldType::kText, kRequired | kFilter).refers_to("warehouse")
      .max_page_size(5000)
      .before_save([a](Scope& s, json& doc, const json*) {
        std::string remote = text_of(doc, "thirdpartyWarehouseId"), local = text_of(doc, "localWarehouseId");
        if (remote.empty() || local.empty()) return;  // reported as missing
        // A remote warehouse may be bound to several local warehouses, but each pair only once.
        // The record's own id is excluded, so re-saving an existing binding unchanged passes.
        for (const auto& other : docs_where(s.conn, a->engine().def("thirdparty-bind"), s.ent, "thirdpartyWarehouseId", remote))
          if (text_of(other, "localWarehouseId") == local && text_of(other, "id") != text_of(doc, "id"))
            fail(409, "该第三方仓已绑定到这个本地仓");
      })
      .decorate([a](Ctx& ctx, json& doc) {
        // Both names are looked up on every reply: the local warehouse's name and the remote
        // warehouse's code.
        doc["localWarehouseName"] = catalogue::name_of(*a, ctx.conn(), "warehouse", ctx.ent(), text_of(doc, "localWarehouseId"), "name");
        doc["thirdpartyWarehouseCode"] =
            catalogue::name_of(*a, ctx.conn(), "thirdparty-warehouse", ctx.ent(), text_of(doc, "thirdpartyWarehouseId"), "code");
      });
  app.engine().add(std::move(bind));

  ResourceDef batch("thirdparty-batch", "/supply/thirdparty/batches", "海外仓批次");
  batch.scope_area("warehouse")
      .writes_need("act")
      .field("batchNo", FieldType::kText, kRequired | kSearch)
      .field("skuCode", FieldType::kText, kRequired | kFilter)
      .field("quantity", FieldType::kInteger, kRequired).range(1, 1e9)
      .field("expiryDate", FieldType::kDate)
      .field("inboundTime", FieldType::kTimestamp, kReadOnly)
      .field("notes")
      .max_page_size(5000)
      .before_save([](Scope& s, json& doc, const json* before) {
        trim_json_text(doc, "batchNo");
        trim_json_text(doc, "skuCode");
        if (text_of(doc, "batchNo").empty() || text_of(doc, "skuCode").empty()) fail(400, "请填写批次号与 SKU");
        // quantity must be a JSON integer, so 2.5 is refused here; the field's range then keeps it
        // within 1 to 1e9.
        if (!doc.contains("quantity") || !doc["quantity"].is_number_integer()) fail(400, "数量应为不小于 1 的整数");
        // inboundTime is stamped only when before is null, that is on create.
        if (!before) doc["inboundTime"] = format_iso_utc(s.now);
      });
  app.engine().add(std::move(batch));

  // The supported systems, readable by anyone with read permission on the warehouse scope.
  app.router().add("GET", "/supply/thirdparty/systems", Access::kUser, {perm::scope("warehouse", "read"), "查看第三方系统"},
                   [a](Ctx&) {
                     json out = json::array();
                     for (const auto* s : a->thirdparty().all()) out.push_back(system_json(*s));
                     return Response::json_body(out);
                   });
}

}  // namespace corvex::resources

namespace corvex::thirdparty {

using nlohmann::json;

CompareFeed compare_feed(App& app, store::Connection& conn, const std::string& ent) {
  auto& e = app.engine();
  CompareFeed out;
  std::map<std::string, std::vector<std::string>> bound;  // remote warehouse id -> local names
  for (const auto& b : catalogue::all_docs(conn, e.def("thirdparty-bind"), ent)) {
    std::string remote = b.value("thirdpartyWarehouseId", "");
    std::string name = catalogue::name_of(app, conn, "warehouse", ent, b.value("localWarehouseId", ""), "name");
    // Falls back to the local warehouse id when its name lookup comes back empty.
    bound[remote].push_back(name.empty() ? b.value("localWarehouseId", "") : name);
  }
  for (const auto& w : catalogue::all_docs(conn, e.def("thirdparty-warehouse"), ent)) {
    json row = {{"id", w["id"]}, {"name", w.value("name", "")}, {"code", w.value("code", "")}, {"country", w.value("country", "")}};
    // Bound warehouses get their local names joined with "、". Unbound ones get no
    // localWarehouseName key at all.
    if (auto it = bound.find(w["id"].get<std::string>()); it != bound.end()) {
      std::string names;
      for (const auto& n : it->second) names += (names.empty() ? "" : "、") + n;
      row["localWarehouseName"] = names;
    }
    out.warehouses.push_back(std::move(row));
  }
  for (const auto& r : catalogue::all_docs(conn, e.def("thirdparty-stock"), ent)) {
    if (!bound.count(r.value("thirdpartyWarehouseId", ""))) continue;  // unbound stock is nobody's yet
    // Sums over every bound warehouse and every batch row by skuCode: two rows of 5 and 7 for one
    // SKU give quantity 12.
    auto& sum = out.by_sku[r.value("skuCode", "")];
    sum.quantity += r.value("quantity", int64_t(0));
    sum.available += r.value("available", int64_t(0));
  }
  return out;
}

}  // namespace corvex::thirdparty
