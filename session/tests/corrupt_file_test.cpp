// What readers make of damaged or foreign session files: never a crash, never a half-read record.
#include <random>

#include "test_support.hpp"

namespace corvex::session {
namespace {

using testing::make_session;
using testing::RuntimeDirTest;
using testing::slurp;
using testing::spit;

// Opening keys shared by most cases below; each case appends the remaining keys and the closing
// brace, so it differs from a valid file only in the text it shows.
constexpr const char* kValidHead = R"({"version":1,"accessToken":"a","refreshToken":"r",)";

// Each case pairs text that parse must accept with the Session it must equal; a refusal reports
// the case name together with the parser's own message.
TEST(ParseSession, AcceptedShapes) {
  struct Case {
    const char* name;
    std::string text;
    Session expected;
  };
  // minimal holds exactly what kValidHead and the common tail spell out; fields it leaves unset
  // keep Session's defaults, which the first three cases expect for absent scopes, unknown keys
  // and null optionals.
  Session minimal;
  minimal.access_token = "a";
  minimal.refresh_token = "r";
  minimal.expires_at = 5;
  minimal.updated_at = 6;
  minimal.updated_by = "w";
  // Copies minimal and applies one change, so each case states only the field in which it differs.
  auto with = [&](auto change) { Session s = minimal; change(s); return s; };
  const Case cases[] = {
      {"scopes absent read as empty", std::string(kValidHead) + R"("expiresAt":5,"updatedAt":6,"updatedBy":"w"})", minimal},
      {"unknown keys ignored", std::string(kValidHead) + R"("expiresAt":5,"updatedAt":6,"updatedBy":"w","extra":{"x":[1]}})", minimal},
      {"null optionals read as absent",
       std::string(kValidHead) + R"("idToken":null,"orgId":null,"userKey":null,"expiresAt":5,"updatedAt":6,"updatedBy":"w"})", minimal},
      {"signed 64-bit extremes",
       std::string(kValidHead) + R"("expiresAt":-9223372036854775808,"updatedAt":9223372036854775807,"updatedBy":"w"})",
       with([](Session& s) { s.expires_at = INT64_MIN; s.updated_at = INT64_MAX; })},
      {"version is kept as read", R"({"version":4294967295,"accessToken":"a","refreshToken":"r","expiresAt":5,"updatedAt":6,"updatedBy":"w"})",
       with([](Session& s) { s.version = 4294967295u; })},
      {"escaped non-ASCII", std::string(kValidHead) + R"("expiresAt":5,"updatedAt":6,"updatedBy":"\u4f9b\ud83d\ude00"})",
       with([](Session& s) { s.updated_by = "供😀"; })},
  };
  // ASSERT ends the test at the first refused case, before r.value() is taken from an error.
  for (const auto& c : cases) {
    auto r = store::parse(c.text);
    ASSERT_TRUE(r) << c.name << ": " << r.error().message;
    EXPECT_EQ(r.value(), c.expected) << c.name;
  }
}

// Every one of these makes the file unreadable: read answers "no session" and the next write wins.
const std::pair<const char*, std::string> kCorrupt[] = {
    {"empty file", ""},
    {"whitespace", "  \n"},
    {"not JSON", "hello"},
    {"top level is a list", "[1,2]"},
    {"top level is null", "null"},
    {"trailing garbage", std::string(kValidHead) + R"("expiresAt":5,"updatedAt":6,"updatedBy":"w"}x)"},
    {"missing accessToken", R"({"version":1,"refreshToken":"r","expiresAt":5,"updatedAt":6,"updatedBy":"w"})"},
    {"missing version", R"({"accessToken":"a","refreshToken":"r","expiresAt":5,"updatedAt":6,"updatedBy":"w"})"},
    {"missing updatedBy", std::string(kValidHead) + R"("expiresAt":5,"updatedAt":6})"},
    {"missing expiresAt", std::string(kValidHead) + R"("updatedAt":6,"updatedBy":"w"})"},
    {"token is a number", R"({"version":1,"accessToken":1,"refreshToken":"r","expiresAt":5,"updatedAt":6,"updatedBy":"w"})"},
    {"required text is null", std::string(kValidHead) + R"("expiresAt":5,"updatedAt":6,"updatedBy":null})"},
    {"expiry is text", std::string(kValidHead) + R"("expiresAt":"5","updatedAt":6,"updatedBy":"w"})"},
    {"expiry has a fraction", std::string(kValidHead) + R"("expiresAt":5.5,"updatedAt":6,"updatedBy":"w"})"},
    {"expiry written as a float", std::string(kValidHead) + R"("expiresAt":5.0,"updatedAt":6,"updatedBy":"w"})"},
    {"expiry in exponent form", std::string(kValidHead) + R"("expiresAt":5e3,"updatedAt":6,"updatedBy":"w"})"},
    {"expiry above int64", std::string(kValidHead) + R"("expiresAt":9223372036854775808,"updatedAt":6,"updatedBy":"w"})"},
    {"expiry below int64", std::string(kValidHead) + R"("expiresAt":-9223372036854775809,"updatedAt":6,"updatedBy":"w"})"},
    {"huge number", std::string(kValidHead) + R"("expiresAt":1)" + std::string(400, '0') + R"(,"updatedAt":6,"updatedBy":"w"})"},
    {"version negative", R"({"version":-1,"accessToken":"a","refreshToken":"r","expiresAt":5,"updatedAt":6,"updatedBy":"w"})"},
    {"version above u32", R"({"version":4294967296,"accessToken":"a","refreshToken":"r","expiresAt":5,"updatedAt":6,"updatedBy":"w"})"},
    {"scopes null", std::string(kValidHead) + R"("expiresAt":5,"scopes":null,"updatedAt":6,"updatedBy":"w"})"},
    {"scopes hold a number", std::string(kValidHead) + R"("expiresAt":5,"scopes":["a",2],"updatedAt":6,"updatedBy":"w"})"},
    {"orgId is an object", std::string(kValidHead) + R"("expiresAt":5,"orgId":{},"updatedAt":6,"updatedBy":"w"})"},
    {"invalid UTF-8 inside a string", std::string(kValidHead) + "\"expiresAt\":5,\"updatedAt\":6,\"updatedBy\":\"w\xff\"}"},
    {"invalid UTF-8 outside strings", "\xfe\xff" + std::string(kValidHead)},
    {"overlong UTF-8", std::string(kValidHead) + "\"expiresAt\":5,\"updatedAt\":6,\"updatedBy\":\"\xc0\xaf\"}"},
    {"lone surrogate escape", std::string(kValidHead) + R"("expiresAt":5,"updatedAt":6,"updatedBy":"\ud800"})"},
    {"NUL byte", std::string("{\0}", 3)},
};

// Adds a check that a damaged file never blocks recovery: after any corrupt content, a write
// through the command must succeed and leave only the new record.
class CorruptFileTest : public RuntimeDirTest {
 protected:
  // After a corrupt file, the next write must go ahead and replace it completely.
  void expect_next_write_replaces() {
    // make_session's third argument becomes expires_at, which the write below passes on.
    const Session next = make_session("u9:o9", "fresh", 1);
    // The write goes through the command rather than the store, so it follows the same path a
    // client takes after it has seen "no session".
    auto r = ipc::write_session_credential(ipc::WriteArgs{next.access_token, next.refresh_token, std::nullopt,
                                                          next.expires_at, "o9", "u9:o9", {"s"}, "desktop", std::nullopt});
    ASSERT_TRUE(r.ok) << r.error;
    auto now = store::read();
    ASSERT_TRUE(now);
    EXPECT_EQ(now->access_token, "fresh");
    // The file must equal the pretty JSON of the record that is read back, byte for byte. Any
    // leftover bytes of the corrupt content, such as trailing garbage beyond a shorter new record,
    // would fail this.
    EXPECT_EQ(slurp(session_file()), store::to_pretty_json(*now));
  }
};

// Each damaged file must be refused the same way by three readers: read_from returns an error with
// a message, read returns nothing, and the command view is JSON null.
TEST_F(CorruptFileTest, TableOfDamagedFilesReadsAsNoSession) {
  for (const auto& [name, bytes] : kCorrupt) {
    SCOPED_TRACE(name);
    // Each case overwrites the record written by the previous case's replacing write, so every
    // case starts from a readable file and the order of cases does not matter.
    spit(session_file(), bytes);
    auto r = store::read_from(session_file());
    ASSERT_FALSE(r);
    EXPECT_FALSE(r.error().message.empty());
    EXPECT_FALSE(store::read());
    EXPECT_TRUE(ipc::read_session_credential().is_null());
    expect_next_write_replaces();
  }
}

// A bad byte inside a string is reported as a UTF-8 error with the "session io: " prefix, and not
// as a generic parse failure.
TEST_F(CorruptFileTest, InvalidUtf8IsReportedAsSuch) {
  spit(session_file(), std::string(kValidHead) + "\"expiresAt\":5,\"updatedAt\":6,\"updatedBy\":\"\xff\"}");
  EXPECT_EQ(store::read_from(session_file()).error().display(), "session io: stream did not contain valid UTF-8");
}

// Every proper prefix of a good file must be refused, from zero bytes up to one byte short. The
// three-character CJK scope puts some cuts inside multi-byte characters, and id_token adds an
// optional key that can be cut too.
TEST_F(CorruptFileTest, EveryTruncationOfAGoodFileIsUnreadable) {
  Session s = make_session("u1:o1", "A", 1);
  s.id_token = "id";
  s.scopes = {"a", "供应链"};
  const std::string good = store::to_pretty_json(s);
  // len stops at good.size() - 1, because the whole file is the one length that must be accepted.
  for (std::size_t len = 0; len < good.size(); ++len) {
    spit(session_file(), good.substr(0, len));
    ASSERT_FALSE(store::read()) << "prefix of " << len << " bytes was accepted";
  }
  expect_next_write_replaces();
}

// Random byte damage: whatever the reader makes of it, it either refuses the file or returns a
// record that serialises and parses back to itself — never a crash or a partial record.
TEST_F(CorruptFileTest, RandomDamageNeverCrashesAndNeverYieldsAHalfRecord) {
  // A large expiry gives the damage more digits to hit, so some edits still leave a valid number
  // that only changes its value.
  Session s = make_session("u1:o1", "A", 123456);
  s.scopes = {"a", "b", "供应链"};
  const std::string good = store::to_pretty_json(s);
  // The fixed seed gives the same 3000 damaged inputs on every run, so a failure can be
  // reproduced.
  std::mt19937 rng(20261213);
  int refused = 0;
  for (int i = 0; i < 3000; ++i) {
    std::string bytes = good;
    // rng() % 4 is 0 to 3, so each input gets 1 to 4 edits.
    const int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits; ++e) {
      // The position is taken modulo the current size, which an earlier erase or insert may
      // already have changed.
      const std::size_t at = rng() % bytes.size();
      switch (rng() % 3) {
        case 0: bytes[at] = static_cast<char>(rng() % 256); break;
        // Removes 1 to 8 bytes; std::string::erase clamps the count when at is near the end.
        case 1: bytes.erase(at, 1 + rng() % 8); break;
        default: bytes.insert(at, 1, static_cast<char>(rng() % 256)); break;
      }
      // An erase can empty the string, and the next edit would then take rng() % 0; a one-byte
      // file keeps the modulo defined.
      if (bytes.empty()) bytes = "x";
    }
    auto r = store::parse(bytes);
    if (!r) {
      ++refused;
      continue;
    }
    // An accepted record must serialise and parse back to itself. A record with fields the parser
    // never filled would fail this, either through a refused serialised form or through a
    // mismatch.
    auto again = store::parse(store::to_pretty_json(r.value()));
    ASSERT_TRUE(again) << again.error().message;
    EXPECT_EQ(again.value(), r.value());
  }
  // More than 1000 refusals out of 3000 shows that most edits really damaged the file and did not
  // land only inside values.
  EXPECT_GT(refused, 1000);  // the damage really produced corrupt files
  // The test ends on a file cut in half, followed by 0xc3, a UTF-8 lead byte with no continuation
  // byte, and the next write must still replace it.
  spit(session_file(), good.substr(0, good.size() / 2) + "\xc3");
  expect_next_write_replaces();
}

}  // namespace
}  // namespace corvex::session
