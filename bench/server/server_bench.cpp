// bench-server: median and p99 latency of a filtered 20-row page of an engine-declared resource
// holding 100 000 records, and requests per second from wrk with 2 connections, each against
// cpp-httplib's minimal JSON handler measured in the same run.
// Goals: median within 3x of the minimal handler's, throughput at least 50 % of it.
// Then the search part (search_bench.cpp); `bench-server search` runs that part alone.
#include <httplib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "http/app.hpp"
#include "http/server.hpp"
#include "resources/engine.hpp"
#include "search_bench.hpp"
#include "seed/seed.hpp"

using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

// The records are inserted in 10 transactions of 10 000 each.
constexpr int kRecords = 100000;
// measure() times this many requests after 300 untimed ones.
constexpr int kSamples = 3000;
// Record i gets kKinds[i % 4], so each kind holds 25 000 records. That is the total checked for
// "assembly".
const char* const kKinds[] = {"single", "assembly", "semi_finished", "package"};

// Holds the two figures measure() derives from one sorted set of timings.
struct Latency {
  double median_us = 0, p99_us = 0;
};

// Sends kSamples + 300 POSTs, cycling through `bodies`, and keeps the timings after the first 300.
// After sorting the 3000 values, the median is index 1500 and p99 is index 2970. Any failed
// request exits with status 1.
Latency measure(httplib::Client& c, const std::string& path, const httplib::Headers& h, const std::vector<std::string>& bodies) {
  std::vector<double> us;
  us.reserve(kSamples);
  for (int i = 0; i < kSamples + 300; ++i) {
    auto t0 = Clock::now();
    auto r = c.Post(path, h, bodies[size_t(i) % bodies.size()], "application/json");
    auto t1 = Clock::now();
    if (!r || r->status != 200) {
      std::fprintf(stderr, "bench-server: request failed (%d)\n", r ? r->status : -1);
      std::exit(1);
    }
    if (i >= 300) us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
  }
  std::sort(us.begin(), us.end());
  return {us[us.size() / 2], us[size_t(double(us.size()) * 0.99)]};
}

// Runs wrk with 2 threads and 2 connections for 3 s and reads the "Requests/sec:" figure. It
// returns −1 when popen fails or no such line appears, for example when wrk is not installed.
double wrk_rps(const std::string& url, const std::string& script) {
  std::string cmd = "wrk -t2 -c2 -d3s -s " + script + " " + url + " 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  char line[512];
  double rps = -1;
  while (fgets(line, sizeof line, p))
    if (std::sscanf(line, "Requests/sec: %lf", &rps) == 1) break;
  // The rest of wrk's output is read before pclose waits for wrk to exit.
  while (fgets(line, sizeof line, p)) {
  }
  pclose(p);
  return rps;
}

// Writes a wrk Lua script that sends every request as a JSON POST with `body`, adding the bearer
// header only when a token is given. The body sits in a single-quoted Lua string, so it must
// contain no single quote, which holds for the JSON bodies built here.
std::string lua_script(const std::string& path, const std::string& token, const std::string& body) {
  std::string file = path;
  std::ofstream out(file);
  out << "wrk.method = \"POST\"\n"
      << "wrk.headers[\"Content-Type\"] = \"application/json\"\n";
  if (!token.empty()) out << "wrk.headers[\"Authorization\"] = \"Bearer " << token << "\"\n";
  out << "wrk.body = '" << body << "'\n";
  return file;
}

}  // namespace

int main(int argc, char** argv) {
  // `bench-server search` runs only the search part.
  if (argc > 1 && std::string(argv[1]) == "search") return run_search_bench();
  auto dir = std::filesystem::temp_directory_path() / ("corvex-bench-server-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // rc is never changed in this path. Early failures return 1 directly, so reaching the end always
  // leads to the search part.
  int rc = 0;
  {
    corvex::Config config;
    config.db_path = (dir / "bench.db").string();
    config.password_iterations = 1000;
    // Declared here, in the few lines a screen would write, so the figures do not move when a
    // screen's own resource grows rules.
    config.extra_resources = [](corvex::App& a) {
      using namespace corvex::engine;
      ResourceDef d("bench-items", "/bench/items", "条目");
      // The index on (brand, skuCode) serves the brand filter sorted by skuCode that is measured
      // later.
      d.field("skuCode", FieldType::kText, kRequired | kUnique | kSearch | kSort)
          .field("skuName", FieldType::kText, kSearch)
          .field("brand", FieldType::kText, kFilter)
          .field("materialKind", FieldType::kText, kFilter)
          .field("costPrice", FieldType::kMoney)
          .field("pkgQty", FieldType::kInteger)
          .field("isSmallLight", FieldType::kBoolean, kFilter)
          .index({"brand", "skuCode"});
      a.engine().add(std::move(d));
    };
    corvex::App app(config);
    if (!corvex::seed::bootstrap_admin(app, {"Bench Co", "admin", "bench-password-1"})) return 1;

    auto t0 = Clock::now();
    {
      const auto& def = app.engine().def("bench-items");
      auto conn = app.db().acquire();
      std::string ent;
      {
        // The first enterprise row is the one the bootstrap created.
        auto st = conn->prepare("SELECT id FROM enterprises");
        st.step();
        ent = st.get_text(0);
      }
      // A WriteTx per 10 000 rows splits the load into 10 commits.
      for (int batch = 0; batch < kRecords / 10000; ++batch) {
        corvex::store::WriteTx tx(app.db(), *conn);
        corvex::engine::Scope scope{*conn, ent, "bench", app.now_ms(), {}};
        for (int i = batch * 10000; i < (batch + 1) * 10000; ++i) {
          char sku[32];
          // Codes run from SKU-000000 to SKU-099999, so the unique skuCode field never sees a
          // duplicate.
          std::snprintf(sku, sizeof sku, "SKU-%06d", i);
          app.engine().insert(scope, def,
                              {{"skuCode", sku},
                               {"skuName", std::string("产品 ") + sku},
                               {"brand", "Brand-" + std::to_string(i % 50)},
                               {"materialKind", kKinds[i % 4]},
                               {"costPrice", 0.01 * (i % 10000)},
                               {"pkgQty", 1 + i % 48},
                               {"isSmallLight", i % 3 == 0}});
        }
        tx.commit();
      }
    }
    double load_s = std::chrono::duration<double>(Clock::now() - t0).count();

    corvex::http::HttpServer server(app, false);
    int port = server.bind("127.0.0.1", 0);
    std::thread serving([&] { server.run(); });

    httplib::Server minimal;
    minimal.set_tcp_nodelay(true);  // as the suite server does; without it Nagle's delay dominates
    minimal.Post("/ping", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"ok":true})", "application/json");
    });
    int mport = minimal.bind_to_any_port("127.0.0.1");
    std::thread minimal_serving([&] { minimal.listen_after_bind(); });
    while (!minimal.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));

    httplib::Client c("127.0.0.1", port);
    // This sign-in body names no product, unlike the other benchmarks.
    auto login = c.Post("/api/v1/auth/headless-login",
                        R"({"companyName":"Bench Co","username":"admin","password":"bench-password-1"})", "application/json");
    if (!login || login->status != 200) {
      std::fprintf(stderr, "bench-server: sign-in failed\n");
      return 1;
    }
    std::string token = json::parse(login->body)["access_token"];
    httplib::Headers auth = {{"Authorization", "Bearer " + token}};

    // The filtered page a list screen asks for: one kind (25 000 matching rows), newest first,
    // over the first five pages.
    std::vector<std::string> bodies;
    // The first five pages of the "assembly" filter; measure() cycles through them.
    for (int page = 1; page <= 5; ++page)
      bodies.push_back(json{{"page", page}, {"pageSize", 20}, {"materialKind", "assembly"}}.dump());
    auto check = json::parse(c.Post("/api/v1/bench/items/list", auth, bodies[0], "application/json")->body);
    // The page must hold 20 rows and the total must be kRecords / 4 = 25 000. Otherwise the
    // timings would not describe the filtered page.
    if (check["rows"].size() != 20 || check["total"] != kRecords / 4) {
      std::fprintf(stderr, "bench-server: unexpected page: %zu rows, total %s\n", check["rows"].size(), check["total"].dump().c_str());
      return 1;
    }

    httplib::Client mc("127.0.0.1", mport);
    // The minimal handler receives a request body of the same kind, so both sides read similar
    // request bytes. Its handler ignores the body.
    Latency base = measure(mc, "/ping", {}, {"{\"page\":1,\"pageSize\":20,\"materialKind\":\"assembly\"}"});
    Latency ours = measure(c, "/api/v1/bench/items/list", auth, bodies);

    // A filter on another indexed column and a sort, to show they do not scan either.
    std::vector<std::string> sorted_bodies;
    // One body per brand, 50 in all, each filtering on a brand and sorting by skuCode ascending.
    for (int b = 0; b < 50; ++b)
      sorted_bodies.push_back(json{{"page", 1}, {"pageSize", 20}, {"brand", "Brand-" + std::to_string(b)},
                                   {"sortBy", "skuCode"}, {"sortOrder", "asc"}}
                                  .dump());
    Latency sorted = measure(c, "/api/v1/bench/items/list", auth, sorted_bodies);

    // The minimal side's script carries no token, since /ping needs no sign-in.
    std::string base_script = lua_script((dir / "ping.lua").string(), "", bodies[0]);
    std::string our_script = lua_script((dir / "list.lua").string(), token, bodies[0]);
    // Alternating rounds, so that a busy moment of the machine hits both sides alike.
    std::vector<double> base_runs, our_runs;
    for (int round = 0; round < 3; ++round) {
      base_runs.push_back(wrk_rps("http://127.0.0.1:" + std::to_string(mport) + "/ping", base_script));
      our_runs.push_back(wrk_rps("http://127.0.0.1:" + std::to_string(port) + "/api/v1/bench/items/list", our_script));
    }
    std::sort(base_runs.begin(), base_runs.end());
    std::sort(our_runs.begin(), our_runs.end());
    // Index 1 of the 3 sorted rounds is the median round for each side.
    double base_rps = base_runs[1], our_rps = our_runs[1];

    std::printf("bench-server: %d records stored through the engine in %.1f s\n", kRecords, load_s);
    std::printf("  minimal httplib JSON handler     median %7.1f us   p99 %7.1f us\n", base.median_us, base.p99_us);
    std::printf("  filtered page (kind, 20 rows)    median %7.1f us   p99 %7.1f us   median ratio %.2fx (goal <= 3x)\n",
                ours.median_us, ours.p99_us, ours.median_us / base.median_us);
    std::printf("  filtered + sorted (brand, sku)   median %7.1f us   p99 %7.1f us   median ratio %.2fx\n",
                sorted.median_us, sorted.p99_us, sorted.median_us / base.median_us);
    // A value of −1 from wrk_rps means no figure, so throughput is reported as not measured.
    if (base_rps > 0 && our_rps > 0) {
      std::printf("  wrk -t2 -c2, median of 3 alternating 3 s rounds: minimal %.0f req/s, filtered page %.0f req/s = %.0f %% (goal >= 50 %%)\n", base_rps,
                  our_rps, 100.0 * our_rps / base_rps);
    } else {
      std::printf("  wrk not available: throughput not measured\n");
    }
    // The throughput goal only counts when the minimal side's figure exists. The latency goal
    // always counts.
    bool ok = ours.median_us <= 3 * base.median_us && (base_rps <= 0 || our_rps >= 0.5 * base_rps);
    std::printf("  goals: %s\n", ok ? "met" : "NOT met");

    // Both servers are stopped before the joins, since their run loops only return once stopped.
    server.stop();
    minimal.stop();
    serving.join();
    minimal_serving.join();
    app.stop();
  }
  std::filesystem::remove_all(dir);
  // The search part starts its own server and database, and runs after this part's directory is
  // removed.
  if (rc == 0) rc = run_search_bench();
  return rc;
}
