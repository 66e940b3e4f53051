// The resource engine through the real dispatcher, on declarations made for these tests.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <thread>

#include "common/text.hpp"
#include "resources/engine.hpp"
#include "test_support.hpp"

namespace corvex::testing {
namespace {

using namespace engine;

// Registers the three resources every test in this file uses: products and customers with one
// unique, searchable key each, and orders, which use nearly every declaration feature so the tests
// below can drive each one through HTTP.
void declare(App& app) {
  ResourceDef products("products", "/test/products", "产品");
  products.field("sku", FieldType::kText, kRequired | kUnique | kSearch);
  app.engine().add(std::move(products));

  ResourceDef customers("customers", "/test/customers", "客户");
  customers.field("name", FieldType::kText, kRequired | kUnique | kSearch | kSort).field("region", FieldType::kText, kFilter);
  app.engine().add(std::move(customers));

  ResourceDef orders("orders", "/test/orders", "订单");
  // The number pattern is checked by NumbersFollowTheFormatAndSkipTakenOnes: a day part from the
  // request clock, then a four-digit sequence that restarts each day and steps past values already
  // taken, so a hand-set 0003 makes the next generated number 0004.
  orders.number("orderNo", "PO-{YYYYMMDD}-{seq:4}")
      .field("customerId", FieldType::kText, kRequired | kFilter).refers_to("customers")
      .field("amount", FieldType::kMoney)
      .field("qty", FieldType::kInteger)
      .field("dueDate", FieldType::kDate, kFilter | kSort)
      .filter("dueFrom", "dueDate", FilterOp::kGte)
      .filter("dueTo", "dueDate", FilterOp::kLte)
      .field("urgent", FieldType::kBoolean, kFilter)
      .field("note", FieldType::kText, kSearch)
      .field("kind", FieldType::kText).one_of({"normal", "sample"})
      .status("status", "draft",
              {{"submit", {"draft"}, "submitted"},
               {"approve", {"submitted"}, "approved"},
               {"cancel", {"draft", "submitted"}, "cancelled"}})
      .deletable_in({"draft", "cancelled"})
      .lines_refer_to("items", "productId", "products")
      .legacy_get("cancel")
      .shareable_as("test_order")
      .index({"customerId", "dueDate"})
      // A business rule in C++: the total is the server's, rounded to cents.
      .before_save([](Scope&, json& doc, const json*) {
        // A qty of 0 or below is refused here with the message InputIsValidatedByType looks for;
        // on PATCH the hook sees the merged record, so fields the request did not send are present
        // too.
        if (doc.contains("qty") && doc["qty"].get<int64_t>() <= 0) http::fail(400, "数量必须大于 0");
        // total is always derived, never taken from the client: amount 1.01 and qty 3 give 3.03,
        // amount 10 and qty 3 give 30. When either input is missing or was cleared with null, any
        // old total is erased, as PatchIsPartialAndNullClears checks.
        if (doc.contains("amount") && doc.contains("qty"))
          doc["total"] = round_money(doc["amount"].get<double>() * double(doc["qty"].get<int64_t>()));
        else
          doc.erase("total");
      });
  app.engine().add(std::move(orders));
}

// gtest builds a new EngineTest, and with it a new TestApp declared by declare, for every TEST_F.
class EngineTest : public ::testing::Test {
 protected:
  TestApp t{declare};
  // Creates a customer in region east, as admin unless another session is given, and returns its
  // id; a non-201 is reported but the test goes on.
  std::string customer(const std::string& name, const Session* as = nullptr) {
    auto r = t.call("POST", "/test/customers", {{"name", name}, {"region", "east"}}, as ? as : &t.admin);
    EXPECT_EQ(r.status, 201) << r.body;
    return r.json_body()["id"];
  }
  // Returns the whole stored order, so callers can read server-made fields such as orderNo, total
  // and status.
  json order(const json& body, const Session* as = nullptr) {
    auto r = t.call("POST", "/test/orders", body, as ? as : &t.admin);
    EXPECT_EQ(r.status, 201) << r.body;
    return r.json_body();
  }
};

TEST_F(EngineTest, NumbersFollowTheFormatAndSkipTakenOnes) {
  std::string c = customer("c1");
  // The first order of the day gets sequence 0001.
  EXPECT_EQ(order({{"customerId", c}})["orderNo"], "PO-20270115-0001");
  EXPECT_EQ(order({{"customerId", c}})["orderNo"], "PO-20270115-0002");
  // A client-sent orderNo is stored as given and takes 0003 before the generator reaches it.
  EXPECT_EQ(order({{"customerId", c}, {"orderNo", "PO-20270115-0003"}})["orderNo"], "PO-20270115-0003");
  // The generator skips the hand-set 0003 and issues 0004.
  EXPECT_EQ(order({{"customerId", c}})["orderNo"], "PO-20270115-0004");
  t.now += 86400000;  // next day starts again at 0001
  Session later = t.login(TestApp::kCompany, "admin", TestApp::kPassword);
  EXPECT_EQ(order({{"customerId", c}}, &later)["orderNo"], "PO-20270116-0001");
  // Reusing a generated number is a 409 whose message names the orderNo field.
  auto dup = t.call("POST", "/test/orders", {{"customerId", c}, {"orderNo", "PO-20270116-0001"}}, &later);
  EXPECT_EQ(dup.status, 409);
  EXPECT_NE(dup.json_body()["message"].get<std::string>().find("orderNo"), std::string::npos);
}

// Four threads each create 25 orders against one TestApp, so 100 creates race for the sequence;
// every number must be distinct and every create stored.
TEST(EngineConcurrency, ParallelCreatesGetDistinctNumbers) {
  // The process id in the directory name keeps concurrent test processes from sharing one database
  // file.
  auto dir = std::filesystem::temp_directory_path() / ("corvex-engine-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  {
    // A database file under dir instead of the store the one-argument constructor uses.
    TestApp t(declare, (dir / "db.sqlite").string());
    auto c = t.call("POST", "/test/customers", {{"name", "c"}}, &t.admin).json_body()["id"].get<std::string>();
    std::vector<std::thread> threads;
    std::mutex m;
    std::vector<std::string> numbers;
    for (int i = 0; i < 4; ++i)
      threads.emplace_back([&] {
        for (int k = 0; k < 25; ++k) {
          auto r = t.call("POST", "/test/orders", {{"customerId", c}}, &t.admin);
          // The lock serialises the check and the push into the shared vector; t.call runs outside
          // it, so the creates overlap.
          std::lock_guard lock(m);
          EXPECT_EQ(r.status, 201) << r.body;
          numbers.push_back(r.json_body()["orderNo"]);
        }
      });
    for (auto& th : threads) th.join();
    // Any repeated number would shrink the set below 100.
    EXPECT_EQ(std::set<std::string>(numbers.begin(), numbers.end()).size(), 100u);
    // The stored total must also be 100, so no create was lost; pageSize 1 keeps the reply small.
    EXPECT_EQ(t.call("POST", "/test/orders/list", {{"page", 1}, {"pageSize", 1}}, &t.admin).json_body()["total"], 100);
  }
  std::filesystem::remove_all(dir);
}

TEST_F(EngineTest, InputIsValidatedByType) {
  std::string c = customer("c1");
  struct Case {
    json body;
    int status;
    // Each case must answer with its status and a message containing this text, mostly the
    // offending field's name.
    const char* message;  // part of the message, or the stored value check below
  };
  // In order: an impossible calendar day, a date in the wrong form, a fractional and a non-numeric
  // qty, a qty the before_save hook refuses, a non-boolean urgent, a kind outside one_of, a
  // customerId matching no customer, a line whose productId matches no product (reported by its
  // lines path), a body without the required customerId, and a body that is not a JSON object.
  const std::vector<Case> cases = {
      {{{"customerId", c}, {"dueDate", "2027-02-30"}}, 400, "dueDate"},
      {{{"customerId", c}, {"dueDate", "15/01/2027"}}, 400, "dueDate"},
      {{{"customerId", c}, {"qty", 3.5}}, 400, "qty"},
      {{{"customerId", c}, {"qty", "x"}}, 400, "qty"},
      {{{"customerId", c}, {"qty", 0}}, 400, "数量必须大于 0"},
      {{{"customerId", c}, {"urgent", "yes"}}, 400, "urgent"},
      {{{"customerId", c}, {"kind", "bulk"}}, 400, "kind"},
      {{{"customerId", "nope"}}, 400, "customerId"},
      {{{"customerId", c}, {"items", {{{"productId", "nope"}}}}}, 400, "items.productId"},
      {json::object(), 400, "customerId"},
      {json::array(), 400, "JSON 对象"},
  };
  for (const auto& k : cases) {
    auto r = t.call("POST", "/test/orders", k.body, &t.admin);
    EXPECT_EQ(r.status, k.status) << k.body.dump() << " -> " << r.body;
    EXPECT_NE(r.json_body()["message"].get<std::string>().find(k.message), std::string::npos) << r.body;
  }
  auto list = t.call("POST", "/test/orders/list", {{"page", 1}, {"pageSize", 20}}, &t.admin);
  // None of the refused bodies left a row behind.
  EXPECT_EQ(list.json_body()["total"], 0) << "a refused create stores nothing";

  // Accepted inputs are converted: money and integers sent as text are parsed, a full timestamp is
  // cut to its date, and 1 counts as true.
  auto ok = order({{"customerId", c}, {"amount", "1.005"}, {"qty", "3"}, {"dueDate", "2027-02-28T23:30:00+08:00"},
                   {"urgent", 1}});
  // 1.01 is expected even though the nearest double to 1.005 lies just below it, so plain binary
  // rounding of the parsed number would give 1.00.
  EXPECT_EQ(ok["amount"], 1.01);
  EXPECT_EQ(ok["qty"], 3);
  // total is computed from the converted values: 1.01 × 3 = 3.03.
  EXPECT_EQ(ok["total"], 3.03);
  EXPECT_EQ(ok["dueDate"], "2027-02-28");
  EXPECT_EQ(ok["urgent"], true);
  EXPECT_EQ(ok["status"], "draft");
  // createdAt comes from the test clock t.now, in ISO form with milliseconds and a Z suffix.
  EXPECT_EQ(ok["createdAt"], "2027-01-15T08:00:00.000Z");
}

TEST_F(EngineTest, PatchIsPartialAndNullClears) {
  std::string c = customer("c1");
  auto o = order({{"customerId", c}, {"note", "first"}, {"amount", 10}, {"qty", 2}});
  std::string id = o["id"];
  // One second later, so updatedAt can be told apart from createdAt.
  t.now += 1000;
  auto r = t.call("PATCH", "/test/orders/" + id, {{"qty", 3}}, &t.admin);
  ASSERT_EQ(r.status, 200) << r.body;
  auto j = r.json_body();
  EXPECT_EQ(j["note"], "first");
  EXPECT_EQ(j["qty"], 3);
  // before_save recomputes from the merged record: the stored amount 10 times the new qty 3.
  EXPECT_EQ(j["total"], 30.0);
  EXPECT_EQ(j["updatedAt"], "2027-01-15T08:00:01.000Z");
  EXPECT_EQ(j["createdAt"], "2027-01-15T08:00:00.000Z");
  // null removes a field; with amount gone, before_save erases total as well.
  j = t.call("PATCH", "/test/orders/" + id, {{"note", nullptr}, {"amount", nullptr}}, &t.admin).json_body();
  EXPECT_FALSE(j.contains("note"));
  EXPECT_FALSE(j.contains("total"));
  EXPECT_EQ(j["qty"], 3);
  // Clearing a required field is a 400, and the record keeps its customerId.
  auto bad = t.call("PATCH", "/test/orders/" + id, {{"customerId", nullptr}}, &t.admin);
  EXPECT_EQ(bad.status, 400);
  EXPECT_EQ(t.call("GET", "/test/orders/" + id, nullptr, &t.admin).json_body()["customerId"], c)
      << "a refused PATCH changes nothing";
  // PUT with only note also leaves qty untouched, so it merges like PATCH.
  EXPECT_EQ(t.call("PUT", "/test/orders/" + id, {{"note", "put"}}, &t.admin).json_body()["qty"], 3);
}

TEST_F(EngineTest, StatusMachineRefusesIllegalTransitionsWith409) {
  std::string c = customer("c1");
  std::string id = order({{"customerId", c}})["id"];
  // approve is declared only from submitted, so from draft it is a 409 whose message names the
  // current status.
  auto approve = t.call("POST", "/test/orders/" + id + "/approve", {{"comment", "too early"}}, &t.admin);
  EXPECT_EQ(approve.status, 409);
  EXPECT_NE(approve.json_body()["message"].get<std::string>().find("draft"), std::string::npos);
  auto submit = t.call("POST", "/test/orders/" + id + "/submit", {{"comment", "ok"}}, &t.admin);
  ASSERT_EQ(submit.status, 200) << submit.body;
  EXPECT_EQ(submit.json_body()["status"], "submitted");
  EXPECT_EQ(t.call("POST", "/test/orders/" + id + "/submit", nullptr, &t.admin).status, 409);
  // A status set through PATCH is checked against the declared transitions; none leads from
  // submitted back to draft.
  EXPECT_EQ(t.call("PATCH", "/test/orders/" + id, {{"status", "draft"}}, &t.admin).status, 409);
  EXPECT_EQ(t.call("GET", "/test/orders/" + id, nullptr, &t.admin).json_body()["status"], "submitted");
  // submitted to approved matches the approve action, so PATCH may make that move.
  auto via_patch = t.call("PATCH", "/test/orders/" + id, {{"status", "approved"}}, &t.admin);
  EXPECT_EQ(via_patch.status, 200);
  EXPECT_EQ(via_patch.json_body()["status"], "approved");
  // An action that was never declared is a 404, not a 409.
  EXPECT_EQ(t.call("POST", "/test/orders/" + id + "/teleport", nullptr, &t.admin).status, 404);
  // The history keeps who did what, in order.
  auto conn = t.app->db().acquire();
  // seq keeps the history rows in the order they were written.
  auto st = conn->prepare("SELECT action, from_status, to_status, comment FROM record_history WHERE record_id = ? ORDER BY seq");
  st.bind(1, id);
  std::vector<std::string> seen;
  while (st.step()) seen.push_back(st.get_text(0) + ":" + st.get_text(1) + ">" + st.get_text(2) + ":" + st.get_text(3));
  // Each entry reads action:from>to:comment. The create has no from status, the PATCH move is
  // logged under the action it matched with no comment, and the refused calls left nothing.
  EXPECT_EQ(seen, (std::vector<std::string>{"create:>draft:", "submit:draft>submitted:ok", "approve:submitted>approved:"}));
}

TEST_F(EngineTest, ErrorsForUnknownIdsBadJsonAndHugeBodies) {
  // A well-formed id that matches nothing is a 404 for read, update and delete alike.
  EXPECT_EQ(t.call("GET", "/test/orders/0123456789abcdef01234567", nullptr, &t.admin).status, 404);
  EXPECT_EQ(t.call("PATCH", "/test/orders/0123456789abcdef01234567", {{"note", "x"}}, &t.admin).status, 404);
  EXPECT_EQ(t.call("DELETE", "/test/orders/0123456789abcdef01234567", nullptr, &t.admin).status, 404);
  // Truncated JSON is a 400 with a fixed message.
  auto bad = t.call("POST", "/test/customers", std::string("{\"name\":"), &t.admin);
  EXPECT_EQ(bad.status, 400);
  EXPECT_EQ(bad.json_body()["message"], "请求体不是有效的 JSON");
  // A body of just over 3 MiB is refused with 413.
  std::string huge = "{\"name\":\"" + std::string(3 * 1024 * 1024, 'x') + "\"}";
  EXPECT_EQ(t.call("POST", "/test/customers", huge, &t.admin).status, 413);
  // The collection path takes no DELETE, so the method itself is refused with 405.
  EXPECT_EQ(t.call("DELETE", "/test/customers", nullptr, &t.admin).status, 405);
}

TEST_F(EngineTest, ListsPageFilterSearchAndSort) {
  std::string c1 = customer("c1"), c2 = customer("c2");
  // 25 orders: odd i go to c1 (12), even i to c2 (13); i divisible by 5 are urgent (0, 5, 10, 15,
  // 20); only i = 7 has a note with the LIKE wildcards % and _; due days run 1 to 25 of one month.
  for (int i = 0; i < 25; ++i) {
    char due[16];
    std::snprintf(due, sizeof due, "2027-03-%02d", i + 1);
    order({{"customerId", i % 2 ? c1 : c2}, {"dueDate", due}, {"urgent", i % 5 == 0}, {"note", i == 7 ? "Rush 50%_off" : "plain"}});
  }
  auto page = [&](json body) {
    auto r = t.call("POST", "/test/orders/list", body, &t.admin);
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json_body();
  };
  auto all = page({{"page", 2}, {"pageSize", 10}});
  EXPECT_EQ(all["total"], 25);
  ASSERT_EQ(all["rows"].size(), 10u);
  // Newest first, page 2 of 10 begins with i = 14, due on day 15.
  EXPECT_EQ(all["rows"][0]["dueDate"], "2027-03-15") << "newest first by default";
  EXPECT_EQ(page({{"page", 3}, {"pageSize", 10}})["rows"].size(), 5u);
  EXPECT_EQ(page({{"page", 1}, {"pageSize", 10}, {"urgent", true}})["total"], 5);
  EXPECT_EQ(page({{"page", 1}, {"pageSize", 10}, {"customerId", c1}})["total"], 12);
  // An array value matches any of its ids: 12 + 13.
  EXPECT_EQ(page({{"page", 1}, {"pageSize", 10}, {"customerId", {c1, c2}}})["total"], 25);
  // dueFrom and dueTo are inclusive bounds on dueDate: days 10, 11 and 12.
  EXPECT_EQ(page({{"page", 1}, {"pageSize", 10}, {"dueFrom", "2027-03-10"}, {"dueTo", "2027-03-12"}})["total"], 3);
  // % and _ match only themselves, so only the note of i = 7 is found.
  EXPECT_EQ(page({{"page", 1}, {"pageSize", 10}, {"search", "50%_"}})["total"], 1) << "LIKE wildcards are literal";
  // Search ignores case: rush finds Rush.
  EXPECT_EQ(page({{"page", 1}, {"pageSize", 10}, {"search", "rush"}})["total"], 1);
  // An empty filter value and an undeclared filter name are both ignored rather than refused.
  EXPECT_EQ(page({{"page", 1}, {"pageSize", 10}, {"customerId", ""}, {"unknownFilter", "x"}})["total"], 25);
  auto sorted = page({{"page", 1}, {"pageSize", 3}, {"sortBy", "dueDate"}, {"sortOrder", "asc"}});
  EXPECT_EQ(sorted["rows"][0]["dueDate"], "2027-03-01");
  // note is not declared with kSort, so sorting by it is a 400.
  EXPECT_EQ(t.call("POST", "/test/orders/list", {{"sortBy", "note"}}, &t.admin).status, 400);

  // Without page, GET answers a bare array of the filtered rows; with page, the same rows/total
  // object as the list call.
  auto arr = t.call("GET", "/test/orders?urgent=true", nullptr, &t.admin).json_body();
  ASSERT_TRUE(arr.is_array());
  EXPECT_EQ(arr.size(), 5u);
  auto paged = t.call("GET", "/test/orders?page=1&pageSize=4", nullptr, &t.admin).json_body();
  EXPECT_EQ(paged["rows"].size(), 4u);
  EXPECT_EQ(paged["total"], 25);
}

TEST_F(EngineTest, FiltersAndSortsUseIndexes) {
  const auto& d = t.app->engine().def("orders");
  auto conn = t.app->db().acquire();
  struct Case {
    json filters;
    std::string sort;
  };
  // Filters on customerId, status and urgent, a range with sorting on dueDate, the declared
  // (customerId, dueDate) index used for both, and sorting by orderNo alone.
  const std::vector<Case> cases = {{json::object(), ""},
                                   {{{"customerId", "c"}}, ""},
                                   {{{"status", "draft"}}, ""},
                                   {{{"urgent", true}}, ""},
                                   {{{"dueFrom", "2027-01-01"}}, "dueDate"},
                                   {{{"customerId", "c"}}, "dueDate"},
                                   {json::object(), "orderNo"}};
  for (const auto& c : cases) {
    ListQuery q;
    q.filters = c.filters;
    q.sort_by = c.sort;
    if (conn->postgres()) {
      // A handful of rows: PostgreSQL would rightly scan and sort them. Told to avoid both, it
      // must still find an index that answers the filter in list order.
      conn->exec_script("SET enable_seqscan = off; SET enable_sort = off");
      std::string plan = t.app->engine().query_plan(*conn, d, t.admin.ent, q);
      // RESET puts both settings back before the next case uses this connection.
      conn->exec_script("RESET enable_seqscan; RESET enable_sort");
      EXPECT_NE(plan.find("Index Scan"), std::string::npos) << c.filters.dump() << " " << c.sort << "\n" << plan;
      EXPECT_EQ(plan.find("Sort"), std::string::npos) << c.filters.dump() << " " << c.sort << "\n" << plan;
      continue;
    }
    // In SQLite's plan, USING INDEX shows an index serving the lookup and TEMP B-TREE shows rows
    // sorted apart from any index.
    std::string plan = t.app->engine().query_plan(*conn, d, t.admin.ent, q);
    EXPECT_NE(plan.find("USING INDEX"), std::string::npos) << c.filters.dump() << " " << c.sort << "\n" << plan;
    EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << c.filters.dump() << " " << c.sort << "\n" << plan;
  }
}

TEST_F(EngineTest, CachedTotalsFollowWrites) {
  std::string c = customer("c1");
  // Page 2 with pageSize 1 keeps the total from being the count of returned rows; it must be the
  // counted total, kept in step with writes.
  auto total = [&] {
    return t.call("POST", "/test/orders/list", {{"page", 2}, {"pageSize", 1}, {"customerId", c}}, &t.admin)
        .json_body()["total"]
        .get<int>();
  };
  EXPECT_EQ(total(), 0);
  std::string a = order({{"customerId", c}})["id"];
  order({{"customerId", c}});
  EXPECT_EQ(total(), 2);
  EXPECT_EQ(t.call("DELETE", "/test/orders/" + a, nullptr, &t.admin).status, 204);
  EXPECT_EQ(total(), 1);
}

TEST_F(EngineTest, DeleteIsRefusedWhileOthersReferToTheRecord) {
  std::string c = customer("c1");
  auto p = t.call("POST", "/test/products", {{"sku", "S-1"}}, &t.admin).json_body();
  std::string o = order({{"customerId", c}, {"items", {{{"productId", p["id"]}, {"qty", 2}}}}})["id"];

  // The one order pointing at the customer blocks its delete; the message carries the count and
  // the referring resource's label.
  auto refused = t.call("DELETE", "/test/customers/" + c, nullptr, &t.admin);
  EXPECT_EQ(refused.status, 409);
  EXPECT_NE(refused.json_body()["message"].get<std::string>().find("1 条订单"), std::string::npos) << refused.body;
  // A reference from an order's lines, declared by lines_refer_to, blocks a product delete the
  // same way, with a message naming the lines.
  auto refused_line = t.call("DELETE", "/test/products/" + p["id"].get<std::string>(), nullptr, &t.admin);
  EXPECT_EQ(refused_line.status, 409);
  EXPECT_NE(refused_line.json_body()["message"].get<std::string>().find("明细"), std::string::npos);

  t.call("POST", "/test/orders/" + o + "/submit", nullptr, &t.admin);
  // deletable_in allows delete only in draft or cancelled.
  auto not_now = t.call("DELETE", "/test/orders/" + o, nullptr, &t.admin);
  EXPECT_EQ(not_now.status, 409) << "a submitted order cannot be deleted";
  // The older GET form of an action, then the delete frees the customer.
  auto legacy = t.call("GET", "/test/orders/cancel?id=" + o, nullptr, &t.admin);
  EXPECT_EQ(legacy.status, 204);
  EXPECT_TRUE(legacy.body.empty());
  auto gone = t.call("DELETE", "/test/orders/" + o, nullptr, &t.admin);
  EXPECT_EQ(gone.status, 204);
  EXPECT_TRUE(gone.body.empty());
  // With the cancelled order deleted, nothing refers to the customer or the product any more.
  EXPECT_EQ(t.call("DELETE", "/test/customers/" + c, nullptr, &t.admin).status, 204);
  EXPECT_EQ(t.call("DELETE", "/test/products/" + p["id"].get<std::string>(), nullptr, &t.admin).status, 204);
}

TEST_F(EngineTest, NoQueryCrossesEnterprises) {
  Session other = t.add_enterprise("Other Co", "boss");
  std::string c = customer("shared-name");
  std::string o = order({{"customerId", c}})["id"];
  // The same unique value is fine in another enterprise.
  std::string theirs = customer("shared-name", &other);

  // Each call on another enterprise's record answers as for an unknown id, 404.
  EXPECT_EQ(t.call("GET", "/test/orders/" + o, nullptr, &other).status, 404);
  EXPECT_EQ(t.call("PATCH", "/test/orders/" + o, {{"note", "x"}}, &other).status, 404);
  EXPECT_EQ(t.call("POST", "/test/orders/" + o + "/submit", nullptr, &other).status, 404);
  EXPECT_EQ(t.call("DELETE", "/test/orders/" + o, nullptr, &other).status, 404);
  EXPECT_EQ(t.call("POST", "/test/orders/list", {{"page", 1}, {"pageSize", 10}}, &other).json_body()["total"], 0);
  // An id from another enterprise is refused as a reference just like an unknown one.
  EXPECT_EQ(t.call("POST", "/test/orders", {{"customerId", c}}, &other).status, 400) << "cannot point at a foreign record";
  // Asking for an enterprise the user does not belong to.
  auto foreign = t.call("POST", "/test/orders/list", {{"page", 1}}, &t.admin, other.ent);
  EXPECT_EQ(foreign.status, 403);
  EXPECT_EQ(t.call("GET", "/test/orders/" + o, nullptr, &t.admin).json_body()["status"], "draft");
  EXPECT_EQ(t.call("POST", "/test/customers/list", {{"page", 1}}, &other).json_body()["total"], 1);
  (void)theirs;
}

TEST_F(EngineTest, BulkActionsReportEachOutcome) {
  std::string c = customer("c1");
  std::string a = order({{"customerId", c}})["id"], b = order({{"customerId", c}})["id"];
  t.call("POST", "/test/orders/" + b + "/submit", nullptr, &t.admin);
  // a is in draft, b already submitted, the third id matches nothing.
  auto r = t.call("POST", "/test/orders/submit", {{"ids", {a, b, "0123456789abcdef01234567"}}}, &t.admin);
  ASSERT_EQ(r.status, 200) << r.body;
  auto j = r.json_body();
  // Each id lands in exactly one count: a updated, b skipped, the unknown one missing.
  EXPECT_EQ(j["updated"], 1);
  EXPECT_EQ(j["skipped"], 1);
  EXPECT_EQ(j["missing"], 1);
  EXPECT_EQ(t.call("GET", "/test/orders/" + a, nullptr, &t.admin).json_body()["status"], "submitted");
  // Both are submitted now, outside deletable_in, so both are skipped.
  auto del = t.call("POST", "/test/orders/batch-delete", {{"ids", {a, b}}}, &t.admin).json_body();
  EXPECT_EQ(del["deleted"], 0);
  EXPECT_EQ(del["skipped"], 2);
  EXPECT_EQ(t.call("POST", "/test/orders/submit", {{"nope", 1}}, &t.admin).status, 400);
}

TEST_F(EngineTest, SharingAGrantWithAColleague) {
  std::string colleague = t.add_user(t.admin, "li");
  std::string c = customer("c1");
  std::string o = order({{"customerId", c}})["id"];
  // The list holds one entry, the colleague; admin does not appear in its own team list.
  auto team = t.call("GET", "/shares/team-users", nullptr, &t.admin).json_body();
  ASSERT_EQ(team.size(), 1u);
  EXPECT_EQ(team[0]["id"], colleague);
  // test_order is the type declared with shareable_as.
  json grant = {{"resourceType", "test_order"}, {"resourceId", o}, {"targetUserId", colleague},
                {"permission", "write"}, {"expiresAt", nullptr}};
  auto made = t.call("POST", "/shares", grant, &t.admin);
  ASSERT_EQ(made.status, 201) << made.body;
  EXPECT_EQ(made.json_body()["targetId"], colleague);
  EXPECT_EQ(made.json_body()["name"], "li");
  EXPECT_EQ(t.call("POST", "/shares", grant, &t.admin).status, 409);
  grant["permission"] = "owner";
  // owner is not a permission a grant may carry.
  EXPECT_EQ(t.call("POST", "/shares", grant, &t.admin).status, 400);
  grant["permission"] = "read";
  grant["resourceType"] = "purchase_order_x";
  // An undeclared resource type is a 400 even with a valid permission.
  EXPECT_EQ(t.call("POST", "/shares", grant, &t.admin).status, 400);
  auto list = t.call("GET", "/shares?resourceType=test_order&resourceId=" + o, nullptr, &t.admin).json_body();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_TRUE(list[0]["expiresAt"].is_null());
  // Deleting the order takes its grants with it: nothing is left pointing at nothing.
  EXPECT_EQ(t.call("DELETE", "/test/orders/" + o, nullptr, &t.admin).status, 204);
  EXPECT_EQ(t.call("GET", "/shares?resourceType=test_order&resourceId=" + o, nullptr, &t.admin).json_body().size(), 0u);
}

}  // namespace
}  // namespace corvex::testing
