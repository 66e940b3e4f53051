/*
 * Keeps routes as split path segments and, for a method and path, picks the matching route with
 * the highest-ranked literal segments, then decodes its parameters. Registration makes signed-in
 * API routes under /supply go through the permission overload, which checks that the scope is
 * known and that an action is named.
 */
#include "http/router.hpp"

#include <stdexcept>

#include "auth/permissions.hpp"
#include "common/text.hpp"

namespace corvex::http {

// Decodes each %XX whose two following characters pass is_hex; a lone "%" or "%zz" is copied
// unchanged. match decodes each segment after splitting, so "a%2Fb" in a parameter becomes "a/b"
// without adding a segment.
std::string percent_decode(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && is_hex(text.substr(i + 1, 2))) {
      out.push_back(char(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// Empty segments are dropped, so "/a//b/" gives ["a","b"] and "/" gives none.
std::vector<std::string> split_path(const std::string& path) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < path.size()) {
    while (i < path.size() && path[i] == '/') ++i;
    if (i >= path.size()) break;
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    out.push_back(path.substr(i, j - i));
    i = j;
  }
  return out;
}

namespace {
bool is_business_path(const std::string& path) { return path == "/supply" || path.rfind("/supply/", 0) == 0; }
}  // namespace

void Router::add(const std::string& method, const std::string& path, Access access, Handler handler, bool api) {
  // The /supply check looks at the path as given, before the "/api/v1" prefix is added.
  if (api && access != Access::kPublic && is_business_path(path))
    throw std::logic_error("route " + method + " " + path + " declares no permission");
  Route r;
  r.method = method;
  r.segments = split_path(api ? "/api/v1" + path : path);
  r.access = access;
  r.handler = std::move(handler);
  routes_.push_back(std::move(r));
}

void Router::add(const std::string& method, const std::string& path, Access access, Permission need, Handler handler) {
  if (!perm::is_known_scope(need.scope))
    throw std::logic_error("route " + method + " " + path + " declares an unknown scope \"" + need.scope + "\"");
  if (need.action.empty()) throw std::logic_error("route " + method + " " + path + " names no action");
  Route r;
  r.method = method;
  r.segments = split_path("/api/v1" + path);
  r.access = access;
  r.handler = std::move(handler);
  r.scope = std::move(need.scope);
  r.action = std::move(need.action);
  r.share_type = std::move(need.share_type);
  r.share_level = std::move(need.share_level);
  routes_.push_back(std::move(r));
}

// Each segment shifts the score left and adds 1 for a literal, so earlier literals weigh more: for
// "R/list", the route "R/list" scores 0b11 and "R/:verb" scores 0b10. On equal scores the route
// registered first stays. path_known is set by any route of the right shape, whatever its method.
Match Router::match(const std::string& method, const std::string& path) const {
  auto segs = split_path(path);
  Match best;
  int best_score = -1;
  for (const auto& route : routes_) {
    if (route.segments.size() != segs.size()) continue;
    int score = 0;
    bool ok = true;
    for (size_t i = 0; i < segs.size() && ok; ++i) {
      const auto& s = route.segments[i];
      if (!s.empty() && s[0] == ':') {
        score <<= 1;
      } else if (s == segs[i]) {
        score = (score << 1) | 1;
      } else {
        ok = false;
      }
    }
    if (!ok) continue;
    best.path_known = true;
    if (route.method != method || score <= best_score) continue;
    best_score = score;
    best.route = &route;
  }
  if (best.route) {
    for (size_t i = 0; i < segs.size(); ++i) {
      const auto& s = best.route->segments[i];
      if (!s.empty() && s[0] == ':') best.params[s.substr(1)] = percent_decode(segs[i]);
    }
  }
  return best;
}

}  // namespace corvex::http
