// Inventory over the stock ledger: the single operations (receive, inspect, transfer, adjust,
// cost), stock records, daily figures, current stock with its safety stock and reorder point,
// alerts and restock hints, and a product's stock per warehouse.
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <set>

#include "auth/permissions.hpp"
#include "common/clock.hpp"
#include "common/text.hpp"
#include "http/app.hpp"
#include "ledger/ledger.hpp"
#include "resources/catalogue.hpp"
#include "resources/downloads.hpp"
#include "resources/inventory.hpp"
#include "resources/inventory_reports.hpp"
#include "resources/register.hpp"
#include "resources/thirdparty.hpp"
#include "store/ledger_store.hpp"

namespace corvex::resources {

using http::Access;
using http::Ctx;
using catalogue::name_of;
using http::fail;
using http::json;
using http::Response;
namespace ls = store::ledger;

namespace {

// Days here are UTC days: an epoch millisecond time divided by this using integer division.
constexpr int64_t kDayMs = 24LL * 3600 * 1000;

// A trimmed text field; a value that is not text is refused (400).
std::string text_or_refuse(const json& body, const char* key) {
  // A missing or null field is read as empty rather than refused; the caller decides whether empty
  // is allowed.
  if (!body.contains(key) || body[key].is_null()) return "";
  if (!body[key].is_string()) fail(400, std::string("字段 ") + key + " 应为文本");
  return trim(body[key].get<std::string>());
}

// A missing field, a value whole_units rejects and a value below min all get the same message. The
// operations use min 1 for quantities and min 0 for adjust's target.
int64_t quantity_of(const json& body, const char* key, int64_t min, const std::string& label) {
  auto q = body.contains(key) ? ledger::whole_units(body[key]) : std::nullopt;
  if (!q || *q < min) fail(400, label + "须为不小于 " + std::to_string(min) + " 的整数");
  return *q;
}

// Absent or null means no cost; otherwise a finite number in 0..1e12 is required, so a negative or
// text value is refused.
std::optional<double> cost_of(const json& body, const char* key, const std::string& label) {
  if (!body.contains(key) || body[key].is_null()) return std::nullopt;
  const json& v = body[key];
  if (!v.is_number() || !std::isfinite(v.get<double>()) || v.get<double>() < 0 || v.get<double>() > 1e12)
    fail(400, label + "须为不小于 0 的数字");
  return v.get<double>();
}

// The seven single operations of the inventory screen, each one posting of one line.
ledger::PostLine operation_line(const std::string& kind, const json& body) {
  // Warehouse and SKU are required for every kind. The quantity and cost rules then depend on the
  // kind, and the op string chosen here is what the ledger posts.
  ledger::PostLine line;
  line.warehouse_id = text_or_refuse(body, "warehouseId");
  line.sku_id = text_or_refuse(body, "skuId");
  if (line.warehouse_id.empty() || line.sku_id.empty()) fail(400, "请选择仓库和 SKU");
  // Cost entries carry no shelf; every other kind reads an optional shelfId.
  if (kind != "cost") line.shelf_id = text_or_refuse(body, "shelfId");
  if (kind == "receive") {
    line.quantity = quantity_of(body, "quantity", 1, "数量");
    // Only a literal true sends the receipt to inspection (inbound_qc); a missing or non-boolean
    // toQc posts plain inbound.
    bool qc = body.contains("toQc") && body["toQc"].is_boolean() && body["toQc"].get<bool>();
    line.op = qc ? "inbound_qc" : "inbound";
    if (auto c = cost_of(body, "unitCost", "单位成本")) line.unit_cost = c;
  } else if (kind == "qc") {
    line.quantity = quantity_of(body, "quantity", 1, "数量");
    std::string result = text_or_refuse(body, "result");
    if (result != "pass" && result != "reject") fail(400, "质检结果须为 pass 或 reject");
    line.op = result == "pass" ? "qc_pass" : "qc_reject";
  } else if (kind == "defective-to-available") {
    line.quantity = quantity_of(body, "quantity", 1, "数量");
    line.op = "defective_to_available";
  } else if (kind == "transfer-out") {
    line.quantity = quantity_of(body, "quantity", 1, "数量");
    line.target_warehouse_id = text_or_refuse(body, "targetWarehouseId");
    line.op = "transfer_out";
  } else if (kind == "transfer-in") {
    line.quantity = quantity_of(body, "quantity", 1, "数量");
    line.op = "transfer_in";
  } else if (kind == "adjust") {
    // Adjust sets a target available count instead of a change, so 0 is accepted.
    line.target_quantity = quantity_of(body, "targetQuantity", 0, "目标可用数");
    line.op = "adjust";
  } else if (kind == "cost") {
    line.costs.purchase_unit_cost = cost_of(body, "purchaseUnitCost", "采购单价");
    line.costs.unit_fee = cost_of(body, "unitFee", "单位费用");
    line.costs.landed_cost = cost_of(body, "landedCost", "头程分摊");
    line.costs.unit_cost = cost_of(body, "unitCost", "单位库存成本");
    // At least one of the four costs must be given; the rest stay unset.
    if (line.costs.empty()) fail(400, "请至少填写一项成本");
    line.op = "cost";
  } else {
    // Reached only for a kind outside the seven registered routes.
    fail(404, "未知的库存操作: " + kind);
  }
  return line;
}

// Each record costs one product lookup and one warehouse-name lookup; a missing product gives an
// empty skuName.
json record_json(App& app, store::Connection& conn, const std::string& ent, const ls::RecordRow& r) {
  auto product = ledger::find_product(app, conn, ent, r.sku_id);
  return {{"id", r.id},
          {"createdAt", r.created_at},
          {"warehouseId", r.warehouse_id},
          {"warehouseName", name_of(app, conn, "warehouse", ent, r.warehouse_id, "name")},
          {"skuId", r.sku_id},
          {"sku", r.sku},
          {"skuName", product ? product->value("skuName", "") : ""},
          {"changeType", r.change_type},
          {"bucket", r.bucket},
          {"changeQty", r.change},
          {"beforeQty", r.before},
          {"afterQty", r.after},
          {"sourceNo", r.source_no},
          {"reason", r.reason},
          {"operatorName", r.operator_name}};
}

// A body value wins. When it is absent or null, the query string is read with atoll, so
// non-numeric text becomes 0. A value that whole_units accepts is clamped to 1..max, so pageSize
// 900 with max 500 gives 500; otherwise the fallback applies.
int list_int(const json& body, const http::Request& req, const char* key, int fallback, int max) {
  json v = body.contains(key) ? body[key] : json();
  if (v.is_null())
    if (auto q = req.query_value(key)) v = std::atoll(q->c_str());
  auto n = ledger::whole_units(v);
  if (!n) return fallback;
  return int(std::clamp<int64_t>(*n, 1, max));
}

// A text body field wins over the query string; either one is trimmed, and absence gives an empty
// string.
std::string list_text(const json& body, const http::Request& req, const char* key) {
  if (body.contains(key) && body[key].is_string()) return trim(body[key].get<std::string>());
  return trim(req.query_value(key).value_or(""));
}

std::optional<json> json_cost(const std::optional<double>& v) {
  if (!v) return std::nullopt;
  return json(*v);
}

// Label of each operation route; an unknown kind is returned as it stands.
std::string operation_label(const std::string& kind) {
  static const std::map<std::string, std::string> kLabels = {
      {"receive", "收货入库"}, {"qc", "质检"}, {"defective-to-available", "次品转可用"}, {"transfer-out", "调拨出库"},
      {"transfer-in", "调拨入库"}, {"adjust", "库存调整"}, {"cost", "成本补录"}};
  auto it = kLabels.find(kind);
  return it == kLabels.end() ? kind : it->second;
}

}  // namespace

namespace inventory {

// Above this many lines the 30-day outflow is read by period rather than by product.
constexpr size_t kLinesForPeriodScan = 400;

// Returns one Planning per input line, in the same order, so callers index plans and lines
// together; a SKU that appears on several lines is queried once.
std::vector<Planning> plannings_of(App& app, store::Connection& conn, const std::string& ent, const std::vector<LineKey>& lines,
                                   int64_t now_ms) {
  // One query per kind of figure for all the lines (a page of the list, or every line for the
  // alerts), each reading only the rows of the lines' products.
  json skus = json::array();
  {
    std::set<std::string> seen;
    for (const auto& l : lines)
      if (seen.insert(l.sku).second) skus.push_back(l.sku);
  }
  // The distinct SKUs as JSON array text, expanded in SQL by json_each so that a single bound
  // parameter covers any number of products.
  const std::string sku_list = skus.dump();
  std::map<std::pair<std::string, std::string>, int64_t> outflow;
  if (lines.size() > kLinesForPeriodScan) {
    // Many lines (the alerts, the board, the dashboard): the period's records of the whole
    // enterprise from the time index cost less than looking up every product's records.
    outflow = ls::outflow_between(conn, ent, "", now_ms - 30 * kDayMs, std::numeric_limits<int64_t>::max());
  } else {
    auto st = conn.prepare(
        // Through the product index: the type index would read every outflow of the enterprise.
        "SELECT warehouse_id, sku_id, COALESCE(SUM(-change_qty), 0) FROM stock_records INDEXED BY stock_records_by_sku "
        "WHERE ent = ?1 AND sku_id IN "
        "(SELECT value FROM json_each(?2)) AND at_ms >= ?3 AND change_type IN (" + ls::sql_kinds(ls::kOutflowKinds) +
        ") AND change_qty < 0 GROUP BY warehouse_id, sku_id");
    // Bound in order: ?1 is the enterprise, ?2 the SKU array and ?3 the start of the 30-day
    // window. The sum turns negative outflow changes into positive units per warehouse and SKU.
    st.bind_all(ent, sku_list, now_ms - 30 * kDayMs);
    while (st.step()) outflow[{st.get_text(0), st.get_text(1)}] = st.get_int(2);
  }
  auto& e = app.engine();
  // Loads every document of a resource whose skuId is among the lines' SKUs, grouped by skuId and
  // kept in seq order, which the cycle choice below relies on.
  auto docs_of = [&](const engine::ResourceDef& d) {
    std::map<std::string, std::vector<json>> by_sku;
    auto st = conn.prepare("SELECT doc FROM " + d.table + " WHERE ent = ? AND " + d.column("skuId") +
                           " IN (SELECT value FROM json_each(?)) ORDER BY seq");
    st.bind_all(ent, sku_list);
    while (st.step()) {
      json doc = json::parse(st.get_text_view(0));
      by_sku[doc.value("skuId", "")].push_back(std::move(doc));
    }
    return by_sku;
  };
  // Lead time: the default supplier line's delivery cycle (which falls back to the supplier's own
  // lead time), else the first line's, else none.
  std::map<std::string, int64_t> lead_days;
  std::map<std::string, std::optional<json>> suppliers;
  // Each group holds at least one document, so front() is valid; when several relations are marked
  // default, the last in seq order wins.
  for (const auto& [sku, relations] : docs_of(e.def("supplier-sku"))) {
    const json* chosen = nullptr;
    for (const auto& r : relations)
      if (r.value("isDefault", false) == true) chosen = &r;
    if (!chosen) chosen = &relations.front();
    json days = chosen->value("deliveryCycleDays", json());
    if (days.is_null()) {
      std::string supplier = chosen->value("supplierId", "");
      auto it = suppliers.find(supplier);
      // Supplier documents are cached per id, a missing supplier included, so each one is loaded
      // at most once per call.
      if (it == suppliers.end()) it = suppliers.emplace(supplier, e.load(conn, e.def("supplier"), ent, supplier)).first;
      if (it->second) days = it->second->value("leadTimeDays", json());
    }
    // A non-numeric delivery cycle leaves the SKU without an entry, which means lead 0; a negative
    // one is raised to 0.
    if (days.is_number()) lead_days[sku] = std::max<int64_t>(0, days.get<int64_t>());
  }
  // Cycle: the stock cycle of this warehouse, else the product's cycle for all warehouses, else 30.
  auto cycles = docs_of(e.def("stock-cycle"));
  std::vector<Planning> out;
  out.reserve(lines.size());
  for (const auto& l : lines) {
    Planning p;
    auto o = outflow.find({l.warehouse, l.sku});
    p.outflow_30d = o == outflow.end() ? 0 : o->second;
    auto lead = lead_days.find(l.sku);
    p.lead_days = lead == lead_days.end() ? 0 : lead->second;
    p.cycle_days = 30;
    bool warehouse_cycle = false;
    // A cycle for this warehouse overrides any all-warehouse cycle whatever their order. Among
    // several cycles of the same kind the last in seq order wins, and documents for other
    // warehouses or without a numeric cycleDays are ignored.
    if (auto c = cycles.find(l.sku); c != cycles.end()) {
      for (const auto& cycle : c->second) {
        if (!cycle.contains("cycleDays") || !cycle["cycleDays"].is_number()) continue;
        std::string wh = cycle.value("warehouseId", "");
        if (wh == l.warehouse) {
          p.cycle_days = cycle["cycleDays"].get<int64_t>();
          warehouse_cycle = true;
        } else if (wh.empty() && !warehouse_cycle) {
          p.cycle_days = cycle["cycleDays"].get<int64_t>();
        }
      }
    }
    // Only the three inputs are kept from p; planned derives the safety stock and reorder point
    // from them.
    out.push_back(planned(p.outflow_30d, p.lead_days, p.cycle_days));
  }
  return out;
}

// Safety stock covers the lead time, and the reorder point covers lead time plus cycle, both in
// whole units of the 30-day outflow rate rounded up. Outflow 33, lead 10 and cycle 30 give a
// safety stock of (330 + 29) / 30 = 11 and a reorder point of (1320 + 29) / 30 = 44. Zero or
// negative products give 0.
Planning planned(int64_t outflow_30d, int64_t lead_days, int64_t cycle_days) {
  // Whole-unit ceilings in integer arithmetic: O ÷ 30 in floating point would round 33 × 10 ÷ 30 up to 12.
  auto ceil30 = [](int64_t units) { return units <= 0 ? 0 : (units + 29) / 30; };
  Planning p;
  p.outflow_30d = outflow_30d;
  p.lead_days = lead_days;
  p.cycle_days = cycle_days;
  p.safety_stock = ceil30(outflow_30d * lead_days);
  p.reorder_point = ceil30(outflow_30d * (lead_days + cycle_days));
  return p;
}

Planning planning_of(App& app, store::Connection& conn, const std::string& ent, const std::string& warehouse,
                     const std::string& sku, int64_t now_ms) {
  // One key yields exactly one Planning, so front() is valid.
  return plannings_of(app, conn, ent, {LineKey{warehouse, sku}}, now_ms).front();
}

// The target is the reorder point plus one cycle's outflow rounded up; stock available and coming
// is subtracted and the result floored at 0. With reorder point 44, outflow 33 and cycle 30, the
// target is 77, so 20 available with 10 coming suggests 47.
int64_t suggested_quantity(const Planning& p, int64_t available, int64_t coming) {
  int64_t want = p.reorder_point + (p.outflow_30d * p.cycle_days + 29) / 30;
  return std::max<int64_t>(0, want - available - coming);
}

}  // namespace inventory

namespace {

// Keys are in line order, which plannings_of preserves, so plans[i] belongs to lines[i].
std::vector<inventory::LineKey> keys_of(const std::vector<ls::DetailRow>& lines) {
  std::vector<inventory::LineKey> keys;
  keys.reserve(lines.size());
  for (const auto& d : lines) keys.push_back({d.line.warehouse_id, d.line.sku_id});
  return keys;
}

// One line of the current-stock list: its buckets, on-hand, planning figures and costs.
json detail_row(const ls::DetailRow& d, const inventory::Planning& plan) {
  ledger::Buckets b{};
  for (int i = 0; i < ledger::kBucketCount; ++i) b[size_t(i)] = d.line.q[size_t(i)];
  json row = {{"warehouseId", d.line.warehouse_id}, {"warehouseName", d.warehouse_name}, {"skuId", d.line.sku_id},
              {"skuCode", d.sku_code},          {"skuName", d.sku_name},             {"sellerSku", d.seller_sku}};
  for (int i = 0; i < ledger::kBucketCount; ++i) row[ledger::bucket_field(ledger::Bucket(i))] = b[size_t(i)];
  int64_t held = ledger::on_hand(b);
  row["onHand"] = held;
  row["safetyStock"] = plan.safety_stock;
  row["reorderPoint"] = plan.reorder_point;
  for (auto [key, v] : {std::pair{"purchaseUnitCost", &d.line.purchase_unit_cost}, std::pair{"unitFee", &d.line.unit_fee},
                        std::pair{"landedCost", &d.line.landed_cost}, std::pair{"unitCost", &d.line.unit_cost}})
    row[key] = json_cost(*v).value_or(json(nullptr));
  if (d.line.currency) row["landedCostCurrency"] = *d.line.currency;
  // Stock value applies the unit cost both to on-hand stock and to the inbound plus
  // transfer-in-transit buckets: unit cost 2.5, on hand 10, inbound 4 and in transit 2 give 25, 15
  // and 40.
  if (d.line.unit_cost) {
    double in_wh = *d.line.unit_cost * double(held);
    double in_transit = *d.line.unit_cost * double(at(b, ledger::Bucket::kInbound) + at(b, ledger::Bucket::kTransferInTransit));
    row["inWarehouseCost"] = in_wh;
    row["inTransitCost"] = in_transit;
    row["totalCost"] = in_wh + in_transit;
  } else {
    row["inWarehouseCost"] = nullptr;
    row["inTransitCost"] = nullptr;
    row["totalCost"] = nullptr;
  }
  return row;
}

// The download centre's stock export: every line of the current-stock list, in its order.
downloads::Table stock_export(App& app, store::Connection& conn, const std::string& ent, int64_t now_ms) {
  // Export columns: the row key read from detail_row paired with its header label, in column
  // order.
  static const std::vector<std::pair<const char*, const char*>> kColumns = {
      {"warehouseName", "仓库"},        {"skuCode", "SKU"},                {"skuName", "产品名称"},
      {"sellerSku", "平台 SKU"},        {"quantity", "可用"},              {"reservedQuantity", "锁定"},
      {"pendingQc", "待检"},            {"defective", "不良"},             {"transferInTransit", "调拨在途"},
      {"inboundQuantity", "采购在途"},  {"onHand", "在库"},                {"safetyStock", "安全库存"},
      {"reorderPoint", "补货点"},       {"unitCost", "单位成本"},          {"landedCostCurrency", "币种"},
      {"inWarehouseCost", "在库成本"},  {"inTransitCost", "在途成本"},     {"totalCost", "总成本"}};
  downloads::Table t;
  for (const auto& [key, label] : kColumns) t.headers.push_back(label);
  constexpr int kPage = 1000;
  int64_t total = 0;
  // Reads the list 1000 lines at a time, with planning figures per page. A page shorter than 1000
  // ends the loop, so a count that is an exact multiple of 1000 costs one extra, empty read.
  for (int page = 1;; ++page) {
    auto lines = ls::list_detail(conn, ent, "", "", page, kPage, total);
    auto plans = inventory::plannings_of(app, conn, ent, keys_of(lines), now_ms);
    for (size_t i = 0; i < lines.size(); ++i) {
      json row = detail_row(lines[i], plans[i]);
      std::vector<std::string> cells;
      for (const auto& [key, label] : kColumns) {
        const json& v = row.contains(key) ? row[key] : json(nullptr);
        // Null cells are written empty, text as it is, and numbers as their JSON text.
        cells.push_back(v.is_null() ? "" : v.is_string() ? v.get<std::string>() : v.dump());
      }
      t.rows.push_back(std::move(cells));
    }
    if (lines.size() < size_t(kPage)) break;
  }
  return t;
}

}  // namespace

// The route handlers capture the App by pointer, so the App must outlive its router.
void register_inventory(App& app) {
  App* a = &app;
  auto& r = app.router();

  // One POST route per single operation; each posts a one-line posting with the reason and the
  // writing user's operator name, and returns the records the ledger wrote.
  for (const char* kind : {"receive", "qc", "defective-to-available", "transfer-out", "transfer-in", "adjust", "cost"}) {
    std::string k = kind;
    r.add("POST", "/supply/inventory/" + k, Access::kUser, {perm::scope("inventory", "act"), operation_label(k)}, [a, k](Ctx& ctx) {
      const json& body = ctx.object_body();
      ledger::Posting posting;
      posting.lines.push_back(operation_line(k, body));
      posting.reason = text_or_refuse(body, "reason");
      auto s = engine::write_scope(ctx);
      posting.operator_name = ls::operator_name(s.conn, s.user);
      auto records = ledger::post(*a, s, posting);
      return Response::json_body({{"records", records}});
    });
  }

  // Filters and paging may come from the body or the query string; pages run 1..1000000, and the
  // page size defaults to 20 with a maximum of 500.
  r.add("POST", "/supply/warehouse/inventory-records/list", Access::kUser, {perm::scope("inventory", "read"), "查看库存流水"}, [a](Ctx& ctx) {
    const json& body = ctx.body();
    ls::RecordFilter f;
    f.warehouse_id = list_text(body, ctx.req, "warehouseId");
    f.sku_id = list_text(body, ctx.req, "skuId");
    f.change_type = list_text(body, ctx.req, "changeType");
    f.search = list_text(body, ctx.req, "search");
    f.page = list_int(body, ctx.req, "page", 1, 1000000);
    f.page_size = list_int(body, ctx.req, "pageSize", 20, 500);
    int64_t total = 0;
    auto& conn = ctx.conn();
    json rows = json::array();
    for (const auto& rec : ls::list_records(conn, ctx.ent(), f, total)) rows.push_back(record_json(*a, conn, ctx.ent(), rec));
    return Response::json_body({{"rows", rows}, {"total", total}});
  });

  // Daily opening, in, out and closing on-hand figures per line, rebuilt from the ledger history
  // on each request.
  r.add("POST", "/supply/warehouse/inventory-records/day-list", Access::kUser, {perm::scope("inventory", "read"), "查看每日库存"}, [](Ctx& ctx) {
    const json& body = ctx.body();
    std::string warehouse = list_text(body, ctx.req, "warehouseId");
    int page_size = list_int(body, ctx.req, "pageSize", 200, 1000);
    int64_t now = ctx.now_ms();
    int64_t today = now / kDayMs;
    auto day_of = [&](const char* key, int64_t fallback) {
      std::string t = list_text(body, ctx.req, key);
      if (t.empty()) return fallback;
      auto ms = t.size() == 10 ? parse_iso(t + "T00:00:00Z") : std::nullopt;
      if (!ms) fail(400, std::string(key) + " 应为 YYYY-MM-DD 日期");
      return *ms / kDayMs;
    };
    // The end day is capped at today, and the start defaults to 14 days before it, giving 15 days;
    // both dates take YYYY-MM-DD and are read as UTC midnight.
    int64_t to = std::min(day_of("toDate", today), today);
    int64_t from = day_of("fromDate", to - 14);
    auto& conn = ctx.conn();
    // Per line: walk its history day by day; a day's in/out are the units entering and leaving
    // on hand, and each day opens with the previous day's close.
    struct Acc {
      int64_t first_day = 0, last_day = 0, closing = 0;
      std::map<int64_t, std::pair<int64_t, int64_t>> moves;  // day -> in, out
    };
    std::map<ledger::LineKey, Acc> lines;
    // History runs to the last millisecond of the end day; the first record seen for a line sets
    // the day its rows begin.
    for (const auto& h : ls::history_until(conn, ctx.ent(), warehouse, (to + 1) * kDayMs - 1)) {
      ledger::LineKey key{h.warehouse_id, h.sku_id};
      int64_t day = h.at_ms / kDayMs;
      auto [it, fresh] = lines.try_emplace(key);
      if (fresh) it->second.first_day = day;
      ledger::Buckets before{}, after{};
      for (int i = 0; i < ledger::kBucketCount; ++i) {
        before[size_t(i)] = h.before[size_t(i)];
        after[size_t(i)] = h.after[size_t(i)];
      }
      // Only the change in on-hand counts, so moves between buckets that leave on-hand unchanged
      // add nothing to in or out.
      int64_t d = ledger::on_hand(after) - ledger::on_hand(before);
      auto& m = it->second.moves[day];
      if (d > 0) m.first += d;
      else m.second -= d;
    }
    std::vector<json> rows;
    for (auto& [key, acc] : lines) {
      auto line = ls::load_line(conn, ctx.ent(), key.warehouse_id, key.sku_id);
      // -1 marks a line with no current unit cost, which then gets no inventoryValue; the value
      // applies today's unit cost to every past day.
      double unit_cost = line && line->unit_cost ? *line->unit_cost : -1;
      int64_t closing = 0;
      // Days are walked from the line's first record so that the opening count at from includes
      // earlier moves; days before from are computed but not emitted. A line with +10 on one day
      // and -3 the next closes at 10, then opens at 10 and closes at 7.
      for (int64_t day = acc.first_day; day <= to; ++day) {
        int64_t opening = closing;
        auto it = acc.moves.find(day);
        int64_t in = it == acc.moves.end() ? 0 : it->second.first;
        int64_t out = it == acc.moves.end() ? 0 : it->second.second;
        closing = opening + in - out;
        if (day < from) continue;
        std::string date = format_iso_utc(day * kDayMs).substr(0, 10);
        json row = {{"id", key.warehouse_id + ":" + key.sku_id + ":" + date},
                    {"snapshotDate", date},
                    {"skuId", key.sku_id},
                    {"warehouseId", key.warehouse_id},
                    {"openingQty", opening},
                    {"inQty", in},
                    {"outQty", out},
                    {"closingQty", closing}};
        if (unit_cost >= 0) row["inventoryValue"] = double(closing) * unit_cost;
        rows.push_back(std::move(row));
      }
    }
    // Newest date first; the stable sort keeps lines of the same date in the order they were
    // built.
    std::stable_sort(rows.begin(), rows.end(), [](const json& x, const json& y) {
      return x["snapshotDate"].get<std::string>() > y["snapshotDate"].get<std::string>();
    });
    // Only the first page_size rows are returned, and total counts those returned rows.
    if (rows.size() > size_t(page_size)) rows.resize(size_t(page_size));
    return Response::json_body({{"rows", rows}, {"total", rows.size()}});
  });

  // Per-warehouse buckets of one product, with 404 when the product does not exist; available is
  // bucket 0, while quantity and onHand both carry the on-hand total.
  r.add("GET", "/supply/warehouse/inventory/by-sku/:skuId", Access::kUser, {perm::scope("inventory", "read"), "查看产品库存"}, [a](Ctx& ctx) {
    const std::string& sku = ctx.param("skuId");
    auto& conn = ctx.conn();
    if (!ledger::find_product(*a, conn, ctx.ent(), sku)) fail(404, "产品不存在");
    json by = json::array();
    for (const auto& line : ls::lines_of_sku(conn, ctx.ent(), sku)) {
      ledger::Buckets b{};
      for (int i = 0; i < ledger::kBucketCount; ++i) b[size_t(i)] = line.q[size_t(i)];
      json row = {{"warehouseId", line.warehouse_id},
                  {"warehouseName", name_of(*a, conn, "warehouse", ctx.ent(), line.warehouse_id, "name")}};
      for (int i = 0; i < ledger::kBucketCount; ++i) row[ledger::bucket_field(ledger::Bucket(i))] = b[size_t(i)];
      row["quantity"] = ledger::on_hand(b);  // on hand here: the page subtracts the reserved units itself
      row["available"] = b[0];
      row["onHand"] = ledger::on_hand(b);
      by.push_back(std::move(row));
    }
    return Response::json_body({{"skuId", sku}, {"byWarehouse", by}});
  });

  // Alerts and restock hints are computed on request from the lines and their planning figures.
  r.add("GET", "/supply/inventory/alerts", Access::kUser, {perm::scope("inventory", "read"), "查看库存预警"}, [a](Ctx& ctx) {
    // All lines are read in one page of size 2^30, so plannings_of takes its period-scan path once
    // there are more than 400 of them.
    auto& conn = ctx.conn();
    int64_t total = 0;
    json data = json::array();
    // Alerts are not stored: each one carries status pending and the request's time as createdAt.
    std::string created = format_iso_utc(ctx.now_ms());
    auto lines = ls::list_detail(conn, ctx.ent(), "", "", 1, 1 << 30, total);
    auto plans = inventory::plannings_of(*a, conn, ctx.ent(), keys_of(lines), ctx.now_ms());
    for (size_t i = 0; i < lines.size(); ++i) {
      const auto& d = lines[i];
      const auto& plan = plans[i];
      int64_t available = d.line.q[0];
      // A line alerts when it has a positive reorder point and available stock at or below it;
      // zero available makes it out_of_stock, and anything else low_stock.
      if (plan.reorder_point <= 0 || available > plan.reorder_point) continue;
      data.push_back({{"id", d.line.warehouse_id + ":" + d.line.sku_id},
                      {"sku", d.sku_code},
                      {"skuId", d.line.sku_id},
                      {"warehouseId", d.line.warehouse_id},
                      {"warehouseName", d.warehouse_name},
                      {"alertType", available == 0 ? "out_of_stock" : "low_stock"},
                      {"currentStock", available},
                      {"threshold", plan.reorder_point},
                      {"suggestedQty", inventory::suggested_quantity(plan, available, d.line.q[5] + d.line.q[4])},
                      {"status", "pending"},
                      {"createdAt", created}});
    }
    return Response::json_body({{"data", data}});
  });

  r.add("GET", "/supply/inventory/restock", Access::kUser, {perm::scope("inventory", "read"), "查看补货建议"}, [a](Ctx& ctx) {
    auto& conn = ctx.conn();
    int64_t total = 0;
    struct Hint {
      std::string sku;
      int64_t current = 0, threshold = 0, suggested = 0;
    };
    // Hints are summed per product across warehouses and listed in order of first appearance.
    std::map<std::string, Hint> by_product;
    std::vector<std::string> order;
    auto lines = ls::list_detail(conn, ctx.ent(), "", "", 1, 1 << 30, total);
    auto plans = inventory::plannings_of(*a, conn, ctx.ent(), keys_of(lines), ctx.now_ms());
    for (size_t i = 0; i < lines.size(); ++i) {
      const auto& d = lines[i];
      const auto& plan = plans[i];
      auto [it, fresh] = by_product.try_emplace(d.line.sku_id);
      if (fresh) order.push_back(d.line.sku_id);
      it->second.sku = d.sku_code;
      it->second.current += d.line.q[0];
      it->second.threshold += plan.reorder_point;
      // Each line's suggestion is floored at 0 before summing, so a surplus in one warehouse does
      // not cancel a shortage in another.
      it->second.suggested += inventory::suggested_quantity(plan, d.line.q[0], d.line.q[5] + d.line.q[4]);
    }
    json data = json::array();
    for (const auto& id : order) {
      const Hint& h = by_product[id];
      // Products needing nothing are dropped; urgency is high only when no warehouse has any
      // available stock.
      if (h.suggested <= 0) continue;
      data.push_back({{"sku", h.sku}, {"skuId", id}, {"currentStock", h.current}, {"threshold", h.threshold},
                      {"suggestedQty", h.suggested}, {"urgency", h.current == 0 ? "high" : "medium"}});
    }
    return Response::json_body({{"data", data}});
  });

  // Local stock per product beside the FBA and outside-warehouse figures. Outside stock counts only
  // from remote warehouses bound to a local one; a product held only outside gets a row of its own.
  r.add("GET", "/supply/inventory/compare", Access::kUser, {perm::scope("inventory", "read"), "查看库存对比"}, [a](Ctx& ctx) {
    auto& conn = ctx.conn();
    int64_t total = 0;
    std::map<std::string, json> rows;
    std::vector<std::string> order;
    json summary = {{"localOnHand", 0}, {"localAvailable", 0}, {"localInTransit", 0},
                    {"fbaFulfillable", 0}, {"fbaInbound", 0}, {"thirdpartyWarehouseCount", 0}};
    // Locality is cached per warehouse id: a warehouse counts as local unless its document says
    // warehouseType fba, and a warehouse without a document counts as local.
    std::map<std::string, bool> local;
    for (const auto& d : ls::list_detail(conn, ctx.ent(), "", "", 1, 1 << 30, total)) {
      auto lw = local.find(d.line.warehouse_id);
      if (lw == local.end()) {
        auto wh = a->engine().load(conn, a->engine().def("warehouse"), ctx.ent(), d.line.warehouse_id);
        lw = local.emplace(d.line.warehouse_id, !wh || wh->value("warehouseType", "") != "fba").first;
      }
      if (!lw->second) continue;
      auto [it, fresh] = rows.try_emplace(d.line.sku_id);
      if (fresh) {
        order.push_back(d.line.sku_id);
        it->second = {{"skuId", d.line.sku_id}, {"skuCode", d.sku_code}, {"sellerSku", d.seller_sku}, {"skuName", d.sku_name},
                      {"localAvailable", 0}, {"localTransferInTransit", 0}, {"localInbound", 0}, {"localPendingQc", 0},
                      {"localDefective", 0}, {"localOnHand", 0}, {"fbaFulfillable", 0}, {"fbaReserved", 0},
                      {"fbaUnfulfillable", 0}, {"fbaInbound", 0}};
      }
      ledger::Buckets b{};
      for (int i = 0; i < ledger::kBucketCount; ++i) b[size_t(i)] = d.line.q[size_t(i)];
      json& row = it->second;
      // Adds v to an integer field already present in the object.
      auto add = [](json& j, const char* k, int64_t v) { j[k] = j[k].get<int64_t>() + v; };
      add(row, "localAvailable", b[0]);
      add(row, "localTransferInTransit", at(b, ledger::Bucket::kTransferInTransit));
      add(row, "localInbound", at(b, ledger::Bucket::kInbound));
      add(row, "localPendingQc", at(b, ledger::Bucket::kPendingQc));
      add(row, "localDefective", at(b, ledger::Bucket::kDefective));
      add(row, "localOnHand", ledger::on_hand(b));
      add(summary, "localOnHand", ledger::on_hand(b));
      add(summary, "localAvailable", b[0]);
      add(summary, "localInTransit", at(b, ledger::Bucket::kTransferInTransit) + at(b, ledger::Bucket::kInbound));
    }
    auto outside = thirdparty::compare_feed(*a, conn, ctx.ent());
    summary["thirdpartyWarehouseCount"] = int64_t(outside.warehouses.size());
    json out_rows = json::array();
    std::set<std::string> covered;
    // Outside figures are matched by SKU code, not SKU id; each matched code is recorded so that
    // the loop below adds only products held solely outside.
    auto with_outside = [&](json row) {
      std::string code = row.value("skuCode", "");
      auto it = outside.by_sku.find(code);
      row["thirdpartyQuantity"] = it == outside.by_sku.end() ? 0 : it->second.quantity;
      row["thirdpartyAvailable"] = it == outside.by_sku.end() ? 0 : it->second.available;
      covered.insert(code);
      return row;
    };
    for (const auto& id : order) out_rows.push_back(with_outside(rows[id]));
    // Outside-only rows start with zero local figures and get their id, seller SKU and name when a
    // material with that code exists.
    for (const auto& [code, sum] : outside.by_sku) {
      if (covered.count(code)) continue;
      json row = {{"skuCode", code}, {"localAvailable", 0}, {"localTransferInTransit", 0}, {"localInbound", 0},
                  {"localPendingQc", 0}, {"localDefective", 0}, {"localOnHand", 0}, {"fbaFulfillable", 0},
                  {"fbaReserved", 0}, {"fbaUnfulfillable", 0}, {"fbaInbound", 0}};
      if (auto m = catalogue::material_by_sku(*a, conn, ctx.ent(), code)) {
        row["skuId"] = (*m)["id"];
        row["sellerSku"] = m->value("sellerSku", "");
        row["skuName"] = m->value("skuName", "");
      }
      out_rows.push_back(with_outside(std::move(row)));
    }
    return Response::json_body({{"summary", summary}, {"rows", out_rows}, {"thirdpartyWarehouses", outside.warehouses}});
  });

  // A job that inventory_reports recognises gets its report; any other job falls back to the
  // current-stock export.
  app.downloads().register_exporter("inventory", [a](store::Connection& conn, const std::string& ent, const json& job) {
    if (auto report = inventory_reports::export_table(*a, conn, ent, a->now_ms(), job)) return *report;
    return stock_export(*a, conn, ent, a->now_ms());
  });

  // Reads only the query string, hence the empty object passed to list_int. The page size defaults
  // to 50 with a maximum of 500, and sizes above 400 send plannings_of to its period scan.
  r.add("GET", "/supply/inventory/detail", Access::kUser, {perm::scope("inventory", "read"), "查看当前库存"}, [a](Ctx& ctx) {
    std::string warehouse = trim(ctx.req.query_value("warehouseId").value_or(""));
    std::string keyword = trim(ctx.req.query_value("keyword").value_or(""));
    const json empty = json::object();
    int page = list_int(empty, ctx.req, "page", 1, 1000000);
    int page_size = list_int(empty, ctx.req, "pageSize", 50, 500);
    auto& conn = ctx.conn();
    int64_t total = 0;
    json data = json::array();
    auto lines = ls::list_detail(conn, ctx.ent(), warehouse, keyword, page, page_size, total);
    auto plans = inventory::plannings_of(*a, conn, ctx.ent(), keys_of(lines), ctx.now_ms());
    for (size_t i = 0; i < lines.size(); ++i) data.push_back(detail_row(lines[i], plans[i]));
    return Response::json_body({{"data", data}, {"total", total}});
  });
}

}  // namespace corvex::resources
