// Freight pricing over a channel's rate tiers, without storage: which tier's bands hold a weight
// and a volume, the chargeable weight and the freight with its breakdown.
#pragma once
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace corvex::resources::transport {

// The currencies a rate, an order or an allocation may name.
const std::vector<std::string>& currencies();

// One rate tier of a channel: a weight band and a volume band, each [min, max) (no minimum = 0,
// no maximum = unbounded), and its three fees.
struct Tier {
  std::string id;
  std::optional<double> min_weight, max_weight, min_volume, max_volume;
  double base_fee = 0;      // 首重费: covers the first kilogram
  double per_kg_fee = 0;    // 续重费: each kilogram after the first
  double per_m3_fee = 0;    // 单价: per cubic metre of volume
  std::string currency;
};

struct Quote {
  std::string tier_id;
  double chargeable_weight = 0;  // kilograms, 2 decimals
  double freight = 0;            // 2 decimals
  std::string currency;
  std::string breakdown;
};

// Kilograms one cubic metre counts as: 1,000,000 cm³ ÷ 6,000.
inline constexpr double kVolumetricKgPerM3 = 1000000.0 / 6000.0;

// The chargeable weight: the larger of the actual and the volumetric weight.
double chargeable_weight(double weight_kg, double volume_m3);

// The tier whose bands hold the inputs: the weight band is checked when the weight is above 0, the
// volume band when the volume is; when several hold them the one with the highest minimum weight
// wins (the first listed on a tie). Nothing when none does.
const Tier* pick_tier(const std::vector<Tier>& tiers, double weight_kg, double volume_m3);

// Prices the inputs on the tier that holds them; the refusal text when none does or the inputs
// are out of range (negative, not finite, both zero).
std::variant<Quote, std::string> price(const std::vector<Tier>& tiers, double weight_kg, double volume_m3);

}  // namespace corvex::resources::transport
