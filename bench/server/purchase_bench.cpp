// bench-purchase: the purchase order list as the list screen reads it — GET /supply/purchase-orders,
// unpaged, every order with its lines — over 5 000 orders of 5 lines made through the create call,
// against cpp-httplib's minimal handler answering the same body, already serialised (same run).
#include <httplib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "http/app.hpp"
#include "http/server.hpp"
#include "resources/engine.hpp"
#include "seed/seed.hpp"
#include "bench_http.hpp"
#include "store/db.hpp"

using nlohmann::json;
using corvex::bench::Clock;

namespace {

// With kLinesPerOrder this makes 25 000 order lines. The check after loading compares the list's
// length with kOrders and the first order's items with kLinesPerOrder, so changing either constant
// keeps that check consistent.
constexpr int kOrders = 5000;
constexpr int kLinesPerOrder = 5;
// Each get_median_ms call times this many GETs after 3 untimed ones. The sorted 30 values give the
// median at index 15.
constexpr int kSamples = 30;

using corvex::bench::client;
using corvex::bench::seconds_since;

// Every failed step goes through here. It prints "bench-purchase: what" and exits with status 1,
// so no figure is printed for a run that went wrong.
[[noreturn]] void die(const std::string& what) { corvex::bench::die("bench-purchase", what); }

// Median milliseconds of a GET (after a warm-up), each answered 200; the body size of the last.
double get_median_ms(int port, const httplib::Headers& h, const std::string& path, size_t& bytes) {
  // The single path is wrapped in a one-element list, so every sample asks for the same URL.
  // Seconds become milliseconds by the factor 1e3. `bytes` is overwritten on each call, so it
  // holds the size of the last body.
  return corvex::bench::median_get_s("bench-purchase", port, h, {path}, kSamples, 3, &bytes) * 1e3;
}

}  // namespace

int main() {
  // The process id in the directory name gives concurrent runs separate databases.
  auto dir = std::filesystem::temp_directory_path() / ("corvex-bench-purchase-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    corvex::Config config;
    config.db_path = (dir / "bench.db").string();
    config.password_iterations = 1000;
    corvex::App app(config);
    // The company, user name and password here must match the sign-in body below, or the sign-in
    // answers an error and the run dies.
    auto admin = corvex::seed::bootstrap_admin(app, {"Bench Co", "admin", "bench-password-1"});
    if (!admin) die("cannot create the administrator");

    // Binding port 0 lets the system choose a free port, which bind returns. run() blocks, so it
    // gets its own thread.
    corvex::http::HttpServer server(app, false);
    int port = server.bind("127.0.0.1", 0);
    std::thread serving([&] { server.run(); });
    auto c = client(port);
    auto login = c.Post("/api/v1/auth/headless-login",
                        R"({"companyName":"Bench Co","username":"admin","password":"bench-password-1","productId":"supply"})",
                        "application/json");
    if (!login || login->status != 200) die("sign-in failed");
    // The sign-in reply carries both the access token and the organisation id. Each list request
    // sends both as headers.
    json tokens = json::parse(login->body);
    httplib::Headers auth = {{"Authorization", "Bearer " + tokens["access_token"].get<std::string>()},
                             {"X-Enterprise-Id", tokens["org_id"].get<std::string>()}};

    // The orders go through the create call's own rules, in one transaction (the HTTP round trips
    // of 5 000 creates would only measure the load).
    auto t0 = Clock::now();
    {
      // One connection and one WriteTx cover all the creates. They become visible together at the
      // commit below, after the whole load.
      auto conn = app.db().acquire();
      corvex::store::WriteTx tx(app.db(), *conn);
      auto& e = app.engine();
      std::string user;
      {
        // The engine's Scope needs a user id. The bootstrapped administrator is taken as that
        // user.
        auto st = conn->prepare("SELECT id FROM users WHERE is_admin = 1 LIMIT 1");
        if (!st.step()) die("no administrator");
        user = st.get_text(0);
      }
      // The org id from the sign-in is used, so the created orders belong to the enterprise that
      // the list requests read.
      corvex::engine::Scope s{*conn, tokens["org_id"].get<std::string>(), user, app.now_ms(), {}};
      std::string supplier = e.create(s, e.def("supplier"), {{"shortName", "基准供应商"}})["id"];
      std::string wh = e.create(s, e.def("warehouse"), {{"name", "基准仓"}})["id"];
      std::vector<std::string> skus;
      for (int i = 0; i < 50; ++i)
        skus.push_back(e.create(s, e.def("material"), {{"skuCode", "PB-" + std::to_string(1000 + i)}})["id"]);
      for (int o = 0; o < kOrders; ++o) {
        json items = json::array();
        for (int l = 0; l < kLinesPerOrder; ++l)
          items.push_back({{"skuId", skus[size_t(o * 7 + l) % skus.size()]}, {"quantity", 10 + l}, {"unitPrice", 1.25 + l},
                           {"remark", "基准明细"}});
        e.create(s, e.def("purchase-order"),
                 {{"supplierId", supplier}, {"warehouseId", wh}, {"currencyCode", "CNY"}, {"notes", "基准"}, {"items", items}});
      }
      tx.commit();
    }
    double load_s = seconds_since(t0);

    auto check = c.Get("/api/v1/supply/purchase-orders", auth);
    if (!check || check->status != 200) die("list failed");
    json all = json::parse(check->body);
    // A paged or partial reply would make the timings below describe less data than was loaded, so
    // the list must hold every order and the first order every line.
    if (all.size() != size_t(kOrders) || all[0]["items"].size() != size_t(kLinesPerOrder)) die("list is not whole");

    httplib::Server minimal;
    minimal.set_tcp_nodelay(true);
    // The body is copied before serving, so the minimal handler answers byte for byte what the
    // real list returned. The lambda captures it by reference, which holds because minimal_serving
    // is joined before the block ends.
    const std::string body = check->body;
    minimal.Get("/list", [&](const httplib::Request&, httplib::Response& res) { res.set_content(body, "application/json"); });
    int mport = minimal.bind_to_any_port("127.0.0.1");
    std::thread minimal_serving([&] { minimal.listen_after_bind(); });
    while (!minimal.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));

    size_t bytes = 0, base_bytes = 0;
    // The baseline comes first. base_bytes keeps the minimal body's size for the printed MB
    // figure.
    double base = get_median_ms(mport, {}, "/list", base_bytes);
    double list = get_median_ms(port, auth, "/api/v1/supply/purchase-orders", bytes);
    // This call reuses `bytes`, so `bytes` ends up holding the size of the filtered body.
    double pending = get_median_ms(port, auth, "/api/v1/supply/purchase-orders?status=pending", bytes);

    std::printf("bench-purchase: %d orders of %d lines made through the create call in %.1f s\n", kOrders, kLinesPerOrder, load_s);
    std::printf("  minimal handler, same body (%4.1f MB)          median %8.1f ms\n", double(base_bytes) / 1e6, base);
    std::printf("  GET /supply/purchase-orders (all, with lines) median %8.1f ms   ratio %.2fx\n", list, list / base);
    std::printf("  GET /supply/purchase-orders?status=pending    median %8.1f ms   (no order pending)\n", pending);

    // Both servers are stopped before the joins, since run() and listen_after_bind() only return
    // once stopped.
    server.stop();
    minimal.stop();
    serving.join();
    minimal_serving.join();
    app.stop();
  }
  // The directory is removed only after the block has destroyed the App and the servers.
  std::filesystem::remove_all(dir);
  return 0;
}
