// Overseas dispatch orders. One document per order holds its head, entries, boxes with their cases
// and the logistics record, so every change of an order is one document write in the request's
// transaction. Life: 0 draft → 1 submitted → 2 approved (goods leave the source into the target's
// transfer in-transit) or 9 rejected (may be submitted again); arrival books an approved order's
// goods in at the target, once.
#include "resources/dispatch_oversea.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "auth/crypto.hpp"
#include "common/clock.hpp"
#include "common/text.hpp"
#include "http/app.hpp"
#include "ledger/ledger.hpp"
#include "resources/catalogue.hpp"
#include "resources/register.hpp"
#include "store/ledger_store.hpp"

namespace corvex::resources {

namespace dispatch_oversea {

namespace {
// Missing, non-numeric or non-finite values read as 0, so a partly filled logistics record still
// gives a fee.
double number_or_zero(const json& obj, const char* key) {
  if (!obj.is_object() || !obj.contains(key) || !obj[key].is_number()) return 0;
  double v = obj[key].get<double>();
  return std::isfinite(v) ? v : 0;
}
}  // namespace

// The fee is unit price times charged weight plus other fees, passed through round_money. Example:
// singlePrice 12.5, transWeight 8 and otherFee 3 give 103. Any missing part counts as 0.
double total_fee(const json& trans) {
  return round_money(number_or_zero(trans, "singlePrice") * number_or_zero(trans, "transWeight") +
                     number_or_zero(trans, "otherFee"));
}

// Shares a fee among entries in proportion to their amounts, working in whole cents. Each positive
// entry except the last takes its rounded share, and the last positive entry takes the remainder,
// so the parts always add back to the fee in cents. Example: 10.00 over {1,1,1} gives 333, 333 and
// 1000−666 = 334 cents. Entries with amount ≤ 0 get 0, and if no amount is positive every part is
// 0.
std::vector<double> split_fee(double fee, const std::vector<int64_t>& amounts) {
  std::vector<double> out(amounts.size(), 0.0);
  int64_t total = 0;
  for (auto a : amounts) total += std::max<int64_t>(a, 0);
  if (total <= 0 || amounts.empty()) return out;
  const int64_t cents = std::llround(fee * 100);
  int64_t given = 0;
  // last is the final entry with a positive amount; it absorbs the rounding difference.
  size_t last = 0;
  for (size_t i = 0; i < amounts.size(); ++i)
    if (amounts[i] > 0) last = i;
  for (size_t i = 0; i < amounts.size(); ++i) {
    if (amounts[i] <= 0) continue;
    int64_t part = i == last ? cents - given : std::llround(double(cents) * double(amounts[i]) / double(total));
    given += part;
    out[i] = double(part) / 100.0;
  }
  return out;
}

}  // namespace dispatch_oversea

namespace {

namespace dso = dispatch_oversea;
using engine::FieldType;
using engine::Scope;
using http::Ctx;
using http::fail;
using http::json;
using http::Response;

// Caps on entry rows, on boxes per order and on SKU cases per box. They keep the single order
// document bounded in size.
constexpr size_t kMaxEntries = 2000;
constexpr size_t kMaxBoxes = 2000;
constexpr size_t kMaxCases = 500;

const engine::ResourceDef& orders(App& app) { return app.engine().def("dispatch-oversea"); }

// An order with no auditStatus reads as status 0.
int status_of(const json& doc) { return int(doc.value("auditStatus", int64_t(0))); }

// Looks the order up within the given enterprise. fail(404) ends the request when no order is
// found.
json load_order(App& app, store::Connection& conn, const std::string& ent, const std::string& id) {
  auto doc = app.engine().load(conn, orders(app), ent, id);
  if (!doc) fail(404, "调拨单不存在");
  return *doc;
}

// Used in messages: the form number, or the first eight characters of the id when no number is
// set.
std::string number_of(const json& doc) {
  std::string no = doc.value("formNo", "");
  return no.empty() ? doc.value("id", "").substr(0, 8) : no;
}

// Only the approved status is refused here. `what` names the part being changed in the message.
void refuse_if_approved(const json& doc, const char* what) {
  if (status_of(doc) == dso::kApproved) fail(409, "调拨单 " + number_of(doc) + " 已审核通过，" + what + "不能再修改");
}

// A whole number ≥ 1 (2 or 2.0), else nothing.
std::optional<int64_t> positive_whole(const json& v) {
  auto q = ledger::whole_units(v);
  if (!q || *q < 1) return std::nullopt;
  return q;
}

// A dimension or weight: absent or null is "not given"; otherwise a finite number > 0.
std::optional<double> positive_measure(const json& body, const char* key, const char* label) {
  if (!body.contains(key) || body[key].is_null()) return std::nullopt;
  const json& v = body[key];
  double d = 0;
  if (v.is_number()) d = v.get<double>();
  else if (v.is_string() && !trim(v.get<std::string>()).empty()) {
    try {
      size_t used = 0;
      std::string t = trim(v.get<std::string>());
      // stod throws invalid_argument or out_of_range. Both derive from logic_error and are caught
      // below.
      d = std::stod(t, &used);
      if (used != t.size()) fail(400, std::string(label) + "须为大于 0 的数字");
    } catch (const std::logic_error&) {
      fail(400, std::string(label) + "须为大于 0 的数字");
    }
  } else if (v.is_string()) {
    return std::nullopt;
  } else {
    fail(400, std::string(label) + "须为大于 0 的数字");
  }
  if (!std::isfinite(d) || d <= 0 || d > 1e9) fail(400, std::string(label) + "须为大于 0 的数字");
  return d;
}

void save(App& app, Scope& s, json& doc) { app.engine().save(s, orders(app), doc); }

// ---- head --------------------------------------------------------------------------------------

void check_head(App& app, Scope& s, json& doc) {
  // Both warehouses must exist in the enterprise and must differ, and the target must have type
  // overseas or third_party. After that, the text fields are trimmed in place.
  auto& e = app.engine();
  const std::string from = doc.value("fromWarehouseId", ""), to = doc.value("toWarehouseId", "");
  if (from.empty() || to.empty()) fail(400, "请选择出库仓与目标仓");
  auto source = e.load(s.conn, e.def("warehouse"), s.ent, from);
  if (!source) fail(400, "出库仓不存在");
  auto target = e.load(s.conn, e.def("warehouse"), s.ent, to);
  if (!target) fail(400, "目标仓不存在");
  // Existence is checked before equality, so a missing warehouse is reported even when the two ids
  // are the same.
  if (from == to) fail(400, "目标仓不能与出库仓相同");
  const std::string type = target->value("warehouseType", "");
  if (type != "overseas" && type != "third_party") fail(400, "目标仓须为海外仓或第三方仓");
  for (const char* k : {"formNo", "country", "remark"}) trim_json_text(doc, k);
}

// ---- entries -----------------------------------------------------------------------------------

// The product a row's seller SKU names: its SKU code, else its seller SKU.
std::optional<json> product_named(App& app, store::Connection& conn, const std::string& ent, const std::string& sku) {
  // Tries a lookup by SKU code first. Only if that fails does it scan every material for a
  // matching trimmed sellerSku, skipping those with deletedAt set.
  if (auto p = catalogue::material_by_sku(app, conn, ent, sku)) return p;
  auto& d = app.engine().def("material");
  for (auto& p : catalogue::all_docs(conn, d, ent))
    if (trim(p.value("sellerSku", "")) == sku && (!p.contains("deletedAt") || p["deletedAt"].is_null())) return p;
  return std::nullopt;
}

// Rebuilds the entry list from the client's rows. Rows with neither sellerSku nor fnsku are
// skipped. Every other row needs a known product and a whole amount ≥ 1. Each entry stores the
// product's id, code and name as they are at save time. Row numbers in messages count all input
// rows, skipped ones included, and the first bad row fails the whole save.
json checked_entries(App& app, Scope& s, const json& rows) {
  if (!rows.is_array()) fail(400, "entries 须为数组");
  json out = json::array();
  for (size_t i = 0; i < rows.size(); ++i) {
    const json& r = rows[i];
    const std::string at = "第 " + std::to_string(i + 1) + " 行";
    if (!r.is_object()) fail(400, at + "格式错误");
    const std::string seller = text_of(r, "sellerSku"), fnsku = text_of(r, "fnsku");
    if (seller.empty() && fnsku.empty()) continue;  // an untouched new row
    if (seller.empty()) fail(400, at + "：请填写 SKU");
    auto product = product_named(app, s.conn, s.ent, seller);
    if (!product) fail(400, at + "：SKU " + seller + " 不是本企业的产品");
    auto amount = r.contains("amount") ? positive_whole(r["amount"]) : std::nullopt;
    if (!amount) fail(400, at + "：数量须为不小于 1 的整数");
    json entry = {{"id", text_of(r, "id").empty() ? crypto::new_id() : text_of(r, "id")},
                  {"sellerSku", seller},
                  {"fnsku", fnsku},
                  {"amount", *amount},
                  {"skuId", (*product)["id"]},
                  {"skuCode", product->value("skuCode", "")},
                  {"skuName", product->value("skuName", "")}};
    out.push_back(std::move(entry));
    // Checked after the push, so the 2001st kept row fails. Skipped blank rows do not count toward
    // the limit.
    if (out.size() > kMaxEntries) fail(400, "明细行不能超过 " + std::to_string(kMaxEntries) + " 行");
  }
  // Ids the client kept must stay unique within the order.
  std::set<std::string> ids;
  // When a client id repeats, its first use keeps the id and each later use gets a new one.
  for (auto& e : out)
    if (!ids.insert(e["id"].get<std::string>()).second) e["id"] = crypto::new_id();
  return out;
}

// ---- stock -------------------------------------------------------------------------------------

ledger::Posting posting_of(Scope& s, const json& doc, const char* op) {
  // Builds one ledger posting with one line per entry, all under the order's formNo. transfer_out
  // takes goods from the source and names the target. Any other op books the goods in at the
  // target.
  ledger::Posting p;
  p.source_no = doc.value("formNo", "");
  // Any op other than transfer_out gets the arrival reason.
  p.reason = std::string(op) == "transfer_out" ? "海外仓调拨出库" : "海外仓调拨到货";
  p.operator_name = store::ledger::operator_name(s.conn, s.user);
  const std::string from = doc.value("fromWarehouseId", ""), to = doc.value("toWarehouseId", "");
  for (const auto& e : doc.value("entries", json::array())) {
    ledger::PostLine l;
    l.op = op;
    l.sku_id = e.value("skuId", "");
    l.quantity = e.value("amount", int64_t(0));
    if (std::string(op) == "transfer_out") {
      l.warehouse_id = from;
      l.target_warehouse_id = to;
    } else {
      l.warehouse_id = to;
    }
    p.lines.push_back(std::move(l));
  }
  return p;
}

// ---- documents ---------------------------------------------------------------------------------

json warehouse_brief(App& app, store::Connection& conn, const std::string& ent, const std::string& id) {
  // A warehouse that cannot be loaded still yields its id with an empty name, so the documents can
  // still be built.
  auto wh = app.engine().load(conn, app.engine().def("warehouse"), ent, id);
  if (!wh) return {{"id", id}, {"name", ""}};
  return {{"id", id}, {"name", wh->value("name", "")}, {"code", wh->value("warehouseCode", "")},
          {"countryCode", wh->value("countryCode", "")}};
}

// Builds one of four payloads from the order document. box-label-excel returns before any
// warehouse is loaded. pdf-payload and arrival-record add entry lines and a unit total. Any other
// kind falls through to ship-line. Box weights are summed as stored, with no unit conversion.
json document_of(App& app, store::Connection& conn, const std::string& ent, const json& doc, const std::string& kind) {
  const json boxes = doc.value("boxes", json::array()), entries = doc.value("entries", json::array());
  const json trans = doc.value("trans", json::object());
  double weight = 0;
  for (const auto& b : boxes)
    if (b.contains("weight") && b["weight"].is_number()) weight += b["weight"].get<double>();
  int64_t units = 0;
  for (const auto& e : entries) units += e.value("amount", int64_t(0));
  json head = {{"formId", doc["id"]}, {"formNo", doc.value("formNo", "")}, {"country", doc.value("country", "")}};
  if (kind == "box-label-excel") {
    json sheet = json::array();
    for (const auto& b : boxes) {
      json cases = json::array();
      for (const auto& c : b.value("cases", json::array())) cases.push_back({{"sku", c["sku"]}, {"quantity", c["quantity"]}});
      // size is length×width×height followed by the unit, each value JSON-dumped, so a missing
      // measure shows as null.
      sheet.push_back({{"boxNum", b["boxNum"]},
                       {"size", b.value("length", json(nullptr)).dump() + "×" + b.value("width", json(nullptr)).dump() + "×" +
                                    b.value("height", json(nullptr)).dump() + " " + b.value("unit", "cm")},
                       {"weight", b.value("weight", json(nullptr))},
                       {"wunit", b.value("wunit", "kg")},
                       {"cases", cases}});
    }
    head["boxes"] = sheet;
    head["boxCount"] = boxes.size();
    head["totalWeight"] = round_money(weight);
    return head;
  }
  const json from = warehouse_brief(app, conn, ent, doc.value("fromWarehouseId", ""));
  const json to = warehouse_brief(app, conn, ent, doc.value("toWarehouseId", ""));
  if (kind == "pdf-payload") {
    json lines = json::array();
    for (const auto& e : entries)
      lines.push_back({{"sellerSku", e["sellerSku"]}, {"fnsku", e.value("fnsku", "")}, {"skuName", e.value("skuName", "")},
                       {"amount", e["amount"]}});
    head["from"] = from;
    head["to"] = to;
    head["createDate"] = doc.value("createDate", json(nullptr));
    head["creator"] = doc.value("creator", "");
    head["entries"] = lines;
    head["totalAmount"] = units;
    head["boxCount"] = boxes.size();
    head["totalBoxWeight"] = round_money(weight);
    head["orderNum"] = trans.value("orderNum", "");
    return head;
  }
  if (kind == "arrival-record") {
    json lines = json::array();
    for (const auto& e : entries) lines.push_back({{"sellerSku", e["sellerSku"]}, {"skuId", e["skuId"]}, {"amount", e["amount"]}});
    head["to"] = to;
    // arrived becomes true once the arrive route has set arrivalTime.
    head["arrived"] = doc.contains("arrivalTime") && !doc["arrivalTime"].is_null();
    head["arrivalTime"] = doc.value("arrivalTime", json(nullptr));
    head["entries"] = lines;
    head["totalAmount"] = units;
    return head;
  }
  // ship-line
  head["from"] = from;
  head["to"] = to;
  for (const char* k : {"orderNum", "companyId", "channelId", "transTypeId"}) head[k] = trans.value(k, "");
  head["transWeight"] = trans.value("transWeight", json(nullptr));
  head["wunit"] = trans.value("wunit", "kg");
  head["totalFee"] = dso::total_fee(trans);
  return head;
}

// ---- reports -----------------------------------------------------------------------------------

struct ReportFilter {
  std::optional<int64_t> from_day, to_day;  // UTC days, inclusive
  std::string country, from_wh, to_wh;
};

// Dates must be exactly YYYY-MM-DD. Each is parsed as UTC midnight and turned into a day number
// since the epoch. A longer ISO text is refused even when it parses. Both bounds are inclusive,
// and a reversed range fails.
ReportFilter filter_of(const json& body) {
  ReportFilter f;
  auto day = [&](const char* key) -> std::optional<int64_t> {
    std::string v = text_of(body, key);
    if (v.empty()) return std::nullopt;
    // The time is appended only to 10-character input, so parse_iso always receives a full UTC
    // timestamp for a valid date.
    auto ms = parse_iso(v.size() == 10 ? v + "T00:00:00Z" : v);
    if (!ms || v.size() != 10) fail(400, std::string(key) + " 须为 YYYY-MM-DD 日期");
    return *ms / (24LL * 3600 * 1000);
  };
  f.from_day = day("dateFrom");
  f.to_day = day("dateTo");
  if (f.from_day && f.to_day && *f.from_day > *f.to_day) fail(400, "起始日期不能晚于截止日期");
  f.country = text_of(body, "country");
  f.from_wh = text_of(body, "fromWarehouseId");
  f.to_wh = text_of(body, "toWarehouseId");
  return f;
}

// Orders with a logistics record, rejected ones left out, matching the filter; oldest first.
std::vector<json> report_orders(App& app, store::Connection& conn, const std::string& ent, const ReportFilter& f) {
  // Filters every order of the enterprise in memory. Rejected orders and orders without a
  // non-empty trans object are skipped. Country is compared with ASCII case ignored. When a date
  // bound is given, orders without a parseable createDate are dropped.
  std::vector<json> out;
  for (auto& doc : catalogue::all_docs(conn, orders(app), ent)) {
    if (status_of(doc) == dso::kRejected) continue;
    if (!doc.contains("trans") || !doc["trans"].is_object() || doc["trans"].empty()) continue;
    if (!f.country.empty() && ascii_lower(doc.value("country", "")) != ascii_lower(f.country)) continue;
    if (!f.from_wh.empty() && doc.value("fromWarehouseId", "") != f.from_wh) continue;
    if (!f.to_wh.empty() && doc.value("toWarehouseId", "") != f.to_wh) continue;
    if (f.from_day || f.to_day) {
      auto created = parse_iso(doc.value("createDate", ""));
      if (!created) continue;
      // Uses the same day numbering as filter_of, so an order created at any time on dateTo is
      // included.
      int64_t d = *created / (24LL * 3600 * 1000);
      if ((f.from_day && d < *f.from_day) || (f.to_day && d > *f.to_day)) continue;
    }
    out.push_back(std::move(doc));
  }
  return out;
}

// Returns the charged weight as stored, or 0 when it is not numeric; wunit is not applied.
double weight_of(const json& trans) {
  return trans.contains("transWeight") && trans["transWeight"].is_number() ? trans["transWeight"].get<double>() : 0.0;
}

// One row per order, with its freight parts and the recomputed total. The summary adds the
// per-order totals and rounds the sums.
json fee_detail(const std::vector<json>& docs) {
  json rows = json::array();
  double fee = 0, weight = 0;
  for (const auto& d : docs) {
    const json& t = d["trans"];
    double total = dso::total_fee(t);
    fee += total;
    weight += weight_of(t);
    rows.push_back({{"formId", d["id"]},
                    {"formNo", d.value("formNo", "")},
                    {"country", d.value("country", "")},
                    {"boxNum", d.value("boxNum", int64_t(0))},
                    {"transWeight", t.value("transWeight", json(nullptr))},
                    {"singlePrice", t.value("singlePrice", json(nullptr))},
                    {"otherFee", t.value("otherFee", json(nullptr))},
                    {"totalFee", total},
                    {"orderNum", t.value("orderNum", "")}});
  }
  return {{"summary", {{"count", rows.size()}, {"totalFee", round_money(fee)}, {"totalWeight", round_money(weight)}}},
          {"rows", rows}};
}

// Splits each order's freight across its entries by amount with split_fee, then sums units and fee
// per sellerSku across all orders. avgUnitFee is the rounded fee divided by the units, kept to
// four decimals: 10.00 over 3 units gives 3.3333. by_sku is a std::map, so rows come out sorted by
// SKU.
json sku_fee(const std::vector<json>& docs) {
  struct Sum {
    int64_t amount = 0;
    double fee = 0;
  };
  std::map<std::string, Sum> by_sku;
  for (const auto& d : docs) {
    const json entries = d.value("entries", json::array());
    std::vector<int64_t> amounts;
    for (const auto& e : entries) amounts.push_back(e.value("amount", int64_t(0)));
    // parts and amounts line up index by index with entries.
    auto parts = dso::split_fee(dso::total_fee(d["trans"]), amounts);
    for (size_t i = 0; i < entries.size(); ++i) {
      auto& s = by_sku[entries[i].value("sellerSku", "")];
      s.amount += amounts[i];
      s.fee += parts[i];
    }
  }
  json summary = json::array();
  for (const auto& [sku, s] : by_sku) {
    double fee = round_money(s.fee);
    summary.push_back({{"sku", sku},
                       {"totalAmount", s.amount},
                       {"totalFee", fee},
                       {"avgUnitFee", s.amount > 0 ? std::round(fee / double(s.amount) * 10000) / 10000 : 0.0}});
  }
  return {{"summary", summary}};
}

// Groups by the stored country text as it is, with case kept. std::map sorts the groups by that
// key.
json by_country(const std::vector<json>& docs) {
  struct Group {
    int64_t count = 0;
    double fee = 0, weight = 0;
  };
  std::map<std::string, Group> groups;
  for (const auto& d : docs) {
    auto& g = groups[d.value("country", "")];
    ++g.count;
    g.fee += dso::total_fee(d["trans"]);
    g.weight += weight_of(d["trans"]);
  }
  json out = json::array();
  for (const auto& [key, g] : groups)
    out.push_back({{"key", key}, {"count", g.count}, {"totalFee", round_money(g.fee)}, {"totalWeight", round_money(g.weight)}});
  return {{"groups", out}};
}

// ---- logistics ---------------------------------------------------------------------------------

json checked_trans(const json& body, const json& before) {
  // Merges a patch into the previous logistics record, and keys absent from body keep their old
  // values. Null text fields are removed and strings are trimmed. wunit and wtype default to kg
  // and 0 when never set. totalFee is recomputed on every call so it always matches the stored
  // parts.
  json t = before.is_object() ? before : json::object();
  for (const char* k : {"orderNum", "companyId", "channelId", "transTypeId", "remark"}) {
    if (!body.contains(k)) continue;
    if (body[k].is_null()) t.erase(k);
    else if (body[k].is_string()) t[k] = trim(body[k].get<std::string>());
    else fail(400, std::string(k) + " 须为文本");
  }
  // An emptied amount clears it; anything else must be a number ≥ 0.
  for (const char* k : {"singlePrice", "transWeight", "otherFee"}) {
    if (!body.contains(k)) continue;
    const json& v = body[k];
    if (v.is_null() || (v.is_string() && trim(v.get<std::string>()).empty())) {
      t[k] = nullptr;
      continue;
    }
    // Only JSON numbers are accepted here: 12 passes, while the text "12" fails.
    if (!v.is_number() || !std::isfinite(v.get<double>()) || v.get<double>() < 0 || v.get<double>() > 1e12)
      fail(400, std::string(k) + " 须为不小于 0 的数字");
    t[k] = v;
  }
  if (body.contains("wunit")) {
    std::string u = text_of(body, "wunit");
    if (u != "kg" && u != "lb" && u != "g") fail(400, "wunit 须为 kg、g 或 lb");
    t["wunit"] = u;
  }
  if (!t.contains("wunit")) t["wunit"] = "kg";
  if (body.contains("wtype")) {
    auto w = ledger::whole_units(body["wtype"]);
    // A non-null wtype must be the whole number 0 or 1.
    if (!body["wtype"].is_null() && (!w || (*w != 0 && *w != 1))) fail(400, "wtype 须为 0(实重)或 1(体积重)");
    t["wtype"] = w ? *w : 0;
  }
  if (!t.contains("wtype")) t["wtype"] = 0;
  t["totalFee"] = dso::total_fee(t);
  return t;
}

}  // namespace

void register_dispatch_oversea(App& app) {
  // The routes keep this raw App pointer, so app must outlive the engine that holds them.
  App* a = &app;
  engine::ResourceDef d("dispatch-oversea", "/supply/dispatch-oversea", "海外仓调拨单");
  d.scope_area("warehouse")
      .field("formNo", FieldType::kText, engine::kUnique | engine::kFilter | engine::kSort)
      .number("formNo", "DO-{YYYYMMDD}-{seq:4}")
      .field("fromWarehouseId", FieldType::kText, engine::kFilter)
      .field("toWarehouseId", FieldType::kText, engine::kFilter)
      .field("country", FieldType::kText, engine::kFilter).max_length(16)
      .field("remark")
      .field("auditStatus", FieldType::kInteger, engine::kFilter | engine::kReadOnly)
      .field("boxNum", FieldType::kInteger, engine::kReadOnly)
      .field("creator", FieldType::kText, engine::kReadOnly)
      .field("createDate", FieldType::kTimestamp, engine::kReadOnly)
      .field("arrivalTime", FieldType::kTimestamp, engine::kReadOnly)
      .field("entries", FieldType::kJson, engine::kReadOnly)
      .field("boxes", FieldType::kJson, engine::kReadOnly)
      .field("trans", FieldType::kJson, engine::kReadOnly)
      .index({"auditStatus", "formNo"})
      .before_save([a](Scope& s, json& doc, const json* before) {
        // An update is allowed only from draft or rejected. A create forces draft status, zero
        // boxes, the creating user, the current time and empty entries and boxes, whatever the
        // body held. check_head runs in both cases.
        if (before) {
          int st = status_of(*before);
          if (st != dso::kDraft && st != dso::kRejected) fail(409, "只有草稿或已驳回的调拨单可以修改");
        } else {
          doc["auditStatus"] = dso::kDraft;
          doc["boxNum"] = 0;
          doc["creator"] = s.user;
          doc["createDate"] = format_iso_utc(s.now);
          doc["entries"] = json::array();
          doc["boxes"] = json::array();
        }
        check_head(*a, s, doc);
      })
      .before_delete([](Scope&, const json& doc) {
        // Only draft and rejected orders may be deleted.
        int st = status_of(doc);
        if (st != dso::kDraft && st != dso::kRejected) fail(409, "调拨单 " + number_of(doc) + " 已提交，不能删除");
      });

  // The list: exact number after trimming, warehouses, country, status; paged rows + total.
  d.route("POST", "/list", "read", [a](Ctx& ctx) {
    // Starts from a default query and copies only whitelisted keys. page is capped at 100000 and
    // pageSize at 500. Non-empty texts become exact filters. auditStatus must be 0, 1, 2 or 9, and
    // a blank value means no filter.
    const json& body = ctx.object_body();
    engine::ListQuery q = engine::list_query_from_body(json::object());
    for (const char* k : {"page", "pageSize"})
      if (body.contains(k) && !body[k].is_null()) {
        auto v = positive_whole(body[k]);
        if (!v) fail(400, std::string(k) + " 须为正整数");
        (std::string(k) == "page" ? q.page : q.page_size) = int(std::min<int64_t>(*v, k == std::string("page") ? 100000 : 500));
      }
    for (const char* k : {"formNo", "fromWarehouseId", "toWarehouseId", "country"}) {
      std::string v = text_of(body, k);
      if (!v.empty()) q.filters[k] = v;
    }
    if (body.contains("auditStatus") && !body["auditStatus"].is_null() &&
        !(body["auditStatus"].is_string() && body["auditStatus"].get<std::string>().empty())) {
      auto st = ledger::whole_units(body["auditStatus"]);
      if (!st || (*st != 0 && *st != 1 && *st != 2 && *st != 9)) fail(400, "auditStatus 须为 0、1、2 或 9");
      q.filters["auditStatus"] = *st;
    }
    auto res = a->engine().list(ctx.conn(), orders(*a), ctx.ent(), q);
    return Response::raw_json(engine::rows_reply(res.docs, res.total));
  });

  // entries, boxes and trans are removed from the create body, so they can only be set through
  // their own routes.
  d.route("POST", "", "write", [a](Ctx& ctx) {
    json body = ctx.object_body();
    for (const char* k : {"entries", "boxes", "trans"}) body.erase(k);
    Scope s = engine::write_scope(ctx);
    json form = a->engine().create(s, orders(*a), body);
    return Response::json_body({{"form", form}}, 201);
  });

  // Splits the stored document into the form head, entries, boxes and trans. trans is null when no
  // record object exists.
  d.route("GET", "/:id", "read", [a](Ctx& ctx) {
    json doc = load_order(*a, ctx.conn(), ctx.ent(), ctx.param("id"));
    json entries = doc.value("entries", json::array()), boxes = doc.value("boxes", json::array());
    json trans = doc.contains("trans") && doc["trans"].is_object() ? doc["trans"] : json(nullptr);
    for (const char* k : {"entries", "boxes", "trans"}) doc.erase(k);
    return Response::json_body({{"form", doc}, {"entries", entries}, {"boxes", boxes}, {"trans", trans}});
  });

  // Submission is allowed from draft or rejected, and only with at least one entry. History
  // records the old and the new status.
  d.route("POST", "/:id/submit", {"write", "提交调拨单"}, [a](Ctx& ctx) {
    Scope s = engine::write_scope(ctx);
    json doc = load_order(*a, s.conn, s.ent, ctx.param("id"));
    int from = status_of(doc);
    if (from != dso::kDraft && from != dso::kRejected) fail(409, "调拨单 " + number_of(doc) + " 当前状态不能提交审核");
    if (doc.value("entries", json::array()).empty()) fail(409, "调拨单 " + number_of(doc) + " 没有明细，不能提交审核");
    doc["auditStatus"] = dso::kSubmitted;
    save(*a, s, doc);
    a->engine().record_history(s, orders(*a), doc["id"], "submit", std::to_string(from), "1", "");
    return Response::json_body({{"form", doc}});
  });

  d.route("POST", "/:id/examine", {"approve", "审核调拨单"}, [a](Ctx& ctx) {
    Scope s = engine::write_scope(ctx);
    json doc = load_order(*a, s.conn, s.ent, ctx.param("id"));
    // The decision is checked before the status. Only a submitted order can be examined, and a
    // rejection posts nothing to the ledger.
    const std::string decision = text_of(ctx.object_body(), "decision");
    if (decision != "approve" && decision != "reject") fail(400, "decision 须为 approve 或 reject");
    if (status_of(doc) != dso::kSubmitted) fail(409, "调拨单 " + number_of(doc) + " 不在待审核状态");
    if (decision == "approve") {
      // One posting for every entry: all leave the source, or none (the ledger names a shortfall).
      ledger::post(*a, s, posting_of(s, doc, "transfer_out"));
      doc["auditStatus"] = dso::kApproved;
    } else {
      doc["auditStatus"] = dso::kRejected;
    }
    save(*a, s, doc);
    // The from-status is written as 1, because only submitted orders get this far.
    a->engine().record_history(s, orders(*a), doc["id"], decision, "1", std::to_string(status_of(doc)), "");
    return Response::json_body({{"form", doc}});
  });

  d.route("POST", "/:id/arrive", {"act", "确认调拨到货"}, [a](Ctx& ctx) {
    const json& body = ctx.object_body();
    Scope s = engine::write_scope(ctx);
    json doc = load_order(*a, s.conn, s.ent, ctx.param("id"));
    // arrivalTime defaults to the request time, and a time given in the body must parse as ISO
    // 8601.
    int64_t at = ctx.now_ms();
    std::string typed = text_of(body, "arrivalTime");
    if (!typed.empty()) {
      auto t = parse_iso(typed);
      if (!t) fail(400, "arrivalTime 须为 ISO 8601 时间");
      at = *t;
    }
    if (status_of(doc) != dso::kApproved) fail(409, "调拨单 " + number_of(doc) + " 未审核通过，不能确认到货");
    // Together with the approved check, this lets the transfer_in posting happen once. Status
    // stays approved; only arrivalTime marks the arrival.
    if (doc.contains("arrivalTime") && !doc["arrivalTime"].is_null()) fail(409, "调拨单 " + number_of(doc) + " 已确认到货");
    ledger::post(*a, s, posting_of(s, doc, "transfer_in"));
    doc["arrivalTime"] = format_iso_utc(at);
    save(*a, s, doc);
    a->engine().record_history(s, orders(*a), doc["id"], "arrive", "2", "2", "");
    return Response::json_body({{"form", doc}});
  });

  d.route("POST", "/:id/entries/save-all", {"write", "保存调拨明细"}, [a](Ctx& ctx) {
    const json& body = ctx.object_body();
    Scope s = engine::write_scope(ctx);
    json doc = load_order(*a, s.conn, s.ent, ctx.param("id"));
    refuse_if_approved(doc, "明细");
    // Replaces the whole entry list. A missing entries key passes null, which checked_entries
    // refuses with 400.
    doc["entries"] = checked_entries(*a, s, body.contains("entries") ? body["entries"] : json());
    save(*a, s, doc);
    return Response::json_body({{"entries", doc["entries"]}});
  });

  d.route("POST", "/:id/boxes", {"write", "添加装箱"}, [a](Ctx& ctx) {
    const json& body = ctx.object_body();
    Scope s = engine::write_scope(ctx);
    json doc = load_order(*a, s.conn, s.ent, ctx.param("id"));
    refuse_if_approved(doc, "装箱");
    json boxes = doc.value("boxes", json::array());
    if (boxes.size() >= kMaxBoxes) fail(400, "箱数不能超过 " + std::to_string(kMaxBoxes));
    // The box number defaults to the box count plus one, and a given 0 or blank means the default
    // too. Numbers must be unique within the order. Example: with boxes 1, 2 and 3 and box 2
    // removed, the default is 3 again, which exists and gives 409.
    int64_t num = int64_t(boxes.size()) + 1;
    if (body.contains("boxNum") && !body["boxNum"].is_null() &&
        !(body["boxNum"].is_string() && trim(body["boxNum"].get<std::string>()).empty())) {
      auto n = ledger::whole_units(body["boxNum"]);
      if (!n || *n < 0 || *n > 1000000) fail(400, "箱号须为正整数");
      if (*n > 0) num = *n;
    }
    for (const auto& b : boxes)
      if (b.value("boxNum", int64_t(0)) == num) fail(409, "箱号 " + std::to_string(num) + " 已存在");
    json box = {{"id", crypto::new_id()}, {"boxNum", num}, {"unit", "cm"}, {"wunit", "kg"}, {"cases", json::array()}};
    for (auto [key, label] : {std::pair{"length", "长"}, std::pair{"width", "宽"}, std::pair{"height", "高"}, std::pair{"weight", "重量"}})
      if (auto v = positive_measure(body, key, label)) box[key] = *v;
    boxes.push_back(box);
    doc["boxes"] = boxes;
    // The head's boxNum mirrors the box count.
    doc["boxNum"] = boxes.size();
    save(*a, s, doc);
    return Response::json_body(box, 201);
  });

  d.route("DELETE", "/:id/boxes/:boxId", {"write", "删除装箱"}, [a](Ctx& ctx) {
    Scope s = engine::write_scope(ctx);
    json doc = load_order(*a, s.conn, s.ent, ctx.param("id"));
    json boxes = doc.value("boxes", json::array()), kept = json::array();
    for (auto& b : boxes)
      if (b.value("id", "") != ctx.param("boxId")) kept.push_back(b);
    // The box is looked for before the approval guard runs, so an unknown box gives 404 even on an
    // approved order.
    if (kept.size() == boxes.size()) fail(404, "箱不存在");
    refuse_if_approved(doc, "装箱");
    doc["boxes"] = kept;
    doc["boxNum"] = kept.size();
    save(*a, s, doc);
    return Response::no_content();
  });

  d.route("POST", "/:id/boxes/:boxId/cases", {"write", "添加装箱 SKU"}, [a](Ctx& ctx) {
    const json& body = ctx.object_body();
    Scope s = engine::write_scope(ctx);
    json doc = load_order(*a, s.conn, s.ent, ctx.param("id"));
    // operator[] adds boxes as null when the key is absent, and the is_array test covers that
    // case. box points into doc, so pushing a case edits doc in place before the save.
    json& boxes = doc["boxes"];
    json* box = nullptr;
    if (boxes.is_array())
      for (auto& b : boxes)
        if (b.value("id", "") == ctx.param("boxId")) box = &b;
    if (!box) fail(404, "箱不存在");
    refuse_if_approved(doc, "装箱");
    // The case SKU is free text of up to 64 characters and is not looked up in the catalogue or
    // matched against the entries.
    std::string sku = text_of(body, "sku");
    if (sku.empty()) fail(400, "请填写 SKU");
    if (utf8_length(sku) > 64) fail(400, "SKU 不能超过 64 个字符");
    auto q = body.contains("quantity") ? positive_whole(body["quantity"]) : std::nullopt;
    if (!q) fail(400, "数量须为不小于 1 的整数");
    if ((*box)["cases"].size() >= kMaxCases) fail(400, "一箱最多 " + std::to_string(kMaxCases) + " 个 SKU");
    json c = {{"id", crypto::new_id()}, {"sku", sku}, {"quantity", *q}};
    (*box)["cases"].push_back(c);
    save(*a, s, doc);
    return Response::json_body(c, 201);
  });

  d.route("DELETE", "/:id/cases/:caseId", {"write", "移除装箱 SKU"}, [a](Ctx& ctx) {
    Scope s = engine::write_scope(ctx);
    json doc = load_order(*a, s.conn, s.ent, ctx.param("id"));
    // Searches every box for the case id and removes every match, so the route needs no box id.
    bool found = false;
    if (doc["boxes"].is_array())
      for (auto& b : doc["boxes"]) {
        json kept = json::array();
        for (auto& c : b["cases"])
          if (c.value("id", "") == ctx.param("caseId")) found = true;
          else kept.push_back(c);
        b["cases"] = kept;
      }
    if (!found) fail(404, "装箱 SKU 不存在");
    refuse_if_approved(doc, "装箱");
    save(*a, s, doc);
    return Response::no_content();
  });

  // The logistics record stays editable after approval: freight is often known only later.
  d.route("POST", "/:id/trans", {"write", "保存调拨物流"}, [a](Ctx& ctx) {
    const json& body = ctx.object_body();
    Scope s = engine::write_scope(ctx);
    // No status check is made: the record can be edited in any state.
    json doc = load_order(*a, s.conn, s.ent, ctx.param("id"));
    doc["trans"] = checked_trans(body, doc.value("trans", json::object()));
    save(*a, s, doc);
    return Response::json_body(doc["trans"]);
  });

  for (const char* kind : {"box-label-excel", "pdf-payload", "arrival-record", "ship-line"}) {
    // Each route captures its own std::string copy of the kind name.
    std::string k = kind;
    d.route("GET", "/:id/" + k, "read", [a, k](Ctx& ctx) {
      json doc = load_order(*a, ctx.conn(), ctx.ent(), ctx.param("id"));
      return Response::json_body(document_of(*a, ctx.conn(), ctx.ent(), doc, k));
    });
  }

  d.route("POST", "/reports/fee-detail", {"read", "查看调拨运费报表"}, [a](Ctx& ctx) {
    // All three reports share filter_of and report_orders, so rejected orders and orders without a
    // logistics record never count.
    auto f = filter_of(ctx.object_body());
    return Response::json_body(fee_detail(report_orders(*a, ctx.conn(), ctx.ent(), f)));
  });
  d.route("POST", "/reports/sku-fee", {"read", "查看调拨运费报表"}, [a](Ctx& ctx) {
    auto f = filter_of(ctx.object_body());
    return Response::json_body(sku_fee(report_orders(*a, ctx.conn(), ctx.ent(), f)));
  });
  d.route("POST", "/reports/summary", {"read", "查看调拨运费报表"}, [a](Ctx& ctx) {
    const json& body = ctx.object_body();
    std::string group = text_of(body, "groupBy");
    // Only country grouping exists, and an empty groupBy means country.
    if (!group.empty() && group != "country") fail(400, "groupBy 仅支持 country");
    auto f = filter_of(body);
    return Response::json_body(by_country(report_orders(*a, ctx.conn(), ctx.ent(), f)));
  });

  // The definition is moved into the engine last, after every route has been attached.
  app.engine().add(std::move(d));
}

}  // namespace corvex::resources
