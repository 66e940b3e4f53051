// Shipping through the real dispatcher: the state tables, carriers with their sealed key,
// shipment forms and their entries, the outbound lock and ship-out through the ledger, split,
// ship plans booked by each ship-out, and the scopes of each call.
#include <gtest/gtest.h>

#include <map>

#include "resources/engine.hpp"
#include "resources/shipping_rules.hpp"
#include "test_support.hpp"

namespace corvex::testing {
namespace {

namespace sh = resources::shipping;
// Route prefix of the shipment forms that every HTTP test below calls.
const std::string kForms = "/supply/ship/forms";

// Checks the pure transition functions cell by cell, over every state and action pair.
TEST(ShippingRules, TransitionTablesStateByAction) {
  const std::vector<std::string> form_states = {"draft", "submitted", "approved", "shipped", "received", "closed", "cancelled"};
  const std::vector<std::string> form_actions = {"submit", "approve", "ship", "receive", "close", "delete"};
  // Only these five pairs move a form; each of the other 7 × 6 pairs, including every "delete" and
  // every "cancelled" cell, must give nullopt.
  const std::map<std::pair<std::string, std::string>, std::string> form_allowed = {
      {{"draft", "submit"}, "submitted"},   {{"submitted", "approve"}, "approved"}, {{"approved", "ship"}, "shipped"},
      {{"shipped", "receive"}, "received"}, {{"received", "close"}, "closed"},
  };
  for (const auto& st : form_states)
    for (const auto& act : form_actions) {
      auto it = form_allowed.find({st, act});
      // The expected value is the table's target state, or nullopt when the pair is missing from
      // the table.
      EXPECT_EQ(sh::form_next(st, act), it == form_allowed.end() ? std::nullopt : std::optional(it->second)) << st << " × " << act;
    }
  // PATCH …/status names the target: only the next state of the table.
  EXPECT_EQ(sh::form_action_to("approved", "shipped"), "ship");
  EXPECT_EQ(sh::form_action_to("draft", "approved"), std::nullopt);
  EXPECT_EQ(sh::form_action_to("shipped", "approved"), std::nullopt);

  // The phases and commands are in step: command c is valid only from phase c and leads to phase c
  // + 1; for example phase 2 ("picked") with command 2 ("start-box") gives "box". "delivered" has
  // no command, so phases[p + 1] is read only when p < 6.
  const std::vector<std::string> phases = {"pending", "pick", "picked", "box", "boxed", "deliver", "delivered"};
  const std::vector<std::string> commands = {"start-pick", "finish-pick", "start-box", "finish-box", "start-deliver", "deliver"};
  for (size_t p = 0; p < phases.size(); ++p)
    for (size_t c = 0; c < commands.size(); ++c)
      EXPECT_EQ(sh::handling_next(phases[p], commands[c]), p == c ? std::optional(phases[p + 1]) : std::nullopt)
          << phases[p] << " × " << commands[c];
  // "ship" is a form action, not a handling command.
  EXPECT_FALSE(sh::is_handling_action("ship"));

  // A pick order moves only from pending to picking and from picking to picked; a cancelled one
  // has no moves.
  const std::vector<std::string> picks = {"pending", "picking", "picked", "cancelled"};
  for (const auto& st : picks)
    for (const std::string act : {"start", "finish"}) {
      std::optional<std::string> want;
      if (st == "pending" && act == "start") want = "picking";
      if (st == "picking" && act == "finish") want = "picked";
      EXPECT_EQ(sh::pick_next(st, act), want) << st << " × " << act;
    }
}

// Each case lists the plans, the quantity shipped, and the amount booked to each plan in input
// order.
TEST(ShippingRules, PlanBookingAcrossTwoPlans) {
  struct Case {
    std::vector<sh::PlanSlot> plans;
    int64_t quantity;
    std::vector<int64_t> added;
  } cases[] = {
      // The earlier expected date fills first, up to what it lacks; the rest goes on.
      {{{"late", 10, 0, "2027-03-01", "2027-01-01T00:00:00Z"}, {"early", 5, 2, "2027-02-01", "2027-01-02T00:00:00Z"}}, 7, {4, 3}},
      // More than both lack: the last in order takes the surplus.
      {{{"a", 3, 0, "2027-02-01", "t1"}, {"b", 4, 0, "2027-03-01", "t0"}}, 10, {3, 7}},
      // A plan without a date comes after dated ones, whatever its creation.
      {{{"undated", 5, 0, "", "t0"}, {"dated", 5, 0, "2027-05-01", "t9"}}, 6, {1, 5}},
      // Same date: creation decides.
      {{{"newer", 2, 0, "2027-02-01", "t2"}, {"older", 2, 0, "2027-02-01", "t1"}}, 3, {1, 2}},
      // A plan already over its target takes nothing until the surplus.
      {{{"over", 2, 5, "2027-01-01", "t0"}, {"open", 4, 0, "2027-02-01", "t1"}}, 3, {0, 3}},
      {{}, 5, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(sh::book_to_plans(c.plans, c.quantity), c.added) << c.quantity;
  // A plan is open at 0 shipped, partial below its target, and fulfilled at or above it, including
  // 12 of 10.
  EXPECT_EQ(sh::plan_status(10, 0), "open");
  EXPECT_EQ(sh::plan_status(10, 4), "partial");
  EXPECT_EQ(sh::plan_status(10, 10), "fulfilled");
  EXPECT_EQ(sh::plan_status(10, 12), "fulfilled");
}

// entry_reply builds an entry's reply from the stored fields and the product; each case checks
// only the keys in want.
TEST(ShippingRules, EntryReplies) {
  json product = {{"skuCode", "SH-A"}, {"fnsku", "X00A"}, {"sellerSku", "B0A"}, {"itemDim", {{"weightKg", 0.25}}}};
  struct Case {
    json stored;
    json want;  // the keys checked
  } cases[] = {
      {{{"quantity", 10}, {"boxCount", 2}, {"remark", "易碎"}},
       {{"quantity", 10}, {"plannedQty", 10}, {"qtyPerBox", 5}, {"shippedQty", nullptr}, {"notes", "易碎"}, {"remark", "易碎"},
        {"weightKg", 2.5}, {"skuCode", "SH-A"}, {"fnsku", "X00A"}, {"asin", "B0A"}}},
      {{{"quantity", 10}, {"boxCount", 0}}, {{"qtyPerBox", nullptr}, {"notes", ""}}},
      {{{"quantity", 10}, {"boxCount", 3}, {"qtyPerBox", 4}, {"shippedQty", 0}}, {{"qtyPerBox", 4}, {"shippedQty", 0}}},
      {{{"quantity", 10}, {"boxCount", 3}}, {{"qtyPerBox", 3.33}}},
  };
  for (const auto& c : cases) {
    json r = sh::entry_reply(c.stored, &product);
    for (const auto& [k, v] : c.want.items()) EXPECT_EQ(r[k], v) << c.stored.dump() << " " << k;
  }
  // Without a product the weight cannot be derived and reads as null.
  EXPECT_EQ(sh::entry_reply({{"quantity", 3}}, nullptr)["weightKg"], nullptr);
  // ship_quantity uses the stored shippedQty when there is one, otherwise the entry's quantity.
  EXPECT_EQ(sh::ship_quantity({{"quantity", 9}, {"shippedQty", 7}}), 7);
  EXPECT_EQ(sh::ship_quantity({{"quantity", 9}}), 9);
}

// Fixture for the HTTP tests: one warehouse, three materials (only a has an fnsku and a unit
// weight), a clerk and a reader, all created as the admin.
struct Shipping {
  TestApp t;
  std::string wh, a, b, c;
  Session clerk, reader;

  // Expects a 201 and returns the new id, or an empty string when the reply has none.
  std::string made(const std::string& path, const json& body) {
    auto r = t.call("POST", path, body, &t.admin);
    EXPECT_EQ(r.status, 201) << path << ": " << r.body;
    return r.json_body().value("id", "");
  }
  Shipping() {
    wh = made("/supply/warehouse", {{"name", "深圳仓"}});
    a = made("/supply/material", {{"skuCode", "SH-A"}, {"skuName", "甲"}, {"fnsku", "X00A"}, {"itemDim", {{"weightKg", 0.5}}}});
    b = made("/supply/material", {{"skuCode", "SH-B"}, {"skuName", "乙"}});
    c = made("/supply/material", {{"skuCode", "SH-C"}, {"skuName", "丙"}});
    clerk = t.add_role_user("clerk1", "clerk");
    reader = t.add_role_user("reader1", "reader");
  }
  // Runs as the admin unless a session is given.
  Reply call(const std::string& method, const std::string& path, const json& body = json::object(), const Session* as = nullptr) {
    return t.call(method, path, body, as ? as : &t.admin);
  }
  // Fills kind and warehouseId only when the caller left them out, so an explicit null warehouse
  // is sent as given.
  std::string form(json body = json::object()) {
    if (!body.contains("kind")) body["kind"] = "fba";
    if (!body.contains("warehouseId")) body["warehouseId"] = wh;
    auto r = call("POST", kForms, body);
    EXPECT_EQ(r.status, 201) << r.body;
    return r.json_body().value("id", "");
  }
  std::string entry(const std::string& form_id, json body) {
    auto r = call("POST", kForms + "/" + form_id + "/entries", body);
    EXPECT_EQ(r.status, 201) << r.body;
    return r.json_body().value("id", "");
  }
  // The "/id/" route returns the form head together with its entries.
  json detail(const std::string& id) {
    auto r = call("GET", kForms + "/id/" + id, nullptr);
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json_body();
  }
  // Submit must come before approve, because approve is accepted only from submitted.
  void approve(const std::string& id) {
    ASSERT_EQ(call("POST", kForms + "/" + id + "/submit").status, 200);
    ASSERT_EQ(call("POST", kForms + "/" + id + "/approve").status, 200);
  }
  void receive(const std::string& sku, int64_t q) {
    auto r = call("POST", "/supply/inventory/receive", {{"warehouseId", wh}, {"skuId", sku}, {"quantity", q}});
    ASSERT_EQ(r.status, 200) << r.body;
  }
  // Reads up to 200 detail rows of this warehouse and returns the row for sku, or a row of zeros
  // when there is none.
  json line(const std::string& sku) {
    json page = call("GET", "/supply/inventory/detail?warehouseId=" + wh + "&pageSize=200", nullptr).json_body();
    for (const auto& r : page["data"])
      if (r["skuId"] == sku) return r;
    return json{{"quantity", 0}, {"reservedQuantity", 0}};
  }
};

// A carrier's API key must never appear in any reply, is stored sealed, and survives changes that
// do not send a key.
TEST(ShipCarriers, KeyIsSealedAndNeverAnswered) {
  Shipping s;
  auto r = s.call("POST", "/supply/carriers", {{"carrierCode", "SF"}, {"carrierName", "顺丰"}, {"apiKey", "top-secret-1"}});
  ASSERT_EQ(r.status, 201) << r.body;
  // The raw reply text is searched as well, so the key cannot leak under any field name.
  EXPECT_EQ(r.body.find("top-secret-1"), std::string::npos);
  EXPECT_EQ(r.json_body()["hasApiKey"], true);
  EXPECT_FALSE(r.json_body().contains("apiKey"));
  std::string id = r.json_body()["id"];
  // Both the list and the single-record GET are checked.
  for (const std::string& path : std::vector<std::string>{"/supply/carriers", "/supply/carriers/" + id})
    EXPECT_EQ(s.call("GET", path, nullptr).body.find("top-secret-1"), std::string::npos) << path;
  EXPECT_EQ(s.call("POST", "/supply/carriers/list", json::object()).body.find("top-secret-1"), std::string::npos);
  // Stored sealed, opened only by the server's key; a change without a key keeps it.
  auto stored = [&] {
    auto conn = s.t.app->db().acquire();
    return *s.t.app->engine().load(*conn, s.t.app->engine().def("carrier"), s.t.admin.ent, id);
  };
  // The stored value differs from the key, yet open_secret recovers it.
  EXPECT_NE(stored()["apiKey"], "top-secret-1");
  EXPECT_EQ(s.t.app->open_secret(stored()["apiKey"].get<std::string>()), "top-secret-1");
  // A PATCH without apiKey keeps the sealed key as it was.
  ASSERT_EQ(s.call("PATCH", "/supply/carriers/" + id, {{"carrierName", "顺丰速运"}}).status, 200);
  EXPECT_EQ(s.t.app->open_secret(stored()["apiKey"].get<std::string>()), "top-secret-1");
  // The code is unique; a carrier without a key says so.
  EXPECT_EQ(s.call("POST", "/supply/carriers", {{"carrierCode", "SF"}}).status, 409);
  auto plain = s.call("POST", "/supply/carriers", {{"carrierCode", "YT"}});
  ASSERT_EQ(plain.status, 201);
  EXPECT_EQ(plain.json_body()["hasApiKey"], false);
}

// Form heads: required and foreign references, the detail reply, numbering, list filters and the
// draft-only delete.
TEST(ShipForms, HeadRulesListAndNumbering) {
  Shipping s;
  // bob belongs to a second enterprise; his warehouse must be unusable for the admin's forms.
  Session bob = s.t.add_enterprise("Beta 贸易", "bob");
  std::string theirs = s.t.call("POST", "/supply/warehouse", {{"name", "他仓"}}, &bob, bob.ent).json_body()["id"];
  std::string carrier = s.made("/supply/carriers", {{"carrierCode", "DHL"}, {"carrierName", "敦豪"}});
  // The four bad heads: no kind, an unknown kind, another enterprise's warehouse, and a carrier id
  // that does not exist, each answered 400 with a message.
  for (const json& bad : {json{{"warehouseId", s.wh}}, json{{"kind", "air"}}, json{{"kind", "fba"}, {"warehouseId", theirs}},
                          json{{"kind", "fba"}, {"carrierId", "000000000000000000000000"}}}) {
    auto r = s.call("POST", kForms, bad);
    EXPECT_EQ(r.status, 400) << bad.dump() << r.body;
    EXPECT_FALSE(r.json_body().value("message", "").empty());
  }
  // The remark is sent padded and comes back trimmed.
  std::string id = s.form({{"carrierId", carrier}, {"expectedShipDate", "2027-02-01"}, {"remark", " 首批 "}});
  json f = s.detail(id);
  EXPECT_EQ(f["state"], "draft");
  EXPECT_EQ(f["warehouseName"], "深圳仓");
  EXPECT_EQ(f["carrierName"], "敦豪");
  EXPECT_EQ(f["remark"], "首批");
  std::string no = f["formNo"];
  // A generated number starts with "SF-".
  EXPECT_EQ(no.rfind("SF-", 0), 0u) << no;
  // A given number that exists: 409, nothing made.
  auto dup = s.call("POST", kForms, {{"kind", "fbm"}, {"formNo", no}});
  EXPECT_EQ(dup.status, 409) << dup.body;

  s.entry(id, {{"skuId", s.a}, {"quantity", 6}, {"boxCount", 2}});
  s.entry(id, {{"skuId", s.b}, {"quantity", 4}, {"boxCount", 1}});
  s.form({{"kind", "fbm"}, {"formNo", "MANUAL-1"}});
  auto list = s.call("POST", kForms + "/list", {{"page", 1}, {"pageSize", 20}, {"search", no}}).json_body();
  ASSERT_EQ(list["total"], 1) << list.dump();
  // The list sums the entries: 6 + 4 = 10 units and 2 + 1 = 3 boxes.
  EXPECT_EQ(list["rows"][0]["totalQty"], 10);
  EXPECT_EQ(list["rows"][0]["totalBoxes"], 3);
  EXPECT_EQ(s.call("POST", kForms + "/list", {{"kind", "fbm"}}).json_body()["total"], 1);
  EXPECT_EQ(s.call("POST", kForms + "/list", {{"status", "cancelled"}}).json_body()["total"], 0);
  // The two drafts are the first form and MANUAL-1; the duplicate was never made.
  EXPECT_EQ(s.call("POST", kForms + "/list", {{"status", "draft"}}).json_body()["total"], 2);

  // Delete only in draft, with its entries; another enterprise's id is 404.
  EXPECT_EQ(s.t.call("DELETE", kForms + "/" + id, nullptr, &bob, bob.ent).status, 404);
  ASSERT_EQ(s.call("POST", kForms + "/" + id + "/submit").status, 200);
  auto refused = s.call("DELETE", kForms + "/" + id, nullptr);
  EXPECT_EQ(refused.status, 409);
  // The refusal message for a delete outside draft contains the word for draft.
  EXPECT_NE(refused.json_body().value("message", "").find("草稿"), std::string::npos);
}

// Entries keep the typed values, derive box and weight figures, refuse bad input without changes,
// and freeze once the form is approved.
TEST(ShipForms, EntriesKeepWhatIsTypedAndRefuseBadInput) {
  Shipping s;
  Session bob = s.t.add_enterprise("Beta 贸易", "bob");
  std::string their_sku = s.t.call("POST", "/supply/material", {{"skuCode", "THEIRS"}}, &bob, bob.ent).json_body()["id"];
  std::string id = s.form();
  // Notes are trimmed and mirrored as remark; qtyPerBox is 10 / 2 = 5 and the weight is 0.5 × 10 =
  // 5.0.
  std::string e1 = s.entry(id, {{"skuId", s.a}, {"quantity", 10}, {"boxCount", 2}, {"notes", " 易碎 "}});
  // Material b has no unit weight, so this entry's weightKg is null.
  std::string e2 = s.entry(id, {{"skuId", s.b}, {"quantity", 5}, {"qtyPerBox", 5}, {"shippedQty", 4}, {"remark", "加急"}});
  auto entries = s.call("GET", kForms + "/" + id + "/entries", nullptr).json_body();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0]["remark"], "易碎");
  EXPECT_EQ(entries[0]["notes"], "易碎");
  EXPECT_EQ(entries[0]["qtyPerBox"], 5);
  EXPECT_EQ(entries[0]["shippedQty"], nullptr);
  EXPECT_EQ(entries[0]["skuCode"], "SH-A");
  EXPECT_EQ(entries[0]["fnsku"], "X00A");
  EXPECT_DOUBLE_EQ(entries[0]["weightKg"].get<double>(), 5.0);
  EXPECT_EQ(entries[1]["shippedQty"], 4);
  EXPECT_EQ(entries[1]["qtyPerBox"], 5);
  EXPECT_EQ(entries[1]["weightKg"], nullptr);

  // Update is partial; null clears; remark as either name.
  ASSERT_EQ(s.call("PATCH", kForms + "/" + id + "/entries/" + e1, {{"quantity", 12}, {"remark", "改"}, {"shippedQty", 11}}).status, 200);
  // Sending null clears the stored shippedQty.
  ASSERT_EQ(s.call("PATCH", kForms + "/" + id + "/entries/" + e2, {{"shippedQty", nullptr}}).status, 200);
  json f = s.detail(id);
  EXPECT_EQ(f["entries"][0]["quantity"], 12);
  EXPECT_EQ(f["entries"][0]["boxCount"], 2);
  EXPECT_EQ(f["entries"][0]["notes"], "改");
  EXPECT_EQ(f["entries"][0]["shippedQty"], 11);
  EXPECT_EQ(f["entries"][1]["shippedQty"], nullptr);

  const json before = s.detail(id);
  struct Bad {
    std::string method, path;
    json body;
    int status;
  } bad[] = {
      {"POST", "/entries", {{"quantity", 1}}, 400},
      {"POST", "/entries", {{"skuId", their_sku}, {"quantity", 1}}, 400},
      {"POST", "/entries", {{"skuId", s.c}, {"quantity", -1}}, 400},
      {"POST", "/entries", {{"skuId", s.c}, {"quantity", 1.5}}, 400},
      {"POST", "/entries", {{"skuId", s.c}, {"boxCount", "x"}}, 400},
      {"PATCH", "/entries/" + e1, {{"qtyPerBox", -2}}, 400},
      {"PATCH", "/entries/" + e1, {{"shippedQty", true}}, 400},
      {"PATCH", "/entries/000000000000000000000000", {{"quantity", 1}}, 404},
      {"DELETE", "/entries/000000000000000000000000", nullptr, 404},
  };
  for (const auto& c : bad) {
    auto r = s.call(c.method, kForms + "/" + id + c.path, c.body);
    EXPECT_EQ(r.status, c.status) << c.method << " " << c.path << " " << c.body.dump() << r.body;
    EXPECT_FALSE(r.json_body().value("message", "").empty());
  }
  // None of the refused calls changed the form.
  EXPECT_EQ(s.detail(id), before);

  // Delete removes it for good; in approved entries are frozen (409, unchanged).
  ASSERT_EQ(s.call("DELETE", kForms + "/" + id + "/entries/" + e2, nullptr).status, 204);
  EXPECT_EQ(s.detail(id)["entries"].size(), 1u);
  // After approval, adding, changing or deleting entries and changing the head are all refused
  // with 409, and the detail stays as it was.
  s.approve(id);
  const json approved = s.detail(id);
  EXPECT_EQ(s.call("POST", kForms + "/" + id + "/entries", {{"skuId", s.c}, {"quantity", 1}}).status, 409);
  EXPECT_EQ(s.call("PATCH", kForms + "/" + id + "/entries/" + e1, {{"quantity", 1}}).status, 409);
  EXPECT_EQ(s.call("DELETE", kForms + "/" + id + "/entries/" + e1, nullptr).status, 409);
  EXPECT_EQ(s.call("PATCH", kForms + "/" + id, {{"remark", "late"}}).status, 409);
  EXPECT_EQ(s.detail(id), approved);
}

// Moves one form through every state over HTTP, with refused steps in between; the state is read
// back after each call.
TEST(ShipForms, TransitionsOverHttp) {
  Shipping s;
  // The form has no warehouse, so shipping it posts nothing to stock.
  std::string id = s.form({{"warehouseId", nullptr}});
  s.entry(id, {{"skuId", s.a}, {"quantity", 3}});
  struct Step {
    std::string method, path;
    json body;
    int status;
    std::string state;  // after the call
  } steps[] = {
      {"POST", "/approve", json::object(), 409, "draft"},
      {"PATCH", "/status", {{"state", "shipped"}}, 409, "draft"},
      {"PATCH", "/status", {{"state", "bogus"}}, 400, "draft"},
      {"PATCH", "/status", {{"state", "submitted"}}, 200, "submitted"},
      {"POST", "/submit", json::object(), 409, "submitted"},
      {"PATCH", "/status", {{"state", "approved"}}, 200, "approved"},
      {"PATCH", "/status", {{"state", "received"}}, 409, "approved"},
      // No warehouse: ships without postings.
      {"PATCH", "/status", {{"state", "shipped"}}, 200, "shipped"},
      {"POST", "/out", json::object(), 409, "shipped"},
      {"PATCH", "/status", {{"state", "received"}}, 200, "received"},
      {"PATCH", "/status", {{"state", "closed"}}, 200, "closed"},
      {"PATCH", "/status", {{"state", "draft"}}, 409, "closed"},
  };
  for (const auto& st : steps) {
    auto r = s.call(st.method, kForms + "/" + id + st.path, st.body);
    EXPECT_EQ(r.status, st.status) << st.method << " " << st.path << " " << st.body.dump() << ": " << r.body;
    // Every refused step must carry a message.
    if (r.status >= 400) {
      EXPECT_FALSE(r.json_body().value("message", "").empty());
    }
    EXPECT_EQ(s.detail(id)["state"], st.state) << st.path << " " << st.body.dump();
  }
  // Shipping fills shippedQty with the entry's quantity of 3 when none was stored.
  EXPECT_EQ(s.detail(id)["entries"][0]["shippedQty"], 3);
}

// Ship-out and the outbound lock check every entry against stock first, and post nothing when any
// one is short.
TEST(ShipForms, ShipOutIsAllOrNothing) {
  Shipping s;
  s.receive(s.a, 10);
  s.receive(s.b, 2);
  s.receive(s.c, 10);
  std::string id = s.form();
  s.entry(id, {{"skuId", s.a}, {"quantity", 4}});
  // Entry b ships its stored shippedQty of 5 rather than its quantity of 1, against 2 in stock: it
  // lacks 3.
  s.entry(id, {{"skuId", s.b}, {"quantity", 1}, {"shippedQty", 5}});  // ships 5 of the 2 there are
  s.entry(id, {{"skuId", s.c}, {"quantity", 3}});
  s.approve(id);
  const json before = s.detail(id);

  auto r = s.call("POST", kForms + "/" + id + "/out");
  ASSERT_EQ(r.status, 409) << r.body;
  const std::string msg = r.json_body().value("message", "");
  // The refusal names the short SKU and how many are missing ("缺 3").
  EXPECT_NE(msg.find("SH-B"), std::string::npos) << msg;
  EXPECT_NE(msg.find("缺 3"), std::string::npos) << msg;
  // Neither the form nor any stock line changed, and nothing was reserved.
  EXPECT_EQ(s.detail(id), before);
  for (auto [sku, q] : {std::pair{s.a, 10}, std::pair{s.b, 2}, std::pair{s.c, 10}}) {
    EXPECT_EQ(s.line(sku)["quantity"], q) << sku;
    EXPECT_EQ(s.line(sku)["reservedQuantity"], 0) << sku;
  }
  // The lock refuses the same way and reserves nothing.
  EXPECT_EQ(s.call("POST", kForms + "/" + id + "/outbound").status, 409);
  EXPECT_EQ(s.line(s.a)["reservedQuantity"], 0);

  // Enough stock: lock reserves, a second lock is refused, a wrong scan posts nothing, the right
  // one ships every entry out of the reservation.
  s.receive(s.b, 3);
  ASSERT_EQ(s.call("POST", kForms + "/" + id + "/outbound").status, 200);
  // The lock moves a's 4 units into the reservation, so the quantity shown drops from 10 to 6.
  EXPECT_EQ(s.line(s.a)["reservedQuantity"], 4);
  EXPECT_EQ(s.line(s.a)["quantity"], 6);
  EXPECT_EQ(s.call("POST", kForms + "/" + id + "/outbound").status, 409);
  // A scan code other than the form number is refused with 400; the state and the reservation
  // stay.
  auto wrong = s.call("POST", kForms + "/" + id + "/out", {{"scanCode", "NOT-THIS"}});
  EXPECT_EQ(wrong.status, 400);
  EXPECT_EQ(s.detail(id)["state"], "approved");
  EXPECT_EQ(s.line(s.a)["reservedQuantity"], 4);
  auto shipped = s.call("POST", kForms + "/" + id + "/out", {{"scanCode", before["formNo"]}});
  ASSERT_EQ(shipped.status, 200) << shipped.body;
  json after = s.detail(id);
  EXPECT_EQ(after["state"], "shipped");
  EXPECT_EQ(after["entries"][0]["shippedQty"], 4);
  EXPECT_EQ(after["entries"][1]["shippedQty"], 5);
  // Every entry shipped out of the reservation: a 10 − 4 = 6, b 5 − 5 = 0, c 10 − 3 = 7, with
  // nothing left reserved.
  for (auto [sku, q] : {std::pair{s.a, 6}, std::pair{s.b, 0}, std::pair{s.c, 7}}) {
    EXPECT_EQ(s.line(sku)["quantity"], q) << sku;
    EXPECT_EQ(s.line(sku)["reservedQuantity"], 0) << sku;
  }
  // A shipped form cannot ship again, and stock stays at 6.
  EXPECT_EQ(s.call("POST", kForms + "/" + id + "/out").status, 409);
  EXPECT_EQ(s.line(s.a)["quantity"], 6);
}

// Split moves part of an entry's quantity to a new draft that copies the head.
TEST(ShipForms, SplitMovesQuantitiesToANewDraft) {
  Shipping s;
  std::string carrier = s.made("/supply/carriers", {{"carrierCode", "UPS"}});
  std::string id = s.form({{"carrierId", carrier}, {"expectedShipDate", "2027-03-01"}, {"kind", "fbm"}});
  std::string e1 = s.entry(id, {{"skuId", s.a}, {"quantity", 10}, {"remark", "r"}});
  std::string e2 = s.entry(id, {{"skuId", s.b}, {"quantity", 1}});
  const json before = s.detail(id);
  // Refused moves: none at all, the whole of e1 (10 of 10), the whole of e2, a zero quantity, and
  // an unknown entry; no new form is made.
  for (const json& moves : {json::array(), json::array({{{"entryId", e1}, {"quantity", 10}}}),
                            json::array({{{"entryId", e2}, {"quantity", 1}}}), json::array({{{"entryId", e1}, {"quantity", 0}}}),
                            json::array({{{"entryId", "nope"}, {"quantity", 1}}})}) {
    auto r = s.call("POST", kForms + "/" + id + "/split", {{"moves", moves}});
    EXPECT_EQ(r.status, 400) << moves.dump() << r.body;
  }
  EXPECT_EQ(s.detail(id), before);
  EXPECT_EQ(s.call("POST", kForms + "/list", json::object()).json_body()["total"], 1);

  // Moving 3 of e1's 10 makes a new draft with the same kind, carrier, warehouse and date, a new
  // number, and an entry that keeps the remark.
  auto r = s.call("POST", kForms + "/" + id + "/split", {{"moves", {{{"entryId", e1}, {"quantity", 3}}}}});
  ASSERT_EQ(r.status, 201) << r.body;
  json made = r.json_body();
  EXPECT_EQ(made["state"], "draft");
  EXPECT_EQ(made["kind"], "fbm");
  EXPECT_EQ(made["carrierId"], carrier);
  EXPECT_EQ(made["warehouseId"], s.wh);
  EXPECT_EQ(made["expectedShipDate"], "2027-03-01");
  EXPECT_NE(made["formNo"], before["formNo"]);
  ASSERT_EQ(made["entries"].size(), 1u);
  EXPECT_EQ(made["entries"][0]["quantity"], 3);
  EXPECT_EQ(made["entries"][0]["remark"], "r");
  // The original entry keeps 10 − 3 = 7.
  EXPECT_EQ(s.detail(id)["entries"][0]["quantity"], 7);
}

// Ship plans: validation, booking by a ship-out, list search and the partial PATCH.
TEST(ShipPlans, ShipOutBooksAcrossTwoPlans) {
  Shipping s;
  s.receive(s.a, 100);
  auto plan = [&](json body) {
    body["skuId"] = s.a;
    auto r = s.call("POST", "/supply/ship/plans", body);
    EXPECT_EQ(r.status, 201) << r.body;
    return r.json_body();
  };
  // Refused plans: no sku, a planned quantity of 0 or 2.5, and an sku that does not exist.
  for (const json& bad : {json{{"plannedQty", 5}}, json{{"skuId", s.a}, {"plannedQty", 0}},
                          json{{"skuId", s.a}, {"plannedQty", 2.5}}, json{{"skuId", "000000000000000000000000"}, {"plannedQty", 2}}}) {
    auto r = s.call("POST", "/supply/ship/plans", bad);
    EXPECT_EQ(r.status, 400) << bad.dump() << r.body;
  }
  json later = plan({{"plannedQty", 10}, {"expectedDate", "2027-04-01"}, {"destinationWarehouseId", s.wh}});
  json sooner = plan({{"plannedQty", 5}, {"expectedDate", "2027-03-01T00:00:00Z"}});
  EXPECT_EQ(later["status"], "open");
  EXPECT_EQ(later["shippedQty"], 0);
  EXPECT_EQ(later["destinationWarehouseName"], "深圳仓");
  // A date with a time part is stored as the date alone.
  EXPECT_EQ(sooner["expectedDate"], "2027-03-01");

  std::string id = s.form();
  s.entry(id, {{"skuId", s.a}, {"quantity", 8}});
  s.approve(id);
  // Shipping 8 books to the earlier plan first: "sooner" lacks 5 and is fulfilled, and the
  // remaining 3 make "later" partial.
  ASSERT_EQ(s.call("PATCH", kForms + "/" + id + "/status", {{"state", "shipped"}}).status, 200);
  auto get = [&](const json& p) { return s.call("GET", "/supply/ship/plans/" + p["id"].get<std::string>(), nullptr).json_body(); };
  EXPECT_EQ(get(sooner)["shippedQty"], 5);
  EXPECT_EQ(get(sooner)["status"], "fulfilled");
  EXPECT_EQ(get(later)["shippedQty"], 3);
  EXPECT_EQ(get(later)["status"], "partial");

  // Search by SKU code and by number; PATCH is partial and null clears.
  EXPECT_EQ(s.call("POST", "/supply/ship/plans/list", {{"search", "SH-A"}}).json_body()["total"], 2);
  EXPECT_EQ(s.call("POST", "/supply/ship/plans/list", {{"search", later["planNo"]}}).json_body()["total"], 1);
  EXPECT_EQ(s.call("POST", "/supply/ship/plans/list", {{"status", "partial"}}).json_body()["total"], 1);
  // Cutting the target to the 3 already shipped makes the plan fulfilled; the null date removes
  // the key, and the destination is left as it was.
  auto patched = s.call("PATCH", "/supply/ship/plans/" + later["id"].get<std::string>(), {{"plannedQty", 3}, {"expectedDate", nullptr}});
  ASSERT_EQ(patched.status, 200) << patched.body;
  EXPECT_EQ(patched.json_body()["status"], "fulfilled");
  EXPECT_FALSE(patched.json_body().contains("expectedDate"));
  EXPECT_EQ(patched.json_body()["destinationWarehouseId"], s.wh);
  EXPECT_EQ(s.call("PATCH", "/supply/ship/plans/" + later["id"].get<std::string>(), {{"plannedQty", -1}}).status, 400);
}

// Checks the scopes: the reader reads only, the clerk submits but does not approve, and lock and
// ship need act.
TEST(ShipForms, ScopesAreRefused) {
  Shipping s;
  s.receive(s.a, 5);
  std::string id = s.form();
  s.entry(id, {{"skuId", s.a}, {"quantity", 2}});
  // The reader reads but writes nothing.
  EXPECT_EQ(s.call("GET", kForms + "/id/" + id, nullptr, &s.reader).status, 200);
  for (auto [method, path] : std::vector<std::pair<std::string, std::string>>{
           {"POST", kForms}, {"POST", kForms + "/" + id + "/entries"}, {"POST", kForms + "/" + id + "/submit"},
           {"POST", "/supply/carriers"}, {"POST", "/supply/ship/plans"}}) {
    // One body carries the fields every listed route needs, so each refusal comes from the scope,
    // not from validation.
    auto r = s.call(method, path, {{"kind", "fba"}, {"skuId", s.a}, {"quantity", 1}, {"carrierCode", "X"}, {"plannedQty", 1}}, &s.reader);
    EXPECT_EQ(r.status, 403) << method << " " << path << r.body;
    EXPECT_FALSE(r.json_body().value("message", "").empty());
  }
  // The clerk submits, but may not approve in either form.
  ASSERT_EQ(s.call("POST", kForms + "/" + id + "/submit", json::object(), &s.clerk).status, 200);
  // The clerk cannot approve through either route, and the form stays submitted.
  EXPECT_EQ(s.call("POST", kForms + "/" + id + "/approve", json::object(), &s.clerk).status, 403);
  EXPECT_EQ(s.call("PATCH", kForms + "/" + id + "/status", {{"state", "approved"}}, &s.clerk).status, 403);
  EXPECT_EQ(s.detail(id)["state"], "submitted");
  ASSERT_EQ(s.call("POST", kForms + "/" + id + "/approve").status, 200);
  // Lock and ship need act: the reader is refused, the clerk may.
  EXPECT_EQ(s.call("POST", kForms + "/" + id + "/outbound", json::object(), &s.reader).status, 403);
  EXPECT_EQ(s.call("POST", kForms + "/" + id + "/out", json::object(), &s.reader).status, 403);
  // The refused lock and ship left the stock at 5.
  EXPECT_EQ(s.line(s.a)["quantity"], 5);
  EXPECT_EQ(s.call("POST", kForms + "/" + id + "/outbound", json::object(), &s.clerk).status, 200);
  // The clerk's PATCH to shipped ships the locked form: 5 − 2 = 3.
  EXPECT_EQ(s.call("PATCH", kForms + "/" + id + "/status", {{"state", "shipped"}}, &s.clerk).status, 200);
  EXPECT_EQ(s.line(s.a)["quantity"], 3);
}

}  // namespace
}  // namespace corvex::testing

namespace corvex::testing {
namespace {

// Reads a big-endian 32-bit number at offset at; each char goes through uint8_t so that bytes
// above 0x7F are not sign-extended.
uint32_t be32(const std::string& s, size_t at) {
  return uint32_t(uint8_t(s[at])) << 24 | uint32_t(uint8_t(s[at + 1])) << 16 | uint32_t(uint8_t(s[at + 2])) << 8 | uint8_t(s[at + 3]);
}
// The search resumes one byte past each match, so overlapping matches are counted too.
size_t count_of(const std::string& hay, const std::string& needle) {
  size_t n = 0;
  for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
  return n;
}

// The QR code is a PNG whose size matches a whole QR version, and the pick list is a PDF that
// grows in pages with its rows; neither is served to another enterprise.
TEST(ShipForms, QrCodeAndPickListDocuments) {
  Shipping s;
  Session bob = s.t.add_enterprise("Beta 贸易", "bob");
  std::string id = s.form();
  s.entry(id, {{"skuId", s.a}, {"quantity", 3}, {"boxCount", 1}});
  auto qr = s.call("GET", kForms + "/" + id + "/qrcode", nullptr);
  ASSERT_EQ(qr.status, 200);
  // 24 bytes cover the PNG signature and the IHDR width and height, read at 16 and 20.
  ASSERT_GT(qr.body.size(), 24u);
  EXPECT_EQ(qr.body.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  // Square, 8 pixels a module with a quiet zone of 4: a whole QR version (21 + 4k modules).
  uint32_t w = be32(qr.body, 16), h = be32(qr.body, 20);
  EXPECT_EQ(w, h);
  ASSERT_EQ(w % 8, 0u);
  // At 8 pixels a module, w / 8 is the module count; less 2 × 4 quiet modules it must be 21 + 4k,
  // e.g. w = 232 gives 29 − 8 − 21 = 0, version 1.
  EXPECT_EQ((w / 8 - 8 - 21) % 4, 0u) << w;
  std::string other = s.form();
  // A different form gives a different image.
  EXPECT_NE(s.call("GET", kForms + "/" + other + "/qrcode", nullptr).body, qr.body);

  auto pages = [&](const std::string& form_id) {
    auto r = s.call("GET", kForms + "/" + form_id + "/pick-list-pdf", nullptr);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body.rfind("%PDF-", 0), 0u);
    // "/Type /Page" also matches inside "/Type /Pages", so the page-tree nodes are subtracted.
    return count_of(r.body, "/Type /Page") - count_of(r.body, "/Type /Pages");
  };
  EXPECT_EQ(pages(id), 1u);
  // Sixty entries alternate between a and b with quantities 1 to 60.
  for (int i = 0; i < 60; ++i) s.entry(other, {{"skuId", i % 2 ? s.a : s.b}, {"quantity", i + 1}});
  EXPECT_GE(pages(other), 2u);  // rows run on to further pages

  for (const char* doc : {"/qrcode", "/pick-list-pdf"})
    EXPECT_EQ(s.t.call("GET", kForms + "/" + id + doc, nullptr, &bob, bob.ent).status, 404) << doc;
}

// The dashboard counts what shipping holds: forms waiting to ship, shipped ones on the way, the
// forms made today and the list of those waiting.
TEST(ShipForms, TheDashboardCountsThem) {
  // Three forms: a draft, one approved and left waiting, and one shipped.
  Shipping s;
  s.form();  // a draft waits for nothing yet
  std::string waiting = s.form(), gone = s.form();
  for (const auto& id : {waiting, gone}) {
    s.entry(id, {{"skuId", s.a}, {"quantity", 2}});
    s.approve(id);
  }
  s.receive(s.a, 5);
  // gone ships without a lock; its 2 units are taken from the 5 received.
  ASSERT_EQ(s.call("POST", kForms + "/" + gone + "/out").status, 200);

  json o = s.call("GET", "/supply/overview", nullptr).json_body();
  // Only the approved form counts as waiting and only the shipped one as in transit; the draft
  // counts in neither.
  EXPECT_EQ(o["kpi"]["shipping"]["pendingShip"], 1);
  EXPECT_EQ(o["kpi"]["shipping"]["inTransitFreight"], 1);
  // The last point of the trend counts all three forms made today, including the draft.
  EXPECT_EQ(o["trends"]["shipmentCount"].back()["value"], 3.0);
  ASSERT_EQ(o["alerts"]["pendingShip"].size(), 1u);
  // The waiting list holds only the approved form, with its form number shown as shipNo.
  EXPECT_EQ(o["alerts"]["pendingShip"][0]["id"], waiting);
  EXPECT_EQ(o["alerts"]["pendingShip"][0]["shipNo"], s.detail(waiting)["formNo"]);
}

}  // namespace
}  // namespace corvex::testing
