#pragma once
// Binding a record's fields to a statement's numbered parameters by column
// name: the column `order_number` takes the field whose JSON key is its
// camelCase form, "orderNumber". The writes that copy a received record into
// its table (full sync) name their columns once, in statement order, and the
// binder finds each column's field by that rule, so no column list is
// written twice and no value is ever put into SQL text.
//
// A binder is made once per column list and kept; it holds no record. An
// absent optional binds NULL, a boolean 1 or 0, an enumeration its text. A
// field of another kind (a list, a nested record) cannot be bound: naming its
// column is a mistake of the caller and fails the binder's construction.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "json/record.hpp"

namespace tavolyn::models {

// Rows per statement where received records are written several at a time
// (write_records): enough to spread a statement's own cost over its rows,
// few enough that the widest record (some 80 columns) stays far below
// SQLite's 32,766 parameters.
inline constexpr std::size_t kRowsPerWrite = 32;

// "order_number" -> "orderNumber".
inline std::string camel_case_key(std::string_view column) {
  std::string key;
  key.reserve(column.size());
  bool upper = false;
  for (char c : column) {
    if (c == '_') {
      upper = true;
      continue;
    }
    key.push_back(upper && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    upper = false;
  }
  return key;
}

namespace detail {

template <class T>
inline constexpr bool bindable_scalar =
    std::is_same_v<T, std::string> || std::is_same_v<T, bool> || std::is_arithmetic_v<T> || json::Enumeration<T>;

template <class T>
inline constexpr bool bindable = bindable_scalar<T>;
template <class T>
inline constexpr bool bindable<std::optional<T>> = bindable_scalar<T>;

// How a text reaches the statement: copied by SQLite, or read where it
// lies, for a statement whose bindings are cleared before the text goes.
enum class Text { copied, borrowed };

inline db::DbResult<void> bind_text(db::Statement& stmt, int index, std::string_view text, Text how) {
  if (how == Text::borrowed &&
      sqlite3_bind_text64(stmt.raw(), index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8) == SQLITE_OK) {
    return {};
  }
  // The copying bind, also for the message of a refusal.
  return stmt.bind(index, text);
}

template <class T>
db::DbResult<void> bind_scalar(db::Statement& stmt, int index, const T& value, Text how) {
  if constexpr (json::Enumeration<T>) {
    // An enumeration's text is a constant of the program.
    return bind_text(stmt, index, json::Codec<T>::text_of(value), how);
  } else if constexpr (std::is_same_v<T, std::string>) {
    return bind_text(stmt, index, value, how);
  } else {
    return stmt.bind(index, value);
  }
}

}  // namespace detail

// "<verb> INTO <table> (c1, ..., cn) VALUES (?1, ..., ?n)": the head of a
// statement that copies a record whose columns a ColumnBinder binds; with
// `rows` > 1, one parenthesised group per record, numbered on, for
// write_records. The table and column names are the caller's constants,
// never input.
inline std::string insert_head(std::string_view verb, std::string_view table,
                               std::span<const std::string_view> columns, std::size_t rows = 1) {
  std::string names;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) names += ", ";
    names += columns[i];
  }
  std::string values;
  for (std::size_t row = 0; row < rows; ++row) {
    values += row > 0 ? ", (" : "(";
    for (std::size_t i = 0; i < columns.size(); ++i) {
      if (i > 0) values += ", ";
      values += "?" + std::to_string(row * columns.size() + i + 1);
    }
    values += ")";
  }
  return std::string(verb) + " INTO " + std::string(table) + " (" + names + ") VALUES " + values;
}

// "c1 = excluded.c1, ..." for every column but those in `kept`.
inline std::string excluded_assignments(std::span<const std::string_view> columns,
                                        std::span<const std::string_view> kept = {}) {
  std::string out;
  for (std::string_view c : columns) {
    bool keep = false;
    for (std::string_view k : kept) keep = keep || k == c;
    if (keep) continue;
    if (!out.empty()) out += ", ";
    out += std::string(c) + " = excluded." + std::string(c);
  }
  return out;
}

template <json::Record R>
class ColumnBinder {
  using C = json::Codec<R>;
  using BindFn = db::DbResult<void> (*)(db::Statement&, int, const R&, detail::Text);

  template <std::size_t I>
  static db::DbResult<void> bind_field(db::Statement& stmt, int index, const R& record, detail::Text how) {
    using T = typename C::template TypeAt<I>;
    const T& value = record.*(json::field_at<I>(C::spec.fields).member);
    if constexpr (json::detail::is_optional<T>::value) {
      if (!value) return stmt.bind(index, db::Null{});
      return detail::bind_scalar(stmt, index, *value, how);
    } else {
      return detail::bind_scalar(stmt, index, value, how);
    }
  }

  template <std::size_t I>
  static constexpr BindFn binder_at() {
    if constexpr (detail::bindable<typename C::template TypeAt<I>>) return &bind_field<I>;
    else return nullptr;
  }

  static constexpr std::array<BindFn, C::N> kBinders = []<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<BindFn, C::N>{binder_at<I>()...};
  }(typename C::Indices{});
  static constexpr std::array<std::string_view, C::N> kKeys = []<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<std::string_view, C::N>{json::field_at<I>(C::spec.fields).key...};
  }(typename C::Indices{});

 public:
  // One parameter per column, ?1 for the first. Error: "No field of <record>
  // for column <column>" (no such key, or a field that cannot be bound).
  static Result<ColumnBinder> for_columns(std::span<const std::string_view> columns) {
    ColumnBinder binder;
    for (std::string_view column : columns) {
      const std::string key = camel_case_key(column);
      BindFn found = nullptr;
      for (std::size_t i = 0; i < C::N; ++i) {
        if (kKeys[i] == key) found = kBinders[i];
      }
      if (found == nullptr) {
        return err("No field of " + std::string(C::spec.name) + " for column " + std::string(column));
      }
      binder.binders_.push_back(found);
    }
    return binder;
  }

  std::size_t size() const { return binders_.size(); }

  // Binds the columns' fields as ?first .. ?first+size()-1; SQLite keeps
  // copies of the texts.
  db::DbResult<void> bind(db::Statement& stmt, const R& record, int first = 1) const {
    return bind_as(stmt, record, first, detail::Text::copied);
  }

  // The same, the texts read where they lie in `record`: only for a
  // statement that runs and has its bindings cleared (a cached statement
  // clears them when it goes back) while `record` is alive.
  db::DbResult<void> bind_borrowing(db::Statement& stmt, const R& record, int first = 1) const {
    return bind_as(stmt, record, first, detail::Text::borrowed);
  }

 private:
  db::DbResult<void> bind_as(db::Statement& stmt, const R& record, int first, detail::Text how) const {
    for (std::size_t i = 0; i < binders_.size(); ++i) {
      TRY(binders_[i](stmt, first + static_cast<int>(i), record, how));
    }
    return {};
  }

  std::vector<BindFn> binders_;
};

// Runs `sql` once with the record bound by `binder` (a binder that could not
// be made fails here with its text); the number of rows it changed.
template <json::Record R>
db::DbResult<int> write_record(db::Connection& conn, const std::string& sql,
                               const Result<ColumnBinder<R>>& binder, const R& record) {
  if (!binder) return err(db::DbError::other(binder.error()));
  // The statement goes back to the cache, its bindings cleared, before `record` can go.
  auto stmt = TRY(conn.prepare_cached(sql));
  TRY(binder->bind_borrowing(stmt, record));
  TRY(stmt.step());
  return conn.changes();
}

// Runs `sql`, an insert_head of records.size() rows, once with every record
// bound in turn: the rows are written in list order, as that many runs of
// the one-row statement would write them, and a refused row undoes the whole
// statement (SQLite backs out a failed statement), so that the caller may
// write them again one by one to learn which. The rows it changed.
template <json::Record R>
db::DbResult<int> write_records(db::Connection& conn, const std::string& sql,
                                const Result<ColumnBinder<R>>& binder, std::span<const R> records) {
  if (!binder) return err(db::DbError::other(binder.error()));
  auto stmt = TRY(conn.prepare_cached(sql));
  int first = 1;
  for (const R& record : records) {
    TRY(binder->bind_borrowing(stmt, record, first));
    first += static_cast<int>(binder->size());
  }
  TRY(stmt.step());
  return conn.changes();
}

}  // namespace tavolyn::models
