// The corvex-session tool as other programs and scripts use it, including as a lock holder in
// another process.
#include <memory>
#include <thread>

#include "child_process.hpp"
#include "test_support.hpp"

namespace corvex::session {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;
using testing::ChildProcess;
using testing::RuntimeDirTest;

// Path to the tool binary, fixed at build time.
constexpr const char* kCli = CORVEX_SESSION_CLI;

class CliTest : public RuntimeDirTest {
 protected:
  struct Run {
    int code;
    std::string out, err;
  };
  // Each call starts a fresh process. Standard input is closed after the input is sent, so a
  // command that reads to end of file can finish.
  Run run(const std::vector<std::string>& args, const std::string& input = "") {
    std::vector<std::string> argv{kCli};
    argv.insert(argv.end(), args.begin(), args.end());
    ChildProcess child(argv);
    EXPECT_TRUE(child.started());
    child.send_and_close_stdin(input);
    const int code = child.wait();
    return {code, child.out(), child.err()};
  }

  // The refresh token is derived from the access token, so "A" gives "r-A". The org is always
  // "o1".
  ipc::WriteArgs args_for(const std::string& user_key, const std::string& access, std::int64_t expires_at) {
    return ipc::WriteArgs{access, "r-" + access, std::nullopt, expires_at, "o1", user_key, {}, "desktop", std::nullopt};
  }

  // Starts `corvex-session lock --hold-ms N` and waits until it says it holds the lock.
  std::unique_ptr<ChildProcess> start_holder(int hold_ms) {
    // The test goes on only once "locked" is printed. Before that, the other process may not yet
    // hold the lock.
    auto holder = std::make_unique<ChildProcess>(std::vector<std::string>{kCli, "lock", "--hold-ms", std::to_string(hold_ms)});
    EXPECT_EQ(holder->read_line(milliseconds(5000)), "locked");
    return holder;
  }
};

TEST_F(CliTest, WriteReadClearAndTheirExitCodes) {
  // With no file yet, read prints a bare null.
  EXPECT_EQ(run({"read"}).out, "null\n");

  // A negative expiresAt is accepted and stored unchanged.
  const std::string good =
      R"({"accessToken":"a","refreshToken":"r","expiresAt":-5,"orgId":"o1","userKey":"u1:o1","scopes":["x"],"updatedBy":"cli"})";
  auto w = run({"write"}, good);
  ASSERT_EQ(w.code, 0) << w.err;
  const Session stored = *store::read();
  EXPECT_EQ(stored.expires_at, -5);
  // A missing idToken reads back as null. updatedAt comes from the stored record because the tool
  // sets it at write time.
  EXPECT_EQ(run({"read"}).out, R"({"loggedOut":false,"accessToken":"a","refreshToken":"r","idToken":null,"expiresAt":-5,)"
                               R"("orgId":"o1","userKey":"u1:o1","scopes":["x"],"updatedBy":"cli","updatedAt":)" +
                                   std::to_string(stored.updated_at) + "}\n");

  // Refused arguments: exit 2, a message, and nothing changed.
  const std::pair<const char*, std::string> refused[] = {
      {"not JSON", "{oops"},
      {"fractional expiresAt", R"({"accessToken":"a","refreshToken":"r","expiresAt":1.5,"scopes":[],"updatedBy":"d"})"},
      {"missing refreshToken", R"({"accessToken":"a","expiresAt":1,"scopes":[],"updatedBy":"d"})"},
      {"scopes of the wrong type", R"({"accessToken":"a","refreshToken":"r","expiresAt":1,"scopes":"x","updatedBy":"d"})"},
  };
  // Each refused input must leave the stored record exactly as it was.
  for (const auto& [name, input] : refused) {
    auto r = run({"write"}, input);
    EXPECT_EQ(r.code, 2) << name;
    EXPECT_NE(r.err.find("corvex-session: "), std::string::npos) << name << ": " << r.err;
    EXPECT_EQ(store::read(), stored) << name;
  }

  // A command error: exit 1 and the exact text.
  auto changed = run({"write"}, R"({"accessToken":"b","refreshToken":"r","expiresAt":9,"scopes":[],"updatedBy":"d","expectedSession":{}})");
  // An expectedSession that does not match the stored record is a command error, not a refused
  // argument, so the exit code is 1 rather than 2.
  EXPECT_EQ(changed.code, 1);
  EXPECT_EQ(changed.err, "session changed\n");

  auto c = run({"clear"});
  EXPECT_EQ(c.code, 0) << c.err;
  // After a clear, read prints a logged-out record instead of the null seen before the first
  // write.
  EXPECT_EQ(run({"read"}).out,
            R"({"loggedOut":true,"accessToken":"","refreshToken":"","idToken":null,"expiresAt":0,"orgId":null,)"
            R"("userKey":"","scopes":[],"updatedBy":"logout","updatedAt":0})"
            "\n");
  EXPECT_NE(testing::slurp(file(kAuditLogName))->find(R"("process":"corvex-session"})"), std::string::npos);

  // These are all usage errors: no command, an unknown command, lock without `--hold-ms`, and a
  // period that is not a number.
  EXPECT_EQ(run({}).code, 2);
  EXPECT_EQ(run({"bogus"}).code, 2);
  EXPECT_EQ(run({"lock"}).code, 2);
  EXPECT_EQ(run({"watch", "--period-ms", "x"}).code, 2);
}

TEST_F(CliTest, WatchPrintsOneLinePerEvent) {
  ChildProcess watcher({kCli, "watch", "--period-ms", "50"});
  ASSERT_TRUE(watcher.started());
  // If a write landed before the snapshot, it would be part of the snapshot and raise no event.
  ASSERT_TRUE(watcher.read_err_line(milliseconds(5000)));  // it has taken its start-up snapshot
  ASSERT_TRUE(ipc::write_session_credential(args_for("u1:o1", "A", 1)).ok);
  // The first session brings an identity, so the session event is followed by one carrying the
  // user key as a JSON string.
  EXPECT_EQ(watcher.read_line(milliseconds(5000)), "corvex-session-changed null");
  EXPECT_EQ(watcher.read_line(milliseconds(5000)), "corvex-identity-changed \"u1:o1\"");
  // Same user key with a new token: only a session event is expected. An identity event here would
  // be the line read next.
  ASSERT_TRUE(ipc::write_session_credential(args_for("u1:o1", "B", 2)).ok);
  EXPECT_EQ(watcher.read_line(milliseconds(5000)), "corvex-session-changed null");
  // Clearing removes the identity, so the identity event carries null.
  ASSERT_TRUE(ipc::clear_session_credential().ok);
  EXPECT_EQ(watcher.read_line(milliseconds(5000)), "corvex-session-changed null");
  EXPECT_EQ(watcher.read_line(milliseconds(5000)), "corvex-identity-changed null");
  EXPECT_EQ(watcher.read_line(milliseconds(300)), std::nullopt);  // the renewal raised no identity event
  watcher.signal(SIGTERM);
  EXPECT_EQ(watcher.wait(), 128 + SIGTERM);
}

TEST_F(CliTest, ShortHolderDelaysAWriteWhichThenSucceeds) {
  // The start time is taken before the holder is spawned, so the measured wait also covers its
  // start-up.
  const auto start = steady_clock::now();  // the holder cannot let go earlier than 250 ms after this
  auto holder = start_holder(250);
  // The holder is another process, so this write waits on the cross-process lock.
  const auto reply = ipc::write_session_credential(args_for("u1:o1", "A", 1));
  const auto done = steady_clock::now() - start;
  EXPECT_TRUE(reply.ok) << reply.error;
  EXPECT_GE(done, milliseconds(250));  // it got through only once the holder was done
  EXPECT_EQ(store::read()->access_token, "A");
  EXPECT_EQ(holder->wait(), 0);
}

TEST_F(CliTest, LongHolderMakesAWriteGiveUpAfterTheTimeout) {
  ASSERT_TRUE(ipc::write_session_credential(args_for("u1:o1", "A", 1)).ok);
  // The holder keeps the lock longer than the writer's wait, so the write must fail on its own and
  // leave "A" in place.
  auto holder = start_holder(6000);
  const auto start = steady_clock::now();
  const auto reply = ipc::write_session_credential(args_for("u2:o1", "B", 2));
  const auto waited = steady_clock::now() - start;
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.error, "session lock busy");
  EXPECT_GE(waited, milliseconds(5000));
  EXPECT_LT(waited, milliseconds(5900));  // gave up at its own deadline, not when the holder let go
  EXPECT_EQ(store::read()->access_token, "A");
  // The holder still exits 0 after its full hold, even though a writer gave up.
  EXPECT_EQ(holder->wait(), 0);
}

TEST_F(CliTest, LockCommandReportsBusy) {
  // This process holds the lock, so a lock command with a 0 ms hold fails at once and never prints
  // "locked".
  auto held = SessionLock::try_acquire();
  ASSERT_TRUE(held);
  auto r = run({"lock", "--hold-ms", "0"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "session lock busy\n");
  EXPECT_EQ(r.out, "");
}

}  // namespace
}  // namespace corvex::session
