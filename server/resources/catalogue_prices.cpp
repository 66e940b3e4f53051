// The one store of purchase prices: supplier–product relations with their price tiers (the
// suppliers themselves are declared in partners.cpp). A product's cost, its tiered and stepwise
// prices, the batch price and the editor's supplier lines are all read from and written to these
// relations.
#include <cmath>
#include <set>

#include "auth/permissions.hpp"
#include "auth/crypto.hpp"
#include "common/text.hpp"
#include "http/app.hpp"
#include "resources/catalogue.hpp"
#include "resources/catalogue_rules.hpp"
#include "resources/partners_rules.hpp"

namespace corvex::catalogue {

using engine::FieldType;
using engine::Scope;
using http::Ctx;
using http::fail;
using http::Response;

namespace {

// Definition of the supplier–product relation resource that every price in this file is read from
// or written to.
const engine::ResourceDef& relations(App& app) { return app.engine().def("supplier-sku"); }

// Returns the first non-empty string among short name, full name and supplier code, and falls back
// to the supplier's id.
std::string supplier_name(const json& s) {
  for (const char* k : {"shortName", "fullName", "supplierCode"})
    if (s.contains(k) && s[k].is_string() && !s[k].get<std::string>().empty()) return s[k].get<std::string>();
  return s.value("id", "");
}

// Runs the tiers through normalise_tiers with a fresh-id generator. A rejected list ends the
// request with the error's status and message.
json checked_tiers(const json& v) {
  auto t = normalise_tiers(v, [] { return crypto::new_id(); });
  if (!t) fail(t.error().status, t.error().message);
  return t.value();
}

// Gives a label such as "100-499" for a bounded tier or "500+" for an open one. Whole numbers
// print without a fraction (100.0 gives "100"), while 2.5 keeps its JSON text "2.5".
std::string tier_text(const json& t) {
  auto num = [](const json& v) {
    double d = v.get<double>();
    return d == double(int64_t(d)) ? std::to_string(int64_t(d)) : v.dump();
  };
  if (t.contains("maxQty") && t["maxQty"].is_number()) return num(t["minQty"]) + "-" + num(t["maxQty"]);
  return num(t["minQty"]) + "+";
}

}  // namespace

// Picks the relation that sets the product's cost: the first one flagged isDefault, otherwise the
// first in docs_where order. pending overlays a relation not yet saved, replacing the stored one
// with the same id or being appended. excluded_id hides a relation that is being deleted but is
// still in the table.
std::optional<json> price_relation(App& app, store::Connection& conn, const std::string& ent, const std::string& sku_id,
                                   const json* pending, const std::string& excluded_id) {
  auto rels = docs_where(conn, relations(app), ent, "skuId", sku_id);
  if (pending) {
    std::string pid = pending->value("id", "");
    bool replaced = false;
    for (auto& r : rels)
      if (!pid.empty() && r["id"] == pid) {
        r = *pending;
        replaced = true;
      }
    if (!replaced) rels.push_back(*pending);
  }
  std::optional<json> first;
  for (const auto& r : rels) {
    if (!excluded_id.empty() && r.value("id", "") == excluded_id) continue;
    if (r.value("isDefault", false)) return r;
    if (!first) first = r;
  }
  return first;
}

// Copies the chosen relation's unitPrice into the product's costPrice. It does nothing when there
// is no relation, no numeric unitPrice or no product, or when the value already matches, which
// avoids a needless save. When every relation is gone, costPrice keeps its last value.
void refresh_cost(App& app, Scope& scope, const std::string& sku_id, const json* pending, const std::string& excluded_id) {
  auto rel = price_relation(app, scope.conn, scope.ent, sku_id, pending, excluded_id);
  if (!rel || !rel->contains("unitPrice") || !(*rel)["unitPrice"].is_number()) return;
  auto& e = app.engine();
  auto m = e.load(scope.conn, e.def("material"), scope.ent, sku_id);
  if (!m || m->value("costPrice", json()) == (*rel)["unitPrice"]) return;
  (*m)["costPrice"] = (*rel)["unitPrice"];
  e.save(scope, e.def("material"), *m);
}

// Builds the editor's rows for a product. Delivery days fall back to the supplier's leadTimeDays,
// a supplier that cannot be loaded gives an empty name, and currency defaults to CNY.
json supplier_lines(App& app, store::Connection& conn, const std::string& ent, const std::string& sku_id) {
  json out = json::array();
  auto& e = app.engine();
  for (const auto& r : docs_where(conn, relations(app), ent, "skuId", sku_id)) {
    auto s = e.load(conn, e.def("supplier"), ent, r.value("supplierId", ""));
    json days = r.value("deliveryCycleDays", json());
    if (days.is_null() && s) days = s->value("leadTimeDays", json());
    out.push_back({{"id", r["id"]}, {"supplierId", r["supplierId"]}, {"supplierName", s ? supplier_name(*s) : ""},
                   {"unitPrice", r.value("unitPrice", json())}, {"moq", r.value("moq", json())}, {"deliveryCycleDays", days},
                   {"isDefault", r.value("isDefault", false)}, {"currency", r.value("currency", "CNY")},
                   {"tiers", r.value("tiers", json::array())}});
  }
  return out;
}

void register_prices(App& app) {
  using namespace engine;
  App* a = &app;

  ResourceDef rel("supplier-sku", "/supply/suppliers/sku-relations", "供应商产品关系");
  // Relations belong to the purchase scope. supplierId and skuId are required filter fields, and
  // skuCode is read-only because before_save copies it from the product.
  rel.scope_area("purchase").field("supplierId", FieldType::kText, kRequired | kFilter).refers_to("supplier")
      .field("skuId", FieldType::kText, kRequired | kFilter).refers_to("material")
      .field("skuCode", FieldType::kText, kReadOnly)
      .field("unitPrice", FieldType::kMoney)
      .field("moq", FieldType::kInteger)
      .field("deliveryCycleDays", FieldType::kInteger)
      .field("isDefault", FieldType::kBoolean).default_value(false)
      .field("currency").default_value("CNY")
      .field("tiers", FieldType::kJson)
      .before_save([a](Scope& s, json& doc, const json* before) {
        if (!doc.contains("supplierId") || !doc.contains("skuId")) return;  // the engine reports the missing field
        // Supplier and product are fixed after creation, so a relation cannot move to another
        // pair.
        if (before && (doc["supplierId"] != (*before)["supplierId"] || doc["skuId"] != (*before)["skuId"]))
          fail(409, "供应商产品关系的供应商和产品创建后不可修改");
        // One relation per supplier and product. The id <> ? term leaves out the document itself,
        // and a new document binds an empty id.
        auto st = s.conn.prepare("SELECT 1 FROM r_supplier_sku WHERE ent = ? AND f_supplierId = ? AND f_skuId = ? AND id <> ?");
        st.bind_all(s.ent, doc["supplierId"].get<std::string>(), doc["skuId"].get<std::string>(), doc.value("id", ""));
        if (st.step()) fail(409, "该供应商已关联此产品");
        for (const char* k : {"unitPrice", "moq", "deliveryCycleDays"})
          if (doc.contains(k) && doc[k].get<double>() < 0) fail(400, std::string(k) + " 不能为负数");
        // Tiers are always rewritten in normalised form, so every stored tier list has passed
        // normalise_tiers.
        doc["tiers"] = checked_tiers(doc.value("tiers", json::array()));
        if (auto m = a->engine().load(s.conn, a->engine().def("material"), s.ent, doc["skuId"].get<std::string>()))
          doc["skuCode"] = m->value("skuCode", "");
        // Only one default per product: the others are saved with isDefault false. Those saves
        // come back through this hook without entering this branch.
        if (doc.value("isDefault", false)) {
          for (auto& other : docs_where(s.conn, relations(*a), s.ent, "skuId", doc["skuId"].get<std::string>())) {
            if (other["id"] == doc.value("id", "") || !other.value("isDefault", false)) continue;
            other["isDefault"] = false;
            a->engine().save(s, relations(*a), other);
          }
        }
        // On update the document is not saved yet, so it is passed as pending for price_relation
        // to see the new values. New relations are handled by after_create, and deletions pass the
        // id to exclude because the row still exists in before_delete.
        if (before) refresh_cost(*a, s, doc["skuId"].get<std::string>(), &doc);
      })
      .after_create([a](Scope& s, json& doc, const json*) { refresh_cost(*a, s, doc["skuId"].get<std::string>()); })
      .before_delete([a](Scope& s, const json& doc) {
        refresh_cost(*a, s, doc["skuId"].get<std::string>(), nullptr, doc["id"].get<std::string>());
      })
      .route("GET", "/:id/tiers", {"read", "查看阶梯价"}, [a](Ctx& ctx) {
        json r = load_or_404(*a, ctx.conn(), "supplier-sku", ctx.ent(), ctx.param("id"));
        return Response::json_body(r.value("tiers", json::array()));
      })
      .route("POST", "/:id/tiers", {"write", "设置阶梯价"}, [a](Ctx& ctx) {
        const json& body = ctx.object_body();
        Scope s = engine::write_scope(ctx);
        json r = load_or_404(*a, s.conn, "supplier-sku", s.ent, ctx.param("id"));
        json tiers = r.value("tiers", json::array());
        json t = body;
        // The id is dropped so the client cannot choose it. The update's before_save normalises
        // the whole list with a fresh-id generator.
        t.erase("id");
        tiers.push_back(t);
        json saved = a->engine().update(s, relations(*a), r["id"], {{"tiers", tiers}});
        return Response::json_body(saved["tiers"], 201);
      })
      .route("DELETE", "/:id/tiers/:tierId", {"write", "删除阶梯价"}, [a](Ctx& ctx) {
        Scope s = engine::write_scope(ctx);
        json r = load_or_404(*a, s.conn, "supplier-sku", s.ent, ctx.param("id"));
        json kept = json::array();
        for (const auto& t : r.value("tiers", json::array()))
          if (t.value("id", "") != ctx.param("tierId")) kept.push_back(t);
        // An unchanged length means no tier had that id.
        if (kept.size() == r.value("tiers", json::array()).size()) fail(404, "阶梯价不存在");
        a->engine().update(s, relations(*a), r["id"], {{"tiers", kept}});
        return Response::no_content();
      })
      .route("GET", "/:id/quote", {"read", "查看报价"}, [a](Ctx& ctx) {
        json r = load_or_404(*a, ctx.conn(), "supplier-sku", ctx.ent(), ctx.param("id"));
        auto qty = partners::quote_quantity(ctx.req.query_value("qty").value_or(""));
        if (!qty) fail(400, "qty 应为大于 0 的整数");
        // When no quote applies to the quantity, the reply is 204 with no body.
        if (auto quote = partners::quote_for(r, *qty)) return Response::json_body(*quote);
        return Response::no_content();
      });
  app.engine().add(std::move(rel));

  auto& router = app.router();
  router.add("GET", "/supply/material/getWisePriceList", http::Access::kUser, {perm::scope("material", "read"), "查看产品价格"}, [a](Ctx& ctx) {
    std::string mid = ctx.req.query_value("mid").value_or("");
    if (mid.empty()) fail(400, "缺少必填参数: mid");
    // Checked first so an unknown or foreign product gives 404 rather than an empty list.
    load_or_404(*a, ctx.conn(), "material", ctx.ent(), mid);
    json out = json::array();
    // Lists only the tiers of the relation price_relation prefers, not those of every supplier.
    if (auto r = price_relation(*a, ctx.conn(), ctx.ent(), mid))
      for (const auto& t : r->value("tiers", json::array()))
        out.push_back({{"id", t["id"]}, {"minQty", t["minQty"]}, {"maxQty", t.value("maxQty", json())}, {"unitPrice", t["unitPrice"]},
                       {"currency", t.value("currency", "CNY")}});
    return Response::json_body(out);
  });

  router.add("GET", "/supply/material/getRealityPrice", http::Access::kUser, {perm::scope("material", "read"), "查看产品价格"}, [a](Ctx& ctx) {
    std::string sku = ctx.req.query_value("skuId").value_or("");
    if (sku.empty()) fail(400, "缺少必填参数: skuId");
    auto qty = non_negative_number(json(ctx.req.query_value("qty").value_or("")), "qty");
    // qty must parse as a number and be above zero; blank, zero and negative values are all
    // rejected.
    if (!qty || !qty.value() || *qty.value() <= 0) fail(400, "qty 应为大于 0 的数字");
    json m = load_or_404(*a, ctx.conn(), "material", ctx.ent(), sku);
    std::optional<json> r;
    std::string supplier = ctx.req.query_value("supplierId").value_or("");
    // With supplierId, that supplier's relation is used. Without it, the default relation or else
    // the first is used.
    if (!supplier.empty()) {
      for (const auto& x : docs_where(ctx.conn(), relations(*a), ctx.ent(), "skuId", sku))
        if (x.value("supplierId", "") == supplier) r = x;
    } else {
      r = price_relation(*a, ctx.conn(), ctx.ent(), sku);
    }
    // A price never set (or cleared) still answers a number, so a quote never shows a blank price.
    auto number_or = [](const json& v, const json& fallback) { return v.is_number() ? v : fallback; };
    // The product's cost, or 0 when it has none, is the last fallback for every branch below.
    const json cost = number_or(m.value("costPrice", json()), json(0));
    if (!r) return Response::json_body({{"unitPrice", cost}, {"currency", "CNY"}, {"tier", "no_supplier"}});
    json tiers = r->value("tiers", json::array());
    // Example: qty 150 against a 100-499 tier answers that tier's price, labelled "100-499". No
    // matching tier falls back to the relation's unitPrice, labelled "default".
    if (const json* t = pick_tier(tiers, *qty.value()))
      return Response::json_body({{"unitPrice", number_or(t->value("unitPrice", json()), cost)}, {"currency", t->value("currency", "CNY")}, {"tier", tier_text(*t)}});
    return Response::json_body({{"unitPrice", number_or(r->value("unitPrice", json()), cost)},
                                {"currency", r->value("currency", "CNY")}, {"tier", "default"}});
  });

  router.add("POST", "/supply/material/batchUpdatePrice", http::Access::kUser, {perm::scope("material", "write"), "批量修改采购价"}, [a](Ctx& ctx) {
    const json& body = ctx.body();
    // Accepts either a bare array or an object with a rows array, with at most 1000 entries.
    const json* rows = body.is_array() ? &body : (body.is_object() && body.contains("rows") ? &body["rows"] : nullptr);
    if (!rows || !rows->is_array() || rows->empty()) fail(400, "请求体应为 skuId/unitPrice 数组");
    if (rows->size() > 1000) fail(400, "一次最多处理 1000 个产品");
    Scope s = engine::write_scope(ctx);
    auto& e = a->engine();
    std::vector<std::pair<json, double>> todo;
    // Every row is validated and its product loaded before anything is written, so one bad price
    // or unknown skuId fails the request with no updates made.
    for (const auto& row : *rows) {
      if (!row.is_object() || !row.contains("skuId") || !row["skuId"].is_string()) fail(400, "缺少必填字段: skuId");
      auto p = non_negative_number(row.value("unitPrice", json()), "采购单价");
      if (!p) fail(p.error().status, p.error().message);
      if (!p.value() || *p.value() <= 0) fail(400, "采购单价必须大于 0");
      todo.emplace_back(load_or_404(*a, s.conn, "material", s.ent, row["skuId"].get<std::string>()), round_money(*p.value()));
    }
    for (auto& [m, price] : todo) {
      // With a relation, its unitPrice is updated, and the relation's before_save then refreshes
      // costPrice. Without one, costPrice is set on the product directly.
      if (auto r = price_relation(*a, s.conn, s.ent, m["id"])) {
        e.update(s, relations(*a), (*r)["id"], {{"unitPrice", price}});
      } else {
        m["costPrice"] = price;
        e.save(s, e.def("material"), m);
      }
    }
    return Response::json_body({{"updated", todo.size()}});
  });

  // The editor's supplier lines: the body is the whole list, which replaces the product's lines.
  router.add("PUT", "/supply/material/:id/suppliers", http::Access::kUser, {perm::scope("material", "write"), "修改产品供应商"}, [a](Ctx& ctx) {
    const json& body = ctx.body();
    // Another enterprise's product is "not found" whatever the body says.
    std::string sku = load_or_404(*a, ctx.conn(), "material", ctx.ent(), ctx.param("id"))["id"];
    const json* lines = body.is_array() ? &body : (body.is_object() && body.contains("lines") ? &body["lines"] : nullptr);
    if (!lines || !lines->is_array()) fail(400, "缺少必填字段: lines");
    if (lines->size() > 50) fail(400, "一个产品最多 50 条供应商");
    Scope s = engine::write_scope(ctx);
    auto& e = a->engine();
    std::set<std::string> suppliers;
    int defaults = 0;
    // Each line needs a non-empty supplier, no supplier may appear twice, and at most one line may
    // be the default. All lines are checked before any write.
    for (const auto& l : *lines) {
      if (!l.is_object() || !l.contains("supplierId") || !l["supplierId"].is_string() || l["supplierId"].get<std::string>().empty())
        fail(400, "每条供应商行都要选择供应商");
      if (!suppliers.insert(l["supplierId"].get<std::string>()).second) fail(400, "同一供应商不能添加两次");
      if (l.value("isDefault", false) == true) ++defaults;
    }
    if (defaults > 1) fail(400, "只能有一个默认供应商");
    std::map<std::string, json> existing;
    for (auto& r : docs_where(s.conn, relations(*a), s.ent, "skuId", sku)) existing[r["supplierId"]] = r;
    // Relations whose supplier is no longer listed are removed first.
    for (auto& [sid, r] : existing)
      if (!suppliers.count(sid)) e.remove(s, relations(*a), r["id"]);
    for (const auto& line : *lines) {
      const json* l = &line;
      json patch = json::object();
      // Every field is written on each line: a field the line omits is set to null, which clears
      // it on an existing relation. isDefault counts only when it is exactly true.
      for (const char* k : {"unitPrice", "moq", "deliveryCycleDays", "currency", "tiers"}) patch[k] = l->value(k, json());
      patch["isDefault"] = l->value("isDefault", false) == true;
      auto it = existing.find((*l)["supplierId"].get<std::string>());
      if (it != existing.end()) {
        e.update(s, relations(*a), it->second["id"], patch);
      } else {
        patch["supplierId"] = (*l)["supplierId"];
        patch["skuId"] = sku;
        e.create(s, relations(*a), patch);
      }
    }
    // Run once more after all lines are written, so the cost follows the final set of relations.
    refresh_cost(*a, s, sku);
    return Response::json_body(supplier_lines(*a, s.conn, s.ent, sku));
  });

  // Stepwise prices of a product are the tiers of its supplier relations, seen per supplier.
  router.add("GET", "/supply/material/:id/supplier-stepwise", http::Access::kUser, {perm::scope("material", "read"), "查看阶梯价"}, [a](Ctx& ctx) {
    load_or_404(*a, ctx.conn(), "material", ctx.ent(), ctx.param("id"));
    json out = json::array();
    // Flattens the tiers of all of the product's relations. minQty is reported as amount and
    // unitPrice as price, tagged with the relation and supplier.
    for (const auto& r : docs_where(ctx.conn(), relations(*a), ctx.ent(), "skuId", ctx.param("id")))
      for (const auto& t : r.value("tiers", json::array()))
        out.push_back({{"id", t["id"]}, {"relationId", r["id"]}, {"supplierId", r["supplierId"]}, {"amount", t["minQty"]},
                       {"price", t["unitPrice"]}, {"currency", t.value("currency", "CNY")}});
    return Response::json_body(out);
  });
  router.add("POST", "/supply/material/:id/supplier-stepwise", http::Access::kUser, {perm::scope("material", "write"), "设置阶梯价"}, [a](Ctx& ctx) {
    const json& body = ctx.object_body();
    Scope s = engine::write_scope(ctx);
    auto& e = a->engine();
    std::string sku = load_or_404(*a, s.conn, "material", s.ent, ctx.param("id"))["id"];
    std::string supplier = body.contains("supplierId") && body["supplierId"].is_string() ? body["supplierId"].get<std::string>() : "";
    if (supplier.empty()) fail(400, "请选择供应商");
    // A price the dialog could not read must not become a free tier.
    const json price = body.value("price", json());
    // The price must be finite, above 0 and at most 1e12. The amount defaults to 0 and must be
    // finite, between 0 and 1e12.
    if (!price.is_number() || !std::isfinite(price.get<double>()) || price.get<double>() <= 0 || price.get<double>() > 1e12)
      fail(400, "请填写单价（大于 0 的数字）");
    const json amount = body.value("amount", json(0));
    if (!amount.is_number() || !std::isfinite(amount.get<double>()) || amount.get<double>() < 0 || amount.get<double>() > 1e12)
      fail(400, "起订量须为不小于 0 的数字");
    json tier = {{"minQty", amount}, {"unitPrice", price}, {"currency", body.value("currency", json("CNY"))}};
    // The tier is appended to this supplier's existing relation. If none exists, a relation is
    // created holding only this tier. Either way the reply is the saved relation.
    for (const auto& r : docs_where(s.conn, relations(*a), s.ent, "skuId", sku)) {
      if (r.value("supplierId", "") != supplier) continue;
      json tiers = r.value("tiers", json::array());
      tiers.push_back(tier);
      return Response::json_body(e.update(s, relations(*a), r["id"], {{"tiers", tiers}}), 201);
    }
    return Response::json_body(e.create(s, relations(*a), {{"supplierId", supplier}, {"skuId", sku}, {"tiers", json::array({tier})}}), 201);
  });
  router.add("DELETE", "/supply/material/:id/supplier-stepwise/:tierId", http::Access::kUser, {perm::scope("material", "write"), "删除阶梯价"}, [a](Ctx& ctx) {
    Scope s = engine::write_scope(ctx);
    // Searches the tiers of every relation of the product and updates the first relation that
    // loses a tier. 404 when no relation held that tier id, including when the product has no
    // relations.
    for (const auto& r : docs_where(s.conn, relations(*a), s.ent, "skuId", ctx.param("id"))) {
      json kept = json::array();
      for (const auto& t : r.value("tiers", json::array()))
        if (t.value("id", "") != ctx.param("tierId")) kept.push_back(t);
      if (kept.size() == r.value("tiers", json::array()).size()) continue;
      a->engine().update(s, relations(*a), r["id"], {{"tiers", kept}});
      return Response::no_content();
    }
    fail(404, "阶梯价不存在");
  });
}

}  // namespace corvex::catalogue
