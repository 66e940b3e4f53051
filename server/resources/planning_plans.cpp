// Purchase plans and plan templates. A plan lists the products and quantities to buy; it is
// submitted, approved, sourced and then turned into draft purchase orders, one per default
// supplier and allocated warehouse, in the same transaction as the status change. Templates keep
// reusable plan lines and expand into a plan-create body.
#include "resources/planning_plans.hpp"

#include <cmath>
#include <set>

#include "auth/crypto.hpp"
#include "auth/permissions.hpp"
#include "common/clock.hpp"
#include "common/text.hpp"
#include "http/app.hpp"
#include "resources/catalogue.hpp"
#include "resources/partners_rules.hpp"
#include "resources/planning_plans_rules.hpp"
#include "resources/purchase_orders.hpp"
#include "resources/register.hpp"

namespace corvex::planning {

using engine::FieldType;
using engine::Scope;
using http::Ctx;
using http::fail;
using http::Response;

namespace {

// Caps on list sizes and on any single quantity, enforced by checked_lines, checked_allocations
// and check_template.
constexpr size_t kMaxLines = 500;
constexpr size_t kMaxAllocations = 2000;
constexpr double kMaxQuantity = 1e9;

const engine::ResourceDef& plans(App& app) { return app.engine().def(kPlansResource); }
const engine::ResourceDef& templates(App& app) { return app.engine().def(kTemplatesResource); }

// A material counts only if it loads and its deletedAt is absent or null, so soft-deleted products
// are refused as plan lines and fail the template-expansion test.
std::optional<json> active_product(App& app, store::Connection& conn, const std::string& ent, const std::string& id) {
  if (id.empty()) return std::nullopt;
  auto m = app.engine().load(conn, app.engine().def("material"), ent, id);
  if (!m || (m->contains("deletedAt") && !(*m)["deletedAt"].is_null())) return std::nullopt;
  return m;
}

// zero_allowed picks the bound: quantities need more than 0, while prices accept 0. Non-numbers,
// infinities and values above max are refused with a 400 that names the field.
double checked_amount(const json& v, const std::string& what, bool zero_allowed, double max) {
  if (!v.is_number() || !std::isfinite(v.get<double>())) fail(400, what + "须为数字");
  double d = v.get<double>();
  if (zero_allowed ? d < 0 : d <= 0) fail(400, what + (zero_allowed ? "不能小于 0" : "须大于 0"));
  if (d > max) fail(400, what + "过大");
  return d;
}

// Null becomes ""; the limit counts UTF-8 characters after trimming, not bytes.
std::string checked_text(const json& v, const std::string& what, size_t limit) {
  if (v.is_null()) return "";
  if (!v.is_string()) fail(400, what + "应为文本");
  std::string t = trim(v.get<std::string>());
  if (utf8_length(t) > limit) fail(400, what + "不能超过 " + std::to_string(limit) + " 个字符");
  return t;
}

// Trims and uppercases ASCII letters, so " usd " becomes "USD". A missing or blank currency
// becomes "CNY", and anything outside the purchase-order currency list is refused with that list
// in the message.
std::string currency_of(const json& doc) {
  std::string c = doc.contains("currency") && doc["currency"].is_string() ? trim(doc["currency"].get<std::string>()) : "";
  for (char& ch : c)
    if (ch >= 'a' && ch <= 'z') ch = char(ch - 'a' + 'A');
  if (c.empty()) c = "CNY";
  const auto& all = resources::purchase_orders::kCurrencies;
  if (std::find(all.begin(), all.end(), c) == all.end()) {
    std::string list;
    for (const auto& x : all) list += (list.empty() ? "" : "、") + x;
    fail(400, "币种须为 " + list + " 之一");
  }
  return c;
}

// The plan's lines as stored, from a create body's `items`.
json checked_lines(App& app, Scope& s, const json& in) {
  if (!in.is_array() || in.empty()) fail(400, "至少添加一个 SKU 项");
  if (in.size() > kMaxLines) fail(400, "计划明细不能超过 " + std::to_string(kMaxLines) + " 行");
  json out = json::array();
  for (size_t i = 0; i < in.size(); ++i) {
    // Messages name the row counting from 1.
    std::string at = "第 " + std::to_string(i + 1) + " 行：";
    const json& l = in[i];
    if (!l.is_object()) fail(400, at + "格式错误");
    std::string sku = text_of(l, "skuId");
    auto product = active_product(app, s.conn, s.ent, sku);
    if (!product) fail(400, at + "产品不存在" + (sku.empty() ? "" : ": " + sku));
    if (!l.contains("totalQty")) fail(400, at + "计划数量须大于 0");
    // Each line gets a fresh id on every validation, and skuCode and skuName are copied from the
    // material as it is at that moment.
    json line = {{"id", crypto::new_id()}, {"skuId", sku}, {"skuCode", product->value("skuCode", "")},
                 {"skuName", product->value("skuName", "")},
                 {"totalQty", checked_amount(l["totalQty"], at + "计划数量", false, kMaxQuantity)}};
    // The estimated price is optional; when present it may be 0 and is rounded to money.
    if (l.contains("unitPrice") && !l["unitPrice"].is_null())
      line["unitPrice"] = round_money(checked_amount(l["unitPrice"], at + "预估单价", true, 1e12));
    std::string notes = checked_text(l.value("notes", json()), at + "备注", 2000);
    if (!notes.empty()) line["notes"] = notes;
    out.push_back(std::move(line));
  }
  return out;
}

// The allocations as stored, from a PUT body's `materials`.
json checked_allocations(App& app, Scope& s, const json& plan, const json& body) {
  if (!body.contains("materials") || !body["materials"].is_array()) fail(400, "materials 应为数组");
  const json& in = body["materials"];
  if (in.size() > kMaxAllocations) fail(400, "仓库分配不能超过 " + std::to_string(kMaxAllocations) + " 条");
  // Allocation SKUs must be among the plan's lines, and their codes come from the stored lines,
  // not from the request.
  std::map<std::string, std::string> codes;
  for (const auto& l : plan.value("items", json::array())) codes[l.value("skuId", "")] = l.value("skuCode", "");
  auto& e = app.engine();
  std::map<std::string, std::string> warehouse_names;
  json out = json::array();
  for (size_t i = 0; i < in.size(); ++i) {
    std::string at = "第 " + std::to_string(i + 1) + " 条分配：";
    const json& m = in[i];
    if (!m.is_object()) fail(400, at + "格式错误");
    std::string wh = text_of(m, "warehouseId");
    if (wh.empty()) fail(400, at + "请选择仓库");
    // Each warehouse is loaded once per request, and its name is copied into every allocation that
    // names it.
    if (!warehouse_names.count(wh)) {
      auto w = e.load(s.conn, e.def("warehouse"), s.ent, wh);
      if (!w) fail(400, at + "仓库不存在: " + wh);
      warehouse_names[wh] = w->value("name", "");
    }
    std::string sku = text_of(m, "skuId");
    auto code = codes.find(sku);
    if (code == codes.end()) fail(400, at + "SKU 不在计划明细中" + (sku.empty() ? "" : ": " + sku));
    if (!m.contains("qty")) fail(400, at + "分配数量须大于 0");
    json a = {{"id", crypto::new_id()}, {"warehouseId", wh}, {"warehouseName", warehouse_names[wh]}, {"skuId", sku},
              {"skuCode", code->second}, {"qty", checked_amount(m["qty"], at + "分配数量", false, kMaxQuantity)}};
    std::string notes = checked_text(m.value("notes", json()), at + "备注", 2000);
    if (!notes.empty()) a["notes"] = notes;
    out.push_back(std::move(a));
  }
  return out;
}

// A missing plan answers 404.
json load_plan(App& app, store::Connection& conn, const std::string& ent, const std::string& id) {
  auto p = app.engine().load(conn, plans(app), ent, id);
  if (!p) fail(404, "采购计划不存在");
  return *p;
}

std::string plan_number(const json& plan) {
  std::string n = plan.value("planNo", "");
  // Plans without a number are labelled by the first 8 characters of their id.
  return n.empty() ? plan.value("id", "").substr(0, 8) : n;
}

// The draft purchase orders of a plan reaching `po_generated`; nothing is written when a product
// has no default supplier.
json generate_orders(App& app, Scope& s, const json& plan) {
  auto& e = app.engine();
  const json items = plan.value("items", json::array());
  std::map<std::string, json> relation_of;  // skuId -> default supplier relation
  std::map<std::string, std::string> supplier_of;
  // First pass: find one default supplier per product. If several relations are flagged isDefault,
  // the last one returned wins.
  for (const auto& l : items) {
    std::string sku = l.value("skuId", "");
    if (relation_of.count(sku)) continue;
    std::optional<json> rel;
    for (auto& r : catalogue::docs_where(s.conn, e.def("supplier-sku"), s.ent, "skuId", sku))
      if (r.value("isDefault", false) == true) rel = std::move(r);
    // Refuses with 409 before any order is created, naming the SKU by its current code when the
    // material still loads.
    if (!rel) {
      std::string code = l.value("skuCode", "");
      if (auto m = e.load(s.conn, e.def("material"), s.ent, sku)) code = m->value("skuCode", code);
      fail(409, "SKU " + (code.empty() ? sku : code) + " 没有默认供应商，无法生成采购单");
    }
    supplier_of[sku] = rel->value("supplierId", "");
    relation_of[sku] = std::move(*rel);
  }
  std::map<std::string, json> line_of;  // first plan line of each product: its estimated price
  // emplace keeps the first line of each product, whose unitPrice serves as the fallback estimate.
  for (const auto& l : items) line_of.emplace(l.value("skuId", ""), l);

  const std::string currency = plan.value("currency", "CNY");
  json ids = json::array();
  for (const auto& draft : split_plan(items, plan.value("warehouseMaterials", json::array()), supplier_of)) {
    json lines = json::array();
    for (const auto& [sku, planned] : draft.lines) {
      // Planned quantities round up to whole units, with 1e-9 slack so float noise does not add a
      // unit: 2.3 gives 3 and 2.0000000001 gives 2.
      auto qty = int64_t(std::ceil(planned - 1e-9));
      if (qty < 1) continue;
      const json& rel = relation_of[sku];
      // The supplier's quote for this quantity is used when it is in the plan's currency;
      // otherwise the line's estimate is used, else 0.
      double price = generated_price(partners::quote_for(rel, qty), currency, line_of[sku]);
      lines.push_back({{"skuId", sku}, {"quantity", qty}, {"unitPrice", price}, {"supplierSkuId", rel["id"]}});
    }
    // A draft whose lines all round below 1 creates no order.
    if (lines.empty()) continue;
    json body = {{"supplierId", draft.supplier_id}, {"currencyCode", currency}, {"items", std::move(lines)},
                 {"planId", plan["id"]}, {"notes", "由采购计划 " + plan_number(plan) + " 生成"}};
    // Only allocated drafts carry a warehouse; the order for the unallocated remainder has none.
    if (!draft.warehouse_id.empty()) body["warehouseId"] = draft.warehouse_id;
    if (plan.contains("expectedDeliveryDate") && plan["expectedDeliveryDate"].is_string())
      body["expectedDeliveryDate"] = plan["expectedDeliveryDate"];
    // Created through the engine in the caller's scope; ids are collected in split order.
    json order = e.create(s, e.def("purchase-order"), body);
    ids.push_back(order["id"]);
  }
  return ids;
}

void change_status(App& app, Ctx& ctx, Scope& s, json& plan, const json& body) {
  std::string target = text_of(body, "target");
  if (target.empty()) fail(400, "请指定目标状态 (target)");
  if (!is_plan_status(target)) fail(400, "未知的计划状态: " + target);
  std::string from = plan.value("status", "");
  // Approving and rejecting a submitted plan are the approver's.
  if (target == "approved" || (from == "submitted" && target == "draft"))
    http::require_scope(ctx, plans(app).scope_of("approve"), target == "approved" ? "审批采购计划" : "驳回采购计划");
  // plan_action names the allowed edge. An empty result means the current status cannot reach the
  // target, and it is refused with 409 showing both labels.
  std::string action = plan_action(from, target);
  if (action.empty())
    fail(409, "采购计划 " + plan_number(plan) + " 当前状态为「" + plan_status_label(from) + "」，不能改为「" +
                  plan_status_label(target) + "」");
  // The comment is optional except on rejection, where it becomes rejectReason.
  std::string comment = checked_text(body.value("comment", json()), "意见", 2000);
  if (action == "reject" && comment.empty()) fail(400, "请填写驳回原因");

  // Each action stamps its own timestamp or text field; generate-po also creates the orders and
  // stores their ids.
  plan["status"] = target;
  std::string at = format_iso_utc(s.now);
  if (action == "approve") {
    plan["approvedAt"] = at;
    plan["approvalComment"] = comment;
  } else if (action == "reject") {
    plan["rejectReason"] = comment;
  } else if (action == "cancel") {
    plan["cancelledAt"] = at;
    if (!comment.empty()) plan["cancelReason"] = comment;
  } else if (action == "generate-po") {
    plan["purchaseOrderIds"] = generate_orders(app, s, plan);
    plan["generatedAt"] = at;
  } else if (action == "close") {
    plan["closedAt"] = at;
  }
  // Saved before the history entry, which records the action, both statuses and the comment.
  app.engine().save(s, plans(app), plan);
  app.engine().record_history(s, plans(app), plan["id"], action, from, target, comment);
}

json with_reads(App& app, store::Connection& conn, const std::string& ent, json plan, bool detail) {
  // expectedDate mirrors expectedDeliveryDate for readers, and warehouseMaterials is always an
  // array on the way out.
  if (plan.contains("expectedDeliveryDate")) plan["expectedDate"] = plan["expectedDeliveryDate"];
  if (!plan.contains("warehouseMaterials") || !plan["warehouseMaterials"].is_array())
    plan["warehouseMaterials"] = json::array();
  // Without detail no orders are loaded; list decoration takes this path.
  if (!detail) return plan;
  json orders = json::array();
  std::vector<std::string> ids;
  for (const auto& id : plan.value("purchaseOrderIds", json::array()))
    if (id.is_string()) ids.push_back(id);
  // load_many fetches all listed orders in one call, keyed by id.
  auto found = app.engine().load_many(conn, app.engine().def("purchase-order"), ent, ids);
  // Orders follow the plan's stored id order, not the load result's. Each is reduced to a summary,
  // with totals of 0 when they are missing.
  for (const auto& id : ids) {
    auto it = found.find(id);
    if (it == found.end()) continue;  // deleted since
    const json& o = it->second;
    orders.push_back({{"id", id}, {"poNumber", o.value("poNumber", "")}, {"supplierId", o.value("supplierId", "")},
                      {"warehouseId", o.value("warehouseId", json())}, {"status", o.value("poStatus", "")},
                      {"currencyCode", o.value("currencyCode", "")}, {"totalQuantity", o.value("totalQuantity", json(0))},
                      {"totalAmount", o.value("totalAmount", json(0))}});
  }
  plan["purchaseOrders"] = std::move(orders);
  return plan;
}

// A template's items are kept as sent; only their shape is checked.
void check_template(json& doc) {
  std::string name = doc.contains("name") && doc["name"].is_string() ? trim(doc["name"].get<std::string>()) : "";
  if (name.empty()) fail(400, "请填写模板名");
  // Missing or null items become an empty array before the shape checks.
  if (!doc.contains("items") || doc["items"].is_null()) doc["items"] = json::array();
  if (!doc["items"].is_array()) fail(400, "items 应为数组");
  if (doc["items"].size() > kMaxLines) fail(400, "明细项不能超过 " + std::to_string(kMaxLines) + " 项");
  for (const auto& it : doc["items"]) {
    if (!it.is_object()) fail(400, "明细项应为对象");
    if (it.contains("subs") && !it["subs"].is_null() && !it["subs"].is_array()) fail(400, "subs 应为数组");
    // These three numbers may be absent or null, but they must be finite when given.
    for (const char* k : {"planAmount", "itemPrice", "invAmount"})
      if (it.contains(k) && !it[k].is_null() && (!it[k].is_number() || !std::isfinite(it[k].get<double>())))
        fail(400, std::string(k) + " 应为数字");
  }
}

}  // namespace

json create_plan(App& app, Scope& scope, const std::string& ent, json body) {
  // Works on a copy of the scope with the enterprise replaced, leaving the caller's scope
  // untouched. before_save does all line and currency checks.
  Scope s = scope;
  s.ent = ent;
  if (!body.is_object()) fail(400, "请求体应为 JSON 对象");
  return app.engine().create(s, plans(app), body);
}

void register_plans(App& app);

void register_plans(App& app) {
  // The lambdas capture this raw pointer, so app must outlive the registered resources.
  App* a = &app;
  using namespace engine;

  ResourceDef p(kPlansResource, "/supply/purchase/plans", "采购计划");
  p.scope_area("purchase")
      .verb_needs("approve", "approve", "审批采购计划")
      .verb_needs("reject", "approve", "驳回采购计划")
      .number("planNo", "PP-{YYYYMMDD}-{seq:4}")
      .field("planNo", FieldType::kText, kSearch | kSort | kReadOnly).max_length(64)
      .field("planName", FieldType::kText, kSearch).max_length(200)
      .field("currency").max_length(8)
      .field("expectedDeliveryDate", FieldType::kDate, kSort)
      .field("notes").alias("remark").max_length(2000)
      .field("items", FieldType::kJson)
      .field("warehouseMaterials", FieldType::kJson, kReadOnly)
      .field("purchaseOrderIds", FieldType::kJson, kReadOnly)
      .field("itemCount", FieldType::kInteger, kReadOnly)
      .field("totalQuantity", FieldType::kNumber, kReadOnly)
      .field("totalAmount", FieldType::kMoney, kReadOnly)
      .field("approvalComment", FieldType::kText, kReadOnly)
      .field("rejectReason", FieldType::kText, kReadOnly)
      .field("cancelReason", FieldType::kText, kReadOnly)
      .status("status", "draft", {})
      .filter("status", "status", FilterOp::kEq)
      .deletable_in({"draft", "cancelled"})
      .lines_refer_to("items", "skuId", "material")
      .before_save([a](Scope& s, json& doc, const json* before) {
        // before is null on create and holds the stored document on update.
        if (before) {
          // Lines change only while a draft; the rest of the plan through its own calls.
          if (doc.value("items", json()) != before->value("items", json())) {
            if (before->value("status", "") != "draft")
              fail(409, "采购计划 " + plan_number(*before) + " 已不是草稿，不能修改明细");
            doc["items"] = checked_lines(*a, s, doc.value("items", json()));
          }
          // Currency is rechecked only when it changes.
          if (doc.value("currency", json()) != before->value("currency", json())) doc["currency"] = currency_of(doc);
        } else {
          // On create, currency and lines are always checked, and allocations and order ids start
          // empty whatever the body sent.
          doc["currency"] = currency_of(doc);
          doc["items"] = checked_lines(*a, s, doc.value("items", json()));
          doc["warehouseMaterials"] = json::array();
          doc["purchaseOrderIds"] = json::array();
        }
        // planName and notes are trimmed and length-checked (200 and 2000 characters), and a blank
        // value is removed from the document.
        for (const char* k : {"planName", "notes"})
          if (doc.contains(k)) {
            std::string t = checked_text(doc[k], k, std::string(k) == "notes" ? 2000 : 200);
            if (t.empty()) doc.erase(k);
            else doc[k] = t;
          }
        // Totals are recomputed on every save from the stored items.
        refresh_plan_totals(doc);
      })
      .decorate([a](Ctx& ctx, json& doc) { doc = with_reads(*a, ctx.conn(), ctx.ent(), std::move(doc), false); })
      .route("POST", "/:id/status", {"write", "变更采购计划状态"}, [a](Ctx& ctx) {
        Scope s = engine::write_scope(ctx);
        json plan = load_plan(*a, s.conn, s.ent, ctx.param("id"));
        // Loads, applies and saves in one write scope, then answers with the detailed plan
        // including its orders.
        change_status(*a, ctx, s, plan, ctx.object_body());
        return Response::json_body(with_reads(*a, s.conn, s.ent, plan, true));
      })
      .route("GET", "/:id/detail", {"read", "查看采购计划"}, [a](Ctx& ctx) {
        json plan = load_plan(*a, ctx.conn(), ctx.ent(), ctx.param("id"));
        return Response::json_body(with_reads(*a, ctx.conn(), ctx.ent(), std::move(plan), true));
      })
      .route("PUT", "/:id/warehouse-materials", {"write", "分配采购计划仓库"}, [a](Ctx& ctx) {
        Scope s = engine::write_scope(ctx);
        json plan = load_plan(*a, s.conn, s.ent, ctx.param("id"));
        // Replaces the whole allocation list, so an empty array clears it.
        plan["warehouseMaterials"] = checked_allocations(*a, s, plan, ctx.object_body());
        a->engine().save(s, plans(*a), plan);
        return Response::json_body(plan["warehouseMaterials"]);
      });
  app.engine().add(std::move(p));

  ResourceDef t(kTemplatesResource, "/supply/purchase-plan-templates", "采购计划模板");
  t.scope_area("purchase")
      .field("name", FieldType::kText, kSearch | kSort).max_length(200)
      .field("remark").max_length(2000)
      .field("items", FieldType::kJson)
      .field("isRun", FieldType::kBoolean, kReadOnly).default_value(false)
      .field("refreshTime", FieldType::kTimestamp, kReadOnly)
      .before_save([](Scope&, json& doc, const json*) {
        check_template(doc);
        // check_template trims only a local copy of the name, so the stored name is trimmed here.
        doc["name"] = trim(doc["name"].get<std::string>());
        if (!doc.contains("isRun")) doc["isRun"] = false;
      })
      .route("GET", "/:id", {"read", "查看采购计划模板"}, [a](Ctx& ctx) {
        auto doc = a->engine().load(ctx.conn(), templates(*a), ctx.ent(), ctx.param("id"));
        if (!doc) fail(404, "采购计划模板不存在");
        // The single-template answer splits items out of the document into {model, items}.
        json items = doc->value("items", json::array());
        doc->erase("items");
        return Response::json_body({{"model", *doc}, {"items", items}});
      })
      .route("POST", "/:id/materialize", {"read", "展开采购计划模板"}, [a](Ctx& ctx) {
        auto doc = a->engine().load(ctx.conn(), templates(*a), ctx.ent(), ctx.param("id"));
        if (!doc) fail(404, "采购计划模板不存在");
        auto& conn = ctx.conn();
        std::string ent = ctx.ent();
        // A read route that saves nothing itself; expand_template is given an active-product test
        // for item ids.
        return Response::json_body(expand_template(*doc, doc->value("items", json::array()), [&](const std::string& id) {
          return active_product(*a, conn, ent, id).has_value();
        }));
      })
      .route("POST", "/:id/mark-run", {"write", "标记采购计划模板已使用"}, [a](Ctx& ctx) {
        Scope s = engine::write_scope(ctx);
        auto doc = a->engine().load(s.conn, templates(*a), s.ent, ctx.param("id"));
        if (!doc) fail(404, "采购计划模板不存在");
        (*doc)["isRun"] = true;
        (*doc)["refreshTime"] = format_iso_utc(s.now);
        a->engine().save(s, templates(*a), *doc);
        return Response::json_body(*doc);
      });
  app.engine().add(std::move(t));
}

}  // namespace corvex::planning

namespace corvex::resources {
// Entry point under the resources namespace that forwards to register_plans.
void register_planning_plans(App& app) { planning::register_plans(app); }
}  // namespace corvex::resources
