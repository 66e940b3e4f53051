// Several processes writing different users under the lock while this one reads without it:
// the reader must only ever see complete files, and every writer only the documented answers.
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <map>
#include <random>
#include <thread>

#include "test_support.hpp"

namespace corvex::session {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;
using testing::RuntimeDirTest;

constexpr int kWriters = 4;
constexpr auto kRunFor = milliseconds(3000);

// Exit code of a writer: 0 when every reply was success or an expected refusal.
[[noreturn]] void writer_main(int id, int report_fd) {
  const std::string user = "u" + std::to_string(id) + ":o1";
  std::map<std::string, int> tally;
  const auto until = steady_clock::now() + kRunFor;
  for (std::int64_t n = 1; steady_clock::now() < until; ++n) {
    ipc::Reply reply;
    if (n % 17 == 0) {
      reply = ipc::clear_session_credential();
    } else {
      ipc::WriteArgs a;
      a.access_token = "at-" + std::to_string(id) + "-" + std::to_string(n) + std::string(static_cast<std::size_t>(n % 300), 'x');
      a.refresh_token = "rt-" + std::to_string(id);
      a.expires_at = n;
      a.org_id = "o1";
      a.user_key = user;
      a.scopes = {"w" + std::to_string(id)};
      a.updated_by = "writer-" + std::to_string(id);
      if (n % 3 == 0) {  // half-informed writers: guard with what they last saw
        if (auto seen = store::read()) {
          a.expected_session = ipc::SessionWriteGuard{seen->access_token, seen->refresh_token, user_key_of(*seen), seen->updated_at};
        } else {
          a.expected_session = ipc::SessionWriteGuard{};
        }
      }
      reply = ipc::write_session_credential(a);
    }
    tally[reply.ok ? "ok" : reply.error]++;
  }
  std::string report;
  bool clean = true;
  for (const auto& [answer, count] : tally) {
    report += answer + "=" + std::to_string(count) + "\n";
    if (answer != "ok" && answer != "session lock busy" && answer != "session changed") clean = false;
  }
  (void)!::write(report_fd, report.data(), report.size());
  ::_exit(clean ? 0 : 1);
}

class MultiProcessTest : public RuntimeDirTest {};

TEST_F(MultiProcessTest, ConcurrentWritersNeverTearTheFileForALockFreeReader) {
  std::filesystem::create_directories(dir_);
  std::vector<std::pair<pid_t, int>> writers;
  for (int id = 0; id < kWriters; ++id) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(fds[0]);
      writer_main(id, fds[1]);
    }
    ::close(fds[1]);
    writers.emplace_back(pid, fds[0]);
  }

  std::int64_t reads = 0, present = 0, absent = 0;
  std::map<std::string, int> writers_seen;
  const auto until = steady_clock::now() + kRunFor + milliseconds(200);
  while (steady_clock::now() < until) {
    ++reads;
    const auto raw = testing::slurp(session_file());
    if (!raw) {
      ++absent;
      continue;
    }
    auto parsed = store::parse(*raw);
    ASSERT_TRUE(parsed) << "torn or unparsable file after " << reads << " reads: " << parsed.error().message;
    ASSERT_EQ(store::to_pretty_json(parsed.value()), *raw);  // exactly a file some writer wrote
    ASSERT_EQ(parsed->updated_by.rfind("writer-", 0), 0u);
    ASSERT_EQ(parsed->scopes, std::vector<std::string>{"w" + parsed->updated_by.substr(7)});
    ++present;
    writers_seen[parsed->updated_by]++;
    if (reads % 64 == 0) (void)ipc::read_session_credential();  // the command path too
  }

  for (auto& [pid, fd] : writers) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    std::string report;
    char buf[256];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) report.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "writer " << pid << " got an unexpected answer:\n" << report;
    EXPECT_NE(report.find("ok="), std::string::npos) << "writer " << pid << " never got through:\n" << report;
  }
  EXPECT_GT(present, 100);
  EXPECT_GE(writers_seen.size(), 2u);  // the reader really saw different writers' files

  // Every writer succeeded at its last write or left nothing behind: no temporary files remain.
  for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
    EXPECT_EQ(entry.path().filename().string().find("corvex-session.tmp."), std::string::npos) << entry.path();
  }
  if (std::filesystem::exists(session_file())) {
    EXPECT_TRUE(store::read_from(session_file()));
  }
  std::cout << "reads=" << reads << " present=" << present << " absent=" << absent << "\n";
}

// A writer killed at a random moment, possibly in the middle of a write while holding the lock:
// the file stays readable (old or new record) and the kernel frees the lock for the next writer.
TEST_F(MultiProcessTest, WriterKilledMidWriteLosesNothingAndFreesTheLock) {
  std::mt19937 rng(5);
  std::int64_t last_seen_expiry = 0;
  for (int round = 0; round < 25; ++round) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      for (std::int64_t n = 1;; ++n) {
        ipc::WriteArgs a;
        a.access_token = "at-" + std::to_string(round) + "-" + std::to_string(n) + std::string(4096, 'x');
        a.refresh_token = "rt";
        a.expires_at = 1000000 * (round + 1) + n;
        a.user_key = "u1:o1";
        a.updated_by = "victim";
        (void)ipc::write_session_credential(a);
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(500 + rng() % 20000));
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);

    if (std::filesystem::exists(session_file())) {
      auto r = store::read_from(session_file());
      ASSERT_TRUE(r) << "round " << round << ": " << r.error().message;
      EXPECT_GE(r->expires_at, last_seen_expiry);  // nothing went backwards
      last_seen_expiry = r->expires_at;
    }
    auto lock = acquire_with_timeout(milliseconds(1000));
    ASSERT_TRUE(lock) << "round " << round << ": the dead writer's lock was not released";
  }
  EXPECT_GT(last_seen_expiry, 0);  // the writers did get records in
}

}  // namespace
}  // namespace corvex::session
