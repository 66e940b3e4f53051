// The catalogue's dictionaries and per-product records: categories, brands, tags, labels,
// consumables and their safety stock, assembly templates, customs declarations, stock cycles.
#include <algorithm>
#include <set>

#include "auth/permissions.hpp"
#include "common/text.hpp"
#include "http/app.hpp"
#include "resources/catalogue.hpp"
#include "resources/catalogue_rules.hpp"

namespace corvex::catalogue {

using engine::FieldType;
using engine::Scope;
using http::Ctx;
using http::fail;
using http::Response;

namespace {

// Compares the stored value with the incoming one as JSON, so a key that was absent before and is
// still absent passes, while adding, removing or changing it after creation fails with 409. On
// create, `before` is null and anything is allowed.
void fixed_after_create(const json& doc, const json* before, const char* key, const std::string& label) {
  if (before && doc.value(key, json()) != before->value(key, json())) fail(409, label + "创建后不可修改");
}

// Sums each child's costPrice × quantity × (1 + wastePct/100), rounding once at the end with
// round_money. Quantity defaults to 1 and waste to 0. For example, a child costing 2.5 with
// quantity 4 and waste 10 adds 2.5 × 4 × 1.1 = 11. Children that no longer load, or that have no
// costPrice, add nothing rather than failing.
double rolled_up_cost(App& app, store::Connection& conn, const std::string& ent, const json& lines) {
  double total = 0;
  auto& e = app.engine();
  for (const auto& l : lines) {
    auto child = e.load(conn, e.def("material"), ent, l.value("childSkuId", ""));
    if (!child || !child->contains("costPrice")) continue;
    total += (*child)["costPrice"].get<double>() * l.value("quantity", 1.0) * (1 + l.value("wastePct", 0.0) / 100.0);
  }
  return round_money(total);
}

// Does the template of `start` (or of anything it is built from) use `target`?
bool assembly_uses(App& app, store::Connection& conn, const std::string& ent, const std::string& start,
                   const std::string& target) {
  // Walks templates depth first from `start`, following each line's childSkuId. Because `seen`
  // skips any product already visited, a loop already in stored data cannot make the walk run
  // forever.
  std::set<std::string> seen;
  std::vector<std::string> todo{start};
  const auto& d = app.engine().def("assembly-template");
  while (!todo.empty()) {
    std::string at = todo.back();
    todo.pop_back();
    if (!seen.insert(at).second) continue;
    auto t = app.engine().load(conn, d, ent, at);
    // A product without a template is a leaf: it is built from nothing, so there is nothing
    // further to search.
    if (!t) continue;
    for (const auto& l : t->value("lines", json::array())) {
      std::string child = l.value("childSkuId", "");
      // Any path reaching `target` is enough. For example, when A is the parent being saved and
      // B's template holds C, whose template holds A, then B uses A and is refused as a child of
      // A.
      if (child == target) return true;
      todo.push_back(child);
    }
  }
  return false;
}

}  // namespace

// Validates every line before anything is written, so a single bad line leaves the stored template
// untouched. The template's id is the parent's id, which keeps one template per product.
std::optional<std::pair<json, bool>> save_template(App& app, engine::Scope& s, const std::string& parent, const json& raw) {
  auto& e = app.engine();
  const auto& d = e.def("assembly-template");
  if (parent.empty()) fail(400, "请选择父 SKU");
  json p = load_or_404(app, s.conn, "material", s.ent, parent);
  if (!raw.is_array()) fail(400, "lines 应为数组");
  // The line count is bounded before any line is loaded, so one request cannot trigger an
  // unbounded number of product loads.
  if (raw.size() > 500) fail(400, "子件过多");
  json lines = json::array();
  std::set<std::string> seen;
  for (const auto& l : raw) {
    if (!l.is_object() || !l.contains("childSkuId") || !l["childSkuId"].is_string()) fail(400, "子件缺少 childSkuId");
    std::string child = l["childSkuId"].get<std::string>();
    // The child must exist in the enterprise; an unknown id ends the save with the 404 from
    // load_or_404.
    json c = load_or_404(app, s.conn, "material", s.ent, child);
    if (child == parent) fail(409, "组合品 " + p.value("skuCode", "") + " 不能把自己作为子件");
    // Each stored line takes the child's id as its own id, so a repeated child would give two
    // lines the same id; repeats are refused here.
    if (!seen.insert(child).second) fail(400, "子件 SKU 重复: " + c.value("skuCode", ""));
    if (assembly_uses(app, s.conn, s.ent, child, parent))
      fail(409, "子件 " + c.value("skuCode", "") + " 本身由 " + p.value("skuCode", "") + " 组成，不能互为子件");
    // A missing quantity reads as 1. non_negative_number reports errors such as a negative or
    // non-numeric value, and this code re-raises them with the helper's own status and message.
    auto qty = non_negative_number(l.value("quantity", json(1)), "数量");
    if (!qty) fail(qty.error().status, qty.error().message);
    // An empty result from the helper, or a value of exactly 0, still counts as missing, so zero
    // is refused even though the helper allows it.
    if (!qty.value() || *qty.value() <= 0) fail(400, "子件数量必须大于 0");
    auto waste = non_negative_number(l.value("wastePct", json()), "损耗率");
    if (!waste) fail(waste.error().status, waste.error().message);
    // Lines are rebuilt from the validated values and the child's current skuCode, so any other
    // keys the client sent are dropped.
    lines.push_back({{"id", child}, {"childSkuId", child}, {"childSkuCode", c.value("skuCode", "")}, {"quantity", *qty.value()},
                     {"wastePct", waste.value().value_or(0.0)}});
  }
  auto existing = e.load(s.conn, d, s.ent, parent);
  // An empty list means the product is no longer an assembly. The stored template, if any, is
  // removed, and the caller learns this through nullopt.
  if (lines.empty()) {
    if (existing) e.remove(s, d, parent);
    return std::nullopt;
  }
  // Starting from the stored document keeps any other stored fields. Only the parent names, the
  // lines and the count are replaced.
  json doc = existing ? *existing : json{{"id", parent}};
  doc["parentSkuId"] = parent;
  doc["parentSkuCode"] = p.value("skuCode", "");
  if (p.contains("skuName")) doc["parentSkuName"] = p["skuName"];
  doc["lines"] = lines;
  doc["componentCount"] = int64_t(lines.size());
  if (existing) e.save(s, d, doc);
  else doc = e.insert(s, d, doc);
  // rolledUpCost is computed after the save call, from the validated lines. The read decorator
  // below computes the same figure, so templates carry it whether they are saved or fetched.
  doc["rolledUpCost"] = rolled_up_cost(app, s.conn, s.ent, lines);
  return std::make_pair(doc, !existing);
}

// Appends to the stored lines and resaves the whole list through save_template, so every check
// runs again over all lines. The list is never empty, so the dereference meets either a result or
// a failure already raised.
json add_template_line(App& app, engine::Scope& s, const std::string& parent, const json& line) {
  auto& e = app.engine();
  json lines = json::array();
  if (auto t = e.load(s.conn, e.def("assembly-template"), s.ent, parent)) lines = t->value("lines", json::array());
  lines.push_back(line);
  return save_template(app, s, parent, lines)->first;
}

void register_dictionaries(App& app) {
  using namespace engine;
  App* a = &app;

  // ---- categories ----
  ResourceDef cat("material-category", "/supply/material-categories", "类目");
  cat.scope_area("material").field("name", FieldType::kText, kRequired | kSearch | kSort)
      .field("parentId", FieldType::kText, kFilter).refers_to("material-category")
      .field("categoryCode", FieldType::kText, kSearch)
      .field("color").colour()
      .field("remark")
      .field("sortOrder", FieldType::kInteger, kSort).default_value(0)
      .before_save([a](Scope& s, json& doc, const json*) {
        // Trimming happens before the checks below, so a parentId that differs from the id only by
        // spaces is still caught as self-parenting.
        trim_json_text(doc, "name");
        trim_json_text(doc, "parentId");
        trim_json_text(doc, "categoryCode");
        std::string id = doc.value("id", "");
        std::string parent = doc.value("parentId", "");
        // An update gets its cycle check from the map of every stored category's parent.
        // would_make_cycle receives the moved id and its new parent, and a positive answer ends
        // the save with 409.
        if (parent.empty() || id.empty()) return;  // a new category has no descendants yet
        if (parent == id) fail(409, "类目不能作为自己的父类目");
        std::map<std::string, std::string> parent_of;
        for (const auto& c : all_docs(s.conn, a->engine().def("material-category"), s.ent))
          parent_of[c["id"]] = c.value("parentId", "");
        if (would_make_cycle(parent_of, id, parent)) fail(409, "不能把类目移到它自己的下级类目之下");
      })
      .route("GET", "/tree", "read", [a](Ctx& ctx) {
        // The tree is built from every category of the enterprise in one read, with no paging.
        return Response::json_body(build_category_tree(all_docs(ctx.conn(), a->engine().def("material-category"), ctx.ent())));
      });
  app.engine().add(std::move(cat));

  // ---- brands ----
  ResourceDef brand("material-brand", "/supply/material/brands", "品牌");
  brand.scope_area("material").field("brandCode", FieldType::kText, kUnique | kSearch | kSort)
      .field("brandName", FieldType::kText, kRequired | kSearch | kSort)
      .field("description")
      .field("remark")
      .field("sortOrder", FieldType::kInteger, kSort).default_value(0)
      .before_save([](Scope&, json& doc, const json*) {
        // Codes and names are stored trimmed, so lookups and the uniqueness check on brandCode see
        // the value without surrounding spaces.
        trim_json_text(doc, "brandCode");
        trim_json_text(doc, "brandName");
      });
  app.engine().add(std::move(brand));

  // ---- tags: groups (level 0) holding tags (level 1) ----
  ResourceDef tag("material-tag", "/supply/material/tags/dict", "标签");
  tag.scope_area("material").field("tagName", FieldType::kText, kRequired | kSearch)
      .field("tagColor").colour()
      .field("parentId", FieldType::kText, kFilter).refers_to("material-tag")
      .field("level", FieldType::kInteger, kReadOnly)
      .field("sortOrder", FieldType::kInteger).default_value(0)
      .before_save([a](Scope& s, json& doc, const json* before) {
        trim_json_text(doc, "tagName");
        trim_json_text(doc, "parentId");
        // A tag cannot move to another group, and a group cannot become a tag, once created.
        // Because of this, `level` set below never changes after the first save.
        fixed_after_create(doc, before, "parentId", "标签的分组");
        int64_t level = 0;
        if (doc.contains("parentId")) {
          auto parent = a->engine().load(s.conn, a->engine().def("material-tag"), s.ent, doc["parentId"].get<std::string>());
          if (!parent) fail(400, "标签分组不存在");
          // Only a level-0 record may be a parent, which limits the dictionary to two levels:
          // groups and the tags inside them.
          if (parent->value("level", 0) >= 1) fail(400, "标签只分两级：分组和标签");
          level = 1;
        }
        // Level is always derived here from the presence of a parent; the field is read-only to
        // clients.
        doc["level"] = level;
      });
  app.engine().add(std::move(tag));
  // For each group the whole tag list is scanned again to find its children, so the cost grows
  // with the square of the tag count. Tags whose group is missing appear nowhere in the tree.
  app.router().add("GET", "/supply/material/tags/tree", http::Access::kUser, {perm::scope("material", "read"), "查看标签"}, [a](Ctx& ctx) {
    auto tags = all_docs(ctx.conn(), a->engine().def("material-tag"), ctx.ent());
    json out = json::array();
    for (const auto& g : tags) {
      if (g.value("level", 0) != 0) continue;
      json node = {{"id", g["id"]}, {"tagName", g.value("tagName", "")}, {"tagColor", g.value("tagColor", json())},
                   {"level", 0}, {"children", json::array()}};
      for (const auto& t : tags)
        if (t.value("parentId", "") == g["id"])
          node["children"].push_back({{"id", t["id"]}, {"tagName", t.value("tagName", "")},
                                      {"tagColor", t.value("tagColor", json())}, {"level", t.value("level", 1)}});
      out.push_back(std::move(node));
    }
    return Response::json_body(out);
  });
  app.engine().add_reference_check("material-tag", [](store::Connection& conn, const std::string& ent, const std::string& id) {
    // json_each expands each product's tagIds array, so the count is the number of product–tag
    // matches; a non-empty message blocks the tag's deletion.
    auto st = conn.prepare("SELECT COUNT(*) FROM r_material m, json_each(m.doc, '$.tagIds') j WHERE m.ent = ? AND j.value = ?");
    st.bind_all(ent, id);
    int64_t n = st.step() ? st.get_int(0) : 0;
    return n > 0 ? "仍有 " + std::to_string(n) + " 个产品贴有此标签" : std::string();
  });

  // ---- product labels ----
  ResourceDef mark("material-mark", "/supply/material/marks", "产品标签");
  mark.scope_area("material").field("skuId", FieldType::kText, kRequired | kFilter).refers_to("material")
      .field("markKind", FieldType::kText, kFilter).one_of({"sticker", "fnsku_label", "inner_box", "outer_box", "manual"})
      .default_value("sticker")
      .field("content", FieldType::kText, kSearch)
      .field("notes")
      .field("status", FieldType::kText, kFilter).default_value("active")
      .before_save([a](Scope& s, json& doc, const json* before) {
        // The label's product is fixed once created. On creation the hook stops after this check
        // and records no history here.
        fixed_after_create(doc, before, "skuId", "标签的 SKU ");
        if (!before) return;
        // The reason travels in the request body only to be logged. It is erased before saving, so
        // it never lands in the stored label.
        std::string reason = doc.contains("reason") && doc["reason"].is_string() ? doc["reason"].get<std::string>() : "";
        doc.erase("reason");
        bool changed = false;
        // A history entry is written only when one of these four fields differs from the stored
        // record. A save with no real change adds nothing, even if it carries a reason.
        for (const char* k : {"markKind", "content", "notes", "status"}) changed = changed || doc.value(k, json()) != before->value(k, json());
        if (changed) a->engine().record_history(s, a->engine().def("material-mark"), doc["id"], "update", "", "", reason);
      })
      .route("GET", "/:id/history", "read", [a](Ctx& ctx) {
        load_or_404(*a, ctx.conn(), "material-mark", ctx.ent(), ctx.param("id"));
        // Entries come newest first by sequence number. A null comment is returned as an empty
        // reason.
        auto st = ctx.conn().prepare(
            "SELECT seq, action, comment, at FROM record_history WHERE enterprise_id = ? AND resource = 'material-mark' "
            "AND record_id = ? ORDER BY seq DESC");
        st.bind_all(ctx.ent(), ctx.param("id"));
        json out = json::array();
        while (st.step())
          out.push_back({{"id", std::to_string(st.get_int(0))}, {"changeKind", st.get_text(1)},
                         {"reason", st.is_null(2) ? "" : st.get_text(2)}, {"changedAt", st.get_text(3)}});
        return Response::json_body(out);
      });
  app.engine().add(std::move(mark));

  // ---- consumables and the enterprise's one safety-stock setting ----
  ResourceDef cons("consumable", "/supply/material/consumables", "辅料");
  cons.scope_area("material").field("consumableCode", FieldType::kText, kRequired | kUnique | kSearch | kSort)
      .field("consumableName", FieldType::kText, kRequired | kSearch | kSort)
      .field("unit").default_value("pcs")
      .field("defaultUnitCost", FieldType::kMoney)
      .field("currency")
      .field("description")
      .field("isActive", FieldType::kBoolean, kFilter).default_value(true)
      .before_save([](Scope&, json& doc, const json* before) {
        // Trimming runs before the creation check, so resending the same code with added spaces
        // does not count as a change.
        trim_json_text(doc, "consumableCode");
        trim_json_text(doc, "consumableName");
        trim_json_text(doc, "currency");
        trim_json_text(doc, "unit");
        fixed_after_create(doc, before, "consumableCode", "辅料编码");
        // Currency and unit fall back to CNY and pcs when absent, so every stored consumable has
        // both.
        if (!doc.contains("currency")) doc["currency"] = "CNY";
        if (!doc.contains("unit")) doc["unit"] = "pcs";
        if (doc.contains("defaultUnitCost") && doc["defaultUnitCost"].get<double>() < 0) fail(400, "默认单位成本不能为负数");
      });
  app.engine().add(std::move(cons));

  ResourceDef safety("consumable-safety", "/supply/material/consumables/safety", "辅料安全库存");
  safety.scope_area("material").field("consumableId")
      .field("minQty", FieldType::kNumber).default_value(0)
      .field("maxQty", FieldType::kNumber)
      .field("reorderQty", FieldType::kNumber)
      .before_save([](Scope&, json& doc, const json*) {
        for (const char* k : {"minQty", "maxQty", "reorderQty"})
          if (doc.contains(k) && doc[k].get<double>() < 0) fail(400, std::string(k) + " 不能为负数");
        // maxQty is compared with minQty, or with 0 when minQty is absent, so a maximum can equal
        // the minimum but cannot fall below it.
        if (doc.contains("maxQty") && doc["maxQty"].get<double>() < doc.value("minQty", 0.0)) fail(400, "最大库存不能小于最小库存");
      })
      .route("GET", "/show", "read", [a](Ctx& ctx) {
        auto docs = all_docs(ctx.conn(), a->engine().def("consumable-safety"), ctx.ent());
        // The setting is the newest stored record; before anything is saved the response body is
        // JSON null.
        return Response::json_body(docs.empty() ? json(nullptr) : docs.back());
      })
      .route("POST", "/save", {"write", "保存辅料安全库存"}, [a](Ctx& ctx) {
        json body = ctx.object_body();
        Scope s = engine::write_scope(ctx);
        const auto& d = a->engine().def("consumable-safety");
        // A consumableId is optional. When present and non-empty, it must name an existing
        // consumable or the request fails with 404.
        if (body.contains("consumableId") && body["consumableId"].is_string() && !body["consumableId"].get<std::string>().empty())
          load_or_404(*a, s.conn, "consumable", s.ent, body["consumableId"].get<std::string>());
        // One setting per enterprise: absent thresholds are cleared, not kept from before.
        for (const char* k : {"maxQty", "reorderQty"})
          if (!body.contains(k)) body[k] = nullptr;
        // minQty falls back to 0, so the stored minimum is never null.
        if (!body.contains("minQty") || body["minQty"].is_null()) body["minQty"] = 0;
        auto docs = all_docs(s.conn, d, s.ent);
        // The first save creates the record; later saves update the newest one, keeping a single
        // setting per enterprise.
        if (docs.empty()) return Response::json_body(a->engine().create(s, d, body));
        return Response::json_body(a->engine().update(s, d, docs.back()["id"], body));
      });
  app.engine().add(std::move(safety));

  // ---- assembly templates: one per assembly product, its id is the product's ----
  ResourceDef asm_("assembly-template", "/supply/assembly-template", "组装模板");
  asm_.scope_area("material").field("parentSkuId", FieldType::kText, kRequired | kUnique).refers_to("material")
      .field("parentSkuCode", FieldType::kText, kSearch | kReadOnly)
      .field("parentSkuName", FieldType::kText, kSearch | kReadOnly)
      .field("componentCount", FieldType::kInteger, kReadOnly)
      .field("lines", FieldType::kJson)
      .lines_refer_to("lines", "childSkuId", "material")
      .decorate([a](Ctx& ctx, json& doc) { doc["rolledUpCost"] = rolled_up_cost(*a, ctx.conn(), ctx.ent(), doc.value("lines", json::array())); })
      .route("POST", "", "write", [a](Ctx& ctx) {
        const json& body = ctx.object_body();
        Scope s = engine::write_scope(ctx);
        std::string parent = body.contains("parentSkuId") && body["parentSkuId"].is_string() ? body["parentSkuId"].get<std::string>() : "";
        // The lines may arrive under either `lines` or `components`. When both are absent, the
        // list is empty and the template is removed.
        json raw = body.contains("lines") ? body["lines"] : body.value("components", json::array());
        auto saved = save_template(*a, s, parent, raw);
        // Three outcomes are possible: 204 when the template was removed, 201 when it was created,
        // and 200 when an existing one was replaced.
        if (!saved) return Response::no_content();
        return Response::json_body(saved->first, saved->second ? 201 : 200);
      })
      .before_delete([a](Scope& s, const json& doc) {
        // An order that still builds from this template keeps it.
        const auto* orders = a->engine().find("assembly-exec");
        // Without an order resource registered, nothing can block the deletion.
        if (!orders) return;
        for (const auto& o : docs_where(s.conn, *orders, s.ent, "mainSkuId", doc.value("parentSkuId", "")))
          if (o.value("auditStatus", 0) == 1 || o.value("auditStatus", 0) == 2)
            fail(409, doc.value("parentSkuCode", "") + " 有进行中的组装执行单 " + o.value("number", "") + "，不能删除其组装模板");
      });
  app.engine().add(std::move(asm_));

  // ---- customs declarations: one per product ----
  ResourceDef customs("customs-declaration", "/supply/assembly-template/customs/declarations", "报关资料");
  customs.scope_area("material").field("skuId", FieldType::kText, kRequired | kUnique | kFilter).refers_to("material")
      .field("hsCode", FieldType::kText, kSearch)
      .field("declaredNameCn", FieldType::kText, kSearch)
      .field("declaredNameEn", FieldType::kText, kSearch)
      .field("declaredValue", FieldType::kMoney)
      .field("declaredCurrency")
      .field("originCountry")
      .field("netWeightKg", FieldType::kNumber)
      .field("grossWeightKg", FieldType::kNumber)
      .field("remark")
      .before_save([a](Scope& s, json& doc, const json* before) {
        // The product is fixed once created. The currency defaults to USD.
        fixed_after_create(doc, before, "skuId", "报关资料的 SKU ");
        trim_json_text(doc, "declaredCurrency");
        trim_json_text(doc, "hsCode");
        if (!doc.contains("declaredCurrency")) doc["declaredCurrency"] = "USD";
        for (const char* k : {"declaredValue", "netWeightKg", "grossWeightKg"})
          if (doc.contains(k) && doc[k].get<double>() < 0) fail(400, std::string(k) + " 不能为负数");
        // The one-per-product lookup runs only on creation; because the product cannot change
        // afterwards, an update cannot create a second record for the same product.
        if (!before && doc.contains("skuId") && doc["skuId"].is_string() &&
            !docs_where(s.conn, a->engine().def("customs-declaration"), s.ent, "skuId", doc["skuId"].get<std::string>()).empty())
          fail(409, "该产品已有报关资料，请编辑原记录");
      });
  app.engine().add(std::move(customs));

  // ---- customs items: one per product and country ----
  ResourceDef items("customs-item", "/supply/material/customs-items", "报关明细");
  items.scope_area("material")
      .field("skuId", FieldType::kText, kRequired | kFilter).refers_to("material")
      .field("country", FieldType::kText, kRequired | kFilter)
      .field("code", FieldType::kText, kSearch)
      .field("fee", FieldType::kNumber)
      .field("taxRate", FieldType::kNumber)
      .field("currency").one_of({"CNY", "USD", "EUR"}).default_value("CNY")
      .field("declaredName")
      .field("unitWeight", FieldType::kNumber)
      .field("originCountry").default_value("CN")
      .field("remark").max_length(2000)
      .index({"skuId", "country"})
      .before_save([a](Scope& s, json& doc, const json* before) {
        fixed_after_create(doc, before, "skuId", "报关明细的 SKU ");
        // The country is trimmed and ASCII lowercase letters are upper-cased. For example, " us "
        // becomes "US". The result must then be 2 or 3 letters A–Z.
        std::string country = doc.contains("country") && doc["country"].is_string() ? trim(doc["country"].get<std::string>()) : "";
        for (char& c : country)
          if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        bool letters = country.size() >= 2 && country.size() <= 3 &&
                       std::all_of(country.begin(), country.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
        if (!letters) fail(400, "请填写国家（2 到 3 个字母的国家代码）");
        // The duplicate search runs only when the country is new to this record, and it ignores
        // the record itself, so resaving an item with its own country passes.
        if (!before || before->value("country", "") != country)
          for (const auto& have : docs_where(s.conn, a->engine().def("customs-item"), s.ent, "skuId", doc.value("skuId", "")))
            if (have.value("country", "") == country && have.value("id", "") != doc.value("id", ""))
              fail(409, "该产品已有 " + country + " 的报关明细");
        doc["country"] = country;
        trim_json_text(doc, "originCountry");
        // An origin left empty after trimming becomes CN, as does a missing one.
        if (!doc.contains("originCountry") || doc["originCountry"] == "") doc["originCountry"] = "CN";
        for (const char* k : {"fee", "taxRate", "unitWeight"})
          if (doc.contains(k) && doc[k].is_number() && doc[k].get<double>() < 0) fail(400, std::string(k) + " 不能为负数");
      });
  app.engine().add(std::move(items));

  // Loads the product named in the path or fails with 404, so every customs-item route checks the
  // product first.
  auto item_routes = [a](const std::string& product, Ctx& ctx) { return load_or_404(*a, ctx.conn(), "material", ctx.ent(), product); };
  app.router().add("GET", "/supply/material/:id/customs-items", http::Access::kUser, {perm::scope("material", "read"), "查看报关明细"},
                   [a, item_routes](Ctx& ctx) {
                     item_routes(ctx.param("id"), ctx);
                     json out = json::array();
                     for (auto& d : docs_where(ctx.conn(), a->engine().def("customs-item"), ctx.ent(), "skuId", ctx.param("id")))
                       out.push_back(std::move(d));
                     return Response::json_body(out);
                   });
  // A save for a country the product already has replaces that item.
  app.router().add("POST", "/supply/material/:id/customs-items", http::Access::kUser, {perm::scope("material", "write"), "保存报关明细"},
                   [a, item_routes](Ctx& ctx) {
                     json body = ctx.object_body();
                     Scope s = engine::write_scope(ctx);
                     // The product comes from the path, and the body's id is dropped. A client can
                     // therefore neither move an item to another product nor choose its id.
                     std::string product = item_routes(ctx.param("id"), ctx)["id"];
                     body["skuId"] = product;
                     body.erase("id");
                     const auto& d = a->engine().def("customs-item");
                     // The country is normalised the same way as in the save hook, so "us" in the
                     // body matches a stored "US" item.
                     std::string country = body.contains("country") && body["country"].is_string() ? trim(body["country"].get<std::string>()) : "";
                     for (char& c : country)
                       if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
                     for (const auto& have : docs_where(s.conn, d, s.ent, "skuId", product))
                       if (have.value("country", "") == country) {
                         // A replacement nulls every optional field the body omits, so the stored
                         // item holds only what this request sent.
                         json whole = body;
                         for (const char* k : {"code", "fee", "taxRate", "declaredName", "unitWeight", "remark"})
                           if (!whole.contains(k)) whole[k] = nullptr;
                         return Response::json_body(a->engine().update(s, d, have["id"], whole));
                       }
                     return Response::json_body(a->engine().create(s, d, body), 201);
                   });
  app.router().add("DELETE", "/supply/material/:id/customs-items/:itemId", http::Access::kUser,
                   {perm::scope("material", "write"), "删除报关明细"}, [a](Ctx& ctx) {
                     Scope s = engine::write_scope(ctx);
                     const auto& d = a->engine().def("customs-item");
                     auto item = a->engine().load(s.conn, d, s.ent, ctx.param("itemId"));
                     // An item that belongs to another product answers 404, exactly as a missing
                     // item does, so the path's product must match.
                     if (!item || item->value("skuId", "") != ctx.param("id")) fail(404, "报关明细不存在");
                     a->engine().remove(s, d, ctx.param("itemId"));
                     return Response::no_content();
                   });

  // ---- stock cycles: one per product and warehouse (none = every warehouse) ----
  ResourceDef cycle("stock-cycle", "/supply/material/stock-cycle", "库存周期");
  cycle.scope_area("material").field("skuId", FieldType::kText, kRequired | kFilter).refers_to("material")
      .field("warehouseId", FieldType::kText, kFilter).refers_to("warehouse")
      .field("cycleDays", FieldType::kInteger).default_value(30)
      .field("alertDays", FieldType::kInteger)
      .field("notes")
      .before_save([](Scope&, json& doc, const json*) {
        trim_json_text(doc, "warehouseId");
        // The cycle must be at least one day. The alert threshold may be 0 but cannot be negative.
        if (doc.contains("cycleDays") && doc["cycleDays"].get<int64_t>() <= 0) fail(400, "周转目标天数必须大于 0");
        if (doc.contains("alertDays") && doc["alertDays"].get<int64_t>() < 0) fail(400, "滞销报警阈值不能为负数");
      })
      // Lists show the code and the warehouse a person recognises, not the raw ids.
      .decorate([a](Ctx& ctx, json& doc) {
        // name_of gives "" for a vanished product or warehouse. An empty warehouseId also shows as
        // "", meaning the cycle covers every warehouse.
        doc["skuCode"] = name_of(*a, ctx.conn(), "material", ctx.ent(), doc.value("skuId", ""), "skuCode");
        std::string wh = doc.value("warehouseId", "");
        doc["warehouseName"] = wh.empty() ? "" : name_of(*a, ctx.conn(), "warehouse", ctx.ent(), wh, "name");
      })
      .route("POST", "", "write", [a](Ctx& ctx) {
        json body = ctx.object_body();
        Scope s = engine::write_scope(ctx);
        auto& e = a->engine();
        const auto& d = e.def("stock-cycle");
        std::string sku = body.contains("skuId") && body["skuId"].is_string() ? body["skuId"].get<std::string>() : "";
        if (sku.empty()) fail(400, "请选择 SKU");
        // The warehouse is trimmed for matching, so an absent value and a blank one both select
        // the every-warehouse cycle.
        std::string wh = body.contains("warehouseId") && body["warehouseId"].is_string() ? trim(body["warehouseId"].get<std::string>()) : "";
        // Absent optional fields are nulled, so an update replaces them instead of keeping their
        // old values.
        for (const char* k : {"alertDays", "notes", "warehouseId"})
          if (!body.contains(k)) body[k] = nullptr;
        // The save acts as an upsert keyed on product and warehouse: it updates the first cycle
        // that matches and creates one only when none exists.
        for (const auto& c : docs_where(s.conn, d, s.ent, "skuId", sku))
          if (c.value("warehouseId", "") == wh) return Response::json_body(e.update(s, d, c["id"], body));
        return Response::json_body(e.create(s, d, body), 201);
      });
  app.engine().add(std::move(cycle));
}

}  // namespace corvex::catalogue
