// The landed cost of products: what FBA cost allocations and freight-order allocations write
// back. Each write sets `landedCost` and its currency on stock lines through the ledger's `cost`
// operation (one stock record per line, quantity unchanged); the last writer wins.
#pragma once
#include <set>
#include <string>
#include <vector>

#include "resources/engine.hpp"

namespace corvex {
class App;
}

namespace corvex::landed {

struct UnitCost {
  std::string sku_id;  // a product of the enterprise
  double unit_cost = 0;
};

// With a warehouse: the line of that warehouse (made with zero quantities when missing). Without:
// every stock line the product has (none: nothing is written for it). One posting whose source is
// `source_no`. Answers the products that were written.
std::set<std::string> write(App& app, engine::Scope& scope, const std::string& warehouse_id, const std::string& currency,
                            const std::string& source_no, const std::vector<UnitCost>& costs);

}  // namespace corvex::landed
