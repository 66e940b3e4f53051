// Suppliers, their product relations and quotes, customers (with the bulk upsert) and invoice
// profiles: the pure rules as tables, then the calls through the real dispatcher.
#include <gtest/gtest.h>

#include "resources/engine.hpp"
#include "resources/partners_rules.hpp"
#include "store/db.hpp"
#include "test_support.hpp"

namespace corvex::testing {
namespace {

using namespace partners;

// ---- pure rules ----------------------------------------------------------------------------

TEST(PartnerRules, QuoteQuantityIsAPlainPositiveInteger) {
  // Each case pairs a query text with what quote_quantity must return, an empty optional meaning
  // refused. Only plain decimal digits pass, and leading zeros are allowed ("007" gives 7). Zero,
  // signs, surrounding spaces, fractions, exponents and words are refused. The value is capped:
  // "9007199254740991" passes while the next integer is refused.
  struct Case {
    std::string text;
    std::optional<int64_t> qty;
  } cases[] = {
      {"1", 1},          {"150", 150},         {"007", 7},
      {"0", {}},         {"", {}},             {"-3", {}},
      {"+3", {}},        {" 2", {}},           {"2 ", {}},
      {"1.5", {}},       {"1e3", {}},          {"abc", {}},
      {"9007199254740991", 9007199254740991},  {"9007199254740992", {}},
      {"99999999999999999999", {}},  // overflow must not wrap into a "valid" number
  };
  // The text is printed inside quotes so that a blank case and a space-padded case can be told
  // apart in a failure message.
  for (const auto& c : cases) EXPECT_EQ(quote_quantity(c.text), c.qty) << "'" << c.text << "'";
}

// Checks quote_for on a relation that has its own price and on one that has none. A quantity
// inside a tier takes that tier's price. Any other quantity falls back to the relation's unit
// price, and with no such price quote_for returns nothing.
TEST(PartnerRules, QuoteTakesTheMatchingTierElseTheRelationPrice) {
  // t1 covers 10 to 99 at 9 and has no currency of its own. t2 starts at 100 with no maxQty, which
  // the expected label "100+" shows is open-ended, and it carries USD.
  json tiers = json::array({{{"id", "t1"}, {"minQty", 10}, {"maxQty", 99}, {"unitPrice", 9}},
                            {{"id", "t2"}, {"minQty", 100}, {"unitPrice", 8}, {"currency", "USD"}}});
  json priced = {{"unitPrice", 10}, {"currency", "CNY"}, {"tiers", tiers}};
  // The unpriced relation has no unitPrice and no currency. Its case at 50 still expects CNY, so a
  // tier without a currency on a relation without one is quoted in CNY.
  json unpriced = {{"tiers", tiers}};
  struct Case {
    const json* relation;
    int64_t qty;
    // An empty price means quote_for must return no quote at all; the other expected fields are
    // then ignored.
    std::optional<double> price;
    // tier is the expected label such as "10-99". It is empty for fallback quotes, which have no
    // label to check.
    std::string source, tier, currency;
  } cases[] = {
      {&priced, 5, 10, "default", "", "CNY"},    // below the first tier: the relation's price
      {&priced, 10, 9, "tier", "10-99", "CNY"},  // tier bounds are inclusive
      {&priced, 99, 9, "tier", "10-99", "CNY"},
      {&priced, 100, 8, "tier", "100+", "USD"},  // open-ended tier, its own currency
      {&unpriced, 50, 9, "tier", "10-99", "CNY"},
      {&unpriced, 5, {}, "", "", ""},  // no tier and no price: no quote at all
  };
  for (const auto& c : cases) {
    auto q = quote_for(*c.relation, c.qty);
    // Presence is asserted before the quote is read, so an absent quote is never dereferenced. An
    // ASSERT failure here ends the whole test, not only this case.
    ASSERT_EQ(q.has_value(), c.price.has_value()) << c.qty;
    if (!q) continue;
    // Exact double equality is sound here because every price in the table is a whole number.
    EXPECT_EQ((*q)["unitPrice"].get<double>(), *c.price) << c.qty;
    EXPECT_EQ((*q)["source"], c.source) << c.qty;
    EXPECT_EQ((*q)["currency"], c.currency) << c.qty;
    // The default quote has no tier label, so the label is compared only when the case names one.
    if (!c.tier.empty()) {
      EXPECT_EQ((*q)["tier"], c.tier) << c.qty;
    }
  }
}

// A good row comes back trimmed, with blank fields dropped and incoming keys renamed to the stored
// ones: category to ftype, phone to phoneNum and contact to contacts. A refused row must report
// exactly the expected message.
TEST(PartnerRules, CustomerRowTrimsDropsBlanksAndNeedsAName) {
  struct Case {
    json row;
    json expected;  // null: refused
    // The exact error message expected for a refused row; it is ignored for accepted rows.
    std::string reason;
  } cases[] = {
      {{{"name", " A "}, {"number", ""}, {"category", "wholesaler"}}, {{"name", "A"}, {"ftype", "wholesaler"}}, ""},
      {{{"name", "B"}, {"phone", " 138 "}, {"contact", "王"}, {"address", "  "}},
       {{"name", "B"}, {"phoneNum", "138"}, {"contacts", "王"}},
       ""},
      {{{"name", "C"}, {"id", "someone-else"}}, {{"name", "C"}}, ""},  // a row never names the record it writes
      {{{"name", "   "}, {"number", "N1"}}, nullptr, "缺少客户简称"},
      {{{"number", "N1"}}, nullptr, "缺少客户简称"},
      {{{"name", 12}}, nullptr, "客户简称应为文字"},
      {json::array({"A"}), nullptr, "行数据应为对象"},
  };
  for (const auto& c : cases) {
    auto r = customer_row(c.row);
    // A null expected value marks a row that must be refused.
    if (c.expected.is_null()) {
      ASSERT_FALSE(r) << c.row.dump();
      EXPECT_EQ(r.error().message, c.reason) << c.row.dump();
    } else {
      // gtest evaluates the streamed text only when the assertion fails, so r.error() is read only
      // when an accepted row was wrongly refused.
      ASSERT_TRUE(r) << c.row.dump() << ": " << r.error().message;
      EXPECT_EQ(r.value(), c.expected) << c.row.dump();
    }
  }
}

// ---- through the dispatcher ------------------------------------------------------------------

class PartnersTest : public ::testing::Test {
 protected:
  // gtest builds a new fixture for every test, so each TEST_F starts with its own TestApp.
  TestApp t;
  // With no session given, the call runs as the administrator. The reader test passes its own
  // session to see refusals.
  Reply call(const std::string& method, const std::string& path, const json& body = nullptr, const Session* as = nullptr) {
    return t.call(method, path, body, as ? as : &t.admin);
  }
  // The expected status defaults to 200. A wrong status is recorded as a failure but the test goes
  // on. An empty body, as a 204 reply has, comes back as a null json.
  json ok(const std::string& method, const std::string& path, const json& body = nullptr, int status = 200) {
    auto r = call(method, path, body);
    EXPECT_EQ(r.status, status) << method << " " << path << ": " << r.body;
    return r.body.empty() ? json() : r.json_body();
  }
  // supplier and product create one record each, expect 201 and return the new id. A product is
  // posted with only its sku.
  std::string supplier(json body) { return ok("POST", "/supply/suppliers", body, 201)["id"]; }
  std::string product(const std::string& sku) { return ok("POST", "/supply/material", {{"sku", sku}}, 201)["id"]; }
  // What the enterprise holds of the partner resources, to show a refusal changed nothing.
  std::string holdings() {
    // The raw bodies of three list reads are joined into one string. Comparing it before and after
    // a run of refused calls catches any added, removed or edited supplier, customer or invoice
    // profile.
    std::string out;
    for (const char* path : {"/supply/suppliers", "/supply/customers/list-all", "/supply/invoices"}) out += call("GET", path).body;
    return out;
  }
};

TEST_F(PartnersTest, SupplierDefaultsAndAnEmptiedFieldIsCleared) {
  // Only a short name is sent; every other field checked below comes from the defaults applied on
  // create.
  json s = ok("POST", "/supply/suppliers", {{"shortName", "  甲厂  "}}, 201);
  EXPECT_EQ(s["shortName"], "甲厂");
  EXPECT_EQ(s["supplierType"], "manufacturer");
  EXPECT_EQ(s["countryCode"], "CN");
  EXPECT_EQ(s["currencyCode"], "CNY");
  EXPECT_EQ(s["leadTimeDays"], 30);
  EXPECT_EQ(s["rating"], 0);
  EXPECT_EQ(s["status"], "active");
  EXPECT_EQ(s["isPreferred"], false);

  std::string id = s["id"];
  // Four optional fields are set first, so the next PATCH has something to clear. remark is left
  // out of that PATCH to show that unnamed fields keep their value.
  ok("PATCH", "/supply/suppliers/" + id, {{"contactName", "李"}, {"remark", "老客户"}, {"rating", 4.5}, {"shopLink", "https://x.example"}});
  // The screen sends null for what the user emptied; those fields are gone, the others stay.
  ok("PATCH", "/supply/suppliers/" + id, {{"contactName", nullptr}, {"shopLink", nullptr}, {"rating", nullptr}});
  json after = ok("GET", "/supply/suppliers/" + id);
  // A cleared field is removed from the record, not stored as null, so absence is checked with
  // contains.
  EXPECT_FALSE(after.contains("contactName")) << after.dump();
  EXPECT_FALSE(after.contains("shopLink")) << after.dump();
  EXPECT_FALSE(after.contains("rating")) << after.dump();
  EXPECT_EQ(after["remark"], "老客户");
  EXPECT_EQ(after["shortName"], "甲厂");

  // "" clears like null; blank codes never clash; a blank text on create takes the default.
  ok("PATCH", "/supply/suppliers/" + id, {{"remark", ""}, {"supplierCode", "  "}});
  EXPECT_FALSE(ok("GET", "/supply/suppliers/" + id).contains("remark"));
  // An empty supplierCode is not stored at all, while an empty countryCode falls back to the
  // default "CN".
  json blank = ok("POST", "/supply/suppliers", {{"shortName", "丙"}, {"supplierCode", ""}, {"countryCode", ""}}, 201);
  EXPECT_FALSE(blank.contains("supplierCode"));
  EXPECT_EQ(blank["countryCode"], "CN");
  // This supplier is deleted again, so the list counts below see only the first supplier and the
  // trader.
  ok("DELETE", "/supply/suppliers/" + std::string(blank["id"]), nullptr, 204);

  // Filters of the list.
  supplier({{"shortName", "乙贸易"}, {"supplierType", "trader"}, {"isPreferred", true}});
  // The trader is the only supplier matching either filter; without a filter both remaining
  // suppliers come back.
  EXPECT_EQ(ok("GET", "/supply/suppliers?supplierType=trader").size(), 1u);
  EXPECT_EQ(ok("GET", "/supply/suppliers?isPreferred=true").size(), 1u);
  EXPECT_EQ(ok("GET", "/supply/suppliers").size(), 2u);
}

TEST_F(PartnersTest, TheWholeSupplierListComesInOneRead) {
  // The screen filters a list it loads once: more suppliers than an ordinary page still all arrive.
  {
    // 720 suppliers are inserted through the engine in one committed write transaction instead of
    // 720 POST calls. The scope uses the admin's enterprise and user, so the rows belong to the
    // enterprise the list reads.
    auto conn = t.app->db().acquire();
    store::WriteTx tx(t.app->db(), *conn);
    engine::Scope scope{*conn, t.admin.ent, t.admin.user, t.now, {}};
    for (int i = 0; i < 720; ++i) t.app->engine().insert(scope, t.app->engine().def("supplier"), {{"shortName", "批量" + std::to_string(i)}});
    // The commit comes before the block ends and the connection is released, and the read below
    // depends on it.
    tx.commit();
  }
  // The count must be exactly 720, so a list that stopped at a page size would fail.
  EXPECT_EQ(ok("GET", "/supply/suppliers").size(), 720u);
}

TEST_F(PartnersTest, SupplierAndRelationRefusalsChangeNothing) {
  // The setup is a supplier with code S-1, a second supplier, a product, and one relation between
  // the first supplier and the product priced at 5. Each case below then tries one call that must
  // be refused against this state.
  std::string s = supplier({{"shortName", "甲"}, {"supplierCode", "S-1"}});
  std::string other = supplier({{"shortName", "乙"}});
  std::string m = product("P-1");
  // This relation is what makes "second relation of the pair" and "supplier with a relation" fail
  // with 409.
  std::string rel = ok("POST", "/supply/suppliers/sku-relations", {{"supplierId", s}, {"skuId", m}, {"unitPrice", 5}}, 201)["id"];
  struct Case {
    std::string what, method, path;
    json body;
    int status;
  } cases[] = {
      {"no short name", "POST", "/supply/suppliers", {{"fullName", "无简称"}}, 400},
      {"blank short name", "POST", "/supply/suppliers", {{"shortName", "   "}}, 400},
      {"rating above 5", "POST", "/supply/suppliers", {{"shortName", "丙"}, {"rating", 5.5}}, 400},
      {"rating below 0", "PATCH", "/supply/suppliers/" + s, {{"rating", -1}}, 400},
      {"rating not a number", "PATCH", "/supply/suppliers/" + s, {{"rating", "high"}}, 400},
      {"unknown type", "POST", "/supply/suppliers", {{"shortName", "丙"}, {"supplierType", "broker"}}, 400},
      {"negative lead time", "PATCH", "/supply/suppliers/" + s, {{"leadTimeDays", -2}}, 400},
      {"short name cleared", "PATCH", "/supply/suppliers/" + s, {{"shortName", nullptr}}, 400},
      {"duplicate code", "POST", "/supply/suppliers", {{"shortName", "丙"}, {"supplierCode", "S-1"}}, 409},
      {"unknown supplier", "GET", "/supply/suppliers/nope", nullptr, 404},
      {"second relation of the pair", "POST", "/supply/suppliers/sku-relations", {{"supplierId", s}, {"skuId", m}}, 409},
      {"relation to an unknown product", "POST", "/supply/suppliers/sku-relations", {{"supplierId", s}, {"skuId", "nope"}}, 400},
      {"relation moved to another supplier", "PATCH", "/supply/suppliers/sku-relations/" + rel, {{"supplierId", other}}, 409},
      {"negative relation price", "PATCH", "/supply/suppliers/sku-relations/" + rel, {{"unitPrice", -1}}, 400},
      {"tier below zero", "POST", "/supply/suppliers/sku-relations/" + rel + "/tiers", {{"minQty", -1}, {"unitPrice", 3}}, 400},
      {"quote of 0", "GET", "/supply/suppliers/sku-relations/" + rel + "/quote?qty=0", nullptr, 400},
      {"quote of a fraction", "GET", "/supply/suppliers/sku-relations/" + rel + "/quote?qty=2.5", nullptr, 400},
      {"quote without qty", "GET", "/supply/suppliers/sku-relations/" + rel + "/quote", nullptr, 400},
      {"quote of an unknown relation", "GET", "/supply/suppliers/sku-relations/nope/quote?qty=3", nullptr, 404},
      {"supplier with a relation", "DELETE", "/supply/suppliers/" + s, nullptr, 409},
  };
  // The snapshot also takes in the supplier's product list, so a changed, added or removed
  // relation shows up as well.
  std::string before = holdings() + call("GET", "/supply/suppliers/" + s + "/skus").body;
  for (const auto& c : cases) {
    auto r = call(c.method, c.path, c.body);
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body;
    // Every refusal must carry a non-empty message field in its JSON body.
    if (r.status >= 400) {
      EXPECT_FALSE(r.json_body().value("message", "").empty()) << c.what;
    }
  }
  // The same snapshot after all cases; any write left behind by a refused call makes the two
  // strings differ.
  EXPECT_EQ(holdings() + call("GET", "/supply/suppliers/" + s + "/skus").body, before);
}

TEST_F(PartnersTest, RelationsKeepOneDefaultPerProductAndQuoteFromTiers) {
  std::string s1 = supplier({{"shortName", "甲"}});
  std::string s2 = supplier({{"shortName", "乙"}});
  std::string m = product("Q-1");
  // r1 is priced at 10 and marked default; r2 has no price and is used below for the no-quote
  // case.
  std::string r1 = ok("POST", "/supply/suppliers/sku-relations", {{"supplierId", s1}, {"skuId", m}, {"unitPrice", 10}, {"isDefault", true}}, 201)["id"];
  std::string r2 = ok("POST", "/supply/suppliers/sku-relations", {{"supplierId", s2}, {"skuId", m}, {"isDefault", true}}, 201)["id"];
  // The mark moved: one default for the product.
  EXPECT_EQ(ok("GET", "/supply/suppliers/sku-relations/" + r1)["isDefault"], false);
  EXPECT_EQ(ok("GET", "/supply/suppliers/sku-relations/" + r2)["isDefault"], true);
  // s1 still lists the product after losing the default mark; only the flag moved, not the
  // relation.
  EXPECT_EQ(ok("GET", "/supply/suppliers/" + s1 + "/skus").size(), 1u);

  // One tier from 100 to 499 at 9, sent without a currency. The listing then shows it reported as
  // CNY and given an id.
  ok("POST", "/supply/suppliers/sku-relations/" + r1 + "/tiers", {{"minQty", 100}, {"maxQty", 499}, {"unitPrice", 9}}, 201);
  json tiers = ok("GET", "/supply/suppliers/sku-relations/" + r1 + "/tiers");
  ASSERT_EQ(tiers.size(), 1u);
  EXPECT_EQ(tiers[0]["currency"], "CNY");
  EXPECT_FALSE(tiers[0].value("id", "").empty());

  // Traced: 150 and 499 fall inside 100 to 499, so the price is 9 from the tier. 20 is below it
  // and 500 above it, so both fall back to r1's price of 10. r2 has neither, so it answers 204
  // with an empty body.
  struct Case {
    std::string rel, qty;
    int status;
    double price;
    std::string source;
  } cases[] = {
      {r1, "150", 200, 9, "tier"},
      {r1, "499", 200, 9, "tier"},
      {r1, "20", 200, 10, "default"},
      {r1, "500", 200, 10, "default"},
      {r2, "20", 204, 0, ""},  // no tier and no price
  };
  for (const auto& c : cases) {
    auto r = call("GET", "/supply/suppliers/sku-relations/" + c.rel + "/quote?qty=" + c.qty);
    ASSERT_EQ(r.status, c.status) << c.qty << ": " << r.body;
    if (c.status == 204) {
      EXPECT_TRUE(r.body.empty()) << r.body;
      continue;
    }
    json q = r.json_body();
    EXPECT_EQ(q["unitPrice"].get<double>(), c.price) << c.qty;
    EXPECT_EQ(q["source"], c.source) << c.qty;
  }
}

TEST_F(PartnersTest, ASupplierNamedByAnOrderIsNotDeleted) {
  // Orders are another area's resource; the rule holds for any order record naming the supplier.
  TestApp withOrders([](App& app) {
    if (app.engine().find("purchase-order")) return;
    engine::ResourceDef po("purchase-order", "/supply/test-orders", "采购订单");
    po.scope_area("purchase").field("supplierId", engine::FieldType::kText, engine::kFilter);
    app.engine().add(std::move(po));
  });
  // make creates a supplier through HTTP as withOrders' administrator and returns its id; the
  // fixture's own app is not used in this test.
  auto make = [&](const std::string& name) {
    auto r = withOrders.call("POST", "/supply/suppliers", {{"shortName", name}}, &withOrders.admin);
    EXPECT_EQ(r.status, 201) << r.body;
    return r.json_body()["id"].get<std::string>();
  };
  std::string used = make("有订单"), unused = make("无订单");
  {
    auto conn = withOrders.app->db().acquire();
    store::WriteTx tx(withOrders.app->db(), *conn);
    engine::Scope scope{*conn, withOrders.admin.ent, withOrders.admin.user, withOrders.now, {}};
    // One order naming the used supplier is inserted straight through the engine; the unused
    // supplier is named by none.
    withOrders.app->engine().insert(scope, withOrders.app->engine().def("purchase-order"), {{"supplierId", used}});
    tx.commit();
  }
  auto refused = withOrders.call("DELETE", "/supply/suppliers/" + used, nullptr, &withOrders.admin);
  EXPECT_EQ(refused.status, 409) << refused.body;
  // The refusal names the kind of record that holds the supplier (the purchase orders, or the stand-in).
  EXPECT_NE(refused.body.find(withOrders.app->engine().def("purchase-order").label), std::string::npos) << refused.body;
  // After the refused delete the supplier can still be read, while the supplier no order names
  // deletes with 204.
  EXPECT_EQ(withOrders.call("GET", "/supply/suppliers/" + used, nullptr, &withOrders.admin).status, 200);
  EXPECT_EQ(withOrders.call("DELETE", "/supply/suppliers/" + unused, nullptr, &withOrders.admin).status, 204);
}

TEST_F(PartnersTest, CustomerBulkUpsertKeysOnNumberElseName) {
  // Two customers are found later by number and by name. The two customers sharing one name make a
  // match by that name ambiguous.
  std::string coded = ok("POST", "/supply/customers", {{"name", "旧名"}, {"number", "C-1"}}, 201)["id"];
  std::string named = ok("POST", "/supply/customers", {{"name", "乙"}, {"ftype", "direct"}}, 201)["id"];
  ok("POST", "/supply/customers", {{"name", "重名"}}, 201);
  ok("POST", "/supply/customers", {{"name", "重名"}}, 201);

  // Traced: rows 1, 2 and 5 update (3), and rows 3 and 4 insert (2). Rows 6 to 9 are skipped (4).
  // Row 5 finds the customer row 4 just inserted, so rows are handled in order and a later row
  // sees an earlier row's insert.
  json rows = json::array({
      {{"name", "新名"}, {"number", "C-1"}, {"contacts", "张"}},        // 1: the code finds the customer
      {{"name", "乙"}, {"phone", "139"}},                               // 2: no code: the name finds it
      {{"name", "A"}, {"number", ""}, {"category", "wholesaler"}},     // 3: new, no code
      {{"name", "丁"}, {"number", "C-9"}},                              // 4: new code
      {{"name", "丁二"}, {"number", "C-9"}},                            // 5: the code of row 4: updates it
      {{"name", ""}, {"number", "C-2"}},                                // 6: no name
      {{"name", "戊"}, {"category", "wholesale"}},                      // 7: unknown category
      {{"name", "重名"}},                                               // 8: two customers carry the name
      {{"name", std::string(300, 'x')}},                                // 9: too long
  });
  json r = ok("POST", "/supply/customers/bulk-upsert", {{"rows", rows}});
  EXPECT_EQ(r["inserted"], 2);
  EXPECT_EQ(r["updated"], 3);
  // Skipped rows are reported in input order, numbered from 1, and their reasons are matched by
  // substring. Rows 7 and 9 name the stored field, ftype and name, in their reason.
  ASSERT_EQ(r["skipped"].size(), 4u) << r.dump();
  struct Skip {
    int row;
    std::string reason_part;
  } skips[] = {{6, "简称"}, {7, "ftype"}, {8, "多个客户"}, {9, "name"}};
  for (size_t i = 0; i < std::size(skips); ++i) {
    EXPECT_EQ(r["skipped"][i]["row"], skips[i].row) << r.dump();
    EXPECT_NE(r["skipped"][i]["reason"].get<std::string>().find(skips[i].reason_part), std::string::npos) << r["skipped"][i].dump();
  }

  json one = ok("GET", "/supply/customers/" + coded);
  EXPECT_EQ(one["name"], "新名");
  EXPECT_EQ(one["contacts"], "张");
  json two = ok("GET", "/supply/customers/" + named);
  EXPECT_EQ(two["phoneNum"], "139");
  EXPECT_EQ(two["ftype"], "direct");  // a partial update keeps what the row leaves out
  // Row 3's empty number was dropped, so the stored record has no number field.
  json a = ok("POST", "/supply/customers/list", {{"search", "A"}, {"ftype", "wholesaler"}});
  ASSERT_EQ(a["total"], 1) << a.dump();
  EXPECT_FALSE(a["rows"][0].contains("number"));
  json d = ok("POST", "/supply/customers/list", {{"search", "C-9"}});
  ASSERT_EQ(d["total"], 1);
  EXPECT_EQ(d["rows"][0]["name"], "丁二");
  EXPECT_EQ(ok("GET", "/supply/customers/list-all").size(), 6u);  // 4 made, A and 丁; no skipped row stored

  // Refused as a whole: nothing changes.
  std::string before = holdings();
  // Each body must be refused as a whole with 400: no rows key, an empty array, a string and null.
  // Then 1001 rows are refused too, and the snapshot proves none of them was stored.
  for (const json& bad : {json::object(), json{{"rows", json::array()}}, json{{"rows", "A\tB"}}, json{{"rows", nullptr}}})
    EXPECT_EQ(call("POST", "/supply/customers/bulk-upsert", bad).status, 400) << bad.dump();
  json many = json::array();
  for (int i = 0; i < 1001; ++i) many.push_back({{"name", "批量" + std::to_string(i)}});
  EXPECT_EQ(call("POST", "/supply/customers/bulk-upsert", {{"rows", many}}).status, 400);
  EXPECT_EQ(holdings(), before);
}

TEST_F(PartnersTest, CustomersOfAProductExportAndInvoiceProfiles) {
  std::string m = product("CUS-1");
  std::string other = product("CUS-2");
  // materialIds links a customer to products. The customer below with an unknown ftype is refused,
  // and the next line then creates it with valid fields.
  ok("POST", "/supply/customers", {{"name", "买家甲"}, {"number", "B-1"}, {"ftype", "distributor"}, {"materialIds", {m}}}, 201);
  ok("POST", "/supply/customers", {{"name", "买家乙"}, {"ftype", "unlisted-later"}}, 400);
  ok("POST", "/supply/customers", {{"name", "买家乙"}, {"materialIds", {m, other}}, {"phoneNum", "021"}}, 201);
  // An unknown product id is refused with 400, and reusing the number B-1 of another customer
  // gives 409.
  EXPECT_EQ(call("POST", "/supply/customers", {{"name", "买家丙"}, {"materialIds", {"nope"}}}).status, 400);
  EXPECT_EQ(call("POST", "/supply/customers", {{"name", "买家丙"}, {"number", "B-1"}}).status, 409);
  // The first product is linked by both customers and the second by one; an unknown product gives
  // 404 rather than an empty list.
  EXPECT_EQ(ok("GET", "/supply/customers/by-material/" + m).size(), 2u);
  EXPECT_EQ(ok("GET", "/supply/customers/by-material/" + other).size(), 1u);
  EXPECT_EQ(call("GET", "/supply/customers/by-material/nope").status, 404);

  // The export comes back as JSON with headers, rows and a filename. ftype appears as its display
  // label, not the stored value "distributor", and absent fields appear as empty strings.
  json x = ok("GET", "/supply/customers/download");
  EXPECT_EQ(x["headers"], json({"简称", "编码", "分类", "联系人", "电话", "地址"}));
  ASSERT_EQ(x["rows"].size(), 2u);
  EXPECT_EQ(x["rows"][0], json({"买家甲", "B-1", "经销商", "", "", ""}));
  EXPECT_EQ(x["rows"][1][4], "021");
  EXPECT_EQ(x["filename"], "客户档案_2027-01-15");

  json inv = ok("POST", "/supply/invoices", {{"company", " Corvex Trading Pty Ltd "}, {"shopId", "shop-1"}, {"rate", "10%"}, {"abn", "51 824 753 556"}}, 201);
  // The company name is stored trimmed.
  EXPECT_EQ(inv["company"], "Corvex Trading Pty Ltd");
  ok("POST", "/supply/invoices", {{"company", "Other Co"}}, 201);
  // A profile without company is refused even when another name field is given.
  EXPECT_EQ(call("POST", "/supply/invoices", {{"companySimple", "无全称"}}).status, 400);
  EXPECT_EQ(ok("GET", "/supply/invoices?shopId=shop-1").size(), 1u);
  EXPECT_EQ(ok("GET", "/supply/invoices").size(), 2u);
  std::string id = inv["id"];
  // One PATCH both clears abn with null and adds city.
  ok("PATCH", "/supply/invoices/" + id, {{"abn", nullptr}, {"city", "Sydney"}});
  json after = ok("GET", "/supply/invoices/" + id);
  EXPECT_FALSE(after.contains("abn"));
  EXPECT_EQ(after["city"], "Sydney");
  EXPECT_EQ(call("DELETE", "/supply/invoices/" + id).status, 204);
  // After the delete, a read of the same id gives 404.
  EXPECT_EQ(call("GET", "/supply/invoices/" + id).status, 404);
}

TEST_F(PartnersTest, AReaderListsButChangesNothing) {
  std::string s = supplier({{"shortName", "甲"}});
  std::string c = ok("POST", "/supply/customers", {{"name", "客"}}, 201)["id"];
  std::string i = ok("POST", "/supply/invoices", {{"company", "公司"}}, 201)["id"];
  // The new user is added by the admin with no role given. It can read every list and the export,
  // but every write below is refused.
  t.add_user(t.admin, "reader1");
  Session reader = t.login(TestApp::kCompany, "reader1", TestApp::kPassword);
  for (const char* path : {"/supply/suppliers", "/supply/customers/list-all", "/supply/invoices", "/supply/customers/download"})
    EXPECT_EQ(call("GET", path, nullptr, &reader).status, 200) << path;
  std::string before = holdings();
  struct Case {
    std::string method, path;
    json body;
  } cases[] = {
      {"POST", "/supply/suppliers", {{"shortName", "乙"}}},
      {"PATCH", "/supply/suppliers/" + s, {{"shortName", "改"}}},
      {"DELETE", "/supply/suppliers/" + s, nullptr},
      {"POST", "/supply/customers/bulk-upsert", {{"rows", {{{"name", "新"}}}}}},
      {"PATCH", "/supply/customers/" + c, {{"name", "改"}}},
      {"POST", "/supply/invoices", {{"company", "新"}}},
      {"DELETE", "/supply/invoices/" + i, nullptr},
  };
  for (const auto& k : cases) {
    auto r = call(k.method, k.path, k.body, &reader);
    EXPECT_EQ(r.status, 403) << k.method << " " << k.path << ": " << r.body;
    // Each refusal, including those for customers and invoice profiles, names
    // supply:purchase:write, so all these partner routes are guarded by the purchase area's write
    // scope.
    EXPECT_NE(r.body.find("supply:purchase:write"), std::string::npos) << r.body;
  }
  // Refused writes leave the snapshot unchanged.
  EXPECT_EQ(holdings(), before);
}

}  // namespace
}  // namespace corvex::testing
