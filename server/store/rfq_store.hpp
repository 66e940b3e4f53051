// Look-ups of the freight quotation portal, which a supplier reaches without an enterprise: its
// access token names the supplier record and, with it, the enterprise.
#pragma once
#include <optional>
#include <string>

#include "store/db.hpp"

namespace corvex::store::rfq {

struct Owned {
  std::string ent;
  std::string doc;  // the record's JSON text
};

// The record of `table` whose indexed `column` equals `value`, in whichever enterprise holds it.
// Table and column are the resource's own names, never request data.
std::optional<Owned> find_by_unique(Connection& conn, const std::string& table, const std::string& column,
                                    const std::string& value);

}  // namespace corvex::store::rfq
