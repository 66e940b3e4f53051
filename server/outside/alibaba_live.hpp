// The 1688 open platform itself: the consent page address, the token exchange and refresh, and
// signed API calls (the platform's "param2" protocol: POST to
// https://gw.open.1688.com/openapi/param2/1/<namespace>/<name>/<appKey> with the parameters, the
// access token, `_aop_timestamp` and `_aop_signature` = upper-case hex HMAC-SHA1, keyed with the app
// secret, of "param2/1/<namespace>/<name>/<appKey>" followed by every parameter's name and value
// joined, the pairs sorted). Only used when the server runs with outside calls enabled and the
// enterprise's app settings hold key, secret and redirect address.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "outside/alibaba.hpp"

namespace corvex::outside {

struct AlibabaApp {
  std::string app_key, app_secret, redirect_uri;
};

using FormParams = std::vector<std::pair<std::string, std::string>>;

// One POST of a form to the platform: the reply's status and body, or nullopt when nothing came
// back. Tests pass fixed replies; the server passes alibaba_https().
using AlibabaHttp = std::function<std::optional<std::pair<int, std::string>>(const std::string& url, const std::string& form)>;

inline constexpr const char* kAlibabaGateway = "https://gw.open.1688.com/openapi/";
inline constexpr const char* kAlibabaConsent = "https://auth.1688.com/oauth/authorize";

std::string alibaba_signature(const std::string& url_path, const FormParams& params, const std::string& secret);
std::string alibaba_consent_url(const AlibabaApp& app, const std::string& state);
// "yyyyMMddHHmmssSSS+0800", the platform's time format, and back.
std::string alibaba_time(int64_t ms);
std::optional<int64_t> parse_alibaba_time(const std::string& text);

// A time-limited HTTPS client for the platform's gateway only.
AlibabaHttp alibaba_https();

std::unique_ptr<AlibabaProvider> make_live_alibaba(AlibabaApp app, AlibabaHttp http);

}  // namespace corvex::outside
