// The two stores behind store::Connection. Only store/ sees this header.
#pragma once
#include <memory>
#include <string>

#include "store/db.hpp"

namespace corvex::store {

std::unique_ptr<Connection> open_sqlite(const std::string& path);
std::unique_ptr<Connection> open_postgres(const std::string& url);

// Starts a write transaction as the backend needs it (see WriteTx).
void begin_write(Connection& conn);

// PostgreSQL: the functions and operators SQLite has and the shared SQL uses (json_extract,
// `->> '$.field'` on text, json_each, total, ifnull, instr, two-argument min and max).
void install_compat(Connection& conn);

// The SQL of this layer as PostgreSQL takes it: numbered parameters, INSERT OR IGNORE as an
// ON CONFLICT clause, LIKE as ILIKE (SQLite's LIKE ignores ASCII case).
std::string pg_statement(const std::string& sql);
// A schema script as PostgreSQL takes it: SQLite's storage types as PostgreSQL column types.
std::string pg_schema(const std::string& sql);

}  // namespace corvex::store
