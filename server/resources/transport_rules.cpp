/*
 * Prices a shipment on one channel's rate tiers. pick_tier finds the tier whose bands hold the
 * weight and volume. price checks the inputs, turns them into a chargeable weight and combines
 * that tier's three fees into a rounded Quote with a readable breakdown, or returns refusal text
 * instead.
 */
#include "resources/transport_rules.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/text.hpp"

namespace corvex::resources::transport {

const std::vector<std::string>& currencies() {
  static const std::vector<std::string> k = {"CNY", "USD", "EUR", "GBP", "JPY", "CAD", "AUD", "HKD", "TWD", "SGD"};
  return k;
}

double chargeable_weight(double weight_kg, double volume_m3) {
  // For example, 10 kg in 0.12 m³ weighs 0.12 × 166.67 = 20 kg by volume, so 20 kg is charged.
  return std::max(weight_kg, volume_m3 * kVolumetricKgPerM3);
}

namespace {

bool in_band(double v, const std::optional<double>& lo, const std::optional<double>& hi) {
  // Exactly 5 kg falls in a [5, 10) band, not in a [0, 5) band.
  return v >= lo.value_or(0.0) && (!hi || v < *hi);
}

std::string fixed(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

}  // namespace

const Tier* pick_tier(const std::vector<Tier>& tiers, double weight_kg, double volume_m3) {
  const Tier* best = nullptr;
  for (const auto& t : tiers) {
    // A zero input skips its band check, so a volume-only query can match any weight band.
    if (weight_kg > 0 && !in_band(weight_kg, t.min_weight, t.max_weight)) continue;
    if (volume_m3 > 0 && !in_band(volume_m3, t.min_volume, t.max_volume)) continue;
    if (!best || t.min_weight.value_or(0.0) > best->min_weight.value_or(0.0)) best = &t;
  }
  return best;
}

std::variant<Quote, std::string> price(const std::vector<Tier>& tiers, double weight_kg, double volume_m3) {
  if (!std::isfinite(weight_kg) || !std::isfinite(volume_m3) || weight_kg < 0 || volume_m3 < 0)
    return std::string("重量和体积须为不小于 0 的数字");
  if (weight_kg == 0 && volume_m3 == 0) return std::string("请至少输入重量或体积");
  const Tier* t = pick_tier(tiers, weight_kg, volume_m3);
  if (!t) return std::string("该渠道没有适用于重量 " + fixed(weight_kg, 2) + " kg、体积 " + fixed(volume_m3, 4) + " m³ 的报价阶梯");
  Quote q;
  q.tier_id = t->id;
  q.currency = t->currency;
  double chargeable = chargeable_weight(weight_kg, volume_m3);
  // Only the weight beyond the first kilogram is billed per kilogram: 20 kg chargeable bills 19
  // kg, and anything up to 1 kg bills none.
  double extra = std::max(0.0, chargeable - 1.0);
  // The volume fee uses the actual volume, not the volumetric weight.
  double freight = t->base_fee + t->per_kg_fee * extra + t->per_m3_fee * volume_m3;
  q.chargeable_weight = round_money(chargeable);
  q.freight = round_money(freight);
  q.breakdown = "首重费 " + fixed(t->base_fee, 2) + " + 续重费 " + fixed(t->per_kg_fee, 2) + " × " + fixed(extra, 2) +
                " kg + 单价 " + fixed(t->per_m3_fee, 2) + " × " + fixed(volume_m3, 4) + " m³ = " + fixed(q.freight, 2) + " " +
                t->currency;
  return q;
}

}  // namespace corvex::resources::transport
