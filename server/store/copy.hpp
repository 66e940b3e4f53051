// Copying a whole database between the stores (SQLite file ↔ PostgreSQL), for
// `corvex-suite-server copy-store`. The target's tables are made by the server's own start-up
// first; this moves the rows and proves them equal.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "store/db.hpp"

namespace corvex::store {

// Set in the target's settings while a copy runs; a server refuses to start on such a database.
inline constexpr const char* kCopyIncomplete = "copy_incomplete";

struct TableCheck {
  std::string table;
  int64_t source_rows = 0, target_rows = 0;
  std::string source_sum, target_sum;
  bool ok() const { return source_rows == target_rows && source_sum == target_sum; }
};

// The first table of `conn` holding a row (schema bookkeeping aside), or "" when there is none.
std::string first_table_with_rows(Connection& conn);

// Rows and an order-independent checksum of the stored columns `columns` of `table` (the copy
// marker left out), the same for the same data on either store.
std::pair<int64_t, std::string> table_checksum(Connection& conn, const std::string& table,
                                               const std::vector<std::string>& columns);

// Marks the target incomplete, replaces each table's rows with the source's (one transaction per
// table), compares counts and checksums, and removes the mark only when every table matches.
// `progress` hears of each table before it is copied; an exception from it (or anything else)
// leaves the mark in place.
std::vector<TableCheck> copy_store(Connection& from, Connection& to, const std::string& from_name,
                                   const std::function<void(const std::string& table)>& progress = {});

// The tables both sides compare, with the columns they share.
std::vector<std::pair<std::string, std::vector<std::string>>> shared_tables(Connection& a, Connection& b);

}  // namespace corvex::store
