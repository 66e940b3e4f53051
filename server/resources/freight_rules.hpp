// Spreading a cost over lines, without storage: the allocation of a freight order's grand total
// over its lines by a basis, and the even unit cost of an FBA shipment.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvex::resources::freight {

// Rounds to `decimals` places the decimal the value stands for (1.00005 → 1.0001 at 4).
double round_to(double value, int decimals);

struct BasisLine {
  double basis = 0;       // the line's weight, volume or quantity (≥ 0)
  int64_t quantity = 0;   // units the line's cost is spread over
};

struct LineShare {
  std::optional<double> share;       // basis ÷ Σ basis, unrounded
  std::optional<double> total;       // 2 decimals
  std::optional<double> unit_cost;   // total ÷ quantity, 4 decimals; none at quantity 0
};

struct Allocation {
  std::vector<LineShare> lines;
  std::string message;  // set when nothing could be spread (Σ basis = 0, no lines)
};

// Each line's total is grand × share to the cent; the cents lost or gained by rounding go to the
// line with the largest basis (the first of equals), so the totals add up to the grand total.
Allocation allocate(double grand_total, const std::vector<BasisLine>& lines);

// The unit cost of `total` spread evenly over `units`, 4 decimals; none without units.
std::optional<double> even_unit_cost(double total, int64_t units);

}  // namespace corvex::resources::freight
