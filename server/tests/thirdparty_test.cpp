// Outside warehouse systems: the address rule, the sandbox adapters, credentials whose secrets never
// leave the server, syncs, bindings, batches and what the stock comparison takes from them.
#include <gtest/gtest.h>

#include <set>

#include "outside/thirdparty.hpp"
#include "resources/engine.hpp"
#include "auth/crypto.hpp"
#include "test_support.hpp"

namespace corvex::testing {
namespace {

TEST(ThirdpartyUrl, OnlyHttpsToAnAllowedHostName) {
  // The list holds an exact host name and a "*." wildcard covering its subdomains. A URL passes
  // only when it is https with a plain DNS host that one of these entries matches.
  const std::vector<std::string> hosts = {"k5.example.com", "*.k5.example.com"};
  struct Case {
    const char* url;
    bool allowed;
  } cases[] = {
      {"https://api.k5.example.com/v2", true},
      {"https://k5.example.com", true},
      {"HTTPS://EU.API.K5.example.com:8443/x?y=1", true},
      {"https://api.ops.example.com/v2", false},           // another host
      {"https://allowed.example.evil", false},              // unrelated domain
      {"https://k5.example.com.evil.net/", false},          // allowed name as a prefix only
      {"https://evilk5.example.com/", false},               // not a subdomain
      {"https://user:pw@api.k5.example.com/", false},       // user info
      {"https://api.k5.example.com@evil.net/", false},      // user info hiding the real host
      {"https://127.0.0.1/", false},                        // IP address
      {"https://[::1]/", false},                            // IPv6 address
      {"https://2130706433/", false},                       // an address as one number
      {"http://api.k5.example.com/", false},                // not https
      {"https://api.k5.example.com\\@evil.net/", false},   // backslash tricks
      {"https://api.k5.example.com:99999999/", false},      // not a port
      {"https://api .k5.example.com/", false},              // space in the host
      {"https://", false},
      {"api.k5.example.com", false},
  };
  // The case text is streamed on failure so a failing URL is named in the output.
  for (const auto& c : cases) EXPECT_EQ(outside::url_allowed(c.url, hosts), c.allowed) << c.url;
}

TEST(ThirdpartySandbox, SameAccountSameWarehousesAndStockFromTheCatalogue) {
  auto systems = outside::make_sandbox_warehouse_systems();
  // There are exactly these four systems, in this order.
  ASSERT_EQ(systems->ids(), (std::vector<std::string>{"K5", "OPS", "XL", "YC"}));
  auto* k5 = systems->find("K5");
  const outside::WarehouseAccount acc{"key-1", "s", "t", ""};
  auto ws = k5->warehouses(acc);
  ASSERT_GE(ws.size(), 1u);
  // A repeat call with the same account gives the same first warehouse code. Another account key
  // or another system gives a different one.
  EXPECT_EQ(k5->warehouses(acc)[0].code, ws[0].code);
  EXPECT_NE(k5->warehouses({"key-2", "", "", ""})[0].code, ws[0].code);
  EXPECT_NE(systems->find("OPS")->warehouses(acc)[0].code, ws[0].code);

  std::vector<std::string> catalogue;
  // A 40-product catalogue: each warehouse reports between 1 and 20 rows, each product at most
  // once, all taken from the catalogue, with the same figures on a second call.
  for (int i = 0; i < 40; ++i) catalogue.push_back("SKU-" + std::to_string(i));
  for (const auto& w : ws) {
    auto rows = k5->stock(acc, w, catalogue);
    ASSERT_GE(rows.size(), 1u);
    ASSERT_LE(rows.size(), 20u);
    auto again = k5->stock(acc, w, catalogue);
    std::set<std::string> skus;
    for (size_t i = 0; i < rows.size(); ++i) {
      EXPECT_GT(rows[i].quantity, 0);
      EXPECT_GE(rows[i].reserved, 0);
      // Reserved stays within 0..quantity, which keeps the available figure (quantity − reserved)
      // checked later from going negative.
      EXPECT_LE(rows[i].reserved, rows[i].quantity);
      EXPECT_EQ(rows[i].quantity, again[i].quantity);
      EXPECT_EQ(rows[i].sku_code, again[i].sku_code);
      EXPECT_TRUE(skus.insert(rows[i].sku_code).second) << "one row per product";
      EXPECT_NE(std::find(catalogue.begin(), catalogue.end(), rows[i].sku_code), catalogue.end());
    }
  }
  // A one-product catalogue yields exactly one row, and an empty catalogue yields no stock.
  EXPECT_EQ(k5->stock(acc, ws[0], {"ONLY"}).size(), 1u);
  EXPECT_TRUE(k5->stock(acc, ws[0], {}).empty());
}

// Each test gets a fresh TestApp. The helpers all act as the first enterprise's administrator.
struct Thirdparty : ::testing::Test {
  TestApp t;
  Reply as_admin(const std::string& method, const std::string& path, const json& body = nullptr) {
    return t.call(method, path, body, &t.admin);
  }
  // Accepts 201 or 200, so one helper serves both create routes and save-style routes. It returns
  // "" when the reply has no id.
  std::string made(const std::string& path, const json& body) {
    auto r = as_admin("POST", path, body);
    EXPECT_TRUE(r.status == 201 || r.status == 200) << path << ": " << r.body;
    return r.json_body().value("id", "");
  }
  std::string product(const std::string& code) { return made("/supply/material", {{"skuCode", code}, {"skuName", code + " 名"}}); }
  std::string warehouse(const std::string& name) { return made("/supply/warehouse", {{"name", name}}); }
  // A K5 credential whose secret and token derive from the key. Each test passes its own key and
  // so gets its own sandbox warehouses.
  std::string credential(const std::string& key) {
    return made("/supply/thirdparty/apis", {{"systemId", "K5"}, {"name", "K5 " + key}, {"appKey", key}, {"appSecret", "SECRET-" + key},
                                            {"token", "TOKEN-abcd-" + key}});
  }
  json remote(const std::string& api) { return as_admin("GET", "/supply/thirdparty/warehouses?apiId=" + api).json_body(); }
  // Reads the stored record through the engine, bypassing the HTTP reply, so the sealed values can
  // be seen as stored. The load result is dereferenced, so the record must exist.
  json stored(const std::string& api) {
    auto conn = t.app->db().acquire();
    return *t.app->engine().load(*conn, t.app->engine().def("thirdparty-api"), t.admin.ent, api);
  }
};

TEST_F(Thirdparty, SystemsNameTheirAllowedHosts) {
  json systems = as_admin("GET", "/supply/thirdparty/systems").json_body();
  ASSERT_EQ(systems.size(), 4u);
  for (const auto& s : systems) {
    for (const char* k : {"id", "name", "cname"}) EXPECT_FALSE(s.value(k, "").empty()) << k;
    // Every system runs in the sandbox, reported as mode "mock".
    EXPECT_EQ(s["mode"], "mock");
    ASSERT_FALSE(s["allowedHosts"].empty());
    // Each allowed host lies under .example.com, the same names the sandbox adapters use.
    for (const auto& h : s["allowedHosts"]) EXPECT_NE(h.get<std::string>().find(".example.com"), std::string::npos);
  }
}

TEST_F(Thirdparty, SecretAndTokenNeverLeaveTheServer) {
  const std::string secret = "s3cr3t-VALUE-xyz", token = "tok-0123456789-WXYZ";
  std::vector<Reply> replies;
  replies.push_back(as_admin("POST", "/supply/thirdparty/apis",
                             {{"systemId", "K5"}, {"name", "主账号"}, {"appKey", "ak"}, {"appSecret", secret}, {"token", token}}));
  ASSERT_EQ(replies[0].status, 201) << replies[0].body;
  std::string id = replies[0].json_body()["id"];
  // An edit that sends neither keeps both; a refused edit (bad address) answers without them.
  replies.push_back(as_admin("POST", "/supply/thirdparty/apis", {{"id", id}, {"name", "改名"}, {"appSecret", ""}}));
  replies.push_back(as_admin("POST", "/supply/thirdparty/apis", {{"id", id}, {"url", "http://evil.test"}, {"appSecret", secret}}));
  // An unknown system is refused even though the body carries both secret values, and that refusal
  // must not echo them back.
  replies.push_back(as_admin("POST", "/supply/thirdparty/apis", {{"systemId", "NOPE"}, {"appSecret", secret}, {"token", token}}));
  // The listing below still reports hasToken true, so this PATCH with a null token leaves the
  // stored token in place.
  replies.push_back(as_admin("PATCH", "/supply/thirdparty/apis/" + id, {{"token", nullptr}}));
  replies.push_back(as_admin("GET", "/supply/thirdparty/apis"));
  replies.push_back(as_admin("GET", "/supply/thirdparty/apis/" + id));
  replies.push_back(as_admin("POST", "/supply/thirdparty/apis/list", {{"page", 1}}));
  EXPECT_EQ(replies[1].status, 200);
  EXPECT_EQ(replies[2].status, 400);
  EXPECT_EQ(replies[3].status, 400);
  for (const auto& r : replies) {
    EXPECT_EQ(r.body.find(secret), std::string::npos) << r.body;
    // The listing shows the token's last four characters masked, as "****WXYZ", so only its
    // leading part is searched for.
    EXPECT_EQ(r.body.find("tok-0123456789"), std::string::npos) << r.body;
  }
  // replies[5] is the GET listing, taken after the rename and the refused edits.
  json row = replies[5].json_body()[0];
  EXPECT_EQ(row["name"], "改名");
  EXPECT_EQ(row["hasAppSecret"], true);
  EXPECT_EQ(row["hasToken"], true);
  EXPECT_EQ(row["token"], "****WXYZ");
  EXPECT_FALSE(row.contains("appSecret"));
  // Stored sealed: the record holds neither value in clear, and only this server's key opens them.
  json raw = stored(id);
  EXPECT_EQ(raw.dump().find(secret), std::string::npos) << raw.dump();
  EXPECT_EQ(raw.dump().find("tok-0123456789"), std::string::npos) << raw.dump();
  EXPECT_EQ(t.app->open_secret(raw["appSecret"].get<std::string>()), secret);
  EXPECT_EQ(t.app->open_secret(raw["token"].get<std::string>()), token);
  // A 32-byte key of 'k' characters cannot open the sealed value, so opening depends on this
  // server's own key.
  EXPECT_EQ(crypto::unseal(std::string(32, 'k'), raw["appSecret"].get<std::string>()), std::nullopt);

  // A new secret replaces the stored one.
  ASSERT_EQ(as_admin("POST", "/supply/thirdparty/apis", {{"id", id}, {"appSecret", "next"}}).status, 200);
  EXPECT_EQ(t.app->open_secret(stored(id)["appSecret"].get<std::string>()), "next");
}

TEST_F(Thirdparty, ATypedAddressMustBeAnAllowedHttpsHost) {
  auto bad = as_admin("POST", "/supply/thirdparty/apis", {{"systemId", "OPS"}, {"name", "x"}, {"url", "https://10.0.0.5/api"}});
  EXPECT_EQ(bad.status, 400);
  // The refusal message names the allowed host pattern for OPS.
  EXPECT_NE(bad.json_body().value("message", "").find("*.ops.example.com"), std::string::npos) << bad.body;
  auto other = as_admin("POST", "/supply/thirdparty/apis", {{"systemId", "OPS"}, {"url", "https://api.k5.example.com/"}});
  EXPECT_EQ(other.status, 400) << "another system's host";
  // Neither refused call saved anything.
  EXPECT_TRUE(as_admin("GET", "/supply/thirdparty/apis").json_body().empty()) << "nothing saved";
  // Surrounding spaces are trimmed before the address is checked and stored.
  auto good = as_admin("POST", "/supply/thirdparty/apis", {{"systemId", "OPS"}, {"url", " https://eu.api.ops.example.com/v1 "}});
  ASSERT_EQ(good.status, 201) << good.body;
  EXPECT_EQ(good.json_body()["url"], "https://eu.api.ops.example.com/v1");
  // Changing the system re-checks the stored address.
  std::string id = good.json_body()["id"];
  // YC's hosts do not cover the stored OPS address, so switching systems is refused and the record
  // keeps OPS.
  EXPECT_EQ(as_admin("POST", "/supply/thirdparty/apis", {{"id", id}, {"systemId", "YC"}}).status, 400);
  EXPECT_EQ(stored(id)["systemId"], "OPS");
}

TEST_F(Thirdparty, SyncUpsertsByCodeAndReplacesTheSnapshot) {
  // 25 products exceed the sandbox's cap of 20 rows per warehouse. The deleted product must never
  // appear in stock.
  for (int i = 0; i < 25; ++i) product("TP-" + std::to_string(i));
  std::string gone = product("TP-GONE");
  ASSERT_EQ(as_admin("DELETE", "/supply/material/" + gone).status, 204);
  std::string api = credential("k1");
  auto first = as_admin("POST", "/supply/thirdparty/warehouses/sync", {{"apiId", api}});
  ASSERT_EQ(first.status, 200) << first.body;
  // The first sync inserts one record per remote warehouse and updates none.
  int64_t n = first.json_body()["inserted"];
  EXPECT_GE(n, 1);
  EXPECT_EQ(first.json_body()["updated"], 0);
  json ws = remote(api);
  ASSERT_EQ(ws.size(), size_t(n));
  for (const auto& w : ws) {
    // Stamped from the fixture clock, 1800000000000 ms.
    EXPECT_EQ(w["lastSyncedAt"], "2027-01-15T08:00:00.000Z");
    for (const char* k : {"code", "name", "country"}) EXPECT_FALSE(w.value(k, "").empty()) << k;
  }
  json snap = as_admin("GET", "/supply/thirdparty/stock").json_body();
  ASSERT_GE(snap.size(), ws.size());
  for (const auto& r : snap) {
    for (const char* k : {"id", "thirdpartyWarehouseId", "warehouseCode", "skuCode", "batchNo", "syncedAt"}) EXPECT_TRUE(r.contains(k)) << k;
    EXPECT_GT(r["quantity"].get<int64_t>(), 0);
    // available is quantity minus reserved on every row.
    EXPECT_EQ(r["available"].get<int64_t>(), r["quantity"].get<int64_t>() - r["reserved"].get<int64_t>());
    EXPECT_NE(r["skuCode"], "TP-GONE") << "deleted products are not stocked";
  }

  // One hour later, a fresh session is taken at the moved clock before the second sync.
  t.now += 3600 * 1000;
  t.admin = t.login(TestApp::kCompany, "admin", TestApp::kPassword);
  auto second = as_admin("POST", "/supply/thirdparty/warehouses/sync", {{"apiId", api}});
  ASSERT_EQ(second.status, 200);
  EXPECT_EQ(second.json_body()["inserted"], 0);
  // The second sync matches warehouses by code: nothing is inserted, every one is updated, ids are
  // kept and lastSyncedAt moves to 09:00.
  EXPECT_EQ(second.json_body()["updated"], n);
  json ws2 = remote(api);
  ASSERT_EQ(ws2.size(), ws.size());
  EXPECT_EQ(ws2[0]["id"], ws[0]["id"]);
  EXPECT_EQ(ws2[0]["lastSyncedAt"], "2027-01-15T09:00:00.000Z");
  json snap2 = as_admin("GET", "/supply/thirdparty/stock").json_body();
  // The same row count means the old snapshot was replaced rather than added to.
  ASSERT_EQ(snap2.size(), snap.size()) << "replaced, not added to";
  std::map<std::string, int64_t> before, after;
  // The map key is the warehouse code joined directly to the SKU code.
  for (const auto& r : snap) before[r["warehouseCode"].get<std::string>() + r["skuCode"].get<std::string>()] = r["quantity"];
  for (const auto& r : snap2) after[r["warehouseCode"].get<std::string>() + r["skuCode"].get<std::string>()] = r["quantity"];
  EXPECT_EQ(before, after) << "the same account gives the same figures";

  // A warehouse the system stopped reporting keeps its record but loses its stale stock.
  {
    auto conn = t.app->db().acquire();
    store::WriteTx tx(t.app->db(), *conn);
    engine::Scope scope{*conn, t.admin.ent, t.admin.user, t.now, {}};
    auto& e = t.app->engine();
    // A warehouse and one stock row are written directly, as a sync would write them, under a code
    // the sandbox never reports.
    json closed = e.insert(scope, e.def("thirdparty-warehouse"), {{"apiId", api}, {"code", "K5-CLOSED"}, {"name", "已关仓"}});
    e.insert(scope, e.def("thirdparty-stock"), {{"apiId", api}, {"thirdpartyWarehouseId", closed["id"]}, {"skuCode", "TP-1"}, {"quantity", 9}});
    tx.commit();
  }
  ASSERT_EQ(as_admin("POST", "/supply/thirdparty/warehouses/sync", {{"apiId", api}}).status, 200);
  // After the sync the unreported warehouse remains, one more record than before, while its stock
  // row is gone and the snapshot is back to its earlier size.
  EXPECT_EQ(remote(api).size(), ws.size() + 1);
  EXPECT_EQ(as_admin("GET", "/supply/thirdparty/stock").json_body().size(), snap.size());

  // A missing apiId gives 400 and an unknown one 404. Synced warehouses refuse edits with 409.
  EXPECT_EQ(as_admin("POST", "/supply/thirdparty/warehouses/sync", json::object()).status, 400);
  EXPECT_EQ(as_admin("POST", "/supply/thirdparty/warehouses/sync", {{"apiId", "000000000000000000000000"}}).status, 404);
  EXPECT_EQ(as_admin("PATCH", "/supply/thirdparty/warehouses/" + ws[0]["id"].get<std::string>(), {{"name", "x"}}).status, 409);
}

TEST_F(Thirdparty, BindingsAndTheCredentialDeleteTheyHoldBack) {
  product("B-1");
  std::string api = credential("k2");
  ASSERT_EQ(as_admin("POST", "/supply/thirdparty/warehouses/sync", {{"apiId", api}}).status, 200);
  json ws = remote(api);
  std::string remote_id = ws[0]["id"], code = ws[0]["code"];
  std::string sz = warehouse("深圳仓"), hk = warehouse("香港仓");
  auto bind = [&](const std::string& r, const std::string& l) {
    return as_admin("POST", "/supply/thirdparty/binds", {{"thirdpartyWarehouseId", r}, {"localWarehouseId", l}});
  };
  ASSERT_EQ(bind(remote_id, sz).status, 201);
  // One remote warehouse may be bound to several local ones, but the same pair twice gives 409.
  ASSERT_EQ(bind(remote_id, hk).status, 201) << "several bindings per remote warehouse";
  EXPECT_EQ(bind(remote_id, sz).status, 409);
  // An unknown local id, an unknown remote id or an empty id each gives 400.
  EXPECT_EQ(bind(remote_id, "000000000000000000000000").status, 400);
  EXPECT_EQ(bind("000000000000000000000000", sz).status, 400);
  EXPECT_EQ(bind("", sz).status, 400);
  json binds = as_admin("GET", "/supply/thirdparty/binds").json_body();
  ASSERT_EQ(binds.size(), 2u);
  std::set<std::string> names;
  for (const auto& b : binds) names.insert(b["localWarehouseName"].get<std::string>());
  EXPECT_EQ(names, (std::set<std::string>{"深圳仓", "香港仓"}));

  // A credential with bindings cannot be deleted. The 409 message names the bound remote
  // warehouse's code, and nothing is removed.
  auto refused = as_admin("DELETE", "/supply/thirdparty/apis/" + api);
  EXPECT_EQ(refused.status, 409);
  EXPECT_NE(refused.json_body().value("message", "").find(code), std::string::npos) << refused.body;
  EXPECT_EQ(remote(api).size(), ws.size());
  // A local warehouse that is still bound cannot be deleted either.
  EXPECT_EQ(as_admin("DELETE", "/supply/warehouse/" + sz).status, 409) << "a bound local warehouse stays";

  for (const auto& b : binds) ASSERT_EQ(as_admin("DELETE", "/supply/thirdparty/binds/" + b["id"].get<std::string>()).status, 204);
  // Once the bindings are gone, deleting the credential also removes its remote warehouses and
  // their stock.
  ASSERT_EQ(as_admin("DELETE", "/supply/thirdparty/apis/" + api).status, 204);
  EXPECT_TRUE(remote(api).empty());
  EXPECT_TRUE(as_admin("GET", "/supply/thirdparty/stock").json_body().empty());
}

TEST_F(Thirdparty, ComparisonCountsOnlyBoundRemoteStock) {
  std::vector<std::string> codes;
  for (int i = 0; i < 30; ++i) codes.push_back("CMP-" + std::to_string(i));
  std::string p0;
  for (const auto& c : codes) {
    std::string id = product(c);
    if (p0.empty()) p0 = id;
  }
  std::string local = warehouse("本地仓");
  // Local stock of one product, which the outside figures must leave alone.
  ASSERT_EQ(as_admin("POST", "/supply/inventory/receive", {{"warehouseId", local}, {"skuId", p0}, {"quantity", 7}}).status, 200);
  std::string api = credential("k3");
  ASSERT_EQ(as_admin("POST", "/supply/thirdparty/warehouses/sync", {{"apiId", api}}).status, 200);
  json ws = remote(api);
  ASSERT_GE(ws.size(), 2u) << "the sandbox gives every account at least two warehouses";
  std::string bound_id = ws[0]["id"];
  std::string other = warehouse("第二本地仓");
  ASSERT_EQ(as_admin("POST", "/supply/thirdparty/binds", {{"thirdpartyWarehouseId", bound_id}, {"localWarehouseId", local}}).status, 201);
  ASSERT_EQ(as_admin("POST", "/supply/thirdparty/binds", {{"thirdpartyWarehouseId", bound_id}, {"localWarehouseId", other}}).status, 201);

  // The expected figures sum quantity and available per SKU over the bound remote warehouse's rows
  // only. Rows of unbound remote warehouses are left out.
  std::map<std::string, std::pair<int64_t, int64_t>> expected;
  for (const auto& r : as_admin("GET", "/supply/thirdparty/stock").json_body())
    if (r["thirdpartyWarehouseId"] == bound_id) {
      auto& e = expected[r["skuCode"].get<std::string>()];
      e.first += r["quantity"].get<int64_t>();
      e.second += r["available"].get<int64_t>();
    }
  ASSERT_FALSE(expected.empty());

  json cmp = as_admin("GET", "/supply/inventory/compare").json_body();
  // The summary counts all of the account's remote warehouses, bound or not, and localOnHand
  // counts only the 7 received units.
  EXPECT_EQ(cmp["summary"]["thirdpartyWarehouseCount"], int64_t(ws.size()));
  EXPECT_EQ(cmp["summary"]["localOnHand"], 7);
  ASSERT_EQ(cmp["thirdpartyWarehouses"].size(), ws.size());
  for (const auto& w : cmp["thirdpartyWarehouses"]) {
    if (w["id"] == bound_id) {
      // A remote warehouse bound twice lists both local names joined by '、'. An unbound one has no
      // localWarehouseName key.
      EXPECT_EQ(w["localWarehouseName"], "本地仓、第二本地仓");
    } else {
      EXPECT_FALSE(w.contains("localWarehouseName"));
    }
  }
  std::map<std::string, std::pair<int64_t, int64_t>> shown;
  for (const auto& r : cmp["rows"]) {
    if (r["skuCode"] == "CMP-0") {
      EXPECT_EQ(r["localAvailable"], 7);
    } else {
      EXPECT_EQ(r["localOnHand"], 0);
    }
    int64_t q = r["thirdpartyQuantity"], a = r["thirdpartyAvailable"];
    // Only rows with non-zero remote figures enter shown, so products absent from the bound
    // warehouse drop out of the comparison.
    if (q || a) shown[r["skuCode"].get<std::string>()] = {q, a};
  }
  EXPECT_EQ(shown, expected) << "bound warehouse only, summed per SKU";
}

TEST_F(Thirdparty, BatchesAreValidatedAndStampedOnArrival) {
  // A batch needs a non-blank batchNo, a skuCode, a whole quantity above 0 and, when given, an
  // expiryDate in YYYY-MM-DD form.
  struct Case {
    json body;
    int status;
  } cases[] = {
      {{{"batchNo", "B1"}, {"skuCode", "S1"}, {"quantity", 5}, {"expiryDate", "2027-06-30"}}, 201},
      {{{"batchNo", "B2"}, {"skuCode", "S1"}, {"quantity", 1}}, 201},
      {{{"skuCode", "S1"}, {"quantity", 5}}, 400},
      {{{"batchNo", " "}, {"skuCode", "S1"}, {"quantity", 5}}, 400},
      {{{"batchNo", "B3"}, {"quantity", 5}}, 400},
      {{{"batchNo", "B3"}, {"skuCode", "S1"}}, 400},
      {{{"batchNo", "B3"}, {"skuCode", "S1"}, {"quantity", 0}}, 400},
      {{{"batchNo", "B3"}, {"skuCode", "S1"}, {"quantity", 2.5}}, 400},
      {{{"batchNo", "B3"}, {"skuCode", "S1"}, {"quantity", "abc"}}, 400},
      {{{"batchNo", "B3"}, {"skuCode", "S1"}, {"quantity", 3}, {"expiryDate", "2027-13-01"}}, 400},
      {{{"batchNo", "B3"}, {"skuCode", "S1"}, {"quantity", 3}, {"expiryDate", "30/06/2027"}}, 400},
  };
  for (const auto& c : cases) {
    auto r = as_admin("POST", "/supply/thirdparty/batches", c.body);
    EXPECT_EQ(r.status, c.status) << c.body.dump() << " " << r.body;
    if (c.status == 400) {
      // Every refusal carries a non-empty message.
      EXPECT_FALSE(r.json_body().value("message", "").empty());
    }
  }
  json batches = as_admin("GET", "/supply/thirdparty/batches").json_body();
  ASSERT_EQ(batches.size(), 2u);
  // Both accepted batches are stamped with the fixture clock as their inbound time.
  for (const auto& b : batches) EXPECT_EQ(b["inboundTime"], "2027-01-15T08:00:00.000Z");
  auto typed_time = as_admin("POST", "/supply/thirdparty/batches",
                             {{"batchNo", "B9"}, {"skuCode", "S"}, {"quantity", 1}, {"inboundTime", "2020-01-01T00:00:00Z"}});
  EXPECT_EQ(typed_time.json_body()["inboundTime"], "2027-01-15T08:00:00.000Z") << "the server's clock, not the caller's";
}

TEST_F(Thirdparty, AnotherEnterpriseAndMissingScopesAreRefused) {
  product("X-1");
  std::string api = credential("k4");
  ASSERT_EQ(as_admin("POST", "/supply/thirdparty/warehouses/sync", {{"apiId", api}}).status, 200);
  std::string remote_id = remote(api)[0]["id"];
  std::string local = warehouse("A 仓");

  Session bob = t.add_enterprise("Beta 贸易", "bob");
  auto as_bob = [&](const std::string& m, const std::string& p, const json& body = nullptr) { return t.call(m, p, body, &bob, bob.ent); };
  // For another enterprise's member the credential does not exist: sync, edit and delete answer
  // 404, and the lists come back empty.
  EXPECT_EQ(as_bob("POST", "/supply/thirdparty/warehouses/sync", {{"apiId", api}}).status, 404);
  EXPECT_EQ(as_bob("POST", "/supply/thirdparty/apis", {{"id", api}, {"name", "taken"}}).status, 404);
  EXPECT_EQ(as_bob("DELETE", "/supply/thirdparty/apis/" + api).status, 404);
  EXPECT_TRUE(as_bob("GET", "/supply/thirdparty/warehouses?apiId=" + api).json_body().empty());
  EXPECT_TRUE(as_bob("GET", "/supply/thirdparty/stock").json_body().empty());
  std::string bobs = t.call("POST", "/supply/warehouse", {{"name", "B 仓"}}, &bob, bob.ent).json_body()["id"];
  // Binding across enterprises is refused with 400, whether Bob or A's administrator asks.
  EXPECT_EQ(as_bob("POST", "/supply/thirdparty/binds", {{"thirdpartyWarehouseId", remote_id}, {"localWarehouseId", bobs}}).status, 400);
  EXPECT_EQ(as_admin("POST", "/supply/thirdparty/binds", {{"thirdpartyWarehouseId", remote_id}, {"localWarehouseId", bobs}}).status, 400);

  // The viewer has the supply product but no business role. Reads answer 200, and every write
  // below answers 403.
  t.add_user(t.admin, "viewer");
  Session viewer = t.login(TestApp::kCompany, "viewer", TestApp::kPassword);
  auto as_viewer = [&](const std::string& m, const std::string& p, const json& body = nullptr) { return t.call(m, p, body, &viewer); };
  EXPECT_EQ(as_viewer("GET", "/supply/thirdparty/systems").status, 200);
  EXPECT_EQ(as_viewer("GET", "/supply/thirdparty/apis").status, 200);
  EXPECT_EQ(as_viewer("GET", "/supply/thirdparty/stock").status, 200);
  struct Refused {
    const char* method;
    std::string path;
    json body;
  } refused[] = {
      {"POST", "/supply/thirdparty/apis", {{"systemId", "K5"}}},
      {"POST", "/supply/thirdparty/apis", {{"id", api}, {"name", "x"}}},
      {"PATCH", "/supply/thirdparty/apis/" + api, {{"name", "x"}}},
      {"DELETE", "/supply/thirdparty/apis/" + api, nullptr},
      {"POST", "/supply/thirdparty/warehouses/sync", {{"apiId", api}}},
      {"POST", "/supply/thirdparty/binds", {{"thirdpartyWarehouseId", remote_id}, {"localWarehouseId", local}}},
      {"POST", "/supply/thirdparty/batches", {{"batchNo", "B"}, {"skuCode", "S"}, {"quantity", 1}}},
  };
  for (const auto& r : refused) {
    auto reply = as_viewer(r.method, r.path, r.body);
    EXPECT_EQ(reply.status, 403) << r.method << " " << r.path << " " << reply.body;
  }
  // After all the refused calls, the credential keeps the name it was made with.
  EXPECT_EQ(as_admin("GET", "/supply/thirdparty/apis").json_body()[0]["name"], "K5 k4");
}

}  // namespace
}  // namespace corvex::testing
