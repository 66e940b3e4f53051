/*
 * Posts one ledger posting under source_no that stamps a landed unit cost and currency on stock
 * lines, one cost line per product and warehouse, and returns the products that got at least one
 * line.
 */
#include "resources/landed_cost.hpp"

#include "http/app.hpp"
#include "ledger/ledger.hpp"
#include "store/ledger_store.hpp"

namespace corvex::landed {

std::set<std::string> write(App& app, engine::Scope& s, const std::string& warehouse_id, const std::string& currency,
                            const std::string& source_no, const std::vector<UnitCost>& costs) {
  ledger::Posting p;
  p.source_no = source_no;
  p.reason = "头程成本分摊";
  p.operator_name = store::ledger::operator_name(s.conn, s.user);
  std::set<std::string> written;
  for (const auto& c : costs) {
    std::vector<std::string> warehouses;
    // With no warehouse given, every warehouse where the product already has a stock line gets the
    // cost, so a product with no lines adds nothing and is absent from the result.
    if (!warehouse_id.empty()) warehouses.push_back(warehouse_id);
    else
      for (const auto& line : store::ledger::lines_of_sku(s.conn, s.ent, c.sku_id)) warehouses.push_back(line.warehouse_id);
    for (const auto& wh : warehouses) {
      ledger::PostLine l;
      l.op = "cost";
      l.warehouse_id = wh;
      l.sku_id = c.sku_id;
      l.costs.landed_cost = c.unit_cost;
      l.costs.currency = currency;
      p.lines.push_back(std::move(l));
      written.insert(c.sku_id);
    }
  }
  // Nothing is posted when no line was built.
  if (!p.lines.empty()) ledger::post(app, s, p);
  return written;
}

}  // namespace corvex::landed
