// The session lock. flock() locks belong to an open file description, so two threads of one
// process that each open the lock file exclude each other just as two processes do, and the
// kernel drops the lock when its holder dies. The lock file is never deleted: deleting it would
// let a newcomer lock a fresh inode while an old holder still holds the unlinked one.
#include "corvex/session/lock.hpp"

#include <sys/file.h>

#include <system_error>
#include <thread>

#include "corvex/session/types.hpp"
#include "posix_file.hpp"

namespace corvex::session {

Result<SessionLock, SessionLock::TryError> SessionLock::try_acquire() { return try_acquire_in(runtime_dir()); }

Result<SessionLock, SessionLock::TryError> SessionLock::try_acquire_in(const std::filesystem::path& dir) {
  if (!dir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) return Err{TryError::Io};
  }
  const std::filesystem::path path = dir / kLockFileName;
  auto fd = detail::open_retry(path.c_str(), O_RDWR | O_CREAT, 0600);
  if (!fd) return Err{TryError::Io};
  int rc;
  do {
    rc = ::flock(fd.get(), LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return Err{TryError::Busy};  // any refusal counts as busy; fd closes here
  return SessionLock(fd.release());
}

SessionLock::SessionLock(SessionLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

SessionLock& SessionLock::operator=(SessionLock&& other) noexcept {
  if (this != &other) {
    release();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

SessionLock::~SessionLock() { release(); }

void SessionLock::release() noexcept {
  if (fd_ < 0) return;
  (void)::flock(fd_, LOCK_UN);
  ::close(fd_);
  fd_ = -1;
}

std::optional<SessionLock> acquire_with_timeout(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (auto lock = SessionLock::try_acquire()) return std::move(lock).value();
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(kLockPollInterval);
  }
}

}  // namespace corvex::session
