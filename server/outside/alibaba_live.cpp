#include "outside/alibaba_live.hpp"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "common/clock.hpp"
#include "common/text.hpp"

namespace corvex::outside {

using nlohmann::json;

namespace {

constexpr int64_t kChinaMs = 8LL * 3600 * 1000;
constexpr int kPageSize = 50;
constexpr int kMaxPages = 100;  // 5 000 orders per sync at most

std::string form_encode(const FormParams& params) {
  std::string out;
  for (const auto& [k, v] : params) out += (out.empty() ? "" : "&") + url_encode(k) + "=" + url_encode(v);
  return out;
}

std::string text(const json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return "";
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number_integer()) return std::to_string(it->get<int64_t>());
  if (it->is_number()) return it->dump();
  return "";
}

double number(const json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end()) return 0;
  if (it->is_number()) return it->get<double>();
  if (it->is_string()) {
    try {
      return std::stod(it->get<std::string>());
    } catch (const std::exception&) {
      return 0;
    }
  }
  return 0;
}

class LiveAlibaba : public AlibabaProvider {
 public:
  LiveAlibaba(AlibabaApp app, AlibabaHttp http) : app_(std::move(app)), http_(std::move(http)) {}

  std::string mode() const override { return "live"; }
  std::vector<AlibabaAccount> sandbox_accounts() const override { return {}; }

  AlibabaTokens exchange(const std::string& code, const std::string&, int64_t now_ms) override {
    json r = post(std::string(kAlibabaGateway) + "http/1/system.oauth2/getToken/" + app_.app_key,
                  {{"grant_type", "authorization_code"},
                   {"need_refresh_token", "true"},
                   {"client_id", app_.app_key},
                   {"client_secret", app_.app_secret},
                   {"redirect_uri", app_.redirect_uri},
                   {"code", code}});
    return tokens_from(r, "", now_ms);
  }

  AlibabaTokens refresh(const AlibabaTokens& tokens, int64_t now_ms) override {
    json r = post(std::string(kAlibabaGateway) + "param2/1/system.oauth2/getToken/" + app_.app_key,
                  {{"grant_type", "refresh_token"},
                   {"client_id", app_.app_key},
                   {"client_secret", app_.app_secret},
                   {"refresh_token", tokens.refresh_token}});
    AlibabaTokens t = tokens_from(r, tokens.refresh_token, now_ms);
    // A refresh names the member at most: what it leaves out stays as the grant named it.
    if (t.account.id.empty()) t.account.id = tokens.account.id;
    if (t.account.name.empty()) t.account.name = tokens.account.name;
    return t;
  }

  std::vector<AlibabaOrder> orders(const AlibabaTokens& tokens, int64_t since_ms, int64_t now_ms) override {
    std::vector<AlibabaOrder> out;
    for (int page = 1; page <= kMaxPages; ++page) {
      json r = call(tokens, "com.alibaba.trade", "alibaba.trade.getBuyerOrderList",
                    {{"createStartTime", alibaba_time(since_ms)},
                     {"createEndTime", alibaba_time(now_ms)},
                     {"page", std::to_string(page)},
                     {"pageSize", std::to_string(kPageSize)},
                     {"needBuyerAddressAndPhone", "false"},
                     {"needMemoInfo", "false"}});
      const json& list = r.contains("result") && r["result"].is_array() ? r["result"] : json::array();
      for (const auto& o : list) out.push_back(order_from(o));
      const int64_t total = int64_t(number(r, "totalRecord"));
      if (list.size() < size_t(kPageSize) || int64_t(out.size()) >= total) break;
    }
    return out;
  }

  std::vector<AlibabaTrackEvent> track(const AlibabaTokens& tokens, const AlibabaOrder& order, int64_t) override {
    json r = call(tokens, "com.alibaba.logistics", "alibaba.trade.getLogisticsTraceInfo.buyerView",
                  {{"orderId", order.order_id}, {"webSite", "1688"}});
    std::vector<AlibabaTrackEvent> out;
    for (const auto& trace : r.value("logisticsTrace", json::array()))
      for (const auto& step : trace.value("logisticsSteps", json::array()))
        out.push_back({text(step, "acceptTime"), text(step, "remark")});
    return out;
  }

  // The platform reports a payment with its order (pay time and amount); one record per paid order.
  std::vector<AlibabaPayment> payments(const AlibabaTokens&, const std::vector<AlibabaOrder>& orders, int64_t) override {
    std::vector<AlibabaPayment> out;
    for (const auto& o : orders) {
      if (o.status == "waitbuyerpay" || o.status == "cancel") continue;
      AlibabaPayment p;
      p.payment_id = "P" + o.order_id;
      p.order_id = o.order_id;
      p.amount = o.total();
      p.currency = o.currency;
      p.pay_channel = "1688";
      p.paid_ms = o.created_ms;
      p.status = o.status == "terminated" ? "refunded" : "success";
      out.push_back(std::move(p));
    }
    return out;
  }

  AlibabaRefund refund(const AlibabaTokens& tokens, const AlibabaOrder& order, double amount, const std::string& reason,
                       int64_t) override {
    json r = call(tokens, "com.alibaba.trade", "alibaba.trade.createRefund",
                  {{"orderId", order.order_id},
                   {"disputeRequest", "refund"},
                   {"applyPayment", std::to_string(std::llround(amount * 100))},
                   {"applyCarriage", "0"},
                   {"description", reason.empty() ? "申请退款" : reason}});
    const json& inner = r.contains("result") && r["result"].is_object() ? r["result"] : r;
    if (inner.contains("success") && inner["success"].is_boolean() && !inner["success"].get<bool>())
      throw std::invalid_argument(text(inner, "message").empty() ? "1688 拒绝了退款申请" : text(inner, "message"));
    const json& made = inner.contains("result") && inner["result"].is_object() ? inner["result"] : inner;
    return {text(made, "refundId"), "waitselleragree"};
  }

  // The platform offers no settled-month report: statements of live accounts are paid by hand.
  std::vector<std::string> settled_months(const AlibabaTokens&, int64_t) override { return {}; }

 private:
  json post(const std::string& url, const FormParams& params) {
    auto reply = http_(url, form_encode(params));
    if (!reply) throw std::runtime_error("1688 开放平台无响应");
    json body = json::parse(reply->second, nullptr, false);
    if (body.is_discarded() || !body.is_object())
      throw std::runtime_error("1688 开放平台回复无法解析 (HTTP " + std::to_string(reply->first) + ")");
    // Failures come as {error, error_description} (OAuth) or {error_code, error_message} (API).
    std::string err = text(body, "error_message");
    if (err.empty()) err = text(body, "error_description");
    if (err.empty() && reply->first >= 400) err = text(body, "error");
    if (!err.empty() || reply->first >= 400)
      throw std::invalid_argument(err.empty() ? "HTTP " + std::to_string(reply->first) : err);
    return body;
  }

  json call(const AlibabaTokens& tokens, const std::string& ns, const std::string& name, FormParams params) {
    const std::string path = "param2/1/" + ns + "/" + name + "/" + app_.app_key;
    params.emplace_back("access_token", tokens.access_token);
    params.emplace_back("_aop_timestamp", std::to_string(system_now_ms()));
    params.emplace_back("_aop_signature", alibaba_signature(path, params, app_.app_secret));
    return post(kAlibabaGateway + path, params);
  }

  static AlibabaTokens tokens_from(const json& r, const std::string& old_refresh, int64_t now_ms) {
    AlibabaTokens t;
    t.access_token = text(r, "access_token");
    if (t.access_token.empty()) throw std::invalid_argument("1688 未返回 access_token");
    t.refresh_token = text(r, "refresh_token");
    if (t.refresh_token.empty()) t.refresh_token = old_refresh;
    t.expires_at_ms = now_ms + int64_t(number(r, "expires_in")) * 1000;
    t.account.id = text(r, "memberId");
    if (t.account.id.empty()) t.account.id = text(r, "aliId");
    t.account.name = text(r, "resource_owner");
    return t;
  }

  static AlibabaOrder order_from(const json& o) {
    const json& base = o.value("baseInfo", json::object());
    AlibabaOrder out;
    out.order_id = text(base, "idOfStr");
    if (out.order_id.empty()) out.order_id = text(base, "id");
    out.buyer_login_id = text(base, "buyerLoginId");
    out.seller_login_id = text(base, "sellerLoginId");
    out.status = ascii_lower(text(base, "status"));
    out.created_ms = parse_alibaba_time(text(base, "createTime")).value_or(0);
    for (const auto& it : o.value("productItems", json::array())) {
      AlibabaItem item;
      item.offer_id = text(it, "productID");
      item.name = text(it, "name");
      std::string spec;
      for (const auto& s : it.value("skuInfos", json::array())) spec += (spec.empty() ? "" : " ") + text(s, "name") + ":" + text(s, "value");
      item.spec_info = spec;
      item.quantity = int64_t(number(it, "quantity"));
      item.price = number(it, "price");
      out.items.push_back(std::move(item));
    }
    return out;
  }

  AlibabaApp app_;
  AlibabaHttp http_;
};

}  // namespace

std::string alibaba_signature(const std::string& url_path, const FormParams& params, const std::string& secret) {
  std::vector<std::string> pairs;
  for (const auto& [k, v] : params)
    if (k != "_aop_signature") pairs.push_back(k + v);
  std::sort(pairs.begin(), pairs.end());
  std::string message = url_path;
  for (const auto& p : pairs) message += p;
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  HMAC(EVP_sha1(), secret.data(), int(secret.size()), reinterpret_cast<const unsigned char*>(message.data()), message.size(), mac,
       &len);
  std::string hex = to_hex(std::string(reinterpret_cast<const char*>(mac), len));
  std::transform(hex.begin(), hex.end(), hex.begin(), [](char c) { return char(std::toupper(static_cast<unsigned char>(c))); });
  return hex;
}

std::string alibaba_consent_url(const AlibabaApp& app, const std::string& state) {
  return std::string(kAlibabaConsent) + "?client_id=" + url_encode(app.app_key) + "&site=1688&redirect_uri=" +
         url_encode(app.redirect_uri) + "&state=" + url_encode(state);
}

std::string alibaba_time(int64_t ms) {
  std::string iso = format_iso_utc(ms + kChinaMs);  // 2027-01-15T16:00:00.000Z in China time
  return iso.substr(0, 4) + iso.substr(5, 2) + iso.substr(8, 2) + iso.substr(11, 2) + iso.substr(14, 2) + iso.substr(17, 2) +
         iso.substr(20, 3) + "+0800";
}

std::optional<int64_t> parse_alibaba_time(const std::string& t) {
  if (t.size() < 14 || !std::all_of(t.begin(), t.begin() + 14, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  std::string iso = t.substr(0, 4) + "-" + t.substr(4, 2) + "-" + t.substr(6, 2) + "T" + t.substr(8, 2) + ":" + t.substr(10, 2) + ":" +
                    t.substr(12, 2);
  std::string zone = t.size() >= 22 ? t.substr(17, 5) : "+0800";
  if (zone.size() == 5 && (zone[0] == '+' || zone[0] == '-')) iso += zone.substr(0, 3) + ":" + zone.substr(3, 2);
  else iso += "+08:00";
  auto at = parse_iso(iso);
  if (at && t.size() >= 17) *at += std::stoll(t.substr(14, 3));
  return at;
}

AlibabaHttp alibaba_https() {
  return [](const std::string& url, const std::string& form) -> std::optional<std::pair<int, std::string>> {
    const std::string gateway = "https://gw.open.1688.com";
    if (url.rfind(gateway + "/", 0) != 0) return std::nullopt;
    httplib::Client client(gateway);
    client.set_connection_timeout(5, 0);
    client.set_read_timeout(20, 0);
    client.set_write_timeout(10, 0);
    client.set_follow_location(false);
    auto res = client.Post(url.substr(gateway.size()), form, "application/x-www-form-urlencoded");
    if (!res) return std::nullopt;
    return std::make_pair(res->status, res->body);
  };
}

std::unique_ptr<AlibabaProvider> make_live_alibaba(AlibabaApp app, AlibabaHttp http) {
  return std::make_unique<LiveAlibaba>(std::move(app), std::move(http));
}

}  // namespace corvex::outside
