#pragma once
// Reading a record from a database row by the columns its declaration names.
// A projection (a few columns of another family's table, read where that
// family's full record would be too much) is a record like any other; its
// fields are usually declared with column() below, which keys each one by its
// column's name.
// Fields without a column keep their default (or stay value-initialised).
// Booleans mirror INTEGER columns: any value other than 0 is true; NULL
// behind an optional field is absent. A column the query did not select
// fails with "Invalid column name: NAME". A member whose column holds another
// form (a list kept as JSON text, say) gets a ColumnCodec<T> specialisation.
//
//   auto items = TRY(conn.query_map("SELECT * FROM kot_items WHERE kot_id = ?1",
//                                   models::RowReader<KotItem>{}, kot_id));

#include <array>
#include <optional>
#include <string>
#include <type_traits>

#include "db/sqlite.hpp"
#include "json/record.hpp"

namespace tavolyn::models {

// A field read from the column of the same name, which is also its key.
template <class R, class T>
constexpr json::Field<R, T> column(std::string_view name, T R::*member) {
  return json::field(name, member).column(name);
}

template <class T>
struct ColumnCodec {
  static db::DbResult<T> read(const db::Row& row, int index) {
    if constexpr (std::is_same_v<T, bool>) {
      return TRY(row.get<std::int64_t>(index)) != 0;
    } else if constexpr (std::is_same_v<T, std::int64_t> || std::is_same_v<T, int> ||
                         std::is_same_v<T, std::uint32_t> || std::is_same_v<T, std::uint64_t> ||
                         std::is_same_v<T, double> || std::is_same_v<T, std::string>) {
      return row.get<T>(index);
    } else if constexpr (std::is_integral_v<T>) {
      std::int64_t v = TRY(row.get<std::int64_t>(index));
      if (v < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
          v > static_cast<std::int64_t>(std::numeric_limits<T>::max())) {
        return err(db::DbError::other("Integer " + std::to_string(v) + " out of range at index " + std::to_string(index)));
      }
      return static_cast<T>(v);
    } else if constexpr (json::Enumeration<T>) {
      std::string text = TRY(row.get<std::string>(index));
      auto v = json::Codec<T>::from_text(text);
      if (!v) return err(db::DbError::other("Invalid value at index " + std::to_string(index) + ": " + text));
      return *v;
    } else {
      static_assert(sizeof(T) == 0, "no column reading for this field type");
    }
  }
};

template <class T>
struct ColumnCodec<std::optional<T>> {
  static db::DbResult<std::optional<T>> read(const db::Row& row, int index) {
    if (row.is_null(index)) return std::optional<T>{};
    return std::optional<T>(TRY(ColumnCodec<T>::read(row, index)));
  }
};

// Maps rows to records; finds the columns by name on the first row and keeps
// their places for the rows after it (one reader per statement).
template <json::Record R>
class RowReader {
  using C = json::Codec<R>;
  static constexpr std::size_t N = C::N;

 public:
  db::DbResult<R> operator()(const db::Row& row) {
    if (!resolved_) TRY(resolve(row));
    R out{};
    db::DbResult<void> status;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      ((status.ok() ? (void)(status = read_field<I>(row, out)) : (void)0), ...);
    }(typename C::Indices{});
    if (!status.ok()) return err(std::move(status).error());
    return out;
  }

 private:
  db::DbResult<void> resolve(const db::Row& row) {
    int count = row.column_count();
    for (std::size_t i = 0; i < N; ++i) {
      index_[i] = -1;
      std::string_view col = columns[i];
      if (col.empty()) continue;
      for (int c = 0; c < count; ++c) {
        if (row.column_name(c) == col) {
          index_[i] = c;
          break;
        }
      }
      if (index_[i] < 0) return err(db::DbError::other("Invalid column name: " + std::string(col)));
    }
    resolved_ = true;
    return {};
  }

  template <std::size_t I>
  db::DbResult<void> read_field(const db::Row& row, R& out) {
    constexpr auto& f = std::get<I>(C::spec.fields);
    using T = typename C::template TypeAt<I>;
    if constexpr (f.column_name.empty()) {
      f.apply_default(out);
    } else {
      out.*(f.member) = TRY(ColumnCodec<T>::read(row, index_[I]));
    }
    return {};
  }

  static constexpr std::array<std::string_view, N> columns = []<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<std::string_view, N>{std::get<I>(C::spec.fields).column_name...};
  }(typename C::Indices{});

  std::array<int, N> index_{};
  bool resolved_ = false;
};

template <json::Record R>
db::DbResult<R> from_row(const db::Row& row) {
  return RowReader<R>{}(row);
}

}  // namespace tavolyn::models
