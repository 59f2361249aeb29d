#pragma once
// A thin RAII layer over the SQLite C API. Every call returns a result; the
// error text is SQLite's own message where SQLite gives one ("database is
// locked", "UNIQUE constraint failed: users.username"), else
// "Error code N: description", else one of this layer's texts below.
//
// Thread safety: a Connection is used by one thread at a time (the program
// opens connections without SQLite's own mutex; Database serialises callers).
// Values are always bound as parameters; never format a value into SQL text.

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <variant>
#include <vector>

#include "common/result.hpp"

namespace tavolyn::db {

struct DbError {
  int code = 0;           // SQLite's primary result code; 0 for this layer's own checks
  int extended_code = 0;  // SQLite's extended result code
  std::string message;

  const std::string& text() const { return message; }
  bool is_busy() const { return code == SQLITE_BUSY || code == SQLITE_LOCKED; }
  bool is_constraint() const { return code == SQLITE_CONSTRAINT; }

  static DbError no_rows() { return {0, 0, "Query returned no rows"}; }
  static DbError other(std::string text) { return {0, 0, std::move(text)}; }
};

template <class T>
using DbResult = Result<T, DbError>;

// The text of a database error (see Result in common/result.hpp).
inline std::string error_text(const DbError& e) { return e.message; }

using Blob = std::vector<std::uint8_t>;
struct Null {};
// A column value of any storage class, for generic reads (dumps, sync rows).
using Value = std::variant<Null, std::int64_t, double, std::string, Blob>;

class Connection;

// Where the columns of a record sit in a statement's rows, found by name on
// the first row the statement gives and kept with it (models::RowReader,
// models::from_row): a statement of the connection's cache keeps them from
// one use to the next, since finding some seventy columns by name took a
// large part of reading one row. Keyed by an address that stands for the
// record type. They hold while SQLite has not compiled the statement again
// (a change of the schema): its columns may differ then.
class ColumnPlaces {
 public:
  // Forgets the places once `stmt` has been compiled again since they were found.
  void hold_for(sqlite3_stmt* stmt) {
    const int compiled = sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_REPREPARE, 0);
    if (compiled != compiled_) {
      entries_.clear();
      compiled_ = compiled;
    }
  }
  // The places kept for `record`, or nullptr.
  const int* find(const void* record) const {
    for (const auto& e : entries_) {
      if (e.record == record) return e.places.data();
    }
    return nullptr;
  }
  // Room for `count` places of `record`, to be filled by the caller.
  int* make(const void* record, std::size_t count) {
    entries_.push_back({record, std::vector<int>(count, -1)});
    return entries_.back().places.data();
  }
  void forget(const void* record) {
    std::erase_if(entries_, [&](const Entry& e) { return e.record == record; });
  }
  void clear() { entries_.clear(); }

 private:
  struct Entry {
    const void* record;
    std::vector<int> places;
  };
  std::vector<Entry> entries_;  // one per record type read from the rows; rarely more than one
  int compiled_ = 0;             // SQLite's count of the statement's recompilations when they were found
};

// One row of a running statement. Typed reads refuse a storage class that
// does not fit ("Invalid column type Null at index: 2, name: price"), an
// integer beyond the type's range ("Integer 4294967296 out of range at index 3")
// and text that is not UTF-8 ("Invalid UTF-8 text at index: 1, name: note").
// Read a column that may be NULL as std::optional<T>.
class Row {
 public:
  explicit Row(sqlite3_stmt* stmt, ColumnPlaces* places = nullptr) : stmt_(stmt), places_(places) {}

  template <class T>
  DbResult<T> get(int index) const;

  int column_count() const { return sqlite3_column_count(stmt_); }
  std::string column_name(int index) const;
  // The same without a copy; valid while the statement runs.
  std::string_view column_name_view(int index) const;
  Value value(int index) const;
  bool is_null(int index) const { return sqlite3_column_type(stmt_, index) == SQLITE_NULL; }
  // What the statement keeps of its columns' places; nullptr for a row that
  // belongs to no Statement.
  ColumnPlaces* places() const {
    if (places_ != nullptr) places_->hold_for(stmt_);
    return places_;
  }

 private:
  DbResult<void> check_index(int index) const;
  DbError type_error(int index) const;
  sqlite3_stmt* stmt_;
  ColumnPlaces* places_;
};

// The reader of a row whose one column is the whole answer (a count, an id):
// its value as T, refused as Row::get refuses it.
template <class T>
DbResult<T> first_column(const Row& row);

// A prepared statement. Statements prepared through the connection's cache go
// back to it when this object goes away; others are finalised.
class Statement {
 public:
  Statement() = default;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  Statement(Statement&& o) noexcept;
  Statement& operator=(Statement&& o) noexcept;
  ~Statement();

  // Binds positional parameters ?1..?N; the count must match the statement.
  template <class... Args>
  DbResult<void> bind_all(const Args&... args);

  template <class T>
  DbResult<void> bind(int index, const T& value);

  // Advances; true when a row is available through row().
  DbResult<bool> step();
  Row row() const { return Row(stmt_, &places_); }
  DbResult<void> reset();
  int parameter_count() const { return sqlite3_bind_parameter_count(stmt_); }
  int column_count() const { return sqlite3_column_count(stmt_); }
  sqlite3_stmt* raw() const { return stmt_; }

 private:
  friend class Connection;
  Statement(sqlite3_stmt* stmt, Connection* cache_owner, std::string sql, ColumnPlaces places = {})
      : stmt_(stmt), cache_owner_(cache_owner), sql_(std::move(sql)), places_(std::move(places)) {}
  DbResult<void> bind_value(int index, const Value& v);
  DbResult<void> check_rc(int rc) const;

  sqlite3_stmt* stmt_ = nullptr;
  Connection* cache_owner_ = nullptr;
  std::string sql_;
  mutable ColumnPlaces places_;  // back to the cache with the statement
};

// Every connection is opened defensively, as SQLite advises for files that
// may not be the program's own: no SQL of the file's schema (a trigger, a
// view, a default, an index expression) may call a function that is not
// marked innocuous, and no statement can write the schema by hand or turn
// the journal off. `FromOutside` is for a file that came from outside and is
// only looked at (a backup, a copy handed over): read-only, and nothing of
// the file's own runs while it is read: no trigger fires, no view is read.
enum class OpenMode { ReadWriteCreate, ReadOnly, FromOutside };

// What Connection::open sets, for a handle opened by other means (SQLite's
// online backup works on bare handles): defensive, no unsafe function in the
// schema's SQL, and with `stays_still` no trigger fires and no view is read.
// SQLITE_OK, or the code of the setting the library refused.
enum class FileCode { runs, stays_still };
int open_defensively(sqlite3* db, FileCode file_code);

class Transaction;
class Rehearsal;

// Work that rides on a connection's outermost commits: what a writer must
// commit together with whatever the transaction wrote (the change log's
// entry of the change). `before` runs inside the transaction, just before
// its COMMIT: what it writes commits with the rest, and its failure rolls
// the whole transaction back and is the commit's failure. `after` runs once
// the commit has succeeded, still on the committing thread. Only commits
// made through Transaction::commit() of an outermost transaction run them
// (a nested savepoint's release is no commit); `idle` runs when a holder of
// a Database's lock lets go with no transaction open, for what statements
// outside any transaction left to carry. `paused` counts the scopes
// in which the connection writes what is not its own change (another
// terminal's rows applied here); the owner of the hooks reads it.
struct CommitHooks {
  std::function<DbResult<void>(Connection&)> before;
  std::function<void(Connection&)> after;
  std::function<void(Connection&)> idle;
  int paused = 0;
};

class Connection {
 public:
  // Enough for the statements of every command that a terminal runs in a
  // session to stay compiled: compiling a wide select costs far more than
  // running it (the settings row: ~120 us against ~10 us).
  static constexpr std::size_t kStatementCacheCapacity = 256;

  // Opens with URI names allowed and without SQLite's per-connection mutex.
  static DbResult<Connection> open(const std::filesystem::path& path,
                                   OpenMode mode = OpenMode::ReadWriteCreate);

  Connection() = default;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  Connection(Connection&& o) noexcept;
  Connection& operator=(Connection&& o) noexcept;
  ~Connection();

  bool is_open() const { return db_ != nullptr; }
  sqlite3* raw() const { return db_; }

  DbResult<void> set_busy_timeout(int milliseconds);

  // Runs every statement of `sql` in turn, discarding rows; stops at the first failure.
  DbResult<void> execute_batch(std::string_view sql);

  // Compiles a statement; the cached form keeps it for the next call with the
  // same text (kStatementCacheCapacity entries, found by a hash of the text,
  // least recently used evicted). A text in use elsewhere on this connection
  // (a query inside another's row loop) is compiled again for the second user.
  DbResult<Statement> prepare(std::string_view sql);
  DbResult<Statement> prepare_cached(std::string_view sql);

  // How many statements this connection has compiled, and how many wait in
  // its cache: what tests and benchmarks watch to see the cache at work.
  std::uint64_t compiled_statement_count() const { return compiled_; }
  std::size_t cached_statement_count() const { return cache_.size(); }

  // Runs one statement that returns no rows; gives the number of changed
  // rows. A write outside a transaction on a connection with commit hooks
  // runs in a transaction of its own (CommitHooks).
  template <class... Args>
  DbResult<int> execute(std::string_view sql, const Args&... args);

  // Runs a query and maps its first row; "Query returned no rows" when empty.
  template <class F, class... Args>
  auto query_row(std::string_view sql, F&& map, const Args&... args)
      -> DbResult<typename std::invoke_result_t<F, const Row&>::value_type>;

  // The first column of the first row.
  template <class T, class... Args>
  DbResult<T> query_one(std::string_view sql, const Args&... args);

  // The first column of the first row, or nullopt when there is no row.
  template <class T, class... Args>
  DbResult<std::optional<T>> query_optional(std::string_view sql, const Args&... args);

  // Maps every row.
  template <class F, class... Args>
  auto query_map(std::string_view sql, F&& map, const Args&... args)
      -> DbResult<std::vector<typename std::invoke_result_t<F, const Row&>::value_type>>;

  // The first column of every row (a list of ids, say).
  template <class T, class... Args>
  DbResult<std::vector<T>> query_column(std::string_view sql, const Args&... args);

  // True when `sql` compiles: the probe by which migrations test for a column.
  bool can_prepare(std::string_view sql);

  std::int64_t last_insert_rowid() const { return sqlite3_last_insert_rowid(db_); }
  int changes() const { return sqlite3_changes(db_); }
  // Rows written by every statement since the connection opened, triggers'
  // included: two readings that agree mean nothing was written between them.
  std::int64_t total_changes() const { return sqlite3_total_changes64(db_); }
  bool in_transaction() const { return db_ != nullptr && sqlite3_get_autocommit(db_) == 0; }
  // True while this connection holds the write lock of its main database:
  // what it wrote since is not committed, and its data version does not show it.
  bool in_write_transaction() const {
    return db_ != nullptr && sqlite3_txn_state(db_, "main") == SQLITE_TXN_WRITE;
  }

  // A number that no other connection of this process has had, so that what
  // is derived from one connection's database is never taken for another's
  // (a replaced connection may live at the same address). 0 when not open.
  std::uint64_t serial() const { return serial_; }
  // SQLite's data version of the main database: it moves with every commit
  // made through this connection and, from this connection's next read on,
  // with every commit made through any other. nullopt when not open.
  std::optional<std::uint32_t> data_version() const;

  // BEGIN ... COMMIT; the transaction rolls back unless committed. It begins
  // as a writer (BEGIN IMMEDIATE) once set_immediate_transactions(true).
  DbResult<Transaction> transaction();
  // For a connection that writes to a file beside other connections that
  // write to it (a Database's shared one). A transaction that reads and
  // then writes may not begin as a reader there: in WAL mode, once another
  // connection commits after its first read, its first write is refused at
  // once with "database is locked", since no wait can make its moment the
  // file's latest. Taking the write lock at the start waits its turn (the
  // busy timeout) instead. Elsewhere a deferred BEGIN stays: it takes no
  // lock on the databases a connection has attached until it writes them.
  void set_immediate_transactions(bool on) { immediate_transactions_ = on; }
  // The hooks of this connection's commits (none by default); they move
  // with the connection.
  void set_commit_hooks(std::shared_ptr<CommitHooks> hooks) { commit_hooks_ = std::move(hooks); }
  const std::shared_ptr<CommitHooks>& commit_hooks() const { return commit_hooks_; }
  DbResult<Transaction> immediate_transaction();
  // SAVEPOINT name ... RELEASE; rolls back to it unless released. Outside a
  // transaction it is one, begun as transaction() begins it.
  DbResult<Transaction> savepoint(std::string_view name);
  // A rehearsal (BEGIN IMMEDIATE ... ROLLBACK): an operation run to its end
  // to see what it would do, and nothing it wrote kept. While the Rehearsal
  // lives, a transaction begun on the connection (transaction(),
  // immediate_transaction()) is a savepoint inside it, whose commit is no
  // commit: no hook runs, so nothing of it is logged for the other
  // terminals. It rolls back when it goes away. "A rehearsal begins outside
  // any transaction" when one is open.
  DbResult<Rehearsal> rehearse();

  DbError last_error(int rc) const;

  // True for a statement that writes rows (INSERT, UPDATE, DELETE, REPLACE,
  // or a WITH that does): not a transaction's control, a pragma or a schema
  // change, which a transaction around them would change the meaning of.
  static bool writes_rows(sqlite3_stmt* stmt);

 private:
  friend class Statement;
  friend class Transaction;
  void return_to_cache(std::string sql, sqlite3_stmt* stmt, ColumnPlaces places);
  // Runs a statement of a transaction's control (BEGIN, COMMIT) from the
  // cache: each begin and commit of a command would compile it again.
  DbResult<void> run_cached(std::string_view sql);
  void clear_cache();

  // Long texts differ early or late (a select list, a WHERE clause) far more
  // often than only in the middle; hashing their ends keeps a lookup cheap,
  // and equal hashes are told apart by comparing the whole text.
  struct SqlHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view sql) const;
  };
  struct CachedStatement {
    sqlite3_stmt* stmt;
    std::list<const std::string*>::iterator age;
    ColumnPlaces places;
  };

  sqlite3* db_ = nullptr;
  std::uint64_t serial_ = 0;
  std::uint64_t compiled_ = 0;
  // Idle statements by their text; `age_` lists the texts, most recently
  // returned first (the map's keys do not move while their entry lives).
  std::unordered_map<std::string, CachedStatement, SqlHash, std::equal_to<>> cache_;
  std::list<const std::string*> age_;
  bool immediate_transactions_ = false;
  bool rehearsing_ = false;
  std::shared_ptr<CommitHooks> commit_hooks_;
  friend class Rehearsal;
};

// A transaction or savepoint that rolls back when it goes away uncommitted.
class Transaction {
 public:
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  Transaction(Transaction&& o) noexcept : conn_(o.conn_), savepoint_(std::move(o.savepoint_)) { o.conn_ = nullptr; }
  ~Transaction();

  DbResult<void> commit();
  DbResult<void> rollback();

 private:
  friend class Connection;
  Transaction(Connection* conn, std::string savepoint) : conn_(conn), savepoint_(std::move(savepoint)) {}
  Connection* conn_;
  std::string savepoint_;  // empty for BEGIN/COMMIT
};

class Rehearsal {
 public:
  Rehearsal(const Rehearsal&) = delete;
  Rehearsal& operator=(const Rehearsal&) = delete;
  Rehearsal(Rehearsal&& o) noexcept : conn_(o.conn_) { o.conn_ = nullptr; }
  ~Rehearsal();

 private:
  friend class Connection;
  explicit Rehearsal(Connection* conn) : conn_(conn) {}
  Connection* conn_;
};

// While it lives, what `conn` writes is not this terminal's own change but
// another terminal's applied here (a received change, an import): whoever
// captures the connection's changes (CommitHooks) leaves it out. Nests.
class ReceivedWrites {
 public:
  explicit ReceivedWrites(Connection& conn) : hooks_(conn.commit_hooks()) {
    if (hooks_) ++hooks_->paused;
  }
  ~ReceivedWrites() {
    if (hooks_) --hooks_->paused;
  }
  ReceivedWrites(const ReceivedWrites&) = delete;
  ReceivedWrites& operator=(const ReceivedWrites&) = delete;

 private:
  std::shared_ptr<CommitHooks> hooks_;
};

// ---- implementation of the templates ----

namespace detail {
template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};
}  // namespace detail

template <class T>
DbResult<void> Statement::bind(int index, const T& value) {
  if constexpr (detail::is_optional<T>::value) {
    if (!value) return bind_value(index, Null{});
    return bind(index, *value);
  } else if constexpr (std::is_same_v<T, std::nullopt_t> || std::is_same_v<T, std::nullptr_t> ||
                       std::is_same_v<T, Null>) {
    return bind_value(index, Null{});
  } else if constexpr (std::is_same_v<T, bool>) {
    return bind_value(index, std::int64_t{value ? 1 : 0});
  } else if constexpr (std::is_integral_v<T>) {
    return bind_value(index, static_cast<std::int64_t>(value));
  } else if constexpr (std::is_floating_point_v<T>) {
    return bind_value(index, static_cast<double>(value));
  } else if constexpr (std::is_same_v<T, Blob>) {
    return bind_value(index, value);
  } else if constexpr (std::is_same_v<T, Value>) {
    return bind_value(index, value);
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    std::string_view sv = value;
    int rc = sqlite3_bind_text64(stmt_, index, sv.data(), sv.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    return check_rc(rc);
  } else {
    static_assert(sizeof(T) == 0, "cannot bind this type");
  }
}

template <class... Args>
DbResult<void> Statement::bind_all(const Args&... args) {
  constexpr int given = static_cast<int>(sizeof...(Args));
  if (given != parameter_count()) {
    return err(DbError::other("Wrong number of parameters passed to query. Got " + std::to_string(given) +
                              ", needed " + std::to_string(parameter_count())));
  }
  DbResult<void> r;
  int index = 0;
  ((r.ok() ? (void)(r = bind(++index, args)) : (void)0), ...);
  return r;
}

template <class... Args>
DbResult<int> Connection::execute(std::string_view sql, const Args&... args) {
  auto stmt = TRY(prepare_cached(sql));
  TRY(stmt.bind_all(args...));
  // A write outside any transaction, on a connection whose commits carry
  // work of their own (the change log's entry of what it wrote), runs in a
  // transaction of its own, so that the work commits with it.
  if (commit_hooks_ && !in_transaction() && writes_rows(stmt.raw())) {
    auto tx = TRY(transaction());
    bool has_row = TRY(stmt.step());
    if (has_row) return err(DbError::other("Statement returned rows where none were expected"));
    const int changed = changes();
    TRY(stmt.reset());
    TRY(tx.commit());
    return changed;
  }
  bool has_row = TRY(stmt.step());
  if (has_row) return err(DbError::other("Statement returned rows where none were expected"));
  return changes();
}

template <class F, class... Args>
auto Connection::query_row(std::string_view sql, F&& map, const Args&... args)
    -> DbResult<typename std::invoke_result_t<F, const Row&>::value_type> {
  auto stmt = TRY(prepare_cached(sql));
  TRY(stmt.bind_all(args...));
  bool has_row = TRY(stmt.step());
  if (!has_row) return err(DbError::no_rows());
  return map(stmt.row());
}

template <class T>
DbResult<T> first_column(const Row& row) {
  return row.get<T>(0);
}

template <class T, class... Args>
DbResult<T> Connection::query_one(std::string_view sql, const Args&... args) {
  return query_row(sql, first_column<T>, args...);
}

template <class T, class... Args>
DbResult<std::vector<T>> Connection::query_column(std::string_view sql, const Args&... args) {
  return query_map(sql, first_column<T>, args...);
}

template <class T, class... Args>
DbResult<std::optional<T>> Connection::query_optional(std::string_view sql, const Args&... args) {
  auto stmt = TRY(prepare_cached(sql));
  TRY(stmt.bind_all(args...));
  bool has_row = TRY(stmt.step());
  if (!has_row) return std::optional<T>{};
  return std::optional<T>(TRY(stmt.row().template get<T>(0)));
}

template <class F, class... Args>
auto Connection::query_map(std::string_view sql, F&& map, const Args&... args)
    -> DbResult<std::vector<typename std::invoke_result_t<F, const Row&>::value_type>> {
  using T = typename std::invoke_result_t<F, const Row&>::value_type;
  auto stmt = TRY(prepare_cached(sql));
  TRY(stmt.bind_all(args...));
  std::vector<T> out;
  while (TRY(stmt.step())) out.push_back(TRY(map(stmt.row())));
  return out;
}

}  // namespace tavolyn::db
