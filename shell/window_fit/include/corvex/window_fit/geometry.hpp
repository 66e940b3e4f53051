// Window fitting arithmetic: where and how large the main window may be on a monitor's work area.
// Everything is in physical pixels of that monitor; the scale factor converts the logical margins.
#pragma once

#include <cstdint>

namespace corvex::window_fit {

struct PhysicalPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const PhysicalPosition&) const = default;
};

struct PhysicalSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const PhysicalSize&) const = default;
};

// The monitor minus menu bar, dock or task bar.
struct WorkArea {
  PhysicalPosition position;
  PhysicalSize size;
  bool operator==(const WorkArea&) const = default;
};

struct Geometry {
  PhysicalSize size;      // inner (page) size
  PhysicalSize min_size;  // minimum inner size
  PhysicalPosition position;  // outer (frame) position
  bool operator==(const Geometry&) const = default;
};

// Shrinks (never grows) the inner size so that the outer frame fits the work area with a margin,
// lowers the minimum size to match, and centres the frame. A scale factor that is not a finite
// number above 0 counts as 1.
Geometry fit_geometry(const WorkArea& work_area, PhysicalSize inner, PhysicalSize outer, double scale);

}  // namespace corvex::window_fit
