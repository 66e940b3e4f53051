#pragma once
#include "store/db.hpp"

namespace corvex::store {

// Brings the core tables (identity, tokens, notifications, files, shares, serials) up to date.
// Each step runs once and is recorded in schema_migrations; resource tables are the engine's.
void migrate_core(Connection& conn);

}  // namespace corvex::store
