#include <gtest/gtest.h>

#include "json/json.hpp"
#include "json/sample_records.hpp"
#include "testing/db_fixture.hpp"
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

}  // namespace
}  // namespace tavolyn::json::testing
