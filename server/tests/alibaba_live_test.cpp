// The live 1688 provider on fixed examples: the signature, the consent address, the token exchange
// and refresh, the paged order list, the track and the refund, each request checked as sent and each
// reply (and refusal) as read. No call leaves the process: the transport is a table of replies.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>

#include "common/text.hpp"
#include "outside/alibaba_live.hpp"

namespace corvex::outside {
namespace {

using nlohmann::json;

// One request as the provider sent it: the URL and its form body decoded into a map.
struct Sent {
  std::string url;
  std::map<std::string, std::string> form;
};

// Decodes an application/x-www-form-urlencoded body: %XX becomes the byte with that hex value and
// + becomes a space. A pair without = maps its name to an empty value, and a repeated name keeps
// the last value. Example: a=x+y&b%3D=1 gives a → "x y" and b= → "1".
std::map<std::string, std::string> parse_form(const std::string& body) {
  std::map<std::string, std::string> out;
  for (const auto& kv : split(body, '&')) {
    auto eq = kv.find('=');
    auto dec = [](std::string t) {
      std::string o;
      for (size_t i = 0; i < t.size(); ++i) {
        if (t[i] == '%' && i + 2 < t.size()) {
          o += char(std::stoi(t.substr(i + 1, 2), nullptr, 16));
          i += 2;
        } else {
          o += t[i] == '+' ? ' ' : t[i];
        }
      }
      return o;
    };
    out[dec(kv.substr(0, eq))] = dec(eq == std::string::npos ? "" : kv.substr(eq + 1));
  }
  return out;
}

// Transport handed to the provider. Each call records the request and answers with the next reply
// in order. A call past the last reply gets no reply at all (nullopt).
struct Wire {
  std::vector<Sent> sent;
  std::vector<std::pair<int, std::string>> replies;  // answered in order
  AlibabaHttp http() {
    return [this](const std::string& url, const std::string& form) -> std::optional<std::pair<int, std::string>> {
      sent.push_back({url, parse_form(form)});
      if (sent.size() > replies.size()) return std::nullopt;
      return replies[sent.size() - 1];
    };
  }
};

// App key, secret and redirect address shared by every test here.
const AlibabaApp kApp{"1000000", "test123", "https://corvex.example/cb"};

TEST(AlibabaLive, SignatureConsentAddressAndTimes) {
  // The path, then every name and value joined, the pairs sorted (the signature itself left out).
  EXPECT_EQ(alibaba_signature("param2/1/system/currentTime/1000000",
                              {{"b", "2"}, {"access_token", "1234"}, {"_aop_timestamp", "1700000000000"}, {"a", "x y"},
                               {"_aop_signature", "ignored"}},
                              "test123"),
            "0C47C9FEA86A15645757A732BDEDB5CEBABAE873");
  // The redirect address is percent-encoded, and the space in the state becomes %20 rather than +.
  EXPECT_EQ(alibaba_consent_url(kApp, "s t"),
            "https://auth.1688.com/oauth/authorize?client_id=1000000&site=1688&redirect_uri=https%3A%2F%2Fcorvex.example%2Fcb&state=s%20t");
  // 2027-01-15T08:00:00.123Z is 16:00 in China.
  EXPECT_EQ(alibaba_time(1800000000123), "20270115160000123+0800");
  EXPECT_EQ(parse_alibaba_time("20270115160000123+0800"), 1800000000123);
  // A +0000 time is read as UTC. The same wall-clock text therefore lands 8 hours later than the
  // +0800 one.
  EXPECT_EQ(parse_alibaba_time("20270115160000000+0000"), 1800000000000 + 8LL * 3600 * 1000);
  // Text that is not a time gives no value instead of throwing.
  EXPECT_FALSE(parse_alibaba_time("tomorrow").has_value());
}

TEST(AlibabaLive, TokensAreExchangedAndRefreshedAndRefusalsNamed) {
  Wire w;
  // The replies answer, in order: the code exchange, the refresh, a refused exchange and a
  // non-JSON exchange.
  w.replies = {
      {200, R"({"aliId":"8000","resource_owner":"buyer-one","memberId":"b2b-1","expires_in":"36000","refresh_token":"rt-1","access_token":"at-1"})"},
      {200, R"({"access_token":"at-2","expires_in":"36000","memberId":"b2b-1"})"},
      {401, R"({"error":"invalid_grant","error_description":"code has expired"})"},
      {200, "<html>busy</html>"},
  };
  auto live = make_live_alibaba(kApp, w.http());
  EXPECT_EQ(live->mode(), "live");
  auto t = live->exchange("CODE1", "", 1000);
  // The code exchange goes to the http/1 path and the refresh below to param2/1. Both end with the
  // app key.
  EXPECT_EQ(w.sent[0].url, "https://gw.open.1688.com/openapi/http/1/system.oauth2/getToken/1000000");
  EXPECT_EQ(w.sent[0].form["grant_type"], "authorization_code");
  EXPECT_EQ(w.sent[0].form["code"], "CODE1");
  EXPECT_EQ(w.sent[0].form["client_secret"], "test123");
  EXPECT_EQ(w.sent[0].form["redirect_uri"], kApp.redirect_uri);
  EXPECT_EQ(t.access_token, "at-1");
  EXPECT_EQ(t.refresh_token, "rt-1");
  // expires_in is given in seconds as a string: 1000 ms now plus 36000 × 1000 ms.
  EXPECT_EQ(t.expires_at_ms, 1000 + 36000 * 1000);
  // The account id is taken from memberId and the name from resource_owner.
  EXPECT_EQ(t.account.id, "b2b-1");
  EXPECT_EQ(t.account.name, "buyer-one");

  auto fresh = live->refresh(t, 5000);
  EXPECT_EQ(w.sent[1].url, "https://gw.open.1688.com/openapi/param2/1/system.oauth2/getToken/1000000");
  EXPECT_EQ(w.sent[1].form["grant_type"], "refresh_token");
  EXPECT_EQ(w.sent[1].form["refresh_token"], "rt-1");
  EXPECT_EQ(fresh.access_token, "at-2");
  EXPECT_EQ(fresh.refresh_token, "rt-1");  // kept when the reply carries none
  // The refresh reply carries no resource_owner, so the name is kept from the earlier tokens.
  EXPECT_EQ(fresh.account.name, "buyer-one");

  // A 401 reply with error_description becomes invalid_argument carrying that description as its
  // message.
  try {
    live->exchange("OLD", "", 1000);
    ADD_FAILURE() << "an expired code was accepted";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "code has expired");
  }
  EXPECT_THROW(live->exchange("X", "", 1000), std::runtime_error);  // not JSON
  // The four replies are used up, so this call gets nothing from the transport.
  EXPECT_THROW(live->exchange("Y", "", 1000), std::runtime_error);  // no reply at all
}

TEST(AlibabaLive, OrdersArePagedSignedAndRead) {
  // Builds one page of n orders numbered from `from`, with totalRecord set to total.
  auto page = [](int from, int n, int total) {
    json list = json::array();
    for (int i = from; i < from + n; ++i)
      list.push_back({{"baseInfo",
                       {{"id", 3000000000000000000LL + i},
                        {"idOfStr", std::to_string(3000000000000000000LL + i)},
                        {"buyerLoginId", "buyer-one"},
                        {"sellerLoginId", "seller-" + std::to_string(i)},
                        {"status", "WAITSELLERSEND"},
                        {"createTime", "20270110093000000+0800"}}},
                      {"productItems",
                       {{{"productID", 610000000000LL + i}, {"name", "纸箱"}, {"quantity", 3}, {"price", "1.25"},
                         {"skuInfos", {{{"name", "颜色"}, {"value", "棕"}}}}}}}});
    return json{{"result", list}, {"totalRecord", total}}.dump();
  };
  Wire w;
  // Two pages, 50 orders then 10, with a total of 60. The provider must stop after the second
  // request.
  w.replies = {{200, page(0, 50, 60)}, {200, page(50, 10, 60)}};
  auto live = make_live_alibaba(kApp, w.http());
  AlibabaTokens t{"at-1", "rt-1", 0, {"b2b-1", "buyer-one"}};
  auto orders = live->orders(t, 1790000000000, 1800000000000);
  ASSERT_EQ(w.sent.size(), 2u);
  ASSERT_EQ(orders.size(), 60u);
  const auto& f = w.sent[0].form;
  EXPECT_EQ(w.sent[0].url, "https://gw.open.1688.com/openapi/param2/1/com.alibaba.trade/alibaba.trade.getBuyerOrderList/1000000");
  EXPECT_EQ(f.at("access_token"), "at-1");
  EXPECT_EQ(f.at("page"), "1");
  EXPECT_EQ(w.sent[1].form.at("page"), "2");
  // createEndTime is the to_ms argument written in China time.
  EXPECT_EQ(f.at("createEndTime"), "20270115160000000+0800");
  // The signature sent is the one of what was sent.
  FormParams signed_params;
  for (const auto& [k, v] : f)
    if (k != "_aop_signature") signed_params.emplace_back(k, v);
  EXPECT_EQ(f.at("_aop_signature"),
            alibaba_signature("param2/1/com.alibaba.trade/alibaba.trade.getBuyerOrderList/1000000", signed_params, "test123"));
  const auto& o = orders[0];
  EXPECT_EQ(o.order_id, "3000000000000000000");
  // The order status is lowercased.
  EXPECT_EQ(o.status, "waitsellersend");
  EXPECT_EQ(o.created_ms, *parse_alibaba_time("20270110093000000+0800"));
  ASSERT_EQ(o.items.size(), 1u);
  EXPECT_EQ(o.items[0].offer_id, "610000000000");
  // Each sku name and value is joined with a colon.
  EXPECT_EQ(o.items[0].spec_info, "颜色:棕");
  EXPECT_EQ(o.items[0].quantity, 3);
  EXPECT_DOUBLE_EQ(o.items[0].price, 1.25);
  // The order total is 3 units at 1.25, so 3.75.
  EXPECT_DOUBLE_EQ(o.total(), 3.75);
}

TEST(AlibabaLive, TrackAndRefund) {
  Wire w;
  // The replies answer, in order: the track request, an accepted refund and a refused refund.
  w.replies = {
      {200, R"({"success":true,"logisticsTrace":[{"logisticsSteps":[{"acceptTime":"2027-01-11 09:00:00","remark":"已揽件"},{"acceptTime":"2027-01-12 18:00:00","remark":"已签收"}]}]})"},
      {200, R"({"result":{"success":true,"result":{"refundId":"TQ123"}}})"},
      {200, R"({"result":{"success":false,"message":"超过可退金额"}})"},
  };
  auto live = make_live_alibaba(kApp, w.http());
  AlibabaTokens t{"at-1", "rt-1", 0, {"b2b-1", ""}};
  AlibabaOrder order;
  order.order_id = "3000";
  order.items = {{"1", "纸箱", "", 2, 5}};
  auto events = live->track(t, order, 0);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].remark, "已签收");
  EXPECT_EQ(w.sent[0].form["orderId"], "3000");
  EXPECT_EQ(w.sent[0].form["webSite"], "1688");

  auto r = live->refund(t, order, 7.5, "质量问题", 0);
  EXPECT_EQ(r.refund_id, "TQ123");
  // The refund amount of 7.5 is sent as a whole number of cents, 750.
  EXPECT_EQ(w.sent[1].form["applyPayment"], "750");  // cents
  EXPECT_EQ(w.sent[1].form["disputeRequest"], "refund");
  // A reply with success false becomes invalid_argument.
  EXPECT_THROW(live->refund(t, order, 9, "", 0), std::invalid_argument);
}

}  // namespace
}  // namespace corvex::outside
