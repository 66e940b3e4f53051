// Reports over the stock ledger: stock age, the replenishment board, inventory value, slow-moving
// stock and turnover. Every figure is read from the ledger's lines, records and history of the
// caller's enterprise; receipts and outflows are the ledger's own lists of record kinds.
#include "resources/inventory_reports.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "auth/permissions.hpp"
#include "common/clock.hpp"
#include "common/text.hpp"
#include "http/app.hpp"
#include "ledger/ledger.hpp"
#include "resources/catalogue.hpp"
#include "resources/inventory.hpp"
#include "resources/sheet_io.hpp"
#include "xlsx/xlsx.hpp"
#include "resources/register.hpp"
#include "store/ledger_store.hpp"

namespace corvex::resources {

namespace inventory_reports {

// Counts whole multiples of kDayMs between the two times, truncating any partial day; a start
// later than now gives 0 rather than a negative age. For example, a start 1.5 days before now
// gives 1.
int64_t whole_days(int64_t from_ms, int64_t now_ms) { return std::max<int64_t>(0, (now_ms - from_ms) / kDayMs); }

// Average stock is the mean of the opening and closing quantities, and the rate is outflow over
// that average. Days are set only when the rate is positive. For example, begin 40, end 60,
// outflow 150 over 30 days gives average 50, rate 3 and 10 days. An average of 0 or less gives
// rate 0 and no days, even when there was outflow.
Turnover turnover(int64_t begin_qty, int64_t end_qty, int64_t outflow, int64_t days_in_range) {
  Turnover t;
  t.average = double(begin_qty + end_qty) / 2.0;
  t.rate = t.average > 0 ? double(outflow) / t.average : 0.0;
  if (t.rate > 0) t.days = double(days_in_range) / t.rate;
  return t;
}

}  // namespace inventory_reports

using http::Access;
using http::Ctx;
using http::fail;
using http::json;
using http::Response;

namespace {

namespace ls = store::ledger;
namespace ir = inventory_reports;
using ir::kDayMs;

// One stock line with what the reports need: buckets, cost, names and the times of its records.
struct Line {
  std::string warehouse_id, sku_id;
  // Raw bucket quantities copied from the store's line; on_hand and available read different parts
  // of them.
  std::array<int64_t, ls::kBuckets> q{};
  std::optional<double> unit_cost;
  std::string warehouse_name, sku_code, sku_name;
  // Record times in milliseconds; -1 marks a line that has no record of that kind.
  int64_t first_at = -1, first_in_at = -1, last_in_at = -1, last_out_at = -1;

  // Copies the first ledger::kBucketCount store buckets into the ledger's own bucket type, so
  // ledger::on_hand decides which buckets count as held.
  int64_t on_hand() const {
    ledger::Buckets b{};
    for (int i = 0; i < ledger::kBucketCount; ++i) b[size_t(i)] = q[size_t(i)];
    return ledger::on_hand(b);
  }
  // Only the quantity bucket, so this can be lower than on_hand when stock sits in other buckets.
  int64_t available() const { return q[size_t(ledger::Bucket::kQuantity)]; }
};

// Yields a trimmed value only when the body is an object whose key holds a string; any other shape
// gives an empty string.
std::string body_text(const json& body, const char* key) {
  if (body.is_object() && body.contains(key) && body[key].is_string()) return trim(body[key].get<std::string>());
  return "";
}
// Falls back to the query string when the body value is missing or blank after trimming.
std::string body_text(const json& body, const http::Request& req, const char* key) {
  std::string v = body_text(body, key);
  return v.empty() ? trim(req.query_value(key).value_or("")) : v;
}

// Names of the products and warehouses of `lines`.
void name_lines(App& app, store::Connection& conn, const std::string& ent, std::vector<Line>& lines) {
  // Each id is kept once, in first-seen order; the sets serve only to drop duplicates.
  std::vector<std::string> skus, whs;
  {
    std::set<std::string> s1, s2;
    for (const auto& l : lines) {
      if (s1.insert(l.sku_id).second) skus.push_back(l.sku_id);
      if (s2.insert(l.warehouse_id).second) whs.push_back(l.warehouse_id);
    }
  }
  auto& e = app.engine();
  // Materials load first; consumables are added with emplace, so a material with the same id keeps
  // its document.
  std::map<std::string, json> products = e.load_many(conn, e.def("material"), ent, skus);
  // The consumable definition may be absent, in which case only materials name the products.
  if (const auto* cons = e.find("consumable"))
    for (auto& [id, doc] : e.load_many(conn, *cons, ent, skus)) products.emplace(id, std::move(doc));
  auto warehouses = e.load_many(conn, e.def("warehouse"), ent, whs);
  for (auto& l : lines) {
    if (auto it = products.find(l.sku_id); it != products.end()) {
      // Prefers skuCode, then code, and overwrites only with a non-empty value, so the code read
      // from the ledger survives a product without one.
      std::string code = it->second.value("skuCode", it->second.value("code", ""));
      if (!code.empty()) l.sku_code = code;
      l.sku_name = it->second.value("skuName", it->second.value("name", ""));
    }
    if (auto it = warehouses.find(l.warehouse_id); it != warehouses.end()) l.warehouse_name = it->second.value("name", "");
  }
}

// Every line of the enterprise (or one warehouse) with the times of its records, in the order of
// warehouse name and product code.
std::vector<Line> load_lines(App& app, store::Connection& conn, const std::string& ent, const std::string& warehouse) {
  // Lines with no entry in these times keep every time at -1.
  auto times = ls::line_times(conn, ent, warehouse);
  std::vector<Line> lines;
  for (auto& c : ls::lines_of(conn, ent, warehouse)) {
    Line l;
    l.warehouse_id = c.line.warehouse_id;
    l.sku_id = c.line.sku_id;
    l.q = c.line.q;
    l.unit_cost = c.line.unit_cost;
    l.sku_code = c.sku_code;
    if (auto it = times.find({l.warehouse_id, l.sku_id}); it != times.end()) {
      l.first_at = it->second.first_at;
      l.first_in_at = it->second.first_in_at;
      l.last_in_at = it->second.last_in_at;
      l.last_out_at = it->second.last_out_at;
    }
    lines.push_back(std::move(l));
  }
  // Naming must come before sorting, because the sort key begins with the warehouse name.
  name_lines(app, conn, ent, lines);
  // The ids break ties so that lines with equal names and codes still sort in a fixed order.
  std::sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) {
    return std::tie(a.warehouse_name, a.sku_code, a.warehouse_id, a.sku_id) <
           std::tie(b.warehouse_name, b.sku_code, b.warehouse_id, b.sku_id);
  });
  return lines;
}

// Null rather than 0 when the cost is unknown, so a missing cost is not read as a free item.
json cost_or_null(const std::optional<double>& v) { return v ? json(*v) : json(nullptr); }
json value_or_null(const std::optional<double>& cost, int64_t qty) {
  return cost ? json(round_money(*cost * double(qty))) : json(nullptr);
}

// The row id joins warehouse and product ids with a colon; sku and skuCode carry the same code.
json base_row(const Line& l) {
  return {{"id", l.warehouse_id + ":" + l.sku_id}, {"warehouseId", l.warehouse_id}, {"warehouseName", l.warehouse_name},
          {"skuId", l.sku_id},  {"sku", l.sku_code},  {"skuCode", l.sku_code},          {"skuName", l.sku_name}};
}

// Accepts only a valid 10-character YYYY-MM-DD date, read as midnight UTC; anything else fails
// with 400 and names the offending key.
int64_t day_start(const std::string& date, const char* key) {
  auto ms = date.size() == 10 && is_valid_date(date) ? parse_iso(date + "T00:00:00Z") : std::nullopt;
  if (!ms) fail(400, std::string(key) + " 应为 YYYY-MM-DD 日期");
  return *ms;
}

// Inventory value: a row per line holding stock, with the totals.
json value_report(App& app, store::Connection& conn, const std::string& ent, const json& body, const http::Request& req) {
  json rows = json::array();
  std::set<std::string> skus;
  int64_t qty = 0;
  double value = 0;
  // The warehouse filter comes from the body, or from the query string when the body has none.
  for (const auto& l : load_lines(app, conn, ent, body_text(body, req, "warehouseId"))) {
    int64_t held = l.on_hand();
    // Lines holding nothing, or a negative net, are left out of both the rows and the totals.
    if (held <= 0) continue;
    json row = base_row(l);
    row["quantity"] = held;
    row["unitCost"] = cost_or_null(l.unit_cost);
    row["value"] = value_or_null(l.unit_cost, held);
    // Lines without a cost still add to the quantity total but not to the value. The value is
    // summed unrounded and rounded once at the end, so it can differ from the sum of the rounded
    // row values.
    if (l.unit_cost) value += *l.unit_cost * double(held);
    skus.insert(l.sku_id);
    qty += held;
    rows.push_back(std::move(row));
  }
  // skuCount counts distinct products, so one product held in two warehouses counts once.
  return {{"rows", rows}, {"skuCount", skus.size()}, {"totalQty", qty}, {"totalValue", round_money(value)}};
}

downloads::Table value_table(const json& report) {
  downloads::Table t;
  t.sheet = "库存价值";
  t.headers = {"仓库", "SKU", "名称", "数量", "单位成本", "库存价值"};
  for (const auto& r : report["rows"])
    t.cells.push_back({r["warehouseName"], r["sku"], r["skuName"], r["quantity"], r["unitCost"], r["value"]});
  return t;
}

// Slow-moving stock: lines holding stock idle for at least `idleDays` (default 90).
json unsalable_report(App& app, store::Connection& conn, const std::string& ent, int64_t now, const json& body) {
    // An absent or null idleDays keeps 90; any other value must be a whole number from 1 to 36500,
    // or the request fails with 400.
    int64_t threshold = 90;
    if (body.is_object() && body.contains("idleDays") && !body["idleDays"].is_null()) {
      auto v = ledger::whole_units(body["idleDays"]);
      if (!v || *v < 1 || *v > 36500) fail(400, "滞销阈值须为不小于 1 的整数天数");
      threshold = *v;
    }
    json rows = json::array();
    // Unlike the value report, the warehouse is read only from the body.
    for (const auto& l : load_lines(app, conn, ent, body_text(body, "warehouseId"))) {
      int64_t held = l.on_hand();
      if (held <= 0) continue;
      // Idleness runs from the last outflow, else the first receipt, else the first record of any
      // kind.
      int64_t since = l.last_out_at >= 0 ? l.last_out_at : l.first_in_at >= 0 ? l.first_in_at : l.first_at;
      // A line with no record time gets 0 idle days, which is below every allowed threshold, so it
      // is never listed.
      int64_t idle = since >= 0 ? ir::whole_days(since, now) : 0;
      if (idle < threshold) continue;
      json row = base_row(l);
      row["onHandQty"] = held;
      row["lastOutboundAt"] = l.last_out_at >= 0 ? json(format_iso_utc(l.last_out_at)) : json(nullptr);
      row["idleDays"] = idle;
      row["unitCost"] = cost_or_null(l.unit_cost);
      row["stuckValue"] = value_or_null(l.unit_cost, held);
      rows.push_back(std::move(row));
    }
    return {{"rows", rows}, {"total", rows.size()}};
}

// Turnover of every line with stock or outflow between `dateFrom` and `dateTo` (both days counted).
json turnover_report(App& app, store::Connection& conn, const std::string& ent, int64_t now, const json& body) {
    std::string from_text = body_text(body, "dateFrom"), to_text = body_text(body, "dateTo");
    // Today is now rounded down to a multiple of kDayMs. The default range runs from 30 days
    // before today through today, and both ends count, so it covers 31 days.
    const int64_t today = now / kDayMs * kDayMs;
    int64_t from = from_text.empty() ? today - 30 * kDayMs : day_start(from_text, "dateFrom");
    int64_t to = to_text.empty() ? today : day_start(to_text, "dateTo");
    if (from > to) fail(400, "起始日期不能晚于截止日期");
    // Both ends count, so a range whose start and end are the same day gives 1 day.
    const int64_t days = (to - from) / kDayMs + 1;
    if (days > 366) fail(400, "统计区间不能超过 366 天");
    const int64_t end = to + kDayMs;  // the end of the last day, exclusive
    std::string wh = body_text(body, "warehouseId");
    auto on_hand_of = [](const std::array<int64_t, ls::kBuckets>& q) {
      ledger::Buckets b{};
      for (int i = 0; i < ledger::kBucketCount; ++i) b[size_t(i)] = q[size_t(i)];
      return ledger::on_hand(b);
    };
    // Looking up a new key through the map's operator[] value-initialises the three figures to 0,
    // so a line missing from any query reads as 0 there.
    std::map<std::pair<std::string, std::string>, std::array<int64_t, 3>> figures;  // begin, end, outflow
    // The opening stock is each line's state before the first day begins; the closing stock is its
    // state before the exclusive end.
    for (const auto& l : ls::lines_before(conn, ent, wh, from)) figures[{l.warehouse_id, l.sku_id}][0] = on_hand_of(l.q);
    for (const auto& l : ls::lines_before(conn, ent, wh, end)) figures[{l.warehouse_id, l.sku_id}][1] = on_hand_of(l.q);
    for (const auto& [key, q] : ls::outflow_between(conn, ent, wh, from, end)) figures[key][2] = q;
    std::vector<Line> lines;
    for (const auto& [key, f] : figures) {
      // Only lines with some positive opening stock, closing stock or outflow are reported.
      if (f[0] <= 0 && f[1] <= 0 && f[2] <= 0) continue;
      Line l;
      l.warehouse_id = key.first;
      l.sku_id = key.second;
      lines.push_back(std::move(l));
    }
    // These lines keep the map's order, warehouse id and then product id, not the name order of
    // load_lines.
    name_lines(app, conn, ent, lines);
    json rows = json::array();
    for (const auto& l : lines) {
      const auto& f = figures[{l.warehouse_id, l.sku_id}];
      auto t = ir::turnover(f[0], f[1], f[2], days);
      json row = base_row(l);
      row["beginQty"] = f[0];
      row["endQty"] = f[1];
      row["avgInventory"] = t.average;
      row["outboundQty"] = f[2];
      // The rate is rounded to 4 decimals and the days to 2; the days are null when the rate is 0.
      row["turnoverRate"] = std::round(t.rate * 10000) / 10000;
      row["turnoverDays"] = t.days ? json(std::round(*t.days * 100) / 100) : json(nullptr);
      rows.push_back(std::move(row));
    }
    return {{"rows", rows}, {"total", rows.size()}, {"dateFrom", format_date_utc(from)}, {"dateTo", format_date_utc(to)},
            {"days", days}};
}


downloads::Table unsalable_table(const json& report) {
  downloads::Table t;
  t.sheet = "滞销库存";
  t.headers = {"仓库", "SKU", "名称", "在库数量", "最后出库", "滞留天数", "单位成本", "积压货值"};
  for (const auto& r : report["rows"])
    t.cells.push_back({r["warehouseName"], r["sku"], r["skuName"], r["onHandQty"], r["lastOutboundAt"], r["idleDays"],
                       r["unitCost"], r["stuckValue"]});
  return t;
}

downloads::Table turnover_table(const json& report) {
  downloads::Table t;
  t.sheet = "库存周转";
  t.headers = {"仓库", "SKU", "名称", "期初库存", "期末库存", "平均库存", "出库量", "周转率", "周转天数"};
  for (const auto& r : report["rows"])
    t.cells.push_back({r["warehouseName"], r["sku"], r["skuName"], r["beginQty"], r["endQty"], r["avgInventory"],
                       r["outboundQty"], r["turnoverRate"], r["turnoverDays"]});
  return t;
}

}  // namespace

namespace inventory_reports {
// Rebuilds a queued export from the job's report and options; options that are not an object
// become empty. Only "unsalable" and "turnover" are handled, and any other report yields nothing.
std::optional<downloads::Table> export_table(App& app, store::Connection& conn, const std::string& ent, int64_t now,
                                             const json& job) {
  std::string report = job.value("report", "");
  json options = job.contains("options") && job["options"].is_object() ? job["options"] : json::object();
  if (report == "unsalable") return unsalable_table(unsalable_report(app, conn, ent, now, options));
  if (report == "turnover") return turnover_table(turnover_report(app, conn, ent, now, options));
  return std::nullopt;
}
}  // namespace inventory_reports

namespace inventory_reports {
// The reorder board and stock counters over every line in every warehouse. The plans are paired
// with the lines by index, one per key, in the same order.
StockFigures stock_figures(App& app, store::Connection& conn, const std::string& ent, int64_t now) {
  StockFigures f;
  auto lines = load_lines(app, conn, ent, "");
  std::vector<inventory::LineKey> keys;
  for (const auto& l : lines) keys.push_back({l.warehouse_id, l.sku_id});
  auto plans = inventory::plannings_of(app, conn, ent, keys, now);
  // Alert days of the stock cycles: the warehouse's own, else the product's for all warehouses.
  std::map<std::pair<std::string, std::string>, int64_t> alert_days;
  // Only positive whole alertDays count. Entries are keyed by product and warehouse, and a
  // product-wide cycle has an empty warehouse id; a later document for the same key replaces an
  // earlier one.
  for (const auto& c : catalogue::all_docs(conn, app.engine().def("stock-cycle"), ent))
    if (c.contains("alertDays") && c["alertDays"].is_number_integer() && c["alertDays"].get<int64_t>() > 0)
      alert_days[{c.value("skuId", ""), c.value("warehouseId", "")}] = c["alertDays"].get<int64_t>();
  double value = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const Line& l = lines[i];
    const auto& p = plans[i];
    int64_t held = l.on_hand();
    if (held > 0 && l.unit_cost) value += *l.unit_cost * double(held);
    if (held > 0) {
      auto it = alert_days.find({l.sku_id, l.warehouse_id});
      if (it == alert_days.end()) it = alert_days.find({l.sku_id, ""});
      int64_t since = l.last_out_at >= 0 ? l.last_out_at : l.first_in_at >= 0 ? l.first_in_at : l.first_at;
      // A line counts as overstock when its idle days reach the alert days; lines with no cycle,
      // or with no record time, are never counted.
      if (it != alert_days.end() && since >= 0 && whole_days(since, now) >= it->second) ++f.overstock;
    }
    // The board takes lines whose available stock is at or below a positive reorder point. For
    // example, with a reorder point of 12, available 12 is listed as low stock and available 0 is
    // listed as urgent.
    if (p.reorder_point <= 0 || l.available() > p.reorder_point) continue;
    // Stock already coming means goods inbound plus transfers in transit into this line.
    int64_t inbound = l.q[size_t(ledger::Bucket::kInbound)] + l.q[size_t(ledger::Bucket::kTransferInTransit)];
    json row = base_row(l);
    bool urgent = l.available() <= 0;
    row["available"] = l.available();
    row["inbound"] = inbound;
    row["onHand"] = held;
    row["safetyStock"] = p.safety_stock;
    row["reorderPoint"] = p.reorder_point;
    row["gap"] = p.reorder_point - l.available();
    row["reorderQuantity"] = inventory::suggested_quantity(p, l.available(), inbound);
    row["urgent"] = urgent;
    (urgent ? f.out_of_stock : f.low_stock) += 1;
    f.board.push_back(std::move(row));
  }
  f.stock_value = round_money(value);
  return f;
}
}  // namespace inventory_reports

void register_inventory_reports(App& app) {
  App* a = &app;
  auto& r = app.router();
  // Every route needs the inventory read scope; only the action label differs.
  auto read = [](const char* action) { return http::Permission{perm::scope("inventory", "read"), action}; };

  r.add("GET", "/supply/inventory/stock-age", Access::kUser, read("查看库龄"), [a](Ctx& ctx) {
    // The warehouse here comes from the query string only.
    std::string wh = trim(ctx.req.query_value("warehouseId").value_or(""));
    json data = json::array();
    for (const auto& l : load_lines(*a, ctx.conn(), ctx.ent(), wh)) {
      int64_t held = l.on_hand();
      if (held <= 0) continue;
      json row = base_row(l);
      row["onHand"] = held;
      // quantity is the available bucket, while onHand is the full held amount.
      row["quantity"] = l.available();
      row["lastInAt"] = l.last_in_at >= 0 ? json(format_iso_utc(l.last_in_at)) : json(nullptr);
      // A line without a receipt (stock taken over by a count or an adjustment) ages from its first record.
      int64_t since = l.last_in_at >= 0 ? l.last_in_at : (l.first_at >= 0 ? l.first_at : ctx.now_ms());
      row["ageDays"] = ir::whole_days(since, ctx.now_ms());
      row["unitCost"] = cost_or_null(l.unit_cost);
      row["inventoryValue"] = value_or_null(l.unit_cost, held);
      data.push_back(std::move(row));
    }
    return Response::json_body({{"data", data}});
  });

  r.add("GET", "/supply/inventory/replenish-dashboard", Access::kUser, read("查看补货看板"), [a](Ctx& ctx) {
    auto f = ir::stock_figures(*a, ctx.conn(), ctx.ent(), ctx.now_ms());
    // The total is out-of-stock plus low-stock lines, the same as the number of board rows.
    return Response::json_body({{"data", f.board},
                                {"summary", {{"outOfStock", f.out_of_stock}, {"lowStock", f.low_stock},
                                             {"total", f.out_of_stock + f.low_stock}}}});
  });

  r.add("POST", "/supply/warehouse/report/inventory-value", Access::kUser, read("查看库存价值报表"), [a](Ctx& ctx) {
    return Response::json_body(value_report(*a, ctx.conn(), ctx.ent(), ctx.body(), ctx.req));
  });

  r.add("POST", "/supply/warehouse/report/unsalable/list", Access::kUser, read("查看滞销库存报表"), [a](Ctx& ctx) {
    return Response::json_body(unsalable_report(*a, ctx.conn(), ctx.ent(), ctx.now_ms(), ctx.body()));
  });
  r.add("POST", "/supply/warehouse/report/turnover/list", Access::kUser, read("查看库存周转报表"), [a](Ctx& ctx) {
    return Response::json_body(turnover_report(*a, ctx.conn(), ctx.ent(), ctx.now_ms(), ctx.body()));
  });
  // Exports: the value report is written at once; the other two are queued as export jobs
  // (type "inventory") that the download centre lists, each with the filters it was asked with.
  r.add("POST", "/supply/warehouse/report/inventory-value/export", Access::kUser, read("导出库存价值报表"), [a](Ctx& ctx) {
    json report = value_report(*a, ctx.conn(), ctx.ent(), ctx.body(), ctx.req);
    auto table = value_table(report);
    // The value export is built and returned in the same request as a single-sheet workbook.
    return sheets::xlsx_reply(xlsx::write_workbook({{table.sheet, table.headers, table.cells, {}}}), "inventory-value-report.xlsx");
  });
  for (const char* report : {"unsalable", "turnover"}) {
    std::string name = report;
    // The name is captured as a string copy, so each handler keeps its own report name after the
    // loop ends.
    r.add("POST", "/supply/warehouse/report/" + name + "/export", Access::kUser, read("导出库存报表"), [a, name](Ctx& ctx) {
      json options = ctx.body().is_object() ? ctx.body() : json::object();
      // The export flag is dropped before the remaining filters are stored with the job.
      options.erase("export");
      // The filters are checked now, so a bad one is refused here rather than failing in the queue.
      if (name == "unsalable") unsalable_report(*a, ctx.conn(), ctx.ent(), ctx.now_ms(), options);
      else turnover_report(*a, ctx.conn(), ctx.ent(), ctx.now_ms(), options);
      engine::Scope s = engine::write_scope(ctx);
      // The job records the report and its filters; export_table later reads these same "report"
      // and "options" fields to build the sheet.
      json job = a->engine().create(s, a->engine().def("download-reports"), {{"ftype", "inventory"}, {"report", name}, {"options", options}});
      return Response::json_body(job, 201);
    });
  }
}

}  // namespace corvex::resources
