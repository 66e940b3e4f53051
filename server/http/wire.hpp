// The byte-level pieces of HTTP/1.1 the front door needs, as pure functions so they can be tested
// on tables of hostile input: request heads, chunked bodies, query strings, multipart forms,
// byte ranges, and the checks made before anything reaches a handler.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "http/types.hpp"

namespace corvex::http::wire {

struct Head {
  std::string method;
  std::string target;
  int minor_version = 1;  // HTTP/1.x
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case, in order

  // The last value of a header, or empty.
  std::string get(std::string_view lower_name) const;
  bool has(std::string_view lower_name) const;
};

// What the head says about the body that follows it.
struct BodyKind {
  enum Kind { kNone, kLength, kChunked } kind = kNone;
  uint64_t length = 0;
};

// Parses a request head (the bytes before the blank line, without it). Returns an error text
// for anything malformed; never throws.
std::optional<Head> parse_head(std::string_view text, std::string* error);
// The body framing; refuses the ambiguous combinations request smuggling relies on. A request
// with neither Content-Length nor chunking has no body, whatever its method.
std::optional<BodyKind> body_kind(const Head& head, std::string* error);
bool wants_keep_alive(const Head& head);

// Incremental chunked-body decoder: consumes what it can from `in` and appends the data to `out`.
class ChunkedDecoder {
 public:
  enum class Status { kNeedMore, kDone, kBad, kTooLarge };
  Status feed(std::string& in, std::string& out, size_t max_body);

 private:
  enum class State { kSize, kData, kDataEnd, kTrailer } state_ = State::kSize;
  uint64_t remaining_ = 0;
};

// Path and query from a request target (origin or absolute form). The path is percent-decoded;
// query keys and values also turn '+' into a space.
struct Target {
  std::string path;
  std::vector<std::pair<std::string, std::string>> query;
};
std::optional<Target> split_target(std::string_view target, std::string* error);
// "a=1&b=x+y" (a query string or an application/x-www-form-urlencoded body), decoded.
std::vector<std::pair<std::string, std::string>> parse_query(std::string_view text);

bool valid_utf8(std::string_view text);

// True when the JSON text nests arrays/objects deeper than max_depth (strings are skipped, so
// brackets inside them do not count). Linear and without recursion.
bool json_too_deep(std::string_view text, int max_depth);

// The boundary parameter of a multipart/form-data content type, or nullopt.
std::optional<std::string> multipart_boundary(std::string_view content_type);
// Every part of a multipart/form-data body (fields and files alike), or nullopt when malformed.
std::optional<std::vector<UploadedFile>> parse_multipart(std::string_view body, std::string_view boundary);

// A Range header against a representation of `size` bytes. Only one satisfiable range is served;
// several ranges, or one that lies past the end, are refused; a header that is not a byte range
// we understand is ignored (the whole representation is sent, as the RFC allows).
struct RangeDecision {
  enum Kind { kIgnore, kPartial, kUnsatisfiable } kind = kIgnore;
  uint64_t first = 0, last = 0;  // inclusive, for kPartial
};
RangeDecision decide_range(std::string_view header, uint64_t size);

// Control characters, backslashes and bytes that are not UTF-8 as \xNN (\\ for the backslash), so
// one request is always one log line.
std::string escape_for_log(std::string_view text);

const char* reason_phrase(int status);

}  // namespace corvex::http::wire
