// Purchase reports over orders in two currencies made on different days: rows, sums per currency
// (never one figure across currencies), receipts with what is still short, payments of both
// kinds, the summary per group and currency, date filters, refusals and other enterprises.
#include <gtest/gtest.h>

#include "purchase_fixture.hpp"
#include "test_support.hpp"

namespace corvex::testing {
namespace {

// Milliseconds in a day; the fixture moves the clock by 36 of them, from 2027-01-15 to 2027-02-20,
// so the two orders fall in different months.
constexpr int64_t kDay = 24LL * 3600 * 1000;

// Two orders in different currencies, from different suppliers and months, with two receipts and
// one payment of each kind. Every report test reads these figures.
struct ReportBook : Purchases {
  json cny, usd;  // CNY made on 2027-01-15 (10 × 2.5 + 4 × 1 = 29), USD on 2027-02-20 (2 × 10 + 3 × 4 = 32)
  ReportBook() {
    cny = in_status("sent");
    std::string a = cny["items"][0]["id"];
    // Two receipts of the first CNY line: 4 into the default warehouse (empty warehouse id) and 3
    // into wh2. That leaves 3 of 10 short and makes the order partial, which the status filters
    // below rely on.
    EXPECT_EQ(receive(cny["id"], "in", {{a, 4, ""}}).status, 200);
    EXPECT_EQ(receive(cny["id"], "in", {{a, 3, wh2}}).status, 200);
    // A payment confirmed against the order line itself, 5 CNY. It is the first of the two payment
    // kinds the payment report lists.
    EXPECT_EQ(t.call("POST", "/supply/purchase-orders/payments/confirm", {{"poItemId", a}, {"costAmount", 5}}, &t.admin).status, 200);
    // Every call after this runs at 2027-02-20, and admin logs in again at that time before the
    // USD order is made.
    t.now += 36 * kDay;
    t.admin = t.login(TestApp::kCompany, "admin", TestApp::kPassword);
    usd = in_status("approved", {{"currencyCode", "USD"}, {"supplierId", other_supplier}, {"expectedDeliveryDate", "2027-03-01"},
                                 {"items", {{{"skuId", sku_a}, {"quantity", 2}, {"unitPrice", 10}}, {{"skuId", sku_b}, {"quantity", 3}, {"unitPrice", 4}}}}});
    // The second payment kind: a finance form for the full 32 USD, on which 12.5 is paid. The
    // reference holds a double quote, and the payment report must hand it back unchanged.
    auto form = t.call("POST", "/supply/purchase/fin-forms",
                       {{"supplierId", other_supplier}, {"purchaseOrderId", usd["poNumber"]}, {"amount", 32}, {"currency", "USD"}}, &t.admin);
    EXPECT_EQ(form.status, 201) << form.body;
    auto paid = t.call("POST", "/supply/purchase/fin-forms/" + form.json_body()["id"].get<std::string>() + "/payments",
                       {{"amount", 12.5}, {"method", "alipay"}, {"paidAt", "2027-02-21"}, {"reference", "R\"1"}}, &t.admin);
    EXPECT_EQ(paid.status, 201) << paid.body;
  }
  // Runs a named report as admin, expects 200 and returns the body. The refusal test calls the
  // endpoint directly instead, since it expects 400.
  json report(const std::string& name, const json& body) {
    auto r = t.call("POST", "/supply/purchase/reports/" + name, body, &t.admin);
    EXPECT_EQ(r.status, 200) << name << ": " << r.body;
    return r.json_body();
  }
  // Picks the entry for one currency from an amounts array, or a null json if that currency has no
  // entry.
  static json amount_of(const json& amounts, const std::string& currency) {
    for (const auto& a : amounts)
      if (a["currency"] == currency) return a;
    return json();
  }
};

TEST(PurchaseReports, DetailAndSummaryKeepEachCurrencyApart) {
  ReportBook b;
  json detail = b.report("detail", json::object());
  // Two lines per order give four rows, and 10 + 4 + 2 + 3 = 19 units. The amounts stay as 29 CNY
  // and 32 USD and are never added together.
  ASSERT_EQ(detail["rows"].size(), 4u);
  EXPECT_EQ(detail["summary"]["rowCount"], 4);
  EXPECT_EQ(detail["summary"]["totalQuantity"], 19);
  ASSERT_EQ(detail["summary"]["amounts"].size(), 2u);
  EXPECT_DOUBLE_EQ(ReportBook::amount_of(detail["summary"]["amounts"], "CNY")["amount"].get<double>(), 29);
  EXPECT_DOUBLE_EQ(ReportBook::amount_of(detail["summary"]["amounts"], "USD")["amount"].get<double>(), 32);
  json first;
  // The USD order's PO-A line is 2 × 10 = 20. It carries its order's currency, dates, supplier and
  // status.
  for (const auto& r : detail["rows"])
    if (r["poNumber"] == b.usd["poNumber"] && r["skuCode"] == "PO-A") first = r;
  ASSERT_FALSE(first.is_null());
  EXPECT_EQ(first["currency"], "USD");
  EXPECT_DOUBLE_EQ(first["amount"].get<double>(), 20);
  EXPECT_EQ(first["orderDate"], "2027-02-20");
  EXPECT_EQ(first["expectedDeliveryDate"], "2027-03-01");
  EXPECT_EQ(first["supplierName"], "乙供应商");
  EXPECT_EQ(first["poStatus"], "approved");
  EXPECT_EQ(first["skuName"], "甲");

  // Filters: order date (inclusive), supplier, product, status.
  struct Case {
    // Only the CNY order is partial, with 7 of 10 received on its first line. sku_b appears once
    // in each order, so it alone gives 2 rows, and with partial it gives 1.
    json filter;
    size_t rows;
  } cases[] = {
      {{{"dateFrom", "2027-01-15"}, {"dateTo", "2027-01-15"}}, 2},
      {{{"dateFrom", "2027-01-16"}}, 2},
      {{{"dateTo", "2027-01-14"}}, 0},
      {{{"supplierId", b.other_supplier}}, 2},
      {{{"skuId", b.sku_b}}, 2},
      {{{"status", "partial"}}, 2},
      {{{"status", "partial"}, {"skuId", b.sku_b}}, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(b.report("detail", c.filter)["rows"].size(), c.rows) << c.filter.dump();
  // A currency with no rows in range has no entry in the amounts at all, rather than a zero one.
  json only_cny = b.report("detail", {{"dateTo", "2027-01-31"}});
  ASSERT_EQ(only_cny["summary"]["amounts"].size(), 1u);
  EXPECT_EQ(only_cny["summary"]["amounts"][0]["currency"], "CNY");

  // Summary: one row per supplier and currency; the KPI per currency.
  json by_supplier = b.report("summary", {{"groupBy", "supplier"}});
  // Each supplier here ordered in one currency, so there are two rows. The CNY row has 10 + 4 = 14
  // ordered, 4 + 3 = 7 received and 5 paid.
  ASSERT_EQ(by_supplier["rows"].size(), 2u);
  for (const auto& r : by_supplier["rows"]) {
    if (r["currency"] == "CNY") {
      EXPECT_EQ(r["groupKey"], b.supplier);
      EXPECT_EQ(r["groupLabel"], "甲供应商");
      EXPECT_EQ(r["orderCount"], 1);
      EXPECT_EQ(r["totalQuantity"], 14);
      EXPECT_EQ(r["receivedQuantity"], 7);
      EXPECT_DOUBLE_EQ(r["totalAmount"].get<double>(), 29);
      EXPECT_DOUBLE_EQ(r["paidAmount"].get<double>(), 5);
    } else {
      EXPECT_EQ(r["currency"], "USD");
      EXPECT_EQ(r["groupLabel"], "乙供应商");
      EXPECT_DOUBLE_EQ(r["totalAmount"].get<double>(), 32);
    }
  }
  EXPECT_EQ(by_supplier["kpi"]["orderCount"], 2);
  json kpi_cny = ReportBook::amount_of(by_supplier["kpi"]["amounts"], "CNY");
  EXPECT_DOUBLE_EQ(kpi_cny["totalAmount"].get<double>(), 29);
  EXPECT_DOUBLE_EQ(kpi_cny["paidAmount"].get<double>(), 5);
  // Unpaid is total minus paid: 29 − 5 = 24. The USD unpaid stays at the full 32, so the 12.5 paid
  // through the finance form is not taken off here.
  EXPECT_DOUBLE_EQ(kpi_cny["unpaidAmount"].get<double>(), 24);
  EXPECT_DOUBLE_EQ(ReportBook::amount_of(by_supplier["kpi"]["amounts"], "USD")["unpaidAmount"].get<double>(), 32);

  // The same product bought in two currencies is two rows; months and statuses group likewise.
  json by_sku = b.report("summary", {{"groupBy", "sku"}});
  // Two products, each bought in CNY and in USD, give 2 × 2 = 4 rows.
  EXPECT_EQ(by_sku["rows"].size(), 4u);
  json by_month = b.report("summary", {{"groupBy", "month"}});
  ASSERT_EQ(by_month["rows"].size(), 2u);
  // Month rows come oldest first.
  EXPECT_EQ(by_month["rows"][0]["groupKey"], "2027-01");
  EXPECT_EQ(by_month["rows"][1]["groupKey"], "2027-02");
  // From 2027-02-01 only the USD order remains, so there is one status row.
  json by_status = b.report("summary", {{"groupBy", "status"}, {"dateFrom", "2027-02-01"}});
  ASSERT_EQ(by_status["rows"].size(), 1u);
  EXPECT_EQ(by_status["rows"][0]["groupKey"], "approved");
  EXPECT_EQ(by_status["kpi"]["orderCount"], 1);
}

TEST(PurchaseReports, ReceiptsAndPaymentsRowByRow) {
  ReportBook b;
  json recv = b.report("receive", json::object());
  ASSERT_EQ(recv["rows"].size(), 2u);
  // Oldest first: 4 of 10, then 3 more into the second warehouse; what is short follows each.
  EXPECT_EQ(recv["rows"][0]["receivedQuantity"], 4);
  // Short is what remains after the receipts so far: 10 − 4 = 6, then 10 − 4 − 3 = 3.
  EXPECT_EQ(recv["rows"][0]["shortQuantity"], 6);
  EXPECT_EQ(recv["rows"][0]["warehouseName"], "主仓");
  EXPECT_EQ(recv["rows"][1]["receivedQuantity"], 3);
  EXPECT_EQ(recv["rows"][1]["shortQuantity"], 3);
  EXPECT_EQ(recv["rows"][1]["warehouseName"], "二仓");
  EXPECT_EQ(recv["rows"][1]["orderedQuantity"], 10);
  EXPECT_EQ(recv["summary"]["rowCount"], 2);
  // The summary adds each row's ordered 10, so it shows 20 for the one line received twice, while
  // received is 4 + 3 = 7.
  EXPECT_EQ(recv["summary"]["orderedQuantity"], 20);
  EXPECT_EQ(recv["summary"]["receivedQuantity"], 7);
  // Only sku_a was received, and both receipts are dated 2027-01-15, so the sku_b filter and the
  // later date filter leave nothing.
  EXPECT_EQ(b.report("receive", {{"warehouseId", b.wh2}})["rows"].size(), 1u);
  EXPECT_EQ(b.report("receive", {{"skuId", b.sku_b}})["rows"].size(), 0u);
  EXPECT_EQ(b.report("receive", {{"dateFrom", "2027-01-16"}})["rows"].size(), 0u);

  // One row per payment of either kind, summed per currency: the 5 CNY confirmed against the order
  // line and the 12.5 USD on the finance form.
  json pay = b.report("payment", json::object());
  ASSERT_EQ(pay["rows"].size(), 2u);
  EXPECT_EQ(pay["summary"]["count"], 2);
  EXPECT_DOUBLE_EQ(ReportBook::amount_of(pay["summary"]["amounts"], "USD")["amount"].get<double>(), 12.5);
  EXPECT_DOUBLE_EQ(ReportBook::amount_of(pay["summary"]["amounts"], "CNY")["amount"].get<double>(), 5);
  json fin = pay["rows"][0];  // newest first
  EXPECT_EQ(fin["method"], "alipay");
  EXPECT_EQ(fin["paidAt"], "2027-02-21");
  EXPECT_EQ(fin["reference"], "R\"1");
  EXPECT_EQ(fin["poNumber"], b.usd["poNumber"]);
  EXPECT_EQ(pay["rows"][1]["poNumber"], b.cny["poNumber"]);
  EXPECT_EQ(pay["rows"][1]["currency"], "CNY");
  EXPECT_EQ(b.report("payment", {{"method", "alipay"}})["rows"].size(), 1u);
  EXPECT_EQ(b.report("payment", {{"method", "cash"}})["rows"].size(), 0u);
  EXPECT_EQ(b.report("payment", {{"supplierId", b.supplier}})["rows"].size(), 1u);
  // Dates filter on the day paid. The finance payment is dated 2027-02-21, so a range ending
  // 2027-02-20 keeps only the CNY one.
  EXPECT_EQ(b.report("payment", {{"dateTo", "2027-02-20"}})["rows"].size(), 1u);
}

TEST(PurchaseReports, BadFiltersAreRefusedAndOtherEnterprisesSeeNothing) {
  ReportBook b;
  struct Case {
    std::string report;
    json body;
  } cases[] = {
      {"detail", {{"dateFrom", "2027-02-30"}}},
      {"detail", {{"dateFrom", "2027-03-01"}, {"dateTo", "2027-02-01"}}},
      {"detail", {{"status", "lost"}}},
      {"detail", {{"supplierId", 5}}},
      {"payment", {{"method", "cheque"}}},
      {"receive", {{"dateTo", "soon"}}},
      {"summary", {{"groupBy", "colour"}}},
      {"summary", json::array()},
  };
  // Each case is refused with 400 and a message: an impossible day, a range that ends before it
  // starts, an unknown status, method or grouping, a non-string id, and a body that is not an
  // object.
  for (const auto& c : cases) {
    auto r = b.t.call("POST", "/supply/purchase/reports/" + c.report, c.body, &b.t.admin);
    EXPECT_EQ(r.status, 400) << c.report << " " << c.body.dump();
    EXPECT_FALSE(r.json_body().value("message", "").empty());
  }
  Session other = b.t.add_enterprise("Other", "boss");
  // Another enterprise gets 200 and empty rows from every report, not a refusal.
  for (const char* name : {"detail", "payment", "receive", "summary"}) {
    auto r = b.t.call("POST", std::string("/supply/purchase/reports/") + name, json::object(), &other);
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.json_body()["rows"].size(), 0u) << name;
  }
}

}  // namespace
}  // namespace corvex::testing
