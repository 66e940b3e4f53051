// Assembly orders: the state table and the cumulative consumption as tables, then through the
// real dispatcher — records that move stock through the ledger, a short record that changes
// nothing, change of quantity, stop, reset and cancel; the BOM tree with a consumable and a loop;
// templates, customs items, pairing and stepwise prices.
#include <gtest/gtest.h>

#include "resources/assembly.hpp"
#include "test_support.hpp"

namespace corvex::testing {
namespace {

namespace as = resources::assembly;

// Each row is run through one of three pure step functions and checked against both outcomes.
// Reading the rows: stop of an untouched order (state 1) gives 5, the same state cancel gives.
// Stop with 3 handled from state 2 or 4 gives 4. Stop, reset and cancel are all refused with 409
// once the order is in state 3.
TEST(AssemblyRules, EveryActionFromEveryState) {
  // (action, state, handled) → new state, or 0 with the refusal's status.
  struct Case {
    const char* action;
    int state;
    // How many units were already recorded on the order before the action.
    int64_t handled;
    // Read only when refusal is 0.
    int to;
    int refusal;
  } cases[] = {
      {"stop", 1, 0, 5, 0},   {"stop", 2, 3, 4, 0},   {"stop", 4, 3, 4, 0},   {"stop", 3, 10, 0, 409}, {"stop", 5, 0, 0, 409},
      {"reset", 5, 0, 1, 0},  {"reset", 1, 0, 1, 0},  {"reset", 2, 3, 0, 409}, {"reset", 4, 3, 0, 409}, {"reset", 3, 10, 0, 409},
      {"cancel", 1, 0, 5, 0}, {"cancel", 5, 0, 5, 0}, {"cancel", 2, 3, 0, 409}, {"cancel", 3, 10, 0, 409}, {"cancel", 4, 3, 0, 409},
  };
  for (const auto& c : cases) {
    std::string a = c.action;
    // Any action that is neither "stop" nor "reset" falls through to cancel_step, so a misspelt
    // action in the table would silently test cancel.
    as::Step s = a == "stop" ? as::stop_step(c.state, c.handled)
                 : a == "reset" ? as::reset_step(c.state, c.handled)
                                : as::cancel_step(c.state, c.handled);
    // The refusal is compared on every row, so an allowed row also proves the step reports 0
    // rather than a status.
    EXPECT_EQ(s.refusal, c.refusal) << a << " " << c.state;
    if (!c.refusal) {
      EXPECT_EQ(s.state, c.to) << a << " " << c.state;
    } else {
      // A refused step must always carry a non-empty message; its state is not checked.
      EXPECT_FALSE(s.message.empty());
    }
  }
  // Records: (state, amount, handled, value) → state or refusal.
  struct Rec {
    int state;
    // amount is the ordered quantity, handled what is already recorded, value the quantity of this
    // record.
    int64_t amount, handled, value;
    int to, refusal;
  } records[] = {
      {1, 10, 0, 4, 2, 0}, {2, 10, 4, 6, 3, 0}, {1, 10, 0, 10, 3, 0}, {2, 10, 4, 7, 0, 400}, {1, 10, 0, 0, 0, 400},
      {3, 10, 10, 1, 0, 409}, {4, 10, 4, 1, 0, 409}, {5, 10, 0, 1, 0, 409},
  };
  // Worked rows: 0 + 4 of 10 gives partial state 2, and 4 + 6 reaching 10 gives 3. 4 + 7 = 11
  // overshoots and gets 400, as does a zero record. States 3, 4 and 5 refuse any record with 409.
  for (const auto& r : records) {
    as::Step s = as::record_step(r.state, r.amount, r.handled, r.value);
    EXPECT_EQ(s.refusal, r.refusal) << r.state << " " << r.value;
    if (!r.refusal) {
      EXPECT_EQ(s.state, r.to);
    }
  }
  // Change of quantity: (ftype, state, handled, value) → state or refusal.
  struct Change {
    const char* ftype;
    int state;
    // value is the new ordered quantity, not a difference.
    int64_t handled, value;
    int to, refusal;
  } changes[] = {
      {"ass", 1, 0, 20, 1, 0}, {"ass", 2, 4, 4, 3, 0},  {"ass", 1, 0, 0, 5, 0},   {"ass", 4, 4, 9, 4, 0},
      {"ass", 2, 4, 3, 0, 409}, {"ass", 1, 0, -1, 0, 400}, {"ass", 3, 10, 12, 0, 409}, {"ass", 5, 0, 3, 0, 409},
      {"dis", 1, 0, 5, 0, 409},
  };
  // Worked rows: a new quantity of 4 with 4 handled completes the order (3). A new quantity of 0
  // with nothing handled gives 5. Going below what is handled (3 < 4) gives 409, while a negative
  // value gives 400. A stopped order (4) takes a new quantity and stays 4. Any "dis" order refuses
  // the change.
  for (const auto& c : changes) {
    as::Step s = as::change_step(c.ftype, c.state, c.handled, c.value);
    EXPECT_EQ(s.refusal, c.refusal) << c.ftype << " " << c.state << " " << c.value;
    if (!c.refusal) {
      EXPECT_EQ(s.state, c.to) << c.ftype << " " << c.state << " " << c.value;
    }
  }
}

// consumed(amount, per-unit quantity, waste percent) is the rounded-up total for the cumulative
// amount. A stepwise record therefore charges the difference of two totals: 2 units cost 3 screws
// and 4 units cost 5, so the second pair costs 2 rather than another 3.
TEST(AssemblyRules, ConsumptionIsCumulativeAndExact) {
  EXPECT_EQ(as::consumed(25, 1, 12), 28);  // 25 × 1.12 = 28 exactly, not 29 as floating point rounds up
  EXPECT_EQ(as::consumed(2, 1, 12), 3);
  EXPECT_EQ(as::consumed(4, 1, 12) - as::consumed(2, 1, 12), 2);
  // 3 × 0.5 = 1.5 rounds up to 2.
  EXPECT_EQ(as::consumed(3, 0.5, 0), 2);
  // 100 × 0.1 must give exactly 10, not 11.
  EXPECT_EQ(as::consumed(100, 0.1, 0), 10);
  // 3 × 10⁹ × 1.075 exceeds the 32-bit range, so the arithmetic has to stay 64-bit.
  EXPECT_EQ(as::consumed(1000000000, 3, 7.5), 3225000000);
  // returned rounds down without waste: 1.5 gives 1, while 4 × 0.5 and 10 × 0.1 come out whole.
  EXPECT_EQ(as::returned(3, 0.5), 1);
  EXPECT_EQ(as::returned(4, 0.5), 2);
  EXPECT_EQ(as::returned(10, 0.1), 1);
  EXPECT_EQ(as::returned(7, 2), 14);
}

// Per-test fixture. Each test builds its own TestApp with one warehouse, four materials and a kit
// template, so no stock or orders leak between tests. Every helper calls as the admin session.
struct Assembly {
  TestApp t;
  std::string wh, kit, part, screw, glue;
  // Posts a create request, expects 201 and returns the new record's id.
  std::string made(const std::string& path, const json& body) {
    auto r = t.call("POST", path, body, &t.admin);
    EXPECT_EQ(r.status, 201) << path << ": " << r.body;
    return r.json_body()["id"];
  }
  Assembly() {
    wh = made("/supply/warehouse", {{"name", "组装仓"}});
    // Only the kit is created with materialKind "assembly". Glue stays outside the template and is
    // used only by the BOM test.
    kit = made("/supply/material", {{"skuCode", "KIT-1"}, {"skuName", "套装"}, {"materialKind", "assembly"}});
    part = made("/supply/material", {{"skuCode", "PART-1"}, {"skuName", "主件"}});
    screw = made("/supply/material", {{"skuCode", "SCREW-1"}, {"skuName", "螺丝"}});
    glue = made("/supply/material", {{"skuCode", "GLUE-1"}, {"skuName", "胶水"}});
    // A kit is 1 part and 2 screws with 12 % waste.
    auto r = t.call("POST", "/supply/assembly-template",
                    {{"parentSkuId", kit}, {"components", {{{"childSkuId", part}, {"quantity", 1}},
                                                           {{"childSkuId", screw}, {"quantity", 2}, {"wastePct", 12}}}}},
                    &t.admin);
    // The first save of a template answers 201. Saving it again for the same parent answers 200,
    // as the first order test shows.
    EXPECT_EQ(r.status, 201) << r.body;
  }
  void stock(const std::string& sku, int64_t q) {
    auto r = t.call("POST", "/supply/inventory/receive", {{"warehouseId", wh}, {"skuId", sku}, {"quantity", q}}, &t.admin);
    // ASSERT in a void helper ends only this helper on failure, not the calling test.
    ASSERT_EQ(r.status, 200) << r.body;
  }
  // Reads the per-warehouse breakdown and picks this fixture's warehouse. A SKU with no line there
  // reads as 0, so never-stocked kits start at 0.
  int64_t available(const std::string& sku) {
    auto r = t.call("GET", "/supply/warehouse/inventory/by-sku/" + sku, nullptr, &t.admin);
    for (const auto& l : r.json_body().value("byWarehouse", json::array()))
      if (l["warehouseId"] == wh) return l.value("available", int64_t(0));
    return 0;
  }
  std::map<std::string, int64_t> all() {
    // Glue is left out because no assembly order moves it.
    return {{"kit", available(kit)}, {"part", available(part)}, {"screw", available(screw)}};
  }
  json order(const std::string& ftype, int64_t amount) {
    // Every order is for the kit in the fixture's warehouse; only the direction and amount vary.
    auto r = t.call("POST", "/supply/assembly-exec", {{"ftype", ftype}, {"mainSkuId", kit}, {"warehouseId", wh}, {"amount", amount}}, &t.admin);
    EXPECT_EQ(r.status, 201) << r.body;
    return r.json_body();
  }
  Reply act(const json& o, const std::string& what, const json& body = nullptr) {
    std::string id = o["id"];
    // Only "record" is a POST with a body; stop, reset and the other actions are GETs on a path
    // suffix.
    if (what == "record") return t.call("POST", "/supply/assembly-exec/" + id + "/record", body, &t.admin);
    return t.call("GET", "/supply/assembly-exec/" + id + "/" + what, nullptr, &t.admin);
  }
  // Returns the whole order document, so whole-document equality can prove a refused call changed
  // nothing.
  json get(const json& o) { return t.call("GET", "/supply/assembly-exec/" + o["id"].get<std::string>(), nullptr, &t.admin).json_body(); }
};

TEST(AssemblyOrders, RecordsPostThroughTheLedgerAndAShortRecordChangesNothing) {
  Assembly a;
  a.stock(a.part, 30);
  a.stock(a.screw, 40);
  // 25 kits need ⌈25 × 2 × 1.12⌉ = 56 screws while only 40 are stocked, yet creation still answers
  // 201.
  json o = a.order("ass", 25);
  EXPECT_EQ(o["auditStatus"], 1);
  EXPECT_EQ(o["auditStatusName"], "待组装");
  EXPECT_EQ(o["mainSkuCode"], "KIT-1");
  EXPECT_EQ(o["warehouseName"], "组装仓");
  // rfind with position 0 tests for the "AS-" prefix.
  EXPECT_EQ(o["number"].get<std::string>().rfind("AS-", 0), 0u);
  // One line per template component: the part and the screws.
  ASSERT_EQ(o["lines"].size(), 2u);

  // A later template change does not reach the order.
  ASSERT_EQ(a.t.call("POST", "/supply/assembly-template", {{"parentSkuId", a.kit}, {"components", {{{"childSkuId", a.part}, {"quantity", 5}}}}},
                     &a.t.admin).status, 200);

  // Parts drop by 2, not 10, so the record used the lines copied at creation and not the replaced
  // template of 5 parts per kit.
  auto r = a.act(o, "record", {{"amount", 2}, {"remark", "首批"}});
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(a.all(), (std::map<std::string, int64_t>{{"kit", 2}, {"part", 28}, {"screw", 35}}));  // ⌈2 × 2 × 1.12⌉ = 5
  json now = a.get(o);
  EXPECT_EQ(now["amountHandle"], 2);
  // Something recorded but not all moves the order to state 2.
  EXPECT_EQ(now["auditStatus"], 2);

  // 23 more would need ⌈25 × 2.24⌉ − 5 = 51 screws; only 35 are there: refused, nothing moves.
  auto records_before = a.t.call("POST", "/supply/warehouse/inventory-records/list", {{"search", o["number"]}}, &a.t.admin).json_body()["total"];
  auto shortr = a.act(o, "record", {{"amount", 23}});
  EXPECT_EQ(shortr.status, 409);
  // The refusal names the code of the component that is short.
  EXPECT_NE(shortr.json_body().value("message", "").find("SCREW-1"), std::string::npos) << shortr.body;
  EXPECT_EQ(a.all(), (std::map<std::string, int64_t>{{"kit", 2}, {"part", 28}, {"screw", 35}}));
  // amountHandle and state are unchanged too, not just stock.
  EXPECT_EQ(a.get(o), now);
  EXPECT_EQ(a.t.call("POST", "/supply/warehouse/inventory-records/list", {{"search", o["number"]}}, &a.t.admin).json_body()["total"],
            records_before);

  // Zero, a fraction, a string and a missing amount are refused, and so is 24, since 2 + 24
  // exceeds 25. These checks answer 400 before stock is looked at, unlike the valid but short 23
  // above, which got 409.
  for (const json& bad : {json{{"amount", 0}}, json{{"amount", 1.5}}, json{{"amount", 24}}, json{{"amount", "x"}}, json::object()})
    EXPECT_EQ(a.act(o, "record", bad).status, 400) << bad.dump();

  // Change the quantity to what is handled plus 3, then stop with something handled: partial.
  EXPECT_EQ(a.t.call("GET", "/supply/assembly-exec/" + o["id"].get<std::string>() + "/change-amount?value=1", nullptr, &a.t.admin).status, 409);
  EXPECT_EQ(a.t.call("GET", "/supply/assembly-exec/" + o["id"].get<std::string>() + "/change-amount?value=-1", nullptr, &a.t.admin).status, 400);
  ASSERT_EQ(a.t.call("GET", "/supply/assembly-exec/" + o["id"].get<std::string>() + "/change-amount?value=5", nullptr, &a.t.admin).status, 200);
  // Stopping with 2 handled moves the order to state 4, the partial stop.
  ASSERT_EQ(a.act(o, "stop").status, 200);
  EXPECT_EQ(a.get(o)["auditStatus"], 4);
  // A stopped order refuses further records, reset and cancel, all with 409.
  EXPECT_EQ(a.act(o, "record", {{"amount", 1}}).status, 409);
  EXPECT_EQ(a.act(o, "reset").status, 409);
  EXPECT_EQ(a.t.call("GET", "/supply/assembly-exec/delete?ids=" + o["id"].get<std::string>(), nullptr, &a.t.admin).status, 409);
  // The template of a product with a running order stays.
  json running = a.order("ass", 1);
  EXPECT_EQ(a.t.call("DELETE", "/supply/assembly-template/" + a.kit, nullptr, &a.t.admin).status, 409);

  // Cancel is all-or-nothing and keeps the record; reset brings a cancelled, untouched order back.
  json fresh = a.order("ass", 3);
  // fresh is cancellable and o is stopped. The batch is refused as a whole, and fresh still being
  // in state 1 proves none of it was applied.
  auto both = a.t.call("GET", "/supply/assembly-exec/delete?ids=" + fresh["id"].get<std::string>() + "," + o["id"].get<std::string>(), nullptr, &a.t.admin);
  EXPECT_EQ(both.status, 409);
  EXPECT_EQ(a.get(fresh)["auditStatus"], 1);
  // Both orders are untouched (state 1), so the batch succeeds and each becomes 5.
  ASSERT_EQ(a.t.call("GET", "/supply/assembly-exec/delete?ids=" + fresh["id"].get<std::string>() + "," + running["id"].get<std::string>(), nullptr, &a.t.admin).status, 200);
  EXPECT_EQ(a.get(fresh)["auditStatus"], 5);
  // Reset from cancelled state 5 returns the order to 1.
  ASSERT_EQ(a.act(fresh, "reset").status, 200);
  EXPECT_EQ(a.get(fresh)["auditStatus"], 1);
}

TEST(AssemblyOrders, DisassemblyReturnsWholeComponentsWithoutWaste) {
  Assembly a;
  // Components start at 0 here, so everything they show afterwards came from the disassembly.
  a.stock(a.kit, 5);
  json o = a.order("dis", 5);
  ASSERT_EQ(a.act(o, "record", {{"amount", 3}}).status, 200);
  // 3 kits return 3 × 1 parts and 3 × 2 screws, with no 12 % waste added back.
  EXPECT_EQ(a.all(), (std::map<std::string, int64_t>{{"kit", 2}, {"part", 3}, {"screw", 6}}));
  // Disassembly orders never take a change of quantity.
  EXPECT_EQ(a.t.call("GET", "/supply/assembly-exec/" + o["id"].get<std::string>() + "/change-amount?value=9", nullptr, &a.t.admin).status, 409);
  // 3 + 2 reaches the ordered 5, so the order completes (3), and a completed order can no longer
  // be stopped.
  ASSERT_EQ(a.act(o, "record", {{"amount", 2}}).status, 200);
  EXPECT_EQ(a.get(o)["auditStatus"], 3);
  EXPECT_EQ(a.act(o, "stop").status, 409);
}

TEST(AssemblyOrders, RefusedCreatesListsAndOtherEnterprises) {
  Assembly a;
  // A material created without a skuName and without a template.
  std::string loose = a.made("/supply/material", {{"skuCode", "LOOSE"}});
  // The refused cases are an unknown direction, zero and fractional amounts, an unknown product,
  // an unknown warehouse, and disassembly of a product with no template.
  for (const json& bad : {json{{"ftype", "mix"}, {"mainSkuId", a.kit}, {"warehouseId", a.wh}, {"amount", 1}},
                          json{{"ftype", "ass"}, {"mainSkuId", a.kit}, {"warehouseId", a.wh}, {"amount", 0}},
                          json{{"ftype", "ass"}, {"mainSkuId", a.kit}, {"warehouseId", a.wh}, {"amount", 2.5}},
                          json{{"ftype", "ass"}, {"mainSkuId", "nope"}, {"warehouseId", a.wh}, {"amount", 1}},
                          json{{"ftype", "ass"}, {"mainSkuId", a.kit}, {"warehouseId", "nope"}, {"amount", 1}},
                          json{{"ftype", "dis"}, {"mainSkuId", loose}, {"warehouseId", a.wh}, {"amount", 1}}}) {
    auto r = a.t.call("POST", "/supply/assembly-exec", bad, &a.t.admin);
    EXPECT_EQ(r.status, 400) << bad.dump() << r.body;
  }
  // Refused creates leave no order behind.
  EXPECT_EQ(a.t.call("POST", "/supply/assembly-exec/list", json::object(), &a.t.admin).json_body()["total"], 0);

  json one = a.order("ass", 1);
  json two = a.order("dis", 2);
  // The PATCH result is not checked; the shipment search below depends on it.
  a.t.call("PATCH", "/supply/assembly-exec/" + two["id"].get<std::string>(), {{"shipmentNo", "FBA123"}}, &a.t.admin);
  auto list = [&](const json& q) { return a.t.call("POST", "/supply/assembly-exec/list", q, &a.t.admin).json_body(); };
  EXPECT_EQ(list({{"ftype", "dis"}})["total"], 1);
  // The lower-case "kit-1" finds both KIT-1 orders, so the SKU search ignores case.
  EXPECT_EQ(list({{"searchType", "sku"}, {"search", "kit-1"}})["total"], 2);
  // The partial "FBA1" is enough to find the order with shipment "FBA123".
  EXPECT_EQ(list({{"searchType", "shipment"}, {"search", "FBA1"}})["rows"][0]["id"], two["id"]);
  EXPECT_EQ(list({{"searchType", "number"}, {"search", one["number"]}})["total"], 1);
  EXPECT_EQ(list({{"auditStatus", 1}, {"page", 1}, {"pageSize", 1}})["rows"][0]["id"], two["id"]);  // newest first

  // bob belongs to a second enterprise and has no access to the first one's records.
  Session bob = a.t.add_enterprise("Beta 贸易", "bob");
  const std::string base = "/supply/assembly-exec/" + one["id"].get<std::string>();
  for (const auto& [m, path] : std::vector<std::pair<std::string, std::string>>{
           {"GET", base}, {"POST", base + "/record"}, {"GET", base + "/stop"}, {"GET", base + "/reset"},
           {"GET", base + "/change-amount?value=3"}, {"GET", "/supply/assembly-exec/delete?ids=" + one["id"].get<std::string>()},
           {"GET", "/supply/bom/tree/" + a.kit}, {"GET", "/supply/material/" + a.kit + "/customs-items"}})
    EXPECT_EQ(a.t.call(m, path, m == "POST" ? json{{"amount", 1}} : json(nullptr), &bob, bob.ent).status, 404) << m << " " << path;
  // None of bob's stop, record or cancel attempts touched the order.
  EXPECT_EQ(a.get(one)["auditStatus"], 1);
}

TEST(Bom, TreeShowsAssembliesConsumablesAndStopsAtLoops) {
  Assembly a;
  // The part itself is made of the kit's screws and uses glue; the screw "consumes" the kit (a loop
  // no template check can see, since consumables are a different relation).
  ASSERT_EQ(a.t.call("POST", "/supply/bom/components", {{"parentSkuId", a.part}, {"childSkuId", a.glue}, {"kind", "consumable"},
                                                         {"quantity", 0.5}, {"wastePct", 10}}, &a.t.admin).status, 201);
  // This consumable edge is accepted even though it closes kit → screw → kit.
  ASSERT_EQ(a.t.call("POST", "/supply/bom/components", {{"parentSkuId", a.screw}, {"childSkuId", a.kit}, {"kind", "consumable"}},
                     &a.t.admin).status, 201);
  // Adding the kit as an assembly child of its own part would close kit → part → kit within
  // assemblies, so 409.
  EXPECT_EQ(a.t.call("POST", "/supply/bom/components", {{"parentSkuId", a.part}, {"childSkuId", a.kit}}, &a.t.admin).status, 409);
  // Only known kinds are accepted; "x" gives 400.
  EXPECT_EQ(a.t.call("POST", "/supply/bom/components", {{"parentSkuId", a.part}, {"childSkuId", a.glue}, {"kind", "x"}}, &a.t.admin).status, 400);

  auto r = a.t.call("GET", "/supply/bom/tree/" + a.kit, nullptr, &a.t.admin);
  ASSERT_EQ(r.status, 200) << r.body;
  json root = r.json_body();
  EXPECT_EQ(root["skuCode"], "KIT-1");
  // The root is not reached through an edge, so it carries no kind.
  EXPECT_FALSE(root.contains("kind"));
  ASSERT_EQ(root["children"].size(), 2u);
  // Children follow template order: the part first, then the screw.
  json part = root["children"][0], screw = root["children"][1];
  EXPECT_EQ(part["kind"], "assembly");
  EXPECT_EQ(part["productName"], "主件");
  // Only the glue, since the kit edge above was refused.
  ASSERT_EQ(part["children"].size(), 1u);
  EXPECT_EQ(part["children"][0]["kind"], "consumable");
  EXPECT_EQ(part["children"][0]["skuCode"], "GLUE-1");
  EXPECT_DOUBLE_EQ(part["children"][0]["wastePct"].get<double>(), 10);
  // The waste of the template edge is shown on the child node.
  EXPECT_DOUBLE_EQ(screw["wastePct"].get<double>(), 12);
  ASSERT_EQ(screw["children"].size(), 1u);
  EXPECT_EQ(screw["children"][0]["skuId"], a.kit);
  // The kit reappears under the screw marked as a cycle with no children, so the walk ends there
  // instead of recursing.
  EXPECT_TRUE(screw["children"][0].value("cycle", false));
  EXPECT_TRUE(screw["children"][0]["children"].empty());

  auto shallow = a.t.call("GET", "/supply/bom/tree/" + a.kit + "?maxDepth=1", nullptr, &a.t.admin).json_body();
  // Depth 1 shows only the root's direct children.
  EXPECT_TRUE(shallow["children"][0]["children"].empty());
  // 0, 21 and a non-number are all refused with 400.
  for (const char* bad : {"0", "21", "x"})
    EXPECT_EQ(a.t.call("GET", "/supply/bom/tree/" + a.kit + "?maxDepth=" + bad, nullptr, &a.t.admin).status, 400) << bad;
  EXPECT_EQ(a.t.call("GET", "/supply/bom/tree/nope", nullptr, &a.t.admin).status, 404);
  // The flat component list returns direct edges only, with no nested children.
  auto direct = a.t.call("GET", "/supply/bom/components?parentSkuId=" + a.part, nullptr, &a.t.admin).json_body();
  ASSERT_EQ(direct.size(), 1u);
  EXPECT_FALSE(direct[0].contains("children"));
}

TEST(CatalogueRest, CustomsItemsPairingAndStepwisePrices) {
  Assembly a;
  const std::string items = "/supply/material/" + a.kit + "/customs-items";
  // The country " us " is trimmed and upper-cased. Currency defaults to CNY and origin to CN.
  auto r = a.t.call("POST", items, {{"country", " us "}, {"code", "8471"}, {"fee", 3}}, &a.t.admin);
  ASSERT_EQ(r.status, 201) << r.body;
  EXPECT_EQ(r.json_body()["country"], "US");
  EXPECT_EQ(r.json_body()["currency"], "CNY");
  EXPECT_EQ(r.json_body()["originCountry"], "CN");
  // The same country again replaces the item.
  ASSERT_EQ(a.t.call("POST", items, {{"country", "US"}, {"code", "8472"}, {"currency", "USD"}}, &a.t.admin).status, 200);
  // Posting US again replaced the item rather than adding a second one.
  json list = a.t.call("GET", items, nullptr, &a.t.admin).json_body();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["code"], "8472");
  // The earlier fee of 3 does not survive the replacement; it is absent or null.
  EXPECT_FALSE(list[0].contains("fee") && !list[0]["fee"].is_null());
  // The refused cases are an empty country, one letter, four letters, a digit, the currency GBP
  // and a negative fee.
  for (const json& bad : {json{{"country", ""}}, json{{"country", "U"}}, json{{"country", "USAX"}}, json{{"country", "U1"}},
                          json{{"country", "DE"}, {"currency", "GBP"}}, json{{"country", "DE"}, {"fee", -1}}})
    EXPECT_EQ(a.t.call("POST", items, bad, &a.t.admin).status, 400) << bad.dump();
  // None of the refused posts added an item.
  EXPECT_EQ(a.t.call("GET", items, nullptr, &a.t.admin).json_body().size(), 1u);
  // An item of another product is not found through this one.
  std::string item = list[0]["id"];
  // Deleting through the part's path answers 404 because the item belongs to the kit.
  EXPECT_EQ(a.t.call("DELETE", "/supply/material/" + a.part + "/customs-items/" + item, nullptr, &a.t.admin).status, 404);
  EXPECT_EQ(a.t.call("DELETE", items + "/" + item, nullptr, &a.t.admin).status, 204);

  // Pairing: an emptied MSKU clears it and nothing else.
  ASSERT_EQ(a.t.call("PATCH", "/supply/material/" + a.part, {{"asin", "B0-MSKU"}}, &a.t.admin).status, 200);
  // Setting asin also shows up as sellerSku.
  json before = a.t.call("GET", "/supply/material/" + a.part, nullptr, &a.t.admin).json_body();
  EXPECT_EQ(before["sellerSku"], "B0-MSKU");
  for (const json& clear : {json(nullptr), json("")}) {
    // The part is paired again before each clear, so both null and "" start from a paired state.
    ASSERT_EQ(a.t.call("PATCH", "/supply/material/" + a.part, {{"asin", "B0-MSKU"}}, &a.t.admin).status, 200);
    ASSERT_EQ(a.t.call("PATCH", "/supply/material/" + a.part, {{"asin", clear}}, &a.t.admin).status, 200);
    json after = a.t.call("GET", "/supply/material/" + a.part, nullptr, &a.t.admin).json_body();
    // A cleared value may come back absent, null or empty, and each is accepted.
    EXPECT_TRUE(!after.contains("sellerSku") || after["sellerSku"].is_null() || after["sellerSku"] == "") << after.dump();
    EXPECT_TRUE(!after.contains("asin") || after["asin"].is_null() || after["asin"] == "") << after.dump();
    // The product's other fields are left as they were.
    EXPECT_EQ(after["skuCode"], before["skuCode"]);
    EXPECT_EQ(after["skuName"], before["skuName"]);
  }

  // Stepwise prices: a price that is missing, zero or not a number is refused and stores nothing.
  std::string supplier = a.made("/supply/suppliers", {{"shortName", "阶梯供应商"}});
  const std::string wise = "/supply/material/" + a.part + "/supplier-stepwise";
  // The refused cases are a missing price, a zero price, a non-numeric price and a negative
  // amount.
  for (const json& bad : {json{{"supplierId", supplier}, {"amount", 10}}, json{{"supplierId", supplier}, {"amount", 10}, {"price", 0}},
                          json{{"supplierId", supplier}, {"amount", 10}, {"price", "abc"}},
                          json{{"supplierId", supplier}, {"amount", -1}, {"price", 2}}})
    EXPECT_EQ(a.t.call("POST", wise, bad, &a.t.admin).status, 400) << bad.dump();
  // No supplier relation exists yet, so the refused posts stored nothing.
  EXPECT_EQ(a.t.call("POST", "/supply/suppliers/sku-relations/list", json::object(), &a.t.admin).json_body()["total"], 0);
  // A positive price and amount are accepted and create the first relation.
  EXPECT_EQ(a.t.call("POST", wise, {{"supplierId", supplier}, {"amount", 10}, {"price", 2.5}}, &a.t.admin).status, 201);
}

}  // namespace
}  // namespace corvex::testing
