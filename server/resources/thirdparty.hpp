// Outside warehouse systems as the rest of the server sees them: what the stock comparison takes
// from the bound remote warehouses.
#pragma once
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "store/db.hpp"

namespace corvex {
class App;
}

namespace corvex::thirdparty {

struct StockSum {
  int64_t quantity = 0, available = 0;
};

struct CompareFeed {
  nlohmann::json warehouses = nlohmann::json::array();  // id, name, code, country, localWarehouseName
  std::map<std::string, StockSum> by_sku;                // snapshot sums over bound warehouses only
};

CompareFeed compare_feed(App& app, store::Connection& conn, const std::string& ent);

}  // namespace corvex::thirdparty
