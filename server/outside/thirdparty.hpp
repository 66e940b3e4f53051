// Outside warehouse systems (K5, OPS, XL, YC): each is an adapter behind one interface that lists the
// warehouses an account can see and the stock of one of them. Only sandbox adapters exist: they make
// deterministic, plausible warehouses and stock per account (system + appKey), say so (`mode`
// "mock") and never open a connection. A live adapter plugs in behind the same interface.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace corvex::outside {

struct WarehouseAccount {
  std::string app_key, app_secret, token;
  std::string url;  // empty: the system's default address
};

struct RemoteWarehouse {
  std::string code, name, country;
};

struct RemoteStock {
  std::string sku_code, batch_no;
  int64_t quantity = 0, reserved = 0;
};

class WarehouseSystem {
 public:
  virtual ~WarehouseSystem() = default;
  virtual std::string id() const = 0;     // "K5", "OPS", "XL", "YC"
  virtual std::string name() const = 0;
  virtual std::string cname() const = 0;  // Chinese name, preferred for display
  virtual std::string mode() const = 0;   // "mock" for the sandbox, "live" for the real system
  // Host patterns an account's own address may name: an exact host, or "*." + a domain (any
  // subdomain of it). Nothing else is ever contacted.
  virtual std::vector<std::string> allowed_hosts() const = 0;
  virtual std::vector<RemoteWarehouse> warehouses(const WarehouseAccount& account) = 0;
  // `catalogue`: the enterprise's active SKU codes. A live system answers what it holds; the sandbox
  // picks from these so that its snapshots name real products.
  virtual std::vector<RemoteStock> stock(const WarehouseAccount& account, const RemoteWarehouse& warehouse,
                                         const std::vector<std::string>& catalogue) = 0;
};

class WarehouseSystems {
 public:
  explicit WarehouseSystems(std::vector<std::unique_ptr<WarehouseSystem>> systems) : systems_(std::move(systems)) {}
  WarehouseSystem* find(std::string_view id) const;
  std::vector<WarehouseSystem*> all() const;
  std::vector<std::string> ids() const;

 private:
  std::vector<std::unique_ptr<WarehouseSystem>> systems_;
};

// The four systems, each as its sandbox.
std::unique_ptr<WarehouseSystems> make_sandbox_warehouse_systems();

// True when `host` (lower case) matches `pattern`: equal to it, or for "*.domain" a name that ends
// in ".domain" with at least one label before it.
bool host_matches(std::string_view host, std::string_view pattern);
// True when `url` is https, carries no user info, and names a host (not an IP address) that matches
// one of `patterns`.
bool url_allowed(std::string_view url, const std::vector<std::string>& patterns);

}  // namespace corvex::outside
