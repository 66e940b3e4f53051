// Purchase payments: the derived line and order payment states as a table, freight shares to the
// cent, then through the real dispatcher — requests, reviews, postings and cancellations with the
// states they leave, refusals that change nothing, freight allocation and posting, batch pay,
// finance documents, and who may do which, including colleagues an order is shared with.
#include <gtest/gtest.h>

#include <numeric>

#include "purchase_fixture.hpp"
#include "resources/purchase_orders.hpp"
#include "test_support.hpp"

namespace corvex::testing {
namespace {

namespace po = resources::purchase_orders;

// Each case runs apply_payments on a fresh two-line order (A priced 100, B priced 50, total 150).
// The case then checks the paystatus code of each line and the order's paymentStatus. As the table
// shows, a line is 0 with nothing paid, 2 when part is paid, 3 while a request waits even at
// amount 0, and 1 once paid to its price or marked. The order state compares the sum of lines with
// totalAmount, so 120 on A is over its line but still partial against 150.
TEST(PaymentRules, LineAndOrderStatesFollowThePayments) {
  // Two lines of 100 and 50; cases: payments per line → (paystatus A, paystatus B, order state).
  struct Case {
    // Keyed by line id; a line missing from the map has no payments. The bool is the flag that,
    // per the comment on the third case, means a request awaits review.
    std::map<std::string, po::LinePayments> pays;
    // Sets markedPaid on B, which the cases count as paid (paystatus 1) with no money. With A at
    // 100, the order reads paid although only 100 of 150 came in.
    bool mark_b;
    int a, b;
    std::string order;
  } cases[] = {
      {{}, false, 0, 0, "unpaid"},
      {{{"A", {40, false}}}, false, 2, 0, "partial"},
      {{{"A", {40, true}}}, false, 3, 0, "partial"},       // a request awaits review on A
      {{{"A", {0, true}}}, false, 3, 0, "unpaid"},
      {{{"A", {100, false}}}, false, 1, 0, "partial"},
      {{{"A", {100, false}}}, true, 1, 1, "paid"},          // B marked paid without money
      {{{"A", {100, false}}, {"B", {50, false}}}, false, 1, 1, "paid"},
      {{{"A", {100, false}}, {"B", {50.01, false}}}, false, 1, 1, "overpaid"},
      {{{"A", {120, false}}}, false, 1, 0, "partial"},     // over on one line, under in total
      {{{"A", {0.004, false}}}, false, 0, 0, "unpaid"},    // rounds to nothing
  };
  // The order is rebuilt for every case because apply_payments writes paystatus and paymentStatus
  // into it in place.
  for (const auto& c : cases) {
    json order = {{"totalAmount", 150.0},
                  {"items", {{{"id", "A"}, {"orderprice", 100.0}}, {{"id", "B"}, {"orderprice", 50.0}}}}};
    if (c.mark_b) order["items"][1]["markedPaid"] = true;
    po::apply_payments(order, c.pays);
    // The dumped order shows every derived field when a case fails.
    EXPECT_EQ(order["items"][0]["paystatus"], c.a) << order.dump();
    EXPECT_EQ(order["items"][1]["paystatus"], c.b) << order.dump();
    EXPECT_EQ(order["paymentStatus"], c.order) << order.dump();
  }
}

TEST(PaymentRules, FreightSharesAddUpToTheCent) {
  struct Case {
    double total;
    std::vector<double> weights;
    std::vector<double> shares;
  } cases[] = {
      {100, {1, 1, 1}, {33.34, 33.33, 33.33}},  // the rest on the largest weight, the first of equals
      {100, {1, 2}, {33.33, 66.67}},
      {0.01, {1, 1, 1}, {0.01, 0, 0}},
      {10, {0, 0}, {5, 5}},                       // nothing to weigh by: equal parts
      {99.99, {2.5, 0.5, 7}, {24.99, 4.99, 70.01}},
      {1e6, {1}, {1e6}},
  };
  for (const auto& c : cases) {
    auto shares = po::split_freight(c.total, c.weights);
    ASSERT_EQ(shares.size(), c.shares.size());
    // Compared within 1e-9 because the shares are doubles that should land on exact cents.
    for (size_t i = 0; i < shares.size(); ++i) EXPECT_NEAR(shares[i], c.shares[i], 1e-9) << c.total << " #" << i;
    long cents = 0;
    // Summing rounded cents as integers avoids floating error in the total check, e.g. 33.34 +
    // 33.33 + 33.33 gives 10000 cents for 100.
    for (double s : shares) cents += std::lround(s * 100);
    EXPECT_EQ(cents, std::lround(c.total * 100));
  }
}

// Adds a user with the buyer role to the Purchases fixture, plus helpers that act as admin unless
// a session is passed.
struct Payments : Purchases {
  Session buyer;
  Payments() {
    // The buyer is the non-admin session used to check which payment actions are refused.
    buyer = t.add_role_user("buyer1", "buyer");
  }
  // A null session falls back to the admin session, so only role checks pass a session.
  Reply post(const std::string& path, const json& body, const Session* as = nullptr) {
    return t.call("POST", path, body, as ? as : &t.admin);
  }
  // Reads one line's payment records as admin and fails the test on any status other than 200.
  json payments_of(const std::string& item) {
    auto r = t.call("GET", "/supply/purchase-orders/items/" + item + "/payments", nullptr, &t.admin);
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json_body();
  }
  json line(const json& order, size_t i) { return order["items"][i]; }
};

// One order walks through apply, review, posting, mark paid, overpayment and cancellation. Each
// step checks the line and order states it leaves behind.
TEST(PurchasePayments, RequestsReviewsAndPostingsDeriveTheStates) {
  Payments p;
  json o = p.in_status("sent");  // A: 10 × 2.5 = 25, B: 4 × 1 = 4
  std::string id = o["id"], a = o["items"][0]["id"], b = o["items"][1]["id"];
  const std::string base = "/supply/purchase-orders/payments/";

  // The buyer asks for cost and freight: two records awaiting review; the line shows it.
  auto r = p.post(base + "apply", {{"poItemId", a}, {"costAmount", 10}, {"shipAmount", 3}, {"remark", "首款"}}, &p.buyer);
  // One application with both a cost and a freight amount makes two separate records.
  ASSERT_EQ(r.status, 200) << r.body;
  json recs = p.payments_of(a);
  ASSERT_EQ(recs.size(), 2u);
  // auditStatus 2 is the awaiting-review state of a record.
  for (const auto& rec : recs) EXPECT_EQ(rec["auditStatus"], 2);
  json now = p.get(id);
  // The waiting request gives line A paystatus 3, yet the order stays unpaid because nothing has
  // been approved.
  EXPECT_EQ(now["items"][0]["paystatus"], 3);
  EXPECT_EQ(now["paymentStatus"], "unpaid");

  // The buyer may not review, post, mark paid, cancel or batch pay; nothing changes.
  std::string cost_id = recs[0]["projectKind"] == "cost" ? recs[0]["id"] : recs[1]["id"];
  std::string ship_id = recs[0]["projectKind"] == "ship" ? recs[0]["id"] : recs[1]["id"];
  // Every admin-only payment action, called as the buyer, must give 403. The actions are review,
  // posting, mark paid (confirm with status "1"), cancellation, batch pay and freight posting.
  std::vector<std::tuple<std::string, std::string, json>> refused = {
      {"POST", base + cost_id + "/approve", {{"decision", "approve"}}},
      {"POST", base + "confirm", {{"poItemId", a}, {"costAmount", 1}, {"status", "normal"}}},
      {"POST", base + "confirm", {{"poItemId", a}, {"status", "1"}}},
      {"DELETE", base + cost_id, nullptr},
      {"POST", base + "autopay", {{"poItemIds", {id}}}},
      {"POST", "/supply/purchase/auto-ship-pay", {{"lines", {{{"poItemId", a}, {"itemFee", 1}}}}}},
  };
  for (const auto& [method, path, body] : refused)
    EXPECT_EQ(p.t.call(method, path, body, &p.buyer).status, 403) << method << " " << path;
  // Comparing the full record list and the full order with the earlier snapshots proves the
  // refusals wrote nothing.
  EXPECT_EQ(p.payments_of(a), recs);
  EXPECT_EQ(p.get(id), now);

  // Approve the cost, reject the freight (its reason kept): partly paid.
  ASSERT_EQ(p.post(base + cost_id + "/approve", {{"decision", "approve"}}).status, 200);
  // A rejection keeps its remark as reviewRemark on the record.
  ASSERT_EQ(p.post(base + ship_id + "/approve", {{"decision", "reject"}, {"remark", "运费有误"}}).status, 200);
  // The cost record is already approved, so a second decision is 409; only awaiting records can be
  // reviewed.
  EXPECT_EQ(p.post(base + cost_id + "/approve", {{"decision", "reject"}}).status, 409);  // only from awaiting
  now = p.get(id);
  // Only the approved 10 of A's 25 counts: paystatus 2, totalpay 10. The rejected freight of 3
  // counts nowhere.
  EXPECT_EQ(now["items"][0]["paystatus"], 2);
  EXPECT_DOUBLE_EQ(now["items"][0]["totalpay"].get<double>(), 10.0);
  EXPECT_EQ(now["paymentStatus"], "partial");
  for (const auto& rec : p.payments_of(a))
    if (rec["id"] == ship_id) {
      EXPECT_EQ(rec["auditStatus"], 3);
      EXPECT_EQ(rec["reviewRemark"], "运费有误");
    }

  // Posting the rest of A pays it; marking B paid pays the order without money for B.
  ASSERT_EQ(p.post(base + "confirm", {{"poItemId", a}, {"costAmount", 15}, {"shipAmount", 0}, {"status", "normal"}}).status, 200);
  // A confirm with status "1" and no amount marks B paid without posting money.
  ASSERT_EQ(p.post(base + "confirm", {{"poItemId", b}, {"status", "1"}}).status, 200);
  now = p.get(id);
  // A now has 10 + 15 = 25, its full price, so its paystatus becomes 1.
  EXPECT_EQ(now["items"][0]["paystatus"], 1);
  EXPECT_EQ(now["items"][1]["paystatus"], 1);
  EXPECT_EQ(now["paymentStatus"], "paid");

  // More than the order: overpaid. Cancelling it goes back and leaves a history record.
  ASSERT_EQ(p.post(base + "confirm", {{"poItemId", b}, {"costAmount", 30}, {"status", "normal"}}).status, 200);
  // Posting 30 on B pushes the money received past the order total of 29 (25 + 4), so the order
  // reads overpaid.
  EXPECT_EQ(p.get(id)["paymentStatus"], "overpaid");
  std::string extra;
  for (const auto& rec : p.payments_of(b))
    if (rec["amount"] == 30.0) extra = rec["id"];
  ASSERT_FALSE(extra.empty());
  EXPECT_EQ(p.t.call("DELETE", base + extra, nullptr, &p.t.admin).status, 204);
  // Once cancelled, the record can no longer be addressed, so a second delete is 404.
  EXPECT_EQ(p.t.call("DELETE", base + extra, nullptr, &p.t.admin).status, 404);
  // B is still marked paid, so removing the extra 30 brings the order back to paid and not to
  // partial.
  EXPECT_EQ(p.get(id)["paymentStatus"], "paid");
  bool recorded = false;
  // The cancellation must leave a payment_cancel entry in B's line history.
  for (const auto& h : p.line_history(b)) recorded = recorded || h.value("action", "") == "payment_cancel";
  EXPECT_TRUE(recorded);

  // Applications awaiting review are listed for the enterprise.
  ASSERT_EQ(p.post(base + "apply", {{"poItemId", b}, {"costAmount", 1}}, &p.buyer).status, 200);
  // Only the new request is listed. Every earlier record has been reviewed, posted or cancelled,
  // so the list holds exactly one.
  auto apps = p.t.call("GET", base + "applications", nullptr, &p.t.admin);
  ASSERT_EQ(apps.status, 200);
  ASSERT_EQ(apps.json_body().size(), 1u);
  EXPECT_EQ(apps.json_body()[0]["poItemId"], b);
}

// Each bad application must be refused with a message and leave no record. It also leaves the
// order equal to its snapshot.
TEST(PurchasePayments, RefusedPaymentsChangeNothing) {
  Payments p;
  json sent = p.in_status("sent");
  json draft = p.in_status("draft");
  json cancelled = p.in_status("cancelled");
  std::string a = sent["items"][0]["id"];
  const std::string apply = "/supply/purchase-orders/payments/apply";
  struct Case {
    json body;
    int status;
  } cases[] = {
      {{{"poItemId", a}}, 400},
      {{{"poItemId", a}, {"costAmount", 0}, {"shipAmount", 0}}, 400},
      {{{"poItemId", a}, {"costAmount", 100}, {"shipAmount", -5}}, 400},
      {{{"poItemId", a}, {"costAmount", "abc"}}, 400},
      {{{"poItemId", a}, {"costAmount", 1e13}}, 400},
      {{{"poItemId", a}, {"costAmount", 1}, {"remark", 7}}, 400},
      {{{"costAmount", 1}}, 400},
      {{{"poItemId", "nope-1"}, {"costAmount", 1}}, 404},
      {{{"poItemId", draft["items"][0]["id"]}, {"costAmount", 1}}, 409},
      {{{"poItemId", cancelled["items"][0]["id"]}, {"costAmount", 1}}, 409},
  };
  for (const auto& c : cases) {
    // The cases cover a missing, zero, negative, non-numeric or oversized amount, a non-string
    // remark and a missing line id (400). They also cover an unknown line (404) and lines of draft
    // or cancelled orders (409).
    auto r = p.post(apply, c.body);
    EXPECT_EQ(r.status, c.status) << c.body.dump() << ": " << r.body;
    // Every refusal carries a non-empty message, not just a status.
    EXPECT_FALSE(r.json_body().value("message", "").empty());
  }
  // "2" is not a confirm status the endpoint accepts.
  EXPECT_EQ(p.post("/supply/purchase-orders/payments/confirm", {{"poItemId", a}, {"status", "2"}}).status, 400);
  EXPECT_EQ(p.post("/supply/purchase-orders/payments/nope/approve", {{"decision", "approve"}}).status, 404);
  EXPECT_TRUE(p.payments_of(a).empty());
  // The order is compared whole with the snapshot taken before any refused call.
  EXPECT_EQ(p.get(sent["id"]), sent);
}

// The freight share endpoint is checked for splits and refusals, then share results are posted as
// freight payments.
TEST(PurchasePayments, FreightIsSplitByWeightOrAmountAndPostedExactly) {
  Payments p;
  json o = p.in_status("partial");
  std::string id = o["id"], a = o["items"][0]["id"], b = o["items"][1]["id"];

  // With no weights the fee is split by line amount, 25 : 4. The raw shares 8.6206… and 1.3793…
  // truncate to 8.62 and 1.37, and the missing cent goes to the larger line, giving 8.63.
  auto by_amount = p.post("/supply/purchase/share", {{"totalFee", 10}, {"lines", {{{"poItemId", a}}, {{"poItemId", b}}}}}, &p.buyer);
  ASSERT_EQ(by_amount.status, 200) << by_amount.body;
  json shares = by_amount.json_body();  // 25 : 4
  ASSERT_EQ(shares.size(), 2u);
  EXPECT_DOUBLE_EQ(shares[0]["itemFee"].get<double>(), 8.63);
  EXPECT_DOUBLE_EQ(shares[1]["itemFee"].get<double>(), 1.37);

  auto by_weight = p.post("/supply/purchase/share",
                          {{"totalFee", 10}, {"lines", {{{"poItemId", a}, {"weight", 1}}, {{"poItemId", b}, {"weight", 2}}}}});
  ASSERT_EQ(by_weight.status, 200);
  EXPECT_DOUBLE_EQ(by_weight.json_body()[0]["itemFee"].get<double>(), 3.33);
  EXPECT_DOUBLE_EQ(by_weight.json_body()[1]["itemFee"].get<double>(), 6.67);

  struct Case {
    json body;
    // The refusals are: lines with and without weights mixed, a zero fee, no lines, the same line
    // twice, a negative weight (all 400), and an unknown line (404).
    int status;
  } refused[] = {
      {{{"totalFee", 10}, {"lines", {{{"poItemId", a}, {"weight", 1}}, {{"poItemId", b}}}}}, 400},  // mixed
      {{{"totalFee", 0}, {"lines", {{{"poItemId", a}}}}}, 400},
      {{{"totalFee", 10}, {"lines", json::array()}}, 400},
      {{{"totalFee", 10}, {"lines", {{{"poItemId", a}}, {{"poItemId", a}}}}}, 400},
      {{{"totalFee", 10}, {"lines", {{{"poItemId", a}, {"weight", -1}}}}}, 400},
      {{{"totalFee", 10}, {"lines", {{{"poItemId", "x-1"}}}}}, 404},
  };
  for (const auto& c : refused) EXPECT_EQ(p.post("/supply/purchase/share", c.body).status, c.status) << c.body.dump();

  // Posting writes ship payments of exactly the given fees, approved; goods cost is untouched.
  json lines = json::array();
  // The posted lines reuse the weighted shares, so each line's fee is known exactly.
  for (const auto& s : by_weight.json_body()) lines.push_back({{"poItemId", s["poItemId"]}, {"itemFee", s["itemFee"]}});
  ASSERT_EQ(p.post("/supply/purchase/auto-ship-pay", {{"lines", lines}}).status, 200);
  // Each line gets one freight record, approved at once (auditStatus 1), holding exactly the fee
  // it was given.
  for (const auto& [item, fee] : {std::pair<std::string, double>{a, 3.33}, {b, 6.67}}) {
    json recs = p.payments_of(item);
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0]["projectKind"], "ship");
    EXPECT_EQ(recs[0]["auditStatus"], 1);
    EXPECT_DOUBLE_EQ(recs[0]["amount"].get<double>(), fee);
  }
  // Approved freight alone leaves the order unpaid; here freight payments do not move
  // paymentStatus.
  EXPECT_EQ(p.get(id)["paymentStatus"], "unpaid");
}

// Batch pay is refused as a whole if any order cannot be paid. Otherwise it pays what is left of
// each line, after any request still awaiting review.
TEST(PurchasePayments, BatchPayIsAllOrNothingAndPaysTheRest) {
  Payments p;
  json sent = p.in_status("sent"), pending = p.in_status("pending"), draft = p.in_status("draft");
  std::string a = sent["items"][0]["id"];
  // A request of 5 on A stays awaiting review and is later taken off what batch pay posts for A.
  ASSERT_EQ(p.post("/supply/purchase-orders/payments/apply", {{"poItemId", a}, {"costAmount", 5}}).status, 200);

  auto refused = p.post("/supply/purchase-orders/payments/autopay", {{"poItemIds", {sent["id"], draft["id"]}}});
  EXPECT_EQ(refused.status, 409);
  // The refusal message names the draft order's poNumber.
  EXPECT_NE(refused.json_body().value("message", "").find(draft["poNumber"].get<std::string>()), std::string::npos);
  // The sent order in the same refused batch got nothing, so A still has only its one request.
  EXPECT_EQ(p.payments_of(a).size(), 1u);

  // An order id and a line id of another order; the awaiting request counts against the rest.
  auto r = p.post("/supply/purchase-orders/payments/autopay",
                  {{"poItemIds", {sent["id"], pending["items"][1]["id"]}}});
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.json_body()["paid"], 4);
  double a_paid = 0;
  for (const auto& rec : p.payments_of(a))
    if (rec["auditStatus"] == 1) a_paid += rec["amount"].get<double>();
  // A's approved payments come to 20: its price of 25 less the 5 still awaiting review.
  EXPECT_DOUBLE_EQ(a_paid, 20.0);
  EXPECT_EQ(p.get(pending["id"])["paymentStatus"], "paid");
  // Nothing left to pay is said, not pretended.
  EXPECT_EQ(p.post("/supply/purchase-orders/payments/autopay", {{"poItemIds", {pending["id"]}}}).status, 409);
}

// A finance document resolves its order and supplier and normalises its fields. Payments recorded
// against it move it from unpaid to partial to paid.
TEST(PurchaseFinance, DocumentsResolveTheirPartiesAndFillUpWithPayments) {
  Payments p;
  json o = p.in_status("approved");
  const std::string base = "/supply/purchase/fin-forms";
  // purchaseOrderId is given as the order number; the reply resolves it to the order's id and
  // fills in the supplier's name.
  auto made = p.post(base, {{"formType", "invoice"}, {"supplierId", p.supplier}, {"purchaseOrderId", o["poNumber"]},
                            {"amount", 100}, {"currency", "usd"}, {"invoiceDate", "2027-01-02"}, {"dueDate", "2027-02-01"}});
  ASSERT_EQ(made.status, 201) << made.body;
  json form = made.json_body();
  EXPECT_EQ(form["purchaseOrderId"], o["id"]);
  EXPECT_EQ(form["poNumber"], o["poNumber"]);
  EXPECT_EQ(form["supplierName"], "甲供应商");
  // The currency is stored upper-cased.
  EXPECT_EQ(form["currency"], "USD");
  EXPECT_EQ(form["paymentStatus"], "unpaid");
  EXPECT_EQ(form["dueDate"], "2027-02-01");
  EXPECT_EQ(form["formNo"].get<std::string>().rfind("FIN-", 0), 0u);

  // The bad bodies are: zero or negative amount, an unknown form type, an unknown order number, an
  // unknown currency, and a formNo already in use. Only a status of 400 or more is required.
  for (const json& bad : {json{{"amount", 0}}, json{{"amount", -1}}, json{{"amount", 5}, {"formType", "bill"}},
                          json{{"amount", 5}, {"purchaseOrderId", "PO-none"}}, json{{"amount", 5}, {"currency", "XYZ"}},
                          json{{"amount", 5}, {"formNo", form["formNo"]}}})
    EXPECT_GE(p.post(base, bad).status, 400) << bad.dump();
  // A credit form needs neither supplier nor order.
  ASSERT_EQ(p.post(base, {{"formType", "credit"}, {"amount", 7}}).status, 201);

  // Search over number, order number and supplier name; type filter.
  auto list = [&](const json& q) { return p.post(base + "/list", q).json_body()["rows"]; };
  // A part of the supplier name finds the one document linked to it.
  EXPECT_EQ(list({{"search", "甲供应"}}).size(), 1u);
  EXPECT_EQ(list({{"search", o["poNumber"]}}).size(), 1u);
  EXPECT_EQ(list({{"formType", "credit"}}).size(), 1u);
  EXPECT_EQ(list(json::object()).size(), 2u);

  const std::string pay = base + "/" + form["id"].get<std::string>() + "/payments";
  // The bad payments are a zero amount, an unknown method and a date with a month of 13.
  for (const json& bad : {json{{"amount", 0}}, json{{"amount", 5}, {"method", "cheque"}}, json{{"amount", 5}, {"paidAt", "2027-13-01"}}})
    EXPECT_EQ(p.post(pay, bad).status, 400) << bad.dump();
  auto first = p.post(pay, {{"amount", 40}, {"method", "alipay"}, {"reference", " TX1 "}});
  ASSERT_EQ(first.status, 201) << first.body;
  // The reference is stored without its surrounding spaces.
  EXPECT_EQ(first.json_body()["reference"], "TX1");
  EXPECT_EQ(first.json_body()["financeFormNo"], form["formNo"]);
  EXPECT_EQ(first.json_body()["form"]["paymentStatus"], "partial");
  auto second = p.post(pay, {{"amount", 60}});
  ASSERT_EQ(second.status, 201);
  // With no method given, bank_transfer is stored; 40 + 60 reaches the document's 100, so it reads
  // paid.
  EXPECT_EQ(second.json_body()["method"], "bank_transfer");
  EXPECT_EQ(second.json_body()["form"]["paymentStatus"], "paid");
  // Nothing is left to pay, so any further payment is 409.
  EXPECT_EQ(p.post(pay, {{"amount", 1}}).status, 409);
  EXPECT_EQ(p.t.call("GET", pay, nullptr, &p.t.admin).json_body().size(), 2u);
  // A document that has payments cannot be deleted.
  EXPECT_EQ(p.t.call("DELETE", base + "/" + form["id"].get<std::string>(), nullptr, &p.t.admin).status, 409);
}

// Grants on one purchase order: what each level opens, how expiry works, who may share or revoke,
// and how another enterprise is kept out.
TEST(PurchaseSharing, GrantsOpenOneOrderAndOnlyRightHoldersShare) {
  Payments p;
  TestApp& t = p.t;
  json o = p.in_status("draft");
  std::string id = o["id"];
  std::string reader_id = t.add_user(t.admin, "reader1");
  Session reader = t.login(TestApp::kCompany, "reader1", TestApp::kPassword);
  std::string reader2_id = t.add_user(t.admin, "reader2");
  Session reader2 = t.login(TestApp::kCompany, "reader2", TestApp::kPassword);
  const std::string order = "/supply/purchase-orders/" + id;
  // expiresAt defaults to null.
  auto share = [&](const Session& as, const std::string& target, const std::string& level, json expires = nullptr) {
    return t.call("POST", "/shares", {{"resourceType", "purchase_order"}, {"resourceId", id}, {"targetUserId", target},
                                      {"permission", level}, {"expiresAt", expires}}, &as);
  };

  // Without a grant a reader cannot edit, nor share.
  EXPECT_EQ(t.call("PATCH", order, {{"notes", "改"}}, &reader).status, 403);
  EXPECT_EQ(share(reader, reader2_id, "read").status, 403);

  // A write grant opens the order's edits, not its deletion or its status.
  auto g = share(p.buyer, reader_id, "write");
  ASSERT_EQ(g.status, 201) << g.body;
  // A second grant for the same user on the same order is 409, even at another level.
  EXPECT_EQ(share(t.admin, reader_id, "read").status, 409);
  EXPECT_EQ(t.call("PATCH", order, {{"notes", "改"}}, &reader).status, 200);
  EXPECT_EQ(t.call("PATCH", order + "/items/" + o["items"][0]["id"].get<std::string>(), {{"quantity", 3}}, &reader).status, 200);
  EXPECT_EQ(t.call("POST", order + "/items", {{"skuId", p.sku_b}, {"quantity", 1}}, &reader).status, 201);
  // A write grant opens edits of the order and its lines, but not deletion or submission.
  EXPECT_EQ(t.call("DELETE", order, nullptr, &reader).status, 403);
  EXPECT_EQ(t.call("POST", order + "/submit", json::object(), &reader).status, 403);
  // …and only this order.
  json other = p.in_status("draft");
  // The grant is tied to its resourceId, so another draft stays closed to the reader.
  EXPECT_EQ(t.call("PATCH", "/supply/purchase-orders/" + other["id"].get<std::string>(), {{"notes", "x"}}, &reader).status, 403);
  // A write grant does not allow sharing further; an admin grant does, and revoking.
  EXPECT_EQ(share(reader, reader2_id, "read").status, 403);
  std::string grant_id = g.json_body()["id"];
  // A write grant does not let the reader revoke the grant. The buyer who made it can revoke it.
  EXPECT_EQ(t.call("DELETE", "/shares/" + grant_id, nullptr, &reader).status, 403);
  ASSERT_EQ(t.call("DELETE", "/shares/" + grant_id, nullptr, &p.buyer).status, 204);
  ASSERT_EQ(share(t.admin, reader_id, "admin").status, 201);
  // A grant that already expired is still created (201) but opens nothing.
  auto passed = share(reader, reader2_id, "write", "2027-01-14");  // the day before the test clock: expired
  ASSERT_EQ(passed.status, 201) << passed.body;
  EXPECT_EQ(t.call("PATCH", order, {{"notes", "过期"}}, &reader2).status, 403);
  EXPECT_EQ(t.call("DELETE", "/shares/" + passed.json_body()["id"].get<std::string>(), nullptr, &reader).status, 204);
  // A grant expiring on the test clock's own day still works on that day.
  ASSERT_EQ(share(reader, reader2_id, "write", "2027-01-15").status, 201);  // holds through its last day
  EXPECT_EQ(t.call("PATCH", order, {{"notes", "当天"}}, &reader2).status, 200);

  // Another enterprise: the order is unknown there, and its grants cannot be touched.
  Session bob = t.add_enterprise("Beta 贸易", "bob");
  auto foreign = t.call("POST", "/shares", {{"resourceType", "purchase_order"}, {"resourceId", id}, {"targetUserId", reader_id},
                                            {"permission", "read"}}, &bob, bob.ent);
  // To another enterprise the order is unknown, so the reply is 404, not 403.
  EXPECT_EQ(foreign.status, 404);
  EXPECT_EQ(t.call("DELETE", "/shares/" + grant_id, nullptr, &bob, bob.ent).status, 404);
  // Listing the order's grants from the other enterprise returns none.
  EXPECT_EQ(t.call("GET", "/shares?resourceType=purchase_order&resourceId=" + id, nullptr, &bob, bob.ent).json_body().size(), 0u);
}

}  // namespace
}  // namespace corvex::testing
