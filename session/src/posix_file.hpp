// Thin RAII and retry wrappers over the POSIX calls the store and the lock make.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

namespace corvex::session::detail {

// The calls whose failures matter most for "nothing is lost" go through this table, so that
// tests can inject interruptions, short writes and full disks.
struct SysCalls {
  ssize_t (*write)(int fd, const void* buf, std::size_t count) = ::write;
  int (*rename)(const char* from, const char* to) = ::rename;
};
SysCalls& sys_calls();

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) noexcept : fd_(fd) {}
  UniqueFd(UniqueFd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& o) noexcept {
    if (this != &o) reset(std::exchange(o.fd_, -1));
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const noexcept { return fd_; }
  explicit operator bool() const noexcept { return fd_ >= 0; }
  int release() noexcept { return std::exchange(fd_, -1); }
  void reset(int fd = -1) noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  // Closes and reports close()'s own failure (a late write error on some file systems).
  int close_checked() noexcept {
    const int rc = fd_ >= 0 ? ::close(fd_) : 0;
    fd_ = -1;
    return rc;
  }

 private:
  int fd_ = -1;
};

inline std::string os_message(int err) { return std::strerror(err); }

inline UniqueFd open_retry(const char* path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return UniqueFd(fd);
}

// Writes every byte, retrying after interruptions. Returns 0 or an errno value; a write that
// makes no progress reports EIO (the caller words it).
inline int write_all(int fd, std::string_view data, bool& no_progress) {
  no_progress = false;
  while (!data.empty()) {
    const ssize_t n = sys_calls().write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) {
      no_progress = true;
      return EIO;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

// Reads the whole file straight into `out`; returns 0 or an errno value.
inline int read_all(int fd, std::string& out) {
  std::size_t len = 0;
  out.resize(std::max<std::size_t>(out.capacity(), 4096));
  for (;;) {
    if (len == out.size()) out.resize(out.size() * 2);
    const ssize_t n = ::read(fd, out.data() + len, out.size() - len);
    if (n < 0) {
      if (errno == EINTR) continue;
      out.clear();
      return errno;
    }
    if (n == 0) break;
    len += static_cast<std::size_t>(n);
  }
  out.resize(len);
  return 0;
}

}  // namespace corvex::session::detail
