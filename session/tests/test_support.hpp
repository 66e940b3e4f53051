// Shared fixtures: a private runtime directory per test and small file helpers.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include <corvex/session.hpp>

namespace corvex::session::testing {

// Points CORVEX_SESSION_RUNTIME_DIR at a fresh directory (which does not exist yet, so the code
// under test has to create it) and removes it afterwards.
class RuntimeDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the X's inside tmpl, so root_ takes the created name; dir_ below it stays
    // uncreated.
    char tmpl[] = "/tmp/corvex-session-test.XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    dir_ = root_ / "runtime";
    ::setenv("CORVEX_SESSION_RUNTIME_DIR", dir_.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("CORVEX_SESSION_RUNTIME_DIR");
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of TearDown.
    std::filesystem::remove_all(root_, ec);
  }

  std::filesystem::path file(const char* name) const { return dir_ / name; }
  std::filesystem::path session_file() const { return dir_ / kSessionFileName; }

  std::filesystem::path root_;
  std::filesystem::path dir_;
};

inline std::optional<std::string> slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  // nullopt when the file can't be opened, so a missing file differs from an empty one.
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void spit(const std::filesystem::path& p, const std::string& bytes) {
  // Parents are created first so a test can plant bytes before the store has made its directory.
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline unsigned mode_of(const std::filesystem::path& p) {
  struct stat st {};
  // 0 when stat fails; the mask keeps permission, setuid, setgid and sticky bits and drops the
  // file type.
  if (::stat(p.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

inline Session make_session(std::string user_key, std::string access, std::int64_t expires_at) {
  Session s;
  s.access_token = std::move(access);
  // Derived from the access token, so sessions with different access tokens also differ in refresh
  // token.
  s.refresh_token = "refresh-" + s.access_token;
  s.expires_at = expires_at;
  s.user_key = std::move(user_key);
  s.org_id = "o1";
  s.scopes = {"supply"};
  s.updated_at = 1700000000000;
  s.updated_by = "desktop";
  return s;
}

}  // namespace corvex::session::testing
