// What the in-process server benchmarks share: a keep-alive client, a timed run of GETs and its
// median, and a clean stop with a message.
#pragma once
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace corvex::bench {

using Clock = std::chrono::steady_clock;

inline double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Ends the benchmark: `program: what`.
[[noreturn]] inline void die(const char* program, const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", program, what.c_str());
  std::exit(1);
}

inline httplib::Client client(int port, int read_timeout_s = 60) {
  httplib::Client c("127.0.0.1", port);
  c.set_keep_alive(true);
  c.set_tcp_nodelay(true);  // else a request waits out the delayed acknowledgement
  c.set_read_timeout(read_timeout_s, 0);
  return c;
}

// Median seconds of `samples` GETs of `paths` in turn after `warmup` more, each answered 200;
// `bytes` is the size of the last body.
inline double median_get_s(const char* program, int port, const httplib::Headers& h, const std::vector<std::string>& paths,
                           int samples, int warmup, size_t* bytes = nullptr) {
  auto c = client(port, 120);
  std::vector<double> s;
  for (int i = 0; i < samples + warmup; ++i) {
    const std::string& path = paths[size_t(i) % paths.size()];
    auto t0 = Clock::now();
    auto r = c.Get(path, h);
    double took = seconds_since(t0);
    if (!r || r->status != 200) die(program, "GET " + path + " failed (" + std::to_string(r ? r->status : -1) + ")");
    if (bytes) *bytes = r->body.size();
    if (i >= warmup) s.push_back(took);
  }
  return median(s);
}

}  // namespace corvex::bench
