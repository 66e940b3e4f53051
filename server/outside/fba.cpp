/*
 * Sandbox FBA provider. Every figure is drawn from FNV hashes of the enterprise, shop, seller SKU
 * and day, so repeated calls agree and nothing is fetched from outside. `shops` gives two fixed
 * shops per enterprise, tagged from the enterprise's hash. `inventory` gives one row per requested
 * SKU, in request order, with duplicates repeated.
 */
#include "outside/fba.hpp"

#include "outside/sandbox.hpp"

namespace corvex::outside {

namespace {

class SandboxFba : public FbaProvider {
 public:
  std::string mode() const override { return "mock"; }

  std::vector<FbaShop> shops(const std::string& enterprise) override {
    // The six-character tag makes shop ids differ between enterprises while staying the same for
    // one enterprise on every call.
    std::string tag = code_of(fnv(enterprise), 6);
    return {{"sandbox-us-" + tag, "沙箱店铺 US"}, {"sandbox-uk-" + tag, "沙箱店铺 UK"}};
  }

  std::vector<FbaRow> inventory(const std::string& enterprise, const FbaShop& shop, const std::vector<FbaSku>& skus,
                                int64_t day) override {
    std::vector<FbaRow> rows;
    for (const auto& sku : skus) {
      // The item hash leaves out shop and day, so an SKU keeps one ASIN and FNSKU in every shop
      // and on every day; only the quantities, taken from `h`, change.
      uint64_t item = fnv(enterprise + "|" + sku.seller_sku);
      uint64_t h = fnv(enterprise + "|" + shop.id + "|" + sku.seller_sku + "|" + std::to_string(day));
      FbaRow r;
      r.shop_id = shop.id;
      r.shop_name = shop.name;
      r.seller_sku = sku.seller_sku;
      r.asin = "B0" + code_of(item, 8);
      r.fnsku = "X00" + code_of(item >> 7, 7);
      // Mostly sellable stock, a little reserved, rarely unsellable, and some of it on the way.
      r.fulfillable = int64_t(h % 240);
      r.reserved = int64_t((h >> 10) % 12);
      // About one row in seven gets a nonzero unfulfillable count, and then it is 1 to 4.
      r.unfulfillable = (h >> 20) % 7 == 0 ? int64_t((h >> 24) % 4) + 1 : 0;
      r.inbound_working = (h >> 28) % 3 == 0 ? int64_t((h >> 32) % 40) : 0;
      r.inbound_shipped = (h >> 38) % 3 == 0 ? int64_t((h >> 42) % 60) : 0;
      r.inbound_receiving = (h >> 50) % 4 == 0 ? int64_t((h >> 54) % 20) : 0;
      rows.push_back(std::move(r));
    }
    return rows;
  }
};

}  // namespace

std::unique_ptr<FbaProvider> make_sandbox_fba() { return std::make_unique<SandboxFba>(); }

}  // namespace corvex::outside
