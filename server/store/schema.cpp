/*
 * Brings the core schema up to date by running an ordered list of SQL scripts, recording each
 * applied version in schema_migrations so a script runs once per database. migrate_core reads the
 * highest recorded version and runs every later script in its own write transaction, together with
 * the row recording it. It then hands over to the ledger's own migration. Script i of kMigrations
 * is version i + 1, so scripts may only be appended: an already recorded script is never run
 * again, even if its text changes.
 */
#include "store/schema.hpp"

#include <vector>

#include "common/clock.hpp"
#include "store/backends.hpp"

#include "store/ledger_store.hpp"

namespace corvex::store {

namespace {
// Position fixes the version: the first entry is version 1. Later entries alter tables made by
// earlier ones (the third adds columns to notifications, the fourth to users), so they only work
// in this order.
const std::vector<const char*> kMigrations = {
    // 1: identity, access and tokens
    R"sql(
CREATE TABLE settings(key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE enterprises(
  id TEXT PRIMARY KEY, name TEXT NOT NULL, name_key TEXT NOT NULL UNIQUE,
  sso_provider TEXT, sso_enforced INTEGER NOT NULL DEFAULT 0, created_at TEXT NOT NULL);
CREATE TABLE users(
  id TEXT PRIMARY KEY, home_enterprise_id TEXT NOT NULL REFERENCES enterprises(id),
  username TEXT NOT NULL, username_key TEXT NOT NULL, display_name TEXT, email TEXT,
  password_hash TEXT NOT NULL, is_admin INTEGER NOT NULL DEFAULT 0, avatar_url TEXT,
  created_at TEXT NOT NULL, UNIQUE(home_enterprise_id, username_key));
CREATE TABLE memberships(
  user_id TEXT NOT NULL REFERENCES users(id), enterprise_id TEXT NOT NULL REFERENCES enterprises(id),
  role TEXT NOT NULL DEFAULT 'member', PRIMARY KEY(user_id, enterprise_id));
CREATE INDEX memberships_by_enterprise ON memberships(enterprise_id);
CREATE TABLE product_grants(
  user_id TEXT NOT NULL REFERENCES users(id), product_id TEXT NOT NULL, PRIMARY KEY(user_id, product_id));
CREATE TABLE auth_sessions(
  id TEXT PRIMARY KEY, user_id TEXT NOT NULL REFERENCES users(id), enterprise_id TEXT NOT NULL,
  product_id TEXT NOT NULL, created_at INTEGER NOT NULL, revoked_at INTEGER);
CREATE TABLE refresh_tokens(
  token_hash TEXT PRIMARY KEY, session_id TEXT NOT NULL REFERENCES auth_sessions(id),
  enterprise_id TEXT NOT NULL, expires_at INTEGER NOT NULL, used_at INTEGER, created_at INTEGER NOT NULL);
CREATE INDEX refresh_tokens_by_session ON refresh_tokens(session_id);
CREATE TABLE tickets(
  ticket_hash TEXT PRIMARY KEY, kind TEXT NOT NULL, user_id TEXT NOT NULL REFERENCES users(id),
  enterprise_id TEXT NOT NULL, expires_at INTEGER NOT NULL, used_at INTEGER);
)sql",
    // 2: notifications, avatars, files, shares, numbering, record history, releases
    R"sql(
CREATE TABLE notifications(
  seq INTEGER PRIMARY KEY, id TEXT NOT NULL UNIQUE, enterprise_id TEXT NOT NULL, user_id TEXT NOT NULL,
  title TEXT NOT NULL, body TEXT NOT NULL DEFAULT '', severity TEXT NOT NULL DEFAULT 'info',
  category TEXT, type TEXT, data TEXT NOT NULL DEFAULT '{}', is_read INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL);
CREATE INDEX notifications_by_user ON notifications(enterprise_id, user_id, seq);
CREATE TABLE avatars(
  id TEXT PRIMARY KEY, user_id TEXT NOT NULL REFERENCES users(id), mime TEXT NOT NULL,
  data BLOB NOT NULL, created_at TEXT NOT NULL);
CREATE TABLE download_files(
  job_id TEXT PRIMARY KEY, enterprise_id TEXT NOT NULL, filename TEXT NOT NULL, mime TEXT NOT NULL,
  data BLOB NOT NULL);
CREATE TABLE shares(
  seq INTEGER PRIMARY KEY, id TEXT NOT NULL UNIQUE, enterprise_id TEXT NOT NULL,
  resource_type TEXT NOT NULL, resource_id TEXT NOT NULL, target_user_id TEXT NOT NULL REFERENCES users(id),
  permission TEXT NOT NULL, expires_at TEXT, created_by TEXT NOT NULL, created_at TEXT NOT NULL,
  UNIQUE(enterprise_id, resource_type, resource_id, target_user_id));
CREATE TABLE serials(
  enterprise_id TEXT NOT NULL, key TEXT NOT NULL, last INTEGER NOT NULL, PRIMARY KEY(enterprise_id, key));
CREATE TABLE record_history(
  seq INTEGER PRIMARY KEY, enterprise_id TEXT NOT NULL, resource TEXT NOT NULL, record_id TEXT NOT NULL,
  action TEXT NOT NULL, from_status TEXT, to_status TEXT, comment TEXT, user_id TEXT, at TEXT NOT NULL);
CREATE INDEX record_history_by_record ON record_history(enterprise_id, resource, record_id, seq);
CREATE TABLE release_components(
  channel TEXT NOT NULL, component TEXT NOT NULL, component_type TEXT NOT NULL, version TEXT NOT NULL,
  min_version TEXT, enforcement TEXT NOT NULL DEFAULT 'optional', PRIMARY KEY(channel, component));
)sql",
    // 3: who sent a notification a person wrote (none: the system)
    R"sql(
ALTER TABLE notifications ADD COLUMN sender_id TEXT;
ALTER TABLE notifications ADD COLUMN sender_name TEXT;
)sql",
    // 4: business roles per membership and disabled accounts. Colleagues of an older database
    // could do everything in the product, so they keep that as 管理员 until someone re-roles them.
    R"sql(
ALTER TABLE users ADD COLUMN disabled_at INTEGER;
UPDATE memberships SET role = 'admin' WHERE role NOT IN ('admin', 'buyer', 'planner', 'clerk', 'reader');
INSERT OR IGNORE INTO settings(key, value) VALUES('access_stamp', '0');
)sql",
    // 5: authorisations with outside platforms under way (the OAuth `state` and the code issued for it)
    R"sql(
CREATE TABLE oauth_states(
  state_hash TEXT PRIMARY KEY, provider TEXT NOT NULL, enterprise_id TEXT NOT NULL, user_id TEXT NOT NULL,
  expires_at INTEGER NOT NULL, code_hash TEXT UNIQUE, account_id TEXT, used_at INTEGER);
)sql",
};
}  // namespace

void migrate_core(Connection& conn) {
  install_compat(conn);
  // IF NOT EXISTS lets this run on every start, on a new file as on a database that is already
  // migrated.
  conn.exec_script("CREATE TABLE IF NOT EXISTS schema_migrations(version INTEGER PRIMARY KEY, applied_at TEXT NOT NULL)");
  int64_t current = 0;
  {
    // MAX over an empty table is NULL, and COALESCE turns it into 0, so a new database starts from
    // the first script.
    auto st = conn.prepare("SELECT COALESCE(MAX(version), 0) FROM schema_migrations");
    if (st.step()) current = st.get_int(0);
  }
  // Example: with versions 1 to 3 recorded, current is 3, so the loop runs the scripts at indices
  // 3 and 4 and records versions 4 and 5. On an up-to-date database current equals the list's size
  // and nothing runs.
  for (size_t i = size_t(current); i < kMigrations.size(); ++i) {
    // The script and the row recording its version are committed together by tx.commit(). An
    // exception from exec_script leaves the loop before the version row is written.
    WriteTx tx(conn);
    conn.exec_script(kMigrations[i]);
    // The recorded version is i + 1, the script's 1-based position, which is what the next start
    // reads back through MAX. applied_at is the current time as ISO UTC text.
    conn.prepare("INSERT INTO schema_migrations(version, applied_at) VALUES(?, ?)")
        .bind_all(int64_t(i + 1), format_iso_utc(system_now_ms()))
        .run();
    tx.commit();
  }
  // The stock ledger's tables are created if missing (they only ever gain tables and indexes).
  ledger::migrate(conn);
}

}  // namespace corvex::store
