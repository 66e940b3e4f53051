// Start-up and wiring of the shell: single instance, deep links, the page's bridge and events,
// window fitting and the session watcher.
#include "corvex/supply/run.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <iostream>
#include <random>

#include "corvex/assets/table.hpp"
#include "corvex/deeplink/links.hpp"
#include "corvex/deeplink/pending.hpp"
#include "corvex/session/types.hpp"
#include "corvex/session/watch.hpp"
#include "corvex/supply/bridge.hpp"
#include "corvex/supply/identity.hpp"
#include "corvex/window_fit/fitter.hpp"
#include "platform.hpp"

namespace corvex::supply {
namespace {

[[noreturn]] void fatal(const std::string& error) {
  std::cerr << kProductName << ": " << error << std::endl;
  std::exit(1);
}

std::string random_token() {
  std::random_device rd;
  static const char* kHex = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 32; ++i) out.push_back(kHex[rd() & 15]);
  return out;
}

// Appends one JSON line per report of the page. Exists only when CORVEX_SHELL_TEST_REPORT names
// a file (shell tests and the start-up benchmark); the page cannot choose the file.
class TestReporter {
 public:
  explicit TestReporter(const char* path) {
    if (path && *path) fd_ = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  }
  ~TestReporter() {
    if (fd_ >= 0) ::close(fd_);
  }
  TestReporter(const TestReporter&) = delete;
  TestReporter& operator=(const TestReporter&) = delete;
  bool enabled() const { return fd_ >= 0; }
  void write(const nlohmann::json& report) {
    if (fd_ < 0) return;
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    const nlohmann::json line = {
        {"monotonicNs", std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()}, {"report", report}};
    const std::string text = line.dump() + "\n";
    (void)!::write(fd_, text.data(), text.size());
  }

 private:
  int fd_ = -1;
};

platform::SchemeResponse serve_asset(const std::string& path) {
  const assets::Asset* asset = assets::resolve(assets::table(), deeplink::percent_decode(path));
  if (!asset) return {404, "text/plain; charset=utf-8", "not found"};
  auto bytes = assets::decompress(*asset);
  if (!bytes) return {500, "text/plain; charset=utf-8", bytes.error()};
  return {200, std::string(asset->mime), std::move(bytes).value()};
}

// The application object: owns the shell state for the life of the process.
class App final : public deeplink::DeliveryTarget, public Services {
 public:
  App() : reporter_(std::getenv("CORVEX_SHELL_TEST_REPORT")) {}

  // Steps 2 to 6 of start-up: everything that needs no window system.
  void prepare() {
    const std::vector<std::string> args = platform::command_line_arguments();
    auto claim = platform::claim_single_instance(session::runtime_dir(), kExecutableName,
                                                 platform::SecondLaunch{args, platform::current_directory()});
    if (!claim) fatal(claim.error());
    if (!claim.value()) std::exit(0);  // handed over to the running instance
    instance_ = std::move(claim.value());

    // At a first start only the links of our own scheme count; other arguments are not examined.
    for (const auto& arg : args) {
      if (deeplink::is_own_scheme_link(arg)) launch_links_.push_back(arg);
    }
    token_ = random_token();
    auto url = front_end_url(std::getenv("CORVEX_SUPPLY_DEV"), std::getenv("CORVEX_SUPPLY_DEV_URL"));
    if (!url) fatal(url.error());
    start_url_ = url.value();
    origin_ = start_url_ == kStartUrl ? std::string(kAppOrigin) : origin_of(start_url_);
  }

  // Step 7: the window system, the window and its web view, set-up, the event loop.
  void build_and_run() {
    if (auto r = platform::init(kExecutableName); !r) fatal(r.error());
    auto window = platform::Window::create(platform::WindowConfig{kMainWindowLabel, kMainWindowTitle, kMainWindowWidth,
                                                                  kMainWindowHeight, kMainWindowMinWidth,
                                                                  kMainWindowMinHeight});
    if (!window) fatal(window.error());
    window_ = std::move(window).value();
    window_->on_closed([] { platform::quit_main_loop(); });
    platform::quit_on_termination_signals();

    platform::WebViewConfig config;
    config.scheme = kAssetScheme;
    config.serve = serve_asset;
    config.bootstrap_script = bootstrap_script(token_);
    config.message_handler = kMessageHandler;
    config.on_message = [this](const std::string& text, const std::string& page_uri) { on_message(text, page_uri); };
    config.on_new_window = [this](const std::string& url) { on_new_window(url); };
    config.take_over_navigation = [this](const std::string& url) {
      if (!deeplink::is_own_scheme_link(url)) return false;
      // Handled once the engine's decision has returned: it may load the page again.
      platform::post_to_main([this, url] { on_link_from_view(url); });
      return true;
    };
    config.on_download_finished = [this](const platform::DownloadOutcome& outcome) {
      emit(kDownloadFinishedEvent, download_event(outcome.ok, outcome.path, outcome.error));
    };
    config.test_script = test_script();
    config.developer_tools = start_url_ != kStartUrl;
    auto webview = platform::WebView::create(*window_, config);
    if (!webview) fatal(webview.error());
    webview_ = std::move(webview).value();
    // Loading starts before the window is shown so that the web process spins up meanwhile.
    webview_->load(start_url_);

    set_up();
    instance_->listen([this](const platform::SecondLaunch& launch) { on_second_launch(launch); });
    platform::run_main_loop();
  }

  // DeliveryTarget
  // Events are for the application's page only: while the view shows another site (a sign-on
  // provider), user keys and tickets are not handed to it; the page reads the state on its return.
  void emit(const std::string& event, const nlohmann::json& payload) override {
    if (webview_ && uri_has_origin(webview_->uri(), origin_)) webview_->evaluate(emit_script(event, payload));
  }
  void bring_forward() override {
    if (!window_) return;
    (void)window_->show();
    (void)window_->unminimize();
    (void)window_->focus();
  }

  // Services
  std::vector<std::string> launch_links() override { return launch_links_; }
  Result<void> open_external(const std::string& url) override { return platform::open_in_default_handler(url); }
  Result<void> open_download_folder() override { return platform::open_download_directory(); }
  bool test_reports_enabled() override { return reporter_.enabled(); }
  void test_report(const nlohmann::json& report) override { reporter_.write(report); }

 private:
  void set_up() {
    if (auto fitted = window_fit::install(*window_); !fitted) fatal(fitted.error());
    session::watch::spawn_session_watcher(
        [this](const std::string& event, const nlohmann::json& payload) {
          platform::post_to_main([this, event, payload] { emit(event, payload); });
        },
        session::watch::kDefaultPeriod);
    // Launch links: the page is not listening yet and drains the queues when it starts.
    for (const auto& link : launch_links_) {
      deeplink::dispatch_incoming(*this, sso_, handoffs_, link, false);
    }
  }

  void on_second_launch(const platform::SecondLaunch& launch) { on_incoming(launch.args); }

  // A link of our scheme the view was about to load: a link of the page, or the redirect that ends
  // a single sign-on in the view. It counts as if the system had handed it over. When the view has
  // left the page for the sign-on provider, the page is loaded again and drains the queued result.
  void on_link_from_view(const std::string& url) {
    const bool page_showing = uri_has_origin(webview_->uri(), origin_);
    on_incoming({url});
    if (!page_showing) webview_->load(start_url_);
  }

  void on_incoming(const std::vector<std::string>& args) {
    std::vector<std::string> links;
    for (const auto& arg : args) {
      deeplink::dispatch_incoming(*this, sso_, handoffs_, arg, true);
      if (deeplink::is_own_scheme_link(arg)) links.push_back(arg);
    }
    // Links of our scheme also reach the page's own deep-link listener (business links).
    if (!links.empty()) emit(kDeepLinkNewUrlEvent, links);
    bring_forward();
  }

  void on_message(const std::string& text, const std::string& page_uri) {
    if (!uri_has_origin(page_uri, origin_)) {
      std::cerr << kProductName << ": bridge call from " << origin_of(page_uri) << " refused" << std::endl;
      return;
    }
    auto call = parse_bridge_message(text, token_);
    if (!call) {
      const BridgeRefusal& refusal = call.error();
      if (refusal.id) {
        webview_->evaluate(settle_script(*refusal.id, CommandReply{false, nullptr, refusal.message}));
      } else {
        webview_->evaluate(refusal_script(refusal.message));
      }
      return;
    }
    CommandReply reply;
    try {
      reply = handle_command(call.value(), *this, sso_, handoffs_);
    } catch (const std::exception& e) {
      // A command must answer; an exception escaping into the engine's callback would end the process.
      reply = CommandReply{false, nullptr, call.value().cmd + " failed: " + e.what()};
    }
    webview_->evaluate(settle_script(call.value().id, reply));
  }

  void on_new_window(const std::string& url) {
    const auto parts = deeplink::parse_url(url);
    if (!parts || (parts->scheme != "http" && parts->scheme != "https")) return;
    if (auto r = platform::open_in_default_handler(url); !r) std::cerr << kProductName << ": " << r.error() << std::endl;
  }

  // CORVEX_SHELL_TEST_SCRIPT: a probe the shell tests inject into every top-level page. Only read
  // while test reports are on, so an ordinary start never runs outside script.
  std::string test_script() const {
    const char* path = std::getenv("CORVEX_SHELL_TEST_SCRIPT");
    if (!reporter_.enabled() || !path || !*path) return {};
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) fatal(std::string("cannot read CORVEX_SHELL_TEST_SCRIPT ") + path);
    if (text.empty()) fatal(std::string("CORVEX_SHELL_TEST_SCRIPT is empty or unreadable: ") + path);
    return text;
  }

  TestReporter reporter_;
  std::unique_ptr<platform::PrimaryInstance> instance_;
  std::vector<std::string> launch_links_;
  deeplink::PendingSsoResults sso_;
  deeplink::PendingHandoffTickets handoffs_;
  std::string token_;
  std::string start_url_;
  std::string origin_;
  std::unique_ptr<platform::Window> window_;
  std::unique_ptr<platform::WebView> webview_;
};

}  // namespace

void run() {
  try {
    App app;
    app.prepare();
    app.build_and_run();
  } catch (const std::exception& e) {
    fatal(e.what());
  }
  // The loop ended (window closed or a termination signal) and the application was taken down.
  std::exit(0);
}

}  // namespace corvex::supply
