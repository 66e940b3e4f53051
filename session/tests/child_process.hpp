// A child process with pipes on its standard streams, for tests that drive real processes.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace corvex::session::testing {

// Owns one spawned child and the parent's ends of its three pipes: `in_` writes to the child's
// standard input, while `out_` and `err_` read its output and error streams. Copying is deleted
// because the destructor closes these descriptors and may kill the child.
class ChildProcess {
 public:
  explicit ChildProcess(const std::vector<std::string>& argv) {
    int in[2], out[2], err[2];
    // If any pipe cannot be made, the constructor returns with `pid_` still -1, so `started()`
    // reports false.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The `dup2` copies on 0, 1 and 2 do not carry `O_CLOEXEC`, so these survive into the child.
    // The original pipe descriptors close at exec.
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_adddup2(&fa, err[1], 2);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // `posix_spawn` takes `args[0]` as a path and does not search `PATH`, so callers pass a full
    // path. On failure `pid_` is set back to -1, but the pipe ends are still kept below.
    if (::posix_spawn(&pid_, args[0], &fa, nullptr, args.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    // Only the parent's ends stay open. Once the child's copies go away, reads on `out_` and
    // `err_` see end of file.
    in_ = in[1];
    out_ = out[0];
    err_ = err[0];
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess() {
    // A child that was never waited for is killed and reaped, so a failing test leaves no running
    // process. A child already waited for is left alone.
    if (pid_ > 0 && !status_) {
      ::kill(pid_, SIGKILL);
      (void)wait();
    }
    for (int fd : {in_, out_, err_}) {
      if (fd >= 0) ::close(fd);
    }
  }

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  // The pipe closes even if a write fails part way, which drops the rest of the data. Closing
  // gives the child end of file on its standard input.
  void send_and_close_stdin(const std::string& data) {
    std::size_t off = 0;
    while (off < data.size()) {
      const ssize_t n = ::write(in_, data.data() + off, data.size() - off);
      if (n <= 0) break;
      off += static_cast<std::size_t>(n);
    }
    ::close(in_);
    in_ = -1;
  }

  // One line of standard output (without the line feed), or nothing on time-out or end of file.
  std::optional<std::string> read_line(std::chrono::milliseconds timeout) { return read_line_from(out_, out_buf_, timeout); }
  std::optional<std::string> read_err_line(std::chrono::milliseconds timeout) { return read_line_from(err_, err_buf_, timeout); }

 private:
  // Text already buffered is returned first. Otherwise the call polls for the time left and reads
  // up to 512 bytes at a time. A poll that times out or fails just loops back to check the
  // deadline. End of file or a read error returns nothing, and any partial line stays in the
  // buffer.
  static std::optional<std::string> read_line_from(int fd, std::string& out_buf_, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      if (auto nl = out_buf_.find('\n'); nl != std::string::npos) {
        std::string line = out_buf_.substr(0, nl);
        out_buf_.erase(0, nl + 1);
        return line;
      }
      // For example, with a 5000 ms timeout and 4990 ms already spent, the next poll waits at most
      // 10 ms.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char buf[512];
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n <= 0) return std::nullopt;
      out_buf_.append(buf, static_cast<std::size_t>(n));
    }
  }

 public:
  // Waits for the exit and collects what is left on both output streams.
  int wait() {
    // The status is cached, so a second call, such as the one from the destructor, never reaps
    // again.
    if (status_) return *status_;
    // Each drain reads until end of file, so it returns only after every holder of the child's
    // pipe end has closed it.
    drain(out_, out_buf_);
    drain(err_, err_buf_);
    int st = 0;
    while (::waitpid(pid_, &st, 0) < 0 && errno == EINTR) {
    }
    // A normal exit gives the exit code. Death by signal gives 128 plus the signal number, so
    // SIGTERM (15) gives 143.
    status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return *status_;
  }

  void signal(int sig) { ::kill(pid_, sig); }
  const std::string& out() const { return out_buf_; }
  const std::string& err() const { return err_buf_; }

 private:
  static void drain(int fd, std::string& into) {
    char buf[512];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) into.append(buf, static_cast<std::size_t>(n));
  }

  // -1 marks a descriptor or process that is absent or already closed.
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1, err_ = -1;
  std::string out_buf_, err_buf_;
  std::optional<int> status_;
};

}  // namespace corvex::session::testing
