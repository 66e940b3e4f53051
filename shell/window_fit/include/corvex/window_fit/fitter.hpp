// Keeps a window fitted to the monitor it is on: once before it is first shown, then again whenever
// it lands on another monitor or the monitor's scale factor changes.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "corvex/session/result.hpp"
#include "corvex/window_fit/geometry.hpp"

namespace corvex::window_fit {

struct MonitorInfo {
  WorkArea work_area;
  double scale = 1.0;
};

// Identifies the monitor a window is on, as that monitor is configured right now. The scale is
// compared bit for bit so that NaN keys still compare equal to themselves.
struct MonitorKey {
  WorkArea work_area;
  double scale = 1.0;
  bool operator==(const MonitorKey& other) const;
};

// What the fitter needs from a window; the platform layer adapts its window to this.
class FitWindow {
 public:
  virtual ~FitWindow() = default;
  virtual bool is_maximized() = 0;
  virtual bool is_fullscreen() = 0;
  // Nothing when the window system knows no such monitor; an error when asking failed.
  virtual Result<std::optional<MonitorInfo>> current_monitor() = 0;
  virtual Result<std::optional<MonitorInfo>> primary_monitor() = 0;
  virtual Result<PhysicalSize> inner_size() = 0;
  virtual Result<PhysicalSize> outer_size() = 0;
  virtual Result<void> set_min_inner_size(PhysicalSize size) = 0;
  virtual Result<void> set_inner_size(PhysicalSize size) = 0;
  virtual Result<void> set_outer_position(PhysicalPosition position) = 0;
  virtual Result<void> show() = 0;
  // The handlers live as long as the window.
  virtual void on_moved(std::function<void()> handler) = 0;
  virtual void on_scale_changed(std::function<void()> handler) = 0;
};

// Fits the window to its current monitor (or the primary one). Maximized and full-screen windows
// and windows without any monitor are left alone.
Result<void> fit_window(FitWindow& window);

// The current monitor's key, else the primary monitor's; an error counts as not available.
std::optional<MonitorKey> monitor_key(FitWindow& window);

// Fits once, remembers the monitor, follows moves and scale changes, then shows the window.
// `window` must outlive the subscriptions, which the window itself owns.
Result<void> install(FitWindow& window);

}  // namespace corvex::window_fit
