// The stocking side of planning under /supply/order-plan: planned quantities per SKU, warehouse and
// side (purchase or ship) with their summary, ship plan forms approved and then marked as shipped
// out (no stock moves), ship cycle parameters per SKU and warehouse, and first-leg transit records
// whose duration the server works out.
#include <cmath>
#include <map>

#include "auth/permissions.hpp"
#include "common/clock.hpp"
#include "common/text.hpp"
#include "http/app.hpp"
#include "resources/catalogue.hpp"
#include "resources/planning_stocking_rules.hpp"
#include "resources/register.hpp"
#include "resources/sheet_io.hpp"

namespace corvex::resources {

namespace {

using engine::FieldType;
using engine::Scope;
using http::Access;
using http::Ctx;
using http::fail;
using http::json;
using http::Response;

// Caps the entry rows of one ship plan form. kMaxQuantity is the upper bound for both entry
// quantities and the plan-item quantity field.
constexpr size_t kMaxEntries = 2000;
constexpr double kMaxQuantity = 1e9;

const engine::ResourceDef& plan_items(App& app) { return app.engine().def("order-plan-item"); }
const engine::ResourceDef& plan_forms(App& app) { return app.engine().def("ship-plan-form"); }
const engine::ResourceDef& ship_cycles(App& app) { return app.engine().def("ship-cycle"); }

// Falls back to draft when auditStatus is missing or not an integer. The rules, the export and
// form_head therefore all treat such a form as a draft.
int audit_status_of(const json& doc) {
  const auto it = doc.find("auditStatus");
  return it != doc.end() && it->is_number_integer() ? it->get<int>() : stocking::kDraft;
}

// Packs the two fields the stocking rules decide on; a missing isOut counts as not shipped.
stocking::FormState state_of(const json& form) { return {audit_status_of(form), form.value("isOut", false)}; }

// Turns a rule's refusal text into a 409. An empty text means the move is allowed, and the call
// returns normally.
void refuse_if(const std::string& why) {
  if (!why.empty()) fail(409, why);
}

// A text of a body: absent or null is "", anything but text is refused.
std::string body_text(const json& body, const char* key) {
  if (!body.contains(key) || body[key].is_null()) return "";
  if (!body[key].is_string()) fail(400, std::string(key) + " 须为文本");
  // The result is trimmed, so whitespace-only text counts as empty in the callers' required-field
  // checks.
  return trim(body[key].get<std::string>());
}

// The entries of a new form: each a SKU and a quantity above 0 (fractions kept).
json entries_from(const json& input) {
  if (!input.is_array()) fail(400, "entries 须为数组");
  // The length check runs before the loop, so an oversized array is refused without validating any
  // row.
  if (input.size() > kMaxEntries) fail(400, "明细不能超过 " + std::to_string(kMaxEntries) + " 行");
  json out = json::array();
  size_t n = 0;
  for (const auto& e : input) {
    ++n;
    // Rows are numbered from 1 in error messages, so the first bad row reports 1.
    const std::string where = "第 " + std::to_string(n) + " 行明细: ";
    if (!e.is_object()) fail(400, where + "须为对象");
    std::string sku = body_text(e, "sku");
    if (sku.empty()) fail(400, where + "请填写 SKU");
    if (utf8_length(sku) > 64) fail(400, where + "SKU 不能超过 64 个字符");
    if (!e.contains("quantity") || !e["quantity"].is_number()) fail(400, where + "quantity 须为数字");
    double qty = e["quantity"].get<double>();
    // NaN and infinities fail isfinite. Zero, negative values and values above 1e9 get the same
    // message.
    if (!std::isfinite(qty) || qty <= 0 || qty > kMaxQuantity) fail(400, where + "数量须大于 0");
    // Only sku, quantity and materialId are kept, so any other key sent in a row is dropped.
    json entry = {{"sku", sku}, {"quantity", qty}};
    std::string material = body_text(e, "materialId");
    if (!material.empty()) entry["materialId"] = material;
    out.push_back(std::move(entry));
  }
  // Reached only when the input array is empty, since every bad row has already failed.
  if (out.empty()) fail(400, "请至少添加一行明细");
  return out;
}

// Entry ids: the form's id and the entry's place.
void name_entries(json& form) {
  const std::string id = form.value("id", "");
  size_t n = 0;
  // Ids are 1-based and follow array order, and any sent id is overwritten. Form "abc" with two
  // rows gets "abc-1" and "abc-2"; removing the first row renumbers the other to "abc-1".
  for (auto& e : form["entries"]) e["id"] = id + "-" + std::to_string(++n);
}

json form_head(const json& form) {
  json head = form;
  head.erase("entries");
  // The head is a copy without entries, so the read route can return them separately. A missing
  // audit state shows as draft.
  if (!head.contains("auditStatus")) head["auditStatus"] = stocking::kDraft;
  return head;
}

const char* audit_name(int status) {
  // Gives the status label written in the export; any other code gives "unknown".
  switch (status) {
    case stocking::kDraft: return "draft";
    case stocking::kSubmitted: return "submitted";
    case stocking::kApproved: return "approved";
    case stocking::kRejected: return "rejected";
  }
  return "unknown";
}

// A file name from the form's number, kept to characters every system takes.
std::string export_name(const json& form) {
  std::string number = form.value("number", "");
  std::string safe;
  for (char c : number)
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') safe.push_back(c);
  // Characters other than letters, digits, '-' and '_' are dropped, so "A B#1" becomes "AB1". With
  // nothing left, the first 8 characters of the id are used, or "form" when there is no id.
  if (safe.empty()) safe = form.value("id", "form").substr(0, 8);
  return "ship-plan-form-" + safe + ".xlsx";
}

Response export_form(App& app, Ctx& ctx, const json& form) {
  const std::string warehouse = catalogue::name_of(app, ctx.conn(), "warehouse", ctx.ent(), form.value("warehouseId", ""), "name");
  const std::string number = form.value("number", "");
  xlsx::SheetData head{"计划单", {"项目", "内容"}, {}, {14, 40}};
  head.rows.push_back({"单号", number});
  head.rows.push_back({"仓库", warehouse.empty() ? form.value("warehouseId", "") : warehouse});
  head.rows.push_back({"状态", audit_name(audit_status_of(form))});
  head.rows.push_back({"已出库", form.value("isOut", false) ? "是" : "否"});
  head.rows.push_back({"创建时间", form.value("createTime", "")});
  head.rows.push_back({"备注", form.value("remark", "")});
  xlsx::SheetData lines{"明细", {"单号", "SKU", "数量"}, {}, {22, 24, 12}};
  for (const auto& e : form.value("entries", json::array()))
    lines.rows.push_back({number, e.value("sku", e.value("materialId", "")), e.value("quantity", 0.0)});
  // The entries sheet goes first and the head sheet second, in the order of this list.
  return sheets::xlsx_reply(xlsx::write_workbook({lines, head}), export_name(form));
}

json load_form(App& app, store::Connection& conn, const std::string& ent, const std::string& id) {
  // A missing form ends the request with 404, so callers always get a document.
  auto doc = app.engine().load(conn, plan_forms(app), ent, id);
  if (!doc) fail(404, "发货计划单不存在");
  return *doc;
}

// The ship cycle record of (sku, warehouse or none), if any.
std::optional<json> cycle_of(App& app, store::Connection& conn, const std::string& ent, const std::string& sku,
                             const std::string& warehouse) {
  // Looks up by SKU, then needs an exact warehouseId match. A record without warehouseId matches
  // only "", and the first match wins.
  for (auto& doc : catalogue::docs_where(conn, ship_cycles(app), ent, "sku", sku))
    if (doc.value("warehouseId", "") == warehouse) return doc;
  return std::nullopt;
}

void register_plan_items(App& app) {
  App* a = &app;
  engine::ResourceDef d("order-plan-item", "/supply/order-plan/item", "备货计划项");
  // The range limits ftype (the side) to 0 and 1, and a missing ftype is stored as 0.
  d.scope_area("purchase")
      .field("sku", FieldType::kText, engine::kRequired | engine::kFilter).max_length(64)
      .field("warehouseId", FieldType::kText, engine::kRequired | engine::kFilter).refers_to("warehouse")
      .field("quantity", FieldType::kNumber).range(0, kMaxQuantity).default_value(0)
      .field("ftype", FieldType::kInteger, engine::kFilter).range(0, 1).default_value(0)
      .timestamps("createTime", "optTime")
      .index({"ftype", "sku"})
      .before_save([a](Scope& s, json& doc, const json* before) {
        // The SKU is trimmed before the empty check and the duplicate lookup, so " A1 " and "A1"
        // count as one code.
        trim_json_text(doc, "sku");
        // On create, before is null, so any stored item with the same sku, warehouseId and ftype
        // conflicts. On update, the item being saved is skipped by its id.
        if (text_of(doc, "sku").empty()) fail(400, "请填写 SKU");
        // An edit may not make a second item of one (sku, warehouse, side).
        for (const auto& other : catalogue::docs_where(s.conn, plan_items(*a), s.ent, "sku", text_of(doc, "sku")))
          if (other.value("warehouseId", "") == text_of(doc, "warehouseId") &&
              other.value("ftype", int64_t(0)) == doc.value("ftype", int64_t(0)) &&
              (!before || other.value("id", "") != before->value("id", "")))
            fail(409, "该 SKU 在此仓库已有同类计划项");
      })
      // Saving (sku, warehouse, side) again replaces the quantity of the item already there.
      .route("POST", "", {"write", "保存备货计划项"}, [a](Ctx& ctx) {
        Scope s = engine::write_scope(ctx);
        const json& body = ctx.object_body();
        json input = body;
        // Trimming and defaulting ftype to 0 here matches how before_save stores items, so the
        // lookup below finds the same item.
        if (input.contains("sku") && input["sku"].is_string()) input["sku"] = trim(input["sku"].get<std::string>());
        if (!input.contains("ftype") || input["ftype"].is_null()) input["ftype"] = 0;
        const std::string sku = body_text(input, "sku");
        const std::string warehouse = body_text(input, "warehouseId");
        // When sku or warehouseId is blank, or ftype is not an integer, no lookup happens. Create
        // then runs and leaves the refusal to the engine's checks and before_save.
        if (!sku.empty() && !warehouse.empty() && input["ftype"].is_number_integer()) {
          const int64_t ftype = input["ftype"].get<int64_t>();
          for (const auto& doc : catalogue::docs_where(s.conn, plan_items(*a), s.ent, "sku", sku)) {
            if (doc.value("warehouseId", "") != warehouse || doc.value("ftype", int64_t(0)) != ftype) continue;
            // Only quantity is patched, and a body without quantity resets the stored item to 0.
            // Any other field sent on this path is ignored.
            json patch = {{"quantity", input.contains("quantity") ? input["quantity"] : json(0)}};
            return Response::json_body(a->engine().update(s, plan_items(*a), doc["id"].get<std::string>(), patch));
          }
        }
        // A new item answers 201, while replacing an existing one answers with the default status.
        return Response::json_body(a->engine().create(s, plan_items(*a), input), 201);
      });
  app.engine().add(std::move(d));

  // Builds the permission from the purchase scope with the given verb and action label.
  auto need = [](const char* verb, const char* action) { return http::Permission{perm::scope("purchase", verb), action}; };

  app.router().add("POST", "/supply/order-plan/list", Access::kUser, need("read", "查看备货计划"), [a](Ctx& ctx) {
    auto q = engine::list_query_from_body(ctx.object_body());
    // A sku filter is widened to the trimmed text plus the skuCode of a material whose id is that
    // text. Typing "m1", where material m1 has skuCode "ABC", filters on ["m1", "ABC"].
    if (q.filters.contains("sku")) {
      const json typed = q.filters["sku"];
      // A null filter is allowed here and becomes an empty key; any other non-text value is
      // refused.
      if (!typed.is_null() && !typed.is_string()) fail(400, "sku 须为文本");
      const std::string key = typed.is_string() ? trim(typed.get<std::string>()) : "";
      std::optional<std::string> code;
      if (!key.empty())
        if (auto product = a->engine().load(ctx.conn(), a->engine().def("material"), ctx.ent(), key))
          code = product->value("skuCode", "");
      auto values = stocking::sku_filter_values(key, code);
      // A blank filter yields no values and is dropped, instead of matching items with empty
      // codes.
      if (values.empty()) q.filters.erase("sku");
      else q.filters["sku"] = values;
    }
    auto res = a->engine().list(ctx.conn(), plan_items(*a), ctx.ent(), q);
    return Response::raw_json(engine::rows_reply(res.docs, res.total));
  });

  app.router().add("GET", "/supply/order-plan/summary", Access::kUser, need("read", "查看备货计划汇总"), [a](Ctx& ctx) {
    // Both sides start at zero, so the reply has rows for ftype 0 and 1 even with no items. An
    // item with another ftype would add its own row.
    std::map<int64_t, std::pair<int64_t, double>> by_side = {{0, {0, 0}}, {1, {0, 0}}};
    for (const auto& doc : catalogue::all_docs(ctx.conn(), plan_items(*a), ctx.ent())) {
      auto& [count, total] = by_side[doc.value("ftype", int64_t(0))];
      ++count;
      total += doc.value("quantity", 0.0);
    }
    json rows = json::array();
    for (const auto& [ftype, figures] : by_side)
      rows.push_back({{"ftype", ftype}, {"count", figures.first}, {"total", std::round(figures.second * 1e6) / 1e6}});
    return Response::json_body(rows);
  });

  app.router().add("POST", "/supply/order-plan/clear", Access::kUser, need("write", "清空备货计划"), [a](Ctx& ctx) {
    Scope s = engine::write_scope(ctx);
    int64_t removed = 0;
    // Erases every plan item of the ent one engine call at a time and replies with how many were
    // erased.
    for (const auto& doc : catalogue::all_docs(s.conn, plan_items(*a), s.ent)) {
      a->engine().erase(s, plan_items(*a), doc["id"].get<std::string>());
      ++removed;
    }
    return Response::json_body({{"deleted", removed}});
  });

  app.router().add("DELETE", "/supply/order-plan/warehouse/:warehouseId/items", Access::kUser,
                   need("write", "删除仓库的备货计划项"), [a](Ctx& ctx) {
                     Scope s = engine::write_scope(ctx);
                     const std::string warehouse = ctx.param("warehouseId");
                     // The warehouse must exist (404 otherwise), even though only plan items are
                     // removed. An existing warehouse with no items replies deleted 0.
                     catalogue::load_or_404(*a, s.conn, "warehouse", s.ent, warehouse);
                     int64_t removed = 0;
                     for (const auto& doc : catalogue::docs_where(s.conn, plan_items(*a), s.ent, "warehouseId", warehouse)) {
                       a->engine().erase(s, plan_items(*a), doc["id"].get<std::string>());
                       ++removed;
                     }
                     return Response::json_body({{"deleted", removed}});
                   });
}

void register_plan_forms(App& app) {
  App* a = &app;
  engine::ResourceDef d("ship-plan-form", "/supply/order-plan/forms", "发货计划单");
  d.scope_area("ship")
      .field("number", FieldType::kText, engine::kUnique | engine::kSearch | engine::kSort).max_length(64)
      .number("number", "SPF-{YYYYMMDD}-{seq:4}")
      .field("warehouseId", FieldType::kText, engine::kRequired | engine::kFilter).refers_to("warehouse")
      .field("remark")
      .field("auditStatus", FieldType::kInteger, engine::kFilter | engine::kReadOnly).default_value(stocking::kDraft)
      .field("isOut", FieldType::kBoolean, engine::kFilter | engine::kReadOnly).default_value(false)
      .field("outTime", FieldType::kTimestamp, engine::kReadOnly)
      .field("entries", FieldType::kJson)
      .timestamps("createTime", "updateTime")
      .verb_needs("done", "approve", "审核发货计划单")
      .verb_needs("done-out", "act", "发货计划单标记出库")
      .before_save([](Scope&, json& doc, const json* before) {
        trim_json_text(doc, "number");
        trim_json_text(doc, "remark");
        if (before) {
          // Any change to a shipped-out form is refused, whatever the field.
          refuse_if(before->value("isOut", false) ? "已出库的计划单不能修改" : "");
          // When entries are unchanged, an update keeps them as stored and skips validation and
          // renumbering.
          if (doc.value("entries", json()) == before->value("entries", json())) return;
        }
        // Otherwise the entries are validated and rebuilt. A create without entries fails, because
        // null is not an array.
        doc["entries"] = entries_from(doc.contains("entries") ? doc["entries"] : json());
        // On update the rebuilt entries get ids here. On create, after_create names them and then
        // saves the form a second time.
        if (before) name_entries(doc);
      })
      .after_create([a](Scope& s, json& doc, const json*) {
        name_entries(doc);
        a->engine().save(s, plan_forms(*a), doc);
      })
      .before_delete([](Scope&, const json& form) { refuse_if(stocking::refuse_delete(state_of(form))); })
      .action("done", [](Scope&, json& form, const json&) -> json {
        // Only an already approved form is refused, so draft, submitted and rejected forms go
        // straight to approved.
        refuse_if(stocking::refuse_approve(state_of(form)));
        form["auditStatus"] = stocking::kApproved;
        return nullptr;
      })
      .action("done-out", [](Scope& s, json& form, const json&) -> json {
        // Needs an approved form that is not yet marked. Marking happens once, and outTime takes
        // the scope's clock as ISO UTC.
        refuse_if(stocking::refuse_ship_out(state_of(form)));
        form["isOut"] = true;
        form["outTime"] = format_iso_utc(s.now);
        return nullptr;
      })
      .route("GET", "/:id", "read", [a](Ctx& ctx) {
        json form = load_form(*a, ctx.conn(), ctx.ent(), ctx.param("id"));
        // Entries default to an empty array when the stored form has none.
        return Response::json_body({{"form", form_head(form)}, {"entries", form.value("entries", json::array())}});
      })
      .route("GET", "/:id/export", {"read", "导出发货计划单"}, [a](Ctx& ctx) {
        return export_form(*a, ctx, load_form(*a, ctx.conn(), ctx.ent(), ctx.param("id")));
      });
  app.engine().add(std::move(d));
}

void register_ship_cycles(App& app) {
  App* a = &app;
  engine::ResourceDef d("ship-cycle", "/supply/order-plan/shipcycles", "备货周期参数");
  d.scope_area("purchase")
      .field("sku", FieldType::kText, engine::kRequired | engine::kFilter).max_length(64)
      .field("warehouseId", FieldType::kText, engine::kFilter).refers_to("warehouse")
      .field("transType").max_length(64)
      .field("minCycle", FieldType::kNumber).range(0, 100000)
      .field("firstLegCharges", FieldType::kMoney).range(0, 1e12)
      .timestamps("createTime", "optTime")
      .before_save([a](Scope& s, json& doc, const json* before) {
        trim_json_text(doc, "sku");
        trim_json_text(doc, "transType");
        // warehouseId is trimmed before the lookup, so a blank warehouse counts as none.
        trim_json_text(doc, "warehouseId");
        if (text_of(doc, "sku").empty()) fail(400, "请填写 SKU");
        auto same = cycle_of(*a, s.conn, s.ent, text_of(doc, "sku"), text_of(doc, "warehouseId"));
        // Keeps one record per (sku, warehouse or none). On update, the record being saved is
        // skipped by id.
        if (same && (!before || same->value("id", "") != before->value("id", "")))
          fail(409, "该 SKU 在此仓库已有周期参数");
      });
  app.engine().add(std::move(d));

  auto need = [](const char* verb, const char* action) { return http::Permission{perm::scope("purchase", verb), action}; };

  // The SKU arrives as one encoded path segment, so codes with "/", "?" or "#" are looked up as typed.
  app.router().add("GET", "/supply/order-plan/shipcycle/:sku", Access::kUser, need("read", "查看备货周期参数"), [a](Ctx& ctx) {
    const std::string sku = trim(ctx.param("sku"));
    json rows = json::array();
    // A blank SKU replies with an empty list instead of an error. Otherwise the reply holds the
    // SKU's records across all warehouses.
    if (!sku.empty())
      for (auto& doc : catalogue::docs_where(ctx.conn(), ship_cycles(*a), ctx.ent(), "sku", sku)) rows.push_back(std::move(doc));
    return Response::json_body(rows);
  });

  // Saving (sku, warehouse or none) again updates the record already there; fields left out stay.
  app.router().add("POST", "/supply/order-plan/shipcycle", Access::kUser, need("write", "设置备货周期参数"), [a](Ctx& ctx) {
    Scope s = engine::write_scope(ctx);
    const json& body = ctx.object_body();
    const std::string sku = body_text(body, "sku");
    if (sku.empty()) fail(400, "请填写 SKU");
    const std::string warehouse = body_text(body, "warehouseId");
    json input = json::object();
    // Only these three fields are copied. On update, sku and warehouseId serve only to find the
    // record and are not patched.
    for (const char* k : {"transType", "minCycle", "firstLegCharges"})
      if (body.contains(k)) input[k] = body[k];
    // A body with sku "A", no warehouse and minCycle 5 updates only minCycle on A's no-warehouse
    // record, if one exists.
    if (auto existing = cycle_of(*a, s.conn, s.ent, sku, warehouse))
      return Response::json_body(a->engine().update(s, ship_cycles(*a), existing->value("id", ""), input));
    input["sku"] = sku;
    // An empty warehouse is left out, so the new record is the no-warehouse one that cycle_of
    // later matches with "".
    if (!warehouse.empty()) input["warehouseId"] = warehouse;
    return Response::json_body(a->engine().create(s, ship_cycles(*a), input), 201);
  });
}

void register_inbound_runtimes(App& app) {
  engine::ResourceDef d("inbound-runtime", "/supply/order-plan/inbound-runtime", "头程时效记录");
  d.scope_area("ship")
      .field("shipFormId", FieldType::kText, engine::kFilter).refers_to("ship-form")
      .field("country", FieldType::kText, engine::kFilter).max_length(64)
      .field("transType", FieldType::kText, engine::kFilter).max_length(64)
      .field("warehouseId", FieldType::kText, engine::kFilter).refers_to("warehouse")
      .field("startTime", FieldType::kTimestamp, engine::kSort)
      .field("endTime", FieldType::kTimestamp)
      .field("durationDays", FieldType::kNumber, engine::kReadOnly)
      .field("remark")
      .timestamps("createTime", "updateTime")
      .before_save([](Scope&, json& doc, const json*) {
        for (const char* k : {"shipFormId", "country", "transType", "warehouseId", "remark"}) trim_json_text(doc, k);
        // A time counts only when it is text that parse_iso accepts. Otherwise it is treated as
        // missing.
        auto when = [&](const char* k) -> std::optional<int64_t> {
          return doc.contains(k) && doc[k].is_string() ? parse_iso(doc[k].get<std::string>()) : std::nullopt;
        };
        // The duration is recomputed on every save, so a sent durationDays is replaced or removed.
        // Times 36 hours apart store 1.5, and a missing time erases the field.
        auto duration = stocking::transit_days(when("startTime"), when("endTime"));
        if (!duration.error.empty()) fail(400, duration.error);
        if (duration.days) doc["durationDays"] = *duration.days;
        else doc.erase("durationDays");
      });
  app.engine().add(std::move(d));
}

}  // namespace

void register_planning_stocking(App& app) {
  // Registers the four resources and the routes that go with them.
  register_plan_items(app);
  register_plan_forms(app);
  register_ship_cycles(app);
  register_inbound_runtimes(app);
}

}  // namespace corvex::resources
