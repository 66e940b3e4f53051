/*
 * Runs the server's HTTP side: request and response helpers, the per-request Ctx, and App. App
 * builds the database, sign-in service, caches, engine and workers, then routes requests.
 * App::handle answers preflight requests itself and passes the rest to dispatch. dispatch either
 * serves the built page from the static directory, or authenticates the caller, loads their scopes
 * from the database and calls the route handler with a Ctx. The Ctx borrows one pooled connection
 * on first use and opens a write transaction only when asked; finish commits or rolls back by
 * outcome, then runs after-commit callbacks.
 */
#include "http/app.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "auth/crypto.hpp"
#include "store/copy.hpp"
#include "auth/permissions.hpp"
#include "auth/service.hpp"
#include "auth/signing_key.hpp"
#include "store/ledger_store.hpp"
#include "common/text.hpp"
#include "http/sse.hpp"
#include "http/wire.hpp"
#include "resources/downloads.hpp"
#include "resources/engine.hpp"
#include "resources/register.hpp"
#include "store/oauth_states.hpp"
#include "store/schema.hpp"
#include "outside/alibaba.hpp"
#include "outside/fba.hpp"
#include "outside/thirdparty.hpp"

namespace corvex {

using http::Ctx;
using http::fail;
using http::json;
using http::Request;
using http::Response;

// ---- Request / Response ----------------------------------------------------------------------

namespace http {

// Header names must be passed in lower case; a missing header and an empty one both give "".
std::string Request::header(const std::string& lower_name) const {
  auto it = headers.find(lower_name);
  return it == headers.end() ? std::string() : it->second;
}

std::optional<std::string> Request::query_value(const std::string& key) const {
  auto it = query.find(key);
  if (it == query.end()) return std::nullopt;
  return it->second;
}

const UploadedFile* Request::file(const std::string& name) const {
  for (const auto& f : files)
    if (f.name == name) return &f;
  return nullptr;
}

Response Response::json_body(const json& value, int status) {
  Response r;
  r.status = status;
  r.body = value.dump();
  return r;
}
Response Response::raw_json(std::string body, int status) {
  Response r;
  r.status = status;
  r.body = std::move(body);
  return r;
}
// The content type is cleared because a 204 has no body to describe.
Response Response::no_content() {
  Response r;
  r.status = 204;
  r.content_type.clear();
  return r;
}
// The JSON carries both the message and the status, so clients can read the status from the body
// too.
Response Response::error(int status, const std::string& message) {
  return json_body(json{{"message", message}, {"status", status}}, status);
}
Response Response::redirect(const std::string& location) {
  Response r;
  r.status = 302;
  r.content_type = "text/plain; charset=utf-8";
  r.headers.emplace_back("Location", location);
  return r;
}
Response Response::html(std::string body, int status) {
  Response r;
  r.status = status;
  r.body = std::move(body);
  r.content_type = "text/html; charset=utf-8";
  return r;
}

// ---- Ctx ---------------------------------------------------------------------------------------

const std::string& Ctx::param(const std::string& name) const {
  // An unknown name gets a reference to a static empty string, so the result never dangles.
  static const std::string kEmpty;
  auto it = params.find(name);
  return it == params.end() ? kEmpty : it->second;
}

// Parsed once and cached in body_, so later calls return the same value. The size limit is checked
// before trimming or parsing, and whitespace-only text counts as an empty object.
const json& Ctx::body() {
  if (!body_) {
    if (req.body.size() > app.config().max_json_body) fail(413, "请求体过大");
    if (trim(req.body).empty()) {
      body_ = json::object();
    } else if (http::wire::json_too_deep(req.body, app.config().max_json_depth)) {
      // The parser recurses per level: refuse before it can exhaust the stack.
      fail(400, "请求体的 JSON 嵌套过深（最多 " + std::to_string(app.config().max_json_depth) + " 层）");
    } else {
      // With exceptions turned off, nlohmann::json marks bad input as discarded instead of
      // throwing.
      auto parsed = json::parse(req.body, nullptr, false);
      if (parsed.is_discarded()) fail(400, "请求体不是有效的 JSON");
      body_ = std::move(parsed);
    }
  }
  return *body_;
}

const json& Ctx::object_body() {
  const json& b = body();
  if (!b.is_object()) fail(400, "请求体应为 JSON 对象");
  return b;
}

void Ctx::release_conn() {
  // The lease is kept while a write transaction exists, because that transaction runs on this
  // connection.
  if (!tx_) lease_.reset();
}

store::Connection& Ctx::conn() {
  // Each request borrows at most one pooled connection, taken on first use.
  if (!lease_) lease_.emplace(app.db().acquire());
  return **lease_;
}

store::WriteTx& Ctx::tx() {
  // The transaction opens on the request's own connection, so later reads through conn() run
  // inside it.
  if (!tx_) tx_.emplace(app.db(), conn());
  return *tx_;
}

void Ctx::finish(bool success) {
  // On failure the after-commit callbacks are dropped, so they run only after a commit, or when no
  // transaction was opened.
  if (tx_ && tx_->active()) {
    if (success) {
      tx_->commit();
    } else {
      tx_->rollback();
      after_commit_.clear();
    }
  }
  if (success) {
    // The list is moved out before the callbacks run, so a callback that queues another adds it
    // for a later finish, not to this loop.
    auto callbacks = std::move(after_commit_);
    after_commit_.clear();
    for (auto& fn : callbacks) fn();
  }
}

int64_t Ctx::now_ms() const { return app.now_ms(); }

std::string Ctx::base_url() const {
  std::string host = req.header("host");
  bool plain = !host.empty();
  for (char c : host)
    if (!(isalnum(static_cast<unsigned char>(c)) || c == '.' || c == ':' || c == '-' || c == '[' || c == ']'))
      plain = false;
  if (!plain) host = "127.0.0.1";
  return "http://" + host;
}

}  // namespace http

// ---- App -----------------------------------------------------------------------------------------

namespace {

std::string mime_of(const std::filesystem::path& p) {
  static const std::map<std::string, std::string> kTypes = {
      {".html", "text/html; charset=utf-8"}, {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"}, {".css", "text/css; charset=utf-8"},
      {".json", "application/json; charset=utf-8"}, {".svg", "image/svg+xml"}, {".png", "image/png"},
      {".jpg", "image/jpeg"}, {".jpeg", "image/jpeg"}, {".gif", "image/gif"}, {".webp", "image/webp"},
      {".ico", "image/x-icon"}, {".woff", "font/woff"}, {".woff2", "font/woff2"}, {".txt", "text/plain; charset=utf-8"},
      {".map", "application/json; charset=utf-8"}, {".wasm", "application/wasm"}};
  // The extension is lower-cased, so app.JS and app.js match alike; unknown extensions are served
  // as application/octet-stream.
  auto it = kTypes.find(ascii_lower(p.extension().string()));
  return it == kTypes.end() ? "application/octet-stream" : it->second;
}

bool read_file(const std::filesystem::path& p, std::string& out) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  out = ss.str();
  return true;
}

}  // namespace

App::App(Config config) : config_(std::move(config)), instance_id_(crypto::new_id()) {
  // Order matters: the database comes first, and the signing key is read from it before the
  // sign-in service is built with that key. Resources are registered before the engine installs
  // and mounts.
  db_ = std::make_unique<store::Database>(config_.db_path, config_.pool_size);
  {
    auto conn = db_->acquire();
    store::SetupLock setup(*conn);
    store::migrate_core(*conn);
    {
      auto st = conn->prepare("SELECT value FROM settings WHERE key = ?");
      st.bind(1, store::kCopyIncomplete);
      // A copy-incomplete marker in settings stops start-up with an error, so a half-copied
      // database is never served.
      if (st.step())
        throw std::runtime_error("the database " + db_->display_name() + " is an unfinished copy of " + st.get_text(0) +
                                 " (copy-store did not end): copy again into an empty database");
    }
    auto st = conn->prepare("SELECT COUNT(*) FROM enterprises");
    // was_empty_ is read before anything in this constructor could add an enterprise.
    was_empty_ = st.step() && st.get_int(0) == 0;
    st.reset();
    signing_key_ = auth::load_signing_key(*conn, config_.db_path, config_.token_secret, config_.clock());
  }
  auth_ = std::make_unique<auth::AuthService>(config_.clock, signing_key_, config_.access_ttl_sec,
                                              config_.refresh_ttl_sec, config_.ticket_ttl_sec,
                                              config_.password_iterations);
  // Expired tickets and tokens are cleared once at start, before any request is served.
  prune_expired();
  hub_ = std::make_unique<sse::Hub>(sse::Caps{config_.streams_per_session, config_.max_streams});
  // Revoking a session also closes that session's open event streams through the hub.
  auth_->on_session_revoked([hub = hub_.get()](const std::string& session_id) { hub->close_session(session_id); });
  // On a database other processes write to, nothing remembered may outlive a change made there:
  // bearer checks read the session each time and the access stamp is read on every request.
  if (db_->postgres()) auth_->remember_checks(false);
  // On Postgres the access cache has a zero lifetime, so scopes are read again each time; other
  // databases use the cache's default lifetime.
  access_ = db_->postgres() ? std::make_unique<perm::AccessCache>(std::chrono::milliseconds(0))
                            : std::make_unique<perm::AccessCache>();
  engine_ = std::make_unique<engine::Engine>();
  downloads_ = std::make_unique<downloads::Worker>(*this);
  fba_ = outside::make_sandbox_fba();
  alibaba_ = outside::make_sandbox_alibaba();
  thirdparty_ = outside::make_sandbox_warehouse_systems();
  resources::register_all(*this);
  if (config_.extra_resources) config_.extra_resources(*this);
  {
    auto conn = db_->acquire();
    store::SetupLock setup(*conn);
    // Installing the engine and linking products share one transaction under the setup lock and
    // are committed together.
    store::WriteTx tx(*conn);
    engine_->install(*conn);
    store::ledger::link_products(*conn);
    tx.commit();
  }
  engine_->mount(router_);
  if (db_->postgres()) {
    // Notifications on the event channel go to relay_ if one is set; a payload that arrives while
    // it is unset is dropped.
    listener_ = std::make_unique<store::Listener>(config_.db_path, kEventChannel, [this](const std::string& payload) {
      if (relay_) relay_(payload);
    });
  }
  // Background workers start last, and only when the configuration asks, after everything they use
  // exists.
  if (config_.start_workers) downloads_->start();
}

App::~App() { stop(); }

// The listener goes first, so no more notifications are relayed while streams and workers shut
// down. The destructor calls stop as well.
void App::stop() {
  listener_.reset();
  if (hub_) hub_->close_all();
  if (downloads_) downloads_->stop();
}

// The sealing key comes from the signing key and a fixed label. open_secret must use the same
// label, and another signing key cannot open values sealed with this one.
std::string App::seal_secret(std::string_view plain) const {
  return crypto::seal(crypto::hmac_sha256(signing_key_, "corvex: sealed outside-system secrets v1"), plain);
}

std::optional<std::string> App::open_secret(std::string_view sealed) const {
  return crypto::unseal(crypto::hmac_sha256(signing_key_, "corvex: sealed outside-system secrets v1"), sealed);
}

void App::every(std::string name, int64_t interval_ms, std::function<void(App&)> job) {
  std::lock_guard lock(jobs_mu_);
  // The repeat interval is at least 1 ms, but the first run is due after the interval as given: an
  // interval of 0 is due at once, then every millisecond.
  jobs_.push_back({std::move(name), std::max<int64_t>(interval_ms, 1), now_ms() + interval_ms, std::move(job)});
}

void App::run_due() {
  // Jobs run one after another on the caller's thread; the list is only read here after start-up.
  std::vector<Job*> due;
  {
    std::lock_guard lock(jobs_mu_);
    int64_t now = now_ms();
    for (auto& j : jobs_)
      if (j.next_at <= now) {
        // The next run is counted from this check, not from the missed due time, so a late check
        // runs a job once rather than catching up.
        j.next_at = now + j.interval_ms;
        due.push_back(&j);
      }
  }
  for (Job* j : due) {
    try {
      // A failing job is logged, and the remaining due jobs still run.
      j->fn(*this);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "[server] %s: %s\n", j->name.c_str(), e.what());
    }
  }
}

void App::prune_expired() {
  // A used refresh token is kept until it expires, since presenting it again is how a replay is
  // recognised; tickets are kept a day past expiry for the same reason.
  auto conn = db_->acquire();
  // All three deletions share one transaction.
  int64_t now = config_.clock();
  store::WriteTx tx(*db_, *conn);
  conn->prepare("DELETE FROM tickets WHERE expires_at < ?").bind(1, now - 86400000).run();
  conn->prepare("DELETE FROM refresh_tokens WHERE expires_at < ?").bind(1, now).run();
  store::oauth::prune(*conn, now);
  tx.commit();
}

void App::add_cors(const Request& req, Response& res) const {
  // The Origin header must match a configured entry exactly, with no normalisation; an unlisted
  // origin gets no CORS headers at all.
  std::string origin = req.header("origin");
  if (origin.empty()) return;
  if (std::find(config_.cors_origins.begin(), config_.cors_origins.end(), origin) == config_.cors_origins.end()) return;
  res.headers.emplace_back("Access-Control-Allow-Origin", origin);
  res.headers.emplace_back("Access-Control-Allow-Credentials", "true");
  res.headers.emplace_back("Vary", "Origin");
  res.headers.emplace_back("Access-Control-Expose-Headers", "Content-Disposition");
  // Preflight responses also list the allowed methods and headers, which the browser may cache for
  // 600 seconds.
  if (req.method == "OPTIONS") {
    res.headers.emplace_back("Access-Control-Allow-Methods", "GET, POST, PUT, PATCH, DELETE, OPTIONS");
    res.headers.emplace_back("Access-Control-Allow-Headers", "Authorization, Content-Type, X-Enterprise-Id");
    res.headers.emplace_back("Access-Control-Max-Age", "600");
  }
}

Response App::handle(const Request& req) {
  Response res;
  // Preflight requests never reach the router: any path answers 204, with CORS headers only for
  // listed origins.
  if (req.method == "OPTIONS") {
    res = Response::no_content();
  } else {
    res = dispatch(req);
  }
  add_cors(req, res);
  res.headers.emplace_back("X-Content-Type-Options", "nosniff");
  return res;
}

Response App::dispatch(const Request& req) {
  // Paths under /api never fall back to static files, so an unknown API call gets a JSON 404 or
  // 405 instead of the page.
  bool api = req.path == "/api" || req.path.rfind("/api/", 0) == 0;
  auto m = router_.match(req.method, req.path);
  if (!m.route) {
    if (!api && (req.method == "GET" || req.method == "HEAD") && !config_.static_dir.empty()) {
      namespace fs = std::filesystem;
      fs::path root(config_.static_dir);
      fs::path target = root;
      bool safe = true;
      // Each segment is percent-decoded before it is checked, so %2e%2e counts as "..". An unsafe
      // path is never read, but outside /assets/ it still falls back to index.html.
      for (const auto& seg : http::split_path(req.path)) {
        std::string s = http::percent_decode(seg);
        if (s == ".." || s == "." || s.find('/') != std::string::npos || s.find('\\') != std::string::npos ||
            s.find('\0') != std::string::npos)
          safe = false;
        target /= s;
      }
      std::error_code ec;
      Response r;
      // Files under /assets/ carry a hash of their content in the name, so a browser may keep them for
      // good; everything else (index.html, the translation files) keeps its name across releases and
      // is checked again on every load.
      const bool hashed = req.path.rfind("/assets/", 0) == 0;
      if (safe && fs::is_regular_file(target, ec) && read_file(target, r.body)) {
        r.content_type = mime_of(target);
        r.headers.emplace_back("Cache-Control", hashed ? "public, max-age=31536000, immutable" : "no-cache");
        return r;
      }
      // A missing piece of the page is a 404, not the page itself: the page then shows its load
      // error with a retry instead of failing on HTML where it expected a script.
      if (hashed) {
        Response missing = Response::error(404, "文件不存在: " + req.path);
        missing.headers.emplace_back("Cache-Control", "no-store");
        return missing;
      }
      // Any other unknown page path gets index.html, so the page can handle its own routes.
      if (read_file(root / "index.html", r.body)) {
        r.content_type = "text/html; charset=utf-8";
        r.headers.emplace_back("Cache-Control", "no-cache");
        return r;
      }
    }
    // A 405 means the path exists for some other method.
    if (m.path_known) return Response::error(405, "不支持的请求方法");
    return Response::error(404, "接口不存在: " + req.path);
  }

  Ctx ctx(*this, req);
  ctx.params = m.params;
  try {
    if (m.route->access != http::Access::kPublic) {
      std::string token;
      std::string authz = req.header("authorization");
      // The scheme word is matched without regard to case and must be followed by a token:
      // "Bearer" alone gives an empty token and a 401.
      if (authz.size() > 7 && ascii_lower(authz.substr(0, 7)) == "bearer ") token = trim(authz.substr(7));
      // Stream routes may also take the token from the access_token query value.
      if (token.empty() && m.route->access == http::Access::kStream) token = req.query_value("access_token").value_or("");
      if (token.empty()) return Response::error(401, "缺少访问令牌");
      // Accounts and roles may have changed in another process (the `users` subcommands).
      if (access_->stamp_moved(ctx.conn())) auth_->forget_checks();
      // The enterprise comes from the X-Enterprise-Id header, trimmed.
      auto who = auth_->authenticate(ctx.conn(), token, trim(req.header("x-enterprise-id")));
      if (!who) return Response::error(who.error().status, who.error().message);
      ctx.caller = who.value();
      // The database, not the token, says what the caller may do in this enterprise.
      ctx.caller.scopes = access_->scopes(ctx.conn(), ctx.caller.user_id, ctx.caller.enterprise_id);
      http::check_route(ctx, *m.route);
    }
    Response res = m.route->handler(ctx);
    // A handler that returns a 4xx or 5xx response has its writes rolled back even though it did
    // not throw.
    ctx.finish(res.status < 400);
    return res;
  } catch (const http::HttpError& e) {
    ctx.finish(false);
    return Response::error(e.status(), e.what());
  } catch (const store::DbError& e) {
    ctx.finish(false);
    // A constraint violation becomes a 409 conflict; other database errors are logged and answered
    // with a generic 500.
    if (e.is_constraint()) return Response::error(409, "数据冲突，请刷新后重试");
    std::cerr << "[server] database error on " << req.method << " " << req.path << ": " << e.what() << "\n";
    return Response::error(500, "服务器内部错误");
  } catch (const std::exception& e) {
    // finish is guarded here so that a second failure during rollback cannot replace the error
    // already being reported.
    try {
      ctx.finish(false);
    } catch (...) {
    }
    std::cerr << "[server] error on " << req.method << " " << req.path << ": " << e.what() << "\n";
    return Response::error(500, "服务器内部错误");
  }
}

}  // namespace corvex
