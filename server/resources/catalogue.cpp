// The product ("material") record: the centre of the catalogue that purchases, stock and
// shipments refer to. Its list, soft delete, tags, consumable links, dimensions and the product
// bundle live here; prices, dictionaries and spreadsheets in the other catalogue_*.cpp files.
#include "resources/catalogue.hpp"

#include <set>

#include "auth/permissions.hpp"
#include "common/clock.hpp"
#include "common/text.hpp"
#include "http/app.hpp"
#include "resources/catalogue_rules.hpp"
#include "resources/register.hpp"
#include "store/ledger_store.hpp"

namespace corvex::catalogue {

using engine::FieldType;
using engine::Scope;
using http::Ctx;
using http::fail;
using http::Response;

// Table and column come from the definition and only ent and value are bound; rows come back in
// seq order, each parsed from its stored JSON text, so front() is the earliest stored match.
std::vector<json> docs_where(store::Connection& conn, const engine::ResourceDef& def, const std::string& ent,
                             const std::string& field, const std::string& value) {
  std::vector<json> out;
  auto st = conn.prepare("SELECT doc FROM " + def.table + " WHERE ent = ? AND " + def.column(field) + " = ? ORDER BY seq");
  st.bind_all(ent, value);
  while (st.step()) out.push_back(json::parse(st.get_text_view(0)));
  return out;
}

// Every stored document of the enterprise for the definition, in seq order, with no paging.
std::vector<json> all_docs(store::Connection& conn, const engine::ResourceDef& def, const std::string& ent) {
  std::vector<json> out;
  auto st = conn.prepare("SELECT doc FROM " + def.table + " WHERE ent = ? ORDER BY seq");
  st.bind(1, ent);
  while (st.step()) out.push_back(json::parse(st.get_text_view(0)));
  return out;
}

// An empty string when the record is missing or lacks the key.
std::string name_of(App& app, store::Connection& conn, const std::string& resource, const std::string& ent,
                    const std::string& id, const char* key) {
  auto doc = app.engine().load(conn, app.engine().def(resource), ent, id);
  return doc ? doc->value(key, "") : "";
}

// The 404 message uses the definition's label, so each resource reports its own name.
json load_or_404(App& app, store::Connection& conn, const std::string& resource, const std::string& ent,
                 const std::string& id) {
  const auto& d = app.engine().def(resource);
  auto doc = app.engine().load(conn, d, ent, id);
  if (!doc) fail(404, d.label + " 不存在");
  return *doc;
}

// The code is trimmed and a blank one gives nullopt without a query. An exact skuCode match wins;
// only without one is the case-folded skuKey tried, so "qa-01" finds "QA-01" only when no product
// is stored as "qa-01".
std::optional<json> material_by_sku(App& app, store::Connection& conn, const std::string& ent, const std::string& sku) {
  const auto& d = app.engine().def("material");
  std::string code = trim(sku);
  if (code.empty()) return std::nullopt;
  auto exact = docs_where(conn, d, ent, "skuCode", code);
  if (!exact.empty()) return exact.front();
  auto folded = docs_where(conn, d, ent, "skuKey", sku_key(code));
  if (!folded.empty()) return folded.front();
  return std::nullopt;
}

std::optional<json> material_by_id_or_sku(App& app, store::Connection& conn, const std::string& ent,
                                          const std::string& key) {
  // An id takes precedence: a key that is one product's id and another product's code resolves to
  // the id.
  if (auto byid = app.engine().load(conn, app.engine().def("material"), ent, key)) return byid;
  return material_by_sku(app, conn, ent, key);
}

namespace {

}  // namespace

// The six texts joined by newlines into one value. After the first text, a missing or non-string
// field still adds its separator: skuCode "A" and brand "B" give "A\n\n\n\nB\n".
std::string search_text(const json& doc) {
  std::string out;
  for (const char* k : {"skuCode", "skuName", "sellerSku", "upc", "brand", "remark"}) {
    if (!out.empty()) out += '\n';
    if (doc.contains(k) && doc[k].is_string()) out += doc[k].get<std::string>();
  }
  return out;
}

void upgrade_stored_products(App& app) {
  // Products stored before the list kept its own columns get them once: the active flag, the
  // case-folded code, the second name set and the searched text (fixed statements, no input).
  auto conn = app.db().acquire();
  // The statements of either branch run in one write transaction on one connection and commit
  // together.
  store::WriteTx tx(app.db(), *conn);
  if (conn->postgres()) {
    // The same, in PostgreSQL's JSON words (a database copied from an older SQLite file).
    conn->exec_script(
        "UPDATE r_material SET doc = (doc::jsonb || jsonb_build_object('active', doc::jsonb -> 'deletedAt' IS NULL "
        "OR doc::jsonb -> 'deletedAt' = 'null'::jsonb, 'skuKey', lower(doc::jsonb ->> 'skuCode'), 'sku', "
        "doc::jsonb ->> 'skuCode', 'searchText', COALESCE(doc::jsonb ->> 'skuCode', '') || E'\\n' || "
        "COALESCE(doc::jsonb ->> 'skuName', '') || E'\\n' || COALESCE(doc::jsonb ->> 'sellerSku', '') || E'\\n' || "
        "COALESCE(doc::jsonb ->> 'upc', '') || E'\\n' || COALESCE(doc::jsonb ->> 'brand', '') || E'\\n' || "
        "COALESCE(doc::jsonb ->> 'remark', '')))::text WHERE doc::jsonb ->> 'searchText' IS NULL;"
        "UPDATE r_material SET doc = (doc::jsonb || jsonb_build_object('productName', doc::jsonb -> 'skuName'))::text "
        "WHERE doc::jsonb ->> 'skuName' IS NOT NULL AND doc::jsonb ->> 'productName' IS NULL;"
        "UPDATE r_material SET doc = (doc::jsonb || jsonb_build_object('asin', doc::jsonb -> 'sellerSku'))::text "
        "WHERE doc::jsonb ->> 'sellerSku' IS NOT NULL AND doc::jsonb ->> 'asin' IS NULL;");
  } else {
    // SQLite's ->> gives NULL for a missing and for a JSON-null deletedAt alike, so both count as
    // active; the WHERE on searchText keeps a second run from rewriting rows already upgraded, and
    // the last two statements only fill productName and asin where missing.
    conn->exec_script(
        "UPDATE r_material SET doc = json_set(doc, '$.active', json(CASE WHEN doc ->> '$.deletedAt' IS NULL THEN 'true' "
        "ELSE 'false' END), '$.skuKey', lower(doc ->> '$.skuCode'), '$.sku', doc ->> '$.skuCode', '$.searchText', "
        "COALESCE(doc ->> '$.skuCode', '') || char(10) || COALESCE(doc ->> '$.skuName', '') || char(10) || "
        "COALESCE(doc ->> '$.sellerSku', '') || char(10) || COALESCE(doc ->> '$.upc', '') || char(10) || "
        "COALESCE(doc ->> '$.brand', '') || char(10) || COALESCE(doc ->> '$.remark', '')) "
        "WHERE doc ->> '$.searchText' IS NULL;"
        "UPDATE r_material SET doc = json_set(doc, '$.productName', doc ->> '$.skuName') "
        "WHERE doc ->> '$.skuName' IS NOT NULL AND doc ->> '$.productName' IS NULL;"
        "UPDATE r_material SET doc = json_set(doc, '$.asin', doc ->> '$.sellerSku') "
        "WHERE doc ->> '$.sellerSku' IS NOT NULL AND doc ->> '$.asin' IS NULL;");
  }
  // The material definition's generation counter moves by one inside the transaction, before the
  // commit.
  app.engine().def("material").generation->fetch_add(1);
  tx.commit();
}

namespace {

// Texts before_save trims; one that trims to nothing is removed from the document rather than
// stored empty.
const char* const kTrimmedTexts[] = {"skuCode", "skuName", "sellerSku", "upc",    "brand",
                                     "specification", "purchaseUrl", "remark", "boxType"};

// Anything but an array gives an empty list; non-string ids and ids with no stored tag are
// skipped, and each remaining tag is returned with its current name and colour.
json tag_list(App& app, store::Connection& conn, const std::string& ent, const json& tag_ids) {
  json out = json::array();
  if (!tag_ids.is_array()) return out;
  const auto& tags = app.engine().def("material-tag");
  for (const auto& id : tag_ids) {
    if (!id.is_string()) continue;
    if (auto t = app.engine().load(conn, tags, ent, id.get<std::string>()))
      out.push_back({{"tagId", (*t)["id"]}, {"tagName", t->value("tagName", "")}, {"tagColor", t->value("tagColor", "")}});
  }
  return out;
}

// Consumable and carton lines as stored: each names a product by id and carries its code.
json read_lines(App& app, Scope& s, const json& lines, const std::string& self_id, bool with_waste,
                const std::string& what) {
  // A null list means no lines; more than 500 lines, a non-object line or one without childSkuId
  // ends with 400 naming what.
  if (lines.is_null()) return json::array();
  if (!lines.is_array()) fail(400, what + " 应为数组");
  if (lines.size() > 500) fail(400, what + " 过多");
  json out = json::array();
  std::set<std::string> seen;
  for (const auto& l : lines) {
    if (!l.is_object()) fail(400, what + " 格式无效");
    std::string key = l.contains("childSkuId") && l["childSkuId"].is_string() ? trim(l["childSkuId"].get<std::string>()) : "";
    if (key.empty()) fail(400, what + " 缺少 childSkuId");
    // childSkuId may hold a product id or a SKU code; it is resolved and stored as the id together
    // with the product's current code.
    auto child = material_by_id_or_sku(app, s.conn, s.ent, key);
    if (!child) fail(400, what + " 的产品不存在: " + key);
    std::string child_id = (*child)["id"];
    if (child_id == self_id) fail(400, what + " 不能包含产品自身");
    // Repeats are detected after resolving, so a product's id in one line and its code in another
    // count as the same product.
    if (!seen.insert(child_id).second) fail(400, what + " 中产品重复: " + child->value("skuCode", ""));
    // quantity defaults to 1 when absent; an empty result from non_negative_number is refused like
    // zero.
    auto qty = non_negative_number(l.value("quantity", json(1)), "数量");
    if (!qty) fail(qty.error().status, qty.error().message);
    if (!qty.value() || *qty.value() <= 0) fail(400, what + " 的数量必须大于 0");
    json line = {{"childSkuId", child_id}, {"childSkuCode", child->value("skuCode", "")}, {"quantity", *qty.value()}};
    if (with_waste) {
      auto waste = non_negative_number(l.value("wastePct", json()), "损耗率");
      if (!waste) fail(waste.error().status, waste.error().message);
      // wastePct is read only for consumables; an absent value is stored as 0.
      line["wastePct"] = waste.value().value_or(0.0);
    }
    // A client id is kept unless it is missing, not a string or starts with "tmp-", in which case
    // the child's id is used: childSkuId "QA-01" with id "tmp-3" stores the resolved product's id
    // as the line id.
    line["id"] = l.contains("id") && l["id"].is_string() && l["id"].get<std::string>().rfind("tmp-", 0) != 0
                     ? l["id"].get<std::string>()
                     : child_id;
    out.push_back(std::move(line));
  }
  return out;
}

// From a body the usual list query is read first; from query parameters q starts empty and the
// caller copies paging and search itself.
engine::ListQuery material_query(const json& src, bool from_body) {
  engine::ListQuery q;
  if (from_body) q = engine::list_query_from_body(src);
  // Client filters on active and skuKey are dropped, so only the status and skuCodes handling
  // below set them.
  q.filters.erase("active");
  q.filters.erase("skuKey");
  std::string status = "active";
  if (src.contains("status") && src["status"].is_string() && !src["status"].get<std::string>().empty())
    status = src["status"].get<std::string>();
  auto yes = [](const json& v) { return (v.is_boolean() && v.get<bool>()) || v == "true" || v == "1" || v == 1; };
  // A truthy includeDeleted (true, "true", "1" or 1) wins over status and lists only deleted
  // products.
  if (src.contains("includeDeleted") && yes(src["includeDeleted"])) status = "deleted";
  q.filters.erase("status");
  q.filters.erase("includeDeleted");
  // "all" sets no active filter; any value other than active, deleted or all is a 400.
  if (status == "active") q.filters["active"] = true;
  else if (status == "deleted") q.filters["active"] = false;
  else if (status != "all") fail(400, "status 应为 active、deleted 或 all");

  if (src.contains("skuCodes")) {
    const json& v = src["skuCodes"];
    std::vector<std::string> codes;
    if (v.is_string()) codes = split_sku_codes(v.get<std::string>());
    else if (v.is_array())
      for (const auto& c : v) {
        if (!c.is_string()) fail(400, "skuCodes 应为文本数组");
        for (auto& part : split_sku_codes(c.get<std::string>())) codes.push_back(std::move(part));
      }
    else if (!v.is_null()) fail(400, "skuCodes 应为文本或文本数组");
    q.filters.erase("skuCodes");
    // The limit counts codes after splitting, so a single string holding 201 codes is refused too.
    if (codes.size() > 200) fail(400, "本地 SKU 一次最多 200 个");
    if (!codes.empty()) {
      json keys = json::array();
      // Codes are matched by their case-folded key, so "qa-01" in the SKU box finds QA-01.
      for (const auto& c : codes) keys.push_back(sku_key(c));
      q.filters["skuKey"] = keys;
    }
  }
  return q;
}

// A SKU code is unique within the enterprise whatever its letter case: QA-01 and qa-01 would be
// one product to the SKU box and to every person reading a list.
void refuse_taken_sku(Scope& s, const std::string& code, const std::string& self_id) {
  // Looks for any other product with the same case-folded key; self_id keeps the product being
  // saved out of the match.
  auto st = s.conn.prepare("SELECT f_skuCode FROM r_material WHERE ent = ? AND f_skuKey = ? AND id <> ? LIMIT 1");
  st.bind_all(s.ent, sku_key(code), self_id);
  if (!st.step()) return;
  std::string existing = st.get_text(0);
  // An identical code and a case-only difference get different messages: saving "qa-01" beside
  // "QA-01" gives the second.
  if (existing == code) fail(409, "SKU「" + code + "」已存在，同一企业内 SKU 不能重复");
  fail(409, "SKU「" + code + "」与已有产品「" + existing + "」只差大小写，同一企业内 SKU 不能重复");
}

// A product already deleted keeps its first deletedAt; the caller saves the document.
void soft_delete(Scope& s, json& doc) {
  if (doc.contains("deletedAt")) return;
  doc["deletedAt"] = format_iso_utc(s.now);
  doc["active"] = false;
}

}  // namespace

void register_products(App& app) {
  using namespace engine;
  // The handlers below capture this pointer rather than the reference.
  App* a = &app;
  ResourceDef d("material", "/supply/material", "产品");
  d.scope_area("material")
      .verb_needs("deleteData", "write", "删除产品")
      .verb_needs("recoverData", "write", "恢复产品")
      .field("skuCode", FieldType::kText, kRequired | kUnique | kSort).alias("sku")
      .field("skuName", FieldType::kText, kSort).alias("productName")
      .field("sellerSku", FieldType::kText).alias("asin")
      .field("upc", FieldType::kText)
      .field("brand", FieldType::kText, kFilter).max_length(200)
      .field("specification")
      .field("materialKind", FieldType::kText, kFilter).one_of({"single", "assembly", "semi_finished", "package"})
      .default_value("single")
      .field("categoryId", FieldType::kText, kFilter).refers_to("material-category")
      .field("pkgQty", FieldType::kInteger)
      .field("purchaseUrl")
      .field("remark", FieldType::kText)
      .field("isSmallLight", FieldType::kBoolean, kFilter).default_value(false)
      .field("costPrice", FieldType::kMoney)
      .field("assemblyTimeMinutes", FieldType::kNumber)
      .field("itemDim", FieldType::kJson)
      .field("packageDim", FieldType::kJson)
      .field("cartonDim", FieldType::kJson)
      .field("boxType").max_length(64)
      .field("perBoxQty", FieldType::kInteger)
      .field("boxLength", FieldType::kNumber)
      .field("boxWidth", FieldType::kNumber)
      .field("boxHeight", FieldType::kNumber)
      .field("boxWeight", FieldType::kNumber)
      .field("tagIds", FieldType::kJson, kReadOnly)
      .field("consumables", FieldType::kJson, kReadOnly)
      .field("children", FieldType::kJson, kReadOnly)
      .field("deletedAt", FieldType::kTimestamp, kReadOnly)
      // Kept by the server so that the active/deleted views and the SKU box filter on an index.
      .field("active", FieldType::kBoolean, kReadOnly | kFilter).default_value(true)
      .field("skuKey", FieldType::kText, kReadOnly | kFilter)
      // The searched texts in one column: a search over 100 000 products reads one value a row.
      .field("searchText", FieldType::kText, kReadOnly | kSearch)
      .lines_refer_to("consumables", "childSkuId", "material")
      .lines_refer_to("children", "childSkuId", "material")
      .legacy_get("deleteData")
      .legacy_get("recoverData")
      .before_save([a](Scope& s, json& doc, const json* before) {
        // Trimming runs first, so the SKU check, the aliases and searchText all see trimmed
        // values.
        for (const char* k : kTrimmedTexts) {
          auto it = doc.find(k);
          if (it == doc.end() || !it->is_string()) continue;
          std::string t = trim(it->get<std::string>());
          if (t.empty()) doc.erase(k);
          else *it = t;
        }
        if (doc.contains("skuCode")) {
          const std::string& code = doc["skuCode"].get_ref<const std::string&>();
          // Checked when the code is new or changes, so products stored twice under one code
          // by earlier versions can still be edited (and one of them renamed).
          if (!before || sku_key(before->value("skuCode", "")) != sku_key(code)) refuse_taken_sku(s, code, doc.value("id", ""));
          // sku and skuKey are derived from skuCode on every save, so they always follow it.
          doc["sku"] = code;
          doc["skuKey"] = sku_key(code);
        }
        // productName and asin mirror skuName and sellerSku and are removed when their source is
        // absent.
        for (auto [from, to] : {std::pair{"skuName", "productName"}, std::pair{"sellerSku", "asin"}}) {
          if (doc.contains(from)) doc[to] = doc[from];
          else doc.erase(to);
        }
        // active is recomputed from deletedAt on every save, so the flag follows deletedAt
        // whatever the caller set.
        doc["active"] = !doc.contains("deletedAt");
        doc["searchText"] = search_text(doc);
        for (auto [key, carton] : {std::pair{"itemDim", false}, std::pair{"packageDim", false}, std::pair{"cartonDim", true}}) {
          if (!doc.contains(key)) continue;
          auto dims = read_dimensions(doc[key], carton);
          if (!dims) fail(dims.error().status, dims.error().message);
          if (dims.value().empty()) doc.erase(key);
          else doc[key] = dims.value();
        }
        // perBoxQty below 1 is a 400; the other listed numbers may be zero but not negative.
        if (doc.contains("perBoxQty") && doc["perBoxQty"].get<int64_t>() < 1) fail(400, "每箱数量必须大于 0");
        for (const char* k : {"pkgQty", "assemblyTimeMinutes", "costPrice", "boxLength", "boxWidth", "boxHeight", "boxWeight"})
          if (doc.contains(k) && doc[k].is_number() && doc[k].get<double>() < 0) fail(400, std::string(k) + " 不能为负数");
        // The cost is the price of the product's supplier line when it has one: a cost typed
        // on the product moves that line's price, so both always agree.
        if (before && doc.contains("costPrice") && doc["costPrice"] != before->value("costPrice", json())) {
          // Only edits push the price, since a new product has no before, and an unchanged
          // costPrice pushes nothing; the supplier line is saved through the engine in the same
          // scope, so its own save rules run too.
          if (auto rel = price_relation(*a, s.conn, s.ent, doc["id"].get<std::string>())) {
            (*rel)["unitPrice"] = doc["costPrice"];
            a->engine().save(s, a->engine().def("supplier-sku"), *rel);
          }
        }
      })
      .action("deleteData", [](Scope& s, json& doc, const json&) {
        soft_delete(s, doc);
        return json();
      })
      .action("recoverData", [](Scope& s, json& doc, const json& body) {
        // An optional sku in the body renames the product while it is recovered; a blank or
        // unchanged one keeps skuCode.
        std::string sku = body.is_object() && body.contains("sku") && body["sku"].is_string() ? trim(body["sku"].get<std::string>()) : "";
        if (!sku.empty() && sku != doc.value("skuCode", "")) {
          // Counted in UTF-8 characters, at most 64.
          if (utf8_length(sku) > 64) fail(400, "字段 sku 过长（最多 64 个字符）");
          // The collision check runs only when the case-folded key changes, as in before_save.
          if (sku_key(sku) != sku_key(doc.value("skuCode", ""))) refuse_taken_sku(s, sku, doc["id"].get<std::string>());
          doc["skuCode"] = sku;
          doc["sku"] = sku;
          doc["skuKey"] = sku_key(sku);
        }
        doc.erase("deletedAt");
        doc["active"] = true;
        return json();
      });

  d.route("POST", "/list", "read", [a](Ctx& ctx) {
    const json& body = ctx.object_body();
    // Filters, status and skuCodes all come from the body; the reply carries the rows and the
    // total.
    auto q = material_query(body, true);
    auto& e = a->engine();
    auto res = e.list(ctx.conn(), e.def("material"), ctx.ent(), q);
    return Response::raw_json(engine::rows_reply(res.docs, res.total));
  });
  // The pickers: active products as a plain array.
  d.route("GET", "/list", "read", [a](Ctx& ctx) {
    json src = json::object();
    // Query values are copied as JSON strings, so includeDeleted=1 arrives as "1", which
    // material_query accepts.
    for (const auto& [k, v] : ctx.req.query) src[k] = v;
    auto q = material_query(src, false);
    engine::ListQuery base = engine::list_query_from_params(ctx.req);
    q.page = base.page;
    q.page_size = base.page_size;
    q.search = base.search;
    // Only these three filters pass through from the query string.
    for (const char* k : {"brand", "materialKind", "categoryId"})
      if (src.contains(k)) q.filters[k] = src[k];
    auto& e = a->engine();
    auto res = e.list(ctx.conn(), e.def("material"), ctx.ent(), q);
    // array_reply gives the page's documents without a total.
    return Response::raw_json(engine::array_reply(res.docs));
  });

  d.route("GET", "/getSerialNumber", {"write", "生成 SKU 编号"}, [](Ctx& ctx) {
    Scope s = engine::write_scope(ctx);
    // The date is UTC and its first two characters are dropped.
    std::string day = format_compact_date_utc(s.now).substr(2);
    // next_serial gives the next number of a counter kept per day; a serial already used as a
    // skuCode is skipped and the next number tried, up to 10000 times before a 500.
    for (int attempt = 0; attempt < 10000; ++attempt) {
      std::string n = std::to_string(engine::Engine::next_serial(s.conn, s.ent, "material-sku:" + day));
      // Padded to at least four digits: 7 gives "0007" and 12345 stays as is.
      if (n.size() < 4) n.insert(0, 4 - n.size(), '0');
      std::string serial = "SKU-" + day + "-" + n;
      auto st = s.conn.prepare("SELECT 1 FROM r_material WHERE ent = ? AND f_skuCode = ?");
      st.bind_all(s.ent, serial);
      if (!st.step()) return Response::json_body({{"serial", serial}});
    }
    fail(500, "SKU 编号生成失败");
  });

  d.route("POST", "/getTagsIdsListByMsku", "read", [a](Ctx& ctx) {
    const json& body = ctx.body();
    // The body may be the array itself or an object holding it under skus.
    const json* codes = body.is_array() ? &body : (body.is_object() && body.contains("skus") ? &body["skus"] : nullptr);
    if (!codes || !codes->is_array()) fail(400, "请求体应为 SKU 数组");
    if (codes->size() > 1000) fail(400, "一次最多 1000 个 SKU");
    json out = json::object();
    const auto& md = a->engine().def("material");
    for (const auto& c : *codes) {
      if (!c.is_string()) fail(400, "请求体应为 SKU 数组");
      // Matches skuCode exactly, with no case folding; an unknown code maps to an empty string,
      // otherwise the first match's tag ids are joined with commas.
      auto docs = docs_where(ctx.conn(), md, ctx.ent(), "skuCode", c.get<std::string>());
      std::string joined;
      if (!docs.empty() && docs.front().contains("tagIds"))
        for (const auto& t : docs.front()["tagIds"]) joined += (joined.empty() ? "" : ",") + t.get<std::string>();
      out[c.get<std::string>()] = joined;
    }
    return Response::json_body(out);
  });

  d.route("GET", "/saveMaterialTags", {"write", "设置产品标签"}, [a](Ctx& ctx) {
    std::string mid = ctx.req.query_value("mid").value_or("");
    if (mid.empty()) fail(400, "缺少必填参数: mid");
    Scope s = engine::write_scope(ctx);
    auto& e = a->engine();
    json doc = load_or_404(*a, s.conn, "material", s.ent, mid);
    const auto& tags = e.def("material-tag");
    json ids = json::array();
    std::set<std::string> seen;
    // ids is comma-separated; blank and repeated entries are skipped, so "t1,,t1" sets one tag.
    for (const auto& raw : split(ctx.req.query_value("ids").value_or(""), ',')) {
      std::string id = trim(raw);
      if (id.empty() || !seen.insert(id).second) continue;
      auto tag = e.load(s.conn, tags, s.ent, id);
      if (!tag) fail(400, "标签不存在: " + id);
      // Only leaf tags of level 1 or more can be attached: a tag below level 1 or with any child
      // tag counts as a group.
      if (tag->value("level", 0) < 1 || !docs_where(s.conn, tags, s.ent, "parentId", id).empty())
        fail(400, "标签分组不能直接贴到产品上: " + tag->value("tagName", id));
      ids.push_back(id);
    }
    // Counted after repeats are removed; an empty list removes tagIds altogether.
    if (ids.size() > 100) fail(400, "一个产品最多 100 个标签");
    if (ids.empty()) doc.erase("tagIds");
    else doc["tagIds"] = ids;
    e.save(s, e.def("material"), doc);
    return Response::json_body({{"tags", tag_list(*a, s.conn, s.ent, ids)}});
  });

  d.route("POST", "/batchUpdateCons", {"write", "批量设置辅料"}, [a](Ctx& ctx) {
    const json& body = ctx.object_body();
    if (!body.contains("skuIds") || !body["skuIds"].is_array() || body["skuIds"].empty()) fail(400, "缺少必填字段: skuIds");
    if (body["skuIds"].size() > 1000) fail(400, "一次最多处理 1000 个产品");
    Scope s = engine::write_scope(ctx);
    auto& e = a->engine();
    std::vector<json> docs;
    for (const auto& id : body["skuIds"]) {
      if (!id.is_string()) fail(400, "skuIds 应为文本数组");
      // All products are loaded before any is changed, so an unknown id fails with 404 before the
      // first save.
      docs.push_back(load_or_404(*a, s.conn, "material", s.ent, id.get<std::string>()));
    }
    int64_t n = 0;
    for (auto& doc : docs) {
      // The same consumables are parsed for each product with that product as self, so a list
      // naming one of the targeted products fails on that product; an absent consumables clears
      // them all.
      json lines = read_lines(*a, s, body.value("consumables", json::array()), doc["id"], true, "辅料");
      if (lines.empty()) doc.erase("consumables");
      else doc["consumables"] = lines;
      e.save(s, e.def("material"), doc);
      ++n;
    }
    return Response::json_body({{"updated", n}});
  });

  d.route("POST", "/batchClearCons", {"write", "批量清除辅料"}, [a](Ctx& ctx) {
    const json& body = ctx.body();
    // Accepts an id array or an object holding it under ids; products are loaded and saved one at
    // a time, so a missing id fails with 404 after earlier products were saved in this scope.
    const json* ids = body.is_array() ? &body : (body.is_object() && body.contains("ids") ? &body["ids"] : nullptr);
    if (!ids || !ids->is_array()) fail(400, "请求体应为产品 id 数组");
    if (ids->size() > 1000) fail(400, "一次最多处理 1000 个产品");
    Scope s = engine::write_scope(ctx);
    auto& e = a->engine();
    int64_t n = 0;
    for (const auto& id : *ids) {
      if (!id.is_string()) fail(400, "请求体应为产品 id 数组");
      json doc = load_or_404(*a, s.conn, "material", s.ent, id.get<std::string>());
      doc.erase("consumables");
      e.save(s, e.def("material"), doc);
      ++n;
    }
    return Response::json_body({{"updated", n}});
  });

  d.route("POST", "/copyDimsForProduct", {"write", "复制产品尺寸"}, [a](Ctx& ctx) {
    const json& body = ctx.body();
    if (!body.is_array()) fail(400, "请求体应为数组");
    Scope s = engine::write_scope(ctx);
    auto& e = a->engine();
    int64_t n = 0;
    for (const auto& item : body) {
      if (!item.is_object() || !item.contains("skuId") || !item["skuId"].is_string()) fail(400, "缺少必填字段: skuId");
      json doc = load_or_404(*a, s.conn, "material", s.ent, item["skuId"].get<std::string>());
      // The item's own fields are read as the item dimensions, and an empty result removes
      // itemDim; packageDim and cartonDim change only when the item names them.
      auto dims = read_dimensions(item, false);
      if (!dims) fail(dims.error().status, dims.error().message);
      if (dims.value().empty()) doc.erase("itemDim");
      else doc["itemDim"] = dims.value();
      for (auto [key, carton] : {std::pair{"packageDim", false}, std::pair{"cartonDim", true}}) {
        if (!item.contains(key)) continue;
        auto other = read_dimensions(item[key], carton);
        if (!other) fail(other.error().status, other.error().message);
        if (other.value().empty()) doc.erase(key);
        else doc[key] = other.value();
      }
      e.save(s, e.def("material"), doc);
      ++n;
    }
    return Response::json_body({{"updated", n}});
  });

  d.route("GET", "/getMaterialInfo", "read", [a](Ctx& ctx) {
    std::string id = ctx.req.query_value("id").value_or("");
    if (id.empty()) fail(400, "缺少必填参数: id");
    auto& conn = ctx.conn();
    auto& e = a->engine();
    const std::string& ent = ctx.ent();
    json m = load_or_404(*a, conn, "material", ent, id);
    json out = {{"material", m}};
    json assembly = json::array();
    // The assembly template is stored under the product's own id.
    if (auto t = e.load(conn, e.def("assembly-template"), ent, id))
      for (const auto& l : t->value("lines", json::array())) assembly.push_back(l);
    out["assemblyList"] = assembly;
    out["consumableList"] = m.value("consumables", json::array());
    out["supplierList"] = supplier_lines(*a, conn, ent, id);
    out["itemDim"] = m.value("itemDim", json::object());
    out["packageDim"] = m.value("packageDim", json::object());
    out["cartonDim"] = m.value("cartonDim", json::object());
    out["tagList"] = tag_list(*a, conn, ent, m.value("tagIds", json::array()));
    json steps = json::array();
    if (auto rel = price_relation(*a, conn, ent, id))
      for (const auto& t : rel->value("tiers", json::array()))
        steps.push_back({{"id", t["id"]}, {"minQty", t["minQty"]}, {"maxQty", t.value("maxQty", json())}, {"unitPrice", t["unitPrice"]}});
    out["stepWisePrice"] = steps;
    // customs is always an empty array here.
    out["customs"] = json::array();
    auto decl = docs_where(conn, e.def("customs-declaration"), ent, "skuId", id);
    out["customsDeclaration"] = decl.empty() ? json(nullptr) : decl.front();
    json cycle = nullptr;
    // A stock cycle without a warehouse is the product-wide one; if several exist, the last in seq
    // order wins.
    for (const auto& c : docs_where(conn, e.def("stock-cycle"), ent, "skuId", id))
      if (!c.contains("warehouseId")) cycle = c;
    out["stockCycle"] = cycle;
    json parents = json::array();
    {
      // Finds assembly templates whose lines name this product as a child, one row per such line
      // with its quantity.
      auto st = conn.prepare(
          "SELECT t.id, t.doc ->> '$.parentSkuCode', json_extract(j.value, '$.quantity') FROM r_assembly_template t, "
          "json_each(t.doc, '$.lines') j WHERE t.ent = ? AND json_extract(j.value, '$.childSkuId') = ? ORDER BY t.seq");
      st.bind_all(ent, id);
      while (st.step())
        parents.push_back({{"parentSkuId", st.get_text(0)}, {"parentSkuCode", st.get_text(1)}, {"quantity", st.get_double(2)}});
    }
    out["parentList"] = parents;
    return Response::json_body(out);
  });

  d.route("GET", "/getMaterialInventoryInfo", {"supply:inventory:read", "查看产品库存"}, [a](Ctx& ctx) {
    std::string sku = ctx.req.query_value("sku").value_or("");
    if (trim(sku).empty()) fail(400, "缺少必填参数: sku");
    std::string warehouse = ctx.req.query_value("warehouseId").value_or("");
    auto& conn = ctx.conn();
    const std::string& ent = ctx.ent();
    // Looked up by SKU, with the case-folded fallback of material_by_sku.
    auto m = material_by_sku(*a, conn, ent, sku);
    if (!m) fail(404, "产品不存在: " + sku);
    std::string id = (*m)["id"];
    json suppliers = json::array();
    for (const auto& l : supplier_lines(*a, conn, ent, id))
      suppliers.push_back({{"supplierId", l["supplierId"]}, {"supplierName", l["supplierName"]}, {"shortName", l["supplierName"]},
                           {"deliveryCycle", l["deliveryCycleDays"]}, {"leadTimeDays", l["deliveryCycleDays"]},
                           {"isDefault", l["isDefault"]}, {"unitPrice", l["unitPrice"]}});
    json stock = json::array();
    for (const auto& line : store::ledger::lines_of_sku(conn, ent, id)) {
      // When warehouseId is given, only that warehouse's lines are kept.
      if (!warehouse.empty() && line.warehouse_id != warehouse) continue;
      auto wh = a->engine().load(conn, a->engine().def("warehouse"), ent, line.warehouse_id);
      std::string type = wh ? wh->value("warehouseType", "") : "";
      // quantity is the sum of the four ledger buckets; available is the first bucket and reserved
      // the second.
      int64_t on_hand = line.q[0] + line.q[1] + line.q[2] + line.q[3];
      stock.push_back({{"warehouseId", line.warehouse_id}, {"warehouseName", wh ? wh->value("name", "") : ""},
                       {"quantity", on_hand}, {"availableQuantity", line.q[0]}, {"reservedQuantity", line.q[1]},
                       {"warehouseType", type}, {"ftype", type == "overseas" ? "oversea_usable" : "local_usable"}});
    }
    return Response::json_body({{"itemDim", m->value("itemDim", json::object())},
                                {"supplierList", suppliers},
                                {"inventoryList", stock}});
  });

  // Everything above is declared on d before it moves into the engine; the package routes below
  // are added to the router directly.
  app.engine().add(std::move(d));

  // Carton products are products of kind `package` with a box specification and child lines.
  auto package_view = [a](store::Connection& conn, const std::string& ent, const json& m) {
    // Each child's code is looked up afresh; a child no longer found keeps the code stored on its
    // line.
    json children = json::array();
    for (const auto& c : m.value("children", json::array())) {
      json line = c;
      if (auto child = a->engine().load(conn, a->engine().def("material"), ent, c.value("childSkuId", "")))
        line["childSkuCode"] = child->value("skuCode", "");
      children.push_back(std::move(line));
    }
    json spec = json::object();
    for (const char* k : {"boxType", "perBoxQty", "boxLength", "boxWidth", "boxHeight", "boxWeight"})
      spec[k] = m.value(k, json());
    // A package without perBoxQty is shown as holding 1 per box.
    if (spec["perBoxQty"].is_null()) spec["perBoxQty"] = 1;
    return json{{"material", m}, {"boxSpec", spec}, {"children", children}};
  };
  auto package_body = [](const json& body) {
    json input = json::object();
    // children, materialKind and id are taken out of the body, so an update cannot change a
    // package's kind or id and children only go through store_children.
    for (const auto& [k, v] : body.items())
      if (k != "children" && k != "materialKind" && k != "id") input[k] = v;
    if (input.contains("perBoxQty") && !input["perBoxQty"].is_null()) {
      auto n = non_negative_number(input["perBoxQty"], "每箱数量");
      if (!n) fail(n.error().status, n.error().message);
      // perBoxQty is cut to an integer of at least 1: 2.7 gives 2, 0.5 gives 1, and an empty
      // result gives 1.
      input["perBoxQty"] = n.value() && *n.value() >= 1 ? int64_t(*n.value()) : int64_t(1);
    }
    return input;
  };
  auto store_children = [a](Scope& s, json& doc, const json& body) {
    // Absent children leave the stored lines; an empty or null list removes them. The product is
    // saved a second time after its create or update.
    if (!body.contains("children")) return;
    json lines = read_lines(*a, s, body["children"], doc["id"], false, "子产品");
    if (lines.empty()) doc.erase("children");
    else doc["children"] = lines;
    a->engine().save(s, a->engine().def("material"), doc);
  };
  auto load_package = [a](store::Connection& conn, const std::string& ent, const std::string& id) {
    json m = load_or_404(*a, conn, "material", ent, id);
    // A product of any other kind is reported as a missing package.
    if (m.value("materialKind", "") != "package") fail(404, "箱子产品不存在");
    return m;
  };
  app.router().add("POST", "/supply/package/list", http::Access::kUser, {perm::scope("material", "read"), "查看箱子产品"}, [a](Ctx& ctx) {
    const json& body = ctx.object_body();
    auto q = material_query(body, true);
    // searchType is dropped from the filters and the kind filter is forced to package.
    q.filters.erase("searchType");
    q.filters["materialKind"] = "package";
    auto& e = a->engine();
    auto res = e.list(ctx.conn(), e.def("material"), ctx.ent(), q);
    std::vector<std::string> rows;
    for (const auto& text : res.docs) {
      json m = json::parse(text);
      // Each row is cut down to list columns, with perBoxQty defaulting to 1 and childCount the
      // number of child lines.
      rows.push_back(json{{"id", m["id"]}, {"skuCode", m["skuCode"]}, {"sku", m["skuCode"]}, {"skuName", m.value("skuName", json())},
                          {"boxType", m.value("boxType", json())}, {"perBoxQty", m.value("perBoxQty", json(1))},
                          {"childCount", m.value("children", json::array()).size()}, {"createdAt", m["createdAt"]}}
                         .dump());
    }
    return Response::raw_json(engine::rows_reply(rows, res.total));
  });
  app.router().add("POST", "/supply/package", http::Access::kUser, {perm::scope("material", "write"), "新建箱子产品"}, [a, package_body, store_children, package_view](Ctx& ctx) {
    const json& body = ctx.object_body();
    Scope s = engine::write_scope(ctx);
    json input = package_body(body);
    input["materialKind"] = "package";
    // A new package without perBoxQty gets 1.
    if (!input.contains("perBoxQty")) input["perBoxQty"] = 1;
    json doc = a->engine().create(s, a->engine().def("material"), input);
    store_children(s, doc, body);
    return Response::json_body(package_view(s.conn, s.ent, doc), 201);
  });
  app.router().add("GET", "/supply/package/:id", http::Access::kUser, {perm::scope("material", "read"), "查看箱子产品"}, [load_package, package_view](Ctx& ctx) {
    return Response::json_body(package_view(ctx.conn(), ctx.ent(), load_package(ctx.conn(), ctx.ent(), ctx.param("id"))));
  });
  auto package_update = [a, load_package, package_body, store_children, package_view](Ctx& ctx) {
    const json& body = ctx.object_body();
    Scope s = engine::write_scope(ctx);
    // Checked first so that a non-package id is a 404 rather than an update of another kind of
    // product.
    load_package(s.conn, s.ent, ctx.param("id"));
    json doc = a->engine().update(s, a->engine().def("material"), ctx.param("id"), package_body(body));
    store_children(s, doc, body);
    return Response::json_body(package_view(s.conn, s.ent, doc));
  };
  app.router().add("PATCH", "/supply/package/:id", http::Access::kUser, {perm::scope("material", "write"), "修改箱子产品"}, package_update);
  // PUT runs the same handler as PATCH.
  app.router().add("PUT", "/supply/package/:id", http::Access::kUser, {perm::scope("material", "write"), "修改箱子产品"}, package_update);
  app.router().add("DELETE", "/supply/package/:id", http::Access::kUser, {perm::scope("material", "write"), "删除箱子产品"}, [a, load_package](Ctx& ctx) {
    Scope s = engine::write_scope(ctx);
    json doc = load_package(s.conn, s.ent, ctx.param("id"));
    // Packages are soft-deleted like other products; the row stays and is saved with deletedAt
    // set.
    soft_delete(s, doc);
    a->engine().save(s, a->engine().def("material"), doc);
    return Response::no_content();
  });
}

json add_consumable_line(App& app, engine::Scope& s, const std::string& parent, const json& line) {
  // The new line is appended and the whole list read again, so it is resolved to an id and code
  // and refused if its product is already a consumable of this parent.
  json doc = load_or_404(app, s.conn, "material", s.ent, parent);
  json all = doc.value("consumables", json::array());
  all.push_back(line);
  doc["consumables"] = read_lines(app, s, all, parent, true, "辅料");
  app.engine().save(s, app.engine().def("material"), doc);
  return doc;
}

}  // namespace corvex::catalogue

namespace corvex::resources {

// Products first, then prices, dictionaries and spreadsheets.
void register_catalogue(App& app) {
  catalogue::register_products(app);
  catalogue::register_prices(app);
  catalogue::register_dictionaries(app);
  catalogue::register_sheets(app);
}

}  // namespace corvex::resources
