// Amazon FBA inventory as the server reads it from outside. A provider answers the enterprise's
// marketplace shops and, per shop, the inventory of the seller SKUs asked for; the sandbox provider
// makes deterministic, plausible figures and says so (`mode` "mock"), so nothing it gives is taken
// for live data. A provider that calls the marketplace plugs in behind the same interface.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace corvex::outside {

struct FbaShop {
  std::string id, name;
};

struct FbaSku {
  std::string seller_sku;  // MSKU
};

struct FbaRow {
  std::string shop_id, shop_name, asin, seller_sku, fnsku;
  int64_t fulfillable = 0, reserved = 0, unfulfillable = 0;
  int64_t inbound_working = 0, inbound_shipped = 0, inbound_receiving = 0;
};

class FbaProvider {
 public:
  virtual ~FbaProvider() = default;
  virtual std::string mode() const = 0;  // "mock" for the sandbox, "live" for a marketplace
  virtual std::vector<FbaShop> shops(const std::string& enterprise) = 0;
  virtual std::vector<FbaRow> inventory(const std::string& enterprise, const FbaShop& shop, const std::vector<FbaSku>& skus,
                                        int64_t day) = 0;
};

// Same enterprise, shop, MSKU and day → same figures.
std::unique_ptr<FbaProvider> make_sandbox_fba();

}  // namespace corvex::outside
