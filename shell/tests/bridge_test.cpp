/*
 * Tests the page-to-shell bridge: parsing of posted messages, the answers handle_command gives for
 * each command, and the scripts that carry replies and events back into the page. Commands run
 * against FakeServices, which records calls instead of touching the desktop, and against two
 * pending queues that the tests fill directly. Each fixture test points the session runtime
 * directory at its own temporary directory through an environment variable, so session commands
 * read and write files there and leave nothing behind.
 */
#include <cstdlib>
#include <filesystem>
#include <optional>

#include <gtest/gtest.h>

#include "corvex/supply/bridge.hpp"

namespace corvex::supply {
namespace {

// Stands in for the shell's services: each override counts or records what it was asked, while
// folder_refusal and reports let a test choose a refusal or turn test reports on.
class FakeServices : public Services {
 public:
  // What the launch reported as its links; deep_link_get_current hands these to the page.
  std::vector<std::string> links{"corvex-supply://business/x"};
  int forwards = 0;
  std::vector<std::string> opened;
  bool reports = false;
  std::vector<nlohmann::json> reported;
  std::vector<std::string> launch_links() override { return links; }
  void bring_forward() override { ++forwards; }
  Result<void> open_external(const std::string& url) override {
    opened.push_back(url);
    return {};
  }
  int folder_opened = 0;
  std::optional<std::string> folder_refusal;
  Result<void> open_download_folder() override {
    ++folder_opened;
    if (folder_refusal) return Err{*folder_refusal};
    return {};
  }
  bool test_reports_enabled() override { return reports; }
  void test_report(const nlohmann::json& r) override { reported.push_back(r); }
};

class BridgeTest : public testing::Test {
 protected:
  void SetUp() override {
    // The directory name joins the process id and the test name, so concurrent runs and the tests
    // of one run never share files; it is wiped before and after each test.
    dir_ = std::filesystem::temp_directory_path() /
           ("corvex-bridge-test-" + std::to_string(::getpid()) + "-" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    ::setenv("CORVEX_SESSION_RUNTIME_DIR", dir_.c_str(), 1);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Sends one command with id 1; args defaults to JSON null, which commands without arguments
  // accept.
  CommandReply call(const std::string& cmd, nlohmann::json args = nullptr) {
    return handle_command(BridgeCall{1, cmd, std::move(args)}, services, sso, handoffs);
  }

  std::filesystem::path dir_;
  FakeServices services;
  deeplink::PendingSsoResults sso;
  deeplink::PendingHandoffTickets handoffs;
};

// Each malformed message is refused with a fixed text, and an id is given back only when the token
// matched and the id is an integer, so the page can settle exactly that call; a wrong or missing
// token hides even a valid id.
TEST(BridgeMessage, RefusesMalformedMessagesClearly) {
  struct Case {
    std::string text;
    std::optional<std::int64_t> id;
    std::string message;
  };
  const Case cases[] = {
      {"not json", std::nullopt, "invalid bridge message: not JSON text"},
      {"[1,2]", std::nullopt, "invalid bridge message: not an object"},
      {R"({"id":1,"cmd":"app_version"})", std::nullopt, "invalid bridge message: not from the application page"},
      {R"({"id":1,"cmd":"app_version","token":"wrong"})", std::nullopt,
       "invalid bridge message: not from the application page"},
      {R"({"cmd":"app_version","token":"t"})", std::nullopt, "invalid bridge message: missing integer id"},
      {R"({"id":"1","cmd":"app_version","token":"t"})", std::nullopt, "invalid bridge message: missing integer id"},
      {R"({"id":7,"token":"t"})", 7, "invalid bridge message: missing command name"},
      {R"({"id":7,"cmd":42,"token":"t"})", 7, "invalid bridge message: missing command name"},
  };
  for (const auto& c : cases) {
    // "t" is the token every message must carry.
    auto r = parse_bridge_message(c.text, "t");
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().id, c.id) << c.text;
    EXPECT_EQ(r.error().message, c.message) << c.text;
  }
  auto ok = parse_bridge_message(R"({"id":3,"cmd":"read_session_credential","args":{"a":1},"token":"t"})", "t");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok.value().id, 3);
  EXPECT_EQ(ok.value().cmd, "read_session_credential");
  EXPECT_EQ(ok.value().args, (nlohmann::json{{"a", 1}}));
}

// Each take command returns everything queued so far in push order and leaves the queue empty, so
// the second take gives an empty array. An empty object counts as no arguments, while a number is
// refused.
TEST_F(BridgeTest, QueueCommandsDrainInOrder) {
  sso.push("a=1");
  sso.push("b=2");
  handoffs.push("t1");
  auto r = call("take_pending_sso_results");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.value, (nlohmann::ordered_json{"a=1", "b=2"}));
  EXPECT_EQ(call("take_pending_sso_results").value, nlohmann::ordered_json::array());
  EXPECT_EQ(call("take_pending_launcher_handoffs", nlohmann::json::object()).value, (nlohmann::ordered_json{"t1"}));
  auto bad = call("take_pending_launcher_handoffs", 5);
  EXPECT_FALSE(bad.ok);
  EXPECT_NE(bad.error.find("invalid arguments"), std::string::npos);
}

TEST_F(BridgeTest, PlatformServices) {
  EXPECT_EQ(call("deep_link_get_current").value, (nlohmann::ordered_json{"corvex-supply://business/x"}));
  EXPECT_EQ(call("app_version").value, "0.1.4");
  EXPECT_TRUE(call("window_bring_forward").ok);
  EXPECT_EQ(services.forwards, 1);
  // These four schemes are passed to the services.
  for (const char* url : {"https://example.com/a", "http://127.0.0.1:4200/", "mailto:a@example.com", "tel:+861234"}) {
    EXPECT_TRUE(call("open_external", {{"url", url}}).ok) << url;
  }
  EXPECT_EQ(services.opened.size(), 4u);
  // Refused addresses, among them a file path, script code, the page's own scheme and an https
  // address with no host, never reach the services, so opened stays at four.
  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "corvex://app/index.html", "https://", "ftp://x/"}) {
    auto r = call("open_external", {{"url", url}});
    EXPECT_FALSE(r.ok) << url;
    EXPECT_NE(r.error.find("only http, https, mailto and tel"), std::string::npos) << url;
  }
  // An argument under another name than url is refused as well.
  EXPECT_FALSE(call("open_external", {{"href", "https://example.com"}}).ok);
  EXPECT_EQ(services.opened.size(), 4u);
}

TEST_F(BridgeTest, TheDownloadFolderOpensWithoutArgumentsAndSaysWhyWhenItCannot) {
  EXPECT_TRUE(call("open_download_folder").ok);
  EXPECT_TRUE(call("open_download_folder", nlohmann::json::object()).ok);
  EXPECT_EQ(services.folder_opened, 2);
  // No path can be handed in: the command opens the download folder or nothing.
  auto with_path = call("open_download_folder", "/etc");
  EXPECT_FALSE(with_path.ok);
  EXPECT_NE(with_path.error.find("invalid arguments"), std::string::npos);
  EXPECT_EQ(services.folder_opened, 2);
  // A refusal from the services reaches the page word for word.
  services.folder_refusal = "the download folder /x is not a folder";
  auto refused = call("open_download_folder");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.error, "the download folder /x is not a folder");
}

// download_event splits the file name and folder from the path; a file at the root has folder "/".
// A failure keeps its reason, and one with no reason gets a default text.
TEST(DownloadEvent, NamesTheFileAndItsFolderOrTheReason) {
  EXPECT_EQ(download_event(true, "/home/a/Downloads/material-list (1).xlsx", ""),
            (nlohmann::json{{"ok", true},
                            {"path", "/home/a/Downloads/material-list (1).xlsx"},
                            {"fileName", "material-list (1).xlsx"},
                            {"folder", "/home/a/Downloads"},
                            {"error", ""}}));
  EXPECT_EQ(download_event(true, "/x.csv", "")["folder"], "/");
  const auto failed = download_event(false, "/home/a/Downloads/x.xlsx", "Error opening file: No space left on device");
  EXPECT_EQ(failed["ok"], false);
  EXPECT_EQ(failed["fileName"], "x.xlsx");
  EXPECT_EQ(failed["error"], "Error opening file: No space left on device");
  // Refused before a name was chosen: no file, and still a reason.
  const auto refused = download_event(false, "", "");
  EXPECT_EQ(refused["fileName"], "");
  EXPECT_EQ(refused["error"], "the download failed");
}

// shell_test_report answers as an unknown command unless the services enable test reports; once
// enabled, its arguments are passed through unchanged.
TEST_F(BridgeTest, UnknownCommandsAndTheTestReportOutsideTests) {
  auto r = call("no_such_command");
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("unknown command"), std::string::npos);
  auto report = call("shell_test_report", {{"x", 1}});
  EXPECT_FALSE(report.ok);
  EXPECT_NE(report.error.find("unknown command"), std::string::npos);
  services.reports = true;
  EXPECT_TRUE(call("shell_test_report", {{"x", 1}}).ok);
  EXPECT_EQ(services.reported, std::vector<nlohmann::json>{(nlohmann::json{{"x", 1}})});
}

// Writes, reads and clears a credential through the session library in the test's runtime
// directory. Before any write the read gives null. A negative expiresAt is stored as is, userKey
// is derived (":org-1" for orgId org-1 here), and a fractional expiresAt is refused without
// changing the stored credential. Clearing leaves a record marked loggedOut with updatedBy
// "logout" instead of removing it.
TEST_F(BridgeTest, SessionCommandsRoundTripThroughTheSessionLibrary) {
  EXPECT_EQ(call("read_session_credential").value, nullptr);
  const nlohmann::json args = {{"accessToken", "a1"}, {"refreshToken", "r1"}, {"expiresAt", -5},
                               {"orgId", "org-1"},      {"scopes", {"s"}},      {"updatedBy", "test"}};
  auto w = call("write_session_credential", args);
  ASSERT_TRUE(w.ok) << w.error;
  EXPECT_EQ(w.value, nullptr);
  auto r = call("read_session_credential");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.value["accessToken"], "a1");
  EXPECT_EQ(r.value["userKey"], ":org-1");
  EXPECT_EQ(r.value["expiresAt"], -5);
  // The view reaches the page with its keys in the published order.
  std::vector<std::string> keys;
  for (const auto& [k, v] : r.value.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"loggedOut", "accessToken", "refreshToken", "idToken", "expiresAt", "orgId",
                                            "userKey", "scopes", "updatedBy", "updatedAt"}));
  // settle_script keeps that key order, so the page's value starts with loggedOut.
  EXPECT_EQ(settle_script(7, r).find(R"(window.__CORVEX__&&window.__CORVEX__.__settle(7,true,{"loggedOut":false,"accessToken":"a1")"), 0u);
  auto frac = args;
  frac["expiresAt"] = 1.5;
  auto refused = call("write_session_credential", frac);
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(call("read_session_credential").value["accessToken"], "a1");  // nothing changed
  ASSERT_TRUE(call("clear_session_credential").ok);
  auto after = call("read_session_credential");
  EXPECT_EQ(after.value["loggedOut"], true);
  EXPECT_EQ(after.value["updatedBy"], "logout");
}

TEST(BridgeScripts, PayloadsCannotBreakOutOfTheScript) {
  const std::string hostile = "\");alert(1);//\u2028</script>";
  const std::string s = emit_script("sso-result", hostile);
  // The quote stays escaped inside the literal and U+2028 never reaches the script parser raw.
  EXPECT_EQ(s, R"(window.__CORVEX__&&window.__CORVEX__.__emit("sso-result","\");alert(1);//\u2028</script>");)");
  // A failed reply settles with false and the error as a JSON string; a successful one with true
  // and the value as JSON.
  EXPECT_EQ(settle_script(4, CommandReply{false, nullptr, "session lock busy"}),
            "window.__CORVEX__&&window.__CORVEX__.__settle(4,false,\"session lock busy\");");
  EXPECT_EQ(settle_script(5, CommandReply{true, nlohmann::json{"a"}, ""}),
            "window.__CORVEX__&&window.__CORVEX__.__settle(5,true,[\"a\"]);");
  // The token is embedded as a JSON string literal, so a quote in it stays escaped.
  const std::string boot = bootstrap_script("abc\"def");
  EXPECT_NE(boot.find("const token = \"abc\\\"def\";"), std::string::npos);
}

TEST(FrontEnd, DevelopmentSwitchAndOrigins) {
  EXPECT_EQ(front_end_url(nullptr, nullptr).value(), "corvex://app/index.html");
  EXPECT_EQ(front_end_url("0", nullptr).value(), "corvex://app/index.html");
  EXPECT_EQ(front_end_url("1", nullptr).value(), "http://localhost:5108/");
  EXPECT_EQ(front_end_url(nullptr, "http://127.0.0.1:9000/t/").value(), "http://127.0.0.1:9000/t/");
  for (const char* bad : {"https://127.0.0.1/", "http://example.com/", "file:///tmp/x.html", "nonsense"}) {
    EXPECT_FALSE(front_end_url(nullptr, bad)) << bad;
  }
  EXPECT_EQ(origin_of("corvex://app/index.html"), "corvex://app");
  EXPECT_EQ(origin_of("http://127.0.0.1:9000/t/?x"), "http://127.0.0.1:9000");
  // uri_has_origin needs the origin followed by a path: a longer host that starts the same, the
  // origin inside another address, and two empty strings do not match.
  EXPECT_TRUE(uri_has_origin("corvex://app/x/y", "corvex://app"));
  EXPECT_FALSE(uri_has_origin("corvex://apple/x", "corvex://app"));
  EXPECT_FALSE(uri_has_origin("https://evil.example/corvex://app", "corvex://app"));
  EXPECT_FALSE(uri_has_origin("", ""));
}

}  // namespace
}  // namespace corvex::supply
