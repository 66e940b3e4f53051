// Where the shared session files live, the user key, and the clock.
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "corvex/session/types.hpp"
#include "posix_file.hpp"

namespace corvex::session {
namespace {

// HOME wins when it is set and non-empty. Otherwise the password entry of the real user id is
// used. If that lookup fails or gives an empty directory, the current directory "." is returned,
// so this never fails.
std::filesystem::path home_dir() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf may report no fixed limit (-1), in which case 16384 bytes is used.
  std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd pw{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && *found->pw_dir != '\0') {
    return found->pw_dir;
  }
  return ".";
}

}  // namespace

std::filesystem::path runtime_dir() {
  // Set to anything, even the empty text, the variable wins unchanged.
  if (const char* dir = std::getenv("CORVEX_SESSION_RUNTIME_DIR"); dir != nullptr) return dir;
  return home_dir() / ".corvex" / "runtime";
}

std::filesystem::path session_file_path() { return runtime_dir() / kSessionFileName; }
std::filesystem::path lock_file_path() { return runtime_dir() / kLockFileName; }
std::filesystem::path logout_marker_path() { return runtime_dir() / kLogoutMarkerName; }
std::filesystem::path audit_log_path() { return runtime_dir() / kAuditLogName; }

// replace_extension swaps only the last extension, so corvex-session.json with pid 42 becomes
// corvex-session.tmp.42, in the same directory as the target.
std::filesystem::path temp_path_for(const std::filesystem::path& target) {
  std::filesystem::path tmp = target;
  tmp.replace_extension("tmp." + std::to_string(::getpid()));
  return tmp;
}

// An empty string counts as absent for both fields. Example: an empty userKey with orgId "o1"
// gives ":o1".
std::string user_key_of(const Session& session) {
  if (session.user_key && !session.user_key->empty()) return *session.user_key;
  if (session.org_id && !session.org_id->empty()) return ":" + *session.org_id;
  return "__legacy__";
}

std::int64_t now_millis() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  // A clock that reads before the epoch gives 0 rather than a negative stamp.
  return ms < 0 ? 0 : static_cast<std::int64_t>(ms);
}

namespace detail {
// There is one table for the whole process. write_all calls through it, and tests swap its
// pointers.
SysCalls& sys_calls() {
  static SysCalls table;
  return table;
}
}  // namespace detail

}  // namespace corvex::session
