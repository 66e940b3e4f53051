// 1688 through the dispatcher: the OAuth round trip with its single-use state, the sandbox's grant
// page, credentials, order sync, and the binding of purchase lines (logistics, refund, pay date).
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "common/text.hpp"
#include "purchase_fixture.hpp"

namespace corvex::testing {
namespace {

// Test fixture that adds the 1688 endpoints to the Purchases fixture. Every helper calls through
// t.call as the admin unless another session is passed, and each test builds its own instance.
struct Alibaba : Purchases {
  // Header names are compared case-insensitively. When no location header is present it returns
  // "", and the query lookups on that result then also return "".
  std::string location_of(const Reply& r) {
    for (const auto& [k, v] : r.headers)
      if (ascii_lower(k) == "location") return v;
    return "";
  }
  // Takes the text after the first "key=" up to the next '&' or the end, then percent-decodes it.
  // For example, with "x?state=ab&code=9" and key "state": at = 2, the value starts at 8, and its
  // length is 10 - 2 - 5 - 1 = 2, giving "ab".
  static std::string query_value(const std::string& url, const std::string& key) {
    auto at = url.find(key + "=");
    if (at == std::string::npos) return "";
    auto end = url.find('&', at);
    return http::percent_decode(url.substr(at + key.size() + 1, end == std::string::npos ? std::string::npos : end - at - key.size() - 1));
  }
  // Starts one OAuth round trip. The reply carries the state that grant and callback use later,
  // plus url and mode.
  json initiate(const Session* as = nullptr) {
    auto r = t.call("POST", "/supply/alibaba/oauth/initiate", json::object(), as ? as : &t.admin);
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json_body();
  }
  // The grant page's form posted for `account` ("" = the default): the code it hands back.
  std::string grant(const std::string& state, const std::string& account = "") {
    // The account parameter is sent only when one is given; otherwise the sandbox page chooses its
    // default account.
    std::string q = "state=" + url_encode(state) + (account.empty() ? "" : "&account=" + url_encode(account));
    auto r = t.call("POST", "/supply/alibaba/oauth/sandbox?" + q);
    // The form answers with a 303 redirect. Its Location must carry the same state back, together
    // with the code this helper returns.
    EXPECT_EQ(r.status, 303) << r.body;
    std::string loc = location_of(r);
    EXPECT_EQ(query_value(loc, "state"), state);
    return query_value(loc, "code");
  }
  Reply callback(const std::string& code, const std::string& state, const Session* as = nullptr) {
    // The callback status is not checked here, so tests can assert refusals themselves.
    return t.call("POST", "/supply/alibaba/oauth/callback", {{"code", code}, {"state", state}}, as ? as : &t.admin);
  }
  // A sandbox account authorised end to end: the credential's id.
  std::string authorise(const std::string& account = "") {
    // Runs the whole flow, initiate, then grant, then callback, on a single state, and expects the
    // credential id in the reply.
    auto start = initiate();
    auto r = callback(grant(start["state"], account), start["state"]);
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json_body()["id"];
  }
  json credentials() {
    auto r = t.call("GET", "/supply/alibaba/credentials", nullptr, &t.admin);
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json_body();
  }
  json orders(const std::string& cred) {
    auto r = t.call("GET", "/supply/alibaba/orders?credentialId=" + cred, nullptr, &t.admin);
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json_body();
  }
  // Syncs orders for one credential. The reply reports totalFetched and inserted, which the tests
  // compare across repeated syncs.
  json sync(const std::string& cred) {
    auto r = t.call("POST", "/supply/alibaba/credentials/" + cred + "/sync", json::object(), &t.admin);
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json_body();
  }
  // Creates a purchase order through the Purchases fixture and returns the id of its first line,
  // which is the target for binding.
  std::string line() {
    json po = make();
    return po["items"][0]["id"];
  }
  Reply on_line(const std::string& method, const std::string& line_id, const std::string& what, const json& body = json::object(),
                const Session* as = nullptr) {
    // what is appended after the line id, such as "/bind", "/alibaba/bind", "/logistics" or
    // "/refund"; both bind paths are used below.
    return t.call(method, "/supply/alibaba/entry/" + line_id + what, body, as ? as : &t.admin);
  }
  // Returns the first synced order that pick accepts. If none matches, it records a non-fatal
  // failure and returns an empty object, so the test goes on and fails at its later checks.
  json order_with(const std::string& cred, const std::function<bool(const json&)>& pick) {
    for (const auto& o : orders(cred))
      if (pick(o)) return o;
    ADD_FAILURE() << "no such order";
    return json::object();
  }
};

TEST(AlibabaAuth, GrantPageIssuesACodeThatOnlyFinishesItsOwnStateOnce) {
  Alibaba f;
  auto start = f.initiate();
  ASSERT_TRUE(start["url"].is_string());
  // The start url points at the sandbox grant page with the state in its query string.
  EXPECT_NE(start["url"].get<std::string>().find("/api/v1/supply/alibaba/oauth/sandbox?state="), std::string::npos);
  EXPECT_EQ(start["mode"], "mock");

  // The page is public and lists the sandbox accounts; an unknown state shows no form.
  auto page = f.t.call("GET", "/supply/alibaba/oauth/sandbox?state=" + start["state"].get<std::string>());
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("sandbox_buyer_02"), std::string::npos);
  EXPECT_NE(page.body.find("沙箱数据"), std::string::npos);
  // The state is checked on both GET and POST, so an unknown state gets 400 either way.
  EXPECT_EQ(f.t.call("GET", "/supply/alibaba/oauth/sandbox?state=nope").status, 400);
  EXPECT_EQ(f.t.call("POST", "/supply/alibaba/oauth/sandbox?state=nope").status, 400);

  std::string code = f.grant(start["state"], "sandbox_buyer_02");
  ASSERT_FALSE(code.empty());
  // The done page is called without a session and with an arbitrary state; it still answers 200
  // and shows the code.
  auto done = f.t.call("GET", "/supply/alibaba/oauth/sandbox/done?code=" + code + "&state=x");
  EXPECT_EQ(done.status, 200);
  EXPECT_NE(done.body.find(code), std::string::npos);

  // Refusals change nothing: the right code with another state, a state without the code it was
  // issued, another colleague's state, then the real pair once, then the same pair again.
  auto other = f.initiate();
  // First refusal: a valid code paired with a state that a different initiate issued.
  EXPECT_EQ(f.callback(code, other["state"]).status, 400);
  // A made-up code with the right state, and an empty state with the right code, are refused the
  // same way.
  EXPECT_EQ(f.callback("abcdef", start["state"]).status, 400);
  EXPECT_EQ(f.callback(code, "").status, 400);
  Session buyer = f.t.add_role_user("buyer1", "buyer");
  // The right pair from a user other than the one who initiated is also refused.
  EXPECT_EQ(f.callback(code, start["state"], &buyer).status, 400);
  // None of these refusals created a credential or used up the code, as the successful call just
  // below shows.
  EXPECT_TRUE(f.credentials().empty());

  auto ok = f.callback(code, start["state"]);
  ASSERT_EQ(ok.status, 200) << ok.body;
  EXPECT_EQ(ok.json_body()["mode"], "mock");
  EXPECT_EQ(ok.json_body()["accountId"], "sandbox_buyer_02");
  // Reusing the pair gets 400, and the message contains the text expected for a code already used.
  auto again = f.callback(code, start["state"]);
  EXPECT_EQ(again.status, 400);
  EXPECT_NE(again.json_body()["message"].get<std::string>().find("已使用"), std::string::npos);

  // The list is a plain array without any token.
  json list = f.credentials();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["status"], "active");
  EXPECT_TRUE(list[0]["tokenExpiresAt"].is_string());
  // The serialised list is searched for the token prefixes anywhere in its text, not just in named
  // fields.
  EXPECT_EQ(list.dump().find("mock-at-"), std::string::npos);
  EXPECT_EQ(list.dump().find("mock-rt-"), std::string::npos);
}

TEST(AlibabaAuth, StatesExpireAfterTenMinutesAndReauthorisingRenewsTheSameCredential) {
  Alibaba f;
  auto start = f.initiate();
  std::string code = f.grant(start["state"]);
  // Advances the test clock by 600001 ms, one millisecond past ten minutes.
  f.t.now += 10 * 60 * 1000 + 1;
  // A fresh admin session is taken at the new clock time before the late callback is made.
  f.t.admin = f.t.login(TestApp::kCompany, "admin", TestApp::kPassword);
  auto late = f.callback(code, start["state"]);
  EXPECT_EQ(late.status, 400);
  EXPECT_NE(late.json_body()["message"].get<std::string>().find("过期"), std::string::npos);
  // The grant page no longer takes it either.
  EXPECT_EQ(f.t.call("POST", "/supply/alibaba/oauth/sandbox?state=" + url_encode(start["state"].get<std::string>())).status, 400);

  std::string id = f.authorise();
  // Deleting answers 204. Afterwards the credential is missing from the list, and syncing it
  // answers 404.
  ASSERT_EQ(f.t.call("DELETE", "/supply/alibaba/credentials/" + id, nullptr, &f.t.admin).status, 204);
  EXPECT_TRUE(f.credentials().empty());
  EXPECT_EQ(f.t.call("POST", "/supply/alibaba/credentials/" + id + "/sync", json::object(), &f.t.admin).status, 404);
  // Authorising the same default account again returns the deleted credential's id, and the list
  // holds one entry, not two.
  EXPECT_EQ(f.authorise(), id);
  EXPECT_EQ(f.credentials().size(), 1u);
}

TEST(AlibabaSync, SecondSyncAddsNothingAndTheWindowHoldsEveryState) {
  Alibaba f;
  std::string cred = f.authorise("sandbox_buyer_01");
  json first = f.sync(cred);
  EXPECT_EQ(first["mode"], "mock");
  // The first sync fetches more than 60 orders and inserts every one of them.
  EXPECT_GT(first["totalFetched"].get<int64_t>(), 60);
  EXPECT_EQ(first["inserted"], first["totalFetched"]);
  // The second sync fetches the same count and inserts nothing, so orders are stored once per
  // order.
  json again = f.sync(cred);
  EXPECT_EQ(again["inserted"], 0);
  EXPECT_EQ(again["totalFetched"], first["totalFetched"]);
  json list = f.orders(cred);
  EXPECT_EQ(int64_t(list.size()), first["totalFetched"].get<int64_t>());
  std::set<std::string> states;
  for (const auto& o : list) states.insert(o["status"]);
  // The stored orders cover all nine statuses, matching the sandbox's guarantee for a 90-day
  // window.
  EXPECT_EQ(states.size(), 9u);
  EXPECT_TRUE(f.credentials()[0]["lastSyncedAt"].is_string());

  // The detail's items add up to the order.
  json some = list[0];
  auto d = f.t.call("GET", "/supply/alibaba/orders/" + some["id"].get<std::string>(), nullptr, &f.t.admin);
  ASSERT_EQ(d.status, 200);
  json detail = d.json_body();
  double sum = 0;
  for (const auto& it : detail["items"]) {
    // Each line amount equals quantity times price to within half a cent, and the order total
    // equals the sum of its lines to the same tolerance.
    EXPECT_NEAR(it["itemAmount"].get<double>(), it["quantity"].get<double>() * it["price"].get<double>(), 0.005);
    const std::string offer = it["offerId"];
    EXPECT_TRUE(!offer.empty() && std::all_of(offer.begin(), offer.end(), ::isdigit)) << offer;
    sum += it["itemAmount"].get<double>();
  }
  EXPECT_NEAR(detail["totalAmount"].get<double>(), sum, 0.005);
  // productCount is the number of item rows, not the sum of their quantities.
  EXPECT_EQ(detail["productCount"], detail["items"].size());

  // Bad windows are refused; another enterprise sees none of it.
  for (const char* since : {"yesterday", "2099-01-01", "2020-01-01"})
    EXPECT_EQ(f.t.call("POST", "/supply/alibaba/credentials/" + cred + "/sync?since=" + since, json::object(), &f.t.admin).status, 400)
        << since;
  // A session of another enterprise gets 404 for this credential and order, and an empty order
  // list.
  Session other = f.t.add_enterprise("Other Co", "boss");
  EXPECT_EQ(f.t.call("POST", "/supply/alibaba/credentials/" + cred + "/sync", json::object(), &other).status, 404);
  EXPECT_EQ(f.t.call("GET", "/supply/alibaba/orders/" + some["id"].get<std::string>(), nullptr, &other).status, 404);
  EXPECT_TRUE(f.t.call("GET", "/supply/alibaba/orders", nullptr, &other).json_body().empty());
}

TEST(AlibabaBinding, SyncedAndManualNumbersAndTheirGuards) {
  Alibaba f;
  std::string cred = f.authorise();
  f.sync(cred);
  // One finished order and one unpaid order are picked from the synced list to be bound below.
  json shipped = f.order_with(cred, [](const json& o) { return o["status"] == "success"; });
  json unpaid = f.order_with(cred, [](const json& o) { return o["status"] == "waitbuyerpay"; });
  std::string line = f.line(), line2 = f.line();

  // Nothing bound yet: an empty object; actions that need a binding are refused.
  EXPECT_EQ(f.on_line("GET", line, "/alibaba", nullptr).json_body(), json::object());
  // Logistics, refund and pay date each answer 409 while the line has no binding.
  EXPECT_EQ(f.on_line("POST", line, "/logistics").status, 409);
  EXPECT_EQ(f.on_line("POST", line, "/refund", {{"amount", 1}}).status, 409);
  EXPECT_EQ(f.on_line("POST", line, "/settlement/pay-date", {{"payDate", "2027-01-10"}}).status, 409);

  // Bad numbers and accounts are refused and bind nothing.
  for (const json& body : {json{{"alibabaOrderId", "  "}}, json{{"alibabaOrderId", std::string(65, '1')}},
                           json{{"alibabaOrderId", "1"}, {"credentialId", "nope"}}, json{{"alibabaOrderId", json::array()}}})
    EXPECT_EQ(f.on_line("POST", line, "/bind", body).status, 400) << body.dump();
  // After those refusals the line is still unbound.
  EXPECT_EQ(f.on_line("GET", line, "/alibaba", nullptr).json_body(), json::object());

  // The bind reply echoes the order number under alibabaOrderid and the credential id under
  // alibabaAuth.
  auto bound = f.on_line("POST", line, "/bind", {{"alibabaOrderId", shipped["orderId"]}, {"credentialId", cred}});
  ASSERT_EQ(bound.status, 200) << bound.body;
  EXPECT_EQ(bound.json_body()["alibabaOrderid"], shipped["orderId"]);
  EXPECT_EQ(bound.json_body()["alibabaAuth"], cred);
  // A line that is already bound refuses a second bind with 409; it has to be unbound first.
  EXPECT_EQ(f.on_line("POST", line, "/bind", {{"alibabaOrderId", "123"}}).status, 409);

  // Fetching logistics for a shipped order returns its events and stores a refresh time and a
  // non-empty status on the binding.
  auto track = f.on_line("POST", line, "/logistics");
  ASSERT_EQ(track.status, 200) << track.body;
  EXPECT_FALSE(track.json_body()["events"].empty());
  json after = f.on_line("GET", line, "/alibaba", nullptr).json_body();
  EXPECT_TRUE(after["logisticsRefreshTime"].is_string());
  EXPECT_TRUE(after["logisticsStatus"].is_string() && !after["logisticsStatus"].get<std::string>().empty());

  // Refund: positive, at most the order's total, a known reason.
  const double total = shipped["totalAmount"];
  EXPECT_EQ(f.on_line("POST", line, "/refund", {{"amount", 0}}).status, 400);
  EXPECT_EQ(f.on_line("POST", line, "/refund", {{"amount", "abc"}}).status, 400);
  // One cent above the order total is refused. A refund of exactly the total is accepted further
  // down.
  EXPECT_EQ(f.on_line("POST", line, "/refund", {{"amount", total + 0.01}}).status, 400);
  EXPECT_EQ(f.on_line("POST", line, "/refund", {{"amount", 1}, {"reason", "made_up"}}).status, 400);
  auto refund = f.on_line("POST", line, "/refund", {{"amount", total}, {"reason", "quality"}});
  EXPECT_EQ(refund.status, 200) << refund.body;

  // A day that does not exist, a date without dashes, and an empty string are each refused.
  for (const char* day : {"2027-02-30", "20270101", ""})
    EXPECT_EQ(f.on_line("POST", line, "/settlement/pay-date", {{"payDate", day}}).status, 400) << day;
  auto paid = f.on_line("POST", line, "/settlement/pay-date", {{"payDate", "2027-01-10"}});
  ASSERT_EQ(paid.status, 200);
  // The reply echoes the stored date under the key "paydate".
  EXPECT_EQ(paid.json_body()["paydate"], "2027-01-10");

  // An order not yet shipped has no track; the capture still succeeds and says so.
  ASSERT_EQ(f.on_line("POST", line2, "/bind", {{"alibabaOrderId", unpaid["orderId"]}}).status, 200);
  auto none = f.on_line("POST", line2, "/logistics");
  ASSERT_EQ(none.status, 200);
  EXPECT_TRUE(none.json_body()["events"].empty());

  // A number nobody synced is kept by hand: no account, no track, no refund; the pay date is fine.
  std::string manual = f.line();
  // The "/alibaba/bind" path binds as well. An order number that no sync produced is kept with no
  // account in the reply.
  auto kept = f.on_line("POST", manual, "/alibaba/bind", {{"alibabaOrderId", "SF1234567890"}});
  ASSERT_EQ(kept.status, 200);
  EXPECT_FALSE(kept.json_body().contains("alibabaAuth"));
  auto refused = f.on_line("POST", manual, "/alibaba/logistics");
  EXPECT_EQ(refused.status, 409);
  EXPECT_NE(refused.json_body()["message"].get<std::string>().find("手工"), std::string::npos);
  // A refund on a hand-kept number is refused with 409 like logistics, while setting its pay date
  // succeeds.
  EXPECT_EQ(f.on_line("POST", manual, "/refund", {{"amount", 1}}).status, 409);
  EXPECT_EQ(f.on_line("POST", manual, "/settlement/pay-date", {{"payDate", "2027-01-11"}}).status, 200);

  // Unbinding clears it all; another enterprise cannot see or touch the line.
  ASSERT_EQ(f.on_line("DELETE", line, "/bind", nullptr).status, 200);
  EXPECT_EQ(f.on_line("GET", line, "/alibaba", nullptr).json_body(), json::object());
  Session other = f.t.add_enterprise("Other Co", "boss");
  // To another enterprise the line does not exist: both reading it and binding it answer 404.
  EXPECT_EQ(f.on_line("GET", manual, "/alibaba", nullptr, &other).status, 404);
  EXPECT_EQ(f.on_line("POST", manual, "/bind", {{"alibabaOrderId", "1"}}, &other).status, 404);
}

TEST(AlibabaAccess, ReadersSeeButDoNotAct) {
  Alibaba f;
  Session reader = f.t.add_role_user("reader1", "reader");
  // A reader may list credentials, but initiating, syncing and deleting all answer 403.
  EXPECT_EQ(f.t.call("GET", "/supply/alibaba/credentials", nullptr, &reader).status, 200);
  EXPECT_EQ(f.t.call("POST", "/supply/alibaba/oauth/initiate", json::object(), &reader).status, 403);
  std::string cred = f.authorise();
  EXPECT_EQ(f.t.call("POST", "/supply/alibaba/credentials/" + cred + "/sync", json::object(), &reader).status, 403);
  EXPECT_EQ(f.t.call("DELETE", "/supply/alibaba/credentials/" + cred, nullptr, &reader).status, 403);
  // Credentials and orders are made by the round trip and syncs only.
  EXPECT_EQ(f.t.call("POST", "/supply/alibaba/credentials", {{"accountId", "x"}}, &f.t.admin).status, 409);

  // The application secret is write-only.
  auto saved = f.t.call("PUT", "/supply/alibaba/app-config", {{"appKey", "k1"}, {"appSecret", "s3cret"}, {"redirectUri", "https://x.example/cb"}},
                        &f.t.admin);
  ASSERT_EQ(saved.status, 200) << saved.body;
  auto read = f.t.call("GET", "/supply/alibaba/app-config", nullptr, &reader).json_body();
  EXPECT_EQ(read["hasAppSecret"], true);
  EXPECT_EQ(read.dump().find("s3cret"), std::string::npos);
  // A PUT without appSecret leaves the stored secret in place, as the flag read back afterwards
  // shows.
  ASSERT_EQ(f.t.call("PUT", "/supply/alibaba/app-config", {{"appKey", "k2"}}, &f.t.admin).status, 200);
  EXPECT_EQ(f.t.call("GET", "/supply/alibaba/app-config", nullptr, &f.t.admin).json_body()["hasAppSecret"], true);
  // A redirectUri with the javascript: scheme is refused with 400.
  EXPECT_EQ(f.t.call("PUT", "/supply/alibaba/app-config", {{"redirectUri", "javascript:alert(1)"}}, &f.t.admin).status, 400);
}

TEST(AlibabaSettlements, SyncDerivesOneStatementPerMonthWhoseOrdersAreTheServers) {
  Alibaba f;
  std::string cred = f.authorise("sandbox_buyer_03");
  f.sync(cred);
  // Posts a filter body to the statement list and returns its JSON. Each call also expects a 200.
  auto list = [&](const json& body) {
    auto r = f.t.call("POST", "/supply/alibaba/settlements/list", body, &f.t.admin);
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json_body();
  };
  json page = list({{"page", 1}, {"pageSize", 20}});
  // 90 days back from mid-January: October to January, newest first.
  ASSERT_EQ(page["total"], 4);
  // Statements are sorted by postDate, newest first, and each postDate is the last day of its
  // month.
  EXPECT_EQ(page["rows"][0]["postDate"], "2027-01-31");
  EXPECT_EQ(page["rows"][3]["postDate"], "2026-10-31");

  std::map<std::string, std::string> status_of;
  // Maps each order number to its synced status, so the orders inside each statement can be
  // checked against it.
  for (const auto& o : f.orders(cred)) status_of[o["orderId"]] = o["status"];
  for (const auto& row : page["rows"]) {
    auto d = f.t.call("GET", "/supply/alibaba/settlements/" + row["id"].get<std::string>(), nullptr, &f.t.admin).json_body();
    const json& st = d["settlement"];
    EXPECT_EQ(st["source"], "sync");
    EXPECT_EQ(st["alibabaAccount"], "sandbox_buyer_03");
    double sum = 0;
    for (const auto& o : d["orders"]) {
      const std::string s = status_of[o["orderId"]];
      // No statement contains an order that is unpaid, cancelled or terminated.
      EXPECT_TRUE(s != "waitbuyerpay" && s != "cancel" && s != "terminated") << s;
      sum += o["payAmount"].get<double>();
    }
    // For a synced statement, amount equals the sum of its orders' payAmount, and quantity equals
    // the number of its orders.
    EXPECT_NEAR(st["amount"].get<double>(), sum, 0.005);
    EXPECT_EQ(st["quantity"], d["orders"].size());
    // Months the platform has settled bring their pays; the running month has none yet.
    const bool settled = st["postDate"] != "2027-01-31";
    EXPECT_EQ(!d["pays"].empty(), settled) << st["postDate"];
    if (settled) EXPECT_LE(st["unpaid"].get<double>(), st["amount"].get<double>());
    else EXPECT_NEAR(st["unpaid"].get<double>(), st["amount"].get<double>(), 0.005);
  }

  // The orders are the server's; pays and refunds added by hand stay through the next sync.
  const std::string jan = page["rows"][0]["id"];
  const std::string base = "/supply/alibaba/settlements/" + jan;
  // The orders of a synced statement are fixed: adding one and deleting one both answer 409.
  EXPECT_EQ(f.t.call("POST", base + "/orders", {{"orderId", "1"}}, &f.t.admin).status, 409);
  auto detail = f.t.call("GET", base, nullptr, &f.t.admin).json_body();
  EXPECT_EQ(f.t.call("DELETE", base + "/orders/" + detail["orders"][0]["id"].get<std::string>(), nullptr, &f.t.admin).status, 409);
  // A pay added by hand answers 201. It survives the next sync and sets payAmount to 50 and
  // payDate to the day of its payTime.
  ASSERT_EQ(f.t.call("POST", base + "/pays", {{"payTime", "2027-01-14 10:00:00"}, {"amount", 50}}, &f.t.admin).status, 201);
  f.sync(cred);
  // Syncing again still gives four statements, so no statement is duplicated.
  EXPECT_EQ(list({{"page", 1}})["total"], 4);
  auto after = f.t.call("GET", base, nullptr, &f.t.admin).json_body();
  ASSERT_EQ(after["pays"].size(), 1u);
  EXPECT_EQ(after["settlement"]["payAmount"], 50.0);
  EXPECT_EQ(after["settlement"]["payDate"], "2027-01-14");
  EXPECT_EQ(after["orders"].size(), detail["orders"].size());

  // Filters: the account text, the period and "unpaid only".
  EXPECT_EQ(list({{"alibabaAccount", "BUYER_03"}})["total"], 4);
  EXPECT_EQ(list({{"alibabaAccount", "buyer_01"}})["total"], 0);
  // The from and to bounds include their ends and cover two month-end post dates.
  EXPECT_EQ(list({{"postDateFrom", "2026-11-01"}, {"postDateTo", "2026-12-31"}})["total"], 2);
  const json unpaid_only = list({{"hasUnpaid", true}});
  EXPECT_GT(unpaid_only["rows"].size(), 0u);
  for (const auto& row : unpaid_only["rows"]) EXPECT_GT(row["unpaid"].get<double>(), 0);
  EXPECT_EQ(f.t.call("POST", "/supply/alibaba/settlements/list", {{"postDateFrom", "soon"}}, &f.t.admin).status, 400);
  // A synced statement cannot be deleted; the request answers 409.
  EXPECT_EQ(f.t.call("DELETE", base, nullptr, &f.t.admin).status, 409);
}

TEST(AlibabaSettlements, HandMadeStatementsKeepTheirFiguresAndUnpaidNeverGoesNegative) {
  Alibaba f;
  // A hand-made statement is created with amount 100 and quantity 2 typed in, and with no orders.
  auto made = f.t.call("POST", "/supply/alibaba/settlements",
                       {{"alibabaAccount", "手工账号"}, {"postDate", "2027-01-31"}, {"amount", 100}, {"quantity", 2}, {"orders", json::array()}},
                       &f.t.admin);
  ASSERT_EQ(made.status, 201) << made.body;
  const std::string base = "/supply/alibaba/settlements/" + made.json_body()["settlement"]["id"].get<std::string>();
  auto post = [&](const std::string& list, const json& body) { return f.t.call("POST", base + "/" + list, body, &f.t.admin); };

  // Refusals change nothing.
  for (const auto& [list, body] : std::vector<std::pair<std::string, json>>{
           {"pays", {{"amount", 10}}},
           {"pays", {{"payTime", "2027-01-10T08:00:00Z"}, {"amount", 0}}},
           {"pays", {{"payTime", "2027-01-10T08:00:00Z"}, {"amount", "ten"}}},
           {"pays", {{"payTime", "not a time"}, {"amount", 10}}},
           {"pay-returns", {{"returnTime", "2027-01-10T08:00:00Z"}, {"amount", -1}}},
           {"order-returns", {{"returnTime", "2027-01-10T08:00:00Z"}, {"returnAmount", 5}}},
           {"orders", {{"orderId", "  "}}}})
    EXPECT_EQ(post(list, body).status, 400) << list << " " << body.dump();
  // Creating a statement is refused for a negative amount, a fractional quantity and a text
  // amount.
  for (const json& body : {json{{"amount", -1}}, json{{"quantity", 1.5}}, json{{"amount", "x"}}})
    EXPECT_EQ(f.t.call("POST", "/supply/alibaba/settlements", body, &f.t.admin).status, 400) << body.dump();

  ASSERT_EQ(post("orders", {{"orderId", "A1"}, {"payAmount", 60}}).status, 201);
  ASSERT_EQ(post("pays", {{"payTime", "2027-01-10T08:00:00Z"}, {"amount", 30}}).status, 201);
  ASSERT_EQ(post("pay-returns", {{"returnTime", "2027-01-11T08:00:00Z"}, {"amount", 10}}).status, 201);
  ASSERT_EQ(post("order-returns", {{"orderId", "A1"}, {"returnTime", "2027-01-12T08:00:00Z"}, {"returnAmount", 5}}).status, 201);
  json st = f.t.call("GET", base, nullptr, &f.t.admin).json_body()["settlement"];
  EXPECT_EQ(st["amount"], 100.0);  // typed, not the orders' sum
  EXPECT_EQ(st["quantity"], 2);
  EXPECT_EQ(st["payAmount"], 30.0);
  EXPECT_EQ(st["payReturnAmount"], 10.0);
  EXPECT_EQ(st["returnAmount"], 5.0);
  // 100 - 30 + 10 = 80: pays lower unpaid, pay returns raise it again, and the order return of 5
  // leaves it unchanged.
  EXPECT_EQ(st["unpaid"], 80.0);

  // Paid beyond the amount: unpaid is 0, not negative. Rows of other statements are not found.
  ASSERT_EQ(post("pays", {{"payTime", "2027-01-13T08:00:00Z"}, {"amount", 500}}).status, 201);
  json d = f.t.call("GET", base, nullptr, &f.t.admin).json_body();
  EXPECT_EQ(d["settlement"]["unpaid"], 0.0);
  EXPECT_EQ(f.t.call("DELETE", base + "/pays/r999999", nullptr, &f.t.admin).status, 404);
  // Deletes the first row of each list. Order returns are removed before the order they refer to.
  for (const char* list : {"order-returns", "pay-returns", "pays", "orders"}) {
    // Maps the path segment to the detail's key: "order-returns" becomes "orderReturns",
    // "pay-returns" becomes "payReturns", and the other names stay as they are.
    std::string key = list == std::string("order-returns") ? "orderReturns" : list == std::string("pay-returns") ? "payReturns" : list;
    ASSERT_FALSE(d[key].empty()) << list;
    EXPECT_EQ(f.t.call("DELETE", base + "/" + list + "/" + d[key][0]["id"].get<std::string>(), nullptr, &f.t.admin).status, 204) << list;
  }
  d = f.t.call("GET", base, nullptr, &f.t.admin).json_body();
  // Only the first pay (30) was deleted, so payAmount is 30 + 500 - 30 = 500, and returnAmount
  // falls to 0.
  EXPECT_EQ(d["settlement"]["returnAmount"], 0.0);
  EXPECT_EQ(d["settlement"]["payAmount"], 500.0);

  // Another enterprise sees nothing.
  Session other = f.t.add_enterprise("Other Co", "boss");
  EXPECT_EQ(f.t.call("GET", base, nullptr, &other).status, 404);
  EXPECT_EQ(f.t.call("POST", base + "/pays", {{"payTime", "2027-01-13T08:00:00Z"}, {"amount", 1}}, &other).status, 404);
}

TEST(AlibabaSettlements, PayDateUploadIsAllOrNothingAndExportHonoursFilters) {
  Alibaba f;
  // Creates a hand-made statement with the given account and amount, expects 201, and returns the
  // statement's path.
  auto make = [&](const std::string& account, double amount) {
    auto r = f.t.call("POST", "/supply/alibaba/settlements", {{"alibabaAccount", account}, {"postDate", "2027-01-31"}, {"amount", amount}},
                      &f.t.admin);
    EXPECT_EQ(r.status, 201);
    return "/supply/alibaba/settlements/" + r.json_body()["settlement"]["id"].get<std::string>();
  };
  // The second statement has amount 0, so it has nothing unpaid; the hasUnpaid filters below rely
  // on that.
  std::string one = make("甲", 10), two = make("乙", 0);
  ASSERT_EQ(f.t.call("POST", one + "/orders", {{"orderId", "9001"}}, &f.t.admin).status, 201);
  // The second row has an invalid month. The whole batch is refused, the message names row 2, and
  // the valid first row is not applied either.
  auto bad = f.t.call("POST", "/supply/alibaba/settlements/upload-pay-date-batch",
                      {{"rows", {{{"orderId", "9001"}, {"payDate", "2027-01-05"}}, {{"orderId", "9002"}, {"payDate", "2027-13-01"}}}}}, &f.t.admin);
  EXPECT_EQ(bad.status, 400);
  EXPECT_NE(bad.json_body()["message"].get<std::string>().find("第 2 行"), std::string::npos);
  EXPECT_FALSE(f.t.call("GET", one, nullptr, &f.t.admin).json_body()["orders"][0].contains("payTime"));

  // Ids that match no statement order are listed in missing without failing the batch. Only order
  // 9001 is updated.
  auto ok = f.t.call("POST", "/supply/alibaba/settlements/upload-pay-date-batch",
                     {{"rows", {{{"orderId", "9001"}, {"payDate", "2027-01-05"}}, {{"orderId", "9003"}, {"payDate", "2027-01-06"}}}}}, &f.t.admin);
  ASSERT_EQ(ok.status, 200) << ok.body;
  EXPECT_EQ(ok.json_body()["updated"], 1);
  EXPECT_EQ(ok.json_body()["missing"], json::array({"9003"}));
  // The stored payTime is eight hours before UTC midnight of the given day, so the date is read as
  // midnight at UTC+8.
  EXPECT_EQ(f.t.call("GET", one, nullptr, &f.t.admin).json_body()["orders"][0]["payTime"], "2027-01-04T16:00:00.000Z");

  // The export holds both statements, and its header count equals the number of columns in a row.
  auto all = f.t.call("GET", "/supply/alibaba/settlements/reports/download", nullptr, &f.t.admin).json_body();
  EXPECT_EQ(all["rows"].size(), 2u);
  EXPECT_EQ(all["headers"].size(), all["rows"][0].size());
  // hasUnpaid=true keeps only the statement with amount 10, because the amount-0 statement has
  // nothing unpaid.
  auto unpaid = f.t.call("GET", "/supply/alibaba/settlements/reports/download?hasUnpaid=true", nullptr, &f.t.admin).json_body();
  ASSERT_EQ(unpaid["rows"].size(), 1u);
  EXPECT_EQ(unpaid["rows"][0]["account"], "甲");
  EXPECT_EQ(unpaid["rows"][0]["unpaid"], 10.0);
  // The due-date report groups unpaid amounts by post month; both statements share one month.
  auto due = f.t.call("GET", "/supply/alibaba/settlements/reports/due-date", nullptr, &f.t.admin).json_body();
  ASSERT_EQ(due["byMonth"].size(), 1u);
  EXPECT_EQ(due["byMonth"][0]["month"], "2027-01");
  EXPECT_EQ(due["byMonth"][0]["unpaid"], 10.0);
}

TEST(AlibabaPayments, SyncUpsertsByPaymentIdAndPaysTheAccountsOrders) {
  Alibaba f;
  std::string cred = f.authorise();
  f.sync(cred);
  // Syncs payments for the credential, expects 200, and returns the reply with inserted and
  // totalFetched.
  auto sync = [&] {
    auto r = f.t.call("POST", "/supply/alibaba/payments/sync", {{"credentialId", cred}}, &f.t.admin);
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json_body();
  };
  json first = sync();
  EXPECT_GT(first["inserted"].get<int64_t>(), 0);
  // A second sync inserts nothing, so payments are stored once per payment id.
  EXPECT_EQ(sync()["inserted"], 0);
  std::map<std::string, double> totals;
  for (const auto& o : f.orders(cred)) totals[o["orderId"]] = o["totalAmount"];
  json list = f.t.call("GET", "/supply/alibaba/payments?credentialId=" + cred, nullptr, &f.t.admin).json_body();
  EXPECT_EQ(int64_t(list.size()), first["totalFetched"].get<int64_t>());
  std::set<std::string> codes;
  for (const auto& p : list) {
    ASSERT_TRUE(totals.count(p["orderId"])) << p.dump();
    // Every stored payment belongs to a synced order and equals that order's total to within half
    // a cent.
    EXPECT_NEAR(p["amount"].get<double>(), totals[p["orderId"]], 0.005);
    codes.insert(p["status"]);
  }
  for (const auto& c : codes) EXPECT_TRUE(c == "success" || c == "pending" || c == "failed" || c == "refunded") << c;
  // A sync without a credentialId answers 400, and one with an unknown credentialId answers 404.
  EXPECT_EQ(f.t.call("POST", "/supply/alibaba/payments/sync", json::object(), &f.t.admin).status, 400);
  EXPECT_EQ(f.t.call("POST", "/supply/alibaba/payments/sync", {{"credentialId", "nope"}}, &f.t.admin).status, 404);
}

TEST(AlibabaPurchasing, ImportIsAllOrNothingAndBindsEveryLine) {
  Alibaba f;
  std::string cred = f.authorise();
  f.sync(cred);
  // Imports the given order ids for the fixture's supplier. The warehouse is sent only when one is
  // given.
  auto import = [&](const std::vector<std::string>& ids, const std::string& wh = "") {
    json body = {{"orderIds", ids}, {"supplierId", f.supplier}};
    if (!wh.empty()) body["warehouseId"] = wh;
    return f.t.call("POST", "/supply/alibaba/orders/import", body, &f.t.admin);
  };
  json open = f.order_with(cred, [](const json& o) { return o["status"] == "waitsellersend"; });
  json cancelled = f.order_with(cred, [](const json& o) { return o["status"] == "cancel"; });
  const std::string open_id = open["id"], cancelled_id = cancelled["id"];

  // Every offer unmapped: refused with the order and its reason; nothing is created.
  auto before = f.t.call("GET", "/supply/purchase-orders", nullptr, &f.t.admin).json_body();
  // The batch holds an unmapped open order, a cancelled order and an unknown id. It is refused
  // with all three reasons in request order, and no purchase order is created.
  auto r = import({open_id, cancelled_id, "nope"});
  ASSERT_EQ(r.status, 400) << r.body;
  json refused = r.json_body()["refused"];
  ASSERT_EQ(refused.size(), 3u);
  EXPECT_EQ(refused[0]["orderId"], open["orderId"]);
  EXPECT_NE(refused[0]["reason"].get<std::string>().find("未映射"), std::string::npos);
  EXPECT_NE(refused[1]["reason"].get<std::string>().find("取消"), std::string::npos);
  EXPECT_EQ(f.t.call("GET", "/supply/purchase-orders", nullptr, &f.t.admin).json_body().size(), before.size());

  // Map the offers (the product sync lists them; one mapping made without an account serves too).
  auto synced = f.t.call("POST", "/supply/alibaba/products/sync", {{"credentialId", cred}}, &f.t.admin);
  ASSERT_EQ(synced.status, 200) << synced.body;
  EXPECT_GT(synced.json_body()["inserted"].get<int64_t>(), 0);
  EXPECT_EQ(f.t.call("POST", "/supply/alibaba/products/sync", {{"credentialId", cred}}, &f.t.admin).json_body()["inserted"], 0);
  auto detail = f.t.call("GET", "/supply/alibaba/orders/" + open_id, nullptr, &f.t.admin).json_body();
  auto mappings = f.t.call("GET", "/supply/alibaba/products?credentialId=" + cred, nullptr, &f.t.admin).json_body();
  // The first offer of the open order is mapped by patching the account's row to sku_a. Each later
  // offer is mapped by an account-less mapping to sku_b, and import accepts both kinds.
  bool first = true;
  for (const auto& item : detail["items"])
    for (const auto& m : mappings)
      if (m["offerId"] == item["offerId"]) {
        if (first) {
          // The account's row maps it by hand...
          ASSERT_EQ(f.t.call("PATCH", "/supply/alibaba/products/" + m["id"].get<std::string>(), {{"skuId", f.sku_a}}, &f.t.admin).status, 200);
          first = false;
        } else {
          // ...or a mapping without account does.
          ASSERT_EQ(f.t.call("POST", "/supply/alibaba/products", {{"offerId", item["offerId"]}, {"skuId", f.sku_b}}, &f.t.admin).status, 201);
        }
      }
  // A hand-set SKU survives the next sync; its code is joined.
  f.t.call("POST", "/supply/alibaba/products/sync", {{"credentialId", cred}}, &f.t.admin);
  bool kept = false;
  for (const auto& m : f.t.call("GET", "/supply/alibaba/products?credentialId=" + cred, nullptr, &f.t.admin).json_body())
    if (m.value("skuId", "") == f.sku_a) kept = m["skuCode"] == "PO-A";
  EXPECT_TRUE(kept);

  // The import creates one draft purchase order in the chosen warehouse. Its lines follow the
  // order's items one for one in quantity and price, and each line is bound to the order and the
  // credential.
  r = import({open_id}, f.wh);
  ASSERT_EQ(r.status, 201) << r.body;
  json made = r.json_body()["created"];
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0]["orderId"], open["orderId"]);
  json po = f.get(made[0]["purchaseOrderId"]);
  EXPECT_EQ(po["poStatus"], "draft");
  EXPECT_EQ(po["warehouseId"], f.wh);
  EXPECT_EQ(po["items"].size(), detail["items"].size());
  for (size_t i = 0; i < po["items"].size(); ++i) {
    EXPECT_EQ(po["items"][i]["quantity"], detail["items"][i]["quantity"]);
    EXPECT_NEAR(po["items"][i]["unitPrice"].get<double>(), detail["items"][i]["price"].get<double>(), 1e-9);
    auto b = f.on_line("GET", po["items"][i]["id"], "/alibaba", nullptr).json_body();
    EXPECT_EQ(b["alibabaOrderid"], open["orderId"]);
    EXPECT_EQ(b["alibabaAuth"], cred);
  }
  // Bound now: a second import is refused.
  r = import({open_id});
  ASSERT_EQ(r.status, 400);
  EXPECT_NE(r.json_body()["refused"][0]["reason"].get<std::string>().find("已绑定"), std::string::npos);
  // A buyer without the act right of 1688 may not import; another enterprise's ids are unknown.
  Session reader = f.t.add_role_user("reader1", "reader");
  // A reader gets 403 from import.
  EXPECT_EQ(f.t.call("POST", "/supply/alibaba/orders/import", {{"orderIds", {open_id}}, {"supplierId", f.supplier}}, &reader).status, 403);
}

TEST(AlibabaPurchasing, MappingRulesAndOneDefaultAddress) {
  Alibaba f;
  std::string cred = f.authorise();
  auto post = [&](const json& body) { return f.t.call("POST", "/supply/alibaba/products", body, &f.t.admin); };
  // Each of these is refused: an offerId that is not all digits, an unknown SKU, an unknown
  // credential and a negative price.
  for (const json& body : {json{{"offerId", "12ab"}}, json{{"offerId", "1"}, {"skuId", "nope"}}, json{{"offerId", "1"}, {"credentialId", "nope"}},
                           json{{"offerId", "1"}, {"price", -1}}})
    EXPECT_EQ(post(body).status, 400) << body.dump();
  auto m = post({{"offerId", "100"}, {"credentialId", cred}, {"skuId", f.sku_a}});
  ASSERT_EQ(m.status, 201) << m.body;
  EXPECT_EQ(m.json_body()["skuCode"], "PO-A");
  // The same offer with the same credential is a duplicate and answers 409. Without a credential
  // it makes a separate mapping.
  EXPECT_EQ(post({{"offerId", "100"}, {"credentialId", cred}}).status, 409);
  EXPECT_EQ(post({{"offerId", "100"}}).status, 201);  // the same offer without account is another mapping
  const std::string path = "/supply/alibaba/products/" + m.json_body()["id"].get<std::string>();
  // Setting skuId to null unmaps the row, and skuCode disappears from the reply.
  auto unmapped = f.t.call("PATCH", path, {{"skuId", nullptr}}, &f.t.admin);
  ASSERT_EQ(unmapped.status, 200) << unmapped.body;
  EXPECT_FALSE(unmapped.json_body().contains("skuCode"));

  auto addr = [&](const json& body) {
    auto r = f.t.call("POST", "/supply/alibaba/addresses", body, &f.t.admin);
    EXPECT_EQ(r.status, 201) << r.body;
    return r.json_body()["id"].get<std::string>();
  };
  // A blank contact name is refused, and so is a missing phone.
  EXPECT_EQ(f.t.call("POST", "/supply/alibaba/addresses", {{"contactName", "  "}, {"contactPhone", "1"}}, &f.t.admin).status, 400);
  EXPECT_EQ(f.t.call("POST", "/supply/alibaba/addresses", {{"contactName", "张三"}}, &f.t.admin).status, 400);
  auto defaults = [&] {
    std::vector<std::string> out;
    for (const auto& a : f.t.call("GET", "/supply/alibaba/addresses", nullptr, &f.t.admin).json_body())
      if (a.value("isDefault", false)) out.push_back(a["id"]);
    return out;
  };
  // The first address becomes the default even though isDefault is false. Each default check below
  // finds exactly one.
  std::string one = addr({{"contactName", "张三"}, {"contactPhone", "13800000000"}, {"isDefault", false}});
  EXPECT_EQ(defaults(), std::vector<std::string>{one});  // the first is the default
  // Creating or patching an address with isDefault true moves the single default to it.
  std::string two = addr({{"contactName", "李四"}, {"contactPhone", "13900000000"}, {"city", "深圳"}, {"isDefault", true}});
  EXPECT_EQ(defaults(), std::vector<std::string>{two});
  ASSERT_EQ(f.t.call("PATCH", "/supply/alibaba/addresses/" + one, {{"isDefault", true}}, &f.t.admin).status, 200);
  EXPECT_EQ(defaults(), std::vector<std::string>{one});
  // Null clears a field; deleting the default hands it to the other.
  auto cleared = f.t.call("PATCH", "/supply/alibaba/addresses/" + two, {{"city", nullptr}}, &f.t.admin);
  ASSERT_EQ(cleared.status, 200);
  EXPECT_FALSE(cleared.json_body().contains("city") && !cleared.json_body()["city"].is_null());
  // Deleting the default address hands the default to the one that remains.
  ASSERT_EQ(f.t.call("DELETE", "/supply/alibaba/addresses/" + one, nullptr, &f.t.admin).status, 204);
  EXPECT_EQ(defaults(), std::vector<std::string>{two});
}

TEST(AlibabaOverview, TheDashboardCountsAccountsOrdersToHandleAndUnsettledOrders) {
  Alibaba f;
  auto kpi = [&] { return f.t.call("GET", "/supply/overview", nullptr, &f.t.admin).json_body(); };
  // Before any account is authorised, the credential count is 0.
  EXPECT_EQ(kpi()["sync"]["alibaba"]["credentialCount"], 0);
  std::string cred = f.authorise();
  f.sync(cred);
  json o = kpi();
  EXPECT_EQ(o["sync"]["alibaba"]["credentialCount"], 1);
  EXPECT_TRUE(o["sync"]["alibaba"]["lastSyncedAt"].is_string());
  int64_t to_handle = 0;
  for (const auto& ord : f.orders(cred)) {
    const std::string s = ord["status"];
    // An order to handle is one that is unpaid, awaiting receipt, or awaiting seller action while
    // awaiting receipt; the dashboard count must equal this number.
    to_handle += s == "waitbuyerpay" || s == "waitbuyerreceive" || s == "waitselleractioninwaitbuyerreceive";
  }
  EXPECT_GT(to_handle, 0);
  EXPECT_EQ(o["kpi"]["alibabaFba"]["alibabaPendingOrders"], to_handle);
  int64_t unsettled = 0;
  const json statements = f.t.call("POST", "/supply/alibaba/settlements/list", {{"pageSize", 100}}, &f.t.admin).json_body();
  // Unsettled is the sum of quantity over statements with unpaid above 0, not the count of those
  // statements.
  for (const auto& st : statements["rows"])
    if (st["unpaid"].get<double>() > 0) unsettled += st["quantity"].get<int64_t>();
  EXPECT_GT(unsettled, 0);
  EXPECT_EQ(o["kpi"]["alibabaFba"]["alibabaPendingSettlement"], unsettled);
}

}  // namespace
}  // namespace corvex::testing
