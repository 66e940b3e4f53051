/*
 * Tests SessionLock, whose try_acquire takes a lock on a file in the runtime directory or answers
 * Busy or Io. A holder gives the lock up by being destroyed or by release(), while a moved-from
 * holder gives up nothing. acquire_with_timeout keeps retrying, treating errors like a busy lock,
 * until its deadline.
 */
#include <atomic>
#include <thread>

#include "test_support.hpp"

namespace corvex::session {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;
using testing::RuntimeDirTest;

class LockTest : public RuntimeDirTest {};

TEST_F(LockTest, SecondHolderIsBusyUntilTheFirstLetsGo) {
  auto first = SessionLock::try_acquire();
  ASSERT_TRUE(first);
  EXPECT_TRUE(std::filesystem::exists(file(kLockFileName)));  // directory and lock file were created
  EXPECT_EQ(testing::mode_of(file(kLockFileName)), 0600u);

  // A second try in the same process is refused as Busy, so the lock excludes other holders even
  // within one process.
  auto second = SessionLock::try_acquire();
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), SessionLock::TryError::Busy);

  { auto released = std::move(first).value(); }  // destructor unlocks and closes
  auto third = SessionLock::try_acquire();
  EXPECT_TRUE(third);
  EXPECT_TRUE(std::filesystem::exists(file(kLockFileName)));  // never deleted
}

TEST_F(LockTest, MovedFromLockDoesNotReleaseAndExplicitReleaseDoes) {
  auto held = SessionLock::try_acquire();
  ASSERT_TRUE(held);
  SessionLock owner = std::move(held).value();
  {
    // The lock is move-constructed out and move-assigned back, so moved_from is empty when
    // destroyed, and the failed try below shows owner still holds the lock.
    SessionLock moved_from = std::move(owner);
    owner = std::move(moved_from);
  }  // moved_from is empty here; destroying it must not unlock
  EXPECT_FALSE(SessionLock::try_acquire());
  owner.release();
  EXPECT_TRUE(SessionLock::try_acquire());
}

TEST_F(LockTest, UnusableDirectoryIsAnIoError) {
  testing::spit(root_ / "plain-file", "x");
  ::setenv("CORVEX_SESSION_RUNTIME_DIR", (root_ / "plain-file").c_str(), 1);
  auto r = SessionLock::try_acquire();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), SessionLock::TryError::Io);
  EXPECT_FALSE(acquire_with_timeout(milliseconds(60)));  // errors count as busy until the deadline
}

TEST_F(LockTest, TimeoutGivesUpAtTheDeadline) {
  auto held = SessionLock::try_acquire();
  ASSERT_TRUE(held);
  const auto start = steady_clock::now();
  // While another holder keeps the lock, the wait must last at least the full 200 ms before it
  // gives up.
  EXPECT_FALSE(acquire_with_timeout(milliseconds(200)));
  EXPECT_GE(steady_clock::now() - start, milliseconds(200));
}

TEST_F(LockTest, WaiterGetsTheLockOnceAnotherThreadReleasesIt) {
  auto held = SessionLock::try_acquire();
  ASSERT_TRUE(held);
  std::atomic<bool> released{false};
  // released is set before release(), so a waiter that gets the lock must already see it true,
  // which shows it did not get the lock early.
  std::thread holder([lock = std::move(held).value(), &released]() mutable {
    std::this_thread::sleep_for(milliseconds(150));
    released = true;
    lock.release();
  });
  auto got = acquire_with_timeout(milliseconds(3000));
  EXPECT_TRUE(got);
  EXPECT_TRUE(released.load());
  holder.join();
}

}  // namespace
}  // namespace corvex::session
