// The catalogue and warehouse rules through the real dispatcher, and their pure helpers.
#include <map>
#include <gtest/gtest.h>

#include <unistd.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "resources/catalogue.hpp"
#include "resources/catalogue_rules.hpp"
#include "resources/engine.hpp"
#include "seed/seed.hpp"
#include "test_support.hpp"
#include "xlsx/xlsx.hpp"

namespace corvex::testing {
namespace {

using namespace catalogue;

// ---- pure rules ----------------------------------------------------------------------------

TEST(CatalogueRules, SkuBoxSplitsAtCommasOfBothWidthsAndBlanks) {
  // Separators are the ASCII comma, the full-width comma, blanks, tabs, newlines and the
  // ideographic space. A text made only of separators gives no codes at all.
  struct Case {
    std::string text;
    std::vector<std::string> codes;
  } cases[] = {
      {"a-1，B-2 c-3", {"a-1", "B-2", "c-3"}},
      {" ,，  ", {}},
      {"x\ty\nz", {"x", "y", "z"}},
      {"一号，二号　三号", {"一号", "二号", "三号"}},  // a multi-byte code survives; the ideographic blank splits
      {"single", {"single"}},
  };
  // The split keeps the letter case of each code; no case is changed here.
  for (const auto& c : cases) EXPECT_EQ(split_sku_codes(c.text), c.codes) << c.text;
}

TEST(CatalogueRules, CycleCheckFollowsTheWholeAncestry) {
  // An empty parent means a root category. x and y already point at each other.
  std::map<std::string, std::string> parent_of = {{"a", ""}, {"b", "a"}, {"c", "b"}, {"x", "y"}, {"y", "x"}};
  struct Case {
    std::string id, new_parent;
    bool cycle;
  } cases[] = {{"a", "c", true},  {"a", "a", true},  {"b", "c", true}, {"c", "a", false},
               {"a", "", false},  {"a", "zz", false}, {"a", "x", true}};  // x/y already loop: never attach to it
  // The check walks up from the new parent: a→c is a cycle because c→b→a reaches a. A parent that
  // is missing ("zz") or empty ends the walk with no cycle. The walk from x circles through y
  // without ever reaching a, and that still counts as a cycle.
  for (const auto& c : cases) EXPECT_EQ(would_make_cycle(parent_of, c.id, c.new_parent), c.cycle) << c.id << "->" << c.new_parent;
}

TEST(CatalogueRules, TreeNestsSortsAndShowsLoopedCategoriesOnce) {
  // o's parent "gone" is not in the list, so o is shown at the top level. x and y form a loop, so
  // neither has a real root.
  std::vector<json> flat = {{{"id", "a"}, {"name", "A"}, {"sortOrder", 2}},
                            {{"id", "b"}, {"name", "B"}, {"sortOrder", 1}},
                            {{"id", "c"}, {"name", "C"}, {"parentId", "a"}},
                            {{"id", "x"}, {"name", "X"}, {"parentId", "y"}},
                            {{"id", "y"}, {"name", "Y"}, {"parentId", "x"}},
                            {{"id", "o"}, {"name", "O"}, {"parentId", "gone"}}};
  // The tree is a JSON array of root nodes. Each node carries a "children" array.
  json tree = build_category_tree(flat);
  std::vector<std::string> top;
  for (const auto& n : tree) top.push_back(n["id"]);
  // Roots are ordered by ascending sortOrder (o and b before a). The looped pair surfaces once,
  // after the other roots, headed by x.
  EXPECT_EQ(top, (std::vector<std::string>{"o", "b", "a", "x"}));  // o has no sortOrder: 0
  // c sits under its parent a, which is third at the top level.
  EXPECT_EQ(tree[2]["children"][0]["id"], "c");
  EXPECT_EQ(tree[3]["children"][0]["id"], "y");  // the loop is cut, every category shows once
  EXPECT_TRUE(tree[3]["children"][0]["children"].empty());
}

TEST(CatalogueRules, TierForAQuantity) {
  // Both tier bounds are inclusive. A null maxQty leaves the last tier open upward.
  json tiers = json::array({{{"minQty", 0}, {"maxQty", 99}, {"unitPrice", 10}},
                            {{"minQty", 100}, {"maxQty", 499}, {"unitPrice", 9}},
                            {{"minQty", 500}, {"maxQty", nullptr}, {"unitPrice", 8}}});
  struct Case {
    double qty;
    double price;
  } cases[] = {{1, 10}, {99, 10}, {100, 9}, {499, 9}, {500, 8}, {100000, 8}};
  // 99 still falls in the first tier and 100 begins the second. 100,000 lands in the open-ended
  // tier.
  for (const auto& c : cases) {
    const json* t = pick_tier(tiers, c.qty);
    ASSERT_NE(t, nullptr) << c.qty;
    EXPECT_EQ((*t)["unitPrice"].get<double>(), c.price) << c.qty;
  }
  // A quantity below the first minimum or above the last maximum matches no tier and gives
  // nullptr. Callers must check for it before dereferencing.
  json gap = json::array({{{"minQty", 10}, {"maxQty", 20}, {"unitPrice", 5}}});
  EXPECT_EQ(pick_tier(gap, 5), nullptr);
  EXPECT_EQ(pick_tier(gap, 21), nullptr);

  int n = 0;
  // Supplies an id for each tier that normalisation keeps: t1, t2 and so on.
  auto ids = [&] { return "t" + std::to_string(++n); };
  // The refused cases are a tier whose max equals its min, two tiers with the same min, and a
  // negative min.
  EXPECT_FALSE(normalise_tiers(json::array({{{"minQty", 5}, {"maxQty", 5}, {"unitPrice", 1}}}), ids));
  EXPECT_FALSE(normalise_tiers(json::array({{{"minQty", 1}, {"unitPrice", 1}}, {{"minQty", 1}, {"unitPrice", 2}}}), ids));
  EXPECT_FALSE(normalise_tiers(json::array({{{"minQty", -1}, {"unitPrice", 1}}}), ids));
  // Numbers given as strings are accepted. The tiers come back sorted by minQty, so the 0 tier
  // comes first.
  auto ok = normalise_tiers(json::array({{{"minQty", "50"}, {"unitPrice", "2.345"}}, {{"minQty", 0}, {"unitPrice", 3}}}), ids);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok.value()[0]["minQty"], 0);
  // 2.345 is rounded to two decimals, giving 2.35.
  EXPECT_EQ(ok.value()[1]["unitPrice"], 2.35);
}

TEST(CatalogueRules, SpreadsheetRowsBecomeProductsOrAReason) {
  // Header cells may come in any order and in any letter case ("sku*"). The result maps each
  // recognised heading to its column.
  auto cols = map_header({"备注", "sku*", "物料类型", "小而轻", "装箱数量", "长(cm)", "类目"});
  ASSERT_TRUE(cols);
  // Resolves a category name to its id, or gives nullopt when no category has that name.
  auto cat = [](const std::string& k) -> std::optional<std::string> {
    if (k == "灯具") return std::string("cat-1");
    return std::nullopt;
  };
  // The code is trimmed, and the kind label becomes "assembly". The yes/no cell becomes a boolean,
  // whole numbers stay integers, and the length goes under itemDim.lengthCm.
  auto good = row_to_product(cols.value(), {"r", " A-1 ", "组合品", "是", "12", "3.5", "灯具"}, cat);
  ASSERT_TRUE(good) << good.error().message;
  EXPECT_EQ(good.value()["sku"], "A-1");
  EXPECT_EQ(good.value()["materialKind"], "assembly");
  EXPECT_EQ(good.value()["isSmallLight"], true);
  EXPECT_EQ(good.value()["pkgQty"], 12);
  EXPECT_EQ(good.value()["itemDim"]["lengthCm"], 3.5);
  EXPECT_EQ(good.value()["categoryId"], "cat-1");
  struct Bad {
    std::vector<std::string> row;
    std::string reason;
  } bad[] = {{{"", "", "主品"}, "SKU 必填"},
             {{"", "B", "xyz"}, "物料类型无效"},
             {{"", "B", "", "maybe"}, "小而轻"},
             {{"", "B", "", "", "1.5"}, "整数"},
             {{"", "B", "", "", "", "-2"}, "负数"},
             {{"", "B", "", "", "", "", "无此类目"}, "类目不存在"}};
  for (const auto& b : bad) {
    auto r = row_to_product(cols.value(), b.row, cat);
    ASSERT_FALSE(r) << b.reason;
    EXPECT_NE(r.error().message.find(b.reason), std::string::npos) << r.error().message;
  }
  // A header without an SKU column cannot be mapped at all.
  EXPECT_FALSE(map_header({"产品名称", "品牌"}));
}

// ---- through the dispatcher ----------------------------------------------------------------

class CatalogueTest : public ::testing::Test {
 protected:
  // Each test gets a fresh app. The `as` argument lets a test act as another enterprise's session
  // instead of the admin.
  TestApp t;
  Reply call(const std::string& method, const std::string& path, const json& body = nullptr, const Session* as = nullptr) {
    return t.call(method, path, body, as ? as : &t.admin);
  }
  // Asserts the expected status and parses the reply. An empty body, as with 204, gives JSON null.
  json ok(const std::string& method, const std::string& path, const json& body = nullptr, int status = 200) {
    auto r = call(method, path, body);
    EXPECT_EQ(r.status, status) << method << " " << path << ": " << r.body;
    return r.body.empty() ? json() : r.json_body();
  }
  // `sku` is written last, so it always wins over any "sku" given in `extra`.
  std::string product(const std::string& sku, json extra = json::object()) {
    extra["sku"] = sku;
    return ok("POST", "/supply/material", extra, 201)["id"];
  }
  // Fills in a page size of 20 only when the caller gave none.
  json list(json body) {
    if (!body.contains("pageSize")) body["pageSize"] = 20;
    return ok("POST", "/supply/material/list", body);
  }
  // The codes in reply order, which lets tests check the ordering as well as membership.
  std::vector<std::string> skus(const json& reply) {
    std::vector<std::string> out;
    for (const auto& r : reply["rows"]) out.push_back(r["skuCode"]);
    return out;
  }
  // Like LimitsTest::upload, but the caller can upload as another session.
  Reply upload(const std::string& bytes, const Session* as = nullptr) {
    http::Request req;
    req.method = "POST";
    req.path = "/api/v1/supply/material/uploadBaseInfoFile";
    req.headers["authorization"] = "Bearer " + (as ? as : &t.admin)->access;
    req.files.push_back({"file", "products.xlsx", xlsx::kXlsxMime, bytes});
    return t.raw(req);
  }
};

TEST_F(CatalogueTest, SkuIsUniquePerEnterpriseWithAClearMessage) {
  // Stored under one key of each pair, and read back under both.
  std::string id = product("CX-1", {{"productName", "台灯"}, {"asin", "B0TEST"}});
  json row = ok("GET", "/supply/material/" + id);
  // Both name sets on every row: the list reads the first, the pickers the second.
  EXPECT_EQ(row["skuCode"], "CX-1");
  EXPECT_EQ(row["sku"], "CX-1");
  EXPECT_EQ(row["skuName"], "台灯");
  EXPECT_EQ(row["productName"], "台灯");
  EXPECT_EQ(row["sellerSku"], "B0TEST");
  EXPECT_EQ(row["asin"], "B0TEST");
  // The exact code and a padded copy both clash. The message quotes the stored code.
  for (const char* dup : {"CX-1", "  CX-1 "}) {
    auto r = call("POST", "/supply/material", {{"sku", dup}});
    EXPECT_EQ(r.status, 409) << dup;
    EXPECT_NE(r.json_body()["message"].get<std::string>().find("SKU「CX-1」已存在"), std::string::npos) << r.body;
  }
  std::string other = product("CX-2");
  // Renaming a product to a code that another product holds is refused, and the product keeps its
  // own code.
  auto r = call("PATCH", "/supply/material/" + other, {{"sku", "CX-1"}});
  EXPECT_EQ(r.status, 409);
  EXPECT_EQ(ok("GET", "/supply/material/" + other)["skuCode"], "CX-2");
  // Another enterprise may use the same code.
  Session b = t.add_enterprise("Beta", "boss");
  // The same code is free in another enterprise, because uniqueness holds per enterprise.
  EXPECT_EQ(call("POST", "/supply/material", {{"sku", "CX-1"}}, &b).status, 201);
  // A code made only of blanks counts as no code and is refused.
  EXPECT_EQ(call("POST", "/supply/material", {{"sku", "   "}}).status, 400);
}

TEST_F(CatalogueTest, EmptyingAFieldInAnEditClearsIt) {
  std::string id = product("CLR-1", {{"productName", "旧名"}, {"brand", "Lumio"}, {"pkgQty", 20}, {"asin", "B01"}});
  // Null, blanks-only and empty string all clear a field, and each alias pair disappears together.
  json after = ok("PATCH", "/supply/material/" + id, {{"productName", nullptr}, {"brand", "  "}, {"pkgQty", nullptr}, {"asin", ""}});
  for (const char* k : {"skuName", "productName", "brand", "pkgQty", "sellerSku", "asin"}) EXPECT_FALSE(after.contains(k)) << k;
  json stored = ok("GET", "/supply/material/" + id);
  EXPECT_FALSE(stored.contains("skuName"));
  EXPECT_FALSE(stored.contains("brand"));
  // The code is required, so it cannot be cleared.
  EXPECT_EQ(call("PATCH", "/supply/material/" + id, {{"sku", nullptr}}).status, 400);
}

TEST_F(CatalogueTest, SearchCoversTheSearchedTextsAndFollowsEdits) {
  std::string id = product("SR-1", {{"productName", "陶瓷马克杯"}, {"asin", "B0SEARCH"}, {"brand", "Hearth"}, {"remark", "易碎品"}});
  product("SR-2", {{"productName", "台灯"}});
  // Each term hits exactly one product through a different field: the code in lower case, part of
  // the name, the asin in lower case, the brand in lower case, and part of the remark.
  for (const char* term : {"sr-1", "马克杯", "b0search", "hearth", "易碎"}) {
    json r = list({{"search", term}});
    ASSERT_EQ(r["total"], 1) << term;
    EXPECT_EQ(r["rows"][0]["id"], id) << term;
  }
  // A fragment of the code matches both products.
  EXPECT_EQ(list({{"search", "SR-"}})["total"], 2);
  ok("PATCH", "/supply/material/" + id, {{"remark", nullptr}});
  // Clearing the remark also removes it from search, so the search index follows edits.
  EXPECT_EQ(list({{"search", "易碎"}})["total"], 0);
  // The GET form of the list answers a bare array rather than a page object, so its size is the
  // number of hits.
  EXPECT_EQ(ok("GET", "/supply/material/list?search=%E5%8F%B0%E7%81%AF").size(), 1u);  // 台灯, as the pickers send it
}

TEST_F(CatalogueTest, ProductsOfEarlierVersionsAreUpgradedOnce) {
  {
    // Writes a row directly into the table with only the fields of an earlier shape, bypassing the
    // API.
    auto conn = t.app->db().acquire();
    store::WriteTx tx(t.app->db(), *conn);
    conn->prepare("INSERT INTO r_material(id, ent, doc) VALUES(?, ?, ?)")
        .bind_all("old1", t.admin.ent, json({{"id", "old1"}, {"skuCode", "OLD-1"}, {"skuName", "旧产品"}, {"createdAt", "2026-01-01T00:00:00.000Z"}}).dump())
        .run();
    tx.commit();
  }
  // Before the upgrade, the list does not see the raw row at all.
  EXPECT_EQ(list({})["total"], 0);
  upgrade_stored_products(*t.app);
  // After the upgrade, the row is found by its code in another case, gets productName filled from
  // skuName, and can be found by name.
  json r = list({{"skuCodes", "old-1"}});
  ASSERT_EQ(r["total"], 1);
  EXPECT_EQ(r["rows"][0]["productName"], "旧产品");
  EXPECT_EQ(list({{"search", "旧产品"}})["total"], 1);
}

TEST_F(CatalogueTest, SerialNumbersSkipTakenCodes) {
  // A hand-typed code taking the next number is skipped, so the number after it is handed out
  // instead.
  EXPECT_EQ(ok("GET", "/supply/material/getSerialNumber")["serial"], "SKU-270115-0001");
  product("SKU-270115-0002");  // typed by hand
  EXPECT_EQ(ok("GET", "/supply/material/getSerialNumber")["serial"], "SKU-270115-0003");
}

TEST(CatalogueConcurrency, SerialNumbersNeverRepeatUnderConcurrentCalls) {
  // A directory per process id, so parallel test runs do not share a database file.
  auto dir = std::filesystem::temp_directory_path() / ("corvex-serial-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    // The app is given a database file rather than the default, so the threads all share one real
    // store.
    TestApp t({}, (dir / "suite.db").string());
    constexpr int kThreads = 4, kEach = 30;
    std::vector<std::vector<std::string>> got(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
      threads.emplace_back([&, i] {
        for (int n = 0; n < kEach; ++n) {
          auto r = t.call("GET", "/supply/material/getSerialNumber", nullptr, &t.admin);
          // Only 200 replies are kept, so the count check below also fails if any call failed.
          if (r.status == 200) got[size_t(i)].push_back(r.json_body()["serial"]);
        }
      });
    for (auto& th : threads) th.join();
    std::set<std::string> all;
    size_t count = 0;
    for (const auto& g : got) {
      count += g.size();
      all.insert(g.begin(), g.end());
    }
    EXPECT_EQ(count, size_t(kThreads * kEach));
    // The set drops duplicates, so a smaller set means some serial was handed out twice.
    EXPECT_EQ(all.size(), count) << "a serial was handed out twice";
  }
  // The inner scope has already destroyed the app, so its database file is closed before the
  // directory is removed.
  std::filesystem::remove_all(dir);
}

TEST_F(CatalogueTest, SoftDeleteHidesAndRestoreBringsBack) {
  // `a` is only there to fill the list; the deletes act on b.
  std::string a = product("SD-A"), b = product("SD-B");
  product("SD-C");
  EXPECT_EQ(call("GET", "/supply/material/deleteData?id=" + b).status, 204);
  // The soft-deleted product can still be fetched by id, with deletedAt set.
  EXPECT_FALSE(ok("GET", "/supply/material/" + b)["deletedAt"].is_null());
  // The default list shows active products only, newest first.
  EXPECT_EQ(skus(list({})), (std::vector<std::string>{"SD-C", "SD-A"}));
  json deleted = list({{"includeDeleted", true}});
  // includeDeleted lists the deleted products only, not the deleted ones alongside the active
  // ones.
  EXPECT_EQ(skus(deleted), (std::vector<std::string>{"SD-B"}));
  EXPECT_EQ(deleted["total"], 1);
  // status "all" counts both, giving 3.
  EXPECT_EQ(list({{"status", "all"}})["total"], 3);
  // The pickers offer only active products.
  json picker = ok("GET", "/supply/material/list?pageSize=200");
  // The GET picker form answers a bare array of the 2 active products.
  EXPECT_EQ(picker.size(), 2u);
  // A deleted product keeps its code: nobody else may take it meanwhile.
  EXPECT_EQ(call("POST", "/supply/material", {{"sku", "SD-B"}}).status, 409);
  // recoverData may restore under a given code. A code held by another product is refused, and the
  // product's own code is accepted.
  EXPECT_EQ(call("GET", "/supply/material/recoverData?id=" + b + "&sku=SD-A").status, 409);
  EXPECT_EQ(call("GET", "/supply/material/recoverData?id=" + b + "&sku=SD-B").status, 204);
  json back = ok("GET", "/supply/material/" + b);
  // Restoring removes the deletedAt key entirely rather than nulling it.
  EXPECT_FALSE(back.contains("deletedAt"));
  EXPECT_EQ(list({})["total"], 3);
  EXPECT_EQ(list({{"includeDeleted", true}})["total"], 0);
  EXPECT_EQ(call("GET", "/supply/material/deleteData?id=nope").status, 404);
  (void)a;
}

TEST_F(CatalogueTest, SkuBoxAndStatusFilterOnTheServerAcrossPages) {
  // Thirty products, so that a page of 20 cannot hold them all.
  for (int i = 1; i <= 30; ++i) product("p-" + std::to_string(i));
  // The box mixes a full-width comma, a double blank and an unknown code. Matching ignores case,
  // so "P-1" finds p-1.
  json r = list({{"skuCodes", "P-1，p-2  p-25,nope"}});
  EXPECT_EQ(r["total"], 3);  // counted over every page, not just the current one
  // Newest first: p-25 was created after p-2, which was created after p-1.
  EXPECT_EQ(skus(r), (std::vector<std::string>{"p-25", "p-2", "p-1"}));
  // Codes may also come as an array. The total counts every match while the page holds just 1 row.
  json arr = list({{"skuCodes", json::array({"p-30", "P-29"})}, {"pageSize", 1}});
  EXPECT_EQ(arr["total"], 2);
  EXPECT_EQ(arr["rows"].size(), 1u);
  // Soft-deletes p-2, using the id found by a code search.
  ok("GET", "/supply/material/deleteData?id=" + std::string(list({{"skuCodes", "p-2"}})["rows"][0]["id"]), nullptr, 204);
  EXPECT_EQ(list({{"skuCodes", "p-1 p-2"}})["total"], 1);
  // With includeDeleted, the same box lists only the deleted match.
  EXPECT_EQ(skus(list({{"skuCodes", "p-1 p-2"}, {"includeDeleted", true}})), (std::vector<std::string>{"p-2"}));
  EXPECT_EQ(list({})["total"], 29);
  // An unknown status value is refused rather than ignored.
  EXPECT_EQ(call("POST", "/supply/material/list", {{"status", "gone"}}).status, 400);
}

TEST_F(CatalogueTest, ACategoryCanNeverBecomeItsOwnAncestor) {
  // Builds the chain a → b → c, from parent to child.
  std::string a = ok("POST", "/supply/material-categories", {{"name", "A"}}, 201)["id"];
  std::string b = ok("POST", "/supply/material-categories", {{"name", "B"}, {"parentId", a}}, 201)["id"];
  std::string c = ok("POST", "/supply/material-categories", {{"name", "C"}, {"parentId", b}}, 201)["id"];
  // The refused moves are: a under its grandchild, a under its child, a under itself, and b under
  // its child. Each one must name a reason.
  for (const auto& [id, parent] : std::vector<std::pair<std::string, std::string>>{{a, c}, {a, b}, {a, a}, {b, c}}) {
    auto r = call("PATCH", "/supply/material-categories/" + id, {{"parentId", parent}});
    EXPECT_EQ(r.status, 409) << r.body;
    EXPECT_FALSE(r.json_body()["message"].get<std::string>().empty());
  }
  // The refused moves left a at the top level.
  EXPECT_EQ(ok("GET", "/supply/material-categories/" + a).value("parentId", ""), "");
  // Moving down the tree the other way is fine.
  ok("PATCH", "/supply/material-categories/" + c, {{"parentId", a}});
  json tree = ok("GET", "/supply/material-categories/tree");
  ASSERT_EQ(tree.size(), 1u);
  EXPECT_EQ(tree[0]["children"].size(), 2u);
  // A category with children cannot be deleted. Neither can one that a product uses (b, below).
  auto del = call("DELETE", "/supply/material-categories/" + a);
  EXPECT_EQ(del.status, 409);
  std::string p = product("CAT-1", {{"categoryId", b}});
  EXPECT_EQ(call("DELETE", "/supply/material-categories/" + b).status, 409);
  // A product may not point at a category that does not exist.
  EXPECT_EQ(call("POST", "/supply/material", {{"sku", "CAT-2"}, {"categoryId", "missing"}}).status, 400);
  (void)p;
}

TEST_F(CatalogueTest, OneStoreOfSupplierPrices) {
  std::string s1 = ok("POST", "/supply/suppliers", {{"shortName", "甲厂"}}, 201)["id"];
  std::string s2 = ok("POST", "/supply/suppliers", {{"shortName", "乙厂"}, {"leadTimeDays", 12}}, 201)["id"];
  // The product's own cost of 5 is replaced as soon as a default supplier line exists.
  std::string m = product("PR-1", {{"costPrice", 5}});
  // s1 is the default, with two tiers. s2 has no tiers, no delivery cycle of its own, and relies
  // on the lead time of 12 given when the supplier was created.
  json lines = {{"lines", {{{"supplierId", s1}, {"unitPrice", 10}, {"moq", 50}, {"deliveryCycleDays", 7}, {"isDefault", true},
                            {"tiers", {{{"minQty", 0}, {"unitPrice", 10}}, {{"minQty", 100}, {"maxQty", 499}, {"unitPrice", 9}}}}},
                           {{"supplierId", s2}, {"unitPrice", 12}}}}};
  json saved = ok("PUT", "/supply/material/" + m + "/suppliers", lines);
  ASSERT_EQ(saved.size(), 2u);
  // The cost now follows the default line's price, 10.
  EXPECT_EQ(ok("GET", "/supply/material/" + m)["costPrice"], 10);
  json wise = ok("GET", "/supply/material/getWisePriceList?mid=" + m);
  ASSERT_EQ(wise.size(), 2u);
  // The price list is the default line's tiers in order; the second tier starts at 100.
  EXPECT_EQ(wise[1]["minQty"], 100);
  EXPECT_EQ(wise[1]["unitPrice"], 9);

  // The batch price moves the default line, and the cost follows.
  ok("POST", "/supply/material/batchUpdatePrice", json::array({{{"skuId", m}, {"unitPrice", 11}}}));
  // The supplier's view shows the same relation, now priced 11.
  json rels = ok("GET", "/supply/suppliers/" + s1 + "/skus");
  EXPECT_EQ(rels[0]["unitPrice"], 11);
  EXPECT_EQ(ok("GET", "/supply/material/" + m)["costPrice"], 11);
  // A cost typed on the product moves the default line.
  ok("PATCH", "/supply/material/" + m, {{"costPrice", 8.5}});
  // The edit flows the other way too: the cost typed on the product is written back into the
  // default line.
  EXPECT_EQ(ok("GET", "/supply/suppliers/" + s1 + "/skus")[0]["unitPrice"], 8.5);
  // Stepwise prices are the same tiers.
  json steps = ok("GET", "/supply/material/" + m + "/supplier-stepwise");
  EXPECT_EQ(steps.size(), 2u);
  json rel = ok("GET", "/supply/suppliers/" + s1 + "/skus")[0];
  // 150 falls in the tier from 100 to 499, so the quote is 9. The relation's quote and the
  // product's quote agree.
  EXPECT_EQ(ok("GET", "/supply/suppliers/sku-relations/" + std::string(rel["id"]) + "/quote?qty=150")["unitPrice"], 9);
  EXPECT_EQ(ok("GET", "/supply/material/getRealityPrice?skuId=" + m + "&qty=150")["unitPrice"], 9);
  // Every quote answers a number and a currency: the tier, the relation's default price, or no supplier.
  std::string bare = product("PR-BARE");
  struct Quote {
    std::string sku, qty, tier;
    json price;
  } quotes[] = {{m, "150", "", 9}, {m, "1&supplierId=" + s2, "default", 12}, {bare, "5", "no_supplier", 0}};
  for (const auto& q : quotes) {
    json r = ok("GET", "/supply/material/getRealityPrice?skuId=" + q.sku + "&qty=" + q.qty);
    EXPECT_TRUE(r["unitPrice"].is_number()) << r.dump();
    EXPECT_EQ(r["unitPrice"], q.price) << r.dump();
    EXPECT_TRUE(r["currency"].is_string()) << r.dump();
    if (!q.tier.empty()) EXPECT_EQ(r["tier"], q.tier) << r.dump();
    else EXPECT_NE(r["tier"], "default") << r.dump();
  }

  // Bad input changes nothing.
  for (const json& bad : {json::array({{{"skuId", m}, {"unitPrice", 0}}}), json::array({{{"skuId", m}, {"unitPrice", -1}}}),
                          json::array({{{"skuId", m}, {"unitPrice", ""}}})})
    EXPECT_EQ(call("POST", "/supply/material/batchUpdatePrice", bad).status, 400) << bad.dump();
  EXPECT_EQ(ok("GET", "/supply/material/" + m)["costPrice"], 8.5);
  // Marking both lines default is refused as a whole.
  lines["lines"][1]["isDefault"] = true;
  EXPECT_EQ(call("PUT", "/supply/material/" + m + "/suppliers", lines).status, 400);  // two defaults

  // Switching the default to the second supplier: the cost is now its price.
  lines["lines"][0]["isDefault"] = false;
  json two = ok("PUT", "/supply/material/" + m + "/suppliers", lines);
  EXPECT_EQ(ok("GET", "/supply/material/" + m)["costPrice"], 12);
  json info = ok("GET", "/supply/material/getMaterialInfo?id=" + m);
  ASSERT_EQ(info["supplierList"].size(), 2u);
  int defaults = 0;
  // Exactly one line comes back flagged as default.
  for (const auto& l : info["supplierList"]) defaults += l["isDefault"].get<bool>();
  EXPECT_EQ(defaults, 1);
  EXPECT_EQ(info["supplierList"][1]["deliveryCycleDays"], 12);  // the supplier's lead time stands in
  EXPECT_EQ(info["supplierList"][0]["moq"], 50);
  // No default at all: the first line prices the product.
  lines["lines"][1]["isDefault"] = false;
  ok("PUT", "/supply/material/" + m + "/suppliers", lines);
  EXPECT_EQ(ok("GET", "/supply/material/" + m)["costPrice"], 10);
  // A product without lines keeps a price of its own.
  std::string plain = product("PR-2");
  ok("POST", "/supply/material/batchUpdatePrice", json::array({{{"skuId", plain}, {"unitPrice", 3.333}}}));
  // A product without lines stores the batch price as its own cost, rounded to two decimals: 3.333
  // becomes 3.33.
  EXPECT_EQ(ok("GET", "/supply/material/" + plain)["costPrice"], 3.33);
  EXPECT_EQ(call("DELETE", "/supply/suppliers/" + s1).status, 409);  // still supplies a product
  (void)two;
}

TEST_F(CatalogueTest, TagsAttachOnlyLeafTags) {
  // A group at the top, and a coloured tag under it.
  std::string group = ok("POST", "/supply/material/tags/dict", {{"tagName", "季节"}}, 201)["id"];
  std::string summer = ok("POST", "/supply/material/tags/dict", {{"tagName", "夏季"}, {"tagColor", "#f59e0b"}, {"parentId", group}}, 201)["id"];
  // Tags are two levels deep; a tag under a child tag is refused.
  EXPECT_EQ(call("POST", "/supply/material/tags/dict", {{"tagName", "太深"}, {"parentId", summer}}).status, 400);
  std::string m = product("TAG-1");
  // Only leaf tags attach; the group is refused.
  EXPECT_EQ(call("GET", "/supply/material/saveMaterialTags?mid=" + m + "&ids=" + group).status, 400);
  // Sending the same id twice stores the tag once.
  json saved = ok("GET", "/supply/material/saveMaterialTags?mid=" + m + "&ids=" + summer + "," + summer);
  ASSERT_EQ(saved["tags"].size(), 1u);
  EXPECT_EQ(saved["tags"][0]["tagId"], summer);
  // Maps each code to its tag id, with an empty string for a code that has no tags or no product.
  EXPECT_EQ(ok("POST", "/supply/material/getTagsIdsListByMsku", json::array({"TAG-1", "NONE"})),
            json({{"TAG-1", summer}, {"NONE", ""}}));
  json tree = ok("GET", "/supply/material/tags/tree");
  ASSERT_EQ(tree.size(), 1u);
  // The child tag is reported at level 1 in the tree.
  EXPECT_EQ(tree[0]["children"][0]["level"], 1);
  // A tag in use cannot be deleted. Saving an empty id list detaches it, and after that the delete
  // succeeds.
  EXPECT_EQ(call("DELETE", "/supply/material/tags/dict/" + summer).status, 409);  // still on a product
  ok("GET", "/supply/material/saveMaterialTags?mid=" + m + "&ids=");
  EXPECT_EQ(call("DELETE", "/supply/material/tags/dict/" + summer).status, 204);
}

TEST_F(CatalogueTest, ConsumableLinksAreCheckedAsAWhole) {
  // box is the consumable; a and b will consume it.
  std::string a = product("CN-A"), b = product("CN-B"), box = product("CN-BOX", {{"materialKind", "semi_finished"}});
  // childSkuId accepts a code in any case as well as an id.
  json good = {{"skuIds", {a, b}}, {"consumables", {{{"childSkuId", "cn-box"}, {"quantity", 2}}}}};
  // The bad batches are: a zero quantity, an unknown child, one missing parent among valid ones,
  // and a product consuming itself. The status is only required to be at least 400, since it
  // varies between the cases.
  for (json bad : {json{{"skuIds", {a, b}}, {"consumables", {{{"childSkuId", "CN-BOX"}, {"quantity", 0}}}}},
                   json{{"skuIds", {a, b}}, {"consumables", {{{"childSkuId", "NOPE"}, {"quantity", 1}}}}},
                   json{{"skuIds", {a, "missing"}}, {"consumables", {{{"childSkuId", box}, {"quantity", 1}}}}},
                   json{{"skuIds", {a}}, {"consumables", {{{"childSkuId", a}, {"quantity", 1}}}}}}) {
    EXPECT_GE(call("POST", "/supply/material/batchUpdateCons", bad).status, 400) << bad.dump();
    // A refused batch leaves even its valid parent, a, untouched.
    EXPECT_FALSE(ok("GET", "/supply/material/" + a).contains("consumables")) << bad.dump();
  }
  ok("POST", "/supply/material/batchUpdateCons", good);
  json info = ok("GET", "/supply/material/getMaterialInfo?id=" + b);
  ASSERT_EQ(info["consumableList"].size(), 1u);
  EXPECT_EQ(info["consumableList"][0]["childSkuId"], box);
  EXPECT_EQ(info["consumableList"][0]["childSkuCode"], "CN-BOX");
  // The waste percentage defaults to 0 when none is given.
  EXPECT_EQ(info["consumableList"][0]["wastePct"], 0);
  // A product still consumed by others cannot be deleted.
  EXPECT_EQ(call("DELETE", "/supply/material/" + box).status, 409);  // still consumed
  // The body is a bare array of parent ids, whose lines are all removed.
  ok("POST", "/supply/material/batchClearCons", json::array({a, b}));
  EXPECT_TRUE(ok("GET", "/supply/material/getMaterialInfo?id=" + b)["consumableList"].empty());
}

TEST_F(CatalogueTest, AssembliesNeverContainThemselves) {
  // part and sub carry costs that the template rolls up.
  std::string kit = product("AS-KIT", {{"materialKind", "assembly"}}), part = product("AS-PART", {{"costPrice", 2}});
  std::string sub = product("AS-SUB", {{"materialKind", "assembly"}, {"costPrice", 3}});
  json t = ok("POST", "/supply/assembly-template",
              {{"parentSkuId", kit}, {"lines", {{{"childSkuId", part}, {"quantity", 2}, {"wastePct", 50}}, {{"childSkuId", sub}, {"quantity", 1}}}}},
              201);
  // A waste of 50 % multiplies the quantity by 1.5.
  EXPECT_EQ(t["rolledUpCost"], 9);  // 2 × 2 × 1.5 + 3
  // "components" is accepted in place of "lines".
  ok("POST", "/supply/assembly-template", {{"parentSkuId", sub}, {"components", {{{"childSkuId", part}, {"quantity", 1}}}}}, 201);
  // kit already contains sub, so putting kit inside sub would close a loop.
  auto loop = call("POST", "/supply/assembly-template", {{"parentSkuId", sub}, {"lines", {{{"childSkuId", kit}, {"quantity", 1}}}}});
  EXPECT_EQ(loop.status, 409) << loop.body;
  // A template that lists its own parent is refused with 409. One that lists the same child twice
  // is refused with 400.
  EXPECT_EQ(call("POST", "/supply/assembly-template", {{"parentSkuId", kit}, {"lines", {{{"childSkuId", kit}}}}}).status, 409);
  EXPECT_EQ(call("POST", "/supply/assembly-template", {{"parentSkuId", kit}, {"lines", {{{"childSkuId", part}}, {{"childSkuId", part}}}}}).status, 400);
  json info = ok("GET", "/supply/material/getMaterialInfo?id=" + part);
  // part appears in two templates: kit's and sub's.
  EXPECT_EQ(info["parentList"].size(), 2u);
  EXPECT_EQ(ok("GET", "/supply/material/getMaterialInfo?id=" + kit)["assemblyList"].size(), 2u);
}

TEST_F(CatalogueTest, EditorExtrasAreStoredAndReadBack) {
  std::string m = product("ED-1");
  // Numeric strings such as "10" are stored as numbers. Package and carton dimensions ride along
  // in the same item.
  ok("POST", "/supply/material/copyDimsForProduct",
     json::array({{{"skuId", m}, {"lengthCm", "10"}, {"widthCm", 5}, {"weightKg", 0.4},
                   {"packageDim", {{"lengthCm", 12}}}, {"cartonDim", {{"lengthCm", 60}, {"unitsPerCarton", 24}}}}}));
  ok("POST", "/supply/material/stock-cycle", {{"skuId", m}, {"cycleDays", 45}, {"alertDays", 90}}, 201);
  // The second save replaces the whole record, so its absent alertDays is gone. It answers 200
  // rather than 201.
  ok("POST", "/supply/material/stock-cycle", {{"skuId", m}, {"cycleDays", 40}});  // replaces, alertDays cleared
  ok("POST", "/supply/assembly-template/customs/declarations", {{"skuId", m}, {"hsCode", "9405"}, {"declaredValue", 3.2}}, 201);
  json info = ok("GET", "/supply/material/getMaterialInfo?id=" + m);
  EXPECT_EQ(info["itemDim"], json({{"lengthCm", 10}, {"widthCm", 5}, {"weightKg", 0.4}}));
  EXPECT_EQ(info["packageDim"]["lengthCm"], 12);
  EXPECT_EQ(info["cartonDim"]["unitsPerCarton"], 24);
  EXPECT_EQ(info["stockCycle"]["cycleDays"], 40);
  EXPECT_FALSE(info["stockCycle"].contains("alertDays"));
  EXPECT_EQ(info["customsDeclaration"]["hsCode"], "9405");
  // The currency defaults to USD when none is given.
  EXPECT_EQ(info["customsDeclaration"]["declaredCurrency"], "USD");
  // Emptied dimensions clear; negative ones are refused and change nothing.
  EXPECT_EQ(call("POST", "/supply/material/copyDimsForProduct", json::array({{{"skuId", m}, {"lengthCm", -1}}})).status, 400);
  // Each save replaces itemDim whole, so only widthCm remains afterwards.
  ok("POST", "/supply/material/copyDimsForProduct", json::array({{{"skuId", m}, {"widthCm", 6}}}));
  EXPECT_EQ(ok("GET", "/supply/material/getMaterialInfo?id=" + m)["itemDim"], json({{"widthCm", 6}}));
  // A product has one customs declaration, so a second one is refused.
  EXPECT_EQ(call("POST", "/supply/assembly-template/customs/declarations", {{"skuId", m}}).status, 409);
}

TEST_F(CatalogueTest, LabelsKeepTheirHistoryAndProduct) {
  std::string a = product("MK-A"), b = product("MK-B");
  std::string mark = ok("POST", "/supply/material/marks", {{"skuId", a}, {"content", "旧内容"}}, 201)["id"];
  ok("POST", "/supply/material/marks", {{"skuId", b}, {"markKind", "outer_box"}}, 201);
  // An unknown mark kind is refused.
  EXPECT_EQ(call("POST", "/supply/material/marks", {{"skuId", a}, {"markKind", "poster"}}).status, 400);
  // The reason is recorded in the history line, not on the mark itself.
  ok("PATCH", "/supply/material/marks/" + mark, {{"content", "新内容"}, {"reason", "包装改版"}});
  // Nulling a field that is already empty changes nothing, so no history line is written.
  ok("PATCH", "/supply/material/marks/" + mark, {{"notes", nullptr}});  // nothing changed: no history line
  // A mark cannot move to another product.
  EXPECT_EQ(call("PATCH", "/supply/material/marks/" + mark, {{"skuId", b}}).status, 409);
  json history = ok("GET", "/supply/material/marks/" + mark + "/history");
  ASSERT_EQ(history.size(), 2u);
  // The history is newest first: the update, then the creation.
  EXPECT_EQ(history[0]["changeKind"], "update");
  EXPECT_EQ(history[0]["reason"], "包装改版");
  EXPECT_EQ(history[1]["changeKind"], "create");
  json only_a = ok("GET", "/supply/material/marks?skuId=" + a);
  ASSERT_EQ(only_a.size(), 1u);
  EXPECT_EQ(only_a[0]["content"], "新内容");
  EXPECT_FALSE(only_a[0].contains("reason"));
  EXPECT_EQ(ok("GET", "/supply/material/marks").size(), 2u);
}

TEST_F(CatalogueTest, CartonProductsKeepBoxSpecAndChildren) {
  std::string child = product("CT-CHILD");
  // A per-box quantity of 0 is stored as 1. The child is given by id.
  json made = ok("POST", "/supply/package",
                 {{"sku", "CT-BOX"}, {"productName", "外箱"}, {"perBoxQty", 0}, {"boxLength", 40},
                  {"children", {{{"childSkuId", child}, {"quantity", 6}}}}},
                 201);
  std::string id = made["material"]["id"];
  EXPECT_EQ(made["boxSpec"]["perBoxQty"], 1);
  json one = ok("GET", "/supply/package/" + id);
  EXPECT_EQ(one["children"][0]["childSkuCode"], "CT-CHILD");
  EXPECT_EQ(one["boxSpec"]["boxLength"], 40);
  // The search matches code prefixes. childCount counts the box's child lines.
  json page = ok("POST", "/supply/package/list", {{"page", 1}, {"pageSize", 20}, {"searchType", "sku"}, {"search", "CT-"}});
  ASSERT_EQ(page["total"], 1);
  EXPECT_EQ(page["rows"][0]["childCount"], 1);
  // A null boxLength clears it while keeping the key (read back as null). An empty array removes
  // all children.
  ok("PATCH", "/supply/package/" + id, {{"boxLength", nullptr}, {"children", json::array()}});
  EXPECT_TRUE(ok("GET", "/supply/package/" + id)["children"].empty());
  EXPECT_TRUE(ok("GET", "/supply/package/" + id)["boxSpec"]["boxLength"].is_null());
  // An ordinary product cannot be fetched as a carton.
  EXPECT_EQ(call("GET", "/supply/package/" + child).status, 404);
  EXPECT_EQ(call("DELETE", "/supply/package/" + id).status, 204);
  // The deleted carton is gone from the carton list.
  EXPECT_EQ(ok("POST", "/supply/package/list", {{"page", 1}})["total"], 0);
}

// ---- spreadsheets ----

std::string sheet(const std::vector<std::vector<json>>& rows) {
  // The headings are ones map_header recognises, in the order each data row below follows.
  xlsx::SheetData d{"产品", {"SKU*", "产品名称", "物料类型", "装箱数量", "采购成本", "小而轻"}, rows, {}};
  auto bytes = xlsx::write_workbook({d});
  EXPECT_TRUE(bytes);
  return bytes.value();
}

TEST_F(CatalogueTest, ImportWithOneBadRowImportsNothingAndSaysWhy) {
  product("IM-OLD");
  // Sheet rows are numbered from the header at row 1, so the bad kind in the second data row is
  // row 3. The fourth data row repeats a stored code.
  std::string file = sheet({{"IM-1", "一号", "主品", 10, 2.5, "否"},
                            {"IM-2", "二号", "火箭", 1, nullptr, nullptr},
                            {"IM-OLD", "重复", nullptr, nullptr, nullptr, nullptr},
                            {"IM-3", "三号", "组合品", nullptr, nullptr, "是"}});
  auto r = upload(file);
  ASSERT_EQ(r.status, 400) << r.body;
  json reply = r.json_body();
  EXPECT_EQ(reply["inserted"], 0);
  ASSERT_EQ(reply["refused"].size(), 2u);
  // Refusals are listed in row order.
  EXPECT_EQ(reply["refused"][0]["row"], 3);
  EXPECT_NE(reply["refused"][0]["reason"].get<std::string>().find("物料类型无效"), std::string::npos);
  EXPECT_EQ(reply["refused"][1]["sku"], "IM-OLD");
  std::string message = reply["message"];
  // The message names the row and the clash.
  EXPECT_NE(message.find("第 3 行"), std::string::npos) << message;
  EXPECT_NE(message.find("已存在"), std::string::npos) << message;
  // Only the product stored before the upload exists.
  EXPECT_EQ(list({})["total"], 1);  // IM-1 and IM-3 were valid but nothing is half-imported

  // The empty row in the middle is skipped, not refused.
  auto fixed = upload(sheet({{"IM-1", "一号", "主品", 10, 2.5, "否"}, {}, {"IM-3", "三号", "组合品", nullptr, nullptr, "是"}}));
  ASSERT_EQ(fixed.status, 200) << fixed.body;
  EXPECT_EQ(fixed.json_body()["inserted"], 2);
  json row = list({{"skuCodes", "IM-1"}})["rows"][0];
  EXPECT_EQ(row["pkgQty"], 10);
  EXPECT_EQ(row["costPrice"], 2.5);
  EXPECT_EQ(list({{"skuCodes", "IM-3"}})["rows"][0]["isSmallLight"], true);

  // Bytes that are no spreadsheet at all are refused, and so is a sheet with a header but no rows.
  EXPECT_EQ(upload("not a spreadsheet").status, 400);
  EXPECT_EQ(upload(sheet({})).status, 400);  // no data rows
}

TEST_F(CatalogueTest, ExportsAreRealWorkbooksThatReadBack) {
  std::string cat = ok("POST", "/supply/material-categories", {{"name", "灯具"}}, 201)["id"];
  // The category is exported by name, and the kind by its label.
  product("EX-1", {{"productName", "台灯"}, {"materialKind", "assembly"}, {"costPrice", 38.5}, {"categoryId", cat},
                   {"itemDim", {{"lengthCm", 20}}}, {"isSmallLight", true}});
  std::string gone = product("EX-2", {{"productName", "旧灯"}});
  // The deleted product is left out of the export but kept in the records export below.
  ok("GET", "/supply/material/deleteData?id=" + gone, nullptr, 204);

  auto r = call("GET", "/supply/material/export");
  ASSERT_EQ(r.status, 200);
  EXPECT_NE(r.header("Content-Disposition").find("material-list.xlsx"), std::string::npos);
  auto grid = xlsx::read_xlsx(r.body);
  ASSERT_TRUE(grid) << grid.error().message;
  ASSERT_EQ(grid.value().rows.size(), 2u);  // header + the active product
  EXPECT_EQ(grid.value().rows[0][0], "SKU");
  EXPECT_EQ(grid.value().rows[1][0], "EX-1");
  EXPECT_EQ(grid.value().rows[1][1], "台灯");
  // Column 6 holds the kind label, column 7 the category name, and column 9 the cost as text.
  EXPECT_EQ(grid.value().rows[1][6], "组合品");
  EXPECT_EQ(grid.value().rows[1][7], "灯具");
  EXPECT_EQ(grid.value().rows[1][9], "38.5");

  auto tmpl = call("GET", "/supply/material/import-template");
  ASSERT_EQ(tmpl.status, 200);
  auto header = xlsx::read_xlsx(tmpl.body);
  ASSERT_TRUE(header);
  EXPECT_EQ(header.value().rows.size(), 1u);
  // The template's single header row maps, so a filled-in template can be imported.
  EXPECT_TRUE(map_header(header.value().rows[0]));

  // The records export imports into another enterprise as the same products.
  auto rec = call("POST", "/supply/material/downExcelRecords", {{"downtype", "material"}});
  ASSERT_EQ(rec.status, 200);
  Session b = t.add_enterprise("Beta", "boss");
  // The other enterprise needs a category of the same name before the import can resolve it.
  ASSERT_EQ(t.call("POST", "/supply/material-categories", {{"name", "灯具"}}, &b).status, 201);
  auto imported = upload(rec.body, &b);
  ASSERT_EQ(imported.status, 200) << imported.body;
  // Both products come across, the deleted one included.
  EXPECT_EQ(imported.json_body()["inserted"], 2);
  json rows = t.call("POST", "/supply/material/list", {{"skuCodes", "EX-1"}}, &b).json_body()["rows"];
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["skuName"], "台灯");
  EXPECT_EQ(rows[0]["materialKind"], "assembly");
  EXPECT_EQ(rows[0]["costPrice"], 38.5);
  EXPECT_EQ(rows[0]["isSmallLight"], true);
  EXPECT_EQ(rows[0]["itemDim"]["lengthCm"], 20);
  // Only the material record type is offered; "orders" is refused.
  EXPECT_EQ(call("POST", "/supply/material/downExcelRecords", {{"downtype", "orders"}}).status, 400);
}

// A workbook as spreadsheet programs write it: shared strings (one with rich-text runs and a
// phonetic run), a sheet found through the relationships, sparse cells, booleans, errors and an
// inline string.
std::string handmade_xlsx(const std::string& sheet_xml) {
  // The sheet is reached through r:id and the relationship file, not through a default path.
  // Shared strings are, in order: 0 "SKU*", 1 the product-name heading, 2 rich text split over two
  // runs plus a phonetic run, 3 a code padded with blanks.
  std::vector<std::pair<std::string, std::string>> parts = {
      {"xl/workbook.xml",
       R"(<workbook xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>)"
       R"(<sheet name="产品" sheetId="1" r:id="rId7"/></sheets></workbook>)"},
      {"xl/_rels/workbook.xml.rels",
       R"(<Relationships><Relationship Id="rId7" Target="worksheets/data.xml"/></Relationships>)"},
      {"xl/sharedStrings.xml",
       R"(<sst><si><t>SKU*</t></si><si><t>产品名称</t></si><si><r><t>富</t></r><r><t>文本</t></r><rPh><t>ふ</t></rPh></si>)"
       R"(<si><t xml:space="preserve"> HM-1 </t></si></sst>)"},
      {"xl/worksheets/data.xml", sheet_xml}};
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &err);
  zip_t* z = zip_open_from_source(src, ZIP_TRUNCATE, &err);
  for (const auto& [name, text] : parts) {
    // The buffers point into `parts` without copying (freep 0), so `parts` must stay alive until
    // zip_close reads them.
    zip_source_t* s = zip_source_buffer_create(text.data(), text.size(), 0, &err);
    zip_file_add(z, name.c_str(), s, ZIP_FL_ENC_UTF_8);
  }
  // Keeps the buffer alive past zip_close so the archive can be read back, as in make_zip.
  zip_source_keep(src);
  zip_close(z);
  zip_source_open(src);
  zip_source_seek(src, 0, SEEK_END);
  zip_int64_t size = zip_source_tell(src);
  zip_source_seek(src, 0, SEEK_SET);
  std::string out(size_t(size), '\0');
  zip_source_read(src, out.data(), zip_uint64_t(size));
  zip_source_close(src);
  zip_source_free(src);
  zip_error_fini(&err);
  return out;
}

TEST(CatalogueSheets, ReadsWorkbooksAsSpreadsheetProgramsWriteThem) {
  std::string bytes = handmade_xlsx(
      R"(<worksheet><sheetData><row r="1"><c r="A1" t="s"><v>0</v></c><c r="C1" t="s"><v>1</v></c></row>)"
      R"(<row r="3"><c r="A3" t="s"><v>3</v></c><c r="B3" t="b"><v>1</v></c><c r="C3" t="s"><v>2</v></c>)"
      R"(<c r="D3"><v>12.5</v></c><c r="E3" t="e"><v>#N/A</v></c><c r="F3" t="inlineStr"><is><t>行内</t></is></c></row>)"
      R"(</sheetData></worksheet>)");
  auto grid = xlsx::read_first_sheet(bytes);
  ASSERT_TRUE(grid) << grid.error().message;
  const auto& rows = grid.value().rows;
  ASSERT_EQ(rows.size(), 3u);
  // The skipped cell B1 comes back as an empty string.
  EXPECT_EQ(rows[0], (std::vector<std::string>{"SKU*", "", "产品名称"}));
  // A missing row comes back as an empty row, so row positions stay aligned with the sheet.
  EXPECT_TRUE(rows[1].empty());
  // The padding is kept untrimmed. The boolean reads "TRUE", the rich runs join without the
  // phonetic text, and the error cell reads empty.
  EXPECT_EQ(rows[2], (std::vector<std::string>{" HM-1 ", "TRUE", "富文本", "12.5", "", "行内"}));
  // Damaged files are refused with a reason, never read in part.
  struct Bad {
    std::string sheet;
  } bad[] = {{R"(<worksheet><sheetData><row r="2"><c r="A2" t="s"><v>99</v></c></row></sheetData></worksheet>)"},
             {R"(<worksheet><sheetData><row r="2"/><row r="1"/></sheetData></worksheet>)"},
             {R"(<worksheet><sheetData><row r="1"><c r="A7"><v>1</v></c></row></sheetData></worksheet>)"},
             {R"(<worksheet><sheetData><row r="1">)"}};
  for (const auto& b : bad) EXPECT_FALSE(xlsx::read_first_sheet(handmade_xlsx(b.sheet))) << b.sheet;
  xlsx::ReadLimits small;
  // With a limit of 2 rows, the three-row sheet is refused rather than shortened.
  small.max_rows = 2;
  EXPECT_FALSE(xlsx::read_first_sheet(bytes, small));
  // A zip signature followed by junk is refused.
  EXPECT_FALSE(xlsx::read_first_sheet(std::string("PK\x03\x04 not really a zip")));
}

// A row number is whatever the file says; each is refused for its own reason, with no overflow
// on the way (the most negative int once wrapped to "too many rows").
TEST(CatalogueSheets, RowNumbersOutsideTheSheetAreRefusedWithTheirReason) {
  // Zero and every negative number, including the smallest 32-bit and 64-bit values, fail on
  // order. 50001 is already over the row limit, and so are numbers past 32 and 64 bits.
  const struct {
    const char* r;
    const char* reason;
  } cases[] = {
      {"0", "行顺序无效"},
      {"-1", "行顺序无效"},
      {"-2147483648", "行顺序无效"},
      {"-9223372036854775808", "行顺序无效"},
      {"50001", "表格行数过多"},
      {"2147483648", "表格行数过多"},
      {"99999999999999999999", "表格行数过多"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.r);
    // Each row number goes into an otherwise valid one-cell sheet.
    auto grid = xlsx::read_xlsx(handmade_xlsx(std::string(R"(<worksheet><sheetData><row r=")") + c.r +
                                              R"("><c><v>1</v></c></row></sheetData></worksheet>)"));
    ASSERT_FALSE(grid);
    EXPECT_EQ(grid.error().status, 400);
    EXPECT_NE(grid.error().message.find(c.reason), std::string::npos) << grid.error().message;
  }
}

// Damaged .xls files are refused with a reason. The first one makes the .xls library read far
// past a buffer of its own (seen under the address sanitizer), which is why the reading happens
// in a child process; here it must simply come back as a refused file.
TEST(CatalogueSheets, DamagedXlsFilesAreRefused) {
  auto file = [](const char* name) {
    std::ifstream in(std::string(CORVEX_TEST_DATA) + "/" + name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  const std::string good = file("products.xls");
  ASSERT_GT(good.size(), 1024u);
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"a string record longer than its buffer", file("damaged-string-record.xls")},
      {"cut after the first sector", good.substr(0, 512)},
      // The sector table read from a last sector shorter than a sector once ran past the file.
      {"a sector table in a sector cut short", file("short-last-sector.xls")},
      {"the container header alone", good.substr(0, 8)},
      {"a sector table pointing nowhere", [&] {
         std::string b = good;
         // Sets the first four 4-byte entries of the container header's sector list, from offset
         // 0x4C, to all ones.
         for (size_t i = 0x4c; i < 0x4c + 16; ++i) b[i] = '\xff';
         return b;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.bytes.empty());
    // read_xls is called directly here, unlike the upload path used elsewhere.
    auto grid = xlsx::read_xls(c.bytes);
    ASSERT_FALSE(grid);
    EXPECT_EQ(grid.error().status, 400);
    // Every damaged file gets the same refusal text, whatever the damage.
    EXPECT_NE(grid.error().message.find("无法读取表格文件"), std::string::npos) << grid.error().message;
  }
  // The good file still reads through the same path.
  auto grid = xlsx::read_xls(good);
  ASSERT_TRUE(grid) << grid.error().message;
  // The good file reads as a header plus two products.
  EXPECT_EQ(grid.value().rows.size(), 3u);
}

TEST_F(CatalogueTest, ImportReadsTheOlderXlsFormat) {
  std::ifstream in(std::string(CORVEX_TEST_DATA) + "/products.xls", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(bytes.empty());
  auto grid = xlsx::read_first_sheet(bytes);
  ASSERT_TRUE(grid) << grid.error().message;
  ASSERT_EQ(grid.value().rows.size(), 3u);
  // Numbers read back as text, "12" and "3.5".
  EXPECT_EQ(grid.value().rows[1], (std::vector<std::string>{"XLS-1", "旧格式一号", "主品", "12", "3.5", "否"}));
  auto r = upload(bytes);
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.json_body()["inserted"], 2);
  json two = list({{"skuCodes", "XLS-2"}})["rows"][0];
  EXPECT_EQ(two["materialKind"], "assembly");
  EXPECT_EQ(two["pkgQty"], 6);
  EXPECT_EQ(two["isSmallLight"], true);
  // The first half of the file is refused, and the count below shows nothing extra was stored.
  EXPECT_EQ(upload(bytes.substr(0, bytes.size() / 2)).status, 400);  // a cut-off file is refused, not half-read
  EXPECT_EQ(list({})["total"], 2);
}

// ---- warehouses ----

class WarehouseTest : public CatalogueTest {
 protected:
  std::string warehouse(const std::string& name, json extra = json::object()) {
    extra["name"] = name;
    // The name is written last, so it always wins over any "name" given in `extra`.
    return ok("POST", "/supply/warehouse", extra, 201)["id"];
  }
  // The names of all warehouses flagged default, in list order.
  std::vector<std::string> defaults() {
    std::vector<std::string> out;
    for (const auto& w : ok("GET", "/supply/warehouse/list"))
      if (w.value("isDefault", false)) out.push_back(w["name"]);
    return out;
  }
  // Stock arrives the way it always does: a receipt posted through the ledger.
  void stock(const std::string& wh, const std::string& shelf, const std::string& sku, int64_t qty) {
    auto r = call("POST", "/supply/inventory/receive", {{"warehouseId", wh}, {"shelfId", shelf}, {"skuId", sku}, {"quantity", qty}});
    ASSERT_EQ(r.status, 200) << r.body;
  }
};

// One cycle per product and warehouse; rows name the SKU code and warehouse, not only their ids.
TEST_F(WarehouseTest, StockCyclesNameTheirProductAndWarehouse) {
  // The product and the warehouse whose cycle rows are checked below.
  std::string m = product("CY-1"), wh = warehouse("周期仓");
  // A cycle without a warehouse is a slot of its own, alongside the per-warehouse one.
  ok("POST", "/supply/material/stock-cycle", {{"skuId", m}, {"cycleDays", 20}}, 201);
  ok("POST", "/supply/material/stock-cycle", {{"skuId", m}, {"warehouseId", wh}, {"cycleDays", 15}, {"alertDays", 60}}, 201);
  ok("POST", "/supply/material/stock-cycle", {{"skuId", m}, {"warehouseId", wh}, {"cycleDays", 12}});  // replaces
  // A cycle of 0 days is refused, and so is a negative alert.
  EXPECT_EQ(call("POST", "/supply/material/stock-cycle", {{"skuId", m}, {"cycleDays", 0}}).status, 400);
  EXPECT_EQ(call("POST", "/supply/material/stock-cycle", {{"skuId", m}, {"cycleDays", 5}, {"alertDays", -1}}).status, 400);
  json rows = ok("GET", "/supply/material/stock-cycle");
  // Accepts either a bare array or a page object.
  if (rows.is_object()) rows = rows["rows"];
  ASSERT_EQ(rows.size(), 2u) << rows.dump();
  std::map<std::string, json> by_wh;
  for (const auto& r : rows) by_wh[r.value("warehouseId", "")] = r;
  EXPECT_EQ(by_wh[""]["skuCode"], "CY-1");
  // The cycle without a warehouse reports an empty warehouse name.
  EXPECT_EQ(by_wh[""]["warehouseName"], "");
  EXPECT_EQ(by_wh[""]["cycleDays"], 20);
  EXPECT_EQ(by_wh[wh]["skuCode"], "CY-1");
  EXPECT_EQ(by_wh[wh]["warehouseName"], "周期仓");
  EXPECT_EQ(by_wh[wh]["cycleDays"], 12);
}

TEST_F(WarehouseTest, ExactlyOneDefaultWarehouse) {
  std::string w1 = warehouse("一号仓");
  // The first warehouse becomes the default without being asked.
  EXPECT_EQ(defaults(), (std::vector<std::string>{"一号仓"}));  // the first warehouse is the default
  std::string w2 = warehouse("二号仓", {{"isDefault", true}});
  EXPECT_EQ(defaults(), (std::vector<std::string>{"二号仓"}));
  // Creating a warehouse with isDefault false leaves the current default alone.
  warehouse("三号仓", {{"isDefault", false}});
  EXPECT_EQ(defaults(), (std::vector<std::string>{"二号仓"}));
  ok("POST", "/supply/warehouse/" + w1 + "/set-default", json::object());
  EXPECT_EQ(defaults(), (std::vector<std::string>{"一号仓"}));
  ok("PATCH", "/supply/warehouse/" + w2, {{"isDefault", true}, {"city", "深圳"}});
  EXPECT_EQ(defaults(), (std::vector<std::string>{"二号仓"}));
  // The only default cannot be unticked or deleted; another warehouse must be made default
  // instead.
  auto untick = call("PATCH", "/supply/warehouse/" + w2, {{"isDefault", false}});
  EXPECT_EQ(untick.status, 409);
  EXPECT_FALSE(untick.json_body()["message"].get<std::string>().empty());
  auto del = call("DELETE", "/supply/warehouse/" + w2);
  EXPECT_EQ(del.status, 409);
  EXPECT_EQ(defaults(), (std::vector<std::string>{"二号仓"}));
  EXPECT_EQ(ok("GET", "/supply/warehouse/list")[0]["name"], "二号仓");  // the default leads the picker
  ok("POST", "/supply/warehouse/addresses", {{"warehouseId", w1}}, 201);
  EXPECT_EQ(ok("POST", "/supply/warehouse/addresses/list", {{"warehouseId", w1}})["total"], 1);
  // A non-default warehouse can be deleted, and its addresses are removed with it.
  EXPECT_EQ(call("DELETE", "/supply/warehouse/" + w1).status, 204);
  EXPECT_EQ(ok("POST", "/supply/warehouse/addresses/list", {{"warehouseId", w1}})["total"], 0);  // addresses go with it
  // After w1 is deleted, two warehouses match the search.
  json page = ok("POST", "/supply/warehouse/listpage", {{"search", "号仓"}, {"warehouseType", "local"}});
  EXPECT_EQ(page["total"], 2);
  // Another enterprise has its own default.
  Session b = t.add_enterprise("Beta", "boss");
  // The other enterprise's first warehouse becomes its own default and does not disturb ours.
  EXPECT_EQ(t.call("POST", "/supply/warehouse", {{"name", "海外仓"}}, &b).json_body()["isDefault"], true);
  EXPECT_EQ(defaults(), (std::vector<std::string>{"二号仓"}));
}

TEST_F(WarehouseTest, OneDefaultAddressPerWarehouseAndKind) {
  std::string w = warehouse("地址仓"), other = warehouse("别的仓");
  auto addr = [&](const std::string& wh, const std::string& kind, bool def) {
    return std::string(ok("POST", "/supply/warehouse/addresses", {{"warehouseId", wh}, {"addressKind", kind}, {"isDefault", def}}, 201)["id"]);
  };
  // a1 is created first and so becomes the default, but a2 takes the default on creation. r1 is
  // the first address of another kind.
  std::string a1 = addr(w, "ship_from", false), a2 = addr(w, "ship_from", true), r1 = addr(w, "return", false);
  std::string o1 = addr(other, "ship_from", false);
  auto is_default = [&](const std::string& id) { return ok("GET", "/supply/warehouse/addresses/" + id)["isDefault"].get<bool>(); };
  EXPECT_FALSE(is_default(a1));
  EXPECT_TRUE(is_default(a2));
  EXPECT_TRUE(is_default(r1));  // first of its kind
  EXPECT_TRUE(is_default(o1));  // first of its warehouse
  // Making a1 default unsets a2 but leaves the default return address r1 as it is.
  ok("PATCH", "/supply/warehouse/addresses/" + a1, {{"isDefault", true}});
  EXPECT_TRUE(is_default(a1));
  EXPECT_FALSE(is_default(a2));
  EXPECT_TRUE(is_default(r1));
  // The default address cannot be unticked or deleted.
  EXPECT_EQ(call("PATCH", "/supply/warehouse/addresses/" + a1, {{"isDefault", false}}).status, 409);
  EXPECT_EQ(call("DELETE", "/supply/warehouse/addresses/" + a1).status, 409);
  // An address must belong to an existing warehouse.
  EXPECT_EQ(call("POST", "/supply/warehouse/addresses", {{"warehouseId", "nope"}}).status, 400);
  json rows = ok("GET", "/supply/warehouse/addresses?warehouseId=" + w);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0]["warehouseName"], "地址仓");
}

TEST_F(WarehouseTest, DeletesThatWouldLeaveReferencesAreRefused) {
  std::string w = warehouse("库存仓"), spare = warehouse("备用仓");
  std::string s1 = ok("POST", "/supply/warehouse/shelves", {{"warehouseId", w}, {"shelfCode", "A-01"}}, 201)["id"];
  std::string s2 = ok("POST", "/supply/warehouse/shelves", {{"warehouseId", w}, {"shelfCode", "A-02"}, {"capacity", 0}}, 201)["id"];
  // Shelf codes are compared after trimming and are unique within a warehouse only.
  EXPECT_EQ(call("POST", "/supply/warehouse/shelves", {{"warehouseId", w}, {"shelfCode", " A-01 "}}).status, 409);
  EXPECT_EQ(call("POST", "/supply/warehouse/shelves", {{"warehouseId", spare}, {"shelfCode", "A-01"}}).status, 201);
  // A capacity of 0 is stored, not dropped.
  EXPECT_EQ(ok("GET", "/supply/warehouse/shelves/" + s2)["capacity"], 0);
  EXPECT_EQ(ok("GET", "/supply/warehouse/shelves/by-warehouse/" + w).size(), 2u);
  std::string m = product("WH-SKU", {{"productName", "库存品"}});
  stock(w, s1, m, 5);

  // spare holds a shelf, so it cannot be deleted.
  auto del_w = call("DELETE", "/supply/warehouse/" + spare);
  EXPECT_EQ(del_w.status, 409);  // it has a shelf
  EXPECT_NE(del_w.json_body()["message"].get<std::string>().find("库位"), std::string::npos) << del_w.body;
  auto del_s = call("DELETE", "/supply/warehouse/shelves/" + s1);
  // A shelf holding stock cannot be deleted; the message names the stock.
  EXPECT_EQ(del_s.status, 409);
  EXPECT_NE(del_s.json_body()["message"].get<std::string>().find("库存"), std::string::npos) << del_s.body;
  EXPECT_EQ(call("DELETE", "/supply/warehouse/shelves/" + s2).status, 204);  // empty shelf
  // A product with stock cannot be deleted.
  EXPECT_EQ(call("DELETE", "/supply/material/" + m).status, 409);
  // Stock is never written through the list resource.
  json page = ok("POST", "/supply/warehouse/shelf-inventory/list", {{"warehouseId", w}, {"search", "WH-"}});
  ASSERT_EQ(page["total"], 1);
  EXPECT_EQ(page["rows"][0]["shelfCode"], "A-01");
  EXPECT_EQ(page["rows"][0]["warehouseName"], "库存仓");
  EXPECT_EQ(page["rows"][0]["skuName"], "库存品");
  // The inventory resource refuses writes with 405, both creating and deleting.
  EXPECT_EQ(call("POST", "/supply/warehouse/shelf-inventory", {{"warehouseId", w}, {"quantity", 1}}).status, 405);
  EXPECT_EQ(call("DELETE", "/supply/warehouse/shelf-inventory/" + std::string(page["rows"][0]["id"])).status, 405);
  // The code lookup ignores letter case.
  json info = ok("GET", "/supply/material/getMaterialInventoryInfo?sku=wh-sku");
  ASSERT_EQ(info["inventoryList"].size(), 1u);
  EXPECT_EQ(info["inventoryList"][0]["quantity"], 5);
  EXPECT_EQ(info["inventoryList"][0]["ftype"], "local_usable");
}

TEST_F(WarehouseTest, TypeCatalogue) {
  ok("POST", "/supply/warehouse/types", {{"typeCode", "B"}, {"typeName", "乙"}, {"sortOrder", 2}}, 201);
  std::string a = ok("POST", "/supply/warehouse/types", {{"typeCode", "A"}, {"typeName", "甲"}, {"sortOrder", 1}}, 201)["id"];
  json all = ok("GET", "/supply/warehouse/types/list");
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0]["typeCode"], "A");
  EXPECT_EQ(call("PATCH", "/supply/warehouse/types/" + a, {{"typeCode", "Z"}}).status, 409);
  EXPECT_EQ(call("POST", "/supply/warehouse/types", {{"typeCode", "A"}, {"typeName", "又一个"}}).status, 409);
}

// ---- seeds ----

TEST_F(WarehouseTest, DemoDataFollowsTheRules) {
  // Loads the demo data, then checks it against the same rules the API enforces.
  auto loaded = seed::load_demo(*t.app, "demo-pass-1");
  ASSERT_TRUE(loaded) << loaded.error().message;
  json page = list({});
  EXPECT_GE(page["total"].get<int>(), 250);
  EXPECT_GE(list({{"includeDeleted", true}})["total"].get<int>(), 1);
  for (const char* kind : {"single", "assembly", "semi_finished", "package"})
    EXPECT_GT(list({{"materialKind", kind}})["total"].get<int>(), 0) << kind;
  EXPECT_EQ(defaults().size(), 1u);
  std::set<std::string> types;
  for (const auto& w : ok("GET", "/supply/warehouse/list")) {
    types.insert(w["warehouseType"].get<std::string>());
    // Every warehouse except the fba type has shelves.
    if (w["warehouseType"] != "fba") {
      EXPECT_FALSE(ok("GET", "/supply/warehouse/shelves/by-warehouse/" + std::string(w["id"])).empty());
    }
  }
  EXPECT_EQ(types.size(), 5u);
  EXPECT_GT(ok("POST", "/supply/warehouse/shelf-inventory/list", {{"page", 1}})["total"].get<int>(), 0);
  EXPECT_EQ(ok("GET", "/supply/material-categories/tree").size(), 4u);
  EXPECT_EQ(ok("GET", "/supply/material/tags/tree").size(), 3u);
  json kit = list({{"materialKind", "assembly"}})["rows"][0];
  json info = ok("GET", "/supply/material/getMaterialInfo?id=" + std::string(kit["id"]));
  EXPECT_FALSE(info["assemblyList"].empty());
  EXPECT_EQ(info["supplierList"].size(), 1u);
  // The demo assembly's cost equals its single supplier line's price.
  EXPECT_EQ(info["material"]["costPrice"], info["supplierList"][0]["unitPrice"]);
}

TEST(CatalogueSeeds, BenchProductsKeepTheirIndexesAndRules) {
  TestApp t;
  // Loads 500 generated products directly.
  auto loaded = seed::load_bench_products(*t.app, 500);
  ASSERT_TRUE(loaded) << loaded.error().message;
  // Both ends of the range are found, with letter case ignored and a full-width comma as
  // separator.
  json page = t.call("POST", "/supply/material/list", {{"pageSize", 20}, {"skuCodes", "bp-0000001，BP-0000500"}}, &t.admin).json_body();
  EXPECT_EQ(page["total"], 2);
  EXPECT_EQ(t.call("POST", "/supply/material/list", {{"pageSize", 20}}, &t.admin).json_body()["total"], 500);
  // The bulk load still blocks duplicate codes.
  EXPECT_EQ(t.call("POST", "/supply/material", {{"sku", "BP-0000001"}}, &t.admin).status, 409);
  // Asking for zero products fails.
  EXPECT_FALSE(seed::load_bench_products(*t.app, 0));
}

TEST(CatalogueSeeds, BenchPurchaseOrdersAreWholeOrdersThroughTheirRules) {
  TestApp t;
  // Asking for zero orders fails.
  EXPECT_FALSE(seed::load_bench_purchase(*t.app, 0));
  auto loaded = seed::load_bench_purchase(*t.app, 20);
  ASSERT_TRUE(loaded) << loaded.error().message;
  json all = t.call("GET", "/supply/purchase-orders", nullptr, &t.admin).json_body();
  ASSERT_EQ(all.size(), 20u);
  std::set<std::string> numbers;
  for (const auto& o : all) {
    EXPECT_EQ(o["items"].size(), 5u);
    // Items carry quantities 10 to 14 priced 1.25 to 5.25, giving 60 units and 12.5 + 24.75 + 39 +
    // 55.25 + 73.5 = 205.
    EXPECT_EQ(o["totalQuantity"], 10 + 11 + 12 + 13 + 14);
    EXPECT_EQ(o["totalAmount"], 10 * 1.25 + 11 * 2.25 + 12 * 3.25 + 13 * 4.25 + 14 * 5.25);
    numbers.insert(o["poNumber"].get<std::string>());
  }
  // Every order gets its own PO number.
  EXPECT_EQ(numbers.size(), 20u);
  EXPECT_EQ(t.call("GET", "/supply/purchase-orders?status=pending", nullptr, &t.admin).json_body().size(), 2u);
}

}  // namespace
}  // namespace corvex::testing
