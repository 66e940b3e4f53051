// bench-streams: what open event streams and idle connections cost everyone else.
//  1. Latency of an ordinary call (GET /users/me over a keep-alive connection) on a server with no
//     streams and on an identical one holding 1 000 open notification streams (250 sessions x 4),
//     both in this process, measured in alternating rounds.
//     Goal: median with streams within 1.5x of the median without.
//  2. A new connection's first call with 40 streams and 8 idle keep-alive connections open,
//     against the same call with nothing else open. Goal: within 1.5x (a thread-per-connection
//     server made it wait for a free worker: seconds).
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "http/app.hpp"
#include "http/server.hpp"
#include "seed/seed.hpp"

using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kSamples = 2000;

struct Stats {
  double median_us = 0, p90_us = 0;
};

Stats summarise(std::vector<double> us) {
  std::sort(us.begin(), us.end());
  return {us[us.size() / 2], us[size_t(double(us.size()) * 0.9)]};
}

[[noreturn]] void die(const std::string& why) {
  std::fprintf(stderr, "bench-streams: %s\n", why.c_str());
  std::exit(1);
}

// One open event stream on a raw socket; closed when destroyed.
class Stream {
 public:
  Stream(int port, const std::string& token) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) die("cannot connect a stream");
    std::string req = "GET /api/v1/notifications/stream?access_token=" + token + " HTTP/1.1\r\nHost: b\r\n\r\n";
    if (::send(fd_, req.data(), req.size(), MSG_NOSIGNAL) != ssize_t(req.size())) die("cannot open a stream");
    std::string seen;
    char buf[4096];
    while (seen.find("\"kind\":\"unread\"") == std::string::npos) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 5000) <= 0) die("a stream did not open");
      ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) die("a stream was refused: " + seen);
      seen.append(buf, size_t(n));
    }
    if (seen.rfind("HTTP/1.1 200", 0) != 0) die("a stream was refused: " + seen);
  }
  ~Stream() { ::close(fd_); }
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

 private:
  int fd_ = -1;
};

// One server in this process with its own database.
struct Instance {
  explicit Instance(const std::filesystem::path& db) {
    corvex::Config config;
    config.db_path = db.string();
    config.password_iterations = 1000;
    // Every client here comes from 127.0.0.1: lift the per-address cap above the 1 000 streams.
    config.max_connections_per_address = 4000;
    app = std::make_unique<corvex::App>(config);
    if (!corvex::seed::bootstrap_admin(*app, {"Bench Co", "admin", "bench-password-1"})) die("cannot create the administrator");
    server = std::make_unique<corvex::http::HttpServer>(*app, false);
    port = server->bind("127.0.0.1", 0);
    if (port < 0) die("cannot listen");
    serving = std::thread([this] { server->run(); });
    client = std::make_unique<httplib::Client>("127.0.0.1", port);
    client->set_read_timeout(30, 0);
    headers = {{"Authorization", "Bearer " + login()["access_token"].get<std::string>()}};
  }
  ~Instance() {
    client.reset();
    app->stop();
    server->stop();
    serving.join();
  }
  json login() {
    json body = {{"companyName", "Bench Co"}, {"username", "admin"}, {"password", "bench-password-1"}, {"productId", "supply"}};
    auto r = client->Post("/api/v1/auth/headless-login", body.dump(), "application/json");
    if (!r || r->status != 200) die("sign-in failed");
    return json::parse(r->body);
  }
  // Ordinary calls over the kept-alive connection, appended to `us`.
  void calls(std::vector<double>& us, int n) {
    for (int i = 0; i < n; ++i) {
      auto t0 = Clock::now();
      auto r = client->Get("/api/v1/users/me", headers);
      auto t1 = Clock::now();
      if (!r || r->status != 200) die("an ordinary call failed");
      us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
  }
  // A fresh connection's first call, n times.
  void first_calls(std::vector<double>& us, int n) {
    for (int i = 0; i < n; ++i) {
      httplib::Client c("127.0.0.1", port);
      c.set_read_timeout(30, 0);
      auto t0 = Clock::now();
      auto r = c.Get("/api/v1/users/me", headers);
      auto t1 = Clock::now();
      if (!r || r->status != 200) die("a new connection's call failed");
      us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
  }

  std::unique_ptr<corvex::App> app;
  std::unique_ptr<corvex::http::HttpServer> server;
  int port = -1;
  std::thread serving;
  std::unique_ptr<httplib::Client> client;
  httplib::Headers headers;
};

// Alternating rounds against the two servers, so drift in the machine's load hits both alike.
template <typename A, typename B>
std::pair<Stats, Stats> alternate(A&& round_a, B&& round_b, int rounds) {
  std::vector<double> a, b;
  for (int r = 0; r < rounds; ++r) {
    round_a(a);
    round_b(b);
  }
  return {summarise(a), summarise(b)};
}

}  // namespace

int main() {
  auto dir = std::filesystem::temp_directory_path() / ("corvex-bench-streams-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  int rc = 0;
  {
    // `quiet` never has a stream open; `busy` gets them. Both run in this process, in this run.
    Instance quiet(dir / "quiet.db"), busy(dir / "busy.db");
    std::vector<double> warm;
    quiet.calls(warm, 200);
    busy.calls(warm, 200);

    std::vector<std::string> tokens;
    for (int s = 0; s < 250; ++s) tokens.push_back(busy.login()["access_token"]);
    std::vector<std::unique_ptr<Stream>> streams;
    // Part 2 first: 40 streams and 8 idle keep-alive connections.
    for (int i = 0; i < 40; ++i) streams.push_back(std::make_unique<Stream>(busy.port, tokens[size_t(i / 4)]));
    std::vector<std::unique_ptr<httplib::Client>> idle_conns;
    for (int i = 0; i < 8; ++i) {
      idle_conns.push_back(std::make_unique<httplib::Client>("127.0.0.1", busy.port));
      idle_conns.back()->set_keep_alive(true);
      if (!idle_conns.back()->Get("/api/v1/users/me", busy.headers)) die("an idle connection failed");
    }
    auto [fresh_quiet, fresh_busy] = alternate([&](std::vector<double>& us) { quiet.first_calls(us, 20); },
                                               [&](std::vector<double>& us) { busy.first_calls(us, 20); }, 15);

    for (int i = 40; i < 1000; ++i) streams.push_back(std::make_unique<Stream>(busy.port, tokens[size_t(i / 4)]));
    auto [idle, loaded] = alternate([&](std::vector<double>& us) { quiet.calls(us, kSamples / 40); },
                                    [&](std::vector<double>& us) { busy.calls(us, kSamples / 40); }, 40);

    std::printf("ordinary call, keep-alive   no streams: median %8.1f us  p90 %8.1f us\n", idle.median_us, idle.p90_us);
    std::printf("ordinary call, keep-alive   %4zu streams: median %8.1f us  p90 %8.1f us\n", streams.size(),
                loaded.median_us, loaded.p90_us);
    double ratio = loaded.median_us / idle.median_us;
    std::printf("ratio (1000 streams / none, median): %.2fx   goal <= 1.50x   %s\n", ratio, ratio <= 1.5 ? "ok" : "MISSED");
    std::printf("new connection's first call, nothing open:                median %8.1f us  p90 %8.1f us\n",
                fresh_quiet.median_us, fresh_quiet.p90_us);
    std::printf("new connection's first call, 40 streams + 8 idle conns:   median %8.1f us  p90 %8.1f us\n",
                fresh_busy.median_us, fresh_busy.p90_us);
    double ratio2 = fresh_busy.median_us / fresh_quiet.median_us;
    std::printf("ratio (40 streams + 8 idle / nothing open, median): %.2fx   goal <= 1.50x   %s\n", ratio2,
                ratio2 <= 1.5 ? "ok" : "MISSED");
    if (ratio > 1.5 || ratio2 > 1.5) rc = 1;
    streams.clear();
    idle_conns.clear();
  }
  std::filesystem::remove_all(dir);
  return rc;
}
