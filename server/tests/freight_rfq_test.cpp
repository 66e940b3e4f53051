// Freight quotations through the real dispatcher: the batch status table, boxes, items and
// quotes as requests send them, a batch from shipments to an accepted quote with every refusal
// leaving things as they were, the supplier register's token and hashed password, the supplier
// portal with its guessing limit, and the suppliers' freight channels.
#include <gtest/gtest.h>

#include <set>

#include "auth/crypto.hpp"
#include "resources/engine.hpp"
#include "store/db.hpp"
#include "resources/freight_rfq_rules.hpp"
#include "test_support.hpp"

namespace corvex::testing {
namespace {

namespace rfq = resources::rfq;
using rfq::BatchStep;
const std::string kBase = "/supply/ship/shipv2";

TEST(RfqRules, BatchStepsByStatus) {
  // Rows: status 1..4; columns: broadcast, revoke, quote, accept, close, delete, materialise.
  // 0 = refused, otherwise the status the step leads to.
  const std::vector<BatchStep> steps = {BatchStep::kBroadcast, BatchStep::kRevoke, BatchStep::kQuote, BatchStep::kAccept,
                                        BatchStep::kClose,     BatchStep::kDelete, BatchStep::kMaterialise};
  // Row 1 reads: in progress, broadcast, revoke and delete are allowed and keep status 1, a quote
  // leads to 2, accept to 3 and close to 4, while materialise is refused.
  const int table[4][7] = {
      {1, 1, 2, 3, 4, 1, 0},  // 1 in progress
      {2, 2, 2, 3, 4, 2, 0},  // 2 quoted
      {0, 0, 0, 0, 0, 0, 3},  // 3 confirmed: only a purchase quote may be made from it
      {0, 0, 0, 0, 0, 4, 0},  // 4 closed: only deleted
  };
  for (int st = 1; st <= 4; ++st)
    for (size_t c = 0; c < steps.size(); ++c) {
      auto got = rfq::batch_after(st, steps[c]);
      int want = table[st - 1][c];
      // A refused step yields an empty optional, so value_or(0) lines it up with the table's zeros
      // and has_value is checked on its own.
      EXPECT_EQ(got.value_or(0), want) << "status " << st << " step " << c;
      EXPECT_EQ(got.has_value(), want != 0) << "status " << st << " step " << c;
    }
  // Statuses outside 1 to 4 refuse every step.
  for (int bad : {0, 5, -1})
    for (auto step : steps) EXPECT_FALSE(rfq::batch_after(bad, step)) << bad;

  // A shipment at status 0 may be edited, batched and deleted; at 1 only edited; at 2 none of
  // these.
  struct Row {
    int status;
    bool editable, batchable, deletable;
  } rows[] = {{0, true, true, true}, {1, true, false, false}, {2, false, false, false}};
  for (const auto& r : rows) {
    EXPECT_EQ(rfq::shipment_editable(r.status), r.editable) << r.status;
    EXPECT_EQ(rfq::shipment_batchable(r.status), r.batchable) << r.status;
    EXPECT_EQ(rfq::shipment_deletable(r.status), r.deletable) << r.status;
  }
}

TEST(RfqRules, BoxesItemsAndQuotesAsSent) {
  struct Case {
    json in;
    int64_t total;  // -1: refused
  };
  // Totals sum qty, a missing qty counting as 1: 3 + 1 = 4; null and an empty array give 0.
  // Refused: a qty that is zero, fractional or text, a negative length, a weight that is not a
  // number, an element that is not an object, and an object in place of an array.
  const Case boxes[] = {
      {json::array({{{"boxNo", "B1"}, {"length", 40}, {"weight", 5.5}, {"qty", 3}}, {{"boxNo", "B2"}}}), 4},  // qty defaults to 1
      {nullptr, 0},
      {json::array(), 0},
      {json::array({{{"qty", 0}}}), -1},
      {json::array({{{"qty", 1.5}}}), -1},
      {json::array({{{"qty", "2"}}}), -1},
      {json::array({{{"length", -1}}}), -1},
      {json::array({{{"weight", "heavy"}}}), -1},
      {json::array({42}), -1},
      {json{{"qty", 1}}, -1},
  };
  for (const auto& c : boxes) {
    auto r = rfq::checked_boxes(c.in);
    if (c.total < 0) {
      EXPECT_TRUE(std::holds_alternative<std::string>(r)) << c.in.dump();
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<rfq::Counted>(r)) << c.in.dump() << std::get<std::string>(r);
    EXPECT_EQ(std::get<rfq::Counted>(r).total, c.total) << c.in.dump();
  }
  // A box is normalised: boxNo trimmed, width made a double, qty 1 filled in, and the unknown key
  // extra dropped.
  auto kept = std::get<rfq::Counted>(rfq::checked_boxes(json::array({{{"boxNo", " B1 "}, {"width", 3}, {"extra", "x"}}})));
  EXPECT_EQ(kept.rows, json::array({{{"boxNo", "B1"}, {"width", 3.0}, {"qty", 1}}}));

  // Items need a non-blank sku or a name; quantities sum with a missing one adding 0, so 5 + 2 + 0
  // = 7. A negative or fractional quantity, or a sku that is not text, is refused.
  const Case items[] = {
      {json::array({{{"sku", "A"}, {"quantity", 5}}, {{"name", "杯子"}, {"quantity", 2}}, {{"sku", "C"}}}), 7},
      {json::array({{{"quantity", 5}}}), -1},            // neither SKU nor name
      {json::array({{{"sku", "  "}, {"quantity", 1}}}), -1},
      {json::array({{{"sku", "A"}, {"quantity", -1}}}), -1},
      {json::array({{{"sku", "A"}, {"quantity", 0.5}}}), -1},
      {json::array({{{"sku", 7}}}), -1},
  };
  for (const auto& c : items) {
    auto r = rfq::checked_items(c.in);
    if (c.total < 0) {
      EXPECT_TRUE(std::holds_alternative<std::string>(r)) << c.in.dump();
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<rfq::Counted>(r)) << c.in.dump();
    EXPECT_EQ(std::get<rfq::Counted>(r).total, c.total);
  }

  // A quote: one object (or an array of one) with at least one fee, every fee a number ≥ 0.
  auto only_total = rfq::checked_quote(json::array({{{"totalFee", 120}}}));
  ASSERT_TRUE(std::holds_alternative<json>(only_total));
  // The single element is unwrapped and the fee turned into a double.
  EXPECT_EQ(std::get<json>(only_total), (json{{"totalFee", 120.0}}));
  // Refused: an empty object, one with only a remark, a negative fee, a price sent as text, two
  // quotes at once, an empty array and a bare string.
  for (const json& bad : {json::object(), json{{"remark", "只有备注"}}, json{{"totalFee", -1}}, json{{"unitPrice", "3"}},
                          json::array({{{"totalFee", 1}}, {{"totalFee", 2}}}), json::array(), json("100")})
    EXPECT_TRUE(std::holds_alternative<std::string>(rfq::checked_quote(bad))) << bad.dump();
}

// Holds a TestApp and a clerk session; its helpers act as admin unless another session is given
// and check the status each call must give.
struct Rfq {
  TestApp t;
  Session clerk;

  // extra is the declaration hook handed to TestApp. The clerk is created through /admin/users
  // with the supply product and the clerk role, then logged in, so tests can set a writer without
  // approve rights against the admin.
  explicit Rfq(std::function<void(App&)> extra = {}) : t(std::move(extra)) {
    EXPECT_EQ(t.call("POST", "/admin/users",
                     {{"username", "clerk1"}, {"password", TestApp::kPassword}, {"displayName", "clerk1"},
                      {"email", "clerk1@example.com"}, {"products", {"supply"}}, {"role", "clerk"}},
                     &t.admin)
                  .status,
              201);
    clerk = t.login(TestApp::kCompany, "clerk1", TestApp::kPassword);
  }
  Reply call(const std::string& method, const std::string& path, const json& body = json::object(), const Session* as = nullptr) {
    return t.call(method, path, body, as ? as : &t.admin);
  }
  // POSTs under kBase, expects 201 and returns the new id, or an empty string when the reply has
  // none.
  std::string made(const std::string& path, const json& body) {
    auto r = call("POST", kBase + path, body);
    EXPECT_EQ(r.status, 201) << path << ": " << r.body;
    return r.json_body().value("id", "");
  }
  // One box line of qty boxes and one item of 10 units of SKU-1, so each shipment adds 10 SKU-1 to
  // any batch it joins.
  std::string shipment(double weight, int boxes = 1) {
    return made("/shipment", {{"name", "货件"}, {"weight", weight}, {"boxes", {{{"boxNo", "B"}, {"qty", boxes}}}},
                              {"items", {{{"sku", "SKU-1"}, {"quantity", 10}}}}});
  }
  json get(const std::string& path) {
    auto r = call("GET", kBase + path, nullptr);
    EXPECT_EQ(r.status, 200) << path << ": " << r.body;
    return r.json_body();
  }
  json batch(const std::string& id) { return get("/order/" + id); }
  int shipment_status(const std::string& id) { return get("/shipment/" + id).value("status", -1); }
  // Every refusal answers JSON with a message and leaves the batch as it was.
  void refused(const std::string& method, const std::string& path, const json& body, int status, const std::string& batch_id,
               const Session* as = nullptr) {
    // Comparing the whole batch document before and after catches any field a refused call
    // touched.
    json before = batch(batch_id);
    auto r = call(method, path, body, as);
    EXPECT_EQ(r.status, status) << method << " " << path << " " << body.dump() << ": " << r.body;
    EXPECT_FALSE(r.json_body().value("message", "").empty()) << r.body;
    EXPECT_EQ(batch(batch_id), before) << method << " " << path;
  }
};

TEST(RfqShipments, CountsNumbersAndGuards) {
  Rfq s;
  auto r = s.call("POST", kBase + "/shipment",
                  {{"name", " 一号 "},
                   {"weight", 12.5},
                   {"boxes", {{{"boxNo", "A"}, {"length", 50}, {"qty", 2}}, {{"boxNo", "B"}}}},
                   {"items", {{{"sku", "S1"}, {"quantity", 3}}, {{"name", "杯"}, {"quantity", 4}}}}});
  ASSERT_EQ(r.status, 201) << r.body;
  json sh = r.json_body();
  // boxNum sums box qty, 2 + 1 = 3; skuNum sums item quantities, 3 + 4 = 7; a new shipment starts
  // at status 0 with its name trimmed.
  EXPECT_EQ(sh["boxNum"], 3);
  EXPECT_EQ(sh["skuNum"], 7);
  EXPECT_EQ(sh["status"], 0);
  EXPECT_EQ(sh["name"], "一号");
  const std::string no = sh["shipmentNo"];
  // The generated shipmentNo starts with RS-.
  EXPECT_EQ(no.rfind("RS-", 0), 0u) << no;

  // Counts are the server's: a client's own figures are ignored, an edit recounts.
  auto edited = s.call("PATCH", kBase + "/shipment/" + sh["id"].get<std::string>(),
                       {{"boxNum", 99}, {"status", 2}, {"items", {{{"sku", "S1"}, {"quantity", 1}}}}});
  ASSERT_EQ(edited.status, 200) << edited.body;
  EXPECT_EQ(edited.json_body()["boxNum"], 3);
  EXPECT_EQ(edited.json_body()["skuNum"], 1);
  EXPECT_EQ(edited.json_body()["status"], 0);

  auto total = [&] { return s.call("POST", kBase + "/shipment/list", json::object()).json_body()["total"]; };
  // A zero box qty, an item with neither sku nor name, a negative or text weight, and a shipmentNo
  // already taken are each refused with a message.
  for (const json& bad : {json{{"boxes", {{{"qty", 0}}}}}, json{{"items", {{{"quantity", 2}}}}}, json{{"weight", -1}},
                          json{{"weight", "heavy"}}, json{{"shipmentNo", no}}}) {
    auto b = s.call("POST", kBase + "/shipment", bad);
    EXPECT_TRUE(b.status == 400 || b.status == 409) << bad.dump() << b.body;
    EXPECT_FALSE(b.json_body().value("message", "").empty());
  }
  // None of the refused creates was stored.
  EXPECT_EQ(total(), 1);
  // Search on number and name, filter on status.
  EXPECT_EQ(s.call("POST", kBase + "/shipment/list", {{"search", no}}).json_body()["total"], 1);
  EXPECT_EQ(s.call("POST", kBase + "/shipment/list", {{"status", 1}}).json_body()["total"], 0);
  EXPECT_EQ(s.call("POST", kBase + "/shipment/list", {{"status", 0}}).json_body()["total"], 1);
}

TEST(RfqBatches, FromShipmentsToAnAcceptedQuote) {
  Rfq s;
  std::string a = s.shipment(10.5, 2), b = s.shipment(4.25), spare = s.shipment(1);
  Session bob = s.t.add_enterprise("Beta 贸易", "bob");
  // bob's call names his enterprise explicitly in its last argument.
  std::string theirs = s.t.call("POST", kBase + "/shipment", {{"name", "他们的"}}, &bob, bob.ent).json_body()["id"];

  // Only waiting shipments of this enterprise join a batch.
  auto foreign = s.call("POST", kBase + "/order", {{"shipmentIds", {a, theirs}}});
  EXPECT_EQ(foreign.status, 400) << foreign.body;
  EXPECT_EQ(s.call("POST", kBase + "/order", {{"shipmentIds", json::array()}}).status, 400);
  EXPECT_EQ(s.shipment_status(a), 0);

  auto made = s.call("POST", kBase + "/order", {{"shipmentIds", {a, b}}});
  ASSERT_EQ(made.status, 201) << made.body;
  const std::string id = made.json_body()["id"];
  json batch = made.json_body();
  EXPECT_EQ(batch["status"], 1);
  // Batch weight is the sum of its shipments: 10.5 + 4.25 = 14.75; both shipments move to status
  // 1.
  EXPECT_DOUBLE_EQ(batch["weight"].get<double>(), 14.75);
  EXPECT_EQ(batch["shipmentCount"], 2);
  EXPECT_EQ(std::string(batch["orderNo"]).rfind("RFQ-", 0), 0u);
  EXPECT_EQ(s.shipment_status(a), 1);
  EXPECT_EQ(s.shipment_status(b), 1);
  // b already belongs to a batch, so the create fails as a whole and spare stays at 0.
  auto again = s.call("POST", kBase + "/order", {{"shipmentIds", {b, spare}}});
  EXPECT_EQ(again.status, 409) << again.body;
  EXPECT_EQ(s.shipment_status(spare), 0);
  // A shipment in a batch is not deleted; the whole delete refuses and keeps the others.
  auto del = s.call("POST", kBase + "/shipment/batch-delete", {{"ids", {spare, a}}});
  EXPECT_EQ(del.status, 409) << del.body;
  EXPECT_EQ(s.shipment_status(spare), 0);
  // Editing a shipment of the batch carries its weight into the batch.
  ASSERT_EQ(s.call("PATCH", kBase + "/shipment/" + b, {{"weight", 5.25}}).status, 200);
  EXPECT_DOUBLE_EQ(s.batch(id)["weight"].get<double>(), 15.75);

  // sup1 has a portal password, off is disabled below, and bob_sup belongs to bob's enterprise.
  std::string sup1 = s.made("/supplier", {{"name", "快运一"}, {"password", "portal-pass-1"}});
  std::string sup2 = s.made("/supplier", {{"name", "快运二"}});
  std::string off = s.made("/supplier", {{"name", "停用的"}});
  ASSERT_EQ(s.call("PATCH", kBase + "/supplier/" + off, {{"disabled", true}}).status, 200);
  std::string bob_sup = s.t.call("POST", kBase + "/supplier", {{"name", "别家"}}, &bob, bob.ent).json_body()["id"];

  const json quote = {{"supplierChannel", "美森"}, {"unitPrice", 8.5}, {"totalFee", 1200}};
  // Refusals before the broadcast: each changes nothing.
  s.refused("POST", kBase + "/submit-price", {{"orderId", id}, {"supplierId", sup1}, {"prices", quote}}, 409, id);
  // A disabled supplier in the list refuses the whole broadcast with 409; a foreign one or an
  // empty list is a 400, an unknown batch a 404.
  s.refused("POST", kBase + "/broadcast", {{"orderId", id}, {"supplierIds", {sup1, off}}}, 409, id);
  s.refused("POST", kBase + "/broadcast", {{"orderId", id}, {"supplierIds", {sup1, bob_sup}}}, 400, id);
  s.refused("POST", kBase + "/broadcast", {{"orderId", id}, {"supplierIds", json::array()}}, 400, id);
  EXPECT_EQ(s.call("POST", kBase + "/broadcast", {{"orderId", "000000000000000000000000"}, {"supplierIds", {sup1}}}).status, 404);

  auto cast = s.call("POST", kBase + "/broadcast", {{"orderId", id}, {"supplierIds", {sup1, sup2}}});
  ASSERT_EQ(cast.status, 200) << cast.body;
  EXPECT_EQ(cast.json_body()["supplierCount"], 2);
  // Broadcasting again to one already there adds nothing.
  ASSERT_EQ(s.call("POST", kBase + "/broadcast", {{"orderId", id}, {"supplierIds", {sup2}}}).status, 200);
  EXPECT_EQ(s.batch(id)["suppliers"].size(), 2u);
  // A supplier the batch went to is not deleted.
  s.refused("DELETE", kBase + "/supplier/" + sup2, nullptr, 409, id);

  // A negative fee is a 400; bob's supplier is unknown in this enterprise, 404.
  s.refused("POST", kBase + "/submit-price", {{"orderId", id}, {"supplierId", sup1}, {"prices", {{"totalFee", -5}}}}, 400, id);
  s.refused("POST", kBase + "/submit-price", {{"orderId", id}, {"supplierId", bob_sup}, {"prices", quote}}, 404, id);
  // The first quote moves the batch to 2 and its shipments to 2.
  ASSERT_EQ(s.call("POST", kBase + "/submit-price", {{"orderId", id}, {"supplierId", sup1}, {"prices", quote}}).status, 200);
  // A second quote of the same supplier replaces its first.
  ASSERT_EQ(s.call("POST", kBase + "/submit-price", {{"orderId", id}, {"supplierId", sup1}, {"prices", {{"totalFee", 1100}}}}).status, 200);
  ASSERT_EQ(s.call("POST", kBase + "/submit-price", {{"orderId", id}, {"supplierId", sup2}, {"prices", {{"totalFee", 1300}}}}).status, 200);
  batch = s.batch(id);
  EXPECT_EQ(batch["status"], 2);
  ASSERT_EQ(batch["quotations"].size(), 2u);
  EXPECT_EQ(s.shipment_status(a), 2);
  for (const auto& sup : batch["suppliers"]) EXPECT_EQ(sup["status"], 1) << sup.dump();
  std::string first, second;
  // Sorts the two quote ids by supplier for the confirm calls below.
  for (const auto& q : batch["quotations"]) (q["supplierId"] == sup1 ? first : second) = q["id"];
  // The first supplier's 1200 was replaced by its 1100.
  EXPECT_EQ(batch["quotations"][0].value("totalFee", 0.0) + batch["quotations"][1].value("totalFee", 0.0), 2400.0);

  // A quoted shipment is final.
  auto edit = s.call("PATCH", kBase + "/shipment/" + a, {{"name", "改名"}});
  // A shipment at status 2 is not editable.
  EXPECT_EQ(edit.status, 409) << edit.body;
  // Quotes are entered only through the calls above.
  EXPECT_EQ(s.call("POST", kBase + "/price", {{"orderId", id}, {"supplierId", sup1}, {"totalFee", 1}}).status, 405);

  // Accepting needs the approve scope; a clerk may write but not approve.
  s.refused("POST", kBase + "/price/" + first + "/confirm", json::object(), 403, id, &s.clerk);
  auto ok = s.call("POST", kBase + "/price/" + first + "/confirm", json::object());
  ASSERT_EQ(ok.status, 200) << ok.body;
  // Confirming takes the batch to 3.
  EXPECT_EQ(ok.json_body()["status"], 3);
  // One accepted quote per batch; a confirmed batch takes no quote, broadcast, revoke, close or delete.
  s.refused("POST", kBase + "/price/" + second + "/confirm", json::object(), 409, id);
  s.refused("POST", kBase + "/submit-price", {{"orderId", id}, {"supplierId", sup2}, {"prices", quote}}, 409, id);
  s.refused("POST", kBase + "/broadcast", {{"orderId", id}, {"supplierIds", {sup1}}}, 409, id);
  s.refused("POST", kBase + "/broadcast/revoke", {{"orderId", id}, {"supplierId", sup2}}, 409, id);
  s.refused("PATCH", kBase + "/order/" + id + "/status", {{"status", 4}}, 409, id);
  s.refused("DELETE", kBase + "/order/" + id, nullptr, 409, id);
  // After all the refusals exactly one quote carries confirm.
  int accepted = 0;
  const json after = s.batch(id);
  for (const auto& q : after["quotations"]) accepted += q["confirm"] == true;
  EXPECT_EQ(accepted, 1);

  // A purchase quote is made from the confirmed batch, with its weight and boxes.
  auto pq = s.call("POST", kBase + "/purchase-quote/save", {{"orderId", id}, {"remark", "首批"}});
  ASSERT_EQ(pq.status, 201) << pq.body;
  // The purchase quote copies the batch weight, 15.75, and its box count: a's 2 plus b's 1.
  EXPECT_DOUBLE_EQ(pq.json_body()["weight"].get<double>(), 15.75);
  EXPECT_EQ(pq.json_body()["boxNum"], 3);
  EXPECT_EQ(std::string(pq.json_body()["number"]).rfind("PQ-", 0), 0u);
  // Items are merged by SKU across the batch's shipments: 10 + 10 of SKU-1 give one row of 20,
  // carrying the accepted quote's id.
  json items = s.get("/purchase-quote/items?orderId=" + id);
  ASSERT_EQ(items.size(), 1u) << items.dump();
  EXPECT_EQ(items[0]["sku"], "SKU-1");
  EXPECT_EQ(items[0]["quantity"], 20);
  ASSERT_EQ(items[0]["confirmedPrices"].size(), 1u);
  EXPECT_EQ(items[0]["confirmedPrices"][0]["priceId"], first);
  EXPECT_EQ(s.call("POST", kBase + "/purchase-quote/list", {{"page", 1}, {"pageSize", 20}}).json_body()["total"], 1);

  // Counts cover this enterprise only: one confirmed batch, spare still waiting, and three
  // suppliers including the disabled one, none of bob's.
  json overview = s.get("/overview");
  EXPECT_EQ(overview["stats"]["confirmedOrders"], 1);
  EXPECT_EQ(overview["stats"]["pendingShipments"], 1);
  EXPECT_EQ(overview["stats"]["supplierCount"], 3);
  EXPECT_EQ(overview["recentOrders"][0]["id"], id);
}

TEST(RfqBatches, CloseRevokeDeleteAndPurchaseQuoteGuards) {
  Rfq s;
  std::string a = s.shipment(3), b = s.shipment(4);
  std::string sup = s.made("/supplier", {{"name", "快运"}});
  std::string one = s.made("/order", {{"shipmentIds", {a}}});
  std::string two = s.made("/order", {{"shipmentIds", {b}}});

  // A purchase quote only from a confirmed batch; an unknown batch answers 404.
  s.refused("POST", kBase + "/purchase-quote/save", {{"orderId", one}}, 409, one);
  EXPECT_EQ(s.call("POST", kBase + "/purchase-quote/save", {{"orderId", "000000000000000000000000"}}).status, 404);
  // Without an orderId the save is a 400.
  EXPECT_EQ(s.call("POST", kBase + "/purchase-quote/save", json::object()).status, 400);

  // Revoking the only quoting supplier takes its quote and opens the batch again.
  ASSERT_EQ(s.call("POST", kBase + "/broadcast", {{"orderId", one}, {"supplierIds", {sup}}}).status, 200);
  ASSERT_EQ(s.call("POST", kBase + "/submit-price", {{"orderId", one}, {"supplierId", sup}, {"prices", {{"totalFee", 9}}}}).status, 200);
  EXPECT_EQ(s.batch(one)["status"], 2);
  // Revoking the only quoting supplier removes its quote, returns the batch to 1 and shipment a
  // from 2 to 1.
  auto rv = s.call("POST", kBase + "/broadcast/revoke", {{"orderId", one}, {"supplierId", sup}});
  ASSERT_EQ(rv.status, 200) << rv.body;
  EXPECT_EQ(rv.json_body()["status"], 1);
  EXPECT_EQ(rv.json_body()["quotationCount"], 0);
  EXPECT_EQ(s.shipment_status(a), 1);
  // The supplier is no longer on the batch, so a second revoke is a 404.
  s.refused("POST", kBase + "/broadcast/revoke", {{"orderId", one}, {"supplierId", sup}}, 404, one);

  // Close: only to 4, only from 1 or 2; a closed batch takes nothing more.
  s.refused("PATCH", kBase + "/order/" + one + "/status", {{"status", 3}}, 400, one);
  // The status must be the number 4: 3, the text form of 4 and 9 are all 400s.
  s.refused("PATCH", kBase + "/order/" + one + "/status", {{"status", "4"}}, 400, one);
  s.refused("PATCH", kBase + "/order/" + one + "/status", {{"status", 9}}, 400, one);
  auto closed = s.call("PATCH", kBase + "/order/" + one + "/status", {{"status", 4}});
  ASSERT_EQ(closed.status, 200) << closed.body;
  EXPECT_EQ(closed.json_body()["status"], 4);
  // Row 4 of the table: a closed batch cannot be closed again.
  s.refused("PATCH", kBase + "/order/" + one + "/status", {{"status", 4}}, 409, one);
  s.refused("POST", kBase + "/broadcast", {{"orderId", one}, {"supplierIds", {sup}}}, 409, one);

  // Deleting a batch (closed or running) returns its shipments to waiting.
  ASSERT_EQ(s.call("DELETE", kBase + "/order/" + one, nullptr).status, 204);
  ASSERT_EQ(s.call("DELETE", kBase + "/order/" + two, nullptr).status, 204);
  for (const auto& id : {a, b}) {
    json sh = s.get("/shipment/" + id);
    EXPECT_EQ(sh["status"], 0);
    // orderId is removed, not left pointing at the deleted batch.
    EXPECT_FALSE(sh.contains("orderId"));
  }
  // Out of any batch, both shipments are deleted; the unknown id is counted as missing rather than
  // failing the call.
  auto del = s.call("POST", kBase + "/shipment/batch-delete", {{"ids", {a, b, "000000000000000000000000"}}});
  ASSERT_EQ(del.status, 200) << del.body;
  EXPECT_EQ(del.json_body()["deleted"], 2);
  EXPECT_EQ(del.json_body()["missing"], 1);
}

TEST(RfqSuppliers, TokenPasswordAndPortal) {
  Rfq s;
  auto r = s.call("POST", kBase + "/supplier", {{"name", "门户供应商"}, {"password", "portal-pass-1"}});
  ASSERT_EQ(r.status, 201) << r.body;
  const std::string id = r.json_body()["id"], token = r.json_body()["token"];
  // The token is 32 characters and differs between suppliers.
  EXPECT_EQ(token.size(), 32u);
  EXPECT_NE(token, s.call("POST", kBase + "/supplier", {{"name", "另一家"}}).json_body()["token"]);
  // The password is not echoed; hasPassword says one is set, and the loop checks that no stored
  // hash text shows in the detail or list replies.
  EXPECT_FALSE(r.json_body().contains("password"));
  EXPECT_EQ(r.json_body()["hasPassword"], true);
  for (const auto& path : {kBase + "/supplier/" + id, kBase + "/supplier"})
    EXPECT_EQ(s.call("GET", path, nullptr).body.find("pbkdf2"), std::string::npos) << path;
  // Loads the stored supplier through the engine, outside HTTP, to reach the password hash and
  // token the replies hide.
  auto stored = [&] {
    auto conn = s.t.app->db().acquire();
    return *s.t.app->engine().load(*conn, s.t.app->engine().def("rfq-supplier"), s.t.admin.ent, id);
  };
  // The stored value is a hash that verify_password accepts for the password that was sent.
  EXPECT_TRUE(crypto::verify_password("portal-pass-1", stored()["password"].get<std::string>()));
  // Empty, null or absent keep the password and the token; a token sent is ignored.
  for (const json& patch : {json{{"password", ""}}, json{{"password", nullptr}}, json{{"contact", "王"}}, json{{"token", "mine"}}}) {
    ASSERT_EQ(s.call("PATCH", kBase + "/supplier/" + id, patch).status, 200) << patch.dump();
    EXPECT_TRUE(crypto::verify_password("portal-pass-1", stored()["password"].get<std::string>())) << patch.dump();
    EXPECT_EQ(stored()["token"], token);
  }

  std::string sh = s.shipment(7);
  std::string batch = s.made("/order", {{"shipmentIds", {sh}}});
  std::string other = s.made("/order", {{"shipmentIds", {s.shipment(1)}}});
  ASSERT_EQ(s.call("POST", kBase + "/broadcast", {{"orderId", batch}, {"supplierIds", {id}}}).status, 200);

  // Portal calls carry no session; the token and password in the body are the credentials.
  auto portal = [&](const std::string& path, json body) {
    Reply out = s.t.call("POST", path, body, nullptr);
    return out;
  };
  const json creds = {{"token", token}, {"password", "portal-pass-1"}};
  auto list = portal("/rfq-portal/batches", creds);
  ASSERT_EQ(list.status, 200) << list.body;
  // other was never broadcast to this supplier, so it is neither listed nor quotable.
  ASSERT_EQ(list.json_body()["batches"].size(), 1u) << "only the batches broadcast to it";
  EXPECT_EQ(list.json_body()["batches"][0]["id"], batch);
  EXPECT_EQ(list.json_body()["batches"][0]["shipments"][0]["weight"], 7.0);

  json quote = creds;
  quote["prices"] = {{"totalFee", 880}, {"supplierChannel", "快船"}};
  EXPECT_EQ(portal("/rfq-portal/batches/" + other + "/quote", quote).status, 404);
  // A portal quote answers 201; the second replaces the first, leaving one quote of 860 and the
  // batch at 2.
  auto q = portal("/rfq-portal/batches/" + batch + "/quote", quote);
  ASSERT_EQ(q.status, 201) << q.body;
  quote["prices"] = {{"totalFee", 860}};
  ASSERT_EQ(portal("/rfq-portal/batches/" + batch + "/quote", quote).status, 201);
  json detail = s.batch(batch);
  ASSERT_EQ(detail["quotations"].size(), 1u) << "one quote per supplier";
  EXPECT_EQ(detail["quotations"][0]["totalFee"], 860.0);
  EXPECT_EQ(detail["status"], 2);
  EXPECT_EQ(portal("/rfq-portal/batches", creds).json_body()["batches"][0]["myQuote"]["totalFee"], 860.0);

  // A disabled supplier is refused; bad credentials say nothing about which part was wrong.
  ASSERT_EQ(s.call("PATCH", kBase + "/supplier/" + id, {{"disabled", true}}).status, 200);
  // Disabling refuses even the right credentials with 403, and the stored quote stays 860.
  EXPECT_EQ(portal("/rfq-portal/batches", creds).status, 403);
  quote["prices"] = {{"totalFee", 1}};
  EXPECT_EQ(portal("/rfq-portal/batches/" + batch + "/quote", quote).status, 403);
  EXPECT_EQ(s.batch(batch)["quotations"][0]["totalFee"], 860.0);
  ASSERT_EQ(s.call("PATCH", kBase + "/supplier/" + id, {{"disabled", false}}).status, 200);
  auto wrong = portal("/rfq-portal/batches", {{"token", token}, {"password", "nope"}});
  auto unknown = portal("/rfq-portal/batches", {{"token", "ffffffffffffffffffffffffffffffff"}, {"password", "nope"}});
  // A wrong password and an unknown token get the same 401 and message; a missing password is a
  // 400.
  EXPECT_EQ(wrong.status, 401);
  EXPECT_EQ(unknown.status, 401);
  EXPECT_EQ(wrong.json_body()["message"], unknown.json_body()["message"]);
  EXPECT_EQ(portal("/rfq-portal/batches", {{"token", token}}).status, 400);

  // Guessing is slowed down: after the free failures even the right password waits.
  int refused_at = 0;
  // Stops at the first 429 and records after how many wrong guesses it came; 15 tries must reach
  // one.
  for (int i = 0; i < 15 && !refused_at; ++i)
    if (portal("/rfq-portal/batches", {{"token", token}, {"password", "guess-" + std::to_string(i)}}).status == 429) refused_at = i + 1;
  EXPECT_GT(refused_at, 0) << "no 429 after 15 wrong passwords";
  // Right after, the correct password is also refused with 429 and a Retry-After header.
  auto waiting = portal("/rfq-portal/batches", creds);
  EXPECT_EQ(waiting.status, 429) << waiting.body;
  EXPECT_FALSE(waiting.header("Retry-After").empty());
}

// The logistics channels a supplier's channel names. Where the logistics master data is not
// registered in this build, a bare resource of the same name stands in for it.
void channels_if_missing(App& app) {
  // A trans-channel already registered is kept as it is.
  if (app.engine().find("trans-channel")) return;
  engine::ResourceDef d("trans-channel", "/supply/ship/channels", "物流渠道");
  d.scope_area("ship").field("channelName", engine::FieldType::kText, engine::kRequired);
  app.engine().add(std::move(d));
}

// Inserts a logistics channel for who's enterprise straight through the engine inside a write
// transaction, commits it, and returns the new id.
std::string stored_channel(TestApp& t, const Session& who, const std::string& name) {
  auto conn = t.app->db().acquire();
  store::WriteTx tx(t.app->db(), *conn);
  // The Scope carries the connection, enterprise, user and time t.now that insert writes with.
  engine::Scope scope{*conn, who.ent, who.user, t.now, {}};
  json doc = t.app->engine().insert(scope, t.app->engine().def("trans-channel"), {{"channelName", name}});
  tx.commit();
  return doc["id"];
}

TEST(RfqSupplierChannels, DeleteDisablesAndTheListFilters) {
  Rfq s(channels_if_missing);
  Session bob = s.t.add_enterprise("Beta 贸易", "bob");
  // Two channels in admin's enterprise, one in bob's.
  const std::string west = stored_channel(s.t, s.t.admin, "美西快船"), east = stored_channel(s.t, s.t.admin, "美东普船");
  const std::string theirs = stored_channel(s.t, bob, "别家渠道");
  std::string sup = s.made("/supplier", {{"name", "渠道商"}}), sup2 = s.made("/supplier", {{"name", "渠道商二"}});
  // With no name sent, the link takes the channel's name.
  auto ch_reply = s.call("POST", kBase + "/transchannel/supplier", {{"supplierId", sup}, {"channelId", west}});
  ASSERT_EQ(ch_reply.status, 201) << ch_reply.body;
  EXPECT_EQ(ch_reply.json_body()["name"], "美西快船") << "the channel's name when none is given";
  const std::string ch = ch_reply.json_body()["id"];
  s.made("/transchannel/supplier", {{"supplierId", sup}, {"channelId", east}, {"name", "美东普船"}});
  s.made("/transchannel/supplier", {{"supplierId", sup2}, {"channelId", west}, {"name", "美西快船"}});
  // Refused: no channelId, no supplierId, an unknown supplier, a channelId that is no stored
  // channel's id, and bob's channel.
  for (const json& bad : {json{{"channelId", west}}, json{{"supplierId", sup}}, json{{"supplierId", "000000000000000000000000"}, {"channelId", west}},
                          json{{"supplierId", sup}, {"channelId", "CH-1"}}, json{{"supplierId", sup}, {"channelId", theirs}}}) {
    auto r = s.call("POST", kBase + "/transchannel/supplier", bad);
    EXPECT_EQ(r.status, 400) << bad.dump() << r.body;
    EXPECT_FALSE(r.json_body().value("message", "").empty());
  }
  auto list = [&](json body) { return s.call("POST", kBase + "/transchannel/by-supplier/list", body).json_body(); };
  // Three links in all, two of them sup's, one of those with a name containing 美西.
  EXPECT_EQ(list({{"page", 1}, {"pageSize", 30}})["total"], 3);
  EXPECT_EQ(list({{"supplierId", sup}})["total"], 2);
  EXPECT_EQ(list({{"supplierId", sup}, {"name", "美西"}})["total"], 1);

  // Delete answers 200 and only sets disable; the row stays listed.
  auto del = s.call("DELETE", kBase + "/transchannel/supplier/" + ch, nullptr);
  ASSERT_EQ(del.status, 200) << del.body;
  json row = s.get("/transchannel/supplier/" + ch);
  EXPECT_EQ(row["disable"], true);
  EXPECT_EQ(list({{"supplierId", sup}})["total"], 2) << "the row stays";
  ASSERT_EQ(s.call("PATCH", kBase + "/transchannel/supplier/" + ch, {{"disable", false}}).status, 200);
  EXPECT_EQ(s.get("/transchannel/supplier/" + ch)["disable"], false);
  // A supplier or a logistics channel a supplier's channel names is not deleted.
  EXPECT_EQ(s.call("DELETE", kBase + "/supplier/" + sup, nullptr).status, 409);
  // A logistics channel named by a supplier's channel link refuses its delete with 409.
  auto used = s.call("DELETE", "/supply/ship/channels/" + east, nullptr);
  EXPECT_EQ(used.status, 409) << used.body;
}

}  // namespace
}  // namespace corvex::testing
