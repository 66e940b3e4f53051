// Session read, write and clear next to the bare system calls that any implementation must make
// for the same bytes (the floor), measured in the same run. Printed as ratios to the floor.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <corvex/session.hpp>

namespace {

namespace cs = corvex::session;
namespace fs = std::filesystem;

// Working directory of every benchmark. main sets it under a fresh temporary root and exports it
// as CORVEX_SESSION_RUNTIME_DIR before any benchmark runs. Paths reads it in its member
// initialisers, so a Paths must only be built after that.
fs::path g_dir;

cs::ipc::WriteArgs sample_args(std::int64_t expires_at) {
  cs::ipc::WriteArgs a;
  // Sizes of real tokens: a JWT access token, an opaque refresh token.
  a.access_token = "eyJhbGciOiJIUzI1NiJ9." + std::string(420, 'a') + "." + std::string(43, 's');
  a.refresh_token = std::string(64, 'r');
  a.expires_at = expires_at;
  a.org_id = "org-000123";
  a.user_key = "user-000042:org-000123";
  a.scopes = {"supply", "supply:purchase", "supply:warehouse"};
  a.updated_by = "desktop";
  return a;
}

// Serialises a Session built from sample_args(1) with the store's own pretty-JSON writer. The
// floor therefore writes and reads exactly the bytes the library produces for the same record, and
// reset_dir seeds the spare file with them.
std::string sample_bytes() {
  const auto a = sample_args(1);
  cs::Session s{1, a.access_token, a.refresh_token, std::nullopt, a.expires_at, a.org_id, a.user_key, a.scopes,
                1700000000000, a.updated_by};
  return cs::store::to_pretty_json(s);
}

// --- the floor: the same file operations with nothing of ours --------------------------------------

void floor_write(const std::string& bytes, const fs::path& lock, const fs::path& tmp, const fs::path& target) {
  // Lock first, write the bytes to a temporary file, rename it over the target, then unlock.
  // Because rename replaces the target in one step, a reader opening the target sees either the
  // old file or the new one, never a half-written one.
  int lfd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ::flock(lfd, LOCK_EX | LOCK_NB);
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  // Passing the write's result to DoNotOptimize keeps the benchmark library from treating the
  // call's result as unused.
  benchmark::DoNotOptimize(::write(fd, bytes.data(), bytes.size()));
  ::close(fd);
  ::rename(tmp.c_str(), target.c_str());
  ::flock(lfd, LOCK_UN);
  ::close(lfd);
}

// Clears out before reading, because the caller reuses one string across iterations. The loop
// reads 4096-byte chunks until read returns 0 at end of file, or a negative value.
void floor_read(const fs::path& target, std::string& out) {
  int fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
  char buf[4096];
  ssize_t n;
  out.clear();
  while ((n = ::read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
  ::close(fd);
}

// Holds the same exclusive lock for the whole clear. Within it the marker file is written before
// the session file is unlinked, and the audit line is appended last.
void floor_clear(const fs::path& lock, const fs::path& marker, const fs::path& target, const fs::path& audit,
                 const std::string& line) {
  int lfd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ::flock(lfd, LOCK_EX | LOCK_NB);
  int mfd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  // The count 13 is the literal's length, so the whole literal is written without its terminating
  // nul.
  benchmark::DoNotOptimize(::write(mfd, "1700000000000", 13));
  ::close(mfd);
  ::unlink(target.c_str());
  // O_APPEND adds each clear's line at the end, so the audit file grows by one line per iteration;
  // the clear benchmarks truncate it every 4096 iterations.
  int afd = ::open(audit.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  benchmark::DoNotOptimize(::write(afd, line.data(), line.size()));
  ::close(afd);
  ::flock(lfd, LOCK_UN);
  ::close(lfd);
}

// Paths are taken from the library's own file-name constants and temp_path_for, so the floor
// touches the same files the library does inside g_dir.
struct Paths {
  fs::path lock = g_dir / cs::kLockFileName;
  fs::path target = g_dir / cs::kSessionFileName;
  fs::path tmp = cs::temp_path_for(g_dir / cs::kSessionFileName);
  fs::path marker = g_dir / cs::kLogoutMarkerName;
  fs::path audit = g_dir / cs::kAuditLogName;
  fs::path spare = g_dir / "spare.json";  // hard-linked into place before each clear
};

// Runs once per repetition, since the benchmark function is called once per repetition. Each
// repetition therefore starts from an empty directory with no session, lock, marker or audit file
// left by whichever benchmark ran before it. Only the spare file is written back.
void reset_dir(const std::string& bytes) {
  fs::remove_all(g_dir);
  fs::create_directories(g_dir);
  Paths p;
  std::FILE* f = std::fopen(p.spare.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// --- benchmarks -----------------------------------------------------------------------------------

void BM_Write_Floor(benchmark::State& st) {
  // Serialised once, outside the timed loop, so building the JSON is not measured.
  const std::string bytes = sample_bytes();
  reset_dir(bytes);
  Paths p;
  for (auto _ : st) floor_write(bytes, p.lock, p.tmp, p.target);
}

void BM_Write_Ours(benchmark::State& st) {
  reset_dir(sample_bytes());
  // The first timed write carries 2, then 3, 4 and so on, each one above the last.
  std::int64_t expires = 1;
  auto args = sample_args(expires);
  for (auto _ : st) {
    args.expires_at = ++expires;  // always fresher, so the write really happens
    auto r = cs::ipc::write_session_credential(args);
    // An errored run is dropped by RatioReporter, so a failing write never enters the medians.
    if (!r.ok) st.SkipWithError(r.error.c_str());
  }
}

void BM_Read_Floor(benchmark::State& st) {
  const std::string bytes = sample_bytes();
  reset_dir(bytes);
  Paths p;
  // One untimed write creates the target, so every timed read finds it.
  floor_write(bytes, p.lock, p.tmp, p.target);
  std::string out;
  for (auto _ : st) {
    floor_read(p.target, out);
    benchmark::DoNotOptimize(out.data());
  }
}

void BM_Read_Ours(benchmark::State& st) {
  reset_dir(sample_bytes());
  if (!cs::ipc::write_session_credential(sample_args(1)).ok) st.SkipWithError("setup write failed");
  for (auto _ : st) {
    // Measures the read command through read_session_credential. BM_StoreRead_Ours times
    // store::read the same way, and main prints both against the same read floor.
    auto view = cs::ipc::read_session_credential();
    if (view.is_null()) st.SkipWithError("no session");
    benchmark::DoNotOptimize(view);
  }
}

void BM_StoreRead_Ours(benchmark::State& st) {
  reset_dir(sample_bytes());
  if (!cs::ipc::write_session_credential(sample_args(1)).ok) st.SkipWithError("setup write failed");
  for (auto _ : st) {
    auto s = cs::store::read();
    if (!s) st.SkipWithError("no session");
    benchmark::DoNotOptimize(s);
  }
}

// Clearing needs a session file to remove; both sides put it back with one link() per iteration.
void BM_Clear_Floor(benchmark::State& st) {
  const std::string bytes = sample_bytes();
  reset_dir(bytes);
  Paths p;
  // Built once, outside the loop, with the library's own audit_line, so the floor appends a line
  // of the same length the library writes.
  const std::string line = cs::ipc::audit_line(1700000000000, ::getpid(), "bench-session");
  for (auto _ : st) {
    ::link(p.spare.c_str(), p.target.c_str());
    floor_clear(p.lock, p.marker, p.target, p.audit, line);
    // iterations() counts the iterations so far. Every 4096th iteration resets the audit file to
    // empty, inside the timed loop, and BM_Clear_Ours does the same so both sides pay this extra
    // cost equally.
    if (st.iterations() % 4096 == 0) ::truncate(p.audit.c_str(), 0);
  }
}

void BM_Clear_Ours(benchmark::State& st) {
  reset_dir(sample_bytes());
  Paths p;
  for (auto _ : st) {
    ::link(p.spare.c_str(), p.target.c_str());
    auto r = cs::ipc::clear_session_credential();
    if (!r.ok) st.SkipWithError(r.error.c_str());
    if (st.iterations() % 4096 == 0) ::truncate(p.audit.c_str(), 0);
  }
}

// Each benchmark runs nine times, and the medians in main come from these runs: sorted, the median
// of nine is element 4.
constexpr int kRepetitions = 9;
BENCHMARK(BM_Read_Floor)->Repetitions(kRepetitions)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Read_Ours)->Repetitions(kRepetitions)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StoreRead_Ours)->Repetitions(kRepetitions)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Write_Floor)->Repetitions(kRepetitions)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Write_Ours)->Repetitions(kRepetitions)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Clear_Floor)->Repetitions(kRepetitions)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Clear_Ours)->Repetitions(kRepetitions)->Unit(benchmark::kMicrosecond);

// Keeps every repetition's time so that the ratios can be printed from medians at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Keeps only per-repetition results that had no error. The aggregate rows added by Repetitions
  // are skipped, so each vector holds at most kRepetitions times, keyed by function name. Every
  // run is still passed on to the console unchanged.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        // The adjusted times are per iteration, in the unit the benchmark registered (microseconds
        // here).
        times_[run.run_name.function_name].push_back(run.GetAdjustedRealTime());
        cpu_[run.run_name.function_name].push_back(run.GetAdjustedCPUTime());
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // operator[] creates an empty vector for an unknown name, which gives 0; main treats 0 as a
  // missing row.
  double median(const std::string& name) { return median_of(times_[name]); }
  double cpu_median(const std::string& name) { return median_of(cpu_[name]); }
  // Takes a copy, so sorting never reorders the stored times. An even count takes the upper of the
  // two middle values: of 8 sorted times it returns v[4].
  static double median_of(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  }
  // The smallest wall time is the repetition least disturbed by the machine; 0 when there is none.
  double best(const std::string& name) {
    const auto& v = times_[name];
    return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
  }

 private:
  std::map<std::string, std::vector<double>> times_;
  std::map<std::string, std::vector<double>> cpu_;
};

}  // namespace

int main(int argc, char** argv) {
  // mkdtemp creates a private directory and writes its real name into tmpl in place. On failure
  // main exits 1 before anything runs.
  char tmpl[] = "/tmp/bench-session.XXXXXX";
  if (::mkdtemp(tmpl) == nullptr) return 1;
  const fs::path root = tmpl;
  // runtime does not exist yet; reset_dir creates it at the start of each repetition.
  g_dir = root / "runtime";
  ::setenv("CORVEX_SESSION_RUNTIME_DIR", g_dir.c_str(), 1);

  // Repetitions of floor and ours are shuffled together, so that a busy moment of the machine
  // falls on both sides rather than on one benchmark.
  std::vector<char*> args(argv, argv + argc);
  // The string must outlive Initialize, because args holds a pointer into its buffer. It is placed
  // right after the program name.
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave.data());
  int args_count = static_cast<int>(args.size());
  // Initialize can remove the flags it recognises, updating args_count.
  benchmark::Initialize(&args_count, args.data());
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::printf("\nsession operations against the bare floor, microseconds over %d interleaved repetitions:\n"
              "wall time (median, and best as the least disturbed) and CPU time of the calling thread\n"
              "(median; steadier on a busy machine). Goal: ratio <= 1.50\n",
              kRepetitions);
  std::printf("%-14s %9s %9s %7s  %9s %9s %7s  %9s %9s %7s\n", "op", "floor med", "ours med", "ratio", "floor best",
              "ours best", "ratio", "floor cpu", "ours cpu", "ratio");
  // Each row pairs a printed label with an operation name. The store::read row reuses the Read
  // floor but measures BM_StoreRead_Ours, chosen at the next statement.
  const std::pair<const char*, const char*> rows[] = {
      {"read command", "Read"}, {"store::read", "Read"}, {"write command", "Write"}, {"clear command", "Clear"}};
  for (const auto& [label, op] : rows) {
    // For example, {"write command", "Write"} compares BM_Write_Floor with BM_Write_Ours.
    const std::string floor_name = std::string("BM_") + op + "_Floor";
    const std::string ours_name =
        std::string(label) == "store::read" ? std::string("BM_StoreRead_Ours") : std::string("BM_") + op + "_Ours";
    const double fm = reporter.median(floor_name), om = reporter.median(ours_name);
    const double fb = reporter.best(floor_name), ob = reporter.best(ours_name);
    const double fc = reporter.cpu_median(floor_name), oc = reporter.cpu_median(ours_name);
    // Skips a row whose benchmark was filtered out or errored in every repetition, which also
    // avoids dividing by zero.
    if (fm <= 0 || om <= 0 || fc <= 0) continue;
    // A floor median of 10.00 and ours of 13.00 print as 1.30x, within the stated 1.50 goal.
    std::printf("%-14s %9.2f %9.2f %6.2fx  %9.2f %9.2f %6.2fx  %9.2f %9.2f %6.2fx\n", label, fm, om, om / fm, fb, ob,
                ob / fb, fc, oc, oc / fc);
  }
  benchmark::Shutdown();
  // Removing the root also removes runtime and everything the benchmarks left in it.
  fs::remove_all(root);
  return 0;
}
