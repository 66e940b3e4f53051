/*
 * Parses and classifies the text of incoming links. parse_url trims the input the way a URL parser
 * does and splits it into scheme, host, path and query, refusing malformed schemes, ports and
 * hosts. parse_form turns a query into decoded name/value pairs, and percent_decode undoes %XX
 * escapes. parse_sso_result_query and parse_handoff_ticket build on these to pick out the two
 * kinds of link the shell acts on, while is_own_scheme_link checks only the scheme. No function
 * keeps state between calls.
 */
#include "corvex/deeplink/links.hpp"

#include <algorithm>

namespace corvex::deeplink {
namespace {

constexpr std::string_view kHandoffPrefix = "--handoff=";
// A ticket is exactly this many hex digits, in either case; both is_ticket and the handoff
// argument check depend on it.
constexpr std::size_t kTicketLength = 40;

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Returns the digit's value from 0 to 15, or -1 for any non-hex character, so callers test for >=
// 0.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// An empty host is refused below for these schemes, except for file.
bool is_special_scheme(std::string_view s) {
  return s == "http" || s == "https" || s == "ws" || s == "wss" || s == "ftp" || s == "file";
}

// Characters a URL parser refuses inside a host (besides ':' and '@', which delimit it).
bool is_forbidden_host_char(char c) {
  return static_cast<unsigned char>(c) <= 0x20 || c == '#' || c == '/' || c == '<' || c == '>' ||
         c == '?' || c == '\\' || c == '^' || c == '|' || c == 0x7f;
}

// As a URL parser does first: strip leading and trailing C0 controls and spaces, drop tabs and
// line breaks anywhere.
std::string clean_input(std::string_view text) {
  // Every byte up to 0x20 counts, so NUL and other control bytes at either end are dropped along
  // with spaces.
  auto is_c0_or_space = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  std::size_t b = 0, e = text.size();
  while (b < e && is_c0_or_space(text[b])) ++b;
  while (e > b && is_c0_or_space(text[e - 1])) --e;
  std::string out;
  out.reserve(e - b);
  for (std::size_t i = b; i < e; ++i) {
    if (text[i] != '\t' && text[i] != '\n' && text[i] != '\r') out.push_back(text[i]);
  }
  return out;
}

}  // namespace

std::string percent_decode(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    // An escape needs two hex digits after the percent sign, so "a%2Fb" becomes "a/b", while "%zz"
    // or a trailing "%4" is copied through unchanged.
    if (in[i] == '%' && i + 2 < in.size() && hex_value(in[i + 1]) >= 0 && hex_value(in[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_value(in[i + 1]) * 16 + hex_value(in[i + 2])));
      i += 2;
    } else {
      out.push_back(in[i]);
    }
  }
  return out;
}

std::optional<UrlParts> parse_url(std::string_view raw) {
  const std::string text = clean_input(raw);
  const std::size_t colon = text.find(':');
  // A scheme must start with a letter and end at the first colon, so text without a colon, or text
  // like "1x:y", is not a URL.
  if (colon == std::string::npos || colon == 0 || !is_alpha(text[0])) return std::nullopt;
  for (std::size_t i = 1; i < colon; ++i) {
    const char c = text[i];
    if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
  }
  UrlParts url;
  url.scheme = text.substr(0, colon);
  // The scheme is lowercased, so "HTTPS" becomes "https" and later comparisons with fixed names
  // ignore case.
  std::transform(url.scheme.begin(), url.scheme.end(), url.scheme.begin(),
                 [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });

  std::string_view rest = std::string_view(text).substr(colon + 1);
  // The fragment is cut off before the query is searched for, so a '?' inside a fragment never
  // starts a query.
  if (const std::size_t hash = rest.find('#'); hash != std::string_view::npos) rest = rest.substr(0, hash);
  if (const std::size_t q = rest.find('?'); q != std::string_view::npos) {
    url.query = std::string(rest.substr(q + 1));
    rest = rest.substr(0, q);
  }
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    const std::size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    url.path = slash == std::string_view::npos ? "" : std::string(rest.substr(slash));
    // Only the last '@' ends the user info, so "a@b@host" leaves "host".
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
      authority.remove_prefix(at + 1);
    }
    std::string_view host = authority;
    if (!host.starts_with('[')) {
      // The last colon starts the port. "host:" gives an empty port, which passes and is dropped,
      // while "host:abc" or "host:70000" makes the whole URL invalid.
      if (const std::size_t port_colon = host.rfind(':'); port_colon != std::string_view::npos) {
        const std::string_view port = host.substr(port_colon + 1);
        if (!std::all_of(port.begin(), port.end(), is_digit)) return std::nullopt;
        if (port.size() > 5 || (!port.empty() && std::stoul(std::string(port)) > 65535)) return std::nullopt;
        host = host.substr(0, port_colon);
      }
      if (std::any_of(host.begin(), host.end(), is_forbidden_host_char)) return std::nullopt;
    }
    if (host.empty() && is_special_scheme(url.scheme) && url.scheme != "file") return std::nullopt;
    url.host = std::string(host);
  } else {
    // Without an authority, as in "mailto:x", the remainder becomes the path. A web scheme with
    // nothing left after the colon is refused.
    if (is_special_scheme(url.scheme) && url.scheme != "file" && rest.empty()) return std::nullopt;
    url.path = std::string(rest);
  }
  return url;
}

std::vector<std::pair<std::string, std::string>> parse_form(std::string_view query) {
  std::vector<std::pair<std::string, std::string>> out;
  std::size_t start = 0;
  // The loop runs one step past the last '&' so that the final segment is read. Empty segments,
  // from "a&&b" or a trailing '&', are skipped.
  while (start <= query.size()) {
    std::size_t amp = query.find('&', start);
    if (amp == std::string_view::npos) amp = query.size();
    std::string part(query.substr(start, amp - start));
    if (!part.empty()) {
      // Plus signs become spaces before decoding, so an encoded "%2B" still yields a literal plus.
      std::replace(part.begin(), part.end(), '+', ' ');
      const std::size_t eq = part.find('=');
      // A name without '=' gets an empty value. Only the first '=' splits, so "a=b=c" gives name
      // "a" and value "b=c".
      if (eq == std::string::npos) {
        out.emplace_back(percent_decode(part), std::string());
      } else {
        out.emplace_back(percent_decode(std::string_view(part).substr(0, eq)),
                         percent_decode(std::string_view(part).substr(eq + 1)));
      }
    }
    start = amp + 1;
  }
  return out;
}

bool is_ticket(std::string_view text) {
  return text.size() == kTicketLength &&
         std::all_of(text.begin(), text.end(), [](char c) { return hex_value(c) >= 0; });
}

std::optional<std::string> parse_sso_result_query(std::string_view text) {
  auto url = parse_url(text);
  // The link must use the shell's own scheme, host "sso" and path "/result", and it must have a
  // query, even an empty one after '?'. The query is returned still encoded.
  if (!url || url->scheme != kScheme || url->host != "sso" || url->path != "/result" || !url->query) {
    return std::nullopt;
  }
  return url->query;
}

std::optional<std::string> parse_handoff_ticket(std::string_view text) {
  // A URL carrying a "ticket" field with a valid value comes first. Other fields and invalid
  // values are skipped, and the first valid ticket wins.
  if (auto url = parse_url(text); url && url->query) {
    for (auto& [name, value] : parse_form(*url->query)) {
      if (name == "ticket" && is_ticket(value)) return value;
    }
  }
  if (text.size() < 10) return std::nullopt;
  // A handoff argument must be the prefix followed by exactly one ticket and nothing more.
  if (text.starts_with(kHandoffPrefix)) {
    if (text.size() == kHandoffPrefix.size() + kTicketLength && is_ticket(text.substr(kHandoffPrefix.size()))) {
      return std::string(text.substr(kHandoffPrefix.size()));
    }
    return std::nullopt;
  }
  // Otherwise the whole text may be a bare ticket.
  if (is_ticket(text)) return std::string(text);
  return std::nullopt;
}

bool is_own_scheme_link(std::string_view text) {
  auto url = parse_url(text);
  return url && url->scheme == kScheme;
}

}  // namespace corvex::deeplink
