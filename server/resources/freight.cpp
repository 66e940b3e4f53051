// First-leg freight by container: containers, freight orders with their cost items and lines
// (kept in the order's document and replaced whole), and the allocation of an order's grand total
// over its lines, whose unit costs are written back as the products' landed cost.
#include <algorithm>
#include <cmath>
#include <map>

#include "auth/permissions.hpp"
#include "common/clock.hpp"
#include "common/text.hpp"
#include "http/app.hpp"
#include "ledger/ledger.hpp"
#include "resources/catalogue.hpp"
#include "resources/freight_rules.hpp"
#include "resources/landed_cost.hpp"
#include "resources/register.hpp"
#include "resources/transport_rules.hpp"

namespace corvex::resources {

namespace {

using engine::FieldType;
using engine::Scope;
using http::Ctx;
using http::fail;
using http::json;
using http::Response;

// The five cost types a cost item may name; a row that is not blank and names any other costType,
// an empty one included, is refused with 400.
const std::vector<std::string> kCostTypes = {"sea_freight", "customs", "misc", "inland", "insurance"};
// The bases an allocation may be spread by; the allocate route checks the requested basis against
// this list before allocate_order runs.
const std::vector<std::string> kBases = {"weight", "volume", "quantity"};
// One limit for both cost-item and line uploads, because both read their rows through rows_of;
// 2001 rows fail the whole request before any row is checked.
constexpr size_t kMaxRows = 2000;

const engine::ResourceDef& orders(App& app) { return app.engine().def("freight-order"); }

// Loads a freight order of the enterprise, or ends the request with 404 when the id names none.
json load_order(App& app, store::Connection& conn, const std::string& ent, const std::string& id) {
  auto doc = app.engine().load(conn, orders(app), ent, id);
  if (!doc) fail(404, "头程单不存在");
  return *doc;
}

// An optional text of a row: trimmed, empty dropped, limited.
void row_text(const json& in, json& out, const char* key, size_t limit, const std::string& where) {
  // Absent and null both leave the key unset on the output row, just as a text that trims to
  // nothing does.
  if (!in.contains(key) || in[key].is_null()) return;
  if (!in[key].is_string()) fail(400, where + key + " 须为文本");
  std::string t = trim(in[key].get<std::string>());
  // The limit counts UTF-8 characters after trimming, so spaces around the text do not count
  // against it.
  if (utf8_length(t) > limit) fail(400, where + key + " 不能超过 " + std::to_string(limit) + " 个字符");
  if (!t.empty()) out[key] = t;
}

// A number ≥ 0 of a row; absent or null is 0.
double row_amount(const json& in, const char* key, const std::string& where, double max = 1e12) {
  // Bounds are inclusive: 0 and max pass, while NaN, infinities, negatives and values above max
  // fail with 400 naming the row and the key.
  if (!in.contains(key) || in[key].is_null()) return 0;
  if (!in[key].is_number()) fail(400, where + key + " 须为数字");
  double v = in[key].get<double>();
  if (!std::isfinite(v) || v < 0 || v > max) fail(400, where + key + " 须为不小于 0 的数字");
  return v;
}

const json& rows_of(const json& body) {
  // A missing or non-array items key fails the request; an empty array is accepted, and the caller
  // then clears its whole list.
  if (!body.contains("items") || !body["items"].is_array()) fail(400, "items 须为数组");
  if (body["items"].size() > kMaxRows) fail(400, "items 不能超过 " + std::to_string(kMaxRows) + " 行");
  return body["items"];
}

json cost_items_from(const json& body) {
  json out = json::array();
  size_t n = 0;
  for (const auto& r : rows_of(body)) {
    ++n;
    // Rows are numbered from 1 and every row is counted, skipped blank ones included, so a message
    // names the same row the editor shows.
    const std::string where = "第 " + std::to_string(n) + " 行: ";
    if (!r.is_object()) fail(400, where + "须为对象");
    std::string type = text_of(r, "costType");
    // A row with no cost type, amount, vendor or remark is an empty editor row and is dropped
    // without error; a row with only an amount is not blank, so it fails the type check.
    bool blank = type.empty() && (!r.contains("amount") || r["amount"].is_null()) && text_of(r, "vendor").empty() &&
                 text_of(r, "remark").empty();
    if (blank) continue;
    if (std::find(kCostTypes.begin(), kCostTypes.end(), type) == kCostTypes.end())
      fail(400, where + "costType 须为 sea_freight、customs、misc、inland 或 insurance");
    // A missing or null amount is stored as 0, and every amount is rounded to money before it is
    // stored.
    json item = {{"costType", type}, {"amount", round_money(row_amount(r, "amount", where))}};
    row_text(r, item, "vendor", 200, where);
    row_text(r, item, "remark", 2000, where);
    out.push_back(std::move(item));
  }
  return out;
}

// Builds the order's lines from the request rows; the caller replaces the order's whole list with
// the result.
json lines_from(const json& body, const std::string& order_id) {
  json out = json::array();
  size_t n = 0;
  for (const auto& r : rows_of(body)) {
    ++n;
    const std::string where = "第 " + std::to_string(n) + " 行: ";
    if (!r.is_object()) fail(400, where + "须为对象");
    json line = json::object();
    // Each of sku, fnsku and asin is trimmed, capped at 64 characters and kept only when it is not
    // empty.
    for (const char* k : {"sku", "fnsku", "asin"}) row_text(r, line, k, 64, where);
    int64_t qty = 0;
    if (r.contains("quantity") && !r["quantity"].is_null()) {
      // whole_units decides what counts as a whole quantity; anything it rejects fails the row, as
      // does a negative or anything above one billion.
      auto q = ledger::whole_units(r["quantity"]);
      if (!q || *q < 0 || *q > 1000000000) fail(400, where + "quantity 须为不小于 0 的整数");
      qty = *q;
    }
    double weight = row_amount(r, "weightKg", where, 1e9), volume = row_amount(r, "volumeM3", where, 1e9);
    if (line.empty() && qty == 0 && weight == 0 && volume == 0) continue;  // an empty row of the editor
    // Ids count kept lines, not request rows: order "X" with rows [blank, A, B] gets "X-1" for A
    // and "X-2" for B, and every save numbers them again from 1.
    line["id"] = order_id + "-" + std::to_string(out.size() + 1);
    line["quantity"] = qty;
    // Weight is kept to 3 decimals and volume to 6, the same precisions allocate_order uses for
    // its totals.
    line["weightKg"] = freight::round_to(weight, 3);
    line["volumeM3"] = freight::round_to(volume, 6);
    out.push_back(std::move(line));
  }
  return out;
}

// Sums the order's cost items per type and overall: sea_freight 100, customs 20, sea_freight 50
// give items [sea_freight 150, customs 20] and grandTotal 170.
json cost_summary(const json& order) {
  std::map<std::string, double> by_type;
  // seen keeps the types in the order they first appear; the map on its own would sort them by
  // name.
  std::vector<std::string> seen;
  double grand = 0;
  for (const auto& c : order.value("costItems", json::array())) {
    std::string t = c.value("costType", "");
    double amount = c.value("amount", 0.0);
    if (!by_type.count(t)) seen.push_back(t);
    by_type[t] += amount;
    grand += amount;
  }
  json items = json::array();
  // Per-type totals and the grand total are rounded only after summing, so each figure is rounded
  // once.
  for (const auto& t : seen) items.push_back({{"costType", t}, {"amount", round_money(by_type[t])}});
  return {{"grandTotal", round_money(grand)}, {"items", items}};
}

// Splits an order into its head, its two arrays and the cost summary; the arrays are taken off the
// head so each appears only once in the reply.
json detail_of(const json& order) {
  json head = order;
  head.erase("costItems");
  head.erase("items");
  return {{"order", head},
          {"costItems", order.value("costItems", json::array())},
          {"items", order.value("items", json::array())},
          {"costSummary", cost_summary(order)}};
}

// Spreads the grand total over the order's lines by the chosen basis. Unit costs are written back
// as landed cost for lines whose sku names a product, and the run is recorded on the order only
// when freight::allocate answers no message.
json allocate_order(App& app, Scope& s, json& order, const std::string& basis) {
  const json items = order.value("items", json::array());
  json summary = cost_summary(order);
  const double grand = summary["grandTotal"].get<double>();
  double total_weight = 0, total_volume = 0;
  int64_t total_qty = 0;
  std::vector<freight::BasisLine> lines;
  for (const auto& it : items) {
    double w = it.value("weightKg", 0.0), v = it.value("volumeM3", 0.0);
    int64_t q = it.value("quantity", int64_t(0));
    total_weight += w;
    total_volume += v;
    total_qty += q;
    // Each line's basis value is its weight, volume or quantity as a double, and the line's
    // quantity travels beside it for the unit cost.
    lines.push_back({basis == "weight" ? w : basis == "volume" ? v : double(q), q});
  }
  auto result = freight::allocate(grand, lines);
  auto opt = [](const std::optional<double>& v) { return v ? json(*v) : json(nullptr); };
  const std::string currency = order.value("currency", "CNY");

  // Write-back: lines naming a product code of this enterprise, when there is a unit cost.
  std::vector<landed::UnitCost> costs;
  // Runs alongside items: it holds the product id found for a line, or stays empty when the line
  // is not written back, so the reply can mark each line.
  std::vector<std::string> sku_of_line(items.size());
  // When the allocation answers a message, nothing is written back, and further down the order is
  // not saved.
  if (result.message.empty())
    for (size_t i = 0; i < items.size(); ++i) {
      // result.lines is read by position, so it must hold one entry for each order line, in the
      // same order.
      const auto& unit = result.lines[i].unit_cost;
      std::string code = items[i].value("sku", "");
      if (!unit || code.empty()) continue;
      // The sku is looked up as a product code of this enterprise; a line whose code matches no
      // product keeps its allocation but gets no write-back.
      if (auto product = catalogue::material_by_sku(app, s.conn, s.ent, code)) {
        sku_of_line[i] = product->value("id", "");
        costs.push_back({sku_of_line[i], *unit});
      }
    }
  // A line is marked writtenBack only when landed::write reports its product, so a product it
  // skips shows false even though it had a unit cost.
  std::set<std::string> written;
  if (!costs.empty())
    written = landed::write(app, s, order.value("warehouseId", ""), currency, order.value("orderNo", order.value("id", "")), costs);

  json rows = json::array();
  for (size_t i = 0; i < items.size(); ++i) {
    const auto& it = items[i];
    const auto& l = result.lines[i];
    rows.push_back({{"itemId", it.value("id", "")},
                    {"asin", it.value("asin", "")},
                    {"sku", it.value("sku", "")},
                    {"fnsku", it.value("fnsku", "")},
                    {"quantity", it.value("quantity", int64_t(0))},
                    {"weightKg", it.value("weightKg", 0.0)},
                    {"volumeM3", it.value("volumeM3", 0.0)},
                    {"share", opt(l.share)},
                    {"allocatedTotal", opt(l.total)},
                    {"allocatedUnitCost", opt(l.unit_cost)},
                    {"writtenBack", !sku_of_line[i].empty() && written.count(sku_of_line[i]) > 0}});
  }
  // totalBasis reports all three totals whatever basis was chosen, with weight rounded to 3
  // decimals and volume to 6.
  json out = {{"orderId", order.value("id", "")},
              {"basis", basis},
              {"currency", currency},
              {"totalBasis", {{"weight", freight::round_to(total_weight, 3)}, {"volume", freight::round_to(total_volume, 6)}, {"quantity", total_qty}}},
              {"costSummary", summary},
              {"allocations", rows}};
  // A message from the allocation goes back with the figures but leaves the order and its
  // lastAllocation as they were.
  if (!result.message.empty()) {
    out["message"] = result.message;
    return out;
  }
  // lastAllocation takes the basis, the scope's time in ISO UTC and the grand total, and only now
  // is the order saved.
  order["lastAllocation"] = {{"basis", basis}, {"at", format_iso_utc(s.now)}, {"grandTotal", grand}};
  app.engine().save(s, orders(app), order);
  return out;
}

void register_containers(App& app) {
  engine::ResourceDef d("freight-container", "/supply/freight/containers", "货柜");
  // Containers move planning → in_transit → arrived → closed through depart, arrive and close, and
  // each step starts only from the status just before it.
  d.scope_area("ship")
      .field("containerNo", FieldType::kText, engine::kRequired | engine::kUnique | engine::kSearch | engine::kSort)
      .field("vesselName")
      .field("voyageNo").max_length(64)
      .field("originPort")
      .field("destinationPort")
      .field("eta", FieldType::kDate, engine::kSort)
      .field("remark")
      .status("status", "planning",
              {{"depart", {"planning"}, "in_transit"}, {"arrive", {"in_transit"}, "arrived"}, {"close", {"arrived"}, "closed"}})
      .max_page_size(5000)
      .before_save([](Scope&, json& doc, const json*) {
        for (const char* k : {"vesselName", "voyageNo", "originPort", "destinationPort", "remark"}) trim_json_text(doc, k);
        // containerNo is trimmed before the required check, so a number of only spaces is refused
        // with the same message as a missing one.
        trim_json_text(doc, "containerNo");
        if (text_of(doc, "containerNo").empty()) fail(400, "请填写柜号");
      });
  app.engine().add(std::move(d));
}

void register_orders(App& app) {
  App* a = &app;
  engine::ResourceDef d("freight-order", "/supply/freight/orders", "头程单");
  // Orders move draft → confirmed → in_transit → arrived → closed through confirm, depart, arrive
  // and close; costItems, items and lastAllocation are read-only fields, filled only by the routes
  // below.
  d.scope_area("ship")
      .field("orderNo", FieldType::kText, engine::kUnique | engine::kSearch | engine::kSort)
      .number("orderNo", "FO-{YYYYMMDD}-{seq:4}")
      .field("containerId", FieldType::kText, engine::kFilter).refers_to("freight-container")
      .field("warehouseId", FieldType::kText, engine::kFilter).refers_to("warehouse")
      .field("destination")
      .field("currency").one_of(transport::currencies()).default_value("CNY")
      .field("remark")
      .field("costItems", FieldType::kJson, engine::kReadOnly)
      .field("items", FieldType::kJson, engine::kReadOnly)
      .field("lastAllocation", FieldType::kJson, engine::kReadOnly)
      .status("status", "draft",
              {{"confirm", {"draft"}, "confirmed"},
               {"depart", {"confirmed"}, "in_transit"},
               {"arrive", {"in_transit"}, "arrived"},
               {"close", {"arrived"}, "closed"}})
      .max_page_size(5000)
      .before_save([](Scope&, json& doc, const json* before) {
        for (const char* k : {"orderNo", "destination", "remark", "containerId", "warehouseId"}) trim_json_text(doc, k);
        // A new order always starts with empty cost items and lines, whatever the create body
        // carried.
        if (!before) {
          doc["costItems"] = json::array();
          doc["items"] = json::array();
        }
      })
      .route("GET", "/:id", "read", [a](Ctx& ctx) {
        // Reads answer detail_of, so the client gets the cost summary with every read.
        return Response::json_body(detail_of(load_order(*a, ctx.conn(), ctx.ent(), ctx.param("id"))));
      })
      .route("POST", "/:id/cost-items", {"write", "保存头程费用明细"}, [a](Ctx& ctx) {
        Scope s = engine::write_scope(ctx);
        json order = load_order(*a, s.conn, s.ent, ctx.param("id"));
        // The whole cost-item list is replaced; sending an empty items array clears it.
        order["costItems"] = cost_items_from(ctx.object_body());
        a->engine().save(s, orders(*a), order);
        return Response::json_body(detail_of(order));
      })
      .route("POST", "/:id/items", {"write", "保存头程明细行"}, [a](Ctx& ctx) {
        Scope s = engine::write_scope(ctx);
        json order = load_order(*a, s.conn, s.ent, ctx.param("id"));
        // Lines are built from the order's id, so every save numbers the line ids afresh.
        order["items"] = lines_from(ctx.object_body(), order.value("id", ""));
        a->engine().save(s, orders(*a), order);
        return Response::json_body(detail_of(order));
      })
      .route("POST", "/:id/allocate", {"act", "执行头程分摊"}, [a](Ctx& ctx) {
        Scope s = engine::write_scope(ctx);
        json order = load_order(*a, s.conn, s.ent, ctx.param("id"));
        const json& body = ctx.object_body();
        // basis is weight when it is absent, null or blank after trimming; any other text outside
        // kBases fails with 400.
        std::string basis = "weight";
        if (body.contains("basis") && !body["basis"].is_null()) {
          if (!body["basis"].is_string()) fail(400, "basis 须为 weight、volume 或 quantity");
          basis = trim(body["basis"].get<std::string>());
          if (basis.empty()) basis = "weight";
        }
        if (std::find(kBases.begin(), kBases.end(), basis) == kBases.end()) fail(400, "basis 须为 weight、volume 或 quantity");
        // allocate_order saves the order itself when it records lastAllocation; this route only
        // answers its result.
        return Response::json_body(allocate_order(*a, s, order, basis));
      });
  app.engine().add(std::move(d));
}

}  // namespace

void register_freight(App& app) {
  register_containers(app);
  register_orders(app);
}

}  // namespace corvex::resources
