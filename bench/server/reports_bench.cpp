// bench-reports: the dashboard overview and the turnover report over 5 000 stock lines holding
// 200 000 stock records (60 days of history loaded through the ledger by the `bench-stock` loader),
// each beside the ledger's own 20-row record list in the same run. Prints medians and ratios.
#include <httplib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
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

// 5 000 lines times the 40 records below gives the 200 000 that the record list's total is checked
// against.
constexpr int kLines = 5000;
constexpr int kRecordsPerLine = 40;
constexpr int kSamples = 30;
// The first 3 calls of each measurement are untimed, and 30 are timed after them.
constexpr int kWarmup = 3;

// Prints "bench-reports: what" and exits with status 1.
[[noreturn]] void die(const std::string& what) { corvex::bench::die("bench-reports", what); }

// Median milliseconds of `call` (after a warm-up); `call` answers the body, dies on a failure.
double median_ms(const std::function<std::string()>& call, std::string* last = nullptr) {
  std::vector<double> s;
  for (int i = 0; i < kSamples + kWarmup; ++i) {
    auto t0 = Clock::now();
    std::string body = call();
    double took = corvex::bench::seconds_since(t0);
    if (last) *last = std::move(body);
    if (i >= kWarmup) s.push_back(took * 1000);
  }
  return corvex::bench::median(s);
}

}  // namespace

int main() {
  auto dir = std::filesystem::temp_directory_path() / ("corvex-bench-reports-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    corvex::Config config;
    config.db_path = (dir / "bench.db").string();
    config.password_iterations = 1000;
    config.start_workers = false;
    corvex::App app(config);
    if (!corvex::seed::bootstrap_admin(app, {"Bench Co", "admin", "bench-password-1"})) die("cannot create the administrator");
    auto t0 = Clock::now();
    // The stock is loaded before the server starts. On failure the loader's own error message ends
    // the run.
    auto loaded = corvex::seed::load_bench_stock(app, kLines, kRecordsPerLine);
    if (!loaded) die(loaded.error().message);
    double load_s = corvex::bench::seconds_since(t0);

    corvex::http::HttpServer server(app, false);
    int port = server.bind("127.0.0.1", 0);
    std::thread serving([&] { server.run(); });

    // The 300 s read timeout leaves room for the heaviest report.
    auto c = corvex::bench::client(port, 300);
    auto login = c.Post("/api/v1/auth/headless-login",
                        R"({"companyName":"Bench Co","username":"admin","password":"bench-password-1","productId":"supply"})",
                        "application/json");
    if (!login || login->status != 200) die("sign-in failed");
    httplib::Headers auth = {{"Authorization", "Bearer " + json::parse(login->body)["access_token"].get<std::string>()}};

    // The closure keeps the path by value and uses `c` and `auth` by reference. It dies on any
    // non-200 reply.
    auto get = [&](const std::string& path) {
      return [&, path] {
        auto r = c.Get("/api/v1" + path, auth);
        if (!r || r->status != 200) die("GET " + path + " failed (" + std::to_string(r ? r->status : -1) + ")");
        return r->body;
      };
    };
    auto post = [&](const std::string& path, const json& body) {
      return [&, path, text = body.dump()] {
        auto r = c.Post("/api/v1" + path, auth, text, "application/json");
        if (!r || r->status != 200) die("POST " + path + " failed (" + std::to_string(r ? r->status : -1) + ")");
        return r->body;
      };
    };

    std::string records_body, overview_body, turnover_body;
    // The 20-row record list is timed first and serves as the baseline for both ratios.
    double records = median_ms(post("/supply/warehouse/inventory-records/list", {{"page", 1}, {"pageSize", 20}}), &records_body);
    double overview = median_ms(get("/supply/overview"), &overview_body);
    // An empty JSON object asks for the report with no filters.
    double turnover = median_ms(post("/supply/warehouse/report/turnover/list", json::object()), &turnover_body);

    // The figures must be about the data loaded, or the times say nothing.
    auto rec = json::parse(records_body);
    if (rec.value("total", int64_t(0)) != int64_t(kLines) * kRecordsPerLine) die("record total " + rec["total"].dump());
    auto ov = json::parse(overview_body);
    // The overview's stock-value trend must have 30 points.
    if (ov["trends"]["stockValue"].size() != 30) die("overview trend points");
    auto tv = json::parse(turnover_body);
    // The rows are read under "rows" when present and otherwise under "data".
    const json& rows = tv.contains("rows") ? tv["rows"] : tv["data"];
    // The turnover report must have one row per loaded stock line.
    if (rows.size() != size_t(kLines)) die("turnover rows " + std::to_string(rows.size()));

    std::printf("bench-reports: %d stock lines, %d records loaded through the ledger in %.1f s\n", kLines,
                kLines * kRecordsPerLine, load_s);
    std::printf("  ledger record list, 20 rows            median %8.2f ms\n", records);
    std::printf("  GET /supply/overview                   median %8.2f ms   ratio %.1fx\n", overview, overview / records);
    std::printf("  turnover report, last 30 days (%zu rows) median %8.2f ms   ratio %.1fx\n", rows.size(), turnover,
                turnover / records);
    server.stop();
    serving.join();
  }
  // CORVEX_BENCH_KEEP=1 keeps the database for looking at query plans.
  if (const char* keep = std::getenv("CORVEX_BENCH_KEEP"); keep && std::string(keep) == "1")
    std::printf("  database kept in %s\n", dir.c_str());
  else
    std::filesystem::remove_all(dir);
  return 0;
}
