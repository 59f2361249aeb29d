#pragma once
// Whether a connection's temporary schema holds a table: the notes an import
// or a relay keeps on its connection while it runs (the orders it is
// writing, the tickets it gave up) are made on first use, and each reader
// asks first. Found by name in the schema: a read of temp.sqlite_master
// walks every temporary trigger of the change capture, some hundreds, on
// every call, and a change heard after a catch-up asks a few times.

#include <sqlite3.h>

#include <string>
#include <string_view>

#include "db/sqlite.hpp"

namespace tavolyn::db {

inline bool has_temp_table(const Connection& conn, std::string_view name) {
  const std::string table(name);
  return conn.raw() != nullptr && sqlite3_table_column_metadata(conn.raw(), "temp", table.c_str(), nullptr, nullptr,
                                                                nullptr, nullptr, nullptr, nullptr) == SQLITE_OK;
}

}  // namespace tavolyn::db
