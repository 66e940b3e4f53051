// Ship addresses and customs declarations through the real dispatcher: required texts, one
// default per kind, declaration defaults, the one-step state table and draft-only deletion.
#include <gtest/gtest.h>

#include "resources/ship_customs_rules.hpp"
#include "test_support.hpp"

namespace corvex::testing {
namespace {

namespace customs = resources::customs;
// The address and customs declaration endpoints used by every test below.
const std::string kAddr = "/supply/ship/address", kCustoms = "/supply/ship/customs";

// declaration_action_to gives an action only for the single next state in draft, submitted,
// approved, cleared. Staying put, going back or skipping a state gives nothing.
TEST(CustomsRules, OnlyTheNextState) {
  const std::vector<std::string> states = {"draft", "submitted", "approved", "cleared"};
  for (size_t from = 0; from < states.size(); ++from)
    for (size_t to = 0; to < states.size(); ++to) {
      auto got = customs::declaration_action_to(states[from], states[to]);
      EXPECT_EQ(got.has_value(), to == from + 1) << states[from] << " → " << states[to];
    }
  EXPECT_EQ(customs::declaration_action_to("draft", "submitted"), "submit");
  EXPECT_EQ(customs::declaration_action_to("submitted", "approved"), "approve");
  EXPECT_EQ(customs::declaration_action_to("approved", "cleared"), "clear");
  // Unknown and empty names are not declaration states.
  EXPECT_FALSE(customs::is_declaration_state("shipped"));
  EXPECT_FALSE(customs::is_declaration_state(""));
}

// Wraps a TestApp and makes every call as its admin.
struct Ship {
  TestApp t;
  Reply call(const std::string& method, const std::string& path, const json& body = json::object()) {
    return t.call(method, path, body, &t.admin);
  }
  // Fails the test unless the address is created; returns the new id, or empty if the reply has
  // none.
  std::string address(json body) {
    auto r = call("POST", kAddr, body);
    EXPECT_EQ(r.status, 201) << r.body;
    return r.json_body().value("id", "");
  }
  // Lists up to 100 addresses of one kind and collects the ids flagged isDefault, so a test can
  // check there is exactly one.
  json defaults(const std::string& kind) {
    json out = json::array();
    const json page = call("POST", kAddr + "/list", {{"kind", kind}, {"pageSize", 100}}).json_body();
    for (const auto& a : page["rows"])
      if (a["isDefault"] == true) out.push_back(a["id"]);
    return out;
  }
};

TEST(ShipAddresses, RequiredTextsAndOneDefaultPerKind) {
  Ship s;
  // Each body is refused: a blank contact, a missing address line, a blank address line, or the
  // unknown kind "pickup".
  for (const json& bad : {json{{"contactName", "   "}, {"addressLine1", "深南大道 1 号"}}, json{{"contactName", "张三"}},
                          json{{"contactName", "张三"}, {"addressLine1", " "}}, json{{"contactName", "张三"}, {"addressLine1", "x"}, {"kind", "pickup"}}}) {
    auto r = s.call("POST", kAddr, bad);
    EXPECT_EQ(r.status, 400) << bad.dump() << r.body;
    EXPECT_FALSE(r.json_body().value("message", "").empty());
  }
  // A blank contact gets its own message text.
  EXPECT_EQ(s.call("POST", kAddr, {{"contactName", " "}, {"addressLine1", "x"}}).json_body()["message"], "联系人必填");
  // None of the refused bodies stored an address.
  EXPECT_EQ(s.call("POST", kAddr + "/list", json::object()).json_body()["total"], 0);

  // The contact is trimmed. Kind and country code are filled with defaults when left out.
  std::string a = s.address({{"contactName", " 张三 "}, {"addressLine1", "深南大道 1 号"}, {"isDefault", true}});
  json first = s.call("GET", kAddr + "/" + a, nullptr).json_body();
  EXPECT_EQ(first["kind"], "sender");
  EXPECT_EQ(first["countryCode"], "CN");
  EXPECT_EQ(first["contactName"], "张三");
  std::string b = s.address({{"contactName", "李四"}, {"addressLine1", "科技园"}, {"isDefault", true}});
  std::string r = s.address({{"kind", "receiver"}, {"contactName", "Amazon"}, {"addressLine1", "ONT8"}, {"isDefault", true}});
  // Making a newer sender the default clears the old one; the receiver's default belongs to
  // another kind and is kept.
  EXPECT_EQ(s.defaults("sender"), json::array({b}));
  EXPECT_EQ(s.defaults("receiver"), json::array({r}));
  ASSERT_EQ(s.call("PATCH", kAddr + "/" + a, {{"isDefault", true}}).status, 200);
  EXPECT_EQ(s.defaults("sender"), json::array({a}));
  EXPECT_EQ(s.defaults("receiver"), json::array({r})) << "another kind keeps its default";
  // An edit that clears the contact is refused and changes nothing.
  json before = s.call("GET", kAddr + "/" + a, nullptr).json_body();
  // Clearing the required contact refuses the whole patch, so the city in the same body is not
  // applied either.
  EXPECT_EQ(s.call("PATCH", kAddr + "/" + a, {{"contactName", nullptr}, {"city", "深圳"}}).status, 400);
  EXPECT_EQ(s.call("GET", kAddr + "/" + a, nullptr).json_body(), before);
  // null clears an optional field.
  ASSERT_EQ(s.call("PATCH", kAddr + "/" + a, {{"city", "深圳"}}).status, 200);
  ASSERT_EQ(s.call("PATCH", kAddr + "/" + a, {{"city", nullptr}}).status, 200);
  // After a null patch the cleared field is left out of the reply entirely.
  EXPECT_FALSE(s.call("GET", kAddr + "/" + a, nullptr).json_body().contains("city"));
}

// A declaration gets defaults and a generated number. It then moves one state at a time, and only
// a draft can be deleted.
TEST(CustomsDeclarations, DefaultsStatesAndDraftOnlyDelete) {
  Ship s;
  auto made = s.call("POST", kCustoms, {{"shipFormNo", "SF-20270115-0001"}, {"declaredValue", 0}});
  ASSERT_EQ(made.status, 201) << made.body;
  json d = made.json_body();
  EXPECT_EQ(d["state"], "draft");
  EXPECT_EQ(d["tradeMode"], "general");
  EXPECT_EQ(d["declaredCurrency"], "USD");
  // With no declarationNo given, one is generated with the CD- prefix.
  const std::string id = d["id"], no = d["declarationNo"];
  EXPECT_EQ(no.rfind("CD-", 0), 0u) << no;
  // A second declaration with its own number; its duplicate is refused below.
  s.call("POST", kCustoms, {{"declarationNo", "HAND-1"}, {"shipFormNo", "SF-OTHER"}});

  // The refusals are a negative or non-numeric value, an unknown trade mode, an unknown currency,
  // and a reused declarationNo. Each may be 400 or 409, but must carry a message.
  for (const json& bad : {json{{"declaredValue", -1}}, json{{"declaredValue", "lots"}}, json{{"tradeMode", "barter"}},
                          json{{"declaredCurrency", "XYZ"}}, json{{"declarationNo", "HAND-1"}}}) {
    auto r = s.call("POST", kCustoms, bad);
    EXPECT_TRUE(r.status == 400 || r.status == 409) << bad.dump() << r.body;
    EXPECT_FALSE(r.json_body().value("message", "").empty());
  }
  auto total = [&](json body) { return s.call("POST", kCustoms + "/list", body).json_body()["total"]; };
  EXPECT_EQ(total(json::object()), 2);
  // The search matches the ship form number of one declaration and the declaration number of the
  // other.
  EXPECT_EQ(total({{"search", "SF-2027"}}), 1);
  EXPECT_EQ(total({{"search", "HAND"}}), 1);
  EXPECT_EQ(total({{"state", "draft"}}), 2);

  struct Step {
    std::string target;
    int status;
    std::string state_after;
  } steps[] = {
      {"approved", 409, "draft"},   {"cleared", 409, "draft"},       {"shipped", 400, "draft"},   {"", 400, "draft"},
      {"submitted", 200, "submitted"}, {"submitted", 409, "submitted"}, {"draft", 409, "submitted"}, {"approved", 200, "approved"},
      {"cleared", 200, "cleared"},  {"cleared", 409, "cleared"},
  };
  // After each step the stored state is read back. A known state that is not the next one gives
  // 409, an unknown or empty one gives 400, and only the next one moves the declaration.
  for (const auto& st : steps) {
    auto r = s.call("PATCH", kCustoms + "/" + id + "/status", {{"status", st.target}});
    EXPECT_EQ(r.status, st.status) << st.target << ": " << r.body;
    if (r.status != 200) {
      EXPECT_FALSE(r.json_body().value("message", "").empty());
    }
    EXPECT_EQ(s.call("GET", kCustoms + "/" + id, nullptr).json_body()["state"], st.state_after) << st.target;
  }
  // Only drafts are deleted; a declared one is not edited either.
  EXPECT_EQ(s.call("DELETE", kCustoms + "/" + id, nullptr).status, 409);
  // A cleared declaration accepts neither edits nor deletion.
  EXPECT_EQ(s.call("PATCH", kCustoms + "/" + id, {{"port", "盐田"}}).status, 409);
  EXPECT_EQ(total({{"state", "cleared"}}), 1);
  EXPECT_EQ(s.call("DELETE", kCustoms + "/" + id, nullptr).status, 409);
  // The only draft left is the one numbered HAND-1; deleting it leaves one declaration.
  std::string draft = s.call("POST", kCustoms + "/list", {{"state", "draft"}}).json_body()["rows"][0]["id"];
  EXPECT_EQ(s.call("DELETE", kCustoms + "/" + draft, nullptr).status, 204);
  EXPECT_EQ(total(json::object()), 1);
}

}  // namespace
}  // namespace corvex::testing
