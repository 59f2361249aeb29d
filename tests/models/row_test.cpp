#include <functional>

#include <gtest/gtest.h>

#include "json/json.hpp"
#include "json/sample_records.hpp"
#include "testing/db_fixture.hpp"
#include "models/orders/projections.hpp"
#include "models/row.hpp"

namespace tavolyn::json::testing {
namespace {

TEST(RowReading, FieldsComeFromTheirColumnsByName) {
  auto conn = db::Connection::open(":memory:");
  ASSERT_TRUE(conn.ok());
  ASSERT_TRUE(conn->execute_batch(R"(
      CREATE TABLE tickets (id TEXT, quantity INTEGER, price REAL, notes TEXT, synced INTEGER,
                            source TEXT, covers INTEGER, extra TEXT);
      INSERT INTO tickets VALUES ('a', 2, 12.5, NULL, 7, 'web', NULL, 'x');
      INSERT INTO tickets VALUES ('b', 1, 3, 'n', 0, 'pos', 4, 'y');)")
                  .ok());
  auto rows = conn->query_map("SELECT extra, covers, source, synced, notes, price, quantity, id FROM tickets ORDER BY id",
                              models::RowReader<Ticket>{});
  ASSERT_TRUE(rows.ok()) << rows.error().text();
  ASSERT_EQ(rows->size(), 2u);
  const Ticket& a = (*rows)[0];
  EXPECT_EQ(a.id, "a");
  EXPECT_EQ(a.quantity, 2);
  EXPECT_EQ(a.price, 12.5);
  EXPECT_FALSE(a.notes.has_value());
  EXPECT_TRUE(a.synced);  // any value but 0 is true
  EXPECT_EQ(a.source, "web");
  EXPECT_FALSE(a.covers.has_value());
  EXPECT_FALSE(a.tags.has_value());
  const Ticket& b = (*rows)[1];
  EXPECT_EQ(b.notes, "n");
  EXPECT_FALSE(b.synced);
  EXPECT_EQ(b.price, 3.0);  // an INTEGER column read as a number
  EXPECT_EQ(b.covers, 4);
}

// A statement of the connection's cache keeps where its columns are from one
// use to the next; once the schema changes under it (the table made again
// with its columns in another order), SQLite compiles it again and the
// columns are found anew, for a reader and for a plain mapper alike.
TEST(RowReading, AStatementKeepsItsColumnsUntilTheSchemaChangesUnderIt) {
  auto conn = db::Connection::open(":memory:");
  ASSERT_TRUE(conn.ok());
  ASSERT_TRUE(conn->execute_batch(R"(
      CREATE TABLE tickets (id TEXT, quantity INTEGER, price REAL, notes TEXT, synced INTEGER, source TEXT, covers INTEGER);
      INSERT INTO tickets VALUES ('a', 2, 12.5, 'first', 1, 'web', 3);)")
                  .ok());
  const char* sql = "SELECT * FROM tickets WHERE id = ?1";
  auto by_reader = [&] { return conn->query_row(sql, models::RowReader<Ticket>{}, "a"); };
  auto by_mapper = [&] {
    return conn->query_row(sql, [](const db::Row& r) { return models::from_row<Ticket>(r); }, "a");
  };
  for (int use = 0; use < 2; ++use) {
    auto a = by_reader();
    ASSERT_TRUE(a.ok()) << a.error().text();
    EXPECT_EQ(a->notes, "first");
    EXPECT_EQ(a->covers, 3);
  }
  ASSERT_TRUE(conn->execute_batch(R"(
      DROP TABLE tickets;
      CREATE TABLE tickets (covers INTEGER, source TEXT, notes TEXT, id TEXT, price REAL, synced INTEGER, quantity INTEGER);
      INSERT INTO tickets VALUES (9, 'pos', 'second', 'a', 4.0, 0, 5);)")
                  .ok());
  using Read = std::function<decltype(by_reader())()>;
  for (const Read& read : {Read(by_reader), Read(by_mapper)}) {
    auto a = read();
    ASSERT_TRUE(a.ok()) << a.error().text();
    EXPECT_EQ(a->id, "a");
    EXPECT_EQ(a->quantity, 5);
    EXPECT_EQ(a->price, 4.0);
    EXPECT_EQ(a->notes, "second");
    EXPECT_FALSE(a->synced);
    EXPECT_EQ(a->source, "pos");
    EXPECT_EQ(a->covers, 9);
  }
}

TEST(RowReading, MissingColumnsAndWrongTypesFail) {
  auto conn = db::Connection::open(":memory:");
  ASSERT_TRUE(conn.ok());
  auto missing = conn->query_row("SELECT 'a' AS id", [](const db::Row& r) { return models::from_row<Ticket>(r); });
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().text(), "Invalid column name: quantity");
  auto null_required = conn->query_row(
      "SELECT NULL AS id, 1 AS quantity, 1.0 AS price, NULL AS notes, 0 AS synced, 'pos' AS source, NULL AS covers",
      [](const db::Row& r) { return models::from_row<Ticket>(r); });
  ASSERT_FALSE(null_required.ok());
  EXPECT_EQ(null_required.error().text(), "Invalid column type Null at index: 0, name: id");
}

TEST(RowReading, NarrowIntegersRefuseWhatDoesNotFit) {
  auto conn = db::Connection::open(":memory:");
  ASSERT_TRUE(conn.ok());
  auto port = [&](const char* sql) {
    return conn->query_row(sql, [](const db::Row& r) { return models::ColumnCodec<std::uint16_t>::read(r, 1); });
  };
  EXPECT_EQ(*port("SELECT 0, 65535"), 65535);
  for (auto [sql, text] : {std::pair{"SELECT 0, 65536", "Integer 65536 out of range at index 1"},
                           std::pair{"SELECT 0, -1", "Integer -1 out of range at index 1"}}) {
    auto r = port(sql);
    ASSERT_FALSE(r.ok()) << sql;
    EXPECT_EQ(r.error().text(), text);
  }
}

// A projection that holds another read from the same row: the inner record's
// columns are found by name among the row's, wherever they stand, and a
// missing inner column fails the row as a missing outer one would.
TEST(RowReading, ANestedRecordReadsItsColumnsFromTheSameRow) {
  auto conn = db::Connection::open(":memory:");
  ASSERT_TRUE(conn.ok());
  constexpr const char* sql =
      "SELECT 2.5 AS county_tax_rate, 'simple_vat' AS tax_regime, 1 AS tax_inclusive, 5 AS vat_reduced_rate, "
      "0 AS skip_tax_for_aggregators, 12 AS vat_rate, 1.5 AS state_tax_rate, 0.5 AS city_tax_rate, "
      "3 AS alcohol_additional_tax_rate UNION ALL "
      "SELECT 0, 'india_gst', 0, 0, 1, 0, 0, 0, 0";
  auto rows = conn->query_map(sql, models::RowReader<models::OrderTaxFlags>{});
  ASSERT_TRUE(rows.ok()) << rows.error().text();
  ASSERT_EQ(rows->size(), 2u);
  const auto& first = (*rows)[0];
  EXPECT_TRUE(first.tax_inclusive);
  EXPECT_FALSE(first.skip_tax_for_aggregators);
  EXPECT_EQ(first.tax_regime, "simple_vat");
  EXPECT_EQ(first.rates.vat_rate, 12);
  EXPECT_EQ(first.rates.vat_reduced_rate, 5);
  EXPECT_EQ(first.rates.state_tax_rate, 1.5);
  EXPECT_EQ(first.rates.city_tax_rate, 0.5);
  EXPECT_EQ(first.rates.county_tax_rate, 2.5);
  EXPECT_EQ(first.rates.alcohol_additional_tax_rate, 3);
  const auto& second = (*rows)[1];
  EXPECT_EQ(second.tax_regime, "india_gst");
  EXPECT_TRUE(second.skip_tax_for_aggregators);
  EXPECT_EQ(second.rates.county_tax_rate, 0);

  // Read through the statement's kept places too, as plain mappers do.
  auto kept = conn->query_map(sql, [](const db::Row& r) { return models::from_row<models::OrderTaxFlags>(r); });
  ASSERT_TRUE(kept.ok()) << kept.error().text();
  EXPECT_EQ((*kept)[0].rates.county_tax_rate, 2.5);
  EXPECT_EQ((*kept)[1].tax_regime, "india_gst");

  auto missing = conn->query_row(
      "SELECT 1 AS tax_inclusive, 1 AS skip_tax_for_aggregators, 'x' AS tax_regime, 0 AS vat_rate, "
      "0 AS vat_reduced_rate, 0 AS state_tax_rate, 0 AS city_tax_rate, 0 AS alcohol_additional_tax_rate",
      models::RowReader<models::OrderTaxFlags>{});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().text(), "Invalid column name: county_tax_rate");
}

}  // namespace
}  // namespace tavolyn::json::testing
