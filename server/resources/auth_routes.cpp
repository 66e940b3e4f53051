// Sign-in, renewal, launcher hand-off, single sign-on (with a local stand-in identity provider)
// and sign-out.
#include <algorithm>
#include <cstdio>

#include "auth/service.hpp"
#include "common/text.hpp"
#include "http/app.hpp"
#include "resources/register.hpp"

namespace corvex::resources {

using http::Access;
using http::Ctx;
using http::fail;
using http::json;
using http::Response;

namespace {

const std::vector<std::pair<std::string, std::string>> kSsoProviders = {
    {"feishu", "Feishu / Lark"}, {"dingtalk", "DingTalk"}, {"wecom", "WeCom"}};

// Returns the field as given, untrimmed: the trim only decides presence. A missing key, a
// non-string value or a value of only whitespace ends the request with 400 naming the key, and
// callers trim where they need to.
std::string required_text(const json& body, const char* key) {
  auto it = body.find(key);
  if (it == body.end() || !it->is_string() || trim(it->get<std::string>()).empty()) fail(400, std::string("缺少必填字段: ") + key);
  return it->get<std::string>();
}

// A missing key and any non-string value (number, null, object) both give an empty string, so they
// count as absent rather than being rejected.
std::string optional_text(const json& body, const char* key) {
  auto it = body.find(key);
  return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A missing, non-string or blank productId falls back to "supply"; the result is passed to issue
// for the tokens handed out by the routes below.
std::string product_of(const json& body) {
  std::string p = trim(optional_text(body, "productId"));
  return p.empty() ? "supply" : p;
}

// The sign-on exchange passes true so the page also learns who signed in; the other routes pass
// false and send only the token set's own JSON.
Response token_reply(const auth::TokenSet& t, bool with_identity) {
  json j = t.to_json();
  if (with_identity) {
    j["email"] = t.email;
    j["enterprise_id"] = t.org_id;
  }
  return Response::json_body(j);
}

struct Company {
  std::string id;
  std::string name;
  std::string sso_provider;
  bool enforced = false;
};

// Looks the company up by its name_key, the trimmed and ASCII-lower-cased name, so "  Acme " and
// "acme" find the same row. A null sso_provider becomes an empty string, any non-zero sso_enforced
// counts as enforced, and no row gives nullopt.
std::optional<Company> find_company(store::Connection& conn, const std::string& name) {
  auto st = conn.prepare("SELECT id, name, COALESCE(sso_provider, ''), sso_enforced FROM enterprises WHERE name_key = ?");
  st.bind(1, ascii_lower(trim(name)));
  if (!st.step()) return std::nullopt;
  return Company{st.get_text(0), st.get_text(1), st.get_text(2), st.get_int(3) != 0};
}

// Where a finished sign-on goes back to. Only our own public origin (configured, never taken
// from the request's Host), the desktop shell and, in development, the page's development
// server qualify: anything else would hand the one-time ticket to a stranger.
std::optional<std::string> sso_target(Ctx& ctx, const std::string& return_to, const std::string& query) {
  std::string rt = trim(return_to);
  auto origin_of = [](const std::string& url) {
    auto scheme_end = url.find("://");
    if (scheme_end == std::string::npos) return url;
    auto path = url.find('/', scheme_end + 3);
    return path == std::string::npos ? url : url.substr(0, path);
  };
  // Relative paths stay on this server: "/orders" returns to /sso/result with returnTo set to the
  // encoded "/orders", and an empty value returns to "/". A second character of '/' or '\\'
  // ("//host") is not a relative path and falls through to the origin checks.
  if (rt.empty() || (rt[0] == '/' && (rt.size() < 2 || (rt[1] != '/' && rt[1] != '\\'))))
    return "/sso/result?" + query + "&returnTo=" + url_encode(rt.empty() ? "/" : rt);
  // Any returnTo in the desktop scheme maps to the fixed result deep link; the rest of that
  // returnTo is not carried over.
  if (rt.rfind("corvex-supply:", 0) == 0) return "corvex-supply://sso/result?" + query;
  std::string origin = origin_of(rt);
  const auto& allowed = ctx.app.config().cors_origins;
  bool http_like = origin.rfind("http://", 0) == 0 || origin.rfind("https://", 0) == 0;
  // A non-http origin only qualifies when it appears verbatim in the configured CORS origins;
  // http(s) origins are judged by sign_on_origins, never by that list.
  if (!http_like && std::find(allowed.begin(), allowed.end(), origin) != allowed.end())
    return "corvex-supply://sso/result?" + query;  // the shell's own page: its result arrives as a deep link
  if (http_like && ctx.app.auth().sign_on_origins().allows(origin)) {
    std::string path = rt.size() > origin.size() ? rt.substr(origin.size()) : "/";
    if (path.empty() || path == "/sso/result") path = "/";
    return *auth::normalise_origin(origin) + "/sso/result?" + query + "&returnTo=" + url_encode(path);
  }
  // Callers turn nullopt into the 400 page that rejects the returnTo.
  return std::nullopt;
}

// The stand-in page's policy. The form posts to this server, whose answer redirects to the sign-on's
// target, and engines apply form-action to that redirect too: the target's origin (the page's
// origin, or the desktop scheme) is allowed besides our own, nothing else.
std::string sso_page_policy(const std::string& target) {
  // 'self' is always present because the form's action is this server's own callback.
  std::string form_action = "'self'";
  if (target.rfind("corvex-supply:", 0) == 0) {
    form_action += " corvex-supply:";
  } else if (target.rfind("http://", 0) == 0 || target.rfind("https://", 0) == 0) {
    auto path = target.find_first_of("/?#", target.find("://") + 3);
    form_action += " " + target.substr(0, path);
  }
  // With default-src 'none' the page loads nothing and runs no script; only its inline style block
  // applies.
  return "default-src 'none'; style-src 'unsafe-inline'; form-action " + form_action;
}

std::string sso_page(const std::string& provider_name, const std::string& provider, const std::string& company,
                     const std::string& state, const std::string& error) {
  // Every value put into the markup goes through html_escape, including the provider id in the
  // form's action path and the state in the hidden field, so a typed company name cannot add
  // markup.
  std::string h = R"(<!doctype html><html lang="zh-CN"><head><meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1"><title>)" +
                  html_escape(provider_name) + R"( 单点登录</title>
<style>body{font-family:system-ui,sans-serif;background:#0a1f12;color:#e8f5ec;display:flex;min-height:100vh;
align-items:center;justify-content:center;margin:0}form{background:#12301c;padding:2rem;border-radius:12px;
width:22rem}label{display:block;margin:.75rem 0 .25rem}input{width:100%;box-sizing:border-box;padding:.5rem;
border-radius:6px;border:1px solid #2d5a3c;background:#0a1f12;color:#fff}button{margin-top:1.25rem;width:100%;
padding:.6rem;border:0;border-radius:6px;background:#22c55e;color:#04130a;font-weight:600;cursor:pointer}
.err{color:#fca5a5;margin-top:.75rem}.note{opacity:.7;font-size:.85rem}</style></head><body>
<form method="post" action="/api/v1/auth/sso/)" +
                  html_escape(provider) + R"(/callback">
<h2>)" + html_escape(provider_name) +
                  R"( 登录</h2><p class="note">本地身份提供方 · )" + html_escape(company) + R"(</p>
<input type="hidden" name="state" value=")" +
                  html_escape(state) + R"(">
<label for="u">用户名</label><input id="u" name="username" autocomplete="username" required>
<label for="p">密码</label><input id="p" name="password" type="password" autocomplete="current-password" required>
<button type="submit">授权并登录</button>)";
  // The error paragraph is written only when there is a message; the first showing from authorize
  // passes an empty one.
  if (!error.empty()) h += "<p class=\"err\" role=\"alert\">" + html_escape(error) + "</p>";
  h += "</form></body></html>";
  return h;
}

// User-typed names in the operator's log: quoted, control characters escaped, kept short.
std::string log_text(const std::string& text) {
  std::string out = "\"";
  // Only the first 120 bytes are kept, counted in bytes. Bytes below 0x20, DEL, the double quote
  // and the backslash become \xNN, so a newline is written as \x0a and a name can neither start a
  // new log line nor close the quotes.
  for (unsigned char c : text.substr(0, 120)) {
    if (c < 0x20 || c == 0x7f || c == '"' || c == '\\') {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else {
      out += char(c);
    }
  }
  return out + "\"";
}

// Why a sign-in attempt was refused before its password was looked at, in words for the person.
std::string refusal_message(const auth::SignInBackoff& guard, const auth::SignInBackoff::Verdict& v) {
  // Milliseconds are rounded up to whole seconds: 1500 ms gives 2 and 1000 ms gives 1, so the wait
  // shown is never shorter than the real one.
  int64_t seconds = (v.retry_after_ms + 999) / 1000;
  if (v.outcome == auth::SignInBackoff::Outcome::kLocked) {
    // The lock's length is the policy's in whole minutes, while the wait is the remaining time
    // rounded up: 61 seconds left gives (61 + 59) / 60 = 2 minutes.
    int64_t lock_minutes = guard.policy().lock_ms / 60000;
    return "该账号连续登录失败次数过多，已被锁定 " + std::to_string(lock_minutes) + " 分钟，请 " +
           std::to_string((seconds + 59) / 60) + " 分钟后再试或联系管理员";
  }
  return "登录失败次数过多，请 " + std::to_string(seconds) + " 秒后再试";
}

// The back-off's answer on the wire: 429 with Retry-After (whole seconds) and the same in the body.
// A lock is written to the log once, when it happens, with names and address but no password.
template <typename Build>
Response refuse_sign_in(Ctx& ctx, const auth::SignInBackoff::Verdict& v, const std::string& company,
                        const std::string& username, Build build) {
  auto& guard = ctx.app.auth().backoff();
  // The log line is written only for the verdict that caused the lock, not for each later refusal
  // while it lasts; every user-supplied value, the address included, goes through log_text.
  if (v.locked_now)
    std::fprintf(stderr, "corvex-suite-server: sign-in locked for %lld minutes after %d failed attempts: company %s user %s from %s\n",
                 static_cast<long long>(guard.policy().lock_ms / 60000), v.failures, log_text(company).c_str(),
                 log_text(username).c_str(), log_text(ctx.req.remote_addr).c_str());
  // Same rounding as refusal_message, so header, body and message agree. build picks the body
  // shape (JSON for the API, the form again for the sign-on page), and its status is overwritten
  // with 429.
  int64_t seconds = (v.retry_after_ms + 999) / 1000;
  Response res = build(refusal_message(guard, v), seconds);
  res.status = 429;
  res.headers.emplace_back("Retry-After", std::to_string(seconds));
  return res;
}

// Every outcome other than kAllowed, a lock included, refuses the attempt.
bool refused(const auth::SignInBackoff::Verdict& v) { return v.outcome != auth::SignInBackoff::Outcome::kAllowed; }

// Returns a pointer into the static list, so it stays valid after the call; nullptr means the id
// is unknown.
const std::string* provider_name(const std::string& id) {
  for (const auto& [pid, name] : kSsoProviders)
    if (pid == id) return &name;
  return nullptr;
}

}  // namespace

void register_auth_routes(App& app) {
  auto& r = app.router();

  r.add("POST", "/auth/headless-login", Access::kPublic, [](Ctx& ctx) {
    const json& body = ctx.object_body();
    std::string company = required_text(body, "companyName");
    std::string username = required_text(body, "username");
    std::string password = required_text(body, "password");
    std::string product = product_of(body);
    // The enforced-SSO check comes before the back-off and the password, so a password sign-in for
    // such a company gets 403 without counting as a failure.
    if (auto c = find_company(ctx.conn(), company); c && c->enforced)
      return Response::error(403, "该企业已启用强制 SSO 登录，请使用第三方账号登录");
    auto& guard = ctx.app.auth().backoff();
    std::string account = auth::SignInBackoff::account_key(company, username);
    auto as_json = [](const std::string& message, int64_t seconds) {
      return Response::json_body({{"message", message}, {"status", 429}, {"retryAfter", seconds}});
    };
    // admit is asked with the account key and the caller's address before the password is checked,
    // so a refused attempt never reaches check_password.
    if (auto gate = guard.admit(account, ctx.req.remote_addr); refused(gate))
      return refuse_sign_in(ctx, gate, company, username, as_json);
    auto who = ctx.app.auth().check_password(ctx.conn(), company, username, password);
    if (!who) {
      // A wrong password is recorded; only the failure that trips the lock is answered with 429,
      // earlier ones return check_password's own status and message.
      auto after = guard.failed(account, ctx.req.remote_addr);
      if (after.locked_now) return refuse_sign_in(ctx, after, company, username, as_json);
      return Response::error(who.error().status, who.error().message);
    }
    guard.succeeded(account);
    // The transaction is opened only after the password matched, just before issue writes the new
    // session; the failure paths return without one.
    ctx.tx();
    return token_reply(ctx.app.auth().issue(ctx.conn(), who.value(), product), false);
  });

  r.add("POST", "/auth/refresh", Access::kPublic, [](Ctx& ctx) {
    const json& body = ctx.object_body();
    // Both values are trimmed and may be empty; refresh decides what an empty or unknown value
    // means.
    std::string org = trim(optional_text(body, "organizationId"));
    std::string token = trim(optional_text(body, "refreshToken"));
    // Opened before refresh so that its writes, the revocation on replay included, belong to one
    // transaction.
    ctx.tx();
    auto t = ctx.app.auth().refresh(ctx.conn(), org, token);
    if (!t) {
      ctx.tx().commit();  // a detected replay revokes the session even though this call fails
      ctx.app.auth().forget_checks();
      return Response::error(t.error().status, t.error().message);
    }
    return token_reply(t.value(), false);
  });

  r.add("POST", "/auth/handoff-tickets", Access::kUser, [](Ctx& ctx) {
    ctx.tx();
    // The ticket is bound to the calling user and enterprise and has kind "handoff", the kind
    // launcher-handoff redeems.
    auto info = ctx.app.auth().issue_ticket(ctx.conn(), "handoff", {ctx.user(), ctx.ent()});
    // expires_in is the remaining lifetime in whole seconds, truncated: a ticket expiring 90500 ms
    // from now gives 90.
    return Response::json_body({{"ticket", info.ticket},
                                {"expiresAt", info.expires_at_ms},
                                {"expires_in", (info.expires_at_ms - ctx.now_ms()) / 1000}},
                               201);
  });

  r.add("POST", "/auth/launcher-handoff", Access::kPublic, [](Ctx& ctx) {
    const json& body = ctx.object_body();
    std::string ticket = required_text(body, "ticket");
    ctx.tx();
    // The ticket is trimmed, then redeemed under kind "handoff", the same kind string the route
    // above issues with.
    auto who = ctx.app.auth().redeem_ticket(ctx.conn(), "handoff", trim(ticket));
    if (!who) return Response::error(who.error().status, who.error().message);
    return token_reply(ctx.app.auth().issue(ctx.conn(), who.value(), product_of(body)), false);
  });

  r.add("GET", "/auth/sso/enforce-status", Access::kPublic, [](Ctx& ctx) {
    // A missing company parameter searches for the empty name; an unknown company answers enforced
    // false with no provider, exactly like a known company without enforcement.
    auto c = find_company(ctx.conn(), ctx.req.query_value("company").value_or(""));
    json out = {{"enforced", c && c->enforced}};
    if (c && !c->sso_provider.empty()) out["provider"] = c->sso_provider;
    return Response::json_body(out);
  });

  // The same page for every company name, known or not: the answer must not tell which exist.
  r.add("GET", "/auth/sso/:provider/authorize", Access::kPublic, [](Ctx& ctx) {
    const std::string* name = provider_name(ctx.param("provider"));
    if (!name) return Response::html("<!doctype html><p>未知的登录方式</p>", 404);
    std::string company = trim(ctx.req.query_value("slug").value_or(""));
    std::string return_to = ctx.req.query_value("returnTo").value_or("");
    // sso_target runs here only to check returnTo and to derive the page's form-action; the state
    // keeps the raw returnTo and the callback recomputes the target from it.
    auto target = sso_target(ctx, return_to, "ok=1");
    if (!target) return Response::html("<!doctype html><meta charset=utf-8><p>returnTo 不被允许</p>", 400);
    // The returnTo check comes first, so a bad returnTo is reported even when the company is
    // missing as well.
    if (company.empty()) return Response::html("<!doctype html><meta charset=utf-8><p>缺少企业名称</p>", 400);
    // The state records provider, company and raw returnTo on this server, with the fourth value
    // 0; the company is not looked up here.
    std::string state = ctx.app.auth().sign_on_states().issue({ctx.param("provider"), company, return_to, 0});
    auto res = Response::html(sso_page(*name, ctx.param("provider"), company, state, ""));
    // The policy limits the form to this server and the target's origin; DENY keeps the page out
    // of frames and no-store keeps a page holding a spent state from being served again from a
    // cache.
    res.headers.emplace_back("Content-Security-Policy", sso_page_policy(*target));
    res.headers.emplace_back("X-Frame-Options", "DENY");
    res.headers.emplace_back("Cache-Control", "no-store");
    return res;
  });

  // The stand-in identity provider confirms the person with the user's own password, as a real
  // provider would; it then hands a one-time ticket back to the page. Only a form this server
  // showed (its single-use state) can start that: a form posted from another site has none.
  r.add("POST", "/auth/sso/:provider/callback", Access::kPublic, [](Ctx& ctx) {
    const std::string provider = ctx.param("provider");
    const std::string* name = provider_name(provider);
    if (!name) return Response::html("<!doctype html><p>未知的登录方式</p>", 404);
    auto q = [&](const char* k) { return ctx.req.query_value(k).value_or(""); };
    auto& states = ctx.app.auth().sign_on_states();
    // take consumes the state and checks it against the provider in the path, so each state starts
    // one attempt; a reused, unknown or other-provider state gets the expired-page answer.
    auto start = states.take(q("state"), provider);
    if (!start)
      return Response::html("<!doctype html><meta charset=utf-8><p>登录页已失效，请回到应用重新发起登录</p>", 400);
    // The target is rebuilt from the returnTo stored with the state, never from this request, so
    // the posted form cannot change where the ticket goes.
    auto target = sso_target(ctx, start->return_to, "ok=1");
    if (!target) return Response::html("<!doctype html><meta charset=utf-8><p>returnTo 不被允许</p>", 400);
    const std::string& company = start->company;
    // Read through query_value like the state; an absent field is an empty string.
    std::string username = q("username");
    // Every answer but the redirect shows the form again, with a fresh state.
    auto form_again = [&](const std::string& error, int status) {
      // A new state with the same start data replaces the one take consumed, so the person can try
      // again on the same page.
      std::string state = states.issue(*start);
      auto res = Response::html(sso_page(*name, provider, company, state, error), status);
      res.headers.emplace_back("Content-Security-Policy", sso_page_policy(*target));
      res.headers.emplace_back("X-Frame-Options", "DENY");
      res.headers.emplace_back("Cache-Control", "no-store");
      return res;
    };
    // The retry seconds are not used: the page shows the refusal message and answers 429.
    auto as_page = [&](const std::string& message, int64_t) { return form_again(message, 429); };
    auto& guard = ctx.app.auth().backoff();
    // Built from the state's company and the typed username, the same key headless-login builds,
    // so failures on both routes count toward one account.
    std::string account = auth::SignInBackoff::account_key(company, username);
    if (auto gate = guard.admit(account, ctx.req.remote_addr); refused(gate))
      return refuse_sign_in(ctx, gate, company, username, as_page);
    auto who = ctx.app.auth().check_password(ctx.conn(), company, username, q("password"));
    if (!who) {
      auto after = guard.failed(account, ctx.req.remote_addr);
      if (after.locked_now) return refuse_sign_in(ctx, after, company, username, as_page);
      return form_again(who.error().message, 401);
    }
    guard.succeeded(account);
    ctx.tx();
    // Kind "sso" is the kind /auth/sso/exchange redeems.
    auto info = ctx.app.auth().issue_ticket(ctx.conn(), "sso", who.value());
    std::string email;
    {
      // A missing user row or null email leaves email empty; the address is url-encoded into the
      // redirect.
      auto st = ctx.conn().prepare("SELECT COALESCE(email, '') FROM users WHERE id = ?");
      st.bind(1, who->user_id);
      if (st.step()) email = st.get_text(0);
    }
    // Uses the same stored returnTo that already passed sso_target above, so a value is present;
    // only the query differs, now carrying the ticket and the email.
    return Response::redirect(*sso_target(ctx, start->return_to, "ok=1&ticket=" + info.ticket + "&email=" + url_encode(email)));
  });

  r.add("POST", "/auth/sso/exchange", Access::kPublic, [](Ctx& ctx) {
    const json& body = ctx.object_body();
    std::string ticket = required_text(body, "ticket");
    ctx.tx();
    // Redeemed under kind "sso", so a handoff ticket is not accepted here.
    auto who = ctx.app.auth().redeem_ticket(ctx.conn(), "sso", trim(ticket));
    if (!who) return Response::error(who.error().status, who.error().message);
    return token_reply(ctx.app.auth().issue(ctx.conn(), who.value(), product_of(body)), true);
  });

  // Ends the session named by the bearer token and/or the refresh token in the body.
  r.add("POST", "/auth/logout", Access::kPublic, [](Ctx& ctx) {
    std::vector<std::string> sessions;
    std::string authz = ctx.req.header("authorization");
    // The scheme is matched case-insensitively and needs at least one character after "bearer "; a
    // token that does not authenticate is ignored rather than refused.
    if (authz.size() > 7 && ascii_lower(authz.substr(0, 7)) == "bearer ") {
      auto who = ctx.app.auth().authenticate(ctx.conn(), trim(authz.substr(7)), "");
      if (who) sessions.push_back(who->session_id);
    }
    const json& body = ctx.body();
    if (body.is_object()) {
      std::string rt = trim(optional_text(body, "refreshToken"));
      // Both spellings are read; refreshToken wins when both are non-empty.
      if (rt.empty()) rt = trim(optional_text(body, "refresh_token"));
      if (!rt.empty())
        if (auto sid = ctx.app.auth().session_of_refresh_token(ctx.conn(), rt)) sessions.push_back(*sid);
    }
    // 401 only when neither credential named a session.
    if (sessions.empty()) return Response::error(401, "缺少有效的登录凭据");
    ctx.tx();
    // Both credentials may name the same session, in which case revoke_session runs for it twice.
    for (const auto& sid : sessions) ctx.app.auth().revoke_session(ctx.conn(), sid);
    // forget_checks runs only once the transaction has committed; ctx is captured by reference.
    ctx.after_commit([&ctx] { ctx.app.auth().forget_checks(); });
    return Response::no_content();
  });
}

}  // namespace corvex::resources
