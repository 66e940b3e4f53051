// bench-shell: cold start to first paint of corvex-supply (with the placeholder page) against a
// minimal WebKitGTK window loading the same page. Each start is a fresh process; the time runs
// from just before the process is spawned to the moment the program receives the page's
// first-paint message (its own monotonic clock, which is the same clock as ours). Without a
// display the benchmark runs itself under xvfb-run.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

extern char** environ;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kWarmups = 1;
constexpr int kRounds = 9;
constexpr auto kTimeout = std::chrono::seconds(30);

std::int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

std::optional<std::int64_t> first_paint(const fs::path& report) {
  std::ifstream in(report);
  std::string line;
  while (std::getline(in, line)) {
    auto j = nlohmann::json::parse(line, nullptr, false);
    if (j.is_object() && j.value("/report/event"_json_pointer, std::string()) == "first-paint") {
      return j.at("monotonicNs").get<std::int64_t>();
    }
  }
  return std::nullopt;
}

// Milliseconds from spawn to first paint, or nothing on a failed start.
std::optional<double> one_start(const std::vector<std::string>& argv, const fs::path& scratch, int n) {
  const fs::path runtime = scratch / ("runtime-" + std::to_string(n));
  const fs::path report = scratch / ("report-" + std::to_string(n) + ".jsonl");
  fs::create_directories(runtime);
  setenv("CORVEX_SESSION_RUNTIME_DIR", runtime.c_str(), 1);
  setenv("CORVEX_SHELL_TEST_REPORT", report.c_str(), 1);

  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const std::int64_t t0 = now_ns();
  const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    std::cerr << "bench-shell: cannot start " << argv[0] << "\n";
    return std::nullopt;
  }
  std::optional<std::int64_t> painted;
  const auto deadline = Clock::now() + kTimeout;
  while (!(painted = first_paint(report)) && Clock::now() < deadline) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      pid = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (pid > 0) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
  if (!painted) {
    std::cerr << "bench-shell: " << argv[0] << " reported no first paint\n";
    return std::nullopt;
  }
  return static_cast<double>(*painted - t0) / 1e6;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((!display || !*display) && (!wayland || !*wayland)) {
    std::vector<char*> args = {const_cast<char*>("xvfb-run"), const_cast<char*>("-a"), const_cast<char*>("-s"),
                               const_cast<char*>("-screen 0 1920x1080x24 -nolisten tcp")};
    for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    execvp("xvfb-run", args.data());
    std::cerr << "bench-shell: no display and no xvfb-run\n";
    return 1;
  }

  const fs::path scratch = fs::temp_directory_path() / ("corvex-bench-shell-" + std::to_string(getpid()));
  fs::create_directories(scratch);
  // One set of user directories for both programs, so both find the same (warm) caches.
  setenv("HOME", scratch.c_str(), 1);
  setenv("XDG_DATA_HOME", (scratch / "data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (scratch / "cache").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (scratch / "config").c_str(), 1);
  unsetenv("CORVEX_SUPPLY_DEV");
  unsetenv("CORVEX_SUPPLY_DEV_URL");

  const std::vector<std::string> shell = {CORVEX_BENCH_SHELL};
  const std::vector<std::string> floor = {CORVEX_BENCH_FLOOR, CORVEX_BENCH_PAGE};
  std::vector<double> shell_ms, floor_ms;
  int n = 0;
  bool failed = false;
  for (int round = 0; round < kWarmups + kRounds && !failed; ++round) {
    // Alternate the order so that neither program always runs right after the other.
    for (int k = 0; k < 2; ++k) {
      const bool shell_turn = (round + k) % 2 == 0;
      auto ms = one_start(shell_turn ? shell : floor, scratch, n++);
      if (!ms) {
        failed = true;
        break;
      }
      if (round >= kWarmups) (shell_turn ? shell_ms : floor_ms).push_back(*ms);
    }
  }
  std::error_code ec;
  fs::remove_all(scratch, ec);
  if (failed) return 1;

  const double s = median(shell_ms), f = median(floor_ms);
  std::printf("shell start-up, cold start to first paint (median of %d starts each)\n", kRounds);
  std::printf("  corvex-supply (placeholder page)   %8.1f ms  [min %.1f, max %.1f]\n", s,
              *std::min_element(shell_ms.begin(), shell_ms.end()), *std::max_element(shell_ms.begin(), shell_ms.end()));
  std::printf("  floor: minimal WebKitGTK window    %8.1f ms  [min %.1f, max %.1f]\n", f,
              *std::min_element(floor_ms.begin(), floor_ms.end()), *std::max_element(floor_ms.begin(), floor_ms.end()));
  std::printf("  ratio corvex-supply / floor        %8.2f   (goal: at most 1.20)\n", s / f);
  return 0;
}
