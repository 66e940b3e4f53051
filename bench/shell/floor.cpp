// The floor of the start-up benchmark: the least a WebKitGTK program does to show the page.
// It serves the placeholder page through a custom scheme (as the shell does, minus compression)
// and records the page's first-paint message in the same report format as the shell.
#include <fcntl.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Filled from the page file before GTK starts. serve hands WebKit a pointer into it with no
// destroy function, so it must stay unchanged for the whole process.
std::string g_page;
// Stays -1 when CORVEX_SHELL_TEST_REPORT is unset or cannot be opened; on_message then writes
// nothing.
int g_report = -1;

// Answers every request on the floor scheme with the same page, whatever its path.
void serve(WebKitURISchemeRequest* request, gpointer) {
  GInputStream* stream = g_memory_input_stream_new_from_data(g_page.data(), static_cast<gssize>(g_page.size()), nullptr);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(g_page.size()), "text/html");
  g_object_unref(stream);
}

// Stamps steady_clock nanoseconds, the same clock the runner reads, and appends one line shaped
// like the shell's report with event first-paint. It fires for any command the page posts.
void on_message(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count();
  const std::string line = "{\"monotonicNs\":" + std::to_string(ns) + ",\"report\":{\"event\":\"first-paint\"}}\n";
  if (g_report >= 0) (void)!write(g_report, line.data(), line.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench-shell-floor <page.html>\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  g_page = ss.str();
  if (const char* report = std::getenv("CORVEX_SHELL_TEST_REPORT")) {
    g_report = open(report, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  }
  gtk_init(&argc, &argv);

  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, "floor", serve, nullptr, nullptr);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // At document start in the top frame, defines window.__CORVEX__.invoke. It posts the command to
  // the corvex handler and resolves to null, so the page's first invoke ends the measurement.
  WebKitUserScript* script = webkit_user_script_new(
      "window.__CORVEX__ = { invoke: (cmd) => { window.webkit.messageHandlers.corvex.postMessage(cmd); "
      "return Promise.resolve(null); } };",
      WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  // The signal is connected before the handler is registered, so no message can arrive without a
  // receiver.
  g_signal_connect(content, "script-message-received::corvex", G_CALLBACK(on_message), nullptr);
  webkit_user_content_manager_register_script_message_handler(content, "corvex");

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  // The floor scheme routes this load to serve.
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "floor://app/index.html");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
