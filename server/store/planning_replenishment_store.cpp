/*
 * Reads two per-product views of one enterprise's stock ledger: current stock totals and units
 * sold in a time window. Both queries group by sku_id, so each map holds one entry per product
 * that has matching rows. A product with no rows is absent rather than zero.
 */
#include "store/planning_replenishment_store.hpp"

#include "store/ledger_store.hpp"

namespace corvex::store::replenishment {

namespace {
// Record kinds that count as sales: units that left the enterprise's stock for good.
const std::vector<std::string> kSalesKinds = {"outbound", "ship_out", "assembly_out"};
}  // namespace

std::map<std::string, ProductStock> stock_by_product(Connection& conn, const std::string& ent) {
  auto st = conn.prepare(
      "SELECT sku_id, SUM(quantity), SUM(inbound + transfer_in_transit) FROM stock_lines WHERE ent = ? GROUP BY sku_id");
  st.bind_all(ent);
  std::map<std::string, ProductStock> out;
  while (st.step()) out[st.get_text(0)] = {st.get_int(1), st.get_int(2)};
  return out;
}

// Sales records carry a negative change_qty, so summing its negation gives positive units sold.
// The change_qty < 0 filter means a positive row of a sales kind never lowers the total.
std::map<std::string, int64_t> sales_by_product(Connection& conn, const std::string& ent, int64_t from_ms, int64_t to_ms) {
  auto st = conn.prepare(
      "SELECT sku_id, SUM(-change_qty) FROM stock_records INDEXED BY stock_records_by_time "
      "WHERE ent = ? AND at_ms >= ? AND at_ms < ? AND change_type IN (" + ledger::sql_kinds(kSalesKinds) +
      ") AND change_qty < 0 GROUP BY sku_id");
  st.bind_all(ent, from_ms, to_ms);
  std::map<std::string, int64_t> out;
  while (st.step()) out[st.get_text(0)] = st.get_int(1);
  return out;
}

}  // namespace corvex::store::replenishment
