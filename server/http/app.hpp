// The application: configuration, storage, services and the dispatcher that turns a Request
// into a Response (authentication, enterprise check, transaction, errors, CORS).
#pragma once
#include <functional>
#include <deque>
#include <mutex>
#include <optional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/clock.hpp"
#include "http/context.hpp"
#include "http/router.hpp"
#include "http/types.hpp"
#include "store/db.hpp"

namespace corvex {

namespace engine {
class Engine;
}
namespace auth {
class AuthService;
}
namespace sse {
class Hub;
}
namespace downloads {
class Worker;
}
namespace outside {
class AlibabaProvider;
class FbaProvider;
class WarehouseSystems;
}
namespace perm {
class AccessCache;
}

// The one place that lists which other origins may call us with credentials: the desktop
// shell's custom-scheme page and the page's development server.
inline const std::vector<std::string> kDefaultCorsOrigins = {
    "corvex://app", "http://localhost:5108", "http://127.0.0.1:5108"};

struct Config {
  std::string db_path = ":memory:";
  std::string static_dir;
  bool log_requests = false;
  Clock clock = system_now_ms;
  int64_t access_ttl_sec = 1800;
  int64_t refresh_ttl_sec = 30LL * 24 * 3600;
  int64_t ticket_ttl_sec = 60;
  std::string token_secret;  // empty: the key file beside the database (auth/signing_key.hpp)
  std::vector<std::string> cors_origins = kDefaultCorsOrigins;
  size_t max_json_body = 2 * 1024 * 1024;
  size_t max_upload_body = 16 * 1024 * 1024;
  int pool_size = 8;
  // The front door's limits (docs/server-limits.md).
  int max_json_depth = 64;
  size_t streams_per_session = 4;
  size_t max_streams = 2000;
  int header_timeout_ms = 10000;           // a whole request head, from its first byte
  size_t min_body_rate = 16 * 1024;        // bytes per second a body must keep up after that
  int keep_alive_timeout_ms = 60000;       // an idle connection between requests
  int max_connections_per_address = 256;
  int max_connections = 10000;
  int http_workers = 16;
  int password_iterations = 210000;
  bool start_workers = true;
  // Calls to outside platforms that are not sandboxes (1688's open platform); off unless started
  // with --outside-calls.
  bool outside_calls = false;
  // Extra declarations installed with the built-in resources (tests declare their own).
  std::function<void(App&)> extra_resources;
};

class App {
 public:
  explicit App(Config config);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  http::Response handle(const http::Request& req);
  void stop();  // wakes event streams and stops the background worker
  // Deletes spent tickets and refresh tokens past their expiry (at start-up and on a timer).
  void prune_expired();
  // Work the server repeats on its own (outside synchronisations, say). A job first runs once
  // `interval_ms` has passed after it was added, then every `interval_ms` by the server's clock; the
  // housekeeping thread calls run_due() every second. A failing job is logged and tried again at its
  // next turn.
  void every(std::string name, int64_t interval_ms, std::function<void(App&)> job);
  void run_due();

  const Config& config() const { return config_; }
  int64_t now_ms() const { return config_.clock(); }
  store::Database& db() { return *db_; }
  http::Router& router() { return router_; }
  engine::Engine& engine() { return *engine_; }
  auth::AuthService& auth() { return *auth_; }
  sse::Hub& hub() { return *hub_; }
  downloads::Worker& downloads() { return *downloads_; }
  perm::AccessCache& access() { return *access_; }
  // The marketplace behind the FBA inventory (the sandbox unless a live provider is set).
  outside::FbaProvider& fba() { return *fba_; }
  // The 1688 wholesale platform (the sandbox unless a live provider is set).
  outside::AlibabaProvider& alibaba() { return *alibaba_; }
  // The outside warehouse systems (each a sandbox unless a live adapter is set).
  outside::WarehouseSystems& thirdparty() { return *thirdparty_; }
  const std::string& signing_key() const { return signing_key_; }
  // Secrets of outside systems are stored sealed under a key derived from the signing key (never
  // in the database); a secret sealed under another key opens as nothing.
  std::string seal_secret(std::string_view plain) const;
  std::optional<std::string> open_secret(std::string_view sealed) const;
  // True when the database held no enterprise when the process started.
  bool was_empty() const { return was_empty_; }
  // Several processes on one PostgreSQL database: this process's name in the events it announces,
  // and where events announced by the others are handed (notifications set it).
  const std::string& instance_id() const { return instance_id_; }
  void on_remote_event(std::function<void(const std::string& payload)> relay) { relay_ = std::move(relay); }
  static constexpr const char* kEventChannel = "corvex_events";
  // CORS headers for an allowed origin; the front door also adds them to replies it makes itself.
  void add_cors(const http::Request& req, http::Response& res) const;

 private:
  http::Response dispatch(const http::Request& req);

  Config config_;
  std::unique_ptr<store::Database> db_;
  http::Router router_;
  std::unique_ptr<engine::Engine> engine_;
  std::unique_ptr<auth::AuthService> auth_;
  std::unique_ptr<sse::Hub> hub_;
  std::unique_ptr<downloads::Worker> downloads_;
  std::unique_ptr<perm::AccessCache> access_;
  std::unique_ptr<outside::FbaProvider> fba_;
  std::unique_ptr<outside::AlibabaProvider> alibaba_;
  std::unique_ptr<outside::WarehouseSystems> thirdparty_;
  std::string signing_key_;
  bool was_empty_ = false;
  std::string instance_id_;
  std::function<void(const std::string&)> relay_;
  std::unique_ptr<store::Listener> listener_;
  struct Job {
    std::string name;
    int64_t interval_ms;
    int64_t next_at;
    std::function<void(App&)> fn;
  };
  std::mutex jobs_mu_;
  std::deque<Job> jobs_;  // a deque: run_due keeps pointers while every() may add
};

}  // namespace corvex
