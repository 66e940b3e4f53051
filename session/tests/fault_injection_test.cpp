// Interrupted, short and failing system calls during a write: the file is either the complete new
// record or the untouched old one.
#include <cerrno>

#include "posix_file.hpp"
#include "test_support.hpp"

namespace corvex::session {
namespace {

using detail::SysCalls;
using testing::make_session;
using testing::slurp;

// Scripted behaviour of write(): one entry per call, then the real call.
struct Script {
  // Real passes the call through. Interrupt fails with EINTR and OneByte writes at most one byte.
  // NoSpace fails with ENOSPC, and Zero reports success with no bytes written.
  enum Step { Real, Interrupt, OneByte, NoSpace, Zero };
  std::vector<Step> steps;
  // next indexes the next scripted step; calls counts every call, including real ones after the
  // script has run out.
  std::size_t next = 0;
  int calls = 0;
};
// Global because the replacement is a plain function pointer that cannot carry state; the fixture
// resets it before each test.
Script g_script;

ssize_t scripted_write(int fd, const void* buf, std::size_t count) {
  ++g_script.calls;
  // Once the steps are used up, every further call is a real write.
  const auto step = g_script.next < g_script.steps.size() ? g_script.steps[g_script.next++] : Script::Real;
  switch (step) {
    case Script::Interrupt: errno = EINTR; return -1;
    // A zero-length request stays zero, so an empty buffer is never read.
    case Script::OneByte: return ::write(fd, buf, count > 0 ? 1 : 0);
    case Script::NoSpace: errno = ENOSPC; return -1;
    case Script::Zero: return 0;
    case Script::Real: break;
  }
  return ::write(fd, buf, count);
}

// EXDEV is what makes the error text read "Invalid cross-device link".
int failing_rename(const char*, const char*) {
  errno = EXDEV;
  return -1;
}

class FaultInjectionTest : public testing::RuntimeDirTest {
 protected:
  // The real table is saved before write is replaced, so TearDown can restore it. The previous
  // record is then written with an empty script, which means real calls only, and its exact bytes
  // are kept to compare against after failures.
  void SetUp() override {
    RuntimeDirTest::SetUp();
    saved_ = detail::sys_calls();
    detail::sys_calls().write = scripted_write;
    g_script = Script{};
    ASSERT_TRUE(store::write_unlocked(previous_));
    before_ = *slurp(session_file());
  }
  void TearDown() override {
    detail::sys_calls() = saved_;
    RuntimeDirTest::TearDown();
  }

  SysCalls saved_;
  Session previous_ = make_session("u1:o1", "OLD", 1);
  Session next_ = make_session("u2:o1", "NEW", 2);
  std::string before_;
};

TEST_F(FaultInjectionTest, InterruptionsAndShortWritesAreRetriedToTheEnd) {
  // Three steps write one byte each and two are interrupted; the rest of the record must then come
  // from real calls, so there are at least six calls in all.
  g_script = Script{{Script::Interrupt, Script::OneByte, Script::Interrupt, Script::OneByte, Script::OneByte}};
  ASSERT_TRUE(store::write_unlocked(next_));
  EXPECT_EQ(slurp(session_file()), store::to_pretty_json(next_));
  EXPECT_GE(g_script.calls, 6);
}

TEST_F(FaultInjectionTest, FailuresLeaveThePreviousFileAsItWas) {
  struct Case {
    const char* name;
    std::vector<Script::Step> steps;
    const char* error;
  } cases[] = {
      {"disk full at once", {Script::NoSpace}, "session io: No space left on device"},
      {"disk full after part of the record", {Script::OneByte, Script::OneByte, Script::NoSpace},
       "session io: No space left on device"},
      {"a write that makes no progress", {Script::OneByte, Script::Zero}, "session io: failed to write whole buffer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh Script per case sets next back to zero, so the steps of one case do not run into the
    // next.
    g_script = Script{c.steps};
    auto r = store::write_unlocked(next_);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), c.error);
    // The failed write must leave the previous file's bytes exactly as they were.
    EXPECT_EQ(slurp(session_file()), before_);
  }
  // Through the command, too: the failure is reported and the marker is left alone.
  testing::spit(file(kLogoutMarkerName), "5");
  // The marker was written just above; a failed write through the command must not remove it.
  g_script = Script{{Script::NoSpace}};
  const auto reply = ipc::write_session_credential(ipc::WriteArgs{"NEW", "r", std::nullopt, 2, "o1", "u2:o1", {}, "d", std::nullopt});
  EXPECT_EQ(reply.error, "session io: No space left on device");
  EXPECT_EQ(slurp(session_file()), before_);
  EXPECT_TRUE(std::filesystem::exists(file(kLogoutMarkerName)));
}

// A failed rename must leave the old record in place and the complete new record in the temporary
// file, and the next write must reuse that name and clean it up.
TEST_F(FaultInjectionTest, FailedRenameLeavesTheTemporaryFileAndThePreviousRecord) {
  detail::sys_calls().rename = failing_rename;
  auto r = store::write_unlocked(next_);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(), "session io: Invalid cross-device link");
  EXPECT_EQ(slurp(session_file()), before_);
  EXPECT_EQ(slurp(temp_path_for(session_file())), store::to_pretty_json(next_));

  // Restoring the real rename lets this write succeed; afterwards the temporary file must be gone,
  // which shows the reused name was moved into place.
  detail::sys_calls().rename = saved_.rename;  // the next write by this process reuses the name
  ASSERT_TRUE(store::write_unlocked(next_));
  EXPECT_EQ(store::read(), next_);
  EXPECT_FALSE(std::filesystem::exists(temp_path_for(session_file())));
}

}  // namespace
}  // namespace corvex::session
