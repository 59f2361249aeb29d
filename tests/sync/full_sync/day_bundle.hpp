#pragma once
// The sender's day as a bundle: every list read from its rows, written by the
// bundle writer and read back by the bundle reader, as it crosses the LAN.
// Compiled apart from the import's tests, in three units: reading fifty
// records was most of what their one unit took to compile.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "db/sqlite.hpp"
#include "models/row.hpp"
#include "sync/full_sync/bundle.hpp"

namespace tavolyn::sync::full_sync {

FullSyncBundle day_bundle_of(db::Connection& c);

// The day's platform orders, audit entries, Z reports, reservations, tax
// breakdowns, credit, purchasing and customers into `b` (day_bundle_records.cpp).
void read_day_records(db::Connection& c, FullSyncBundle& b);

// The day's logs and ledgers into `b` (day_bundle_ledgers.cpp).
void read_day_ledgers(db::Connection& c, FullSyncBundle& b);

// The table's rows in the order they were written, read as R.
template <class R>
std::vector<R> rows_of(db::Connection& conn, std::string_view table) {
  auto rows = conn.query_map("SELECT * FROM " + std::string(table) + " ORDER BY rowid", models::RowReader<R>{});
  EXPECT_TRUE(rows.ok()) << table << ": " << (rows ? "" : rows.error().text());
  return rows ? std::move(*rows) : std::vector<R>{};
}

}  // namespace tavolyn::sync::full_sync
