/*
 * Opens SQLite handles with their restrictions set, compiles and steps statements, reads columns
 * into checked C++ types, and brackets work in transactions. A statement taken by its text leaves
 * the connection's cache, runs, and comes back through its destructor, so the connection has to
 * outlive it and stay at its address. Transactions hold a bare pointer to the connection too; once
 * it is null they are finished, and their destructor has nothing left to roll back. While a
 * rehearsal is open, new transactions become savepoints inside it. Failures are read off the
 * handle before another call can replace them.
 */
#include "db/sqlite.hpp"

#include <atomic>
#include <cctype>
#include <cstring>

#include "common/utf8.hpp"
#include "db/local_time.hpp"

namespace tavolyn::db {
namespace {

// The low byte of a result code is its primary code: SQLITE_CONSTRAINT_UNIQUE, 2067, gives 19,
// SQLITE_CONSTRAINT. The handle describes its most recent call, so this must run before anything
// else uses `db`. A null `db` is allowed: the message is then built from `rc` alone.
DbError error_from(sqlite3* db, int rc) {
  DbError e;
  e.code = rc & 0xFF;
  e.extended_code = db != nullptr ? sqlite3_extended_errcode(db) : rc;
  const char* msg = db != nullptr ? sqlite3_errmsg(db) : nullptr;
  if (msg != nullptr && msg[0] != '\0') {
    e.message = msg;
  } else {
    e.message = "Error code " + std::to_string(e.extended_code) + ": " + sqlite3_errstr(e.extended_code);
  }
  return e;
}

const char* storage_class_name(int type) {
  switch (type) {
    case SQLITE_NULL: return "Null";
    case SQLITE_INTEGER: return "Integer";
    case SQLITE_FLOAT: return "Real";
    case SQLITE_TEXT: return "Text";
    default: return "Blob";
  }
}

}  // namespace

// ---- Row ----

std::string Row::column_name(int index) const {
  const char* n = sqlite3_column_name(stmt_, index);
  return n != nullptr ? n : "";
}

std::string_view Row::column_name_view(int index) const {
  const char* n = sqlite3_column_name(stmt_, index);
  return n != nullptr ? std::string_view(n) : std::string_view();
}

// SQLite leaves reading a column outside the row undefined, so get() asks here before it touches
// the column.
DbResult<void> Row::check_index(int index) const {
  if (index < 0 || index >= sqlite3_column_count(stmt_)) {
    return err(DbError::other("Invalid column index: " + std::to_string(index)));
  }
  return {};
}

DbError Row::type_error(int index) const {
  return DbError::other(std::string("Invalid column type ") + storage_class_name(sqlite3_column_type(stmt_, index)) +
                        " at index: " + std::to_string(index) + ", name: " + column_name(index));
}

// Does not check the index: the caller keeps it from 0 to column_count() - 1.
Value Row::value(int index) const {
  switch (sqlite3_column_type(stmt_, index)) {
    case SQLITE_INTEGER: return std::int64_t{sqlite3_column_int64(stmt_, index)};
    case SQLITE_FLOAT: return sqlite3_column_double(stmt_, index);
    case SQLITE_TEXT: {
      // The text is fetched before its length, since fetching may convert the value and the byte
      // count is that of the converted form. The explicit length keeps zero bytes inside the text.
      auto p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
      return std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, index)));
    }
    case SQLITE_BLOB: {
      // For a blob of no bytes SQLite gives a null pointer and a length of 0, which makes an empty
      // Blob.
      auto p = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, index));
      int n = sqlite3_column_bytes(stmt_, index);
      return Blob(p, p + n);
    }
    default: return Null{};
  }
}

template <class T>
DbResult<T> Row::get(int index) const {
  TRY(check_index(index));
  // Read once, ahead of any fetch: after a conversion SQLite no longer defines what the column's
  // type is.
  int type = sqlite3_column_type(stmt_, index);
  if constexpr (detail::is_optional<T>::value) {
    if (type == SQLITE_NULL) return T{};
    // A value that is present goes through the plain type's checks, so an optional accepts NULL
    // but still refuses a wrong storage class or a number out of range.
    return T(TRY(get<typename T::value_type>(index)));
  } else if constexpr (std::is_same_v<T, Value>) {
    return value(index);
  } else if constexpr (std::is_same_v<T, bool>) {
    if (type != SQLITE_INTEGER) return err(type_error(index));
    // Any integer other than 0 reads as true, 2 and -1 included.
    return sqlite3_column_int64(stmt_, index) != 0;
  } else if constexpr (std::is_integral_v<T>) {
    if (type != SQLITE_INTEGER) return err(type_error(index));
    std::int64_t v = sqlite3_column_int64(stmt_, index);
    if constexpr (!std::is_same_v<T, std::int64_t>) {
      // The lower bound is compared signed and the upper one unsigned, because the largest
      // std::uint64_t does not fit in std::int64_t. `v > 0` keeps negatives out of the unsigned
      // comparison, where they would look huge: -5 read as int passes both tests, -1 read as
      // std::uint32_t fails the first, and 4294967296 fails the second.
      if (v < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
          (v > 0 && static_cast<std::uint64_t>(v) > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))) {
        return err(DbError::other("Integer " + std::to_string(v) + " out of range at index " + std::to_string(index)));
      }
    }
    return static_cast<T>(v);
  } else if constexpr (std::is_floating_point_v<T>) {
    if (type == SQLITE_FLOAT) return static_cast<T>(sqlite3_column_double(stmt_, index));
    // A whole number may be stored as an integer, depending on the column's affinity, so it is
    // accepted here. Beyond 2^53 the double may be only the nearest value.
    if (type == SQLITE_INTEGER) return static_cast<T>(sqlite3_column_int64(stmt_, index));
    return err(type_error(index));
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (type != SQLITE_TEXT) return err(type_error(index));
    auto p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
    std::string text(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, index)));
    // SQLite keeps whatever bytes were stored as text; the program's text is UTF-8.
    if (first_invalid_utf8(text)) {
      return err(DbError::other("Invalid UTF-8 text at index: " + std::to_string(index) + ", name: " + column_name(index)));
    }
    return text;
  } else if constexpr (std::is_same_v<T, Blob>) {
    // Text is accepted too and given as its stored bytes, without the UTF-8 check that a
    // std::string read makes.
    if (type != SQLITE_BLOB && type != SQLITE_TEXT) return err(type_error(index));
    auto p = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, index));
    int n = sqlite3_column_bytes(stmt_, index);
    return Blob(p, p + n);
  } else {
    // The condition depends on T, so it fails only when get() is instantiated for a type that no
    // branch handles.
    static_assert(sizeof(T) == 0, "cannot read this type");
  }
}

// The body of get() is visible only in this source file, so a type that other files read needs its
// instantiation here, or linking fails. Each use provides T and std::optional<T>; Value stands
// apart because it holds NULL itself.
#define TAVOLYN_ROW_GET(T)                               \
  template DbResult<T> Row::get<T>(int) const;           \
  template DbResult<std::optional<T>> Row::get<std::optional<T>>(int) const;
TAVOLYN_ROW_GET(std::int64_t)
TAVOLYN_ROW_GET(int)
TAVOLYN_ROW_GET(std::uint32_t)
TAVOLYN_ROW_GET(std::uint64_t)
TAVOLYN_ROW_GET(bool)
TAVOLYN_ROW_GET(double)
TAVOLYN_ROW_GET(std::string)
TAVOLYN_ROW_GET(Blob)
#undef TAVOLYN_ROW_GET
template DbResult<Value> Row::get<Value>(int) const;

// ---- Statement ----

Statement::Statement(Statement&& o) noexcept
    : stmt_(o.stmt_), cache_owner_(o.cache_owner_), sql_(std::move(o.sql_)), places_(std::move(o.places_)) {
  // Emptied so that the moved-from object's destructor neither finalises the statement nor hands
  // it to the cache a second time.
  o.stmt_ = nullptr;
  o.cache_owner_ = nullptr;
}

// The old statement is given up first, to the cache or to finalisation, and the object is then
// built anew in place. Without the self-check, assigning a statement to itself would destroy the
// source before it is read.
Statement& Statement::operator=(Statement&& o) noexcept {
  if (this != &o) {
    this->~Statement();
    new (this) Statement(std::move(o));
  }
  return *this;
}

// A null statement means it was moved away or taken over by prepare_cached().
Statement::~Statement() {
  if (stmt_ == nullptr) return;
  if (cache_owner_ != nullptr) {
    cache_owner_->return_to_cache(std::move(sql_), stmt_, std::move(places_));
  } else {
    sqlite3_finalize(stmt_);
  }
  stmt_ = nullptr;
}

DbResult<void> Statement::check_rc(int rc) const {
  if (rc == SQLITE_OK) return {};
  return err(error_from(sqlite3_db_handle(stmt_), rc));
}

// Parameters count from 1, unlike the columns of a row, which count from 0.
DbResult<void> Statement::bind_value(int index, const Value& v) {
  int rc = SQLITE_OK;
  if (index < 1 || index > parameter_count()) {
    return err(DbError::other("Invalid parameter index: " + std::to_string(index)));
  }
  if (std::holds_alternative<Null>(v)) {
    rc = sqlite3_bind_null(stmt_, index);
  } else if (auto i = std::get_if<std::int64_t>(&v)) {
    rc = sqlite3_bind_int64(stmt_, index, *i);
  } else if (auto d = std::get_if<double>(&v)) {
    rc = sqlite3_bind_double(stmt_, index, *d);
  } else if (auto s = std::get_if<std::string>(&v)) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so the caller's value may go
    // away before the statement runs.
    rc = sqlite3_bind_text64(stmt_, index, s->data(), s->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  } else if (auto b = std::get_if<Blob>(&v)) {
    rc = sqlite3_bind_blob64(stmt_, index, b->data(), b->size(), SQLITE_TRANSIENT);
  }
  return check_rc(rc);
}

DbResult<bool> Statement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // The error is taken before the reset, while the handle still reports on the failed step. The
  // reset then leaves the statement ready to be bound and run again.
  DbError e = error_from(sqlite3_db_handle(stmt_), rc);
  sqlite3_reset(stmt_);
  return err(std::move(e));
}

DbResult<void> Statement::reset() {
  // The code of sqlite3_reset is dropped because it only repeats a failure that step() has
  // reported. Clearing the bindings keeps one run's values out of the next: a parameter not bound
  // again is NULL.
  sqlite3_reset(stmt_);
  return check_rc(sqlite3_clear_bindings(stmt_));
}

// ---- Connection ----

namespace {

// SQLite counts every allocation of every connection under one process-wide
// lock unless told not to, before its first use: a year's import spent 7 % of
// its time taking and giving back that lock, and connections that sort on
// threads of their own side by side queued on it. Nothing here reads the
// counts. SQLite refuses the change, harmlessly, once it has started.
void configure_sqlite_once() {
  // The language runs a local static's initialiser once even when several threads arrive together,
  // so connections may be opened for the first time side by side.
  static const bool configured = [] {
    (void)sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    return true;
  }();
  (void)configured;
}

}  // namespace

// Stops at the first setting that fails, with the earlier ones already applied, so on any code but
// SQLITE_OK the caller should close the handle, as Connection::open does.
int open_defensively(sqlite3* db, FileCode file_code) {
  const int runs = file_code == FileCode::runs ? 1 : 0;
  const std::pair<int, int> settings[] = {{SQLITE_DBCONFIG_DEFENSIVE, 1},
                                          {SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0},
                                          {SQLITE_DBCONFIG_ENABLE_TRIGGER, runs},
                                          {SQLITE_DBCONFIG_ENABLE_VIEW, runs},
                                          // A double-quoted span is a name, never a text: otherwise a
                                          // rule quoted whole in a file's schema would read as a string.
                                          {SQLITE_DBCONFIG_DQS_DDL, 0},
                                          {SQLITE_DBCONFIG_DQS_DML, 0}};
  for (const auto& [option, value] : settings) {
    // SQLite writes the setting now in effect here; starting from -1, a value it did not write
    // matches neither 0 nor 1.
    int now = -1;
    if (int rc = sqlite3_db_config(db, option, value, &now); rc != SQLITE_OK) return rc;
    if (now != value) return SQLITE_MISUSE;  // a library that cannot keep the file from running its code
  }
  return SQLITE_OK;
}

DbResult<Connection> Connection::open(const std::filesystem::path& path, OpenMode mode) {
  configure_sqlite_once();
  const std::string& p = path.native();
  // c_str() ends at the first zero byte for SQLite, so such a path would silently open a
  // different, shorter name.
  if (p.find('\0') != std::string::npos) {
    return err(DbError::other("Invalid database path: contains a zero character"));
  }
  int flags = SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  // Both read-only modes refuse a file that does not exist instead of creating it.
  flags |= mode == OpenMode::ReadWriteCreate ? (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) : SQLITE_OPEN_READONLY;
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(p.c_str(), &db, flags, nullptr);
  if (rc == SQLITE_OK) rc = open_defensively(db, mode == OpenMode::FromOutside ? FileCode::stays_still : FileCode::runs);
  if (rc != SQLITE_OK) {
    // A failed open usually still yields a handle, which holds the message and must be closed, so
    // the error is copied out first. Without memory for a handle `db` is null, which both calls
    // accept.
    DbError e = error_from(db, rc);
    sqlite3_close_v2(db);
    return err(std::move(e));
  }
  sqlite3_extended_result_codes(db, 1);
  if (rc = add_local_offset_function(db); rc != SQLITE_OK) {
    DbError e = error_from(db, rc);
    sqlite3_close_v2(db);
    return err(std::move(e));
  }
  static std::atomic<std::uint64_t> opened{0};
  Connection c;
  c.db_ = db;
  // Atomic because connections may be opened on several threads. The first gets 1, which leaves 0
  // to mean not open.
  c.serial_ = ++opened;
  return c;
}

Connection::Connection(Connection&& o) noexcept
    : db_(o.db_),
      serial_(o.serial_),
      compiled_(o.compiled_),
      cache_(std::move(o.cache_)),
      age_(std::move(o.age_)),
      immediate_transactions_(o.immediate_transactions_),
      rehearsing_(o.rehearsing_),
      commit_hooks_(std::move(o.commit_hooks_)) {
  // The source must own nothing afterwards, or its destructor would finalise the same statements
  // and close the same handle. Moving the map and the list keeps their nodes in place, so the key
  // pointers in `age_` and the iterators in the entries stay valid.
  o.db_ = nullptr;
  o.serial_ = 0;
  o.cache_.clear();
  o.age_.clear();
}

Connection& Connection::operator=(Connection&& o) noexcept {
  if (this != &o) {
    this->~Connection();
    new (this) Connection(std::move(o));
  }
  return *this;
}

std::optional<std::uint32_t> Connection::data_version() const {
  unsigned int version = 0;
  // Asks about "main" alone; commits to attached databases do not show in this number.
  if (db_ == nullptr || sqlite3_file_control(db_, "main", SQLITE_FCNTL_DATA_VERSION, &version) != SQLITE_OK) {
    return std::nullopt;
  }
  return version;
}

// Idle statements are finalised before the handle is closed. sqlite3_close_v2 puts off the real
// closing while any other statement of the handle is still unfinalised.
Connection::~Connection() {
  clear_cache();
  if (db_ != nullptr) sqlite3_close_v2(db_);
  db_ = nullptr;
}

void Connection::clear_cache() {
  for (auto& [sql, entry] : cache_) sqlite3_finalize(entry.stmt);
  cache_.clear();
  age_.clear();
}

// Texts up to 192 bytes are hashed whole. One of 300 bytes is hashed over bytes 0 to 95 and 204 to
// 299 plus its length, so two of that length that differ only between those ends share a hash.
// Taking a view lets a lookup go without building a std::string.
std::size_t Connection::SqlHash::operator()(std::string_view sql) const {
  constexpr std::size_t kEnd = 96;
  std::hash<std::string_view> h;
  if (sql.size() <= 2 * kEnd) return h(sql);
  std::size_t head = h(sql.substr(0, kEnd));
  std::size_t tail = h(sql.substr(sql.size() - kEnd));
  return head ^ (tail + 0x9e3779b97f4a7c15ULL + (head << 6) + (head >> 2)) ^ sql.size();
}

DbError Connection::last_error(int rc) const { return error_from(db_, rc); }

DbResult<void> Connection::set_busy_timeout(int milliseconds) {
  int rc = sqlite3_busy_timeout(db_, milliseconds);
  if (rc != SQLITE_OK) return err(error_from(db_, rc));
  return {};
}

// Each statement is compiled only after the one before it has run, so a later one may use a table
// that an earlier one created. What ran before a failure stays in effect unless the caller holds a
// transaction around the batch.
DbResult<void> Connection::execute_batch(std::string_view sql) {
  const char* tail = sql.data();
  const char* end = sql.data() + sql.size();
  while (tail < end) {
    sqlite3_stmt* stmt = nullptr;
    const char* next = nullptr;
    int rc = sqlite3_prepare_v2(db_, tail, static_cast<int>(end - tail), &stmt, &next);
    if (rc != SQLITE_OK) return err(error_from(db_, rc));
    tail = next;
    if (stmt == nullptr) continue;  // whitespace or a comment
    // Owned without a cache, so it is finalised at the end of each round and also when a failed
    // step returns early.
    Statement s(stmt, nullptr, {});
    while (TRY(s.step())) {
    }
  }
  return {};
}

// Compiles the first statement of `sql` and does not look at what follows it; a text of several
// statements belongs in execute_batch().
DbResult<Statement> Connection::prepare(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) return err(error_from(db_, rc));
  if (stmt == nullptr) return err(DbError::other("Statement is empty"));
  ++compiled_;
  return Statement(stmt, nullptr, {});
}

DbResult<Statement> Connection::prepare_cached(std::string_view sql) {
  if (auto it = cache_.find(sql); it != cache_.end()) {
    // The statement leaves the cache while it is in use and carries its text.
    age_.erase(it->second.age);
    sqlite3_stmt* stmt = it->second.stmt;
    // Extracting the node lets the key be moved into the Statement, so a cache hit copies no SQL
    // text.
    auto node = cache_.extract(it);
    return Statement(stmt, this, std::move(node.key()), std::move(node.mapped().places));
  }
  auto s = TRY(prepare(sql));
  sqlite3_stmt* stmt = s.stmt_;
  // Taken out of the uncached wrapper, whose destructor would otherwise finalise it, and wrapped
  // again with this connection as its owner.
  s.stmt_ = nullptr;
  return Statement(stmt, this, std::string(sql));
}

void Connection::return_to_cache(std::string sql, sqlite3_stmt* stmt, ColumnPlaces places) {
  // The reset ends the statement's run, so that an idle statement in the cache does not hold a
  // read open; clearing the bindings lets go of the copied values.
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  // The handle has moved to another Connection since the statement was taken, so there is no cache
  // here to keep it in.
  if (db_ == nullptr) {
    sqlite3_finalize(stmt);
    return;
  }
  auto [it, inserted] = cache_.try_emplace(std::move(sql), CachedStatement{stmt, {}, std::move(places)});
  if (!inserted) {
    // A second compilation of a text whose first is already back: keep one.
    sqlite3_finalize(stmt);
    return;
  }
  // The list points at the map's own key, which stays put when the map rehashes, so the text is
  // stored once.
  age_.push_front(&it->first);
  it->second.age = age_.begin();
  // Only idle statements count towards the limit: with 256 waiting, the next one returned makes
  // 257 and the one at the back goes. The entry is erased last because the list's pointer and the
  // lookup both rely on its key.
  while (cache_.size() > kStatementCacheCapacity) {
    auto oldest = cache_.find(std::string_view(*age_.back()));
    age_.pop_back();
    sqlite3_finalize(oldest->second.stmt);
    cache_.erase(oldest);
  }
}

bool Connection::can_prepare(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  // After a failed compilation the pointer is null, which sqlite3_finalize accepts. Nothing is
  // run, and compiled_statement_count() does not move.
  sqlite3_finalize(stmt);
  return rc == SQLITE_OK;
}

bool Connection::writes_rows(sqlite3_stmt* stmt) {
  // SQLite's own answer drops a WITH that only selects, so a WITH that reaches the word test does
  // write. The word test is still needed, since a schema change is not read-only either.
  if (stmt == nullptr || sqlite3_stmt_readonly(stmt) != 0) return false;
  const char* sql = sqlite3_sql(stmt);
  if (sql == nullptr) return false;
  std::string_view text(sql);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  // `word` must be in capitals, as only the text's letters are raised. The character after it may
  // not be a letter or digit, so "insert into" matches INSERT and "INSERTED" does not.
  auto starts = [&](std::string_view word) {
    if (text.size() < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
      if (std::toupper(static_cast<unsigned char>(text[i])) != word[i]) return false;
    }
    return text.size() == word.size() || !std::isalnum(static_cast<unsigned char>(text[word.size()]));
  };
  return starts("INSERT") || starts("UPDATE") || starts("DELETE") || starts("REPLACE") || starts("WITH");
}

DbResult<void> Connection::run_cached(std::string_view sql) {
  auto stmt = TRY(prepare_cached(sql));
  while (TRY(stmt.step())) {
  }
  return {};
}

DbResult<Transaction> Connection::transaction() {
  if (rehearsing_) return savepoint("rehearsed");
  TRY(run_cached(immediate_transactions_ ? "BEGIN IMMEDIATE" : "BEGIN"));
  return Transaction(this, {});
}

DbResult<Transaction> Connection::immediate_transaction() {
  if (rehearsing_) return savepoint("rehearsed");
  TRY(run_cached("BEGIN IMMEDIATE"));
  return Transaction(this, {});
}

DbResult<Rehearsal> Connection::rehearse() {
  if (in_transaction()) return err(DbError::other("A rehearsal begins outside any transaction"));
  TRY(run_cached("BEGIN IMMEDIATE"));
  // Set only once BEGIN IMMEDIATE has succeeded, so a failure leaves the connection beginning
  // ordinary transactions.
  rehearsing_ = true;
  return Rehearsal(this);
}

Rehearsal::~Rehearsal() {
  if (conn_ == nullptr) return;
  conn_->rehearsing_ = false;
  // SQLite may have rolled back already (a full disk, say).
  if (conn_->in_transaction()) (void)conn_->execute_batch("ROLLBACK");
}

DbResult<Transaction> Connection::savepoint(std::string_view name) {
  // Savepoint names are chosen by the program, never by input.
  for (char c : name) {
    // The name is written into the SQL text, since SQLite cannot bind one as a parameter, so it is
    // held to letters, digits and underscores.
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) {
      return err(DbError::other("Invalid savepoint name"));
    }
  }
  // An outermost savepoint is a transaction: it begins as one.
  if (!in_transaction()) return transaction();
  TRY(execute_batch("SAVEPOINT " + std::string(name)));
  // The kept name makes commit() and rollback() act on the savepoint. Nested ones may share a
  // name, as SQLite takes the most recent match.
  return Transaction(this, std::string(name));
}

// ---- Transaction ----

Transaction::~Transaction() {
  if (conn_ != nullptr) (void)rollback();
}

// A failed RELEASE or COMMIT leaves `conn_` set, so the caller may try again, and otherwise the
// destructor rolls back. A second try of an outermost commit runs the `before` hook again.
DbResult<void> Transaction::commit() {
  if (conn_ == nullptr) return err(DbError::other("Transaction already finished"));
  Connection* c = conn_;
  if (!savepoint_.empty()) {
    auto r = c->execute_batch("RELEASE " + savepoint_);
    if (r.ok()) conn_ = nullptr;
    return r;
  }
  // Held for the whole commit: a hook may replace the connection's hooks.
  std::shared_ptr<CommitHooks> hooks = c->commit_hooks();
  if (hooks && hooks->before) {
    if (auto prepared = hooks->before(*c); !prepared) {
      (void)rollback();
      return prepared;
    }
  }
  auto r = c->run_cached("COMMIT");
  if (!r.ok()) return r;
  // Finished before `after` runs, so the hook meets a connection with no transaction open.
  conn_ = nullptr;
  if (hooks && hooks->after) hooks->after(*c);
  return r;
}

DbResult<void> Transaction::rollback() {
  if (conn_ == nullptr) return {};
  Connection* c = conn_;
  // Cleared before the SQL runs, so a rollback that fails is not tried again by the destructor,
  // and a second call does nothing.
  conn_ = nullptr;
  if (savepoint_.empty()) {
    if (!c->in_transaction()) return {};  // SQLite already rolled back (for example on a full disk)
    return c->execute_batch("ROLLBACK");
  }
  // ROLLBACK TO undoes the writes but leaves the savepoint open; the RELEASE after it removes it,
  // so that the enclosing transaction carries on without it.
  auto r = c->execute_batch("ROLLBACK TO " + savepoint_);
  if (!r.ok()) return r;
  return c->execute_batch("RELEASE " + savepoint_);
}

}  // namespace tavolyn::db
