// Buying on 1688 from this side: the enterprise's shipping addresses for 1688 orders, the mapping
// of 1688 offers to local SKUs (filled by a product sync from the account's orders, changed by
// hand), and the import that turns synced 1688 orders into draft purchase orders whose lines are
// bound to them.
#include <algorithm>
#include <map>

#include "auth/permissions.hpp"
#include "common/clock.hpp"
#include "common/text.hpp"
#include "http/app.hpp"
#include "resources/alibaba.hpp"
#include "resources/catalogue.hpp"
#include "resources/register.hpp"

namespace corvex::resources::alibaba {

using catalogue::all_docs;
using catalogue::docs_where;
using engine::FieldType;
using engine::Scope;
using http::Ctx;
using http::fail;
using http::Response;

namespace {

// The most orders one import request may name.
constexpr size_t kMaxImport = 200;

const engine::ResourceDef& addresses(App& app) { return app.engine().def("alibaba-address"); }
const engine::ResourceDef& products(App& app) { return app.engine().def("alibaba-product"); }

bool is_digits(const std::string& s) {
  // Up to 32 ASCII digits, matching offerId's max_length of 32; an empty string fails.
  return !s.empty() && s.size() <= 32 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<json> product_of(App& app, store::Connection& conn, const std::string& ent, const std::string& id) {
  // Loads a material by id. A soft-deleted one, with a non-null deletedAt, counts as absent.
  auto p = app.engine().load(conn, app.engine().def("material"), ent, id);
  if (!p || (p->contains("deletedAt") && !(*p)["deletedAt"].is_null())) return std::nullopt;
  return p;
}

// The SKU an offer of `credential_id`'s orders maps to: the account's own mapping, else one made
// without an account; "" when none maps it.
std::string mapped_sku(const std::vector<json>& mappings, const std::string& credential_id, const std::string& offer) {
  std::string general;
  // A match for this account returns at once. Otherwise the last account-less match seen wins.
  // Mappings with no skuId never count.
  for (const auto& m : mappings) {
    if (text_of(m, "offerId") != offer || text_of(m, "skuId").empty()) continue;
    std::string cred = text_of(m, "credentialId");
    if (cred == credential_id) return text_of(m, "skuId");
    if (cred.empty()) general = text_of(m, "skuId");
  }
  return general;
}

}  // namespace

void register_purchasing(App& app) {
  using engine::kFilter;
  using engine::kRequired;
  // The address and offer-mapping hooks and the import route all capture this pointer.
  App* a = &app;

  // ---- addresses: exactly one default per enterprise ----
  engine::ResourceDef addr("alibaba-address", "/supply/alibaba/addresses", "1688 收货地址");
  addr.scope_area("alibaba")
      .field("contactName", FieldType::kText, kRequired).max_length(50)
      .field("contactPhone", FieldType::kText, kRequired).max_length(30)
      .field("province").max_length(50)
      .field("city").max_length(50)
      .field("district").max_length(50)
      .field("detailAddress").max_length(200)
      .field("postCode").max_length(20)
      .field("isDefault", FieldType::kBoolean)
      .before_save([a](Scope& s, json& doc, const json* before) {
        // Trimming comes before the required check, so a name or phone of only spaces fails.
        for (const char* k : {"contactName", "contactPhone", "province", "city", "district", "detailAddress", "postCode"})
          if (doc.contains(k) && doc[k].is_string()) doc[k] = trim(doc[k].get<std::string>());
        if (text_of(doc, "contactName").empty() || text_of(doc, "contactPhone").empty()) fail(400, "联系人和电话必填");
        const std::string self = doc.value("id", "");
        // Every other address of the enterprise; the one being saved is removed by id.
        auto others = all_docs(s.conn, addresses(*a), s.ent);
        others.erase(std::remove_if(others.begin(), others.end(), [&](const json& o) { return o.value("id", "") == self; }),
                     others.end());
        const bool any_default = std::any_of(others.begin(), others.end(), [](const json& o) { return o.value("isDefault", false); });
        bool wants = doc.value("isDefault", false);
        // Suppose A is the default and B another address. Unsetting A while B exists makes the
        // oldest other address, here B, the default. If no default would remain any other way (A
        // alone, or a first address), this address is forced to be the default.
        if (!wants && !any_default) {
          // The only address, or the default being unset: the oldest other one takes over.
          if (before && before->value("isDefault", false) && !others.empty()) {
            auto oldest = std::min_element(others.begin(), others.end(), [](const json& x, const json& y) {
              return text_of(x, "createdAt") < text_of(y, "createdAt");
            });
            (*oldest)["isDefault"] = true;
            a->engine().save(s, addresses(*a), *oldest);
          } else {
            wants = true;
          }
        }
        doc["isDefault"] = wants;
        // A new default clears the flag on every other address, saving each one, so only one stays
        // default.
        if (wants)
          for (auto& o : others)
            if (o.value("isDefault", false)) {
              o["isDefault"] = false;
              a->engine().save(s, addresses(*a), o);
            }
      })
      .before_delete([a](Scope& s, const json& doc) {
        // Deleting a non-default address changes nothing else.
        if (!doc.value("isDefault", false)) return;
        auto others = all_docs(s.conn, addresses(*a), s.ent);
        others.erase(std::remove_if(others.begin(), others.end(), [&](const json& o) { return o["id"] == doc["id"]; }), others.end());
        if (others.empty()) return;
        // The oldest remaining address by createdAt takes over as default; if none remain, no
        // address is left.
        auto oldest = std::min_element(others.begin(), others.end(), [](const json& x, const json& y) {
          return text_of(x, "createdAt") < text_of(y, "createdAt");
        });
        (*oldest)["isDefault"] = true;
        a->engine().save(s, addresses(*a), *oldest);
      });
  app.engine().add(std::move(addr));

  // ---- offer → SKU mappings ----
  engine::ResourceDef prod("alibaba-product", "/supply/alibaba/products", "1688 商品映射");
  prod.scope_area("alibaba")
      .field("credentialId", FieldType::kText, kFilter)
      .field("offerId", FieldType::kText, kRequired | kFilter).max_length(32)
      .field("title").max_length(300)
      .field("price", FieldType::kNumber)
      .field("currency").default_value("CNY")
      .field("skuId", FieldType::kText, kFilter)
      .field("skuCode")
      .field("lastSyncedAt", FieldType::kTimestamp)
      .before_save([a](Scope& s, json& doc, const json* before) {
        // The offer id is trimmed and must be all digits.
        std::string offer = trim(text_of(doc, "offerId"));
        if (!is_digits(offer)) fail(400, "offerId 只能是数字");
        doc["offerId"] = offer;
        std::string cred = text_of(doc, "credentialId");
        if (cred.empty()) doc.erase("credentialId");
        else if (!before || text_of(*before, "credentialId") != cred) active_credential(*a, s.conn, s.ent, cred, 400);
        if (doc.contains("price") && doc["price"].is_number() && doc["price"].get<double>() < 0) fail(400, "价格不能为负数");
        std::string sku = text_of(doc, "skuId");
        // Clearing skuId clears skuCode too. A set skuId must name a live material, whose code is
        // copied.
        if (sku.empty()) {
          doc.erase("skuId");
          doc.erase("skuCode");
        } else {
          auto p = product_of(*a, s.conn, s.ent, sku);
          if (!p) fail(400, "产品不存在: " + sku);
          doc["skuCode"] = text_of(*p, "skuCode");
        }
        const std::string self = doc.value("id", "");
        // One mapping per offer and account: another record with the same offer and the same
        // credentialId text fails with 409.
        for (const auto& o : docs_where(s.conn, products(*a), s.ent, "offerId", offer))
          if (o.value("id", "") != self && text_of(o, "credentialId") == cred)
            fail(409, "该账号已有 offer " + offer + " 的映射");
      })
      // The code of the mapped SKU as it is now (a renamed code shows at once).
      .decorate([a](Ctx& ctx, json& doc) {
        // On read, skuCode is refreshed from the current material, and dropped when the material
        // is gone or deleted.
        std::string sku = text_of(doc, "skuId");
        if (sku.empty()) return;
        if (auto p = product_of(*a, ctx.conn(), ctx.ent(), sku)) doc["skuCode"] = text_of(*p, "skuCode");
        else doc.erase("skuCode");
      })
      // Upserts the offers of the account's stored orders; a SKU mapped by hand stays.
      .route("POST", "/sync", "act", [a](Ctx& ctx) {
        const json& body = ctx.object_body();
        std::string cred_id = text_of(body, "credentialId");
        if (cred_id.empty()) fail(400, "请先选择 1688 账号");
        Scope s = engine::write_scope(ctx);
        json cred = active_credential(*a, s.conn, s.ent, cred_id);
        std::map<std::string, json> offers;
        // Offers come from the items of every stored order of the account, and non-numeric offer
        // ids are skipped. When an offer appears in several orders, the last one read sets title,
        // price and currency.
        for (const auto& o : docs_where(s.conn, orders(*a), s.ent, "credentialId", cred_id))
          for (const auto& it : o.value("items", json::array())) {
            std::string offer = text_of(it, "offerId");
            if (!is_digits(offer)) continue;
            offers[offer] = {{"title", text_of(it, "name")}, {"price", it.value("price", 0.0)}, {"currency", text_of(o, "currency")}};
          }
        std::map<std::string, json> known;
        // Only this account's mappings count as known, so an account-less mapping of the same
        // offer does not stop a new account mapping from being inserted.
        for (auto& m : docs_where(s.conn, products(*a), s.ent, "credentialId", cred_id)) {
          std::string offer = text_of(m, "offerId");
          known.emplace(std::move(offer), std::move(m));
        }
        int64_t inserted = 0;
        const std::string at = format_iso_utc(s.now);
        for (const auto& [offer, seen] : offers) {
          auto it = known.find(offer);
          json doc = it == known.end() ? json{{"credentialId", cred_id}, {"offerId", offer}} : it->second;
          // Only title, price and currency are overwritten; a hand-set skuId and skuCode stay.
          for (const auto& [k, v] : seen.items()) doc[k] = v;
          doc["lastSyncedAt"] = at;
          if (it == known.end()) {
            a->engine().insert(s, products(*a), doc);
            ++inserted;
          } else {
            // Known mappings are saved on every sync, because lastSyncedAt always changes.
            a->engine().save(s, products(*a), doc);
          }
        }
        return Response::json_body({{"mode", text_of(cred, "mode")}, {"totalFetched", int64_t(offers.size())}, {"inserted", inserted}});
      });
  app.engine().add(std::move(prod));

  // ---- synced orders → draft purchase orders, all or nothing ----
  app.router().add(
      "POST", "/supply/alibaba/orders/import", http::Access::kUser, {perm::scope("alibaba", "act"), "导入 1688 订单"},
      [a](Ctx& ctx) {
        // Besides the alibaba act scope, the caller needs write access to purchase orders.
        http::require_scope(ctx, perm::scope("purchase", "write"), "新建采购单");
        const json& body = ctx.object_body();
        if (!body.contains("orderIds") || !body["orderIds"].is_array() || body["orderIds"].empty())
          fail(400, "请选择要导入的 1688 订单");
        if (body["orderIds"].size() > kMaxImport) fail(400, "一次最多导入 " + std::to_string(kMaxImport) + " 个订单");
        std::vector<std::string> ids;
        // A non-string id fails. Duplicates are dropped, keeping the position of the first one.
        for (const auto& v : body["orderIds"]) {
          if (!v.is_string()) fail(400, "orderIds 应为文本数组");
          if (std::find(ids.begin(), ids.end(), v.get<std::string>()) == ids.end()) ids.push_back(v.get<std::string>());
        }
        std::string supplier = text_of(body, "supplierId");
        if (supplier.empty()) fail(400, "请选择供应商");
        std::string warehouse = text_of(body, "warehouseId");
        Scope s = engine::write_scope(ctx);
        auto& e = a->engine();
        if (!e.load(s.conn, e.def("supplier"), s.ent, supplier)) fail(400, "供应商不存在: " + supplier);
        if (!warehouse.empty() && !e.load(s.conn, e.def("warehouse"), s.ent, warehouse)) fail(400, "仓库不存在: " + warehouse);

        // Ids are stored order record ids. Refusals for ids not found report that id; other
        // refusals report the 1688 order number.
        auto loaded = e.load_many(s.conn, orders(*a), s.ent, ids);
        // All mappings are loaded once and shared by every order.
        const auto mappings = all_docs(s.conn, products(*a), s.ent);
        json refused = json::array();
        struct Plan {
          json order;
          json items;
        };
        std::vector<Plan> plans;
        // Every order is checked before anything is written. Each failure adds a refusal reason
        // instead of stopping, so the reply lists all of them.
        for (const auto& id : ids) {
          auto it = loaded.find(id);
          if (it == loaded.end()) {
            refused.push_back({{"orderId", id}, {"reason", "1688 订单不存在"}});
            continue;
          }
          const json& o = it->second;
          const std::string no = text_of(o, "orderId"), status = text_of(o, "status");
          if (status == "cancel" || status == "terminated") {
            refused.push_back({{"orderId", no}, {"reason", status == "cancel" ? "订单已取消" : "订单已终止"}});
            continue;
          }
          // Non-empty boundLines means an earlier import; this blocks importing the same order
          // twice.
          if (!o.value("boundLines", json::array()).empty()) {
            refused.push_back({{"orderId", no}, {"reason", "订单已绑定采购明细行"}});
            continue;
          }
          json items = json::array();
          std::vector<std::string> unmapped;
          for (const auto& item : o.value("items", json::array())) {
            std::string sku = mapped_sku(mappings, text_of(o, "credentialId"), text_of(item, "offerId"));
            // A mapping to a missing or deleted material counts as unmapped.
            if (sku.empty() || !product_of(*a, s.conn, s.ent, sku)) {
              unmapped.push_back(text_of(item, "offerId"));
              continue;
            }
            // Missing quantity or price become 0 on the purchase line.
            items.push_back({{"skuId", sku}, {"quantity", item.value("quantity", int64_t(0))}, {"unitPrice", item.value("price", 0.0)}});
          }
          if (!unmapped.empty()) {
            std::string list;
            for (const auto& u : unmapped) list += (list.empty() ? "" : "、") + u;
            refused.push_back({{"orderId", no}, {"reason", "商品 offer 未映射到 SKU: " + list}});
            continue;
          }
          if (items.empty()) {
            refused.push_back({{"orderId", no}, {"reason", "订单没有商品"}});
            continue;
          }
          plans.push_back({o, std::move(items)});
        }
        // Any refusal returns 400 with nothing created; writes below run only when every order has
        // passed.
        if (!refused.empty()) {
          std::string names;
          for (const auto& r : refused) names += (names.empty() ? "" : "；") + text_of(r, "orderId") + " " + text_of(r, "reason");
          return Response::json_body({{"message", "以下订单不能导入，未创建任何采购单: " + names}, {"refused", refused}}, 400);
        }

        json created = json::array();
        const auto& po_def = e.def("purchase-order");
        for (auto& p : plans) {
          const std::string no = text_of(p.order, "orderId");
          json po = {{"supplierId", supplier}, {"currencyCode", text_of(p.order, "currency")}, {"items", p.items},
                     {"notes", "1688 订单 " + no}};
          if (!warehouse.empty()) po["warehouseId"] = warehouse;
          // The purchase order is created first, because its line ids exist only afterwards.
          json made = e.create(s, po_def, po);
          json bound = json::array();
          // Each line is tagged with the 1688 order number, the account and the stored order id;
          // the line ids are collected for the order.
          for (auto& line : made["items"]) {
            line["alibabaOrderid"] = no;
            line["alibabaAuth"] = text_of(p.order, "credentialId");
            line["alibabaOrderRef"] = p.order["id"];
            bound.push_back(line["id"]);
          }
          e.save(s, po_def, made);
          // Writing the line ids back to the order is what makes a later import of it refuse.
          p.order["boundLines"] = bound;
          e.save(s, orders(*a), p.order);
          created.push_back({{"orderId", no}, {"purchaseOrderId", made["id"]}, {"poNumber", made["poNumber"]}});
        }
        return Response::json_body({{"created", created}}, 201);
      });
}

}  // namespace corvex::resources::alibaba
