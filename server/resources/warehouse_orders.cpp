// Warehouse orders (inbound, outbound, transfer, dispatch, exchange): a document of one warehouse
// whose lines post to the stock ledger when it is completed. Life: draft → pending → approved →
// completed, cancel from any open state; a dispatch order is examined (pass → approved, reject →
// back to draft) instead of approved.
#include <cmath>

#include "auth/permissions.hpp"
#include "common/clock.hpp"
#include "common/text.hpp"
#include "http/app.hpp"
#include "ledger/ledger.hpp"
#include "resources/register.hpp"
#include "resources/warehouse_orders.hpp"
#include "store/ledger_store.hpp"

namespace corvex::resources {

using engine::FieldType;
using engine::Scope;
using http::fail;
using http::json;

namespace warehouse_orders {

// Returns the order-number prefix of a kind, and nullptr for any other kind, which check_head uses
// to reject unknown kinds.
const char* prefix_of(const std::string& kind) {
  if (kind == "in") return "IN";
  if (kind == "out") return "OUT";
  if (kind == "transfer") return "TRF";
  if (kind == "dispatch") return "DSP";
  if (kind == "exchange") return "EXC";
  return nullptr;
}

// Returns the status a verb leads to from the current one, or an empty string when the move is not
// allowed; examine on a pending dispatch with approved false returns draft, and complete on a
// pending order returns empty.
std::string next_state(const std::string& kind, const std::string& status, const std::string& verb, const json& body) {
  if (verb == "transition") {
    // transition takes its target from body.status; only draft to pending, and pending to approved
    // for kinds other than dispatch, are accepted.
    std::string to = body.is_object() && body.contains("status") && body["status"].is_string() ? body["status"].get<std::string>() : "";
    if (to == "pending" && status == "draft") return "pending";
    if (to == "approved" && status == "pending" && kind != "dispatch") return "approved";
    return "";
  }
  if (verb == "examine") {
    if (kind != "dispatch" || status != "pending") return "";
    // A dispatch order leaves pending only through examine, whose body must carry a boolean
    // approved.
    if (!body.is_object() || !body.contains("approved") || !body["approved"].is_boolean()) return "";
    return body["approved"].get<bool>() ? "approved" : "draft";
  }
  if (verb == "complete") return status == "approved" ? "completed" : "";
  // Completed and cancelled orders are final: no verb leads out of them.
  if (verb == "cancel") return status == "draft" || status == "pending" || status == "approved" ? "cancelled" : "";
  return "";
}

// Turns the order's lines into one ledger posting under its number; direction is read only for
// exchange lines, where a missing one means out.
ledger::Posting posting_of(const json& order) {
  ledger::Posting p;
  p.source_no = order.value("orderNo", "");
  p.reason = order.value("remark", "");
  const std::string kind = order.value("kind", "");
  const std::string wh = order.value("warehouseId", "");
  for (const auto& item : order.value("items", json::array())) {
    ledger::PostLine l;
    l.warehouse_id = wh;
    l.sku_id = item.value("skuId", "");
    l.quantity = item.value("quantity", int64_t(0));
    l.shelf_id = item.value("shelfId", "");
    std::string direction = item.value("direction", "out");
    bool in = kind == "in" || (kind == "exchange" && direction == "in");
    if (in) {
      l.op = "inbound";
      // Only inbound lines carry a unit cost to the ledger.
      if (item.contains("unitCost") && item["unitCost"].is_number()) l.unit_cost = item["unitCost"].get<double>();
      p.lines.push_back(l);
    } else if (kind == "transfer") {
      l.op = "transfer_out";
      l.target_warehouse_id = order.value("targetWarehouseId", "");
      p.lines.push_back(l);
      ledger::PostLine arrive;
      arrive.op = "transfer_in";
      arrive.warehouse_id = l.target_warehouse_id;
      arrive.sku_id = l.sku_id;
      arrive.quantity = l.quantity;
      p.lines.push_back(arrive);
    } else {
      // Outbound, dispatch and the out side of an exchange all post as outbound.
      l.op = "outbound";
      p.lines.push_back(l);
    }
  }
  return p;
}

}  // namespace warehouse_orders

namespace warehouse_orders {

// Validates the head in place: the kind must have a prefix and the warehouse must load. A transfer
// also needs a different, existing target, while any other kind has its target dropped.
void check_head(App& app, Scope& s, json& doc) {
  auto& e = app.engine();
  std::string kind = doc.value("kind", "");
  if (!prefix_of(kind)) fail(400, "单据类型须为 in、out、transfer、dispatch 或 exchange");
  std::string wh = doc.value("warehouseId", "");
  if (wh.empty() || !e.load(s.conn, e.def("warehouse"), s.ent, wh)) fail(400, "请选择仓库");
  if (kind == "transfer") {
    std::string target = doc.value("targetWarehouseId", "");
    if (target.empty() || !e.load(s.conn, e.def("warehouse"), s.ent, target)) fail(400, "请选择目标仓库");
    if (target == wh) fail(400, "调入仓库不能与调出仓库相同");
  } else {
    doc.erase("targetWarehouseId");
  }
}

// Builds a new line from the accepted keys only, so anything else the client sent is dropped; at
// is the row label placed in front of each refusal.
json checked_line(App& app, Scope& s, const std::string& kind, const std::string& wh, const json& in, const std::string& at) {
  auto& e = app.engine();
  if (!in.is_object()) fail(400, at + "格式错误");
  std::string sku = in.contains("skuId") && in["skuId"].is_string() ? trim(in["skuId"].get<std::string>()) : "";
  auto product = ledger::find_product(app, s.conn, s.ent, sku);
  if (!product) fail(400, at + "：产品不存在");
  // whole_units decides what counts as a whole number; zero and negatives are refused here.
  auto q = in.contains("quantity") ? ledger::whole_units(in["quantity"]) : std::nullopt;
  if (!q || *q < 1) fail(400, at + "：数量须为不小于 1 的整数");
  json line = {{"skuId", sku}, {"quantity", *q}, {"sku", product->value("skuCode", "")}, {"skuName", product->value("skuName", "")}};
  // A null unitCost is treated as absent; a given one must be a finite number of at least 0.
  if (in.contains("unitCost") && !in["unitCost"].is_null()) {
    const json& c = in["unitCost"];
    if (!c.is_number() || !std::isfinite(c.get<double>()) || c.get<double>() < 0) fail(400, at + "：单位成本不能为负数");
    line["unitCost"] = c;
  }
  std::string shelf = in.contains("shelfId") && in["shelfId"].is_string() ? trim(in["shelfId"].get<std::string>()) : "";
  if (!shelf.empty()) {
    auto sh = e.load(s.conn, e.def("warehouse-shelf"), s.ent, shelf);
    // The shelf must belong to the order's own warehouse, which for a transfer is the source side.
    if (!sh || sh->value("warehouseId", "") != wh) fail(400, at + "：库位不属于所选仓库");
    line["shelfId"] = shelf;
    line["shelfCode"] = sh->value("shelfCode", "");
  }
  if (kind == "exchange") {
    std::string dir = in.contains("direction") && in["direction"].is_string() ? in["direction"].get<std::string>() : "out";
    if (dir != "out" && dir != "in") fail(400, at + "：方向须为 out 或 in");
    line["direction"] = dir;
  }
  // Both notes and remark end up in notes; when both are non-empty, the later remark wins.
  for (const char* k : {"notes", "remark"})
    if (in.contains(k) && in[k].is_string() && !trim(in[k].get<std::string>()).empty()) line["notes"] = trim(in[k].get<std::string>());
  return line;
}

}  // namespace warehouse_orders

namespace {

// Checks a draft's head and lines and fills in what the server owns (line products' codes, total).
void check_order(App& app, Scope& s, json& doc) {
  warehouse_orders::check_head(app, s, doc);
  // Every save revalidates all lines, up to kMaxLines, and replaces items with the checked copies,
  // so the stored total matches the stored quantities; lines of 3 and 5 give totalQuantity 8.
  if (!doc.contains("items") || !doc["items"].is_array() || doc["items"].empty()) fail(400, "至少需要一条有效明细行(SKU + 数量)");
  if (doc["items"].size() > warehouse_orders::kMaxLines) fail(400, "明细行不能超过 " + std::to_string(warehouse_orders::kMaxLines) + " 行");
  std::string kind = doc.value("kind", "");
  std::string wh = doc.value("warehouseId", "");
  int64_t total = 0;
  json items = json::array();
  for (size_t i = 0; i < doc["items"].size(); ++i) {
    json line = warehouse_orders::checked_line(app, s, kind, wh, doc["items"][i], "第 " + std::to_string(i + 1) + " 行");
    total += line["quantity"].get<int64_t>();
    items.push_back(std::move(line));
  }
  doc["items"] = items;
  doc["totalQuantity"] = total;
}

}  // namespace

void register_warehouse_orders(App& app) {
  App* a = &app;
  engine::ResourceDef d("warehouse-order", "/supply/warehouse/orders", "仓库单据");
  d.scope_area("warehouse")
      .verb_needs("transition", "write", "提交单据")
      .verb_needs("examine", "approve", "审核单据")
      .verb_needs("complete", "act", "完成单据")
      .verb_needs("cancel", "write", "取消单据")
      .field("kind", FieldType::kText, engine::kRequired | engine::kFilter)
      .field("orderNo", FieldType::kText, engine::kSearch | engine::kSort | engine::kReadOnly)
      .field("warehouseId", FieldType::kText, engine::kRequired | engine::kFilter)
      .field("targetWarehouseId", FieldType::kText, engine::kFilter)
      .field("effectiveAt", FieldType::kTimestamp)
      .field("remark").alias("notes")
      .field("items", FieldType::kJson)
      .field("totalQuantity", FieldType::kInteger, engine::kReadOnly)
      .field("completedAt", FieldType::kTimestamp, engine::kReadOnly)
      .status("status", "draft", {})
      .before_save([a](Scope& s, json& doc, const json* before) {
        // An existing order may be edited only as a draft, and an edit may change neither its
        // status nor its kind.
        if (before) {
          if (before->value("status", "") != "draft") fail(409, "只有草稿状态的单据可以修改");
          if (doc.value("status", "") != before->value("status", ""))
            fail(409, "单据状态只能通过提交、审核、完成或取消改变");
          if (doc.value("kind", "") != before->value("kind", "")) fail(400, "单据类型不能修改");
        } else {
          // A new order's number joins the prefix, the UTC day and a serial kept under that prefix
          // and day, padded to four digits. The third inbound order of a day is IN-YYYYMMDD-0003,
          // while a serial of 10000 keeps all five digits.
          const char* prefix = warehouse_orders::prefix_of(doc.value("kind", ""));
          // An unknown kind gets no number here; check_order below refuses it.
          if (prefix) {
            std::string day = format_iso_utc(s.now).substr(0, 10);
            std::string ymd = day.substr(0, 4) + day.substr(5, 2) + day.substr(8, 2);
            int64_t n = engine::Engine::next_serial(s.conn, s.ent, std::string("warehouse-order:") + prefix + ":" + ymd);
            std::string seq = std::to_string(n);
            if (seq.size() < 4) seq = std::string(4 - seq.size(), '0') + seq;
            doc["orderNo"] = std::string(prefix) + "-" + ymd + "-" + seq;
          }
        }
        check_order(*a, s, doc);
      })
      .before_delete([](Scope&, const json& doc) {
        // Orders are never deleted; cancelling is the way to end one.
        fail(409, "单据 " + doc.value("orderNo", "") + " 不能删除，请取消单据");
      })
      .decorate([a](http::Ctx& ctx, json& doc) {
        auto& e = a->engine();
        for (const char* k : {"warehouseId", "targetWarehouseId"}) {
          std::string id = doc.value(k, "");
          if (id.empty()) continue;
          auto wh = e.load(ctx.conn(), e.def("warehouse"), ctx.ent(), id);
          // Warehouse names are filled in when decorating, with an empty name when the warehouse
          // no longer loads.
          doc[std::string(k) == "warehouseId" ? "warehouseName" : "targetWarehouseName"] = wh ? wh->value("name", "") : "";
        }
      });
  warehouse_orders::add_sheet_routes(app, d);
  // Each action runs the body below and differs only in the captured verb v.
  for (const char* verb : {"transition", "examine", "complete", "cancel"}) {
    std::string v = verb;
    d.action(v, [a, v](Scope& s, json& doc, const json& body) {
      std::string from = doc.value("status", "");
      std::string to = warehouse_orders::next_state(doc.value("kind", ""), from, v, body);
      if (to.empty()) fail(409, "单据 " + doc.value("orderNo", "") + " 当前状态为「" + from + "」，不能执行此操作");
      // Approving, and cancelling what was approved, take the approver's right besides the verb's own.
      if ((v == "transition" && to == "approved") || (v == "cancel" && from == "approved")) {
        // Approving a pending inbound order with transition, for example, needs warehouse approve
        // besides warehouse write.
        std::string need = perm::scope("warehouse", "approve");
        if (!perm::holds(perm::scopes_in(s.conn, s.user, s.ent), need))
          fail(403, perm::refusal(v == "cancel" ? "取消已审核单据" : "审核单据", need));
      }
      // Completion first posts the lines to the ledger with the acting user's name, and only then
      // stamps completedAt, which also fills effectiveAt when none was given.
      if (v == "complete") {
        auto posting = warehouse_orders::posting_of(doc);
        posting.operator_name = store::ledger::operator_name(s.conn, s.user);
        ledger::post(*a, s, posting);
        doc["completedAt"] = format_iso_utc(s.now);
        if (!doc.contains("effectiveAt") || doc["effectiveAt"].is_null()) doc["effectiveAt"] = doc["completedAt"];
      }
      doc["status"] = to;
      // Each accepted move is recorded with its verb and both statuses.
      a->engine().record_history(s, a->engine().def("warehouse-order"), doc["id"], v, from, to, "");
      return json(nullptr);
    });
  }
  app.engine().add(std::move(d));
}

}  // namespace corvex::resources
