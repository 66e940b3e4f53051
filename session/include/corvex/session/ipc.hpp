// The three session commands the page invokes through the shell's command bridge, as plain
// functions. Each answers a JSON value or one of the error texts the page matches on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "corvex/session/result.hpp"
#include "corvex/session/types.hpp"

namespace corvex::session::ipc {

inline constexpr std::string_view kReadCommand = "read_session_credential";
inline constexpr std::string_view kWriteCommand = "write_session_credential";
inline constexpr std::string_view kClearCommand = "clear_session_credential";

inline constexpr std::string_view kLockBusyError = "session lock busy";
inline constexpr std::string_view kSessionChangedError = "session changed";

// What the writer believes the current session to be. All four absent = "nobody signed in".
struct SessionWriteGuard {
  std::optional<std::string> access_token;
  std::optional<std::string> refresh_token;
  std::optional<std::string> user_key;
  std::optional<std::int64_t> updated_at;

  bool is_empty() const { return !access_token && !refresh_token && !user_key && !updated_at; }
};

struct WriteArgs {
  std::string access_token;
  std::string refresh_token;
  std::optional<std::string> id_token;
  std::int64_t expires_at = 0;
  std::optional<std::string> org_id;
  std::optional<std::string> user_key;
  std::vector<std::string> scopes;
  std::string updated_by;
  std::optional<SessionWriteGuard> expected_session;
};

// Reply of the read command; `user_key` is user_key_of(record), not the stored userKey.
struct SessionReadView {
  bool logged_out = false;
  std::string access_token;
  std::string refresh_token;
  std::optional<std::string> id_token;
  std::int64_t expires_at = 0;
  std::optional<std::string> org_id;
  std::string user_key;
  std::vector<std::string> scopes;
  std::string updated_by;
  std::int64_t updated_at = 0;

  static SessionReadView of(const Session& session);
  static SessionReadView of(Session&& session);
  static SessionReadView signed_out();
  // Keys in the published order, every key present.
  nlohmann::ordered_json to_json() const&;
  nlohmann::ordered_json to_json() &&;
};

// What a command answers: a JSON value on success, or an error text.
// `value` is an ordered_json so that the view keeps its key order; it converts implicitly to
// nlohmann::json where a caller needs that type.
struct Reply {
  bool ok = false;
  nlohmann::ordered_json value;
  std::string error;

  static Reply success(nlohmann::ordered_json value = nullptr) { return Reply{true, std::move(value), {}}; }
  static Reply failure(std::string error) { return Reply{false, nullptr, std::move(error)}; }
};

// The view of the current session, the sign-out view, or null. Takes no lock.
nlohmann::ordered_json read_session_credential();
// Value null on success; "session lock busy", "session changed" or "session io: ..." otherwise.
Reply write_session_credential(const WriteArgs& args);
// Value null on success; "session lock busy", the OS message for the marker, or "session io: ...".
Reply clear_session_credential();

// Pure guard rule: may a write guarded by `guard` replace `current`? `marker_exists` is whether
// the sign-out marker is present.
bool guard_allows(const SessionWriteGuard& guard, const std::optional<Session>& current, bool marker_exists);

// The bridge's own refusal of malformed arguments, before the command runs.
Result<WriteArgs, std::string> parse_write_args(const nlohmann::json& args);

// Entry point for the shell bridge and the CLI: validates the arguments and runs the command;
// any other name answers Reply{false, null, "unknown command: <name>"}.
Reply dispatch(std::string_view command, const nlohmann::json& args);
bool handles(std::string_view command);

// The audit line appended on an explicit sign-out, line feed included.
std::string audit_line(std::int64_t at, std::int64_t pid, std::string_view process);

}  // namespace corvex::session::ipc
