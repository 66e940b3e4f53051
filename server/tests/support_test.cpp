// Pure helpers: dates, money, encodings, CSV, tokens.
#include <gtest/gtest.h>

#include "auth/crypto.hpp"
#include "auth/jwt.hpp"
#include "common/clock.hpp"
#include "common/text.hpp"
#include "resources/downloads.hpp"

namespace corvex {
namespace {

TEST(Support, MoneyRoundsTheDecimalMeant) {
  // 1.005 and 2.675 are stored slightly below the written decimal, yet round_money must give 1.01
  // and 2.68. -1.005 must give -1.01, and 0.1 + 0.2 must give exactly 0.3.
  const std::vector<std::pair<double, double>> cases = {{1.005, 1.01}, {2.675, 2.68}, {-1.005, -1.01}, {0.1 + 0.2, 0.3},
                                                        {12.344, 12.34}, {1e9 + 0.125, 1e9 + 0.13}, {0, 0}};
  for (auto [in, out] : cases) EXPECT_DOUBLE_EQ(round_money(in), out) << in;
}

TEST(Support, DatesAndTimestamps) {
  // 2000 is a leap year because it divides by 400, while 1900 divides by 100 only. "2027-1-01"
  // fails for its one-digit month, and a trailing "T" is refused.
  for (const char* ok : {"2024-02-29", "2027-12-31", "2000-02-29"}) EXPECT_TRUE(is_valid_date(ok)) << ok;
  for (const char* bad : {"2023-02-29", "1900-02-29", "2027-13-01", "2027-1-01", "2027-01-01T", "", "abcd-ef-gh"})
    EXPECT_FALSE(is_valid_date(bad)) << bad;
  // 1800000000000 ms is 2027-01-15T08:00:00Z, the same instant the fixtures use as their clock.
  EXPECT_EQ(parse_iso("2027-01-15T08:00:00Z"), 1800000000000);
  // 16:00 at +08:00 is 08:00 UTC, so an offset is subtracted to reach the same millisecond count.
  EXPECT_EQ(parse_iso("2027-01-15T16:00:00+08:00"), 1800000000000);
  EXPECT_EQ(parse_iso("2027-01-15T08:00:00.250Z"), 1800000000250);
  // A bare date parses to 00:00 UTC: 1800000000000 − 8 × 3600000 is eight hours before 08:00Z.
  EXPECT_EQ(parse_iso("2027-01-15"), 1800000000000 - 8 * 3600000);
  EXPECT_FALSE(parse_iso("2027-01-15T25:00:00Z"));
  // Trailing text after the zone makes the whole parse fail rather than being ignored.
  EXPECT_FALSE(parse_iso("2027-01-15T08:00:00Zjunk"));
  EXPECT_EQ(format_iso_utc(1800000000250), "2027-01-15T08:00:00.250Z");
  EXPECT_EQ(format_date_utc(1800000000000), "2027-01-15");
}

TEST(Support, Base64UrlRoundTrips) {
  for (std::string s : {"", "f", "fo", "foo", "foob", "\xff\xfe\x00\x01"}) EXPECT_EQ(base64url_decode(base64url_encode(s)), s);
  // A single character cannot form a base64url group. '+' and '/' belong to standard base64, not
  // to the URL alphabet, so both decodes fail.
  EXPECT_FALSE(base64url_decode("a"));
  EXPECT_FALSE(base64url_decode("ab+/"));
}

TEST(Support, CsvQuotesEveryCell) {
  downloads::Table t{{"SKU", "名称"}, {{"A\"1", "x,y"}, {"", "line\nbreak"}}, {}, ""};
  // Every cell is quoted, an embedded quote is doubled, and commas and line breaks stay inside the
  // quotes. Even an empty cell becomes "".
  EXPECT_EQ(downloads::to_csv(t), "\xEF\xBB\xBF\"SKU\",\"名称\"\n\"A\"\"1\",\"x,y\"\n\"\",\"line\nbreak\"\n");
}

TEST(Support, JwtChecksSignatureAndExpiry) {
  std::string tok = jwt::sign({{"sub", "u"}, {"exp", 1000}}, "k1");
  EXPECT_TRUE(jwt::verify(tok, "k1", 999).ok());
  // With exp 1000, a check at 999 passes and one at 1000 fails, so a token has expired from the
  // exp second itself.
  EXPECT_EQ(jwt::verify(tok, "k1", 1000).error, jwt::VerifyError::kExpired);
  EXPECT_EQ(jwt::verify(tok, "k2", 999).error, jwt::VerifyError::kBadSignature);
  EXPECT_FALSE(jwt::verify(jwt::sign({{"sub", "u"}}, "k1"), "k1", 0).ok()) << "no exp, no entry";
}

TEST(Support, PasswordHashesAreSaltedAndVerified) {
  std::string a = crypto::hash_password("s3cret-pw", 1000), b = crypto::hash_password("s3cret-pw", 1000);
  // Two hashes of the same password differ, so each carries its own salt. A stored value with 0
  // iterations or with no recognised format never verifies.
  EXPECT_NE(a, b);
  EXPECT_TRUE(crypto::verify_password("s3cret-pw", a));
  EXPECT_FALSE(crypto::verify_password("s3cret-pW", a));
  EXPECT_FALSE(crypto::verify_password("s3cret-pw", "pbkdf2-sha256$0$x$y"));
  EXPECT_FALSE(crypto::verify_password("s3cret-pw", "plain"));
}

}  // namespace
}  // namespace corvex
