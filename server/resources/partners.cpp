// The counterparties of the supply chain: suppliers (their product relations, tiers and quotes are
// the price store in catalogue_prices.cpp), B2B customers with their bulk upsert and export, and the
// invoice profiles printed on order invoices.
#include "auth/permissions.hpp"
#include "common/clock.hpp"
#include "common/text.hpp"
#include "http/app.hpp"
#include "resources/catalogue.hpp"
#include "resources/partners_rules.hpp"
#include "resources/register.hpp"
#include "store/ledger_store.hpp"

namespace corvex::partners {

using engine::FieldType;
using engine::Scope;
using http::Ctx;
using http::fail;
using http::Response;

namespace {

// Cap on rows per bulk-upsert request; a larger request is refused before any row is written.
constexpr size_t kMaxUpsertRows = 1000;
// Lists the screens read whole rather than a page at a time.
constexpr int kWholeList = 5000;
// Names a purchase-order resource may be declared under; whichever exists is checked.
constexpr const char* kOrderResources[] = {"purchase-order", "purchase-orders"};

// Orders that name the supplier. Only needed when the order resource does not declare its
// supplierId as a reference (then the engine's own check already refuses the delete).
std::string orders_using(App& app, store::Connection& conn, const std::string& ent, const std::string& supplier_id) {
  // A declared resource whose supplierId is a supplier reference ends the search with no
  // objection, even when the other name also exists.
  for (const char* name : kOrderResources) {
    const engine::ResourceDef* d = app.engine().find(name);
    if (!d) continue;
    const engine::FieldDef* f = d->find_field("supplierId");
    if (f && f->refers_to == "supplier") return "";
    // Otherwise rows are counted by the supplierId inside their JSON document, and the first
    // resource with any use returns a refusal text that includes the count and the resource label.
    auto st = conn.prepare("SELECT COUNT(*) FROM " + d->table + " WHERE ent = ? AND json_extract(doc, '$.supplierId') = ?");
    st.bind_all(ent, supplier_id);
    if (st.step() && st.get_int(0) > 0) return "仍有 " + std::to_string(st.get_int(0)) + " 条" + d->label + "使用此供应商";
  }
  return "";
}

std::vector<json> customers_of_material(store::Connection& conn, const engine::ResourceDef& customers, const std::string& ent,
                                        const std::string& material_id) {
  std::vector<json> out;
  // A customer matches when its materialIds array holds the id as one element; results come in seq
  // order.
  auto st = conn.prepare("SELECT doc FROM " + customers.table +
                         " t WHERE ent = ? AND EXISTS (SELECT 1 FROM json_each(t.doc, '$.materialIds') j WHERE j.value = ?)"
                         " ORDER BY seq");
  st.bind_all(ent, material_id);
  while (st.step()) out.push_back(json::parse(st.get_text_view(0)));
  return out;
}

// "" clears a text as null does (and a blank code must not clash with another blank one); a blank
// text on create takes the field's default like an absent one.
engine::SaveHook blank_texts_cleared(const engine::ResourceDef& def) {
  // Collected once at registration: every text field together with its default.
  std::vector<std::pair<std::string, json>> texts;
  for (const auto& f : def.fields)
    if (f.type == FieldType::kText) texts.emplace_back(f.name, f.default_value);
  // On create (before is null), a blank text is replaced by a non-null default; on update, it is
  // simply removed. For example, supplierType given as spaces on a new supplier becomes
  // manufacturer.
  return [texts](Scope&, json& doc, const json* before) {
    for (const auto& [name, fallback] : texts) {
      auto it = doc.find(name);
      // Only strings that trim to empty are touched; non-strings and real text pass through
      // unchanged.
      if (it == doc.end() || !it->is_string() || !trim(it->get<std::string>()).empty()) continue;
      doc.erase(it);
      if (!before && !fallback.is_null()) doc[name] = fallback;
    }
  };
}

void trim_text(json& doc, const char* key) {
  // Trims in place; absent or non-string values are left as they are.
  if (doc.contains(key) && doc[key].is_string()) doc[key] = trim(doc[key].get<std::string>());
}

void register_suppliers(App& app) {
  using namespace engine;
  App* a = &app;
  ResourceDef sup("supplier", "/supply/suppliers", "供应商");
  // The screen loads the whole list at once (GET without a page answers up to this many).
  sup.scope_area("purchase").max_page_size(kWholeList).field("shortName", FieldType::kText, kRequired | kSearch | kSort)
      .field("fullName", FieldType::kText, kSearch)
      .field("supplierCode", FieldType::kText, kUnique | kSearch | kSort)
      .field("supplierType", FieldType::kText, kFilter)
      .one_of({"manufacturer", "trader", "logistics", "customer", "dual_purpose"}).default_value("manufacturer")
      .field("isPreferred", FieldType::kBoolean, kFilter).default_value(false)
      .field("contactName", FieldType::kText, kSearch)
      .field("contactPhone")
      .field("contactEmail")
      .field("address")
      .field("countryCode").default_value("CN")
      .field("shopLink")
      .field("paymentTerms")
      .field("currencyCode").default_value("CNY")
      .field("leadTimeDays", FieldType::kInteger).default_value(30)
      .field("rating", FieldType::kNumber).default_value(0)
      .field("remark")
      .field("status").default_value("active")
      .before_save([](Scope&, json& doc, const json*) {
        trim_text(doc, "shortName");
        // rating must lie within 0 to 5, and leadTimeDays must not be negative; either violation
        // is a 400.
        if (doc.contains("rating") && (doc["rating"].get<double>() < 0 || doc["rating"].get<double>() > 5))
          fail(400, "评级应在 0 到 5 之间");
        if (doc.contains("leadTimeDays") && doc["leadTimeDays"].get<int64_t>() < 0) fail(400, "交付周期不能为负数");
      })
      .route("GET", "/:id/skus", "read", [a](Ctx& ctx) {
        // 404 when the supplier is missing in this enterprise; otherwise its supplier-sku rows are
        // returned whole.
        catalogue::load_or_404(*a, ctx.conn(), "supplier", ctx.ent(), ctx.param("id"));
        return Response::json_body(
            catalogue::docs_where(ctx.conn(), a->engine().def("supplier-sku"), ctx.ent(), "supplierId", ctx.param("id")));
      });
  // Placed first among the hooks so blanks are cleared before the trimming and range checks run.
  sup.before_save_hooks.insert(sup.before_save_hooks.begin(), blank_texts_cleared(sup));
  app.engine().add(std::move(sup));
  // Supplier deletes consult orders_using, and a non-empty text refuses the delete.
  app.engine().add_reference_check("supplier", [a](store::Connection& conn, const std::string& ent, const std::string& id) {
    return orders_using(*a, conn, ent, id);
  });
}

void register_customers(App& app) {
  using namespace engine;
  App* a = &app;
  ResourceDef cus("customer", "/supply/customers", "客户");
  cus.scope_area("purchase").field("name", FieldType::kText, kRequired | kSearch | kSort)
      .field("number", FieldType::kText, kUnique | kSearch | kSort).max_length(64)
      .field("fullName", FieldType::kText, kSearch)
      .field("ftype", FieldType::kText, kFilter).one_of({"wholesaler", "distributor", "oversea_warehouse", "direct", "other"})
      .field("contacts", FieldType::kText, kSearch).max_length(200)
      .field("phoneNum").max_length(64)
      .field("contactInfo").max_length(2000)
      .field("address")
      .field("shopLink")
      .field("remark")
      // Products the customer buys: what "customers of a product" answers from.
      .field("materialIds", FieldType::kJson)
      .before_save([a](Scope& s, json& doc, const json*) {
        // name and number are trimmed; materialIds, when sent, must be an array of at most 500
        // ids, each loading as a material of this enterprise.
        trim_text(doc, "name");
        trim_text(doc, "number");
        if (!doc.contains("materialIds")) return;
        const json& ids = doc["materialIds"];
        if (!ids.is_array() || ids.size() > 500) fail(400, "materialIds 应为产品 id 数组（最多 500 个）");
        for (const auto& id : ids) {
          if (!id.is_string() || !a->engine().load(s.conn, a->engine().def("material"), s.ent, id.get<std::string>()))
            fail(400, "materialIds 指向的产品不存在: " + (id.is_string() ? id.get<std::string>() : id.dump()));
        }
      })
      .route("GET", "/list-all", {"read", "查看客户"}, [a](Ctx& ctx) {
        return Response::json_body(catalogue::all_docs(ctx.conn(), a->engine().def("customer"), ctx.ent()));
      })
      .route("GET", "/by-material/:id", {"read", "查看客户"}, [a](Ctx& ctx) {
        catalogue::load_or_404(*a, ctx.conn(), "material", ctx.ent(), ctx.param("id"));
        return Response::json_body(customers_of_material(ctx.conn(), a->engine().def("customer"), ctx.ent(), ctx.param("id")));
      })
      .route("GET", "/download", {"read", "导出客户"}, [a](Ctx& ctx) {
        // Cells follow the header order; the category shows its label, or the raw code when
        // customer_category_label returns none.
        json rows = json::array();
        for (const auto& c : catalogue::all_docs(ctx.conn(), a->engine().def("customer"), ctx.ent())) {
          std::string code = c.value("ftype", "");
          std::string label = customer_category_label(code);
          rows.push_back({c.value("name", ""), c.value("number", ""), label.empty() ? code : label, c.value("contacts", ""),
                          c.value("phoneNum", ""), c.value("address", "")});
        }
        // The answer is the headers, the rows and a filename ending in today's UTC date.
        return Response::json_body({{"headers", {"简称", "编码", "分类", "联系人", "电话", "地址"}},
                                    {"rows", rows},
                                    {"filename", "客户档案_" + format_date_utc(ctx.now_ms())}});
      })
      .route("POST", "/bulk-upsert", {"write", "批量导入客户"}, [a](Ctx& ctx) {
        const json& body = ctx.object_body();
        if (!body.contains("rows") || !body["rows"].is_array()) fail(400, "缺少必填字段: rows");
        const json& rows = body["rows"];
        if (rows.empty()) fail(400, "请输入有效行");
        if (rows.size() > kMaxUpsertRows) fail(400, "一次最多导入 " + std::to_string(kMaxUpsertRows) + " 个客户");
        // One write scope serves the whole request; each row still succeeds or fails on its own.
        Scope s = engine::write_scope(ctx);
        auto& e = a->engine();
        const auto& def = e.def("customer");
        int inserted = 0, updated = 0;
        json skipped = json::array();
        for (size_t i = 0; i < rows.size(); ++i) {
          // customer_row validates and normalises one raw row, and its error message becomes the
          // skip reason.
          auto row = customer_row(rows[i]);
          // Rows are reported 1-based, echoing the trimmed name and number when given as strings,
          // so a skipped row can be found in the input.
          json shown = {{"row", i + 1}};
          if (rows[i].is_object())
            for (const char* k : {"name", "number"})
              if (rows[i].contains(k) && rows[i][k].is_string()) shown[k] = trim(rows[i][k].get<std::string>());
          if (!row) {
            shown["reason"] = row.error().message;
            skipped.push_back(shown);
            continue;
          }
          // The code names the customer when the row has one; otherwise the short name does.
          const json& input = row.value();
          // Matching uses number when the normalised row has one, otherwise name; for example, a
          // row without a number whose name fits two customers is skipped rather than guessed.
          std::vector<json> matches = input.contains("number") && input["number"].is_string()
                                          ? catalogue::docs_where(s.conn, def, s.ent, "number", input["number"])
                                          : catalogue::docs_where(s.conn, def, s.ent, "name", input["name"]);
          if (matches.size() > 1) {
            shown["reason"] = "简称「" + input["name"].get<std::string>() + "」对应多个客户，请填写编码";
            skipped.push_back(shown);
            continue;
          }
          // The savepoint opens around this row's write, and release is reached only when the
          // create or update succeeded.
          store::ledger::Savepoint sp(s.conn, "customer_row");
          try {
            if (matches.empty()) {
              e.create(s, def, input);
              ++inserted;
            } else {
              e.update(s, def, matches.front()["id"], input);
              ++updated;
            }
            sp.release();
          } catch (const http::HttpError& err) {
            shown["reason"] = err.what();
            skipped.push_back(shown);
          } catch (const store::DbError& err) {
            // Constraint violations, such as a duplicate number, become skips; any other database
            // error aborts the whole request.
            if (!err.is_constraint()) throw;
            shown["reason"] = "与已有客户冲突";
            skipped.push_back(shown);
          }
        }
        // inserted and updated count only the rows written; skipped lists every rejected row with
        // its reason.
        return Response::json_body({{"inserted", inserted}, {"updated", updated}, {"skipped", skipped}});
      });
  cus.before_save_hooks.insert(cus.before_save_hooks.begin(), blank_texts_cleared(cus));
  app.engine().add(std::move(cus));
}

void register_invoices(App& app) {
  using namespace engine;
  ResourceDef inv("invoice", "/supply/invoices", "发票抬头");
  // Invoice profiles are read whole like suppliers; company is required and is trimmed before
  // saving.
  inv.scope_area("purchase").max_page_size(kWholeList).field("company", FieldType::kText, kRequired | kSearch | kSort).max_length(200)
      .field("companySimple", FieldType::kText, kSearch).max_length(200)
      .field("country").max_length(64)
      .field("shopId", FieldType::kText, kFilter)
      .field("billTo").max_length(200)
      .field("province").max_length(100)
      .field("city").max_length(100)
      .field("address")
      .field("bank").max_length(200)
      .field("account").max_length(64)
      .field("phone").max_length(64)
      .field("abn").max_length(64)
      .field("rate").max_length(32)
      .field("remark")
      .before_save([](Scope&, json& doc, const json*) { trim_text(doc, "company"); });
  inv.before_save_hooks.insert(inv.before_save_hooks.begin(), blank_texts_cleared(inv));
  app.engine().add(std::move(inv));
}

}  // namespace

}  // namespace corvex::partners

namespace corvex::resources {

void register_partners(App& app) {
  partners::register_suppliers(app);
  partners::register_customers(app);
  partners::register_invoices(app);
}

}  // namespace corvex::resources
