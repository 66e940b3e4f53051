/*
 * Tests the session watcher: session_change sorts a previous and next record into no change, a
 * change under the same identity, or an identity change; emit_change turns a Change into events;
 * poll_once reads the file and reports against the previous record; spawn_session_watcher polls on
 * a detached thread. Events are captured as name and JSON payload pairs, and the identity event
 * carries the user key or null.
 */
#include <condition_variable>
#include <dirent.h>
#include <memory>
#include <mutex>

#include "test_support.hpp"

namespace corvex::session {
namespace {

using testing::make_session;
using testing::RuntimeDirTest;
using watch::Change;
using Events = std::vector<std::pair<std::string, nlohmann::json>>;

// Per the rows, changing only updatedAt, updatedBy, version, or a stored key that leaves
// user_key_of unchanged is no change; a token, idToken, expiry, orgId or scope-order change is a
// same-identity change; a record appearing, vanishing or changing computed key is an identity
// change carrying the new key, or none on sign-out.
TEST(SessionChange, Rules) {
  const Session a = make_session("u1:o1", "A", 10);
  auto with = [&](auto change) { Session s = a; change(s); return s; };
  struct Case {
    const char* name;
    std::optional<Session> prev, next;
    std::optional<Change> expected;
  } cases[] = {
      {"both absent", std::nullopt, std::nullopt, std::nullopt},
      {"sign-in", std::nullopt, a, Change{"u1:o1", true}},
      {"sign-out", a, std::nullopt, Change{std::nullopt, true}},
      {"other user", a, make_session("u2:o1", "A", 10), Change{"u2:o1", true}},
      {"identical", a, a, std::nullopt},
      {"only updatedAt/updatedBy changed -> nothing", a,
       with([](Session& s) { s.updated_at += 1000; s.updated_by = "launcher"; }), std::nullopt},
      {"version changed -> nothing", a, with([](Session& s) { s.version = 2; }), std::nullopt},
      {"stored key dropped, computed key unchanged -> nothing", with([](Session& s) { s.user_key = ":o1"; }),
       with([](Session& s) { s.user_key.reset(); }), std::nullopt},
      {"renewal: new tokens and expiry", a, with([](Session& s) { s.access_token = "B"; s.expires_at = 20; }),
       Change{"u1:o1", false}},
      {"refresh token only", a, with([](Session& s) { s.refresh_token = "R2"; }), Change{"u1:o1", false}},
      {"idToken appears", a, with([](Session& s) { s.id_token = "id"; }), Change{"u1:o1", false}},
      {"expiry only", a, with([](Session& s) { s.expires_at = 11; }), Change{"u1:o1", false}},
      {"orgId changes under the same stored key", a, with([](Session& s) { s.org_id = "o2"; }), Change{"u1:o1", false}},
      {"scopes reordered", with([](Session& s) { s.scopes = {"a", "b"}; }), with([](Session& s) { s.scopes = {"b", "a"}; }),
       Change{"u1:o1", false}},
      {"legacy to keyed", with([](Session& s) { s.user_key.reset(); s.org_id.reset(); }), a, Change{"u1:o1", true}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(watch::session_change(c.prev, c.next), c.expected) << c.name;
  }
}

// The session event comes first with a null payload, and the identity event follows only when the
// identity flag is set, carrying the key or null.
TEST(EmitChange, SessionEventFirstThenIdentityAndFailuresDoNotStopIt) {
  Events got;
  auto record = [&](const std::string& e, const nlohmann::json& p) { got.emplace_back(e, p); };
  watch::emit_change(Change{"u1:o1", false}, record);
  EXPECT_EQ(got, (Events{{"corvex-session-changed", nullptr}}));

  got.clear();
  watch::emit_change(Change{"u1:o1", true}, record);
  EXPECT_EQ(got, (Events{{"corvex-session-changed", nullptr}, {"corvex-identity-changed", "u1:o1"}}));

  got.clear();
  // The callback throws on the first event, yet the identity event is still delivered.
  watch::emit_change(Change{std::nullopt, true}, [&](const std::string& e, const nlohmann::json& p) {
    got.emplace_back(e, p);
    if (got.size() == 1) throw std::runtime_error("window gone");
  });
  EXPECT_EQ(got, (Events{{"corvex-session-changed", nullptr}, {"corvex-identity-changed", nullptr}}));
}

class WatchTest : public RuntimeDirTest {};

TEST_F(WatchTest, PollsSeeWritesRenewalsCorruptionAndSignOut) {
  Events got;
  auto record = [&](const std::string& e, const nlohmann::json& p) { got.emplace_back(e, p); };
  // poll_once returns the record it read; the caller feeds it back as prev for the next poll.
  std::optional<Session> prev = watch::poll_once(std::nullopt, record);
  EXPECT_TRUE(got.empty());

  ASSERT_TRUE(store::write_unlocked(make_session("u1:o1", "A", 10)));
  prev = watch::poll_once(prev, record);
  EXPECT_EQ(got, (Events{{"corvex-session-changed", nullptr}, {"corvex-identity-changed", "u1:o1"}}));

  got.clear();
  ASSERT_TRUE(store::write_unlocked(make_session("u1:o1", "B", 20)));
  prev = watch::poll_once(prev, record);
  EXPECT_EQ(got, (Events{{"corvex-session-changed", nullptr}}));

  got.clear();
  // A torn file counts as no session, so it is reported like a sign-out.
  testing::spit(session_file(), "{ torn");
  prev = watch::poll_once(prev, record);
  EXPECT_EQ(got, (Events{{"corvex-session-changed", nullptr}, {"corvex-identity-changed", nullptr}}));

  got.clear();
  // Since prev is now empty, rewriting the same session is an identity change back to u1:o1.
  ASSERT_TRUE(store::write_unlocked(make_session("u1:o1", "B", 20)));
  prev = watch::poll_once(prev, record);
  ASSERT_TRUE(store::clear());
  prev = watch::poll_once(prev, record);
  EXPECT_EQ(got, (Events{{"corvex-session-changed", nullptr},
                         {"corvex-identity-changed", "u1:o1"},
                         {"corvex-session-changed", nullptr},
                         {"corvex-identity-changed", nullptr}}));
}

// Each entry in /proc/self/task is one thread, and its comm file holds the name followed by a
// newline; this works only on Linux.
bool thread_named(const std::string& name) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir("/proc/self/task"), ::closedir);
  if (!dir) return false;
  while (dirent* entry = ::readdir(dir.get())) {
    if (entry->d_name[0] == '.') continue;
    auto comm = testing::slurp(std::string("/proc/self/task/") + entry->d_name + "/comm");
    if (comm && *comm == name + "\n") return true;
  }
  return false;
}

// The watcher thread cannot be stopped and reads the environment, so this fixture leaves the
// variable alone at the end (the process ends soon after).
class WatcherThreadTest : public WatchTest {
 protected:
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
};

TEST_F(WatcherThreadTest, ReportsChangesMadeAfterItStarted) {
  // The session that exists at start-up raises nothing.
  ASSERT_TRUE(store::write_unlocked(make_session("u0:o1", "Z", 1)));

  // The detached thread outlives this test, so what it touches must too.
  struct Shared {
    std::mutex m;
    std::condition_variable cv;
    Events events;
  };
  auto shared = std::make_shared<Shared>();
  watch::spawn_session_watcher(
      [shared](const std::string& e, const nlohmann::json& p) {
        // Events are appended from the watcher thread, so the lock guards them and the notify
        // wakes the waiting test.
        std::lock_guard g(shared->m);
        shared->events.emplace_back(e, p);
        shared->cv.notify_all();
      },
      std::chrono::milliseconds(20));
  // The kernel keeps the first 15 bytes of a thread name.
  EXPECT_TRUE(thread_named(std::string(watch::kWatcherThreadName).substr(0, 15)));

  // 100 ms covers five 20 ms polls, long enough for the watcher to have read the starting record.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  {
    std::lock_guard g(shared->m);
    EXPECT_TRUE(shared->events.empty());
  }
  ASSERT_TRUE(store::write_unlocked(make_session("u1:o1", "A", 10)));
  std::unique_lock lock(shared->m);
  // The predicate also counts events that arrived before the wait began; 10 s caps the wait.
  ASSERT_TRUE(shared->cv.wait_for(lock, std::chrono::seconds(10), [&] { return shared->events.size() >= 2; }));
  EXPECT_EQ(shared->events, (Events{{"corvex-session-changed", nullptr}, {"corvex-identity-changed", "u1:o1"}}));
}

}  // namespace
}  // namespace corvex::session
