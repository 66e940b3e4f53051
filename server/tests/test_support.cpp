/*
 * Builds whole in-process Apps for the test suites and drives them through App::handle without a
 * socket. postgres_url reads a database URL from the file named by CORVEX_TEST_PG_FILE. When it is
 * set, PgSchema gives each app, or through test_db each dir/file pair, a schema of its own that is
 * dropped again on destruction; otherwise SQLite is used. A TestApp seeds an administrator of
 * kCompany and signs it in at construction. call turns a method, path, body and session into a
 * Request, and login, add_enterprise, add_user and add_role_user build further sessions on top of
 * it.
 */
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>

#include "auth/service.hpp"
#include "seed/seed.hpp"
#include "store/db.hpp"

namespace corvex::testing {

std::string postgres_url() {
  const char* file = std::getenv("CORVEX_TEST_PG_FILE");
  // An unset or empty variable means SQLite. A named file whose first line is empty or unreadable
  // throws instead of falling back.
  if (!file || !*file) return "";
  std::ifstream in(file);
  std::string url;
  std::getline(in, url);
  if (url.empty()) throw std::runtime_error(std::string("no PostgreSQL URL in ") + file);
  return url;
}

PgSchema::PgSchema(const std::string& base_url) : base_(base_url) {
  // The pid plus a process-wide counter gives unique names such as "t4242_1" and "t4242_2" within
  // one process, and the pid keeps processes apart.
  static std::atomic<int> counter{0};
  name_ = "t" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
  auto conn = store::open(base_);
  // The schema is dropped first so a leftover from an earlier run with the same name cannot get in
  // the way.
  conn->exec_script("DROP SCHEMA IF EXISTS " + name_ + " CASCADE; CREATE SCHEMA " + name_);
  url_ = base_ + (base_.find('?') == std::string::npos ? "?" : "&") + "options=-csearch_path%3D" + name_ + "%2Cpublic";
}

std::string test_db(const std::string& dir, const std::string& file) {
  std::string url = postgres_url();
  if (url.empty()) return dir + "/" + file;
  // The static map under the mutex hands the same schema URL back for the same dir/file for the
  // whole process. Its schemas are dropped when the statics are destroyed at exit.
  static std::mutex m;
  static std::map<std::string, std::unique_ptr<PgSchema>> schemas;
  std::lock_guard lock(m);
  auto& s = schemas[dir + "/" + file];
  if (!s) s = std::make_unique<PgSchema>(url);
  return s->url();
}

PgSchema::~PgSchema() {
  try {
    // Errors are swallowed because an exception leaving a destructor would terminate the run.
    store::open(base_)->exec_script("DROP SCHEMA IF EXISTS " + name_ + " CASCADE");
  } catch (...) {
  }
}

json Reply::json_body() const {
  // Parsing without exceptions returns a discarded value. The test failure is recorded, but the
  // value is still returned so the test carries on.
  auto j = json::parse(body, nullptr, false);
  if (j.is_discarded()) ADD_FAILURE() << "reply is not JSON: " << body;
  return j;
}

std::string Reply::header(const std::string& name) const {
  for (const auto& [k, v] : headers)
    if (k == name) return v;
  return "";
}

TestApp::TestApp(std::function<void(App&)> extra, std::string db_path) {
  Config c;
  // The suites run on both stores: with CORVEX_TEST_PG_FILE set, each app gets a schema of its own
  // in that PostgreSQL database instead of a private in-memory SQLite.
  if (db_path == ":memory:") {
    // Only the default ":memory:" is redirected to PostgreSQL; a path the caller names explicitly
    // is kept.
    if (std::string url = postgres_url(); !url.empty()) {
      pg_ = std::make_unique<PgSchema>(url);
      db_path = pg_->url();
      c.token_secret = "test-token-secret-of-at-least-32-characters";
    }
  }
  c.db_path = std::move(db_path);
  // The clock reads this->now on every call, so a test moves the app's time just by changing
  // t.now.
  c.clock = [this] { return now; };
  c.password_iterations = 1000;
  c.start_workers = false;
  c.extra_resources = std::move(extra);
  app = std::make_unique<App>(c);
  auto made = seed::bootstrap_admin(*app, {kCompany, "admin", kPassword});
  // A failed bootstrap throws, so no test runs without its administrator.
  if (!made) throw std::runtime_error(made.error().message);
  admin = login(kCompany, "admin", kPassword);
}

TestApp::~TestApp() {
  // The app is stopped and freed here. pg_ is declared before app, so it is destroyed afterwards
  // and its schema is dropped only once the app has let go of it.
  app->stop();
  app.reset();
}

Reply TestApp::raw(http::Request req) {
  auto res = app->handle(req);
  return Reply{res.status, res.body, res.headers};
}

Reply TestApp::call(const std::string& method, const std::string& path, const json& body, const Session* as,
                    const std::string& enterprise, std::vector<std::pair<std::string, std::string>> headers) {
  http::Request req;
  req.method = method;
  auto q = path.find('?');
  // Only the part before the first '?' becomes the path, prefixed with "/api/v1". The rest is
  // split on '&' and each pair on its first '='. A key without '=' maps to "", so
  // "/x?apiId=7&flag" gives path "/api/v1/x" and query {apiId: "7", flag: ""}.
  req.path = "/api/v1" + path.substr(0, q);
  if (q != std::string::npos) {
    for (const auto& kv : [&] {
           std::vector<std::string> parts;
           std::string rest = path.substr(q + 1);
           size_t s = 0;
           while (true) {
             size_t a = rest.find('&', s);
             parts.push_back(rest.substr(s, a == std::string::npos ? std::string::npos : a - s));
             if (a == std::string::npos) break;
             s = a + 1;
           }
           return parts;
         }()) {
      auto eq = kv.find('=');
      req.query.emplace(http::percent_decode(kv.substr(0, eq)), eq == std::string::npos ? "" : http::percent_decode(kv.substr(eq + 1)));
    }
  }
  // A JSON string is sent as its raw text rather than quoted, and a null body sends no body at
  // all.
  if (!body.is_null()) req.body = body.is_string() ? body.get<std::string>() : body.dump();
  if (as) req.headers["authorization"] = "Bearer " + as->access;
  if (!enterprise.empty()) req.headers["x-enterprise-id"] = enterprise;
  req.headers["host"] = "127.0.0.1:4200";
  // Caller headers are applied last, so they override the authorization, enterprise and host set
  // above.
  for (auto& [k, v] : headers) req.headers[k] = v;
  return raw(std::move(req));
}

Session TestApp::login(const std::string& company, const std::string& user, const std::string& password) {
  auto r = call("POST", "/auth/headless-login",
                {{"companyName", company}, {"username", user}, {"password", password}, {"productId", "supply"}});
  if (r.status != 200) throw std::runtime_error("login failed: " + r.body);
  auto j = r.json_body();
  // The enterprise comes from org_id. The user id is not in the login reply, so it is read from
  // /users/me.
  Session s{j["access_token"], j["refresh_token"], j["org_id"], ""};
  auto me = call("GET", "/users/me", nullptr, &s);
  s.user = me.json_body()["id"];
  return s;
}

Session TestApp::add_enterprise(const std::string& company, const std::string& user) {
  {
    auto conn = app->db().acquire();
    store::WriteTx tx(app->db(), *conn);
    auto who = auth::create_enterprise_with_admin(*conn, company, user, kPassword, now, 1000);
    if (!who) throw std::runtime_error(who.error().message);
    auth::grant_product(*conn, who->user_id, "supply");
    tx.commit();
  }
  return login(company, user, kPassword);
}

std::string TestApp::add_user(const Session& as, const std::string& username, bool supply) {
  json body = {{"username", username}, {"password", kPassword}, {"displayName", username},
               {"email", username + "@example.com"}};
  // Without supply, the body names no products.
  if (supply) body["products"] = {"supply"};
  auto r = call("POST", "/admin/users", body, &as);
  if (r.status != 201) throw std::runtime_error("add user failed: " + r.body);
  return r.json_body()["id"];
}

Session TestApp::add_role_user(const std::string& username, const std::string& role) {
  json body = {{"username", username}, {"password", kPassword}, {"displayName", username},
               {"email", username + "@example.com"}, {"products", {"supply"}}, {"role", role}};
  // Role users are always created by the first enterprise's administrator and signed in under
  // kCompany.
  auto r = call("POST", "/admin/users", body, &admin);
  if (r.status != 201) throw std::runtime_error("add user failed: " + r.body);
  return login(kCompany, username, kPassword);
}

}  // namespace corvex::testing
