// Warehouse orders as spreadsheets: the list export (one row per order line, the list's own
// query), the import template of a kind and the import, which turns a filled template into one
// draft order made by the same create call as the screen's — every row or none.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <optional>

#include "common/text.hpp"
#include "http/app.hpp"
#include "resources/catalogue.hpp"
#include "resources/catalogue_rules.hpp"
#include "resources/sheet_io.hpp"
#include "resources/warehouse_orders.hpp"

namespace corvex::resources::warehouse_orders {

using engine::Scope;
using http::Ctx;
using http::fail;
using http::json;
using http::Response;

namespace {

// Turns an unknown kind into a 400 refusal, using prefix_of's null result as the test, and hands
// back the kind unchanged otherwise, so the export, template and import reject a bad kind before
// any other work.
std::string kind_or_400(const std::string& kind) {
  if (!prefix_of(kind)) fail(400, "单据类型须为 in、out、transfer、dispatch 或 exchange");
  return kind;
}

// Maps the five order statuses to their sheet labels and returns null for any other value; the
// export then writes the raw status instead, so a new status shows up as its code rather than as a
// blank cell.
const char* status_label(const std::string& status) {
  static const std::map<std::string, const char*> labels = {
      {"draft", "草稿"}, {"pending", "待审"}, {"approved", "已审"}, {"completed", "已完成"}, {"cancelled", "已取消"}};
  auto it = labels.find(status);
  return it == labels.end() ? nullptr : it->second;
}

// Which optional columns a kind's sheets carry: the price only where goods come in at a cost the
// ledger averages, the direction only where a line may go either way.
bool has_price(const std::string& kind) { return kind == "in"; }
// Only exchange lines carry a direction, so the template, export and import add that column for
// that kind alone.
bool has_direction(const std::string& kind) { return kind == "exchange"; }

// Template columns; the import also accepts the other names (the field names of the create call).
enum Col { kSku, kQuantity, kPrice, kShelf, kDirection, kNotes, kColCount };
// One template column: `title` is the header the template writes, and `other_names` are the
// further headers the import also accepts; all of them are compared through catalogue::header_key.
struct ColumnDef {
  Col col;
  const char* title;
  std::vector<const char*> other_names;
};
// Built once on first use; its order is the left-to-right column order of the template, and
// column_of_kind filters it per kind.
const std::vector<ColumnDef>& columns() {
  static const std::vector<ColumnDef> defs = {
      {kSku, "SKU", {"skuCode"}},
      {kQuantity, "数量", {"quantity"}},
      {kPrice, "单价", {"单位成本", "unitCost"}},
      {kShelf, "货位编码", {"库位编码", "库位", "货位", "shelfCode"}},
      {kDirection, "方向", {"direction"}},
      {kNotes, "备注", {"notes", "remark"}},
  };
  return defs;
}

// Price and direction depend on the kind; every other column belongs to all kinds.
bool column_of_kind(Col c, const std::string& kind) {
  if (c == kPrice) return has_price(kind);
  if (c == kDirection) return has_direction(kind);
  return true;
}

// A cell that holds a number as the file stores it ("12", "3.5", "-1"); anything else stays text,
// which the line check then refuses as not a number.
json number_or_text(const std::string& cell) {
  // from_chars must consume the whole cell (ptr == end), so "12abc" stays text. A parsed "inf" or
  // "nan" is refused by isfinite. A whole value below 9e15 in magnitude becomes an int64, so "12"
  // and "1e3" give 12 and 1000 and "3.0" gives 3. "3.5" stays a double, and a larger whole value
  // stays a double too. An empty cell fails the parse and stays text, but callers only pass
  // non-empty cells.
  double v = 0;
  const char* end = cell.data() + cell.size();
  auto [ptr, ec] = std::from_chars(cell.data(), end, v);
  if (ec == std::errc() && ptr == end && std::isfinite(v)) {
    if (v == std::floor(v) && std::fabs(v) < 9e15) return int64_t(v);
    return v;
  }
  return cell;
}

// The product a row names by code: a catalogue product (letter case aside), else a consumable,
// which the ledger holds like a product.
std::optional<std::string> product_id_of(App& app, Scope& s, const std::string& code) {
  // Catalogue products are tried first. Failing that, consumables are matched on an exact
  // consumableCode, and the first match is used when several share a code; no match gives nullopt,
  // which the import reports as an unknown SKU.
  if (auto m = catalogue::material_by_sku(app, s.conn, s.ent, code)) return (*m)["id"].get<std::string>();
  auto c = catalogue::docs_where(s.conn, app.engine().def("consumable"), s.ent, "consumableCode", code);
  if (!c.empty()) return c.front()["id"].get<std::string>();
  return std::nullopt;
}

// Form fields arrive as parts of the multipart upload. A missing part reads as "", which
// check_head and kind_or_400 then refuse like an empty value.
std::string form_value(Ctx& ctx, const char* name) {
  const http::UploadedFile* part = ctx.req.file(name);
  return part ? trim(part->content) : "";
}

// The request body carries the list's own filters plus `kind`. The export is refused with 400
// before any query when the kind is unknown.
Response export_orders(App& app, Ctx& ctx) {
  json body = ctx.object_body();
  std::string kind = kind_or_400(body.value("kind", ""));
  auto q = engine::list_query_from_body(body);
  // The list's own query: same filters and search, newest first, at most one full page.
  if (!body.contains("pageSize")) q.page_size = 500;
  // Only the first page is exported. A pageSize sent by the caller is kept, and otherwise the page
  // holds 500 orders.
  q.page = 1;
  auto& e = app.engine();
  const auto& def = e.def("warehouse-order");
  auto res = e.list(ctx.conn(), def, ctx.ent(), q);

  // The headers are built in exactly the order the row values are pushed below; a column added to
  // one list must be added at the same place in the other, or every later cell shifts.
  xlsx::SheetData sheet{"单据", {"单号", "仓库"}, {}, {}};
  bool transfer = kind == "transfer";
  if (transfer) sheet.headers.push_back("调入仓库");
  for (const char* h : {"状态", "生效时间", "创建时间", "单据备注", "SKU", "产品名称", "货位编码", "数量"}) sheet.headers.push_back(h);
  if (has_price(kind)) sheet.headers.push_back("单价");
  if (has_direction(kind)) sheet.headers.push_back("方向");
  sheet.headers.push_back("明细备注");
  // Every column is 14 wide except the first, the order number, at 22.
  sheet.column_widths.assign(sheet.headers.size(), 14);
  sheet.column_widths[0] = 22;

  // Presence is checked first because reading a missing key from a const json is not allowed. A
  // missing or null field becomes a null cell.
  auto text = [](const json& doc, const char* key) { return doc.contains(key) && !doc[key].is_null() ? doc[key] : json(); };
  for (const auto& raw : res.docs) {
    // The decorator runs before the names are read, so the rows see the same display fields as the
    // list screen.
    json doc = json::parse(raw);
    if (def.decorator) def.decorator(ctx, doc);
    std::string status = doc.value("status", "");
    const char* label = status_label(status);
    // Each item becomes its own row, with the order's head fields repeated on it; an order with no
    // items produces no rows.
    for (const auto& item : doc.value("items", json::array())) {
      std::vector<json> row = {doc.value("orderNo", ""), text(doc, "warehouseName")};
      if (transfer) row.push_back(text(doc, "targetWarehouseName"));
      row.push_back(label ? json(label) : json(status));
      row.push_back(text(doc, "effectiveAt"));
      row.push_back(text(doc, "createdAt"));
      row.push_back(text(doc, "remark"));
      row.push_back(text(item, "sku"));
      row.push_back(text(item, "skuName"));
      row.push_back(text(item, "shelfCode"));
      row.push_back(text(item, "quantity"));
      if (has_price(kind)) row.push_back(text(item, "unitCost"));
      // An item without a direction counts as outgoing, the same default the import applies to a
      // blank direction cell.
      if (has_direction(kind)) row.push_back(item.value("direction", "out") == "in" ? "入" : "出");
      row.push_back(text(item, "notes"));
      sheet.rows.push_back(std::move(row));
    }
  }
  return sheets::xlsx_reply(xlsx::write_workbook({sheet}), "warehouse-orders-" + kind + ".xlsx");
}

Response template_of(Ctx& ctx) {
  // Unlike the export and import, the kind comes from the query string. It is trimmed before the
  // check.
  std::string kind = kind_or_400(trim(ctx.req.query_value("kind").value_or("")));
  xlsx::SheetData data{"明细", {}, {}, {}};
  for (const auto& c : columns()) {
    if (!column_of_kind(c.col, kind)) continue;
    bool required = c.col == kSku || c.col == kQuantity;
    // The two columns the import cannot do without, SKU and quantity, carry a trailing "*". The
    // header matching at import time goes through catalogue::header_key.
    data.headers.push_back(std::string(c.title) + (required ? "*" : ""));
    data.column_widths.push_back(c.col == kNotes ? 28 : 16);
  }
  xlsx::SheetData help{"说明", {"列", "说明"}, {}, {16, 70}};
  help.rows.push_back({"SKU*", "必填，已有产品的 SKU 编码"});
  help.rows.push_back({"数量*", "必填，不小于 1 的整数"});
  if (has_price(kind)) help.rows.push_back({"单价", "可空，不小于 0 的数字（入库成本）"});
  // For a transfer the shelf code belongs to the source warehouse, matching the shelf lookup the
  // import does against `warehouseId`.
  help.rows.push_back({"货位编码", kind == "transfer" ? "可空，调出仓库的货位编码" : "可空，所选仓库的货位编码"});
  if (has_direction(kind)) help.rows.push_back({"方向", "出 或 入，留空为 出"});
  help.rows.push_back({"备注", "可空"});
  help.rows.push_back({"导入规则", "一个文件生成一张草稿单据，每个数据行为一条明细；任何一行有错时整个文件都不导入"});
  return sheets::xlsx_reply(xlsx::write_workbook({data, help}), "warehouse-order-" + kind + "-template.xlsx");
}

Response import_order(App& app, Ctx& ctx) {
  // The kind is read from the form before the file, so a bad kind is refused without parsing the
  // upload. The row limit passed to read_upload is kMaxLines + 1000, that is 3000.
  std::string kind = kind_or_400(form_value(ctx, "kind"));
  auto upload = sheets::read_upload(ctx, kMaxLines + 1000);
  const auto& rows = upload.grid.rows;

  // Header: each column of the kind found by its title or field name; SKU and quantity must be there.
  std::vector<int> at(kColCount, -1);
  // `at[c]` holds the sheet column of each template column, or -1 when the header lacks it. Within
  // each column the first header that matches wins, because the inner loop stops as soon as
  // `at[c.col]` is set.
  const auto& header = rows[upload.header_at];
  for (const auto& c : columns()) {
    if (!column_of_kind(c.col, kind)) continue;
    std::vector<std::string> names = {catalogue::header_key(c.title)};
    for (const char* o : c.other_names) names.push_back(catalogue::header_key(o));
    for (size_t h = 0; h < header.size() && at[c.col] < 0; ++h)
      if (std::find(names.begin(), names.end(), catalogue::header_key(header[h])) != names.end()) at[c.col] = int(h);
  }
  if (at[kSku] < 0) fail(400, "表头缺少 SKU 列（请使用导入模板）");
  if (at[kQuantity] < 0) fail(400, "表头缺少 数量 列（请使用导入模板）");

  // All lookups, the line checks and the final create share this one write scope.
  Scope s = engine::write_scope(ctx);
  auto& e = app.engine();
  // The head is taken from form fields rather than from the sheet. A target warehouse is sent only
  // for a transfer, and check_head validates the head and may rewrite it, so `wh` is read after
  // that call.
  json order = {{"kind", kind}, {"warehouseId", form_value(ctx, "warehouseId")}};
  if (kind == "transfer") order["targetWarehouseId"] = form_value(ctx, "targetWarehouseId");
  check_head(app, s, order);
  const std::string wh = order["warehouseId"];
  // The shelves are loaded once, and only when the sheet has a shelf column. They are those of the
  // source warehouse, so a code that exists only in another warehouse is refused. On duplicate
  // codes, emplace keeps the first shelf.
  std::map<std::string, std::string> shelf_by_code;
  if (at[kShelf] >= 0)
    for (const auto& sh : catalogue::docs_where(s.conn, e.def("warehouse-shelf"), s.ent, "warehouseId", wh))
      shelf_by_code.emplace(sh.value("shelfCode", ""), sh["id"]);

  json items = json::array();
  std::vector<std::string> refused;
  // `r` is a 0-based grid index and sheets number rows from 1. With the header at index 0, the
  // first data row is reported as "第 2 行". Skipped blank rows still count, so the numbers match
  // what the user sees.
  for (size_t r = upload.header_at + 1; r < rows.size(); ++r) {
    const auto& row = rows[r];
    if (sheets::blank_row(row)) continue;
    // A column that is absent, or a row shorter than the header, reads as an empty cell.
    auto cell = [&](Col c) { return at[c] >= 0 && size_t(at[c]) < row.size() ? trim(row[size_t(at[c])]) : std::string(); };
    const std::string where = "第 " + std::to_string(r + 1) + " 行";
    // Every row is checked, and each 400 refusal is collected instead of stopping at the first
    // one, so one upload reports all bad rows. Any other error status is rethrown at once.
    try {
      json line = json::object();
      std::string sku = cell(kSku);
      if (sku.empty()) fail(400, where + "：SKU 不能为空");
      auto product = product_id_of(app, s, sku);
      if (!product) fail(400, where + "：SKU「" + sku + "」不存在");
      line["skuId"] = *product;
      std::string qty = cell(kQuantity);
      // An empty quantity is left out of the line, and checked_line judges the line without it. A
      // non-numeric quantity is kept as text for checked_line to refuse.
      if (!qty.empty()) line["quantity"] = number_or_text(qty);
      if (std::string price = cell(kPrice); !price.empty()) {
        json v = number_or_text(price);
        // Only the cell's type is checked here; anything that does not parse as a number is
        // refused at once.
        if (!v.is_number()) fail(400, where + "：单价须为不小于 0 的数字");
        line["unitCost"] = v;
      }
      if (std::string code = cell(kShelf); !code.empty()) {
        auto it = shelf_by_code.find(code);
        if (it == shelf_by_code.end()) fail(400, where + "：货位「" + code + "」不属于所选仓库");
        line["shelfId"] = it->second;
      }
      if (at[kDirection] >= 0) {
        std::string dir = cell(kDirection);
        // A blank direction cell means outgoing. Both the Chinese label and the field value are
        // accepted.
        if (dir == "出" || dir == "out" || dir.empty()) line["direction"] = "out";
        else if (dir == "入" || dir == "in") line["direction"] = "in";
        else fail(400, where + "：方向须为 出 或 入");
      }
      if (std::string notes = cell(kNotes); !notes.empty()) line["notes"] = notes;
      // The create call checks the line again; here it is checked under the sheet's row number.
      checked_line(app, s, kind, wh, line, where);
      // The lines passed here are the raw request lines with ids; the stored form is made later by
      // the create call.
      items.push_back(std::move(line));
    } catch (const http::HttpError& err) {
      if (err.status() != 400) throw;
      refused.push_back(err.what());
    }
  }
  // Nothing is created when any row was refused. The message gives the total count and the first
  // 20 refusals. For example, with 25 refused rows it lists 20, joined by "；", followed by "……".
  if (!refused.empty()) {
    std::string message = "导入未执行：" + std::to_string(refused.size()) + " 行被拒绝，未创建单据。";
    for (size_t i = 0; i < refused.size(); ++i) {
      if (i == 20) {
        message += "……";
        break;
      }
      message += (i ? "；" : "") + refused[i];
    }
    fail(400, message);
  }
  // Reached when every row after the header was blank.
  if (items.empty()) fail(400, "文件中没有数据行");
  order["items"] = std::move(items);
  if (std::string notes = form_value(ctx, "notes"); !notes.empty()) order["notes"] = notes;
  // The order goes through the same create path as the screen, so its own line checks and
  // numbering apply. It is decorated so the 201 reply matches what the list shows.
  json created = e.create(s, e.def("warehouse-order"), order);
  const auto& def = e.def("warehouse-order");
  if (def.decorator) def.decorator(ctx, created);
  return Response::json_body(created, 201);
}

}  // namespace

// The lambdas hold a pointer to the App, so the App must outlive the routes. Export and template
// need read access, import needs write, and the template route does not use the App at all.
void add_sheet_routes(App& app, engine::ResourceDef& def) {
  App* a = &app;
  def.route("POST", "/export", engine::Need("read", "导出仓库单据"), [a](Ctx& ctx) { return export_orders(*a, ctx); })
      .route("GET", "/excel-template", engine::Need("read", "下载仓库单据导入模板"), [](Ctx& ctx) { return template_of(ctx); })
      .route("POST", "/upload-excel", engine::Need("write", "导入仓库单据"), [a](Ctx& ctx) { return import_order(*a, ctx); });
}

}  // namespace corvex::resources::warehouse_orders
