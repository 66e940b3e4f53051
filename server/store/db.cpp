/*
 * Pools connections to either store behind one interface and wraps each cached statement, pooled
 * connection and transaction in an object that undoes itself when it goes out of scope.
 * Connection::prepare hands out a Stmt over a statement kept in the connection's cache, and the
 * Stmt's destructor resets it for the next borrower. Database::acquire lends a connection as a
 * Lease and puts it back on the idle list when the lease ends, waking one waiting caller. WriteTx
 * can hold the database's write mutex for as long as the transaction is open. SetupLock takes a
 * PostgreSQL advisory lock for its lifetime and does nothing on SQLite.
 */
#include "store/db.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "store/backends.hpp"

namespace corvex::store {

bool is_postgres_url(std::string_view target) {
  return target.starts_with("postgresql://") || target.starts_with("postgres://");
}

// A moved-from Stmt has a null impl and skips the reset; every other borrow leaves the cached
// statement reset for the next prepare of the same text.
Stmt::~Stmt() {
  if (impl_) impl_->reset();
}

Stmt& Stmt::bind(int index, std::string_view text) {
  impl_->bind_text(index, text);
  return *this;
}
Stmt& Stmt::bind(int index, int64_t value) {
  impl_->bind_int(index, value);
  return *this;
}
Stmt& Stmt::bind(int index, double value) {
  impl_->bind_double(index, value);
  return *this;
}
Stmt& Stmt::bind(int index, std::nullptr_t) {
  impl_->bind_null(index);
  return *this;
}
Stmt& Stmt::bind(int index, const std::optional<std::string>& text) {
  // An empty optional is bound as SQL NULL, so a nullable text column can take a value or nothing
  // through one call.
  return text ? bind(index, std::string_view(*text)) : bind(index, nullptr);
}
Stmt& Stmt::bind_blob(int index, std::string_view bytes) {
  impl_->bind_blob(index, bytes);
  return *this;
}
bool Stmt::step() { return impl_->step(); }
// Steps until no row is left and drops every row, so it suits statements whose results are not
// read.
void Stmt::run() {
  while (step()) {
  }
}
void Stmt::reset() { impl_->reset(); }
std::optional<std::string> Stmt::get_opt_text(int col) const {
  if (is_null(col)) return std::nullopt;
  return get_text(col);
}

// The cache is keyed by the exact SQL text, and the returned Stmt shares the cached impl. Two
// Stmts alive at once for the same text would therefore step and bind the same statement.
Stmt Connection::prepare(const std::string& sql) {
  auto it = cache_.find(sql);
  if (it == cache_.end()) it = cache_.emplace(sql, make_stmt(sql)).first;
  return Stmt(it->second.get());
}

// Reads the table's whole column list on each call; for a missing table the list is empty and the
// answer is false.
bool Connection::has_column(const std::string& table, const std::string& column) {
  auto cols = columns(table);
  return std::find(cols.begin(), cols.end(), column) != cols.end();
}

std::unique_ptr<Connection> open(const std::string& target) {
  if (is_postgres_url(target)) return open_postgres(target);
  return open_sqlite(target);
}

Lease::~Lease() {
  if (conn_) db_->release(conn_);
}

Database::Database(std::string path, int pool_size)
    : path_(std::move(path)),
      backend_(is_postgres_url(path_) ? Backend::kPostgres : Backend::kSqlite),
      in_memory_(path_ == ":memory:"),
      pool_size_(in_memory_ ? 1 : pool_size) {
  if (backend_ == Backend::kSqlite && !in_memory_) {
    // The database holds password hashes and the token signing key: owner-only from the start.
    std::filesystem::path p(path_);
    if (p.has_parent_path()) {
      std::error_code ec;
      if (!std::filesystem::exists(p.parent_path())) {
        std::filesystem::create_directories(p.parent_path(), ec);
        ::chmod(p.parent_path().c_str(), 0700);
      }
    }
    // The restrictive umask covers the first open, so a file that SQLite creates there gets no
    // group or other bits; the chmod afterwards also narrows a file that already existed.
    mode_t old = ::umask(077);
    auto first = open_connection();
    ::umask(old);
    ::chmod(path_.c_str(), 0600);
    // Only the first connection sets WAL; later connections come from open_connection and rely on
    // the mode already being set on the file.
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

std::string Database::display_name() const { return backend_ == Backend::kPostgres ? redact_url(path_) : path_; }

std::unique_ptr<Connection> Database::open_connection() { return open(path_); }

Lease Database::acquire() {
  std::unique_lock lock(mutex_);
  // The loop re-checks after every wake-up, because a woken waiter can find the idle list emptied
  // again by another caller.
  while (idle_.empty()) {
    // Beyond the configured size the pool still grows, up to a hard cap, rather than make a
    // cheap request wait behind slow ones for a connection (readers do not block each other).
    if (int(all_.size()) < (in_memory_ ? 1 : std::max(pool_size_, kMaxConnections))) {
      auto conn = open_connection();
      Connection* raw = conn.get();
      all_.push_back(std::move(conn));
      return Lease(this, raw);
    }
    // The wait releases mutex_ until release() notifies, then takes it back before the loop checks
    // again.
    available_.wait(lock);
  }
  // Idle connections are reused last-in first-out, so the most recently returned connection is
  // lent first.
  Connection* conn = idle_.back();
  idle_.pop_back();
  return Lease(this, conn);
}

void Database::release(Connection* conn) {
  {
    std::lock_guard lock(mutex_);
    idle_.push_back(conn);
  }
  // Notifies after the lock is dropped, so the woken waiter can take mutex_ straight away.
  available_.notify_one();
}

// lock_ is initialised before the body runs, so the in-process write mutex is already held when
// begin_write starts the transaction.
WriteTx::WriteTx(Database& db, Connection& conn) : conn_(conn), lock_(db.write_mutex()) {
  begin_write(conn_);
  active_ = true;
}

WriteTx::WriteTx(Connection& conn) : conn_(conn) {
  begin_write(conn_);
  active_ = true;
}

// Errors from the rollback are swallowed because the destructor may run while an exception is
// already unwinding.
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
  // The write mutex is freed only after COMMIT has run, so the next writer in this process sees
  // the committed state.
  if (lock_.owns_lock()) lock_.unlock();
}

void WriteTx::rollback() {
  if (!active_) return;
  // The transaction is marked inactive and unlocked before ROLLBACK runs, so a failing ROLLBACK
  // neither keeps the mutex held nor makes the destructor try again.
  active_ = false;
  if (lock_.owns_lock()) lock_.unlock();
  conn_.prepare("ROLLBACK").run();
}

SetupLock::SetupLock(Connection& conn) : conn_(conn) {
  if (conn_.postgres()) conn_.prepare("SELECT pg_advisory_lock(7302155)").run();
}
SetupLock::~SetupLock() {
  try {
    if (conn_.postgres()) conn_.prepare("SELECT pg_advisory_unlock(7302155)").run();
  } catch (...) {
  }
}

}  // namespace corvex::store
