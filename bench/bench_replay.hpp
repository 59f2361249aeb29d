#pragma once
// The raw SQL of a command, for timing it beside the command: every statement
// that one call ran on the connection, in order, with the values bound to it,
// recorded while the call runs and replayed later on the connection it ran on
// (the shared one, or one of the read pool), each text prepared once, as the
// program prepares it, with nothing around it: no host, no dispatcher, no
// JSON, no locks but SQLite's and the one of the connection itself.
//
// Values are read back from SQLite's expanded text of each statement, so a
// replay binds what the call bound; a replay may map text values to others
// (fresh ids for rows it inserts again).

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "db/database.hpp"
#include "db/sqlite.hpp"

namespace tavolyn::bench {

// Which connection of the database a statement ran on.
enum class Connection : std::uint8_t { shared, reader };

struct RanStatement {
  std::string sql;
  std::vector<db::Value> values;  // by parameter number, from 1
  Connection on = Connection::shared;
};
using RecordedCall = std::vector<RanStatement>;

namespace detail {

// The literal at `at` of an expanded statement, and where it ends.
inline db::Value literal(const std::string& text, std::size_t& at) {
  if (text.compare(at, 4, "NULL") == 0) {
    at += 4;
    return db::Null{};
  }
  if (text[at] == '\'') {
    std::string out;
    for (++at; at < text.size(); ++at) {
      if (text[at] == '\'') {
        if (at + 1 < text.size() && text[at + 1] == '\'') {
          out += '\'';
          ++at;
          continue;
        }
        ++at;
        break;
      }
      out += text[at];
    }
    return out;
  }
  if ((text[at] == 'x' || text[at] == 'X') && at + 1 < text.size() && text[at + 1] == '\'') {
    db::Blob out;
    for (at += 2; at + 1 < text.size() && text[at] != '\''; at += 2) {
      out.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(at, 2), nullptr, 16)));
    }
    ++at;
    return out;
  }
  std::size_t end = at;
  bool real = false;
  while (end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '-' ||
                               text[end] == '+' || text[end] == '.' || text[end] == 'e' || text[end] == 'E')) {
    real = real || text[end] == '.' || text[end] == 'e' || text[end] == 'E';
    ++end;
  }
  std::string number = text.substr(at, end - at);
  at = end;
  if (real) return std::strtod(number.c_str(), nullptr);
  return static_cast<std::int64_t>(std::strtoll(number.c_str(), nullptr, 10));
}

// The bound values of `sql`, read from its expanded form.
inline std::vector<db::Value> bound_values(const std::string& sql, const std::string& expanded, int count) {
  std::vector<db::Value> values(static_cast<std::size_t>(count));
  std::size_t i = 0, j = 0;
  int highest = 0;
  char quote = 0;
  while (i < sql.size() && j < expanded.size()) {
    char c = sql[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '?') {
      std::size_t digits = i + 1;
      while (digits < sql.size() && std::isdigit(static_cast<unsigned char>(sql[digits]))) ++digits;
      int number = digits > i + 1 ? std::stoi(sql.substr(i + 1, digits - i - 1)) : highest + 1;
      highest = std::max(highest, number);
      db::Value v = literal(expanded, j);
      if (number >= 1 && number <= count) values[static_cast<std::size_t>(number - 1)] = std::move(v);
      i = digits;
      continue;
    }
    ++i;
    ++j;
  }
  return values;
}

}  // namespace detail

// Records the statements that start on the shared connection `conn` and on
// the read-only connections of the pool beside it (every connection to the
// same file opened after trace_new_connections()) until it goes away; what
// one call ran is taken with take(). The connection must outlive it.
class StatementLog {
 public:
  // Puts every connection opened from now on under watch, so that the pool's
  // connections are recorded too: call it before the database is opened.
  static void trace_new_connections() {
    static std::once_flag traced;
    std::call_once(traced, [] { sqlite3_auto_extension(reinterpret_cast<void (*)()>(&trace_from_the_start)); });
  }

  explicit StatementLog(db::Connection& conn) : conn_(conn) {
    trace_new_connections();
    const char* file = sqlite3_db_filename(conn_.raw(), "main");
    {
      std::lock_guard guard(watch_mutex());
      watching() = this;
      watched_file() = file ? file : "";
    }
    sqlite3_trace_v2(conn_.raw(), SQLITE_TRACE_STMT, &StatementLog::on_statement, this);
  }
  ~StatementLog() {
    sqlite3_trace_v2(conn_.raw(), 0, nullptr, nullptr);
    std::lock_guard guard(watch_mutex());
    if (watching() == this) watching() = nullptr;
  }
  StatementLog(const StatementLog&) = delete;
  StatementLog& operator=(const StatementLog&) = delete;

  RecordedCall take() {
    std::lock_guard guard(mutex_);
    return std::exchange(ran_, {});
  }

 private:
  static std::mutex& watch_mutex() {
    static std::mutex m;
    return m;
  }
  static StatementLog*& watching() {  // guarded by watch_mutex()
    static StatementLog* log = nullptr;
    return log;
  }
  static std::string& watched_file() {  // guarded by watch_mutex()
    static std::string file;
    return file;
  }

  static int trace_from_the_start(sqlite3* handle, const char**, const void*) {
    sqlite3_trace_v2(handle, SQLITE_TRACE_STMT, &StatementLog::on_pool_statement, nullptr);
    return SQLITE_OK;
  }

  // A pool connection's statement, if a log watches its file. The read
  // transaction around each read is the pool's own, which a replay's read
  // opens again, so it is not recorded.
  static int on_pool_statement(unsigned, void*, void* statement, void* text) {
    auto* stmt = static_cast<sqlite3_stmt*>(statement);
    sqlite3* handle = sqlite3_db_handle(stmt);
    if (sqlite3_db_readonly(handle, "main") != 1) return 0;
    const std::string sql = sqlite3_sql(stmt);
    if (sql == "BEGIN" || sql == "COMMIT" || sql == "ROLLBACK") return 0;
    const char* file = sqlite3_db_filename(handle, "main");
    std::lock_guard guard(watch_mutex());
    if (watching() == nullptr || file == nullptr || watched_file() != file) return 0;
    return watching()->add(statement, text, Connection::reader);
  }

  static int on_statement(unsigned, void* self, void* statement, void* text) {
    return static_cast<StatementLog*>(self)->add(statement, text, Connection::shared);
  }

  int add(void* statement, void* text, Connection on) {
    // A trigger's steps come as comments; they run again with their statement.
    if (static_cast<const char*>(text)[0] == '-') return 0;
    auto* stmt = static_cast<sqlite3_stmt*>(statement);
    char* expanded = sqlite3_expanded_sql(stmt);
    RanStatement ran{sqlite3_sql(stmt), {}, on};
    if (expanded != nullptr) {
      ran.values = detail::bound_values(ran.sql, expanded, sqlite3_bind_parameter_count(stmt));
      sqlite3_free(expanded);
    }
    std::lock_guard guard(mutex_);
    ran_.push_back(std::move(ran));
    return 0;
  }

  db::Connection& conn_;
  std::mutex mutex_;
  RecordedCall ran_;  // guarded by mutex_
};

// Runs the recorded statements again, in order, stepping each to its end
// and reading every column of every row;
// `map` may replace a text value before it is bound. The first failure is
// returned as text.
inline Status replay(db::Connection& conn, RecordedCall::const_iterator first, RecordedCall::const_iterator last,
                     const std::function<std::string(const std::string&)>& map = {}) {
  for (; first != last; ++first) {
    const RanStatement& ran = *first;
    auto stmt = conn.prepare_cached(ran.sql);
    if (!stmt) return err(stmt.error().text());
    sqlite3_stmt* raw = stmt->raw();
    for (std::size_t n = 0; n < ran.values.size(); ++n) {
      const int index = static_cast<int>(n + 1);
      const db::Value& v = ran.values[n];
      if (const auto* i = std::get_if<std::int64_t>(&v)) {
        sqlite3_bind_int64(raw, index, *i);
      } else if (const auto* d = std::get_if<double>(&v)) {
        sqlite3_bind_double(raw, index, *d);
      } else if (const auto* s = std::get_if<std::string>(&v)) {
        std::string text = map ? map(*s) : *s;
        sqlite3_bind_text(raw, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
      } else if (const auto* b = std::get_if<db::Blob>(&v)) {
        sqlite3_bind_blob(raw, index, b->data(), static_cast<int>(b->size()), SQLITE_TRANSIENT);
      } else {
        sqlite3_bind_null(raw, index);
      }
    }
    for (;;) {
      auto more = stmt->step();
      if (!more) return err(ran.sql + ": " + more.error().text());
      if (!*more) break;
      // Every column is read, as the call's row reading reads it.
      for (int i = 0, n = sqlite3_column_count(raw); i < n; ++i) {
        switch (sqlite3_column_type(raw, i)) {
          case SQLITE_INTEGER: (void)sqlite3_column_int64(raw, i); break;
          case SQLITE_FLOAT: (void)sqlite3_column_double(raw, i); break;
          case SQLITE_TEXT: (void)sqlite3_column_text(raw, i); (void)sqlite3_column_bytes(raw, i); break;
          case SQLITE_BLOB: (void)sqlite3_column_blob(raw, i); (void)sqlite3_column_bytes(raw, i); break;
          default: break;
        }
      }
    }
  }
  return {};
}

inline Status replay(db::Connection& conn, const RecordedCall& call,
                     const std::function<std::string(const std::string&)>& map = {}) {
  return replay(conn, call.begin(), call.end(), map);
}

// Runs the recorded statements on the connections they ran on, as the call
// took them: the shared connection's under its lock, each run of the pool's
// inside one read of the pool.
inline Status replay(db::Database& db, const RecordedCall& call,
                     const std::function<std::string(const std::string&)>& map = {}) {
  for (auto first = call.begin(); first != call.end();) {
    const Connection on = first->on;
    const auto last = std::find_if(first, call.end(), [&](const RanStatement& r) { return r.on != on; });
    Status done = on == Connection::reader
                      ? db.read([&](db::Connection& conn) -> Status { return replay(conn, first, last, map); })
                      : [&]() -> Status {
                          auto locked = db.lock();
                          if (!locked) return err(locked.error());
                          return replay(**locked, first, last, map);
                        }();
    if (!done) return done;
    first = last;
  }
  return {};
}

// Whether any of the call's statements ran on the pool.
inline bool reads_on_the_pool(const RecordedCall& call) {
  return std::any_of(call.begin(), call.end(), [](const RanStatement& r) { return r.on == Connection::reader; });
}

}  // namespace tavolyn::bench
