/*
 * Spreads a freight order's grand total over its lines in proportion to each line's basis, working
 * in whole cents so the line totals add up exactly, then divides each line total into a unit cost.
 * round_to trims binary noise before rounding and serves both the cent split and the unit cost.
 */
#include "resources/freight_rules.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace corvex::resources::freight {

double round_to(double value, int decimals) {
  double scale = std::pow(10.0, decimals);
  // Trim the scaled value to 15 significant digits first, so the binary approximation of the
  // decimal (1.005 is 1.00499…) rounds as the decimal does.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15g", value * scale);
  return std::round(std::strtod(buf, nullptr)) / scale;
}

Allocation allocate(double grand_total, const std::vector<BasisLine>& lines) {
  Allocation out;
  out.lines.resize(lines.size());
  double sum = 0;
  for (const auto& l : lines)
    if (std::isfinite(l.basis) && l.basis > 0) sum += l.basis;
  if (lines.empty()) {
    out.message = "没有明细行，无法分摊";
    return out;
  }
  if (!(sum > 0) || !std::isfinite(sum) || !std::isfinite(grand_total)) {
    out.message = "所选基准的合计为 0，无法分摊";
    return out;
  }
  const int64_t grand_cents = std::llround(round_to(grand_total, 2) * 100.0);
  int64_t given = 0;
  size_t largest = 0;
  std::vector<int64_t> cents(lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    // A non-finite or non-positive basis counts as 0, as in the sum above, so such a line gets a
    // zero share.
    double basis = std::isfinite(lines[i].basis) && lines[i].basis > 0 ? lines[i].basis : 0;
    double share = basis / sum;
    out.lines[i].share = share;
    cents[i] = std::llround(round_to(double(grand_cents) * share, 6));
    given += cents[i];
    double best = std::isfinite(lines[largest].basis) && lines[largest].basis > 0 ? lines[largest].basis : 0;
    if (basis > best) largest = i;
  }
  cents[largest] += grand_cents - given;
  for (size_t i = 0; i < lines.size(); ++i) {
    double total = double(cents[i]) / 100.0;
    out.lines[i].total = total;
    out.lines[i].unit_cost = even_unit_cost(total, lines[i].quantity);
  }
  return out;
}

std::optional<double> even_unit_cost(double total, int64_t units) {
  if (units <= 0 || !std::isfinite(total)) return std::nullopt;
  return round_to(total / double(units), 4);
}

}  // namespace corvex::resources::freight
