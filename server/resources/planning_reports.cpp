// Purchase reports over the orders, their payments and receipts: order lines, payments, receipts
// and a summary per group. Money is summed per currency and never added across currencies.
#include <algorithm>
#include <map>
#include <set>

#include "auth/permissions.hpp"
#include "common/clock.hpp"
#include "common/text.hpp"
#include "http/app.hpp"
#include "resources/catalogue.hpp"
#include "resources/purchase_orders.hpp"
#include "resources/register.hpp"

namespace corvex::resources {

using http::Access;
using http::Ctx;
using http::fail;
using http::json;
using http::Response;
namespace po = purchase_orders;

namespace {

constexpr int kApprovedPayment = 1;  // auditStatus of an order payment that was paid
// The only values the `method` filter accepts; any other value is refused with 400 before a report
// runs.
const std::vector<std::string> kMethods = {"bank_transfer", "alipay", "wechat", "cash", "credit", "other"};
// The accepted `groupBy` values. summary_report's final else branch serves `status`.
const std::vector<std::string> kGroupings = {"supplier", "sku", "month", "status"};

// Absent or null gives "", a non-string gives a 400 naming the field, and text is trimmed, so a
// blank filter counts as no filter.
std::string text_of(const json& body, const char* key) {
  if (!body.contains(key) || body[key].is_null()) return "";
  if (!body[key].is_string()) fail(400, std::string("字段 ") + key + " 应为文本");
  return trim(body[key].get<std::string>());
}

// 0 when the key is missing or not a number. Integers come back as doubles.
double number_of(const json& doc, const char* key) {
  return doc.contains(key) && doc[key].is_number() ? doc[key].get<double>() : 0.0;
}

// Keeps the first ten characters, the YYYY-MM-DD part of a stored timestamp. A missing value gives
// "" and a shorter string is kept whole.
std::string date_of(const json& doc, const char* key) {
  std::string t = doc.contains(key) && doc[key].is_string() ? doc[key].get<std::string>() : "";
  return t.substr(0, std::min<size_t>(10, t.size()));
}

// The common filters: a date range (inclusive, YYYY-MM-DD) and optional ids.
struct Filter {
  std::string from, to, supplier, sku, warehouse, status, method;
  // Plain string comparison is enough because both sides are YYYY-MM-DD. Once a bound is set, a
  // document without a date is excluded; with no bounds everything passes.
  bool dated(const std::string& date) const {
    if (!from.empty() && (date.empty() || date < from)) return false;
    if (!to.empty() && (date.empty() || date > to)) return false;
    return true;
  }
};

// Checks run in order and stop at the first failure, so only one error is reported at a time.
Filter filter_of(const json& body) {
  if (!body.is_object()) fail(400, "请求体应为 JSON 对象");
  Filter f;
  f.from = text_of(body, "dateFrom");
  f.to = text_of(body, "dateTo");
  for (const auto* d : {&f.from, &f.to})
    if (!d->empty() && !is_valid_date(*d)) fail(400, "日期应为 YYYY-MM-DD");
  // Equal dates are allowed and select that single day.
  if (!f.from.empty() && !f.to.empty() && f.from > f.to) fail(400, "开始日期不能晚于结束日期");
  f.supplier = text_of(body, "supplierId");
  f.sku = text_of(body, "skuId");
  f.warehouse = text_of(body, "warehouseId");
  f.status = text_of(body, "status");
  // Status values are checked against the purchase orders' own list, so the report accepts exactly
  // the statuses an order can have.
  if (!f.status.empty() && std::find(po::kStatuses.begin(), po::kStatuses.end(), f.status) == po::kStatuses.end())
    fail(400, "未知的采购单状态: " + f.status);
  f.method = text_of(body, "method");
  if (!f.method.empty() && std::find(kMethods.begin(), kMethods.end(), f.method) == kMethods.end())
    fail(400, "未知的付款方式: " + f.method);
  return f;
}

// Money per currency, in the order the currencies first appear.
class Amounts {
 public:
  // On a currency's first use, appends a row whose sums start empty; `operator[]` then starts each
  // key at 0.0. Callers add to the returned reference at once.
  double& at(const std::string& currency, const char* key) {
    auto it = index_.find(currency);
    if (it == index_.end()) {
      it = index_.emplace(currency, rows_.size()).first;
      rows_.push_back({currency, {}});
    }
    return rows_[it->second].second[key];
  }
  // Keys never added come out as 0, so every row has every requested key. Each sum is rounded on
  // output, not while adding.
  json to_json(const std::vector<const char*>& keys) const {
    json out = json::array();
    for (const auto& [currency, sums] : rows_) {
      json row = {{"currency", currency}};
      for (const char* k : keys) {
        auto it = sums.find(k);
        row[k] = round_money(it == sums.end() ? 0.0 : it->second);
      }
      out.push_back(std::move(row));
    }
    return out;
  }

 private:
  // Currency to row position. `rows_` keeps the first-appearance order, which a map alone would
  // lose.
  std::map<std::string, size_t> index_;
  std::vector<std::pair<std::string, std::map<std::string, double>>> rows_;
};

// Caches suppliers and products for one request. A missing document is cached as an empty object,
// so it is not loaded again and its names come out "".
struct Book {
  App& app;
  store::Connection& conn;
  const std::string& ent;
  std::map<std::string, json> suppliers;
  std::map<std::string, json> products;

  const json& supplier(const std::string& id) {
    auto it = suppliers.find(id);
    if (it == suppliers.end())
      it = suppliers.emplace(id, app.engine().load(conn, app.engine().def("supplier"), ent, id).value_or(json::object())).first;
    return it->second;
  }
  // Prefers the short name and falls back to the full name; "" when the supplier has neither.
  std::string supplier_name(const std::string& id) {
    const json& s = supplier(id);
    std::string name = s.value("shortName", "");
    return name.empty() ? s.value("name", "") : name;
  }
  const json& product(const std::string& id) {
    auto it = products.find(id);
    if (it == products.end())
      it = products.emplace(id, app.engine().load(conn, app.engine().def("material"), ent, id).value_or(json::object())).first;
    return it->second;
  }
  // Loads every order of the enterprise on each call; the result is not cached.
  std::vector<json> orders() { return catalogue::all_docs(conn, app.engine().def("purchase-order"), ent); }
};

// An order without a currency code is counted as CNY.
std::string currency_of(const json& order) {
  std::string c = order.value("currencyCode", "");
  return c.empty() ? "CNY" : c;
}

double line_amount(const json& line) {
  if (line.contains("orderprice") && line["orderprice"].is_number()) return line["orderprice"].get<double>();
  return round_money(number_of(line, "quantity") * number_of(line, "unitPrice"));
}

json detail_report(Book& b, const Filter& f) {
  json rows = json::array();
  Amounts amounts;
  double quantity = 0;
  for (const auto& o : b.orders()) {
    // The supplier, status and date filters act on whole orders; only the SKU filter acts on
    // single lines.
    if (!f.supplier.empty() && o.value("supplierId", "") != f.supplier) continue;
    if (!f.status.empty() && o.value("poStatus", "") != f.status) continue;
    // An order is dated by its creation day.
    const std::string date = date_of(o, "createdAt");
    if (!f.dated(date)) continue;
    const std::string currency = currency_of(o);
    for (const auto& line : o.value("items", json::array())) {
      const std::string sku = line.value("skuId", "");
      if (!f.sku.empty() && sku != f.sku) continue;
      std::string name = line.value("skuName", "");
      if (name.empty()) name = b.product(sku).value("skuName", "");
      double amount = line_amount(line);
      // The order id and line id together make a row id that stays unique across orders.
      rows.push_back({{"id", o.value("id", "") + ":" + line.value("id", "")},
                      {"poId", o["id"]},
                      {"poNumber", po::number_of(o)},
                      {"poStatus", o.value("poStatus", "")},
                      {"supplierName", b.supplier_name(o.value("supplierId", ""))},
                      {"skuId", sku},
                      {"skuCode", line.value("skuCode", b.product(sku).value("skuCode", ""))},
                      {"skuName", name},
                      {"quantity", line.value("quantity", json(0))},
                      {"receivedQuantity", po::received_of(line)},
                      {"unitPrice", line.value("unitPrice", json(0))},
                      {"amount", amount},
                      {"currency", currency},
                      {"orderDate", date},
                      {"expectedDeliveryDate", o.value("expectedDeliveryDate", json(nullptr))}});
      // Quantities are units, so they are summed across currencies; amounts are kept per currency.
      quantity += number_of(line, "quantity");
      amounts.at(currency, "amount") += amount;
    }
  }
  json summary = {{"rowCount", rows.size()}, {"totalQuantity", quantity}, {"amounts", amounts.to_json({"amount"})}};
  return {{"rows", rows}, {"summary", summary}};
}

// Merges two sources, finance payments and approved order payments, into one list ordered by date.
json payment_report(Book& b, const Filter& f) {
  struct Row {
    std::string date;
    json row;
  };
  std::vector<Row> rows;
  Amounts amounts;
  // Payments booked against finance documents.
  for (auto& p : catalogue::all_docs(b.conn, b.app.engine().def("purchase-fin-payment"), b.ent)) {
    if (!f.supplier.empty() && p.value("supplierId", "") != f.supplier) continue;
    if (!f.method.empty() && p.value("method", "") != f.method) continue;
    // A finance payment is dated by `paidAt`.
    std::string date = date_of(p, "paidAt");
    if (!f.dated(date)) continue;
    std::string currency = p.value("currency", "");
    // An empty or missing currency is counted as CNY, as for orders.
    if (currency.empty()) currency = "CNY";
    rows.push_back({date, {{"id", p["id"]},
                           {"paymentNo", p.value("paymentNo", json(nullptr))},
                           {"financeFormNo", p.value("financeFormNo", json(nullptr))},
                           {"poNumber", p.value("poNumber", json(nullptr))},
                           {"supplierName", p.value("supplierName", json(nullptr))},
                           {"amount", round_money(number_of(p, "amount"))},
                           {"currency", currency},
                           {"method", p.value("method", json(nullptr))},
                           {"reference", p.value("reference", json(nullptr))},
                           {"paidAt", date},
                           {"source", "finance"}}});
  }
  // Payments of orders once approved (they carry no method, so a method filter leaves them out).
  if (f.method.empty()) {
    // Orders indexed by id, so each order payment can reach its supplier, number and currency.
    std::map<std::string, json> orders;
    for (auto& o : b.orders()) orders.emplace(o.value("id", ""), std::move(o));
    for (auto& p : catalogue::all_docs(b.conn, b.app.engine().def("purchase-payment"), b.ent)) {
      // A payment without `auditStatus` reads as 0 and is left out.
      if (p.value("auditStatus", 0) != kApprovedPayment) continue;
      auto o = orders.find(p.value("poId", ""));
      // Payments whose order no longer exists are left out.
      if (o == orders.end()) continue;
      if (!f.supplier.empty() && o->second.value("supplierId", "") != f.supplier) continue;
      // An order payment is dated by its last update, taken as when it was approved.
      std::string date = date_of(p, "updatedAt");
      if (!f.dated(date)) continue;
      rows.push_back({date, {{"id", p["id"]},
                             {"paymentNo", nullptr},
                             {"financeFormNo", nullptr},
                             {"poNumber", po::number_of(o->second)},
                             {"supplierName", b.supplier_name(o->second.value("supplierId", ""))},
                             {"amount", round_money(number_of(p, "amount"))},
                             {"currency", currency_of(o->second)},
                             {"method", nullptr},
                             {"reference", nullptr},
                             {"paidAt", date},
                             {"source", "order"}}});
    }
  }
  // Newest first. The stable sort keeps finance rows ahead of order rows that share a date.
  std::stable_sort(rows.begin(), rows.end(), [](const Row& x, const Row& y) { return x.date > y.date; });
  json out = json::array();
  for (auto& r : rows) {
    // Summed after sorting, so the currencies are listed in the order of their newest payment.
    amounts.at(r.row["currency"].get<std::string>(), "amount") += r.row["amount"].get<double>();
    out.push_back(std::move(r.row));
  }
  json summary = {{"count", out.size()}, {"amounts", amounts.to_json({"amount"})}};
  return {{"rows", out}, {"summary", summary}};
}

json receive_report(Book& b, const Filter& f) {
  std::map<std::string, json> orders;
  for (auto& o : b.orders()) orders.emplace(o.value("id", ""), std::move(o));
  // The order's history oldest first: receipts add to what a line has, returns take it back.
  std::map<std::string, int64_t> received_so_far;  // order id + line id
  // The receipt rows that pass the filters, in the order the history comes back.
  json rows = json::array();
  int64_t ordered_total = 0, received_total = 0;
  for (const auto& h : catalogue::all_docs(b.conn, b.app.engine().def("purchase-history"), b.ent)) {
    const std::string action = h.value("action", "");
    if (action != "receive" && action != "return") continue;
    // History of unknown orders is skipped before the running count is touched.
    auto o = orders.find(h.value("poId", ""));
    if (o == orders.end()) continue;
    const std::string item = h.value("poItemId", "");
    const json* line = nullptr;
    // Finds the order line this entry concerns. If several lines share the id, the last one wins.
    if (o->second.contains("items") && o->second["items"].is_array())
      for (const auto& l : o->second["items"])
        if (l.value("id", "") == item) line = &l;
    // A non-integer or missing amount counts as 0.
    int64_t qty = h.contains("amount") && h["amount"].is_number_integer() ? h["amount"].get<int64_t>() : 0;
    // Keyed by order id and line id, so each line keeps its own running balance.
    int64_t& so_far = received_so_far[o->first + "|" + item];
    // Updated before any filter, so the short quantity reflects every earlier receipt and return,
    // including those not shown.
    so_far += action == "receive" ? qty : -qty;
    // Returns only adjust the balance. A receipt whose line is gone also produces no row.
    if (action != "receive" || !line) continue;
    const std::string sku = line->value("skuId", "");
    if (!f.supplier.empty() && o->second.value("supplierId", "") != f.supplier) continue;
    if (!f.warehouse.empty() && h.value("warehouseId", "") != f.warehouse) continue;
    if (!f.sku.empty() && sku != f.sku) continue;
    std::string date = date_of(h, "createdAt");
    if (!f.dated(date)) continue;
    // Example: a line orders 10 and gets receipts of 4 then 3; the second receipt's row shows 10 −
    // 7 = 3 short. The short quantity never goes below 0.
    int64_t ordered = line->contains("quantity") && (*line)["quantity"].is_number() ? (*line)["quantity"].get<int64_t>() : 0;
    std::string name = line->value("skuName", "");
    if (name.empty()) name = b.product(sku).value("skuName", "");
    std::string wh_name = h.value("warehousename", "");
    // Uses the warehouse name stored on the entry, and looks the current name up by id only when
    // none was stored.
    if (wh_name.empty()) wh_name = catalogue::name_of(b.app, b.conn, "warehouse", b.ent, h.value("warehouseId", ""), "name");
    rows.push_back({{"id", h["id"]},
                    {"poId", o->first},
                    {"poNumber", po::number_of(o->second)},
                    {"supplierName", b.supplier_name(o->second.value("supplierId", ""))},
                    {"warehouseId", h.value("warehouseId", "")},
                    {"warehouseName", wh_name},
                    {"skuId", sku},
                    {"skuCode", line->value("skuCode", "")},
                    {"skuName", name},
                    {"orderedQuantity", ordered},
                    {"receivedQuantity", qty},
                    {"shortQuantity", std::max<int64_t>(0, ordered - so_far)},
                    {"receivedAt", h.value("createdAt", "")}});
    ordered_total += ordered;
    received_total += qty;
  }
  json summary = {{"rowCount", rows.size()}, {"orderedQuantity", ordered_total}, {"receivedQuantity", received_total}};
  return {{"rows", rows}, {"summary", summary}};
}

// Applies only the filter's date range. A group is a key plus currency, so one supplier trading in
// two currencies gives two rows.
json summary_report(Book& b, const Filter& f, const std::string& by) {
  struct Group {
    std::string key, label, currency;
    std::set<std::string> orders;
    double quantity = 0, received = 0, amount = 0, paid = 0;
  };
  std::vector<Group> groups;
  std::map<std::pair<std::string, std::string>, size_t> index;
  // A group is created on first use; its label is the one computed for that first line.
  auto group = [&](const std::string& key, const std::string& label, const std::string& currency) -> Group& {
    auto it = index.find({key, currency});
    if (it == index.end()) {
      it = index.emplace(std::pair{key, currency}, groups.size()).first;
      groups.push_back({key, label, currency, {}});
    }
    return groups[it->second];
  };
  Amounts kpi;
  std::set<std::string> order_ids;
  for (const auto& o : b.orders()) {
    const std::string date = date_of(o, "createdAt");
    if (!f.dated(date)) continue;
    const std::string id = o.value("id", ""), currency = currency_of(o), supplier = o.value("supplierId", "");
    // Counted before its lines are read, so an order in range with no lines still counts in the
    // KPI's `orderCount`.
    order_ids.insert(id);
    for (const auto& line : o.value("items", json::array())) {
      std::string key, label;
      if (by == "supplier") {
        key = supplier;
        label = b.supplier_name(supplier);
      } else if (by == "sku") {
        key = line.value("skuId", "");
        label = line.value("skuCode", b.product(key).value("skuCode", ""));
      } else if (by == "month") {
        // The month is the first seven characters, YYYY-MM. An undated order falls into the ""
        // month.
        key = label = date.substr(0, 7);
      } else {
        key = o.value("poStatus", "");
        label = po::status_label(key);
      }
      Group& g = group(key, label, currency);
      g.orders.insert(id);
      g.quantity += number_of(line, "quantity");
      // Received units per line as the purchase orders compute them.
      g.received += double(po::received_of(line));
      // The paid part is read from the line's `totalpay`, which is 0 when absent.
      double amount = line_amount(line), paid = number_of(line, "totalpay");
      g.amount += amount;
      g.paid += paid;
      // The KPI sums per currency over all groups, never across currencies.
      kpi.at(currency, "totalAmount") += amount;
      kpi.at(currency, "paidAmount") += paid;
    }
  }
  json rows = json::array();
  for (const auto& g : groups)
    rows.push_back({{"groupKey", g.key},
                    {"groupLabel", g.label},
                    {"currency", g.currency},
                    {"orderCount", g.orders.size()},
                    {"totalQuantity", g.quantity},
                    {"receivedQuantity", g.received},
                    {"totalAmount", round_money(g.amount)},
                    {"paidAmount", round_money(g.paid)}});
  json amounts = kpi.to_json({"totalAmount", "paidAmount"});
  // Unpaid is computed from the already rounded totals and then rounded again; it goes negative
  // when more was paid than ordered.
  for (auto& a : amounts) a["unpaidAmount"] = round_money(a["totalAmount"].get<double>() - a["paidAmount"].get<double>());
  return {{"rows", rows}, {"groupBy", by}, {"kpi", {{"orderCount", order_ids.size()}, {"amounts", amounts}}}};
}

}  // namespace

void register_planning_reports(App& app) {
  App* a = &app;
  auto& r = app.router();
  const std::string base = "/supply/purchase/reports/";
  // Each report is a POST whose body carries the filters, guarded by the purchase read scope.
  auto add = [&](const std::string& name, const char* label, std::function<json(Book&, const json&)> fn) {
    r.add("POST", base + name, Access::kUser, {perm::scope("purchase", "read"), label}, [a, fn](Ctx& ctx) {
      // The raw body. filter_of refuses a non-object with 400 before any report runs.
      const json& body = ctx.body();
      // A new Book per request, so the supplier and product caches last only for this request.
      Book b{*a, ctx.conn(), ctx.ent(), {}, {}};
      return Response::json_body(fn(b, body));
    });
  };
  add("detail", "查看采购明细报表", [](Book& b, const json& body) { return detail_report(b, filter_of(body)); });
  add("payment", "查看采购付款报表", [](Book& b, const json& body) { return payment_report(b, filter_of(body)); });
  add("receive", "查看采购收货报表", [](Book& b, const json& body) { return receive_report(b, filter_of(body)); });
  add("summary", "查看采购汇总报表", [](Book& b, const json& body) {
    Filter f = filter_of(body);
    // `groupBy` defaults to `supplier`.
    std::string by = text_of(body, "groupBy");
    if (by.empty()) by = "supplier";
    if (std::find(kGroupings.begin(), kGroupings.end(), by) == kGroupings.end()) fail(400, "未知的聚合维度: " + by);
    return summary_report(b, f, by);
  });
}

}  // namespace corvex::resources
