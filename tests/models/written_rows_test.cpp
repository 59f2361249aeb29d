#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/codec.hpp"
#include "json/sample_records.hpp"
#include "models/row.hpp"
#include "models/written_rows.hpp"

namespace tavolyn::models {
namespace {

// Every kind of field the column-by-column writer takes.
struct Dish {
  std::string id;
  std::optional<std::string> note;
  double price = 0;
  std::optional<double> discount;
  bool veg = false;
  std::int32_t rank = 0;
  std::optional<std::int64_t> stock;
};

constexpr auto json_record(std::type_identity<Dish>) {
  using namespace json;
  return record<Dish>("Dish", column("id", &Dish::id), column("note", &Dish::note), column("price", &Dish::price),
                      column("discount", &Dish::discount), column("veg", &Dish::veg), column("rank", &Dish::rank),
                      column("stock", &Dish::stock));
}

// The column-by-column writer is the one under test here.
static_assert(written_rows_detail::plain_record<Dish>());
static_assert(!written_rows_detail::plain_record<json::testing::Ticket>());

// What reading every row as R and writing the list gives: the text (or the
// error) that written_rows must give too.
template <class R>
std::string listed(db::Connection& conn, const std::string& sql) {
  auto rows = conn.query_map(sql, RowReader<R>{});
  if (!rows) return "error: " + rows.error().text();
  std::string out;
  json::Codec<std::vector<R>>::write(out, *rows);
  return out;
}

template <class R>
std::string written(db::Connection& conn, const std::string& sql) {
  auto text = written_rows<R>(conn, sql, 0);
  if (!text) return "error: " + text.error().text();
  return **text;
}

class WrittenRowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = db::Connection::open(":memory:");
    ASSERT_TRUE(opened.ok());
    conn = std::move(*opened);
    // No column types: each row stores what it is given, as a hand-edited
    // or older database may.
    ASSERT_TRUE(conn.execute_batch("CREATE TABLE dishes (n, id, note, price, discount, veg, rank, stock)").ok());
  }
  void add(const std::string& values) {
    ASSERT_TRUE(conn.execute_batch("INSERT INTO dishes VALUES (" + values + ")").ok()) << values;
  }
  db::Connection conn;
};

TEST_F(WrittenRowsTest, GivesTheTextOrTheErrorOfTheListRowByRow) {
  struct Case {
    const char* what;
    const char* row;
  };
  const Case cases[] = {
      {"plain values", "1, 'a', 'less oil', 120.5, 2.25, 1, 3, 40"},
      {"absent optionals", "1, 'a', NULL, 120, NULL, 0, 0, NULL"},
      {"a whole number in a decimal column", "1, 'a', 'x', 99, 0, 7, -2, 0"},
      {"text to escape", "1, 'q\"uo\\te', char(9) || 'tab' || char(10) || char(1), 1, 1, 1, 1, 1"},
      {"text beyond ASCII", "1, 'paneer ₹ 😀', 'डोसा', 1e-7, 1e21, 1, 2147483647, 9007199254740993"},
      {"a flag of any non-zero value", "1, 'a', NULL, 1, NULL, -5, -2147483648, NULL"},
      {"text where a number is read", "1, 'a', NULL, 'twelve', NULL, 1, 1, NULL"},
      {"a decimal where a whole number is read", "1, 'a', NULL, 1, NULL, 1, 1.5, NULL"},
      {"a whole number beyond its field", "1, 'a', NULL, 1, NULL, 1, 2147483648, NULL"},
      {"a missing required text", "1, NULL, NULL, 1, NULL, 1, 1, NULL"},
      {"text that is not UTF-8", "1, 'a', CAST(x'c328' AS TEXT), 1, NULL, 1, 1, NULL"},
      {"a blob where text is read", "1, x'41', NULL, 1, NULL, 1, 1, NULL"},
  };
  const std::string sql = "SELECT id, note, price, discount, veg, rank, stock FROM dishes ORDER BY n, rowid";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(conn.execute_batch("DELETE FROM dishes").ok());
    // The odd row after a plain one: the writer must leave the first row's
    // text whole and take the second from the reader.
    add("0, 'first', NULL, 1, NULL, 0, 0, NULL");
    add(c.row);
    std::string expected = listed<Dish>(conn, sql);
    EXPECT_EQ(written<Dish>(conn, sql), expected);
  }
}

TEST_F(WrittenRowsTest, NoRowsAndOtherRecordsWriteAsTheirList) {
  EXPECT_EQ(written<Dish>(conn, "SELECT id, note, price, discount, veg, rank, stock FROM dishes"), "[]");
  // A record with a field read from no column and one left out when absent.
  ASSERT_TRUE(conn.execute_batch("CREATE TABLE tickets (id, quantity, price, notes, synced, source, covers);"
                                 "INSERT INTO tickets VALUES ('a', 2, 12.5, NULL, 7, 'web', NULL);"
                                 "INSERT INTO tickets VALUES ('b', 1, 3, 'n', 0, 'pos', 4);")
                  .ok());
  const std::string sql = "SELECT * FROM tickets ORDER BY id";
  std::string expected = listed<json::testing::Ticket>(conn, sql);
  ASSERT_EQ(expected.rfind("error", 0), std::string::npos) << expected;
  EXPECT_EQ(written<json::testing::Ticket>(conn, sql), expected);
  EXPECT_EQ(written<Dish>(conn, "SELECT id FROM tickets"), "error: Invalid column name: note");
}

}  // namespace
}  // namespace tavolyn::models
