// Restock suggestions: the formula as a table, then the figures read back from real postings on
// different days (which kinds count as sales, the 30-day window's edges, lead and cycle lookups),
// dry runs that keep nothing, kept plans, and the Amazon snapshots.
#include <gtest/gtest.h>

#include "common/clock.hpp"
#include "http/app.hpp"
#include "ledger/ledger.hpp"
#include "resources/planning_replenishment_rules.hpp"
#include "test_support.hpp"

namespace corvex::testing {
namespace {

namespace rp = resources::replenishment;
constexpr int64_t kDay = 24LL * 3600 * 1000;

TEST(ReplenishmentRules, FormulaRoundsUpAndLeavesDaysEmptyWithoutSales) {
  struct Case {
    int64_t stock, transit, sold, lead, cycle;
    int64_t recommended;
    std::optional<double> days;
    double avg;
  } cases[] = {
      {0, 0, 30, 10, 30, 40, 0.0, 1},            // 1 a day over 40 days
      {10, 5, 30, 10, 30, 25, 15.0, 1},          // stock and transit both count
      {0, 0, 10, 0, 30, 10, 0.0, 0.3333},        // 10 ÷ 30 × 30 is exactly 10, not 11
      {0, 0, 1, 0, 1, 1, 0.0, 0.0333},           // a thirtieth of a unit still asks for one
      {3, 0, 7, 5, 30, 6, 12.9, 0.2333},         // 7 × 35 ÷ 30 = 8.17 → 9 − 3; 3 × 30 ÷ 7 = 12.857
      {100, 0, 30, 10, 30, 0, 100.0, 1},         // enough: never below 0
      {5, 0, 0, 10, 30, 0, std::nullopt, 0},     // no sales: nothing, and no days of supply
      {0, 0, 0, 0, 30, 0, std::nullopt, 0},
      {0, 40, 30, 10, 30, 0, 40.0, 1},           // what is coming covers it exactly
  };
  for (const auto& c : cases) {
    auto f = rp::figures_of({c.stock, c.transit, c.sold, c.lead, c.cycle});
    SCOPED_TRACE(std::to_string(c.stock) + "/" + std::to_string(c.transit) + "/" + std::to_string(c.sold));
    EXPECT_EQ(f.recommended, c.recommended);
    EXPECT_NEAR(f.daily_avg_sales, c.avg, 1e-9);
    ASSERT_EQ(f.days_of_supply.has_value(), c.days.has_value());
    if (c.days) {
      EXPECT_NEAR(*f.days_of_supply, *c.days, 1e-9);
    }
  }
  // The window: today and the 29 days before, from midnight UTC.
  const int64_t noon = 20000 * kDay + 12 * 3600 * 1000;
  EXPECT_EQ(rp::window_start_ms(noon), (20000 - 29) * kDay);
  EXPECT_EQ(rp::window_start_ms(20000 * kDay), (20000 - 29) * kDay);
}

struct Restock {
  TestApp t;
  std::string wh, wh2;
  const int64_t start = t.now;  // 2027-01-15T08:00:00Z

  std::string made(const std::string& path, const json& body) {
    auto r = t.call("POST", path, body, &t.admin);
    EXPECT_EQ(r.status, 201) << path << ": " << r.body;
    return r.json_body().value("id", "");
  }
  Restock() {
    wh = made("/supply/warehouse", {{"name", "甲仓"}});
    wh2 = made("/supply/warehouse", {{"name", "乙仓"}});
  }
  std::string product(const std::string& code) { return made("/supply/material", {{"skuCode", code}, {"skuName", code + " 名"}}); }
  void at(int64_t ms) {
    t.now = ms;
    t.admin = t.login(TestApp::kCompany, "admin", TestApp::kPassword);
  }
  // One ledger operation at the current clock.
  void post(const std::string& op, const std::string& w, const std::string& sku, int64_t q, const std::string& target = "") {
    auto conn = t.app->db().acquire();
    store::WriteTx tx(t.app->db(), *conn);
    engine::Scope s{*conn, t.admin.ent, t.admin.user, t.now, {}};
    ledger::Posting p;
    ledger::PostLine l;
    l.op = op;
    l.warehouse_id = w;
    l.sku_id = sku;
    l.quantity = q;
    l.target_warehouse_id = target;
    p.lines.push_back(l);
    ledger::post(*t.app, s, p);
    tx.commit();
  }
  json recompute(bool dry, const std::string& name = "") {
    json body = {{"dryRun", dry}};
    if (!name.empty()) body["planName"] = name;
    auto r = t.call("POST", "/supply/replenishment/recompute", body, &t.admin);
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json_body();
  }
  static json line_of(const json& items, const std::string& sku) {
    for (const auto& i : items)
      if (i["skuId"] == sku) return i;
    return json();
  }
  int64_t plan_count() {
    auto r = t.call("GET", "/supply/replenishment/plans", nullptr, &t.admin);
    EXPECT_EQ(r.status, 200) << r.body;
    return int64_t(r.json_body().size());
  }
};

TEST(Replenishment, SalesKindsWindowAndStockFigures) {
  Restock r;
  std::string sold = r.product("RS-SOLD"), moved = r.product("RS-MOVED"), edge = r.product("RS-EDGE"),
              idle = r.product("RS-IDLE");
  // A long cycle for the product that only moves between warehouses, so that its few sales show.
  r.made("/supply/material/stock-cycle", {{"skuId", moved}, {"cycleDays", 300}});
  // Day −40: stock arrives.
  r.at(r.start - 40 * kDay);
  r.post("inbound", r.wh, sold, 100);
  r.post("inbound", r.wh2, sold, 50);
  r.post("inbound", r.wh, moved, 20);
  r.post("inbound", r.wh, edge, 110);
  r.post("inbound", r.wh, idle, 3);
  // A sale older than the window is left out.
  r.at(r.start - 31 * kDay);
  r.post("outbound", r.wh, sold, 40);
  // Sales of every counted kind inside the window, in both warehouses.
  r.at(r.start - 2 * kDay);
  r.post("outbound", r.wh, sold, 20);
  r.post("lock", r.wh, sold, 15);
  r.post("ship_out", r.wh, sold, 10);  // 5 stay reserved: not available
  r.post("assembly_out", r.wh2, sold, 30);
  r.post("expect_inbound", r.wh, sold, 7);
  // Transfers only move stock: never sales; what is still moving is in transit.
  r.post("transfer_out", r.wh, moved, 15, r.wh2);
  r.post("transfer_in", r.wh2, moved, 10);
  r.post("outbound", r.wh, moved, 3);
  r.post("taking_loss", r.wh, idle, 3);  // a count's loss is not a sale either
  // The window's edges: the first moment of the 30th day back counts, the last of the 31st does not.
  const int64_t first = rp::window_start_ms(r.start);
  r.at(first);
  r.post("outbound", r.wh, edge, 9);
  r.at(first - 1);
  r.post("outbound", r.wh, edge, 100);
  // Later today still counts.
  r.at(r.start / kDay * kDay + kDay - 1);
  r.post("outbound", r.wh, edge, 1);
  r.at(r.start);

  json preview = r.recompute(true);
  EXPECT_EQ(preview["itemCount"], 3) << preview.dump();
  EXPECT_TRUE(Restock::line_of(preview["items"], idle).is_null());
  struct Case {
    std::string sku;
    int64_t stock, transit;
    double avg;
    int64_t recommended;
    double days;
  } cases[] = {
      // 20 + 10 + 30 = 60 sold → 2 a day; 25 + 20 available, 7 coming: 60 − 52.
      {sold, 45, 7, 2.0, 8, 26.0},
      // 3 sold (the transfers are not): 0.1 a day × 300 − (2 + 10) − 5 on the way.
      {moved, 12, 5, 0.1, 13, 170.0},
      // 9 + 1 inside the window, the 100 just before it not: 10 − 0 available.
      {edge, 0, 0, 0.3333, 10, 0.0},
  };
  for (const auto& c : cases) {
    json line = Restock::line_of(preview["items"], c.sku);
    ASSERT_FALSE(line.is_null()) << c.sku << preview.dump();
    EXPECT_EQ(line["currentStock"], c.stock) << line.dump();
    EXPECT_EQ(line["inTransitQty"], c.transit) << line.dump();
    EXPECT_NEAR(line["dailyAvgSales"].get<double>(), c.avg, 1e-9) << line.dump();
    EXPECT_EQ(line["recommendedQty"], c.recommended) << line.dump();
    EXPECT_NEAR(line["daysOfSupply"].get<double>(), c.days, 1e-9) << line.dump();
  }
  EXPECT_EQ(preview["totalRecommendQty"], 8 + 13 + 10);
}

TEST(Replenishment, RecommendationFollowsLeadAndCycleLookups) {
  Restock r;
  std::string plain = r.product("RL-PLAIN"), by_rel = r.product("RL-REL"), by_sup = r.product("RL-SUP"),
              none = r.product("RL-NONE"), cycled = r.product("RL-CYCLE"), wh_cycle = r.product("RL-WHCYCLE");
  std::string sup = r.made("/supply/suppliers", {{"shortName", "交期供应商"}, {"leadTimeDays", 12}});
  // A supplier saved without a lead time has the default 30 days.
  std::string sup0 = r.made("/supply/suppliers", {{"shortName", "默认交期供应商"}, {"leadTimeDays", nullptr}});
  // The default relation's delivery cycle wins over the supplier's lead time.
  r.made("/supply/suppliers/sku-relations", {{"supplierId", sup}, {"skuId", by_rel}, {"isDefault", true}, {"deliveryCycleDays", 5}, {"unitPrice", 2.5}});
  r.made("/supply/suppliers/sku-relations", {{"supplierId", sup}, {"skuId", by_sup}, {"isDefault", true}, {"unitPrice", 4}, {"currency", "USD"}});
  r.made("/supply/suppliers/sku-relations", {{"supplierId", sup0}, {"skuId", none}, {"isDefault", true}});
  // The all-warehouse cycle counts; a single warehouse's cycle does not.
  r.made("/supply/material/stock-cycle", {{"skuId", cycled}, {"cycleDays", 10}});
  r.made("/supply/material/stock-cycle", {{"skuId", wh_cycle}, {"warehouseId", r.wh}, {"cycleDays", 5}});
  r.at(r.start - 5 * kDay);
  for (const auto& sku : {plain, by_rel, by_sup, none, cycled, wh_cycle}) {
    r.post("inbound", r.wh, sku, 100);
    r.post("outbound", r.wh, sku, 30);  // 1 a day; 70 left
  }
  r.at(r.start);
  json preview = r.recompute(true);
  struct Case {
    std::string sku;
    int64_t lead, cycle, recommended;
  } cases[] = {
      {plain, 0, 30, 0},     // 1 × 30 − 70 < 0
      {by_rel, 5, 30, 0},    // 35 − 70 < 0
      {by_sup, 12, 30, 0},
      {none, 30, 30, 0},
      {cycled, 0, 10, 0},
      {wh_cycle, 0, 30, 0},
  };
  // With 70 in stock nothing is due yet; sell 60 more of each today and look again.
  for (const auto& c : cases) EXPECT_TRUE(Restock::line_of(preview["items"], c.sku).is_null()) << c.sku;
  // Nothing due keeps nothing, even for real.
  json empty = r.recompute(false);
  EXPECT_EQ(empty["itemCount"], 0);
  EXPECT_TRUE(empty["planId"].is_null());
  EXPECT_EQ(r.plan_count(), 0);
  for (const auto& c : cases) r.post("outbound", r.wh, c.sku, 60);  // 90 sold → 3 a day; 10 left
  json again = r.recompute(true);
  Case due[] = {
      {plain, 0, 30, 90 - 10},   // 3 × 30 − 10
      {by_rel, 5, 30, 105 - 10},
      {by_sup, 12, 30, 126 - 10},
      {none, 30, 30, 180 - 10},
      {cycled, 0, 10, 30 - 10},
      {wh_cycle, 0, 30, 90 - 10},
  };
  int64_t total = 0;
  for (const auto& c : due) {
    json line = Restock::line_of(again["items"], c.sku);
    ASSERT_FALSE(line.is_null()) << c.sku;
    EXPECT_EQ(line["leadDays"], c.lead) << line.dump();
    EXPECT_EQ(line["cycleDays"], c.cycle) << line.dump();
    EXPECT_EQ(line["recommendedQty"], c.recommended) << line.dump();
    EXPECT_EQ(line["dailyAvgSales"], 3.0);
    EXPECT_NEAR(line["daysOfSupply"].get<double>(), 3.3, 1e-9);  // 10 ÷ 3
    total += c.recommended;
  }
  EXPECT_EQ(again["itemCount"], 6);
  EXPECT_EQ(again["totalRecommendQty"], total);
  // Only the CNY quote counts in the estimate: 95 × 2.5; the USD quote is left out.
  EXPECT_DOUBLE_EQ(again["recommendTotalAmount"].get<double>(), 237.5);

  // A dry run keeps nothing; a real run keeps a draft plan with the same figures.
  EXPECT_EQ(r.plan_count(), 0);
  json kept = r.recompute(false, "manual-2027-01-15");
  EXPECT_EQ(kept["itemCount"], 6);
  EXPECT_EQ(r.plan_count(), 1);
  // It is a purchase plan like any other, its lines planned at the recommended quantities.
  auto as_plan = r.t.call("GET", "/supply/purchase/plans/" + kept["planId"].get<std::string>() + "/detail", nullptr, &r.t.admin);
  ASSERT_EQ(as_plan.status, 200) << as_plan.body;
  json plan = as_plan.json_body();
  EXPECT_EQ(plan["status"], "draft");
  EXPECT_EQ(plan["itemCount"], 6);
  EXPECT_EQ(plan["totalQuantity"], total);
  EXPECT_DOUBLE_EQ(plan["totalAmount"].get<double>(), 237.5);
  auto list = r.t.call("GET", "/supply/replenishment/plans", nullptr, &r.t.admin).json_body();
  EXPECT_EQ(list[0]["planName"], "manual-2027-01-15");
  EXPECT_EQ(list[0]["status"], "draft");
  EXPECT_EQ(list[0]["recommendTotalQty"], total);
  EXPECT_DOUBLE_EQ(list[0]["recommendTotalAmount"].get<double>(), 237.5);
  EXPECT_EQ(list[0]["currency"], "CNY");
  EXPECT_EQ(list[0]["computedAt"], format_iso_utc(r.start));
  EXPECT_FALSE(list[0].contains("items"));
  std::string id = list[0]["id"];
  json detail = r.t.call("GET", "/supply/replenishment/plans/" + id, nullptr, &r.t.admin).json_body();
  ASSERT_EQ(detail["items"].size(), 6u);
  json rel_line = Restock::line_of(detail["items"], by_rel);
  EXPECT_EQ(rel_line["recommendedQty"], 95);
  EXPECT_EQ(rel_line["currentStock"], 10);
  EXPECT_EQ(rel_line["status"], "pending");
  EXPECT_EQ(r.t.call("GET", "/supply/replenishment/plans?status=draft", nullptr, &r.t.admin).json_body().size(), 1u);
  EXPECT_EQ(r.t.call("GET", "/supply/replenishment/plans?status=reviewed", nullptr, &r.t.admin).json_body().size(), 0u);
  // Without a name the plan is named after the day.
  r.recompute(false);
  EXPECT_EQ(r.t.call("GET", "/supply/replenishment/plans", nullptr, &r.t.admin).json_body()[0]["planName"], "manual-2027-01-15");

  // Bad input changes nothing; another enterprise sees neither the plans nor the lines.
  for (const json& bad : {json{{"dryRun", "yes"}}, json{{"dryRun", false}, {"planName", 5}}, json::array()})
    EXPECT_EQ(r.t.call("POST", "/supply/replenishment/recompute", bad, &r.t.admin).status, 400) << bad.dump();
  EXPECT_EQ(r.plan_count(), 2);
  Session other = r.t.add_enterprise("Other", "boss");
  EXPECT_EQ(r.t.call("GET", "/supply/replenishment/plans/" + id, nullptr, &other).status, 404);
  EXPECT_EQ(r.t.call("GET", "/supply/replenishment/plans", nullptr, &other).json_body().size(), 0u);
  auto theirs = r.t.call("POST", "/supply/replenishment/recompute", {{"dryRun", true}}, &other);
  EXPECT_EQ(theirs.json_body()["itemCount"], 0);
  // A reader may preview but not keep a plan.
  Session reader = r.t.add_role_user("reader1", "reader");
  EXPECT_EQ(r.t.call("POST", "/supply/replenishment/recompute", {{"dryRun", true}}, &reader).status, 200);
  EXPECT_EQ(r.t.call("POST", "/supply/replenishment/recompute", {{"dryRun", false}}, &reader).status, 403);
  EXPECT_EQ(r.plan_count(), 2);
}

TEST(Replenishment, AmazonSnapshotsComeFromTheSandboxShops) {
  Restock r;
  r.made("/supply/material", {{"skuCode", "AZ-1"}, {"skuName", "亚马逊甲"}, {"sellerSku", "MSKU-1"}});
  r.made("/supply/material", {{"skuCode", "AZ-2"}, {"skuName", "亚马逊乙"}, {"sellerSku", "MSKU-2"}});
  r.product("AZ-UNPAIRED");
  auto get = [&](const std::string& q) { return r.t.call("GET", "/supply/inventory/amazon-snapshots" + q, nullptr, &r.t.admin); };
  auto all = get("");
  ASSERT_EQ(all.status, 200) << all.body;
  json body = all.json_body();
  EXPECT_EQ(body["mode"], "mock");
  EXPECT_NE(body["message"].get<std::string>().find("mock"), std::string::npos);
  EXPECT_EQ(body["snapshotCount"], 4);  // two shops × two paired products
  EXPECT_EQ(body["truncated"], false);
  ASSERT_EQ(body["items"].size(), 4u);
  std::string shop = body["items"][0]["shopId"];
  EXPECT_EQ(body["items"][0]["title"], "亚马逊甲");
  EXPECT_TRUE(body["items"][0]["available"].is_number());
  EXPECT_EQ(get("").body, all.body);  // the same figures on the same day
  auto one = get("?shopId=" + shop).json_body();
  EXPECT_EQ(one["items"].size(), 2u);
  for (const auto& i : one["items"]) EXPECT_EQ(i["shopId"], shop);
  // A shop of another enterprise, or none at all: refused.
  Session other = r.t.add_enterprise("Other", "boss");
  auto theirs = r.t.call("GET", "/supply/inventory/amazon-snapshots", nullptr, &other).json_body();
  EXPECT_EQ(theirs["snapshotCount"], 0);
  EXPECT_EQ(r.t.call("GET", "/supply/inventory/amazon-snapshots?shopId=" + shop, nullptr, &other).status, 403);
  EXPECT_EQ(get("?shopId=nope").status, 403);
}

}  // namespace
}  // namespace corvex::testing
