// FBA inbound: plans with their shipments, boxes and items; the spreading of a shipment's freight,
// duties and sundries evenly over its units, written back as each SKU's landed cost; the shipment
// dashboard; and the records of the further Amazon programmes (removals, AWD, VC, STA).
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "auth/permissions.hpp"
#include "common/clock.hpp"
#include "common/text.hpp"
#include "http/app.hpp"
#include "resources/catalogue.hpp"
#include "resources/freight_rules.hpp"
#include "resources/landed_cost.hpp"
#include "resources/register.hpp"
#include "resources/transport_rules.hpp"
#include "store/ledger_store.hpp"

namespace corvex::resources {

namespace {

using catalogue::all_docs;
using catalogue::docs_where;
using engine::FieldType;
using engine::Scope;
using http::Access;
using http::Ctx;
using http::fail;
using http::json;
using http::Response;

// The allowed values for planStatus and shipStatus. New records default to "draft" and "planning"
// respectively.
const std::vector<std::string> kPlanStatuses = {"draft", "submitted", "shipped", "delivered", "closed", "cancelled"};
const std::vector<std::string> kShipStatuses = {"planning", "ready", "in_transit", "shipped", "delivered", "cancelled"};

// The dashboard treats both statuses as moving goods.
bool in_transit(const std::string& status) { return status == "in_transit" || status == "shipped"; }

// Registers the plan resource with its own GET /:id route, which returns the plan with all its
// shipments under "shipments".
void register_plans(App& app) {
  App* a = &app;
  engine::ResourceDef d("fba-plan", "/supply/fba-inbound/plans", "头程计划");
  d.scope_area("ship")
      .field("planName", FieldType::kText, engine::kRequired | engine::kSearch | engine::kSort)
      .field("planStatus", FieldType::kText, engine::kFilter).one_of(kPlanStatuses).default_value("draft")
      .filter("status", "planStatus", engine::FilterOp::kEq)
      .field("destinationWarehouseCode", FieldType::kText).max_length(64)
      .field("amazonPlanId", FieldType::kText).max_length(128)
      .field("notes")
      .max_page_size(5000)
      .before_save([](Scope&, json& doc, const json*) {
        for (const char* k : {"destinationWarehouseCode", "amazonPlanId", "notes"}) trim_json_text(doc, k);
        trim_json_text(doc, "planName");
        // The name is checked after trimming, so a name of only spaces is refused.
        if (text_of(doc, "planName").empty()) fail(400, "请输入计划名");
      })
      .route("GET", "/:id", "read", [a](Ctx& ctx) {
        auto& e = a->engine();
        auto plan = e.load(ctx.conn(), e.def("fba-plan"), ctx.ent(), ctx.param("id"));
        if (!plan) fail(404, "头程计划不存在");
        json shipments = json::array();
        for (auto& s : docs_where(ctx.conn(), e.def("fba-shipment"), ctx.ent(), "planId", ctx.param("id"))) shipments.push_back(std::move(s));
        (*plan)["shipments"] = shipments;
        return Response::json_body(*plan);
      });
  app.engine().add(std::move(d));
}

// Gathers a shipment's box and item records. units is the sum of the items' quantities.
struct Contents {
  json boxes = json::array(), items = json::array();
  int64_t units = 0;
};

// Items without a quantity add 0 to units.
Contents contents_of(App& app, store::Connection& conn, const std::string& ent, const std::string& shipment) {
  auto& e = app.engine();
  Contents c;
  for (auto& b : docs_where(conn, e.def("fba-box"), ent, "shipmentId", shipment)) c.boxes.push_back(std::move(b));
  for (auto& i : docs_where(conn, e.def("fba-item"), ent, "shipmentId", shipment)) {
    c.units += i.value("quantity", int64_t(0));
    c.items.push_back(std::move(i));
  }
  return c;
}

// Registers three resources: shipments, their boxes, and their items. Box and item records point
// at a shipment through shipmentId.
void register_shipments(App& app) {
  App* a = &app;
  engine::ResourceDef d("fba-shipment", "/supply/fba-inbound/shipments", "FBA 货件");
  d.scope_area("ship")
      .field("planId", FieldType::kText, engine::kRequired | engine::kFilter).refers_to("fba-plan")
      .field("shipmentName", FieldType::kText, engine::kRequired | engine::kSearch | engine::kSort)
      .field("warehouseId", FieldType::kText, engine::kFilter).refers_to("warehouse")
      .field("carrierId", FieldType::kText).refers_to("carrier")
      .field("shipStatus", FieldType::kText, engine::kFilter).one_of(kShipStatuses).default_value("planning")
      .field("amazonShipmentId", FieldType::kText).max_length(64)
      .field("trackingNumber", FieldType::kText).max_length(128)
      .field("shipMethod", FieldType::kText).max_length(64)
      .field("shippedAt", FieldType::kTimestamp)
      .field("expectedArrival", FieldType::kDate)
      .field("actualArrival", FieldType::kDate)
      .field("notes")
      .field("totalCost", FieldType::kMoney, engine::kReadOnly)
      .field("costCurrency", FieldType::kText, engine::kReadOnly)
      .max_page_size(5000)
      .before_save([](Scope&, json& doc, const json* before) {
        for (const char* k : {"amazonShipmentId", "trackingNumber", "shipMethod", "notes", "warehouseId", "carrierId"})
          trim_json_text(doc, k);
        trim_json_text(doc, "shipmentName");
        if (text_of(doc, "shipmentName").empty()) fail(400, "请填写运单名");
        // before is null only on creation, so new shipments start at totalCost 0. totalCost and
        // costCurrency are read-only and are afterwards changed by allocate_cost.
        if (!before) doc["totalCost"] = 0;
      })
      .route("GET", "/:id", "read", [a](Ctx& ctx) {
        auto& e = a->engine();
        auto doc = e.load(ctx.conn(), e.def("fba-shipment"), ctx.ent(), ctx.param("id"));
        if (!doc) fail(404, "FBA 货件不存在");
        Contents c = contents_of(*a, ctx.conn(), ctx.ent(), ctx.param("id"));
        (*doc)["boxes"] = c.boxes;
        (*doc)["items"] = c.items;
        (*doc)["totalBoxCount"] = c.boxes.size();
        (*doc)["totalQuantity"] = c.units;
        return Response::json_body(*doc);
      });
  app.engine().add(std::move(d));

  engine::ResourceDef box("fba-box", "/supply/fba-inbound/boxes", "FBA 箱子");
  box.scope_area("ship")
      .field("shipmentId", FieldType::kText, engine::kRequired | engine::kFilter).refers_to("fba-shipment")
      .field("boxNo", FieldType::kText).max_length(64)
      .field("weightKg", FieldType::kNumber).range(0, 1e6)
      .field("lengthCm", FieldType::kNumber).range(0, 1e5)
      .field("widthCm", FieldType::kNumber).range(0, 1e5)
      .field("heightCm", FieldType::kNumber).range(0, 1e5)
      .field("remark")
      .max_page_size(5000)
      .before_save([](Scope&, json& doc, const json*) {
        trim_json_text(doc, "boxNo");
        trim_json_text(doc, "remark");
      });
  app.engine().add(std::move(box));

  engine::ResourceDef item("fba-item", "/supply/fba-inbound/items", "FBA 货件明细");
  item.scope_area("ship")
      .field("shipmentId", FieldType::kText, engine::kRequired | engine::kFilter).refers_to("fba-shipment")
      .field("skuId", FieldType::kText, engine::kRequired | engine::kFilter).refers_to("material")
      .field("boxId", FieldType::kText, engine::kFilter).refers_to("fba-box")
      .field("quantity", FieldType::kInteger, engine::kRequired).range(1, 1e9)
      .field("fnsku", FieldType::kText).max_length(64)
      .field("remark")
      .max_page_size(5000)
      .before_save([a](Scope& s, json& doc, const json*) {
        trim_json_text(doc, "fnsku");
        // The range check allows 1 to 1e9. This line also refuses non-integer numbers such as 2.5.
        if (doc.contains("quantity") && !doc["quantity"].is_number_integer()) fail(400, "数量须为不小于 1 的整数");
        std::string box_id = text_of(doc, "boxId");
        // When a box is given and loads, it must belong to the item's own shipment, or the save
        // fails with 400.
        if (!box_id.empty())
          if (auto b = a->engine().load(s.conn, a->engine().def("fba-box"), s.ent, box_id);
              b && text_of(*b, "shipmentId") != text_of(doc, "shipmentId"))
            fail(400, "箱子不属于该货件");
        // skuCode is copied from the referenced material each time the item is saved. If that
        // record has none, it is stored as "".
        if (auto p = a->engine().load(s.conn, a->engine().def("material"), s.ent, text_of(doc, "skuId")))
          doc["skuCode"] = p->value("skuCode", "");
      });
  app.engine().add(std::move(item));
}

// A cost of the allocation request: absent, null or "" is 0; anything but a number ≥ 0 is refused.
double cost_of(const json& body, const char* key, const char* label) {
  // For example, null gives 0, "  " gives 0, and "12" fails because it is a string. -1 or 2e12
  // fails the range check, and 12.345 is passed through round_money.
  if (!body.contains(key) || body[key].is_null()) return 0;
  if (body[key].is_string() && trim(body[key].get<std::string>()).empty()) return 0;
  if (!body[key].is_number()) fail(400, std::string(label) + "须为数字");
  double v = body[key].get<double>();
  if (!std::isfinite(v) || v < 0 || v > 1e12) fail(400, std::string(label) + "须为不小于 0 的数字");
  return round_money(v);
}

// Allocates a shipment's freight, duties and sundries. The costs are validated, added to the
// shipment's running total, spread evenly over all its units, written back per SKU through
// landed::write, and an allocation record is inserted.
Response allocate_cost(App& app, Ctx& ctx) {
  auto& e = app.engine();
  const json& body = ctx.object_body();
  std::string id = text_of(body, "shipmentId");
  if (id.empty()) fail(400, "请填写货件 ID");
  Scope s = engine::write_scope(ctx);
  const auto& shipments = e.def("fba-shipment");
  auto shipment = e.load(s.conn, shipments, s.ent, id);
  if (!shipment) fail(404, "FBA 货件不存在: " + id);
  double freight = cost_of(body, "freight", "运费"), customs = cost_of(body, "customs", "关税"), misc = cost_of(body, "misc", "杂费");
  // Currency defaults to CNY. A given value is trimmed and upper-cased, falls back to CNY when
  // blank, and must appear in transport::currencies. Otherwise the request fails listing the
  // accepted codes.
  std::string currency = "CNY";
  if (body.contains("currency") && !body["currency"].is_null()) {
    currency = body["currency"].is_string() ? ascii_lower(trim(body["currency"].get<std::string>())) : "?";
    std::transform(currency.begin(), currency.end(), currency.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    if (currency.empty()) currency = "CNY";
    const auto& known = transport::currencies();
    if (std::find(known.begin(), known.end(), currency) == known.end()) fail(400, "币种须为 " + [&] {
      std::string t;
      for (const auto& c : known) t += (t.empty() ? "" : "、") + c;
      return t;
    }());
  }
  double sum = round_money(freight + customs + misc);
  // At least one of the three costs must be positive.
  if (sum <= 0) fail(400, "运费、关税和杂费不能都为 0");
  std::string held = text_of(*shipment, "costCurrency");
  // Once a shipment holds cost in one currency, every later allocation must use that same
  // currency, or the request fails with 409.
  if (!held.empty() && held != currency) fail(409, "货件的头程成本以 " + held + " 计，不能再按 " + currency + " 分摊");

  Contents c = contents_of(app, s.conn, s.ent, id);
  // A shipment without item units cannot be spread over, so the request fails with 409.
  if (c.units <= 0) fail(409, "货件 " + text_of(*shipment, "shipmentName") + " 没有明细件数，无法分摊");
  std::map<std::string, int64_t> units_by_sku;
  // Units are summed per SKU across items. An item without skuId is grouped under "".
  for (const auto& it : c.items) units_by_sku[it.value("skuId", "")] += it.value("quantity", int64_t(0));

  // The running total includes earlier allocations. For example, 100 already held plus 50 now
  // gives 150, and the unit cost is derived from 150 over all the shipment's units.
  double total = round_money(shipment->value("totalCost", 0.0) + sum);
  double unit = *freight::even_unit_cost(total, c.units);
  std::vector<landed::UnitCost> costs;
  // Every SKU receives the same unit cost.
  for (const auto& [sku, units] : units_by_sku) costs.push_back({sku, unit});
  auto written = landed::write(app, s, text_of(*shipment, "warehouseId"), currency, text_of(*shipment, "shipmentName"), costs);
  // Each SKU's share: its units times the unit cost (what the units carry, not rounded again).
  json shares = json::array();
  // Each SKU's amount is units × unit, rounded once. writtenBack tells whether landed::write
  // reported that SKU.
  for (const auto& [sku, units] : units_by_sku)
    shares.push_back({{"skuId", sku},
                      {"skuCode", catalogue::name_of(app, s.conn, "material", s.ent, sku, "skuCode")},
                      {"units", units},
                      {"amount", round_money(unit * double(units))},
                      {"writtenBack", written.count(sku) > 0}});

  (*shipment)["totalCost"] = total;
  (*shipment)["costCurrency"] = currency;
  // The shipment's new total and currency are saved in the same write scope as the landed costs.
  e.save(s, shipments, *shipment);

  // totalCost here is this allocation's own sum, while shipmentTotalCost is the cumulative figure.
  json record = {{"shipmentId", id},
                 {"shipmentName", text_of(*shipment, "shipmentName")},
                 {"totalCost", sum},
                 {"freight", freight},
                 {"customs", customs},
                 {"misc", misc},
                 {"currency", currency},
                 {"unitCost", unit},
                 {"shipmentTotalCost", total},
                 {"allocatedItems", units_by_sku.size()},
                 {"allocatedUnits", c.units},
                 {"items", shares},
                 {"allocatedBy", store::ledger::operator_name(s.conn, s.user)},
                 {"allocatedAt", format_iso_utc(s.now)}};
  // The record is inserted here. The resource's own edit and delete hooks always fail with 409.
  return Response::json_body(e.insert(s, e.def("fba-allocation"), record), 201);
}

void register_allocations(App& app) {
  App* a = &app;
  engine::ResourceDef d("fba-allocation", "/supply/fba-inbound/allocations", "头程分摊记录");
  d.scope_area("ship")
      .field("shipmentId", FieldType::kText, engine::kFilter)
      .field("totalCost", FieldType::kMoney)
      .field("allocatedAt", FieldType::kTimestamp, engine::kSort)
      .max_page_size(5000)
      .before_save([](Scope&, json&, const json*) { fail(409, "分摊记录由分摊操作写入，不能直接修改"); })
      .before_delete([](Scope&, const json&) { fail(409, "分摊记录不能删除"); });
  app.engine().add(std::move(d));
  // Allocation is a separate route that needs the ship area's act scope.
  app.router().add("POST", "/supply/fba-inbound/allocate-cost", Access::kUser, {perm::scope("ship", "act"), "头程成本分摊"},
                   [a](Ctx& ctx) { return allocate_cost(*a, ctx); });
}

// Builds the shipment dashboard. It counts plans and shipments per status, totals boxes and units
// per shipment, lists shipments in transit, and adds up totalCost across allocation records.
Response dashboard(App& app, Ctx& ctx) {
  auto& e = app.engine();
  auto& conn = ctx.conn();
  json plan_by = json::object(), ship_by = json::object();
  auto plans = all_docs(conn, e.def("fba-plan"), ctx.ent());
  for (const auto& p : plans) {
    std::string st = p.value("planStatus", "draft");
    // value(st, 0) starts each new status at zero before adding one.
    plan_by[st] = plan_by.value(st, 0) + 1;
  }
  std::map<std::string, int64_t> boxes, units;
  // Boxes and units are indexed by shipmentId first, so each shipment is looked up rather than
  // queried.
  for (const auto& b : all_docs(conn, e.def("fba-box"), ctx.ent())) boxes[b.value("shipmentId", "")] += 1;
  for (const auto& i : all_docs(conn, e.def("fba-item"), ctx.ent())) units[i.value("shipmentId", "")] += i.value("quantity", int64_t(0));
  int64_t in_transit_count = 0, delivered = 0, total_boxes = 0, total_units = 0;
  json moving = json::array();
  auto shipments = all_docs(conn, e.def("fba-shipment"), ctx.ent());
  for (const auto& s : shipments) {
    std::string st = s.value("shipStatus", "planning"), id = s.value("id", "");
    ship_by[st] = ship_by.value(st, 0) + 1;
    // operator[] yields 0 for a shipment that has no boxes or items.
    total_boxes += boxes[id];
    total_units += units[id];
    if (st == "delivered") ++delivered;
    if (!in_transit(st)) continue;
    ++in_transit_count;
    json row = {{"id", id}, {"totalBoxCount", boxes[id]}, {"totalQuantity", units[id]}};
    for (const char* k : {"shipmentName", "amazonShipmentId", "trackingNumber", "shipStatus", "shipMethod", "shippedAt", "expectedArrival"})
      row[k] = s.contains(k) ? s[k] : json(nullptr);
    moving.push_back(std::move(row));
  }
  double cost = 0;
  for (const auto& r : all_docs(conn, e.def("fba-allocation"), ctx.ent())) cost += r.value("totalCost", 0.0);
  json summary = {{"planTotal", plans.size()},     {"shipmentTotal", shipments.size()}, {"inTransitCount", in_transit_count},
                  {"deliveredCount", delivered},   {"totalBoxes", total_boxes},         {"totalQuantity", total_units},
                  {"totalCost", round_money(cost)}, {"planByStatus", plan_by},          {"shipmentByStatus", ship_by}};
  return Response::json_body({{"summary", summary}, {"inTransit", moving}});
}

// The further programmes: one resource per tab, each created from its first field.
void register_extended(App& app) {
  // One programme tab: its key, label, required first field and that field's label for the error
  // message.
  struct Tab {
    const char* key;
    const char* label;
    const char* first;
    const char* first_label;
  };
  // Each tab becomes resource "fba-ext-<key>" under /supply/fba-extended/<key>.
  for (const Tab& t : {Tab{"removals", "移除入库单", "orderNo", "单号"}, Tab{"awd", "AWD 货件", "shipmentNo", "货件号"},
                       Tab{"vc", "VC 货件", "orderNo", "订单号"}, Tab{"sta", "STA 任务", "title", "标题"}}) {
    engine::ResourceDef d(std::string("fba-ext-") + t.key, std::string("/supply/fba-extended/") + t.key, t.label);
    d.scope_area("ship")
        .field(t.first, FieldType::kText, engine::kRequired | engine::kSearch | engine::kSort)
        .field("status", FieldType::kText, engine::kFilter).max_length(32).default_value("pending")
        .field("remark")
        .max_page_size(5000);
    const std::string key = t.key;
    // Each key adds its own extra fields to the common ones.
    if (key == "removals")
      d.field("skuCode", FieldType::kText, engine::kFilter).field("fnsku").max_length(64).field("quantity", FieldType::kInteger).range(0, 1e9)
          .field("requestedAt", FieldType::kTimestamp);
    if (key == "awd")
      d.field("warehouseCode").max_length(64).field("totalUnits", FieldType::kInteger).range(0, 1e9)
          .field("totalBoxes", FieldType::kInteger).range(0, 1e9);
    if (key == "vc")
      d.field("vendorCode").max_length(64).field("poNo").max_length(64).field("totalUnits", FieldType::kInteger).range(0, 1e9);
    if (key == "sta")
      d.field("taskType").max_length(64).default_value("transfer").field("dueAt", FieldType::kDate).field("notes");
    const std::string first = t.first, message = std::string("请填写") + t.first_label;
    // The hook captures copies of first, message and key, because t and the strings do not outlive
    // the loop iteration.
    d.before_save([first, message, key](Scope& s, json& doc, const json* before) {
      for (const char* k : {"skuCode", "fnsku", "warehouseCode", "vendorCode", "poNo", "taskType", "notes", "remark", "status"})
        trim_json_text(doc, k);
      trim_json_text(doc, first.c_str());
      if (text_of(doc, first.c_str()).empty()) fail(400, message);
      // status defaults to "pending" on every save that omits it.
      if (!doc.contains("status")) doc["status"] = "pending";
      if (key == "sta" && !doc.contains("taskType")) doc["taskType"] = "transfer";
      // For removals, requestedAt is stamped with the current time only on creation, and only when
      // the caller gave none.
      if (key == "removals" && !before && !doc.contains("requestedAt")) doc["requestedAt"] = format_iso_utc(s.now);
    });
    app.engine().add(std::move(d));
  }
}

}  // namespace

// Registration order: plans, then shipments with boxes and items, then allocations and their
// route, then the extended tabs, then the dashboard route.
void register_fba_inbound(App& app) {
  register_plans(app);
  register_shipments(app);
  register_allocations(app);
  register_extended(app);
  App* a = &app;
  app.router().add("GET", "/supply/fba-inbound/dashboard", Access::kUser, {perm::scope("ship", "read"), "查看 FBA 货件看板"},
                   [a](Ctx& ctx) { return dashboard(*a, ctx); });
}

}  // namespace corvex::resources
