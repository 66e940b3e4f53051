// Transport master data through the real dispatcher: the freight calculator's bands as a table,
// companies, channels and rate tiers under their read and write names, types, service
// connections with their sealed secret and connection test, and carriers' edits.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "resources/engine.hpp"
#include "resources/transport_rules.hpp"
#include "test_support.hpp"

namespace corvex::testing {
namespace {

namespace tr = resources::transport;

// Checks the freight calculator's band choice and pricing directly, then drives the HTTP routes
// through a fixture that pairs the test app's admin with a member of a second enterprise. The pure
// price function takes a tier list plus a weight and a volume, and returns either a Quote or an
// error string. The route tests create companies, then channels under them, then tiers under
// channels, because each record refers to the one before. Service connections are tested against a
// loopback HTTP server started inside the test, with the allowed host set through an environment
// variable.
TEST(TransportRules, CalculatorPicksTheBandAndPrices) {
  // Builds a tier with optional weight and volume bounds; an empty optional leaves that side of
  // the band open, and every tier here is priced in USD.
  auto tier = [](std::string id, std::optional<double> lo, std::optional<double> hi, std::optional<double> vlo,
                 std::optional<double> vhi, double base, double kg, double m3) {
    tr::Tier t;
    t.id = std::move(id);
    t.min_weight = lo, t.max_weight = hi, t.min_volume = vlo, t.max_volume = vhi;
    t.base_fee = base, t.per_kg_fee = kg, t.per_m3_fee = m3;
    t.currency = "USD";
    return t;
  };
  // The tiers overlap: mid holds 10 to 50, and heavy and heavy-twin both start at 20 with no top.
  // A 20 kg parcel therefore falls in three bands, and the tie-break rules decide which one prices
  // it.
  const std::vector<tr::Tier> tiers = {
      tier("small", std::nullopt, 10, std::nullopt, 0.1, 10, 2, 0),
      tier("mid", 10, 50, std::nullopt, std::nullopt, 30, 1.5, 100),
      tier("heavy", 20, std::nullopt, std::nullopt, std::nullopt, 50, 1, 0),
      tier("heavy-twin", 20, std::nullopt, std::nullopt, std::nullopt, 99, 9, 9),
  };
  struct Case {
    double weight, volume;
    const char* tier;  // nullptr: refused
    // Freight is the base fee, which covers the first kilogram, plus the per-kg fee on the rest,
    // plus the per-m³ fee times the volume; for example, 9.99 kg in small gives 10 + 2 × 8.99 =
    // 27.98.
    double chargeable, freight;
  } cases[] = {
      {5, 0, "small", 5, 18},                 // 10 + 2 × 4
      {0.5, 0, "small", 0.5, 10},             // under the first kilogram: the first-weight fee alone
      {9.99, 0, "small", 9.99, 27.98},        // just under the band's maximum
      {10, 0, "mid", 10, 43.5},               // the maximum belongs to the next band: 30 + 1.5 × 9
      {12, 0.12, "mid", 20, 70.5},            // volumetric 20 kg: 30 + 1.5 × 19 + 100 × 0.12
      {20, 0, "heavy", 20, 69},               // mid and heavy both hold 20: the higher minimum wins, the first of equals
      {0, 0.05, "heavy", 8.33, 57.33},        // volume only: weight bands are not checked; 0.05 m³ = 8.33 kg
      {5, 0.2, nullptr, 0, 0},                // small refuses the volume, the others the weight
      {0, 0, nullptr, 0, 0},
      {-1, 0, nullptr, 0, 0},
  };
  for (const auto& c : cases) {
    auto r = tr::price(tiers, c.weight, c.volume);
    // Refused cases only check that an error string comes back, not what it says.
    if (!c.tier) {
      EXPECT_TRUE(std::holds_alternative<std::string>(r)) << c.weight << " / " << c.volume;
      continue;
    }
    // ASSERT ends the test before std::get<tr::Quote> could throw on an error result, and it
    // prints the refusal text instead.
    ASSERT_TRUE(std::holds_alternative<tr::Quote>(r)) << c.weight << " / " << c.volume << ": " << std::get<std::string>(r);
    const auto& q = std::get<tr::Quote>(r);
    EXPECT_EQ(q.tier_id, c.tier) << c.weight << " / " << c.volume;
    EXPECT_DOUBLE_EQ(q.chargeable_weight, c.chargeable) << c.weight << " / " << c.volume;
    EXPECT_DOUBLE_EQ(q.freight, c.freight) << c.weight << " / " << c.volume;
  }
  // An empty tier list has no band to choose, so even a valid 1 kg parcel is refused.
  EXPECT_TRUE(std::holds_alternative<std::string>(tr::price({}, 1, 0)));
}

// Fixture for the route tests: a fresh TestApp per test, plus a session in a second enterprise,
// used to show that one enterprise's records are invisible to the other.
struct Transport {
  TestApp t;
  // Declared after t because its initializer calls t.add_enterprise, and members are initialized
  // in declaration order.
  Session other = t.add_enterprise("Beta 物流", "bob");
  // Without a session, the call runs as the app's admin.
  Reply call(const std::string& method, const std::string& path, const json& body = json::object(), const Session* as = nullptr) {
    return t.call(method, path, body, as ? as : &t.admin);
  }
  // On any status other than 201, the failure is recorded but the test goes on with an empty id,
  // so later steps fail on that empty id.
  std::string made(const std::string& path, const json& body, const Session* as = nullptr) {
    auto r = call("POST", path, body, as);
    EXPECT_EQ(r.status, 201) << path << ": " << r.body;
    return r.json_body().value("id", "");
  }
  // Sends a GET with a null body and returns the parsed reply; used for routes that answer a JSON
  // array.
  json list(const std::string& path) { return call("GET", path, nullptr).json_body(); }
};

TEST(Transport, CompaniesChannelsAndRatesUnderTheirReadAndWriteNames) {
  Transport s;
  // The name is sent padded with spaces and read back trimmed; companyType falls back to
  // freight_forwarder when it is omitted.
  std::string co = s.made("/supply/ship/companies", {{"companyName", "  顺达货代 "}, {"companyCode", "SD"}});
  std::string co2 = s.made("/supply/ship/companies", {{"companyName", "远洋船务"}, {"companyType", "shipping_line"}});
  // Created in the other enterprise, so it never shows in the admin's lists and cannot anchor one
  // of the admin's channels.
  std::string foreign = s.made("/supply/ship/companies", {{"companyName", "别家"}}, &s.other);
  json company = s.call("GET", "/supply/ship/companies/" + co).json_body();
  EXPECT_EQ(company["companyName"], "顺达货代");
  EXPECT_EQ(company["companyType"], "freight_forwarder");
  EXPECT_EQ(company["isActive"], true);

  // Refusals: each answers a message and leaves nothing behind.
  struct Bad {
    const char* path;
    json body;
    int status;
  } bad[] = {
      {"/supply/ship/companies", {{"companyName", "   "}}, 400},
      {"/supply/ship/companies", {{"companyName", "X"}, {"companyType", "bank"}}, 400},
      {"/supply/ship/channels", {{"channelName", "无公司"}}, 400},
      {"/supply/ship/channels", {{"channelName", "别家的"}, {"transcompanyId", foreign}}, 400},
      {"/supply/ship/channels", {{"channelName", "X"}, {"transcompanyId", co}, {"channelKind", "space"}}, 400},
      {"/supply/ship/transdetails", {{"minWeightKg", 1}}, 400},
  };
  // Each refusal must be a 400 carrying a message; a company from another enterprise is refused as
  // bad input, just like a missing one.
  for (const auto& b : bad) {
    auto r = s.call("POST", b.path, b.body);
    EXPECT_EQ(r.status, b.status) << b.path << " " << b.body.dump();
    EXPECT_TRUE(r.json_body().contains("message")) << r.body;
  }
  // Two companies remain: the padded-name one and the shipping line. Neither the refused posts nor
  // the other enterprise's company add any.
  EXPECT_EQ(s.list("/supply/ship/companies").size(), 2u);
  EXPECT_EQ(s.list("/supply/ship/channels").size(), 0u);
  // The list with an empty body answers every company (the selects of the other screens), a page when asked.
  for (int i = 0; i < 25; ++i) s.made("/supply/ship/companies", {{"companyName", "批量" + std::to_string(i)}, {"companyType", "express"}});
  // 27 is the two earlier companies plus the 25 just made; with no page fields, every row comes
  // back in one reply.
  json listed = s.call("POST", "/supply/ship/companies/list", json::object()).json_body();
  EXPECT_EQ(listed["rows"].size(), 27u);
  EXPECT_EQ(listed["total"], 27);
  EXPECT_EQ(s.call("POST", "/supply/ship/companies/list", {{"page", 1}, {"pageSize", 10}}).json_body()["rows"].size(), 10u);
  // The type filter and the search apply together, so only 远洋船务 matches.
  listed = s.call("POST", "/supply/ship/companies/list", {{"companyType", "shipping_line"}, {"search", "远洋"}}).json_body();
  ASSERT_EQ(listed["rows"].size(), 1u);
  EXPECT_EQ(listed["rows"][0]["id"], co2);

  // Channels are written with transcompanyId, channelKind, estimatedMaxDays and notes. They are
  // read back as companyId, shipMethod, leadTimeDays and remark, with the company's name joined
  // in.
  std::string ch = s.made("/supply/ship/channels", {{"channelName", "美森快船"}, {"transcompanyId", co}, {"channelKind", "sea"},
                                                     {"destCountry", "US"}, {"estimatedMaxDays", 18}, {"notes", "周三截单"}});
  std::string ch2 = s.made("/supply/ship/channels", {{"channelName", "空派"}, {"transcompanyId", co2}, {"channelKind", "air"}});
  // Without a company filter every channel of the enterprise comes back; with it, that company's.
  json all = s.list("/supply/ship/channels");
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(s.list("/supply/ship/channels?transcompanyId=" + co2).size(), 1u);
  json one = s.call("GET", "/supply/ship/channels/" + ch).json_body();
  EXPECT_EQ(one["companyId"], co);
  EXPECT_EQ(one["companyName"], "顺达货代");
  EXPECT_EQ(one["shipMethod"], "sea");
  EXPECT_EQ(one["leadTimeDays"], 18);
  EXPECT_EQ(one["remark"], "周三截单");
  // An edit's null clears an optional field.
  ASSERT_EQ(s.call("PATCH", "/supply/ship/channels/" + ch, {{"notes", nullptr}, {"estimatedMaxDays", 20}}).status, 200);
  one = s.call("GET", "/supply/ship/channels/" + ch).json_body();
  EXPECT_EQ(one["remark"], nullptr);
  EXPECT_EQ(one["leadTimeDays"], 20);

  // Rate tiers: bands in order, fees not negative, currency of the list.
  for (const json& body : {json{{"channelId", ch}, {"minWeightKg", 10}, {"maxWeightKg", 5}},
                           json{{"channelId", ch}, {"minVolumeM3", 2}, {"maxVolumeM3", 1}},
                           json{{"channelId", ch}, {"baseFee", -1}},
                           json{{"channelId", ch}, {"currency", "XYZ"}},
                           json{{"channelId", ch}, {"perKgFee", "abc"}}}) {
    // Inverted weight bounds, inverted volume bounds, a negative fee, an unknown currency and a
    // non-numeric fee are each refused, and none of them stores a tier.
    auto r = s.call("POST", "/supply/ship/transdetails", body);
    EXPECT_EQ(r.status, 400) << body.dump();
    EXPECT_TRUE(r.json_body().contains("message"));
  }
  EXPECT_EQ(s.list("/supply/ship/transdetails").size(), 0u);
  // t1 covers up to 10 kg and t2 from 10 kg up, with a volume fee and CNY, so together they repeat
  // the small and mid bands of the unit test; t1 gets the default currency, USD.
  std::string t1 = s.made("/supply/ship/transdetails", {{"channelId", ch}, {"maxWeightKg", 10}, {"baseFee", 10}, {"perKgFee", 2}});
  std::string t2 = s.made("/supply/ship/transdetails", {{"channelId", ch}, {"minWeightKg", 10}, {"baseFee", 30}, {"perKgFee", 1.5},
                                                         {"perM3Fee", 100}, {"currency", "CNY"}, {"notes", "重货"}});
  s.made("/supply/ship/transdetails", {{"channelId", ch2}, {"baseFee", 99}});
  // Fees are written as baseFee, perKgFee and perM3Fee, and read back as firstWeightFee,
  // additionalWeightFee and unitPrice.
  json tier = s.call("GET", "/supply/ship/transdetails/" + t2).json_body();
  EXPECT_EQ(tier["channelName"], "美森快船");
  EXPECT_EQ(tier["firstWeightFee"], 30);
  EXPECT_EQ(tier["additionalWeightFee"], 1.5);
  EXPECT_EQ(tier["unitPrice"], 100);
  EXPECT_EQ(tier["remark"], "重货");
  EXPECT_EQ(s.call("GET", "/supply/ship/transdetails/" + t1).json_body()["currency"], "USD");
  // Only ch's two tiers come back; the tier on ch2 is filtered out.
  EXPECT_EQ(s.list("/supply/ship/transdetails?channelId=" + ch).size(), 2u);

  // The calculator: by channel, or by a tier naming its channel; the server picks the band.
  auto calc = [&](const std::string& query, const Session* as = nullptr) { return s.call("GET", "/supply/ship/calc-freight?" + query, nullptr, as); };
  // Same numbers as the unit case: 0.12 m³ makes 20 kg chargeable, so t2 prices 30 + 1.5 × 19 +
  // 100 × 0.12 = 70.5 in t2's currency.
  auto r = calc("channelId=" + ch + "&weightKg=12&volumeM3=0.12");
  ASSERT_EQ(r.status, 200) << r.body;
  json q = r.json_body();
  EXPECT_EQ(q["transdetailId"], t2);
  EXPECT_EQ(q["freight"], 70.5);
  EXPECT_EQ(q["currency"], "CNY");
  EXPECT_EQ(q["chargeableWeight"], 20);
  EXPECT_TRUE(q["breakdown"].is_string());
  // The first tier named, but the weight is the second tier's: the second prices it.
  r = calc("transdetailId=" + t1 + "&weightKg=15&volumeM3=0");
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.json_body()["transdetailId"], t2);
  EXPECT_EQ(r.json_body()["freight"], 51);
  // 5 kg stays in t1: 10 + 2 × 4 = 18; volumeM3 may be left out of the query.
  r = calc("transdetailId=" + t1 + "&weightKg=5");
  EXPECT_EQ(r.json_body()["freight"], 18);
  struct CalcRefusal {
    std::string query;
    int status;
  } refusals[] = {
      {"channelId=nope&weightKg=1", 404},
      {"transdetailId=nope&weightKg=1", 404},
      {"channelId=" + ch + "&weightKg=abc", 400},
      {"channelId=" + ch + "&weightKg=1&volumeM3=1e999", 400},
      {"channelId=" + ch2 + "&weightKg=1&volumeM3=0", 200},
      {"channelId=" + ch + "&weightKg=0&volumeM3=0", 400},
      {"weightKg=1", 400},
  };
  // Unknown ids answer 404. A non-numeric weight, 1e999 (which does not fit a double), a zero
  // parcel and a query naming neither channel nor tier answer 400. ch2's single tier has no
  // bounds, so 1 kg prices there with 200.
  for (const auto& c : refusals) {
    auto rr = calc(c.query);
    EXPECT_EQ(rr.status, c.status) << c.query << " " << rr.body;
    // Only refusals are checked for a message.
    if (c.status != 200) {
      EXPECT_TRUE(rr.json_body().contains("message")) << c.query;
    }
  }
  // Another enterprise's member cannot price on our channel.
  EXPECT_EQ(calc("channelId=" + ch + "&weightKg=1", &s.other).status, 404);

  // A company with channels stays; its channels first.
  r = s.call("DELETE", "/supply/ship/companies/" + co2);
  EXPECT_EQ(r.status, 409);
  EXPECT_TRUE(r.json_body().contains("message"));
  EXPECT_EQ(s.list("/supply/ship/companies").size(), 27u);
}

TEST(Transport, TypesAreADictionaryWithUniqueCodes) {
  Transport s;
  std::string sea = s.made("/supply/ship/transtypes", {{"typeCode", "SEA"}, {"typeName", "海运"}, {"sortOrder", 2}});
  s.made("/supply/ship/transtypes", {{"typeCode", "AIR"}, {"typeName", "空运"}, {"sortOrder", 1}});
  // typeCode must be unique: a second SEA conflicts with 409, while a blank name or a missing code
  // is a 400.
  EXPECT_EQ(s.call("POST", "/supply/ship/transtypes", {{"typeCode", "SEA"}, {"typeName", "重复"}}).status, 409);
  EXPECT_EQ(s.call("POST", "/supply/ship/transtypes", {{"typeCode", "X"}, {"typeName", "  "}}).status, 400);
  EXPECT_EQ(s.call("POST", "/supply/ship/transtypes", {{"typeName", "无编码"}}).status, 400);
  // Deactivating SEA hides it from the default list, which returns active types only.
  ASSERT_EQ(s.call("PATCH", "/supply/ship/transtypes/" + sea, {{"isActive", false}}).status, 200);
  json active = s.list("/supply/ship/transtypes");
  ASSERT_EQ(active.size(), 1u);
  EXPECT_EQ(active[0]["typeCode"], "AIR");
  // includeInactive=true brings SEA back; AIR sorts first because its sortOrder of 1 is lower than
  // SEA's 2.
  json all = s.list("/supply/ship/transtypes?includeInactive=true");
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0]["typeCode"], "AIR");  // sort order first
  EXPECT_EQ(all[1]["isActive"], false);
}

// A local stand-in for the provider, reachable only because the test allows its address.
struct StandIn {
  httplib::Server server;
  std::thread thread;
  int port = 0;
  // Serves /open/ping with an ok reply on a free loopback port. The constructor waits until the
  // listener thread reports running, so no request can arrive before the server accepts.
  StandIn() {
    server.Get("/open/ping", [](const httplib::Request&, httplib::Response& res) { res.set_content("{\"ok\":true}", "application/json"); });
    // Binding before the thread starts fixes the port, which the test needs to build the endpoint
    // URL.
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The joinable check lets the destructor call stop again after the test has already stopped the
  // server.
  void stop() {
    server.stop();
    if (thread.joinable()) thread.join();
  }
  ~StandIn() { stop(); }
};

TEST(Transport, ServiceSecretIsWriteOnlyAndTheConnectionTestRecordsItsResult) {
  ::setenv("CORVEX_LOGISTICS_HOSTS", "127.0.0.1", 1);
  Transport s;
  StandIn provider;
  const std::string endpoint = "http://127.0.0.1:" + std::to_string(provider.port) + "/open/ping";
  std::string co = s.made("/supply/ship/companies", {{"companyName", "智汇"}});
  // Written with apiKey, apiEndpoint and a config object holding appSecret and remark; the service
  // name is trimmed on save.
  auto created = s.call("POST", "/supply/ship/zhihui-services",
                        {{"serviceName", " 智汇物流 "}, {"apiKey", "key-1"}, {"apiEndpoint", endpoint}, {"transcompanyId", co},
                         {"config", {{"appSecret", "very-secret-9"}, {"remark", "主账号"}}}});
  ASSERT_EQ(created.status, 201) << created.body;
  const std::string id = created.json_body()["id"];
  // Reads the stored document straight from the database and unseals appSecret with the app's
  // opener, going around the routes that hide it; when nothing opens, the lambda returns an empty
  // string.
  auto stored_secret = [&] {
    auto conn = s.t.app->db().acquire();
    auto doc = s.t.app->engine().load(*conn, s.t.app->engine().def("zhihui-service"), s.t.admin.ent, id);
    return s.t.app->open_secret(doc->value("appSecret", "")).value_or("");
  };
  EXPECT_EQ(stored_secret(), "very-secret-9");
  // Neither the list nor the single read may carry the plaintext secret, and the create reply is
  // checked the same way below.
  for (const std::string& path : {std::string("/supply/ship/zhihui-services"), "/supply/ship/zhihui-services/" + id})
    EXPECT_EQ(s.call("GET", path, nullptr).body.find("very-secret-9"), std::string::npos) << path;
  EXPECT_EQ(created.body.find("very-secret-9"), std::string::npos);
  // Read names differ from write names: appKey, endpoint and remark, plus hasAppSecret in place of
  // the secret and no config object. lastTestOk stays null until a test runs.
  json one = s.call("GET", "/supply/ship/zhihui-services/" + id).json_body();
  EXPECT_EQ(one["serviceName"], "智汇物流");
  EXPECT_EQ(one["provider"], "zhihui");
  EXPECT_EQ(one["appKey"], "key-1");
  EXPECT_EQ(one["endpoint"], endpoint);
  EXPECT_EQ(one["remark"], "主账号");
  EXPECT_EQ(one["hasAppSecret"], true);
  EXPECT_EQ(one["lastTestOk"], nullptr);
  EXPECT_FALSE(one.contains("appSecret"));
  EXPECT_FALSE(one.contains("config"));

  // An empty or absent secret keeps the stored one; a new one replaces it.
  ASSERT_EQ(s.call("PATCH", "/supply/ship/zhihui-services/" + id, {{"config", {{"appSecret", ""}, {"remark", "改"}}}}).status, 200);
  ASSERT_EQ(s.call("PATCH", "/supply/ship/zhihui-services/" + id, {{"serviceName", "智汇物流2"}}).status, 200);
  EXPECT_EQ(stored_secret(), "very-secret-9");
  ASSERT_EQ(s.call("PATCH", "/supply/ship/zhihui-services/" + id, {{"config", {{"appSecret", "next-secret"}}}}).status, 200);
  EXPECT_EQ(stored_secret(), "next-secret");

  // Listed without a company filter, and with one.
  s.made("/supply/ship/zhihui-services", {{"serviceName", "无公司服务"}});
  EXPECT_EQ(s.list("/supply/ship/zhihui-services").size(), 2u);
  EXPECT_EQ(s.list("/supply/ship/zhihui-services?transcompanyId=" + co).size(), 1u);

  // Addresses that may not be called are refused when saved.
  for (const char* bad : {"ftp://127.0.0.1/x", "file:///etc/passwd", "http://user@127.0.0.1/", "https://intranet.local/api",
                          "http://169.254.169.254/latest"}) {
    // Each address is refused with 400: a non-HTTP scheme, a user part, or a host not on the
    // allowed list.
    auto r = s.call("PATCH", "/supply/ship/zhihui-services/" + id, {{"apiEndpoint", bad}});
    EXPECT_EQ(r.status, 400) << bad;
    EXPECT_TRUE(r.json_body().contains("message")) << bad;
  }
  // The refused patches left the stored endpoint unchanged.
  EXPECT_EQ(s.call("GET", "/supply/ship/zhihui-services/" + id).json_body()["endpoint"], endpoint);

  // Calls the saved endpoint; the loopback server answers ok, and the result is stored as
  // lastTestOk.
  auto r = s.call("POST", "/supply/ship/zhihui-services/" + id + "/test");
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.json_body()["ok"], true);
  EXPECT_EQ(s.call("GET", "/supply/ship/zhihui-services/" + id).json_body()["lastTestOk"], true);
  // With the server gone the call fails, yet the route still answers 200, carrying ok false with a
  // message and recording false.
  provider.stop();
  r = s.call("POST", "/supply/ship/zhihui-services/" + id + "/test");
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.json_body()["ok"], false);
  EXPECT_FALSE(r.json_body().value("message", "").empty());
  EXPECT_EQ(s.call("GET", "/supply/ship/zhihui-services/" + id).json_body()["lastTestOk"], false);
  // Another enterprise cannot run the test on this record: 404.
  EXPECT_EQ(s.call("POST", "/supply/ship/zhihui-services/" + id + "/test", json::object(), &s.other).status, 404);
  // Once the address is no longer allowed, the test refuses to call it and records nothing; the
  // record can still be switched off.
  ::unsetenv("CORVEX_LOGISTICS_HOSTS");
  r = s.call("POST", "/supply/ship/zhihui-services/" + id + "/test");
  EXPECT_EQ(r.status, 400);
  EXPECT_TRUE(r.json_body().contains("message"));
  // The patch carries no endpoint, so it saves even though the stored endpoint is no longer
  // allowed.
  ASSERT_EQ(s.call("PATCH", "/supply/ship/zhihui-services/" + id, {{"isActive", false}}).status, 200);
  one = s.call("GET", "/supply/ship/zhihui-services/" + id).json_body();
  EXPECT_EQ(one["lastTestOk"], false);
  EXPECT_EQ(one["isActive"], false);
}

TEST(Transport, CarriersAreEditedAndDisabledKeepingTheirKey) {
  Transport s;
  std::string id = s.made("/supply/carriers", {{"carrierCode", "DHL"}, {"carrierName", "敦豪"}, {"carrierType", "express"}, {"apiKey", "k-1"}});
  // An unknown carrierType is refused with 400.
  EXPECT_EQ(s.call("POST", "/supply/carriers", {{"carrierCode", "X"}, {"carrierType", "rocket"}}).status, 400);
  // An empty apiKey in an edit keeps the stored key, so hasApiKey stays true after the rename and
  // the disabling.
  ASSERT_EQ(s.call("PATCH", "/supply/carriers/" + id, {{"carrierName", "敦豪快递"}, {"isActive", false}, {"apiKey", ""}}).status, 200);
  json c = s.call("GET", "/supply/carriers/" + id).json_body();
  EXPECT_EQ(c["carrierName"], "敦豪快递");
  EXPECT_EQ(c["isActive"], false);
  EXPECT_EQ(c["hasApiKey"], true);
  // An edit from another enterprise finds no such carrier: 404.
  EXPECT_EQ(s.call("PATCH", "/supply/carriers/" + id, {{"isActive", true}}, &s.other).status, 404);
  // The carrier's channels: those of the transport company with the same code.
  std::string co = s.made("/supply/ship/companies", {{"companyName", "敦豪"}, {"companyCode", "dhl"}});
  s.made("/supply/ship/channels", {{"channelName", "DHL 经济"}, {"transcompanyId", co}});
  s.made("/supply/ship/channels", {{"channelName", "别的"}, {"transcompanyId", s.made("/supply/ship/companies", {{"companyName", "其他"}})}});
  json channels = s.list("/supply/carriers/" + id + "/channels");
  ASSERT_EQ(channels.size(), 1u);
  EXPECT_EQ(channels[0]["channelName"], "DHL 经济");
}

}  // namespace
}  // namespace corvex::testing
