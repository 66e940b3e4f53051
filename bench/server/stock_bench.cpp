// bench-stock: the stock ledger through the suite server's own front door, in process, over
// 100 000 stock lines loaded by the `--seed bench-stock` loader (opening stock posted through the
// ledger):
//  1. postings per second (one receipt of one unit per request) with 1 and 4 clients, against the
//     same number of bare SQLite single-row updates on a table of the same size, same pragmas,
//     with 1 and 4 threads;
//  2. "/inventory/detail": a filtered page of 50 (a keyword, a warehouse) against a minimal list
//     handler answering a page of the same size (goal: median <= 3x).
#include <httplib.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "bench_http.hpp"
#include "http/app.hpp"
#include "http/server.hpp"
#include "seed/seed.hpp"

using nlohmann::json;
using corvex::bench::Clock;

namespace {

constexpr int kLines = 100000;
constexpr int kPostings = 2000;
constexpr int kSamples = 400;

using corvex::bench::client;
using corvex::bench::seconds_since;

[[noreturn]] void die(const std::string& what) { corvex::bench::die("bench-stock", what); }

// Median microseconds of GETs of `paths` in turn (after a warm-up), each answered 200.
double get_median(int port, const httplib::Headers& h, const std::vector<std::string>& paths) {
  return corvex::bench::median_get_s("bench-stock", port, h, paths, kSamples, 40) * 1e6;
}

struct LineId {
  std::string warehouse, sku;
};

// Postings per second of `clients` clients sharing kPostings receipts, each on a line of its own
// stride so that clients meet on the write lock, not on one row.
double postings_per_second(int port, const httplib::Headers& h, const std::vector<LineId>& lines, int clients) {
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  auto t0 = Clock::now();
  for (int n = 0; n < clients; ++n) {
    threads.emplace_back([&, n] {
      auto c = client(port);
      for (int i = n; i < kPostings; i += clients) {
        const auto& l = lines[size_t(i * 7919) % lines.size()];
        json body = {{"warehouseId", l.warehouse}, {"skuId", l.sku}, {"quantity", 1}};
        auto r = c.Post("/api/v1/supply/inventory/receive", h, body.dump(), "application/json");
        if (!r || r->status != 200) failures.fetch_add(1);
      }
    });
  }
  for (auto& t : threads) t.join();
  double s = seconds_since(t0);
  if (failures.load() > 0) die(std::to_string(failures.load()) + " postings failed");
  return kPostings / s;
}

void exec(sqlite3* db, const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) die(std::string("sqlite: ") + (err ? err : "?"));
}

sqlite3* open_bare(const std::string& path) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) die("cannot open " + path);
  sqlite3_busy_timeout(db, 30000);
  // The suite server's connection settings.
  exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA temp_store=MEMORY; PRAGMA cache_size=-16000;");
  return db;
}

// The same number of single-row updates, each its own transaction, straight on SQLite.
double bare_updates_per_second(const std::string& path, int threads_n) {
  std::vector<std::thread> threads;
  auto t0 = Clock::now();
  for (int n = 0; n < threads_n; ++n) {
    threads.emplace_back([&, n] {
      sqlite3* db = open_bare(path);
      sqlite3_stmt* st = nullptr;
      sqlite3_prepare_v2(db, "UPDATE lines SET quantity = quantity + 1 WHERE id = ?", -1, &st, nullptr);
      for (int i = n; i < kPostings; i += threads_n) {
        exec(db, "BEGIN IMMEDIATE");
        sqlite3_bind_int64(st, 1, 1 + (int64_t(i) * 7919) % kLines);
        if (sqlite3_step(st) != SQLITE_DONE) die("bare update failed");
        sqlite3_reset(st);
        exec(db, "COMMIT");
      }
      sqlite3_finalize(st);
      sqlite3_close(db);
    });
  }
  for (auto& t : threads) t.join();
  return kPostings / seconds_since(t0);
}

}  // namespace

int main() {
  auto dir = std::filesystem::temp_directory_path() / ("corvex-bench-stock-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    corvex::Config config;
    config.db_path = (dir / "bench.db").string();
    config.password_iterations = 1000;
    corvex::App app(config);
    if (!corvex::seed::bootstrap_admin(app, {"Bench Co", "admin", "bench-password-1"})) die("cannot create the administrator");
    auto t0 = Clock::now();
    auto loaded = corvex::seed::load_bench_stock(app, kLines);
    if (!loaded) die(loaded.error().message);
    double load_s = seconds_since(t0);

    corvex::http::HttpServer server(app, false);
    int port = server.bind("127.0.0.1", 0);
    std::thread serving([&] { server.run(); });

    auto c = client(port);
    auto login = c.Post("/api/v1/auth/headless-login",
                        R"({"companyName":"Bench Co","username":"admin","password":"bench-password-1","productId":"supply"})",
                        "application/json");
    if (!login || login->status != 200) die("sign-in failed");
    httplib::Headers auth = {{"Authorization", "Bearer " + json::parse(login->body)["access_token"].get<std::string>()}};

    // The lines, and a check that the filters select what the figures below claim.
    auto first = c.Get("/api/v1/supply/inventory/detail?page=1&pageSize=500", auth);
    if (!first || first->status != 200) die("detail failed");
    auto page = json::parse(first->body);
    if (page["total"] != kLines) die("detail total " + page["total"].dump());
    std::vector<LineId> lines;
    for (const auto& r : page["data"]) lines.push_back({r["warehouseId"], r["skuId"]});
    const std::string warehouse = lines.front().warehouse;
    auto total_of = [&](const std::string& path) {
      auto r = c.Get(path, auth);
      if (!r || r->status != 200) die("GET " + path + " failed");
      return json::parse(r->body)["total"].get<int64_t>();
    };
    // "BP-00012" is in the codes BP-0001200 … BP-0001299: 100 products in 10 warehouses.
    if (total_of("/api/v1/supply/inventory/detail?keyword=BP-00012&pageSize=50") != 1000) die("keyword filter total");
    if (total_of("/api/v1/supply/inventory/detail?warehouseId=" + warehouse + "&pageSize=50") != kLines / 10) die("warehouse filter total");

    // The minimal list handler answers the same page, already serialised.
    std::string page_of_50 = c.Get("/api/v1/supply/inventory/detail?keyword=BP-00012&pageSize=50", auth)->body;
    httplib::Server minimal;
    minimal.set_tcp_nodelay(true);
    minimal.Get("/list", [&](const httplib::Request&, httplib::Response& res) { res.set_content(page_of_50, "application/json"); });
    int mport = minimal.bind_to_any_port("127.0.0.1");
    std::thread minimal_serving([&] { minimal.listen_after_bind(); });
    while (!minimal.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));

    std::vector<std::string> keyword_pages, warehouse_pages, plain_pages;
    for (int p = 1; p <= 5; ++p) {
      keyword_pages.push_back("/api/v1/supply/inventory/detail?keyword=BP-0001" + std::to_string(p + 1) + "&page=" + std::to_string(p) + "&pageSize=50");
      warehouse_pages.push_back("/api/v1/supply/inventory/detail?warehouseId=" + warehouse + "&page=" + std::to_string(p) + "&pageSize=50");
      plain_pages.push_back("/api/v1/supply/inventory/detail?page=" + std::to_string(p) + "&pageSize=50");
    }
    double base = get_median(mport, {}, {"/list"});
    double by_keyword = get_median(port, auth, keyword_pages);
    double by_warehouse = get_median(port, auth, warehouse_pages);
    double unfiltered = get_median(port, auth, plain_pages);

    // Postings against bare updates on a table of the same size.
    const std::string bare = (dir / "bare.db").string();
    {
      sqlite3* db = open_bare(bare);
      exec(db, "CREATE TABLE lines (id INTEGER PRIMARY KEY, quantity INTEGER NOT NULL)");
      exec(db, "BEGIN");
      exec(db, ("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(kLines) +
                ") INSERT INTO lines SELECT i, 100 FROM n")
                   .c_str());
      exec(db, "COMMIT");
      sqlite3_close(db);
    }
    double posted1 = postings_per_second(port, auth, lines, 1);
    double bare1 = bare_updates_per_second(bare, 1);
    double posted4 = postings_per_second(port, auth, lines, 4);
    double bare4 = bare_updates_per_second(bare, 4);

    std::printf("bench-stock: %d stock lines loaded through the ledger in %.1f s\n", kLines, load_s);
    std::printf("  postings (receive 1 unit), 1 client   %7.0f /s   bare SQLite updates, 1 thread   %7.0f /s   ratio %.2fx\n",
                posted1, bare1, bare1 / posted1);
    std::printf("  postings (receive 1 unit), 4 clients  %7.0f /s   bare SQLite updates, 4 threads  %7.0f /s   ratio %.2fx\n",
                posted4, bare4, bare4 / posted4);
    std::printf("  minimal list handler (page of 50)            median %8.1f us\n", base);
    std::printf("  /inventory/detail, keyword (1000 lines), 50  median %8.1f us   ratio %.2fx (goal <= 3x)\n", by_keyword, by_keyword / base);
    std::printf("  /inventory/detail, warehouse (10000), 50     median %8.1f us   ratio %.2fx (goal <= 3x)\n", by_warehouse, by_warehouse / base);
    std::printf("  /inventory/detail, unfiltered, 50            median %8.1f us   ratio %.2fx\n", unfiltered, unfiltered / base);
    bool ok = by_keyword <= 3 * base && by_warehouse <= 3 * base;
    std::printf("  detail goal: %s\n", ok ? "met" : "NOT met");

    server.stop();
    minimal.stop();
    serving.join();
    minimal_serving.join();
    app.stop();
  }
  std::filesystem::remove_all(dir);
  return 0;
}
