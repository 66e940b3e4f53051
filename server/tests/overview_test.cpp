// The FBA snapshot from the sandbox provider and the dashboard overview, read back after postings,
// orders and payments made through the real dispatcher.
#include <gtest/gtest.h>

#include "outside/fba.hpp"
#include "purchase_fixture.hpp"
#include "test_support.hpp"

namespace corvex::testing {
namespace {

TEST(FbaSandbox, SameDayAndSkuSameFiguresAndSaysItIsASandbox) {
  // The sandbox FBA provider, used without any server.
  auto p = outside::make_sandbox_fba();
  EXPECT_EQ(p->mode(), "mock");
  auto shops = p->shops("ent-1");
  ASSERT_FALSE(shops.empty());
  // Same enterprise, same shops on a repeat call; another enterprise gets a different first shop.
  EXPECT_EQ(p->shops("ent-1")[0].id, shops[0].id);
  EXPECT_NE(p->shops("ent-2")[0].id, shops[0].id);
  // The last argument is the day. The same enterprise, shop, SKUs and day must give identical
  // figures.
  auto one = p->inventory("ent-1", shops[0], {{"MSKU-1"}, {"MSKU-2"}}, 20000);
  auto again = p->inventory("ent-1", shops[0], {{"MSKU-1"}, {"MSKU-2"}}, 20000);
  ASSERT_EQ(one.size(), 2u);
  for (size_t i = 0; i < one.size(); ++i) {
    EXPECT_EQ(one[i].fulfillable, again[i].fulfillable);
    EXPECT_EQ(one[i].asin, again[i].asin);
    // All six quantity fields must be zero or more.
    for (int64_t q : {one[i].fulfillable, one[i].reserved, one[i].unfulfillable, one[i].inbound_working,
                      one[i].inbound_shipped, one[i].inbound_receiving})
      EXPECT_GE(q, 0);
  }
  // The same product keeps its ASIN on another day, while its figures may move.
  EXPECT_EQ(p->inventory("ent-1", shops[0], {{"MSKU-1"}}, 20001)[0].asin, one[0].asin);
}

TEST(FbaInventory, SyncNeedsTheActScopeAndReplacesTheSnapshot) {
  TestApp t;
  // Creates a material as admin and returns its id.
  auto made = [&](const json& body) { return t.call("POST", "/supply/material", body, &t.admin).json_body()["id"].get<std::string>(); };
  std::string a = made({{"skuCode", "FBA-A"}, {"sellerSku", "MSKU-A"}});
  made({{"skuCode", "FBA-B"}, {"sellerSku", "MSKU-B"}});
  made({{"skuCode", "FBA-C"}});  // not paired: not at the marketplace
  // `reader1` is added without the right to sync but can still read the snapshot.
  t.add_user(t.admin, "reader1");
  Session reader = t.login(TestApp::kCompany, "reader1", TestApp::kPassword);
  auto refused = t.call("POST", "/supply/fba-inventory/sync", json::object(), &reader);
  EXPECT_EQ(refused.status, 403);
  // A refusal still carries a non-empty message.
  EXPECT_FALSE(refused.json_body().value("message", "").empty());
  EXPECT_EQ(t.call("GET", "/supply/fba-inventory", nullptr, &reader).json_body()["data"].size(), 0u);

  auto r = t.call("POST", "/supply/fba-inventory/sync", json::object(), &t.admin);
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.json_body()["mode"], "mock");
  int64_t shops = r.json_body()["shops"];
  // Two paired products per shop, so twice the shop count. `FBA-C`, with no seller SKU, adds no
  // rows.
  EXPECT_EQ(r.json_body()["synced"], shops * 2);
  json snap = t.call("GET", "/supply/fba-inventory", nullptr, &reader).json_body();
  EXPECT_EQ(snap["mode"], "mock");
  // The reader sees what the admin's sync wrote.
  ASSERT_EQ(snap["data"].size(), size_t(shops * 2));
  json row = snap["data"][0];
  for (const char* k : {"id", "shop_id", "shopName", "asin", "seller_sku", "fnsku", "fulfillable", "reserved", "unfulfillable",
                        "inbound_working", "inbound_shipped", "inbound_receiving", "synced_at"})
    EXPECT_TRUE(row.contains(k)) << k;

  // Unpairing a product drops its rows at the next sync.
  ASSERT_EQ(t.call("PATCH", "/supply/material/" + a, {{"asin", nullptr}}, &t.admin).status, 200);
  ASSERT_EQ(t.call("POST", "/supply/fba-inventory/sync", json::object(), &t.admin).status, 200);
  snap = t.call("GET", "/supply/fba-inventory", nullptr, &t.admin).json_body();
  // After unpairing A, one row per shop is left, all for `MSKU-B`.
  ASSERT_EQ(snap["data"].size(), size_t(shops));
  for (const auto& x : snap["data"]) EXPECT_EQ(x["seller_sku"], "MSKU-B");

  Session bob = t.add_enterprise("Beta 贸易", "bob");
  // Another enterprise's snapshot stays empty.
  EXPECT_EQ(t.call("GET", "/supply/fba-inventory", nullptr, &bob, bob.ent).json_body()["data"].size(), 0u);
}

TEST(FbaInventory, ASyncedEnterpriseIsSyncedAgainHourlyOthersNever) {
  TestApp t;
  t.call("POST", "/supply/material", {{"skuCode", "FBA-H"}, {"sellerSku", "MSKU-H"}}, &t.admin);
  Session bob = t.add_enterprise("Beta 贸易", "bob");
  t.call("POST", "/supply/material", {{"skuCode", "FBA-B"}, {"sellerSku", "MSKU-B"}}, &bob, bob.ent);
  ASSERT_EQ(t.call("POST", "/supply/fba-inventory/sync", json::object(), &t.admin).status, 200);
  // The fixture clock at the sync, in milliseconds, from which the hourly timer counts.
  const int64_t synced = t.now;
  auto last = [&] {
    t.admin = t.login(TestApp::kCompany, "admin", TestApp::kPassword);  // tokens expire as the clock moves
    json rows = t.call("GET", "/supply/fba-inventory", nullptr, &t.admin).json_body()["data"];
    return rows.empty() ? std::string() : rows[0]["synced_at"].get<std::string>();
  };
  const std::string first = last();
  ASSERT_FALSE(first.empty());

  t.now = synced + 59 * 60 * 1000;  // under an hour: left alone
  t.app->run_due();
  EXPECT_EQ(last(), first);
  // Past an hour, the due run resyncs, and `synced_at` becomes the current clock in ISO UTC.
  t.now = synced + 61 * 60 * 1000;
  t.app->run_due();
  EXPECT_EQ(last(), format_iso_utc(t.now));
  t.now += 30 * 1000;  // the next turn is a minute later, and the snapshot is fresh anyway
  t.app->run_due();
  EXPECT_EQ(last(), format_iso_utc(t.now - 30 * 1000));

  // The other enterprise never synchronised, so the timer never does it for them.
  bob = t.login("Beta 贸易", "bob", TestApp::kPassword);
  // Bob's enterprise only created a material and never ran a sync, so the timer gives it nothing.
  EXPECT_EQ(t.call("GET", "/supply/fba-inventory", nullptr, &bob, bob.ent).json_body()["data"].size(), 0u);
}

TEST(Overview, FiguresFollowOrdersStockAndPayments) {
  Purchases p;
  TestApp& t = p.t;
  auto overview = [&] {
    auto r = t.call("GET", "/supply/overview", nullptr, &t.admin);
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json_body();
  };
  // Before any posting, every trend has 30 daily points ending on the fixture's current day, all
  // zero, and FBA has never synced.
  json empty = overview();
  for (const char* trend : {"purchaseAmount", "shipmentCount", "stockValue"}) {
    json series = empty["trends"][trend];
    ASSERT_EQ(series.size(), 30u) << trend;
    EXPECT_EQ(series.back()["date"], "2027-01-15");
    EXPECT_EQ(series.front()["date"], "2026-12-17");
    for (const auto& pt : series) EXPECT_EQ(pt["value"], 0.0);
  }
  EXPECT_TRUE(empty["sync"]["fba"]["lastSyncedAt"].is_null());
  EXPECT_EQ(empty["kpi"]["purchase"]["pendingApproval"], 0);

  json pending = p.in_status("pending");          // 10 × 2.5 + 4 × 1 = 29
  json sent = p.in_status("sent");
  p.in_status("draft");                            // drafts do not count in the amount
  // The USD order is submitted too: it adds to pending approval and to foreign orders, but not to
  // the CNY amount.
  json usd = p.make({{"currencyCode", "USD"}});
  ASSERT_EQ(p.command(usd["id"], "submit").status, 200);
  ASSERT_EQ(t.call("POST", "/supply/purchase-orders/payments/apply", {{"poItemId", sent["items"][0]["id"]}, {"costAmount", 5}},
                   &t.admin).status, 200);
  // A receipt of 3 at cost 2 gives a stock value of 6.
  ASSERT_EQ(t.call("POST", "/supply/inventory/receive", {{"warehouseId", p.wh}, {"skuId", p.sku_b}, {"quantity", 3}, {"unitCost", 2}},
                   &t.admin).status, 200);
  // A warehouse order of kind `in` counts as one pending inbound.
  ASSERT_EQ(t.call("POST", "/supply/warehouse/orders", {{"warehouseId", p.wh}, {"kind", "in"}, {"items", {{{"skuId", p.sku_a}, {"quantity", 1}}}}},
                   &t.admin).status, 201);

  json o = overview();
  // The pending order plus the submitted USD order.
  EXPECT_EQ(o["kpi"]["purchase"]["pendingApproval"], 2);
  EXPECT_EQ(o["kpi"]["purchase"]["inTransit"], 1);
  EXPECT_EQ(o["kpi"]["purchase"]["paymentPending"], 1);
  // The pending order's 29 plus the sent order's 29. The draft and the USD order are left out.
  EXPECT_DOUBLE_EQ(o["kpi"]["purchase"]["monthAmount"].get<double>(), 58.0);  // pending and sent, CNY
  EXPECT_EQ(o["kpi"]["purchase"]["monthForeignOrders"], 1);
  EXPECT_DOUBLE_EQ(o["trends"]["purchaseAmount"].back()["value"].get<double>(), 58.0);
  EXPECT_DOUBLE_EQ(o["kpi"]["inventory"]["stockValue"].get<double>(), 6.0);
  EXPECT_DOUBLE_EQ(o["trends"]["stockValue"].back()["value"].get<double>(), 6.0);
  EXPECT_EQ(o["kpi"]["inventory"]["inboundPending"], 1);
  EXPECT_EQ(o["kpi"]["inventory"]["outboundPending"], 0);
  ASSERT_EQ(o["alerts"]["pendingPo"].size(), 2u);
  bool named = false;
  // At least one pending alert must carry the pending order's number and its supplier's name.
  for (const auto& po : o["alerts"]["pendingPo"]) named = named || (po["orderNo"] == pending["poNumber"] && po["supplierName"] == "甲供应商");
  EXPECT_TRUE(named);

  // Value received per day is at the cost each receipt carried, not the line's average since:
  // with 1 at 3 yesterday and 4 at 8 today B's average is 5.125, yet today's earlier 3 at 2 stay 6.
  t.now -= 24 * 3600 * 1000LL;
  t.admin = t.login(TestApp::kCompany, "admin", TestApp::kPassword);
  ASSERT_EQ(t.call("POST", "/supply/inventory/receive", {{"warehouseId", p.wh}, {"skuId", p.sku_b}, {"quantity", 1}, {"unitCost", 3}},
                   &t.admin).status, 200);
  t.now += 24 * 3600 * 1000LL;
  t.admin = t.login(TestApp::kCompany, "admin", TestApp::kPassword);
  ASSERT_EQ(t.call("POST", "/supply/inventory/receive", {{"warehouseId", p.wh}, {"skuId", p.sku_b}, {"quantity", 4}, {"unitCost", 8}},
                   &t.admin).status, 200);
  o = overview();
  json trend = o["trends"]["stockValue"];
  // Index 28 is yesterday and 29 is today in the 30-point series. Today is 3 × 2 + 4 × 8 = 38.
  EXPECT_DOUBLE_EQ(trend[28]["value"].get<double>(), 3.0);  // yesterday: 1 at 3
  EXPECT_DOUBLE_EQ(trend[29]["value"].get<double>(), 38.0);  // today: 3 at 2 and 4 at 8

  // The stock value agrees with the unfiltered value report.
  json value = t.call("POST", "/supply/warehouse/report/inventory-value", json::object(), &t.admin).json_body();
  // The KPI must equal the value report's total with no filter.
  EXPECT_EQ(o["kpi"]["inventory"]["stockValue"], value["totalValue"]);

  ASSERT_EQ(t.call("POST", "/supply/fba-inventory/sync", json::object(), &t.admin).status, 200);
  // The sync ran at the fixture's current clock and now shows in the overview.
  EXPECT_EQ(overview()["sync"]["fba"]["lastSyncedAt"], "2027-01-15T08:00:00.000Z");

  Session bob = t.add_enterprise("Beta 贸易", "bob");
  // A separate enterprise sees none of the admin's orders or stock.
  json theirs = t.call("GET", "/supply/overview", nullptr, &bob, bob.ent).json_body();
  EXPECT_EQ(theirs["kpi"]["purchase"]["pendingApproval"], 0);
  EXPECT_EQ(theirs["kpi"]["inventory"]["stockValue"], 0.0);
}

}  // namespace
}  // namespace corvex::testing
