// Sign-in hardening against the real executable: password guessing, where single sign-on may
// return to, the sign-on form's state, company names that must not show, notifications between
// colleagues and the token key file.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <thread>

#include "common/text.hpp"
#include "process.hpp"
#include "test_support.hpp"

namespace corvex::testing {
namespace {

using nlohmann::json;

// The company name mixes Latin and non-ASCII text, so it travels percent-encoded through
// url_encode in query strings and as UTF-8 inside JSON bodies.
constexpr const char* kCompany = "Guard 贸易";
constexpr const char* kAdminPassword = "guard-admin-password-1";
constexpr const char* kUserPassword = "guard-user-password-1";

// Environment for a start that creates the administrator; later starts on the same database pass
// none and rely on the account already stored.
std::vector<std::string> admin_env() {
  return {std::string("CORVEX_ADMIN_COMPANY=") + kCompany, "CORVEX_ADMIN_USER=admin",
          std::string("CORVEX_ADMIN_PASSWORD=") + kAdminPassword};
}

// The result of one exchange; status stays 0 and body stays empty when connecting or parsing
// fails, so the caller's assertions fail instead of reading garbage.
struct Answer {
  int status = 0;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
  // Parses without throwing: a body that is not JSON yields a discarded value rather than an
  // exception.
  json json_body() const { return json::parse(body, nullptr, false); }
};

// One HTTP/1.1 request from a chosen loopback address (127.0.0.0/8 all reach the server), so that
// tests can play several callers. Connection: close keeps reading the answer trivial.
Answer request_from(const std::string& source, int port, const std::string& method, const std::string& target,
                    const std::string& body = "", const std::string& content_type = "application/json",
                    const std::vector<std::pair<std::string, std::string>>& headers = {}) {
  Answer a;
  // Binding to `from` with a zero port lets the kernel pick the source port while fixing the
  // source address, which is the address the server counts failed attempts against.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in from{};
  from.sin_family = AF_INET;
  ::inet_pton(AF_INET, source.c_str(), &from.sin_addr);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(uint16_t(port));
  ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
  // The bind has to happen before connect; once connected, the source address can no longer be
  // chosen.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
      ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    ::close(fd);
    ADD_FAILURE() << "cannot connect from " << source;
    return a;
  }
  // A caller-supplied Host replaces the default one, so a spoofed request carries exactly one Host
  // line.
  bool own_host = std::any_of(headers.begin(), headers.end(), [](const auto& h) { return h.first == "Host"; });
  // Content-Length is sent even when it is 0 so the server never waits for a body; Connection:
  // close makes the server end the stream, which is what stops the read loop below.
  std::string req = method + " " + target + " HTTP/1.1\r\n" +
                    (own_host ? "" : "Host: 127.0.0.1:" + std::to_string(port) + "\r\n") +
                    "Connection: close\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
  // Requests without a body send no Content-Type, which is why callers pass an empty content type
  // for GET and OPTIONS.
  if (!body.empty()) req += "Content-Type: " + content_type + "\r\n";
  for (const auto& [k, v] : headers) req += k + ": " + v + "\r\n";
  req += "\r\n" + body;
  // Loops over partial writes; a failed write just stops sending, and the missing answer is
  // reported below.
  for (size_t sent = 0; sent < req.size();) {
    ssize_t n = ::write(fd, req.data() + sent, req.size() - sent);
    if (n <= 0) break;
    sent += size_t(n);
  }
  std::string raw;
  char buf[16384];
  // Reads until end of stream, which the close requested above guarantees.
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) raw.append(buf, size_t(n));
  ::close(fd);
  auto head_end = raw.find("\r\n\r\n");
  // Twelve bytes is the shortest "HTTP/1.1 NNN" prefix, so the substr at offset 9 below always has
  // three characters to read.
  if (raw.size() < 12 || head_end == std::string::npos) {
    ADD_FAILURE() << "no HTTP answer: " << raw;
    return a;
  }
  // Picks the code out of the status line, e.g. "HTTP/1.1 429 Too Many Requests" gives 429.
  a.status = std::stoi(raw.substr(9, 3));
  std::istringstream lines(raw.substr(0, head_end));
  std::string line;
  // Drops the status line so only header lines are parsed.
  std::getline(lines, line);
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string name = line.substr(0, colon);
    // Names are lower-cased so lookups such as "retry-after" match whatever case the server uses;
    // a repeated header keeps only its last value.
    for (auto& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
    a.headers[name] = line.substr(line.find_first_not_of(' ', colon + 1));
  }
  a.body = raw.substr(head_end + 4);
  // Undoes chunked framing, e.g. "1a\r\n" + 26 bytes + "\r\n0\r\n\r\n" becomes those 26 bytes.
  if (a.headers["transfer-encoding"] == "chunked") {
    std::string out;
    size_t pos = 0;
    while (pos < a.body.size()) {
      size_t eol = a.body.find("\r\n", pos);
      // The size line is hexadecimal, so "1a" reads as 26.
      size_t len = std::stoul(a.body.substr(pos, eol - pos), nullptr, 16);
      // The zero-size chunk ends the body; any trailers after it are dropped.
      if (len == 0) break;
      out += a.body.substr(eol + 2, len);
      // Skips the data and its closing CRLF to land on the next size line.
      pos = eol + 2 + len + 2;
    }
    a.body = out;
  }
  return a;
}

// Builds an x-www-form-urlencoded body; keys are used as given and only values are encoded.
std::string form_encode(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string out;
  for (const auto& [k, v] : fields) {
    if (!out.empty()) out += '&';
    out += k + '=' + url_encode(v);
  }
  return out;
}

// Pulls the hex state out of the form's hidden field; a page without one (an error page or JSON)
// gives "", and callers then post an empty state.
std::string state_of(const std::string& page) {
  std::smatch m;
  if (!std::regex_search(page, m, std::regex(R"(name="state" value="([0-9a-f]+)\")"))) return "";
  return m[1];
}

class SignIn : public ::testing::Test {
 protected:
  // One server for every test in the process. Each test sends from its own 127.0.N.* addresses, so
  // waits counted per address in one test cannot leak into another on this shared server.
  static void SetUpTestSuite() {
    dir_ = make_temp_dir("signin");
    port_ = free_port();
    server_ = new ServerProcess({"--listen", "127.0.0.1:" + std::to_string(port_), "--db", test_db(dir_)}, admin_env(),
                                dir_ + "/log");
    ASSERT_TRUE(server_->wait_ready(port_)) << read_text(dir_ + "/log");
    json admin = login_from("127.0.0.1", "admin", kAdminPassword);
    ASSERT_TRUE(admin.contains("access_token")) << admin.dump();
    // Kept on the heap so the administrator's tokens outlive this function; it is freed in
    // TearDownTestSuite.
    admin_ = new json(admin);
  }
  // A colleague named `name` (password kUserPassword, display name "同事 <name>"), made on first use:
  // every one costs a password hash, and ctest runs each test in a process of its own.
  static void colleague(const std::string& name) {
    static std::set<std::string> made;
    // A name already made returns at once, so tests may call this for the same colleague without
    // creating a duplicate user.
    if (!made.insert(name).second) return;
    // The product list matches the productId that headless() sends, so these users can sign in
    // through it.
    json u = {{"username", name}, {"password", kUserPassword}, {"displayName", "同事 " + name}, {"products", {"supply"}}};
    auto r = request_from("127.0.0.1", port_, "POST", "/api/v1/admin/users", u.dump(), "application/json", bearer(*admin_));
    ASSERT_EQ(r.status, 201) << r.body;
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
    delete admin_;
    std::filesystem::remove_all(dir_);
  }

  // Both fields must be strings in the token answer, or get<std::string> throws; org_id travels as
  // X-Enterprise-Id.
  static std::vector<std::pair<std::string, std::string>> bearer(const json& tokens) {
    return {{"Authorization", "Bearer " + tokens["access_token"].get<std::string>()},
            {"X-Enterprise-Id", tokens["org_id"].get<std::string>()}};
  }
  // A direct JSON sign-in; tests pass another company to compare answers for real and made-up
  // names.
  static Answer headless(const std::string& from, const std::string& user, const std::string& password,
                         const std::string& company = kCompany) {
    json body = {{"companyName", company}, {"username", user}, {"password", password}, {"productId", "supply"}};
    return request_from(from, port_, "POST", "/api/v1/auth/headless-login", body.dump());
  }
  // The status is only an EXPECT, so a failed sign-in still returns its body for the caller to
  // inspect.
  static json login_from(const std::string& from, const std::string& user, const std::string& password) {
    auto a = headless(from, user, password);
    EXPECT_EQ(a.status, 200) << a.body;
    return a.json_body();
  }
  // The stand-in provider's form, shown and then posted by the same caller.
  static Answer stand_in(const std::string& from, const std::string& user, const std::string& password) {
    // The form is fetched and posted from the same address, so both requests fall under that
    // address's count.
    auto page = request_from(from, port_, "GET", "/api/v1/auth/sso/feishu/authorize?slug=" +
                                                    url_encode(kCompany) + "&returnTo=corvex%3A%2F%2Fapp");
    EXPECT_EQ(page.status, 200) << page.body;
    return request_from(from, port_, "POST", "/api/v1/auth/sso/feishu/callback",
                        form_encode({{"state", state_of(page.body)}, {"username", user}, {"password", password}}),
                        "application/x-www-form-urlencoded");
  }
  // Returns -1 when the header is missing, so an EXPECT on the wait fails readably instead of
  // throwing from stoi.
  static int retry_after(const Answer& a) {
    auto it = a.headers.find("retry-after");
    return it == a.headers.end() ? -1 : std::stoi(it->second);
  }

  static std::string dir_;
  static int port_;
  static ServerProcess* server_;
  static json* admin_;
};
std::string SignIn::dir_;
int SignIn::port_ = 0;
ServerProcess* SignIn::server_ = nullptr;
json* SignIn::admin_ = nullptr;

TEST_F(SignIn, GuessingAPasswordMakesTheAccountWaitAndASuccessStartsOver) {
  colleague("waiter");
  // Ten failures, half of them on the stand-in form: both doors count for the same account.
  for (int i = 0; i < 10; ++i) {
    // Even rounds go through the JSON door with the name in capitals, odd rounds through the form;
    // the test expects all ten to land on one account, so the count ignores the name's case.
    auto a = i % 2 ? stand_in("127.0.1.1", "waiter", "wrong-" + std::to_string(i))
                   : headless("127.0.1.1", "WAITER", "wrong-" + std::to_string(i));
    // Even the tenth failure still answers 401: it sets the wait instead of being refused.
    EXPECT_EQ(a.status, 401) << i << ": " << a.body;
  }
  // The right password straight after, even from another address, waits: the password is not
  // even looked at, and the attempt itself doubles the wait.
  auto refused = headless("127.0.1.2", "waiter", kUserPassword);
  // The eleventh attempt is refused before the password is checked, with a wait of 2 seconds.
  ASSERT_EQ(refused.status, 429) << refused.body;
  EXPECT_EQ(retry_after(refused), 2);
  EXPECT_EQ(refused.json_body()["retryAfter"], 2);
  EXPECT_NE(refused.json_body()["message"].get<std::string>().find("2 秒后再试"), std::string::npos) << refused.body;
  EXPECT_FALSE(refused.json_body().contains("access_token"));

  // 2100 ms covers the 2-second wait plus a 100 ms margin.
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  EXPECT_EQ(headless("127.0.1.2", "waiter", kUserPassword).status, 200) << "after the wait the right password works";
  // The success wiped the account's count: the next mistake is an ordinary one.
  EXPECT_EQ(headless("127.0.1.2", "waiter", "wrong-again").status, 401);
  EXPECT_EQ(headless("127.0.1.2", "waiter", kUserPassword).status, 200);
}

TEST_F(SignIn, ThirtyFailuresLockTheAccountForFifteenMinutesAndTheLogSaysSoWithoutThePassword) {
  colleague("locked");
  colleague("colleague");
  // A distinctive guess, so the search of the log below cannot match unrelated text.
  const std::string kGuess = "guess-7f3a9c";
  std::vector<int> statuses;
  Answer last;
  for (int i = 0; i < 30; ++i) {
    last = headless("127.0.2.1", "locked", kGuess);
    statuses.push_back(last.status);
  }
  // Ten 401s, then twenty 429s: the refused attempts 11 to 30 still count, and the thirtieth
  // brings the lock.
  std::vector<int> expected(10, 401);
  expected.resize(30, 429);
  EXPECT_EQ(statuses, expected);
  std::string message = last.json_body()["message"];
  EXPECT_NE(message.find("锁定 15 分钟"), std::string::npos) << message;
  // Accepting 899 as well as 900 allows for a second passing between the lock and the answer.
  EXPECT_GE(retry_after(last), 899);
  EXPECT_LE(retry_after(last), 900);
  // The JSON body and the Retry-After header have to agree.
  EXPECT_EQ(last.json_body()["retryAfter"], retry_after(last));

  // Locked means locked: the right password from a clean address changes nothing.
  auto right = headless("127.0.2.2", "locked", kUserPassword);
  EXPECT_EQ(right.status, 429);
  EXPECT_NE(right.json_body()["message"].get<std::string>().find("锁定"), std::string::npos);
  // The form door honours the same lock.
  EXPECT_EQ(stand_in("127.0.2.2", "locked", kUserPassword).status, 429);
  // Other people of the company are not affected.
  EXPECT_EQ(headless("127.0.2.3", "colleague", kUserPassword).status, 200);

  // The suite's single server writes every test's output to this log.
  std::string log = read_text(dir_ + "/log");
  auto at = log.find("sign-in locked for 15 minutes after 30 failed attempts");
  ASSERT_NE(at, std::string::npos) << log;
  // Cuts out just the lock line so the checks below look only at its contents.
  std::string line = log.substr(at, log.find('\n', at) - at);
  EXPECT_NE(line.find("user \"locked\""), std::string::npos) << line;
  EXPECT_NE(line.find("127.0.2.1"), std::string::npos) << line;
  // Searching again past the first match proves the lock was logged once, not on every refused
  // attempt.
  EXPECT_EQ(log.find("sign-in locked", at + 1), std::string::npos) << "one line per lock";
  EXPECT_EQ(log.find(kGuess), std::string::npos) << "passwords never reach the log";
  EXPECT_EQ(log.find(kUserPassword), std::string::npos);
}

TEST_F(SignIn, OneAddressTryingManyNamesWaitsToo) {
  colleague("sprayed");
  // Unknown names count exactly like real ones, and all count against the address.
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(headless("127.0.3.1", "nobody-" + std::to_string(i), kUserPassword).status, 401) << i;
  // The eleventh attempt from this address is refused even for a real user with the right
  // password.
  auto refused = headless("127.0.3.1", "sprayed", kUserPassword);
  EXPECT_EQ(refused.status, 429) << refused.body;
  EXPECT_EQ(retry_after(refused), 2);
  // The sign-on form answers the same way, and each refused attempt doubles the wait.
  auto form = stand_in("127.0.3.1", "sprayed", kUserPassword);
  EXPECT_EQ(form.status, 429);
  // The refusal at the previous call doubled the wait from 2 to 4 seconds.
  EXPECT_EQ(retry_after(form), 4);
  EXPECT_NE(form.body.find("4 秒后再试"), std::string::npos) << form.body;
  // Without a Location header no redirect with a ticket was issued.
  EXPECT_EQ(form.headers.count("location"), 0u) << "no ticket while waiting";
  // The same person from elsewhere is fine: the wait belongs to the address.
  EXPECT_EQ(headless("127.0.3.2", "sprayed", kUserPassword).status, 200);
}

TEST_F(SignIn, SignOnReturnsOnlyToThePublicOriginWhateverTheHostHeaderSays) {
  std::string own = "http://127.0.0.1:" + std::to_string(port_);
  struct Case {
    std::string return_to;
    std::string host;
    int status;
  };
  // Allowed: the server's own origin with or without a path, a bare relative path and the app
  // scheme. Refused: other hosts, a userinfo trick that appends "@evil.example", protocol-relative
  // URLs and the development port without --dev.
  const std::vector<Case> cases = {
      {own + "/dashboard", "", 200},
      {own, "evil.example", 200},
      {"http://evil.example/x", "evil.example", 400},
      {"http://evil.example", "evil.example", 400},
      {own + "@evil.example/", "", 400},
      {"http://localhost:5108", "", 400},  // the development server only with --dev
      {"http://127.0.0.1:5108/", "", 400},
      {"//evil.example/", "", 400},
      {"/purchase-orders", "evil.example", 200},
      {"corvex://app", "", 200},
  };
  for (const auto& c : cases) {
    std::string target = "/api/v1/auth/sso/feishu/authorize?slug=" + url_encode(kCompany) +
                         "&returnTo=" + url_encode(c.return_to);
    // When a host is given, both Host and X-Forwarded-Host are spoofed, so neither header may
    // widen what counts as the server's own origin.
    Answer a = c.host.empty() ? request_from("127.0.4.1", port_, "GET", target)
                              : request_from("127.0.4.1", port_, "GET", target, "", "",
                                             {{"Host", c.host}, {"X-Forwarded-Host", c.host}});
    EXPECT_EQ(a.status, c.status) << c.return_to << " host " << c.host;
  }
  // Nor may the development server call us with credentials.
  auto preflight = request_from("127.0.4.1", port_, "OPTIONS", "/api/v1/users/me", "", "",
                                {{"Origin", "http://localhost:5108"}, {"Access-Control-Request-Method", "GET"}});
  // With no allow-origin header, a browser blocks the development page from reading the answer.
  EXPECT_EQ(preflight.headers.count("access-control-allow-origin"), 0u);
  auto shell = request_from("127.0.4.1", port_, "OPTIONS", "/api/v1/users/me", "", "",
                            {{"Origin", "corvex://app"}, {"Access-Control-Request-Method", "GET"}});
  // The app scheme's origin is echoed back, so the app shell may call with credentials.
  EXPECT_EQ(shell.headers["access-control-allow-origin"], "corvex://app");
}

TEST_F(SignIn, TheSignOnFormStartsOnlyWithTheStateItWasShownWith) {
  colleague("colleague");
  std::string own = "http://127.0.0.1:" + std::to_string(port_);
  const std::string from = "127.0.5.1";
  auto show = [&] {
    auto page = request_from(from, port_, "GET", "/api/v1/auth/sso/feishu/authorize?slug=" +
                                                    url_encode(kCompany) + "&returnTo=" +
                                                    url_encode(own + "/dashboard"));
    EXPECT_EQ(page.status, 200);
    return page;
  };
  auto post = [&](const std::vector<std::pair<std::string, std::string>>& fields,
                  std::vector<std::pair<std::string, std::string>> headers = {}) {
    return request_from(from, port_, "POST", "/api/v1/auth/sso/feishu/callback", form_encode(fields),
                        "application/x-www-form-urlencoded", headers);
  };
  // The state is 32 lowercase hex characters, checked before it is used below.
  std::string state = state_of(show().body);
  ASSERT_EQ(state.size(), 32u);
  // A second showing from the same address gets a different state.
  EXPECT_NE(state_of(show().body), state) << "every showing has its own state";

  // A cross-site form post carries everything but a state this server handed out.
  const std::vector<std::vector<std::pair<std::string, std::string>>> forged = {
      {{"slug", kCompany}, {"returnTo", own}, {"username", "colleague"}, {"password", kUserPassword}},
      {{"state", std::string(32, '0')}, {"username", "colleague"}, {"password", kUserPassword}},
      {{"state", state + "0"}, {"username", "colleague"}, {"password", kUserPassword}},
  };
  // The three forgeries: no state at all, a well-formed state the server never issued, and a real
  // state with one extra character.
  for (const auto& fields : forged) {
    auto a = post(fields);
    EXPECT_EQ(a.status, 400) << form_encode(fields);
    // A refusal carries no redirect, so no ticket can leak.
    EXPECT_EQ(a.headers.count("location"), 0u);
  }

  // A wrong password shows the form again with a new state; the old one is spent.
  auto wrong = post({{"state", state}, {"username", "colleague"}, {"password", "not-it"}});
  EXPECT_EQ(wrong.status, 401);
  // The form is shown again with a fresh state, read here from the 401 page.
  std::string again = state_of(wrong.body);
  ASSERT_EQ(again.size(), 32u);
  EXPECT_NE(again, state);
  // The spent state is refused even with the right password.
  EXPECT_EQ(post({{"state", state}, {"username", "colleague"}, {"password", kUserPassword}}).status, 400);

  // The return address is the one the page was shown for, whatever the form or Host say.
  auto ok = post({{"state", again}, {"username", "colleague"}, {"password", kUserPassword}, {"returnTo", "http://evil.example"}},
                 {{"Host", "evil.example"}});
  // The redirect is checked against the origin the page was shown for, so the form's returnTo and
  // the Host header have no effect.
  ASSERT_EQ(ok.status, 302) << ok.body;
  std::string location = ok.headers["location"];
  // rfind with position 0 only matches at the start, so this is a starts-with check.
  EXPECT_EQ(location.rfind(own + "/sso/result?ok=1&ticket=", 0), 0u) << location;
  // The path of the shown return address comes back encoded, relative to the server's own origin.
  EXPECT_NE(location.find("returnTo=%2Fdashboard"), std::string::npos) << location;
  // The ticket's state is single use: a replay gets 400.
  EXPECT_EQ(post({{"state", again}, {"username", "colleague"}, {"password", kUserPassword}}).status, 400) << "single use";
}

TEST_F(SignIn, KnownAndUnknownCompanyNamesAnswerAlike) {
  colleague("colleague");
  const std::string known = kCompany, unknown = "Nobody 贸易";
  // Replaces the company name and the state with "#", so two answers can only differ in those
  // places; the Content-Security-Policy header is compared as well.
  auto normalised = [](Answer a, const std::string& company) {
    std::string body = a.body;
    // The empty-string guard matters: when state_of finds nothing, find("") returns 0 every time
    // and the loop would never end.
    for (const std::string& s : {company, state_of(a.body)})
      for (auto at = body.find(s); !s.empty() && at != std::string::npos; at = body.find(s)) body.replace(at, s.size(), "#");
    return std::make_tuple(a.status, body, a.headers["content-security-policy"]);
  };
  auto page = [&](const std::string& company) {
    return request_from("127.0.6.1", port_, "GET",
                        "/api/v1/auth/sso/feishu/authorize?slug=" + url_encode(company) + "&returnTo=%2F");
  };
  // Both pages come from the same address, and a made-up company must still get a 200 form.
  auto a = page(known), b = page(unknown);
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(normalised(a, known), normalised(b, unknown));
  // Posting the form: a wrong password at a real company and any password at a made-up one.
  auto post = [&](const Answer& shown, const std::string& password) {
    // Posts come from their own address; the two failures stay well below the count that brings a
    // wait.
    return request_from("127.0.6.2", port_, "POST", "/api/v1/auth/sso/feishu/callback",
                        form_encode({{"state", state_of(shown.body)}, {"username", "colleague"}, {"password", password}}),
                        "application/x-www-form-urlencoded");
  };
  auto wrong = post(page(known), "not-the-password");
  auto nobody = post(page(unknown), kUserPassword);
  EXPECT_EQ(wrong.status, 401);
  // A wrong password at a real company and any password at a made-up one must look the same.
  EXPECT_EQ(normalised(wrong, known), normalised(nobody, unknown));
  auto enforce = [&](const std::string& company) {
    return request_from("127.0.6.1", port_, "GET", "/api/v1/auth/sso/enforce-status?company=" + url_encode(company)).body;
  };
  // The enforce-status body must not reveal whether the company exists.
  EXPECT_EQ(enforce(known), enforce(unknown));
  auto h1 = headless("127.0.6.3", "colleague", "not-the-password", known);
  auto h2 = headless("127.0.6.3", "colleague", kUserPassword, unknown);
  // Compared byte for byte; neither answer carries a state to mask out.
  EXPECT_EQ(std::make_pair(h1.status, h1.body), std::make_pair(h2.status, h2.body));
}

TEST_F(SignIn, NotificationsGoOnlyFromTheSystemOrToOneselfAndNameTheirSender) {
  colleague("colleague");
  json me = login_from("127.0.7.1", "colleague", kUserPassword);
  // A null body sends no body at all, which keeps GET requests empty.
  auto call = [&](const json& who, const std::string& method, const std::string& path, const json& body = nullptr) {
    return request_from("127.0.7.1", port_, method, "/api/v1" + path, body.is_null() ? "" : body.dump(),
                        "application/json", bearer(who));
  };
  std::string admin_id = call(*admin_, "GET", "/users/me").json_body()["id"];
  std::string my_id = call(me, "GET", "/users/me").json_body()["id"];
  auto unread = [&](const json& who) { return call(who, "GET", "/notifications/unread-count").json_body()["count"].get<int>(); };
  // The administrator's unread count before the attempt, to show afterwards that nothing arrived.
  int admin_before = unread(*admin_);

  // A message to another user that poses as a system notice.
  json phishing = {{"userId", admin_id}, {"title", "系统通知"}, {"body", "请回复您的密码"}, {"category", "system"}};
  auto refused = call(me, "POST", "/notifications", phishing);
  // Refused with a message the caller can show.
  EXPECT_EQ(refused.status, 403) << refused.body;
  EXPECT_FALSE(refused.json_body()["message"].get<std::string>().empty());
  EXPECT_EQ(unread(*admin_), admin_before) << "nothing reached the administrator";

  // Two ways to write to oneself: with no userId, and with one's own id.
  for (const json& to_self : {json{{"title", "提醒：盘点"}}, json{{"title", "提醒：对账"}, {"userId", my_id}}}) {
    auto made = call(me, "POST", "/notifications", to_self);
    ASSERT_EQ(made.status, 201) << made.body;
    // The sender is filled in by the server with the display name that colleague() gave this user.
    EXPECT_EQ(made.json_body()["sender"], json({{"id", my_id}, {"name", "同事 colleague"}}));
  }
  auto list = call(me, "GET", "/notifications?limit=5").json_body()["data"];
  // The server is fresh in this process, so the two notes just made are all this user has.
  ASSERT_EQ(list.size(), 2u) << list.dump();
  for (const auto& n : list) EXPECT_EQ(n["sender"]["id"], my_id) << n.dump();

  // What the server itself sends has no sender.
  auto job = call(me, "POST", "/supply/download-reports", {{"ftype", "material"}});
  // The report job then sends its own notification to the caller.
  ASSERT_EQ(job.status, 201) << job.body;
  json system_note;
  // Polls up to 200 times at 25 ms, about 5 seconds, until the job's note shows up.
  for (int i = 0; i < 200 && system_note.is_null(); ++i) {
    json page = call(me, "GET", "/notifications?limit=5").json_body();
    for (const auto& n : page["data"])
      if (n["type"] == "supply.download") system_note = n;
    if (system_note.is_null()) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  ASSERT_FALSE(system_note.is_null());
  // The sender key must be present and null, not missing.
  EXPECT_TRUE(system_note.contains("sender"));
  EXPECT_TRUE(system_note["sender"].is_null()) << system_note.dump();
}

// Another server on the same database with a configured public origin and the development flag.
TEST_F(SignIn, AConfiguredPublicOriginReplacesTheListenAddress) {
  // A second server runs beside the suite's one on the same database.
  int port = free_port();
  std::string own = "http://127.0.0.1:" + std::to_string(port);
  // The public origin is given in upper case with a trailing slash; the cases below expect the
  // lower-case form to match.
  ServerProcess other({"--listen", "127.0.0.1:" + std::to_string(port), "--db", test_db(dir_), "--public-origin",
                       "HTTPS://Supply.Example.com/", "--dev"},
                      {}, dir_ + "/log-origin");
  ASSERT_TRUE(other.wait_ready(port)) << read_text(dir_ + "/log-origin");
  // Only https on the configured host counts; a longer host that merely starts with it fails. With
  // --dev only port 5108 is added, and the listen address no longer counts.
  const std::vector<std::pair<std::string, int>> cases = {
      {"https://supply.example.com/products", 200}, {"https://supply.example.com", 200},
      {"http://supply.example.com", 400},           {"https://supply.example.com.evil.example/", 400},
      {"http://localhost:5108/", 200},              {"http://127.0.0.1:5108", 200},
      {"http://localhost:5109/", 400},              {own, 400},
  };
  for (const auto& [return_to, status] : cases) {
    // slug=x names no company, yet valid return addresses still get 200, in line with the test
    // that known and unknown names answer alike.
    auto a = request_from("127.0.8.1", port, "GET", "/api/v1/auth/sso/feishu/authorize?slug=x&returnTo=" +
                                                         url_encode(return_to));
    EXPECT_EQ(a.status, status) << return_to;
  }
  auto preflight = request_from("127.0.8.1", port, "OPTIONS", "/api/v1/users/me", "", "",
                                {{"Origin", "http://localhost:5108"}, {"Access-Control-Request-Method", "GET"}});
  // With --dev, the development origin is echoed in the preflight.
  EXPECT_EQ(preflight.headers["access-control-allow-origin"], "http://localhost:5108") << "--dev lets it call";
  // Each bad value has a path, a non-web scheme, no host or port 0, and must stop the start.
  for (const char* bad : {"https://supply.example.com/app", "ftp://supply.example.com", "https://", "https://a.example:0"}) {
    ServerProcess refused({"--listen", "127.0.0.1:" + std::to_string(free_port()), "--db", test_db(dir_),
                           "--public-origin", bad},
                          {}, dir_ + "/log-bad");
    // Exit code 2, with the log naming the offending flag.
    EXPECT_EQ(refused.wait_exit(), 2) << bad;
    EXPECT_NE(read_text(dir_ + "/log-bad").find("--public-origin"), std::string::npos);
  }
}

// ---- the token signing key ---------------------------------------------------------------------

std::optional<std::string> stored_setting(const std::string& db, const std::string& key) {
  // Reads straight from the database file, independently of any running server.
  sqlite3* h = nullptr;
  std::optional<std::string> out;
  // Opened read-only, so a server that has the file open is not disturbed.
  if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(h, "SELECT value FROM settings WHERE key = ?", -1, &st, nullptr);
    sqlite3_bind_text(st, 1, key.c_str(), -1, SQLITE_TRANSIENT);
    // The text is copied into the optional before the statement is finalized; with no row the
    // result stays empty.
    if (sqlite3_step(st) == SQLITE_ROW) out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
  }
  // Closed on both paths, since sqlite3_open_v2 can return a handle even when it fails.
  sqlite3_close(h);
  return out;
}

// Writes a row directly, replacing any value already stored under the key.
void store_setting(const std::string& db, const std::string& key, const std::string& value) {
  sqlite3* h = nullptr;
  // ASSERT in a void function returns early on failure, skipping the write.
  ASSERT_EQ(sqlite3_open(db.c_str(), &h), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(h, "INSERT OR REPLACE INTO settings(key, value) VALUES(?, ?)", -1, &st, nullptr);
  sqlite3_bind_text(st, 1, key.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(st, 2, value.c_str(), -1, SQLITE_TRANSIENT);
  EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
  sqlite3_finalize(st);
  sqlite3_close(h);
}

// Uses its own directory, port and server rather than the suite's, and restarts the server in four
// steps over the same database.
TEST(TokenKey, LivesInAPrivateFileBesideTheDatabaseMovesOutOfOldDatabasesAndItsChangeEndsEverySession) {
  std::string dir = make_temp_dir("tokenkey");
  // The key file is named after the database with ".key" added.
  std::string db = dir + "/suite.db", key_file = db + ".key";
  int port = free_port();
  std::vector<std::string> args = {"--listen", "127.0.0.1:" + std::to_string(port), "--db", db};
  // Signs in as the administrator created by the first start.
  auto sign_in = [&] {
    json body = {{"companyName", kCompany}, {"username", "admin"}, {"password", kAdminPassword}};
    auto a = request_from("127.0.0.1", port, "POST", "/api/v1/auth/headless-login", body.dump());
    EXPECT_EQ(a.status, 200) << a.body;
    return a.json_body();
  };
  // Sends only the access token, so the status shows whether the token alone is still accepted.
  auto me_status = [&](const json& t) {
    return request_from("127.0.0.1", port, "GET", "/api/v1/users/me", "", "",
                        {{"Authorization", "Bearer " + t["access_token"].get<std::string>()}})
        .status;
  };
  auto refresh_status = [&](const json& t) {
    return request_from("127.0.0.1", port, "POST", "/api/v1/auth/refresh", json{{"refreshToken", t["refresh_token"]}}.dump())
        .status;
  };
  // Returns the permission bits, e.g. 0600, or -1 when the file is missing.
  auto key_mode = [&] {
    struct stat st {};
    return ::stat(key_file.c_str(), &st) == 0 ? int(st.st_mode & 0777) : -1;
  };

  json first;
  std::string key;
  {
    SCOPED_TRACE("first start: a new key in a 0600 file, nothing of it in the database");
    // Each block's ServerProcess goes out of scope before the next start reuses the same port and
    // files; only this first start creates the administrator.
    ServerProcess p(args, admin_env(), dir + "/log1");
    ASSERT_TRUE(p.wait_ready(port)) << read_text(dir + "/log1");
    first = sign_in();
    EXPECT_EQ(key_mode(), 0600);
    // The key is read with trailing newlines removed, leaving 64 characters.
    key = read_text(key_file);
    while (!key.empty() && key.back() == '\n') key.pop_back();
    EXPECT_EQ(key.size(), 64u);
    // The settings table holds no key after the first start.
    EXPECT_FALSE(stored_setting(db, "token_signing_key"));
    // A clean shutdown must exit 0, and the database is searched only after it.
    p.signal(SIGTERM);
    EXPECT_EQ(p.wait_exit(), 0);
    // The raw bytes of the database and its write-ahead log must not contain the key anywhere.
    std::string bytes = read_text(db) + read_text(db + "-wal");
    EXPECT_EQ(bytes.find(key), std::string::npos) << "the database file never holds the key";
  }
  {
    SCOPED_TRACE("a database that still holds its key in clear: moved to the file, sessions carry on");
    // Rebuilds an older layout: no key file, and the key stored in settings.
    std::filesystem::remove(key_file);
    store_setting(db, "token_signing_key", key);
    ServerProcess p(args, {}, dir + "/log2");
    ASSERT_TRUE(p.wait_ready(port)) << read_text(dir + "/log2");
    // The old token still works, which proves the same key was taken from the database.
    EXPECT_EQ(me_status(first), 200);
    EXPECT_EQ(key_mode(), 0600);
    // The file is rewritten with a trailing newline, and the setting is removed from the database.
    EXPECT_EQ(read_text(key_file), key + "\n");
    EXPECT_FALSE(stored_setting(db, "token_signing_key"));
    p.signal(SIGTERM);
    EXPECT_EQ(p.wait_exit(), 0);
  }
  {
    SCOPED_TRACE("an exposed key file stops the start");
    ::chmod(key_file.c_str(), 0644);
    ServerProcess p(args, {}, dir + "/log3");
    // A key file readable by others makes the start fail with exit 1; the log names the command
    // that fixes it, and the mode is restored afterwards for the next step.
    EXPECT_EQ(p.wait_exit(), 1);
    EXPECT_NE(read_text(dir + "/log3").find("chmod 600"), std::string::npos) << read_text(dir + "/log3");
    ::chmod(key_file.c_str(), 0600);
  }
  {
    SCOPED_TRACE("another key (here from CORVEX_TOKEN_SECRET): every earlier session has ended");
    // 48 'r' characters differ from the stored key, so this start signs with another key.
    ServerProcess p(args, {"CORVEX_TOKEN_SECRET=" + std::string(48, 'r')}, dir + "/log4");
    ASSERT_TRUE(p.wait_ready(port)) << read_text(dir + "/log4");
    // The earlier access token is rejected under the new key.
    EXPECT_EQ(me_status(first), 401);
    EXPECT_EQ(refresh_status(first), 401) << "the refresh token went with its session";
    EXPECT_NE(read_text(dir + "/log4").find("signing key has changed"), std::string::npos);
    // A new sign-in under the variable's key works.
    json fresh = sign_in();
    EXPECT_EQ(me_status(fresh), 200);
    // While the variable is set, the key file keeps the old key unchanged.
    EXPECT_EQ(read_text(key_file), key + "\n") << "the file is left alone while the variable rules";
  }
  // Removes the database, the key file and the logs of every start.
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace corvex::testing
