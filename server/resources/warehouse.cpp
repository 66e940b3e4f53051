// Warehouse master data: warehouses (exactly one default per enterprise), their addresses
// (one default per warehouse and kind), the type catalogue, shelves, and the stock per shelf
// that the warehouse documents post (read-only here).
#include <algorithm>

#include "auth/permissions.hpp"
#include "common/text.hpp"
#include "http/app.hpp"
#include "resources/catalogue.hpp"
#include "resources/register.hpp"
#include "store/ledger_store.hpp"

namespace corvex::resources {

using catalogue::all_docs;
using catalogue::docs_where;
using catalogue::load_or_404;
using engine::FieldType;
using engine::Scope;
using http::Ctx;
using catalogue::name_of;
using http::fail;
using http::json;
using http::Response;

namespace {

// The one-default rule of a group (the enterprise's warehouses; one warehouse's addresses of
// one kind). `others`: the group's other members. `was_default_here`: the record was the default
// of this same group before the change.
void apply_default_rule(App& app, Scope& s, const engine::ResourceDef& d, json& doc, std::vector<json> others,
                        bool was_default_here, const std::string& what) {
  // Example: the first warehouse of an enterprise, saved without isDefault, finds no other default
  // in its group and is made the default; saving another warehouse with isDefault true clears the
  // old default and saves that record too.
  bool want = doc.value("isDefault", false) == true;
  bool other_default = std::any_of(others.begin(), others.end(), [](const json& o) { return o.value("isDefault", false) == true; });
  if (!want && !other_default) {
    // Clearing the flag on the current default is refused only when another member could take
    // over; a lone member simply keeps its flag.
    if (was_default_here && !others.empty())
      fail(409, "不能取消默认" + what + "：请把另一个" + what + "设为默认，它会自动取代当前默认");
    doc["isDefault"] = true;  // a group is never without its default
    return;
  }
  doc["isDefault"] = want;
  // A member saved as non-default beside an existing default changes nothing else.
  if (!want) return;
  // Each other member still flagged is cleared and saved through the engine, so this record ends
  // as the group's one default.
  for (auto& o : others) {
    if (o.value("isDefault", false) != true) continue;
    o["isDefault"] = false;
    app.engine().save(s, d, o);
  }
}

// Returns the list without the member whose id matches, so a record is never counted among its own
// group's others.
std::vector<json> except(std::vector<json> docs, const std::string& id) {
  docs.erase(std::remove_if(docs.begin(), docs.end(), [&](const json& d) { return d.value("id", "") == id; }), docs.end());
  return docs;
}

// Collects the addresses of one warehouse and one kind, leaving out the record itself; this is the
// group the one-default rule works on.
std::vector<json> address_group(App& app, Scope& s, const std::string& warehouse, const std::string& kind, const std::string& self) {
  std::vector<json> out;
  for (auto& a : docs_where(s.conn, app.engine().def("warehouse-address"), s.ent, "warehouseId", warehouse))
    if (a.value("addressKind", "") == kind && a.value("id", "") != self) out.push_back(std::move(a));
  return out;
}

// Counts the enterprise's shelf-stock rows whose given column matches the id and whose quantity is
// non-zero; a row without a quantity counts as zero and is not counted.
int64_t stock_lines(store::Connection& conn, const char* column, const std::string& ent, const std::string& id) {
  auto st = conn.prepare(std::string("SELECT COUNT(*) FROM r_shelf_stock WHERE ent = ? AND ") + column +
                         " = ? AND COALESCE(CAST(doc ->> '$.quantity' AS DOUBLE PRECISION), 0) <> 0");
  st.bind_all(ent, id);
  return st.step() ? st.get_int(0) : 0;
}

}  // namespace

void register_warehouse(App& app) {
  using namespace engine;
  App* a = &app;

  ResourceDef wh("warehouse", "/supply/warehouse", "仓库");
  wh.scope_area("warehouse").verb_needs("set-default", "write", "设置默认仓库").field("warehouseCode", FieldType::kText, kUnique | kSearch | kSort)
      .field("name", FieldType::kText, kRequired | kSearch | kSort)
      .field("warehouseType", FieldType::kText, kFilter).one_of({"local", "fba", "overseas", "transit", "third_party"})
      .default_value("local")
      .field("countryCode").default_value("CN")
      .field("province")
      .field("city")
      .field("contactName")
      .field("contactPhone")
      .field("address")
      .field("isDefault", FieldType::kBoolean, kFilter)
      .field("isActive", FieldType::kBoolean, kFilter).default_value(true)
      .field("remark")
      .before_save([a](Scope& s, json& doc, const json* before) {
        trim_json_text(doc, "name");
        trim_json_text(doc, "warehouseCode");
        // The group is every warehouse of the enterprise except this one; the record counts as the
        // old default only if its stored version was flagged.
        auto others = except(all_docs(s.conn, a->engine().def("warehouse"), s.ent), doc.value("id", ""));
        apply_default_rule(*a, s, a->engine().def("warehouse"), doc, others, before && before->value("isDefault", false) == true, "仓库");
      })
      .action("set-default", [a](Scope& s, json& doc, const json&) {
        // Forcing the flag and passing was_default_here as true sends the rule down its clearing
        // path: every other flagged warehouse is unset and saved.
        doc["isDefault"] = true;
        auto others = except(all_docs(s.conn, a->engine().def("warehouse"), s.ent), doc["id"]);
        apply_default_rule(*a, s, a->engine().def("warehouse"), doc, others, true, "仓库");
        return json();
      })
      .before_delete([a](Scope& s, const json& doc) {
        auto others = except(all_docs(s.conn, a->engine().def("warehouse"), s.ent), doc["id"]);
        // The default can be deleted only when it is the last warehouse, so an enterprise with
        // warehouses always has a default among them.
        if (doc.value("isDefault", false) == true && !others.empty())
          fail(409, "默认仓库不能删除：请先把另一个仓库设为默认仓");
        // Addresses belong to their warehouse and go with it.
        s.conn.prepare("DELETE FROM r_warehouse_address WHERE ent = ? AND f_warehouseId = ?").bind_all(s.ent, doc["id"].get<std::string>()).run();
        // Only a delete that removed address rows touches the cache generation.
        if (s.conn.changes() > 0) {
          // Cached address totals must not outlive the rows (as the engine does after its own writes).
          auto gen = a->engine().def("warehouse-address").generation;
          // The generation is bumped now and, when the scope offers an after-commit hook, once
          // more after the commit.
          gen->fetch_add(1);
          if (s.after_commit) s.after_commit([gen] { gen->fetch_add(1); });
        }
      })
      .route("POST", "/listpage", "read", [a](Ctx& ctx) {
        auto q = engine::list_query_from_body(ctx.object_body());
        auto& e = a->engine();
        auto res = e.list(ctx.conn(), e.def("warehouse"), ctx.ent(), q);
        return Response::raw_json(engine::rows_reply(res.docs, res.total));
      })
      .route("GET", "/list", "read", [a](Ctx& ctx) {
        // Returns the active warehouses in two passes, the default first and then the rest in
        // stored order; with A, default B and inactive C, the reply is B, A.
        auto docs = all_docs(ctx.conn(), a->engine().def("warehouse"), ctx.ent());
        std::vector<std::string> out;
        for (int pass = 0; pass < 2; ++pass)
          for (const auto& d : docs)
            if (d.value("isActive", true) != false && (d.value("isDefault", false) == true) == (pass == 0)) out.push_back(d.dump());
        return Response::raw_json(engine::array_reply(out));
      });
  app.engine().add(std::move(wh));
  // Returns a message naming the count while the ledger still has stock lines in the warehouse,
  // and an empty string otherwise.
  app.engine().add_reference_check("warehouse", [](store::Connection& conn, const std::string& ent, const std::string& id) {
    int64_t n = store::ledger::count_lines_with_stock(conn, ent, "warehouse_id", id);
    return n ? "仓库中仍有 " + std::to_string(n) + " 条库存" : std::string();
  });

  ResourceDef addr("warehouse-address", "/supply/warehouse/addresses", "仓库地址");
  addr.scope_area("warehouse").field("warehouseId", FieldType::kText, kRequired | kFilter)
      .field("addressKind", FieldType::kText, kFilter).one_of({"ship_from", "ship_to", "return"}).default_value("ship_from")
      .field("contactName")
      .field("contactPhone")
      .field("countryCode").default_value("CN")
      .field("province")
      .field("city")
      .field("district")
      .field("addressLine")
      .field("postalCode")
      .field("isDefault", FieldType::kBoolean, kFilter)
      .before_save([a](Scope& s, json& doc, const json* before) {
        if (!doc.contains("warehouseId") || !doc["warehouseId"].is_string()) return;  // reported as missing
        std::string w = doc["warehouseId"].get<std::string>();
        // The warehouse must exist in this enterprise; warehouseId is not declared as a reference
        // here, so the check is made by hand.
        if (!a->engine().load(s.conn, a->engine().def("warehouse"), s.ent, w)) fail(400, "请选择仓库：所选仓库不存在");
        std::string kind = doc.value("addressKind", "ship_from");
        std::string self = doc.value("id", "");
        // same_group holds when an existing address keeps both its warehouse and its kind, so its
        // old flag still applies to the group it is saved into.
        bool same_group = before && before->value("warehouseId", "") == w && before->value("addressKind", "") == kind;
        // Moving the default out of its group is refused while that group has other addresses,
        // which would otherwise be left without a default; the last address of a group may move.
        if (before && !same_group && before->value("isDefault", false) == true &&
            !address_group(*a, s, before->value("warehouseId", ""), before->value("addressKind", ""), self).empty())
          fail(409, "这是该仓库该类型的默认地址：请先把同类型的另一个地址设为默认，再修改仓库或类型");
        // An address entering a new group is judged as new there: it becomes the default only if
        // asked to or if that group has none.
        apply_default_rule(*a, s, a->engine().def("warehouse-address"), doc, address_group(*a, s, w, kind, self),
                           same_group && before->value("isDefault", false) == true, "地址");
      })
      .before_delete([a](Scope& s, const json& doc) {
        // As with warehouses, a default address can be deleted only when it is the last of its
        // warehouse and kind.
        if (doc.value("isDefault", false) == true &&
            !address_group(*a, s, doc.value("warehouseId", ""), doc.value("addressKind", ""), doc["id"]).empty())
          fail(409, "默认地址不能删除：请先把同类型的另一个地址设为默认");
      })
      .decorate([a](Ctx& ctx, json& doc) {
        // The warehouse name is added when the address is decorated rather than stored with it.
        doc["warehouseName"] = name_of(*a, ctx.conn(), "warehouse", ctx.ent(), doc.value("warehouseId", ""), "name");
      });
  app.engine().add(std::move(addr));

  ResourceDef type("warehouse-type", "/supply/warehouse/types", "仓库类型");
  type.scope_area("warehouse").field("typeCode", FieldType::kText, kRequired | kUnique | kSearch | kSort)
      .field("typeName", FieldType::kText, kRequired | kSearch)
      .field("description")
      .field("sortOrder", FieldType::kInteger, kSort).default_value(0)
      .field("isActive", FieldType::kBoolean, kFilter).default_value(true)
      .before_save([](Scope&, json& doc, const json* before) {
        trim_json_text(doc, "typeCode");
        trim_json_text(doc, "typeName");
        // After creation, any change to typeCode is refused, including dropping it; the comparison
        // uses the trimmed value.
        if (before && doc.value("typeCode", json()) != before->value("typeCode", json())) fail(409, "类型编码创建后不可修改");
      })
      .route("GET", "/list", "read", [a](Ctx& ctx) {
        engine::ListQuery q;
        // Returns one page of up to 500 types in ascending sortOrder, sent as a plain array
        // without a total.
        q.page_size = 500;
        q.sort_by = "sortOrder";
        q.descending = false;
        auto& e = a->engine();
        auto res = e.list(ctx.conn(), e.def("warehouse-type"), ctx.ent(), q);
        return Response::raw_json(engine::array_reply(res.docs));
      });
  app.engine().add(std::move(type));

  ResourceDef shelf("warehouse-shelf", "/supply/warehouse/shelves", "库位");
  shelf.scope_area("warehouse").field("warehouseId", FieldType::kText, kRequired | kFilter).refers_to("warehouse")
      .field("shelfCode", FieldType::kText, kRequired | kSearch | kSort)
      .field("shelfName", FieldType::kText, kSearch)
      .field("shelfKind", FieldType::kText, kFilter).one_of({"storage", "picking", "receiving", "staging", "defective"})
      .default_value("storage")
      .field("zone", FieldType::kText, kFilter)
      .field("capacity", FieldType::kNumber)
      .field("isActive", FieldType::kBoolean, kFilter).default_value(true)
      .field("remark")
      .before_save([a](Scope& s, json& doc, const json* before) {
        trim_json_text(doc, "shelfCode");
        trim_json_text(doc, "shelfName");
        trim_json_text(doc, "zone");
        // A capacity below zero is refused; a missing capacity passes.
        if (doc.contains("capacity") && doc["capacity"].get<double>() < 0) fail(400, "容量不能为负数");
        // The move and uniqueness checks below need both the warehouse and the code.
        if (!doc.contains("warehouseId") || !doc.contains("shelfCode")) return;
        // A shelf may change warehouse only while it has no stock row with a non-zero quantity.
        if (before && before->value("warehouseId", "") != doc["warehouseId"] && stock_lines(s.conn, "f_shelfId", s.ent, doc["id"]) > 0)
          fail(409, "库位上仍有库存，不能移到其他仓库");
        // Shelf codes are unique per warehouse, not per enterprise: the same code may exist in two
        // warehouses, and the shelf itself is skipped by id.
        for (const auto& o : docs_where(s.conn, a->engine().def("warehouse-shelf"), s.ent, "warehouseId", doc["warehouseId"]))
          if (o.value("shelfCode", "") == doc["shelfCode"] && o["id"] != doc.value("id", ""))
            fail(409, "库位编码「" + doc["shelfCode"].get<std::string>() + "」在该仓库已存在");
      })
      .decorate([a](Ctx& ctx, json& doc) {
        doc["warehouseName"] = name_of(*a, ctx.conn(), "warehouse", ctx.ent(), doc.value("warehouseId", ""), "name");
      })
      .route("GET", "/by-warehouse/:warehouseId", "read", [a](Ctx& ctx) {
        // An unknown warehouse gets 404 rather than an empty list; inactive shelves are left out.
        if (!a->engine().load(ctx.conn(), a->engine().def("warehouse"), ctx.ent(), ctx.param("warehouseId")))
          fail(404, "仓库不存在");
        std::vector<std::string> out;
        for (const auto& d : docs_where(ctx.conn(), a->engine().def("warehouse-shelf"), ctx.ent(), "warehouseId", ctx.param("warehouseId")))
          if (d.value("isActive", true) != false) out.push_back(d.dump());
        return Response::raw_json(engine::array_reply(out));
      });
  app.engine().add(std::move(shelf));
  // Returns a message with the count of the shelf's non-zero stock rows, and an empty string when
  // there are none.
  app.engine().add_reference_check("warehouse-shelf", [](store::Connection& conn, const std::string& ent, const std::string& id) {
    int64_t n = stock_lines(conn, "f_shelfId", ent, id);
    return n ? "库位上仍有 " + std::to_string(n) + " 条库存" : std::string();
  });
  // Counts ledger lines by sku_id across all warehouses, so stock of the product anywhere is
  // reported.
  app.engine().add_reference_check("material", [](store::Connection& conn, const std::string& ent, const std::string& id) {
    int64_t n = store::ledger::count_lines_with_stock(conn, ent, "sku_id", id);
    return n ? "产品仍有 " + std::to_string(n) + " 个仓库的库存" : std::string();
  });

  // Stock per shelf: written only by the stock postings (seeds insert directly), never by a
  // plain create or edit.
  ResourceDef stock("shelf-stock", "/supply/warehouse/shelf-inventory", "库位库存");
  // The save and delete hooks below refuse every engine write with 405, so these rows change only
  // through writes made outside this definition.
  stock.scope_area("inventory").field("warehouseId", FieldType::kText, kFilter)
      .field("shelfId", FieldType::kText, kFilter)
      .field("skuId", FieldType::kText, kFilter)
      .field("sku", FieldType::kText, kSearch)
      .field("skuName", FieldType::kText, kSearch)
      .field("shelfCode", FieldType::kText, kSearch)
      .field("quantity", FieldType::kNumber)
      .field("lockedQuantity", FieldType::kNumber)
      .field("availableQuantity", FieldType::kNumber)
      .before_save([](Scope&, json&, const json*) { fail(405, "库位库存只随出入库单据变化，不能直接修改"); })
      .before_delete([](Scope&, const json&) { fail(405, "库位库存只随出入库单据变化，不能直接删除"); })
      .decorate([a](Ctx& ctx, json& doc) {
        doc["warehouseName"] = name_of(*a, ctx.conn(), "warehouse", ctx.ent(), doc.value("warehouseId", ""), "name");
        // The shelf code is replaced only when the lookup yields a non-empty code; otherwise the
        // stored one stays.
        std::string code = name_of(*a, ctx.conn(), "warehouse-shelf", ctx.ent(), doc.value("shelfId", ""), "shelfCode");
        if (!code.empty()) doc["shelfCode"] = code;
        // SKU code and name are refreshed from the material when it loads; otherwise the stored
        // copies are shown.
        if (auto m = a->engine().load(ctx.conn(), a->engine().def("material"), ctx.ent(), doc.value("skuId", ""))) {
          doc["sku"] = m->value("skuCode", "");
          doc["skuName"] = m->value("skuName", "");
        }
      });
  app.engine().add(std::move(stock));
}

}  // namespace corvex::resources
