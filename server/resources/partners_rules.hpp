// Pure rules of the counterparties: the supplier quote for a quantity and the rows of a customer
// bulk upsert. No storage here, so each rule is a table test.
#pragma once
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace corvex::partners {

using nlohmann::json;

// A quantity as the quote's query carries it: decimal digits only, above 0, within the page's
// exact integers. Anything else ("", "1.5", "+3", " 2", "0", overflow) is no quantity.
std::optional<int64_t> quote_quantity(std::string_view text);

// The price a supplier relation offers for `qty`: the matching tier ({unitPrice, currency,
// source "tier", tierId, tier "100-499" / "500+"}), else the relation's own price (source
// "default"), else nothing (the caller answers 204).
std::optional<json> quote_for(const json& relation, int64_t qty);

// One row of a customer bulk upsert, as it will be written: texts trimmed, empty values left out,
// `phone`/`category`/`contact` accepted for phoneNum/ftype/contacts. A row without a name, or
// that is not an object, is refused with the reason the reply shows.
Result<json> customer_row(const json& row);

// Category code of a customer, and its Chinese label ("" for an unknown code).
std::string customer_category_label(std::string_view code);

}  // namespace corvex::partners
