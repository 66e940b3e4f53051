// The embedded store: SQLite in WAL mode, one file.
#include <sqlite3.h>

#include "store/backends.hpp"

namespace corvex::store {

namespace {

// Turns a failing SQLite result into DbError. It uses the connection's own message when a handle
// exists and the generic text for the code otherwise. Extended result codes are on, so only the
// low byte is compared: every constraint variant (unique, foreign key, not null) is flagged as a
// constraint failure.
[[noreturn]] void fail(sqlite3* db, int rc, const std::string& what) {
  throw DbError(rc, what + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)), (rc & 0xff) == SQLITE_CONSTRAINT);
}

// Owns one prepared statement and finalizes it on destruction. It keeps the connection handle only
// to build error messages.
class SqliteStmt final : public StmtImpl {
 public:
  SqliteStmt(sqlite3_stmt* stmt, sqlite3* db) : stmt_(stmt), db_(db) {}
  ~SqliteStmt() override { sqlite3_finalize(stmt_); }

  void bind_text(int index, std::string_view text) override {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the view may point at a temporary that ends
    // after this call. The same holds for blobs below.
    check(sqlite3_bind_text(stmt_, index, text.data(), int(text.size()), SQLITE_TRANSIENT));
  }
  void bind_int(int index, int64_t value) override { check(sqlite3_bind_int64(stmt_, index, value)); }
  void bind_double(int index, double value) override { check(sqlite3_bind_double(stmt_, index, value)); }
  void bind_null(int index) override { check(sqlite3_bind_null(stmt_, index)); }
  void bind_blob(int index, std::string_view bytes) override {
    check(sqlite3_bind_blob(stmt_, index, bytes.data(), int(bytes.size()), SQLITE_TRANSIENT));
  }
  bool step() override {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // Any code other than ROW or DONE is an error. The statement is reset before throwing so a
    // later step starts it over from the beginning.
    sqlite3_reset(stmt_);
    fail(db_, rc, "step");
  }
  // Bindings are cleared as well as the cursor, so a reused statement starts with every parameter
  // NULL.
  void reset() override {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  int column_count() const override { return sqlite3_column_count(stmt_); }
  std::string column_name(int col) const override {
    const char* n = sqlite3_column_name(stmt_, col);
    return n ? n : "";
  }
  bool is_null(int col) const override { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }
  int64_t get_int(int col) const override { return sqlite3_column_int64(stmt_, col); }
  double get_double(int col) const override { return sqlite3_column_double(stmt_, col); }
  // The view points into SQLite's own buffer and stays valid only until the next step, reset or
  // type conversion on this column. A NULL column gives an empty view.
  std::string_view get_text_view(int col) const override {
    auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
    int n = sqlite3_column_bytes(stmt_, col);
    return p ? std::string_view(p, size_t(n)) : std::string_view();
  }
  // Only text reaches the default branch, so it maps to kText.
  Kind kind(int col) const override {
    switch (sqlite3_column_type(stmt_, col)) {
      case SQLITE_NULL: return Kind::kNull;
      case SQLITE_INTEGER: return Kind::kInt;
      case SQLITE_FLOAT: return Kind::kDouble;
      case SQLITE_BLOB: return Kind::kBlob;
      default: return Kind::kText;
    }
  }
  std::string get_blob(int col) const override {
    auto* p = static_cast<const char*>(sqlite3_column_blob(stmt_, col));
    int n = sqlite3_column_bytes(stmt_, col);
    return p ? std::string(p, size_t(n)) : std::string();
  }

 private:
  void check(int rc) {
    if (rc != SQLITE_OK) fail(db_, rc, "bind");
  }
  sqlite3_stmt* stmt_;
  sqlite3* db_;
};

class SqliteConnection final : public Connection {
 public:
  explicit SqliteConnection(const std::string& path) {
    // NOMUTEX opens the handle without SQLite's per-connection locking, so one connection must be
    // used by one thread at a time.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    int rc = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
      std::string msg = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
      // sqlite3_open_v2 can hand back a handle even when it fails. It is closed here, and
      // sqlite3_close on a null handle does nothing.
      sqlite3_close(db_);
      db_ = nullptr;
      throw DbError(rc, "cannot open database " + path + ": " + msg);
    }
    // Extended codes carry detail in the upper bits of rc, which is why constraint checks mask rc
    // with 0xff.
    sqlite3_extended_result_codes(db_, 1);
    // Waits up to 5000 ms for another connection's lock before returning a busy error.
    sqlite3_busy_timeout(db_, 5000);
    // Memory-mapped reads and a larger page cache keep list pages off the read() path.
    exec_script(
        "PRAGMA foreign_keys=ON; PRAGMA synchronous=NORMAL; PRAGMA temp_store=MEMORY; PRAGMA cache_size=-16000; "
        "PRAGMA mmap_size=268435456;");
  }
  ~SqliteConnection() override {
    // clear_cache runs before sqlite3_close, which refuses with SQLITE_BUSY while any statement of
    // the handle is still unfinalized.
    clear_cache();
    if (db_) sqlite3_close(db_);
  }

  void exec_script(const std::string& sql) override {
    char* err = nullptr;
    int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
      std::string msg = err ? err : sqlite3_errstr(rc);
      sqlite3_free(err);
      throw DbError(rc, "exec: " + msg, (rc & 0xff) == SQLITE_CONSTRAINT);
    }
  }
  int changes() const override { return sqlite3_changes(db_); }
  Backend backend() const override { return Backend::kSqlite; }
  std::vector<std::string> columns(const std::string& table, bool stored_only) override {
    std::vector<std::string> out;
    // hidden: 0 a column, 2 and 3 generated ones (1: hidden columns of virtual tables).
    auto st = prepare("SELECT name, hidden FROM pragma_table_xinfo(?) ORDER BY cid");
    st.bind(1, table);
    // With stored_only, only rows whose hidden flag is 0 are kept, which leaves out generated
    // columns. Without it every column is listed in cid order.
    while (st.step())
      if (!stored_only || st.get_int(1) == 0) out.push_back(st.get_text(0));
    return out;
  }
  std::vector<std::string> tables() override {
    std::vector<std::string> out;
    // Search tables (and their shadow tables) are rebuilt from the records by the server itself.
    auto st = prepare(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' AND name NOT GLOB '*_fts' "
        "AND name NOT GLOB '*_fts_*' ORDER BY rowid");
    while (st.step()) out.push_back(st.get_text(0));
    return out;
  }
  // This backend has no notification channel, so notify does nothing.
  void notify(const std::string&, const std::string&) override {}

 protected:
  std::unique_ptr<StmtImpl> make_stmt(const std::string& sql) override {
    sqlite3_stmt* stmt = nullptr;
    // SQLITE_PREPARE_PERSISTENT marks the statement as kept for reuse. Passing the length spares
    // SQLite a scan for the terminator.
    int rc = sqlite3_prepare_v3(db_, sql.c_str(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (rc != SQLITE_OK) fail(db_, rc, "prepare");
    return std::make_unique<SqliteStmt>(stmt, db_);
  }

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace

std::unique_ptr<Connection> open_sqlite(const std::string& path) { return std::make_unique<SqliteConnection>(path); }

}  // namespace corvex::store
