// Overseas dispatch orders: goods sent from a warehouse of ours to an overseas or contract warehouse,
// with entries, boxes (and their cases), one logistics record and an audit. Approval moves the goods
// into the target's transfer in-transit stock; arrival books them in there.
#pragma once
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace corvex::resources::dispatch_oversea {

using nlohmann::json;

// Audit states as the screens know them.
constexpr int kDraft = 0, kSubmitted = 1, kApproved = 2, kRejected = 9;

// Freight of a logistics record: unit price × charged weight + other fees, a missing (or not
// numeric) value counting 0, rounded to 2 decimals.
double total_fee(const json& trans);

// A fee split over entries in proportion to their amounts (the last entry takes the rounding rest
// so the parts add up to the fee exactly in cents); no amounts: all zero.
std::vector<double> split_fee(double fee, const std::vector<int64_t>& amounts);

}  // namespace corvex::resources::dispatch_oversea
