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

template <class T>
db::DbResult<void> bind_scalar(db::Statement& stmt, int index, const T& value) {
  if constexpr (json::Enumeration<T>) {
    return stmt.bind(index, json::Codec<T>::text_of(value));
  } else {
    return stmt.bind(index, value);
  }
}

}  // namespace detail

// "<verb> INTO <table> (c1, ..., cn) VALUES (?1, ..., ?n)": the head of a
// statement that copies a record whose columns a ColumnBinder binds. The
// table and column names are the caller's constants, never input.
inline std::string insert_head(std::string_view verb, std::string_view table,
                               std::span<const std::string_view> columns) {
  std::string names;
  std::string values;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) {
      names += ", ";
      values += ", ";
    }
    names += columns[i];
    values += "?" + std::to_string(i + 1);
  }
  return std::string(verb) + " INTO " + std::string(table) + " (" + names + ") VALUES (" + values + ")";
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
  using BindFn = db::DbResult<void> (*)(db::Statement&, int, const R&);

  template <std::size_t I>
  static db::DbResult<void> bind_field(db::Statement& stmt, int index, const R& record) {
    using T = typename C::template TypeAt<I>;
    const T& value = record.*(std::get<I>(C::spec.fields).member);
    if constexpr (json::detail::is_optional<T>::value) {
      if (!value) return stmt.bind(index, db::Null{});
      return detail::bind_scalar(stmt, index, *value);
    } else {
      return detail::bind_scalar(stmt, index, value);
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
    return std::array<std::string_view, C::N>{std::get<I>(C::spec.fields).key...};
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

  // Binds the columns' fields as ?first .. ?first+size()-1.
  db::DbResult<void> bind(db::Statement& stmt, const R& record, int first = 1) const {
    for (std::size_t i = 0; i < binders_.size(); ++i) {
      TRY(binders_[i](stmt, first + static_cast<int>(i), record));
    }
    return {};
  }

 private:
  std::vector<BindFn> binders_;
};

// Runs `sql` once with the record bound by `binder` (a binder that could not
// be made fails here with its text); the number of rows it changed.
template <json::Record R>
db::DbResult<int> write_record(db::Connection& conn, const std::string& sql,
                               const Result<ColumnBinder<R>>& binder, const R& record) {
  if (!binder) return err(db::DbError::other(binder.error()));
  auto stmt = TRY(conn.prepare_cached(sql));
  TRY(binder->bind(stmt, record));
  TRY(stmt.step());
  return conn.changes();
}

}  // namespace tavolyn::models
