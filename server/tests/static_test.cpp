// The built page served with --static: long-lived caching for hashed files, a fresh look for the
// rest, index.html for the page's own deep paths and a plain 404 for a missing hashed file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "http/app.hpp"

namespace corvex {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh page directory under the system temp directory and an App serving it,
// built in SetUp and torn down in TearDown.
class StaticPage : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the directory name keeps test processes running side by side from writing
    // into or deleting each other's page.
    root_ = fs::temp_directory_path() / ("corvex-static-" + std::to_string(getpid()));
    fs::create_directories(root_ / "assets");
    fs::create_directories(root_ / "locales" / "zh-CN");
    write("index.html", "<!doctype html><title>page</title>");
    write("assets/index-Ab12Cd34.js", "export{}");
    write("assets/index-Ab12Cd34.css", "body{}");
    write("locales/zh-CN/nav.json", "{}");
    Config c;
    c.static_dir = root_.string();
    // Only static_dir matters to these tests. Workers stay off, and every request goes straight
    // through App::handle.
    c.start_workers = false;
    c.password_iterations = 1000;
    app_ = std::make_unique<App>(c);
  }
  // The app is stopped and freed before remove_all deletes the directory it serves from.
  void TearDown() override {
    app_->stop();
    app_.reset();
    fs::remove_all(root_);
  }
  // Binary mode writes the text byte for byte, so the body checks below compare against exactly
  // what is on disk.
  void write(const std::string& rel, const std::string& text) { std::ofstream(root_ / rel, std::ios::binary) << text; }
  // Builds a bare GET with no headers and hands it to App::handle directly, with no socket
  // involved.
  http::Response get(const std::string& path) {
    http::Request req;
    req.method = "GET";
    req.path = path;
    return app_->handle(req);
  }
  // Returns the first header whose name matches exactly, case included, or "" when there is none.
  // An absent Cache-Control therefore compares equal to "".
  static std::string header(const http::Response& r, const std::string& name) {
    for (const auto& [k, v] : r.headers)
      if (k == name) return v;
    return "";
  }

  fs::path root_;
  std::unique_ptr<App> app_;
};

TEST_F(StaticPage, CachesHashedFilesForGoodAndChecksTheRestEveryTime) {
  struct Case {
    std::string path;
    int status;
    std::string type_prefix;
    std::string cache;
    std::string body_has;
  };
  // 31536000 seconds is 365 × 86400, one year.
  const std::string kForever = "public, max-age=31536000, immutable";
  const std::vector<Case> cases = {
      {"/assets/index-Ab12Cd34.js", 200, "text/javascript", kForever, "export{}"},
      {"/assets/index-Ab12Cd34.css", 200, "text/css", kForever, "body{}"},
      {"/index.html", 200, "text/html", "no-cache", "<title>page</title>"},
      {"/", 200, "text/html", "no-cache", "<title>page</title>"},
      {"/sso/result", 200, "text/html", "no-cache", "<title>page</title>"},
      {"/locales/zh-CN/nav.json", 200, "application/json", "no-cache", "{}"},
      // A chunk of another build (or a typo) must fail as a file, never turn into the page.
      {"/assets/catalogue-Zz99.js", 404, "application/json", "no-store", "文件不存在"},
      {"/assets/..%2Findex.html", 404, "application/json", "no-store", "文件不存在"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto r = get(c.path);
    EXPECT_EQ(r.status, c.status);
    // rfind(prefix, 0) == 0 is a starts-with test, so a type such as "text/html; charset=utf-8"
    // still matches the prefix "text/html".
    EXPECT_EQ(r.content_type.rfind(c.type_prefix, 0), 0u) << r.content_type;
    EXPECT_EQ(header(r, "Cache-Control"), c.cache);
    EXPECT_NE(r.body.find(c.body_has), std::string::npos) << r.body;
  }
}

TEST_F(StaticPage, ApiPathsNeverFallBackToThePage) {
  auto r = get("/api/v1/no-such-call");
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(r.body.find("<title>"), std::string::npos);
  // An empty result here means the reply carries no Cache-Control header at all, unlike the 404
  // for a missing hashed file, which carries "no-store".
  EXPECT_EQ(header(r, "Cache-Control"), "");
}

}  // namespace
}  // namespace corvex
