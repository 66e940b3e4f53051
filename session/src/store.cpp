// The session file. Readers never lock: a writer builds the whole next file under a temporary
// name and renames it over the old one, so a reader sees either the old or the new complete file.
#include "corvex/session/store.hpp"

#include <sys/stat.h>

#include <limits>
#include <system_error>

#include <nlohmann/json.hpp>

#include "json_text.hpp"
#include "posix_file.hpp"

namespace corvex::session::store {
namespace {

using detail::append_json_string;
using detail::os_message;
using nlohmann::json;

Err<SessionError> io_error(std::string message) { return Err<SessionError>{SessionError{std::move(message)}}; }

// Field readers: a missing required key, a wrong type or an out-of-range number refuses the file.
std::string field_error(std::string_view what, std::string_view key) {
  std::string m(what);
  m += " `";
  m += key;
  m += '`';
  return m;
}

Result<std::string, std::string> required_string(const json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end()) return Err{field_error("missing field", key)};
  if (!it->is_string()) return Err{field_error("invalid type, expected a string, for", key)};
  return it->get<std::string>();
}

Result<std::optional<std::string>, std::string> optional_string(const json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return std::optional<std::string>{};
  if (!it->is_string()) return Err{field_error("invalid type, expected a string or null, for", key)};
  return std::optional<std::string>{it->get<std::string>()};
}

Result<std::int64_t, std::string> required_i64(const json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end()) return Err{field_error("missing field", key)};
  if (it->is_number_unsigned()) {
    const auto v = it->get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return Err{field_error("number out of range for", key)};
    }
    return static_cast<std::int64_t>(v);
  }
  if (it->is_number_integer()) return it->get<std::int64_t>();
  return Err{field_error("invalid type, expected a signed 64-bit integer, for", key)};
}

Result<std::uint32_t, std::string> required_u32(const json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end()) return Err{field_error("missing field", key)};
  if (it->is_number_unsigned()) {
    const auto v = it->get<std::uint64_t>();
    if (v > std::numeric_limits<std::uint32_t>::max()) return Err{field_error("number out of range for", key)};
    return static_cast<std::uint32_t>(v);
  }
  return Err{field_error("invalid type, expected an unsigned 32-bit integer, for", key)};
}

Result<std::vector<std::string>, std::string> string_list(const json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end()) return std::vector<std::string>{};
  if (!it->is_array()) return Err{field_error("invalid type, expected a list of strings, for", key)};
  std::vector<std::string> out;
  out.reserve(it->size());
  for (const auto& item : *it) {
    if (!item.is_string()) return Err{field_error("invalid type, expected a list of strings, for", key)};
    out.push_back(item.get<std::string>());
  }
  return out;
}

Result<Session, std::string> session_from_json(const json& doc) {
  if (!doc.is_object()) return Err{std::string("invalid type, expected a session object")};
  Session s;
#define CORVEX_TAKE(target, expr)            \
  do {                                       \
    auto r = (expr);                         \
    if (!r) return Err{std::move(r).error()}; \
    target = std::move(r).value();           \
  } while (0)
  CORVEX_TAKE(s.version, required_u32(doc, "version"));
  CORVEX_TAKE(s.access_token, required_string(doc, "accessToken"));
  CORVEX_TAKE(s.refresh_token, required_string(doc, "refreshToken"));
  CORVEX_TAKE(s.id_token, optional_string(doc, "idToken"));
  CORVEX_TAKE(s.expires_at, required_i64(doc, "expiresAt"));
  CORVEX_TAKE(s.org_id, optional_string(doc, "orgId"));
  CORVEX_TAKE(s.user_key, optional_string(doc, "userKey"));
  CORVEX_TAKE(s.scopes, string_list(doc, "scopes"));
  CORVEX_TAKE(s.updated_at, required_i64(doc, "updatedAt"));
  CORVEX_TAKE(s.updated_by, required_string(doc, "updatedBy"));
#undef CORVEX_TAKE
  return s;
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
  json doc;
  try {
    doc = json::parse(text.begin(), text.end());
  } catch (const json::exception& e) {
    return io_error(e.what());
  }
  auto s = session_from_json(doc);
  if (!s) return io_error(std::move(s).error());
  return std::move(s).value();
}

Result<Session, SessionError> read_from(const std::filesystem::path& path) {
  auto fd = detail::open_retry(path.c_str(), O_RDONLY);
  if (!fd) return io_error(os_message(errno));
  std::string text;
  if (int err = detail::read_all(fd.get(), text); err != 0) return io_error(os_message(err));
  fd.reset();
  if (!detail::is_valid_utf8(text)) return io_error("stream did not contain valid UTF-8");
  return parse(text);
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
    (void)::chmod(parent.c_str(), 0700);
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

  if (::rename(tmp.c_str(), path.c_str()) != 0) return io_error(os_message(errno));
  return {};
}

Result<void, SessionError> write_unlocked(const Session& session) { return write_to(session_file_path(), session); }

Result<void, SessionError> clear_at(const std::filesystem::path& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return io_error(os_message(errno));
  return {};
}

Result<void, SessionError> clear() { return clear_at(session_file_path()); }

}  // namespace corvex::session::store
