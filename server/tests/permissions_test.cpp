// The role table, the declaration rule for business routes and the start-up upgrade of roles.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "auth/accounts.hpp"
#include "auth/permissions.hpp"
#include "resources/engine.hpp"
#include "test_support.hpp"

namespace corvex::testing {
namespace {

// An unknown role records a failure and returns an empty list, so the table loop goes on instead
// of dereferencing null.
std::vector<std::string> scopes_of_role(const std::string& role) {
  const perm::Role* r = perm::find_role(role);
  EXPECT_NE(r, nullptr) << role;
  return r ? r->scopes : std::vector<std::string>{};
}

// Scopes are written as area:verb. Each case states whether a role holds one of them through
// perm::holds.
TEST(RoleTable, WhatEachRoleMayDo) {
  struct Case {
    const char* role;
    const char* scope;
    bool allowed;
  };
  const Case cases[] = {
      {"admin", "supply:purchase:approve", true},  {"admin", "supply:inventory:act", true},
      {"admin", "supply:alibaba:act", true},       {"buyer", "supply:material:write", true},
      {"buyer", "supply:material:act", true},      {"buyer", "supply:purchase:write", true},
      {"buyer", "supply:purchase:act", true},      {"buyer", "supply:purchase:approve", false},
      {"buyer", "supply:warehouse:read", true},    {"buyer", "supply:warehouse:write", false},
      {"buyer", "supply:inventory:read", true},    {"buyer", "supply:inventory:act", false},
      {"planner", "supply:purchase:write", true},  {"planner", "supply:purchase:approve", false},
      {"planner", "supply:material:write", false}, {"planner", "supply:inventory:act", false},
      {"clerk", "supply:warehouse:write", true},   {"clerk", "supply:warehouse:act", true},
      {"clerk", "supply:inventory:act", true},     {"clerk", "supply:warehouse:approve", false},
      {"clerk", "supply:inventory:approve", false}, {"clerk", "supply:material:write", false},
      {"clerk", "supply:purchase:write", false},   {"reader", "supply:material:read", true},
      {"reader", "supply:ship:read", true},        {"reader", "supply:material:write", false},
      {"reader", "supply:inventory:act", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(perm::holds(scopes_of_role(c.role), c.scope), c.allowed) << c.role << " " << c.scope;
  // The administrator holds every business scope; every role reads every area.
  EXPECT_EQ(scopes_of_role("admin").size(), perm::kAreas.size() * perm::kVerbs.size());
  for (const auto& role : perm::roles())
    for (const auto& area : perm::kAreas) EXPECT_TRUE(perm::holds(role.scopes, perm::scope(area, "read"))) << role.name;
  for (const auto& role : perm::roles())
    for (const auto& s : role.scopes) EXPECT_TRUE(perm::is_known_scope(s)) << s;
  // platform:admin holds every business scope. A scope that only ends with a business scope, as
  // the launcher one does, does not grant it.
  EXPECT_TRUE(perm::holds({"platform:admin"}, "supply:purchase:approve"));
  EXPECT_FALSE(perm::holds({"launcher:supply:read"}, "supply:material:read"));
  // member is not a role; the upgrade test below relies on start-up replacing it.
  EXPECT_EQ(perm::find_role("member"), nullptr);
  // delete is not a known verb and everything is not a known area, so both scopes are unknown.
  EXPECT_FALSE(perm::is_known_scope("supply:material:delete"));
  EXPECT_FALSE(perm::is_known_scope("supply:everything:read"));
}

TEST(BusinessRoutes, CannotBeRegisteredWithoutAPermission) {
  http::Router router;
  auto handler = [](http::Ctx&) { return http::Response::no_content(); };
  // A /supply route without a scope and action pair, with an unknown scope, or with an empty
  // action label is refused with logic_error. Public routes and routes outside /supply need none.
  EXPECT_THROW(router.add("GET", "/supply/anything", http::Access::kUser, handler), std::logic_error);
  EXPECT_THROW(router.add("GET", "/supply/anything", http::Access::kUser, {"supply:anything:read", "x"}, handler),
               std::logic_error);
  EXPECT_THROW(router.add("GET", "/supply/anything", http::Access::kUser, {"supply:material:read", ""}, handler),
               std::logic_error);
  EXPECT_NO_THROW(router.add("GET", "/supply/anything", http::Access::kUser, {"supply:material:read", "看"}, handler));
  EXPECT_NO_THROW(router.add("GET", "/supply/file", http::Access::kPublic, handler));  // signed links
  EXPECT_NO_THROW(router.add("GET", "/users/me", http::Access::kUser, handler));
  // An engine resource under /supply without an area cannot be mounted.
  auto undeclared = [](App& app) {
    app.engine().add(engine::ResourceDef("undeclared", "/supply/undeclared", "未声明"));
  };
  // Building a TestApp with this hook throws, so the check runs when the app mounts its engine
  // resources.
  EXPECT_THROW(TestApp{undeclared}, std::logic_error);
}

TEST(BusinessRoutes, EveryRouteUnderSupplyDeclaresAKnownScope) {
  TestApp t;
  int business = 0;
  for (const auto& route : t.app->router().routes()) {
    // A route counts as business when its third path segment is supply and it is not public.
    bool supply = route.segments.size() > 2 && route.segments[2] == "supply";
    if (!supply || route.access == http::Access::kPublic) continue;
    ++business;
    std::string path;
    for (const auto& s : route.segments) path += "/" + s;
    EXPECT_TRUE(perm::is_known_scope(route.scope)) << route.method << " " << path << ": \"" << route.scope << "\"";
    EXPECT_FALSE(route.action.empty()) << route.method << " " << path;
  }
  // Requiring over 100 matches keeps the loop from passing with nothing checked if the segment
  // test stopped matching.
  EXPECT_GT(business, 100);
}

TEST(BusinessRoutes, RefusalsNameTheActionAndChangeNothing) {
  TestApp t;
  std::string li = t.add_user(t.admin, "li");  // a new colleague reads only
  Session s = t.login(TestApp::kCompany, "li", TestApp::kPassword);
  auto made = t.call("POST", "/supply/material", {{"skuCode", "P-1"}}, &s);
  EXPECT_EQ(made.status, 403);
  // The message names both the action label and the missing scope.
  EXPECT_EQ(made.json_body()["message"], "没有权限执行「新建产品」（需要权限 supply:material:write），请联系管理员");
  // The refused create left no product behind.
  EXPECT_EQ(t.call("POST", "/supply/material/list", json::object(), &t.admin).json_body()["total"], 0);
  EXPECT_EQ(t.call("POST", "/supply/material/list", json::object(), &s).status, 200);
  std::string id = t.call("POST", "/supply/material", {{"skuCode", "P-2"}}, &t.admin).json_body()["id"];
  // A verb in the path is checked as soon as it is known.
  auto del = t.call("POST", "/supply/material/" + id + "/deleteData", json::object(), &s);
  EXPECT_EQ(del.status, 403);
  EXPECT_NE(del.json_body()["message"].get<std::string>().find("删除产品"), std::string::npos);
  EXPECT_EQ(t.call("GET", "/supply/material/deleteData?id=" + id, nullptr, &s).status, 403);
  auto bulk = t.call("POST", "/supply/material/batch-delete", {{"ids", {id}}}, &s);
  EXPECT_EQ(bulk.status, 403);
  EXPECT_EQ(t.call("GET", "/supply/material/" + id, nullptr, &t.admin).json_body()["active"], true);

  // A new role reaches the running server without a new token.
  {
    auto conn = t.app->db().acquire();
    store::WriteTx tx(t.app->db(), *conn);
    // The role is changed in the database, and access().forget() drops what was cached, so the
    // same session sees the buyer role on its next call.
    ASSERT_TRUE(accounts::set_role(*conn, t.admin.ent, li, "buyer"));
    tx.commit();
  }
  t.app->access().forget();
  EXPECT_EQ(t.call("POST", "/supply/material", {{"skuCode", "P-3"}}, &s).status, 201);
  // A buyer may write products but not warehouses.
  EXPECT_EQ(t.call("POST", "/supply/warehouse", {{"name", "主仓"}}, &s).status, 403);
  // Without the product grant every /supply call is refused with the product's message.
  t.add_user(t.admin, "plain", false);
  Session plain = t.login(TestApp::kCompany, "plain", TestApp::kPassword);
  auto refused = t.call("POST", "/supply/material/list", json::object(), &plain);
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(refused.json_body()["message"], perm::kProductGrantMessage);
  // Routes outside /supply still answer the user without the product grant.
  EXPECT_EQ(t.call("GET", "/users/me", nullptr, &plain).status, 200);
}

TEST(BusinessRoutes, AnOlderDatabaseKeepsWhatItsColleaguesCouldDo) {
  namespace fs = std::filesystem;
  // A file database named by process id, so separate runs do not share one file.
  std::string path = (fs::temp_directory_path() / ("corvex-roles-" + std::to_string(getpid()) + ".db")).string();
  {
    TestApp t({}, path);
    t.add_user(t.admin, "li");
    auto conn = t.app->db().acquire();
    // Back to the schema before roles (and what came after it): a plain member and no disabled column.
    conn->exec_script(
        "DELETE FROM schema_migrations WHERE version >= 4; ALTER TABLE users DROP COLUMN disabled_at; "
        "DROP TABLE oauth_states; UPDATE memberships SET role = 'member' WHERE role <> 'admin'");
  }
  {
    Config c;
    c.db_path = path;
    c.password_iterations = 1000;
    c.start_workers = false;
    // A second App on the same file, with workers off and few password iterations, runs the
    // start-up upgrade.
    App app(c);
    auto conn = app.db().acquire();
    auto st = conn->prepare("SELECT m.role, u.disabled_at IS NULL FROM memberships m JOIN users u ON u.id = m.user_id "
                            "WHERE u.username = 'li'");
    // li, reset to member above, is upgraded to admin, and the restored disabled_at column is NULL
    // for li.
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.get_text(0), "admin");
    EXPECT_EQ(st.get_int(1), 1);
  }
  // The database file and its -wal and -shm companions are removed.
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(path + suffix);
}

}  // namespace
}  // namespace corvex::testing
