// SQLite access: RAII connections and cached prepared statements, a small connection pool, and
// write transactions that serialise writers inside the process (so writers never meet SQLITE_BUSY).
#pragma once
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace corvex::store {

class DbError : public std::runtime_error {
 public:
  DbError(int code, const std::string& what) : std::runtime_error(what), code_(code) {}
  int code() const { return code_; }
  bool is_constraint() const;

 private:
  int code_;
};

// A cached statement borrowed from its connection; it is reset (and its bindings cleared) when
// the borrow ends, so an early return never leaves a statement half-run.
class Stmt {
 public:
  Stmt(sqlite3_stmt* stmt, sqlite3* db) : stmt_(stmt), db_(db) {}
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  Stmt(Stmt&& other) noexcept : stmt_(other.stmt_), db_(other.db_) { other.stmt_ = nullptr; }
  ~Stmt();

  Stmt& bind(int index, std::string_view text);
  Stmt& bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }
  Stmt& bind(int index, const char* text) { return bind(index, std::string_view(text)); }
  Stmt& bind(int index, int64_t value);
  Stmt& bind(int index, int value) { return bind(index, int64_t(value)); }
  Stmt& bind(int index, double value);
  Stmt& bind(int index, std::nullptr_t);
  Stmt& bind(int index, const std::optional<std::string>& text);
  Stmt& bind_blob(int index, std::string_view bytes);

  template <class... Args>
  Stmt& bind_all(const Args&... args) {
    int i = 1;
    (bind(i++, args), ...);
    return *this;
  }

  bool step();  // true while a row is available
  void run();   // steps to completion
  void reset();

  bool is_null(int col) const;
  int64_t get_int(int col) const;
  double get_double(int col) const;
  std::string get_text(int col) const;
  std::string_view get_text_view(int col) const;
  std::optional<std::string> get_opt_text(int col) const;
  std::string get_blob(int col) const;

 private:
  sqlite3_stmt* stmt_;
  sqlite3* db_;
};

class Connection {
 public:
  explicit Connection(const std::string& path);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Statements are prepared once per connection and kept; every statement takes bound parameters.
  Stmt prepare(const std::string& sql);
  // For schema changes and pragmas only: statements without parameters, written by us.
  void exec_script(const std::string& sql);
  int64_t last_insert_rowid() const;
  int changes() const;
  sqlite3* raw() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
  std::unordered_map<std::string, sqlite3_stmt*> cache_;
};

class Database;

// A connection on loan from the pool for as long as the lease lives.
class Lease {
 public:
  Lease(Database* db, Connection* conn) : db_(db), conn_(conn) {}
  Lease(Lease&& other) noexcept : db_(other.db_), conn_(other.conn_) { other.conn_ = nullptr; }
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;
  ~Lease();
  Connection& operator*() const { return *conn_; }
  Connection* operator->() const { return conn_; }

 private:
  Database* db_;
  Connection* conn_;
};

class Database {
 public:
  // path ":memory:" keeps everything in one private connection (tests); a file path gets WAL mode
  // and a pool of connections so that readers run beside the single writer. The pool opens
  // connections as requests need them: `pool_size`, and past it up to kMaxConnections when every
  // one is busy (a connection is kept once opened).
  static constexpr int kMaxConnections = 64;
  Database(std::string path, int pool_size = 8);
  ~Database();

  Lease acquire();
  std::mutex& write_mutex() { return write_mutex_; }
  const std::string& path() const { return path_; }
  bool in_memory() const { return in_memory_; }

 private:
  friend class Lease;
  void release(Connection* conn);
  std::unique_ptr<Connection> open_connection();

  std::string path_;
  bool in_memory_;
  int pool_size_;
  std::mutex mutex_;
  std::condition_variable available_;
  std::vector<std::unique_ptr<Connection>> all_;
  std::vector<Connection*> idle_;
  std::mutex write_mutex_;
};

// BEGIN IMMEDIATE under the process-wide write lock; rolls back unless committed.
class WriteTx {
 public:
  WriteTx(Database& db, Connection& conn);
  ~WriteTx();
  WriteTx(const WriteTx&) = delete;
  WriteTx& operator=(const WriteTx&) = delete;
  void commit();
  void rollback();
  bool active() const { return active_; }

 private:
  Connection& conn_;
  std::unique_lock<std::mutex> lock_;
  bool active_ = false;
};

}  // namespace corvex::store
