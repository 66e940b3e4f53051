// Ship addresses (one default per kind) and export customs declarations, which move one state at
// a time from draft to cleared and are deleted only as drafts.
#include "resources/register.hpp"

#include "common/text.hpp"
#include "http/app.hpp"
#include "resources/catalogue.hpp"
#include "resources/engine.hpp"
#include "resources/ship_customs_rules.hpp"

namespace corvex::resources {

namespace {

using engine::FieldType;
using engine::Scope;
using http::Ctx;
using http::fail;
using http::json;
using http::Response;

// Currencies a declaration may use; USD is the default in both the field declaration and
// before_save.
const std::vector<std::string> kCurrencies = {"CNY", "USD", "EUR", "GBP", "JPY", "CAD", "AUD", "HKD", "TWD", "SGD"};

void register_addresses(App& app) {
  // A raw pointer is captured so the hooks can reach the engine later, which requires the App to
  // outlive the registered definitions.
  App* a = &app;
  engine::ResourceDef d("ship-address", "/supply/ship/address", "发货地址");
  d.scope_area("ship")
      .field("kind", FieldType::kText, engine::kFilter).one_of({"sender", "receiver"}).default_value("sender")
      .field("contactName", FieldType::kText, engine::kRequired | engine::kSearch)
      .field("company", FieldType::kText, engine::kSearch)
      .field("phone")
      .field("email")
      .field("countryCode").default_value("CN").max_length(8)
      .field("province")
      .field("city")
      .field("addressLine1", FieldType::kText, engine::kRequired).max_length(500)
      .field("addressLine2").max_length(500)
      .field("postalCode").max_length(32)
      .field("isDefault", FieldType::kBoolean, engine::kFilter).default_value(false)
      .before_save([a](Scope& s, json& doc, const json*) {
        // Text is trimmed before the required checks below, which test only whether the key is
        // present.
        for (const char* k : {"contactName", "company", "phone", "email", "countryCode", "province", "city", "addressLine1",
                              "addressLine2", "postalCode"})
          trim_json_text(doc, k);
        if (!doc.contains("contactName")) fail(400, "联系人必填");
        if (!doc.contains("addressLine1")) fail(400, "地址必填");
        // Filling kind and isDefault here guarantees that the default lookup below always has a
        // kind to match.
        if (!doc.contains("isDefault")) doc["isDefault"] = false;
        if (!doc.contains("kind")) doc["kind"] = "sender";
        // One default per kind: this one takes the mark from the others of its kind.
        if (doc["isDefault"] != true) return;
        // Clears the mark on every other default address of the same kind in the enterprise,
        // saving each one through the engine. Those saves carry isDefault false, so their own
        // before_save returns early and never recurses. A new address with no id gives an empty
        // self, which matches no stored address.
        const auto& def = a->engine().def("ship-address");
        const std::string self = doc.value("id", "");
        for (auto& other : catalogue::docs_where(s.conn, def, s.ent, "kind", doc.value("kind", ""))) {
          if (other.value("id", "") == self || other.value("isDefault", false) != true) continue;
          other["isDefault"] = false;
          a->engine().save(s, def, other);
        }
      });
  app.engine().add(std::move(d));
}

void register_declarations(App& app) {
  App* a = &app;
  engine::ResourceDef d("ship-customs", "/supply/ship/customs", "报关单");
  d.scope_area("ship")
      .field("declarationNo", FieldType::kText, engine::kUnique | engine::kSearch | engine::kSort)
      .number("declarationNo", "CD-{YYYYMMDD}-{seq:4}")
      .field("shipFormNo", FieldType::kText, engine::kSearch | engine::kFilter)
      .field("port")
      .field("tradeMode", FieldType::kText, engine::kFilter)
      .one_of({"general", "market_procurement", "cross_border", "bonded"}).default_value("general")
      .field("hsCode").max_length(32)
      .field("declaredCurrency").one_of(kCurrencies).default_value("USD")
      .field("declaredValue", FieldType::kMoney).range(0, 1e12)
      .field("remark")
      .field("state", FieldType::kText, engine::kReadOnly | engine::kFilter)
      .status("state", "draft",
              {{"submit", {"draft"}, "submitted"}, {"approve", {"submitted"}, "approved"}, {"clear", {"approved"}, "cleared"}})
      .deletable_in({"draft"})
      .index({"state", "declarationNo"})
      .before_save([](Scope&, json& doc, const json* before) {
        // A declaration is written once; later it only moves through its states.
        if (before && before->value("state", "") != "draft")
          fail(409, "报关单 " + before->value("declarationNo", "") + " 已申报，不能修改");
        // Only new declarations and draft edits get this far, so the trimming and defaults apply
        // just to them.
        for (const char* k : {"declarationNo", "shipFormNo", "port", "hsCode", "remark"}) trim_json_text(doc, k);
        if (!doc.contains("declaredCurrency")) doc["declaredCurrency"] = "USD";
        if (!doc.contains("tradeMode")) doc["tradeMode"] = "general";
      });

  // The screen names the target state; only the next one is accepted.
  d.route("PATCH", "/:id/status", "write", [a](Ctx& ctx) {
    // The target state is read from status, falling back to state when status is empty. It must be
    // a known state. declaration_action_to then gives the single allowed action: current submitted
    // with target approved yields approve, while submitted to cleared, or back to draft, gets 409.
    const auto& def = a->engine().def("ship-customs");
    Scope s = engine::write_scope(ctx);
    auto doc = a->engine().load(s.conn, def, s.ent, ctx.param("id"));
    if (!doc) fail(404, "报关单不存在");
    const json& body = ctx.object_body();
    std::string target = text_of(body, "status");
    if (target.empty()) target = text_of(body, "state");
    if (!customs::is_declaration_state(target)) fail(400, "未知的报关单状态: " + (target.empty() ? std::string("(空)") : target));
    const std::string current = doc->value("state", "");
    auto action = customs::declaration_action_to(current, target);
    if (!action) fail(409, "报关单 " + doc->value("declarationNo", "") + " 当前状态为「" + current + "」，不能改为「" + target + "」");
    // The move runs through the engine's act under that action name, which matches one of the
    // transitions declared in status() above.
    return Response::json_body(a->engine().act(s, def, ctx.param("id"), *action, body));
  });
  app.engine().add(std::move(d));
}

}  // namespace

void register_ship_customs(App& app) {
  register_addresses(app);
  register_declarations(app);
}

}  // namespace corvex::resources
