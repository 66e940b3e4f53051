// Purchase order numbers under concurrent clients of the real server: every create gets its own
// number, and a number given by hand that exists is refused.
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>
#include <vector>

#include "process.hpp"

namespace corvex::testing {
namespace {

using nlohmann::json;

TEST(PurchaseOrderConcurrency, ParallelCreatesNeverShareANumber) {
  std::string dir = make_temp_dir("bb-purchase");
  // The port stays reserved for the test and is handed to the server through --listen.
  int port = free_port();
  // The login below uses the same company, user and password as these admin variables.
  ServerProcess server({"--listen", "127.0.0.1:" + std::to_string(port), "--db", dir + "/s.db"},
                       {"CORVEX_ADMIN_COMPANY=Buy Co", "CORVEX_ADMIN_USER=admin", "CORVEX_ADMIN_PASSWORD=buy-pass-1"},
                       dir + "/log");
  // If the server never becomes ready, its log is shown with the failure.
  ASSERT_TRUE(server.wait_ready(port)) << read_text(dir + "/log");

  httplib::Client c("127.0.0.1", port);
  json body = {{"companyName", "Buy Co"}, {"username", "admin"}, {"password", "buy-pass-1"}, {"productId", "supply"}};
  auto login = c.Post("/api/v1/auth/headless-login", body.dump(), "application/json");
  ASSERT_TRUE(login && login->status == 200);
  json tokens = json::parse(login->body);
  // Every later request carries the bearer token and the enterprise id returned by the login.
  httplib::Headers h = {{"Authorization", "Bearer " + tokens["access_token"].get<std::string>()},
                        {"X-Enterprise-Id", tokens["org_id"].get<std::string>()}};
  auto created = [&](const std::string& path, const json& b) {
    auto r = c.Post(("/api/v1" + path).c_str(), h, b.dump(), "application/json");
    EXPECT_TRUE(r && r->status == 201) << (r ? r->body : "no reply");
    return json::parse(r->body)["id"].get<std::string>();
  };
  std::string supplier = created("/supply/suppliers", {{"shortName", "并发供应商"}});
  std::string sku = created("/supply/material", {{"skuCode", "PO-CC"}});
  const json order = {{"supplierId", supplier}, {"items", {{{"skuId", sku}, {"quantity", 2}, {"unitPrice", 1.5}}}}};

  // 4 threads each make 10 creates, which is 40 orders in all.
  constexpr int kThreads = 4, kEach = 10;
  std::mutex m;
  std::vector<std::string> numbers;
  int failures = 0;
  std::vector<std::thread> pool;
  for (int t = 0; t < kThreads; ++t)
    pool.emplace_back([&] {
      // Each thread uses its own client. The header set h is only read, and the lock guards
      // numbers and failures.
      httplib::Client cl("127.0.0.1", port);
      cl.set_read_timeout(20, 0);
      for (int i = 0; i < kEach; ++i) {
        auto r = cl.Post("/api/v1/supply/purchase-orders", h, order.dump(), "application/json");
        std::lock_guard<std::mutex> lock(m);
        if (r && r->status == 201) numbers.push_back(json::parse(r->body)["poNumber"].get<std::string>());
        else ++failures;
      }
    });
  for (auto& th : pool) th.join();

  EXPECT_EQ(failures, 0);
  ASSERT_EQ(numbers.size(), size_t(kThreads * kEach));
  std::set<std::string> distinct(numbers.begin(), numbers.end());
  EXPECT_EQ(distinct.size(), numbers.size());
  // A number is "PO-", then 8 characters of day, then one separator character, then 4 digits of
  // sequence, for 16 in all. The substr(3, 8) and substr(12) calls below rely on this layout.
  for (const auto& n : numbers) EXPECT_TRUE(n.rfind("PO-", 0) == 0 && n.size() == 16) << n;
  std::set<std::string> days, seqs;
  for (const auto& n : numbers) days.insert(n.substr(3, 8)), seqs.insert(n.substr(12));
  if (days.size() == 1) {  // numbered 1 … 40 of the day, none skipped (unless the run crossed midnight)
    // With 40 distinct four-digit sequences whose lowest is 0001 and highest is 0040, every number
    // from 1 to 40 was used.
    EXPECT_EQ(*seqs.begin(), "0001");
    EXPECT_EQ(*seqs.rbegin(), "0040");
  }

  // A number given by hand that exists: 409, and nothing is made.
  json again = order;
  // Reuses the first number created.
  again["poNumber"] = numbers.front();
  auto dup = c.Post("/api/v1/supply/purchase-orders", h, again.dump(), "application/json");
  ASSERT_TRUE(dup);
  EXPECT_EQ(dup->status, 409) << dup->body;
  auto all = c.Get("/api/v1/supply/purchase-orders", h);
  ASSERT_TRUE(all && all->status == 200);
  // The list still holds 40 orders, so the refused create made nothing.
  EXPECT_EQ(json::parse(all->body).size(), size_t(kThreads * kEach));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace corvex::testing
