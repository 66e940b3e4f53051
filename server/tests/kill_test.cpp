// SIGKILL in the middle of a stream of writes: the restarted server reads a sound database that
// holds every acknowledged record, and no record half-written.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "process.hpp"
#include "store/db.hpp"

namespace corvex::testing {
namespace {

using nlohmann::json;

TEST(KillTest, RestartAfterSigkillMidWrites) {
  // The temporary directory holds both the database file and the server log; the log is printed
  // whenever the server fails to become ready.
  std::string dir = make_temp_dir("kill");
  std::string db = dir + "/suite.db";
  // These variables seed the admin account on first start only; the restarted server below gets an
  // empty environment, so its login can succeed only if the account was persisted in the database.
  std::vector<std::string> env = {"CORVEX_ADMIN_COMPANY=Kill Co", "CORVEX_ADMIN_USER=admin",
                                  "CORVEX_ADMIN_PASSWORD=kill-admin-pass-1"};
  int port = free_port();
  auto server = std::make_unique<ServerProcess>(
      std::vector<std::string>{"--listen", "127.0.0.1:" + std::to_string(port), "--db", db}, env, dir + "/log");
  ASSERT_TRUE(server->wait_ready(port)) << read_text(dir + "/log");

  httplib::Client c("127.0.0.1", port);
  auto r = c.Post("/api/v1/auth/headless-login",
                  R"({"companyName":"Kill Co","username":"admin","password":"kill-admin-pass-1"})", "application/json");
  ASSERT_EQ(r->status, 200);
  std::string token = json::parse(r->body)["access_token"];
  httplib::Headers h = {{"Authorization", "Bearer " + token}};

  // m guards acked, the SKUs the server confirmed with 201; stop ends the writer loops once the
  // kill has been observed.
  std::mutex m;
  std::set<std::string> acked;
  std::atomic<bool> stop{false};
  std::vector<std::thread> writers;
  // Three writers, each with its own client and its own SKU prefix, so no two requests ever share
  // a code; for example writer 1's fifth request uses "K1-4".
  for (int w = 0; w < 3; ++w)
    writers.emplace_back([&, w] {
      httplib::Client wc("127.0.0.1", port);
      // A 5 second read timeout keeps a writer from hanging on a connection the killed server will
      // never answer.
      wc.set_read_timeout(5, 0);
      for (int i = 0; !stop; ++i) {
        std::string sku = "K" + std::to_string(w) + "-" + std::to_string(i);
        json body = {{"skuCode", sku}, {"skuName", "品 " + sku}, {"brand", "B" + std::to_string(i % 7)},
                     {"costPrice", 1.25 * i}, {"remark", std::string(200, 'r')}};
        auto res = wc.Post("/api/v1/supply/material", h, body.dump(), "application/json");
        // A failed request means the connection broke, which happens once the server is killed;
        // the writer stops there rather than retrying.
        if (!res) break;  // the server is gone
        // Only a 201 counts as acknowledged; a write that committed while its reply was lost is
        // not in acked, which is why the record count below is checked with >= and not ==.
        if (res->status == 201) {
          std::lock_guard lock(m);
          acked.insert(sku);
        }
      }
    });
  // Polls every 20 ms until at least 300 writes are acknowledged, so the kill lands while all
  // three writers are still sending.
  while (true) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::lock_guard lock(m);
    if (acked.size() >= 300) break;
  }
  server->signal(SIGKILL);
  // A process ended by a signal is expected to report 128 plus the signal number, here 128 + 9.
  EXPECT_EQ(server->wait_exit(), 128 + SIGKILL);
  stop = true;
  for (auto& t : writers) t.join();
  // Releasing the process object before opening the file directly means nothing else is attached
  // to the database during the checks.
  server.reset();

  {
    // Straight from the file, before the server touches it again.
    auto owned = store::open(db);
    auto& conn = *owned;
    // SQLite's integrity check returns a single row reading "ok" when the file is sound.
    auto st = conn.prepare("PRAGMA integrity_check");
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.get_text(0), "ok");
    st.reset();
    // Each create writes the record and its history line in one transaction: equal counts mean
    // no request left half of its writes behind.
    auto records = conn.prepare("SELECT COUNT(*) FROM r_material");
    records.step();
    auto history = conn.prepare("SELECT COUNT(*) FROM record_history WHERE resource = 'material' AND action = 'create'");
    history.step();
    EXPECT_EQ(records.get_int(0), history.get_int(0));
    // Every acknowledged create must have reached the table; extra rows can only be commits whose
    // replies were lost.
    EXPECT_GE(size_t(records.get_int(0)), acked.size());
  }

  int port2 = free_port();
  // The same database file, a new port, and no admin environment.
  ServerProcess again({"--listen", "127.0.0.1:" + std::to_string(port2), "--db", db}, {}, dir + "/log");
  ASSERT_TRUE(again.wait_ready(port2)) << read_text(dir + "/log");
  httplib::Client c2("127.0.0.1", port2);
  auto login = c2.Post("/api/v1/auth/headless-login",
                       R"({"companyName":"Kill Co","username":"admin","password":"kill-admin-pass-1"})", "application/json");
  ASSERT_EQ(login->status, 200);
  httplib::Headers h2 = {{"Authorization", "Bearer " + json::parse(login->body)["access_token"].get<std::string>()}};
  std::set<std::string> stored;
  // Reads pages of 500 until a short page arrives; when the row count is an exact multiple of 500,
  // one extra empty page ends the loop.
  for (int page = 1;; ++page) {
    json q = {{"page", page}, {"pageSize", 500}};
    auto res = c2.Post("/api/v1/supply/material/list", h2, q.dump(), "application/json");
    ASSERT_EQ(res->status, 200);
    auto rows = json::parse(res->body)["rows"];
    for (const auto& row : rows) {
      for (const char* k : {"id", "skuCode", "skuName", "brand", "costPrice", "remark", "createdAt", "updatedAt"})
        EXPECT_TRUE(row.contains(k)) << row.dump();
      EXPECT_EQ(row["remark"].get<std::string>().size(), 200u);
      stored.insert(row["skuCode"].get<std::string>());
    }
    if (rows.size() < 500) break;
  }
  // Each SKU that received a 201 before the kill must appear in the listing.
  for (const auto& sku : acked) EXPECT_TRUE(stored.count(sku)) << "acknowledged but lost: " << sku;
  // And it keeps taking writes.
  auto more = c2.Post("/api/v1/supply/material", h2, R"({"skuCode":"after-restart"})", "application/json");
  EXPECT_EQ(more->status, 201);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace corvex::testing
