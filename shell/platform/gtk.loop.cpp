// Process, event loop and system services on GTK 3 / GLib.
#include <glib-unix.h>
#include <csignal>
#include <gtk/gtk.h>

#include "platform.hpp"

namespace corvex::platform {

Result<void> init(const std::string& program_name) {
  g_set_prgname(program_name.c_str());
  if (!gtk_init_check(nullptr, nullptr)) {
    return Err{std::string("cannot open a display (is DISPLAY or WAYLAND_DISPLAY set?)")};
  }
  return {};
}

void run_main_loop() { gtk_main(); }

void quit_main_loop() {
  if (gtk_main_level() > 0) gtk_main_quit();
}

void quit_on_termination_signals() {
  for (int signum : {SIGINT, SIGTERM, SIGHUP}) {
    g_unix_signal_add(
        signum,
        [](gpointer) -> gboolean {
          quit_main_loop();
          return G_SOURCE_CONTINUE;
        },
        nullptr);
  }
}

void post_to_main(std::function<void()> task) {
  // Always queued, never run in place: g_main_context_invoke would run the task on the calling
  // thread whenever no loop owns the context (before and after the main loop).
  auto* boxed = new std::function<void()>(std::move(task));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

struct FdWatch::Impl {
  std::function<bool()> on_readable;
  GSource* source = nullptr;
};

FdWatch::FdWatch(int fd, std::function<bool()> on_readable) : impl_(std::make_unique<Impl>()) {
  impl_->on_readable = std::move(on_readable);
  impl_->source = g_unix_fd_source_new(fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR));
  GUnixFDSourceFunc callback = [](gint, GIOCondition, gpointer data) -> gboolean {
    return static_cast<Impl*>(data)->on_readable() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
  };
  // GLib's documented way to attach a typed callback: through the generic function pointer type.
  g_source_set_callback(impl_->source, reinterpret_cast<GSourceFunc>(reinterpret_cast<void (*)()>(callback)),
                        impl_.get(), nullptr);
  g_source_attach(impl_->source, nullptr);
}

FdWatch::~FdWatch() {
  g_source_destroy(impl_->source);
  g_source_unref(impl_->source);
}

Result<void> open_in_default_handler(const std::string& url) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
    std::string message = error ? error->message : "unknown error";
    g_clear_error(&error);
    return Err{"cannot open " + url + ": " + message};
  }
  return {};
}

}  // namespace corvex::platform
