#pragma once
// Reading a record from a database row by the columns its declaration names.
// A projection (a few columns of another family's table, read where that
// family's full record would be too much) is a record like any other; its
// fields are usually declared with column() below, which keys each one by its
// column's name.
// Fields without a column keep their default (or stay value-initialised). A
// field declared with same_row() holds a record read from the same row by
// its own fields' columns, so that projections sharing columns declare them
// once.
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

// The column mark of a field whose record is read from the same row.
inline constexpr std::string_view kSameRow = "(same row)";

template <class R, json::Record T>
constexpr json::Field<R, T> same_row(std::string_view key, T R::*member) {
  return json::field(key, member).column(kSameRow);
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

// A column kept only when it reads as T: NULL, another storage class or an
// integer out of range leave it absent instead of failing the row, for the
// few columns whose readers fall back to a default on any failure.
template <class T>
struct IfReadable {
  std::optional<T> value;
};

template <class T>
struct ColumnCodec<IfReadable<T>> {
  static db::DbResult<IfReadable<T>> read(const db::Row& row, int index) {
    auto v = ColumnCodec<T>::read(row, index);
    if (!v) return IfReadable<T>{};
    return IfReadable<T>{std::move(v).value()};
  }
};

template <json::Record R>
db::DbResult<R> from_row(const db::Row& row);

// Maps rows to records; finds the columns by name on the first row and keeps
// their places for the rows after it: with the statement, which keeps them
// from use to use (db::ColumnPlaces), or else in the reader (one reader per
// statement).
template <json::Record R>
class RowReader {
  using C = json::Codec<R>;
  static constexpr std::size_t N = C::N;

  template <std::size_t I>
  static constexpr bool nested = json::field_at<I>(C::spec.fields).column_name == kSameRow;
  template <std::size_t I>
  static constexpr std::size_t width() {
    if constexpr (nested<I>) return RowReader<typename C::template TypeAt<I>>::field_count();
    else return 1;
  }
  // Where each field's places start among all of them.
  static constexpr std::array<std::size_t, N + 1> offsets = []<std::size_t... I>(std::index_sequence<I...>) {
    std::array<std::size_t, N + 1> o{};
    std::size_t at = 0;
    std::size_t i = 0;
    ((o[i++] = at, at += width<I>()), ...);
    o[N] = at;
    return o;
  }(typename C::Indices{});
  static constexpr std::size_t P = offsets[N];

 public:
  db::DbResult<R> operator()(const db::Row& row) {
    if (row.places() != nullptr) return from_row<R>(row);
    if (!resolved_) {
      TRY(resolve(row, index_.data()));
      resolved_ = true;
    }
    return read(row, index_.data());
  }

  // The record from a row whose columns' places `index` holds (field_count()
  // of them, as resolve() found them).
  static db::DbResult<R> read(const db::Row& row, const int* index) {
    R out{};
    db::DbResult<void> status;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      ((status.ok() ? (void)(status = read_field<I>(row, index, out)) : (void)0), ...);
    }(typename C::Indices{});
    if (!status.ok()) return err(std::move(status).error());
    return out;
  }

  // Finds each field's column by name; fills field_count() places.
  static db::DbResult<void> resolve(const db::Row& row, int* index) {
    int count = row.column_count();
    for (std::size_t i = 0; i < N; ++i) {
      int* place = index + offsets[i];
      if (nested_resolvers[i] != nullptr) {
        TRY(nested_resolvers[i](row, place));
        continue;
      }
      *place = -1;
      std::string_view col = columns[i];
      if (col.empty()) continue;
      for (int c = 0; c < count; ++c) {
        if (row.column_name_view(c) == col) {
          *place = c;
          break;
        }
      }
      if (*place < 0) return err(db::DbError::other("Invalid column name: " + std::string(col)));
    }
    return {};
  }

  static constexpr std::size_t field_count() { return P; }

  // An address that stands for R among the places a statement keeps.
  static inline char tag = 0;

 private:
  using ResolveFn = db::DbResult<void> (*)(const db::Row&, int*);
  template <std::size_t I>
  static constexpr ResolveFn nested_resolver() {
    if constexpr (nested<I>) return &RowReader<typename C::template TypeAt<I>>::resolve;
    else return nullptr;
  }
  static constexpr std::array<ResolveFn, N> nested_resolvers = []<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<ResolveFn, N>{nested_resolver<I>()...};
  }(typename C::Indices{});
  static constexpr std::array<std::string_view, N> columns = []<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<std::string_view, N>{json::field_at<I>(C::spec.fields).column_name...};
  }(typename C::Indices{});

  template <std::size_t I>
  static db::DbResult<void> read_field(const db::Row& row, const int* index, R& out) {
    constexpr auto& f = json::field_at<I>(C::spec.fields);
    using T = typename C::template TypeAt<I>;
    if constexpr (nested<I>) {
      out.*(f.member) = TRY(RowReader<T>::read(row, index + offsets[I]));
    } else if constexpr (f.column_name.empty()) {
      f.apply_default(out);
    } else {
      out.*(f.member) = TRY(ColumnCodec<T>::read(row, index[offsets[I]]));
    }
    return {};
  }

  std::array<int, P> index_{};
  bool resolved_ = false;
};

// One record from a row, for mappers that are plain functions. The columns
// are found by name on the statement's first row and kept with the statement
// for the rows after it and its later uses.
template <json::Record R>
db::DbResult<R> from_row(const db::Row& row) {
  using Reader = RowReader<R>;
  db::ColumnPlaces* places = row.places();
  if (places == nullptr) return Reader{}(row);
  const int* index = places->find(&Reader::tag);
  if (index == nullptr) {
    int* fresh = places->make(&Reader::tag, Reader::field_count());
    if (auto found = Reader::resolve(row, fresh); !found) {
      places->forget(&Reader::tag);
      return err(std::move(found).error());
    }
    index = fresh;
  }
  return Reader::read(row, index);
}

}  // namespace tavolyn::models
