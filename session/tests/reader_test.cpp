// The session file reader is hand-written for speed; here it is held against a general JSON
// reader (nlohmann/json) plus the record's typing rules, on generated and damaged documents.
#include <algorithm>
#include <limits>
#include <random>

#include <nlohmann/json.hpp>

#include "reference_reader.hpp"
#include "test_support.hpp"

namespace corvex::session {
namespace {

using nlohmann::json;
using testing::reference_parse;

// --- generated documents ----------------------------------------------------------------------------

class Generator {
 public:
  explicit Generator(std::uint32_t seed) : rng_(seed) {}

  // Mostly well-typed records, with a share of wrong types, missing keys, unknown and repeated
  // keys, in random order and spacing.
  std::string document() {
    // Each key is left out when roll is 0 (1 in 20), gets a value of any type when roll is 1 (1 in
    // 20), and otherwise gets a value shaped for that key, so most records pass the typing rules
    // while some lack a required key or carry a wrong type.
    static const char* kKeys[] = {"version", "accessToken", "refreshToken", "idToken", "expiresAt", "orgId",
                                  "userKey", "scopes", "updatedAt", "updatedBy", "extra", "nested"};
    std::vector<std::pair<std::string, std::string>> members;
    for (const char* key : kKeys) {
      const int roll = pick(20);
      if (roll == 0) continue;
      members.emplace_back(key, roll == 1 ? value(0) : typed(key));
    }
    // Zero to three extra members reuse keys drawn from all twelve entries, and the later of two
    // repeated keys must win in both readers.
    for (int extra = pick(4); extra > 0; --extra) members.emplace_back(kKeys[pick(12)], value(0));
    std::shuffle(members.begin(), members.end(), rng_);
    std::string out = ws() + "{";
    for (std::size_t m = 0; m < members.size(); ++m) {
      if (m) out += ws() + ",";
      out += ws() + quoted(members[m].first) + ws() + ":" + ws() + members[m].second + ws();
    }
    return out + "}" + ws();
  }

 private:
  int pick(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }

  std::string ws() {
    // Three of the seven entries are empty, so most gaps have no whitespace; the rest use space,
    // tab, newline and carriage return.
    static const char* kWs[] = {"", "", "", " ", "\n  ", "\t", "\r\n"};
    return kWs[pick(7)];
  }

  std::string quoted(std::string_view raw) { return "\"" + std::string(raw) + "\""; }

  std::string text() {
    // Pieces are JSON source text, joined and quoted without further escaping, so backslash
    // sequences reach the readers as escapes while the multi-byte pieces arrive as raw UTF-8; with
    // n from pick(6), empty strings occur too.
    static const char* kPieces[] = {"a", "Z9", "供应链", "😀", "\\n", "\\\"", "\\\\", "\\/", "\\u00e9", "\\u4F9B",
                                    "\\ud83d\\ude00", "\\u0000", "-", ":", " ", "eyJhbGciOiJIUzI1NiJ9"};
    std::string s;
    const int n = pick(6);
    for (int i = 0; i < n; ++i) s += kPieces[pick(16)];
    return quoted(s);
  }

  std::string number() {
    // The list lies on both sides of the uint32, int64 and uint64 limits: version accepts
    // 4294967295 but not 4294967296, an int64 field accepts 9223372036854775807 but not
    // 9223372036854775808, and fractions or exponents fail the integer fields.
    static const char* kNumbers[] = {"0", "1", "-1", "-0", "42", "1700000000000", "4294967295", "4294967296",
                                     "9223372036854775807", "9223372036854775808", "-9223372036854775808",
                                     "-9223372036854775809", "18446744073709551615", "18446744073709551616",
                                     "1.5", "2.0", "1e3", "-1E-2", "0.0", "123456789012345678901234567890"};
    return kNumbers[pick(20)];
  }

  std::string typed(std::string_view key) {
    if (key == "version") return pick(8) ? "1" : number();
    // rng_() yields 0 to 4294967295, so after the cast and subtraction a timestamp lies between
    // -99999 and 4294867296, negatives included.
    if (key == "expiresAt" || key == "updatedAt") return pick(3) ? std::to_string(static_cast<std::int64_t>(rng_()) - 99999) : number();
    if (key == "idToken" || key == "orgId" || key == "userKey") return pick(4) ? text() : "null";
    if (key == "scopes") {
      std::string out = "[";
      // Counting i down from n puts a comma after every element except the last, so 0 to 3
      // elements stay well formed.
      for (int i = pick(4); i > 0; --i) out += text() + (i > 1 ? "," + ws() : "");
      return out + "]";
    }
    if (key == "extra" || key == "nested") return value(0);
    return text();
  }

  std::string value(int depth) {
    // Past depth 2 only the six scalar cases remain, so value(0) nests at most three containers
    // deep.
    switch (pick(depth > 2 ? 6 : 9)) {
      case 0: case 1: return text();
      case 2: case 3: return number();
      case 4: return "null";
      case 5: return pick(2) ? "true" : "false";
      case 6: case 7: {
        std::string out = "[" + ws();
        const int n = pick(4);
        for (int i = 0; i < n; ++i) out += (i ? "," : "") + ws() + (pick(4) ? text() : value(depth + 1)) + ws();
        return out + "]";
      }
      default: {
        std::string out = "{";
        const int n = pick(3);
        for (int i = 0; i < n; ++i) out += (i ? "," : "") + ws() + text() + ":" + value(depth + 1);
        return out + ws() + "}";
      }
    }
  }

  std::mt19937 rng_;
};

// Acceptance is compared first, then the whole Session; being in a void helper, a failing ASSERT
// returns only from here and the caller's loop goes on.
void expect_same_verdict(const std::string& text) {
  const auto expected = reference_parse(text);
  const auto got = store::parse(text);
  ASSERT_EQ(got.has_value(), expected.has_value())
      << "document: " << text << "\nours: " << (got ? "accepted" : got.error().message);
  if (expected) {
    ASSERT_EQ(got.value(), *expected) << "document: " << text;
  }
}

TEST(SessionReader, AgreesWithAGeneralJsonReaderOnGeneratedDocuments) {
  Generator gen(7);
  int accepted = 0;
  for (int i = 0; i < 20000; ++i) {
    const std::string doc = gen.document();
    expect_same_verdict(doc);
    if (reference_parse(doc)) ++accepted;
  }
  EXPECT_GT(accepted, 2000);  // the generator reaches valid records, not only refusals
}

TEST(SessionReader, AgreesWithAGeneralJsonReaderOnDamagedRecords) {
  Session s;
  s.access_token = "eyJ\"x\\y";
  s.refresh_token = "r\n";
  s.id_token = "i";
  s.expires_at = -12;
  s.org_id = "o";
  s.user_key = "u:o";
  s.scopes = {"a", "供应链", ""};
  s.updated_at = 99;
  s.updated_by = "desktop";
  const std::string good = store::to_pretty_json(s);
  std::mt19937 rng(11);
  // Structure bytes, digits, the letters of true, false and null, a control byte and 0xff, which
  // never occurs in UTF-8; sizeof minus one leaves out the terminating NUL.
  static const char kInteresting[] = "{}[],:\"\\ 0123456789-+.eEtrufalsn\x01\xff";
  for (int i = 0; i < 20000; ++i) {
    std::string doc = good;
    const int edits = 1 + static_cast<int>(rng() % 3);
    // One to three edits each replace, delete or insert a byte; the empty check keeps rng() %
    // doc.size() from dividing by zero.
    for (int e = 0; e < edits && !doc.empty(); ++e) {
      const std::size_t at = rng() % doc.size();
      const char c = kInteresting[rng() % (sizeof kInteresting - 1)];
      switch (rng() % 3) {
        case 0: doc[at] = c; break;
        case 1: doc.erase(at, 1); break;
        default: doc.insert(at, 1, c); break;
      }
    }
    expect_same_verdict(doc);
  }
}

// Bytes that end or interrupt a document: a general reader may stop early at some of them, the
// session reader must refuse them all.
TEST(SessionReader, RefusesStrayBytesAroundAValidRecord) {
  const std::string good =
      R"({"version":1,"accessToken":"a","refreshToken":"r","expiresAt":1,"updatedAt":1,"updatedBy":"w"})";
  // The base record must pass, so each refusal below comes from the added byte.
  ASSERT_TRUE(store::parse(good));
  // The prefix {"version":1, is 13 bytes, so good.substr(13) resumes at the second member and that
  // NUL lands between members.
  const struct {
    const char* name;
    std::string doc;
  } cases[] = {
      {"NUL bytes after the record", good + std::string(7, '\0')},
      {"one NUL after the record", good + std::string(1, '\0')},
      {"NUL before the record", std::string(1, '\0') + good},
      {"NUL between members", std::string(R"({"version":1,)") + '\0' + good.substr(13)},
      {"raw NUL inside a string", std::string(R"({"version":1,"accessToken":"a)") + '\0' + good.substr(28)},
      {"a second value after the record", good + " {}"},
      {"a form feed after the record (not JSON whitespace)", good + "\f"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(store::parse(c.doc));
    expect_same_verdict(c.doc);
  }
}

TEST(SessionReader, RepeatedKeyKeepsTheLastValue) {
  const std::string doc =
      R"({"version":1,"accessToken":5,"accessToken":"second","refreshToken":"r","expiresAt":1.5,"expiresAt":7,)"
      R"("scopes":[1],"scopes":["ok"],"updatedAt":1,"updatedBy":"w"})";
  // The earlier duplicates have wrong types (5, 1.5, [1]), so the record passes only if the later
  // value replaces the earlier one before typing.
  expect_same_verdict(doc);
  auto r = store::parse(doc);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->access_token, "second");
  EXPECT_EQ(r->expires_at, 7);
  EXPECT_EQ(r->scopes, std::vector<std::string>{"ok"});
}

TEST(SessionReader, DeepNestingInAnUnknownKeyIsWalkedWithoutRecursion) {
  const std::string doc = R"({"version":1,"accessToken":"a","refreshToken":"r","expiresAt":1,"updatedAt":1,"updatedBy":"w","x":)" +
                          std::string(200000, '[') + std::string(200000, ']') + "}";
  EXPECT_TRUE(store::parse(doc));
  // Dropping the final "]}" leaves one array and the object open, which must be refused.
  EXPECT_FALSE(store::parse(doc.substr(0, doc.size() - 2)));
}

}  // namespace
}  // namespace corvex::session
