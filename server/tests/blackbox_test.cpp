// The real executable on a free port with a temporary database, driven over HTTP.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "process.hpp"
#include "test_support.hpp"

namespace corvex::testing {
namespace {

using nlohmann::json;

// The company name holds non-ASCII characters and reaches the server only through the environment.
constexpr const char* kCompany = "Blackbox 贸易";
constexpr const char* kAdminPassword = "bb-admin-password-1";
constexpr const char* kDemoPassword = "bb-demo-password-1";

// The variables that let the server create the administrator on an empty database and set the demo
// users' password.
std::vector<std::string> admin_env() {
  return {std::string("CORVEX_ADMIN_COMPANY=") + kCompany, "CORVEX_ADMIN_USER=admin",
          std::string("CORVEX_ADMIN_PASSWORD=") + kAdminPassword, std::string("CORVEX_DEMO_PASSWORD=") + kDemoPassword};
}

// Without these variables an empty database is refused at start.
TEST(ServerStart, RefusesAnEmptyDatabaseWithoutAdministratorSettings) {
  std::string dir = make_temp_dir("bb-noadmin");
  int port = free_port();
  ServerProcess p({"--listen", "127.0.0.1:" + std::to_string(port), "--db", test_db(dir, "s.db")}, {}, dir + "/log");
  // The process exits with status 3, and its log names the missing variable.
  EXPECT_EQ(p.wait_exit(), 3);
  EXPECT_NE(read_text(dir + "/log").find("CORVEX_ADMIN_PASSWORD"), std::string::npos);
  std::filesystem::remove_all(dir);
}

// One server process serves the whole suite: it starts once in SetUpTestSuite and every test
// shares it, so data that one test creates stays visible to later ones.
class Blackbox : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = make_temp_dir("bb");
    // A static folder with a page and an asset; secret.txt is written one level above it so an
    // escape from the folder can be detected.
    std::filesystem::create_directories(dir_ + "/static/assets");
    std::ofstream(dir_ + "/static/index.html") << "<!doctype html><title>page</title>";
    std::ofstream(dir_ + "/static/assets/app.js") << "console.log(1)";
    std::ofstream(dir_ + "/secret.txt") << "outside";
    port_ = free_port();
    // --seed demo adds the demo users the tests sign in as, such as viewer and ops.
    server_ = new ServerProcess({"--listen", "127.0.0.1:" + std::to_string(port_), "--db", test_db(dir_), "--static",
                                 dir_ + "/static", "--seed", "demo"},
                                admin_env(), dir_ + "/log");
    // On failure the server's startup log is shown.
    ASSERT_TRUE(server_->wait_ready(port_)) << read_text(dir_ + "/log");
  }
  // The process object is deleted before the folder holding its database and log is removed.
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
    std::filesystem::remove_all(dir_);
  }

  // Each call gets a new client with a ten-second read timeout.
  httplib::Client client() {
    httplib::Client c("127.0.0.1", port_);
    c.set_read_timeout(10, 0);
    return c;
  }
  // expect lets a caller check for a refusal; the body is parsed either way.
  json login(const std::string& company, const std::string& user, const std::string& password, int expect = 200) {
    auto c = client();
    json body = {{"companyName", company}, {"username", user}, {"password", password}, {"productId", "supply"}};
    auto r = c.Post("/api/v1/auth/headless-login", body.dump(), "application/json");
    EXPECT_TRUE(r);
    EXPECT_EQ(r->status, expect) << r->body;
    return json::parse(r->body);
  }
  // X-Enterprise-Id defaults to the signed-in enterprise; passing another id lets a test ask for
  // an enterprise the user is not in.
  httplib::Headers auth(const json& tokens, const std::string& ent = "") {
    httplib::Headers h = {{"Authorization", "Bearer " + tokens["access_token"].get<std::string>()}};
    h.emplace("X-Enterprise-Id", ent.empty() ? tokens["org_id"].get<std::string>() : ent);
    return h;
  }

  // Static members, so the directory, port and process live for the whole suite.
  static std::string dir_;
  static int port_;
  static ServerProcess* server_;
};
std::string Blackbox::dir_;
int Blackbox::port_ = 0;
ServerProcess* Blackbox::server_ = nullptr;

TEST_F(Blackbox, SignInAccessRefreshAndLogout) {
  auto wrong = login(kCompany, "admin", "nope-nope-nope", 401);
  EXPECT_FALSE(wrong["message"].get<std::string>().empty());
  json t = login(kCompany, "admin", kAdminPassword);
  auto c = client();
  auto access = c.Get("/api/v1/platform/products/supply/access", auth(t));
  ASSERT_TRUE(access);
  EXPECT_EQ(access->status, 200);
  EXPECT_EQ(json::parse(access->body), json({{"productId", "supply"}, {"authorized", true}}));
  // The demo colleague without the product grant.
  json viewer = login(kCompany, "viewer", kDemoPassword);
  // The demo viewer signs in but lacks the product grant, so the access check is 403.
  EXPECT_EQ(c.Get("/api/v1/platform/products/supply/access", auth(viewer))->status, 403);

  // Refresh over real HTTP rotates the refresh token, and the new access token works.
  json body = {{"organizationId", t["org_id"]}, {"refreshToken", t["refresh_token"]}};
  auto r1 = c.Post("/api/v1/auth/refresh", body.dump(), "application/json");
  ASSERT_EQ(r1->status, 200) << r1->body;
  json t2 = json::parse(r1->body);
  EXPECT_NE(t2["refresh_token"], t["refresh_token"]);
  EXPECT_EQ(c.Get("/api/v1/users/me", auth(t2))->status, 200);

  // Logout by bearer answers 204 with an empty body; afterwards both tokens of that session are
  // refused.
  auto out = c.Post("/api/v1/auth/logout", auth(t2), "", "application/json");
  EXPECT_EQ(out->status, 204);
  EXPECT_TRUE(out->body.empty());
  json again = {{"refreshToken", t2["refresh_token"]}};
  EXPECT_EQ(c.Post("/api/v1/auth/refresh", again.dump(), "application/json")->status, 401);
  EXPECT_EQ(c.Get("/api/v1/users/me", auth(t2))->status, 401);

  // The log must show each request's method, path and status, but never a password or a token.
  auto log = read_text(dir_ + "/log");
  EXPECT_NE(log.find("POST /api/v1/auth/headless-login 200"), std::string::npos);
  EXPECT_EQ(log.find(kAdminPassword), std::string::npos) << "passwords never reach the log";
  EXPECT_EQ(log.find(t["access_token"].get<std::string>()), std::string::npos) << "tokens never reach the log";
}

TEST_F(Blackbox, ErrorStatuses) {
  json t = login(kCompany, "admin", kAdminPassword);
  json viewer = login(kCompany, "viewer", kDemoPassword);
  json ops = login("示例海外仓有限公司", "ops", kDemoPassword);
  auto c = client();
  // The body is parsed without exceptions, so a non-JSON body yields a value without "message" and
  // fails the check instead of throwing.
  auto check = [](const httplib::Result& r, int status) {
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, status) << r->body;
    EXPECT_TRUE(json::parse(r->body, nullptr, false).contains("message")) << r->body;
  };
  // No bearer header gives 401.
  check(c.Post("/api/v1/supply/material/list", "{}", "application/json"), 401);
  // The viewer asks for the other demo enterprise's data and gets 403.
  check(c.Post("/api/v1/supply/material/list", auth(viewer, ops["org_id"]), "{}", "application/json"), 403);
  // Truncated JSON is 400.
  check(c.Post("/api/v1/supply/material", auth(t), "{\"skuCode\":", "application/json"), 400);
  // A material without skuCode is 400.
  check(c.Post("/api/v1/supply/material", auth(t), "{\"skuName\":\"no code\"}", "application/json"), 400);
  // A well-formed but unknown id is 404.
  check(c.Get("/api/v1/supply/material/0123456789abcdef01234567", auth(t)), 404);
  // A skuCode that the demo data already holds is 409.
  check(c.Post("/api/v1/supply/material", auth(t), "{\"skuCode\":\"CX-LAMP-001\"}", "application/json"), 409);
  // 20 MiB of spaces is refused by size with 413.
  check(c.Post("/api/v1/supply/material", auth(t), std::string(20 * 1024 * 1024, ' '), "application/json"), 413);
  // A 3 MiB string field inside valid JSON is refused the same way.
  check(c.Post("/api/v1/supply/material", auth(t), "{\"r\":\"" + std::string(3 * 1024 * 1024, 'x') + "\"}",
               "application/json"),
        413);
  // The door's own refusals carry the same CORS answer as any reply, so the page can read them.
  for (const auto& [origin, allowed] : {std::pair{std::string("corvex://app"), true}, std::pair{std::string("https://evil.test"), false}}) {
    auto headers = auth(t);
    headers.emplace("Origin", origin);
    auto big = c.Post("/api/v1/supply/material", headers, std::string(20 * 1024 * 1024, ' '), "application/json");
    check(big, 413);
    EXPECT_EQ(big->get_header_value("Access-Control-Allow-Origin"), allowed ? origin : "") << origin;
  }
  // Tenant isolation across two real enterprises: ops sees only its own three products.
  auto theirs = c.Post("/api/v1/supply/material/list", auth(ops), "{\"page\":1,\"pageSize\":50}", "application/json");
  EXPECT_EQ(json::parse(theirs->body)["total"], 3);
  auto ours = c.Post("/api/v1/supply/material/list", auth(t), "{\"page\":1,\"pageSize\":50,\"search\":\"OS-RACK\"}",
                     "application/json");
  // Searching the admin's enterprise for the other enterprise's code finds nothing.
  EXPECT_EQ(json::parse(ours->body)["total"], 0);
}

TEST_F(Blackbox, NotificationsArriveOnTheEventStream) {
  json t = login(kCompany, "admin", kAdminPassword);
  std::string access = t["access_token"];
  std::atomic<bool> got_notification{false}, got_unread{false};
  std::string seen;
  std::mutex m;
  // A reader thread opens the stream with the token in the query, the one route that accepts it
  // there.
  std::thread reader([&] {
    httplib::Client c("127.0.0.1", port_);
    c.set_read_timeout(10, 0);
    // Chunks are appended under the lock; returning false once the notification has been seen ends
    // the download, so the thread finishes and join returns.
    c.Get("/api/v1/notifications/stream?access_token=" + access, [&](const char* data, size_t len) {
      std::lock_guard lock(m);
      seen.append(data, len);
      if (seen.find("\"kind\":\"unread\"") != std::string::npos) got_unread = true;
      if (seen.find("\"title\":\"库存预警测试\"") != std::string::npos) got_notification = true;
      return !got_notification.load();
    });
  });
  // Waits up to 200 × 10 ms = 2 s for the first unread event.
  for (int i = 0; i < 200 && !got_unread; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(got_unread) << "the stream opens with the unread count";
  auto c = client();
  json n = {{"title", "库存预警测试"}, {"body", "CX-MUG-010 低于安全库存"}, {"severity", "warning"}, {"category", "supply"}};
  // The notification is created only after the unread event, so the stream is already open to
  // receive it.
  auto made = c.Post("/api/v1/notifications", auth(t), n.dump(), "application/json");
  ASSERT_EQ(made->status, 201) << made->body;
  // After join no other thread writes seen, so it is read below without the lock.
  reader.join();
  EXPECT_TRUE(got_notification);
  // Every event is one JSON `data:` line of {kind, payload}.
  auto pos = seen.find("data: {\"kind\":\"notification\"");
  ASSERT_NE(pos, std::string::npos) << seen;
  // pos + 6 skips "data: ", and the event runs to the end of its line.
  auto line = seen.substr(pos + 6, seen.find('\n', pos) - pos - 6);
  auto ev = json::parse(line);
  EXPECT_EQ(ev["payload"]["severity"], "warning");
  EXPECT_EQ(ev["payload"]["isRead"], false);

  std::string id = json::parse(made->body)["id"];
  // Marking the new notification read lowers the unread count by exactly one.
  auto before = json::parse(c.Get("/api/v1/notifications/unread-count", auth(t))->body)["count"].get<int>();
  EXPECT_EQ(c.Patch("/api/v1/notifications/" + id + "/read", auth(t), "", "application/json")->status, 204);
  EXPECT_EQ(json::parse(c.Get("/api/v1/notifications/unread-count", auth(t))->body)["count"], before - 1);
  // Without a token the stream is refused.
  EXPECT_EQ(c.Get("/api/v1/notifications/stream")->status, 401);
}

TEST_F(Blackbox, DownloadJobsRunToADownloadableFile) {
  json t = login(kCompany, "admin", kAdminPassword);
  auto c = client();
  // The job is created as pending and finished in the background, so it is polled.
  auto made = c.Post("/api/v1/supply/download-reports", auth(t), "{\"ftype\":\"material\"}", "application/json");
  ASSERT_EQ(made->status, 201) << made->body;
  std::string id = json::parse(made->body)["id"];
  EXPECT_EQ(json::parse(made->body)["status"], "pending");
  json job;
  // Polls up to 200 × 25 ms = 5 s until the job is done or failed.
  for (int i = 0; i < 200; ++i) {
    job = json::parse(c.Get("/api/v1/supply/download-reports/" + id, auth(t))->body);
    if (job["status"] == "done" || job["status"] == "failed") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  ASSERT_EQ(job["status"], "done") << job.dump();
  // One row per product of the enterprise, retired ones included.
  int64_t products = json::parse(c.Post("/api/v1/supply/material/list", auth(t), "{\"page\":1,\"pageSize\":1,\"status\":\"all\"}",
                                        "application/json")->body)["total"];
  EXPECT_GT(products, 12);
  EXPECT_EQ(job["rowsCount"], products);
  std::string url = job["contentUrl"];
  // contentUrl is absolute and points at this server's own address.
  std::string prefix = "http://127.0.0.1:" + std::to_string(port_);
  ASSERT_EQ(url.rfind(prefix, 0), 0u) << url;
  // A new window sends no bearer header: the signed link alone opens the file.
  auto file = client().Get(url.substr(prefix.size()));
  ASSERT_EQ(file->status, 200);
  EXPECT_EQ(file->get_header_value("Content-Type"), "text/csv; charset=utf-8");
  EXPECT_EQ(file->body.size(), job["fileSizeBytes"].get<size_t>());
  // The file starts with a three-byte prefix, then the quoted SKU header cell.
  EXPECT_EQ(file->body.rfind("\xEF\xBB\xBF\"SKU\"", 0), 0u);
  // One header line plus one line per product, each ending in a newline.
  EXPECT_EQ(std::count(file->body.begin(), file->body.end(), '\n'), products + 1);
  EXPECT_NE(file->body.find("\"CX-LAMP-001\""), std::string::npos);
  std::string forged = url.substr(prefix.size());
  // The last character of the signed link is swapped between '0' and '1', which breaks the
  // signature.
  forged[forged.size() - 1] = forged.back() == '0' ? '1' : '0';
  EXPECT_EQ(client().Get(forged)->status, 403);

  auto list = json::parse(c.Get("/api/v1/supply/download-reports", auth(t))->body);
  ASSERT_TRUE(list.is_array());
  // The newest job is expected first.
  EXPECT_EQ(list[0]["id"], id);
  auto retry = c.Post("/api/v1/supply/download-reports/" + id + "/retry", auth(t), "{}", "application/json");
  // A finished job cannot be retried: 409.
  EXPECT_EQ(retry->status, 409) << "only a failed job can be retried";
  auto bad_type = c.Post("/api/v1/supply/download-reports", auth(t), "{\"ftype\":\"everything\"}", "application/json");
  EXPECT_EQ(bad_type->status, 400);
  auto del = c.Delete("/api/v1/supply/download-reports/" + id, auth(t));
  EXPECT_EQ(del->status, 204);
  EXPECT_TRUE(del->body.empty());
  // Deleting the job also removes its file, so the same link is now 404.
  EXPECT_EQ(client().Get(url.substr(prefix.size()))->status, 404) << "the file goes with its job";
  // The owner hears about it.
  auto notes = json::parse(c.Get("/api/v1/notifications?category=supply&limit=5", auth(t))->body);
  bool found = false;
  // The job's owner gets a supply.download notification whose data names the job.
  for (const auto& n : notes["data"]) found = found || (n["type"] == "supply.download" && n["data"]["jobId"] == id);
  EXPECT_TRUE(found) << notes.dump();
}

TEST_F(Blackbox, TheStockExportHoldsEveryLineOfCurrentStockWithItsFigures) {
  json t = login(kCompany, "admin", kAdminPassword);
  auto c = client();
  auto made = c.Post("/api/v1/supply/download-reports", auth(t), "{\"ftype\":\"inventory\"}", "application/json");
  ASSERT_EQ(made->status, 201) << made->body;
  std::string id = json::parse(made->body)["id"];
  json job;
  for (int i = 0; i < 200; ++i) {
    job = json::parse(c.Get("/api/v1/supply/download-reports/" + id, auth(t))->body);
    if (job["status"] == "done" || job["status"] == "failed") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  ASSERT_EQ(job["status"], "done") << job.dump();
  // One page of up to 500 rows is expected to hold all stock lines, since rows are compared with
  // data one by one.
  auto detail = json::parse(c.Get("/api/v1/supply/inventory/detail?page=1&pageSize=500", auth(t))->body);
  ASSERT_GT(detail["total"].get<int64_t>(), 5) << "the demo data holds stock";
  EXPECT_EQ(job["rowsCount"], detail["total"]);
  std::string url = job["contentUrl"];
  // The path from /api/v1/ on is requested without a bearer header.
  auto file = client().Get(url.substr(url.find("/api/v1/")));
  ASSERT_EQ(file->status, 200);
  // Rows in the list's order, each with the list's figures: warehouse, SKU, …, 在库 (11th column).
  std::vector<std::vector<std::string>> rows;
  // Skips the three-byte prefix before the header line.
  std::string text = file->body.substr(3);
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    std::string line = text.substr(at, end - at);
    std::vector<std::string> cells;
    // Splitting assumes every cell is quoted and no cell contains the separator: p = 1 skips the
    // opening quote, each separator is 3 characters, and the last cell stops before the closing
    // quote.
    for (size_t p = 1; p < line.size();) {
      size_t q = line.find("\",\"", p);
      if (q == std::string::npos) q = line.size() - 1;
      cells.push_back(line.substr(p, q - p));
      p = q + 3;
    }
    rows.push_back(std::move(cells));
    // A final newline ends the loop without adding an empty row.
    at = end == std::string::npos ? text.size() : end + 1;
  }
  ASSERT_EQ(rows.size(), detail["data"].size() + 1);
  // The header names are compared verbatim.
  EXPECT_EQ(rows[0][0], "仓库");
  EXPECT_EQ(rows[0][10], "在库");
  for (size_t i = 0; i < detail["data"].size(); ++i) {
    const auto& d = detail["data"][i];
    EXPECT_EQ(rows[i + 1][0], d["warehouseName"]);
    EXPECT_EQ(rows[i + 1][1], d["skuCode"]);
    // Column 4 holds quantity and column 10 holds onHand, both as plain integer text.
    EXPECT_EQ(rows[i + 1][4], std::to_string(d["quantity"].get<int64_t>()));
    EXPECT_EQ(rows[i + 1][10], std::to_string(d["onHand"].get<int64_t>()));
  }
}

TEST_F(Blackbox, ServesThePageFromTheStaticFolder) {
  auto c = client();
  auto root = c.Get("/");
  ASSERT_EQ(root->status, 200);
  EXPECT_NE(root->body.find("<title>page</title>"), std::string::npos);
  // A page route with no matching file falls back to the index page.
  EXPECT_NE(c.Get("/purchase-orders/123")->body.find("<title>page</title>"), std::string::npos) << "page routes";
  auto js = c.Get("/assets/app.js");
  EXPECT_EQ(js->body, "console.log(1)");
  // Assets are served with a JavaScript content type.
  EXPECT_EQ(js->get_header_value("Content-Type"), "text/javascript; charset=utf-8");
  // An encoded ".." path must not reach secret.txt, one level above the static folder.
  auto escape = c.Get("/%2e%2e/secret.txt");
  EXPECT_EQ(escape->body.find("outside"), std::string::npos);
  // An unknown API path gets a JSON 404, not the index page.
  auto api = c.Get("/api/v1/no/such/thing");
  EXPECT_EQ(api->status, 404);
  EXPECT_TRUE(json::parse(api->body).contains("message"));
}

TEST_F(Blackbox, DemoSeedNeverTouchesADatabaseWithData) {
  // A second process on the same database with --seed demo: it must not add anything.
  json t = login(kCompany, "admin", kAdminPassword);
  // Counts through a given port using the token from the first server, so the second process has
  // to accept that token for the count to be read.
  auto count = [&](int port) {
    httplib::Client c("127.0.0.1", port);
    return json::parse(c.Post("/api/v1/supply/material/list", auth(t), "{\"page\":1,\"pageSize\":1}", "application/json")->body)["total"]
        .get<int>();
  };
  int before = count(port_);
  int port = free_port();
  {
    // This process gets no administrator environment, yet it starts because the database already
    // holds data, unlike the empty-database test.
    ServerProcess again({"--listen", "127.0.0.1:" + std::to_string(port), "--db", test_db(dir_), "--seed", "demo"}, {},
                        dir_ + "/log2");
    ASSERT_TRUE(again.wait_ready(port)) << read_text(dir_ + "/log2");
    EXPECT_EQ(count(port), before);
  }
  // The second process writes its own log, which notes that the demo data was not loaded.
  EXPECT_NE(read_text(dir_ + "/log2").find("demo data not loaded"), std::string::npos);
}

}  // namespace
}  // namespace corvex::testing
