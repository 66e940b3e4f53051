/*
 * Computes the fitted geometry one axis at a time: fit_geometry converts the logical margin and
 * minimum sizes to physical pixels, then fit_axis derives width and x from the horizontal values
 * and height and y from the vertical ones, using saturating and 64-bit arithmetic so that no input
 * overflows.
 */
#include "corvex/window_fit/geometry.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace corvex::window_fit {
namespace {

constexpr double kMarginLogical = 16.0;
constexpr double kMinWidthLogical = 900.0;
constexpr double kMinHeightLogical = 560.0;

// Takes u64 so callers can pass 2 * margin without wrapping; a negative difference becomes 0, and
// the result saturates at UINT32_MAX.
std::uint32_t sub_sat(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t d = a > b ? a - b : 0;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(d, std::numeric_limits<std::uint32_t>::max()));
}

// Halves away from zero (std::round), then clamps into the u32 range.
std::uint32_t round_clamped(double v) {
  const double r = std::round(v);
  // Catches NaN and every non-positive value.
  if (!(r > 0.0)) return 0;
  if (r >= static_cast<double>(std::numeric_limits<std::uint32_t>::max())) {
    return std::numeric_limits<std::uint32_t>::max();
  }
  return static_cast<std::uint32_t>(r);
}

struct Axis {
  std::uint32_t size;
  std::uint32_t min_size;
  std::int32_t position;
};

Axis fit_axis(std::int32_t area_pos, std::uint32_t area_size, std::uint32_t inner, std::uint32_t outer,
              std::uint32_t margin, std::uint32_t min_logical_scaled) {
  const std::uint32_t decoration = sub_sat(outer, inner);
  // Cap on the outer frame: the lesser of 90% of the area and the area minus a margin per side,
  // e.g. min(787, 843) = 787 for 875 px with a 16 px margin.
  const std::uint32_t cap = std::min<std::uint32_t>(static_cast<std::uint32_t>(std::uint64_t{area_size} * 9 / 10),
                                                    sub_sat(area_size, 2ULL * margin));
  // At least 1 px, so a tiny or empty area gives 1 rather than 0.
  const std::uint32_t room = std::max<std::uint32_t>(sub_sat(cap, decoration), 1);
  const std::uint32_t size = std::max<std::uint32_t>(std::min(room, inner), 1);
  const std::uint32_t min_size = std::min(min_logical_scaled, size);
  const std::uint64_t frame = static_cast<std::uint64_t>(decoration) + size;
  // Centres the frame, not the inner area; 64-bit math keeps area_pos plus the offset from
  // wrapping before the clamp.
  const std::int64_t pos = static_cast<std::int64_t>(area_pos) + sub_sat(area_size, frame) / 2;
  const std::int64_t clamped = std::clamp<std::int64_t>(pos, std::numeric_limits<std::int32_t>::min(),
                                                        std::numeric_limits<std::int32_t>::max());
  return Axis{size, min_size, static_cast<std::int32_t>(clamped)};
}

}  // namespace

Geometry fit_geometry(const WorkArea& work_area, PhysicalSize inner, PhysicalSize outer, double scale) {
  if (!std::isfinite(scale) || !(scale > 0.0)) scale = 1.0;
  const std::uint32_t margin = round_clamped(kMarginLogical * scale);
  const Axis h = fit_axis(work_area.position.x, work_area.size.width, inner.width, outer.width, margin,
                          round_clamped(kMinWidthLogical * scale));
  const Axis v = fit_axis(work_area.position.y, work_area.size.height, inner.height, outer.height, margin,
                          round_clamped(kMinHeightLogical * scale));
  return Geometry{{h.size, v.size}, {h.min_size, v.min_size}, {h.position, v.position}};
}

}  // namespace corvex::window_fit
