// In-process fixture: a whole App on an in-memory database with a clock the test moves.
#pragma once
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "http/app.hpp"

namespace corvex::testing {

using nlohmann::json;

struct Session {
  std::string access;
  std::string refresh;
  std::string ent;
  std::string user;
};

struct Reply {
  int status = 0;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  json json_body() const;
  std::string header(const std::string& name) const;
};

// The PostgreSQL database of the test run (CORVEX_TEST_PG_FILE), or "" for SQLite.
std::string postgres_url();

// A schema of its own in the test database, dropped at the end; url() connects into it.
class PgSchema {
 public:
  explicit PgSchema(const std::string& base_url);
  ~PgSchema();
  PgSchema(const PgSchema&) = delete;
  PgSchema& operator=(const PgSchema&) = delete;
  const std::string& url() const { return url_; }
  const std::string& name() const { return name_; }

 private:
  std::string base_, name_, url_;
};

// The database a black-box test gives its server: `dir/file` on SQLite, or in the PostgreSQL run
// a schema of its own (the same one for the same dir and file, dropped when the tests end).
std::string test_db(const std::string& dir, const std::string& file = "suite.db");

class TestApp {
 public:
  explicit TestApp(std::function<void(App&)> extra = {}, std::string db_path = ":memory:");
  ~TestApp();

  Reply call(const std::string& method, const std::string& path, const json& body = nullptr,
             const Session* as = nullptr, const std::string& enterprise = "",
             std::vector<std::pair<std::string, std::string>> headers = {});
  Reply raw(http::Request req);
  Session login(const std::string& company, const std::string& user, const std::string& password);
  // A second enterprise with its own administrator.
  Session add_enterprise(const std::string& company, const std::string& user);
  std::string add_user(const Session& admin, const std::string& username, bool supply = true);
  // A colleague of the first enterprise with the supply product and one business role, signed in.
  Session add_role_user(const std::string& username, const std::string& role);

  int64_t now = 1800000000000;  // 2027-01-15T08:00:00Z
  std::unique_ptr<PgSchema> pg_;  // declared before app: dropped after the app let go of it
  std::unique_ptr<App> app;
  Session admin;
  static constexpr const char* kCompany = "Acme";
  static constexpr const char* kPassword = "admin-pass-1";
};

}  // namespace corvex::testing
