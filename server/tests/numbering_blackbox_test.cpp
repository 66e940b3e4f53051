// Document numbers under concurrent clients of the real server: every create gets its own number,
// numbered 1 … n of the day with none skipped, for each kind of numbered document.
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>
#include <vector>

#include "process.hpp"
#include "test_support.hpp"

namespace corvex::testing {
namespace {

using nlohmann::json;

// A fresh server with its administrator signed in.
struct SignedInServer {
  // A fresh temporary directory and a free port for each test that builds a fresh server.
  std::string dir = make_temp_dir("bb-numbering");
  int port = free_port();
  std::unique_ptr<ServerProcess> server;
  httplib::Headers h;

  SignedInServer() {
    // The database file comes from `test_db` inside this test's own directory, so numbering starts
    // fresh.
    server = std::make_unique<ServerProcess>(
        std::vector<std::string>{"--listen", "127.0.0.1:" + std::to_string(port), "--db", test_db(dir, "s.db")},
        std::vector<std::string>{"CORVEX_ADMIN_COMPANY=Number Co", "CORVEX_ADMIN_USER=admin", "CORVEX_ADMIN_PASSWORD=number-pass-1"},
        dir + "/log");
    EXPECT_TRUE(server->wait_ready(port)) << read_text(dir + "/log");
    json body = {{"companyName", "Number Co"}, {"username", "admin"}, {"password", "number-pass-1"}, {"productId", "supply"}};
    auto login = client().Post("/api/v1/auth/headless-login", body.dump(), "application/json");
    EXPECT_TRUE(login && login->status == 200);
    json tokens = json::parse(login ? login->body : "{}");
    // Empty header values if login failed, so later requests fail on status instead of the
    // constructor throwing.
    h = {{"Authorization", "Bearer " + tokens.value("access_token", "")}, {"X-Enterprise-Id", tokens.value("org_id", "")}};
  }
  ~SignedInServer() {
    // The server stops before its directory is removed.
    server.reset();
    std::filesystem::remove_all(dir);
  }
  httplib::Client client() const {
    httplib::Client c("127.0.0.1", port);
    // A 20-second read timeout for replies slowed by four concurrent writers.
    c.set_read_timeout(20, 0);
    return c;
  }
  std::string created(const std::string& path, const json& b) const {
    auto r = client().Post(("/api/v1" + path).c_str(), h, b.dump(), "application/json");
    EXPECT_TRUE(r && r->status == 201) << (r ? r->body : "no reply");
    // Returns "" when there was no reply at all.
    return r ? json::parse(r->body).value("id", "") : "";
  }
};

// 4 × 10 = 40 creates per `parallel_numbers`, which is why a same-day run must end at sequence
// 0040.
constexpr int kThreads = 4, kEach = 10;

// Creates `body` at `path` from four clients at once, ten each; the numbers they were given.
std::vector<std::string> parallel_numbers(const SignedInServer& s, const std::string& path, const json& body,
                                          const std::string& field) {
  // `numbers` and `failures` are shared by the four threads and touched only under `m`.
  std::mutex m;
  std::vector<std::string> numbers;
  int failures = 0;
  std::vector<std::thread> pool;
  for (int t = 0; t < kThreads; ++t)
    pool.emplace_back([&] {
      auto cl = s.client();
      for (int i = 0; i < kEach; ++i) {
        // The same body is sent all 40 times, so any difference in the reply number comes from the
        // server.
        auto r = cl.Post(("/api/v1" + path).c_str(), s.h, body.dump(), "application/json");
        std::lock_guard<std::mutex> lock(m);
        if (r && r->status == 201) numbers.push_back(json::parse(r->body)[field].get<std::string>());
        else ++failures;
      }
    });
  for (auto& th : pool) th.join();
  EXPECT_EQ(failures, 0);
  return numbers;
}

// PREFIX-YYYYMMDD-NNNN, all distinct, 0001 … 0040 when the run stayed within one day.
void expect_numbered(const std::vector<std::string>& numbers, const std::string& prefix) {
  // `ASSERT` here returns only from this helper. The caller's test continues but is marked failed.
  ASSERT_EQ(numbers.size(), size_t(kThreads * kEach));
  std::set<std::string> distinct(numbers.begin(), numbers.end());
  EXPECT_EQ(distinct.size(), numbers.size());
  std::set<std::string> days, seqs;
  for (const auto& n : numbers) {
    // The prefix, a dash, eight digits of day, a dash and four digits of sequence add up to
    // `prefix.size() + 14`. For example `WAVE-` plus 13 characters gives 18.
    EXPECT_TRUE(n.rfind(prefix + "-", 0) == 0 && n.size() == prefix.size() + 14) << n;
    // Characters from just past the prefix dash, eight long, are the day. Everything after the
    // second dash, at `prefix.size() + 10`, is the sequence.
    days.insert(n.substr(prefix.size() + 1, 8));
    seqs.insert(n.substr(prefix.size() + 10));
  }
  // Across a day boundary the sequence restarts, so the range is checked only when all 40 share a
  // day. Forty distinct sequences of one day, from 0001 to 0040, can only be 1 … 40 with none
  // skipped.
  if (days.size() == 1) {
    EXPECT_EQ(*seqs.begin(), "0001");
    EXPECT_EQ(*seqs.rbegin(), "0040");
  }
}

TEST(WaveConcurrency, ParallelCreatesNeverShareANumber) {
  SignedInServer s;
  std::string wh = s.created("/supply/warehouse", {{"name", "波次仓"}});
  std::string sku = s.created("/supply/material", {{"skuCode", "WV-CC"}});
  const json wave = {{"warehouseId", wh}, {"items", {{{"skuId", sku}, {"quantity", 1}}}}};
  // The wave items reuse one SKU and warehouse, so only the number differs between creates.
  expect_numbered(parallel_numbers(s, "/supply/wave", wave, "waveNo"), "WAVE");
}

TEST(PurchaseOrderConcurrency, ParallelCreatesNeverShareANumber) {
  SignedInServer s;
  std::string supplier = s.created("/supply/suppliers", {{"shortName", "并发供应商"}});
  std::string sku = s.created("/supply/material", {{"skuCode", "PO-CC"}});
  const json order = {{"supplierId", supplier}, {"items", {{{"skuId", sku}, {"quantity", 2}, {"unitPrice", 1.5}}}}};
  auto numbers = parallel_numbers(s, "/supply/purchase-orders", order, "poNumber");
  expect_numbered(numbers, "PO");
  ASSERT_FALSE(numbers.empty());

  // A number given by hand that exists: 409, and nothing is made.
  json again = order;
  // The first server-given number is sent back by hand.
  again["poNumber"] = numbers.front();
  auto c = s.client();
  auto dup = c.Post("/api/v1/supply/purchase-orders", s.h, again.dump(), "application/json");
  ASSERT_TRUE(dup);
  EXPECT_EQ(dup->status, 409) << dup->body;
  auto all = c.Get("/api/v1/supply/purchase-orders", s.h);
  ASSERT_TRUE(all && all->status == 200);
  // Still 40 orders after the refused duplicate, so the 409 left nothing behind.
  EXPECT_EQ(json::parse(all->body).size(), size_t(kThreads * kEach));
}

TEST(PurchasePlanConcurrency, ParallelCreatesNeverShareANumber) {
  SignedInServer s;
  std::string sku = s.created("/supply/material", {{"skuCode", "PP-CC"}});
  const json plan = {{"currency", "CNY"}, {"items", {{{"skuId", sku}, {"totalQty", 2.5}}}}};
  expect_numbered(parallel_numbers(s, "/supply/purchase/plans", plan, "planNo"), "PP");
  // The number is the server's: one sent by the client is ignored.
  json given = plan;
  // A client-supplied number on a plan is ignored rather than refused.
  given["planNo"] = "MINE-1";
  auto c = s.client();
  auto r = c.Post("/api/v1/supply/purchase/plans", s.h, given.dump(), "application/json");
  ASSERT_TRUE(r && r->status == 201);
  // `rfind("PP-", 0) == 0` means the number starts with the server's prefix.
  EXPECT_EQ(json::parse(r->body)["planNo"].get<std::string>().rfind("PP-", 0), 0u) << r->body;
}

TEST(PurchaseFinanceConcurrency, DocumentsAndTheirPaymentsNeverShareANumber) {
  SignedInServer s;
  // Forty invoice forms are numbered first, then a separate form with amount 1e9 receives 40
  // payments of 1.
  expect_numbered(parallel_numbers(s, "/supply/purchase/fin-forms", {{"formType", "invoice"}, {"amount", 1e9}}, "formNo"), "FIN");
  std::string form = s.created("/supply/purchase/fin-forms", {{"amount", 1e9}});
  auto numbers = parallel_numbers(s, "/supply/purchase/fin-forms/" + form + "/payments", {{"amount", 1}}, "paymentNo");
  expect_numbered(numbers, "PAY");
  // Every payment counted once into the document's paid amount.
  auto one = s.client().Get(("/api/v1/supply/purchase/fin-forms/" + form).c_str(), s.h);
  ASSERT_TRUE(one && one->status == 200);
  // Forty payments of 1 must add up to exactly 40, so none was lost or counted twice under
  // concurrency.
  EXPECT_DOUBLE_EQ(json::parse(one->body).value("paidAmount", 0.0), double(kThreads * kEach));
}

TEST(ShipPlanFormConcurrency, ParallelCreatesNeverShareANumber) {
  SignedInServer s;
  std::string wh = s.created("/supply/warehouse", {{"name", "备货仓"}});
  const json form = {{"warehouseId", wh}, {"entries", {{{"sku", "SPF-CC"}, {"quantity", 1}}}}};
  expect_numbered(parallel_numbers(s, "/supply/order-plan/forms", form, "number"), "SPF");
}

TEST(ShippingConcurrency, FormsPlansAndPicksNeverShareANumber) {
  SignedInServer s;
  std::string sku = s.created("/supply/material", {{"skuCode", "SH-CC"}});
  auto forms = parallel_numbers(s, "/supply/ship/forms", {{"kind", "fba"}}, "formNo");
  expect_numbered(forms, "SF");
  expect_numbered(parallel_numbers(s, "/supply/ship/plans", {{"skuId", sku}, {"plannedQty", 5}}, "planNo"), "SP");
  // Pick orders need no fields, so an empty object is posted.
  expect_numbered(parallel_numbers(s, "/supply/ship/pick-order", json::object(), "pickNo"), "PK");
  ASSERT_FALSE(forms.empty());
  // A number given by hand that exists: 409, and nothing is made.
  auto c = s.client();
  // A different `kind`, but an existing `formNo`, is still a conflict.
  auto dup = c.Post("/api/v1/supply/ship/forms", s.h, json{{"kind", "fbm"}, {"formNo", forms.front()}}.dump(), "application/json");
  ASSERT_TRUE(dup);
  EXPECT_EQ(dup->status, 409) << dup->body;
  auto all = c.Post("/api/v1/supply/ship/forms/list", s.h, json{{"pageSize", 100}}.dump(), "application/json");
  ASSERT_TRUE(all && all->status == 200);
  // One page of 100 holds all 40 forms; the total shows the duplicate made nothing.
  EXPECT_EQ(json::parse(all->body)["total"], kThreads * kEach);
}

TEST(FreightOrderConcurrency, ParallelCreatesNeverShareANumber) {
  SignedInServer s;
  auto numbers = parallel_numbers(s, "/supply/freight/orders", json::object(), "orderNo");
  expect_numbered(numbers, "FO");
  ASSERT_FALSE(numbers.empty());
  // A hand-given freight order number that already exists must be refused.
  auto dup = s.client().Post("/api/v1/supply/freight/orders", s.h, json{{"orderNo", numbers.front()}}.dump(), "application/json");
  ASSERT_TRUE(dup);
  EXPECT_EQ(dup->status, 409) << dup->body;
}

TEST(FreightQuoteConcurrency, ShipmentsBatchesAndDeclarationsNeverShareANumber) {
  SignedInServer s;
  const json shipment = {{"name", "并发货件"}, {"weight", 1}, {"boxes", {{{"qty", 1}}}}};
  auto shipments = parallel_numbers(s, "/supply/ship/shipv2/shipment", shipment, "shipmentNo");
  expect_numbered(shipments, "RS");
  expect_numbered(parallel_numbers(s, "/supply/ship/customs", {{"declaredValue", 10}}, "declarationNo"), "CD");
  // Batches: each takes its own waiting shipment, four clients at once.
  auto c = s.client();
  auto listed = c.Post("/api/v1/supply/ship/shipv2/shipment/list", s.h, json{{"pageSize", 100}}.dump(), "application/json");
  ASSERT_TRUE(listed && listed->status == 200);
  std::vector<std::string> ids;
  const json page = json::parse(listed->body);
  for (const auto& row : page["rows"]) ids.push_back(row["id"]);
  // All 40 shipments from above are on one page of up to 100.
  ASSERT_EQ(ids.size(), size_t(kThreads * kEach));
  std::mutex m;
  std::vector<std::string> numbers;
  std::vector<std::thread> pool;
  for (int t = 0; t < kThreads; ++t)
    pool.emplace_back([&, t] {
      auto cl = s.client();
      for (int i = 0; i < kEach; ++i) {
        // Thread `t` takes ids `t*10` to `t*10+9`, for example thread 2 round 3 takes `ids[23]`,
        // so no two requests batch the same shipment.
        json body = {{"shipmentIds", {ids[size_t(t * kEach + i)]}}};
        auto r = cl.Post("/api/v1/supply/ship/shipv2/order", s.h, body.dump(), "application/json");
        std::lock_guard<std::mutex> lock(m);
        // Non-201 replies are not counted here. The size check in `expect_numbered` catches any
        // missing batch.
        if (r && r->status == 201) numbers.push_back(json::parse(r->body)["orderNo"].get<std::string>());
      }
    });
  for (auto& th : pool) th.join();
  expect_numbered(numbers, "RFQ");
}

TEST(PurchaseChangeConcurrency, ChangesPreprocessAndConsumableOrdersNeverShareANumber) {
  SignedInServer s;
  std::string supplier = s.created("/supply/suppliers", {{"shortName", "变更供应商"}});
  std::string wh = s.created("/supply/warehouse", {{"name", "预处理仓"}});
  std::string sku = s.created("/supply/material", {{"skuCode", "CHG-CC"}});
  std::string tape = s.created("/supply/material/consumables", {{"consumableCode", "TAPE-CC"}, {"consumableName", "胶带"}});
  // One purchase order that all 40 change requests point at.
  std::string order = s.created("/supply/purchase-orders", {{"supplierId", supplier}, {"items", {{{"skuId", sku}, {"quantity", 2}}}}});
  expect_numbered(parallel_numbers(s, "/supply/purchase/changes", {{"poId", order}, {"changeKind", "other"}}, "changeNo"), "CHG");
  // Preprocess forms use the same `PP` prefix as purchase plans, in a separate server.
  expect_numbered(parallel_numbers(s, "/supply/purchase/preprocess",
                                   {{"warehouseId", wh}, {"totalSkus", 1}, {"notes", "sku:" + sku}}, "formNo"),
                  "PP");
  expect_numbered(parallel_numbers(s, "/supply/purchase/consumable-orders",
                                   {{"supplierId", supplier}, {"items", {{{"consumableId", tape}, {"quantity", 1}}}}}, "orderNo"),
                  "CPO");
}

}  // namespace
}  // namespace corvex::testing
