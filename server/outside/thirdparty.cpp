/*
 * Sandbox adapters for the outside warehouse systems, plus the host checks that gate any address
 * an account names. Each `SandboxSystem` derives warehouses from a hash of its id and the
 * account's appKey. It derives stock from a hash of id, appKey, warehouse code and SKU, so the
 * same account sees the same data on every call. `WarehouseSystems` owns the adapters and looks
 * them up by id. `url_allowed` parses a URL's authority and checks its host with `is_host_name`,
 * then matches it against host patterns with `host_matches`.
 */
#include "outside/thirdparty.hpp"

#include <algorithm>
#include <cctype>

#include "outside/sandbox.hpp"

namespace corvex::outside {

namespace {

struct Country {
  const char* code;
  const char* name;
};
// Warehouse countries are picked from these seven in turn.
constexpr Country kCountries[] = {{"US", "美国"}, {"DE", "德国"}, {"GB", "英国"}, {"JP", "日本"},
                                  {"AU", "澳大利亚"}, {"CA", "加拿大"}, {"FR", "法国"}};

class SandboxSystem : public WarehouseSystem {
 public:
  SandboxSystem(std::string id, std::string name, std::string cname, std::string domain)
      : id_(std::move(id)), name_(std::move(name)), cname_(std::move(cname)), domain_(std::move(domain)) {}

  std::string id() const override { return id_; }
  std::string name() const override { return name_; }
  std::string cname() const override { return cname_; }
  std::string mode() const override { return "mock"; }
  std::vector<std::string> allowed_hosts() const override { return {domain_, "*." + domain_}; }

  std::vector<RemoteWarehouse> warehouses(const WarehouseAccount& account) override {
    uint64_t h = fnv(id_ + "|" + account.app_key);
    // Each account sees 2 to 4 warehouses. Their countries are consecutive entries of
    // `kCountries`, wrapping around. Since at most 4 of the 7 are used, no country repeats within
    // one account.
    size_t n = 2 + h % 3;
    std::vector<RemoteWarehouse> out;
    for (size_t i = 0; i < n; ++i) {
      uint64_t w = fnv(id_ + "|" + account.app_key + "|" + std::to_string(i));
      const Country& c = kCountries[(h / 7 + i) % std::size(kCountries)];
      std::string tag = code_of(w, 4);
      // The code reads system id, country code and a four-character tag, e.g. "K5-DE-" followed by
      // the tag. The tag comes from the per-index hash `w`.
      out.push_back({id_ + "-" + c.code + "-" + tag, id_ + " " + c.name + "仓 " + tag, c.code});
    }
    return out;
  }

  std::vector<RemoteStock> stock(const WarehouseAccount& account, const RemoteWarehouse& warehouse,
                                 const std::vector<std::string>& catalogue) override {
    // The catalogue is sorted and deduplicated first, so input order and repeats don't change the
    // result.
    std::vector<std::string> skus = catalogue;
    std::sort(skus.begin(), skus.end());
    skus.erase(std::unique(skus.begin(), skus.end()), skus.end());
    if (skus.empty()) return {};
    const std::string key = id_ + "|" + account.app_key + "|" + warehouse.code + "|";
    // Each warehouse stocks between 1 and 20 SKUs, never more than the catalogue holds.
    size_t count = std::min(skus.size(), size_t(1 + fnv(key) % 20));
    // Each warehouse holds its own deterministic choice of products.
    std::vector<std::pair<uint64_t, std::string>> ranked;
    for (const auto& s : skus) ranked.push_back({fnv(key + s), s});
    // Ranking the SKUs by a hash that includes the warehouse key picks a different subset per
    // warehouse. Rows come out in that hash order, not alphabetically.
    std::sort(ranked.begin(), ranked.end());
    std::vector<RemoteStock> out;
    for (size_t i = 0; i < count; ++i) {
      uint64_t h = ranked[i].first;
      RemoteStock r;
      r.sku_code = ranked[i].second;
      // Quantity is 1 to 480, so every row returned has stock.
      r.quantity = 1 + int64_t(h % 480);
      // Reserved is at most a fifth of the quantity. Quantity 100 gives modulus 21, so reserved is
      // 0 to 20. Quantity 4 gives modulus 1, so reserved is 0.
      r.reserved = int64_t((h >> 16) % uint64_t(r.quantity / 5 + 1));
      r.batch_no = "LOT" + code_of(h >> 24, 6);
      out.push_back(std::move(r));
    }
    return out;
  }

 private:
  std::string id_, name_, cname_, domain_;
};

bool is_host_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// A DNS name: letters, digits and hyphens in non-empty labels, the last of which starts with a
// letter (so "10.0.0.1", "0x7f.1" and "2130706433" are not names).
bool is_host_name(std::string_view host) {
  // A full name may be at most 253 characters, and each label 1 to 63, without a leading or
  // trailing hyphen.
  if (host.empty() || host.size() > 253) return false;
  if (!std::all_of(host.begin(), host.end(), is_host_char)) return false;
  size_t start = 0;
  std::string_view last;
  while (true) {
    size_t dot = host.find('.', start);
    std::string_view label = host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    last = label;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  // Requiring the last label to start with a letter refuses all-numeric forms such as dotted or
  // plain-integer IPv4 addresses.
  return last.front() >= 'a' && last.front() <= 'z';
}

}  // namespace

// A linear search by exact id; an unknown id gives nullptr. The pointers stay owned by `systems_`.
WarehouseSystem* WarehouseSystems::find(std::string_view id) const {
  for (const auto& s : systems_)
    if (s->id() == id) return s.get();
  return nullptr;
}

std::vector<WarehouseSystem*> WarehouseSystems::all() const {
  std::vector<WarehouseSystem*> out;
  for (const auto& s : systems_) out.push_back(s.get());
  return out;
}

std::vector<std::string> WarehouseSystems::ids() const {
  std::vector<std::string> out;
  for (const auto& s : systems_) out.push_back(s->id());
  return out;
}

std::unique_ptr<WarehouseSystems> make_sandbox_warehouse_systems() {
  std::vector<std::unique_ptr<WarehouseSystem>> v;
  v.push_back(std::make_unique<SandboxSystem>("K5", "K5 Warehouse", "K5 海外仓", "k5.example.com"));
  v.push_back(std::make_unique<SandboxSystem>("OPS", "OPS Fulfilment", "OPS 海外仓", "ops.example.com"));
  v.push_back(std::make_unique<SandboxSystem>("XL", "XL Logistics", "XL 仓储", "xl.example.com"));
  v.push_back(std::make_unique<SandboxSystem>("YC", "YC Overseas", "YC 海外仓", "yc.example.com"));
  return std::make_unique<WarehouseSystems>(std::move(v));
}

bool host_matches(std::string_view host, std::string_view pattern) {
  // For "*.example.com", `domain` is ".example.com". So "a.example.com" matches, and "example.com"
  // itself does not, because the host must be longer than the suffix. A bare "*." is only matched
  // literally.
  if (pattern.size() > 2 && pattern.substr(0, 2) == "*.") {
    std::string_view domain = pattern.substr(1);  // ".domain"
    return host.size() > domain.size() && host.substr(host.size() - domain.size()) == domain;
  }
  return host == pattern;
}

bool url_allowed(std::string_view url, const std::vector<std::string>& patterns) {
  constexpr std::string_view kScheme = "https://";
  if (url.size() <= kScheme.size()) return false;
  for (size_t i = 0; i < kScheme.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(url[i])) != kScheme[i]) return false;
  std::string_view rest = url.substr(kScheme.size());
  // Here the authority also ends at a backslash, so a host can't be read past one.
  size_t end = rest.find_first_of("/?#\\");
  std::string_view authority = rest.substr(0, end);
  if (authority.find('@') != std::string_view::npos) return false;  // user info
  std::string_view host = authority;
  if (size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
    std::string_view port = authority.substr(colon + 1);
    if (port.empty() || port.size() > 5 || !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return false;
    host = authority.substr(0, colon);
  }
  std::string lower;
  for (char c : host) lower += char(std::tolower(static_cast<unsigned char>(c)));
  // The host is lowered before the name check and matching, so "A.K5.EXAMPLE.COM" is treated as
  // "a.k5.example.com".
  if (!is_host_name(lower)) return false;
  // No spaces, control characters or backslashes anywhere: parsers disagree on where a host ends
  // around them ("https://a.allowed\@evil" names another host to some).
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7f || c == '\\') return false;
  return std::any_of(patterns.begin(), patterns.end(), [&](const std::string& p) { return host_matches(lower, p); });
}

}  // namespace corvex::outside
