// Stocking plans through the real dispatcher: plan items replaced on (sku, warehouse, side) and
// filtered by typed code or product id, the summary and clearing; ship plan forms through their
// audit and ship-out moves and their workbook; ship cycles under encoded SKUs; transit durations.
#include <gtest/gtest.h>

#include "resources/planning_stocking_rules.hpp"
#include "test_support.hpp"
#include "xlsx/xlsx.hpp"

namespace corvex::testing {
namespace {

namespace st = resources::stocking;

// The stocking rules are checked here as plain functions, without the dispatcher. An empty refusal
// string means the move is allowed, transit_days returns a day count or an error text, and
// sku_filter_values gives the codes a list filter will match.
TEST(StockingRules, FormMovesAndTransitDays) {
  // Each row pairs a form state (audit status, shipped out) with whether approve, ship-out and
  // delete are allowed. By this table, approval stays open until a form is approved, ship-out is
  // open only to an approved form not yet out, and deletion is open to any form not yet out.
  struct Move {
    st::FormState state;
    bool approve, ship_out, remove;
  } moves[] = {
      {{st::kDraft, false}, true, false, true},
      {{st::kSubmitted, false}, true, false, true},
      {{st::kRejected, false}, true, false, true},
      {{st::kApproved, false}, false, true, true},
      {{st::kApproved, true}, false, false, false},
  };
  for (const auto& m : moves) {
    // The rows have no names, so a failure is labelled with the audit status number and an " out"
    // suffix.
    SCOPED_TRACE(std::to_string(m.state.audit_status) + (m.state.is_out ? " out" : ""));
    EXPECT_EQ(st::refuse_approve(m.state).empty(), m.approve);
    EXPECT_EQ(st::refuse_ship_out(m.state).empty(), m.ship_out);
    EXPECT_EQ(st::refuse_delete(m.state).empty(), m.remove);
  }

  // Times are in milliseconds: a day is 86,400,000 and an hour is 3,600,000.
  constexpr int64_t kDay = 86400000, kHour = 3600000;
  // Expected days are rounded to one decimal. For example, 10 days 3 hours is 10.125 and shows as
  // 10.1, and 2 days 22 hours is 2.9166… and shows as 2.9. A missing start or end gives no days
  // and no error; only an end before the start is refused.
  struct Span {
    std::optional<int64_t> start, end;
    std::optional<double> days;
    bool refused;
  } spans[] = {
      {0, 10 * kDay, 10.0, false},
      {0, 10 * kDay + 3 * kHour, 10.1, false},   // 10.125 days
      {0, 2 * kDay + 22 * kHour, 2.9, false},    // 2.9166…
      {5 * kHour, 5 * kHour, 0.0, false},        // same instant
      {kDay, kDay - 1, std::nullopt, true},      // arrival a millisecond before departure
      {kDay, std::nullopt, std::nullopt, false}, // departure only
      {std::nullopt, kDay, std::nullopt, false},
  };
  for (const auto& s : spans) {
    auto d = st::transit_days(s.start, s.end);
    // The optional<double> values are compared exactly, so the rounded result must be the same
    // double as the literal.
    EXPECT_EQ(d.days, s.days);
    EXPECT_EQ(!d.error.empty(), s.refused);
  }

  // The first argument always comes first. The second is added only when it is given and differs
  // from the first, so "A-1" twice yields one value, and an empty first argument with nothing else
  // yields an empty list.
  EXPECT_EQ(st::sku_filter_values("A-1", std::nullopt), (std::vector<std::string>{"A-1"}));
  EXPECT_EQ(st::sku_filter_values("6650a", std::string("A-1")), (std::vector<std::string>{"6650a", "A-1"}));
  EXPECT_EQ(st::sku_filter_values("A-1", std::string("A-1")), (std::vector<std::string>{"A-1"}));
  EXPECT_TRUE(st::sku_filter_values("", std::nullopt).empty());
}

// Every call runs as the admin of the admin's enterprise unless another session is passed. Each
// test starts with two fresh warehouses.
class Stocking : public ::testing::Test {
 protected:
  TestApp t;
  std::string wh1, wh2;

  void SetUp() override {
    wh1 = made("/supply/warehouse", {{"name", "深圳仓"}});
    wh2 = made("/supply/warehouse", {{"name", "美西仓"}});
  }
  Reply call(const std::string& method, const std::string& path, const json& body = nullptr, const Session* as = nullptr) {
    const Session* who = as ? as : &t.admin;
    // The enterprise id sent is always the acting session's own, so a session of another
    // enterprise acts inside that enterprise.
    return t.call(method, path, body, who, who->ent);
  }
  std::string made(const std::string& path, const json& body) {
    auto r = call("POST", path, body);
    // A failed create fails the test here, and the id comes back empty.
    EXPECT_EQ(r.status, 201) << path << ": " << r.body;
    return r.json_body().value("id", "");
  }
  // Posts a list query, expects 200 and returns only the reply's "rows" array.
  json rows(const std::string& path, const json& body) {
    auto r = call("POST", path, body);
    EXPECT_EQ(r.status, 200) << r.body;
    json reply = r.json_body();
    return reply["rows"];
  }
  json summary() {
    json s = call("GET", "/supply/order-plan/summary").json_body();
    json out = json::object();
    // The summary is reshaped into an object keyed by ftype as text, each holding [count, total].
    // Both sides can then be compared with one literal, such as {"0": [3, 10.5]}.
    for (const auto& row : s) out[std::to_string(row["ftype"].get<int>())] = {row["count"], row["total"]};
    return out;
  }
};

TEST_F(Stocking, PlanItemsReplaceOnTheirKeyAndFilterByCodeOrProduct) {
  const std::string product = made("/supply/material", {{"skuCode", "PL-A"}, {"skuName", "甲"}});
  struct Save {
    const char* sku;
    std::string* wh;
    int ftype;
    double qty;
    // Traced through the saves: side 0 ends with PL-A/wh1 = 7 (the 5 is replaced, not added to),
    // PL-A/wh2 = 1.5 and pl-a/wh1 = 2, which is 3 items totalling 10.5. Side 1 holds PL-A/wh1 = 3
    // and FREE-TYPED/wh2 = 4, which is 2 items totalling 7.
    int status;  // 201 new, 200 replaced
  } saves[] = {
      {"PL-A", &wh1, 0, 5, 201},
      {" PL-A ", &wh1, 0, 7, 200},  // the same key, typed with spaces: replaced
      {"PL-A", &wh1, 1, 3, 201},    // the ship side is its own item
      {"PL-A", &wh2, 0, 1.5, 201},  // another warehouse
      {"pl-a", &wh1, 0, 2, 201},    // kept as typed, so another code
      {"FREE-TYPED", &wh2, 1, 4, 201},
  };
  for (const auto& s : saves) {
    auto r = call("POST", "/supply/order-plan/item", {{"sku", s.sku}, {"warehouseId", *s.wh}, {"ftype", s.ftype}, {"quantity", s.qty}});
    EXPECT_EQ(r.status, s.status) << s.sku << ": " << r.body;
  }
  json purchase = rows("/supply/order-plan/list", {{"page", 1}, {"pageSize", 30}, {"ftype", 0}});
  ASSERT_EQ(purchase.size(), 3u);
  double pl_a_wh1 = -1;
  for (const auto& row : purchase)
    if (row["sku"] == "PL-A" && row["warehouseId"] == wh1) pl_a_wh1 = row["quantity"].get<double>();
  // 7 rather than 12 shows that the second save replaced the quantity.
  EXPECT_EQ(pl_a_wh1, 7);

  // The picker sends the product's id; typing sends the code: both find the items of that code.
  for (const std::string& key : {product, std::string("PL-A")}) {
    json side0 = rows("/supply/order-plan/list", {{"ftype", 0}, {"sku", key}});
    // Either key finds PL-A in both warehouses but not the lowercase pl-a item, so the match is on
    // the exact code.
    EXPECT_EQ(side0.size(), 2u) << key;
    for (const auto& row : side0) EXPECT_EQ(row["sku"], "PL-A");
    // Adding a warehouse narrows the two items down to the wh2 one.
    EXPECT_EQ(rows("/supply/order-plan/list", {{"ftype", 0}, {"sku", key}, {"warehouseId", wh2}}).size(), 1u);
  }
  // A code with no product behind it can still be found by the code as typed.
  EXPECT_EQ(rows("/supply/order-plan/list", {{"ftype", 1}, {"sku", "FREE-TYPED"}}).size(), 1u);
  EXPECT_TRUE(rows("/supply/order-plan/list", {{"ftype", 0}, {"sku", "NOPE"}}).empty());

  EXPECT_EQ(summary(), (json{{"0", {3, 10.5}}, {"1", {2, 7}}}));

  // Refusals change nothing.
  const Session reader = t.add_role_user("rita", "reader");
  const Session other = t.add_enterprise("Beta 贸易", "bob");
  // This warehouse belongs to another enterprise. Saving against it is refused with 400, just like
  // a missing warehouse.
  const std::string theirs = t.call("POST", "/supply/warehouse", {{"name", "他仓"}}, &other, other.ent).json_body()["id"];
  // Refused bodies: a negative quantity, ftype 2 (only sides 0 and 1 exist), a sku that is blank
  // once trimmed, a missing warehouse and a foreign warehouse. A valid body sent by a reader gets
  // 403. Every refusal must also carry a non-empty message.
  struct Bad {
    json body;
    const Session* as;
    int status;
  } bad[] = {
      {{{"sku", "PL-A"}, {"warehouseId", wh1}, {"ftype", 0}, {"quantity", -1}}, nullptr, 400},
      {{{"sku", "PL-A"}, {"warehouseId", wh1}, {"ftype", 2}, {"quantity", 1}}, nullptr, 400},
      {{{"sku", "  "}, {"warehouseId", wh1}, {"ftype", 0}, {"quantity", 1}}, nullptr, 400},
      {{{"sku", "PL-B"}, {"ftype", 0}, {"quantity", 1}}, nullptr, 400},
      {{{"sku", "PL-B"}, {"warehouseId", theirs}, {"ftype", 0}, {"quantity", 1}}, nullptr, 400},
      {{{"sku", "PL-A"}, {"warehouseId", wh1}, {"ftype", 0}, {"quantity", 9}}, &reader, 403},
  };
  for (const auto& b : bad) {
    auto r = call("POST", "/supply/order-plan/item", b.body, b.as);
    EXPECT_EQ(r.status, b.status) << b.body.dump() << ": " << r.body;
    EXPECT_FALSE(r.json_body().value("message", "").empty());
  }
  // Clearing is refused to the reader as well.
  EXPECT_EQ(call("POST", "/supply/order-plan/clear", json::object(), &reader).status, 403);
  // The unchanged summary shows that none of the refused requests wrote anything.
  EXPECT_EQ(summary(), (json{{"0", {3, 10.5}}, {"1", {2, 7}}}));

  // An edit that would make a second item of one key is refused.
  json pl_a_rows = rows("/supply/order-plan/list", {{"ftype", 0}, {"sku", "pl-a"}});
  // The lowercase code is its own single item.
  ASSERT_EQ(pl_a_rows.size(), 1u);
  // Renaming pl-a to PL-A would give a second PL-A/wh1/side 0 item, so the edit gets 409.
  EXPECT_EQ(call("PATCH", "/supply/order-plan/item/" + pl_a_rows[0]["id"].get<std::string>(), {{"sku", "PL-A"}}).status, 409);
  EXPECT_EQ(summary(), (json{{"0", {3, 10.5}}, {"1", {2, 7}}}));

  // Deleting a warehouse's items leaves the others; clearing empties both sides.
  ASSERT_EQ(call("DELETE", "/supply/order-plan/warehouse/" + wh2 + "/items").status, 200);
  // wh2 held PL-A 1.5 on side 0 and FREE-TYPED 4 on side 1. Removing them takes side 0 from 3/10.5
  // to 2/9 and side 1 from 2/7 to 1/3.
  EXPECT_EQ(summary(), (json{{"0", {2, 9}}, {"1", {1, 3}}}));
  // Another enterprise's warehouse is not found here (404), while saving against it gave 400.
  EXPECT_EQ(call("DELETE", "/supply/order-plan/warehouse/" + theirs + "/items").status, 404);
  ASSERT_EQ(call("POST", "/supply/order-plan/clear", json::object()).status, 200);
  // After clearing, both sides still appear in the summary with zero count and total.
  EXPECT_EQ(summary(), (json{{"0", {0, 0}}, {"1", {0, 0}}}));
}

TEST_F(Stocking, ShipPlanFormsMoveThroughAuditAndShipOutOnly) {
  // The clerk can ship a form out but cannot approve it.
  const Session clerk = t.add_role_user("carl", "clerk");  // ship act, no approve
  auto create = [&](const json& body) { return call("POST", "/supply/order-plan/forms", body); };
  // The spaces around SF-1 are trimmed when the entry is stored, as the detail check shows.
  const json entries = {{{"sku", " SF-1 "}, {"quantity", 1.5}}, {{"sku", "SF-2"}, {"quantity", 4}}};

  // Refused bodies: no warehouse, entries missing or empty, a zero quantity, an empty sku, and a
  // quantity sent as text. None of them may create a form.
  struct Bad {
    json body;
    int status;
  } bad[] = {
      {{{"entries", entries}}, 400},                                                      // no warehouse
      {{{"warehouseId", wh1}}, 400},                                                      // no entries
      {{{"warehouseId", wh1}, {"entries", json::array()}}, 400},
      {{{"warehouseId", wh1}, {"entries", {{{"sku", "SF-1"}, {"quantity", 0}}}}}, 400},
      {{{"warehouseId", wh1}, {"entries", {{{"sku", ""}, {"quantity", 2}}}}}, 400},
      {{{"warehouseId", wh1}, {"entries", {{{"sku", "SF-1"}, {"quantity", "2"}}}}}, 400},
  };
  for (const auto& b : bad) EXPECT_EQ(create(b.body).status, b.status) << b.body.dump();
  EXPECT_TRUE(rows("/supply/order-plan/forms/list", json::object()).empty());

  auto r = create({{"warehouseId", wh1}, {"remark", "首批"}, {"entries", entries}});
  ASSERT_EQ(r.status, 201) << r.body;
  const std::string id = r.json_body()["id"];
  json detail = call("GET", "/supply/order-plan/forms/" + id).json_body();
  const std::string number = detail["form"].value("number", "");
  // When no number is given, one is generated with the SPF- prefix.
  EXPECT_EQ(number.rfind("SPF-", 0), 0u) << number;
  EXPECT_EQ(detail["form"]["auditStatus"], 0);
  EXPECT_EQ(detail["form"]["isOut"], false);
  ASSERT_EQ(detail["entries"].size(), 2u);
  EXPECT_EQ(detail["entries"][0]["sku"], "SF-1");
  EXPECT_EQ(detail["entries"][0]["quantity"], 1.5);
  // Each entry gets its own id.
  EXPECT_FALSE(detail["entries"][1].value("id", "").empty());
  // Giving the number of an existing form is refused with 409.
  EXPECT_EQ(create({{"number", number}, {"warehouseId", wh1}, {"entries", entries}}).status, 409);

  const std::string path = "/supply/order-plan/forms/" + id;
  // The steps run in order on the same form. After each step the form is read back, which shows
  // that refused steps change nothing. Approval takes the audit status straight from 0 to 2.
  struct Step {
    const char* verb;
    const Session* as;
    int status;
    int audit;
    bool out;
  } steps[] = {
      {"done-out", nullptr, 409, 0, false},  // not approved yet
      {"done", &clerk, 403, 0, false},       // approving needs approve
      {"done", nullptr, 200, 2, false},
      {"done", nullptr, 409, 2, false},      // already approved
      {"done-out", &clerk, 200, 2, true},
      {"done-out", nullptr, 409, 2, true},   // already out
  };
  for (const auto& s : steps) {
    auto step = call("POST", path + "/" + s.verb, json::object(), s.as);
    EXPECT_EQ(step.status, s.status) << s.verb << ": " << step.body;
    json form = call("GET", path).json_body()["form"];
    EXPECT_EQ(form["auditStatus"], s.audit) << s.verb;
    EXPECT_EQ(form["isOut"], s.out) << s.verb;
  }
  // The approved form is found when filtering by audit status and warehouse, and nothing remains
  // at status 0.
  EXPECT_EQ(rows("/supply/order-plan/forms/list", {{"auditStatus", 2}, {"warehouseId", wh1}}).size(), 1u);
  EXPECT_TRUE(rows("/supply/order-plan/forms/list", {{"auditStatus", 0}}).empty());
  // Once shipped out, the form can no longer be edited or deleted, but it can still be read.
  EXPECT_EQ(call("PATCH", path, {{"remark", "改"}}).status, 409);
  EXPECT_EQ(call("DELETE", path).status, 409);
  EXPECT_EQ(call("GET", path).status, 200);

  // A form not shipped out may go.
  auto spare = create({{"warehouseId", wh2}, {"entries", entries}});
  ASSERT_EQ(spare.status, 201);
  // A successful delete answers 204.
  EXPECT_EQ(call("DELETE", "/supply/order-plan/forms/" + spare.json_body()["id"].get<std::string>()).status, 204);
}

TEST_F(Stocking, AFormExportsAsAWorkbookOfItsEntries) {
  json entries = json::array({{{"sku", "EX-1"}, {"quantity", 3}}, {{"sku", "EX-2"}, {"quantity", 0.5}}});
  // The number contains a slash, dots and a space, to exercise how the file name is built.
  auto r = call("POST", "/supply/order-plan/forms", {{"number", "SPF/../x 1"}, {"warehouseId", wh1}, {"entries", entries}});
  ASSERT_EQ(r.status, 201) << r.body;
  auto file = call("GET", "/supply/order-plan/forms/" + r.json_body()["id"].get<std::string>() + "/export");
  ASSERT_EQ(file.status, 200) << file.body;
  // An xlsx file is a zip archive, so its body starts with "PK".
  EXPECT_EQ(file.body.substr(0, 2), "PK");
  // The file name keeps only part of the number: "SPF/../x 1" becomes "SPFx1". The cells keep the
  // number exactly as given.
  EXPECT_NE(file.header("Content-Disposition").find("ship-plan-form-SPFx1.xlsx"), std::string::npos)
      << file.header("Content-Disposition");
  auto grid = xlsx::read_xlsx(file.body);
  ASSERT_TRUE(grid) << grid.error().message;
  const std::vector<std::vector<std::string>> expected = {
      {"单号", "SKU", "数量"}, {"SPF/../x 1", "EX-1", "3"}, {"SPF/../x 1", "EX-2", "0.5"}};
  // The sheet has a header row, then one row per entry in order. Quantities are written as short
  // text, "3" and "0.5".
  EXPECT_EQ(grid.value().rows, expected);
  // An unknown form id is answered 404.
  EXPECT_EQ(call("GET", "/supply/order-plan/forms/nope/export").status, 404);
}

TEST_F(Stocking, ShipCyclesUpsertPerSkuAndWarehouseUnderAnEncodedPath) {
  // The sku contains a slash, a space, a hash and a question mark, each of which must be escaped
  // in a path.
  const std::string sku = "A/B #1?";
  // Each of those characters is percent-escaped (%2F, %20, %23, %3F), and the trailing ? begins an
  // empty query.
  const std::string encoded = "/supply/order-plan/shipcycle/A%2FB%20%231%3F?";
  auto set = [&](const json& body) { return call("POST", "/supply/order-plan/shipcycle", body); };
  // A record saved without a warehouse covers all warehouses. Records are kept per (sku,
  // warehouse).
  EXPECT_EQ(set({{"sku", sku}, {"transType", "海运"}, {"minCycle", 30}, {"firstLegCharges", 12.5}}).status, 201);
  EXPECT_EQ(set({{"sku", sku}, {"warehouseId", wh1}, {"minCycle", 20}}).status, 201);
  // The trimmed sku matches the all-warehouse record, so this is an update. Only minCycle is sent;
  // transType and firstLegCharges keep their earlier values.
  EXPECT_EQ(set({{"sku", " " + sku + " "}, {"minCycle", 45}}).status, 200);  // the all-warehouse record again
  // "A" is a prefix of the sku. It is used later to show that a lookup matches the whole code and
  // not a prefix.
  EXPECT_EQ(set({{"sku", "A"}, {"minCycle", 1}}).status, 201);

  // Refused bodies: a negative minCycle, a negative firstLegCharges, a minCycle sent as text, a
  // blank sku and an unknown warehouse.
  struct Bad {
    json body;
    int status;
  } bad[] = {
      {{{"sku", sku}, {"minCycle", -1}}, 400},
      {{{"sku", sku}, {"firstLegCharges", -0.01}}, 400},
      {{{"sku", sku}, {"minCycle", "ten"}}, 400},
      {{{"sku", " "}, {"minCycle", 1}}, 400},
      {{{"sku", sku}, {"warehouseId", "no-such"}, {"minCycle", 1}}, 400},
  };
  for (const auto& b : bad) EXPECT_EQ(set(b.body).status, b.status) << b.body.dump();

  auto got = call("GET", encoded);
  ASSERT_EQ(got.status, 200) << got.body;
  json cycles = got.json_body();
  // The sku has two records: the all-warehouse one and the wh1 one.
  ASSERT_EQ(cycles.size(), 2u) << cycles.dump();
  for (const auto& c : cycles) {
    EXPECT_EQ(c["sku"], sku);
    // Only the per-warehouse record carries a warehouseId.
    if (c.contains("warehouseId")) {
      EXPECT_EQ(c["warehouseId"], wh1);
      EXPECT_EQ(c["minCycle"], 20);
    } else {
      EXPECT_EQ(c["minCycle"], 45);  // updated, and what was left out kept
      EXPECT_EQ(c["transType"], "海运");
      EXPECT_EQ(c["firstLegCharges"], 12.5);
    }
  }
  // "A" returns only its own record, and "A%2FB" decodes to "A/B", which matches nothing.
  EXPECT_EQ(call("GET", "/supply/order-plan/shipcycle/A").json_body().size(), 1u);
  EXPECT_TRUE(call("GET", "/supply/order-plan/shipcycle/A%2FB").json_body().empty());
  // The record store refuses a second record of the same key however it is reached.
  EXPECT_EQ(call("POST", "/supply/order-plan/shipcycles", {{"sku", sku}, {"warehouseId", wh1}}).status, 409);
}

TEST_F(Stocking, TransitRecordsCarryTheirDurationInDays) {
  struct Case {
    json body;
    int status;
    // A case's expected days are checked only when the create succeeds; null means the reply has
    // no durationDays.
    json days;  // null: absent
  } cases[] = {
      {{{"country", "US"}, {"transType", "海运"}, {"startTime", "2027-01-01T00:00:00Z"}, {"endTime", "2027-01-31T12:00:00Z"}}, 201, 30.5},
      {{{"country", "US"}, {"startTime", "2027-01-01T08:00:00+08:00"}, {"endTime", "2027-01-01T10:00:00Z"}}, 201, 0.4},  // 10 h
      {{{"country", "DE"}, {"startTime", "2027-01-01T00:00:00Z"}}, 201, nullptr},
      {{{"country", "DE"}, {"startTime", "2027-01-02T00:00:00Z"}, {"endTime", "2027-01-01T23:59:59Z"}}, 400, nullptr},
      {{{"country", "DE"}, {"startTime", "yesterday"}}, 400, nullptr},
  };
  // Ends up holding the id of the departure-only record, the only created case with null days.
  std::string departure_only;
  for (const auto& c : cases) {
    auto r = call("POST", "/supply/order-plan/inbound-runtime", c.body);
    ASSERT_EQ(r.status, c.status) << c.body.dump() << ": " << r.body;
    // Refused cases create nothing, so there is nothing more to check for them.
    if (r.status != 201) continue;
    json doc = r.json_body();
    EXPECT_EQ(doc.contains("durationDays") ? doc["durationDays"] : json(nullptr), c.days) << c.body.dump();
    if (c.days.is_null()) departure_only = doc["id"];
  }
  // Two US records exist, and filtering by transport type as well narrows them to one.
  EXPECT_EQ(rows("/supply/order-plan/inbound-runtime/list", {{"country", "US"}}).size(), 2u);
  EXPECT_EQ(rows("/supply/order-plan/inbound-runtime/list", {{"country", "US"}, {"transType", "海运"}}).size(), 1u);

  // Arrival added later: the duration follows; an arrival before departure is refused and changes nothing.
  const std::string path = "/supply/order-plan/inbound-runtime/" + departure_only;
  // An arrival before the departure is refused, and the read-back shows endTime is still absent.
  EXPECT_EQ(call("PATCH", path, {{"endTime", "2026-12-31T00:00:00Z"}}).status, 400);
  EXPECT_FALSE(call("GET", path).json_body().contains("endTime"));
  auto later = call("PATCH", path, {{"endTime", "2027-01-15T06:00:00Z"}});
  ASSERT_EQ(later.status, 200) << later.body;
  // 14 days 6 hours is 14.25, which shows as 14.3, so a half rounds up.
  EXPECT_EQ(later.json_body()["durationDays"], 14.3);  // 14.25 days
  // Sending a null endTime clears the arrival, and the duration goes with it.
  auto cleared = call("PATCH", path, {{"endTime", nullptr}});
  ASSERT_EQ(cleared.status, 200) << cleared.body;
  EXPECT_FALSE(cleared.json_body().contains("durationDays"));
}

}  // namespace
}  // namespace corvex::testing
