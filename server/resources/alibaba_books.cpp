// The books kept from 1688: settlement statements (对账单) with their orders, order refunds,
// payments and payment refunds, and the payment records a payment sync pulls. A statement is
// derived by each order sync (one per account and China calendar month; its orders are the
// server's) or made by hand (amount and quantity as typed). Totals are the server's, kept to cents.
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>

#include "common/clock.hpp"
#include "common/text.hpp"
#include "http/app.hpp"
#include "resources/alibaba.hpp"
#include "resources/catalogue.hpp"
#include "resources/register.hpp"

namespace corvex::resources::alibaba {

using catalogue::all_docs;
using catalogue::docs_where;
using engine::FieldType;
using engine::Scope;
using http::Ctx;
using http::fail;
using http::Response;

namespace {

// Eight hours in milliseconds. Adding it to a UTC instant before formatting as UTC gives the China
// wall-clock day, so 20:00 UTC already falls on the next day in China.
constexpr int64_t kChinaMs = 8LL * 3600 * 1000;
// Caps the rows of any one list of a statement, both for orders sent when a statement is created
// by hand and for rows added one at a time.
constexpr size_t kMaxRows = 2000;       // rows of one list of a statement
constexpr size_t kMaxBatchRows = 5000;  // rows of one pay-date upload

// Orders that owe nothing: never paid, or called off.
bool owes(const std::string& status) { return status != "waitbuyerpay" && status != "cancel" && status != "terminated"; }

const engine::ResourceDef& statements(App& app) { return app.engine().def("alibaba-settlement"); }
const engine::ResourceDef& payments(App& app) { return app.engine().def("alibaba-payment"); }

// The four lists of a statement: their keys and the amount each row carries.
struct ListDef {
  // JSON key on the statement that holds this list; the same key appears in the detail reply.
  const char* key;
  // URL segment under /:id/ for this list's GET, POST and DELETE routes.
  const char* path;
  // Row field that carries this list's money amount.
  const char* amount;
  // Name of the list used in error messages about it.
  const char* label;
};
// Order matters: the create route takes the first entry as the orders definition, and routes are
// registered once per entry.
const ListDef kLists[] = {
    {"orders", "orders", "payAmount", "关联订单"},
    {"orderReturns", "order-returns", "returnAmount", "订单退款"},
    {"pays", "pays", "amount", "付款流水"},
    {"payReturns", "pay-returns", "amount", "付款退款"},
};

// Rounds to two decimals, halves away from zero: 12.346 becomes 1234.6, then 1235, then 12.35.
double cents(double v) { return std::round(v * 100) / 100; }

// Adds only numeric values under key; rows that lack it or hold text count as zero. The total is
// rounded to cents once, at the end.
double sum_of(const json& rows, const char* key) {
  double total = 0;
  for (const auto& r : rows)
    if (r.contains(key) && r[key].is_number()) total += r[key].get<double>();
  return cents(total);
}

// Expects "YYYY-MM" and reads the month from positions 5 and 6. A February in a leap year
// (divisible by 4 but not by 100, or divisible by 400) gets 29. The day is always 28 to 31, so it
// needs no padding.
std::string last_day_of(const std::string& month) {
  int y = std::stoi(month.substr(0, 4)), m = std::stoi(month.substr(5, 2));
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int d = kDays[m - 1] + (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0) ? 1 : 0);
  return month + "-" + std::to_string(d);
}

// Unpaid is amount minus net paid (pays less pay refunds), floored at zero. With amount 100, pays
// 80 and pay refunds 10, it is 100 − 70 = 30; pays of 120 give 0, never a credit. Order refunds do
// not reduce it.
double unpaid_of(const json& st) {
  double paid = st.value("payAmount", 0.0) - st.value("payReturnAmount", 0.0);
  return std::max(0.0, cents(st.value("amount", 0.0) - paid));
}

// Sums, last pay date and, for a derived statement, amount and quantity from its orders.
void refresh_totals(json& st) {
  // A missing or non-array list becomes an empty array, so the sums below and later pushes can
  // iterate it.
  for (const auto& l : kLists)
    if (!st.contains(l.key) || !st[l.key].is_array()) st[l.key] = json::array();
  st["payAmount"] = sum_of(st["pays"], "amount");
  st["payReturnAmount"] = sum_of(st["payReturns"], "amount");
  st["returnAmount"] = sum_of(st["orderReturns"], "returnAmount");
  std::string latest;
  // ISO times in one format compare as text in time order, so the largest string is the latest
  // pay. Starting from "" lets any pay win.
  for (const auto& p : st["pays"]) latest = std::max(latest, text_of(p, "payTime"));
  // A statement with no pays loses its payDate. A latest time that does not parse leaves the
  // previous payDate as it was.
  if (latest.empty()) st.erase("payDate");
  else if (auto at = parse_iso(latest)) st["payDate"] = format_date_utc(*at + kChinaMs);
  // Only synced statements take amount and quantity from their orders; hand-made ones keep the
  // typed values.
  if (st.value("source", "") == "sync") {
    st["amount"] = sum_of(st["orders"], "payAmount");
    st["quantity"] = int64_t(st["orders"].size());
  }
  // Computed last because it reads amount, which the synced branch has just rewritten.
  st["unpaid"] = unpaid_of(st);
}

// List-view form: drops the four row lists and the internal month key, and keeps the totals and
// dates.
json summary_of(const json& st) {
  json out = st;
  for (const auto& l : kLists) out.erase(l.key);
  out.erase("month");
  return out;
}

// Detail form: the summary under "settlement", plus each list, with an absent list reported as [].
json detail_of(const json& st) {
  json out = {{"settlement", summary_of(st)}};
  for (const auto& l : kLists) out[l.key] = st.value(l.key, json::array());
  return out;
}

// ---- checked input ---------------------------------------------------------------------------

std::optional<double> number_in(const json& body, const char* key, const std::string& label) {
  // A missing key, null or blank string yields no value. A number, or a string that parses
  // completely, is range-checked and rounded to cents. Any other JSON type fails with 400.
  auto it = body.find(key);
  if (it == body.end() || it->is_null()) return std::nullopt;
  double v = 0;
  if (it->is_number()) v = it->get<double>();
  else if (it->is_string() && !trim(it->get<std::string>()).empty()) {
    std::string text = trim(it->get<std::string>());
    size_t used = 0;
    try {
      // stod stops at the first non-numeric character. Comparing used with the length rejects
      // "12abc" (2 of 5 characters used), and a throw sets used to 0 with the same result.
      v = std::stod(text, &used);
    } catch (const std::exception&) {
      used = 0;
    }
    if (used != text.size()) fail(400, label + "应为数字");
  } else if (it->is_string()) {
    return std::nullopt;
  } else {
    fail(400, label + "应为数字");
  }
  // Rejects NaN, infinities and magnitudes above one trillion before rounding.
  if (!std::isfinite(v) || std::fabs(v) > 1e12) fail(400, label + "超出范围");
  return cents(v);
}

double positive(const json& body, const char* key, const std::string& label) {
  // A missing value also fails here, because the optional is empty.
  auto v = number_in(body, key, label);
  if (!v || *v <= 0) fail(400, label + "须大于 0");
  return *v;
}

// A time as the page sends it (ISO 8601, or "YYYY-MM-DD HH:MM[:SS]" read as China time, or a date).
std::optional<std::string> time_in(const json& body, const char* key, const std::string& label, bool required) {
  std::string text = text_of(body, key);
  // Blank means absent: it is an error when required, otherwise the result is no value.
  if (text.empty()) {
    if (required) fail(400, "请填写" + label);
    return std::nullopt;
  }
  std::optional<int64_t> at;
  // A bare date is read as midnight China time. "YYYY-MM-DD HH:MM[:SS]" with a space at index 10
  // gets a T and +08:00. Anything else must parse as ISO with its own offset. Every accepted form
  // comes back as a UTC ISO string.
  if (is_valid_date(text)) at = parse_iso(text + "T00:00:00+08:00");
  else if (text.size() >= 16 && text[10] == ' ') at = parse_iso(text.substr(0, 10) + "T" + text.substr(11) + "+08:00");
  else at = parse_iso(text);
  if (!at) fail(400, label + "应为日期时间");
  return format_iso_utc(*at);
}

std::string short_text(const json& body, const char* key, const std::string& label, size_t limit = 200) {
  std::string v = text_of(body, key);
  // Length is counted in UTF-8 characters, not bytes, so 64 Chinese characters pass a limit of 64.
  if (utf8_length(v) > limit) fail(400, label + "不能超过 " + std::to_string(limit) + " 个字符");
  return v;
}

void put_text(json& row, const json& body, const char* key, const std::string& label, size_t limit = 200) {
  std::string v = short_text(body, key, label, limit);
  // Empty text leaves the key unset rather than storing "".
  if (!v.empty()) row[key] = v;
}

// Builds one row of list l from body and checks what that list requires. Orders need an order
// number. Order refunds need a number, a positive amount and a time. Pays and pay refunds need a
// time and a positive amount. No id is assigned; callers add it.
json new_row(const ListDef& l, const json& body) {
  json row = json::object();
  if (std::string(l.key) == "orders") {
    std::string no = short_text(body, "orderId", "订单号", 64);
    if (no.empty()) fail(400, "请填写订单号");
    row["orderId"] = no;
    put_text(row, body, "name", "商品名");
    if (auto v = number_in(body, "payAmount", "支付金额")) {
      // An order amount may be zero but not negative, while refund and pay amounts must be above
      // zero.
      if (*v < 0) fail(400, "支付金额不能为负数");
      row["payAmount"] = *v;
    }
    if (auto t = time_in(body, "payTime", "支付时间", false)) row["payTime"] = *t;
    put_text(row, body, "payType", "支付方式");
  } else if (std::string(l.key) == "orderReturns") {
    std::string no = short_text(body, "orderId", "订单号", 64);
    if (no.empty()) fail(400, "请填写订单号");
    row["orderId"] = no;
    put_text(row, body, "name", "商品");
    row["returnAmount"] = positive(body, "returnAmount", "退款金额");
    // Dereferencing is sound: with required set, time_in fails instead of returning no value.
    row["returnTime"] = *time_in(body, "returnTime", "退款时间", true);
    put_text(row, body, "returnType", "类型");
    put_text(row, body, "returnTo", "退到");
    if (auto v = number_in(body, "payAmount", "支付金额")) row["payAmount"] = *v;
  } else if (std::string(l.key) == "pays") {
    row["payTime"] = *time_in(body, "payTime", "付款时间", true);
    row["amount"] = positive(body, "amount", "金额");
    put_text(row, body, "payMethod", "方式");
    put_text(row, body, "payType", "类型");
    put_text(row, body, "voucherNo", "付款单号", 64);
    put_text(row, body, "remark", "备注", 500);
  } else {
    row["returnTime"] = *time_in(body, "returnTime", "退款时间", true);
    row["amount"] = positive(body, "amount", "金额");
    put_text(row, body, "returnType", "类型");
    put_text(row, body, "number", "凭证号", 64);
  }
  return row;
}

json load_statement(App& app, store::Connection& conn, const std::string& ent, const std::string& id) {
  // Fails with 404 when the enterprise has no statement with this id.
  auto st = app.engine().load(conn, statements(app), ent, id);
  if (!st) fail(404, "对账单不存在: " + id);
  return *st;
}

void save_statement(App& app, Scope& s, json& st) {
  // Every write of a statement goes through here, so totals and unpaid are recomputed before the
  // save.
  refresh_totals(st);
  app.engine().save(s, statements(app), st);
}

// ---- list filters ----------------------------------------------------------------------------

struct Filters {
  // Account is kept lower-cased for a case-insensitive substring match; from and to are YYYY-MM-DD
  // or empty.
  std::string account, from, to;
  bool unpaid_only = false;
};

// get reads a named parameter from either a JSON body or the query string, so the list, summary
// and download routes share one parser. Dates may carry a time part; the first ten characters are
// validated and kept.
Filters filters_of(const std::function<std::string(const char*)>& get, bool unpaid_only) {
  Filters f;
  f.account = ascii_lower(trim(get("alibabaAccount")));
  f.from = trim(get("postDateFrom"));
  f.to = trim(get("postDateTo"));
  for (const std::string* d : {&f.from, &f.to})
    if (!d->empty() && !is_valid_date(d->substr(0, 10))) fail(400, "账期应为日期 YYYY-MM-DD");
  f.from = f.from.substr(0, std::min<size_t>(10, f.from.size()));
  f.to = f.to.substr(0, std::min<size_t>(10, f.to.size()));
  f.unpaid_only = unpaid_only;
  return f;
}

std::vector<json> filtered(App& app, store::Connection& conn, const std::string& ent, const Filters& f) {
  std::vector<json> out;
  // Loads every statement of the enterprise and filters in memory.
  for (auto& st : all_docs(conn, statements(app), ent)) {
    std::string day = text_of(st, "postDate");
    if (!f.account.empty() && ascii_lower(text_of(st, "alibabaAccount")).find(f.account) == std::string::npos) continue;
    // Once a bound is set, a statement without postDate is excluded. YYYY-MM-DD strings compare in
    // date order.
    if (!f.from.empty() && (day.empty() || day < f.from)) continue;
    if (!f.to.empty() && (day.empty() || day > f.to)) continue;
    // Keeps only statements with a positive unpaid; zero is dropped.
    if (f.unpaid_only && !(unpaid_of(st) > 0)) continue;
    out.push_back(std::move(st));
  }
  // Newest postDate first; ties go to the newest createdAt.
  std::sort(out.begin(), out.end(), [](const json& a, const json& b) {
    std::string x = text_of(a, "postDate"), y = text_of(b, "postDate");
    return x != y ? x > y : text_of(a, "createdAt") > text_of(b, "createdAt");
  });
  return out;
}

bool truthy(const json& v) {
  // Accepts true, "true", "1" and any non-zero number. Everything else, including "yes", is false.
  return v.is_boolean() ? v.get<bool>() : v.is_string() ? (v == "true" || v == "1") : v.is_number() ? v.get<double>() != 0 : false;
}

json payment_json(const std::string& cred_id, const outside::AlibabaPayment& p) {
  // Shape of a stored payment record: amount rounded to cents and the paid time as a UTC ISO
  // string.
  return {{"credentialId", cred_id},       {"paymentId", p.payment_id}, {"orderId", p.order_id},
          {"amount", cents(p.amount)},     {"currency", p.currency},    {"payChannel", p.pay_channel},
          {"status", p.status},            {"paidAt", format_iso_utc(p.paid_ms)}};
}

}  // namespace

std::string china_month(const std::string& iso) {
  // Returns "" when iso does not parse; otherwise the YYYY-MM of the China day. An order at 18:00
  // UTC on a month's last day falls in the next month.
  auto at = parse_iso(iso);
  return at ? format_date_utc(*at + kChinaMs).substr(0, 7) : "";
}

void derive_statements(App& app, Scope& s, const json& cred, outside::AlibabaProvider& platform,
                       const outside::AlibabaTokens& tokens) {
  // Rebuilds the synced statements of one account from the orders stored at call time: one
  // statement per China month that has owing orders or already has a synced statement.
  auto& e = app.engine();
  const std::string cred_id = cred["id"];
  // The account's orders that owe money, by month.
  std::map<std::string, std::vector<json>> by_month;
  for (auto& o : docs_where(s.conn, orders(app), s.ent, "credentialId", cred_id)) {
    // Unpaid and called-off orders are skipped. Orders whose createOrderTime does not parse have
    // no month and are dropped.
    if (!owes(text_of(o, "status"))) continue;
    std::string month = china_month(text_of(o, "createOrderTime"));
    if (!month.empty()) by_month[month].push_back(std::move(o));
  }
  // Hand-made statements of the account are ignored. If two synced statements share a month,
  // emplace keeps the first one loaded.
  std::map<std::string, json> existing;
  for (auto& st : docs_where(s.conn, statements(app), s.ent, "credentialId", cred_id))
    if (st.value("source", "") == "sync") {
      std::string month = text_of(st, "month");
      existing.emplace(std::move(month), std::move(st));
    }
  const auto settled_list = platform.settled_months(tokens, s.now);
  const std::set<std::string> settled(settled_list.begin(), settled_list.end());

  // Union of both sets of months. A month whose orders have all gone keeps its statement,
  // rewritten with no orders and amount 0, rather than being deleted.
  std::set<std::string> months;
  for (const auto& [m, _] : by_month) months.insert(m);
  for (const auto& [m, _] : existing) months.insert(m);
  for (const auto& month : months) {
    auto found = existing.find(month);
    auto orders_it = by_month.find(month);
    if (found == existing.end() && orders_it == by_month.end()) continue;
    // A new statement starts with empty lists and its postDate on the month's last day; its orders
    // are filled in below.
    json st = found != existing.end() ? found->second
                                      : json{{"source", "sync"}, {"credentialId", cred_id}, {"month", month},
                                             {"postDate", last_day_of(month)}, {"orderReturns", json::array()},
                                             {"pays", json::array()}, {"payReturns", json::array()}};
    // Snapshot taken before any change, so the comparison before saving also catches a changed
    // account id.
    const json before = st;
    st["alibabaAccount"] = text_of(cred, "accountId");
    json rows = json::array();
    std::vector<outside::AlibabaOrder> month_orders;
    if (orders_it != by_month.end()) {
      // Sorts a copy so by_month stays as it is; rows end up oldest order first.
      auto list = orders_it->second;
      std::sort(list.begin(), list.end(),
                [](const json& a, const json& b) { return text_of(a, "createOrderTime") < text_of(b, "createOrderTime"); });
      for (const auto& o : list) {
        const json& items = o.value("items", json::array());
        // Row ids built from the order number stay the same from sync to sync. Source "sync" marks
        // rows that cannot be deleted by hand. The order's creation time stands in as payTime.
        rows.push_back({{"id", "o" + text_of(o, "orderId")},
                        {"orderId", text_of(o, "orderId")},
                        {"name", items.empty() ? "" : text_of(items[0], "name")},
                        {"payAmount", o.value("totalAmount", 0.0)},
                        {"payTime", text_of(o, "createOrderTime")},
                        {"payType", "1688"},
                        {"source", "sync"}});
        month_orders.push_back(order_of(o));
      }
    }
    st["orders"] = rows;
    // A month the platform reports settled brings its successful payments; pays typed by hand stay.
    if (settled.count(month)) {
      json pays = json::array();
      for (const auto& p : st.value("pays", json::array()))
        if (p.value("source", "") != "sync") pays.push_back(p);
      for (const auto& p : platform.payments(tokens, month_orders, s.now)) {
        if (p.status != "success") continue;
        pays.push_back({{"id", "p" + p.payment_id},
                        {"payTime", format_iso_utc(p.paid_ms)},
                        {"payMethod", p.pay_channel},
                        {"payType", "1688"},
                        {"amount", cents(p.amount)},
                        {"voucherNo", p.payment_id},
                        {"remark", "订单 " + p.order_id},
                        {"source", "sync"}});
      }
      st["pays"] = pays;
    }
    refresh_totals(st);
    // New months are inserted. Existing ones are saved only when something differs, so an
    // unchanged resync writes nothing.
    if (found == existing.end()) e.insert(s, statements(app), st);
    else if (st != before) e.save(s, statements(app), st);
  }
}

void register_books(App& app) {
  using engine::kFilter;
  using engine::kSort;
  // Every handler captures this pointer, so app must outlive the registered routes.
  App* a = &app;

  engine::ResourceDef d("alibaba-settlement", "/supply/alibaba/settlements", "1688 对账单");
  d.scope_area("alibaba")
      .field("alibabaAccount")
      .field("credentialId", FieldType::kText, kFilter)
      .field("postDate", FieldType::kDate, kSort)
      .field("month")
      .field("source")
      .field("remark");
  // Each of the four lists is stored as one JSON field on the statement.
  for (const auto& l : kLists) d.field(l.key, FieldType::kJson);

  // Create: a statement made by hand (its amount and quantity as typed).
  d.route("POST", "", "write", [a](Ctx& ctx) {
    const json& body = ctx.object_body();
    json st = {{"source", "manual"}};
    put_text(st, body, "alibabaAccount", "账号", 100);
    // A postDate may carry a time part; only its first ten characters are checked and kept.
    if (std::string day = text_of(body, "postDate"); !day.empty()) {
      if (!is_valid_date(day.substr(0, std::min<size_t>(10, day.size())))) fail(400, "账期应为日期 YYYY-MM-DD");
      st["postDate"] = day.substr(0, 10);
    }
    // An absent amount or quantity counts as 0.
    double amount = number_in(body, "amount", "应付金额").value_or(0);
    if (amount < 0) fail(400, "应付金额不能为负数");
    st["amount"] = amount;
    auto q = number_in(body, "quantity", "订单数").value_or(0);
    // Quantity must be a whole, non-negative number: 3 passes, while 2.5 and −1 fail.
    if (q < 0 || q != std::floor(q)) fail(400, "订单数应为不小于 0 的整数");
    st["quantity"] = int64_t(q);
    put_text(st, body, "remark", "备注", 500);
    st["orders"] = json::array();
    // Orders sent with the statement are checked like single rows. Their ids run r1, r2 and so on,
    // in the order sent.
    if (body.contains("orders") && body["orders"].is_array()) {
      if (body["orders"].size() > kMaxRows) fail(400, "关联订单过多");
      for (const auto& row : body["orders"]) {
        if (!row.is_object()) fail(400, "orders 应为对象数组");
        json r = new_row(kLists[0], row);
        r["id"] = "r" + std::to_string(st["orders"].size() + 1);
        st["orders"].push_back(std::move(r));
      }
    }
    Scope s = engine::write_scope(ctx);
    // Totals are computed before the insert. Because source is "manual", amount and quantity stay
    // as typed.
    refresh_totals(st);
    json made = a->engine().insert(s, statements(*a), st);
    return Response::json_body({{"settlement", summary_of(made)}}, 201);
  });

  d.route("POST", "/list", "read", [a](Ctx& ctx) {
    const json& body = ctx.object_body();
    auto f = filters_of([&](const char* k) { return text_of(body, k); }, body.contains("hasUnpaid") && truthy(body["hasUnpaid"]));
    // Reads integer fields only; 2.5 or "2" fall back to the default.
    auto whole = [&](const char* k, int64_t dflt) {
      auto it = body.find(k);
      return it != body.end() && it->is_number_integer() ? it->get<int64_t>() : dflt;
    };
    // Page is at least 1, and the page size is clamped to between 1 and 500.
    const int64_t page = std::max<int64_t>(1, whole("page", 1));
    const int64_t size = std::clamp<int64_t>(whole("pageSize", 20), 1, 500);
    auto all = filtered(*a, ctx.conn(), ctx.ent(), f);
    json rows = json::array();
    // Page 2 of size 20 takes indices 20 to 39. A page past the end returns no rows, while total
    // still counts every match.
    for (int64_t i = (page - 1) * size; i < int64_t(all.size()) && i < page * size; ++i) rows.push_back(summary_of(all[size_t(i)]));
    return Response::json_body({{"rows", rows}, {"total", int64_t(all.size())}, {"page", page}, {"pageSize", size}});
  });

  d.route("GET", "/:id", "read",
          [a](Ctx& ctx) { return Response::json_body(detail_of(load_statement(*a, ctx.conn(), ctx.ent(), ctx.param("id")))); });

  d.route("PATCH", "/:id", "write", [a](Ctx& ctx) {
    const json& body = ctx.object_body();
    Scope s = engine::write_scope(ctx);
    json st = load_statement(*a, s.conn, s.ent, ctx.param("id"));
    const bool derived = st.value("source", "") == "sync";
    if (body.contains("alibabaAccount")) {
      // On synced statements, account, postDate, amount and quantity belong to the sync, so
      // sending any of them fails with 409 even when the value is unchanged. Only remark may
      // change.
      if (derived) fail(409, "同步生成的对账单的账号由同步决定");
      st["alibabaAccount"] = short_text(body, "alibabaAccount", "账号", 100);
    }
    if (body.contains("postDate")) {
      std::string day = text_of(body, "postDate");
      if (derived) fail(409, "同步生成的对账单的账期由同步决定");
      if (!day.empty() && !is_valid_date(day.substr(0, std::min<size_t>(10, day.size())))) fail(400, "账期应为日期 YYYY-MM-DD");
      // An empty postDate clears it.
      if (day.empty()) st.erase("postDate");
      else st["postDate"] = day.substr(0, 10);
    }
    for (const char* k : {"amount", "quantity"}) {
      if (!body.contains(k)) continue;
      if (derived) fail(409, "同步生成的对账单的应付金额与订单数由其订单计算");
      // A blank or null amount or quantity counts as 0.
      double v = number_in(body, k, k == std::string("amount") ? "应付金额" : "订单数").value_or(0);
      if (v < 0 || (k == std::string("quantity") && v != std::floor(v))) fail(400, std::string(k) + " 无效");
      st[k] = k == std::string("quantity") ? json(int64_t(v)) : json(v);
    }
    if (body.contains("remark")) st["remark"] = short_text(body, "remark", "备注", 500);
    // Recomputes totals, so a new amount on a manual statement changes unpaid at once.
    save_statement(*a, s, st);
    return Response::json_body(summary_of(st));
  });

  d.route("DELETE", "/:id", "write", [a](Ctx& ctx) {
    Scope s = engine::write_scope(ctx);
    json st = load_statement(*a, s.conn, s.ent, ctx.param("id"));
    // A synced statement cannot be deleted, because the next sync would recreate it.
    if (st.value("source", "") == "sync") fail(409, "同步生成的对账单不能删除（下次同步会重新生成）");
    a->engine().erase(s, statements(*a), st["id"]);
    return Response::no_content();
  });

  for (const auto& l : kLists) {
    // Points into the static kLists table, which outlives the lambdas, so each route keeps its own
    // list.
    const ListDef* def = &l;
    d.route("GET", std::string("/:id/") + l.path, "read", [a, def](Ctx& ctx) {
      return Response::json_body(load_statement(*a, ctx.conn(), ctx.ent(), ctx.param("id")).value(def->key, json::array()));
    });
    d.route("POST", std::string("/:id/") + l.path, "write", [a, def](Ctx& ctx) {
      const json& body = ctx.object_body();
      Scope s = engine::write_scope(ctx);
      json st = load_statement(*a, s.conn, s.ent, ctx.param("id"));
      // On synced statements only the order list is closed to hand entry. Refunds and pays may
      // still be added, and hand-added pays survive a resync because the sync keeps pays whose
      // source is not "sync".
      if (std::string(def->key) == "orders" && st.value("source", "") == "sync")
        fail(409, "同步生成的对账单的订单由 1688 同步决定，不能手工增加");
      json row = new_row(*def, body);
      json& rows = st[def->key];
      if (!rows.is_array()) rows = json::array();
      // The row is validated before the limit is checked, so an invalid row reports its own error
      // first.
      if (rows.size() >= kMaxRows) fail(409, std::string(def->label) + "已达上限");
      // Row ids come from an enterprise-wide counter, not from the list's length.
      row["id"] = "r" + std::to_string(engine::Engine::next_serial(s.conn, s.ent, "alibaba-settlement-row"));
      rows.push_back(row);
      save_statement(*a, s, st);
      return Response::json_body(row, 201);
    });
    d.route("DELETE", std::string("/:id/") + l.path + "/:rowId", "write", [a, def](Ctx& ctx) {
      Scope s = engine::write_scope(ctx);
      json st = load_statement(*a, s.conn, s.ent, ctx.param("id"));
      json& rows = st[def->key];
      auto it = std::find_if(rows.begin(), rows.end(), [&](const json& r) { return text_of(r, "id") == ctx.param("rowId"); });
      if (it == rows.end()) fail(404, std::string(def->label) + "不属于该对账单: " + ctx.param("rowId"));
      // Rows written by the sync are refused with 409; rows added by hand can be removed, and
      // totals are then recomputed.
      if (it->value("source", "") == "sync")
        fail(409, std::string(def->label) + "由 1688 同步写入，不能删除");
      rows.erase(it);
      save_statement(*a, s, st);
      return Response::no_content();
    });
  }

  // Pay dates of orders in bulk: every row must hold an order number and a real date, or nothing
  // changes; numbers found on no statement come back as `missing`.
  d.route("POST", "/upload-pay-date-batch", "write", [a](Ctx& ctx) {
    const json& body = ctx.object_body();
    if (!body.contains("rows") || !body["rows"].is_array()) fail(400, "rows 应为数组");
    if (body["rows"].size() > kMaxBatchRows) fail(400, "一次最多回填 " + std::to_string(kMaxBatchRows) + " 行");
    std::map<std::string, std::string> wanted;
    size_t n = 0;
    // All rows are validated before any write, so one bad row fails the whole upload and reports
    // its 1-based position. An order number sent twice takes the date of its last row.
    for (const auto& r : body["rows"]) {
      ++n;
      std::string no = r.is_object() ? text_of(r, "orderId") : "";
      std::string day = r.is_object() ? text_of(r, "payDate") : "";
      if (no.empty()) fail(400, "第 " + std::to_string(n) + " 行缺少订单号");
      if (!is_valid_date(day)) fail(400, "第 " + std::to_string(n) + " 行（订单 " + no + "）的付款日不是有效日期 YYYY-MM-DD: " + day);
      wanted[no] = day;
    }
    Scope s = engine::write_scope(ctx);
    std::set<std::string> found;
    // Every statement is scanned; an order number found on several statements is updated on each
    // of them.
    for (auto& st : all_docs(s.conn, statements(*a), s.ent)) {
      bool changed = false;
      for (auto& row : st["orders"]) {
        auto w = wanted.find(text_of(row, "orderId"));
        if (w == wanted.end()) continue;
        // Counted as found even when its payTime already matches, so updated counts matched
        // numbers, not changed rows.
        found.insert(w->first);
        // The dereference holds because each date passed is_valid_date. The day becomes midnight
        // China time, which is 16:00 UTC on the day before.
        std::string at = format_iso_utc(*parse_iso(w->second + "T00:00:00+08:00"));
        if (text_of(row, "payTime") != at) {
          row["payTime"] = at;
          changed = true;
        }
      }
      // Only statements with a changed row are saved. On a synced statement, the next derive
      // rebuilds the order rows from createOrderTime.
      if (changed) save_statement(*a, s, st);
    }
    json missing = json::array();
    for (const auto& [no, _] : wanted)
      if (!found.count(no)) missing.push_back(no);
    return Response::json_body({{"updated", int64_t(found.size())}, {"missing", missing}});
  });

  d.route("GET", "/reports/download", "read", [a](Ctx& ctx) {
    // A missing query parameter reads as "".
    auto q = [&](const char* k) { return ctx.req.query_value(k).value_or(""); };
    // Query values are strings, so only "true" or "1" turn on the unpaid filter.
    auto f = filters_of(q, truthy(json(q("hasUnpaid"))));
    json rows = json::array();
    // Keys are listed in the same order as the headers below.
    for (const auto& st : filtered(*a, ctx.conn(), ctx.ent(), f))
      rows.push_back({{"account", text_of(st, "alibabaAccount")},
                      {"postDate", text_of(st, "postDate")},
                      {"amount", st.value("amount", 0.0)},
                      {"payAmount", st.value("payAmount", 0.0)},
                      {"returnAmount", st.value("returnAmount", 0.0)},
                      {"payDate", text_of(st, "payDate")},
                      {"remark", text_of(st, "remark")},
                      {"payReturnAmount", st.value("payReturnAmount", 0.0)},
                      {"unpaid", unpaid_of(st)}});
    return Response::json_body(
        {{"headers", {"账号", "账期", "应付", "付款", "订单退款", "最后付款日", "备注", "付款退款", "未付"}},
         {"rows", rows},
         {"filename", "1688对账单_" + format_compact_date_utc(ctx.now_ms() + kChinaMs) + ".xlsx"}});
  });

  d.route("GET", "/reports/due-date", "read", [a](Ctx& ctx) {
    std::map<std::string, std::array<double, 3>> months;
    // Uses every statement, unfiltered, grouped by the YYYY-MM of postDate. Statements without a
    // postDate share one bucket.
    for (const auto& st : all_docs(ctx.conn(), statements(*a), ctx.ent())) {
      std::string day = text_of(st, "postDate");
      auto& m = months[day.empty() ? "未定账期" : day.substr(0, 7)];
      // Per statement, paid can be negative when refunds exceed pays, while unpaid is floored at
      // zero. The sums are rounded only when written out.
      double paid = cents(st.value("payAmount", 0.0) - st.value("payReturnAmount", 0.0));
      m[0] += st.value("amount", 0.0);
      m[1] += paid;
      m[2] += unpaid_of(st);
    }
    json out = json::array();
    for (const auto& [month, v] : months)
      out.push_back({{"month", month}, {"amount", cents(v[0])}, {"paid", cents(v[1])}, {"unpaid", cents(v[2])}});
    return Response::json_body({{"byMonth", out}});
  });

  d.route("POST", "/reports/summary", "read", [a](Ctx& ctx) {
    const json& body = ctx.object_body();
    // Same filters as the list route; count and totals cover every match, not one page.
    auto f = filters_of([&](const char* k) { return text_of(body, k); }, body.contains("hasUnpaid") && truthy(body["hasUnpaid"]));
    double amount = 0, paid = 0, unpaid = 0, returns = 0;
    auto list = filtered(*a, ctx.conn(), ctx.ent(), f);
    for (const auto& st : list) {
      amount += st.value("amount", 0.0);
      paid += st.value("payAmount", 0.0) - st.value("payReturnAmount", 0.0);
      unpaid += unpaid_of(st);
      returns += st.value("returnAmount", 0.0);
    }
    return Response::json_body({{"count", int64_t(list.size())},
                                {"amount", cents(amount)},
                                {"paid", cents(paid)},
                                {"unpaid", cents(unpaid)},
                                {"returnAmount", cents(returns)}});
  });
  app.engine().add(std::move(d));

  engine::ResourceDef p("alibaba-payment", "/supply/alibaba/payments", "1688 付款流水");
  // Payment records can change only through the sync route, which needs the act scope; the hooks
  // below refuse other saves and deletes with 409.
  p.scope_area("alibaba")
      .writes_need("act")
      .field("credentialId", FieldType::kText, kFilter)
      .field("paymentId", FieldType::kText, kFilter)
      .field("orderId")
      .field("paidAt", FieldType::kTimestamp, kSort)
      .before_save([](Scope&, json&, const json*) { fail(409, "1688 付款流水由同步写入，不能直接修改"); })
      .before_delete([](Scope&, const json&) { fail(409, "1688 付款流水由同步写入，不能直接删除"); })
      .route("GET", "", "read", [a](Ctx& ctx) {
        // An optional credentialId narrows the list to one account.
        std::string cred_id = trim(ctx.req.query_value("credentialId").value_or(""));
        auto docs = cred_id.empty() ? all_docs(ctx.conn(), payments(*a), ctx.ent())
                                    : docs_where(ctx.conn(), payments(*a), ctx.ent(), "credentialId", cred_id);
        // Newest paidAt first.
        std::sort(docs.begin(), docs.end(), [](const json& x, const json& y) { return text_of(x, "paidAt") > text_of(y, "paidAt"); });
        return Response::json_body(json(docs));
      })
      // Upserts by payment id the payments of the orders stored for the account.
      .route("POST", "/sync", "act", [a](Ctx& ctx) {
        const json& body = ctx.object_body();
        std::string cred_id = text_of(body, "credentialId");
        if (cred_id.empty()) fail(400, "请先选择 1688 账号");
        Scope s = engine::write_scope(ctx);
        json cred = active_credential(*a, s.conn, s.ent, cred_id);
        auto tokens = usable_tokens(*a, s, cred);
        std::vector<outside::AlibabaOrder> list;
        // Only orders already stored for the account are asked about; no orders are fetched here.
        for (const auto& o : docs_where(s.conn, orders(*a), s.ent, "credentialId", cred_id)) list.push_back(order_of(o));
        std::map<std::string, json> known;
        for (auto& doc : docs_where(s.conn, payments(*a), s.ent, "credentialId", cred_id)) {
          std::string id = text_of(doc, "paymentId");
          known.emplace(std::move(id), std::move(doc));
        }
        auto platform = platform_of(*a, s.conn, s.ent, cred);
        auto fetched = platform->payments(tokens, list, s.now);
        int64_t inserted = 0;
        // Payments of every status are stored here, unlike statement pays, which keep only
        // successful ones.
        for (const auto& pay : fetched) {
          json fresh = payment_json(cred_id, pay);
          auto it = known.find(pay.payment_id);
          if (it == known.end()) {
            a->engine().insert(s, payments(*a), fresh);
            ++inserted;
            continue;
          }
          json doc = it->second;
          // Fetched fields overwrite the stored ones while other stored fields such as id stay.
          // The record is saved only if something changed.
          for (auto& [k, v] : fresh.items()) doc[k] = v;
          if (doc != it->second) a->engine().save(s, payments(*a), doc);
        }
        // inserted counts new records only; totalFetched also includes updated and unchanged ones.
        return Response::json_body({{"mode", platform->mode()}, {"totalFetched", int64_t(fetched.size())}, {"inserted", inserted}});
      });
  app.engine().add(std::move(p));
}

}  // namespace corvex::resources::alibaba
