// The pure rules of purchase change orders, preprocess orders and consumable orders: what a change
// kind means, which values a change may carry, how a preprocess order names its product inside its
// notes and which results it accepts. No storage here, so each rule is a table test.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvex::planning {

// The change type a request's `changeKind` stands for ("qty" is a quantity change, "cancel" a
// cancelled line); nothing for an unknown kind.
std::optional<std::string> change_type_of(std::string_view kind);

// A whole quantity above 0 as typed ("12"; not "1.5", "-3", "0", "12 pcs").
std::optional<int64_t> positive_units(std::string_view text);
// A price of 0 or more as typed ("2.5", "0"), rounded to cents.
std::optional<double> price_of(std::string_view text);

// A value that names one line of the order by a "<SKU code>:" prefix: the code ("" without a
// prefix) and the text after it.
struct LineValue {
  std::string code;
  std::string rest;
};
LineValue split_line_prefix(std::string_view text);

// The value of an `add_line` change: "<SKU code>*<qty>[@<price>]".
struct AddLine {
  std::string code;
  int64_t quantity = 0;
  std::optional<double> price;
};
std::optional<AddLine> parse_add_line(std::string_view text);

// Why the value a change of `type` would apply is refused ("" when it is fine). `delivery` needs
// "YYYY-MM-DD"; `quantity` an integer above 0 and `price` a price of 0 or more, each optionally
// after a line's "<SKU code>:"; `add_line` "<SKU code>*<qty>[@<price>]"; `cancel_line` and
// `other` take any text.
std::string check_change_value(const std::string& type, const std::string& value);

// What a preprocess order's notes carry: the product is the last " | " segment, which starts with
// "sku:" (the identity after it); the segments before it are the remark.
struct PreprocessNotes {
  std::string sku;
  std::string remark;
};
std::optional<PreprocessNotes> split_notes(std::string_view notes);

// Why a preprocess result is refused for an order of `quantity` ("" when it is fine): passed
// within 0…quantity, failed and reworked not negative, all three together not above the quantity.
std::string check_result(double quantity, double passed, double failed, double reworked);

}  // namespace corvex::planning
