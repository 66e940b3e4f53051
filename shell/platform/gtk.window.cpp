// The main window on GTK 3. GDK measures in logical ("application") pixels; the fitter works in
// physical pixels, so every size and position crosses the monitor's scale factor here.
#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <cmath>

#include "gtk.internal.hpp"
#include "platform.hpp"

namespace corvex::platform {

using window_fit::MonitorInfo;
using window_fit::PhysicalPosition;
using window_fit::PhysicalSize;

// An Impl without a window has nothing to release. Otherwise the handlers are disconnected first
// so that destroying the widget cannot call into this Impl, and the reference taken in create is
// dropped last.
Window::Impl::~Impl() {
  if (!window) return;
  g_signal_handlers_disconnect_by_data(window, this);
  gtk_widget_destroy(GTK_WIDGET(window));
  g_object_unref(window);
}

namespace {

// At least 1, so to_logical never divides by zero.
int window_scale(GtkWindow* w) { return std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(w))); }

MonitorInfo monitor_info(GdkMonitor* monitor) {
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  // The work area comes in logical pixels and is multiplied by the monitor's scale, so a 1920-wide
  // area at scale 2 becomes 3840 physical pixels.
  const int s = std::max(1, gdk_monitor_get_scale_factor(monitor));
  MonitorInfo info;
  info.work_area.position = {area.x * s, area.y * s};
  info.work_area.size = {static_cast<std::uint32_t>(std::max(0, area.width) * s),
                         static_cast<std::uint32_t>(std::max(0, area.height) * s)};
  info.scale = s;
  return info;
}

int to_logical(std::int64_t physical, int scale) {
  // Rounds down, negatives included: 1001 at scale 2 gives 500, and -3 at scale 2 gives -2 rather
  // than -1.
  return static_cast<int>(std::floor(static_cast<double>(physical) / scale));
}

}  // namespace

Result<std::unique_ptr<Window>> Window::create(const WindowConfig& config) {
  auto impl = std::make_unique<Impl>();
  impl->label = config.label;
  impl->window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  if (!impl->window) return Err{std::string("cannot create the window")};
  // Our own reference keeps the object valid after the user closes (destroys) the window.
  g_object_ref(impl->window);
  gtk_window_set_title(impl->window, config.title.c_str());
  gtk_window_set_default_size(impl->window, config.width, config.height);
  gtk_window_set_resizable(impl->window, TRUE);
  gtk_window_set_decorated(impl->window, TRUE);
  gtk_window_set_focus_on_map(impl->window, TRUE);
  gtk_window_set_accept_focus(impl->window, TRUE);
  GdkGeometry hints{};
  hints.min_width = config.min_width;
  hints.min_height = config.min_height;
  // Only the minimum size is hinted. The config values go to GTK unconverted, so they count as
  // logical pixels.
  gtk_window_set_geometry_hints(impl->window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  // Realised but not mapped: the window has a monitor and a size before it is ever shown.
  gtk_widget_realize(GTK_WIDGET(impl->window));

  Impl* raw = impl.get();
  g_signal_connect(
      raw->window, "configure-event", G_CALLBACK(+[](GtkWidget*, GdkEventConfigure* e, gpointer data) -> gboolean {
        auto* self = static_cast<Impl*>(data);
        // Configure events also arrive on resizes. Handlers run only when the position differs
        // from the last one seen, and the first event always counts as a move.
        const bool moved = !self->last_position || self->last_position->first != e->x ||
                           self->last_position->second != e->y;
        self->last_position = std::make_pair(e->x, e->y);
        if (moved) {
          for (auto& h : self->moved_handlers) h();
        }
        return FALSE;
      }),
      raw);
  g_signal_connect(
      raw->window, "notify::scale-factor", G_CALLBACK(+[](GObject*, GParamSpec*, gpointer data) {
        for (auto& h : static_cast<Impl*>(data)->scale_handlers) h();
      }),
      raw);
  g_signal_connect(
      raw->window, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
        auto* self = static_cast<Impl*>(data);
        for (auto& h : self->closed_handlers) h();
        // Close handlers run once, because clearing them stops a second delete-event from
        // repeating them. Returning FALSE lets GTK go on to destroy the window.
        self->closed_handlers.clear();
        return FALSE;
      }),
      raw);
  return std::unique_ptr<Window>(new Window(std::move(impl)));
}

Window::Window(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Window::~Window() = default;

const std::string& Window::label() const { return impl_->label; }

bool Window::is_maximized() { return gtk_window_is_maximized(impl_->window); }

bool Window::is_fullscreen() {
  GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(impl_->window));
  // A window not yet realised has no GDK window and is reported as not fullscreen.
  return gw && (gdk_window_get_state(gw) & GDK_WINDOW_STATE_FULLSCREEN);
}

Result<std::optional<MonitorInfo>> Window::current_monitor() {
  GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(impl_->window));
  // An unrealised window has no monitor. The empty optional is a valid result, not an error.
  if (!gw) return std::optional<MonitorInfo>();
  GdkMonitor* m = gdk_display_get_monitor_at_window(gdk_window_get_display(gw), gw);
  if (!m) return std::optional<MonitorInfo>();
  return std::optional<MonitorInfo>(monitor_info(m));
}

Result<std::optional<MonitorInfo>> Window::primary_monitor() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return std::optional<MonitorInfo>();
  GdkMonitor* m = gdk_display_get_primary_monitor(display);
  if (!m) return std::optional<MonitorInfo>();
  return std::optional<MonitorInfo>(monitor_info(m));
}

Result<PhysicalSize> Window::inner_size() {
  int w = 0, h = 0;
  gtk_window_get_size(impl_->window, &w, &h);
  const int s = window_scale(impl_->window);
  // GTK reports logical pixels. Each side is clamped at 0 and multiplied by the scale, so 800x600
  // at scale 2 gives 1600x1200.
  return PhysicalSize{static_cast<std::uint32_t>(std::max(0, w) * s), static_cast<std::uint32_t>(std::max(0, h) * s)};
}

Result<PhysicalSize> Window::outer_size() {
  auto inner = inner_size();
  GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(impl_->window));
  // Before the window manager has framed the window there is no frame to measure; the frame then
  // counts as nothing, which at worst leaves the title bar's height of slack unaccounted.
  if (!gw || !gtk_widget_get_mapped(GTK_WIDGET(impl_->window))) return inner;
  GdkRectangle frame{};
  // The frame extents include the window manager's decorations, in logical pixels like the inner
  // size.
  gdk_window_get_frame_extents(gw, &frame);
  const int s = window_scale(impl_->window);
  PhysicalSize outer{static_cast<std::uint32_t>(std::max(0, frame.width) * s),
                     static_cast<std::uint32_t>(std::max(0, frame.height) * s)};
  // Each side of the result is at least the matching side of the inner size.
  outer.width = std::max(outer.width, inner.value().width);
  outer.height = std::max(outer.height, inner.value().height);
  return outer;
}

Result<void> Window::set_min_inner_size(PhysicalSize size) {
  const int s = window_scale(impl_->window);
  GdkGeometry hints{};
  // Physical sizes are floored to logical pixels and kept at 1 or more, so 799x599 at scale 2
  // becomes a minimum of 399x299.
  hints.min_width = std::max(1, to_logical(size.width, s));
  hints.min_height = std::max(1, to_logical(size.height, s));
  gtk_window_set_geometry_hints(impl_->window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  return {};
}

Result<void> Window::set_inner_size(PhysicalSize size) {
  const int s = window_scale(impl_->window);
  // The same conversion as the minimum size, so an odd physical width at scale 2 loses one
  // physical pixel.
  gtk_window_resize(impl_->window, std::max(1, to_logical(size.width, s)), std::max(1, to_logical(size.height, s)));
  return {};
}

Result<void> Window::set_outer_position(PhysicalPosition position) {
  const int s = window_scale(impl_->window);
  // Positions are floored the same way, so odd physical coordinates at scale 2 land one physical
  // pixel up or to the left.
  gtk_window_move(impl_->window, to_logical(position.x, s), to_logical(position.y, s));
  return {};
}

Result<void> Window::show() {
  // Shows the window together with every child, including a web view added after create.
  gtk_widget_show_all(GTK_WIDGET(impl_->window));
  return {};
}

void Window::on_moved(std::function<void()> handler) { impl_->moved_handlers.push_back(std::move(handler)); }

void Window::on_scale_changed(std::function<void()> handler) { impl_->scale_handlers.push_back(std::move(handler)); }

Result<void> Window::unminimize() {
  gtk_window_deiconify(impl_->window);
  return {};
}

Result<void> Window::focus() {
  // Window managers refuse to raise a window on a request without a recent timestamp (focus
  // stealing prevention); on X11 the server's current time is the honest one to give.
  guint32 timestamp = GDK_CURRENT_TIME;
#ifdef GDK_WINDOWING_X11
  GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(impl_->window));
  // Off X11, or before realisation, GDK_CURRENT_TIME is passed instead.
  if (gw && GDK_IS_X11_WINDOW(gw)) timestamp = gdk_x11_get_server_time(gw);
#endif
  gtk_window_present_with_time(impl_->window, timestamp);
  return {};
}

void Window::on_closed(std::function<void()> handler) { impl_->closed_handlers.push_back(std::move(handler)); }

}  // namespace corvex::platform
