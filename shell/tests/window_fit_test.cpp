/*
 * Tests window fitting at two levels: fit_geometry as pure arithmetic over a table of work areas,
 * sizes and scales, and fit_window, monitor_key and install through FakeWindow. FakeWindow records
 * each successful setter call by name, so tests can assert the order of calls. The event tests
 * change the fake monitor, then fire the stored move or scale-change handler directly.
 */
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "corvex/window_fit/fitter.hpp"
#include "corvex/window_fit/geometry.hpp"

namespace corvex::window_fit {
namespace {

// One table row: the work area, the inner and outer sizes and the scale passed to fit_geometry,
// plus the exact Geometry it must return; name labels a failing row.
struct GeometryCase {
  const char* name;
  WorkArea area;
  PhysicalSize inner;
  PhysicalSize outer;
  double scale;
  Geometry expected;
};

constexpr double kInf = std::numeric_limits<double>::infinity();
const WorkArea kLaptop{{0, 25}, {1440, 875}};
// Traced for 1280 x 800 inner, 28 px decoration, scale 1: width cap min(1296, 1408) keeps 1280, x
// = (1440 - 1280) / 2 = 80; height cap min(787, 843) = 787 leaves 759 inside, y = 25 + (875 - 787)
// / 2 = 69.
const Geometry kLaptopFit{{1280, 759}, {900, 560}, {80, 69}};

TEST(FitGeometry, Table) {
  // In the tiny area both caps are 0, so each size is raised to 1, and y = 20 + (40 - 29) / 2 = 25
  // because the 28 px decoration still counts; scale 1.53125 gives margin round(24.5) = 25 and
  // minimum height round(857.5) = 858.
  const GeometryCase cases[] = {
      {"laptop work area, 28 px title bar", kLaptop, {1280, 800}, {1280, 828}, 1.0, kLaptopFit},
      {"scale 2 with 56 px title bar", {{0, 0}, {2560, 1415}}, {2560, 1600}, {2560, 1656}, 2.0,
       {{2304, 1217}, {1800, 1120}, {128, 71}}},
      {"tiny work area gives 1 x 1, never 0", {{10, 20}, {30, 40}}, {1280, 800}, {1280, 828}, 1.0,
       {{1, 1}, {1, 1}, {24, 25}}},
      {"empty work area", {{0, 0}, {0, 0}}, {1280, 800}, {1280, 800}, 1.0, {{1, 1}, {1, 1}, {0, 0}}},
      {"never grows a small window", {{0, 0}, {3840, 2160}}, {800, 600}, {800, 600}, 1.0,
       {{800, 600}, {800, 560}, {1520, 780}}},
      {"negative work-area origin (monitor left of primary)", {{-1920, 0}, {1920, 1080}}, {1280, 800},
       {1280, 800}, 1.0, {{1280, 800}, {900, 560}, {-1600, 140}}},
      {"fractional scale rounds the margin half away from zero", {{0, 0}, {1000, 1000}}, {2000, 2000},
       {2000, 2000}, 1.53125, {{900, 900}, {900, 858}, {50, 50}}},
      {"huge scale clamps the margin", {{0, 0}, {1920, 1080}}, {1280, 800}, {1280, 800}, 1e300,
       {{1, 1}, {1, 1}, {959, 539}}},
      {"outer smaller than inner counts as no decoration", kLaptop, {1280, 800}, {1000, 700}, 1.0,
       {{1280, 787}, {900, 560}, {80, 69}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fit_geometry(c.area, c.inner, c.outer, c.scale), c.expected) << c.name;
  }
}

// Signed zeros, negatives, infinities and NaN must all give the scale-1 result for kLaptop.
TEST(FitGeometry, BadScaleFactorsCountAsOne) {
  for (double bad : {0.0, -0.0, -1.0, -2.5, kInf, -kInf, std::nan("")}) {
    EXPECT_EQ(fit_geometry(kLaptop, {1280, 800}, {1280, 828}, bad), kLaptopFit) << "scale " << bad;
  }
}

// The centred x, (INT32_MAX - 10) + (UINT32_MAX - 1280) / 2, exceeds int32 and must clamp instead
// of wrapping; the height still fits under 90% of 1000.
TEST(FitGeometry, ExtremeWorkAreaDoesNotOverflow) {
  const WorkArea area{{std::numeric_limits<std::int32_t>::max() - 10, 0},
                      {std::numeric_limits<std::uint32_t>::max(), 1000}};
  const Geometry g = fit_geometry(area, {1280, 800}, {1280, 828}, 1.0);
  EXPECT_EQ(g.size, (PhysicalSize{1280, 800}));
  EXPECT_EQ(g.position.x, std::numeric_limits<std::int32_t>::max());
}

// A window of the fitter's interface whose monitor, state and failures the test sets.
class FakeWindow : public FitWindow {
 public:
  // What current_monitor and primary_monitor return; empty means the window system knows no such
  // monitor.
  std::optional<MonitorInfo> monitor;
  std::optional<MonitorInfo> primary;
  bool maximized = false;
  bool fullscreen = false;
  PhysicalSize inner{1280, 800};
  // Added to inner to give outer_size, so the frame stays 28 px taller than the page after each
  // resize.
  PhysicalSize decoration{0, 28};
  // When set, set_inner_size returns this error without recording a call or changing inner.
  std::optional<std::string> fail_resize;
  std::vector<std::string> calls;
  PhysicalPosition position{};
  PhysicalSize min_size{};
  // Handlers registered by install; tests call them to simulate window events.
  std::function<void()> moved, scale_changed;

  bool is_maximized() override { return maximized; }
  bool is_fullscreen() override { return fullscreen; }
  Result<std::optional<MonitorInfo>> current_monitor() override { return monitor; }
  Result<std::optional<MonitorInfo>> primary_monitor() override { return primary; }
  Result<PhysicalSize> inner_size() override { return inner; }
  Result<PhysicalSize> outer_size() override {
    return PhysicalSize{inner.width + decoration.width, inner.height + decoration.height};
  }
  Result<void> set_min_inner_size(PhysicalSize s) override {
    calls.push_back("min");
    min_size = s;
    return {};
  }
  Result<void> set_inner_size(PhysicalSize s) override {
    if (fail_resize) return Err{*fail_resize};
    calls.push_back("size");
    inner = s;
    return {};
  }
  Result<void> set_outer_position(PhysicalPosition p) override {
    calls.push_back("move");
    position = p;
    return {};
  }
  Result<void> show() override {
    calls.push_back("show");
    return {};
  }
  void on_moved(std::function<void()> h) override { moved = std::move(h); }
  void on_scale_changed(std::function<void()> h) override { scale_changed = std::move(h); }
};

// kLeft equals kLaptop, so fitting on it reproduces kLaptopFit.
const MonitorInfo kLeft{{{0, 25}, {1440, 875}}, 1.0};
const MonitorInfo kRight{{{1440, 0}, {1920, 1080}}, 1.0};

TEST(Fitter, InstallFitsThenShows) {
  FakeWindow w;
  w.monitor = kLeft;
  ASSERT_TRUE(install(w));
  EXPECT_EQ(w.calls, (std::vector<std::string>{"min", "size", "move", "show"}));
  EXPECT_EQ(w.inner, (PhysicalSize{1280, 759}));
  EXPECT_EQ(w.min_size, (PhysicalSize{900, 560}));
  EXPECT_EQ(w.position, (PhysicalPosition{80, 69}));
}

TEST(Fitter, UsesThePrimaryMonitorWhenTheCurrentOneIsUnknown) {
  FakeWindow w;
  w.primary = kLeft;
  ASSERT_TRUE(fit_window(w));
  EXPECT_EQ(w.position, (PhysicalPosition{80, 69}));
}

TEST(Fitter, MovesWithinOneMonitorNeverRefit) {
  FakeWindow w;
  w.monitor = kLeft;
  ASSERT_TRUE(install(w));
  w.calls.clear();
  // Both moves yield the key install stored, so neither refits.
  w.moved();
  w.moved();
  EXPECT_TRUE(w.calls.empty());
}

TEST(Fitter, LandingOnAnotherMonitorCentresThere) {
  FakeWindow w;
  w.monitor = kLeft;
  ASSERT_TRUE(install(w));
  w.calls.clear();
  w.monitor = kRight;
  w.moved();
  EXPECT_EQ(w.calls, (std::vector<std::string>{"min", "move"}));  // 1280 x 759 already fits: no resize
  // The frame is 759 inner plus 28: y = (1080 - 787) / 2 = 146, x = 1440 + 320 = 1760.
  EXPECT_EQ(w.position, (PhysicalPosition{1440 + (1920 - 1280) / 2, (1080 - 787) / 2}));
  w.calls.clear();
  w.moved();  // still on the right monitor
  EXPECT_TRUE(w.calls.empty());
}

TEST(Fitter, ScaleChangeAlwaysRefitsInPlace) {
  FakeWindow w;
  w.monitor = kLeft;
  ASSERT_TRUE(install(w));
  w.calls.clear();
  w.scale_changed();
  EXPECT_EQ(w.calls, (std::vector<std::string>{"min", "move"}));
  w.calls.clear();
  // At scale 2 the margin grows to 32 px, yet the height cap stays min(787, 811) = 787, so the
  // size is unchanged and only the minimum moves.
  w.monitor = MonitorInfo{kLeft.work_area, 2.0};
  w.scale_changed();
  EXPECT_EQ(w.min_size, (PhysicalSize{1280, 759}));  // round(900 x 2) capped by the size
}

TEST(Fitter, MaximizedOrFullScreenWindowsAreNeverTouched) {
  for (bool maximized : {true, false}) {
    FakeWindow w;
    w.monitor = kLeft;
    w.maximized = maximized;
    w.fullscreen = !maximized;
    ASSERT_TRUE(install(w));
    // fit_window returns early without touching the window, but install still subscribes and
    // shows; the later move counts as a monitor change, yet its refit again does nothing.
    EXPECT_EQ(w.calls, (std::vector<std::string>{"show"}));
    w.calls.clear();
    w.monitor = kRight;
    w.moved();
    EXPECT_TRUE(w.calls.empty());
  }
}

TEST(Fitter, NoMonitorLeavesTheWindowAsConfiguredAndShowsIt) {
  FakeWindow w;
  ASSERT_TRUE(install(w));
  EXPECT_EQ(w.calls, (std::vector<std::string>{"show"}));
}

TEST(Fitter, InstallReportsAFitErrorAndDoesNotShow) {
  FakeWindow w;
  w.monitor = kLeft;
  w.fail_resize = "resize refused";
  auto r = install(w);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "resize refused");
  // set_min_inner_size already ran before the resize failed, so only the absence of show is
  // asserted.
  EXPECT_EQ(std::count(w.calls.begin(), w.calls.end(), "show"), 0);
}

TEST(Fitter, AFitErrorInsideAnEventIsOneStderrLine) {
  FakeWindow w;
  w.monitor = kLeft;
  ASSERT_TRUE(install(w));
  // This work area changes the key and caps the width at min(720, 568), so the refit must resize
  // and hits the injected error.
  w.monitor = MonitorInfo{{{0, 0}, {800, 600}}, 1.0};
  w.fail_resize = "resize refused";
  testing::internal::CaptureStderr();
  w.moved();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[window-fit] resize refused\n");
}

}  // namespace
}  // namespace corvex::window_fit
