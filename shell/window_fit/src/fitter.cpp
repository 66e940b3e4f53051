/*
 * Drives fitting through a FitWindow: fit_window reads the monitor, falling back to the primary
 * one, and applies fit_geometry's result. install fits once, then keeps a shared FitState holding
 * the last MonitorKey, which both event handlers update. Moves refit only when the key changes;
 * scale changes always refit.
 */
#include "corvex/window_fit/fitter.hpp"

#include <cstring>
#include <iostream>
#include <mutex>

namespace corvex::window_fit {

bool MonitorKey::operator==(const MonitorKey& other) const {
  // Comparing the bits also tells +0.0 from -0.0.
  return work_area == other.work_area && std::memcmp(&scale, &other.scale, sizeof scale) == 0;
}

namespace {

Result<std::optional<MonitorInfo>> monitor_of(FitWindow& window) {
  auto current = window.current_monitor();
  if (!current) return Err{current.error()};
  // The primary monitor is asked only when the current query succeeded with nothing.
  if (current.value()) return current;
  return window.primary_monitor();
}

struct FitState {
  std::mutex mutex;
  std::optional<MonitorKey> last_key;

  // Stores `next` and tells whether it names another monitor than the one stored before.
  bool replace(const std::optional<MonitorKey>& next) {
    std::lock_guard lock(mutex);
    // An unknown monitor is never a change but clears the key, so the next known monitor counts as
    // one even if it equals the old one.
    const bool changed = next.has_value() && (!last_key.has_value() || !(*next == *last_key));
    last_key = next;
    return changed;
  }
};

void refit(FitWindow& window) {
  auto fitted = fit_window(window);
  // Handlers return nothing, so a failure becomes one stderr line.
  if (!fitted) std::cerr << "[window-fit] " << fitted.error() << std::endl;
}

}  // namespace

Result<void> fit_window(FitWindow& window) {
  if (window.is_maximized() || window.is_fullscreen()) return {};
  auto monitor = monitor_of(window);
  if (!monitor) return Err{monitor.error()};
  if (!monitor.value()) return {};
  auto inner = window.inner_size();
  if (!inner) return Err{inner.error()};
  auto outer = window.outer_size();
  if (!outer) return Err{outer.error()};
  const MonitorInfo& m = *monitor.value();
  const Geometry g = fit_geometry(m.work_area, inner.value(), outer.value(), m.scale);
  // Minimum first: g.min_size never exceeds g.size, so the new size is never below the minimum in
  // force when it is applied.
  if (auto r = window.set_min_inner_size(g.min_size); !r) return r;
  if (!(g.size == inner.value())) {
    if (auto r = window.set_inner_size(g.size); !r) return r;
  }
  return window.set_outer_position(g.position);
}

std::optional<MonitorKey> monitor_key(FitWindow& window) {
  auto monitor = monitor_of(window);
  if (!monitor || !monitor.value()) return std::nullopt;
  return MonitorKey{monitor.value()->work_area, monitor.value()->scale};
}

Result<void> install(FitWindow& window) {
  if (auto r = fit_window(window); !r) return r;
  auto state = std::make_shared<FitState>();
  state->replace(monitor_key(window));
  FitWindow* target = &window;
  window.on_moved([state, target] {
    if (state->replace(monitor_key(*target))) refit(*target);
  });
  window.on_scale_changed([state, target] {
    // Storing the key here stops a following move on the same monitor from refitting again.
    state->replace(monitor_key(*target));
    refit(*target);
  });
  return window.show();
}

}  // namespace corvex::window_fit
