// Shared between the catalogue's resource files (products, prices, dictionaries, spreadsheets).
#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "resources/engine.hpp"

namespace corvex {
class App;
}

namespace corvex::catalogue {

using nlohmann::json;

// Documents of `def` in the enterprise whose indexed `field` equals `value`, oldest first.
std::vector<json> docs_where(store::Connection& conn, const engine::ResourceDef& def, const std::string& ent,
                             const std::string& field, const std::string& value);
std::vector<json> all_docs(store::Connection& conn, const engine::ResourceDef& def, const std::string& ent);
json load_or_404(App& app, store::Connection& conn, const std::string& resource, const std::string& ent,
                 const std::string& id);
// A field of another resource's record (its name, code…), "" when the record is gone.
std::string name_of(App& app, store::Connection& conn, const std::string& resource, const std::string& ent,
                    const std::string& id, const char* key);
// A product by SKU code: the exact code first, then the code ignoring ASCII case.
std::optional<json> material_by_sku(App& app, store::Connection& conn, const std::string& ent, const std::string& sku);
// A product by id, or else by SKU code (lines typed by hand name a code).
std::optional<json> material_by_id_or_sku(App& app, store::Connection& conn, const std::string& ent,
                                          const std::string& key);

// Prices: the relation whose price is the product's cost (the default line, else the oldest).
std::optional<json> price_relation(App& app, store::Connection& conn, const std::string& ent, const std::string& sku_id,
                                   const json* pending = nullptr, const std::string& excluded_id = "");
// Sets the product's costPrice from its price relation (pending: a relation about to be saved;
// excluded: one about to be deleted). Without relations the product keeps its own price.
void refresh_cost(App& app, engine::Scope& scope, const std::string& sku_id, const json* pending = nullptr,
                  const std::string& excluded_id = "");
// The product's supplier lines for the product bundle and the inventory information.
json supplier_lines(App& app, store::Connection& conn, const std::string& ent, const std::string& sku_id);

// The searched texts of a product, as its `searchText` column holds them.
std::string search_text(const json& doc);
// Gives products stored by earlier versions the columns the list filters on (run at start-up).
void upgrade_stored_products(App& app);

void register_products(App& app);
void register_prices(App& app);
void register_dictionaries(App& app);
void register_sheets(App& app);

// Assembly templates: one per product, replaced whole by `raw` lines (empty: removed). Refuses a
// child that is the parent or contains it, a repeated child, a quantity ≤ 0 or a negative waste.
// The stored template and whether it is new; nullopt when removed.
std::optional<std::pair<json, bool>> save_template(App& app, engine::Scope& s, const std::string& parent,
                                                   const json& raw);
// One more line on a product's template, or on its consumables, with the same checks; the saved
// template or product.
json add_template_line(App& app, engine::Scope& s, const std::string& parent, const json& line);
json add_consumable_line(App& app, engine::Scope& s, const std::string& parent, const json& line);

}  // namespace corvex::catalogue
