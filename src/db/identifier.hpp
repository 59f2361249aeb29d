#pragma once
// A name from the schema (a table's, a column's) written into SQL text,
// where no parameter can stand: between double quotes, a double quote
// inside doubled, so that any name reads as that one name.

#include <string>
#include <string_view>

namespace tavolyn::db {

inline std::string quote_identifier(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

}  // namespace tavolyn::db
