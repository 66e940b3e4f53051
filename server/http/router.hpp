// Path routing with ":name" segments; a literal segment always beats a parameter, so
// "POST R/list" wins over "POST R/:verb" whatever the registration order.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "http/types.hpp"

namespace corvex::http {

class Ctx;
using Handler = std::function<Response(Ctx&)>;

enum class Access {
  kPublic,  // sign-in, refresh, hand-off, SSO pages, public files
  kUser,    // bearer token + enterprise of the user
  kStream,  // as kUser, but the token may also come in the `access_token` query (event sources)
};

// What a business route needs: the scope the dispatcher checks before the handler runs, and the
// action a refusal names. Every signed-in route under /supply must declare one.
struct Permission {
  std::string scope;
  std::string action;
  // A record shared with the caller (see /shares) stands in for `scope` on this route: the
  // record is the path's ":id", of `share_type`, and the grant must reach `share_level`
  // ("read" < "write" < "admin").
  std::string share_type = {};
  std::string share_level = {};
};

struct Route {
  std::string method;
  std::vector<std::string> segments;
  Access access = Access::kUser;
  Handler handler;
  std::string scope;   // empty: not a business route
  std::string action;
  std::string share_type;  // see Permission
  std::string share_level;
};

struct Match {
  const Route* route = nullptr;
  std::map<std::string, std::string> params;
  bool path_known = false;  // some route has this path (for 405 vs 404)
};

class Router {
 public:
  // Paths are given without the "/api/v1" prefix for API routes; `api` false mounts at the root.
  void add(const std::string& method, const std::string& path, Access access, Handler handler, bool api = true);
  // A business route; throws std::logic_error for an unknown scope, and `add` without a
  // permission throws for a signed-in route under /supply, so none can go undeclared.
  void add(const std::string& method, const std::string& path, Access access, Permission need, Handler handler);
  Match match(const std::string& method, const std::string& path) const;
  const std::vector<Route>& routes() const { return routes_; }

 private:
  std::vector<Route> routes_;
};

std::vector<std::string> split_path(const std::string& path);
std::string percent_decode(const std::string& text);

}  // namespace corvex::http
