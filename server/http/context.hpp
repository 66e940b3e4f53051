// Per-request context: who is calling, for which enterprise, and the request's single
// connection and (lazily begun) write transaction.
#pragma once
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "http/types.hpp"
#include "store/db.hpp"

namespace corvex {
class App;
}

namespace corvex::http {

struct Caller {
  std::string user_id;
  std::string enterprise_id;
  std::string session_id;
  std::vector<std::string> scopes;
};

class Ctx {
 public:
  Ctx(App& app, const Request& req) : app(app), req(req) {}
  Ctx(const Ctx&) = delete;
  Ctx& operator=(const Ctx&) = delete;

  App& app;
  const Request& req;
  std::map<std::string, std::string> params;
  Caller caller;

  const std::string& param(const std::string& name) const;
  const std::string& ent() const { return caller.enterprise_id; }
  const std::string& user() const { return caller.user_id; }

  // The JSON body; an empty body reads as {}. Malformed JSON -> 400.
  const json& body();
  // The body when it must be an object.
  const json& object_body();

  store::Connection& conn();
  // Hands the connection back to the pool until the next conn(), for long work that needs no
  // database (parsing an upload). Does nothing once the write transaction has begun.
  void release_conn();
  // Begins the request's write transaction on first use; the dispatcher commits it when the
  // handler succeeds and rolls it back on any error.
  store::WriteTx& tx();
  bool writing() const { return tx_.has_value() && tx_->active(); }
  void finish(bool success);
  // Runs once the request's transaction has committed (live events, cache invalidation).
  void after_commit(std::function<void()> fn) { after_commit_.push_back(std::move(fn)); }

  int64_t now_ms() const;
  // Scheme and host the caller used, for absolute links in replies (the shell's page lives on
  // another origin, so relative links would not reach us).
  std::string base_url() const;

 private:
  std::optional<store::Lease> lease_;
  std::optional<store::WriteTx> tx_;
  std::optional<json> body_;
  std::vector<std::function<void()>> after_commit_;
};

}  // namespace corvex::http
