// bench-stores: the same server on its two stores, in one run. A mixed load — 80 % list pages,
// 20 % writes and stock postings — from 16 connections against one process on SQLite, one process
// on PostgreSQL and two processes sharing that PostgreSQL database; then stock postings alone on
// both stores. Every run ends by checking that nothing was lost: the stock equals the accepted
// receipts. Prints operations per second and the ratios. Starts its own throwaway cluster
// (tools/pg-cluster).
#include <httplib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench_http.hpp"
#include "process.hpp"

using nlohmann::json;
using corvex::bench::Clock;
using corvex::testing::ServerProcess;

namespace {

// Number of client threads in each load run; thread k talks to port k % ports.size(), so with two
// processes the even threads use the first and the odd threads the second.
constexpr int kConnections = 16;
// Products created by start; products[0] is the one every receipt posts to and the one check_stock
// reads.
constexpr int kProducts = 300;
// Wall time each load run lets its threads work before it sets stop.
constexpr double kSeconds = 8.0;

[[noreturn]] void die(const std::string& what) { corvex::bench::die("bench-stores", what); }

// Runs cmd through popen and collects its standard output. Any nonzero pclose status ends the run
// along with the output. Trailing newlines and spaces are trimmed so a printed URL can be spliced
// into later commands.
std::string shell_out(const std::string& cmd) {
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) die("cannot run " + cmd);
  std::string out;
  char buf[512];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  if (::pclose(p) != 0) die(cmd + " failed: " + out);
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// State for one configuration. procs owns the server processes, and ports lists them in start
// order. h is one sign-in's headers, used against every process. wh is the single warehouse, and
// sku is products[0].
struct Servers {
  std::vector<int> ports;
  std::vector<std::unique_ptr<ServerProcess>> procs;
  httplib::Headers h;
  std::string wh, sku;
  std::vector<std::string> products;
};

// Spawns `processes` servers on the same db, each on a free port with its own log in dir, and
// waits for each to be ready. It then signs in on the first and creates one warehouse and
// kProducts products through it. Every process gets the same environment, including the token
// secret.
Servers start(const std::string& db, int processes, const std::string& dir, const std::string& name) {
  Servers s;
  const std::vector<std::string> env = {"CORVEX_ADMIN_COMPANY=Bench Co", "CORVEX_ADMIN_USER=admin",
                                        "CORVEX_ADMIN_PASSWORD=bench-pass-1",
                                        "CORVEX_TOKEN_SECRET=bench-stores-token-secret-0123456789"};
  for (int i = 0; i < processes; ++i) {
    int port = corvex::testing::free_port();
    std::string log = dir + "/" + name + std::to_string(i) + ".log";
    s.procs.push_back(std::make_unique<ServerProcess>(
        std::vector<std::string>{"--listen", "127.0.0.1:" + std::to_string(port), "--db", db}, env, log));
    if (!s.procs.back()->wait_ready(port, 60000)) die(name + ": the server did not start: " + corvex::testing::read_text(log));
    s.ports.push_back(port);
  }
  auto c = corvex::bench::client(s.ports[0]);
  json body = {{"companyName", "Bench Co"}, {"username", "admin"}, {"password", "bench-pass-1"}, {"productId", "supply"}};
  auto r = c.Post("/api/v1/auth/headless-login", body.dump(), "application/json");
  if (!r || r->status != 200) die(name + ": sign-in failed");
  json t = json::parse(r->body);
  // The bearer token and the org_id from the sign-in reply go out on every later call.
  s.h = {{"Authorization", "Bearer " + t["access_token"].get<std::string>()}, {"X-Enterprise-Id", t["org_id"].get<std::string>()}};
  // Posts under /api/v1 and returns the created object's "id". Any reply other than 201, or none,
  // ends the run with the path and body.
  auto made = [&](const std::string& path, const json& b) {
    auto res = c.Post(("/api/v1" + path).c_str(), s.h, b.dump(), "application/json");
    if (!res || res->status != 201) die(name + ": " + path + " → " + (res ? res->body : "no reply"));
    return json::parse(res->body)["id"].get<std::string>();
  };
  s.wh = made("/supply/warehouse", {{"name", "压测仓"}});
  for (int i = 0; i < kProducts; ++i)
    s.products.push_back(made("/supply/material", {{"skuCode", "BS-" + std::to_string(10000 + i)}, {"skuName", "压测品 " + std::to_string(i)}}));
  s.sku = s.products[0];
  return s;
}

// Counts only 2xx replies. receipts is what check_stock compares with the stock, and failures is
// every non-2xx reply or missing reply.
struct Outcome {
  double ops_per_s = 0;
  int64_t receipts = 0, failures = 0;
};

// kConnections clients for kSeconds, spread over the processes. `postings_only`: every call a
// receipt of one unit of the first product; otherwise 80 % list pages and 20 % writes (a receipt
// or a new product, alternately).
Outcome load(Servers& s, bool postings_only) {
  std::atomic<int64_t> ops{0}, receipts{0}, failures{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> pool;
  auto t0 = Clock::now();
  for (int k = 0; k < kConnections; ++k)
    pool.emplace_back([&, k] {
      auto c = corvex::bench::client(s.ports[size_t(k) % s.ports.size()]);
      // Fixed seed per thread, so each run draws the same roll sequence per thread; thread 0's
      // seed is 0.
      std::mt19937 rng(unsigned(k) * 7919u);
      int made = 0;
      while (!stop) {
        // roll 0 is a receipt and roll 1 a new product, 20 % writes together. Roll 2 is a searched
        // material list, 3–5 a plain material list, and 6–9 an inventory-records list. With
        // postings_only the roll is still drawn but every call is a receipt.
        int roll = int(rng() % 10);
        bool receipt = postings_only || roll == 0;
        auto r = [&] {
          if (receipt) {
            json line = {{"warehouseId", s.wh}, {"skuId", s.sku}, {"quantity", 1}};
            return c.Post("/api/v1/supply/inventory/receive", s.h, line.dump(), "application/json");
          }
          if (roll == 1) {
            // The code BN-k-n is unique per thread and per call, so new products never repeat each
            // other's codes or the BS- codes.
            json p = {{"skuCode", "BN-" + std::to_string(k) + "-" + std::to_string(++made)}, {"skuName", "新品"}};
            return c.Post("/api/v1/supply/material", s.h, p.dump(), "application/json");
          }
          json q = {{"page", 1 + int(rng() % 10)}, {"pageSize", 20}};
          // For example, rng() % 30 == 17 gives the search "BS-1017".
          if (roll == 2) q["search"] = "BS-10" + std::to_string(rng() % 30);
          return c.Post(roll < 6 ? "/api/v1/supply/material/list" : "/api/v1/supply/warehouse/inventory-records/list", s.h,
                        q.dump(), "application/json");
        }();
        // A receipt counts only if it is answered 2xx; one that is applied but not answered 2xx
        // makes the stock exceed receipts.
        if (r && r->status >= 200 && r->status < 300) {
          ++ops;
          if (receipt) ++receipts;
        } else {
          ++failures;
        }
      }
    });
  // Threads check stop only between calls, so each finishes its call in flight; elapsed time is
  // measured after the join.
  std::this_thread::sleep_for(std::chrono::duration<double>(kSeconds));
  stop = true;
  for (auto& t : pool) t.join();
  Outcome o;
  o.ops_per_s = double(ops) / corvex::bench::seconds_since(t0);
  o.receipts = receipts;
  o.failures = failures;
  return o;
}

// Nothing lost: the product holds exactly the receipts that were answered 200.
void check_stock(Servers& s, int64_t receipts, const std::string& name) {
  // Reads through the last process, so with two processes the stock is read through the second
  // one.
  auto c = corvex::bench::client(s.ports.back());
  auto r = c.Get(("/api/v1/supply/warehouse/inventory/by-sku/" + s.sku).c_str(), s.h);
  if (!r || r->status != 200) die(name + ": cannot read the stock");
  json by = json::parse(r->body)["byWarehouse"];
  // With no warehouse entry the stock counts as 0. Otherwise the first entry is used, since start
  // creates a single warehouse.
  int64_t have = by.empty() ? 0 : by[0]["available"].get<int64_t>();
  // Exact equality: both a shortfall and a surplus end the run.
  if (have != receipts)
    die(name + ": " + std::to_string(receipts) + " receipts accepted but " + std::to_string(have) + " units in stock");
}

}  // namespace

int main() {
  std::string dir = (std::filesystem::temp_directory_path() / ("corvex-bench-stores-" + std::to_string(::getpid()))).string();
  std::filesystem::create_directories(dir);
  std::string cluster = dir + "/cluster";
  std::string tool = std::string(CORVEX_SOURCE_DIR) + "/tools/pg-cluster";
  // The cluster tool prints the connection URL; shell_out's trimming makes it usable as a psql
  // argument.
  std::string url = shell_out("'" + tool + "' start '" + cluster + "'");
  // Creates a fresh schema and returns a URL that sets search_path to it, then public (%3D is '=',
  // %2C is ','). This keeps the "one" and "two" runs on separate tables in one cluster.
  auto schema_url = [&](const std::string& schema) {
    shell_out("psql -q '" + url + "' -c 'CREATE SCHEMA " + schema + "'");
    return url + "?options=-csearch_path%3D" + schema + "%2Cpublic";
  };
  unsigned cores = std::thread::hardware_concurrency();
  std::printf("bench-stores: %d connections, %.0f s per run, %u cores\n", kConnections, kSeconds, cores);

  struct Row {
    std::string name;
    Outcome mixed, postings;
  };
  // One configuration: the mixed load, then postings alone, each checked for lost receipts.
  auto measure = [&](const std::string& name, const std::string& db, int processes, const std::string& tag) {
    // Both loads run on the same servers and product, so the second check expects the two runs'
    // receipts summed.
    Servers s = start(db, processes, dir, tag);
    Row r{name, load(s, false), {}};
    check_stock(s, r.mixed.receipts, name);
    r.postings = load(s, true);
    check_stock(s, r.mixed.receipts + r.postings.receipts, name);
    return r;
  };
  // The ratio lines below rely on this order: 0 SQLite, 1 PostgreSQL with one process, 2
  // PostgreSQL with two.
  std::vector<Row> rows = {measure("SQLite, 1 process", dir + "/suite.db", 1, "sqlite"),
                           measure("PostgreSQL, 1 process", schema_url("one"), 1, "pg1-"),
                           measure("PostgreSQL, 2 processes", schema_url("two"), 2, "pg2-")};
  std::printf("%-26s %14s %14s %10s\n", "", "mixed ops/s", "postings/s", "failures");
  for (const auto& r : rows)
    std::printf("%-26s %14.0f %14.0f %10lld\n", r.name.c_str(), r.mixed.ops_per_s, r.postings.ops_per_s,
                static_cast<long long>(r.mixed.failures + r.postings.failures));
  // For example, 1200 ops/s on PostgreSQL against 1500 on SQLite prints 0.80x.
  std::printf("mixed load: PostgreSQL 1 process / SQLite %.2fx; 2 processes / 1 process %.2fx (on %u cores)\n",
              rows[1].mixed.ops_per_s / rows[0].mixed.ops_per_s, rows[2].mixed.ops_per_s / rows[1].mixed.ops_per_s, cores);
  std::printf("postings: PostgreSQL / SQLite %.2fx; 2 processes / 1 process %.2fx\n",
              rows[1].postings.ops_per_s / rows[0].postings.ops_per_s, rows[2].postings.ops_per_s / rows[1].postings.ops_per_s);
  // Printed unconditionally, because every stock mismatch has already ended the run in
  // check_stock.
  std::printf("nothing lost: every run's stock equals its accepted receipts\n");
  // Each configuration's Servers went out of scope when its measure call returned, before the
  // cluster is stopped here.
  shell_out("'" + tool + "' stop '" + cluster + "'");
  std::filesystem::remove_all(dir);
  return 0;
}
