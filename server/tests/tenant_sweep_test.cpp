// Tenant isolation over the whole registry: every engine resource and every signed-in route that
// takes an id gets a record made in enterprise A, then a member of enterprise B tries to read,
// list, change, delete and act on it, with B's and with A's X-Enterprise-Id. A new resource is
// swept without anyone writing a test for it.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "common/text.hpp"
#include "resources/engine.hpp"
#include "test_support.hpp"

namespace corvex::testing {
namespace {

using engine::FieldType;
using engine::ResourceDef;

// Resources that cannot be swept at all, and why (none today).
const std::map<std::string, std::string> kNotSwept = {};
// Resources whose create call refuses on purpose; the test stores their record directly.
const std::map<std::string, std::string> kStoredDirectly = {
    {"shelf-stock", "only stock postings write it"},
    {"purchase-history", "only purchase-order operations write it"},
    {"purchase-payment", "only payment operations write it"},
    {"purchase-fin-payment", "only a finance document's payment call writes it"},
    {"rfq-quote", "only quote entry (on a supplier's behalf or through the portal) writes it"},
    {"rfq-purchase-quote", "only a confirmed batch makes one"},
    {"fba-inventory", "only a synchronisation writes it"},
    {"fba-sync-state", "only a synchronisation writes it"},
    {"thirdparty-warehouse", "only a synchronisation writes it"},
    {"thirdparty-stock", "only a synchronisation writes it"},
    {"alibaba-credential", "only an authorisation makes it"},
    {"alibaba-order", "only a synchronisation writes it"},
    {"alibaba-payment", "only a synchronisation writes it"},
    {"alibaba-app-config", "saved through its own settings call"},
    {"fba-allocation", "only the cost allocation writes it"},
};

json sample_value(const engine::FieldDef& f, int n) {
  if (!f.one_of.empty()) return f.one_of.front();
  switch (f.type) {
    case FieldType::kInteger: return 1;
    case FieldType::kNumber: return 1.5;
    case FieldType::kMoney: return 2.5;
    case FieldType::kBoolean: return false;
    case FieldType::kDate: return "2027-01-15";
    case FieldType::kTimestamp: return "2027-01-15T08:00:00Z";
    case FieldType::kJson: return json::object();
    case FieldType::kText: break;
  }
  return "sweep-" + f.name + "-" + std::to_string(n);
}

class TenantSweep : public ::testing::Test {
 protected:
  TestApp t;
  Session b = t.add_enterprise("Beta 贸易", "bob");
  std::map<std::string, std::string> made;  // resource name -> id of its record in A
  int serial = 0;

  // A record of the resource in A, made through its create call with every required field and
  // reference filled (references made first, recursively).
  std::string make(const ResourceDef& d) {
    if (auto it = made.find(d.name); it != made.end()) return it->second;
    json body = json::object();
    ++serial;
    for (const auto& f : d.fields) {
      if (f.has(engine::kReadOnly)) continue;
      if (!f.refers_to.empty()) {
        // Every reference is filled (some are required by a rule rather than by the field).
        if (f.refers_to != d.name) body[f.name] = make(t.app->engine().def(f.refers_to));
      } else if (f.has(engine::kRequired)) {
        // A required "<resource>Id" checked by a rule rather than declared as a reference.
        const ResourceDef* target = f.name.size() > 2 && f.name.substr(f.name.size() - 2) == "Id"
                                        ? t.app->engine().find(f.name.substr(0, f.name.size() - 2))
                                        : nullptr;
        body[f.name] = target && target != &d ? json(make(*target)) : sample_value(f, serial);
      }
    }
    if (d.name == "assembly-template") {
      // A template exists only with at least one component other than its parent.
      const auto& material = t.app->engine().def("material");
      std::string child = t.call("POST", material.path, {{"skuCode", "SWEEP-CHILD"}}, &t.admin).json_body()["id"];
      body["lines"] = json::array({{{"childSkuId", child}, {"quantity", 1}}});
    }
    if (d.name == "warehouse-order") {
      // An order is a kind and at least one line.
      body["kind"] = "in";
      body["items"] = json::array({{{"skuId", make(t.app->engine().def("material"))}, {"quantity", 1}}});
    }
    if (d.name == "purchase-order") {
      // An order is at least one line of a product.
      body["items"] = json::array({{{"skuId", make(t.app->engine().def("material"))}, {"quantity", 1}, {"unitPrice", 1}}});
    }
    if (d.name == "customs-item") body["country"] = "US";
    if (d.name == "purchase_plans") {
      // A plan is at least one line of a product.
      body["items"] = json::array({{{"skuId", make(t.app->engine().def("material"))}, {"totalQty", 1}}});
    }
    if (d.name == "purchase_plan_templates") body["name"] = "sweep-template";  // a template needs a name
    if (d.name == "alibaba-product") body["offerId"] = "6543210" + std::to_string(serial);  // digits only  // a country code, not any text
    if (d.name == "assembly-exec") {
      // An order assembles a product that has a template.
      body["ftype"] = "ass";
      body["amount"] = 1;
      body["mainSkuId"] = make(t.app->engine().def("assembly-template"));
      body["warehouseId"] = make(t.app->engine().def("warehouse"));
    }
    if (d.name == "dispatch-oversea") {
      // From one of our warehouses to an overseas one.
      const auto& wd = t.app->engine().def("warehouse");
      body["fromWarehouseId"] = make(wd);
      body["toWarehouseId"] = t.call("POST", wd.path, {{"name", "SWEEP-OVERSEA"}, {"warehouseType", "overseas"}}, &t.admin)
                                  .json_body()["id"];
    }
    if (d.name == "wave") {
      // A wave is at least one item of a product.
      body["items"] = json::array({{{"skuId", make(t.app->engine().def("material"))}, {"quantity", 1}}});
    }
    if (d.name == "rfq-order") {
      // A batch is made of waiting shipments.
      body["shipmentIds"] = json::array({make(t.app->engine().def("rfq-shipment"))});
    }
    if (d.name == "rfq-supplier-channel" && t.app->engine().find("trans-channel"))
      body["channelId"] = make(t.app->engine().def("trans-channel"));
    if (kStoredDirectly.count(d.name)) {
      auto conn = t.app->db().acquire();
      store::WriteTx tx(t.app->db(), *conn);
      engine::Scope scope{*conn, t.admin.ent, t.admin.user, t.now, {}};
      json doc = t.app->engine().insert(scope, d, body);
      tx.commit();
      return made[d.name] = doc["id"].get<std::string>();
    }
    auto r = t.call("POST", d.path, body, &t.admin);
    EXPECT_EQ(r.status, 201) << d.name << ": " << r.body;
    json reply = r.status == 201 ? r.json_body() : json::object();
    // Documents whose create call answers the head as `form` (dispatch orders) or `settlement`.
    std::string id = reply.contains("form")         ? reply["form"].value("id", "")
                     : reply.contains("settlement") ? reply["settlement"].value("id", "")
                                                    : reply.value("id", "");
    made[d.name] = id;
    return id;
  }

  json load(const ResourceDef& d, const std::string& id) {
    auto r = t.call("GET", d.path + "/" + id, nullptr, &t.admin);
    EXPECT_EQ(r.status, 200) << d.name << ": " << r.body;
    json doc = r.json_body();
    doc.erase("contentUrl");  // a signed link differs on every read
    return doc;
  }
};

TEST_F(TenantSweep, NoMemberOfAnotherEnterpriseReachesARecord) {
  const std::string a_ent = t.admin.ent;
  ASSERT_NE(a_ent, b.ent);
  std::vector<const ResourceDef*> swept;
  for (const ResourceDef* d : t.app->engine().all()) {
    if (kNotSwept.count(d->name)) continue;
    if (!make(*d).empty()) swept.push_back(d);
  }
  ASSERT_GE(swept.size(), 15u) << "the registry holds the catalogue and warehouse resources";
  for (const char* name : {"supplier", "supplier-sku", "customer", "invoice"})
    EXPECT_TRUE(made.count(name) && !made[name].empty()) << name << " is not swept";

  std::map<std::string, json> before;
  for (const auto* d : swept) before[d->name] = load(*d, made[d->name]);

  for (const auto* d : swept) {
    const std::string& id = made[d->name];
    SCOPED_TRACE(d->name);
    // The foreign enterprise's header: refused before any handler runs.
    for (auto [method, path] : std::vector<std::pair<std::string, std::string>>{
             {"GET", d->path + "/" + id}, {"PATCH", d->path + "/" + id}, {"DELETE", d->path + "/" + id},
             {"POST", d->path + "/list"}, {"GET", d->path}}) {
      auto r = t.call(method, path, json::object(), &b, a_ent);
      EXPECT_EQ(r.status, 403) << method << " " << path << " with A's enterprise: " << r.body;
    }
    // Their own enterprise: the record does not exist for them.
    EXPECT_EQ(t.call("GET", d->path + "/" + id, nullptr, &b, b.ent).status, 404);
    EXPECT_EQ(t.call("PATCH", d->path + "/" + id, {{"remark", "taken"}}, &b, b.ent).status, 404);
    EXPECT_EQ(t.call("PUT", d->path + "/" + id, {{"remark", "taken"}}, &b, b.ent).status, 404);
    EXPECT_EQ(t.call("DELETE", d->path + "/" + id, nullptr, &b, b.ent).status, 404);
    auto listed = t.call("POST", d->path + "/list", {{"page", 1}, {"pageSize", 500}}, &b, b.ent);
    EXPECT_EQ(listed.body.find(id), std::string::npos) << "POST list shows A's record";
    EXPECT_EQ(t.call("GET", d->path, nullptr, &b, b.ent).body.find(id), std::string::npos) << "GET list shows it";
    std::set<std::string> verbs;
    for (const auto& tr : d->transitions) verbs.insert(tr.action);
    for (const auto& [verb, fn] : d->actions) verbs.insert(verb);
    for (const auto& verb : verbs) {
      auto one = t.call("POST", d->path + "/" + id + "/" + verb, json::object(), &b, b.ent);
      EXPECT_EQ(one.status, 404) << verb << ": " << one.body;
      auto bulk = t.call("POST", d->path + "/" + verb, {{"ids", {id}}}, &b, b.ent);
      ASSERT_EQ(bulk.status, 200) << verb << ": " << bulk.body;
      EXPECT_EQ(bulk.json_body()["missing"], 1) << verb << ": " << bulk.body;
    }
    for (const auto& verb : d->legacy_get_verbs)
      EXPECT_EQ(t.call("GET", d->path + "/" + verb + "?id=" + id, nullptr, &b, b.ent).status, 404) << verb;
    auto bulk_delete = t.call("POST", d->path + "/batch-delete", {{"ids", {id}}}, &b, b.ent);
    ASSERT_EQ(bulk_delete.status, 200) << bulk_delete.body;
    EXPECT_EQ(bulk_delete.json_body()["deleted"], 0);
  }

  // Every other signed-in route whose path takes an id: the id of the record of the resource the
  // path belongs to (longest path prefix), other ids of the named resource.
  const std::map<std::string, std::string> kParamResource = {{"warehouseId", "warehouse"}};
  int custom = 0;
  for (const auto& route : t.app->router().routes()) {
    if (route.access == http::Access::kPublic) continue;
    std::string path;
    bool takes_id = false;
    const ResourceDef* owner = nullptr;
    for (const auto* d : swept) {
      std::string prefix = "/api/v1" + d->path + "/";
      std::string joined;
      for (const auto& s : route.segments) joined += "/" + s;
      if (joined.rfind(prefix, 0) == 0 && (!owner || d->path.size() > owner->path.size())) owner = d;
    }
    for (size_t i = 2; i < route.segments.size(); ++i) {  // past "api/v1"
      const std::string& s = route.segments[i];
      std::string value = s;
      if (!s.empty() && s[0] == ':') {
        std::string name = s.substr(1);
        if (name == "id" && owner) value = made[owner->name], takes_id = true;
        else if (kParamResource.count(name)) value = made[kParamResource.at(name)], takes_id = true;
        else if (name == "verb") value = "no-such-verb";
        else value = "000000000000000000000000";
      }
      path += "/" + value;
    }
    if (!takes_id) continue;
    // The standard engine calls were swept above with real verbs.
    if (owner && (path == owner->path + "/" + made[owner->name] || route.segments.back() == ":verb")) continue;
    ++custom;
    SCOPED_TRACE(route.method + " " + path);
    auto theirs = t.call(route.method, path, json::object(), &b, a_ent);
    EXPECT_EQ(theirs.status, 403) << theirs.body;
    auto own = t.call(route.method, path, json::object(), &b, b.ent);
    EXPECT_TRUE(own.status == 404 || own.status == 403) << own.status << " " << own.body;
  }
  EXPECT_GE(custom, 5) << "the custom routes taking an id were found";

  for (const auto* d : swept) EXPECT_EQ(load(*d, made[d->name]), before[d->name]) << d->name << " changed";
}

}  // namespace
}  // namespace corvex::testing
