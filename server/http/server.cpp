/*
 * An epoll HTTP/1.1 front door: one loop thread accepts connections and moves each through phases,
 * reading a head and body and then handing the request as a Job to worker threads. A worker calls
 * App::handle and builds the whole reply (ranges, compression, headers) into a Done, which it
 * posts under done_mu before poking an eventfd. The loop drains those, writes them, and then keeps
 * the connection alive, lingers before closing, or turns it into an event stream that its
 * subscription wakes through the same eventfd. Only the loop thread touches Conn objects. A
 * maintenance thread runs once a second. bind must come before run, which blocks until stop is
 * called.
 */
#include "http/server.hpp"

#include <arpa/inet.h>
#include <brotli/encode.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "common/text.hpp"
#include "http/app.hpp"
#include "http/sse.hpp"
#include "http/wire.hpp"

namespace corvex::http {

namespace {

// A request head must end within 64 KiB, otherwise 431.
constexpr size_t kMaxHeadBytes = 64 * 1024;
constexpr int kWriteTimeoutMs = 30000;
// Once a closing reply is sent and the write side is shut, further input is discarded for up to 2
// s before the close.
constexpr int kLingerMs = 2000;
// An event stream with nothing pending gets a comment chunk after 15 s without a write.
constexpr int kHeartbeatMs = 15000;
constexpr size_t kMaxStreamBacklog = 1024 * 1024;  // unsent event bytes before a reader counts as stalled
// The epoll data values 0 and 1 are reserved for the listener and the eventfd, which is why
// connection ids start at 2.
constexpr uint64_t kListenId = 0, kWakeId = 1;

// The steady clock drives every deadline here, so wall-clock changes cannot fire or delay them;
// the app's own clock is used only for token expiry.
int64_t mono_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// A move-only descriptor owner that closes on destruction or reset; a moved-from or reset Fd holds
// -1, so nothing is closed twice.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(Fd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) {
      reset();
      fd_ = o.fd_;
      o.fd_ = -1;
    }
    return *this;
  }
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// Frames data as one chunked-encoding chunk, for example "hello" becomes "5\r\nhello\r\n". An
// empty chunk would be the stream's terminator, so callers skip empty data.
std::string chunk(std::string_view data) {
  char size[20];
  std::snprintf(size, sizeof size, "%zx\r\n", data.size());
  std::string out(size);
  out.append(data);
  out += "\r\n";
  return out;
}

std::string error_json(int status, const std::string& message) {
  return json{{"message", message}, {"status", status}}.dump();
}

// A complete reply made by the door itself (framing errors, deadlines): always closes. `extra` are
// further header lines ("Name: value\r\n" each).
std::string door_reply(int status, const std::string& message, const std::string& extra = "") {
  std::string body = error_json(status, message);
  return "HTTP/1.1 " + std::to_string(status) + " " + wire::reason_phrase(status) +
         "\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n" + extra + "\r\n" + body;
}

// Event streams are excluded because they go out chunk by chunk as events arrive.
bool compressible(const std::string& content_type) {
  std::string t = ascii_lower(content_type);
  if (t.rfind("text/event-stream", 0) == 0) return false;
  return t.rfind("text/", 0) == 0 || t.rfind("application/json", 0) == 0 || t.rfind("application/javascript", 0) == 0 ||
         t.rfind("application/xml", 0) == 0 || t.rfind("image/svg+xml", 0) == 0;
}

// The first coding of Accept-Encoding we produce, preferring Brotli: "br", "gzip" or "".
std::string pick_encoding(const std::string& accept) {
  bool br = false, gz = false;
  for (const auto& item : split(ascii_lower(accept), ',')) {
    std::string token = trim(item.substr(0, item.find(';')));
    // An item whose weight is exactly zero is refused, so "gzip;q=0" is skipped while "gzip;q=0.5"
    // counts.
    if (item.find("q=0") != std::string::npos && item.find("q=0.") == std::string::npos) continue;
    br = br || token == "br";
    gz = gz || token == "gzip";
  }
  return br ? "br" : gz ? "gzip" : "";
}

// Brotli quality 5 into a buffer of the library's worst-case size, which is then shrunk; on false
// the caller sends the body uncompressed.
bool brotli(const std::string& in, std::string& out) {
  size_t size = BrotliEncoderMaxCompressedSize(in.size());
  if (size == 0) return false;
  out.resize(size);
  if (!BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, in.size(),
                             reinterpret_cast<const uint8_t*>(in.data()), &size, reinterpret_cast<uint8_t*>(out.data())))
    return false;
  out.resize(size);
  return true;
}

bool gzip(const std::string& in, std::string& out) {
  z_stream zs{};
  // A window-bits value of 31 (15 plus 16) selects the gzip wrapper instead of zlib's. Success
  // means the whole input was deflated in one Z_FINISH call.
  if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
  out.resize(deflateBound(&zs, uLong(in.size())) + 32);
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  zs.avail_in = uInt(in.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = uInt(out.size());
  int rc = deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return rc == Z_STREAM_END;
}

// Families other than IPv4 and IPv6 give "?", and every such connection is then counted under that
// one key.
std::string peer_address(const sockaddr_storage& ss) {
  char buf[INET6_ADDRSTRLEN] = "?";
  if (ss.ss_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(ss).sin_addr, buf, sizeof buf);
  } else if (ss.ss_family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(ss).sin6_addr, buf, sizeof buf);
  }
  return buf;
}

// Usual path: kHead to kBody (when there is a body), then kBusy, then kWrite, and from there back
// to kHead or on to kLinger. A reply carrying events goes from kBusy to kStream, and a stream that
// ends goes to kWrite.
enum class Phase {
  kHead,    // waiting for (the rest of) a request head; idle between requests when nothing arrived
  kBody,    // reading the body
  kBusy,    // a worker has the request
  kWrite,   // writing a reply
  kStream,  // an open event stream
  kLinger,  // reply sent, write side shut: discarding what the client still sends, then closing
};

// A request moved from the loop to a worker; it owns the head and body taken out of the Conn.
struct Job {
  uint64_t conn = 0;
  wire::Head head;
  std::string body;
  int64_t start_ms = 0;
  std::string peer;  // the sign-in back-off counts per address
};

// A finished reply handed back to the loop; a non-null `events` turns the connection into a
// stream.
struct Done {
  uint64_t conn = 0;
  std::string bytes;
  bool close = false;
  std::shared_ptr<sse::Subscription> events;
  int status = 0;
  std::string method, path;
  int64_t start_ms = 0;
};

// `deadline` 0 means none, which sweep ignores. `mask` mirrors the epoll registration so unchanged
// masks skip epoll_ctl. `out_off` counts the bytes of `out` already sent.
struct Conn {
  uint64_t id = 0;
  Fd fd;
  std::string peer;
  Phase phase = Phase::kHead;
  bool started = false;  // bytes of the current request have arrived (or the connection is new)
  bool dead = false;
  uint32_t mask = 0;
  int64_t deadline = 0;
  int64_t start_ms = 0;
  std::string in, out;
  size_t out_off = 0;
  wire::Head head;
  wire::BodyKind body_kind;
  wire::ChunkedDecoder dechunk;
  std::string body;
  int64_t body_start_ms = 0;
  bool close_after = false;
  std::shared_ptr<sse::Subscription> sub;
  int64_t last_write_ms = 0;
};

}  // namespace

struct HttpServer::Impl {
  App& app;
  bool log;
  const Config& cfg;
  Fd listen_fd, epoll_fd, wake_fd;
  std::atomic<bool> stopping{false};
  bool accept_paused = false;
  int64_t accept_resume_ms = 0;

  // Closed connections go to `graveyard` and are erased only at the end of a loop iteration, so
  // later events in the same batch and the pointers sweep collects never dangle.
  std::unordered_map<uint64_t, std::unique_ptr<Conn>> conns;
  std::unordered_map<std::string, int> per_address;
  std::vector<uint64_t> graveyard;
  uint64_t next_id = 2;

  std::mutex jobs_mu;
  std::condition_variable jobs_cv;
  std::deque<Job> jobs;
  std::vector<std::thread> workers;

  std::mutex done_mu;
  std::vector<Done> done;
  std::vector<uint64_t> woken;  // connections whose stream has news

  std::thread maintenance;
  std::mutex maint_mu;
  std::condition_variable maint_cv;

  // If epoll or eventfd creation fails, the Fd holds -1 and run returns at once.
  Impl(App& a, bool l)
      : app(a),
        log(l),
        cfg(a.config()),
        epoll_fd(epoll_create1(EPOLL_CLOEXEC)),
        wake_fd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

  // ---- cross-thread wake-ups -----------------------------------------------------------------

  void poke() {
    // Adds to the eventfd counter from any thread; the write fails only when the counter is full,
    // and a full counter is already readable.
    uint64_t one = 1;
    ssize_t rc = ::write(wake_fd.get(), &one, sizeof one);
    (void)rc;  // a full counter already means "wake up"
  }

  void post_done(Done d) {
    {
      std::lock_guard lock(done_mu);
      done.push_back(std::move(d));
    }
    poke();
  }

  void post_wake(uint64_t id) {
    {
      std::lock_guard lock(done_mu);
      woken.push_back(id);
    }
    poke();
  }

  // ---- workers -----------------------------------------------------------------------------------

  void worker_main() {
    // `stopping` is checked before a job is taken, so jobs still queued at stop are dropped
    // unserved.
    for (;;) {
      Job job;
      {
        std::unique_lock lock(jobs_mu);
        jobs_cv.wait(lock, [&] { return stopping || !jobs.empty(); });
        if (stopping) return;
        job = std::move(jobs.front());
        jobs.pop_front();
      }
      post_done(serve(job));
    }
  }

  // Runs on a worker thread and never touches a Conn; it turns the parsed head and body into a
  // Request and the handler's Response into the exact bytes to send.
  Done serve(Job& job) {
    Done d;
    d.conn = job.conn;
    d.start_ms = job.start_ms;
    d.method = job.head.method;
    // The raw target without its query stays the logged path when the target fails to parse.
    d.path = job.head.target.substr(0, job.head.target.find('?'));
    // HEAD is served as GET so the headers, including Content-Length, match; the body is left out
    // further down.
    bool head_only = job.head.method == "HEAD";
    Request req;
    req.method = head_only ? "GET" : job.head.method;
    req.remote_addr = job.peer;
    Response res;
    std::string why;
    auto target = wire::split_target(job.head.target, &why);
    for (const auto& [k, v] : job.head.headers) req.headers[k] = v;
    bool ready = false;
    if (!target) {
      res = Response::error(400, "请求地址无效");
    } else {
      d.path = target->path;
      // Form posts (the sign-on page) reach handlers as query values, beside the raw body.
      if (ascii_lower(job.head.get("content-type")).rfind("application/x-www-form-urlencoded", 0) == 0)
        for (auto& kv : wire::parse_query(job.body)) target->query.push_back(std::move(kv));
      bool utf8 = wire::valid_utf8(target->path);
      for (const auto& [k, v] : target->query) utf8 = utf8 && wire::valid_utf8(k) && wire::valid_utf8(v);
      if (!utf8) {
        res = Response::error(400, "请求地址或查询参数不是有效的 UTF-8 文本");
      } else {
        req.path = std::move(target->path);
        for (auto& [k, v] : target->query) req.query.emplace(std::move(k), std::move(v));
        if (auto boundary = wire::multipart_boundary(req.header("content-type"))) {
          auto parts = wire::parse_multipart(job.body, *boundary);
          if (!parts) {
            res = Response::error(400, "上传内容的格式无效");
          } else {
            req.files = std::move(*parts);
            ready = true;
          }
        } else {
          req.body = std::move(job.body);
          ready = true;
        }
      }
    }
    // Requests refused before reaching the App get a 400 made here instead.
    if (ready) {
      try {
        res = app.handle(req);
      } catch (const std::exception& e) {
        std::fprintf(stderr, "[server] error on %s %s: %s\n", wire::escape_for_log(req.method).c_str(),
                     wire::escape_for_log(req.path).c_str(), wire::escape_for_log(e.what()).c_str());
        res = Response::error(500, "服务器内部错误");
      }
    } else {
      // These replies never passed through App::handle, so CORS headers are added here.
      app.add_cors(req, res);  // so the page can read the message
    }
    d.status = res.status;
    d.close = !wire::wants_keep_alive(job.head);
    // A HEAD on an event source gets headers only; the subscription is dropped and the connection
    // closed, since the stream is never opened.
    if (res.events && head_only) {
      res.events.reset();
      d.close = true;
    }

    bool api = req.path == "/api" || req.path.rfind("/api/", 0) == 0;
    bool plain_file = !api && req.method == "GET" && res.status == 200 && !res.events;
    std::string content_range;
    if (plain_file) {
      res.headers.emplace_back("Accept-Ranges", "bytes");
      std::string range = req.header("range");
      if (!range.empty()) {
        auto r = wire::decide_range(range, res.body.size());
        if (r.kind == wire::RangeDecision::kPartial) {
          res.status = 206;
          content_range = "bytes " + std::to_string(r.first) + "-" + std::to_string(r.last) + "/" +
                          std::to_string(res.body.size());
          res.body = res.body.substr(size_t(r.first), size_t(r.last - r.first + 1));
        } else if (r.kind == wire::RangeDecision::kUnsatisfiable) {
          content_range = "bytes */" + std::to_string(res.body.size());
          res.status = 416;
          res.body = error_json(416, "请求的范围无法满足（只接受一个位于文件内的范围）");
          res.content_type = "application/json; charset=utf-8";
        }
        d.status = res.status;
      }
    }
    std::string encoding;
    // Only 200 replies of at least 1 KiB with a compressible type are packed, and not when the
    // handler set Content-Encoding itself. Vary is added even when the client accepts no coding,
    // because another client's reply to the same URL may differ.
    if (res.status == 200 && !res.events && res.body.size() >= 1024 && compressible(res.content_type)) {
      bool already = false;
      for (const auto& [k, v] : res.headers) already = already || ascii_lower(k) == "content-encoding";
      std::string want = already ? "" : pick_encoding(req.header("accept-encoding"));
      std::string packed;
      if ((want == "br" && brotli(res.body, packed)) || (want == "gzip" && gzip(res.body, packed))) {
        res.body = std::move(packed);
        encoding = want;
      }
      if (!already) res.headers.emplace_back("Vary", "Accept-Encoding");
    }

    std::string& out = d.bytes;
    out = "HTTP/1.1 " + std::to_string(res.status) + " " + wire::reason_phrase(res.status) + "\r\n";
    for (const auto& [k, v] : res.headers) {
      // A header never carries a line break, whatever a handler put there.
      if (k.find_first_of("\r\n:") != std::string::npos || v.find_first_of("\r\n") != std::string::npos) continue;
      out += k + ": " + v + "\r\n";
    }
    // 204 and 304 carry no body, Content-Type or Content-Length.
    bool no_body = res.status == 204 || res.status == 304;
    if (!res.content_type.empty() && !no_body) out += "Content-Type: " + res.content_type + "\r\n";
    if (!encoding.empty()) out += "Content-Encoding: " + encoding + "\r\n";
    if (!content_range.empty()) out += "Content-Range: " + content_range + "\r\n";
    // A stream has no length and is chunked; any body the handler gave becomes its first chunk,
    // and the Subscription goes to the loop inside the Done.
    if (res.events) {
      out += "Cache-Control: no-cache\r\nX-Accel-Buffering: no\r\nTransfer-Encoding: chunked\r\n";
    } else if (!no_body) {
      out += "Content-Length: " + std::to_string(res.body.size()) + "\r\n";
    }
    if (d.close) out += "Connection: close\r\n";
    out += "\r\n";
    if (res.events) {
      if (!res.body.empty()) out += chunk(res.body);
      d.events = std::move(res.events);
    } else if (!head_only && !no_body) {
      out += res.body;
    }
    return d;
  }

  // ---- the loop ----------------------------------------------------------------------------------

  void set_mask(Conn& c, uint32_t mask) {
    if (c.dead || c.mask == mask) return;
    epoll_event ev{};
    ev.events = mask;
    ev.data.u64 = c.id;
    epoll_ctl(epoll_fd.get(), EPOLL_CTL_MOD, c.fd.get(), &ev);
    c.mask = mask;
  }

  // While a worker holds the request nothing is read, so pipelined bytes wait in the kernel. epoll
  // still reports errors and hangups whatever the mask, and a Done for a connection closed that
  // way is dropped in complete.
  void update_mask(Conn& c) {
    bool pending = c.out.size() > c.out_off;
    switch (c.phase) {
      case Phase::kHead:
      case Phase::kBody:
      case Phase::kLinger:
        set_mask(c, EPOLLIN | EPOLLRDHUP | (pending ? EPOLLOUT : 0u));
        break;
      case Phase::kBusy:
        set_mask(c, 0);
        break;
      case Phase::kWrite:
        set_mask(c, EPOLLOUT);
        break;
      case Phase::kStream:
        set_mask(c, EPOLLIN | EPOLLRDHUP | (pending ? EPOLLOUT : 0u));
        break;
    }
  }

  // Idempotent. Clearing the waker stops the subscription from posting wake-ups for a closed id,
  // and the per-address count is erased when it reaches 0. The Conn object lives on until the
  // graveyard is emptied.
  void close_conn(Conn& c) {
    if (c.dead) return;
    c.dead = true;
    epoll_ctl(epoll_fd.get(), EPOLL_CTL_DEL, c.fd.get(), nullptr);
    c.fd.reset();
    if (c.sub) {
      c.sub->set_waker(nullptr);
      c.sub.reset();
    }
    auto it = per_address.find(c.peer);
    if (it != per_address.end() && --it->second <= 0) per_address.erase(it);
    graveyard.push_back(c.id);
  }

  void log_line(const std::string& method, const std::string& path, int status, int64_t start_ms, int64_t now) {
    if (!log) return;
    // Method, path (never the query: event streams carry the token there), status, time.
    std::fprintf(stderr, "%s %s %d %.1fms\n", wire::escape_for_log(method).c_str(), wire::escape_for_log(path).c_str(),
                 status, double(now - start_ms));
  }

  // A reply made by the door itself; the connection closes after it.
  void reject(Conn& c, int status, const std::string& message, int64_t now) {
    std::string path = c.head.target.empty() ? "-" : c.head.target.substr(0, c.head.target.find('?'));
    log_line(c.head.method.empty() ? "-" : c.head.method, path, status, c.start_ms, now);
    // The page must be able to read why (a body too large, too slow): the same CORS answer as any
    // reply, when the head was read far enough to name its origin.
    std::string extra;
    // The CORS headers come from App::add_cors using a Request that carries only the method and
    // origin.
    if (std::string origin = c.head.get("origin"); !origin.empty()) {
      http::Request req;
      req.method = c.head.method;
      req.headers["origin"] = origin;
      Response cors;
      app.add_cors(req, cors);
      for (const auto& [name, value] : cors.headers) extra += name + ": " + value + "\r\n";
    }
    // The reply is queued as a closing write. flush may send it at once and move straight to
    // kLinger.
    c.out.append(door_reply(status, message, extra));
    c.phase = Phase::kWrite;
    c.close_after = true;
    c.deadline = now + kWriteTimeoutMs;
    flush(c, now);
  }

  // Accepts until the nonblocking listener runs dry or fails.
  void accept_all(int64_t now) {
    for (;;) {
      sockaddr_storage ss{};
      socklen_t len = sizeof ss;
      int fd = ::accept4(listen_fd.get(), reinterpret_cast<sockaddr*>(&ss), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EINTR) continue;
        // The listener stays registered but with no events for 100 ms, and sweep restores EPOLLIN.
        // Other accept errors only end this round.
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
          // Out of descriptors: stop accepting for a moment instead of spinning on the listener.
          epoll_event ev{};
          ev.data.u64 = kListenId;
          epoll_ctl(epoll_fd.get(), EPOLL_CTL_MOD, listen_fd.get(), &ev);
          accept_paused = true;
          accept_resume_ms = now + 100;
        }
        return;
      }
      Fd sock(fd);
      std::string peer = peer_address(ss);
      // Indexing creates a 0 entry for a new peer, which is erased again whenever the connection
      // is refused without being counted.
      int& from_peer = per_address[peer];
      // Over either limit, a 429 is sent once without blocking, and the socket closes when `sock`
      // goes out of scope at `continue`.
      if (from_peer >= cfg.max_connections_per_address || int(conns.size()) >= cfg.max_connections) {
        if (from_peer == 0) per_address.erase(peer);
        std::string reply = door_reply(429, from_peer >= cfg.max_connections_per_address ? "来自同一地址的连接过多，请稍后重试"
                                                                                         : "服务器连接已满，请稍后重试");
        ssize_t rc = ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        (void)rc;
        continue;
      }
      int one = 1;
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      auto c = std::make_unique<Conn>();
      c->id = next_id++;
      c->fd = std::move(sock);
      c->peer = peer;
      // Being marked started puts a new connection under the head deadline from the moment it is
      // accepted.
      c->started = true;  // a new connection owes us a request head within the deadline
      c->start_ms = now;
      c->deadline = now + cfg.header_timeout_ms;
      c->mask = EPOLLIN | EPOLLRDHUP;
      epoll_event ev{};
      ev.events = c->mask;
      ev.data.u64 = c->id;
      if (epoll_ctl(epoll_fd.get(), EPOLL_CTL_ADD, fd, &ev) != 0) {
        if (from_peer == 0) per_address.erase(peer);
        continue;
      }
      // The per-address count rises only once the socket is registered, matching the decrement in
      // close_conn.
      ++from_peer;
      conns.emplace(c->id, std::move(c));
    }
  }

  // Reads at most 16 × 64 KiB per event so one busy client cannot starve the rest; the
  // registration is level-triggered, so leftover input is reported again.
  void on_readable(Conn& c, int64_t now) {
    char buf[64 * 1024];
    for (int round = 0; round < 16; ++round) {
      ssize_t n = ::read(c.fd.get(), buf, sizeof buf);
      if (n > 0) {
        // A stream or a lingering connection expects no more requests, so incoming bytes are
        // thrown away.
        if (c.phase == Phase::kStream || c.phase == Phase::kLinger) continue;  // nothing more is expected
        if (c.phase == Phase::kHead && !c.started) {
          c.started = true;
          c.start_ms = now;
          c.deadline = now + cfg.header_timeout_ms;
        }
        c.in.append(buf, size_t(n));
        // During kBusy and kWrite, pipelined input is buffered up to 128 KiB before the connection
        // is closed.
        if (c.phase != Phase::kHead && c.phase != Phase::kBody && c.in.size() > 2 * kMaxHeadBytes) {
          close_conn(c);  // pipelining far ahead of our replies
          return;
        }
        continue;
      }
      // The peer closed its side, and the connection is closed in any phase.
      if (n == 0) {
        close_conn(c);
        return;
      }
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) break;
      close_conn(c);
      return;
    }
    advance(c, now);
  }

  // A state machine over the buffered input: kHead can pass straight into kBody in one call, while
  // dispatch and reject end the call. Other phases do nothing here.
  void advance(Conn& c, int64_t now) {
    while (!c.dead) {
      if (c.phase == Phase::kHead) {
        // Blank lines between requests are allowed.
        while (c.in.size() >= 2 && c.in[0] == '\r' && c.in[1] == '\n') c.in.erase(0, 2);
        if (c.in.empty()) return;
        if (!c.started) {
          c.started = true;
          c.start_ms = now;
          c.deadline = now + cfg.header_timeout_ms;
        }
        size_t end = c.in.find("\r\n\r\n");
        // If the end marker was found past 64 KiB, or not found with more than 64 KiB buffered,
        // the reply is 431; otherwise advance waits for more bytes.
        if (end == std::string::npos || end > kMaxHeadBytes) {
          if (c.in.size() > kMaxHeadBytes) reject(c, 431, "请求头过大", now);
          return;
        }
        std::string why;
        c.head = {};
        auto head = wire::parse_head(std::string_view(c.in).substr(0, end), &why);
        if (!head) return reject(c, 400, "请求无效", now);
        c.head = std::move(*head);
        auto kind = wire::body_kind(c.head, &why);
        if (!kind) return reject(c, 400, "请求无效", now);
        // The end marker's four bytes are erased together with the head.
        c.in.erase(0, end + 4);
        c.body_kind = *kind;
        c.body.clear();
        c.dechunk = {};
        if (kind->kind == wire::BodyKind::kNone) return dispatch(c);
        // A declared length over max_upload_body is refused before any body byte is read.
        if (kind->kind == wire::BodyKind::kLength && kind->length > cfg.max_upload_body)
          return reject(c, 413, "请求体过大", now);
        c.phase = Phase::kBody;
        c.body_start_ms = now;
        c.deadline = now + cfg.header_timeout_ms;
        // 100 Continue is sent only when none of the body has arrived yet.
        if (ascii_lower(c.head.get("expect")) == "100-continue" && c.in.empty()) {
          c.out += "HTTP/1.1 100 Continue\r\n\r\n";
          flush(c, now);
        }
        continue;
      }
      if (c.phase == Phase::kBody) {
        if (c.body_kind.kind == wire::BodyKind::kLength) {
          // Takes no more than the declared length, so bytes of a pipelined next request stay in
          // `in`.
          size_t take = std::min<uint64_t>(c.body_kind.length - c.body.size(), c.in.size());
          c.body.append(c.in, 0, take);
          c.in.erase(0, take);
          if (c.body.size() == c.body_kind.length) return dispatch(c);
        } else {
          // The decoder consumes from `in` into `body` and reports kTooLarge past max_upload_body.
          auto st = c.dechunk.feed(c.in, c.body, cfg.max_upload_body);
          if (st == wire::ChunkedDecoder::Status::kDone) return dispatch(c);
          if (st == wire::ChunkedDecoder::Status::kBad) return reject(c, 400, "请求体的分块格式无效", now);
          if (st == wire::ChunkedDecoder::Status::kTooLarge) return reject(c, 413, "请求体过大", now);
        }
        // After the head's grace period the body must keep up a minimum rate.
        c.deadline = c.body_start_ms + cfg.header_timeout_ms +
                     int64_t(c.body.size() * 1000 / std::max<size_t>(cfg.min_body_rate, 1));
        return;
      }
      return;
    }
  }

  // Zero deadline and zero mask: sweep skips the connection and no input is read until the Done
  // arrives.
  void dispatch(Conn& c) {
    c.phase = Phase::kBusy;
    c.deadline = 0;
    update_mask(c);
    Job job{c.id, std::move(c.head), std::move(c.body), c.start_ms, c.peer};
    c.head = {};
    c.body.clear();
    {
      std::lock_guard lock(jobs_mu);
      jobs.push_back(std::move(job));
    }
    jobs_cv.notify_one();
  }

  // The line is logged even when the client has already gone.
  void complete(Done& d, int64_t now) {
    log_line(d.method, d.path, d.status, d.start_ms, now);
    auto it = conns.find(d.conn);
    if (it == conns.end() || it->second->dead) return;  // the client left; a stream's subscription dies here
    Conn& c = *it->second;
    c.out.append(d.bytes);
    c.last_write_ms = now;
    // A stream runs until it ends, whatever the request said about the connection; then it closes.
    if (d.events) {
      c.phase = Phase::kStream;
      c.sub = std::move(d.events);
      uint64_t id = c.id;
      // The waker captures the id, not the Conn, so a wake after close finds nothing:
      // drain_wakeups looks the id up and drain_stream checks `dead`.
      c.sub->set_waker([this, id] { post_wake(id); });
      drain_stream(c, now);  // what arrived between subscribing and now
      return;
    }
    c.phase = Phase::kWrite;
    c.close_after = d.close;
    c.deadline = now + kWriteTimeoutMs;
    flush(c, now);
  }

  // Each event becomes one chunk. When the subscription reports closed, the terminating chunk is
  // queued and the connection closes after writing. More than 1 MiB unsent closes it at once.
  void drain_stream(Conn& c, int64_t now) {
    if (c.dead || c.phase != Phase::kStream || !c.sub) return;
    bool closed = false;
    for (const auto& e : c.sub->take(closed)) c.out += chunk(e);
    if (closed) {
      // The session ended or the token expired: finish the reply and close, so the client's
      // reconnect meets the bearer check again.
      c.sub->set_waker(nullptr);
      c.sub.reset();
      c.out += "0\r\n\r\n";
      c.phase = Phase::kWrite;
      c.close_after = true;
      c.deadline = now + kWriteTimeoutMs;
    } else if (c.out.size() - c.out_off > kMaxStreamBacklog) {
      close_conn(c);
      return;
    }
    flush(c, now);
  }

  // Sends until the kernel buffer fills; MSG_NOSIGNAL turns a broken pipe into an error instead of
  // SIGPIPE. In kWrite, each bit of progress pushes the write deadline back.
  void flush(Conn& c, int64_t now) {
    while (!c.dead && c.out.size() > c.out_off) {
      ssize_t n = ::send(c.fd.get(), c.out.data() + c.out_off, c.out.size() - c.out_off, MSG_NOSIGNAL);
      if (n > 0) {
        c.out_off += size_t(n);
        c.last_write_ms = now;
        if (c.phase == Phase::kWrite) c.deadline = now + kWriteTimeoutMs;
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      close_conn(c);
      return;
    }
    if (c.dead) return;
    if (c.out_off == c.out.size()) {
      c.out.clear();
      c.out_off = 0;
      if (c.phase == Phase::kWrite) {
        // Only the write side is shut and input keeps draining, because closing with unread input
        // can reset the connection and lose the reply at the client.
        if (c.close_after) {
          ::shutdown(c.fd.get(), SHUT_WR);
          c.phase = Phase::kLinger;
          c.deadline = now + kLingerMs;
        } else {
          // Back to kHead with `started` cleared: the keep-alive timeout governs until a byte
          // arrives and starts the head timer.
          c.phase = Phase::kHead;
          c.started = false;
          c.deadline = now + cfg.keep_alive_timeout_ms;
          update_mask(c);
          if (!c.in.empty()) advance(c, now);  // a pipelined request
          if (c.dead) return;
        }
      }
    } else if (c.out_off > 64 * 1024) {
      c.out.erase(0, c.out_off);
      c.out_off = 0;
    }
    update_mask(c);
  }

  // Called about every 100 ms. It resumes a paused listener, then collects the connections whose
  // deadlines have passed and acts on them after the scan.
  void sweep(int64_t now) {
    if (accept_paused && now >= accept_resume_ms) {
      epoll_event ev{};
      ev.events = EPOLLIN;
      ev.data.u64 = kListenId;
      epoll_ctl(epoll_fd.get(), EPOLL_CTL_MOD, listen_fd.get(), &ev);
      accept_paused = false;
    }
    std::vector<Conn*> due;
    for (auto& [id, c] : conns) {
      if (c->dead) continue;
      switch (c->phase) {
        case Phase::kHead:
        case Phase::kBody:
        case Phase::kWrite:
        case Phase::kLinger:
          if (c->deadline && now >= c->deadline) due.push_back(c.get());
          break;
        case Phase::kStream:
          // A stream with unsent bytes and no write for 30 s is stalled and closed. An idle one
          // gets an event-stream comment line (which clients ignore) every 15 s.
          if (c->out.size() > c->out_off ? now - c->last_write_ms >= kWriteTimeoutMs
                                         : now - c->last_write_ms >= kHeartbeatMs)
            due.push_back(c.get());
          break;
        case Phase::kBusy:
          break;
      }
    }
    for (Conn* c : due) {
      if (c->phase == Phase::kStream) {
        if (c->out.size() > c->out_off) {
          close_conn(*c);  // the reader stopped reading
        } else {
          c->out += chunk(": keep-alive\n\n");
          flush(*c, now);
        }
      } else if ((c->phase == Phase::kHead && c->in.empty()) || c->phase == Phase::kWrite || c->phase == Phase::kLinger) {
        close_conn(*c);  // idle, or a reader that stopped reading
      } else {
        reject(*c, 408, "请求未在时限内送达", now);
      }
    }
  }

  // Reading the eventfd resets its counter so it stops reporting readable. Both lists are swapped
  // out under the lock and processed outside it.
  void drain_wakeups(int64_t now) {
    uint64_t count = 0;
    ssize_t rc = ::read(wake_fd.get(), &count, sizeof count);
    (void)rc;
    std::vector<Done> finished;
    std::vector<uint64_t> ids;
    {
      std::lock_guard lock(done_mu);
      finished.swap(done);
      ids.swap(woken);
    }
    for (auto& d : finished) complete(d, now);
    for (uint64_t id : ids) {
      auto it = conns.find(id);
      if (it != conns.end()) drain_stream(*it->second, now);
    }
  }

  // The 100 ms wait timeout lets sweep run even when no events arrive.
  void loop() {
    std::vector<epoll_event> events(512);
    int64_t last_sweep = 0;
    while (!stopping) {
      int n = epoll_wait(epoll_fd.get(), events.data(), int(events.size()), 100);
      int64_t now = mono_ms();
      for (int i = 0; i < n; ++i) {
        uint64_t id = events[size_t(i)].data.u64;
        uint32_t ev = events[size_t(i)].events;
        if (id == kListenId) {
          accept_all(now);
        } else if (id == kWakeId) {
          drain_wakeups(now);
        } else {
          auto it = conns.find(id);
          if (it == conns.end() || it->second->dead) continue;
          Conn& c = *it->second;
          // On error or hangup the connection closes. A read-side hangup goes through on_readable
          // instead, which reads the remaining input and closes on end of file.
          if (ev & (EPOLLERR | EPOLLHUP)) {
            close_conn(c);
          } else {
            if (ev & (EPOLLIN | EPOLLRDHUP)) on_readable(c, now);
            if (!c.dead && (ev & EPOLLOUT)) flush(c, now);
          }
        }
      }
      if (now - last_sweep >= 100) {
        sweep(now);
        last_sweep = now;
      }
      for (uint64_t id : graveyard) conns.erase(id);
      graveyard.clear();
    }
    // After stop, every connection is closed, and Dones still in flight are never completed.
    for (auto& [id, c] : conns) close_conn(*c);
    conns.clear();
    graveyard.clear();
  }

  // ---- housekeeping ------------------------------------------------------------------------------

  // Token expiry ends streams within a second; revocations made by another process on the same
  // database (the users command) are noticed within a few seconds; spent tickets and refresh tokens
  // are pruned every ten minutes.
  void maintenance_main() {
    // Waiting on maint_cv lets stop end the one-second sleep early. The lock is held only while
    // waiting, not during the work.
    int64_t last_revocation_check = mono_ms(), last_prune = mono_ms();
    std::unique_lock lock(maint_mu);
    while (!stopping) {
      maint_cv.wait_for(lock, std::chrono::seconds(1), [&] { return stopping.load(); });
      if (stopping) break;
      lock.unlock();
      try {
        // Token expiry is judged by the App's clock; the revocation and prune intervals use the
        // monotonic clock.
        app.hub().close_expired(app.now_ms());
        app.run_due();
        int64_t now = mono_ms();
        if (now - last_revocation_check >= 5000) {
          last_revocation_check = now;
          auto sessions = app.hub().open_sessions();
          if (!sessions.empty()) {
            auto conn = app.db().acquire();
            for (const auto& sid : sessions) {
              auto st = conn->prepare("SELECT revoked_at FROM auth_sessions WHERE id = ?");
              st.bind(1, sid);
              // A session with no row, or with revoked_at set, has its streams closed.
              if (!st.step() || !st.is_null(0)) app.hub().close_session(sid);
            }
          }
        }
        if (now - last_prune >= 10 * 60 * 1000) {
          last_prune = now;
          app.prune_expired();
        }
      } catch (const std::exception& e) {
        std::fprintf(stderr, "[server] housekeeping: %s\n", e.what());
      }
      lock.lock();
    }
  }
};

// Raises the soft descriptor limit to the hard one so max_connections can be reached; a failure is
// ignored.
void raise_open_file_limit() {
  rlimit lim{};
  if (getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur < lim.rlim_max) {
    lim.rlim_cur = lim.rlim_max;
    setrlimit(RLIMIT_NOFILE, &lim);
  }
}

HttpServer::HttpServer(App& app, bool log_requests) : impl_(std::make_unique<Impl>(app, log_requests)) {}

HttpServer::~HttpServer() { stop(); }

// Binds the first resolved address that accepts both bind and listen, with an empty host meaning
// every interface. It returns the port actually bound, which gives the real number when 0 asks for
// any free port, or -1.
int HttpServer::bind(const std::string& host, int port) {
  raise_open_file_limit();
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* found = nullptr;
  std::string service = std::to_string(port);
  if (getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(), &hints, &found) != 0) return -1;
  Fd sock;
  for (addrinfo* ai = found; ai; ai = ai->ai_next) {
    Fd s(::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol));
    if (s.get() < 0) continue;
    int one = 1;
    setsockopt(s.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(s.get(), ai->ai_addr, ai->ai_addrlen) == 0 && ::listen(s.get(), 1024) == 0) {
      sock = std::move(s);
      break;
    }
  }
  freeaddrinfo(found);
  if (sock.get() < 0) return -1;
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  getsockname(sock.get(), reinterpret_cast<sockaddr*>(&ss), &len);
  int bound = ntohs(ss.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(ss).sin6_port
                                             : reinterpret_cast<sockaddr_in&>(ss).sin_port);
  impl_->listen_fd = std::move(sock);
  return bound;
}

// Blocks on the calling thread. It returns at once if bind failed or was not called, or if a
// descriptor could not be made. Once the loop ends, queued jobs are dropped and every thread is
// woken and joined.
void HttpServer::run() {
  Impl& s = *impl_;
  if (s.listen_fd.get() < 0 || s.epoll_fd.get() < 0 || s.wake_fd.get() < 0) return;
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.u64 = kListenId;
  epoll_ctl(s.epoll_fd.get(), EPOLL_CTL_ADD, s.listen_fd.get(), &ev);
  ev.data.u64 = kWakeId;
  epoll_ctl(s.epoll_fd.get(), EPOLL_CTL_ADD, s.wake_fd.get(), &ev);
  // If stop came first, no threads are started.
  if (s.stopping) return;
  // At least one worker runs, whatever http_workers says.
  for (int i = 0; i < std::max(1, s.cfg.http_workers); ++i) s.workers.emplace_back([&s] { s.worker_main(); });
  s.maintenance = std::thread([&s] { s.maintenance_main(); });
  s.loop();
  {
    std::lock_guard lock(s.jobs_mu);
    s.jobs.clear();
  }
  s.jobs_cv.notify_all();
  s.maint_cv.notify_all();
  for (auto& t : s.workers) t.join();
  s.workers.clear();
  if (s.maintenance.joinable()) s.maintenance.join();
  s.listen_fd.reset();
}

// Callable from any thread, more than once, and from the destructor.
void HttpServer::stop() {
  if (!impl_) return;
  Impl& s = *impl_;
  s.stopping = true;
  {
    // Taking and releasing each mutex after setting the flag means a thread that checked its
    // predicate but has not yet begun waiting still receives the notify.
    std::lock_guard lock(s.jobs_mu);
  }
  s.jobs_cv.notify_all();
  {
    std::lock_guard lock(s.maint_mu);
  }
  s.maint_cv.notify_all();
  // The eventfd write wakes the loop's epoll_wait so it sees `stopping` without waiting out its
  // 100 ms timeout.
  s.poke();
}

}  // namespace corvex::http
