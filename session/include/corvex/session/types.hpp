// The suite session record, its error type, and where the shared files live.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace corvex::session {

struct Session {
  std::uint32_t version = 1;
  std::string access_token;
  std::string refresh_token;
  std::optional<std::string> id_token;
  std::int64_t expires_at = 0;
  std::optional<std::string> org_id;
  std::optional<std::string> user_key;
  std::vector<std::string> scopes;
  std::int64_t updated_at = 0;
  std::string updated_by;

  bool operator==(const Session&) const = default;
};

// The store has a single error kind (I/O, which includes a file the JSON reader refuses).
struct SessionError {
  std::string message;
  std::string display() const { return "session io: " + message; }
};

// CORVEX_SESSION_RUNTIME_DIR when set (even to the empty text), else <home>/.corvex/runtime.
std::filesystem::path runtime_dir();

// File names inside the runtime directory; all share the stem of the session file.
inline constexpr const char* kSessionFileName = "corvex-session.json";
inline constexpr const char* kLockFileName = "corvex-session.lock";
inline constexpr const char* kLogoutMarkerName = "corvex-session.logout";
inline constexpr const char* kAuditLogName = "corvex-session.audit.jsonl";

std::filesystem::path session_file_path();   // runtime_dir() / kSessionFileName
std::filesystem::path lock_file_path();      // runtime_dir() / kLockFileName
std::filesystem::path logout_marker_path();  // runtime_dir() / kLogoutMarkerName
std::filesystem::path audit_log_path();      // runtime_dir() / kAuditLogName
// "<stem>.tmp.<pid>" beside `target`.
std::filesystem::path temp_path_for(const std::filesystem::path& target);

// userKey if non-empty, else ":" + orgId if non-empty, else "__legacy__".
std::string user_key_of(const Session& session);

// Milliseconds since the Unix epoch; 0 when the clock reads earlier than the epoch.
std::int64_t now_millis();

}  // namespace corvex::session
