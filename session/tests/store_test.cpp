/*
 * Tests the session store: the exact pretty JSON it writes and that parse reads it back, how user
 * keys are derived, where the runtime directory comes from, the freshness rule that decides
 * whether a write replaces the stored record, and the file effects of writes, reads and clears.
 * StoreTest cases run in a fresh runtime directory from RuntimeDirTest that does not exist until
 * the first write makes it. Each freshness case starts from store::clear(), so a record left by an
 * earlier case cannot decide the outcome.
 */
#include <sys/stat.h>

#include <iostream>

#include "test_support.hpp"

namespace corvex::session {
namespace {

using testing::make_session;
using testing::mode_of;
using testing::RuntimeDirTest;
using testing::slurp;
using testing::spit;

TEST(PrettyJson, FullRecordIsByteExact) {
  Session s;
  s.access_token = "a\"b\\c";
  s.refresh_token = "line\nbreak\ttab\x01";
  s.id_token = "id";
  s.expires_at = -5;
  s.org_id = "o1";
  s.user_key = "u1:o1";
  s.scopes = {"a", "供应链/采购"};
  s.updated_at = 1700000000000;
  s.updated_by = "desktop";
  EXPECT_EQ(store::to_pretty_json(s),
            "{\n"
            "  \"version\": 1,\n"
            "  \"accessToken\": \"a\\\"b\\\\c\",\n"
            "  \"refreshToken\": \"line\\nbreak\\ttab\\u0001\",\n"
            "  \"idToken\": \"id\",\n"
            "  \"expiresAt\": -5,\n"
            "  \"orgId\": \"o1\",\n"
            "  \"userKey\": \"u1:o1\",\n"
            "  \"scopes\": [\n"
            "    \"a\",\n"
            "    \"供应链/采购\"\n"
            "  ],\n"
            "  \"updatedAt\": 1700000000000,\n"
            "  \"updatedBy\": \"desktop\"\n"
            "}");
  auto back = store::parse(store::to_pretty_json(s));
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(back.value(), s);
}

// Unset idToken, orgId and userKey are left out rather than written as null, while expiresAt and
// updatedAt print 0 and empty scopes print as [].
TEST(PrettyJson, AbsentOptionalsAreOmittedAndEmptyScopesStayOnOneLine) {
  Session s;
  s.access_token = "a";
  s.refresh_token = "r";
  s.updated_by = "x";
  EXPECT_EQ(store::to_pretty_json(s),
            "{\n  \"version\": 1,\n  \"accessToken\": \"a\",\n  \"refreshToken\": \"r\",\n  \"expiresAt\": 0,\n"
            "  \"scopes\": [],\n  \"updatedAt\": 0,\n  \"updatedBy\": \"x\"\n}");
}

// An empty stored key counts as absent; then ":" plus orgId is used, and with orgId also empty or
// absent the key is "__legacy__", so {"", "o1"} gives ":o1".
TEST(UserKey, Rules) {
  struct Case {
    std::optional<std::string> user_key, org_id;
    std::string expected;
  } cases[] = {
      {"u1:o1", "o2", "u1:o1"},
      {"", "o1", ":o1"},
      {std::nullopt, "o1", ":o1"},
      {std::nullopt, "", "__legacy__"},
      {"", std::nullopt, "__legacy__"},
      {std::nullopt, std::nullopt, "__legacy__"},
  };
  for (const auto& c : cases) {
    Session s;
    s.user_key = c.user_key;
    s.org_id = c.org_id;
    EXPECT_EQ(user_key_of(s), c.expected) << c.user_key.value_or("<none>") << " / " << c.org_id.value_or("<none>");
  }
}

// Once set, even to an empty string, the variable decides the directory; only when it is unset
// does the path fall back to HOME/.corvex/runtime. HOME is put back at the end.
TEST(RuntimeDir, EnvironmentWinsEvenWhenEmptyElseHome) {
  const char* old_home = std::getenv("HOME");
  const std::string saved_home = old_home ? old_home : "";
  ::setenv("CORVEX_SESSION_RUNTIME_DIR", "/some/where", 1);
  EXPECT_EQ(runtime_dir(), std::filesystem::path("/some/where"));
  ::setenv("CORVEX_SESSION_RUNTIME_DIR", "", 1);
  EXPECT_EQ(runtime_dir(), std::filesystem::path(""));
  ::unsetenv("CORVEX_SESSION_RUNTIME_DIR");
  ::setenv("HOME", "/home/someone", 1);
  EXPECT_EQ(runtime_dir(), std::filesystem::path("/home/someone/.corvex/runtime"));
  EXPECT_EQ(session_file_path(), std::filesystem::path("/home/someone/.corvex/runtime/corvex-session.json"));
  if (old_home) ::setenv("HOME", saved_home.c_str(), 1); else ::unsetenv("HOME");
}

class StoreTest : public RuntimeDirTest {};

// The freshness rule, seen through the file: which record is there after writing `next` over `current`.
TEST_F(StoreTest, FreshnessRule) {
  struct Case {
    const char* name;
    Session current;
    Session next;
    bool replaced;
  };
  // Takes the Session by value and returns the changed copy, so base stays the same for every row.
  auto with = [](Session s, auto change) { change(s); return s; };
  const Session base = make_session("u1:o1", "A", 1000);
  // With the same computed user key a smaller expiry is skipped, a larger one written, and an
  // equal one rewritten only when both tokens match; a different computed key replaced the record
  // even with expiry 1, and ":o1" matches a record with no stored key and orgId o1.
  const Case cases[] = {
      {"same tokens, same expiry: rewritten (scopes, writer change)", base,
       with(base, [](Session& s) { s.scopes = {"x", "y"}; s.updated_by = "launcher"; s.updated_at += 5; }), true},
      {"same tokens, smaller expiry: skipped", base, with(base, [](Session& s) { s.expires_at = 999; }), false},
      {"same tokens, larger expiry: written", base, with(base, [](Session& s) { s.expires_at = 1001; }), true},
      {"new tokens, equal expiry: skipped", base, make_session("u1:o1", "B", 1000), false},
      {"only the refresh token differs, equal expiry: skipped", base,
       with(base, [](Session& s) { s.refresh_token = "other"; }), false},
      {"new tokens, smaller expiry: skipped", base, make_session("u1:o1", "B", 10), false},
      {"new tokens, larger expiry: written", base, make_session("u1:o1", "B", 1001), true},
      {"other user, older expiry: written", base, make_session("u2:o1", "B", 1), true},
      {"same user key through orgId fallback: rule applies", with(base, [](Session& s) { s.user_key.reset(); }),
       make_session(":o1", "B", 1000), false},
      {"legacy record vs keyed record: different users", with(base, [](Session& s) { s.user_key.reset(); s.org_id.reset(); }),
       make_session("u1:o1", "B", 1), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clearing first leaves only current on disk.
    ASSERT_TRUE(store::clear());
    ASSERT_TRUE(store::write_unlocked(c.current));
    auto written = store::write_unlocked(c.next);
    ASSERT_TRUE(written) << written.error().display();  // a skipped write still reports success
    auto now = store::read();
    ASSERT_TRUE(now);
    EXPECT_EQ(*now, c.replaced ? c.next : c.current);
    // is_stale_write must give the same verdict the file shows.
    EXPECT_EQ(store::is_stale_write(c.current, c.next), !c.replaced);
  }
}

TEST_F(StoreTest, WriteCreatesPrivateDirectoryAndFileAndLeavesNoTemporary) {
  ASSERT_FALSE(std::filesystem::exists(dir_));
  const Session s = make_session("u1:o1", "A", 1);
  ASSERT_TRUE(store::write_unlocked(s));
  // The directory comes out 0700 and the file 0600; the temporary name is the target stem with
  // ".tmp." and the process id.
  EXPECT_EQ(mode_of(dir_), 0700u);
  EXPECT_EQ(mode_of(session_file()), 0600u);
  EXPECT_EQ(slurp(session_file()), store::to_pretty_json(s));
  EXPECT_FALSE(std::filesystem::exists(temp_path_for(session_file())));
  EXPECT_EQ(temp_path_for(session_file()).filename(), "corvex-session.tmp." + std::to_string(::getpid()));

  // A loosened directory is tightened again by the next write.
  ::chmod(dir_.c_str(), 0755);
  ASSERT_TRUE(store::write_unlocked(make_session("u2:o1", "B", 1)));
  EXPECT_EQ(mode_of(dir_), 0700u);
}

// Only the user's own directory is made private; a shared one keeps its bits, and the write goes
// on either way.
TEST_F(StoreTest, WriteTightensOnlyTheUsersOwnDirectory) {
  struct Case {
    const char* name;
    unsigned mode_before;
    bool other_owner;  // chowned to another uid (needs root)
    unsigned mode_after;
  };
  const Case cases[] = {
      {"own directory, open bits: tightened", 0755, false, 0700},
      {"own directory, group bits and setgid: tightened", 02770, false, 0700},
      {"own directory, already private: unchanged", 0700, false, 0700},
      {"own sticky directory (shared, like /tmp): kept", 01777, false, 01777},
      {"directory of another user: kept", 0755, true, 0755},
      {"sticky directory of another user: kept", 01777, true, 01777},
  };
  // Handing a directory to another uid needs root, so those rows are reported and skipped
  // otherwise.
  const bool root = ::geteuid() == 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.other_owner && !root) {
      std::cout << "[ SKIPPED  ] row \"" << c.name << "\": giving a directory to another uid needs root\n";
      continue;
    }
    // This also removes the previous row's record; with the same user key and expiry but new
    // tokens, the freshness rule would otherwise skip this write and the read below would fail.
    std::filesystem::remove_all(dir_);
    ASSERT_TRUE(std::filesystem::create_directory(dir_));
    ASSERT_EQ(::chmod(dir_.c_str(), c.mode_before), 0);
    if (c.other_owner) {
      ASSERT_EQ(::chown(dir_.c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(mode_of(dir_), c.mode_before);

    const Session s = make_session("u1:o1", std::string("A-") + c.name, 1);
    auto written = store::write_unlocked(s);
    ASSERT_TRUE(written) << written.error().display();
    // mode_of keeps setgid and sticky bits, so 02770 must really drop to 0700 and 01777 stay
    // whole.
    EXPECT_EQ(mode_of(dir_), c.mode_after) << std::oct << mode_of(dir_);
    EXPECT_EQ(store::read(), s);
    EXPECT_EQ(mode_of(session_file()), 0600u);
  }
}

TEST_F(StoreTest, FailedWriteLeavesPreviousFileIntact) {
  const Session first = make_session("u1:o1", "A", 1);
  ASSERT_TRUE(store::write_unlocked(first));
  const auto before = slurp(session_file());

  // A directory where the temporary file should go makes the open fail.
  std::filesystem::create_directories(temp_path_for(session_file()) / "blocker");
  // A different user key, so the freshness rule allows this write; the failure comes from opening
  // the temporary path.
  auto r = store::write_unlocked(make_session("u2:o1", "B", 2));
  ASSERT_FALSE(r);
  // The error text is "session io: " followed by the system message.
  EXPECT_EQ(r.error().display(), "session io: Is a directory");
  EXPECT_EQ(slurp(session_file()), before);
  EXPECT_EQ(store::read(), first);

  std::filesystem::remove_all(temp_path_for(session_file()));
  ASSERT_TRUE(store::write_unlocked(make_session("u2:o1", "B", 2)));
  EXPECT_EQ(store::read()->access_token, "B");
}

TEST_F(StoreTest, RecordThatIsNotUtf8IsRefusedAndChangesNothing) {
  const Session first = make_session("u1:o1", "A", 1);
  ASSERT_TRUE(store::write_unlocked(first));
  // The 0xff byte makes the record not UTF-8; a different user key rules out the freshness rule as
  // the reason it is refused.
  auto r = store::write_unlocked(make_session("u2:o1", "bad\xff", 2));
  ASSERT_FALSE(r);
  EXPECT_EQ(store::read(), first);
}

TEST_F(StoreTest, ReadAndClearErrors) {
  auto missing = store::read_from(session_file());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().display(), "session io: No such file or directory");
  EXPECT_FALSE(store::read());

  EXPECT_TRUE(store::clear());  // nothing there: still success
  ASSERT_TRUE(store::write_unlocked(make_session("u1:o1", "A", 1)));
  EXPECT_TRUE(store::clear());
  EXPECT_FALSE(std::filesystem::exists(session_file()));

  // Making the session path a non-empty directory makes removing it fail.
  std::filesystem::create_directories(session_file() / "inside");
  auto r = store::clear();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(), "session io: Is a directory");
}

TEST_F(StoreTest, WriteToAnyPathUsesItsOwnTemporaryName) {
  const auto target = root_ / "elsewhere" / "other.json";
  const Session s = make_session("u1:o1", "A", 1);
  // The parent directory does not exist beforehand, so write_to creates it.
  ASSERT_TRUE(store::write_to(target, s));
  EXPECT_EQ(store::read_from(target).value(), s);
  // The temporary name swaps the extension: other.json becomes other.tmp.<pid>.
  EXPECT_EQ(temp_path_for(target).filename(), "other.tmp." + std::to_string(::getpid()));
  ASSERT_TRUE(store::clear_at(target));
  EXPECT_FALSE(std::filesystem::exists(target));
}

}  // namespace
}  // namespace corvex::session
