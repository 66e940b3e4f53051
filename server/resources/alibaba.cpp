// 1688: the enterprise's authorised buyer accounts (credentials), the OAuth round trip that makes
// them, the orders a sync pulls, and the binding of single purchase-order lines to 1688 orders
// (logistics track, refund request, settlement pay date). Only the server talks to the platform,
// through platform_for()/platform_of(); tokens are stored sealed and never leave it.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "auth/permissions.hpp"
#include "common/clock.hpp"
#include "common/text.hpp"
#include "http/app.hpp"
#include "outside/alibaba.hpp"
#include "outside/alibaba_live.hpp"
#include "resources/alibaba.hpp"
#include "resources/catalogue.hpp"
#include "resources/purchase_orders.hpp"
#include "resources/register.hpp"
#include "store/oauth_states.hpp"

namespace corvex::resources {

using catalogue::all_docs;
using catalogue::docs_where;
using engine::FieldType;
using engine::Scope;
using http::Access;
using http::Ctx;
using http::fail;
using http::json;
using http::Response;

namespace alibaba {

// Every `store::oauth` call in this file passes this provider key, so states and codes issued here
// are taken back under the same key.
constexpr const char* kProvider = "alibaba";
constexpr int64_t kDayMs = 24LL * 3600 * 1000;
// A sync without `since` reaches back 90 days; an explicit `since` may reach back at most 366
// days.
constexpr int64_t kDefaultWindowMs = 90 * kDayMs;
constexpr int64_t kLongestWindowMs = 366 * kDayMs;
// Counted in UTF-8 characters by `utf8_length`, not bytes.
constexpr size_t kMaxOrderNo = 64;

// The reasons a refund request may name (the platform's codes).
const std::vector<std::pair<std::string, std::string>> kRefundReasons = {
    {"quality", "质量问题"},          {"wrong_goods", "商家发错货"},     {"short_goods", "少件/漏发"},
    {"damaged", "收到商品破损"},      {"not_as_described", "与描述不符"}, {"no_longer_needed", "不想要了"},
    {"late_delivery", "未按约定时间发货"}, {"other", "其他"},
};

// Fields of a purchase line that hold its binding; `alibabaOrderRef` (the synced order's record)
// stays inside the server.
const char* const kBindingFields[] = {"alibabaOrderid", "alibabaAuth", "logisticsRefreshTime", "logisticsStatus", "paydate"};

// These look up the definitions added in `register_alibaba`, so they are only usable once it has
// run.
const engine::ResourceDef& credentials(App& app) { return app.engine().def("alibaba-credential"); }
const engine::ResourceDef& orders(App& app) { return app.engine().def("alibaba-order"); }
const engine::ResourceDef& app_configs(App& app) { return app.engine().def("alibaba-app-config"); }

std::string opened(App& app, const json& doc, const char* key);

// A live app is returned only when all of these hold: outside calls are enabled, the enterprise
// has a config record (whose id is the enterprise id), and key, unsealed secret and redirect
// address are all non-empty. A secret that can no longer be opened reads as empty, so the
// enterprise falls back to the sandbox.
std::optional<outside::AlibabaApp> live_app(App& app, store::Connection& conn, const std::string& ent) {
  if (!app.config().outside_calls) return std::nullopt;
  auto cfg = app.engine().load(conn, app_configs(app), ent, ent);
  if (!cfg) return std::nullopt;
  outside::AlibabaApp a{text_of(*cfg, "appKey"), opened(app, *cfg, "appSecret"), text_of(*cfg, "redirectUri")};
  if (a.app_key.empty() || a.app_secret.empty() || a.redirect_uri.empty()) return std::nullopt;
  return a;
}

// A live provider is held in `owned` for as long as the returned Platform lives, and `p` points at
// it. Otherwise `p` points at the app's shared provider. Callers must keep the Platform alive
// while using `p`.
Platform platform_for(App& app, store::Connection& conn, const std::string& ent) {
  Platform out;
  if (auto a = live_app(app, conn, ent)) {
    out.owned = outside::make_live_alibaba(std::move(*a), outside::alibaba_https());
    out.p = out.owned.get();
  } else {
    out.p = &app.alibaba();
  }
  return out;
}

// A credential not marked "live" always uses the app's shared provider, even when live settings
// exist, so sandbox credentials keep working. A live credential answers 409 when the server can no
// longer reach the platform live.
Platform platform_of(App& app, store::Connection& conn, const std::string& ent, const json& cred) {
  if (text_of(cred, "mode") != "live") return {nullptr, &app.alibaba()};
  Platform out = platform_for(app, conn, ent);
  if (out->mode() != "live")
    fail(409, "1688 账号 " + text_of(cred, "accountId") + " 是正式授权，但服务器未启用外部调用或应用设置不完整");
  return out;
}

// Gives "" for a missing, non-string or empty field, and also when the sealed value can't be
// opened.
std::string opened(App& app, const json& doc, const char* key) {
  auto it = doc.find(key);
  if (it == doc.end() || !it->is_string() || it->get<std::string>().empty()) return "";
  return app.open_secret(it->get<std::string>()).value_or("");
}

// Only these fields leave the server; the sealed tokens are never part of a reply. Null fields are
// left out.
json credential_reply(const json& doc) {
  json out = json::object();
  for (const char* k : {"id", "accountId", "accountName", "mode", "tokenExpiresAt", "lastSyncedAt", "status"})
    if (doc.contains(k) && !doc[k].is_null()) out[k] = doc[k];
  return out;
}

// The active credential `id` of the enterprise (revoked ones are gone as far as callers can tell).
json active_credential(App& app, store::Connection& conn, const std::string& ent, const std::string& id, int status) {
  // `status` picks the failure code: 400 where the id came from a request body, 409 where it came
  // from a stored order.
  auto doc = app.engine().load(conn, credentials(app), ent, id);
  if (!doc || doc->value("status", "") != "active") fail(status, "1688 凭证不存在或已撤销: " + id);
  return *doc;
}

outside::AlibabaTokens tokens_of(App& app, const json& cred) {
  outside::AlibabaTokens t;
  t.access_token = opened(app, cred, "accessToken");
  t.refresh_token = opened(app, cred, "refreshToken");
  // An unreadable expiry becomes 0, which `usable_tokens` treats as expired.
  t.expires_at_ms = parse_iso(text_of(cred, "tokenExpiresAt")).value_or(0);
  t.account = {text_of(cred, "accountId"), text_of(cred, "accountName")};
  return t;
}

void store_tokens(App& app, json& cred, const outside::AlibabaTokens& t) {
  cred["accessToken"] = app.seal_secret(t.access_token);
  cred["refreshToken"] = app.seal_secret(t.refresh_token);
  // Both tokens are sealed before they are stored in the credential document.
  cred["tokenExpiresAt"] = format_iso_utc(t.expires_at_ms);
}

// The credential's tokens, refreshed (and stored) first when the access token has expired.
outside::AlibabaTokens usable_tokens(App& app, Scope& s, json& cred) {
  // Tokens that can't be opened are reported as needing reauthorisation rather than sent to the
  // platform.
  auto t = tokens_of(app, cred);
  if (t.access_token.empty() || t.refresh_token.empty())
    fail(409, "1688 凭证的令牌无法读取（服务器密钥已更换），请重新授权账号 " + text_of(cred, "accountId"));
  // A token expiring exactly now is already refreshed.
  if (t.expires_at_ms > s.now) return t;
  try {
    auto platform = platform_of(app, s.conn, s.ent, cred);
    auto fresh = platform->refresh(t, s.now);
    store_tokens(app, cred, fresh);
    // The refreshed tokens are saved in the caller's scope before use, so a later failure in the
    // same request still leaves the new tokens on the credential.
    app.engine().save(s, credentials(app), cred);
    return fresh;
  } catch (const std::invalid_argument& e) {
    // The platform refusing the refresh (`invalid_argument`) means reauthorise (409). Any other
    // runtime error means the platform is unreachable (502).
    fail(409, std::string("1688 令牌刷新失败，请重新授权: ") + e.what());
  } catch (const std::runtime_error& e) {
    fail(502, std::string("1688 开放平台暂时无法访问: ") + e.what());
  }
}

json item_json(const std::string& order_id, size_t index, const outside::AlibabaItem& it) {
  // Item ids number lines from 1 within the order: "<orderId>-1", "<orderId>-2". The amount is
  // quantity times price, rounded: 3 × 12.5 gives 37.5.
  return {{"id", order_id + "-" + std::to_string(index + 1)},
          {"offerId", it.offer_id},
          {"name", it.name},
          {"specInfo", it.spec_info},
          {"quantity", it.quantity},
          {"price", it.price},
          {"itemAmount", round_money(double(it.quantity) * it.price)}};
}

// Writes the platform's view of an order into `doc` (items, totals, state).
void fill_order(json& doc, const std::string& credential_id, const outside::AlibabaOrder& o) {
  doc["credentialId"] = credential_id;
  doc["orderId"] = o.order_id;
  doc["buyerLoginId"] = o.buyer_login_id;
  doc["sellerLoginId"] = o.seller_login_id;
  doc["status"] = o.status;
  doc["currency"] = o.currency;
  doc["createOrderTime"] = format_iso_utc(o.created_ms);
  json items = json::array();
  double total = 0;
  for (size_t i = 0; i < o.items.size(); ++i) {
    items.push_back(item_json(o.order_id, i, o.items[i]));
    // The total adds the already-rounded item amounts and rounds again, so it equals the sum of
    // the amounts shown per item.
    total += items.back()["itemAmount"].get<double>();
  }
  doc["items"] = std::move(items);
  doc["productCount"] = int64_t(o.items.size());
  // Only platform fields are written; fields such as `id` and `boundLines` on an existing document
  // are left as they are.
  doc["totalAmount"] = round_money(total);
}

// The stored order back in the platform's terms (what track and refund calls take).
outside::AlibabaOrder order_of(const json& doc) {
  // The inverse of `fill_order`; a missing field becomes empty, 0 or 0.0, and an unreadable time
  // becomes 0.
  outside::AlibabaOrder o;
  o.order_id = text_of(doc, "orderId");
  o.buyer_login_id = text_of(doc, "buyerLoginId");
  o.seller_login_id = text_of(doc, "sellerLoginId");
  o.status = text_of(doc, "status");
  o.currency = text_of(doc, "currency");
  o.created_ms = parse_iso(text_of(doc, "createOrderTime")).value_or(0);
  for (const auto& it : doc.value("items", json::array()))
    o.items.push_back({text_of(it, "offerId"), text_of(it, "name"), text_of(it, "specInfo"), it.value("quantity", int64_t(0)),
                       it.value("price", 0.0)});
  return o;
}

json sync_orders(App& app, Scope& s, json& cred, int64_t since_ms) {
  // Tokens are made usable first, which may refresh and save the credential, before any orders are
  // read.
  auto tokens = usable_tokens(app, s, cred);
  const std::string cred_id = cred["id"];
  auto& e = app.engine();
  std::map<std::string, json> known;
  // Existing orders of this credential are indexed by platform order number, to decide insert or
  // update.
  for (auto& d : docs_where(s.conn, orders(app), s.ent, "credentialId", cred_id)) {
    std::string no = text_of(d, "orderId");
    known.emplace(std::move(no), std::move(d));
  }
  auto platform = platform_of(app, s.conn, s.ent, cred);
  std::vector<outside::AlibabaOrder> fetched;
  try {
    // A failed fetch ends the request with 502 before any order is written.
    fetched = platform->orders(tokens, since_ms, s.now);
  } catch (const std::exception& e) {
    fail(502, std::string("1688 订单拉取失败: ") + e.what());
  }
  int64_t inserted = 0, updated = 0;
  for (const auto& o : fetched) {
    auto it = known.find(o.order_id);
    if (it == known.end()) {
      json doc = json::object();
      fill_order(doc, cred_id, o);
      // A new order goes into `known` too, so a number the platform returns twice is updated
      // rather than inserted twice.
      known.emplace(o.order_id, e.insert(s, orders(app), std::move(doc)));
      ++inserted;
      continue;
    }
    json before = it->second;
    fill_order(it->second, cred_id, o);
    // Unchanged orders are not saved, so `updated` counts only real changes.
    if (it->second != before) {
      e.save(s, orders(app), it->second);
      ++updated;
    }
  }
  cred["lastSyncedAt"] = format_iso_utc(s.now);
  e.save(s, credentials(app), cred);
  // Statements are derived with the same platform and tokens, after the orders and the sync time
  // are saved.
  derive_statements(app, s, cred, *platform, tokens);
  return {{"mode", text_of(cred, "mode")},
          {"totalFetched", int64_t(fetched.size())},
          {"inserted", inserted},
          {"updated", updated},
          {"lastSyncedAt", cred["lastSyncedAt"]}};
}

// ---- the line binding ----------------------------------------------------------------------

struct LineRef {
  // `line` points into `order`'s own items. Edits through it change `order`, and `save_line`
  // writes the whole purchase order back.
  json order;
  json* line = nullptr;
};

LineRef line_ref(App& app, store::Connection& conn, const std::string& ent, const std::string& line_id) {
  LineRef r;
  auto order = purchase_orders::order_of_line(app, conn, ent, line_id);
  if (!order) fail(404, "采购明细不存在: " + line_id);
  r.order = std::move(*order);
  // The loop doesn't stop at the first match, so if two items shared an id the last one would be
  // used.
  for (auto& l : r.order["items"])
    if (l.value("id", "") == line_id) r.line = &l;
  if (!r.line) fail(404, "采购明细不存在: " + line_id);
  return r;
}

json binding_reply(const json& line) {
  json out = json::object();
  for (const char* k : kBindingFields)
    if (line.contains(k) && !line[k].is_null()) out[k] = line[k];
  return out;
}

// A line counts as bound by its order number alone, whether or not it links to a synced order.
bool bound(const json& line) { return !text_of(line, "alibabaOrderid").empty(); }

// The synced order a bound line links to; 409 for an unbound line or a number kept by hand.
json linked_order(App& app, store::Connection& conn, const std::string& ent, const json& line, const char* what) {
  if (!bound(line)) fail(409, std::string("该明细行未绑定 1688 订单，不能") + what);
  std::string ref = text_of(line, "alibabaOrderRef");
  auto order = ref.empty() ? std::nullopt : app.engine().load(conn, orders(app), ent, ref);
  if (!order)
    fail(409, "1688 订单号 " + text_of(line, "alibabaOrderid") + " 是手工填写的单号（未同步到本系统），不能" + what +
                  "；请先同步该订单所在的 1688 账号再绑定");
  return *order;
}

void save_line(App& app, Scope& s, LineRef& r) { app.engine().save(s, app.engine().def("purchase-order"), r.order); }

// One entry of the line's record (the purchase order's history).
void note(App& app, Scope& s, const LineRef& r, const std::string& line_id, const char* action, json before, json after,
          const std::string& comment = "") {
  // The entry ties the action to the purchase order and line, with `before`/`after` giving the
  // number or refund details.
  json rec = {{"poId", r.order["id"]},      {"poItemId", line_id},         {"changeKind", "line"},
              {"action", action},           {"beforeValue", std::move(before)}, {"afterValue", std::move(after)}};
  if (!comment.empty()) rec["comment"] = comment;
  purchase_orders::add_history(app, s, std::move(rec));
}

// A synced order keeps the purchase lines bound to it (the import refuses orders already bound).
void mark_bound(App& app, Scope& s, json& order, const std::string& line_id, bool bound_now) {
  // The line id is removed first and added back only when binding. Repeated binds leave one entry,
  // and an unbind removes every copy.
  json lines = json::array();
  for (const auto& l : order.value("boundLines", json::array()))
    if (l != line_id) lines.push_back(l);
  if (bound_now) lines.push_back(line_id);
  order["boundLines"] = lines;
  app.engine().save(s, orders(app), order);
}

json bind_line(App& app, Ctx& ctx, const std::string& line_id) {
  const json& body = ctx.object_body();
  Scope s = engine::write_scope(ctx);
  auto r = line_ref(app, s.conn, s.ent, line_id);
  std::string number;
  // The number may come as text (trimmed) or as an integer, e.g. 123456 becomes "123456". Null
  // counts as missing, and any other type is refused.
  if (auto it = body.find("alibabaOrderId"); it != body.end()) {
    if (it->is_string()) number = trim(it->get<std::string>());
    else if (it->is_number_integer()) number = std::to_string(it->get<int64_t>());
    else if (!it->is_null()) fail(400, "alibabaOrderId 应为文本");
  }
  if (number.empty()) fail(400, "请填写 1688 订单号");
  if (utf8_length(number) > kMaxOrderNo) fail(400, "1688 订单号不能超过 64 个字符");
  std::string cred_id = text_of(body, "credentialId");
  // A given credential must be active (400 otherwise). It also limits the synced order search
  // below to that credential's orders.
  if (!cred_id.empty()) active_credential(app, s.conn, s.ent, cred_id, 400);
  // A line must be unbound before it takes another number, so `boundLines` on the old order is
  // always released through `unbind_line`.
  if (bound(*r.line))
    fail(409, "该明细行已绑定 1688 订单 " + text_of(*r.line, "alibabaOrderid") + "，请先解绑");

  std::optional<json> synced;
  // The first synced order with this number wins. Without a match the number is kept as a
  // hand-entered one, with no credential or ref.
  for (auto& o : docs_where(s.conn, orders(app), s.ent, "orderId", number)) {
    if (!cred_id.empty() && text_of(o, "credentialId") != cred_id) continue;
    synced = std::move(o);
    break;
  }
  json& line = *r.line;
  line["alibabaOrderid"] = number;
  // Logistics captured for a previous binding is cleared so it can't be shown against the new
  // order.
  line.erase("logisticsRefreshTime");
  line.erase("logisticsStatus");
  if (synced) {
    line["alibabaAuth"] = text_of(*synced, "credentialId");
    line["alibabaOrderRef"] = (*synced)["id"];
    mark_bound(app, s, *synced, line_id, true);
  } else {
    line.erase("alibabaAuth");
    line.erase("alibabaOrderRef");
  }
  save_line(app, s, r);
  note(app, s, r, line_id, "bind_1688", nullptr, number);
  return binding_reply(line);
}

json unbind_line(App& app, Ctx& ctx, const std::string& line_id) {
  Scope s = engine::write_scope(ctx);
  auto r = line_ref(app, s.conn, s.ent, line_id);
  // Unbinding an unbound line is a no-op that returns an empty object and writes nothing.
  if (!bound(*r.line)) return json::object();
  std::string was = text_of(*r.line, "alibabaOrderid");
  if (std::string ref = text_of(*r.line, "alibabaOrderRef"); !ref.empty())
    if (auto synced = app.engine().load(s.conn, orders(app), s.ent, ref)) mark_bound(app, s, *synced, line_id, false);
  for (const char* k : kBindingFields) r.line->erase(k);
  r.line->erase("alibabaOrderRef");
  save_line(app, s, r);
  note(app, s, r, line_id, "unbind_1688", was, nullptr);
  return json::object();
}

json capture_logistics(App& app, Ctx& ctx, const std::string& line_id) {
  Scope s = engine::write_scope(ctx);
  auto r = line_ref(app, s.conn, s.ent, line_id);
  // Only lines linked to a synced order can be tracked, and that order's credential must still be
  // active (409).
  json order = linked_order(app, s.conn, s.ent, *r.line, "抓取物流");
  json cred = active_credential(app, s.conn, s.ent, text_of(order, "credentialId"), 409);
  auto tokens = usable_tokens(app, s, cred);
  std::vector<outside::AlibabaTrackEvent> events;
  try {
    events = platform_of(app, s.conn, s.ent, cred)->track(tokens, order_of(order), s.now);
  } catch (const std::exception& e) {
    fail(502, std::string("1688 物流查询失败: ") + e.what());
  }
  json list = json::array();
  for (const auto& ev : events) list.push_back({{"acceptTime", ev.accept_time}, {"remark", ev.remark}});
  (*r.line)["logisticsRefreshTime"] = format_iso_utc(s.now);
  // Truthy once captured: the order's state at capture ("shipped" words would hide the platform's).
  (*r.line)["logisticsStatus"] = events.empty() ? "no_track" : "tracked";
  save_line(app, s, r);
  return {{"events", list}, {"orderStatus", text_of(order, "status")}};
}

json request_refund(App& app, Ctx& ctx, const std::string& line_id) {
  const json& body = ctx.object_body();
  Scope s = engine::write_scope(ctx);
  auto r = line_ref(app, s.conn, s.ent, line_id);
  json order = linked_order(app, s.conn, s.ent, *r.line, "发起退款");
  auto amount_it = body.find("amount");
  double amount = 0;
  // The amount may be a number or a string that is entirely numeric after trimming. "12.5" gives
  // 12.5; "12.5元" or unparsable text becomes 0 and is refused below.
  if (amount_it != body.end() && amount_it->is_number()) amount = amount_it->get<double>();
  else if (amount_it != body.end() && amount_it->is_string()) {
    try {
      size_t used = 0;
      std::string text = trim(amount_it->get<std::string>());
      amount = std::stod(text, &used);
      if (used != text.size()) amount = 0;
    } catch (const std::exception&) {
      amount = 0;
    }
  }
  // `!(amount > 0)` also refuses NaN, and `isfinite` refuses infinities.
  if (!std::isfinite(amount) || !(amount > 0)) fail(400, "退款金额须大于 0");
  const double total = order.value("totalAmount", 0.0);
  // The check compares the rounded amount. With a total of 37.5, an amount of 37.504 rounds to
  // 37.5 and passes, while 37.51 fails.
  if (round_money(amount) > total) {
    char shown[32];
    std::snprintf(shown, sizeof shown, "%.2f", total);
    fail(400, std::string("退款金额不能超过 1688 订单金额 ") + shown);
  }
  std::string reason = text_of(body, "reason");
  // A reason is optional; when given it must be one of the codes in `kRefundReasons`.
  if (!reason.empty() &&
      std::none_of(kRefundReasons.begin(), kRefundReasons.end(), [&](const auto& rr) { return rr.first == reason; }))
    fail(400, "未知的退款原因: " + reason);
  json cred = active_credential(app, s.conn, s.ent, text_of(order, "credentialId"), 409);
  auto tokens = usable_tokens(app, s, cred);
  outside::AlibabaRefund refund;
  try {
    // The platform refusing the request (`invalid_argument`) gives 409, and an unreachable
    // platform gives 502.
    refund = platform_of(app, s.conn, s.ent, cred)->refund(tokens, order_of(order), round_money(amount), reason, s.now);
  } catch (const std::invalid_argument& e) {
    fail(409, std::string("1688 拒绝了退款申请: ") + e.what());
  } catch (const std::runtime_error& e) {
    fail(502, std::string("1688 开放平台暂时无法访问: ") + e.what());
  }
  // Nothing is written to the line; the refund exists only as this history entry and the
  // platform's own record.
  note(app, s, r, line_id, "refund_1688", nullptr, {{"refundId", refund.refund_id}, {"amount", round_money(amount)}}, reason);
  return {{"refundId", refund.refund_id}, {"status", refund.status}, {"amount", round_money(amount)}};
}

json set_pay_date(App& app, Ctx& ctx, const std::string& line_id) {
  const json& body = ctx.object_body();
  Scope s = engine::write_scope(ctx);
  auto r = line_ref(app, s.conn, s.ent, line_id);
  // Unlike tracking and refunds, a hand-entered number is enough to record a pay date.
  if (!bound(*r.line)) fail(409, "该明细行未绑定 1688 订单，不能回填结算付款日");
  std::string day = text_of(body, "payDate");
  // Only a valid YYYY-MM-DD date is stored.
  if (!is_valid_date(day)) fail(400, "payDate 应为有效日期 YYYY-MM-DD");
  (*r.line)["paydate"] = day;
  save_line(app, s, r);
  return binding_reply(*r.line);
}

// ---- the sandbox's grant pages ---------------------------------------------------------------

std::string page(const std::string& title, const std::string& inner) {
  // Only `title` is escaped here; callers must escape anything they put into `inner`.
  return "<!doctype html><html lang=zh-CN><meta charset=utf-8><meta name=viewport content=\"width=device-width\">"
         "<title>" + html_escape(title) + "</title><style>body{font:15px system-ui,sans-serif;max-width:32rem;margin:3rem auto;"
         "padding:0 1rem;color:#1f2937}h1{font-size:1.3rem}.tag{display:inline-block;background:#fef3c7;color:#92400e;"
         "border-radius:4px;padding:0 6px;font-size:12px}label{display:block;margin:.5rem 0}button{margin-top:1rem;"
         "padding:.5rem 1.2rem}code{font-size:1.2rem;background:#f3f4f6;padding:.3rem .6rem;user-select:all}</style>"
         "<h1>" + html_escape(title) + " <span class=tag>沙箱数据</span></h1>" + inner + "</html>";
}

Response html_page(std::string body, int status = 200) {
  auto res = Response::html(std::move(body), status);
  // Scripts are disallowed, only inline styles load, and forms post only back to this origin.
  res.headers.emplace_back("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'");
  // The page can't be framed, cached or leak its query (which holds state or code) as a referrer.
  res.headers.emplace_back("X-Frame-Options", "DENY");
  res.headers.emplace_back("Cache-Control", "no-store");
  res.headers.emplace_back("Referrer-Policy", "no-referrer");
  return res;
}

}  // namespace alibaba

void register_alibaba(App& app) {
  using namespace engine;
  using namespace alibaba;
  App* a = &app;
  // Builds a `before_save` hook that always fails with 409 and the given message.
  auto refuse_direct = [](const char* what) {
    return [what](Scope&, json&, const json*) { fail(409, what); };
  };

  ResourceDef cred("alibaba-credential", "/supply/alibaba/credentials", "1688 凭证");
  cred.scope_area("alibaba")
      .writes_need("act")
      .field("accountId", FieldType::kText, kFilter)
      .field("accountName")
      .field("mode")
      .field("status", FieldType::kText, kFilter)
      .field("tokenExpiresAt", FieldType::kTimestamp)
      .field("lastSyncedAt", FieldType::kTimestamp)
      .before_save(refuse_direct("1688 凭证由授权产生，不能直接修改"))
      .decorate([](Ctx&, json& doc) { doc = credential_reply(doc); })
      .route("GET", "", "read", [a](Ctx& ctx) {
        json out = json::array();
        // The list shows only active credentials; revoked ones are left out.
        for (const auto& d : docs_where(ctx.conn(), credentials(*a), ctx.ent(), "status", "active")) out.push_back(credential_reply(d));
        return Response::json_body(out);
      })
      // Revoking forgets the tokens and lists the account no more; its orders and bindings stay.
      .route("DELETE", "/:id", "act", [a](Ctx& ctx) {
        Scope s = engine::write_scope(ctx);
        // Revoking goes through `active_credential`, so revoking an already revoked or unknown id
        // fails.
        json c = active_credential(*a, s.conn, s.ent, ctx.param("id"));
        c.erase("accessToken");
        c.erase("refreshToken");
        c["status"] = "revoked";
        a->engine().save(s, credentials(*a), c);
        return Response::no_content();
      })
      .route("POST", "/:id/sync", "act", [a](Ctx& ctx) {
        Scope s = engine::write_scope(ctx);
        json c = active_credential(*a, s.conn, s.ent, ctx.param("id"));
        // Without `since` the window is the last 90 days.
        int64_t since = s.now - kDefaultWindowMs;
        if (auto q = ctx.req.query_value("since"); q && !trim(*q).empty()) {
          std::string text = trim(*q);
          // A bare date is read as midnight UTC of that day; anything else must be an ISO time.
          // Future times and windows over 366 days are refused.
          auto at = is_valid_date(text) ? parse_iso(text + "T00:00:00Z") : parse_iso(text);
          if (!at) fail(400, "since 应为日期 YYYY-MM-DD 或 ISO 时间");
          if (*at > s.now) fail(400, "since 不能晚于现在");
          if (s.now - *at > kLongestWindowMs) fail(400, "一次最多同步一年内的订单");
          since = *at;
        }
        return Response::json_body(sync_orders(*a, s, c, since));
      });
  app.engine().add(std::move(cred));

  ResourceDef ord("alibaba-order", "/supply/alibaba/orders", "1688 订单");
  ord.scope_area("alibaba")
      .writes_need("act")
      .field("credentialId", FieldType::kText, kFilter)
      .field("orderId", FieldType::kText, kFilter | kSearch)
      .field("status", FieldType::kText, kFilter)
      .field("createOrderTime", FieldType::kTimestamp, kSort)
      .field("items", FieldType::kJson)
      .before_save(refuse_direct("1688 订单由同步写入，不能直接修改"))
      .before_delete([](Scope&, const json&) { fail(409, "1688 订单由同步写入，不能直接删除"); })
      .route("GET", "", "read", [a](Ctx& ctx) {
        std::string cred_id = trim(ctx.req.query_value("credentialId").value_or(""));
        // Orders are sorted by their `createOrderTime` text, newest first. The item lists are
        // dropped from the list reply.
        auto docs = cred_id.empty() ? all_docs(ctx.conn(), orders(*a), ctx.ent())
                                    : docs_where(ctx.conn(), orders(*a), ctx.ent(), "credentialId", cred_id);
        std::sort(docs.begin(), docs.end(), [](const json& x, const json& y) {
          return text_of(x, "createOrderTime") > text_of(y, "createOrderTime");
        });
        json out = json::array();
        for (auto& d : docs) {
          d.erase("items");
          out.push_back(std::move(d));
        }
        return Response::json_body(out);
      });
  app.engine().add(std::move(ord));

  // One per enterprise (its id is the enterprise's): the platform application's key, secret and
  // redirect address, used by the live provider. The secret is write-only.
  ResourceDef cfg("alibaba-app-config", "/supply/alibaba/app-config-records", "1688 应用设置");
  cfg.scope_area("alibaba")
      .writes_need("act")
      .field("appKey")
      .field("redirectUri")
      .before_save(refuse_direct("请通过 /supply/alibaba/app-config 保存"))
      .before_delete([](Scope&, const json&) { fail(409, "1688 应用设置不能删除"); })
      .decorate([a](Ctx& ctx, json& doc) {
        // `mode` reports which provider `platform_for` would choose now: "live" only with outside
        // calls enabled and complete settings.
        std::string mode = platform_for(*a, ctx.conn(), ctx.ent())->mode();
        // The stored document is replaced by this view, so the sealed secret shows only as
        // `hasAppSecret`.
        doc = {{"appKey", text_of(doc, "appKey")},
               {"redirectUri", text_of(doc, "redirectUri")},
               {"hasAppSecret", !opened(*a, doc, "appSecret").empty()},
               {"outsideCalls", a->config().outside_calls},
               {"mode", mode}};
      });
  app.engine().add(std::move(cfg));

  auto& r = app.router();
  const auto read = perm::scope("alibaba", "read"), act = perm::scope("alibaba", "act");

  r.add("GET", "/supply/alibaba/app-config", Access::kUser, {read, "查看 1688 应用设置"}, [a](Ctx& ctx) {
    // Without a stored record, a placeholder carrying the enterprise id is decorated, so the reply
    // shows empty settings.
    auto doc = a->engine().load(ctx.conn(), app_configs(*a), ctx.ent(), ctx.ent()).value_or(json{{"id", ctx.ent()}});
    app_configs(*a).decorator(ctx, doc);
    return Response::json_body(doc);
  });
  r.add("PUT", "/supply/alibaba/app-config", Access::kUser, {act, "保存 1688 应用设置"}, [a](Ctx& ctx) {
    const json& body = ctx.object_body();
    for (const char* k : {"appKey", "appSecret", "redirectUri"})
      if (body.contains(k) && !body[k].is_null() && !body[k].is_string()) fail(400, std::string(k) + " 应为文本");
    std::string redirect = text_of(body, "redirectUri");
    if (!redirect.empty() && redirect.rfind("https://", 0) != 0 && redirect.rfind("http://", 0) != 0)
      fail(400, "redirectUri 应为 http(s) 地址");
    if (text_of(body, "appKey").size() > 200 || text_of(body, "appSecret").size() > 500 || redirect.size() > 2000)
      fail(400, "1688 应用设置过长");
    Scope s = engine::write_scope(ctx);
    auto& e = a->engine();
    auto before = e.load(s.conn, app_configs(*a), s.ent, s.ent);
    json doc = before.value_or(json{{"id", s.ent}});
    // A key present in the body overwrites the stored value; an absent key keeps it.
    for (const char* k : {"appKey", "redirectUri"})
      if (body.contains(k)) doc[k] = text_of(body, k);
    // An empty secret keeps the stored one.
    if (std::string secret = text_of(body, "appSecret"); !secret.empty()) doc["appSecret"] = a->seal_secret(secret);
    // The first save inserts the record under the enterprise's id; later saves update it.
    if (before) e.save(s, app_configs(*a), doc);
    else doc = e.insert(s, app_configs(*a), doc);
    app_configs(*a).decorator(ctx, doc);
    return Response::json_body(doc);
  });

  // ---- OAuth ----
  r.add("POST", "/supply/alibaba/oauth/initiate", Access::kUser, {act, "授权 1688 账号"}, [a](Ctx& ctx) {
    if (!ctx.body().is_object()) fail(400, "请求体应为对象");
    Scope s = engine::write_scope(ctx);
    // The state is issued for this enterprise and user and is checked again in the callback
    // through `take`.
    std::string state = store::oauth::issue_state(s.conn, kProvider, s.ent, s.user, s.now);
    json out = {{"state", state}, {"expiresAt", format_iso_utc(s.now + store::oauth::kStateTtlMs)}};
    // With live settings the browser is sent to the platform's consent page; otherwise it goes to
    // the sandbox page below, with the state URL-encoded.
    if (auto live = live_app(*a, s.conn, s.ent)) {
      out["mode"] = "live";
      out["url"] = outside::alibaba_consent_url(*live, state);
    } else {
      out["mode"] = "mock";
      out["url"] = ctx.base_url() + "/api/v1/supply/alibaba/oauth/sandbox?state=" + url_encode(state);
    }
    return Response::json_body(out);
  });

  r.add("POST", "/supply/alibaba/oauth/callback", Access::kUser, {act, "完成 1688 授权"}, [a](Ctx& ctx) {
    const json& body = ctx.object_body();
    std::string code = text_of(body, "code"), state = text_of(body, "state");
    if (code.empty()) fail(400, "请输入授权 code");
    if (code.size() > 512 || state.size() > 512) fail(400, "授权 code 或 state 过长");
    Scope s = engine::write_scope(ctx);
    auto platform = platform_for(*a, s.conn, s.ent);
    const bool sandbox = platform->mode() == "mock";
    // The state must match this enterprise, user and code before any token exchange. `take` also
    // gives the account the code was granted for.
    auto taken = store::oauth::take(s.conn, kProvider, state, code, s.ent, s.user, sandbox, s.now);
    if (!taken.ok) fail(400, taken.why);
    outside::AlibabaTokens t;
    try {
      t = platform->exchange(code, taken.account_id, s.now);
    } catch (const std::invalid_argument& e) {
      fail(400, std::string("授权 code 换取令牌失败: ") + e.what());
    } catch (const std::runtime_error& e) {
      fail(502, std::string("1688 开放平台暂时无法访问: ") + e.what());
    }
    auto& e = a->engine();
    // Authorising an account again renews its credential (same id), revoked or not.
    auto same = docs_where(s.conn, credentials(*a), s.ent, "accountId", t.account.id);
    // The first existing credential with this account id is reused and made active again. It gets
    // the new tokens and the current mode.
    json doc = same.empty() ? json::object() : same.front();
    doc["accountId"] = t.account.id;
    doc["accountName"] = t.account.name;
    doc["mode"] = platform->mode();
    doc["status"] = "active";
    store_tokens(*a, doc, t);
    if (same.empty()) doc = e.insert(s, credentials(*a), doc);
    else e.save(s, credentials(*a), doc);
    json out = credential_reply(doc);
    out["mode"] = doc["mode"];
    return Response::json_body(out);
  });

  // The sandbox's stand-in for the platform's consent page: public (a browser window opens it),
  // it lists the sandbox accounts, and granting issues a code bound to the state.
  r.add("GET", "/supply/alibaba/oauth/sandbox", Access::kPublic, [a](Ctx& ctx) {
    // These pages answer only while the app's shared provider is the sandbox; otherwise they give
    // a 404 page.
    if (a->alibaba().mode() != "mock") return html_page(page("1688 授权", "<p>沙箱授权页未启用。</p>"), 404);
    std::string state = ctx.req.query_value("state").value_or("");
    // Only a state that is still pending gets the account choice.
    if (!store::oauth::pending(ctx.conn(), kProvider, state, ctx.now_ms()))
      return html_page(page("1688 授权", "<p>授权请求无效或已过期，请回到应用重新点击「授权 1688」。</p>"), 400);
    std::string radios;
    bool first = true;
    for (const auto& acc : a->alibaba().sandbox_accounts()) {
      // Account ids and names are escaped. The first account is preselected, so submitting without
      // a choice still grants one.
      radios += "<label><input type=radio name=account value=\"" + html_escape(acc.id) + "\"" + (first ? " checked" : "") +
                "> " + html_escape(acc.name) + " (" + html_escape(acc.id) + ")</label>";
      first = false;
    }
    return html_page(page("1688 授权",
                          "<p>选择要授权给 Corvex Supply 的 1688 买家账号：</p><form method=post>"
                          "<input type=hidden name=state value=\"" + html_escape(state) + "\">" + radios +
                          "<button type=submit>同意授权</button></form>"));
  });
  r.add("POST", "/supply/alibaba/oauth/sandbox", Access::kPublic, [a](Ctx& ctx) {
    if (a->alibaba().mode() != "mock") return html_page(page("1688 授权", "<p>沙箱授权页未启用。</p>"), 404);
    std::string state = ctx.req.query_value("state").value_or("");
    std::string account = ctx.req.query_value("account").value_or("");
    auto accounts = a->alibaba().sandbox_accounts();
    // An empty choice falls back to the first sandbox account; an id not in the sandbox is
    // refused.
    if (account.empty() && !accounts.empty()) account = accounts.front().id;
    if (std::none_of(accounts.begin(), accounts.end(), [&](const outside::AlibabaAccount& x) { return x.id == account; }))
      return html_page(page("1688 授权", "<p>沙箱中没有这个账号。</p>"), 400);
    ctx.tx();
    // The code is bound to the state. A state that is unknown or expired gives no code, and the
    // page below is shown.
    auto code = store::oauth::issue_code(ctx.conn(), kProvider, state, account, ctx.now_ms());
    if (!code) return html_page(page("1688 授权", "<p>授权请求无效或已过期，请回到应用重新点击「授权 1688」。</p>"), 400);
    auto res = Response::redirect(ctx.base_url() + "/api/v1/supply/alibaba/oauth/sandbox/done?code=" + url_encode(*code) +
                                  "&state=" + url_encode(state));
    // 303 makes the browser load the done page with GET, so reloading it doesn't post again.
    res.status = 303;
    res.headers.emplace_back("Cache-Control", "no-store");
    return res;
  });
  r.add("GET", "/supply/alibaba/oauth/sandbox/done", Access::kPublic, [](Ctx& ctx) {
    std::string code = ctx.req.query_value("code").value_or("");
    // Only a hex code of at most 64 characters is shown, and it is escaped as well.
    if (code.empty() || code.size() > 64 || !is_hex(code))
      return html_page(page("1688 授权", "<p>缺少授权 code。</p>"), 400);
    return html_page(page("1688 授权完成", "<p>授权成功。请复制下面的授权 code，回到应用粘贴到「授权 code」中提交：</p>"
                                           "<p><code data-testid=code>" + html_escape(code) + "</code></p>"));
  });

  // ---- the line binding ----
  const auto entry = std::string("/supply/alibaba/entry/:lineId");
  r.add("GET", entry + "/alibaba", Access::kUser, {read, "查看 1688 绑定"}, [a](Ctx& ctx) {
    // Reading a binding answers 404 for an unknown line, like the write routes.
    auto ref = line_ref(*a, ctx.conn(), ctx.ent(), ctx.param("lineId"));
    return Response::json_body(binding_reply(*ref.line));
  });
  // Both spellings of the write paths are answered (the purchase drawer's sit under ".../alibaba").
  for (const std::string& base : {entry, entry + "/alibaba"}) {
    r.add("POST", base + "/bind", Access::kUser, {act, "绑定 1688 订单"},
          [a](Ctx& ctx) { return Response::json_body(bind_line(*a, ctx, ctx.param("lineId"))); });
    r.add("DELETE", base + "/bind", Access::kUser, {act, "解绑 1688 订单"},
          [a](Ctx& ctx) { return Response::json_body(unbind_line(*a, ctx, ctx.param("lineId"))); });
    r.add("POST", base + "/logistics", Access::kUser, {act, "抓取 1688 物流"},
          [a](Ctx& ctx) { return Response::json_body(capture_logistics(*a, ctx, ctx.param("lineId"))); });
    r.add("POST", base + "/refund", Access::kUser, {act, "发起 1688 退款"},
          [a](Ctx& ctx) { return Response::json_body(request_refund(*a, ctx, ctx.param("lineId"))); });
    r.add("POST", base + "/settlement/pay-date", Access::kUser, {act, "回填结算付款日"},
          [a](Ctx& ctx) { return Response::json_body(set_pay_date(*a, ctx, ctx.param("lineId"))); });
  }
  r.add("GET", "/supply/alibaba/refund-reasons", Access::kUser, {read, "查看 1688 退款原因"}, [](Ctx&) {
    json out = json::array();
    // Codes and labels come from `kRefundReasons`, the same list `request_refund` checks against.
    for (const auto& [code, label] : kRefundReasons) out.push_back({{"code", code}, {"label", label}});
    return Response::json_body(out);
  });
  register_books(app);
  register_purchasing(app);
}

}  // namespace corvex::resources
