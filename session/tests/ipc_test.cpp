/*
 * Tests the command layer over the session store. It covers the guard rule that decides whether a
 * write may replace the current record, and the parsing of write arguments from JSON with error
 * messages that name the bad key. It also runs the read, write and clear commands against the
 * fixture's runtime directory. Clear is checked for its sign-out marker, audit line and sign-out
 * view, and later writes for how the marker and guards interact. Dispatch is checked for refusing
 * unknown commands and bad arguments before anything touches the disk.
 */
#include <regex>

#include "test_support.hpp"

namespace corvex::session {
namespace {

using ipc::SessionWriteGuard;
using ipc::WriteArgs;
using nlohmann::json;
using testing::make_session;
using testing::RuntimeDirTest;
using testing::slurp;

// The refresh token is derived from the access token, so two writes with different access tokens
// differ in both tokens.
WriteArgs args_for(const std::string& user_key, const std::string& access, std::int64_t expires_at) {
  WriteArgs a;
  a.access_token = access;
  a.refresh_token = "refresh-" + access;
  a.expires_at = expires_at;
  a.org_id = "o1";
  a.user_key = user_key;
  a.scopes = {"supply"};
  a.updated_by = "desktop";
  return a;
}

// The guard takes user_key_of(s), the computed key, and not the stored field; the last two
// Guard.Rules cases show why this matters.
SessionWriteGuard guard_of(const Session& s) {
  return SessionWriteGuard{s.access_token, s.refresh_token, user_key_of(s), s.updated_at};
}

TEST(Guard, Rules) {
  const Session cur = make_session("u1:o1", "A", 10);
  // Copies a guard that matches cur and applies one change, so each refused case differs from a
  // match in one field only.
  auto with = [&](auto change) { SessionWriteGuard g = guard_of(cur); change(g); return g; };
  // keyless has no stored user key. Its computed key is ":o1" (see the read view test below),
  // which is why only the guard holding ":o1" matches it.
  Session keyless = cur;
  keyless.user_key.reset();
  struct Case {
    const char* name;
    SessionWriteGuard guard;
    std::optional<Session> current;
    bool marker;
    bool allowed;
  } cases[] = {
      {"empty guard, nobody signed in", {}, std::nullopt, false, true},
      {"empty guard after an explicit sign-out", {}, std::nullopt, true, false},
      {"non-empty guard, nobody signed in", guard_of(cur), std::nullopt, false, false},
      {"empty guard, someone signed in", {}, cur, false, false},
      {"matching guard", guard_of(cur), cur, false, true},
      {"matching guard ignores the marker", guard_of(cur), cur, true, true},
      {"stale updatedAt", with([](auto& g) { g.updated_at = *g.updated_at - 1; }), cur, false, false},
      {"missing updatedAt", with([](auto& g) { g.updated_at.reset(); }), cur, false, false},
      {"other access token", with([](auto& g) { g.access_token = "X"; }), cur, false, false},
      {"missing refresh token", with([](auto& g) { g.refresh_token.reset(); }), cur, false, false},
      {"other user key", with([](auto& g) { g.user_key = "u2:o1"; }), cur, false, false},
      {"missing user key", with([](auto& g) { g.user_key.reset(); }), cur, false, false},
      {"user key compared with the computed key", with([](auto& g) { g.user_key = ":o1"; }), keyless, false, true},
      {"stored key is not what counts", with([](auto& g) { g.user_key = "u1:o1"; }), keyless, false, false},
  };
  // The table's rule: an empty guard is allowed only when nobody is signed in and there is no
  // sign-out marker. A non-empty guard is allowed only when every field matches the current
  // record, and then the marker does not matter.
  for (const auto& c : cases) {
    EXPECT_EQ(ipc::guard_allows(c.guard, c.current, c.marker), c.allowed) << c.name;
  }
}

TEST(WriteArgsValidation, AcceptsTheDocumentedShapes) {
  auto full = ipc::parse_write_args(json::parse(R"({
      "accessToken":"a","refreshToken":"r","idToken":"i","expiresAt":-7,"orgId":"o","userKey":"u:o",
      "scopes":["x","y"],"updatedBy":"desktop",
      "expectedSession":{"accessToken":"a0","refreshToken":null,"userKey":"u:o","updatedAt":9223372036854775807}})"));
  ASSERT_TRUE(full) << full.error();
  EXPECT_EQ(full->expires_at, -7);
  EXPECT_EQ(full->id_token, "i");
  EXPECT_EQ(full->scopes, (std::vector<std::string>{"x", "y"}));
  ASSERT_TRUE(full->expected_session);
  EXPECT_EQ(full->expected_session->access_token, "a0");
  // A null refreshToken inside the guard reads as absent and is not a refusal.
  EXPECT_FALSE(full->expected_session->refresh_token);
  EXPECT_EQ(full->expected_session->updated_at, INT64_MAX);

  // Null idToken and orgId read as absent, and an absent userKey stays absent. "expectedSession":
  // null means no guard at all, unlike the {} case below.
  auto minimal = ipc::parse_write_args(json::parse(
      R"({"accessToken":"a","refreshToken":"r","idToken":null,"expiresAt":-9223372036854775808,"orgId":null,"scopes":[],"updatedBy":"d","expectedSession":null})"));
  ASSERT_TRUE(minimal) << minimal.error();
  EXPECT_FALSE(minimal->id_token);
  EXPECT_FALSE(minimal->org_id);
  EXPECT_FALSE(minimal->user_key);
  EXPECT_FALSE(minimal->expected_session);
  EXPECT_EQ(minimal->expires_at, INT64_MIN);

  auto empty_guard = ipc::parse_write_args(
      json::parse(R"({"accessToken":"a","refreshToken":"r","expiresAt":1,"scopes":[],"updatedBy":"d","expectedSession":{}})"));
  ASSERT_TRUE(empty_guard);
  ASSERT_TRUE(empty_guard->expected_session);
  // {} gives a guard that is present but empty, which Guard.Rules treats differently from having
  // no guard.
  EXPECT_TRUE(empty_guard->expected_session->is_empty());
}

TEST(WriteArgsValidation, RefusesWithAMessageNamingTheKey) {
  const json base = json::parse(R"({"accessToken":"a","refreshToken":"r","expiresAt":1,"scopes":[],"updatedBy":"d"})");
  struct Case {
    const char* name;
    json args;
    const char* key_in_message;
  };
  // with replaces one key and without removes one, so each case differs from the valid base in a
  // single key.
  auto with = [&](const char* key, json value) { json a = base; a[key] = std::move(value); return a; };
  auto without = [&](const char* key) { json a = base; a.erase(key); return a; };
  const Case cases[] = {
      {"not an object", json::array(), "object"},
      {"missing accessToken", without("accessToken"), "accessToken"},
      {"missing refreshToken", without("refreshToken"), "refreshToken"},
      {"missing expiresAt", without("expiresAt"), "expiresAt"},
      {"missing scopes", without("scopes"), "scopes"},
      {"missing updatedBy", without("updatedBy"), "updatedBy"},
      {"accessToken null", with("accessToken", nullptr), "accessToken"},
      {"accessToken a number", with("accessToken", 5), "accessToken"},
      {"idToken a number", with("idToken", 5), "idToken"},
      {"orgId a list", with("orgId", json::array()), "orgId"},
      {"userKey a bool", with("userKey", true), "userKey"},
      {"expiresAt fractional", with("expiresAt", 1.5), "expiresAt"},
      {"expiresAt a float with no fraction", json::parse(R"({"accessToken":"a","refreshToken":"r","expiresAt":2.0,"scopes":[],"updatedBy":"d"})"), "expiresAt"},
      {"expiresAt above int64", with("expiresAt", 9223372036854775808ull), "expiresAt"},
      {"expiresAt text", with("expiresAt", "1"), "expiresAt"},
      {"scopes a text", with("scopes", "a"), "scopes"},
      {"scopes with a number", with("scopes", json::array({"a", 1})), "scopes"},
      {"guard not an object", with("expectedSession", "x"), "expectedSession"},
      {"guard updatedAt fractional", with("expectedSession", json{{"updatedAt", 1.5}}), "expectedSession.updatedAt"},
      {"guard accessToken a number", with("expectedSession", json{{"accessToken", 1}}), "expectedSession.accessToken"},
  };
  for (const auto& c : cases) {
    auto r = ipc::parse_write_args(c.args);
    ASSERT_FALSE(r) << c.name;
    // The message must contain the key's path, which for guard fields is dotted, such as
    // "expectedSession.updatedAt".
    EXPECT_NE(r.error().find(c.key_in_message), std::string::npos) << c.name << ": " << r.error();
  }
}

class IpcTest : public RuntimeDirTest {};

TEST_F(IpcTest, ReadViewHasEveryKeyInOrderAndTheComputedUserKey) {
  EXPECT_TRUE(ipc::read_session_credential().is_null());
  // The user key is removed so the view must compute one from the empty user part and org "o1",
  // giving ":o1".
  WriteArgs a = args_for("", "A", 42);
  a.user_key.reset();
  // The write stamps updatedAt itself, so the test can only bound it between the clock readings
  // taken before and after.
  const std::int64_t before = now_millis();
  ASSERT_TRUE(ipc::write_session_credential(a).ok);
  const auto view = ipc::read_session_credential();
  const std::int64_t updated_at = view.at("updatedAt").get<std::int64_t>();
  EXPECT_GE(updated_at, before);
  EXPECT_LE(updated_at, now_millis());
  // Comparing the whole dump checks key order too: loggedOut comes first, and an absent idToken
  // appears as null and not as a missing key.
  EXPECT_EQ(view.dump(), R"({"loggedOut":false,"accessToken":"A","refreshToken":"refresh-A","idToken":null,"expiresAt":42,)"
                         R"("orgId":"o1","userKey":":o1","scopes":["supply"],"updatedBy":"desktop","updatedAt":)" +
                             std::to_string(updated_at) + "}");
  EXPECT_FALSE(store::read()->user_key);  // the stored record keeps what was given
}

TEST_F(IpcTest, ClearLeavesMarkerAuditLineAndTheSignOutView) {
  ASSERT_TRUE(ipc::write_session_credential(args_for("u1:o1", "A", 1)).ok);
  const std::int64_t before = now_millis();
  const auto reply = ipc::clear_session_credential();
  ASSERT_TRUE(reply.ok) << reply.error;
  EXPECT_TRUE(reply.value.is_null());
  const std::int64_t after = now_millis();

  EXPECT_FALSE(std::filesystem::exists(session_file()));
  const auto marker = slurp(file(kLogoutMarkerName));
  ASSERT_TRUE(marker);
  // The marker holds only decimal digits, with no trailing newline; they are a millisecond time
  // between the readings taken around the clear.
  ASSERT_TRUE(std::regex_match(*marker, std::regex("[0-9]+"))) << *marker;  // no line end
  const std::int64_t at = std::stoll(*marker);
  EXPECT_GE(at, before);
  EXPECT_LE(at, after);
  EXPECT_EQ(testing::mode_of(file(kLogoutMarkerName)), 0600u);

  // The audit line is compact JSON with at, event, pid and process in that order, ending in a line
  // feed; process is this test binary's name.
  const std::string line = R"({"at":)" + std::to_string(at) + R"(,"event":"explicit_logout","pid":)" +
                           std::to_string(::getpid()) + R"(,"process":"session_ipc_test"})" + "\n";
  EXPECT_EQ(slurp(file(kAuditLogName)), line);
  EXPECT_EQ(testing::mode_of(file(kAuditLogName)), 0600u);

  // The sign-out view keeps every key, filled with empty strings, zeros and an empty list, so
  // clients can read it the same way as a signed-in view.
  EXPECT_EQ(ipc::read_session_credential().dump(),
            R"({"loggedOut":true,"accessToken":"","refreshToken":"","idToken":null,"expiresAt":0,"orgId":null,)"
            R"("userKey":"","scopes":[],"updatedBy":"logout","updatedAt":0})");

  // A second sign-out appends to the log; the first line must stay unchanged at its start.
  ASSERT_TRUE(ipc::clear_session_credential().ok);  // a second sign-out appends a second line
  const auto log = slurp(file(kAuditLogName));
  EXPECT_EQ(std::count(log->begin(), log->end(), '\n'), 2);
  EXPECT_EQ(log->substr(0, line.size()), line);
}

TEST_F(IpcTest, GuardedWritesThroughTheStates) {
  // Nobody signed in: the empty guard is accepted.
  WriteArgs first = args_for("u1:o1", "A", 10);
  first.expected_session = SessionWriteGuard{};
  ASSERT_TRUE(ipc::write_session_credential(first).ok);
  // The stored record is taken as it is after the write, because only the store knows the
  // updatedAt it was given.
  const Session current = *store::read();

  // Someone signed in: the empty guard and a stale guard are refused, a matching one accepted.
  WriteArgs renew = args_for("u1:o1", "B", 20);
  renew.expected_session = SessionWriteGuard{};
  EXPECT_EQ(ipc::write_session_credential(renew).error, "session changed");
  renew.expected_session = guard_of(current);
  // An updatedAt one millisecond behind the stored one makes an otherwise matching guard stale.
  renew.expected_session->updated_at = current.updated_at - 1;
  EXPECT_EQ(ipc::write_session_credential(renew).error, "session changed");
  EXPECT_EQ(store::read(), current);  // refused writes change nothing
  renew.expected_session = guard_of(current);
  ASSERT_TRUE(ipc::write_session_credential(renew).ok);
  EXPECT_EQ(store::read()->access_token, "B");

  // After an explicit sign-out the empty guard is refused (stale tokens stay unpublished)...
  ASSERT_TRUE(ipc::clear_session_credential().ok);
  WriteArgs stale = args_for("u1:o1", "B", 20);
  stale.expected_session = SessionWriteGuard{};
  // After a clear nobody is signed in but the marker exists, so the empty guard is refused, as in
  // the second Guard.Rules case.
  EXPECT_EQ(ipc::write_session_credential(stale).error, "session changed");
  EXPECT_TRUE(std::filesystem::exists(file(kLogoutMarkerName)));
  EXPECT_FALSE(store::read());

  // ...while an unguarded write (a fresh sign-in) goes through and removes the marker.
  ASSERT_TRUE(ipc::write_session_credential(args_for("u2:o1", "C", 30)).ok);
  EXPECT_FALSE(std::filesystem::exists(file(kLogoutMarkerName)));
  EXPECT_EQ(ipc::read_session_credential().at("userKey"), "u2:o1");
}

// An expiry of 50, older than the stored 100, leaves the record at "A", yet the reply is success
// and the marker is still removed.
TEST_F(IpcTest, WriteSkippedByFreshnessStillSucceedsAndRemovesTheMarker) {
  ASSERT_TRUE(ipc::write_session_credential(args_for("u1:o1", "A", 100)).ok);
  testing::spit(file(kLogoutMarkerName), "1");
  const auto reply = ipc::write_session_credential(args_for("u1:o1", "OLD", 50));
  EXPECT_TRUE(reply.ok);
  EXPECT_EQ(store::read()->access_token, "A");
  EXPECT_FALSE(std::filesystem::exists(file(kLogoutMarkerName)));
}

// A directory at the marker path makes writing the marker fail. The reply carries the bare system
// message without the "session io: " prefix, the session survives and no audit line is written,
// which shows the marker comes first.
TEST_F(IpcTest, MarkerFailureAnswersTheSystemMessageAndKeepsTheSession) {
  ASSERT_TRUE(ipc::write_session_credential(args_for("u1:o1", "A", 1)).ok);
  std::filesystem::create_directories(file(kLogoutMarkerName) / "x");
  const auto reply = ipc::clear_session_credential();
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.error, "Is a directory");
  EXPECT_TRUE(store::read());
  EXPECT_FALSE(std::filesystem::exists(file(kAuditLogName)));
}

// A non-empty directory at the session file's path makes store operations fail; both commands
// report them with the "session io: " prefix.
TEST_F(IpcTest, StoreFailureIsReportedAsSessionIo) {
  std::filesystem::create_directories(session_file() / "x");
  const auto w = ipc::write_session_credential(args_for("u1:o1", "A", 1));
  EXPECT_FALSE(w.ok);
  EXPECT_EQ(w.error.rfind("session io: ", 0), 0u) << w.error;
  const auto c = ipc::clear_session_credential();
  EXPECT_EQ(c.error, "session io: Is a directory");
}

TEST_F(IpcTest, DispatchValidatesBeforeRunning) {
  EXPECT_TRUE(ipc::handles("read_session_credential"));
  EXPECT_TRUE(ipc::handles("write_session_credential"));
  EXPECT_TRUE(ipc::handles("clear_session_credential"));
  EXPECT_FALSE(ipc::handles("take_pending_sso_results"));

  auto unknown = ipc::dispatch("take_pending_sso_results", json::object());
  EXPECT_FALSE(unknown.ok);
  EXPECT_EQ(unknown.error, "unknown command: take_pending_sso_results");

  auto refused = ipc::dispatch("write_session_credential",
                               json::parse(R"({"accessToken":"a","refreshToken":"r","expiresAt":1.5,"scopes":[],"updatedBy":"d"})"));
  EXPECT_FALSE(refused.ok);
  EXPECT_NE(refused.error.find("expiresAt"), std::string::npos);
  // The runtime directory still does not exist, which shows that validation failed before the lock
  // was taken, since taking the lock creates the directory.
  EXPECT_FALSE(std::filesystem::exists(dir_));  // nothing ran: not even the lock was taken

  auto written = ipc::dispatch("write_session_credential",
                               json::parse(R"({"accessToken":"a","refreshToken":"r","expiresAt":-1,"scopes":["s"],"updatedBy":"d"})"));
  ASSERT_TRUE(written.ok) << written.error;
  EXPECT_TRUE(written.value.is_null());
  // Read takes no arguments, so null is as good as an empty object.
  auto read = ipc::dispatch("read_session_credential", nullptr);
  ASSERT_TRUE(read.ok);
  EXPECT_EQ(read.value.at("expiresAt"), -1);
  // With neither userKey nor orgId given, the computed key is "__legacy__".
  EXPECT_EQ(read.value.at("userKey"), "__legacy__");
  EXPECT_TRUE(ipc::dispatch("clear_session_credential", json::object()).ok);
  EXPECT_TRUE(ipc::dispatch("read_session_credential", json::object()).value.at("loggedOut").get<bool>());
}

// at may be negative and process is escaped as JSON. A byte that is not valid UTF-8 becomes
// U+FFFD, the bytes EF BF BD, so the line stays valid JSON.
TEST(AuditLine, CompactKeysInOrderWithLineFeed) {
  EXPECT_EQ(ipc::audit_line(-3, 77, "供应\"x"), "{\"at\":-3,\"event\":\"explicit_logout\",\"pid\":77,\"process\":\"供应\\\"x\"}\n");
  EXPECT_EQ(ipc::audit_line(1, 2, "bad\xff"), "{\"at\":1,\"event\":\"explicit_logout\",\"pid\":2,\"process\":\"bad\xEF\xBF\xBD\"}\n");
}

}  // namespace
}  // namespace corvex::session
