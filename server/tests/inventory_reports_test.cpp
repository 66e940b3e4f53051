// Inventory reports: the turnover figures and day counting as tables, then stock age, the
// replenishment board, inventory value, slow-moving stock and turnover read back after postings
// made on different days through the real dispatcher.
#include <gtest/gtest.h>

#include <array>
#include <map>

#include "resources/inventory.hpp"
#include "resources/inventory_reports.hpp"
#include "store/ledger_store.hpp"
#include "test_support.hpp"

namespace corvex::testing {
namespace {

namespace ir = resources::inventory_reports;
constexpr int64_t kDay = ir::kDayMs;

TEST(ReportRules, TurnoverAndWholeDays) {
  struct Case {
    int64_t begin, end, out, days;
    double avg, rate;
    std::optional<double> turn_days;
  } cases[] = {
      {10, 30, 40, 30, 20, 2, 15},
      {0, 0, 0, 30, 0, 0, std::nullopt},   // nothing held: rate 0, no days
      {0, 0, 5, 30, 0, 0, std::nullopt},   // sold out of what came and went within the range
      {8, 8, 0, 31, 8, 0, std::nullopt},   // never left
      {5, 0, 5, 1, 2.5, 2, 0.5},
  };
  for (const auto& c : cases) {
    auto t = ir::turnover(c.begin, c.end, c.out, c.days);
    EXPECT_DOUBLE_EQ(t.average, c.avg);
    EXPECT_DOUBLE_EQ(t.rate, c.rate);
    EXPECT_EQ(t.days.has_value(), c.turn_days.has_value());
    if (t.days && c.turn_days) {
      EXPECT_DOUBLE_EQ(*t.days, *c.turn_days);
    }
  }
  EXPECT_EQ(ir::whole_days(0, kDay - 1), 0);
  EXPECT_EQ(ir::whole_days(0, kDay), 1);
  EXPECT_EQ(ir::whole_days(0, 90 * kDay + 5), 90);
  EXPECT_EQ(ir::whole_days(10 * kDay, 0), 0);
}

TEST(ReportRules, SharedKindsAndTheIntegerPlanningFormula) {
  namespace ls = corvex::store::ledger;
  EXPECT_EQ(ls::kOutflowKinds, (std::vector<std::string>{"outbound", "ship_out", "transfer_out", "assembly_out"}));
  EXPECT_EQ(ls::kReceiptKinds, (std::vector<std::string>{"inbound", "purchase_receive", "consumable_receive", "transfer_in",
                                                         "assembly_in"}));
  struct Case {
    int64_t o, l, c, safety, reorder, suggested_from_zero;
  } cases[] = {
      {33, 10, 40, 11, 55, 55 + 44},  // 33 × 10 ÷ 30 = 11 exactly; floating point would give 12 and 56
      {0, 10, 40, 0, 0, 0},
      {1, 0, 30, 0, 1, 2},            // a single unit out still asks for one
      {30, 0, 30, 0, 30, 60},
      {31, 1, 29, 2, 31, 61},
  };
  for (const auto& c : cases) {
    auto p = corvex::resources::inventory::planned(c.o, c.l, c.c);
    EXPECT_EQ(p.safety_stock, c.safety) << c.o << "/" << c.l << "/" << c.c;
    EXPECT_EQ(p.reorder_point, c.reorder) << c.o << "/" << c.l << "/" << c.c;
    EXPECT_EQ(corvex::resources::inventory::suggested_quantity(p, 0, 0), c.suggested_from_zero);
    EXPECT_EQ(corvex::resources::inventory::suggested_quantity(p, c.reorder * 10, 5), 0);  // never below 0
  }
}

struct Reports {
  TestApp t;
  std::string wh, wh2, a, b, c;
  std::string made(const std::string& path, const json& body) {
    auto r = t.call("POST", path, body, &t.admin);
    EXPECT_EQ(r.status, 201) << path << ": " << r.body;
    return r.json_body()["id"];
  }
  Reports() {
    wh = made("/supply/warehouse", {{"name", "甲仓"}});
    wh2 = made("/supply/warehouse", {{"name", "乙仓"}});
    a = made("/supply/material", {{"skuCode", "RP-A"}, {"skuName", "报表甲"}});
    b = made("/supply/material", {{"skuCode", "RP-B"}, {"skuName", "报表乙"}});
    c = made("/supply/material", {{"skuCode", "RP-C"}, {"skuName", "报表丙"}});
  }
  // Moves the clock to `day` days after the start and signs in again (tokens expire meanwhile).
  void at_day(int64_t day) {
    t.now = 1800000000000 + day * kDay;
    t.admin = t.login(TestApp::kCompany, "admin", TestApp::kPassword);
  }
  // "outbound" ships through an outbound warehouse order; the rest are the stock operations.
  void op(const std::string& kind, const std::string& w, const std::string& sku, int64_t q, json extra = json::object()) {
    if (kind == "outbound") {
      auto made = t.call("POST", "/supply/warehouse/orders",
                         {{"warehouseId", w}, {"kind", "out"}, {"items", {{{"skuId", sku}, {"quantity", q}}}}}, &t.admin);
      ASSERT_EQ(made.status, 201) << made.body;
      std::string id = made.json_body()["id"];
      for (const json& step : {json{{"status", "pending"}}, json{{"status", "approved"}}})
        ASSERT_EQ(t.call("POST", "/supply/warehouse/orders/" + id + "/transition", step, &t.admin).status, 200);
      auto done = t.call("POST", "/supply/warehouse/orders/" + id + "/complete", json::object(), &t.admin);
      ASSERT_EQ(done.status, 200) << done.body;
      return;
    }
    json body = {{"warehouseId", w}, {"skuId", sku}, {"quantity", q}};
    for (auto& [k, v] : extra.items()) body[k] = v;
    auto r = t.call("POST", "/supply/inventory/" + kind, body, &t.admin);
    ASSERT_EQ(r.status, 200) << kind << ": " << r.body;
  }
  json get(const std::string& path) {
    auto r = t.call("GET", path, nullptr, &t.admin);
    EXPECT_EQ(r.status, 200) << path << ": " << r.body;
    return r.json_body();
  }
  json post(const std::string& path, const json& body) {
    auto r = t.call("POST", path, body, &t.admin);
    EXPECT_EQ(r.status, 200) << path << ": " << r.body;
    return r.json_body();
  }
  static json row_of(const json& rows, const std::string& wh, const std::string& sku) {
    for (const auto& r : rows)
      if (r["warehouseId"] == wh && r["skuId"] == sku) return r;
    return json();
  }
};

TEST(InventoryReports, AgeValueIdleAndTurnoverFollowThePostings) {
  Reports r;
  // Day 0: A arrives at 2.5 a unit, B at an unknown cost; day 40: more A; day 95: some A leaves.
  r.op("receive", r.wh, r.a, 10, {{"unitCost", 2.5}});
  r.op("receive", r.wh, r.b, 4);
  r.at_day(40);
  r.op("receive", r.wh, r.a, 6, {{"unitCost", 2.5}});
  r.at_day(95);
  r.op("outbound", r.wh, r.a, 5);

  json age = r.get("/supply/inventory/stock-age")["data"];
  ASSERT_EQ(age.size(), 2u);
  json a = Reports::row_of(age, r.wh, r.a), b = Reports::row_of(age, r.wh, r.b);
  EXPECT_EQ(a["ageDays"], 55);  // since the last receipt on day 40
  EXPECT_EQ(a["onHand"], 11);
  EXPECT_EQ(a["skuCode"], "RP-A");
  EXPECT_EQ(a["warehouseName"], "甲仓");
  EXPECT_DOUBLE_EQ(a["inventoryValue"].get<double>(), 27.5);
  EXPECT_EQ(b["ageDays"], 95);
  EXPECT_TRUE(b["inventoryValue"].is_null());
  EXPECT_EQ(r.get("/supply/inventory/stock-age?warehouseId=" + r.wh2)["data"].size(), 0u);

  json value = r.post("/supply/warehouse/report/inventory-value", json::object());
  EXPECT_EQ(value["skuCount"], 2);
  EXPECT_EQ(value["totalQty"], 15);
  EXPECT_DOUBLE_EQ(value["totalValue"].get<double>(), 27.5);
  EXPECT_TRUE(Reports::row_of(value["rows"], r.wh, r.b)["value"].is_null());

  // Idle days: A since its outflow today (0), B since its receipt (95); the threshold is inclusive.
  auto idle = [&](int64_t days) { return r.post("/supply/warehouse/report/unsalable/list", {{"idleDays", days}})["rows"]; };
  ASSERT_EQ(idle(95).size(), 1u);
  EXPECT_EQ(idle(95)[0]["skuId"], r.b);
  EXPECT_TRUE(idle(95)[0]["lastOutboundAt"].is_null());
  EXPECT_EQ(idle(96).size(), 0u);
  EXPECT_EQ(idle(1).size(), 1u);
  for (const json& bad : {json(0), json(-3), json(1.5), json("x")})
    EXPECT_EQ(r.t.call("POST", "/supply/warehouse/report/unsalable/list", {{"idleDays", bad}}, &r.t.admin).status, 400) << bad;

  // Turnover of days 30…95: A begins at 10, ends at 11, 5 left; B never left: no days.
  json turn = r.post("/supply/warehouse/report/turnover/list", {{"dateFrom", "2027-02-14"}, {"dateTo", "2027-04-20"}});
  json ta = Reports::row_of(turn["rows"], r.wh, r.a), tb = Reports::row_of(turn["rows"], r.wh, r.b);
  EXPECT_EQ(turn["days"], 66);
  EXPECT_EQ(ta["beginQty"], 10);
  EXPECT_EQ(ta["endQty"], 11);
  EXPECT_EQ(ta["outboundQty"], 5);
  EXPECT_DOUBLE_EQ(ta["avgInventory"].get<double>(), 10.5);
  EXPECT_NEAR(ta["turnoverRate"].get<double>(), 0.4762, 1e-9);
  EXPECT_NEAR(ta["turnoverDays"].get<double>(), 138.6, 1e-9);
  EXPECT_EQ(tb["outboundQty"], 0);
  EXPECT_TRUE(tb["turnoverDays"].is_null());
  // Before anything happened: no rows; the default range is the last 30 days.
  EXPECT_EQ(r.post("/supply/warehouse/report/turnover/list", {{"dateFrom", "2026-01-01"}, {"dateTo", "2026-02-01"}})["rows"].size(), 0u);
  EXPECT_EQ(r.post("/supply/warehouse/report/turnover/list", json::object())["days"], 31);
  for (const json& bad : {json{{"dateFrom", "2027-03-01"}, {"dateTo", "2027-02-01"}}, json{{"dateFrom", "2026-01-01"}, {"dateTo", "2027-02-01"}},
                          json{{"dateFrom", "2027-02-30"}}, json{{"dateTo", "soon"}}})
    EXPECT_EQ(r.t.call("POST", "/supply/warehouse/report/turnover/list", bad, &r.t.admin).status, 400) << bad.dump();
}

// The times the reports read are kept on the lines as records are written; they must equal what
// the records themselves say, and a database from before they were kept gets them filled in.
TEST(InventoryReports, LineTimesKeptOnTheLinesMatchTheRecords) {
  namespace ls = corvex::store::ledger;
  Reports r;
  r.op("receive", r.wh, r.a, 10, {{"unitCost", 2}});
  r.op("receive", r.wh, r.b, 3);
  r.at_day(3);
  r.op("outbound", r.wh, r.a, 4);
  r.op("adjust", r.wh, r.b, 0, {{"targetQuantity", 5}});  // a count: neither a receipt nor an outflow
  r.at_day(7);
  r.op("transfer-out", r.wh, r.a, 2, {{"targetWarehouseId", r.wh2}});
  r.op("transfer-in", r.wh2, r.a, 2);
  r.op("receive", r.wh, r.a, 1, {{"unitCost", 2}});

  auto conn = r.t.app->db().acquire();
  const std::string ent = r.t.admin.ent;
  auto grouped = [&] {
    const std::string in = ls::sql_kinds(ls::kReceiptKinds), out = ls::sql_kinds(ls::kOutflowKinds);
    auto st = conn->prepare(
        "SELECT warehouse_id, sku_id, MIN(at_ms), MIN(CASE WHEN change_type IN (" + in + ") AND change_qty > 0 THEN at_ms END), "
        "MAX(CASE WHEN change_type IN (" + in + ") AND change_qty > 0 THEN at_ms END), "
        "MAX(CASE WHEN change_type IN (" + out + ") AND change_qty < 0 THEN at_ms END) FROM stock_records WHERE ent = ? "
        "GROUP BY warehouse_id, sku_id");
    st.bind_all(ent);
    std::map<ls::LineKeyPair, std::array<int64_t, 4>> m;
    auto at = [&](int c) { return st.is_null(c) ? int64_t(-1) : st.get_int(c); };
    while (st.step()) m[{st.get_text(0), st.get_text(1)}] = {at(2), at(3), at(4), at(5)};
    return m;
  };
  auto kept = [&] {
    std::map<ls::LineKeyPair, std::array<int64_t, 4>> m;
    for (const auto& [k, t] : ls::line_times(*conn, ent, "")) m[k] = {t.first_at, t.first_in_at, t.last_in_at, t.last_out_at};
    return m;
  };
  auto expected = grouped();
  ASSERT_EQ(expected.size(), 3u);  // A and B in 甲仓, A in 乙仓 (in transit, then received)
  EXPECT_EQ((expected[{r.wh, r.a}][3]), 1800000000000 + 7 * kDay);  // the transfer out is the last outflow
  EXPECT_EQ(kept(), expected);
  EXPECT_EQ((expected[{r.wh, r.b}][1]), 1800000000000);      // B's only receipt
  EXPECT_EQ((expected[{r.wh, r.b}][3]), -1);                 // the count is no outflow
  EXPECT_EQ((expected[{r.wh, r.a}][2]), 1800000000000 + 7 * kDay);

  conn->exec_script("ALTER TABLE stock_lines DROP COLUMN first_at; ALTER TABLE stock_lines DROP COLUMN first_in_at; "
                    "ALTER TABLE stock_lines DROP COLUMN last_in_at; ALTER TABLE stock_lines DROP COLUMN last_out_at;");
  ls::migrate(*conn);
  EXPECT_EQ(kept(), expected);
}

TEST(InventoryReports, ExportsAreWorkbooksOfTheSameRows) {
  Reports r;
  r.op("receive", r.wh, r.a, 3, {{"unitCost", 4}});
  auto value = r.t.call("POST", "/supply/warehouse/report/inventory-value/export", json::object(), &r.t.admin);
  ASSERT_EQ(value.status, 200) << value.body;
  EXPECT_EQ(value.body.substr(0, 2), "PK");
  EXPECT_NE(value.header("Content-Disposition").find("inventory-value-report.xlsx"), std::string::npos);

  // A refused filter queues nothing; a good one a job whose file is a workbook.
  EXPECT_EQ(r.t.call("POST", "/supply/warehouse/report/turnover/export", {{"dateFrom", "x"}, {"export", true}}, &r.t.admin).status, 400);
  EXPECT_EQ(r.t.call("GET", "/supply/download-reports", nullptr, &r.t.admin).json_body().size(), 0u);
  for (const char* report : {"turnover", "unsalable"}) {
    auto queued = r.t.call("POST", std::string("/supply/warehouse/report/") + report + "/export", {{"idleDays", 1}, {"export", true}},
                           &r.t.admin);
    ASSERT_EQ(queued.status, 201) << queued.body;
    EXPECT_EQ(queued.json_body()["ftype"], "inventory");
  }
  r.t.app->downloads().run_pending();
  json jobs = r.t.call("GET", "/supply/download-reports", nullptr, &r.t.admin).json_body();
  ASSERT_EQ(jobs.size(), 2u);
  for (const auto& job : jobs) {
    EXPECT_EQ(job["status"], "done") << job.dump();
    EXPECT_NE(job.value("fileName", "").find(".xlsx"), std::string::npos) << job.dump();
  }
}

TEST(InventoryReports, TheBoardListsLinesAtOrBelowTheirReorderPoint) {
  Reports r;
  // 33 units left C's line in the last 30 days; with no supplier lead time and the default cycle
  // of 30 days its reorder point is 33.
  r.op("receive", r.wh, r.c, 40);
  r.op("outbound", r.wh, r.c, 33);
  r.op("receive", r.wh, r.a, 5);  // nothing left A: no reorder point, not listed
  json board = r.get("/supply/inventory/replenish-dashboard");
  ASSERT_EQ(board["data"].size(), 1u);
  json row = board["data"][0];
  EXPECT_EQ(row["skuId"], r.c);
  EXPECT_EQ(row["available"], 7);
  EXPECT_EQ(row["reorderPoint"], 33);
  EXPECT_EQ(row["gap"], 26);
  EXPECT_EQ(row["reorderQuantity"], 33 + 33 - 7);
  EXPECT_FALSE(row["urgent"].get<bool>());
  EXPECT_EQ(board["summary"], (json{{"outOfStock", 0}, {"lowStock", 1}, {"total", 1}}));
  r.op("outbound", r.wh, r.c, 7);
  board = r.get("/supply/inventory/replenish-dashboard");
  EXPECT_TRUE(board["data"][0]["urgent"].get<bool>());
  EXPECT_EQ(board["summary"]["outOfStock"], 1);

  // Another enterprise sees none of it.
  Session bob = r.t.add_enterprise("Beta 贸易", "bob");
  EXPECT_EQ(r.t.call("GET", "/supply/inventory/replenish-dashboard", nullptr, &bob, bob.ent).json_body()["data"].size(), 0u);
  EXPECT_EQ(r.t.call("GET", "/supply/inventory/stock-age", nullptr, &bob, bob.ent).json_body()["data"].size(), 0u);
  EXPECT_EQ(r.t.call("POST", "/supply/warehouse/report/inventory-value", json::object(), &bob, bob.ent).json_body()["totalQty"], 0);
}

}  // namespace
}  // namespace corvex::testing
