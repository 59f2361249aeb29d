#pragma once
// What the figures summed in C++ from a read of rows share: sums that add as
// SQL's SUM adds, and texts read many times kept once each.

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "db/sqlite.hpp"

namespace tavolyn::reports::figures {

// A number as SQL's SUM adds it: whole numbers exactly, and as a double
// once a fraction came; a whole sum past 64 bits is SQL's "integer overflow",
// and a sum of no value (NULL only) is NULL.
struct SqlSum {
  std::int64_t whole = 0;
  double real = 0;
  bool fraction = false;
  bool overflow = false;
  bool any = false;

  void add(const SqlSum& value) {
    if (!value.any) return;
    any = true;
    real += value.real;
    fraction = fraction || value.fraction;
    if (!fraction && __builtin_add_overflow(whole, value.whole, &whole)) overflow = true;
  }
  static SqlSum of(sqlite3_stmt* row, int column) {
    SqlSum v;
    const int type = sqlite3_column_type(row, column);
    v.any = type != SQLITE_NULL;
    if (type == SQLITE_INTEGER) {
      v.whole = sqlite3_column_int64(row, column);
      v.real = static_cast<double>(v.whole);
    } else if (v.any) {
      v.real = sqlite3_column_double(row, column);
      v.fraction = true;
    }
    return v;
  }
  int bind(sqlite3_stmt* insert, int index) const {
    if (!any) return sqlite3_bind_null(insert, index);
    return fraction ? sqlite3_bind_double(insert, index, real) : sqlite3_bind_int64(insert, index, whole);
  }
};

// What SQL's SUM fails with where a whole sum passes 64 bits.
inline db::DbError sum_overflow() { return db::DbError::other("integer overflow"); }

// A text bound to an insert of the rows summed; it must outlive the insert's step.
inline int bind_text(sqlite3_stmt* insert, int index, std::string_view text) {
  return sqlite3_bind_text(insert, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

// Texts read many times kept once each, named by their place.
class Texts {
 public:
  std::int32_t place_of(std::string_view text) {
    auto [at, made] = place_.try_emplace(std::string(text), static_cast<std::int32_t>(texts_.size()));
    if (made) texts_.push_back(&at->first);
    return at->second;
  }
  const std::string& operator[](std::int32_t place) const { return *texts_[static_cast<std::size_t>(place)]; }
  std::size_t size() const { return texts_.size(); }

 private:
  std::unordered_map<std::string, std::int32_t> place_;
  std::vector<const std::string*> texts_;
};

// A text or NULL, as SQL groups them (NULL first, texts by their bytes), bound.
inline int bind_text_or_null(sqlite3_stmt* insert, int index, const std::optional<std::string>& text) {
  return text ? bind_text(insert, index, *text) : sqlite3_bind_null(insert, index);
}

// A whole number or NULL, as SQL groups them (NULL first), read and bound.
inline std::optional<std::int64_t> whole_or_null(sqlite3_stmt* row, int column) {
  if (sqlite3_column_type(row, column) == SQLITE_NULL) return std::nullopt;
  return sqlite3_column_int64(row, column);
}
inline int bind_whole_or_null(sqlite3_stmt* insert, int index, const std::optional<std::int64_t>& value) {
  return value ? sqlite3_bind_int64(insert, index, *value) : sqlite3_bind_null(insert, index);
}
// Whether a column read is a whole number or NULL.
inline bool is_whole_or_null(sqlite3_stmt* row, int column) {
  const int type = sqlite3_column_type(row, column);
  return type == SQLITE_INTEGER || type == SQLITE_NULL;
}
// Whether a column read is a number or NULL: neither text nor a blob.
inline bool is_number_or_null(sqlite3_stmt* row, int column) {
  const int type = sqlite3_column_type(row, column);
  return type != SQLITE_TEXT && type != SQLITE_BLOB;
}

inline std::string_view view_of(sqlite3_stmt* row, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(row, column));
  return text == nullptr ? std::string_view() : std::string_view(text, static_cast<std::size_t>(sqlite3_column_bytes(row, column)));
}

}  // namespace tavolyn::reports::figures
