// Recognising the two kinds of link the shell itself acts on: single-sign-on results and launcher
// hand-off tickets. Pure functions; the queues and events live in pending.hpp.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvex::deeplink {

inline constexpr std::string_view kScheme = "corvex-supply";

// The parts of an absolute URL that link recognition looks at. `query` and `host` are kept exactly
// as written (not decoded); the scheme is lower-cased.
struct UrlParts {
  std::string scheme;
  std::optional<std::string> host;
  std::string path;
  std::optional<std::string> query;
};

// Nothing when the text is not an absolute URL.
std::optional<UrlParts> parse_url(std::string_view text);

// Decodes %XX escapes; a malformed escape stays as written.
std::string percent_decode(std::string_view text);

// application/x-www-form-urlencoded: "+" is a space, percent escapes are decoded.
std::vector<std::pair<std::string, std::string>> parse_form(std::string_view query);

// Exactly 40 ASCII hexadecimal digits, either case.
bool is_ticket(std::string_view text);

// "corvex-supply://sso/result?<query>" → the query as written (possibly empty).
std::optional<std::string> parse_sso_result_query(std::string_view text);

// A URL with a `ticket` query parameter, "--handoff=<ticket>", or a bare ticket → the ticket.
std::optional<std::string> parse_handoff_ticket(std::string_view text);

// Whether the text is a link of our own scheme (what the launch-link query reports).
bool is_own_scheme_link(std::string_view text);

}  // namespace corvex::deeplink
