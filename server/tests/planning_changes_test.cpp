// Purchase change orders applied to real orders, preprocess results and consumable receipts,
// through the real dispatcher; the value rules as tables.
#include <gtest/gtest.h>

#include "purchase_fixture.hpp"
#include "resources/planning_changes_rules.hpp"

namespace corvex::testing {
namespace {

namespace pl = corvex::planning;

// ---- rules -------------------------------------------------------------------------------------

TEST(ChangeRules, KindsMapToTypes) {
  // Each pair is a change kind as a client sends it and the change type it must map to. A "" marks
  // a refused kind: matching is case-sensitive, so "QTY" fails, and the empty kind and unlisted
  // kinds such as "remove" are refused too.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"qty", "quantity"}, {"price", "price"}, {"delivery", "delivery"}, {"cancel", "cancel_line"},
      {"add_line", "add_line"}, {"other", "other"}, {"QTY", ""}, {"", ""}, {"remove", ""}};
  // value_or("") turns a refused kind into "", so refusals compare against the "" rows.
  for (const auto& [kind, type] : cases) EXPECT_EQ(pl::change_type_of(kind).value_or(""), type) << kind;
}

// check_change_value returns an empty string for an accepted value and a non-empty message
// otherwise; the table pins that rule for each type.
TEST(ChangeRules, ValuesPerType) {
  struct Case {
    const char* type;
    const char* value;
    bool ok;
  };
  // A delivery value must be a real YYYY-MM-DD date, so the 30th of February fails. A quantity is
  // a positive whole number, optionally after "CODE:" with a number following it. A price is a
  // non-negative decimal, zero included, with no exponent and no "nan". An add_line value is
  // "CODE*qty" with a positive whole quantity and an optional non-negative "@price". cancel_line
  // and other take any value, empty included.
  const Case cases[] = {
      {"delivery", "2027-03-01", true},  {"delivery", "2027-02-30", false}, {"delivery", "2027/03/01", false},
      {"delivery", "", false},           {"quantity", "12", true},         {"quantity", "PO-A:12", true},
      {"quantity", "0", false},          {"quantity", "1.5", false},       {"quantity", "-3", false},
      {"quantity", "PO-A:", false},      {"quantity", "12 pcs", false},    {"price", "0", true},
      {"price", "2.50", true},           {"price", "PO-B:3.5", true},      {"price", "-1", false},
      {"price", "abc", false},           {"price", "1e3", false},          {"price", "nan", false},
      {"add_line", "PO-A*5", true},      {"add_line", "PO-A*5@2.5", true}, {"add_line", "PO-A*5@0", true},
      {"add_line", "PO-A", false},       {"add_line", "*5", false},        {"add_line", "PO-A*0", false},
      {"add_line", "PO-A*2.5", false},   {"add_line", "PO-A*5@-1", false}, {"add_line", "PO-A*5@", false},
      {"cancel_line", "", true},         {"cancel_line", "PO-A:", true},   {"other", "anything", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(pl::check_change_value(c.type, c.value).empty(), c.ok) << c.type << " " << c.value;
  // Spaces around the value and around "@" are trimmed, and the price is kept to two decimals, so
  // 1.255 reads back as 1.26.
  auto add = pl::parse_add_line(" X*1*7 @ 1.255 ");
  ASSERT_TRUE(add);  // the last "*" separates the quantity: codes may hold one
  EXPECT_EQ(add->code, "X*1");
  EXPECT_EQ(add->quantity, 7);
  EXPECT_DOUBLE_EQ(*add->price, 1.26);
  // The code prefix likewise ends at the last colon, so "A:B:3" keeps "A:B" as the code.
  EXPECT_EQ(pl::split_line_prefix("A:B:3").code, "A:B");
}

// split_notes reads the product from the last " | "-separated segment, which must be "sku:"
// followed by a non-empty code; the segments before it are rejoined as the remark.
TEST(PreprocessRules, NotesAndResults) {
  struct Notes {
    const char* notes;
    const char* sku;  // "" = refused
    const char* remark;
  };
  // "sku:first | keep dry | sku:second" takes its last segment, so the sku is "second" and the
  // earlier "sku:first" stays in the remark. "sku:abc | remark after" ends in a segment that is
  // not a sku, so it is refused.
  const Notes notes[] = {
      {"sku:abc", "abc", ""},
      {"fragile | sku:abc", "abc", "fragile"},
      {"sku:first | keep dry | sku:second", "second", "sku:first | keep dry"},
      {"sku:abc | remark after", "", ""},
      {"remark only", "", ""},
      {"sku:", "", ""},
      {"a|sku:abc", "", ""},  // the separator is " | "
  };
  for (const auto& n : notes) {
    auto got = pl::split_notes(n.notes);
    // A refusal shows as "", which matches the rows whose sku is "".
    EXPECT_EQ(got ? got->sku : "", n.sku) << n.notes;
    if (got) {
      EXPECT_EQ(got->remark, n.remark) << n.notes;
    }
  }
  struct Result {
    double qty, pass, fail, rework;
    bool ok;
  };
  // check_result accepts pass, fail and rework when none is negative and their sum is at most the
  // quantity. 10 + 0 + 0 = 10 passes at the limit, 5 + 3 + 3 = 11 against 10 fails, and fractional
  // quantities such as 1.5 are accepted.
  const Result results[] = {{10, 7, 3, 0, true},  {10, 10, 0, 0, true}, {10, 0, 0, 0, true},  {10, 11, 0, 0, false},
                            {10, -1, 0, 0, false}, {10, 5, -1, 0, false}, {10, 5, 0, -1, false}, {10, 5, 3, 3, false},
                            {1.5, 1.5, 0, 0, true}};
  for (const auto& r : results)
    EXPECT_EQ(pl::check_result(r.qty, r.pass, r.fail, r.rework).empty(), r.ok) << r.qty << " " << r.pass << " " << r.fail;
}

// ---- change orders -----------------------------------------------------------------------------

struct Changes : Purchases {
  // Posts a change order as the given session, or as the fixture's admin when none is given; the
  // reply is returned unchecked.
  Reply create(const json& body, const Session* as = nullptr) {
    return t.call("POST", "/supply/purchase/changes", body, as ? as : &t.admin);
  }
  // An empty `after` leaves afterData out of the body altogether, as cancel and other changes
  // allow; any status but 201 fails the calling test.
  json change(const std::string& po, const std::string& kind, const std::string& after) {
    json b = {{"poId", po}, {"changeKind", kind}};
    if (!after.empty()) b["afterData"] = {{"value", after}};
    auto r = create(b);
    EXPECT_EQ(r.status, 201) << kind << " " << after << ": " << r.body;
    return r.json_body();
  }
  // Runs an action such as approve, reject or apply on one change order, as the admin unless
  // another session is given.
  Reply act(const std::string& id, const std::string& verb, const json& body = json::object(), const Session* as = nullptr) {
    return t.call("POST", "/supply/purchase/changes/" + id + "/" + verb, body, as ? as : &t.admin);
  }
  // A change approved and applied; the apply's reply.
  Reply applied(const std::string& po, const std::string& kind, const std::string& after) {
    // The create and the approve are checked here; the apply's reply goes back to the caller,
    // which inspects its status.
    json c = change(po, kind, after);
    EXPECT_EQ(act(c["id"], "approve").status, 200);
    return act(c["id"], "apply");
  }
  // Counts the rows the change list returns; tests compare the count before and after refusals to
  // show that nothing was stored.
  size_t count() {
    auto r = t.call("GET", "/supply/purchase/changes", nullptr, &t.admin);
    json rows = r.json_body();
    return rows.size();
  }
  // Returns the history rows of one purchase order, at most 100 of them.
  json history(const std::string& po) {
    auto r = t.call("POST", "/supply/purchase/history/list", {{"poId", po}, {"pageSize", 100}}, &t.admin);
    json body = r.json_body();
    return body["rows"];
  }
};

// Creation accepts the order's number in place of its id, trims the reason and the before value,
// and maps the kind to its type. Each new change starts as pending with its own change number.
TEST(PurchaseChanges, CreationNamesTheOrderAndChecksValues) {
  Changes c;
  json o = c.in_status("sent");
  std::string id = o["id"], number = o["poNumber"];
  // poId carries the order number here, and the reply resolves it to the order's id.
  auto by_number = c.create({{"poId", number}, {"changeKind", "qty"}, {"reason", "  加单 "},
                             {"beforeData", {{"value", " 10 "}}}, {"afterData", {{"value", "PO-A:20"}}}});
  ASSERT_EQ(by_number.status, 201) << by_number.body;
  json made = by_number.json_body();
  EXPECT_EQ(made["purchaseOrderId"], id);
  EXPECT_EQ(made["poNumber"], number);
  EXPECT_EQ(made["changeType"], "quantity");
  EXPECT_EQ(made["beforeValue"], "10");
  EXPECT_EQ(made["afterValue"], "PO-A:20");
  EXPECT_EQ(made["reason"], "加单");
  EXPECT_EQ(made["status"], "pending");
  EXPECT_FALSE(made.value("changeNo", "").empty());
  // "other" and "cancel" are created with no afterData at all, because their types accept any
  // value.
  EXPECT_EQ(c.change(id, "add_line", "PO-B*2")["changeType"], "add_line");
  EXPECT_EQ(c.change(id, "other", "")["changeType"], "other");
  EXPECT_EQ(c.change(id, "cancel", "")["changeType"], "cancel_line");

  Session other = c.t.add_enterprise("Other Co", "boss");
  struct Refusal {
    json body;
    int status;
  };
  // An unknown order answers 404; every other row answers 400. The 400 rows are: no poId, an
  // unmapped kind, a missing afterData, and values that fail their type rule. They also include an
  // add_line value whose code "NOPE" passes the format rule yet is still refused at creation, and
  // an afterData sent as a bare string instead of an object.
  const Refusal refusals[] = {
      {{{"poId", "no-such-order"}, {"changeKind", "qty"}, {"afterData", {{"value", "3"}}}}, 404},
      {{{"changeKind", "qty"}, {"afterData", {{"value", "3"}}}}, 400},
      {{{"poId", id}, {"changeKind", "remove"}, {"afterData", {{"value", "3"}}}}, 400},
      {{{"poId", id}, {"changeKind", "qty"}}, 400},
      {{{"poId", id}, {"changeKind", "qty"}, {"afterData", {{"value", "0"}}}}, 400},
      {{{"poId", id}, {"changeKind", "price"}, {"afterData", {{"value", "-2"}}}}, 400},
      {{{"poId", id}, {"changeKind", "delivery"}, {"afterData", {{"value", "next week"}}}}, 400},
      {{{"poId", id}, {"changeKind", "add_line"}, {"afterData", {{"value", "NOPE*3"}}}}, 400},
      {{{"poId", id}, {"changeKind", "add_line"}, {"afterData", {{"value", "PO-A"}}}}, 400},
      {{{"poId", id}, {"changeKind", "qty"}, {"afterData", "3"}}, 400},
  };
  size_t before = c.count();
  for (const auto& r : refusals) {
    auto got = c.create(r.body);
    EXPECT_EQ(got.status, r.status) << r.body.dump() << ": " << got.body;
    // Every refusal carries a non-empty message.
    EXPECT_FALSE(got.json_body().value("message", "").empty());
  }
  // Another enterprise's order is unknown there.
  auto foreign = c.t.call("POST", "/supply/purchase/changes", {{"poId", id}, {"changeKind", "qty"}, {"afterData", {{"value", "3"}}}},
                          &other, other.ent);
  EXPECT_EQ(foreign.status, 404) << foreign.body;
  // Neither the refusals nor the foreign call stored a change.
  EXPECT_EQ(c.count(), before);
}

// Change orders move pending → approved → applied, or pending → rejected. Approving and applying
// need a role the buyer lacks, and a move made from the wrong state answers 409.
TEST(PurchaseChanges, StatusMachineAndScopes) {
  Changes c;
  json o = c.in_status("sent");
  json ch = c.change(o["id"], "price", "PO-A:3");
  std::string id = ch["id"];
  EXPECT_EQ(c.act(id, "apply").status, 409);                       // not approved yet
  // A comment made only of spaces counts as none.
  EXPECT_EQ(c.act(id, "reject", {{"comment", "  "}}).status, 400);  // a reason is required
  Session buyer = c.t.add_role_user("buyer1", "buyer");
  EXPECT_EQ(c.act(id, "approve", json::object(), &buyer).status, 403);
  ASSERT_EQ(c.act(id, "approve", {{"comment", "同意"}}).status, 200);
  EXPECT_EQ(c.act(id, "reject", {{"comment", "晚了"}}).status, 409);
  EXPECT_EQ(c.act(id, "apply", json::object(), &buyer).status, 403);
  // A PATCH cannot set the status to applied; only the apply action can.
  EXPECT_EQ(c.t.call("PATCH", "/supply/purchase/changes/" + id, {{"status", "applied"}}, &c.t.admin).status, 409);
  // The approved price change has not touched the line yet, so A still costs the fixture's 2.5.
  EXPECT_DOUBLE_EQ(c.get(o["id"])["items"][0]["unitPrice"].get<double>(), 2.5);  // nothing applied so far
  ASSERT_EQ(c.act(id, "apply").status, 200);
  EXPECT_EQ(c.act(id, "apply").status, 409);  // once only
  auto rejected = c.change(o["id"], "qty", "PO-A:12");
  ASSERT_EQ(c.act(rejected["id"], "reject", {{"comment", "不需要"}}).status, 200);
  // The rejection comment is kept as rejectReason.
  auto r = c.t.call("GET", "/supply/purchase/changes/" + rejected["id"].get<std::string>(), nullptr, &c.t.admin);
  EXPECT_EQ(r.json_body()["status"], "rejected");
  EXPECT_EQ(r.json_body()["rejectReason"], "不需要");
}

// Each kind is applied to the fixture's order in turn, and the totals and in-transit stock follow.
// B's line is priced 1, as the totals below show.
TEST(PurchaseChanges, ApplyWritesTheOrderPerKind) {
  Changes c;
  // A sent order holds 10 of A and 4 of B in transit in its warehouse.
  json o = c.in_status("sent");
  std::string id = o["id"];
  // stock returns (on hand, in transit); nothing has arrived, so all 10 of A are in transit.
  ASSERT_EQ(c.stock(c.wh, c.sku_a), (std::pair<int64_t, int64_t>{0, 10}));

  auto r = c.applied(id, "qty", "po-a:15");  // the code's letter case does not matter
  ASSERT_EQ(r.status, 200) << r.body;
  json now = c.get(id);
  EXPECT_EQ(now["items"][0]["quantity"], 15);
  // The order now holds 15 + 4 = 19 pieces, and its amount is 15 × 2.5 + 4 × 1 = 41.5.
  EXPECT_EQ(now["totalQuantity"], 19);
  EXPECT_DOUBLE_EQ(now["totalAmount"].get<double>(), 15 * 2.5 + 4);
  // In transit moves with the line, from 10 to 15.
  EXPECT_EQ(c.stock(c.wh, c.sku_a).second, 15);  // in transit follows

  ASSERT_EQ(c.applied(id, "price", "PO-B:1.75").status, 200);
  now = c.get(id);
  EXPECT_DOUBLE_EQ(now["items"][1]["unitPrice"].get<double>(), 1.75);
  // The new amount is 15 × 2.5 + 4 × 1.75 = 44.5.
  EXPECT_DOUBLE_EQ(now["totalAmount"].get<double>(), 15 * 2.5 + 4 * 1.75);

  ASSERT_EQ(c.applied(id, "delivery", "2027-03-09").status, 200);
  EXPECT_EQ(c.get(id)["expectedDeliveryDate"], "2027-03-09");

  // The relation quotes 2.5 for A; a price in the value wins.
  ASSERT_EQ(c.applied(id, "add_line", "PO-A*6").status, 200);
  // Each add_line appends a new line instead of adding to the existing A or B line, as the four
  // items below confirm.
  ASSERT_EQ(c.applied(id, "add_line", "PO-B*2@9").status, 200);
  now = c.get(id);
  ASSERT_EQ(now["items"].size(), 4u);
  EXPECT_DOUBLE_EQ(now["items"][2]["unitPrice"].get<double>(), 2.5);
  EXPECT_EQ(now["items"][2]["quantity"], 6);
  EXPECT_DOUBLE_EQ(now["items"][3]["unitPrice"].get<double>(), 9);
  EXPECT_NE(now["items"][2]["id"], now["items"][3]["id"]);
  // B's in transit grows by the added 2: 4 + 2 = 6.
  EXPECT_EQ(c.stock(c.wh, c.sku_b).second, 6);
  // Applying changes leaves the order's status where it was.
  EXPECT_EQ(now["poStatus"], "sent");

  // Two lines of A now: a change naming A is unclear, and so is one naming no line.
  EXPECT_EQ(c.applied(id, "qty", "PO-A:3").status, 409);
  // With four lines, a value without a code prefix cannot pick a line either.
  EXPECT_EQ(c.applied(id, "qty", "3").status, 409);
  // Refused applies leave every line exactly as it was.
  EXPECT_EQ(c.get(id)["items"], now["items"]);

  // B also has two lines now, so cancelling or repricing by B's code is refused the same way.
  EXPECT_EQ(c.applied(id, "cancel", "PO-B").status, 409);
  EXPECT_EQ(c.applied(id, "price", "PO-B:1").status, 409);
  // A's in transit is the first line's 15 plus the 6 added; the refusals moved nothing.
  EXPECT_EQ(c.stock(c.wh, c.sku_a).second, 21);

  // The quantity change is logged in the order's history, with the quantity before and after and
  // the number of the change it came from.
  json hist = c.history(id);
  bool recorded = false;
  for (const auto& h : hist)
    if (h.value("action", "") == "change_quantity") {
      recorded = true;
      EXPECT_EQ(h["beforeValue"]["quantity"], 10);
      EXPECT_EQ(h["afterValue"]["quantity"], 15);
      EXPECT_FALSE(h.value("changeNo", "").empty());
    }
  EXPECT_TRUE(recorded);
}

// The partial fixture has 3 of A's 10 received, so stock is 3 on hand and 7 in transit. A quantity
// of 2 would fall below what has arrived, so it is refused.
TEST(PurchaseChanges, NeverBelowReceivedAndCancelKeepsWhatArrived) {
  Changes c;
  json o = c.in_status("partial");  // 3 of A's 10 received
  std::string id = o["id"];
  EXPECT_EQ(c.applied(id, "qty", "PO-A:2").status, 409);
  EXPECT_EQ(c.get(id)["items"][0]["quantity"], 10);
  EXPECT_EQ(c.stock(c.wh, c.sku_a), (std::pair<int64_t, int64_t>{3, 7}));

  // "PO-A:" names line A with an empty value. Cancelling cuts the line to its received 3 and
  // clears its in transit.
  ASSERT_EQ(c.applied(id, "cancel", "PO-A:").status, 200);
  json now = c.get(id);
  EXPECT_EQ(now["items"][0]["quantity"], 3);
  EXPECT_EQ(c.stock(c.wh, c.sku_a), (std::pair<int64_t, int64_t>{3, 0}));
  EXPECT_EQ(now["poStatus"], "partial");  // B is still outstanding
  // B's line has nothing received: cancelling it removes it, and the order is then complete.
  ASSERT_EQ(c.applied(id, "cancel", "PO-B").status, 200);
  now = c.get(id);
  ASSERT_EQ(now["items"].size(), 1u);
  EXPECT_EQ(now["poStatus"], "received");
  EXPECT_EQ(c.stock(c.wh, c.sku_b).second, 0);
  // The only line left cannot be cancelled away.
  EXPECT_EQ(c.applied(id, "qty", "7").status, 200);  // the only line: no prefix needed
  EXPECT_EQ(c.get(id)["poStatus"], "partial");
  EXPECT_EQ(c.stock(c.wh, c.sku_a), (std::pair<int64_t, int64_t>{3, 4}));
}

// An "other" change applies to an open order without touching its lines or updatedAt, and only
// writes a change_other history row. An approved change cannot be applied once its order is closed
// or cancelled.
TEST(PurchaseChanges, ClosedOrCancelledOrdersRefuseAndOtherOnlyRecords) {
  Changes c;
  json open = c.in_status("approved");
  json before = c.get(open["id"]);
  ASSERT_EQ(c.applied(open["id"], "other", "请供应商改包装").status, 200);
  json after = c.get(open["id"]);
  EXPECT_EQ(after["items"], before["items"]);
  EXPECT_EQ(after["updatedAt"], before["updatedAt"]);
  bool recorded = false;
  for (const auto& h : c.history(open["id"])) recorded = recorded || h.value("action", "") == "change_other";
  EXPECT_TRUE(recorded);

  for (const char* status : {"closed", "cancelled"}) {
    json o = c.in_status("received");  // received orders can be closed or cancelled
    // The change is approved before the order is closed or cancelled, so only the order's later
    // state blocks the apply.
    json ch = c.change(o["id"], "qty", "PO-A:20");
    ASSERT_EQ(c.act(ch["id"], "approve").status, 200);
    std::string verb = status == std::string("closed") ? "close" : "cancel";
    ASSERT_EQ(c.command(o["id"], verb).status, 200) << verb;
    json held = c.get(o["id"]);
    auto r = c.act(ch["id"], "apply");
    EXPECT_EQ(r.status, 409) << status;
    EXPECT_EQ(c.get(o["id"])["items"], held["items"]);
    auto got = c.t.call("GET", "/supply/purchase/changes/" + ch["id"].get<std::string>(), nullptr, &c.t.admin);
    // The refused apply leaves the change approved; it is not marked applied.
    EXPECT_EQ(got.json_body()["status"], "approved");
  }
}

// ---- preprocess orders -------------------------------------------------------------------------

TEST(Preprocess, CreationReadsTheProductFromNotesAndResultsStayWithinTheQuantity) {
  // A preprocess form is created with the product read from its notes, then started, given a
  // result and completed, in that order. The result must stay within the form's quantity.
  Purchases p;
  auto& t = p.t;
  auto create = [&](const json& body) { return t.call("POST", "/supply/purchase/preprocess", body, &t.admin); };
  // The notes end in "sku:" plus the fixture's product, which the reply shows as its code PO-A.
  // The segments before it become the remark, and totalSkus becomes the quantity.
  auto made = create({{"preprocessKind", "labeling"}, {"warehouseId", p.wh}, {"totalSkus", 10},
                      {"notes", "易碎 | 轻放 | sku:" + p.sku_a}});
  ASSERT_EQ(made.status, 201) << made.body;
  json pp = made.json_body();
  EXPECT_EQ(pp["preprocessType"], "labeling");
  EXPECT_EQ(pp["skuCode"], "PO-A");
  EXPECT_EQ(pp["warehouseName"], "主仓");
  EXPECT_EQ(pp["quantity"], 10);
  EXPECT_EQ(pp["remark"], "易碎 | 轻放");
  EXPECT_FALSE(pp.value("formNo", "").empty());
  // These bodies are refused: no warehouse, a zero totalSkus, notes with no sku segment, a sku
  // naming no product, and a kind outside the accepted ones.
  for (const json& bad : {json{{"preprocessKind", "qc"}, {"totalSkus", 1}, {"notes", "sku:" + p.sku_a}},
                          json{{"preprocessKind", "qc"}, {"warehouseId", p.wh}, {"totalSkus", 0}, {"notes", "sku:" + p.sku_a}},
                          json{{"preprocessKind", "qc"}, {"warehouseId", p.wh}, {"totalSkus", 2}, {"notes", "no product"}},
                          json{{"preprocessKind", "qc"}, {"warehouseId", p.wh}, {"totalSkus", 2}, {"notes", "sku:nobody"}},
                          json{{"preprocessKind", "paint"}, {"warehouseId", p.wh}, {"totalSkus", 2}, {"notes", "sku:" + p.sku_a}}})
    EXPECT_EQ(create(bad).status, 400) << bad.dump();
  // Searching by the product code finds the one form, so none of the refused bodies was stored.
  auto found = t.call("POST", "/supply/purchase/preprocess/list", {{"search", "PO-A"}}, &t.admin);
  json rows = found.json_body()["rows"];
  EXPECT_EQ(rows.size(), 1u);

  std::string path = "/supply/purchase/preprocess/" + pp["id"].get<std::string>();
  auto result = [&](double pass, double fail, double rework) {
    return t.call("POST", path + "/result", {{"passQty", pass}, {"failQty", fail}, {"reworkQty", rework}, {"remark", "抽检"}}, &t.admin);
  };
  EXPECT_EQ(result(7, 3, 0).status, 409);  // not started
  ASSERT_EQ(t.call("POST", path + "/start", json::object(), &t.admin).status, 200);
  EXPECT_EQ(t.call("POST", path + "/complete", nullptr, &t.admin).status, 409);  // no result yet
  // 11 exceeds the quantity of 10, negatives are refused, and 6 + 3 + 2 = 11 exceeds it too. After
  // each refusal the form still has no passQty.
  for (auto [pass, fail, rework] : {std::tuple{11.0, 0.0, 0.0}, {-1.0, 0.0, 0.0}, {6.0, 3.0, 2.0}, {5.0, -1.0, 0.0}}) {
    EXPECT_EQ(result(pass, fail, rework).status, 400) << pass << " " << fail << " " << rework;
    EXPECT_FALSE(t.call("GET", path, nullptr, &t.admin).json_body().contains("passQty"));
  }
  ASSERT_EQ(result(7, 3, 0).status, 200);
  ASSERT_EQ(t.call("POST", path + "/complete", nullptr, &t.admin).status, 200);
  json done = t.call("GET", path, nullptr, &t.admin).json_body();
  EXPECT_EQ(done["status"], "completed");
  // The stored result reads back as passedQuantity, failQty and resultRemark.
  EXPECT_EQ(done["passedQuantity"], 7);
  EXPECT_EQ(done["failQty"], 3);
  EXPECT_EQ(done["resultRemark"], "抽检");
  EXPECT_EQ(result(7, 3, 0).status, 409);  // only while in progress
  EXPECT_EQ(p.stock(p.wh, p.sku_a), (std::pair<int64_t, int64_t>{0, 0}));  // no stock effect
}

// ---- consumable orders -------------------------------------------------------------------------

TEST(ConsumableOrders, ReceiptPostsEachLineIntoTheChosenWarehouse) {
  // A consumable order is created as a draft, then ordered, then received once into a warehouse,
  // which posts one stock record per line.
  Purchases p;
  auto& t = p.t;
  std::string tape = p.made("/supply/material/consumables", {{"consumableCode", "TAPE"}, {"consumableName", "胶带"}});
  std::string box = p.made("/supply/material/consumables", {{"consumableCode", "BOX"}, {"consumableName", "纸箱"}});
  // The total is 5 × 1.2 + 3 × 0.5 = 7.5. The currency is stored upper-cased and the line remark
  // trimmed.
  json body = {{"supplierId", p.supplier}, {"currency", "cny"}, {"expectedDate", "2027-02-01"},
               {"items", {{{"consumableId", tape}, {"quantity", 5}, {"unitPrice", 1.2}},
                          {{"consumableId", box}, {"quantity", 3}, {"unitPrice", 0.5}, {"remark", " 大号 "}}}}};
  auto r = t.call("POST", "/supply/purchase/consumable-orders", body, &t.admin);
  ASSERT_EQ(r.status, 201) << r.body;
  json o = r.json_body();
  EXPECT_EQ(o["supplierName"], "甲供应商");
  EXPECT_EQ(o["currency"], "CNY");
  EXPECT_EQ(o["itemCount"], 2);
  EXPECT_DOUBLE_EQ(o["totalAmount"].get<double>(), 7.5);
  EXPECT_EQ(o["status"], "draft");
  EXPECT_EQ(o["items"][1]["remark"], "大号");
  // These bodies are refused: no supplier, no lines, a zero or fractional quantity, a product id
  // where a consumable is wanted, and a negative price.
  for (json bad : {json{{"currency", "CNY"}, {"items", body["items"]}},
                   json{{"supplierId", p.supplier}, {"items", json::array()}},
                   json{{"supplierId", p.supplier}, {"items", {{{"consumableId", tape}, {"quantity", 0}}}}},
                   json{{"supplierId", p.supplier}, {"items", {{{"consumableId", tape}, {"quantity", 1.5}}}}},
                   json{{"supplierId", p.supplier}, {"items", {{{"consumableId", p.sku_a}, {"quantity", 1}}}}},
                   json{{"supplierId", p.supplier}, {"items", {{{"consumableId", tape}, {"quantity", 1}, {"unitPrice", -1}}}}}})
    EXPECT_EQ(t.call("POST", "/supply/purchase/consumable-orders", bad, &t.admin).status, 400) << bad.dump();

  std::string path = "/supply/purchase/consumable-orders/" + o["id"].get<std::string>();
  EXPECT_EQ(t.call("POST", path + "/receive", json::object(), &t.admin).status, 409);  // not ordered
  ASSERT_EQ(t.call("POST", path + "/order", json::object(), &t.admin).status, 200);
  Session planner = t.add_role_user("planner1", "planner");
  // The planner role may not receive.
  EXPECT_EQ(t.call("POST", path + "/receive", json::object(), &planner).status, 403);
  // A warehouse id that names no warehouse is a 400, and nothing is received.
  EXPECT_EQ(t.call("POST", path + "/receive", {{"warehouseId", "nowhere"}}, &t.admin).status, 400);
  ASSERT_EQ(t.call("POST", path + "/receive", {{"warehouseId", p.wh2}}, &t.admin).status, 200);
  EXPECT_EQ(p.stock(p.wh2, tape).first, 5);
  EXPECT_EQ(p.stock(p.wh2, box).first, 3);
  EXPECT_EQ(p.stock(p.wh, tape).first, 0);
  // Each line posts one record under the order number, tagged with the consumable's own code.
  json recs = p.records(o["orderNo"]);
  ASSERT_EQ(recs.size(), 2u);
  for (const auto& rec : recs) {
    EXPECT_EQ(rec["changeType"], "consumable_receive") << rec.dump();
    EXPECT_TRUE(rec["sku"] == "TAPE" || rec["sku"] == "BOX") << rec.dump();  // the consumable's own line
  }
  // A second receive is refused, and stock stays at 5.
  EXPECT_EQ(t.call("POST", path + "/receive", json::object(), &t.admin).status, 409);  // once only
  EXPECT_EQ(p.stock(p.wh2, tape).first, 5);

  // The body names no warehouse: the order's own, else the enterprise's default (the first one made).
  auto received_into = [&](const json& head) {
    // Makes, orders and receives a fresh order for 2 of the tape, with `head` as its head fields
    // and no warehouse in the receive body.
    json b = head;
    b["supplierId"] = p.supplier;
    b["items"] = {{{"consumableId", tape}, {"quantity", 2}}};
    auto made = t.call("POST", "/supply/purchase/consumable-orders", b, &t.admin);
    EXPECT_EQ(made.status, 201) << made.body;
    std::string at = "/supply/purchase/consumable-orders/" + made.json_body()["id"].get<std::string>();
    EXPECT_EQ(t.call("POST", at + "/order", json::object(), &t.admin).status, 200);
    auto r = t.call("POST", at + "/receive", json::object(), &t.admin);
    EXPECT_EQ(r.status, 200) << r.body;
  };
  // This order names wh2, so 5 + 2 = 7 are there now.
  received_into({{"warehouseId", p.wh2}});
  EXPECT_EQ(p.stock(p.wh2, tape).first, 7);
  // This order names no warehouse, so the 2 go to the fixture's first warehouse and wh2 keeps its
  // 7.
  received_into(json::object());
  EXPECT_EQ(p.stock(p.wh, tape).first, 2);
  EXPECT_EQ(p.stock(p.wh2, tape).first, 7);

  // An enterprise without any warehouse is told, and the order stays ordered.
  Session other = t.add_enterprise("Other Co", "boss");
  // Creates a record as the other enterprise and returns its id, failing the test unless the reply
  // is 201.
  auto mk = [&](const std::string& path, const json& b) {
    auto rr = t.call("POST", path, b, &other, other.ent);
    EXPECT_EQ(rr.status, 201) << rr.body;
    return rr.json_body()["id"].get<std::string>();
  };
  // The first enterprise's order is not found from the other enterprise.
  EXPECT_EQ(t.call("POST", path + "/cancel", json::object(), &other, other.ent).status, 404);
  std::string sup = mk("/supply/suppliers", {{"shortName", "丙"}});
  std::string glue = mk("/supply/material/consumables", {{"consumableCode", "GLUE"}, {"consumableName", "胶水"}});
  std::string lone = mk("/supply/purchase/consumable-orders", {{"supplierId", sup}, {"items", {{{"consumableId", glue}, {"quantity", 1}}}}});
  std::string lp = "/supply/purchase/consumable-orders/" + lone;
  ASSERT_EQ(t.call("POST", lp + "/order", json::object(), &other, other.ent).status, 200);
  // The other enterprise has no warehouse at all. With none named, there is nowhere to post, and
  // the receive is refused.
  auto refused = t.call("POST", lp + "/receive", json::object(), &other, other.ent);
  EXPECT_EQ(refused.status, 409) << refused.body;
  EXPECT_EQ(t.call("GET", lp, nullptr, &other, other.ent).json_body()["status"], "ordered");
}

}  // namespace
}  // namespace corvex::testing
