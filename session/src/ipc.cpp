// The session commands: every change happens under the session lock, a write may carry a guard
// of what it expects to replace, and an explicit sign-out leaves a marker so that a program still
// holding the old tokens cannot quietly publish them again.
#include "corvex/session/ipc.hpp"

#include <sys/stat.h>

#include <limits>

#include "corvex/session/lock.hpp"
#include "corvex/session/store.hpp"
#include "json_text.hpp"
#include "posix_file.hpp"

namespace corvex::session::ipc {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Turns a store error into reply text carrying the "session io: " prefix that display() adds.
std::string session_io(const SessionError& e) { return e.display(); }

// A failed readlink, an empty result, or one that fills the whole buffer gives "unknown". readlink
// neither terminates its output nor reports truncation, so a full buffer is treated as a failure.
// Only the last path component is kept, with invalid UTF-8 replaced.
std::string read_executable_name() {
  char buf[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf);
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buf) return "unknown";
  const std::string name = std::filesystem::path(std::string(buf, static_cast<std::size_t>(n))).filename().string();
  if (name.empty()) return "unknown";
  return detail::lossy_utf8(name);
}

// The executable does not change while the process runs.
const std::string& executable_name() {
  // A function-local static is initialized once, on the first call, and C++ makes that first call
  // thread-safe. Every later audit line reuses it.
  static const std::string name = read_executable_name();
  return name;
}

// Writes the sign-out marker; returns the OS message on failure.
std::optional<std::string> write_logout_marker(std::int64_t at) {
  // The marker holds the sign-out time in milliseconds as decimal text, and O_TRUNC replaces any
  // earlier time. marker_exists checks only whether the file exists, never its content.
  const auto path = logout_marker_path();
  auto fd = detail::open_retry(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (!fd) return detail::os_message(errno);
  bool no_progress = false;
  if (int err = detail::write_all(fd.get(), std::to_string(at), no_progress); err != 0) {
    // write_all reports a zero-byte write as EIO, so that case gets its own message instead of the
    // OS text for EIO.
    return no_progress ? std::string("failed to write whole buffer") : detail::os_message(err);
  }
  // A failure of close() itself also fails the sign-out, before the session file is touched.
  if (fd.close_checked() != 0) return detail::os_message(errno);
  return std::nullopt;
}

// O_APPEND puts each line at the current end of the file even when several processes append. A
// failure to open or write is ignored, so the sign-out still succeeds, and the descriptor closes
// when fd leaves scope.
void append_audit_line(std::int64_t at) {
  const auto path = audit_log_path();
  auto fd = detail::open_retry(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  if (!fd) return;  // the audit log is best effort
  bool no_progress = false;
  (void)detail::write_all(fd.get(), audit_line(at, ::getpid(), executable_name()), no_progress);
}

// Any successful stat counts, whatever the file holds. A stat failure for any reason reads as no
// marker.
bool marker_exists() {
  struct stat st {};
  return ::stat(logout_marker_path().c_str(), &st) == 0;
}

// --- argument validation --------------------------------------------------------------------

std::string arg_error(std::string_view key, std::string_view expected) {
  // Example: the key "expectedSession.userKey" with "must be a string" gives "invalid arguments
  // for command write_session_credential: `expectedSession.userKey` must be a string".
  std::string m = "invalid arguments for command write_session_credential: `";
  m += key;
  m += "` ";
  m += expected;
  return m;
}

// The JSON reader stores non-negative integers read from text as unsigned, so those are
// range-checked: 9223372036854775808 is refused. Negative integers are stored as signed and always
// fit. Floats fail both tests.
bool is_i64(const json& v) {
  if (v.is_number_unsigned()) {
    return v.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  }
  return v.is_number_integer();
}

// `where` only prefixes the key in the error; the lookup uses the bare key. A missing key and a
// wrong type get different messages, and null counts as a wrong type here.
Result<std::string, std::string> req_string(const json& obj, const char* key, std::string_view where = {}) {
  auto it = obj.find(key);
  const std::string name = std::string(where) + key;
  if (it == obj.end()) return Err{arg_error(name, "is required")};
  if (!it->is_string()) return Err{arg_error(name, "must be a string")};
  return it->get<std::string>();
}

Result<std::optional<std::string>, std::string> opt_string(const json& obj, const char* key,
                                                           std::string_view where = {}) {
  auto it = obj.find(key);
  // A missing key and an explicit null both mean no value.
  if (it == obj.end() || it->is_null()) return std::optional<std::string>{};
  if (!it->is_string()) return Err{arg_error(std::string(where) + key, "must be a string or null")};
  return std::optional<std::string>{it->get<std::string>()};
}

// Every guard field is optional, and a missing or null field stays empty. guard_allows treats an
// empty field as a mismatch whenever a session exists. updatedAt must fit in a signed 64-bit
// integer.
Result<SessionWriteGuard, std::string> parse_guard(const json& g) {
  if (!g.is_object()) return Err{arg_error("expectedSession", "must be an object or null")};
  SessionWriteGuard guard;
  constexpr std::string_view kWhere = "expectedSession.";
  auto at = opt_string(g, "accessToken", kWhere);
  if (!at) return Err{std::move(at).error()};
  auto rt = opt_string(g, "refreshToken", kWhere);
  if (!rt) return Err{std::move(rt).error()};
  auto uk = opt_string(g, "userKey", kWhere);
  if (!uk) return Err{std::move(uk).error()};
  guard.access_token = std::move(at).value();
  guard.refresh_token = std::move(rt).value();
  guard.user_key = std::move(uk).value();
  if (auto it = g.find("updatedAt"); it != g.end() && !it->is_null()) {
    if (!is_i64(*it)) return Err{arg_error("expectedSession.updatedAt", "must be an integer in the signed 64-bit range or null")};
    guard.updated_at = it->get<std::int64_t>();
  }
  return guard;
}

}  // namespace

// --- view ---------------------------------------------------------------------------------------

SessionReadView SessionReadView::of(const Session& s) { return of(Session(s)); }

// user_key is derived before org_id and user_key are moved out, because it reads them. It is the
// derived key, such as ":" plus orgId or "__legacy__", so it is never empty. The version field is
// not carried into the view.
SessionReadView SessionReadView::of(Session&& s) {
  SessionReadView v;
  v.logged_out = false;
  v.user_key = user_key_of(s);
  v.access_token = std::move(s.access_token);
  v.refresh_token = std::move(s.refresh_token);
  v.id_token = std::move(s.id_token);
  v.expires_at = s.expires_at;
  v.org_id = std::move(s.org_id);
  v.scopes = std::move(s.scopes);
  v.updated_by = std::move(s.updated_by);
  v.updated_at = s.updated_at;
  return v;
}

// This is the view returned when no session file is readable but the sign-out marker exists.
// Tokens and the user key stay empty, and the other fields keep the view's defaults apart from
// updatedBy.
SessionReadView SessionReadView::signed_out() {
  SessionReadView v;
  v.logged_out = true;
  v.updated_by = "logout";
  return v;
}

// The lvalue overload copies the view and forwards the copy to the rvalue overload, which moves
// the strings out.
ordered_json SessionReadView::to_json() const& { return SessionReadView(*this).to_json(); }

ordered_json SessionReadView::to_json() && {
  // An absent optional becomes JSON null rather than a missing member.
  const auto opt = [](std::optional<std::string>& t) { return t ? ordered_json(std::move(*t)) : ordered_json(nullptr); };
  // Built member by member in the published order (the read command runs on every resync).
  ordered_json j = ordered_json::object();
  auto& members = j.get_ref<ordered_json::object_t&>();
  // The ten emplace_back calls below fix the member order of the published object. Reserving ten
  // slots avoids regrowing.
  members.reserve(10);
  members.emplace_back("loggedOut", logged_out);
  members.emplace_back("accessToken", std::move(access_token));
  members.emplace_back("refreshToken", std::move(refresh_token));
  members.emplace_back("idToken", opt(id_token));
  members.emplace_back("expiresAt", expires_at);
  members.emplace_back("orgId", opt(org_id));
  members.emplace_back("userKey", std::move(user_key));
  members.emplace_back("scopes", std::move(scopes));
  members.emplace_back("updatedBy", std::move(updated_by));
  members.emplace_back("updatedAt", updated_at);
  return j;
}

// --- commands -----------------------------------------------------------------------------------

ordered_json read_session_credential() {
  // There are three outcomes: the stored session, a signed-out view when only the marker exists,
  // or JSON null when neither exists. A file that exists but fails to parse reads the same as a
  // missing one.
  if (auto current = store::read()) return SessionReadView::of(std::move(*current)).to_json();
  if (marker_exists()) return SessionReadView::signed_out().to_json();
  return nullptr;
}

// With no current session, only an empty guard passes, and only while no sign-out marker exists.
// With a current session, all four fields must be present and equal, and the marker is not
// consulted. The user key is compared with the derived key, so a guard for a session without a
// userKey must carry ":" plus orgId or "__legacy__".
bool guard_allows(const SessionWriteGuard& guard, const std::optional<Session>& current, bool marker) {
  if (!current) return guard.is_empty() && !marker;
  return guard.access_token && *guard.access_token == current->access_token &&  //
         guard.refresh_token && *guard.refresh_token == current->refresh_token &&
         guard.updated_at && *guard.updated_at == current->updated_at &&  //
         guard.user_key && *guard.user_key == user_key_of(*current);
}

// updatedAt is stamped here from the local clock, never taken from the caller. The stamp is taken
// before waiting for the lock, so it can precede the write by up to kLockTimeout.
Reply write_session_credential(const WriteArgs& args) {
  Session next;
  next.version = 1;
  next.access_token = args.access_token;
  next.refresh_token = args.refresh_token;
  next.id_token = args.id_token;
  next.expires_at = args.expires_at;
  next.org_id = args.org_id;
  next.user_key = args.user_key;
  next.scopes = args.scopes;
  next.updated_at = now_millis();
  next.updated_by = args.updated_by;

  // The guard check, the write and the marker removal all run while this lock is held. It is
  // released when `lock` leaves scope, on every return path.
  auto lock = acquire_with_timeout(kLockTimeout);
  if (!lock) return Reply::failure(std::string(kLockBusyError));

  // The file is read afresh under the lock, so the guard is compared with what is on disk now.
  // Without expectedSession this check is skipped, and only the freshness rule inside
  // write_unlocked decides.
  if (args.expected_session && !guard_allows(*args.expected_session, store::read(), marker_exists())) {
    return Reply::failure(std::string(kSessionChangedError));
  }
  if (auto written = store::write_unlocked(next); !written) return Reply::failure(session_io(written.error()));
  // Also after a write the freshness rule skipped: the caller asked to be signed in.
  (void)::unlink(logout_marker_path().c_str());
  return Reply::success();
}

// Under the lock, one timestamp is shared by the marker and the audit line. If writing the marker
// fails, the session file is left in place. If removal fails, the marker stays and no audit line
// is written. Clearing when no file exists still succeeds, so clearing twice succeeds both times.
Reply clear_session_credential() {
  auto lock = acquire_with_timeout(kLockTimeout);
  if (!lock) return Reply::failure(std::string(kLockBusyError));
  const std::int64_t at = now_millis();
  // The marker goes first: if we die before the file is removed, others still learn of the sign-out.
  if (auto failed = write_logout_marker(at)) return Reply::failure(std::move(*failed));
  if (auto cleared = store::clear(); !cleared) return Reply::failure(session_io(cleared.error()));
  // The audit line is reached only after both the marker and the removal succeeded.
  append_audit_line(at);
  return Reply::success();
}

// Example: at 1000, pid 42 and process "app" give
// {"at":1000,"event":"explicit_logout","pid":42,"process":"app"} followed by a line feed, one JSON
// object per line.
std::string audit_line(std::int64_t at, std::int64_t pid, std::string_view process) {
  std::string line = "{\"at\":";
  line += std::to_string(at);
  line += ",\"event\":\"explicit_logout\",\"pid\":";
  line += std::to_string(pid);
  line += ",\"process\":";
  // Only the process name needs escaping; the numbers are plain decimals.
  detail::append_json_string(line, detail::lossy_utf8(process));
  line += "}\n";
  return line;
}

// --- bridge entry -------------------------------------------------------------------------------

Result<WriteArgs, std::string> parse_write_args(const json& args) {
  // Fields are checked in a fixed order and the first error is returned, so a request with several
  // faults reports only the earliest. Keys the command does not know are ignored.
  if (!args.is_object()) return Err{std::string("invalid arguments for command write_session_credential: expected an object")};
  WriteArgs w;
// Unwraps a Result into `target`, or returns its error from the enclosing function. The
// do/while(0) wrapper makes the macro act as one statement.
#define CORVEX_TAKE(target, expr)             \
  do {                                        \
    auto r = (expr);                          \
    if (!r) return Err{std::move(r).error()}; \
    target = std::move(r).value();            \
  } while (0)
  CORVEX_TAKE(w.access_token, req_string(args, "accessToken"));
  CORVEX_TAKE(w.refresh_token, req_string(args, "refreshToken"));
  CORVEX_TAKE(w.id_token, opt_string(args, "idToken"));
  CORVEX_TAKE(w.org_id, opt_string(args, "orgId"));
  CORVEX_TAKE(w.user_key, opt_string(args, "userKey"));
  CORVEX_TAKE(w.updated_by, req_string(args, "updatedBy"));
#undef CORVEX_TAKE

  auto exp = args.find("expiresAt");
  if (exp == args.end()) return Err{arg_error("expiresAt", "is required")};
  // Floats, strings and integers above INT64_MAX are refused; negative values are accepted.
  if (!is_i64(*exp)) return Err{arg_error("expiresAt", "must be an integer in the signed 64-bit range")};
  w.expires_at = exp->get<std::int64_t>();

  auto scopes = args.find("scopes");
  if (scopes == args.end()) return Err{arg_error("scopes", "is required")};
  if (!scopes->is_array()) return Err{arg_error("scopes", "must be a list of strings")};
  // The first non-string element fails the whole list. An empty array gives no scopes.
  for (const auto& s : *scopes) {
    if (!s.is_string()) return Err{arg_error("scopes", "must be a list of strings")};
    w.scopes.push_back(s.get<std::string>());
  }

  // A missing or null expectedSession means an unguarded write. Any other non-object value is
  // refused by parse_guard.
  if (auto g = args.find("expectedSession"); g != args.end() && !g->is_null()) {
    auto guard = parse_guard(*g);
    if (!guard) return Err{std::move(guard).error()};
    w.expected_session = std::move(guard).value();
  }
  return w;
}

bool handles(std::string_view command) {
  return command == kReadCommand || command == kWriteCommand || command == kClearCommand;
}

// Only the write command uses `args`; read and clear ignore them. Argument errors are returned
// before any lock is taken.
Reply dispatch(std::string_view command, const json& args) {
  if (command == kReadCommand) return Reply::success(read_session_credential());
  if (command == kWriteCommand) {
    auto parsed = parse_write_args(args);
    if (!parsed) return Reply::failure(std::move(parsed).error());
    return write_session_credential(parsed.value());
  }
  if (command == kClearCommand) return clear_session_credential();
  return Reply::failure("unknown command: " + std::string(command));
}

}  // namespace corvex::session::ipc
