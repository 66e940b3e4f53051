// What one hostile or careless client can do to the real executable: abusive ranges, deep JSON,
// piles of event streams, slow senders, too many connections, bad bytes in the address, forged
// log lines, body-less writes. Raw sockets where the exact bytes on the wire matter.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "common/text.hpp"
#include "process.hpp"
#include "store/db.hpp"
#include "test_support.hpp"

namespace corvex::testing {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

// Non-ASCII name that travels through the environment at start-up and again in the login JSON
// body, so both must carry the same UTF-8 bytes for sign-in to succeed.
constexpr const char* kCompany = "Limits 贸易";
constexpr const char* kAdminPassword = "limits-admin-password-1";
// One mebibyte, written below as 256 blocks of 4096 bytes. It must stay a multiple of 4096, or the
// file comes out shorter than the range cases expect.
constexpr size_t kFileSize = 1 << 20;

// Environment for every server started here; it seeds the administrator that login() later signs
// in as.
std::vector<std::string> admin_env() {
  return {std::string("CORVEX_ADMIN_COMPANY=") + kCompany, "CORVEX_ADMIN_USER=admin",
          std::string("CORVEX_ADMIN_PASSWORD=") + kAdminPassword};
}

// A plain TCP connection with deadlines on every read.
class Raw {
 public:
  // Connects to loopback only. A failed socket() or connect() is recorded in connected_ rather
  // than thrown, and later sends on a bad descriptor simply return false.
  explicit Raw(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  // close() resets fd_ to -1, so an explicit close() followed by destruction closes the descriptor
  // only once.
  ~Raw() { close(); }
  Raw(const Raw&) = delete;
  Raw& operator=(const Raw&) = delete;
  bool connected() const { return connected_; }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  // MSG_NOSIGNAL makes a write to a peer that already hung up return an error instead of raising
  // SIGPIPE in the test binary. A partial write also counts as failure and is not retried.
  bool send(const std::string& bytes) {
    return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
  }
  // Reads until `needle` has arrived, the peer closes, or the time is up. True when found.
  bool read_until(const std::string& needle, int timeout_ms) {
    // The needle is searched in all of seen, including bytes from earlier replies, so a caller
    // reusing a connection must clear seen first.
    auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (seen.find(needle) == std::string::npos) {
      if (!read_some(end)) return false;
    }
    return true;
  }
  // True when the peer closed the connection (EOF or reset) within the time.
  bool closed_within(int timeout_ms) {
    auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
    // Drains everything the peer sends into seen until EOF or the deadline. Only eof_ is returned,
    // so a connection still open at the deadline reads as false.
    while (read_some(end)) {
    }
    return eof_;
  }
  std::string seen;

 private:
  bool read_some(Clock::time_point end) {
    // EOF is sticky: once the peer has closed, every later call returns false at once without
    // polling.
    if (eof_) return false;
    // The remaining budget is recomputed on each call, so repeated partial reads share one overall
    // deadline instead of each getting the full timeout.
    int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
    if (left <= 0) return false;
    pollfd p{fd_, POLLIN, 0};
    // A timeout (0) and a poll error (-1) both just end the wait; neither marks EOF.
    if (::poll(&p, 1, left) <= 0) return false;
    char buf[16384];
    ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    // Zero from recv is an orderly close and a negative value is an error such as a reset; both
    // set eof_, which is what closed_within reports.
    if (n <= 0) {
      eof_ = true;
      return false;
    }
    seen.append(buf, size_t(n));
    return true;
  }
  int fd_ = -1;
  bool connected_ = false;
  bool eof_ = false;
};

// Parses the code after the nine-character "HTTP/1.1 " prefix, so "HTTP/1.1 429 Too Many Requests"
// gives 429. An empty or non-HTTP reply gives -1.
int status_of(const std::string& reply) {
  return reply.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(reply.c_str() + 9) : -1;
}

// Kilobytes from /proc/<pid>/status ("VmRSS", "VmHWM").
long proc_kb(pid_t pid, const std::string& field) {
  // An unreadable file or an absent field falls through to -1.
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  return -1;
}

class Limits : public ::testing::Test {
 protected:
  // One server serves the whole suite, so counts such as open streams and connections carry across
  // tests. Tests rely on their Raw objects closing when they go out of scope.
  static void SetUpTestSuite() {
    dir_ = make_temp_dir("limits");
    std::filesystem::create_directories(dir_ + "/static/assets");
    std::ofstream(dir_ + "/static/index.html") << "<!doctype html><title>page</title>";
    {
      std::ofstream big(dir_ + "/static/assets/big.bin", std::ios::binary);
      std::string block(4096, 'x');
      for (size_t i = 0; i < kFileSize / block.size(); ++i) big << block;
    }
    {
      std::ofstream js(dir_ + "/static/assets/app.js");
      for (int i = 0; i < 400; ++i) js << "console.log('line " << i << "');\n";
    }
    port_ = free_port();
    server_ = new ServerProcess({"--listen", "127.0.0.1:" + std::to_string(port_), "--db", test_db(dir_), "--static",
                                 dir_ + "/static", "--header-timeout-ms", "1000", "--max-streams", "110",
                                 "--max-conns-per-address", "400"},
                                admin_env(), dir_ + "/log");
    ASSERT_TRUE(server_->wait_ready(port_)) << read_text(dir_ + "/log");
    // Held through a pointer because it can only be filled once the server is up; every test
    // reuses this administrator session.
    admin_ = new json(login());
  }
  static void TearDownTestSuite() {
    // Freed before the server object is deleted. The directory goes last because it holds the
    // database, the static files and the log.
    delete admin_;
    delete server_;
    server_ = nullptr;
    std::filesystem::remove_all(dir_);
  }

  // Makes a fresh client per call, so threads never share a keep-alive connection. The 5-second
  // read timeout stops a hung server from stalling a test indefinitely.
  static httplib::Client client() {
    httplib::Client c("127.0.0.1", port_);
    c.set_read_timeout(5, 0);
    return c;
  }
  static json login() {
    json body = {{"companyName", kCompany}, {"username", "admin"}, {"password", kAdminPassword}, {"productId", "supply"}};
    auto r = client().Post("/api/v1/auth/headless-login", body.dump(), "application/json");
    EXPECT_TRUE(r && r->status == 200);
    // Without a reply it falls back to an empty object, after the EXPECT has already recorded the
    // failure.
    return r ? json::parse(r->body) : json::object();
  }
  static httplib::Headers auth(const json& t) {
    return {{"Authorization", "Bearer " + t["access_token"].get<std::string>()}};
  }
  // A fresh sign-in session of the administrator without paying for a password check.
  static json new_session() {
    auto c = client();
    // Works in two steps: the administrator's token buys a one-time ticket (201), then the ticket
    // alone is exchanged for a brand-new session whose tokens are returned.
    auto ticket = c.Post("/api/v1/auth/handoff-tickets", auth(*admin_), "{}", "application/json");
    EXPECT_TRUE(ticket && ticket->status == 201);
    json body = {{"ticket", json::parse(ticket->body)["ticket"]}, {"productId", "supply"}};
    auto r = c.Post("/api/v1/auth/launcher-handoff", body.dump(), "application/json");
    EXPECT_TRUE(r && r->status == 200) << (r ? r->body : "no reply");
    return json::parse(r->body);
  }
  // Opens an event stream on a raw connection; the reply's first bytes are in `seen`.
  static std::unique_ptr<Raw> open_stream(const json& t) {
    auto s = std::make_unique<Raw>(port_);
    // The token goes in the query string. With no Connection: close, the stream stays open until
    // the server or the test ends it.
    s->send("GET /api/v1/notifications/stream?access_token=" + t["access_token"].get<std::string>() +
            " HTTP/1.1\r\nHost: x\r\nAccept: text/event-stream\r\n\r\n");
    // The result of the wait is not checked. Callers judge the stream by status_of(seen), which is
    // -1 if no head arrived within 5 s.
    s->read_until("\r\n\r\n", 5000);
    return s;
  }
  static bool users_me_answers(const json& t) {
    auto r = client().Get("/api/v1/users/me", auth(t));
    return r && r->status == 200;
  }

  static std::string dir_;
  static int port_;
  static ServerProcess* server_;
  static json* admin_;
};
std::string Limits::dir_;
int Limits::port_ = 0;
ServerProcess* Limits::server_ = nullptr;
json* Limits::admin_ = nullptr;

TEST_F(Limits, RangesServeOneSatisfiableRangeAndNeverMoreThanTheFile) {
  std::string many;
  // One "0-" plus 2999 copies of ",0-" gives a Range header of about 9 KB that names the whole
  // file 3000 times.
  for (int i = 0; i < 3000; ++i) many += (i ? ",0-" : "0-");
  std::string n = std::to_string(kFileSize);
  // Each case lists the expected status, body length and Content-Range. "bytes=-10" is a suffix
  // range: the last 10 bytes, 1048566-1048575 of 1048576. An end past the file, as in 0-99999999,
  // is clamped to the last byte. Zero-length suffixes, a start at the file size and any request
  // naming more than one range all get 416. An unknown unit or a reversed range is ignored, and
  // the whole file comes back with 200.
  struct Case {
    std::string range;
    int status;
    size_t body;
    std::string content_range;
  } cases[] = {
      {"bytes=0-99", 206, 100, "bytes 0-99/" + n},
      {"bytes=-10", 206, 10, "bytes " + std::to_string(kFileSize - 10) + "-" + std::to_string(kFileSize - 1) + "/" + n},
      {"bytes=1000-", 206, kFileSize - 1000, "bytes 1000-" + std::to_string(kFileSize - 1) + "/" + n},
      {"bytes=0-99999999", 206, kFileSize, "bytes 0-" + std::to_string(kFileSize - 1) + "/" + n},
      {"bytes=" + n + "-", 416, 0, "bytes */" + n},
      {"bytes=-0", 416, 0, "bytes */" + n},
      {"bytes=0-,0-", 416, 0, "bytes */" + n},
      {"bytes=0-9,20-29", 416, 0, "bytes */" + n},
      {"bytes=" + many, 416, 0, "bytes */" + n},
      {"items=0-5", 200, kFileSize, ""},
      {"bytes=9-1", 200, kFileSize, ""},
  };
  for (const auto& c : cases) {
    // Truncated because the 3000-range case would otherwise flood the failure output.
    SCOPED_TRACE(c.range.substr(0, 40));
    auto r = client().Get("/assets/big.bin", {{"Range", c.range}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, c.status);
    EXPECT_EQ(r->get_header_value("Content-Range"), c.content_range);
    if (c.status == 416) {
      // A 416 reply carries a JSON body with a message instead of file bytes, so only that is
      // checked.
      EXPECT_TRUE(json::parse(r->body).contains("message"));
    } else {
      EXPECT_EQ(r->body.size(), c.body);
    }
  }

  // Many abusive requests at once leave the memory where it was.
  long before = proc_kb(server_->pid(), "VmHWM");
  // VmHWM is the process's peak resident size, so a transient blow-up raises it even if the memory
  // is freed afterwards. The bound is 64 MiB (64 × 1024 kB) over 8 threads × 5 requests, each
  // sending the 3000-range header.
  std::vector<std::thread> attackers;
  for (int t = 0; t < 8; ++t)
    attackers.emplace_back([&] {
      for (int i = 0; i < 5; ++i) client().Get("/assets/big.bin", {{"Range", "bytes=" + many}});
    });
  for (auto& t : attackers) t.join();
  long after = proc_kb(server_->pid(), "VmHWM");
  EXPECT_LT(after - before, 64 * 1024) << "peak memory grew from " << before << " kB to " << after << " kB";
  // After the attack the server must still answer an ordinary authenticated call.
  EXPECT_TRUE(users_me_answers(*admin_));
}

TEST_F(Limits, DeeplyNestedJsonIsRefusedOnEveryRouteAndTheProcessLives) {
  // 100000 opening brackets with no closers, so the body is both too deep and malformed. The case
  // expects the depth message.
  std::string deep(100000, '[');
  // nested(2) gives "[[]]". Depths 65 and 64 straddle the limit: 65 levels draw the depth message,
  // while 64 levels are still refused with 400 but for another reason.
  auto nested = [](int depth) { return std::string(size_t(depth), '[') + std::string(size_t(depth), ']'); };
  struct Case {
    std::string path;
    std::string body;
    bool signed_in;
    bool refused_for_depth;
  } cases[] = {
      {"/api/v1/supply/material", deep, true, true},
      {"/api/v1/notifications", deep, true, true},
      {"/api/v1/auth/headless-login", deep, false, true},
      {"/api/v1/supply/material", nested(65), true, true},
      {"/api/v1/supply/material", "{\"a\":\"" + std::string(1000, '[') + "\"}", true, false},  // brackets in a string
      {"/api/v1/supply/material", nested(64), true, false},
  };
  for (const auto& c : cases) {
    // The label shows only the first 12 bytes plus the length, since bodies run to 100000 bytes.
    SCOPED_TRACE(c.path + " " + c.body.substr(0, 12) + " (" + std::to_string(c.body.size()) + " bytes)");
    auto r = c.signed_in ? client().Post(c.path, auth(*admin_), c.body, "application/json")
                         : client().Post(c.path, c.body, "application/json");
    ASSERT_TRUE(r) << "the server must answer, not crash";
    EXPECT_EQ(r->status, 400);
    auto message = json::parse(r->body)["message"].get<std::string>();
    // Every case expects 400, and only this fixed substring of the message marks a depth refusal.
    // The 1000 brackets inside a JSON string are data, not nesting, so they must not produce it.
    EXPECT_EQ(message.find("嵌套") != std::string::npos, c.refused_for_depth) << message;
  }
  EXPECT_TRUE(users_me_answers(*admin_));
}

TEST_F(Limits, StreamsAreCappedEndWithTheirSessionAndDoNotStarveOtherCalls) {
  // 100 open streams, four per session.
  std::vector<json> sessions;
  std::vector<std::unique_ptr<Raw>> streams;
  // 25 sessions × 4 streams gives 100 open streams, under the server cap of 110 set in
  // SetUpTestSuite.
  for (int i = 0; i < 25; ++i) sessions.push_back(new_session());
  for (const auto& s : sessions)
    for (int k = 0; k < 4; ++k) {
      streams.push_back(open_stream(s));
      ASSERT_EQ(status_of(streams.back()->seen), 200) << streams.back()->seen;
    }
  EXPECT_TRUE(users_me_answers(*admin_)) << "100 open streams must not block an ordinary call";

  // A fifth stream of one session is refused.
  auto fifth = open_stream(sessions[0]);
  EXPECT_EQ(status_of(fifth->seen), 429) << fifth->seen;
  // Waits for the closing brace of the JSON error body, since open_stream only waited for the
  // head.
  ASSERT_TRUE(fifth->read_until("}", 2000));
  EXPECT_NE(fifth->seen.find("\"message\""), std::string::npos);

  // The server-wide cap (110 here) refuses the 111th.
  std::vector<json> more;
  std::vector<std::unique_ptr<Raw>> extra;
  for (int i = 0; i < 3; ++i) more.push_back(new_session());
  // i/4 spreads the 10 streams as 4, 4 and 2 over more[0..2], staying within the per-session
  // limit. Together with the first 100 that makes 110, the server cap.
  for (int i = 0; i < 10; ++i) {
    extra.push_back(open_stream(more[size_t(i / 4)]));
    ASSERT_EQ(status_of(extra.back()->seen), 200) << i;
  }
  // more[2] holds only 2 streams, so this 429 comes from the server-wide cap, not the per-session
  // one.
  auto over = open_stream(more[2]);
  EXPECT_EQ(status_of(over->seen), 429) << over->seen;

  // Clients that go away free their places at once.
  for (auto& s : streams) s->close();
  bool reopened = false;
  // Retries up to 40 × 50 ms, about 2 s, because closing on the client side does not free the
  // place on the server at the same instant.
  for (int i = 0; i < 40 && !reopened; ++i) {
    auto again = open_stream(sessions[1]);
    reopened = status_of(again->seen) == 200;
    if (!reopened) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(reopened);
}

TEST_F(Limits, AStreamEndsWhenItsSessionIsRevoked) {
  struct Case {
    const char* how;
    // Each case revokes the session a different way; within_ms is how long its stream may take to
    // end.
    std::function<void(const json&)> revoke;
    int within_ms;
  } cases[] = {
      {"logout",
       [](const json& t) { EXPECT_EQ(client().Post("/api/v1/auth/logout", auth(t), "", "application/json")->status, 204); },
       3000},
      {"refresh token presented twice",
       [](const json& t) {
         // The same refresh token is presented twice: the first use succeeds and the reuse gets
         // 401. The stream check below expects that reuse to end the session too.
         json body = {{"organizationId", t["org_id"]}, {"refreshToken", t["refresh_token"]}};
         EXPECT_EQ(client().Post("/api/v1/auth/refresh", body.dump(), "application/json")->status, 200);
         EXPECT_EQ(client().Post("/api/v1/auth/refresh", body.dump(), "application/json")->status, 401);
       },
       3000},
      // As the users command does when it disables someone: the server notices on its next check.
      {"revoked by another process on the same database",
       [](const json& t) {
         std::string access = t["access_token"];
         // The payload is the base64url segment between the first and second dots, and its sid
         // claim names the session row.
         size_t a = access.find('.'), b = access.find('.', a + 1);
         // If decoding fails, value_or gives "{}", sid becomes empty and the UPDATE matches
         // nothing, which the changes() check catches.
         auto payload = json::parse(base64url_decode(access.substr(a + 1, b - a - 1)).value_or("{}"));
         auto conn = store::open(test_db(dir_));
         // Writes straight to the database behind the server's back. 8000 ms is allowed for the
         // server to find the change on a later check, against 3000 ms for the in-server paths.
         conn->prepare("UPDATE auth_sessions SET revoked_at = 1 WHERE id = ?").bind(1, payload.value("sid", "")).run();
         // Exactly one changed row confirms the sid named a real session.
         EXPECT_EQ(conn->changes(), 1);
       },
       8000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    json t = new_session();
    // A second session with its own stream checks that revocation ends only the matching stream.
    json bystander = new_session();
    auto stream = open_stream(t);
    auto other = open_stream(bystander);
    // An unread event proves the stream is live before revoking; otherwise a stream that never
    // started would pass the closed check.
    ASSERT_TRUE(stream->read_until("\"kind\":\"unread\"", 3000)) << stream->seen;
    c.revoke(t);
    EXPECT_TRUE(stream->closed_within(c.within_ms)) << "the revoked session's stream must end";
    // "0\r\n\r\n" is the final chunk of a chunked reply, so the stream must be terminated
    // properly, not just dropped.
    EXPECT_NE(stream->seen.find("\r\n0\r\n\r\n"), std::string::npos) << "the reply ends properly";
    EXPECT_FALSE(other->closed_within(300)) << "other sessions keep their streams";
  }
}

TEST_F(Limits, SlowHeaderSendersAreCutOffWithoutBlockingOthers) {
  std::vector<std::unique_ptr<Raw>> slow;
  // Each of the 60 connections sends a request line and one header but never the blank line that
  // ends the head.
  for (int i = 0; i < 60; ++i) {
    slow.push_back(std::make_unique<Raw>(port_));
    slow.back()->send("GET /api/v1/users/me HTTP/1.1\r\nHost: x\r\n");
  }
  std::atomic<bool> stop{false};
  // Adds one header line per connection every 300 ms for up to 8 rounds (about 2.4 s), so bytes
  // keep arriving well past the 1000 ms header deadline.
  std::thread dribble([&] {
    for (int round = 0; round < 8 && !stop; ++round) {
      // Sends to connections the server already cut off just fail; MSG_NOSIGNAL keeps them from
      // stopping the test.
      for (auto& s : slow) s->send("X-Slow-" + std::to_string(round) + ": 1\r\n");
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
  });
  EXPECT_TRUE(users_me_answers(*admin_)) << "slow senders must not hold up others";
  // The deadline is one second for the whole head, however steadily the bytes trickle in.
  for (auto& s : slow) {
    // 3000 ms leaves slack beyond the 1000 ms deadline for the 408 to be written and the socket
    // closed.
    EXPECT_TRUE(s->closed_within(3000));
    EXPECT_EQ(status_of(s->seen), 408) << s->seen;
  }
  // stop only shortens the dribble. join must come before the slow vector is destroyed, because
  // the thread still uses those connections.
  stop = true;
  dribble.join();
  // A body that stops arriving is cut off too.
  Raw body(port_);
  // Promises 100 bytes but sends 1, so the rest of the body never comes and a 408 is expected once
  // the deadline passes.
  body.send("POST /api/v1/notifications HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n{");
  EXPECT_TRUE(body.closed_within(4000));
  EXPECT_EQ(status_of(body.seen), 408) << body.seen;
}

TEST_F(Limits, BadBytesInTheAddressAreRefusedAndNeverEchoed) {
  // Each target percent-decodes to bytes that are not valid UTF-8: a lone 0xFF, a lead byte
  // followed by '(' instead of a continuation byte, an overlong encoding of '/', an encoded UTF-16
  // surrogate, and 0xFE in a query name.
  struct Case {
    const char* target;
  } cases[] = {{"/api/v1/users/%FF"},
               {"/api/v1/users/me?x=%C3%28"},
               {"/api/v1/users/%C0%AF"},
               {"/assets/%ED%A0%80.js"},
               {"/api/v1/users/me?%FE=1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    Raw r(port_);
    // Origin is sent so CORS headers are expected even on the error, and Connection: close lets
    // closed_within read the whole reply.
    r.send(std::string("GET ") + c.target + " HTTP/1.1\r\nHost: x\r\nOrigin: corvex://app\r\nConnection: close\r\n\r\n");
    ASSERT_TRUE(r.closed_within(3000));
    EXPECT_EQ(status_of(r.seen), 400) << r.seen;
    auto split = r.seen.find("\r\n\r\n");
    ASSERT_NE(split, std::string::npos);
    std::string headers = r.seen.substr(0, split);
    EXPECT_TRUE(json::parse(r.seen.substr(split + 4)).contains("message"));
    // Only framing and CORS headers (so the page can read the message): nothing a handler or an
    // exception could have put there.
    std::istringstream lines(headers.substr(headers.find("\r\n") + 2));
    for (std::string line; std::getline(lines, line);) {
      std::string name = line.substr(0, line.find(':'));
      EXPECT_TRUE(name == "Content-Type" || name == "Content-Length" || name == "Connection" ||
                  name.rfind("Access-Control-", 0) == 0 || name == "Vary")
          << headers;
    }
    // The request's Origin must come back verbatim in Access-Control-Allow-Origin.
    EXPECT_NE(headers.find("Access-Control-Allow-Origin: corvex://app"), std::string::npos) << headers;
    EXPECT_EQ(headers.find("exception"), std::string::npos) << headers;
  }
  EXPECT_TRUE(users_me_answers(*admin_));
}

TEST_F(Limits, OneRequestIsOneLogLine) {
  Raw r(port_);
  // The target percent-encodes LF, CR and 0xFF around text shaped like a second access-log entry.
  // If the log wrote the decoded bytes raw, that text would start a line of its own.
  r.send("GET /api/v1/nothing%0AGET%20/forged%20200%201.0ms%0D%FF HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  ASSERT_TRUE(r.closed_within(3000));
  std::string log;
  // Polls the log for up to 50 × 20 ms, about one second, until the request shows up.
  for (int i = 0; i < 50 && log.find("/forged") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    log = read_text(dir_ + "/log");
  }
  // Expected form: %20 appears as a space, control and invalid bytes as lowercase \xNN escapes,
  // then the 400 status, all on one line.
  EXPECT_NE(log.find("GET /api/v1/nothing\\x0aGET /forged 200 1.0ms\\x0d\\xff 400 "), std::string::npos) << log;
  EXPECT_EQ(log.find("\nGET /forged"), std::string::npos) << "no forged line";
}

TEST_F(Limits, WritesWithoutABodyAreAnsweredAtOnce) {
  json n = {{"title", "无正文测试"}, {"body", "x"}, {"severity", "info"}, {"category", "system"}};
  auto made = client().Post("/api/v1/notifications", auth(*admin_), n.dump(), "application/json");
  ASSERT_EQ(made->status, 201) << made->body;
  std::string id = json::parse(made->body)["id"];
  // Reads unread-count afresh on each call, so the counts before and after the PATCH can be
  // compared.
  auto unread = [&] { return json::parse(client().Get("/api/v1/notifications/unread-count", auth(*admin_))->body)["count"].get<int>(); };
  int before = unread();
  // No Content-Length and no chunking: the request ends with its head, as a browser sends it.
  Raw r(port_);
  // There are no body-framing headers, so the request is complete at the blank line and must get
  // its 204 without the server waiting for more.
  r.send("PATCH /api/v1/notifications/" + id + "/read HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " +
         (*admin_)["access_token"].get<std::string>() + "\r\n\r\n");
  ASSERT_TRUE(r.read_until("\r\n\r\n", 2000)) << "answered without waiting for a body: " << r.seen;
  EXPECT_EQ(status_of(r.seen), 204) << r.seen;
  EXPECT_EQ(unread(), before - 1);
  // The connection stays usable for the next request.
  r.seen.clear();
  r.send("GET /api/v1/users/me HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + (*admin_)["access_token"].get<std::string>() +
         "\r\n\r\n");
  ASSERT_TRUE(r.read_until("\r\n\r\n", 2000));
  EXPECT_EQ(status_of(r.seen), 200) << r.seen;
}

TEST_F(Limits, PipelinedRequestsAreAnsweredInOrder) {
  std::string bearer = "Authorization: Bearer " + (*admin_)["access_token"].get<std::string>() + "\r\n";
  Raw r(port_);
  // Three requests go out in one write. The first is a signed-in GET. The second is a POST to an
  // unknown path whose 2-byte body "{}" runs straight into the third. The third is a static GET
  // with Connection: close that ends the connection.
  r.send("GET /api/v1/users/me HTTP/1.1\r\nHost: x\r\n" + bearer + "\r\n" +
         "POST /api/v1/no/such HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n" + bearer + "\r\n{}" +
         "GET /assets/app.js HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  ASSERT_TRUE(r.closed_within(3000));
  size_t first = r.seen.find("HTTP/1.1 200"), second = r.seen.find("HTTP/1.1 404"),
         third = r.seen.find("HTTP/1.1 200", first + 1);
  ASSERT_NE(first, std::string::npos) << r.seen;
  ASSERT_NE(second, std::string::npos) << r.seen;
  ASSERT_NE(third, std::string::npos) << r.seen;
  EXPECT_LT(first, second);
  EXPECT_LT(second, third) << r.seen;
  // The file's last line shows the third reply's body arrived whole.
  EXPECT_NE(r.seen.find("console.log('line 399')"), std::string::npos);
}

TEST_F(Limits, ChunkedBodiesArriveWhole) {
  json n = {{"title", "分块正文"}, {"body", "y"}, {"severity", "info"}, {"category", "system"}};
  std::string text = n.dump();
  Raw r(port_);
  std::string wire = "POST /api/v1/notifications HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nAuthorization: Bearer " +
                     (*admin_)["access_token"].get<std::string>() + "\r\nTransfer-Encoding: chunked\r\n\r\n";
  // Splits the JSON into 7-byte chunks, each framed as hex length, CRLF, data, CRLF. Cuts fall at
  // byte positions, so a multi-byte character in the title can straddle two chunks.
  for (size_t i = 0; i < text.size(); i += 7) {
    std::string part = text.substr(i, 7);
    char size[8];
    // A full chunk gives "7" and the last may be shorter; the 8-byte buffer holds any such hex
    // length.
    std::snprintf(size, sizeof size, "%zx", part.size());
    wire += std::string(size) + "\r\n" + part + "\r\n";
  }
  wire += "0\r\n\r\n";
  r.send(wire);
  // Waits for the end of the JSON reply. The title must come back intact, which needs the chunks
  // joined byte for byte before decoding.
  ASSERT_TRUE(r.read_until("}", 3000)) << r.seen;
  EXPECT_EQ(status_of(r.seen), 201) << r.seen;
  EXPECT_NE(r.seen.find("分块正文"), std::string::npos);
}

TEST_F(Limits, UploadsHeadRequestsAndCompressionBehaveAsBefore) {
  // A multipart upload reaches the handler byte for byte (binary, with CR LF and "--" inside).
  std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string("\0\r\n--boundary-like\r\n", 21) + std::string(3000, '\xee');
  httplib::MultipartFormDataItems items = {{"file", png, "me.png", "image/png"}};
  auto up = client().Post("/api/v1/users/me/avatar", auth(*admin_), items);
  ASSERT_TRUE(up);
  ASSERT_EQ(up->status, 200) << up->body;
  std::string url = json::parse(up->body)["avatarUrl"];
  // Drops anything before "/api/" so the path works with the local client.
  auto back = client().Get(url.substr(url.find("/api/")));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->body, png);
  // The body opens a part with boundary x but never closes it, so the upload must be refused with
  // 400.
  auto broken = client().Post("/api/v1/users/me/avatar", auth(*admin_), "--x\r\nno end", "multipart/form-data; boundary=x");
  EXPECT_EQ(broken->status, 400);

  // HEAD: the headers of a GET, no body.
  Raw head(port_);
  head.send("HEAD /assets/app.js HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  ASSERT_TRUE(head.closed_within(3000));
  EXPECT_EQ(status_of(head.seen), 200);
  std::string js = read_text(dir_ + "/static/assets/app.js");
  // Content-Length must equal the file size a GET would send, even though no bytes follow.
  EXPECT_NE(head.seen.find("Content-Length: " + std::to_string(js.size())), std::string::npos) << head.seen;
  // Nothing may follow the blank line. Connection: close lets closed_within collect everything the
  // server sent.
  EXPECT_EQ(head.seen.substr(head.seen.find("\r\n\r\n") + 4), "");

  // Text replies are compressed when the client accepts it, Brotli first.
  struct Case {
    const char* accept;
    const char* encoding;
  } cases[] = {{"gzip, deflate, br", "br"}, {"gzip", "gzip"}, {"identity", ""}, {"br;q=0, gzip", "gzip"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.accept);
    auto r = client().Get("/assets/app.js", {{"Accept-Encoding", c.accept}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->get_header_value("Content-Encoding"), c.encoding);
    EXPECT_EQ(r->body, js) << "the client decodes it back to the file";
  }
}

// Runs its own server, since the suite server allows 400 connections per address and this test
// needs a cap of 8.
TEST(LimitsPerAddress, ConnectionsFromOneAddressAreCapped) {
  std::string dir = make_temp_dir("limits-addr");
  int port = free_port();
  {
    ServerProcess p({"--listen", "127.0.0.1:" + std::to_string(port), "--db", test_db(dir, "s.db"), "--max-conns-per-address", "8"},
                    admin_env(), dir + "/log");
    ASSERT_TRUE(p.wait_ready(port)) << read_text(dir + "/log");
    // The request carries no token, so a live server answers 401; any other value, including -1,
    // means not yet.
    auto ping = [&] {
      httplib::Client c("127.0.0.1", port);
      c.set_read_timeout(3, 0);
      auto r = c.Get("/api/v1/users/me");
      return r ? r->status : -1;
    };
    // wait_ready's probe may still be closing: let the count settle.
    for (int i = 0; i < 20 && ping() != 401; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::vector<std::unique_ptr<Raw>> held;
    // Eight idle connections fill the cap of 8. They send nothing, so only the count matters.
    for (int i = 0; i < 8; ++i) held.push_back(std::make_unique<Raw>(port));
    // Gives the server time to accept and count all eight before the ninth arrives.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Raw ninth(port);
    // The ninth is expected to be answered with 429 and then closed.
    ASSERT_TRUE(ninth.closed_within(2000));
    EXPECT_EQ(status_of(ninth.seen), 429) << ninth.seen;
    EXPECT_NE(ninth.seen.find("\"message\""), std::string::npos);
    // Destroying the Raw objects closes all eight, and the loop below waits up to about 1 s for
    // their places to come back.
    held.clear();
    int status = -1;
    for (int i = 0; i < 20 && status != 401; ++i) {
      status = ping();
      if (status != 401) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(status, 401) << "closed connections give their places back";
  }
  // Runs after the inner scope has destroyed the server object.
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace corvex::testing
