// First-start set-up and the demo data set.
#pragma once
#include <cstdint>
#include <string>

#include "common/result.hpp"

namespace corvex {
class App;
namespace store {
class Connection;
}
}

namespace corvex::seed {

struct AdminSetup {
  std::string company;
  std::string username;
  std::string password;
};

// Creates the first enterprise and its administrator. Only for an empty database.
Result<std::string> bootstrap_admin(App& app, const AdminSetup& admin);

// Two enterprises, a few colleagues, products and notifications. Only for a database that was
// empty when the process started (after bootstrap_admin). Users get `password`.
Result<std::string> load_demo(App& app, const std::string& password);

// The demo catalogue and warehouses for one enterprise, inside the caller's transaction
// (part of load_demo). Returns the number of products made.
int load_catalogue_demo(App& app, store::Connection& conn, const std::string& ent, const std::string& user, int64_t now);

// Purchase orders in each stage for the demo enterprise (after its catalogue and warehouses),
// made through the purchase order calls. Returns the number of orders made.
int load_purchase_demo(App& app, store::Connection& conn, const std::string& ent, const std::string& user, int64_t now);

// `count` generated products for the products-list benchmark, in the administrator's
// enterprise. Only for a database that was empty when the process started.
Result<std::string> load_bench_products(App& app, int count);

// `lines` stock lines for the stock benchmarks: generated products held in ten warehouses, their
// opening stock posted through the ledger. With `records_per_line` above 1 the opening stock is 60
// days old and each line gets that many records in all (one unit out, one back in, in turn, spread
// over the 60 days). Same conditions as load_bench_products.
Result<std::string> load_bench_stock(App& app, int lines, int records_per_line = 1);

// `orders` purchase orders of five lines each for the purchase list benchmarks, made through the
// create call's own rules (one supplier, one warehouse, fifty generated products), every tenth
// submitted. Same conditions as load_bench_products.
Result<std::string> load_bench_purchase(App& app, int orders);

}  // namespace corvex::seed
