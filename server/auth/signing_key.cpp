#include "auth/signing_key.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>

#include "auth/crypto.hpp"
#include "common/text.hpp"
#include "store/db.hpp"

namespace corvex::auth {

namespace {

constexpr size_t kMinKeyLength = 32;

[[noreturn]] void fail_io(const std::string& what, const std::string& path) {
  throw std::runtime_error(what + " " + path + ": " + std::strerror(errno));
}

std::optional<std::string> read_key_file(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    if (errno == ENOENT) return std::nullopt;
    fail_io("cannot open the token key file", path);
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    fail_io("cannot read the token key file", path);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    throw std::runtime_error("the token key file " + path + " is not a regular file");
  }
  if ((st.st_mode & 077) != 0) {
    ::close(fd);
    throw std::runtime_error("the token key file " + path + " is readable by others; run: chmod 600 " + path);
  }
  std::string text;
  char buf[512];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      fail_io("cannot read the token key file", path);
    }
    if (n == 0) break;
    text.append(buf, size_t(n));
    if (text.size() > 4096) break;
  }
  ::close(fd);
  std::string key = trim(text);
  if (key.size() < kMinKeyLength || key.size() > 4096)
    throw std::runtime_error("the token key file " + path + " does not hold a key (at least " +
                             std::to_string(kMinKeyLength) + " characters on one line)");
  return key;
}

// Written under a temporary name, flushed, then renamed: a crash leaves no file or the whole one.
void write_key_file(const std::string& path, const std::string& key) {
  if (auto dir = std::filesystem::path(path).parent_path(); !dir.empty() && !std::filesystem::exists(dir)) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    ::chmod(dir.c_str(), 0700);
  }
  std::string tmp = path + ".tmp." + std::to_string(::getpid());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) fail_io("cannot create the token key file", tmp);
  std::string text = key + "\n";
  bool ok = ::fchmod(fd, 0600) == 0 && ::write(fd, text.data(), text.size()) == ssize_t(text.size()) && ::fsync(fd) == 0;
  int saved = errno;
  ::close(fd);
  if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) {
    if (ok) saved = errno;
    ::unlink(tmp.c_str());
    errno = saved;
    fail_io("cannot write the token key file", path);
  }
  std::string dir = std::filesystem::path(path).parent_path().string();
  int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

std::optional<std::string> setting(store::Connection& conn, const char* key) {
  auto st = conn.prepare("SELECT value FROM settings WHERE key = ?");
  st.bind(1, std::string(key));
  if (!st.step()) return std::nullopt;
  return st.get_text(0);
}

}  // namespace

std::string signing_key_path(const std::string& db_path) {
  if (db_path.empty() || db_path == ":memory:" || db_path.rfind("file::memory:", 0) == 0) return "";
  if (store::is_postgres_url(db_path)) {
    // A shared database has no file beside it: the key lives in the user's server folder, named
    // after the database, and every process on this machine finds the same one.
    if (const char* f = std::getenv("CORVEX_TOKEN_KEY_FILE"); f && *f) return f;
    const char* home = std::getenv("HOME");
    std::string base = home && *home ? std::string(home) + "/.corvex/suite-server" : std::string(".");
    return base + "/postgres-" + crypto::sha256_hex(db_path).substr(0, 16) + ".key";
  }
  return db_path + ".key";
}

bool copy_key_file(const std::string& from_db, const std::string& to_db) {
  std::string from = signing_key_path(from_db), to = signing_key_path(to_db);
  if (from.empty() || to.empty() || std::filesystem::exists(to)) return false;
  auto key = read_key_file(from);
  if (!key) return false;
  write_key_file(to, *key);
  return true;
}

std::string load_signing_key(store::Connection& conn, const std::string& db_path, const std::string& env_secret,
                             int64_t now_ms) {
  std::optional<std::string> in_clear = setting(conn, "token_signing_key");
  std::string path = signing_key_path(db_path);
  std::string key;
  if (path.empty()) {
    key = in_clear ? *in_clear : crypto::random_hex(32);
  } else if (auto from_file = read_key_file(path)) {
    key = *from_file;
  } else if (conn.postgres() && env_secret.empty() && setting(conn, "token_key_id")) {
    // Another machine signs this database's tokens. A key of our own would end everyone's
    // sessions and split the team in two; the key has to come from there.
    throw std::runtime_error(
        "the tokens of this database are signed with a key this machine does not have: copy the key file of the "
        "first server to " + path + " or give every server process the same CORVEX_TOKEN_SECRET");
  } else if (in_clear || env_secret.empty()) {
    // First start, or a database from before the key file: the file gets the key (the old one,
    // so that running sessions carry on) before the database lets go of it.
    key = in_clear ? *in_clear : crypto::random_hex(32);
    write_key_file(path, key);
  }
  if (!env_secret.empty()) key = env_secret;

  // Only a keyed digest of the key stays in the database, to notice that the key has changed.
  std::string key_id = to_hex(crypto::hmac_sha256(key, "corvex token key id")).substr(0, 32);
  std::optional<std::string> seen = setting(conn, "token_key_id");
  {
    store::WriteTx tx(conn);
    if (!path.empty() && in_clear) conn.prepare("DELETE FROM settings WHERE key = 'token_signing_key'").run();
    if (seen && *seen != key_id) {
      // Tokens signed with the old key no longer verify, but refresh tokens do not depend on the
      // key: end every session so that a rotation really locks everyone out.
      conn.prepare("UPDATE auth_sessions SET revoked_at = ? WHERE revoked_at IS NULL").bind(1, now_ms).run();
      int ended = conn.changes();
      conn.prepare("DELETE FROM tickets WHERE used_at IS NULL").run();
      std::fprintf(stderr, "corvex-suite-server: the token signing key has changed; %d session(s) ended\n", ended);
    }
    if (seen != key_id)
      conn.prepare(
              "INSERT INTO settings(key, value) VALUES('token_key_id', ?) "
              "ON CONFLICT(key) DO UPDATE SET value = excluded.value")
          .bind(1, key_id)
          .run();
    tx.commit();
  }
  return key;
}

}  // namespace corvex::auth
