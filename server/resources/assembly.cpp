// Assembly orders assemble (`ass`) or disassemble (`dis`) stock of one product in one warehouse,
// following the product's assembly template as it was when the order was made. Each record posts
// through the stock ledger at once: the components consumed (with their waste) and the product
// made, or the reverse. The BOM routes walk the two relations between products — template lines
// and consumables — as a tree.
#include "resources/assembly.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "auth/permissions.hpp"
#include "common/text.hpp"
#include "http/app.hpp"
#include "ledger/ledger.hpp"
#include "resources/catalogue.hpp"
#include "resources/register.hpp"
#include "store/ledger_store.hpp"

namespace corvex::resources {

namespace assembly {

// Any code outside the five states falls back to its number as text, so state 7 yields "7".
std::string state_name(int state) {
  switch (state) {
    case kPending: return "待组装";
    case kRunning: return "组装中";
    case kDone: return "已完成";
    case kPartial: return "部分完成";
    case kCancelled: return "已取消";
  }
  return std::to_string(state);
}

namespace {
// A refusal always carries state 0; callers look only at `refusal` to tell a refused step from an
// allowed one.
Step refuse(int status, std::string message) { return {0, status, std::move(message)}; }
Step to(int state) { return {state, 0, ""}; }
// Builds the 409 message from the current state's display name and the attempted action.
std::string not_in(int state, const std::string& what) {
  return "执行单当前状态为「" + state_name(state) + "」，不能" + what;
}
}  // namespace

// Only pending or running orders take records, and each record must lie between 1 and what
// remains. With amount 10 and handled 7, values 1 to 3 pass: 3 leads to kDone, 1 or 2 to kRunning.
// The std::max keeps the quoted upper bound at 0 if handled already exceeds amount.
Step record_step(int state, int64_t amount, int64_t handled, int64_t value) {
  if (state != kPending && state != kRunning) return refuse(409, not_in(state, "入库"));
  if (value < 1 || value > amount - handled)
    return refuse(400, "入库数量须为 1 到 " + std::to_string(std::max<int64_t>(0, amount - handled)) + " 的整数");
  return to(handled + value == amount ? kDone : kRunning);
}

// Only assembly orders can change quantity, and only while pending, running or partial. Setting
// the quantity equal to what was handled closes the order: handled 4 and value 4 gives kDone,
// handled 0 and value 0 gives kCancelled. Any larger value keeps the current state, so a partial
// order stays partial.
Step change_step(const std::string& ftype, int state, int64_t handled, int64_t value) {
  if (ftype != "ass") return refuse(409, "拆分单不能改数量");
  if (state != kPending && state != kRunning && state != kPartial) return refuse(409, not_in(state, "改数量"));
  if (value < 0) return refuse(400, "请输入非负数字");
  if (value < handled) return refuse(409, "新数量不能小于已处理数量 " + std::to_string(handled));
  if (value == handled) return to(handled > 0 ? kDone : kCancelled);
  return to(state);
}

// Any state except done or cancelled can be stopped. The order becomes partial if anything was
// handled and cancelled otherwise; a partial order can be stopped again.
Step stop_step(int state, int64_t handled) {
  if (state == kDone || state == kCancelled) return refuse(409, not_in(state, "终止"));
  return to(handled > 0 ? kPartial : kCancelled);
}

// The state is not consulted. Reset is allowed whenever nothing has been handled, and it always
// returns to pending.
Step reset_step(int state, int64_t handled) {
  if (handled > 0) return refuse(409, "已有出入库记录，不能重置");
  (void)state;
  return to(kPending);
}

// Cancelling an order that is already cancelled succeeds and leaves it unchanged. Otherwise only a
// pending order with nothing handled can be cancelled.
Step cancel_step(int state, int64_t handled) {
  if (state == kCancelled) return to(kCancelled);
  if (state != kPending || handled > 0) return refuse(409, not_in(state, "取消"));
  return to(kCancelled);
}

namespace {
// Quantities and waste percentages become integers in millionths, so 1.5 becomes 1500000. Products
// of these stay within __int128.
constexpr __int128 kScale = 1000000;  // six decimals
__int128 scaled(double v) { return static_cast<__int128>(std::llround(v * double(kScale))); }
}  // namespace

// Multiplies handled by scaled quantity and by the scaled factor (100 + waste), then divides by
// 10^6·100·10^6, rounding up through (num + den − 1) / den. For quantity 1.5 and waste 10, handled
// 1, 2 and 3 give 1.65→2, 3.3→4 and 4.95→5. Three single records therefore consume 2, 2 and 1,
// which totals 5.
int64_t consumed(int64_t handled, double quantity, double waste_pct) {
  const __int128 num = __int128(handled) * scaled(quantity) * (100 * kScale + scaled(waste_pct));
  const __int128 den = kScale * 100 * kScale;
  return int64_t((num + den - 1) / den);
}

// Integer division truncates, so for non-negative inputs the result is rounded down: handled 3
// with quantity 1.5 gives 4.5→4.
int64_t returned(int64_t handled, double quantity) {
  return int64_t(__int128(handled) * scaled(quantity) / kScale);
}

}  // namespace assembly

using engine::FieldType;
using engine::Scope;
using http::Access;
using http::Ctx;
using http::fail;
using http::json;
using http::Response;

namespace {

namespace as = assembly;

// The definition that register_assembly adds to the engine. Loads, saves and history all go
// through it.
const engine::ResourceDef& orders(App& app) { return app.engine().def("assembly-exec"); }

// A whole number from JSON or from the text of a query parameter.
std::optional<int64_t> whole(const json& v) {
  // A string is trimmed and limited to 12 characters, and std::stod must consume all of it.
  // "12abc" stops after 2 of 5 characters and is rejected. std::stod throws on empty or
  // out-of-range text, and the catch turns that into nullopt. Whether the number is whole is left
  // to ledger::whole_units.
  if (v.is_string()) {
    std::string t = trim(v.get<std::string>());
    if (t.empty() || t.size() > 12) return std::nullopt;
    try {
      size_t used = 0;
      double d = std::stod(t, &used);
      if (used != t.size()) return std::nullopt;
      return ledger::whole_units(json(d));
    } catch (...) {
      return std::nullopt;
    }
  }
  return ledger::whole_units(v);
}

void apply(const as::Step& step) {
  // An allowed step (refusal 0) passes through; a refusal goes to fail with its status and
  // message.
  if (step.refusal) fail(step.refusal, step.message);
}

void set_state(json& doc, int state) {
  // The code and its display name are written together so they never disagree.
  doc["auditStatus"] = state;
  doc["auditStatusName"] = as::state_name(state);
}

json load_order(App& app, store::Connection& conn, const std::string& ent, const std::string& id) {
  auto doc = app.engine().load(conn, orders(app), ent, id);
  // An unknown id, or one outside the caller's ent, gives 404.
  if (!doc) fail(404, "执行单不存在");
  return *doc;
}

// One record: the posting for `value` more handled units, then the order's figures.
void record(App& app, Scope& s, json& doc, const json& body) {
  // A missing or non-whole amount leaves value empty.
  auto value = body.contains("amount") ? whole(body["amount"]) : std::nullopt;
  int state = doc.value("auditStatus", 1);
  int64_t amount = doc.value("amount", int64_t(0)), handled = doc.value("amountHandle", int64_t(0));
  if (!value) {
    // Checking the state with value 0 lets a 409 for a closed order win over the 400 for a bad
    // number. The range refusal that value 0 always produces is discarded.
    as::Step st = as::record_step(state, amount, handled, 0);  // the state's refusal first
    if (st.refusal == 409) apply(st);
    fail(400, "入库数量须为整数");
  }
  const int64_t q = value.value_or(0);
  // The real quantity is checked again; the step's state is what the order moves to afterwards.
  as::Step step = as::record_step(state, amount, handled, q);
  apply(step);
  std::string remark = text_of(body, "remark");
  const bool assemble = doc.value("ftype", "") == "ass";
  const std::string wh = doc.value("warehouseId", "");
  ledger::Posting p;
  p.source_no = doc.value("number", "");
  p.reason = remark.empty() ? (assemble ? "组装" : "拆分") : remark;
  p.operator_name = store::ledger::operator_name(s.conn, s.user);
  // Lines whose quantity is zero or less are skipped, so a record that does not move a component's
  // rounded cumulative figure posts nothing for it.
  auto line = [&](const std::string& op, const std::string& sku, int64_t q) {
    if (q <= 0) return;
    ledger::PostLine l;
    l.op = op;
    l.warehouse_id = wh;
    l.sku_id = sku;
    l.quantity = q;
    p.lines.push_back(l);
  };
  // Both consumed and returned are cumulative, so each line posts the figure at `after` minus the
  // figure at `handled`. Rounding then never adds up beyond the total for the whole order.
  const int64_t after = handled + q;
  // For disassembly the product goes out before its components come back. For assembly the
  // components go out and the product comes in last.
  if (!assemble) line("assembly_out", doc.value("mainSkuId", ""), q);
  for (const auto& l : doc.value("lines", json::array())) {
    // This inner q shadows the record quantity; here it is the per-unit quantity stored on the
    // order's line.
    double q = l.value("quantity", 0.0), waste = l.value("wastePct", 0.0);
    std::string child = l.value("childSkuId", "");
    if (assemble) line("assembly_out", child, as::consumed(after, q, waste) - as::consumed(handled, q, waste));
    else line("assembly_in", child, as::returned(after, q) - as::returned(handled, q));
  }
  if (assemble) line("assembly_in", doc.value("mainSkuId", ""), q);
  // The posting is made before amountHandle and the state are saved on the order.
  ledger::post(app, s, p);
  doc["amountHandle"] = after;
  set_state(doc, step.state);
  app.engine().save(s, orders(app), doc);
  // History stores the old and new state codes as text, with the remark.
  app.engine().record_history(s, orders(app), doc["id"], "record", std::to_string(state), std::to_string(step.state), remark);
}

// apply runs first, so a refused step leaves doc as it was. The old state is read before set_state
// overwrites it so history can record both.
void move(App& app, Scope& s, json& doc, const as::Step& step, const std::string& action) {
  apply(step);
  int from = doc.value("auditStatus", 1);
  set_state(doc, step.state);
  app.engine().save(s, orders(app), doc);
  app.engine().record_history(s, orders(app), doc["id"], action, std::to_string(from), std::to_string(step.state), "");
}

// ---- BOM ---------------------------------------------------------------------------------------

constexpr int kMaxNodes = 5000;

// Caches products, including missing ones as nullopt, and each product's children, so a product
// reached by many paths is loaded once per request. The nodes count is shared by the whole walk
// and limited by kMaxNodes.
struct Walk {
  App& app;
  store::Connection& conn;
  std::string ent;
  int max_depth;
  int nodes = 0;
  std::map<std::string, std::optional<json>> products;
  std::map<std::string, json> children_of;

  const std::optional<json>& product(const std::string& id) {
    auto it = products.find(id);
    if (it != products.end()) return it->second;
    // std::map references stay valid after later inserts, so the returned reference can be held
    // while the walk goes on.
    return products[id] = app.engine().load(conn, app.engine().def("material"), ent, id);
  }

  // The direct relations of a product: its template lines, then its consumables.
  const json& children(const std::string& id) {
    // The assembly template is looked up under the product's own id.
    auto it = children_of.find(id);
    if (it != children_of.end()) return it->second;
    json out = json::array();
    auto& e = app.engine();
    if (auto t = e.load(conn, e.def("assembly-template"), ent, id))
      for (const auto& l : t->value("lines", json::array())) out.push_back(node(l, "assembly"));
    if (const auto& m = product(id))
      for (const auto& l : m->value("consumables", json::array())) out.push_back(node(l, "consumable"));
    return children_of[id] = std::move(out);
  }

  json node(const json& line, const std::string& kind) {
    // Quantity defaults to 1 and waste to 0. When the child product exists, its current code
    // replaces the code copied onto the line, and its name is added.
    std::string id = line.value("childSkuId", "");
    json n = {{"skuId", id}, {"skuCode", line.value("childSkuCode", "")}, {"kind", kind},
              {"quantity", line.value("quantity", json(1))}, {"wastePct", line.value("wastePct", json(0))}};
    if (const auto& m = product(id)) {
      n["skuCode"] = m->value("skuCode", n["skuCode"].get<std::string>());
      n["productName"] = m->value("skuName", "");
    }
    return n;
  }

  void expand(json& n, std::vector<std::string>& path, int depth) {
    // Only nodes already on the path from the root count as a cycle. A product reached through two
    // separate branches is expanded in each.
    json kids = json::array();
    if (depth < max_depth) {
      // Children are iterated by value, so flags and nested children go on copies and the cached
      // lists stay unchanged.
      for (json c : children(n["skuId"].get<std::string>())) {
        // Once the shared count passes 5000, each later expansion stops at its first child and
        // marks its node truncated.
        if (++nodes > kMaxNodes) {
          n["truncated"] = true;
          break;
        }
        std::string id = c["skuId"];
        if (std::find(path.begin(), path.end(), id) != path.end()) {
          c["cycle"] = true;
          c["children"] = json::array();
        } else {
          path.push_back(id);
          expand(c, path, depth + 1);
          path.pop_back();
        }
        kids.push_back(std::move(c));
      }
    } else if (!children(n["skuId"].get<std::string>()).empty()) {
      n["truncated"] = true;
    }
    n["children"] = std::move(kids);
  }
};

}  // namespace

void register_assembly(App& app) {
  // The lambdas capture this pointer, so app must outlive the definition and the routes.
  App* a = &app;
  using namespace engine;

  ResourceDef d("assembly-exec", "/supply/assembly-exec", "组装执行单");
  d.scope_area("warehouse")
      .verb_needs("record", "act", "组装执行单入库")
      .number("number", "AS-{YYYYMMDD}-{seq:4}")
      .field("number", FieldType::kText, kSearch | kSort | kUnique).max_length(64)
      .field("ftype", FieldType::kText, kFilter).one_of({"ass", "dis"})
      .field("mainSkuId", FieldType::kText, kFilter).refers_to("material")
      .field("mainSkuCode", FieldType::kText, kSearch | kReadOnly)
      .field("mainSkuName", FieldType::kText, kReadOnly)
      .field("warehouseId", FieldType::kText, kFilter)
      .field("warehouseName", FieldType::kText, kReadOnly)
      .field("amount", FieldType::kInteger)
      .field("amountHandle", FieldType::kInteger, kReadOnly)
      .field("auditStatus", FieldType::kInteger, kFilter | kReadOnly)
      .field("auditStatusName", FieldType::kText, kReadOnly)
      .field("shipmentNo", FieldType::kText, kSearch).max_length(64)
      .field("remark").max_length(2000)
      .field("lines", FieldType::kJson, kReadOnly)
      .filter("numberLike", "number", FilterOp::kLike)
      .filter("skuLike", "mainSkuCode", FilterOp::kLike)
      .filter("shipmentLike", "shipmentNo", FilterOp::kLike)
      .lines_refer_to("lines", "childSkuId", "material")
      .before_save([a](Scope& s, json& doc, const json* before) {
        // On update, ftype, mainSkuId, warehouseId and amount must match the stored order. A field
        // absent on both sides compares equal through the json() default.
        if (before) {
          for (const char* k : {"ftype", "mainSkuId", "warehouseId", "amount"})
            if (doc.value(k, json()) != before->value(k, json()))
              fail(409, std::string("执行单的 ") + k + " 不能直接修改，请用改数量或新建执行单");
          return;
        }
        // On create, the type must be ass or dis, the amount must be 1 to 1000000000, and the
        // product and warehouse must load. The product must also have a template with at least one
        // line.
        auto& e = a->engine();
        std::string ftype = text_of(doc, "ftype");
        if (ftype != "ass" && ftype != "dis") fail(400, "类型须为 ass（组装）或 dis（拆分）");
        auto amount = doc.contains("amount") ? whole(doc["amount"]) : std::nullopt;
        if (!amount || *amount < 1 || *amount > 1000000000) fail(400, "数量须为大于 0 的整数");
        std::string sku = text_of(doc, "mainSkuId");
        auto product = sku.empty() ? std::nullopt : e.load(s.conn, e.def("material"), s.ent, sku);
        if (!product) fail(400, "请选择产品");
        std::string wh = text_of(doc, "warehouseId");
        auto warehouse = wh.empty() ? std::nullopt : e.load(s.conn, e.def("warehouse"), s.ent, wh);
        if (!warehouse) fail(400, "请选择仓库");
        auto tpl = e.load(s.conn, e.def("assembly-template"), s.ent, sku);
        if (!tpl || tpl->value("lines", json::array()).empty())
          fail(400, product->value("skuCode", "") + " 没有组装模板，请先维护组合模板");
        // Only four fields of each template line are copied onto the order. Later records read
        // these copies, not the template.
        json lines = json::array();
        for (const auto& l : (*tpl)["lines"])
          lines.push_back({{"childSkuId", l.value("childSkuId", "")}, {"childSkuCode", l.value("childSkuCode", "")},
                           {"quantity", l.value("quantity", json(1))}, {"wastePct", l.value("wastePct", json(0))}});
        doc["ftype"] = ftype;
        doc["amount"] = *amount;
        // handled and state are set here whatever the client sent.
        doc["amountHandle"] = 0;
        doc["mainSkuId"] = sku;
        doc["mainSkuCode"] = product->value("skuCode", "");
        doc["mainSkuName"] = product->value("skuName", "");
        doc["warehouseId"] = wh;
        doc["warehouseName"] = warehouse->value("name", "");
        doc["lines"] = std::move(lines);
        set_state(doc, as::kPending);
      })
      .before_delete([](Scope&, const json&) { fail(409, "执行单不能删除，请取消（状态变为已取消，记录保留）"); });

  d.route("POST", "/list", "read", [a](Ctx& ctx) {
    const json& body = ctx.object_body();
    // Starts from the defaults for an empty query. Page and pageSize must be whole and at least 1,
    // and are capped at 100000.
    engine::ListQuery q = engine::list_query_from_body(json::object());
    for (const char* k : {"page", "pageSize"})
      if (body.contains(k)) {
        auto v = whole(body[k]);
        if (!v || *v < 1) fail(400, std::string(k) + " 须为正整数");
        (std::string(k) == "page" ? q.page : q.page_size) = int(std::min<int64_t>(*v, 100000));
      }
    // Null and empty-string filters are ignored rather than matched.
    for (const char* k : {"ftype", "auditStatus", "warehouseId", "mainSkuId"})
      if (body.contains(k) && !body[k].is_null() && !(body[k].is_string() && body[k].get<std::string>().empty()))
        q.filters[k] = body[k];
    std::string search = text_of(body, "search");
    if (!search.empty()) {
      std::string type = text_of(body, "searchType");
      // An empty searchType searches by number; an unknown one gives 400.
      if (type.empty() || type == "number") q.filters["numberLike"] = search;
      else if (type == "sku") q.filters["skuLike"] = search;
      else if (type == "shipment") q.filters["shipmentLike"] = search;
      else fail(400, "searchType 须为 number、sku 或 shipment");
    }
    auto res = a->engine().list(ctx.conn(), orders(*a), ctx.ent(), q);
    return Response::raw_json(engine::rows_reply(res.docs, res.total));
  });
  d.route("POST", "/:id/record", {"act", "组装执行单入库"}, [a](Ctx& ctx) {
    const json& body = ctx.object_body();
    Scope s = engine::write_scope(ctx);
    // The order is loaded inside the write scope that record later posts and saves through.
    json doc = load_order(*a, s.conn, s.ent, ctx.param("id"));
    record(*a, s, doc, body);
    return Response::json_body(doc);
  });
  d.route("GET", "/:id/stop", {"write", "终止组装执行单"}, [a](Ctx& ctx) {
    Scope s = engine::write_scope(ctx);
    json doc = load_order(*a, s.conn, s.ent, ctx.param("id"));
    // The stop rule is applied with the stored state and handled count, read with defaults 1 and
    // 0.
    move(*a, s, doc, as::stop_step(doc.value("auditStatus", 1), doc.value("amountHandle", int64_t(0))), "stop");
    return Response::json_body(doc);
  });
  d.route("GET", "/:id/reset", {"write", "重置组装执行单"}, [a](Ctx& ctx) {
    Scope s = engine::write_scope(ctx);
    json doc = load_order(*a, s.conn, s.ent, ctx.param("id"));
    move(*a, s, doc, as::reset_step(doc.value("auditStatus", 1), doc.value("amountHandle", int64_t(0))), "reset");
    return Response::json_body(doc);
  });
  d.route("GET", "/:id/change-amount", {"write", "修改组装数量"}, [a](Ctx& ctx) {
    // The value is parsed before loading, but the 400 comes after the load, so an unknown id gives
    // 404 first.
    auto raw = ctx.req.query_value("value");
    auto value = raw ? whole(json(*raw)) : std::nullopt;
    Scope s = engine::write_scope(ctx);
    json doc = load_order(*a, s.conn, s.ent, ctx.param("id"));
    if (!value) fail(400, "请输入非负数字");
    const int64_t v = value.value_or(0);
    int64_t handled = doc.value("amountHandle", int64_t(0));
    as::Step step = as::change_step(doc.value("ftype", ""), doc.value("auditStatus", 1), handled, v);
    // Checked before amount is written, so a refused change leaves doc untouched; move applies the
    // same allowed step again.
    apply(step);
    doc["amount"] = v;
    move(*a, s, doc, step, "change-amount");
    return Response::json_body(doc);
  });
  d.route("GET", "/delete", {"write", "取消组装执行单"}, [a](Ctx& ctx) {
    // Takes ids, then id. The list is split on commas, trimmed, stripped of empties and
    // de-duplicated, so "a, b,,a" gives [a, b].
    std::string ids = ctx.req.query_value("ids").value_or(ctx.req.query_value("id").value_or(""));
    std::vector<std::string> list;
    // `<=` also handles the last segment after the final comma, and for empty input one empty
    // segment that is then dropped.
    for (size_t start = 0; start <= ids.size();) {
      size_t comma = std::min(ids.find(',', start), ids.size());
      std::string one = trim(ids.substr(start, comma - start));
      if (!one.empty() && std::find(list.begin(), list.end(), one) == list.end()) list.push_back(one);
      start = comma + 1;
    }
    if (list.empty()) fail(400, "缺少必填参数: ids");
    if (list.size() > 1000) fail(400, "一次最多处理 1000 张执行单");
    Scope s = engine::write_scope(ctx);
    std::vector<json> docs;
    // The first loop checks every order before the second loop changes any; a refusal names the
    // order's number, or the id if it has none.
    for (const auto& id : list) {
      json doc = load_order(*a, s.conn, s.ent, id);
      as::Step step = as::cancel_step(doc.value("auditStatus", 1), doc.value("amountHandle", int64_t(0)));
      if (step.refusal) fail(step.refusal, doc.value("number", id) + "：" + step.message);
      docs.push_back(std::move(doc));
    }
    // Orders that were already cancelled are left unsaved but still count in the reply.
    for (auto& doc : docs)
      if (doc.value("auditStatus", 1) != as::kCancelled) move(*a, s, doc, as::Step{as::kCancelled, 0, ""}, "cancel");
    return Response::json_body({{"cancelled", docs.size()}});
  });
  app.engine().add(std::move(d));

  // ---- BOM ----
  auto& r = app.router();
  r.add("GET", "/supply/bom/tree/:skuId", Access::kUser, {perm::scope("material", "read"), "查看 BOM"}, [a](Ctx& ctx) {
    // maxDepth defaults to 10 and, when given, must be a whole number from 1 to 20.
    int depth = 10;
    if (auto raw = ctx.req.query_value("maxDepth"); raw && !raw->empty()) {
      auto v = whole(json(*raw));
      if (!v || *v < 1 || *v > 20) fail(400, "maxDepth 须为 1 到 20 的整数");
      depth = int(*v);
    }
    Walk w{*a, ctx.conn(), ctx.ent(), depth, 0, {}, {}};
    const std::string id = ctx.param("skuId");
    const auto& m = w.product(id);
    if (!m) fail(404, "产品不存在");
    json root = {{"skuId", id}, {"skuCode", m->value("skuCode", "")}, {"productName", m->value("skuName", "")},
                 {"quantity", 1}, {"wastePct", 0}};
    // The root starts on the path, so a product that lists itself is marked as a cycle at once.
    std::vector<std::string> path{id};
    w.expand(root, path, 0);
    return Response::json_body(root);
  });
  r.add("GET", "/supply/bom/components", Access::kUser, {perm::scope("material", "read"), "查看 BOM"}, [a](Ctx& ctx) {
    std::string id = trim(ctx.req.query_value("parentSkuId").value_or(""));
    if (id.empty()) fail(400, "缺少必填参数: parentSkuId");
    // Depth 1; only direct relations are returned, unexpanded. A product id that does not load
    // gives 404.
    Walk w{*a, ctx.conn(), ctx.ent(), 1, 0, {}, {}};
    if (!w.product(id)) fail(404, "产品不存在");
    return Response::json_body(w.children(id));
  });
  r.add("POST", "/supply/bom/components", Access::kUser, {perm::scope("material", "write"), "维护 BOM"}, [a](Ctx& ctx) {
    const json& body = ctx.object_body();
    std::string parent = text_of(body, "parentSkuId"), child = text_of(body, "childSkuId");
    // kind defaults to assembly when absent or null. Quantity defaults to 1 and waste to 0 before
    // the line goes to the catalogue.
    std::string kind = body.contains("kind") && !body["kind"].is_null() ? text_of(body, "kind") : "assembly";
    if (parent.empty() || child.empty()) fail(400, "缺少必填字段: parentSkuId, childSkuId");
    if (kind != "assembly" && kind != "consumable") fail(400, "kind 须为 assembly 或 consumable");
    Scope s = engine::write_scope(ctx);
    json line = {{"childSkuId", child}, {"quantity", body.value("quantity", json(1))}, {"wastePct", body.value("wastePct", json(0))}};
    json saved = kind == "assembly" ? ::corvex::catalogue::add_template_line(*a, s, parent, line)
                                    : ::corvex::catalogue::add_consumable_line(*a, s, parent, line);
    return Response::json_body(saved, 201);
  });
}

}  // namespace corvex::resources
