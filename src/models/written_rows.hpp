#pragma once
// A query's rows written straight into JSON text: exactly the text that
// reading every row as R and writing the list gives, without holding the
// list. For answers of thousands of rows that are kept as text (the billing
// screen's menu), where building each record and then its text costs about
// as much again as the SELECT itself.
//
// A record whose fields are all plain (text, numbers and flags, optional or
// not, each from a column of its own, none left out when absent or empty) is
// written column by column from the statement, with no record in between. A
// row with anything that reading it as R would refuse or convert (another
// storage class, text that is not UTF-8, an integer out of range) is read as
// R instead, so that it gives the reader's own error or value. Other records
// are read and written a row at a time.
//
// `reserve`: how much text to make room for at once (the size of the last
// such answer, say); 0 to let it grow. Errors: the database's or the
// reader's; nothing is returned then. Thread safety: that of the connection
// the caller holds.

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "common/utf8.hpp"
#include "db/sqlite.hpp"
#include "json/codec.hpp"
#include "json/write.hpp"
#include "models/row.hpp"

namespace tavolyn::models {
namespace written_rows_detail {

template <class T>
struct Plain {
  static constexpr bool value = std::is_same_v<T, std::string> || std::is_same_v<T, bool> ||
                                std::is_same_v<T, double> || std::is_same_v<T, std::int64_t> ||
                                std::is_same_v<T, std::int32_t>;
};
template <class T>
struct Plain<std::optional<T>> : Plain<T> {};

template <json::Record R>
constexpr bool plain_record() {
  using C = json::Codec<R>;
  return []<std::size_t... I>(std::index_sequence<I...>) {
    return ((Plain<typename C::template TypeAt<I>>::value && !json::field_at<I>(C::spec.fields).column_name.empty() &&
             json::field_at<I>(C::spec.fields).column_name != kSameRow && !json::field_at<I>(C::spec.fields).skip_when_absent &&
             !json::field_at<I>(C::spec.fields).skip_when_empty) &&
            ...);
  }(typename C::Indices{});
}

// The column as the field of type T writes it, when reading it as T takes
// the value as stored; false when the reader would refuse it or convert it.
template <class T>
bool write_column(std::string& out, sqlite3_stmt* stmt, int index) {
  int type = sqlite3_column_type(stmt, index);
  if constexpr (!Plain<T>::value) {
    return false;
  } else if constexpr (requires { typename T::value_type; } && !std::is_same_v<T, std::string>) {
    if (type == SQLITE_NULL) {
      json::write_null(out);
      return true;
    }
    return write_column<typename T::value_type>(out, stmt, index);
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (type != SQLITE_TEXT) return false;
    std::string_view text(reinterpret_cast<const char*>(sqlite3_column_text(stmt, index)),
                          static_cast<std::size_t>(sqlite3_column_bytes(stmt, index)));
    if (first_invalid_utf8(text)) return false;
    json::write_string(out, text);
    return true;
  } else if constexpr (std::is_same_v<T, double>) {
    if (type == SQLITE_FLOAT) json::Codec<double>::write(out, sqlite3_column_double(stmt, index));
    else if (type == SQLITE_INTEGER) json::Codec<double>::write(out, static_cast<double>(sqlite3_column_int64(stmt, index)));
    else return false;
    return true;
  } else {
    if (type != SQLITE_INTEGER) return false;
    std::int64_t v = sqlite3_column_int64(stmt, index);
    if constexpr (std::is_same_v<T, bool>) {
      json::Codec<bool>::write(out, v != 0);
    } else {
      if (v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max()) return false;
      json::Codec<T>::write(out, static_cast<T>(v));
    }
    return true;
  }
}

// The row as Codec<R> writes the record read from it; false, with `out` as
// it was, when a column needs the reader.
template <json::Record R>
bool write_plain_row(std::string& out, sqlite3_stmt* stmt, const int* index) {
  using C = json::Codec<R>;
  std::size_t mark = out.size();
  out.push_back('{');
  bool ok = [&]<std::size_t... I>(std::index_sequence<I...>) {
    bool first = true;
    auto field = [&]<std::size_t J>(std::integral_constant<std::size_t, J>) {
      if (!first) out.push_back(',');
      first = false;
      out.push_back('"');
      out.append(json::field_at<J>(C::spec.fields).key);
      out.append("\":", 2);
      return write_column<typename C::template TypeAt<J>>(out, stmt, index[J]);
    };
    return (field(std::integral_constant<std::size_t, I>{}) && ...);
  }(typename C::Indices{});
  if (!ok) {
    out.resize(mark);
    return false;
  }
  out.push_back('}');
  return true;
}

}  // namespace written_rows_detail

template <json::Record R, class... Args>
db::DbResult<std::shared_ptr<const std::string>> written_rows(db::Connection& conn, std::string_view sql,
                                                              std::size_t reserve, const Args&... args) {
  constexpr bool plain = written_rows_detail::plain_record<R>();
  auto stmt = TRY(conn.prepare_cached(sql));
  TRY(stmt.bind_all(args...));
  auto out = std::make_shared<std::string>();
  out->reserve(reserve);
  out->push_back('[');
  std::array<int, RowReader<R>::field_count()> index{};
  bool resolved = false;
  bool first = true;
  while (TRY(stmt.step())) {
    db::Row row = stmt.row();
    if (!resolved) {
      TRY(RowReader<R>::resolve(row, index.data()));
      resolved = true;
    }
    if (!first) out->push_back(',');
    first = false;
    if constexpr (plain) {
      if (written_rows_detail::write_plain_row<R>(*out, stmt.raw(), index.data())) continue;
    }
    R record = TRY(RowReader<R>::read(row, index.data()));
    json::Codec<R>::write(*out, record);
  }
  out->push_back(']');
  return std::shared_ptr<const std::string>(std::move(out));
}

}  // namespace tavolyn::models
