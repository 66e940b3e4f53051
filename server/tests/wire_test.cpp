// The front door's byte-level rules on tables of well-formed and hostile input.
#include <gtest/gtest.h>

#include "http/wire.hpp"

namespace corvex::http::wire {
namespace {

// Each row pairs a raw request head, without its final blank line, with whether parse_head accepts
// it. The refused rows cover an HTTP/2.0 version, a doubled space in the request line, a missing
// version, a non-token byte in the method, a folded header line, a line without a colon, a space
// inside a header name and a control byte in the target.
TEST(Wire, RequestHeads) {
  struct Case {
    std::string text;
    bool ok;
    std::string method, target;
  } cases[] = {
      {"GET /a?b=1 HTTP/1.1\r\nHost: x\r\nX-A:  spaced  ", true, "GET", "/a?b=1"},
      {"PATCH /n/1/read HTTP/1.0", true, "PATCH", "/n/1/read"},
      {"GET /a HTTP/2.0\r\nHost: x", false, "", ""},
      {"GET  /a HTTP/1.1", false, "", ""},
      {"GET /a\r\nHost: x", false, "", ""},
      {"G(T /a HTTP/1.1", false, "", ""},
      {"GET /a HTTP/1.1\r\n folded: no", false, "", ""},
      {"GET /a HTTP/1.1\r\nno colon", false, "", ""},
      {"GET /a HTTP/1.1\r\nBad Name: v", false, "", ""},
      {"GET /a\x01 HTTP/1.1", false, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string why;
    auto head = parse_head(c.text, &why);
    // ASSERT rather than EXPECT: a wrong verdict ends the test here, so method and target are
    // never checked on a head that does not exist, and `why` prints the parser's reason.
    ASSERT_EQ(head.has_value(), c.ok) << why;
    if (!head) {
      // Every refusal must explain itself through the out parameter.
      EXPECT_FALSE(why.empty());
      continue;
    }
    EXPECT_EQ(head->method, c.method);
    EXPECT_EQ(head->target, c.target);
  }
  // A null `why` must be accepted. The two headers differ only in case, and both stay in `headers`
  // in arrival order, so the first entry still holds its own value with the surrounding spaces
  // trimmed.
  auto head = parse_head("GET / HTTP/1.1\r\nX-A:  spaced  \r\nx-a: second", nullptr);
  ASSERT_TRUE(head);
  EXPECT_EQ(head->get("x-a"), "second") << "names are lower case, the last value wins";
  EXPECT_EQ(head->headers[0].second, "spaced");
}

// For each head, body_kind decides how the body is framed and wants_keep_alive whether the
// connection stays open. A length of 0 counts as no body. Content-Length with chunking, two
// different lengths, a signed or hex length and any coding but a lone chunked are refused, while a
// repeated equal length is taken once. HTTP/1.1 stays open unless told to close; HTTP/1.0 closes
// unless asked to keep alive.
TEST(Wire, BodyFramingAndKeepAlive) {
  struct Case {
    std::string head;
    bool ok;
    BodyKind::Kind kind;
    uint64_t length;
    bool keep_alive;
  } cases[] = {
      {"PATCH /x HTTP/1.1", true, BodyKind::kNone, 0, true},  // no length, no chunking: no body
      {"POST /x HTTP/1.1\r\nContent-Length: 12", true, BodyKind::kLength, 12, true},
      {"POST /x HTTP/1.1\r\nContent-Length: 0", true, BodyKind::kNone, 0, true},
      {"POST /x HTTP/1.1\r\nTransfer-Encoding: chunked\r\nConnection: close", true, BodyKind::kChunked, 0, false},
      {"POST /x HTTP/1.1\r\nContent-Length: 3\r\nTransfer-Encoding: chunked", false, BodyKind::kNone, 0, true},
      {"POST /x HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: 4", false, BodyKind::kNone, 0, true},
      {"POST /x HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: 3", true, BodyKind::kLength, 3, true},
      {"POST /x HTTP/1.1\r\nContent-Length: -1", false, BodyKind::kNone, 0, true},
      {"POST /x HTTP/1.1\r\nContent-Length: 0x10", false, BodyKind::kNone, 0, true},
      {"POST /x HTTP/1.1\r\nTransfer-Encoding: gzip, chunked", false, BodyKind::kNone, 0, true},
      {"GET /x HTTP/1.0", true, BodyKind::kNone, 0, false},
      {"GET /x HTTP/1.0\r\nConnection: keep-alive", true, BodyKind::kNone, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.head);
    auto head = parse_head(c.head, nullptr);
    ASSERT_TRUE(head);
    auto kind = body_kind(*head, nullptr);
    ASSERT_EQ(kind.has_value(), c.ok);
    // Keep-alive is decided from the head alone, even when body_kind refuses; the refused rows
    // expect true because they are HTTP/1.1 without Connection: close.
    EXPECT_EQ(wants_keep_alive(*head), c.keep_alive);
    if (!kind) continue;
    EXPECT_EQ(kind->kind, c.kind);
    EXPECT_EQ(kind->length, c.length);
  }
}

// One body with a chunk extension, a one-byte chunk, a trailer and four bytes of the next request
// is fed in pieces of 1, 2 and 7 bytes and then whole, so boundaries fall inside size lines, CRLFs
// and the trailer. feed consumes from the front of `in`, appends decoded bytes to `out` and takes
// a cap on the decoded size.
TEST(Wire, ChunkedBodiesDecodeWhateverTheSplit) {
  const std::string wire = "5;ext=1\r\nhello\r\n1\r\n \r\n5\r\nworld\r\n0\r\nTrailer: x\r\n\r\nNEXT";
  for (size_t step : {size_t(1), size_t(2), size_t(7), wire.size()}) {
    SCOPED_TRACE(step);
    ChunkedDecoder d;
    std::string in, out;
    auto st = ChunkedDecoder::Status::kNeedMore;
    size_t fed = 0;
    for (; fed < wire.size() && st == ChunkedDecoder::Status::kNeedMore; fed += step) {
      in += wire.substr(fed, step);
      st = d.feed(in, out, 1000);
    }
    // Feeding stops once the decoder leaves kNeedMore, so the unfed rest is added here and `in`
    // then holds exactly what follows the body: with step 1 the decoder finishes on the trailer's
    // last LF with `in` empty, and the four bytes arrive only now.
    if (fed < wire.size()) in += wire.substr(fed);
    EXPECT_EQ(st, ChunkedDecoder::Status::kDone);
    EXPECT_EQ(out, "hello world");
    EXPECT_EQ(in.substr(0, 4), "NEXT") << "bytes after the body stay for the next request";
  }
  // Each bad input is given whole. A non-hex size, chunk data not followed by CRLF, 18 hex digits
  // that cannot fit 64 bits and an endless run of size digits are malformed; "400" is 1024 bytes,
  // over the 1000-byte cap, so it is refused from the size line before any data.
  struct Bad {
    std::string wire;
    ChunkedDecoder::Status status;
  } bad[] = {{"zz\r\n", ChunkedDecoder::Status::kBad},
             {"5\r\nhelloXX", ChunkedDecoder::Status::kBad},
             {"ffffffffffffffffff\r\n", ChunkedDecoder::Status::kBad},
             {"400\r\n", ChunkedDecoder::Status::kTooLarge},
             {std::string(2000, '1'), ChunkedDecoder::Status::kBad}};
  for (const auto& b : bad) {
    ChunkedDecoder d;
    std::string in = b.wire, out;
    EXPECT_EQ(d.feed(in, out, 1000), b.status) << b.wire.substr(0, 20);
  }
}

// split_target yields a decoded path and query pairs without enforcing UTF-8; validity is checked
// afterwards with valid_utf8, so the invalid-byte, overlong, surrogate, out-of-range and cut-short
// rows still split and only their flag is false.
TEST(Wire, TargetsAndUtf8) {
  struct Case {
    std::string target;
    bool ok;
    std::string path;
    std::vector<std::pair<std::string, std::string>> query;
    bool utf8;
  } cases[] = {
      {"/api/v1/x?a=1&b=%E4%B8%AD+c&flag", true, "/api/v1/x", {{"a", "1"}, {"b", "中 c"}, {"flag", ""}}, true},
      {"/a%20b+c", true, "/a b+c", {}, true},
      {"http://host:1/p?q=1", true, "/p", {{"q", "1"}}, true},
      {"/%FF", true, "/\xff", {}, false},
      {"/%C0%AF", true, "/\xc0\xaf", {}, false},         // overlong "/"
      {"/%ED%A0%80", true, "/\xed\xa0\x80", {}, false},  // a surrogate
      {"/%F4%90%80%80", true, "/\xf4\x90\x80\x80", {}, false},  // past U+10FFFF
      {"/x?k=%E4%B8", true, "/x", {{"k", "\xe4\xb8"}}, false},  // cut short
      {"/%zz%4", true, "/%zz%4", {}, true},
      // An encoded slash or percent stays in its segment for the router to decode once.
      {"/x/A%2FB%20%231%3F?", true, "/x/A%2FB #1?", {}, true},
      {"/x/a%2fb%2541", true, "/x/a%2fb%2541", {}, true},
      {"*", false, "", {}, true},
      {"relative", false, "", {}, true},
  };
  // In the path '+' stays literal, in the query it becomes a space; broken escapes such as %zz or
  // a trailing %4 stay as written; an absolute-form target keeps only path and query; a key
  // without '=' gets an empty value and a bare '?' adds no pair; '*' and a target not starting
  // with '/' are refused.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    auto t = split_target(c.target, nullptr);
    ASSERT_EQ(t.has_value(), c.ok);
    if (!t) continue;
    EXPECT_EQ(t->path, c.path);
    EXPECT_EQ(t->query, c.query);
    // The flag covers the path and every query key and value together.
    bool utf8 = valid_utf8(t->path);
    for (const auto& [k, v] : t->query) utf8 = utf8 && valid_utf8(k) && valid_utf8(v);
    EXPECT_EQ(utf8, c.utf8);
  }
}

// Splitting on '&' and '=' happens before decoding, so the encoded '&' and '=' stay inside the
// password's value; the empty piece between "&&" adds no pair, and empty input gives no pairs.
TEST(Wire, FormBodiesDecodeLikeQueries) {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(parse_query("slug=%E7%A4%BA%E4%BE%8B&username=a+b&password=p%26q%3D1&&empty="),
            (Pairs{{"slug", "示例"}, {"username", "a b"}, {"password", "p&q=1"}, {"empty", ""}}));
  EXPECT_EQ(parse_query(""), Pairs{});
}

// Depth is measured against a limit of 64: 64 brackets pass and 65 do not; an object holding 64
// braces is 65 deep; brackets inside a string, even after an escaped quote, are not counted; after
// 200 stray closers the depth stays at zero, so the final 64 openers reach only 64.
TEST(Wire, JsonDepthIsCountedWithoutRecursion) {
  struct Case {
    std::string text;
    bool too_deep;
  } cases[] = {
      {std::string(64, '[') + std::string(64, ']'), false},
      {std::string(65, '[') + std::string(65, ']'), true},
      {std::string(100000, '['), true},
      {"{\"a\":" + std::string(64, '{') + "}", true},
      {"{\"s\":\"" + std::string(500, '[') + "\"}", false},
      {"{\"s\":\"\\\"" + std::string(500, '[') + "\"}", false},  // an escaped quote does not end the string
      {"[" + std::string(200, ']') + std::string(64, '['), false},  // stray closers do not go negative
  };
  for (const auto& c : cases) EXPECT_EQ(json_too_deep(c.text, 64), c.too_deep) << c.text.substr(0, 30);
}

// decide_range takes a Range header and the resource size. A suffix of 10 on 1000 bytes gives
// 990..999; a longer suffix or an end past the size clamps to the last byte, even when the number
// overflows. A start at the size, a zero suffix, an empty resource and any list of ranges are
// unsatisfiable; reversed, non-numeric, dash-less and non-bytes ranges are ignored.
TEST(Wire, RangeDecisions) {
  using K = RangeDecision::Kind;
  struct Case {
    std::string header;
    uint64_t size;
    K kind;
    uint64_t first, last;
  } cases[] = {
      {"bytes=0-99", 1000, K::kPartial, 0, 99},
      {"bytes=990-", 1000, K::kPartial, 990, 999},
      {"bytes=-10", 1000, K::kPartial, 990, 999},
      {"bytes=-5000", 1000, K::kPartial, 0, 999},
      {"bytes=10-99999999999999999999999", 1000, K::kPartial, 10, 999},
      {"BYTES= 5 - 6 ", 1000, K::kPartial, 5, 6},
      {"bytes=1000-", 1000, K::kUnsatisfiable, 0, 0},
      {"bytes=-0", 1000, K::kUnsatisfiable, 0, 0},
      {"bytes=0-0", 0, K::kUnsatisfiable, 0, 0},
      {"bytes=0-,0-", 1000, K::kUnsatisfiable, 0, 0},
      {"bytes=0-1,5-6", 1000, K::kUnsatisfiable, 0, 0},
      {"bytes=5-1", 1000, K::kIgnore, 0, 0},
      {"bytes=a-b", 1000, K::kIgnore, 0, 0},
      {"bytes=5", 1000, K::kIgnore, 0, 0},
      {"lines=0-5", 1000, K::kIgnore, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header);
    auto r = decide_range(c.header, c.size);
    EXPECT_EQ(r.kind, c.kind);
    // Only a partial answer carries meaningful bounds.
    if (r.kind == K::kPartial) {
      EXPECT_EQ(r.first, c.first);
      EXPECT_EQ(r.last, c.last);
      EXPECT_LT(r.last, c.size) << "never past the end";
    }
  }
}

// Control bytes, DEL and bytes that are not valid UTF-8 become \x with two lower-case hex digits,
// and a backslash is doubled so an escape in the output cannot be mistaken for input; valid UTF-8
// passes unchanged. Unescaped, the newline row would start a second, forged log line.
TEST(Wire, LogEscaping) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"/api/v1/x", "/api/v1/x"},
      {"/a\nGET /forged 200", "/a\\x0aGET /forged 200"},
      {"/a\r\t\x7f", "/a\\x0d\\x09\\x7f"},
      {"/中文", "/中文"},
      {"/\xff\xc3", "/\\xff\\xc3"},
      {"/back\\slash", "/back\\\\slash"},
  };
  for (const auto& c : cases) EXPECT_EQ(escape_for_log(c.in), c.out);
}

// The media type matches in any case, a quoted boundary is unquoted and later parameters are
// ignored; another type or a missing boundary gives nothing.
TEST(Wire, MultipartForms) {
  EXPECT_EQ(multipart_boundary("multipart/form-data; boundary=----abc"), "----abc");
  EXPECT_EQ(multipart_boundary("Multipart/Form-Data; boundary=\"q b\"; x=1"), "q b");
  EXPECT_FALSE(multipart_boundary("application/json"));
  EXPECT_FALSE(multipart_boundary("multipart/form-data"));

  // The second part's filename holds a semicolon and escaped quotes, and its content a control
  // byte plus a line that starts like the delimiter but is cut short.
  std::string body =
      "--XyZ\r\nContent-Disposition: form-data; name=\"note\"\r\n\r\nhello\r\n"
      "--XyZ\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a;b \\\"c\\\".xlsx\"\r\n"
      "Content-Type: application/octet-stream\r\n\r\n@\x01\r\n--Xy\r\n--XyZ--\r\n";
  // A NUL inside the literal would end the std::string built from it, so the placeholder byte is
  // overwritten afterwards.
  body[body.find('@')] = '\0';
  auto parts = parse_multipart(body, "XyZ");
  ASSERT_TRUE(parts);
  ASSERT_EQ(parts->size(), 2u);
  EXPECT_EQ((*parts)[0].name, "note");
  EXPECT_EQ((*parts)[0].content, "hello");
  EXPECT_EQ((*parts)[1].name, "file");
  EXPECT_EQ((*parts)[1].filename, "a;b \"c\".xlsx");
  EXPECT_EQ((*parts)[1].content_type, "application/octet-stream");
  // The length is given because the expected content starts with a NUL.
  EXPECT_EQ((*parts)[1].content, std::string("\0\x01\r\n--Xy", 8)) << "binary content and look-alike lines survive";

  // A body with no delimiter, a part whose closing delimiter never comes and a part whose headers
  // never end are all refused.
  for (const char* broken : {"no delimiter", "--XyZ\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nunterminated",
                             "--XyZ\r\nheaders without end"})
    EXPECT_FALSE(parse_multipart(broken, "XyZ")) << broken;
}

}  // namespace
}  // namespace corvex::http::wire
