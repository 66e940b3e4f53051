// The session file. Readers never lock: a writer builds the whole next file under a temporary
// name and renames it over the old one, so a reader sees either the old or the new complete file.
#include "corvex/session/store.hpp"

#include <sys/stat.h>

#include <limits>
#include <system_error>

#include "json_text.hpp"
#include "posix_file.hpp"
#include "session_reader.hpp"

namespace corvex::session::store {
namespace {

using detail::append_json_string;
using detail::os_message;

Err<SessionError> io_error(std::string message) { return Err<SessionError>{SessionError{std::move(message)}}; }

// The runtime directory is private to its user: 0700. When it is pointed at a directory shared
// with others (owned by someone else, or sticky like /tmp), tightening it would lock the others
// out, so its bits are left as they are. Checked and changed through one descriptor so that the
// directory cannot be swapped between the check and the change.
void make_private_if_own(const std::filesystem::path& dir) {
  auto fd = detail::open_retry(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (!fd) return;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return;
  if (st.st_uid != ::geteuid() || (st.st_mode & S_ISVTX) != 0) return;
  if ((st.st_mode & 07777) != 0700) (void)::fchmod(fd.get(), 0700);
}

bool record_is_utf8(const Session& s) {
  const auto ok = [](const std::string& t) { return detail::is_valid_utf8(t); };
  const auto ok_opt = [&](const std::optional<std::string>& t) { return !t || ok(*t); };
  if (!ok(s.access_token) || !ok(s.refresh_token) || !ok(s.updated_by)) return false;
  if (!ok_opt(s.id_token) || !ok_opt(s.org_id) || !ok_opt(s.user_key)) return false;
  for (const auto& scope : s.scopes) {
    if (!ok(scope)) return false;
  }
  return true;
}

void append_key(std::string& out, const char* key) {
  out += "  \"";
  out += key;
  out += "\": ";
}

// Text that is not UTF-8 cannot be written as JSON; the file form shows U+FFFD in its place
// (write_to refuses such a record before it gets here).
void append_text(std::string& out, const std::string& value) {
  if (detail::is_valid_utf8(value)) {
    append_json_string(out, value);
  } else {
    append_json_string(out, detail::lossy_utf8(value));
  }
}

void append_string_line(std::string& out, const char* key, const std::string& value) {
  append_key(out, key);
  append_text(out, value);
  out += ",\n";
}

}  // namespace

std::string to_pretty_json(const Session& s) {
  std::string out;
  out.reserve(256 + s.access_token.size() + s.refresh_token.size() + (s.id_token ? s.id_token->size() : 0));
  out += "{\n";
  append_key(out, "version");
  out += std::to_string(s.version);
  out += ",\n";
  append_string_line(out, "accessToken", s.access_token);
  append_string_line(out, "refreshToken", s.refresh_token);
  if (s.id_token) append_string_line(out, "idToken", *s.id_token);
  append_key(out, "expiresAt");
  out += std::to_string(s.expires_at);
  out += ",\n";
  if (s.org_id) append_string_line(out, "orgId", *s.org_id);
  if (s.user_key) append_string_line(out, "userKey", *s.user_key);
  append_key(out, "scopes");
  if (s.scopes.empty()) {
    out += "[]";
  } else {
    out += "[\n";
    for (std::size_t i = 0; i < s.scopes.size(); ++i) {
      out += "    ";
      append_text(out, s.scopes[i]);
      out += i + 1 < s.scopes.size() ? ",\n" : "\n";
    }
    out += "  ]";
  }
  out += ",\n";
  append_key(out, "updatedAt");
  out += std::to_string(s.updated_at);
  out += ",\n";
  append_key(out, "updatedBy");
  append_text(out, s.updated_by);
  out += "\n}";
  return out;
}

Result<Session, SessionError> parse(std::string_view text) {
  if (!detail::is_valid_utf8(text)) return io_error("stream did not contain valid UTF-8");
  auto s = detail::read_session_json(text);
  if (!s) return io_error(std::move(s).error());
  return std::move(s).value();
}

Result<Session, SessionError> read_from(const std::filesystem::path& path) {
  auto fd = detail::open_retry(path.c_str(), O_RDONLY);
  if (!fd) return io_error(os_message(errno));
  // The watcher and the read command come here again and again; one buffer per thread saves
  // an allocation each time.
  thread_local std::string text;
  if (int err = detail::read_all(fd.get(), text); err != 0) return io_error(os_message(err));
  fd.reset();
  auto parsed = parse(text);
  if (text.capacity() > 65536) std::string().swap(text);  // do not keep an odd huge file around
  return parsed;
}

std::optional<Session> read() {
  auto r = read_from(session_file_path());
  if (!r) return std::nullopt;
  return std::move(r).value();
}

bool is_stale_write(const Session& current, const Session& next) {
  if (user_key_of(current) != user_key_of(next)) return false;
  const bool same_tokens =
      current.access_token == next.access_token && current.refresh_token == next.refresh_token;
  // The same tokens may be rewritten at an equal expiry (to update scopes or the writer's tag);
  // a different token set must be strictly fresher to replace what is there.
  return same_tokens ? current.expires_at > next.expires_at : current.expires_at >= next.expires_at;
}

Result<void, SessionError> write_to(const std::filesystem::path& path, const Session& session) {
  const std::filesystem::path parent = path.parent_path();
  if (!parent.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    if (ec) return io_error(ec.message());
    make_private_if_own(parent);
  }

  if (auto current = read_from(path); current && is_stale_write(current.value(), session)) {
    return {};
  }

  if (!record_is_utf8(session)) return io_error("session record contains text that is not valid UTF-8");
  const std::string bytes = to_pretty_json(session);

  const std::filesystem::path tmp = temp_path_for(path);
  auto fd = detail::open_retry(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (!fd) return io_error(os_message(errno));
  // A temporary file left behind by an earlier failure keeps its old bits; tighten them.
  (void)::fchmod(fd.get(), 0600);
  bool no_progress = false;
  if (int err = detail::write_all(fd.get(), bytes, no_progress); err != 0) {
    return io_error(no_progress ? "failed to write whole buffer" : os_message(err));
  }
  if (fd.close_checked() != 0) return io_error(os_message(errno));

  if (detail::sys_calls().rename(tmp.c_str(), path.c_str()) != 0) return io_error(os_message(errno));
  return {};
}

Result<void, SessionError> write_unlocked(const Session& session) { return write_to(session_file_path(), session); }

Result<void, SessionError> clear_at(const std::filesystem::path& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return io_error(os_message(errno));
  return {};
}

Result<void, SessionError> clear() { return clear_at(session_file_path()); }

}  // namespace corvex::session::store
