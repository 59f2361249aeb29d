// The rows an order was billed over, and the digest its entry carries of
// them, are its lines' and add-ons' figures as SQL's quote() writes them,
// whatever the stored values: a terminal that read them otherwise would take
// every copy for stale and bill it again.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "json/json.hpp"
#include "models/row.hpp"
#include "sync/change_capture.hpp"

namespace tavolyn::sync {
namespace {

db::Connection lines_db() {
  auto conn = db::Connection::open(":memory:");
  EXPECT_TRUE(conn.ok());
  EXPECT_TRUE(conn->execute_batch(
                      "CREATE TABLE order_items (id TEXT, order_id TEXT, quantity INTEGER, unit_price REAL, "
                      "tax_rate REAL, discount_percent REAL, discount_amount REAL, is_comp INTEGER, total_price REAL, "
                      "is_liquor INTEGER, status TEXT);"
                      "CREATE TABLE order_item_addons (id TEXT, order_item_id TEXT, price REAL);")
                  .ok());
  return std::move(conn).value();
}

// A billed row as SQL itself quotes and joins its figures.
struct QuotedRow {
  std::string key;
  std::string figures;
};
constexpr auto json_record(std::type_identity<QuotedRow>) {
  using R = QuotedRow;
  return json::record<R>("QuotedRow", models::column("key", &R::key), models::column("figures", &R::figures));
}

// The billed rows of `order` as SQL itself quotes and joins their figures.
BilledRows quoted_by_sql(db::Connection& conn, const std::string& order) {
  auto rows = conn.query_map(
      "SELECT 'line:' || id AS key, quote(quantity) || '|' || quote(unit_price) || '|' || quote(tax_rate) || '|' || "
      "quote(discount_percent) || '|' || quote(discount_amount) || '|' || quote(is_comp) || '|' || "
      "quote(total_price) || '|' || quote(is_liquor) || '|' || quote(status) AS figures FROM order_items "
      "WHERE order_id = ?1 UNION ALL SELECT 'addon:' || a.id, a.order_item_id || '|' || quote(a.price) "
      "FROM order_item_addons a JOIN order_items i ON i.id = a.order_item_id WHERE i.order_id = ?1",
      models::RowReader<QuotedRow>{}, order);
  EXPECT_TRUE(rows.ok()) << rows.error().text();
  BilledRows out;
  if (rows.ok()) {
    for (auto& row : *rows) out.emplace(std::move(row.key), std::move(row.figures));
  }
  return out;
}

void expect_digest_of_its_rows(db::Connection& conn, const std::string& order) {
  const BilledRows quoted = quoted_by_sql(conn, order);
  auto rows = billed_rows(conn, order);
  ASSERT_TRUE(rows.ok()) << rows.error();
  EXPECT_EQ(*rows, quoted);
  auto digest = billed_digest(conn, order);
  ASSERT_TRUE(digest.ok()) << digest.error();
  EXPECT_EQ(*digest, billed_digest_of(quoted));
}

TEST(BilledDigest, IsTheDigestOfTheRowsBilledRowsReads) {
  auto conn = lines_db();
  struct Line {
    const char* id;
    db::Value quantity, unit_price, tax_rate, discount_percent, discount_amount, is_comp, total_price, is_liquor, status;
  };
  const double third = 1.0 / 3;
  const double inexact = 0.1 + 0.2;  // needs more than 15 digits to read back
  const std::vector<Line> lines{
      {"plain", std::int64_t{2}, 330.0, 5.0, 0.0, 0.0, std::int64_t{0}, 660.0, std::int64_t{0}, std::string("pending")},
      {"thirds", 2.5, third, inexact, db::Null{}, -0.0, std::int64_t{1}, 1e20, std::int64_t{1}, std::string("it's")},
      {"large", std::int64_t{1} << 40, 123456789012345678.0, 1e-5, 99.99, 0.125, db::Null{}, 1e300,
       std::string("1"), db::Null{}},
      {"text", std::string("two"), std::string("12.50"), std::int64_t{5}, std::string(""), std::string("x'y''z"),
       std::string("no"), -7.0, db::Null{}, std::string("served")},
      {"blob", db::Blob{0x00, 0xab, 0xff}, std::numeric_limits<double>::infinity(), -1e-300, 0.1, 1.0e15, std::int64_t{-3},
       std::numeric_limits<double>::min(), std::int64_t{0}, std::string("void")},
  };
  for (const auto& l : lines) {
    auto put = conn.prepare("INSERT INTO order_items VALUES (?1, 'o1', ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
    ASSERT_TRUE(put.ok());
    ASSERT_TRUE(put->bind(1, db::Value(std::string(l.id))).ok());
    const db::Value* values[] = {&l.quantity, &l.unit_price, &l.tax_rate, &l.discount_percent, &l.discount_amount,
                                 &l.is_comp, &l.total_price, &l.is_liquor, &l.status};
    for (int i = 0; i < 9; ++i) ASSERT_TRUE(put->bind(i + 2, *values[i]).ok());
    ASSERT_TRUE(put->step().ok());
  }
  ASSERT_TRUE(conn.execute_batch("INSERT INTO order_item_addons VALUES ('a1', 'plain', 50.0), "
                                 "('a2', 'thirds', 0.30000000000000004), ('a3', 'large', NULL), ('a4', 'text', 'free'), "
                                 "('a5', 'blob', 2);"
                                 "INSERT INTO order_items (id, order_id, quantity) VALUES ('elsewhere', 'o2', 1);")
                  .ok());
  expect_digest_of_its_rows(conn, "o1");
  expect_digest_of_its_rows(conn, "o2");
  expect_digest_of_its_rows(conn, "none");
}

// Prices as a year of bills gives them: any number of decimals, any size;
// one order each, so that a price whose figures differ names itself.
TEST(BilledDigest, AgreesOnAnyPrice) {
  auto conn = lines_db();
  std::mt19937_64 random(20270101);
  std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
  std::uniform_int_distribution<int> exponent(-12, 15);
  for (int i = 0; i < 500; ++i) {
    const double price = mantissa(random) * std::pow(10.0, exponent(random));
    const std::string order = "o" + std::to_string(i), line = "line-" + std::to_string(i);
    ASSERT_TRUE(conn.execute("INSERT INTO order_items (id, order_id, quantity, unit_price, total_price) "
                             "VALUES (?1, ?2, 1, ?3, ?4)",
                             line, order, price, std::round(price * 100) / 100)
                    .ok());
    ASSERT_TRUE(conn.execute("INSERT INTO order_item_addons VALUES (?1, ?2, ?3)", "addon-" + std::to_string(i), line,
                             price / 3)
                    .ok());
    SCOPED_TRACE(price);
    expect_digest_of_its_rows(conn, order);
  }
}

// The figures a bill is mostly made of (whole paise, rates, the taxes worked
// out of them) and the numbers at the edges of their shortest form: each
// reads as SQL's quote() writes it.
TEST(BilledDigest, AgreesOnTheFiguresOfABill) {
  auto conn = lines_db();
  std::vector<double> figures{0.0, -0.0, 0.0001, 0.00009999, 0.00012345678901234, 1e-4 * 3, 999999999999999.0,
                              1e15, 123456789012345.0, 12345678901234.56, 0.1, 0.3, 100.0 / 3, -2.5, -1e14};
  std::mt19937_64 random(20270102);
  std::uniform_int_distribution<long> paise(0, 100000000);
  std::uniform_int_distribution<int> rate(0, 2800);
  for (int i = 0; i < 300; ++i) {
    const double price = static_cast<double>(paise(random)) / 100;
    const double percent = rate(random) / 100.0;
    figures.insert(figures.end(), {price, percent, price * percent / 100, price * percent / (100 + percent),
                                   std::round(price * percent) / 100, price * 7});
  }
  for (std::size_t i = 0; i < figures.size(); ++i) {
    const std::string order = "o" + std::to_string(i), line = "line-" + std::to_string(i);
    ASSERT_TRUE(conn.execute("INSERT INTO order_items (id, order_id, quantity, unit_price, tax_rate, discount_amount, "
                             "total_price) VALUES (?1, ?2, 1, ?3, ?4, ?5, ?6)",
                             line, order, figures[i], -figures[i], figures[i] * 10, figures[i] / 10)
                    .ok());
    SCOPED_TRACE(figures[i]);
    expect_digest_of_its_rows(conn, order);
  }
}

}  // namespace
}  // namespace tavolyn::sync
