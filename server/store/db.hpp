// The store: one interface over two databases. A file path opens SQLite (the embedded default);
// a postgresql:// URL opens PostgreSQL, where several server processes may share one database.
//
// Everything above this layer writes one SQL: `?` parameters, `INSERT ... ON CONFLICT`, `RETURNING`,
// `doc ->> '$.field'` on a document column, `json_each(...)`, `total(...)`, `LIKE` matching ASCII
// letters of either case. The PostgreSQL connection renders it (store/pg.cpp) and installs the
// few functions it lacks (store/pg_compat.cpp). Where the two really differ (generated document
// columns, text search, table introspection, write locking) the caller asks the connection's
// backend() or a method here, and that choice lives in one place per concern.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace corvex::store {

enum class Backend { kSqlite, kPostgres };

bool is_postgres_url(std::string_view target);
// A database name for messages and logs: a URL with any password masked.
std::string redact_url(const std::string& url);

class DbError : public std::runtime_error {
 public:
  DbError(int code, const std::string& what, bool constraint = false)
      : std::runtime_error(what), code_(code), constraint_(constraint) {}
  int code() const { return code_; }
  // A unique key, check or foreign key refused the write.
  bool is_constraint() const { return constraint_; }

 private:
  int code_;
  bool constraint_;
};

// One prepared statement of a connection, as the backend keeps it.
class StmtImpl {
 public:
  virtual ~StmtImpl() = default;
  virtual void bind_text(int index, std::string_view text) = 0;
  virtual void bind_int(int index, int64_t value) = 0;
  virtual void bind_double(int index, double value) = 0;
  virtual void bind_null(int index) = 0;
  virtual void bind_blob(int index, std::string_view bytes) = 0;
  virtual bool step() = 0;
  virtual void reset() = 0;
  virtual int column_count() const = 0;
  virtual std::string column_name(int col) const = 0;
  virtual bool is_null(int col) const = 0;
  virtual int64_t get_int(int col) const = 0;
  virtual double get_double(int col) const = 0;
  virtual std::string_view get_text_view(int col) const = 0;
  virtual std::string get_blob(int col) const = 0;
  // What the value in the column is, as both stores can say it.
  enum class Kind { kNull, kInt, kDouble, kText, kBlob };
  virtual Kind kind(int col) const = 0;
};

// A cached statement borrowed from its connection; it is reset (and its bindings cleared) when
// the borrow ends, so an early return never leaves a statement half-run.
class Stmt {
 public:
  explicit Stmt(StmtImpl* impl) : impl_(impl) {}
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  Stmt(Stmt&& other) noexcept : impl_(other.impl_) { other.impl_ = nullptr; }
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

  int column_count() const { return impl_->column_count(); }
  std::string column_name(int col) const { return impl_->column_name(col); }
  bool is_null(int col) const { return impl_->is_null(col); }
  int64_t get_int(int col) const { return impl_->get_int(col); }
  double get_double(int col) const { return impl_->get_double(col); }
  std::string get_text(int col) const { return std::string(impl_->get_text_view(col)); }
  std::string_view get_text_view(int col) const { return impl_->get_text_view(col); }
  std::optional<std::string> get_opt_text(int col) const;
  std::string get_blob(int col) const { return impl_->get_blob(col); }
  StmtImpl::Kind kind(int col) const { return impl_->kind(col); }

 private:
  StmtImpl* impl_;
};

class Connection {
 public:
  virtual ~Connection() = default;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Statements are prepared once per connection and kept; every statement takes bound parameters.
  Stmt prepare(const std::string& sql);
  // For schema changes only: statements without parameters, written by us. On PostgreSQL the
  // column types are rendered (see store/pg.cpp) so that one declaration serves both stores.
  virtual void exec_script(const std::string& sql) = 0;
  // Rows the last INSERT, UPDATE or DELETE changed.
  virtual int changes() const = 0;
  virtual Backend backend() const = 0;
  bool postgres() const { return backend() == Backend::kPostgres; }
  // The columns of a table in declaration order (empty when there is no such table); with
  // `stored_only`, without the ones computed from others.
  virtual std::vector<std::string> columns(const std::string& table, bool stored_only = false) = 0;
  bool has_table(const std::string& table) { return !columns(table).empty(); }
  bool has_column(const std::string& table, const std::string& column);
  // The store's own tables (not its indexes or search tables), in creation order.
  virtual std::vector<std::string> tables() = 0;
  // Announce `payload` on `channel` to every process listening on this database once the
  // current transaction commits (PostgreSQL); nothing on SQLite, where one process owns the file.
  virtual void notify(const std::string& channel, const std::string& payload) = 0;

 protected:
  Connection() = default;
  virtual std::unique_ptr<StmtImpl> make_stmt(const std::string& sql) = 0;
  // Backends finalise their statements before they close the connection.
  void clear_cache() { cache_.clear(); }

 private:
  std::unordered_map<std::string, std::unique_ptr<StmtImpl>> cache_;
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
  // target ":memory:" keeps everything in one private connection (tests); a file path gets WAL
  // mode; a postgresql:// URL connects to that database. Either way a pool of connections lets
  // readers run beside the writer. The pool opens connections as requests need them: `pool_size`,
  // and past it up to kMaxConnections when every one is busy (a connection is kept once opened).
  static constexpr int kMaxConnections = 64;
  Database(std::string target, int pool_size = 8);
  ~Database();

  Lease acquire();
  std::mutex& write_mutex() { return write_mutex_; }
  const std::string& path() const { return path_; }
  bool in_memory() const { return in_memory_; }
  Backend backend() const { return backend_; }
  bool postgres() const { return backend_ == Backend::kPostgres; }
  // A target for messages: the connection string or file name without any password.
  std::string display_name() const;

 private:
  friend class Lease;
  void release(Connection* conn);
  std::unique_ptr<Connection> open_connection();

  std::string path_;
  Backend backend_;
  bool in_memory_;
  int pool_size_;
  std::mutex mutex_;
  std::condition_variable available_;
  std::vector<std::unique_ptr<Connection>> all_;
  std::vector<Connection*> idle_;
  std::mutex write_mutex_;
};

// A write transaction. Writers take turns: inside the process under the write lock and, on
// PostgreSQL, across processes under one transaction-scoped advisory lock taken first thing, so
// every writer reads the state the previous one committed (numbering, stock postings, unique and
// one-default checks hold between processes as they do between threads). Rolls back unless
// committed.
class WriteTx {
 public:
  WriteTx(Database& db, Connection& conn);
  // Outside the pool (start-up, maintenance): without the in-process lock.
  explicit WriteTx(Connection& conn);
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

// Held while a process sets the database up (migrations, tables, indexes, the token key) so that
// processes starting together on one PostgreSQL database do it one after the other.
class SetupLock {
 public:
  explicit SetupLock(Connection& conn);
  ~SetupLock();
  SetupLock(const SetupLock&) = delete;
  SetupLock& operator=(const SetupLock&) = delete;

 private:
  Connection& conn_;
};

// PostgreSQL: calls `on_message(payload)` on a thread of its own for every NOTIFY on `channel`,
// reconnecting after a lost connection, until destroyed.
class Listener {
 public:
  Listener(std::string url, std::string channel, std::function<void(const std::string&)> on_message);
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
  // True once LISTEN is in place (tests wait for it before they write).
  bool listening() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// Opens a connection of either store outside any pool (copy-store, maintenance commands).
std::unique_ptr<Connection> open(const std::string& target);

}  // namespace corvex::store
