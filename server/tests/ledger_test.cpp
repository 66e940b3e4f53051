// The stock ledger: the posting arithmetic as a table, then the inventory calls through the real
// dispatcher (refusals change nothing, shelves follow the line, records explain every unit).
#include <gtest/gtest.h>

#include <map>
#include <thread>
#include <tuple>

#include "ledger/ledger.hpp"
#include "resources/warehouse_orders.hpp"
#include "test_support.hpp"

namespace corvex::testing {
namespace {

using ledger::Bucket;
using ledger::Buckets;

// Builds one posting line; the quantity defaults to 0 for operations such as adjust that take a
// target quantity instead.
ledger::PostLine L(std::string op, std::string wh, std::string sku, int64_t qty = 0) {
  ledger::PostLine l;
  l.op = std::move(op);
  l.warehouse_id = std::move(wh);
  l.sku_id = std::move(sku);
  l.quantity = qty;
  return l;
}

// ---- the posting table ----------------------------------------------------------------------

Buckets make(int64_t qty, int64_t reserved = 0, int64_t qc = 0, int64_t defective = 0, int64_t transit = 0) {
  // Value-initialised, so buckets not listed stay 0; the argument order is quantity, reserved,
  // pending QC, defective, in transit, so make(0, 0, 3, 2) means 3 pending QC and 2 defective.
  Buckets b{};
  at(b, Bucket::kQuantity) = qty;
  at(b, Bucket::kReserved) = reserved;
  at(b, Bucket::kPendingQc) = qc;
  at(b, Bucket::kDefective) = defective;
  at(b, Bucket::kTransferInTransit) = transit;
  return b;
}

// Each case applies one operation to a single line in a known start state; for example
// transfer_out of 4 from make(10) must leave 6 available and 4 in transit and write one record of
// -4 on the quantity bucket.
TEST(LedgerPlan, EachOperationMovesItsBucketsAndReportsOneRecord) {
  struct Case {
    std::string op;
    int64_t qty;
    Buckets start, end;
    std::string record_type;
    Bucket record_bucket;
    int64_t record_change;
  } cases[] = {
      {"inbound", 5, make(3), make(8), "inbound", Bucket::kQuantity, 5},
      {"inbound_qc", 5, make(3), make(3, 0, 5), "inbound", Bucket::kPendingQc, 5},
      {"qc_pass", 2, make(0, 0, 5), make(2, 0, 3), "qc_pass", Bucket::kQuantity, 2},
      {"qc_reject", 2, make(0, 0, 5), make(0, 0, 3, 2), "qc_reject", Bucket::kDefective, 2},
      {"defective_to_available", 1, make(0, 0, 0, 4), make(1, 0, 0, 3), "defective_to_available", Bucket::kQuantity, 1},
      {"transfer_out", 4, make(10), make(6, 0, 0, 0, 4), "transfer_out", Bucket::kQuantity, -4},
      {"transfer_in", 4, make(6, 0, 0, 0, 4), make(10), "transfer_in", Bucket::kQuantity, 4},
      {"outbound", 10, make(10), make(0), "outbound", Bucket::kQuantity, -10},
      {"lock", 3, make(10), make(7, 3), "lock", Bucket::kQuantity, -3},
      {"unlock", 3, make(7, 3), make(10), "unlock", Bucket::kQuantity, 3},
      {"ship_out", 3, make(7, 3), make(7), "ship_out", Bucket::kReserved, -3},
      {"taking_loss", 2, make(7), make(5), "taking_loss", Bucket::kQuantity, -2},
  };
  // The loader returns the case's start buckets for any key, and the second callback returns each
  // id unchanged.
  for (const auto& c : cases) {
    ledger::Posting p{"DOC-1", "", "", {L(c.op, "w1", "s1", c.qty)}};
    auto plan = ledger::plan_posting(
        p, [&](const ledger::LineKey&) { return ledger::LineState{c.start, {}, true}; },
        [](const std::string& id) { return id; });
    ASSERT_TRUE(std::holds_alternative<ledger::Plan>(plan)) << c.op << ": " << std::get<ledger::PlanError>(plan).message;
    const auto& pl = std::get<ledger::Plan>(plan);
    ledger::LineKey key{"w1", "s1"};
    // lines is keyed by warehouse and product; .second is the planned state of that line.
    EXPECT_EQ(pl.lines.at(key).second.buckets, c.end) << c.op;
    ASSERT_EQ(pl.records.size(), 1u) << c.op;
    const auto& r = pl.records[0];
    EXPECT_EQ(r.change_type, c.record_type) << c.op;
    EXPECT_EQ(r.bucket, c.record_bucket) << c.op;
    EXPECT_EQ(r.change, c.record_change) << c.op;
    // Every record must carry a consistent before/after pair, not just a change.
    EXPECT_EQ(r.before + r.change, r.after) << c.op;
    // One history entry for the one line the operation touched.
    EXPECT_EQ(pl.history.size(), 1u) << c.op;
  }
}

// Every line loads with 3 available; shortfalls are refused with 409 and malformed input with 400,
// and any refusal returns a PlanError instead of a partial plan.
TEST(LedgerPlan, RefusalsNameTheSkuAndTheShortfallAndStopTheWholeDocument) {
  struct Case {
    std::vector<ledger::PostLine> lines;
    int status;
    std::string message;
  } cases[] = {
      {{L("outbound", "w1", "OPS-1A2B", 10)}, 409, "OPS-1A2B 可用不足：需要 10，现有 3，缺 7"},
      // The first line alone would pass; the second over-draws what the first left.
      {{L("outbound", "w1", "OPS-1A2B", 2), L("outbound", "w1", "OPS-1A2B", 2)}, 409, "OPS-1A2B 可用不足：需要 2，现有 1，缺 1"},
      {{L("qc_pass", "w1", "OPS-1A2B", 1)}, 409, "OPS-1A2B 待检不足：需要 1，现有 0，缺 1"},
      {{L("outbound", "w1", "OPS-1A2B", 0)}, 400, "数量须为不小于 1 的整数"},
      {{L("teleport", "w1", "OPS-1A2B", 1)}, 400, "未知的库存变动类型: teleport"},
      {{}, 400, "没有要过账的明细"},
  };
  // The message names the product, the amount asked for, the amount held and the difference, e.g.
  // asking 10 of 3 reports a shortfall of 7.
  for (const auto& c : cases) {
    ledger::Posting p{"", "", "", c.lines};
    auto plan = ledger::plan_posting(
        p, [](const ledger::LineKey&) { return ledger::LineState{make(3), {}, true}; },
        [](const std::string& id) { return id; });
    ASSERT_TRUE(std::holds_alternative<ledger::PlanError>(plan)) << c.message;
    EXPECT_EQ(std::get<ledger::PlanError>(plan).status, c.status);
    EXPECT_EQ(std::get<ledger::PlanError>(plan).message, c.message);
  }
}

// The source holds 10 and the target 1; the source keeps no transit, while the target gets the 4
// units in transit on top of its 1.
TEST(LedgerPlan, TransferToAnotherWarehouseRecordsOnTheSourceAndFillsTheTargetsTransit) {
  ledger::PostLine line = L("transfer_out", "w1", "s1", 4);
  line.target_warehouse_id = "w2";
  ledger::Posting p{"TRF-1", "", "", {line}};
  auto plan = ledger::plan_posting(
      p, [](const ledger::LineKey& k) { return ledger::LineState{make(k.warehouse_id == "w1" ? 10 : 1), {}, true}; },
      [](const std::string& id) { return id; });
  const auto& pl = std::get<ledger::Plan>(plan);
  EXPECT_EQ(pl.lines.at({"w1", "s1"}).second.buckets, make(6));
  EXPECT_EQ(pl.lines.at({"w2", "s1"}).second.buckets, make(1, 0, 0, 0, 4));
  // Only the source writes a stock record, but both touched lines get a history entry.
  ASSERT_EQ(pl.records.size(), 1u);
  EXPECT_EQ(pl.records[0].key.warehouse_id, "w1");
  EXPECT_EQ(pl.history.size(), 2u);
}

// The adjust takes the loaded 8 down to 2, a change of -6; the inbound then starts from the
// adjusted 2, not from the loaded 8, so later lines of one document see the state left by earlier
// ones.
TEST(LedgerPlan, AdjustSetsTheAvailableQuantityAndInboundCostsAverage) {
  ledger::PostLine adjust = L("adjust", "w1", "s1");
  adjust.target_quantity = 2;
  ledger::PostLine in = L("inbound", "w1", "s1", 10);
  in.unit_cost = 4.0;
  ledger::Posting p{"", "", "", {adjust, in}};
  ledger::LineState start{make(8), {}, true};
  start.costs.unit_cost = 1.0;
  auto plan = ledger::plan_posting(p, [&](const ledger::LineKey&) { return start; }, [](const std::string& id) { return id; });
  const auto& pl = std::get<ledger::Plan>(plan);
  EXPECT_EQ(pl.records[0].change, -6);
  // 2 units at 1.0 and 10 at 4.0.
  EXPECT_DOUBLE_EQ(*pl.lines.at({"w1", "s1"}).second.costs.unit_cost, (2 * 1.0 + 10 * 4.0) / 12);
}

// ---- through the dispatcher -----------------------------------------------------------------

struct Stock {
  // Each Stock owns a fresh application, so tests never share data.
  TestApp t;
  std::string wh, wh2, shelf_a, shelf_b, sku;

  // Two warehouses, two shelves that both belong to the first warehouse, and one product, all
  // created as the admin.
  Stock() {
    wh = t.call("POST", "/supply/warehouse", {{"name", "主仓"}}, &t.admin).json_body()["id"];
    wh2 = t.call("POST", "/supply/warehouse", {{"name", "二号仓"}}, &t.admin).json_body()["id"];
    shelf_a = t.call("POST", "/supply/warehouse/shelves", {{"warehouseId", wh}, {"shelfCode", "A-01"}}, &t.admin).json_body()["id"];
    shelf_b = t.call("POST", "/supply/warehouse/shelves", {{"warehouseId", wh}, {"shelfCode", "B-01"}}, &t.admin).json_body()["id"];
    sku = t.call("POST", "/supply/material", {{"skuCode", "OPS-1A2B"}, {"skuName", "测试品"}}, &t.admin).json_body()["id"];
  }
  // Fills in the main warehouse and the product unless the body names others; a null session means
  // the call is made as the admin.
  Reply op(const std::string& kind, json body, const Session* as = nullptr) {
    if (!body.contains("warehouseId")) body["warehouseId"] = wh;
    if (!body.contains("skuId")) body["skuId"] = sku;
    return t.call("POST", "/supply/inventory/" + kind, body, as ? as : &t.admin);
  }
  // Returns the product's stock line in the given warehouse, or an empty object when there is
  // none, so a field comparison fails instead of throwing.
  json line(const std::string& warehouse) {
    auto r = t.call("GET", "/supply/warehouse/inventory/by-sku/" + sku, nullptr, &t.admin);
    EXPECT_EQ(r.status, 200) << r.body;
    json reply = r.json_body();
    for (const auto& l : reply["byWarehouse"])
      if (l["warehouseId"] == warehouse) return l;
    return json::object();
  }
  // Shelf code to quantity for the fixture's product, in the map's sorted order.
  std::map<std::string, int64_t> shelves() {
    std::map<std::string, int64_t> out;
    json rows = t.call("POST", "/supply/warehouse/shelf-inventory/list", {{"skuId", sku}}, &t.admin).json_body()["rows"];
    for (const auto& r : rows) out[r["shelfCode"]] = r["quantity"].get<int64_t>();
    return out;
  }
  json records() {
    return t.call("POST", "/supply/warehouse/inventory-records/list", {{"skuId", sku}}, &t.admin).json_body();
  }
};

// Main warehouse trace: 10 received, 5 into QC, 3 rejected and 2 passed (12 available), 1
// defective restored (13), 4 transferred out (9), adjusted to 6; the cost update moves no units.
TEST(Inventory, OperationsMoveStockAndEveryRecordExplainsItsUnits) {
  Stock s;
  ASSERT_EQ(s.op("receive", {{"quantity", 10}, {"shelfId", s.shelf_a}, {"reason", "到货"}}).status, 200);
  ASSERT_EQ(s.op("receive", {{"quantity", 5}, {"toQc", true}}).status, 200);
  ASSERT_EQ(s.op("qc", {{"quantity", 3}, {"result", "reject"}}).status, 200);
  ASSERT_EQ(s.op("qc", {{"quantity", 2}, {"result", "pass"}}).status, 200);
  ASSERT_EQ(s.op("defective-to-available", {{"quantity", 1}}).status, 200);
  ASSERT_EQ(s.op("transfer-out", {{"quantity", 4}, {"targetWarehouseId", s.wh2}}).status, 200);
  ASSERT_EQ(s.op("transfer-in", {{"warehouseId", s.wh2}, {"quantity", 4}}).status, 200);
  ASSERT_EQ(s.op("adjust", {{"targetQuantity", 6}}).status, 200);
  ASSERT_EQ(s.op("cost", {{"unitFee", 1.5}}).status, 200);

  json main = s.line(s.wh), second = s.line(s.wh2);
  EXPECT_EQ(main["available"], 6);
  EXPECT_EQ(main["defective"], 2);
  EXPECT_EQ(main["pendingQc"], 0);
  // On hand 8 is the 6 available plus the 2 defective.
  EXPECT_EQ(main["onHand"], 8);
  EXPECT_EQ(second["available"], 4);
  EXPECT_EQ(second["transferInTransit"], 0);

  json rec = s.records();
  // One record for each of the nine operations, including the cost update.
  EXPECT_EQ(rec["total"], 9);
  // Newest first; the available quantity of each warehouse is the sum of its quantity records.
  std::map<std::string, int64_t> available;
  for (const auto& r : rec["rows"]) {
    EXPECT_EQ(r["beforeQty"].get<int64_t>() + r["changeQty"].get<int64_t>(), r["afterQty"].get<int64_t>());
    EXPECT_EQ(r["sku"], "OPS-1A2B");
    EXPECT_EQ(r["operatorName"].get<std::string>().empty(), false);
    // For the main warehouse the quantity records sum to 10 + 2 + 1 - 4 - 3 = 6; the transfer-out
    // is booked at the source, and the second warehouse's +4 comes from the transfer-in.
    if (r["bucket"] == "quantity") available[r["warehouseId"]] += r["changeQty"].get<int64_t>();
  }
  EXPECT_EQ(available[s.wh], 6);
  EXPECT_EQ(available[s.wh2], 4);
  // Rows are newest first, so row 0 is the cost update and the last row is the first receipt,
  // which carries its reason.
  EXPECT_EQ(rec["rows"][0]["changeType"], "cost");
  EXPECT_EQ(rec["rows"][0]["changeQty"], 0);
  EXPECT_EQ(rec["rows"].back()["reason"], "到货");
}

// Starts with 3 available and one record; each case below must be refused without adding a record
// or moving stock.
TEST(Inventory, RefusedOperationsChangeNothing) {
  Stock s;
  ASSERT_EQ(s.op("receive", {{"quantity", 3}}).status, 200);
  // A second enterprise whose session is used below to try to cross company lines.
  auto other = s.t.add_enterprise("Other Co", "boss");
  std::string foreign_wh = s.t.call("POST", "/supply/warehouse", {{"name", "别家仓"}}, &other).json_body()["id"];
  struct Case {
    std::string kind;
    json body;
    int status;
    std::string message;
  } cases[] = {
      {"transfer-out", {{"quantity", 10}}, 409, "OPS-1A2B 可用不足：需要 10，现有 3，缺 7"},
      {"receive", {{"quantity", 0}}, 400, "数量须为不小于 1 的整数"},
      {"receive", {{"quantity", 1.5}}, 400, "数量须为不小于 1 的整数"},
      {"receive", {{"quantity", "3"}}, 400, "数量须为不小于 1 的整数"},
      {"adjust", {{"targetQuantity", -1}}, 400, "目标可用数须为不小于 0 的整数"},
      {"qc", {{"quantity", 1}, {"result", "maybe"}}, 400, "质检结果须为 pass 或 reject"},
      {"cost", json::object(), 400, "请至少填写一项成本"},
      {"cost", {{"unitCost", -2}}, 400, "单位库存成本须为不小于 0 的数字"},
      {"transfer-out", {{"quantity", 1}, {"targetWarehouseId", ""}, {"warehouseId", foreign_wh}}, 400, ""},
      {"receive", {{"quantity", 1}, {"skuId", "nope"}}, 400, "产品不存在: nope"},
  };
  for (const auto& c : cases) {
    auto r = s.op(c.kind, c.body);
    EXPECT_EQ(r.status, c.status) << c.kind << " " << c.body.dump() << " " << r.body;
    // An empty message means only the status is checked, as for the other company's warehouse.
    if (!c.message.empty()) {
      EXPECT_EQ(r.json_body()["message"], c.message) << c.kind;
    }
  }
  // Same source and target, and a shelf of another warehouse.
  std::string other_shelf =
      s.t.call("POST", "/supply/warehouse/shelves", {{"warehouseId", s.wh2}, {"shelfCode", "Z-09"}}, &s.t.admin).json_body()["id"];
  EXPECT_EQ(s.op("transfer-out", {{"quantity", 1}, {"targetWarehouseId", s.wh}}).status, 400);
  EXPECT_EQ(s.op("receive", {{"quantity", 1}, {"shelfId", other_shelf}}).status, 400);
  // Another company cannot post into our warehouse or read our product's stock.
  EXPECT_EQ(s.op("receive", {{"quantity", 1}}, &other).status, 400);
  EXPECT_EQ(s.t.call("GET", "/supply/warehouse/inventory/by-sku/" + s.sku, nullptr, &other).status, 404);

  // After every refusal the line still holds only the first receipt: 3 available and 1 record.
  EXPECT_EQ(s.line(s.wh)["available"], 3);
  EXPECT_EQ(s.records()["total"], 1);
}

// 5 units go to B-01, 5 to A-01 and 3 to no shelf, so the line holds 13 while the shelves hold 10.
TEST(Inventory, ShelvesFollowTheLineAndNeverHoldMoreThanIt) {
  Stock s;
  ASSERT_EQ(s.op("receive", {{"quantity", 5}, {"shelfId", s.shelf_b}}).status, 200);
  ASSERT_EQ(s.op("receive", {{"quantity", 5}, {"shelfId", s.shelf_a}}).status, 200);
  ASSERT_EQ(s.op("receive", {{"quantity", 3}}).status, 200);  // unshelved
  EXPECT_EQ(s.shelves(), (std::map<std::string, int64_t>{{"A-01", 5}, {"B-01", 5}}));

  // A named shelf cannot give more than it holds, even though the line could.
  auto r = s.op("adjust", {{"targetQuantity", 6}, {"shelfId", s.shelf_a}});
  EXPECT_EQ(r.status, 409) << r.body;
  EXPECT_EQ(r.json_body()["message"], "OPS-1A2B 库位 A-01 库存不足：需要 7，现有 5，缺 2");
  EXPECT_EQ(s.line(s.wh)["available"], 13);

  // Without a shelf: the 3 unshelved units go first, then shelves in code order.
  ASSERT_EQ(s.op("adjust", {{"targetQuantity", 6}}).status, 200);
  // The 7 units removed are the 3 unshelved ones, then 4 of A-01's 5, which leaves 1; B-01 is
  // untouched.
  EXPECT_EQ(s.shelves(), (std::map<std::string, int64_t>{{"A-01", 1}, {"B-01", 5}}));
  // Inspection moves between buckets of the same stock: shelves stay.
  ASSERT_EQ(s.op("receive", {{"quantity", 2}, {"toQc", true}, {"shelfId", s.shelf_b}}).status, 200);
  ASSERT_EQ(s.op("qc", {{"quantity", 2}, {"result", "reject"}}).status, 200);
  // The 2 units received into QC on B-01 raise it to 7, and rejecting them leaves the shelf count
  // as it is.
  EXPECT_EQ(s.shelves(), (std::map<std::string, int64_t>{{"A-01", 1}, {"B-01", 7}}));
}

TEST(Inventory, DailyFiguresCloseOnTodaysOnHand) {
  Stock s;
  ASSERT_EQ(s.op("receive", {{"quantity", 10}}).status, 200);
  // now is in milliseconds; this moves the clock forward one day, and a new session is taken after
  // each jump.
  s.t.now += 24LL * 3600 * 1000;
  s.t.admin = s.t.login(TestApp::kCompany, "admin", TestApp::kPassword);
  ASSERT_EQ(s.op("transfer-out", {{"quantity", 4}}).status, 200);
  ASSERT_EQ(s.op("receive", {{"quantity", 2}, {"toQc", true}}).status, 200);
  ASSERT_EQ(s.op("qc", {{"quantity", 2}, {"result", "pass"}}).status, 200);
  // Two more days pass, so the range spans four days, two of them without postings.
  s.t.now += 2 * 24LL * 3600 * 1000;
  s.t.admin = s.t.login(TestApp::kCompany, "admin", TestApp::kPassword);
  json rows = s.t.call("POST", "/supply/warehouse/inventory-records/day-list", {{"warehouseId", s.wh}}, &s.t.admin).json_body()["rows"];
  ASSERT_EQ(rows.size(), 4u);  // first posting's day to today
  for (size_t i = 0; i + 1 < rows.size(); ++i) {
    EXPECT_GT(rows[i]["snapshotDate"].get<std::string>(), rows[i + 1]["snapshotDate"].get<std::string>());
    // Rows are newest first, so each day opens on the previous day's close.
    EXPECT_EQ(rows[i]["openingQty"], rows[i + 1]["closingQty"]);
  }
  for (const auto& r : rows)
    EXPECT_EQ(r["openingQty"].get<int64_t>() + r["inQty"].get<int64_t>() - r["outQty"].get<int64_t>(), r["closingQty"].get<int64_t>());
  // The last row is the first day, with only the 10 received.
  EXPECT_EQ(rows.back()["inQty"], 10);
  EXPECT_EQ(rows[2]["inQty"], 2);   // into inspection counts as on hand; passing it does not count twice
  EXPECT_EQ(rows[2]["outQty"], 4);  // the transfer leaves at the source
  // Today's close is 10 + 2 - 4 = 8, carried through the two quiet days, and it must equal the
  // line's on-hand figure.
  EXPECT_EQ(rows[0]["closingQty"], s.line(s.wh)["onHand"]);
}

// The current-stock list is read page by page from an index on the product's code: its order, its
// pages and its keyword must be those of one sorted list, whatever the paths behind them.
TEST(Inventory, CurrentStockIsOneListByWarehouseThenCodeAndItsKeywordFindsEveryText) {
  Stock s;
  // The fixture's product is included so the list spans five products in each warehouse.
  std::map<std::string, std::string> ids = {{"OPS-1A2B", s.sku}};
  for (const auto& [code, name, seller] : std::vector<std::tuple<std::string, std::string, std::string>>{
           {"ZED-9", "台灯 50%_off", ""}, {"abc-7", "马克杯", "B0SELL\"Q"}, {"MID-5", "收纳袋", ""}}) {
    json body = {{"skuCode", code}, {"skuName", name}};
    // Only products with a seller SKU send the field.
    if (!seller.empty()) body["sellerSku"] = seller;
    ids[code] = s.t.call("POST", "/supply/material", body, &s.t.admin).json_body()["id"];
  }
  ids["CS-LAMP"] = s.t.call("POST", "/supply/material/consumables", {{"consumableCode", "CS-LAMP"}, {"consumableName", "气泡膜"}},
                            &s.t.admin).json_body()["id"];
  // 2 units of each of the five products go into both warehouses: ten stock lines.
  for (const auto& [code, id] : ids)
    for (const auto& w : {s.wh, s.wh2}) ASSERT_EQ(s.op("receive", {{"warehouseId", w}, {"skuId", id}, {"quantity", 2}}).status, 200);
  // A code changed after its lines exist: the line sorts under the new code.
  ASSERT_EQ(s.t.call("PUT", "/supply/material/" + ids["MID-5"], {{"skuCode", "AAA-5"}}, &s.t.admin).status, 200);

  auto page = [&](const std::string& query) {
    auto r = s.t.call("GET", "/supply/inventory/detail?" + query, nullptr, &s.t.admin);
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json_body();
  };
  auto codes = [](const json& p) {
    std::vector<std::string> out;
    for (const auto& r : p["data"]) out.push_back(r["warehouseName"].get<std::string>() + "/" + r["skuCode"].get<std::string>());
    return out;
  };
  // Warehouse names ascending (主仓 < 二号仓 in code points), then the code as stored.
  const std::vector<std::string> all = {"主仓/AAA-5",   "主仓/CS-LAMP",   "主仓/OPS-1A2B",   "主仓/ZED-9",   "主仓/abc-7",
                                        "二号仓/AAA-5", "二号仓/CS-LAMP", "二号仓/OPS-1A2B", "二号仓/ZED-9", "二号仓/abc-7"};
  // Codes sort by their stored bytes, so upper case comes before lower case and abc-7 is last in
  // each warehouse.
  EXPECT_EQ(codes(page("page=1&pageSize=50")), all);
  EXPECT_EQ(page("page=1&pageSize=50")["total"], 10);
  // Pages of 3 across the warehouse boundary join up to the whole list; past the end is empty.
  std::vector<std::string> joined;
  for (int p = 1; p <= 4; ++p) {
    json one = page("page=" + std::to_string(p) + "&pageSize=3");
    EXPECT_EQ(one["total"], 10);
    for (const auto& c : codes(one)) joined.push_back(c);
  }
  EXPECT_EQ(joined, all);
  EXPECT_TRUE(page("page=5&pageSize=3")["data"].empty());
  // The main warehouse alone has 5 lines; page 2 of size 2 holds its third and fourth.
  EXPECT_EQ(codes(page("warehouseId=" + s.wh + "&page=2&pageSize=2")), (std::vector<std::string>{"主仓/OPS-1A2B", "主仓/ZED-9"}));
  EXPECT_EQ(page("warehouseId=" + s.wh + "&page=2&pageSize=2")["total"], 5);

  struct Case {
    std::string keyword;  // as typed, URL-encoded here
    std::vector<std::string> found;
  } cases[] = {
      {"ops-1a", {"主仓/OPS-1A2B", "二号仓/OPS-1A2B"}},        // code, any case, through the index
      {"ABC", {"主仓/abc-7", "二号仓/abc-7"}},                  // code stored in lower case
      {"%E5%8F%B0%E7%81%AF", {"主仓/ZED-9", "二号仓/ZED-9"}},  // 台灯: a name, two characters (no index)
      {"50%25_o", {"主仓/ZED-9", "二号仓/ZED-9"}},             // % and _ are plain characters
      {"%25", {"主仓/ZED-9", "二号仓/ZED-9"}},
      {"sell%22q", {"主仓/abc-7", "二号仓/abc-7"}},            // the seller SKU, a quote inside
      {"%E6%B0%94%E6%B3%A1", {"主仓/CS-LAMP", "二号仓/CS-LAMP"}},  // a consumable's name
      {"AAA", {"主仓/AAA-5", "二号仓/AAA-5"}},                  // the changed code
      {"MID-5", {}},                                             // the old one no longer
      {"%22%20OR%201%3D1", {}},                                  // query syntax is text
  };
  for (const auto& c : cases) {
    json p = page("keyword=" + c.keyword + "&pageSize=50");
    EXPECT_EQ(codes(p), c.found) << c.keyword;
    EXPECT_EQ(p["total"], c.found.size()) << c.keyword;
  }
  EXPECT_EQ(codes(page("keyword=ops&warehouseId=" + s.wh)), (std::vector<std::string>{"主仓/OPS-1A2B"}));
  // A case-insensitive "a" matches AAA-5, CS-LAMP, OPS-1A2B and abc-7 in each warehouse, 8 lines
  // in all; page 2 of size 4 is exactly the second warehouse's four.
  EXPECT_EQ(codes(page("keyword=a&page=2&pageSize=4")), (std::vector<std::string>{"二号仓/AAA-5", "二号仓/CS-LAMP", "二号仓/OPS-1A2B", "二号仓/abc-7"}));
}

// 30 received at unit cost 2.5, then 9 transferred out without a target, so they stay in transit
// at the source.
TEST(Inventory, CurrentStockShowsCostsAndPlanningFigures) {
  Stock s;
  ASSERT_EQ(s.op("receive", {{"quantity", 30}}).status, 200);
  ASSERT_EQ(s.op("cost", {{"unitCost", 2.5}}).status, 200);
  ASSERT_EQ(s.op("transfer-out", {{"quantity", 9}}).status, 200);  // 9 units out in the last 30 days
  json page = s.t.call("GET", "/supply/inventory/detail?keyword=ops-1a", nullptr, &s.t.admin).json_body();
  ASSERT_EQ(page["total"], 1);
  json row = page["data"][0];
  EXPECT_EQ(row["skuCode"], "OPS-1A2B");
  EXPECT_EQ(row["quantity"], 21);
  EXPECT_EQ(row["onHand"], 21);
  // 21 in the warehouse × 2.5 = 52.5; the 9 in transit × 2.5 = 22.5 on the next line.
  EXPECT_DOUBLE_EQ(row["inWarehouseCost"].get<double>(), 52.5);
  EXPECT_DOUBLE_EQ(row["inTransitCost"].get<double>(), 22.5);
  EXPECT_EQ(row["safetyStock"], 0);  // no supplier: no lead time
  EXPECT_EQ(row["reorderPoint"], 9);  // ⌈9·(0+30)/30⌉
  // None of the text of this product contains %, so a literal % finds nothing.
  EXPECT_EQ(s.t.call("GET", "/supply/inventory/detail?keyword=%25", nullptr, &s.t.admin).json_body()["total"], 0);

  // 21 available > reorder point 9: no alert yet. Down to 5: low stock, to 0: out of stock.
  auto alerts = [&] { return s.t.call("GET", "/supply/inventory/alerts", nullptr, &s.t.admin).json_body()["data"]; };
  EXPECT_EQ(alerts().size(), 0u);
  // 5 available is below the reorder point of 9, so one low-stock alert appears.
  ASSERT_EQ(s.op("adjust", {{"targetQuantity", 5}}).status, 200);
  json a = alerts();
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0]["alertType"], "low_stock");
  EXPECT_EQ(a[0]["threshold"], 9);
  // Top up to 9 + ⌈9·30/30⌉ = 18, counting the 9 in transit: 18 - 5 - 9 = 4.
  EXPECT_EQ(a[0]["suggestedQty"], 4);
  // At 0 the alert becomes out of stock; the restock hint suggests 18 - 0 - 9 = 9 by the same
  // top-up rule.
  ASSERT_EQ(s.op("adjust", {{"targetQuantity", 0}}).status, 200);
  EXPECT_EQ(alerts()[0]["alertType"], "out_of_stock");
  json hints = s.t.call("GET", "/supply/inventory/restock", nullptr, &s.t.admin).json_body()["data"];
  ASSERT_EQ(hints.size(), 1u);
  EXPECT_EQ(hints[0]["urgency"], "high");
  EXPECT_EQ(hints[0]["suggestedQty"], 9);
}

// The warehouse typed fba is left out of the local sums, so its 100 units count nowhere below.
TEST(Inventory, ComparisonSumsLocalWarehousesOnly) {
  Stock s;
  std::string fba = s.t.call("POST", "/supply/warehouse", {{"name", "FBA"}, {"warehouseType", "fba"}}, &s.t.admin).json_body()["id"];
  ASSERT_EQ(s.op("receive", {{"quantity", 7}}).status, 200);
  ASSERT_EQ(s.op("receive", {{"warehouseId", s.wh2}, {"quantity", 3}, {"toQc", true}}).status, 200);
  // A zero quantity is refused and changes nothing in the second warehouse.
  ASSERT_EQ(s.op("transfer-out", {{"warehouseId", s.wh2}, {"quantity", 0}}).status, 400);
  ASSERT_EQ(s.op("receive", {{"warehouseId", fba}, {"quantity", 100}}).status, 200);
  json c = s.t.call("GET", "/supply/inventory/compare", nullptr, &s.t.admin).json_body();
  // 7 available in the main warehouse plus 3 pending QC in the second.
  EXPECT_EQ(c["summary"]["localOnHand"], 10);
  EXPECT_EQ(c["summary"]["localAvailable"], 7);
  ASSERT_EQ(c["rows"].size(), 1u);
  EXPECT_EQ(c["rows"][0]["localPendingQc"], 3);
  EXPECT_EQ(c["thirdpartyWarehouses"].size(), 0u);
}

TEST(Inventory, ProductWithStockCannotBeDeleted) {
  Stock s;
  ASSERT_EQ(s.op("receive", {{"quantity", 1}}).status, 200);
  // The request deletes the warehouse, which holds one unit, and is refused with a conflict.
  auto r = s.t.call("DELETE", "/supply/warehouse/" + s.wh, nullptr, &s.t.admin);
  EXPECT_EQ(r.status, 409) << r.body;
}

}  // namespace
}  // namespace corvex::testing

namespace corvex::testing {
namespace {

// ---- warehouse orders -----------------------------------------------------------------------

TEST(WarehouseOrderRules, StatusMovesByKindAndAction) {
  using resources::warehouse_orders::next_state;
  // next_state returns the new status, or an empty string when the action is not allowed from that
  // kind and status.
  const json none = json::object();
  struct Case {
    std::string kind, status, verb;
    json body;
    std::string to;
  } cases[] = {
      {"in", "draft", "transition", {{"status", "pending"}}, "pending"},
      {"in", "pending", "transition", {{"status", "approved"}}, "approved"},
      {"in", "draft", "transition", {{"status", "approved"}}, ""},  // no skipping the review
      {"dispatch", "pending", "transition", {{"status", "approved"}}, ""},
      {"dispatch", "pending", "examine", {{"approved", true}}, "approved"},
      {"dispatch", "pending", "examine", {{"approved", false}}, "draft"},
      {"dispatch", "draft", "examine", {{"approved", true}}, ""},
      {"out", "pending", "examine", {{"approved", true}}, ""},
      {"dispatch", "pending", "examine", {{"approved", "yes"}}, ""},
      {"transfer", "approved", "complete", none, "completed"},
      {"transfer", "pending", "complete", none, ""},
      {"exchange", "approved", "cancel", none, "cancelled"},
      {"exchange", "completed", "cancel", none, ""},
      {"exchange", "cancelled", "transition", {{"status", "pending"}}, ""},
  };
  // Dispatch orders are approved only through examine with a boolean approved, where false sends
  // the order back to draft; complete works only from approved; completed and cancelled accept
  // nothing.
  for (const auto& c : cases) EXPECT_EQ(next_state(c.kind, c.status, c.verb, c.body), c.to) << c.kind << " " << c.status << " " << c.verb;
}

// Adds order calls to the stock fixture; create defaults to the main warehouse.
struct Orders : Stock {
  Reply create(json body) {
    if (!body.contains("warehouseId")) body["warehouseId"] = wh;
    return t.call("POST", "/supply/warehouse/orders", body, &t.admin);
  }
  Reply act(const std::string& id, const std::string& verb, const json& body = json::object()) {
    return t.call("POST", "/supply/warehouse/orders/" + id + "/" + verb, body, &t.admin);
  }
  // draft → pending → approved → completed; returns the status of the last call.
  int complete(const std::string& id) {
    act(id, "transition", {{"status", "pending"}});
    act(id, "transition", {{"status", "approved"}});
    return act(id, "complete").status;
  }
};

TEST(WarehouseOrders, CompletingPostsTheLinesAndNumbersByKind) {
  Orders o;
  // The order's notes come back as its remark, and totalQuantity sums the item quantities.
  auto in = o.create({{"kind", "in"}, {"notes", "首批"}, {"items", {{{"skuId", o.sku}, {"quantity", 8}, {"shelfId", o.shelf_a}, {"unitCost", 3}}}}});
  ASSERT_EQ(in.status, 201) << in.body;
  json order = in.json_body();
  EXPECT_EQ(order["status"], "draft");
  EXPECT_EQ(order["remark"], "首批");
  EXPECT_EQ(order["totalQuantity"], 8);
  // The prefix comes from the kind, and each kind has its own counter, so each kind's first order
  // ends in 0001.
  EXPECT_EQ(order["orderNo"], "IN-20270115-0001");
  // Completing posts the line: 8 available, all on the shelf named in the item.
  ASSERT_EQ(o.complete(order["id"]), 200);
  EXPECT_EQ(o.line(o.wh)["available"], 8);
  EXPECT_EQ(o.shelves()["A-01"], 8);

  auto trf = o.create({{"kind", "transfer"}, {"targetWarehouseId", o.wh2}, {"items", {{{"skuId", o.sku}, {"quantity", 5}}}}});
  ASSERT_EQ(trf.status, 201) << trf.body;
  EXPECT_EQ(trf.json_body()["orderNo"], "TRF-20270115-0001");
  ASSERT_EQ(o.complete(trf.json_body()["id"]), 200);
  EXPECT_EQ(o.line(o.wh)["available"], 3);
  // A completed transfer order lands straight in the target's available stock: 8 - 5 = 3 here, 5
  // there, nothing left in transit.
  EXPECT_EQ(o.line(o.wh2)["available"], 5);
  EXPECT_EQ(o.line(o.wh2)["transferInTransit"], 0);

  auto ex = o.create({{"kind", "exchange"},
                      {"items", {{{"skuId", o.sku}, {"quantity", 2}, {"direction", "out"}}, {{"skuId", o.sku}, {"quantity", 1}, {"direction", "in"}}}}});
  ASSERT_EQ(ex.status, 201) << ex.body;
  // The exchange sends 2 out and takes 1 in: 3 - 2 + 1 = 2.
  ASSERT_EQ(o.complete(ex.json_body()["id"]), 200);
  EXPECT_EQ(o.line(o.wh)["available"], 2);

  json rec = o.records();
  // The newest record points back to the exchange order's number.
  EXPECT_EQ(rec["rows"][0]["sourceNo"], "EXC-20270115-0001");
  json detail = o.t.call("GET", "/supply/warehouse/orders/" + order["id"].get<std::string>(), nullptr, &o.t.admin).json_body();
  EXPECT_EQ(detail["items"][0]["sku"], "OPS-1A2B");
  EXPECT_EQ(detail["items"][0]["shelfCode"], "A-01");
  EXPECT_EQ(detail["status"], "completed");
  EXPECT_FALSE(detail["effectiveAt"].is_null());
}

TEST(WarehouseOrders, ARefusedCompletionKeepsTheOrderApprovedAndTheStock) {
  Orders o;
  ASSERT_EQ(o.op("receive", {{"quantity", 3}}).status, 200);
  // Two out lines of 2 each against 3 held: the first would pass, the second is short by 1.
  auto out = o.create({{"kind", "out"}, {"items", {{{"skuId", o.sku}, {"quantity", 2}}, {{"skuId", o.sku}, {"quantity", 2}}}}});
  ASSERT_EQ(out.status, 201);
  std::string id = out.json_body()["id"];
  auto r = [&] {
    o.act(id, "transition", {{"status", "pending"}});
    o.act(id, "transition", {{"status", "approved"}});
    return o.act(id, "complete");
  }();
  // The refusal covers the whole order: no line is posted, the status stays approved, and only the
  // receipt's record exists.
  EXPECT_EQ(r.status, 409);
  EXPECT_EQ(r.json_body()["message"], "OPS-1A2B 可用不足：需要 2，现有 1，缺 1");
  EXPECT_EQ(o.t.call("GET", "/supply/warehouse/orders/" + id, nullptr, &o.t.admin).json_body()["status"], "approved");
  EXPECT_EQ(o.line(o.wh)["available"], 3);
  EXPECT_EQ(o.records()["total"], 1);
  // Final states take no action; orders are cancelled, never deleted; a status is not patched.
  EXPECT_EQ(o.act(id, "cancel").status, 200);
  EXPECT_EQ(o.act(id, "complete").status, 409);
  EXPECT_EQ(o.act(id, "cancel").status, 409);
  EXPECT_EQ(o.t.call("DELETE", "/supply/warehouse/orders/" + id, nullptr, &o.t.admin).status, 409);
  std::string draft = o.create({{"kind", "in"}, {"items", {{{"skuId", o.sku}, {"quantity", 1}}}}}).json_body()["id"];
  // A status cannot be set by a patch, even on a draft order.
  EXPECT_EQ(o.t.call("PATCH", "/supply/warehouse/orders/" + draft, {{"status", "completed"}}, &o.t.admin).status, 409);
  EXPECT_EQ(o.line(o.wh)["available"], 3);
}

TEST(WarehouseOrders, BadOrdersAreRefusedAndNothingIsCreated) {
  Orders o;
  std::string foreign_shelf =
      o.t.call("POST", "/supply/warehouse/shelves", {{"warehouseId", o.wh2}, {"shelfCode", "X-1"}}, &o.t.admin).json_body()["id"];
  json line = {{"skuId", o.sku}, {"quantity", 1}};
  struct Case {
    json body;
    std::string message;
  } cases[] = {
      {{{"kind", "return"}, {"items", {line}}}, "单据类型须为 in、out、transfer、dispatch 或 exchange"},
      {{{"kind", "in"}, {"items", json::array()}}, "至少需要一条有效明细行(SKU + 数量)"},
      {{{"kind", "transfer"}, {"items", {line}}}, "请选择目标仓库"},
      {{{"kind", "transfer"}, {"targetWarehouseId", o.wh}, {"items", {line}}}, "调入仓库不能与调出仓库相同"},
      {{{"kind", "in"}, {"items", {{{"skuId", o.sku}, {"quantity", 0}}}}}, "第 1 行：数量须为不小于 1 的整数"},
      {{{"kind", "in"}, {"items", {{{"skuId", "nope"}, {"quantity", 1}}}}}, "第 1 行：产品不存在"},
      {{{"kind", "in"}, {"items", {{{"skuId", o.sku}, {"quantity", 1}, {"unitCost", -1}}}}}, "第 1 行：单位成本不能为负数"},
      {{{"kind", "in"}, {"items", {{{"skuId", o.sku}, {"quantity", 1}, {"shelfId", foreign_shelf}}}}}, "第 1 行：库位不属于所选仓库"},
      {{{"kind", "exchange"}, {"items", {{{"skuId", o.sku}, {"quantity", 1}, {"direction", "sideways"}}}}}, "第 1 行：方向须为 out 或 in"},
  };
  for (const auto& c : cases) {
    auto r = o.create(c.body);
    EXPECT_EQ(r.status, 400) << c.body.dump() << " " << r.body;
    EXPECT_EQ(r.json_body()["message"], c.message);
  }
  // No refused request left an order behind.
  EXPECT_EQ(o.t.call("POST", "/supply/warehouse/orders/list", {{"kind", "in"}}, &o.t.admin).json_body()["total"], 0);
}

// ---- stock-takings --------------------------------------------------------------------------

TEST(StockTakings, CountedDifferencesAreBookedAndTheSentBookFigureIgnored) {
  // Two more products: OPS-2 gets stock, while OPS-3 has none when the snapshot is taken.
  Stock s;
  std::string other = s.t.call("POST", "/supply/material", {{"skuCode", "OPS-2"}, {"skuName", "二号"}}, &s.t.admin).json_body()["id"];
  std::string third = s.t.call("POST", "/supply/material", {{"skuCode", "OPS-3"}, {"skuName", "三号"}}, &s.t.admin).json_body()["id"];
  ASSERT_EQ(s.op("receive", {{"quantity", 10}, {"shelfId", s.shelf_a}}).status, 200);
  ASSERT_EQ(s.op("receive", {{"skuId", other}, {"quantity", 4}}).status, 200);
  auto r = s.t.call("POST", "/supply/warehouse/stock-takings", {{"warehouseId", s.wh}, {"notes", "月末"}}, &s.t.admin);
  ASSERT_EQ(r.status, 201) << r.body;
  json taking = r.json_body();
  // The snapshot holds only products with stock in the warehouse: the fixture's product and OPS-2.
  EXPECT_EQ(taking["totalSkus"], 2);
  EXPECT_EQ(taking["status"], "draft");
  std::string id = taking["id"];
  auto act = [&](const std::string& verb, const json& body = json::object()) {
    return s.t.call("POST", "/supply/warehouse/stock-takings/" + id + "/" + verb, body, &s.t.admin);
  };
  // Completion needs a count and a started taking; a second start is refused.
  EXPECT_EQ(act("complete").status, 409);
  EXPECT_EQ(act("start").status, 200);
  EXPECT_EQ(act("start").status, 409);
  EXPECT_EQ(act("submit-count", {{"items", json::array()}}).status, 400);
  EXPECT_EQ(act("submit-count", {{"items", {{{"skuId", s.sku}, {"countedQty", -1}}}}}).status, 400);
  // 10 on the books counted as 7 (the page claims a book figure of 99: ignored); 3 of a product
  // the snapshot did not hold; the second product is left uncounted.
  ASSERT_EQ(act("submit-count", {{"items", {{{"skuId", s.sku}, {"expectedQty", 99}, {"countedQty", 7}},
                                            {{"skuId", third}, {"expectedQty", 0}, {"countedQty", 3}}}}}).status, 200);
  // The count adds OPS-3, which the snapshot lacked, so the taking now has 3 lines.
  json lines = act("load-inventory").json_body()["items"];
  ASSERT_EQ(lines.size(), 3u);
  json detail = s.t.call("GET", "/supply/warehouse/stock-takings/" + id, nullptr, &s.t.admin).json_body();
  EXPECT_EQ(detail["status"], "reviewing");
  EXPECT_EQ(detail["countedSkus"], 2);
  // Two lines differ from the books: -3 and +3.
  EXPECT_EQ(detail["varianceCount"], 2);
  EXPECT_EQ(detail["remark"], "月末");
  ASSERT_EQ(act("complete").status, 200);
  // The loss of 3 leaves the shelf that held the 10 units: 10 → 7.
  EXPECT_EQ(s.line(s.wh)["available"], 7);
  EXPECT_EQ(s.shelves()["A-01"], 7);
  json rec = s.t.call("POST", "/supply/warehouse/inventory-records/list", {{"changeType", "taking_loss"}}, &s.t.admin).json_body();
  ASSERT_EQ(rec["total"], 1);
  EXPECT_EQ(rec["rows"][0]["changeQty"], -3);
  EXPECT_EQ(rec["rows"][0]["sourceNo"], detail["takingNo"]);
  // OPS-3's 3 counted units are booked as one gain.
  EXPECT_EQ(s.t.call("POST", "/supply/warehouse/inventory-records/list", {{"changeType", "taking_gain"}}, &s.t.admin).json_body()["total"], 1);
  json second = s.t.call("GET", "/supply/warehouse/inventory/by-sku/" + other, nullptr, &s.t.admin).json_body()["byWarehouse"][0];
  EXPECT_EQ(second["available"], 4);  // uncounted: untouched
  // A completed taking cannot be cancelled.
  EXPECT_EQ(act("cancel").status, 409);
}

TEST(StockTakings, ScopesNeedTheirChoiceAndSnapshotOnlyIt) {
  Stock s;
  ASSERT_EQ(s.op("receive", {{"quantity", 5}, {"shelfId", s.shelf_a}}).status, 200);
  ASSERT_EQ(s.op("receive", {{"quantity", 2}, {"shelfId", s.shelf_b}}).status, 200);
  auto create = [&](json body) {
    body["warehouseId"] = s.wh;
    return s.t.call("POST", "/supply/warehouse/stock-takings", body, &s.t.admin);
  };
  // A shelf scope needs shelf ids, a subset scope needs at least one product, and an unknown scope
  // is refused.
  EXPECT_EQ(create({{"scope", "shelf"}}).status, 400);
  EXPECT_EQ(create({{"scope", "sku_subset"}, {"skuIds", json::array()}}).status, 400);
  EXPECT_EQ(create({{"scope", "everything"}}).status, 400);
  auto shelf = create({{"scope", "shelf"}, {"shelfIds", {s.shelf_b}}});
  ASSERT_EQ(shelf.status, 201) << shelf.body;
  ASSERT_EQ(shelf.json_body()["items"].size(), 1u);
  // Only B-01's 2 units are in the snapshot; A-01's 5 are out of scope.
  EXPECT_EQ(shelf.json_body()["items"][0]["expectedQty"], 2);
  EXPECT_EQ(shelf.json_body()["items"][0]["shelfCode"], "B-01");
  // Counted 1 on shelf B-01 (the page names the product only): the loss leaves that shelf.
  std::string sid = shelf.json_body()["id"];
  auto act = [&](const std::string& verb, const json& body = json::object()) {
    return s.t.call("POST", "/supply/warehouse/stock-takings/" + sid + "/" + verb, body, &s.t.admin);
  };
  // The count names only the product, but it is booked against B-01, the only shelf in scope.
  ASSERT_EQ(act("submit-count", {{"items", {{{"skuId", s.sku}, {"countedQty", 1}}}}}).status, 200);
  ASSERT_EQ(act("complete").status, 200);
  EXPECT_EQ(s.shelves(), (std::map<std::string, int64_t>{{"A-01", 5}, {"B-01", 1}}));
  // The one-unit loss leaves 5 + 1 = 6 available.
  EXPECT_EQ(s.line(s.wh)["available"], 6);
  auto subset = create({{"scope", "sku_subset"}, {"skuIds", {s.sku}}});
  ASSERT_EQ(subset.status, 201);
  // A subset snapshot taken after completion sees the new figure of 6.
  EXPECT_EQ(subset.json_body()["items"][0]["expectedQty"], 6);
}

}  // namespace
}  // namespace corvex::testing
