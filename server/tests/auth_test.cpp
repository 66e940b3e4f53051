// Sign-in, tokens and the rules every authenticated call passes through.
#include <gtest/gtest.h>

#include "auth/backoff.hpp"
#include "auth/crypto.hpp"
#include "auth/jwt.hpp"
#include "auth/permissions.hpp"
#include "auth/service.hpp"
#include "common/text.hpp"
#include "resources/notifications.hpp"
#include "test_support.hpp"

namespace corvex::testing {
namespace {

// Each test gets its own TestApp, because gtest builds a new fixture object per test, so sessions,
// the clock and database rows never carry over from one test to the next.
class AuthTest : public ::testing::Test {
 protected:
  // t.now is the clock the server reads, in milliseconds; tests move it forward instead of
  // sleeping, which is how expiry and back-off are reached.
  TestApp t;
  // A non-200 status is recorded with the reply body, but the body is still parsed and returned so
  // the caller's field checks also run and report.
  json token_json(const Reply& r) {
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json_body();
  }
  // Only the access token is filled in and the other Session fields stay empty, so the status
  // shows whether that token alone authenticates GET /users/me.
  Reply me(const std::string& access) {
    Session s{access, "", "", ""};
    return t.call("GET", "/users/me", nullptr, &s);
  }
};

TEST_F(AuthTest, SignInAnswersTheTokenFields) {
  // The company name has surrounding spaces and different case, and the user name is in capitals;
  // sign-in still succeeds, so both are trimmed and compared without case while the password must
  // match exactly.
  auto j = token_json(t.call("POST", "/auth/headless-login",
                             {{"companyName", " acme "}, {"username", "ADMIN"}, {"password", TestApp::kPassword},
                              {"productId", "supply"}}));
  for (const char* k : {"access_token", "refresh_token", "id_token", "expires_in", "org_id", "scopes"})
    EXPECT_TRUE(j.contains(k)) << k;
  // expires_in is in seconds, so 1800 is thirty minutes; it must agree with the exp claim checked
  // below.
  EXPECT_EQ(j["expires_in"], 1800);
  // The scopes array is compared as a whole, so order matters: the platform scope, then the
  // product's launcher scope, then the admin role's scopes in the role's own order.
  json scopes = {"platform:admin", "launcher:supply:read"};
  for (const auto& s : perm::find_role("admin")->scopes) scopes.push_back(s);  // 管理员 of the enterprise
  EXPECT_EQ(j["scopes"], scopes);
  // t.now is in milliseconds while the token's times are whole seconds, hence the division by 1000
  // for the verification instant.
  auto payload = jwt::verify(j["access_token"].get<std::string>(), t.app->signing_key(), t.now / 1000);
  ASSERT_TRUE(payload.ok());
  EXPECT_EQ((*payload.payload)["org"], j["org_id"]);
  EXPECT_EQ((*payload.payload)["sub"], t.admin.user);
  // exp is the issue second plus 1800, so the token's real lifetime is exactly the advertised
  // expires_in.
  EXPECT_EQ((*payload.payload)["exp"], t.now / 1000 + 1800);
}

TEST_F(AuthTest, WrongCredentialsAre401WithAMessage) {
  // Wrong password, unknown company, unknown user and the right password with one extra trailing
  // space all share the same 401, so passwords are compared as sent, without trimming.
  const std::vector<json> bodies = {
      {{"companyName", "Acme"}, {"username", "admin"}, {"password", "wrong-password"}},
      {{"companyName", "Nobody"}, {"username", "admin"}, {"password", TestApp::kPassword}},
      {{"companyName", "Acme"}, {"username", "ghost"}, {"password", TestApp::kPassword}},
      {{"companyName", "Acme"}, {"username", "admin"}, {"password", std::string(TestApp::kPassword) + " "}}};
  for (const auto& b : bodies) {
    auto r = t.call("POST", "/auth/headless-login", b);
    EXPECT_EQ(r.status, 401) << b.dump();
    EXPECT_FALSE(r.json_body()["message"].get<std::string>().empty());
  }
  // A body with no password is malformed, which is 400, not a failed credential check.
  EXPECT_EQ(t.call("POST", "/auth/headless-login", {{"companyName", "Acme"}, {"username", "admin"}}).status, 400);
}

TEST_F(AuthTest, AccessTokensExpire) {
  EXPECT_EQ(me(t.admin.access).status, 200);
  // After 1799 seconds the token has one second left and is still accepted.
  t.now += 1799 * 1000;
  EXPECT_EQ(me(t.admin.access).status, 200);
  // At exactly 1800 seconds the token is refused, so the expiry instant itself already counts as
  // expired.
  t.now += 1000;
  auto r = me(t.admin.access);
  EXPECT_EQ(r.status, 401);
  // The reply text is compared verbatim; changing the server's message wording breaks this check.
  EXPECT_EQ(r.json_body()["message"], "访问令牌已过期");
}

TEST_F(AuthTest, ForgedOrMissingTokensAreRejected) {
  std::string a = t.admin.access;
  // Header and claims stay genuine and only the signature segment is replaced by 32 encoded 'x'
  // bytes, so only the signature check can reject it.
  std::string tampered = a.substr(0, a.rfind('.') + 1) + base64url_encode(std::string(32, 'x'));
  json payload = {{"sub", t.admin.user}, {"org", t.admin.ent}, {"sid", "x"}, {"exp", t.now / 1000 + 600}};
  // An unsigned token: its header declares no algorithm and the signature segment after the last
  // dot is empty, even though the claims name a real user and enterprise.
  std::string none = base64url_encode(R"({"alg":"none"})") + "." + base64url_encode(payload.dump()) + ".";
  // A correctly shaped signature made with a different key.
  std::string other_key = jwt::sign(payload, "another-key-of-sufficient-length!!");
  for (const auto& bad : {tampered, none, other_key, std::string("garbage")}) EXPECT_EQ(me(bad).status, 401) << bad;
  // With no credentials at all the answer is 401 as well.
  EXPECT_EQ(t.call("GET", "/users/me").status, 401);
  // A cookie never authenticates, whatever it holds.
  auto cookie = t.call("GET", "/users/me", nullptr, nullptr, "",
                       {{"cookie", "access_token=" + a + "; Authorization=Bearer " + a}});
  EXPECT_EQ(cookie.status, 401);
  // Only the stream accepts the token in its query.
  EXPECT_EQ(t.call("GET", "/users/me?access_token=" + a).status, 401);
}

TEST_F(AuthTest, RefreshRotatesAndAReplayEndsTheSession) {
  // The reply must carry a new refresh token, so each refresh token is meant for one use and the
  // session moves on to the new one.
  auto first = token_json(t.call("POST", "/auth/refresh", {{"organizationId", t.admin.ent}, {"refreshToken", t.admin.refresh}}));
  EXPECT_NE(first["refresh_token"], t.admin.refresh);
  std::string access2 = first["access_token"];
  EXPECT_EQ(me(access2).status, 200);
  // organizationId may be left out; the rotated token alone is enough for the next refresh.
  auto second = token_json(t.call("POST", "/auth/refresh", {{"refreshToken", first["refresh_token"]}}));
  // The spent first token comes back: somebody copied it. The whole session ends.
  auto replay = t.call("POST", "/auth/refresh", {{"organizationId", t.admin.ent}, {"refreshToken", t.admin.refresh}});
  EXPECT_EQ(replay.status, 401);
  // Revocation by replay must reach access tokens that were already issued and already checked
  // once, so any remembered verification of access2 has to be dropped.
  EXPECT_EQ(me(access2).status, 401) << "a check remembered before the revocation is forgotten";
  // The session's newest refresh token dies too, although it was never misused.
  EXPECT_EQ(t.call("POST", "/auth/refresh", {{"refreshToken", second["refresh_token"]}}).status, 401);
  EXPECT_EQ(me(second["access_token"]).status, 401);
  // An unknown refresh token and a missing one both give 401 rather than 400.
  EXPECT_EQ(t.call("POST", "/auth/refresh", {{"refreshToken", "unknown"}}).status, 401);
  EXPECT_EQ(t.call("POST", "/auth/refresh", json::object()).status, 401);
  // Another sign-in is another session and is unaffected.
  Session again = t.login(TestApp::kCompany, "admin", TestApp::kPassword);
  EXPECT_EQ(me(again.access).status, 200);
}

TEST_F(AuthTest, RefreshTokensExpireAndCanSwitchToAnotherEnterpriseOfTheUser) {
  // A second company with its own user; admin's refresh token then asks to switch into it.
  Session other = t.add_enterprise("Other Co", "boss");
  auto to_other = t.call("POST", "/auth/refresh", {{"organizationId", other.ent}, {"refreshToken", t.admin.refresh}});
  // The refresh token itself is valid, so the refusal is 403: switching is only possible into an
  // enterprise the user belongs to.
  EXPECT_EQ(to_other.status, 403) << "admin is not a member of Other Co";
  Session s = t.login(TestApp::kCompany, "admin", TestApp::kPassword);
  // 31 days in milliseconds; a refresh token from a fresh sign-in is no longer accepted by then.
  t.now += 31LL * 24 * 3600 * 1000;
  EXPECT_EQ(t.call("POST", "/auth/refresh", {{"refreshToken", s.refresh}}).status, 401);
}

TEST_F(AuthTest, LogoutRevokesTheSession) {
  Session s = t.login(TestApp::kCompany, "admin", TestApp::kPassword);
  // Logout through the bearer session answers 204.
  auto out = t.call("POST", "/auth/logout", nullptr, &s);
  EXPECT_EQ(out.status, 204);
  EXPECT_TRUE(out.body.empty());
  EXPECT_EQ(t.call("POST", "/auth/refresh", {{"refreshToken", s.refresh}}).status, 401);
  // Both halves of the logged-out session stop working, while the fixture's own session does not.
  EXPECT_EQ(me(s.access).status, 401);
  EXPECT_EQ(me(t.admin.access).status, 200) << "other sessions stay";
  // With only the refresh token (the page may have dropped its access token already).
  Session s2 = t.login(TestApp::kCompany, "admin", TestApp::kPassword);
  // Logout also accepts just the refresh token in the body, with no bearer header.
  EXPECT_EQ(t.call("POST", "/auth/logout", {{"refreshToken", s2.refresh}}).status, 204);
  EXPECT_EQ(me(s2.access).status, 401);
  // With neither a bearer header nor a refresh token there is nothing to revoke, which is 401.
  EXPECT_EQ(t.call("POST", "/auth/logout", json::object()).status, 401);
}

TEST_F(AuthTest, HandoffTicketsAreSingleUseAndShortLived) {
  // Issuing a ticket needs a signed-in session; the exchange below returns that session's
  // enterprise as org_id.
  auto issued = t.call("POST", "/auth/handoff-tickets", json::object(), &t.admin);
  ASSERT_EQ(issued.status, 201) << issued.body;
  std::string ticket = issued.json_body()["ticket"];
  // The ticket is 40 hexadecimal characters.
  EXPECT_EQ(ticket.size(), 40u);
  EXPECT_TRUE(is_hex(ticket));
  auto j = token_json(t.call("POST", "/auth/launcher-handoff", {{"ticket", ticket}, {"productId", "supply"}}));
  EXPECT_EQ(j["org_id"], t.admin.ent);
  // expires_at is compared straight against t.now, unlike expires_in, which counts seconds.
  EXPECT_GT(j["expires_at"].get<int64_t>(), t.now);
  EXPECT_EQ(me(j["access_token"]).status, 200);
  // A second exchange of the same ticket is refused, so tickets are single-use.
  EXPECT_EQ(t.call("POST", "/auth/launcher-handoff", {{"ticket", ticket}, {"productId", "supply"}}).status, 401);

  std::string late = t.call("POST", "/auth/handoff-tickets", json::object(), &t.admin).json_body()["ticket"];
  // 61 seconds later an unused ticket is refused, so its lifetime is shorter than that.
  t.now += 61 * 1000;
  EXPECT_EQ(t.call("POST", "/auth/launcher-handoff", {{"ticket", late}}).status, 401);
  EXPECT_EQ(t.call("POST", "/auth/launcher-handoff", {{"ticket", "not-a-ticket"}}).status, 401);
  // Issuing without a session is refused with 401.
  EXPECT_EQ(t.call("POST", "/auth/handoff-tickets", json::object()).status, 401);
}

TEST_F(AuthTest, ProductAccessFollowsGrants) {
  // The last argument of add_user decides whether the new user holds the product grant, as the
  // statuses below show.
  t.add_user(t.admin, "granted", true);
  t.add_user(t.admin, "plain", false);
  auto access = [&](const Session& s) { return t.call("GET", "/platform/products/supply/access", nullptr, &s); };
  auto a = access(t.admin);
  EXPECT_EQ(a.status, 200);
  // The whole body is compared, so the reply holds exactly these two fields.
  EXPECT_EQ(a.json_body(), json({{"productId", "supply"}, {"authorized", true}}));
  EXPECT_EQ(access(t.login(TestApp::kCompany, "granted", TestApp::kPassword)).status, 200);
  Session plain = t.login(TestApp::kCompany, "plain", TestApp::kPassword);
  EXPECT_EQ(access(plain).status, 403);
  // A user without the grant still refreshes, but scopes comes back as an empty array rather than
  // missing.
  auto scopes = t.call("POST", "/auth/refresh", {{"refreshToken", plain.refresh}}).json_body()["scopes"];
  EXPECT_EQ(scopes, json::array());
  // Without admin scopes, creating a user is 403 even with a well-formed body.
  EXPECT_EQ(t.call("POST", "/admin/users", {{"username", "x"}, {"password", "long-enough"}}, &plain).status, 403);
}

TEST_F(AuthTest, SingleSignOnThroughTheStandInProvider) {
  t.app->auth().set_sign_on_origins({"http://127.0.0.1:4200", false});
  // Before the database change further down, the company does not enforce single sign-on.
  auto status = t.call("GET", "/auth/sso/enforce-status?company=Acme").json_body();
  EXPECT_EQ(status["enforced"], false);
  auto page = t.call("GET", "/auth/sso/feishu/authorize?returnTo=http%3A%2F%2F127.0.0.1%3A4200&slug=Acme&app=supply");
  EXPECT_EQ(page.status, 200);
  // The provider's sign-in page is an HTML form with a password field.
  EXPECT_NE(page.body.find("name=\"password\""), std::string::npos);
  // The form's answer redirects to the target; the page's policy must let the form go there.
  const std::string kPolicy = "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'";
  // A web return target has its origin appended to form-action, so the form may post onward to it.
  EXPECT_EQ(page.header("Content-Security-Policy"), kPolicy + " http://127.0.0.1:4200");
  auto desktop_page = t.call("GET", "/auth/sso/feishu/authorize?returnTo=corvex%3A%2F%2Fapp&slug=Acme&app=supply");
  // A desktop return target is replaced by an app scheme built from the app parameter, here
  // supply.
  EXPECT_EQ(desktop_page.header("Content-Security-Policy"), kPolicy + " corvex-supply:");
  auto own_page = t.call("GET", "/auth/sso/feishu/authorize?returnTo=%2Fpurchase-orders&slug=Acme&app=supply");
  // A relative return path needs nothing beyond 'self'.
  EXPECT_EQ(own_page.header("Content-Security-Policy"), kPolicy);
  // An unknown provider name is 404.
  EXPECT_EQ(t.call("GET", "/auth/sso/myspace/authorize?slug=Acme").status, 404);
  // A return target outside the allowed origins is refused with 400 before any form is shown.
  EXPECT_EQ(t.call("GET", "/auth/sso/feishu/authorize?slug=Acme&returnTo=https%3A%2F%2Fevil.example").status, 400);

  // The form's hidden state is read as the 32 characters after the 20-character marker; when the
  // marker is missing an empty string comes back, so the callback fails instead of substr
  // throwing.
  auto state_of = [](const Reply& r) {
    auto at = r.body.find("name=\"state\" value=\"");
    return at == std::string::npos ? std::string() : r.body.substr(at + 20, 32);
  };
  // Each call shows a fresh form, so every callback posts a new state bound to its own return
  // target.
  auto callback = [&](const std::string& password, const std::string& return_to) {
    auto shown = t.call("GET", "/auth/sso/feishu/authorize?slug=Acme&returnTo=" + url_encode(return_to));
    EXPECT_EQ(shown.status, 200) << return_to;
    return t.call("POST", "/auth/sso/feishu/callback?state=" + state_of(shown) + "&username=admin&password=" +
                              url_encode(password));
  };
  auto refused = callback("wrong-password", "corvex://app");
  EXPECT_EQ(refused.status, 401);
  // Even a refused callback carries the policy of the return target its state was issued for.
  EXPECT_EQ(refused.header("Content-Security-Policy"), kPolicy + " corvex-supply:");
  auto ok = callback(TestApp::kPassword, "http://127.0.0.1:4200");
  ASSERT_EQ(ok.status, 302) << ok.body;
  std::string location = ok.header("Location");
  // rfind with position 0 is a starts-with check.
  ASSERT_EQ(location.rfind("http://127.0.0.1:4200/sso/result?ok=1&ticket=", 0), 0u) << location;
  // The ticket is the 40 characters after "ticket=", which is 7 characters long.
  std::string ticket = location.substr(location.find("ticket=") + 7, 40);
  auto desktop = callback(TestApp::kPassword, "corvex://app");
  EXPECT_EQ(desktop.header("Location").rfind("corvex-supply://sso/result?ok=1&ticket=", 0), 0u);

  // The web ticket is exchanged for tokens; this reply also carries enterprise_id and email.
  auto j = token_json(t.call("POST", "/auth/sso/exchange", {{"ticket", ticket}, {"productId", "supply"}}));
  EXPECT_EQ(j["enterprise_id"], t.admin.ent);
  EXPECT_TRUE(j.contains("email"));
  EXPECT_EQ(t.call("POST", "/auth/sso/exchange", {{"ticket", ticket}}).status, 401) << "tickets are single-use";

  // Enforced single sign-on closes the password door of that company.
  {
    // The connection is held in its own block so it is released before the next HTTP calls.
    auto conn = t.app->db().acquire();
    // There is no WHERE clause, so every enterprise row switches to enforced sign-on with another
    // provider.
    conn->prepare("UPDATE enterprises SET sso_enforced = 1, sso_provider = 'dingtalk'").run();
  }
  // The lower-case company name still finds the company, and the provider is now reported.
  status = t.call("GET", "/auth/sso/enforce-status?company=acme").json_body();
  EXPECT_EQ(status, json({{"enforced", true}, {"provider", "dingtalk"}}));
  // With enforcement on, even the correct password is refused with 403.
  EXPECT_EQ(t.call("POST", "/auth/headless-login",
                   {{"companyName", "Acme"}, {"username", "admin"}, {"password", TestApp::kPassword}})
                .status,
            403);
}

TEST_F(AuthTest, ASignOnFormExpiresAfterTenMinutes) {
  auto shown = t.call("GET", "/auth/sso/feishu/authorize?slug=Acme&returnTo=%2F");
  auto at = shown.body.find("name=\"state\" value=\"");
  ASSERT_NE(at, std::string::npos);
  std::string state = shown.body.substr(at + 20, 32);
  auto post = [&](const std::string& provider) {
    return t.call("POST", "/auth/sso/" + provider + "/callback?state=" + state + "&username=admin&password=" +
                              url_encode(TestApp::kPassword));
  };
  // Exactly ten minutes after the form was shown its state is refused with 400, so ten minutes is
  // already past the end.
  t.now += 10 * 60 * 1000;
  EXPECT_EQ(post("feishu").status, 400);
  shown = t.call("GET", "/auth/sso/feishu/authorize?slug=Acme&returnTo=%2F");
  state = shown.body.substr(shown.body.find("name=\"state\" value=\"") + 20, 32);
  // The second state is posted 1 ms before its ten minutes run out but to another provider, so
  // this 400 comes from the provider mismatch, not from age.
  t.now += 10 * 60 * 1000 - 1;
  EXPECT_EQ(post("dingtalk").status, 400) << "a state belongs to the provider that showed it";
}

// The back-off alone, driven step by step on a clock the test moves.
TEST(Sealing, OnlyTheSameKeyOpensAndAnyChangeIsRefused) {
  // Two distinct 32-byte keys: one seals, the other must fail to open.
  const std::string key(32, 'k'), other(32, 'o');
  // Empty, short ASCII, mixed multi-byte UTF-8 and a 5000-byte text.
  for (const std::string& plain : {std::string(), std::string("s3cr3t"), std::string("密钥-тест-🔑"), std::string(5000, 'x')}) {
    std::string sealed = crypto::seal(key, plain);
    EXPECT_EQ(sealed.rfind(crypto::kSealedPrefix, 0), 0u);
    // find of an empty string always matches at 0, so the "plaintext not visible" check is skipped
    // for empty input.
    if (!plain.empty()) {
      EXPECT_EQ(sealed.find(plain), std::string::npos);
    }
    EXPECT_EQ(crypto::unseal(key, sealed), plain);
    // Two seals of the same text differ yet both open, so sealed values cannot be compared for
    // equality.
    EXPECT_NE(crypto::seal(key, plain), sealed) << "a fresh nonce each time";
    EXPECT_EQ(crypto::unseal(other, sealed), std::nullopt);
    std::string altered = sealed;
    // One character a little past the middle is swapped between 'A' and 'B', so it always changes.
    altered[altered.size() / 2 + 4] = altered[altered.size() / 2 + 4] == 'A' ? 'B' : 'A';
    EXPECT_EQ(crypto::unseal(key, altered), std::nullopt);
    // Dropping the last three characters is also refused.
    EXPECT_EQ(crypto::unseal(key, sealed.substr(0, sealed.size() - 3)), std::nullopt);
  }
  // Missing prefix, nothing after the prefix, invalid characters and a too-short body all give
  // nullopt instead of throwing.
  for (const char* junk : {"", "sealed1:", "sealed1:!!!", "plain text", "sealed1:AAAA"})
    EXPECT_EQ(crypto::unseal(key, junk), std::nullopt) << junk;
  // A key that is too short throws at seal time rather than sealing.
  EXPECT_THROW(crypto::seal("short", "x"), std::invalid_argument);
}

TEST(SignInBackoffTest, WaitsDoubleAfterTenFailuresLockAtThirtyAndASuccessOrQuietStartsOver) {
  // The lambda reads now by reference, so advancing now moves the guard's clock.
  int64_t now = 1800000000000;
  auth::SignInBackoff guard([&] { return now; });
  using O = auth::SignInBackoff::Outcome;
  // The account key ignores surrounding spaces and case.
  const std::string acct = auth::SignInBackoff::account_key(" Acme ", "Admin"), addr = "10.0.0.1";
  EXPECT_EQ(acct, auth::SignInBackoff::account_key("acme", "admin"));
  struct Step {
    int64_t advance_ms;
    char what;  // a: admit, f: failed check, s: success
    O outcome;
    int64_t retry_after_ms;
  };
  std::vector<Step> steps;
  // Failures one to nine: every admit and every failure is allowed.
  for (int i = 1; i < 10; ++i) steps.insert(steps.end(), {{0, 'a', O::kAllowed, 0}, {0, 'f', O::kAllowed, 0}});
  steps.push_back({0, 'a', O::kAllowed, 0});
  steps.push_back({0, 'f', O::kWait, 1000});     // the tenth failure: the next attempt waits 1 s
  // The tenth failure at T set a wait until T+1000; at T+999 the attempt is refused and counted as
  // the eleventh, giving 2000 from then.
  steps.push_back({999, 'a', O::kWait, 2000});   // too early: refused, counted, and the wait doubles
  // At T+2998, one millisecond short of T+2999, the attempt is refused as the twelfth, giving
  // 4000.
  steps.push_back({1999, 'a', O::kWait, 4000});
  // At T+6998 the wait has ended, so the password is checked.
  steps.push_back({4000, 'a', O::kAllowed, 0});  // waited long enough: the password is checked
  steps.push_back({0, 'f', O::kWait, 8000});
  // Failures fourteen to eighteen, each counted at once: the nth failure waits 1000 × 2^(n−10) ms,
  // from 16000 to 256000.
  for (int64_t wait = 16000; wait <= 256000; wait *= 2) steps.push_back({0, 'a', O::kWait, wait});
  // Nineteen to twenty-nine: doubling to 512000 would pass the cap, so each wait is 300000.
  for (int i = 0; i < 11; ++i) steps.push_back({0, 'a', O::kWait, 300000});  // capped at five minutes
  // The thirtieth counted failure locks the account for 900000 ms, fifteen minutes.
  steps.push_back({0, 'a', O::kLocked, 900000});                              // the thirtieth: locked
  // retry_after counts down to the lock's end: 1 ms is left.
  steps.push_back({900000 - 1, 'a', O::kLocked, 1});
  steps.push_back({1, 'a', O::kAllowed, 0});    // the lock has run out
  // The lock's end does not clear the count, so the very next failure waits 2000 at once.
  steps.push_back({0, 'f', O::kWait, 2000});    // but the next failure waits again at once
  steps.push_back({2000, 'a', O::kAllowed, 0});
  // A success clears the account's count, so the following mistake is allowed.
  steps.push_back({0, 's', O::kAllowed, 0});
  steps.push_back({0, 'f', O::kAllowed, 0});    // after a success a mistake is an ordinary one
  // Each step first advances the clock, then acts; 's' steps give no verdict to check.
  for (size_t i = 0; i < steps.size(); ++i) {
    const auto& st = steps[i];
    now += st.advance_ms;
    if (st.what == 's') {
      guard.succeeded(acct);
      continue;
    }
    // No address here, so only the account's rules show.
    auto v = st.what == 'a' ? guard.admit(acct, "") : guard.failed(acct, "");
    // The outcome is cast to int so gtest can print it.
    EXPECT_EQ(int(v.outcome), int(st.outcome)) << "step " << i;
    EXPECT_EQ(v.retry_after_ms, st.retry_after_ms) << "step " << i;
  }

  // An address counts the failures of every name tried from it, and a success does not wipe it.
  for (int i = 0; i < 10; ++i) guard.failed("acme\nname" + std::to_string(i), addr);
  EXPECT_EQ(guard.admit("acme\nsomeone", addr).outcome, O::kWait);
  // A success for an account leaves the address count in place.
  guard.succeeded("acme\nsomeone");
  EXPECT_EQ(guard.admit("acme\nsomeone-else", addr).outcome, O::kWait);
  // The same name from another address is allowed, so the address count belongs to one address.
  EXPECT_EQ(guard.admit("acme\nsomeone-else", "10.0.0.2").outcome, O::kAllowed);
  // Fifteen quiet minutes and the address starts over.
  now += 15 * 60 * 1000;
  // After fifteen quiet minutes the address is allowed again.
  EXPECT_EQ(guard.admit("acme\nsomeone-else", addr).outcome, O::kAllowed);
  for (int i = 0; i < 9; ++i) guard.failed("acme\nagain" + std::to_string(i), addr);
  // Nine fresh failures stay below the address threshold, so the old count was cleared rather than
  // kept.
  EXPECT_EQ(guard.admit("acme\nsomeone-else", addr).outcome, O::kAllowed);
}

TEST_F(AuthTest, ALockedAccountOpensAgainAfterFifteenMinutes) {
  json wrong = {{"companyName", "Acme"}, {"username", "admin"}, {"password", "wrong-password"}};
  json right = {{"companyName", "Acme"}, {"username", "admin"}, {"password", TestApp::kPassword}};
  std::vector<int> statuses;
  // Thirty wrong attempts without any wait; from the eleventh on, refused attempts also count as
  // failures.
  for (int i = 0; i < 30; ++i) statuses.push_back(t.call("POST", "/auth/headless-login", wrong).status);
  // Only ten attempts ever reach the password check.
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 401), 10);
  EXPECT_EQ(statuses.back(), 429);
  auto locked = t.call("POST", "/auth/headless-login", right);
  EXPECT_EQ(locked.status, 429);
  // Retry-After is in whole seconds: the 900000 ms lock is 900.
  EXPECT_EQ(locked.header("Retry-After"), "900");
  // One second before the lock ends, even the right password is still refused.
  t.now += 15 * 60 * 1000 - 1000;
  EXPECT_EQ(t.call("POST", "/auth/headless-login", right).status, 429);
  t.now += 1000;
  // Once the 900 seconds have passed, the right password succeeds.
  EXPECT_EQ(t.call("POST", "/auth/headless-login", right).status, 200);
}

TEST_F(AuthTest, CorsOnlyForTheListedOrigins) {
  // A CORS preflight from the desktop origin to a data route, built by hand and sent raw.
  http::Request pre;
  pre.method = "OPTIONS";
  pre.path = "/api/v1/supply/material/list";
  pre.headers["origin"] = "corvex://app";
  auto r = t.raw(pre);
  // The allowed origin is echoed back by name and credentials are allowed.
  EXPECT_EQ(r.status, 204);
  EXPECT_EQ(r.header("Access-Control-Allow-Origin"), "corvex://app");
  EXPECT_EQ(r.header("Access-Control-Allow-Credentials"), "true");
  // The enterprise header must be among the allowed request headers.
  EXPECT_NE(r.header("Access-Control-Allow-Headers").find("X-Enterprise-Id"), std::string::npos);
  pre.headers["origin"] = "https://evil.example";
  // An unlisted origin gets no Access-Control-Allow-Origin header at all.
  EXPECT_EQ(t.raw(pre).header("Access-Control-Allow-Origin"), "");
}

TEST_F(AuthTest, NotificationsBelongToTheirUser) {
  // add_user returns the new user's id, used below as the recipient.
  std::string li = t.add_user(t.admin, "li");
  Session li_s = t.login(TestApp::kCompany, "li", TestApp::kPassword);
  // Not even an administrator writes to someone else; the server's own code does.
  auto to_li = t.call("POST", "/notifications", {{"title", "hello"}, {"userId", li}, {"severity", "critical"}}, &t.admin);
  EXPECT_EQ(to_li.status, 403) << to_li.body;
  std::string id;
  {
    auto conn = t.app->db().acquire();
    notifications::NewNotification n;
    n.user_id = li;
    n.title = "hello";
    n.severity = "critical";
    // The row is made through the server-side function, with the admin's enterprise and li as
    // recipient; its returned JSON carries the new id.
    id = notifications::create(*conn, t.admin.ent, n, t.now)["id"];
  }
  EXPECT_EQ(t.call("GET", "/notifications/unread-count", nullptr, &li_s).json_body()["count"], 1);
  // The admin counts none, because the notification is li's.
  EXPECT_EQ(t.call("GET", "/notifications/unread-count", nullptr, &t.admin).json_body()["count"], 0);
  // For someone else's notification the answer is 404, the same as for a missing one, so its
  // existence stays hidden.
  EXPECT_EQ(t.call("PATCH", "/notifications/" + id + "/read", nullptr, &t.admin).status, 404);
  EXPECT_EQ(t.call("DELETE", "/notifications/" + id, nullptr, &t.admin).status, 404);
  EXPECT_EQ(t.call("PATCH", "/notifications/" + id + "/read", nullptr, &li_s).status, 204);
  // total and unread count all of li's notifications; limit only caps the page.
  auto list = t.call("GET", "/notifications?limit=5", nullptr, &li_s).json_body();
  EXPECT_EQ(list["total"], 1);
  EXPECT_EQ(list["unread"], 0);
  EXPECT_EQ(list["data"][0]["isRead"], true);
  // An unknown severity is refused with 400.
  EXPECT_EQ(t.call("POST", "/notifications", {{"title", "x"}, {"severity", "loud"}}, &t.admin).status, 400);
  // clear with onlyRead removes the read notification, which leaves li's list empty.
  EXPECT_EQ(t.call("DELETE", "/notifications/clear?onlyRead=true", nullptr, &li_s).status, 204);
  EXPECT_EQ(t.call("GET", "/notifications", nullptr, &li_s).json_body()["total"], 0);
}

}  // namespace
}  // namespace corvex::testing

namespace corvex::testing {
namespace {

TEST(Identity, AvatarsReleaseTrainAndMe) {
  TestApp t;
  // A fresh user has avatarUrl present as null and belongs to one enterprise.
  auto me = t.call("GET", "/users/me", nullptr, &t.admin).json_body();
  EXPECT_EQ(me["username"], "admin");
  EXPECT_TRUE(me["avatarUrl"].is_null());
  EXPECT_EQ(me["enterprises"].size(), 1u);

  // The preset gallery needs no session; each group holds 30 URLs.
  auto gallery = t.call("GET", "/avatars/presets").json_body();
  ASSERT_EQ(gallery["people"].size(), 30u);
  ASSERT_EQ(gallery["abstract"].size(), 30u);
  // Preset URLs carry the /api/v1 prefix; its 7 characters are cut off because t.call takes paths
  // without it.
  std::string preset = gallery["abstract"][3];
  auto picture = t.call("GET", preset.substr(preset.find("/api/v1") + 7));
  EXPECT_EQ(picture.status, 200);
  EXPECT_EQ(picture.body.rfind("<svg", 0), 0u);
  auto chosen = t.call("POST", "/users/me/avatar/preset", {{"presetUrl", preset}}, &t.admin);
  ASSERT_EQ(chosen.status, 200) << chosen.body;
  EXPECT_EQ(chosen.json_body()["avatarUrl"], preset);
  EXPECT_EQ(t.call("GET", "/users/me", nullptr, &t.admin).json_body()["avatarUrl"], preset);
  // A foreign host, an unknown preset name and a path climbing out of the preset folder are all
  // 400.
  for (const char* bad : {"https://evil.example/a.svg", "/api/v1/avatars/presets/people/nobody.svg",
                          "/api/v1/avatars/presets/../../etc/passwd"})
    EXPECT_EQ(t.call("POST", "/users/me/avatar/preset", {{"presetUrl", bad}}, &t.admin).status, 400) << bad;

  // The multipart upload is built by hand so it can carry a file; raw sends the path as given, so
  // it includes /api/v1.
  auto upload = [&](std::string content) {
    http::Request req;
    req.method = "POST";
    req.path = "/api/v1/users/me/avatar";
    req.headers["authorization"] = "Bearer " + t.admin.access;
    req.headers["host"] = "127.0.0.1:4200";
    req.files.push_back({"file", "avatar.png", "image/png", std::move(content)});
    return t.raw(req);
  };
  // Content that begins with the PNG signature, followed by 100 filler bytes.
  std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(100, 'p');
  auto up = upload(png);
  ASSERT_EQ(up.status, 200) << up.body;
  std::string url = up.json_body()["avatarUrl"];
  auto served = t.call("GET", url.substr(url.find("/api/v1") + 7));
  EXPECT_EQ(served.body, png);
  EXPECT_EQ(served.status, 200);
  // Content not recognised as an accepted image is 400.
  EXPECT_EQ(upload("GIF89a not allowed").status, 400);
  // A body over two megabytes is refused as too large with 413.
  EXPECT_EQ(upload(std::string("\xFF\xD8\xFF", 3) + std::string(2 * 1024 * 1024, 'j')).status, 413);
  EXPECT_EQ(t.call("GET", "/users/me", nullptr, &t.admin).json_body()["avatarUrl"], url) << "a refused upload changes nothing";

  // The release train needs only the bearer header (no enterprise header).
  auto train = t.call("GET", "/platform/release-train/current?channel=stable", nullptr, &t.admin).json_body();
  EXPECT_EQ(train["train"], "stable");
  bool has_supply = false;
  // The stable train must list supply as a component whose type is not service.
  for (const auto& c : train["components"]) has_supply = has_supply || (c["component"] == "supply" && c["componentType"] != "service");
  EXPECT_TRUE(has_supply);
  // Without a bearer header the release train is 401.
  EXPECT_EQ(t.call("GET", "/platform/release-train/current?channel=stable").status, 401);
}

}  // namespace
}  // namespace corvex::testing
