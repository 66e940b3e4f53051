// bench-replenishment: the restock computation over 10 000 products holding 200 000 stock records
// (each product received 60 days ago, then 19 sales spread over the 60 days, a default supplier
// relation with a price), a preview and a kept run, beside the ledger's own 20-row record list in
// the same run. Prints medians and ratios.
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
#include "ledger/ledger.hpp"
#include "seed/seed.hpp"

using nlohmann::json;
using corvex::bench::Clock;

namespace {

constexpr int kProducts = 10000;
// 10 000 products times 20 gives 200 000 records, the total the record list must report.
constexpr int kRecordsPerProduct = 20;  // one receipt, nineteen sales
// This count is used for the preview only. The record list takes 30 samples and the kept run takes
// 3.
constexpr int kSamples = 9;
constexpr int kWarmup = 1;
// One day in milliseconds, 86 400 000. It is used to date the stock history backwards from now.
constexpr int64_t kDayMs = 24LL * 3600 * 1000;

// Prints "bench-replenishment: what" and exits with status 1.
[[noreturn]] void die(const std::string& what) { corvex::bench::die("bench-replenishment", what); }

// Runs `call` samples + kWarmup times and drops the first kWarmup timings. `last` receives the
// body of the final call, which the checks in main parse.
double median_ms(const std::function<std::string()>& call, int samples, std::string* last = nullptr) {
  std::vector<double> s;
  for (int i = 0; i < samples + kWarmup; ++i) {
    auto t0 = Clock::now();
    std::string body = call();
    double took = corvex::bench::seconds_since(t0);
    if (last) *last = std::move(body);
    if (i >= kWarmup) s.push_back(took * 1000);
  }
  return corvex::bench::median(s);
}

// Left-pads with zeros to `width`, so pad(42, 6) is "000042". std::max(0, …) leaves a number
// longer than `width` unchanged instead of passing a negative size.
std::string pad(int n, int width) {
  std::string s = std::to_string(n);
  return std::string(size_t(std::max(0, width - int(s.size()))), '0') + s;
}

// Products, one warehouse, a default supplier relation per product and the stock history, all in
// one transaction; stock goes through the ledger so that every unit has its record.
void load(corvex::App& app) {
  auto conn = app.db().acquire();
  corvex::store::WriteTx tx(app.db(), *conn);
  std::string ent, user;
  {
    // Picks the enterprise and the user whose home it is. Only the bootstrapped administrator
    // exists at this point.
    auto st = conn->prepare("SELECT e.id, u.id FROM enterprises e JOIN users u ON u.home_enterprise_id = e.id LIMIT 1");
    if (!st.step()) die("no administrator");
    ent = st.get_text(0);
    user = st.get_text(1);
  }
  auto& e = app.engine();
  const int64_t now = app.now_ms();
  // The Scope's time is set 60 days back, so the products, the supplier relations and the receipts
  // are dated at the start of the history.
  corvex::engine::Scope s{*conn, ent, user, now - 60 * kDayMs, {}};
  std::string wh = e.insert(s, e.def("warehouse"), {{"warehouseCode", "RW-01"}, {"name", "补货基准仓"}, {"warehouseType", "local"}, {"isDefault", true}})["id"];
  std::string supplier = e.insert(s, e.def("supplier"), {{"shortName", "补货基准供应商"}, {"leadTimeDays", 15}})["id"];
  std::vector<std::string> ids;
  ids.reserve(kProducts);
  for (int p = 0; p < kProducts; ++p) {
    std::string code = "RB-" + pad(p, 6);
    ids.push_back(e.insert(s, e.def("material"), {{"skuCode", code}, {"skuName", "补货基准品 " + code}, {"materialKind", "single"}})["id"]);
    // The unit price cycles through 40 values, so product 41 costs 2.5. Every third product has a
    // 7-day delivery cycle and the rest have null, so both cases are present.
    e.insert(s, e.def("supplier-sku"), {{"supplierId", supplier}, {"skuId", ids.back()}, {"skuCode", code}, {"isDefault", true},
                                        {"unitPrice", 1.5 + p % 40}, {"currency", "CNY"}, {"deliveryCycleDays", p % 3 == 0 ? json(7) : json(nullptr)}});
  }
  // Each call posts one line per product in ledger batches of at most 1000 lines. For 10 000
  // products that is 10 posts per call.
  auto post = [&](const char* op, const std::function<int64_t(int)>& qty) {
    corvex::ledger::Posting batch{"", "基准", "系统", {}};
    for (int p = 0; p < kProducts; ++p) {
      corvex::ledger::PostLine l;
      l.op = op;
      l.warehouse_id = wh;
      l.sku_id = ids[size_t(p)];
      l.quantity = qty(p);
      batch.lines.push_back(std::move(l));
      if (batch.lines.size() == 1000) {
        corvex::ledger::post(app, s, batch);
        batch.lines.clear();
      }
    }
    // This posts the remainder. With 10 000 products it is empty, but it keeps other product
    // counts whole.
    if (!batch.lines.empty()) corvex::ledger::post(app, s, batch);
  };
  // Receipts are 100 + p % 300 units: product 299 receives 399 and product 300 receives 100.
  post("inbound", [](int p) { return int64_t(100 + p % 300); });
  for (int r = 1; r < kRecordsPerProduct; ++r) {
    // Sale round r is dated now − 60 days + 3r days: r = 1 is 57 days ago and r = 19 is 3 days
    // ago. Sales are at most 5 units, so 19 of them take at most 95, below the smallest receipt of
    // 100.
    s.now = now - 60 * kDayMs + 60 * kDayMs * r / kRecordsPerProduct;
    post("outbound", [](int p) { return int64_t(1 + p % 5); });
  }
  tx.commit();
}

}  // namespace

int main() {
  auto dir = std::filesystem::temp_directory_path() / ("corvex-bench-replenishment-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    corvex::Config config;
    config.db_path = (dir / "bench.db").string();
    config.password_iterations = 1000;
    config.start_workers = false;
    corvex::App app(config);
    if (!corvex::seed::bootstrap_admin(app, {"Bench Co", "admin", "bench-password-1"})) die("cannot create the administrator");
    auto t0 = Clock::now();
    // The load runs before the server starts, so the printed load time has no HTTP in it.
    load(app);
    double load_s = corvex::bench::seconds_since(t0);

    corvex::http::HttpServer server(app, false);
    int port = server.bind("127.0.0.1", 0);
    std::thread serving([&] { server.run(); });
    // The 600 s read timeout leaves room for a single long recompute.
    auto c = corvex::bench::client(port, 600);
    auto login = c.Post("/api/v1/auth/headless-login",
                        R"({"companyName":"Bench Co","username":"admin","password":"bench-password-1","productId":"supply"})",
                        "application/json");
    if (!login || login->status != 200) die("sign-in failed");
    httplib::Headers auth = {{"Authorization", "Bearer " + json::parse(login->body)["access_token"].get<std::string>()}};
    // The returned closure keeps the path and the serialised body by value but uses `c` and `auth`
    // by reference. It dies on any failure and otherwise answers the body.
    auto post = [&](const std::string& path, const json& body) {
      return [&, path, text = body.dump()] {
        auto r = c.Post("/api/v1" + path, auth, text, "application/json");
        if (!r || r->status != 200) die("POST " + path + " failed (" + std::to_string(r ? r->status : -1) + ")");
        return r->body;
      };
    };

    std::string records_body, preview_body, kept_body;
    double records = median_ms(post("/supply/warehouse/inventory-records/list", {{"page", 1}, {"pageSize", 20}}), 30, &records_body);
    double preview = median_ms(post("/supply/replenishment/recompute", {{"dryRun", true}}), kSamples, &preview_body);
    // Each of the 4 kept runs (1 warm-up and 3 timed) creates plans. kept_body holds the last
    // one's reply.
    double kept = median_ms(post("/supply/replenishment/recompute", {{"dryRun", false}, {"planName", "bench"}}), 3, &kept_body);

    // The figures must be about the data loaded, or the times say nothing.
    auto rec = json::parse(records_body);
    if (rec.value("total", int64_t(0)) != int64_t(kProducts) * kRecordsPerProduct) die("record total " + rec["total"].dump());
    auto pv = json::parse(preview_body);
    if (pv.value("itemCount", int64_t(0)) < 1) die("preview lines " + pv["itemCount"].dump());
    auto kp = json::parse(kept_body);
    // The kept plan count must equal the preview's line count divided by 500, rounded up. For
    // example, 1 234 lines give (1234+499)/500 = 3 plans.
    if (kp["planIds"].size() != size_t((pv["itemCount"].get<int64_t>() + 499) / 500)) die("kept plans " + kp["planIds"].dump());

    std::printf("bench-replenishment: %d products, %d stock records loaded through the ledger in %.1f s\n", kProducts,
                kProducts * kRecordsPerProduct, load_s);
    std::printf("  ledger record list, 20 rows              median %8.2f ms\n", records);
    std::printf("  recompute preview (%lld lines)          median %8.2f ms   ratio %.1fx\n", (long long)pv["itemCount"].get<int64_t>(),
                preview, preview / records);
    std::printf("  recompute kept as %zu draft plans        median %8.2f ms   ratio %.1fx\n", kp["planIds"].size(), kept, kept / records);
    server.stop();
    serving.join();
  }
  // Setting CORVEX_BENCH_KEEP=1 leaves the database in place and prints where it is.
  if (const char* keep = std::getenv("CORVEX_BENCH_KEEP"); keep && std::string(keep) == "1")
    std::printf("  database kept in %s\n", dir.c_str());
  else
    std::filesystem::remove_all(dir);
  return 0;
}
