/*
 * Checks and tests the logistics provider's endpoint address. `parse` splits a URL into three
 * parts: the origin the HTTP client connects to, the lower-case host that patterns are matched
 * against, and the request path. On refusal it writes a user-facing reason instead.
 * `endpoint_refusal` adds the host-pattern check against `logistics_hosts()` or any other list.
 * `probe_endpoint` sends a single GET to the parsed origin and path. Both refuse whatever `parse`
 * refuses, with the same reason text.
 */
#include "outside/logistics.hpp"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "common/text.hpp"
#include "outside/thirdparty.hpp"

namespace corvex::outside {

namespace {

struct Parsed {
  std::string scheme_host_port, host, path;
};

// Accepts only http and https, with the scheme matched case-insensitively. After lowering, the
// host may hold only letters, digits, hyphens and dots. So a bracketed IPv6 host is refused, while
// a dotted IPv4 address passes this check.
std::optional<Parsed> parse(std::string_view url, std::string& why) {
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7f || c == '\\') {
      why = "接入地址不能含空白、控制字符或反斜杠";
      return std::nullopt;
    }
  std::string lower = ascii_lower(url);
  size_t skip = 0;
  if (lower.starts_with("https://")) skip = 8;
  else if (lower.starts_with("http://")) skip = 7;
  else {
    why = "接入地址须为 http 或 https 地址";
    return std::nullopt;
  }
  std::string_view rest = url.substr(skip);
  size_t end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, end);
  if (authority.find('@') != std::string_view::npos) {
    why = "接入地址不能含用户信息";
    return std::nullopt;
  }
  std::string_view host = authority;
  // The last colon starts the port, which must be 1 to 5 digits. "h.com:8080" gives host "h.com";
  // "h.com:" is refused.
  if (size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
    std::string_view port = authority.substr(colon + 1);
    if (port.empty() || port.size() > 5 || !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      why = "接入地址的端口无效";
      return std::nullopt;
    }
    host = authority.substr(0, colon);
  }
  Parsed p;
  p.host = ascii_lower(host);
  bool host_chars = !p.host.empty() && std::all_of(p.host.begin(), p.host.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
  });
  if (!host_chars) {
    why = "接入地址的主机名无效";
    return std::nullopt;
  }
  // The origin has its scheme lowered and keeps the authority, port included, as written. The path
  // keeps any query, loses the fragment and defaults to "/".
  p.scheme_host_port = lower.substr(0, skip) + std::string(authority);
  p.path = end == std::string_view::npos ? "/" : std::string(rest.substr(end));
  if (p.path.empty() || p.path[0] != '/') p.path = "/" + p.path;
  if (size_t hash = p.path.find('#'); hash != std::string::npos) p.path.resize(hash);
  return p;
}

}  // namespace

std::vector<std::string> logistics_hosts() {
  std::vector<std::string> out = {"zhihui.example.com", "*.zhihui.example.com"};
  // Entries are split on commas, trimmed and lowered, and empty ones are dropped. For example, "
  // Gw.Local , " adds just "gw.local".
  if (const char* extra = std::getenv("CORVEX_LOGISTICS_HOSTS"))
    for (const auto& h : split(extra, ',')) {
      std::string t = ascii_lower(trim(h));
      if (!t.empty()) out.push_back(t);
    }
  return out;
}

std::string endpoint_refusal(std::string_view url, const std::vector<std::string>& patterns) {
  std::string why;
  auto p = parse(url, why);
  if (!p) return why;
  bool allowed = std::any_of(patterns.begin(), patterns.end(), [&](const std::string& pat) { return host_matches(p->host, pat); });
  // The refusal lists every allowed pattern, joined by ", ", so the user sees what an endpoint may
  // name.
  if (!allowed) return "接入地址的主机 " + p->host + " 不在允许的服务商主机之内: " + [&] {
    std::string s;
    for (const auto& pat : patterns) s += (s.empty() ? "" : ", ") + pat;
    return s;
  }();
  return "";
}

ProbeResult probe_endpoint(const std::string& url) {
  std::string why;
  auto p = parse(url, why);
  if (!p) return {false, why};
  httplib::Client client(p->scheme_host_port);
  client.set_connection_timeout(3, 0);
  client.set_read_timeout(5, 0);
  client.set_write_timeout(5, 0);
  // No redirects are followed, so the request only ever reaches the host that passed `parse`.
  client.set_follow_location(false);
  auto res = client.Get(p->path.c_str());
  if (!res) return {false, "连接失败: " + httplib::to_string(res.error())};
  // Any reply below 500 counts as the service answering, including redirects and 4xx.
  if (res->status >= 500) return {false, "服务商返回 HTTP " + std::to_string(res->status)};
  return {true, "连接正常 (HTTP " + std::to_string(res->status) + ")"};
}

}  // namespace corvex::outside
