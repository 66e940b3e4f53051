// What the restock computation reads from the stock ledger, summed per product over all the
// enterprise's warehouses.
#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "store/db.hpp"

namespace corvex::store::replenishment {

struct ProductStock {
  int64_t available = 0;   // the lines' available bucket
  int64_t in_transit = 0;  // purchase in-transit plus transfer in-transit
};

// Every product with a stock line, summed over its warehouses.
std::map<std::string, ProductStock> stock_by_product(Connection& conn, const std::string& ent);

// Units that left for a sale, a shipment or an assembly (transfers only move stock) in
// [from_ms, to_ms), per product.
std::map<std::string, int64_t> sales_by_product(Connection& conn, const std::string& ent, int64_t from_ms, int64_t to_ms);

}  // namespace corvex::store::replenishment
