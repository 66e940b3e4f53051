// Restock suggestions from the enterprise's own figures: per product the available stock, what is
// on the way, the average daily sales of the last 30 days, and its lead and cycle days; a
// computation either previews the lines or keeps them as a draft purchase plan. Also the Amazon
// inventory snapshots the business view shows, read from the FBA provider (the sandbox here).
#include <algorithm>
#include <map>
#include <set>

#include "auth/permissions.hpp"
#include "common/clock.hpp"
#include "common/text.hpp"
#include "http/app.hpp"
#include "outside/fba.hpp"
#include "resources/catalogue.hpp"
#include "resources/inventory.hpp"
#include "resources/partners_rules.hpp"
#include "resources/planning_plans.hpp"
#include "resources/planning_replenishment_rules.hpp"
#include "resources/register.hpp"
#include "store/planning_replenishment_store.hpp"

namespace corvex::resources {

using engine::FieldType;
using engine::Scope;
using http::Access;
using http::Ctx;
using http::fail;
using http::json;
using http::Response;
namespace rp = replenishment;

namespace {

// Milliseconds in a UTC day. The sales window's end and the snapshot date both round `now` down to
// a multiple of it.
constexpr int64_t kDayMs = 24LL * 3600 * 1000;
// At most this many snapshot rows are returned. Rows past the limit are still counted, so
// `snapshotCount` and `truncated` show how many were left out.
constexpr size_t kMaxSnapshotItems = 100;
// Stored as `source` on every plan a computation keeps. The restock list and detail routes show
// only plans carrying it.
const char* const kSource = "replenishment";

// Restock plans are stored as ordinary purchase plans under this definition and are told apart
// only by `source`.
const engine::ResourceDef& plans_def(App& app) { return app.engine().def(planning::kPlansResource); }

// Gives "" when the key is missing or holds a non-string, so callers test emptiness without
// checking the type.
std::string text_field(const json& doc, const char* key) {
  return doc.contains(key) && doc[key].is_string() ? doc[key].get<std::string>() : "";
}

// The purchase plan's `approved` is what the restock screen calls `reviewed`.
std::string shown_status(const std::string& plan_status) { return plan_status == "approved" ? "reviewed" : plan_status; }
// Turns a `status` query written in the screen's words into the stored value: `reviewed` matches
// plans stored as `approved`, and every other value passes through unchanged.
std::string stored_status(const std::string& shown) { return shown == "reviewed" ? "approved" : shown; }

// Projects a stored plan line onto the screen's fields. A missing figure becomes null rather than
// being left out, so every line carries the same keys.
json line_view(const json& item) {
  json out = {{"id", item.value("id", "")}, {"skuId", item.value("skuId", "")}, {"skuCode", item.value("skuCode", "")},
              {"skuName", item.value("skuName", "")}, {"status", item.value("status", "")}};
  for (const char* k : {"currentStock", "inTransitQty", "dailyAvgSales", "daysOfSupply", "recommendedQty", "unitPrice"})
    out[k] = item.contains(k) ? item[k] : json(nullptr);
  return out;
}

// Only the detail route passes `with_items`; the list leaves lines out. For a plan lacking them,
// the totals default to 0, the currency to CNY and `computedAt` to null.
json plan_view(const json& plan, bool with_items) {
  json out = {{"id", plan["id"]},
              {"planNo", plan.value("planNo", "")},
              {"planName", plan.value("planName", "")},
              {"status", shown_status(plan.value("status", ""))},
              {"recommendTotalQty", plan.value("recommendTotalQty", json(0))},
              {"recommendTotalAmount", plan.value("recommendTotalAmount", json(0))},
              {"currency", plan.value("currency", "CNY")},
              {"computedAt", plan.value("computedAt", json(nullptr))}};
  if (with_items) {
    json items = json::array();
    for (const auto& it : plan.value("items", json::array())) items.push_back(line_view(it));
    out["items"] = std::move(items);
  }
  return out;
}

// Plans with no `source`, or any other value, count as ordinary purchase plans and stay invisible
// to the restock routes.
bool from_replenishment(const json& plan) { return plan.value("source", "") == kSource; }

struct Line {
  std::string sku_id;
  rp::Inputs in;
  rp::Figures f;
};

// Every product that needs restocking, in SKU code order.
std::vector<json> compute_lines(App& app, store::Connection& conn, const std::string& ent, int64_t now) {
  auto& e = app.engine();
  // Per product: the available stock and the in-transit count. A product missing from this map
  // keeps the zero defaults of `Inputs`.
  auto stock = store::replenishment::stock_by_product(conn, ent);
  // The window ends at the next UTC midnight after `now`, so all of today is counted. Example: now
  // = 36 h in ms gives 36 / 24 = 1, so the end is 2 × kDayMs.
  auto sales = store::replenishment::sales_by_product(conn, ent, rp::window_start_ms(now), now / kDayMs * kDayMs + kDayMs);
  // Only products with sales can need anything: without sales the recommendation is 0.
  std::vector<std::string> sold_ids;
  // The ids come out in the sales map's key order, and `keys`, `ids` and later `plans` all follow
  // it.
  for (const auto& [sku, units] : sales)
    if (units > 0) sold_ids.push_back(sku);
  // Only sold products are loaded, which keeps the load proportional to what sold rather than to
  // the whole catalogue.
  auto products = e.load_many(conn, e.def("material"), ent, sold_ids);
  std::vector<inventory::LineKey> keys;
  std::vector<std::string> ids;
  for (const auto& id : sold_ids) {
    auto p = products.find(id);
    // Skips products that are gone or soft-deleted. Skipping here, before pushing to both vectors,
    // keeps `keys` and `ids` the same length and aligned by index.
    if (p == products.end() || (p->second.contains("deletedAt") && !p->second["deletedAt"].is_null())) continue;
    keys.push_back({"", id});  // no warehouse: the product's all-warehouse cycle
    ids.push_back(id);
  }
  // Lead and cycle days as the safety stock reads them.
  auto plans = inventory::plannings_of(app, conn, ent, keys, now);
  std::vector<json> out;
  // `plans[i]` is read by the same index as `ids[i]`, which depends on plannings_of answering one
  // entry per key in the order the keys were given.
  for (size_t i = 0; i < ids.size(); ++i) {
    rp::Inputs in;
    auto s = stock.find(ids[i]);
    // Stock and in-transit stay 0 for a product with sales but no stock record, so the whole need
    // is recommended.
    if (s != stock.end()) in.current_stock = s->second.available, in.in_transit = s->second.in_transit;
    in.sold = sales[ids[i]];
    in.lead_days = plans[i].lead_days;
    in.cycle_days = plans[i].cycle_days;
    // See figures_of: the recommendation is the need over lead plus cycle days, less stock and in
    // transit, rounded up to whole units.
    auto f = rp::figures_of(in);
    // Products already covered are dropped, so every returned line has a positive
    // `recommendedQty`.
    if (f.recommended <= 0) continue;
    const json& product = products[ids[i]];
    out.push_back({{"skuId", ids[i]},
                   {"skuCode", product.value("skuCode", "")},
                   {"skuName", product.value("skuName", "")},
                   {"currentStock", in.current_stock},
                   {"inTransitQty", in.in_transit},
                   {"dailyAvgSales", f.daily_avg_sales},
                   {"daysOfSupply", f.days_of_supply ? json(*f.days_of_supply) : json(nullptr)},
                   {"recommendedQty", f.recommended},
                   {"leadDays", in.lead_days},
                   {"cycleDays", in.cycle_days}});
  }
  // Sorts by comparing the JSON strings, so SKU codes order by bytes and a missing code ("") sorts
  // first.
  std::sort(out.begin(), out.end(), [](const json& a, const json& b) { return a["skuCode"] < b["skuCode"]; });
  return out;
}

// The default supplier relation's quote for each line's recommended quantity, in CNY; a quote in
// another currency is left out of the estimate rather than added as if it were yuan.
void price_lines(App& app, store::Connection& conn, const std::string& ent, std::vector<json>& lines) {
  // Supplier–product relations. Only a relation flagged `isDefault` sets a line's supplier and
  // price.
  auto& rel = app.engine().def("supplier-sku");
  for (auto& line : lines) {
    std::optional<json> chosen;
    // If several relations of a product are flagged default, the last one returned wins.
    for (auto& r : catalogue::docs_where(conn, rel, ent, "skuId", line["skuId"].get<std::string>()))
      if (r.value("isDefault", false) == true) chosen = std::move(r);
    // Without a default relation the line gets neither `supplierId` nor `unitPrice`. It still
    // counts toward the total quantity but adds nothing to the amount.
    if (!chosen) continue;
    line["supplierId"] = chosen->value("supplierId", "");
    // The quote is looked up for the recommended quantity, so the price can depend on how much is
    // being ordered.
    auto quote = partners::quote_for(*chosen, line["recommendedQty"].get<int64_t>());
    if (!quote || !(*quote).contains("unitPrice") || !(*quote)["unitPrice"].is_number()) continue;
    std::string currency = (*quote).value("currency", "CNY");
    // A quote whose currency is empty or absent is read as CNY.
    if (currency.empty()) currency = "CNY";
    if (currency != "CNY") continue;
    // The price is rounded once per line. The totals multiply this rounded price by the quantity
    // and round again.
    line["unitPrice"] = round_money((*quote)["unitPrice"].get<double>());
  }
}

// A purchase plan holds at most this many lines; a longer computation is kept as several plans.
constexpr size_t kLinesPerPlan = 500;

// Keeps the computed lines as draft purchase plans (through the plans' own create, so the same
// checks apply), each line with the figures it was computed from.
json store_plans(App& app, Scope& s, const std::string& name, const std::vector<json>& lines) {
  // One id per created plan, in part order. It stays empty when there are no lines, because then
  // `parts` is 0.
  json ids = json::array();
  // Ceiling division. Example: 1001 lines give (1001 + 499) / 500 = 3 parts of 500, 500 and 1
  // lines; 0 lines give 0 parts.
  const size_t parts = (lines.size() + kLinesPerPlan - 1) / kLinesPerPlan;
  for (size_t part = 0; part < parts; ++part) {
    const size_t from = part * kLinesPerPlan, to = std::min(lines.size(), from + kLinesPerPlan);
    json items = json::array();
    int64_t qty = 0;
    double amount = 0;
    for (size_t i = from; i < to; ++i) {
      const json& l = lines[i];
      // Only the product, quantity and optional price go through create. The computed figures are
      // attached afterwards, to the returned lines.
      json item = {{"skuId", l["skuId"]}, {"totalQty", l["recommendedQty"]}};
      if (l.contains("unitPrice")) item["unitPrice"] = l["unitPrice"];
      items.push_back(std::move(item));
      qty += l["recommendedQty"].get<int64_t>();
      // Unpriced lines add to the quantity but not to the amount, so the plan's amount covers
      // priced lines only.
      if (l.contains("unitPrice")) amount += l["recommendedQty"].get<int64_t>() * l["unitPrice"].get<double>();
    }
    // A single part keeps the name as given; with 3 parts the second is named "<name> (2/3)".
    std::string plan_name = parts == 1 ? name : name + " (" + std::to_string(part + 1) + "/" + std::to_string(parts) + ")";
    // The plan is created first so that the plans' own checks and numbering apply; the fields
    // below need a second save.
    json plan = planning::create_plan(app, s, s.ent, {{"planName", plan_name}, {"currency", "CNY"}, {"items", items}});
    // The lines come back in the order sent; each keeps its figures beside the planned quantity.
    json& stored = plan["items"];
    // The `stored.size()` bound stops at the shorter list if create returned fewer lines than were
    // sent.
    for (size_t i = from; i < to && i - from < stored.size(); ++i) {
      json& item = stored[i - from];
      for (const char* k : {"currentStock", "inTransitQty", "dailyAvgSales", "daysOfSupply", "recommendedQty", "leadDays", "cycleDays"})
        item[k] = lines[i][k];
      // Each kept line starts as `pending`.
      item["status"] = "pending";
    }
    plan["source"] = kSource;
    plan["computedAt"] = format_iso_utc(s.now);
    plan["recommendTotalQty"] = qty;
    plan["recommendTotalAmount"] = round_money(amount);
    // This second write stores the figures, `source` and totals. Without it the plan would exist
    // but never show among restock plans.
    app.engine().save(s, plans_def(app), plan);
    ids.push_back(plan["id"]);
  }
  return ids;
}

json recompute(App& app, Ctx& ctx) {
  const json& body = ctx.object_body();
  // A body without `dryRun`, or with null, only previews. Nothing is stored unless the client
  // sends false.
  bool dry_run = true;
  if (body.contains("dryRun") && !body["dryRun"].is_null()) {
    if (!body["dryRun"].is_boolean()) fail(400, "dryRun 应为 true 或 false");
    dry_run = body["dryRun"].get<bool>();
  }
  std::string name;
  if (body.contains("planName") && !body["planName"].is_null()) {
    if (!body["planName"].is_string()) fail(400, "计划名应为文本");
    name = trim(body["planName"].get<std::string>());
  }
  // The length is checked after trimming and counted in UTF-8 characters rather than bytes.
  if (utf8_length(name) > 200) fail(400, "计划名不能超过 200 个字符");
  // The route itself needs only read access. Write access is demanded just when plans will be
  // kept, so anyone who can read can preview.
  if (!dry_run) http::require_scope(ctx, perm::scope("purchase", "write"), "生成补货计划");
  const int64_t now = ctx.now_ms();
  auto& conn = ctx.conn();
  // Computing must come before pricing, because price_lines reads each line's `skuId` and
  // `recommendedQty`.
  auto lines = compute_lines(app, conn, ctx.ent(), now);
  price_lines(app, conn, ctx.ent(), lines);
  int64_t total_qty = 0;
  double total_amount = 0;
  // Same sums as store_plans but over all lines: unpriced lines count toward the quantity only.
  for (const auto& l : lines) {
    total_qty += l["recommendedQty"].get<int64_t>();
    if (l.contains("unitPrice")) total_amount += l["recommendedQty"].get<int64_t>() * l["unitPrice"].get<double>();
  }
  // Rounded once after summing, so the reply's amount can differ in the last cent from the sum of
  // the plans' separately rounded amounts.
  total_amount = round_money(total_amount);
  json reply = {{"dryRun", dry_run},
                {"itemCount", int64_t(lines.size())},
                {"totalRecommendQty", total_qty},
                {"recommendTotalAmount", total_amount},
                {"currency", "CNY"},
                {"computedAt", format_iso_utc(now)}};
  // A preview returns every line with its figures and, where found, `supplierId` and `unitPrice`,
  // and it stores nothing.
  if (dry_run) {
    json items = json::array();
    for (const auto& l : lines) items.push_back(l);
    reply["items"] = std::move(items);
    return reply;
  }
  // Without a name, kept plans are named "manual-" plus today's UTC date.
  if (name.empty()) name = "manual-" + format_date_utc(now);
  Scope s = engine::write_scope(ctx);
  // Nothing to restock keeps nothing: a plan needs at least one line.
  json ids = store_plans(app, s, name, lines);
  // With more than 500 lines several plans are kept, and `planIds` lists them all.
  reply["planIds"] = ids;
  // `planId` is the first plan, or null when nothing needed restocking and so nothing was kept.
  reply["planId"] = ids.empty() ? json(nullptr) : ids[0];
  return reply;
}

// ---- Amazon inventory snapshots ------------------------------------------------------------

// The marketplace of a sandbox shop, from the country its id carries.
json marketplace_of(const std::string& shop_id) {
  // A shop id is matched by a "-cc-" tag for one of these country keys, tried in the map's key
  // order. A shop with none of the tags gets a null marketplace.
  static const std::map<std::string, std::string> kMarketplaces = {
      {"us", "ATVPDKIKX0DER"}, {"uk", "A1F83G8C2ARO7P"}, {"de", "A1PA6795UKMFR9"}, {"jp", "A1VC38T7YXB528"}};
  for (const auto& [country, id] : kMarketplaces)
    if (shop_id.find("-" + country + "-") != std::string::npos) return id;
  return nullptr;
}

// Tries the three single-image keys in order, then the first non-empty string in `images`, and
// gives null otherwise.
json image_of(const json& product) {
  for (const char* k : {"imageUrl", "mainImage", "image"})
    if (product.contains(k) && product[k].is_string() && !product[k].get<std::string>().empty()) return product[k];
  if (product.contains("images") && product["images"].is_array())
    for (const auto& i : product["images"])
      if (i.is_string() && !i.get<std::string>().empty()) return i;
  return nullptr;
}

json amazon_snapshots(App& app, Ctx& ctx) {
  auto& provider = app.fba();
  // Only the enterprise's own shops are queried. A `shopId` filter can narrow the list but never
  // add to it.
  auto shops = provider.shops(ctx.ent());
  std::string wanted = trim(ctx.req.query_value("shopId").value_or(""));
  // A shop id not among the enterprise's shops is refused with 403 rather than answered with an
  // empty list.
  if (!wanted.empty()) {
    bool known = std::any_of(shops.begin(), shops.end(), [&](const outside::FbaShop& s) { return s.id == wanted; });
    if (!known) fail(403, "没有此店铺的库存查看权限");
    shops.erase(std::remove_if(shops.begin(), shops.end(), [&](const outside::FbaShop& s) { return s.id != wanted; }),
                shops.end());
  }
  // The paired products: those with a marketplace SKU, one snapshot row per shop.
  std::vector<outside::FbaSku> skus;
  std::map<std::string, json> product_of;
  for (auto& m : catalogue::all_docs(ctx.conn(), app.engine().def("material"), ctx.ent())) {
    if (m.contains("deletedAt") && !m["deletedAt"].is_null()) continue;
    std::string msku = trim(text_field(m, "sellerSku"));
    // The first product per seller SKU wins and later duplicates are skipped, so each SKU is asked
    // for once and maps to one product.
    if (msku.empty() || product_of.count(msku)) continue;
    skus.push_back({msku});
    product_of.emplace(msku, std::move(m));
  }
  // Whole UTC days since the epoch. The same day index goes to the provider and, turned back into
  // midnight, to every row's `updatedAt`.
  const int64_t day = ctx.now_ms() / kDayMs;
  const std::string at = format_iso_utc(day * kDayMs);
  json items = json::array();
  int64_t count = 0;
  for (const auto& shop : shops)
    for (const auto& r : provider.inventory(ctx.ent(), shop, skus, day)) {
      ++count;
      // Rows past the limit are counted and then skipped, so `count` always holds the full number
      // the provider returned.
      if (items.size() >= kMaxSnapshotItems) continue;
      // `operator[]` adds an empty object for a SKU the provider returns but no product has, so
      // such a row gets a null title and image.
      const json& product = product_of[r.seller_sku];
      std::string title = text_field(product, "skuName");
      // The shop id and seller SKU together identify a row, since one SKU appears once per shop.
      items.push_back({{"id", r.shop_id + ":" + r.seller_sku},
                       {"imageUrl", image_of(product)},
                       {"title", title.empty() ? json(nullptr) : json(title)},
                       {"sku", r.seller_sku},
                       {"asin", r.asin},
                       {"shopId", r.shop_id},
                       {"marketplaceId", marketplace_of(r.shop_id)},
                       {"available", r.fulfillable},
                       {"reserved", r.reserved},
                       {"inbound", r.inbound_working + r.inbound_shipped + r.inbound_receiving},
                       {"updatedAt", at}});
    }
  // The message tells the screen whether the figures come from the sandbox provider or from the
  // last sync.
  const bool mock = provider.mode() == "mock";
  return {{"mode", provider.mode()},
          {"message", mock ? "沙箱模拟数据（mock），并非 Amazon 实时库存" : "Amazon 最近同步库存"},
          {"updatedAt", count > 0 ? json(at) : json(nullptr)},
          {"items", items},
          {"truncated", count > int64_t(kMaxSnapshotItems)},
          {"snapshotCount", count},
          {"ambiguousPools", 0},
          {"status", "ok"}};
}

}  // namespace

void register_planning_replenishment(App& app) {
  // Route handlers capture this pointer, so `app` must outlive the router.
  App* a = &app;

  // Strategies are a plain engine resource under the purchase scope, searchable by name.
  engine::ResourceDef strategies("replenishment-strategy", "/supply/replenishment/strategy-records", "补货策略");
  strategies.scope_area("purchase").field("name", FieldType::kText, engine::kSearch);
  app.engine().add(std::move(strategies));

  auto& r = app.router();
  // Every restock route checks a purchase-scope permission. The second value names the action the
  // check is for.
  auto need = [](const char* verb, const char* action) { return http::Permission{perm::scope("purchase", verb), action}; };

  r.add("GET", "/supply/replenishment/plans", Access::kUser, need("read", "查看补货计划"), [a](Ctx& ctx) {
    std::string status = trim(ctx.req.query_value("status").value_or(""));
    std::vector<json> plans;
    for (auto& p : catalogue::all_docs(ctx.conn(), plans_def(*a), ctx.ent()))
      if (from_replenishment(p) && (status.empty() || p.value("status", "") == stored_status(status))) plans.push_back(std::move(p));
    // Newest computation first.
    std::stable_sort(plans.begin(), plans.end(), [](const json& x, const json& y) {
      // ISO UTC strings of one format compare in time order. Plans lacking `computedAt` compare as
      // "" and sort last; the stable sort keeps storage order for ties.
      return x.value("computedAt", "") > y.value("computedAt", "");
    });
    json out = json::array();
    for (const auto& p : plans) out.push_back(plan_view(p, false));
    return Response::json_body(out);
  });

  r.add("GET", "/supply/replenishment/plans/:id", Access::kUser, need("read", "查看补货计划"), [a](Ctx& ctx) {
    auto plan = a->engine().load(ctx.conn(), plans_def(*a), ctx.ent(), ctx.param("id"));
    // An ordinary purchase plan gives the same 404 as a missing one, so this route exposes restock
    // plans only.
    if (!plan || !from_replenishment(*plan)) fail(404, "补货计划不存在");
    return Response::json_body(plan_view(*plan, true));
  });

  // Registered with read permission. recompute asks for purchase write itself, and only when plans
  // are to be kept.
  r.add("POST", "/supply/replenishment/recompute", Access::kUser, need("read", "计算补货计划"),
        [a](Ctx& ctx) { return Response::json_body(recompute(*a, ctx)); });

  // Strategies are kept as sent; no screen reads them yet.
  r.add("GET", "/supply/replenishment/strategies", Access::kUser, need("read", "查看补货策略"), [a](Ctx& ctx) {
    json out = json::array();
    // Documents are returned as stored, with no projection and no filtering.
    for (auto& d : catalogue::all_docs(ctx.conn(), a->engine().def("replenishment-strategy"), ctx.ent())) out.push_back(std::move(d));
    return Response::json_body(out);
  });
  r.add("POST", "/supply/replenishment/strategies", Access::kUser, need("write", "保存补货策略"), [a](Ctx& ctx) {
    json doc = ctx.object_body();
    // Any `id` the client sends is dropped before insert, so the client cannot choose it.
    doc.erase("id");
    // The limit applies to the serialized body: 64 × 1024 = 65536 bytes.
    if (doc.dump().size() > 64 * 1024) fail(400, "补货策略过大");
    Scope s = engine::write_scope(ctx);
    return Response::json_body(a->engine().insert(s, a->engine().def("replenishment-strategy"), std::move(doc)), 201);
  });

  // Guarded by the inventory read scope rather than the purchase scopes used by the other routes.
  r.add("GET", "/supply/inventory/amazon-snapshots", Access::kUser, {perm::scope("inventory", "read"), "查看 Amazon 库存快照"},
        [a](Ctx& ctx) { return Response::json_body(amazon_snapshots(*a, ctx)); });
}

}  // namespace corvex::resources
