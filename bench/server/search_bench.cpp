// The search part of bench-server, against the real executable started with
// `--seed bench-products=100000`:
//  1. a keyword with 1 000 matches against the unfiltered first page (goal: median <= 5x), both
//     the first time a keyword is asked (its total counted) and repeated (its total cached);
//  2. `/users/me` p90 while 16 clients search back to back, against its idle p90 (goal <= 2x).
#include "search_bench.hpp"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "process.hpp"

using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kProducts = 100000;
constexpr int kClients = 16;

double micros(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::micro>(b - a).count(); }

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(double(v.size()) * p))];
}

struct Caller {
  httplib::Client client;
  httplib::Headers auth;
  Caller(int port, const std::string& token) : client("127.0.0.1", port), auth{{"Authorization", "Bearer " + token}} {
    client.set_read_timeout(30, 0);
    client.set_keep_alive(true);  // one connection per client, as a page keeps it
    client.set_tcp_nodelay(true);  // else a POST's body waits out the delayed acknowledgement
  }
  // Microseconds of one list call; checks the reply's total when `expect_total` >= 0.
  double list(const json& body, int64_t expect_total = -1) {
    auto t0 = Clock::now();
    auto r = client.Post("/api/v1/supply/material/list", auth, body.dump(), "application/json");
    auto t1 = Clock::now();
    if (!r || r->status != 200) {
      std::fprintf(stderr, "bench-server search: list failed (%d) for %s\n", r ? r->status : -1, body.dump().c_str());
      std::exit(1);
    }
    if (expect_total >= 0) {
      auto total = json::parse(r->body)["total"].get<int64_t>();
      if (total != expect_total) {
        std::fprintf(stderr, "bench-server search: %s answered total %lld, expected %lld\n", body.dump().c_str(),
                     static_cast<long long>(total), static_cast<long long>(expect_total));
        std::exit(1);
      }
    }
    return micros(t0, t1);
  }
  double me() {
    auto t0 = Clock::now();
    auto r = client.Get("/api/v1/users/me", auth);
    auto t1 = Clock::now();
    if (!r || r->status != 200) {
      std::fprintf(stderr, "bench-server search: /users/me failed (%d)\n", r ? r->status : -1);
      std::exit(1);
    }
    return micros(t0, t1);
  }
};

// Keywords of exactly 1 000 matches: "BP-000k" is in the codes BP-000k000 .. BP-000k999. The
// other spellings (case, a shorter piece) are other queries to the server, so each is counted once.
std::vector<std::string> keywords() {
  std::vector<std::string> out;
  for (const char* form : {"BP-000%d", "bp-000%d", "P-000%d", "p-000%d", "Bp-000%d", "bP-000%d"})
    for (int k = 1; k <= 9; ++k) {
      char term[32];
      std::snprintf(term, sizeof term, form, k);
      out.push_back(term);
    }
  return out;
}

}  // namespace

int run_search_bench() {
  std::string dir = corvex::testing::make_temp_dir("bench-search");
  int port = corvex::testing::free_port();
  auto load_start = Clock::now();
  corvex::testing::ServerProcess server(
      {"--listen", "127.0.0.1:" + std::to_string(port), "--db", dir + "/bench.db", "--seed",
       "bench-products=" + std::to_string(kProducts)},
      {"CORVEX_ADMIN_COMPANY=Bench Co", "CORVEX_ADMIN_USER=admin", "CORVEX_ADMIN_PASSWORD=bench-password-1"},
      dir + "/server.log");
  if (!server.wait_ready(port, 600000)) {
    std::fprintf(stderr, "bench-server search: the server did not start:\n%s\n",
                 corvex::testing::read_text(dir + "/server.log").c_str());
    return 1;
  }
  double load_s = std::chrono::duration<double>(Clock::now() - load_start).count();

  httplib::Client c("127.0.0.1", port);
  auto login = c.Post("/api/v1/auth/headless-login",
                      R"({"companyName":"Bench Co","username":"admin","password":"bench-password-1","productId":"supply"})",
                      "application/json");
  if (!login || login->status != 200) {
    std::fprintf(stderr, "bench-server search: sign-in failed\n");
    return 1;
  }
  std::string token = json::parse(login->body)["access_token"];
  Caller one(port, token);

  // 1. Keyword against the unfiltered first page.
  const json first_page = {{"page", 1}, {"pageSize", 20}};
  for (int i = 0; i < 50; ++i) one.list(first_page, kProducts);
  std::vector<double> unfiltered;
  for (int i = 0; i < 500; ++i) unfiltered.push_back(one.list(first_page));
  std::vector<double> counted, cached;
  for (const auto& k : keywords()) counted.push_back(one.list({{"page", 1}, {"pageSize", 20}, {"search", k}}, 1000));
  for (int round = 0; round < 10; ++round)
    for (const auto& k : keywords()) cached.push_back(one.list({{"page", 1}, {"pageSize", 20}, {"search", k}}, 1000));
  std::vector<double> short_terms;
  for (int round = 0; round < 20; ++round)
    for (const char* k : {"台灯", "灯带", "杯"}) short_terms.push_back(one.list({{"page", 1}, {"pageSize", 20}, {"search", k}}));
  double base = percentile(unfiltered, 0.5);
  double counted_ratio = percentile(counted, 0.5) / base, cached_ratio = percentile(cached, 0.5) / base;

  // 2. /users/me while 16 clients search.
  std::vector<double> idle;
  for (int i = 0; i < 100; ++i) one.me();
  for (int i = 0; i < 1000; ++i) idle.push_back(one.me());
  std::atomic<bool> stop{false};
  std::atomic<int64_t> searches{0};
  std::atomic<int> connected{0};
  std::vector<std::thread> clients;
  auto words = keywords();
  for (int n = 0; n < kClients; ++n) {
    clients.emplace_back([&, n] {
      Caller mine(port, token);
      mine.me();  // connected before the next client starts
      connected.fetch_add(1);
      for (size_t i = size_t(n); !stop.load(); ++i) {
        const std::string& k = words[i % words.size()];
        // A person's search reads a few pages now and then; mostly the first.
        mine.list({{"page", 1 + int(i % 7 == 0)}, {"pageSize", 20}, {"search", k}});
        searches.fetch_add(1);
      }
    });
    while (connected.load() <= n) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::vector<double> busy;
  auto busy_start = Clock::now();
  int64_t searches_before = searches.load();
  for (int i = 0; i < 1000; ++i) busy.push_back(one.me());
  double busy_s = std::chrono::duration<double>(Clock::now() - busy_start).count();
  int64_t searched = searches.load() - searches_before;
  stop = true;
  for (auto& t : clients) t.join();
  double idle_p90 = percentile(idle, 0.9), busy_p90 = percentile(busy, 0.9);
  double me_ratio = busy_p90 / idle_p90;

  std::printf("bench-server search: %d products loaded by --seed bench-products in %.1f s (server start included)\n", kProducts, load_s);
  std::printf("  unfiltered first page              median %8.1f us\n", base);
  std::printf("  keyword, 1000 matches, first time  median %8.1f us   ratio %.2fx (goal <= 5x)\n", percentile(counted, 0.5), counted_ratio);
  std::printf("  keyword, 1000 matches, repeated    median %8.1f us   ratio %.2fx\n", percentile(cached, 0.5), cached_ratio);
  std::printf("  two-character terms (12 500 matches, scan of the index's texts) median %8.1f us   ratio %.2fx\n",
              percentile(short_terms, 0.5), percentile(short_terms, 0.5) / base);
  std::printf("  /users/me p90 idle %8.1f us, with %d clients searching %8.1f us (%.0f searches/s)   ratio %.2fx (goal <= 2x)\n",
              idle_p90, kClients, busy_p90, double(searched) / busy_s, me_ratio);
  bool ok = counted_ratio <= 5 && me_ratio <= 2;
  std::printf("  search goals: %s\n", ok ? "met" : "NOT met");

  server.signal(SIGTERM);
  server.wait_exit();
  std::filesystem::remove_all(dir);
  return 0;
}
