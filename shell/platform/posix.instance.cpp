// Single instance through a Unix socket beside an advisory lock, both in the runtime directory.
//
// Lock semantics: the first instance holds an exclusive flock on "<name>.instance.lock" for its
// whole life; the kernel drops it when the process dies, however it dies. So whoever gets the lock
// is the only live instance and may remove a socket file left behind by a crashed predecessor.
// Whoever does not get it is a later start: it connects to "<name>.instance.sock", sends its
// arguments as one JSON object, half-closes, and waits for "ok" before exiting. The first instance
// only accepts peers of its own user (SO_PEERCRED) and reads at most kMaxMessage bytes.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <iostream>
#include <map>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform.hpp"

namespace corvex::platform {
namespace {

constexpr std::size_t kMaxMessage = 1 << 20;
// A later start may find the lock held while the first instance is still opening its socket.
constexpr auto kConnectPatience = std::chrono::seconds(5);
// The first instance answers from its event loop, which a session command may hold for 5 s.
constexpr int kAnswerTimeoutMs = 15000;

std::string errno_text(const std::string& what) { return what + ": " + std::strerror(errno); }

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(Fd&& o) noexcept : fd_(o.release()) {}
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) {
      reset();
      fd_ = o.release();
    }
    return *this;
  }
  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

Result<sockaddr_un> socket_address(const std::filesystem::path& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string p = path.string();
  if (p.size() >= sizeof addr.sun_path) {
    return Err{"the runtime directory path is too long for the instance socket: " + p};
  }
  std::memcpy(addr.sun_path, p.c_str(), p.size() + 1);
  return addr;
}

Result<void> write_all(int fd, const std::string& data) {
  std::size_t off = 0;
  while (off < data.size()) {
    const ssize_t n = ::send(fd, data.data() + off, data.size() - off, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Err{errno_text("instance socket write")};
    }
    off += static_cast<std::size_t>(n);
  }
  return {};
}

// Connects to the first instance's socket; nothing while it is not (yet, or any more) listening.
Result<std::optional<Fd>> try_connect(const sockaddr_un& addr, const std::filesystem::path& socket_path) {
  Fd sock(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!sock) return Err{errno_text("instance socket")};
  if (::connect(sock.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof(sockaddr_un)) == 0) {
    return std::optional<Fd>(std::move(sock));
  }
  if (errno == ENOENT || errno == ECONNREFUSED || errno == EAGAIN) return std::optional<Fd>();
  return Err{errno_text("cannot reach the running instance at " + socket_path.string())};
}

// A later start: hand the launch over and wait for the acknowledgement.
Result<void> forward(Fd sock, const SecondLaunch& launch) {
  const nlohmann::json message = {{"args", launch.args}, {"cwd", launch.cwd}};
  if (auto w = write_all(sock.get(), message.dump()); !w) return w;
  ::shutdown(sock.get(), SHUT_WR);
  std::string answer;
  char buf[64];
  for (;;) {
    pollfd p{sock.get(), POLLIN, 0};
    const int r = ::poll(&p, 1, kAnswerTimeoutMs);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return Err{std::string("the running instance did not answer")};
    const ssize_t n = ::recv(sock.get(), buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    answer.append(buf, static_cast<std::size_t>(n));
    if (answer.size() > 256) break;
  }
  if (answer != "ok\n") return Err{"the running instance refused the launch: " + answer};
  return {};
}

}  // namespace

struct PrimaryInstance::Impl {
  Fd lock;
  Fd listener;
  std::filesystem::path socket_path;
  std::unique_ptr<FdWatch> watch;
  std::function<void(const SecondLaunch&)> handler;

  struct Client {
    Fd fd;
    std::string data;
    std::unique_ptr<FdWatch> watch;
  };
  std::map<int, std::unique_ptr<Client>> clients;

  bool accept_one() {
    Fd client(::accept4(listener.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (!client) return true;  // spurious wake-up or a peer that already left
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(client.get(), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::getuid()) {
      return true;  // not our user: drop the connection unanswered
    }
    const int key = client.get();
    auto c = std::make_unique<Client>();
    c->fd = std::move(client);
    c->watch = std::make_unique<FdWatch>(key, [this, key] { return read_some(key); });
    clients[key] = std::move(c);
    return true;
  }

  // Returns false when the client is finished (its watch then ends with it).
  bool read_some(int key) {
    auto it = clients.find(key);
    if (it == clients.end()) return false;
    Client& c = *it->second;
    char buf[4096];
    for (;;) {
      const ssize_t n = ::recv(c.fd.get(), buf, sizeof buf, 0);
      if (n > 0) {
        c.data.append(buf, static_cast<std::size_t>(n));
        if (c.data.size() > kMaxMessage) return finish(key, "error: message too large\n", std::nullopt);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
      break;  // end of message (or a reset peer)
    }
    SecondLaunch launch;
    try {
      const auto j = nlohmann::json::parse(c.data);
      launch.args = j.at("args").get<std::vector<std::string>>();
      if (j.contains("cwd") && j.at("cwd").is_string()) launch.cwd = j.at("cwd").get<std::string>();
    } catch (const std::exception&) {
      return finish(key, "error: malformed launch message\n", std::nullopt);
    }
    return finish(key, "ok\n", std::move(launch));
  }

  bool finish(int key, const std::string& answer, std::optional<SecondLaunch> launch) {
    auto node = clients.extract(key);
    std::unique_ptr<Client> c = std::move(node.mapped());
    // The launch is handled before the answer so that a later start that exited 0 has been seen.
    if (launch && handler) handler(*launch);
    const int flags = ::fcntl(c->fd.get(), F_GETFL);
    if (flags >= 0) ::fcntl(c->fd.get(), F_SETFL, flags & ~O_NONBLOCK);
    (void)write_all(c->fd.get(), answer);
    // The FdWatch must not be destroyed from inside its own callback; let the loop drop it.
    FdWatch* w = c->watch.release();
    post_to_main([w] { delete w; });
    return false;
  }
};

PrimaryInstance::PrimaryInstance(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

PrimaryInstance::~PrimaryInstance() {
  if (!impl_) return;
  impl_->clients.clear();
  impl_->watch.reset();
  ::unlink(impl_->socket_path.c_str());
  // The lock goes last so that no later start can take over before the socket is gone.
}

void PrimaryInstance::listen(std::function<void(const SecondLaunch&)> handler) {
  impl_->handler = std::move(handler);
  Impl* impl = impl_.get();
  impl_->watch = std::make_unique<FdWatch>(impl_->listener.get(), [impl] { return impl->accept_one(); });
}

Result<std::unique_ptr<PrimaryInstance>> claim_single_instance(const std::filesystem::path& dir,
                                                               const std::string& name,
                                                               const SecondLaunch& launch) {
  std::error_code ec;
  if (!std::filesystem::exists(dir, ec)) {
    std::filesystem::create_directories(dir, ec);
    if (ec) return Err{"cannot create " + dir.string() + ": " + ec.message()};
    ::chmod(dir.c_str(), 0700);
  }
  const auto lock_path = dir / (name + ".instance.lock");
  const auto socket_path = dir / (name + ".instance.sock");

  auto addr = socket_address(socket_path);
  if (!addr) return Err{addr.error()};
  Fd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (!lock) return Err{errno_text("cannot open " + lock_path.string())};
  // Either the lock (we are first) or the socket (someone else is) answers; in between, the first
  // instance is starting up or shutting down, so keep asking both for a while.
  const auto deadline = std::chrono::steady_clock::now() + kConnectPatience;
  for (;;) {
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) == 0) break;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return Err{errno_text("cannot lock " + lock_path.string())};
    auto sock = try_connect(addr.value(), socket_path);
    if (!sock) return Err{sock.error()};
    if (sock.value()) {
      if (auto forwarded = forward(std::move(*sock.value()), launch); !forwarded) return Err{forwarded.error()};
      return std::unique_ptr<PrimaryInstance>();
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      return Err{"another instance holds " + lock_path.string() + " but does not listen on " + socket_path.string()};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }

  ::unlink(socket_path.c_str());  // a stale socket of a crashed instance; we hold the lock
  Fd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!listener) return Err{errno_text("instance socket")};
  const mode_t old_mask = ::umask(0077);
  const int bound = ::bind(listener.get(), reinterpret_cast<const sockaddr*>(&addr.value()), sizeof(sockaddr_un));
  const int bind_errno = errno;
  ::umask(old_mask);
  if (bound != 0) {
    errno = bind_errno;
    return Err{errno_text("cannot bind " + socket_path.string())};
  }
  if (::listen(listener.get(), 16) != 0) return Err{errno_text("cannot listen on " + socket_path.string())};

  auto impl = std::make_unique<PrimaryInstance::Impl>();
  impl->lock = std::move(lock);
  impl->listener = std::move(listener);
  impl->socket_path = socket_path;
  return std::make_unique<PrimaryInstance>(std::move(impl));
}

}  // namespace corvex::platform
