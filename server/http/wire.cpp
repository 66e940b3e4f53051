/*
 * Parses and checks HTTP/1.x requests as pure text functions, without I/O: the request head, the
 * choice of body framing, incremental chunked decoding, target and query splitting with
 * percent-decoding, multipart form parts and single byte ranges. There are also UTF-8 and
 * JSON-depth checks, log escaping and status phrases. A failing parser returns nullopt and, when
 * given a string pointer, a short reason. parse_head keeps header order and duplicates in the Head
 * that body_kind and wants_keep_alive read. ChunkedDecoder keeps its state between feed calls, so
 * a body may arrive in pieces.
 */
#include "http/wire.hpp"

#include <algorithm>
#include <cctype>
#include <limits>

#include "common/text.hpp"

namespace corvex::http::wire {

namespace {

// These are the HTTP token characters. The cast to unsigned char keeps std::isalnum defined for
// bytes above 0x7f.
bool is_tchar(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  if (std::isalnum(u)) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// Only space and tab are stripped; CR and LF stay and are caught by the callers' checks.
std::string_view trim_ows(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Decimal digits only; saturates at uint64 max instead of wrapping.
std::optional<uint64_t> parse_decimal(std::string_view s) {
  if (s.empty()) return std::nullopt;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    uint64_t d = uint64_t(c - '0');
    // The test guarantees that v*10+d fits. A 21-digit Content-Length becomes uint64 max, not a
    // small wrapped number, so a later size cap still rejects it.
    if (v > (std::numeric_limits<uint64_t>::max() - d) / 10) return std::numeric_limits<uint64_t>::max();
    v = v * 10 + d;
  }
  return v;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string decode_component(std::string_view s, bool plus_is_space) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    // A '%' without two hex digits after it is kept as is, so "50%" and "%zz" pass through
    // unchanged. For example, "%41" becomes 'A'.
    if (c == '%' && i + 2 < s.size() && hex_value(s[i + 1]) >= 0 && hex_value(s[i + 2]) >= 0) {
      out.push_back(char(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2])));
      i += 2;
    } else if (c == '+' && plus_is_space) {
      out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// A request path, decoded except for "%2F" and "%25": an encoded slash stays inside its segment
// (a SKU code "A/B" is one path parameter), and the router decodes each parameter once.
std::string decode_path(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && hex_value(s[i + 1]) >= 0 && hex_value(s[i + 2]) >= 0) {
      char c = char(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2]));
      // "a%2Fb" stays "a%2Fb". Keeping "%25" means "%2541" reaches the router as "%2541" and
      // decodes once to "%41", never twice to "A".
      if (c == '/' || c == '%') out.append(s.substr(i, 3));
      else out.push_back(c);
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// Length of the valid UTF-8 sequence starting at s[i], or 0.
size_t utf8_sequence(std::string_view s, size_t i) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  if (c < 0x80) return 1;
  size_t n;
  uint32_t cp;
  // C0 and C1 are excluded because they could only start overlong two-byte forms. F4 is the
  // highest lead byte that can stay at or below U+10FFFF.
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2, cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3, cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4, cp = c & 0x07;
  } else {
    return 0;
  }
  // A sequence cut off at the end of the text is invalid.
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  // This rejects overlong forms (E0 80 80 decodes to 0, below 0x800), values above U+10FFFF (F4 90
  // 80 80), and UTF-16 surrogates (ED A0 80 is 0xD800).
  if ((n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

}  // namespace

std::string Head::get(std::string_view lower_name) const {
  // The search runs from the back, so the last duplicate wins. An absent header and an empty value
  // both give ""; has() tells them apart.
  for (auto it = headers.rbegin(); it != headers.rend(); ++it)
    if (it->first == lower_name) return it->second;
  return {};
}

bool Head::has(std::string_view lower_name) const {
  return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return h.first == lower_name; });
}

std::optional<Head> parse_head(std::string_view text, std::string* error) {
  auto bad = [&](const char* why) -> std::optional<Head> {
    if (error) *error = why;
    return std::nullopt;
  };
  Head head;
  size_t eol = text.find("\r\n");
  std::string_view line = text.substr(0, eol);
  size_t sp1 = line.find(' ');
  // The request line must be exactly method SP target SP version. Any extra space ends up in the
  // version and fails the version check below.
  size_t sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
  if (sp1 == std::string_view::npos || sp2 == std::string_view::npos || sp1 == 0 || sp2 == sp1 + 1)
    return bad("malformed request line");
  std::string_view method = line.substr(0, sp1), target = line.substr(sp1 + 1, sp2 - sp1 - 1),
                   version = line.substr(sp2 + 1);
  if (!std::all_of(method.begin(), method.end(), is_tchar)) return bad("malformed method");
  for (char c : target)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return bad("malformed request target");
  if (version == "HTTP/1.1") {
    head.minor_version = 1;
  } else if (version == "HTTP/1.0") {
    head.minor_version = 0;
  } else {
    return bad("unsupported HTTP version");
  }
  head.method = std::string(method);
  head.target = std::string(target);
  size_t pos = eol == std::string_view::npos ? text.size() : eol + 2;
  while (pos < text.size()) {
    size_t end = text.find("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view h = text.substr(pos, end - pos);
    pos = end + 2;
    // Empty lines are skipped, so a head passed with its final blank line still parses.
    if (h.empty()) continue;
    // Obsolete line folding is refused rather than joined.
    if (h.front() == ' ' || h.front() == '\t') return bad("folded header line");
    size_t colon = h.find(':');
    if (colon == std::string_view::npos || colon == 0) return bad("malformed header line");
    std::string_view name = h.substr(0, colon);
    if (!std::all_of(name.begin(), name.end(), is_tchar)) return bad("malformed header name");
    std::string_view value = trim_ows(h.substr(colon + 1));
    for (char c : value)
      if (c == '\r' || c == '\n' || c == '\0') return bad("malformed header value");
    // Names are lower-cased and values trimmed; repeated fields stay as separate entries.
    head.headers.emplace_back(ascii_lower(name), std::string(value));
    if (head.headers.size() > 200) return bad("too many header lines");
  }
  return head;
}

std::optional<BodyKind> body_kind(const Head& head, std::string* error) {
  auto bad = [&](const char* why) -> std::optional<BodyKind> {
    if (error) *error = why;
    return std::nullopt;
  };
  BodyKind kind;
  bool has_te = head.has("transfer-encoding"), has_cl = head.has("content-length");
  // A request carrying both framings is ambiguous about where its body ends, so it is refused.
  if (has_te && has_cl) return bad("both Content-Length and Transfer-Encoding");
  if (has_te) {
    for (const auto& [k, v] : head.headers)
      if (k == "transfer-encoding" && ascii_lower(trim_ows(v)) != "chunked") return bad("unsupported transfer coding");
    kind.kind = BodyKind::kChunked;
    return kind;
  }
  if (has_cl) {
    std::optional<uint64_t> length;
    for (const auto& [k, v] : head.headers) {
      if (k != "content-length") continue;
      auto n = parse_decimal(trim_ows(v));
      // Repeats are allowed only when equal: "10" twice passes, "10" then "11" fails, and so does
      // "+10".
      if (!n || (length && *length != *n)) return bad("malformed Content-Length");
      length = n;
    }
    // length is set here because at least one Content-Length field exists and any bad one returned
    // above. A length of 0 means no body.
    kind.kind = *length ? BodyKind::kLength : BodyKind::kNone;
    kind.length = *length;
  }
  return kind;
}

bool wants_keep_alive(const Head& head) {
  std::string conn = ascii_lower(head.get("connection"));
  bool close = conn.find("close") != std::string::npos;
  // HTTP/1.0 closes unless keep-alive is asked for, while 1.1 stays open unless close appears. The
  // substring test means "keep-alive, close" closes.
  if (head.minor_version == 0) return !close && conn.find("keep-alive") != std::string::npos;
  return !close;
}

// Consumes what it can from `in` and appends decoded bytes to `out`. The consumed prefix is
// erased, so the caller keeps only the unread tail for the next call.
ChunkedDecoder::Status ChunkedDecoder::feed(std::string& in, std::string& out, size_t max_body) {
  size_t pos = 0;
  Status status = Status::kNeedMore;
  while (status == Status::kNeedMore) {
    if (state_ == State::kSize) {
      size_t eol = in.find("\r\n", pos);
      if (eol == std::string::npos) {
        // A size line still unterminated after 1024 bytes is refused instead of buffered.
        if (in.size() - pos > 1024) status = Status::kBad;
        break;
      }
      std::string_view line(in.data() + pos, eol - pos);
      line = line.substr(0, line.find(';'));  // chunk extensions carry nothing we use
      line = trim_ows(line);
      // At most 15 hex digits keeps n below 16^15 = 2^60, so n*16 in the loop cannot overflow.
      if (line.empty() || line.size() > 15) {
        status = Status::kBad;
        break;
      }
      uint64_t n = 0;
      for (char c : line) {
        int v = hex_value(c);
        if (v < 0) {
          status = Status::kBad;
          break;
        }
        n = n * 16 + uint64_t(v);
      }
      if (status != Status::kNeedMore) break;
      pos = eol + 2;
      if (n == 0) {
        state_ = State::kTrailer;
      } else if (out.size() + n > max_body) {
        status = Status::kTooLarge;
      } else {
        remaining_ = n;
        state_ = State::kData;
      }
    } else if (state_ == State::kData) {
      // A chunk may span several feeds; this copies only what has arrived and waits for the rest.
      size_t take = std::min<uint64_t>(remaining_, in.size() - pos);
      if (take == 0) break;
      out.append(in, pos, take);
      pos += take;
      remaining_ -= take;
      if (remaining_ == 0) state_ = State::kDataEnd;
    } else if (state_ == State::kDataEnd) {
      if (in.size() - pos < 2) break;
      // Each chunk's data must end with CRLF before the next size line.
      if (in.compare(pos, 2, "\r\n") != 0) {
        status = Status::kBad;
        break;
      }
      pos += 2;
      state_ = State::kSize;
    } else {  // trailer lines up to the blank line; their fields are dropped
      size_t eol = in.find("\r\n", pos);
      if (eol == std::string::npos) {
        if (in.size() - pos > 8192) status = Status::kBad;
        break;
      }
      bool blank = eol == pos;
      pos = eol + 2;
      // The blank line ends the message. Bytes after it stay in `in`, where a pipelined next
      // request can be read.
      if (blank) status = Status::kDone;
    }
  }
  in.erase(0, pos);
  return status;
}

std::optional<Target> split_target(std::string_view target, std::string* error) {
  auto bad = [&](const char* why) -> std::optional<Target> {
    if (error) *error = why;
    return std::nullopt;
  };
  if (target.rfind("http://", 0) == 0 || target.rfind("https://", 0) == 0) {
    size_t slash = target.find('/', target.find("//") + 2);
    target = slash == std::string_view::npos ? std::string_view("/") : target.substr(slash);
  }
  size_t hash = target.find('#');
  if (hash != std::string_view::npos) target = target.substr(0, hash);
  if (target.empty() || target.front() != '/') return bad("request target must be a path");
  Target out;
  size_t q = target.find('?');
  // The query is split from the raw text before decoding, so an encoded "%26" in a value never
  // splits a pair.
  out.path = decode_path(target.substr(0, q));
  if (q != std::string_view::npos) out.query = parse_query(target.substr(q + 1));
  return out;
}

std::vector<std::pair<std::string, std::string>> parse_query(std::string_view rest) {
  std::vector<std::pair<std::string, std::string>> out;
  while (!rest.empty()) {
    size_t amp = rest.find('&');
    std::string_view pair = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    // Empty pairs from "a=1&&b=2" or a trailing '&' are skipped. A key without '=' gets an empty
    // value. Order and duplicates are kept.
    if (pair.empty()) continue;
    size_t eq = pair.find('=');
    out.emplace_back(decode_component(pair.substr(0, eq), true),
                     eq == std::string_view::npos ? std::string() : decode_component(pair.substr(eq + 1), true));
  }
  return out;
}

bool valid_utf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    size_t n = utf8_sequence(text, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

// Counts nesting without parsing. Brackets inside strings do not count, a backslash skips the next
// character so \" does not end a string, and stray closers never take the depth below zero. With
// max_depth 2, "[[[" is too deep.
bool json_too_deep(std::string_view text, int max_depth) {
  int depth = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > max_depth) return true;
    } else if (c == ']' || c == '}') {
      if (depth > 0) --depth;
    }
  }
  return false;
}

std::optional<std::string> multipart_boundary(std::string_view content_type) {
  std::string lower = ascii_lower(content_type);
  if (lower.rfind("multipart/form-data", 0) != 0) return std::nullopt;
  size_t at = lower.find("boundary=");
  if (at == std::string::npos) return std::nullopt;
  // The boundary is cut from the original text, so it keeps its case; only the media type and
  // "boundary=" match case-insensitively.
  std::string_view b = content_type.substr(at + 9);
  if (!b.empty() && b.front() == '"') {
    b.remove_prefix(1);
    b = b.substr(0, b.find('"'));
  } else {
    b = trim_ows(b.substr(0, b.find(';')));
  }
  // Allows 1 to 70 characters, the multipart boundary limit.
  if (b.empty() || b.size() > 70) return std::nullopt;
  return std::string(b);
}

namespace {

// name="value" (or name=value) from a Content-Disposition header; a quoted value may hold ';'
// and backslash-escaped quotes.
std::string disposition_param(std::string_view header, std::string_view name) {
  size_t pos = header.find(';');
  while (pos != std::string_view::npos && pos < header.size()) {
    ++pos;
    size_t eq = header.find('=', pos);
    if (eq == std::string_view::npos) return {};
    std::string key = ascii_lower(trim_ows(header.substr(pos, eq - pos)));
    size_t v = eq + 1;
    while (v < header.size() && (header[v] == ' ' || header[v] == '\t')) ++v;
    std::string value;
    // A quoted value runs to the closing quote, so 'form-data; name="a;b"' yields "a;b". A
    // backslash takes the next character literally.
    if (v < header.size() && header[v] == '"') {
      size_t i = v + 1;
      for (; i < header.size() && header[i] != '"'; ++i) {
        if (header[i] == '\\' && i + 1 < header.size()) ++i;
        value.push_back(header[i]);
      }
      pos = header.find(';', i);
    } else {
      pos = header.find(';', v);
      // An unquoted value ends at the next ';' and is trimmed.
      value = std::string(trim_ows(header.substr(v, pos == std::string_view::npos ? std::string_view::npos : pos - v)));
    }
    // The first parameter with a matching key wins. Keys are lower-cased, so `name` must be given
    // in lower case; "filename*" never matches "filename".
    if (key == name) return value;
  }
  return {};
}

}  // namespace

std::optional<std::vector<UploadedFile>> parse_multipart(std::string_view body, std::string_view boundary) {
  std::string delim = "--" + std::string(boundary);
  std::string next_delim = "\r\n" + delim;
  size_t pos = body.find(delim);
  if (pos == std::string_view::npos) return std::nullopt;
  pos += delim.size();
  std::vector<UploadedFile> parts;
  for (;;) {
    // "--" right after a delimiter closes the body, and the parts so far are returned. A body with
    // no closing delimiter fails.
    if (body.substr(pos, 2) == "--") return parts;
    if (body.substr(pos, 2) != "\r\n") return std::nullopt;
    pos += 2;
    size_t head_end = body.find("\r\n\r\n", pos);
    if (head_end == std::string_view::npos) return std::nullopt;
    UploadedFile part;
    std::string_view heads = body.substr(pos, head_end - pos);
    size_t hp = 0;
    while (hp <= heads.size()) {
      size_t eol = heads.find("\r\n", hp);
      std::string_view line = heads.substr(hp, eol == std::string_view::npos ? std::string_view::npos : eol - hp);
      // An hp of size+1 ends the loop after a last line that has no CRLF.
      hp = eol == std::string_view::npos ? heads.size() + 1 : eol + 2;
      size_t colon = line.find(':');
      if (colon == std::string_view::npos) continue;
      std::string name = ascii_lower(trim_ows(line.substr(0, colon)));
      std::string_view value = trim_ows(line.substr(colon + 1));
      if (name == "content-disposition") {
        part.name = disposition_param(value, "name");
        part.filename = disposition_param(value, "filename");
      } else if (name == "content-type") {
        part.content_type = std::string(value);
      }
    }
    size_t content_start = head_end + 4;
    // Content stops before the CRLF that precedes the next delimiter; that CRLF belongs to the
    // delimiter, not to the part.
    size_t end = body.find(next_delim, content_start);
    if (end == std::string_view::npos) return std::nullopt;
    part.content = std::string(body.substr(content_start, end - content_start));
    parts.push_back(std::move(part));
    pos = end + next_delim.size();
  }
}

RangeDecision decide_range(std::string_view header, uint64_t size) {
  RangeDecision ignore;
  std::string_view h = trim_ows(header);
  if (h.size() < 6 || ascii_lower(h.substr(0, 6)) != "bytes=") return ignore;
  h.remove_prefix(6);
  // More than one range is refused outright rather than served.
  if (h.find(',') != std::string_view::npos) return {RangeDecision::kUnsatisfiable, 0, 0};
  h = trim_ows(h);
  size_t dash = h.find('-');
  if (dash == std::string_view::npos) return ignore;
  std::string_view a = trim_ows(h.substr(0, dash)), b = trim_ows(h.substr(dash + 1));
  RangeDecision refuse{RangeDecision::kUnsatisfiable, 0, 0};
  // Headers that are not of the bytes form, or that are malformed, return `ignore` rather than a
  // refusal.
  if (a.empty()) {  // the last N bytes
    auto n = parse_decimal(b);
    if (!n) return ignore;
    if (*n == 0 || size == 0) return refuse;
    // A suffix range counts back from the end: "bytes=-500" on 1000 bytes gives 500..999, and
    // "-5000" gives 0..999.
    return {RangeDecision::kPartial, size - std::min(*n, size), size - 1};
  }
  auto first = parse_decimal(a);
  if (!first) return ignore;
  std::optional<uint64_t> last;
  if (!b.empty()) {
    last = parse_decimal(b);
    if (!last || *last < *first) return ignore;
  }
  // A start past the end is refused: "bytes=1000-" on 1000 bytes. An end past the end is clamped:
  // "bytes=0-5000" gives 0..999.
  if (*first >= size) return refuse;
  return {RangeDecision::kPartial, *first, last ? std::min(*last, size - 1) : size - 1};
}

// Printable ASCII and valid UTF-8 pass through. A backslash is doubled so an escape stays
// unambiguous. Anything else becomes \xHH, for example a newline becomes "\x0a" and a lone 0xff
// byte "\xff".
std::string escape_for_log(std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\\') {
      out += "\\\\";
      ++i;
    } else if (c >= 0x20 && c < 0x7f) {
      out.push_back(char(c));
      ++i;
    } else if (size_t n = c >= 0x80 ? utf8_sequence(text, i) : 0; n > 0) {
      out.append(text.substr(i, n));
      i += n;
    } else {
      out += "\\x";
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
      ++i;
    }
  }
  return out;
}

const char* reason_phrase(int status) {
  switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 413: return "Payload Too Large";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 422: return "Unprocessable Content";
    case 423: return "Locked";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    // Codes not listed get a phrase by class: 418 gives "Bad Request", 299 gives "OK".
    default: return status < 400 ? "OK" : status < 500 ? "Bad Request" : "Internal Server Error";
  }
}

}  // namespace corvex::http::wire
