// The stock ledger under concurrent clients of the real server: no posting is lost, and
// over-drawing passes exactly the available amount.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "process.hpp"
#include "test_support.hpp"

namespace corvex::testing {
namespace {

using nlohmann::json;

TEST(LedgerConcurrency, ParallelPostingsLoseNothingAndNeverOverdraw) {
  std::string dir = make_temp_dir("bb-ledger");
  int port = free_port();
  // A real server process on its own database, with an admin account seeded from the environment.
  ServerProcess server({"--listen", "127.0.0.1:" + std::to_string(port), "--db", test_db(dir, "s.db")},
                       {"CORVEX_ADMIN_COMPANY=Ledger Co", "CORVEX_ADMIN_USER=admin", "CORVEX_ADMIN_PASSWORD=ledger-pass-1"},
                       dir + "/log");
  ASSERT_TRUE(server.wait_ready(port)) << read_text(dir + "/log");

  httplib::Client c("127.0.0.1", port);
  json body = {{"companyName", "Ledger Co"}, {"username", "admin"}, {"password", "ledger-pass-1"}, {"productId", "supply"}};
  auto login = c.Post("/api/v1/auth/headless-login", body.dump(), "application/json");
  ASSERT_TRUE(login && login->status == 200);
  json tokens = json::parse(login->body);
  // Each request carries both the bearer token and the enterprise id returned by the login.
  httplib::Headers h = {{"Authorization", "Bearer " + tokens["access_token"].get<std::string>()},
                        {"X-Enterprise-Id", tokens["org_id"].get<std::string>()}};
  // Returns 0 when there is no reply, so a broken connection is counted neither as a success nor
  // as a refusal and shows up as a shortfall in the totals.
  auto post = [&](httplib::Client& cl, const std::string& path, const json& b) {
    auto r = cl.Post(("/api/v1" + path).c_str(), h, b.dump(), "application/json");
    return r ? r->status : 0;
  };
  // Expects 201 and returns the new id; both fixtures below come from here.
  auto created = [&](const std::string& path, const json& b) {
    auto r = c.Post(("/api/v1" + path).c_str(), h, b.dump(), "application/json");
    EXPECT_TRUE(r && r->status == 201) << (r ? r->body : "no reply");
    return json::parse(r->body)["id"].get<std::string>();
  };
  std::string wh = created("/supply/warehouse", {{"name", "并发仓"}});
  std::string sku = created("/supply/material", {{"skuCode", "CC-001"}, {"skuName", "并发品"}});
  // Every posting in both runs moves one unit of the same product in the same warehouse, so all
  // threads contend for one stock line.
  json line = {{"warehouseId", wh}, {"skuId", sku}, {"quantity", 1}};

  // Starts threads workers, each sending each postings of line to path over its own client, and
  // counts 200 replies as ok and 409 replies as refused.
  auto run = [&](int threads, int each, const std::string& path, std::atomic<int>& ok, std::atomic<int>& refused) {
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
      pool.emplace_back([&] {
        httplib::Client cl("127.0.0.1", port);
        // A 20 second read timeout leaves room for postings that wait on one another under
        // contention.
        cl.set_read_timeout(20, 0);
        for (int i = 0; i < each; ++i) {
          int s = post(cl, path, line);
          if (s == 200) ++ok;
          else if (s == 409) ++refused;
        }
      });
    for (auto& th : pool) th.join();
  };

  std::atomic<int> received{0}, receive_refused{0};
  run(4, 15, "/supply/inventory/receive", received, receive_refused);
  // 4 threads × 15 receipts = 60, all of which must be accepted, so 60 units are available.
  EXPECT_EQ(received, 60);

  std::atomic<int> moved{0}, refused{0};
  // 4 × 25 = 100 attempts against 60 units: exactly 60 must pass and the other 40 must be refused;
  // a lost update or an over-draw would change both counts.
  run(4, 25, "/supply/inventory/transfer-out", moved, refused);
  EXPECT_EQ(moved, 60);
  EXPECT_EQ(refused, 40);

  auto r = c.Get(("/api/v1/supply/warehouse/inventory/by-sku/" + sku).c_str(), h);
  ASSERT_TRUE(r && r->status == 200);
  json by = json::parse(r->body)["byWarehouse"][0];
  // A transfer-out with no target warehouse moves each unit from available into the source's
  // in-transit bucket: 60 → 0 available, 0 → 60 in transit.
  EXPECT_EQ(by["available"], 0);
  EXPECT_EQ(by["transferInTransit"], 60);
  // pageSize 1 keeps the reply small, since only the total is checked.
  auto rec = c.Post("/api/v1/supply/warehouse/inventory-records/list", h, json({{"skuId", sku}, {"pageSize", 1}}).dump(),
                    "application/json");
  ASSERT_TRUE(rec);
  // 60 receipts plus 60 transfers; the 40 refusals wrote no record.
  EXPECT_EQ(json::parse(rec->body)["total"], 120);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace corvex::testing
