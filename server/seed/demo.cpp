/*
 * Sets up a fresh database in two steps. bootstrap_admin creates the first enterprise with its
 * administrator and a "supply" grant. load_demo then fills the oldest enterprise, which has an
 * administrator, with colleagues, materials, the catalogue and purchase demos and notifications,
 * and adds a second enterprise. Each function does its writes on one acquired connection inside
 * one WriteTx and commits only after every step has returned successfully. Its message is returned
 * as a Result string, or an Error carrying an HTTP-style status.
 */
#include <nlohmann/json.hpp>

#include "auth/accounts.hpp"
#include "auth/service.hpp"
#include "http/app.hpp"
#include "resources/engine.hpp"
#include "resources/notifications.hpp"
#include "seed/seed.hpp"

namespace corvex::seed {

using nlohmann::json;

Result<std::string> bootstrap_admin(App& app, const AdminSetup& admin) {
  auto conn = app.db().acquire();
  store::WriteTx tx(app.db(), *conn);
  {
    auto st = conn->prepare("SELECT COUNT(*) FROM enterprises");
    // The count is read on the same connection and transaction that will insert. Any existing
    // enterprise gives 409 before anything is written, so this set-up never runs twice.
    if (st.step() && st.get_int(0) > 0) return Error{409, "database already has an enterprise"};
  }
  auto who = auth::create_enterprise_with_admin(*conn, admin.company, admin.username, admin.password, app.now_ms(),
                                                app.config().password_iterations);
  // A failed creation passes its error up without reaching commit, and the product grant is
  // skipped.
  if (!who) return who.error();
  auth::grant_product(*conn, who->user_id, "supply");
  tx.commit();
  return std::string("created enterprise \"" + admin.company + "\" with administrator \"" + admin.username + "\"");
}

Result<std::string> load_demo(App& app, const std::string& password) {
  // was_empty describes the database when the process started. Rows written since then, such as by
  // bootstrap_admin, do not block loading. A database that already held data before start does.
  if (!app.was_empty()) return Error{409, "database already holds data; demo data not loaded"};
  auto conn = app.db().acquire();
  store::WriteTx tx(app.db(), *conn);
  std::string first, admin_id;
  {
    // Picks the administrator whose home is the oldest enterprise, by created_at. That enterprise
    // receives the demo colleagues, materials and notifications.
    auto st = conn->prepare("SELECT e.id, u.id FROM enterprises e JOIN users u ON u.home_enterprise_id = e.id "
                            "WHERE u.is_admin = 1 ORDER BY e.created_at LIMIT 1");
    // No administrator means bootstrap_admin has not run on this database, so there is nothing to
    // attach the data to.
    if (!st.step()) return Error{500, "no administrator to attach demo data to"};
    first = st.get_text(0);
    admin_id = st.get_text(1);
  }
  int64_t now = app.now_ms();
  int iters = app.config().password_iterations;
  std::string second = auth::create_enterprise(*conn, "示例海外仓有限公司", now);
  conn->prepare("UPDATE enterprises SET sso_provider = 'feishu' WHERE id = ?").bind(1, second).run();
  // The first administrator becomes an admin member of the second enterprise, so that one account
  // reaches both.
  auth::add_membership(*conn, admin_id, second, "admin");

  // One colleague per role; `viewer` has no product grant (the refusal case) and `ops` works in
  // the second company.
  struct DemoUser {
    std::string ent, username, display, email, role;
    bool supply;
  };
  std::vector<DemoUser> users = {{first, "buyer", "李娜", "buyer@corvex.example", "buyer", true},
                                 {first, "planner", "陈晨", "planner@corvex.example", "planner", true},
                                 {first, "clerk", "周强", "clerk@corvex.example", "clerk", true},
                                 {first, "reader", "孙悦", "reader@corvex.example", "reader", true},
                                 {first, "viewer", "王磊", "viewer@corvex.example", "reader", false},
                                 {second, "ops", "赵敏", "ops@corvex.example", "admin", true}};
  // Every colleague gets the same password and the configured iteration count. A failure in
  // creating a user or setting a role returns the error before commit.
  for (const auto& u : users) {
    auto who = auth::create_user(*conn, u.ent, u.username, u.display, u.email, password, false, now, iters);
    if (!who) return who.error();
    auto role = accounts::set_role(*conn, u.ent, who->user_id, u.role);
    if (!role) return role.error();
    if (u.supply) auth::grant_product(*conn, who->user_id, "supply");
  }

  auto& material = app.engine().def("material");
  struct Product {
    const char *sku, *name, *brand, *kind;
    double cost;
    int pkg;
  };
  const std::vector<Product> products = {
      {"CX-LAMP-001", "LED 台灯 白色", "Lumio", "single", 38.5, 20},
      {"CX-LAMP-002", "LED 台灯 黑色", "Lumio", "single", 38.5, 20},
      {"CX-MUG-010", "陶瓷马克杯 350ml", "Hearth", "single", 9.8, 48},
      {"CX-MUG-011", "陶瓷马克杯礼盒 2 只装", "Hearth", "assembly", 24.0, 12},
      {"CX-BAG-100", "防水收纳袋 中号", "Trekko", "single", 12.35, 60},
      {"CX-BAG-101", "防水收纳袋 大号", "Trekko", "single", 15.6, 40},
      {"CX-CABLE-7", "USB-C 数据线 1m", "Voltra", "single", 4.2, 200},
      {"CX-KIT-300", "桌面整理套装", "Hearth", "assembly", 56.0, 8},
      {"CX-BOX-S", "外箱 小号", "", "package", 1.1, 100},
      {"CX-TAPE-1", "封箱胶带", "", "semi_finished", 0.6, 300},
      {"CX-FAN-020", "USB 静音小风扇", "Voltra", "single", 21.9, 30},
      {"CX-BOTTLE-5", "不锈钢保温杯 500ml", "Trekko", "single", 27.45, 24}};
  // Writes to the first enterprise, with the administrator as the acting user.
  engine::Scope s1{*conn, first, admin_id, now, {}};
  for (const auto& p : products) {
    json doc = {{"skuCode", p.sku}, {"skuName", p.name}, {"materialKind", p.kind}, {"costPrice", p.cost},
                {"pkgQty", p.pkg},  {"isSmallLight", false}};
    // An empty brand, as on the box and tape rows, leaves the key out of the document rather than
    // storing an empty string.
    if (*p.brand) doc["brand"] = p.brand;
    app.engine().create(s1, material, doc);
  }
  int catalogue = load_catalogue_demo(app, *conn, first, admin_id, now);
  load_purchase_demo(app, *conn, first, admin_id, now);
  // Writes to the second enterprise, still acting as the first administrator, who was added as its
  // member above.
  engine::Scope s2{*conn, second, admin_id, now, {}};
  for (const char* sku : {"OS-RACK-01", "OS-RACK-02", "OS-LABEL-9"})
    app.engine().create(s2, material, {{"skuCode", sku}, {"skuName", std::string("海外仓 ") + sku}});

  const std::vector<notifications::NewNotification> notes = {
      {admin_id, "欢迎使用 Corvex Supply", "演示数据已载入：两个企业、几位同事和一些产品。", "info", "system", "system.welcome", json::object()},
      {admin_id, "库存预警：CX-MUG-010", "可售库存低于安全库存，请尽快补货。", "warning", "supply", "supply.stock", {{"sku", "CX-MUG-010"}, {"link", "/inventory/current"}}},
      {admin_id, "采购单待审批", "有 1 张采购单等待您审批。", "critical", "supply", "supply.purchase", {{"link", "/purchase-orders"}}}};
  // All three notifications go to the administrator within the first enterprise.
  for (const auto& n : notes) notifications::create(*conn, first, n, now);
  tx.commit();
  // The product count adds the 12 listed materials, the 3 second-enterprise SKUs and whatever
  // load_catalogue_demo returned. With 6 colleagues and a catalogue count of 20, it reports 6
  // colleagues and 35 products.
  return std::string("demo data loaded: 2 enterprises, " + std::to_string(users.size()) + " colleagues, " +
                     std::to_string(products.size() + 3 + size_t(catalogue)) + " products, warehouses and shelves");
}

}  // namespace corvex::seed
