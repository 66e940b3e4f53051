// bench-shell: cold start of corvex-supply to a usable sign-in screen (the real page, as shipped)
// against a minimal WebKitGTK window's first paint of a placeholder page, plus corvex-supply with
// that placeholder page (the shell's own cost). Each start is a fresh process; the time runs from
// just before the process is spawned to the moment the program records the page's report (its own
// monotonic clock, which is the same clock as ours). The real page's report comes from a probe the
// shell injects in test-report mode: the company box is shown and enabled, and two frames have
// been painted since. Without a display the benchmark runs itself under xvfb-run.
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

// The probe of the real page: reports once the sign-in screen can be typed into.
constexpr const char* kSignInProbe = R"JS((() => {
  if (location.protocol !== 'corvex:' || !window.__CORVEX__) return;
  const usable = () => {
    const box = document.getElementById('login-company');
    return box && !box.disabled && box.getClientRects().length > 0;
  };
  const report = () => requestAnimationFrame(() => requestAnimationFrame(() =>
    window.__CORVEX__.invoke('shell_test_report', { event: 'sign-in-usable' }).catch(() => {})));
  if (usable()) return report();
  const watch = new MutationObserver(() => {
    if (!usable()) return;
    watch.disconnect();
    report();
  });
  watch.observe(document, { childList: true, subtree: true, attributes: true });
})();
)JS";

struct Program {
  std::string label;
  std::vector<std::string> argv;
  std::string event;   // the report that ends the measurement
  fs::path probe;      // injected by the shell when not empty
  std::vector<double> ms;
};

std::optional<std::int64_t> reported(const fs::path& report, const std::string& event) {
  std::ifstream in(report);
  std::string line;
  while (std::getline(in, line)) {
    auto j = nlohmann::json::parse(line, nullptr, false);
    if (j.is_object() && j.value("/report/event"_json_pointer, std::string()) == event) {
      return j.at("monotonicNs").get<std::int64_t>();
    }
  }
  return std::nullopt;
}

// The page the shell embeds: the generated asset table names its source directory on line one.
bool embeds_real_page() {
  std::ifstream in(CORVEX_BENCH_ASSET_TABLE);
  std::string first;
  std::getline(in, first);
  return !first.empty() && first.find("/placeholder") == std::string::npos;
}

// Milliseconds from spawn to the program's report, or nothing on a failed start.
std::optional<double> one_start(const Program& program, const fs::path& scratch, int n) {
  const std::vector<std::string>& argv = program.argv;
  const fs::path runtime = scratch / ("runtime-" + std::to_string(n));
  const fs::path report = scratch / ("report-" + std::to_string(n) + ".jsonl");
  fs::create_directories(runtime);
  setenv("CORVEX_SESSION_RUNTIME_DIR", runtime.c_str(), 1);
  setenv("CORVEX_SHELL_TEST_REPORT", report.c_str(), 1);
  if (program.probe.empty()) {
    unsetenv("CORVEX_SHELL_TEST_SCRIPT");
  } else {
    setenv("CORVEX_SHELL_TEST_SCRIPT", program.probe.c_str(), 1);
  }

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
  while (!(painted = reported(report, program.event)) && Clock::now() < deadline) {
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
    std::cerr << "bench-shell: " << argv[0] << " reported no " << program.event << "\n";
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

  {
    std::ofstream probe(scratch / "sign-in-probe.js");
    probe << kSignInProbe;
  }
  std::vector<Program> programs = {
      {"floor: minimal WebKitGTK window, placeholder first paint", {CORVEX_BENCH_FLOOR, CORVEX_BENCH_PAGE}, "first-paint", {}, {}},
      {"corvex-supply, placeholder first paint", {CORVEX_BENCH_PLACEHOLDER_SHELL}, "first-paint", {}, {}},
  };
  const bool real = embeds_real_page();
  if (real) {
    programs.push_back({"corvex-supply, real sign-in screen usable", {CORVEX_BENCH_SHELL}, "sign-in-usable",
                        scratch / "sign-in-probe.js", {}});
  } else {
    std::cerr << "bench-shell: corvex-supply embeds the placeholder page (build the page, then corvex-supply); "
                 "measuring the placeholder only\n";
  }
  int n = 0;
  bool failed = false;
  for (int round = 0; round < kWarmups + kRounds && !failed; ++round) {
    // Rotate the order so that no program always runs right after the same other one.
    for (std::size_t k = 0; k < programs.size() && !failed; ++k) {
      Program& p = programs[(round + k) % programs.size()];
      auto ms = one_start(p, scratch, n++);
      if (!ms) {
        failed = true;
        break;
      }
      if (round >= kWarmups) p.ms.push_back(*ms);
    }
  }
  std::error_code ec;
  fs::remove_all(scratch, ec);
  if (failed) return 1;

  std::printf("shell start-up, cold start (median of %d starts each)\n", kRounds);
  for (const auto& p : programs) {
    std::printf("  %-58s %8.1f ms  [min %.1f, max %.1f]\n", p.label.c_str(), median(p.ms),
                *std::min_element(p.ms.begin(), p.ms.end()), *std::max_element(p.ms.begin(), p.ms.end()));
  }
  const double floor = median(programs[0].ms);
  std::printf("  ratio shell (placeholder) / floor        %8.2f   (the shell's own cost)\n", median(programs[1].ms) / floor);
  if (real) {
    std::printf("  ratio real sign-in usable / floor        %8.2f   (goal: at most 1.50)\n", median(programs[2].ms) / floor);
  }
  return 0;
}
