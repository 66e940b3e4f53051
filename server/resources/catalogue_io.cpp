// The product spreadsheets: the import template, the all-or-nothing import of .xlsx/.xls
// uploads, the list export and the records export (the template's layout, so it imports back).
#include "auth/permissions.hpp"
#include "common/clock.hpp"
#include "common/text.hpp"
#include "http/app.hpp"
#include "resources/catalogue.hpp"
#include "resources/catalogue_rules.hpp"
#include "resources/downloads.hpp"
#include "resources/sheet_io.hpp"
#include "xlsx/xlsx.hpp"

namespace corvex::catalogue {

using engine::Scope;
using http::Ctx;
using http::fail;
using http::Response;

namespace {

// Upper bound on data rows handed to sheets::read_upload for one import file.
constexpr size_t kMaxImportRows = 20000;

// Maps each material-category id to its name, or to an empty string when a category has no name,
// so the exports can print a category name where a product stores only categoryId.
std::map<std::string, std::string> category_names(App& app, store::Connection& conn, const std::string& ent) {
  std::map<std::string, std::string> out;
  for (const auto& c : all_docs(conn, app.engine().def("material-category"), ent)) out[c["id"]] = c.value("name", "");
  return out;
}

// Returns null for an absent key instead of value()'s default, so a missing field becomes an empty
// cell rather than 0 or an empty string.
json cell(const json& doc, const char* key) { return doc.contains(key) ? doc[key] : json(); }

// One product in the import template's columns (plus its status).
std::vector<json> record_row(const json& m, const std::map<std::string, std::string>& categories) {
  std::vector<json> row;
  json dims = m.value("itemDim", json::object());
  // Cells follow import_columns() order so the records export can be read back by the importer.
  // Length, width, height and weight are read from the product's itemDim object, not from the top
  // level. An unknown categoryId leaves the category cell empty.
  for (const auto& c : import_columns()) {
    const std::string& f = c.field;
    if (f == "sku") row.push_back(m.value("skuCode", ""));
    else if (f == "productName") row.push_back(cell(m, "skuName"));
    else if (f == "asin") row.push_back(cell(m, "sellerSku"));
    else if (f == "materialKind") row.push_back(kind_label(m.value("materialKind", "single")));
    else if (f == "category") {
      auto it = categories.find(m.value("categoryId", ""));
      row.push_back(it == categories.end() ? json() : json(it->second));
    } else if (f == "lengthCm" || f == "widthCm" || f == "heightCm" || f == "weightKg") row.push_back(cell(dims, f.c_str()));
    else row.push_back(cell(m, f.c_str()));
  }
  // The extra last column is the status label: the deleted label when deletedAt is present,
  // otherwise the active label. record_headers appends the matching title.
  row.push_back(m.contains("deletedAt") ? "已删除" : "活跃");
  return row;
}

// Keeps the same order as record_row: the import column titles, then the status title.
std::vector<std::string> record_headers() {
  std::vector<std::string> h;
  for (const auto& c : import_columns()) h.push_back(c.title);
  h.push_back("状态");
  return h;
}

// A status of "active" keeps live products, "deleted" keeps only deleted ones, and any other value
// keeps both. Brand and kind filter only when non-empty, and they must match exactly.
bool matches(const json& m, const std::string& search, const std::string& brand, const std::string& kind, const std::string& status) {
  bool deleted = m.contains("deletedAt");
  if ((status == "active" && deleted) || (status == "deleted" && !deleted)) return false;
  if (!brand.empty() && m.value("brand", "") != brand) return false;
  if (!kind.empty() && m.value("materialKind", "") != kind) return false;
  // The rows the list shows for the same search: its searched texts, letter case aside.
  return search.empty() || ascii_lower(search_text(m)).find(ascii_lower(search)) != std::string::npos;
}

}  // namespace

void register_sheets(App& app) {
  App* a = &app;
  auto& router = app.router();

  // Template headers come from import_columns(), with the sku column titled as required. Purchase
  // URL and product name get width 28 and every other column gets 14. A second sheet gives the
  // rules for filling in each column.
  router.add("GET", "/supply/material/import-template", http::Access::kUser, {perm::scope("material", "write"), "下载产品导入模板"}, [](Ctx&) {
    xlsx::SheetData data{"产品", {}, {}, {}};
    for (const auto& c : import_columns()) {
      data.headers.push_back(c.field == "sku" ? "SKU*" : c.title);
      data.column_widths.push_back(c.field == "purchaseUrl" || c.field == "productName" ? 28 : 14);
    }
    xlsx::SheetData help{"说明", {"列", "说明"}, {}, {24, 70}};
    help.rows = {{"SKU*", "必填，企业内唯一；与已有产品或本文件其他行重复的行会被拒绝"},
                 {"物料类型", "主品、组合品、辅料 或 箱子产品（也可填 single / assembly / semi_finished / package），留空为主品"},
                 {"类目", "已有类目的名称或编码"},
                 {"小而轻", "是 / 否"},
                 {"装箱数量", "正整数"},
                 {"采购成本、长宽高、重", "不小于 0 的数字"},
                 {"导入规则", "任何一行有错时整个文件都不导入，并列出每个被拒绝的行及原因"}};
    return sheets::xlsx_reply(xlsx::write_workbook({data, help}), "material-import-template.xlsx");
  });

  router.add("POST", "/supply/material/uploadBaseInfoFile", http::Access::kUser, {perm::scope("material", "write"), "导入产品"}, [a](Ctx& ctx) {
    // header_at is the grid index of the header row, and data rows start just after it.
    auto upload = sheets::read_upload(ctx, kMaxImportRows);
    auto& rows = upload.grid.rows;
    size_t header_at = upload.header_at;
    // map_header gives, for each import column, the grid column index, or a negative value when
    // that header is absent. A header it rejects ends the request with its status.
    auto columns = map_header(rows[header_at]);
    if (!columns) fail(columns.error().status, columns.error().message);

    Scope s = engine::write_scope(ctx);
    auto& e = a->engine();
    // Category names and category codes share one key space. emplace keeps the first id stored for
    // a key, so a later category with the same name or code does not replace it.
    std::map<std::string, std::string> category_by_key;
    for (const auto& c : all_docs(s.conn, e.def("material-category"), s.ent)) {
      category_by_key.emplace(c.value("name", ""), c["id"]);
      if (c.contains("categoryCode")) category_by_key.emplace(c["categoryCode"].get<std::string>(), c["id"]);
    }
    auto category_of = [&](const std::string& key) -> std::optional<std::string> {
      auto it = category_by_key.find(key);
      if (it == category_by_key.end()) return std::nullopt;
      return it->second;
    };
    int64_t inserted = 0;
    json refused = json::array();
    json created = json::array();
    for (size_t r = header_at + 1; r < rows.size(); ++r) {
      if (rows[r].empty()) continue;
      // The SKU shown in refusal reports is read, trimmed, from mapping slot 0. A negative slot,
      // or a row shorter than that column, gives an empty SKU.
      std::string sku = columns.value()[0] >= 0 && size_t(columns.value()[0]) < rows[r].size() ? trim(rows[r][size_t(columns.value()[0])]) : "";
      auto body = row_to_product(columns.value(), rows[r], category_of);
      if (!body) {
        // r + 1 turns the zero-based grid index into the spreadsheet row number. With the header
        // at index 0, the first data row is reported as row 2.
        refused.push_back({{"row", r + 1}, {"sku", sku}, {"reason", body.error().message}});
        continue;
      }
      // Each row on its own savepoint so every bad row is found; any refusal undoes them all below.
      s.conn.prepare("SAVEPOINT import_row").run();
      try {
        json doc = e.create(s, e.def("material"), body.value());
        s.conn.prepare("RELEASE import_row").run();
        ++inserted;
        // inserted counts every created product, while the reply lists at most 100 of them.
        if (created.size() < 100) created.push_back({{"id", doc["id"]}, {"sku", doc["skuCode"]}});
      } catch (const http::HttpError& err) {
        s.conn.prepare("ROLLBACK TO import_row").run();
        s.conn.prepare("RELEASE import_row").run();
        refused.push_back({{"row", r + 1}, {"sku", sku}, {"reason", err.what()}});
      } catch (const store::DbError& err) {
        // Only constraint violations count as a refused row. Any other database error leaves the
        // loop and propagates.
        if (!err.is_constraint()) throw;
        s.conn.prepare("ROLLBACK TO import_row").run();
        s.conn.prepare("RELEASE import_row").run();
        refused.push_back({{"row", r + 1}, {"sku", sku}, {"reason", "与已有产品冲突"}});
      }
    }
    // An upload that has a header but only blank rows creates nothing and refuses nothing, so it
    // is answered as an empty file.
    if (inserted == 0 && refused.empty()) fail(400, "文件中没有数据行");
    if (!refused.empty()) {
      std::string message = "导入未执行：" + std::to_string(refused.size()) + " 行被拒绝，所有行均未导入。";
      size_t shown = 0;
      for (const auto& x : refused) {
        // The message names at most 20 refused rows and ends with an ellipsis after that, but the
        // refused array still carries every row.
        if (++shown > 20) {
          message += "……";
          break;
        }
        message += (shown > 1 ? "；" : "") + std::string("第 ") + std::to_string(x["row"].get<int64_t>()) + " 行" +
                   (x["sku"].get<std::string>().empty() ? "" : "（SKU " + x["sku"].get<std::string>() + "）") + "：" +
                   x["reason"].get<std::string>();
      }
      // A 4xx reply rolls the request's transaction back: nothing of the file stays.
      return Response::json_body({{"message", message}, {"inserted", 0}, {"refused", refused}}, 400);
    }
    return Response::json_body({{"inserted", inserted}, {"refused", refused}, {"products", created}});
  });

  router.add("GET", "/supply/material/export", http::Access::kUser, {perm::scope("material", "read"), "导出产品"}, [a](Ctx& ctx) {
    // Query values are trimmed, and an absent key reads as empty.
    auto q = [&](const char* k) { return trim(ctx.req.query_value(k).value_or("")); };
    // status defaults to active. keyword is used as the search when search is empty.
    std::string status = q("status").empty() ? "active" : q("status");
    std::string search = q("search").empty() ? q("keyword") : q("search");
    auto categories = category_names(*a, ctx.conn(), ctx.ent());
    xlsx::SheetData data{"产品", {"SKU", "产品名称", "ASIN/MSKU", "UPC", "品牌", "规格", "类型", "类目", "装箱数量", "采购成本",
                                   "小而轻", "状态", "创建时间"}, {}, {18, 28, 16, 14, 12, 16, 10, 14, 10, 10, 8, 8, 22}};
    // Rows come highest seq first and include deleted products; matches filters them in memory one
    // stored document at a time.
    auto st = ctx.conn().prepare("SELECT doc FROM r_material WHERE ent = ? ORDER BY seq DESC");
    st.bind(1, ctx.ent());
    while (st.step()) {
      json m = json::parse(st.get_text_view(0));
      if (!matches(m, search, q("brand"), q("materialKind"), status)) continue;
      auto cat = categories.find(m.value("categoryId", ""));
      data.rows.push_back({m.value("skuCode", ""), cell(m, "skuName"), cell(m, "sellerSku"), cell(m, "upc"), cell(m, "brand"),
                           cell(m, "specification"), kind_label(m.value("materialKind", "single")),
                           cat == categories.end() ? json() : json(cat->second), cell(m, "pkgQty"), cell(m, "costPrice"),
                           m.value("isSmallLight", false), m.contains("deletedAt") ? "已删除" : "活跃", cell(m, "createdAt")});
    }
    return sheets::xlsx_reply(xlsx::write_workbook({data}), "material-list.xlsx");
  });

  // Only downtype "material", which is the default, is served. The sheet holds every product of
  // the enterprise, deleted ones included, in ascending seq order and in the import template's
  // layout.
  router.add("POST", "/supply/material/downExcelRecords", http::Access::kUser, {perm::scope("material", "read"), "导出产品"}, [a](Ctx& ctx) {
    const json& body = ctx.object_body();
    std::string type = body.value("downtype", "material");
    if (type != "material") fail(400, "不支持的导出类型: " + type);
    auto categories = category_names(*a, ctx.conn(), ctx.ent());
    xlsx::SheetData data{"产品资料", record_headers(), {}, {}};
    auto st = ctx.conn().prepare("SELECT doc FROM r_material WHERE ent = ? ORDER BY seq");
    st.bind(1, ctx.ent());
    while (st.step()) data.rows.push_back(record_row(json::parse(st.get_text_view(0)), categories));
    return sheets::xlsx_reply(xlsx::write_workbook({data}), "material-records.xlsx");
  });

  // The asynchronous export of the download centre ("SKU 导出") reads the same records.
  app.downloads().register_exporter("material", [a](store::Connection& conn, const std::string& ent, const json&) {
    downloads::Table t;
    t.headers = record_headers();
    auto categories = category_names(*a, conn, ent);
    auto st = conn.prepare("SELECT doc FROM r_material WHERE ent = ? ORDER BY seq");
    st.bind(1, ent);
    while (st.step()) {
      std::vector<std::string> row;
      // Each cell becomes text. Null becomes empty, strings stay as they are, booleans become the
      // yes/no labels, and other values use their JSON text, so 12.5 becomes "12.5".
      for (const auto& v : record_row(json::parse(st.get_text_view(0)), categories))
        row.push_back(v.is_null() ? "" : v.is_string() ? v.get<std::string>() : v.is_boolean() ? (v.get<bool>() ? "是" : "否") : v.dump());
      t.rows.push_back(std::move(row));
    }
    return t;
  });
}

}  // namespace corvex::catalogue
