// The logistics service provider behind the transport screens ("zhihui"): which hosts a stored
// endpoint may name, and the connection test, a time-limited HTTP(S) request to that endpoint.
// Nothing else ever contacts the provider.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace corvex::outside {

// The provider's own API address, offered as the default endpoint of a new connection.
inline constexpr const char* kZhihuiDefaultEndpoint = "https://api.zhihui.example.com/open";

// Host patterns an endpoint may name (an exact host, or "*." + a domain): the provider's own, and
// those listed, comma-separated, in CORVEX_LOGISTICS_HOSTS (a gateway of the operator's, a local
// stand-in during development).
std::vector<std::string> logistics_hosts();

// Empty when `url` is an http or https address without user info whose host matches one of
// `patterns`; otherwise why it may not be called.
std::string endpoint_refusal(std::string_view url, const std::vector<std::string>& patterns);

struct ProbeResult {
  bool ok = false;
  std::string message;
};

// Sends GET to the endpoint (connection 3 s, each read and write 5 s, no redirects followed, no
// credentials sent). The service answers when any HTTP reply below 500 comes back.
ProbeResult probe_endpoint(const std::string& url);

}  // namespace corvex::outside
