// Purchase orders: one supplier, one currency, lines of products at unit prices. The server
// numbers them, moves them through their statuses, keeps their lines' received quantities and
// books receipts and returns through the stock ledger; while an order is sent and not fully
// received, its outstanding quantities sit in the ledger's in-transit bucket of its warehouse.
// Every change of a line or of the status leaves a record in the purchase history.
//
// A line's id is "<order id>-<n>" (n counts up per order and is never reused), so the calls that
// name only a line find its order by key.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>

#include "auth/crypto.hpp"
#include "common/clock.hpp"
#include "common/text.hpp"
#include "http/app.hpp"
#include "ledger/ledger.hpp"
#include "resources/purchase_orders.hpp"
#include "resources/register.hpp"
#include "store/ledger_store.hpp"

namespace corvex::resources {

using engine::FieldType;
using engine::Scope;
using http::Ctx;
using http::fail;
using http::json;
using http::Response;

namespace po = purchase_orders;

namespace {

// Both fetch by name the definitions that register_purchase_orders adds to the engine, so they
// serve calls made after those definitions are added.
const engine::ResourceDef& orders(App& app) { return app.engine().def("purchase-order"); }
const engine::ResourceDef& histories(App& app) { return app.engine().def("purchase-history"); }

// Turns a status code into its display label for refusal messages. An unknown code comes back
// unchanged, so a status missing from the table still prints as its code.
std::string status_label(const std::string& s) {
  static const std::map<std::string, std::string> kLabels = {
      {"draft", "草稿"},   {"pending", "待审批"}, {"approved", "已批准"}, {"sent", "已发送"},
      {"partial", "部分入库"}, {"received", "已入库"}, {"closed", "已关闭"}, {"cancelled", "已取消"}};
  auto it = kLabels.find(s);
  return it == kLabels.end() ? s : it->second;
}

// Display label for a command, used in refusals, in posting reasons (run_command) and in route
// titles (resubmit, recall). An unknown command passes through as is.
std::string command_label(const std::string& c) {
  static const std::map<std::string, std::string> kLabels = {
      {"submit", "提交"}, {"resubmit", "重新提交"}, {"recall", "撤回"}, {"approve", "审批通过"}, {"reject", "驳回"},
      {"send", "发送给供应商"}, {"close", "关闭"}, {"cancel", "取消"}, {"in", "收货"}, {"return", "退货"},
      {"edit", "修改明细"}, {"warehouse", "更换入库仓库"}, {"delivery-date", "修改预计到货日期"},
      {"cycle", "修改周期"}, {"notice", "设置通知"}};
  auto it = kLabels.find(c);
  return it == kLabels.end() ? c : it->second;
}

// The number shown in messages: poNumber when non-empty, else the id. Creation stores poNumber as
// "" when none was typed, so the fallback matters for such orders.
std::string number_of(const json& order) {
  std::string n = order.value("poNumber", "");
  return n.empty() ? order.value("id", "") : n;
}

// Ends the request with 409, naming the order, the label of its current status and the label of
// the refused command.
[[noreturn]] void refuse_state(const json& order, const std::string& what) {
  fail(409, "采购单 " + number_of(order) + " 当前状态为「" + status_label(order.value("poStatus", "")) + "」，不能" +
                command_label(what));
}

// A text member, trimmed; "" when absent, null or not a text.
// A currency code as typed ("usd" is USD).
std::string currency_code(std::string text) {
  // Upper-cases ASCII a–z only and leaves every other byte alone, so "usd" becomes "USD" and ""
  // stays "", which callers read as not given.
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return text;
}

// Exact match against po::kCurrencies, so the code must already be upper-cased by currency_code.
bool is_currency(const std::string& code) {
  return std::find(po::kCurrencies.begin(), po::kCurrencies.end(), code) != po::kCurrencies.end();
}

std::string currency_list() {
  std::string out;
  // The separator goes only before the second and later codes, because out is still empty when the
  // first is added.
  for (const auto& c : po::kCurrencies) out += (out.empty() ? "" : "、") + c;
  return out;
}

std::optional<json> active_product(App& app, store::Connection& conn, const std::string& ent, const std::string& id) {
  // An empty id returns at once without a load.
  if (id.empty()) return std::nullopt;
  auto m = app.engine().load(conn, app.engine().def("material"), ent, id);
  // A material that exists but carries a non-null deletedAt counts as missing, so deleted products
  // cannot go on new lines.
  if (!m || (m->contains("deletedAt") && !(*m)["deletedAt"].is_null())) return std::nullopt;
  return m;
}

double checked_price(const json& v, const std::string& at) {
  // Accepts only finite JSON numbers in [0, 1e12]. Strings, null, NaN, infinities and negatives
  // all get 400, and the accepted value is passed through round_money.
  if (!v.is_number() || !std::isfinite(v.get<double>()) || v.get<double>() < 0 || v.get<double>() > 1e12)
    fail(400, at + "单价须为不小于 0 的数字");
  return round_money(v.get<double>());
}

int64_t checked_quantity(const json& v, const std::string& at) {
  // Parsing is left to ledger::whole_units. A value it cannot read (nullopt) gets the same message
  // as 0 or a count over one billion.
  auto q = ledger::whole_units(v);
  if (!q || *q < 1 || *q > 1000000000) fail(400, at + "数量须为大于 0 的整数");
  return *q;
}

std::string checked_remark(const json& v, const std::string& at) {
  // Null means no remark. Any other non-string is refused, and the 2000 limit is checked with
  // utf8_length after trimming.
  if (v.is_null()) return "";
  if (!v.is_string()) fail(400, at + "备注应为文本");
  std::string r = trim(v.get<std::string>());
  if (utf8_length(r) > 2000) fail(400, at + "备注不能超过 2000 个字符");
  return r;
}

// The supplier-product relation a line was priced from: one of this supplier and this product.
void check_relation(App& app, Scope& s, const std::string& supplier, const std::string& sku, const std::string& rel,
                    const std::string& at) {
  // The relation must load in this enterprise and match both supplierId and skuId. One of the
  // right supplier but another product is refused like a missing one.
  auto r = app.engine().load(s.conn, app.engine().def("supplier-sku"), s.ent, rel);
  if (!r || r->value("supplierId", "") != supplier || r->value("skuId", "") != sku)
    fail(400, at + "报价关系不属于该供应商和产品");
}

// One line as stored, from what a create or add-line call sends (`at` names it in refusals).
json checked_line(App& app, Scope& s, const json& order, const json& in, const std::string& at) {
  // Steps in order: shape, product, quantity, price, currency, then the optional relation and
  // remark. The first failure ends the request, and `at` prefixes each message.
  if (!in.is_object()) fail(400, at + "格式错误");
  std::string sku = text_of(in, "skuId");
  auto product = active_product(app, s.conn, s.ent, sku);
  // A missing skuId becomes "", which active_product rejects without loading. The id is appended
  // to the message only when one was sent.
  if (!product) fail(400, at + "产品不存在" + (sku.empty() ? "" : ": " + sku));
  // An absent quantity is refused here, because checked_quantity is only reached with a value.
  if (!in.contains("quantity")) fail(400, at + "数量须为大于 0 的整数");
  int64_t q = checked_quantity(in["quantity"], at);
  // An absent unitPrice becomes 0, but a present null is refused, since checked_price accepts only
  // numbers.
  double price = checked_price(in.contains("unitPrice") ? in["unitPrice"] : json(0), at);
  // The line always stores the order's currency; a currency sent on the line is only checked. With
  // an order in USD, "usd" passes, "EUR" gets 400, and no currency is fine.
  std::string currency = order.value("currencyCode", "CNY");
  std::string line_currency = currency_code(text_of(in, "currency"));
  if (!line_currency.empty() && line_currency != currency)
    fail(400, at + "币种 " + line_currency + " 与采购单币种 " + currency + " 不一致");
  // totalin and receivedQty both start at 0 and book() keeps them equal; the payment counters also
  // start at 0.
  json line = {{"skuId", sku}, {"skuCode", product->value("skuCode", "")}, {"productCode", product->value("skuCode", "")},
               {"quantity", q}, {"unitPrice", price}, {"currency", currency}, {"totalin", 0}, {"receivedQty", 0},
               {"paystatus", 0}, {"totalpay", 0}};
  // The pricing relation is optional. When given it is checked against the order's supplierId, so
  // that field must already be on the order; creation validates the supplier before building
  // lines.
  std::string rel = text_of(in, "supplierSkuId");
  if (!rel.empty()) {
    check_relation(app, s, order.value("supplierId", ""), sku, rel, at);
    line["supplierSkuId"] = rel;
  }
  // An absent remark reads as null and so as "". A blank remark is not stored at all.
  std::string remark = checked_remark(in.value("remark", json()), at);
  if (!remark.empty()) line["remark"] = remark;
  return line;
}

// Reads nextLine (1 when absent), stores it plus one on the order and returns "<id>-<n>". Order
// "abc" with nextLine 3 gets "abc-3" and then holds 4. The counter only grows, so a removed line's
// number is not issued again, and the order's id must be set first.
std::string next_line_id(json& order) {
  int64_t n = order.value("nextLine", int64_t(1));
  order["nextLine"] = n + 1;
  return order.value("id", "") + "-" + std::to_string(n);
}

// Linear scan returning a pointer into the order's items. Pushing to or replacing that array can
// invalidate the pointer, so callers use it before such changes.
json* line_in(json& order, const std::string& item_id) {
  for (auto& l : order["items"])
    if (l.value("id", "") == item_id) return &l;
  return nullptr;
}

// The order a line id belongs to (see the file's opening note).
std::optional<json> order_of_line(App& app, store::Connection& conn, const std::string& ent, const std::string& item_id) {
  // Splits at the last dash, so an order id that itself has dashes still resolves: "ab-cd-7" loads
  // order "ab-cd". No dash, or a dash in front, means no order.
  auto dash = item_id.rfind('-');
  if (dash == std::string::npos || dash == 0) return std::nullopt;
  auto order = app.engine().load(conn, orders(app), ent, item_id.substr(0, dash));
  // The line must still be on the order, so the id of a removed line resolves to nothing.
  if (!order || !line_in(*order, item_id)) return std::nullopt;
  return order;
}

// An order named by its id or by one of its lines' ids.
std::optional<json> order_of_entry(App& app, store::Connection& conn, const std::string& ent, const std::string& id) {
  // An order id wins. Only when no order has this id is it read as a line id.
  if (auto o = app.engine().load(conn, orders(app), ent, id)) return o;
  return order_of_line(app, conn, ent, id);
}

// Fills operator name, user id and time, each time value under two field names, then inserts the
// record through the engine under the history definition.
void add_history(App& app, Scope& s, json record) {
  std::string who = store::ledger::operator_name(s.conn, s.user);
  std::string at = format_iso_utc(s.now);
  record["operator"] = who;
  record["changedBy"] = who;
  record["userId"] = s.user;
  record["opttime"] = at;
  record["changedAt"] = at;
  app.engine().insert(s, histories(app), std::move(record));
}

// The snapshot that edit_line compares and that history records keep as before and after values.
// Missing quantity or price read as 0, a missing remark as null, and supplierSkuId appears only
// when the line has one.
json line_values(const json& line) {
  json v = {{"quantity", line.value("quantity", json(0))}, {"unitPrice", line.value("unitPrice", json(0))},
            {"remark", line.value("remark", json())}};
  if (line.contains("supplierSkuId")) v["supplierSkuId"] = line["supplierSkuId"];
  return v;
}

std::optional<std::string> default_warehouse(App& app, store::Connection& conn, const std::string& ent) {
  // With page_size 1, only the first warehouse flagged isDefault in the list's order is taken. An
  // id of "" is returned if that document lacks one.
  engine::ListQuery q;
  q.filters["isDefault"] = true;
  q.page_size = 1;
  auto res = app.engine().list(conn, app.engine().def("warehouse"), ent, q);
  if (res.docs.empty()) return std::nullopt;
  return json::parse(res.docs.front()).value("id", "");
}

// Posts whatever the in-transit bucket needs to follow the order from `have` to what it holds
// now, together with `lines` (receipts, returns) in one posting.
void post_with_transit(App& app, Scope& s, const json& order, const po::Transit& have, std::vector<ledger::PostLine> lines,
                       const std::string& reason) {
  // transit_of gives what the bucket should hold for the order as it is now, and transit_moves
  // turns the gap from `have` into posting lines.
  auto moves = po::transit_moves(have, po::transit_of(order));
  ledger::Posting p;
  p.source_no = order.value("poNumber", "");
  p.reason = reason;
  p.operator_name = store::ledger::operator_name(s.conn, s.user);
  // Growth first, then the document's own lines, then what shrinks: no bucket dips on the way.
  for (auto& m : moves)
    if (m.op == "expect_inbound") p.lines.push_back(m);
  for (auto& l : lines) p.lines.push_back(l);
  for (auto& m : moves)
    if (m.op != "expect_inbound") p.lines.push_back(m);
  // A change that moves nothing, such as a new price on a draft, makes no ledger posting at all.
  if (!p.lines.empty()) ledger::post(app, s, p);
}

// The state commands (submit … cancel).
void run_command(App& app, Scope& s, json& doc, const std::string& command, const json& body) {
  std::string from = doc.value("poStatus", "");
  // po::next_status holds the transition table. An empty result means the command is not allowed
  // from this status and is refused before anything changes.
  std::string to = po::next_status(from, command);
  if (to.empty()) refuse_state(doc, command);
  std::string note;
  // The note is the first non-empty of comment, reason and remark. Batch calls pass their remark
  // under comment.
  for (const char* k : {"comment", "reason", "remark"})
    if (note.empty()) note = text_of(body, k);
  if (command == "reject" && note.empty()) fail(400, "请填写驳回原因");
  // Snapshot taken before the status moves, so the posting carries only the difference the new
  // status makes. A send, per the file's opening note, puts the outstanding quantities in transit.
  po::Transit have = po::transit_of(doc);
  // Sending fixes the bucket's warehouse: the order's own, else the enterprise default, else 409.
  // The choice is stored as transitWarehouseId, which book() and set_warehouse read later.
  if (command == "send") {
    std::string wh = doc.value("warehouseId", "");
    if (wh.empty()) wh = default_warehouse(app, s.conn, s.ent).value_or("");
    if (wh.empty()) fail(409, "采购单 " + number_of(doc) + " 没有入库仓库，企业也没有默认仓库，请先选择入库仓库");
    doc["transitWarehouseId"] = wh;
  }
  // Set before post_with_transit, whose transit_of reads the new status.
  doc["poStatus"] = to;
  std::string at = format_iso_utc(s.now);
  // The comma operator sets both fields in one statement; cancel does the same below.
  if (command == "approve") doc["approvalComment"] = note, doc["approvedAt"] = at;
  if (command == "reject") doc["rejectReason"] = note;
  if (command == "send") doc["sentAt"] = at;
  if (command == "close") doc["closedAt"] = at;
  if (command == "cancel") doc["cancelReason"] = note, doc["cancelledAt"] = at;
  // The order itself is not saved here; run_batch saves it after each command.
  post_with_transit(app, s, doc, have, {}, "采购单" + command_label(command));
  json rec = {{"poId", doc["id"]}, {"changeKind", "status"}, {"action", command},
              {"beforeValue", from}, {"afterValue", to}};
  if (!note.empty()) rec["remark"] = note;
  add_history(app, s, rec);
}

// Receipts (`ftype` in) and returns: one posting for every line named, the lines' received
// quantities, a history record per line and the status that follows.
void book(App& app, Scope& s, json& doc, const json& body) {
  // ftype defaults to "in" when absent or null; any other value is refused.
  if (!body.is_object()) fail(400, "请求体应为 JSON 对象");
  std::string ftype = body.contains("ftype") && !body["ftype"].is_null() ? text_of(body, "ftype") : "in";
  if (ftype != "in" && ftype != "return") fail(400, "ftype 须为 in 或 return");
  if (!body.contains("items") || !body["items"].is_array() || body["items"].empty())
    fail(400, "请至少为一行填写收货数量");
  // kMaxLines caps how many entries one call may book, even counting the same line twice.
  if (body["items"].size() > po::kMaxLines) fail(400, "一次最多处理 " + std::to_string(po::kMaxLines) + " 行");
  // po::books decides which statuses accept receipts and which accept returns.
  if (!po::books(doc.value("poStatus", ""), ftype)) refuse_state(doc, ftype);

  auto& e = app.engine();
  const bool in = ftype == "in";
  po::Transit have = po::transit_of(doc);
  // Empty when the order was never sent. Then postings carry no target warehouse and `have` is not
  // adjusted.
  const std::string transit_wh = doc.value("transitWarehouseId", "");
  std::vector<ledger::PostLine> lines;
  std::vector<json> records;
  // Caches warehouse names, so a warehouse named on several entries loads once and each history
  // record carries its name.
  std::map<std::string, std::string> warehouse_names;
  for (size_t i = 0; i < body["items"].size(); ++i) {
    const json& it = body["items"][i];
    std::string at = "第 " + std::to_string(i + 1) + " 项：";
    std::string item_id = text_of(it, "itemId");
    json* line = item_id.empty() ? nullptr : line_in(doc, item_id);
    if (!line) fail(400, at + "明细行不属于此采购单" + (item_id.empty() ? "" : ": " + item_id));
    // receivedQty in the body is this call's quantity, not a new running total.
    auto q = it.contains("receivedQty") ? ledger::whole_units(it["receivedQty"]) : std::nullopt;
    if (!q || *q < 1) fail(400, at + "数量须为大于 0 的整数");
    std::string wh = text_of(it, "warehouseId");
    // An entry without a warehouse falls back to the order's. With neither, the entry is refused.
    if (wh.empty()) wh = doc.value("warehouseId", "");
    if (wh.empty()) fail(400, at + "请选择仓库");
    if (!warehouse_names.count(wh)) {
      auto w = e.load(s.conn, e.def("warehouse"), s.ent, wh);
      if (!w) fail(400, at + "仓库不存在: " + wh);
      warehouse_names[wh] = w->value("name", "");
    }
    const std::string code = line->value("productCode", line->value("skuId", ""));
    // The line is updated at the end of each entry, so a line named twice is checked against what
    // the first entry left. With 10 outstanding, 6 then 5 fails on the 5.
    int64_t received = po::received_of(*line);
    if (in && *q > po::outstanding_of(*line))
      fail(409, code + " 收货数量超过未收数量：未收 " + std::to_string(po::outstanding_of(*line)) + "，本次 " + std::to_string(*q));
    if (!in && *q > received)
      fail(409, code + " 退货数量超过已收数量：已收 " + std::to_string(received) + "，本次 " + std::to_string(*q));
    // A return lowers the count. With 8 received, a return of 3 leaves 5.
    int64_t now_received = received + (in ? *q : -*q);
    (*line)["totalin"] = now_received;
    (*line)["receivedQty"] = now_received;

    // One ledger line per entry: the product's quantity into or out of warehouse `wh`, with the
    // transit warehouse as target.
    ledger::PostLine l;
    l.op = in ? "purchase_receive" : "purchase_return";
    l.warehouse_id = wh;
    l.sku_id = line->value("skuId", "");
    l.quantity = *q;
    l.target_warehouse_id = transit_wh;
    lines.push_back(l);
    // The posting itself moves the in-transit bucket by the quantity; the rest is what the status change adds.
    if (!transit_wh.empty()) have[{transit_wh, l.sku_id}] += in ? -*q : *q;
    records.push_back({{"poId", doc["id"]}, {"poItemId", item_id}, {"ftype", ftype}, {"action", in ? "receive" : "return"},
                       {"amount", *q}, {"warehouseId", wh}, {"warehousename", warehouse_names[wh]}});
  }
  // The status is recomputed from all lines and the totals refreshed before posting, so transit_of
  // sees the new quantities.
  doc["poStatus"] = po::status_after_receipts(doc["items"]);
  po::refresh_totals(doc);
  // One posting for all entries of the call; any failure above stops it before anything is booked.
  post_with_transit(app, s, doc, have, lines, in ? "采购收货" : "采购退货");
  // History is written after the posting, one record per entry in body order.
  for (auto& r : records) add_history(app, s, std::move(r));
}

void check_editable(const json& doc) {
  // po::lines_editable decides which statuses allow line changes.
  if (!po::lines_editable(doc.value("poStatus", ""))) refuse_state(doc, "edit");
}

// A change of the order's lines by a call outside the status machine: totals, in-transit, save.
void save_lines(App& app, Scope& s, json& doc, const po::Transit& have) {
  // Totals and payments come before the transit posting, since the bucket follows the new
  // quantities. The save comes last, after the ledger has accepted the posting.
  po::refresh_totals(doc);
  po::settle_payments(app, s, doc);
  post_with_transit(app, s, doc, have, {}, "采购单明细变更");
  app.engine().save(s, orders(app), doc);
}

void edit_line(App& app, Scope& s, json& doc, const std::string& item_id, const json& body) {
  json* line = line_in(doc, item_id);
  // A missing line is reported as 404 before the status check, even on an order whose lines are
  // locked.
  if (!line) fail(404, "采购单明细不存在");
  check_editable(doc);
  po::Transit have = po::transit_of(doc);
  json before = line_values(*line);
  // An explicit null quantity is refused, while an absent one leaves the line as it is.
  if (body.contains("quantity") && !body["quantity"].is_null()) (*line)["quantity"] = checked_quantity(body["quantity"], "");
  else if (body.contains("quantity")) fail(400, "数量须为大于 0 的整数");
  // Unlike quantity, a null price is accepted and sets the price to 0.
  if (body.contains("unitPrice")) (*line)["unitPrice"] = checked_price(body["unitPrice"].is_null() ? json(0) : body["unitPrice"], "");
  if (body.contains("remark")) {
    std::string r = checked_remark(body["remark"], "");
    // A blank or null remark removes the key instead of storing "".
    if (r.empty()) line->erase("remark");
    else (*line)["remark"] = r;
  }
  if (body.contains("supplierSkuId")) {
    std::string rel = text_of(body, "supplierSkuId");
    // An empty relation id removes the link; a non-empty one must belong to the order's supplier
    // and this line's product.
    if (rel.empty()) line->erase("supplierSkuId");
    else {
      check_relation(app, s, doc.value("supplierId", ""), line->value("skuId", ""), rel, "");
      (*line)["supplierSkuId"] = rel;
    }
  }
  json after = line_values(*line);
  // If nothing changed, for example the same quantity sent again, there is no save, no posting and
  // no history.
  if (after == before) return;
  save_lines(app, s, doc, have);
  add_history(app, s, {{"poId", doc["id"]}, {"poItemId", item_id}, {"changeKind", "line"}, {"action", "update_line"},
                       {"beforeValue", before}, {"afterValue", after}});
}

void add_line(App& app, Scope& s, json& doc, const json& body) {
  check_editable(doc);
  // kMaxLines is checked before the new line is validated.
  if (doc["items"].size() >= po::kMaxLines) fail(400, "明细行不能超过 " + std::to_string(po::kMaxLines) + " 行");
  po::Transit have = po::transit_of(doc);
  json line = checked_line(app, s, doc, body, "");
  // Numbered only after validation, so a refused line does not use up a number.
  line["id"] = next_line_id(doc);
  doc["items"].push_back(line);
  save_lines(app, s, doc, have);
  add_history(app, s, {{"poId", doc["id"]}, {"poItemId", line["id"]}, {"changeKind", "line"}, {"action", "add_line"},
                       {"beforeValue", nullptr}, {"afterValue", line_values(line)}});
}

void remove_line(App& app, Scope& s, json& doc, const std::string& item_id) {
  check_editable(doc);
  // An order keeps at least one line, so the last one cannot be removed.
  if (doc["items"].size() <= 1) fail(409, "采购单 " + number_of(doc) + " 至少保留一行明细");
  po::Transit have = po::transit_of(doc);
  // Rebuilds items without the named line. The route calls this only after order_of_line found the
  // line, so `gone` holds it.
  json kept = json::array(), gone;
  for (auto& l : doc["items"]) {
    if (l.value("id", "") == item_id) gone = l;
    else kept.push_back(l);
  }
  doc["items"] = kept;
  save_lines(app, s, doc, have);
  add_history(app, s, {{"poId", doc["id"]}, {"poItemId", item_id}, {"changeKind", "line"}, {"action", "delete_line"},
                       {"beforeValue", line_values(gone)}, {"afterValue", nullptr}});
}

// The order-level settings that stay open until the goods are in (warehouse) or the order ends
// (delivery date, cycles and notices).
bool settles_warehouse(const std::string& status) {
  // The inbound warehouse may change until the goods are fully in; the other settings may change
  // until the order is closed or cancelled.
  return status == "draft" || status == "pending" || status == "approved" || status == "sent" || status == "partial";
}
bool still_open(const std::string& status) { return status != "closed" && status != "cancelled"; }

// A change of one field outside the lines' own calls, with its history record.
void record_change(App& app, Scope& s, const json& doc, const std::string& item_id, const std::string& action,
                   json before, json after) {
  // The history record is an order-level change when item_id is empty and a line change otherwise.
  json rec = {{"poId", doc["id"]}, {"changeKind", item_id.empty() ? "order" : "line"}, {"action", action},
              {"beforeValue", std::move(before)}, {"afterValue", std::move(after)}};
  if (!item_id.empty()) rec["poItemId"] = item_id;
  add_history(app, s, std::move(rec));
}

void set_warehouse(App& app, Scope& s, json& doc, const json& body) {
  std::string wh = text_of(body, "warehouseId");
  if (wh.empty()) fail(400, "请选择仓库");
  // The warehouse is validated before the status, so a bad id gets 400 even on a locked order.
  if (!app.engine().load(s.conn, app.engine().def("warehouse"), s.ent, wh)) fail(400, "仓库不存在: " + wh);
  if (!settles_warehouse(doc.value("poStatus", ""))) refuse_state(doc, "warehouse");
  json before = doc.value("warehouseId", json());
  // Choosing the same warehouse again does nothing, with no posting and no history.
  if (before == wh) return;
  po::Transit have = po::transit_of(doc);
  doc["warehouseId"] = wh;
  // What is still expected moves with the order.
  if (!doc.value("transitWarehouseId", "").empty()) doc["transitWarehouseId"] = wh;
  post_with_transit(app, s, doc, have, {}, "采购单更换入库仓库");
  app.engine().save(s, orders(app), doc);
  record_change(app, s, doc, "", "warehouse", before, wh);
}

void set_delivery_date(App& app, Scope& s, json& doc, const json& body) {
  // The key is required. A null or blank value clears the date.
  if (!body.contains("deliveryDate")) fail(400, "缺少必填字段: deliveryDate");
  json date = nullptr;
  if (!body["deliveryDate"].is_null() && !(body["deliveryDate"].is_string() && trim(body["deliveryDate"].get<std::string>()).empty())) {
    std::string text = body["deliveryDate"].is_string() ? trim(body["deliveryDate"].get<std::string>()) : "";
    // Text longer than 10 characters is accepted if parse_iso reads it, and only its first 10
    // characters are kept. A non-string value becomes "" and fails the date check.
    auto ms = text.size() > 10 ? parse_iso(text) : std::nullopt;
    if (!is_valid_date(text) && !ms) fail(400, "预计到货日期应为 YYYY-MM-DD");
    date = text.substr(0, 10);
  }
  // The status is checked after parsing, so malformed input gets 400 before any 409.
  if (!still_open(doc.value("poStatus", ""))) refuse_state(doc, "delivery-date");
  json before = doc.value("expectedDeliveryDate", json());
  // The same date again does nothing.
  if (before == date) return;
  if (date.is_null()) doc.erase("expectedDeliveryDate");
  else doc["expectedDeliveryDate"] = date;
  app.engine().save(s, orders(app), doc);
  record_change(app, s, doc, "", "delivery-date", before, date);
}

// Sets `key` of the named lines to `value` (null clears) and records each change.
void set_line_field(App& app, Scope& s, json& doc, const std::vector<std::string>& item_ids, const char* key,
                    const json& value, const std::string& action) {
  // Every id must name a line; one bad id ends the call before the save. Lines already holding the
  // value are skipped, the order is saved once, and each changed line gets its own record.
  if (!still_open(doc.value("poStatus", ""))) refuse_state(doc, action);
  std::vector<std::pair<std::string, json>> changes;
  for (const auto& id : item_ids) {
    json* line = line_in(doc, id);
    if (!line) fail(400, "明细行不属于此采购单: " + id);
    json before = line->value(key, json());
    if (before == value) continue;
    if (value.is_null()) line->erase(key);
    else (*line)[key] = value;
    changes.emplace_back(id, before);
  }
  if (changes.empty()) return;
  app.engine().save(s, orders(app), doc);
  for (auto& [id, before] : changes) record_change(app, s, doc, id, action, before, value);
}

json notice_of(const json& body) {
  // An absent or null notice clears it, and so does one that is blank after trimming.
  if (!body.contains("notice") || body["notice"].is_null()) return nullptr;
  if (!body["notice"].is_string()) fail(400, "通知内容应为文本");
  std::string text = trim(body["notice"].get<std::string>());
  if (utf8_length(text) > 2000) fail(400, "通知内容不能超过 2000 个字符");
  return text.empty() ? json(nullptr) : json(text);
}

json cycle_of(const json& body) {
  // The key is required. A null value clears the cycle, and otherwise 0 to 3650 whole days is
  // allowed.
  if (!body.contains("cycleDays")) fail(400, "缺少必填字段: cycleDays");
  if (body["cycleDays"].is_null()) return nullptr;
  auto days = ledger::whole_units(body["cycleDays"]);
  if (!days || *days < 0 || *days > 3650) fail(400, "周期天数须为 0 到 3650 的整数");
  return *days;
}

// The printer computer's address: an IPv4 address or a host name.
std::string checked_host(const json& body) {
  std::string ip = text_of(body, "ip");
  if (ip.empty()) fail(400, "请填写打印机电脑 IP");
  // Only letters, digits, dots and hyphens up to 253 characters, not starting with a dot or a
  // hyphen.
  bool ok = ip.size() <= 253 && ip.front() != '-' && ip.front() != '.';
  // Cast to unsigned char because std::isalnum is undefined for negative char values, which bytes
  // above 127 can be.
  for (char c : ip) ok = ok && (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-');
  if (!ok) fail(400, "打印机电脑 IP 格式不正确: " + ip);
  return ip;
}

// The printer host setting of one warehouse, or the enterprise default (warehouse ""); never the
// default in place of a warehouse's own.
std::optional<json> print_host(App& app, store::Connection& conn, const std::string& ent, const std::string& warehouse) {
  engine::ListQuery q;
  // The enterprise default is stored under warehouseKey "-", so a lookup for "" asks for "-". A
  // warehouse without its own setting gets nothing, not the default.
  q.filters["warehouseKey"] = warehouse.empty() ? "-" : warehouse;
  q.page_size = 1;
  auto found = app.engine().list(conn, app.engine().def("purchase-print-host"), ent, q);
  if (found.docs.empty()) return std::nullopt;
  return json::parse(found.docs.front());
}

// "a,b,c" as the list sends it, or an array.
std::vector<std::string> entry_ids(const json& body, const char* key = "ids") {
  std::vector<std::string> out;
  const json ids = body.is_object() && body.contains(key) ? body[key] : json();
  // Trims each id and drops blanks and repeats, keeping first-seen order: "a, b,,a" gives a, b.
  auto add = [&](std::string v) {
    v = trim(v);
    if (!v.empty() && std::find(out.begin(), out.end(), v) == out.end()) out.push_back(v);
  };
  if (ids.is_string()) {
    std::string all = ids.get<std::string>();
    size_t start = 0;
    // The `<=` visits the piece after the last comma too. "a," yields "a" and then "", and the ""
    // is dropped.
    while (start <= all.size()) {
      size_t comma = all.find(',', start);
      add(all.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  } else if (ids.is_array()) {
    for (const auto& v : ids) {
      // A non-string array element is refused. A body value that is neither text nor array yields
      // no ids and hits the empty-list refusal.
      if (!v.is_string()) fail(400, std::string(key) + " 应为文本");
      add(v.get<std::string>());
    }
  }
  if (out.empty()) fail(400, "请选择采购单");
  if (out.size() > 1000) fail(400, "一次最多处理 1000 张采购单");
  return out;
}

// Batch approve / return: every id is resolved and checked before anything changes.
json run_batch(App& app, Ctx& ctx, const std::string& command) {
  const json& body = ctx.object_body();
  auto ids = entry_ids(body);
  Scope s = engine::write_scope(ctx);
  std::vector<json> docs;
  std::set<std::string> seen;
  for (const auto& id : ids) {
    // Each id may name an order or one of its lines. `seen` ensures an order named twice, or
    // through two of its lines, is run once.
    auto doc = order_of_entry(app, s.conn, s.ent, id);
    if (!doc) fail(409, "采购单或明细不存在: " + id);
    // Every order must be pending before any command runs, so one bad id refuses the whole batch
    // with nothing changed.
    if (doc->value("poStatus", "") != "pending")
      fail(409, "采购单 " + number_of(*doc) + "（" + id + "）当前状态为「" + status_label(doc->value("poStatus", "")) +
                    "」，不是待审批");
    if (seen.insert((*doc)["id"].get<std::string>()).second) docs.push_back(std::move(*doc));
  }
  // The body's remark becomes the note. Rejecting without one fails on the first order, before any
  // save.
  json note = {{"comment", text_of(body, "remark")}};
  json done = json::array();
  for (auto& doc : docs) {
    // Each order is saved right after its command, in the order the ids were given.
    run_command(app, s, doc, command, note);
    app.engine().save(s, orders(app), doc);
    done.push_back(doc["id"]);
  }
  return {{"updated", done.size()}, {"ids", done}};
}

}  // namespace

void register_purchase_orders(App& app) {
  App* a = &app;
  using namespace engine;

  // Every save and delete of a history record is refused, so records enter only through
  // add_history's engine insert.
  ResourceDef h("purchase-history", "/supply/purchase/history", "采购历史");
  h.scope_area("purchase")
      .field("poId", FieldType::kText, kFilter)
      .field("poItemId", FieldType::kText, kFilter)
      .before_save([](Scope&, json&, const json*) { fail(409, "采购历史由系统记录，不能新建或修改"); })
      .before_delete([](Scope&, const json&) { fail(409, "采购历史由系统记录，不能删除"); });
  app.engine().add(std::move(h));

  ResourceDef ph("purchase-print-host", "/supply/purchase-orders/print-hosts", "打印服务器设置");
  ph.scope_area("purchase")
      .field("warehouseId", FieldType::kText, kFilter)
      .field("warehouseKey", FieldType::kText, kUnique | kFilter | kReadOnly)  // the warehouse, "-" for the enterprise default
      .field("ip", FieldType::kText, kRequired).max_length(253)
      .field("paper", FieldType::kText).one_of({"100", "80"}).default_value("100")
      .before_save([a](Scope& s, json& doc, const json* before) {
        std::string wh = text_of(doc, "warehouseId");
        // An existing setting may not move to another warehouse.
        if (before && wh != text_of(*before, "warehouseId")) fail(409, "打印服务器设置的仓库不能修改");
        if (wh.empty()) doc.erase("warehouseId");
        else if (!a->engine().load(s.conn, a->engine().def("warehouse"), s.ent, wh)) fail(400, "仓库不存在: " + wh);
        doc["warehouseKey"] = wh.empty() ? "-" : wh;
        // The ip is revalidated on every save, updates included.
        doc["ip"] = checked_host(doc);
      });
  app.engine().add(std::move(ph));

  ResourceDef d("purchase-order", "/supply/purchase-orders", "采购单");
  d.scope_area("purchase")
      .verb_needs("approve", "approve", "审批采购单")
      .verb_needs("reject", "approve", "驳回采购单")
      .verb_needs("receive", "act", "采购收货/退货")
      .number("poNumber", "PO-{YYYYMMDD}-{seq:4}")
      .field("poNumber", FieldType::kText, kSearch | kSort).max_length(64)
      .field("supplierId", FieldType::kText, kFilter).refers_to("supplier")
      .field("warehouseId", FieldType::kText, kFilter)
      .field("currencyCode").default_value("CNY")
      .field("expectedDeliveryDate", FieldType::kDate, kSort)
      .field("shippingAddress")
      .field("notes").alias("remark")
      .field("logisticsNo", FieldType::kText, kSearch)
      .field("trackingNo", FieldType::kText, kSearch)
      .field("items", FieldType::kJson)
      .field("paymentStatus", FieldType::kText, kFilter | kReadOnly)
      .field("totalQuantity", FieldType::kInteger, kReadOnly)
      .field("receivedQuantity", FieldType::kInteger, kReadOnly)
      .field("totalAmount", FieldType::kMoney, kReadOnly)
      .field("transitWarehouseId", FieldType::kText, kReadOnly)
      .field("nextLine", FieldType::kInteger, kReadOnly)
      .field("approvalComment", FieldType::kText, kReadOnly)
      .field("rejectReason", FieldType::kText, kReadOnly)
      .field("cancelReason", FieldType::kText, kReadOnly)
      .field("approvedAt", FieldType::kTimestamp, kReadOnly)
      .field("sentAt", FieldType::kTimestamp, kReadOnly)
      .field("closedAt", FieldType::kTimestamp, kReadOnly)
      .field("cancelledAt", FieldType::kTimestamp, kReadOnly)
      .status("poStatus", "draft", {})
      .filter("status", "poStatus", FilterOp::kEq)
      .filter("poNumber", "poNumber", FilterOp::kEq)
      .deletable_in({"draft"})
      .lines_refer_to("items", "skuId", "material")
      .index({"supplierId", "poStatus"})
      .max_page_size(20000)
      .shareable_as("purchase_order")
      .before_save([a](Scope& s, json& doc, const json* before) {
        if (before) {
          // Closed and cancelled orders take no direct updates at all.
          if (!still_open(before->value("poStatus", ""))) refuse_state(*before, "edit");
          // Lines, supplier, currency, warehouse and number change only through their own calls.
          for (const char* k : {"items", "supplierId", "currencyCode", "warehouseId", "poNumber"})
            if (doc.value(k, json()) != before->value(k, json()))
              fail(409, std::string("采购单的 ") + k + " 不能在此修改");
          // Updates return here and skip every creation check below.
          return;
        }
        auto& e = a->engine();
        // A typed number is trimmed and must be unused in this enterprise; a missing or non-text
        // one is stored as "".
        std::string number = doc.contains("poNumber") && doc["poNumber"].is_string() ? trim(doc["poNumber"].get<std::string>()) : "";
        doc["poNumber"] = number;
        if (!number.empty()) {
          engine::ListQuery q;
          q.filters["poNumber"] = number;
          q.page_size = 1;
          if (!e.list(s.conn, orders(*a), s.ent, q).docs.empty()) fail(409, "采购单号 " + number + " 已存在");
        }
        std::string supplier = text_of(doc, "supplierId");
        if (supplier.empty()) fail(400, "请选择供应商");
        // The supplier must load in this enterprise; its id is stored trimmed.
        if (!e.load(s.conn, e.def("supplier"), s.ent, supplier)) fail(400, "供应商不存在: " + supplier);
        doc["supplierId"] = supplier;
        std::string wh = text_of(doc, "warehouseId");
        if (wh.empty()) doc.erase("warehouseId");
        else if (!e.load(s.conn, e.def("warehouse"), s.ent, wh)) fail(400, "入库仓库不存在: " + wh);
        // The quick-create dialog takes the currency as typed text.
        std::string currency = currency_code(text_of(doc, "currencyCode"));
        if (currency.empty()) currency = "CNY";
        if (!is_currency(currency)) fail(400, "币种须为 " + currency_list() + " 之一");
        doc["currencyCode"] = currency;
        if (!doc.contains("items") || !doc["items"].is_array() || doc["items"].empty()) fail(400, "至少添加一个 SKU 项");
        if (doc["items"].size() > po::kMaxLines) fail(400, "明细行不能超过 " + std::to_string(po::kMaxLines) + " 行");
        // The id is assigned here, before the lines, because every line id embeds it.
        doc["id"] = crypto::new_id();
        json lines = json::array();
        // checked_line reads supplierId and currencyCode from doc, which is why both are settled
        // above.
        for (size_t i = 0; i < doc["items"].size(); ++i) {
          json line = checked_line(*a, s, doc, doc["items"][i], "第 " + std::to_string(i + 1) + " 行：");
          line["id"] = next_line_id(doc);
          lines.push_back(std::move(line));
        }
        doc["items"] = std::move(lines);
        // Totals are computed from the rebuilt lines, and apply_payments runs with no payments.
        po::refresh_totals(doc);
        po::apply_payments(doc, {});
      })
      .after_create([a](Scope& s, json& doc, const json*) {
        // The creation record moves from nothing to "draft", the status's default.
        add_history(*a, s, {{"poId", doc["id"]}, {"changeKind", "status"}, {"action", "create"},
                            {"beforeValue", nullptr}, {"afterValue", "draft"}});
      });

  // Each command in po::kCommands becomes an engine action running run_command. The lambda
  // captures its own copy of the name.
  for (const auto& command : po::kCommands)
    d.action(command, [a, command](Scope& s, json& doc, const json& body) {
      run_command(*a, s, doc, command, body);
      return json(nullptr);
    });
  // One action serves both receipts and returns; body ftype chooses, and it needs the "act"
  // permission declared above.
  d.action("receive", [a](Scope& s, json& doc, const json& body) {
    book(*a, s, doc, body);
    return json(nullptr);
  });

  // Answers 201 with the whole order, new line included.
  d.route("POST", "/:id/items", {"write", "添加采购明细"}, [a](Ctx& ctx) {
    const json& body = ctx.object_body();
    Scope s = engine::write_scope(ctx);
    auto doc = a->engine().load(s.conn, orders(*a), s.ent, ctx.param("id"));
    if (!doc) fail(404, "采购单不存在");
    add_line(*a, s, *doc, body);
    return Response::json_body(*doc, 201);
  });
  d.route("PATCH", "/:id/items/:itemId", {"write", "修改采购明细"}, [a](Ctx& ctx) {
    const json& body = ctx.object_body();
    Scope s = engine::write_scope(ctx);
    auto doc = a->engine().load(s.conn, orders(*a), s.ent, ctx.param("id"));
    if (!doc) fail(404, "采购单不存在");
    edit_line(*a, s, *doc, ctx.param("itemId"), body);
    return Response::json_body(*doc);
  });
  d.route("GET", "/items/:itemId/history", {"read", "查看采购明细记录"}, [a](Ctx& ctx) {
    // Requires the line to still be on its order, so history of a removed line is not served here.
    // At most 500 records are returned.
    if (!order_of_line(*a, ctx.conn(), ctx.ent(), ctx.param("itemId"))) fail(404, "采购单明细不存在");
    engine::ListQuery q;
    q.filters["poItemId"] = ctx.param("itemId");
    q.page_size = 500;
    return Response::raw_json(engine::array_reply(a->engine().list(ctx.conn(), histories(*a), ctx.ent(), q).docs));
  });
  d.route("POST", "/entries/approval", {"approve", "批量审核采购单"},
          [a](Ctx& ctx) { return Response::json_body(run_batch(*a, ctx, "approve")); });
  d.route("POST", "/entries/purchase-return", {"approve", "批量退回采购单"},
          [a](Ctx& ctx) { return Response::json_body(run_batch(*a, ctx, "reject")); });
  d.route("POST", "/entries/:id/delete", {"write", "删除采购明细"}, [a](Ctx& ctx) {
    Scope s = engine::write_scope(ctx);
    const std::string& id = ctx.param("id");
    // The id is tried as an order first; only when no order has it is it read as a line.
    if (auto order = a->engine().load(s.conn, orders(*a), s.ent, id)) {
      a->engine().remove(s, orders(*a), id);
      return Response::no_content();
    }
    auto doc = order_of_line(*a, s.conn, s.ent, id);
    if (!doc) fail(404, "采购单或明细不存在");
    remove_line(*a, s, *doc, id);
    return Response::no_content();
  });
  // resubmit and recall take an order or line id and go through the engine's action path with an
  // empty body, so no note reaches run_command.
  for (const char* verb : {"resubmit", "recall"}) {
    std::string v = verb;
    d.route("POST", "/entries/:id/" + v, {"write", command_label(v) + "采购单"}, [a, v](Ctx& ctx) {
      Scope s = engine::write_scope(ctx);
      auto doc = order_of_entry(*a, s.conn, s.ent, ctx.param("id"));
      if (!doc) fail(404, "采购单或明细不存在");
      return Response::json_body(a->engine().act(s, orders(*a), (*doc)["id"], v, json::object()));
    });
  }

  d.route("PATCH", "/:id/warehouse", {"write", "更换采购单入库仓库"}, [a](Ctx& ctx) {
    const json& body = ctx.object_body();
    Scope s = engine::write_scope(ctx);
    auto doc = a->engine().load(s.conn, orders(*a), s.ent, ctx.param("id"));
    if (!doc) fail(404, "采购单不存在");
    set_warehouse(*a, s, *doc, body);
    return Response::json_body(*doc);
  });
  d.route("PATCH", "/:id/delivery-date", {"write", "修改预计到货日期"}, [a](Ctx& ctx) {
    const json& body = ctx.object_body();
    Scope s = engine::write_scope(ctx);
    auto doc = a->engine().load(s.conn, orders(*a), s.ent, ctx.param("id"));
    if (!doc) fail(404, "采购单不存在");
    set_delivery_date(*a, s, *doc, body);
    return Response::json_body(*doc);
  });
  d.route("PATCH", "/:id/notice", {"write", "设置采购明细通知"}, [a](Ctx& ctx) {
    const json& body = ctx.object_body();
    Scope s = engine::write_scope(ctx);
    auto doc = a->engine().load(s.conn, orders(*a), s.ent, ctx.param("id"));
    if (!doc) fail(404, "采购单不存在");
    json notice = notice_of(body);
    // notice_of runs first, so a malformed notice is reported before missing itemIds.
    if (!body.contains("itemIds") || !body["itemIds"].is_array() || body["itemIds"].empty()) fail(400, "请选择明细行 (itemIds)");
    std::vector<std::string> ids;
    for (const auto& v : body["itemIds"]) {
      if (!v.is_string()) fail(400, "itemIds 应为文本数组");
      ids.push_back(v.get<std::string>());
    }
    set_line_field(*a, s, *doc, ids, "notice", notice, "notice");
    return Response::json_body(*doc);
  });
  for (const char* what : {"cycle", "notice"}) {
    std::string w = what;
    // One route per setting, each on a single line found through its line id.
    d.route("PATCH", "/items/:itemId/" + w, {"write", w == "cycle" ? "修改采购明细周期" : "设置采购明细通知"}, [a, w](Ctx& ctx) {
      const json& body = ctx.object_body();
      Scope s = engine::write_scope(ctx);
      auto doc = order_of_line(*a, s.conn, s.ent, ctx.param("itemId"));
      if (!doc) fail(404, "采购单明细不存在");
      json value = w == "cycle" ? cycle_of(body) : notice_of(body);
      set_line_field(*a, s, *doc, {ctx.param("itemId")}, w == "cycle" ? "cycleDays" : "notice", value, w);
      return Response::json_body(*doc);
    });
  }

  d.route("GET", "/print-ip", {"read", "查看打印服务器设置"}, [a](Ctx& ctx) {
    // warehouseId is read first and addressId is the fallback. No setting found means 204 with no
    // body.
    std::string wh = trim(ctx.req.query_value("warehouseId").value_or(ctx.req.query_value("addressId").value_or("")));
    auto host = print_host(*a, ctx.conn(), ctx.ent(), wh);
    if (!host) return Response::no_content();
    return Response::json_body({{"ip", (*host)["ip"]}, {"paper", host->value("paper", "100")},
                                {"warehouseId", host->value("warehouseId", json())}});
  });
  d.route("POST", "/print-ip", {"write", "保存打印服务器设置"}, [a](Ctx& ctx) {
    const json& body = ctx.object_body();
    Scope s = engine::write_scope(ctx);
    // paper defaults to "100" when absent or null; other values meet the field's one_of check on
    // save.
    json patch = {{"ip", checked_host(body)}, {"paper", body.contains("paper") && !body["paper"].is_null() ? body["paper"] : json("100")}};
    std::string wh = text_of(body, "warehouseId");
    const auto& def = a->engine().def("purchase-print-host");
    json saved;
    // Updates the existing setting for this warehouse key, or creates one; only a create stores
    // warehouseId.
    if (auto host = print_host(*a, s.conn, s.ent, wh)) {
      saved = a->engine().update(s, def, (*host)["id"], patch);
    } else {
      if (!wh.empty()) patch["warehouseId"] = wh;
      saved = a->engine().create(s, def, patch);
    }
    return Response::json_body({{"ip", saved["ip"]}, {"paper", saved["paper"]}, {"warehouseId", saved.value("warehouseId", json())}});
  });

  // Added only after every field, hook, action and route is on the definition.
  app.engine().add(std::move(d));
}

namespace purchase_orders {
// Forwards to the file-local helpers, so other resources find orders and lines, record history and
// save orders by the same rules.
std::optional<json> order_of_line(App& app, store::Connection& conn, const std::string& ent, const std::string& item_id) {
  return resources::order_of_line(app, conn, ent, item_id);
}
std::optional<json> order_of_entry(App& app, store::Connection& conn, const std::string& ent, const std::string& id) {
  return resources::order_of_entry(app, conn, ent, id);
}
void add_history(App& app, Scope& s, json record) { resources::add_history(app, s, std::move(record)); }
std::string number_of(const json& order) { return resources::number_of(order); }
std::string status_label(const std::string& status) { return resources::status_label(status); }
void save_order(App& app, Scope& s, json& order) { app.engine().save(s, orders(app), order); }
std::vector<std::string> entry_ids(const json& body, const char* key) { return resources::entry_ids(body, key); }
}  // namespace purchase_orders

}  // namespace corvex::resources
