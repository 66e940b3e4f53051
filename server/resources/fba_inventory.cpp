// The FBA inventory snapshot: one row per marketplace shop and paired seller SKU, replaced whole
// by each synchronisation from the FBA provider (the sandbox here, labelled `mode` "mock").
#include <cstdio>
#include <set>

#include "auth/permissions.hpp"
#include "common/clock.hpp"
#include "common/text.hpp"
#include "http/app.hpp"
#include "outside/fba.hpp"
#include "resources/catalogue.hpp"
#include "resources/register.hpp"
#include "store/db.hpp"

namespace corvex::resources {

using engine::FieldType;
using engine::Scope;
using http::Access;
using http::Ctx;
using http::fail;
using http::json;
using http::Response;

namespace {

// Dividing s.now by this gives a day number, which is passed to the provider's inventory call.
constexpr int64_t kDayMs = 24LL * 3600 * 1000;
// The six quantity columns. Each is stored as an integer field and filled from the provider row of
// the same name.
const char* const kQuantities[] = {"fulfillable", "reserved", "unfulfillable", "inbound_working", "inbound_shipped",
                                   "inbound_receiving"};

const engine::ResourceDef& rows_def(App& app) { return app.engine().def("fba-inventory"); }
const engine::ResourceDef& state_def(App& app) { return app.engine().def("fba-sync-state"); }

// Replaces the enterprise's snapshot with what the provider answers for its paired products.
json sync(App& app, Scope& s) {
  // Seller SKUs are collected from materials that are not soft-deleted.
  auto& e = app.engine();
  std::vector<outside::FbaSku> skus;
  std::set<std::string> seen;
  for (const auto& m : catalogue::all_docs(s.conn, e.def("material"), s.ent)) {
    if (m.contains("deletedAt") && !m["deletedAt"].is_null()) continue;
    std::string msku = m.contains("sellerSku") && m["sellerSku"].is_string() ? trim(m["sellerSku"].get<std::string>()) : "";
    // SKUs are trimmed before deduplication, so " A1" and "A1" are sent once, and blank SKUs are
    // skipped.
    if (!msku.empty() && seen.insert(msku).second) skus.push_back({msku});
  }
  auto& provider = app.fba();
  auto shops = provider.shops(s.ent);
  // Every existing row is erased before inserting, so shops or SKUs no longer reported disappear
  // from the snapshot.
  for (const auto& old : catalogue::all_docs(s.conn, rows_def(app), s.ent)) e.erase(s, rows_def(app), old["id"]);
  const std::string at = format_iso_utc(s.now);
  int64_t synced = 0;
  for (const auto& shop : shops)
    for (const auto& r : provider.inventory(s.ent, shop, skus, s.now / kDayMs)) {
      json doc = {{"shop_id", r.shop_id},          {"shopName", r.shop_name},
                  {"asin", r.asin},                {"seller_sku", r.seller_sku},
                  {"fnsku", r.fnsku},              {"fulfillable", r.fulfillable},
                  {"reserved", r.reserved},        {"unfulfillable", r.unfulfillable},
                  {"inbound_working", r.inbound_working}, {"inbound_shipped", r.inbound_shipped},
                  {"inbound_receiving", r.inbound_receiving}, {"synced_at", at}};
      e.insert(s, rows_def(app), std::move(doc));
      ++synced;
    }
  json state = {{"lastSyncedAt", at}, {"shopCount", int64_t(shops.size())}, {"mode", provider.mode()}};
  // The state record's id is the enterprise id itself. When the record exists, the new values are
  // merged onto it; otherwise it is created.
  if (auto have = e.load(s.conn, state_def(app), s.ent, s.ent)) {
    json doc = *have;
    for (auto& [k, v] : state.items()) doc[k] = v;
    e.save(s, state_def(app), doc);
  } else {
    state["id"] = s.ent;
    e.insert(s, state_def(app), state);
  }
  return {{"shops", int64_t(shops.size())}, {"synced", synced}, {"mode", provider.mode()}};
}

// Enterprises that have synchronised before are synchronised again once their snapshot is an hour
// old; the check runs every minute, so a restart does not reset anyone's hour.
constexpr int64_t kResyncAfterMs = 3600LL * 1000;

// Due enterprises are collected first. Each is then synchronised in its own write transaction, so
// one failure is logged and does not stop the rest.
void resync_due(App& app) {
  auto conn = app.db().acquire();
  std::vector<std::string> due;
  const int64_t now = app.now_ms();
  {
    auto st = conn->prepare("SELECT id FROM enterprises ORDER BY id");
    std::vector<std::string> ents;
    while (st.step()) ents.push_back(st.get_text(0));
    for (const auto& ent : ents) {
      auto state = app.engine().load(*conn, state_def(app), ent, ent);
      // Enterprises with no state record, or no lastSyncedAt text, are never synchronised here.
      if (!state || !(*state)["lastSyncedAt"].is_string()) continue;
      auto at = parse_iso((*state)["lastSyncedAt"].get<std::string>());
      // A timestamp that does not parse also counts as due.
      if (!at || now - *at >= kResyncAfterMs) due.push_back(ent);
    }
  }
  for (const auto& ent : due) {
    try {
      store::WriteTx tx(app.db(), *conn);
      // Scheduled runs act as user "system" at the time read once before the loop.
      Scope s{*conn, ent, "system", now, {}};
      sync(app, s);
      tx.commit();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "[server] FBA 库存定时同步 (%s): %s\n", ent.c_str(), e.what());
    }
  }
}

}  // namespace

void register_fba_inventory(App& app) {
  App* a = &app;
  using namespace engine;

  ResourceDef rows("fba-inventory", "/supply/fba-inventory/rows", "FBA 库存");
  rows.scope_area("inventory")
      .field("shop_id", FieldType::kText, kFilter)
      .field("shopName")
      .field("asin")
      .field("seller_sku", FieldType::kText, kFilter)
      .field("fnsku")
      .field("synced_at", FieldType::kTimestamp)
      .max_page_size(20000)
      .before_save([](Scope&, json&, const json*) { fail(409, "FBA 库存由同步写入，不能直接修改"); })
      .before_delete([](Scope&, const json&) { fail(409, "FBA 库存由同步写入，不能直接删除"); });
  // Quantity columns are added after the hooks, as plain integer fields.
  for (const char* q : kQuantities) rows.field(q, FieldType::kInteger);
  app.engine().add(std::move(rows));

  // When each enterprise last synchronised (its id is the enterprise's).
  ResourceDef state("fba-sync-state", "/supply/fba-inventory/state", "FBA 同步状态");
  state.scope_area("inventory")
      .field("lastSyncedAt", FieldType::kTimestamp)
      .field("shopCount", FieldType::kInteger)
      .field("mode")
      .before_save([](Scope&, json&, const json*) { fail(409, "同步状态由同步写入"); })
      .before_delete([](Scope&, const json&) { fail(409, "同步状态由同步写入"); });
  app.engine().add(std::move(state));

  auto& r = app.router();
  r.add("GET", "/supply/fba-inventory", Access::kUser, {perm::scope("inventory", "read"), "查看 FBA 库存"}, [a](Ctx& ctx) {
    json data = json::array();
    for (auto& row : catalogue::all_docs(ctx.conn(), rows_def(*a), ctx.ent())) {
      // Bookkeeping timestamps are removed from each row before it is returned.
      row.erase("createdAt");
      row.erase("updatedAt");
      data.push_back(std::move(row));
    }
    return Response::json_body({{"data", data}, {"mode", a->fba().mode()}});
  });
  // Runs every 60 seconds, which gives the hourly resync its minute granularity.
  app.every("FBA 库存定时同步", 60 * 1000, [](App& app) { resync_due(app); });
  r.add("POST", "/supply/fba-inventory/sync", Access::kUser, {perm::scope("inventory", "act"), "同步 FBA 库存"}, [a](Ctx& ctx) {
    // A manual sync uses the caller's write scope, so the erase and the inserts commit together.
    Scope s = engine::write_scope(ctx);
    return Response::json_body(sync(*a, s));
  });
}

}  // namespace corvex::resources
