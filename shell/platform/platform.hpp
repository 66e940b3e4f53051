// The desktop platform layer: the only part of the shell that knows the window system and the web
// engine. This Linux build implements it with GTK 3 and WebKitGTK 4.1 (gtk.*.cpp) and plain POSIX
// (posix.*.cpp); a Cocoa/WKWebView backend implements the same declarations.
//
// Threading: everything here runs on the main (event-loop) thread except post_to_main, which any
// thread may call.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corvex/session/result.hpp"
#include "corvex/window_fit/fitter.hpp"

namespace corvex::platform {

// --- process and event loop ---------------------------------------------------------------------

// Connects to the window system. An error names what is missing (for example the display).
Result<void> init(const std::string& program_name);
// Runs until quit_main_loop or until the last window is closed.
void run_main_loop();
void quit_main_loop();
// Ends the main loop in order on SIGINT, SIGTERM and SIGHUP, so that the engine can flush web
// storage and the instance socket is removed.
void quit_on_termination_signals();
// Queues `task` to run on the main thread; safe from any thread.
void post_to_main(std::function<void()> task);

// Calls `on_readable` on the main thread whenever `fd` is readable (or hung up); the watch ends
// when `on_readable` returns false or the FdWatch is destroyed. Does not own `fd`.
class FdWatch {
 public:
  FdWatch(int fd, std::function<bool()> on_readable);
  ~FdWatch();
  FdWatch(const FdWatch&) = delete;
  FdWatch& operator=(const FdWatch&) = delete;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The program's command-line arguments without the program path, and its working directory.
std::vector<std::string> command_line_arguments();
std::string current_directory();

// Opens a URL in the system's default handler (browser, mail program, dialer).
Result<void> open_in_default_handler(const std::string& url);

// The user's download directory (created when missing), where files the page hands over are saved.
std::string download_directory();
// Shows the download directory in the file manager; no other directory can be opened this way.
Result<void> open_download_directory();

// --- main window ------------------------------------------------------------------------------

struct WindowConfig {
  std::string label;
  std::string title;
  int width = 0;  // logical pixels
  int height = 0;
  int min_width = 0;
  int min_height = 0;
};

// A top-level window holding one web view. Created hidden; implements what the window fitter
// needs in physical pixels of the window's monitor.
class Window final : public window_fit::FitWindow {
 public:
  static Result<std::unique_ptr<Window>> create(const WindowConfig& config);
  ~Window() override;

  const std::string& label() const;

  bool is_maximized() override;
  bool is_fullscreen() override;
  Result<std::optional<window_fit::MonitorInfo>> current_monitor() override;
  Result<std::optional<window_fit::MonitorInfo>> primary_monitor() override;
  Result<window_fit::PhysicalSize> inner_size() override;
  Result<window_fit::PhysicalSize> outer_size() override;
  Result<void> set_min_inner_size(window_fit::PhysicalSize size) override;
  Result<void> set_inner_size(window_fit::PhysicalSize size) override;
  Result<void> set_outer_position(window_fit::PhysicalPosition position) override;
  Result<void> show() override;
  void on_moved(std::function<void()> handler) override;
  void on_scale_changed(std::function<void()> handler) override;

  Result<void> unminimize();
  Result<void> focus();
  // Called once when the user closes the window; the loop ends after it.
  void on_closed(std::function<void()> handler);

  struct Impl;
  Impl& impl() { return *impl_; }

 private:
  explicit Window(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// --- web view ------------------------------------------------------------------------------------

struct SchemeResponse {
  int status = 200;
  std::string mime;
  std::string body;
};

// What became of a file the page handed to the user: saved at `path`, or not, and why.
struct DownloadOutcome {
  bool ok = false;
  std::string path;
  std::string error;
};

struct WebViewConfig {
  // The custom scheme that serves the embedded page (for example "corvex"); registered as secure
  // and CORS-enabled so that the page is a secure context and may call HTTP servers with CORS.
  std::string scheme;
  // Answers every request of `scheme` with the request's path.
  std::function<SchemeResponse(const std::string& path)> serve;
  // Injected at document start into the top frame only.
  std::string bootstrap_script;
  // Name of the script message handler the bootstrap script posts to.
  std::string message_handler;
  // A message posted to the handler, with the URI of the page that was showing when it arrived.
  std::function<void(const std::string& message, const std::string& page_uri)> on_message;
  // A request of the page to open a new window (window.open, a link the engine opens elsewhere).
  std::function<void(const std::string& url)> on_new_window;
  // Asked before the view loads a top-level address, also one a server redirects to; answering
  // true takes the address over and the view stays where it is.
  std::function<bool(const std::string& url)> take_over_navigation;
  // Once per download, when it has been saved or has failed (also when it was refused).
  std::function<void(const DownloadOutcome&)> on_download_finished;
  // Injected at document end into every top-level page when not empty (shell tests only).
  std::string test_script;
  bool developer_tools = false;
};

class WebView {
 public:
  // Creates the web view inside `window` (which must outlive it).
  static Result<std::unique_ptr<WebView>> create(Window& window, const WebViewConfig& config);
  ~WebView();

  void load(const std::string& uri);
  // Runs a script in the top frame's page world; the result is ignored.
  void evaluate(const std::string& script);
  std::string uri() const;

  struct Impl;

 private:
  explicit WebView(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// --- single instance ---------------------------------------------------------------------------

struct SecondLaunch {
  std::vector<std::string> args;  // without the program path
  std::string cwd;
};

// The running (first) instance: holds the instance lock for the life of the process and listens
// for later starts. Hand-over is through a Unix socket in `dir`; the lock tells a live first
// instance from a stale socket left by a crashed one.
class PrimaryInstance {
 public:
  ~PrimaryInstance();
  PrimaryInstance(const PrimaryInstance&) = delete;
  PrimaryInstance& operator=(const PrimaryInstance&) = delete;
  // Starts delivering later starts to `handler` on the main thread (needs the event loop).
  void listen(std::function<void(const SecondLaunch&)> handler);

  struct Impl;
  explicit PrimaryInstance(std::unique_ptr<Impl> impl);

 private:
  std::unique_ptr<Impl> impl_;
};

// Either this process becomes the primary instance (a PrimaryInstance is returned), or the launch
// was handed to the running one and acknowledged (nothing is returned: exit 0). An error when
// neither worked.
Result<std::unique_ptr<PrimaryInstance>> claim_single_instance(const std::filesystem::path& dir,
                                                               const std::string& name,
                                                               const SecondLaunch& launch);

}  // namespace corvex::platform
