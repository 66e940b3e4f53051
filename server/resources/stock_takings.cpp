// Stock-takings: the book quantities of a warehouse (all of it, some shelves or some products) are
// snapshotted into lines, counted, reviewed, and on completion each counted difference is booked
// as a gain or loss through the ledger. Life: draft → counting → reviewing → completed; cancel
// from any open state.
#include <algorithm>
#include <cmath>
#include <set>

#include "common/clock.hpp"
#include "common/text.hpp"
#include "http/app.hpp"
#include "ledger/ledger.hpp"
#include "resources/catalogue.hpp"
#include "resources/register.hpp"
#include "store/ledger_store.hpp"

namespace corvex::resources {

using engine::FieldType;
using engine::Scope;
using http::fail;
using http::json;

namespace {

// Collects the trimmed, non-blank strings of an array field in their given order. A missing or
// non-array field and any non-string element are skipped rather than rejected, and duplicates are
// kept.
std::vector<std::string> id_list(const json& doc, const char* key) {
  std::vector<std::string> out;
  if (!doc.contains(key) || !doc[key].is_array()) return out;
  for (const auto& v : doc[key])
    if (v.is_string() && !trim(v.get<std::string>()).empty()) out.push_back(trim(v.get<std::string>()));
  return out;
}

// Identifies a line by product and shelf, e.g. "p1|s2". Lines of a full or product taking carry no
// shelf, so their key ends in "|", which submit-count uses to spot counts given without a shelf.
std::string line_key(const json& item) { return item.value("skuId", "") + "|" + item.value("shelfId", ""); }

// The book quantities of the taking's scope now: on hand per product (whole warehouse or chosen
// products), or per product and shelf for a shelf taking.
std::vector<json> snapshot(App& app, Scope& s, const json& doc) {
  auto& e = app.engine();
  const std::string wh = doc.value("warehouseId", "");
  const std::string scope = doc.value("scope", "full");
  std::vector<json> out;
  // A product that is not found still gets a line, with empty code and name.
  auto product_line = [&](const std::string& sku, int64_t expected) {
    auto p = ledger::find_product(app, s.conn, s.ent, sku);
    return json{{"skuId", sku}, {"sku", p ? p->value("skuCode", "") : ""}, {"skuName", p ? p->value("skuName", "") : ""},
                {"expectedQty", expected}};
  };
  // The book quantity counts the four quantity slots of a ledger line together.
  auto on_hand = [](const store::ledger::LineRow& l) { return l.q[0] + l.q[1] + l.q[2] + l.q[3]; };
  // A full taking lists only products with stock above 0. A product subset lists every chosen
  // product, with 0 when the warehouse holds no ledger line for it.
  if (scope == "full") {
    for (const auto& l : store::ledger::lines_of_warehouse(s.conn, s.ent, wh))
      if (on_hand(l) > 0) out.push_back(product_line(l.sku_id, on_hand(l)));
  } else if (scope == "sku_subset") {
    for (const auto& sku : id_list(doc, "skuIds")) {
      auto l = store::ledger::load_line(s.conn, s.ent, wh, sku);
      out.push_back(product_line(sku, l ? on_hand(*l) : 0));
    }
  } else {
    // Every scope other than full and sku_subset takes this path: shelf-stock documents of this
    // warehouse on the chosen shelves, skipping quantities of 0 or less and non-numeric ones.
    std::set<std::string> shelves;
    for (const auto& id : id_list(doc, "shelfIds")) shelves.insert(id);
    for (const auto& d : catalogue::all_docs(s.conn, e.def("shelf-stock"), s.ent)) {
      if (d.value("warehouseId", "") != wh || !shelves.count(d.value("shelfId", ""))) continue;
      int64_t q = d.value("quantity", json(0)).is_number() ? d["quantity"].get<int64_t>() : 0;
      if (q <= 0) continue;
      json line = product_line(d.value("skuId", ""), q);
      line["shelfId"] = d.value("shelfId", "");
      line["shelfCode"] = d.value("shelfCode", "");
      out.push_back(std::move(line));
    }
  }
  return out;
}

// Replaces the book quantities of the lines by a new snapshot, keeping what was counted; a counted
// line the snapshot no longer holds stays with a book quantity of 0.
void refresh_lines(App& app, Scope& s, json& doc) {
  // Only lines with a numeric count are carried over, keyed by product and shelf.
  std::map<std::string, json> counted;
  for (const auto& it : doc.value("items", json::array()))
    if (it.contains("countedQty") && it["countedQty"].is_number()) counted[line_key(it)] = it;
  json items = json::array();
  for (auto& line : snapshot(app, s, doc)) {
    auto c = counted.find(line_key(line));
    if (c != counted.end()) {
      line["countedQty"] = c->second["countedQty"];
      counted.erase(c);
    }
    items.push_back(std::move(line));
  }
  // These counts matched nothing in the new snapshot. They are appended after the snapshot lines,
  // in key order, with their other fields kept and book quantity 0, so a count of 4 now shows a
  // variance of +4.
  for (auto& [key, line] : counted) {
    line["expectedQty"] = 0;
    items.push_back(line);
  }
  doc["items"] = items;
}

// Per-line variance and the header counters are only current after this runs, so each change to
// items or counts is followed by a call here.
void refresh_figures(json& doc) {
  int64_t total = 0, counted = 0, variance = 0;
  for (auto& it : doc["items"]) {
    // The id is the line key, so a line rebuilt by a later snapshot gets back the same id.
    if (!it.contains("id")) it["id"] = line_key(it);
    ++total;
    if (!it.contains("countedQty") || !it["countedQty"].is_number()) {
      it["variance"] = nullptr;
      continue;
    }
    ++counted;
    // Variance is counted minus book, e.g. book 5, counted 3 gives -2; a line without expectedQty
    // counts as book 0.
    int64_t v = it["countedQty"].get<int64_t>() - it.value("expectedQty", int64_t(0));
    it["variance"] = v;
    if (v != 0) ++variance;
  }
  doc["totalSkus"] = total;
  doc["countedSkus"] = counted;
  doc["varianceCount"] = variance;
}

// Fails with 409, naming the taking number and its current status, unless the status is one of
// `states`. Each action calls it first, so an action in a wrong state changes nothing.
void require(const json& doc, std::initializer_list<const char*> states, const std::string& action) {
  std::string st = doc.value("status", "");
  for (const char* s : states)
    if (st == s) return;
  fail(409, "盘点单 " + doc.value("takingNo", "") + " 当前状态为「" + st + "」，不能" + action);
}

}  // namespace

void register_stock_takings(App& app) {
  App* a = &app;
  engine::ResourceDef d("stock-taking", "/supply/warehouse/stock-takings", "盘点单");
  d.scope_area("warehouse")
      .verb_needs("start", "write", "开始盘点")
      .verb_needs("load-inventory", "write", "刷新账面数")
      .verb_needs("submit-count", "write", "提交盘点")
      .verb_needs("complete", "act", "完成盘点")
      .verb_needs("cancel", "write", "取消盘点")
      .field("takingNo", FieldType::kText, engine::kSearch | engine::kSort | engine::kReadOnly)
      .field("warehouseId", FieldType::kText, engine::kRequired | engine::kFilter)
      .field("scope").one_of({"full", "shelf", "sku_subset"}).default_value("full")
      .field("shelfIds", FieldType::kJson)
      .field("skuIds", FieldType::kJson)
      .field("remark").alias("notes")
      .field("items", FieldType::kJson, engine::kReadOnly)
      .field("totalSkus", FieldType::kInteger, engine::kReadOnly)
      .field("countedSkus", FieldType::kInteger, engine::kReadOnly)
      .field("varianceCount", FieldType::kInteger, engine::kReadOnly)
      .status("status", "draft", {})
      .number("takingNo", "ST-{YYYYMMDD}-{seq:4}")
      .before_save([a](Scope& s, json& doc, const json* before) {
        // Any save of an existing taking is refused, so after creation only the actions below
        // change it.
        if (before) fail(409, "盘点单创建后只能通过盘点操作改变");
        auto& e = a->engine();
        std::string wh = doc.value("warehouseId", "");
        if (!e.load(s.conn, e.def("warehouse"), s.ent, wh)) fail(400, "请选择仓库");
        std::string scope = doc.value("scope", "full");
        // A shelf taking needs a non-empty list, and every shelf must belong to the chosen
        // warehouse; the trimmed list is written back so later snapshots use the same ids.
        if (scope == "shelf") {
          auto shelves = id_list(doc, "shelfIds");
          if (shelves.empty()) fail(400, "按库位盘点需要选择库位 (shelfIds)");
          for (const auto& id : shelves) {
            auto sh = e.load(s.conn, e.def("warehouse-shelf"), s.ent, id);
            if (!sh || sh->value("warehouseId", "") != wh) fail(400, "库位不属于所选仓库: " + id);
          }
          doc["shelfIds"] = shelves;
        } else if (scope == "sku_subset") {
          auto skus = id_list(doc, "skuIds");
          if (skus.empty()) fail(400, "指定 SKU 盘点需要选择产品 (skuIds)");
          for (const auto& id : skus)
            if (!ledger::find_product(*a, s.conn, s.ent, id)) fail(400, "产品不存在: " + id);
          doc["skuIds"] = skus;
        }
        // Items are emptied before the first snapshot, so no lines or counts sent by the client
        // survive creation.
        doc["items"] = json::array();
        refresh_lines(*a, s, doc);
        refresh_figures(doc);
      })
      .before_delete([](Scope&, const json& doc) { fail(409, "盘点单 " + doc.value("takingNo", "") + " 不能删除，请取消"); })
      .decorate([a](http::Ctx& ctx, json& doc) {
        // A warehouse that cannot be loaded gives an empty name rather than an error.
        auto wh = a->engine().load(ctx.conn(), a->engine().def("warehouse"), ctx.ent(), doc.value("warehouseId", ""));
        doc["warehouseName"] = wh ? wh->value("name", "") : "";
      });

  // Records the move from `from` to the status the action has just set, so each action changes
  // status before calling it.
  auto history = [a](Scope& s, json& doc, const std::string& verb, const std::string& from) {
    a->engine().record_history(s, a->engine().def("stock-taking"), doc["id"], verb, from, doc.value("status", ""), "");
  };
  d.action("start", [a, history](Scope& s, json& doc, const json&) {
    require(doc, {"draft"}, "开始盘点");
    // Book quantities are taken again when counting starts; counts already present are kept.
    refresh_lines(*a, s, doc);
    refresh_figures(doc);
    doc["status"] = "counting";
    history(s, doc, "start", "draft");
    return json(nullptr);
  });
  // Refreshes book quantities without changing status and answers with the new lines only.
  d.action("load-inventory", [a](Scope& s, json& doc, const json&) {
    require(doc, {"draft", "counting", "reviewing"}, "刷新账面数");
    refresh_lines(*a, s, doc);
    refresh_figures(doc);
    return json{{"items", doc["items"]}};
  });
  d.action("submit-count", [a, history](Scope& s, json& doc, const json& body) {
    require(doc, {"draft", "counting", "reviewing"}, "提交盘点");
    if (!body.is_object() || !body.contains("items") || !body["items"].is_array() || body["items"].empty())
      fail(400, "没有盘点数量可提交");
    // A repeated product and shelf keeps the last value. Every product must exist and every count
    // must be a whole number of at least 0, else the request fails before any line is touched.
    std::map<std::string, int64_t> counts;  // skuId|shelfId -> counted
    for (const auto& it : body["items"]) {
      std::string sku = it.is_object() && it.contains("skuId") && it["skuId"].is_string() ? it["skuId"].get<std::string>() : "";
      if (!ledger::find_product(*a, s.conn, s.ent, sku)) fail(400, "产品不存在: " + sku);
      auto counted = it.contains("countedQty") ? ledger::whole_units(it["countedQty"]) : std::nullopt;
      if (!counted || *counted < 0) fail(400, "实盘数量须为不小于 0 的整数");
      std::string shelf = it.contains("shelfId") && it["shelfId"].is_string() ? it["shelfId"].get<std::string>() : "";
      counts[sku + "|" + shelf] = *counted;
    }
    // The book quantity is the server's snapshot; whatever the page sends as `expectedQty` is ignored.
    for (auto& line : doc["items"]) {
      // First pass: counts matching a line exactly on product and shelf are set on it and removed
      // from the map.
      auto c = counts.find(line_key(line));
      if (c == counts.end()) continue;
      line["countedQty"] = c->second;
      counts.erase(c);
    }
    // A count that names no shelf belongs to the product's one line of a shelf taking.
    for (auto it = counts.begin(); it != counts.end();) {
      std::string sku = it->first.substr(0, it->first.find('|'));
      bool shelfless = it->first.back() == '|';
      std::vector<json*> same;
      for (auto& line : doc["items"])
        if (line.value("skuId", "") == sku && !line.value("shelfId", "").empty()) same.push_back(&line);
      // Counts that name a shelf, and products with no shelf line, are left for the next loop.
      if (!shelfless || same.empty()) {
        ++it;
        continue;
      }
      // With several shelf lines the shelf is ambiguous, so the whole submission fails. With
      // exactly one, e.g. a count of 7 for a product found only on shelf s2, that line gets 7.
      if (same.size() > 1) fail(400, "产品 " + same.front()->value("sku", sku) + " 在多个库位上，请注明库位 (shelfId)");
      (*same.front())["countedQty"] = it->second;
      it = counts.erase(it);
    }
    // What remains matched no line. Each count becomes a new line with book quantity 0, so the
    // whole count is a gain. The product was already found by the existence check above.
    for (const auto& [key, q] : counts) {
      std::string sku = key.substr(0, key.find('|'));
      std::string shelf = key.substr(key.find('|') + 1);
      auto p = ledger::find_product(*a, s.conn, s.ent, sku);
      json line = {{"skuId", sku}, {"sku", p->value("skuCode", "")}, {"skuName", p->value("skuName", "")}, {"expectedQty", 0}, {"countedQty", q}};
      if (!shelf.empty()) line["shelfId"] = shelf;
      doc["items"].push_back(std::move(line));
    }
    refresh_figures(doc);
    // Submitting again from reviewing is allowed and is recorded as reviewing to reviewing.
    std::string from = doc.value("status", "");
    doc["status"] = "reviewing";
    history(s, doc, "submit-count", from);
    return json(nullptr);
  });
  d.action("complete", [a, history](Scope& s, json& doc, const json&) {
    require(doc, {"reviewing"}, "完成盘点");
    ledger::Posting p;
    p.source_no = doc.value("takingNo", "");
    p.reason = "盘点调整";
    p.operator_name = store::ledger::operator_name(s.conn, s.user);
    // The difference is recomputed from the stored count and book quantity, not read from
    // variance. E.g. book 5, counted 3 books a taking_loss of 2, and book 2, counted 6 books a
    // taking_gain of 4.
    for (const auto& it : doc["items"]) {
      if (!it.contains("countedQty") || !it["countedQty"].is_number()) continue;  // uncounted lines stay as they are
      int64_t v = it["countedQty"].get<int64_t>() - it.value("expectedQty", int64_t(0));
      if (v == 0) continue;
      ledger::PostLine l;
      l.op = v > 0 ? "taking_gain" : "taking_loss";
      l.warehouse_id = doc.value("warehouseId", "");
      l.sku_id = it.value("skuId", "");
      l.shelf_id = it.value("shelfId", "");
      l.quantity = v > 0 ? v : -v;
      p.lines.push_back(l);
    }
    // Nothing is posted when no counted line differs, yet the taking still completes.
    if (!p.lines.empty()) ledger::post(*a, s, p);
    doc["status"] = "completed";
    history(s, doc, "complete", "reviewing");
    return json(nullptr);
  });
  // Cancelling posts nothing to the ledger; it only closes the taking from any open state.
  d.action("cancel", [history](Scope& s, json& doc, const json&) {
    require(doc, {"draft", "counting", "reviewing"}, "取消");
    std::string from = doc.value("status", "");
    doc["status"] = "cancelled";
    history(s, doc, "cancel", from);
    return json(nullptr);
  });
  app.engine().add(std::move(d));
}

}  // namespace corvex::resources
