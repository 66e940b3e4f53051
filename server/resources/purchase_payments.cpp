// Money paid to suppliers for purchase order lines, in two kinds: goods cost (`cost`) and
// freight (`ship`). A request waits for review (auditStatus 2) until approved (1) or rejected (3);
// a posted payment is approved at once. After every operation the order's lines and its payment
// status are derived again from the payments (`settle_payments`), so no figure is kept that the
// payments do not explain. Freight of an order can be split over its lines and posted as `ship`
// payments. The supplier's invoices, credit and debit notes (finance documents) keep their own
// payments and payment status.
#include <algorithm>
#include <cmath>
#include <set>

#include "auth/permissions.hpp"
#include "common/clock.hpp"
#include "common/text.hpp"
#include "http/app.hpp"
#include "resources/purchase_orders.hpp"
#include "resources/register.hpp"
#include "store/ledger_store.hpp"

namespace corvex::resources {

using engine::FieldType;
using engine::Scope;
using http::Access;
using http::Ctx;
using http::fail;
using http::json;
using http::Response;

namespace po = purchase_orders;

namespace {

// These look up, by name on every call, the definitions that register_purchase_payments adds to
// the engine.
const engine::ResourceDef& payments(App& app) { return app.engine().def("purchase-payment"); }
const engine::ResourceDef& fin_forms(App& app) { return app.engine().def("purchase-fin-form"); }
const engine::ResourceDef& fin_payments(App& app) { return app.engine().def("purchase-fin-payment"); }

// Values of auditStatus: a request starts at kAwaiting and review moves it to kApproved or
// kRejected. Only approved cost counts in settle_payments.
constexpr int kApproved = 1, kAwaiting = 2, kRejected = 3;
// The accepted methods for finance payments; pay_fin_form uses bank_transfer when none is given.
const std::vector<std::string> kMethods = {"bank_transfer", "alipay", "wechat", "cash", "credit", "other"};

// A money amount: absent or null is 0; otherwise a finite number ≥ 0, rounded to cents.
double amount_of(const json& body, const char* key, const std::string& label) {
  if (!body.contains(key) || body[key].is_null()) return 0;
  const json& v = body[key];
  // Values above 1e12 are refused with 400. A positive value can round to 0, and callers treat
  // that as no amount.
  if (!v.is_number() || !std::isfinite(v.get<double>()) || v.get<double>() < 0 || v.get<double>() > 1e12)
    fail(400, label + "须为不小于 0 的数字");
  return round_money(v.get<double>());
}

// Absent or null gives an empty remark. The 2000 limit counts UTF-8 characters after trimming, not
// bytes.
std::string checked_remark(const json& body, const char* key = "remark") {
  if (!body.contains(key) || body[key].is_null()) return "";
  if (!body[key].is_string()) fail(400, "备注应为文本");
  std::string r = trim(body[key].get<std::string>());
  if (utf8_length(r) > 2000) fail(400, "备注不能超过 2000 个字符");
  return r;
}

std::vector<json> payments_where(App& app, store::Connection& conn, const std::string& ent, const char* field,
                                 const std::string& value) {
  engine::ListQuery q;
  q.filters[field] = value;
  // Reads a single page, sized to the payment resource's max_page_size(20000); each stored
  // document arrives as text and is parsed.
  q.page_size = 20000;
  std::vector<json> out;
  for (auto& d : app.engine().list(conn, payments(app), ent, q).docs) out.push_back(json::parse(d));
  return out;
}

// The order of a line that may take payments: neither a draft nor cancelled.
json payable_order(App& app, Scope& s, const std::string& item_id) {
  if (item_id.empty()) fail(400, "缺少必填字段: poItemId");
  auto order = po::order_of_line(app, s.conn, s.ent, item_id);
  if (!order) fail(404, "采购单明细不存在: " + item_id);
  std::string status = order->value("poStatus", "");
  // Only draft and cancelled are refused: pending, approved, sent, partial, received and closed
  // orders can all take payments.
  if (status == "draft" || status == "cancelled")
    fail(409, "采购单 " + po::number_of(*order) + " 当前状态为「" + po::status_label(status) + "」，不能付款");
  return *order;
}

// Returns a reference into order, so the order must outlive the result; an unknown id fails with
// 404 instead of returning.
const json& line_of(const json& order, const std::string& item_id) {
  for (const auto& l : order["items"])
    if (l.value("id", "") == item_id) return l;
  fail(404, "采购单明细不存在: " + item_id);
}

// One payment to insert. audit defaults to awaiting review, and source records which operation
// made it.
struct NewPayment {
  std::string item_id;
  std::string kind;  // cost | ship
  double amount = 0;
  int audit = kAwaiting;
  std::string source;  // apply | confirm | autopay | freight
  std::string remark;
  json extra = json::object();
};

// The operator name is resolved from the scope's user. Keys from extra are copied last, so they
// replace a standard key of the same name.
json record_payment(App& app, Scope& s, const json& order, const NewPayment& p) {
  json doc = {{"poId", order["id"]}, {"poNumber", po::number_of(order)}, {"poItemId", p.item_id},
              {"projectKind", p.kind}, {"amount", p.amount}, {"auditStatus", p.audit}, {"source", p.source},
              {"createdBy", store::ledger::operator_name(s.conn, s.user)}};
  if (!p.remark.empty()) doc["remark"] = p.remark;
  for (auto& [k, v] : p.extra.items()) doc[k] = v;
  return app.engine().insert(s, payments(app), std::move(doc));
}

// Writes a payment entry (changeKind payment) to the order's history; before is null for a new
// payment and after is null for a withdrawn one.
void history(App& app, Scope& s, const json& order, const std::string& item_id, const std::string& action,
             json before, json after, const std::string& remark = "") {
  json rec = {{"poId", order["id"]}, {"poItemId", item_id}, {"changeKind", "payment"}, {"action", action},
              {"beforeValue", std::move(before)}, {"afterValue", std::move(after)}};
  if (!remark.empty()) rec["remark"] = remark;
  po::add_history(app, s, std::move(rec));
}

// The subset of a payment kept in history: its id, kind, amount and audit status.
json payment_summary(const json& p) {
  return {{"id", p["id"]}, {"projectKind", p["projectKind"]}, {"amount", p["amount"]}, {"auditStatus", p["auditStatus"]}};
}

// Cost and freight of one request or posting: each ≥ 0, not both 0; one record per non-zero part.
void pay_line(App& app, Scope& s, const std::string& item_id, const json& body, int audit, const std::string& source) {
  json order = payable_order(app, s, item_id);
  double cost = amount_of(body, "costAmount", "货款");
  double ship = amount_of(body, "shipAmount", "运费");
  if (cost <= 0 && ship <= 0) fail(400, "请填写付款金额");
  std::string remark = checked_remark(body);
  // Cost and freight become separate records, each with its own history entry; costAmount 100 with
  // shipAmount 0 gives one cost record only.
  for (auto [kind, amount] : {std::pair<const char*, double>{"cost", cost}, {"ship", ship}}) {
    if (amount <= 0) continue;
    json p = record_payment(app, s, order, {item_id, kind, amount, audit, source, remark, json::object()});
    // Source apply logs payment_apply; any other source (confirm) logs payment_confirm.
    history(app, s, order, item_id, source == "apply" ? "payment_apply" : "payment_confirm", nullptr, payment_summary(p), remark);
  }
  // Runs after the inserts, so the line figures are derived again once the new records have been
  // written; the order is then saved back.
  po::settle_payments(app, s, order);
  po::save_order(app, s, order);
}

void mark_paid(App& app, Scope& s, const std::string& item_id, const json& body) {
  json order = payable_order(app, s, item_id);
  for (auto& l : order["items"])
    if (l.value("id", "") == item_id) {
      // markedPaid is set even when it is already true, but history is written, and the remark
      // checked, only on the first marking.
      bool before = l.value("markedPaid", false);
      l["markedPaid"] = true;
      if (!before) history(app, s, order, item_id, "payment_mark_paid", false, true, checked_remark(body));
    }
  po::settle_payments(app, s, order);
  po::save_order(app, s, order);
}

json load_payment(App& app, Scope& s, const std::string& id) {
  auto p = app.engine().load(s.conn, payments(app), s.ent, id);
  // 404 when this enterprise has no payment with that id.
  if (!p) fail(404, "付款记录不存在");
  return *p;
}

json order_of_payment(App& app, Scope& s, const json& payment) {
  // The order is found through the poId stored on the payment, not through its line.
  auto order = app.engine().load(s.conn, app.engine().def("purchase-order"), s.ent, payment.value("poId", ""));
  if (!order) fail(404, "付款记录所属的采购单不存在");
  return *order;
}

void review(App& app, Scope& s, const std::string& id, const json& body) {
  std::string decision = text_of(body, "decision");
  if (decision != "approve" && decision != "reject") fail(400, "decision 须为 approve 或 reject");
  json p = load_payment(app, s, id);
  // Only awaiting payments can be reviewed; an approved or rejected one fails with 409, so a
  // decision cannot be changed afterwards.
  if (p.value("auditStatus", 0) != kAwaiting) fail(409, "该付款记录不在待审核状态，不能审核");
  json order = order_of_payment(app, s, p);
  std::string remark = checked_remark(body);
  // Taken before the status changes, so the history keeps both the old and the new audit status.
  json before = payment_summary(p);
  p["auditStatus"] = decision == "approve" ? kApproved : kRejected;
  p["reviewedBy"] = store::ledger::operator_name(s.conn, s.user);
  p["reviewedAt"] = format_iso_utc(s.now);
  if (!remark.empty()) p["reviewRemark"] = remark;
  app.engine().save(s, payments(app), p);
  history(app, s, order, p.value("poItemId", ""), decision == "approve" ? "payment_approve" : "payment_reject", before,
          payment_summary(p), remark);
  po::settle_payments(app, s, order);
  po::save_order(app, s, order);
}

void cancel(App& app, Scope& s, const std::string& id) {
  json p = load_payment(app, s, id);
  json order = order_of_payment(app, s, p);
  // Any payment can be withdrawn, whatever its audit status. The record is erased rather than
  // marked, and its summary survives only as the history's before value.
  app.engine().erase(s, payments(app), id);
  history(app, s, order, p.value("poItemId", ""), "payment_cancel", payment_summary(p), nullptr);
  po::settle_payments(app, s, order);
  po::save_order(app, s, order);
}

// Batch pay: every id (an order, or a line meaning its order) is resolved and checked before
// anything is posted; each line's unpaid rest (its amount less approved and requested cost) is
// posted as an approved cost payment.
json autopay(App& app, Scope& s, const json& body) {
  // entry_ids accepts a comma list or an array and drops repeats.
  auto ids = po::entry_ids(body, "poItemIds");
  std::vector<json> orders;
  std::set<std::string> seen;
  for (const auto& id : ids) {
    auto order = po::order_of_entry(app, s.conn, s.ent, id);
    if (!order) fail(409, "采购单或明细不存在: " + id);
    std::string status = order->value("poStatus", "");
    if (status == "draft" || status == "cancelled")
      fail(409, "采购单 " + po::number_of(*order) + "（" + id + "）当前状态为「" + po::status_label(status) + "」，不能付款");
    // Each order is handled once, even when several of its lines, or the order itself, are named.
    if (seen.insert((*order)["id"].get<std::string>()).second) orders.push_back(std::move(*order));
  }
  int64_t posted = 0;
  double total = 0;
  for (auto& order : orders) {
    // Approved and awaiting cost both count as already asked, so a pending request is not paid a
    // second time; rejected and freight payments do not count.
    std::map<std::string, double> asked;
    for (const auto& p : payments_where(app, s.conn, s.ent, "poId", order["id"]))
      if (p.value("projectKind", "") == "cost" && (p.value("auditStatus", 0) == kApproved || p.value("auditStatus", 0) == kAwaiting))
        asked[p.value("poItemId", "")] += p.value("amount", 0.0);
    for (const auto& line : order["items"]) {
      if (line.value("markedPaid", false)) continue;
      std::string item = line.value("id", "");
      // Example: orderprice 500.00 with 200.00 approved and 100.00 awaiting leaves 200.00 to post.
      // Lines with nothing left, or marked paid, are skipped.
      double rest = round_money(line.value("orderprice", 0.0) - asked[item]);
      if (rest <= 0) continue;
      json p = record_payment(app, s, order, {item, "cost", rest, kApproved, "autopay", "", json::object()});
      history(app, s, order, item, "payment_autopay", nullptr, payment_summary(p));
      ++posted;
      total += rest;
    }
    po::settle_payments(app, s, order);
    po::save_order(app, s, order);
  }
  // A selection with nothing left to pay is answered with 409, not with an empty success.
  if (posted == 0) fail(409, "所选采购单没有待付的金额");
  // amount is the sum of the posted rests, rounded once.
  return {{"paid", posted}, {"amount", round_money(total)}};
}

// The lines an allocation or a posting names, each with its order (looked up once per order).
struct NamedLine {
  // The pointers refer into the caller's orders map and into the request body, so both must
  // outlive the result.
  std::string item_id;
  json* order;
  const json* line;
  const json* entry;
};

std::vector<NamedLine> named_lines(App& app, Scope& s, const json& body, std::map<std::string, json>& orders) {
  // Between 1 and 2000 lines, each poItemId named once.
  if (!body.contains("lines") || !body["lines"].is_array() || body["lines"].empty()) fail(400, "请提供明细行 (lines)");
  if (body["lines"].size() > 2000) fail(400, "一次最多分摊 2000 行");
  std::vector<NamedLine> out;
  std::set<std::string> seen;
  for (size_t i = 0; i < body["lines"].size(); ++i) {
    const json& e = body["lines"][i];
    std::string item = text_of(e, "poItemId");
    if (item.empty()) fail(400, "第 " + std::to_string(i + 1) + " 行缺少 poItemId");
    if (!seen.insert(item).second) fail(400, "明细行重复: " + item);
    auto dash = item.rfind('-');
    // The part before the last dash serves as the cache key, so lines sharing that prefix load
    // their order only once.
    std::string order_id = dash == std::string::npos ? "" : item.substr(0, dash);
    if (!orders.count(order_id)) {
      auto order = po::order_of_line(app, s.conn, s.ent, item);
      if (!order) fail(404, "采购单明细不存在: " + item);
      orders[order_id] = std::move(*order);
    }
    // std::map keeps element addresses stable on insert, so pointers taken for earlier lines stay
    // valid as later orders are added.
    json* order = &orders[order_id];
    // line_of fails with 404 when the loaded order has no line with this id.
    out.push_back({item, order, &line_of(*order, item), &e});
  }
  return out;
}

json allocate(App& app, Scope& s, const json& body) {
  // totalFee must be a finite number in (0, 1e12]. It is checked again after rounding to cents,
  // because a very small fee can round to 0.
  if (!body.contains("totalFee") || !body["totalFee"].is_number() || !std::isfinite(body["totalFee"].get<double>()) ||
      body["totalFee"].get<double>() <= 0 || body["totalFee"].get<double>() > 1e12)
    fail(400, "请填写总运费");
  double total = round_money(body["totalFee"].get<double>());
  if (total <= 0) fail(400, "请填写总运费");
  std::map<std::string, json> orders;
  auto lines = named_lines(app, s, body, orders);
  std::vector<double> weights;
  size_t weighed = 0;
  for (const auto& l : lines) {
    // A missing or null weight counts as not given; a present weight is validated even when it is
    // 0.
    const json& w = l.entry->contains("weight") ? (*l.entry)["weight"] : json();
    if (w.is_null()) continue;
    if (!w.is_number() || !std::isfinite(w.get<double>()) || w.get<double>() < 0 || w.get<double>() > 1e9)
      fail(400, "重量须为不小于 0 的数字: " + l.item_id);
    if (w.get<double>() > 0) ++weighed;
  }
  // Weights are all or nothing: either every line has a weight above 0, or none does and the line
  // amounts (orderprice) are used instead. Weights 2, 0, 3 fail, because the 0 counts as not
  // given.
  if (weighed != 0 && weighed != lines.size()) fail(400, "请为每一行填写重量，或都不填写（按金额分摊）");
  for (const auto& l : lines)
    weights.push_back(weighed ? (*l.entry)["weight"].get<double>() : l.line->value("orderprice", 0.0));
  // Only computes the shares and returns them; nothing is stored.
  auto shares = po::split_freight(total, weights);
  json out = json::array();
  for (size_t i = 0; i < lines.size(); ++i)
    out.push_back({{"poItemId", lines[i].item_id}, {"itemFee", shares[i]}, {"basis", weighed ? "weight" : "amount"}});
  return out;
}

void post_freight(App& app, Scope& s, const json& body) {
  std::map<std::string, json> orders;
  auto lines = named_lines(app, s, body, orders);
  json extra = json::object();
  // Payment method and account are copied onto every freight payment, and only when they are
  // non-empty.
  for (const char* k : {"paymentMethod", "finAccountId"})
    if (!text_of(body, k).empty()) extra[k] = text_of(body, k);
  int64_t posted = 0;
  for (const auto& l : lines) {
    // named_lines does not check order status, so it is checked here for each line.
    std::string status = l.order->value("poStatus", "");
    if (status == "draft" || status == "cancelled")
      fail(409, "采购单 " + po::number_of(*l.order) + " 当前状态为「" + po::status_label(status) + "」，不能付款");
    // itemFee is taken from the request as given (for example, the output of allocate) and is not
    // checked against any total; lines with no fee or 0 are skipped.
    double fee = amount_of(*l.entry, "itemFee", "分摊运费");
    if (fee <= 0) continue;
    json p = record_payment(app, s, *l.order, {l.item_id, "ship", fee, kApproved, "freight", "", extra});
    history(app, s, *l.order, l.item_id, "payment_freight", nullptr, payment_summary(p));
    ++posted;
  }
  if (posted == 0) fail(400, "没有大于 0 的分摊运费可入账");
  // Each order touched is settled and saved once, after all of its lines have been posted.
  for (auto& [id, order] : orders) {
    po::settle_payments(app, s, order);
    po::save_order(app, s, order);
  }
}

// ---- finance documents ----------------------------------------------------------------------

void refresh_fin_status(json& form) {
  // paidAmount is rounded to cents again and compared within half a cent. Example: amount 100 with
  // 60 paid gives partial, and with 0 paid gives unpaid.
  double amount = form.value("amount", 0.0), paid = round_money(form.value("paidAmount", 0.0));
  form["paidAmount"] = paid;
  form["paymentStatus"] = paid >= amount - 0.005 ? "paid" : paid > 0 ? "partial" : "unpaid";
}

json pay_fin_form(App& app, Scope& s, const std::string& id, const json& body) {
  auto form = app.engine().load(s.conn, fin_forms(app), s.ent, id);
  if (!form) fail(404, "财务单据不存在");
  if (!body.contains("amount") || !body["amount"].is_number() || !std::isfinite(body["amount"].get<double>()) ||
      body["amount"].get<double>() <= 0 || body["amount"].get<double>() > 1e12)
    fail(400, "付款金额必须大于 0");
  double amount = round_money(body["amount"].get<double>());
  if (amount <= 0) fail(400, "付款金额必须大于 0");
  // Only unpaid or partly paid forms accept payments. The amount is not capped at what is still
  // owed; paidAmount simply grows by it.
  if (form->value("paymentStatus", "") == "paid") fail(409, "财务单据 " + form->value("formNo", "") + " 已付清");
  // An absent or null method becomes bank_transfer; any value given must be one of kMethods.
  std::string method = body.contains("method") && !body["method"].is_null() ? text_of(body, "method") : "bank_transfer";
  if (std::find(kMethods.begin(), kMethods.end(), method) == kMethods.end())
    fail(400, "付款方式须为 bank_transfer、alipay、wechat、cash、credit 或 other");
  json pay = {{"formId", id}, {"financeFormNo", form->value("formNo", "")}, {"amount", amount},
              {"currency", form->value("currency", "CNY")}, {"method", method},
              {"createdBy", store::ledger::operator_name(s.conn, s.user)}};
  // Supplier and order references are copied from the form, so the payment can be searched by
  // them.
  for (const char* k : {"poNumber", "supplierName", "supplierId", "purchaseOrderId"})
    if (form->contains(k)) pay[k] = (*form)[k];
  std::string number = text_of(body, "paymentNo");
  if (utf8_length(number) > 64) fail(400, "付款单号不能超过 64 个字符");
  if (!number.empty()) {
    engine::ListQuery q;
    q.filters["paymentNo"] = number;
    q.page_size = 1;
    // A given paymentNo must not already be used in this enterprise.
    if (!app.engine().list(s.conn, fin_payments(app), s.ent, q).docs.empty()) fail(409, "付款单号 " + number + " 已存在");
    pay["paymentNo"] = number;
  }
  std::string paid_at = text_of(body, "paidAt");
  if (!paid_at.empty()) {
    // Accepts a plain date or a full ISO timestamp, and stores only the first 10 characters;
    // without paidAt, today's UTC date is used.
    if (!is_valid_date(paid_at.substr(0, 10)) || (paid_at.size() > 10 && !parse_iso(paid_at)))
      fail(400, "付款日期应为 YYYY-MM-DD");
    pay["paidAt"] = paid_at.substr(0, 10);
  } else {
    pay["paidAt"] = format_date_utc(s.now);
  }
  std::string reference = text_of(body, "reference");
  if (utf8_length(reference) > 200) fail(400, "交易凭证号不能超过 200 个字符");
  if (!reference.empty()) pay["reference"] = reference;
  std::string remark = checked_remark(body);
  if (!remark.empty()) pay["remark"] = remark;
  json made = app.engine().insert(s, fin_payments(app), pay);
  (*form)["paidAmount"] = form->value("paidAmount", 0.0) + amount;
  refresh_fin_status(*form);
  app.engine().save(s, fin_forms(app), *form);
  made["form"] = *form;
  return made;
}

}  // namespace

namespace purchase_orders {
// Groups the order's payments by poItemId. Any awaiting payment, whether cost or freight, flags
// its line, and approved cost adds to the line's cost; rejected payments and approved freight add
// nothing.
void settle_payments(App& app, Scope& s, json& order) {
  std::map<std::string, LinePayments> by_line;
  for (const auto& p : payments_where(app, s.conn, s.ent, "poId", order.value("id", ""))) {
    auto& line = by_line[p.value("poItemId", "")];
    int audit = p.value("auditStatus", 0);
    if (audit == kAwaiting) line.awaiting = true;
    if (audit == kApproved && p.value("projectKind", "") == "cost") line.cost += p.value("amount", 0.0);
  }
  apply_payments(order, by_line);
}
}  // namespace purchase_orders

// Registers the three payment resources and the order payment routes. The hooks make payment and
// finance-payment documents refuse direct save and delete, while finance forms are validated and
// normalised on every save.
void register_purchase_payments(App& app) {
  App* a = &app;
  using namespace engine;

  ResourceDef pay("purchase-payment", "/supply/purchase/payments", "付款记录");
  pay.scope_area("purchase")
      .field("poId", FieldType::kText, kFilter)
      .field("poNumber", FieldType::kText, kSearch)
      .field("poItemId", FieldType::kText, kFilter)
      .field("projectKind", FieldType::kText, kFilter)
      .field("amount", FieldType::kMoney)
      .field("auditStatus", FieldType::kInteger, kFilter)
      .field("source")
      .field("remark")
      .max_page_size(20000)
      .before_save([](Scope&, json&, const json*) { fail(409, "付款记录只能通过付款操作产生"); })
      .before_delete([](Scope&, const json&) { fail(409, "付款记录请通过撤销付款删除"); });
  app.engine().add(std::move(pay));

  ResourceDef fp("purchase-fin-payment", "/supply/purchase/fin-payments", "财务付款记录");
  fp.scope_area("purchase")
      .number("paymentNo", "PAY-{YYYYMMDD}-{seq:4}")
      .field("paymentNo", FieldType::kText, kSearch | kSort | kUnique).max_length(64)
      .field("formId", FieldType::kText, kFilter)
      .field("financeFormNo", FieldType::kText, kSearch)
      .field("poNumber", FieldType::kText, kSearch)
      .field("supplierName", FieldType::kText, kSearch)
      .field("amount", FieldType::kMoney)
      .field("method", FieldType::kText, kFilter)
      .field("paidAt", FieldType::kDate, kSort)
      .before_save([](Scope&, json&, const json*) { fail(409, "财务付款请在财务单据上记录"); })
      .before_delete([](Scope&, const json&) { fail(409, "财务付款记录不能删除"); });
  app.engine().add(std::move(fp));

  ResourceDef ff("purchase-fin-form", "/supply/purchase/fin-forms", "财务单据");
  ff.scope_area("purchase")
      .number("formNo", "FIN-{YYYYMMDD}-{seq:4}")
      .field("formNo", FieldType::kText, kSearch | kSort | kUnique).max_length(64)
      .field("formType", FieldType::kText, kFilter).one_of({"invoice", "credit", "debit"}).default_value("invoice")
      .field("supplierId", FieldType::kText, kFilter).refers_to("supplier")
      .field("supplierName", FieldType::kText, kSearch | kReadOnly)
      .field("purchaseOrderId", FieldType::kText, kFilter)
      .field("poNumber", FieldType::kText, kSearch | kReadOnly)
      .field("amount", FieldType::kMoney, kRequired)
      .field("currency").default_value("CNY")
      .field("paidAmount", FieldType::kMoney, kReadOnly)
      .field("paymentStatus", FieldType::kText, kFilter | kReadOnly)
      .field("invoiceDate", FieldType::kDate)
      .field("dueDate", FieldType::kDate, kSort)
      .field("remark").max_length(2000)
      .before_save([a](Scope& s, json& doc, const json* before) {
        auto& e = a->engine();
        if (!doc.contains("amount") || !doc["amount"].is_number() || doc["amount"].get<double>() <= 0)
          fail(400, "金额必须大于 0");
        std::string currency = text_of(doc, "currency");
        // The currency is upper-cased (ASCII letters only), a blank one becomes CNY, and the
        // result must be one of the order currencies.
        for (char& c : currency)
          if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        if (currency.empty()) currency = "CNY";
        if (std::find(po::kCurrencies.begin(), po::kCurrencies.end(), currency) == po::kCurrencies.end())
          fail(400, "币种不支持: " + currency);
        doc["currency"] = currency;
        std::string supplier = text_of(doc, "supplierId");
        // Without a supplier, both fields are dropped. An unknown supplierId is kept with no name
        // set; a known one takes its name, or shortName when name is empty.
        if (supplier.empty()) {
          doc.erase("supplierId");
          doc.erase("supplierName");
        } else if (auto sup = e.load(s.conn, e.def("supplier"), s.ent, supplier)) {
          std::string name = sup->value("name", "");
          doc["supplierName"] = name.empty() ? sup->value("shortName", "") : name;
        }
        // The linked order may be given by its id or its number.
        std::string ref = text_of(doc, "purchaseOrderId");
        if (ref.empty()) {
          doc.erase("purchaseOrderId");
          doc.erase("poNumber");
        } else if (!before || ref != text_of(*before, "purchaseOrderId")) {
          auto order = e.load(s.conn, e.def("purchase-order"), s.ent, ref);
          if (!order) {
            engine::ListQuery q;
            q.filters["poNumber"] = ref;
            q.page_size = 1;
            auto found = e.list(s.conn, e.def("purchase-order"), s.ent, q);
            if (!found.docs.empty()) order = json::parse(found.docs.front());
          }
          if (!order) fail(400, "关联采购单不存在: " + ref);
          doc["purchaseOrderId"] = (*order)["id"];
          doc["poNumber"] = po::number_of(*order);
        }
        // paidAmount cannot be set through the form: new forms start at 0 and edits keep the
        // stored value, so only pay_fin_form changes it.
        if (!before) doc["paidAmount"] = 0.0;
        else doc["paidAmount"] = before->value("paidAmount", 0.0);
        refresh_fin_status(doc);
      })
      .before_delete([](Scope&, const json& doc) {
        // A form with any amount paid cannot be deleted.
        if (doc.value("paidAmount", 0.0) > 0) fail(409, "财务单据已有付款记录，不能删除");
      });
  ff.route("POST", "/:id/payments", {"write", "记录财务付款"}, [a](Ctx& ctx) {
    const json& body = ctx.object_body();
    Scope s = engine::write_scope(ctx);
    return Response::json_body(pay_fin_form(*a, s, ctx.param("id"), body), 201);
  });
  ff.route("GET", "/:id/payments", {"read", "查看财务付款记录"}, [a](Ctx& ctx) {
    if (!a->engine().load(ctx.conn(), fin_forms(*a), ctx.ent(), ctx.param("id"))) fail(404, "财务单据不存在");
    engine::ListQuery q;
    q.filters["formId"] = ctx.param("id");
    // At most 500 payments are returned for one form.
    q.page_size = 500;
    return Response::raw_json(engine::array_reply(a->engine().list(ctx.conn(), fin_payments(*a), ctx.ent(), q).docs));
  });
  app.engine().add(std::move(ff));

  auto& r = app.router();
  const std::string base = "/supply/purchase-orders";
  // Builds a permission on the purchase scope for a verb, labelled with the action's name.
  auto need = [](const char* verb, const char* action) { return http::Permission{perm::scope("purchase", verb), action}; };

  r.add("POST", base + "/payments/apply", Access::kUser, need("write", "申请付款"), [a](Ctx& ctx) {
    const json& body = ctx.object_body();
    Scope s = engine::write_scope(ctx);
    pay_line(*a, s, text_of(body, "poItemId"), body, kAwaiting, "apply");
    return Response::json_body({{"ok", true}});
  });
  // Posting without review, or marking a line paid (`status` "1"), needs the approver's right.
  r.add("POST", base + "/payments/confirm", Access::kUser, need("approve", "直接付款"), [a](Ctx& ctx) {
    const json& body = ctx.object_body();
    // status may come as an integer or as text, so 1 and "1" both mark the line paid; a missing
    // status means an ordinary posting.
    std::string status = body.contains("status") && body["status"].is_number_integer()
                             ? std::to_string(body["status"].get<int64_t>())
                             : text_of(body, "status");
    if (status.empty()) status = "normal";
    Scope s = engine::write_scope(ctx);
    if (status == "1") mark_paid(*a, s, text_of(body, "poItemId"), body);
    else if (status == "normal") pay_line(*a, s, text_of(body, "poItemId"), body, kApproved, "confirm");
    else fail(400, "status 须为 normal 或 1");
    return Response::json_body({{"ok", true}});
  });
  r.add("POST", base + "/:id/payments", Access::kUser, need("write", "申请付款"), [a](Ctx& ctx) {
    const json& body = ctx.object_body();
    Scope s = engine::write_scope(ctx);
    auto order = a->engine().load(s.conn, a->engine().def("purchase-order"), s.ent, ctx.param("id"));
    if (!order) fail(404, "采购单不存在");
    std::string item = text_of(body, "poItemId");
    // Without poItemId, an order with exactly one line pays that line; otherwise the caller must
    // name the line.
    if (item.empty() && (*order)["items"].size() == 1) item = (*order)["items"][0].value("id", "");
    if (item.empty()) fail(400, "请指定付款的明细行 (poItemId)");
    // Checks the line belongs to this order (404 otherwise); pay_line itself finds the order
    // through the line.
    line_of(*order, item);
    pay_line(*a, s, item, body, kAwaiting, "apply");
    return Response::json_body({{"ok", true}}, 201);
  });
  r.add("GET", base + "/items/:itemId/payments", Access::kUser, need("read", "查看付款记录"), [a](Ctx& ctx) {
    // 404 when the line is unknown; its payments are listed in whatever state they are in.
    if (!po::order_of_line(*a, ctx.conn(), ctx.ent(), ctx.param("itemId"))) fail(404, "采购单明细不存在");
    json out = json::array();
    for (auto& p : payments_where(*a, ctx.conn(), ctx.ent(), "poItemId", ctx.param("itemId"))) out.push_back(std::move(p));
    return Response::json_body(out);
  });
  r.add("GET", base + "/payments/applications", Access::kUser, need("read", "查看付款申请"), [a](Ctx& ctx) {
    engine::ListQuery q;
    // Lists only awaiting requests, across all orders of the enterprise.
    q.filters["auditStatus"] = kAwaiting;
    q.page_size = 20000;
    return Response::raw_json(engine::array_reply(a->engine().list(ctx.conn(), payments(*a), ctx.ent(), q).docs));
  });
  r.add("POST", base + "/payments/:paymentId/approve", Access::kUser, need("approve", "审核付款"), [a](Ctx& ctx) {
    const json& body = ctx.object_body();
    Scope s = engine::write_scope(ctx);
    review(*a, s, ctx.param("paymentId"), body);
    return Response::json_body({{"ok", true}});
  });
  // Withdrawing a payment needs the approve right, not just write.
  r.add("DELETE", base + "/payments/:paymentId", Access::kUser, need("approve", "撤销付款"), [a](Ctx& ctx) {
    Scope s = engine::write_scope(ctx);
    cancel(*a, s, ctx.param("paymentId"));
    return Response::no_content();
  });
  r.add("POST", base + "/payments/autopay", Access::kUser, need("approve", "批量付款"), [a](Ctx& ctx) {
    const json& body = ctx.object_body();
    Scope s = engine::write_scope(ctx);
    return Response::json_body(autopay(*a, s, body));
  });
  r.add("POST", "/supply/purchase/share", Access::kUser, need("write", "运费分摊"), [a](Ctx& ctx) {
    const json& body = ctx.object_body();
    // Allocation writes nothing, so it runs in a read scope even though it is a POST.
    Scope s = engine::read_scope(ctx);
    return Response::json_body(allocate(*a, s, body));
  });
  r.add("POST", "/supply/purchase/auto-ship-pay", Access::kUser, need("approve", "分摊运费入账"), [a](Ctx& ctx) {
    const json& body = ctx.object_body();
    Scope s = engine::write_scope(ctx);
    post_freight(*a, s, body);
    return Response::json_body({{"ok", true}});
  });
}

}  // namespace corvex::resources
