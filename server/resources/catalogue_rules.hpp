// The catalogue's rules that need no database: SKU lists as people type them, the category
// tree, price tiers, dimensions and the rows of the product spreadsheet.
#pragma once
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace corvex::catalogue {

using nlohmann::json;

// "a-1，B-2 c-3" -> {"a-1", "B-2", "c-3"}: ASCII and full-width commas, ASCII and ideographic
// blanks separate; empty parts are dropped.
std::vector<std::string> split_sku_codes(std::string_view text);
// The form a SKU is matched under when case must not matter.
std::string sku_key(std::string_view sku);

// Would giving `id` the parent `new_parent` make `id` its own ancestor? parent_of maps every
// category to its current parent ("" = top level). Also true when the chain above new_parent
// already loops, so a damaged tree is never made worse.
bool would_make_cycle(const std::map<std::string, std::string>& parent_of, const std::string& id,
                      const std::string& new_parent);

// Categories (flat, each with `id`, optional `parentId`, `sortOrder`) as a tree: children under
// `children`, siblings by sortOrder then the given order. A category whose parent is missing is
// shown at the top; every category appears exactly once even if the stored parents loop.
json build_category_tree(const std::vector<json>& flat);

// The tier (`minQty`, optional `maxQty`, `unitPrice`) that prices `qty`: the highest minQty not
// above qty whose maxQty (if any) is not below it. Null when none applies.
const json* pick_tier(const json& tiers, double qty);
// Checks and normalises tiers: numbers >= 0, maxQty > minQty, no two tiers with one minQty;
// sorted by minQty. Each keeps or gets an `id` (new_id gives fresh ones).
Result<json> normalise_tiers(const json& tiers, const std::function<std::string()>& new_id);

// Dimensions of an item, package or carton: numbers >= 0 under lengthCm, widthCm, heightCm,
// weightKg (and unitsPerCarton for cartons, an integer >= 1). Numbers may come as texts; empty
// and null values are left out. Fails with a 400 naming the field.
Result<json> read_dimensions(const json& src, bool carton);

// A number >= 0 from a JSON number or a text of one; null for null/empty.
Result<std::optional<double>> non_negative_number(const json& v, const std::string& what);

// Material kinds as the spreadsheet may name them (codes or Chinese labels).
std::optional<std::string> kind_from_text(std::string_view text);
std::string kind_label(std::string_view kind);
std::optional<bool> bool_from_text(std::string_view text);

// The product spreadsheet: one column per field, found by its title (or the field name) in the
// header row, so that columns may come in any order.
struct SheetColumn {
  std::string field;   // product field; "" for columns that are only written
  std::string title;   // the title written in templates and exports
  std::vector<std::string> other_titles;
};
const std::vector<SheetColumn>& import_columns();
// A header cell as columns are matched: trimmed, a trailing "*" (required) and spaces dropped,
// ASCII letters in lower case.
std::string header_key(std::string_view text);
// Index of each import column in `header` (-1 when absent). Fails when the SKU column is missing.
Result<std::vector<int>> map_header(const std::vector<std::string>& header);
// One data row as a product create body. `category_of` turns a category name or code into its
// id (nullopt: unknown). Fails with the reason the row is refused.
Result<json> row_to_product(const std::vector<int>& columns, const std::vector<std::string>& row,
                            const std::function<std::optional<std::string>(const std::string&)>& category_of);

}  // namespace corvex::catalogue
