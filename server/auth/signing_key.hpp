// The key that signs access and id tokens (and download links). It never lives in the database:
// a copy of the database alone must not be enough to mint tokens.
//
// Source, first match wins: CORVEX_TOKEN_SECRET (passed in as env_secret), else the key file
// `<database>.key` beside the database (0600; created on first start). A database from before the
// key file still holding its key in clear has it moved into the file and deleted. When the key
// in use differs from the one the database last saw, every session ends.
#pragma once
#include <cstdint>
#include <string>

#include "store/db.hpp"

namespace corvex::auth {

std::string signing_key_path(const std::string& db_path);  // empty for an in-memory database
// A copied database keeps its sessions: the source's key file (if any) becomes the target's,
// unless the target already has one. True when a key was copied.
bool copy_key_file(const std::string& from_db, const std::string& to_db);

// Throws std::runtime_error with a message for the operator (unreadable or exposed key file).
std::string load_signing_key(store::Connection& conn, const std::string& db_path, const std::string& env_secret,
                             int64_t now_ms);

}  // namespace corvex::auth
