// corvex-session: the suite session commands from a terminal or a script, on the same library the
// desktop programs link. Exit codes: 0 done, 1 the command answered an error, 2 bad usage or input.
#include <charconv>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include <corvex/session.hpp>

namespace {

namespace ipc = corvex::session::ipc;
namespace watch = corvex::session::watch;

constexpr const char* kUsage =
    "usage: corvex-session read\n"
    "       corvex-session write            < args.json\n"
    "       corvex-session clear\n"
    "       corvex-session watch [--period-ms N]\n"
    "       corvex-session lock --hold-ms N\n"
    "The runtime directory is $CORVEX_SESSION_RUNTIME_DIR, else ~/.corvex/runtime.\n";

// Prints the problem and the whole usage text to standard error, then returns 2, the exit code for
// bad usage, so callers can return its result directly.
int usage(std::string_view problem) {
  std::cerr << "corvex-session: " << problem << "\n" << kUsage;
  return 2;
}

// Accepts only a whole decimal number with nothing after it. "250" gives 250, "250ms" fails
// because parsing stops before "ms", and "-1" parses but fails the sign check; a leading plus,
// spaces or overflow also fail.
std::optional<long long> parse_millis(std::string_view text) {
  long long value = 0;
  const auto* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || value < 0) return std::nullopt;
  return value;
}

// Accepts exactly `--name N` or `--name=N`.
std::optional<long long> option_millis(int argc, char** argv, int first, std::string_view name, bool& bad) {
  std::optional<long long> found;
  // Every argument from `first` on must be this option; any other word sets `bad`. A bare name as
  // the last argument counts as bad too, and when the option appears twice the last value wins.
  for (int i = first; i < argc; ++i) {
    std::string_view arg = argv[i];
    std::string_view value;
    if (arg == name && i + 1 < argc) {
      value = argv[++i];
    } else if (arg.size() > name.size() && arg.substr(0, name.size()) == name && arg[name.size()] == '=') {
      value = arg.substr(name.size() + 1);
    } else {
      bad = true;
      return std::nullopt;
    }
    found = parse_millis(value);
    if (!found) {
      bad = true;
      return std::nullopt;
    }
  }
  // This is empty with `bad` still false when nothing follows the command, so callers tell "not
  // given" from "malformed" by `bad`.
  return found;
}

// Success prints nothing; only the error text is printed, to standard error, with exit code 1.
int print_reply(const ipc::Reply& reply) {
  if (!reply.ok) {
    std::cerr << reply.error << "\n";
    return 1;
  }
  return 0;
}

int cmd_read() {
  std::cout << ipc::read_session_credential().dump() << std::endl;
  return 0;
}

int cmd_write() {
  // Reads standard input to end of file before parsing, so the writer must close it.
  const std::string input{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
  nlohmann::json args;
  try {
    args = nlohmann::json::parse(input);
  } catch (const nlohmann::json::exception& e) {
    std::cerr << "corvex-session: standard input is not valid JSON: " << e.what() << "\n";
    return 2;
  }
  // Well-formed JSON of the wrong shape is also bad input, exit 2; code 1 is kept for errors the
  // command itself answers.
  auto parsed = ipc::parse_write_args(args);
  if (!parsed) {
    std::cerr << "corvex-session: " << parsed.error() << "\n";
    return 2;
  }
  return print_reply(ipc::write_session_credential(parsed.value()));
}

int cmd_watch(std::chrono::milliseconds period) {
  // Static so that the captureless callback can reach it; it keeps each event line whole should
  // callbacks overlap.
  static std::mutex out_mutex;
  watch::spawn_session_watcher(
      [](const std::string& event, const nlohmann::json& payload) {
        std::lock_guard guard(out_mutex);
        std::string line = event + " " + payload.dump() + "\n";
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fflush(stdout);
      },
      period);
  // Standard output carries only events; this tells scripts (and tests) the snapshot is taken.
  std::cerr << "corvex-session: watching " << corvex::session::session_file_path().string() << " every "
            << period.count() << " ms" << std::endl;
  // The main thread only sleeps, so this command never returns and ends only when the process is
  // stopped.
  for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
}

int cmd_lock(std::chrono::milliseconds hold) {
  // Waits up to kLockTimeout; on failure it prints the same busy text that the write command
  // answers.
  auto lock = corvex::session::acquire_with_timeout(corvex::session::kLockTimeout);
  if (!lock) {
    std::cerr << ipc::kLockBusyError << "\n";
    return 1;
  }
  // The line is flushed before the hold, so a script reading it knows the lock is already held; a
  // hold of 0 releases at once.
  std::cout << "locked" << std::endl;
  std::this_thread::sleep_for(hold);
  lock->release();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage("missing command");
  const std::string_view command = argv[1];
  bool bad = false;
  if (command == "read" || command == "write" || command == "clear") {
    // Write takes its arguments from standard input, never from the command line.
    if (argc != 2) return usage("unexpected arguments");
    if (command == "read") return cmd_read();
    if (command == "write") return cmd_write();
    return print_reply(ipc::clear_session_credential());
  }
  if (command == "watch") {
    auto period = option_millis(argc, argv, 2, "--period-ms", bad);
    // A period of 0 is refused; with no option the watcher's default period is used.
    if (bad || (period && *period == 0)) return usage("watch takes --period-ms N (N > 0)");
    return cmd_watch(period ? std::chrono::milliseconds(*period) : watch::kDefaultPeriod);
  }
  if (command == "lock") {
    auto hold = option_millis(argc, argv, 2, "--hold-ms", bad);
    if (bad || !hold) return usage("lock takes --hold-ms N");
    return cmd_lock(std::chrono::milliseconds(*hold));
  }
  return usage("unknown command: " + std::string(command));
}
