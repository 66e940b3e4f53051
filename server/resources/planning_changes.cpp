// Purchase change orders (a request to change an order, approved and then applied to it),
// preprocess orders (work on goods in a warehouse, with the passed quantity recorded) and
// consumable purchase orders (ordered, then received in full through the stock ledger).
//
// Applying a change writes the purchase order in the request's transaction through the order
// module's own functions: totals, payments, the in-transit bucket and the status follow as they do
// for the order's own calls, and the purchase history records what changed.
#include <algorithm>
#include <cctype>
#include <cmath>

#include "common/clock.hpp"
#include "common/text.hpp"
#include "http/app.hpp"
#include "ledger/ledger.hpp"
#include "resources/catalogue.hpp"
#include "resources/partners_rules.hpp"
#include "resources/planning_changes_rules.hpp"
#include "resources/purchase_orders.hpp"
#include "resources/register.hpp"
#include "store/ledger_store.hpp"

namespace corvex::resources {

namespace {

using engine::FieldType;
using engine::FilterOp;
using engine::Scope;
using http::fail;
using http::json;

namespace po = purchase_orders;

// The purchase-order definition that every load and list of orders below goes through.
const engine::ResourceDef& orders(App& app) { return app.engine().def("purchase-order"); }

// The `value` of an optional {value} object, trimmed; "" when absent.
std::string value_of(const json& doc, const char* key) {
  // Absent or null gives ""; so does an object whose value is missing or null. A string value is
  // trimmed, and a number gives its JSON text ({value: 12} gives "12"). Any other shape fails with
  // 400.
  if (!doc.contains(key) || doc[key].is_null()) return "";
  const json& v = doc[key];
  if (v.is_object()) {
    if (!v.contains("value") || v["value"].is_null()) return "";
    if (v["value"].is_string()) return trim(v["value"].get<std::string>());
    if (v["value"].is_number()) return v["value"].dump();
    fail(400, std::string(key) + ".value 应为文本");
  }
  fail(400, std::string(key) + " 应为 {value} 对象");
}

// An order named by id, else by number (the dialog takes either).
std::optional<json> order_by_id_or_number(App& app, store::Connection& conn, const std::string& ent, const std::string& key) {
  // The key is tried as an id first; only when no order loads is it matched against poNumber, with
  // a page of one.
  if (auto o = app.engine().load(conn, orders(app), ent, key)) return o;
  engine::ListQuery q;
  q.filters["poNumber"] = key;
  q.page_size = 1;
  auto found = app.engine().list(conn, orders(app), ent, q);
  if (found.docs.empty()) return std::nullopt;
  return json::parse(found.docs.front());
}

std::optional<json> product_by_code(App& app, store::Connection& conn, const std::string& ent, const std::string& code) {
  auto m = catalogue::material_by_sku(app, conn, ent, code);
  // A material whose deletedAt holds anything other than null counts as gone, so a change cannot
  // add a deleted product.
  if (!m || (m->contains("deletedAt") && !(*m)["deletedAt"].is_null())) return std::nullopt;
  return m;
}

// The code a line is known by: productCode, else skuCode, else skuId, else "". Matching and
// snapshots both use it.
std::string line_code(const json& line) { return line.value("productCode", line.value("skuCode", line.value("skuId", ""))); }

// The line a change names by its "<SKU code>:" prefix, else the order's only line.
json& named_line(json& order, const std::string& code) {
  json* found = nullptr;
  // With an empty code every line is a hit, so only a one-line order passes; a three-line order
  // fails 409 and asks for a prefix. With a code, the match ignores ASCII case and exactly one
  // line must match. The returned reference points into order["items"].
  int matches = 0;
  for (auto& l : order["items"]) {
    bool hit = code.empty() || ascii_lower(line_code(l)) == ascii_lower(code);
    if (hit) found = &l, ++matches;
  }
  if (code.empty() && matches != 1)
    fail(409, "采购单 " + po::number_of(order) + " 有 " + std::to_string(matches) + " 行明细，请在变更值前加「SKU编码:」指明明细");
  if (!code.empty() && matches == 0) fail(409, "采购单 " + po::number_of(order) + " 没有 SKU " + code + " 的明细");
  if (matches > 1) fail(409, "采购单 " + po::number_of(order) + " 有多行 SKU " + code + " 的明细，无法确定要变更的一行");
  return *found;
}

// The price the order's supplier quotes for `qty` of a product in the order's currency, if any.
std::optional<double> supplier_quote(App& app, store::Connection& conn, const std::string& ent, const json& order,
                                     const std::string& sku, int64_t qty) {
  // Only relations with the order's supplier count. The first one is kept unless a later one is
  // isDefault while the kept one is not, so a default relation wins.
  auto rels = catalogue::docs_where(conn, app.engine().def("supplier-sku"), ent, "skuId", sku);
  const json* chosen = nullptr;
  for (const auto& r : rels) {
    if (r.value("supplierId", "") != order.value("supplierId", "")) continue;
    if (!chosen || (r.value("isDefault", false) && !chosen->value("isDefault", false))) chosen = &r;
  }
  if (!chosen) return std::nullopt;
  auto q = partners::quote_for(*chosen, qty);
  // A quote in a currency other than the order's is not converted; it gives no price at all.
  if (!q || !(*q)["unitPrice"].is_number() || q->value("currency", "CNY") != order.value("currencyCode", "CNY"))
    return std::nullopt;
  return round_money((*q)["unitPrice"].get<double>());
}

// The before/after picture kept in the purchase history for a line change.
json line_snapshot(const json& line) {
  return {{"skuCode", line_code(line)}, {"quantity", line.value("quantity", json(0))},
          {"unitPrice", line.value("unitPrice", json(0))}, {"receivedQty", po::received_of(line)}};
}

// Posts what the in-transit bucket needs to follow the order from `have` to what it holds now.
void follow_transit(App& app, Scope& s, const json& order, const po::Transit& have) {
  // Compares the in-transit picture taken before the edit with the one the order holds now. If
  // nothing differs, no posting is made.
  auto moves = po::transit_moves(have, po::transit_of(order));
  if (moves.empty()) return;
  ledger::Posting p;
  p.source_no = order.value("poNumber", "");
  p.reason = "采购变更单应用";
  p.operator_name = store::ledger::operator_name(s.conn, s.user);
  // Growth first, then what shrinks, as the order's own saves do.
  for (auto& m : moves)
    if (m.op == "expect_inbound") p.lines.push_back(m);
  for (auto& m : moves)
    if (m.op != "expect_inbound") p.lines.push_back(m);
  ledger::post(app, s, p);
}

// Writes an approved change into its purchase order (see the file's opening note).
void apply_change(App& app, Scope& s, json& change) {
  // purchaseOrderId was resolved to the order's id when the change was created.
  auto found = app.engine().load(s.conn, orders(app), s.ent, change.value("purchaseOrderId", ""));
  if (!found) fail(409, "采购变更单的采购单已不存在");
  json& order = *found;
  const std::string status = order.value("poStatus", "");
  if (status == "closed" || status == "cancelled")
    fail(409, "采购单 " + po::number_of(order) + " 当前状态为「" + po::status_label(status) + "」，不能应用变更");
  const std::string type = change.value("changeType", "");
  const std::string value = change.value("afterValue", "");
  // Captured before any edit, so follow_transit can post only the difference the change makes.
  po::Transit have = po::transit_of(order);
  // The history record: the action is "change_" plus the type, e.g. change_quantity, and it is
  // linked back to this change.
  json rec = {{"poId", order["id"]}, {"changeKind", "change"}, {"action", "change_" + type},
              {"changeNo", change.value("changeNo", "")}, {"changeId", change["id"]}};
  if (!text_of(change, "reason").empty()) rec["remark"] = change["reason"];

  if (type == "delivery") {
    rec["beforeValue"] = order.value("expectedDeliveryDate", json());
    order["expectedDeliveryDate"] = value;
    rec["afterValue"] = value;
  } else if (type == "quantity" || type == "price" || type == "cancel_line") {
    // Splits an optional "<SKU code>:" prefix from the value; without a prefix the order must have
    // a single line.
    auto named = planning::split_line_prefix(value);
    std::string code = named.code;
    // For cancel_line a value such as "ABC-1" with no colon names the line by itself.
    if (type == "cancel_line" && code.empty()) code = named.rest;  // a bare code names the line too
    json& line = named_line(order, code);
    const std::string code_shown = line_code(line);
    // The received count is the floor for any new quantity and decides whether cancel_line shrinks
    // or removes the line.
    const int64_t received = po::received_of(line);
    rec["poItemId"] = line.value("id", "");
    rec["beforeValue"] = line_snapshot(line);
    if (type == "quantity") {
      // The value passed planning::check_change_value when the change was saved, and the parsed
      // count is used directly. With 30 received, a new quantity of 20 fails 409, while 30 is
      // accepted.
      int64_t q = *planning::positive_units(named.rest);
      if (q < received)
        fail(409, code_shown + " 已收货 " + std::to_string(received) + "，数量不能改为 " + std::to_string(q));
      line["quantity"] = q;
      rec["afterValue"] = line_snapshot(line);
    } else if (type == "price") {
      line["unitPrice"] = *planning::price_of(named.rest);
      rec["afterValue"] = line_snapshot(line);
    } else if (received > 0) {
      // What arrived stays on the order; the rest is no longer expected.
      line["quantity"] = received;
      rec["afterValue"] = line_snapshot(line);
    } else {
      // Removing a line needs at least one other line to remain.
      if (order["items"].size() <= 1)
        fail(409, "采购单 " + po::number_of(order) + " 只有这一行明细，不能取消，请取消整张采购单");
      // The list is rebuilt without this id. `line` points into the replaced array, so it is not
      // read after the swap.
      const std::string id = line.value("id", "");
      json kept = json::array();
      for (auto& l : order["items"])
        if (l.value("id", "") != id) kept.push_back(l);
      order["items"] = std::move(kept);
      rec["afterValue"] = nullptr;
    }
  } else if (type == "add_line") {
    // The order's line count is checked again here, because lines may have been added since the
    // change was created.
    auto add = *planning::parse_add_line(value);
    if (order["items"].size() >= po::kMaxLines) fail(409, "明细行不能超过 " + std::to_string(po::kMaxLines) + " 行");
    auto product = product_by_code(app, s.conn, s.ent, add.code);
    if (!product) fail(409, "产品 " + add.code + " 已不存在");
    // An explicit price wins. Otherwise the supplier's quote for the quantity is used, and 0 when
    // there is none.
    double price = add.price ? *add.price
                             : supplier_quote(app, s.conn, s.ent, order, (*product)["id"], add.quantity).value_or(0.0);
    // Line ids count up per order and are never reused (the order module's rule).
    int64_t n = order.value("nextLine", int64_t(1));
    // With nextLine 4 the new id is "<order id>-4" and nextLine becomes 5; an order without
    // nextLine starts at 1.
    order["nextLine"] = n + 1;
    // A new line starts with nothing received or paid.
    json line = {{"id", order.value("id", "") + "-" + std::to_string(n)}, {"skuId", (*product)["id"]},
                 {"skuCode", product->value("skuCode", "")}, {"productCode", product->value("skuCode", "")},
                 {"quantity", add.quantity}, {"unitPrice", price}, {"currency", order.value("currencyCode", "CNY")},
                 {"totalin", 0}, {"receivedQty", 0}, {"paystatus", 0}, {"totalpay", 0}};
    order["items"].push_back(line);
    rec["poItemId"] = line["id"];
    rec["beforeValue"] = nullptr;
    rec["afterValue"] = line_snapshot(line);
  } else {
    // For "other", the order is left alone; only the stored before/after values go to the history.
    rec["beforeValue"] = change.value("beforeValue", json());
    rec["afterValue"] = change.value("afterValue", json());
  }

  // Delivery edits only a date, so totals, payments and the in-transit bucket are left alone.
  // "Other" does not even save the order (see below).
  if (type != "other" && type != "delivery") {
    // Receipts decide the status once the order is out with the supplier.
    if (status == "sent" || status == "partial" || status == "received")
      order["poStatus"] = po::status_after_receipts(order["items"]);
    // Totals are refreshed before payments are settled and transit is posted, so both work from
    // the edited lines.
    po::refresh_totals(order);
    po::settle_payments(app, s, order);
    follow_transit(app, s, order, have);
  }
  if (type != "other") po::save_order(app, s, order);
  // The history is written for every type, including "other".
  po::add_history(app, s, std::move(rec));
  // Stamped on the change itself; the apply verb's transition moves its status from approved to
  // applied.
  change["appliedAt"] = format_iso_utc(s.now);
}

void register_changes(App& app) {
  App* a = &app;
  using namespace engine;
  ResourceDef d("purchase-change", "/supply/purchase/changes", "采购变更单");
  // All three verbs need the approve permission. Approve and reject start only from pending, and
  // apply only from approved, so each change is applied at most once.
  d.scope_area("purchase")
      .verb_needs("approve", "approve", "审批采购变更单")
      .verb_needs("reject", "approve", "拒绝采购变更单")
      .verb_needs("apply", "approve", "应用采购变更单")
      .number("changeNo", "CHG-{YYYYMMDD}-{seq:4}")
      .field("changeNo", FieldType::kText, kSearch | kSort | kReadOnly)
      .field("purchaseOrderId", FieldType::kText, kFilter | kReadOnly)
      .field("poNumber", FieldType::kText, kSearch | kReadOnly)
      .field("changeType", FieldType::kText, kFilter | kReadOnly)
      .field("beforeValue", FieldType::kText, kReadOnly)
      .field("afterValue", FieldType::kText, kReadOnly)
      .field("reason").max_length(2000)
      .status("status", "pending",
              {{"approve", {"pending"}, "approved"}, {"reject", {"pending"}, "rejected"}, {"apply", {"approved"}, "applied"}})
      .filter("status", "status", FilterOp::kEq)
      .filter("changeType", "changeType", FilterOp::kEq)
      .filter("purchaseOrderId", "purchaseOrderId", FilterOp::kEq)
      .deletable_in({"pending", "rejected"})
      .before_save([a](Scope& s, json& doc, const json* before) {
        // A change can only be created; any later save is refused, even one that alters nothing.
        if (before) fail(409, "采购变更单创建后不能修改，请拒绝后新建");
        // poId is read before purchaseOrderId, and either may hold an order id or an order number.
        std::string key = text_of(doc, "poId");
        if (key.empty()) key = text_of(doc, "purchaseOrderId");
        if (key.empty()) fail(400, "请填写采购单 ID / 单号");
        auto order = order_by_id_or_number(*a, s.conn, s.ent, key);
        if (!order) fail(404, "采购单不存在: " + key);
        std::string kind = text_of(doc, "changeKind");
        if (kind.empty()) kind = text_of(doc, "changeType");
        // change_type_of turns the given kind into the stored change type; an unknown kind fails
        // 400.
        auto type = planning::change_type_of(kind);
        if (!type) fail(400, "变更类型须为 qty、price、delivery、cancel、add_line 或 other");
        // Both values arrive as {value} objects and are capped at 500 characters, counted in UTF-8
        // characters rather than bytes.
        std::string before_value = value_of(doc, "beforeData"), after_value = value_of(doc, "afterData");
        for (const std::string* v : {&before_value, &after_value})
          if (utf8_length(*v) > 500) fail(400, "变更值不能超过 500 个字符");
        // cancel_line and other may leave the after value empty; the other four types need one.
        if (after_value.empty() && (*type == "quantity" || *type == "price" || *type == "delivery" || *type == "add_line"))
          fail(400, "请填写变更后值");
        if (auto why = planning::check_change_value(*type, after_value); !why.empty()) fail(400, why);
        if (*type == "add_line") {
          auto add = planning::parse_add_line(after_value);
          // The product is checked here and again in apply_change, since it can be deleted between
          // creation and apply.
          if (!product_by_code(*a, s.conn, s.ent, add->code)) fail(400, "产品不存在: " + add->code);
        }
        // The input-only keys are dropped and replaced by the stored fields; empty values are kept
        // as null.
        for (const char* k : {"poId", "changeKind", "beforeData", "afterData"}) doc.erase(k);
        doc["purchaseOrderId"] = (*order)["id"];
        doc["poNumber"] = order->value("poNumber", "");
        doc["changeType"] = *type;
        doc["beforeValue"] = before_value.empty() ? json(nullptr) : json(before_value);
        doc["afterValue"] = after_value.empty() ? json(nullptr) : json(after_value);
        trim_json_text(doc, "reason");
        if (text_of(doc, "reason").empty()) doc.erase("reason");
      })
      .action("approve", [](Scope& s, json& doc, const json& body) {
        std::string note = text_of(body, "comment");
        // The approval comment is optional; the timestamp is always set.
        if (!note.empty()) doc["approvalComment"] = note;
        doc["approvedAt"] = format_iso_utc(s.now);
        return json(nullptr);
      })
      .action("reject", [](Scope& s, json& doc, const json& body) {
        std::string note = text_of(body, "comment");
        // A rejection needs a note, taken from comment and else from reason.
        if (note.empty()) note = text_of(body, "reason");
        if (note.empty()) fail(400, "请填写拒绝原因");
        doc["rejectReason"] = note;
        doc["rejectedAt"] = format_iso_utc(s.now);
        return json(nullptr);
      })
      .action("apply", [a](Scope& s, json& doc, const json&) {
        // The order is written in the same transaction as the change, through apply_change.
        apply_change(*a, s, doc);
        return json(nullptr);
      });
  app.engine().add(std::move(d));
}

// ---- preprocess orders -------------------------------------------------------------------------

std::optional<double> number_in(const json& body, const char* key) {
  // Absent or null gives no value. Anything that is not a finite number fails 400.
  if (!body.contains(key) || body[key].is_null()) return std::nullopt;
  if (!body[key].is_number() || !std::isfinite(body[key].get<double>())) fail(400, std::string(key) + " 应为数字");
  return body[key].get<double>();
}

void register_preprocess(App& app) {
  App* a = &app;
  using namespace engine;
  ResourceDef d("purchase-preprocess", "/supply/purchase/preprocess", "预处理单");
  d.scope_area("purchase")
      .number("formNo", "PP-{YYYYMMDD}-{seq:4}")
      .field("formNo", FieldType::kText, kSearch | kSort | kReadOnly)
      .field("preprocessType", FieldType::kText, kFilter).alias("preprocessKind")
      .one_of({"qc", "labeling", "packaging", "rework", "split"}).default_value("qc")
      .field("warehouseId", FieldType::kText, kFilter).refers_to("warehouse")
      .field("warehouseName", FieldType::kText, kReadOnly)
      .field("skuId", FieldType::kText, kFilter | kReadOnly)
      .field("skuCode", FieldType::kText, kSearch | kReadOnly)
      .field("skuName", FieldType::kText, kReadOnly)
      .field("quantity", FieldType::kNumber).alias("totalSkus").range(0, 1e9)
      .field("notes")
      .field("remark", FieldType::kText, kReadOnly)
      .field("passQty", FieldType::kNumber, kReadOnly)
      .field("failQty", FieldType::kNumber, kReadOnly)
      .field("reworkQty", FieldType::kNumber, kReadOnly)
      .field("resultRemark", FieldType::kText, kReadOnly)
      .field("passedQuantity", FieldType::kNumber, kReadOnly)
      .status("status", "pending",
              {{"start", {"pending"}, "in_progress"},
               {"complete", {"in_progress"}, "completed"},
               {"cancel", {"pending", "in_progress"}, "cancelled"}})
      .filter("status", "status", FilterOp::kEq)
      .filter("preprocessType", "preprocessType", FilterOp::kEq)
      .filter("warehouseId", "warehouseId", FilterOp::kEq)
      .deletable_in({"pending", "cancelled"})
      .before_save([a](Scope& s, json& doc, const json* before) {
        auto& e = a->engine();
        // After creation these five fields are frozen. Other fields, such as the result figures
        // set by the actions, can still change.
        if (before) {
          // Statuses and figures change only through their own calls.
          for (const char* k : {"status", "warehouseId", "quantity", "notes", "preprocessType"})
            if (doc.value(k, json()) != before->value(k, json())) fail(409, std::string("预处理单的 ") + k + " 创建后不能修改");
          return;
        }
        std::string wh = text_of(doc, "warehouseId");
        if (wh.empty()) fail(400, "请选择仓库");
        auto w = e.load(s.conn, e.def("warehouse"), s.ent, wh);
        if (!w) fail(400, "仓库不存在: " + wh);
        // The value must be a number above 0; a missing value, text or 0 all fail here.
        if (!doc.contains("quantity") || !doc["quantity"].is_number() || !(doc["quantity"].get<double>() > 0))
          fail(400, "数量必须大于 0");
        // The notes must carry a SKU segment; whatever else they hold becomes the remark.
        auto notes = planning::split_notes(text_of(doc, "notes"));
        if (!notes) fail(400, "备注中缺少「sku:」段，请选择 SKU");
        // The SKU segment may hold a material id or a SKU code.
        auto product = catalogue::material_by_id_or_sku(*a, s.conn, s.ent, notes->sku);
        if (!product) fail(400, "产品不存在: " + notes->sku);
        doc["warehouseId"] = wh;
        doc["warehouseName"] = w->value("name", "");
        doc["skuId"] = (*product)["id"];
        doc["skuCode"] = product->value("skuCode", "");
        doc["skuName"] = product->value("skuName", "");
        if (notes->remark.empty()) doc.erase("remark");
        else doc["remark"] = notes->remark;
      })
      .action("result", [](Scope&, json& doc, const json& body) {
        // Results can be recorded only while in progress, and each call overwrites the last one.
        if (doc.value("status", "") != "in_progress")
          fail(409, "预处理单 " + doc.value("formNo", "") + " 不在处理中，不能登记处理结果");
        // A figure that is absent counts as 0 for the check against the form's quantity.
        double qty = doc.value("quantity", 0.0);
        double passed = number_in(body, "passQty").value_or(0), failed = number_in(body, "failQty").value_or(0),
               reworked = number_in(body, "reworkQty").value_or(0);
        // passQty is still required, even though number_in above accepted its absence.
        if (!body.contains("passQty") || body["passQty"].is_null()) fail(400, "请填写合格数量");
        if (auto why = planning::check_result(qty, passed, failed, reworked); !why.empty()) fail(400, why);
        doc["passQty"] = passed;
        doc["failQty"] = failed;
        doc["reworkQty"] = reworked;
        std::string remark = text_of(body, "remark");
        if (utf8_length(remark) > 2000) fail(400, "处理结果备注不能超过 2000 个字符");
        if (remark.empty()) doc.erase("resultRemark");
        else doc["resultRemark"] = remark;
        return json(nullptr);
      })
      .action("complete", [](Scope& s, json& doc, const json&) {
        // Completion needs a recorded result, and the passed quantity is copied from it.
        if (!doc.contains("passQty") || !doc["passQty"].is_number())
          fail(409, "预处理单 " + doc.value("formNo", "") + " 尚未登记处理结果，不能完成");
        doc["passedQuantity"] = doc["passQty"];
        doc["completedAt"] = format_iso_utc(s.now);
        return json(nullptr);
      })
      .action("cancel", [](Scope& s, json& doc, const json& body) {
        std::string reason = text_of(body, "reason");
        if (!reason.empty()) doc["cancelReason"] = reason;
        doc["cancelledAt"] = format_iso_utc(s.now);
        return json(nullptr);
      });
  app.engine().add(std::move(d));
}

// ---- consumable purchase orders ----------------------------------------------------------------

std::optional<std::string> default_warehouse(App& app, store::Connection& conn, const std::string& ent) {
  // The first warehouse marked isDefault, if there is one.
  engine::ListQuery q;
  q.filters["isDefault"] = true;
  q.page_size = 1;
  auto res = app.engine().list(conn, app.engine().def("warehouse"), ent, q);
  if (res.docs.empty()) return std::nullopt;
  return json::parse(res.docs.front()).value("id", "");
}

std::string supplier_label(const json& s) {
  // The first non-empty name is used: short name, then full name, then supplier code, and the id
  // as a last resort.
  for (const char* k : {"shortName", "fullName", "supplierCode"})
    if (!text_of(s, k).empty()) return text_of(s, k);
  return s.value("id", "");
}

// `at` is the row label put in front of every error. Quantity must be a whole number from 1 to
// 1e9. A missing or null price counts as 0 and must be finite and within 0..1e12. amount is the
// rounded product: 3 at 2.5 gives 7.5.
json checked_consumable_line(App& app, Scope& s, const json& in, const std::string& at) {
  if (!in.is_object()) fail(400, at + "格式错误");
  std::string id = text_of(in, "consumableId");
  auto c = id.empty() ? std::nullopt : app.engine().load(s.conn, app.engine().def("consumable"), s.ent, id);
  if (!c) fail(400, at + "辅料不存在" + (id.empty() ? "" : ": " + id));
  auto q = in.contains("quantity") ? ledger::whole_units(in["quantity"]) : std::nullopt;
  if (!q || *q < 1 || *q > 1000000000) fail(400, at + "数量须为大于 0 的整数");
  json price = in.contains("unitPrice") && !in["unitPrice"].is_null() ? in["unitPrice"] : json(0);
  if (!price.is_number() || !std::isfinite(price.get<double>()) || price.get<double>() < 0 || price.get<double>() > 1e12)
    fail(400, at + "单价须为不小于 0 的数字");
  double p = round_money(price.get<double>());
  json line = {{"consumableId", id}, {"consumableCode", c->value("consumableCode", "")},
               {"consumableName", c->value("consumableName", "")}, {"quantity", *q}, {"unitPrice", p},
               {"amount", round_money(double(*q) * p)}};
  std::string remark = text_of(in, "remark");
  if (utf8_length(remark) > 2000) fail(400, at + "备注不能超过 2000 个字符");
  if (!remark.empty()) line["remark"] = remark;
  return line;
}

void receive_consumables(App& app, Scope& s, json& doc, const json& body) {
  auto& e = app.engine();
  // A warehouse given in the body must exist. Without one, the order's warehouse is used, then the
  // enterprise default, and if there is none the call fails 409.
  std::string wh = text_of(body, "warehouseId");
  if (!wh.empty()) {
    if (!e.load(s.conn, e.def("warehouse"), s.ent, wh)) fail(400, "仓库不存在: " + wh);
  } else {
    wh = doc.value("warehouseId", "");
    if (wh.empty()) wh = default_warehouse(app, s.conn, s.ent).value_or("");
    if (wh.empty()) fail(409, "辅料采购单 " + doc.value("orderNo", "") + " 没有入库仓库，企业也没有默认仓库，请选择入库仓库");
  }
  // Loaded again because the order's own warehouse or the default one may no longer exist.
  auto w = e.load(s.conn, e.def("warehouse"), s.ent, wh);
  if (!w) fail(409, "入库仓库已不存在: " + wh);
  ledger::Posting p;
  p.source_no = doc.value("orderNo", "");
  p.reason = "辅料采购入库";
  p.operator_name = store::ledger::operator_name(s.conn, s.user);
  // Each line is booked as a consumable_receive for its full quantity, at its unit price as cost.
  for (const auto& l : doc["items"]) {
    ledger::PostLine line;
    line.op = "consumable_receive";
    line.warehouse_id = wh;
    line.sku_id = l.value("consumableId", "");
    line.quantity = l.value("quantity", int64_t(0));
    line.unit_cost = l.value("unitPrice", 0.0);
    p.lines.push_back(line);
  }
  ledger::post(app, s, p);
  // The warehouse actually used is recorded, which may differ from the order's warehouseId.
  doc["receivedWarehouseId"] = wh;
  doc["receivedWarehouseName"] = w->value("name", "");
  doc["receivedAt"] = format_iso_utc(s.now);
}

void register_consumable_orders(App& app) {
  App* a = &app;
  using namespace engine;
  ResourceDef d("consumable-order", "/supply/purchase/consumable-orders", "辅料采购单");
  d.scope_area("purchase")
      .verb_needs("receive", "act", "辅料采购入库")
      .number("orderNo", "CPO-{YYYYMMDD}-{seq:4}")
      .field("orderNo", FieldType::kText, kSearch | kSort | kReadOnly)
      .field("supplierId", FieldType::kText, kFilter).refers_to("supplier")
      .field("supplierName", FieldType::kText, kSearch | kReadOnly)
      .field("warehouseId", FieldType::kText, kFilter).refers_to("warehouse")
      .field("currency").default_value("CNY")
      .field("expectedDate", FieldType::kDate, kSort)
      .field("remark")
      .field("items", FieldType::kJson)
      .field("itemCount", FieldType::kInteger, kReadOnly)
      .field("totalAmount", FieldType::kMoney, kReadOnly)
      .status("status", "draft",
              {{"order", {"draft"}, "ordered"}, {"receive", {"ordered"}, "received"}, {"cancel", {"draft", "ordered"}, "cancelled"}})
      .filter("status", "status", FilterOp::kEq)
      .filter("supplierId", "supplierId", FilterOp::kEq)
      .deletable_in({"draft", "cancelled"})
      .lines_refer_to("items", "consumableId", "consumable")
      .before_save([a](Scope& s, json& doc, const json* before) {
        auto& e = a->engine();
        if (before) {
          // Only drafts can be edited. Items cannot change after creation, so itemCount and
          // totalAmount stay in step with them.
          if (before->value("status", "") != "draft") fail(409, "只有草稿状态的辅料采购单可以修改");
          // The status moves only through its own calls (receiving books stock).
          for (const char* k : {"status", "items", "supplierId", "currency", "warehouseId"})
            if (doc.value(k, json()) != before->value(k, json())) fail(409, std::string("辅料采购单的 ") + k + " 不能在此修改");
          return;
        }
        std::string supplier = text_of(doc, "supplierId");
        if (supplier.empty()) fail(400, "请选择供应商");
        auto sup = e.load(s.conn, e.def("supplier"), s.ent, supplier);
        if (!sup) fail(400, "供应商不存在: " + supplier);
        doc["supplierName"] = supplier_label(*sup);
        std::string currency = text_of(doc, "currency");
        // Currency is upper-cased, defaults to CNY when empty, and must be one of the purchase
        // module's currencies.
        for (char& c : currency) c = char(std::toupper(static_cast<unsigned char>(c)));
        if (currency.empty()) currency = "CNY";
        if (std::find(po::kCurrencies.begin(), po::kCurrencies.end(), currency) == po::kCurrencies.end())
          fail(400, "币种不支持: " + currency);
        doc["currency"] = currency;
        std::string wh = text_of(doc, "warehouseId");
        // The warehouse is optional at creation; receiving can choose one or fall back to the
        // default.
        if (wh.empty()) doc.erase("warehouseId");
        else if (!e.load(s.conn, e.def("warehouse"), s.ent, wh)) fail(400, "仓库不存在: " + wh);
        trim_json_text(doc, "remark");
        if (text_of(doc, "remark").empty()) doc.erase("remark");
        if (!doc.contains("items") || !doc["items"].is_array() || doc["items"].empty()) fail(400, "至少添加一个辅料项");
        if (doc["items"].size() > po::kMaxLines) fail(400, "辅料项不能超过 " + std::to_string(po::kMaxLines) + " 行");
        json lines = json::array();
        double total = 0;
        // Each line is rebuilt from the consumable record, so any names or codes sent in for it
        // are replaced.
        for (size_t i = 0; i < doc["items"].size(); ++i) {
          json line = checked_consumable_line(*a, s, doc["items"][i], "第 " + std::to_string(i + 1) + " 行：");
          // The total sums quantity times the rounded unit price and is rounded once at the end.
          total += line["quantity"].get<double>() * line["unitPrice"].get<double>();
          lines.push_back(std::move(line));
        }
        doc["itemCount"] = lines.size();
        doc["items"] = std::move(lines);
        doc["totalAmount"] = round_money(total);
      })
      .action("receive", [a](Scope& s, json& doc, const json& body) {
        receive_consumables(*a, s, doc, body);
        return json(nullptr);
      })
      .action("cancel", [](Scope& s, json& doc, const json& body) {
        std::string reason = text_of(body, "reason");
        if (!reason.empty()) doc["cancelReason"] = reason;
        doc["cancelledAt"] = format_iso_utc(s.now);
        return json(nullptr);
      })
      .action("order", [](Scope& s, json& doc, const json&) {
        doc["orderedAt"] = format_iso_utc(s.now);
        return json(nullptr);
      });
  app.engine().add(std::move(d));
}

}  // namespace

// Registers the purchase-change, preprocess and consumable-order resources with the engine.
void register_planning_changes(App& app) {
  register_changes(app);
  register_preprocess(app);
  register_consumable_orders(app);
}

}  // namespace corvex::resources
