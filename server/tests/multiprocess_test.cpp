// Two server processes on one PostgreSQL database, as a team runs them behind one address: what
// one process writes, the other serves at once; together they lose no posting and repeat no number.
#include <gtest/gtest.h>
#include <httplib.h>

#include <sys/wait.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>
#include <vector>

#include "process.hpp"
#include "store/copy.hpp"
#include "test_support.hpp"

namespace corvex::testing {
namespace {

using nlohmann::json;

// Both processes receive these as their administrator settings, so a headless login through either
// process reaches the same account.
constexpr const char* kCompany = "Twin Co";
constexpr const char* kPassword = "twin-pass-1";

// Starts two server processes on one PostgreSQL schema with the same administrator and token
// secret, then signs in once through process 0. Its headers `h` are then sent to both processes,
// which only works because they share the secret.
struct TwoProcesses {
  std::unique_ptr<PgSchema> schema;
  // Holds the logs `log0` and `log1`; the destructor removes it.
  std::string dir = make_temp_dir("bb-twin");
  // `port[i]` belongs to `server[i]`, and `client(i)` connects there.
  int port[2] = {0, 0};
  std::unique_ptr<ServerProcess> server[2];
  httplib::Headers h;
  std::string access;

  TwoProcesses() {
    std::string url = postgres_url();
    // With no database URL the constructor throws, so each test using the fixture errors out
    // before any process starts.
    if (url.empty()) throw std::runtime_error("CORVEX_TEST_PG_FILE names no PostgreSQL database");
    schema = std::make_unique<PgSchema>(url);
    // The token secret must be the same in both environments. A token issued by process 0 is sent
    // to process 1 by the first test, and a logout through process 0 must be honoured by process
    // 1.
    const std::vector<std::string> env = {"CORVEX_ADMIN_COMPANY=" + std::string(kCompany), "CORVEX_ADMIN_USER=admin",
                                          "CORVEX_ADMIN_PASSWORD=" + std::string(kPassword),
                                          "CORVEX_TOKEN_SECRET=twin-processes-share-this-token-secret"};
    for (int i = 0; i < 2; ++i) {
      port[i] = free_port();
      // Both processes get `schema->url()` as `--db`, so every write through one lands in the
      // database the other reads.
      server[i] = std::make_unique<ServerProcess>(
          std::vector<std::string>{"--listen", "127.0.0.1:" + std::to_string(port[i]), "--db", schema->url()}, env,
          dir + "/log" + std::to_string(i));
      // `EXPECT` rather than `ASSERT`, since this runs in a constructor. The failing process's log
      // is printed to show why it never became ready.
      EXPECT_TRUE(server[i]->wait_ready(port[i], 30000)) << read_text(dir + "/log" + std::to_string(i));
    }
    // A single sign-in through process 0 serves all later calls to either process.
    json tokens = login(0);
    access = tokens.value("access_token", "");
    // `value(..., "")` leaves empty header values if login failed, so later calls are refused
    // instead of the fixture throwing here.
    h = {{"Authorization", "Bearer " + access}, {"X-Enterprise-Id", tokens.value("org_id", "")}};
  }
  ~TwoProcesses() {
    // The processes are ended before their log directory is deleted under them.
    for (auto& s : server) s.reset();
    std::filesystem::remove_all(dir);
  }
  json login(int i) const {
    // The same credentials as the environment above, so a login through either process finds the
    // account.
    json body = {{"companyName", kCompany}, {"username", "admin"}, {"password", kPassword}, {"productId", "supply"}};
    auto r = client(i).Post("/api/v1/auth/headless-login", body.dump(), "application/json");
    EXPECT_TRUE(r && r->status == 200) << (r ? r->body : "no reply");
    // With no reply this parses `"{}"` and yields an empty object. `login(1)` in the second test
    // relies on this to get its own session.
    return json::parse(r ? r->body : "{}");
  }
  httplib::Client client(int i) const {
    httplib::Client c("127.0.0.1", port[i]);
    // A 30-second read timeout, so replies slowed by eight concurrent clients and row contention
    // do not count as failures.
    c.set_read_timeout(30, 0);
    return c;
  }
  // Any method other than GET or POST is sent as DELETE. `as` replaces the fixture session's
  // headers, and `status` gets 0 when no reply arrived.
  json call(int i, const std::string& method, const std::string& path, const json& body = nullptr,
            int* status = nullptr, const httplib::Headers* as = nullptr) const {
    auto c = client(i);
    const httplib::Headers& hh = as ? *as : h;
    httplib::Result r = method == "GET"    ? c.Get(("/api/v1" + path).c_str(), hh)
                        : method == "POST" ? c.Post(("/api/v1" + path).c_str(), hh, body.dump(), "application/json")
                                           : c.Delete(("/api/v1" + path).c_str(), hh);
    if (status) *status = r ? r->status : 0;
    // No reply, or an empty body such as a 204 logout, yields null rather than a parse.
    if (!r || r->body.empty()) return nullptr;
    // Parsing with exceptions off turns a non-JSON body into a discarded value instead of
    // throwing.
    return json::parse(r->body, nullptr, false);
  }
  std::string created(int i, const std::string& path, const json& body) const {
    int status = 0;
    json r = call(i, "POST", path, body, &status);
    // Only 201 counts as created; the reply is printed otherwise.
    EXPECT_EQ(status, 201) << r.dump();
    return r.value("id", "");
  }
};

TEST(TwoProcesses, EightClientsLoseNoPostingRepeatNoNumberAndNeverOverdraw) {
  TwoProcesses p;
  // The warehouse is made through process 0 and the material through process 1, so the postings
  // below need each process to see the other's writes.
  std::string wh = p.created(0, "/supply/warehouse", {{"name", "双进程仓"}});
  std::string sku = p.created(1, "/supply/material", {{"skuCode", "TW-001"}, {"skuName", "双进程品"}});

  // Eight clients, four on each process: receipts of one unit and transfers out of two, which
  // the ledger refuses when fewer are available, and a numbered wave now and then.
  constexpr int kClients = 8, kRounds = 24;
  // Atomics because all eight threads bump them. `failed` counts any reply that is neither a
  // success nor an allowed refusal.
  std::atomic<int> received{0}, moved_out{0}, refused{0}, failed{0};
  std::mutex m;
  std::vector<std::string> waves;
  std::vector<std::thread> pool;
  for (int k = 0; k < kClients; ++k)
    pool.emplace_back([&, k] {
      // `k % 2` puts clients 0, 2, 4, 6 on process 0 and 1, 3, 5, 7 on process 1.
      auto c = p.client(k % 2);
      for (int i = 0; i < kRounds; ++i) {
        // Rounds 5, 11, 17 and 23 create a wave, four per client and 32 in all, which is the count
        // checked at the end.
        if (i % 6 == 5) {
          json wave = {{"warehouseId", wh}, {"items", {{{"skuId", sku}, {"quantity", 1}}}}};
          auto r = c.Post("/api/v1/supply/wave", p.h, wave.dump(), "application/json");
          // A wave that is not 201 is counted as failed and its number is not collected.
          if (!r || r->status != 201) {
            ++failed;
            continue;
          }
          // `waves` is shared by all threads, so pushes happen under `m`.
          std::lock_guard lock(m);
          waves.push_back(json::parse(r->body)["waveNo"].get<std::string>());
          continue;
        }
        // Rounds where `(i + k) % 3 == 0` transfer two out; all other non-wave rounds receive one.
        // For example client 1 in round 2 gives 3 % 3 == 0, a transfer.
        bool in = (i + k) % 3 != 0;
        json line = {{"warehouseId", wh}, {"skuId", sku}, {"quantity", in ? 1 : 2}};
        auto r = c.Post(in ? "/api/v1/supply/inventory/receive" : "/api/v1/supply/inventory/transfer-out", p.h,
                        line.dump(), "application/json");
        // A 409 is acceptable only for a transfer-out, when too little is available. A 409 on a
        // receipt, or any other status, is a failure.
        if (r && r->status == 200) ++(in ? received : moved_out);
        else if (r && r->status == 409 && !in) ++refused;
        else ++failed;
      }
    });
  for (auto& t : pool) t.join();
  // Every wave was numbered and every posting was either accepted or, for transfers, refused with
  // 409.
  EXPECT_EQ(failed, 0);
  // At least one transfer went through, so the balance check below covers moves and not just
  // receipts.
  EXPECT_GT(moved_out, 0);

  // Each process answers with the same figures: the sum of the accepted postings.
  for (int i = 0; i < 2; ++i) {
    // `[0]` is the one warehouse this SKU was ever posted to.
    json by = p.call(i, "GET", "/supply/warehouse/inventory/by-sku/" + sku)["byWarehouse"][0];
    // Each receipt adds 1 and each transfer moves 2 from available into transit. For example, 60
    // receipts and 20 transfers leave 20 available and 40 in transit.
    EXPECT_EQ(by["available"], received - 2 * moved_out) << "process " << i;
    EXPECT_EQ(by["transferInTransit"], 2 * moved_out) << "process " << i;
    // Refusals must have kept the balance at zero or above, even with the two processes racing.
    EXPECT_GE(by["available"].get<int>(), 0);
    // `pageSize` 1 because only `total` is read. It must count one record per receipt and one per
    // transfer.
    json rec = p.call(i, "POST", "/supply/warehouse/inventory-records/list", {{"skuId", sku}, {"pageSize", 1}});
    EXPECT_EQ(rec["total"], received + moved_out) << "one record per accepted posting";
  }
  // A set drops repeats, so a smaller set than list means two clients, possibly on different
  // processes, got the same wave number.
  std::set<std::string> distinct(waves.begin(), waves.end());
  EXPECT_EQ(waves.size(), size_t(kClients * (kRounds / 6)));
  EXPECT_EQ(distinct.size(), waves.size()) << "no wave number was given twice";
}

TEST(TwoProcesses, WhatOneChangesTheOtherNeverServesStale) {
  TwoProcesses p;
  // List totals: read through process 1 (and kept there, if it kept anything), then changed
  // through process 0.
  auto total = [&](int i) { return p.call(i, "POST", "/supply/warehouse/list", {{"pageSize", 1}})["total"].get<int>(); };
  // Reading through process 1 first means anything it keeps is filled before process 0 writes.
  int before = total(1);
  p.created(0, "/supply/warehouse", {{"name", "甲"}});
  // Each create through process 0 must show up on the very next read through process 1.
  EXPECT_EQ(total(1), before + 1);
  p.created(0, "/supply/warehouse", {{"name", "乙"}});
  EXPECT_EQ(total(1), before + 2);

  // Bearer revocation: a token checked through process 1, then signed out through process 0.
  json other = p.login(1);
  httplib::Headers h2 = {{"Authorization", "Bearer " + other.value("access_token", "")},
                         {"X-Enterprise-Id", other.value("org_id", "")}};
  int status = 0;
  // The token is used on process 1 first, so that process has seen it as valid before the
  // revocation.
  p.call(1, "GET", "/users/me", nullptr, &status, &h2);
  ASSERT_EQ(status, 200);
  // Signs out this second session through the other process.
  p.call(0, "POST", "/auth/logout", json::object(), &status, &h2);
  ASSERT_EQ(status, 204);
  p.call(1, "GET", "/users/me", nullptr, &status, &h2);
  EXPECT_EQ(status, 401) << "the other process took the revoked token";
  p.call(0, "GET", "/users/me", nullptr, &status, &h2);
  EXPECT_EQ(status, 401);
  // No `as`, so this sends the fixture session's headers.
  p.call(1, "GET", "/users/me", nullptr, &status);
  EXPECT_EQ(status, 200) << "other sessions go on";
}

TEST(TwoProcesses, ANotificationWrittenThroughOneReachesAStreamOpenOnTheOther) {
  TwoProcesses p;
  // `opened` marks the first unread event. `arrived` marks both the notification title and an
  // unread count of 1.
  std::atomic<bool> opened{false}, arrived{false};
  std::string seen;
  std::mutex m;
  // Reads the notification stream on process 1, with the token in the query string rather than a
  // header.
  std::thread reader([&] {
    auto c = p.client(1);
    c.set_read_timeout(15, 0);
    // The stream arrives in chunks that can split an event. Everything is appended to `seen` and
    // searched as a whole, under `m` because the main thread reads `seen` after the join.
    c.Get("/api/v1/notifications/stream?access_token=" + p.access, [&](const char* data, size_t len) {
      std::lock_guard lock(m);
      seen.append(data, len);
      if (seen.find("\"kind\":\"unread\"") != std::string::npos) opened = true;
      // Read on until the count that follows the notification.
      if (seen.find("两进程之间的通知") != std::string::npos &&
          seen.find("\"kind\":\"unread\",\"payload\":{\"count\":1}") != std::string::npos)
        arrived = true;
      // Returning false stops the GET once the notification and its count arrived. Otherwise it
      // ends at the 15-second read timeout.
      return !arrived.load();
    });
  });
  // Waits up to 500 × 10 ms, that is five seconds, for the stream to open, so the notification is
  // not written before process 1 is streaming.
  for (int i = 0; i < 500 && !opened; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (!opened) {
    p.server[1].reset();  // ends the stream, and with it the reader
    reader.join();
    FAIL() << "the stream opens with the unread count";
  }
  int status = 0;
  // Written through process 0 only, so the reader sees it only if it crosses processes.
  p.call(0, "POST", "/notifications", {{"title", "两进程之间的通知"}, {"severity", "warning"}}, &status);
  ASSERT_EQ(status, 201);
  reader.join();
  std::lock_guard lock(m);
  EXPECT_TRUE(arrived) << "the notification and the new unread count: " << seen;
}

}  // namespace
}  // namespace corvex::testing

namespace corvex::testing {
namespace {

// Exit code and combined output of one run of the server binary.
struct Run {
  int code;
  std::string out;
};

// The server's command line, its output and exit code.
Run run_server(const std::vector<std::string>& args, const std::string& dir) {
  // Every run gets the same `CORVEX_TOKEN_KEY_FILE` path in `dir`. The PostgreSQL server started
  // later in the test is given that same path.
  std::string cmd = "CORVEX_TOKEN_KEY_FILE='" + dir + "/pg.key' '" + std::string(CORVEX_SERVER_BIN) + "'";
  // Each argument is wrapped in single quotes for the shell.
  for (const auto& a : args) cmd += " '" + a + "'";
  // Stderr is merged into stdout, so messages on either stream end up in `out`.
  cmd += " 2>&1";
  Run r{0, ""};
  FILE* p = ::popen(cmd.c_str(), "r");
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  int status = ::pclose(p);
  // −1 when the process did not exit normally, for example when it was ended by a signal.
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

TEST(CopyStore, DemoDataGoesToPostgresAndBackUnchanged) {
  std::string dir = make_temp_dir("bb-copy");
  std::string a = dir + "/a.db", b = dir + "/b.db";
  {
    int port = free_port();
    ServerProcess seeded({"--listen", "127.0.0.1:" + std::to_string(port), "--db", a, "--seed", "demo"},
                         {"CORVEX_ADMIN_COMPANY=Copy Co", "CORVEX_ADMIN_USER=admin", "CORVEX_ADMIN_PASSWORD=copy-pass-1",
                          "CORVEX_DEMO_PASSWORD=copy-demo-pass-1"},
                         dir + "/seed.log");
    // A longer wait than elsewhere, since the server seeds the demo data before it is ready.
    ASSERT_TRUE(seeded.wait_ready(port, 60000)) << read_text(dir + "/seed.log");
  }
  PgSchema pg(postgres_url());
  // Copies the demo SQLite database into PostgreSQL. The output must name `r_material` and must
  // not contain `DIFFERENT`.
  auto there = run_server({"copy-store", "--from", a, "--to", pg.url()}, dir);
  ASSERT_EQ(there.code, 0) << there.out;
  EXPECT_NE(there.out.find("r_material"), std::string::npos) << there.out;
  EXPECT_EQ(there.out.find("DIFFERENT"), std::string::npos) << there.out;

  // The same copy again: a target that already holds data must be refused with exit 1.
  auto again = run_server({"copy-store", "--from", a, "--to", pg.url()}, dir);
  EXPECT_EQ(again.code, 1) << "a target with data is refused: " << again.out;
  EXPECT_NE(again.out.find("already holds data"), std::string::npos) << again.out;

  // Copies back from PostgreSQL into a new file `b.db`, making the copy of a copy compared below.
  auto back = run_server({"copy-store", "--from", pg.url(), "--to", b}, dir);
  ASSERT_EQ(back.code, 0) << back.out;

  // Every table of the original and of the copy of its copy, row by row.
  auto ca = store::open(a);
  auto cb = store::open(b);
  // Table and column lists present in both stores. More than 50 confirms it is not nearly empty.
  auto tables = store::shared_tables(*ca, *cb);
  EXPECT_GT(tables.size(), 50u);
  int64_t rows = 0;
  for (const auto& [table, cols] : tables) {
    // `table_checksum` gives a pair whose `first` is added up as a row count below. Equal pairs
    // mean the table survived both copies.
    auto left = store::table_checksum(*ca, table, cols);
    auto right = store::table_checksum(*cb, table, cols);
    EXPECT_EQ(left, right) << table;
    rows += left.first;
  }
  EXPECT_GT(rows, 1000) << "the demo data is there to compare";

  // The copy on PostgreSQL serves the same people with the same data.
  int port = free_port();
  // Served with the same key file path the `copy-store` runs were given.
  ServerProcess served({"--listen", "127.0.0.1:" + std::to_string(port), "--db", pg.url()},
                       {"CORVEX_TOKEN_KEY_FILE=" + dir + "/pg.key"}, dir + "/pg.log");
  ASSERT_TRUE(served.wait_ready(port, 30000)) << read_text(dir + "/pg.log");
  httplib::Client c("127.0.0.1", port);
  // The administrator that was seeded into `a.db` must sign in against the PostgreSQL copy.
  json body = {{"companyName", "Copy Co"}, {"username", "admin"}, {"password", "copy-pass-1"}, {"productId", "supply"}};
  auto login = c.Post("/api/v1/auth/headless-login", body.dump(), "application/json");
  ASSERT_TRUE(login && login->status == 200) << (login ? login->body : "no reply");
  json t = json::parse(login->body);
  httplib::Headers h = {{"Authorization", "Bearer " + t["access_token"].get<std::string>()},
                        {"X-Enterprise-Id", t["org_id"].get<std::string>()}};
  auto list = c.Post("/api/v1/supply/material/list", h, json({{"pageSize", 1}, {"search", "马克杯"}}).dump(), "application/json");
  ASSERT_TRUE(list && list->status == 200);
  // A search finding products shows the copied materials are both readable and searchable.
  EXPECT_GT(json::parse(list->body)["total"].get<int>(), 0) << "search finds the copied products";
  std::filesystem::remove_all(dir);
}

TEST(CopyStore, AnInterruptedCopyLeavesATargetNoServerStartsOn) {
  std::string dir = make_temp_dir("bb-copy-cut");
  {
    // The scope opens and closes a fresh `a.db` as the source.
    TestApp source({}, dir + "/a.db");
  }
  PgSchema pg(postgres_url());
  {
    // An `App` is opened once on the target with workers off before the copy begins.
    Config c;
    c.db_path = pg.url();
    c.start_workers = false;
    c.token_secret = "a-token-secret-for-the-copy-target-only";
    App made(c);
  }
  auto from = store::open(dir + "/a.db");
  auto to = store::open(pg.url());
  int tables = 0;
  // The callback runs with a table name per table. Throwing at the fifth call cuts the copy
  // midway, and `copy_store` must let that exception out.
  EXPECT_THROW(store::copy_store(*from, *to, "a.db",
                                 [&](const std::string&) {
                                   if (++tables == 5) throw std::runtime_error("cut off");
                                 }),
               std::runtime_error);
  Config c;
  c.db_path = pg.url();
  c.start_workers = false;
  c.token_secret = "a-token-secret-for-the-copy-target-only";
  // Opening an `App` on the half-copied target must throw a `runtime_error` mentioning the
  // unfinished copy.
  try {
    App refused(c);
    ADD_FAILURE() << "a server started on an unfinished copy";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("unfinished copy"), std::string::npos) << e.what();
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace corvex::testing
