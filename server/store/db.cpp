#include "store/db.hpp"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

namespace corvex::store {

bool DbError::is_constraint() const { return (code_ & 0xff) == SQLITE_CONSTRAINT; }

namespace {
[[noreturn]] void fail(sqlite3* db, int rc, const std::string& what) {
  throw DbError(rc, what + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
}
}  // namespace

Stmt::~Stmt() {
  if (stmt_) {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
}

Stmt& Stmt::bind(int index, std::string_view text) {
  int rc = sqlite3_bind_text(stmt_, index, text.data(), int(text.size()), SQLITE_TRANSIENT);
  if (rc != SQLITE_OK) fail(db_, rc, "bind");
  return *this;
}
Stmt& Stmt::bind(int index, int64_t value) {
  int rc = sqlite3_bind_int64(stmt_, index, value);
  if (rc != SQLITE_OK) fail(db_, rc, "bind");
  return *this;
}
Stmt& Stmt::bind(int index, double value) {
  int rc = sqlite3_bind_double(stmt_, index, value);
  if (rc != SQLITE_OK) fail(db_, rc, "bind");
  return *this;
}
Stmt& Stmt::bind(int index, std::nullptr_t) {
  int rc = sqlite3_bind_null(stmt_, index);
  if (rc != SQLITE_OK) fail(db_, rc, "bind");
  return *this;
}
Stmt& Stmt::bind(int index, const std::optional<std::string>& text) {
  return text ? bind(index, std::string_view(*text)) : bind(index, nullptr);
}
Stmt& Stmt::bind_blob(int index, std::string_view bytes) {
  int rc = sqlite3_bind_blob(stmt_, index, bytes.data(), int(bytes.size()), SQLITE_TRANSIENT);
  if (rc != SQLITE_OK) fail(db_, rc, "bind");
  return *this;
}

bool Stmt::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  sqlite3_reset(stmt_);
  fail(db_, rc, "step");
}
void Stmt::run() {
  while (step()) {
  }
}
void Stmt::reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

bool Stmt::is_null(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }
int64_t Stmt::get_int(int col) const { return sqlite3_column_int64(stmt_, col); }
double Stmt::get_double(int col) const { return sqlite3_column_double(stmt_, col); }
std::string_view Stmt::get_text_view(int col) const {
  auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
  int n = sqlite3_column_bytes(stmt_, col);
  return p ? std::string_view(p, size_t(n)) : std::string_view();
}
std::string Stmt::get_text(int col) const { return std::string(get_text_view(col)); }
std::optional<std::string> Stmt::get_opt_text(int col) const {
  if (is_null(col)) return std::nullopt;
  return get_text(col);
}
std::string Stmt::get_blob(int col) const {
  auto* p = static_cast<const char*>(sqlite3_column_blob(stmt_, col));
  int n = sqlite3_column_bytes(stmt_, col);
  return p ? std::string(p, size_t(n)) : std::string();
}

Connection::Connection(const std::string& path) {
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  int rc = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
  if (rc != SQLITE_OK) {
    std::string msg = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    sqlite3_close(db_);
    db_ = nullptr;
    throw DbError(rc, "cannot open database " + path + ": " + msg);
  }
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, 5000);
  // Memory-mapped reads and a larger page cache keep list pages off the read() path.
  exec_script(
      "PRAGMA foreign_keys=ON; PRAGMA synchronous=NORMAL; PRAGMA temp_store=MEMORY; PRAGMA cache_size=-16000; "
      "PRAGMA mmap_size=268435456;");
}

Connection::~Connection() {
  for (auto& [sql, stmt] : cache_) sqlite3_finalize(stmt);
  if (db_) sqlite3_close(db_);
}

Stmt Connection::prepare(const std::string& sql) {
  auto it = cache_.find(sql);
  if (it == cache_.end()) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v3(db_, sql.c_str(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (rc != SQLITE_OK) fail(db_, rc, "prepare");
    it = cache_.emplace(sql, stmt).first;
  }
  return Stmt(it->second, db_);
}

void Connection::exec_script(const std::string& sql) {
  char* err = nullptr;
  int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    std::string msg = err ? err : sqlite3_errstr(rc);
    sqlite3_free(err);
    throw DbError(rc, "exec: " + msg);
  }
}

int64_t Connection::last_insert_rowid() const { return sqlite3_last_insert_rowid(db_); }
int Connection::changes() const { return sqlite3_changes(db_); }

Lease::~Lease() {
  if (conn_) db_->release(conn_);
}

Database::Database(std::string path, int pool_size)
    : path_(std::move(path)), in_memory_(path_ == ":memory:"), pool_size_(in_memory_ ? 1 : pool_size) {
  if (!in_memory_) {
    // The database holds password hashes and the token signing key: owner-only from the start.
    std::filesystem::path p(path_);
    if (p.has_parent_path()) {
      std::error_code ec;
      if (!std::filesystem::exists(p.parent_path())) {
        std::filesystem::create_directories(p.parent_path(), ec);
        ::chmod(p.parent_path().c_str(), 0700);
      }
    }
    mode_t old = ::umask(077);
    auto first = open_connection();
    ::umask(old);
    ::chmod(path_.c_str(), 0600);
    first->exec_script("PRAGMA journal_mode=WAL;");
    idle_.push_back(first.get());
    all_.push_back(std::move(first));
  } else {
    auto first = open_connection();
    idle_.push_back(first.get());
    all_.push_back(std::move(first));
  }
}

Database::~Database() = default;

std::unique_ptr<Connection> Database::open_connection() { return std::make_unique<Connection>(path_); }

Lease Database::acquire() {
  std::unique_lock lock(mutex_);
  while (idle_.empty()) {
    // Beyond the configured size the pool still grows, up to a hard cap, rather than make a
    // cheap request wait behind slow ones for a connection (WAL readers do not block each other).
    if (int(all_.size()) < (in_memory_ ? 1 : std::max(pool_size_, kMaxConnections))) {
      auto conn = open_connection();
      Connection* raw = conn.get();
      all_.push_back(std::move(conn));
      return Lease(this, raw);
    }
    available_.wait(lock);
  }
  Connection* conn = idle_.back();
  idle_.pop_back();
  return Lease(this, conn);
}

void Database::release(Connection* conn) {
  {
    std::lock_guard lock(mutex_);
    idle_.push_back(conn);
  }
  available_.notify_one();
}

WriteTx::WriteTx(Database& db, Connection& conn) : conn_(conn), lock_(db.write_mutex()) {
  conn_.prepare("BEGIN IMMEDIATE").run();
  active_ = true;
}

WriteTx::~WriteTx() {
  if (active_) {
    try {
      rollback();
    } catch (...) {
    }
  }
}

void WriteTx::commit() {
  if (!active_) return;
  conn_.prepare("COMMIT").run();
  active_ = false;
  lock_.unlock();
}

void WriteTx::rollback() {
  if (!active_) return;
  active_ = false;
  conn_.prepare("ROLLBACK").run();
  lock_.unlock();
}

}  // namespace corvex::store
