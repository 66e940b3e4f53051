// Pick orders, shipment handling (pick → box → deliver, with its boxes) and label templates.
// Delivering a handling record ships its shipment form out in the same transaction.
#include <algorithm>
#include <cmath>

#include "auth/crypto.hpp"
#include "auth/permissions.hpp"
#include "common/text.hpp"
#include "http/app.hpp"
#include "ledger/ledger.hpp"
#include "resources/catalogue.hpp"
#include "resources/register.hpp"
#include "resources/shipping.hpp"
#include "resources/shipping_rules.hpp"

namespace corvex::resources {

namespace {

namespace sh = shipping;
using engine::FieldType;
using engine::Scope;
using http::Ctx;
using http::fail;
using http::json;
using http::Response;

// Caps the boxes one handling record can hold. Only a new box number is refused once this many
// exist; scanning an existing box number still adds to that box.
constexpr size_t kMaxBoxes = 2000;

// These look up the definitions by name on each call, so the routes depend on register_picks and
// register_handling having added them to the engine.
const engine::ResourceDef& picks(App& app) { return app.engine().def("ship-pick"); }
const engine::ResourceDef& handlings(App& app) { return app.engine().def("ship-handling"); }

// Units of the form a pick order names (0 when no form has that number).
int64_t form_units(App& app, store::Connection& conn, const std::string& ent, const std::string& form_no) {
  auto form = sh::form_by_number(app, conn, ent, form_no);
  if (!form) return 0;
  int64_t total = 0;
  for (const auto& e : form->value("entries", json::array())) total += e.value("quantity", int64_t(0));
  return total;
}

// A measure given in a request: absent or null is "not given"; otherwise a finite number > 0.
std::optional<double> positive_measure(const json& body, const char* key, const char* label) {
  // An absent or null measure returns nullopt, so the caller leaves that key off the box. A
  // non-number, infinity, NaN, 0, a negative value or anything above 1e9 fails with 400 and names
  // the label.
  if (!body.contains(key) || body[key].is_null()) return std::nullopt;
  const json& v = body[key];
  if (!v.is_number() || !std::isfinite(v.get<double>()) || v.get<double>() <= 0 || v.get<double>() > 1e9)
    fail(400, std::string(label) + "须为大于 0 的数字");
  return v.get<double>();
}

// Pick orders take their status only from the start and finish routes, since the field is
// read-only. Their totalQty is always derived from the named shipment form, never taken from the
// client.
void register_picks(App& app) {
  App* a = &app;
  engine::ResourceDef d("ship-pick", "/supply/ship/pick-order", "拣货单");
  d.scope_area("ship")
      .field("pickNo", FieldType::kText, engine::kUnique | engine::kSearch | engine::kSort)
      .number("pickNo", "PK-{YYYYMMDD}-{seq:4}")
      .field("shipFormNo", FieldType::kText, engine::kSearch | engine::kFilter).max_length(64)
      .field("warehouseId", FieldType::kText, engine::kFilter).refers_to("warehouse")
      .field("picker").max_length(200)
      .field("remark")
      .field("totalQty", FieldType::kInteger, engine::kReadOnly)
      .field("pickedQty", FieldType::kInteger, engine::kReadOnly)
      .field("status", FieldType::kText, engine::kReadOnly | engine::kFilter)
      .before_save([a](Scope& s, json& doc, const json* before) {
        // An existing order can be edited only while it is pending. A create has no `before`, so
        // it always passes this check.
        if (before && before->value("status", "") != "pending")
          fail(409, "拣货单 " + before->value("pickNo", "") + " 已开始拣货，不能修改");
        for (const char* k : {"pickNo", "shipFormNo", "picker", "remark"}) trim_json_text(doc, k);
        // Only a new order is set to pending with nothing picked; an update keeps the stored
        // status and pickedQty.
        if (!before) {
          doc["status"] = "pending";
          doc["pickedQty"] = 0;
        }
        // Recomputed on every save, so a totalQty sent by the client is overwritten. A form number
        // that matches no form gives 0.
        doc["totalQty"] = form_units(*a, s.conn, s.ent, doc.value("shipFormNo", ""));
      })
      .before_delete([](Scope&, const json& doc) {
        // Once picking has started the order stays, because only pending orders can be deleted.
        if (doc.value("status", "") != "pending") fail(409, "仅待拣货状态可删除: 拣货单 " + doc.value("pickNo", ""));
      })
      .decorate([a](Ctx& ctx, json& doc) {
        // Orders that are pending or picking show the form's live total. Finished orders keep the
        // total stored when they finished.
        doc["warehouseName"] = catalogue::name_of(*a, ctx.conn(), "warehouse", ctx.ent(), doc.value("warehouseId", ""), "name");
        // Until it is picked, the order follows its form's entries as they are edited.
        if (doc.value("status", "") == "pending" || doc.value("status", "") == "picking")
          doc["totalQty"] = form_units(*a, ctx.conn(), ctx.ent(), doc.value("shipFormNo", ""));
      });

  // One handler serves both `start` and `finish`. sh::pick_next decides which status each action
  // may leave from, and a refused pair gives 409 naming the current status.
  for (const std::string action : {"start", "finish"}) {
    d.route("POST", "/:id/" + action, {"write", action == "start" ? "开始拣货" : "完成拣货"}, [a, action](Ctx& ctx) {
      Scope s = engine::write_scope(ctx);
      // The order is loaded through the write scope's connection, so the status check and the save
      // below use the same connection.
      auto doc = a->engine().load(s.conn, picks(*a), s.ent, ctx.param("id"));
      if (!doc) fail(404, "拣货单不存在");
      const std::string from = doc->value("status", "");
      auto to = sh::pick_next(from, action);
      if (!to) fail(409, "拣货单 " + doc->value("pickNo", "") + " 当前状态为「" + from + "」，不能执行「" + action + "」");
      (*doc)["status"] = *to;
      (*doc)["totalQty"] = form_units(*a, s.conn, s.ent, doc->value("shipFormNo", ""));
      // Finishing copies the freshly computed total into pickedQty. For example, a form totalling
      // 12 units leaves pickedQty at 12.
      if (action == "finish") (*doc)["pickedQty"] = (*doc)["totalQty"];
      a->engine().save(s, picks(*a), *doc);
      a->engine().record_history(s, picks(*a), (*doc)["id"], action, from, *to, "");
      return Response::json_body(*doc);
    });
  }
  app.engine().add(std::move(d));
}

// Handling records move through phases only via the `/:id/:action` route. Their boxes are added
// only via `/box`, which keeps boxedQty as the sum of the box quantities.
void register_handling(App& app) {
  App* a = &app;
  engine::ResourceDef d("ship-handling", "/supply/ship/handling", "发货处理");
  d.scope_area("ship")
      .field("formNo", FieldType::kText, engine::kSearch | engine::kFilter).max_length(64)
      .field("kind", FieldType::kText, engine::kFilter).one_of({"fba", "fbm"}).default_value("fba")
      .field("phase", FieldType::kText, engine::kReadOnly | engine::kFilter)
      .field("totalQty", FieldType::kInteger).range(0, 1e9)
      .field("pickedQty", FieldType::kInteger, engine::kReadOnly)
      .field("boxedQty", FieldType::kInteger, engine::kReadOnly)
      .field("warehouseName").max_length(200)
      .field("operator").max_length(200)
      .field("boxes", FieldType::kJson, engine::kReadOnly)
      .before_save([](Scope&, json& doc, const json* before) {
        // A delivered record is frozen; every earlier phase can still be edited.
        if (before && before->value("phase", "") == "delivered") fail(409, "已交运的发货处理记录不能修改");
        for (const char* k : {"formNo", "warehouseName", "operator"}) trim_json_text(doc, k);
        // totalQty defaults to 0 when it is not given. The field's range limits it to 0..1e9.
        if (!doc.contains("totalQty")) doc["totalQty"] = 0;
        // New records start pending with no boxes. After that, phase, pickedQty, boxedQty and
        // boxes are read-only and change only through the routes below.
        if (!before) {
          doc["phase"] = "pending";
          doc["pickedQty"] = 0;
          doc["boxedQty"] = 0;
          doc["boxes"] = json::array();
        }
      });

  // Registered before the record's own routes so that "box" is never taken for an id.
  d.route("POST", "/box", {"write", "录入箱信息"}, [a](Ctx& ctx) {
    const json& body = ctx.object_body();
    const std::string id = text_of(body, "handlingId");
    if (id.empty()) fail(400, "请指定发货处理记录(handlingId)");
    Scope s = engine::write_scope(ctx);
    auto doc = a->engine().load(s.conn, handlings(*a), s.ent, id);
    // An unknown record is reported as 400 here, not 404, because its id comes from the body and
    // not the path.
    if (!doc) fail(400, "发货处理记录不存在: " + id);
    if (doc->value("phase", "") != "box") fail(409, "只有装箱中的发货处理记录可以录入箱");
    // The quantity must be a whole number from 1 to 1e9; a missing `qty` counts as invalid.
    auto qty = body.contains("qty") ? ledger::whole_units(body["qty"]) : std::nullopt;
    if (!qty || *qty < 1 || *qty > 1000000000) fail(400, "数量须为不小于 1 的整数");
    json measures = json::object();
    for (auto [key, label] : {std::pair{"weightKg", "重量"}, std::pair{"lengthCm", "长"}, std::pair{"widthCm", "宽"},
                              std::pair{"heightCm", "高"}})
      if (auto v = positive_measure(body, key, label)) measures[key] = *v;
    json& boxes = (*doc)["boxes"];
    // A stored value that is not an array is replaced by an empty array before any box is added.
    if (!boxes.is_array()) boxes = json::array();
    std::string no = text_of(body, "boxNo");
    if (utf8_length(no) > 64) fail(400, "箱号不能超过 64 个字符");
    // An empty box number takes the next ordinal. With 3 boxes it becomes "4", and if a box is
    // already named "4" the lot joins that box.
    if (no.empty()) no = std::to_string(boxes.size() + 1);
    json* box = nullptr;
    // The loop does not stop at the first match, so if the array holds duplicate numbers the last
    // match is used.
    for (auto& b : boxes)
      if (b.value("boxNo", "") == no) box = &b;
    if (box) {
      // The same box scanned again holds one more lot.
      (*box)["qty"] = (*box)["qty"].get<int64_t>() + *qty;
      // Measures given in this scan overwrite the box's own; measures left out keep their stored
      // values.
      for (const auto& [k, v] : measures.items()) (*box)[k] = v;
    } else {
      if (boxes.size() >= kMaxBoxes) fail(400, "箱数不能超过 " + std::to_string(kMaxBoxes));
      json b = {{"id", crypto::new_id()}, {"boxNo", no}, {"qty", *qty}};
      for (const auto& [k, v] : measures.items()) b[k] = v;
      boxes.push_back(b);
    }
    // boxedQty is recomputed from all boxes rather than incremented. For example, boxes of 10 and
    // 5, with a further 5 scanned into the first, give 20.
    int64_t boxed = 0;
    for (const auto& b : boxes) boxed += b.value("qty", int64_t(0));
    (*doc)["boxedQty"] = boxed;
    a->engine().save(s, handlings(*a), *doc);
    // The reply is 201 whether a box was created or an existing box grew.
    return Response::json_body(*doc, 201);
  });

  d.route("POST", "/:id/:action", {"write", "推进发货环节"}, [a](Ctx& ctx) {
    const std::string action = ctx.param("action");
    {
      // The existence check runs before the action is validated, so an unknown id answers 404 even
      // when the action is also unknown.
      if (!a->engine().load(ctx.conn(), handlings(*a), ctx.ent(), ctx.param("id"))) fail(404, "发货处理记录不存在");
    }
    if (!sh::is_handling_action(action)) fail(400, "未知的发货环节操作: " + action);
    // Delivering needs the `act` scope on top of the route's `write` scope.
    if (action == "deliver") http::require_scope(ctx, handlings(*a).scope_of("act"), "确认交运出库");
    Scope s = engine::write_scope(ctx);
    auto doc = a->engine().load(s.conn, handlings(*a), s.ent, ctx.param("id"));
    if (!doc) fail(404, "发货处理记录不存在");
    const std::string from = doc->value("phase", "");
    auto to = sh::handling_next(from, action);
    if (!to) fail(409, "发货处理记录当前环节为「" + from + "」，不能执行「" + action + "」");
    // finish-pick treats the whole total as picked; the other actions leave pickedQty as it is.
    if (action == "finish-pick") (*doc)["pickedQty"] = (*doc)["totalQty"];
    if (action == "deliver") {
      // The form this shipment carries leaves the warehouse with it, once.
      if (auto form = sh::form_by_number(*a, s.conn, s.ent, doc->value("formNo", ""))) {
        const std::string st = form->value("state", "");
        // An approved form is shipped out here. A form already shipped, received or closed lets
        // the delivery pass without shipping it again. Any other state refuses the delivery with
        // 409.
        if (st == "approved") sh::ship_out(*a, s, *form);
        else if (st != "shipped" && st != "received" && st != "closed")
          fail(409, "发货单 " + doc->value("formNo", "") + " 尚未审批，不能交运出库");
      }
    }
    (*doc)["phase"] = *to;
    a->engine().save(s, handlings(*a), *doc);
    a->engine().record_history(s, handlings(*a), (*doc)["id"], action, from, *to, "");
    return Response::json_body(*doc);
  });

  app.engine().add(std::move(d));
}

// Print templates are plain records. The only rule kept here is that at most one template per kind
// is marked default.
void register_templates(App& app) {
  App* a = &app;
  engine::ResourceDef d("print-template", "/supply/print-template", "打印模板");
  d.scope_area("ship")
      .field("templateKind", FieldType::kText, engine::kFilter).max_length(64).default_value("fnsku_label")
      .field("templateName", FieldType::kText, engine::kRequired | engine::kSort)
      .field("body", FieldType::kText).max_length(20000)
      .field("isDefault", FieldType::kBoolean, engine::kFilter).default_value(false)
      .before_save([a](Scope& s, json& doc, const json*) {
        trim_json_text(doc, "templateName");
        trim_json_text(doc, "templateKind");
        if (!doc.contains("templateName")) fail(400, "请填写模板名称");
        // A template without a kind becomes an fnsku_label template, matching the field's default.
        if (!doc.contains("templateKind")) doc["templateKind"] = "fnsku_label";
        // Saving a template that is not the default changes no other template.
        if (!doc.value("isDefault", false)) return;
        // One default per kind: this one takes it from the others.
        const std::string self = doc.value("id", "");
        // Every other template of the same kind that is still marked default is saved again with
        // isDefault false. Templates of other kinds are left alone.
        for (auto& other : catalogue::docs_where(s.conn, a->engine().def("print-template"), s.ent, "templateKind",
                                                 doc["templateKind"].get<std::string>())) {
          if (other.value("id", "") == self || !other.value("isDefault", false)) continue;
          other["isDefault"] = false;
          a->engine().save(s, a->engine().def("print-template"), other);
        }
      });
  app.engine().add(std::move(d));
}

}  // namespace

void register_ship_handling(App& app) {
  register_picks(app);
  register_handling(app);
  register_templates(app);
}

}  // namespace corvex::resources
