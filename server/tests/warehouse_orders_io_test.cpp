// Warehouse orders as spreadsheets, through the dispatcher: the export reads back what the list
// shows, a filled template imports as exactly one draft order, and any bad row leaves nothing.
#include <gtest/gtest.h>

#include <algorithm>

#include "test_support.hpp"
#include "xlsx/xlsx.hpp"

namespace corvex::testing {
namespace {

using Row = std::vector<json>;

// Each OrderSheets builds its own TestApp, so no state is shared between tests. It also makes a
// second enterprise whose session is b. Under the admin it creates two warehouses, one shelf in
// each and two materials, and keeps their ids as strings so tests can put them into request bodies
// and compare them with replies.
struct OrderSheets {
  TestApp t;
  Session b = t.add_enterprise("Beta 贸易", "bob");
  std::string wh, wh2, shelf_a, foreign_shelf, sku, sku2;

  OrderSheets() {
    wh = t.call("POST", "/supply/warehouse", {{"name", "主仓"}}, &t.admin).json_body()["id"];
    wh2 = t.call("POST", "/supply/warehouse", {{"name", "二号仓"}}, &t.admin).json_body()["id"];
    // shelf_a belongs to wh and foreign_shelf to wh2. An import into wh therefore accepts the code
    // A-01 and refuses Z-09 as not belonging to the selected warehouse.
    shelf_a = t.call("POST", "/supply/warehouse/shelves", {{"warehouseId", wh}, {"shelfCode", "A-01"}}, &t.admin).json_body()["id"];
    foreign_shelf =
        t.call("POST", "/supply/warehouse/shelves", {{"warehouseId", wh2}, {"shelfCode", "Z-09"}}, &t.admin).json_body()["id"];
    // The import test writes this second code in lower case to show that codes are matched
    // regardless of letter case.
    sku = t.call("POST", "/supply/material", {{"skuCode", "OPS-1A2B"}, {"skuName", "测试品"}}, &t.admin).json_body()["id"];
    sku2 = t.call("POST", "/supply/material", {{"skuCode", "OPS-9Z"}, {"skuName", "第二品"}}, &t.admin).json_body()["id"];
  }

  // Posts an order as admin and fills in warehouseId with wh only when the body has none. A reply
  // other than 201 is a non-fatal failure, and its body is still returned.
  json create(json body) {
    if (!body.contains("warehouseId")) body["warehouseId"] = wh;
    auto r = t.call("POST", "/supply/warehouse/orders", body, &t.admin);
    EXPECT_EQ(r.status, 201) << r.body;
    return r.json_body();
  }
  // Lists one kind and returns the list's total, as the given session or else as admin. The tests
  // use this total to prove that refused imports created no order.
  int64_t count(const std::string& kind, const Session* as = nullptr) {
    auto r = t.call("POST", "/supply/warehouse/orders/list", {{"kind", kind}, {"pageSize", 500}}, as ? as : &t.admin);
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json_body()["total"];
  }
  // On a parse failure the test is marked failed and an empty Grid is returned. Callers that index
  // rows[0] assert first that rows is not empty.
  static xlsx::Grid read(const Reply& r) {
    auto g = xlsx::read_xlsx(r.body);
    EXPECT_TRUE(g.ok()) << (g.ok() ? "" : g.error().message);
    return g.ok() ? g.value() : xlsx::Grid{};
  }
  // Writes one sheet with this header row and these rows, where a null json cell is a blank cell.
  // If writing fails, the test is marked failed and empty bytes are returned.
  static std::string workbook(const std::vector<std::string>& headers, const std::vector<Row>& rows) {
    auto bytes = xlsx::write_workbook({{"明细", headers, rows, {}}});
    EXPECT_TRUE(bytes.ok());
    return bytes.ok() ? bytes.value() : std::string();
  }
  // Builds a multipart request by hand, because the endpoint takes a file part plus plain form
  // fields. The path is written out in full here, unlike the paths given to t.call.
  Reply upload(const std::string& bytes, std::vector<std::pair<std::string, std::string>> fields, const Session* as = nullptr,
               const std::string& filename = "orders.xlsx") {
    http::Request req;
    req.method = "POST";
    req.path = "/api/v1/supply/warehouse/orders/upload-excel";
    req.headers["authorization"] = "Bearer " + (as ? as : &t.admin)->access;
    // The spreadsheet goes in as the "file" part with a file name and the xlsx MIME type. Each
    // extra field goes in as a part with an empty file name and type, carrying only its value.
    req.files.push_back({"file", filename, xlsx::kXlsxMime, bytes});
    for (auto& [k, v] : fields) req.files.push_back({k, "", "", v});
    return t.raw(req);
  }
  // The enterprise argument is passed straight to t.call. The isolation test sets it to another
  // enterprise's id and expects 403.
  Reply export_list(const json& body, const Session* as = nullptr, const std::string& enterprise = "") {
    return t.call("POST", "/supply/warehouse/orders/export", body, as ? as : &t.admin, enterprise);
  }
};

// The values of one column of a sheet (header row excluded), found by its title.
std::vector<std::string> column(const xlsx::Grid& g, const std::string& title) {
  std::vector<std::string> out;
  // An empty grid, as read returns after a failed parse, gives no values. No second failure is
  // added for it.
  if (g.rows.empty()) return out;
  auto it = std::find(g.rows[0].begin(), g.rows[0].end(), title);
  // A missing title is reported as a failure, and an empty list is still returned so the caller's
  // comparison reports as well.
  if (it == g.rows[0].end()) {
    ADD_FAILURE() << "no column " << title;
    return out;
  }
  size_t c = size_t(it - g.rows[0].begin());
  // A row that is shorter than the header yields "" for the absent cells, so trailing blanks
  // compare as empty strings.
  for (size_t r = 1; r < g.rows.size(); ++r) out.push_back(c < g.rows[r].size() ? g.rows[r][c] : "");
  return out;
}

TEST(WarehouseOrderSheets, ExportHoldsTheListedOrdersOneRowPerLine) {
  OrderSheets o;
  // first has two lines and so takes two export rows, and second takes one. The outbound order is
  // there only to show that the export filters by kind.
  json first = o.create({{"kind", "in"}, {"notes", "首批"},
                         {"items", {{{"skuId", o.sku}, {"quantity", 8}, {"shelfId", o.shelf_a}, {"unitCost", 3.5}},
                                    {{"skuId", o.sku2}, {"quantity", 2}, {"notes", "加急"}}}}});
  json second = o.create({{"kind", "in"}, {"items", {{{"skuId", o.sku}, {"quantity", 5}}}}});
  o.create({{"kind", "out"}, {"items", {{{"skuId", o.sku}, {"quantity", 1}}}}});
  std::string first_id = first["id"];
  // Moving first to pending sets its status apart from second's draft, and gives the status filter
  // below something to match.
  ASSERT_EQ(o.t.call("POST", "/supply/warehouse/orders/" + first_id + "/transition", {{"status", "pending"}}, &o.t.admin).status, 200);

  auto all = o.export_list({{"kind", "in"}});
  ASSERT_EQ(all.status, 200) << all.body;
  EXPECT_EQ(all.header("Content-Disposition"), "attachment; filename=\"warehouse-orders-in.xlsx\"");
  xlsx::Grid g = OrderSheets::read(all);
  ASSERT_FALSE(g.rows.empty());
  // The header row is compared exactly, so adding, removing or reordering export columns must
  // update this list.
  EXPECT_EQ(g.rows[0], (std::vector<std::string>{"单号", "仓库", "状态", "生效时间", "创建时间", "单据备注", "SKU", "产品名称",
                                                 "货位编码", "数量", "单价", "明细备注"}));
  // Newest first like the list; the outbound order is not of this kind.
  EXPECT_EQ(column(g, "单号"), (std::vector<std::string>{second["orderNo"], first["orderNo"], first["orderNo"]}));
  // Rows go by order and then by line: second, the newest, comes first, and then first's lines in
  // the order they were sent. Unit cost and shelf code are blank where a line had none.
  EXPECT_EQ(column(g, "SKU"), (std::vector<std::string>{"OPS-1A2B", "OPS-1A2B", "OPS-9Z"}));
  EXPECT_EQ(column(g, "数量"), (std::vector<std::string>{"5", "8", "2"}));
  EXPECT_EQ(column(g, "单价"), (std::vector<std::string>{"", "3.5", ""}));
  EXPECT_EQ(column(g, "货位编码"), (std::vector<std::string>{"", "A-01", ""}));
  EXPECT_EQ(column(g, "状态"), (std::vector<std::string>{"草稿", "待审", "待审"}));
  EXPECT_EQ(column(g, "仓库"), (std::vector<std::string>{"主仓", "主仓", "主仓"}));
  // Order notes repeat on every line row of their order. Line notes appear only on their own line.
  EXPECT_EQ(column(g, "单据备注"), (std::vector<std::string>{"", "首批", "首批"}));
  EXPECT_EQ(column(g, "明细备注"), (std::vector<std::string>{"", "", "加急"}));

  // The list's filters, each alone: status, order-number search, and both with nothing left.
  struct Case {
    // Each body goes both to the export and to the list. numbers holds one order-number cell per
    // exported line, so a two-line order appears twice.
    json body;
    std::vector<std::string> numbers;
  } cases[] = {
      {{{"kind", "in"}, {"status", "pending"}}, {first["orderNo"], first["orderNo"]}},
      {{{"kind", "in"}, {"search", second["orderNo"]}}, {second["orderNo"]}},
      {{{"kind", "in"}, {"status", "pending"}, {"search", second["orderNo"]}}, {}},
      {{{"kind", "in"}, {"pageSize", 1}}, {second["orderNo"]}},
  };
  // In the last case, pageSize 1 keeps only the newest order. This shows the export pages the same
  // way the list does.
  for (const auto& c : cases) {
    auto r = o.export_list(c.body);
    ASSERT_EQ(r.status, 200) << c.body.dump() << r.body;
    xlsx::Grid cg = OrderSheets::read(r);
    EXPECT_EQ(column(cg, "单号"), c.numbers) << c.body.dump();
    // Whatever the filter, the file holds the orders the list shows for it.
    json listed = o.t.call("POST", "/supply/warehouse/orders/list", c.body, &o.t.admin).json_body()["rows"];
    std::vector<std::string> listed_numbers, exported = column(cg, "单号");
    for (const auto& row : listed) listed_numbers.push_back(row["orderNo"]);
    // std::unique removes only adjacent duplicates. That is enough here because an order's lines
    // sit next to each other in the file, so {first, first} becomes {first} and can be compared
    // with the list's single row per order.
    exported.erase(std::unique(exported.begin(), exported.end()), exported.end());
    EXPECT_EQ(exported, listed_numbers) << c.body.dump();
  }

  // A transfer shows its target; an exchange the direction of each line.
  o.create({{"kind", "transfer"}, {"targetWarehouseId", o.wh2}, {"items", {{{"skuId", o.sku}, {"quantity", 1}}}}});
  // A transfer export has a target-warehouse column, which the in export's header checked above
  // does not have.
  xlsx::Grid tg = OrderSheets::read(o.export_list({{"kind", "transfer"}}));
  EXPECT_EQ(column(tg, "调入仓库"), (std::vector<std::string>{"二号仓"}));
  // The second exchange line sends no direction, and the export shows it as 出. So a line without a
  // direction is taken as outbound.
  o.create({{"kind", "exchange"},
            {"items", {{{"skuId", o.sku}, {"quantity", 1}, {"direction", "in"}}, {{"skuId", o.sku2}, {"quantity", 1}}}}});
  xlsx::Grid eg = OrderSheets::read(o.export_list({{"kind", "exchange"}}));
  EXPECT_EQ(column(eg, "方向"), (std::vector<std::string>{"入", "出"}));

  // A kind the export does not accept is refused with 400, and so is a body with no kind.
  EXPECT_EQ(o.export_list({{"kind", "return"}}).status, 400);
  EXPECT_EQ(o.export_list(json::object()).status, 400);
}

TEST(WarehouseOrderSheets, AFilledTemplateImportsAsOneDraftOrderWithThoseLines) {
  // Each case holds a kind, the prefix its order numbers begin with, and the exact template
  // header. Only in has 单价 and only exchange has 方向.
  struct Case {
    std::string kind, prefix;
    std::vector<std::string> headers;  // as the template of the kind has them
  } cases[] = {
      {"in", "IN-", {"SKU*", "数量*", "单价", "货位编码", "备注"}},
      {"out", "OUT-", {"SKU*", "数量*", "货位编码", "备注"}},
      {"transfer", "TRF-", {"SKU*", "数量*", "货位编码", "备注"}},
      {"dispatch", "DSP-", {"SKU*", "数量*", "货位编码", "备注"}},
      {"exchange", "EXC-", {"SKU*", "数量*", "货位编码", "方向", "备注"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    // Each kind gets a fresh fixture, so count(c.kind) starts at zero for every case.
    OrderSheets o;
    auto tmpl = o.t.call("GET", "/supply/warehouse/orders/excel-template?kind=" + c.kind, nullptr, &o.t.admin);
    ASSERT_EQ(tmpl.status, 200) << tmpl.body;
    EXPECT_EQ(tmpl.header("Content-Disposition"), "attachment; filename=\"warehouse-order-" + c.kind + "-template.xlsx\"");
    xlsx::Grid g = OrderSheets::read(tmpl);
    // The template has the header row only, with no sample rows.
    ASSERT_EQ(g.rows.size(), 1u) << "headers only";
    ASSERT_EQ(g.rows[0], c.headers);

    // Fill the template's own columns, in its order; a blank row in between is skipped.
    auto fill = [&](const std::map<std::string, json>& values) {
      // Builds a row in the template's own column order and leaves null under any header the map
      // lacks. Values for columns a kind does not have, such as 单价 outside in, are dropped.
      Row row;
      for (const auto& h : g.rows[0]) {
        auto it = values.find(h);
        row.push_back(it == values.end() ? json() : it->second);
      }
      return row;
    };
    // Row{} is a blank sheet row between the two lines, and the import must skip it. The second
    // line gives its code in lower case and its quantity as the text "2", and both are accepted.
    std::vector<Row> rows = {
        fill({{"SKU*", "OPS-1A2B"}, {"数量*", 8}, {"单价", 3.5}, {"货位编码", "A-01"}, {"方向", "入"}, {"备注", "首行"}}),
        Row{},
        fill({{"SKU*", "ops-9z"}, {"数量*", "2"}, {"方向", "出"}}),
    };
    std::vector<std::pair<std::string, std::string>> fields = {{"kind", c.kind}, {"warehouseId", o.wh}};
    // Only a transfer takes a target warehouse. wh2 differs from the source wh, as the
    // transfer-to-itself case later requires.
    if (c.kind == "transfer") fields.push_back({"targetWarehouseId", o.wh2});
    auto r = o.upload(OrderSheets::workbook(g.rows[0], rows), fields);
    ASSERT_EQ(r.status, 201) << r.body;
    EXPECT_EQ(o.count(c.kind), 1);

    std::string id = r.json_body()["id"];
    json order = o.t.call("GET", "/supply/warehouse/orders/" + id, nullptr, &o.t.admin).json_body();
    EXPECT_EQ(order["status"], "draft");
    // rfind(prefix, 0) returns 0 only when the order number starts with the prefix.
    EXPECT_EQ(order["orderNo"].get<std::string>().rfind(c.prefix, 0), 0u) << order["orderNo"];
    EXPECT_EQ(order["warehouseId"], o.wh);
    // 8 from the first line plus 2 from the second gives 10.
    EXPECT_EQ(order["totalQuantity"], 10);
    if (c.kind == "transfer") EXPECT_EQ(order["targetWarehouseId"], o.wh2);
    else EXPECT_FALSE(order.contains("targetWarehouseId"));
    ASSERT_EQ(order["items"].size(), 2u) << order.dump();
    json a = order["items"][0], b = order["items"][1];
    EXPECT_EQ(a["skuId"], o.sku);
    EXPECT_EQ(a["quantity"], 8);
    EXPECT_EQ(a["shelfId"], o.shelf_a);
    EXPECT_EQ(a["notes"], "首行");
    EXPECT_EQ(b["skuId"], o.sku2);  // the code matched regardless of letter case
    EXPECT_EQ(b["quantity"], 2);
    EXPECT_FALSE(b.contains("shelfId"));
    EXPECT_FALSE(b.contains("notes"));
    // Only the in template has a 单价 column, so 3.5 reaches the file, and the order, only for in.
    if (c.kind == "in") EXPECT_EQ(a["unitCost"], 3.5);
    else EXPECT_FALSE(a.contains("unitCost"));
    EXPECT_FALSE(b.contains("unitCost"));
    // For exchange, 入 becomes "in" and 出 becomes "out". Other kinds have no 方向 column, so their
    // lines carry no direction.
    if (c.kind == "exchange") {
      EXPECT_EQ(a["direction"], "in");
      EXPECT_EQ(b["direction"], "out");
    } else {
      EXPECT_FALSE(a.contains("direction"));
    }
  }
}

TEST(WarehouseOrderSheets, AConsumableIsNamedByItsCode) {
  OrderSheets o;
  auto box = o.t.call("POST", "/supply/material/consumables", {{"consumableCode", "BOX-S"}, {"consumableName", "小纸箱"}}, &o.t.admin);
  ASSERT_EQ(box.status, 201) << box.body;
  // This header has no * marks and is still accepted. BOX-S is the code of a consumable, not a
  // material, and the import resolves it to the consumable's id.
  auto r = o.upload(OrderSheets::workbook({"SKU", "数量"}, {{"BOX-S", 40}}), {{"kind", "in"}, {"warehouseId", o.wh}});
  ASSERT_EQ(r.status, 201) << r.body;
  // The create reply already carries the lines, with the resolved code echoed in sku.
  json line = r.json_body()["items"][0];
  EXPECT_EQ(line["skuId"], box.json_body()["id"]);
  EXPECT_EQ(line["sku"], "BOX-S");
  EXPECT_EQ(line["quantity"], 40);
}

TEST(WarehouseOrderSheets, AnyBadRowRefusesTheWholeFileNamingTheRow) {
  OrderSheets o;
  // in_headers matches the in template. good is a valid line whose price, shelf and notes are
  // blank.
  const std::vector<std::string> in_headers = {"SKU*", "数量*", "单价", "货位编码", "备注"};
  const Row good = {"OPS-1A2B", 1, json(), json(), json()};
  // Messages number rows from the header as row 1, so the first data row is row 2. In "unknown
  // SKU", good is row 2 and the bad row is row 3. A row shorter than the header, as in "missing
  // quantity", counts as blank in its absent cells.
  struct Case {
    std::string name, kind;
    std::vector<std::string> headers;
    std::vector<Row> rows;
    std::string message;  // a part of the reply's message
  } cases[] = {
      {"unknown SKU", "in", in_headers, {good, {"NOPE-1", 1}}, "第 3 行：SKU「NOPE-1」不存在"},
      {"empty SKU", "in", in_headers, {good, {json(), 4}}, "第 3 行：SKU 不能为空"},
      {"quantity 0", "in", in_headers, {{"OPS-1A2B", 0}, good}, "第 2 行：数量须为不小于 1 的整数"},
      {"fractional quantity", "in", in_headers, {good, good, {"OPS-1A2B", 2.5}}, "第 4 行：数量须为不小于 1 的整数"},
      {"negative quantity", "in", in_headers, {good, {"OPS-1A2B", -3}}, "第 3 行：数量须为不小于 1 的整数"},
      {"text quantity", "in", in_headers, {good, {"OPS-1A2B", "三"}}, "第 3 行：数量须为不小于 1 的整数"},
      {"missing quantity", "in", in_headers, {good, {"OPS-1A2B"}}, "第 3 行：数量须为不小于 1 的整数"},
      {"negative price", "in", in_headers, {good, {"OPS-1A2B", 1, -0.5}}, "第 3 行：单位成本不能为负数"},
      {"text price", "in", in_headers, {good, {"OPS-1A2B", 1, "贵"}}, "第 3 行：单价须为不小于 0 的数字"},
      {"shelf of another warehouse", "in", in_headers, {good, {"OPS-1A2B", 1, json(), "Z-09"}}, "第 3 行：货位「Z-09」不属于所选仓库"},
      {"unknown shelf", "out", {"SKU", "数量", "货位编码"}, {{"OPS-1A2B", 1, "Q-1"}}, "第 2 行：货位「Q-1」不属于所选仓库"},
      {"bad direction", "exchange", {"SKU", "数量", "方向"}, {good, {"OPS-1A2B", 1, "左"}}, "第 3 行：方向须为 出 或 入"},
      {"every bad row listed", "in", in_headers, {{"NOPE-1", 1}, good, {"OPS-1A2B", 0}},
       "2 行被拒绝，未创建单据。第 2 行：SKU「NOPE-1」不存在；第 4 行：数量须为不小于 1 的整数"},
      {"header only", "in", in_headers, {}, "文件中没有数据行"},
      {"blank rows only", "in", in_headers, {Row{}, {json(), json(), json()}}, "文件中没有数据行"},
      {"no SKU column", "in", {"编码", "数量"}, {{"OPS-1A2B", 1}}, "表头缺少 SKU 列"},
      {"no quantity column", "in", {"SKU"}, {{"OPS-1A2B"}}, "表头缺少 数量 列"},
  };
  // Every case must be refused as a whole. In "every bad row listed", rows 2 and 4 are both named
  // and the good row 3 is not, so every row is checked before the refusal is made.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = o.upload(OrderSheets::workbook(c.headers, c.rows), {{"kind", c.kind}, {"warehouseId", o.wh}});
    EXPECT_EQ(r.status, 400) << r.body;
    std::string message = r.json_body().value("message", "");
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
  }

  // The head of the order: kind and warehouses, checked like the create call.
  std::string theirs = o.t.call("POST", "/supply/warehouse", {{"name", "别家仓"}}, &o.b).json_body()["id"];
  // ok_file holds one valid in row, so each refusal below can come only from the order's head
  // fields.
  std::string ok_file = OrderSheets::workbook(in_headers, {good});
  // An unknown warehouse and another enterprise's warehouse get the same message, and so do their
  // transfer targets.
  struct Head {
    std::string name;
    std::vector<std::pair<std::string, std::string>> fields;
    std::string message;
  } heads[] = {
      {"bad kind", {{"kind", "return"}, {"warehouseId", o.wh}}, "单据类型须为"},
      {"no kind", {{"warehouseId", o.wh}}, "单据类型须为"},
      {"no warehouse", {{"kind", "in"}}, "请选择仓库"},
      {"another enterprise's warehouse", {{"kind", "in"}, {"warehouseId", theirs}}, "请选择仓库"},
      {"transfer without target", {{"kind", "transfer"}, {"warehouseId", o.wh}}, "请选择目标仓库"},
      {"transfer to another enterprise", {{"kind", "transfer"}, {"warehouseId", o.wh}, {"targetWarehouseId", theirs}}, "请选择目标仓库"},
      {"transfer to itself", {{"kind", "transfer"}, {"warehouseId", o.wh}, {"targetWarehouseId", o.wh}}, "调入仓库不能与调出仓库相同"},
  };
  for (const auto& h : heads) {
    SCOPED_TRACE(h.name);
    auto r = o.upload(ok_file, h.fields);
    EXPECT_EQ(r.status, 400) << r.body;
    EXPECT_NE(r.json_body().value("message", "").find(h.message), std::string::npos) << r.body;
  }
  // Not a spreadsheet, and no file at all.
  EXPECT_EQ(o.upload("just text", {{"kind", "in"}, {"warehouseId", o.wh}}).status, 400);
  // A request carrying only the kind field and no file part must be refused with 400.
  http::Request bare;
  bare.method = "POST";
  bare.path = "/api/v1/supply/warehouse/orders/upload-excel";
  bare.headers["authorization"] = "Bearer " + o.t.admin.access;
  bare.files.push_back({"kind", "", "", "in"});
  EXPECT_EQ(o.t.raw(bare).status, 400);

  // After all these refusals, none of the five kinds has any order.
  for (const char* kind : {"in", "out", "transfer", "dispatch", "exchange"}) EXPECT_EQ(o.count(kind), 0) << kind;
  // The numbering was not used up by the refused files either.
  auto made = o.upload(ok_file, {{"kind", "in"}, {"warehouseId", o.wh}});
  // The first accepted order ends in 0001, so the refused files used up no sequence numbers.
  ASSERT_EQ(made.status, 201) << made.body;
  EXPECT_EQ(made.json_body()["orderNo"], "IN-20270115-0001");
  // The template endpoint refuses a kind it does not offer, and also a request with no kind.
  EXPECT_EQ(o.t.call("GET", "/supply/warehouse/orders/excel-template?kind=return", nullptr, &o.t.admin).status, 400);
  EXPECT_EQ(o.t.call("GET", "/supply/warehouse/orders/excel-template", nullptr, &o.t.admin).status, 400);
}

TEST(WarehouseOrderSheets, EachEnterpriseSeesAndFillsOnlyItsOwn) {
  OrderSheets o;
  // ours exists only in the admin's enterprise.
  json ours = o.create({{"kind", "in"}, {"items", {{{"skuId", o.sku}, {"quantity", 3}}}}});
  // Bob's company exports nothing of ours, and cannot speak for our company.
  xlsx::Grid g = OrderSheets::read(o.export_list({{"kind", "in"}}, &o.b));
  // b's export of in orders holds only the header row, because b's enterprise has no orders.
  EXPECT_EQ(g.rows.size(), 1u) << "headers only";
  // b is refused with 403 when naming the admin's enterprise, so the enterprise argument cannot
  // widen what a session sees.
  EXPECT_EQ(o.export_list({{"kind", "in"}}, &o.b, o.t.admin.ent).status, 403);
  // Our SKU codes and shelves are unknown there.
  std::string their_wh = o.t.call("POST", "/supply/warehouse", {{"name", "别家仓"}}, &o.b).json_body()["id"];
  // Codes and shelves are resolved within the uploader's enterprise. OPS-1A2B is unknown to b's
  // enterprise, so the first data row, row 2, is the one named.
  auto r = o.upload(OrderSheets::workbook({"SKU", "数量", "货位编码"}, {{"OPS-1A2B", 1}, {"OPS-9Z", 1, "A-01"}}),
                    {{"kind", "out"}, {"warehouseId", their_wh}}, &o.b);
  EXPECT_EQ(r.status, 400);
  EXPECT_NE(r.json_body()["message"].get<std::string>().find("第 2 行：SKU「OPS-1A2B」不存在"), std::string::npos) << r.body;
  // The refusal created nothing for b, and the admin's single in order is still there.
  EXPECT_EQ(o.count("out", &o.b), 0);
  EXPECT_EQ(o.count("in"), 1);
}

TEST(WarehouseOrderSheets, ReadersExportAndOnlyWritersImport) {
  OrderSheets o;
  o.t.add_user(o.t.admin, "li");  // a new colleague reads only
  Session li = o.t.login(TestApp::kCompany, "li", TestApp::kPassword);
  // Exporting and fetching a template both succeed for a user with read access only.
  EXPECT_EQ(o.export_list({{"kind", "in"}}, &li).status, 200);
  EXPECT_EQ(o.t.call("GET", "/supply/warehouse/orders/excel-template?kind=in", nullptr, &li).status, 200);
  auto r = o.upload(OrderSheets::workbook({"SKU", "数量"}, {{"OPS-1A2B", 1}}), {{"kind", "in"}, {"warehouseId", o.wh}}, &li);
  // An upload needs write access. The 403 message names the supply:warehouse:write permission, and
  // count confirms that no order was made.
  EXPECT_EQ(r.status, 403);
  EXPECT_NE(r.json_body()["message"].get<std::string>().find("supply:warehouse:write"), std::string::npos) << r.body;
  EXPECT_EQ(o.count("in"), 0);
}

}  // namespace
}  // namespace corvex::testing
