// Advisory lock on "corvex-session.lock" (flock semantics: per open file description, released by
// the kernel when the holder dies). Every program of the suite takes it before changing the session
// file; readers never do.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>

#include "corvex/session/result.hpp"

namespace corvex::session {

inline constexpr std::chrono::milliseconds kLockPollInterval{50};
inline constexpr std::chrono::milliseconds kLockTimeout{5000};

class SessionLock {
 public:
  enum class TryError { Busy, Io };

  // Creates the runtime directory if needed, then tries once, without blocking.
  static Result<SessionLock, TryError> try_acquire();
  // Same, for the lock file of another directory.
  static Result<SessionLock, TryError> try_acquire_in(const std::filesystem::path& dir);

  SessionLock(SessionLock&& other) noexcept;
  SessionLock& operator=(SessionLock&& other) noexcept;
  SessionLock(const SessionLock&) = delete;
  SessionLock& operator=(const SessionLock&) = delete;
  ~SessionLock();  // unlock, then close

  // Releases early; the destructor then does nothing.
  void release() noexcept;

 private:
  explicit SessionLock(int fd) noexcept : fd_(fd) {}
  int fd_ = -1;
};

// Tries every 50 ms until `timeout` has passed; errors count as busy.
std::optional<SessionLock> acquire_with_timeout(std::chrono::milliseconds timeout);

}  // namespace corvex::session
