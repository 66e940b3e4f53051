// Permissions through the real executable: the role × action table on the demo colleagues, and
// the `users` subcommands working on the database of a running server.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "process.hpp"
#include "test_support.hpp"

namespace corvex::testing {
namespace {

using nlohmann::json;

// The first company is the one the server is started with through CORVEX_ADMIN_COMPANY. The second
// comes from the demo seed, where the colleague ops signs in with the demo password.
constexpr const char* kCompany = "权限 贸易";
constexpr const char* kSecond = "示例海外仓有限公司";
// The admin signs in with kAdminPassword, and every demo colleague with kDemoPassword, which the
// server receives through CORVEX_DEMO_PASSWORD.
constexpr const char* kAdminPassword = "perm-admin-password-1";
constexpr const char* kDemoPassword = "perm-demo-password-1";

// Exit code, standard output and standard error of one CLI run. code stays -1 when the pipes
// cannot be made and the child never starts.
struct Run {
  int code = -1;
  std::string out, err;
};

// Runs `corvex-suite-server args…` to the end, feeding `input` on standard input.
Run run_cli(const std::vector<std::string>& args, const std::string& input = "") {
  // Three pipes: the child's standard input, standard output and standard error.
  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    // After dup2 the child closes every original end. Only descriptors 0, 1 and 2 keep the pipes
    // open, so end of file reaches the parent when the child exits.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    std::vector<char*> argv = {const_cast<char*>(CORVEX_SERVER_BIN)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // Reached only if execv fails. 127 is the shell's code for a command that cannot run.
    execv(CORVEX_SERVER_BIN, argv.data());
    _exit(127);
  }
  // The parent closes the ends it does not use. With out[1] or err[1] still open here, the reads
  // below would never see end of file.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  if (!input.empty()) (void)!write(in[1], input.data(), input.size());
  // Closing the write end gives the child end of file on standard input, which ends a
  // --password-stdin read after the given line.
  close(in[1]);
  Run r;
  auto drain = [](int fd, std::string& into) {
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) into.append(buf, size_t(n));
    close(fd);
  };
  // Standard error is drained on a second thread while standard output is read here. A child
  // filling one pipe then cannot stall while the parent is blocked reading the other.
  std::thread e([&] { drain(err[0], r.err); });
  drain(out[0], r.out);
  e.join();
  int status = 0;
  waitpid(pid, &status, 0);
  // A death by signal is reported as 128 plus the signal number, as shells do.
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

// One server process for the whole suite, started on a free local port with the demo seed and the
// admin account from environment variables. Both tests run against its single database, so the
// users and products one test makes stay there for the other.
class AccessServer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = make_temp_dir("access");
    port_ = free_port();
    server_ = new ServerProcess(
        {"--listen", "127.0.0.1:" + std::to_string(port_), "--db", test_db(dir_), "--seed", "demo"},
        {std::string("CORVEX_ADMIN_COMPANY=") + kCompany, "CORVEX_ADMIN_USER=admin",
         std::string("CORVEX_ADMIN_PASSWORD=") + kAdminPassword, std::string("CORVEX_DEMO_PASSWORD=") + kDemoPassword},
        dir_ + "/log");
    // When the server does not become ready, its log is printed with the failed assertion.
    ASSERT_TRUE(server_->wait_ready(port_)) << read_text(dir_ + "/log");
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
    std::filesystem::remove_all(dir_);
  }

  httplib::Client client() {
    httplib::Client c("127.0.0.1", port_);
    c.set_read_timeout(10, 0);
    return c;
  }
  // Headless sign-in for the supply product. The raw result is returned so callers can check
  // refusals such as 401.
  httplib::Result sign_in(const std::string& company, const std::string& user, const std::string& password) {
    json body = {{"companyName", company}, {"username", user}, {"password", password}, {"productId", "supply"}};
    return client().Post("/api/v1/auth/headless-login", body.dump(), "application/json");
  }
  // On failure it records a test failure and returns an empty object. Later calls then send empty
  // tokens and fail there instead of crashing on parse.
  json login(const std::string& company, const std::string& user, const std::string& password) {
    auto r = sign_in(company, user, password);
    EXPECT_TRUE(r && r->status == 200) << user << ": " << (r ? r->body : "no reply");
    return r && r->status == 200 ? json::parse(r->body) : json::object();
  }
  // Sends the bearer token with X-Enterprise-Id set to the enterprise the tokens were issued for.
  // Missing fields become empty strings.
  static httplib::Headers auth(const json& tokens) {
    return {{"Authorization", "Bearer " + tokens.value("access_token", "")},
            {"X-Enterprise-Id", tokens.value("org_id", "")}};
  }
  // GET and DELETE drop the body. Any method other than GET, PATCH and DELETE is sent as POST with
  // the JSON body.
  httplib::Result call(const json& tokens, const std::string& method, const std::string& path, const json& body) {
    auto c = client();
    std::string p = "/api/v1" + path;
    if (method == "GET") return c.Get(p, auth(tokens));
    if (method == "PATCH") return c.Patch(p, auth(tokens), body.dump(), "application/json");
    if (method == "DELETE") return c.Delete(p, auth(tokens));
    return c.Post(p, auth(tokens), body.dump(), "application/json");
  }
  std::vector<std::string> users(const std::vector<std::string>& extra) {
    std::vector<std::string> args = {"users"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }

  static std::string dir_;
  static int port_;
  static ServerProcess* server_;
};
std::string AccessServer::dir_;
int AccessServer::port_ = 0;
ServerProcess* AccessServer::server_ = nullptr;

TEST_F(AccessServer, RoleByActionTable) {
  // viewer is in no allowed set. Its token lacks launcher:supply:read, so every action must come
  // back 403 with the not-authorised message.
  const std::vector<std::string> roles = {"admin", "buyer", "planner", "clerk", "reader", "viewer"};
  std::map<std::string, json> tokens;
  for (const auto& r : roles) tokens[r] = login(kCompany, r, r == "admin" ? kAdminPassword : kDemoPassword);
  json admin = tokens["admin"];
  // PERM-BASE is created by the admin as the target of the read, edit and retire actions.
  std::string product = json::parse(call(admin, "POST", "/supply/material", {{"skuCode", "PERM-BASE"}})->body)["id"];
  std::string supplier =
      json::parse(call(admin, "POST", "/supply/suppliers", {{"supplierName", "权限供应商"}, {"shortName", "权限"}})->body)
          .value("id", "");
  ASSERT_FALSE(supplier.empty());

  // The token tells the page the same scopes the server checks.
  auto has = [&](const std::string& role, const std::string& scope) {
    for (const auto& s : tokens[role]["scopes"])
      if (s == scope) return true;
    return false;
  };
  EXPECT_TRUE(has("reader", "supply:material:read"));
  EXPECT_FALSE(has("reader", "supply:material:write"));
  EXPECT_TRUE(has("buyer", "supply:purchase:write"));
  EXPECT_FALSE(has("buyer", "supply:purchase:approve"));
  EXPECT_TRUE(has("admin", "supply:purchase:approve"));
  EXPECT_FALSE(has("viewer", "launcher:supply:read"));

  struct Action {
    const char* name;
    const char* method;
    std::string path;
    std::function<json(const std::string& role)> body;
    int ok;
    // ok is the status an allowed role must get. Each role outside allowed must get 403.
    std::set<std::string> allowed;  // roles; every other one gets 403
  };
  auto none = [](const std::string&) { return json::object(); };
  const std::set<std::string> everyone = {"admin", "buyer", "planner", "clerk", "reader"};
  const std::vector<Action> actions = {
      {"list products", "POST", "/supply/material/list", none, 200, everyone},
      {"read a product", "GET", "/supply/material/" + product, none, 200, everyone},
      {"create a product", "POST", "/supply/material",
       [](const std::string& r) { return json{{"skuCode", "PERM-" + r}}; }, 201, {"admin", "buyer"}},
      {"edit a product", "PATCH", "/supply/material/" + product, [](const std::string& r) { return json{{"remark", r}}; },
       200, {"admin", "buyer"}},
      {"import template", "GET", "/supply/material/import-template", none, 200, {"admin", "buyer"}},
      {"list warehouses", "GET", "/supply/warehouse/list", none, 200, everyone},
      {"create a warehouse", "POST", "/supply/warehouse",
       [](const std::string& r) { return json{{"name", "仓 " + r}, {"warehouseCode", "WH-" + r}}; }, 201,
       {"admin", "clerk"}},
      {"shelf stock", "POST", "/supply/warehouse/shelf-inventory/list", none, 200, everyone},
      {"export warehouse orders", "POST", "/supply/warehouse/orders/export",
       [](const std::string&) { return json{{"kind", "in"}}; }, 200, everyone},
      {"warehouse order template", "GET", "/supply/warehouse/orders/excel-template?kind=in", none, 200, everyone},
      // Without a file: past the permission check the import refuses the request itself.
      {"import warehouse orders", "POST", "/supply/warehouse/orders/upload-excel", none, 400, {"admin", "clerk"}},
      {"edit a supplier", "PATCH", "/supply/suppliers/" + supplier,
       [](const std::string& r) { return json{{"remark", r}}; }, 200, {"admin", "buyer", "planner"}},
      {"export products", "POST", "/supply/download-reports", [](const std::string&) { return json{{"ftype", "material"}}; },
       201, everyone},
      {"retire a product", "POST", "/supply/material/" + product + "/deleteData", none, 200, {"admin", "buyer"}},
  };
  // Actions run in list order and, within each action, roles run in the order of roles. Example:
  // both admin and buyer patch the product's remark, buyer last, so the remark ends as buyer.
  for (const auto& a : actions) {
    for (const auto& role : roles) {
      SCOPED_TRACE(std::string(a.name) + " as " + role);
      // Only admin actually retires the product; buyer, also allowed, is skipped since the record
      // is already retired. Refused roles still run so their 403 is checked.
      if (a.name == std::string("retire a product") && role != "admin" && a.allowed.count(role)) continue;
      auto r = call(tokens[role], a.method, a.path, a.body(role));
      ASSERT_TRUE(r);
      if (a.allowed.count(role)) {
        EXPECT_EQ(r->status, a.ok) << r->body;
        continue;
      }
      // A refused call stops the test here, because its body is parsed as JSON next.
      ASSERT_EQ(r->status, 403) << r->body;
      std::string message = json::parse(r->body).value("message", "");
      // A viewer is refused with a fixed message about not being authorised for the application.
      // Every other refused role gets a message naming the action it lacked permission for.
      if (role == "viewer") EXPECT_EQ(message, "当前账号未获授权使用此应用，请联系管理员单独授权。");
      else EXPECT_NE(message.find("没有权限执行「"), std::string::npos) << message;
    }
  }
  // Refused writes left nothing behind.
  auto left = json::parse(call(admin, "POST", "/supply/material/list", {{"search", "PERM-"}, {"pageSize", 50}, {"status", "all"}})->body);
  // Only admin and buyer may create, so exactly PERM-BASE, PERM-admin and PERM-buyer must exist.
  // Status all is asked for because PERM-BASE was retired above.
  std::set<std::string> codes;
  for (const auto& row : left["rows"]) codes.insert(row["skuCode"].get<std::string>());
  EXPECT_EQ(codes, (std::set<std::string>{"PERM-BASE", "PERM-admin", "PERM-buyer"}));
  EXPECT_EQ(json::parse(call(admin, "GET", "/supply/material/" + product, nullptr)->body).value("remark", ""), "buyer");
  // The administrator is 管理员 in the second company too.
  json ops = login(kSecond, "ops", kDemoPassword);
  auto me = json::parse(client().Get("/api/v1/users/me", auth(admin))->body);
  bool member_of_second = false;
  // The admin's /users/me must list the second enterprise with role admin.
  for (const auto& e : me["enterprises"]) member_of_second = member_of_second || (e["id"] == ops["org_id"] && e["role"] == "admin");
  EXPECT_TRUE(member_of_second) << me.dump();
}

TEST_F(AccessServer, UsersSubcommandsOnARunningServer) {
  std::string db = test_db(dir_);
  // Bad input: a clear refusal and nothing changes.
  EXPECT_EQ(run_cli(users({"add", "--db", db, "--company", kCompany, "--user", "li", "--role", "boss"})).code, 2);
  EXPECT_EQ(run_cli(users({"add", "--db", db, "--company", "没有这家", "--user", "li"})).code, 1);
  EXPECT_EQ(run_cli(users({"disable", "--db", db, "--company", kCompany, "--user", "nobody"})).code, 1);
  EXPECT_EQ(run_cli(users({"list", "--db", dir_ + "/missing.db", "--company", kCompany})).code, 1);
  // list must not create the database file it was pointed at.
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/missing.db"));
  // A password read from standard input that is too short is refused with exit code 1, and the
  // list that follows shows li was not added.
  auto short_pw = run_cli(users({"add", "--db", db, "--company", kCompany, "--user", "li", "--password-stdin"}), "short\n");
  EXPECT_EQ(short_pw.code, 1);
  EXPECT_EQ(run_cli(users({"list", "--db", db, "--company", kCompany})).out.find("\nli\t"), std::string::npos);

  auto added = run_cli(users({"add", "--db", db, "--company", kCompany, "--user", "li", "--role", "buyer"}));
  ASSERT_EQ(added.code, 0) << added.err;
  // Without --password-stdin a password is generated and printed as the first line of output, 16
  // characters long.
  std::string password = added.out.substr(0, added.out.find('\n'));
  EXPECT_EQ(password.size(), 16u) << added.out;
  // Adding the same name a second time fails with exit code 1.
  EXPECT_EQ(run_cli(users({"add", "--db", db, "--company", kCompany, "--user", "li"})).code, 1) << "names are unique";

  json li = login(kCompany, "li", password);
  EXPECT_EQ(call(li, "POST", "/supply/material", {{"skuCode", "LI-1"}})->status, 201);
  auto listed = run_cli(users({"list", "--db", db, "--company", kCompany}));
  // List rows are tab-separated. li must appear as a buyer of supply in the active state.
  EXPECT_NE(listed.out.find("li\tli\tbuyer\tsupply\tactive"), std::string::npos) << listed.out;
  EXPECT_EQ(listed.out.find(password), std::string::npos) << "the password is shown only once";

  // Another role reaches the running server within its re-check period.
  ASSERT_EQ(run_cli(users({"set-role", "--db", db, "--company", kCompany, "--user", "li", "--role", "reader"})).code, 0);
  int status = 0;
  // The running server picks up a role change made by the CLI only at its periodic re-check.
  // Creation is therefore retried every 50 ms, up to 100 tries (about 5 s), each try with a new
  // SKU since every 201 creates a product.
  for (int i = 0; i < 100; ++i) {
    status = call(li, "POST", "/supply/material", {{"skuCode", "LI-2-" + std::to_string(i)}})->status;
    if (status != 201) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(status, 403);

  // Disabling ends everything at once: refresh token, bearer token, sign-in.
  ASSERT_EQ(run_cli(users({"disable", "--db", db, "--company", kCompany, "--user", "li"})).code, 0);
  json refresh = {{"organizationId", li["org_id"]}, {"refreshToken", li["refresh_token"]}};
  // The refresh is refused at once, while the bearer token may still pass until the server's
  // re-check, hence the polling loop that follows.
  EXPECT_EQ(client().Post("/api/v1/auth/refresh", refresh.dump(), "application/json")->status, 401);
  for (int i = 0; i < 100; ++i) {
    status = client().Get("/api/v1/users/me", auth(li))->status;
    if (status == 401) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(status, 401) << "a disabled user's bearer token stops working in the running server";
  EXPECT_EQ(sign_in(kCompany, "li", password)->status, 401);
  // The disabled account keeps the reader role it was given above and is listed as disabled.
  EXPECT_NE(run_cli(users({"list", "--db", db, "--company", kCompany})).out.find("li\tli\treader\tsupply\tdisabled"),
            std::string::npos);

  // A password read from standard input is never printed; the old one and its sessions end.
  json buyer = login(kCompany, "buyer", kDemoPassword);
  // With --password-stdin nothing is printed on success. The demo password stops working, and the
  // buyer's refresh token from before the reset is refused.
  auto reset = run_cli(users({"reset-password", "--db", db, "--company", kCompany, "--user", "buyer", "--password-stdin"}),
                       "a-new-buyer-password\n");
  ASSERT_EQ(reset.code, 0) << reset.err;
  EXPECT_TRUE(reset.out.empty());
  EXPECT_EQ(sign_in(kCompany, "buyer", kDemoPassword)->status, 401);
  EXPECT_EQ(sign_in(kCompany, "buyer", "a-new-buyer-password")->status, 200);
  json again = {{"organizationId", buyer["org_id"]}, {"refreshToken", buyer["refresh_token"]}};
  EXPECT_EQ(client().Post("/api/v1/auth/refresh", again.dump(), "application/json")->status, 401);
}

}  // namespace
}  // namespace corvex::testing
