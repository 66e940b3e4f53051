// The engine's text search and input limits, on declarations made for these tests.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "http/app.hpp"
#include "resources/engine.hpp"
#include "test_support.hpp"

namespace corvex::testing {
namespace {

using namespace engine;

// Registers a test resource "items" with one field per rule under test. code is required, unique,
// searchable and sortable, title is searchable, and region is a filter. label is capped at 10
// characters and colour takes a colour value. There are money, number and integer fields, and
// percent is limited to 0..100.
void declare(App& app) {
  ResourceDef items("items", "/test/items", "条目");
  items.field("code", FieldType::kText, kRequired | kUnique | kSearch | kSort)
      .field("title", FieldType::kText, kSearch)
      .field("region", FieldType::kText, kFilter)
      .field("remark")
      .field("label").max_length(10)
      .field("colour").colour()
      .field("price", FieldType::kMoney)
      .field("weight", FieldType::kNumber)
      .field("qty", FieldType::kInteger)
      .field("percent", FieldType::kNumber).range(0, 100);
  app.engine().add(std::move(items));
}

// Fixture whose TestApp declares the items resource. Its helpers act as the administrator unless
// another session is given.
class SearchTest : public ::testing::Test {
 protected:
  TestApp t{declare};
  // Returns the new id, or an empty string after recording a failure, so a refused create never
  // reaches the json access.
  std::string item(const json& body, const Session* as = nullptr) {
    auto r = t.call("POST", "/test/items", body, as ? as : &t.admin);
    EXPECT_EQ(r.status, 201) << r.body;
    return r.status == 201 ? r.json_body()["id"].get<std::string>() : "";
  }
  json page(json body, const Session* as = nullptr) {
    if (!body.contains("pageSize")) body["pageSize"] = 50;
    auto r = t.call("POST", "/test/items/list", body, as ? as : &t.admin);
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json_body();
  }
  // Returns the set of codes a search finds and checks that the total equals the size of that set.
  // A row returned twice, or a match beyond the 50-row page, therefore fails the test.
  std::set<std::string> codes(const std::string& term, json extra = json::object()) {
    extra["search"] = term;
    std::set<std::string> out;
    json p = page(extra);
    for (const auto& r : p["rows"]) out.insert(r["code"].get<std::string>());
    EXPECT_EQ(p["total"].get<size_t>(), out.size()) << term;
    return out;
  }
};

// Search is a substring match within each searchable field, in any letter case, with the term
// taken literally.
TEST_F(SearchTest, TermsOfAnyLengthMatchAsPlainText) {
  item({{"code", "ABC-100"}, {"title", "台灯 Desk lamp"}});
  item({{"code", "abc-200"}, {"title", "灯具套装"}});
  item({{"code", "P-50%_OFF"}, {"title", "half price"}});
  item({{"code", "Q-QUOTE"}, {"title", R"(say "hi" now)"}});
  item({{"code", "OPS-1"}, {"title", "a*b OR c NEAR(x) code:zz"}});
  item({{"code", "XY"}, {"title", "z"}});
  item({{"code", "ZZC-1"}, {"title", "100 zz"}});
  struct Case {
    std::string term;
    std::set<std::string> expected;
  };
  // "z" finds XY by its title, OPS-1 by "code:zz" and ZZC-1 by its code. "100台" and "lamp灯" find
  // nothing because code and title are separate values. "zzc-100" finds nothing even though
  // "zzc-1" is in ZZC-1's code and "100" in its title.
  const std::vector<Case> cases = {
      // three characters and more: through the trigram index, any letter case
      {"abc", {"ABC-100", "abc-200"}},
      {"ABC-1", {"ABC-100"}},
      {"desk LAMP", {"ABC-100"}},
      {"灯具套", {"abc-200"}},
      {"lamp灯", {}},
      // one or two characters: no trigram, still found
      {"灯", {"ABC-100", "abc-200"}},
      {"灯具", {"abc-200"}},
      {"xy", {"XY"}},
      {"z", {"XY", "OPS-1", "ZZC-1"}},
      {"-2", {"abc-200"}},
      // what LIKE or the index's query language would read as syntax is text
      {"%", {"P-50%_OFF"}},
      {"_", {"P-50%_OFF"}},
      {"50%_", {"P-50%_OFF"}},
      {"0%", {"P-50%_OFF"}},
      {"\"", {"Q-QUOTE"}},
      {"\"hi\"", {"Q-QUOTE"}},
      {"a*b OR c", {"OPS-1"}},
      {"OR", {"OPS-1"}},
      {"NEAR(", {"OPS-1"}},
      {"code:zz", {"OPS-1"}},
      {"code:", {"OPS-1"}},
      {"*", {"OPS-1"}},
      {"ABC*", {}},
      {"abc OR xy", {}},
      // a value's end is searchable, and terms never match across two fields
      {"-100", {"ABC-100"}},
      {"00", {"ABC-100", "abc-200", "ZZC-1"}},
      {"100台", {}},
      // every piece of the term present, but not the term itself
      {"zzc-1", {"ZZC-1"}},
      {"zzc-100", {}},
      {"C-100", {"ABC-100"}},
  };
  for (const auto& c : cases) EXPECT_EQ(codes(c.term), c.expected) << "search «" << c.term << "»";
  EXPECT_EQ(codes("  abc  ").size(), 2u) << "the term is trimmed";
  // Page 2 of size 1 holds only the second of the two matches for 灯, yet the total is still 2.
  EXPECT_EQ(page({{"search", "灯"}, {"pageSize", 1}, {"page", 2}})["total"], 2) << "totals count every match, not the page";
}

TEST_F(SearchTest, TheIndexFollowsCreateUpdateDeleteAndStaysPerEnterprise) {
  std::string a = item({{"code", "KEEP-1"}, {"title", "蓝色水杯"}});
  std::string b = item({{"code", "GONE-1"}, {"title", "红色水杯"}});
  EXPECT_EQ(codes("水杯"), (std::set<std::string>{"KEEP-1", "GONE-1"}));
  // After the title changes, its old words stop matching and the new ones match. Setting the title
  // to null drops it from search, while the code keeps the record findable. After deletion,
  // neither field of b matches.
  ASSERT_EQ(t.call("PATCH", "/test/items/" + a, {{"title", "绿色茶壶"}}, &t.admin).status, 200);
  EXPECT_EQ(codes("蓝色"), std::set<std::string>{});
  EXPECT_EQ(codes("绿色茶"), std::set<std::string>{"KEEP-1"});
  ASSERT_EQ(t.call("PATCH", "/test/items/" + a, {{"title", nullptr}}, &t.admin).status, 200);
  EXPECT_EQ(codes("茶壶"), std::set<std::string>{});
  EXPECT_EQ(codes("keep"), std::set<std::string>{"KEEP-1"}) << "the other field still indexed";
  ASSERT_EQ(t.call("DELETE", "/test/items/" + b, nullptr, &t.admin).status, 204);
  EXPECT_EQ(codes("水杯"), std::set<std::string>{});
  EXPECT_EQ(codes("GONE"), std::set<std::string>{});

  // A refused write leaves the index as it was (the index is written in the record's transaction).
  EXPECT_EQ(t.call("POST", "/test/items", {{"code", "KEEP-1"}, {"title", "重复的编码"}}, &t.admin).status, 409);
  EXPECT_EQ(codes("重复的"), std::set<std::string>{});

  // A second enterprise's record with the same title stays out of the admin's results. Even a
  // one-character search from that enterprise returns its own record.
  Session other = t.add_enterprise("Other Co", "boss");
  item({{"code", "KEEP-2"}, {"title", "蓝色水杯"}}, &other);
  EXPECT_EQ(codes("KEEP"), std::set<std::string>{"KEEP-1"});
  EXPECT_EQ(page({{"search", "KEEP"}}, &other)["total"], 1);
  EXPECT_EQ(page({{"search", "K"}}, &other)["rows"][0]["code"], "KEEP-2");
}

TEST_F(SearchTest, SearchTotalsFollowWritesThroughTheCache) {
  // Totals are read from page 2 of size 1, so they come from the count and not from the rows on
  // the page. Each write must move them, including for the one-character term c.
  auto total = [&](const std::string& term) { return page({{"search", term}, {"pageSize", 1}, {"page", 2}})["total"].get<int>(); };
  for (int i = 0; i < 3; ++i) item({{"code", "CNT-" + std::to_string(i)}, {"region", "east"}});
  EXPECT_EQ(total("cnt"), 3);
  EXPECT_EQ(total("c"), 3);
  std::string id = item({{"code", "CNT-9"}});
  EXPECT_EQ(total("cnt"), 4);
  EXPECT_EQ(total("c"), 4);
  // Renaming CNT-9 to OTHER-9 takes it out of cnt, so the total goes back to 3. A region filter
  // narrows the search as an extra condition.
  ASSERT_EQ(t.call("PATCH", "/test/items/" + id, {{"code", "OTHER-9"}}, &t.admin).status, 200);
  EXPECT_EQ(total("cnt"), 3);
  EXPECT_EQ(page({{"search", "cnt"}, {"region", "east"}})["total"], 3) << "search and filters combine";
  EXPECT_EQ(page({{"search", "cnt"}, {"region", "west"}})["total"], 0);

  // Paging through kept matches: every row once, newest first, in any sort declared.
  for (int i = 0; i < 23; ++i) item({{"code", "PG-" + std::to_string(100 + i)}});
  for (const char* sort : {"", "code"}) {
    std::vector<std::string> seen;
    for (int p = 1; p <= 3; ++p) {
      json body = {{"search", "pg-"}, {"pageSize", 10}, {"page", p}};
      if (*sort) body["sortBy"] = sort, body["sortOrder"] = "asc";
      json r = page(body);
      EXPECT_EQ(r["total"], 23);
      for (const auto& row : r["rows"]) seen.push_back(row["code"]);
    }
    ASSERT_EQ(seen.size(), 23u) << sort;
    EXPECT_EQ(seen.front(), *sort ? "PG-100" : "PG-122") << sort;
    EXPECT_EQ(seen.back(), *sort ? "PG-122" : "PG-100") << sort;
    EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()).size(), 23u) << sort;
  }
  // Both the deletion and the new PG-999 must reach the kept matches. The total becomes 24, and
  // PG-999, the newest, heads page 1.
  ASSERT_EQ(t.call("DELETE", "/test/items/" + id, nullptr, &t.admin).status, 204);
  item({{"code", "PG-999"}});
  EXPECT_EQ(page({{"search", "pg-"}, {"pageSize", 10}, {"page", 3}})["total"], 24) << "a write refreshes the kept matches";
  EXPECT_EQ(page({{"search", "pg-"}, {"pageSize", 10}})["rows"][0]["code"], "PG-999");
}

// Checks the query plan for the search term ABC-1, which is five characters long.
TEST_F(SearchTest, LongTermsReadTheIndexNotTheTable) {
  const auto& d = t.app->engine().def("items");
  auto conn = t.app->db().acquire();
  ListQuery q;
  q.search = "ABC-1";
  if (conn->postgres()) {
    // The searched texts sit under a trigram index, which the planner takes once the rows of the
    // enterprise are not the cheaper way.
    conn->exec_script("SET enable_seqscan = off; SET enable_indexscan = off");
    std::string trigram;
    std::vector<std::string> others;
    {
      // Each index definition goes into trigram if it is ix_r_items_search, otherwise into a new
      // element of others.
      auto st = conn->prepare(
          "SELECT indexname, indexdef FROM pg_indexes WHERE schemaname = current_schema() AND tablename = 'r_items'");
      while (st.step()) (st.get_text(0) == "ix_r_items_search" ? trigram : others.emplace_back()) = st.get_text(1);
    }
    // Every other ix_ index is dropped, so only the trigram index is left. Its name is cut from
    // the definition between " INDEX " (7 characters) and " ON ".
    EXPECT_NE(trigram.find("gin_trgm_ops"), std::string::npos) << trigram;
    // Without the other ways in, the search is answered by the trigram index and not by the table.
    for (const auto& def : others)
      if (def.find(" INDEX ix_") != std::string::npos)
        conn->exec_script("DROP INDEX " + def.substr(def.find(" INDEX ix_") + 7, def.find(" ON ") - def.find(" INDEX ix_") - 7));
    std::string plan = t.app->engine().query_plan(*conn, d, t.admin.ent, q);
    // The planner settings are reset on this connection before the assertion, so a failure does
    // not leave them switched off.
    conn->exec_script("RESET enable_seqscan; RESET enable_indexscan");
    EXPECT_NE(plan.find("Bitmap Index Scan on ix_r_items_search"), std::string::npos) << plan;
    return;
  }
  // On SQLite the plan must scan the full-text virtual table by its index and contain no plain
  // scan of r_items. The newline put in front lets the first plan line be checked too, and
  // r_items_fts matches neither pattern.
  std::string plan = t.app->engine().query_plan(*conn, d, t.admin.ent, q);
  EXPECT_NE(plan.find("SCAN r_items_fts VIRTUAL TABLE INDEX"), std::string::npos) << plan;
  EXPECT_EQ(("\n" + plan).find("\nSCAN r_items\n"), std::string::npos) << plan;
  EXPECT_EQ(("\n" + plan).find("\nSCAN r_items "), std::string::npos) << plan;
}

// A database whose search table and triggers are missing gets them back when a server starts on
// it.
TEST(SearchUpgrade, AnExistingDatabaseGetsItsIndexAtStart) {
  // The directory is named per process id so parallel runs stay apart, and it is emptied first in
  // case something is left over.
  auto dir = std::filesystem::temp_directory_path() / ("corvex-search-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::string db = (dir / "db.sqlite").string();
  {
    TestApp t(declare, db);
    for (const char* code : {"OLD-ONE", "OLD-TWO", "NEW-ONE"})
      ASSERT_EQ(t.call("POST", "/test/items", {{"code", code}}, &t.admin).status, 201);
    // As a database written before the index existed: no table, no triggers.
    auto conn = t.app->db().acquire();
    // Removes the SQLite full-text table and its insert, delete and update triggers, leaving rows
    // with no index.
    conn->exec_script("DROP TRIGGER r_items_fts_ai; DROP TRIGGER r_items_fts_ad; DROP TRIGGER r_items_fts_au; DROP TABLE r_items_fts");
  }
  {
    // A new start of the server on that file (the administrator exists already).
    Config c;
    c.db_path = db;
    // Workers stay off and the items resource is declared again, so the App opens the same file
    // with the same definitions.
    c.start_workers = false;
    c.extra_resources = declare;
    App app(c);
    auto& e = app.engine();
    const auto& d = e.def("items");
    auto conn = app.db().acquire();
    std::string ent;
    {
      // Reads the first enterprise row; the file holds only the one the TestApp created.
      auto st = conn->prepare("SELECT id FROM enterprises");
      ASSERT_TRUE(st.step());
      ent = st.get_text(0);
    }
    auto total = [&](const std::string& term) {
      ListQuery q;
      q.search = term;
      return e.list(*conn, d, ent, q).total;
    };
    // Existing rows are found again: old matches two codes, ONE matches OLD-ONE and NEW-ONE, and
    // old-t matches only OLD-TWO.
    EXPECT_EQ(total("old"), 2);
    EXPECT_EQ(total("ONE"), 2);
    EXPECT_EQ(total("old-t"), 1);
    {
      // The insert runs in a write transaction with its own scope. Once committed, the new row is
      // searchable, so the restored triggers are in place.
      store::WriteTx tx(app.db(), *conn);
      Scope scope{*conn, ent, "test", app.now_ms(), {}};
      e.insert(scope, d, {{"code", "OLD-THREE"}});
      tx.commit();
    }
    EXPECT_EQ(total("old"), 3) << "and keeps it from then on";
    EXPECT_EQ(total("old-t"), 2);
    // Stops the app before its directory is removed.
    app.stop();
  }
  std::filesystem::remove_all(dir);
}

// ---- input limits ----

TEST_F(SearchTest, ValuesBeyondTheirFieldsLimitsAreRefusedNamingTheField) {
  // Bodies are written as JSON text, so values such as 1e400 and 18446744073709551615 reach the
  // server as a client would send them.
  struct Case {
    std::string body;  // JSON text, as a client sends it
    int status;
    std::string field;  // named in the message when refused
  };
  // han200 is 200 three-byte characters, 600 bytes, and is accepted under the 200-character title
  // limit. han201 goes one character over.
  std::string name200(200, 'n'), han200, han201;
  for (int i = 0; i < 200; ++i) han200 += "名";
  han201 = han200 + "名";
  // Money accepts 999999999999.99 but refuses -1000000000001 and 1e308, and weight refuses 1e16.
  // Integers accept 2^53 − 1 = 9007199254740991 and refuse 2^53, so every accepted integer stays
  // exact in a double. percent accepts 100 but not 100.5 or −1. Colours take # with three or six
  // hex digits.
  const std::vector<Case> cases = {
      // texts: the declared maximum, else the default by name (code 64, title 200, remark 2000, other 500)
      {R"({"code":")" + std::string(64, 'c') + R"("})", 201, ""},
      {R"({"code":")" + std::string(65, 'c') + R"("})", 400, "code"},
      {R"({"code":"T1","title":")" + name200 + R"("})", 201, ""},
      {R"({"code":"T2","title":")" + han200 + R"("})", 201, ""},  // characters, not bytes
      {R"({"code":"T3","title":")" + han201 + R"("})", 400, "title"},
      {R"({"code":"T4","remark":")" + std::string(2000, 'r') + R"("})", 201, ""},
      {R"({"code":"T5","remark":")" + std::string(2001, 'r') + R"("})", 400, "remark"},
      {R"({"code":"T6","label":"0123456789"})", 201, ""},
      {R"({"code":"T7","label":"0123456789X"})", 400, "label"},
      {R"({"code":"T8","region":")" + std::string(501, 'x') + R"("})", 400, "region"},
      {R"({"code":"T9","other":")" + std::string(100, 'x') + R"("})", 201, ""},
      // numbers: finite and within the field's range
      {R"({"code":"N1","price":1e308})", 400, "price"},
      {R"({"code":"N2","price":1e400})", 400, ""},  // beyond a double: refused by the JSON reader itself
      {R"({"code":"N3","price":"1e400"})", 400, "price"},
      {R"({"code":"N4","price":"NaN"})", 400, "price"},
      {R"({"code":"N5","price":-1000000000001})", 400, "price"},
      {R"({"code":"N6","price":999999999999.99})", 201, ""},
      {R"({"code":"N7","weight":1e16})", 400, "weight"},
      {R"({"code":"N8","weight":-1e300})", 400, "weight"},
      {R"({"code":"N9","weight":12345.678})", 201, ""},
      {R"({"code":"I1","qty":9007199254740991})", 201, ""},
      {R"({"code":"I2","qty":9007199254740992})", 400, "qty"},
      {R"({"code":"I3","qty":18446744073709551615})", 400, "qty"},
      {R"({"code":"I4","qty":-9223372036854775808})", 400, "qty"},
      {R"({"code":"I5","qty":"1e300"})", 400, "qty"},
      {R"({"code":"P1","percent":100})", 201, ""},
      {R"({"code":"P2","percent":100.5})", 400, "percent"},
      {R"({"code":"P3","percent":-1})", 400, "percent"},
      // colours
      {R"({"code":"C1","colour":"#3B82F6"})", 201, ""},
      {R"({"code":"C2","colour":"#38f"})", 201, ""},
      {R"({"code":"C3","colour":"not-a-colour"})", 400, "colour"},
      {R"({"code":"C4","colour":"#12345"})", 400, "colour"},
      {R"({"code":"C5","colour":"#gggggg"})", 400, "colour"},
      {R"j({"code":"C6","colour":"red; background:url(x)"})j", 400, "colour"},
  };
  // created counts the accepted bodies, so the later total can prove nothing refused was stored.
  // Each refusal that expects a field name must contain it in its message.
  int created = 0;
  for (const auto& c : cases) {
    auto r = t.call("POST", "/test/items", json(c.body), &t.admin);
    created += r.status == 201;
    EXPECT_EQ(r.status, c.status) << c.body.substr(0, 80) << " -> " << r.body;
    if (c.status == 400 && r.status == 400 && !c.field.empty()) {
      std::string message = r.json_body()["message"];
      EXPECT_NE(message.find(c.field), std::string::npos) << message;
    }
  }
  // Nothing refused was stored, and a refused edit leaves the record as it was.
  EXPECT_EQ(page(json::object())["total"], created);
  // The third patch is built here into a 201-character title. All three are refused, and the
  // record keeps price 5, colour #abc and no title.
  std::string id = item({{"code", "EDIT-1"}, {"price", 5}, {"colour", "#abc"}});
  for (const char* patch : {R"({"price":1e308})", R"({"colour":"blue-ish"})", R"({"title":")"}) {
    std::string body = patch;
    if (body.back() == '"') body += std::string(201, 't') + "\"}";
    EXPECT_EQ(t.call("PATCH", "/test/items/" + id, json(body), &t.admin).status, 400) << body.substr(0, 40);
  }
  json stored = t.call("GET", "/test/items/" + id, nullptr, &t.admin).json_body();
  EXPECT_EQ(stored["price"], 5);
  EXPECT_EQ(stored["colour"], "#abc");
  EXPECT_FALSE(stored.contains("title"));
  // Colours are trimmed and lowercased on write, so " #ABCDEF " reads back as #abcdef.
  EXPECT_EQ(t.call("GET", "/test/items/" + item({{"code", "C7"}, {"colour", " #ABCDEF "}}), nullptr, &t.admin).json_body()["colour"],
            "#abcdef")
      << "stored in one spelling";
}

// Without a declared maximum, the text limit comes from the field's name. SKU-style codes get 64,
// names 200, long texts 2000, warehouseId 128 and specification 500. A declared maximum takes
// precedence, so remark gets 50.
TEST(FieldLimits, DefaultsFollowTheFieldsName) {
  struct Case {
    const char* name;
    FieldType type;
    size_t text;
  };
  const std::vector<Case> cases = {{"skuCode", FieldType::kText, 64},     {"sellerSku", FieldType::kText, 64},
                                   {"upc", FieldType::kText, 64},         {"skuName", FieldType::kText, 200},
                                   {"brandName", FieldType::kText, 200},  {"name", FieldType::kText, 200},
                                   {"remark", FieldType::kText, 2000},    {"description", FieldType::kText, 2000},
                                   {"purchaseUrl", FieldType::kText, 2000}, {"notes", FieldType::kText, 2000},
                                   {"warehouseId", FieldType::kText, 128},  {"specification", FieldType::kText, 500}};
  for (const auto& c : cases) {
    FieldDef f;
    f.name = c.name;
    f.type = c.type;
    EXPECT_EQ(text_limit(f), c.text) << c.name;
  }
  FieldDef declared;
  declared.name = "remark";
  declared.max_length = 50;
  EXPECT_EQ(text_limit(declared), 50u);
}

}  // namespace
}  // namespace corvex::testing
