// Freight containers and orders, their allocation (a table of the rule, then through the
// dispatcher with the landed cost it writes), and FBA inbound: shipments with boxes and items,
// the even cost allocation, the dashboard and the extended programmes.
#include <gtest/gtest.h>

#include <cmath>

#include "resources/freight_rules.hpp"
#include "test_support.hpp"

namespace corvex::testing {
namespace {

namespace fr = resources::freight;

// Each row passes grand and (basis, quantity) lines to allocate. A share is basis over the basis
// sum, and the total is rounded to cents. Any cent gained or lost in rounding goes back on the
// line with the largest basis, and on a tie to the first such line. The unit cost is the total
// over the quantity, kept to four places. Take 10 over bases 1,1,1,3: 1.67×3 plus 5.00 makes
// 10.01, so the basis-3 line ends at 4.99.
TEST(FreightRules, AllocationSharesRoundsAndPutsTheRemainderOnTheLargestBasis) {
  using V = std::vector<std::optional<double>>;
  // Each row holds the expected total and unit cost per line, with nullopt where the result must
  // be null. A refused row expects a non-empty message.
  struct Case {
    const char* name;
    double grand;
    std::vector<fr::BasisLine> lines;
    V totals, units;
    bool refused = false;
  } cases[] = {
      {"weights 3:1", 100, {{3, 10}, {1, 4}}, {75, 25}, {7.5, 6.25}},
      {"three equals: the first takes the cent", 100, {{1, 3}, {1, 3}, {1, 3}}, {33.34, 33.33, 33.33}, {11.1133, 11.11, 11.11}},
      {"rounding gains a cent: the largest basis gives it back", 10, {{1, 1}, {1, 1}, {1, 1}, {3, 1}},
       {1.67, 1.67, 1.67, 4.99}, {1.67, 1.67, 1.67, 4.99}},
      {"the largest basis is not the first", 1, {{1, 1}, {2, 1}, {2, 1}, {2, 1}}, {0.14, 0.28, 0.29, 0.29}, {0.14, 0.28, 0.29, 0.29}},
      {"zero quantity has no unit cost", 50, {{2, 0}, {3, 3}}, {20, 30}, {std::nullopt, 10}},
      {"a zero basis line takes nothing", 10, {{0, 5}, {4, 3}}, {0, 10}, {0, 3.3333}},
      {"no cost", 0, {{1, 1}, {1, 1}}, {0, 0}, {0, 0}},
      {"zero basis", 100, {{0, 1}, {0, 2}}, {std::nullopt, std::nullopt}, {std::nullopt, std::nullopt}, true},
      {"no lines", 100, {}, {}, {}, true},
  };
  for (const auto& c : cases) {
    auto a = fr::allocate(c.grand, c.lines);
    // The result keeps one entry per input line even when refused, so indexes line up with the
    // input.
    ASSERT_EQ(a.lines.size(), c.lines.size()) << c.name;
    EXPECT_EQ(!a.message.empty(), c.refused) << c.name;
    double sum = 0;
    for (size_t i = 0; i < c.lines.size(); ++i) {
      const auto& l = a.lines[i];
      EXPECT_EQ(l.total, c.totals[i]) << c.name << " line " << i;
      EXPECT_EQ(l.unit_cost, c.units[i]) << c.name << " line " << i;
      // No share, total or unit cost may come out infinite or NaN, for example from dividing by a
      // zero basis or a zero quantity.
      for (const auto& v : {l.share, l.total, l.unit_cost}) EXPECT_TRUE(!v || std::isfinite(*v)) << c.name;
      // A refused allocation leaves every share null, not zero.
      EXPECT_TRUE(!c.refused || !l.share) << c.name;
      sum += l.total.value_or(0);
    }
    // The totals add back to grand only when the allocation is accepted. The remainder correction
    // is what makes this exact to 1e-9 rather than off by a cent.
    if (!c.refused) {
      EXPECT_NEAR(sum, c.grand, 1e-9) << c.name;
    }
  }
  // Shares are not rounded.
  auto a = fr::allocate(1, {{1, 1}, {2, 1}});
  // The line with basis 1 of a sum of 3 keeps exactly 1/3. Only totals and unit costs are rounded.
  EXPECT_DOUBLE_EQ(*a.lines[0].share, 1.0 / 3.0);
  // 10 over 3 units is 3.333…, cut to four places.
  EXPECT_EQ(fr::even_unit_cost(10, 3), 3.3333);
  // Zero units gives no unit cost rather than a division by zero.
  EXPECT_EQ(fr::even_unit_cost(10, 0), std::nullopt);
  // At four places the test expects 1.00005 to come out as 1.0001.
  EXPECT_EQ(fr::round_to(1.00005, 4), 1.0001);
}

// The fixture is shared by the HTTP tests. It holds one app with the admin's enterprise and a
// second enterprise, two warehouses, two materials, and three extra users who differ only by role.
struct Freight {
  TestApp t;
  // This line runs after t, because members start in the order they are declared. The second
  // enterprise is used to show that records of one enterprise are invisible or refused to the
  // other.
  Session other = t.add_enterprise("Beta 物流", "bob");
  Session clerk, planner, reader;
  std::string wh, wh2, sku_a, sku_b;
  // Requests go as the admin unless a session is given.
  Reply call(const std::string& method, const std::string& path, const json& body = json::object(), const Session* as = nullptr) {
    return t.call(method, path, body, as ? as : &t.admin);
  }
  // This creates a record, checks it came back 201, and returns its id. It returns an empty string
  // if the reply has no id.
  std::string made(const std::string& path, const json& body, const Session* as = nullptr) {
    auto r = call("POST", path, body, as);
    EXPECT_EQ(r.status, 201) << path << ": " << r.body;
    return r.json_body().value("id", "");
  }
  Freight() {
    // wh is used as the warehouse of orders and shipments. wh2 only gets FR-B stock, in the
    // allocation test.
    wh = made("/supply/warehouse", {{"name", "深圳仓"}});
    wh2 = made("/supply/warehouse", {{"name", "美西仓"}});
    sku_a = made("/supply/material", {{"skuCode", "FR-A"}, {"skuName", "甲"}});
    sku_b = made("/supply/material", {{"skuCode", "FR-B"}, {"skuName", "乙"}});
    // Each user gets the supply product and one role. The tests later use clerk as allowed to
    // allocate, and planner and reader as refused with 403.
    for (auto [user, role] : {std::pair{"clerk1", "clerk"}, std::pair{"planner1", "planner"}, std::pair{"reader1", "reader"}})
      EXPECT_EQ(call("POST", "/admin/users",
                     {{"username", user}, {"password", TestApp::kPassword}, {"displayName", user},
                      {"email", std::string(user) + "@example.com"}, {"products", {"supply"}}, {"role", role}})
                    .status,
                201);
    // The logins come after the users exist, because the sessions need the accounts.
    clerk = t.login(TestApp::kCompany, "clerk1", TestApp::kPassword);
    planner = t.login(TestApp::kCompany, "planner1", TestApp::kPassword);
    reader = t.login(TestApp::kCompany, "reader1", TestApp::kPassword);
  }
  // The stock line of a product in a warehouse as the current-stock list shows it (null: none).
  json line(const std::string& warehouse, const std::string& code) {
    // The GET carries a null body. The reply may be a bare array or an object wrapping the rows
    // under data, and both are handled.
    json rows = call("GET", "/supply/inventory/detail?warehouseId=" + warehouse, nullptr).json_body();
    if (rows.is_object()) rows = rows.value("data", json::array());
    for (const auto& r : rows)
      if (r.value("skuCode", "") == code) return r;
    // A null return lets tests assert that no stock line was made.
    return nullptr;
  }
  // This keeps only the inventory records whose changeType is cost, which are the ones an
  // allocation writes.
  json cost_records(const std::string& sku) {
    json out = json::array();
    json body = call("POST", "/supply/warehouse/inventory-records/list", {{"skuId", sku}}).json_body();
    for (const auto& r : body.value("rows", json::array()))
      if (r.value("changeType", "") == "cost") out.push_back(r);
    return out;
  }
};

TEST(Freight, ContainersAndOrdersRefuseBadInputAndKeepTheirLists) {
  Freight s;
  // The container number is sent with spaces around it. It is trimmed before saving, which the
  // next lines check.
  std::string c1 = s.made("/supply/freight/containers", {{"containerNo", " MSKU1234567 "}, {"vesselName", "MAERSK"}, {"eta", "2027-02-01"}});
  json container = s.call("GET", "/supply/freight/containers/" + c1).json_body();
  EXPECT_EQ(container["containerNo"], "MSKU1234567");
  // A new container starts in planning.
  EXPECT_EQ(container["status"], "planning");
  // The same number, now without spaces, is refused as a duplicate.
  EXPECT_EQ(s.call("POST", "/supply/freight/containers", {{"containerNo", "MSKU1234567"}}).status, 409);
  // A number of only blanks counts as missing.
  EXPECT_EQ(s.call("POST", "/supply/freight/containers", {{"containerNo", "  "}}).status, 400);
  std::string foreign_container = s.made("/supply/freight/containers", {{"containerNo", "OTHER1"}}, &s.other);
  std::string foreign_wh = s.made("/supply/warehouse", {{"name", "别家仓"}}, &s.other);

  // The four bodies are an unknown container, a container or warehouse of the other enterprise,
  // and an unknown currency. Each is refused with 400 and a message, and none is saved, as the
  // empty list checks.
  for (const json& body : {json{{"containerId", "no-such"}}, json{{"containerId", foreign_container}}, json{{"warehouseId", foreign_wh}},
                           json{{"currency", "XYZ"}}}) {
    auto r = s.call("POST", "/supply/freight/orders", body);
    EXPECT_EQ(r.status, 400) << body.dump();
    EXPECT_TRUE(r.json_body().contains("message"));
  }
  EXPECT_EQ(s.call("GET", "/supply/freight/orders", nullptr).json_body().size(), 0u);

  std::string o1 = s.made("/supply/freight/orders", {{"containerId", c1}, {"warehouseId", s.wh}, {"destination", "LAX"}});
  std::string o2 = s.made("/supply/freight/orders", {{"orderNo", "FO-MINE"}});
  json detail = s.call("GET", "/supply/freight/orders/" + o1, nullptr).json_body();
  // An order without currency defaults to CNY and starts as draft. The number is generated with
  // the FO- prefix when none is given.
  EXPECT_EQ(detail["order"]["currency"], "CNY");
  EXPECT_EQ(detail["order"]["status"], "draft");
  EXPECT_TRUE(detail["order"]["orderNo"].get<std::string>().starts_with("FO-"));
  EXPECT_EQ(s.call("GET", "/supply/freight/orders/" + o2, nullptr).json_body()["order"]["orderNo"], "FO-MINE");
  // A chosen order number is unique like a generated one.
  EXPECT_EQ(s.call("POST", "/supply/freight/orders", {{"orderNo", "FO-MINE"}}).status, 409);
  // The containerId filter returns only o1, not o2, which has no container.
  EXPECT_EQ(s.call("GET", "/supply/freight/orders?containerId=" + c1, nullptr).json_body().size(), 1u);

  // Cost items: saved whole; one bad row refuses the whole list and keeps the saved one.
  auto saved = s.call("POST", "/supply/freight/orders/" + o1 + "/cost-items",
                      {{"items", {{{"costType", "sea_freight"}, {"amount", 300}, {"vendor", "船司"}},
                                  {{"costType", "customs"}, {"amount", 100.5}},
                                  {{"costType", "sea_freight"}, {"amount", 0.25}},
                                  json::object()}}});
  // The empty object row is dropped, so three items are saved.
  ASSERT_EQ(saved.status, 200) << saved.body;
  // The bad lists are an unknown cost type, a negative amount, an amount sent as a string, and a
  // row without costType. Each one refuses the whole list.
  for (const json& items : {json::array({{{"costType", "sea_freight"}, {"amount", 1}}, {{"costType", "bribe"}, {"amount", 1}}}),
                            json::array({{{"costType", "misc"}, {"amount", -1}}}),
                            json::array({{{"costType", "misc"}, {"amount", "12"}}}),
                            json::array({{{"amount", 5}}})}) {
    auto r = s.call("POST", "/supply/freight/orders/" + o1 + "/cost-items", {{"items", items}});
    EXPECT_EQ(r.status, 400) << items.dump();
    EXPECT_TRUE(r.json_body().contains("message"));
  }
  // After the refusals the first saved list is unchanged: 300 + 100.5 + 0.25 = 400.75.
  detail = s.call("GET", "/supply/freight/orders/" + o1, nullptr).json_body();
  ASSERT_EQ(detail["costItems"].size(), 3u);
  EXPECT_EQ(detail["costSummary"]["grandTotal"], 400.75);
  // The summary sums items by cost type, so the two sea_freight rows merge into 300.25.
  ASSERT_EQ(detail["costSummary"]["items"].size(), 2u);
  EXPECT_EQ(detail["costSummary"]["items"][0], json({{"costType", "sea_freight"}, {"amount", 300.25}}));

  // Lines: empty rows are dropped, numbers checked, the list replaced whole.
  auto lines = s.call("POST", "/supply/freight/orders/" + o1 + "/items",
                      {{"items", {{{"sku", "FR-A"}, {"quantity", 10}, {"weightKg", 30}, {"volumeM3", 0.5}},
                                  {{"sku", ""}, {"quantity", 0}, {"weightKg", 0}, {"volumeM3", 0}},
                                  {{"asin", "B0X"}, {"quantity", 4}, {"weightKg", 10}}}}});
  // The all-zero row with an empty sku is dropped. The asin-only row stays, so two lines are
  // saved.
  ASSERT_EQ(lines.status, 200) << lines.body;
  EXPECT_EQ(lines.json_body()["items"].size(), 2u);
  // The bad rows are a fractional quantity, a negative weight, and a volume that is not a number.
  for (const json& row : {json{{"sku", "X"}, {"quantity", 1.5}}, json{{"sku", "X"}, {"weightKg", -2}}, json{{"sku", "X"}, {"volumeM3", "a"}}})
    EXPECT_EQ(s.call("POST", "/supply/freight/orders/" + o1 + "/items", {{"items", json::array({row})}}).status, 400) << row.dump();
  EXPECT_EQ(s.call("GET", "/supply/freight/orders/" + o1, nullptr).json_body()["items"].size(), 2u);

  // Other enterprises see none of it.
  for (auto [method, path] : {std::pair{"GET", "/supply/freight/orders/" + o1}, std::pair{"POST", "/supply/freight/orders/" + o1 + "/items"},
                              std::pair{"POST", "/supply/freight/orders/" + o1 + "/allocate"}, std::pair{"DELETE", "/supply/freight/containers/" + c1}})
    EXPECT_EQ(s.call(method, path, {{"items", json::array()}}, &s.other).status, 404) << method << " " << path;

  // A container with orders stays; an order goes with its lines, then the container may go.
  auto r = s.call("DELETE", "/supply/freight/containers/" + c1);
  // Deleting a container is refused while an order points to it.
  EXPECT_EQ(r.status, 409);
  EXPECT_TRUE(r.json_body().contains("message"));
  // Once its only order is deleted, the container can be deleted.
  EXPECT_EQ(s.call("DELETE", "/supply/freight/orders/" + o1).status, 204);
  EXPECT_EQ(s.call("DELETE", "/supply/freight/containers/" + c1).status, 204);
}

TEST(Freight, AllocationSpreadsTheTotalAndWritesLandedCostOfProductLines) {
  Freight s;
  // This puts 5 FR-B into wh2, so FR-B has a stock line that the warehouse-less order can later
  // write to.
  ASSERT_EQ(s.call("POST", "/supply/inventory/receive", {{"warehouseId", s.wh2}, {"skuId", s.sku_b}, {"quantity", 5}}).status, 200);
  // This order has a warehouse and USD, so written landed cost goes to wh in USD.
  std::string o = s.made("/supply/freight/orders", {{"warehouseId", s.wh}, {"currency", "USD"}});
  std::string loose = s.made("/supply/freight/orders", json::object());
  // The order number is kept to match the sourceNo of the cost records.
  const std::string number = s.call("GET", "/supply/freight/orders/" + o, nullptr).json_body()["order"]["orderNo"];
  ASSERT_EQ(s.call("POST", "/supply/freight/orders/" + o + "/cost-items", {{"items", {{{"costType", "sea_freight"}, {"amount", 1000}}}}}).status, 200);
  // The three lines are a known product, a sku with no material, and an asin-only line with no
  // quantity. Only the last has volume.
  ASSERT_EQ(s.call("POST", "/supply/freight/orders/" + o + "/items",
                   {{"items", {{{"sku", "FR-A"}, {"quantity", 30}, {"weightKg", 300}, {"volumeM3", 0}},
                               {{"sku", "NOT-OURS"}, {"quantity", 10}, {"weightKg", 100}, {"volumeM3", 0}},
                               {{"asin", "B0ONLY"}, {"quantity", 0}, {"weightKg", 0}, {"volumeM3", 1}}}}})
                .status,
            200);

  // By volume only the third line has a basis: its quantity 0 gives no unit cost, nothing written.
  auto r = s.call("POST", "/supply/freight/orders/" + o + "/allocate", {{"basis", "volume"}});
  ASSERT_EQ(r.status, 200) << r.body;
  json res = r.json_body();
  // Total volume is 1, all on the third line, so it takes all 1000 and the others take 0.
  EXPECT_EQ(res["allocations"][2]["allocatedTotal"], 1000);
  EXPECT_EQ(res["allocations"][2]["allocatedUnitCost"], nullptr);
  EXPECT_EQ(res["allocations"][0]["allocatedTotal"], 0);
  // FR-A gets 0 over 30 units, a unit cost of 0, and that 0 is still written back to its stock
  // line.
  EXPECT_EQ(s.line(s.wh, "FR-A")["landedCost"], 0) << "unit cost 0 is written";

  // Zero basis: 200 with nulls and a message, nothing written.
  std::string empty = s.made("/supply/freight/orders", {{"warehouseId", s.wh}});
  ASSERT_EQ(s.call("POST", "/supply/freight/orders/" + empty + "/cost-items", {{"items", {{{"costType", "misc"}, {"amount", 50}}}}}).status, 200);
  ASSERT_EQ(s.call("POST", "/supply/freight/orders/" + empty + "/items", {{"items", {{{"sku", "FR-B"}, {"quantity", 3}}}}}).status, 200);
  const size_t before = s.cost_records(s.sku_b).size();
  r = s.call("POST", "/supply/freight/orders/" + empty + "/allocate", {{"basis", "weight"}});
  ASSERT_EQ(r.status, 200) << r.body;
  // A refused allocation still answers 200 but carries a message.
  EXPECT_FALSE(r.json_body().value("message", "").empty());
  EXPECT_EQ(r.json_body()["allocations"][0]["share"], nullptr);
  EXPECT_EQ(r.json_body()["allocations"][0]["allocatedTotal"], nullptr);
  EXPECT_EQ(r.json_body()["allocations"][0]["writtenBack"], false);
  // Nothing is written: no new cost record, and no FR-B line appears in wh.
  EXPECT_EQ(s.cost_records(s.sku_b).size(), before);
  EXPECT_EQ(s.line(s.wh, "FR-B"), nullptr);
  // An unknown basis name is a 400, not a refused allocation.
  EXPECT_EQ(s.call("POST", "/supply/freight/orders/" + o + "/allocate", {{"basis", "area"}}).status, 400);

  // By weight: 75 % to the product line, written to the order's warehouse in its currency.
  r = s.call("POST", "/supply/freight/orders/" + o + "/allocate", {{"basis", "weight"}}, &s.clerk);
  ASSERT_EQ(r.status, 200) << r.body;
  res = r.json_body();
  EXPECT_EQ(res["costSummary"]["grandTotal"], 1000);
  EXPECT_EQ(res["totalBasis"]["weight"], 400);
  EXPECT_EQ(res["allocations"][0]["share"], 0.75);
  EXPECT_EQ(res["allocations"][0]["allocatedTotal"], 750);
  EXPECT_EQ(res["allocations"][0]["allocatedUnitCost"], 25);
  EXPECT_EQ(res["allocations"][0]["writtenBack"], true);
  // NOT-OURS also gets 250 / 10 = 25, but it matches no material, so nothing is written for it.
  EXPECT_EQ(res["allocations"][1]["allocatedUnitCost"], 25);
  EXPECT_EQ(res["allocations"][1]["writtenBack"], false) << "NOT-OURS is no product";
  EXPECT_EQ(res["allocations"][2]["share"], 0);
  // The stock line is looked up in wh, the order's warehouse. Its quantity stays 0 because
  // allocation changes cost only.
  json a_line = s.line(s.wh, "FR-A");
  ASSERT_TRUE(a_line.is_object()) << "the line is made with zero quantities";
  EXPECT_EQ(a_line["landedCost"], 25);
  EXPECT_EQ(a_line["landedCostCurrency"], "USD");
  EXPECT_EQ(a_line["quantity"], 0);
  json recs = s.cost_records(s.sku_a);
  ASSERT_FALSE(recs.empty());
  // The cost record points back to the freight order by its number and moves no quantity.
  EXPECT_EQ(recs[0]["sourceNo"], number);
  EXPECT_EQ(recs[0]["changeQty"], 0);

  // An order without a warehouse writes every stock line the product has.
  ASSERT_EQ(s.call("POST", "/supply/freight/orders/" + loose + "/cost-items", {{"items", {{{"costType", "misc"}, {"amount", 10}}}}}).status, 200);
  // The sku is given in lower case and still matches FR-B.
  ASSERT_EQ(s.call("POST", "/supply/freight/orders/" + loose + "/items", {{"items", {{{"sku", "fr-b"}, {"quantity", 4}, {"weightKg", 1}}}}}).status, 200);
  // By quantity, the single line takes all 10, and 10 / 4 units = 2.5.
  ASSERT_EQ(s.call("POST", "/supply/freight/orders/" + loose + "/allocate", {{"basis", "quantity"}}).status, 200);
  // Without an order warehouse, the cost lands on the FR-B line in wh2. That line keeps its 5
  // units and the order's default CNY.
  json b_line = s.line(s.wh2, "FR-B");
  EXPECT_EQ(b_line["landedCost"], 2.5);
  EXPECT_EQ(b_line["landedCostCurrency"], "CNY");
  EXPECT_EQ(b_line["quantity"], 5);

  // Allocation writes stock costs: the act scope, not write alone.
  EXPECT_EQ(s.call("POST", "/supply/freight/orders/" + o + "/allocate", {{"basis", "weight"}}, &s.planner).status, 403);
  EXPECT_EQ(s.call("POST", "/supply/freight/orders/" + o + "/allocate", {{"basis", "weight"}}, &s.reader).status, 403);
}

TEST(FbaInbound, ShipmentsAllocateEvenlyAndTheDashboardSumsThem) {
  Freight s;
  std::string plan = s.made("/supply/fba-inbound/plans", {{"planName", "三月补货"}, {"destinationWarehouseCode", "FBA15D1N1"}});
  // A plan name of only blanks is refused.
  EXPECT_EQ(s.call("POST", "/supply/fba-inbound/plans", {{"planName", " "}}).status, 400);
  std::string foreign_plan = s.made("/supply/fba-inbound/plans", {{"planName", "别家"}}, &s.other);
  // A shipment may not attach to a plan of the other enterprise.
  EXPECT_EQ(s.call("POST", "/supply/fba-inbound/shipments", {{"planId", foreign_plan}, {"shipmentName", "X"}}).status, 400);
  auto created = s.call("POST", "/supply/fba-inbound/shipments", {{"planId", plan}, {"shipmentName", "FBA-SHIP-1"}, {"warehouseId", s.wh}});
  ASSERT_EQ(created.status, 201) << created.body;
  // A new shipment starts in planning.
  EXPECT_EQ(created.json_body()["shipStatus"], "planning");
  const std::string ship = created.json_body()["id"];
  // This shipment never gets items. It is used for the 409 refusal of allocation.
  std::string empty_ship = s.made("/supply/fba-inbound/shipments", {{"planId", plan}, {"shipmentName", "空货件"}});
  std::string box = s.made("/supply/fba-inbound/boxes", {{"shipmentId", ship}, {"boxNo", "B1"}, {"weightKg", 12.5}});
  // The bad items are a zero quantity, a fractional quantity, an unknown sku, and a box that
  // belongs to another shipment.
  for (const json& body : {json{{"shipmentId", ship}, {"skuId", s.sku_a}, {"quantity", 0}}, json{{"shipmentId", ship}, {"skuId", s.sku_a}, {"quantity", 1.5}},
                           json{{"shipmentId", ship}, {"skuId", "nope"}, {"quantity", 1}}, json{{"shipmentId", empty_ship}, {"skuId", s.sku_a}, {"quantity", 1}, {"boxId", box}}})
    EXPECT_EQ(s.call("POST", "/supply/fba-inbound/items", body).status, 400) << body.dump();
  // The shipment holds 6 + 3 = 9 units, which is the divisor of every even allocation below.
  s.made("/supply/fba-inbound/items", {{"shipmentId", ship}, {"skuId", s.sku_a}, {"quantity", 6}, {"boxId", box}});
  s.made("/supply/fba-inbound/items", {{"shipmentId", ship}, {"skuId", s.sku_b}, {"quantity", 3}});
  json detail = s.call("GET", "/supply/fba-inbound/plans/" + plan, nullptr).json_body();
  EXPECT_EQ(detail["shipments"].size(), 2u);
  json sd = s.call("GET", "/supply/fba-inbound/shipments/" + ship, nullptr).json_body();
  EXPECT_EQ(sd["totalQuantity"], 9);
  EXPECT_EQ(sd["items"].size(), 2u);

  // Refusals change nothing.
  struct Bad {
    // Each entry pairs a bad allocate-cost body with the status expected.
    json body;
    int status;
  } bad[] = {
      {{{"freight", 1}}, 400},
      {{{"shipmentId", "nope"}, {"freight", 1}}, 404},
      {{{"shipmentId", ship}, {"freight", "abc"}}, 400},
      {{{"shipmentId", ship}, {"freight", -5}}, 400},
      {{{"shipmentId", ship}, {"freight", 0}, {"customs", 0}, {"misc", 0}}, 400},
      {{{"shipmentId", ship}, {"freight", 1}, {"currency", "XYZ"}}, 400},
      {{{"shipmentId", empty_ship}, {"freight", 1}}, 409},
  };
  // The cases are a missing shipment (400), an unknown shipment (404), a non-numeric or negative
  // amount, all amounts zero, an unknown currency, and a shipment with no units (409).
  for (const auto& b : bad) {
    auto r = s.call("POST", "/supply/fba-inbound/allocate-cost", b.body);
    EXPECT_EQ(r.status, b.status) << b.body.dump() << " " << r.body;
    EXPECT_TRUE(r.json_body().contains("message"));
  }
  // The other enterprise cannot see the shipment, and planner lacks the role.
  EXPECT_EQ(s.call("POST", "/supply/fba-inbound/allocate-cost", {{"shipmentId", ship}, {"freight", 9}}, &s.other).status, 404);
  EXPECT_EQ(s.call("POST", "/supply/fba-inbound/allocate-cost", {{"shipmentId", ship}, {"freight", 9}}, &s.planner).status, 403);
  // After all refusals there is no allocation record and no FR-A stock line in wh.
  EXPECT_EQ(s.call("GET", "/supply/fba-inbound/allocations", nullptr).json_body().size(), 0u);
  EXPECT_EQ(s.line(s.wh, "FR-A"), nullptr);

  // The empty misc counts as nothing. 80 + 15.5 = 95.5 over 9 units gives 10.6111 per unit.
  auto r = s.call("POST", "/supply/fba-inbound/allocate-cost", {{"shipmentId", ship}, {"freight", 80}, {"customs", 15.5}, {"misc", ""}}, &s.clerk);
  ASSERT_EQ(r.status, 201) << r.body;
  json rec = r.json_body();
  EXPECT_EQ(rec["totalCost"], 95.5);
  EXPECT_EQ(rec["currency"], "CNY");
  EXPECT_EQ(rec["unitCost"], 10.6111);  // 95.5 ÷ 9
  EXPECT_EQ(rec["allocatedItems"], 2);
  EXPECT_EQ(rec["allocatedUnits"], 9);
  EXPECT_EQ(rec["allocatedBy"], "clerk1");
  ASSERT_EQ(rec["items"].size(), 2u);
  for (const auto& it : rec["items"]) {
    EXPECT_EQ(it["writtenBack"], true);
    // FR-A gets 6 × 10.6111 = 63.6666 → 63.67, and FR-B gets 3 × 10.6111 = 31.8333 → 31.83.
    // Together they make 95.50.
    EXPECT_EQ(it["amount"], it["skuCode"] == "FR-A" ? 63.67 : 31.83);  // 6 and 3 units at 10.6111
  }
  // The shipment's warehouse wh gets FR-B's landed cost.
  EXPECT_EQ(s.line(s.wh, "FR-B")["landedCost"], 10.6111);
  // A second allocation adds to the shipment's total: the unit cost is the whole over the units.
  r = s.call("POST", "/supply/fba-inbound/allocate-cost", {{"shipmentId", ship}, {"misc", 4.5}});
  ASSERT_EQ(r.status, 201) << r.body;
  EXPECT_EQ(r.json_body()["totalCost"], 4.5);
  EXPECT_EQ(r.json_body()["unitCost"], 11.1111);
  EXPECT_EQ(s.call("GET", "/supply/fba-inbound/shipments/" + ship, nullptr).json_body()["totalCost"], 100);
  json a_line = s.line(s.wh, "FR-A");
  EXPECT_EQ(a_line["landedCost"], 11.1111);
  EXPECT_EQ(a_line["landedCostCurrency"], "CNY");
  json recs = s.cost_records(s.sku_a);
  // Each allocation writes one cost record per product, so FR-A now has two.
  ASSERT_EQ(recs.size(), 2u);
  // The record's sourceNo is the shipment name.
  EXPECT_EQ(recs[0]["sourceNo"], "FBA-SHIP-1");
  // The shipment already holds CNY costs, so an allocation in USD is refused.
  EXPECT_EQ(s.call("POST", "/supply/fba-inbound/allocate-cost", {{"shipmentId", ship}, {"misc", 1}, {"currency", "USD"}}).status, 409);

  // Moving the shipment to in_transit makes it count in the dashboard's in-transit figures.
  ASSERT_EQ(s.call("PATCH", "/supply/fba-inbound/shipments/" + ship, {{"shipStatus", "in_transit"}}).status, 200);
  // The dashboard counts only this enterprise: 1 plan, 2 shipments, 1 box, 9 units and 100 of
  // cost.
  json dash = s.call("GET", "/supply/fba-inbound/dashboard", nullptr).json_body();
  EXPECT_EQ(dash["summary"]["planTotal"], 1);
  EXPECT_EQ(dash["summary"]["shipmentTotal"], 2);
  EXPECT_EQ(dash["summary"]["inTransitCount"], 1);
  EXPECT_EQ(dash["summary"]["totalBoxes"], 1);
  EXPECT_EQ(dash["summary"]["totalQuantity"], 9);
  EXPECT_EQ(dash["summary"]["totalCost"], 100);
  EXPECT_EQ(dash["summary"]["planByStatus"], json({{"draft", 1}}));
  EXPECT_EQ(dash["summary"]["shipmentByStatus"], json({{"in_transit", 1}, {"planning", 1}}));
  ASSERT_EQ(dash["inTransit"].size(), 1u);
  EXPECT_EQ(dash["inTransit"][0]["totalQuantity"], 9);
  // The other enterprise sees its own single plan and none of these shipments or costs.
  json theirs = s.call("GET", "/supply/fba-inbound/dashboard", nullptr, &s.other).json_body()["summary"];
  EXPECT_EQ(theirs["planTotal"], 1);
  EXPECT_EQ(theirs["shipmentTotal"], 0);
  EXPECT_EQ(theirs["totalCost"], 0);
  // A plan with shipments and a shipment with items stay.
  for (const std::string& path : {"/supply/fba-inbound/plans/" + plan, "/supply/fba-inbound/shipments/" + ship}) {
    // Both deletes are refused because the plan still has shipments and the shipment still has
    // items.
    auto del = s.call("DELETE", path);
    EXPECT_EQ(del.status, 409) << path;
    EXPECT_TRUE(del.json_body().contains("message")) << path;
  }
  // Allocation records are written only by the allocation.
  std::string rec_id = rec["id"];
  // An allocation record can neither be deleted nor created directly. Both answer 409.
  EXPECT_EQ(s.call("DELETE", "/supply/fba-inbound/allocations/" + rec_id).status, 409);
  EXPECT_EQ(s.call("POST", "/supply/fba-inbound/allocations", {{"shipmentId", ship}}).status, 409);
}

TEST(FbaInbound, ExtendedProgrammesNeedTheirFirstField) {
  Freight s;
  // key is the path segment of each programme, body holds its first required field, and want lists
  // the fields the created record must show.
  struct Case {
    std::string key;
    json body;
    json want;
  } cases[] = {
      {"removals", {{"orderNo", "RM-1"}, {"skuCode", "FR-A"}}, {{"status", "pending"}, {"skuCode", "FR-A"}}},
      {"awd", {{"shipmentNo", "AWD-1"}, {"remark", "卫星仓"}}, {{"status", "pending"}, {"remark", "卫星仓"}}},
      {"vc", {{"orderNo", "VC-1"}}, {{"status", "pending"}}},
      {"sta", {{"title", "转仓"}}, {{"taskType", "transfer"}, {"status", "pending"}}},
  };
  for (const auto& c : cases) {
    const std::string path = "/supply/fba-extended/" + c.key;
    // A body without the programme's first field is refused with a message.
    auto r = s.call("POST", path, {{"remark", "无首字段"}});
    EXPECT_EQ(r.status, 400) << c.key;
    EXPECT_TRUE(r.json_body().contains("message"));
    r = s.call("POST", path, c.body);
    ASSERT_EQ(r.status, 201) << c.key << " " << r.body;
    // Only the fields in want are compared, so other fields in the reply are free. sta, for
    // example, defaults its taskType to transfer.
    for (const auto& [k, v] : c.want.items()) EXPECT_EQ(r.json_body()[k], v) << c.key << " " << k;
    json rows = s.call("GET", path, nullptr).json_body();
    ASSERT_EQ(rows.size(), 1u) << c.key;
    // The other enterprise cannot delete the row. Deleting it here leaves each programme empty
    // again.
    EXPECT_EQ(s.call("DELETE", path + "/" + rows[0]["id"].get<std::string>(), nullptr, &s.other).status, 404);
    EXPECT_EQ(s.call("DELETE", path + "/" + rows[0]["id"].get<std::string>()).status, 204);
  }
  // A key outside the four programmes is unknown for both list and create.
  EXPECT_EQ(s.call("GET", "/supply/fba-extended/unknown", nullptr).status, 404);
  EXPECT_EQ(s.call("POST", "/supply/fba-extended/unknown", {{"orderNo", "X"}}).status, 404);
}

}  // namespace
}  // namespace corvex::testing
