// Overseas dispatch orders through the real dispatcher: head and entry rules, the audit with its
// stock postings and arrival, boxes and cases, the logistics record, documents, reports, scopes.
#include <gtest/gtest.h>

#include "resources/dispatch_oversea.hpp"
#include "test_support.hpp"

namespace corvex::testing {
namespace {

namespace dso = resources::dispatch_oversea;
// Dispatch::call puts this path in front of every route it calls. The fixture's other helpers post
// to the absolute paths of the warehouse, material and inventory resources.
const std::string kBase = "/supply/dispatch-oversea";

// Checks the two fee helpers without a server. Freight is single price times weight plus other
// fee, rounded to two places: 2.5 × 10 = 25, and adding 3.335 gives 28.34. A non-numeric price
// drops the product term and a null other fee counts as 0. The case 0.1 × 0.2 is compared with
// 0.02, so the product must come out rounded and not as the raw double.
TEST(DispatchOverseaRules, FreightAndItsSplit) {
  struct Fee {
    json trans;
    double total;
  } fees[] = {
      {{{"singlePrice", 2.5}, {"transWeight", 10}}, 25.0},  // other fees empty count 0
      {{{"singlePrice", 2.5}, {"transWeight", 10}, {"otherFee", 3.335}}, 28.34},
      {{{"otherFee", 7}}, 7.0},
      {{{"singlePrice", "x"}, {"transWeight", 10}, {"otherFee", nullptr}}, 0.0},
      {json::object(), 0.0},
      {{{"singlePrice", 0.1}, {"transWeight", 0.2}}, 0.02},
  };
  for (const auto& f : fees) EXPECT_DOUBLE_EQ(dso::total_fee(f.trans), f.total) << f.trans.dump();

  // split_fee shares a fee in proportion to the amounts, to the cent. The last row takes what is
  // left, so the parts add up to the fee exactly: 10 over 1, 1, 1 gives 3.33 twice and then 10 −
  // 6.66 = 3.34. A zero amount gets 0, so 5 over 0, 4 puts all 5 on the second row. An empty list
  // gives no parts, and all-zero amounts give all-zero parts.
  struct Split {
    double fee;
    std::vector<int64_t> amounts;
    std::vector<double> parts;
  } splits[] = {
      {10, {1, 1, 1}, {3.33, 3.33, 3.34}},  // the last takes the rest: the parts add up to the fee
      {25, {30, 70}, {7.5, 17.5}},
      {5, {0, 4}, {0, 5}},
      {5, {}, {}},
      {5, {0, 0}, {0, 0}},
  };
  for (const auto& s : splits) EXPECT_EQ(dso::split_fee(s.fee, s.amounts), s.parts) << s.fee;
}

// Test fixture that starts a TestApp and seeds one enterprise. It creates two local warehouses
// (src, local2), one overseas warehouse in the US, material a with seller SKU MS-A and material b
// without one, plus a clerk and a buyer. Ids are kept as strings and go straight into request
// bodies and paths.
struct Dispatch {
  TestApp t;
  std::string src, oversea, local2, a, b;
  Session clerk, buyer;

  // Creates a record as the administrator at an absolute path and returns its id. A failed create
  // records a test failure and yields an empty id instead of throwing.
  std::string made(const std::string& path, const json& body) {
    auto r = t.call("POST", path, body, &t.admin);
    EXPECT_EQ(r.status, 201) << path << ": " << r.body;
    return r.json_body().value("id", "");
  }
  Dispatch() {
    src = made("/supply/warehouse", {{"name", "深圳仓"}, {"warehouseType", "local"}});
    oversea = made("/supply/warehouse", {{"name", "美西海外仓"}, {"warehouseType", "overseas"}, {"countryCode", "US"}});
    local2 = made("/supply/warehouse", {{"name", "东莞仓"}, {"warehouseType", "local"}});
    a = made("/supply/material", {{"skuCode", "DO-A"}, {"skuName", "调拨甲"}, {"sellerSku", "MS-A"}});
    b = made("/supply/material", {{"skuCode", "DO-B"}, {"skuName", "调拨乙"}});
    clerk = t.add_role_user("clerk1", "clerk");
    buyer = t.add_role_user("buyer1", "buyer");
  }
  // Calls a dispatch route as the administrator unless another session is given. The body defaults
  // to an empty object, while the GET helpers pass nullptr on purpose.
  Reply call(const std::string& method, const std::string& path, const json& body = json::object(), const Session* as = nullptr) {
    return t.call(method, kBase + path, body, as ? as : &t.admin);
  }
  // Creates a draft order and fills in src and the overseas warehouse when the body leaves them
  // out. Entries are always sent as an empty array, so a new order starts with none and tests add
  // them through save-all. The id is read from the nested "form" object of the reply.
  std::string create(json body = json::object()) {
    if (!body.contains("fromWarehouseId")) body["fromWarehouseId"] = src;
    if (!body.contains("toWarehouseId")) body["toWarehouseId"] = oversea;
    body["entries"] = json::array();
    auto r = call("POST", "", body);
    EXPECT_EQ(r.status, 201) << r.body;
    return r.json_body()["form"].value("id", "");
  }
  json detail(const std::string& id) {
    auto r = call("GET", "/" + id, nullptr);
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json_body();
  }
  // Books stock into a warehouse through the inventory resource. ASSERT_EQ here only returns from
  // this helper, so the calling test carries on after a failure.
  void receive(const std::string& wh, const std::string& sku, int64_t q) {
    auto r = t.call("POST", "/supply/inventory/receive", {{"warehouseId", wh}, {"skuId", sku}, {"quantity", q}}, &t.admin);
    ASSERT_EQ(r.status, 200) << r.body;
  }
  // Finds the stock line for a SKU by scanning one page of up to 200 rows. A SKU with no line
  // reads as zero quantity and zero in transit, so "nothing booked" and "booked down to zero" look
  // the same here.
  json line(const std::string& wh, const std::string& sku) {
    json page = t.call("GET", "/supply/inventory/detail?warehouseId=" + wh + "&pageSize=200", nullptr, &t.admin).json_body();
    for (const auto& r : page["data"])
      if (r["skuId"] == sku) return r;
    return json{{"quantity", 0}, {"transferInTransit", 0}};
  }
};

// Checks head validation, numbering and the list filters. The refused bodies each lack a
// warehouse, use one warehouse for both ends, target a local warehouse, or name another
// enterprise's warehouse. That last case is reported as not existing, not as forbidden.
TEST(DispatchOversea, HeadRulesNumberingAndList) {
  Dispatch d;
  Session bob = d.t.add_enterprise("Beta 贸易", "bob");
  std::string theirs = d.t.call("POST", "/supply/warehouse", {{"name", "他仓"}, {"warehouseType", "overseas"}}, &bob, bob.ent)
                           .json_body()["id"];
  struct Bad {
    json body;
    const char* says;
  } bad[] = {
      {{{"toWarehouseId", d.oversea}}, "请选择出库仓与目标仓"},
      {{{"fromWarehouseId", d.src}}, "请选择出库仓与目标仓"},
      {{{"fromWarehouseId", d.oversea}, {"toWarehouseId", d.oversea}}, "相同"},
      {{{"fromWarehouseId", d.src}, {"toWarehouseId", d.local2}}, "海外仓或第三方仓"},
      {{{"fromWarehouseId", d.src}, {"toWarehouseId", theirs}}, "目标仓不存在"},
      {{{"fromWarehouseId", theirs}, {"toWarehouseId", d.oversea}}, "出库仓不存在"},
  };
  for (const auto& c : bad) {
    auto r = d.call("POST", "", c.body);
    EXPECT_EQ(r.status, 400) << c.body.dump();
    EXPECT_NE(r.json_body().value("message", "").find(c.says), std::string::npos) << r.body;
  }
  EXPECT_EQ(d.call("POST", "/list", json::object()).json_body()["total"], 0);

  // The first order gets a number built from the test clock's date and a sequence starting at
  // 0001. It starts at audit status 0 and has its country trimmed from " US " to "US". createDate
  // shows the clock fixed at 2027-01-15 08:00 UTC.
  std::string first = d.create({{"country", " US "}, {"remark", "首批"}});
  json form = d.detail(first)["form"];
  EXPECT_EQ(form["formNo"], "DO-20270115-0001");
  EXPECT_EQ(form["auditStatus"], 0);
  EXPECT_EQ(form["country"], "US");
  EXPECT_EQ(form["creator"], d.t.admin.user);
  EXPECT_EQ(form["createDate"], "2027-01-15T08:00:00.000Z");
  // A client may set its own order number. Reusing a number that already exists is a conflict
  // (409), not a validation error.
  d.create({{"formNo", "MY-7"}, {"country", "JP"}});
  EXPECT_EQ(d.call("POST", "", {{"formNo", "MY-7"}, {"fromWarehouseId", d.src}, {"toWarehouseId", d.oversea}}).status, 409);

  auto rows = [&](const json& filter) { return d.call("POST", "/list", filter).json_body(); };
  // The formNo filter is trimmed and then matched exactly, so "MY" finds nothing while "  MY-7 "
  // finds the one order.
  EXPECT_EQ(rows({{"formNo", "  MY-7 "}})["rows"].size(), 1u);
  EXPECT_EQ(rows({{"formNo", "MY"}})["rows"].size(), 0u);  // exact, not a fragment
  EXPECT_EQ(rows({{"country", "JP"}})["total"], 1);
  // Both drafts come from src and sit at status 0. With pageSize 1, page 2 holds one row while the
  // total still counts both. An audit status outside the known values is refused with 400; these
  // tests use 0, 1 and 9.
  EXPECT_EQ(rows({{"auditStatus", 0}, {"fromWarehouseId", d.src}})["total"], 2);
  EXPECT_EQ(rows({{"auditStatus", 1}})["total"], 0);
  json paged = rows({{"page", 2}, {"pageSize", 1}});
  EXPECT_EQ(paged["total"], 2);
  EXPECT_EQ(paged["rows"].size(), 1u);
  EXPECT_EQ(d.call("POST", "/list", {{"auditStatus", 5}}).status, 400);

  // Another enterprise sees none of it, and a colleague with only read rights cannot create.
  EXPECT_EQ(d.t.call("GET", kBase + "/" + first, nullptr, &bob, bob.ent).status, 404);
  // Another enterprise gets 404 both when reading and when acting, so it cannot tell the order
  // exists. The buyer role is refused with 403 on create.
  EXPECT_EQ(d.t.call("POST", kBase + "/" + first + "/submit", json::object(), &bob, bob.ent).status, 404);
  EXPECT_EQ(d.call("POST", "", {{"fromWarehouseId", d.src}, {"toWarehouseId", d.oversea}}, &d.buyer).status, 403);
}

// Entry rows are resolved and checked one by one. A save either replaces the order's whole entry
// list or changes nothing.
TEST(DispatchOversea, EntriesAreCheckedRowByRowAndSavedWhole) {
  Dispatch d;
  std::string id = d.create();
  json good = {{{"sellerSku", "DO-A"}, {"fnsku", "X001"}, {"amount", 3}},
               {{"sellerSku", ""}, {"fnsku", ""}, {"amount", 0}},  // an untouched new row
               {{"sellerSku", "MS-A"}, {"amount", 2.0}}};          // the seller SKU names the product too
  auto r = d.call("POST", "/" + id + "/entries/save-all", {{"entries", good}});
  ASSERT_EQ(r.status, 200) << r.body;
  // The blank row with amount 0 is dropped, not refused, so three rows save as two. The SKU code
  // DO-A and the seller SKU MS-A both resolve to material a, and 2.0 is stored as the integer 2.
  json entries = d.detail(id)["entries"];
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0]["skuId"], d.a);
  EXPECT_EQ(entries[1]["skuId"], d.a);
  EXPECT_EQ(entries[1]["amount"], 2);

  // Each bad row is sent second, after a valid DO-B row, so the message about an unknown SKU must
  // name row 2. Amounts must be whole and above zero, a row with only an fnsku lacks a SKU, and a
  // row that is not an object is a format error.
  struct Bad {
    json row;
    const char* says;
  } bad[] = {
      {{{"sellerSku", "NOPE"}, {"amount", 1}}, "第 2 行"},
      {{{"sellerSku", "DO-B"}, {"amount", 0}}, "数量"},
      {{{"sellerSku", "DO-B"}, {"amount", 1.5}}, "数量"},
      {{{"sellerSku", "DO-B"}, {"amount", "x"}}, "数量"},
      {{{"sellerSku", "DO-B"}}, "数量"},
      {{{"fnsku", "ONLY"}, {"amount", 1}}, "SKU"},
      {"not a row", "格式"},
  };
  for (const auto& c : bad) {
    json rows = json::array({{{"sellerSku", "DO-B"}, {"amount", 1}}, c.row});
    auto refused = d.call("POST", "/" + id + "/entries/save-all", {{"entries", rows}});
    EXPECT_EQ(refused.status, 400) << c.row.dump();
    EXPECT_NE(refused.json_body().value("message", "").find(c.says), std::string::npos) << refused.body;
  }
  // The valid first row of each refused save was never stored, so the whole list is checked before
  // anything is written.
  EXPECT_EQ(d.detail(id)["entries"].size(), 2u) << "a refused save changes nothing";
  // Saving an empty list empties the order.
  ASSERT_EQ(d.call("POST", "/" + id + "/entries/save-all", {{"entries", json::array()}}).status, 200);
  EXPECT_EQ(d.detail(id)["entries"].size(), 0u);
}

// Follows an order through approval and arrival. Submit needs at least one entry and works only
// once, and examine needs a submitted order. Approval takes stock out of the source warehouse and
// books it as transfer-in-transit at the target. Arrival then turns that transit into quantity
// there.
TEST(DispatchOversea, AuditMovesStockIntoTransitAndArrivalBooksItIn) {
  Dispatch d;
  std::string id = d.create();
  const std::string path = "/" + id;
  EXPECT_EQ(d.call("POST", path + "/submit").status, 409) << "no entries yet";
  EXPECT_EQ(d.call("POST", path + "/examine", {{"decision", "approve"}}).status, 409) << "a draft is not examined";
  ASSERT_EQ(d.call("POST", path + "/entries/save-all",
                   {{"entries", {{{"sellerSku", "DO-A"}, {"amount", 6}}, {{"sellerSku", "DO-B"}, {"amount", 2}}}}})
                .status,
            200);
  ASSERT_EQ(d.call("POST", path + "/submit").status, 200);
  EXPECT_EQ(d.call("POST", path + "/submit").status, 409);

  // Short of B: refused naming it and the shortfall; nothing posted, still submitted.
  d.receive(d.src, d.a, 10);
  d.receive(d.src, d.b, 1);
  // A has 10 against the 6 needed, but B has 1 against 2. Approval is refused with 409, naming
  // DO-B and its shortfall of 2 − 1 = 1. A stays at 10 and the order stays at status 1, so the
  // check runs before any posting.
  auto short_of = d.call("POST", path + "/examine", {{"decision", "approve"}});
  EXPECT_EQ(short_of.status, 409);
  std::string msg = short_of.json_body().value("message", "");
  EXPECT_NE(msg.find("DO-B"), std::string::npos) << msg;
  EXPECT_NE(msg.find("1"), std::string::npos) << msg;
  EXPECT_EQ(d.line(d.src, d.a)["quantity"], 10);
  EXPECT_EQ(d.detail(id)["form"]["auditStatus"], 1);

  // The approver's right is needed; the clerk may not.
  d.receive(d.src, d.b, 5);
  EXPECT_EQ(d.call("POST", path + "/examine", {{"decision", "approve"}}, &d.clerk).status, 403);
  EXPECT_EQ(d.call("POST", path + "/examine", {{"decision", "maybe"}}).status, 400);
  ASSERT_EQ(d.call("POST", path + "/examine", {{"decision", "approve"}}).status, 200);
  EXPECT_EQ(d.line(d.src, d.a)["quantity"], 4);
  EXPECT_EQ(d.line(d.src, d.b)["quantity"], 4);
  EXPECT_EQ(d.line(d.oversea, d.a)["transferInTransit"], 6);
  EXPECT_EQ(d.line(d.oversea, d.b)["transferInTransit"], 2);
  // At least two inventory records must carry the order's number as their source, one per entry.
  // Rows are read from "rows" when that is an array, otherwise from "data".
  json records = d.t.call("POST", "/supply/warehouse/inventory-records/list", {{"pageSize", 50}}, &d.t.admin).json_body();
  int with_no = 0;
  for (const auto& r : records["rows"].is_array() ? records["rows"] : records["data"])
    if (r.value("sourceNo", "") == "DO-20270115-0001") ++with_no;
  EXPECT_GE(with_no, 2) << records.dump();

  // Approved: entries and boxes are read-only; the logistics record is not.
  EXPECT_EQ(d.call("POST", path + "/entries/save-all", {{"entries", json::array()}}).status, 409);
  EXPECT_EQ(d.call("POST", path + "/boxes", {{"boxNum", 1}}).status, 409);
  EXPECT_EQ(d.call("POST", path + "/trans", {{"singlePrice", 2.5}, {"transWeight", 10}}).status, 200);
  EXPECT_EQ(d.call("POST", path + "/examine", {{"decision", "reject"}}).status, 409);
  EXPECT_EQ(d.call("PATCH", path, {{"remark", "改"}}).status, 409);
  EXPECT_EQ(d.call("DELETE", path).status, 409);

  // Arrival: the clerk may (act); once only; bad times refused.
  EXPECT_EQ(d.call("POST", path + "/arrive", {{"arrivalTime", "tomorrow"}}, &d.clerk).status, 400);
  ASSERT_EQ(d.call("POST", path + "/arrive", {{"arrivalTime", "2027-02-01T10:00:00Z"}}, &d.clerk).status, 200);
  EXPECT_EQ(d.line(d.oversea, d.a)["transferInTransit"], 0);
  EXPECT_EQ(d.line(d.oversea, d.a)["quantity"], 6);
  EXPECT_EQ(d.line(d.oversea, d.b)["quantity"], 2);
  EXPECT_EQ(d.detail(id)["form"]["arrivalTime"], "2027-02-01T10:00:00.000Z");
  EXPECT_EQ(d.call("POST", path + "/arrive").status, 409);
  EXPECT_EQ(d.line(d.oversea, d.a)["quantity"], 6);

  // The arrival record totals the entry amounts, 6 + 2 = 8. The ship line reports the freight
  // saved above, 2.5 × 10 = 25, and gives the target warehouse by name.
  json arrival = d.call("GET", path + "/arrival-record", nullptr).json_body();
  EXPECT_EQ(arrival["arrived"], true);
  EXPECT_EQ(arrival["totalAmount"], 8);
  json ship = d.call("GET", path + "/ship-line", nullptr).json_body();
  EXPECT_DOUBLE_EQ(ship["totalFee"].get<double>(), 25.0);
  EXPECT_EQ(ship["to"]["name"], "美西海外仓");
}

// Rejection moves a submitted order to status 9 without posting stock and blocks arrival. A new
// submit then brings the order back to status 1.
TEST(DispatchOversea, RejectedOrdersGoBackAndNeverTouchStock) {
  Dispatch d;
  std::string id = d.create();
  d.receive(d.src, d.a, 3);
  ASSERT_EQ(d.call("POST", "/" + id + "/entries/save-all", {{"entries", {{{"sellerSku", "DO-A"}, {"amount", 3}}}}}).status, 200);
  ASSERT_EQ(d.call("POST", "/" + id + "/submit").status, 200);
  ASSERT_EQ(d.call("POST", "/" + id + "/examine", {{"decision", "reject"}}).status, 200);
  EXPECT_EQ(d.detail(id)["form"]["auditStatus"], 9);
  EXPECT_EQ(d.line(d.src, d.a)["quantity"], 3);
  EXPECT_EQ(d.call("POST", "/" + id + "/arrive").status, 409);
  ASSERT_EQ(d.call("POST", "/" + id + "/submit").status, 200) << "a rejected order may be submitted again";
  EXPECT_EQ(d.detail(id)["form"]["auditStatus"], 1);
}

// Boxes and cases are numbered and checked per order, and their ids cannot be reached through
// another order's path.
TEST(DispatchOversea, BoxesAndCasesBelongToTheirOrder) {
  Dispatch d;
  std::string id = d.create(), other = d.create();
  const std::string path = "/" + id;
  // Numeric box fields accept numeric strings, so "20" comes back as 20.0. A box number already in
  // use is a conflict, and 0 or no number takes the next one, here 2.
  auto box = d.call("POST", path + "/boxes", {{"boxNum", 1}, {"length", 40}, {"width", 30}, {"height", "20"}, {"weight", 8.5}});
  ASSERT_EQ(box.status, 201) << box.body;
  std::string box1 = box.json_body()["id"];
  EXPECT_EQ(box.json_body()["height"], 20.0);
  EXPECT_EQ(d.call("POST", path + "/boxes", {{"boxNum", 1}}).status, 409);
  auto second = d.call("POST", path + "/boxes", {{"boxNum", 0}});  // 0 or empty: the next number
  ASSERT_EQ(second.status, 201);
  EXPECT_EQ(second.json_body()["boxNum"], 2);
  // A zero length, a negative weight, a non-numeric width and a negative box number are each
  // refused. The head's boxNum follows the number of boxes, here 2.
  for (const json& bad : {json{{"length", 0}}, json{{"weight", -1}}, json{{"width", "wide"}}, json{{"boxNum", -2}}})
    EXPECT_EQ(d.call("POST", path + "/boxes", bad).status, 400) << bad.dump();
  EXPECT_EQ(d.detail(id)["form"]["boxNum"], 2);

  // A case needs a SKU that is not blank and a quantity above zero. The SKU is stored trimmed, so
  // " DO-A " reads back as DO-A.
  for (const json& bad : {json{{"sku", " "}, {"quantity", 1}}, json{{"sku", "DO-A"}}, json{{"sku", "DO-A"}, {"quantity", 0}}})
    EXPECT_EQ(d.call("POST", path + "/boxes/" + box1 + "/cases", bad).status, 400) << bad.dump();
  auto c = d.call("POST", path + "/boxes/" + box1 + "/cases", {{"sku", " DO-A "}, {"quantity", 4}});
  ASSERT_EQ(c.status, 201);
  std::string case1 = c.json_body()["id"];
  EXPECT_EQ(d.detail(id)["boxes"][0]["cases"][0]["sku"], "DO-A");

  // Ids of this order's boxes and cases through another order's path: not found.
  EXPECT_EQ(d.call("POST", "/" + other + "/boxes/" + box1 + "/cases", {{"sku", "DO-A"}, {"quantity", 1}}).status, 404);
  EXPECT_EQ(d.call("DELETE", "/" + other + "/cases/" + case1).status, 404);
  EXPECT_EQ(d.call("DELETE", "/" + other + "/boxes/" + box1).status, 404);

  // The label counts both boxes, but its weight comes only from box1, because the second box was
  // created without one: 8.5.
  json label = d.call("GET", path + "/box-label-excel", nullptr).json_body();
  EXPECT_EQ(label["boxCount"], 2);
  EXPECT_DOUBLE_EQ(label["totalWeight"].get<double>(), 8.5);

  // Deleting the case and then its box each answer 204, and the head's boxNum drops back to 1.
  ASSERT_EQ(d.call("DELETE", path + "/cases/" + case1).status, 204);
  EXPECT_EQ(d.detail(id)["boxes"][0]["cases"].size(), 0u);
  ASSERT_EQ(d.call("DELETE", path + "/boxes/" + box1).status, 204);
  EXPECT_EQ(d.detail(id)["form"]["boxNum"], 1);
}

// Covers the freight reports. Only orders with a logistics record are counted, and the rejected
// order is left out of every total.
TEST(DispatchOversea, LogisticsAndTheFreightReports) {
  Dispatch d;
  // Three orders: two to the US (one rejected later), one to Japan, on two days.
  auto order = [&](const std::string& country, const json& trans, const json& entries) {
    std::string id = d.create({{"country", country}});
    EXPECT_EQ(d.call("POST", "/" + id + "/entries/save-all", {{"entries", entries}}).status, 200);
    if (!trans.is_null()) {
      EXPECT_EQ(d.call("POST", "/" + id + "/trans", trans).status, 200);
    }
    return id;
  };
  // us1 starts with 2.5 × 10 + 5 = 30 in freight. It drops to 25 further down when its other fee
  // is cleared.
  std::string us1 = order("US", {{"singlePrice", 2.5}, {"transWeight", 10}, {"otherFee", 5}, {"orderNum", "TRK1"}},
                          {{{"sellerSku", "DO-A"}, {"amount", 1}}, {{"sellerSku", "DO-B"}, {"amount", 3}}});
  order("US", nullptr, {{{"sellerSku", "DO-A"}, {"amount", 1}}});  // no logistics record: not reported
  // The clock moves two days ahead and a fresh admin session is taken, so jp and gone are created
  // on 2027-01-17. jp's freight is 1 × 4 = 4. gone has 100 in other fees but is rejected, so it
  // never counts.
  d.t.now += 2 * 24 * 3600 * 1000LL;
  d.t.admin = d.t.login(TestApp::kCompany, "admin", TestApp::kPassword);
  std::string jp = order("JP", {{"singlePrice", 1}, {"transWeight", 4}}, {{{"sellerSku", "DO-B"}, {"amount", 2}}});
  std::string gone = order("US", {{"otherFee", 100}}, {{{"sellerSku", "DO-A"}, {"amount", 1}}});
  ASSERT_EQ(d.call("POST", "/" + gone + "/submit").status, 200);
  ASSERT_EQ(d.call("POST", "/" + gone + "/examine", {{"decision", "reject"}}).status, 200);

  // The logistics record: numbers ≥ 0, an emptied amount cleared, the total kept with it.
  for (const json& bad : {json{{"singlePrice", -1}}, json{{"transWeight", "heavy"}}, json{{"wtype", 3}}, json{{"orderNum", 5}}})
    EXPECT_EQ(d.call("POST", "/" + jp + "/trans", bad).status, 400) << bad.dump();
  json trans = d.call("POST", "/" + us1 + "/trans", {{"otherFee", nullptr}, {"wtype", 1}}).json_body();
  EXPECT_TRUE(trans["otherFee"].is_null());
  EXPECT_DOUBLE_EQ(trans["totalFee"].get<double>(), 25.0);
  EXPECT_EQ(trans["orderNum"], "TRK1");
  EXPECT_EQ(d.detail(us1)["trans"]["wtype"], 1);

  // Two rows remain: us1 at 25 and jp at 4. The summary's fee is therefore 29 and its weight 10 +
  // 4 = 14, and both equal the sums over the rows.
  json detail = d.call("POST", "/reports/fee-detail", json::object()).json_body();
  ASSERT_EQ(detail["rows"].size(), 2u);
  double fee = 0, weight = 0;
  for (const auto& r : detail["rows"]) {
    fee += r["totalFee"].get<double>();
    weight += r["transWeight"].get<double>();
  }
  EXPECT_EQ(detail["summary"]["count"], 2);
  EXPECT_DOUBLE_EQ(detail["summary"]["totalFee"].get<double>(), fee);
  EXPECT_DOUBLE_EQ(detail["summary"]["totalFee"].get<double>(), 29.0);
  EXPECT_DOUBLE_EQ(detail["summary"]["totalWeight"].get<double>(), weight);

  // Dates are inclusive UTC days on the creation date.
  auto count = [&](const json& f) { return d.call("POST", "/reports/fee-detail", f).json_body()["summary"]["count"].get<int>(); };
  EXPECT_EQ(count({{"dateFrom", "2027-01-15"}, {"dateTo", "2027-01-15"}}), 1);
  EXPECT_EQ(count({{"dateFrom", "2027-01-16"}}), 1);
  EXPECT_EQ(count({{"dateTo", "2027-01-14"}}), 0);
  EXPECT_EQ(count({{"country", "jp"}}), 1);
  for (const json& bad : {json{{"dateFrom", "2027-13-01"}}, json{{"dateFrom", "2027-02-01"}, {"dateTo", "2027-01-01"}}})
    EXPECT_EQ(d.call("POST", "/reports/fee-detail", bad).status, 400) << bad.dump();

  // Per SKU: US1's 25.00 split 1 : 3 over A and B, JP's 4.00 all on B.
  json skus = d.call("POST", "/reports/sku-fee", json::object()).json_body()["summary"];
  ASSERT_EQ(skus.size(), 2u);
  std::map<std::string, json> by;
  for (const auto& s : skus) by[s["sku"]] = s;
  EXPECT_DOUBLE_EQ(by["DO-A"]["totalFee"].get<double>(), 6.25);
  EXPECT_EQ(by["DO-B"]["totalAmount"], 5);
  EXPECT_DOUBLE_EQ(by["DO-B"]["totalFee"].get<double>(), 22.75);
  EXPECT_DOUBLE_EQ(by["DO-B"]["avgUnitFee"].get<double>(), 4.55);

  // Groups come back sorted by key, JP before US, and US holds only us1 at 25. Grouping by
  // warehouse is refused with 400.
  json groups = d.call("POST", "/reports/summary", {{"groupBy", "country"}}).json_body()["groups"];
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0]["key"], "JP");
  EXPECT_EQ(groups[1]["key"], "US");
  EXPECT_EQ(groups[1]["count"], 1);
  EXPECT_DOUBLE_EQ(groups[1]["totalFee"].get<double>(), 25.0);
  EXPECT_EQ(d.call("POST", "/reports/summary", {{"groupBy", "warehouse"}}).status, 400);
}

}  // namespace
}  // namespace corvex::testing
