// Purchase orders: the status machine as a table, then through the real dispatcher — create
// refusals that make nothing, every command from every status, receipts and returns with the
// ledger's figures and records, line edits with their history, batch approve/return, scopes and
// other enterprises.
#include <gtest/gtest.h>

#include <map>
#include <tuple>

#include "auth/accounts.hpp"
#include "ledger/ledger.hpp"
#include "resources/purchase_orders.hpp"
#include "purchase_fixture.hpp"
#include "test_support.hpp"

namespace corvex::testing {
namespace {

namespace po = resources::purchase_orders;

// (status, command) → status; anything not listed is refused.
const std::map<std::pair<std::string, std::string>, std::string> kAllowed = {
    {{"draft", "submit"}, "pending"},     {{"draft", "resubmit"}, "pending"},   {{"draft", "cancel"}, "cancelled"},
    {{"pending", "approve"}, "approved"}, {{"pending", "reject"}, "draft"},     {{"pending", "recall"}, "draft"},
    {{"pending", "cancel"}, "cancelled"}, {{"approved", "send"}, "sent"},       {{"approved", "cancel"}, "cancelled"},
    {{"sent", "cancel"}, "cancelled"},    {{"partial", "cancel"}, "cancelled"}, {{"received", "close"}, "closed"},
    {{"received", "cancel"}, "cancelled"},
};
// Returns the target status from kAllowed, or the empty string when the pair is absent; the empty
// string is the same refusal marker that po::next_status must return, so both sides compare
// directly.
std::string expected(const std::string& status, const std::string& command) {
  auto it = kAllowed.find({status, command});
  return it == kAllowed.end() ? "" : it->second;
}

// Walks every status against every command, so a pair added to or dropped from the server's
// machine without updating kAllowed fails here. The same loop pins the booking rules: receipts
// only while sent or partial, returns also once received, "out" in no status, and line edits only
// in draft and pending.
TEST(PurchaseRules, EveryCommandFromEveryStatus) {
  for (const auto& st : po::kStatuses) {
    // The streamed status and command name the failing pair, since the loop otherwise reports only
    // the assertion line.
    for (const auto& c : po::kCommands) EXPECT_EQ(po::next_status(st, c), expected(st, c)) << st << " " << c;
    // "receive" is not in the table, so next_status refuses it from every status.
    EXPECT_EQ(po::next_status(st, "receive"), "") << st;
    EXPECT_EQ(po::books(st, "in"), st == "sent" || st == "partial") << st;
    EXPECT_EQ(po::books(st, "return"), st == "sent" || st == "partial" || st == "received") << st;
    EXPECT_FALSE(po::books(st, "out")) << st;
    EXPECT_EQ(po::lines_editable(st), st == "draft" || st == "pending") << st;
  }
}

// Receipt status is derived from the lines. Case one has nothing received, so it stays sent. Case
// two has 2 of 5, so it is partial. Case three counts totalin on one line and receivedQty on the
// other, both complete, so it is received. Case four has 2 of 3 on the second line, so it is
// partial.
TEST(PurchaseRules, ReceiptsSetTheStatusAndTotalsRoundOnce) {
  struct Case {
    json items;
    std::string status;
  } cases[] = {
      {json::parse(R"([{"quantity":5,"totalin":0},{"quantity":3}])"), "sent"},
      {json::parse(R"([{"quantity":5,"totalin":2},{"quantity":3,"totalin":0}])"), "partial"},
      {json::parse(R"([{"quantity":5,"totalin":5},{"quantity":3,"receivedQty":3}])"), "received"},
      {json::parse(R"([{"quantity":5,"totalin":5},{"quantity":3,"receivedQty":2}])"), "partial"},
  };
  // The dumped items identify which case failed, because the cases carry no names.
  for (const auto& c : cases) EXPECT_EQ(po::status_after_receipts(c.items), c.status) << c.items.dump();

  // 3 × 0.333 three times: 2.997 as a whole, while rounding each line first would give 3.00.
  json order = {{"items", json::parse(R"([{"quantity":3,"unitPrice":0.333,"totalin":1},{"quantity":3,"unitPrice":0.333},
                                          {"quantity":3,"unitPrice":0.333,"receivedQty":2}])")}};
  // Totals are summed from quantity × unitPrice over all lines and rounded once at the end, while
  // each line's orderprice is rounded on its own.
  po::refresh_totals(order);
  // 3 + 3 + 3 = 9.
  EXPECT_EQ(order["totalQuantity"], 9);
  // 1 from the first line's totalin plus 2 from the third line's receivedQty; the middle line has
  // neither field and adds 0.
  EXPECT_EQ(order["receivedQuantity"], 3);
  EXPECT_DOUBLE_EQ(order["totalAmount"].get<double>(), 3.0);
  // The line's own 0.999 is rounded to 1.0 for display, but the order total is not built from
  // these rounded figures.
  EXPECT_DOUBLE_EQ(order["items"][0]["orderprice"].get<double>(), 1.0);
  // Changing only unitPrice while leaving the stale orderprice of 1.0 in place shows that refresh
  // recomputes each line from unitPrice rather than summing stored orderprices.
  order["items"][0]["unitPrice"] = 0.331;
  po::refresh_totals(order);
  EXPECT_DOUBLE_EQ(order["totalAmount"].get<double>(), 2.99);  // 2.991, not 1.00 + 1.00 + 1.00
}

// transit_of sums quantity − received per (warehouse, SKU) only while the order is sent or
// partial. Here SKU a gets (5 − 2) + (1 − 0) = 4, and SKU b gets 3 − 3 = 0, which is left out of
// the map entirely.
TEST(PurchaseRules, InTransitIsTheOutstandingOfSentAndPartialOrders) {
  json order = {{"poStatus", "partial"}, {"transitWarehouseId", "w1"},
                {"items", json::parse(R"([{"skuId":"a","quantity":5,"totalin":2},{"skuId":"b","quantity":3,"totalin":3},
                                          {"skuId":"a","quantity":1}])")}};
  // A single entry is expected, because zero outstanding leaves no key behind.
  po::Transit want = {{{"w1", "a"}, 4}};
  EXPECT_EQ(po::transit_of(order), want);
  // Every other status yields an empty map even though the same lines still have outstanding
  // quantities.
  for (const char* st : {"draft", "pending", "approved", "received", "closed", "cancelled"}) {
    order["poStatus"] = st;
    EXPECT_TRUE(po::transit_of(order).empty()) << st;
  }
  // transit_moves diffs old against new. (w2,b) grows by 2, (w1,a) shrinks from 4 to 1 by 3, and
  // (w1,b) disappears by 2. That gives one expect_inbound and two cancel_inbound moves, each
  // carrying the absolute difference.
  auto moves = po::transit_moves({{{"w1", "a"}, 4}, {{"w1", "b"}, 2}}, {{{"w1", "a"}, 1}, {{"w2", "b"}, 2}});
  // Exactly three moves are expected, one per changed key and none for any unchanged key.
  ASSERT_EQ(moves.size(), 3u);
  // What grows comes first, so a move between warehouses never dips below zero on the way.
  EXPECT_EQ(std::tie(moves[0].op, moves[0].warehouse_id, moves[0].sku_id, moves[0].quantity),
            std::make_tuple(std::string("expect_inbound"), std::string("w2"), std::string("b"), int64_t(2)));
  // The two shrinking moves keep key order, so (w1,a) precedes (w1,b); the SKU of this move is not
  // asserted.
  EXPECT_EQ(std::tie(moves[1].op, moves[1].warehouse_id, moves[1].quantity),
            std::make_tuple(std::string("cancel_inbound"), std::string("w1"), int64_t(3)));
  EXPECT_EQ(std::tie(moves[2].op, moves[2].warehouse_id, moves[2].sku_id, moves[2].quantity),
            std::make_tuple(std::string("cancel_inbound"), std::string("w1"), std::string("b"), int64_t(2)));
}

// Checks ledger::plan_posting directly. The loader seeds w1 with quantity 1 and inbound 5 and
// every other warehouse with zeros. Each case then checks the planned buckets and the single stock
// record.
TEST(PurchaseRules, ReceiptsTakeTheInTransitOfTheOrdersWarehouseWhereverTheGoodsArrive) {
  // Builds one posting line for SKU "s". warehouse_id is where the goods land and
  // target_warehouse_id is whose in-transit is consumed, as the w2/w1 case below shows.
  auto line = [](std::string op, std::string wh, std::string target, int64_t q) {
    ledger::PostLine l;
    l.op = std::move(op);
    l.warehouse_id = std::move(wh);
    l.target_warehouse_id = std::move(target);
    l.sku_id = "s";
    l.quantity = q;
    return l;
  };
  // Wraps the lines in a posting for source "PO-1" and plans it. The two lambdas supply the seeded
  // state per key and an identity mapping for ids.
  auto plan_of = [](std::vector<ledger::PostLine> lines) {
    ledger::Posting p{"PO-1", "", "", std::move(lines)};
    return ledger::plan_posting(
        p,
        [](const ledger::LineKey& k) {
          ledger::LineState s{{}, {}, true};
          // Only w1 holds stock, so any decrease elsewhere would have to fail the plan.
          at(s.buckets, ledger::Bucket::kQuantity) = k.warehouse_id == "w1" ? 1 : 0;
          at(s.buckets, ledger::Bucket::kInbound) = k.warehouse_id == "w1" ? 5 : 0;
          return s;
        },
        [](const std::string& id) { return id; });
  };
  using B = ledger::Bucket;
  // Expected results per case: w1 quantity and inbound, w2 quantity, the warehouse the record is
  // filed under, and the signed change.
  struct Case {
    ledger::PostLine line;
    int64_t w1_qty, w1_inbound, w2_qty;
    std::string record_wh;
    int64_t change;
  } cases[] = {
      {line("purchase_receive", "w1", "w1", 3), 4, 2, 0, "w1", 3},
      {line("purchase_receive", "w1", "", 3), 4, 2, 0, "w1", 3},
      {line("purchase_receive", "w2", "w1", 3), 1, 2, 3, "w2", 3},
      {line("purchase_return", "w1", "w1", 1), 0, 6, 0, "w1", -1},
  };
  // Receiving 3 into w1 gives quantity 1 + 3 = 4 and inbound 5 − 3 = 2, and an empty target
  // behaves the same way. Arriving in w2 for w1 leaves w1 quantity at 1 and w2 gets 3. A return of
  // 1 gives quantity 0 and inbound 6.
  for (const auto& c : cases) {
    auto plan = plan_of({c.line});
    // On failure the plan's error message is printed, so an unexpected refusal is readable.
    ASSERT_TRUE(std::holds_alternative<ledger::Plan>(plan)) << std::get<ledger::PlanError>(plan).message;
    const auto& pl = std::get<ledger::Plan>(plan);
    // A key the plan left untouched falls back to the loader's seed values, so w1 reads as 1/5 and
    // other warehouses read 0. The plan's line value is a pair whose second holds the resulting
    // LineState.
    auto bucket = [&](const std::string& wh, B b) {
      auto it = pl.lines.find({wh, "s"});
      return it == pl.lines.end() ? (wh == "w1" ? (b == B::kQuantity ? 1 : 5) : 0) : at(it->second.second.buckets, b);
    };
    // Labels each case by op and warehouse pair.
    SCOPED_TRACE(c.line.op + " " + c.line.warehouse_id + "<-" + c.line.target_warehouse_id);
    EXPECT_EQ(bucket("w1", B::kQuantity), c.w1_qty);
    EXPECT_EQ(bucket("w1", B::kInbound), c.w1_inbound);
    EXPECT_EQ(bucket("w2", B::kQuantity), c.w2_qty);
    // One record per line, filed on the quantity bucket; the in-transit change leaves no record of
    // its own.
    ASSERT_EQ(pl.records.size(), 1u);
    EXPECT_EQ(pl.records[0].change_type, c.line.op);
    // For the cross-warehouse receipt the record goes to w2, where the goods landed, not to the
    // target.
    EXPECT_EQ(pl.records[0].key.warehouse_id, c.record_wh);
    EXPECT_EQ(pl.records[0].bucket, B::kQuantity);
    EXPECT_EQ(pl.records[0].change, c.change);
  }
  // Receiving more than is in transit, or returning more than is available, refuses the document.
  for (const auto& l : {line("purchase_receive", "w2", "w1", 6), line("purchase_return", "w1", "w1", 2)}) {
    auto plan = plan_of({l});
    ASSERT_TRUE(std::holds_alternative<ledger::PlanError>(plan)) << l.op;
    EXPECT_EQ(std::get<ledger::PlanError>(plan).status, 409);
  }
}

// ---- through the dispatcher -----------------------------------------------------------------

TEST(PurchaseCreate, TheServerNumbersTotalsAndFillsCodes) {
  // The fixture's default order has two lines. Line A is 10 × 2.5 = 25.0 and line B is 4 × 1 =
  // 4.0, which gives the 14 and 29.0 checked below.
  Purchases p;
  // The whitespace-only poNumber counts as absent, so the server generates one.
  json o = p.make({{"poNumber", "  "}, {"warehouseId", p.wh}, {"expectedDeliveryDate", "2027-02-01T00:00:00Z"}, {"notes", "急"}});
  EXPECT_EQ(o["poStatus"], "draft");
  EXPECT_EQ(o["paymentStatus"], "unpaid");
  // A generated number ends in a four-digit sequence that starts at 0001 for the first order.
  EXPECT_EQ(o["poNumber"], "PO-20270115-0001");
  EXPECT_EQ(o["totalQuantity"], 14);
  EXPECT_EQ(o["receivedQuantity"], 0);
  EXPECT_DOUBLE_EQ(o["totalAmount"].get<double>(), 29.0);
  // The full timestamp is stored as its date part only.
  EXPECT_EQ(o["expectedDeliveryDate"], "2027-02-01");
  ASSERT_EQ(o["items"].size(), 2u);
  const json& a = o["items"][0];
  // Line ids are the order id, a dash, and a 1-based counter.
  EXPECT_EQ(a["id"], o["id"].get<std::string>() + "-1");
  // Both codes are filled from the SKU record, not from the request.
  EXPECT_EQ(a["productCode"], "PO-A");
  EXPECT_EQ(a["skuCode"], "PO-A");
  EXPECT_EQ(a["currency"], "CNY");
  EXPECT_DOUBLE_EQ(a["orderprice"].get<double>(), 25.0);
  EXPECT_EQ(a["totalin"], 0);
  EXPECT_EQ(a["supplierSkuId"], p.rel_a);
  // Each generated number takes the next sequence value.
  EXPECT_EQ(p.make()["poNumber"], "PO-20270115-0002");
  // A number typed by hand is kept, and the generator steps over it.
  EXPECT_EQ(p.make({{"poNumber", " PO-20270115-0003 "}})["poNumber"], "PO-20270115-0003");
  // The generator skips the sequence value already used by hand, giving 0004.
  EXPECT_EQ(p.make()["poNumber"], "PO-20270115-0004");
  // currencyCode " usd " is trimmed and upper-cased before the line currency is checked against
  // it.
  json usd = p.make({{"currencyCode", " usd "}, {"items", {{{"skuId", p.sku_b}, {"quantity", 1}, {"unitPrice", 1}, {"currency", "USD"}}}}});
  EXPECT_EQ(usd["currencyCode"], "USD");
  EXPECT_EQ(usd["items"][0]["currency"], "USD");
  // Deleting the USD draft leaves four orders for the list checks below.
  ASSERT_EQ(p.t.call("DELETE", "/supply/purchase-orders/" + usd["id"].get<std::string>(), nullptr, &p.t.admin).status, 204);

  // Lists: the unpaged array carries the lines; the paged list answers rows and total; both filter.
  p.command(o["id"], "submit");
  // GET without paging returns a bare array whose rows carry their items, filtered here to the one
  // pending order.
  auto all = p.t.call("GET", "/supply/purchase-orders?status=pending", nullptr, &p.t.admin).json_body();
  ASSERT_TRUE(all.is_array());
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0]["items"].size(), 2u);
  // All four orders belong to the fixture's main supplier, so filtering by the other supplier
  // returns none.
  EXPECT_EQ(p.t.call("GET", "/supply/purchase-orders?supplierId=" + p.other_supplier, nullptr, &p.t.admin).json_body().size(), 0u);
  // Four orders at 3 per page leave a single row on page 2, and total still counts all four.
  auto paged = p.t.call("POST", "/supply/purchase-orders/list", {{"page", 2}, {"pageSize", 3}}, &p.t.admin).json_body();
  EXPECT_EQ(paged["total"], 4);
  EXPECT_EQ(paged["rows"].size(), 1u);
  // The search matches part of the order number, and only the hand-numbered order contains that
  // fragment.
  auto found = p.t.call("POST", "/supply/purchase-orders/list", {{"search", "0115-0003"}}, &p.t.admin).json_body();
  EXPECT_EQ(found["total"], 1);
  // A supplier with orders stays.
  EXPECT_EQ(p.t.call("DELETE", "/supply/suppliers/" + p.supplier, nullptr, &p.t.admin).status, 409);
}

// 520 orders must all come back from the unpaged GET, so the plain list applies no row cap at that
// count.
TEST(PurchaseCreate, TheUnpagedListIsTheWholeFilteredList) {
  Purchases p;
  for (int i = 0; i < 520; ++i) p.make({{"items", {{{"skuId", p.sku_b}, {"quantity", 1}, {"unitPrice", 1}}}}});
  // The GET carries no filter, so it returns every order of the enterprise.
  auto all = p.t.call("GET", "/supply/purchase-orders", nullptr, &p.t.admin).json_body();
  ASSERT_TRUE(all.is_array());
  EXPECT_EQ(all.size(), 520u);
  // Rows are full orders with their lines, not headers only.
  EXPECT_EQ(all[0]["items"].size(), 1u);
}

// Each case changes one field of the default body and must be refused with a status and a message
// fragment. Afterwards only the one order made before the loop exists, one history entry exists,
// and no sequence number was consumed.
TEST(PurchaseCreate, RefusalsCreateNothing) {
  Purchases p;
  TestApp& t = p.t;
  // A second enterprise supplies ids that exist but belong elsewhere; they must read as not found,
  // like an unknown id.
  Session other = t.add_enterprise("Beta 贸易", "bob");
  std::string foreign_supplier = t.call("POST", "/supply/suppliers", {{"shortName", "外"}}, &other).json_body()["id"];
  std::string foreign_wh = t.call("POST", "/supply/warehouse", {{"name", "外仓"}}, &other).json_body()["id"];
  std::string foreign_sku = t.call("POST", "/supply/material", {{"skuCode", "X-1"}}, &other).json_body()["id"];
  // One real order makes the duplicate-number case possible and is the only order that should
  // survive.
  std::string existing = p.make()["poNumber"];
  // Builds a one-line items array from a valid line, overwriting only the keys given in change.
  auto line = [&](json change) {
    json l = {{"skuId", p.sku_a}, {"quantity", 2}, {"unitPrice", 1}};
    for (auto& [k, v] : change.items()) l[k] = v;
    return json::array({l});
  };
  // Each entry holds the body change, the expected status, and a fragment of the expected message.
  struct Case {
    json change;
    int status;
    std::string message;
  } cases[] = {
      {{{"supplierId", nullptr}}, 400, "请选择供应商"},
      {{{"supplierId", "nope"}}, 400, "供应商不存在"},
      {{{"supplierId", foreign_supplier}}, 400, "供应商不存在"},
      {{{"warehouseId", foreign_wh}}, 400, "入库仓库不存在"},
      {{{"items", json::array()}}, 400, "至少添加一个 SKU 项"},
      {{{"items", nullptr}}, 400, "至少添加一个 SKU 项"},
      {{{"items", line({{"skuId", foreign_sku}})}}, 400, "产品不存在"},
      {{{"items", line({{"skuId", ""}})}}, 400, "产品不存在"},
      {{{"items", line({{"quantity", 0}})}}, 400, "数量须为大于 0 的整数"},
      {{{"items", line({{"quantity", 1.5}})}}, 400, "数量须为大于 0 的整数"},
      {{{"items", line({{"quantity", "3"}})}}, 400, "数量须为大于 0 的整数"},
      {{{"items", line({{"unitPrice", -0.01}})}}, 400, "单价须为不小于 0 的数字"},
      {{{"items", line({{"unitPrice", "abc"}})}}, 400, "单价须为不小于 0 的数字"},
      {{{"currencyCode", "RMB"}}, 400, "币种须为 CNY、USD"},
      {{{"items", line({{"currency", "USD"}})}}, 400, "与采购单币种 CNY 不一致"},
      {{{"items", line({{"supplierSkuId", p.rel_other}})}}, 400, "报价关系不属于该供应商和产品"},
      {{{"items", line({{"skuId", p.sku_b}, {"supplierSkuId", p.rel_a}})}}, 400, "报价关系不属于该供应商和产品"},
      {{{"poNumber", existing}}, 409, "采购单号 " + existing + " 已存在"},
      {{{"poNumber", std::string(65, 'N')}}, 400, "poNumber"},
  };
  // p.body combines each case's change with the default order body before posting.
  for (const auto& c : cases) {
    json b = p.body(c.change);
    auto r = t.call("POST", "/supply/purchase-orders", b, &t.admin);
    // The printed change and response body locate the failing case.
    EXPECT_EQ(r.status, c.status) << c.change.dump() << ": " << r.body;
    // The message is matched as a substring, so a fuller server message still passes.
    EXPECT_NE(r.json_body().value("message", "").find(c.message), std::string::npos) << c.change.dump() << ": " << r.body;
  }
  // Only the order from p.make() exists; none of the refused posts created one.
  EXPECT_EQ(t.call("POST", "/supply/purchase-orders/list", json::object(), &t.admin).json_body()["total"], 1);
  EXPECT_EQ(t.call("GET", "/supply/purchase/history", nullptr, &t.admin).json_body().size(), 1u);  // the one create
  // The refusals spent no number.
  EXPECT_EQ(p.make()["poNumber"], "PO-20270115-0002");
}

// Runs every status × command pair on a fresh order. A refusal must return 409 naming the order
// number and change nothing. An accepted command must set the table's status, move in-transit by
// the outstanding quantity, and write a history entry.
TEST(PurchaseLifecycle, EveryCommandFromEveryStatusAndInTransitFollows) {
  Purchases p;
  for (const auto& st : po::kStatuses) {
    for (const auto& c : po::kCommands) {
      SCOPED_TRACE(st + " " + c);
      // p.in_status builds an order and drives it to st.
      json o = p.in_status(st);
      ASSERT_EQ(o["poStatus"], st);
      std::string id = o["id"];
      // stock returns a pair of available quantity (first) and in transit (second) for the
      // warehouse and SKU.
      auto before_a = p.stock(p.wh, p.sku_a);
      std::string to = expected(st, c);
      // Only where reject is allowed is a blank reason checked; elsewhere the status refusal would
      // mask it.
      if (c == "reject" && !to.empty()) {
        // A blank reason is bad input, whatever the status allows.
        EXPECT_EQ(p.command(id, c, {{"comment", "  "}}).status, 400);
        EXPECT_EQ(p.get(id), o);
      }
      // Every command is sent with a comment so an allowed reject has its reason and the remark
      // can be checked in history.
      auto r = p.command(id, c, {{"comment", "理由"}});
      if (to.empty()) {
        EXPECT_EQ(r.status, 409) << r.body;
        EXPECT_NE(r.json_body().value("message", "").find(o["poNumber"].get<std::string>()), std::string::npos) << r.body;
        // Both the order and the stock must be untouched by a refused command.
        EXPECT_EQ(p.get(id), o);
        EXPECT_EQ(p.stock(p.wh, p.sku_a), before_a);
        continue;
      }
      ASSERT_EQ(r.status, 200) << r.body;
      EXPECT_EQ(p.get(id)["poStatus"], to);
      // In transit: what the order still expects while it is sent or partial, nothing once it stops.
      int64_t outstanding = 10 - o["items"][0]["totalin"].get<int64_t>();
      // Example: approved → send moves in transit by 10 − 0. For partial → cancel, was equals
      // outstanding and now is 0, so in transit drops by outstanding.
      int64_t was = (st == "sent" || st == "partial") ? outstanding : 0;
      int64_t now = to == "sent" ? outstanding : 0;
      EXPECT_EQ(p.stock(p.wh, p.sku_a).second - before_a.second, now - was);
      // Commands never book available stock; only receipts and returns do.
      EXPECT_EQ(p.stock(p.wh, p.sku_a).first, before_a.first) << "booked stock stays";
      // History is newest first, so entry 0 is this command.
      auto hist = p.t.call("GET", "/supply/purchase/history?poId=" + id, nullptr, &p.t.admin).json_body();
      ASSERT_FALSE(hist.empty());
      EXPECT_EQ(hist[0]["action"], c);
      EXPECT_EQ(hist[0]["beforeValue"], st);
      EXPECT_EQ(hist[0]["afterValue"], to);
      EXPECT_EQ(hist[0]["remark"], "理由");
    }
  }
}

// An order without a warehouse expects its goods in whichever warehouse is the enterprise default
// when it is sent.
TEST(PurchaseLifecycle, SendingNeedsAWarehouseAndExpectsInIt) {
  Purchases p;
  // The order's own warehouse, else the enterprise default.
  json o = p.in_status("approved", {{"warehouseId", nullptr}});
  // The default is switched after approval, so the warehouse must be resolved at send time.
  ASSERT_EQ(p.t.call("PATCH", "/supply/warehouse/" + p.wh2, {{"isDefault", true}}, &p.t.admin).status, 200);
  ASSERT_EQ(p.command(o["id"], "send").status, 200);
  // 10 and 4 are the fixture lines' quantities.
  EXPECT_EQ(p.stock(p.wh2, p.sku_a).second, 10);
  EXPECT_EQ(p.stock(p.wh2, p.sku_b).second, 4);
  // An order with its own warehouse ignores the default.
  json own = p.make({{"warehouseId", p.wh}});
  for (const char* v : {"submit", "approve", "send"}) ASSERT_EQ(p.command(own["id"], v).status, 200) << v;
  EXPECT_EQ(p.stock(p.wh, p.sku_a).second, 10);
  // The first order's expectation in wh2 is unaffected by the second order.
  EXPECT_EQ(p.stock(p.wh2, p.sku_a).second, 10);
}

// Steps run in order on one sent order, each against the state the earlier ones left.
TEST(PurchaseReceipts, ReceiptsAndReturnsMoveStockInTransitLinesAndStatus) {
  Purchases p;
  json o = p.in_status("sent");
  std::string id = o["id"], no = o["poNumber"];
  std::string a = o["items"][0]["id"], b = o["items"][1]["id"];
  // Each step gives the form, the items as (line id, quantity, warehouse or blank), the expected
  // status and message, and then the order and stock figures afterwards.
  struct Step {
    std::string ftype;
    std::vector<std::tuple<std::string, int, std::string>> items;
    int status;
    std::string message;  // part of the refusal
    std::string po_status;
    int64_t line_a, line_b;              // received per line afterwards
    int64_t a_qty, a_transit, a2_qty;    // PO-A: available and in transit in the main warehouse, available in the second
    int64_t b_qty, b_transit;
  } steps[] = {
      {"in", {{a, 3, ""}}, 200, "", "partial", 3, 0, 3, 7, 0, 0, 4},
      {"in", {{a, 8, ""}}, 409, "PO-A 收货数量超过未收数量：未收 7，本次 8", "partial", 3, 0, 3, 7, 0, 0, 4},
      {"return", {{a, 4, ""}}, 409, "PO-A 退货数量超过已收数量：已收 3，本次 4", "partial", 3, 0, 3, 7, 0, 0, 4},
      {"return", {{a, 1, ""}}, 200, "", "partial", 2, 0, 2, 8, 0, 0, 4},
      // Goods may arrive in another warehouse: the in-transit of the order's warehouse still shrinks.
      {"in", {{a, 2, p.wh2}, {b, 4, ""}}, 200, "", "partial", 4, 4, 2, 6, 2, 4, 0},
      // All or nothing: the second line fails, so the first is not booked either.
      {"in", {{a, 6, ""}, {b, 1, ""}}, 409, "PO-B 收货数量超过未收数量：未收 0，本次 1", "partial", 4, 4, 2, 6, 2, 4, 0},
      {"in", {{a, 6, ""}}, 200, "", "received", 10, 4, 8, 0, 2, 4, 0},
      // Returned goods are expected again.
      {"return", {{b, 4, ""}}, 200, "", "partial", 10, 0, 8, 0, 2, 0, 4},
      {"return", {{a, 10, ""}}, 409, "PO-A 可用不足：需要 10，现有 8，缺 2", "partial", 10, 0, 8, 0, 2, 0, 4},
      {"return", {{a, 8, ""}, {a, 2, p.wh2}}, 200, "", "sent", 0, 0, 0, 10, 0, 0, 4},
      {"in", {{a, 0, ""}}, 400, "数量须为大于 0 的整数", "sent", 0, 0, 0, 10, 0, 0, 4},
      {"in", {{id + "-9", 1, ""}}, 400, "明细行不属于此采购单", "sent", 0, 0, 0, 10, 0, 0, 4},
      {"out", {{a, 1, ""}}, 400, "ftype 须为 in 或 return", "sent", 0, 0, 0, 10, 0, 0, 4},
      {"in", {{a, 1, "nope"}}, 400, "仓库不存在", "sent", 0, 0, 0, 10, 0, 0, 4},
  };
  // Running count of purchase records, so each step checks only the records it added.
  size_t records_before = 0;
  for (size_t i = 0; i < std::size(steps); ++i) {
    const Step& s = steps[i];
    SCOPED_TRACE("step " + std::to_string(i + 1));
    // A blank warehouse in an item means the order's own warehouse.
    auto r = p.receive(id, s.ftype, s.items);
    EXPECT_EQ(r.status, s.status) << r.body;
    if (!s.message.empty()) {
      EXPECT_NE(r.json_body().value("message", "").find(s.message), std::string::npos) << r.body;
    }
    json now = p.get(id);
    EXPECT_EQ(now["poStatus"], s.po_status);
    EXPECT_EQ(now["items"][0]["totalin"], s.line_a);
    EXPECT_EQ(now["items"][0]["receivedQty"], s.line_a);
    EXPECT_EQ(now["items"][1]["totalin"], s.line_b);
    EXPECT_EQ(now["receivedQuantity"], s.line_a + s.line_b);
    EXPECT_EQ(p.stock(p.wh, p.sku_a), std::make_pair(s.a_qty, s.a_transit));
    EXPECT_EQ(p.stock(p.wh2, p.sku_a).first, s.a2_qty);
    // wh2 never gains in-transit, because expectations stay with the order's warehouse.
    EXPECT_EQ(p.stock(p.wh2, p.sku_a).second, 0);
    EXPECT_EQ(p.stock(p.wh, p.sku_b), std::make_pair(s.b_qty, s.b_transit));
    // Each booked line leaves one stock record under the order's number, and one line record.
    json recs = json::array();
    // Only records whose changeType starts with "purchase_" count; rfind at position 0 is a prefix
    // test.
    for (const auto& rec : p.records(no))
      if (rec.value("changeType", "").rfind("purchase_", 0) == 0) recs.push_back(rec);
    // A refused step books none of its items.
    size_t booked = s.status == 200 ? s.items.size() : 0;
    ASSERT_EQ(recs.size(), records_before + booked);
    for (size_t k = 0; k < booked; ++k) {
      // Newest first, so record k matches item booked − 1 − k; the last item of a step is the
      // first record.
      const json& rec = recs[k];  // newest first
      const auto& [item, q, w] = s.items[booked - 1 - k];
      EXPECT_EQ(rec["changeType"], s.ftype == "in" ? "purchase_receive" : "purchase_return");
      // Returns are recorded as negative changes.
      EXPECT_EQ(rec.value("changeQty", int64_t(0)), s.ftype == "in" ? q : -q);
      EXPECT_EQ(rec["sourceNo"], no);
      // A blank warehouse resolves to the order's warehouse, wh.
      EXPECT_EQ(rec["warehouseId"], w.empty() ? p.wh : w);
      (void)item;
    }
    records_before = recs.size();
  }
  // The line's arrival records: kind, quantity, warehouse name and operator.
  json hist = p.line_history(a);
  // Collects (ftype, amount, warehouse name) from the line's arrival history to compare with the
  // successful steps for line A.
  std::vector<std::tuple<std::string, int64_t, std::string>> got;
  for (const auto& h : hist) got.emplace_back(h["ftype"], h["amount"], h["warehousename"]);
  std::vector<std::tuple<std::string, int64_t, std::string>> want = {
      {"return", 2, "二仓"}, {"return", 8, "主仓"}, {"in", 6, "主仓"}, {"in", 2, "二仓"}, {"return", 1, "主仓"}, {"in", 3, "主仓"}};
  // The expected order is the reverse of the booked steps for line A: in 3, return 1, in 2 into
  // the second warehouse, in 6, return 8, then return 2 from the second warehouse.
  EXPECT_EQ(got, want);
  for (const auto& h : hist) {
    EXPECT_FALSE(h.value("operator", "").empty());
    EXPECT_FALSE(h.value("opttime", "").empty());
    EXPECT_EQ(h["poItemId"], a);
  }
  // Cancelling ends what is still expected; the stock already booked stays.
  ASSERT_EQ(p.receive(id, "in", {{a, 4, ""}}).status, 200);
  // Before the cancel, A holds 4 available with 6 in transit and B holds 0 with 4 in transit; the
  // cancel clears both in-transit figures.
  ASSERT_EQ(p.command(id, "cancel", {{"reason", "不要了"}}).status, 200);
  EXPECT_EQ(p.stock(p.wh, p.sku_a), std::make_pair(int64_t(4), int64_t(0)));
  EXPECT_EQ(p.stock(p.wh, p.sku_b), std::make_pair(int64_t(0), int64_t(0)));
  // A cancelled order takes no more receipts.
  EXPECT_EQ(p.receive(id, "in", {{a, 1, ""}}).status, 409);
}

// With no order warehouse, each receipt item must name a warehouse. In transit still sits in the
// default warehouse, so 10 − 1 = 9 remains there.
TEST(PurchaseReceipts, AnOrderWithoutWarehouseNeedsOnePerItem) {
  Purchases p;
  json o = p.in_status("sent", {{"warehouseId", nullptr}});  // in transit in the default warehouse
  std::string a = o["items"][0]["id"];
  auto r = p.receive(o["id"], "in", {{a, 1, ""}});
  EXPECT_EQ(r.status, 400);
  EXPECT_NE(r.json_body().value("message", "").find("请选择仓库"), std::string::npos) << r.body;
  ASSERT_EQ(p.receive(o["id"], "in", {{a, 1, p.wh2}}).status, 200);
  EXPECT_EQ(p.stock(p.wh2, p.sku_a).first, 1);
  // The goods land in wh2, but the in-transit taken is the one recorded in wh.
  EXPECT_EQ(p.stock(p.wh, p.sku_a).second, 9);
}

// Line edits on a pending order are validated, recompute totals, and are logged per line. After
// approval, line and supplier changes are refused, and the generic update ignores server-owned
// fields.
TEST(PurchaseLines, EditsAndNewLinesOnlyWhileOpenWithHistory) {
  Purchases p;
  json o = p.in_status("pending");
  std::string id = o["id"], a = o["items"][0]["id"];
  std::string path = "/supply/purchase-orders/" + id + "/items/" + a;
  struct Case {
    json body;
    int status;
  } refusals[] = {
      {{{"quantity", 0}}, 400}, {{{"quantity", -2}}, 400}, {{{"quantity", nullptr}}, 400},
      {{{"unitPrice", -1}}, 400}, {{{"supplierSkuId", p.rel_other}}, 400},
  };
  // Every refused edit must leave the whole order unchanged.
  for (const auto& c : refusals) {
    auto r = p.t.call("PATCH", path, c.body, &p.t.admin);
    EXPECT_EQ(r.status, c.status) << c.body.dump() << ": " << r.body;
    EXPECT_EQ(p.get(id), o);
  }
  // 6 × 3 = 18 plus line B's 4 gives 22, and quantities 6 + 4 = 10.
  auto r = p.t.call("PATCH", path, {{"quantity", 6}, {"unitPrice", 3}, {"remark", " 加急 "}}, &p.t.admin);
  ASSERT_EQ(r.status, 200) << r.body;
  json now = p.get(id);
  EXPECT_EQ(now["items"][0]["quantity"], 6);
  // The remark is stored trimmed.
  EXPECT_EQ(now["items"][0]["remark"], "加急");
  EXPECT_DOUBLE_EQ(now["items"][0]["orderprice"].get<double>(), 18.0);
  EXPECT_EQ(now["totalQuantity"], 10);
  EXPECT_DOUBLE_EQ(now["totalAmount"].get<double>(), 22.0);
  // Emptied in the page: null clears the remark.
  ASSERT_EQ(p.t.call("PATCH", path, {{"remark", nullptr}}, &p.t.admin).status, 200);
  // The key is removed, not stored as null.
  EXPECT_FALSE(p.get(id)["items"][0].contains("remark"));

  // The new line adds 5 × 0.5 = 2.5, giving 24.5 and a quantity of 15.
  auto added = p.t.call("POST", "/supply/purchase-orders/" + id + "/items",
                        {{"skuId", p.sku_b}, {"quantity", 5}, {"unitPrice", 0.5}, {"remark", "补"}}, &p.t.admin);
  ASSERT_EQ(added.status, 201) << added.body;
  now = p.get(id);
  ASSERT_EQ(now["items"].size(), 3u);
  // The line counter continues to 3.
  EXPECT_EQ(now["items"][2]["id"], id + "-3");
  EXPECT_EQ(now["items"][2]["productCode"], "PO-B");
  EXPECT_EQ(now["totalQuantity"], 15);
  EXPECT_DOUBLE_EQ(now["totalAmount"].get<double>(), 24.5);
  EXPECT_EQ(p.t.call("POST", "/supply/purchase-orders/" + id + "/items", {{"skuId", p.sku_b}, {"quantity", 0}}, &p.t.admin).status, 400);

  // History is newest first: entry 1 is the quantity/price edit and entry 0 the remark clear. Each
  // entry snapshots quantity, unitPrice, remark and supplierSkuId.
  json hist = p.line_history(a);
  ASSERT_EQ(hist.size(), 2u);
  EXPECT_EQ(hist[1]["beforeValue"], json({{"quantity", 10}, {"unitPrice", 2.5}, {"remark", nullptr}, {"supplierSkuId", p.rel_a}}));
  EXPECT_EQ(hist[1]["afterValue"], json({{"quantity", 6}, {"unitPrice", 3.0}, {"remark", "加急"}, {"supplierSkuId", p.rel_a}}));
  EXPECT_FALSE(hist[1].value("changedBy", "").empty());
  EXPECT_FALSE(hist[1].value("changedAt", "").empty());
  EXPECT_EQ(hist[0]["afterValue"]["remark"], nullptr);
  // Adding a line writes its own history entry under the new line's id.
  EXPECT_EQ(p.line_history(id + "-3")[0]["action"], "add_line");

  // Once approved the lines are closed to change.
  ASSERT_EQ(p.command(id, "approve").status, 200);
  json approved = p.get(id);
  // Once approved, editing, adding and deleting lines all return 409.
  EXPECT_EQ(p.t.call("PATCH", path, {{"quantity", 7}}, &p.t.admin).status, 409);
  EXPECT_EQ(p.t.call("POST", "/supply/purchase-orders/" + id + "/items", {{"skuId", p.sku_b}, {"quantity", 1}}, &p.t.admin).status, 409);
  EXPECT_EQ(p.t.call("POST", "/supply/purchase-orders/entries/" + a + "/delete", nullptr, &p.t.admin).status, 409);
  // The generic update cannot reach the lines or the supplier either.
  EXPECT_EQ(p.t.call("PATCH", "/supply/purchase-orders/" + id, {{"items", json::array()}}, &p.t.admin).status, 409);
  // The generic update refuses a supplier change and a direct status change.
  EXPECT_EQ(p.t.call("PATCH", "/supply/purchase-orders/" + id, {{"supplierId", p.other_supplier}}, &p.t.admin).status, 409);
  EXPECT_EQ(p.t.call("PATCH", "/supply/purchase-orders/" + id, {{"poStatus", "received"}}, &p.t.admin).status, 409);
  EXPECT_EQ(p.get(id), approved);
  // What the server records of the approval is not for a client to write.
  auto noted = p.t.call("PATCH", "/supply/purchase-orders/" + id,
                        {{"notes", "改备注"}, {"approvalComment", "伪造"}, {"sentAt", "2027-01-01T00:00:00Z"}}, &p.t.admin);
  // Server-owned fields in the same body are dropped silently while notes is saved.
  ASSERT_EQ(noted.status, 200) << noted.body;
  EXPECT_EQ(noted.json_body()["notes"], "改备注");
  // approvalComment keeps the value set at approval, and sentAt is not created.
  EXPECT_EQ(noted.json_body()["approvalComment"], approved["approvalComment"]);
  EXPECT_FALSE(noted.json_body().contains("sentAt"));
}

// Deleting lines recomputes totals, the last line cannot be removed, and line ids are never
// reused. The entries path also accepts an order id, deleting it only as a draft and driving
// recall/resubmit from a line id.
TEST(PurchaseLines, RemovingLinesKeepsOneAndDeletingOrdersOnlyDrafts) {
  Purchases p;
  json o = p.make();
  std::string id = o["id"], a = o["items"][0]["id"], b = o["items"][1]["id"];
  ASSERT_EQ(p.t.call("POST", "/supply/purchase-orders/entries/" + a + "/delete", nullptr, &p.t.admin).status, 204);
  json now = p.get(id);
  ASSERT_EQ(now["items"].size(), 1u);
  // Only line B's 4 remains.
  EXPECT_EQ(now["totalQuantity"], 4);
  // Removing the only line left returns 409.
  EXPECT_EQ(p.t.call("POST", "/supply/purchase-orders/entries/" + b + "/delete", nullptr, &p.t.admin).status, 409);
  // A new line never takes a removed line's id.
  auto added = p.t.call("POST", "/supply/purchase-orders/" + id + "/items", {{"skuId", p.sku_a}, {"quantity", 1}}, &p.t.admin);
  // The response is the order; the new line is -3 although -1 was freed.
  EXPECT_EQ(added.json_body()["items"][1]["id"], id + "-3");
  json sent = p.in_status("sent");
  // A sent order cannot be deleted.
  EXPECT_EQ(p.t.call("POST", "/supply/purchase-orders/entries/" + sent["id"].get<std::string>() + "/delete", nullptr, &p.t.admin).status, 409);
  // Given an order id, the same path deletes the whole draft.
  EXPECT_EQ(p.t.call("POST", "/supply/purchase-orders/entries/" + id + "/delete", nullptr, &p.t.admin).status, 204);
  EXPECT_EQ(p.t.call("GET", "/supply/purchase-orders/" + id, nullptr, &p.t.admin).status, 404);
  // Recall and resubmit through a line's id act on its order.
  json pending = p.in_status("pending");
  std::string line = pending["items"][1]["id"];
  // A line id resolves to its order, which goes from pending to draft.
  ASSERT_EQ(p.t.call("POST", "/supply/purchase-orders/entries/" + line + "/recall", nullptr, &p.t.admin).status, 200);
  EXPECT_EQ(p.get(pending["id"])["poStatus"], "draft");
  ASSERT_EQ(p.t.call("POST", "/supply/purchase-orders/entries/" + line + "/resubmit", nullptr, &p.t.admin).status, 200);
  EXPECT_EQ(p.get(pending["id"])["poStatus"], "pending");
}

// The warehouse, delivery date, line cycle and notice endpoints each reject bad input without
// changing the order. They move in-transit with the warehouse, log notice changes, clear on null,
// and refuse changes once closed.
TEST(PurchaseExtras, WarehouseDateCycleAndNoticeCarryTheSameChecks) {
  Purchases p;
  json sent = p.in_status("sent");
  std::string id = sent["id"], a = sent["items"][0]["id"], b = sent["items"][1]["id"];
  const std::string base = "/supply/purchase-orders/";
  struct Case {
    std::string path;
    json body;
    int status;
  } refusals[] = {
      {base + id + "/warehouse", {{"warehouseId", "nope"}}, 400},
      {base + id + "/warehouse", json::object(), 400},
      {base + id + "/delivery-date", {{"deliveryDate", "2027-02-30"}}, 400},
      {base + id + "/delivery-date", json::object(), 400},
      {base + "items/" + a + "/cycle", {{"cycleDays", -1}}, 400},
      {base + "items/" + a + "/cycle", {{"cycleDays", 2.5}}, 400},
      {base + "items/" + id + "-9/cycle", {{"cycleDays", 3}}, 404},
      {base + "items/" + a + "/notice", {{"notice", 5}}, 400},
      {base + id + "/notice", {{"notice", "到货通知"}, {"itemIds", {a, "nope"}}}, 400},
      {base + id + "/notice", {{"notice", "到货通知"}}, 400},
  };
  // Every refusal must leave the sent order exactly as it was.
  for (const auto& c : refusals) {
    auto r = p.t.call("PATCH", c.path, c.body, &p.t.admin);
    EXPECT_EQ(r.status, c.status) << c.path << " " << c.body.dump() << ": " << r.body;
    EXPECT_EQ(p.get(id), sent) << c.path;
  }
  // The warehouse takes what is still expected with it.
  ASSERT_EQ(p.t.call("PATCH", base + id + "/warehouse", {{"warehouseId", p.wh2}}, &p.t.admin).status, 200);
  // Changing the warehouse moves the whole outstanding 10 and 4 from wh to wh2.
  EXPECT_EQ(p.stock(p.wh, p.sku_a).second, 0);
  EXPECT_EQ(p.stock(p.wh2, p.sku_a).second, 10);
  EXPECT_EQ(p.stock(p.wh2, p.sku_b).second, 4);
  ASSERT_EQ(p.t.call("PATCH", base + id + "/delivery-date", {{"deliveryDate", "2027-03-01"}}, &p.t.admin).status, 200);
  ASSERT_EQ(p.t.call("PATCH", base + "items/" + a + "/cycle", {{"cycleDays", 15}}, &p.t.admin).status, 200);
  // The per-line notice is stored trimmed; the bulk notice then overwrites both named lines.
  ASSERT_EQ(p.t.call("PATCH", base + "items/" + b + "/notice", {{"notice", " 先发一半 "}}, &p.t.admin).status, 200);
  ASSERT_EQ(p.t.call("PATCH", base + id + "/notice", {{"notice", "到货通知"}, {"itemIds", {a, b}}}, &p.t.admin).status, 200);
  json now = p.get(id);
  EXPECT_EQ(now["warehouseId"], p.wh2);
  EXPECT_EQ(now["expectedDeliveryDate"], "2027-03-01");
  EXPECT_EQ(now["items"][0]["cycleDays"], 15);
  EXPECT_EQ(now["items"][0]["notice"], "到货通知");
  EXPECT_EQ(now["items"][1]["notice"], "到货通知");
  // B's history is newest first. The bulk change's beforeValue is the trimmed per-line notice,
  // showing the trim happened before storage.
  json hist = p.line_history(b);
  ASSERT_EQ(hist.size(), 2u);
  EXPECT_EQ(hist[0]["beforeValue"], "先发一半");
  EXPECT_EQ(hist[0]["afterValue"], "到货通知");
  // null clears.
  ASSERT_EQ(p.t.call("PATCH", base + id + "/delivery-date", {{"deliveryDate", nullptr}}, &p.t.admin).status, 200);
  ASSERT_EQ(p.t.call("PATCH", base + "items/" + a + "/cycle", {{"cycleDays", nullptr}}, &p.t.admin).status, 200);
  now = p.get(id);
  EXPECT_FALSE(now.contains("expectedDeliveryDate"));
  EXPECT_FALSE(now["items"][0].contains("cycleDays"));

  // Once received the warehouse is settled; once closed nothing of this kind changes.
  json done = p.in_status("closed");
  // Every update below, including notes and server-owned fields that an approved order silently
  // ignored, returns 409 on a closed order.
  std::string did = done["id"], dline = done["items"][0]["id"];
  for (const auto& [path, body] : std::vector<std::pair<std::string, json>>{
           {base + did + "/warehouse", {{"warehouseId", p.wh2}}},
           {base + did + "/delivery-date", {{"deliveryDate", "2027-03-01"}}},
           {base + "items/" + dline + "/cycle", {{"cycleDays", 3}}},
           {base + "items/" + dline + "/notice", {{"notice", "x"}}},
           {base + did, {{"notes", "x"}}},
           {base + did, {{"approvedAt", "2027-01-01T00:00:00Z"}, {"rejectReason", "x"}}}}) {
    auto r = p.t.call("PATCH", path, body, &p.t.admin);
    EXPECT_EQ(r.status, 409) << path << ": " << r.body;
  }
  EXPECT_EQ(p.get(did), done);
  // A received order keeps its warehouse, because its goods are already booked there.
  json received = p.in_status("received");
  // The warehouse change is refused while other updates on a received order are not exercised
  // here.
  EXPECT_EQ(p.t.call("PATCH", base + received["id"].get<std::string>() + "/warehouse", {{"warehouseId", p.wh2}}, &p.t.admin).status, 409);
}

// Print hosts are stored per warehouse plus one enterprise default. Reading a warehouse never
// falls back to the default, and 204 means none is set.
TEST(PurchaseExtras, PrinterHostPerWarehouseAndEnterpriseDefaultWithoutFallback) {
  Purchases p;
  const std::string path = "/supply/purchase-orders/print-ip";
  EXPECT_EQ(p.t.call("GET", path, nullptr, &p.t.admin).status, 204);
  // The refused bodies are a blank host, a host with trailing extra text, an unsupported paper
  // value, and an unknown warehouse.
  for (const json& bad : {json{{"ip", "  "}}, json{{"ip", "10.0.0.1; rm"}}, json{{"ip", "10.0.0.2"}, {"paper", "A4"}},
                          json{{"ip", "10.0.0.2"}, {"warehouseId", "nope"}}}) {
    auto r = p.t.call("POST", path, bad, &p.t.admin);
    EXPECT_EQ(r.status, 400) << bad.dump() << ": " << r.body;
  }
  EXPECT_EQ(p.t.call("GET", path, nullptr, &p.t.admin).status, 204);
  // The enterprise default is saved with its host trimmed and paper "80".
  ASSERT_EQ(p.t.call("POST", path, {{"ip", " 192.168.1.20 "}, {"paper", "80"}}, &p.t.admin).status, 200);
  // Saving for wh without paper stores "100", as read back below.
  ASSERT_EQ(p.t.call("POST", path, {{"ip", "192.168.1.30"}, {"warehouseId", p.wh}}, &p.t.admin).status, 200);
  auto def = p.t.call("GET", path, nullptr, &p.t.admin).json_body();
  EXPECT_EQ(def["ip"], "192.168.1.20");
  EXPECT_EQ(def["paper"], "80");
  auto own = p.t.call("GET", path + "?warehouseId=" + p.wh, nullptr, &p.t.admin).json_body();
  EXPECT_EQ(own["ip"], "192.168.1.30");
  EXPECT_EQ(own["paper"], "100");
  // A warehouse without its own setting has none: the default is not offered in its place.
  EXPECT_EQ(p.t.call("GET", path + "?warehouseId=" + p.wh2, nullptr, &p.t.admin).status, 204);
  // Saving again replaces the setting of that warehouse only.
  ASSERT_EQ(p.t.call("POST", path, {{"ip", "printer-2.local"}, {"paper", "100"}, {"warehouseId", p.wh}}, &p.t.admin).status, 200);
  // The wh entry is replaced while the default keeps its host.
  EXPECT_EQ(p.t.call("GET", path + "?warehouseId=" + p.wh, nullptr, &p.t.admin).json_body()["ip"], "printer-2.local");
  EXPECT_EQ(p.t.call("GET", path, nullptr, &p.t.admin).json_body()["ip"], "192.168.1.20");
  // Two settings exist, one default and one for wh; replacing did not add a row.
  EXPECT_EQ(p.t.call("POST", "/supply/purchase-orders/print-hosts/list", json::object(), &p.t.admin).json_body()["total"], 2);
  // Another enterprise sees none of it.
  Session bob = p.t.add_enterprise("Beta 贸易", "bob");
  // bob.ent selects the second enterprise, which has no setting.
  EXPECT_EQ(p.t.call("GET", path, nullptr, &bob, bob.ent).status, 204);
}

// Batch approve and return resolve comma-separated or array ids, and line ids, to orders. One bad
// id refuses the whole batch with 409 naming it; an empty id list is 400.
TEST(PurchaseBatch, ApproveAndReturnAreAllOrNothingAndNameTheOffender) {
  Purchases p;
  json x = p.in_status("pending"), y = p.in_status("pending"), d = p.in_status("draft");
  std::string xi = x["id"], yi = y["id"], di = d["id"];
  std::string y_line = y["items"][1]["id"];
  // A draft in the set, or an unknown id, refuses all; x must stay pending each time.
  for (const auto& ids : std::vector<json>{json(xi + "," + di), json(xi + ",no-such-id"), json::array({xi, di})}) {
    auto r = p.t.call("POST", "/supply/purchase-orders/entries/approval", {{"ids", ids}}, &p.t.admin);
    EXPECT_EQ(r.status, 409) << r.body;
    // The message must name the unknown id in that case, and the draft's id in the others.
    std::string offender = ids.is_string() && ids.get<std::string>().find("no-such") != std::string::npos ? "no-such-id" : di;
    EXPECT_NE(r.json_body().value("message", "").find(offender), std::string::npos) << r.body;
    EXPECT_EQ(p.get(xi), x);
  }
  // An empty ids string is bad input (400), not a conflict.
  EXPECT_EQ(p.t.call("POST", "/supply/purchase-orders/entries/approval", {{"ids", ""}}, &p.t.admin).status, 400);
  // A line's id means its order; naming an order twice approves it once.
  auto ok = p.t.call("POST", "/supply/purchase-orders/entries/approval", {{"ids", xi + ", " + y_line + "," + yi}}, &p.t.admin);
  // The line id of y, y itself and the spaced comma all resolve to two distinct orders.
  ASSERT_EQ(ok.status, 200) << ok.body;
  EXPECT_EQ(ok.json_body()["updated"], 2);
  EXPECT_EQ(p.get(xi)["poStatus"], "approved");
  EXPECT_EQ(p.get(yi)["poStatus"], "approved");

  // Batch return sends both pending orders back to draft and stores the remark as rejectReason on
  // each.
  json u = p.in_status("pending"), v = p.in_status("pending");
  auto back = p.t.call("POST", "/supply/purchase-orders/entries/purchase-return",
                       {{"ids", u["id"].get<std::string>() + "," + v["id"].get<std::string>()}, {"remark", "价格不对"}}, &p.t.admin);
  ASSERT_EQ(back.status, 200) << back.body;
  for (const json& o : {u, v}) {
    json now = p.get(o["id"]);
    EXPECT_EQ(now["poStatus"], "draft");
    EXPECT_EQ(now["rejectReason"], "价格不对");
  }
  // x is approved by now, so returning it is refused.
  auto refused = p.t.call("POST", "/supply/purchase-orders/entries/purchase-return", {{"ids", xi}}, &p.t.admin);
  EXPECT_EQ(refused.status, 409);
}

// A buyer can create, submit, send and receive but not approve or reject. A user added without a
// role can read but not receive. Another enterprise gets 404 for each single-order call, sees
// empty lists, and changes nothing.
TEST(PurchaseAccess, ScopesAndOtherEnterprises) {
  Purchases p;
  TestApp& t = p.t;
  Session buyer = t.add_role_user("buyer1", "buyer");
  auto r = t.call("POST", "/supply/purchase-orders", p.body(), &buyer);
  ASSERT_EQ(r.status, 201) << r.body;
  std::string id = r.json_body()["id"];
  // The buyer session is passed explicitly; p.command otherwise acts as admin.
  EXPECT_EQ(p.command(id, "submit", json::object(), &buyer).status, 200);
  for (const char* verb : {"approve", "reject"}) {
    auto refused = p.command(id, verb, {{"comment", "x"}}, &buyer);
    EXPECT_EQ(refused.status, 403) << verb;
  }
  // Both batch endpoints also refuse the buyer with 403.
  EXPECT_EQ(t.call("POST", "/supply/purchase-orders/entries/approval", {{"ids", id}}, &buyer).status, 403);
  EXPECT_EQ(t.call("POST", "/supply/purchase-orders/entries/purchase-return", {{"ids", id}}, &buyer).status, 403);
  EXPECT_EQ(p.get(id)["poStatus"], "pending");
  // The admin approves so the buyer can continue with send and receive.
  ASSERT_EQ(p.command(id, "approve").status, 200);
  EXPECT_EQ(p.command(id, "send", json::object(), &buyer).status, 200);
  std::string a = p.get(id)["items"][0]["id"];
  EXPECT_EQ(p.receive(id, "in", {{a, 2, p.wh}}, &buyer).status, 200);
  // A reader may look but not book.
  t.add_user(t.admin, "reader1");
  // reader1 is given no role, and that is enough to read.
  Session reader = t.login(TestApp::kCompany, "reader1", TestApp::kPassword);
  EXPECT_EQ(t.call("GET", "/supply/purchase-orders/" + id, nullptr, &reader).status, 200);
  // Booking a receipt needs more than read access.
  EXPECT_EQ(p.receive(id, "in", {{a, 1, p.wh}}, &reader).status, 403);

  // Another enterprise: not found, and nothing changes.
  Session bob = t.add_enterprise("Beta 贸易", "bob");
  // The order is snapshotted to prove the foreign calls below alter nothing.
  json before = p.get(id);
  const std::string base = "/supply/purchase-orders/";
  std::vector<std::tuple<std::string, std::string, json>> calls = {
      {"GET", base + id, nullptr},
      {"POST", base + id + "/receive", {{"items", {{{"itemId", a}, {"receivedQty", 1}, {"warehouseId", p.wh}}}}}},
      {"POST", base + id + "/cancel", json::object()},
      {"PATCH", base + id + "/items/" + a, {{"quantity", 1}}},
      {"POST", base + id + "/items", {{"skuId", p.sku_a}, {"quantity", 1}}},
      {"GET", base + "items/" + a + "/history", nullptr},
      {"POST", base + "entries/" + a + "/delete", nullptr},
      {"POST", base + "entries/" + id + "/recall", nullptr},
  };
  // Each call runs as bob in his enterprise and must answer 404, not 403.
  for (const auto& [method, path, body] : calls) {
    auto rr = t.call(method, path, body, &bob, bob.ent);
    EXPECT_EQ(rr.status, 404) << method << " " << path << ": " << rr.body;
  }
  // The batch endpoint treats an id it cannot resolve as unknown and answers 409, as in the
  // unknown-id batch above.
  auto batch = t.call("POST", base + "entries/approval", {{"ids", id}}, &bob, bob.ent);
  EXPECT_EQ(batch.status, 409);
  EXPECT_EQ(t.call("GET", "/supply/purchase-orders", nullptr, &bob, bob.ent).json_body().size(), 0u);
  EXPECT_EQ(t.call("GET", "/supply/purchase/history?poId=" + id, nullptr, &bob, bob.ent).json_body().size(), 0u);
  // After every foreign call the order equals the snapshot.
  EXPECT_EQ(p.get(id), before);
}

}  // namespace
}  // namespace corvex::testing
