// Demo purchase orders: one in each stage of their life, made and moved through the purchase
// order calls themselves, so their numbers, totals, history and in-transit stock are the real ones.
#include <nlohmann/json.hpp>

#include "http/app.hpp"
#include "resources/catalogue.hpp"
#include "resources/engine.hpp"
#include "seed/seed.hpp"

namespace corvex::seed {

using nlohmann::json;

int load_purchase_demo(App& app, store::Connection& conn, const std::string& ent, const std::string& user, int64_t now) {
  auto& e = app.engine();
  engine::Scope s{conn, ent, user, now, {}};
  const auto& orders = e.def("purchase-order");
  auto supplier = [&](const char* code) {
    // Looks a supplier up by its code in this enterprise. An unknown code gives an empty id, and
    // the order using it is then skipped.
    auto found = catalogue::docs_where(conn, e.def("supplier"), ent, "supplierCode", code);
    return found.empty() ? std::string() : found.front().value("id", "");
  };
  // A line of a product at its supplier's price, quoted from their relation.
  auto line = [&](const char* sku, int quantity) {
    auto m = catalogue::material_by_sku(app, conn, ent, sku);
    // A missing material, or one with a non-null deletedAt, gives a null line. The caller drops
    // such lines, so the order carries only what still exists.
    if (!m || (m->contains("deletedAt") && !(*m)["deletedAt"].is_null())) return json();
    json l = {{"skuId", (*m)["id"]}, {"quantity", quantity}, {"unitPrice", m->value("costPrice", json(0))}};
    auto rel = catalogue::price_relation(app, conn, ent, (*m)["id"]);
    // When a supplier price relation exists, it replaces the material's costPrice as the unit
    // price and links the line to the relation. Otherwise the line keeps costPrice, or 0 if that
    // is absent.
    if (rel) l["supplierSkuId"] = (*rel)["id"], l["unitPrice"] = rel->value("unitPrice", json(0));
    return l;
  };
  struct Demo {
    const char* supplier;
    std::vector<std::pair<const char*, int>> lines;
    std::vector<const char*> commands;
    int receive_first;  // units of the first line received after sending (0: none)
    const char* notes;
  };
  const std::vector<Demo> demos = {
      {"SUP-001", {{"CX-LAMP-01", 200}, {"CX-LAMP-02", 150}}, {}, 0, "春季补货，待提交"},
      {"SUP-002", {{"CX-MUG-01", 500}, {"CX-BOWL-01", 300}}, {"submit"}, 0, "等待审批"},
      {"SUP-004", {{"CX-CABLE-02", 1000}}, {"submit", "approve"}, 0, "已批准，待发送"},
      {"SUP-003", {{"CX-BOTTLE-01", 240}, {"CX-FLASK-01", 120}}, {"submit", "approve", "send"}, 0, "供应商已发货"},
      {"SUP-001", {{"CX-STRIP-01", 300}, {"CX-NIGHT-01", 200}}, {"submit", "approve", "send"}, 120, "分批到货"},
      {"SUP-006", {{"CX-BIN-01", 80}}, {"submit", "approve", "send"}, 80, "已全部入库"},
      {"SUP-004", {{"CX-HDMI-01", 60}}, {"submit", "cancel"}, 0, "需求取消"},
  };
  int made = 0;
  for (const auto& d : demos) {
    json items = json::array();
    for (const auto& [sku, q] : d.lines)
      if (json l = line(sku, q); !l.is_null()) items.push_back(l);
    std::string sup = supplier(d.supplier);
    // An order whose lines were all dropped, or whose supplier was not found, is not created and
    // does not count toward made.
    if (items.empty() || sup.empty()) continue;
    json order = e.create(s, orders, {{"supplierId", sup}, {"currencyCode", "CNY"}, {"notes", d.notes}, {"items", items}});
    std::string id = order["id"];
    // The commands run in list order through the real actions, each with the same comment. For
    // example, submit, approve, send walks the order through review to the supplier.
    for (const char* c : d.commands) e.act(s, orders, id, c, {{"comment", "演示"}});
    if (d.receive_first > 0) {
      // Receipts go to the default warehouse, one row at most. With no default warehouse the
      // receive step is skipped, but the order still counts.
      auto wh = e.list(conn, e.def("warehouse"), ent, [] {
        engine::ListQuery q;
        q.filters["isDefault"] = true;
        q.page_size = 1;
        return q;
      }());
      if (!wh.docs.empty())
        e.act(s, orders, id, "receive",
              {{"ftype", "in"},
               {"items", {{{"itemId", order["items"][0]["id"]}, {"receivedQty", d.receive_first},
                           {"warehouseId", json::parse(wh.docs.front())["id"]}}}}});
    }
    ++made;
  }
  return made;
}

}  // namespace corvex::seed
