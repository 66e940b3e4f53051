/*
 * Finds one record by a unique column across every enterprise. It returns the owning enterprise
 * with the record's JSON text, or nothing when no row matches.
 */
#include "store/rfq_store.hpp"

namespace corvex::store::rfq {

std::optional<Owned> find_by_unique(Connection& conn, const std::string& table, const std::string& column,
                                    const std::string& value) {
  auto st = conn.prepare("SELECT ent, doc FROM " + table + " WHERE " + column + " = ? LIMIT 1");
  st.bind_all(value);
  if (!st.step()) return std::nullopt;
  return Owned{st.get_text(0), st.get_text(1)};
}

}  // namespace corvex::store::rfq
