// Purchase orders through the real dispatcher: a supplier, two warehouses, two products, and
// orders brought to any status along the shortest path. Shared by the purchase tests.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "test_support.hpp"

namespace corvex::testing {

// Each Purchases owns its own TestApp. The constructor creates, as admin, two suppliers, two
// warehouses, two products and two relations of product A, one with each supplier.
struct Purchases {
  TestApp t;
  std::string supplier, other_supplier, wh, wh2, sku_a, sku_b, rel_a, rel_other;

  std::string made(const std::string& path, const json& body) {
    auto r = t.call("POST", path, body, &t.admin);
    EXPECT_EQ(r.status, 201) << path << ": " << r.body;
    // Returns the "id" of the created record, after the 201 check.
    return r.json_body()["id"];
  }
  Purchases() {
    supplier = made("/supply/suppliers", {{"shortName", "甲供应商"}});
    other_supplier = made("/supply/suppliers", {{"shortName", "乙供应商"}});
    wh = made("/supply/warehouse", {{"name", "主仓"}});  // the first warehouse is the default
    wh2 = made("/supply/warehouse", {{"name", "二仓"}});
    sku_a = made("/supply/material", {{"skuCode", "PO-A"}, {"skuName", "甲"}});
    sku_b = made("/supply/material", {{"skuCode", "PO-B"}, {"skuName", "乙"}});
    // The relation's price 2.5 is the same unit price that line A uses in body().
    rel_a = made("/supply/suppliers/sku-relations", {{"supplierId", supplier}, {"skuId", sku_a}, {"unitPrice", 2.5}});
    rel_other = made("/supply/suppliers/sku-relations", {{"supplierId", other_supplier}, {"skuId", sku_a}, {"unitPrice", 3}});
  }
  // Keys in extra replace the default top-level keys whole. For example, passing "items" replaces
  // both lines, not just one of them.
  json body(json extra = json::object()) {
    json b = {{"supplierId", supplier}, {"currencyCode", "CNY"}, {"warehouseId", wh},
              {"items", {{{"skuId", sku_a}, {"quantity", 10}, {"unitPrice", 2.5}, {"supplierSkuId", rel_a}},
                         {{"skuId", sku_b}, {"quantity", 4}, {"unitPrice", 1}}}}};
    for (auto& [k, v] : extra.items()) b[k] = v;
    return b;
  }
  json make(json extra = json::object()) {
    auto r = t.call("POST", "/supply/purchase-orders", body(std::move(extra)), &t.admin);
    EXPECT_EQ(r.status, 201) << r.body;
    return r.json_body();
  }
  Reply command(const std::string& id, const std::string& verb, const json& b = json::object(), const Session* as = nullptr) {
    return t.call("POST", "/supply/purchase-orders/" + id + "/" + verb, b, as ? as : &t.admin);
  }
  json get(const std::string& id) {
    auto r = t.call("GET", "/supply/purchase-orders/" + id, nullptr, &t.admin);
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json_body();
  }
  Reply receive(const std::string& id, const std::string& ftype, const std::vector<std::tuple<std::string, int, std::string>>& items,
                const Session* as = nullptr) {
    // Each tuple is (item id, quantity received, warehouse id). An empty warehouse leaves the
    // warehouseId key out of that entry.
    json list = json::array();
    for (const auto& [item, q, w] : items) {
      json e = {{"itemId", item}, {"receivedQty", q}};
      if (!w.empty()) e["warehouseId"] = w;
      list.push_back(e);
    }
    return command(id, "receive", {{"items", list}, {"ftype", ftype}}, as);
  }
  // (available, in transit) of a product in a warehouse, as the current-stock list shows them.
  std::pair<int64_t, int64_t> stock(const std::string& w, const std::string& sku) {
    // Reads a single page of up to 500 rows. A product not listed gives {0, 0}.
    auto r = t.call("GET", "/supply/inventory/detail?warehouseId=" + w + "&pageSize=500", nullptr, &t.admin);
    EXPECT_EQ(r.status, 200) << r.body;
    json page = r.json_body();
    for (const auto& row : page["data"])
      if (row.value("skuId", "") == sku) return {row.value("quantity", int64_t(0)), row.value("inboundQuantity", int64_t(0))};
    return {0, 0};
  }
  // Finds the inventory records whose search matches the given source number, reading up to 100 of
  // them.
  json records(const std::string& source_no) {
    auto r = t.call("POST", "/supply/warehouse/inventory-records/list", {{"search", source_no}, {"pageSize", 100}}, &t.admin);
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json_body()["rows"];
  }
  json line_history(const std::string& item) {
    auto r = t.call("GET", "/supply/purchase-orders/items/" + item + "/history", nullptr, &t.admin);
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json_body();
  }
  // An order brought to `status` along the shortest path (partial: 3 of line A received).
  json in_status(const std::string& status, json extra = json::object()) {
    // Each step must answer 200, and the order returns as soon as it reaches the asked status.
    // "cancelled" is cancelled straight from draft. Any status not named here runs the whole chain
    // and ends closed.
    json o = make(std::move(extra));
    std::string id = o["id"];
    auto step = [&](const char* verb, const json& b = json::object()) {
      auto r = command(id, verb, b);
      EXPECT_EQ(r.status, 200) << verb << ": " << r.body;
    };
    if (status == "draft") return get(id);
    // The comma operator runs the cancel first, then returns the re-read order.
    if (status == "cancelled") return step("cancel"), get(id);
    step("submit");
    if (status == "pending") return get(id);
    step("approve");
    if (status == "approved") return get(id);
    step("send");
    if (status == "sent") return get(id);
    // The line ids come from the create reply: line A ordered 10 and line B ordered 4, so
    // "received" takes in both lines in full.
    std::string a = o["items"][0]["id"], b = o["items"][1]["id"];
    if (status == "partial") {
      EXPECT_EQ(receive(id, "in", {{a, 3, ""}}).status, 200);
      return get(id);
    }
    EXPECT_EQ(receive(id, "in", {{a, 10, ""}, {b, 4, ""}}).status, 200);
    if (status == "received") return get(id);
    step("close");
    return get(id);
  }
};

}  // namespace corvex::testing
