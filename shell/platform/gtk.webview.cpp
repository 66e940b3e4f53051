// The web view on WebKitGTK 4.1: the asset scheme, the bootstrap script, the script message
// channel of the command bridge, new-window requests and the files the page hands to the user.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>

#include "gtk.internal.hpp"
#include "platform.hpp"

namespace corvex::platform {

namespace {
// Key under which a web view carries its Impl, so that a download can find the view it came from.
constexpr const char* kImplKey = "corvex-webview-impl";
}  // namespace

// Owns one reference each to the content manager and the web view. The view's and the content
// manager's signal handlers receive a pointer to this Impl as their data.
struct WebView::Impl {
  WebViewConfig config;
  WebKitUserContentManager* content = nullptr;
  WebKitWebView* view = nullptr;

  // Handlers connected with this Impl are disconnected before the references are dropped. Clearing
  // kImplKey means a download that finishes later finds no Impl and reports nothing.
  ~Impl() {
    if (content) {
      g_signal_handlers_disconnect_by_data(content, this);
      g_object_unref(content);
    }
    if (view) {
      g_signal_handlers_disconnect_by_data(view, this);
      g_object_set_data(G_OBJECT(view), kImplKey, nullptr);
      g_object_unref(view);
    }
  }
};

namespace {

// The scheme is registered once per web context, bound to the first (the only) web view.
void scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* impl = static_cast<WebView::Impl*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  // A request without a path is served as the root "/".
  SchemeResponse r = impl->config.serve(path ? path : "/");
  // The body moves into the stream's bytes instead of being copied.
  auto* body = new std::string(std::move(r.body));
  // The size is read before the string is handed over. The bytes then own the string and delete it
  // when their last reference goes.
  const auto size = static_cast<gint64>(body->size());
  GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                             [](gpointer p) { delete static_cast<std::string*>(p); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(r.status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, r.mime.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Cache-Control", "no-cache");
  // The page reads the type from the headers; the response's own content type is not exposed.
  soup_message_headers_append(headers, "Content-Type", r.mime.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
  // The local references are released once the request is finished.
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void message_received(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* impl = static_cast<WebView::Impl*>(data);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  std::string text;
  // String messages pass as their text. Any other value is turned into JSON behind a leading
  // control byte.
  if (jsc_value_is_string(value)) {
    gchar* s = jsc_value_to_string(value);
    text = s ? s : "";
    g_free(s);
  } else {
    // Not a string: hand the bridge something it will refuse with a clear message.
    gchar* s = jsc_value_to_json(value, 0);
    text = s ? std::string("\x01") + s : std::string("\x01");
    g_free(s);
  }
  // The page's current address is passed with each message, and it is empty when the view has
  // none.
  const char* uri = webkit_web_view_get_uri(impl->view);
  impl->config.on_message(text, uri ? uri : "");
}

// Files the page hands to the user (exports, generated CSV) go to the user's download directory
// under the name the page gave, never replacing an existing file.
std::string file_name_of(const char* suggested) {
  // A missing or empty suggestion becomes "download". Slashes become underscores, so "a/b.csv"
  // becomes "a_b.csv".
  std::string name = suggested && *suggested ? suggested : "download";
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  // These two names would refer to directories, so they also fall back to "download".
  if (name == "." || name == "..") name = "download";
  return name;
}

std::string download_path(const std::string& dir, const std::string& name) {
  // With no dot, or a dot only at position 0 as in ".profile", the whole name is the stem and the
  // extension is empty.
  const std::size_t dot = name.rfind('.');
  const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  const std::string ext = dot == std::string::npos || dot == 0 ? "" : name.substr(dot);
  std::string path = dir + "/" + name;
  // Numbers count up from 1 until a name is free. If "report.csv" and "report (1).csv" exist, the
  // result is "report (2).csv".
  for (int n = 1; g_file_test(path.c_str(), G_FILE_TEST_EXISTS); ++n) {
    path = dir + "/" + stem + " (" + std::to_string(n) + ")" + ext;
  }
  return path;
}

// What one download has come to; reported once, when the engine says it has finished (which it
// also says after a failure).
struct DownloadState {
  // Where the file goes or was meant to go. It is set on refusal too, so the outcome can name it.
  std::string path;
  // Empty while nothing has gone wrong. The first reason recorded is kept.
  std::string error;
};

DownloadState& state_of(WebKitDownload* download) {
  // Relies on download_started having attached the state under this key before any other signal of
  // the download fires.
  return *static_cast<DownloadState*>(g_object_get_data(G_OBJECT(download), "corvex-download"));
}

gboolean decide_destination(WebKitDownload* download, gchar* suggested, gpointer) {
  DownloadState& state = state_of(download);
  const std::string dir = download_directory();
  const std::string name = file_name_of(suggested);
  // Without a usable folder the download is cancelled. Returning TRUE stops other handlers from
  // choosing a destination, and the failure is then reported through the failed and finished
  // signals.
  if (!g_file_test(dir.c_str(), G_FILE_TEST_IS_DIR)) {
    state.path = dir + "/" + name;
    state.error = "the download folder " + dir + " is not a folder that can be written to";
    webkit_download_cancel(download);
    return TRUE;
  }
  state.path = download_path(dir, name);
  // WebKit takes the destination as a file URI. A path that cannot be expressed as one is refused
  // in the same way as a missing folder.
  gchar* uri = g_filename_to_uri(state.path.c_str(), nullptr, nullptr);
  if (!uri) {
    state.error = "cannot name the file " + state.path;
    webkit_download_cancel(download);
    return TRUE;
  }
  webkit_download_set_destination(download, uri);
  g_free(uri);
  return TRUE;
}

void destination_created(WebKitDownload* download, gchar* destination, gpointer) {
  // The path is replaced with the one WebKit reports creating, but only when that URI converts
  // back to a file name.
  gchar* path = g_filename_from_uri(destination, nullptr, nullptr);
  if (path) state_of(download).path = path;
  g_free(path);
}

void download_failed(WebKitDownload* download, GError* error, gpointer) {
  DownloadState& state = state_of(download);
  // A refusal of ours cancels the download; its own reason is the one to tell.
  if (state.error.empty()) state.error = error && error->message ? error->message : "the download failed";
}

void download_finished(WebKitDownload* download, gpointer) {
  const DownloadState& state = state_of(download);
  WebKitWebView* view = webkit_download_get_web_view(download);
  // If the view is gone or no longer carries its Impl, the outcome is not reported.
  auto* impl = view ? static_cast<WebView::Impl*>(g_object_get_data(G_OBJECT(view), kImplKey)) : nullptr;
  if (!impl || !impl->config.on_download_finished) return;
  DownloadOutcome outcome;
  // Success is judged only by the absence of a recorded error.
  outcome.ok = state.error.empty();
  outcome.path = state.path;
  outcome.error = state.error;
  impl->config.on_download_finished(outcome);
}

void download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  // The state lives on the download object and is freed with it. The four handlers below find it
  // through state_of.
  g_object_set_data_full(G_OBJECT(download), "corvex-download", new DownloadState,
                         [](gpointer p) { delete static_cast<DownloadState*>(p); });
  g_signal_connect(download, "decide-destination", G_CALLBACK(decide_destination), nullptr);
  g_signal_connect(download, "created-destination", G_CALLBACK(destination_created), nullptr);
  g_signal_connect(download, "failed", G_CALLBACK(download_failed), nullptr);
  g_signal_connect(download, "finished", G_CALLBACK(download_finished), nullptr);
}

// The requested URI goes to on_new_window, if set. Returning null refuses the window, so nothing
// opens in the shell itself.
GtkWidget* create_requested(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  auto* impl = static_cast<WebView::Impl*>(data);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  if (uri && impl->config.on_new_window) impl->config.on_new_window(uri);
  return nullptr;  // never a second web-view window
}

// Top-level navigations only: frames and new-window requests have their own paths.
gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
  auto* impl = static_cast<WebView::Impl*>(data);
  // Returning FALSE leaves the decision to WebKit. A navigation is ignored only when
  // take_over_navigation claims its URI.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION || !impl->config.take_over_navigation) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  if (!uri || !impl->config.take_over_navigation(uri)) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

}  // namespace

Result<std::unique_ptr<WebView>> WebView::create(Window& window, const WebViewConfig& config) {
  auto impl = std::make_unique<Impl>();
  impl->config = config;
  Impl* raw = impl.get();

  WebKitWebContext* context = webkit_web_context_get_default();
  // The static flag makes the scheme registration, its security flags and the download handler
  // happen once per process, on the default context.
  static bool scheme_registered = false;
  if (!scheme_registered) {
    webkit_web_context_register_uri_scheme(context, config.scheme.c_str(), scheme_request, raw, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, config.scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, config.scheme.c_str());
    g_signal_connect(context, "download-started", G_CALLBACK(download_started), nullptr);
    scheme_registered = true;
  }

  impl->content = webkit_user_content_manager_new();
  // The bootstrap script runs in the top frame before any page script. The optional test script
  // runs after the document has been parsed.
  WebKitUserScript* script =
      webkit_user_script_new(config.bootstrap_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(impl->content, script);
  webkit_user_script_unref(script);
  if (!config.test_script.empty()) {
    WebKitUserScript* probe =
        webkit_user_script_new(config.test_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr);
    webkit_user_content_manager_add_script(impl->content, probe);
    webkit_user_script_unref(probe);
  }
  // Messages arrive on the detailed signal named after the handler, so the connection and the
  // registration must use the same name.
  const std::string signal = "script-message-received::" + config.message_handler;
  g_signal_connect(impl->content, signal.c_str(), G_CALLBACK(message_received), raw);
  // On failure the error is returned, and the Impl's destructor releases the content manager as
  // the Impl goes out of scope.
  if (!webkit_user_content_manager_register_script_message_handler(impl->content, config.message_handler.c_str())) {
    return Err{"cannot register the script message handler " + config.message_handler};
  }

  impl->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                            impl->content, nullptr));
  if (!impl->view) return Err{std::string("cannot create the web view")};
  // Sinking gives the Impl its own reference to the view. The destructor later drops it,
  // independently of the reference the window's container takes below.
  g_object_ref_sink(impl->view);
  // Lets download_finished find this Impl from the view a download came from.
  g_object_set_data(G_OBJECT(impl->view), kImplKey, raw);
  WebKitSettings* settings = webkit_web_view_get_settings(impl->view);
  // Developer extras and console output to stdout are switched together by one flag.
  webkit_settings_set_enable_developer_extras(settings, config.developer_tools);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, config.developer_tools);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
  // Copy buttons of the page (order numbers, share links) use the clipboard without a prompt.
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  g_signal_connect(impl->view, "create", G_CALLBACK(create_requested), raw);
  g_signal_connect(impl->view, "decide-policy", G_CALLBACK(decide_policy), raw);

  // A GtkWindow holds a single child, so the window must not already have one.
  gtk_container_add(GTK_CONTAINER(window.impl().window), GTK_WIDGET(impl->view));
  gtk_widget_show(GTK_WIDGET(impl->view));
  return std::unique_ptr<WebView>(new WebView(std::move(impl)));
}

WebView::WebView(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
WebView::~WebView() = default;

void WebView::load(const std::string& uri) { webkit_web_view_load_uri(impl_->view, uri.c_str()); }

void WebView::evaluate(const std::string& script) {
  // Runs the script with no result callback, so nothing is reported back. The explicit length
  // means no terminator is needed.
  webkit_web_view_evaluate_javascript(impl_->view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
}

std::string WebView::uri() const {
  const char* uri = webkit_web_view_get_uri(impl_->view);
  return uri ? uri : "";
}

std::string download_directory() {
  const char* special = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  // Falls back to ~/Downloads when the desktop names no download directory, and creates the folder
  // with owner-only permissions if it is missing. A failure to create it is not reported here, but
  // shows up when callers test the folder.
  std::string dir = special ? special : std::string(g_get_home_dir()) + "/Downloads";
  g_mkdir_with_parents(dir.c_str(), 0700);
  return dir;
}

Result<void> open_download_directory() {
  const std::string dir = download_directory();
  // The folder must exist as a directory before it is named as a URI.
  if (!g_file_test(dir.c_str(), G_FILE_TEST_IS_DIR)) return Err{"the download folder " + dir + " is not a folder"};
  gchar* uri = g_filename_to_uri(dir.c_str(), nullptr, nullptr);
  if (!uri) return Err{"cannot name the download folder " + dir};
  const std::string text = uri;
  g_free(uri);
  // The folder is opened through its file URI by the desktop's default handler.
  return open_in_default_handler(text);
}

}  // namespace corvex::platform
