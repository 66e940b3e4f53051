// Purchase plans and templates: the status edges as a table over every status and target, then
// through the real dispatcher — creation and its refusals, the approver's moves, generating draft
// purchase orders (split by default supplier and allocated warehouse, the price rule, nothing
// written when a product lacks a default supplier), allocation refusals, templates, other
// enterprises.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "resources/planning_plans_rules.hpp"
#include "test_support.hpp"

namespace corvex::testing {
namespace {

using planning::kPlanStatuses;

// from → target → action; anything else is refused.
const std::map<std::pair<std::string, std::string>, std::string> kEdges = {
    {{"draft", "submitted"}, "submit"},        {{"submitted", "approved"}, "approve"},
    {{"submitted", "draft"}, "reject"},        {{"approved", "sourcing"}, "sourcing"},
    {{"sourcing", "po_generated"}, "generate-po"}, {{"po_generated", "closed"}, "close"},
    {{"draft", "cancelled"}, "cancel"},        {{"submitted", "cancelled"}, "cancel"},
    {{"approved", "cancelled"}, "cancel"},     {{"sourcing", "cancelled"}, "cancel"},
    {{"po_generated", "cancelled"}, "cancel"},
};

// plan_action must return the edge's action for each pair in kEdges and "" for every other pair of
// known statuses. Cancel is open from every status except closed and cancelled, and reject is the
// only way back to draft.
TEST(PlanRules, EveryStatusToEveryTarget) {
  for (const auto& from : kPlanStatuses)
    for (const auto& to : kPlanStatuses) {
      auto it = kEdges.find({from, to});
      EXPECT_EQ(planning::plan_action(from, to), it == kEdges.end() ? "" : it->second) << from << " → " << to;
    }
  // An unknown target or starting status also gives "".
  EXPECT_EQ(planning::plan_action("draft", "deleted"), "");
  EXPECT_EQ(planning::plan_action("bogus", "cancelled"), "");
}

// split_plan groups each plan line by its product's default supplier and by its allocated
// warehouse. Whatever is left unallocated goes to a warehouse of "".
TEST(PlanRules, SplitBySupplierAndWarehouse) {
  json items = json::parse(R"([{"skuId":"a","totalQty":10},{"skuId":"b","totalQty":4.5},{"skuId":"c","totalQty":3}])");
  // a: 6 to w1 (in two allocations), 1 to w2, rest 3 unallocated; b: over-allocated to w1;
  // c: nothing allocated; an allocation of a product outside the plan counts for nothing.
  json alloc = json::parse(R"([{"skuId":"a","warehouseId":"w1","qty":4},{"skuId":"a","warehouseId":"w2","qty":1},
                              {"skuId":"a","warehouseId":"w1","qty":2},{"skuId":"b","warehouseId":"w1","qty":7},
                              {"skuId":"z","warehouseId":"w1","qty":9}])");
  // a's allocations to w1 add up to 4 + 2 = 6, w2 gets 1, and the remaining 10 − 7 = 3 joins c's 3
  // in S1's unallocated draft. b's 7 stays 7 although the plan holds 4.5, so b has no remainder. z
  // has no plan line and is dropped.
  auto drafts = planning::split_plan(items, alloc, {{"a", "S1"}, {"b", "S2"}, {"c", "S1"}});
  std::vector<std::tuple<std::string, std::string, std::vector<std::pair<std::string, double>>>> want = {
      {"S1", "w1", {{"a", 6}}}, {"S1", "w2", {{"a", 1}}}, {"S1", "", {{"a", 3}, {"c", 3}}}, {"S2", "w1", {{"b", 7}}}};
  // The drafts are compared position by position, so their order is asserted as well.
  ASSERT_EQ(drafts.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(drafts[i].supplier_id, std::get<0>(want[i])) << i;
    EXPECT_EQ(drafts[i].warehouse_id, std::get<1>(want[i])) << i;
    EXPECT_EQ(drafts[i].lines, std::get<2>(want[i])) << i;
  }
}

// generated_price uses the quote only when its currency is the plan's; otherwise it uses the
// line's unitPrice, and with neither it gives 0. It keeps two decimals, so 2.345 becomes 2.35.
TEST(PlanRules, GeneratedPriceAndTotals) {
  json usd = {{"unitPrice", 1.5}, {"currency", "USD"}};
  struct Case {
    std::optional<json> quote;
    std::string currency;
    json line;
    double price;
  } cases[] = {
      {usd, "USD", {{"unitPrice", 9}}, 1.5},        // the quote in the plan's currency wins
      {usd, "CNY", {{"unitPrice", 9}}, 9},          // other currency: the plan's estimate
      {usd, "CNY", json::object(), 0},              // neither: 0
      {std::nullopt, "CNY", {{"unitPrice", 0}}, 0}, {std::nullopt, "CNY", {{"unitPrice", 2.345}}, 2.35},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(planning::generated_price(c.quote, c.currency, c.line), c.price) << c.line.dump();

  // refresh_plan_totals counts the lines and sums totalQty to 2.5 + 3 + 1 = 6.5. It sums the
  // amounts with a missing price as 0: 2.5 × 0.333 + 0 + 10.
  json plan = {{"items", json::parse(R"([{"totalQty":2.5,"unitPrice":0.333},{"totalQty":3},{"totalQty":1,"unitPrice":10}])")}};
  planning::refresh_plan_totals(plan);
  EXPECT_EQ(plan["itemCount"], 3);
  EXPECT_DOUBLE_EQ(plan["totalQuantity"].get<double>(), 6.5);
  EXPECT_DOUBLE_EQ(plan["totalAmount"].get<double>(), 10.83);  // 0.8325 + 10, rounded once
}

// Fixture for the plan tests: one enterprise with two suppliers, two warehouses and three
// products. Their supplier relations set up the default-supplier and price cases.
struct Plans {
  TestApp t;
  std::string sup1, sup2, wh1, wh2, sku_a, sku_b, sku_c, rel_a, rel_b;

  // Creates a record as the admin and returns the new id, or "" after failing the test.
  std::string made(const std::string& path, const json& body) {
    auto r = t.call("POST", path, body, &t.admin);
    EXPECT_EQ(r.status, 201) << path << ": " << r.body;
    return r.json_body().value("id", "");
  }
  Plans() {
    sup1 = made("/supply/suppliers", {{"shortName", "甲供应商"}});
    sup2 = made("/supply/suppliers", {{"shortName", "乙供应商"}});
    wh1 = made("/supply/warehouse", {{"name", "主仓"}});
    wh2 = made("/supply/warehouse", {{"name", "二仓"}});
    sku_a = made("/supply/material", {{"skuCode", "PL-A"}, {"skuName", "甲"}});
    sku_b = made("/supply/material", {{"skuCode", "PL-B"}, {"skuName", "乙"}});
    sku_c = made("/supply/material", {{"skuCode", "PL-C"}, {"skuName", "丙"}});
    // A: default sup1 at 2.5 CNY with a tier 10+ at 2; a non-default sup2 relation too.
    rel_a = made("/supply/suppliers/sku-relations",
                 {{"supplierId", sup1}, {"skuId", sku_a}, {"unitPrice", 2.5}, {"isDefault", true},
                  {"tiers", {{{"minQty", 10}, {"unitPrice", 2}, {"currency", "CNY"}}}}});
    // sup2's relation for A is cheaper but not the default, so generation must still go to sup1.
    made("/supply/suppliers/sku-relations", {{"supplierId", sup2}, {"skuId", sku_a}, {"unitPrice", 1}});
    // B: default sup2, quoted in USD.
    rel_b = made("/supply/suppliers/sku-relations",
                 {{"supplierId", sup2}, {"skuId", sku_b}, {"unitPrice", 7}, {"currency", "USD"}, {"isDefault", true}});
    // C: a relation, but not the default one.
    made("/supply/suppliers/sku-relations", {{"supplierId", sup1}, {"skuId", sku_c}, {"unitPrice", 3}});
  }
  // Posts a plan create and checks its status against `want`, which is 201 unless a refusal is
  // expected.
  json create(const json& body, int want = 201) {
    auto r = t.call("POST", "/supply/purchase/plans", body, &t.admin);
    EXPECT_EQ(r.status, want) << r.body;
    return r.json_body();
  }
  // The plan totals 12.5 × 3 + 4 × 1.25 = 42.5 over 16.5 pieces, in CNY, due on the date the
  // generated orders must carry.
  json basic() {
    return {{"planName", "春季备货"}, {"currency", "CNY"}, {"expectedDeliveryDate", "2027-02-01"},
            {"items", {{{"skuId", sku_a}, {"totalQty", 12.5}, {"unitPrice", 3}}, {{"skuId", sku_b}, {"totalQty", 4}, {"unitPrice", 1.25}}}}};
  }
  // Sends a status move; the target goes into the body beside any extra fields such as the
  // comment.
  Reply move(const std::string& id, const std::string& target, const json& extra = json::object(), const Session* as = nullptr) {
    json b = extra;
    b["target"] = target;
    return t.call("POST", "/supply/purchase/plans/" + id + "/status", b, as ? as : &t.admin);
  }
  json detail(const std::string& id) {
    auto r = t.call("GET", "/supply/purchase/plans/" + id + "/detail", nullptr, &t.admin);
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json_body();
  }
  // A plan brought to `status` along the shortest path.
  std::string in_status(const std::string& status, json body = nullptr) {
    // For draft no move is made, and for cancelled the plan is cancelled straight from draft.
    // Every other status walks the path until it is reached, and each step must answer 200.
    std::string id = create(body.is_null() ? basic() : body)["id"];
    const std::vector<std::string> path = {"submitted", "approved", "sourcing", "po_generated", "closed"};
    if (status == "cancelled") {
      EXPECT_EQ(move(id, "cancelled").status, 200);
      return id;
    }
    for (const auto& step : path) {
      if (status == "draft") break;
      auto r = move(id, step);
      EXPECT_EQ(r.status, 200) << step << ": " << r.body;
      if (step == status) break;
    }
    return id;
  }
  // Returns the purchase order total from the list, or −1 when the reply carries none.
  int64_t order_count() {
    auto r = t.call("POST", "/supply/purchase-orders/list", {{"pageSize", 100}}, &t.admin);
    json page = r.json_body();
    return page.value("total", int64_t(-1));
  }
};

TEST(Plans, CreateComputesTotalsAndListCarriesExpectedDate) {
  Plans p;
  json made = p.create(p.basic());
  EXPECT_EQ(made["status"], "draft");
  EXPECT_FALSE(made.value("planNo", "").empty());
  EXPECT_EQ(made["itemCount"], 2);
  // The quantity is 12.5 + 4 = 16.5 pieces.
  EXPECT_DOUBLE_EQ(made["totalQuantity"].get<double>(), 16.5);
  EXPECT_DOUBLE_EQ(made["totalAmount"].get<double>(), 42.5);  // 12.5 × 3 + 4 × 1.25
  std::string second_no = p.create(p.basic())["planNo"];
  EXPECT_NE(second_no, made["planNo"]);

  // Both plans are drafts whose name contains the search text, so both come back.
  auto r = p.t.call("POST", "/supply/purchase/plans/list", {{"search", "春季"}, {"status", "draft"}}, &p.t.admin);
  ASSERT_EQ(r.status, 200) << r.body;
  json page = r.json_body();
  ASSERT_EQ(page["rows"].size(), 2u);
  // List rows carry the date as expectedDate, while the detail carries it as expectedDeliveryDate.
  EXPECT_EQ(page["rows"][0]["expectedDate"], "2027-02-01");
  json d = p.detail(made["id"]);
  EXPECT_EQ(d["expectedDeliveryDate"], "2027-02-01");
  EXPECT_EQ(d["items"][0]["skuCode"], "PL-A");
  EXPECT_EQ(d["items"][0]["skuName"], "甲");
  EXPECT_EQ(d["warehouseMaterials"], json::array());
  EXPECT_EQ(d["purchaseOrders"], json::array());
  // Nothing was submitted, so the submitted filter finds none.
  r = p.t.call("POST", "/supply/purchase/plans/list", {{"status", "submitted"}}, &p.t.admin);
  json none = r.json_body();
  EXPECT_EQ(none["total"], 0);
}

// These plan bodies are refused: no items, an empty list, an unknown product, a zero, negative,
// text or missing quantity, a negative price, an unknown currency, and a line that is not an
// object. The list is still empty after all of them.
TEST(Plans, BadCreatesStoreNothing) {
  Plans p;
  json good_line = {{"skuId", p.sku_a}, {"totalQty", 1}};
  std::vector<json> bad = {
      {{"currency", "CNY"}},
      {{"currency", "CNY"}, {"items", json::array()}},
      {{"currency", "CNY"}, {"items", {{{"skuId", "nope"}, {"totalQty", 1}}}}},
      {{"currency", "CNY"}, {"items", {{{"skuId", p.sku_a}, {"totalQty", 0}}}}},
      {{"currency", "CNY"}, {"items", {{{"skuId", p.sku_a}, {"totalQty", -1}}}}},
      {{"currency", "CNY"}, {"items", {{{"skuId", p.sku_a}, {"totalQty", "3"}}}}},
      {{"currency", "CNY"}, {"items", {{{"skuId", p.sku_a}}}}},
      {{"currency", "CNY"}, {"items", {{{"skuId", p.sku_a}, {"totalQty", 1}, {"unitPrice", -0.01}}}}},
      {{"currency", "XYZ"}, {"items", {good_line}}},
      {{"currency", "CNY"}, {"items", {good_line, "x"}}},
  };
  for (const auto& b : bad) {
    json reply = p.create(b, 400);
    EXPECT_FALSE(reply.value("message", "").empty()) << b.dump();
  }
  auto r = p.t.call("POST", "/supply/purchase/plans/list", json::object(), &p.t.admin);
  json page = r.json_body();
  EXPECT_EQ(page["total"], 0);
}

// Each from → to pair gets a fresh plan in `from`. Allowed edges answer 200 and move the plan; all
// others answer 409, keep the status and create no purchase orders. The comment is sent on every
// move so the reject edge is not refused for lacking one.
TEST(Plans, StatusMovesThroughTheDispatcher) {
  Plans p;  // one enterprise; a fresh plan per case
  for (const auto& from : kPlanStatuses) {
    for (const auto& to : kPlanStatuses) {
      std::string id = p.in_status(from);
      int64_t orders_before = p.order_count();
      auto r = p.move(id, to, {{"comment", "理由"}});
      bool allowed = kEdges.count({from, to}) > 0;
      EXPECT_EQ(r.status, allowed ? 200 : 409) << from << " → " << to << ": " << r.body;
      json d = p.detail(id);
      EXPECT_EQ(d["status"], allowed ? to : from) << from << " → " << to;
      if (!allowed) {
        EXPECT_EQ(p.order_count(), orders_before) << from << " → " << to;
      }
    }
  }
}

// Request checks come before the status rules: an unknown or missing target is 400, and a reject
// to draft needs a non-blank comment. Role checks follow: the buyer may not approve or reject, and
// the reader may not even cancel.
TEST(Plans, TargetAndCommentAndScopeRefusals) {
  Plans p;
  std::string id = p.in_status("submitted");
  EXPECT_EQ(p.move(id, "deleted").status, 400);
  EXPECT_EQ(p.t.call("POST", "/supply/purchase/plans/" + id + "/status", json::object(), &p.t.admin).status, 400);
  for (const char* blank : {"", "   "}) EXPECT_EQ(p.move(id, "draft", {{"comment", blank}}).status, 400);
  EXPECT_EQ(p.move(id, "draft").status, 400);
  Session buyer = p.t.add_role_user("buyer1", "buyer");  // writes purchases, may not approve
  EXPECT_EQ(p.move(id, "approved", json::object(), &buyer).status, 403);
  EXPECT_EQ(p.move(id, "draft", {{"comment", "价格太高"}}, &buyer).status, 403);
  EXPECT_EQ(p.detail(id)["status"], "submitted");
  Session reader = p.t.add_role_user("reader1", "reader");
  EXPECT_EQ(p.move(id, "cancelled", json::object(), &reader).status, 403);
  // The admin's reject stores its comment as rejectReason.
  EXPECT_EQ(p.move(id, "draft", {{"comment", "价格太高"}}).status, 200);
  json d = p.detail(id);
  EXPECT_EQ(d["status"], "draft");
  EXPECT_EQ(d["rejectReason"], "价格太高");
  // The buyer may resubmit the rejected draft.
  EXPECT_EQ(p.move(id, "submitted", json::object(), &buyer).status, 200);
}

// A is due 12.5: 5 go to wh1, 2 + 1 = 3 to wh2, and 12.5 − 8 = 4.5 stay unallocated. All 4 of B go
// to wh1. Generation makes one order per supplier and warehouse.
TEST(Plans, GenerateSplitsBySupplierAndWarehouseWithPrices) {
  Plans p;
  std::string id = p.in_status("sourcing");
  // A: 12.5 planned, 5 to wh1, 2 + 1 to wh2 (the same warehouse twice), 4.5 left; B: 4 all to wh1.
  auto r = p.t.call("PUT", "/supply/purchase/plans/" + id + "/warehouse-materials",
                    {{"materials", {{{"warehouseId", p.wh1}, {"skuId", p.sku_a}, {"qty", 5}},
                                    {{"warehouseId", p.wh2}, {"skuId", p.sku_a}, {"qty", 2}},
                                    {{"warehouseId", p.wh2}, {"skuId", p.sku_a}, {"qty", 1}, {"notes", "补"}},
                                    {{"warehouseId", p.wh1}, {"skuId", p.sku_b}, {"qty", 4}}}}},
                    &p.t.admin);
  ASSERT_EQ(r.status, 200) << r.body;
  r = p.move(id, "po_generated");
  ASSERT_EQ(r.status, 200) << r.body;
  json d = p.detail(id);
  // sup1 gets three orders (wh1, wh2 and none) and sup2 gets one.
  ASSERT_EQ(d["purchaseOrders"].size(), 4u) << d.dump();
  // (supplier, warehouse) → (sku, quantity, price)
  std::map<std::pair<std::string, std::string>, std::tuple<std::string, int64_t, double>> want = {
      {{p.sup1, p.wh1}, {p.sku_a, 5, 2.5}},   // below the tier: the relation's price
      {{p.sup1, p.wh2}, {p.sku_a, 3, 2.5}},
      {{p.sup1, ""}, {p.sku_a, 5, 2.5}},      // 4.5 rounded up
      {{p.sup2, p.wh1}, {p.sku_b, 4, 1.25}},  // quote in USD, plan in CNY: the plan's estimate
  };
  // The order numbers are collected to show that all four differ.
  std::set<std::string> numbers;
  for (const auto& ref : d["purchaseOrders"]) {
    numbers.insert(ref.value("poNumber", ""));
    // Each generated order must be a CNY draft dated from the plan, with a single line matching
    // its (supplier, warehouse) entry. Matched entries are erased, so each one is met exactly
    // once.
    auto o = p.t.call("GET", "/supply/purchase-orders/" + ref["id"].get<std::string>(), nullptr, &p.t.admin).json_body();
    EXPECT_EQ(o["poStatus"], "draft");
    EXPECT_EQ(o["currencyCode"], "CNY");
    EXPECT_EQ(o.value("expectedDeliveryDate", ""), "2027-02-01");
    auto key = std::make_pair(o.value("supplierId", ""), o.value("warehouseId", ""));
    ASSERT_TRUE(want.count(key)) << o.dump();
    ASSERT_EQ(o["items"].size(), 1u);
    EXPECT_EQ(o["items"][0]["skuId"], std::get<0>(want[key]));
    EXPECT_EQ(o["items"][0]["quantity"], std::get<1>(want[key]));
    EXPECT_DOUBLE_EQ(o["items"][0]["unitPrice"].get<double>(), std::get<2>(want[key]));
    want.erase(key);
  }
  EXPECT_TRUE(want.empty());
  EXPECT_EQ(numbers.size(), 4u);
  EXPECT_EQ(d["status"], "po_generated");
}

// 10 pieces of A with no allocation become one order for the default sup1 with no warehouse. 10
// reaches the 10+ tier, so the total is 10 × 2 = 20.
TEST(Plans, GenerateUsesTheTierQuoteAndWholePlanWithoutAllocations) {
  Plans p;
  std::string id = p.in_status("sourcing", {{"currency", "CNY"}, {"items", {{{"skuId", p.sku_a}, {"totalQty", 10}}}}});
  ASSERT_EQ(p.move(id, "po_generated").status, 200);
  json d = p.detail(id);
  ASSERT_EQ(d["purchaseOrders"].size(), 1u);
  auto o = p.t.call("GET", "/supply/purchase-orders/" + d["purchaseOrders"][0]["id"].get<std::string>(), nullptr, &p.t.admin).json_body();
  EXPECT_FALSE(o.contains("warehouseId") && o["warehouseId"].is_string()) << o.dump();
  EXPECT_EQ(o["supplierId"], p.sup1);
  EXPECT_DOUBLE_EQ(o["items"][0]["unitPrice"].get<double>(), 2);  // the 10+ tier
  EXPECT_DOUBLE_EQ(o["totalAmount"].get<double>(), 20);
}

// C has a relation but no default supplier, so generation is refused with a message naming PL-C.
// Not even A's order is written, and the plan stays in sourcing.
TEST(Plans, MissingDefaultSupplierChangesNothing) {
  Plans p;
  std::string id = p.in_status("sourcing", {{"currency", "CNY"},
                                            {"items", {{{"skuId", p.sku_a}, {"totalQty", 3}}, {{"skuId", p.sku_c}, {"totalQty", 2}}}}});
  int64_t before = p.order_count();
  auto r = p.move(id, "po_generated");
  EXPECT_EQ(r.status, 409);
  EXPECT_NE(r.json_body().value("message", "").find("PL-C"), std::string::npos) << r.body;
  EXPECT_EQ(p.order_count(), before);
  json d = p.detail(id);
  EXPECT_EQ(d["status"], "sourcing");
  EXPECT_EQ(d["purchaseOrders"], json::array());
}

// Replacing allocations takes the whole list or nothing. A quantity above the plan line and a
// repeated row are both kept, while any bad row refuses the whole list.
TEST(Plans, AllocationRefusalsReplaceNothing) {
  Plans p;
  std::string id = p.in_status("approved");
  json good = {{"warehouseId", p.wh1}, {"skuId", p.sku_a}, {"qty", 20}};  // above the plan: kept
  auto r = p.t.call("PUT", "/supply/purchase/plans/" + id + "/warehouse-materials", {{"materials", {good, good}}}, &p.t.admin);
  ASSERT_EQ(r.status, 200) << r.body;
  Session other = p.t.add_enterprise("Other Co", "other");
  std::string foreign_wh;
  {
    auto w = p.t.call("POST", "/supply/warehouse", {{"name", "外仓"}}, &other);
    foreign_wh = w.json_body()["id"];
  }
  // These lists are refused: materials not an array or missing, an unknown or foreign warehouse,
  // no warehouse, a product outside the plan, a zero, negative or missing quantity, and a good row
  // followed by a text quantity.
  std::vector<json> bad = {
      {{"materials", "x"}},
      json::object(),
      {{"materials", {{{"warehouseId", "nope"}, {"skuId", p.sku_a}, {"qty", 1}}}}},
      {{"materials", {{{"warehouseId", foreign_wh}, {"skuId", p.sku_a}, {"qty", 1}}}}},
      {{"materials", {{{"skuId", p.sku_a}, {"qty", 1}}}}},
      {{"materials", {{{"warehouseId", p.wh1}, {"skuId", p.sku_c}, {"qty", 1}}}}},  // not a plan line
      {{"materials", {{{"warehouseId", p.wh1}, {"skuId", p.sku_a}, {"qty", 0}}}}},
      {{"materials", {{{"warehouseId", p.wh1}, {"skuId", p.sku_a}, {"qty", -2}}}}},
      {{"materials", {{{"warehouseId", p.wh1}, {"skuId", p.sku_a}}}}},
      {{"materials", {good, {{"warehouseId", p.wh2}, {"skuId", p.sku_b}, {"qty", "1"}}}}},
  };
  for (const auto& b : bad) {
    auto rr = p.t.call("PUT", "/supply/purchase/plans/" + id + "/warehouse-materials", b, &p.t.admin);
    EXPECT_EQ(rr.status, 400) << b.dump() << rr.body;
  }
  // After every refusal the two good rows remain, read back with warehouse name, product code and
  // quantity.
  json d = p.detail(id);
  ASSERT_EQ(d["warehouseMaterials"].size(), 2u);
  EXPECT_EQ(d["warehouseMaterials"][0]["warehouseName"], "主仓");
  EXPECT_EQ(d["warehouseMaterials"][1]["skuCode"], "PL-A");
  EXPECT_EQ(d["warehouseMaterials"][1]["qty"], 20);

  // Another enterprise sees none of it.
  EXPECT_EQ(p.t.call("GET", "/supply/purchase/plans/" + id + "/detail", nullptr, &other).status, 404);
  // Writes and moves from the other enterprise are 404 as well, and the plan stays approved.
  EXPECT_EQ(p.t.call("PUT", "/supply/purchase/plans/" + id + "/warehouse-materials", {{"materials", json::array()}}, &other).status, 404);
  EXPECT_EQ(p.t.call("POST", "/supply/purchase/plans/" + id + "/status", {{"target", "cancelled"}}, &other).status, 404);
  EXPECT_EQ(p.detail(id)["status"], "approved");
  // An empty list clears.
  r = p.t.call("PUT", "/supply/purchase/plans/" + id + "/warehouse-materials", {{"materials", json::array()}}, &p.t.admin);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(p.detail(id)["warehouseMaterials"], json::array());
}

// Templates keep their items exactly as sent. Materialize turns them into a plan create body,
// mark-run stamps the template, and other enterprises can reach none of it.
TEST(PlanTemplates, SaveExpandAndMarkRun) {
  Plans p;
  const std::string base = "/supply/purchase-plan-templates";
  // These are refused: a blank name, no name, and items that are not an array.
  for (const json& b : {json{{"name", "  "}}, json{{"remark", "x"}}, json{{"name", "T"}, {"items", "x"}}}) {
    auto r = p.t.call("POST", base, b, &p.t.admin);
    EXPECT_EQ(r.status, 400) << b.dump();
  }
  // The template lines are: A with planAmount 8 and prices, B with planAmount 0 and two subs, a
  // product id naming no product, and C with neither an amount nor subs.
  json items = {
      {{"materialId", p.sku_a}, {"planAmount", 8}, {"itemPrice", 2.2}, {"orderPrice", 1.9}, {"subs", {{{"sku", "M1"}, {"marketplaceId", "US"}, {"needShip", 3}}}}},
      {{"materialId", p.sku_b}, {"planAmount", 0}, {"subs", {{{"sku", "M2"}, {"needShip", 2}}, {{"sku", "M3"}, {"needShip", 5}}}}},
      {{"materialId", "gone"}, {"planAmount", 1}},
      {{"materialId", p.sku_c}},
  };
  auto r = p.t.call("POST", base, {{"name", "周补货"}, {"remark", "每周"}, {"items", items}}, &p.t.admin);
  ASSERT_EQ(r.status, 201) << r.body;
  std::string id = r.json_body()["id"];
  json got = p.t.call("GET", base + "/" + id, nullptr, &p.t.admin).json_body();
  EXPECT_EQ(got["model"]["name"], "周补货");
  EXPECT_EQ(got["model"]["isRun"], false);
  EXPECT_EQ(got["items"], items);  // as sent, orderPrice included

  r = p.t.call("POST", base + "/" + id + "/materialize", nullptr, &p.t.admin);
  ASSERT_EQ(r.status, 200) << r.body;
  json plan = r.json_body();
  EXPECT_EQ(plan["planName"], "周补货");
  EXPECT_EQ(plan["currency"], "CNY");
  ASSERT_EQ(plan["items"].size(), 2u);
  // A keeps planAmount 8 rather than its subs' 3, and takes itemPrice as its unitPrice without
  // orderPrice. B's 0 falls back to its subs' needShip, 2 + 5 = 7, with no price.
  EXPECT_EQ(plan["items"][0], (json{{"skuId", p.sku_a}, {"totalQty", 8}, {"unitPrice", 2.2}}));
  EXPECT_EQ(plan["items"][1], (json{{"skuId", p.sku_b}, {"totalQty", 7}}));
  // The unknown product and C are the two lines skipped.
  EXPECT_EQ(plan["skipped"].size(), 2u);
  // The expansion is a create body as it stands.
  json made = p.create(plan);
  // The created plan holds 8 + 7 = 15 pieces.
  EXPECT_DOUBLE_EQ(made["totalQuantity"].get<double>(), 15);

  // mark-run sets isRun and a refresh time.
  EXPECT_EQ(p.t.call("POST", base + "/" + id + "/mark-run", nullptr, &p.t.admin).status, 200);
  got = p.t.call("GET", base + "/" + id, nullptr, &p.t.admin).json_body();
  EXPECT_EQ(got["model"]["isRun"], true);
  EXPECT_FALSE(got["model"].value("refreshTime", "").empty());

  // A blank name is refused on update too, while renaming with an empty item list is accepted.
  r = p.t.call("PATCH", base + "/" + id, {{"name", ""}}, &p.t.admin);
  EXPECT_EQ(r.status, 400);
  r = p.t.call("PATCH", base + "/" + id, {{"name", "改名"}, {"items", json::array()}}, &p.t.admin);
  EXPECT_EQ(r.status, 200) << r.body;
  json list = p.t.call("GET", base, nullptr, &p.t.admin).json_body();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["name"], "改名");

  Session other = p.t.add_enterprise("Other Co", "other");
  // Every call from the other enterprise answers 404, and the owner's delete answers 204.
  for (const char* m : {"materialize", "mark-run"}) EXPECT_EQ(p.t.call("POST", base + "/" + id + "/" + m, nullptr, &other).status, 404);
  EXPECT_EQ(p.t.call("GET", base + "/" + id, nullptr, &other).status, 404);
  EXPECT_EQ(p.t.call("DELETE", base + "/" + id, nullptr, &other).status, 404);
  EXPECT_EQ(p.t.call("DELETE", base + "/" + id, nullptr, &p.t.admin).status, 204);
}

}  // namespace
}  // namespace corvex::testing
